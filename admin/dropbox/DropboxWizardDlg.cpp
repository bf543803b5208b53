/*
 * Walks the user through two pages, first obtaining a Dropbox authorisation and then choosing a
 * file name, and hands both back through ShowDropboxWizard. Without Packaged the code arrives
 * through WMCopyData, which exchanges it and presses Next itself; with Packaged, NextBtnClick
 * exchanges the code typed into CodeEd. Entering page 2 runs ProposeName, which lists the Dropbox
 * files and fills in a free name. One TDropbox client serves all these requests, and FRefreshToken
 * carries the result from page 1 to the caller. UpdateBtn derives the button states from the page
 * and the fields, so it has to run after either changes.
 */
#include "admin/dropbox/DropboxWizardDlg.h"

#include "admin/dropbox/AuthCodeDlg.h"
#include "admin/dropbox/Dropbox.h"
#include "admin/dropbox/DropboxLog.h"
#include "core/settings/Folders.h"
#include "core/settings/HandOff.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "core/web/WebFunctions.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/WindowUtils.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>

namespace {

const QString WizardClassName = QStringLiteral("TDropBoxWizardDialog");
// Registered in the constructor and unregistered in the destructor, so both must use this one
// constant.
const QString WizardScheme = QStringLiteral("vexa-auth");

// The step list paints its entries with the active page marked.
class TWizardStepsDelegate : public QStyledItemDelegate {
public:
    TWizardStepsDelegate(QObject* Parent, std::function<int()> Current)
        : QStyledItemDelegate(Parent), FCurrent(std::move(Current)) {}
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        DrawListBoxItem(*Painter, Option, Index, FCurrent());
    }

private:
    // Asked again at each paint, so the marked step follows the page without the delegate being
    // told.
    std::function<int()> FCurrent;
};

// Ignores case because ProposeName stores the listed names in lower case while the user may type
// any: "Books.vexa" matches a listed "books.vexa".
bool WizardListContains(const QStringList& Files, const QString& Name) {
    return Files.contains(Name, Qt::CaseInsensitive);
}

} // namespace

