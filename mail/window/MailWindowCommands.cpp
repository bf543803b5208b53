// The mail window's own commands: manual send and receive, the switches of
// the View menu, undo and redo, the customisation of the command toolbar,
// the preview's deleted attachment and the check marks of the follow-up
// menus.
#include "mail/window/MailFrm.h"

#include "mail/window/AttachmentRegistry.h"
#include "mail/window/MessageListModel.h"

#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DateTime.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/MailThread.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/AttachmentsFrame.h"
#include "modules/frames/CustomizeToolbarDlg.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/LocalizedAction.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/EditCommands.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <cmath>

namespace {

// The tag is the negative of the text id, so 6725 gives -6725. ReceiveMIClick and SendMIClick rely
// on the sign: a positive tag there is an account id, so these commands are not mistaken for a
// single account's item.
QAction* NewWindowAction(QObject* Parent, const char* Name, int TextID, bool Checkable = false) {
    auto* a = new QAction(Parent);
    a->setObjectName(QString::fromLatin1(Name));
    SetTag(a, -TextID);
    a->setText(GetLangStr(TextID));
    a->setCheckable(Checkable);
    return a;
}

IMainWindow* MainWindowOf() { return ShellMainWindow(); }

} // namespace

// Needs ActionList1 and the View, Edit, Tools and toolbar context menus to exist already, and must
// run before BuildCommandToolbar, which puts SendReceive and several of the view actions on the
// toolbar.
void TMailForm::CreateWindowCommands() {
    ReceiveMI = NewWindowAction(ActionList1, "ReceiveAll", 6725);
    SendMI = NewWindowAction(ActionList1, "SendAll", 6726);
    SendReceive = NewWindowAction(ActionList1, "SendReceive", 8664);
    SendReceive->setProperty("Online", true);
    ClassicView = NewWindowAction(ActionList1, "ClassicView", 6712, true);
    // HelpContext carries the value of Settings::Mail::View that the arrangement stands for: 0
    // classic, 1 wide, 2 vertical. ViewActionExecute stores it and UpdateViewActions compares it
    // with NormalizedView().
    ClassicView->setProperty("HelpContext", 0);
    WideView = NewWindowAction(ActionList1, "WideView", 6713, true);
    WideView->setProperty("HelpContext", 1);
    VerticalView = NewWindowAction(ActionList1, "VerticalView", 6714, true);
    VerticalView->setProperty("HelpContext", 2);
    ViewPreview = NewWindowAction(ActionList1, "ViewPreview", 6715, true);
    ViewQuickRelpy = NewWindowAction(ActionList1, "ViewQuickRelpy", 6716, true);
    CardView = NewWindowAction(ActionList1, "CardView", 6717, true);
    TableView = NewWindowAction(ActionList1, "TableView", 6718, true);
    SpaciousView = NewWindowAction(ActionList1, "SpaciousView", 6719, true);
    CardShowSize = NewWindowAction(ActionList1, "CardShowSize", 6720, true);
    PreviewText = NewWindowAction(ActionList1, "PreviewText", 6721, true);
    ViewShowMessagesCount = NewWindowAction(ActionList1, "ViewShowMessagesCount", 6722, true);
    ViewAllInboxes = NewWindowAction(ActionList1, "ViewAllInboxes", 6723, true);
    ShowHideTodayMI = NewWindowAction(ActionList1, "ShowHideTodayMI", 6724, true);
    UndoAction = NewWindowAction(ActionList1, "Undo", 6729);
    RedoAction = NewWindowAction(ActionList1, "Redo", 6730);
    CustToolbarMI = NewWindowAction(ActionList1, "CustToolbarMI", 6727);
    RemoveTBItemMI = NewWindowAction(ActionList1, "RemoveTBItemMI", 6728);

    QObject::connect(ReceiveMI, &QAction::triggered, this, [this] { ReceiveMIClick(ReceiveMI); });
    QObject::connect(SendMI, &QAction::triggered, this, [this] { SendMIClick(SendMI); });
    QObject::connect(SendReceive, &QAction::triggered, this, [this] { SendReceiveExecute(); });
    // The switches share one handler that tells them apart by pointer, so an action added here
    // needs its own branch in ViewActionExecute and its state set in UpdateViewActions. The order
    // of this list is the order in the menu.
    for (QAction* a : {ClassicView, WideView, VerticalView, ViewPreview, ViewQuickRelpy, CardView, TableView,
                       SpaciousView, CardShowSize, PreviewText, ViewShowMessagesCount, ViewAllInboxes,
                       ShowHideTodayMI}) {
        QObject::connect(a, &QAction::triggered, this, [this, a] { ViewActionExecute(a); });
        ViewMenu->addAction(a);
    }
    QObject::connect(UndoAction, &QAction::triggered, this, [this] { UndoExecute(); });
    QObject::connect(RedoAction, &QAction::triggered, this, [this] { RedoExecute(); });
    QObject::connect(CustToolbarMI, &QAction::triggered, this, [this] { CustToolbarMIClick(); });
    QObject::connect(RemoveTBItemMI, &QAction::triggered, this, [this] { RemoveTBItemClick(); });
    EditMenu->addAction(UndoAction);
    EditMenu->addAction(RedoAction);
    ToolsMenu->addAction(ReceiveMI);
    ToolsMenu->addAction(SendMI);
    ToolsMenu->addAction(SendReceive);
    CustToolbarPM->addAction(RemoveTBItemMI);
    CustToolbarPM->addAction(CustToolbarMI);
    QObject::connect(ViewMenu, &QMenu::aboutToShow, this, [this] { UpdateViewActions(); });
}

