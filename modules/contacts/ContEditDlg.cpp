// The contact editor's window: its controls, the first show, destruction,
// keys, language change and resizing, and the entry operations.
#include "modules/contacts/ContEditDlg.h"
#include "modules/contacts/ContactsForm.h"
#include "modules/contacts/ContEditGrid.h"
#include "modules/contacts/ContGridParts.h"
#include "modules/contacts/ContGroupEditDlg.h"

#include "modules/contacts/DateFieldFrame.h"
#include "modules/contacts/FieldFrame.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactNames.h"
#include "core/items/ItemWrites.h"
#include "core/items/ModuleViews.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/frames/TagToolBarFrame.h"
#include "ui/foundation/LinksPanel.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/ModalLoop.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/pickers/EditContactModal.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellEditors.h"
#include "ui/shell/ShellState.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Can be null, so the callers test it before they register or remove a window.
IMainWindow* ContEdMainForm() {
    return ShellMainWindow();
}

QToolButton* NewTabButton(QWidget* Parent, const QString& Name) {
    auto* b = new QToolButton(Parent);
    b->setObjectName(Name);
    b->setAutoRaise(true);
    b->setCheckable(true);
    b->setFixedSize(ScaleByDPI(110), ScaleByDPI(26));
    return b;
}

QPushButton* NewButton(QWidget* Parent, const QString& Name) {
    auto* b = new QPushButton(Parent);
    b->setObjectName(Name);
    b->setMinimumHeight(ScaleByDPI(29));
    // Without auto-default a focused button does not take Enter as a click; the key goes on to
    // FormKeyDown, which confirms the whole editor.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// One shared instance, created on first use. TContEditDialog::Message looks here first, so a
// function set in Message replaces the message box for all contact editors.
TContEditServices& ContEditServices() {
    static TContEditServices services;
    return services;
}

// ---- creation -------------------------------------------------------------------------------

TContEditDialog::TContEditDialog(QWidget* Owner) : TContEditorForm(Owner) {
    setObjectName(QStringLiteral("ContEditDialog"));
    setAttribute(Qt::WA_DeleteOnClose, true);
    setMinimumSize(520, 450);
    resize(792, 571);
    FormCreate();
}

TContEditDialog::~TContEditDialog() {
    FormDestroy();
}

// Builds the whole widget tree without loading a contact. It runs from the constructor, so callers
// can adjust controls before FormShow, as EditContactModal does with SaveAndNewBtn. Most controls
// get no caption here; LanguageChanged supplies the texts.
void TContEditDialog::FormCreate() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The header: avatar, name, tags and the previous / next commands.
    TitlePan = new QWidget(this);
    TitlePan->setObjectName(QStringLiteral("TitlePan"));
    TitlePan->setFixedHeight(ScaleByDPI(87));
    auto* title = new QHBoxLayout(TitlePan);
    title->setContentsMargins(ScaleByDPI(11), ScaleByDPI(11), ScaleByDPI(11), 0);
    ContNewPnl = new QWidget(TitlePan);
    ContNewPnl->setObjectName(QStringLiteral("ContNewPnl"));
    auto* head = new QHBoxLayout(ContNewPnl);
    head->setContentsMargins(0, 0, 0, 0);
    ContAvaPB = new QWidget(ContNewPnl);
    ContAvaPB->setObjectName(QStringLiteral("ContAvaPB"));
    ContAvaPB->setFixedSize(ScaleByDPI(64), ScaleByDPI(64));
    ContNewNameLbl = new QLabel(ContNewPnl);
    ContNewNameLbl->setObjectName(QStringLiteral("ContNewNameLbl"));
    {
        QFont f = ContNewNameLbl->font();
        f.setPixelSize(ScaleByDPI(22));
        ContNewNameLbl->setFont(f);
    }
    ForTagsPnl = new QWidget(ContNewPnl);
    ForTagsPnl->setObjectName(QStringLiteral("ForTagsPnl"));
    auto* tags = new QHBoxLayout(ForTagsPnl);
    tags->setContentsMargins(0, 0, 0, 0);
    TagsBtn = new QToolButton(ForTagsPnl);
    TagsBtn->setObjectName(QStringLiteral("TagsBtn"));
    TagsBtn->setAutoRaise(true);
    TagsBtn->setFixedSize(ScaleByDPI(25), ScaleByDPI(25));
    tags->addWidget(TagsBtn);
    head->addWidget(ContAvaPB);
    head->addSpacing(ScaleByDPI(18));
    head->addWidget(ContNewNameLbl, 1);
    head->addWidget(ForTagsPnl);
    title->addWidget(ContNewPnl, 1);
    TBXToolbar2 = new QToolBar(TitlePan);
    TBXToolbar2->setObjectName(QStringLiteral("TBXToolbar2"));
    title->addWidget(TBXToolbar2, 0, Qt::AlignTop | Qt::AlignRight);
    outer->addWidget(TitlePan);

    // Actions.
    auto action = [this](const QString& Name) {
        auto* a = new QAction(this);
        a->setObjectName(Name);
        // An action's shortcut works only through a widget that holds the action. Adding it to the
        // window makes Ctrl+P work although QuickPrint is put on no toolbar here.
        addAction(a);
        return a;
    };
    AddField = action(QStringLiteral("AddField"));
    EditFields = action(QStringLiteral("EditFields"));
    SelectTagsAC = action(QStringLiteral("SelectTagsAC"));
    Favorite = action(QStringLiteral("Favorite"));
    ViewPrev = action(QStringLiteral("ViewPrev"));
    ViewPrev->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    ViewNext = action(QStringLiteral("ViewNext"));
    ViewNext->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    QuickPrint = action(QStringLiteral("QuickPrint"));
    QuickPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    AddField->setEnabled(false);
    EditFields->setEnabled(false);
    ViewPrev->setEnabled(false);
    ViewNext->setEnabled(false);
    TBXToolbar2->addAction(ViewPrev);
    TBXToolbar2->addAction(ViewNext);

    // The tab buttons, the status and the read-only box.
    TopPan = new QWidget(this);
    TopPan->setObjectName(QStringLiteral("TopPan"));
    TopPan->setFixedHeight(ScaleByDPI(36));
    auto* top = new QHBoxLayout(TopPan);
    top->setContentsMargins(5, 5, 5, 5);
    MainTabBtn = NewTabButton(TopPan, QStringLiteral("MainTabBtn"));
    SecondTabBtn = NewTabButton(TopPan, QStringLiteral("SecondTabBtn"));
    AttachmTabBtn = NewTabButton(TopPan, QStringLiteral("AttachmTabBtn"));
    ReferencesTabBtn = NewTabButton(TopPan, QStringLiteral("ReferencesTabBtn"));
    for (QToolButton* b : {MainTabBtn, SecondTabBtn, AttachmTabBtn, ReferencesTabBtn}) top->addWidget(b);
    top->addStretch(1);
    Panel2 = new QWidget(TopPan);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* p2 = new QHBoxLayout(Panel2);
    p2->setContentsMargins(0, 0, 0, 0);
    StatusCB = new QComboBox(Panel2);
    StatusCB->setObjectName(QStringLiteral("StatusCB"));
    ReadOnlyCB = new QCheckBox(Panel2);
    ReadOnlyCB->setObjectName(QStringLiteral("ReadOnlyCB"));
    p2->addWidget(StatusCB);
    p2->addWidget(ReadOnlyCB);
    top->addWidget(Panel2);
    outer->addWidget(TopPan);
    connect(MainTabBtn, &QToolButton::clicked, this, [this] { ShowPage(0); });
    connect(SecondTabBtn, &QToolButton::clicked, this, [this] { ShowPage(1); });
    connect(AttachmTabBtn, &QToolButton::clicked, this, [this] { ShowPage(2); });
    connect(ReferencesTabBtn, &QToolButton::clicked, this, [this] { ShowPage(3); });
    connect(ReadOnlyCB, &QCheckBox::clicked, this, [this] { ReadOnlyCBClick(); });

    // The pages; their own tabs are hidden, the buttons switch them.
    ContactEditPC = new QStackedWidget(this);
    ContactEditPC->setObjectName(QStringLiteral("ContactEditPC"));
    PersonalTS = new QWidget;
    PersonalTS->setObjectName(QStringLiteral("PersonalTS"));
    AllFieldsTS = new QWidget;
    AllFieldsTS->setObjectName(QStringLiteral("AllFieldsTS"));
    AttachmTS = new QWidget;
    AttachmTS->setObjectName(QStringLiteral("AttachmTS"));
    ReferencesTS = new QWidget;
    ReferencesTS->setObjectName(QStringLiteral("ReferencesTS"));
    // The order of this list fixes the page numbers used by ShowPage, the tab buttons and the
    // stored settings: 0 main, 1 all fields, 2 attachments, 3 related items.
    for (QWidget* page : {PersonalTS, AllFieldsTS, AttachmTS, ReferencesTS}) ContactEditPC->addWidget(page);
    outer->addWidget(ContactEditPC, 1);

    // The main page.
    auto* personal = new QVBoxLayout(PersonalTS);
    personal->setContentsMargins(0, 0, 0, 0);
    personal->setSpacing(0);
    TagToolBarFrame1 = new TTagToolBarFrame(PersonalTS);
    TagToolBarFrame1->setObjectName(QStringLiteral("TagToolBarFrame1"));
    TagToolBarFrame1->SetWrapping(true);
    TagToolBarFrame1->SetSelectTagsAction(SelectTagsAC);
    personal->addWidget(TagToolBarFrame1);
    // The fields sub-menu moves into the tag toolbar.
    TBXToolbar1 = new QToolBar(PersonalTS);
    TBXToolbar1->setObjectName(QStringLiteral("TBXToolbar1"));
    TBXToolbar1->hide();
    FieldsMoreTBSMI = new QMenu(this);
    FieldsMoreTBSMI->setObjectName(QStringLiteral("FieldsMoreTBSMI"));
    AddFieldBtn = FieldsMoreTBSMI->addAction(QString());
    AddFieldBtn->setObjectName(QStringLiteral("AddFieldBtn"));
    EditFieldBtn = FieldsMoreTBSMI->addAction(QString());
    EditFieldBtn->setObjectName(QStringLiteral("EditFieldBtn"));
    AddFieldBtn->setEnabled(false);
    EditFieldBtn->setEnabled(false);
    // The menu's own action is what goes into the toolbar, so the two field commands appear there
    // as a drop-down. The frame may have no toolbar.
    if (TagToolBarFrame1->TBXToolbar1) TagToolBarFrame1->TBXToolbar1->addAction(FieldsMoreTBSMI->menuAction());
    // Measured after the menu has been added, so that the width includes its button.
    FToolBarWidth = TagToolBarFrame1->sizeHint().width();

    ScrollBox1 = new QScrollArea(PersonalTS);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setWidgetResizable(true);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    auto* scrolled = new QWidget;
    scrolled->setObjectName(QStringLiteral("ScrollContent"));
    auto* columns = new QHBoxLayout(scrolled);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    LeftPan = new QWidget(scrolled);
    LeftPan->setObjectName(QStringLiteral("LeftPan"));
    auto* left = new QVBoxLayout(LeftPan);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    columns->addWidget(LeftPan, 1);
    ScrollBox1->setWidget(scrolled);
    // The filter sits on the viewport because that is the widget whose size changes with the
    // visible area and which receives the wheel and mouse events.
    ScrollBox1->viewport()->installEventFilter(this);
    personal->addWidget(ScrollBox1, 1);

    // Has no parent and no place in a layout yet, and neither has NotesPan below. Both stay
    // invisible until a layout takes them in.
    MembershPan = new QWidget;
    MembershPan->setObjectName(QStringLiteral("MembershPan"));
    auto* member = new QHBoxLayout(MembershPan);
    member->setContentsMargins(0, 0, 0, 0);
    MembershLab = new QLabel(MembershPan);
    MembershLab->setObjectName(QStringLiteral("MembershLab"));
    MembershBtn = new QToolButton(MembershPan);
    MembershBtn->setObjectName(QStringLiteral("MembershBtn"));
    MembershBtn->setText(QStringLiteral("..."));
    member->addWidget(MembershLab, 1);
    member->addWidget(MembershBtn);
    connect(MembershBtn, &QToolButton::clicked, this, [this] { MembershBtnClick(MembershBtn); });

    NotesPan = new QWidget;
    NotesPan->setObjectName(QStringLiteral("NotesPan"));
    auto* notes = new QVBoxLayout(NotesPan);
    notes->setContentsMargins(0, 0, 0, 0);
    NotesMem = new TTagEditFrame(NotesPan);
    NotesMem->setObjectName(QStringLiteral("NotesMem"));
    NotesMem->OnInputTag = [this](TTagEditFrame*, const QString& Tag) { InputTag(Tag); };
    notes->addWidget(NotesMem);
    // The inner text editor holds the focus, not the frame around it, so key and focus events can
    // be watched only there.
    NotesMem->RichViewEdit()->installEventFilter(this);

    AttachmFilesFrame1 = new TAttachmFilesFrame(PersonalTS);
    AttachmFilesFrame1->setObjectName(QStringLiteral("AttachmFilesFrame1"));
    AttachmFilesFrame1->setFixedHeight(ScaleByDPI(40));
    // Both attachment frames, this one and AttachmFilesFrame2 on its own page, report to the same
    // ContactChange.
    AttachmFilesFrame1->FOnDataChange = [this] { ContactChange(); };
    personal->addWidget(AttachmFilesFrame1);

    // The all-fields page.
    auto* all = new QVBoxLayout(AllFieldsTS);
    all->setContentsMargins(0, 0, 0, 0);
    Panel3 = new QWidget(AllFieldsTS);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto* p3 = new QHBoxLayout(Panel3);
    p3->setContentsMargins(0, 0, 0, 0);
    PersonalSG = new TContGrid(2, Panel3);
    PersonalSG->setObjectName(QStringLiteral("PersonalSG"));
    p3->addWidget(PersonalSG, 1);
    FieldsBtnPan = new QWidget(Panel3);
    FieldsBtnPan->setObjectName(QStringLiteral("FieldsBtnPan"));
    auto* fb = new QVBoxLayout(FieldsBtnPan);
    fb->setContentsMargins(0, 0, 0, 0);
    MoveUpBtn = new QToolButton(FieldsBtnPan);
    MoveUpBtn->setObjectName(QStringLiteral("MoveUpBtn"));
    MoveDownBtn = new QToolButton(FieldsBtnPan);
    MoveDownBtn->setObjectName(QStringLiteral("MoveDownBtn"));
    DelFieldBtn = new QToolButton(FieldsBtnPan);
    DelFieldBtn->setObjectName(QStringLiteral("DelFieldBtn"));
    for (QToolButton* b : {MoveUpBtn, MoveDownBtn, DelFieldBtn}) {
        b->setFixedSize(ScaleByDPI(26), ScaleByDPI(26));
        fb->addWidget(b);
    }
    FieldsBtnPan->hide();
    // Placed over the current row after every paint of the grid.
    FieldsBtnPan->setFixedWidth(ScaleByDPI(26) * 3);
    // The layout was made vertical; turned to a row, the three buttons of 26 units fill exactly
    // the fixed width of 3 * 26 set above.
    static_cast<QBoxLayout*>(FieldsBtnPan->layout())->setDirection(QBoxLayout::LeftToRight);
    MembershAllBtn = new QToolButton(Panel3);
    MembershAllBtn->setObjectName(QStringLiteral("MembershAllBtn"));
    MembershAllBtn->setText(QStringLiteral("..."));
    MembershAllBtn->setFixedSize(ScaleByDPI(19), ScaleByDPI(19));
    MembershAllBtn->hide();
    connect(MembershAllBtn, &QToolButton::clicked, this, [this] { MembershBtnClick(MembershAllBtn); });
    all->addWidget(Panel3, 1);

    // Attachments and related items.
    AttachmFilesFrame2 = new TAttachmFilesFrame(AttachmTS);
    AttachmFilesFrame2->setObjectName(QStringLiteral("AttachmFilesFrame2"));
    AttachmFilesFrame2->FOnDataChange = [this] { ContactChange(); };
    (new QVBoxLayout(AttachmTS))->addWidget(AttachmFilesFrame2);
    // The page gets its layout even when no links panel is created, and the panel is then added
    // through ReferencesTS->layout().
    new QVBoxLayout(ReferencesTS);
    // May return null. Every later use of LinksFrame1 in this file therefore tests it first.
    LinksFrame1 = CreateLinksPanel(ReferencesTS);
    if (LinksFrame1) {
        LinksFrame1->PanelWidget()->setObjectName(QStringLiteral("LinksFrame1"));
        ReferencesTS->layout()->addWidget(LinksFrame1->PanelWidget());
    }

    // The bottom bar.
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(ScaleByDPI(49));
    auto* bottom = new QHBoxLayout(Panel1);
    DeleteBtn = NewButton(Panel1, QStringLiteral("DeleteBtn"));
    SaveAndNewBtn = NewButton(Panel1, QStringLiteral("SaveAndNewBtn"));
    OKBtn = NewButton(Panel1, QStringLiteral("OKBtn"));
    CancelBtn = NewButton(Panel1, QStringLiteral("CancelBtn"));
    bottom->addWidget(DeleteBtn);
    bottom->addStretch(1);
    bottom->addWidget(SaveAndNewBtn);
    bottom->addWidget(OKBtn);
    bottom->addWidget(CancelBtn);
    outer->addWidget(Panel1);
    // Each button hands its modal result over before its handler runs.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        FModalResult = mrOk;
        OKBtnClick();
    });
    connect(SaveAndNewBtn, &QPushButton::clicked, this, [this] {
        FModalResult = mrOk;
        SaveAndNewBtnClick();
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        FModalResult = mrNo;
        CancelBtnClick();
    });
    DeleteBtn->setEnabled(false);
    // The modifier is read at the moment of the click: a plain click passes true to
    // DeleteBtnClick, a click with Shift held passes false.
    connect(DeleteBtn, &QPushButton::clicked, this,
            [this] { DeleteBtnClick(!(QApplication::keyboardModifiers() & Qt::ShiftModifier)); });

    PhotoPM = new QMenu(this);
    PhotoPM->setObjectName(QStringLiteral("PhotoPM"));
    PhotoLoadMI = PhotoPM->addAction(QString());
    PhotoSaveMI = PhotoPM->addAction(QString());
    PhotoClearMI = PhotoPM->addAction(QString());

    ResizeTimer = new QTimer(this);
    ResizeTimer->setObjectName(QStringLiteral("ResizeTimer"));
    ResizeTimer->setInterval(250);
    // A single shot that FormCanResize restarts on each resize, so the handler runs once, 250 ms
    // after the last change of size, and not for every step of a drag.
    ResizeTimer->setSingleShot(true);
    connect(ResizeTimer, &QTimer::timeout, this, [this] { ResizeTimerTimer(); });
    NamesTimer = new QTimer(this);
    NamesTimer->setObjectName(QStringLiteral("NamesTimer"));
    // Repeats every 100 ms once started, unlike ResizeTimer, until something stops it; FormDestroy
    // does so at the latest.
    NamesTimer->setInterval(100);
    connect(NamesTimer, &QTimer::timeout, this, [this] { NamesTimerTimer(); });

    // Stays set until FormShow has filled the controls. While it is set, FormCanResize does no
    // layout work.
    FLoading = true;
    QFont f = font();
    // The user's font size is capped at 12: 14 gives 12, 10 stays 10. A value of 0 or less leaves
    // the default font as it is.
    const int size = std::min<int>(Settings::Layout::FontSize, 12);
    if (size > 0) f.setPointSize(size);
    setFont(f);
    ContactEditPC->setCurrentIndex(0);
    SetUpGrid();
    SetUpHeader();
}

