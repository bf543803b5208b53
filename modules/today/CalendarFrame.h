#pragma once
// TCalendarFrame: one month as a small grid of our own painting — a title
// with the month and year between two arrow buttons, the weekday names, six
// rows of seven days and the ISO week numbers on the left. Days with events
// or scheduled to-dos (the item model's day summary) get a grey rounded
// background, holidays and days off a red number, today a bar under its
// number. The side panel's calendar block and the calendar module's
// navigator make it through the factory of ui/foundation; the host owns it.

#include "ui/foundation/CalendarFrameHook.h"

#include <QWidget>
#include <array>

class QLabel;
class QMenu;
class QToolButton;
class TCalendarFrame;
class TImageList;

// CalendarSG: 8 columns × 7 rows; row 0 the weekday names, column 0 the
// week numbers, the rest one day each. Every cell keeps a text and an
// object (the day's count, plus 1000000 on a holiday); only day cells with
// text can be selected.
class TCalendarGrid : public QWidget {
public:
    static constexpr int ColCount = 8;
    static constexpr int RowCount = 7;

    TCalendarGrid(TCalendarFrame& Frame, QWidget* Parent);

    QString Cells(int Col, int Row) const { return FCells[size_t(Row * ColCount + Col)].Text; }
    int Objects(int Col, int Row) const { return FCells[size_t(Row * ColCount + Col)].Object; }
    void SetCell(int Col, int Row, const QString& Text, int Object);

    // The selected cell; (0, 0) stands for the empty selection.
    int SelCol() const { return FSelCol; }
    int SelRow() const { return FSelRow; }
    bool HasSelection() const { return FSelCol > 0 && FSelRow > 0; }
    void SetSelection(int Col, int Row);

    int ColWidth() const { return FColWidth; }
    int RowHeight() const { return FRowHeight; }
    void SetCellSize(int ColWidth, int RowHeight);
    QRect CellRect(int Col, int Row) const;
    // The cell under Pos; false outside the cells.
    bool MouseToCell(const QPoint& Pos, int& Col, int& Row) const;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dragLeaveEvent(QDragLeaveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    struct TCell {
        QString Text;
        int Object = 0;
    };
    TCalendarFrame& FFrame;
    std::array<TCell, ColCount * RowCount> FCells{};
    int FSelCol = 0;
    int FSelRow = 0;
    int FColWidth = 24;
    int FRowHeight = 16;
};

class TCalendarFrame : public TCalendarFrameBase {
public:
    explicit TCalendarFrame(QWidget* Parent = nullptr);

    // The base's interface (the calendar module's navigator).
    TDateTime Month() const override { return FMonth; }
    void SetMonth(TDateTime Value) override;
    TDateTime SelectedDate() const override { return FSelectedDate; }
    void SetSelectedDate(TDateTime Value) override;
    void SetFirstLast(bool First, bool Last) override;
    void UpdateCalendar() override;

    bool First() const { return FFirst; }
    void SetFirst(bool Value);
    bool Last() const { return FLast; }
    void SetLast(bool Value);
    bool StandAlone() const { return FStandAlone; }
    void SetStandAlone(bool Value);
    TDateTime CalendarStartDate() const { return FCalendarStartDate; }
    // Room kept free at the right end of the title row (a control of the
    // host lies over the frame's top right corner there): the next-month
    // button and the title stay left of it.
    int TitleRightInset() const { return FTitleRightInset; }
    void SetTitleRightInset(int Value);
    // The month and year the title stands for; the title shows it shortened
    // with an ellipsis when the room between the buttons is too small.
    QString Title() const { return FTitle; }

    // Takes the date part; nothing when it is the selected day, else moves
    // the month there and selects it. Every user action goes through here.
    void GoToDate(TDateTime Date);
    void UpdateSelection();
    // The header of a weekday (1 Sunday … 7 Saturday) from the program's
    // short day names.
    static QString DayHeaderText(int DayOfWeek);
    // The day a day cell stands for.
    TDateTime CellDate(int Col, int Row) const { return FCalendarStartDate + (Row - 1) * 7 + (Col - 1); }
    // Whether the cell is a day cell that shows its day.
    bool IsDayCell(int Col, int Row) const;

    // Lays out the title and the grid (column width, margins, row height).
    void FrameResize();
    void CalendarSGDrawCell(QPainter& Canvas, int Col, int Row, const QRect& Rect);
    // The colour a cell's text is drawn in (the drawing's steps 2, 3, 5 and 6).
    QColor CellFontColor(int Col, int Row) const;
    // The hint of a cell: text 2809 with the day's count, empty without items.
    QString CellHintText(int Col, int Row) const;
    // A click on a cell: true (and the day taken) for a day cell with text.
    bool CalendarSGSelectCell(int Col, int Row);
    void CalendarSGMouseMove(const QPoint& Pos);
    void CalendarSGMouseLeave();
    // The keys and the wheel of the table of user actions; true when handled.
    bool CalendarSGKey(int Key);
    void CalendarSGWheel(int Steps);
    // Drags: accepted over a shown day while the calendar module is the
    // main window's current module; the cell is kept for the drop frame.
    bool CalendarSGDragOver(const QPoint& Pos);
    void CalendarSGDragLeave();
    void CalendarSGDrop(const QPoint& Pos, const QString& IDs);

    void PrevMonthBtnClick();
    void NextMonthBtnClick();
    // The month menu: nine months around the shown one, opened so that the
    // middle item lies over the title.
    void DateLabMouseDown();
    QSize MIMeasureItem() const;
    void MIDrawItem(QPainter& Canvas, int Index, const QRect& Rect, bool Selected) const;
    void MIClick(int Index);
    // The month item Index of the menu shows.
    TDateTime MenuItemMonth(int Index) const;

    QLabel* DateLab = nullptr;
    QToolButton* PrevMonthBtn = nullptr;
    QToolButton* NextMonthBtn = nullptr;
    TCalendarGrid* CalendarSG = nullptr;
    QMenu* MonthsPM = nullptr;
    // The four 14 × 20 arrows: previous and next light, then dark.
    TImageList* TBXImageList1 = nullptr;

    int FDragCol = -1;
    int FDragRow = -1;
    int FHotCol = -1;
    int FHotRow = -1;
    // The middle menu item shows as chosen until the mouse moves from where
    // it was when the menu opened.
    bool FMenuMouseMoved = false;
    QPoint MenuMousePos() const { return FMenuMousePos; }

    // Makes the factory of ui/foundation give this frame.
    static void InstallFactory();

protected:
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void DrawArrowImages();
    int GridLeftMargin() const;
    void ShowTitle();

    TDateTime FMonth;
    TDateTime FSelectedDate;
    TDateTime FCalendarStartDate;
    bool FFirst = false;
    bool FLast = false;
    bool FStandAlone = false;
    bool FDarkImages = false;
    QPoint FMenuMousePos;
    QString FTitle;
    int FTitleRightInset = 0;
};
