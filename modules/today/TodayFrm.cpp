// The Today window: its layout, the placement of its panes, the
// customised-view bar, the new-item button, the command routing to the
// focused pane, the printout and the registration as view 0.
#include "modules/today/TodayFrm.h"

#include "core/db/DBEvents.h"
#include "core/db/ItemServices.h"
#include "core/db/schema/Database.h"
#include "core/items/ModuleViews.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/Colors.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "modules/today/ContSubForm.h"
#include "modules/today/TasksSubFrm.h"
#include "modules/today/ToDosSubFrm.h"
#include "ui/foundation/LocalizedAction.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/EditCommands.h"
#include "ui/foundation/widgets/TagText.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ReportShell.h"
#include "ui/shell/MailAccountsShell.h"
#include "ui/shell/MailTodayShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/TodayShell.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>

// event() tests only WM_TODAY_PANELOADED, so the two numbers must stay equal. If they differed,
// the other pane's message would go past that branch to the base class and the customised-view bar
// would not be rebuilt.
static_assert(WM_TODAY_PANELOADED == WM_TODAY_TODOSLOADED, "both panes post the same message");

// A splitter of the Today page: a thin handle that resizes the pane right
// of it through the window's size rules, painted as the window wants.
class TTodaySplitter : public QWidget {
public:
    TTodaySplitter(TTodayForm& Form, QWidget* Parent) : QWidget(Parent), FForm(Form) {
        setCursor(Qt::SizeHorCursor);
        // Without tracking, Qt sends moves only while a button is down. mouseMoveEvent needs the
        // plain ones too, to set the events list's cursor back.
        setMouseTracking(true);
    }
    // The pane whose width the splitter sets.
    QWidget* Target() const { return this == FForm.Splitter1 ? FForm.EdgePan : FForm.ToDosPan; }
    // A drag to the new width of the target, as the user would move the handle.
    void DragTo(int NewSize) {
        // The window's rule runs first and the minimum after it, so the minimum wins when the two
        // disagree. A negative answer refuses the step and keeps the old width. That happens when
        // Splitter1CanResize returns -1, and when the pointer has gone so far right that the
        // wanted width itself is below zero.
        const int size = this == FForm.Splitter1 ? FForm.Splitter1CanResize(NewSize)
                                                 : FForm.Splitter2CanResize(NewSize);
        if (size < 0) return;
        const int minimum = this == FForm.Splitter1 ? ScaleByDPI(120) : ScaleByDPI(150);
        const int width = std::max(size, minimum);
        // Only the width fields change while the handle moves. The settings are written by
        // SplitterMoved when the drag ends.
        if (this == FForm.Splitter1) FForm.FEdgeWidth = width;
        else FForm.FToDosWidth = width;
        // Live resize.
        FForm.ArrangePanel2();
    }
    void EndDrag() { FForm.SplitterMoved(this); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (this == FForm.Splitter1) FForm.Splitter1Paint(painter);
        else FForm.Splitter2Paint(painter);
    }
    void mousePressEvent(QMouseEvent* Event) override {
        if (Event->button() != Qt::LeftButton) return;
        FDragging = true;
        // Global coordinates are needed because the splitter moves with the drag. A position
        // relative to the splitter would shift under the pointer.
        FStart = Event->globalPosition().toPoint();
        // The drag is measured from the width the pane really has, which can differ from the
        // stored setting after ApplyWidths has shrunk the column.
        FStartSize = Target()->width();
    }
    void mouseMoveEvent(QMouseEvent* Event) override {
        FForm.TasksPanMouseMove();
        if (!FDragging) return;
        // The target lies right of its splitter: dragging left widens it.
        DragTo(FStartSize - (Event->globalPosition().toPoint().x() - FStart.x()));
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        // A release without a drag before it, such as that of the right button, must not store
        // widths.
        if (!FDragging) return;
        FDragging = false;
        EndDrag();
    }

private:
    TTodayForm& FForm;
    bool FDragging = false;
    QPoint FStart;
    int FStartSize = 0;
};

namespace {

// The constructor points this at the newest window and the destructor clears it only if it still
// points at the window being destroyed, so it can be null or already belong to a successor.
TTodayForm* TodayFrmInstance = nullptr;
// Null until UpdateData first finds a database. It belongs to the program and not to a window: the
// panes hold only plain pointers to it, which the window's destructor takes back.
std::unique_ptr<TUndoStack> TodayUndo;

// This calls the stack's own Reset through the pointer, not the reset of unique_ptr. The object
// stays where it is, so the pointers held by the panes remain valid.
void TodayFrmResetUndo() {
    if (TodayUndo) TodayUndo->Reset();
}

// A stored pane width, or its scaled default when none is stored.
int TodayFrmWidth(const TIntSetting& Setting, int Default) {
    // Zero and negative values count as not stored. A stored width comes from QWidget::width and
    // is used as it is, while a default is scaled: 310 stays 310, and 0 with a default of 250
    // gives ScaleByDPI(250).
    const int value = Setting.Get();
    return value > 0 ? value : ScaleByDPI(Default);
}

QMenu* TodayFrmMenu(QWidget* Parent, const char* Name, int Text) {
    auto* menu = new QMenu(Parent);
    menu->setObjectName(QString::fromLatin1(Name));
    // Text 0 means a menu without title or tag, as for the two popup menus of this window.
    // Otherwise the text number goes into the tag negated, 20 as -20.
    if (Text) {
        SetTag(menu->menuAction(), -Text);
        menu->setTitle(GetLangStr(Text));
    }
    return menu;
}

QAction* TodayFrmAction(QObject* Parent, const char* Name, int Text, int HelpContext = 0) {
    auto* action = new QAction(Parent);
    action->setObjectName(QString::fromLatin1(Name));
    if (Text) {
        SetTag(action, -Text);
        action->setText(GetLangStr(Text));
    }
    // HelpContext serves as a small payload here. The new-item actions carry their item type in
    // it, and the clear actions of the bar carry which filter to clear.
    TMenuItemData data;
    data.HelpContext = HelpContext;
    SetMenuItemData(action, data);
    return action;
}

// An action keeps the number in its menu item data, and another object, such as the new-item
// button, in a dynamic property. A null sender or an absent property gives 0.
int TodayFrmHelpContext(const QObject* Sender) {
    if (auto* action = qobject_cast<const QAction*>(Sender)) return MenuItemData(action).HelpContext;
    return Sender ? Sender->property("HelpContext").toInt() : 0;
}

void TodayFrmSetHelpContext(QAction* Action, int HelpContext) {
    // The data is read, changed and written back so that its other fields survive.
    TMenuItemData data = MenuItemData(Action);
    data.HelpContext = HelpContext;
    SetMenuItemData(Action, data);
}

// The events pane's Today category filter; parameter names are kept to the
// 20 characters of their column, as the tasks pane's are.
QString TodayFrmTasksCategoriesParam() {
    return QString::fromLatin1(TasksTodayCategoriesParam).left(20);
}

bool TodayFrmEnabled(const QAction* Action) {
    return Action && Action->isVisible() && Action->isEnabled();
}

// The events pane's update handlers set its own actions; the window's
// action of the same command takes their state.
void TodayFrmCopyState(const QAction* From, QAction* To) {
    // Without a source the target keeps its state. setChecked raises toggled but not triggered,
    // and the window's commands are connected to triggered, so copying a check mark does not run
    // the command.
    if (!From) return;
    To->setVisible(From->isVisible());
    To->setEnabled(From->isEnabled());
    To->setChecked(From->isChecked());
}

// The events pane fills its own submenu; the window's shows the same items.
void TodayFrmShowItems(QMenu* Menu, QMenu* PaneMenu) {
    // QMenu::addActions does not take ownership, so the clear on the next opening takes the pane's
    // items out of this menu without deleting them.
    Menu->clear();
    if (PaneMenu) Menu->addActions(PaneMenu->actions());
}

bool TodayFrmHasFocus(const QWidget* List) {
    if (!List) return false;
    const QWidget* focus = QApplication::focusWidget();
    // Focus in a child of the list, such as its viewport or an inline editor, counts as focus in
    // the list.
    return focus && (focus == List || List->isAncestorOf(focus));
}

} // namespace

