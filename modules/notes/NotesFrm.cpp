// The notes window's state and life cycle, its module slots, the operations
// the commands use, showing a note, adding one, keys and layout.
#include "modules/notes/NotesFrm.h"
#include "modules/notes/NotesSubForm.h"
#include "ui/foundation/ControlHelpers.h"
#include "ui/foundation/LocalizedAction.h"

#include "core/db/DBEvents.h"
#include "core/db/ItemServices.h"
#include "core/db/schema/Database.h"
#include "core/items/Calendar.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteIcon.h"
#include "core/items/NoteTab.h"
#include "core/items/TreeInfo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/FindExpression.h"
#include "core/utils/UserPrompts.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/TextHelpers.h"
#include "core/utils/UIValues.h"
#include "modules/editor/RichEditFrame.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "modules/editor/spelling/RVHunSpell.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/AttachmentsFrame.h"
#include "modules/frames/SyncThr.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/notes/NoteEditForm.h"
#include "modules/notes/NoteProp.h"
#include "modules/notes/NotesTreeView.h"
#include "ui/foundation/AIFilterHook.h"
#include "ui/foundation/LinksPanel.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/TagEditing.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/forms/DateTimeDlg.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/foundation/widgets/Dropper.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/NotesShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/foundation/ProgramIcon.h"

#include <QTextCursor>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

// Builds the notes window and runs it until it is destroyed: the notebook selected on the left
// decides what the note list holds, and the note focused there fills the header, tags, editor,
// attachments and links. FormCreate makes the widgets, timers and lists, UpdateData reads settings
// and data into them, and SaveData writes the state back. Steps that leave the shown note store
// the header title and the editor's page first, as both can hold unsaved text. Database events
// mark the notes as changed, and only the window in front refreshes at once. The static members
// outlive a window and are shared by all of them.
std::unique_ptr<TUndoStack> TNotesForm::NotesUndoStack;
// Starts true, as nothing has been read yet. NOTE and REMINDER events set it again, so a window
// that was hidden during a change still knows on its next showing that its list is behind.
bool TNotesForm::NotesChanged = true;
// The id that ShowNote compares with to leave a note alone that is shown already; 0 means none.
// Because it is static, FormDestroy has to set it to 0: a new window would otherwise take its
// first note for shown and leave the editor empty.
qint64 TNotesForm::LastShownNoteID = 0;
int TNotesForm::NotesScrollOffset = 0;
std::array<qint64, 14> TNotesForm::DateGroupStarts{};
qint64 TNotesForm::LastExpandTick = 0;
std::function<void(const QString&)> TNotesForm::LoadLogHook;
std::function<bool(TNotesForm&, TNote&)> TNotesForm::NewNoteDialogHook;
std::function<void(const QString&)> TNotesForm::EditNotesHook;

bool IsGroupNode(int Kind) {
    // Both ends belong to the range, so the fifteen kinds from nkDateGroup to nkDateGroup + 14
    // count as group rows.
    return Kind >= nkDateGroup && Kind <= nkDateGroup + 14;
}

bool IsQuickAddNode(int Kind) {
    return Kind == nkQuickAdd || Kind == nkQuickAddEditing;
}

namespace {

// The live notes window, or null. The window does not belong to this pointer: the constructor sets
// it, the destructor clears it, and the plain functions and hooks below reach the window through
// it and have to test it.
TNotesForm* NotesFrmInstance = nullptr;

void NotesFrmResetUndo() {
    // Registered in UpdateData as a plain function for dbeStopThreads, so it has no window to go
    // by and finds the stack through the static member.
    if (TNotesForm::NotesUndoStack) TNotesForm::NotesUndoStack->Reset();
}

// The notes window when it is the active module of a visible main window;
// without a main window (tests) the live window while it is visible.
TNotesForm* NotesFrmActive() {
    // The main window's active form decides. The cast answers null while another module is in
    // front, so a notes window that still lives behind it does not count as active.
    if (auto* main = ShellMainWindow()) {
        if (!main->Widget()->isVisible()) return nullptr;
        return dynamic_cast<TNotesForm*>(main->ActiveForm());
    }
    return NotesFrmInstance && NotesFrmInstance->isVisible() ? NotesFrmInstance : nullptr;
}

void NotesFrmAlert(const QString& EventName) {
    // A database event that comes while there is no notes window is dropped; a new window starts
    // with NotesChanged set and loses nothing by it.
    if (NotesFrmInstance) NotesFrmInstance->NotesEventAlert(EventName);
}

QAction* NotesFrmAction(QWidget* Owner, const char* Name, int Text) {
    return NewLocalizedAction(Owner, Name, Text);
}

QWidget* NotesFrmPanel(QWidget* Parent, const char* Name) {
    auto* w = new QWidget(Parent);
    w->setObjectName(QString::fromLatin1(Name));
    return w;
}

QTimer* NotesFrmTimer(QObject* Owner, const char* Name, int Ms) {
    auto* t = new QTimer(Owner);
    t->setObjectName(QString::fromLatin1(Name));
    t->setInterval(Ms);
    // One shot is the rule for this window's timers: starting one again puts its work off, so a
    // burst of changes ends in one run. FormCreate makes the scroll timer the exception.
    t->setSingleShot(true);
    return t;
}

QMenu* NotesFrmMenu(QWidget* Owner, const char* Name) {
    auto* m = new QMenu(Owner);
    m->setObjectName(QString::fromLatin1(Name));
    return m;
}

// A toolbar item carries its tag for the toolbar layout texts.
void NotesFrmToolbarItem(QAction* Item, qint64 Tag) {
    // The item's present data is read first and written back whole, so only the tag changes and
    // the other fields keep their values.
    TMenuItemData data = MenuItemData(Item);
    data.Tag = Tag;
    SetMenuItemData(Item, data);
}

void NotesFrmClearFind(TMySearchEdit* Box) {
    // With the signals blocked the clearing does not run FindCBChange, which is there for text the
    // user types. The callers load the list themselves afterwards, so they need no search started
    // from here.
    Box->blockSignals(true);
    Box->clear();
    Box->blockSignals(false);
}

} // namespace

TNotesForm* NotesFormInstance() {
    return NotesFrmInstance;
}

TNotesForm::TNotesForm(QWidget* Parent) : TSyncForm(Parent) {
    setObjectName(QStringLiteral("NotesForm"));
    FormCreate();
    // Set only once FormCreate has returned. When that throws, no pointer to a half-built window
    // stays behind, and an event raised during the building finds no window.
    NotesFrmInstance = this;
}

TNotesForm::~TNotesForm() {
    FormDestroy();
    // A window created later may have taken the pointer over already, so it is cleared only while
    // it still names this one.
    if (NotesFrmInstance == this) NotesFrmInstance = nullptr;
}

void TNotesForm::LoadLog(const QString& Text) {
    if (LoadLogHook) LoadLogHook(Text);
    AddLog(Text);
}