TDropBoxWizardDialog::TDropBoxWizardDialog(bool NewFile, const QString& FileName, QWidget* Parent)
    : QDialog(Parent), FNewFile(NewFile), FFileName(FileName), FDropBox(std::make_unique<TDropbox>()) {
    setObjectName(QStringLiteral("DropBoxWizardDialog"));
    // Tags hold language string numbers negated; showEvent turns a page's tag -4301 back into
    // string 4301 for its entry in the step list.
    SetTag(this, -4300);
    setFixedSize(ScaleByDPI(514), ScaleByDPI(368));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto px = [](int v) { return ScaleByDPI(v); };

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, px(185), px(368));
    Panel1->setAutoFillBackground(true);
    QPalette panel = Panel1->palette();
    panel.setColor(QPalette::Window, QColor(240, 240, 240)); // 15790320 as 0x00BBGGRR
    Panel1->setPalette(panel);
    StepsLB = new QListWidget(Panel1);
    StepsLB->setObjectName(QStringLiteral("StepsLB"));
    StepsLB->setGeometry(px(8), px(16), px(169), px(340));
    StepsLB->setFrameShape(QFrame::NoFrame);
    StepsLB->setEnabled(false);
    // The lambda runs only when an item is painted, which is why it may refer to PageControl1
    // before that is created below. The delegate belongs to StepsLB and goes away with it.
    StepsLB->setItemDelegate(new TWizardStepsDelegate(StepsLB, [this] { return Page(); }));

    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(px(193), px(8), px(313), px(312));
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    SetTag(TabSheet1, -4301);
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    SetTag(TabSheet2, -14003);
    PageControl1->addWidget(TabSheet1);
    PageControl1->addWidget(TabSheet2);

    Label1 = new QLabel(TabSheet1);
    Label1->setObjectName(QStringLiteral("Label1"));
    SetTag(Label1, -4301);
    QFont title(QStringLiteral("Tahoma"));
    title.setPixelSize(px(26));
    Label1->setFont(title);
    Label1->setGeometry(0, 0, px(313), px(40));
    Label2 = new QLabel(TabSheet1);
    Label2->setObjectName(QStringLiteral("Label2"));
    SetTag(Label2, -4302);
    Label2->setGeometry(0, px(48), px(313), px(20));
    Label2->hide();
    CodePan = new QWidget(TabSheet1);
    CodePan->setObjectName(QStringLiteral("CodePan"));
    CodePan->setGeometry(0, px(76), px(313), px(160));
    UploadLab = new QLabel(CodePan);
    UploadLab->setObjectName(QStringLiteral("UploadLab"));
    UploadLab->setWordWrap(true);
    UploadLab->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetTag(UploadLab, -4277);
    UploadLab->setGeometry(0, 0, px(313), px(80));
    AllowBtn = new QPushButton(CodePan);
    AllowBtn->setObjectName(QStringLiteral("AllowBtn"));
    SetTag(AllowBtn, -4305);
    AllowBtn->setGeometry(0, px(88), px(120), px(25));
    connect(AllowBtn, &QPushButton::clicked, this, &TDropBoxWizardDialog::AllowBtnClick);
    CodeEd = new QLineEdit(CodePan);
    CodeEd->setObjectName(QStringLiteral("CodeEd"));
    CodeEd->setGeometry(0, px(124), px(313), px(23));
    // UpdateBtn uses PrevBtn and NextBtn, which are created further down and have no initial
    // value. Setting a text in CodeEd or DBNameEd before they exist would follow a wild pointer.
    connect(CodeEd, &QLineEdit::textChanged, this, &TDropBoxWizardDialog::UpdateBtn);

    Label3 = new QLabel(TabSheet2);
    Label3->setObjectName(QStringLiteral("Label3"));
    SetTag(Label3, -14003);
    Label3->setFont(title);
    Label3->setGeometry(0, 0, px(313), px(40));
    Label5 = new QLabel(TabSheet2);
    Label5->setObjectName(QStringLiteral("Label5"));
    SetTag(Label5, -4306);
    Label5->setWordWrap(true);
    Label5->setGeometry(0, px(48), px(313), px(40));
    Label4 = new QLabel(TabSheet2);
    Label4->setObjectName(QStringLiteral("Label4"));
    SetTag(Label4, -4304);
    Label4->setGeometry(0, px(100), px(313), px(18));
    DBNameEd = new QLineEdit(TabSheet2);
    DBNameEd->setObjectName(QStringLiteral("DBNameEd"));
    DBNameEd->setGeometry(0, px(120), px(313), px(23));
    Label4->setBuddy(DBNameEd);
    connect(DBNameEd, &QLineEdit::textChanged, this, &TDropBoxWizardDialog::UpdateBtn);
    Label6 = new QLabel(TabSheet2);
    Label6->setObjectName(QStringLiteral("Label6"));
    SetTag(Label6, -4307);
    Label6->setWordWrap(true);
    Label6->setGeometry(0, px(156), px(313), px(60));

    PrevBtn = new QPushButton(this);
    PrevBtn->setObjectName(QStringLiteral("PrevBtn"));
    SetTag(PrevBtn, -14);
    PrevBtn->setGeometry(px(265), px(332), px(75), px(25));
    connect(PrevBtn, &QPushButton::clicked, this, &TDropBoxWizardDialog::PrevBtnClick);
    NextBtn = new QPushButton(this);
    NextBtn->setObjectName(QStringLiteral("NextBtn"));
    SetTag(NextBtn, -15);
    NextBtn->setGeometry(px(346), px(332), px(75), px(25));
    NextBtn->setDefault(true);
    connect(NextBtn, &QPushButton::clicked, this, &TDropBoxWizardDialog::NextBtnClick);
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    SetTag(CancelBtn, -11);
    CancelBtn->setGeometry(px(431), px(332), px(75), px(25));
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // FormCreate
    if (Packaged) {
        // Has to happen before showEvent calls LocalizeComponent, so that the replaced tag is the
        // one in place by then.
        SetTag(UploadLab, -24277);
    } else {
        RegisterAuthProtocol(WizardScheme);
        AllowBtn->hide();
        CodeEd->hide();
        UploadLab->move(0, 0);
        // Without the button and the edit field the text takes over the panel. The top of the
        // button row is 332 and the page starts 8 below the dialog's edge, so unscaled the height
        // is 332 - 1 - 8 - 76 = 247.
        CodePan->setGeometry(CodePan->x(), CodePan->y(), CodePan->width(), px(332) - 1 - px(8) - CodePan->y());
        UploadLab->resize(UploadLab->width(), CodePan->height());
    }
    SetupDropboxClient(*FDropBox, QString());
}

