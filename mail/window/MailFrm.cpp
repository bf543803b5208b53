/*
 * Builds the mail window: a folder tree, a message list, and a preview with a quick-reply editor,
 * held in two splitters whose nesting depends on the chosen view. The constructor creates the
 * widgets, timers and commands once; UpdateData then brings in settings, folders and shortcuts,
 * and SaveData writes the state back. Pane sizes live in Settings::Layout, which both the user's
 * dragging and the code that arranges the panes go through. Slow or repeated work is put off by
 * timers and posted events, which show, hide and rebuild requests start or drop. At the end, an
 * interface object answers the main window's questions about a form, and the form's factory is
 * registered.
 */
#include "mail/window/MailFrm.h"

#include "mail/window/MailBrowser.h"
#include "mail/window/MailFolderNodes.h"
#include "mail/window/MailFoldersTree.h"
#include "mail/window/MailImportEML.h"
#include "mail/window/MessageListDelegate.h"
#include "mail/window/MessageListModel.h"
#include "mail/window/MessageWindowHooks.h"

#include "core/db/DBEvents.h"
#include "core/db/schema/Database.h"
#include "core/items/MailSeam.h"
#include "core/items/Contact.h"
#include "core/items/NoteIcon.h"
#include "core/items/Template.h"
#include "core/items/ToDo.h"
#include "core/settings/ActionLog.h"
#include "mail/transfer/MailCheckManager.h"
#include "core/utils/FileUtils.h"
#include "mail/transfer/SpamFilter.h"
#include "core/settings/ErrorReport.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailWindowSeam.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "core/items/Category.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/LocalizedAction.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "core/utils/ShellServices.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellServices.h"
#include "ui/foundation/ProgramIcon.h"
#include "modules/frames/TagEditFrame.h"
#include "mail/window/MailHTML.h"
#include "ui/shell/MailWindowShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QFontMetrics>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

namespace {

// The form created last. The constructor sets it, and the destructor clears it only while it still
// points to the form being destroyed, so a newer form keeps its place.
TMailForm* Instance = nullptr;
// One undo stack for the module rather than for a form: it is created by the first UpdateData that
// finds a database and stays when the form is destroyed. Until then GetUndoStack returns null.
std::unique_ptr<TUndoStack> MailUndoStack;

// Registered by UpdateData as the callback for dbeStopThreads. It empties the stack but keeps the
// object, so pointers handed out by GetUndoStack stay valid.
void ResetMailUndoStack() {
    if (MailUndoStack) MailUndoStack->Reset();
}

QWidget* NewPanel(QWidget* Parent, const char* Name) {
    auto* w = new QWidget(Parent);
    w->setObjectName(QString::fromLatin1(Name));
    return w;
}

// The timer is returned stopped, with its interval in milliseconds. It repeats unless SingleShot
// is set, so a handler that should act once per request has to stop its timer itself.
QTimer* NewTimer(QObject* Parent, const char* Name, int Interval, bool SingleShot = false) {
    auto* t = new QTimer(Parent);
    t->setObjectName(QString::fromLatin1(Name));
    t->setInterval(Interval);
    t->setSingleShot(SingleShot);
    return t;
}

QMenu* NewMenu(QWidget* Parent, const char* Name) {
    auto* m = new QMenu(Parent);
    m->setObjectName(QString::fromLatin1(Name));
    return m;
}

QAction* NewAction(QObject* Parent, const char* Name, int Tag) {
    auto* a = new QAction(Parent);
    a->setObjectName(QString::fromLatin1(Name));
    a->setProperty("Tag", Tag);
    return a;
}

} // namespace

// Null before the first form is created and after it is destroyed, so callers have to test the
// result.
TMailForm* MailFormInstance() { return Instance; }

// Instance is set before FormCreate, so code that runs during creation can already reach the form
// through MailFormInstance.
TMailForm::TMailForm(QWidget* Parent) : TSyncForm(Parent) {
    setObjectName(QStringLiteral("MailFrm"));
    Instance = this;
    FormCreate();
}

// This body runs before the base class deletes the child widgets, so the panes can still be
// measured here. A height or width of zero is not stored, as it would replace the user's last real
// size.
TMailForm::~TMailForm() {
    // Destruction: the pane sizes go back to the settings.
    if (QuickReplyPnl && QuickReplyPnl->height() > 0) Settings::Layout::MailQuickReplyHeight = QuickReplyPnl->height();
    if (FoldersVT && FoldersVT->width() > 0) Settings::Layout::MailFoldersWidth = FoldersVT->width();
    // Only this form's own registration is taken back; if another window has become the mail
    // window meanwhile, its handle stays.
    if (MailWindowHandle() == this) SetMailWindowHandle(nullptr);
    UnregisterMessageWindow(this);
    UnregisterPreviewAttachments();
    // Child objects are deleted by the base class, after the members of this class, FView among
    // them, are gone. The rows are dropped here, while the messages they refer to can still be
    // reached.
    if (FListModel) FListModel->Clear();
    if (Instance == this) Instance = nullptr;
}

// ---- Creation ------------------------------------------------------------------