bool TNotesForm::Ask(const QString& Text) {
    // Any answer but Yes counts as a refusal, so a caller can go straight from this result to the
    // step it asked about.
    return ShowMessageBoxOwned(this, Text, GetLangStr(82), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void TNotesForm::ShowError(const QString& Text) {
    AddLog(Text);
    ShowMessageBoxOwned(this, Text, GetLangStr(81), MB_OK | MB_ICONWARNING);
}

// ---- Creation -------------------------------------------------------------------

void TNotesForm::FormCreate() {
    TDatabase* db = MainDatabase();
    // Tested before any widget is made: the lists created further down are bound to this database
    // by reference and cannot do without it.
    if (!db) throw EVexaError(QStringLiteral("The notes module needs an open database"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildTop();
    layout->addWidget(TopPan);
    CustomizedPnl = NotesFrmPanel(this, "CustomizedPnl");
    auto* custLayout = new QHBoxLayout(CustomizedPnl);
    custLayout->setContentsMargins(6, 2, 2, 2);
    CustomizedLbl = new QLabel(CustomizedPnl);
    CustomizedLbl->setObjectName(QStringLiteral("CustomizedLbl"));
    custLayout->addWidget(CustomizedLbl, 1);
    CustHideBtn = new QToolButton(CustomizedPnl);
    CustHideBtn->setObjectName(QStringLiteral("CustHideBtn"));
    custLayout->addWidget(CustHideBtn);
    CustomizedPnl->setFixedHeight(28);
    CustomizedPnl->hide();
    layout->addWidget(CustomizedPnl);
    NotesNavPnl = NotesFrmPanel(this, "NotesNavPnl");
    auto* navLayout = new QHBoxLayout(NotesNavPnl);
    navLayout->setContentsMargins(2, 2, 2, 2);
    // Each pair holds the address of a member pointer, so the loop fills the members themselves.
    // The order of the pairs is the order of the buttons on the bar.
    for (auto [button, name] : {std::pair{&NotesNavBackBtn, "NotesNavBackBtn"},
                                std::pair{&NotesNavFwdBtn, "NotesNavFwdBtn"},
                                std::pair{&NotesNavDropBtn, "NotesNavDropBtn"}}) {
        *button = new QToolButton(NotesNavPnl);
        (*button)->setObjectName(QString::fromLatin1(name));
        (*button)->setAutoRaise(true);
        navLayout->addWidget(*button);
    }
    SetTag(NotesNavDropBtn, -487);
    NotesNavPM = NotesFrmMenu(this, "NotesNavPM");
    NotesNavDropBtn->setMenu(NotesNavPM);
    NotesNavDropBtn->setPopupMode(QToolButton::InstantPopup);
    // Its caption with the drop glyph at its right; the glyph stands for
    // the menu arrow.
    NotesNavDropBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    NotesNavDropBtn->setLayoutDirection(Qt::RightToLeft);
    NotesNavDropBtn->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    PathFramePnl = NotesFrmPanel(NotesNavPnl, "PathFramePnl");
    navLayout->addWidget(PathFramePnl, 1);
    NotesNavPnl->setFixedHeight(32);
    layout->addWidget(NotesNavPnl);
    // This call and the next one create TreesPan, Notes2Pan and PreviewPnl, which the splitters
    // below take in, so both must come before the splitters are filled.
    BuildLists();
    BuildPreview();
    auto* outer = new QSplitter(Qt::Horizontal, this);
    outer->setObjectName(QStringLiteral("NotesSplit"));
    outer->setHandleWidth(3);
    // No pane can be dragged shut, so the minimum widths that UpdateData works out hold against
    // the mouse too.
    outer->setChildrenCollapsible(false);
    outer->addWidget(TreesPan);
    NotesPan = NotesFrmPanel(this, "NotesPan");
    auto* notesLayout = new QHBoxLayout(NotesPan);
    notesLayout->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QSplitter(Qt::Horizontal, NotesPan);
    inner->setObjectName(QStringLiteral("NotesInnerSplit"));
    inner->setHandleWidth(3);
    inner->setChildrenCollapsible(false);
    inner->addWidget(Notes2Pan);
    inner->addWidget(PreviewPnl);
    notesLayout->addWidget(inner);
    outer->addWidget(NotesPan);
    // Qt keeps a handle for each pane and hides the one with index 0; the visible bar between the
    // two panes is handle 1.
    outer->handle(1)->setObjectName(QStringLiteral("Splitter2"));
    inner->handle(1)->setObjectName(QStringLiteral("Splitter1"));
    layout->addWidget(outer, 1);

    // The seven timers, all stopped.
    NoteSwitchTimer = NotesFrmTimer(this, "NoteSwitchTimer", 500);
    ShowNoteTimer = NotesFrmTimer(this, "ShowNoteTimer", 100);
    ScrollTimer = NotesFrmTimer(this, "ScrollTimer", 25);
    // This timer has to repeat: the list goes on scrolling while the mouse rests near an edge
    // during a drag. The drag callbacks set in BuildLists stop it.
    ScrollTimer->setSingleShot(false);
    DragActionTimer = NotesFrmTimer(this, "DragActionTimer", 50);
    ShowNotesTimer = NotesFrmTimer(this, "ShowNotesTimer", 200);
    QFTimer = NotesFrmTimer(this, "QFTimer", 500);
    CountWordsTimer = NotesFrmTimer(this, "CountWordsTimer", 300);
    connect(NoteSwitchTimer, &QTimer::timeout, this, [this] { NoteSwitchTimerTimer(); });
    connect(ShowNoteTimer, &QTimer::timeout, this, [this] { ShowNoteTimerTimer(); });
    connect(ScrollTimer, &QTimer::timeout, this, [this] { ScrollTimerTimer(); });
    connect(DragActionTimer, &QTimer::timeout, this, [this] { DragActionTimerTimer(); });
    connect(ShowNotesTimer, &QTimer::timeout, this, [this] { ShowNotesTimerTimer(); });
    connect(QFTimer, &QTimer::timeout, this, [this] { QFTimerTimer(); });
    connect(CountWordsTimer, &QTimer::timeout, this, [this] { CountWordsTimerTimer(); });
    // The pop-up menus the other parts fill.
    CustomizedPM = NotesFrmMenu(this, "CustomizedPM");
    NotesPathPM = NotesFrmMenu(this, "NotesPathPM");
    CustToolbarPM = NotesFrmMenu(this, "CustToolbarPM");
    FiltersPM = NotesFrmMenu(this, "FiltersPM");
    // The four filter entries start without a caption. Their HelpContext, 0 to 3, is the link to
    // the text: LanguageChanged reads it back to pick the matching part of string 996.
    for (int k = 0; k < 4; ++k) {
        QAction* item = FiltersPM->addAction(QString());
        TMenuItemData data;
        data.HelpContext = k;
        SetMenuItemData(item, data);
    }

    // ActionList1.
    AddToRootAction = NotesFrmAction(this, "AddToRoot", 0);
    AddAsChildAction = NotesFrmAction(this, "AddAsChild", 0);
    AddAsSiblingAction = NotesFrmAction(this, "AddAsSibling", 0);
    RightAction = NotesFrmAction(this, "Right", 0);
    LeftAction = NotesFrmAction(this, "Left", 0);
    UpAction = NotesFrmAction(this, "Up", 0);
    DownAction = NotesFrmAction(this, "Down", 0);
    ExpandCollapseAllAction = NotesFrmAction(this, "ExpandCollapseAll", 0);
    WordWrapAction = NotesFrmAction(this, "WordWrap", 0);
    FilterAllAction = NotesFrmAction(this, "FilterAll", 0);
    FilterFavoriteAction = NotesFrmAction(this, "FilterFavorite", 0);
    FilterViewedAction = NotesFrmAction(this, "FilterViewed", 0);
    FilterModifiedAction = NotesFrmAction(this, "FilterModified", 0);
    ReadOnlyAction = NotesFrmAction(this, "ReadOnly", 0);
    AccessToggleAction = NotesFrmAction(this, "AccessToggle", 0);
    FindNextAction = NotesFrmAction(this, "FindNext", 0);
    InsDateTimeAction = NotesFrmAction(this, "InsDateTime", 0);
    InsDateTimeDialogAction = NotesFrmAction(this, "InsDateTimeDialog", 0);
    DeleteAction = NotesFrmAction(this, "Delete", 0);
    connect(InsDateTimeAction, &QAction::triggered, this, [this] { InsDateTimeExecute(false); });
    connect(InsDateTimeDialogAction, &QAction::triggered, this, [this] { InsDateTimeExecute(true); });
    BuildCommands();
    BuildAttributeCommands();
    InstallFindWordsAndDrags();
    // The menu comes from BuildTop and the actions from the block above, so this can only stand
    // after both.
    AddPM->addAction(AddAsChildAction);
    AddPM->addAction(AddAsSiblingAction);

    // Counts; the find box marks that it holds text.
    FItemCounts.clear();
    FWordCounts.clear();
    FindCB->SetHasTextBorderColor(TColor(clHighlight));
    // The toolbar's layout.
    const QString order = Settings::Notes::MainToolbarOrder;
    // The entries are the tags given to the toolbar items, such as -1924 for FilterTBSMI. An empty
    // setting stands for the built-in order; a stored order is applied only when the bar does not
    // have it already, which saves building the bar again.
    if (order.isEmpty())
        SetToolbarLayout(TopTB, QStringLiteral("-413,-415,-1922,-1923,-1936,-1937,2,-4000,-527,-469,-1924,-6042"),
                         false, false);
    else if (GetToolbarLayout(TopTB, false) != order) SetToolbarLayout(TopTB, order, false, false);
    // The quick-add row's note.
    FAddNewList = std::make_unique<TNoteList>(*db);
    // The blank note lives in a list of its own. It is no member of FView's notes, so counting,
    // loading or storing those does not touch it.
    NewAddNewNote();
    FQFParents.clear();
    // The header and the editor.
    if (HeaderTEF) {
        HeaderTEF->FCapitalizeable = true;
        HeaderTEF->FSingleLine = true;
        HeaderTEF->SetText(QString());
    }
    FDragTabNoteID = FDragTabID = -1;
    // The lists over the main database.
    FAccounts = std::make_unique<TAccountList>(*db, itNote);
    FView = std::make_unique<TNoteView>(*db, false, false);
    // What the editor stores reaches the list through its copy of the note;
    // the row follows once the store has ended.
    FNoteStoredListener = FView->Notes().OnStore.Connect([this](TVexaItem& Item) {
        // The work is put off with the note's id and not its address, since the note may have left
        // the list by the time the event loop gets to it. For the same reason the two flags are
        // tested in the delayed call and not here. With the window as the timer's context, the
        // call is dropped when the window is destroyed first.
        QTimer::singleShot(0, this, [this, id = Item.idItem()] {
            if (!FInDestroy && !FLoading) NoteStored(id);
        });
    });
    FTrees = std::make_unique<TNoteTreeInfoList>(*db);
    FNoteIcons = std::make_unique<TNoteIconList>(*db);
    // The AI filter, when the AI host made one.
    TAIFilterParts ai = AIFilterNew(vmNotes);
    // Either part may be null when there is no AI host. The window then works without the filter,
    // so each is tested before it is used.
    FAIFilter = std::move(ai.Filter);
    FAIFilterMenu = std::move(ai.Menu);
    if (FAIFilter) FAIFilter->OnChange = [this] { LoadNotes(false, QString()); };
    if (FAIFilterMenu) {
        FAIFilterMenu->Create();
        FAIFilterMenu->Attach(FiltersPM);
    }
    // The recent searches.
    FindCB->SetButtonToTheRight(true);
    FindCB->SetListItems(UIValues::SearchHistory::NotesFind.Get());
    // Captions in the current language.
    LanguageChanged();
    FSelectedID.clear();
    FTreeSelectedID.clear();
    // One registration per connection.
    db->AddEventAlert(QStringLiteral("NOTE,NOTETREE,REMINDER"), &NotesFrmAlert);
    // The note history starts empty.
    FHistory.clear();
    // Minus one means that no entry is current. ShowNote takes it as the sign to start a new
    // history with the note it shows.
    FHistoryCurrent = -1;
    // The new window has read nothing. With this mark and an empty list, UpdateData reads all
    // notes and then does the steps that would otherwise follow a background refresh.
    NotesChanged = true;
    BuildNavigationAndFilters();
    BuildMenuBar();
    UpdateColors();
}

void TNotesForm::BuildTop() {
    TopPan = NotesFrmPanel(this, "TopPan");
    TopPan->setFixedHeight(26);
    auto* topLayout = new QHBoxLayout(TopPan);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    TopTB = new QToolBar(TopPan);
    TopTB->setObjectName(QStringLiteral("TopTB"));
    TopTB->addSeparator();
    AddPM = NotesFrmMenu(this, "AddPM");
    AddBtn = new QToolButton(TopTB);
    AddBtn->setObjectName(QStringLiteral("AddBtn"));
    AddBtn->setPopupMode(QToolButton::MenuButtonPopup);
    AddBtn->setMenu(AddPM);
    SetTag(AddBtn, -2222);
    // The button only triggers the action, so a click and the key that ApplyShortcuts gives the
    // action run the same command.
    connect(AddBtn, &QToolButton::clicked, this, [this] { AddToRootAction->trigger(); });
    // QToolBar::addWidget answers the toolbar's own action for the button. The toolbar layout
    // works on those actions, so this one needs the tag as well as the button.
    NotesFrmToolbarItem(TopTB->addWidget(AddBtn), -2222);
    FilterTBSMI = new QToolButton(TopTB);
    FilterTBSMI->setObjectName(QStringLiteral("FilterTBSMI"));
    FilterTBSMI->setPopupMode(QToolButton::InstantPopup);
    SetTag(FilterTBSMI, -1924);
    NotesFrmToolbarItem(TopTB->addWidget(FilterTBSMI), -1924);
    topLayout->addWidget(TopTB, 1);
    FindLbl = new QLabel(TopPan);
    FindLbl->setObjectName(QStringLiteral("FindLbl"));
    FindLbl->hide();
    topLayout->addWidget(FindLbl);
    Top2TB = new QToolBar(TopPan);
    Top2TB->setObjectName(QStringLiteral("Top2TB"));
    FindFieldsPM = NotesFrmMenu(this, "FindFieldsPM");
    RecentSMI = FindFieldsPM->addMenu(GetLangStr(10487));
    RecentSMI->setObjectName(QStringLiteral("RecentSMI"));
    connect(RecentSMI, &QMenu::aboutToShow, this, [this] { RecentSMIPopup(); });
    FindFieldsPM->addSeparator();
    for (int k = 0; k < 4; ++k) {
        QAction* item = FindFieldsPM->addAction(QString());
        item->setObjectName(QStringLiteral("FindField%1MI").arg(k));
        item->setCheckable(true);
        // The fields are numbered from 2: the first item passes 2 and the last one 5. The index is
        // captured by value because the loop variable is long gone when the item is clicked.
        connect(item, &QAction::triggered, this, [this, k] { FindPopupClick(k + 2); });
        FindFieldItems << item;
    }
    SetTag(FindFieldItems[0], -208);
    SetTag(FindFieldItems[3], -225);
    FindFieldsPM->addSeparator();
    WithParentsMI = FindFieldsPM->addAction(GetLangStr(525));
    WithParentsMI->setObjectName(QStringLiteral("WithParentsMI"));
    WithParentsMI->setCheckable(true);
    SetTag(WithParentsMI, -525);
    connect(WithParentsMI, &QAction::triggered, this, [this] { WithParentsMIClick(); });
    FindFieldsPM->addSeparator();
    AdvSearchMI = FindFieldsPM->addAction(GetLangStr(3214));
    AdvSearchMI->setObjectName(QStringLiteral("AdvSearchMI"));
    SetTag(AdvSearchMI, -3214);
    connect(FindFieldsPM, &QMenu::aboutToShow, this, [this] { FindFieldsPMPopup(); });
    FindCB = new TMySearchEdit(Top2TB);
    FindCB->setObjectName(QStringLiteral("FindCB"));
    FindCB->setFixedWidth(205);
    FindCB->SetPopup(FindFieldsPM);
    connect(FindCB, &QLineEdit::textChanged, this, [this] { FindCBChange(); });
    connect(FindCB, &QLineEdit::editingFinished, this, [this] { FindCBExit(); });
    Top2TB->addWidget(FindCB);
    topLayout->addWidget(Top2TB);
}

void TNotesForm::BuildLists() {
    TreesPan = NotesFrmPanel(this, "TreesPan");
    auto* treesLayout = new QVBoxLayout(TreesPan);
    treesLayout->setContentsMargins(0, 0, 0, 0);
    treesLayout->setSpacing(0);
    FilterPan = NotesFrmPanel(TreesPan, "FilterPan");
    auto* filterLayout = new QVBoxLayout(FilterPan);
    filterLayout->setContentsMargins(0, 0, 0, 0);
    FilterVT = new QTreeView(FilterPan);
    FilterVT->setObjectName(QStringLiteral("FilterVT"));
    FilterVT->setHeaderHidden(true);
    filterLayout->addWidget(FilterVT);
    treesLayout->addWidget(FilterPan);
    TreesVT = new TNotesTreesView(TreesPan);
    TreesVT->setObjectName(QStringLiteral("TreesVT"));
    FTreesModel = new TNodeTreeModel(1, TreesVT);
    TreesVT->setModel(FTreesModel);
    TreesVT->setItemDelegate(new TNotesTreesDelegate(this, TreesVT));
    // The count hint and the add row's link pointer follow the mouse.
    TreesVT->viewport()->installEventFilter(this);
    // Runs each time the current notebook row changes. The note left behind is remembered first,
    // while the list still shows the old notebook; after TreesVTFocusChanged the focused note
    // could be another one. Top rows have no parent and hold no notebook, so they are passed over,
    // and while the notebooks load the row moves without the user, which must not overwrite what
    // was remembered.
    connect(TreesVT->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& Current, const QModelIndex& Previous) {
                // The notebook left remembers the note it showed.
                if (!FTreesLoading && !FInDestroy && Previous.isValid() && Previous.parent().isValid())
                    if (auto* tree = dynamic_cast<TTreeInfo*>(NodeObject(Previous).Item))
                        if (TNote* note = FocusedNote()) tree->SetSelectedItem(note->idItem());
                TreesVTFocusChanged(Current);
            });
    treesLayout->addWidget(TreesVT, 1);
    BuildTreePM();

    Notes2Pan = NotesFrmPanel(this, "Notes2Pan");
    auto* notes2Layout = new QVBoxLayout(Notes2Pan);
    notes2Layout->setContentsMargins(0, 0, 0, 0);
    notes2Layout->setSpacing(0);
    NotesAddNewPan = NotesFrmPanel(Notes2Pan, "NotesAddNewPan");
    auto* addLayout = new QVBoxLayout(NotesAddNewPan);
    addLayout->setContentsMargins(0, 0, 0, 0);
    NotesAddNewVT = new QTreeView(NotesAddNewPan);
    NotesAddNewVT->setObjectName(QStringLiteral("NotesAddNewVT"));
    NotesAddNewVT->setHeaderHidden(true);
    NotesAddNewVT->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    addLayout->addWidget(NotesAddNewVT);
    notes2Layout->addWidget(NotesAddNewPan);
    NotesVT = new TNotesTreeView(Notes2Pan);
    NotesVT->setObjectName(QStringLiteral("NotesVT"));
    FNotesModel = new TNodeTreeModel(1, NotesVT);
    // The shown count is counted again after any change of the rows, unless
    // the change says by how much it changed it.
    const auto rowsChanged = [this] {
        // Minus one marks the count as not known. This runs inside the model's signal, so code
        // that knows the new count has to set it after the change; a value set before it would be
        // lost here.
        FShownNotes = -1;
        FRowsFollowParents = false;
    };
    for (auto changed : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(FNotesModel, changed, this, rowsChanged);
    connect(FNotesModel, &QAbstractItemModel::rowsMoved, this, rowsChanged);
    connect(FNotesModel, &QAbstractItemModel::modelReset, this, rowsChanged);
    // Ten thousand rows are laid out again on every row added or removed:
    // leaves say they have no children, so the layout looks nothing up for them.
    FNotesModel->SetMarkLeaves(true);
    NotesVT->setModel(FNotesModel);
    NotesVT->setItemDelegate(new TNotesTreeDelegate(this, NotesVT));
    NotePM = NotesFrmMenu(this, "NotePM");
    connect(NotesVT->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& Current) {
        // A load moves the current row while it builds the list. Without this test each such move
        // would be taken for the user going to another note.
        if (!FLoading) NotesVTFocusChanged(Current);
    });
    connect(NotesVT, &QTreeView::expanded, this, [this](const QModelIndex& N) { NotesVTExpandedCollapsed(N, true); });
    connect(NotesVT, &QTreeView::collapsed, this, [this](const QModelIndex& N) { NotesVTExpandedCollapsed(N, false); });
    connect(NotesVT, &QTreeView::doubleClicked, this, [this](const QModelIndex& N) { NotesVTDblClick(N); });
    // Both objects are watched because Qt sends them different events: key presses reach the view
    // itself, mouse moves, leaving and resizing reach its viewport.
    NotesVT->installEventFilter(this);
    NotesVT->viewport()->installEventFilter(this);
    FNotesModel->SetEditable(true);
    // Scrolling by rows: the scroll range needs no height of rows off screen,
    // so a load measures only what it shows.
    NotesVT->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    NotesVT->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    auto* view = static_cast<TNotesTreeView*>(NotesVT);
    view->OnDragOver = [this](const QMimeData* D, const QModelIndex& T, bool C) { return NotesVTDragOver(D, T, C); };
    view->OnDragDrop = [this](const QMimeData* D, const QModelIndex& T, bool C) {
        // The scrolling ends before the drop is carried out, so the rows do not move on under the
        // target while notes are being placed.
        ScrollTimer->stop();
        NotesVTDragDrop(D, T, C);
    };
    view->OnDragLeave = [this] { ScrollTimer->stop(); };
    view->OnDragMove = [this](const QPoint& Pos) {
        // Near the edges the list scrolls while the drag waits.
        const int zone = std::min(NotesVT->sizeHintForRow(0) > 0 ? NotesVT->sizeHintForRow(0) : 20,
                                  NotesVT->viewport()->height() / 3);
        // The zone is one row high, or 20 when there is no row to measure, but at most a third of
        // the viewport, so a low list keeps a middle part without scrolling. With rows of 24 and a
        // viewport of 300 the list scrolls down from y = 276 on (tag 2) and up as far as y = 24
        // (tag 1); between them the tag stays 0 and the timer stops.
        int tag = 0;
        if (Pos.y() >= NotesVT->viewport()->height() - zone) tag = 2;
        else if (Pos.y() <= zone) tag = 1;
        if (tag == 0) {
            ScrollTimer->stop();
            return;
        }
        ScrollTimer->setProperty("Tag", tag);
        // A running timer is left alone. Starting it again on each mouse move would put the next
        // tick off each time, and the list would stand still while the mouse moves.
        if (!ScrollTimer->isActive()) ScrollTimer->start();
    };
    view->OnStartDrag = [this]() -> QMimeData* {
        // The page and title are stored before the notes move.
        StoreHeaderTitle();
        RichEditFrame1->Store();
        const QString ids = GetSelectedIDs(NotesVT, false, true);
        if (ids.isEmpty()) return nullptr;
        auto* data = new QMimeData;
        // The drag carries the ids as text and no addresses, so a refresh that replaces notes
        // during the drag leaves nothing in it that points to a note that is gone.
        data->setData(QString::fromLatin1(NoteNodesMimeType), ids.toUtf8());
        return data;
    };
    view->OnClick = [this](const QPoint& Pos) { return NotesVTClick(Pos); };
    // Filter type 1 is the favourites view. The setting is tested before CountNotes, which walks
    // all the rows, so the other views do not pay for the walk on each paint. With a find text an
    // empty list has another cause, and the hint stays away.
    view->OnAfterPaint = [this](QPainter& Canvas) {
        // The favourites view without favourites says how to add one.
        if (Settings::Notes::FilterType != 1 || CountNotes() > 0 || !FindCB->text().isEmpty()) return;
        Canvas.setPen(palette().color(QPalette::PlaceholderText));
        const int inset = ScaleByDPI(20);
        Canvas.drawText(NotesVT->viewport()->rect().adjusted(inset, inset, -inset, -inset),
                        Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, GetLangStr(998));
    };
    notes2Layout->addWidget(NotesVT, 1);
}

void TNotesForm::BuildPreview() {
    PreviewPnl = NotesFrmPanel(this, "PreviewPnl");
    auto* layout = new QVBoxLayout(PreviewPnl);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    HeaderPan = NotesFrmPanel(PreviewPnl, "HeaderPan");
    // The tags strip is given the header's width less the title's on each
    // resize: its width must not hold the window's panes open.
    HeaderPan->setMinimumWidth(1);
    auto* headLayout = new QHBoxLayout(HeaderPan);
    headLayout->setContentsMargins(4, 2, 4, 2);
    HeaderTEF = new TTagEditFrame(HeaderPan);
    HeaderTEF->setObjectName(QStringLiteral("HeaderTEF"));
    HeaderTEF->FOnKeyDown = [this](QKeyEvent* Event) { return HeaderTEFKeyDown(Event); };
    // Brings the title's focus changes to eventFilter, which calls HeaderTEFEnter and
    // HeaderTEFExit; its key presses go through FormKeyDown on the same way.
    HeaderTEF->RichViewEdit()->installEventFilter(this);
    connect(HeaderTEF->RichViewEdit(), &QTextEdit::textChanged, this, [this] { HeaderTEFChange(); });
    headLayout->addWidget(HeaderTEF, 1);
    ForTagsPnl = NotesFrmPanel(HeaderPan, "ForTagsPnl");
    auto* tagsLayout = new QHBoxLayout(ForTagsPnl);
    tagsLayout->setContentsMargins(0, 0, 0, 0);
    TagsBtn = new QToolButton(ForTagsPnl);
    TagsBtn->setObjectName(QStringLiteral("TagsBtn"));
    GiveButtonIcon(TagsBtn);
    TagsBtn->setAutoRaise(true);
    tagsLayout->addWidget(TagsBtn);
    // The chips of the focused note; a change is stored at once and the
    // row is measured again (chips may move to or from a second line).
    TagsFrameNew = CreateTagsFrame(ForTagsPnl);
    // The tags strip can be missing, as can the links panel further down. Code that uses either
    // tests the pointer first.
    if (TagsFrameNew) {
        tagsLayout->addWidget(TagsFrameNew->Widget(), 1);
        TagsFrameNew->SetOnTagsChanged([this] { NoteTagsChanged(); });
    }
    connect(TagsBtn, &QToolButton::clicked, this, [this] {
        TNote* note = FocusedNote();
        // A read-only note does not get as far as the tag dialog. A note whose tags were edited
        // goes through NoteTagsChanged, the same way as a change made in the strip itself.
        if (note && !note->GetReadOnly() && CallEditItemTags(this, QCursor::pos(), *note, true)) NoteTagsChanged();
    });
    headLayout->addWidget(ForTagsPnl);
    HeaderPan->installEventFilter(this);
    layout->addWidget(HeaderPan);
    NoteTabBtnsPnl = NotesFrmPanel(PreviewPnl, "NoteTabBtnsPnl");
    auto* tabLayout = new QHBoxLayout(NoteTabBtnsPnl);
    tabLayout->setContentsMargins(4, 0, 4, 0);
    int page = 0;
    for (auto [button, name, tag] : {std::tuple{&MainTabBtn, "MainTabBtn", -417},
                                     std::tuple{&AttachmTabBtn, "AttachmTabBtn", -2300},
                                     std::tuple{&ReferencesTabBtn, "ReferencesTabBtn", -243}}) {
        *button = new QToolButton(NoteTabBtnsPnl);
        (*button)->setObjectName(QString::fromLatin1(name));
        (*button)->setAutoRaise(true);
        (*button)->setCheckable(true);
        SetTag(*button, tag);
        // The captured numbers are the indexes of the pages in PageControl1: 0 for the text, 1 for
        // the attachments, 2 for the references. The pages are added below in the same order, so a
        // change to one order needs the same change to the other.
        connect(*button, &QToolButton::clicked, this, [this, page] { MainTabBtnClick(page); });
        tabLayout->addWidget(*button);
        ++page;
    }
    tabLayout->addStretch(1);
    // A narrow editor shortens the page names instead of stacking them.
    FitButtonTexts(NoteTabBtnsPnl);
    layout->addWidget(NoteTabBtnsPnl);
    PageControl1 = new QStackedWidget(PreviewPnl);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TextTS = NotesFrmPanel(PageControl1, "TextTS");
    SetTag(TextTS, -417);
    auto* textLayout = new QVBoxLayout(TextTS);
    textLayout->setContentsMargins(0, 0, 0, 0);
    RichEditFrame1 = new TRichEditFrame(TextTS);
    RichEditFrame1->setObjectName(QStringLiteral("RichEditFrame1"));
    RichEditFrame1->FOwnerIsNotesModule = true;
    // This callback and the two exit callbacks capture the window, while the editor frame is a
    // child that is deleted after the window's own destructor has run. FormDestroy therefore sets
    // all three to null.
    RichEditFrame1->OwnerHidden = [this] { return !isVisible(); };
    RichEditFrame1->OnEditorExit = [this] { RichEditFrame1Exit(); };
    // A link followed from the editor's menu leaves the note stored first.
    RichEditFrame1->OnRichViewEditExit = [this] { RichEditFrame1->Store(); };
    RichEditFrame1->FOnInputTag = [this](QObject* Sender, const QString& Tag) { AddInputTag(Sender, Tag); };
    // A page made public changes the note's access icon in the tree.
    RichEditFrame1->FOnNoteStatusChanged = [this](TNote* Note) {
        if (Note) RemeasureNodes(QString::number(Note->idItem()));
        NotesVT->viewport()->update();
    };
    textLayout->addWidget(RichEditFrame1);
    PageControl1->addWidget(TextTS);
    AttachmTS = NotesFrmPanel(PageControl1, "AttachmTS");
    SetTag(AttachmTS, -2300);
    auto* attLayout = new QVBoxLayout(AttachmTS);
    attLayout->setContentsMargins(0, 0, 0, 0);
    AttachmFilesFrame1 = new TAttachmFilesFrame(AttachmTS);
    AttachmFilesFrame1->setObjectName(QStringLiteral("AttachmFilesFrame1"));
    attLayout->addWidget(AttachmFilesFrame1);
    PageControl1->addWidget(AttachmTS);
    ReferencesTS = NotesFrmPanel(PageControl1, "ReferencesTS");
    SetTag(ReferencesTS, -243);
    auto* refLayout = new QVBoxLayout(ReferencesTS);
    refLayout->setContentsMargins(0, 0, 0, 0);
    // Module windows store link changes at once.
    LinksFrame1 = CreateLinksPanel(ReferencesTS);
    if (LinksFrame1) refLayout->addWidget(LinksFrame1->PanelWidget());
    PageControl1->addWidget(ReferencesTS);
    // The attachments' page and its button show only while the module lists
    // its attachments there (SelectAttachmentsView).
    SetPageButtons({{TextTS, MainTabBtn}, {AttachmTS, AttachmTabBtn}, {ReferencesTS, ReferencesTabBtn}});
    connect(PageControl1, &QStackedWidget::currentChanged, this, [this] { PageControl1Change(); });
    layout->addWidget(PageControl1, 1);
    // The label stands in for PageControl1 when a search matches none of the note's pages. Both
    // have the same stretch, and ShowNote shows one and hides the other.
    NoPnl = new QLabel(PreviewPnl);
    NoPnl->setObjectName(QStringLiteral("NoPnl"));
    NoPnl->setAlignment(Qt::AlignCenter);
    NoPnl->setWordWrap(true);
    NoPnl->hide();
    layout->addWidget(NoPnl, 1);
    for (QObject* watched : std::initializer_list<QObject*>{PageControl1})
        watched->installEventFilter(this);
    // The text editor is watched as well, so FormKeyDown gets keys such as Ctrl+Tab and
    // Ctrl+PageDown before the editor can use them for the text.
    if (RichEditFrame1->RichViewEdit) RichEditFrame1->RichViewEdit->installEventFilter(this);
}

void TNotesForm::NewAddNewNote() {
    FAddNewList->Clear();
    TNote* note = FAddNewList->AddNew();
    // Both marks are cleared so that a blank note nobody has typed into does not count as changed.
    note->SetModified(false);
    note->SetUserDataModified(false);
}

// ---- Show, activate, hide, destroy ---------------------------------------------------

void TNotesForm::FormShow() {
    PageControl1->setCurrentIndex(PageControl1->currentIndex());
    RichEditFrame1->UpdateScaleControls();
    // Done on each showing because the split is worked out from the splitter's real size, which
    // may have changed, or not have been known, when UpdateData ran.
    ApplySplitMode();
    // A window that has not read its notes yet reads them all in the data
    // update that follows its showing: a refresh beside it would read them
    // a second time.
    if (NotesChanged && !FView->Notes().IsEmpty() && MainDatabase() && MainDatabase()->Connected())
        ModuleRefresh::StartRefreshThread(FView->Notes(), this);
}

void TNotesForm::FormActivate() {
    NotesVT->viewport()->update();
    CountWordsTimerTimer();
}

void TNotesForm::FormHide() {
    FFocusNoteID = 0;
    // The refresh works on FView's notes, so it is called off before the window goes out of use.
    // When NotesChanged is still set at the next showing, FormShow starts a new one.
    ModuleRefresh::CancelRefreshThreads(&FView->Notes());
    FreeSearchView();
    ReleaseStatusPanels();
    // Without this a delayed show, search or word count would still run after the window has gone
    // from view.
    for (QTimer* t : {ShowNoteTimer, ShowNotesTimer, QFTimer, ScrollTimer, NoteSwitchTimer, CountWordsTimer}) t->stop();
}

// Takes the window apart while its widgets still exist, and the order matters. First goes whatever
// could call back into the window: the refresh, the store listener, the view's signals and the
// editor's callbacks. The frames are closed next, and the rows are cleared before the lists they
// point into are destroyed with the members.
void TNotesForm::FormDestroy() {
    // Set before anything else: the delayed and connected handlers look at it, and none of the
    // steps below may wake them.
    FInDestroy = true;
    ReleaseStatusPanels();
    // Read before the rows are cleared, since an empty list has its scroll bar at 0. The value is
    // static and so survives this window.
    NotesScrollOffset = NotesVT->verticalScrollBar()->value();
    ModuleRefresh::CancelRefreshThreads(&FView->Notes());
    FNoteStoredListener.Disconnect();
    // Clearing the rows moves the current index. With these connections cut, that no longer looks
    // like the user changing the note or the notebook.
    NotesVT->selectionModel()->disconnect(this);
    TreesVT->selectionModel()->disconnect(this);
    NotesVT->disconnect(this);
    // Emptied before Done, so closing the editor cannot ask a window that is half taken apart to
    // store or to answer whether it is hidden.
    RichEditFrame1->OnEditorExit = nullptr;
    RichEditFrame1->OnRichViewEditExit = nullptr;
    RichEditFrame1->OwnerHidden = nullptr;
    ReleaseEditorStrip();
    RichEditFrame1->Done();
    AttachmFilesFrame1->Done();
    if (LinksFrame1) LinksFrame1->DonePanel();
    if (TagsFrameNew) TagsFrameNew->UpdateTags(nullptr, true, nullptr, false);
    // The models point into the lists: they go first.
    FNotesModel->Clear();
    FTreesModel->Clear();
    FAIFilterMenu.reset();
    FAIFilter.reset();
    if (LastShownNoteID) LastShownNoteID = 0;
}

void TNotesForm::showEvent(QShowEvent* Event) {
    TSyncForm::showEvent(Event);
    FormShow();
}

void TNotesForm::hideEvent(QHideEvent* Event) {
    FormHide();
    TSyncForm::hideEvent(Event);
}

bool TNotesForm::event(QEvent* Event) {
    // The WM_NOTES_ numbers are posted as event types of this program. The cast to int lets them
    // stand as cases beside the values of QEvent::Type.
    switch (int(Event->type())) {
    // When a load is under way the event is posted again after 50 ms, and again for as long as the
    // load lasts. The window is the timer's context, so the waiting ends with the window.
    case WM_NOTES_SYNCFINISHED:
        // A load yields to the event loop: the merge waits until it ends.
        if (FLoading || FTreesLoading)
            QTimer::singleShot(50, this, [this] { QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_NOTES_SYNCFINISHED))); });
        else WMSyncFinished();
        return true;
    case WM_NOTES_ATTACHMCHANGED: WMAttachmentsChanged(); return true;
    case WM_NOTES_RELOAD:
        if (MainDatabase() && MainDatabase()->Connected() && !FLoading) {
            // The order counts: the focused note is put into its notebook, the notebooks are
            // stored with it, and only then are they read again. Loading first would replace the
            // notebooks before the note was remembered.
            RememberFocusedNote();
            FTrees->Store(false);
            LoadTrees(QString());
        }
        return true;
    case QEvent::WindowActivate: FormActivate(); break;
    default: break;
    }
    return TSyncForm::event(Event);
}

