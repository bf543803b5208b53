// Drag and drop on the notes side list: its own rows moved or copied, events
// and mail messages dropped as linked notes, and the list's scrolling near
// its edges while something is dragged over it.
#include "modules/notes/NotesSubForm.h"

#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/items/MailSeam.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/Task.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Startup.h"
#include "core/utils/ShellServices.h"
#include "modules/notes/NoteEditForm.h"
#include "modules/notes/NotesFrm.h"
#include "modules/notes/NotesSubFormPlanner.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/markup/ItemLinkMarkup.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/MailWindowShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QSet>
#include <QTimer>
#include <algorithm>

namespace {

// The rows of the pane's own drags: the dragged note ids, comma-separated.
// Only a drag whose source is the pane's tree counts as one.
constexpr char SideNotesMimeType[] = "application/x-vexa-side-notes";

IMainWindow* SideMainForm() {
    return ShellMainWindow();
}

// The row of Node and every row above it.
bool SideIsSelfOrAncestor(const QModelIndex& Row, const QModelIndex& Node) {
    // Indexes compare equal only when their columns match too, so both sides are brought to column
    // 0 first. With A > B > C, Row A and Node C, the walk goes C, B, A and answers true; with Row
    // C and Node A it ends after A and answers false.
    for (QModelIndex n = Node.siblingAtColumn(0); n.isValid(); n = n.parent())
        if (n == Row.siblingAtColumn(0)) return true;
    return false;
}

} // namespace

// ---- The tree's side of a drag ----------------------------------------------------------------

void TNotesSubTree::dragEnterEvent(QDragEnterEvent* Event) {
    // Taken whenever the pane can take this kind of drag at all: the moves
    // that follow decide for each point.
    if (FAddNewTree || FForm->DragKind(Event->source(), Event->mimeData()) == TNotesSubForm::dkNone) {
        Event->ignore();
        return;
    }
    // The leave event carries no source, so it is kept here for dragLeaveEvent.
    FForm->FDragSource = Event->source();
    // Qt sends move events only to a widget that accepted the enter event.
    Event->acceptProposedAction();
}

void TNotesSubTree::dragMoveEvent(QDragMoveEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    // The mode set here is the one dropEvent later passes on as FDropMode; it follows the pointer
    // even over a point that is then refused.
    SetDropMode(FForm->DropModeAt(pos));
    Qt::DropAction effect = Event->modifiers() & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction;
    if (FForm->NotesVTDragOver(Event->source(), Event->mimeData(), Event->modifiers(), 1, pos, effect)) {
        // The handler may have changed the action, for example to a copy for events and messages.
        // accept() keeps that choice, while acceptProposedAction() would put the proposed action
        // back.
        Event->setDropAction(effect);
        Event->accept();
    } else {
        Event->setDropAction(Qt::IgnoreAction);
        Event->ignore();
    }
}

void TNotesSubTree::dragLeaveEvent(QDragLeaveEvent* Event) {
    Qt::DropAction effect = Qt::IgnoreAction;
    // State 2 means the drag has left: the handler stops the scrolling and sets the source's
    // cursor back. There is no mime data at this point, and DragKind takes null data as a match
    // for a known source.
    FForm->NotesVTDragOver(FForm->FDragSource.data(), nullptr, QGuiApplication::keyboardModifiers(), 2, QPoint(),
                           effect);
    FForm->FDragSource.clear();
    Event->accept();
}

void TNotesSubTree::dropEvent(QDropEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    SetDropMode(FForm->DropModeAt(pos));
    FForm->ScrollTimer->stop();
    FForm->FDragSource.clear();
    Qt::DropAction effect = Event->modifiers() & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction;
    // The drop point and the keys are judged again, so a place refused while hovering is refused
    // here too, and Ctrl counts as it stands at the moment of the drop.
    if (!FForm->NotesVTDragOver(Event->source(), Event->mimeData(), Event->modifiers(), 1, pos, effect)) {
        Event->ignore();
        return;
    }
    Event->setDropAction(effect);
    Event->accept();
    // An exception must not escape into Qt's event loop, so a failed drop ends as an error
    // message.
    try {
        FForm->NotesVTDragDrop(Event->source(), Event->mimeData(), Event->modifiers(), pos, FDropMode);
    } catch (const std::exception& e) {
        FForm->ShowError(QString::fromUtf8(e.what()));
    }
}

