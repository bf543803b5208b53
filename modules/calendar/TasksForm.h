#pragma once
// TTasksForm: the calendar module window (module 1 of the main window). It
// holds the event view and its list of the loaded period, feeds the day,
// several-days, agenda, month and year planners through one plan-item
// source, keeps the navigation bar, the month navigator, the birthdays strip
// and the preview pane, and follows database changes through the module
// refresh thread (event 1224). The main window owns it; the module-level
// values in TasksModule outlive it, so a new window opens where the last one
// left off.

#include "core/items/ItemOperations.h"
#include "core/utils/DateTime.h"
#include "core/utils/LimitedCache.h"
#include "ui/foundation/Forms.h"

#include <QHash>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QToolButton;
class QTreeView;
class QWidget;
class TAccountList;
class TBaseTask;
class TBaseTaskList;
class TVexaItemList;
class TWeatherData;
class TCalendarFrameBase;
class TCategoryList;
class TCheckDateEdit;
class TDB;
class TSPBasePlanner;
class TSPDayPlanner;
class TSPMonthPlanner;
class TSPMoreRect;
class TSPPlanItem;
class TSPPlannerSource;
class TSPWeekPlanner;
class TSPYearPlanner;
class TTask;
class TTaskList;
class TTaskView;
class TUndoStack;
class IAIListFilter;
class IAIFilterMenu;
class TAttachmFilesFrame;
class TAttachmFrame2;
class TLinksPanel;
class ITagsFrame;
class TTasksFormServices;
class TEventList;
class TTaskPreviewDialog;
class QTimer;
class TSPDisplayItem;

// How the next positioning chooses the first shown day of a planner.
enum TSetFirstDay { sfdWeekStart, sfdScroll, sfdNoChange, sfdPage };

// The module-level values of the calendar: one set for the program run.
namespace TasksModule {
extern TDateTime CurrentDate;
// The loaded period, start inclusive, end exclusive.
extern TDateTime PeriodStart;
extern TDateTime PeriodEnd;
extern bool DataOutdated;
extern bool CategoriesOutdated;
extern TDateTime SavedFirstDate;
extern int SavedTopRow;
extern QPoint SavedListOffset;
extern std::unique_ptr<TUndoStack> ModuleUndoStack;
extern qint64 PreviewItemID;
// 31 December 2499: the bound of the date pickers and computed periods.
extern const TDateTime MaxDate;
// Back to the values of a fresh program run (tests).
void ResetForTesting();
} // namespace TasksModule

class TTasksForm;

// What the calendars list, the lunar dates and the window services (built
// in their own units) give the window. An empty entry is skipped; the
// window's own fallbacks are named at each entry.
struct TTasksFormParts {
    // Rebuilds the calendars tree; the window loads its calendar list itself
    // before calling it.
    std::function<void(TTasksForm& Form, const QString& SelectIDs)> LoadCalendars;
    // The focused calendar's id (0 none) and account id (0 none).
    std::function<qint32(TTasksForm& Form)> FocusedCalendarID;
    std::function<qint32(TTasksForm& Form)> FocusedAccountID;
    // Message 1226 (categories or calendars changed, an edit committed);
    // unset: the window reloads its view.
    std::function<void(TTasksForm& Form)> Message1226;
    // The day's holiday test of the planners; unset: the planner's own.
    std::function<bool(TTasksForm& Form, TDateTime Date)> IsHolidayDate;
    // The lunar date text of a day (empty when there is none).
    std::function<QString(TDateTime Date)> AlternativeDateText;
    // Made once per window, after its controls exist (splitters, quick add,
    // toolbar customisation, undo and redo).
    std::function<void(TTasksForm& Form)> WindowCreated;
    // Message 1225 (the attachments of the database changed), after the
    // window emptied its attachment caches and refreshed its marks.
    std::function<void(TTasksForm& Form)> Message1225;
    // The module operation CustomzToolbar.
    std::function<void(TTasksForm& Form)> CustomizeToolbar;
    // Brings the Google copy of an event with an online meeting up to date;
    // unset: nothing is touched (one log line per run).
    std::function<void(qint64 idTask)> AddGoogleMeetLink;
    // Takes the Meet conference off an event about to be deleted (the Meet
    // account's copy goes too); the caller deletes the event. Unset:
    // AddGoogleMeetLink.
    std::function<void(TDB& DB, qint64 idTask, qint32 idCalendar)> RemoveGoogleMeetLink;
    // The Meet authorisation for calendars outside Google accounts: whether
    // a remembered one is still valid (an invalid one is forgotten), and the
    // user's authorisation (true when one came back). Unset: none.
    std::function<bool(TDB& DB)> CheckGoogleMeetToken;
    std::function<bool(TDB& DB)> GoogleMeetAuthorize;
    // Mails the items of the id list as an iCalendar attachment; unset:
    // the Send by mail command is hidden.
    std::function<void(const QString& IDs)> SendItemsAsICalendar;
    // Fills the context menu's convert submenu (to-dos, notes) for the
    // selection; unset: the submenu is hidden.
    std::function<void(TTasksForm& Form, QMenu* Menu)> FillConvertMenu;
    // The side panel's task pane: selects the items of the id list, and
    // takes a drop of its own rows onto the event list. Unset: no side pane.
    std::function<void(TTasksForm& Form, const QString& IDs)> SideBarSelect;
    std::function<void(TTasksForm& Form, class QDropEvent* Event)> SideBarDrop;
};

