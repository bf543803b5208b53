// The notes window follows changes made elsewhere: the refresh thread's
// result is merged into the window's note list (a repaint when only texts
// changed, a rebuild when the tree's shape may differ), and changed
// attachments refresh the paper-clip marks and an inline PDF view.
#include "modules/notes/NotesFrm.h"

#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/Reminder.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/ShellServices.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/frames/SyncThr.h"
#include "modules/notes/NotesTreeView.h"
#include "ui/foundation/AIFilterHook.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/widgets/SearchEdit.h"

#include <QApplication>
#include <QSet>
#include <QTreeView>
#include <algorithm>
#include <optional>
#include <vector>

namespace {

// A day's millisecond: a stored change this much newer than the editor's
// copy is another version.
constexpr double NotesOneMs = 1.1574074074074074e-8;

// When the editor shows one of the deleted notes, what it holds is stored
// while the note's row is still there (moved to the trash; a note deleted
// for good takes nothing) and the editor lets the note go. Otherwise
// removing the note's node moves the focus, and the focus change would store
// into the gone note and abort the merge.
void ReleaseDeletedEditorNote(TRichEditFrame& Editor, const QStringList& Deleted) {
    TNote* shown = Editor.FNote;
    if (!shown || !Deleted.contains(QString::number(shown->idItem()))) return;
    try {
        Editor.Store();
    } catch (const std::exception& e) {
        AddLog(QString::fromUtf8(e.what()));
    }
    Editor.Load(nullptr);
}

} // namespace

void TNotesForm::WMSyncFinished() {
    const qint64 pending = FJustCreatedID;
    FJustCreatedID = 0;
    TDatabase* db = MainDatabase();
    if (!db || !db->Connected() || FLoading) return;
    TNoteList& notes = FView->Notes();
    TVexaItemList* result = nullptr;
    QStringList* deleted = nullptr;
    if (!ModuleRefresh::GetRefreshResult(notes, result, deleted)) {
        // The notice of a refresh that a newer one replaced (a change alert
        // came in before the notice was handled): the newer refresh posts
        // its own. A note made elsewhere and not in the list yet waits for
        // the merge that brings it.
        if (pending != 0) {
            if (notes.IndexOfItem(pending) >= 0) SelectRecord(pending, QString());
            else FJustCreatedID = pending;
        }
        return;
    }
    LoadLog(QStringLiteral("WMSyncFinished"));
    FWordCounts.clear();
    FHintID = 0;
    // The miss cache must not outlive the texts it was made from.
    FFindMissID = 0;
    FFindMissText.clear();
    TNote* focused = FocusedNote();
    const qint64 focusedID = focused ? focused->idItem() : 0;
    try {
        MergeRefreshResult(result, deleted, focusedID);
    } catch (const std::exception& e) {
        AddLog(QString::fromUtf8(e.what()));
    }
    // Whatever happened: the focused row and the notebook counts are drawn
    // anew (the rows the merge changed it has painted itself).
    const QModelIndex focusedRow = NotesVT->currentIndex();
    if (focusedRow.isValid()) {
        const QRect rect = NotesVT->visualRect(focusedRow);
        QWidget* port = NotesVT->viewport();
        if (!rect.isEmpty()) port->update(QRect(0, rect.top(), port->width(), rect.height()));
    }
    FItemCounts.clear();
    TreesVT->viewport()->update();
    if (pending != 0) SelectRecord(pending, QString());
    LoadLog(QStringLiteral("WMSyncFinished end"));
}

namespace {

// The row of a note in the tree view, found through its parents, each among
// the rows of the one above it (from the last row, where merged rows go),
// rather than by a walk of every row; the walk when the parents do not lead
// to it.
QModelIndex NoteRowByParents(const TNodeTreeModel& Model, TNoteList& Notes, TNote* Note) {
    if (!Note) return {};
    std::vector<TNote*> chain{Note};
    while (chain.back()->idParent() != 0 && chain.size() <= size_t(Notes.Count())) {
        auto* parent = static_cast<TNote*>(Notes.FindItem(chain.back()->idParent()));
        if (!parent) break;
        chain.push_back(parent);
    }
    QModelIndex row;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        row = Model.ChildOfItem(row, *it);
        if (!row.isValid()) return Model.IndexOfItem(Note);
    }
    return row;
}

} // namespace