void TNotesSubTree::startDrag(Qt::DropActions Actions) {
    if (FAddNewTree) return;
    QMimeData* data = FForm->NotesVTStartDrag();
    if (!data) return;
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data.
    drag->setMimeData(data);
    for (const auto& [number, action] : {std::pair{2, Qt::MoveAction}, std::pair{3, Qt::CopyAction}}) {
        const QPixmap cursor = VexaCursor(number).pixmap();
        // With no pixmap, the platform's own cursor for that action stays in use.
        if (!cursor.isNull()) drag->setDragCursor(cursor, action);
    }
    // The result is not needed. The drop handler moves the rows itself, and this override does not
    // call the base class, which would remove the dragged rows after a move.
    drag->exec(Actions | Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    // Undoes the cursor that NotesVTDragOver puts on the viewport while own rows are dragged.
    viewport()->unsetCursor();
}

// ---- The pane's handlers ------------------------------------------------------------------------

std::function<void(qint64)> TNotesSubForm::OpenNoteWindowHook;

// Gives null when there is nothing to drag, and startDrag then starts no drag. Otherwise the
// caller has to take over the returned object.
QMimeData* TNotesSubForm::NotesVTStartDrag() {
    const QString ids = GetSelectedIDs(NotesVT, false, true);
    if (ids.isEmpty()) return nullptr;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(SideNotesMimeType), ids.toUtf8());
    return data;
}

// Gives 0 off the rows, 1 for before the row, 2 for onto it and 3 for after it. For a row 20 high
// with its top at 100, bottom() is 119 and the edge is 5: y up to 104 gives 1, 105 to 114 gives 2,
// and 115 onwards gives 3. The minimum edge of 2 keeps the outer zones reachable on very low rows.
int TNotesSubForm::DropModeAt(const QPoint& Pos) const {
    const QModelIndex node = NotesVT->indexAt(Pos);
    if (!node.isValid()) return 0;
    const QRect rect = NotesVT->visualRect(node);
    const int edge = std::max(rect.height() / 4, 2);
    if (Pos.y() < rect.top() + edge) return 1;
    if (Pos.y() > rect.bottom() - edge) return 3;
    return 2;
}

TNotesSubForm::TDragKind TNotesSubForm::DragKind(QObject* Source, const QMimeData* Data) const {
    if (Source && Source == NotesVT)
        return !Data || Data->hasFormat(QString::fromLatin1(SideNotesMimeType)) ? dkNotes : dkNone;
    if (SideIsPlannerSource(Source))
        return !Data || Data->hasFormat(SidePlanItemsFormat()) ? dkEvents : dkNone;
    // This source is known by its object name alone and its data is not looked at, so renaming
    // that widget would end its drags onto the notes.
    if (auto* widget = qobject_cast<QWidget*>(Source); widget && widget->objectName() == u"TasksVT") return dkEvents;
    if (Source) return dkNone;
    // A drag without a source of ours carries messages while the mail
    // module is shown and its message list drags.
    IMailWindowShell* mailWindow = ShellInterface<IMailWindowShell>();
    IMainWindow* main = SideMainForm();
    if (!mailWindow || !MailMessageLoader() || !main || main->ViewMode() != vmMail || !main->ActiveForm())
        return dkNone;
    // The answer comes from the state of the message list, not from the dragged data, so it holds
    // only while that list reports a drag.
    return mailWindow->MailMessagesDragging(main->ActiveForm()) ? dkMessages : dkNone;
}