void TMailForm::CreateComponents() {
    // Creates each widget once and gives it a first parent. The tree, list and preview panes are
    // not placed in the splitters here: ArrangePanes does that, and moves the same widgets again
    // whenever the view changes.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The window's menu sections for the main window's menu bar.
    // Edit and Message are menus of their own; the View and Tools sections
    // start with a separator, so the main window takes them into its menus.
    TBXToolbar1 = NewModuleMenuBar(this);
    EditMenu = NewModuleMenu(this, "EditMI", 20, 1537);
    ViewMenu = NewModuleMenu(this, "ViewMI", 0, 1538);
    ViewMenu->addSeparator();
    MessageMenu = NewModuleMenu(this, "MessageMI", 6010, 1540);
    ToolsMenu = NewModuleMenu(this, "ToolsMI", 0, 1542);
    ToolsMenu->addSeparator();
    for (QMenu* menu : {EditMenu, ViewMenu, MessageMenu, ToolsMenu}) {
        TBXToolbar1->addMenu(menu);
        // The menu's action gets the menu's name too, so a search by name among the menu bar's
        // actions finds it.
        menu->menuAction()->setObjectName(menu->objectName());
    }

    TopPan = NewPanel(this, "TopPan");
    TopPan->setFixedHeight(26);
    auto* top = new QHBoxLayout(TopPan);
    top->setContentsMargins(0, 0, 0, 0);
    TopTB = new QToolBar(TopPan);
    TopTB->setObjectName(QStringLiteral("TopTB"));
    top->addWidget(TopTB, 1);
    FindLbl = new QLabel(TopPan);
    FindLbl->setObjectName(QStringLiteral("FindLbl"));
    top->addWidget(FindLbl);
    Top2TB = new QToolBar(TopPan);
    Top2TB->setObjectName(QStringLiteral("Top2TB"));
    FindCB = new TMySearchEdit(Top2TB);
    FindCB->setObjectName(QStringLiteral("FindCB"));
    Top2TB->addWidget(FindCB);
    top->addWidget(Top2TB);
    root->addWidget(TopPan);

    CustomizedPnl = NewPanel(this, "CustomizedPnl");
    CustomizedPnl->setVisible(false);
    root->addWidget(CustomizedPnl);

    FBody = NewPanel(this, "BodyPan");
    auto* body = new QVBoxLayout(FBody);
    body->setContentsMargins(0, 0, 0, 0);
    // The body is the one part of the column with a stretch factor, so it takes the height that
    // TopPan and the customizing strip leave.
    root->addWidget(FBody, 1);

    MessagesPan = NewPanel(FBody, "MessagesPan");
    auto* messagesLayout = new QVBoxLayout(MessagesPan);
    messagesLayout->setContentsMargins(0, 0, 0, 0);

    // Both splitters start empty under FBody, since which of them lies inside the other depends on
    // the view. Non-collapsible children mean that dragging a handle stops at a pane's minimum
    // size instead of hiding the pane.
    Splitter2 = new QSplitter(Qt::Horizontal, FBody);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setChildrenCollapsible(false);
    Splitter1 = new QSplitter(Qt::Vertical, FBody);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setHandleWidth(3);
    // With opaque resizing the panes follow the mouse and splitterMoved arrives during the drag,
    // so the limits of Splitter1Accepted apply at once and not only on release.
    Splitter1->setOpaqueResize(true);

    FoldersVT = new TMailFoldersTree(FBody);
    FoldersVT->setObjectName(QStringLiteral("FoldersVT"));
    FoldersVT->setHeaderHidden(true);
    FoldersVT->setMinimumWidth(40);

    MsgListPnl = NewPanel(FBody, "MsgListPnl");
    auto* list = new QVBoxLayout(MsgListPnl);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    QuickFilter2Pan = NewPanel(MsgListPnl, "QuickFilter2Pan");
    auto* qf2 = new QHBoxLayout(QuickFilter2Pan);
    qf2->setContentsMargins(0, 0, 0, 0);
    QSortTB = new QToolBar(QuickFilter2Pan);
    QSortTB->setObjectName(QStringLiteral("QSortTB"));
    QSortBtn = new QToolButton(QSortTB);
    QSortBtn->setObjectName(QStringLiteral("QSortBtn"));
    QSortBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    GiveButtonIcon(QSortBtn);
    QSortTB->addWidget(QSortBtn);
    GroupByBtn = new QToolButton(QSortTB);
    GroupByBtn->setObjectName(QStringLiteral("GroupByBtn"));
    // A click on the button opens its menu directly; the menu itself is attached further down,
    // with the other pop-up menus.
    GroupByBtn->setPopupMode(QToolButton::InstantPopup);
    QSortTB->addWidget(GroupByBtn);
    qf2->addWidget(QSortTB);
    list->addWidget(QuickFilter2Pan);
    QuickFilterPan = NewPanel(MsgListPnl, "QuickFilterPan");
    auto* qf = new QHBoxLayout(QuickFilterPan);
    qf->setContentsMargins(0, 0, 0, 0);
    QuickFilterTB = new QToolBar(QuickFilterPan);
    QuickFilterTB->setObjectName(QStringLiteral("QuickFilterTB"));
    qf->addWidget(QuickFilterTB);
    list->addWidget(QuickFilterPan);

    MessagesVT = new TMessageListView(MsgListPnl);
    MessagesVT->setObjectName(QStringLiteral("MessagesVT"));
    MessagesVT->setMinimumHeight(64);
    // Rows may differ in height, so the view must ask for the height of each one. With uniform
    // heights it would measure the first row and use that for the whole list.
    MessagesVT->setUniformRowHeights(false);
    MessagesVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Reports mouse moves without a pressed button, which the view would otherwise not receive.
    MessagesVT->setMouseTracking(true);
    MessagesVT->setHeaderHidden(true);
    MessagesVT->setRootIsDecorated(false);
    MessagesVT->setExpandsOnDoubleClick(false);
    FListModel = new TMessageListModel(MessagesVT);
    // The model gets its group captions from the form through this function. It captures the form,
    // so it may be called only while the form lives.
    FListModel->FCaption = [this](const TMsgRow* Row) { return GetGroupCaption(Row, false); };
    MessagesVT->setModel(FListModel);
    FListDelegate = new TMessageListDelegate(this, MessagesVT);
    MessagesVT->setItemDelegate(FListDelegate);
    list->addWidget(MessagesVT, 1);

    MessagePan = NewPanel(FBody, "MessagePan");
    auto* msg = new QVBoxLayout(MessagePan);
    msg->setContentsMargins(0, 0, 0, 0);
    msg->setSpacing(0);
    SubjectPan = NewPanel(MessagePan, "SubjectPan");
    msg->addWidget(SubjectPan);
    Header1PanPan = NewPanel(MessagePan, "Header1PanPan");
    msg->addWidget(Header1PanPan);
    QuickReplySpl = new QSplitter(Qt::Vertical, MessagePan);
    QuickReplySpl->setObjectName(QStringLiteral("QuickReplySpl"));
    QuickReplySpl->setChildrenCollapsible(false);
    PageControl1 = new QTabWidget(QuickReplySpl);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // With the tab bar hidden the user cannot switch pages; the text and attachment pages change
    // only through code.
    PageControl1->tabBar()->setVisible(false);
    TextTS = NewPanel(PageControl1, "TextTS");
    auto* text = new QVBoxLayout(TextTS);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(0);
    for (auto* bar : {&ShowImagesPan, &FollowPan, &TranslatePan, &EventPnl}) {
        // The loop runs over the addresses of the members, so each new panel is stored in the
        // member itself, and the address also picks the name. For &TranslatePan the index is 2,
        // which gives "TranslatePan". A panel added to the loop needs a name and a branch in the
        // same order, or it would be called "EventPnl".
        static const char* names[] = {"ShowImagesPan", "FollowPan", "TranslatePan", "EventPnl"};
        *bar = NewPanel(TextTS, names[bar == &ShowImagesPan ? 0 : bar == &FollowPan ? 1 : bar == &TranslatePan ? 2 : 3]);
        (*bar)->setVisible(false);
        text->addWidget(*bar);
    }
    // The preview's browser views: one text browser for HTML, one for plain text.
    HTML2 = new QTextBrowser(TextTS);
    HTML2->setObjectName(QStringLiteral("HTML2"));
    // A clicked link is only signalled and the browser does not navigate to it, so the shown
    // message stays in place.
    HTML2->setOpenLinks(false);
    text->addWidget(HTML2, 1);
    FHTML2Created = true;
    TextMem = new QTextBrowser(TextTS);
    TextMem->setObjectName(QStringLiteral("TextMem"));
    TextMem->setVisible(false);
    text->addWidget(TextMem, 1);
    PageControl1->addTab(TextTS, QString());
    AttachmentsTS = NewPanel(PageControl1, "AttachmentsTS");
    PageControl1->addTab(AttachmentsTS, QString());
    PageControl1->setMinimumHeight(ScaleByDPI(110));
    QuickReplyPnl = NewPanel(QuickReplySpl, "QuickReplyPnl");
    auto* qr = new QVBoxLayout(QuickReplyPnl);
    qr->setContentsMargins(0, 0, 0, 0);
    QREditEd = new TTagEditFrame(QuickReplyPnl);
    QREditEd->setObjectName(QStringLiteral("QREditEd"));
    qr->addWidget(QREditEd, 1);
    QRSendPnl = NewPanel(QuickReplyPnl, "QRSendPnl");
    auto* send = new QHBoxLayout(QRSendPnl);
    send->setContentsMargins(0, 0, 0, 0);
    QRSendBtn = new QToolButton(QRSendPnl);
    QRSendBtn->setObjectName(QStringLiteral("QRSendBtn"));
    SetTag(QRSendBtn, -6039);
    send->addWidget(QRSendBtn);
    send->addStretch(1);
    qr->addWidget(QRSendPnl);
    QuickReplySpl->addWidget(PageControl1);
    QuickReplySpl->addWidget(QuickReplyPnl);
    msg->addWidget(QuickReplySpl, 1);
    for (auto* bar : {&SignPan, &DecrPan, &BottomEmptyPan}) {
        // As with the bars above the text, the member's address picks the name: &DecrPan gives
        // index 1, "DecrPan". The loop's order is also the order of the strips from top to bottom.
        static const char* names[] = {"SignPan", "DecrPan", "BottomEmptyPan"};
        *bar = NewPanel(MessagePan, names[bar == &SignPan ? 0 : bar == &DecrPan ? 1 : 2]);
        (*bar)->setVisible(false);
        msg->addWidget(*bar);
    }

    // Actions and pop-up menus.
    ActionList1 = new QObject(this);
    ActionList1->setObjectName(QStringLiteral("ActionList1"));
    HideReadMsg = NewAction(ActionList1, "HideReadMsg", 0);
    HideReadMsg->setCheckable(true);
    GrCollapseMI = NewAction(ActionList1, "GrCollapseMI", 0);
    GrExpandMI = NewAction(ActionList1, "GrExpandMI", 0);
    DeleteAction = NewAction(ActionList1, "Delete", 0);
    MarkAsRead = NewAction(ActionList1, "MarkAsRead", 0);
    MarkAsUnread = NewAction(ActionList1, "MarkAsUnread", 0);
    SetLocalizedCaption(HideReadMsg, 6041);
    SetLocalizedCaption(GrCollapseMI, 356);
    SetLocalizedCaption(GrExpandMI, 357);
    // An action's shortcut works only once the action belongs to a widget. Adding the actions to
    // the form makes their keys work whether or not a menu shows them.
    addActions({HideReadMsg, GrCollapseMI, GrExpandMI, DeleteAction, MarkAsRead, MarkAsUnread});
    ViewMenu->addAction(HideReadMsg);
    ViewMenu->addAction(GrCollapseMI);
    ViewMenu->addAction(GrExpandMI);
    // Connected to triggered and not to toggled: UpdateData sets the check mark with setChecked,
    // which emits no triggered, so restoring the state does not run the command.
    QObject::connect(HideReadMsg, &QAction::triggered, this, [this] { HideReadMsgExecute(); });
    QObject::connect(GrCollapseMI, &QAction::triggered, this, [this] { GrCollapseAll(true); });
    QObject::connect(GrExpandMI, &QAction::triggered, this, [this] { GrCollapseAll(false); });
    FoldersPM = NewMenu(this, "FoldersPM");
    MessagesPM = NewMenu(this, "MessagesPM");
    FieldsPM = NewMenu(this, "FieldsPM");
    FindFieldsPM = NewMenu(this, "FindFieldsPM");
    EditPM = NewMenu(this, "EditPM");
    ShowImagesPM = NewMenu(this, "ShowImagesPM");
    CustomizedPM = NewMenu(this, "CustomizedPM");
    CustToolbarPM = NewMenu(this, "CustToolbarPM");
    InviteBtnPM = NewMenu(this, "InviteBtnPM");
    FavPM = NewMenu(this, "FavPM");
    QREncryptPM = NewMenu(this, "QREncryptPM");
    MoveToPM = NewMenu(this, "MoveToPM");
    GroupByBtn->setMenu(NewMenu(GroupByBtn, "GroupByPM"));
    CreateCommandActions();
    CreateFolderCommands();
    InstallListInput();
    CreateReplyCommands();
    CreateWindowCommands();
    CreateRuleCommands();
    // The cast holds because FoldersVT was created above as a TMailFoldersTree. The two handlers
    // tell folder drags from message drags by comparing the drag's source with the two views.
    auto* folders = static_cast<TMailFoldersTree*>(FoldersVT);
    folders->OnDragOverNode = [this](const QModelIndex& Node, int Place, QObject* Source) {
        if (Source == FoldersVT) return FoldersVTFolderDragOver(Node, Place);
        // Messages drop only onto a node, never between two.
        return Place == 2 && FoldersVTMessageDragOver(Node, Source == MessagesVT);
    };
    // Only drags from the message list and from the tree itself are carried out here; a drop from
    // another source does nothing, even though the handler above may be asked about one. A dropped
    // folder needs Place, since it can also land between two nodes.
    folders->OnDropOnNode = [this](const QModelIndex& Node, int Place, QObject* Source) {
        if (Source == MessagesVT) FoldersVTMessageDragDrop(Node);
        else if (Source == FoldersVT) FoldersVTFolderDragDrop(Node, Place);
    };
    BuildCommandToolbar();
}

