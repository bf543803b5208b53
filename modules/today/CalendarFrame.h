#pragma once
// TCalendarFrame: one month mini-calendar over QCalendarWidget, with the
// previous and next buttons by its place in a stack, days with items (the
// day summary of the item model) drawn bold, and events dropped on a day
// handed to OnDropToDate. The calendar module's navigator and the Today view
// use it through the factory of ui/foundation.

#include "ui/foundation/CalendarFrameHook.h"

class QCalendarWidget;
class QToolButton;
class QLabel;

class TCalendarFrame : public TCalendarFrameBase {
public:
    explicit TCalendarFrame(QWidget* Parent = nullptr);

    TDateTime Month() const override;
    void SetMonth(TDateTime Value) override;
    TDateTime SelectedDate() const override;
    void SetSelectedDate(TDateTime Value) override;
    void SetFirstLast(bool First, bool Last) override;
    void UpdateCalendar() override;

    bool First() const { return FFirst; }
    bool Last() const { return FLast; }
    QCalendarWidget* Calendar() const { return FCalendar; }
    QToolButton* PrevBtn() const { return FPrev; }
    QToolButton* NextBtn() const { return FNext; }
    // Days drawn bold by the last UpdateCalendar.
    int BoldDays() const { return FBoldDays; }

    // Makes the factory of ui/foundation give this frame.
    static void InstallFactory();

protected:
    void dragEnterEvent(class QDragEnterEvent* Event) override;
    void dropEvent(class QDropEvent* Event) override;

private:
    void ShowCaption();
    void StepMonth(int N);

    QCalendarWidget* FCalendar;
    QToolButton* FPrev;
    QToolButton* FNext;
    QLabel* FCaption;
    bool FFirst = true;
    bool FLast = true;
    bool FSetting = false;
    int FBoldDays = 0;
};
