#pragma once
// Fitting a button bar's captions to its width: while the items do not fit,
// the rightmost captioned button shows its image only; while there is room,
// the leftmost image-only button gets its caption back (items with a
// negative help context never do). One pass over the items per call, each
// step adjusting the needed width by the one button it changed.

class QToolBar;

// The width the bar's visible items need as they are shown now.
int ToolbarItemsWidth(const QToolBar& Bar);
// Fits the captions of the bar's visible tool buttons to its width.
void FitToolbarCaptions(QToolBar& Bar);
