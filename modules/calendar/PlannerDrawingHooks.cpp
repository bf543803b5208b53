// The calendar window's drawing in its planners: item glyphs whitened on a
// dark background, the marker of a day's hidden items and an item's tag
// chips. Installed once with the module, before any window makes its
// planners; each planner takes them as its drawing events.

#include "core/items/BaseTask.h"
#include "modules/calendar/CalendarWindowServices.h"
#include "modules/calendar/TasksForm.h"
#include "modules/calendarviews/BasePlanner.h"
#include "modules/calendarviews/DisplayItems.h"
#include "modules/calendarviews/MonthPlanner.h"
#include "modules/calendarviews/PlannerSource.h"
#include "modules/calendarviews/YearPlanner.h"
#include "ui/foundation/MainServices.h"

#include <QWidget>

namespace {

// The calendar window a planner belongs to, or none (a planner elsewhere).
TTasksForm* PlannerWindow(const TSPBasePlanner& Planner) {
    for (QWidget* w = Planner.parentWidget(); w; w = w->parentWidget())
        if (auto* form = dynamic_cast<TTasksForm*>(w)) return form;
    return nullptr;
}

} // namespace

void InstallPlannerDrawingHooks() {
    TSPPlannerDrawingHooks& hooks = PlannerDrawingHooks();
    hooks.DrawIcon = DrawPlanItemIcon;
    hooks.DrawMoreMarker = [](TSPBasePlanner& Planner, QPainter& Canvas, const QRect& Rect, int Count, bool Hot) {
        // The marker takes the month planner's font in every view of the window.
        const TTasksForm* form = PlannerWindow(Planner);
        const QFont font = form && form->MonthViewMP ? form->MonthViewMP->font() : Planner.font();
        DrawMoreMarker(Canvas, Rect, Count, font, dynamic_cast<const TSPYearPlanner*>(&Planner) != nullptr, Hot);
    };
    hooks.DrawItemTags = [](TSPBasePlanner& Planner, TSPDisplayItem* Item, QPainter& Canvas, const QRect& Space) {
        const TTasksForm* form = PlannerWindow(Planner);
        const TBaseTask* task = form && Item ? form->ItemOfPlanItem(Item->Item()) : nullptr;
        DrawItemTags(Item, task ? task->GetTags() : QString(), Canvas, Space, Planner.FindText(),
                     MainImageList(TMainImageList::ButtonsIL));
    };
}
