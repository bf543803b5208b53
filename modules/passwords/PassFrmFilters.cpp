// The passwords window's groups tree handlers, find box, filter menus,
// customised-view bar and status text.
#include "modules/passwords/PassFrm.h"

#include "core/db/schema/Database.h"
#include "core/items/ModuleViews.h"
#include "core/items/PassEntry.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Tags.h"
#include "core/platform/FormatText.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/TextHelpers.h"
#include "core/utils/UserPrompts.h"
#include "modules/frames/RemBeforeDlg.h"
#include "modules/frames/SelCatDlg.h"
#include "modules/passwords/PassEntriesList.h"
#include "modules/passwords/PassGroupDlg.h"
#include "modules/passwords/PassGroupsTree.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/RecentSearches.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/forms/TreeForm.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/foundation/widgets/VTEditors.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QSplitter>
#include <QTimer>
#include <QStyleOptionViewItem>
#include <QToolButton>

// ---- Groups tree ----------------------------------------------------------------

bool TPasswordsForm::GroupsVTFocusChanging(const QModelIndex& Node) const {
    // Taken before the focus moves, so FLastGroup still names the group being left. It is recorded
    // even when the move is refused just below.
    FGroups->FLastGroup = GetFocusedGroup();
    // The add-new row takes focus only while the left mouse button is down, so arrow keys cannot
    // land on it. Returning here also leaves the view's stored state alone.
    if (TPassGroupsTree::IsAddNewNode(Node)) return QGuiApplication::mouseButtons() & Qt::LeftButton;
    // Leaving a group saves the focused entry with the view, 0 standing for none, before
    // GroupsVTFocusChanged loads another list. While the tree is being filled, focus moves are not
    // the user's, so nothing is stored.
    if (!FGroups->FGroupsLoading) {
        TPassEntry* entry = GetFocusedPassEntry();
        FPassView->SetSelectedID(entry ? entry->idItem() : 0);
        FPassView->Store();
        FPassView->SetPersistentWidths(nullptr);
        FieldsChanged = true;
    }
    return true;
}

void TPasswordsForm::GroupsVTFocusChanged(const QModelIndex& Node) {
    if (TPassGroupsTree::IsAddNewNode(Node) || FGroups->FGroupsLoading) return;
    // SkipEmptyParts makes an empty selection an empty list instead of a list holding one empty
    // string; "12,15" becomes two IDs.
    FGroups->FGrSelectedID = GetGroupSelection().split(u',', Qt::SkipEmptyParts);
    LoadPassEntries(QString(), false);
}

// GroupsTree tells which of the two lists was entered: true for the groups tree, false for the
// entries. The entries are repainted and the actions refreshed after FGroupActive is set, so both
// see the new state.
void TPasswordsForm::GroupsVTEnter(bool GroupsTree) {
    // The add-new row gets its plain mark back only while no column of it is being edited, which a
    // negative FAddNewEditColumn means.
    if (FAddNewModel->NodeCount() > 0 && FAddNewEditColumn < 0) FAddNewModel->SetMark(0, nmNewEntry);
    FGroups->FGroupActive = GroupsTree;
    PassEntriesVT->viewport()->update();
    UpdateActions();
    ShowPassEntry(false);
}

// An invalid Node is a double click on the empty area and adds a group. On a row the focused group
// is edited, not one looked up from Node.
void TPasswordsForm::GroupsVTDblClickAt(const QModelIndex& Node) {
    if (!FGroups->DoubleClickAllowed()) return;
    if (!Node.isValid()) AddGroupMIClick();
    else if (GetFocusedGroup()) GrEditMIClick();
}

// True tells the caller that the key was used. While an in-place editor is open, Return is left to
// that editor.
bool TPasswordsForm::GroupsVTKeyDown(int Key) {
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && GetFocusedGroup() &&
        !GroupsVT->IsEditing()) {
        GrEditMIClick();
        return true;
    }
    return false;
}

