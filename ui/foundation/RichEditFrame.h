#pragma once
// What shared edit commands need of the rich-text editing frame (the note
// editor's frame implements it): the frame's own undo and redo commands,
// which keep its tabs, links and caches in step with the document, and what
// a refresh of all check boxes needs: the check-box images at the frame's
// zoom, its change notifications held off, and its cached title and line
// numbers marked stale. Widgets that are such a frame inherit it beside
// QWidget.

#include <QImage>

class IRichEditFrame {
public:
    virtual ~IRichEditFrame() = default;
    virtual void UndoExecute() = 0;
    virtual void RedoExecute() = 0;
    // Image 0 (unchecked) or 1 (checked) of the frame's scaled check boxes;
    // a null image means the 12-pixel ones.
    virtual QImage ScaledCheckBoxImage(int Index) { (void)Index; return QImage(); }
    virtual void SetChangeNotifications(bool On) { (void)On; }
    virtual void InvalidateCaches() {}
};
