// The passwords window's loading: the entries list through the filters,
// the columns, and the merge of the refresh threads' results.
#include "modules/passwords/PassFrm.h"
#include "modules/passwords/PassDetails.h"

#include "core/db/schema/Database.h"
#include "core/items/ItemOperations.h"
#include "core/items/BaseField.h"
#include "core/items/ModuleViews.h"
#include "core/items/PassEntry.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "modules/frames/SyncThr.h"
#include "modules/passwords/PassEntriesList.h"
#include "modules/passwords/PassGroupsTree.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/widgets/SearchEdit.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

void PassFrmLoadLog(const QString& Text) {
    AddLog(Text);
}


// The entry at the top of a scrolled list and where its row starts: rows
// that come or go above it by a merge would otherwise slide the list under
// the user, as the scroll bar keeps its number and not its entry.
struct TPassFrmLoadAnchor {
    const TPassEntry* Entry = nullptr;
    int Row = -1;
    int Top = 0;
};

TPassFrmLoadAnchor PassFrmLoadTopEntry(QTreeView& View, const TPassEntriesModel& Model) {
    TPassFrmLoadAnchor anchor;
    // A list at its start stays there and shows a row that comes first.
    if (View.verticalScrollBar()->value() <= View.verticalScrollBar()->minimum()) return anchor;
    for (QModelIndex i = View.indexAt(QPoint(0, 0)); i.isValid(); i = View.indexBelow(i))
        if (Model.Node(i.row()).Mark == 0 && Model.Node(i.row()).Entry) {
            anchor.Entry = Model.Node(i.row()).Entry;
            anchor.Row = i.row();
            anchor.Top = View.visualRect(i).top();
            break;
        }
    return anchor;
}

void PassFrmLoadKeepTopEntry(QTreeView& View, const TPassEntriesModel& Model, const TPassFrmLoadAnchor& Anchor) {
    if (!Anchor.Entry) return;
    const int row = Model.RowOf(Anchor.Entry);
    // An entry that left the list leaves the scroll where it is.
    if (row < 0) return;
    QScrollBar& bar = *View.verticalScrollBar();
    if (View.verticalScrollMode() == QAbstractItemView::ScrollPerItem) {
        bar.setValue(bar.value() + row - Anchor.Row);
    } else {
        const QModelIndex index = Model.index(row, 0);
        bar.setValue(bar.value() + View.visualRect(index).top() - Anchor.Top);
    }
}

} // namespace

void TPasswordsForm::FilterButtonUpdate() {
    const bool set = FFilters.FilterSet();
    SetTag(FilterTBSMI, set ? -1925 : -1924);
    FilterTBSMI->setText(GetLangStr(set ? 1925 : 1924));
    FilterTBSMI->setProperty("ImageIndex", set ? 82 : 11);
}

