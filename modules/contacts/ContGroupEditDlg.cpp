// The contact group editor's window: its controls, the first show, the tab
// buttons and button states, the toolbar and splitter rules, storing,
// closing, delete and restore, keys, the lock, destruction, language change,
// and the entry operations.
#include "modules/contacts/ContGroupEditDlg.h"

#include "core/db/DB.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ItemWrites.h"
#include "core/utils/TagsList.h"
#include "core/db/schema/Database.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/settings/ErrorReport.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "modules/contacts/ContEditDlg.h"
#include "modules/contacts/ContEditGrid.h"
#include "modules/contacts/ContGridParts.h"
#include "modules/contacts/ContactsForm.h"
#include "modules/contacts/DateFieldFrame.h"
#include "modules/contacts/GroupMembFrame.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/AttachmentsFrame.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/frames/TagMarkup.h"
#include "modules/frames/TagToolBarFrame.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/ItemStatusBox.h"
#include "ui/foundation/LinksPanel.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/ModalLoop.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/pickers/EditContactModal.h"
#include "ui/foundation/pickers/SelUsersDlg.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/EditCommands.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellEditors.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <set>

namespace {

// Counted in bytes of UTF-8, not in characters: 40,000 Cyrillic letters take 80,000 bytes and are
// over the limit.
constexpr qsizetype GroupMaxNotesBytes = 65535;
// The data of the choose-users entry of the status list.
constexpr int GroupUsersEntry = 100;

// Null while there is no main window; the callers test for it.
IMainWindow* GroupEdMainForm() {
    return ShellMainWindow();
}

// A flat toggle acting as a page tab, its caption drawn as the module
// toolbars draw theirs.
class TGroupTabButton : public QToolButton {
public:
    explicit TGroupTabButton(QWidget* Parent) : QToolButton(Parent) {
        setAutoRaise(true);
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(ScaleByDPI(26));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        PaintToolbarCaption(this, painter, rect());
    }
    // The caption is painted wholly by paintEvent, so a repaint is asked for when the mouse comes
    // in.
    void enterEvent(QEnterEvent* Event) override {
        QToolButton::enterEvent(Event);
        update();
    }
};

// The splitter's bar: filled, with a line in the scroll-bar colour on top.
class TGroupSplitterHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        painter.setPen(palette().color(QPalette::Button).darker(115));
        painter.drawLine(0, 0, width(), 0);
    }
};

class TGroupSplitter : public QSplitter {
public:
    using QSplitter::QSplitter;

protected:
    // QSplitter makes its bars through this virtual function, so a bar of its own class needs a
    // splitter class as well.
    QSplitterHandle* createHandle() override { return new TGroupSplitterHandle(orientation(), this); }
};

QPushButton* GroupButton(QWidget* Parent, const char* Name) {
    auto* b = new QPushButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setMinimumHeight(ScaleByDPI(29));
    // Without auto default, a plain Enter meant for the grid or the notes is not taken as a press
    // of the button; Ctrl+Enter stores through FormKeyDown.
    b->setAutoDefault(false);
    return b;
}

// A page; its caption (window title) names its tab.
QWidget* GroupPage(QStackedWidget* Pages, const char* Name, int Text) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(Name));
    // The text number is kept negated as the tag, 609 as -609; LanguageChanged negates it again to
    // fetch the caption in the new language.
    SetTag(page, -Text);
    page->setAutoFillBackground(true);
    page->setBackgroundRole(QPalette::Base);
    page->setWindowTitle(GetLangStr(Text));
    Pages->addWidget(page);
    return page;
}

} // namespace

// ---- creation -------------------------------------------------------------------------------

TContGroupEditDialog::TContGroupEditDialog(QWidget* Owner) : TContEditorForm(Owner) {
    setObjectName(QStringLiteral("ContGroupEditDialog"));
    setAttribute(Qt::WA_DeleteOnClose, true);
    setMinimumSize(420, 400);
    resize(ScaleByDPI(560), ScaleByDPI(650));
    // Builds the controls without any data: the callers set FDB, FidContact and the other inputs
    // after construction, and FormShow reads them.
    FormCreate();
}

TContGroupEditDialog::~TContGroupEditDialog() {
    FormDestroy();
}

