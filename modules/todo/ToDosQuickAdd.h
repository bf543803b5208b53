#pragma once
// The quick-add tree of the tasks window: the one-row tree laid over the top
// of the task tree in which a new task is typed. It hands the window its
// keys first, the end of every in-place edit (cancelled or not) and the
// moment after it painted, when the window draws the row's bottom line.

#include "modules/todo/ToDosTreeView.h"

#include <functional>

class TToDosAddNewView : public TToDosTreeView {
public:
    explicit TToDosAddNewView(QWidget* Parent = nullptr);
    // True: the window used the key.
    std::function<bool(QKeyEvent* Event)> OnKeyDown;
    // Cancelled: the edit ended with Escape (the cell keeps its value).
    std::function<void(bool Cancelled)> OnEditEnded;
    // After every paint, on the viewport; the row's rectangle.
    std::function<void(QPainter& Canvas, const QRect& RowRect)> OnAfterPaint;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void closeEditor(QWidget* Editor, QAbstractItemDelegate::EndEditHint Hint) override;
};
