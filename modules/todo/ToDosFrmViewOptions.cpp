// The view options of the tasks window: the view mode (table, tree, board).
#include "modules/todo/ToDosFrm.h"

#include "core/items/ModuleViews.h"
#include "core/settings/SettingsCalendar.h"
#include "ui/foundation/Localize.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace {

// The caption id of each view mode, by mode.
constexpr int ViewModeCaption[4] = {1946, 420, 1947, 1970};

} // namespace

void TToDosForm::InstallViewOptions() {
    for (QAction* a : {TreeViewAction, TableViewAction, KanbanViewAction})
        connect(a, &QAction::triggered, this, [this, a] { ViewModeSBClick(a); });
    connect(ViewModePM, &QMenu::aboutToShow, this, [this] { ViewModeUpdate(); });
    connect(ToDoViewMI, &QMenu::aboutToShow, this, [this] { ViewModeUpdate(); });
    ViewModeUpdate();
}

void TToDosForm::ViewModeSBClick(QAction* Sender) {
    if (FLoading || !Sender) return;
    const int tag = TagOf(Sender);
    const int mode = tag == -1946 ? 0 : tag == -1970 ? 3 : 1;
    FView->SetViewMode(mode);
    SaveData();
    UpdateData();
    ViewModeUpdate();
}

void TToDosForm::ViewModeUpdate() {
    int mode = FView ? FView->ViewMode() : 1;
    if (mode < 0 || mode > 3) mode = 1;
    const int caption = ViewModeCaption[mode];
    const bool modesAllowed = FilterType() <= 0;
    for (QAction* a : {TreeViewAction, TableViewAction, KanbanViewAction}) {
        a->setChecked(-TagOf(a) == caption);
        if (a != TreeViewAction) a->setEnabled(modesAllowed);
    }
}