// Gets the events of each widget that installed the window as its filter. Only a key that
// FormKeyDown uses up is held back; the other events are acted on and still reach their widget.
// The pointers are tested because the filter is installed while the window is being built, when
// some of the widgets do not exist yet.
bool TNotesForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress) {
        if (FormKeyDown(static_cast<QKeyEvent*>(Event))) return true;
    } else if (NotesVT && Watched == NotesVT->viewport() && Event->type() == QEvent::MouseMove) {
        NotesVTMouseMove(static_cast<QMouseEvent*>(Event)->position().toPoint());
    } else if (TreesVT && Watched == TreesVT->viewport() && Event->type() == QEvent::MouseMove) {
        TreesVTMouseMove(static_cast<QMouseEvent*>(Event)->position().toPoint());
    } else if (TreesVT && Watched == TreesVT->viewport() && Event->type() == QEvent::Leave) {
        HideItemHint();
    } else if (NotesVT && Watched == NotesVT->viewport() && Event->type() == QEvent::Leave) {
        HideItemHint();
        FHintID = 0;
    } else if (NotesVT && Watched == NotesVT->viewport() && Event->type() == QEvent::Resize) {
        // Rows are measured again when the width changed since the last
        // full measure.
        if (NotesVT->viewport()->width() != FListWidth) {
            FListWidth = NotesVT->viewport()->width();
            RemeasureNodes(QString());
        }
    } else if (Watched == HeaderPan && Event->type() == QEvent::Resize) {
        HeaderPanResize();
    } else if (HeaderTEF && Watched == HeaderTEF->RichViewEdit()) {
        if (Event->type() == QEvent::FocusIn) HeaderTEFEnter();
        else if (Event->type() == QEvent::FocusOut) HeaderTEFExit();
    }
    return TSyncForm::eventFilter(Watched, Event);
}

