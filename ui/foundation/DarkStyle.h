#pragma once
// The program's dark style "VexaDark": the Fusion widget style with a dark
// palette, applied to the whole application at start-up when the settings
// ask for the dark theme.

#include <QPalette>

// The palette of the dark style.
QPalette DarkStylePalette();
// Switches the application to the dark style (a QApplication must exist).
void ApplyDarkStyle();
// Back to the style's own light palette (the system style).
void ApplyLightStyle();
// True while the dark style is applied.
bool DarkStyleActive();
// The frame that marks the focused button or field in the dark style, or
// null while none is shown.
class QWidget;
QWidget* DarkStyleFocusFrame();
