// The contacts window's merge of what the refresh threads re-read after
// database changes (other windows, users, synchronisation), and the
// attachment and reload messages.
#include "modules/contacts/ContactsForm.h"

#include "core/db/schema/Database.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/ModuleViews.h"
#include "core/settings/ActionLog.h"
#include "modules/contacts/ContactsList.h"
#include "modules/frames/SyncThr.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/TreeNodes.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// The list's before-change hook (the undo stack's) is off while re-read
// rows are merged, and back however the merge ends.
struct TContRefreshHookOff {
    TVexaItemList& List;
    TListenerList::TSuspend Quiet;
    explicit TContRefreshHookOff(TVexaItemList& L) : List(L), Quiet(L.OnBeforeChange) {}
    ~TContRefreshHookOff() { ModuleRefresh::CancelRefreshThreads(&List); }
};

bool ContRefreshConnected() {
    TDatabase* db = MainDatabase();
    return db && db->Connected();
}

} // namespace

bool TContactsForm::MergeContactResult(TContactList& List, bool* Changed) {
    if (Changed) *Changed = false;
    TVexaItemList* result = nullptr;
    QStringList* deleted = nullptr;
    if (!ModuleRefresh::GetRefreshResult(List, result, deleted)) return false;
    // The counts read after this merge's load are the ones shown.
    if (&List == &FContView->Contacts()) HoldCounts(false);
    TContRefreshHookOff off(List);
    bool changed = false;
    auto* fresh = static_cast<TContactList*>(result);
    if (fresh && fresh->Count() > 0) {
        // The group tree is current here (its merge ran first), so the names
        // come from it rather than from a second read of every group; a tree
        // read with no groups in it names none. Only a tree never read sends
        // the names to the database.
        // A reading ahead of the first showing names them below, through
        // the window's own connection rather than the thread's.
        TContactList& groups = FGrView->Groups();
        if (groups.IsEmpty() && !FGroupsRead) {
            if (FDataShown) fresh->LoadGroupNames();
        } else {
            fresh->LoadGroupNames(groups);
        }
    }
    // The contact of an id: a listed one through the model's id-to-row map,
    // any other through the list's id index. While the list has no index
    // the map spares building one, which reads every contact.
    const auto contactOf = [this, &List](qint64 ID) -> TContact* {
        if (!List.HasIDIndex())
            if (TContact* shown = FContactsModel->ContactAt(FContactsModel->RowOfID(ID));
                shown && &shown->GetList() == &List && shown->idItem() == ID)
                return shown;
        return static_cast<TContact*>(List.FindItem(ID));
    };
    const bool wasEmpty = List.IsEmpty();
    // The window's list in the view's order as its last fill left it: a
    // reload after the merge need not sort all of it again. Asked (a walk
    // over the list) only of a result too large for the rows to follow.
    const qsizetype merging = (fresh ? fresh->Count() : 0) + (deleted ? deleted->size() : 0);
    const bool wasSorted = !wasEmpty && FDataShown && &List == &FContView->Contacts() && !IsCollAdrActive() &&
                           merging > MaxMergedRows && FSortSignature != 0 &&
                           ContactsSortSignature() == FSortSignature;
    std::vector<TContact*> moved;
    // The first reading of an empty list (the window's first showing) keeps
    // the contacts the thread read: copying each would build them again.
    if (wasEmpty && fresh && fresh->Count() > 0 && fresh->Fields().SameLayout(List.Fields())) {
        List.TakeItems(*fresh);
        changed = true;
    }
    // Rows of the shown list follow on their own, new contacts included.
    bool inPlace = !wasEmpty && FDataShown && &List == &FContView->Contacts();
    std::vector<TContact*> changedContacts;
    // What the merged contacts gave the counts before and give after.
    std::vector<TCountShare> sharesGone, sharesCome;
    bool membersChanged = false;
    for (qsizetype i = 0; fresh && i < fresh->Count(); ++i) {
        TContact* from = fresh->Get(i);
        TContact* mine = wasEmpty ? nullptr : contactOf(from->idItem());
        if (mine) {
            sharesGone.push_back({mine->idAccount(), mine->Favorite()});
        } else {
            mine = List.AddNew();
            membersChanged = true;
        }
        mine->Assign(*from, true);
        if (std::find(changedContacts.begin(), changedContacts.end(), mine) == changedContacts.end())
            moved.push_back(mine);
        changedContacts.push_back(mine);
        sharesCome.push_back({mine->idAccount(), mine->Favorite()});
        changed = true;
    }
    if (deleted && !deleted->isEmpty()) {
        // Ids the list never had are passed over.
        QSet<const TVexaItem*> gone;
        gone.reserve(deleted->size());
        for (const QString& id : *deleted)
            if (TContact* contact = contactOf(id.toLongLong())) {
                gone.insert(contact);
                sharesGone.push_back({contact->idAccount(), contact->Favorite()});
                membersChanged = true;
            }
        // The rows point into the list: they go first.
        if (!inPlace || !UpdateMergedRows(changedContacts, gone)) {
            inPlace = false;
            FContactsModel->Clear();
        }
        List.Delete(gone);
        changed = true;
    } else if (inPlace && changed) {
        inPlace = UpdateMergedRows(changedContacts, {});
    }
    // The window's list holds every live contact that is not a collected
    // address: its merge by rows shifts the counts by what it merged.
    if (inPlace && changed) {
        ShiftCounts(sharesGone, sharesCome, membersChanged);
        FCountsKept = true;
    }
    // Rows that followed in place leave the pane to follow its contact too.
    if (inPlace && changed && FDataShown)
        if (TContact* shown = GetFocusedContact();
            shown && std::find(changedContacts.begin(), changedContacts.end(), shown) != changedContacts.end())
            ShowContact(true);
    if (Changed) *Changed = changed;
    if (changed && !FDataShown && !FGroupsRead) List.LoadGroupNames();
    if (changed && FDataShown && !inPlace) {
        if (wasSorted) ResortMerged(moved);
        LoadContacts(GetContactsSelection(false), false);
    }
    return true;
}