void TNotesForm::keyPressEvent(QKeyEvent* Event) {
    // Reached by keys that a child has ignored, also by those of children that are not watched by
    // eventFilter. A key that FormKeyDown does not use goes on to the base class.
    if (FormKeyDown(Event)) return;
    TSyncForm::keyPressEvent(Event);
}

// Called through NotesFrmAlert with the name of a database event. Note and reminder events lead to
// a background refresh of the notes, notebook events to a reload of the notebooks.
void TNotesForm::NotesEventAlert(const QString& EventName) {
    TNotesForm* active = NotesFrmActive();
    if (EventName == u"NOTE" || EventName == u"REMINDER") {
        // Set for a window in the background too. Such a window does no more than this now, and
        // the work is made up for when it is shown.
        NotesChanged = true;
        if (active != this) return;
        if (TNote* edited = RichEditFrame1->FNote) {
            // The editor has its own copy of the note, so the list's note is looked up by id; the
            // index is below 0 when it is not in the list. When the editor's copy was changed
            // later than the list's, FSearchChanged records that the list is behind.
            const qsizetype i = FView->Notes().IndexOfItem(edited->idItem());
            if (i >= 0 && FView->Notes().Get(i)->LastChanged() < edited->LastChanged()) FSearchChanged = true;
        }
        ModuleRefresh::StartRefreshThread(FView->Notes(), this);
    } else if (EventName == u"NOTETREE") {
        // Posted and not called, so the reload runs from the event loop, after the database event
        // has been dealt with and the caller has returned.
        if (active == this) QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_NOTES_RELOAD)));
    }
}

