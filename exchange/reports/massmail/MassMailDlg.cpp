/*
 * Runs the single mass mail window, from opening through editing and preview to sending or saving
 * as a project. The constructor builds the widgets, and the first showing loads accounts, contact
 * views, attachments and the editor; the project list FNewsLetters is created then and doubles as
 * the mark that loading has begun, which many methods test before they act. Recipients live in two
 * contact views, and the list entries hold raw pointers into them, so a reload of the views goes
 * together with a rebuild of the list. Edits end in DoTextChange, which refreshes the used fields,
 * the preview and the send button. One editor panel serves both body modes and is moved between
 * two parents, while a flag keeps changes made by code from being taken for the user's.
 */
#include "exchange/reports/massmail/MassMailDlg.h"
#include "exchange/reports/massmail/MassMailDlg_p.h"

#include "exchange/reports/massmail/MassMail.h"
#include "exchange/reports/massmail/MassMailEditing.h"
#include "exchange/reports/massmail/MassMailMerge.h"
#include "exchange/reports/massmail/MassMailProject.h"

#include "core/db/DBEvents.h"
#include "core/db/DB.h"
#include "core/items/Attachment.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/MailSeam.h"
#include "core/items/ModuleViews.h"
#include "core/items/Template.h"
#include "core/platform/VexaError.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "mail/messages/InlineImages.h"
#include "mail/messages/TemplateVars.h"
#include "mail/messages/WebBrowser.h"
#include "mail/model/MailAccount.h"
#include "mail/window/AttachmentRegistry.h"
#include "modules/contacts/ContEditDlg.h"
#include "modules/contacts/SelectContacts.h"
#include "modules/editor/spelling/RVHunSpell.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/HtmlImport.h"
#include "ui/foundation/EmojiDialog.h"
#include "ui/foundation/FontToCSS.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include "ui/foundation/forms/TemplatesDlg.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/widgets/ItemHint.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Turns null by itself when the window is destroyed, so the next ExecuteMassMailDialog builds a
// new one.
QPointer<TMassMailDialog> GDialog;

// Contact field 1 and 2: first and last name.
constexpr qint32 idFirstNameField = 1, idLastNameField = 2;
// Roles of the recipient list's entries.
constexpr int RoleRecipient = Qt::UserRole + 1;
// Tells which of the two views owns the entry's contact; ContactsLBKeyDelete needs it to delete
// from the right list.
constexpr int RoleCollected = Qt::UserRole + 2;

// Runs before the database closes, because the window's destructor still works with the
// connection. After the user has closed the window the pointer is null and nothing happens.
void FreeMassMailDialog() {
    if (GDialog) delete GDialog.data();
}

// Paints the recipients: the text a row-height plus 2 pixels in, red for an
// entry without a valid address, the focused row framed.
class TRecipientDelegate : public QStyledItemDelegate {
public:
    TRecipientDelegate(TMassMailDialog* Owner, QObject* Parent) : QStyledItemDelegate(Parent), FOwner(Owner) {}
    void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const bool Selected = Option.state & QStyle::State_Selected;
        const QPalette& Pal = Option.palette;
        P->fillRect(Option.rect, Selected ? Pal.highlight() : Pal.base());
        // The row's validity decides the colour, and it is passed the highlighted text colour when
        // selected; an invalid entry stays red in both states.
        P->setPen(FOwner->EntryTextColor(Index.row(), Selected ? Pal.highlightedText().color() : Pal.text().color()));
        const int H = Option.rect.height();
        // A row 24 pixels high starts its text 26 pixels in.
        P->drawText(Option.rect.adjusted(H + 2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    Index.data(Qt::DisplayRole).toString());
        if (Option.state & QStyle::State_HasFocus) {
            P->setPen(Pal.color(QPalette::Active, QPalette::Highlight));
            // Qt draws a rectangle's right and bottom edges one pixel outside its size, so it is
            // shrunk by one to keep the frame inside the row.
            P->drawRect(Option.rect.adjusted(0, 0, -1, -1));
        }
    }
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize S = QStyledItemDelegate::sizeHint(Option, Index);
        // Zero until FormShow takes the height from the name box; until then the style's own
        // height applies.
        if (RowHeight > 0) S.setHeight(RowHeight);
        return S;
    }
    int RowHeight = 0;

private:
    TMassMailDialog* FOwner;
};

// Puts a label before a field and returns the row that holds both. Callers create the field
// without a parent; it gets the row as parent here and is destroyed with it.
QWidget* Labelled(QWidget* Parent, int TextID, QWidget* Field, QLabel** LabelOut = nullptr) {
    auto* Row = new QWidget(Parent);
    auto* L = new QHBoxLayout(Row);
    L->setContentsMargins(0, 0, 0, 0);
    auto* Label = new QLabel(GetLangStr(TextID), Row);
    SetTag(Label, -TextID);
    Label->setMinimumWidth(ScaleByDPI(90));
    Label->setBuddy(Field);
    L->addWidget(Label);
    Field->setParent(Row);
    L->addWidget(Field, 1);
    if (LabelOut) *LabelOut = Label;
    return Row;
}

} // namespace

// --- the dialogs, replaceable in tests --------------------------------------------

std::function<bool(TDB&, qint64)> TMassMailDialog::FEditContact = [](TDB& DB, qint64 ID) {
    return EditContactModal(DB, ID, false, false, false);
};
// IDs goes in with the present selection and comes back with the new one. A false result means
// cancelled, and MembersMIClick then leaves the recipients alone.
std::function<bool(TDB&, const QString&, QString&)> TMassMailDialog::FSelectContacts =
    [](TDB& DB, const QString& Caption, QString& IDs) { return SelectContacts(DB, Caption, IDs, true, true); };

// --- opening ------------------------------------------------------------------------

void ExecuteMassMailDialog(TDB& DB, const QString& ContactIDs, qint64 idAccount) {
    // The arguments are used just for a new window. While one is open, the call brings it up with
    // the recipients and sender it already has.
    if (!GDialog) {
        auto* D = new TMassMailDialog();
        // Set before the window is shown: FormShow, run by the show event, loads nothing without a
        // connection.
        D->FDB = &DB;
        D->FContacts = ContactIDs;
        D->FidAccount = idAccount;
        GDialog = D;
        TDBEvents::RegisterEvent(dbeBeforeClose, &FreeMassMailDialog);
    }
    if (GDialog->isMinimized()) {
        GDialog->showNormal();
        GDialog->raise();
        GDialog->activateWindow();
    } else {
        GDialog->Show();
    }
}

TMassMailDialog* MassMailDialog() {
    return GDialog.data();
}

bool HasSendingMassMailAccount(TDB& DB) {
    return HasMailAccount(DB, true);
}

// --- creation -------------------------------------------------------------------------