void TPasswordsForm::LoadPassEntries(const QString& SelectIDs, bool KeepSelected) {
    FJustCreatedID = 0;
    FilterButtonUpdate();
    if (FLoading) return;
    FindTimer->stop();
    FLoading = true;
    FInLoad = true;
    PassFrmLoadLog(QStringLiteral("Loading"));
    FHintID = 0;
    FHintText.clear();
    FHintURL.clear();
    const auto cleanUp = [this] {
        FLoading = false;
        FInLoad = false;
        FAttachIDs.reset();
        FGroups->ClearCounts();
        FCellTexts.clear();
        GroupsVT->viewport()->update();
        PassFrmLoadLog(QStringLiteral("Loading end"));
    };
    try {
        if (FFilters.FHasAttachments) {
            QStringList parents;
            GetAttachmentParents(FPassView->DB(), parents);
            FAttachIDs = std::make_unique<QSet<qint64>>();
            FAttachIDs->reserve(parents.size());
            for (const QString& id : parents) FAttachIDs->insert(id.toLongLong());
        }
        if (FJustCommitedID != 0) FPassSelectedID = QStringList{QString::number(FJustCommitedID)};
        else if (!SelectIDs.isEmpty()) FPassSelectedID = SelectIDs.split(u',', Qt::SkipEmptyParts);
        if (GetEntryCount() > 0) PassListOffset = PassEntriesVT->verticalScrollBar()->value();
        // The quick-add row lets go of its entry before a fresh one is made.
        FAddNewModel->Clear();
        NewAddNewEntry();
        PassEntriesVT->setUpdatesEnabled(false);
        FillEntryNodes(KeepSelected);
        if (FieldsChanged) {
            BuildEntryColumns();
            FPassView->SetPersistentWidths(nullptr);
        }
        if (!FEntriesModel->Card && !FEntriesModel->Fields().empty())
            ApplyViewColumns(PassEntriesVT, *FPassView, PassEntriesVT->width(), PassEntriesAddNewVT);
        const bool quickAdd = Settings::Passwords::QuickAdd;
        TPassEntry* newEntry = FAddNewList->Count() > 0 ? FAddNewList->Get(0) : nullptr;
        if (quickAdd && newEntry) {
            FAddNewModel->Card = FEntriesModel->Card;
            FAddNewModel->SetFields(FEntriesModel->Fields());
            FAddNewModel->Fill({}, newEntry);
            FAddNewModel->SetMark(0, nmNewEntry);
            if (FEntriesModel->NodeCount() > 0 && FEntriesModel->Node(0).Mark != 0) FEntriesModel->SetMark(0, nmNewEntry);
            for (int c = 0; c < FEntriesModel->columnCount(); ++c)
                PassEntriesAddNewVT->setColumnWidth(c, PassEntriesVT->columnWidth(c));
        }
        else FAddNewModel->Clear();
        PassEntriesAddNewVT->setVisible(quickAdd);
        // Select what was asked, else the view's selected entry, else the
        // first entry.
        QItemSelectionModel* selection = PassEntriesVT->selectionModel();
        QModelIndex focus;
        QItemSelection wanted;
        QHash<qint64, int> rowOfID;
        for (int row = 0; row < FEntriesModel->NodeCount(); ++row)
            if (FEntriesModel->Node(row).Mark == 0 && FEntriesModel->Node(row).Entry)
                rowOfID.insert(FEntriesModel->Node(row).Entry->idItem(), row);
        for (const QString& id : FPassSelectedID) {
            const auto it = rowOfID.constFind(id.trimmed().toLongLong());
            if (it == rowOfID.constEnd()) continue;
            const QModelIndex n = FEntriesModel->index(*it, 0);
            wanted.select(n, n.siblingAtColumn(FEntriesModel->columnCount() - 1));
            if (!focus.isValid()) focus = n;
        }
        if (!focus.isValid()) {
            const auto it = rowOfID.constFind(FPassView->SelectedID());
            if (it != rowOfID.constEnd()) focus = FEntriesModel->index(*it, 0);
        }
        if (!focus.isValid())
            for (int row = 0; row < FEntriesModel->NodeCount(); ++row)
                if (FEntriesModel->Node(row).Mark == 0) {
                    focus = FEntriesModel->index(row, 0);
                    break;
                }
        if (focus.isValid() && wanted.isEmpty()) wanted.select(focus, focus.siblingAtColumn(FEntriesModel->columnCount() - 1));
        selection->setCurrentIndex(focus, QItemSelectionModel::NoUpdate);
        selection->select(wanted, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        PassEntriesVT->setUpdatesEnabled(true);
        if (FJustCommitedID != 0 && focus.isValid()) PassEntriesVT->scrollTo(focus, QAbstractItemView::PositionAtCenter);
        else PassEntriesVT->verticalScrollBar()->setValue(PassListOffset);
        FJustCommitedID = 0;
        PassEntriesVTResize();
    } catch (...) {
        PassEntriesVT->setUpdatesEnabled(true);
        cleanUp();
        throw;
    }
    cleanUp();
    UpdateStatus();
    UpdateCustomizedPnl();
    FPassSelectedID.clear();
    PassEntriesVTFocusChanged(PassEntriesVT->currentIndex());
}

quint64 TPasswordsForm::EntriesSortSignature() const {
    const TPassEntryList& entries = FPassView->Entries();
    quint64 signature = quint64(entries.Count()) * 1000003u + quint64(qHash(FPassView->SortFields().join(u',')));
    for (qsizetype i = 0; i < entries.Count(); ++i) {
        const TPassEntry* e = entries.Get(i);
        signature = signature * 31 + quint64(quintptr(e)) + quint64(qHash(double(e->LastChanged()))) +
                    quint64(e->Index()) * 7;
    }
    return signature;
}

void TPasswordsForm::FillEntryNodes(bool KeepSelected) {
    if (GroupsChanged) {
        FGroups->FGrSelectedID = GetGroupSelection().split(u',', Qt::SkipEmptyParts);
        FGroups->LoadGroupsTree();
        if (!EntriesChanged) FPassView->Entries().LoadGroupNames();
        GroupsChanged = false;
    }
    const std::function<bool(TPassEntry&)> passes = ShownEntryTest(KeepSelected);
    // The list is kept in the view's order, so the survivors come sorted.
    TPassEntryList& entries = FPassView->Entries();
    // Sorting costs far more than the walk: only when the list, its items'
    // stamps or the sort fields changed since the last sort.
    if (EntriesSortSignature() != FSortSignature) {
        FPassView->Sort();
        FSortSignature = EntriesSortSignature();
    }
    std::vector<TPassEntry*> shown;
    shown.reserve(size_t(entries.Count()));
    FHasIcons = false;
    for (qsizetype i = 0; i < entries.Count(); ++i) {
        TPassEntry* e = entries.Get(i);
        if (!passes(*e)) continue;
        if (e->IconIndex() >= 0) FHasIcons = true;
        shown.push_back(e);
    }
    TPassEntry* placeholder =
        Settings::Passwords::QuickAdd && FAddNewList->Count() > 0 ? FAddNewList->Get(0) : nullptr;
    FEntriesModel->Fill(shown, placeholder);
}

std::function<bool(TPassEntry&)> TPasswordsForm::ShownEntryTest(bool KeepSelected) {
    TPassGroup* group = GetFocusedGroup();
    QSet<qint64> members;
    if (group) {
        const QStringList& ids = group->GetPassEntries();
        members.reserve(ids.size());
        for (const QString& id : ids) members.insert(id.toLongLong());
    }
    QSet<qint64> keep;
    if (KeepSelected)
        for (const QString& id : FPassSelectedID) keep.insert(id.trimmed().toLongLong());
    return [this, grouped = group != nullptr, members = std::move(members), keep = std::move(keep),
            find = FindCB->text().trimmed(), hidePrivate = bool(HidePrivateInModule[miPasswords]),
            fields = PassFindFields(*FPassView), findField = qint32(Settings::Passwords::FindField)](TPassEntry& e) {
        // The group's members first: one lookup, where the filters build
        // the entry's tags.
        if (grouped && !members.contains(e.idItem())) return false;
        if (!PassEntryPassesFilters(FFilters, e, FAttachIDs.get(), hidePrivate)) return false;
        return find.isEmpty() || keep.contains(e.idItem()) ||
               PassEntryMatchesFind(*FPassView, e, find, fields, findField);
    };
}

bool TPasswordsForm::UpdateMergedRows(const std::vector<TPassEntry*>& Changed, bool KeepSelected) {
    // Past a few dozen rows one fill is cheaper than row by row.
    constexpr size_t MaxRows = 64;
    if (FLoading || FieldsChanged || GroupsChanged || Changed.size() > MaxRows) return false;
    TPassEntriesModel& model = *FEntriesModel;
    // The rows had no icon at the count the paint last saw: they have
    // none after this merge when no merged entry has one.
    bool noIcons = FIconsKnownAt == model.Changes() && !FHasIcons;
    for (TPassEntry* e : Changed)
        if (e->IconIndex() >= 0) noIcons = false;
    const auto neighbour = [&model](int Row, int Step) -> TPassEntry* {
        for (int r = Row + Step; r >= 0 && r < model.NodeCount(); r += Step)
            if (model.Node(r).Mark == 0 && model.Node(r).Entry) return model.Node(r).Entry;
        return nullptr;
    };
    // The entry rows follow the marked ones (the quick-add placeholder).
    int firstEntryRow = 0;
    while (firstEntryRow < model.NodeCount() && model.Node(firstEntryRow).Mark != 0) ++firstEntryRow;
    for (int r = firstEntryRow; r < model.NodeCount(); ++r)
        if (model.Node(r).Mark != 0 || !model.Node(r).Entry) return false;
    // Where the fill would put the entry: after every row the view's order
    // puts before it, its own row (Skip) left out.
    const auto sortedRow = [&](TPassEntry* Entry, int Skip) {
        int lo = firstEntryRow, hi = model.NodeCount() - (Skip >= 0 ? 1 : 0);
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            const int at = Skip >= 0 && mid >= Skip ? mid + 1 : mid;
            if (FPassView->CompareItem(Entry, model.Node(at).Entry) < 0) hi = mid;
            else lo = mid + 1;
        }
        return lo;
    };
    const std::function<bool(TPassEntry&)> passes = ShownEntryTest(KeepSelected);
    // A first icon changes the list's layout.
    for (TPassEntry* e : Changed)
        if (e->IconIndex() >= 0 && !FHasIcons && passes(*e)) return false;
    // A focused row the filters now leave out: the fill chooses the focus.
    const int currentRow = PassEntriesVT->currentIndex().row();
    for (TPassEntry* e : Changed)
        if (const int row = model.RowOf(e); row >= 0 && row == currentRow && !passes(*e)) return false;
    // What each entry's row does: stays (redrawn), goes, moves to its place
    // in the order, or comes there.
    std::vector<TPassEntry*> redraw, leave, move, inserted;
    for (TPassEntry* e : Changed) {
        const int row = model.RowOf(e);
        const bool shown = row >= 0 && model.Node(row).Mark == 0;
        const bool wanted = passes(*e);
        if (shown && wanted) {
            TPassEntry* before = neighbour(row, -1);
            TPassEntry* after = neighbour(row, 1);
            if ((!before || FPassView->CompareItem(before, e) <= 0) && (!after || FPassView->CompareItem(e, after) <= 0))
                redraw.push_back(e);
            else
                move.push_back(e);
        } else if (shown) {
            leave.push_back(e);
        } else if (wanted) {
            inserted.push_back(e);
        }
    }
    // Each move is placed by a search over rows in order: one at a time.
    if (move.size() > 1) return false;
    for (TPassEntry* e : leave) model.RemoveRow(model.RowOf(e));
    for (TPassEntry* e : move) {
        const int from = model.RowOf(e);
        model.MoveRow(from, sortedRow(e, from));
        redraw.push_back(e);
    }
    // The tree lays out and draws an inserted row itself.
    for (TPassEntry* e : inserted) model.InsertEntry(sortedRow(e, -1), e);
    // Only rows in sight are drawn again: a row's height never follows its
    // entry, and the tree would measure every row above one far down to
    // place it.
    std::vector<int> rows;
    if (!redraw.empty()) {
        const int firstShown = PassEntriesVT->indexAt(QPoint(0, 0)).row();
        const QModelIndex lastIndex = PassEntriesVT->indexAt(QPoint(0, PassEntriesVT->viewport()->height() - 1));
        const int lastShown = lastIndex.isValid() ? lastIndex.row() : model.NodeCount() - 1;
        for (TPassEntry* e : redraw)
            if (const int row = model.RowOf(e); row >= 0) {
                if (firstShown >= 0 && row >= firstShown && row <= lastShown) model.RowChanged(row);
                rows.push_back(row);
            }
    }
    for (TPassEntry* e : inserted)
        if (const int row = model.RowOf(e); row >= 0) rows.push_back(row);
    FIconsKnownAt = noIcons ? model.Changes() : 0;
    UpdateStatus();
    const QModelIndex current = PassEntriesVT->currentIndex();
    if (current.isValid() && std::find(rows.begin(), rows.end(), current.row()) != rows.end())
        PassEntriesVTFocusChanged(current);
    return true;
}

