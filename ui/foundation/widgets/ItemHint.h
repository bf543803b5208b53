#pragma once
// The one hint window that list and tree views share for the element under
// the mouse: shown a second after the mouse comes to rest (or at once),
// hidden after ten seconds or when the caller says so. User-interface
// thread only; the window is created on first use and lives to program end.

#include <QPoint>
#include <QString>

class QWidget;

// Requests a hint at the screen point Point (callers pass the mouse
// position moved 8 right and 16 down). A request at the point of the last
// one does nothing; any other hides the current hint first, and an empty
// Text stops there.
void ShowItemHint(QPoint Point, const QString& Text, bool Immediate = false);
// Hides the current or pending hint. The point is kept, so a new request
// there stays silent until the mouse has moved.
void HideItemHint();

// The hint window (none before the first request); for tests and callers
// that must keep their own pop-ups clear of it.
QWidget* ItemHintWindow();
// Whether a hint waits for its delay to pass.
bool ItemHintPending();
// The delays before showing (not immediate) and before hiding again, in
// milliseconds; tests shorten them. Zero or less restores the default.
void SetItemHintDelays(int ShowDelay, int HideDelay);
// The largest hint: wrapped at MaxWidth, at most MaxWindowWidth wide and
// MaxHeight high, each scaled to the screen.
constexpr int ItemHintMaxWidth = 380;
constexpr int ItemHintMaxWindowWidth = 600;
constexpr int ItemHintMaxHeight = 166;
