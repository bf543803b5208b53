#pragma once
// The events pane: the events and the calendar-shown to-dos of a window of
// days, one section per day (a day header, its items, a day end). The Today
// window hosts one (Today mode: days around today, filters, weather, check
// boxes); the side panel's calendar block hosts another and sets its
// side-bar date before every UpdateData (seven days from that date). The
// pane's event list is filled only by the module refresh thread for the
// pane's date range. Its host owns it; the change flags and the tick of the
// last check-box click are program-wide.

#include "core/utils/DateTime.h"
#include "core/utils/LimitedCache.h"
#include "ui/foundation/Forms.h"

#include <QHash>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QStyleOptionViewItem>
#include <QTreeView>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class QMimeData;
class QPainter;
class QStandardItemModel;
class QTimer;
class TBaseTask;
class TCategoryList;
class TTaskView;
class TTasksSubForm;
class TUndoStack;
class TVTCustomEditor;
class TVexaItem;
class TWeatherData;

// Posted to the pane: the refresh of its event list has a result; reload
// the list.
inline constexpr int WM_TASKSSUB_SYNCFINISHED = 1224;
inline constexpr int WM_TASKSSUB_RELOAD = 1226;

// Node kinds, kept in NodeMarkRole of column 0: an item node, a day header
// (its day offset + 100; the offset itself in Qt::UserRole) and the day end
// node that closes each day.
inline constexpr int TasksNodeItem = 0;
inline constexpr int TasksNodeDayHeaderBase = 100;
inline constexpr int TasksNodeDayEnd = 200;
// Whether an item node remembers its item was read-only when built.
inline constexpr int TasksNodeReadOnlyRole = Qt::UserRole + 110;

// The per-database setting of the Today mode's category filter,
// "TodayTasksShowCategories" cut to the 20 characters a setting name holds.
inline constexpr char TasksTodayCategoriesParam[] = "TodayTasksShowCatego";

// Drags of the pane's own items: the pane's identity on the first line, then
// the item ids as a comma list.
inline constexpr char TasksSubItemsMimeType[] = "application/x-vexa-event-items";

// The list of the pane. Mouse, keys, drag and drop and painting go to the
// pane; its object name is "TasksVT".
class TTasksSubTree : public QTreeView {
public:
    TTasksSubTree(TTasksSubForm& Form, QWidget* Parent);

    TTasksSubForm& Form() const { return *FForm; }
    bool Editing() const { return state() == QAbstractItemView::EditingState; }
    // The whole row of Node across the viewport; empty for a row not laid out.
    QRect RowRect(const QModelIndex& Node) const;
    // Every row's height is asked for again.
    void ResetNodeHeights();
    // Opens the editor of Node for a typed key, which the editor receives.
    bool EditByKey(const QModelIndex& Node, QKeyEvent* Event);
    // The standard row painting, for the pane's drawing to fall back on.
    void DefaultDrawRow(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
        QTreeView::drawRow(Painter, Option, Index);
    }

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool viewportEvent(QEvent* Event) override;
    void drawRow(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    void currentChanged(const QModelIndex& Current, const QModelIndex& Previous) override;
    void selectionChanged(const QItemSelection& Selected, const QItemSelection& Deselected) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dragLeaveEvent(QDragLeaveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    void startDrag(Qt::DropActions SupportedActions) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& Index,
                                                         const QEvent* Event) const override;

private:
    TTasksSubForm* FForm;
    QPersistentModelIndex FPressed;
};

class TTasksSubForm : public TSyncForm {
public:
    // TodayHost: the Today window owns the pane (its change flags and
    // settings apply); otherwise the side panel does.
    explicit TTasksSubForm(QWidget* Parent = nullptr, bool TodayHost = true);
    ~TTasksSubForm() override;

    // ---- Slots of the module windows ----
    void LanguageChanged() override;
    TUndoStack* GetUndoStack() override { return FUndoStack; }
    void UpdateData() override;
    void SaveData() override;
    QString GetSelection(bool ForEdit) override;
    QString GetDisplayed() override;
    void AddTag(const QString& TagName) override;
    void LoadItems(const QString& SelectIDs) override { LoadList(SelectIDs); }

