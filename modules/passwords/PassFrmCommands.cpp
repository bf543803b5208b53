// The passwords window's commands on the selected entries or groups: edit,
// add, delete, access and read-only state, properties, print, mail, undo,
// select all, tags, site icons and group membership.
#include "modules/passwords/PassFrm.h"

#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/items/ItemOperations.h"
#include "core/items/MemoryStream.h"
#include "core/items/ModuleViews.h"
#include "core/items/NoteIcon.h"
#include "core/items/PassEntry.h"
#include "core/settings/ActionLog.h"
#include "core/settings/FileServices.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/Picture.h"
#include "core/utils/Status.h"
#include "core/utils/TagsList.h"
#include "core/utils/URLDetection.h"
#include "core/utils/UserPrompts.h"
#include "modules/frames/PropertiesDlg.h"
#include "modules/passwords/FetchIconThread.h"
#include "modules/passwords/PassEntriesList.h"
#include "modules/passwords/PassGroupDlg.h"
#include "modules/passwords/PassGroupsTree.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/TagEditing.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/pickers/SelUsersDlg.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/EditCommands.h"
#include "ui/shell/ProgramShell.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellInterfaces.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSet>
#include <QTimer>

// Connects the window's actions and menus to handlers that take their target from the active side:
// the groups tree when GroupsSideActive() is true, otherwise the entries tree. The methods ending
// in Update decide whether a command applies, and UpdateCommandActions copies their answers to the
// actions on focus changes and before menus open. Handlers that change items gather a
// comma-separated string of ids or a list of entry pointers, change and store the items, then
// refresh the view. Icon fetches share a map from entry id to thread and a queue of threads not
// yet started, and a finished fetch starts the next one.
std::function<bool(QWidget*, qint64)> TPasswordsForm::MembershipDialog;

namespace {

// At most this many site-icon fetches run at once.
constexpr int PassCmdMaxFetches = 25;

// The result can be null, so callers test it before use.
IMainWindow* PassCmdMainForm() {
    return ShellMainWindow();
}

// Looks at direct children alone, so an action of the same name deeper in the window is not picked
// up. The result is null when no child has the name. BuildCommands uses the results untested, so
// the named actions must exist before it runs.
QAction* PassCmdAction(QWidget* Owner, const char* Name) {
    return Owner->findChild<QAction*>(QString::fromLatin1(Name), Qt::FindDirectChildrenOnly);
}

// Keeps the negated text number as the action's tag beside the caption: text 111 gives tag -111.
void PassCmdCaption(QAction* Action, int Text) {
    SetTag(Action, -Text);
    Action->setText(GetLangStr(Text));
}

// A URL that names a site the icon fetch can read.
bool PassCmdFetchableURL(const QString& Value) {
    // The test works on a trimmed copy, so the caller has to trim again before using the address,
    // as FetchFaviconExecute does.
    const QString url = Value.trimmed();
    return !url.isEmpty() && IsURL(url, true);
}

} // namespace

// ---- Wiring ------------------------------------------------------------------------