// ---- first show -----------------------------------------------------------------------------

void TContEditDialog::FormShow() {
    if (FView) return;
    if (!FDB) FDB = MainDatabase();
    if (!FDB) throw EVexaError(QStringLiteral("The contact editor needs an open database"));
    // Keeps the value the editor was opened with, apart from FCollAdr itself.
    FOpenedCollAdr = FCollAdr;
    ApplyEditorLook(QStringLiteral("ContEdit"));

    FView = std::make_unique<TContactView>(*FDB, FCollAdr, false);
    FView->Load(1);
    FContacts = std::make_unique<TContactList>(*FDB, false, FCollAdr, FDeleted);
    // Registered before loading, so the undo stack knows the list from the start.
    if (FUndoStack) FUndoStack->RegisterList(*FContacts);
    // For a history entry FidContact is the number that LoadHistory takes, not the id of a stored
    // item.
    if (FHistory) FContacts->LoadHistory(qint32(FidContact));
    else FContacts->Load(QString::number(FidContact));
    if (FContacts->Count() == 0) {
        // A new contact, or an id a picker has not stored yet.
        TContact* fresh = FContacts->AddNew();
        // An id given from outside is kept, so what already refers to it stays right. With 0 the
        // new contact's own id is taken over, and from here on FidContact is not 0; the window
        // registration and the clean-up in FormDestroy use it.
        if (FidContact != 0) {
            fresh->SetidItem(FidContact);
        } else {
            FidContact = fresh->idItem();
            fresh->SetFavorite(FFav);
        }
        if (FidAccount > 0) fresh->SetidAccount(FidAccount);
    }
    // The list holds at least one contact by now, loaded or fresh. Should it hold several, the
    // last one is edited.
    FContact = FContacts->Get(FContacts->Count() - 1);
    // The scratch copy follows what is typed, on the editor's definitions.
    FTempContacts = std::make_unique<TContactList>(*FDB, false, false, false);
    // Must come before AddNew and Assign, so that the copy is built on the same field definitions
    // as the contact it follows.
    FTempContacts->UseFields(FContacts->Fields());
    FTempContact = FTempContacts->AddNew();
    FTempContact->Assign(*FContact, true);

    FillGrid();
    ReadOnlyCB->setChecked(FContact->GetStatusReadOnly());
    setWindowTitle(FContact->Subject().isEmpty() ? GetLangStr(212) : FContact->Subject());
    BuildFrames();
    NotesMem->SetLiveSpelling((int(Settings::Options::SpellCheckModules) & 1) != 0);
    FillStatusItems();
    if (!FContact->HasPicture()) PhotoClearMIClick();
    ReadOnlyCBClick();
    // A request for a page is good for one opening only. It goes before the remembered setting,
    // and it is reset so that the next editor opens normally again.
    if (NextEditorPage != -1) {
        ShowPage(NextEditorPage);
        NextEditorPage = -1;
    } else if (Settings::Contacts::AllTabActive) {
        ShowPage(1);
    } else {
        ShowPage(0);
    }
    // The steps above use the same handlers as the user's own input, PhotoClearMIClick among them,
    // so whatever they marked as changed is taken back here.
    FModified = false;
    FPhotoChanged = false;
    LoadReferences();
    AttachmFilesFrame1->Load(*FContact, FContact->GetReadOnly(), false);
    AttachmFilesFrame2->Load(*FContact, FContact->GetReadOnly(), false);
    // The first names field that can take the focus.
    if (!FFieldFrames.empty()) {
        TFieldFrame* names = FFieldFrames[0];
        for (int i = 0; i < names->FieldsCount(); ++i) {
            // Entries without an editor are skipped. A rich text frame is not itself the focus
            // target, so its inner editor takes the focus and has its text selected; other editors
            // qualify only if their focus policy allows it.
            QWidget* editor = names->GetFields(i)->EditControl;
            if (!editor) continue;
            if (auto* rich = dynamic_cast<TTagEditFrame*>(editor)) {
                rich->RichViewEdit()->setFocus();
                rich->RichViewEdit()->selectAll();
                FFirstFocus = rich->RichViewEdit();
                break;
            }
            if (editor->focusPolicy() != Qt::NoFocus) {
                editor->setFocus();
                FFirstFocus = editor;
                break;
            }
        }
    }
    // From now on the main window can find this editor by its id; FormDestroy takes the entry out
    // again.
    if (IMainWindow* main = ContEdMainForm()) main->AddItemWindow(FidContact, this);
    // A modal editor neither applies nor stores the maximized state; FormDestroy makes the same
    // exception.
    if (Settings::Layout::ContEditMaximized && !FModal) setWindowState(windowState() | Qt::WindowMaximized);
    FLoading = false;
    LayoutTagsPanel();
    FContact->SetLastUsed(TDateTime::Now());
    // Opening alone is no change.
    FContact->SetModified(false);
    NotesMem->RichViewEdit()->document()->setModified(false);
    UpdateEditorTabButtons();
    // Attached only after the fill, so tag changes made while loading do not reach TagsChanged.
    FContacts->OnTagsChange.Attach(this, [this](TVexaItem&) { TagsChanged(); });
    // Resizes that came in while FLoading was set ended early in FormCanResize, so the scroll area
    // is laid out once here.
    ScrollBox1Resize();
    // Set last: if something above throws, FormDestroy does not overwrite the stored window
    // settings with those of a window that never got ready.
    FShowed = true;
}

