/*
 * Shows the databases found in Dropbox and returns the path of the chosen one. The first show
 * queues FormActivate, which sets up the client and calls List; that fetches the entries on a
 * worker and fills the tree afterwards. A failure sets FError, which the timer turns into a
 * reject, and ShowDropboxOpenDialog raises a stored exception once the modal loop is over. The
 * caller's state is held by reference and gets the client's refresh token after the listing.
 */
#include "admin/dropbox/DropboxOpenDlg.h"

#include "admin/dropbox/AuthCodeDlg.h"
#include "admin/dropbox/Dropbox.h"
#include "admin/dropbox/DropboxLog.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "core/web/HTTPClient.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/WindowUtils.h"

#include <QApplication>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Holds the entry's full path, as the row's text shows only the file name.
constexpr int OpenDlgEntryRole = Qt::UserRole + 1;

// The dot is part of the result: "my.home.vexa" gives ".vexa", and a name without a dot gives an
// empty string.
QString OpenDlgExtension(const QString& Name) {
    const qsizetype dot = Name.lastIndexOf(u'.');
    return dot < 0 ? QString() : Name.mid(dot);
}

} // namespace

TDropBoxOpenDialog::TDropBoxOpenDialog(TDropboxOpenState& State, QWidget* Parent)
    : QDialog(Parent), FDropBox(std::make_unique<TDropbox>()), FState(State) {
    setObjectName(QStringLiteral("DropBoxOpenDialog"));
    SetTag(this, -4366);
    setFixedSize(ScaleByDPI(369), ScaleByDPI(187));
    FilesVT = new QTreeWidget(this);
    FilesVT->setObjectName(QStringLiteral("FilesVT"));
    FilesVT->setGeometry(ScaleByDPI(8), ScaleByDPI(8), ScaleByDPI(353), ScaleByDPI(138));
    FilesVT->setColumnCount(2);
    FilesVT->setRootIsDecorated(false);
    FilesVT->setSelectionBehavior(QAbstractItemView::SelectRows);
    FilesVT->header()->setSectionsMovable(false);
    // Item views paint on their viewport, so a filter on the tree itself would miss the Paint
    // events.
    FilesVT->viewport()->installEventFilter(this);
    connect(FilesVT, &QTreeWidget::currentItemChanged, this, &TDropBoxOpenDialog::FilesVTFocusChanged);
    connect(FilesVT, &QTreeWidget::itemDoubleClicked, this, [this] { OKBtnClick(); });
    OKBtn = new QPushButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    SetTag(OKBtn, -10);
    OKBtn->setDefault(true);
    OKBtn->setEnabled(false);
    OKBtn->setGeometry(ScaleByDPI(205), ScaleByDPI(154), ScaleByDPI(75), ScaleByDPI(25));
    connect(OKBtn, &QPushButton::clicked, this, &TDropBoxOpenDialog::OKBtnClick);
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    SetTag(CancelBtn, -11);
    CancelBtn->setGeometry(ScaleByDPI(286), ScaleByDPI(154), ScaleByDPI(75), ScaleByDPI(25));
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TDropBoxOpenDialog::Timer1Timer);
}

// Defined here because the header only declares TDropbox, and unique_ptr needs the complete type
// to delete it.
TDropBoxOpenDialog::~TDropBoxOpenDialog() = default;

void TDropBoxOpenDialog::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // FormShow
    FilesVT->setHeaderLabels({GetLangStr(405), GetLangStr(406)});
    FilesVT->setColumnWidth(0, ScaleByDPI(180));
    FilesVT->setColumnWidth(1, ScaleByDPI(140));
    FilesVT->header()->setFixedHeight(ScaleByDPI(19));
    LocalizeComponent(this);
    Timer1->start();
    if (!FActivated) {
        FActivated = true;
        // Queued, so that the show event returns before the listing begins; FActivated keeps a
        // second show from listing again.
        QTimer::singleShot(0, this, &TDropBoxOpenDialog::FormActivate);
    }
}

void TDropBoxOpenDialog::FormActivate() {
    QCoreApplication::processEvents();
    // With an old token present the client gets no refresh token, so the user has to authorise
    // anew.
    SetupDropboxClient(*FDropBox, FState.OldToken.isEmpty() ? FState.RefreshToken : QString());
    // Set after the shared set-up, so these shorter waits are the ones that stand.
    FDropBox->HTTP().ConnectTimeoutMs = 5000;
    FDropBox->HTTP().ReadTimeoutMs = 5000;
    FDropBox->OnAuthorizationCodeRequest = [](const QString& URL, QString& Code) {
        RequestAuthorizationCode(URL, Code);
    };
    List();
    // Runs after a failed listing too, because List catches the errors itself.
    FState.OldToken.clear();
    FState.RefreshToken = FDropBox->RefreshToken();
    FLoaded = true;
    // An empty result adds no rows, so the repaint that changes the placeholder text must be asked
    // for.
    FilesVT->viewport()->update();
}