// Creates the timers stopped and connects their handlers. Apart from MarkReadTimer they repeat, so
// the handlers that show a message or rebuild the list begin with stop. Starting such a timer
// again before it fires restarts its period, which turns a burst of requests into one run.
void TMailForm::CreateTimers() {
    UpdateFolderTimer = NewTimer(this, "UpdateFolderTimer", 200);
    ShowMessageTimer = NewTimer(this, "ShowMessageTimer", 100);
    ShowMessagesTimer = NewTimer(this, "ShowMessagesTimer", 100);
    // One hour: 60 * 60 * 1000 = 3600000 milliseconds. This timer is meant to repeat, so its
    // handler does not stop it.
    AutoDeleteTimer = NewTimer(this, "AutoDeleteTimer", 3600000);
    SearchTimer = NewTimer(this, "SearchTimer", 500);
    FindTimer = NewTimer(this, "FindTimer", 300);
    FindFillTimer = NewTimer(this, "FindFillTimer", 1);
    ScrollTimer = NewTimer(this, "ScrollTimer", 25);
    ImageResizeTimer = NewTimer(this, "ImageResizeTimer", 50);
    MarkReadTimer = NewTimer(this, "MarkReadTimer", 3000, true);
    QObject::connect(UpdateFolderTimer, &QTimer::timeout, this, [this] { UpdateFolderTimerTimer(); });
    QObject::connect(ShowMessageTimer, &QTimer::timeout, this, [this] {
        ShowMessageTimer->stop();
        // The timer's Tag carries the request's kind: 1 asks to show the message again even if it
        // is already the shown one. It is read before the call, which may start the timer with a
        // new request.
        const bool force = ShowMessageTimer->property("Tag").toInt() == 1;
        ShowFocusedMessage(force);
        // If showing the message started the timer again, the Tag belongs to that new request and
        // is kept; otherwise it goes back to 0, so that a later plain request is not forced.
        if (!ShowMessageTimer->isActive()) ShowMessageTimer->setProperty("Tag", 0);
    });
    QObject::connect(ShowMessagesTimer, &QTimer::timeout, this, [this] {
        ShowMessagesTimer->stop();
        // The timer is already stopped at this point, so a request that comes due while the window
        // is hidden is dropped, not kept for later.
        if (!isVisible()) return;
        // A build that runs takes the request when it ends.
        RebuildMessageList(true, QString(), true);
        const QModelIndex focused = MessagesVT->currentIndex();
        if (focused.isValid()) MessagesVT->scrollTo(focused);
    });
    // The interrupted build is repeated here (the search box's typing
    // restarts it the same way).
    QObject::connect(FindTimer, &QTimer::timeout, this, [this] {
        if (!FRebuildByFindTimer) {
            FindTimerTimer();
            return;
        }
        // The timer repeats, so without this stop the rebuild would be started again every 300
        // milliseconds. Stopping it before the call lets an interrupted rebuild start it anew.
        FindTimer->stop();
        RebuildMessageList(false);
    });
    QObject::connect(SearchTimer, &QTimer::timeout, this, [] {});
    QObject::connect(AutoDeleteTimer, &QTimer::timeout, this, [this] { AutoDeleteTimerTimer(); });
    QObject::connect(MarkReadTimer, &QTimer::timeout, this, [this] {
        MarkReadTimer->stop();
        if (!isVisible()) return;
        // A message shown while the user works elsewhere is marked after a
        // whole period with the program in front.
        QWidget* main = qobject_cast<QWidget*>(MainForm());
        // The window counts as in front when either the main window or the window that holds this
        // form is active. Otherwise the waiting begins again from the start, so the remaining time
        // is never carried over.
        if ((main && main->isActiveWindow()) || isActiveWindow()) MarkFocusedMessageRead(FSetReadID);
        else StartMarkReadTimer();
    });
}

// Runs once, from the constructor. Components and timers come first because the later steps use
// them. Without a database the form is still built, but FView and FFolderView stay null, which is
// why so many methods here test them before use.
void TMailForm::FormCreate() {
    FHeaderWidth = -1;
    FTagsWidth = -1;
    CreateComponents();
    CreateTimers();
    CreatePreviewComponents();
    CreateFilterComponents();
    CreateSavedViewComponents();
    CreateFollowUpCommands();
    CreateTagCommands();
    CreateInvitationButtons();
    CreateClipboardCommands();
    InstallTagStrip();
    InstallMessageDrag();
    CreatePreviewInputCommands();
    InstallListDrops();
    CreateConversionCommands();
    CreateAccountDialogCommands();
    InstallQuickReplySend();
    InstallReplyTemplates();
    InstallMessageMenuPopups();
    ArrangeMessagesPM();
    InstallSubjectEditing();
    FCurCustTemplateID = -1;
    TDatabase* db = MainDatabase();
    if (db) {
        FView = std::make_unique<TMessageView>(*db);
        FFolderView = std::make_unique<TMailFolderView>(*db);
        // The message view keeps a plain pointer to the folder view that the form owns. Whoever
        // replaces FFolderView must set this pointer again, or it is left dangling.
        FView->FFolderView = FFolderView.get();
        InstallReadReceipts();
    }
    FoldersVT->setMinimumWidth(40);
    SetupFolderTree();
    LanguageChanged();
    if (db) {
        // Category, to-do and contact changes of other users and windows.
        db->AddEventAlert(QStringLiteral("CATEGORY,TODO,CONTACT"), this, &TMailForm::DatabaseEvent);
    }
    // Keys of the lists and the editors pass the form first.
    for (QWidget* w : std::initializer_list<QWidget*>{MessagesVT, FoldersVT, static_cast<QWidget*>(QREditEd->RichViewEdit()), TextMem, HTML2, HTML, FindCB})
        w->installEventFilter(this);
    QObject::connect(MessagesVT, &QTreeView::expanded, this,
                     [this](const QModelIndex& Node) { MessagesVTExpanded(Node, true); });
    QObject::connect(MessagesVT, &QTreeView::collapsed, this,
                     [this](const QModelIndex& Node) { MessagesVTExpanded(Node, false); });
    QObject::connect(Splitter1, &QSplitter::splitterMoved, this, [this](int, int) {
        // The size that counts is that of Splitter1's first pane: the list's width in the vertical
        // view, the height of MessagesPan in the wide view, where it holds tree and list, and the
        // list's height in the classic view.
        const bool vertical = NormalizedView() == 2;
        const int size = vertical ? MsgListPnl->width() : (NormalizedView() == 1 ? MessagesPan->height()
                                                                                   : MsgListPnl->height());
        const int accepted = Splitter1Accepted(size);
        if (accepted != size) {
            // Puts a handle that was dragged too far back and gives the difference to the second
            // pane: with sizes 700 and 100 and an accepted 640, they become 640 and 160. setSizes
            // does not emit splitterMoved, so this handler does not call itself.
            QList<int> sizes = Splitter1->sizes();
            const int total = sizes.value(0) + sizes.value(1);
            Splitter1->setSizes({accepted, std::max(0, total - accepted)});
        }
    });
    QObject::connect(QuickReplySpl, &QSplitter::splitterMoved, this, [this](int, int) { MessagePanResize(); });
    // A width the user gives the folder tree is the one it keeps, and the
    // one it gets back after the window was narrow.
    QObject::connect(Splitter2, &QSplitter::splitterMoved, this, [this](int, int) {
        if (FoldersVT->width() > 0) Settings::Layout::MailFoldersWidth = FoldersVT->width();
    });
    // The filter passes each resize of the two splitters to RestorePaneSize, which starts again
    // from the stored sizes.
    Splitter1->installEventFilter(this);
    Splitter2->installEventFilter(this);
    // Clicking the folder already shown again lets the kept-read messages go.
    QObject::connect(FoldersVT, &QTreeView::clicked, this, [this](const QModelIndex& Node) { FoldersVTNodeClick(Node); });
    UpdateColors();
}