// Decides whether a row may be edited in place; CreateGroupEditor asks it as well. Rows without a
// parent are refused, except the add-new row, and the read-only test looks at the focused group,
// not at Node's own.
bool TPasswordsForm::GroupsVTEditing(const QModelIndex& Node) const {
    if (!Node.isValid()) return false;
    if (TPassGroupsTree::IsAddNewNode(Node)) return true;
    TPassGroup* focused = GetFocusedGroup();
    return Node.parent().isValid() && focused && !focused->GetReadOnly();
}

void TPasswordsForm::GroupsVTNodeClick(const QModelIndex& Node) {
    if (!TPassGroupsTree::IsAddNewNode(Node) || GroupsVT->IsEditing()) return;
    // The row is made current before editing starts, so the focus handlers have run by the time
    // the editor opens.
    if (GroupsVT->currentIndex() != Node) GroupsVT->setCurrentIndex(Node);
    GroupsVT->edit(Node);
}

// Null means that the row gets no editor. The two editors differ in how they commit: a new group
// is added from a queued call, while a rename is applied at once.
std::unique_ptr<TVTCustomEditor> TPasswordsForm::CreateGroupEditor(const QModelIndex& Node) {
    if (!GroupsVTEditing(Node)) return nullptr;
    const bool capitalize = Settings::Options::CapitalizeFirstLetter;
    if (TPassGroupsTree::IsAddNewNode(Node)) {
        // A new group under the group focused before; the tree is rebuilt
        // once the editor has gone.
        auto editor = std::make_unique<TVTTextEdit>(
            QString(),
            [this](QAbstractItemView*, const QVariant& data) {
                const QString text = data.toString();
                // The text is captured by value because the lambda outlives this callback. With
                // the form as context object, the call is dropped if the form is destroyed first.
                QTimer::singleShot(0, this, [this, text] {
                    // A result of 0 means no group was added, so the entries need no reload.
                    if (FGroups->CommitAddGroup(text) != 0) LoadPassEntries(QString(), false);
                });
            },
            capitalize, false, true);
        return editor;
    }
    TPassGroup* group = TPassGroupsTree::GroupOf(Node);
    if (!group) return nullptr;
    // The ID is captured, not the pointer: the group is looked up again on commit, and one that
    // has gone from the list by then is skipped.
    const qint64 id = group->idItem();
    auto editor = std::make_unique<TVTTextEdit>(
        group->Subject(),
        [this, id](QAbstractItemView*, const QVariant& data) {
            if (auto* g = static_cast<TPassGroup*>(FGrView->Groups().FindItem(id))) FGroups->RenameGroup(*g, data.toString());
        },
        capitalize, true, false);
    return editor;
}