void TContactsForm::ResortMerged(const std::vector<TContact*>& Moved) {
    TContactList& list = FContView->Contacts();
    const qsizetype n = list.Count();
    const qsizetype tail = qsizetype(Moved.size());
    if (tail == 0 || tail >= n) {
        FSortSignature = 0;
        return;
    }
    QSet<const TVexaItem*> moving;
    moving.reserve(tail);
    for (const TContact* c : Moved) moving.insert(c);
    // The new order by old places: the others as they stand, then the moved ones.
    std::vector<qsizetype> from;
    from.reserve(size_t(n));
    std::vector<qsizetype> last;
    last.reserve(size_t(tail));
    for (qsizetype i = 0; i < n; ++i) (moving.contains(list.Get(i)) ? last : from).push_back(i);
    if (qsizetype(last.size()) != tail) {
        // A moved contact is not in the list (or twice): the fill sorts.
        FSortSignature = 0;
        return;
    }
    from.insert(from.end(), last.begin(), last.end());
    // Applied by its cycles: position j takes the item of position from[j].
    std::vector<bool> placed(size_t(n), false);
    for (qsizetype start = 0; start < n; ++start) {
        if (placed[size_t(start)]) continue;
        qsizetype j = start;
        while (from[size_t(j)] != start) {
            list.Exchange(j, from[size_t(j)]);
            placed[size_t(j)] = true;
            j = from[size_t(j)];
        }
        placed[size_t(j)] = true;
    }
    FContView->SortNewRows(n - tail);
    FSortSignature = ContactsSortSignature();
}