void TContGroupEditDialog::FormCreate() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    QuickPrint = new QAction(this);
    QuickPrint->setObjectName(QStringLiteral("QuickPrint"));
    QuickPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    addAction(QuickPrint);
    connect(QuickPrint, &QAction::triggered, this, [this] { QuickPrintExecute(); });

    // The tab buttons.
    TopPan = new QWidget(this);
    TopPan->setObjectName(QStringLiteral("TopPan"));
    TopPan->setFixedHeight(ScaleByDPI(36));
    auto* top = new QHBoxLayout(TopPan);
    top->setContentsMargins(5, 5, 5, 5);
    MainTabBtn = new TGroupTabButton(TopPan);
    SecondTabBtn = new TGroupTabButton(TopPan);
    AttachmTabBtn = new TGroupTabButton(TopPan);
    ReferencesTabBtn = new TGroupTabButton(TopPan);
    MainTabBtn->setObjectName(QStringLiteral("MainTabBtn"));
    SecondTabBtn->setObjectName(QStringLiteral("SecondTabBtn"));
    AttachmTabBtn->setObjectName(QStringLiteral("AttachmTabBtn"));
    ReferencesTabBtn->setObjectName(QStringLiteral("ReferencesTabBtn"));
    // A button's place in this list is the index of its page. The order has to match the GroupPage
    // calls below, the table in UpdateTabButtons and the literal indexes 2 in ShowPage and 3 in
    // the page change handler.
    int page = 0;
    for (QToolButton* b : {MainTabBtn, SecondTabBtn, AttachmTabBtn, ReferencesTabBtn}) {
        top->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, page] { ShowPage(page); });
        ++page;
    }
    top->addStretch(1);
    outer->addWidget(TopPan);

    // The pages; their own tabs are hidden, the buttons switch them.
    ContactEditPC = new QStackedWidget(this);
    ContactEditPC->setObjectName(QStringLiteral("ContactEditPC"));
    PersonalTS = GroupPage(ContactEditPC, "PersonalTS", 609);
    GroupMembTS = GroupPage(ContactEditPC, "GroupMembTS", 611);
    AttachmTS = GroupPage(ContactEditPC, "AttachmTS", 2300);
    ReferencesTS = GroupPage(ContactEditPC, "ReferencesTS", 243);
    outer->addWidget(ContactEditPC, 1);
    // Connected after the pages are added: adding the first page already changes the current
    // index, and the handler uses controls that are not built by then. The related items are read
    // anew on each visit, since the addresses in the grid may have changed.
    connect(ContactEditPC, &QStackedWidget::currentChanged, this, [this](int Index) {
        if (Index == 3) LoadReferences();
        UpdateButtons();
        UpdateTabButtons();
    });

    // The main page: the formatting toolbar with the editor's own items,
    // the grid panel, the splitter, the notes and the attachment tiles.
    auto* personal = new QVBoxLayout(PersonalTS);
    personal->setContentsMargins(0, 0, 0, 0);
    personal->setSpacing(0);
    TagToolBarFrame1 = new TTagToolBarFrame(PersonalTS);
    TagToolBarFrame1->setObjectName(QStringLiteral("TagToolBarFrame1"));
    TagToolBarFrame1->SetWrapping(true);
    personal->addWidget(TagToolBarFrame1);
    AddField = new QAction(this);
    AddField->setObjectName(QStringLiteral("AddField"));
    EditField = new QAction(this);
    EditField->setObjectName(QStringLiteral("EditField"));
    AddFieldBtn = new QAction(style()->standardIcon(QStyle::SP_FileDialogNewFolder), QString(), this);
    AddFieldBtn->setObjectName(QStringLiteral("AddFieldBtn"));
    EditFieldBtn = new QAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QString(), this);
    EditFieldBtn->setObjectName(QStringLiteral("EditFieldBtn"));
    // The toolbar entries pass their click on to AddField and EditField. A disabled action ignores
    // trigger(), so disabling one of these two also stops its toolbar entry.
    connect(AddFieldBtn, &QAction::triggered, AddField, &QAction::trigger);
    connect(EditFieldBtn, &QAction::triggered, EditField, &QAction::trigger);
    connect(AddField, &QAction::triggered, this, [this] { AddFieldBtnClick(); });
    connect(EditField, &QAction::triggered, this, [this] { EditFieldsBtnClick(); });
    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFont(DefaultFormFont());
    auto* p3 = new QHBoxLayout(Panel3);
    p3->setContentsMargins(4, 0, 4, 0);
    p3->addStretch(1);
    StatusCB = new QComboBox(Panel3);
    StatusCB->setObjectName(QStringLiteral("StatusCB"));
    StatusCB->setItemDelegate(NewStatusItemDelegate(StatusCB));
    ReadOnlyCB = new QCheckBox(Panel3);
    ReadOnlyCB->setObjectName(QStringLiteral("ReadOnlyCB"));
    p3->addWidget(StatusCB);
    p3->addWidget(ReadOnlyCB);
    // The signals activated and clicked come from the user's actions, not from setCurrentIndex or
    // setChecked, so filling these controls by code does not count as a choice.
    connect(StatusCB, &QComboBox::activated, this, [this](int Index) { StatusCBSelect(Index); });
    connect(ReadOnlyCB, &QCheckBox::clicked, this, [this] { ReadOnlyCBClick(); });
    // Measured before the editor's own entries join the bar: TagToolBarResize adds the widths of
    // their captions itself and would otherwise count them twice.
    FToolBarWidth = TagToolBarFrame1->sizeHint().width();
    if (QToolBar* bar = TagToolBarFrame1->TBXToolbar1) {
        bar->addAction(AddFieldBtn);
        bar->addAction(EditFieldBtn);
        ToolSeparator = bar->addSeparator();
        bar->addWidget(Panel3);
    }
    TagToolBarFrame1->installEventFilter(this);

    Splitter1 = new TGroupSplitter(Qt::Vertical, PersonalTS);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(ScaleByDPI(5));
    Splitter1->setChildrenCollapsible(false);
    Panel2 = new QWidget(Splitter1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* p2 = new QHBoxLayout(Panel2);
    p2->setContentsMargins(0, 0, 0, 0);
    PersonalSG = new TContGrid(2, Panel2);
    PersonalSG->setObjectName(QStringLiteral("PersonalSG"));
    p2->addWidget(PersonalSG, 1);
    FieldsBtnPan = new QWidget(Panel2);
    FieldsBtnPan->setObjectName(QStringLiteral("FieldsBtnPan"));
    auto* fb = new QHBoxLayout(FieldsBtnPan);
    fb->setContentsMargins(0, 0, 0, 0);
    fb->setSpacing(0);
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
    FieldsBtnPan->setFixedWidth(ScaleByDPI(26) * 3);
    FieldsBtnPan->hide();
    NotesMem = new TTagEditFrame(Splitter1);
    NotesMem->setObjectName(QStringLiteral("NotesMem"));
    NotesMem->IsNotesTEF = true;
    NotesMem->SetCapitalizeable(true);
    NotesMem->OnInputTag = [this](TTagEditFrame*, const QString& Tag) { AddInputTag(Tag); };
    NotesMem->RichViewEdit()->installEventFilter(this);
    Splitter1->addWidget(Panel2);
    Splitter1->addWidget(NotesMem);
    // When the window grows, the notes take the added height and the grid panel keeps its own.
    Splitter1->setStretchFactor(1, 1);
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] { Splitter1Moved(); });
    personal->addWidget(Splitter1, 1);
    AttachmFilesFrame1 = new TAttachmFrame2(PersonalTS);
    AttachmFilesFrame1->setObjectName(QStringLiteral("AttachmFilesFrame1"));
    AttachmFilesFrame1->OnDataChange = [this] { FModified = true; };
    personal->addWidget(AttachmFilesFrame1);

    // The members, the attachment list and the related items.
    GroupMembFrame1 = new TGroupMembFrame(GroupMembTS);
    GroupMembFrame1->setObjectName(QStringLiteral("GroupMembFrame1"));
    GroupMembFrame1->FOnDataChange = [this] { FModified = true; };
    (new QVBoxLayout(GroupMembTS))->addWidget(GroupMembFrame1);
    GroupMembTS->layout()->setContentsMargins(0, 0, 0, 0);
    AttachmFilesFrame2 = new TAttachmFilesFrame(AttachmTS);
    AttachmFilesFrame2->setObjectName(QStringLiteral("AttachmFilesFrame2"));
    AttachmFilesFrame2->FOnDataChange = [this] { FModified = true; };
    (new QVBoxLayout(AttachmTS))->addWidget(AttachmFilesFrame2);
    new QVBoxLayout(ReferencesTS);
    LinksFrame1 = CreateLinksPanel(ReferencesTS);
    // There may be no links panel; the page then stays empty, and each later use of LinksFrame1
    // tests the pointer.
    if (LinksFrame1) {
        LinksFrame1->PanelWidget()->setObjectName(QStringLiteral("LinksFrame1"));
        ReferencesTS->layout()->addWidget(LinksFrame1->PanelWidget());
    }

    // The bottom bar; each button hands its modal result over before its
    // handler runs.
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(ScaleByDPI(49));
    auto* bottom = new QHBoxLayout(Panel1);
    DeleteBtn = GroupButton(Panel1, "DeleteBtn");
    SaveAndNewBtn = GroupButton(Panel1, "SaveAndNewBtn");
    OKBtn = GroupButton(Panel1, "OKBtn");
    CancelBtn = GroupButton(Panel1, "CancelBtn");
    bottom->addWidget(DeleteBtn);
    bottom->addStretch(1);
    bottom->addWidget(SaveAndNewBtn);
    bottom->addWidget(OKBtn);
    bottom->addWidget(CancelBtn);
    outer->addWidget(Panel1);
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
    connect(DeleteBtn, &QPushButton::clicked, this, [this] {
        // Shift is read at the moment of the click: held down, the group is deleted without going
        // to the trash.
        const bool shift = QApplication::keyboardModifiers() & Qt::ShiftModifier;
        FModalResult = mrOk;
        DeleteBtnClick(!shift);
    });
    // Both buttons wait for the data: ReadOnlyCBClick enables Delete for a stored, unlocked group,
    // UpdateButtons enables the other once there is a name.
    DeleteBtn->setEnabled(false);
    SaveAndNewBtn->setEnabled(false);

    // The attachments as a page of their own or as tiles under the notes.
    SelectAttachmentsView(this, 4, false);
    // The grid panel's height.
    Splitter1->setSizes({std::max(ScaleByDPI(40), int(Settings::Layout::ContGroupEditGridHeight)), ScaleByDPI(200)});
    // The window's font.
    QFont f = font();
    // The size from the settings is capped at 12 points; a value of 0 or less keeps the inherited
    // size.
    const int size = std::min<int>(Settings::Layout::FontSize, 12);
    if (size > 0) f.setPointSize(size);
    setFont(f);
    Panel3->setFont(DefaultFormFont());
    // The notes: sentence starts capitalised, live spelling by setting.
    NotesMem->SetLiveSpelling((int(Settings::Options::SpellCheckModules) & 1) != 0);
    // The status list as high as the toolbar allows.
    StatusCB->setMinimumHeight(std::max(ScaleByDPI(19), TagToolBarFrame1->sizeHint().height() - 7));
    // The page area in the window colour.
    QPalette pal = ContactEditPC->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    ContactEditPC->setPalette(pal);
    ContactEditPC->setAutoFillBackground(true);
    ContactEditPC->setCurrentIndex(0);
    SetUpGrid();
}