// Pos is in viewport coordinates. The result is the hint being shown, or an empty string when the
// pointer is not over a count.
QString TPasswordsForm::GroupsVTMouseMove(const QPoint& Pos) {
    const QModelIndex node = GroupsVT->indexAt(Pos);
    GroupsVT->viewport()->setCursor(TPassGroupsTree::IsAddNewNode(node) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The count hint follows the contacts module's count setting.
    if (Settings::Contacts::ShowCount && node.isValid()) {
        // No painting is under way, so the style option is filled by hand with the row's rectangle
        // and the tree's font for the delegate to work out where the count lies.
        QStyleOptionViewItem option;
        option.initFrom(GroupsVT);
        option.widget = GroupsVT;
        option.font = GroupsVT->font();
        option.rect = GroupsVT->visualRect(node);
        if (FGroupsDelegate->CountRect(option, node).contains(Pos)) {
            const QString hint = GetLangStr(3268);
            ShowItemHint(GroupsVT->viewport()->mapToGlobal(Pos) + QPoint(8, 16), hint);
            return hint;
        }
    }
    HideItemHint();
    return {};
}

// Place 1 means above the target, 3 below it, and any other value on the node itself. Dragged
// groups take their own path and return early; the rest handles entries only.
void TPasswordsForm::GroupsVTDrop(const QStringList& EntryIDs, const QModelIndex& Target, int Place, bool Copy,
                                  bool FromGroups) {
    const TPassGroupsTree::TDropAt at = Place == 1   ? TPassGroupsTree::TDropAt::Above
                                        : Place == 3 ? TPassGroupsTree::TDropAt::Below
                                                     : TPassGroupsTree::TDropAt::OnNode;
    if (FromGroups) {
        FGroups->DropGroups(Target, at);
        return;
    }
    TPassGroup* target = TPassGroupsTree::GroupOf(Target);
    if (!target || !FGroups->CanDropEntries(Target, at)) return;
    // A move passes the focused group as the source, a copy passes null.
    TPassGroupsTree::DropEntriesOnGroup(*target, Copy ? nullptr : GetFocusedGroup(), EntryIDs);
    FPassView->Entries().LoadGroupNames();
    // Group membership has changed, so the counts are dropped before the list is loaded again.
    FGroups->ClearCounts();
    LoadPassEntries(QString(), false);
}

// The group joins the list before its dialog opens, so a cancelled dialog has to take it out
// again.
void TPasswordsForm::AddGroupMIClick() {
    TPassGroupList& groups = FGrView->Groups();
    TPassGroup* parent = GetFocusedGroup();
    TPassGroup* group = groups.AddNew();
    if (parent) {
        // The parent is opened so that the new child will be visible. This is stored before the
        // dialog, so the parent stays expanded even if the user cancels.
        GroupsVT->setExpanded(GroupsVT->currentIndex(), true);
        parent->SetExpanded(true);
        parent->Store(false);
        group->SetidParent(parent->idItem());
    }
    const qint64 id = group->idItem();
    if (EditPassGroup(*group, PassUndoStack.get(), FGroupIcons.get())) {
        // The new group becomes the selected one. On cancel its position is searched by ID, since
        // the index may have changed while the dialog was open.
        FGroups->FGrSelectedID = QStringList{QString::number(id)};
    } else if (const qsizetype at = groups.IndexOfItem(id); at >= 0) {
        groups.Delete(at);
    }
    GroupsVT->viewport()->update();
}

void TPasswordsForm::GrEditMIClick() {
    if (TPassGroup* group = GetFocusedGroup()) EditPassGroup(*group, PassUndoStack.get(), FGroupIcons.get());
}

void TPasswordsForm::GrDeleteMIClick() {
    if (FGroups->GrDeleteMIClick()) {
        GroupsChanged = true;
        LoadPassEntries(QString(), false);
    }
}

void TPasswordsForm::GroupPMPopup() {
    TPassGroup* group = GetFocusedGroup();
    GrEditMI->setEnabled(group != nullptr);
    GrStatusMI->setVisible(group && !group->GetReadOnly());
    const QModelIndexList selected = GroupsVT->selectionModel()->selectedRows();
    // Properties needs exactly one selected row, and that row must hold a group; the add-new row,
    // for one, is no group to show.
    GrPropMI->setVisible(selected.size() == 1 && TPassGroupsTree::GroupOf(selected.first()));
}

// ByUser flips the setting first; with false the stored setting is only applied to the button, the
// tree and the splitter.
void TPasswordsForm::HideGrSBClick(bool ByUser) {
    if (ByUser) Settings::Passwords::HideGroups = !Settings::Passwords::HideGroups;
    HideGroupAction->setChecked(Settings::Passwords::HideGroups);
    GroupsVT->setVisible(!Settings::Passwords::HideGroups);
    // Handle 1 sits between the first two panes; Qt keeps handle 0 hidden. The pointer is null
    // when the splitter has no second pane.
    if (QSplitterHandle* h = ListsPan->handle(1)) h->setVisible(!Settings::Passwords::HideGroups);
}

void TPasswordsForm::ShowNumberExecute() {
    Settings::Passwords::ShowCount = !Settings::Passwords::ShowCount;
    ShowNumberAction->setChecked(Settings::Passwords::ShowCount);
    FGroups->ClearCounts();
    GroupsVT->viewport()->update();
}

// ---- Find -------------------------------------------------------------------------

void TPasswordsForm::FindCBChange() {
    // Each change restarts the wait, so a search runs once typing pauses. An emptied box is
    // applied at once, which brings the full list back without delay.
    FindTimer->stop();
    if (!FindCB->text().isEmpty()) FindTimer->start();
    else ApplyFind();
}

void TPasswordsForm::FindTimerTimer() {
    FindTimer->stop();
    TDatabase* db = MainDatabase();
    // The window may have been hidden or the database closed while the timer ran; the search is
    // then dropped.
    if (isVisible() && db && db->Connected()) ApplyFind();
}

bool TPasswordsForm::FindCBKeyDown(int Key) {
    // Return cuts the wait short only while a search is pending; otherwise the key is reported as
    // unused.
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && FindTimer->isActive()) {
        FindTimer->stop();
        ApplyFind();
        return true;
    }
    return false;
}

