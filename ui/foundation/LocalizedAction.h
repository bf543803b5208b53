#pragma once
// Actions of a window whose text is a language text: tagged with the text's
// id, so a change of language renames them with the rest of the window.

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// A new action of Owner named Name (for shortcuts and lookups), added to
// Owner; with a Text id other than 0 its text is that language text.
QAction* NewLocalizedAction(QWidget* Owner, const char* Name, int Text);

// Gives Action language text Text as its caption, tagged so that a change
// of language renames it.
void SetLocalizedCaption(QAction* Action, int Text);

// A menu of a module window's hidden menu bar, which the main window merges
// into its own by group index (high byte the module + 1, low byte the main
// menu's place): named Name, titled with language text Text (none for 0),
// GroupIndex set on the menu and on its menu action.
QMenu* NewModuleMenu(QWidget* Owner, const char* Name, int Text, int GroupIndex);
// The hidden menu bar "TBXToolbar1" of a module window that holds those
// menus; never handed to a desktop's global menu.
QMenuBar* NewModuleMenuBar(QWidget* Owner);