bool TContactsForm::UpdateMergedRows(const std::vector<TContact*>& Changed, const QSet<const TVexaItem*>& Gone) {
    if (FLoading || IsCollAdrActive() || IsFavoritesActive() || qsizetype(Changed.size()) + Gone.size() > MaxMergedRows)
        return false;
    TContactsModel& model = *FContactsModel;
    const auto shownRow = [&model](const TContact* Contact) {
        const int row = model.RowOfID(Contact->idItem());
        return row >= 0 && model.ContactAt(row) == Contact && model.MarkAt(row) == 0 ? row : -1;
    };
    // The contact rows follow the marked ones (the quick-add row).
    int firstContactRow = 0;
    while (firstContactRow < model.NodeCount() && model.MarkAt(firstContactRow) != 0) ++firstContactRow;
    for (int r = firstContactRow; r < model.NodeCount(); ++r)
        if (model.MarkAt(r) != 0 || !model.ContactAt(r)) return false;
    // The neighbour of a row that stays, skipping rows that go.
    const auto neighbour = [&](int Row, int Step) -> TContact* {
        for (int r = Row + Step; r >= firstContactRow && r < model.NodeCount(); r += Step) {
            TContact* c = model.ContactAt(r);
            if (!Gone.contains(c)) return c;
        }
        return nullptr;
    };
    // Where the fill would put the contact: after every row the view's
    // order puts before it, its own row (Skip) left out.
    const auto sortedRow = [&](TContact* Contact, int Skip) {
        const int count = model.NodeCount() - (Skip >= 0 ? 1 : 0);
        int lo = firstContactRow, hi = count;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            const int at = Skip >= 0 && mid >= Skip ? mid + 1 : mid;
            if (FContView->CompareItem(Contact, model.ContactAt(at)) < 0) hi = mid;
            else lo = mid + 1;
        }
        return lo;
    };
    TContactGroup* group = GetFocusedGroup();
    const QString find = FindCB->text();
    const int account = GetSelectedidAccount();
    // What each contact's row does: stays (redrawn), goes, moves to its
    // place in the order, or comes there. A focused row the filters now
    // leave out is the fill's: it chooses the focus.
    const int currentRow = ContactsVT->currentIndex().row();
    std::vector<TContact*> stay, leave, move, come;
    for (TContact* c : Changed) {
        if (Gone.contains(c)) continue;
        const int row = shownRow(c);
        const bool passes = ContactPassesFilters(*c, group, account, find, 0);
        if (row >= 0 && !passes && row == currentRow) return false;
        if (row >= 0 && passes) {
            TContact* before = neighbour(row, -1);
            TContact* after = neighbour(row, 1);
            if ((!before || FContView->CompareItem(before, c) <= 0) && (!after || FContView->CompareItem(c, after) <= 0)) {
                stay.push_back(c);
                continue;
            }
        }
        if (row >= 0 && passes) move.push_back(c);
        else if (row >= 0) leave.push_back(c);
        else if (passes) come.push_back(c);
    }
    // Each move is placed by a search over rows in order: one at a time.
    if (move.size() > 1) return false;
    for (const TVexaItem* item : Gone)
        if (shownRow(static_cast<const TContact*>(item)) >= 0) leave.push_back(const_cast<TContact*>(static_cast<const TContact*>(item)));
    // The cached texts belong to the rows as they were; the counts follow
    // the merge (MergeContactResult).
    FCellTexts.clear();
    for (TContact* c : leave) model.RemoveNode(shownRow(c));
    for (TContact* c : move) {
        const int from = shownRow(c);
        model.MoveNode(from, sortedRow(c, from));
    }
    for (TContact* c : come) model.InsertNode(sortedRow(c, -1), c);
    // Rows out of sight are not drawn: the tree would measure every row
    // above one far down to place it, and an inserted row is drawn by the
    // tree's own layout.
    if (!stay.empty()) {
        const int firstShown = ContactsVT->indexAt(QPoint(0, 0)).row();
        const QModelIndex lastIndex = ContactsVT->indexAt(QPoint(0, ContactsVT->viewport()->height() - 1));
        const int lastShown = lastIndex.isValid() ? lastIndex.row() : model.NodeCount() - 1;
        for (TContact* c : stay)
            if (const int row = shownRow(c); firstShown >= 0 && row >= firstShown && row <= lastShown)
                model.RowChanged(row);
    }
    // The count line and the groups' counts are shown again by the end of
    // the window's merge (WMSyncFinished), once the counts follow.
    // The focused contact's pane shows what it holds now.
    const QModelIndex current = ContactsVT->currentIndex();
    if (TContact* focused = current.isValid() ? model.ContactAt(current.row()) : nullptr;
        focused && (std::find(stay.begin(), stay.end(), focused) != stay.end() ||
                    std::find(move.begin(), move.end(), focused) != move.end() ||
                    std::find(come.begin(), come.end(), focused) != come.end()))
        ContactsVTFocusChanged(current);
    return true;
}

void TContactsForm::ShiftCounts(const std::vector<TCountShare>& Gone, const std::vector<TCountShare>& Come,
                                bool Members) {
    const auto shift = [this](const TCountShare& Share, int By) {
        const QString account = QString::number(Share.Account);
        FShiftedCounts.insert(account);
        if (auto it = FItemCounts.find(account); it != FItemCounts.end()) *it += By;
        if (Share.Favorite) {
            FShiftedCounts.insert(QStringLiteral("-200"));
            if (auto it = FItemCounts.find(QStringLiteral("-200")); it != FItemCounts.end()) *it += By;
        }
    };
    for (const TCountShare& share : Gone) shift(share, -1);
    for (const TCountShare& share : Come) shift(share, 1);
    if (!Members) return;
    // A group's members are not known from its contacts: read again.
    TContactList& groups = FGrView->Groups();
    for (qsizetype i = 0; i < groups.Count(); ++i) {
        const QString key = QString::number(groups.Get(i)->idItem());
        FItemCounts.remove(key);
        FShiftedCounts.insert(key);
    }
}