TMassMailDialog::TMassMailDialog() : TAppWindowForm(nullptr) {
    setObjectName(QStringLiteral("MassMailDlg"));
    // Closing destroys the window, so its state lasts for one opening. What has to survive goes to
    // the settings or into a project.
    setAttribute(Qt::WA_DeleteOnClose);
    SetTag(this, -169);
    setWindowTitle(GetLangStr(169));
    // Builds widgets only. The connection is not known yet at this point, so data loading waits
    // for FormShow.
    FormCreate();
}

TMassMailDialog::~TMassMailDialog() {
    // An exception leaving a destructor would end the program, so failures in this cleanup are
    // logged instead.
    try {
        // Without FNewsLetters the window was never loaded, and its state would overwrite the
        // remembered one.
        if (FNewsLetters) Settings::Layout::MassMailMaximized = isMaximized();
        if (AttachmFrame2) {
            // Taken out of the registry while the frame that gives access to the list is still
            // there.
            UnregisterAttachmentList(AttachmFrame2->GetAttachments());
            AttachmFrame2->Done();
        }
        if (FDB) DeleteTempAttachments(*FDB);
    } catch (...) {
        LogCurrentException();
    }
    // Released by hand while the editor still exists; the child widgets go later, in the base
    // class's destructor.
    FREHunSpell.reset();
    if (GDialog == this) GDialog = nullptr;
}