// The one way to change pages, used by the tab buttons and by FormShow. An index outside the stack
// is ignored, so a stored or requested page number cannot select a page that does not exist.
void TContEditDialog::ShowPage(int Index) {
    if (Index < 0 || Index >= ContactEditPC->count()) return;
    // A pending name goes to the other page first.
    FlushNamesField();
    ContactEditPC->setCurrentIndex(Index);
    if (Index == 0) PersonalTSShow();
    else if (Index == 1) AllFieldsTSShow();
    // References are loaded on arrival at page 3, not when its button is clicked again while it is
    // showing. FLastPage must therefore be updated after this test.
    if (Index != FLastPage && Index == 3) LoadReferences();
    UpdateEditorTabButtons();
    FLastPage = Index;
}

// ---- destruction ----------------------------------------------------------------------------

void TContEditDialog::FormDestroy() {
    NamesTimer->stop();
    ResizeTimer->stop();
    if (IMainWindow* main = ContEdMainForm()) main->DeleteItemWindow(this);
    // Only a normal window that was fully shown passes its state on to the next one. The page is
    // remembered merely as all fields or not, so closing on attachments reopens the main page.
    if (FShowed && !FModal) {
        Settings::Layout::ContEditMaximized.Set(isMaximized());
        Settings::Contacts::AllTabActive.Set(ContactEditPC->currentIndex() == 1);
    }
    // A contact that was never stored leaves no membership rows behind,
    // whether it was opened in a group or the membership dialog wrote them.
    if (FDB && FContact && FidContact != 0 && !FHistory && !FContact->GetIsStored()) {
        // An exception that leaves a destructor ends the program, so a failed clean-up is logged
        // and the destruction goes on.
        try {
            RemoveGroupMemberships(*FDB, FidContact);
        } catch (const std::exception& e) {
            ShellLog(QStringLiteral("Contact editor: membership rows of an unsaved contact stay: %1")
                         .arg(QString::fromUtf8(e.what())));
        }
    }
    if (LinksFrame1) LinksFrame1->DonePanel();
    AttachmFilesFrame1->Done();
    AttachmFilesFrame2->Done();
    // Copied into locals because the queued call at the end runs when this object no longer
    // exists; the lambda captures these values and not the dialog.
    const bool needNew = FNeedNew && !FModal;
    const qint64 group = FidGroup;
    const qint32 account = FidAccount;
    TUndoStack* undo = FUndoStack;
    // Text editors parked off the grid have no parent to free them.
    for (int row = 0; row < PersonalSG->rowCount(); ++row)
        if (auto* rich = dynamic_cast<TTagEditFrame*>(PersonalSG->Object(row)); rich && !rich->parentWidget()) {
            // The grid's entry is cleared before the delete, so that the grid never holds a
            // pointer to a freed editor.
            PersonalSG->SetObject(row, nullptr);
            delete rich;
        }
    // The frames' editors go before the contact they show.
    for (TFieldFrame* frame : FFieldFrames) frame->ClearFields();
    FFieldFrames.clear();
    // FContact points into FContacts and FTempContact into FTempContacts; each pointer is cleared
    // before its list goes. LanguageChanged tests them for the same reason.
    FContact = nullptr;
    FContacts.reset();
    FView.reset();
    FTempContact = nullptr;
    FTempContacts.reset();
    // Save and New continues here: id 0 asks for a new contact with the same group, account and
    // undo stack. The call is queued on the application object, so the next editor opens from the
    // event loop, after this one has been destroyed.
    if (needNew)
        QMetaObject::invokeMethod(
            qApp, [group, account, undo] { EditContact(0, group, account, undo, false, false, false); },
            Qt::QueuedConnection);
}