// The refresh thread's result into the module list: reloaded items replace
// the objects of their ids (or are added), deleted ids leave the list.
// Answers the number of reloaded items.
qsizetype MergeRefreshResult(TBaseTaskList& List, TVexaItemList* Items, const QStringList* Deleted);

// Busy time: false after showing text 890 (another busy event there) or 891
// (a busy item overlapping another of its kind).
bool CheckBusyConflicts(TDateTime Start, TDateTime End, bool Exclusive, bool AllDay, TBaseTask* Item,
                        qint32 idCalendar);
// Moves an item to a new span: -1 cancelled; 0 the caller sets the times
// (reminders moved); 1 or 2 stored rows of the series were moved.
int ChangeItemTime(TBaseTask* Item, TDateTime NewStart, TDateTime NewEnd, TUndoStack* UndoStack,
                   bool InTransaction);
TTasksFormParts& TasksFormParts();

class TTasksForm : public TSyncForm {
public:
    explicit TTasksForm(QWidget* Parent = nullptr);
    ~TTasksForm() override;

    // ---- Module operations ----------------------------------------------------------------
    void LanguageChanged() override;
    TUndoStack* GetUndoStack() override;
    void UpdateData() override;
    void ReadAhead() override;
    void SaveData() override;
    void SelectRecord(qint64 ID, const QString& Params) override;
    QString GetSelection(bool ForEdit) override;
    QString GetDisplayed() override;
    void DropToTrash() override;
    void UpdateColors() override;
    void CustomzToolbar() override;

    // ---- Window operations ----------------------------------------------------------------
    qint32 GetDefaultidCalendar();
    static TDateTime GetCalendarDate();
    // The window of the program run, nil while none exists.
    static TTasksForm* Live();
    // Moves the module to Date (the planners follow when the module is shown).
    static void SetCalendarDate(TDateTime Date);
    std::function<void(QObject* Sender)> OnDateChange;
    // Told the module's new date whenever it moves (the side bar's month
    // grids follow it); empty while nobody listens.
    static std::function<void(TDateTime Date)> CalendarDateMoved;
    void LoadItems(bool ShowSelectedAnyway, bool RebuildColumns, const QString& SelectIDs, bool LoadPreviewPane);
    void LoadCalendars(const QString& SelectIDs);
    void UpdateStatusText();
    TBaseTask* FocusedEvent();
    int SelectedCount();
    int ShownItemCount(bool SelectedOnly);
    qint32 FocusedCalendarID();
    qint32 FocusedAccountID();
    // The window's handling of the database alert names.
    void EventAlert(const QString& EventName);
    // The module is the main window's active one and the main window is shown.
    bool ModuleActive() const;
    // Asks for the forecast of the weather location; the delivery becomes
    // the program's current forecast and the planners repaint.
    void UpdateWeather();
    void WeatherDelivered(std::unique_ptr<TWeatherData> Data);

    // ---- View modes and navigation -----------------------------------------------------
    int TasksViewMode() const { return FTasksViewMode; }
    void SetTasksViewMode(int Value);
    void ShowCurrentDate();
    void UpdateLayout();
    void CheckMoveToday();
    static int WeekDayIndex(TDateTime Date);
    // The window's key handling (Shift+Delete and navigation); true when consumed.
    bool HandleKey(int Key, Qt::KeyboardModifiers Shift);
    void TodayMIClick();
    void DateMIClick();
    void TasksViewModeClick(int Mode);
    void TaskScaleMIClick(int Index);
    void TimeScaleTBXMIPopup();
    void DurationTBMIClick();
    void ApplyDurationFilter(bool NoReload);
    void UpdateDurationBar();
    void LayoutTBSMIPopup();
    void GoToItemMIClick();
    void MonthTodayModeSMIPopup();
    void MonthTodayDefMIClick(int Index);
    TSetFirstDay SetFirstDay() const { return FSetFirstDay; }

