#pragma once
// The calendar's operations on many events and to-dos at once, shared by
// the module's commands and the Today view: delete (read-only, confirmation
// and occurrence-or-series questions, cancellations to participants),
// priority and category changes that reach every unchanged occurrence of a
// series, and copy and paste through the program's clipboard formats.
// Id lists are comma lists of item ids (the kind is part of each id).
// User-interface thread only; the writes run in write transaction 1 of the
// main connection.

#include "core/utils/DateTime.h"

#include <QString>
#include <QStringList>
#include <functional>

class TBaseTaskList;
class TCategoryList;
class TTaskList;
class TUndoStack;
class QWidget;

// The sorted parent ids, without duplicates, of the events of List among
// IDs that belong to a series.
QString GetSeriesParentIDs(TBaseTaskList& List, const QString& IDs);

// IDs with every unchanged occurrence of the listed events' series added;
// the occurrences that List did not hold are loaded into it until the
// object goes, also when the batch fails.
class TSeriesCompletion {
public:
    TSeriesCompletion(TBaseTaskList& List, const QString& IDs);
    ~TSeriesCompletion();
    TSeriesCompletion(const TSeriesCompletion&) = delete;
    TSeriesCompletion& operator=(const TSeriesCompletion&) = delete;
    const QString& IDs() const { return FIDs; }

private:
    TBaseTaskList& FList;
    QString FIDs;
    QStringList FLoaded;
};

void SetItemsPriority(const QString& IDs, TBaseTaskList& List, int Priority, TUndoStack* UndoStack);
void SetItemsCategory(const QString& IDs, TBaseTaskList& List, qint32 idCategory, TUndoStack* UndoStack);
// True when deleting went ahead.
bool DeleteCalendarItems(TBaseTaskList& List, const QString& EditableIDs, const QString& AllIDs);
// True when the item streams were placed.
bool CopyItemsToClipboard(const QString& IDs);
// Cut: AllIDs go to the clipboard; when they did, the editable ones are
// deleted outright (a paste brings them back, so not to the trash) and
// leave List. True when something was deleted.
bool CutCalendarItems(TTaskList& List, const QString& AllIDs, const QString& EditableIDs);
// NewIDs: the comma list of the new to-dos and events.
void PasteItems(QString& NewIDs, bool DateOnly, TDateTime TargetDate, TCategoryList* Categories,
                TBaseTaskList& List, qint32 idCalendar, TUndoStack* UndoStack);

// The series question of the delete: the choice dialog (Choice in and out,
// plus 100 when apply-to-all was ticked; false on cancel). Replaceable for
// tests; unset, the program's radio choice dialog asks.
struct TBatchPrompts {
    std::function<bool(const QString& Caption, const QString& Prompt, const QStringList& Choices, int& Choice,
                       bool ShowApplyToAll)>
        AskChoice;
    // Whether Shift is held (deletion without the trash); unset: the keyboard's state.
    std::function<bool()> ShiftHeld;
    // The users dialog of the custom status (Mask in and out, -1 everybody);
    // unset: the program's users dialog.
    std::function<bool(QWidget* Owner, qint64& Mask)> SelectUsers;
    // The category dialog of the category submenu (CategoryId in and out);
    // unset: the program's category dialog.
    std::function<bool(QWidget* Owner, int& CategoryId)> ExecuteCategoryDialog;
};
TBatchPrompts& BatchPrompts();