// ---- keys, language, resizing ---------------------------------------------------------------

bool TContEditDialog::FormKeyDown(QKeyEvent* Event) {
    const bool ctrl = Event->modifiers() & Qt::ControlModifier;
    // Ctrl+Enter anywhere; a plain Enter that no field took (a one-line
    // field passes it on) confirms as a default button would.
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) &&
        (ctrl || Event->modifiers() == Qt::NoModifier || Event->modifiers() == Qt::KeypadModifier)) {
        FModalResult = mrOk;
        OKBtnClick();
        return true;
    }
    if (Event->key() == Qt::Key_Escape) {
        // The grids keep their keys (their editors take Esc back).
        if (QWidget* focus = QApplication::focusWidget();
            focus && (focus == PersonalSG || PersonalSG->isAncestorOf(focus) || dynamic_cast<TContGrid*>(focus)))
            return false;
        // Esc leaves mrCancel and the Cancel button mrNo. Neither is the mrOk that
        // EditContactModal reports as true.
        FModalResult = mrCancel;
        close();
        return true;
    }
    if (Event->key() == Qt::Key_F7 && Event->modifiers() == Qt::NoModifier) {
        // The message appears only when SpellCheck returns true, but F7 counts as handled in
        // either case.
        if (NotesMem->SpellCheck()) Message(GetLangStr(733), GetLangStr(720), MB_OK | MB_ICONINFORMATION);
        return true;
    }
    return false;
}