// Mirrors the registration in the constructor under the same condition, so the protocol stays
// registered exactly as long as the dialog object lives, however it was closed.
TDropBoxWizardDialog::~TDropBoxWizardDialog() {
    if (!Packaged) UnregisterAuthProtocol(WizardScheme);
}

// Pages count from 1 here while QStackedWidget counts from 0; index 0 is the authorisation page
// and index 1 the name page.
int TDropBoxWizardDialog::Page() const {
    return PageControl1->currentIndex() + 1;
}

void TDropBoxWizardDialog::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // Qt can deliver more than one show event to a dialog. The flag keeps the step list from being
    // rebuilt and the authorisation page from being opened a second time.
    if (FShown) return;
    FShown = true;
    // Set up before the authorisation page is opened at the end of this method, so a redirect
    // already finds its receiver.
    if (!Packaged)
        AllowCopyDataMessages(this, WizardClassName, [this](quint64, const QString& Text) { return WMCopyData(Text); });
    ApplyFormFont(this);
    StepsLB->setStyleSheet(QString());
    LocalizeComponent(this);
    // Measured after ApplyFormFont, since the row height depends on the font in use; 13 pixels are
    // added to the text height.
    const int itemHeight = QFontMetrics(StepsLB->font()).height() + 13;
    StepsLB->clear();
    for (QWidget* page : {TabSheet1, TabSheet2}) {
        auto* item = new QListWidgetItem(GetLangStr(-TagOf(page)), StepsLB);
        item->setSizeHint(QSize(StepsLB->width(), itemHeight));
        // Numbered from 1 like Page(), so the two values can be compared directly.
        item->setData(StepNumberRole, PageControl1->indexOf(page) + 1);
    }
    UpdateBtn();
    if (!Packaged) OpenAuthorizationPage(FDropBox->GetAuthURL());
}

void TDropBoxWizardDialog::UpdateBtn() {
    PrevBtn->setEnabled(Page() == 2);
    NextBtn->setText(GetLangStr(15));
    if (Page() == 1) {
        // Without Packaged the button stays enabled even when no token is there, because a click
        // then opens the authorisation page again. With Packaged it needs a token in the client or
        // some text in CodeEd.
        NextBtn->setEnabled(!Packaged || !FDropBox->RefreshToken().isEmpty() || !CodeEd->text().isEmpty() ||
                            CodePan->isHidden());
    } else {
        NextBtn->setText(GetLangStr(16));
        // The field is read-only while ProposeName works, which keeps Next disabled until a real
        // name has replaced the waiting text.
        NextBtn->setEnabled(!DBNameEd->text().isEmpty() && !DBNameEd->isReadOnly());
    }
    // The delegate reads the page only while painting, so the list must be repainted for the mark
    // to move.
    StepsLB->viewport()->update();
}

void TDropBoxWizardDialog::AllowBtnClick() {
    OpenAuthorizationPage(FDropBox->GetAuthURL());
}

