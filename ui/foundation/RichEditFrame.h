#pragma once
// What shared edit commands need of the rich-text editing frame (the note
// editor's frame implements it): the frame's own undo and redo commands,
// which keep its tabs, links and caches in step with the document. Widgets
// that are such a frame inherit it beside QWidget.

class IRichEditFrame {
public:
    virtual ~IRichEditFrame() = default;
    virtual void UndoExecute() = 0;
    virtual void RedoExecute() = 0;
};