void TContEditDialog::keyPressEvent(QKeyEvent* Event) {
    if (FormKeyDown(Event)) return;
    TAppWindowForm::keyPressEvent(Event);
}

// Sets all captions, and can run before FormShow has loaded a contact as well as while one is
// being edited, hence the tests for FTempContact, FContacts and LinksFrame1.
void TContEditDialog::LanguageChanged() {
    TAppWindowForm::LanguageChanged();
    // Taken from the scratch copy, so the title shows the name as typed so far and not the stored
    // one.
    const QString subject = FTempContact && FContacts ? FTempContact->Subject() : QString();
    setWindowTitle(subject.isEmpty() ? GetLangStr(212) : subject);
    MainTabBtn->setText(GetLangStr(6082));
    SecondTabBtn->setText(GetLangStr(208));
    AttachmTabBtn->setText(GetLangStr(2300));
    ReferencesTabBtn->setText(GetLangStr(243));
    TagsBtn->setToolTip(GetLangStr(3229));
    ViewPrev->setText(GetLangStr(633));
    ViewNext->setText(GetLangStr(634));
    Favorite->setText(GetLangStr(6166));
    AddFieldBtn->setText(GetLangStr(613));
    EditFieldBtn->setText(GetLangStr(651));
    FieldsMoreTBSMI->setTitle(GetLangStr(613));
    PhotoLoadMI->setText(GetLangStr(18));
    PhotoSaveMI->setText(GetLangStr(19));
    PhotoClearMI->setText(GetLangStr(17));
    SaveAndNewBtn->setText(GetLangStr(48));
    OKBtn->setText(GetLangStr(10));
    CancelBtn->setText(GetLangStr(11));
    DeleteBtn->setText(GetLangStr(FDeleted ? 180 : 13));
    AttachmFilesFrame1->LanguageChanged();
    AttachmFilesFrame2->LanguageChanged();
    if (LinksFrame1) LinksFrame1->PanelLanguageChanged();
    // New captions need new widths: buttons sized for the old ones overlap.
    UpdateEditorTabButtons();
    for (size_t i = 0; i < FFieldFrames.size(); ++i) {
        TFieldFrame* frame = FFieldFrames[i];
        // The first five frames have consecutive caption numbers: frame 0 uses 671, frame 2 uses
        // 673, frame 4 uses 675.
        if (i < 5) frame->AddFieldBTN->setText(QStringLiteral("+ ") + GetLangStr(671 + int(i)));
        if (i == 6) frame->SetTitle(frame->AlignNone() ? GetLangStr(123) : QString());
        for (int k = 0; k < frame->FieldsCount(); ++k) {
            TFFField* entry = frame->GetFields(k);
            // An entry without a title was made that way and stays so. The others are renamed by
            // id: 90 and 99 have texts of their own, the rest ask GetFieldName, and an empty
            // answer keeps the present title.
            if (entry->Title.isEmpty()) continue;
            if (entry->ID == 90) entry->Title = GetLangStr(220);
            else if (entry->ID == 99) entry->Title = GetLangStr(226);
            else if (const QString name = GetFieldName(entry->ID); !name.isEmpty()) entry->Title = name;
        }
        frame->UpdateView();
    }
    // The text's width plus the widget's height, which leaves about a square for the check mark.
    ReadOnlyCB->setFixedWidth(ReadOnlyCB->fontMetrics().horizontalAdvance(ReadOnlyCB->text()) + ReadOnlyCB->height());
    // The grid's rows contain translated texts, so they are built again; before FormShow there is
    // no contact to fill them from.
    if (FContacts) FillGrid();
}

