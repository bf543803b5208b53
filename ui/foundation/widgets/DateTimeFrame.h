#pragma once
// A date with an optional time of day and an optional "has a date" check box,
// as one small frame: the cell editor of dates and the forms that pick a
// date-time use it. An empty value (0) is a cleared check box.

#include "core/utils/DateTime.h"

#include <QWidget>

class QCheckBox;
class QDateEdit;
class QTimeEdit;

class TDateTimeFrame : public QWidget {
public:
    explicit TDateTimeFrame(QWidget* Parent = nullptr);

    // 0 when the check box is shown and clear; else the date plus the time
    // picker's time of day.
    TDateTime DateTime() const;
    void SetDateTime(TDateTime Value);
    // An empty value starts the shown time picker at the current time rounded
    // to 10 minutes (else midnight).
    bool SetTime() const { return FSetTime; }
    void SetSetTime(bool Value) { FSetTime = Value; }
    // Tab keys stay with the frame's controls, which hand them to the form.
    bool WantTabs() const { return FWantTabs; }
    void SetWantTabs(bool Value) { FWantTabs = Value; }

    // Both pickers follow the check box.
    void EnableCBClick();

    QCheckBox* EnableCB;
    QDateEdit* DateDTP;
    QTimeEdit* TimeDTP;

protected:
    void focusInEvent(QFocusEvent* Event) override;
    bool focusNextPrevChild(bool Next) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void LayoutControls();

    bool FSetTime = false;
    bool FWantTabs = false;
};