// ---- Operations -----------------------------------------------------------------------

TNote* TNotesForm::NoteOfNode(const QModelIndex& Node) const {
    if (!Node.isValid()) return nullptr;
    // The mark and the object are read from column 0, so an index from another column is first
    // moved to the start of its row.
    const QModelIndex first = Node.siblingAtColumn(0);
    // This test is what makes the static cast below valid. Date groups and the quick-add row have
    // other marks and answer null here.
    if (NodeMark(first) != nkNote) return nullptr;
    // Note rows hold notes only.
    return static_cast<TNote*>(NodeObject(first).Item);
}

TNote* TNotesForm::FocusedNote() const {
    return NoteOfNode(NotesVT->currentIndex());
}

TTreeInfo* TNotesForm::SelectedTree() const {
    const QModelIndex node = TreesVT->currentIndex();
    // Null for a top row, which stands for an account or is the add row, and for no current row at
    // all. The cast also answers null when a lower row holds something other than a notebook, so
    // callers have one test to make.
    if (!node.isValid() || !node.parent().isValid()) return nullptr;
    return dynamic_cast<TTreeInfo*>(NodeObject(node).Item);
}

bool TNotesForm::SelectedTreeReadOnly() const {
    TTreeInfo* tree = SelectedTree();
    return tree && tree->GetReadOnly();
}

qint32 TNotesForm::SelectedTreeID() const {
    TTreeInfo* tree = SelectedTree();
    // Zero stands for no notebook selected; callers such as GetSelection compare with it before
    // they go on.
    return tree ? qint32(tree->idItem()) : 0;
}

// Climbs from the current row to its top row and takes the account there. With no current row it
// starts at the first row. An empty tree, the add row and a row without an account all answer
// account 1, so callers always get an id to work with.
qint32 TNotesForm::SelectedAccountID() const {
    QModelIndex node = TreesVT->currentIndex();
    if (!node.isValid()) node = FTreesModel->index(0, 0);
    if (!node.isValid()) return 1;
    while (node.parent().isValid()) node = node.parent();
    if (NodeMark(node) == nkTreeAdd) return 1;
    const TNodeObject object = NodeObject(node);
    return object.Account ? object.Account->idAccount() : 1;
}

// Before the tree has a current row, the selection stored with the view stands in for it, so
// UpdateData can hand LoadTrees the notebook of the last session. That holds only below filter
// type 0, where a notebook and not a filter is shown.
QString TNotesForm::GetSelectedTreeIDs() const {
    if (TreesVT->currentIndex().isValid()) return GetSelectedIDs(TreesVT, false, false);
    if (FView->SelectedID() != 0 && Settings::Notes::FilterType < 0) return QString::number(FView->SelectedID());
    return QString();
}

// The selected notebook is used only when it can be written to. With a read-only one, or with an
// account row selected, a writable notebook of the same account is asked for, since a new note has
// to be stored there.
qint32 TNotesForm::GetDefaultidTree() {
    TTreeInfo* tree = SelectedTree();
    if (tree && !tree->GetReadOnly()) return qint32(tree->idItem());
    return GetWritableNoteTree(*MainDatabase(), SelectedAccountID(), false, true);
}

int TNotesForm::CountNotes() const {
    int count = 0;
    // Notes stand below groups and below other notes, so the whole tree is walked and only note
    // rows are counted. A group with two notes, one of which has a child, gives 3. The lambda
    // calls itself, which is why it is kept in a std::function.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& Parent) {
        for (int r = 0; r < FNotesModel->rowCount(Parent); ++r) {
            const QModelIndex node = FNotesModel->index(r, 0, Parent);
            if (NodeMark(node) == nkNote) ++count;
            walk(node);
        }
    };
    walk(QModelIndex());
    return count;
}

void TNotesForm::RememberFocusedNote() {
    TTreeInfo* tree = SelectedTree();
    TNote* note = FocusedNote();
    // Changes only the notebook in memory; the callers write it with FTrees->Store. An id of 0 or
    // below belongs to no stored notebook, so nothing is remembered for it.
    if (tree && tree->idItem() > 0 && note) tree->SetSelectedItem(note->idItem());
}

// ---- Module slots ----------------------------------------------------------------------

TUndoStack* TNotesForm::GetUndoStack() {
    // Null until the first UpdateData has made the stack, so callers have to allow for that.
    return NotesUndoStack.get();
}

// Fits the window to the settings and reads its data again. It runs more than once on the same
// window, for instance from AddNote when a filter has to be left, so each step replaces what the
// last run set and adds nothing to it.
void TNotesForm::UpdateData() {
    TDatabase* db = MainDatabase();
    if (!db) return;
    // One undo stack for the module, over the main database.
    if (!NotesUndoStack) {
        // The stack is static and made once, and the event that resets it is registered together
        // with it; a registration outside this test would be repeated on each run.
        NotesUndoStack = std::make_unique<TUndoStack>(*db);
        TDBEvents::RegisterEvent(dbeStopThreads, &NotesFrmResetUndo);
    }
    // The lists belong to this window but the stack does not, so they are registered on each run
    // and not only when the stack is made.
    NotesUndoStack->RegisterList(FView->Notes());
    NotesUndoStack->RegisterList(*FTrees);
    // Settings, fonts and heights.
    QFont f = font();
    f.setPointSize(Settings::Layout::FontSize);
    setFont(f);
    // The filters and trees and the note list keep room for a name; in a
    // small window the editor gives way to them, in a large one it grows.
    {
        const QFontMetrics metrics(TreesVT->font(), TreesVT);
        const int scrollBar = TreesVT->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, TreesVT);
        TreesPan->setMinimumWidth(12 * metrics.averageCharWidth() + 2 * metrics.height() + scrollBar);
        Notes2Pan->setMinimumWidth(16 * metrics.averageCharWidth() + 2 * metrics.height() + scrollBar);
        PreviewPnl->setMinimumWidth(24 * metrics.averageCharWidth());
    }
    if (auto* outer = qobject_cast<QSplitter*>(TreesPan->parentWidget())) {
        // When the window is resized the notebooks keep their width and the notes side takes the
        // whole difference.
        outer->setStretchFactor(0, 0);
        outer->setStretchFactor(1, 1);
        const int total = std::max(outer->width(), 1);
        // The stored width leaves at least 50 to the other side, but the pane's own minimum comes
        // first. With a total of 120, a stored width of 200 and a minimum of 100, the first step
        // gives 70 and the pane ends up 100 wide. The total is at least 1, since a splitter may
        // not have been laid out yet.
        const int width = std::max(std::min(int(Settings::Layout::NotesTreesWidth), std::max(total - 50, 50)),
                                   TreesPan->minimumWidth());
        outer->setSizes({width, std::max(total - width, 1)});
    }
    FilterPan->setVisible(Settings::Notes::Filter);
    const TRowMetrics& rows = ProgramRowMetrics();
    // Without a measured row height the quick-add row keeps the height it has, because a height
    // worked out from 0 would squeeze it to a line.
    if (rows.ListRow > 0) {
        NotesAddNewVT->setFixedHeight(rows.ListRow + 2);
        NotesAddNewPan->setFixedHeight(rows.ListRow + ScaleByDPI(4) + 2);
    }
    if (HeaderTEF) {
        QFont hf = HeaderTEF->font();
        hf.setPointSize(Settings::Layout::FontSize + 5);
        HeaderTEF->setFont(hf);
        HeaderTEF->setFixedHeight(2 * QFontMetrics(hf).lineSpacing() + 2 * 2 + 2);
    }
    NotesNavPnl->setVisible(Settings::Notes::Navigation);
    {
        // The default colour is none of the tree's own: it follows the theme,
        // also when the theme changes while the window is open.
        const TColor back = Settings::Notes::TreeBackColor;
        // A new palette is made on each run. With the default colour no role is set in it, so a
        // colour from an earlier run goes away and the inherited one shows again.
        QPalette p;
        if (back != TColor(0x1FFFFFFF)) p.setColor(QPalette::Base, ToQColor(back));
        NotesVT->setPalette(p);
    }
    // Split mode and reading direction.
    ApplySplitMode();
    RichEditFrame1->setLayoutDirection(Settings::Notes::RTLMode ? Qt::RightToLeft : Qt::LeftToRight);
    NotesVT->setRootIsDecorated(true);
    // The find box starts empty; icons and notes are read again.
    NotesFrmClearFind(FindCB);
    FNoteIcons->LoadAll();
    FView->Load(0);
    // A full read while changes are pending stands for the refresh that
    // the showing left out.
    const bool readAll = FView->Notes().IsEmpty();
    // Both flags must be worked out before LoadAll, which fills the list and would make the test
    // for an empty one fail.
    const bool refreshLeftOut = readAll && NotesChanged;
    // A list that holds notes is not read again here; FormShow brings it up to date with a
    // background refresh when something has changed.
    if (readAll) FView->Notes().LoadAll();
    FWordCounts.clear();
    // The history: damaged entries are left out.
    FHistory.clear();
    // The text has the form that SaveData writes: the index of the current entry on the first
    // line, then one note id on each line. An index of 1 followed by 17 and 23 makes note 23 the
    // current one.
    QStringList lines = ReadParam2(*db, QStringLiteral("NoteNavHistory"), 0).split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    FHistoryCurrent = -1;
    if (!lines.isEmpty()) {
        bool ok = false;
        const int current = lines.takeFirst().trimmed().toInt(&ok);
        for (const QString& line : lines) {
            bool idOk = false;
            const qint64 id = line.trimmed().toLongLong(&idOk);
            if (idOk && id > 0) FHistory << QString::number(id);
        }
        // The index is checked against the list as it is after bad lines were left out. One that
        // is no number or lies past the end becomes -1, so later reads stay inside the list.
        FHistoryCurrent = ok && current >= 0 && current < FHistory.size() ? current : -1;
    }
    UpdateNavButtons();
    // The notebooks, which then load the notes.
    LoadTrees(GetSelectedTreeIDs());
    // What the refresh's merge does afterwards is done here.
    if (refreshLeftOut) {
        NotesChanged = false;
        FSearchChanged = true;
        PruneHistory();
        UpdatePathString();
    }
    ApplyShortcuts();
}