// Works out the states from the settings, the selected folder and the undo sources, and changes
// none of them. It runs when the View or layout menu opens, because those sources can change
// without the actions being told.
void TMailForm::UpdateViewActions() {
    const bool preview = Settings::Mail::ShowPreview.Get();
    const int view = NormalizedView();
    for (QAction* a : {ClassicView, WideView, VerticalView}) {
        // With the preview off there is no arrangement to choose, so the three are disabled and
        // unchecked whatever view is stored.
        a->setEnabled(preview);
        a->setChecked(preview && view == a->property("HelpContext").toInt());
    }
    // The check means that the preview is hidden: it is the negation of ShowPreview.
    ViewPreview->setChecked(!preview);
    const int high = GetSelectedFolderHighType();
    // Quick reply is not offered in the outbox, sent, deleted, drafts, templates and spam folders.
    ViewQuickRelpy->setVisible(!(high == mftOutbox || high == mftSentItems || high == mftDeletedItems ||
                                 high == mftDrafts || high == mftTemplates || high == mftSpam));
    ViewQuickRelpy->setChecked(Settings::Mail::ShowQuickReply.Get() && preview);
    ViewQuickRelpy->setEnabled(preview);
    const bool cards = Settings::Mail::CardView.Get();
    CardView->setChecked(cards);
    TableView->setChecked(!cards);
    SpaciousView->setChecked(Settings::Mail::SpaciousView.Get());
    // The size and preview-text switches apply to cards only. In table view they are disabled and
    // unchecked, while their stored values are kept.
    CardShowSize->setEnabled(cards);
    CardShowSize->setChecked(cards && Settings::Mail::CardShowSize.Get());
    PreviewText->setEnabled(cards);
    PreviewText->setChecked(cards && Settings::Mail::ShowPreviewText.Get());
    ViewShowMessagesCount->setChecked(Settings::Mail::ShowMessagesCount.Get());
    ViewAllInboxes->setChecked(Settings::Mail::ShowAllInboxes.Get());
    TMailFolder* folder = GetSelectedFolder();
    ShowHideTodayMI->setVisible(folder != nullptr);
    ShowHideTodayMI->setChecked(folder && folder->GetInToday());
    TUndoStack* stack = GetUndoStack();
    // Enabled under the same two conditions that UndoExecute tries: the text edit first, then the
    // window's own stack, which may be null.
    UndoAction->setEnabled(EditCanUndo() || (stack && stack->CanUndo()));
    RedoAction->setEnabled(EditCanRedo() || (stack && stack->CanRedo()));
}