// ---- Program-wide state ----------------------------------------------------------------

std::function<void(int ItemType)> TTodayForm::NewItemHook;

TUndoStack* TTodayForm::TodayUndoStack() {
    return TodayUndo.get();
}

QPointer<QWidget>& TTodayForm::TodayWindow() {
    // One handle for both panes: the tasks pane already posts through it.
    return TToDosSubForm::TodayWindow;
}

bool TTodayForm::TodayModuleActive() {
    // With a main window, both the view mode and the active form must be Today's. The separate
    // null test keeps a missing active form from equalling a missing Today window. Without a main
    // window, the handle that FormShow sets and FormHide clears decides.
    if (auto* main = ShellMainWindow())
        return main->ViewMode() == vmToday && main->ActiveForm() && main->ActiveForm() == TodayFrmInstance;
    return TodayWindow() != nullptr;
}

TTodayForm* TodayFormInstance() {
    return TodayFrmInstance;
}

// ---- Creation ---------------------------------------------------------------------------

TTodayForm::TTodayForm(QWidget* Parent) : TSyncForm(Parent) {
    setObjectName(QStringLiteral("TodayForm"));
    TodayFrmInstance = this;
    FormCreate();
}

TTodayForm::~TTodayForm() {
    // Both pointers are cleared only when they still name this window, since a newer one may have
    // taken them over.
    if (TodayWindow() == this) TodayWindow() = nullptr;
    if (TodayFrmInstance == this) TodayFrmInstance = nullptr;
    // The panes go with their panels; the undo stack stays for the next window.
    if (FTasksSubForm) FTasksSubForm->SetUndoStack(nullptr);
    if (FToDosSubForm) FToDosSubForm->SetUndoStack(nullptr);
}

void TTodayForm::FormCreate() {
    // The builders come first because the rest uses what they make: the layout takes the three
    // rows, the panes take their host panels as parents, and the event filter loop needs the menu
    // bar from BuildMenus.
    BuildMenus();
    BuildTop();
    BuildCustomizedBar();
    BuildPanels();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(TopTB);
    layout->addWidget(CustomizedPnl);
    layout->addWidget(Panel2, 1);

    // The events pane with its caption strip.
    FTasksSubForm = new TTasksSubForm(TasksPan, true);
    FTasksSubForm->TopPan->show();
    // The cast relies on NewHostPanel giving each host a QVBoxLayout, and is needed for the
    // stretch argument. Stretch 1 leaves the pane the height that the contact dates do not take
    // when FormResize moves them into this panel.
    static_cast<QVBoxLayout*>(TasksPan->layout())->addWidget(FTasksSubForm, 1);
    FTasksSubForm->show();
    // The two lists mirror each other's selection; each pane stops the echo.
    FTasksSubForm->MirrorSelection = [this](const QString& IDs) {
        // The tasks pane is made only after this handler is set, so a selection reported before
        // then has nowhere to go.
        if (FToDosSubForm) FToDosSubForm->SelectRecords(IDs);
    };
    // The tasks pane, the mail pane (when the mail window gives one) and the contact dates.
    FToDosSubForm = new TTodayToDosSubForm(ToDosPan);
    static_cast<QVBoxLayout*>(ToDosPan->layout())->addWidget(FToDosSubForm, 1);
    FToDosSubForm->show();
    // Without a mail shell the pointer stays null, and the code that uses it tests for that.
    // FormResize then gives the mail column to the contact dates.
    if (IMailTodayShell* mail = ShellInterface<IMailTodayShell>()) FMessagesSubForm = mail->TodayMessagesSubForm(MessagesPan);
    if (FMessagesSubForm) {
        static_cast<QVBoxLayout*>(MessagesPan->layout())->addWidget(FMessagesSubForm, 1);
        FMessagesSubForm->show();
    }
    FContSubForm = new TContSubForm(ContPan);
    ContPan->layout()->addWidget(FContSubForm);
    FContSubForm->show();
    // Panels and the menu bar set the events list's cursor back.
    for (QWidget* w : {static_cast<QWidget*>(TBXToolbar1), Panel2, TasksPan, ToDosPan, EdgePan}) {
        // Tracking makes the panels report moves without a pressed button, which eventFilter turns
        // into a reset of the list's cursor.
        w->setMouseTracking(true);
        // Panel2 already has this filter from BuildPanels. Qt moves a filter installed twice to
        // the front and does not call it twice.
        w->installEventFilter(this);
    }
    // This comes last because it also colours the contact and mail panes, which must exist by
    // then.
    UpdateColors();
}

void TTodayForm::BuildMenus() {
    // The hidden menu bar the main window merges: Edit (group 1) and the
    // trash submenu (group 4), both of module 0.
    TBXToolbar1 = NewModuleMenuBar(this);
    auto submenu = [this](const char* Name, int Text, int Group) {
        QMenu* menu = TodayFrmMenu(TBXToolbar1, Name, Text);
        menu->menuAction()->setProperty("GroupIndex", Group);
        menu->setProperty("GroupIndex", Group);
        TBXToolbar1->addMenu(menu);
        return menu;
    };
    EditMI = submenu("EditMI", 20, 257);
    TrashMI = submenu("TrashMI", 3205, 260);

    ActionList1 = new QObject(this);
    ActionList1->setObjectName(QStringLiteral("ActionList1"));
    auto action = [this](const char* Name, int Text, QKeySequence Key) {
        QAction* a = TodayFrmAction(ActionList1, Name, Text);
        if (!Key.isEmpty()) a->setShortcut(Key);
        // This context makes a shortcut work while the focus is in the widget holding the action
        // or in one of its children. Adding the action to the form ties it to the whole page;
        // ActionList1 is a plain QObject and could not do that.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        return a;
    };
    UndoAction = action("Undo", 111, QKeySequence(Qt::CTRL | Qt::Key_Z));
    RedoAction = action("Redo", 112, QKeySequence(Qt::CTRL | Qt::Key_Y));
    CutAction = action("Cut", 113, QKeySequence(Qt::CTRL | Qt::Key_X));
    CopyAction = action("Copy", 114, QKeySequence(Qt::CTRL | Qt::Key_C));
    PasteAction = action("Paste", 115, QKeySequence(Qt::CTRL | Qt::Key_V));
    SelectAllAction = action("SelectAll", 116, QKeySequence(Qt::CTRL | Qt::Key_A));
    ReadOnlyAction = action("ReadOnly", 3456, QKeySequence());
    CompletedAction = action("Completed", 1914, QKeySequence());
    ReadOnlyAction->setCheckable(true);
    CompletedAction->setCheckable(true);
    connect(UndoAction, &QAction::triggered, this, [this] { UndoExecute(); });
    connect(RedoAction, &QAction::triggered, this, [this] { RedoExecute(); });
    connect(CutAction, &QAction::triggered, this, [this] { CutExecute(); });
    connect(CopyAction, &QAction::triggered, this, [this] { CopyExecute(); });
    connect(PasteAction, &QAction::triggered, this, [this] { PasteExecute(); });
    connect(SelectAllAction, &QAction::triggered, this, [this] { SelectAllExecute(); });
    connect(ReadOnlyAction, &QAction::triggered, this, [this] { ReadOnlyExecute(); });
    connect(CompletedAction, &QAction::triggered, this, [this] { CompletedExecute(); });

    EditMI->addAction(UndoAction);
    EditMI->addAction(RedoAction);
    EditMI->addSeparator();
    EditMI->addAction(CutAction);
    EditMI->addAction(CopyAction);
    EditMI->addAction(PasteAction);
    EditMI->addAction(SelectAllAction);
    EditMI->addSeparator();
    PriorityMI = TodayFrmMenu(EditMI, "PriorityMI", 1915);
    EditMI->addMenu(PriorityMI);
    // Both names point to one action, so the state that UpdateCommands sets on CompletedAction
    // shows in the menu as well.
    CompletedMI = CompletedAction;
    EditMI->addAction(CompletedMI);
    CategoryMI = TodayFrmMenu(EditMI, "CategoryMI", 1916);
    EditMI->addMenu(CategoryMI);
    StatusMI = TodayFrmMenu(EditMI, "StatusMI", 242);
    EditMI->addMenu(StatusMI);
    EditMI->addAction(ReadOnlyAction);
    // The three submenus are filled when they open, since their items depend on which pane has the
    // focus at that moment.
    connect(PriorityMI, &QMenu::aboutToShow, this, [this] { PriorityMIPopup(); });
    connect(CategoryMI, &QMenu::aboutToShow, this, [this] { CategoryMIPopup(); });
    connect(StatusMI, &QMenu::aboutToShow, this, [this] { StatusMIPopup(); });
    connect(EditMI, &QMenu::aboutToShow, this, [this] { UpdateCommands(); });
    // The second submenu holds the main window's own empty-trash action.
    if (auto* main = qobject_cast<QWidget*>(MainForm()))
        if (QAction* emptyTrash = main->findChild<QAction*>(QStringLiteral("EmptyTrash"),
                                                            Qt::FindDirectChildrenOnly)) {
            // The action still belongs to the main window and TrashMI only shows it. Its text is
            // filled in only when it has none. Without a main window or such an action the submenu
            // stays empty.
            if (emptyTrash->text().isEmpty()) emptyTrash->setText(GetLangStr(2806));
            TrashMI->addAction(emptyTrash);
        }

    // One popup holds the actions for all links of the bar. CustomizedLblURLClick hides them all
    // and shows the one for the clicked link, which is why two actions can share a text.
    CustomizedPM = TodayFrmMenu(this, "CustomizedPM", 0);
    CustomizedClearTasksMI = TodayFrmAction(CustomizedPM, "CustomizedClearTasksMI", 17);
    CustomizedClearToDosMI = TodayFrmAction(CustomizedPM, "CustomizedClearToDosMI", 17);
    CustomizedShowPrivateMI = TodayFrmAction(CustomizedPM, "CustomizedShowPrivateMI", 64);
    CustomizedShowComplTasksMI = TodayFrmAction(CustomizedPM, "CustomizedShowComplTasksMI", 64);
    CustomizedShowComplToDosMI = TodayFrmAction(CustomizedPM, "CustomizedShowComplToDosMI", 64);
    for (QAction* a : {CustomizedClearTasksMI, CustomizedClearToDosMI, CustomizedShowPrivateMI,
                       CustomizedShowComplTasksMI, CustomizedShowComplToDosMI})
        CustomizedPM->addAction(a);
    connect(CustomizedClearTasksMI, &QAction::triggered, this, [this] { CustomizedClearTasksMIClick(); });
    connect(CustomizedClearToDosMI, &QAction::triggered, this, [this] { CustomizedClearToDosMIClick(); });
    connect(CustomizedShowPrivateMI, &QAction::triggered, this, [this] { CustomizedShowPrivateMIClick(); });
    connect(CustomizedShowComplTasksMI, &QAction::triggered, this, [this] { CustomizedShowComplTasksMIClick(); });
    connect(CustomizedShowComplToDosMI, &QAction::triggered, this, [this] { CustomizedShowComplToDosMIClick(); });
}