// ---- Module slots ----------------------------------------------------------------

TUndoStack* TMailForm::GetUndoStack() { return MailUndoStack.get(); }

// Brings the window in line with the settings and the database, and can be called again at any
// time. Without a database it returns at once and changes nothing. The folder view is loaded
// before LoadFolderTree, and the panes are arranged before the focused message is scrolled into
// view, since scrolling depends on the final height.
void TMailForm::UpdateData() {
    TDatabase* db = MainDatabase();
    if (!db || !FView) return;
    // Creating the stack and registering its callback belong together in this branch: further
    // calls, or a second form, find the stack in place and do not register the callback again.
    if (!MailUndoStack) {
        MailUndoStack = std::make_unique<TUndoStack>(*db);
        TDBEvents::RegisterEvent(dbeStopThreads, &ResetMailUndoStack);
    }
    QFont f = font();
    f.setPointSize(Settings::Layout::FontSize.Get());
    setFont(f);
    // The font has just been set, so both widths go back to the -1 they had at creation rather
    // than keep values that fit the earlier font.
    FHeaderWidth = FTagsWidth = -1;
    FFolderView->Load(0);
    HideReadMsg->setChecked(IMainWindow::ReadMailHideRead(*db));
    ArrangePanes();
    LoadFolderTree(true, 0);
    const QModelIndex focused = MessagesVT->currentIndex();
    if (focused.isValid()) MessagesVT->scrollTo(focused);
    // The keys the user gave the answering commands, new message and archive.
    for (const auto& [action, id] : {std::pair<QAction*, int>(Reply, 800), std::pair<QAction*, int>(ReplyToAll, 801),
                                     std::pair<QAction*, int>(Forward, 802),
                                     std::pair<QAction*, int>(NewMessageAction, 809),
                                     std::pair<QAction*, int>(Archive, 811)})
        if (action) {
            // A key of 0 means that no shortcut is set. The empty sequence then also removes one
            // that an earlier call had given the action.
            const TShortCut key = GetShortCut(id, true);
            action->setShortcut(key ? ShortCutToKeySequence(key) : QKeySequence());
        }
    // Starting a running timer restarts it, so the hour counts from the latest UpdateData.
    AutoDeleteTimer->start();
    // The quick reply offers encryption while the user has a key.
    try {
        // The hook may be unset; the list is then empty, just as for a user without keys.
        FKeys = MessageWindowHooks().PGPKeyIDs ? MessageWindowHooks().PGPKeyIDs(*db) : QStringList();
    } catch (...) {
        // Unreadable keys: the quick reply goes out plain, as without keys.
        LogCurrentException();
        FKeys.clear();
    }
}

// The counterpart of UpdateData. It has to run while the window is still visible: hiding clears
// the search text and LastShownMessageID, and a hidden window reports no focused message, so the
// history entry, the draft and the selection would be lost.
void TMailForm::SaveData() {
    TDatabase* db = MainDatabase();
    if (!db || !FView) return;
    // The preview's zoom and what was typed for the shown message stay.
    if (LastShownMessageID != 0) {
        TakeOverBrowserZoom();
        SaveQuickReplyDraft();
    }
    // GetSelectedFolderHighType gives -1 without a selected folder, so that case and type 0 store
    // the mode as the general setting. For folders of a higher type the mode is left out, so it
    // does not spread to the others.
    if (GetSelectedFolderHighType() <= 0) Settings::Mail::Threads = FView->FViewMode;
    FView->SetSelectedID(GetFocusedMessageID());
    if (!FindCB->text().trimmed().isEmpty()) {
        QStringList history = Settings::Mail::MailFind.Get();
        // Removing the text before putting it in front keeps the history free of duplicates, with
        // the latest search first: searching b again turns a, b, c into b, a, c. Only the test for
        // emptiness trims the text; it is stored as typed.
        history.removeAll(FindCB->text());
        history.prepend(FindCB->text());
        Settings::Mail::MailFind = history;
        FindCB->SetListItems(history);
    }
    // The column order and widths go with the view; a hidden header stores
    // the view as it is.
    if (!SaveColumnsToView(MessagesVT->header(), *FView)) FView->Store();
    const QModelIndex node = FocusedFolderNode();
    const TMailFolderNodeInfo info = MailFolderNodeInfo(node);
    // An account's node has no folder, so the account's id is stored in its place, and 0 if
    // neither is there. SelectRecord accepts both kinds of id.
    FFolderView->SetSelectedID(info.Folder ? info.Folder->idItem() : (info.Account ? info.Account->GetidAccount() : 0));
    FFolderView->Store();
    IMainWindow::WriteMailHideRead(*db, HideReadMsg->isChecked());
    SaveSpamFilter();
}

// ID may name an account, a folder or a message, and it is tried in that order. A folder or
// account is selected in the tree; for a message its folder is selected first, because the list
// shows the messages of the tree's selection.
void TMailForm::SelectRecord(qint64 ID, const QString& Params) {
    Q_UNUSED(Params);
    TDatabase* db = MainDatabase();
    if (!db || !FFolderView) return;
    if (TMailAccount* account = FFolderView->FAccounts.FindAccount(ID)) {
        // An account's id leads to its inbox, unless the folder selected in the folder view
        // already belongs to that account. In that case, and for an account without an inbox, ID
        // stays as it is and the account's own node is selected.
        if (!account->FindFolder(FFolderView->SelectedID())) {
            const qint64 inbox = account->GetSpecialFolders(mftInbox);
            if (inbox) ID = inbox;
        }
    }
    if (FFolderView->FAccounts.FindFolder(ID) || FFolderView->FAccounts.FindAccount(ID)) {
        SelectNodesByIDs(FoldersVT, QString::number(ID));
    } else {
        TSQL& q = *db->PrepareReadSQL(QStringLiteral("select idFolder from MessageView where idMessage=:P0"));
        q.Params()[0].SetAsInt64(ID);
        q.ExecQuery();
        // A message that has no row gives -1, and the tree keeps its selection.
        const qint64 folder = q.Eof() ? -1 : q.Fields(0).AsInt64();
        q.Close();
        if (folder > 0) SelectNodesByIDs(FoldersVT, QString::number(folder));
        if (!FLoading) SelectNodesByIDs(MessagesVT, QString::number(ID));
        // While the list is loading, its rows are not touched, and a message may also be absent
        // from the list. The id is then left in FView as its selected message, where GetSelection
        // finds it too.
        if (!GetFocusedMessage() || GetFocusedMessageID() != ID) FView->SetSelectedID(ID);
    }
    const QModelIndex focused = FoldersVT->currentIndex();
    if (focused.isValid()) FoldersVT->scrollTo(focused);
}

// Returns the ids as text separated by commas. With ForEdit only what the list itself has selected
// counts; otherwise the message remembered by FView stands in. With nothing selected and 42
// remembered, GetSelection(false) gives "42" and GetSelection(true) an empty string.
QString TMailForm::GetSelection(bool ForEdit) {
    QString ids = GetSelectedIDs(MessagesVT, false, true);
    if (ids.isEmpty() && !ForEdit && FView && FView->SelectedID()) ids = QString::number(FView->SelectedID());
    return ids;
}

QString TMailForm::GetDisplayed() { return GetTreeIDs(MessagesVT); }

// Called at the end of creation and again for each language change. The general translation goes
// first; the texts that depend on the state, such as the search prompt and the grouping caption,
// are set after it so that it cannot overwrite them.
void TMailForm::LanguageChanged() {
    LocalizeComponent(this);
    if (FindCB) {
        UpdateFindPrompt();
        FindCB->SetButtonHintText(GetLangStr(8569));
    }
    if (FoldersVT) FoldersVT->viewport()->update();
    UpdateCustomizedPnl();
    if (Settings::Mail::SendImmediately.Get() && QRSendBtn) QRSendBtn->setProperty("SendCaption", GetLangStr(8664));
    UpdateGroupByCaption();
    PreviewLanguageChanged();
}

