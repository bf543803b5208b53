// The notes window's two loads: the notebook list and the note tree. Both
// are filled from the lists in memory; a request that arrives while a load
// yields to the event loop makes the running load start over with the
// newest arguments instead of nesting.
#include "modules/notes/NotesFrm.h"

#include "core/db/schema/Database.h"
#include "core/items/Calendar.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/TreeInfo.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/DateUtils.h"
#include "core/utils/LangText.h"
#include "ui/foundation/AIFilterHook.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/shell/ShellState.h"

#include <QApplication>
#include <QHash>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWidget>
#include <algorithm>
#include <limits>

namespace {

// Runs its action when the scope ends, however it ends.
template <class F> struct TNotesLoadFinally {
    F Action;
    ~TNotesLoadFinally() { Action(); }
};
template <class F> TNotesLoadFinally(F) -> TNotesLoadFinally<F>;

bool NotesLoadIsPrivate(TVexaItem& Item) {
    return Item.GetStatus() == isPrivate;
}

bool NotesLoadHidePrivate() {
    return HidePrivateInModule[miNotes];
}

QStringList NotesLoadSplitIDs(const QString& IDs) {
    QStringList out;
    for (const QString& part : QString(IDs).replace(u'\n', u',').replace(u'\r', u',').split(u',', Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty()) out << part.trimmed();
    return out;
}

} // namespace

// ---- Date groups ---------------------------------------------------------------------

void TNotesForm::ComputeDateGroupStarts(qint64 Today, qint64 WeekStart) {
    constexpr qint64 never = std::numeric_limits<qint32>::max();
    DateGroupStarts[0] = Today;
    DateGroupStarts[1] = Today - 1;
    for (int i = 2; i <= 6; ++i) DateGroupStarts[size_t(i)] = Today - i >= WeekStart ? Today - i : never;
    DateGroupStarts[7] = WeekStart - 7;
    DateGroupStarts[8] = WeekStart - 14;
    DateGroupStarts[9] = WeekStart - 21;
    int y = 0, m = 0, d = 0;
    TDateTime(double(Today)).DecodeDate(y, m, d);
    for (int k = 0; k <= 3; ++k) {
        int year = y, month = m - k;
        while (month < 1) {
            month += 12;
            --year;
        }
        DateGroupStarts[size_t(10 + k)] = qint64(TDateTime::EncodeDate(year, month, 1).Value());
    }
}

int TNotesForm::NoteDateGroup(TNote& Note, bool ByLastViewed) {
    const qint64 day = qint64(std::floor((ByLastViewed ? Note.LastViewed() : Note.LastChanged()).Value()));
    for (int i = 0; i < 14; ++i)
        if (day >= DateGroupStarts[size_t(i)]) return i;
    return 14;
}

// ---- The notebook list -----------------------------------------------------------------

bool TNotesForm::TreeHasNoMatch(qint32 idTree, const QString& FindText) {
    if (FindText.isEmpty()) return false;
    TNoteList& notes = FView->Notes();
    for (qsizetype i = 0; i < notes.Count(); ++i) {
        TNote* note = notes.Get(i);
        if (note->idTree() == idTree && NoteMatchesFindText(*note, FindText)) return false;
    }
    return true;
}

bool TNotesForm::CollectTrees(const QString& FindText, std::vector<std::pair<TAccount*, TTreeInfo*>>& Pairs) {
    Pairs.clear();
    FSearching = true;
    TNotesLoadFinally done{[this] { FSearching = false; }};
    const bool hidePrivate = NotesLoadHidePrivate();
    // The notebooks holding a match: one pass over the notes, each notebook
    // left alone once it has one.
    QSet<qint64> matched;
    if (!FindText.isEmpty()) {
        if (FindMode() == 0 || FindMode() == 2) LoadMissingPageTexts();
        if (FCancelSearch || FSearchAgain) return false;
        TNoteList& notes = FView->Notes();
        for (qsizetype i = 0; i < notes.Count(); ++i) {
            if (i % 250 == 249) {
                QCoreApplication::processEvents();
                if (FCancelSearch || FSearchAgain) return false;
            }
            TNote* note = notes.Get(i);
            if (matched.contains(note->idTree())) continue;
            if (hidePrivate && NotesLoadIsPrivate(*note)) continue;
            if (NoteMatchesFindText(*note, FindText)) matched.insert(note->idTree());
        }
    }
    const auto take = [&](TTreeInfo* tree) {
        if (hidePrivate && NotesLoadIsPrivate(*tree)) return false;
        return FindText.isEmpty() || matched.contains(tree->idItem());
    };
    QSet<const TTreeInfo*> placed;
    for (qsizetype a = 0; a < FAccounts->Count(); ++a) {
        TAccount* account = FAccounts->Get(a);
        for (qsizetype t = 0; t < FTrees->Count(); ++t) {
            TTreeInfo* tree = FTrees->Get(t);
            if (tree->idAccount() != account->idAccount()) continue;
            placed.insert(tree);
            if (take(tree)) Pairs.emplace_back(account, tree);
        }
    }
    // A notebook of an account that is gone shows under the first account.
    TAccount* first = FAccounts->FindAccount(1);
    if (!first && FAccounts->Count() > 0) first = FAccounts->Get(0);
    for (qsizetype t = 0; t < FTrees->Count(); ++t) {
        TTreeInfo* tree = FTrees->Get(t);
        if (placed.contains(tree) || !take(tree)) continue;
        auto at = std::find_if(Pairs.begin(), Pairs.end(), [first](const auto& P) { return P.first == first; });
        if (at == Pairs.end()) Pairs.emplace_back(first, tree);
        else {
            while (at != Pairs.end() && at->first == first) ++at;
            Pairs.insert(at, {first, tree});
        }
    }
    return true;
}

void TNotesForm::FillTreesList(const std::vector<std::pair<TAccount*, TTreeInfo*>>& Pairs) {
    TreesVT->setUpdatesEnabled(false);
    QList<QModelIndex> expand;
    {
        FTreesModel->BeginFill();
        TNotesLoadFinally end{[this] {
            // Always the add row last, also after an error.
            FTreesModel->AddNode(QModelIndex(), TNodeObject{}, nkTreeAdd, {QStringLiteral(" +  ") + GetLangStr(3955)});
            FTreesModel->EndFill();
        }};
        QModelIndex accountNode;
        TAccount* last = nullptr;
        bool firstPair = true;
        for (const auto& [account, tree] : Pairs) {
            if (firstPair || account != last) {
                TNodeObject object;
                object.Account = account;
                accountNode = FTreesModel->AddNode(QModelIndex(), object, 0, {account ? account->GetName() : QString()});
                if (!account || !account->Collapsed()) expand << accountNode;
                last = account;
                firstPair = false;
            }
            TNodeObject object;
            object.Item = tree;
            FTreesModel->AddNode(accountNode, object, 0, {tree->GetName()});
        }
    }
    for (const QModelIndex& node : expand) TreesVT->setExpanded(node, true);
    ResetNodeHeights(TreesVT);
    TreesVT->setUpdatesEnabled(true);
}

void TNotesForm::LoadTrees(const QString& SelectIDs) {
    // A load further down the stack starts over.
    if (FTreesLoading) {
        FCancelSearch = true;
        return;
    }
    // The rows point at the accounts and notebooks read again: they go
    // first, with the focus handlers held off.
    const qint32 old = SelectedTreeID();
    FTreesLoading = true;
    FTreesModel->Clear();
    FTreesLoading = false;
    FAccounts->Load();
    // Hidden private notebooks stay out of the list, so no command counts
    // them (the last shown writable notebook cannot be deleted).
    FTrees->SetLoadPrivate(!NotesLoadHidePrivate());
    FTrees->Load();
    if (FTrees->Count() == 0) {
        // Only a database without any notebook gets a new one.
        bool none = true;
        if (!FTrees->LoadPrivate()) {
            TNoteTreeInfoList all(FTrees->DB());
            all.Load();
            none = all.Count() == 0;
        }
        if (none) {
            FTrees->AddNew();
            FTrees->Store(false);
        }
    }
    // The notebooks to select: those asked for, else the one selected before.
    if (!SelectIDs.isEmpty()) FTreeSelectedID = NotesLoadSplitIDs(SelectIDs);
    if (FTreeSelectedID.isEmpty() && old != 0) FTreeSelectedID = QStringList{QString::number(old)};
    // The finishing steps run however the load ends.
    LoadLog(QStringLiteral("TreesLoading"));
    FTreesLoading = true;
    TNotesLoadFinally done{[this] {
        FTreesLoading = false;
        LoadLog(QStringLiteral("TreesLoading end"));
    }};
    // Read and filled until no newer request came in.
    do {
        FCancelSearch = false;
        FSearchAgain = false;
        const QString find = FindCB->text();
        std::vector<std::pair<TAccount*, TTreeInfo*>> pairs;
        CollectTrees(find, pairs);
        if (FCancelSearch || FSearchAgain) {
            FCancelSearch = true;
            continue;
        }
        FillTreesList(pairs);
        if (Settings::Notes::FilterType < 0) {
            SelectNodesByIDList(TreesVT, FTreeSelectedID);
            if (TreesVT->selectionModel()->selectedRows().isEmpty() && FTreesModel->rowCount() > 1) {
                const QModelIndex first = FTreesModel->index(0, 0);
                const QModelIndex child = FTreesModel->index(0, 0, first);
                const QModelIndex target = child.isValid() ? child : first;
                SetFocusedTreeNode(target);
                const qint64 id = GetNodeItemID(TreesVT, target, false);
                FTreeSelectedID = QStringList{QString::number(id)};
            }
        }
        if (TTreeInfo* tree = SelectedTree()) {
            FSelectedID.clear();
            if (tree->SelectedItem() != 0) FSelectedID << QString::number(tree->SelectedItem());
        } else {
            FSelectedID = NotesLoadSplitIDs(GetSelection(false));
        }
        LoadNotes(false, QString());
    } while (FCancelSearch);
}

void TNotesForm::SetFocusedTreeNode(const QModelIndex& Node) {
    TreesVT->selectionModel()->setCurrentIndex(Node, QItemSelectionModel::ClearAndSelect);
}

// ---- The note tree -------------------------------------------------------------------------

bool TNotesForm::NoteAccountSelected(TNote& Note) const {
    // The selection holds notebook ids and, for account rows, account ids.
    if (FTreeSelectedID.contains(QString::number(Note.idTree()))) return true;
    const qsizetype t = FTrees->IndexOfItem(Note.idTree());
    return t >= 0 && FTreeSelectedID.contains(QString::number(FTrees->Get(t)->idAccount()));
}

bool TNotesForm::NotePassesFilter(TNote& Note, int FilterType) const {
    switch (FilterType) {
    case 1: return Note.Favorite();
    case 2: return Note.LastViewed().Value() >= std::floor(TDateTime::Now().Value()) - 30;
    case 3: return Note.LastChanged().Value() >= std::floor(TDateTime::Now().Value()) - 30;
    default: return true;
    }
}

bool TNotesForm::CollectQuickFindMatches(bool KeepSelected, QSet<qint64>& Matches) {
    Matches.clear();
    FQFParents.clear();
    const QString find = FindCB->text();
    FView->Sort();
    if (find.isEmpty()) return true;
    FSearching = true;
    TNotesLoadFinally done{[this] { FSearching = false; }};
    if (FindMode() == 0 || FindMode() == 2) LoadMissingPageTexts();
    if (FCancelSearch || FSearchAgain) return false;
    const bool hidePrivate = NotesLoadHidePrivate();
    const bool withParents = Settings::Notes::FindWithParents;
    const bool treeMode = Settings::Notes::FilterType < 0;
    const qint32 selectedTree = SelectedTreeID();
    QSet<qint64> keep;
    if (KeepSelected)
        for (const QString& id : FSelectedID) keep.insert(id.toLongLong());
    TNoteList& notes = FView->Notes();
    quint64 tick = ShellTickCount();
    for (qsizetype i = 0; i < notes.Count(); ++i) {
        // Events are let through at most every 100 ms, checked every 50 notes.
        if (i % 50 == 0 && ShellTickCount() - tick > 100) {
            QCoreApplication::processEvents();
            tick = ShellTickCount();
            if (FCancelSearch || FSearchAgain) return false;
        }
        TNote* note = notes.Get(i);
        // A note counts when the view shows it and it passes the filters.
        bool taken = false;
        if (!(hidePrivate && NotesLoadIsPrivate(*note))) {
            const bool counts = !treeMode || note->idTree() == selectedTree || NoteAccountSelected(*note);
            taken = counts && NoteMatchesFindText(*note, find);
        }
        // A selected note is kept when asked, even without a match.
        if (!taken && KeepSelected && keep.contains(note->idItem())) taken = true;
        if (!taken) continue;
        Matches.insert(note->idItem());
        if (!withParents) continue;
        for (qint64 parent = note->idParent(); parent != 0;) {
            if (Matches.contains(parent) || FQFParents.contains(parent)) break;
            FQFParents.insert(parent);
            const qsizetype p = notes.IndexOfItem(parent);
            parent = p >= 0 ? notes.Get(p)->idParent() : 0;
        }
    }
    return true;
}

bool TNotesForm::FillNotesTree(bool KeepSelected, const QSet<qint64>& Matches) {
    ++FFillCount;
    const int filter = Settings::Notes::FilterType;
    const bool dated = filter == 2 || filter == 3;
    const QString find = FindCB->text();
    const bool hidePrivate = NotesLoadHidePrivate();
    const bool treeMode = filter < 0;
    const qint32 selectedTree = SelectedTreeID();
    const int collapsed = Settings::Notes::CollapsedSections;
    QSet<qint64> keep;
    if (KeepSelected)
        for (const QString& id : FSelectedID) keep.insert(id.toLongLong());
    if (dated) {
        const TDateTime today = TDateTime::Today();
        ComputeDateGroupStarts(qint64(today.Value()), qint64(std::floor(WeekStartDate(today).Value())));
    }
    TNoteList& notes = FView->Notes();
    const auto shown = [&](TNote* note) {
        bool pass = false;
        if (!(hidePrivate && NotesLoadIsPrivate(*note))) {
            pass = !treeMode || note->idTree() == selectedTree || NoteAccountSelected(*note);
            pass = pass && NotePassesFilter(*note, filter);
            if (pass && FAIFilter && FAIFilter->Active()) pass = FAIFilter->Pass(*note);
            if (pass && !find.isEmpty()) pass = Matches.contains(note->idItem()) || FQFParents.contains(note->idItem());
        }
        return pass || (KeepSelected && keep.contains(note->idItem()));
    };
    QList<QModelIndex> expand;
    if (dated) {
        // Newest first within the view's 25, grouped by day.
        std::vector<TNote*> list;
        for (qsizetype i = 0; i < notes.Count(); ++i) {
            TNote* note = notes.Get(i);
            note->Tag = 0;
            if (shown(note)) list.push_back(note);
        }
        const bool viewed = filter == 2;
        std::stable_sort(list.begin(), list.end(),
                         [&](TNote* A, TNote* B) { return CompareRecentNotes(*A, *B, filter, FView.get()) < 0; });
        if (list.size() > 25) list.resize(25);
        std::array<QModelIndex, 15> groups;
        for (TNote* note : list) {
            const int g = NoteDateGroup(*note, viewed);
            QModelIndex& header = groups[size_t(g)];
            if (!header.isValid()) {
                header = FNotesModel->AddNode(QModelIndex(), TNodeObject{}, nkDateGroup + g, {QString()});
                if (!(collapsed & (1 << g))) expand << header;
            }
            TNodeObject object;
            object.Item = note;
            FNotesModel->AddNode(header, object, nkNote, {note->Title()});
            note->Tag = 1;
        }
        return false;
    }
    QHash<qint64, QModelIndex> nodes;
    nodes.reserve(notes.Count());
    bool followParents = true;
    for (qsizetype i = 0; i < notes.Count(); ++i) {
        TNote* note = notes.Get(i);
        note->Tag = 0;
        if (!shown(note)) continue;
        QModelIndex parent;
        if (note->idParent() != 0) {
            const auto at = nodes.constFind(note->idParent());
            if (at != nodes.constEnd()) {
                parent = *at;
                TNote* parentNote = NoteOfNode(parent);
                if (parentNote && (parentNote->Expanded() || !find.isEmpty())) expand << parent;
            } else {
                followParents = false;
            }
        }
        TNodeObject object;
        object.Item = note;
        nodes.insert(note->idItem(), FNotesModel->AddNode(parent, object, nkNote, {note->Title()}));
        note->Tag = 1;
    }
    // A parent is expanded once.
    std::sort(expand.begin(), expand.end());
    expand.erase(std::unique(expand.begin(), expand.end()), expand.end());
    FPendingExpand = expand;
    return followParents;
}

void TNotesForm::LoadNotes(bool KeepSelected, const QString& SelectIDs) {
    // A new load forgets the note just made; the AI filter gets ready.
    FJustCreatedID = 0;
    if (FAIFilter) FAIFilter->Prepare();
    // The quick-add row shows only for a notebook that can be written.
    NotesAddNewPan->setVisible(Settings::Notes::QuickAdd && !SelectedTreeReadOnly());
    ShowNotesTimer->stop();
    // The filter button says when a filter is in force.
    if (AIFilterActive(FAIFilter.get()) || ViewIsCustomized()) FilterTBSMI->setText(GetLangStr(1925));
    else FilterTBSMI->setText(GetLangStr(1924));
    // A load runs: it starts over with these arguments.
    if (FLoading || FSearching) {
        FSearchAgain = true;
        if (KeepSelected) FSearchAgainSelected = true;
        if (!SelectIDs.isEmpty()) FSearchAgainID = SelectIDs;
        const bool loading = FLoading;
        FLoading = true;
        FNotesModel->Clear();
        FLoading = loading;
        return;
    }
    FLoading = true;
    // The rows change: the static width and the hint are worked out anew.
    FStaticWidthKey.clear();
    FHintID = 0;
    QSet<qint64> matches;
    LoadLog(QStringLiteral("Loading"));
    if (!SelectIDs.isEmpty()) FSelectedID = NotesLoadSplitIDs(SelectIDs);
    if (CountNotes() > 0) NotesScrollOffset = NotesVT->verticalScrollBar()->value();
    FFindMissID = 0;
    FFindMissText.clear();
    ++FTreeUpdates;
    NotesVT->setUpdatesEnabled(false);
    bool cancelled = false;
    {
        TNotesLoadFinally end{[&] {
            // Finishing, also after an error; a cancelled load stops here too.
            if (!cancelled) RemeasureNodes(QString());
            --FTreeUpdates;
            NotesVT->setUpdatesEnabled(true);
            if (!cancelled) NotesVT->verticalScrollBar()->setValue(NotesScrollOffset);
            FLoading = false;
            FItemCounts.clear();
            TreesVT->viewport()->update();
            LoadLog(QStringLiteral("Loading end"));
        }};
        // Filled until no newer request came in during the scan.
        for (;;) {
            // A request made during the last pass hands over its arguments.
            FSearchAgain = false;
            if (!FSearchAgainID.isEmpty()) FSelectedID = NotesLoadSplitIDs(FSearchAgainID);
            FSearchAgainID.clear();
            KeepSelected = KeepSelected || FSearchAgainSelected;
            FSearchAgainSelected = false;
            // The quick find's matches.
            CollectQuickFindMatches(KeepSelected, matches);
            // The notebook load that asked starts over.
            if (FCancelSearch) {
                FNotesModel->Clear();
                cancelled = true;
                return;
            }
            // A newer request came in: scan again.
            if (FSearchAgain) continue;
            // One model fill, with the quick-add row first.
            FNotesModel->BeginFill();
            FPendingExpand.clear();
            bool followParents = false;
            {
                TNotesLoadFinally fill{[this] { FNotesModel->EndFill(); }};
                if (NotesAddNewPan->isVisibleTo(this) && FAddNewList->Count() > 0) {
                    TNodeObject object;
                    object.Item = FAddNewList->Get(0);
                    FNotesModel->AddNode(QModelIndex(), object, nkQuickAdd, {QString()});
                }
                followParents = FillNotesTree(KeepSelected, matches);
            }
            // Set once the fill's reset, which clears it, has come.
            FRowsFollowParents = followParents;
            for (const QModelIndex& node : FPendingExpand) NotesVT->setExpanded(node, true);
            FPendingExpand.clear();
            // The selection comes back; with a find text and no selection, the first note.
            SelectNodesByIDList(NotesVT, FSelectedID);
            if (!NotesVT->currentIndex().isValid() && !FindCB->text().isEmpty()) {
                std::function<QModelIndex(const QModelIndex&)> firstNote = [&](const QModelIndex& Parent) {
                    for (int r = 0; r < FNotesModel->rowCount(Parent); ++r) {
                        const QModelIndex node = FNotesModel->index(r, 0, Parent);
                        if (NodeMark(node) == nkNote) return node;
                        if (const QModelIndex inner = firstNote(node); inner.isValid()) return inner;
                    }
                    return QModelIndex();
                };
                if (const QModelIndex node = firstNote(QModelIndex()); node.isValid())
                    NotesVT->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect);
            }
            if (NotesVT->currentIndex().isValid()) NotesVT->scrollTo(NotesVT->currentIndex());
            break;
        }
    }
    // Finishing.
    FHintID = 0;
    UpdateCustomizedPnl();
    FSelectedID.clear();
    NotesVTFocusChanged(NotesVT->currentIndex());
    UpdateFilterCounts();
}