void TTodayForm::BuildTop() {
    TopTB = new QToolBar(this);
    TopTB->setObjectName(QStringLiteral("TopTB"));
    TopTB->setFixedHeight(ScaleByDPI(26));
    NewItemsPM = TodayFrmMenu(this, "NewItemsPM", 0);
    // The order of the rows counts: UpdateNewItemButton puts the first item whose module is
    // enabled on the button. Item points at the member that receives the created action, and
    // ItemType travels in its HelpContext to NewBtnClick.
    const struct {
        QAction** Item;
        const char* Name;
        int Text;
        int ItemType;
    } items[] = {{&NewTaskTBI, "NewTaskTBI", 2220, itTask},       {&NewToDoTBI, "NewToDoTBI", 2221, itToDo},
                 {&NewNoteTBI, "NewNoteTBI", 2222, itNote},       {&NewContTBI, "NewContTBI", 212, itContact},
                 {&NewMessageTBI, "NewMessageTBI", 6200, itMessage}, {&NewPassTBI, "NewPassTBI", 16830, itPassEntry}};
    for (const auto& item : items) {
        QAction* a = TodayFrmAction(NewItemsPM, item.Name, item.Text, item.ItemType);
        NewItemsPM->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { NewBtnClick(a); });
        *item.Item = a;
    }
    NewItemBtn = new QToolButton(TopTB);
    NewItemBtn->setObjectName(QStringLiteral("NewItemBtn"));
    // With this mode a click on the button creates the current default item through clicked, and
    // only the arrow part opens the menu.
    NewItemBtn->setPopupMode(QToolButton::MenuButtonPopup);
    NewItemBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    NewItemBtn->setMenu(NewItemsPM);
    NewItemBtn->setFixedWidth(ScaleByDPI(100));
    if (TImageList* images = MainImageList(TMainImageList::ButtonsIL)) NewItemBtn->setIcon(images->Icon(55));
    connect(NewItemBtn, &QToolButton::clicked, this, [this] { NewBtnClick(NewItemBtn); });
    TopTB->addWidget(NewItemBtn);
    TopTB->addAction(NewToolbarGap(TopTB, ScaleByDPI(4)));
    // It has the same text number and item type as NewToDoTBI. UpdateData compares the texts and
    // hides this one when the main button already offers the same thing.
    NewToDo2TBI = TodayFrmAction(TopTB, "NewToDo2TBI", 2221, itToDo);
    TopTB->addAction(NewToDo2TBI);
    connect(NewToDo2TBI, &QAction::triggered, this, [this] { NewBtnClick(NewToDo2TBI); });
}

void TTodayForm::BuildCustomizedBar() {
    CustomizedPnl = new QWidget(this);
    CustomizedPnl->setObjectName(QStringLiteral("CustomizedPnl"));
    CustomizedPnl->setFixedHeight(ScaleByDPI(30));
    CustomizedPnl->setAutoFillBackground(true);
    QPalette barPalette = CustomizedPnl->palette();
    barPalette.setColor(QPalette::Window, ToQColor(clScrollBar));
    CustomizedPnl->setPalette(barPalette);
    auto* barLayout = new QVBoxLayout(CustomizedPnl);
    // The one-pixel margins let the outer panel's scroll bar colour show as a line above and below
    // the inner panel.
    barLayout->setContentsMargins(0, 1, 0, 1);
    CustSubPnl = new QWidget(CustomizedPnl);
    CustSubPnl->setObjectName(QStringLiteral("CustSubPnl"));
    CustSubPnl->setAutoFillBackground(true);
    barLayout->addWidget(CustSubPnl);
    auto* subLayout = new QHBoxLayout(CustSubPnl);
    subLayout->setContentsMargins(ScaleByDPI(12), ScaleByDPI(5), 0, 0);
    subLayout->setSpacing(0);
    CustomizedLbl = new TTagText(CustSubPnl);
    CustomizedLbl->setObjectName(QStringLiteral("CustomizedLbl"));
    CustomizedLbl->OnURLClick = [this](TTagText*, const QString& URL) { CustomizedLblURLClick(URL); };
    subLayout->addWidget(CustomizedLbl, 1);
    CustHideBtn = new QToolButton(CustSubPnl);
    CustHideBtn->setObjectName(QStringLiteral("CustHideBtn"));
    CustHideBtn->setAutoRaise(true);
    CustHideBtn->setFixedSize(ScaleByDPI(14), ScaleByDPI(20));
    CustHideBtn->setText(QStringLiteral("×"));
    connect(CustHideBtn, &QToolButton::clicked, this, [this] { CustHideBtnClick(); });
    subLayout->addWidget(CustHideBtn, 0, Qt::AlignTop | Qt::AlignRight);
    // The bar starts hidden because ViewIsCustomized asks both panes for their filters, and they
    // are made later in FormCreate.
    CustomizedPnl->hide();
}

// Every host gets a QVBoxLayout without margins or spacing. FormCreate, FormResize and
// PlaceContPan rely on it, partly through unchecked casts, so a host with another layout type
// would break them.
QWidget* TTodayForm::NewHostPanel(QWidget* Parent, const char* Name) {
    auto* panel = new QWidget(Parent);
    panel->setObjectName(QString::fromLatin1(Name));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return panel;
}