// ---- Send and receive ------------------------------------------------------------------

void TMailForm::ReceiveMIClick(QObject* Sender) {
    if (!FFolderView) return;
    // A positive tag names one account. A null sender, as SendReceiveExecute passes, gives 0, and
    // the menu's own action gives -6725; both lead to the loop over the accounts.
    const qint64 tag = Sender ? TagOf(Sender) : 0;
    if (tag > 0) {
        // One account's own item: that account, whatever its receive-all flag.
        if (TMailAccount* account = FFolderView->FAccounts.FindAccount(tag)) CheckMail(*account, true);
        return;
    }
    for (qsizetype i = 0; i < FFolderView->FAccounts.Count(); ++i) {
        TMailAccount* account = FFolderView->FAccounts.Get(i);
        // Account 1 is left out here even with its receive-all flag set, while SendMIClick has no
        // such exception.
        if (account->GetidAccount() != 1 && account->GetInReceivingAll()) CheckMail(*account, true);
    }
}

void TMailForm::SendMIClick(QObject* Sender) {
    if (!FFolderView) return;
    const qint64 tag = Sender ? TagOf(Sender) : 0;
    const bool progress = Settings::Mail::ShowProgressDialog.Get();
    if (tag > 0) {
        if (TMailAccount* account = FFolderView->FAccounts.FindAccount(tag)) StartMailThread(*account, mtmSend, progress);
        return;
    }
    for (qsizetype i = 0; i < FFolderView->FAccounts.Count(); ++i)
        StartMailThread(*FFolderView->FAccounts.Get(i), mtmSend, progress);
}

void TMailForm::SendReceiveExecute() {
    IMainWindow* main = MainWindowOf();
    // Without a main window there is nobody to ask and the run goes ahead; with one, a false
    // CheckOnline stops both receiving and sending.
    if (main && !main->CheckOnline(this, false)) return;
    ReceiveMIClick(nullptr);
    SendMIClick(nullptr);
}

// ---- View switches --------------------------------------------------------------------------

void TMailForm::ViewActionExecute(QAction* Action) {
    // Each branch changes its setting and then refreshes the parts of the window that depend on
    // it, from a repaint of one list up to a rebuild. The setting comes first, so that the refresh
    // finds the new value.
    if (Action == ClassicView || Action == WideView || Action == VerticalView) {
        Settings::Mail::View = Action->property("HelpContext").toInt();
        ArrangePanes();
    } else if (Action == ViewPreview) {
        Settings::Mail::ShowPreview = !Settings::Mail::ShowPreview.Get();
        ArrangePanes();
    } else if (Action == ViewQuickRelpy) {
        Settings::Mail::ShowQuickReply = !Settings::Mail::ShowQuickReply.Get();
        ArrangePanes();
        ShowQuickReplyChanged();
    } else if (Action == CardView || Action == TableView || Action == SpaciousView) {
        // SpaciousView is toggled, whereas CardView and TableView are two ends of one setting:
        // choosing the one in force again leaves it unchanged.
        if (Action == SpaciousView) Settings::Mail::SpaciousView = !Settings::Mail::SpaciousView.Get();
        else Settings::Mail::CardView = Action == CardView;
        ArrangePanes();
        FHeaderWidth = FTagsWidth = -1;
        ResetRowHeights();
        RebuildMessageList(true, QString(), true);
    } else if (Action == CardShowSize) {
        Settings::Mail::CardShowSize = !Settings::Mail::CardShowSize.Get();
        MessagesVT->viewport()->update();
    } else if (Action == PreviewText) {
        Settings::Mail::ShowPreviewText = !Settings::Mail::ShowPreviewText.Get();
        ResetRowHeights();
        MessagesVT->viewport()->update();
    } else if (Action == ViewShowMessagesCount) {
        Settings::Mail::ShowMessagesCount = !Settings::Mail::ShowMessagesCount.Get();
        FoldersVT->viewport()->update();
    } else if (Action == ViewAllInboxes) {
        Settings::Mail::ShowAllInboxes = !Settings::Mail::ShowAllInboxes.Get();
        LoadFolderTree(true, 0);
    } else if (Action == ShowHideTodayMI) {
        if (TMailFolder* folder = GetSelectedFolder()) {
            folder->SetInToday(!folder->GetInToday());
            folder->Store(false);
        }
    }
    // Qt has already flipped the check of the clicked action, so clicking the current arrangement
    // would leave it unchecked. The states are therefore taken from the settings again.
    UpdateViewActions();
}