// Applies the colours that depend on the theme. Both the light and the dark colour are set
// explicitly, so a change of theme in either direction replaces the previous one.
void TMailForm::UpdateColors() {
    const bool dark = IsDarkTheme();
    auto paint = [](QWidget* w, const char* color) {
        if (!w) return;
        QPalette p = w->palette();
        p.setColor(QPalette::Window, QColor(QString::fromLatin1(color)));
        // A plain panel is filled with the Window colour, an item view such as the folder tree
        // with Base. Setting both lets one function serve either kind.
        p.setColor(QPalette::Base, QColor(QString::fromLatin1(color)));
        // Without this a plain child widget does not fill its background, and the palette's colour
        // would not be seen.
        w->setAutoFillBackground(true);
        w->setPalette(p);
    };
    paint(ShowImagesPan, dark ? "#EED067" : "#FFFFC9");
    paint(CustomizedPnl, dark ? "#4C4408" : "#FFFAD8");
    paint(FoldersVT, dark ? "#141414" : "#F6F5F4");
    if (MessagesVT) MessagesVT->viewport()->update();
}

// ---- Selection queries ---------------------------------------------------------------

QModelIndex TMailForm::FocusedFolderNode() const { return FoldersVT ? FoldersVT->currentIndex().siblingAtColumn(0) : QModelIndex(); }

// A node at the top level stands for an account and not for a folder, so it gives null, as an
// empty selection does.
TMailFolder* TMailForm::GetSelectedFolder() {
    const QModelIndex node = FocusedFolderNode();
    if (!node.isValid() || !node.parent().isValid()) return nullptr;
    return MailFolderNodeInfo(node).Folder;
}

// A result other than 0 does not prove that a folder is selected: on an account's node, or with no
// node focused, it is the id of the account that GetSelectedAccount(false) finds, which may come
// from the focused message or be the first ordinary account.
qint64 TMailForm::GetSelectedFolderID() {
    if (TMailFolder* folder = GetSelectedFolder()) return folder->idItem();
    if (TMailAccount* account = GetSelectedAccount(false)) return account->GetidAccount();
    return 0;
}

// Climbs from the focused node to the top-level node and takes its account. Account 2 combines the
// inboxes, so unless NotByMessage is set the focused message's folder decides instead. For
// example, with account 2 selected and a message focused that lies in a folder of account 105, the
// result is account 105; with NotByMessage it is account 2 itself.
TMailAccount* TMailForm::GetSelectedAccount(bool NotByMessage) {
    if (!FFolderView) return nullptr;
    QModelIndex node = FocusedFolderNode();
    TMailAccount* found = nullptr;
    while (node.isValid()) {
        const TMailFolderNodeInfo info = MailFolderNodeInfo(node);
        // When the climb meets a node of kind 101, the focused folder's own account answers, not
        // the account of the node at the top.
        if (info.Kind == 101) {
            if (TMailFolder* folder = GetSelectedFolder()) return folder->Account();
        }
        if (!node.parent().isValid()) {
            found = info.Account;
            break;
        }
        node = node.parent();
    }
    if (found) {
        if (NotByMessage) return found;
        if (found->GetidAccount() == 2) {
            if (TMessage* message = GetFocusedMessage()) {
                if (TMailFolder* folder = FFolderView->FAccounts.FindFolder(message->idFolder()))
                    if (folder->Account()) return folder->Account();
            }
        } else {
            return found;
        }
    }
    // Reached when no node is focused, when the top node carries no account, or when account 2 is
    // selected and no message settles the question. The first account with an id above 100 then
    // stands in, and null remains only if there is none.
    for (qsizetype i = 0; i < FFolderView->FAccounts.Count(); ++i)
        if (FFolderView->FAccounts.Get(i)->GetidAccount() > 100) return FFolderView->FAccounts.Get(i);
    return nullptr;
}

// Gives three parts joined by slashes: the incoming protocol, then 1 or 0 for the use of global
// folders, then 1 or 0 for an outbox of its own. The account comes from FDiagAccountID and not
// from the selection; "-" means that it was not found.
QString TMailForm::DiagAccount() {
    if (!FFolderView) return QStringLiteral("-");
    TMailAccount* account = FFolderView->FAccounts.FindAccount(FDiagAccountID);
    if (!account) return QStringLiteral("-");
    return QStringLiteral("%1/%2/%3")
        .arg(account->GetInProtocol())
        .arg(account->GetUseGlobalFolders() ? 1 : 0)
        .arg(account->GetSpecialFolders(mftOutbox) ? 1 : 0);
}

// Returns -1 without a selected folder, so a test such as <= 0 takes that case in as well.
int TMailForm::GetSelectedFolderHighType() {
    TMailFolder* folder = GetSelectedFolder();
    return folder ? folder->GetHighFolderType() : -1;
}

int TMailForm::FolderTypeOfID(qint64 idFolder) {
    TMailFolder* folder = FFolderView ? FFolderView->FAccounts.FindFolder(idFolder) : nullptr;
    return folder ? folder->GetFolderType() : -1;
}

// Null for a hidden window, a group row or an empty list. The test for visibility means that code
// running during or after hiding cannot rely on the focused message.
TMessage* TMailForm::GetFocusedMessage() {
    if (!isVisible() || !MessagesVT) return nullptr;
    TMsgRow* row = RowOf(MessagesVT->currentIndex());
    if (!row || IsGroupRow(row)) return nullptr;
    return MessageOf(row);
}

qint64 TMailForm::GetFocusedMessageID() {
    TMessage* message = GetFocusedMessage();
    return message ? message->idItem() : 0;
}

// Returns the message under the pop-up menu only if it lies outside the selection. Null covers the
// other cases: no row, a group row, a row no longer in the list, or a row that the selection
// already contains, where a command applies to the whole selection.
TMessage* TMailForm::GetMenuMessage() {
    if (!FPMNode || IsGroupRow(FPMNode)) return nullptr;
    const QModelIndex node = NodeOf(FPMNode);
    if (!node.isValid() || MessagesVT->selectionModel()->isSelected(node)) return nullptr;
    return MessageOf(FPMNode);
}

// Account 2 counts only through its top-level node; a folder below that node gives false.
bool TMailForm::IsAllInboxesSelected() {
    const QModelIndex node = FocusedFolderNode();
    if (!node.isValid() || node.parent().isValid()) return false;
    const TMailFolderNodeInfo info = MailFolderNodeInfo(node);
    return info.Account && info.Account->GetidAccount() == 2;
}

bool TMailForm::SelectedFolderHasNoInferiors() {
    TMailFolder* folder = GetSelectedFolder();
    return folder && folder->GetNoInferiors();
}

int TMailForm::GetMessageRowCount() {
    // The rows less the group rows: in a grouped list the rows less the
    // top-level ones, and a flat list's pinned group is no message either.
    if (!FListModel) return 0;
    int count = 0;
    FListModel->ForEach([&](TMsgRow* R) {
        if (!IsGroupRow(R)) ++count;
    });
    return count;
}

bool TMailForm::IsInQuickReplyPane(const QPoint& ScreenPoint) {
    if (!QuickReplyPnl || !QuickReplyPnl->isVisible()) return false;
    // rect() starts at the pane's own corner, so the screen point is mapped into the pane's
    // coordinates before the test.
    return QuickReplyPnl->rect().contains(QuickReplyPnl->mapFromGlobal(ScreenPoint));
}

// ---- Layout ----------------------------------------------------------------------------

int TMailForm::NormalizedView() {
    // Reduces the stored view to 0 for classic, 1 for wide or 2 for vertical. The values 3 to 5
    // also carry the card setting: 3 becomes 2 with cards on, 4 becomes 0 and 5 becomes 1, both
    // with cards off. Other values give 2 and leave the card setting alone. Only CardView is
    // written here; ArrangePanes stores the reduced view.
    int view = Settings::Mail::View.Get();
    switch (view) {
    case 0:
    case 1:
    case 2:
        return view;
    case 3:
        Settings::Mail::CardView = true;
        return 2;
    case 4:
        Settings::Mail::CardView = false;
        return 0;
    case 5:
        Settings::Mail::CardView = false;
        return 1;
    default:
        return 2;
    }
}