void TTodayForm::BuildPanels() {
    // Panel2's children are placed by ArrangePanel2, right to left.
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    TasksPan = NewHostPanel(Panel2, "TasksPan");
    // Qt does not shrink a widget below its minimum width, and ApplyWidths reads these minimums to
    // find out how far each column can give way.
    TasksPan->setMinimumWidth(ScaleByDPI(218));
    Splitter2 = new TTodaySplitter(*this, Panel2);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setFixedWidth(ScaleByDPI(4));
    ToDosPan = NewHostPanel(Panel2, "ToDosPan");
    // This figure, and the one of MessagesPan below, stand again in TTodaySplitter::DragTo. If
    // only one place changes, a drag and an automatic shrink stop at different widths.
    ToDosPan->setMinimumWidth(ScaleByDPI(150));
    Splitter1 = new TTodaySplitter(*this, Panel2);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setFixedWidth(ScaleByDPI(3));
    EdgePan = NewHostPanel(Panel2, "EdgePan");
    MessagesPan = NewHostPanel(EdgePan, "MessagesPan");
    MessagesPan->setMinimumWidth(ScaleByDPI(120));
    EdgePan->layout()->addWidget(MessagesPan);
    // The mail list takes the height that the fixed-height contact dates leave in the column.
    static_cast<QVBoxLayout*>(EdgePan->layout())->setStretchFactor(MessagesPan, 1);
    ContPan = NewHostPanel(EdgePan, "ContPan");
    EdgePan->layout()->addWidget(ContPan);
    // ContPan already has this parent, so the call only fixes the height. That is why the line
    // above has to add it to the layout itself.
    PlaceContPan(EdgePan, ScaleByDPI(200));
    FToDosWidth = ScaleByDPI(200);
    FEdgeWidth = ScaleByDPI(185);
    // An explicit hide sets the state that isHidden reports, so ApplyWidths leaves out these
    // columns until UpdateData has decided which ones to show.
    for (QWidget* w : {TasksPan, static_cast<QWidget*>(Splitter2), ToDosPan, static_cast<QWidget*>(Splitter1)})
        w->hide();
    Panel2->installEventFilter(this);
}

// ---- Showing, hiding, messages ------------------------------------------------------------

void TTodayForm::showEvent(QShowEvent* Event) {
    TSyncForm::showEvent(Event);
    FormShow();
}

void TTodayForm::hideEvent(QHideEvent* Event) {
    TSyncForm::hideEvent(Event);
    FormHide();
}

void TTodayForm::FormShow() {
    // The panes' own show and hide handlers run as their panels show and
    // hide with the window (Qt shows a visible child with its parent).
    TodayWindow() = this;
}

void TTodayForm::FormHide() {
    // Another Today window may have registered itself in the meantime, and its handle must not be
    // lost.
    if (TodayWindow() == this) TodayWindow() = nullptr;
}

void TTodayForm::resizeEvent(QResizeEvent* Event) {
    TSyncForm::resizeEvent(Event);
    // The column widths follow the page's width (the first reload may come
    // before the window has its size).
    ApplyWidths();
    // Placement comes before FormResize, because FormResize reads the height of EdgePan to divide
    // it between mail and contact dates.
    ArrangePanel2();
    FormResize();
}

void TTodayForm::ApplyWidths() {
    const int client = width();
    // isHidden tells only whether a panel itself was hidden, so the answer is right even before
    // the window is on screen.
    const bool tasks = !TasksPan->isHidden();
    const bool todos = !ToDosPan->isHidden();
    const bool edge = !EdgePan->isHidden();
    const int messagesWidth = TodayFrmWidth(Settings::Layout::TodayMessagesWidth, 250);
    const int todosWidth = TodayFrmWidth(Settings::Layout::TodayToDosWidth, 300);
    // A column gets its stored width, capped so that the others keep room. At scale 1, with a
    // client width of 700 and stored widths of 250 and 300, the to-dos get min(700-228-250, 300) =
    // 222 and the mail min(700-228-300, 250) = 172. The column's minimum is applied last and wins
    // over the cap. To-dos without events are not sized here, since they fill the space that is
    // left.
    if (todos && tasks) {
        FToDosWidth = edge ? std::min(client - ScaleByDPI(228) - messagesWidth, todosWidth)
                           : std::min(client - ScaleByDPI(225), todosWidth);
        FToDosWidth = std::max(FToDosWidth, ToDosPan->minimumWidth());
    }
    if (edge && (tasks || todos)) {
        FEdgeWidth = tasks && todos ? std::min(client - ScaleByDPI(228) - todosWidth, messagesWidth)
                                    : std::min(client - ScaleByDPI(225), messagesWidth);
        FEdgeWidth = std::max(FEdgeWidth, MessagesPan->minimumWidth());
    }
    // In a small window the events keep room for their titles: the columns
    // beside them give way, each in proportion, down to its own minimum.
    if (!tasks || !(todos || edge) || !FTasksSubForm) return;
    const int need = std::max(FTasksSubForm->WidthForTitles(), TasksPan->minimumWidth());
    const int splitters = (todos ? Splitter2->width() : 0) + (edge ? Splitter1->width() : 0);
    const int todosNow = todos ? FToDosWidth : 0;
    const int edgeNow = edge ? FEdgeWidth : 0;
    // Continuing the example with 350 pixels needed for titles: the splitters take 4 and 3, the
    // events have 700-7-222-172 = 299, so 51 are lacking. The to-dos can spare 222-150 = 72 and
    // the mail 172-120 = 52.
    const int lack = need - (client - splitters - todosNow - edgeNow);
    if (lack <= 0) return;
    const int todosSpare = todos ? std::max(todosNow - ToDosPan->minimumWidth(), 0) : 0;
    const int edgeSpare = edge ? std::max(edgeNow - MessagesPan->minimumWidth(), 0) : 0;
    const int spare = todosSpare + edgeSpare;
    // With nothing to spare both columns stand at their minimum and the events must do with less.
    // The return also keeps the division below from dividing by zero.
    if (spare <= 0) return;
    const int take = std::min(lack, spare);
    // In the example, 51 * 72 / 124 is cut down to 29, and the mail column gives the other 22. The
    // to-dos end at 193 and the mail at 150, which leaves the events exactly 350. The 64-bit
    // product keeps the multiplication from overflowing.
    const int fromToDos = int(qint64(take) * todosSpare / spare);
    if (todos) FToDosWidth -= fromToDos;
    // The mail column gives the remainder, not a quotient of its own, so no pixel is lost to
    // rounding.
    if (edge) FEdgeWidth -= take - fromToDos;
}

bool TTodayForm::event(QEvent* Event) {
    if (int(Event->type()) == WM_TODAY_PANELOADED) {
        // The bar shows filters that the panes hold, so it is worked out again when a pane reports
        // that it has loaded.
        UpdateCustomizedPnl();
        return true;
    }
    return TSyncForm::event(Event);
}

bool TTodayForm::eventFilter(QObject* Watched, QEvent* Event) {
    // Panel2 has no layout, so nothing but this call moves its columns when its size changes. The
    // filter passes the event on in every case and swallows none.
    if (Watched == Panel2 && Event->type() == QEvent::Resize) ArrangePanel2();
    else if (Event->type() == QEvent::MouseMove) TasksPanMouseMove();
    return TSyncForm::eventFilter(Watched, Event);
}

void TTodayForm::TasksPanMouseMove() {
    if (FTasksSubForm && FTasksSubForm->TasksVT) FTasksSubForm->TasksVT->viewport()->unsetCursor();
}

// ---- The slots ----------------------------------------------------------------------------

void TTodayForm::LanguageChanged() {
    TSyncForm::LanguageChanged();
    LocalizeComponent(this);
    const TImageList* images = MainImageList(TMainImageList::ButtonsIL);
    // The width is measured after LocalizeComponent so that it fits the new text. In a visible
    // window UpdateNewItemButton measures once more through UpdateData.
    NewItemBtn->setFixedWidth(NewItemBtn->fontMetrics().horizontalAdvance(NewItemBtn->text()) + ScaleByDPI(54) +
                              (images ? images->Width() : 0));
    if (FTasksSubForm) FTasksSubForm->LanguageChanged();
    if (FToDosSubForm) FToDosSubForm->LanguageChanged();
    if (isVisible()) UpdateData();
    // This runs for a hidden window too, because the caption is put together from language texts
    // and not translated as a whole.
    UpdateCustomizedPnl();
}