void TNotesForm::NoteRowChanged(TNote& Note) {
    const QModelIndex row = NoteRowByParents(*FNotesModel, FView->Notes(), &Note);
    if (!row.isValid()) return;
    FMeasureTitles.remove(Note.idItem());
    FMeasureTags.clear();
    if (row.data().toString() != Note.Title()) FNotesModel->setData(row, Note.Title());
    emit FNotesModel->dataChanged(row, row.siblingAtColumn(FNotesModel->columnCount() - 1),
                                  {Qt::DisplayRole, Qt::SizeHintRole});
}

bool TNotesForm::NoteRowInOrder(TNote& Note) const {
    const QModelIndex row = NoteRowByParents(*FNotesModel, FView->Notes(), &Note);
    if (!row.isValid()) return true;
    const int filter = Settings::Notes::FilterType;
    const QModelIndex parent = row.parent();
    // A dated view shows the note under the header of its day.
    if ((filter == 2 || filter == 3) && IsGroupNode(NodeMark(parent)) &&
        NodeMark(parent) - nkDateGroup != NoteDateGroup(Note, filter == 2))
        return false;
    const auto before = [&](const QModelIndex& A, const QModelIndex& B) {
        TNote* a = NoteOfNode(A);
        TNote* b = NoteOfNode(B);
        if (!a || !b) return false;
        if (filter == 2 || filter == 3) return NotesVTCompareNodes(A, B) > 0;
        return FView->CompareSiblings(*a, *b) > 0;
    };
    const QModelIndex previous = row.sibling(row.row() - 1, 0);
    const QModelIndex next = row.sibling(row.row() + 1, 0);
    return !(previous.isValid() && before(previous, row)) && !(next.isValid() && before(row, next));
}

void TNotesForm::NoteStored(qint64 idNote) {
    TNoteList& notes = FView->Notes();
    auto* mine = static_cast<TNote*>(notes.FindItem(idNote));
    if (!mine) return;
    // The editor stores its own copy of the note: the list's note takes the
    // stored values, as a merge of the refresh would (not an edit of its own).
    TNote* copy = RichEditFrame1->FNote;
    if (copy && copy != mine && copy->idItem() == idNote && !copy->Modified()) {
        TListenerList::TSuspend quiet(notes.OnBeforeChange);
        // The mark of a shown row stays the list's own.
        const qintptr shown = mine->Tag;
        mine->Assign(*copy, true);
        mine->Tag = shown;
    }
    NoteRowChanged(*mine);
    // The header shows the stored title unless it is being typed there.
    if (HeaderTEF && idNote == LastShownNoteID && !HeaderTEF->RichViewEdit()->hasFocus()) {
        const QString title = mine->Title() == GetLangStr(410) ? QString() : mine->TitleHTML();
        if (HeaderTEF->GetText() != title) HeaderTEF->SetText(title);
    }
}