// Places the same four panes anew for the current view. In the wide view Splitter2, with tree and
// list, lies inside Splitter1; in the others Splitter1, with list and preview, lies inside
// Splitter2. The sizes come last, from ApplyPaneSizes.
void TMailForm::ArrangePanes() {
    const int old = Settings::Mail::View.Get();
    const int view = NormalizedView();
    if (old != view) Settings::Mail::View = view;
    // Read after NormalizedView, which may just have changed the card setting.
    const bool cards = Settings::Mail::CardView.Get();
    const bool preview = Settings::Mail::ShowPreview.Get();
    // The two filter bars exclude each other: this one belongs to the list without cards, the
    // other to the cards. With ShowQFBar off neither is shown.
    QuickFilterPan->setVisible(Settings::Mail::ShowQFBar.Get() && !cards);
    QuickFilter2Pan->setVisible(Settings::Mail::ShowQFBar.Get() && cards);
    // Before re-arranging, a shown list panel between list and preview keeps
    // its height.
    if (isVisible() && Splitter1->orientation() == Qt::Vertical && Splitter1->indexOf(MsgListPnl) == 0 &&
        Splitter1->indexOf(MessagePan) == 1 && MsgListPnl->height() > 0)
        Settings::Layout::MailMessageHeight = MsgListPnl->height();

    // Holds back painting while the panes change their parents. It must reach the matching call
    // with true below, so nothing in between may return early.
    setUpdatesEnabled(false);
    auto* body = static_cast<QVBoxLayout*>(FBody->layout());
    auto* inner = static_cast<QVBoxLayout*>(MessagesPan->layout());
    // Take every pane out of its place.
    for (QWidget* w : std::initializer_list<QWidget*>{FoldersVT, MsgListPnl, MessagePan, MessagesPan}) w->setParent(FBody);
    // Removing a widget from a layout that does not hold it does nothing, so both splitters are
    // taken out of both layouts without asking which view was in use before.
    body->removeWidget(Splitter1);
    body->removeWidget(Splitter2);
    inner->removeWidget(Splitter1);
    inner->removeWidget(Splitter2);
    // Both splitters go back under FBody so that neither is still inside the other when the new
    // nesting is built. setParent hides a widget, which is why the panes are shown explicitly
    // further down.
    Splitter1->setParent(FBody);
    Splitter2->setParent(FBody);
    // Clears the minimum of the previous view; otherwise the width of 200 from the vertical view
    // would still apply in the classic one.
    MessagePan->setMinimumSize(0, 0);
    if (view == 1) {
        // Wide: tree and list side by side above the full-width preview.
        Splitter2->setOrientation(Qt::Horizontal);
        Splitter2->addWidget(FoldersVT);
        Splitter2->addWidget(MsgListPnl);
        inner->addWidget(Splitter2);
        Splitter1->setOrientation(Qt::Vertical);
        // The order of the addWidget calls decides which pane is first in the splitter, and the
        // stored sizes belong to the first pane.
        Splitter1->addWidget(MessagesPan);
        if (preview) Splitter1->addWidget(MessagePan);
        body->addWidget(Splitter1);
        MessagePan->setMinimumHeight(ScaleByDPI(60));
    } else {
        // Classic and vertical: the tree at the left over the full height.
        Splitter1->setOrientation(view == 2 ? Qt::Horizontal : Qt::Vertical);
        Splitter1->addWidget(MsgListPnl);
        if (preview) Splitter1->addWidget(MessagePan);
        inner->addWidget(Splitter1);
        Splitter2->setOrientation(Qt::Horizontal);
        Splitter2->addWidget(FoldersVT);
        Splitter2->addWidget(MessagesPan);
        body->addWidget(Splitter2);
        // These minimums have to match the limits in Splitter1Accepted, which leaves the preview
        // 200 pixels of width or 60 scaled pixels of height.
        if (view == 2) MessagePan->setMinimumWidth(200);
        else MessagePan->setMinimumHeight(ScaleByDPI(60));
    }
    // The folder tree and the list keep their widths (and the list its
    // height) as the window changes size: the preview, or the list where it
    // fills the window, takes the rest. A narrow window takes from the
    // folder tree first, since a list narrower than a sender and the start
    // of a subject shows nothing readable.
    const auto stretch = [](QWidget* W, int Factor) {
        // Both directions get the factor, because the same pane lies in a horizontal splitter in
        // one view and in a vertical one in another.
        QSizePolicy policy = W->sizePolicy();
        policy.setHorizontalStretch(Factor);
        policy.setVerticalStretch(Factor);
        W->setSizePolicy(policy);
    };
    stretch(FoldersVT, 0);
    // With a preview, the list keeps its size in the classic and vertical views (0). It takes the
    // remaining space (1) without a preview, and in the wide view, where its neighbour in the
    // splitter is the folder tree.
    stretch(MsgListPnl, preview && view != 1 ? 0 : 1);
    stretch(MessagePan, 1);
    // In the wide view with a preview this pane is above the preview and keeps its height; in the
    // other cases it takes what the tree or the window leaves.
    stretch(MessagesPan, view == 1 && preview ? 0 : 1);
    MsgListPnl->setMinimumWidth(MessageListReadableWidth());
    // Without the preview the list fills: the preview pane leaves the splitter.
    MessagePan->setVisible(preview);
    for (QWidget* w : std::initializer_list<QWidget*>{MessagesPan, FoldersVT, MsgListPnl, Splitter1, Splitter2}) w->show();
    // The sizes go in once the splitters have taken in the panes shown and
    // hidden above (again after the events that showing posts).
    ApplyPaneSizes();
    // The form is the call's context, so the call is dropped if the form is destroyed before the
    // event loop gets to it.
    QTimer::singleShot(0, this, [this] { ApplyPaneSizes(); });
    setUpdatesEnabled(true);
    UpdateCustomizedPnl();
}

// Sets the splitters from the stored sizes, the outer one before the inner one, since the inner
// splitter's length follows from the outer one's sizes.
void TMailForm::ApplyPaneSizes() {
    const int view = NormalizedView();
    const bool preview = Settings::Mail::ShowPreview.Get();
    const int foldersWidth = Settings::Layout::MailFoldersWidth.Get();
    // Delivers the waiting layout requests now, so that the lengths measured below are those of
    // the new arrangement and not of the previous one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    FBody->layout()->activate();
    MessagesPan->layout()->activate();
    // The handle takes part of the splitter's length. With a length of 1000, a handle of 5 and a
    // stored tree width of 250, the panes get 250 and 745. The lower bound of 1 at the calls keeps
    // the second size positive in a window smaller than the stored size.
    auto length = [](QSplitter* S) {
        return (S->orientation() == Qt::Horizontal ? S->width() : S->height()) - S->handleWidth();
    };
    if (view == 1) {
        if (preview) {
            const int h = Settings::Layout::MailMessageHeight.Get();
            Splitter1->setSizes({h, std::max(1, length(Splitter1) - h)});
        }
        // The outer sizes have just changed the size of MessagesPan; its layout must pass that on
        // to Splitter2 before Splitter2 is measured.
        MessagesPan->layout()->activate();
        Splitter2->setSizes({foldersWidth, std::max(1, length(Splitter2) - foldersWidth)});
    } else {
        Splitter2->setSizes({foldersWidth, std::max(1, length(Splitter2) - foldersWidth)});
        MessagesPan->layout()->activate();
        if (preview) {
            const int size = view == 2 ? Settings::Layout::MailMessageWidth.Get() : Settings::Layout::MailMessageHeight.Get();
            Splitter1->setSizes({size, std::max(1, length(Splitter1) - size)});
        }
    }
    if (preview) {
        // The reply's height is the stored one and the message above takes the rest, the opposite
        // of the other splitters, where the first pane has the stored size.
        const int reply = Settings::Layout::MailQuickReplyHeight.Get();
        QuickReplySpl->setSizes({std::max(1, QuickReplySpl->height() - reply), reply});
    }
}

void TMailForm::RestorePaneSize(QSplitter* Splitter) {
    // A splitter keeps the sizes of its last layout, so the panes a narrow
    // window squeezed would stay small after it grows again: each new size
    // starts again from the settings, and the minimums decide what fits.
    if (Splitter->count() < 2) return;
    const int view = NormalizedView();
    int first;
    // The tree is the first pane of Splitter2 in each view, so its width applies without looking
    // at the view.
    if (Splitter == Splitter2) {
        first = Settings::Layout::MailFoldersWidth.Get();
    } else if (Settings::Mail::ShowPreview.Get() && MessagePan->isVisibleTo(this)) {
        first = view == 2 ? Settings::Layout::MailMessageWidth.Get() : Settings::Layout::MailMessageHeight.Get();
    } else {
        // Without a preview the first pane of Splitter1 fills it, and there is no stored size to
        // put back.
        return;
    }
    const int length =
        (Splitter->orientation() == Qt::Horizontal ? Splitter->width() : Splitter->height()) - Splitter->handleWidth();
    // Skips splitters that are not laid out yet and those that already have the right size.
    // setSizes emits no splitterMoved, so a size squeezed by a narrow window does not overwrite
    // the one the user chose.
    if (first <= 0 || length <= 0 || Splitter->sizes().value(0) == first) return;
    Splitter->setSizes({first, std::max(1, length - first)});
}

// The width grows with the list's font and, through the scaled margin of 24, with the screen's
// resolution. It is worked out anew at each ArrangePanes, so a new font size takes effect there.
int TMailForm::MessageListReadableWidth() const {
    const QFontMetrics metrics(MessagesVT ? MessagesVT->font() : font());
    return metrics.averageCharWidth() * MessageListReadableChars + ScaleByDPI(24);
}

