#pragma once
// The services of the calendar module window that need the window itself,
// made once per window when its controls exist: the calendars tree in
// place of the plain list, the holiday days the planners ask for, the
// module toolbar's customisation, undo and redo, the preview timers, tab
// buttons and splitter, the layout menu, the quick-add switch and the
// convert-to-event command of the side bar's to-do pane.
// InstallTasksFormParts fills the window's hooks (TasksFormParts) with
// them. User-interface thread only.

#include "core/utils/DateTime.h"

#include <QObject>
#include <QRect>
#include <functional>
#include <memory>

class QAction;
class QTimer;
class TCalendarsTree;
class TCalendarToolbarCustomizer;
class THolidayDays;
class TTasksForm;

class TTasksFormServices : public QObject {
public:
    // Made as a child of Form, which points at it (Form.Services).
    explicit TTasksFormServices(TTasksForm& Form);
    ~TTasksFormServices() override;

    TTasksForm& Form;
    TCalendarsTree* CalendarsTree = nullptr;
    std::unique_ptr<TCalendarToolbarCustomizer> Toolbar;
    // 100 ms after the list's focus moved: the preview pane follows.
    QTimer* ShowTaskTimer = nullptr;
    // Armed by the pointer handling over an item (property "Tag" 1: cancelled).
    QTimer* ShowPreviewTimer = nullptr;
    QRect PreviewItemRect;
    // The preview card of the focused item (the pointer handling's card);
    // unset: no card opens.
    std::function<void(TTasksForm& Form, const QRect& ItemRect)> OpenPreviewCard;
    // Forgets the last clicked display item (the pointer handling's state).
    std::function<void(TTasksForm& Form)> ForgetLastClicked;
    QAction* SaveAsTaskAct = nullptr;

    // Holiday days of the module list, computed once per planner refill.
    bool IsHolidayDate(TDateTime Day);
    int HolidayRefills() const { return FHolidayRefills; }

    void UndoExecute();
    bool UndoUpdate() const;
    void RedoExecute();
    bool RedoUpdate() const;
    // Message 1226: the view is reloaded, keeping the selection.
    void Message1226();
    void ShowPreviewTimerTimer();
    void ShowTaskTimerTimer();
    void MainTabBtnClick();
    void AttachmTabBtnClick();
    void ReferencesTabBtnClick();
    // The pressed state and width of the preview tab buttons.
    void UpdateTabButtons();
    // The preview pane's new size for a proposed one: below the list a size
    // under 60 (scaled) collapses it to 1.
    int Splitter1CanResize(int NewSize) const;
    // Stores the pane's size; its tab row and pages show while it has room.
    void Splitter1Moved();
    // The user moved the preview splitter: the size snaps, then is stored.
    void Splitter1Dragged();
    void Splitter2Moved();
    void SplitModeMIPopup();
    void QuickAddBarExecute();
    void QuickAddBarUpdate();
    void SaveAsTaskUpdate();
    void SaveAsTaskExecute();
    // The module toolbar's context menu at Pos (toolbar coordinates).
    void TopTBContextMenu(const QPoint& Pos);

private:
    void MakeCalendarsTree();
    void MakeToolbarCustomizer();
    void MakeUndoRedo();
    void MakePreviewPane();
    void MakeLayoutMenu();
    // The pane size of Splitter1 (width at the right, else height).
    int PreviewSize() const;

    std::unique_ptr<THolidayDays> FHolidays;
    int FHolidaysRefill = -1;
    int FHolidayRefills = 0;
    bool FSplitterSnapping = false;
};

// Fills the calendar window's hooks (TasksFormParts) with the calendars
// tree, the lunar dates, the holiday days and the services above.
void InstallTasksFormParts();
