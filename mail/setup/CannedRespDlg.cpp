/*
 * Edits either the canned responses of a database or the signatures of one mail identity; both are
 * held as templates, and signatures are copied into temporary ones. FRows gives the templates in
 * grid order and FCurrentRow names the one in the editor, so a change to the grid must change
 * these in step. Editor changes arrive late through FlushText, which has to run before rows are
 * switched, moved, deleted or saved. FLoadingRow marks grid changes made by code, so that they are
 * not taken for user input. OK stores everything in one transaction, while an embedded dialog
 * writes into the identity and parks its pictures in a process-wide list until the host stores
 * them.
 */
#include "mail/setup/CannedRespDlg.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/items/SyncProfile.h"
#include "core/items/Tags.h"
#include "core/items/Template.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/Tags.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/ShortCutActions.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/MailAccount.h"
#include "mail/messages/WebBrowser.h"
#include "mail/setup/HTMLEditFrm.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/frames/HtmlImport.h"
#include "ui/foundation/CannedRespHook.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/MainWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

QString CRText(int ID, const char* Fallback) {
    const QString S = GetLangStr(ID);
    return S.isEmpty() ? QString::fromUtf8(Fallback) : S;
}

QPushButton* CRButton(QWidget* Owner, const char* Name, int ID, const char* Fallback) {
    auto* B = new QPushButton(CRText(ID, Fallback), Owner);
    B->setObjectName(QString::fromLatin1(Name));
    // With autoDefault on, a focused button would take over the Enter key; this leaves Enter to
    // OKBtn, which is made the default explicitly.
    B->setAutoDefault(false);
    SetTag(B, -ID);
    return B;
}

QLabel* CRLabel(QWidget* Owner, const char* Name, int ID, const char* Fallback) {
    auto* L = new QLabel(CRText(ID, Fallback), Owner);
    L->setObjectName(QString::fromLatin1(Name));
    SetTag(L, -ID);
    return L;
}

// "%s" replaced in order.
QString CRFormat(QString Pattern, const QStringList& Args) {
    for (const QString& A : Args) {
        const qsizetype At = Pattern.indexOf(QLatin1String("%s"));
        // Arguments beyond the last placeholder are dropped, and placeholders beyond the last
        // argument stay in the text.
        if (At < 0) break;
        Pattern.replace(At, 2, A);
    }
    return Pattern;
}

// The exact inverse of CRSetHTML: the template keeps its HTML as a list of lines, split at CR LF
// only, so a lone line feed stays inside its line and survives the round trip.
QString CRHTMLOf(const TTemplate* T) {
    return T->Text().join(QStringLiteral("\r\n"));
}

void CRSetHTML(TTemplate* T, const QString& HTML) {
    T->SetText(HTML.split(QStringLiteral("\r\n")));
}

// Picture lists of signatures that were saved into an identity but not yet stored. They are shared
// by every dialog in the process: SaveToIdentity moves lists in, BindIdentity takes those of its
// identity back, and StorePendingSignatureAttachments writes them.
std::vector<std::unique_ptr<TAttachmentList>>& CRPendingLists() {
    static std::vector<std::unique_ptr<TAttachmentList>> Lists;
    return Lists;
}

// Inline pictures that none of Texts refers to any more go.
void CRTrimAttachments(TAttachmentList& List, const QStringList& Texts, bool InTransaction) {
    // Runs backwards because a deletion moves the later entries down by one.
    for (qsizetype i = List.Count() - 1; i >= 0; --i) {
        const QString CID = List.Get(i)->CID;
        // Without a content ID no text can refer to the attachment, so nothing shows that it is
        // unused and it stays.
        if (CID.isEmpty()) continue;
        bool Used = false;
        for (const QString& T : Texts) Used = Used || T.contains(CID, Qt::CaseInsensitive);
        if (!Used) List.Delete(i, InTransaction);
    }
}

} // namespace

// Makes a one-line label from the first line of the plain text. The result is empty when that line
// holds no visible text, and the callers that need a label then put their own in place.
QString CannedRespShortName(const QString& HTML) {
    QString Plain = HTMLToPlainText(HTML).trimmed();
    Plain.remove(QChar(0x200B));
    const qsizetype Break = Plain.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    QString Line = (Break >= 0 ? Plain.left(Break) : Plain).trimmed();
    if (Line.size() > 27) {
        // A line of 27 characters stays whole; one of 28 or more becomes 27 plus three dots. If
        // the 27th is the first half of a surrogate pair, the cut falls to 26 and the pair goes as
        // a whole.
        qsizetype Cut = 27;
        // Never half of a surrogate pair.
        if (Line.at(Cut - 1).isHighSurrogate()) --Cut;
        Line = Line.left(Cut) + QStringLiteral("...");
    }
    return Line;
}

// When set, it is called in place of the main window's refresh after StoreResponses has changed
// the shortcuts.
std::function<void()> TCannedRespDialog::AfterShortcutsChanged;
// Runs inside the open transaction, after all rows are written. An exception from it takes the
// same path as a failed store, so nothing is committed.
std::function<void()> TCannedRespDialog::BeforeCommit;