// Does two separate jobs: it remembers the window's bounds and then starts the new layout. The
// first is done even during loading, provided there is a contact; the second is not.
void TContEditDialog::FormCanResize(const QSize& NewSize) {
    if (FContact) {
        const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
        // Maximized bounds are not stored, since they would replace the normal size. A window may
        // exceed the screen's free area by up to 6 pixels: on a width of 1920, 1926 is stored and
        // 1927 is not. Without a known screen the size is taken as it is.
        if (!isMaximized() && (screen.isEmpty() || (NewSize.width() - 6 <= screen.width() &&
                                                    NewSize.height() - 6 <= screen.height())))
            Settings::Layout::SetWindowBounds(QStringLiteral("ContEdit"), QRect(pos(), NewSize));
    }
    if (FLoading) return;
    // Painting is held back while the window is being maximized, so the steps in between do not
    // show. EndNotesRelayout below must follow, as it turns painting on again.
    if (FMaximizing) setUpdatesEnabled(false);
    ResizeTimer->start();
    FormResize();
    EndNotesRelayout();
}

// Ends the pause in painting begun in FormCanResize and asks for one full repaint. It does nothing
// unless FMaximizing is set, so calling it after every resize costs nothing.
void TContEditDialog::EndNotesRelayout() {
    if (!FMaximizing) return;
    setUpdatesEnabled(true);
    update();
    FMaximizing = false;
}

