#pragma once
// TSubCalFrame: the calendar block of the main window's side bar — as many
// stand-alone month grids as fit, in rows and columns, showing consecutive
// months and sharing one selected day, and below a splitter the events pane
// listing that day. Picking a day re-aligns the grids around it, moves the
// calendar module there and reloads the events pane. The main window owns
// the one frame of the run (side-bar digit 1, InstallSubCalFrame).

#include "core/utils/DateTime.h"
#include "ui/foundation/Forms.h"

#include <functional>
#include <vector>

class TCalendarFrame;
class TCalendarFrameBase;
class QPainter;
class TTasksSubForm;
class TUndoStack;

class TSubCalFrame : public TSyncForm {
public:
    explicit TSubCalFrame(QWidget* Owner = nullptr);
    ~TSubCalFrame() override;

    // Redraws every grid and reloads the events pane at the shared day.
    void UpdateData() override;
    // Rows × the grids of the first row; 0 without rows.
    int CalendarsCount() const;
    int OwnerView() const { return FOwnerView; }
    // A new module shows the block: its own number of rows applies.
    void SetOwnerView(int Value);
    TDateTime CurDate() const { return FCurDate; }
    void SetUndoStack(TUndoStack* UndoStack);

    // Columns and rows from the block's size and the row setting of the
    // owner view, then the grids (re)arranged.
    void FrameResize();
    void ArrangeCalendars();
    void SubCalDateChanged(TCalendarFrameBase* Sender);
    void SubCalDateDblClick(TCalendarFrameBase* Sender);
    // The calendar module moved to Date: the shared day follows, the grids
    // re-based only when the day's month is not shown, and the events pane
    // reloaded. The module is not told back.
    void FollowDate(TDateTime Date);
    // Every block alive, for the calendar module's date to reach.
    static const std::vector<TSubCalFrame*>& Living();
    // The height the grids' panel takes for a drag of the splitter to NewSize.
    int Splitter1CanResize(int NewSize) const;
    // The drag ended: the owner view's rows (-1 at the bottom) are stored.
    void Splitter1Moved();
    void Splitter1Paint(QPainter& Canvas) const;
    // The splitter and the events pane below the grids' panel.
    void PlaceSplitterFollowers();

    // The row setting of a module view: -1 (grids fill the block) or at
    // least 1.
    static int SubCalRows(int View);

    // The grids in reading order (Tag order).
    QList<TCalendarFrame*> Calendars() const;
    int CalCols() const { return FCalCols; }
    int CalRows() const { return FCalRows; }
    int CalendarHeight() const { return FCalendarHeight; }
    int CalendarWidth() const { return FCalendarWidth; }
    TTasksSubForm* TasksFrm() const { return FTasksFrm; }

    QWidget* CalendarsPan = nullptr;
    QWidget* Splitter1 = nullptr;
    QWidget* TasksPan = nullptr;

    // The main window's answers to a picked and a double-clicked day; tests
    // record them. Empty: the main window's own.
    static std::function<void(double Date)> CalendarDateChangedHook;
    static std::function<void()> CalendarDateDblClickHook;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    int SplitterHeight() const;
    int CalendarsPanHeight() const;

    int FCalCols = 1;
    int FCalRows = 0;
    int FCalendarHeight;
    int FCalendarWidth;
    TTasksSubForm* FTasksFrm = nullptr;
    TDateTime FCurDate;
    int FOwnerView = 0;
    bool FChanging = false;
    std::vector<QWidget*> FRowPanels;
};

// Registers the block for side-bar digit 1 and fills the shell's entries of
// the calendar pane.
void InstallSubCalFrame();