void TDropBoxOpenDialog::List() {
    // Limits the loop to one new authorisation; a second status 400 falls through and is stored as
    // the failure.
    bool renewed = false;
    for (;;) {
        try {
            std::vector<TDFileInfo*> entries;
            // Only the client is used on the worker; the tree is filled after this call, back on
            // the dialog's thread. Rows are added once the whole listing has succeeded, so a
            // repeated pass cannot show an entry twice.
            RunOffUserInterfaceThread([&] {
                TDFileInfo* info = nullptr;
                if (FDropBox->FindFirst(info, QString()) != 0) return;
                do {
                    const QString name = TDropbox::ExtractPathFileName(info->Path());
                    if (CompareTextNatural(OpenDlgExtension(name), QStringLiteral(".vexa")) == 0)
                        entries.push_back(info);
                } while (FDropBox->FindNext(info) == 0);
            });
            for (TDFileInfo* info : entries) {
                auto* item = new QTreeWidgetItem(FilesVT);
                item->setText(0, TDropbox::ExtractPathFileName(info->Path()));
                item->setText(1, DateTimeToStr(info->ClientModified()));
                item->setData(0, OpenDlgEntryRole, info->Path());
            }
            return;
        } catch (const std::exception& e) {
            const QString message = QString::fromUtf8(e.what());
            DropboxLogAdd(message);
            FError = true;
            const auto* protocol = dynamic_cast<const EDropboxProtocolError*>(&e);
            if (protocol && (protocol->Status() == 401 || protocol->Status() == 403)) {
                ShowMessageBox(GetLangStr(4368), GetLangStr(80), MB_OK | MB_ICONERROR);
                return;
            }
            // A refused refresh token: one new authorisation per dialog.
            if (protocol && protocol->Status() == 400 && !renewed) {
                renewed = true;
                FDropBox->SetRefreshToken(QString());
                FDropBox->SetAccessToken(QString());
                continue;
            }
            // The user's own cancel is no error for the caller, so FFailure stays empty.
            if (message == QLatin1String("Authorization cancelled by user")) return;
            // Stored rather than thrown, since this runs inside an event handler;
            // ShowDropboxOpenDialog raises it later.
            FFailure = std::current_exception();
            return;
        }
    }
}

void TDropBoxOpenDialog::Timer1Timer() {
    // List only sets the flag; the next tick closes the dialog.
    if (FError) reject();
}

int TDropBoxOpenDialog::EntryCount() const {
    return FilesVT->topLevelItemCount();
}

QString TDropBoxOpenDialog::ChosenPath() const {
    const QTreeWidgetItem* item = FilesVT->currentItem();
    return item ? item->data(0, OpenDlgEntryRole).toString() : QString();
}

void TDropBoxOpenDialog::FilesVTFocusChanged() {
    OKBtn->setEnabled(FilesVT->currentItem() != nullptr);
}

bool TDropBoxOpenDialog::eventFilter(QObject* Watched, QEvent* Event) {
    // Takes over painting while the listing runs or when it found nothing. Returning true keeps
    // the tree from drawing over the text; with rows loaded the event goes on as usual.
    if (Watched == FilesVT->viewport() && Event->type() == QEvent::Paint && (!FLoaded || EntryCount() == 0)) {
        FilesVTPaintBackground();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

void TDropBoxOpenDialog::FilesVTPaintBackground() {
    QWidget* viewport = FilesVT->viewport();
    QPainter painter(viewport);
    painter.fillRect(viewport->rect(), FilesVT->palette().color(QPalette::Base));
    painter.setPen(Qt::gray);
    const QRect text(0, ScaleByDPI(10), viewport->width(), viewport->height());
    // FLoaded tells the two empty states apart: still loading, or loaded without a database.
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop, GetLangStr(FLoaded ? 4369 : 4350));
}

void TDropBoxOpenDialog::OKBtnClick() {
    const QString name = TDropbox::ExtractPathFileName(ChosenPath());
    // A double click or a direct call can arrive here without a chosen entry.
    if (name.isEmpty()) return;
    // Picking the database that is already open gives a notice and leaves the dialog up for
    // another choice.
    if (!FState.DropboxName.isEmpty() &&
        CompareTextNatural(name, TDropbox::ExtractPathFileName(FState.DropboxName)) == 0) {
        ShowMessageBox(GetLangStr(190), GetLangStr(83), MB_OK | MB_ICONINFORMATION);
        return;
    }
    accept();
}

QString ShowDropboxOpenDialog(TDropboxOpenState& State) {
    TDropBoxOpenDialog dialog(State, QApplication::activeWindow());
    const int result = ShowModalLoop(&dialog);
    // Comes before the result is looked at, so a failed listing is not mistaken for a cancel.
    if (dialog.Failure()) std::rethrow_exception(dialog.Failure());
    return result == QDialog::Accepted ? dialog.ChosenPath() : QString();
}
