#pragma once
// Fitting a button bar's captions to its width: while the items do not fit,
// the rightmost captioned button with an image shows its image only (one
// without an image keeps its caption, so no button is left blank); while
// there is room, the leftmost image-only button gets its caption back
// (items with a negative help context never do). One pass over the items
// per call, each step adjusting the needed width by the one button it
// changed. Both message windows' button bars fit their captions with it.

class QToolBar;

// The width the bar's visible items need as they are shown now.
int ToolbarItemsWidth(const QToolBar& Bar);
// Fits the captions of the bar's visible tool buttons to its width.
void FitToolbarCaptions(QToolBar& Bar);