// Stores what the window holds beyond the notes themselves: layout, searches, selection and
// history. The editing steps come before the stores, so that text still being typed is part of
// what is written.
void TNotesForm::SaveData() {
    TDatabase* db = MainDatabase();
    if (!db) return;
    // The list pane's size for the layout in use.
    if (Settings::Notes::BelowLists) Settings::Layout::NotesTreesHeight = TreesVT->height();
    else Settings::Layout::NotesWidth = Notes2Pan->width();
    // An open title editor ends; the find text goes to the top of the history.
    if (static_cast<TNotesTreeView*>(NotesVT)->Editing()) NotesVT->setFocus();
    QStringList history = UIValues::SearchHistory::NotesFind.Get();
    if (!FindCB->text().isEmpty()) MoveToTop(history, FindCB->text());
    UIValues::SearchHistory::NotesFind = history;
    FindCB->SetListItems(history);
    // The shown note's unsaved title and text are stored.
    StoreHeaderTitle();
    RichEditFrame1->Store();
    RememberFocusedNote();
    FTrees->Store(false);
    // The selected notebook, or none.
    const QModelIndex tree = TreesVT->currentIndex();
    // One number covers three cases: 0 for no row, the account's id for a top row, the notebook's
    // id for a row below it. GetSelectedTreeIDs reads it back.
    if (!tree.isValid()) FView->SetSelectedID(0);
    else if (!tree.parent().isValid()) FView->SetSelectedID(SelectedAccountID());
    else FView->SetSelectedID(SelectedTreeID());
    FView->Store();
    // One entry is no history.
    QString text;
    if (FHistory.size() > 1) {
        text = QString::number(FHistoryCurrent) + QStringLiteral("\r\n");
        for (const QString& id : FHistory) text += id + QStringLiteral("\r\n");
    }
    // Written even when the text is empty, so a history from an earlier session does not come back
    // after one that had fewer than two entries.
    WriteParam2(*db, QStringLiteral("NoteNavHistory"), text, 0);
    Settings::Layout::NotesTreesWidth = TreesPan->width();
}

void TNotesForm::SelectRecord(qint64 ID, const QString& Params) {
    // The shown note's unsaved title and text are stored first.
    StoreHeaderTitle();
    RichEditFrame1->Store();
    NotesFrmClearFind(FindCB);
    // A note outside the tree leaves the filter view.
    if (!FindNodeByID(NotesVT, ID).isValid()) Settings::Notes::FilterType = -1;
    // The note's notebook is selected first.
    TNoteList& notes = FView->Notes();
    // The window may be asked for a note before its list has been read. Without the notes the
    // lookup below would not find the note, and its notebook would not be selected.
    if (notes.IsEmpty()) notes.LoadAll();
    if (const qsizetype i = notes.IndexOfItem(ID); i >= 0) {
        TNote* note = notes.Get(i);
        // The notebooks are loaded only when the note lies in another one than the one selected;
        // within the same notebook the LoadNotes call below is enough.
        if (note->idTree() != SelectedTreeID()) LoadTrees(QString::number(note->idTree()));
        if (TreesVT->currentIndex().isValid()) TreesVT->scrollTo(TreesVT->currentIndex());
    }
    // "page id/anchor"; anything not a number counts as 0.
    const QStringList parts = Params.split(u'/');
    // A page id of 12 and an anchor of 3 are passed as "12/3". Missing parts read as empty text,
    // so an empty Params gives 0 for both, which means no particular page and no anchor.
    const qint64 idTab = parts.value(0).toLongLong();
    // Kept in a field because ShowNote is what hands it to the editor; ShowNote sets it to 0
    // afterwards, so the next note does not open at this anchor.
    FAnchorToGo = parts.value(1).toInt();
    // The notes are loaded with this one selected, on the page asked for.
    LoadNotes(false, QString::number(ID));
    if (idTab != 0) RichEditFrame1->SelectTab(idTab);
    if (FAnchorToGo != 0 && RichEditFrame1->RichViewEdit && RichEditFrame1->RichViewEdit->isEnabled())
        RichEditFrame1->RichViewEdit->setFocus();
    // A note not in the tree is remembered for the next load.
    if (!NotesVT->currentIndex().isValid()) FView->SetSelectedID(ID);
}

// Answers the selected ids. When nothing is selected it falls back on the note last focused in the
// notebook, first as FTrees has it in memory, then as the database has it. For an edit an empty
// answer stays empty, so that no command changes a note that the user has not selected.
QString TNotesForm::GetSelection(bool ForEdit) {
    QString ids = GetSelectedIDs(NotesVT, ForEdit, true);
    if (!ids.isEmpty() || ForEdit) return ids;
    qint32 idTree = SelectedTreeID();
    if (idTree == 0) idTree = GetWritableNoteTree(*MainDatabase(), SelectedAccountID(), false, true);
    qint64 selected = 0;
    if (const qsizetype i = FTrees->IndexOfItem(idTree); i >= 0) selected = FTrees->Get(i)->SelectedItem();
    if (selected == 0) {
        // Reached when the notebook is not in FTrees or remembers no note there. Without a row,
        // selected stays 0, and the method answers an empty text.
        TSQL& q = *MainDatabase()->PrepareReadSQL(
            QStringLiteral("select SelectedNote from NoteTreeUserDataView where idNoteTree=:P0"));
        q.Params()[0].SetAsInt64(idTree);
        q.ExecQuery();
        if (!q.Eof()) selected = q.Fields(0).AsInt64();
        q.Close();
    }
    return selected > 0 ? QString::number(selected) : QString();
}

QString TNotesForm::GetDisplayed() {
    return GetTreeIDs(NotesVT);
}


void TNotesForm::UpdateCustomizedPnl() {
    // The setting is a set of bits with one bit for each module. When the bit of the notes module
    // is set the bar stays hidden, even while the view is customized.
    const bool visible = !(Settings::Options::HideCustomViewBar.Get() & (1u << miNotes)) && ViewIsCustomized();
    CustomizedPnl->setVisible(visible);
    if (!visible) return;
    QString text = GetLangStr(2004) + QStringLiteral(": ");
    if (HidePrivateInModule[miNotes])
        text += QStringLiteral(" <a href=\"private\">") + GetLangStr(2006) + QStringLiteral("</a>");
    CustomizedLbl->setText(text);
}

void TNotesForm::LanguageChanged() {
    TSyncForm::LanguageChanged();
    LocalizeComponent(this);
    // The button shows only its icon, so a caption that localizing may have given it is taken away
    // again. This has to stand after LocalizeComponent.
    TagsBtn->setText(QString());
    FindFieldItems[0]->setText(GetLangStr(208));
    FindFieldItems[1]->setText(GetLangStrItem(508, 2));
    FindFieldItems[2]->setText(GetLangStrItem(508, 1));
    FindFieldItems[3]->setText(GetLangStr(225));
    RichEditFrame1->LanguageChanged();
    AttachmFilesFrame1->LanguageChanged();
    if (LinksFrame1) LinksFrame1->PanelLanguageChanged();
    UpdateFindPrompt();
    FindCB->SetButtonHintText(GetLangStr(8569));
    // Measured from the caption in the new language, so it belongs after the localizing; the rest
    // of the sum is room beside the text.
    AddBtn->setFixedWidth(AddBtn->fontMetrics().horizontalAdvance(AddBtn->text()) + ScaleByDPI(48) + 16);
    UpdateCustomizedPnl();
    for (QAction* item : FiltersPM->actions()) item->setText(GetLangStrItem(996, MenuItemData(item).HelpContext));
}

// Sets the direction and the sizes of the splitter between note list and editor, which is found as
// the parent of Notes2Pan. The list gets its stored size and does not stretch, so a larger window
// goes to the editor.
void TNotesForm::ApplySplitMode() {
    auto* inner = qobject_cast<QSplitter*>(Notes2Pan->parentWidget());
    if (!inner) return;
    inner->setOrientation(Settings::Notes::BelowLists ? Qt::Vertical : Qt::Horizontal);
    const int size = Settings::Notes::BelowLists ? Settings::Layout::NotesTreesHeight : Settings::Layout::NotesWidth;
    const int total = std::max(Settings::Notes::BelowLists ? inner->height() : inner->width(), 1);
    inner->setStretchFactor(0, 0);
    inner->setStretchFactor(1, 1);
    const int least = Settings::Notes::BelowLists ? 80 : std::max(80, Notes2Pan->minimumWidth());
    // The stored size leaves at least 80 to the editor and is not less than the list needs. In a
    // splitter 600 wide, a stored 900 is cut to 520 and leaves the editor 80; a stored 300 is
    // taken as it is and leaves 300.
    const int first = std::max(std::min(size, std::max(total - 80, 80)), least);
    inner->setSizes({first, std::max(total - first, 80)});
}

// Runs at the end of each UpdateData, so a changed key assignment takes effect in the open window.
// The numbers are the ids under which GetShortCut knows the commands.
void TNotesForm::ApplyShortcuts() {
    const std::pair<QAction*, int> keys[] = {
        {AddToRootAction, 500},    {AddAsChildAction, 507},       {AddAsSiblingAction, 508},
        {RightAction, 501},        {LeftAction, 502},             {UpAction, 503},
        {DownAction, 504},         {ExpandCollapseAllAction, 506}, {WordWrapAction, 509},
        {FilterAllAction, 511},    {FilterFavoriteAction, 512},   {FilterViewedAction, 513},
        {FilterModifiedAction, 514}, {ReadOnlyAction, 706},       {AccessToggleAction, 707},
        {FindNextAction, 709},     {InsDateTimeAction, 199},      {InsDateTimeDialogAction, 198}};
    for (const auto& [action, id] : keys) action->setShortcut(ShortCutToKeySequence(GetShortCut(id, true)));
}