void TPasswordsForm::BuildCommands() {
    // These eleven actions are looked up by name. The others used below, such as EditAction,
    // ReadOnlyAction, AccessToggleAction and PickIconAction, must already be set when this method
    // is called.
    UndoAction = PassCmdAction(this, "Undo");
    RedoAction = PassCmdAction(this, "Redo");
    CutAction = PassCmdAction(this, "Cut");
    CopyAction = PassCmdAction(this, "Copy");
    PasteAction = PassCmdAction(this, "Paste");
    SelectAllAction = PassCmdAction(this, "SelectAll");
    CopyLinkAction = PassCmdAction(this, "CopyLink");
    SendMailAction = PassCmdAction(this, "SendMail");
    PrintAction = PassCmdAction(this, "Print");
    FetchFaviconAction = PassCmdAction(this, "FetchFavicon");
    RemoveIconAction = PassCmdAction(this, "RemoveIcon");
    // The captions have to be set before the groups menu is wired further down, because its items
    // copy the text of the cut, copy, link and paste actions at that moment.
    const std::pair<QAction*, int> captions[] = {{UndoAction, 111},         {RedoAction, 112},
                                                 {CutAction, 113},          {CopyAction, 114},
                                                 {PasteAction, 115},        {SelectAllAction, 116},
                                                 {CopyLinkAction, 118},     {SendMailAction, 204},
                                                 {PrintAction, 3514},       {FetchFaviconAction, 2515},
                                                 {RemoveIconAction, 632},   {ReadOnlyAction, 3456}};
    for (const auto& [action, text] : captions) PassCmdCaption(action, text);
    // Without this, the check marks set by ReadOnlyUpdate and AccessToggleUpdate would not show.
    ReadOnlyAction->setCheckable(true);
    AccessToggleAction->setCheckable(true);
    // Every command checks its own rule again when it runs: Qt has no idle
    // pass to keep the enabled states up to date at every moment.
    connect(UndoAction, &QAction::triggered, this, [this] { UndoExecute(); });
    connect(RedoAction, &QAction::triggered, this, [this] { RedoExecute(); });
    connect(CutAction, &QAction::triggered, this, [this] { CutMIClick(); });
    connect(CopyAction, &QAction::triggered, this, [this] { CopyMIClick(); });
    connect(PasteAction, &QAction::triggered, this, [this] { PasteMIClick(); });
    connect(SelectAllAction, &QAction::triggered, this, [this] { SelectAllExecute(); });
    connect(CopyLinkAction, &QAction::triggered, this, [this] { CopyLinkExecute(); });
    connect(SendMailAction, &QAction::triggered, this, [this] { SendMailMIClick(); });
    connect(PrintAction, &QAction::triggered, this, [this] { PrintExecute(); });
    connect(FetchFaviconAction, &QAction::triggered, this, [this] { FetchFaviconExecute(); });
    connect(RemoveIconAction, &QAction::triggered, this, [this] { RemoveIconExecute(); });
    connect(ReadOnlyAction, &QAction::triggered, this, [this] { ReadOnlyMIClick(); });
    connect(AccessToggleAction, &QAction::triggered, this, [this] { AccessToggleExecute(); });

    // The entries list's pop-up menu.
    PassEntryPM = new QMenu(this);
    PassEntryPM->setObjectName(QStringLiteral("PassEntryPM"));
    PassEntryPM->addActions({EditAction, AddAction, DeleteAction});
    PassEntryPM->addSeparator();
    PassEntryPM->addActions({CopyUsernameAction, CopyPasswordAction, AutoTypeAction});
    PassEntryPM->addSeparator();
    PassEntryPM->addActions({CutAction, CopyAction, PasteAction, CopyLinkAction});
    PassEntryPM->addSeparator();
    TagsSMI = PassEntryPM->addMenu(GetLangStr(225));
    TagsSMI->menuAction()->setObjectName(QStringLiteral("TagsMI"));
    SetTag(TagsSMI->menuAction(), -225);
    QAction* tagsAdd = TagsSMI->addAction(GetLangStr(46));
    tagsAdd->setObjectName(QStringLiteral("TagsAddMI"));
    connect(tagsAdd, &QAction::triggered, this, [this] { TagsAddMIClick(); });
    QAction* tagsEdit = TagsSMI->addAction(GetLangStr(8606));
    tagsEdit->setObjectName(QStringLiteral("TagsEditMI"));
    connect(tagsEdit, &QAction::triggered, this, [this] { TagsEditMIClick(); });
    TagsSMI->addSeparator();
    QAction* tagsRemove = TagsSMI->addAction(GetLangStr(8607));
    tagsRemove->setObjectName(QStringLiteral("TagsRemoveAllMI"));
    connect(tagsRemove, &QAction::triggered, this, [this] { TagsRemoveAllMIClick(); });
    TagsSMI->addSeparator();
    // The fixed items above are built once. The part that depends on the selected entries is
    // filled in each time the submenu opens.
    connect(TagsSMI, &QMenu::aboutToShow, this, [this] { TagsMIPopup(); });
    StatusSMI = PassEntryPM->addMenu(GetLangStr(242));
    StatusSMI->menuAction()->setObjectName(QStringLiteral("StatusMI"));
    SetTag(StatusSMI->menuAction(), -242);
    connect(StatusSMI, &QMenu::aboutToShow, this, [this] { StatusTBXMIPopup(StatusSMI); });
    PassEntryPM->addAction(ReadOnlyAction);
    IconSMI = PassEntryPM->addMenu(GetLangStr(2517));
    IconSMI->menuAction()->setObjectName(QStringLiteral("IconSMI"));
    SetTag(IconSMI->menuAction(), -2517);
    PassCmdCaption(PickIconAction, 2508);
    IconSMI->addActions({FetchFaviconAction, PickIconAction, RemoveIconAction});
    PassEntryPM->addSeparator();
    PassEntryPM->addActions({SendMailAction, PrintAction});
    PassEntryPM->addSeparator();
    PropMI = PassEntryPM->addAction(GetLangStr(184));
    PropMI->setObjectName(QStringLiteral("PropMI"));
    connect(PropMI, &QAction::triggered, this, [this] { PropMIClick(); });
    connect(PassEntryPM, &QMenu::aboutToShow, this, [this] { PassEntryPMPopup(); });
    // With this policy the tree emits a signal instead of showing a menu itself. The position a
    // scrolling view reports is relative to its viewport, hence the mapping through the viewport
    // and not the tree.
    PassEntriesVT->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PassEntriesVT, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PassEntryPM->popup(PassEntriesVT->viewport()->mapToGlobal(p)); });

    // The groups tree's clipboard, read-only and properties items.
    const std::pair<const char*, QAction*> groupItems[] = {
        {"GrCutMI", CutAction}, {"GrCopyMI", CopyAction}, {"GrCopyLinkMI", CopyLinkAction}, {"GrPasteMI", PasteAction}};
    // Items missing from the menu are skipped. A found item triggers the shared action, so a click
    // there runs the same handler as the action itself.
    for (const auto& [name, action] : groupItems)
        if (QAction* item = GroupPM->findChild<QAction*>(QString::fromLatin1(name))) {
            item->setText(action->text());
            connect(item, &QAction::triggered, action, &QAction::trigger);
        }
    connect(GrReadOnlyMI, &QAction::triggered, this, [this] { ReadOnlyMIClick(); });
    connect(GrPropMI, &QAction::triggered, this, [this] { PropMIClick(); });
    // A selection can change without the focus moving, so the states are worked out again just
    // before the menu shows.
    connect(GroupPM, &QMenu::aboutToShow, this, [this] { UpdateCommandActions(); });

    // The menu bar's copies: the edit menu's clipboard items and undo, the
    // actions menu's access items.
    TBXSubmenuItem1->insertActions(TBXSubmenuItem1->actions().value(0),
                                   {UndoAction, RedoAction, CutAction, CopyAction, PasteAction, SelectAllAction,
                                    CopyLinkAction});
    // The lambda below keeps a plain pointer to this menu. That holds because the menu is also the
    // sender of the signal: once it is gone, the lambda can no longer be called.
    QMenu* status = TBXSubmenuItem4->addMenu(GetLangStr(242));
    status->menuAction()->setObjectName(QStringLiteral("StatusTBXMI"));
    connect(status, &QMenu::aboutToShow, this, [this, status] { StatusTBXMIPopup(status); });
    TBXSubmenuItem4->addActions({ReadOnlyAction, AccessToggleAction, SendMailAction, PrintAction});
    for (QMenu* menu : {TBXSubmenuItem1, TBXSubmenuItem2, TBXSubmenuItem4})
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommandActions(); });

    // The states follow the focus and the selection.
    connect(qApp, &QApplication::focusChanged, this, [this] { UpdateCommandActions(); });
    BuildLettersStrip();
    BuildLayoutMenus();
}