void TPasswordsForm::ApplyFind() {
    // The selection is kept where it still matches; a new search drops an
    // entry that no longer matches even when it is focused.
    LoadPassEntries(GetPassSelection(false), false);
    GroupsVT->viewport()->update();
    if (PassEntriesVT->currentIndex().isValid()) PassEntriesVT->scrollTo(PassEntriesVT->currentIndex());
}

void TPasswordsForm::FindCBExit() {
    const QString text = FindCB->text();
    // Trimming serves the blank test only: the search is remembered as typed. The list is then
    // held to 15 terms by dropping from the end.
    if (text.trimmed().isEmpty()) return;
    QStringList list = Settings::Passwords::PassFind.Get();
    MoveToTop(list, text);
    while (list.size() > 15) list.removeLast();
    Settings::Passwords::PassFind = list;
    FindCB->SetListItems(list);
}

void TPasswordsForm::FindFieldsPMPopup() {
    QList<QAction*> items = FindFieldsPM->actions();
    // Five fixed items: recent, separator, all fields, separator, advanced.
    for (QAction* a : items)
        if (a->property("Generated").toBool()) {
            FindFieldsPM->removeAction(a);
            a->deleteLater();
        }
    items = FindFieldsPM->actions();
    // With the five fixed items this is index 3, the separator before the advanced item, so the
    // fields land between the two separators. A null here would make insertAction append instead.
    QAction* lastSeparator = items.size() >= 2 ? items[items.size() - 2] : nullptr;
    const qint32 current = Settings::Passwords::FindField;
    for (qsizetype i = 0; i < FPassView->Fields().Count(); ++i) {
        const qint32 id = FPassView->Fields().Get(i)->idField();
        if (id == 891 || id == 892) continue;
        auto* a = new QAction(FPassView->GetFieldName(id), FindFieldsPM);
        a->setProperty("Generated", true);
        a->setProperty("HelpContext", id);
        a->setProperty("Tag", int(i));
        a->setCheckable(true);
        a->setChecked(id == current);
        connect(a, &QAction::triggered, this, [this, id] { FindPopupClick(id); });
        FindFieldsPM->insertAction(lastSeparator, a);
    }
    // A FindField of 0 checks the fixed item rather than a generated one.
    if (QAction* all = FindFieldsPM->findChild<QAction*>(QStringLiteral("MenuItem1"))) all->setChecked(current == 0);
    for (QAction* a : FindFieldsPM->actions())
        if (a->objectName() == u"MenuItem1") a->setChecked(current == 0);
}

void TPasswordsForm::FindPopupClick(qint32 idField) {
    Settings::Passwords::FindField = idField;
    LanguageChanged();
    // Without search text the choice of field does not change the list, so no reload is needed.
    if (!FindCB->text().isEmpty()) LoadPassEntries(GetPassSelection(false), false);
}

void TPasswordsForm::RecentSMIPopup() {
    FillRecentSearchMenu(RecentSMI, Settings::Passwords::PassFind.Get(), [this](int Position) { RecentItemClick(Position); });
}

void TPasswordsForm::RecentItemClick(int Index) {
    QStringList list = Settings::Passwords::PassFind.Get();
    if (Index < 0 || Index >= list.size()) return;
    const QString text = list[Index];
    // Signals are held back so that setting the text does not count as typing; ApplyFind runs
    // once, directly, at the end.
    FindCB->blockSignals(true);
    FindCB->setText(text);
    FindCB->blockSignals(false);
    MoveToTop(list, text);
    Settings::Passwords::PassFind = list;
    FindCB->SetListItems(list);
    ApplyFind();
}

// ---- Filters ------------------------------------------------------------------------

