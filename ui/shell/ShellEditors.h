#pragma once
// The item editors the main window opens, registered per item kind by the
// modules (through app/) and by fakes in the tests. The main window decides
// what an editor is given (the gate, the group, the tab, the account); the
// editor only opens its window. A kind without an editor opens nothing.

#include <QString>
#include <QtGlobal>
#include <functional>

class QWidget;
class TUndoStack;

// One request to open an item, as the dispatch fills it.
struct TEditRequest {
    qint64 idItem = 0;
    int ItemType = -1;
    bool Deleted = false;
    QString Params;
    TUndoStack* UndoStack = nullptr;
    bool Modal = false;
    // Contacts and groups: the group chosen in the contacts module; contacts:
    // the CollAdr flag of the row.
    qint64 idGroup = 0;
    bool CollAdr = false;
    // Events: repeating may be edited (not an unchanged occurrence).
    bool RepeatEnabled = true;
    // Notes: the tab and the anchor to show; note tabs: idItem is the tab.
    qint64 idNote = 0;
    qint64 idNoteTab = 0;
    int AnchorToGo = 0;
    // Mail: the account of the message or of the new message.
    qint64 idAccount = 0;
};

struct TItemEditor {
    // Opens the editor in its own window.
    std::function<void(TEditRequest& Request)> Edit;
    // Shows it modally; true when it was closed with OK.
    std::function<bool(TEditRequest& Request)> EditModal;
    // A note window already open for the note: moves it to the request's
    // anchor and tab before it is focused.
    std::function<void(QWidget* Window, const TEditRequest& Request)> Reuse;
};

void RegisterItemEditor(int ItemType, TItemEditor Editor);
// The editor of the kind; nullptr when none is registered.
const TItemEditor* ItemEditorOf(int ItemType);
// Drops every registration (tests).
void ClearItemEditors();