    // ---- Navigation bar and month navigator ------------------------------------------
    void UpdateNavigationCaption();
    void NavBtnClick(bool Right);
    void PlannerScrollUp(QObject* Sender);
    void PlannerScrollDown(QObject* Sender);
    void MoreRectClicked(TSPMoreRect* Sender);
    void ShowTaskTime(TDateTime Time);
    void WeekSMIPopup(QMenu* Menu);
    void SpanMenuItemClick(int Tag, int Value);
    void FilterSelCBChange();
    // The snapped height of the month navigator for a proposed one.
    int Splitter3CanResize(int NewHeight) const;
    void Splitter3Moved(int NewHeight);
    void CreateMonthFrames();
    void UpdateCalendar();
    void SyncMonthNavigator();
    void MonthFrameDateChanged(TCalendarFrameBase* Frame, TDateTime Date);
    int CalendarHeight() const { return FCalendarHeight; }
    const std::vector<TCalendarFrameBase*>& MonthFrames() const { return FMonthFrames; }

    // ---- Planner source ---------------------------------------------------------------
    void TasksSourceRequestItems(QObject* Sender, TDateTime StartTime, TDateTime EndTime);
    void TasksSourceItemChange(QObject* Sender, TSPPlanItem* Item);
    void TasksSourceItemSave(QObject* Sender, TSPPlanItem* Item);
    TSPPlanItem* MakePlanItem(TBaseTask* Item, TSPPlanItem* PlanItem);
    // The event or to-do a plan item refers to; nil when it is gone.
    TBaseTask* ItemOfPlanItem(const TSPPlanItem* PlanItem) const;
    // Merges the refresh thread's result (event 1224).
    void RefreshDone();
    void SetDragCopyState(bool Value);

    // The items a planner item shows or the list holds, filtered.
    bool ItemMatches(TBaseTask* Item, bool ShowSelectedAnyway);

    // ---- Birthdays and preview -------------------------------------------------------
    void UpdateBirthdays();
    void BirthdayLBDblClick(int Row);
    TItemStamp MakePreviewStamp(TBaseTask* Item);
    bool PreviewNeedsReload();
    void LoadPreview(bool Force);
    int PreviewLoads() const { return FPreviewLoads; }
    // Message 1225: the attachment caches are emptied and the attachment
    // glyph of every plan item follows its object's attachments.
    void AttachmentsChanged();

    // ---- Accessors (the window's parts and its tests) ---------------------------------
    TTaskView& View() const { return *FView; }
    bool HasView() const { return bool(FView); }
    TTaskList& Tasks() const;
    TSPPlannerSource* TasksSource = nullptr;
    TSPBasePlanner* ActivePlanner() const { return FActivePlanner; }
    QWidget* ActivePlannerWidget() const;
    // The planners' first shown dates for the main window's printing:
    // the day, month and agenda planners' dates, the year planner's first
    // month and year.
    void PlannerDates(TDateTime& DayStart, TDateTime& MonthStart, TDateTime& WeekStart, int& YearMonth,
                      int& Year) const;
    bool HideCompleted() const { return FHideCompleted; }
    void SetHideCompleted(bool Value) { FHideCompleted = Value; }
    int DayViewTimeScale() const { return FDayViewTimeScale; }
    int WeekViewTimeScale() const { return FWeekViewTimeScale; }
    QStringList& SelectedIDs() { return FSelectedID; }
    QStringList& ShowCategoriesFilter() { return FShowCategories; }
    QStringList& TagsFiltered() { return FTagsFiltered; }
    const QStringList& BirthdayContacts() const { return FContacts; }
    int RefillCount() const { return FRefillCount; }
    // The text the window last wrote to the main window's status panel 1.
    const QString& StatusText() const { return FStatusText; }