TUndoStack* TTodayForm::GetUndoStack() {
    return TodayUndo.get();
}

void TTodayForm::UpdateData() {
    // The undo stack of the whole program, made once; the threads' stop resets it.
    if (!TodayUndo) {
        // Without a database no stack is made, and the next UpdateData tries again. Users of the
        // stack test for null until then. Registering the event inside this branch keeps it to one
        // registration, however many windows follow.
        if (TDatabase* db = MainDatabase()) {
            TodayUndo = std::make_unique<TUndoStack>(*db);
            TDBEvents::RegisterEvent(dbeStopThreads, &TodayFrmResetUndo);
        }
    }
    // The panes get the stack on each update, since a new window's panes start without it and the
    // first update may have found no database.
    FTasksSubForm->SetUndoStack(TodayUndo.get());
    FToDosSubForm->SetUndoStack(TodayUndo.get());

    // Redraw off; on again whatever happens, with everything repainted.
    struct TRedraw {
        QWidget* Form;
        explicit TRedraw(QWidget* W) : Form(W) { Form->setUpdatesEnabled(false); }
        ~TRedraw() {
            Form->setUpdatesEnabled(true);
            Form->update();
            for (QWidget* child : Form->findChildren<QWidget*>()) child->update();
        }
    } redraw(this);

    UpdateCustomizedPnl();
    if (auto* main = ShellMainWindow()) {
        if (QLabel* panel = main->StatusPanel(1)) panel->setText(QString());
        main->StatusBar1Resize(nullptr);
    }
    // No node count equals -1, so MailHeight drops its remembered height and takes the new
    // measurement.
    FMessHeightNodes = -1;

    const bool tasks = IsModuleEnabled(itTask) && Settings::Today::Task;
    const bool todos = IsModuleEnabled(itToDo) && Settings::Today::ToDo;
    const bool edge = IsModuleEnabled(itMessage) && Settings::Today::Mail;
    // Visibility is settled before ApplyWidths and ArrangePanel2, which read it to find the
    // columns that share the page.
    TasksPan->setVisible(tasks);
    ToDosPan->setVisible(todos);
    EdgePan->setVisible(edge);
    // A splitter shows only when there is a column on its left to trade width with.
    Splitter2->setVisible(todos && tasks);
    Splitter1->setVisible(edge && (tasks || todos));
    // A column with nothing on its left fills the rest of the page and ignores its width. With
    // to-dos and mail but no events, FToDosFills is true, FEdgeFills is false and only Splitter1
    // shows. With mail alone, FEdgeFills is true and no splitter shows.
    FToDosFills = todos && !tasks;
    FEdgeFills = edge && !tasks && !todos;
    ApplyWidths();
    ArrangePanel2();
    if (tasks) FTasksSubForm->UpdateData();
    if (todos) FToDosSubForm->UpdateData();
    if (edge && FMessagesSubForm) FMessagesSubForm->UpdateData();
    const bool dates = IsModuleEnabled(itContact) && Settings::Today::Anniversaries;
    ContPan->setVisible(dates);
    if (dates) {
        FContSubForm->UpdateData();
        // The contact dates disappear when the update found none, so an empty list takes no space
        // from the other panes.
        ContPan->setVisible(FContSubForm->NodeCount() > 0);
    }

    // This has to follow the decision about ContPan, because FormResize returns early while
    // ContPan is hidden.
    FormResize();
    UpdateNewItemButton();
    // The comparison needs the text that UpdateNewItemButton has just put on the button, so the
    // order of these two lines counts.
    NewToDo2TBI->setVisible(IsModuleEnabled(itToDo) && NewItemBtn->text() != NewToDo2TBI->text());
}

void TTodayForm::UpdateNewItemButton() {
    NewItemBtn->setText(QString());
    IMailAccountsShell* mailAccounts = ShellInterface<IMailAccountsShell>();
    TDatabase* db = MainDatabase();
    // All three are needed: the mail shell, the database and a default account. Otherwise the
    // new-message item shows greyed.
    const bool account = mailAccounts && db && mailAccounts->DefaultMailAccount(*db) != 0;
    bool first = true;
    for (QAction* item : NewItemsPM->actions()) {
        const int type = MenuItemData(item).HelpContext;
        // Setting this for every item also brings back the one that an earlier run hid as the
        // default.
        item->setVisible(IsModuleEnabled(TItemType(type)));
        if (item == NewMessageTBI) item->setEnabled(account);
        if (!item->isVisible() || !first) continue;
        // The first visible item becomes the button's default and leaves the menu, so that it is
        // not offered twice. With tasks disabled and to-dos enabled, the button takes the to-do
        // text and type, and the menu keeps the enabled types after it. With no module enabled the
        // text stays empty.
        first = false;
        NewItemBtn->setText(item->text());
        NewItemBtn->setToolTip(item->text());
        // The button is not an action, so TodayFrmHelpContext reads the item type from this
        // property on a click.
        NewItemBtn->setProperty("HelpContext", type);
        const TImageList* images = MainImageList(TMainImageList::ButtonsIL);
        NewItemBtn->setFixedWidth(NewItemBtn->fontMetrics().horizontalAdvance(item->text()) + ScaleByDPI(46) +
                                  (images ? images->Width() : 0));
        item->setVisible(false);
    }
}

void TTodayForm::SaveData() {
    // isVisibleTo asks whether the panel would show if the window did, so the data is saved even
    // when the window itself is already hidden.
    if (TasksPan->isVisibleTo(this)) FTasksSubForm->SaveData();
    if (ToDosPan->isVisibleTo(this)) FToDosSubForm->SaveData();
    const bool tasks = TasksPan->isVisibleTo(this);
    const bool todos = ToDosPan->isVisibleTo(this);
    // A width is stored only when the column shares the page. A column that fills the page has the
    // page's width, which would replace the width the user had set.
    if (EdgePan->isVisibleTo(this) && (todos || tasks)) Settings::Layout::TodayMessagesWidth = EdgePan->width();
    if (todos && tasks) Settings::Layout::TodayToDosWidth = ToDosPan->width();
}

bool TTodayForm::EventsFocused() const {
    return FTasksSubForm && TodayFrmHasFocus(FTasksSubForm->TasksVT);
}

bool TTodayForm::ToDosFocused() const {
    return FToDosSubForm && TodayFrmHasFocus(FToDosSubForm->ToDosVT);
}

QString TTodayForm::GetSelection(bool ForEdit) {
    if (ToDosFocused()) return FToDosSubForm->GetSelection(ForEdit);
    if (EventsFocused()) return FTasksSubForm->GetSelection(ForEdit);
    // With the focus in neither list there is no selection to report.
    return QString();
}

bool TTodayForm::ViewIsCustomized() {
    // Both panes are used without a null test, so this may run only after FormCreate has made
    // them. Each condition has its link in UpdateCustomizedPnl and its row in
    // CustomizedLblURLClick. A condition added only here would bring up a bar that does not name
    // its cause.
    return Settings::Today::TasksHideCompl || Settings::Today::HideCompl || HidePrivateInModule[miToday] ||
           !FTasksSubForm->TagsFiltered().isEmpty() || FTasksSubForm->CalendarsFiltered() ||
           !FToDosSubForm->TagsFiltered().isEmpty() || !FTasksSubForm->View().ShowCategories().isEmpty() ||
           !FToDosSubForm->View().ShowCategories().isEmpty();
}

void TTodayForm::AddTag(const QString& TagName) {
    if (EventsFocused()) FTasksSubForm->AddTag(TagName);
    else if (ToDosFocused()) FToDosSubForm->AddTag(TagName);
}