    // ---- Properties ----
    TTaskView& View() const { return *FView; }
    TDateTime SideBarDate() const { return FSideBarDate; }
    void SetSideBarDate(TDateTime Value) { FSideBarDate = Value; }
    // Today mode: no side-bar date.
    bool TodayMode() const { return FSideBarDate.Value() == 0; }
    bool TodayHost() const { return FTodayHost; }
    TUndoStack* UndoStack() const { return FUndoStack; }
    void SetUndoStack(TUndoStack* UndoStack);
    QStringList& TagsFiltered() { return FTagsFiltered; }
    // True when a calendar the calendars submenu offers is not selected.
    // Which calendars are offered is kept between showings until the
    // calendars, accounts or to-dos change; the selection is the loaded
    // list's.
    bool CalendarsFiltered();

    // ---- Node heights ----
    // A node's height for the view: an item unchanged since it was measured
    // under the same measuring key keeps its height.
    int MeasuredNodeHeight(const QModelIndex& Node);
    // Forgets the measured heights when the width, font, mode or an option
    // the measuring reads changed since the last check.
    void CheckMeasureKey();
    // Forgets every measured height (tags shown or hidden, glyph options).
    void ForgetMeasuredHeights() { FMeasuredHeights.clear(); }

    // ---- The day window ----
    // The weekday mask of the shown days (bit d-1 for ISO weekday d).
    static int WorkDaysMask();
    // The day offset that moves Date by Count days of the mask.
    static int WorkDayShift(TDateTime Date, int Count);
    // 7 in side-panel mode, else the number of shown days.
    int DayCount() const;
    // The base date of the day offsets: today, or the side-bar date.
    TDateTime BaseDate() const;
    // The day offsets shown, in order.
    std::vector<int> ShownDayOffsets() const;
    // The range the refresh thread loads for the current mode.
    void RefreshRange(TDateTime& Start, TDateTime& End) const;
    // The settings, held to their ranges.
    static int TasksPreview();
    static int TasksPreviewPrior();

    // ---- Nodes ----
    static int NodeKind(const QModelIndex& Node);
    // A day header's offset (a day end node's or an item node's: that of its
    // day); 0 for no node.
    int NodeDayOffset(const QModelIndex& Node) const;
    TBaseTask* ItemOfNode(const QModelIndex& Node) const;
    // The day of a node (a day end node counts for its header); today for
    // no node.
    TDateTime NodeDate(const QModelIndex& Node) const;
    // The header of a day offset in the tree; invalid when not shown.
    QModelIndex DayHeaderNode(int Offset) const;
    TBaseTask* FocusedItem() const;
    int SelectedNodeCount() const;

    // ---- Operations ----
    void SelectRecords(const QString& IDs);
    void UpdateWeather();
    void DropToTime(bool AllDay, TDateTime Time, int TimeScaleIndex);
    void LoadList(const QString& SelectIDs);
    void BuildDays();
    // Whether Item is listed on the day starting at Day: the filters and
    // the day's time rule.
    bool ItemShownOnDay(TBaseTask& Item, TDateTime Day) const;
    bool PassesFilters(TBaseTask& Item) const;
    static bool PassesDayRules(TBaseTask& Item, TDateTime Day);
    void StartRefresh();
    void TasksEventAlert(const QString& EventName);
    void WMSyncFinished();
    void WMReload();

    // ---- List events ----
    void TasksVTChange();
    bool TasksVTChecking(const QModelIndex& Node) const;
    void TasksVTChecked(const QModelIndex& Node);
    // A click on a node's check box.
    void ToggleCheck(const QModelIndex& Node);
    bool TasksVTEditing(const QModelIndex& Node, int Column) const;
    std::unique_ptr<TVTCustomEditor> TasksVTCreateEditor(const QModelIndex& Node);
    void TitleEdited(const QModelIndex& Node, const QString& Markup);
    bool TasksVTKeyDown(QKeyEvent* Event);
    void TasksVTDblClick(const QPoint& Pos);
    void TasksVTClick(const QPoint& Pos, Qt::KeyboardModifiers Shift);
    // True when the right click at Pos opened the weather menu.
    bool TasksVTWeatherRightClick(const QPoint& Pos);
    void WeatherPMPopup();

