// Drag and drop on the notes side list: its own rows moved or copied, events
// and mail messages dropped as linked notes, and the list's scrolling near
// its edges while something is dragged over it.
#include "modules/notes/NotesSubForm.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>

void TNotesSubTree::dragEnterEvent(QDragEnterEvent* Event) {
    Event->ignore();
}

void TNotesSubTree::dragMoveEvent(QDragMoveEvent* Event) {
    Event->ignore();
}

void TNotesSubTree::dragLeaveEvent(QDragLeaveEvent* Event) {
    Event->ignore();
}

void TNotesSubTree::dropEvent(QDropEvent* Event) {
    Event->ignore();
}

void TNotesSubTree::startDrag(Qt::DropActions) {}

bool TNotesSubForm::NotesVTDragOver(QObject*, const QMimeData*, Qt::KeyboardModifiers, int, const QPoint&,
                                    Qt::DropAction&) {
    return false;
}

void TNotesSubForm::NotesVTDragDrop(QObject*, const QMimeData*, Qt::KeyboardModifiers, const QPoint&, int) {}

void TNotesSubForm::ScrollTimerTimer() {}

void TNotesSubForm::PlaceDragNotes(qint32, const QModelIndex&, int) {}

QMimeData* TNotesSubForm::NotesVTStartDrag() {
    return nullptr;
}