    // ---- Controls ----------------------------------------------------------------------
    QMenuBar* TBXToolbar1 = nullptr;
    QMenu* TaskEditMI = nullptr;
    QMenu* TaskViewMI = nullptr;
    QMenu* GoMI = nullptr;
    QMenu* ActionsSMI = nullptr;
    QWidget* TopPan = nullptr;
    QToolBar* TopTB = nullptr;
    QMenu* WeekSMI = nullptr;
    QMenu* MonthSMI = nullptr;
    QMenu* YearSMI = nullptr;
    QMenu* MonthTodayModeSMI = nullptr;
    QMenu* LayoutTBSMI = nullptr;
    QMenu* TimeScaleTBXMI = nullptr;
    QAction* FilterTBSMI = nullptr;
    QMenu* FilterMenuBarSMI = nullptr;
    QWidget* CalendarsPan = nullptr;
    QTreeView* CalendarsVT = nullptr;
    QSplitter* Splitter3 = nullptr;
    QWidget* CalendarPan = nullptr;
    QSplitter* Splitter2 = nullptr;
    QWidget* TablePan = nullptr;
    QWidget* SearchBar = nullptr;
    QWidget* DuraPan = nullptr;
    QLabel* DuraLbl1 = nullptr;
    QLabel* DuraLbl2 = nullptr;
    QLabel* DuraLbl3 = nullptr;
    class QComboBox* DuraAmmCB = nullptr;
    QWidget* FromPan = nullptr;
    QWidget* ToPan = nullptr;
    QLabel* FromLbl = nullptr;
    QLabel* ToLbl = nullptr;
    TCheckDateEdit* FromDateDTP = nullptr;
    TCheckDateEdit* ToDateDTP = nullptr;
    QWidget* NavPan = nullptr;
    QToolButton* TodayBtn = nullptr;
    QToolButton* NavLeftBtn = nullptr;
    QToolButton* NavRightBtn = nullptr;
    QToolButton* GoToBtn = nullptr;
    QLabel* WeekLab = nullptr;
    QStackedWidget* ViewStack = nullptr;
    TSPDayPlanner* DayViewDP = nullptr;
    TSPMonthPlanner* MonthViewMP = nullptr;
    TSPYearPlanner* YearViewYP = nullptr;
    TSPWeekPlanner* WeekViewWP = nullptr;
    QListWidget* BirthdayLB = nullptr;
    QWidget* TableSubPan = nullptr;
    QTreeView* TasksVT = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* PreviewPnl = nullptr;
    QToolButton* MainTabBtn = nullptr;
    QToolButton* AttachmTabBtn = nullptr;
    QToolButton* ReferencesTabBtn = nullptr;
    QWidget* ForTagsPnl = nullptr;
    // The focused event's tag chips and the button that edits its tags.
    ITagsFrame* TagsFrameNew = nullptr;
    QToolButton* TagsBtn = nullptr;
    QWidget* PrevTabBtnsPnl = nullptr;
    // The preview pages: the notes (with the attachment tiles), the
    // attachment list and the related items.
    QStackedWidget* PageControl1 = nullptr;
    QWidget* NotesTS = nullptr;
    QWidget* AttachmTS = nullptr;
    QWidget* ReferencesTS = nullptr;
    // The focused item's notes, stored when the field is left (NotesMemExit).
    class TTagEditFrame* NotesMem = nullptr;
    // The preview's edited notes go to the item they were loaded for.
    void NotesMemExit();
    TAttachmFrame2* AttachmFrame2 = nullptr;
    TAttachmFilesFrame* AttachmFrame1 = nullptr;
    // Null while no links panel factory is installed.
    TLinksPanel* LinksFrame1 = nullptr;
    // The view actions by mode (0, 1, 2, 3, 4, 10), and the other named actions.
    QHash<int, QAction*> ViewActions;
    QAction* TodayAct = nullptr;
    QAction* GoToDateAct = nullptr;
    QAction* DeleteAct = nullptr;
    QAction* HideComplAct = nullptr;
    QAction* AddAct = nullptr;
    QAction* ReadOnlyAct = nullptr;
    QAction* AccessToggleAct = nullptr;
    QAction* AdjustDatesAct = nullptr;
    QAction* SaveAsTaskAct = nullptr;
    QAction* UndoAct = nullptr;
    QAction* RedoAct = nullptr;
    QAction* EditTBAct = nullptr;
    QAction* DeleteTBAct = nullptr;
    QAction* QuickAddBarAct = nullptr;
    // The window's services made by TasksFormParts().WindowCreated (the
    // calendars tree, the toolbar customisation, timers, undo and redo);
    // a child of the window, null while none were made.
    TTasksFormServices* Services = nullptr;

    // The window's delete command (filled by the commands' unit); Shift+Delete runs it too.
    std::function<void(bool Permanently)> OnDelete;