// ---- first show -----------------------------------------------------------------------------

void TContGroupEditDialog::FormShow() {
    // Showing the window again must not reload it over what the user has typed, so everything
    // below runs once per window.
    if (FShowed) return;
    if (!FDB) FDB = MainDatabase();
    if (!FDB) throw EVexaError(QStringLiteral("The group editor needs an open database"));
    // Set until the data is in. FShowed follows at the very end, so that until then FormResize
    // writes no bounds and ReadOnlyCBClick does not load the attachments.
    FFilling = true;
    // The font colour, the bounds from the settings.
    ApplyEditorLook(QStringLiteral("ContGroupEdit"));
    // The group list and the group.
    FContacts = std::make_unique<TContactList>(*FDB, true, false, FDeleted);
    // The undo stack gets to know the list before anything is loaded into it.
    if (FUndoStack) FUndoStack->RegisterList(*FContacts);
    if (FHistory) FContacts->LoadHistory(qint32(FidContact));
    else if (FidContact != 0) FContacts->Load(QString::number(FidContact));
    // A new group, or an id a dialog has not stored yet.
    if (FContacts->Count() == 0) {
        // The parent goes into the same list first and AddNew puts the new group behind it. With a
        // parent loaded the count is 2 and the group is item 1, which the fetch of the last item
        // below relies on.
        if (FidGroup != 0) FContacts->Load(QString::number(FidGroup));
        TContact* fresh = FContacts->AddNew();
        // An id handed in by the caller is kept, so that references to it stay right. Without one
        // the window takes the fresh id, because the registration below and FormDestroy need a
        // real one.
        if (FidContact != 0) fresh->SetidItem(FidContact);
        else FidContact = fresh->idItem();
        if (FidAccount > 0) fresh->SetidAccount(FidAccount);
        // One above the largest position of the user's top-level groups.
        const qint32 largest = FDB->ReadFieldAsInteger(QStringLiteral(
            "select Max(GroupIndex) from GroupUserDataView where idContact in(select idContact from GroupEditView "
            "where idParent=0 and Status=0 and CollAdr=0)"));
        // With a largest position of 7 the group gets 8; a result of 0 or below gives 1.
        fresh->SetIndex(std::max(0, largest) + 1);
        fresh->SetidParent(FidGroup);
    }
    // The group is the list's last item.
    FContact = static_cast<TContactGroup*>(FContacts->Get(FContacts->Count() - 1));
    // The grid, the caption and the notes.
    FillGrid();
    setWindowTitle(FContact->Subject().isEmpty() ? GetLangStr(3123) : FContact->Subject());
    NotesMem->SetText(FContact->GetNotesHTML());
    // The status and write protection.
    FillStatusItems();
    // The value column is current; the columns fit.
    if (PersonalSG->rowCount() > 0) PersonalSG->setCurrentCell(0, 1);
    // A history view is not registered as the group's window, so a request for the live group does
    // not bring an old state to the front.
    FitGridColumns();
    // The item window of the group; the members without storing.
    if (IMainWindow* main = GroupEdMainForm(); main && !FHistory) main->AddItemWindow(FidContact, this);
    GroupMembFrame1->Load(FContact, false);
    // The lock and the related items.
    AttachmFilesFrame1->Load(*FContact, IsLocked() || FHistory, false);
    AttachmFilesFrame2->Load(*FContact, IsLocked() || FHistory, false);
    // Called by hand to pass the lock on to all controls, after FillStatusItems, because the lock
    // is read from the check box. It marks the window as changed, which the resets below undo.
    ReadOnlyCBClick();
    LoadReferences();
    if (Settings::Layout::ContGroupEditMaximized && !FModal) setWindowState(windowState() | Qt::WindowMaximized);
    // The first row, the buttons; opening alone is no change.
    TagToolBarFrame1->ArrangeItems();
    if (PersonalSG->rowCount() > 0) {
        PersonalSG->setCurrentCell(0, 1);
        // Called directly, because cell (0, 1) may be current already from above and the grid then
        // reports no change of its own.
        PersonalSGSelectCell(0, -1);
    }
    UpdateButtons();
    UpdateTabButtons();
    FNeedNew = false;
    FModified = false;
    FContact->SetModified(false);
    // The notes document has its own modified flag, which IsChanged reads besides FModified, and
    // filling in the text may have set it.
    NotesMem->RichViewEdit()->document()->setModified(false);
    FFilling = false;
    FShowed = true;
}