void TTodayForm::UpdateCustomizedPnl() {
    // The setting holds one bit for each module, and the bar stays away while Today's bit is set,
    // whatever filters are on.
    const bool visible = !(Settings::Options::HideCustomViewBar.Get() & (1u << miToday)) && ViewIsCustomized();
    CustomizedPnl->setVisible(visible);
    if (visible) {
        QString entries;
        const auto link = [&entries](const char* Target, int Text) {
            entries += QStringLiteral(", <a href=\"") + QLatin1String(Target) + QStringLiteral("\">") +
                       GetLangStr(Text) + QStringLiteral("</a>");
        };
        if (!FTasksSubForm->View().ShowCategories().isEmpty()) link("categories_tasks", 2028);
        if (FTasksSubForm->CalendarsFiltered()) link("calendars_tasks", 2032);
        if (!FToDosSubForm->View().ShowCategories().isEmpty()) link("categories_todos", 2029);
        if (!FTasksSubForm->TagsFiltered().isEmpty()) link("tags_tasks", 2030);
        if (!FToDosSubForm->TagsFiltered().isEmpty()) link("tags_todos", 2031);
        if (HidePrivateInModule[miToday]) link("private", 2006);
        if (Settings::Today::TasksHideCompl) link("completed_tasks", 2008);
        if (Settings::Today::HideCompl) link("completed_todos", 2009);
        // Each entry starts with a comma and a space, and mid(1) cuts the very first comma: ", A,
        // B" becomes " A, B".
        CustomizedLbl->SetCaption(GetLangStr(2004) + QStringLiteral(": ") + entries.mid(1));
    }
    const int top = visible ? 0 : 1;
    for (QWidget* panel : {ToDosPan, MessagesPan}) {
        // The margins are read back first because only the top one belongs to this method.
        // FormResize sets the bottom margin of MessagesPan.
        QMargins margins = panel->layout()->contentsMargins();
        margins.setTop(top);
        panel->layout()->setContentsMargins(margins);
    }
}

void TTodayForm::UpdateColors() {
    const bool dark = IsDarkTheme();
    QPalette palette = CustSubPnl->palette();
    palette.setColor(QPalette::Window, dark ? QColor(0x4C, 0x44, 0x08) : QColor(0xFF, 0xFA, 0xD8));
    CustSubPnl->setPalette(palette);
    QPalette label = CustomizedLbl->palette();
    const QColor text = dark ? QColor(0xFE, 0xF8, 0xB5) : QColor(0x81, 0x75, 0x15);
    label.setColor(QPalette::WindowText, text);
    label.setColor(QPalette::Text, text);
    CustomizedLbl->setPalette(label);
    CustomizedLbl->update();
    // The sub-panes colour themselves as well.
    if (FContSubForm) FContSubForm->UpdateColors();
    if (FMessagesSubForm) FMessagesSubForm->UpdateColors();
}

// ---- Placement ----------------------------------------------------------------------------

void TTodayForm::ArrangePanel2() {
    const int w = Panel2->width();
    const int h = Panel2->height();
    // right is the edge of the space still free. At scale 1 with a width of 1000, a mail column of
    // 250 and to-dos of 300, the mail starts at 750, Splitter1 at 747, the to-dos at 447 and
    // Splitter2 at 443. The events get 0 to 443.
    int right = w;
    const auto place = [h, &right](QWidget* Widget, int Width) {
        Widget->setGeometry(right - Width, 0, Width, h);
        right -= Width;
    };
    if (EdgePan->isVisibleTo(this)) {
        if (FEdgeFills) {
            EdgePan->setGeometry(0, 0, w, h);
            right = 0;
        } else {
            place(EdgePan, FEdgeWidth);
            if (Splitter1->isVisibleTo(this)) place(Splitter1, Splitter1->width());
        }
    }
    if (ToDosPan->isVisibleTo(this)) {
        if (FToDosFills) {
            // The to-dos fill what is left of the mail column, not the whole panel. Nothing
            // remains after that, and the events are hidden in this case.
            ToDosPan->setGeometry(0, 0, std::max(right, 0), h);
            right = 0;
        } else {
            place(ToDosPan, FToDosWidth);
            if (Splitter2->isVisibleTo(this)) place(Splitter2, Splitter2->width());
        }
    }
    // Columns wider than the panel would make right negative, and the limit turns that into a
    // width of zero.
    if (TasksPan->isVisibleTo(this)) TasksPan->setGeometry(0, 0, std::max(right, 0), h);
    // ContPan is a child of Panel2 only when FormResize found no column to put it in, and then it
    // takes the whole panel.
    if (ContPan->parentWidget() == Panel2) ContPan->setGeometry(0, 0, w, h);
}