    // ---- The event list and the commands (their own units) ----------------------------
    // The table view's rows; a child of TasksVT.
    TEventList* EventList = nullptr;
    void EditMIClick();
    // FromPlanner: the new event spans the planner's selection.
    void AddMIClick(bool FromPlanner = false);
    // GroupDelete: the context menu was opened on that group header (-1 none).
    void DeleteMIClick(int GroupDelete = -1);
    void CutMIClick();
    void CopyMIClick();
    void PasteMIClick();
    void SelectAllExecute();
    void CopyLinkExecute();
    void SendMailMIClick();
    void CompletedMIClick();
    void ReadOnlyMIClick();
    // 0 public, 1 private, 2 custom (the users dialog's mask).
    // Status 0 public, 1 private, 2 custom; AskUsers first asks the users
    // dialog for the custom mask (cancel ends the command).
    void StatusMIClick(int Status, bool AskUsers = false);
    // The status menu's click: its fourth entry asks for the users.
    std::function<void(QAction*)> StatusMenuClick();
    // Position k of the priority menu gives priority 3 - k.
    void PriorityMIClick(int Position);
    void CategoryMIClick(qint32 idCategory);
    // The enabling, captions and checks of the commands.
    void UpdateCommands();
    // Delete's caption: text 802, 6195 (one cancelled meeting), 949 (one meeting).
    QString DeleteCaption();
    bool ListHasFocus();
    QWidget* MainList();
    // The context menu at GlobalPos over the list or a planner.
    void TaskPMPopup(const QPoint& GlobalPos);
    QMenu* TaskPM = nullptr;
    QAction* EditAct = nullptr;
    QAction* CutAct = nullptr;
    QAction* CopyAct = nullptr;
    QAction* PasteAct = nullptr;
    QAction* SelectAllAct = nullptr;
    QAction* CopyLinkAct = nullptr;
    QAction* SendMailAct = nullptr;
    QAction* CompletedAct = nullptr;
    QMenu* PriorityMI = nullptr;
    QMenu* CategoryMI = nullptr;
    QMenu* StatusMI = nullptr;
    QAction* GroupCollapseAct = nullptr;
    QAction* GroupExpandAct = nullptr;
    QMenu* TagsSMI = nullptr;
    QMenu* CalendarSMI = nullptr;
    QMenu* ConvertSMI = nullptr;
    QAction* PrintAct = nullptr;
    QAction* PropertiesAct = nullptr;
    QAction* GoToItemAct = nullptr;
    // The category filter submenus of the toolbar's and the menu bar's filter menus.
    QMenu* CategoriesSMI = nullptr;
    QMenu* CategoriesMBSMI = nullptr;
    QAction* PrevBottomAct = nullptr;
    QAction* PrevRightAct = nullptr;
    QAction* PrevHideAct = nullptr;
    // The context menu's automatic order of all-day events.
    QAction* AllDaySortAct = nullptr;
    // The day planner's selection lies in its all-day area (day and week views).
    bool SelectionInAllDayArea() const;
    // The category dialog of the category submenu: the chosen category goes
    // to the editable selection.
    void EditCategorTBXMIClick();
    // The Edit menu of the main window: the calendar entry only for an event.
    void TaskEditMIPopup();
    void PrintExecute();
    void PropertiesMIClick();
    void PrevBottomExecute();
    void PrevRightExecute();
    void PrevHideExecute();
    void PrevUpdate();
    // The preview pane changed its size: its tag strip is laid out again.
    void PreviewPnlResize();
    // The category filter menus: the shown-category list of the view.
    void CategoriesTBSMIPopup(QMenu* Menu);
    void ShowCatMIClick(qint32 idCategory, bool Checked);
    void ShowCatSellMIClick();
    // The tags submenu and the preview's tag strip.
    void TagsMIPopup();
    void TagMenuItemClick(const QString& Tag, bool Checked);
    void TagsAddMIClick();
    void TagsRemoveAllMIClick();
    void RemoveTagFromSelected(const QString& Tag);
    void CalendarMIPopupFor(QMenu* Menu);
    // The group header the context menu was opened on (-1 none).
    int GroupDeleteTarget() const { return FGroupDeleteTarget; }
    // The loaded saved view: 0 none, -1 changed since (customized).
    qint64 CurCustTemplateID() const { return FCurCustTemplateID; }
    void SetCurCustTemplateID(qint64 Value) { FCurCustTemplateID = Value; }

    // ---- Planner pointer handling and the preview card (their own unit) -----------------
    void TasksViewClick(TSPBasePlanner* Planner);
    void TasksViewDblClick(TSPBasePlanner* Planner);
    void TasksViewMouseUp(TSPBasePlanner* Planner, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                          int Y);
    void TasksViewMouseMove(TSPBasePlanner* Planner, Qt::KeyboardModifiers Shift, int X, int Y);
    void TimeTimerTimer();
    // Stops the card's timer, closes an open card and forgets the last clicked item.
    void ClosePreview();
    // The program's input while the module is active: closes the card on
    // outside presses, wheel turns and keys; true when the event is consumed.
    bool InputMessage(QObject* Target, QEvent* Event);
    // The card of the focused item at the item's screen rectangle.
    void OpenPreviewCard(const QRect& ItemRect);
    TTaskPreviewDialog* PreviewForm() const;
    TSPDisplayItem* LastClicked() const { return FLastClicked; }
    // The more-items hint: up to seven lines of span and title, then "...".
    QString MoreItemsHintText(const TSPMoreRect& Rect, bool DayPlanner);
    QTimer* TimeTimer = nullptr;