void TNotesForm::InsDateTimeExecute(bool Dialog) {
    // The same command serves two places: with the focus in the find box the date goes there,
    // otherwise the editor does the work. An empty text, as when no date was chosen, inserts
    // nothing.
    if (FindCB->hasFocus()) {
        const QString text = GetDateTimeText(this, Dialog);
        if (!text.isEmpty()) FindCB->insert(text);
        return;
    }
    RichEditFrame1->InsDateTimeExecute(Dialog ? RichEditFrame1->InsDateTimeDialog : RichEditFrame1->InsDateTime);
}

bool TNotesForm::InsDateTimeUpdate() const {
    QWidget* main = qobject_cast<QWidget*>(MainForm());
    // Answers true when the main window is in front, and also when there is no main window to ask.
    return !main || main->isActiveWindow();
}

// Folds the group rows only; they stand at the top level, so notes further down are not looked at
// and keep their state. Painting is held off so that many groups cost one repaint.
void TNotesForm::GrCollapseMIClick() {
    NotesVT->setUpdatesEnabled(false);
    for (int r = FNotesModel->rowCount() - 1; r >= 0; --r) {
        const QModelIndex node = FNotesModel->index(r, 0);
        if (IsGroupNode(NodeMark(node))) NotesVT->collapse(node);
    }
    NotesVT->setUpdatesEnabled(true);
}

void TNotesForm::GrExpandMIClick() {
    NotesVT->setUpdatesEnabled(false);
    for (int r = 0; r < FNotesModel->rowCount(); ++r) {
        const QModelIndex node = FNotesModel->index(r, 0);
        if (IsGroupNode(NodeMark(node))) NotesVT->expand(node);
    }
    NotesVT->setUpdatesEnabled(true);
}

// The sort submenu lives in the layout menu that the sorting part builds.
void TNotesForm::LayoutTBSMIPopup() {
    // The entry is looked up by its object name on each popup; before the sorting part has built
    // it there is nothing to find and nothing to do. Types below 2 take in the notebook view (-1)
    // and the favourites (1).
    if (QAction* sort = findChild<QAction*>(QStringLiteral("SortTBMI"))) sort->setEnabled(Settings::Notes::FilterType < 2);
}