void TMailForm::UndoExecute() {
    // The text edit has priority; the window's stack is used only when EditUndo() reports that it
    // did nothing.
    if (EditUndo()) return;
    if (TUndoStack* stack = GetUndoStack(); stack && stack->CanUndo()) stack->Undo();
}

void TMailForm::RedoExecute() {
    if (EditRedo()) return;
    if (TUndoStack* stack = GetUndoStack(); stack && stack->CanRedo()) stack->Redo();
}

// ---- The command toolbar ---------------------------------------------------------------------

void TMailForm::StoreToolbarOrder(const QString& Layout) {
    // The default order is stored as an empty string, which BuildCommandToolbar reads as
    // DefaultToolbarOrder. A toolbar left at the default thus follows a later change of that
    // constant instead of keeping the old layout.
    Settings::Mail::MainToolbarOrder = Layout == DefaultToolbarOrder ? QString() : Layout;
}

void TMailForm::CustToolbarMIClick() {
    bool hideText = Settings::Mail::MainToolbarHideText.Get();
    if (!CustomizeToolbar(TopTB, DefaultToolbarOrder, hideText, false)) return;
    Settings::Mail::MainToolbarHideText = hideText;
    StoreToolbarOrder(GetToolbarLayout(TopTB, false));
    if (IMainWindow* main = MainWindowOf()) main->TBXToolbar2Resize();
}

void TMailForm::CustToolbarPMPopup(const QPoint& Pos) {
    // Cleared first, so that a click beside the items cannot leave the item of an earlier click up
    // for removal.
    FRemoveTBItem = nullptr;
    QAction* item = TopTB->actionAt(Pos);
    const QList<QAction*> items = TopTB->actions();
    // A click on no item gives -1. Positions 0 and 1 hold the new-message and send-and-receive
    // buttons that BuildCommandToolbar inserts in front.
    const qsizetype index = item ? items.indexOf(item) : -1;
    // The first two items stay: they are not offered for removal.
    if (item && !item->isSeparator() && index >= 2) FRemoveTBItem = item;
    RemoveTBItemMI->setVisible(FRemoveTBItem != nullptr);
}

void TMailForm::RemoveTBItemClick() {
    QAction* item = FRemoveTBItem;
    FRemoveTBItem = nullptr;
    if (!item) return;
    item->setVisible(false);
    const int group = item->property("GroupIndex").toInt();
    // Moves the item to the far group, keeping the sign: a group of -2 becomes -999, while 0 or 3
    // becomes 999.
    item->setProperty("GroupIndex", group < 0 ? -999 : 999);
    // Taken out and added again to become the last item, hidden but still on the toolbar. The
    // layout is read only after this move, so it is taken from the new arrangement.
    TopTB->removeAction(item);
    TopTB->addAction(item);
    StoreToolbarOrder(GetToolbarLayout(TopTB, false));
    if (IMainWindow* main = MainWindowOf()) main->TBXToolbar2Resize();
}

// ---- The preview's attachments and the follow-up marks -----------------------------------------

