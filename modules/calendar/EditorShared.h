#pragma once
// What the event and the to-do editor share beyond their classes: the
// dialog entries they add to their boxes (the category box's last entry,
// text 2003, opens the categories dialog; the status box's users entry, text
// 3464, the users dialog), and the remembered window rectangle. Both dialogs
// are reached through the event editor's service table, so that one fake
// serves both editors in the tests.

#include <QtGlobal>
#include <functional>

class QComboBox;
class QSize;
class QString;
class QWidget;
class TDB;
class TVexaItem;

// Entry Index of a category box filled by FillCategoryList is its dialog entry.
bool IsCategoryDialogEntry(const QComboBox* Box, int Index);
// The category of entry Index; 0 for the first entry, the dialog entry or none.
qint32 CategoryOfEntry(const QComboBox* Box, int Index);
// When the box's dialog entry is chosen: the categories dialog on
// CategoryId (in: the item's, out: the focused one), then Refill, since the
// dialog may have added, renamed or removed categories. True on OK.
bool RunCategoryEntry(QWidget* Owner, QComboBox* Box, int& CategoryId, const std::function<void()>& Refill);

// Entry Index of a status box is its users entry.
bool IsUsersDialogEntry(const QComboBox* Box, int Index);
// When the box's users entry is chosen: the users dialog on the item's read
// mask. On OK the chosen mask becomes the default read mask of new items and
// the item's own, and RebuildEntries refills the box. In every case the box
// shows the item's status again. True when a mask was chosen.
bool RunUsersEntry(QWidget* Owner, QComboBox* Box, TDB& DB, TVexaItem& Item,
                   const std::function<void()>& RebuildEntries);

// Remembers the window's rectangle at NewSize under the settings name
// (ToDoEd, TaskEd), unless the size is beyond the screen plus 6 pixels (a
// window being maximised).
void RememberEditorBounds(const QWidget& Window, const QSize& NewSize, const QString& Name);