// Creates the widgets and their connections in layout order. The fields are made without a parent
// where Labelled adopts them, and the timers and menus come last because they refer to widgets
// made before.
void TMassMailDialog::FormCreate() {
    auto* Main = new QVBoxLayout(this);
    auto* Split = new QSplitter(Qt::Horizontal, this);
    Main->addWidget(Split, 1);

    // Recipients.
    auto* Left = new QWidget(Split);
    auto* LeftL = new QVBoxLayout(Left);
    LeftL->setContentsMargins(0, 0, 0, 0);
    ContactsLB = new QListWidget(Left);
    ContactsLB->setObjectName(QStringLiteral("ContactsLB"));
    ContactsLB->setItemDelegate(new TRecipientDelegate(this, ContactsLB));
    // Without tracking, the mouse reports moves just while a button is held, and the hints in
    // eventFilter would not appear on hovering.
    ContactsLB->setMouseTracking(true);
    // Two filters are needed: mouse moves arrive at the viewport, key presses at the list itself.
    ContactsLB->viewport()->installEventFilter(this);
    ContactsLB->installEventFilter(this);
    ContactsLB->setContextMenuPolicy(Qt::CustomContextMenu);
    LeftL->addWidget(ContactsLB, 1);
    AddRecBtn = new QPushButton(GetLangStr(2909), Left);
    AddRecBtn->setObjectName(QStringLiteral("AddRecBtn"));
    LeftL->addWidget(AddRecBtn);
    connect(AddRecBtn, &QPushButton::clicked, this, [this] { massmaildlg::Guarded(this, [&] { MembersMIClick(); }); });
    connect(ContactsLB, &QListWidget::currentRowChanged, this, [this] { massmaildlg::Guarded(this, [&] { UpdatePreview(); }); });
    connect(ContactsLB, &QListWidget::itemDoubleClicked, this, [this] { massmaildlg::Guarded(this, [&] { EditMIClick(); }); });

    // The message.
    auto* Right = new QWidget(Split);
    auto* RightL = new QVBoxLayout(Right);
    RightL->setContentsMargins(0, 0, 0, 0);
    GroupBox1 = new QGroupBox(GetLangStr(6010), Right);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    SetTag(GroupBox1, -6010);
    auto* G1 = new QVBoxLayout(GroupBox1);
    SenderCB = new QComboBox;
    SenderCB->setObjectName(QStringLiteral("SenderCB"));
    SenderPnl = Labelled(GroupBox1, 842, SenderCB);
    SenderPnl->setObjectName(QStringLiteral("SenderPnl"));
    G1->addWidget(SenderPnl);
    NameCB = new QComboBox;
    NameCB->setObjectName(QStringLiteral("NameCB"));
    NameCB->setEditable(true);
    // Pressing Enter must not add the typed format to the box's list; the history is written after
    // a successful send.
    NameCB->setInsertPolicy(QComboBox::NoInsert);
    G1->addWidget(Labelled(GroupBox1, 843, NameCB));
    EmailsCB = new QComboBox;
    EmailsCB->setObjectName(QStringLiteral("EmailsCB"));
    G1->addWidget(Labelled(GroupBox1, 2911, EmailsCB));
    SubjectEd = new QLineEdit;
    SubjectEd->setObjectName(QStringLiteral("SubjectEd"));
    SubjectEd->setContextMenuPolicy(Qt::CustomContextMenu);
    NameCB->lineEdit()->setContextMenuPolicy(Qt::CustomContextMenu);
    G1->addWidget(Labelled(GroupBox1, 6129, SubjectEd));

    TextPC = new QTabWidget(GroupBox1);
    TextPC->setObjectName(QStringLiteral("TextPC"));
    TextPC->setDocumentMode(true);
    WYSIWYGTS = new QWidget;
    WYSIWYGTS->setObjectName(QStringLiteral("WYSIWYGTS"));
    auto* WL = new QVBoxLayout(WYSIWYGTS);
    WL->setContentsMargins(0, 0, 0, 0);
    TextPC->addTab(WYSIWYGTS, GetLangStr(6220));
    SourceTS = new QWidget;
    SourceTS->setObjectName(QStringLiteral("SourceTS"));
    auto* SL = new QVBoxLayout(SourceTS);
    SL->setContentsMargins(0, 0, 0, 0);
    HTMLSrcEd = new QPlainTextEdit(SourceTS);
    HTMLSrcEd->setObjectName(QStringLiteral("HTMLSrcEd"));
    SL->addWidget(HTMLSrcEd);
    TextPC->addTab(SourceTS, GetLangStr(1150));
    G1->addWidget(TextPC, 1);
    Panel5 = new QWidget(GroupBox1);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    auto* P5 = new QVBoxLayout(Panel5);
    P5->setContentsMargins(0, 0, 0, 0);
    // Stays hidden in HTML mode. HTMLRBClick moves the body panel in here for plain text, where
    // tabs have no use.
    Panel5->hide();
    G1->addWidget(Panel5, 1);

    // The one panel that holds the toolbar and the attachments; a mode switch gives it a new
    // parent and does not build it again.
    BodyPnl = new QWidget(WYSIWYGTS);
    BodyPnl->setObjectName(QStringLiteral("BodyPnl"));
    auto* BL = new QVBoxLayout(BodyPnl);
    BL->setContentsMargins(0, 0, 0, 0);
    WL->addWidget(BodyPnl);
    CreateFormatCommands(BodyPnl);
    AttachmFrame2 = new TAttachmFrame2(BodyPnl);
    AttachmFrame2->setObjectName(QStringLiteral("AttachmFrame2"));
    // The window attaches files itself; the manager, save and hide buttons
    // have no use here.
    if (AttachmFrame2->AttManButton()) AttachmFrame2->AttManButton()->hide();
    if (AttachmFrame2->SaveButton()) AttachmFrame2->SaveButton()->hide();
    if (AttachmFrame2->HideButton()) AttachmFrame2->HideButton()->hide();
    BL->addWidget(AttachmFrame2);

    auto* Modes = new QHBoxLayout;
    // Both buttons share a parent, which makes them exclusive: checking one unchecks the other.
    // That is why listening to HTMLRB alone is enough for the mode switch.
    HTMLRB = new QRadioButton(GetLangStr(6220), GroupBox1);
    HTMLRB->setObjectName(QStringLiteral("HTMLRB"));
    SetTag(HTMLRB, -6220);
    PlainTextRB = new QRadioButton(GetLangStr(6221), GroupBox1);
    PlainTextRB->setObjectName(QStringLiteral("PlainTextRB"));
    SetTag(PlainTextRB, -6221);
    Modes->addWidget(HTMLRB);
    Modes->addWidget(PlainTextRB);
    Modes->addStretch(1);
    G1->addLayout(Modes);
    RightL->addWidget(GroupBox1, 3);

    // The preview.
    GroupBox2 = new QGroupBox(GetLangStr(2906), Right);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    SetTag(GroupBox2, -2906);
    auto* G2 = new QVBoxLayout(GroupBox2);
    PreviewToEd = new QLineEdit;
    PreviewToEd->setObjectName(QStringLiteral("PreviewToEd"));
    PreviewToEd->setReadOnly(true);
    G2->addWidget(Labelled(GroupBox2, 843, PreviewToEd));
    PreviewSubjEd = new QLineEdit;
    PreviewSubjEd->setObjectName(QStringLiteral("PreviewSubjEd"));
    PreviewSubjEd->setReadOnly(true);
    G2->addWidget(Labelled(GroupBox2, 6129, PreviewSubjEd));
    HTML = new TWebBrowser(GroupBox2);
    HTML->setObjectName(QStringLiteral("HTML"));
    HTML->FForcedBWColors = true;
    HTML->FBlockRemote = true;
    HTML->FDefFontColor = ToQColor(Settings::MailDefFont::Color.Get());
    HTML->setFrameShape(QFrame::Box);
    HTML->setContentsMargins(1, 1, 1, 1);
    G2->addWidget(HTML, 1);
    RightL->addWidget(GroupBox2, 2);
    Split->setStretchFactor(0, 1);
    Split->setStretchFactor(1, 3);
    // The splitter would share the width by the panes' size hints, which
    // leaves the recipient list too narrow for a full name.
    ContactsLB->setMinimumWidth(ScaleByDPI(120));
    Split->setSizes({ScaleByDPI(160), ScaleByDPI(560)});

    // The buttons.
    auto* Panel1 = new QHBoxLayout;
    CancelBtn = new QPushButton(GetLangStr(11), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    SetTag(CancelBtn, -11);
    OpenProjectBtn = new QPushButton(GetLangStr(8577), this);
    OpenProjectBtn->setObjectName(QStringLiteral("OpenProjectBtn"));
    SetTag(OpenProjectBtn, -8577);
    SaveProjectBtn = new QPushButton(GetLangStr(8578), this);
    SaveProjectBtn->setObjectName(QStringLiteral("SaveProjectBtn"));
    SetTag(SaveProjectBtn, -8578);
    OKBtn = new QToolButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setText(GetLangStr(8584));
    OKBtn->setPopupMode(QToolButton::MenuButtonPopup);
    OKBtn->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A tool button is lower than a push button by default, so it takes the height of its
    // neighbour.
    OKBtn->setMinimumHeight(CancelBtn->sizeHint().height());
    OKPM = new QMenu(this);
    OKPM->setObjectName(QStringLiteral("OKPM"));
    OKMI = OKPM->addAction(GetLangStr(6039));
    OKMI->setObjectName(QStringLiteral("OKMI"));
    SetTag(OKMI, -6039);
    OKBtn->setMenu(OKPM);
    Panel1->addWidget(OpenProjectBtn);
    Panel1->addWidget(SaveProjectBtn);
    Panel1->addStretch(1);
    Panel1->addWidget(OKBtn);
    Panel1->addWidget(CancelBtn);
    Main->addLayout(Panel1);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(OpenProjectBtn, &QPushButton::clicked, this, [this] { massmaildlg::Guarded(this, [&] { OpenProjectBtnClick(); }); });
    connect(SaveProjectBtn, &QPushButton::clicked, this, [this] { massmaildlg::Guarded(this, [&] { SaveProjectBtnClick(); }); });
    // The button part sends after the project question; the menu's item
    // sends without it. The arrow part only opens the menu.
    connect(OKBtn, &QToolButton::clicked, this, [this] { massmaildlg::Guarded(this, [&] { OKBtnClick(true); }); });
    connect(OKMI, &QAction::triggered, this, [this] { massmaildlg::Guarded(this, [&] { OKBtnClick(false); }); });

    CreateMenus();

    // Name and subject do not affect which recipients are valid, so no recount; a change of the
    // address field below does.
    connect(NameCB, &QComboBox::editTextChanged, this, [this] { massmaildlg::Guarded(this, [&] { DoTextChange(false); }); });
    connect(SubjectEd, &QLineEdit::textChanged, this, [this] { massmaildlg::Guarded(this, [&] { DoTextChange(false); }); });
    connect(EmailsCB, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { massmaildlg::Guarded(this, [&] { DoTextChange(true); }); });
    // Index 1 is the source tab, the second one added above. Changing the tab order means changing
    // this number.
    connect(TextPC, &QTabWidget::currentChanged, this, [this](int Index) {
        if (Index == 1) massmaildlg::Guarded(this, [&] { SourceTSShow(); });
    });
    connect(HTMLSrcEd, &QPlainTextEdit::textChanged, this, [this] { massmaildlg::Guarded(this, [&] { HTMLSrcEdChange(); }); });

    FLastFontColor = ToQColor(Settings::MailDefFont::Color.Get());
    FLastBackColor = QColor();
    FREHunSpell = std::make_unique<TREHunSpell>();

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    Timer1->setSingleShot(false);
    connect(Timer1, &QTimer::timeout, this, [this] { massmaildlg::Guarded(this, [&] { Timer1Timer(); }); });
    ShiftTimer = new QTimer(this);
    ShiftTimer->setInterval(10);
    connect(ShiftTimer, &QTimer::timeout, this, [this] { massmaildlg::Guarded(this, [&] { ShiftTimerTimer(); }); });
}

// A show event comes more than once, for instance after minimising; FormShow sorts out what is to
// be done again.
void TMassMailDialog::showEvent(QShowEvent* Event) {
    TAppWindowForm::showEvent(Event);
    massmaildlg::Guarded(this, [&] { FormShow(); });
}

void TMassMailDialog::FormShow() {
    // Every showing: the font controls' sizes.
    if (FontsCB) {
        // The box itself stays narrow while its drop-down list is wider, so longer font names can
        // be read there.
        FontsCB->setFixedWidth(ScaleByDPI(110));
        FontsCB->view()->setMinimumWidth(ScaleByDPI(160));
    }
    if (FontSizeCB) FontSizeCB->setFixedWidth(ScaleByDPI(40) + fontMetrics().height());
    // The emoji palette, filled once the store has loaded in the background.
    UpdateEmojiMenu();
    // The callback is set before loading starts, so a load that finishes quickly is not missed.
    // The direct call above covers a store that was loaded earlier.
    TEmojiDialog::SetOnLoaded(this, [this] { UpdateEmojiMenu(); });
    TEmojiDialog::LoadEmoji();
    // What follows runs once per window. A second pass would throw away the recipients and the
    // text being edited.
    if (FNewsLetters || !FDB) return;

    // The remembered rectangle.
    QRect R = Settings::Layout::WindowBounds(QStringLiteral("MassMail"));
    // With nothing usable remembered, the window starts at 720 by 620, scaled and centred on the
    // primary screen.
    if (!R.isValid()) {
        R = QRect(0, 0, ScaleByDPI(720), ScaleByDPI(620));
        if (const QScreen* S = QGuiApplication::primaryScreen()) R.moveCenter(S->availableGeometry().center());
    }
    setGeometry(FitRectToScreen(R));
    // Comes after the geometry, so that leaving the maximised state returns to the remembered
    // rectangle.
    if (Settings::Layout::MassMailMaximized.Get()) setWindowState(windowState() | Qt::WindowMaximized);

    // From here on the guards in other methods let calls through. Geometry events handled before
    // this are not stored by RememberRect.
    FNewsLetters = std::make_unique<TTemplateList>(*FDB);
    FNewsLetters->Load(ttNewsletterProject);
    FContView = std::make_unique<TContactView>(*FDB, false, false);
    FContView->Load(0);
    FCollAdrView = std::make_unique<TContactView>(*FDB, true, false);
    FCollAdrView->Load(0);
    FFields.clear();
    FAccounts = std::make_unique<TMailAccountList>(*FDB);
    FAccounts->LoadAll();

    ChooseSender(0);

    // The name format: the history's first entry, else first and last name.
    const QStringList History = Settings::Mail::MassMailName.Get();
    {
        // The change signals would call DoTextChange before the editor and the recipient list
        // exist.
        const QSignalBlocker Quiet(NameCB);
        NameCB->clear();
        NameCB->addItems(History);
        if (!History.isEmpty()) {
            NameCB->setCurrentIndex(0);
        } else {
            const TContactFieldList& F = FContView->Contacts().Fields();
            const qsizetype I1 = F.IndexOfField(idFirstNameField, false), I2 = F.IndexOfField(idLastNameField, false);
            // The field names become placeholders: fields called First and Last give "<First>
            // <Last>", which the merge replaces for each recipient.
            NameCB->setEditText(QStringLiteral("<%1> <%2>")
                                    .arg(I1 >= 0 ? F.Get(I1)->GetName() : QString(),
                                         I2 >= 0 ? F.Get(I2)->GetName() : QString()));
        }
    }
    static_cast<TRecipientDelegate*>(ContactsLB->itemDelegate())->RowHeight = NameCB->sizeHint().height() + 1;

    // The attachments parked for this window, served to the browsers' "cid:".
    // (The panel reads -1 as "files on disk"; the first user's parked list
    // is loaded into it as a list of the window's own.)
    const qint64 Parked = -qint64(FDB->UserID());
    AttachmFrame2->Load(*FDB, Parked == -1 ? -2 : Parked, false, false);
    if (TAttachmentList* L = AttachmFrame2->GetAttachments()) {
        L->SetidParent(Parked);
        // Loaded after the parent is set, since the id given to the panel may have been the
        // substitute.
        L->Load(false);
        RegisterAttachmentList(L);
    }
    AttachmFrame2->UpdateAttachments();

    // Has to come before LoadRecipients, which hands the editor to the insert-field menu, and
    // before the mode is applied to it.
    CreateEditor();
    // Off until the editor takes the focus; eventFilter switches it through EditorEntered.
    FormatTB->setEnabled(false);
    LoadRecipients();

    const bool Plain = Settings::MassMail::PlainTextMode.Get();
    // The toggle handler is not connected yet, so setting the buttons asks no question and moves
    // no panel.
    HTMLRB->setChecked(!Plain);
    PlainTextRB->setChecked(Plain);
    // The widgets are built in the HTML arrangement, so just the plain-text mode needs the switch
    // here.
    if (Plain) HTMLRBClick(false);
    ShowModeControls();
    if (FHTMLEd) FHTMLEd->ClearUndo();
    if (!FModeHandlerOn) {
        FModeHandlerOn = true;
        // The flag lets code change the buttons without starting a switch: it is turned off around
        // setChecked and on again after it.
        connect(HTMLRB, &QRadioButton::toggled, this, [this](bool) {
            if (!FModeHandlerOn) return;
            massmaildlg::Guarded(this, [&] { HTMLRBClick(true); });
        });
    }
    DoTextChange(true);
}

// Fills the sender box on first use and then selects by falling preference: the given identity,
// the default identity of the account the window was opened for, that account's first entry, the
// first entry of the box. With an empty box the index is -1.
void TMassMailDialog::ChooseSender(qint64 idIdentity) {
    const QSignalBlocker Quiet(SenderCB);
    if (SenderCB->count() == 0) {
        for (qsizetype A = 0; A < FAccounts->Count(); ++A) {
            TMailAccount* Account = FAccounts->Get(A);
            if (IsPseudoMailAccount(Account->GetidAccount())) continue;
            // An account of this protocol without an Outbox has nowhere to put the messages, so
            // its identities are not offered.
            if (Account->GetInProtocol() == 1 && Account->GetSpecialFolders(mftOutbox) == 0) continue;
            TMailIdentityList& Ids = Account->GetIdentities();
            for (qsizetype I = 0; I < Ids.Count(); ++I)
                SenderCB->addItem(Ids.Get(I)->GetFromText(), QVariant::fromValue(QList<qint64>{
                                                                 // The entry's data is the pair account id, identity
                                                                 // id. Lookups read position 0 or 1, and a missing
                                                                 // position reads as 0.
                                                                 Account->GetidAccount(), Ids.Get(I)->GetidIdentity()}));
        }
    }
    int Chosen = -1;
    for (int I = 0; I < SenderCB->count() && Chosen < 0; ++I)
        if (idIdentity && SenderCB->itemData(I).value<QList<qint64>>().value(1) == idIdentity) Chosen = I;
    if (Chosen < 0 && FidAccount) {
        TMailAccount* Account = FAccounts->FindAccount(FidAccount);
        const qint64 Def = Account ? Account->GetidIdentity() : 0;
        for (int I = 0; I < SenderCB->count() && Chosen < 0; ++I) {
            const QList<qint64> D = SenderCB->itemData(I).value<QList<qint64>>();
            if (D.value(0) == FidAccount && D.value(1) == Def) Chosen = I;
        }
        for (int I = 0; I < SenderCB->count() && Chosen < 0; ++I)
            if (SenderCB->itemData(I).value<QList<qint64>>().value(0) == FidAccount) Chosen = I;
    }
    if (Chosen < 0 && SenderCB->count() > 0) Chosen = 0;
    SenderCB->setCurrentIndex(Chosen);
    // One identity needs no choice.
    SenderPnl->setVisible(SenderCB->count() > 1);
}

// Zero stands for no choice; ChooseMassMailSender then falls back to the default account.
qint64 TMassMailDialog::ChosenIdentity() const {
    return SenderCB->currentIndex() < 0 ? 0 : SenderCB->currentData().value<QList<qint64>>().value(1);
}

// --- recipients ---------------------------------------------------------------------------

void TMassMailDialog::LoadRecipients() {
    // The id is remembered instead of the pointer, because the reload below replaces the contacts
    // the entries point to.
    qint64 Selected = 0;
    if (TContact* C = EntryContact(ContactsLB->currentRow())) Selected = C->idItem();
    FContView->Contacts().Load(FContacts);
    FContView->Sort();
    FCollAdrView->Contacts().Load(FContacts);
    FCollAdrView->Sort();
    {
        // Clearing and filling would fire row changes and draw previews from a half-built list.
        // RefillEMailFields refreshes everything once at the end.
        const QSignalBlocker Quiet(ContactsLB);
        ContactsLB->clear();
        int Row = 0, SelectRow = -1;
        // Contacts come first, collected addresses after them, and Row counts on across both. With
        // 3 contacts the first collected address is row 3.
        for (TContactView* View : {FContView.get(), FCollAdrView.get()}) {
            TContactList& L = View->Contacts();
            for (qsizetype I = 0; I < L.Count(); ++I, ++Row) {
                auto* Item = new QListWidgetItem(L.Get(I)->Subject());
                // A raw pointer owned by the view's list, valid until that list is reloaded or the
                // contact deleted.
                Item->setData(RoleRecipient, QVariant::fromValue<quintptr>(quintptr(L.Get(I))));
                Item->setData(RoleCollected, View == FCollAdrView.get());
                ContactsLB->addItem(Item);
                if (SelectRow < 0 && L.Get(I)->idItem() == Selected) SelectRow = Row;
            }
        }
        // The earlier recipient may be gone; the first row then takes its place, or -1 remains
        // when the list is empty.
        if (SelectRow < 0 && ContactsLB->count() > 0) SelectRow = 0;
        ContactsLB->setCurrentRow(SelectRow);
    }
    RefillEMailFields();
}

// Builds the address field choices anew from the present recipients and passes the current choice
// in, so that it can be kept. Called after a change of the recipients, since that can change which
// fields are on offer.
void TMassMailDialog::RefillEMailFields() {
    const TMassMailAddressFields Fields =
        FillEMailFields(FContView->Contacts(), FCollAdrView->Contacts(), ChosenAddressField());
    {
        const QSignalBlocker Quiet(EmailsCB);
        EmailsCB->clear();
        for (const TMassMailAddressField& F : Fields.Entries) EmailsCB->addItem(F.Name, F.idField);
        EmailsCB->setCurrentIndex(int(Fields.Chosen));
    }
    DoTextChange(true);
    RebuildInsertFieldMenu(InsertFieldTBSMI, FHTMLEd);
}

// Zero means no field is chosen; UpdateCountCaption then treats every entry as invalid.
qint32 TMassMailDialog::ChosenAddressField() const {
    return EmailsCB->currentIndex() < 0 ? 0 : EmailsCB->currentData().toInt();
}

// Null for row -1 and for a row past the end, so callers can pass the current row unchecked and
// test the result.
TContact* TMassMailDialog::EntryContact(int Row) const {
    const QListWidgetItem* Item = Row >= 0 ? ContactsLB->item(Row) : nullptr;
    return Item ? reinterpret_cast<TContact*>(Item->data(RoleRecipient).value<quintptr>()) : nullptr;
}

QColor TMassMailDialog::EntryTextColor(int Row, const QColor& Normal) const {
    if (EntryValid(Row)) return Normal;
    // Pure red is hard to read on a dark background, hence the lighter tone.
    return IsDarkTheme() ? QColor(255, 142, 142) : QColor(Qt::red);
}

bool TMassMailDialog::EntryValid(int Row) const {
    // A row not covered by the last count is treated as invalid, which keeps painting within
    // bounds while the list and FValid differ in length.
    return Row >= 0 && size_t(Row) < FValid.size() && FValid[size_t(Row)];
}

// Follows the order on screen, which is also the order in which SendMassMail stores the messages.
std::vector<TContact*> TMassMailDialog::Recipients() const {
    std::vector<TContact*> R;
    for (int I = 0; I < ContactsLB->count(); ++I) R.push_back(EntryContact(I));
    return R;
}

// Checks the addresses once and keeps the results by row, so that painting does not evaluate them
// again. Five entries with two lacking an address put (3) on the button.
void TMassMailDialog::UpdateCountCaption() {
    const qint32 Field = ChosenAddressField();
    FValid.assign(size_t(ContactsLB->count()), 0);
    FValidCount = 0;
    for (int I = 0; I < ContactsLB->count(); ++I) {
        const TContact* C = EntryContact(I);
        if (C && Field && IsValidMassMailAddress(MassMailAddressOf(*C, Field))) {
            FValid[size_t(I)] = 1;
            ++FValidCount;
        }
    }
    AddRecBtn->setText(GetLangStr(2909) + QStringLiteral(" (") + QString::number(FValidCount) + u')');
}

// Lists the fields used in the name, subject and body, one per line, with this recipient's values.
QString TMassMailDialog::EntryHint(int Row) const {
    TContact* C = EntryContact(Row);
    if (!C) return {};
    const TContactFieldList& F = C->GetList().Fields();
    QString Text;
    for (qint32 idField : FFields) {
        // Looked up by id in the recipient's own field list, because contacts and collected
        // addresses have different lists. A field unknown there is left out.
        const qsizetype At = F.IndexOfField(idField, false);
        if (At < 0) continue;
        Text += F.Get(At)->GetName() + QStringLiteral(": ") + C->GetField(At) + QStringLiteral("\r\n");
    }
    return Text.trimmed();
}

// Removes the recipient from this mailing, not from the address book on disk as far as this method
// goes: it edits the view's list. FContacts is left as it is; EditMIClick and MembersMIClick
// rebuild it from the views before a reload, so the entry does not return.
void TMassMailDialog::ContactsLBKeyDelete() {
    const int Row = ContactsLB->currentRow();
    TContact* C = EntryContact(Row);
    if (!C) return;
    const bool Collected = ContactsLB->item(Row)->data(RoleCollected).toBool();
    TContactList& L = (Collected ? FCollAdrView : FContView)->Contacts();
    {
        const QSignalBlocker Quiet(ContactsLB);
        // The entry goes before the contact it points to, so no row is left with a dangling
        // pointer.
        delete ContactsLB->takeItem(Row);
        const qsizetype At = L.IndexOf(C);
        if (At >= 0) L.Delete(At);
        // Selects the entry that moved up. Deleting the last of five rows, row 4, selects row 3;
        // deleting the sole entry gives -1.
        ContactsLB->setCurrentRow(qMin(Row, ContactsLB->count() - 1));
    }
    RefillEMailFields();
}

// Joins two comma-separated id lists without a stray comma: "1,2" and "7" give "1,2,7", and an
// empty side returns the other unchanged.
static QString JoinIDs(const QString& A, const QString& B) {
    if (A.isEmpty()) return B;
    if (B.isEmpty()) return A;
    return A + u',' + B;
}

void TMassMailDialog::EditMIClick() {
    TContact* C = EntryContact(ContactsLB->currentRow());
    if (!C || !FDB) return;
    if (!FEditContact(*FDB, C->idItem())) return;
    // Taken from the views, so entries deleted in the window stay out after the reload.
    FContacts = JoinIDs(FContView->Contacts().GetID(), FCollAdrView->Contacts().GetID());
    LoadRecipients();
}

void TMassMailDialog::MembersMIClick() {
    if (!FDB || !FContView) return;
    FContacts = JoinIDs(FContView->Contacts().GetID(), FCollAdrView->Contacts().GetID());
    // The dialog works on a copy, so cancelling leaves the list intact.
    QString IDs = FContacts;
    if (!FSelectContacts(*FDB, GetLangStr(2912), IDs)) return;
    FContacts = IDs;
    LoadRecipients();
}

// --- preview and state ----------------------------------------------------------------------

void TMassMailDialog::UpdatePreview() {
    if (!FNewsLetters) return;
    TContact* C = EntryContact(ContactsLB->currentRow());
    const QString Address = C ? MassMailAddressOf(*C, ChosenAddressField()) : QString();
    // Trimmed because the space in between remains when the name or the address is empty.
    PreviewToEd->setText((ReplaceFieldPlaceholders(C, NameCB->currentText()) + u' ' + Address).trimmed());
    PreviewSubjEd->setText(ReplaceFieldPlaceholders(C, SubjectEd->text()));
    const bool Plain = PlainTextRB->isChecked();
    // Without a recipient the preview body is empty, not the template with raw placeholders.
    const QString Body = C ? ReplaceFieldPlaceholdersHTML(C, BodyHTML()) : QString();
    HTML->SetSource(QStringLiteral("<html><body bgcolor=\"") +
                    (Plain ? palette().color(QPalette::Window).name() : QStringLiteral("white")) +
                    QStringLiteral("\">") + Body + QStringLiteral("</body></html>"));
}

void TMassMailDialog::TextChange() {
    DoTextChange(false);
}

// The count and the red rows depend only on the recipients and the address
// field: they are recomputed when those change, not on every key.
void TMassMailDialog::DoTextChange(bool Recount) {
    // Signals can arrive while the window is still being built, before the views and the editor
    // exist.
    if (!FNewsLetters) return;
    if (Recount) UpdateCountCaption();
    const QString Plain = BodyPlainText();
    // The line breaks keep the three texts apart, so the end of one and the start of the next are
    // not read as one placeholder.
    CollectUsedFields(NameCB->currentText() + QStringLiteral("\r\n") + SubjectEd->text() + QStringLiteral("\r\n") + Plain,
                      FContView->Contacts().Fields(), ChosenAddressField(), FFields);
    // Repaints the rows, as their colour may have changed without a change to the items.
    ContactsLB->viewport()->update();
    UpdatePreview();
    // Sending needs a recipient, an address field and a body that is not blank. An empty subject
    // is allowed, and missing addresses are left to the question in OKBtnClick.
    OKBtn->setEnabled(ContactsLB->count() > 0 && EmailsCB->currentIndex() >= 0 && !Plain.trimmed().isEmpty());
}

// --- sending ---------------------------------------------------------------------------------

void TMassMailDialog::OKBtnClick(bool WithProject) {
    if (!FNewsLetters || !FDB) return;
    // Cancelling the project name just ends the saving; the sending goes on below.
    if (WithProject) SaveProjectBtnClick();
    const std::vector<TContact*> List = Recipients();
    const qint32 Field = ChosenAddressField();
    // Asked before the pictures are attached and the body is read, so a cancel here changes
    // nothing.
    const int Missing = MassMailMissingAddresses(List, Field);
    if (Missing > 0 && ShowMessageBoxOwned(this, MassMailMissingWarning(Missing), GetLangStr(81),
                                           MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        return;
    TMassMailJob Job;
    Job.NameFormat = NameCB->currentText();
    Job.Subject = SubjectEd->text();
    Job.idAddressField = Field;
    Job.idIdentity = ChosenIdentity();
    Job.PlainTextMode = PlainTextRB->isChecked();
    TAttachmentList* Attachments = AttachmFrame2->GetAttachments();
    // Local pictures have to become attachments before the body is read, because this changes the
    // HTML. The loop waits for the editor to finish while keeping the window alive.
    if (!Job.PlainTextMode && FHTMLEd && Attachments) {
        UpdateInlineImages(FHTMLEd, *Attachments, false, FUserPictureFiles);
        while (FHTMLEd->Busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    Job.BodyHTML = BodyHTML();
    Job.Attachments = Attachments;
    // A failure throws, so the close below is not reached and the window keeps its contents.
    SendMassMail(*FDB, *FAccounts, List, Job);
    close();
}

void TMassMailDialog::CancelBtnClick() {
    close();
}

void TMassMailDialog::closeEvent(QCloseEvent* Event) {
    TAppWindowForm::closeEvent(Event);
}

// --- projects ---------------------------------------------------------------------------------

void TMassMailDialog::SaveProjectBtnClick() {
    if (!FNewsLetters || !FDB) return;
    // Read afresh before and after saving, so the list matches the stored projects.
    FNewsLetters->Clear();
    FNewsLetters->Load(ttNewsletterProject);
    // The name question takes the focus and with it the source tab (see
    // event()), so the source as typed is taken before it is asked.
    const bool FromSource = !PlainTextRB->isChecked() && TextPC->currentWidget() == SourceTS;
    const QString TypedSource = FromSource ? HTMLSrcEd->toPlainText() : QString();
    QString Name = ProposeMassMailProjectName(*FDB, FidTemplate);
    // Repeats until there is a usable name: a blank one is asked for again, a taken one needs a
    // yes to be replaced, and a no returns to the question with the name still filled in. Cancel
    // leaves without saving.
    for (;;) {
        if (!InputText(this, GetLangStr(8580), GetLangStr(1112), Name)) return;
        Name = Name.trimmed();
        if (Name.isEmpty()) continue;
        if (!MassMailProjectExists(*FDB, Name)) break;
        if (ShowMessageBoxOwned(this, GetLangStr(8581), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) == IDYES) break;
    }
    TAttachmentList* Attachments = AttachmFrame2->GetAttachments();
    if (FHTMLEd && Attachments && !PlainTextRB->isChecked()) {
        UpdateInlineImages(FHTMLEd, *Attachments, false, FUserPictureFiles);
        while (FHTMLEd->Busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    TMassMailProject P;
    P.Contacts = JoinIDs(FContView->Contacts().GetID(), FCollAdrView->Contacts().GetID());
    P.idSender = ChosenIdentity();
    P.NameFormat = NameCB->currentText();
    P.idEMailField = ChosenAddressField();
    P.Subject = SubjectEd->text();
    P.PlainText = PlainTextRB->isChecked();
    // The source tab's text is kept exactly as typed.
    P.Body = FromSource ? TypedSource : BodyHTML();
    // Done in two steps so that existing pairs are not doubled. Text with mixed line ends first
    // gets bare line feeds, then each becomes CR LF; a single step would turn CR LF into CR CR LF.
    P.Body.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\n', QLatin1String("\r\n"));
    TAttachmentList Empty(*FDB, 0);
    // The id is kept so that the next save can propose this project's name.
    FidTemplate = SaveMassMailProject(*FDB, Name, P, Attachments ? *Attachments : Empty);
    FNewsLetters->Clear();
    FNewsLetters->Load(ttNewsletterProject);
}

void TMassMailDialog::OpenProjectBtnClick() {
    if (!FNewsLetters || !FDB) return;
    FidTemplate = ChooseNewsletterProject(*FDB, this);
    FNewsLetters->Clear();
    FNewsLetters->Load(ttNewsletterProject);
    if (FidTemplate <= 0 || !FNewsLetters->FindTemplate(qint32(FidTemplate))) return;
    TMassMailProject P;
    TAttachmentList* Attachments = AttachmFrame2->GetAttachments();
    // The project's attachments go into the window's own list under the user's parked id, the same
    // parent FormShow uses. They are in place before the body that may refer to them is shown.
    if (!Attachments || !LoadMassMailProject(*FDB, FidTemplate, P, *Attachments, -qint64(FDB->UserID()))) return;
    FContacts = P.Contacts;
    // Goes first among the fields: it refills the address box, and a choice made earlier would be
    // overwritten.
    LoadRecipients();
    ChooseSender(P.idSender);
    NameCB->setEditText(P.NameFormat);
    {
        const QSignalBlocker Quiet(EmailsCB);
        // The first field is the fallback for a project whose field no recipient offers now.
        EmailsCB->setCurrentIndex(EmailsCB->count() > 0 ? 0 : -1);
        const int At = EmailsCB->findData(P.idEMailField);
        if (At >= 0) EmailsCB->setCurrentIndex(At);
    }
    SubjectEd->setText(P.Subject);
    AttachmFrame2->UpdateAttachments();
    Settings::MassMail::PlainTextMode = P.PlainText;
    // Off while the buttons change, so the user is not asked about losing formatting. The switch
    // is then made directly with ByUser false.
    FModeHandlerOn = false;
    HTMLRB->setChecked(!P.PlainText);
    PlainTextRB->setChecked(P.PlainText);
    FModeHandlerOn = true;
    // This puts the old text back into the editor, so the project's body has to be set after it.
    HTMLRBClick(false);
    if (P.PlainText) {
        // A body saved in plain-text mode is the editor's HTML: its first
        // block is a styled DIV, or the paragraph the editor writes for it.
        const QString Head = P.Body.trimmed();
        if (Head.startsWith(QLatin1String("<div style="), Qt::CaseInsensitive) ||
            Head.startsWith(QLatin1String("<p style="), Qt::CaseInsensitive))
            SetBodyHTML(P.Body);
        else SetEditorText(P.Body);
    } else if (TextPC->currentWidget() == SourceTS) {
        // Setting the source fires its change handler, which passes the text on to the editor; a
        // separate SetBodyHTML is not needed.
        HTMLSrcEd->setPlainText(P.Body.trimmed());
    } else {
        SetBodyHTML(P.Body);
    }
    ShowModeControls();
    // With a recount, because both the recipients and the address field may be different now.
    DoTextChange(true);
}

// --- mode switch ----------------------------------------------------------------------------

void TMassMailDialog::HTMLRBClick(bool ByUser) {
    const bool ToPlain = PlainTextRB->isChecked();
    // Read before the panel moves and the editor is filled again. Just the plain text is carried
    // over, so formatting is lost in a switch.
    const QString Text = BodyPlainText();
    if (ToPlain && ByUser && !Text.trimmed().isEmpty() &&
        ShowMessageBoxOwned(this, GetLangStr(2919), GetLangStr(81), MB_YESNO | MB_ICONQUESTION) != IDYES) {
        // Turns the button back with the handler off; otherwise the refusal would start a switch
        // of its own.
        FModeHandlerOn = false;
        HTMLRB->setChecked(true);
        FModeHandlerOn = true;
        return;
    }
    // Leaves the source tab, as other methods take it being current as a sign that the source is
    // being edited.
    if (ToPlain) TextPC->setCurrentWidget(WYSIWYGTS);
    Settings::MassMail::PlainTextMode = ToPlain;
    if (ToPlain) {
        TextPC->hide();
        BodyPnl->setParent(Panel5);
        Panel5->layout()->addWidget(BodyPnl);
        Panel5->show();
    } else {
        Panel5->hide();
        BodyPnl->setParent(WYSIWYGTS);
        WYSIWYGTS->layout()->addWidget(BodyPnl);
        TextPC->show();
    }
    // Qt hides a widget when it gets a new parent, so the panel has to be shown again.
    BodyPnl->show();
    // A fresh checker for the new kind of text.
    FREHunSpell = std::make_unique<TREHunSpell>();
    ShowModeControls();
    // Comes after the mode is settled, since SetEditorText reads the button to decide how to build
    // the body.
    SetEditorText(Text);
    // An undo across the switch would bring back content of the other mode.
    if (FHTMLEd) FHTMLEd->ClearUndo();
    DoTextChange(false);
}

// Builds a body from plain text for the current mode, loads it and waits until the editor is done,
// so callers can read or change the document right after.
void TMassMailDialog::SetEditorText(const QString& Text) {
    if (!FHTMLEd) return;
    const bool Plain = PlainTextRB->isChecked();
    FHTMLEd->FForcedBWColors = !Plain;
    HTML->FForcedBWColors = !Plain;
    QString Body = MassMailEditorBody(Text, Plain, MailFontCSS(), palette().color(QPalette::WindowText));
    // The body names its background by the word window; the real palette colour, in the form
    // #rrggbb, is put in its place.
    Body.replace(QLatin1String("bgcolor=\"window\""),
                 QStringLiteral("bgcolor=\"%1\"").arg(palette().color(QPalette::Window).name()));
    FHTMLEd->SetSource(QStringLiteral("<html>") + Body + QStringLiteral("</html>"));
    while (FHTMLEd->Busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    FHTMLEd->ClearUndo();
    UpdatePreview();
}

void TMassMailDialog::ShowModeControls() {
    const bool Plain = PlainTextRB->isChecked();
    static const char* const HTMLOnly[] = {"Bold",     "Italic",   "Underline", "Strike",    "Left",
                                           "Center",   "Right",    "Justify",   "Numbering", "Bullets",
                                           "DecIndent", "IncIndent", "InsTable", "InsImage",  "InsHyperlink"};
    for (const char* Name : HTMLOnly)
        if (QAction* A = Action(QString::fromLatin1(Name))) A->setVisible(!Plain);
    if (TBXToolbar3) TBXToolbar3->setVisible(!Plain);
    // A toolbar inside another is shown through its action, so hiding the widget alone would not
    // hold.
    if (QAction* A = TBXToolbar3 ? FormatTB->findChild<QAction*>(QStringLiteral("TBXToolbar3Action")) : nullptr)
        A->setVisible(!Plain);
    if (FontColorMI) FontColorMI->setVisible(!Plain);
    if (BackColorMI) BackColorMI->setVisible(!Plain);
    if (QAction* A = Action(QStringLiteral("InsSymbol"))) A->setVisible(true);
}

void TMassMailDialog::SourceTSShow() {
    // Filling the source must not count as typing: HTMLSrcEdChange would write the text straight
    // back into the editor.
    const QSignalBlocker Quiet(HTMLSrcEd);
    HTMLSrcEd->setPlainText(BodyHTML().trimmed());
}

void TMassMailDialog::HTMLSrcEdChange() {
    // A change while the tab is not in front does not come from typing there and must not
    // overwrite the editor.
    if (TextPC->currentWidget() != SourceTS) return;
    SetBodyHTML(HTMLSrcEd->toPlainText());
    UpdatePreview();
}

bool TMassMailDialog::event(QEvent* Event) {
    if (Event->type() == QEvent::WindowDeactivate && TextPC && TextPC->isVisible() &&
        TextPC->currentWidget() == SourceTS) {
        // Losing activation, even to one of the window's own dialogs, leaves the source tab, and
        // the flag brings it back on return. The tab change then fills the source again from the
        // editor, so it may differ from what was typed; SaveProjectBtnClick takes the text
        // beforehand for this reason.
        FSourceWasActive = true;
        TextPC->setCurrentWidget(WYSIWYGTS);
    } else if (Event->type() == QEvent::WindowActivate && FSourceWasActive) {
        FSourceWasActive = false;
        TextPC->setCurrentWidget(SourceTS);
    }
    return TAppWindowForm::event(Event);
}

void TMassMailDialog::ThemeChanged() {
    if (!FHTMLEd) return;
    // The plain body has the palette's colours written into it and must be built again. An HTML
    // body keeps its own and is just loaded anew.
    if (PlainTextRB->isChecked()) SetEditorText(BodyPlainText());
    else {
        SetBodyHTML(BodyHTML());
        UpdatePreview();
    }
}

void TMassMailDialog::LanguageChanged() {
    TAppWindowForm::LanguageChanged();
    // This button has no tag, unlike its neighbours, so its text is set by hand. The recipient
    // button's text carries the count and is made new by UpdateCountCaption.
    OKBtn->setText(GetLangStr(8584));
    setWindowTitle(GetLangStr(169));
    UpdateCountCaption();
    if (AttachmFrame2) AttachmFrame2->LanguageChanged();
}

// --- housekeeping --------------------------------------------------------------------------------

void TMassMailDialog::RememberRect() {
    // A maximised or minimised window has no rectangle worth restoring, and before loading the
    // remembered one has not been applied yet.
    if (!FNewsLetters || isMaximized() || isMinimized()) return;
    const QScreen* S = screen();
    if (S) {
        const QSize Avail = S->geometry().size();
        // Allows 6 pixels of excess: on a screen 1920 wide a window of 1926 is still stored, one
        // of 1927 is not.
        if (width() > Avail.width() + 6 || height() > Avail.height() + 6) return;
    }
    Settings::Layout::SetWindowBounds(QStringLiteral("MassMail"), geometry());
}

void TMassMailDialog::resizeEvent(QResizeEvent* Event) {
    TAppWindowForm::resizeEvent(Event);
    RememberRect();
    // Live checking is off while the size changes. The timer below starts over at each resize
    // event, so its second runs from the last one.
    if (FREHunSpell && FREHunSpell->Control()) FREHunSpell->SetLiveSpelling(false);
    if (Timer1 && FNewsLetters) Timer1->start();
}

void TMassMailDialog::moveEvent(QMoveEvent* Event) {
    TAppWindowForm::moveEvent(Event);
    RememberRect();
}

bool TMassMailDialog::eventFilter(QObject* Watched, QEvent* Event) {
    // The format toolbar works while the editor has the focus (and while
    // one of its own lists or menus took it).
    if (Watched == FHTMLEd && FHTMLEd && Event->type() == QEvent::FocusIn) {
        EditorEntered(true);
    } else if (Watched == FHTMLEd && FHTMLEd && Event->type() == QEvent::FocusOut) {
        const auto* Focus = static_cast<QFocusEvent*>(Event);
        QWidget* Next = QApplication::focusWidget();
        // A popup, or a widget inside the toolbar, took the focus for a moment; switching the
        // toolbar off then would disable the control being used.
        if (Focus->reason() != Qt::PopupFocusReason && !(Next && FormatTB->isAncestorOf(Next))) EditorEntered(false);
    }
    if (Watched == ContactsLB && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete) {
        massmaildlg::Guarded(this, [&] { ContactsLBKeyDelete(); });
        // The key is consumed here, so the list does not handle it as well.
        return true;
    }
    if (Watched == ContactsLB->viewport() && Event->type() == QEvent::MouseMove &&
        !Settings::Options::DisableTooltips.Get()) {
        const QPoint At = static_cast<QMouseEvent*>(Event)->position().toPoint();
        const QModelIndex Index = ContactsLB->indexAt(At);
        if (Index.isValid()) {
            const QRect Row = ContactsLB->visualRect(Index);
            const QString Hint = EntryHint(Index.row());
            // A recipient without used fields has nothing to show. Otherwise the hint opens just
            // below the row, so it does not cover the name.
            if (!Hint.isEmpty())
                ShowItemHint(ContactsLB->viewport()->mapToGlobal(QPoint(Row.left() + 8, Row.bottom() + 4)), Hint);
        }
    }
    return TAppWindowForm::eventFilter(Watched, Event);
}