void TNotesForm::MergeRefreshResult(TVexaItemList* Result, QStringList* Deleted, qint64 FocusedID) {
    TNoteList& notes = FView->Notes();
    bool added = false, moved = false, privacyChanged = false, reload = false, focusedReloaded = false;
    bool changed = false;
    // The notes changed in place, whose rows are painted again.
    std::vector<TNote*> changedNotes;
    {
        // Merged changes are not the user's edits: the undo stack sees none.
        TListenerList::TSuspend quiet(notes.OnBeforeChange);
        // Rows added or removed here repaint only what they move.
        std::optional<TNotesRowChange> rows;
        rows.emplace(*static_cast<TNotesTreeView*>(NotesVT));
        const bool hadNotes = notes.Count() > 0;
        // The shown count before the merge, and the rows it adds and removes.
        const int shownBefore = FShownNotes;
        int shownChange = 0;
        std::vector<TNote*> appended;
        for (qsizetype i = 0; Result && i < Result->Count(); ++i) {
            auto* fresh = static_cast<TNote*>(Result->Get(i));
            TNote* mine = hadNotes ? static_cast<TNote*>(notes.FindItem(fresh->idItem())) : nullptr;
            if (mine) {
                if (mine->idParent() != fresh->idParent() || mine->idTree() != fresh->idTree()) moved = true;
                if ((mine->GetStatus() == isPrivate) != (fresh->GetStatus() == isPrivate)) privacyChanged = true;
                mine->Assign(*fresh, true);
                changed = true;
                changedNotes.push_back(mine);
                if (mine->idItem() == FocusedID) {
                    focusedReloaded = true;
                    TNote* shown = RichEditFrame1->FNote;
                    reload = !shown || mine->LastChanged().Value() - shown->LastChanged().Value() > NotesOneMs ||
                             shown->Reminder().Time().Value() > 0;
                }
            } else {
                TNote* note = notes.AddNew();
                note->Assign(*fresh, true);
                appended.push_back(note);
                added = true;
            }
        }
        bool focusedDeleted = false;
        // Rows taken out leave the others under their parents' rows.
        const bool followParents = FRowsFollowParents;
        if (Deleted && !Deleted->isEmpty()) {
            focusedDeleted = Deleted->contains(QString::number(FocusedID));
            ReleaseDeletedEditorNote(*RichEditFrame1, *Deleted);
            // Each deleted note's row goes (with the rows under it), found
            // by its note rather than by reading every row's id. The rows'
            // bands are taken first, while the view's layout still holds
            // them all; a removal drops that layout.
            QList<QPersistentModelIndex> gone;
            for (const QString& id : *Deleted) {
                const QModelIndex row =
                    NoteRowByParents(*FNotesModel, notes, static_cast<TNote*>(notes.FindItem(id.toLongLong())));
                if (!row.isValid()) continue;
                rows->Removing(row);
                gone.append(QPersistentModelIndex(row));
            }
            for (const QPersistentModelIndex& row : std::as_const(gone))
                if (row.isValid()) {
                    shownChange -= ShownNotesUnder(row);
                    FNotesModel->removeRows(row.row(), 1, row.parent());
                }
            for (const QString& id : *Deleted)
                if (const qsizetype at = notes.IndexOfItem(id.toLongLong()); at >= 0) notes.Delete(at);
            FRowsFollowParents = followParents;
        }
        const bool hidePrivate = HidePrivateInModule[miNotes];
        // New notes take rows of their own where a fill would put them; a
        // moved note, a find or a view that orders or limits its rows reads
        // the tree again.
        int inserted = 0;
        if (added && !moved && !(privacyChanged && hidePrivate) && FindCB->text().isEmpty() &&
            InsertNoteRows(appended, &*rows, &inserted)) {
            added = false;
            shownChange += inserted;
        }
        if (added || moved || (privacyChanged && hidePrivate) || !FindCB->text().isEmpty()) {
            // A fill repaints the whole view anyway.
            rows.reset();
            LoadNotes(true, GetSelectedIDs(NotesVT, false, true));
        } else {
            rows.reset();
            // A changed note's row shows it again.
            for (TNote* note : changedNotes) NoteRowChanged(*note);
            // The status bar's count follows the rows merged in and out.
            if (shownChange != 0) {
                FShownNotes = shownBefore >= 0 ? shownBefore + shownChange : -1;
                UpdateStatusBar();
            }
            if (focusedReloaded) ShowNote(reload);
            else if (focusedDeleted) NotesVTFocusChanged(QModelIndex());
        }
    }
    ModuleRefresh::CancelRefreshThreads(&notes);
    NotesChanged = false;
    FSearchChanged = true;
    PruneHistory();
    UpdatePathString(true);
}