void TPasswordsForm::FilterTBSMIPopup(QMenu* /*Menu*/) {
    // Hidden private entries count as a filter here, because clearing the filters shows them
    // again.
    ClearFilterTBMI->setEnabled(FFilters.FilterSet() || HidePrivateInModule[miPasswords]);
    HasAttachmentsTBMI->setChecked(FFilters.FHasAttachments);
    ShowPrivateTBMI->setChecked(!HidePrivateInModule[miPasswords]);
}

void TPasswordsForm::ClearFilterTBMIClick() {
    HidePrivateInModule[miPasswords] = false;
    FFilters.Clear();
    LoadPassEntries(QString(), false);
}

void TPasswordsForm::HasAttachmentsTBMIClick() {
    FFilters.FHasAttachments = !FFilters.FHasAttachments;
    LoadPassEntries(QString(), false);
}

void TPasswordsForm::TagsTBSMIPopup(QMenu* Menu) {
    FillTagFilterMenu(Menu, [this](QAction* item) {
        // The untagged item is known by its tag 999 and mapped to a fixed key, so its caption
        // never serves as one.
        const QString key = MenuItemData(item).Tag == 999 ? UntaggedFilterKey : item->text();
        // The menu toggled the check mark already: the click acts on the
        // state it had.
        TagItemClick(key, !item->isChecked());
    }, FFilters.FTagsFiltered);
}

void TPasswordsForm::TagItemClick(const QString& Key, bool Checked) {
    QStringList all = TagNames.Items();
    all << UntaggedFilterKey;
    PassTagItemClick(FFilters, Key, Checked, all);
    LoadPassEntries(QString(), false);
}

void TPasswordsForm::UnselectTagsTBMIClick() {
    // Leaves the untagged key as the sole filter, unlike CustomizedClearMIClick, which empties the
    // list and so lifts the tag filter.
    FFilters.FTagsFiltered = QStringList{UntaggedFilterKey};
    LoadPassEntries(QString(), false);
}

void TPasswordsForm::ModiFilterTBSMIPopup(QMenu* Menu) {
    int year = 0, month = 0, day = 0;
    TDateTime::Now().DecodeDate(year, month, day);
    const int checked = PassCheckedPeriodPreset(FFilters, TDateTime::Now());
    // Indexed by the preset in each action's HelpContext, so the order must match the preset
    // values, and every action in this menu needs a value from 0 to 5.
    const int texts[] = {754, 803, 750, 751, 752, 753};
    for (QAction* a : Menu->actions()) {
        const int preset = a->property("HelpContext").toInt();
        QString text = GetLangStr(texts[preset]);
        if (preset == ppThisYear) text = Format(text, {year});
        else if (preset == ppLastYear) text = Format(text, {year - 1});
        a->setText(text);
        a->setChecked(preset == checked);
    }
}

void TPasswordsForm::ModiFilterTodayTBMIClick(int Preset) {
    if (PassPeriodItemClick(FFilters, Preset, TDateTime::Now(), SelectDateRange)) LoadPassEntries(QString(), false);
}

void TPasswordsForm::ShowTagSelTBMIClick() {
    // The dialog works on a copy, so cancelling it leaves the filter as it was.
    QStringList tags = FFilters.FTagsFiltered;
    if (!SelectTags(*MainDatabase(), tags)) return;
    FFilters.SetTags(tags);
    LoadPassEntries(QString(), false);
}

// ---- Customised-view bar and status -----------------------------------------------

void TPasswordsForm::UpdateCustomizedPnl() {
    const bool hidePrivate = HidePrivateInModule[miPasswords];
    // The setting holds one bit per module, so hiding the bar here does not hide it elsewhere.
    const bool hidden = Settings::Options::HideCustomViewBar.Get() & (1u << miPasswords);
    CustomizedLbl->setText(PassCustomizedText(FFilters, hidePrivate));
    CustomizedPnl->setVisible(!hidden && FFilters.ViewIsCustomized(hidePrivate));
}