void TContEditDialog::resizeEvent(QResizeEvent* Event) {
    TAppWindowForm::resizeEvent(Event);
    FormCanResize(size());
}

// ---- closing ------------------------------------------------------------------------------------

void TContEditDialog::CancelBtnClick() {
    FModalResult = mrNo;
    close();
}

int TContEditDialog::Message(const QString& Text, const QString& Caption, int Flags) {
    TContEditServices& services = ContEditServices();
    if (services.Message) return services.Message(this, Text, Caption, Flags);
    return ShowMessageBoxOwned(this, Text, Caption, Flags);
}

// ---- the display name -----------------------------------------------------------------------

QString ComposeDisplayName(TContact* Contact, bool Skip77, int SortField) {
    if (!Contact) return QString();
    // A filled field 77 wins over the name parts. Skip77 leaves it out, for callers that want the
    // name composed from the parts alone.
    if (!Skip77 && !Contact->GetFieldByID(77).isEmpty()) return Contact->GetFieldByIDHTML(77);
    const QString first = Contact->GetFieldByID(1), middle = Contact->GetFieldByID(16),
                  last = Contact->GetFieldByID(2);
    QString result;
    if (IsCJKNameParts(first, middle, last)) {
        result = CJKNameJoin(Contact->GetFieldByIDHTML(1), Contact->GetFieldByIDHTML(16),
                             Contact->GetFieldByIDHTML(2), CJKNameSeparator(first, middle, last));
    } else {
        // Only the size of SortField counts, so 2 and -2 both put the last name first. With first
        // name Ann, no middle name and last name Lee this gives Lee Ann, and any other value gives
        // Ann Lee; the empty part leaves no double space.
        QStringList order = std::abs(SortField) == 2
                                ? QStringList{Contact->GetFieldByIDHTML(2), Contact->GetFieldByIDHTML(16),
                                              Contact->GetFieldByIDHTML(1)}
                                : QStringList{Contact->GetFieldByIDHTML(1), Contact->GetFieldByIDHTML(16),
                                              Contact->GetFieldByIDHTML(2)};
        QStringList parts;
        for (const QString& part : order)
            if (!part.trimmed().isEmpty()) parts << part.trimmed();
        result = parts.join(u' ');
    }
    // Field 21 stands in only when all three name parts are empty. If it is empty too, so is the
    // result.
    if (result.isEmpty()) result = Contact->GetFieldByIDHTML(21).trimmed();
    return result;
}

