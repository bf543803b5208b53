#pragma once
// The enumerations, sets and event types shared by the planner item model,
// the display lists and the calendar views.

#include "core/utils/DateTime.h"

#include <functional>

class QObject;
class TSPPlanItem;

enum TSPBusyStatus { bsFree, bsTentative, bsBusy, bsOutOfOffice };

// Which kinds of items a view shows.
enum TSPFilterKind { flNormal = 1, flAllDay = 2, flPrivate = 4 };
using TSPFilter = int;
inline constexpr TSPFilter AllPlanFilters = flNormal | flAllDay | flPrivate;

enum TSPGroupBy { grNone, grDate, grResource };
enum TSPWeekStart { wsMonday, wsTuesday, wsWednesday, wsThursday, wsFriday, wsSaturday, wsSunday };
enum TSPSelectionFlow { sfHorizontal, sfVertical };
enum TSPNavigateType { sntNone, sntHoriz, sntVert };
enum TSPShowTimesMode { stmDefault, stmStart, stmEnd, stmStartEnd, stmNone };
enum TSPItemResize { irNone, irStart, irEnd };
enum TSPItemHit { ihNone, ihLeft, ihTop, ihRight, ihBottom, ihSelect, ihContent };

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TSPPlanItemEvent = std::function<void(QObject* Sender, TSPPlanItem* Item)>;
using TSPRequestEvent = std::function<void(QObject* Sender, TDateTime StartTime, TDateTime EndTime)>;