void TPasswordsForm::BuildEntryColumns() {
    TPassGroup* group = GetFocusedGroup();
    FPassView->Load(group ? group->idItem() : 0);
    const bool card = Settings::Passwords::VerticalSplit && Settings::Passwords::VertEntryMode;
    FEntriesModel->Card = card;
    FAddNewModel->Card = card;
    QHeaderView* header = PassEntriesVT->header();
    if (card) {
        PassEntriesVT->setHeaderHidden(true);
        FEntriesModel->SetFields({});
        ListSortBtn->show();
    } else {
        PassEntriesVT->setHeaderHidden(false);
        std::vector<qint32> fields;
        for (qsizetype i = 0; i < FPassView->Fields().Count(); ++i) fields.push_back(FPassView->Fields().Get(i)->idField());
        FEntriesModel->SetFields(fields);
        for (qsizetype i = 0; i < FPassView->Fields().Count(); ++i) {
            TField* f = FPassView->Fields().Get(i);
            PassEntriesVT->setColumnHidden(int(i), !f->Visible() || f->idField() == 804);
            PassEntriesVT->setColumnWidth(int(i), f->Width() > 0 ? f->Width() : 120);
        }
        const qint32 sort = FPassView->SortField();
        const int column = FEntriesModel->ColumnOfField(qAbs(sort));
        header->setSortIndicatorShown(column >= 0);
        if (column >= 0) header->setSortIndicator(column, sort < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
        ListSortBtn->hide();
    }
    FAddNewModel->SetFields(FEntriesModel->Fields());
    FEntriesModel->ShowPassField = Settings::Passwords::ShowPassField;
    FieldsChanged = false;
}

void TPasswordsForm::WMSyncFinished() {
    TDatabase* db = MainDatabase();
    if (!db || !db->Connected() || FLoading) return;
    if (!FDataShown) {
        TakeEntriesReadAhead();
        return;
    }
    const qint64 justCreated = FJustCreatedID;
    FJustCreatedID = 0;
    PassFrmLoadLog(QStringLiteral("WMSyncFinished"));
    FHintID = 0;
    FHintText.clear();
    FCellTexts.clear();
    if (FieldsChanged) {
        FPassSelectedID = GetPassSelection(false).split(u',', Qt::SkipEmptyParts);
        FPassView->Entries().Fields().LoadAll();
        ModuleRefresh::CancelRefreshThreads(&FPassView->Entries());
        FPassView->Entries().LoadAll();
        EntriesChanged = false;
        LoadPassEntries(QString(), false);
    }
    const bool groupsMerged = MergeGroups();
    bool entriesMerged = false;
    FCountsKept = false;
    const TPassGroupsTree::TKnownCounts countsBefore = FGroups->KnownCounts();
    const TPassFrmLoadAnchor top = PassFrmLoadTopEntry(*PassEntriesVT, *FEntriesModel);
    MergeEntries(entriesMerged);
    if (!entriesMerged && groupsMerged) {
        FPassView->Entries().LoadGroupNames();
        LoadPassEntries(GetPassSelection(false), false);
    }
    PassFrmLoadKeepTopEntry(*PassEntriesVT, *FEntriesModel, top);
    // Counts an entries merge by rows kept up to date stay, unless the
    // groups' members changed with it; then only the groups whose counts
    // changed are drawn again.
    if (!FCountsKept || groupsMerged) {
        FGroups->ClearCounts();
        GroupsVT->viewport()->update();
    } else {
        UpdateGroupCounts(countsBefore);
    }
    FCountsKept = false;
    if (justCreated != 0) {
        SelectRecord(justCreated, QString());
        // The entry just made is the list's current row and the list takes
        // the keys, so that Edit and Delete work on it without a click.
        TPassEntry* entry = GetFocusedPassEntry();
        if (isVisible() && entry && entry->idItem() == justCreated) PassEntriesVT->setFocus();
        UpdateCommandActions();
    }
    PassFrmLoadLog(QStringLiteral("WMSyncFinished end"));
}

bool TPasswordsForm::MergeGroups() {
    TPassGroupList& groups = FGrView->Groups();
    TVexaItemList* result = nullptr;
    QStringList* deleted = nullptr;
    if (!ModuleRefresh::GetRefreshResult(groups, result, deleted)) return false;
    bool changed = false;
    try {
        TListenerList::TSuspend quiet(groups.OnBeforeChange);
        for (qsizetype i = 0; result && i < result->Count(); ++i) {
            auto* fresh = static_cast<TPassGroup*>(result->Get(i));
            auto* mine = static_cast<TPassGroup*>(groups.FindItem(fresh->idItem()));
            if (!mine) mine = groups.AddNew();
            mine->Assign(*fresh, true);
            mine->LoadPassEntries();
            changed = true;
        }
        if (deleted && !deleted->isEmpty()) {
            TPassGroup* focused = GetFocusedGroup();
            if (focused && deleted->contains(QString::number(focused->idItem()))) {
                FGroups->FGrSelectedID.clear();
                GroupsVT->selectionModel()->clear();
            }
            DeleteNodesByIDText(GroupsVT, deleted->join(u','));
            for (const QString& id : *deleted)
                if (const qsizetype at = groups.IndexOfItem(id.toLongLong()); at >= 0) groups.Delete(at);
        }
    } catch (...) {
        ModuleRefresh::CancelRefreshThreads(&groups);
        throw;
    }
    ModuleRefresh::CancelRefreshThreads(&groups);
    const bool focusLost = !GroupsVT->currentIndex().isValid();
    if (changed || focusLost) {
        TPassGroup* before = GetFocusedGroup();
        const qint64 beforeID = before ? before->idItem() : 0;
        FGroups->FGrSelectedID = GetGroupSelection().split(u',', Qt::SkipEmptyParts);
        if (focusLost) FGroups->FGrSelectedID.clear();
        FGroups->LoadGroupsTree();
        GroupsChanged = false;
        TPassGroup* after = GetFocusedGroup();
        if ((after ? after->idItem() : 0) != beforeID || focusLost) {
            FieldsChanged = true;
            LoadPassEntries(GetPassSelection(false), false);
        }
        return true;
    }
    GroupsChanged = false;
    return false;
}

void TPasswordsForm::TakeEntriesReadAhead() {
    TPassEntryList& entries = FPassView->Entries();
    TVexaItemList* result = nullptr;
    QStringList* deleted = nullptr;
    if (!ModuleRefresh::GetRefreshResult(entries, result, deleted)) return;
    auto* fresh = static_cast<TPassEntryList*>(result);
    // Only a whole reading in the list's own layout is kept; anything else
    // is left to the first showing, which reads the entries itself.
    if (entries.IsEmpty() && fresh && fresh->Count() > 0 && fresh->Fields().SameLayout(entries.Fields())) {
        fresh->LoadGroupNames();
        TListenerList::TSuspend quiet(entries.OnBeforeChange);
        entries.TakeItems(*fresh);
        EntriesChanged = false;
    }
    ModuleRefresh::CancelRefreshThreads(&entries);
}

bool TPasswordsForm::GroupsHoldAny(TVexaItemList& Entries) {
    QSet<QString> ids;
    ids.reserve(Entries.Count());
    for (qsizetype i = 0; i < Entries.Count(); ++i) ids.insert(QString::number(Entries.Get(i)->idItem()));
    // Members not read yet would be read group by group: the names are
    // then read from the database as a whole.
    TPassGroupList& groups = FGrView->Groups();
    for (qsizetype g = 0; g < groups.Count(); ++g) {
        const QStringList* members = groups.Get(g)->LoadedPassEntries();
        if (!members) return true;
        for (const QString& id : *members)
            if (ids.contains(id)) return true;
    }
    return false;
}

void TPasswordsForm::MergeEntries(bool& Merged) {
    TPassEntryList& entries = FPassView->Entries();
    TVexaItemList* result = nullptr;
    QStringList* deleted = nullptr;
    if (!ModuleRefresh::GetRefreshResult(entries, result, deleted)) return;
    // The counts read after this merge's load are the ones shown.
    FGroups->HoldCounts(false);
    bool changed = false;
    bool focusedChanged = false;
    QSet<qint64> gone;
    const bool wasEmpty = entries.IsEmpty();
    std::vector<TPassEntry*> changedEntries;
    TPassEntry* focused = GetFocusedPassEntry();
    try {
        TListenerList::TSuspend quiet(entries.OnBeforeChange);
        // The names of the groups holding the re-read entries. When the
        // groups as read hold none of them there are none to read.
        const bool readNames = result && result->Count() > 0 && (!FGroups->GroupsRead() || GroupsHoldAny(*result));
        if (readNames) static_cast<TPassEntryList*>(result)->LoadGroupNames();
        // The first reading of an empty list (the window's first showing)
        // keeps the entries the thread read: copying each would encode every
        // value again.
        if (entries.IsEmpty() && result && result->Count() > 0 &&
            static_cast<TPassEntryList*>(result)->Fields().SameLayout(entries.Fields())) {
            entries.TakeItems(*result);
            changed = true;
        }
        for (qsizetype i = 0; result && i < result->Count(); ++i) {
            auto* fresh = static_cast<TPassEntry*>(result->Get(i));
            auto* mine = static_cast<TPassEntry*>(entries.FindItem(fresh->idItem()));
            if (mine == focused && mine) focusedChanged = true;
            if (!mine) mine = entries.AddNew();
            mine->Assign(*fresh, true);
            // The copy holds the names already; without a reading they are none.
            mine->SetGroupNames(readNames ? fresh->GetGroupNames() : QString());
            changedEntries.push_back(mine);
            changed = true;
        }
        if (deleted && !deleted->isEmpty()) {
            for (const QString& id : *deleted)
                if (const qint64 n = id.toLongLong(); entries.IndexOfItem(n) >= 0) gone.insert(n);
            // Rows taken out bring no icon.
            const bool noIcons = FIconsKnownAt == FEntriesModel->Changes() && !FHasIcons;
            FEntriesModel->RemoveEntries(gone);
            if (noIcons) FIconsKnownAt = FEntriesModel->Changes();
            for (qint64 id : gone)
                if (const qsizetype at = entries.IndexOfItem(id); at >= 0) entries.Delete(at);
        }
    } catch (...) {
        ModuleRefresh::CancelRefreshThreads(&entries);
        throw;
    }
    ModuleRefresh::CancelRefreshThreads(&entries);
    EntriesChanged = false;
    // The counts beside the groups follow the merged list without a count
    // of the database; a fill counts again.
    const auto keepCounts = [&] {
        FGroups->CountFromList(entries);
        FCountsKept = true;
    };
    if (changed) {
        const QString selection = GetPassSelection(false);
        Merged = true;
        if (!wasEmpty && FDataShown) {
            FPassSelectedID = selection.split(u',', Qt::SkipEmptyParts);
            const bool inPlace = UpdateMergedRows(changedEntries, focusedChanged);
            FPassSelectedID.clear();
            if (inPlace) {
                keepCounts();
                if (focusedChanged && FDetails) FDetails->ShowChangedEntry();
                return;
            }
        }
        LoadPassEntries(selection, focusedChanged);
        if (focusedChanged && FDetails) FDetails->ShowChangedEntry();
    } else if (!gone.isEmpty()) {
        keepCounts();
        UpdateStatus();
        // The focus went with its row: the pane shows the entry focused now.
        PassEntriesVTFocusChanged(PassEntriesVT->currentIndex());
    }
}

void TPasswordsForm::WMAttachmentsChanged() {
    TDatabase* db = MainDatabase();
    if (!db || !db->Connected() || FLoading) return;
    FPassView->Entries().ClearAttNamesLoaded();
    PassEntriesVT->viewport()->update();
}

void TPasswordsForm::WMReloadEntries() {
    TDatabase* db = MainDatabase();
    if (!db || !db->Connected() || FLoading) return;
    LoadPassEntries(QString(), false);
}
