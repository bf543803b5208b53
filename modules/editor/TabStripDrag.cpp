/*
 * Watches a tab strip's drag events ahead of the strip itself and decides which of them the strip
 * still gets to see. Drags that do not come from the same strip pass through untouched. For its
 * own, a Ctrl drag is handled here to the end, up to the callback that adds the copy, while an
 * accepted plain drag is passed on so that the strip reorders its tabs. The decision and the
 * marker's place come from a callback, which lets a frame and other windows share the filter.
 */
#include "modules/editor/TabStripDrag.h"

#include "modules/editor/RichEditFrame.h"
#include "ui/foundation/tabs/VexaTabControl.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

namespace {

// The strip's drags of its own tabs: a Ctrl drag copies the page (the strip
// itself only reorders), a plain drag is the strip's and refused over the
// page on screen.
class TTabCommandsDragFilter : public QObject {
public:
    TTabCommandsDragFilter(QObject* Owner, std::function<bool(int, bool, int&)> Accepts,
                           std::function<void()> CopyDropped)
        : QObject(Owner), FAccepts(std::move(Accepts)), FCopyDropped(std::move(CopyDropped)) {}

protected:
    // Returning true keeps an event from the strip, false lets the strip handle it too. The cast
    // relies on the filter being installed on a TVexaTabControl, as InstallTabStripDrag does.
    bool eventFilter(QObject* Watched, QEvent* E) override {
        const QEvent::Type T = E->type();
        auto* Strip = static_cast<TVexaTabControl*>(Watched);
        if (T == QEvent::DragLeave) {
            Strip->SetDragIndicatorPos(-1);
            return false;
        }
        if (T != QEvent::DragEnter && T != QEvent::DragMove && T != QEvent::Drop) return false;
        // Enter and move events derive from QDropEvent, so one cast covers the three types left
        // here. A leave event does not, which is why it is dealt with before.
        auto* D = static_cast<QDropEvent*>(E);
        const QString Mime = QString::fromLatin1(VexaTabDragMimeType);
        // The drag data carries the address of its strip as a decimal number, so a tab from
        // another strip does not match.
        const bool Own = D->mimeData() && D->mimeData()->data(Mime) == QByteArray::number(quintptr(Strip));
        if (!Own) return false;
        const bool Ctrl = D->modifiers() & Qt::ControlModifier;
        if (T == QEvent::Drop) {
            Strip->SetDragIndicatorPos(-1);
            if (!Ctrl) return false; // the strip moves the tab
            D->setDropAction(Qt::CopyAction);
            D->accept();
            FCopyDropped();
            // The drop ends here; passed on, the strip would move the tab as well.
            return true;
        }
        const QPoint P = D->position().toPoint();
        int Marker = -1;
        const bool Accept = FAccepts(Strip->TabAtPos(P.x(), P.y()), Ctrl, Marker);
        // The drag cursor: copy while Ctrl is held, else move.
        D->setDropAction(Ctrl ? Qt::CopyAction : Qt::MoveAction);
        if (!Ctrl) {
            Strip->SetDragIndicatorPos(-1);
            if (Accept) return false;
            D->ignore();
            // An enter must stay accepted, or no further moves come.
            return T != QEvent::DragEnter;
        }
        // A copy beside the tabs has no target, so Marker is -1 and the mark goes after the last
        // tab: position 4 with four tabs. A refused drag hides it.
        Strip->SetDragIndicatorPos(Accept ? (Marker < 0 ? Strip->Tabs().Count() : Marker) : -1);
        if (Accept)
            D->accept();
        else if (T != QEvent::DragEnter)
            D->ignore();
        return T != QEvent::DragEnter;
    }

private:
    std::function<bool(int, bool, int&)> FAccepts;
    std::function<void()> FCopyDropped;
};

} // namespace

bool TabStripDragAccepts(int Current, int Target, bool Ctrl, int& Marker) {
    Marker = -1;
    if (Target == Current && !Ctrl) return false;
    if (Ctrl) {
        Marker = Target;
        return true;
    }
    // The marker names a gap between tabs. With tab 1 selected, a drag over tab 3 marks gap 4,
    // behind it, and one over tab 0 marks gap 0. Beside the tabs, Target is -1 and the move is
    // refused.
    Marker = Current < Target ? Target + 1 : Target;
    return Target >= 0;
}

void InstallTabStripDrag(TVexaTabControl* Strip, QObject* Owner, std::function<bool(int, bool, int&)> Accepts,
                         std::function<void()> CopyDropped) {
    // Owner is the filter's QObject parent and deletes it, so the callbacks end with the object
    // they work on.
    Strip->installEventFilter(new TTabCommandsDragFilter(Owner, std::move(Accepts), std::move(CopyDropped)));
}

void InstallTabStripDrag(TRichEditFrame* Frame) {
    InstallTabStripDrag(
        Frame->TabsTC, Frame,
        [Frame](int Target, bool Ctrl, int& Marker) { return Frame->TabsTCDragOver(true, Target, Ctrl, Marker); },
        [Frame] { Frame->TabsTCDragDrop(true); });
}