    // ---- Drag and drop (TasksSubFrmDrag.cpp) ----
    enum TDragSource { dsNone, dsOwnList, dsToDosPane };
    TDragSource DragSource(const QObject* Source, const QMimeData* Data) const;
    QMimeData* TasksVTStartDrag();
    // The day header a drag at Pt targets; invalid for none.
    QModelIndex DropTargetAt(const QPoint& Pt) const;
    bool TasksVTDragOver(QObject* Source, const QMimeData* Data, Qt::KeyboardModifiers Shift, bool Leaving,
                         const QPoint& Pt, Qt::DropAction& Effect);
    void TasksVTDragDrop(QObject* Source, const QMimeData* Data, Qt::KeyboardModifiers Shift, const QPoint& Pt);
    void ScrollTimerTimer();
    // Fills the calendar planner's entry for drops of the pane's items.
    static void InstallCalendarDrops();

    // ---- Seams ----
    // Set by the Today window, the calendar module and tests; an empty one
    // hides its command, refuses its drop or skips its step.
    // The Today window's tasks pane takes a selection mirrored from here.
    std::function<void(const QString& IDs)> MirrorSelection;
    // Whether the Today window is the main window's active module with this
    // pane visible (refreshes, mirroring); unset: the pane's own visibility.
    static std::function<bool()> TodayPaneActiveHook;
    // Whether the side panel shows its calendar column; unset: the side
    // pane's own visibility.
    static std::function<bool()> SidePaneActiveHook;
    // Moves an item of a drop (-1 cancelled, 0 the caller moves it, >0 the
    // series was moved); unset: the calendar module's time change.
    static std::function<int(TBaseTask& Item, TDateTime NewStart, TDateTime NewEnd, TUndoStack* UndoStack)>
        MoveEventTimesHook;
    static std::function<void(TBaseTask& Item, TUndoStack* UndoStack)> EditTaskHook;
    static std::function<void(TDateTime Start, TDateTime End, TUndoStack* UndoStack)> OpenNewEventEditorHook;
    static std::function<void(qint64 ID)> GoToItemHook;
    static std::function<bool(const QString& Link)> OpenLinkHook;
    // Shows the calendar module at a date.
    static std::function<void(TDateTime Date)> ShowCalendarDateHook;
    // The weather request for the pane (its answer goes to WeatherArrived);
    // unset: no weather.
    static std::function<void(TTasksSubForm& Pane)> RequestWeatherHook;
    static std::function<void(TTasksSubForm& Pane)> CancelWeatherRequestsHook;
    // Invitations of an edited event: 2 cancel, 6 send, other: do not send;
    // unset: the program's question. The sending; unset: the event goes to
    // its participants as an iCalendar update.
    static std::function<int(TBaseTask& Item)> AskSendInvitationsHook;
    static std::function<void(const QString& IDs, const QStringList& Addresses)> SendInvitationsHook;
    // Brings the Google copy of an event with a meeting link up to date.
    static std::function<void(TBaseTask& Item)> AddGoogleMeetLinkHook;
    static std::function<Qt::KeyboardModifiers()> ModifiersHook;

    // ---- Program-wide state ----
    // Per host kind (0 side panel, 1 Today).
    static bool EventsChanged[2];
    static bool CategoriesChanged[2];
    // Counts the change notices of events: a refresh clears EventsChanged
    // only when none came after it started.
    static quint64 EventsChangeCount;
    static quint64 LastCheckTick;
    // The Today window while it shows: the one handle both Today panes post to.
    static QPointer<QWidget>& TodayWindow;
    // The live panes of both host kinds.
    static QPointer<TTasksSubForm> TodayPane;
    static QPointer<TTasksSubForm> SidePane;