// Does nothing until EditAction exists, so an early call is harmless. Cut shares the rule of
// delete, because it removes what it has copied. AccessToggleUpdate and ReadOnlyUpdate set the
// states of their own actions, which is why their results are not used here.
void TPasswordsForm::UpdateCommandActions() {
    if (!EditAction) return;
    EditAction->setEnabled(EditUpdate());
    DeleteAction->setEnabled(DeleteUpdate());
    CutAction->setEnabled(DeleteUpdate());
    // Copy also works on text selected in an editor, so it passes true. Link, mail and print need
    // entries or groups and pass false.
    CopyAction->setEnabled(CopyUpdate(true));
    CopyLinkAction->setEnabled(CopyUpdate(false));
    SendMailAction->setEnabled(CopyUpdate(false));
    PrintAction->setEnabled(CopyUpdate(false));
    PasteAction->setEnabled(PasteUpdate());
    UndoAction->setEnabled(UndoUpdate());
    RedoAction->setEnabled(RedoUpdate());
    SelectAllAction->setEnabled(SelectAllUpdate());
    FetchFaviconAction->setEnabled(FetchFaviconUpdate());
    RemoveIconAction->setEnabled(RemoveIconUpdate());
    AccessToggleUpdate();
    ReadOnlyUpdate();
}

// ---- Which side, what is selected ----------------------------------------------------

bool TPasswordsForm::GroupsSideActive() const {
    return FGroups && FGroups->FGroupActive;
}

// Tells the two trees apart from text editors for paste, undo, redo and select all. Focus in the
// entries tree counts whichever side is active, focus in the groups tree only while the group side
// is.
bool TPasswordsForm::ModuleTreeFocused() const {
    return PassEntriesVT->hasFocus() || (GroupsSideActive() && GroupsVT->hasFocus());
}

// Collects the selected rows, leaving out the row for adding a new entry and, with ForEdit,
// read-only entries. With two entries selected and one of them read-only, ForEdit gives one entry
// and otherwise two. The pointers still belong to the window's list and must not be used after the
// entries are deleted. The result can be empty.
QList<TPassEntry*> TPasswordsForm::SelectedEntries(bool ForEdit) const {
    QList<TPassEntry*> entries;
    for (const QModelIndex& row : PassEntriesVT->selectionModel()->selectedRows()) {
        if (IsAddNewNode(row)) continue;
        TPassEntry* entry = FEntriesModel->EntryAt(row.row());
        if (!entry || (ForEdit && entry->GetReadOnly())) continue;
        entries << entry;
    }
    // When the loop has collected nothing, the focused entry stands in, under the same read-only
    // test.
    if (entries.isEmpty())
        if (TPassEntry* focused = GetFocusedPassEntry(); focused && !(ForEdit && focused->GetReadOnly()))
            entries << focused;
    return entries;
}

// ---- Edit, add, delete -----------------------------------------------------------------

void TPasswordsForm::EditMIClick() {
    // Opens the dialog for the selected groups one after another. An id no longer found in the
    // list is skipped.
    if (GroupsSideActive()) {
        for (const QString& id : GetGroupSelection().split(u',', Qt::SkipEmptyParts))
            if (auto* group = static_cast<TPassGroup*>(FGrView->Groups().FindItem(id.toLongLong())))
                EditPassGroup(*group, PassUndoStack.get(), FGroupIcons.get());
        return;
    }
    // EditUpdate also wants the keyboard focus in the tree. Here a focused entry is enough, so the
    // command still works when it is called from elsewhere.
    if (!EditUpdate() && !GetFocusedPassEntry()) return;
    const QList<TPassEntry*> entries = SelectedEntries(false);
    // The same limit as in EditUpdate, so change both together. With 15 entries all are opened,
    // with 16 none.
    if (entries.size() > 15) return;
    for (TPassEntry* entry : entries)
        if (OnOpenEntry) OnOpenEntry(*this, entry, false);
}