// Decides whether the point takes the drag and sets Effect to the action to use. State 1 is a move
// or the check just before a drop, 2 is a leave. The scrolling is handled first, so the list also
// scrolls while the pointer is over a place that refuses the drop.
bool TNotesSubForm::NotesVTDragOver(QObject* Source, const QMimeData* Data, Qt::KeyboardModifiers Shift, int State,
                                    const QPoint& Pt, Qt::DropAction& Effect) {
    // Near the top or bottom edge the list scrolls by itself.
    if (State == 2) {
        ScrollTimer->stop();
    } else {
        const int h = NotesVT->viewport()->height();
        // A third of the height at most, so that a small pane keeps a still area in the middle.
        // With rows of 20, a pane 300 high scrolls up for y up to 20 and down from 280; one 30
        // high has zones of 10.
        const int zone = std::min(FDefaultNodeHeight, h / 3);
        const int direction = Pt.y() >= h - zone ? 2 : (Pt.y() <= zone ? 1 : 0);
        if (direction == 0) {
            ScrollTimer->stop();
        } else {
            // ScrollTimerTimer reads the direction from the tag: 1 is up, 2 is down.
            SetTag(ScrollTimer, direction);
            // Starting a running timer would begin its interval anew, and a steady stream of move
            // events could then keep it from ever firing.
            if (!ScrollTimer->isActive()) ScrollTimer->start();
        }
    }
    const TDragKind kind = DragKind(Source, Data);
    if (kind == dkNone) return false;
    // A leave comes with an empty point, which must not be taken for the row in the top left
    // corner.
    const QModelIndex target = State == 2 ? QModelIndex() : NotesVT->indexAt(Pt);
    if (IsQuickAddNode(target)) return false;
    const bool ctrl = Shift & Qt::ControlModifier;
    // A note is made from each event or message: its source keeps it.
    if (kind != dkNotes) {
        Effect = Qt::CopyAction;
        const bool planner = SideIsPlannerSource(Source);
        QWidget* widget = qobject_cast<QWidget*>(Source);
        // An item view shows its viewport's cursor over the rows, so the cursor has to be set
        // there.
        if (auto* view = qobject_cast<QAbstractItemView*>(Source)) widget = view->viewport();
        if (widget) widget->setCursor(VexaCursor(State == 2 && !(planner && ctrl) ? 2 : 3));
        return true;
    }
    // Own rows.
    NotesVT->viewport()->setCursor(VexaCursor(ctrl ? 3 : 2));
    Effect = ctrl ? Qt::CopyAction : Qt::MoveAction;
    // While a drop list exists the selection no longer matters.
    if (FDragNotes) return true;
    if (GetSelectedIDList(NotesVT, nullptr, 1).isEmpty()) {
        QDrag::cancel();
        return false;
    }
    // Copies may go anywhere, even below their own original, and empty space has no ancestors to
    // check.
    if (ctrl || !target.isValid()) return true;
    // A note can't be moved next to or into itself or one of its own descendants, which would cut
    // its branch off from the tree.
    for (const QModelIndex& row : NotesVT->selectionModel()->selectedRows())
        if (SideIsSelfOrAncestor(row, target)) return false;
    return true;
}

void TNotesSubForm::ScrollTimerTimer() {
    const QModelIndex node = GetNodeAtCursor(NotesVT);
    if (!node.isValid()) return;
    // One row per tick, counted from the row under the pointer; at the first or last row there is
    // no next one and nothing moves.
    const QModelIndex next = TagOf(ScrollTimer) == 1 ? NotesVT->indexAbove(node) : NotesVT->indexBelow(node);
    if (next.isValid()) NotesVT->scrollTo(next, QAbstractItemView::EnsureVisible);
}