    // ---- Fields ----
    std::unique_ptr<TTaskView> FView;
    std::unique_ptr<TCategoryList> FCategories;
    QStringList FTagsFiltered;
    QHash<qint64, TDateTime> FRepeatEnds;
    TUndoStack* FUndoStack = nullptr;
    qint64 FSelectedID = 0;
    TDateTime FTaskDate;
    TDateTime FDragDate;
    QPersistentModelIndex mDropTargetNode;
    bool FShowTargetFrame = false;
    TDateTime FSideBarDate;
    TDateTime FLastLoadStartDate;
    TDateTime FLastLoadEndDate;
    // The calendars the submenu offers, and what that answer was read for:
    // the database, the loaded calendars (id, account, status, type), the
    // private setting and OfferedChangeCount.
    QHash<qint64, bool> FOfferedCalendars;
    std::vector<qint64> FOfferedKey;
    static quint64 OfferedChangeCount;
    // The change count and range of the refresh last started.
    quint64 FRefreshNoticed = 0;
    TDateTime FRefreshStart;
    TDateTime FRefreshEnd;
    QPoint Offset;
    int FDefaultNodeHeight = 20;
    // Rebuilds of the list (tests).
    int FLoadCount = 0;

    // ---- Controls ----
    QWidget* TopPan = nullptr;
    QLabel* TasksCaptionLbl = nullptr;
    QWidget* MorePB = nullptr;
    TTasksSubTree* TasksVT = nullptr;
    QStandardItemModel* FTasksModel = nullptr;
    QTimer* ScrollTimer = nullptr;
    QMenu* WeatherPM = nullptr;
    QObject* ActionList1 = nullptr;
    QMenu* TaskPM = nullptr;
    QMenu* MorePM = nullptr;
    // TaskPM and ActionList1.
    QAction* EditMI = nullptr;
    QAction* AddMI = nullptr;
    QAction* AddToDoMI = nullptr;
    QAction* DeleteMI = nullptr;
    QAction* GoToItemMI = nullptr;
    QAction* Cut = nullptr;
    QAction* Copy = nullptr;
    QAction* CopyLink = nullptr;
    QAction* Paste = nullptr;
    QAction* SelectAll = nullptr;
    QAction* ShowInSch = nullptr;
    QMenu* ConvertToSMI = nullptr;
    QAction* SaveToDo = nullptr;
    QAction* SaveNote = nullptr;
    QAction* AdjustDates = nullptr;
    QAction* SendMail = nullptr;
    QAction* Print = nullptr;
    QMenu* CalendarMI = nullptr;
    QMenu* PriorityMI = nullptr;
    QAction* Completed = nullptr;
    QMenu* CategoryMI = nullptr;
    QMenu* TagsMI = nullptr;
    QAction* TagsAddMI = nullptr;
    QAction* TagsEditMI = nullptr;
    QAction* TagsRemoveAllMI = nullptr;
    QMenu* StatusMI = nullptr;
    QAction* ReadOnly = nullptr;
    QAction* HideCompl = nullptr;
    QAction* PropMI = nullptr;
    QAction* AccessToggle = nullptr;
    QAction* ShowTags = nullptr;
    // MorePM.
    QMenu* CalendarsMSMI = nullptr;
    QAction* CalSelAllMMI = nullptr;
    QAction* CalUnselAllMMI = nullptr;
    QAction* ShowCalSelMMI = nullptr;
    QMenu* CategoriesSMI = nullptr;
    QAction* UnselectCatMI = nullptr;
    QAction* TBXItem46 = nullptr;
    QMenu* TagsSMI = nullptr;
    QAction* UnselectTagsTBMI = nullptr;
    QAction* ShowTagSelTBMI = nullptr;
    QAction* HideComplMMI = nullptr;
    QAction* ShowTagsMI = nullptr;
    QAction* d1 = nullptr;