void TContactsForm::WMSyncFinished() {
    if (!ContRefreshConnected()) return;
    if (FLoading) {
        FSyncAgain = true;
        return;
    }
    const qint64 justCreated = FJustCreatedID;
    FJustCreatedID = 0;
    AddLog(QStringLiteral("WMSyncFinished"));
    FHintID = 0;
    FHintURL.clear();
    FCellTexts.clear();
    if (FieldsChanged) {
        FGrView->Groups().Fields().LoadEnabled();
        LoadGroups();
        SaveColumnsToView(ContactsVT->header(), *FContView);
        FContSelectedID = GetContactsSelection(false).split(u',', Qt::SkipEmptyParts);
        if (GetListContactCount() > 0) {
            ContactsListOffset =
                QPoint(ContactsVT->horizontalScrollBar()->value(), ContactsVT->verticalScrollBar()->value());
            FContactsModel->Clear();
        }
        ModuleRefresh::CancelRefreshThreads(&FContView->Contacts());
        ModuleRefresh::CancelRefreshThreads(FCollAdrs.get());
        FContView->Contacts().Fields().LoadEnabled();
        FContView->Contacts().LoadAll();
        FContView->Contacts().LoadGroupNames();
        FCollAdrs->LoadAll();
        FAddNewList->Fields().LoadEnabled();
        ContactsChanged = false;
        LoadContacts(QString(), false);
    }
    // Groups.
    bool groupsMerged = false;
    bool groupsChanged = false;
    {
        TContactList& groups = FGrView->Groups();
        TVexaItemList* result = nullptr;
        QStringList* deleted = nullptr;
        if (ModuleRefresh::GetRefreshResult(groups, result, deleted)) {
            TContRefreshHookOff off(groups);
            bool reread = false;
            for (qsizetype i = 0; result && i < result->Count(); ++i) {
                auto* from = static_cast<TContactGroup*>(result->Get(i));
                auto* mine = static_cast<TContactGroup*>(groups.FindItem(from->idItem()));
                if (!mine) mine = static_cast<TContactGroup*>(groups.AddNew());
                mine->Assign(*from, true);
                mine->LoadContacts();
                reread = true;
            }
            if (deleted && !deleted->isEmpty()) {
                DeleteNodesByIDText(GroupsVT, deleted->join(u','));
                FMemberSetOf = nullptr;
                for (const QString& id : *deleted)
                    if (const qsizetype at = groups.IndexOfItem(id.toLongLong()); at >= 0) groups.Delete(at);
            }
            groupsChanged = reread || (deleted && !deleted->isEmpty());
            if (groupsChanged) {
                FGrSelectedID = GetGroupsSelection().split(u',', Qt::SkipEmptyParts);
                LoadGroups();
                ShowContact(true);
            } else {
                GroupsChanged = false;
            }
            groupsMerged = true;
        }
    }
    // Contacts, then collected addresses.
    FCountsKept = false;
    const bool contactsMerged = MergeContactResult(FContView->Contacts());
    if (contactsMerged) {
        ContactsChanged = false;
        // Read ahead of the first showing: the collected addresses that
        // showing reads with a changed list are read with it.
        if (!FDataShown) FCollAdrs->LoadAll();
    }
    else if (groupsMerged) {
        FContView->Contacts().LoadGroupNames();
        LoadContacts(GetContactsSelection(false), false);
    }
    // Counts a merge by rows of the contacts kept up to date stay, unless
    // the collected addresses or the groups changed with it.
    bool collectedChanged = false;
    MergeContactResult(*FCollAdrs, &collectedChanged);
    // Counts kept up to date change only the nodes of what they moved;
    // counts read again may change any.
    const bool recount = collectedChanged || groupsChanged || !FCountsKept;
    if (recount) FItemCounts.clear();
    FCountsKept = false;
    UpdateCountDisplay();
    if (recount) GroupsVT->viewport()->update();
    else RepaintGroupCounts(FShiftedCounts);
    FShiftedCounts.clear();
    if (justCreated != 0) SelectRecord(justCreated, QString());
    AddLog(QStringLiteral("WMSyncFinished end"));
}

void TContactsForm::WMAttachmentsChanged() {
    if (!ContRefreshConnected()) return;
    if (FLoading) {
        FAttachAgain = true;
        return;
    }
    FContView->Contacts().ClearAttNamesLoaded();
    if (QuickFilterAttachments) LoadContacts(QString(), false);
    else ContactsVT->viewport()->update();
}

void TContactsForm::WMReloadNeeded() {
    if (ContRefreshConnected()) LoadContacts(QString(), false);
}

// ---- Deferring timers ---------------------------------------------------------------------

void TContactsForm::ShowContactTimerTimer() {
    ShowContactTimer->stop();
    if (!isVisible()) return;
    ShowContact(true);
    UpdateCountDisplay();
}

void TContactsForm::LinksCountTimerTimer() {
    LinksCountTimer->stop();
    // Another contact is about to be shown, or nothing can be read.
    if (!isVisible() || ShowContactTimer->isActive() || !ContRefreshConnected()) return;
    if (FLoading || FGroupsLoading) {
        // The lists are being rebuilt: count once they are.
        LinksCountTimer->start();
        return;
    }
    TContact* current = GetCurrentItem();
    if (!ReferencesTS->isHidden() || !current || current->idItem() != FLinksCountID) return;
    const int width = ReferencesTabBtn->width();
    LoadRelatedItems(1);
    if (!PeopleLayout() && ReferencesTabBtn->width() != width) UpdateTagsStrip();
}