// ---- pages and buttons ------------------------------------------------------------------------

void TContGroupEditDialog::ShowPage(int Index) {
    if (Index < 0 || Index >= ContactEditPC->count()) return;
    // isVisibleTo asks whether the frame would show if its page did, so the test also works while
    // another page is in front. Without the frame the attachments page would be empty.
    if (Index == 2 && !AttachmFilesFrame2->isVisibleTo(AttachmTS)) return;
    ContactEditPC->setCurrentIndex(Index);
    // A click on the tab of the current page still toggles the checkable button, and no page
    // change follows to correct it; so the checks are set again here.
    UpdateTabButtons();
}

void TContGroupEditDialog::UpdateTabButtons() {
    QFont f = ContactEditPC->font();
    f.setPixelSize(ScaleByDPI(12));
    const QFontMetrics fm(f);
    const int current = ContactEditPC->currentIndex();
    const std::pair<QToolButton*, QWidget*> tabs[] = {
        {MainTabBtn, PersonalTS}, {SecondTabBtn, GroupMembTS}, {AttachmTabBtn, AttachmTS}, {ReferencesTabBtn, ReferencesTS}};
    for (int i = 0; i < 4; ++i) {
        auto [button, sheet] = tabs[i];
        // The members' button keeps its plain text; the page carries the count.
        const QString text = sheet == GroupMembTS ? GetLangStr(611) : sheet->windowTitle();
        button->setText(text);
        // A caption 50 pixels wide gives a button of 70 at normal scaling. Tab widths thus follow
        // the language, which is why LanguageChanged ends up here too.
        button->setFixedWidth(fm.horizontalAdvance(text) + ScaleByDPI(20));
        button->setChecked(i == current);
        button->update();
    }
    AttachmTabBtn->setVisible(AttachmFilesFrame2->isVisibleTo(AttachmTS));
}

void TContGroupEditDialog::UpdateButtons() {
    // A group needs a name to be stored. OKBtnClick tests this again, because Ctrl+Enter gets
    // there without the button.
    const bool name = NameLength() > 0;
    OKBtn->setEnabled(name && !FHistory);
    // Follows the state just given to OKBtn, so the order of these two lines matters.
    SaveAndNewBtn->setEnabled(FSaveAndNewEnabled && OKBtn->isEnabled());
    SaveAndNewBtn->setVisible(ContactEditPC->currentWidget() != ReferencesTS);
    UpdateGridFieldButtons();
}

// Fits the editor's own entries and the status panel into the bar's width. The button style is
// settled first, because it changes the bar's size hint from which the panel's width is then
// worked out.
void TContGroupEditDialog::TagToolBarResize() {
    if (!TagToolBarFrame1->TBXToolbar1) return;
    QToolBar* bar = TagToolBarFrame1->TBXToolbar1;
    const int W = TagToolBarFrame1->width();
    const QMargins m = Panel3->layout()->contentsMargins();
    // S is the least width of the status panel: both controls and the margins.
    const int S = StatusCB->sizeHint().width() + ReadOnlyCB->sizeHint().width() + m.left() + m.right();
    const QFontMetrics fm(bar->font());
    const int A = fm.horizontalAdvance(AddFieldBtn->text()), E = fm.horizontalAdvance(EditFieldBtn->text());
    // Say FToolBarWidth is 400, A 60, E 70 and S 200 at normal scaling. Then W from 629 to 682
    // counts as wrapped, the panel having no room beside the icons, which leaves space for the
    // captions. From 836 on everything fits in one line. In between, and up to 628, the two
    // entries show icons alone.
    const bool wrappedStatus = W > ScaleByDPI(98) + A + FToolBarWidth + E && W - S < ScaleByDPI(83) + FToolBarWidth;
    const bool wide = W - S > ScaleByDPI(105) + A + FToolBarWidth + E;
    const Qt::ToolButtonStyle style = wrappedStatus || wide ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly;
    for (QAction* a : {AddFieldBtn, EditFieldBtn})
        if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a))) b->setToolButtonStyle(style);
    // The panel takes the room left over: with W 700, a panel of 200 and a size hint of 650 it
    // becomes 249, and its leading stretch pushes the controls to the right. The next line keeps
    // it between S and the bar's width.
    const int width = std::max(S, W + Panel3->width() - bar->sizeHint().width() - 1);
    Panel3->setFixedWidth(std::min(width, std::max(S, W)));
    // The separator shows when the panel has just its least width; with room to spare the gap
    // itself divides the entries.
    if (ToolSeparator) ToolSeparator->setVisible(!(S < Panel3->width()));
}

// The height at which the grid shows all its rows: five rows of 20 with four lines between them
// and a frame of 1 make 100 + 4 + 2 = 106.
int TContGroupEditDialog::GridPanelLimit() const {
    int total = 0;
    for (int row = 0; row < PersonalSG->rowCount(); ++row) total += PersonalSG->rowHeight(row);
    return total + std::max(0, PersonalSG->rowCount() - 1) + 2 * PersonalSG->frameWidth();
}

