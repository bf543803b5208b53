#pragma once
// The time-of-day field of the editor dialogs: TMyTimeCombo, an editable
// combo box whose text shows hours and minutes in the program's time format
// and is edited part by part with the keyboard, and TTimeSelector, its
// drop-down grid of hours and minutes with optional None, Now and OK
// buttons. The combo owns the grid; the grid never takes the focus, so the
// keys typed while it is open stay the combo's. An empty text means "no time".

#include "core/utils/DateTime.h"

#include <QComboBox>
#include <QString>
#include <QWidget>
#include <functional>

class TMyTimeCombo;

// The grid: a frameless top-level of the combo, shown without activation.
class TTimeSelector : public QWidget {
public:
    explicit TTimeSelector(TMyTimeCombo* Combo);

    // Classic layout: width of an hour column, of the minute column, row
    // height. New layout: HWidth is the width of the title column.
    int HWidth = 0;
    int MWidth = 0;
    int THeight = 0;
    // Whether the last press may close the grid.
    bool CanClose = false;
    // Titles of the hour and minute areas.
    QString HoursChar = QStringLiteral("H");
    QString MinutesChar = QStringLiteral("M");

    int HoursValue() const { return FHoursValue; }
    int MinutesValue() const { return FMinutesValue; }
    // Clamped; an unchanged value does nothing while the combo shows a time,
    // otherwise the grid repaints and the event fires.
    void SetHoursValue(int Value);
    void SetMinutesValue(int Value);
    // Both values at once, without events.
    void SetValuesSilently(int Hours, int Minutes);

    std::function<void()> OnHoursChanged;
    std::function<void()> OnMinutesChanged;

    bool NewLook() const { return FNewLook; }
    void SetNewLook(bool Value);

    QString NoneString() const { return FNoneString; }
    QString OKString() const { return FOKString; }
    QString NowString() const { return FNowString; }
    void SetButtonTexts(const QString& None, const QString& OK, const QString& Now);

    // Reads the program's AM and PM texts, separator and hour format, and
    // works out the size of the current layout (fixed on the widget).
    void UpdateSize();
    // Whether the hour format is a 12-hour one (the program's long time
    // format holds "AMPM").
    bool TwelveHours() const { return FTwelveHours; }

    // Places of the new layout, in widget coordinates (tests use them).
    QRect HourCellRect(int Hour) const;   // 0..23; in 12-hour format by Hour mod 12
    QRect MinuteCellRect(int Index) const; // minutes 5 × Index
    QRect AMRect() const;
    QRect PMRect() const;
    QRect OKRect() const;
    QRect NoneRect() const;
    QRect NowRect() const;

protected:
    bool event(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    // While shown: presses outside the combo and the grid, and moves or
    // deactivation of the combo's window, close the grid.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    friend class TMyTimeCombo;
    int S(int N) const;
    bool ComboShowsTime() const;
    QString HourLabel(int Hour) const;
    QFont CanvasFont() const;
    QFont ButtonFont() const;
    int ButtonTextWidth(const QString& Text) const;
    void PaintClassic(QPainter& P);
    void PaintNew(QPainter& P);
    void PaintButton(QPainter& P, const QRect& R, const QString& Text, bool Hot);
    void PressClassic(const QPoint& At);
    void PressNew(const QPoint& At);
    void PressNone();
    void PressNow();
    // As a double click: closes when the press allowed it.
    void DoubleClicked();
    void TrackButtons(const QPoint& At);

    TMyTimeCombo* FCombo;
    QString FAMString = QStringLiteral("AM");
    QString FPMString = QStringLiteral("PM");
    QString FHourFormat = QStringLiteral("h");
    bool FTwelveHours = false;
    int FHoursValue = 0;
    int FMinutesValue = 0;
    bool FNewLook = false;
    bool FMouseWasInNone = false;
    bool FMouseWasInOK = false;
    bool FMouseWasInNow = false;
    QString FNoneString;
    QString FOKString;
    QString FNowString;
};

class TMyTimeCombo : public QComboBox {
public:
    explicit TMyTimeCombo(QWidget* Parent = nullptr);
    ~TMyTimeCombo() override;

    // The part being edited: 0 none, 1 hours, 2 minutes, 3 AM/PM.
    int EditMode();
    void SetEditMode(int Value);

    bool CloseOnMinutes = false; // stored only

    TTimeSelector* PickList() const { return FPickList; }

    // The date part of the stored value plus the grid's time.
    TDateTime Time() const;
    // An unchanged value does nothing; while the combo has the focus the
    // change is reported when it leaves, otherwise at once.
    void SetTime(TDateTime Value);
    // No time: the grid at 0:00, Time 0, the text empty.
    void SetNone();
    // Whether a time is shown (the text is not empty).
    bool HasTime() const;

    QString NoneString() const { return FNoneString; }
    QString OKString() const { return FOKString; }
    QString NowString() const { return FNowString; }
    void SetNoneString(const QString& Value) { FNoneString = Value; }
    void SetOKString(const QString& Value) { FOKString = Value; }
    void SetNowString(const QString& Value) { FNowString = Value; }

    // Titles of the grid's areas; the "Char" forms take their first character.
    QString HoursChar() const { return FPickList->HoursChar.left(1); }
    QString MinutesChar() const { return FPickList->MinutesChar.left(1); }
    void SetHoursChar(const QString& Value) { SetHoursText(Value.left(1)); }
    void SetMinutesChar(const QString& Value) { SetMinutesText(Value.left(1)); }
    QString HoursText() const { return FPickList->HoursChar; }
    QString MinutesText() const { return FPickList->MinutesChar; }
    void SetHoursText(const QString& Value);
    void SetMinutesText(const QString& Value);

    bool NewLook() const { return FPickList->NewLook(); }
    void SetNewLook(bool Value);

    std::function<void()> OnChange;

    // The format settings' time text of Hours and Minutes.
    QString TimeText(int Hours, int Minutes) const;
    // Refreshes the formats and the text from the grid's time, then selects
    // the current part.
    void SetTextValue();
    void SelectPart();
    // Drops the grid down (placed below the combo, or above it near the
    // bottom of the screen) or, when shown, keeps it; closing hides it.
    void MyDropDown();
    void MyCloseUp();
    bool GridShown() const;

    // Whether the format settings' time format is a 12-hour one.
    bool TwelveHours() const;

    void showPopup() override;
    void hidePopup() override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    friend class TTimeSelector;
    void HoursChanged();
    void MinutesChanged();
    void UpdateFormat();
    // False for the keys left to the form (Tab, Escape without the grid).
    bool HandleKey(QKeyEvent* Event);
    void HandleKeyDown(int Key, Qt::KeyboardModifiers Modifiers);
    void HandleChar(QChar C);
    void Paste();
    void ClearTime();
    void SetGridHours(int Value);
    void SetGridMinutes(int Value);
    void ReportChange();
    void LineEditFocusIn(Qt::FocusReason Reason);
    void LineEditFocusOut();
    void LineEditPressed();

    int FEditMode = 0;
    bool FirstNumber = true;
    // The hours were complete and the minutes took over on their own: the
    // separator the user types next only confirms that move.
    bool FSeparatorDue = false;
    QString FTimeFormat;
    QChar FTimeSeparator = QLatin1Char(':');
    QString FAMString = QStringLiteral("AM");
    QString FPMString = QStringLiteral("PM");
    TTimeSelector* FPickList = nullptr;
    TDateTime FTime;
    bool FChanged = false;
    bool FMouseDown = false;
    bool FDestroying = false;
    QString FNoneString;
    QString FOKString;
    QString FNowString;
};