    // ---- Drag and drop: planner drags, drops on days and calendars, shell files (TasksDragDrop.cpp) ----
    // Wires the planners, the month frames, the calendars list, the event
    // list and the window itself for dragging; run once by FormCreate.
    void InstallDragAndDrop();
    // A month frame takes drops of events on its day (made by CreateMonthFrames).
    void WireMonthFrameDrop(TCalendarFrameBase* Frame);
    void DayViewDPStartDrag(QObject* Sender);
    // State is the planner's TDragState (enter, leave, move).
    void DayViewDPDragOver(QObject* Sender, QObject* Source, int X, int Y, int State, bool& Accept);
    void TasksViewDragDrop(QObject* Sender, QObject* Source, int X, int Y);
    void DayViewDPEndDrag(QObject* Sender);
    void AllDaySortMIClick();
    // Moves the selected events to Date, keeping their times of day.
    void DropToDate(TDateTime Date);
    // Events dragged over or dropped on the calendars list at Pos (its viewport's coordinates).
    bool CalendarsVTDragOver(QObject* Source, const QPoint& Pos, Qt::KeyboardModifiers Shift);
    void CalendarsVTDragDrop(QObject* Source, const QPoint& Pos, Qt::KeyboardModifiers Shift);
    // Hit tests of a file drop at a screen point.
    bool IsOverView(const QPoint& ScreenPt) const;
    bool IsOverPreview(const QPoint& ScreenPt) const;
    // Files dragged from the desktop over the window (ScreenPt: the pointer on the screen).
    void DragEnter(class QDragEnterEvent* Event, const QPoint& ScreenPt);
    void DragOver(class QDragMoveEvent* Event, const QPoint& ScreenPt);
    void DragLeave(class QDragLeaveEvent* Event);
    void Drop(class QDropEvent* Event, const QPoint& ScreenPt);
    void ScrollTimerTimer();
    // The event list's drag-over at Y (viewport) runs the scroll timer near its edges; Leave stops it.
    void ListDragScroll(int Y, bool Leave);
    bool DragStateForCopy() const { return FDragStateForCopy; }
    double FDragItemInitialDuration = 0;
    bool FDragItemInitialAllDay = false;
    bool FTasksChanged = false;
    QPointer<const class QMimeData> FDataObj;
    QString FDragCalendarFileName;
    // The keys held at the last drag event over a planner or the calendars list.
    Qt::KeyboardModifiers FDragModifiers;
    QTimer* ScrollTimer = nullptr;
    // The copy a copying drag leaves at the old place (the last plan item of the source).
    TSPPlanItem* FDragGhost = nullptr;
    int FListDragY = 0;

protected:
    void dragEnterEvent(class QDragEnterEvent* Event) override;
    void dragMoveEvent(class QDragMoveEvent* Event) override;
    void dragLeaveEvent(class QDragLeaveEvent* Event) override;
    void dropEvent(class QDropEvent* Event) override;

public:
    // ---- Filters, saved views, tag commands, groups and the find box (their own units) --
    // The item test: SkipField leaves that field's column filter out (0 none).
    bool ItemMatches(TBaseTask* Item, const QString& SearchText, bool ShowSelectedAnyway, qint32 SkipField);
    // A field's text as the column filters compare it.
    QString ColumnFilterText(TBaseTask& Item, qint32 idField);
    bool ColumnFiltersPass(TBaseTask& Item, qint32 SkipField);
    // The event list's text of a field, made once per item and refill (the
    // reference holds until the next call).
    const QString& CachedFieldText(TBaseTask& Item, qint32 idField);
    // The texts made for one item since the last reload, by field id.
    struct TItemFieldTexts {
        std::vector<std::pair<qint32, QString>> Texts;
    };
    // The column filter lines; null while the column filter is off.
    QStringList* ColumnFilters() const { return FFilters.get(); }
    void OpenColumnFilter(qint32 idField);
    void ColumnFilterClosed(class TFilterForm* Sender, int ModalResult);
    class TFilterForm* ColumnFilterForm() const;
    void HideComplExecute();
    void HideComplUpdate();
    void FilterExecute();
    void FilterUpdate();
    void FilterSMIPopup(QMenu* Menu);
    void ClearFilterTBMIClick();
    void UnselectCatTBMIClick();
    void UnselectTagsTBMIClick();
    void TagsTBSMIPopup(QMenu* Menu);
    void TagFilterItemClick(QMenu* Menu, QAction* Item);
    void ShowTagSelTBMIClick();
    bool ViewIsCustomized() override;
    void UpdateCustomizedPnl() override;
    // The saved-view text of the current filters, columns and sort.
    QStringList SavedViewText();
    // Reads and removes the keys of a saved-view text; the rest is the column-filter text.
    void ApplySavedViewText(QStringList& Text);
    void CustomizedSaveMIClick();
    void ViewTemplatesCBChange(int Index);
    void CustomizedLblURLClick(const QString& URL);
    void CustomizedClearMIClick();
    void CustomizedClearFilterMIClick();
    void CustHideBtnClick();
    void CustomizedPinBtnClick();
    void DeleteSavedFilters();
    void AddTag(const QString& TagName) override;
    void SelectTagsBtnClick();
    void AddTagToFocused(const QString& Tag);
    void InGroupsExecute();
    void InGroupsUpdate();
    bool IsGroupCollapsed(int Group) const;
    void SetGroupCollapsed(int Group, bool Collapsed);
    // The find box.
    void FindCBChange();
    bool FindCBKeyDown(class QKeyEvent* Event);
    void FindCBExit();
    void FindTimerTimer();
    void RunFind();
    void RecentSMIPopup();
    void ApplyRecentFind(const QString& Text);
    void FindFieldsPMPopup();
    void FindPopupClick(int Position);
    bool MatchFindField(TBaseTask& Item, const QString& UpperText);
    // The field id [Tasks] FindField chooses; 0 for all fields.
    static qint32 FindFieldID();
    void FindExecute();
    // The list period from the pickers, the date-range item, the duration menu.
    void FromDateDTPChange();
    void ToDateDTPChange();
    void DateRangeMIClick();
    void DuraDirectionMIClick(int Direction);
    void DuraUnitMIClick(int Unit);
    // The program-wide recent find texts, newest first (at most 50 kept).
    static QStringList RecentFindTexts();
    static void SetRecentFindTexts(const QStringList& Value);
    class TMySearchEdit* FindCB = nullptr;
    QLabel* FindLbl = nullptr;
    QTimer* FindTimer = nullptr;
    QMenu* FindFieldsPM = nullptr;
    QMenu* RecentSMI = nullptr;
    QMenu* DuraDirectionPM = nullptr;
    QMenu* DuraUnitsPM = nullptr;
    QWidget* CustomizedPnl = nullptr;
    class TTagText* CustomizedLbl = nullptr;
    class QComboBox* ViewTemplatesCB = nullptr;
    QToolButton* CustomizedSaveBtn = nullptr;
    QToolButton* CustomizedPinBtn = nullptr;
    QToolButton* CustHideBtn = nullptr;
    QMenu* CustomizedPM = nullptr;
    QAction* CustomizedClearMI = nullptr;
    QAction* CustomizedShowMI = nullptr;
    QAction* CustomizedShowComplMI = nullptr;
    QAction* CustomizedClearFilterMI = nullptr;
    QAction* FilterAct = nullptr;
    QAction* InGroupsAct = nullptr;
    QAction* FindAct = nullptr;
    // The customized panel's last link ("categories", "tags", ...).
    QString CustomizedTarget() const { return FCustomizedTarget; }
    qint32 LastFilteredField() const { return FLastFilteredField; }

private:
    void CreateFilterControls();
    void CreateFindControls();
    void ReloadColumnFilters();
    std::unique_ptr<QStringList> FFilters;
    std::unique_ptr<class TTemplateList> FSavedFilters;
    std::unique_ptr<class TTemplateList> FCustomizedViewTemplates;
    bool FPreventCustomizedHide = false;
    QPointer<class TFilterForm> FFilterForm;
    // The column filter lines read into rules per field, with the lines they came from.
    struct TColumnRule {
        qint32 Field = 0;
        bool Include = false;
        QStringList Values;
    };
    std::vector<TColumnRule> FColumnRules;
    QStringList FColumnRulesOf;
    bool FColumnRulesTags = false;
    bool FColumnRulesValid = false;
    void CompileColumnRules();
    // The item whose texts the last look-up found.
    const TBaseTask* FTextsItem = nullptr;
    TItemFieldTexts* FTexts = nullptr;
    qint32 FLastFilteredField = 0;
    QString FCustomizedTarget;

public:
    // ---- Event actions: convert to to-dos or notes, a to-do for the span, the schedule flag,
    // private or public, shifted dates, selection from outside (their own unit) ----------------
    QAction* SaveToDoAct = nullptr;
    QAction* SaveNoteAct = nullptr;
    QAction* AddToDoAct = nullptr;
    QAction* ShowInSchAct = nullptr;
    QAction* JumpToDoAct = nullptr;
    void CreateEventActions();
    void SaveToDoExecute();
    void SaveToDoUpdate();
    void SaveNoteExecute();
    void SaveNoteUpdate();
    void ActionsSMIPopup();
    void AddToDoMIClick();
    void ShowInSchExecute();
    void ShowInSchUpdate();
    void JumpToDoExecute();
    void AccessToggleExecute();
    void AccessToggleUpdate();
    void AdjustDatesExecute();
    void AdjustDatesUpdate();
    // Selects the items of a comma id list that are on view; ids not on
    // view change nothing, and the period stays.
    void SelectRecords(const QString& IDs);
    void TagStripChanged();
    // Fills the window hooks of the convert submenu (at module installation).
    static void InstallEventActions();
    // Whether the side pane's list has the focus (tests may answer).
    static std::function<bool()> FSidePaneFocused;
    bool SidePaneFocused() const;

protected:
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void FormCreate();
    void FormDestroy();
    void FormShow();
    void FormHide();
    void CreateControls();
    void CreateMenus();
    void CreateNavigationBar();
    // The preview pane's notes editor, attachment frames and references
    // panel, made once, when the list view first loads its preview.
    void CreatePreviewContents();
    void WirePlanner(TSPBasePlanner* Planner);
    void ApplySettings();
    void ApplyShortcuts();
    void StartRefresh();
    void RefillPlanner(bool ShowSelectedAnyway);
    void ActivatePlanner(int Mode);
    void UpdateSearchBar();
    TDateTime AddVisibleDays(TDateTime Date, int N) const;
    bool NavigationKey(int Key);
    void PageKey(int N);
    void HorizontalKey(int N);
    void VerticalKey(int N);
    void AgendaLeftToRightKey(int Key);
    void DateChanged();
    bool CheckBusyConflictsOf(TSPPlanItem* Item, TBaseTask* Task);
    void SaveCopyingDrag(TSPPlanItem* Item);
    void ApplyFilterIndicator();
    void CreateCommands();
    int FGroupDeleteTarget = -1;
    void InstallPointerHandling();
    void ClosePreviewCardOnly();
    void PreviewClosed();
    TSPDisplayItem* FLastClicked = nullptr;
    QPointer<TTaskPreviewDialog> FPreviewForm;
    qint64 FPreviewClosedTick = 0;
    bool FMouseOnMore = false;