void TMailForm::AttachmentDeleted(QWidget* From) {
    TMessage* message = GetFocusedMessage();
    if (!message) return;
    // The other view would still offer the removed file.
    if (TDatabase* db = MainDatabase())
        for (const std::pair<QWidget*, TAttachmentsFrame*> view :
             {std::pair<QWidget*, TAttachmentsFrame*>(AttachmFilesFrame1, AttachmFilesFrame1),
              std::pair<QWidget*, TAttachmentsFrame*>(AttachmFilesFrame2, AttachmFilesFrame2)}) {
            TAttachmentsFrame* f = view.second;
            if (!f || view.first == From) continue;
            // The list is out of the registry while Load changes it and is registered again
            // afterwards, from a fresh GetAttachments() call.
            UnregisterAttachmentList(f->GetAttachments());
            f->Load(*db, message->idItem(), false, true);
            RegisterAttachmentList(f->GetAttachments());
        }
    // The views deleted from lists of their own: the message reads what is
    // left, else the size would count the removed file or, with no list
    // loaded yet, the text alone.
    message->GetAttachments().Load(false);
    // The size follows the reload and the store follows the size, so that the stored message
    // carries the new figure.
    message->UpdateSize();
    message->Store(false);
    if (TMsgRow* row = RowOf(MessagesVT->currentIndex())) FListModel->RowChanged(row);
}

// Works in whole days. Adding 7000000, a multiple of 7, keeps fmod from going negative for early
// dates. With Today 45000.6, today is 45000, a Wednesday, and weekStart is 45000 - 2 = 44998. Due
// 45001 then gives -4703, 45002 to 45004 give -4704, 45005 to 45011 give -4705, and 45012 or later
// gives -4707, as does a date already past. A Due of 0 means no date and gives -4706.
int TMailForm::FollowUpCheckTag(double Due, int Completion, double Today) {
    const double today = std::floor(Today);
    // Monday 0:00 of this week (day serial 2 was a Monday).
    const double weekStart = today - std::fmod(today - 2 + 7000000, 7.0);
    const double due = std::floor(Due);
    const bool hasDue = Due != 0;
    if (hasDue && due == today) return -4702;
    // Tested before the week ranges: on a Sunday, tomorrow already lies in next week and would
    // otherwise get -4705.
    if (hasDue && due == today + 1) return -4703;
    if (hasDue && due >= today + 2 && due < weekStart + 7) return -4704;
    if (hasDue && due >= weekStart + 7 && due < weekStart + 14) return -4705;
    if (!hasDue) return -4706;
    if (due >= weekStart + 14 || due < today) return -4707;
    if (Completion == 100) return -4715;
    return 0;
}

void TMailForm::UpdateFollowUpChecks(QMenu* Menu, double Due, int Completion, bool HasFollowUp) {
    if (!Menu) return;
    for (QAction* a : Menu->actions())
        if (TagOf(a) != 0) a->setChecked(false);
    // Several selected rows have no single due date to show; a menu opened for one particular
    // message, GetMenuMessage(), still gets its mark.
    const bool several = SelectedRowCount() > 1 && !GetMenuMessage();
    if (several || !HasFollowUp) return;
    const int tag = FollowUpCheckTag(Due, Completion, double(TDateTime::Now().Value()));
    for (QAction* a : Menu->actions())
        if (tag != 0 && TagOf(a) == tag) {
            // An action that is not checkable shows no mark, so this comes first.
            a->setCheckable(true);
            a->setChecked(true);
            break;
        }
}

// ---- The command toolbar's buttons ------------------------------------------------------------

namespace {

// A button of the command toolbar giving Action, its toolbar item tagged
// with the negative language id of its caption, as the layout strings name it.
QToolButton* AddCommandButton(QToolBar* Toolbar, QAction* Before, const char* Name, int TextID, QAction* Action) {
    auto* button = new QToolButton(Toolbar);
    button->setObjectName(QString::fromLatin1(Name));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    if (Action) button->setDefaultAction(Action);
    // setDefaultAction copies the action's text and tooltip to the button, so the button's own
    // caption must be set after it.
    button->setText(GetLangStr(TextID));
    button->setToolTip(GetLangStr(TextID));
    // The toolbar holds the button through a QAction of its own. That item, not the button or its
    // command, carries the tag. A null Before appends.
    QAction* item = Before ? Toolbar->insertWidget(Before, button) : Toolbar->addWidget(button);
    item->setObjectName(QString::fromLatin1(Name) + QStringLiteral("Item"));
    TMenuItemData data = MenuItemData(item);
    data.Tag = -TextID;
    SetMenuItemData(item, data);
    return button;
}

} // namespace