void TContGroupEditDialog::Splitter1Moved() {
    const QList<int> sizes = Splitter1->sizes();
    const int limit = GridPanelLimit();
    // The panel may not grow beyond its rows; the excess goes back to the notes. With a limit of
    // 106, sizes of 200 and 150 become 106 and 244, so the sum stays 350. setSizes does not emit
    // splitterMoved, so this handler is not entered again.
    if (sizes.size() == 2 && sizes[0] > limit) Splitter1->setSizes({limit, sizes[0] + sizes[1] - limit});
    PersonalSG->viewport()->update();
}

// ---- status and lock ----------------------------------------------------------------------------

bool TContGroupEditDialog::NetworkLocked() const {
    // FContact is null before FormShow and after a delete; then the history flag alone decides.
    return FHistory || (FContact && FContact->GetNetworkReadOnly());
}

bool TContGroupEditDialog::IsLocked() const {
    // A ticked box locks the window on a local database. On a network database the box alone does
    // not; there the group's own rights decide. A history view is locked on both.
    return (ReadOnlyCB->isChecked() && !(FDB && FDB->NetworkDB())) || NetworkLocked();
}

bool TContGroupEditDialog::MayChangeFields() const {
    // Asks the box itself and not IsLocked, so a ticked box also forbids changes to the
    // definitions on a network database.
    return FDB && !FDB->ContFieldReadOnly() && !ReadOnlyCB->isChecked() && !FHistory;
}

void TContGroupEditDialog::FillStatusItems() {
    if (FContact && FDB) FillEditorStatus(*StatusCB, *ReadOnlyCB, *FDB, *FContact, GroupUsersEntry);
}

void TContGroupEditDialog::ShowStatus() {
    ShowEditorStatus(*StatusCB, *FContact);
}

void TContGroupEditDialog::StatusCBSelect(int Index) {
    if (!FContact) return;
    // Three kinds of entry arrive here: the command to choose users, the custom status and the
    // plain ones. The plain ones just mark the change; StoreSteps reads them from the box later.
    const int entry = StatusCB->itemData(Index).toInt();
    if (entry == GroupUsersEntry) {
        // After a cancelled or unchanged choice the list shows the group's
        // status again and its masks stay.
        qint64 mask = qint64(FContact->Access());
        TContEditServices& services = ContEditServices();
        // A function set in ContEditServices takes the place of the dialog; both get the mask to
        // change in place.
        const bool confirmed = services.SelectUsers ? services.SelectUsers(this, mask) : SelectUsers(this, mask);
        if (confirmed && quint64(mask) != FContact->Access()) {
            quint64 read = 0, write = 0;
            // The write mask is read so that it can be handed back unchanged: the choice of users
            // replaces just the read mask for new items.
            FDB->GetNewItemAccess(read, write);
            FDB->SetNewItemAccess(quint64(mask), write);
            FContact->SetAccess(quint64(mask));
            FillItemStatusBox(*StatusCB, *FDB, true, FContact->GetNetworkReadOnly(), GroupUsersEntry);
            FModified = true;
        }
        // Choosing users is a command and not a status, so the box must not stay on it, whether
        // the choice was confirmed or not.
        ShowStatus();
        return;
    }
    if (entry == isCustom) {
        quint64 read = 0, write = 0;
        // The custom status has no mask of its own in the list; it takes the read mask kept for
        // new items.
        FDB->GetNewItemAccess(read, write);
        FContact->SetAccess(read);
    }
    FModified = true;
}

// Brings all controls in line with the lock. The two flags differ on a network database, where a
// ticked box does not lock the window but still stops editing in the grid. Each run marks the
// window as changed, so a caller that just wants a refresh has to reset FModified, as FormShow
// does.
void TContGroupEditDialog::ReadOnlyCBClick() {
    if (!FContact) return;
    const bool locked = IsLocked();
    const bool checked = ReadOnlyCB->isChecked();
    // There is nothing to delete before the first store.
    DeleteBtn->setEnabled(FContact->GetIsStored() && !locked);
    GroupMembFrame1->SetReadOnly(locked);
    NotesMem->RichViewEdit()->setReadOnly(locked);
    StatusCB->setEnabled(!locked);
    const int current = PersonalSG->currentRow();
    for (int row = 0; row < PersonalSG->rowCount(); ++row) {
        QWidget* object = PersonalSG->Object(row);
        // The row buttons are left enabled, and the address grids have their turn in the loop
        // further down.
        if (!object || qobject_cast<QToolButton*>(object) || dynamic_cast<TContGrid*>(object)) continue;
        if (auto* rich = dynamic_cast<TTagEditFrame*>(object)) {
            // Made read-only and not disabled, so the text can still be selected and copied.
            rich->RichViewEdit()->setReadOnly(locked || checked);
            continue;
        }
        object->setEnabled(!locked);
        // The cell holds the row's value as text; a date frame that is enabled again takes its
        // date from there.
        if (!locked)
            if (auto* date = dynamic_cast<TDateFieldFrame*>(object)) date->SetTextDate(PersonalSG->Cell(1, row));
    }
    // The grid's own editing stops while the box is checked, on any database.
    const TContactField* field = GridField(current);
    PersonalSG->EditorReadOnly = checked || locked;
    // Without a field for the current row the grid's own editing stays off.
    SetGridEditing(PersonalSG,
                   !checked && !locked && field &&
                       (field->GetFieldType() == ftDate || field->GetFieldType() == ftPhone),
                   false);
    for (int row = 0; row < PersonalSG->rowCount(); ++row)
        if (auto* sub = dynamic_cast<TContGrid*>(PersonalSG->Object(row))) {
            sub->EditorReadOnly = checked || locked;
            if (checked || locked) SetGridEditing(sub, false, false);
        }
    if (FShowed) {
        AttachmFilesFrame1->Load(*FContact, locked, false);
        AttachmFilesFrame2->Load(*FContact, locked, false);
    }
    AddFieldUpdate();
    PlaceGridEditors();
    PersonalSG->viewport()->update();
    FModified = true;
}

