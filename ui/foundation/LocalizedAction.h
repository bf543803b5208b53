#pragma once
// Actions of a window whose text is a language text: tagged with the text's
// id, so a change of language renames them with the rest of the window.

class QAction;
class QWidget;

// A new action of Owner named Name (for shortcuts and lookups), added to
// Owner; with a Text id other than 0 its text is that language text.
QAction* NewLocalizedAction(QWidget* Owner, const char* Name, int Text);