    // ---- Commands (TasksSubFrmCommands.cpp) ----
    // Makes TaskPM, ActionList1's actions and MorePM with their handlers.
    void BuildTaskMenu();
    void BuildMoreMenu();
    // The texts of the menus and actions.
    void LocalizeCommands();
    // Every update handler onto the pane's own actions.
    void UpdateCommands();
    // The rules of TaskPM as it opens over Pos (viewport coordinates).
    void TaskPMPopup(const QPoint& Pos);
    bool ListFocused() const;
    void EditMIClick();
    void AddMIClick();
    void AddToDoMIClick();
    void DeleteMIClick();
    bool DeleteUpdate() const;
    void GoToItemMIClick();
    void CutExecute();
    void CopyExecute();
    bool CopyUpdate() const;
    void CopyLinkExecute();
    void PasteExecute();
    bool PasteUpdate() const;
    void SelectAllExecute();
    void ShowInSchExecute();
    void SaveToDoExecute();
    void SaveNoteExecute();
    void AdjustDatesExecute();
    void SendMailExecute();
    void PrintExecute();
    void CalendarMIPopup();
    void CalendarMIClick(QAction* Item);
    void PriorityMIPopup();
    void PriorityMIClick(QAction* Item);
    void CompletedExecute();
    void CategoryMIPopup();
    void CategoryMIClick(QAction* Item);
    void EditCategoryMIClick();
    void TagsMIPopup();
    void TagMIClick(QAction* Item);
    void TagsAddMIClick();
    void TagsEditMIClick();
    void TagsRemoveAllMIClick();
    void StatusMIPopup();
    void StatusMIClick(QAction* Item);
    void ReadOnlyExecute();
    void HideComplExecute();
    void PropMIClick();
    void AccessToggleExecute();
    void ShowTagsExecute();
    // MorePM.
    void MorePBClick();
    // Rebuilds the calendar entries of CalendarsMSMI.
    void FillCalendarsMenu();
    void CalendarMMIClick(QAction* Item);
    void CalSelAllMMIClick();
    void CalUnselAllMMIClick();
    void ShowCalSelMMIClick();
    void CategoriesSMIPopup();
    void CategoryFilterMIClick(QAction* Item);
    void UnselectCatMIClick();
    void TBXItem46Click();
    void TagsSMIPopup();
    void TagFilterMIClick(QAction* Item);
    void UnselectTagsTBMIClick();
    void ShowTagSelTBMIClick();
    void d1Click();
    // The command states wait for the rebuild that runs.
    bool FCommandsPending = false;