void TMailForm::BuildCommandToolbar() {
    // New message and send-and-receive come first and stay; the items after
    // the first separator are the ones the layout arranges.
    QAction* first = TopTB->actions().value(0);
    // On an empty toolbar first is null and the inserts simply append. Otherwise the front becomes
    // new message, send and receive and a separator, followed by the items that were already
    // there.
    NewMessageAction = new QAction(ActionList1);
    NewMessageAction->setObjectName(QStringLiteral("NewMessageAction"));
    SetLocalizedCaption(NewMessageAction, 6050);
    addAction(NewMessageAction);
    QObject::connect(NewMessageAction, &QAction::triggered, this, [this] { AddBtnClick(); });
    AddCommandButton(TopTB, first, "NewMessageTBI", 6050, NewMessageAction);
    AddCommandButton(TopTB, first, "SendReceiveTBI", 8664, SendReceive);
    TopTB->insertSeparator(first);
    AddCommandButton(TopTB, nullptr, "ReplyTBI", 6036, Reply);
    AddCommandButton(TopTB, nullptr, "ReplyAllTBI", 6019, ReplyToAll);
    AddCommandButton(TopTB, nullptr, "ForwardTBI", 6020, Forward);
    AddCommandButton(TopTB, nullptr, "DeleteTBI", 6054, DeleteAction);
    AddCommandButton(TopTB, nullptr, "StarTBI", 6067, MarkAsStarredMI);
    auto* followUp = AddCommandButton(TopTB, nullptr, "FollowUpTBI", 4700, nullptr);
    followUp->setMenu(FollowUpSMI);
    followUp->setPopupMode(QToolButton::InstantPopup);
    AddCommandButton(TopTB, nullptr, "ArchiveTBI", 6165, Archive);
    AddCommandButton(TopTB, nullptr, "PinTBI", 6310, PinMessage);
    AddCommandButton(TopTB, nullptr, "FilterTBI", 1924, FilterAction);
    // The panes' arrangement and the list's layout.
    LayoutTBSMI = new QMenu(this);
    LayoutTBSMI->setObjectName(QStringLiteral("LayoutTBSMI"));
    // These are the View menu's own actions, shared and not copied, so both menus show the same
    // checks and run the same handler.
    for (QAction* a : {ClassicView, WideView, VerticalView}) LayoutTBSMI->addAction(a);
    LayoutTBSMI->addSeparator();
    for (QAction* a : {CardView, TableView, ViewPreview, ViewQuickRelpy}) LayoutTBSMI->addAction(a);
    QObject::connect(LayoutTBSMI, &QMenu::aboutToShow, this, [this] { UpdateViewActions(); });
    auto* layout = AddCommandButton(TopTB, nullptr, "LayoutTBSMIAction", 6042, nullptr);
    layout->setMenu(LayoutTBSMI);
    layout->setPopupMode(QToolButton::InstantPopup);
    // The spam button was on the toolbar already and did not come from AddCommandButton, so its
    // item gets its tag here. It must have it before SetToolbarLayout, as the layout names items
    // by tag.
    for (QAction* item : TopTB->actions())
        if (TopTB->widgetForAction(item) == MarkAsSpamTBI) {
            TMenuItemData data = MenuItemData(item);
            data.Tag = -6142;
            SetMenuItemData(item, data);
        }
    const QString order = Settings::Mail::MainToolbarOrder.Get();
    SetToolbarLayout(TopTB, order.isEmpty() ? DefaultToolbarOrder : order, true, false);
    // The spam button shows only with a message to mark.
    for (QAction* item : TopTB->actions())
        if (TopTB->widgetForAction(item) == MarkAsSpamTBI) item->setVisible(false);
}
