#pragma once
// The smaller services of the calendar module window that do not need the
// window itself: the planner hooks (item icons, the marker of further items
// of a day, holiday days, tag chips), the removal of tree nodes of deleted
// items, the module toolbar's customisation, and the unit's start-up and
// shut-down. The window wires them to its planners, trees and toolbar.
// User-interface thread only.

#include "core/utils/DateTime.h"

#include <QList>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QAction;
class QFont;
class QMenu;
class QObject;
class QPainter;
class QPoint;
class QRect;
class QToolBar;
class QTreeView;
class TBaseTaskList;
class TImageList;
class TSPDisplayItem;

// The drag and clipboard format of events with their attachments and links.
extern const QString CF_VexaTask; // "application/x-vexa-task"

// At module start the "Vexa Task" format is known (Qt needs no registration);
// at shut-down the shared Chinese lunar dates are freed.
void CalendarUnitStartUp();
void CalendarUnitShutDown();

// --- Planner hooks ------------------------------------------------------------------------------

// OnDrawIcon: the glyph at (ALeft, ATop), whitened on a dark background.
void DrawPlanItemIcon(QObject* Sender, TImageList* AImages, int AIndex, QPainter& ACanvas, int ALeft, int ATop,
                      int AWidth, int AHeight);

// OnDrawMoreRect: the marker of Count items that do not fit into a day, in
// the month planner's font (3 points smaller in the year planner, else 1),
// filled in its hover colour while the mouse is inside (Hot). The text is
// "+n" in the year planner and text 2116 elsewhere.
void DrawMoreMarker(QPainter& Canvas, const QRect& Rect, int Count, const QFont& MonthPlannerFont, bool YearPlanner,
                    bool Hot);
// The marker's colours (Windows colour values): text, fill, hover fill.
struct TMoreMarkerColors {
    quint32 Text;
    quint32 Fill;
    quint32 HotFill;
};
TMoreMarkerColors MoreMarkerColors(bool Dark);

// OnIsHolidayDate: the days covered by an item of a holiday category,
// computed once per refill of the module's list; every painted day then
// asks a binary search. The list owns nothing of the items.
class THolidayDays {
public:
    // Takes the holiday days of the list's items (their categories loaded).
    void Refill(const TBaseTaskList& Items);
    void Clear() { FRanges.clear(); }
    // An item of a holiday category starts before the next day and ends
    // after the day's start.
    bool IsHolidayDate(TDateTime Day) const;
    // Merged day ranges [first, last] (day serials).
    const std::vector<std::pair<qint64, qint64>>& Ranges() const { return FRanges; }

private:
    std::vector<std::pair<qint64, qint64>> FRanges;
};

// OnDrawRestSpace: the tag chips of a plan item's event in the free space
// left of its caption; when they do not fit, the tag glyph (83 of Buttons)
// at the bottom right, whose rectangle becomes the display item's tags
// rectangle (where the hover hint shows the tags). Nothing when the
// calendar module hides tags or the event has none.
void DrawItemTags(TSPDisplayItem* Item, const QString& Tags, QPainter& Canvas, const QRect& Space,
                  const QString& FindText, TImageList* Buttons);

// Gives every planner made from now on the three drawing hooks above as its
// OnDrawIcon, OnDrawMoreRect and OnDrawRestSpace (the module's start-up).
void InstallPlannerDrawingHooks();

// Removes every node whose item id is listed, inside one update block.
void DeleteNodesWithIDs(QTreeView* Tree, const QList<qint64>& IDs);

// --- The module toolbar's customisation -----------------------------------------------------------

// Edit, Delete, separator, the six view buttons, separator, Filter, Layout
// (the Add button and its spacer before them are fixed).
extern const QString CalendarDefaultToolbarLayout;

// The customisation of the module toolbar TopTB through its context menu
// CustToolbarPM. The dialog and the main window's re-layout are
// replaceable (tests).
class TCalendarToolbarCustomizer {
public:
    explicit TCalendarToolbarCustomizer(QToolBar* TopTB);

    QToolBar* TopTB;
    QMenu* CustToolbarPM;
    QAction* RemoveTBItemMI;
    QAction* CustToolbarMI;
    // The toolbar customisation dialog; true on OK.
    std::function<bool(QToolBar* Toolbar, const QString& DefOrder, bool& HideText)> Customize;
    // The main window lays out its toolbar again.
    std::function<void()> Relayout;

    // The module window's CustomzToolbar.
    void CustomzToolbar() { CustToolbarMIClick(); }
    void CustToolbarMIClick();
    // Right click at Pos (toolbar coordinates): offers to remove the item there.
    void CustToolbarPMPopup(const QPoint& Pos);
    void RemoveToolbarItem(QAction* Item);
    // The layout into [Tasks] MainToolbarOrder, empty for the default.
    void StoreLayout();
    // The item the remove entry removes.
    QAction* RemoveTarget() const { return FRemoveTarget; }

private:
    QAction* FRemoveTarget = nullptr;
};