    // ---- Drawing (TasksSubFrmPaint.cpp) ----
    // The tree's rows: top-level nodes through TasksVTBeforeItemPaint, item
    // nodes through the cell routines.
    void TasksVTDrawRow(QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Node);
    // A cell of an item node (the delegate's paint).
    void TasksVTPaintCell(QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Node);
    void TasksVTBeforeItemPaint(QPainter& Canvas, const QModelIndex& Node, const QRect& ItemRect);
    void TasksVTBeforeCellPaint(QPainter& Canvas, const QModelIndex& Node, int Column, QRect CellRect);
    void TasksVTDrawNode(QPainter& Canvas, const QModelIndex& Node, int Column, const QRect& CellRect);
    void TasksVTAfterItemPaint(QPainter& Canvas, const QModelIndex& Node, const QRect& ItemRect);
    void TasksVTAfterPaint(QPainter& Canvas);
    int TasksVTMeasureItem(const QModelIndex& Node);
    void TasksVTResize();
    void TasksVTMouseMove(const QPoint& Pos);
    void MorePBPaint(QPainter& Canvas);
    // Column 0's width by the mode's rule.
    void UpdateColumn0Width();
    // The pane width at which a title line beside the time and every glyph
    // still holds a couple of words, so that narrow windows do not split them.
    int WidthForTitles() const;
    QString DayCaption(TDateTime Day) const;
    // The title rectangle of an item node, in viewport coordinates.
    QRect TitleRect(const QModelIndex& Node);
    // The check box of an item node as painted and hit (viewport coordinates).
    QRect CheckBoxRect(const QModelIndex& Node);
    // The link of a title under Pos (viewport coordinates); empty for none.
    QString TitleLinkAt(const QModelIndex& Node, const QPoint& Pos);
    // Whether Pos lies over a day header's caption or date (the link cursor).
    bool DayHeaderLinkAt(const QModelIndex& Node, const QPoint& Pos);
    QString ItemHintText(TBaseTask& Item);
    QString LinkHintText(const QString& URL);
    void ClearHintCaches();
    void WeatherArrived(std::unique_ptr<TWeatherData> Data);
    int FTopMargin = 0;
    QPersistentModelIndex FArrowNode;
    std::vector<QRect> FWeatherIconRects;
    QRect FTemperRect;
    TItemStamp FHintStamp;
    QString FHintText;
    QString FHintURL, FHintURLText;
    int FMeasuredWidth = -1;
    bool FMeasuredFill = false;
    // The glyphs right of an item's title, in the order they are laid out
    // from the right edge leftwards; Image is the table image (-1 for the
    // colour square).
    enum TTitleGlyphKind { tgTask, tgAccess, tgColor, tgRepeat, tgPriority };
    struct TTitleGlyph {
        TTitleGlyphKind Kind;
        int Image;
        QRect Rect;
    };
    // Within Cell, column 1 of the node's row (viewport coordinates).
    std::vector<TTitleGlyph> TitleGlyphs(const QModelIndex& Node, const QRect& Cell);
    // The time column's text of an item node.
    QString TimeText(const QModelIndex& Node);
    // A day header's caption (first letter in upper case).
    QString HeaderCaption(const QModelIndex& Node) const;
    // The note of a side-panel week without items; empty when none is drawn.
    QString EmptyWeekText() const;
    // That note as it is drawn: word-wrapped into the list's client area
    // inset by 4 pixels, a word wider than a line and the last line that
    // fits shortened with an ellipsis. Each line with its rectangle.
    std::vector<std::pair<QString, QRect>> EmptyWeekLines() const;
    // The list's margins: the insets of the day boxes in Today mode.
    QMargins ListMargins() const { return FListMargins; }
    // The pane is as high as its parent's client area.
    bool PaneFillsParent() const;
    // MorePB is painted by MorePBPaint from the first column sizing on.
    void InstallMorePBPainter();
    QMargins FListMargins{3, 3, 3, 3};
    // The repeat glyphs' series end dates (the repeat-end cache in the unit
    // of the item model's series lookup); emptied with the hint caches.
    QHash<qint64, double> FRepeatEndCache;
    // The node under the mouse (hot-tracked).
    QPersistentModelIndex FHotNode;
    // Today's temperature as last drawn; empty when none.
    QString FTemperText;

protected:
    bool event(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void FormCreate();
    void FormDestroy();
    void FormShow();
    void FormHide();
    void BuildControls();
    int HostKind() const { return FTodayHost ? 1 : 0; }
    bool PaneActive() const;
    // A change was noticed, or the day window moved since the last
    // completed refresh.
    bool RefreshNeeded() const;
    // A refresh over Start..End that began at change count Noticed is done.
    void RefreshCompleted(quint64 Noticed, TDateTime Start, TDateTime End);
    void MirrorSelectionOnce();
    // The drop of the pane's own items onto the day of FDragDate.
    void DropOwnItems(bool CopyItems);

    bool SortStillValid() const;

    bool FTodayHost = true;
    // The list's order and times at its last sort.
    struct TSortStamp {
        const TBaseTask* Item;
        double LastChanged, Start, End;
    };
    std::vector<TSortStamp> FSortStamp;
    struct TMeasured {
        qint64 ID;
        double Stamp;
        int Height;
    };
    // By item object; the ID guards against an address used again.
    QHash<const TBaseTask*, TMeasured> FMeasuredHeights;
    QList<int> FMeasureKey;
    // Side-panel mode has no check boxes.
    bool FCheckBoxes = true;
};

// Fills the program's entries of the pane at start-up: the planners' drop
// of its items, the weather requests.
void InstallTasksSubForm();
// The live Today pane and side pane; null when none.
TTasksSubForm* TodayTasksSubFormInstance();
TTasksSubForm* SideTasksSubFormInstance();
