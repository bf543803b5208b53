#pragma once
// Toolbar layout strings: the arrangement of a toolbar's buttons as a comma
// list of button tags and separator codes (0-3), "empty" for nothing, kept
// in the settings per toolbar. Items are the toolbar's actions, a button's
// tag its TMenuItemData tag, its group index the property "GroupIndex".
// Lines are separator actions; blank gaps are QWidgetActions with an empty
// widget of the gap's width. Module mode leaves the items up to the first
// separator alone and places the buttons into groups.

#include <QString>

class QAction;
class QToolBar;

// The property that holds an item's group index (int).
inline constexpr const char* ToolbarGroupIndexProperty = "GroupIndex";

int ToolbarGroupIndex(const QAction* Item);
void SetToolbarGroupIndex(QAction* Item, int GroupIndex);
// A new blank gap of Width pixels (owned by Toolbar, not yet inserted).
QAction* NewToolbarGap(QToolBar* Toolbar, int Width);
// A line or a blank gap.
bool IsToolbarSeparator(const QAction* Item);
bool IsToolbarGap(const QAction* Item);

QString GetToolbarLayout(QToolBar* Toolbar, bool PlainMode);
void SetToolbarLayout(QToolBar* Toolbar, const QString& Layout, bool NoUpdate, bool PlainMode);
// The layout text a module toolbar would show for Layout (items it lacks
// drop out of the text); the toolbar is left as it was.
QString ShownToolbarLayout(QToolBar* Toolbar, const QString& Layout);
// The position of the first item with Tag; -1 when none.
int IndexOfTag(QToolBar* Toolbar, qint64 Tag);
// A module toolbar's item taken off by the user: hidden, moved to the end
// and marked with group 999 of its group's sign (0 counts as positive),
// which the layout text leaves out. False (nothing done) when the item is not on the toolbar.
bool RemoveToolbarItem(QToolBar* Toolbar, QAction* Item);