// Handles a drop in three steps: new or copied notes are made and listed in FDragNotes, the rows
// are placed, then the list is stored. A plain move makes no drop list and goes through
// MoveSelectedToDropTarget instead.
void TNotesSubForm::NotesVTDragDrop(QObject* Source, const QMimeData* Data, Qt::KeyboardModifiers Shift,
                                    const QPoint& Pt, int Mode) {
    TDatabase* db = MainDatabase();
    const TDragKind kind = DragKind(Source, Data);
    if (!db || kind == dkNone) return;
    if (auto* view = qobject_cast<QAbstractItemView*>(Source); view && kind == dkEvents) view->viewport()->unsetCursor();
    TNoteList& notes = FView->Notes();
    // Persistent, because placing the notes adds and moves rows around the target.
    const QPersistentModelIndex target = NotesVT->indexAt(Pt).siblingAtColumn(0);
    // The drop list lives until this drop has been handled, however that ends.
    struct TDropListEnd {
        std::unique_ptr<QStringList>& List;
        ~TDropListEnd() { List.reset(); }
    } dropListEnd{FDragNotes};
    // A new note that links back to the item it is made from.
    auto addNoteFrom = [&](TVexaItem& Item, const QString& Subject, const QString& Text, const QString& Tags) {
        TNote* note = notes.AddNew();
        // PlaceDragNotes finds the notes to place by these ids.
        FDragNotes->append(QString::number(note->idItem()));
        note->SetTitleHTML(ItemLinkMarkup(Item.GetLink(), Subject));
        note->Tabs().AddNew()->SetText(Text);
        note->SetTags(Tags);
        Item.GetAttachments().Load(true);
        note->GetAttachments().Assign(Item.GetAttachments(), false);
    };
    if (kind == dkMessages) {
        // No null checks are needed here: DragKind answers dkMessages only when the mail window,
        // the loader, the main window and its active form all exist.
        const QString ids = ShellInterface<IMailWindowShell>()->MailDraggedMessages(SideMainForm()->ActiveForm());
        std::unique_ptr<TVexaItemList> messages = MailMessageLoader()->NewMessageList(*db);
        messages->Load(ids);
        FDragNotes = std::make_unique<QStringList>();
        for (const QString& id : ids.split(u',', Qt::SkipEmptyParts))
            if (TVexaItem* message = messages->FindItem(id.trimmed().toLongLong()))
                addNoteFrom(*message, MessageSubject(*message), MessageBodyText(*message), MessageTags(*message));
    } else if (kind == dkEvents) {
        // Stays empty when the source offers no selection, and then no notes are made.
        QString ids;
        if (SideIsPlannerSource(Source)) {
            if (IMainWindow* main = SideMainForm(); main && main->ActiveForm()) ids = main->ActiveForm()->GetSelection(false);
        } else if (auto* tree = qobject_cast<QTreeView*>(Source)) {
            ids = GetSelectedIDs(tree, false, false);
        }
        TTaskList events(*db);
        events.Load(ids);
        FDragNotes = std::make_unique<QStringList>();
        for (const QString& id : ids.split(u',', Qt::SkipEmptyParts))
            if (auto* event = static_cast<TTask*>(events.FindItem(id.trimmed().toLongLong())))
                addNoteFrom(*event, event->Subject(), event->Text(), event->GetTags());
    } else if (Shift & Qt::ControlModifier) {
        const std::vector<TNote*> copies =
            DuplicateNotesInto(notes, GetSelectedIDList(NotesVT, &notes, 2), notes, GetTargetTreeID(), 0);
        // Only the copies are listed, so the originals keep their places.
        FDragNotes = std::make_unique<QStringList>();
        for (TNote* copy : copies) FDragNotes->append(QString::number(copy->idItem()));
    }
    // Beside a note the list goes to custom order. The places are taken
    // from the rows before a reload, so that the reload shows them.
    const bool toCustomOrder = Mode != 2 && FView->SortField() != 0;
    // Runs after the rows are placed, in both branches below. A drop on empty space, mode 0,
    // counts as beside a note here.
    auto storePlaces = [&] {
        if (!toCustomOrder) return;
        SetArrangeBy(0);
        StoreNodeIndexes(NotesVT);
    };
    if (FDragNotes) {
        PlaceDragNotes(GetTargetTreeID(), target, Mode);
        storePlaces();
        LoadItems(FDragNotes->join(u','));
    } else {
        MoveSelectedToDropTarget(NotesVT, target, Mode, true);
        storePlaces();
    }
    notes.Store(false);
    // A few dropped messages are opened at once.
    if (kind == dkMessages && FDragNotes->size() <= 4)
        for (const QString& id : *FDragNotes) OpenDroppedNote(id.toLongLong());
}