void TTodayForm::PlaceContPan(QWidget* Host, int Height) {
    if (ContPan->parentWidget() != Host) {
        if (QWidget* old = ContPan->parentWidget())
            if (old->layout()) old->layout()->removeWidget(ContPan);
        // Qt hides a widget when setParent gives it a new parent, so the state is noted before and
        // set again after.
        const bool shown = !ContPan->isHidden();
        ContPan->setParent(Host);
        // Panel2 has no layout, and there ArrangePanel2 sets the geometry. In the other hosts
        // ContPan goes to the end, below the pane.
        if (Host->layout()) static_cast<QVBoxLayout*>(Host->layout())->addWidget(ContPan);
        ContPan->setVisible(shown);
    }
    // A height of zero or more is fixed. A negative one lifts an earlier setFixedHeight by opening
    // both limits again, so that ContPan can grow with its host.
    if (Height >= 0) ContPan->setFixedHeight(Height);
    else {
        ContPan->setMinimumHeight(0);
        ContPan->setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

int TTodayForm::MailHeight() {
    IMailTodayShell* mail = ShellInterface<IMailTodayShell>();
    if (!FMessagesSubForm || !mail) return 0;
    const IMailTodayShell::TTodayMailListSize size = mail->TodayMailListSize(FMessagesSubForm);
    // The measured height is taken over only when the number of nodes or their default height has
    // changed. Between such changes the remembered value is returned, until UpdateData resets the
    // count.
    if (size.NodeCount != FMessHeightNodes || size.DefaultNodeHeight != FMessHeightNode) {
        FMessHeight = size.MeasuredHeight;
        FMessHeightNodes = size.NodeCount;
        FMessHeightNode = size.DefaultNodeHeight;
    }
    return FMessHeight;
}

void TTodayForm::FormResize() {
    QMargins margins = MessagesPan->layout()->contentsMargins();
    margins.setBottom(0);
    MessagesPan->layout()->setContentsMargins(margins);
    // Without contact dates there is no height to divide, and the mail list keeps the whole
    // column.
    if (ContPan->isHidden()) return;
    if (EdgePan->isVisibleTo(this)) {
        if (FMessagesSubForm) {
            MessagesPan->show();
            PlaceContPan(EdgePan, ScaleByDPI(200));
            const int client = EdgePan->height();
            // At scale 1 with a column height of 600: a mail height of 200 gives min(236, 428) =
            // 236, and the dates get 600-236-45 = 319. A mail height of 900 is cut to 428, which
            // leaves 127 for the dates, so they are raised to 150. The mail part is thus held to
            // about three quarters of the column.
            const int mail = std::min(MailHeight() + 36, int(std::lround((client - 30) * 0.75)));
            PlaceContPan(EdgePan, std::max(ScaleByDPI(150), client - mail - ScaleByDPI(45)));
        } else {
            // Without a mail pane the contact dates fill the mail column.
            MessagesPan->hide();
            PlaceContPan(EdgePan, -1);
        }
    } else if (ToDosPan->isVisibleTo(this)) {
        // With no mail column the dates move under the to-dos, or else under the events.
        PlaceContPan(ToDosPan, ScaleByDPI(150));
    } else if (TasksPan->isVisibleTo(this)) {
        PlaceContPan(TasksPan, ScaleByDPI(157));
    } else {
        PlaceContPan(Panel2, -1);
        // Panel2 does not lay out its children, so ContPan has no size there until this call.
        ArrangePanel2();
    }
}

// ---- Splitters ----------------------------------------------------------------------------

int TTodayForm::Splitter2CanResize(int NewSize) const {
    const int client = width();
    if (EdgePan->isVisibleTo(this)) {
        // A small width passes uncapped, and DragTo then raises it to the pane's minimum. Larger
        // ones are cut to what the events and the mail column leave: at scale 1, with a client
        // width of 1000 and a mail column of 250, a wish for 600 becomes 522.
        if (NewSize < ScaleByDPI(120)) return NewSize;
        return std::min(NewSize, client - ScaleByDPI(228) - EdgePan->width());
    }
    return std::min(NewSize, client - ScaleByDPI(225));
}

int TTodayForm::Splitter1CanResize(int NewSize) const {
    const int client = width();
    const bool tasks = TasksPan->isVisibleTo(this);
    const bool todos = ToDosPan->isVisibleTo(this);
    // With three columns a width that is too large is refused, not cut, and the handle stays where
    // it was. At scale 1, with a client width of 1000 and to-dos of 300, the limit is 472, so 480
    // gives -1.
    if (tasks && todos) return NewSize > client - ScaleByDPI(228) - ToDosPan->width() ? -1 : NewSize;
    return std::min(NewSize, client - ScaleByDPI(225));
}

void TTodayForm::SplitterMoved(QWidget* Sender) {
    // The widths stored below are read from the panels, so the panels must stand at their final
    // places first.
    ArrangePanel2();
    const bool tasks = TasksPan->isVisibleTo(this);
    const bool todos = ToDosPan->isVisibleTo(this);
    if (Sender == Splitter1 && EdgePan->isVisibleTo(this) && (tasks || todos))
        Settings::Layout::TodayMessagesWidth = EdgePan->width();
    if (todos && tasks) Settings::Layout::TodayToDosWidth = ToDosPan->width();
    // After the drag the height is divided again between the contact dates and the pane they share
    // a panel with.
    FormResize();
}

void TTodayForm::Splitter2Paint(QPainter& Canvas) {
    const QRect r = Splitter2->rect();
    Canvas.fillRect(r, ToQColor(cl3DLight));
    Canvas.setPen(Splitter2->palette().color(QPalette::Mid));
    Canvas.drawLine(r.topLeft(), r.topRight());
    Canvas.drawLine(r.topRight(), r.bottomRight());
}

void TTodayForm::Splitter1Paint(QPainter& Canvas) {
    const QRect r = Splitter1->rect();
    Canvas.fillRect(r, ToQColor(clWindow));
    Canvas.setPen(Splitter1->palette().color(QPalette::Mid));
    Canvas.drawLine(r.topLeft(), r.topRight());
    Canvas.drawLine(r.topLeft(), r.bottomLeft());
}

// ---- The bar's commands -------------------------------------------------------------------

void TTodayForm::CustHideBtnClick() {
    // Only Today's bit is added, and the bits of the other modules stay as they are.
    Settings::Options::HideCustomViewBar = Settings::Options::HideCustomViewBar.Get() | (1u << miToday);
    UpdateCustomizedPnl();
}

void TTodayForm::CustomizedLblURLClick(const QString& URL) {
    // Everything is hidden first because a link shows exactly one action. Rows that share an
    // action differ in the HelpContext that the click reads: "tags_tasks" puts 1 on
    // CustomizedClearTasksMI, and its handler then clears the tags. The targets must match the
    // strings in UpdateCustomizedPnl, or the popup has no visible item.
    for (QAction* a : CustomizedPM->actions()) a->setVisible(false);
    const struct {
        const char* Target;
        QAction* Item;
        int HelpContext;
    } links[] = {{"categories_tasks", CustomizedClearTasksMI, 0}, {"tags_tasks", CustomizedClearTasksMI, 1},
                 {"calendars_tasks", CustomizedClearTasksMI, 2},  {"categories_todos", CustomizedClearToDosMI, 0},
                 {"tags_todos", CustomizedClearToDosMI, 1},      {"private", CustomizedShowPrivateMI, 0},
                 {"completed_tasks", CustomizedShowComplTasksMI, 0}, {"completed_todos", CustomizedShowComplToDosMI, 0}};
    for (const auto& link : links)
        if (URL == QLatin1String(link.Target)) {
            TodayFrmSetHelpContext(link.Item, link.HelpContext);
            link.Item->setVisible(true);
        }
    CustomizedPM->popup(QCursor::pos());
}

void TTodayForm::CustomizedClearTasksMIClick() {
    switch (MenuItemData(CustomizedClearTasksMI).HelpContext) {
    case 1: FTasksSubForm->TagsFiltered().clear(); break;
    case 2:
        // The calendar submenu is built again with every calendar selected.
        FTasksSubForm->FillCalendarsMenu();
        // Triggering the action runs the same handler as a click on the menu item.
        if (FTasksSubForm->CalSelAllMMI) FTasksSubForm->CalSelAllMMI->trigger();
        break;
    default:
        FTasksSubForm->View().SetShowCategories(QStringList());
        FTasksSubForm->View().Store();
        // The category filter is also written empty to its parameter, under the shortened name, in
        // addition to the view's own Store.
        if (TDatabase* db = MainDatabase()) WriteParam2(*db, TodayFrmTasksCategoriesParam(), QString(), 0);
        break;
    }
    // The reload brings the lists up to date and also rebuilds the bar, which goes away when this
    // was the last filter.
    UpdateData();
}

void TTodayForm::CustomizedClearToDosMIClick() {
    if (MenuItemData(CustomizedClearToDosMI).HelpContext == 1) {
        FToDosSubForm->TagsFiltered().clear();
    } else {
        FToDosSubForm->View().SetShowCategories(QStringList());
        FToDosSubForm->View().Store();
    }
    UpdateData();
}

void TTodayForm::CustomizedShowPrivateMIClick() {
    if (auto* main = ShellMainWindow()) main->ShowPrivateExecute();
}

void TTodayForm::CustomizedShowComplTasksMIClick() {
    Settings::Today::TasksHideCompl = false;
    UpdateData();
}

void TTodayForm::CustomizedShowComplToDosMIClick() {
    Settings::Today::HideCompl = false;
    UpdateData();
}

// ---- New items ----------------------------------------------------------------------------

void TTodayForm::NewBtnClick(QObject* Sender) {
    const int type = TodayFrmHelpContext(Sender);
    // A hook that is set replaces the editor entirely, and EditItem is not called.
    if (NewItemHook) {
        NewItemHook(type);
        return;
    }
    if (auto* main = ShellMainWindow()) main->EditItem(0, type, false, QString(), TodayUndo.get());
}

// ---- The command table --------------------------------------------------------------------

void TTodayForm::ReloadAfterUndo() {
    // The stack serves both panes, and an undone step may concern either, so both visible ones are
    // loaded again.
    if (TasksPan->isVisibleTo(this)) FTasksSubForm->UpdateData();
    if (ToDosPan->isVisibleTo(this)) FToDosSubForm->UpdateData();
}

void TTodayForm::UndoExecute() {
    // The edit helpers get the first try in this and the following commands. Only when they return
    // false does the command go to the stack or to the focused pane.
    if (EditUndo()) return;
    if (!TodayUndo || !TodayUndo->CanUndo()) return;
    TodayUndo->Undo();
    ReloadAfterUndo();
}

void TTodayForm::RedoExecute() {
    if (EditRedo()) return;
    if (!TodayUndo || !TodayUndo->CanRedo()) return;
    TodayUndo->Redo();
    ReloadAfterUndo();
}

void TTodayForm::CutExecute() {
    if (EditCut()) return;
    // The focus names the pane, and the panel must also be shown. With the focus elsewhere nothing
    // happens.
    if (EventsFocused() && TasksPan->isVisibleTo(this)) FTasksSubForm->CutExecute();
    else if (ToDosFocused() && ToDosPan->isVisibleTo(this)) FToDosSubForm->CutMIClick();
}

void TTodayForm::CopyExecute() {
    if (EditCopy()) return;
    if (EventsFocused() && TasksPan->isVisibleTo(this)) FTasksSubForm->CopyExecute();
    else if (ToDosFocused() && ToDosPan->isVisibleTo(this)) FToDosSubForm->CopyMIClick();
}

void TTodayForm::PasteExecute() {
    if (EditPaste()) return;
    if (EventsFocused() && TasksPan->isVisibleTo(this)) FTasksSubForm->PasteExecute();
    else if (ToDosFocused() && ToDosPan->isVisibleTo(this)) FToDosSubForm->PasteMIClick();
}

void TTodayForm::SelectAllExecute() {
    if (EditSelectAll()) return;
    if (EventsFocused()) FTasksSubForm->SelectAllExecute();
    else if (ToDosFocused()) FToDosSubForm->ToDosVT->selectAll();
}

void TTodayForm::CompletedExecute() {
    if (EventsFocused()) FTasksSubForm->CompletedExecute();
    else if (ToDosFocused()) FToDosSubForm->CompletedMIClick();
}

void TTodayForm::ReadOnlyExecute() {
    // Without focus in the to-dos the command goes to the events pane, even if that has no focus
    // either. UpdateCommands takes the state of ReadOnlyAction by the same rule, so both must
    // change together.
    if (ToDosFocused()) FToDosSubForm->ReadOnlyMIClick();
    else FTasksSubForm->ReadOnlyExecute();
}

void TTodayForm::UpdateCommands() {
    const bool events = EventsFocused();
    const bool todos = ToDosFocused();
    // The command is available if either the stack or an edit field has something to undo, in line
    // with the two steps of UndoExecute.
    UndoAction->setEnabled((TodayUndo && TodayUndo->CanUndo()) || EditCanUndo());
    RedoAction->setEnabled((TodayUndo && TodayUndo->CanRedo()) || EditCanRedo());
    if (events) {
        CutAction->setEnabled(FTasksSubForm->DeleteUpdate());
        CopyAction->setEnabled(FTasksSubForm->CopyUpdate());
        PasteAction->setEnabled(FTasksSubForm->PasteUpdate());
        // The pane's own actions carry its update states.
        FTasksSubForm->UpdateCommands();
        // This reads the pane's action, so it has to come after the pane's UpdateCommands above.
        SelectAllAction->setEnabled(TodayFrmEnabled(FTasksSubForm->SelectAll));
        TodayFrmCopyState(FTasksSubForm->Completed, CompletedAction);
    } else if (todos) {
        CutAction->setEnabled(FToDosSubForm->DeleteUpdate());
        CopyAction->setEnabled(FToDosSubForm->CopyUpdate());
        PasteAction->setEnabled(FToDosSubForm->PasteUpdate());
        SelectAllAction->setEnabled(true);
        // The to-do pane writes its state straight into the window's action, while the events pane
        // sets its own action, which is copied.
        FToDosSubForm->CompletedUpdate(CompletedAction);
    } else {
        CutAction->setEnabled(EditCanDelete());
        CopyAction->setEnabled(EditCanCopy());
        PasteAction->setEnabled(EditCanPaste());
        SelectAllAction->setEnabled(EditCanSelectAll());
    }
    if (todos) {
        FToDosSubForm->ReadOnlyUpdate(ReadOnlyAction);
    } else {
        // With the focus in the events list the pane was already updated above. In the remaining
        // case its ReadOnly state would be stale without this call.
        if (!events) FTasksSubForm->UpdateCommands();
        TodayFrmCopyState(FTasksSubForm->ReadOnly, ReadOnlyAction);
    }
}

void TTodayForm::PriorityMIPopup() {
    // The to-do pane fills the window's menu directly. The events pane fills a menu of its own,
    // whose items are shown here afterwards, so its popup handler has to run first.
    if (ToDosFocused()) {
        FToDosSubForm->PriorityMIPopup(PriorityMI);
    } else {
        FTasksSubForm->PriorityMIPopup();
        TodayFrmShowItems(PriorityMI, FTasksSubForm->PriorityMI);
    }
}

void TTodayForm::CategoryMIPopup() {
    if (ToDosFocused()) {
        FToDosSubForm->CategoryMIPopup(CategoryMI);
    } else {
        FTasksSubForm->CategoryMIPopup();
        TodayFrmShowItems(CategoryMI, FTasksSubForm->CategoryMI);
    }
}

void TTodayForm::StatusMIPopup() {
    if (ToDosFocused()) {
        FToDosSubForm->StatusMIPopup(StatusMI);
    } else {
        FTasksSubForm->StatusMIPopup();
        TodayFrmShowItems(StatusMI, FTasksSubForm->StatusMI);
    }
}

// ---- Printing -----------------------------------------------------------------------------

void TTodayForm::CreateReport(QObject* Report, TTaskView& TaskView, TToDoView& ToDoView, bool ForOrganizer) {
    TaskView.Load(0);
    // The displayed events once each, in identifier order.
    QList<qint64> ids;
    QSet<qint64> seen;
    for (const QString& text : FTasksSubForm->GetDisplayed().split(u',', Qt::SkipEmptyParts)) {
        // toLongLong gives 0 for text that is not a number, and zeros are dropped. From "12,
        // 7,12,x" the identifiers 12 and 7 remain, which are loaded as "7,12".
        const qint64 id = text.trimmed().toLongLong();
        if (id != 0 && !seen.contains(id)) {
            seen.insert(id);
            ids << id;
        }
    }
    std::sort(ids.begin(), ids.end());
    QStringList sorted;
    for (qint64 id : ids) sorted << QString::number(id);
    TaskView.Tasks().Load(sorted.join(u','), EventsAndToDos);
    TaskView.Sort();
    // The printed to-do view takes the mode of the pane on screen, and then exactly the records
    // displayed there.
    ToDoView.SetViewMode(FToDosSubForm->View().ViewMode());
    ToDoView.ToDos().Load(FToDosSubForm->GetDisplayed());
    IReportShell* reports = ShellInterface<IReportShell>();
    // Without a report shell the method ends here, with both views already filled.
    if (!reports) return;
    IMailTodayShell* mail = ShellInterface<IMailTodayShell>();
    // The mail folders are optional, and the report gets a null pointer when there is no mail
    // pane.
    QObject* folders = FMessagesSubForm && mail ? mail->TodayMailFolderView(FMessagesSubForm) : nullptr;
    reports->TodayReport(Report, TaskView, ToDoView, folders, FContSubForm->ContactDates(), ForOrganizer);
}

// ---- Selection mirroring and registration ---------------------------------------------------

void TTodayForm::MirrorToDosSelection(const QString& IDs) {
    if (FTasksSubForm) FTasksSubForm->SelectRecords(IDs);
}

namespace {

// The Today window as the main window and the print dialog ask it.
class TTodayModuleShell final : public ITodayShell {
public:
    void TodayToDosChanged() override {
        // This only marks the change and counts it up. No list is loaded again here.
        TToDosSubForm::DataChanged[1] = true;
        ++TToDosSubForm::DataChangeCount;
    }
    void TodayCreateReport(TSyncForm* Form, QObject* Report, TTaskView& TaskView, TToDoView& ToDoView,
                           bool ForOrganizer) override {
        // A form of another module fails the cast, and the call then does nothing.
        if (auto* today = dynamic_cast<TTodayForm*>(Form)) today->CreateReport(Report, TaskView, ToDoView, ForOrganizer);
    }
};

// The shell is registered by its address, so it has to live as long as the program.
TTodayModuleShell TodayModuleShell;

} // namespace

void InstallTodayModule() {
    RegisterModuleForm(vmToday, [](QWidget* Parent) -> TSyncForm* { return new TTodayForm(Parent); });
    // The tasks panes pass their selection on: to the Today events pane
    // while the Today module is shown, else to whoever was there before.
    auto previous = TToDosSubForm::SelectRecordsHook;
    TToDosSubForm::SelectRecordsHook = [previous](const QString& IDs) {
        // Both tests are needed: a Today window can exist while another module is shown, and the
        // selection then belongs to the earlier hook.
        if (TodayFrmInstance && TTodayForm::TodayModuleActive()) {
            TodayFrmInstance->MirrorToDosSelection(IDs);
            return;
        }
        if (previous) previous(IDs);
    };
    TTasksSubForm::TodayPaneActiveHook = [] {
        // isVisible asks whether the panel is really on view, with all its parents, so a hidden
        // window gives false even if its events column is switched on.
        return TodayFrmInstance && TTodayForm::TodayModuleActive() && TodayFrmInstance->TasksPan->isVisible();
    };
    RegisterShellInterface<ITodayShell>(&TodayModuleShell);
}
