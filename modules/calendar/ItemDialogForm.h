#pragma once
// The window the event and the to-do editor derive from: it frees itself
// when it closes, takes the program's font size and keeps the remembered
// window rectangle up to date while it is sized or moved.

#include "ui/foundation/Forms.h"

class QKeyEvent;
class QMoveEvent;
class QResizeEvent;
class QSize;
class TItemTemplateText;
class TTemplatePanelFrame;

class TItemDialogForm : public TAppWindowForm {
public:
    explicit TItemDialogForm(QWidget* Owner = nullptr);

    // The panel of the item's templates in the left column.
    TTemplatePanelFrame* TemplatePanelFrame1 = nullptr;
    // The window's values as template keys (placeholder lines keep their place).
    virtual void WriteTemplate(TItemTemplateText& Text) = 0;
    // Fills the window from Text; null: the first entry (no template).
    virtual void ApplyTemplate(const TItemTemplateText* Text) = 0;
    // The window's own keys; true when the key was handled (and is consumed).
    virtual bool FormKeyDown(QKeyEvent* Event) = 0;

protected:
    // The window's own keys first, then the window base's.
    void keyPressEvent(QKeyEvent* Event) override;
    // The font size of the layout settings, at most 12 points; none set
    // leaves the window's font.
    void ApplyEditorFont();
    void resizeEvent(QResizeEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    // The window's new size (a move passes the size it has).
    virtual void FormCanResize(const QSize& NewSize) = 0;
};