QString TContEditDialog::ComposeDisplayName(TContact* Contact, bool Skip77) const {
    // The leading :: is needed because the member hides the free function of the same name. Before
    // FormShow there is no view, and sort field 0 puts the first name first.
    return ::ComposeDisplayName(Contact, Skip77, FView ? FView->SortField() : 0);
}

// ---- entry operations -----------------------------------------------------------------------

void EditContact(qint64 ID, qint64 idGroup, qint32 idAccount, TUndoStack* UndoStack, bool CollectedAdr, bool Deleted,
                 bool Favorite) {
    if (ID != 0 && ItemTypeOfID(ID) == itContGroup) {
        EditContactGroup(ID, idGroup, idAccount, UndoStack, Deleted);
        return;
    }
    if (ID != 0 && ItemTypeOfID(ID) != itContact) {
        ShellLog(QStringLiteral("Contact editor: %1 is no contact").arg(ID));
        return;
    }
    // An item already open in a window is brought to the front, so that two editors do not work on
    // the same contact. FormShow's AddItemWindow is what makes a window known.
    if (RaiseOpenItemWindow(ID)) return;
    // No widget owns the dialog; WA_DeleteOnClose, set in its constructor, frees it when it
    // closes. The fields are filled in before ShowNewEditor because FormShow reads them.
    auto* dialog = new TContEditDialog(nullptr);
    dialog->FDB = MainDatabase();
    dialog->FidContact = ID;
    dialog->FidGroup = idGroup;
    dialog->FidAccount = idAccount;
    dialog->FCollAdr = CollectedAdr;
    dialog->FDeleted = Deleted;
    dialog->FUndoStack = UndoStack;
    dialog->FFav = Favorite;
    ShowNewEditor(dialog);
}

// Waits for the dialog to close and returns true only for OK. With History the ID numbers a
// history entry and carries no item type, so both type checks are skipped and the contact editor
// is used directly.
bool EditContactModal(TDB& DB, qint64 ID, bool CollectedAdr, bool Deleted, bool History) {
    if (ID != 0 && ItemTypeOfID(ID) == itContGroup && !History) return EditContactGroupModal(DB, ID, Deleted, false);
    if (ID != 0 && !History && ItemTypeOfID(ID) != itContact) {
        ShellLog(QStringLiteral("Contact editor: %1 is no contact").arg(ID));
        return false;
    }
    TContEditDialog dialog(nullptr);
    dialog.FDB = &DB;
    dialog.FidContact = ID;
    dialog.FCollAdr = CollectedAdr;
    dialog.FDeleted = Deleted;
    dialog.FHistory = History;
    dialog.FModal = true;
    // FormDestroy opens no further editor after a modal one, so Save and New would have nothing to
    // continue with.
    dialog.SaveAndNewBtn->setEnabled(false);
    // Called by hand, so the contact is loaded before the modal loop starts; a later call finds
    // FView set and returns.
    dialog.FormShow();
    return dialog.ExecModal() == mrOk;
}

// Makes the editors reachable for the rest of the program, which calls them through the registered
// functions and hooks. It has to run before the first request to edit a contact.
void InstallContactEditor() {
    TItemEditor editor;
    editor.Edit = [](TEditRequest& Request) {
        EditContact(Request.idItem, Request.idGroup, 0, Request.UndoStack, Request.CollAdr, Request.Deleted, false);
    };
    editor.EditModal = [](TEditRequest& Request) {
        TDB* db = MainDatabase();
        // Without an open database the answer is false, the same as for a cancelled dialog.
        return db && EditContactModal(*db, Request.idItem, Request.CollAdr, Request.Deleted, false);
    };
    RegisterItemEditor(itContact, editor);
    InstallContactGroupEditor();
    // This hook never asks for a deleted contact or a history entry; the next one passes History
    // on but never the collected or deleted flag.
    SetEditContactModalHook([](TDB& DB, qint64 ID, bool Collected) {
        return EditContactModal(DB, ID, Collected, false, false);
    });
    SetModalEditorHook(TModalEditorKind::Contact, [](TDB& DB, qint64 ID, bool History) {
        return EditContactModal(DB, ID, false, false, History);
    });
    // The module window opens contacts and groups in their own windows, with
    // the parent group, account and undo stack it knows.
    TContactsForm::EditContactHook = [](const TContactsForm::TContactEditRequest& Request) {
        if (Request.Group) {
            EditContactGroup(Request.ID, Request.idParentGroup, Request.idAccount, Request.UndoStack, false);
            // True tells the module window that the request has been taken over. It does not say
            // that anything was saved, as the editor may still be open.
            return true;
        }
        EditContact(Request.ID, Request.idParentGroup, Request.idAccount, Request.UndoStack, Request.Collected, false,
                    Request.Favorite);
        return true;
    };
}