// Gives the listed notes their tree, parent and row. An invalid Target means the end of the top
// level whatever the mode is; without a drop list nothing happens.
void TNotesSubForm::PlaceDragNotes(qint32 idTree, const QModelIndex& Target, int Mode) {
    if (!FDragNotes || Mode < 0 || Mode > 3) return;
    TNoteList& notes = FView->Notes();
    const QPersistentModelIndex target = Target.siblingAtColumn(0);
    qint64 idParent = 0;
    // Dropped onto a note, that note becomes the parent; dropped beside it, the notes share its
    // parent.
    if (target.isValid()) idParent = GetNodeItemID(NotesVT, Mode == 2 ? QModelIndex(target) : target.parent(), false);
    const QSet<QString> dropped(FDragNotes->begin(), FDragNotes->end());
    // Gathered before the loop below, which changes parent ids.
    QSet<qint64> readOnlyParents;
    for (qsizetype i = 0; i < notes.Count(); ++i)
        if (notes.Get(i)->GetReadOnly()) readOnlyParents.insert(notes.Get(i)->idParent());
    // In list order; beside the target the notes keep that order.
    QPersistentModelIndex previous;
    for (qsizetype i = 0; i < notes.Count(); ++i) {
        TNote* note = notes.Get(i);
        if (!dropped.contains(QString::number(note->idItem()))) continue;
        // Read-only notes and the direct parents of read-only notes stay as they are.
        if (note->GetReadOnly() || readOnlyParents.contains(note->idItem())) continue;
        note->SetidTree(idTree);
        // A note dropped together with its parent keeps that parent, so a copied branch holds
        // together.
        if (!dropped.contains(QString::number(note->idParent()))) note->SetidParent(idParent);
        TNodeObject object;
        object.Item = note;
        // The row starts at the top level, which is why the move below takes it from there. The
        // persistent index follows it to its new place.
        const QPersistentModelIndex row = FNotesModel->AddNode(QModelIndex(), object, nkNote, {QString()});
        note->Tag = qintptr(row.internalPointer());
        QModelIndex destParent;
        int destRow = 0;
        if ((Mode == 1 || Mode == 3) && target.isValid()) {
            destParent = previous.isValid() ? previous.parent() : target.parent();
            // With the target in row 4 and mode 1, the first note goes to row 4 and pushes the
            // target to 5; the second goes to 5, again just before the target. Mode 3 gives 5 and
            // then 6.
            destRow = previous.isValid() ? previous.row() + 1 : (Mode == 1 ? target.row() : target.row() + 1);
            previous = row;
        } else if (target.isValid()) {
            destParent = target;
            destRow = FNotesModel->rowCount(target);
        } else {
            // At the end of the top level, where the row is already.
            destRow = row.row();
        }
        // Within the top level, a place right before or after the row itself is where it is.
        if (destParent.isValid() || (destRow != row.row() && destRow != row.row() + 1))
            FNotesModel->moveRows(QModelIndex(), row.row(), 1, destParent, destRow);
        // Read after the move, so this is the final row. The note in the row below gets the next
        // number: a note placed in row 4 has index 4 and the one after it 5.
        note->SetIndex(row.row());
        if (TNote* next = NoteOfNode(row.sibling(row.row() + 1, 0))) next->SetIndex(note->Index() + 1);
    }
    // The reload expands the rows of expanded notes.
    if (Mode == 2 && target.isValid()) {
        NotesVT->expand(target);
        if (TNote* parent = NoteOfNode(target)) parent->SetExpanded(true);
    }
    notes.Store(false);
}

void TNotesSubForm::OpenDroppedNote(qint64 idNote) {
    // A hook, when set, replaces the note window entirely.
    if (OpenNoteWindowHook) OpenNoteWindowHook(idNote);
    else OpenNoteWindow(idNote, 0, false, QString(), nullptr);
}