// Only builds and connects the controls. Data is loaded at the first show, so the caller can still
// set FNewHTML and FNewAtt after construction.
TCannedRespDialog::TCannedRespDialog(TDB& DB, QWidget* Owner, TMailIdentity* Identity, bool Embedded)
    : TParentModalForm(Owner), FIdentity(Identity), FEmbedded(Embedded), FDB(&DB) {
    setObjectName(QStringLiteral("CannedRespDialog"));
    setWindowTitle(CRText(6227, "Canned responses"));
    SetTag(this, -6227);
    // A QDialog is a window of its own even with a parent; this flag makes it an ordinary child
    // inside the host's page.
    if (Embedded) setWindowFlags(Qt::Widget);
    auto* Main = new QVBoxLayout(this);
    Main->setContentsMargins(Embedded ? 0 : 6, Embedded ? 0 : 6, Embedded ? 0 : 6, Embedded ? 0 : 6);
    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setChildrenCollapsible(false);
    Main->addWidget(Splitter, 1);

    TopPan = new QWidget(Splitter);
    TopPan->setObjectName(QStringLiteral("TopPan"));
    auto* Top = new QGridLayout(TopPan);
    Top->setContentsMargins(0, 0, 0, 0);
    ListLab = CRLabel(TopPan, "ListLab", 6229, "Responses:");
    Top->addWidget(ListLab, 0, 0);
    ListSG = new QTableWidget(1, 1, TopPan);
    ListSG->setObjectName(QStringLiteral("ListSG"));
    ListSG->horizontalHeader()->hide();
    ListSG->verticalHeader()->hide();
    ListSG->horizontalHeader()->setStretchLastSection(true);
    ListSG->setSelectionMode(QAbstractItemView::SingleSelection);
    ListSG->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListSG->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    ListSG->verticalHeader()->setDefaultSectionSize(QFontMetrics(ListSG->font()).height() + 3);
    // The grid keeps at least one row, even with no template behind it; the code that empties the
    // list writes to item(0, 0) without testing it.
    ListSG->setItem(0, 0, new QTableWidgetItem);
    Top->addWidget(ListSG, 1, 0, 5, 1);
    AddBtn = CRButton(TopPan, "AddBtn", 625, "Add");
    DeleteBtn = CRButton(TopPan, "DeleteBtn", 13, "Delete");
    MoveUpBtn = CRButton(TopPan, "MoveUpBtn", 43, "Move up");
    MoveDownBtn = CRButton(TopPan, "MoveDownBtn", 44, "Move down");
    Top->addWidget(AddBtn, 1, 1);
    Top->addWidget(DeleteBtn, 2, 1);
    Top->addWidget(MoveUpBtn, 3, 1);
    Top->addWidget(MoveDownBtn, 4, 1);
    Top->setRowStretch(5, 1);

    BottomPan = new QWidget(Splitter);
    BottomPan->setObjectName(QStringLiteral("BottomPan"));
    auto* Bottom = new QVBoxLayout(BottomPan);
    Bottom->setContentsMargins(0, 0, 0, 0);
    TextLab = CRLabel(BottomPan, "TextLab", 6230, "Text:");
    Bottom->addWidget(TextLab);
    HTMLEditFrame1 = new THTMLEditFrame(BottomPan);
    HTMLEditFrame1->setMinimumHeight(ScaleByDPI(100));
    Bottom->addWidget(HTMLEditFrame1, 1);
    auto* ShortRow = new QHBoxLayout;
    ShortCutLab = CRLabel(BottomPan, "ShortCutLab", 710, "Shortcut:");
    ShortCutHK = new QKeySequenceEdit(BottomPan);
    ShortCutHK->setObjectName(QStringLiteral("ShortCutHK"));
    ShortCutLab->setBuddy(ShortCutHK);
    ShortRow->addWidget(ShortCutLab);
    ShortRow->addSpacing(ScaleByDPI(10));
    ShortRow->addWidget(ShortCutHK);
    ShortRow->addStretch(1);
    Bottom->addLayout(ShortRow);
    DefaultsPan = new QWidget(BottomPan);
    DefaultsPan->setObjectName(QStringLiteral("DefaultsPan"));
    auto* Defs = new QGridLayout(DefaultsPan);
    Defs->setContentsMargins(0, 3, 0, 0);
    DefaultsLab = CRLabel(DefaultsPan, "DefaultsLab", 6278, "Default signatures");
    DefNewLab = CRLabel(DefaultsPan, "DefNewLab", 6279, "New messages:");
    DefRepLab = CRLabel(DefaultsPan, "DefRepLab", 6280, "Replies and forwards:");
    DefNewCB = new QComboBox(DefaultsPan);
    DefNewCB->setObjectName(QStringLiteral("DefNewCB"));
    DefRepCB = new QComboBox(DefaultsPan);
    DefRepCB->setObjectName(QStringLiteral("DefRepCB"));
    Defs->addWidget(DefaultsLab, 0, 0, 1, 2);
    Defs->addWidget(DefNewLab, 1, 0);
    Defs->addWidget(DefNewCB, 1, 1);
    Defs->addWidget(DefRepLab, 2, 0);
    Defs->addWidget(DefRepCB, 2, 1);
    DefaultsPan->hide();
    Bottom->addWidget(DefaultsPan);
    Splitter->setStretchFactor(1, 1);

    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    OKBtn = CRButton(this, "OKBtn", 10, "OK");
    OKBtn->setDefault(true);
    CancelBtn = CRButton(this, "CancelBtn", 11, "Cancel");
    Buttons->addWidget(OKBtn);
    Buttons->addWidget(CancelBtn);
    Main->addLayout(Buttons);
    if (Embedded) {
        OKBtn->hide();
        CancelBtn->hide();
        // QSplitter's handle 0 is never visible; handle 1 is the one between the list and the
        // editor.
        Splitter->handle(1)->setEnabled(false);
        Bottom->setContentsMargins(0, 0, 0, 3);
        // The host's page colour: button face in the dark style, window otherwise.
        for (QWidget* Pan : {TopPan, BottomPan}) {
            QPalette P = Pan->palette();
            P.setColor(QPalette::Window, P.color(DarkStyleActive() ? QPalette::Button : QPalette::Base));
            Pan->setPalette(P);
            Pan->setAutoFillBackground(true);
        }
    }

    connect(ListSG, &QTableWidget::currentCellChanged, this, [this](int Row, int, int, int) {
        if (!FLoadingRow) ListSGSelectCell(Row);
    });
    // Also fires when code sets a cell's text. Without the FLoadingRow test, a label such as
    // "(unnamed)" would be stored as the template's name.
    connect(ListSG, &QTableWidget::cellChanged, this, [this](int Row, int) {
        if (!FLoadingRow) ListSGSetEditText(Row, ListSG->item(Row, 0) ? ListSG->item(Row, 0)->text() : QString());
    });
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    connect(MoveUpBtn, &QPushButton::clicked, this, [this] { MoveUpBtnClick(true); });
    connect(MoveDownBtn, &QPushButton::clicked, this, [this] { MoveUpBtnClick(false); });
    connect(ShortCutHK, &QKeySequenceEdit::editingFinished, this, [this] { ShortCutHKChange(); });
    // The activated signal comes only from a choice by the user, so refilling the boxes does not
    // write back into the default indexes.
    connect(DefNewCB, &QComboBox::activated, this, [this] { DefNewCBChange(); });
    connect(DefRepCB, &QComboBox::activated, this, [this] { DefRepCBChange(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    // Keeps 150 scaled pixels for the editor while the handle is dragged. At a scale of 1, with a
    // splitter 500 high and the list dragged to 400, only 100 are left, so the sizes are set to
    // 350 and 150.
    connect(Splitter, &QSplitter::splitterMoved, this, [this] {
        const int Free = Splitter->height() - TopPan->height();
        if (Free < ScaleByDPI(150)) Splitter->setSizes({Splitter->height() - ScaleByDPI(150), ScaleByDPI(150)});
    });
    // The grid has no signal for losing the focus, so the filter watches for it; the event itself
    // still goes on to the base class.
    ListSG->installEventFilter(this);
}

bool TCannedRespDialog::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == ListSG && Event->type() == QEvent::FocusOut) ListSGExit();
    return TParentModalForm::eventFilter(Watched, Event);
}

TCannedRespDialog::~TCannedRespDialog() {
    // Only the standalone responses dialog remembers the list height, and only once shown, as the
    // pane has no real height before that.
    if (!FEmbedded && FShown && !FIdentity) Settings::Layout::CannRespTopHeight.Set(TopPan->height());
    // The editor was given a pointer to a list owned by FAttachmentLists, so it is released here,
    // while that member still exists.
    HTMLEditFrame1->Done();
}

// Null for any row without a template: -1 for no selection, an index past either end, or the blank
// grid row of an empty list. Callers use it as their range check.
TTemplate* TCannedRespDialog::RowTemplate(int Row) const {
    return Row >= 0 && Row < int(FRows.size()) ? FRows[size_t(Row)] : nullptr;
}

// Counts grid rows, so an empty list still gives 1; FRows.size() is the number of templates.
int TCannedRespDialog::RowCount() const {
    return ListSG->rowCount();
}

void TCannedRespDialog::showEvent(QShowEvent* Event) {
    TParentModalForm::showEvent(Event);
    // A show event comes every time the dialog appears, but loading again would throw away edits,
    // so this runs once. FShown also tells BindIdentity and SaveToIdentity whether rows have been
    // loaded.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TCannedRespDialog::resizeEvent(QResizeEvent* Event) {
    TParentModalForm::resizeEvent(Event);
    if (FEmbedded || !FShown) return;
    // The editor keeps at least 150 px; the list gives way.
    const int Free = Splitter->height() - TopPan->height();
    // The second test avoids a size of zero or less for the list: a splitter 140 high would
    // otherwise give it -10.
    if (Free < ScaleByDPI(150) && Splitter->height() > ScaleByDPI(150))
        Splitter->setSizes({Splitter->height() - ScaleByDPI(150), ScaleByDPI(150)});
    const QScreen* S = screen();
    // Bounds are kept only while the window lies within the screen's free area, give or take 6
    // pixels, so one dragged partly off the screen does not come back there. The signatures dialog
    // shares this class and must not overwrite the bounds of the responses dialog.
    if (!S || S->availableGeometry().adjusted(-6, -6, 6, 6).contains(frameGeometry()))
        if (!FIdentity) Settings::Layout::SetWindowBounds(QStringLiteral("CannResp"), geometry());
}

void TCannedRespDialog::SetRows(const std::vector<TTemplate*>& Rows) {
    FLoadingRow = true;
    FRows = Rows;
    ListSG->setRowCount(std::max<int>(1, int(Rows.size())));
    for (int R = 0; R < ListSG->rowCount(); ++R) {
        auto* Item = new QTableWidgetItem(R < int(Rows.size()) ? Rows[size_t(R)]->Name() : QString());
        // The derived label goes into the cell only and the template's name stays empty, which
        // lets TextChanged keep the label in step with the text.
        if (R < int(Rows.size()) && Rows[size_t(R)]->Name().isEmpty())
            Item->setText(CannedRespShortName(CRHTMLOf(Rows[size_t(R)])));
        ListSG->setItem(R, 0, Item);
    }
    FLoadingRow = false;
}

void TCannedRespDialog::FormShow() {
    FDefSignIndex = FDefRepSignIndex = -1;
    HTMLEditFrame1->FormatTB->setContentsMargins(3, 0, 3, 0);
    HTMLEditFrame1->FDefTextColor = 0; // black
    if (!FEmbedded && !FIdentity) {
        const QRect R = Settings::Layout::WindowBounds(QStringLiteral("CannResp"));
        if (!R.isEmpty()) setGeometry(R);
        // Applies the new geometry to the children at once; the splitter height read below would
        // otherwise still be the old one.
        if (layout()) layout()->activate();
        const int H = Settings::Layout::CannRespTopHeight.Get();
        Splitter->setSizes({H, std::max(ScaleByDPI(150), Splitter->height() - H)});
    }
    if (FIdentity) {
        setWindowTitle(CRText(6273, "Signatures...").remove(QStringLiteral("...")));
        ListLab->setText(CRText(6274, "Signatures:"));
        TextLab->setText(CRText(6275, "Signature text:"));
        ShortCutLab->hide();
        ShortCutHK->hide();
        MoveUpBtn->hide();
        MoveDownBtn->hide();
        Splitter->handle(1)->setEnabled(false);
        // Without the two move buttons the list can be lower: it ends about where Move up was
        // placed. A y of 0 means that the layout has not placed the button yet, and a fixed height
        // is used.
        TopPan->setMaximumHeight(MoveUpBtn->y() > 0 ? MoveUpBtn->y() + ListLab->height() : ScaleByDPI(110));
        DefaultsPan->show();
    }
    LoadFromIdentity();
    // Set after the first load, so that filling the editor does not count as an edit. Changes made
    // before the timer fires are gathered into one TextChanged call, and because the timer is
    // bound to this dialog, nothing runs after its destruction.
    HTMLEditFrame1->FOnChange = [this] {
        if (FTextPending) return;
        FTextPending = true;
        QTimer::singleShot(0, this, [this] { FlushText(); });
    };
    HTMLEditFrame1->HTMLEd->setStyleSheet(QStringLiteral("background:white;color:black"));
    UpdateButtons();
}

// Rebuilds the templates and rows from the identity or the database and selects a row. Text in
// FNewHTML is added as a last row of its own, with its name opened for editing.
void TCannedRespDialog::LoadFromIdentity() {
    FRespList = std::make_unique<TTemplateList>(*FDB);
    TTemplate* Placeholder = nullptr;
    if (FIdentity) {
        FDefSignIndex = FIdentity->GetDefSignIndex();
        FDefRepSignIndex = FIdentity->GetDefRepSignIndex();
        for (qsizetype i = 0; i < FIdentity->SignatureCount(); ++i) {
            TTemplate* T = FRespList->AddNew();
            T->SetTemplateType(ttCannedResponse);
            T->SetName(FIdentity->GetSignatureName(i));
            CRSetHTML(T, FIdentity->GetSignatureText(i));
        }
    } else {
        FRespList->Load(ttCannedResponse);
    }
    if (!FNewHTML.isEmpty()) {
        TTemplate* T = FRespList->AddNew();
        T->SetTemplateType(ttCannedResponse);
        T->SetName(CannedRespShortName(FNewHTML));
        CRSetHTML(T, FNewHTML);
    } else if (FRespList->Count() == 0) {
        Placeholder = FRespList->AddNew();
    }
    std::vector<TTemplate*> Rows;
    for (qsizetype i = 0; i < FRespList->Count(); ++i) Rows.push_back(FRespList->Get(i));
    SetRows(Rows);
    ListSG->setEnabled(true);
    HTMLEditFrame1->setEnabled(true);
    ListSG->setFocus();
    if (!FNewHTML.isEmpty()) {
        const int Last = int(FRows.size()) - 1;
        TTemplate* T = FRows.back();
        // Only pictures with a content ID are copied, since the HTML can refer to no others. They
        // are in the template's list before SelectRow hands that list to the editor. FNewAtt
        // itself is only read.
        if (FNewAtt) {
            TAttachmentList* List = AttachmentListOf(T);
            for (qsizetype i = 0; i < FNewAtt->Count(); ++i)
                if (!FNewAtt->Get(i)->CID.isEmpty()) List->AddNew()->Assign(*FNewAtt->Get(i), false);
        }
        SelectRow(Last);
        ListSG->editItem(ListSG->item(Last, 0));
    } else {
        SelectRow(0);
    }
    if (Placeholder) {
        FLoadingRow = true;
        ListSG->item(0, 0)->setText(QString());
        ListSG->setCurrentCell(-1, -1);
        ListSG->clearSelection();
        FLoadingRow = false;
        FRows.clear();
        HTMLEditFrame1->Done();
        FRespList->Clear();
        HTMLEditFrame1->SetText(QString());
        FCurrentRow = -1;
        ListSG->setEnabled(false);
        HTMLEditFrame1->setEnabled(false);
    }
    FillDefaults();
}

// Points the dialog at another identity, or at none. Edits to the previous one are lost unless
// SaveToIdentity was called first.
void TCannedRespDialog::BindIdentity(TMailIdentity* Identity) {
    HTMLEditFrame1->Done();
    FAttachmentLists.clear();
    FIdentity = Identity;
    // Pictures saved into this identity before and not yet stored come back.
    auto& Pending = CRPendingLists();
    // The iterator moves on only when nothing was removed, because erase already returns the next
    // entry.
    for (auto It = Pending.begin(); It != Pending.end();)
        if (Identity && (*It)->idParent() == Identity->GetidIdentity()) {
            FAttachmentLists.push_back(std::move(*It));
            It = Pending.erase(It);
        } else {
            ++It;
        }
    // An edit still pending for the old identity now finds no row, so FlushText drops it instead
    // of writing it into a signature of the new one.
    FCurrentRow = -1;
    // Before the first show only the binding is kept; FormShow loads the rows.
    if (FShown) {
        LoadFromIdentity();
        UpdateButtons();
    }
}

// Finds the list by its parent ID and creates it at first use. All signatures of an identity share
// one list under the identity's ID, while each response has one under its template ID. The lists
// are held by unique_ptr, so a returned pointer stays valid while the vector grows.
TAttachmentList* TCannedRespDialog::AttachmentListOf(TTemplate* Template) {
    const qint64 Parent = FIdentity ? FIdentity->GetidIdentity() : qint64(Template->idTemplate());
    for (auto& L : FAttachmentLists)
        if (L->idParent() == Parent) return L.get();
    FAttachmentLists.push_back(std::make_unique<TAttachmentList>(*FDB, Parent));
    return FAttachmentLists.back().get();
}

// Suppresses the grid's signal and makes the call itself, so the row is loaded exactly once. Qt
// sends no signal when the cell is already current, as after deleting a row whose successor moves
// into its place.
void TCannedRespDialog::SelectRow(int Row) {
    FLoadingRow = true;
    ListSG->setCurrentCell(Row, 0);
    FLoadingRow = false;
    ListSGSelectCell(Row);
}

void TCannedRespDialog::ListSGSelectCell(int Row) {
    // Must come before FCurrentRow changes, or the text of the old row would be written into the
    // new one.
    FlushText();
    FCurrentRow = Row;
    TTemplate* T = RowTemplate(Row);
    HTMLEditFrame1->Done();
    if (T) {
        HTMLEditFrame1->Init(AttachmentListOf(T));
        HTMLEditFrame1->SetText(CRHTMLOf(T));
        const QSignalBlocker Block(ShortCutHK);
        ShortCutHK->setKeySequence(ShortCutToKeySequence(T->CannedResponseShortcut()));
    }
    UpdateButtons();
}

void TCannedRespDialog::FlushText() {
    if (!FTextPending) return;
    // Cleared first, so that the timer shot still on its way finds nothing to do.
    FTextPending = false;
    TextChanged();
}

void TCannedRespDialog::TextChanged() {
    TTemplate* T = RowTemplate(FCurrentRow);
    if (!T) return;
    const QString HTML = HTMLEditFrame1->Text();
    CRSetHTML(T, HTML);
    // As long as the user has typed no name, the label follows the text; the name itself stays
    // empty until the rows are stored.
    if (T->Name().isEmpty()) {
        const QString Short = CannedRespShortName(HTML);
        FLoadingRow = true;
        ListSG->item(FCurrentRow, 0)->setText(Short.isEmpty() ? CRText(410, "(unnamed)") : Short);
        FLoadingRow = false;
    }
    // The default boxes list the grid's labels, which may just have changed.
    if (FIdentity) FillDefaults();
}

void TCannedRespDialog::ListSGSetEditText(int Row, const QString& Value) {
    // Clearing a name by hand makes the template unnamed again, so its label follows the text from
    // the next edit on.
    if (TTemplate* T = RowTemplate(Row)) T->SetName(Value);
}

// Gives a visible label to rows left blank, without turning that label into a name.
void TCannedRespDialog::ListSGExit() {
    for (int R = 0; R < int(FRows.size()); ++R) {
        QTableWidgetItem* Item = ListSG->item(R, 0);
        if (Item && FRows[size_t(R)]->Name().isEmpty() && Item->text().isEmpty()) {
            FLoadingRow = true;
            Item->setText(CRText(410, "(unnamed)"));
            FLoadingRow = false;
        }
    }
}

void TCannedRespDialog::AddBtnClick() {
    FlushText();
    TTemplate* T = FRespList->AddNew();
    T->SetTemplateType(ttCannedResponse);
    ListSG->setEnabled(true);
    HTMLEditFrame1->setEnabled(true);
    FLoadingRow = true;
    // An empty list still shows one blank grid row, which is used for the first template;
    // otherwise a row is added, for example 3 becomes 4.
    if (FRows.empty()) {
        ListSG->setRowCount(1);
    } else {
        ListSG->setRowCount(ListSG->rowCount() + 1);
    }
    FRows.push_back(T);
    ListSG->setItem(int(FRows.size()) - 1, 0, new QTableWidgetItem(CRText(410, "(unnamed)")));
    FLoadingRow = false;
    SelectRow(int(FRows.size()) - 1);
    HTMLEditFrame1->HTMLEd->setFocus();
    HTMLEditFrame1->HTMLEd->SetSelStart(0);
    HTMLEditFrame1->HTMLEd->SetSelLength(0);
    if (FIdentity) FillDefaults();
    UpdateButtons();
}

void TCannedRespDialog::DeleteBtnClick() {
    // Needed before the row goes: afterwards FCurrentRow would name the following template, and a
    // pending text would overwrite it.
    FlushText();
    const int Row = FCurrentRow;
    if (!RowTemplate(Row)) return;
    if (ShowMessageBoxOwned(this, CRText(6228, "Delete the selected entry?"), CRText(82, "Question"),
                            MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Keeps the defaults on the same signatures. If row 1 is deleted, a default of 3 becomes 2, a
    // default of 1 becomes -1 for none, and one of 0 or -1 stays.
    for (int* Index : {&FDefSignIndex, &FDefRepSignIndex}) {
        if (*Index == Row) *Index = -1;
        else if (*Index > Row) --*Index;
    }
    // Only the row goes. The template stays in FRespList, and StoreResponses deletes from the
    // database whatever is in that list but no longer in FRows; until then Cancel undoes it.
    FRows.erase(FRows.begin() + Row);
    FLoadingRow = true;
    if (FRows.empty()) {
        ListSG->item(0, 0)->setText(QString());
        ListSG->setCurrentCell(-1, -1);
        ListSG->clearSelection();
        FLoadingRow = false;
        HTMLEditFrame1->Done();
        HTMLEditFrame1->SetText(QString());
        FCurrentRow = -1;
        ListSG->setEnabled(false);
        HTMLEditFrame1->setEnabled(false);
    } else {
        ListSG->removeRow(Row);
        FLoadingRow = false;
        // Selects the row that moved up, or the new last one: with three rows, deleting row 0
        // selects row 0 and deleting row 2 selects row 1.
        SelectRow(std::min(Row, int(FRows.size()) - 1));
        ListSG->setFocus();
    }
    if (FIdentity) FillDefaults();
    UpdateButtons();
}

void TCannedRespDialog::MoveUpBtnClick(bool Up) {
    FlushText();
    const int Row = FCurrentRow, Other = Up ? Row - 1 : Row + 1;
    if (!RowTemplate(Row) || !RowTemplate(Other)) return;
    // Swaps the templates and, below, their labels. The editor need not be reloaded, because it
    // goes on showing the same template and FCurrentRow follows it.
    std::swap(FRows[size_t(Row)], FRows[size_t(Other)]);
    FLoadingRow = true;
    const QString A = ListSG->item(Row, 0)->text();
    ListSG->item(Row, 0)->setText(ListSG->item(Other, 0)->text());
    ListSG->item(Other, 0)->setText(A);
    FLoadingRow = false;
    // A default follows its signature: when row 2 moves up, a default of 2 becomes 1 and a default
    // of 1 becomes 2.
    for (int* Index : {&FDefSignIndex, &FDefRepSignIndex}) {
        if (*Index == Row) *Index = Other;
        else if (*Index == Other) *Index = Row;
    }
    FLoadingRow = true;
    ListSG->setCurrentCell(Other, 0);
    FLoadingRow = false;
    FCurrentRow = Other;
    if (FIdentity) FillDefaults();
    UpdateButtons();
}

void TCannedRespDialog::UpdateButtons() {
    const bool Has = RowTemplate(FCurrentRow) != nullptr;
    DeleteBtn->setEnabled(Has);
    ShortCutHK->setEnabled(Has);
    if (!Has) {
        const QSignalBlocker Block(ShortCutHK);
        ShortCutHK->clear();
    }
    MoveUpBtn->setEnabled(Has && FCurrentRow > 0);
    MoveDownBtn->setEnabled(Has && FCurrentRow < int(FRows.size()) - 1);
    if (FIdentity) FillDefaults();
}

void TCannedRespDialog::FillDefaults() {
    if (!FIdentity) return;
    for (auto [Box, Index] : {std::pair{DefNewCB, FDefSignIndex}, std::pair{DefRepCB, FDefRepSignIndex}}) {
        const QSignalBlocker Block(Box);
        Box->clear();
        Box->addItem(CRText(899, "(none)"));
        for (int R = 0; R < int(FRows.size()); ++R) Box->addItem(ListSG->item(R, 0) ? ListSG->item(R, 0)->text() : QString());
        // Entry 0 is "(none)", so signature 1 is entry 2. An index outside the rows shows as none
        // but is not changed here; SaveToIdentity limits it when saving.
        Box->setCurrentIndex(Index < -1 || Index >= int(FRows.size()) ? 0 : Index + 1);
    }
}

void TCannedRespDialog::DefNewCBChange() {
    // Reverses the shift made in FillDefaults: entry 0, "(none)", gives -1.
    FDefSignIndex = DefNewCB->currentIndex() - 1;
}

void TCannedRespDialog::DefRepCBChange() {
    FDefRepSignIndex = DefRepCB->currentIndex() - 1;
}

QString TCannedRespDialog::ShortCutText(quint16 ShortCut) const {
    const QString S = ShortCutToKeySequence(ShortCut).toString(QKeySequence::NativeText);
    return S.isEmpty() ? CRText(899, "(none)") : S;
}

bool TCannedRespDialog::AskShortcutOwner(const QString& Owner, const QString& Key) {
    const QString Question = CRFormat(CRText(1505, "The shortcut %s is already used by %s. Do you want to give %s to %s instead?"),
                                     {Key, Owner, Key, CRText(6224, "Canned response")});
    return ShowMessageBoxOwned(this, Question, CRText(82, "Question"), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Gives the key typed to the current template after asking about each present owner. A No at any
// question puts the template's old shortcut back into the field.
void TCannedRespDialog::ShortCutHKChange() {
    TTemplate* T = RowTemplate(FCurrentRow);
    if (!T) return;
    const QKeySequence Seq = ShortCutHK->keySequence();
    // Only the first chord of a longer sequence counts.
    const TShortCut K = Seq.isEmpty() ? 0 : KeySequenceToShortCut(QKeySequence(Seq[0]));
    if (K == 0) {
        // An emptied field removes the shortcut, while a key that cannot be converted leaves the
        // stored one alone.
        if (Seq.isEmpty()) T->SetCannedResponseShortcut(0);
        return;
    }
    if ((K & 0xFF) == 0) return;
    const QString Key = ShortCutText(K);
    auto Restore = [&] {
        const QSignalBlocker Block(ShortCutHK);
        ShortCutHK->setKeySequence(ShortCutToKeySequence(T->CannedResponseShortcut()));
    };
    // Commands of the shortcut table.
    QString Group;
    for (const TShortCutAction& Row : ShortCutActions()) {
        if (IsShortCutGroupTitle(Row)) {
            // A title row stands before the commands of its group, so the last title seen names
            // the group in the question.
            Group = GetLangStr(Row.NameText);
            continue;
        }
        if (GetShortCut(Row.ActionId, false) != K) continue;
        const QString Name = Row.NameText ? GetLangStr(Row.NameText)
                                          : TThreadParamList::GetSyncTypeName(TSyncType(Row.Modules));
        // A Yes changes nothing yet for commands, nor for tags below. StoreResponses looks the
        // owners up again and clears them after its commit, so Cancel leaves them their keys.
        if (!AskShortcutOwner(Group + QStringLiteral("/") + LabelText(Name), Key)) return Restore();
    }
    // Tag shortcuts.
    for (const auto& [Tag, Value] : TagShortcuts.Entries()) {
        if (Value.toInt() != int(K)) continue;
        if (!AskShortcutOwner(CRText(8602, "Tag") + QStringLiteral(" \"") + Tag + QStringLiteral("\""), Key))
            return Restore();
    }
    // Other responses; a Yes takes it away from them at once.
    for (TTemplate* Other : FRows) {
        if (Other == T || Other->CannedResponseShortcut() != K) continue;
        if (!AskShortcutOwner(CRText(6224, "Canned response") + QStringLiteral(" \"") + Other->Name() + QStringLiteral("\""),
                              Key))
            return Restore();
        Other->SetCannedResponseShortcut(0);
    }
    T->SetCannedResponseShortcut(K);
    if (KeySequenceToShortCut(ShortCutHK->keySequence()) == K) TRichEditFrame::CheckShortcutFree(this, K);
}

// Drops unused pictures and stores the rest. It must run inside the caller's open transaction.
void TCannedRespDialog::StoreAttachmentLists() {
    if (FIdentity) {
        // The signatures share one list, so a picture stays if any of them refers to it.
        QStringList Texts;
        for (TTemplate* T : FRows) Texts << CRHTMLOf(T);
        for (auto& L : FAttachmentLists) {
            CRTrimAttachments(*L, Texts, true);
            L->Store(true);
        }
        return;
    }
    for (auto& L : FAttachmentLists) {
        TTemplate* T = FRespList->FindTemplate(qint32(L->idParent()));
        // A list whose template is gone, or is no longer among the rows, loses all its pictures.
        const bool Kept = T && std::find(FRows.begin(), FRows.end(), T) != FRows.end();
        if (!Kept) {
            for (qsizetype i = L->Count() - 1; i >= 0; --i) L->Delete(i, true);
            continue;
        }
        // A response has a list of its own, so only its own text decides which pictures stay.
        CRTrimAttachments(*L, {CRHTMLOf(T)}, true);
        L->Store(true);
    }
}

// Writes the rows in one transaction and then takes the keys they use from commands and tags. On
// failure the exception goes on to the caller, with everything marked for another try.
void TCannedRespDialog::StoreResponses() {
    FlushText();
    FClearedCommands.clear();
    FClearedTags.clear();
    try {
        TWriteTransaction tr(*FDB);
        // The rows go through a list of their own: after a rollback the
        // dialog's list still holds every template for a second OK.
        for (qsizetype i = FRespList->Count() - 1; i >= 0; --i) {
            TTemplate* T = FRespList->Get(i);
            if (std::find(FRows.begin(), FRows.end(), T) != FRows.end()) continue;
            TTemplateList Gone(*FDB);
            Gone.Load(T->idTemplate());
            Gone.DeleteTemplate(T->idTemplate(), true);
        }
        for (int R = 0; R < int(FRows.size()); ++R) {
            TTemplate* T = FRows[size_t(R)];
            // The cell's text becomes the name, so a label derived from the text is fixed from
            // here on.
            T->SetName(ListSG->item(R, 0)->text());
            // The order on screen is kept as the index.
            T->SetIndex(R);
            // Every row with a shortcut is checked, not only those changed in this dialog, so any
            // command or tag that holds the same key gives it up.
            const quint16 K = T->CannedResponseShortcut();
            if (!K) continue;
            // Settings, not rows: changed only after the commit below.
            for (const TShortCutAction& Row : ShortCutActions())
                if (!IsShortCutGroupTitle(Row) && GetShortCut(Row.ActionId, false) == K)
                    FClearedCommands.push_back(Row.ActionId);
            for (const auto& [Tag, Value] : TagShortcuts.Entries())
                if (Value.toInt() == int(K)) FClearedTags << Tag;
        }
        StoreAttachmentLists();
        for (TTemplate* T : FRows) T->Store(true);
        if (BeforeCommit) BeforeCommit();
        tr.Commit();
    } catch (...) {
        FClearedCommands.clear();
        FClearedTags.clear();
        MarkUnstored();
        throw;
    }
    for (int ID : FClearedCommands) SetShortCut(ID, 0);
    for (const QString& Tag : FClearedTags) SetTagShortcut(Tag, 0);
    if (AfterShortcutsChanged) AfterShortcutsChanged();
    else if (IMainWindow* W = ShellMainWindow()) {
        W->UpdateShortCuts();
        W->UpdateTagShortcuts();
    }
}

// Sets the change time to empty and back, which leaves its value as it was; the calls are made for
// what the setter does when the value changes.
void TCannedRespDialog::MarkUnstored() {
    // After a rollback a second OK writes everything again.
    for (TTemplate* T : FRows) {
        const TDateTime Changed = T->LastChanged();
        T->SetLastChanged(TDateTime());
        T->SetLastChanged(Changed);
    }
    for (auto& L : FAttachmentLists)
        for (qsizetype i = 0; i < L->Count(); ++i) L->Get(i)->Modified = true;
    if (FIdentity) FIdentity->SetModified(true);
}

// Replaces all signatures of the identity by the rows, in memory only. With no rows loaded this
// would wipe them, which is what the FShown test prevents.
void TCannedRespDialog::SaveToIdentity() {
    // Never shown: nothing was loaded, nothing changed.
    if (!FIdentity || !FShown) return;
    FlushText();
    while (FIdentity->SignatureCount() > 0) FIdentity->DeleteSignature(FIdentity->SignatureCount() - 1);
    for (int R = 0; R < int(FRows.size()); ++R) {
        const QString Name = ListSG->item(R, 0) ? ListSG->item(R, 0)->text() : FRows[size_t(R)]->Name();
        FIdentity->InsertSignature(R, Name, CRHTMLOf(FRows[size_t(R)]));
    }
    // An index past the last row becomes -1, no default.
    FIdentity->SetDefSignIndex(FDefSignIndex < int(FRows.size()) ? FDefSignIndex : -1);
    FIdentity->SetDefRepSignIndex(FDefRepSignIndex < int(FRows.size()) ? FDefRepSignIndex : -1);
    if (FEmbedded) {
        QStringList Texts;
        for (TTemplate* T : FRows) Texts << CRHTMLOf(T);
        // The host's OK stores them; the editor may be bound again meanwhile.
        HTMLEditFrame1->Done();
        // Ownership passes to the process-wide list, so the pictures outlive a change of identity
        // or the end of this dialog. The editor had to let go of them first.
        for (auto& L : FAttachmentLists) CRPendingLists().push_back(std::move(L));
        FAttachmentLists.clear();
        if (FCurrentRow >= 0 && RowTemplate(FCurrentRow)) {
            // The lists have been moved away, so this call creates a new one for the editor to go
            // on with.
            HTMLEditFrame1->Init(AttachmentListOf(RowTemplate(FCurrentRow)));
        }
    }
}

// Meant for the host's open transaction, after the identities have been given their signatures,
// because the texts decide which pictures are kept.
void TCannedRespDialog::StorePendingSignatureAttachments(const TMailIdentityList& Identities) {
    // Kept until the host's commit: after a rollback a second OK writes them
    // again (the trimmed copy is thrown away).
    for (auto& L : CRPendingLists()) {
        const TMailIdentity* Identity = Identities.FindIdentity(L->idParent());
        // Pictures of an identity that is not in the list, or that has no account yet (-1), are
        // passed over and stay pending.
        if (!Identity || Identity->GetidAccount() == -1) continue;
        TAttachmentList Kept(L->DB(), L->idParent());
        Kept.Assign(*L, true);
        CRTrimAttachments(Kept, Identity->Signatures(), true);
        // Marks every picture in the copy as changed, so that Store writes them all.
        for (qsizetype i = 0; i < Kept.Count(); ++i) Kept.Get(i)->Modified = true;
        Kept.Store(true);
    }
}

// Storing leaves the pending lists filled, so the host has to call this once it has committed or
// given up.
void TCannedRespDialog::DiscardPendingSignatureAttachments() {
    CRPendingLists().clear();
}

bool TCannedRespDialog::HasPendingSignatureAttachments() {
    return !CRPendingLists().empty();
}

// Closes the dialog only when the store succeeded. After an error the message is shown and the
// dialog stays open with its rows, ready for another OK.
void TCannedRespDialog::OKBtnClick() {
    try {
        if (FIdentity) {
            // Fills the identity before the transaction starts, as this touches memory only; the
            // pictures and the identity are then written together.
            SaveToIdentity();
            try {
                TWriteTransaction tr(*FDB);
                StoreAttachmentLists();
                FIdentity->Store(true);
                if (BeforeCommit) BeforeCommit();
                tr.Commit();
            } catch (...) {
                // The identity and its pictures are marked as changed again before the error goes
                // to the outer handler, which shows it.
                MarkUnstored();
                throw;
            }
        } else {
            StoreResponses();
        }
    } catch (const std::exception& E) {
        ShowMessageBoxOwned(this, QString::fromUtf8(E.what()), windowTitle(), MB_OK | MB_ICONERROR);
        return;
    }
    accept();
}

// Attachments may be null and is only borrowed: it is read when the dialog first shows and must
// exist until this call returns.
void RunCannedRespDialog(QWidget* Owner, TDB& DB, const QString& HTML, TAttachmentList* Attachments) {
    TCannedRespDialog Dialog(DB, Owner);
    Dialog.FNewHTML = HTML;
    Dialog.FNewAtt = Attachments;
    Dialog.ShowParentModal();
}

// Works on the caller's identity directly. True means that OK was pressed and the signatures are
// already in the database.
bool RunSignaturesDialog(QWidget* Composer, TMailIdentity& Identity) {
    TCannedRespDialog Dialog(Identity.List().DB(), Composer, &Identity);
    return Dialog.ShowParentModal() == mrOk;
}

// Registers the functions through which other parts of the program open these dialogs. With no
// main database open, a request for the responses dialog does nothing; signatures use the database
// of the identity's own list.
void InstallCannedRespDialog() {
    SetShowCannedRespDialogHook([](QWidget* Form, const QString& Text) {
        if (TDatabase* DB = MainDatabase()) RunCannedRespDialog(Form, *DB, Text, nullptr);
    });
    SetShowCannedRespPicturesHook([](QWidget* Form, const QString& Text, TAttachmentList* Attachments) {
        if (TDatabase* DB = MainDatabase()) RunCannedRespDialog(Form, *DB, Text, Attachments);
    });
    SetShowSignaturesDialogHook([](QWidget* Composer, TMailIdentity& Identity) {
        return RunSignaturesDialog(Composer, Identity);
    });
}