bool TPasswordsForm::EditUpdate() const {
    if (GroupsSideActive()) return GroupsVT->hasFocus() && GetFocusedGroup() != nullptr;
    // A focused entry counts as one even when no row is selected: 0 selected with a focus gives 1,
    // and 3 selected gives 3.
    const int selected = std::max(SelectedEntryCount(), GetFocusedPassEntry() ? 1 : 0);
    return PassEntriesVT->hasFocus() && GetFocusedPassEntry() && selected >= 1 && selected <= 15;
}

void TPasswordsForm::AddMIClick() {
    AddEntry();
}

void TPasswordsForm::DeleteSBClick() {
    // A text editor with a selection deletes its own text.
    if (EditDelete()) return;
    // The state of Shift is asked from the system at this moment and decides between trash and
    // final deletion for entries. Groups take no notice of it.
    if (GroupsSideActive()) GrDeleteMIClick();
    else DeleteMIClick(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
}

// Compares the full selection with its changeable part to choose the prompt. If "4,7,9" is
// selected and "4,9" can be changed, the question is text 245 and a yes deletes 4 and 9. If
// nothing can be changed, text 215 is shown and the method ends. If both are equal, the question
// is text 6804. The comparison is between strings, so both must list the ids in the same order.
void TPasswordsForm::DeleteMIClick(bool Shift) {
    const QString all = GetPassSelection(false);
    if (all.isEmpty() || !GetFocusedPassEntry()) return;
    const QString changeable = GetPassSelection(true);
    if (changeable != all) {
        if (changeable.isEmpty()) {
            ShowMessageBoxOwned(this, GetLangStr(215), GetLangStr(81), MB_OK | MB_ICONWARNING);
            return;
        }
        if (ShowMessageBoxOwned(this, GetLangStr(245), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    } else if (ShowMessageBoxOwned(this, GetLangStr(6804), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }
    // The row that takes the focus once the deleted ones are gone.
    const qint64 next = GetFocusedItem(PassEntriesVT);
    DeleteEntries(changeable, !Shift);
    LoadPassEntries(next > 0 ? QString::number(next) : QString(), false);
}

// Shared by delete and cut. Cut passes true for ToTrash, while delete passes false when Shift is
// held. Nothing is asked or reloaded here: a caller does its own asking first and calls
// LoadPassEntries afterwards.
void TPasswordsForm::DeleteEntries(const QString& IDs, bool ToTrash) {
    // The rows let go of the entries before the list frees them.
    QSet<qint64> gone;
    for (const QString& id : IDs.split(u',', Qt::SkipEmptyParts)) gone.insert(id.toLongLong());
    FEntriesModel->RemoveEntries(gone);
    FPassView->Entries().DeleteItems(IDs, ToTrash, false);
}

// When the active tree lacks the focus or a focused item, the answer is that of the text editor.
// On a local database a focused item is enough. On a network database the whole selection must be
// changeable: one item missing from the filtered list makes the two lists differ and disables
// delete and cut.
bool TPasswordsForm::DeleteUpdate() const {
    const bool network = FPassView->DB().NetworkDB();
    if (GroupsSideActive()) {
        if (!GroupsVT->hasFocus() || !GetFocusedGroup()) return EditCanDelete();
        if (!network) return true;
        return GetGroupSelectionList(0) == GetGroupSelectionList(2);
    }
    if (!PassEntriesVT->hasFocus() || !GetFocusedPassEntry()) return EditCanDelete();
    if (!network) return true;
    return GetPassSelection(true) == GetPassSelection(false);
}

// Hides submenus that do not apply instead of greying them. The choice follows the focused entry's
// read-only state, not that of the other selected rows. Properties needs exactly one entry, and a
// focused entry without a selection counts as one.
void TPasswordsForm::PassEntryPMPopup() {
    UpdateCommandActions();
    TPassEntry* entry = GetFocusedPassEntry();
    const int selected = std::max(SelectedEntryCount(), entry ? 1 : 0);
    const bool writable = entry && !entry->GetReadOnly() && selected > 0;
    TagsSMI->menuAction()->setVisible(writable);
    StatusSMI->menuAction()->setVisible(writable);
    IconSMI->menuAction()->setVisible(writable);
    PropMI->setVisible(entry && selected == 1);
}

// ---- Access state and read-only -------------------------------------------------------------

void TPasswordsForm::StatusTBXMIPopup(QMenu* Menu) {
    TVexaItem* item = GroupsSideActive() ? static_cast<TVexaItem*>(GetFocusedGroup())
                                         : static_cast<TVexaItem*>(GetFocusedPassEntry());
    const bool any = GroupsSideActive() ? item != nullptr : (item && !GetPassSelection(false).isEmpty());
    FillStatusMenu(Menu, item, any, [this](QAction* Item) {
        // Tags below 3 are the status itself. From 3 on, the status becomes 2 and the users are
        // asked for: tag 1 calls StatusMIClick(1, false), tag 3 calls StatusMIClick(2, true).
        const int index = int(MenuItemData(Item).Tag);
        StatusMIClick(index >= 3 ? 2 : index, index >= 3);
    }, &FPassView->DB());
}

// Sets one status on the whole changeable selection. With AskUsers the dialog starts from the
// focused item's access mask, and cancelling it leaves everything unchanged.
void TPasswordsForm::StatusMIClick(int Status, bool AskUsers) {
    const bool groups = GroupsSideActive();
    TVexaItem* focused = groups ? static_cast<TVexaItem*>(GetFocusedGroup())
                                : static_cast<TVexaItem*>(GetFocusedPassEntry());
    if (!focused) return;
    if (AskUsers) {
        qint64 mask = qint64(focused->Access());
        if (!SelectUsers(this, mask)) return;
        // The chosen mask is not an argument of SetItemsStatus. It is left in CustomAccessMask, so
        // it has to be set before that call.
        CustomAccessMask = quint64(mask);
        Status = 2;
    }
    const QString ids = groups ? GetSelectedIDs(GroupsVT, true, true) : GetPassSelection(true);
    if (ids.isEmpty()) return;
    TDB& db = FPassView->DB();
    TVexaItemList& list = groups ? static_cast<TVexaItemList&>(FGrView->Groups())
                                 : static_cast<TVexaItemList&>(FPassView->Entries());
    // Recorded before SetItemsStatus runs, so that the undo stack sees the items as they were.
    if (PassUndoStack) PassUndoStack->AddItems(ids, list, TItemAction::iaModify);
    SetItemsStatus(db, groups ? itPassGroup : itPassEntry, TItemStatus(Status), ids);
    if (groups) GroupsChanged = true;
    else EntriesChanged = true;
    StartRefresh(!groups);
}

void TPasswordsForm::AccessToggleExecute() {
    // The action itself is hidden: its rule is asked directly.
    if (!AccessToggleUpdate()) return;
    // The focused item decides for the whole selection. A private one sends status 0, and any
    // other status, 2 included, sends 1.
    TVexaItem* focused = GroupsSideActive() ? static_cast<TVexaItem*>(GetFocusedGroup())
                                            : static_cast<TVexaItem*>(GetFocusedPassEntry());
    // The shortcut flips between public and private.
    StatusMIClick(focused && focused->GetStatus() == isPrivate ? 0 : 1, false);
}

// Answers whether the toggle applies and also writes that answer to the action. The check mark is
// taken from the item, which undoes the toggle Qt made when the action was triggered.
bool TPasswordsForm::AccessToggleUpdate() {
    TVexaItem* focused = GroupsSideActive() ? static_cast<TVexaItem*>(GetFocusedGroup())
                                            : static_cast<TVexaItem*>(GetFocusedPassEntry());
    const bool any = GroupsSideActive() ? focused != nullptr : !GetPassSelection(false).isEmpty();
    const bool enabled = focused && !focused->GetReadOnly() && any;
    AccessToggleAction->setEnabled(enabled);
    AccessToggleAction->setChecked(enabled && focused->GetStatus() == isPrivate);
    return enabled;
}

void TPasswordsForm::ReadOnlyMIClick() {
    // Triggering has already flipped the action's check mark. This puts it back to the item's real
    // state, and the enabled state tested below is fresh.
    ReadOnlyUpdate();
    const bool groups = GroupsSideActive();
    TVexaItem* focused = groups ? static_cast<TVexaItem*>(GetFocusedGroup())
                                : static_cast<TVexaItem*>(GetFocusedPassEntry());
    if (!focused || !ReadOnlyAction->isEnabled()) return;
    // The filter for changeable items is used on a network database only. On a local one the whole
    // selection is taken.
    const bool network = FPassView->DB().NetworkDB();
    const QString ids = groups ? GetSelectedIDs(GroupsVT, network, true) : GetPassSelection(network);
    if (ids.isEmpty()) return;
    // The new value is the opposite of the focused item's own flag and goes to all the ids. With a
    // writable entry focused and a read-only one also in the ids, both end up read-only.
    const bool readOnly = !focused->GetStatusReadOnly();
    TVexaItemList& list = groups ? static_cast<TVexaItemList&>(FGrView->Groups())
                                 : static_cast<TVexaItemList&>(FPassView->Entries());
    if (PassUndoStack) PassUndoStack->AddItems(ids, list, TItemAction::iaModify);
    SetItemsReadOnly(FPassView->DB(), groups ? itPassGroup : itPassEntry, readOnly, ids);
    if (groups) GroupsChanged = true;
    else EntriesChanged = true;
    StartRefresh(!groups);
    RefreshAfterCommand();
}

// An item that is read-only for a reason other than its own flag hides the command. With its own
// flag set, the command shows checked, and it stays enabled unless the network makes the item
// read-only, so the flag can be cleared again.
void TPasswordsForm::ReadOnlyUpdate() {
    TVexaItem* focused = GroupsSideActive() ? static_cast<TVexaItem*>(GetFocusedGroup())
                                            : static_cast<TVexaItem*>(GetFocusedPassEntry());
    const bool visible = focused && (!focused->GetReadOnly() || focused->GetStatusReadOnly());
    const bool enabled = visible && !focused->GetNetworkReadOnly();
    const bool checked = visible && focused->GetStatusReadOnly();
    for (QAction* a : {ReadOnlyAction, GrReadOnlyMI}) {
        // Either action may still be unset when this runs.
        if (!a) continue;
        a->setVisible(visible);
        a->setEnabled(enabled);
        a->setChecked(checked);
    }
}

// ---- Other commands -----------------------------------------------------------------------

void TPasswordsForm::PropMIClick() {
    // Properties are shown for the focused item alone, however many are selected.
    if (GroupsSideActive()) {
        if (TPassGroup* group = GetFocusedGroup()) ShowItemProperties(*group);
    } else if (TPassEntry* entry = GetFocusedPassEntry()) {
        ShowItemProperties(*entry);
    }
}

void TPasswordsForm::PrintExecute() {
    if (IMainWindow* main = PassCmdMainForm()) main->PrintSelected();
}

// Works on the selected entries, even while the group side is active. They are loaded into a list
// of their own, which leaves the window's list alone. Three ways are tried in order: the program's
// composer, the shell's mail call and a mailto URL. The first gets the full text, the other two
// the masked one.
void TPasswordsForm::SendMailMIClick() {
    const QString ids = GetPassSelection(false);
    if (ids.isEmpty()) return;
    TPassEntryList list(FPassView->DB());
    list.Load(ids);
    if (list.IsEmpty()) return;
    // Only a single entry lends its title to the subject; several entries leave it empty.
    const QString subject = list.Count() == 1 ? list.Get(0)->GetFieldByID(801) : QString();
    const QString body = list.GetFullText();
    // The same text with every secret hidden: what may leave the program.
    QStringList masked;
    for (qsizetype i = 0; i < list.Count(); ++i) {
        TPassEntry& entry = *list.Get(i);
        TPassEntryFieldList& fields = entry.Fields();
        QString text;
        for (qsizetype f = 0; f < fields.EnabledCount(); ++f) {
            const QString v = entry.GetField(f);
            if (v.isEmpty()) continue;
            // Field 803 is hidden even if its definition is not marked as masked. The replacement
            // has a fixed length, so "abc" and a long value both become eight asterisks and the
            // length does not show.
            const bool secret = fields.Get(f)->idField() == 803 || fields.Get(f)->Masked();
            text += fields.Get(f)->GetName() + QStringLiteral(": ") +
                    (secret ? QStringLiteral("********") : v) + QStringLiteral("\r\n");
        }
        // Tags follow the fields after a blank line and are not masked. Trimming removes the
        // trailing line breaks when an entry has no tags.
        masked << (text + QStringLiteral("\r\n") + entry.GetTags()).trimmed();
    }
    const QString maskedBody = masked.join(QStringLiteral("\r\n\r\n"));
    list.LoadAttachments(true);
    TNewMessage message;
    message.Subject = subject;
    message.Body = body;
    for (qsizetype i = 0; i < list.Count(); ++i) {
        if (!list.Get(i)->HasAttachments()) continue;
        TAttachmentList& atts = list.Get(i)->GetAttachments();
        for (qsizetype a = 0; a < atts.Count(); ++a) {
            TAttachment& att = *atts.Get(a);
            // An attachment held in the database travels as a name with its data and an empty
            // path. A linked one, further down, travels as a name with its path and empty data.
            if (!att.IsLink()) {
                message.Files.append(TMailFile{att.FileName(), QString(), att.GetDataStream().Data()});
                continue;
            }
            // A linked file lives outside the database: the composer reads
            // it from its place; one that is gone cannot go with the mail.
            if (!QFileInfo(att.FileName()).isFile()) {
                AddLog(QStringLiteral("Passwords: the linked file %1 is missing and is not attached").arg(att.FileName()));
                continue;
            }
            message.Files.append(TMailFile{QFileInfo(att.FileName()).fileName(), att.FileName(), QByteArray()});
        }
    }
    // The composer keeps the text inside the program; a mailto URL would put
    // the secrets on a command line that other local users can read.
    if (NewMessage(message)) return;
    // The desktop's mail program gets the masked text and the files.
    if (IProgramShell* program = ShellInterface<IProgramShell>()) {
        // The mail call takes one attachment list, so the loop puts the attachments of each entry
        // that has some into this one.
        TAttachmentList files(FPassView->DB(), 0);
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->HasAttachments()) files.Assign(list.Get(i)->GetAttachments(), true, true);
        if (!program->SendMailMessage(subject, maskedBody, &files)) AddLog(QStringLiteral("Passwords: the entries were not handed to a mail program"));
        // The method ends here even if the call failed. The URL below is for the case where no
        // shell interface is present.
        return;
    }
    // A URL carries text only, so the attachments do not go along on this way. OpenLinkHook, when
    // set, takes the place of OpenLink.
    const QString url = MailtoURL(QString(), subject, maskedBody);
    if (OpenLinkHook) OpenLinkHook(url);
    else OpenLink(url);
}

// Inside this method CopyAction means the parameter, which hides the action member of the same
// name. True lets text in an editor count as well, false accepts only entries or groups.
bool TPasswordsForm::CopyUpdate(bool CopyAction) const {
    if (PassEntriesVT->hasFocus() && GetFocusedPassEntry() && !GetPassSelection(false).isEmpty()) return true;
    if (GroupsSideActive() && GroupsVT->hasFocus() && GetFocusedGroup()) return true;
    return CopyAction && EditCanCopy();
}

// A text editor gets the first chance. Only if it does not take the undo does the window's own
// stack step back.
void TPasswordsForm::UndoExecute() {
    if (EditUndo()) return;
    if (PassUndoStack && PassUndoStack->CanUndo()) PassUndoStack->Undo();
}

void TPasswordsForm::RedoExecute() {
    if (EditRedo()) return;
    if (PassUndoStack && PassUndoStack->CanRedo()) PassUndoStack->Redo();
}

// The stack counts only while one of the trees has the focus; otherwise the answer is that of the
// text editor.
bool TPasswordsForm::UndoUpdate() const {
    return (ModuleTreeFocused() && PassUndoStack && PassUndoStack->CanUndo()) || EditCanUndo();
}

bool TPasswordsForm::RedoUpdate() const {
    return (ModuleTreeFocused() && PassUndoStack && PassUndoStack->CanRedo()) || EditCanRedo();
}

void TPasswordsForm::SelectAllExecute() {
    if (EditSelectAll()) return;
    if (GroupsSideActive()) {
        GroupsVT->selectAll();
        // Selecting all groups changes which groups are chosen, so the entries list is loaded
        // again. Selecting all entries needs no reload.
        LoadPassEntries(QString(), false);
    } else {
        PassEntriesVT->selectAll();
    }
}

bool TPasswordsForm::SelectAllUpdate() const {
    return ModuleTreeFocused() || EditCanSelectAll();
}

// The dialog is a hook set from outside, and without it the button does nothing. It gets the
// entry's id, not the object, so after a true result the group names held by the entry are updated
// here before the repaint. False skips the refresh.
void TPasswordsForm::MembershBtnClick() {
    TPassEntry* entry = GetFocusedPassEntry();
    if (!entry || !MembershipDialog) return;
    if (!MembershipDialog(this, entry->idItem())) return;
    entry->UpdateGroupNames();
    PassEntriesVT->viewport()->update();
    ShowPassEntry(true);
}

// Repaints the rows and shows the entry again without reloading the list, which suits changes that
// keep the same rows.
void TPasswordsForm::RefreshAfterCommand() {
    PassEntriesVT->viewport()->update();
    ShowPassEntry(true);
}

// ---- Tags -----------------------------------------------------------------------------------

void TPasswordsForm::TagsMIPopup() {
    // The menu is built from the full selection, while TagsItemClick changes only the entries that
    // can be changed.
    FillTagsMenu(TagsSMI, FPassView->Entries(), GetPassSelection(false), [this](QAction* Item) {
        TagsItemClick(Item->text().remove(u'&'), Item->isChecked());
    });
}

void TPasswordsForm::TagsItemClick(const QString& Tag, bool Checked) {
    // A checked item was checked before the click toggled it: every
    // selected entry had the tag, so it goes.
    const QString ids = GetPassSelection(true);
    if (ids.isEmpty() || Tag.isEmpty()) return;
    TPassEntryList& entries = FPassView->Entries();
    if (!Checked) entries.RemoveTag(Tag, ids);
    else entries.AddTag(Tag, ids);
    // The tag was changed on the entries in the list; this writes it to the database.
    entries.Store(false);
    RefreshAfterCommand();
}

void TPasswordsForm::TagsAddMIClick() {
    QString name;
    if (!CallEditTagProperties(this, name) || name.isEmpty()) return;
    // Lets pending events, such as repaints after the dialog closed, be handled first. These can
    // change the selection, so the ids are read afterwards.
    QCoreApplication::processEvents();
    const QString ids = GetPassSelection(true);
    if (ids.isEmpty()) return;
    FPassView->Entries().AddTag(name, ids);
    FPassView->Entries().Store(false);
    RefreshAfterCommand();
}

void TPasswordsForm::TagsEditMIClick() {
    if (IMainWindow* main = PassCmdMainForm()) main->TagExplorerExecute();
}

void TPasswordsForm::TagsRemoveAllMIClick() {
    const QString ids = GetPassSelection(true);
    if (ids.isEmpty()) return;
    // An empty tag string replaces the tags, which removes them all in one step.
    FPassView->Entries().SetTags(QString(), ids);
    FPassView->Entries().Store(false);
    RefreshAfterCommand();
}

// Adds a tag whose name is already known, without a dialog. It needs a focused entry as well as a
// changeable selection.
void TPasswordsForm::AddTag(const QString& TagName) {
    if (!GetFocusedPassEntry() || TagName.isEmpty()) return;
    const QString ids = GetPassSelection(true);
    if (ids.isEmpty()) return;
    FPassView->Entries().AddTag(TagName, ids);
    FPassView->Entries().Store(false);
    RefreshAfterCommand();
}

// ---- Site icons ------------------------------------------------------------------------------

bool TPasswordsForm::FetchFaviconUpdate() const {
    // One selected entry with a usable address in field 805 is enough; FetchFaviconExecute skips
    // the others.
    for (TPassEntry* entry : SelectedEntries(false))
        if (PassCmdFetchableURL(entry->GetFieldByID(805))) return true;
    return false;
}

void TPasswordsForm::FetchFaviconExecute() {
    // One batch at a time. A new one can start only when both the map and the queue are empty, so
    // each way a batch ends has to empty them.
    if (!FIconFetchThreads.isEmpty() || !FIconFetchWaiting.isEmpty()) return;
    if (OfflineMode) {
        IMainWindow* main = PassCmdMainForm();
        // CheckOnline may change the mode, so OfflineMode is read again after it. Still being
        // offline ends the command even if the check succeeded.
        if (!main || !main->CheckOnline(this, false) || OfflineMode) return;
    }
    TImageList* notes = MainImageList(TMainImageList::NotesIL);
    const QSize size = notes ? notes->Size() : QSize(16, 16);
    for (TPassEntry* entry : SelectedEntries(false)) {
        const QString url = entry->GetFieldByID(805);
        if (!PassCmdFetchableURL(url) || FIconFetchThreads.contains(entry->idItem())) continue;
        // The timer and the status display start with the first real fetch, so nothing appears
        // when no entry has a usable address.
        if (FIconFetchThreads.isEmpty()) {
            FetchIconTimer->start();
            ShowStatus(GetLangStr(2515), GetLangStr(6664), true);
        }
        auto* thread = new TFetchIconThread(
            url.trimmed(), this, [this](TFetchIconThread& Thread, const QImage* Pic) { FetchIconResult(Thread, Pic); },
            true, size);
        // The thread goes into both containers. It leaves the queue when it starts and the map
        // when its result arrives.
        FIconFetchThreads.insert(entry->idItem(), thread);
        FIconFetchWaiting.append(thread);
    }
    // Calls on an empty queue do nothing. With 40 fetches, 25 start and 15 wait for a result to
    // make room; with 3, all start and the remaining 22 calls have no effect.
    for (int i = 0; i < PassCmdMaxFetches; ++i) StartNextIconFetch();
}

void TPasswordsForm::StartNextIconFetch() {
    if (FIconFetchWaiting.isEmpty()) return;
    // Taken out of the queue before it starts, because DetachIconFetches treats a thread still in
    // the queue as one that never ran.
    FIconFetchWaiting.takeFirst()->start();
}

void TPasswordsForm::FetchIconResult(TFetchIconThread& Thread, const QImage* Pic) {
    // A thread that is no longer in the map, as after a cancel, gives 0 and its result is ignored.
    const qint64 id = FIconFetchThreads.key(&Thread, 0);
    if (id == 0) return;
    // The entry may have left the list while the fetch ran, and the picture is null when there is
    // none. In both cases the bookkeeping below must still run, or the waiting fetches would never
    // start.
    if (auto* entry = static_cast<TPassEntry*>(FPassView->Entries().FindItem(id)); entry && Pic) {
        if (TNoteIcon* icon = AddSiteIcon(*FGroupIcons, *Pic)) {
            // The icon is stored before the entry that refers to it.
            FGroupIcons->Store(false);
            entry->SetIconIndex(icon->idNoteIcon);
            entry->Store(false);
            FIconsKnownAt = 0;
            PassEntriesVT->viewport()->update();
        }
    }
    // Removed before the tests below, so the last result finds the map empty. With three running
    // fetches and no queue, the first two results do nothing more and the third ends the batch.
    FIconFetchThreads.remove(id);
    if (!FIconFetchWaiting.isEmpty()) StartNextIconFetch();
    else if (FIconFetchThreads.isEmpty()) EndIconFetch();
}

// Stops the display only. When a batch is cancelled, the containers are emptied separately by
// DetachIconFetches.
void TPasswordsForm::EndIconFetch() {
    FetchIconTimer->stop();
    HideStatus();
}

// The timer runs from the first fetch of a batch to its end and polls for a cancel by the user.
void TPasswordsForm::FetchIconTimerTimer() {
    if (!StatusCancelled()) return;
    EndIconFetch();
    DetachIconFetches();
}

// Lets go of all fetches without waiting for them. The queue must stay intact during the loop,
// since it shows which threads never started and have to be deleted here. Clearing both containers
// afterwards makes late results go unrecognised and allows a new batch.
void TPasswordsForm::DetachIconFetches() {
    for (TFetchIconThread* thread : std::as_const(FIconFetchThreads)) {
        thread->Detach();
        // One never started has nothing to end.
        if (FIconFetchWaiting.contains(thread)) thread->deleteLater();
    }
    FIconFetchThreads.clear();
    FIconFetchWaiting.clear();
}

void TPasswordsForm::RemoveIconExecute() {
    bool changed = false;
    for (TPassEntry* entry : SelectedEntries(true)) {
        // A negative index means no icon, so such an entry is not stored again.
        if (entry->IconIndex() < 0) continue;
        entry->SetIconIndex(-1);
        entry->Store(false);
        changed = true;
    }
    if (changed) {
        // The same reset as after a fetched icon, done once for the whole selection and only if
        // something changed.
        FIconsKnownAt = 0;
        PassEntriesVT->viewport()->update();
    }
}

// Index 0 counts as an icon; only negative values mean none.
bool TPasswordsForm::RemoveIconUpdate() const {
    for (TPassEntry* entry : SelectedEntries(false))
        if (entry->IconIndex() >= 0) return true;
    return false;
}