void TDropBoxWizardDialog::PrevBtnClick() {
    if (Page() > 1) PageControl1->setCurrentIndex(PageControl1->currentIndex() - 1);
    UpdateBtn();
}

// Handles only a protocol error with status 400 and returns true for it; with false the caller has
// to deal with the exception itself. The error is logged each time, but the message box appears
// only on page 1 while no token has been obtained.
bool TDropBoxWizardDialog::HandleBadRequest(const std::exception& Error) {
    const auto* protocol = dynamic_cast<const EDropboxProtocolError*>(&Error);
    if (!protocol || protocol->Status() != 400) return false;
    DropboxLogAdd(protocol->Message() + u' ' + QString::fromUtf8(protocol->Body()));
    if (Page() == 1 && FRefreshToken.isEmpty())
        ShowMessageBox(GetLangStr(4368), GetLangStr(80), MB_OK | MB_ICONERROR);
    return true;
}

qint64 TDropBoxWizardDialog::WMCopyData(const QString& Text) {
    const QString code = ExtractAuthCode(Text);
    // Text without a code and a code already taken are both answered with 1 and otherwise ignored.
    if (code.isEmpty() || code == FUsedCode) return 1;
    // Taken before the exchange: the same redirect handed over again while
    // it runs is not exchanged twice.
    FUsedCode = code;
    try {
        QString refresh;
        // The lambda writes into the local refresh by reference and the next line reads it, so
        // this relies on the call returning only after the lambda has ended. If the exchange
        // throws, FRefreshToken keeps its earlier value.
        RunOffUserInterfaceThread([&] { FDropBox->GetToken(code, refresh); });
        FRefreshToken = refresh;
    } catch (const std::exception& e) {
        if (HandleBadRequest(e)) {
            UpdateBtn();
            return 1;
        }
        throw;
    }
    // With the token stored, page 1 no longer opens the authorisation page but moves on to page 2.
    NextBtnClick();
    return 1;
}

void TDropBoxWizardDialog::NextBtnClick() {
    // Ignores a click or a redirect that arrives while ProposeName is still listing the files.
    if (FBusy) return;
    if (Page() == 1) {
        if (!Packaged && FRefreshToken.isEmpty()) {
            OpenAuthorizationPage(FDropBox->GetAuthURL());
            return;
        }
        QCoreApplication::processEvents();
        // Skipped when the client already holds a token, so going back to page 1 and pressing Next
        // again does not exchange the typed code a second time.
        if (Packaged && FDropBox->RefreshToken().isEmpty()) {
            ShowStatus(QString(), GetLangStr(6665), false);
            try {
                QString refresh;
                const QString code = CodeEd->text().trimmed();
                RunOffUserInterfaceThread([&] { FDropBox->GetToken(code, refresh); });
                FRefreshToken = refresh;
                HideStatus();
            } catch (const std::exception& e) {
                HideStatus();
                UpdateBtn();
                if (!HandleBadRequest(e)) {
                    const auto* protocol = dynamic_cast<const EDropboxProtocolError*>(&e);
                    DropboxLogAdd(QString::fromUtf8(e.what()));
                    // Status 400 was dealt with by HandleBadRequest. 401 and 403 show the same
                    // message and leave the user on page 1 to try again; anything else is passed
                    // on to the caller.
                    if (protocol && (protocol->Status() == 401 || protocol->Status() == 403))
                        ShowMessageBox(GetLangStr(4368), GetLangStr(80), MB_OK | MB_ICONERROR);
                    else
                        throw;
                }
                return;
            }
        }
        PageControl1->setCurrentIndex(1);
        // Comes before setText, which triggers UpdateBtn through textChanged; the waiting text
        // would otherwise count as a name and enable Next.
        DBNameEd->setReadOnly(true);
        QPalette grey = DBNameEd->palette();
        grey.setColor(QPalette::Base, palette().color(QPalette::Window));
        DBNameEd->setPalette(grey);
        DBNameEd->setText(GetLangStr(4370));
        UpdateBtn();
        // Lets page 2 with its waiting text appear before the listing starts.
        QCoreApplication::processEvents();
        ProposeName();
        return;
    }
    // Page 2: the chosen name, with the extension as typed when it has one.
    FFileName = DBNameEd->text();
    // "Books" becomes "Books.vexa", while "Books.VEXA" is kept as typed because the test ignores
    // case.
    if (!FFileName.toLower().contains(QLatin1String(".vexa"))) FFileName += QStringLiteral(".vexa");
    // The list is empty when the listing failed, and then no name is refused here. A taken name
    // leaves the dialog open for another try.
    if (WizardListContains(FDropBoxFiles, FFileName)) {
        ShowMessageBox(GetLangStr(4371), GetLangStr(81), MB_OK | MB_ICONWARNING);
    } else {
        accept();
    }
    UpdateBtn();
}