int TNotesForm::NoteSiblingPlace(const QModelIndex& Parent, TNote& Note, const std::vector<TNote*>& Appended,
                                 bool RowsHoldList) {
    // A fill shows the rows under one parent in the view's order, and a
    // merge keeps it: the first row the view puts after the note is found
    // by halving. The order may ask for the siblings' subtree stamps.
    TTreeStampsMemo stamps;
    TNoteList& notes = FView->Notes();
    // When every other note of the list has its row under its parent's, a
    // sibling's subtree is what is under its row, and the note's own is the
    // note with the new notes under it (an older note naming it as parent
    // would have had no parent's row): the stamps of the siblings the
    // halving meets are read from their rows.
    const bool fromRows = RowsHoldList;
    if (fromRows) {
        double created = Note.Created().Value(), changed = Note.LastChanged().Value();
        for (TNote* other : Appended)
            if (other != &Note && other->HasParent(Note.idItem())) {
                created = std::max(created, other->Created().Value());
                changed = std::max(changed, other->LastChanged().Value());
            }
        stamps.Keep(Note, TDateTime(created), TDateTime(changed));
    } else if (TNote* parent = Parent.isValid() ? NoteOfNode(Parent) : nullptr) {
        // Otherwise those of all siblings, worked out once each.
        stamps.KeepChildrenOf(notes, parent->idItem());
    } else {
        stamps.KeepChildrenOf(notes, 0);
    }
    int low = 0;
    int high = FNotesModel->rowCount(Parent);
    while (low < high) {
        const int mid = low + (high - low) / 2;
        const QModelIndex row = FNotesModel->index(mid, 0, Parent);
        TNote* sibling = NoteOfNode(row);
        if (sibling && fromRows) {
            double created = 0, changed = 0;
            RowStamps(row, created, changed);
            stamps.Keep(*sibling, TDateTime(created), TDateTime(changed));
        }
        if (!sibling || FView->CompareSiblings(*sibling, Note) <= 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

void TNotesForm::RowStamps(const QModelIndex& Row, double& Created, double& LastChanged) const {
    FNotesModel->VisitSubtree(Row, [&](const TNodeObject& Object, int Mark) {
        // Note rows hold notes only.
        if (Mark != nkNote || !Object.Item) return;
        Created = std::max(Created, Object.Item->Created().Value());
        LastChanged = std::max(LastChanged, Object.Item->LastChanged().Value());
    });
}

int TNotesForm::ShownNotesUnder(const QModelIndex& Row) const {
    int count = NodeMark(Row) == nkNote ? 1 : 0;
    for (int r = 0; r < FNotesModel->rowCount(Row); ++r) count += ShownNotesUnder(FNotesModel->index(r, 0, Row));
    return count;
}

bool TNotesForm::InsertNoteRows(const std::vector<TNote*>& Appended, TNotesRowChange* Rows, int* Inserted) {
    // The tree view only, without an AI filter and with no load under way:
    // a fill then shows the notes in the list's order, each under its
    // parent's row, the view's order among its siblings.
    if (FLoading || FSearching || Settings::Notes::FilterType >= 0 || AIFilterActive(FAIFilter.get()))
        return false;
    TNoteList& notes = FView->Notes();
    const qint32 selectedTree = SelectedTreeID();
    const bool hidePrivate = HidePrivateInModule[miNotes];
    struct TPlace {
        TNote* Note;
        qint64 Parent;
    };
    // Every note of the list but the new ones has its row, under its
    // parent's: counted before the new rows go in.
    const bool rowsHoldList = FRowsFollowParents && FShownNotes >= 0 &&
                              qsizetype(FShownNotes) + qsizetype(Appended.size()) == notes.Count();
    // Whether the rows still follow the notes' parents afterwards.
    bool followParents = FRowsFollowParents;
    std::vector<TPlace> places;
    QSet<qint64> appendedIDs;
    for (TNote* note : Appended) appendedIDs.insert(note->idItem());
    for (TNote* note : Appended) {
        note->Tag = 0;
        if (hidePrivate && note->GetStatus() == isPrivate) continue;
        if (!(note->idTree() == selectedTree || NoteAccountSelected(*note)) ||
            !NotePassesFilter(*note, Settings::Notes::FilterType))
            continue;
        // A shown note gets its row under its parent's; an appended parent
        // comes first in the list, so its row is there by then.
        if (note->idParent() != 0 && !appendedIDs.contains(note->idParent())) {
            const QModelIndex parent =
                NoteRowByParents(*FNotesModel, notes, static_cast<TNote*>(notes.FindItem(note->idParent())));
            if (parent.isValid() && NodeMark(parent) != nkNote) return false;
        }
        places.push_back({note, note->idParent()});
    }
    for (const TPlace& place : places) {
        QModelIndex parent;
        if (place.Parent != 0) {
            parent = NoteRowByParents(*FNotesModel, notes, static_cast<TNote*>(notes.FindItem(place.Parent)));
            // At the top, waiting for its parent.
            if (!parent.isValid()) followParents = false;
        }
        TNodeObject object;
        object.Item = place.Note;
        const int at = NoteSiblingPlace(parent, *place.Note, Appended, rowsHoldList);
        // The view puts the row into its layout (under the root or an open
        // row) without laying out every row again.
        const QModelIndex row = FNotesModel->InsertNode(parent, at, object, nkNote, {place.Note->Title()});
        // Expanded once the row is there: the tree does not expand a node
        // without children.
        if (TNote* parentNote = parent.isValid() ? NoteOfNode(parent) : nullptr) {
            if (parentNote->Expanded()) NotesVT->setExpanded(parent, true);
        }
        place.Note->Tag = 1;
        if (Inserted) ++*Inserted;
        // Measured anew, as RemeasureNodes does, without looking the row up.
        FMeasureTitles.remove(place.Note->idItem());
        emit FNotesModel->dataChanged(row, row, {Qt::SizeHintRole});
        if (Rows) Rows->Added(row);
    }
    if (!places.empty()) FMeasureTags.clear();
    FRowsFollowParents = followParents;
    // The notebooks' and accounts' counts take every note of the list, shown
    // or not: the ones worked out so far go up instead of being counted again.
    // Only the rows of those notebooks and their accounts are painted again.
    QWidget* treesPort = TreesVT->viewport();
    bool allTrees = false;
    for (TNote* note : Appended) {
        QStringList keys{QString::number(note->idTree())};
        const qsizetype t = FTrees->IndexOfItem(qint64(note->idTree()));
        if (t >= 0) keys << QStringLiteral("a") + QString::number(FTrees->Get(t)->idAccount());
        for (const QString& key : keys)
            if (const qsizetype at = FItemCounts.indexOf(key); at >= 0 && at + 1 < FItemCounts.size())
                FItemCounts[at + 1] = QString::number(FItemCounts[at + 1].toInt() + 1);
        const QModelIndex treeRow = t >= 0 ? FTreesModel->IndexOfItem(FTrees->Get(t)) : QModelIndex();
        if (!treeRow.isValid()) {
            allTrees = true;
            continue;
        }
        for (QModelIndex row = treeRow; row.isValid(); row = row.parent()) {
            const QRect rect = TreesVT->visualRect(row);
            if (rect.isValid()) treesPort->update(QRect(0, rect.top(), treesPort->width(), rect.height()));
        }
    }
    if (allTrees) treesPort->update();
    if (!Rows) NotesVT->viewport()->update();
    return true;
}

void TNotesForm::PruneHistory() {
    for (qsizetype i = FHistory.size() - 1; i >= 0; --i) {
        if (FView->Notes().IndexOfItem(FHistory[i].toLongLong()) >= 0) continue;
        FHistory.removeAt(i);
        if (i <= FHistoryCurrent) --FHistoryCurrent;
    }
    if (FHistory.isEmpty()) FHistoryCurrent = -1;
    else FHistoryCurrent = std::clamp(FHistoryCurrent, 0, int(FHistory.size()) - 1);
    UpdateNavButtons();
}

void TNotesForm::WMAttachmentsChanged() {
    TDatabase* db = MainDatabase();
    if (!db || !db->Connected() || FLoading) return;
    // The paper-clip marks are worked out again.
    FView->Notes().ClearAttNamesLoaded();
    NotesVT->viewport()->update();
    // An inline PDF view of a window in the background follows the files.
    if (!Settings::Notes::ShowPDF) return;
    QWidget* main = qobject_cast<QWidget*>(MainForm());
    if (main ? main->isActiveWindow() : isActiveWindow()) return;
    TNote* shown = RichEditFrame1->FNote;
    if (!shown) return;
    if (shown->GetAttachments().IsChanged()) ShowNote(true);
}
