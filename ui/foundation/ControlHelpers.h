#pragma once
// Small helpers on controls and the loaded user-interface language.

#include <QString>

class QComboBox;
class QWidget;

// Keeps a row of text buttons (the buttons of Row's box layout) inside the
// row: while the row is narrower than the buttons with their whole texts,
// each text is shortened with an ellipsis in proportion to its length and
// the whole text becomes its tooltip, so no button covers another; with
// room again the whole texts come back. A text set later (another
// language) is taken as the new whole text.
void FitButtonTexts(QWidget* Row);

// Sets the control's enabled state and, while Depth is above 0, that of its
// child controls with Depth - 1 (Depth 1: the direct children too).
void EnableControls(QWidget* Control, bool Enabled, int Depth);

// Every entry of the combo box's drop-down list is Height pixels high.
void SetComboItemHeight(QComboBox* Box, int Height);

// The language code of the maker's web pages for the loaded language file
// ("de", "fr" ...); empty for a language without pages of its own or when
// none is loaded.
QString UILanguageWebCode();