    std::unique_ptr<TAccountList> FAccounts;
    bool FCalendarsLoading = false;
    std::unique_ptr<TTaskView> FView;
    int FTasksViewMode = -1;
    TSPBasePlanner* FActivePlanner = nullptr;
    QStringList FContacts;
    std::unique_ptr<TCategoryList> FCategories;
    int FDayViewTimeScale = 4;
    int FWeekViewTimeScale = 4;
    bool FHideCompleted = false;
    bool FDragStateForCopy = false;
    QStringList FSelectedID;
    TSetFirstDay FSetFirstDay = sfdWeekStart;
    bool FByMonth = false;
    bool FIgnoreChanges = false;
    qint64 FCurCustTemplateID = -1;
    int FCalendarHeight = 200;
    bool FTaskSourceItemChanged = false;
    int FAddNewEditColumn = -1;
    qint64 FJustCommitedID = 0;
    QStringList FTagsFiltered;
    QStringList FShowCategories;
    std::unique_ptr<IAIListFilter> FAIFilter;
    std::unique_ptr<IAIFilterMenu> FAIFilterMenu;
    QHash<const TBaseTask*, TItemFieldTexts> FCellTexts;
    TSeriesEndDateCache FRepeatEnds;
    QHash<qint64, bool> FAttachKeys;
    std::unique_ptr<std::vector<qint64>> FAttachIDs;
    TItemStamp FHintStamp;
    QString FHintText;
    QString FHintURL;
    bool FPreviewLoaded = false;
    // The window has read its period once: from then on refresh threads
    // bring what changed.
    bool FPeriodRead = false;
    // The first period read here at once, when nothing is shown yet (a
    // refresh thread would compete with the side bar's panes for it).
    void ReadFirstPeriod();
    // The events of the days around the current date, read while the
    // program was idle before the first showing (ReadAhead), for the first
    // period's read to pick its events from; let go at the first read and
    // at any change of the calendar's rows.
    std::unique_ptr<TTaskList> FEventsAhead;
    TDateTime FEventsAheadFrom, FEventsAheadTo;
    // Set by the data update between its calendars and its first read: no
    // to-do is in the schedule, so that read asks for events only.
    bool FNoToDosScheduled = false;
    TItemStamp FPreviewStamp;
    int FPreviewLoads = 0;
    int FRefillCount = 0;
    std::vector<TCalendarFrameBase*> FMonthFrames;
    QString FStatusText;
    // The holiday days of the shown period, computed once per refill.
    QHash<qint64, bool> FHolidays;
    bool FCreated = false;
    friend class TTasksFormTestAccess;
};

// An item's span for hints: the date (or dates) of an all-day item, the
// times of a timed one on one day, else dates and times.
QString TasksSpanText(TDateTime Start, TDateTime End, bool AllDay);

// Registers the window as module 1 of the main window and the clipboard
// format of events, and fills the main window's entries for the calendar
// module (its date, view mode, default calendar, table range, planner dates
// and the move to today).
void InstallCalendarModule();
