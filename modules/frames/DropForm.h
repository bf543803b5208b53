#pragma once
// A drop overlay: a translucent labelled box laid over part of an editor
// while files or text are dragged over it, one per way the editor can take
// the drop. The box under the mouse lights up; at the drop the editor asks
// each overlay whether it is the lit one (FActive). A frameless tool window
// that never takes the focus; its owner decides where it goes and what a
// drop on it means.

#include "ui/foundation/EditorAttachments.h"

#include <QString>
#include <QWidget>

class TImageList;

// The drop icons: the list set here (tests), else the main window's
// DropIconsIL (none before the window exists).
void SetDropIconList(TImageList* List);
TImageList* DropIconList();

class TDropForm : public QWidget, public IDropOverlay {
public:
    // Mode: what the owner means by a drop on it (IDropOverlay); it also
    // picks the icon unless the owner sets FIconIndex.
    explicit TDropForm(QWidget* Owner, int Mode = 0);

    QWidget* DropPB = nullptr;
    int FIconIndex = -1;
    QString FDropCaption;
    bool FActive = false;

    // Hidden while the left button is up; a visible overlay stays where it
    // is; otherwise placed and shown without activation or raising.
    void ShowInBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    // Hidden while the left button is up; otherwise lit exactly while the
    // window under the cursor is this overlay.
    void CheckMouse() override;
    // Hidden and shrunk to an empty rectangle at 0,0.
    void HideOverlay() override;

    QWidget* Widget() override { return this; }
    int Mode() const override { return FMode; }
    bool Active() const override { return FActive; }
    void SetCaption(const QString& Caption) override;

    // Paints the box onto Painter (W × H), as DropPB shows it.
    void PaintBox(class QPainter& Painter, int W, int H) const;

protected:
    void showEvent(QShowEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;

private:
    // A drag that ended without a drop leaves no box behind.
    bool HideUnlessButtonHeld();
    int FMode;
};

// Whether the left button is held: the X server's pointer mask on X11,
// else the toolkit's button state. Installed as the overlays' query.
bool DropFormLeftButtonHeld();

// The overlay factory of the editors' attachment hook.
std::unique_ptr<IDropOverlay> CreateDropForm(QWidget* Parent, int Mode);
