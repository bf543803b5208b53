#pragma once
// Small rules the program's rich-text note editors share: a row of dashes
// typed alone on a line turns into a drawn line, and an empty page's first
// text style takes the notes' default font.

struct TFontInfo;
class TRichViewEdit;

// When the caret's line holds nothing but three or more dashes (and no text
// is selected), the dashes go and the line is drawn as a horizontal line, as
// one undo step; the caret ends on that line. True when it did so.
bool MakeDashLine(TRichViewEdit* Editor);
// Sets F to the notes' default font: name, size (1 to 200 points), style and
// colour from the settings.
void SetNotesDefaultFont(TFontInfo& F);