// Answers true when the key is used up. Both eventFilter and keyPressEvent ask here, the first
// before the focused widget has seen the key. The zoom and page keys are tested wherever they come
// from, while clipboard, undo and delete keys count only with the focus in the note list, so that
// in the editor and the find box they keep working on text.
bool TNotesForm::FormKeyDown(QKeyEvent* Event) {
    const Qt::KeyboardModifiers mods = Event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const int key = Event->key();
    // Zoom.
    if (ctrl && !(mods & Qt::AltModifier) && RichEditFrame1->FNote) {
        // Key_Equal is tested too because on many keyboards plus is the shifted form of that key,
        // and the user need not hold Shift. Combinations with Alt are kept out by the test above,
        // since AltGr arrives as Ctrl+Alt on Windows.
        if (key == Qt::Key_Plus || key == Qt::Key_Equal) {
            RichEditFrame1->ScaleUp();
            return true;
        }
        if (key == Qt::Key_Minus) {
            RichEditFrame1->ScaleDown();
            return true;
        }
    }
    // Pages, consumed also at the ends.
    if (ctrl && (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
        QWidget* focus = QApplication::focusWidget();
        // Counts the focus in the text, in the rest of the editor frame and on the other pages of
        // PageControl1. Elsewhere, as in the note list, the key goes on to the focused widget.
        const bool inPages = focus && (focus == RichEditFrame1->RichViewEdit || RichEditFrame1->isAncestorOf(focus) ||
                                       PageControl1->isAncestorOf(focus) || focus == PageControl1);
        if (inPages) {
            const int index = RichEditFrame1->StripIndex();
            const int target = key == Qt::Key_PageUp ? index - 1 : index + 1;
            // On the first page, index 0, PageUp aims at -1 and nothing is switched. The key still
            // counts as used, so the text does not jump in place of the page.
            if (target >= 0 && target < RichEditFrame1->StripCount()) RichEditFrame1->SetStripIndex(target);
            return true;
        }
    }
    if (ctrl && key == Qt::Key_Tab) {
        // Ctrl+Tab goes back and forth between list and text: from the list into the editor, and
        // from any other place into the list.
        if (NotesVT->hasFocus()) {
            if (RichEditFrame1->RichViewEdit) RichEditFrame1->RichViewEdit->setFocus();
        } else {
            NotesVT->setFocus();
        }
        return true;
    }
    // The tree's own clipboard keys.
    if (NotesVT->hasFocus()) {
        if (Event->matches(QKeySequence::Copy)) {
            CopyMIClick();
            return true;
        }
        if (Event->matches(QKeySequence::Cut)) {
            CutMIClick();
            return true;
        }
        if (Event->matches(QKeySequence::Paste)) {
            // The key is used up even when there is nothing to paste, so the view does not get to
            // handle it in its own way.
            if (PasteUpdate()) PasteMIClick();
            return true;
        }
        // Undo and redo of the module's own changes (a deletion, a move), as Edit > Undo.
        if (Event->matches(QKeySequence::Undo) || Event->matches(QKeySequence::Redo) ||
            (key == Qt::Key_Y && ctrl)) {
            // Ctrl+Y is accepted besides the platform's own redo key, which is not the same on
            // every system. A key that is not undo must be a redo at this point, and the matching
            // update test decides whether there is anything to do.
            const bool undo = Event->matches(QKeySequence::Undo);
            if (undo ? UndoUpdate() : RedoUpdate()) UndoRedo(undo);
            return true;
        }
    }
    // Del and Shift+Del in the tree: into the trash, or for good.
    if (key == Qt::Key_Delete && !ctrl && NotesVT->hasFocus() && DeleteTBUpdate()) {
        // Shift decides for good or into the trash. Without the focus in the list this is not
        // reached, and Del removes characters in the title or the text.
        DeleteMIClick(mods & Qt::ShiftModifier);
        return true;
    }
    return false;
}

// ---- Showing a note --------------------------------------------------------------------

void TNotesForm::ShowNote(bool Reload) {
    // A pending show is dropped.
    ShowNoteTimer->stop();
    // Takes back what an earlier search without results did to the editor. It stands before the
    // early return, so the label does not stay when the same note is found again.
    if (RichEditFrame1->NotFoundLbl) RichEditFrame1->NotFoundLbl->hide();
    if (RichEditFrame1->RichViewEdit) RichEditFrame1->RichViewEdit->show();
    // The same note is not shown again unless asked.
    TNote* note = FocusedNote();
    // Only a note can end the method here. Without a focused note it goes on and empties the
    // panes, even when they are empty already.
    if (note && note->idItem() == LastShownNoteID && !Reload) return;
    // The find text and its field.
    const QString find = FindCB->text();
    const int field = Settings::Notes::FindField;
    // With no find text, or with find field -1 or -3, the editor gets an empty text and so does
    // not search the pages. The panel for no matching page further down depends on this too.
    RichEditFrame1->SetTextToFind(field == -1 || field == -3 || find.isEmpty() ? QString() : find);
    // Header and tags are there only with a note.
    if (HeaderTEF) HeaderTEF->setEnabled(note != nullptr);
    ForTagsPnl->setVisible(note != nullptr);
    if (note) {
        // The note was viewed now.
        note->SetLastViewed(TDateTime::Now());
        // The note is stored because of the viewing time alone. A failure is only logged: not
        // being able to record the visit is no reason to withhold the note from the user.
        try {
            note->Store(false);
        } catch (const std::exception& e) {
            AddLog(QString::fromUtf8(e.what()));
        }
        LastShownNoteID = note->idItem();
        // The navigation history: the forward entries go when another note is shown.
        const QString id = QString::number(note->idItem());
        // With entries 5, 8 and 11 and 8 as the current one, showing note 20 drops 11 and appends
        // 20, which leaves 5, 8, 20 with index 2. When the note is the current entry already, as
        // after a reload, the history stays as it is.
        if (FHistoryCurrent == -1) {
            FHistory = QStringList{id};
            FHistoryCurrent = 0;
        } else if (FHistory.value(FHistoryCurrent) != id) {
            while (FHistory.size() > FHistoryCurrent + 1) FHistory.removeLast();
            FHistory << id;
            FHistoryCurrent = int(FHistory.size()) - 1;
            TrimHistory();
            UpdateNavButtons();
        }
        // With a find text the title and tags do not match, only matching pages show.
        const bool titleMatch =
            find.isEmpty() ||
            ItemMatchesFilter(find, [this, note](const QString& Term) { return NoteTitleOrTagsMatch(*note, Term); }, true);
        // Has to be set before the editor loads the note, like the find text above: after the load
        // StripCount tells how many pages are left to show.
        RichEditFrame1->FHideTabs = !titleMatch;
        // The header holds the title (empty for the default title).
        if (HeaderTEF) {
            HeaderTEF->SetText(note->Title() == GetLangStr(410) ? QString() : note->TitleHTML());
            HeaderTEF->RichViewEdit()->setReadOnly(note->GetReadOnly());
        }
        // The editor loads the note's pages.
        RichEditFrame1->Load(note, Reload, false, FAnchorToGo);
        // The anchor is good for one load. If it stayed, each note shown later would be loaded
        // with it.
        FAnchorToGo = 0;
        ConnectEditorReminder();
        AttachmFilesFrame1->Load(*note, note->GetReadOnly(), false);
        // Without pages to show, the panel says that the find text matched none.
        const bool pages = RichEditFrame1->StripCount() > 0 || RichEditFrame1->GetTextToFind().isEmpty();
        // Only a search can hide the pages: without a find text in the editor, pages is true even
        // for a strip count of 0. When the search matches no page, the label takes the place of
        // the pages and names the text searched for.
        PageControl1->setVisible(pages);
        NoPnl->setVisible(!pages);
        if (!pages) NoPnl->setText(GetLangStr(517).replace(QStringLiteral("%s"), find));
        // The links of the note; the main window's item history records the visit.
        if (LinksFrame1) LinksFrame1->LoadPanel(RichEditFrame1->FNote ? RichEditFrame1->FNote : note, QString(), true,
                                                true, 0);
        if (auto* main = ShellMainWindow()) main->ItemsHistoryAdd(note->idItem());
    } else {
        // With 0 here, the note shown last is loaded again when it gets the focus back, since the
        // panes have been emptied in the meantime.
        LastShownNoteID = 0;
        if (HeaderTEF) HeaderTEF->SetText(QString());
        NoPnl->hide();
        PageControl1->show();
        RichEditFrame1->Load(nullptr);
        AttachmFilesFrame1->Done();
        if (LinksFrame1) LinksFrame1->DonePanel();
        // An empty list after a search is explained in the editor's place. Without a find text the
        // editor simply stays empty. The next call of ShowNote hides the label and brings the
        // editor back.
        if (!find.isEmpty() && RichEditFrame1->NotFoundLbl) {
            QFont f = RichEditFrame1->NotFoundLbl->font();
            f.setPointSize(NotesVT->font().pointSize());
            RichEditFrame1->NotFoundLbl->setFont(f);
            RichEditFrame1->NotFoundLbl->setText(GetLangStr(8840).replace(QStringLiteral("%s"), find));
            RichEditFrame1->NotFoundLbl->show();
            if (RichEditFrame1->RichViewEdit) RichEditFrame1->RichViewEdit->hide();
        }
    }
    // Header and page buttons follow the note; the attachments show as
    // the module's setting chooses.
    UpdateHeader(false);
    SelectAttachmentsView(PreviewPnl, vmNotes, false);
    UpdateTabButtons();
    UpdatePathString();
    UpdateStatusBar();
    FocusEditor(0, true);
}

// Divides the header between the title and the tags. While the title is edited it gets nearly all
// the room; otherwise both get what they need, as far as the width allows.
void TNotesForm::UpdateHeader(bool Editing) {
    TNote* note = FocusedNote();
    // The focus in the title overrides what the caller passed, so a refresh that comes in while
    // the user types does not bring the chips back and narrow the title.
    if (HeaderTEF && HeaderTEF->RichViewEdit()->hasFocus()) Editing = true;
    ForTagsPnl->setVisible(note != nullptr);
    if (!note) return;
    HeaderPan->setUpdatesEnabled(false);
    TagsBtn->setVisible(!note->GetReadOnly());
    const int client = HeaderPan->width();
    // isVisible is false for a child of a hidden panel, whatever its own state, so ForTagsPnl has
    // to be shown above before the button is measured here.
    const int tagsBtn = TagsBtn->isVisible() ? TagsBtn->sizeHint().width() : 0;
    int left = 0;
    if (Editing) {
        // The chips make room for the title being typed.
        if (TagsFrameNew) TagsFrameNew->UpdateTags(nullptr, true, HeaderPan, false);
        left = client - (tagsBtn + ScaleByDPI(12));
    } else {
        if (TagsFrameNew) TagsFrameNew->UpdateTags(note, note->GetReadOnly(), HeaderPan, false);
        const QFontMetrics fm(HeaderTEF ? HeaderTEF->font() : font());
        const int titleWidth = fm.horizontalAdvance(note->Title()) + ScaleByDPI(20);
        const int free = client - titleWidth;
        const int tagsWidth = tagsBtn + (TagsFrameNew ? TagsFrameNew->TagsWidth() : 0) + ScaleByDPI(12);
        const int limit = std::min(client / 2, tagsWidth);
        // Tags may take up to half the header. At a scale of 1, with a header of 400, a title of
        // 320 and tags needing 150, only 80 are free, so the title is cut to 250. A title of 120
        // leaves 280 free and keeps its full width. The title side never falls below 40.
        left = free < limit ? std::max(ScaleByDPI(40), client - limit) : titleWidth;
    }
    ForTagsPnl->setFixedWidth(std::max(client - left - ScaleByDPI(6), 0));
    // The chips are laid out a second time on purpose: the first pass gave the width they need for
    // this note, and this one arranges them in the width the strip was given.
    if (!Editing && TagsFrameNew) TagsFrameNew->UpdateTags(note, note->GetReadOnly(), HeaderPan, false);
    HeaderPan->setUpdatesEnabled(true);
    HeaderPan->update();
}

void TNotesForm::NoteTagsChanged() {
    TNote* note = FocusedNote();
    if (!note) return;
    try {
        note->Store(false);
    } catch (const std::exception& e) {
        // After a failed store the row, the filter counts and the header stay as they are, since
        // nothing has changed in the database. The user is told, because here a change of his own
        // is at stake.
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    // Chips may move to or from the row's second line.
    RemeasureNodes(QString::number(note->idItem()));
    NotesVT->viewport()->update();
    UpdateFilterCounts();
    // The strip rebuilds its chips itself; the header is laid out after
    // the chip's handler has returned.
    QMetaObject::invokeMethod(this, [this] { UpdateHeader(false); }, Qt::QueuedConnection);
}

void TNotesForm::UpdateTabButtons() {
    const QFontMetrics fm(TopPan->font());
    const std::pair<QToolButton*, QWidget*> buttons[] = {
        {MainTabBtn, TextTS}, {AttachmTabBtn, AttachmTS}, {ReferencesTabBtn, ReferencesTS}};
    for (const auto& [button, sheet] : buttons) {
        button->setMinimumWidth(fm.horizontalAdvance(button->text()) + ScaleByDPI(20));
        // Each button is checkable for itself and a click flips only the one clicked, so all three
        // are set again from the page that is really shown.
        button->setChecked(PageControl1->currentWidget() == sheet);
    }
}

void TNotesForm::AddNote(const QModelIndex& ParentNode, int Index) {
    // The shown note's unsaved title and text are stored first.
    StoreHeaderTitle();
    RichEditFrame1->Store();
    // Null for no row and for a row that is no note, such as a date group. The new note then gets
    // the parent id 0 and stands at the top level.
    TNote* parent = NoteOfNode(ParentNode);
    // Without a position the note goes after its last sibling; it is kept
    // only when its dialog stores it.
    TNote* note = AddNoteThroughDialog(FView->Notes(), parent ? parent->idItem() : 0, GetDefaultidTree(), Index,
                                       [this](TNote& Note) {
                                           // A hook that is set stands in for the dialog, and its
                                           // answer decides in the same way whether the note is
                                           // kept.
                                           if (NewNoteDialogHook) return NewNoteDialogHook(*this, Note);
                                           return EditNoteProperties(Note, FNoteIcons.get(), NotesUndoStack.get(),
                                                                     false);
                                       });
    // Null means that the dialog did not store the note and that it has left the list again.
    // Nothing is loaded then, and the find text and the shown note stay as they were.
    if (!note) return;
    // It is shown: in this notebook's tree, or in its own notebook's.
    NotesFrmClearFind(FindCB);
    const QString id = QString::number(note->idItem());
    if (Settings::Notes::FilterType <= 0) {
        // Type 0 does not depend on the selected notebook, so one load of the list is enough
        // there, as it is when the note went into the notebook on show.
        if (note->idTree() == SelectedTreeID() || Settings::Notes::FilterType == 0) LoadNotes(false, id);
        else {
            // Set before the notebooks are loaded, because LoadTrees goes on to load the notes.
            // The new note is then selected once more by id, when its row is there.
            FSelectedID = QStringList{id};
            LoadTrees(QString::number(note->idTree()));
            SelectNodesByIDs(NotesVT, id);
        }
    } else {
        // The filters above 0 show only some notes, such as favourites, and the new one may not be
        // among them. Type 0 is chosen, and UpdateData builds the window for it, before the note
        // is selected.
        Settings::Notes::FilterType = 0;
        UpdateData();
        SelectNodesByIDs(NotesVT, id);
    }
    // Its text page gets the focus unless the note cannot be edited.
    PageControl1->setCurrentWidget(TextTS);
    if (!note->GetReadOnly() && !note->IsSticky()) FocusEditor(note->idItem(), false);
}

// ---- Registration ------------------------------------------------------------------------

namespace {

// The notes module as the main window asks it.
class TNotesModuleShell final : public INotesShell {
public:
    // Asks the window when the form is the notes window. For any other form, or null, it takes a
    // writable notebook of account 1, and 0 when no database is open.
    qint32 NotesDefaultTree(TSyncForm* Form) override {
        if (auto* notes = dynamic_cast<TNotesForm*>(Form)) return notes->GetDefaultidTree();
        return MainDatabase() ? GetWritableNoteTree(*MainDatabase(), 1, false, true) : 0;
    }
    bool EditNoteProperties(TNote& Note) override {
        // The leading colons name the free function; without them the name would find this method.
        // The stack is null until a notes window has run UpdateData.
        return ::EditNoteProperties(Note, nullptr, TNotesForm::NotesUndoStack.get(), false);
    }
    // The status bar's word panels and the zoom-reset key of the module's editor.
    void NotesWordCountDialog(TSyncForm* Form) override {
        if (auto* notes = dynamic_cast<TNotesForm*>(Form)) notes->WordsCountExecute();
    }
    // Form may belong to any module, here and in the methods around it. The cast answers null for
    // all but the notes window, and the call then does nothing or answers false.
    void NotesEditorCountWords(TSyncForm* Form) override {
        auto* notes = dynamic_cast<TNotesForm*>(Form);
        if (notes && notes->RichEditFrame1 && notes->RichEditFrame1->RichViewEdit) notes->RichEditFrame1->CountWords();
    }
    void NotesCountWords(TSyncForm* Form) override {
        if (auto* notes = dynamic_cast<TNotesForm*>(Form)) notes->CountWords();
    }
    bool NotesEditorHasSelection(TSyncForm* Form) override {
        auto* notes = dynamic_cast<TNotesForm*>(Form);
        TRichViewEdit* editor = notes && notes->RichEditFrame1 ? notes->RichEditFrame1->RichViewEdit : nullptr;
        return editor && editor->textCursor().hasSelection();
    }
    void NoteEditorZoomReset(TSyncForm* Form) override {
        auto* notes = dynamic_cast<TNotesForm*>(Form);
        if (notes && notes->FocusedNote()) notes->ZoomResetMIClick();
    }
    bool NoteEditorShowsRuler(TSyncForm* Form) override {
        auto* notes = dynamic_cast<TNotesForm*>(Form);
        return notes && notes->RichEditFrame1 && notes->RichEditFrame1->NotesShowRuler;
    }
};

// Registered by its address, so it must live as long as the program does; as a static object
// without state it needs no further care.
TNotesModuleShell NotesModuleShell;

} // namespace

// Makes the module known to the main window and to the editor frames. No window is created here:
// the first line registers how to make one, and the hooks look for it each time they are called.
void InstallNotesModule() {
    RegisterModuleForm(vmNotes, [](QWidget* Parent) -> TSyncForm* { return new TNotesForm(Parent); });
    RegisterShellInterface<INotesShell>(&NotesModuleShell);
    TRichEditFrame::NotesModuleFrameHook() = []() -> TRichEditFrame* {
        // The window is looked up at the moment of the call. A frame remembered at installation
        // would be wrong as soon as the window was closed and opened again.
        return NotesFrmInstance ? NotesFrmInstance->RichEditFrame1 : nullptr;
    };
    TRichEditFrame::SelectNoteInModuleHook() = [](qint64 idNote) {
        // The empty text asks for no page and no anchor. With no notes window the request has no
        // effect.
        if (NotesFrmInstance) NotesFrmInstance->SelectRecord(idNote, QString());
    };
    TRichEditFrame::MainViewModeHook() = []() -> int {
        auto* main = ShellMainWindow();
        // Minus one tells the editors that there is no main window and so no view mode.
        return main ? main->ViewMode() : -1;
    };
    // Panel 1 of the main window's status bar: the editors' progress texts
    // (a picture being downloaded, an import), which put back what was there.
    TRichEditFrame::StatusPanelTextHook() = []() -> QString {
        auto* main = ShellMainWindow();
        // Panel 1 is the second panel, so there must be at least two. Otherwise the answer is an
        // empty text, and the setter below does nothing.
        return main && main->StatusPanelCount() > 1 ? main->StatusPanel(1)->text() : QString();
    };
    TRichEditFrame::StatusPanelHook() = [](const QString& Text) {
        auto* main = ShellMainWindow();
        if (!main || main->StatusPanelCount() <= 1) return;
        main->StatusPanel(1)->setText(Text);
        // The bar is laid out again after each new text, because its length may have changed.
        main->StatusBar1Resize(nullptr);
    };
    // The note window: the editors of notes and pages.
    InstallNoteEditor();
    // The main window's side bar list of notes.
    InstallNotesSubForm();
}