// Limits a dragged size so that the preview keeps its minimum, stores the result as the user's
// size and returns it. Without a preview the size is returned unchanged and nothing is stored.
int TMailForm::Splitter1Accepted(int NewSize) {
    if (!Settings::Mail::ShowPreview.Get()) return NewSize;
    const int view = NormalizedView();
    if (view == 2) {
        // With MessagesPan 1000 wide the limit is 800: a size of 790 stays, while 800 and above
        // become 799. The lower bound of 0 covers a window narrower than the preview's minimum.
        const int limit = MessagesPan->width() - 200;
        if (NewSize >= limit) NewSize = std::max(0, limit - 1);
        Settings::Layout::MailMessageWidth = NewSize;
    } else {
        // In the wide view MessagesPan is itself the pane being sized, so the whole body is
        // measured; in the classic view it is what surrounds the splitter. With a total of 600, an
        // unscaled 60 and a handle of 3, the limit is 537, and a drag to 560 ends there.
        const int total = view == 1 ? FBody->height() : MessagesPan->height();
        const int limit = total - ScaleByDPI(60) - Splitter1->handleWidth();
        if (NewSize > limit) NewSize = std::max(0, limit);
        Settings::Layout::MailMessageHeight = NewSize;
    }
    return NewSize;
}

// Keeps at least 110 scaled pixels for the message above the quick reply. With a total of 400 and
// a reply of 320, only 80 would remain, so unscaled the reply shrinks to 290. A reply height of 0
// is not stored, so the next showing still has a usable size.
void TMailForm::MessagePanResize() {
    if (!QuickReplyPnl->isVisible()) return;
    const QList<int> sizes = QuickReplySpl->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    int reply = sizes.value(1);
    if (total - reply < ScaleByDPI(110)) {
        reply = std::max(0, total - ScaleByDPI(110));
        QuickReplySpl->setSizes({total - reply, reply});
    }
    if (reply > 0) Settings::Layout::MailQuickReplyHeight = reply;
}

// ---- Window messages and keys ------------------------------------------------------------

void TMailForm::DatabaseEvent(const QString& Name) {
    // The flag is set even when no event is posted below, so a change that arrives while another
    // module is in front is remembered. A contact change sets no flag; it is told apart by the 1
    // in the posted event.
    if (Name == u"CATEGORY") FCategoriesChanged = true;
    else if (Name == u"TODO") FToDosChanged = true;
    IMainWindow* main = ShellMainWindow();
    if (main && main->Widget()->isVisible() && main->ActiveForm() == this)
        QCoreApplication::postEvent(this, new TMailWindowEvent(MailDatabaseEventType, 0, Name == u"CONTACT" ? 1 : 0));
}

// Called by the hourly timer and by each Show event. Nothing may escape from here, since Qt does
// not support exceptions thrown through its event handling.
void TMailForm::AutoDeleteTimerTimer() {
    try {
        CleanUpOldMail();
    } catch (...) {
        // A timer has no caller to report to: the next tick tries again.
        LogCurrentException();
    }
}

// The module's own event types are finished here and return true, while showing, hiding and keys
// that were not used go on to the base class.
bool TMailForm::event(QEvent* Event) {
    const int type = int(Event->type());
    // Null for an event without parameters, which may have the same type number. Each branch that
    // reads WParam or LParam must therefore test it first.
    auto* posted = dynamic_cast<TMailWindowEvent*>(Event);
    switch (type) {
    case MailFoldersReloadEventType: {
        AttachingFolderChanged();
        if (!posted) {
            // Tags changed elsewhere (their change keeps the messages' stamps):
            // the shown folder is read again.
            RebuildMessageList(true);
            return true;
        }
        const qint64 folder = posted->LParam;
        const qint64 second = posted->WParam;
        QueueFolderRefresh(folder);
        // The second folder is skipped when it is 0 or repeats the first: 12 and 12 refresh once,
        // 12 and 15 refresh both. A negative first value does not suppress the second, even if
        // they are equal.
        if (second != 0 && (second != folder || folder < 0)) QueueFolderRefresh(second);
        // The shown list may hold more than one folder's messages when no folder is selected or
        // the view mode is not 0, so a refresh for 0 is queued as well.
        if (!GetSelectedFolder() || (FView && FView->FViewMode != 0)) QueueFolderRefresh(0);
        return true;
    }
    case MailFolderTreeChangedEventType:
        AddLog(QStringLiteral("FoldersChanged ") + QString::number(posted ? posted->WParam : 0));
        LoadFolderTree(true, 0);
        return true;
    case MailMessageReloadEventType:
        if (posted) {
            // The 64-bit id arrives in two halves. WParam 1 and LParam 5 give 4294967296 + 5 =
            // 4294967301. The mask strips the sign extension: without it, a low half with its top
            // bit set would arrive negative and spoil the upper half.
            const qint64 id = (posted->WParam << 32) + (posted->LParam & 0xFFFFFFFFLL);
            // Taken before MessageLoaded, which may change it. If the message is already being
            // loaded for display, showing it again here would enter that work a second time.
            const bool showing = FMessageLoading;
            MessageLoaded(id);
            // The focused message's body arrived: show it again.
            if (!showing && id != 0 && id == GetFocusedMessageID()) ShowFocusedMessage(true);
        }
        return true;
    case MailAttachmentsChangedEventType:
        if (!FLoading && FView) {
            // Marks the attachment names as not loaded, so that they are not taken from the
            // earlier state when the list repaints. A running build is left alone.
            FView->Messages().ClearAttNamesLoaded();
            MessagesVT->viewport()->update();
        }
        return true;
    case MailDatabaseEventType:
        if (FToDosChanged && FView) {
            FView->Messages().UpdateFollowUp();
            // Cleared only after the follow-ups are updated, so that an exception in the update
            // leaves the change marked for the next event.
            FToDosChanged = false;
        }
        MessagesVT->viewport()->update();
        return true;
    case MailLanguageChangedEventType:
        LanguageChanged();
        return true;
    case QEvent::Show:
        // From here on, messages posted to the mail window reach this form; the Hide branch takes
        // both registrations back.
        SetMailWindowHandle(this);
        RegisterMessageWindow(this);
        // Once at every showing, as at every tick of the hourly timer.
        AutoDeleteTimerTimer();
        break;
    case QEvent::Hide:
        // Hiding: nothing is posted to the window meanwhile, and a running
        // build or a deferred one is dropped.
        SetMailWindowHandle(nullptr);
        UnregisterMessageWindow(this);
        ShowMessagesTimer->stop();
        ShowMessageTimer->stop();
        MarkReadTimer->stop();
        // With no message counted as shown, the next showing displays the focused one anew.
        // SaveData saves the reply draft only while this id is set.
        LastShownMessageID = 0;
        if (FLoading) FCancelSearch = true;
        FindTimer->stop();
        FRebuildAgain = false;
        FPendingRebuild = {};
        // The search ends with the hiding, so its text, the state of filling and the text the list
        // was built for are cleared together; one left behind would no longer fit the others.
        if (FindCB) FindCB->clear();
        FFindFilling = false;
        FBuiltFindText.clear();
        break;
    case QEvent::KeyPress:
        FormKeyDown(static_cast<QKeyEvent*>(Event));
        // FormKeyDown reports through the event's accepted state: accepted means that the key was
        // used, and the base class does not see it.
        if (Event->isAccepted()) return true;
        break;
    default:
        break;
    }
    return TSyncForm::event(Event);
}

// Sees the events of the lists, editors and splitters before they do. A key goes first to the
// message list's own handler, if the list has the focus, then to the form's, and only then to the
// widget.
bool TMailForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        if (Watched == MessagesVT && MessagesVTKeyDown(key)) return true;
        FormKeyDown(key);
        if (key->isAccepted()) return true;
        // FormKeyDown leaves an unused key marked as ignored. Key events normally reach a widget
        // accepted, and one that handles the key without touching the mark would otherwise let it
        // travel on to its parent as well.
        key->accept();
    }
    if (Event->type() == QEvent::Resize && Watched == QuickFilterTB) QuickFilterTBResize();
    if (Event->type() == QEvent::Resize && (Watched == Splitter1 || Watched == Splitter2))
        RestorePaneSize(static_cast<QSplitter*>(Watched));
    return TSyncForm::eventFilter(Watched, Event);
}

// Does nothing without a view, on a cancelled prompt or for an empty text. When the text occurs
// nowhere, the second search fails too and the caret is left at the top.
void TMailForm::FindInPreviewText(QTextEdit* View) {
    QString text;
    if (!View || !InputFindText(this, text) || text.isEmpty()) return;
    // Downwards from the caret, on from the top once the end is reached.
    if (!View->find(text)) {
        QTextCursor cursor = View->textCursor();
        cursor.movePosition(QTextCursor::Start);
        View->setTextCursor(cursor);
        View->find(text);
    }
}