void TContGroupEditDialog::LoadReferences() {
    if (!LinksFrame1 || !FContact) return;
    // The set keeps an address once, whichever case the rows have it in, and hands the addresses
    // over in sorted order.
    std::set<QString> addresses;
    for (int row = 0; row < PersonalSG->rowCount(); ++row) {
        // The cells are read and not the stored group, so addresses entered but not yet stored
        // count too. A row counts when its whole text is one address.
        const QString plain = TagTextToPlain(PersonalSG->Cell(1, row)).trimmed();
        if (IsPlainEmail(plain)) addresses.insert(plain.toLower());
    }
    const QStringList list(addresses.begin(), addresses.end());
    LinksFrame1->LoadPanel(FContact, list.join(u','), false, true, 0);
}

// ---- storing ------------------------------------------------------------------------------------

bool TContGroupEditDialog::IsChanged() const {
    return FModified || FFieldsChanged || NotesMem->RichViewEdit()->document()->isModified();
}

bool TContGroupEditDialog::FormCloseQuery() {
    if (FDontAskAgain) return true;
    // The buttons have already settled the matter, Cancel among them with mrNo. Closing by the
    // title bar leaves mrNone and Esc sets mrCancel; these two go on to the question when
    // something has changed.
    if (FModalResult != mrNone && FModalResult != mrCancel) return true;
    if (!IsChanged() || FHistory) return true;
    return AskStoreBeforeClose();
}