void TDropBoxWizardDialog::ProposeName() {
    FBusy = true;
    // Prefers the wizard's own token and falls back on the client's. That matters after a failed
    // listing, which clears FRefreshToken but leaves the client's token in place.
    FDropBox->SetRefreshToken(FRefreshToken.isEmpty() ? FDropBox->RefreshToken() : FRefreshToken);
    FRefreshToken = FDropBox->RefreshToken();
    FDropBoxFiles.clear();
    try {
        // Collected in a local list and stored only after the whole listing succeeded. If it
        // throws halfway, FDropBoxFiles stays empty instead of holding part of the names.
        QStringList files;
        RunOffUserInterfaceThread([&] {
            TDFileInfo* info = nullptr;
            if (FDropBox->FindFirst(info, QString()) != 0) return;
            do {
                if (!info->IsDir()) files << TDropbox::ExtractPathFileName(info->Path().toLower());
            } while (FDropBox->FindNext(info) == 0);
        });
        FDropBoxFiles = files;
        FDropBoxFiles.sort(Qt::CaseInsensitive);
    } catch (const std::exception& e) {
        // Proposed without knowing the files; the upload asks for a new
        // authorisation.
        FRefreshToken.clear();
        DropboxLogAdd(QString::fromUtf8(e.what()));
    }
    FBusy = false;
    QString name = FFileName;
    // A new or temporary database has no name worth keeping and gets a fixed one. Otherwise the
    // extension is taken off, so "Books.vexa" is proposed as "Books".
    if (name.isEmpty() || IsTempDatabase(name)) {
        name = QStringLiteral("Vexa_database");
    } else {
        const qsizetype at = name.indexOf(QLatin1String(".vexa"), 0, Qt::CaseInsensitive);
        if (at >= 0) name.remove(at, 5);
    }
    // Cutting at the first dash removes the previous number before the next is added. With
    // "books.vexa" and "books-1.vexa" taken, "Books" becomes "Books-1" and then "Books-2", not
    // "Books-1-2".
    for (int counter = 1; WizardListContains(FDropBoxFiles, name + QStringLiteral(".vexa")); ++counter) {
        const qsizetype dash = name.indexOf(u'-');
        if (dash >= 0) name.truncate(dash);
        name += u'-' + QString::number(counter);
    }
    // Must precede UpdateBtn, which keeps Next disabled as long as the field is read-only.
    DBNameEd->setReadOnly(false);
    DBNameEd->setPalette(QPalette());
    DBNameEd->setText(name);
    UpdateBtn();
}

bool ShowDropboxWizard(bool NewFile, QString& FileName, QString& Token, QString& RefreshToken) {
    TDropBoxWizardDialog dialog(NewFile, FileName, QApplication::activeWindow());
    // On cancel the caller's three strings stay untouched.
    if (ShowModalLoop(&dialog) != QDialog::Accepted) return false;
    FileName = dialog.FileName();
    Token.clear();
    // Can be empty even after OK, since ProposeName clears the token when the listing fails but
    // still lets the user choose a name.
    RefreshToken = dialog.RefreshToken();
    return true;
}