// The event's accepted state is the result: it is accepted at the start, each branch that uses the
// key returns, and only the end marks it as ignored. Keys are compared as virtual key codes, such
// as 46 for Delete, 13 for Enter and 9 for Tab. A new branch must return after its work, or the
// key is used twice.
void TMailForm::FormKeyDown(QKeyEvent* Event) {
    const Qt::KeyboardModifiers mods = Event->modifiers();
    const int key = VirtualKeyOfEvent(*Event);
    const bool ctrl = mods & Qt::ControlModifier;
    // Shift+Delete is an editing key in the reply editor, so both tests for deleting messages
    // leave it alone there.
    const bool inQuickReply = QREditEd && QREditEd->hasFocus();
    Event->accept();
    // The web view reports Alt to the window: the form takes the focus.
    if (key == 18 && ((HTML2 && HTML2->hasFocus()) || (HTML && HTML->hasFocus()))) {
        setFocus();
        return;
    }
    // The update handler first: the key may come before the queued update.
    if (key == 46 && (mods & Qt::ShiftModifier) && !inQuickReply) DeleteUpdate();
    if (key == 46 && (mods & Qt::ShiftModifier) && DeleteAction->isEnabled() && !inQuickReply) {
        DeleteAction->trigger();
        return;
    }
    // Zoom of the preview with the keypad's plus and minus: the same steps
    // and the same stored scale as the zoom commands, in every view.
    if (ctrl && (key == 107 || key == 109)) {
        if (key == 107) ZoomInMIClick();
        else ZoomOutMIClick();
        return;
    }
    // Ctrl+F in the shown text: search it there.
    if (ctrl && key == 'F' && GetFocusedMessage() &&
        ((TextMem && TextMem->hasFocus()) || (HTML && HTML->hasFocus()))) {
        FindInPreviewText(TextMem && TextMem->isVisible() ? static_cast<QTextEdit*>(TextMem)
                                                          : static_cast<QTextEdit*>(HTML));
        return;
    }
    // Ctrl+Enter in the quick-reply pane sends the reply.
    if (ctrl && key == 13 && QuickReplyPnl && QuickReplyPnl->isAncestorOf(QApplication::focusWidget())) {
        QRSendBtn->click();
        return;
    }
    // Tab leaves the preview for the next control and Shift+Tab goes to the previous one, so the
    // text views do not hold the focus. Ctrl+Tab is not taken.
    if (key == 9 && ((HTML2 && HTML2->hasFocus()) || (HTML && HTML->hasFocus())) && !ctrl) {
        focusNextPrevChild(!(mods & Qt::ShiftModifier));
        return;
    }
    Event->ignore();
}

// ---- Registration -------------------------------------------------------------------------

namespace {

// The mail module's window as the main window asks it.
class TMailModuleShell final : public IMailWindowShell {
public:
    // The methods that receive a form cast it first. For null or another module's form the cast
    // gives null, and the answer is then neutral: 0, false, an empty string, "-" or no action.
    // Callers need not check which module is in front.
    qint64 MailSelectedAccount(TSyncForm* Form) override {
        auto* mail = dynamic_cast<TMailForm*>(Form);
        TMailAccount* account = mail ? mail->GetSelectedAccount(false) : nullptr;
        return account ? account->GetidAccount() : 0;
    }
    // The side panes take message drops only while the list drags them.
    bool MailMessagesDragging(TSyncForm* Form) override {
        auto* mail = dynamic_cast<TMailForm*>(Form);
        return mail && mail->FMessagesDragging;
    }
    QString MailDraggedMessages(TSyncForm* Form) override {
        auto* mail = dynamic_cast<TMailForm*>(Form);
        return mail ? mail->GetSelection(false) : QString();
    }
    QString MailSelectedFolderTitle(TDB&, TSyncForm* Form) override {
        auto* mail = dynamic_cast<TMailForm*>(Form);
        TMailFolder* folder = mail ? mail->GetSelectedFolder() : nullptr;
        if (!folder) return {};
        QString path = folder->GetPath();
        path.replace(u'\\', u'.');
        const QString account = folder->Account() ? folder->Account()->GetName() : QString();
        return account + u'.' + path + folder->GetName();
    }
    // Source 0 takes the selected folder, 1 the selected messages and other values the whole
    // account. Ids are added to the list without clearing it. False means that there was no folder
    // or account to read; an empty folder still returns true.
    bool MailExportMessages(TDB& DB, TSyncForm* Form, int Source, QList<qint64>& IDs) override {
        auto* mail = dynamic_cast<TMailForm*>(Form);
        if (!mail) return false;
        // Runs a query with one parameter and adds the first column of each row to IDs. The query
        // is closed before returning, and the lambda's references are valid only during this call.
        auto readIDs = [&](const QString& SQL, qint64 Param) {
            TSQL& q = *DB.PrepareReadSQL(SQL);
            q.Params()[0].SetAsInt64(Param);
            q.ExecQuery();
            while (!q.Eof()) {
                IDs << q.Fields(0).AsInt64();
                q.Next();
            }
            q.Close();
        };
        switch (Source) {
        case 0: {
            TMailFolder* folder = mail->GetSelectedFolder();
            if (!folder) return false;
            readIDs(QStringLiteral("select idMessage from MessageView where idFolder=:P0"), folder->idItem());
            return true;
        }
        case 1:
            // Skipping empty parts matters for an empty selection: splitting an empty text would
            // otherwise give one empty part, and that would be added as id 0.
            for (const QString& id : mail->GetSelection(false).split(u',', Qt::SkipEmptyParts)) IDs << id.toLongLong();
            return true;
        default: {
            // True asks for the selected account itself. With false, account 2 would be replaced
            // by the account of the focused message, and the export would cover the wrong folders.
            TMailAccount* account = mail->GetSelectedAccount(true);
            if (!account) return false;
            readIDs(QStringLiteral("select idMessage from MessageView where idFolder=any(select idFolder from "
                                   "MailFolderView where idAccount=:P0)"),
                    account->GetidAccount());
            return true;
        }
        }
    }
    int MailSelectedCount(TSyncForm* Form) override {
        auto* mail = dynamic_cast<TMailForm*>(Form);
        return mail ? mail->SelectedRowCount() : 0;
    }
    void MailPrintPreview(TSyncForm* Form) override {
        if (auto* mail = dynamic_cast<TMailForm*>(Form)) mail->PrintPreview();
    }
    void MailPrint(TSyncForm* Form) override {
        if (auto* mail = dynamic_cast<TMailForm*>(Form)) mail->Print();
    }
    void MailZoomReset(TSyncForm* Form) override {
        if (auto* mail = dynamic_cast<TMailForm*>(Form)) mail->ZoomResetMIClick();
    }
    void RepaintMailSenders(TSyncForm* Form) override {
        if (auto* mail = dynamic_cast<TMailForm*>(Form)) {
            mail->MessagesVT->viewport()->update();
            if (mail->Header1PB) mail->Header1PB->update();
        }
    }
    void SelectNewMailFolder(TSyncForm* Form) override {
        if (auto* mail = dynamic_cast<TMailForm*>(Form)) mail->SelectNewMailFolder();
    }
    QString MailDiagAccount(TSyncForm* Form) override {
        auto* mail = dynamic_cast<TMailForm*>(Form);
        return mail ? mail->DiagAccount() : QStringLiteral("-");
    }
    void AddContactFromAddress(const QString& AddressText, bool EditMode) override {
        AddContactFromAddressText(AddressText, EditMode);
    }
    void CreateAddressMailRule(int Field, const QString& Text, bool ApplyToOutMessages) override {
        TMailForm::CreateAddressMailRule(Field, Text, ApplyToOutMessages);
    }
    QString MailViewKind() override {
        switch (TMailForm::NormalizedView()) {
        case 0: return QStringLiteral("Classic");
        case 1: return QStringLiteral("Wide");
        // NormalizedView returns only 0, 1 or 2, so the default stands for the vertical view
        // alone.
        default: return QStringLiteral("Vertical");
        }
    }
    // A shortcut change reaches the canned responses too.
    void RefreshMailShortcuts() override {
        if (TMailForm* mail = MailFormInstance()) mail->UpdateCannedShortcuts();
    }
    // The caches first: a changed contact may then turn an address of the
    // header strip into a contact's.
    void MailContactsChanged() override {
        ResetMailContactCaches();
        if (TMailForm* mail = MailFormInstance()) mail->RefreshHeaderContacts();
    }
};

// Lives as long as the program, so the pointer registered below stays valid whether or not a mail
// window exists. It holds no state and finds the form through its argument or MailFormInstance.
TMailModuleShell MailModuleShell;

} // namespace

void InstallMailWindowShell() {
    RegisterShellInterface<IMailWindowShell>(&MailModuleShell);
}

// Registers a factory and not a form: the window, with its constructor's work, comes into being
// only when the factory is called, and Qt's parent then owns it. The interface is registered right
// away and can be asked before that.
void InstallMailModule() {
    RegisterModuleForm(vmMail, [](QWidget* Parent) -> TSyncForm* { return new TMailForm(Parent); });
    InstallMailWindowShell();
}