bool TContGroupEditDialog::OKBtnClick() {
    if (!FContact || FHistory || NameLength() == 0) {
        // The button had set mrOk before this handler ran. If it stayed, the next attempt to close
        // would skip the question and lose what was typed.
        FModalResult = mrNone;
        return false;
    }
    try {
        if (!StoreSteps()) {
            FModalResult = mrNone;
            // Otherwise a later plain close would still open the next new group.
            FNeedNew = false;
            return false;
        }
    } catch (const std::exception& e) {
        // The window stays open with everything typed.
        FModalResult = mrNone;
        FNeedNew = false;
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
    FModalResult = mrOk;
    // When the store was asked for by a close already under way, that close goes on by itself and
    // must not be started a second time.
    if (!FStoreFromCloseQuery) CloseWindow();
    return true;
}

// Moves the data outwards step by step: text being typed into the cells, the cells into the group,
// the changed definitions and then the group into the database, the reminders last. False means
// that the user declined to store notes that are too long; failures leave as exceptions and are
// caught in OKBtnClick.
bool TContGroupEditDialog::StoreSteps() {
    // Notes too long for the column ask first.
    if (NotesMem->GetText().toUtf8().size() > GroupMaxNotesBytes &&
        Message(GetLangStr(628), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    // The name row's tags; a text still being typed reaches its cell.
    if (PersonalSG->currentRow() == 0) ScanNameForTags();
    // Ctrl+Enter stores without moving the focus, so the text editor in use has not been left and
    // its text is not in the cell yet. The search climbs from the focused widget to the frame
    // around it and runs the leaving step by hand.
    if (QWidget* focus = QApplication::focusWidget())
        for (QWidget* w = focus; w; w = w->parentWidget())
            if (auto* rich = dynamic_cast<TTagEditFrame*>(w)) {
                // The notes are no grid row; their text is read directly further down.
                if (rich != NotesMem) GridTextEditorExit(rich);
                break;
            }
    // The grid's values into the group.
    StoreGridRows();
    // The field definitions.
    if (FFieldsChanged) StoreFieldDefinitions();
    // The notes.
    FContact->SetNotesHTML(NotesMem->GetText());
    // Status and write protection; on a server they become the
    // defaults of new items.
    if (StatusCB->currentIndex() >= 0) {
        const int status = StatusCB->itemData(StatusCB->currentIndex()).toInt();
        // A custom status needs nothing here: StatusCBSelect has already put its mask into the
        // group.
        if (status == isPublic || status == isPrivate) {
            FContact->SetStatus(TItemStatus(status));
            if (!ExtractDBServer(FDB->DatabaseName()).isEmpty())
                FDB->SetNewItemAccess(FContact->Access(), ReadOnlyCB->isChecked() ? 0 : FContact->WriteAccess());
        }
    }
    FContact->SetStatusReadOnly(ReadOnlyCB->isChecked());
    // The group with its members.
    if (!FContact->GetIsStored())
        if (IMainWindow* main = GroupEdMainForm()) main->SetJustCreatedItemID(FContact->idItem());
    // The id had to be announced before this call, because afterwards GetIsStored no longer tells
    // a new group from an old one.
    FContact->Store(false);
    FContact->SetModified(false);
    // The reminders of the date rows.
    for (int row = 0; row < PersonalSG->rowCount(); ++row)
        if (auto* date = dynamic_cast<TDateFieldFrame*>(PersonalSG->Object(row)))
            date->Store(StrToContactDate(PersonalSG->Cell(1, row)));
    // The parent and the group the window was opened from show expanded.
    QList<qint64> expanded;
    // An id of 0 stands for the top level, where there is no group to expand.
    for (const qint64 id : {FContact->idParent(), FidGroup})
        if (id != 0) expanded << id;
    // A group another user made has no row of this user yet: it gets one.
    SetGroupsExpanded(*FDB, expanded);
    LastSavedItemLink = FContact->GetLink();
    // The marks are cleared after the last step, so an exception further up leaves the window
    // changed and the user can try again.
    FModified = false;
    FFieldsChanged = false;
    NotesMem->RichViewEdit()->document()->setModified(false);
    return true;
}

void TContGroupEditDialog::SaveAndNewBtnClick() {
    if (!FSaveAndNewEnabled) return;
    // The next editor is not opened here: FormDestroy reads the flag when this window goes and
    // opens it then.
    FNeedNew = true;
    FModalResult = mrOk;
    // OKBtnClick clears the flag when storing fails, but not when it turns the request down at its
    // first test, for example for a missing name.
    if (!OKBtnClick()) FNeedNew = false;
}

void TContGroupEditDialog::CancelBtnClick() {
    // With mrNo FormCloseQuery lets the window close without a question, so the changes are
    // dropped.
    FModalResult = mrNo;
    close();
}

void TContGroupEditDialog::DeleteBtnClick(bool ToTrash) {
    // A group that was never stored has nothing to delete or restore; a locked one is left alone
    // even if the button's state lags behind.
    if (!FContact || !FContact->GetIsStored() || IsLocked()) return;
    try {
        // For a group opened from the deleted ones the same button restores, and LanguageChanged
        // captions it accordingly.
        if (FDeleted) {
            RestoreContactGroups(*FDB, QString::number(FContact->idItem()));
            // The trash view still lists the restored group, so it is refreshed when it is the one
            // on show.
            if (IMainWindow* main = GroupEdMainForm(); main && main->ViewMode() == 7)
                if (TSyncForm* trash = main->GetViewForm(7)) trash->UpdateData();
        } else {
            // The box may have been changed since the group was loaded; the group gets its present
            // state before it is deleted.
            FContact->SetStatusReadOnly(ReadOnlyCB->isChecked());
            FContacts->DeleteItem(FContact, ToTrash, false);
        }
    } catch (const std::exception& e) {
        // The window stays open; the list rolled its statement back.
        FModalResult = mrNone;
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    FModalResult = mrOk;
    // The delete may have freed the object, so the pointer is dropped before the window closes.
    // Methods such as LoadReferences and StatusCBSelect return at once on null.
    FContact = nullptr;
    CloseWindow();
}

void TContGroupEditDialog::QuickPrintExecute() {
    if (!FContact) return;
    const qint64 id = FContact->idItem();
    if (TContEditServices& s = ContEditServices(); s.QuickPrint) return s.QuickPrint(id);
    if (IMainWindow* main = GroupEdMainForm()) main->QuickPrint(4, QString::number(id), 4, TDateTime(0.0), TDateTime(0.0));
}

// Errors and questions go through ContEditServices when functions are set there, so they can be
// answered without a box on the screen.
void TContGroupEditDialog::ShowError(const QString& Text) {
    if (TContEditServices& s = ContEditServices(); s.ShowError) s.ShowError(Text);
    else ShowErrorMessage(Text);
}

int TContGroupEditDialog::Message(const QString& Text, const QString& Caption, int Flags) {
    if (TContEditServices& s = ContEditServices(); s.Message) return s.Message(this, Text, Caption, Flags);
    return ShowMessageBoxOwned(this, Text, Caption, Flags);
}

void TContGroupEditDialog::AddInputTag(const QString& Tag) {
    if (FContacts && FContact && !IsLocked()) {
        FContacts->AddTag(Tag);
        FModified = true;
    }
}

// ---- keys ---------------------------------------------------------------------------------------

bool TContGroupEditDialog::FormKeyDown(QKeyEvent* Event) {
    const bool ctrl = Event->modifiers() & Qt::ControlModifier;
    if (ctrl && (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter)) {
        FModalResult = mrOk;
        OKBtnClick();
        return true;
    }
    if (Event->key() == Qt::Key_Escape) {
        // The grids keep their keys (their editors take Esc back).
        if (QWidget* focus = QApplication::focusWidget())
            for (QWidget* w = focus->parentWidget(); w; w = w->parentWidget())
                if (dynamic_cast<TContGrid*>(w)) return false;
        // Reached when no grid lies around the focused widget. The search starts at its parent, so
        // the outer grid having the focus itself does not hold Esc back, while a nested address
        // grid does. Unlike the mrNo of the Cancel button, mrCancel lets FormCloseQuery ask about
        // changes.
        FModalResult = mrCancel;
        close();
        return true;
    }
    if (Event->key() == Qt::Key_F7 && Event->modifiers() == Qt::NoModifier) {
        // The message follows when SpellCheck returns true; the key counts as handled in either
        // case.
        if (NotesMem->SpellCheck()) Message(GetLangStr(733), GetLangStr(720), MB_OK | MB_ICONINFORMATION);
        return true;
    }
    return false;
}

void TContGroupEditDialog::keyPressEvent(QKeyEvent* Event) {
    if (FormKeyDown(Event)) return;
    TAppWindowForm::keyPressEvent(Event);
}

bool TContGroupEditDialog::eventFilter(QObject* Watched, QEvent* Event) {
    // The resize is just listened to; the event goes on to the filters below and to the toolbar.
    if (Watched == TagToolBarFrame1 && Event->type() == QEvent::Resize) TagToolBarResize();
    if (Watched == NotesMem->RichViewEdit() && Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        // The notes editor would take Ctrl+Enter for itself, so it is caught here first and takes
        // the same way as in the rest of the window.
        if ((key->modifiers() & Qt::ControlModifier) &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))
            return FormKeyDown(key);
        if (key->key() == Qt::Key_Backtab && PersonalSG->rowCount() > 0) {
            // Back into the grid: the last line of a last address block, else
            // the last row's own editor when it has one.
            const int last = PersonalSG->rowCount() - 1;
            // The last row is made current before its editor gets the focus, so the grid's current
            // row matches the place the user types in.
            PersonalSG->setCurrentCell(last, 1);
            if (auto* sub = dynamic_cast<TContGrid*>(PersonalSG->Object(last))) {
                sub->setCurrentCell(sub->rowCount() - 1, 0);
                sub->setFocus(Qt::BacktabFocusReason);
            } else if (auto* rich = dynamic_cast<TTagEditFrame*>(PersonalSG->Object(last))) {
                rich->RichViewEdit()->setFocus(Qt::BacktabFocusReason);
            } else {
                PersonalSG->setFocus(Qt::BacktabFocusReason);
            }
            return true;
        }
        // Other keys belong to the notes editor and skip the grid's filter.
        return false;
    }
    return GridEventFilter(Watched, Event) || TAppWindowForm::eventFilter(Watched, Event);
}

// ---- language, resizing, destruction -----------------------------------------------------------

void TContGroupEditDialog::LanguageChanged() {
    TAppWindowForm::LanguageChanged();
    GroupMembFrame1->LanguageChanged();
    const QString subject = FContact ? FContact->Subject() : QString();
    setWindowTitle(subject.isEmpty() ? GetLangStr(3123) : subject);
    // The members' page is left out, because its caption carries the count; UpdateTabCaption
    // renews it below.
    for (QWidget* sheet : {PersonalTS, AttachmTS, ReferencesTS}) sheet->setWindowTitle(GetLangStr(-TagOf(sheet)));
    GroupMembFrame1->UpdateTabCaption();
    AddFieldBtn->setText(GetLangStr(613));
    EditFieldBtn->setText(GetLangStr(651));
    AddField->setText(GetLangStr(613));
    EditField->setText(GetLangStr(651));
    ReadOnlyCB->setText(GetLangStr(3456));
    // The box beside the text is allowed for as a square of the control's height: a text of 70 and
    // a height of 20 give 90.
    ReadOnlyCB->setFixedWidth(ReadOnlyCB->fontMetrics().horizontalAdvance(ReadOnlyCB->text()) +
                              ReadOnlyCB->sizeHint().height());
    DeleteBtn->setText(GetLangStr(FDeleted ? 180 : 13));
    SaveAndNewBtn->setText(GetLangStr(48));
    OKBtn->setText(GetLangStr(10));
    CancelBtn->setText(GetLangStr(11));
    AttachmFilesFrame1->LanguageChanged();
    AttachmFilesFrame2->LanguageChanged();
    if (LinksFrame1) LinksFrame1->PanelLanguageChanged();
    FitGridColumns();
    UpdateTabButtons();
    // Comes last, because it measures the captions set above.
    TagToolBarResize();
}

void TContGroupEditDialog::FormResize() {
    // The resizes while the window is built and filled are not the user's and must not replace the
    // stored bounds.
    if (!FShowed) return;
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
    // Bounds are kept for the normal state alone, so a maximised window does not overwrite the
    // size it returns to. A window may exceed the screen by up to 6 pixels: on one 1920 wide, 1926
    // is still stored.
    if (!isMaximized() && !isMinimized() &&
        (screen.isEmpty() || (width() <= screen.width() + 6 && height() <= screen.height() + 6)))
        Settings::Layout::SetWindowBounds(QStringLiteral("ContGroupEdit"), geometry());
}

void TContGroupEditDialog::resizeEvent(QResizeEvent* Event) {
    TAppWindowForm::resizeEvent(Event);
    FormResize();
}

void TContGroupEditDialog::FormDestroy() {
    if (IMainWindow* main = GroupEdMainForm()) {
        // Taken off the register first, so that nobody is handed a window that is being destroyed.
        main->DeleteItemWindow(this);
        // The groups tree selects the group after its next reload.
        if (FShowed && FidContact != 0 && main->ViewMode() == 4)
            if (auto* contacts = dynamic_cast<TContactsForm*>(main->ActiveForm()))
                contacts->FGrSelectedID = QStringList{QString::number(FidContact)};
    }
    // A modal window, or one whose FormShow did not finish, leaves the stored layout as it is.
    if (FShowed && !FModal) {
        Settings::Layout::ContGroupEditMaximized.Set(isMaximized());
        Settings::Layout::ContGroupEditGridHeight.Set(Panel2->height());
    }
    // The cell editors go while the grid, the group and its fields still exist.
    for (int row = 0; row < PersonalSG->rowCount(); ++row) FreeGridObject(row);
    if (LinksFrame1) LinksFrame1->DonePanel();
    AttachmFilesFrame1->Done();
    AttachmFilesFrame2->Done();
    GroupMembFrame1->Done();
    const bool needNew = FNeedNew && !FModal;
    // The queued call below runs when this object is gone, so it gets copies and not the members.
    // The undo stack goes along as a pointer and has to exist until then.
    const qint64 parent = FidGroup;
    const qint32 account = FidAccount;
    TUndoStack* undo = FUndoStack;
    // The group belongs to the list, so the pointer is cleared before the list is freed.
    FContact = nullptr;
    FContacts.reset();
    // Queued, so the next editor opens from the event loop after this destructor has ended, not in
    // the middle of it.
    if (needNew)
        QMetaObject::invokeMethod(
            qApp, [parent, account, undo] { EditContactGroup(0, parent, account, undo, false); },
            Qt::QueuedConnection);
}

// ---- entry operations ---------------------------------------------------------------------------

void EditContactGroup(qint64 idGroup, qint64 idParentGroup, qint32 idAccount, TUndoStack* UndoStack, bool Deleted) {
    if (TContEditServices& s = ContEditServices(); s.EditContactGroup)
        return s.EditContactGroup(idGroup, idParentGroup, idAccount, UndoStack, Deleted);
    // A window already open for the group comes to the front as it is; the remaining arguments are
    // then not used. An id of 0 passes this test and opens a new group.
    if (RaiseOpenItemWindow(idGroup)) return;
    // The window has no owner and deletes itself on closing. The inputs are set before
    // ShowNewEditor, which runs FormShow and frees the window if that fails.
    auto* dialog = new TContGroupEditDialog(nullptr);
    dialog->FDB = MainDatabase();
    dialog->FidContact = idGroup;
    dialog->FidGroup = idParentGroup;
    dialog->FidAccount = idAccount;
    dialog->FDeleted = Deleted;
    dialog->FUndoStack = UndoStack;
    dialog->FSaveAndNewEnabled = true;
    ShowNewEditor(dialog);
}

bool EditContactGroupModal(TDB& DB, qint64 idGroup, bool Deleted, bool History) {
    if (TContEditServices& s = ContEditServices(); s.EditContactGroupModal)
        return s.EditContactGroupModal(DB, idGroup, Deleted, History);
    TContGroupEditDialog dialog(nullptr);
    dialog.FDB = &DB;
    dialog.FidContact = idGroup;
    dialog.FDeleted = Deleted;
    dialog.FHistory = History;
    // Has to be set before FormShow, which does not maximise a modal window. It also keeps
    // FormDestroy from storing the layout and from opening a next group.
    dialog.FModal = true;
    dialog.FormShow();
    return dialog.ExecModal() == mrOk;
}

void InstallContactGroupEditor() {
    TItemEditor editor;
    editor.Edit = [](TEditRequest& Request) {
        // An account of 0 means none given: FormShow sets the account of a new group for values
        // above 0.
        EditContactGroup(Request.idItem, Request.idGroup, 0, Request.UndoStack, Request.Deleted);
    };
    editor.EditModal = [](TEditRequest& Request) {
        // Without an open main database the answer is false, the same as for a cancelled window.
        TDB* db = MainDatabase();
        return db && EditContactGroupModal(*db, Request.idItem, Request.Deleted, false);
    };
    RegisterItemEditor(itContGroup, editor);
    // This way in takes the database from the caller and can show a history state, which the
    // request above cannot.
    SetModalEditorHook(TModalEditorKind::ContactGroup, [](TDB& DB, qint64 ID, bool History) {
        return EditContactGroupModal(DB, ID, false, History);
    });
}