void TPasswordsForm::CustomizedLblURLClick(const QString& URL) {
    CustomizedClearMI->setVisible(URL == u"tags" || URL == u"modified" || URL == u"attachments");
    CustomizedShowMI->setVisible(URL == u"private");
    // Remembers which filter the clear command will lift: 1 for the modified period, 2 for
    // attachments, 0 for tags. A click on "private" also gives 0, but the clear item is hidden
    // then.
    FCustomizedClear = URL == u"modified" ? 1 : (URL == u"attachments" ? 2 : 0);
    if (!property("NoPopups").toBool()) CustomizedPM->popup(QCursor::pos());
}

void TPasswordsForm::CustomizedClearMIClick() {
    if (FCustomizedClear == 2) FFilters.FHasAttachments = false;
    else if (FCustomizedClear == 1) FFilters.FModiFilterAfter = FFilters.FModiFilterBefore = 0;
    else FFilters.FTagsFiltered.clear();
    LoadPassEntries(QString(), false);
}

void TPasswordsForm::CustomizedShowMIClick() {
    if (auto* main = ShellMainWindow()) main->ShowPrivateExecute();
}

void TPasswordsForm::CustHideBtnClick() {
    // Only this module's bit is added; UpdateCustomizedPnl reads the same bit and keeps the bar
    // hidden after later reloads.
    Settings::Options::HideCustomViewBar = Settings::Options::HideCustomViewBar.Get() | (1u << miPasswords);
    CustomizedPnl->hide();
}

void TPasswordsForm::UpdateStatus() {
    const int shown = GetEntryCount();
    SetFindResultLabel(FindLbl, FindCB->text(), shown, FLoading);
    QPalette palette = FindCB->palette();
    // Red marks a non-blank search without results. The normal colour comes from the application
    // palette because the box's own may still be red from the previous search.
    palette.setColor(QPalette::Text, !FindCB->text().trimmed().isEmpty() && shown == 0
                                         ? QColor(Qt::red)
                                         : QApplication::palette().color(QPalette::Text));
    FindCB->setPalette(palette);
    QString text = PassStatusText(shown, SelectedEntryCount());
    if (const QString notice = DataPasswordNotice(); !notice.isEmpty())
        text = text.isEmpty() ? notice : text + QStringLiteral("      ") + notice;
    // The text is kept on the form even when another one is active; the main window's status panel
    // is shared, so only the active form writes to it.
    setProperty("StatusText", text);
    if (auto* main = ShellMainWindow(); main && main->ActiveForm() == this)
        if (QLabel* panel = main->StatusPanel(1)) {
            panel->setText(text);
            main->StatusBar1Resize(nullptr);
        }
}

QString TPasswordsForm::DataPasswordNotice() {
    const TDatabase* db = MainDatabase();
    if (!db || !db->Connected() || !db->Password().isEmpty()) return {};
    return GetLangStr(6834);
}

void TPasswordsForm::OfferDataPassword(qint64 idNewEntry) {
    // Runs after the current event is done. The application is the context object and only the ID
    // is captured, so the offer does not depend on this form still existing; the database and main
    // window are fetched afresh.
    QTimer::singleShot(0, qApp, [idNewEntry] {
        TDatabase* db = MainDatabase();
        auto* main = ShellMainWindow();
        if (!db || !db->Connected() || !db->Password().isEmpty() || !main || !main->FilePasswordUpdate()) return;
        QAction* command = main->CommandAction(QStringLiteral("FilePassword"));
        if (!command) return;
        // Asked once a run for each database file, at its first entry only.
        static QSet<QString> asked;
        if (asked.contains(db->DatabaseName())) return;
        try {
            // Any entry besides the new one means that this was not the first. Neither this exit
            // nor a failed query marks the file as asked.
            if (db->ReadFieldAsInt64(QStringLiteral("select count(*) from PASSENTRIES where idPassEntry<>:P0"),
                                     idNewEntry) != 0)
                return;
        } catch (const std::exception&) {
            LogCurrentException();
            return;
        }
        // Marked before the box opens, since events still run while it is up and a second offer
        // could arrive. A "No" therefore also holds for the rest of the run.
        asked.insert(db->DatabaseName());
        if (ShowMessageBoxOwned(main->Widget(), GetLangStr(6835), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) == IDYES)
            command->trigger();
    });
}
