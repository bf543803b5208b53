#include "modules/frames/TasksMoveDlg.h"

#include "core/items/Invitations.h"
#include "core/items/Reminder.h"
#include "core/settings/DateTimeFormats.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/widgets/TimeCombo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <cmath>

namespace {

template <class T> T* TasksMoveNew(QWidget* Parent, const char* Name, int Tag, int X, int Y, int W) {
    auto* w = new T(Parent);
    w->setObjectName(QString::fromLatin1(Name));
    if (Tag) SetTag(w, -Tag);
    w->setGeometry(X, Y, W, ScaleByDPI(22));
    return w;
}

double TasksMoveTimeOfDay(TDateTime Value) {
    return Value.Value() - std::floor(Value.Value());
}

double TasksMoveDate(TDateTime Value) {
    return std::floor(Value.Value());
}

// End first: the start then never lies after it, so neither setter clamps
// the other end.
void TasksMoveSetTimes(TBaseTask& Item, TDateTime Start, TDateTime End) {
    Item.SetEndTime(End);
    Item.SetStartTime(Start);
    Item.SetEndTime(End);
}

QList<qint64> TasksMoveIDs(const QString& Selected) {
    QList<qint64> ids;
    for (const QString& part : Selected.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (ok) ids << id;
    }
    return ids;
}

} // namespace

QStringList& TTasksMoveDialog::RunMemory() {
    static QStringList memory;
    return memory;
}

TDateTime TTasksMoveDialog::ShiftTime(TDateTime Value, int Unit, int Count) {
    if (Value.IsEmpty()) return Value;
    switch (Unit) {
    case 0: return Value.Value() + Count / 1440.0;
    case 1: return Value.Value() + Count / 24.0;
    case 2: return Value.Value() + Count;
    default: {
        // Calendar months keep the day, clamped to the month's length.
        const QDate date = TDateTime(TasksMoveDate(Value)).ToQDate();
        const QDate moved = Unit == 3 ? date.addMonths(Count) : date.addYears(Count);
        return TDateTime::FromQDate(moved).Value() + TasksMoveTimeOfDay(Value);
    }
    }
}

TTasksMoveDialog::TTasksMoveDialog(TBaseTaskList& Tasks, const QString& Selected, QWidget* Owner)
    : TParentModalForm(Owner), FTasks(&Tasks), FSelected(Selected) {
    setObjectName(QStringLiteral("TasksMoveDialog"));
    SetTag(this, -980);
    const int x = ScaleByDPI(12);
    const int col2 = ScaleByDPI(150);
    const int col3 = ScaleByDPI(230);
    const int col4 = ScaleByDPI(330);
    SetDatesRB = TasksMoveNew<QRadioButton>(this, "SetDatesRB", 981, x, ScaleByDPI(10), ScaleByDPI(300));
    SetDatesRB->setChecked(true);
    ChangeStartCB = TasksMoveNew<QCheckBox>(this, "ChangeStartCB", 878, x + ScaleByDPI(16), ScaleByDPI(38), ScaleByDPI(130));
    ChangeStartCB->setChecked(true);
    ClearStartCB = TasksMoveNew<QCheckBox>(this, "ClearStartCB", 987, x + ScaleByDPI(32), ScaleByDPI(64), ScaleByDPI(100));
    StartDateCB = TasksMoveNew<QCheckBox>(this, "StartDateCB", 2505, col2, ScaleByDPI(38), ScaleByDPI(76));
    StartDateCB->setChecked(true);
    StartDTP = TasksMoveNew<QDateEdit>(this, "StartDTP", 0, col3, ScaleByDPI(38), ScaleByDPI(96));
    StartDTP->setCalendarPopup(true);
    StartTimeCB = TasksMoveNew<QCheckBox>(this, "StartTimeCB", 2506, col2, ScaleByDPI(64), ScaleByDPI(76));
    StartTimeCB->setChecked(true);
    StartTimeCombo = TasksMoveNew<TMyTimeCombo>(this, "StartTimeCombo", 0, col3, ScaleByDPI(64), ScaleByDPI(80));
    StartClearBtn = TasksMoveNew<QPushButton>(this, "StartClearBtn", 0, col4, ScaleByDPI(64), ScaleByDPI(22));
    StartClearBtn->setText(QStringLiteral("\u00D7"));
    ChangeEndCB = TasksMoveNew<QCheckBox>(this, "ChangeEndCB", 886, x + ScaleByDPI(16), ScaleByDPI(92), ScaleByDPI(130));
    ClearEndCB = TasksMoveNew<QCheckBox>(this, "ClearEndCB", 987, x + ScaleByDPI(32), ScaleByDPI(118), ScaleByDPI(100));
    AllDayCB = TasksMoveNew<QCheckBox>(this, "AllDayCB", 887, x + ScaleByDPI(16), ScaleByDPI(146), ScaleByDPI(130));

    // The lower panel: the end's date and time, keep duration and the shift row.
    LowerPnl = new QWidget(this);
    LowerPnl->setObjectName(QStringLiteral("LowerPnl"));
    LowerPnl->setGeometry(0, ScaleByDPI(86), ScaleByDPI(370), ScaleByDPI(180));
    EndDateCB = TasksMoveNew<QCheckBox>(LowerPnl, "EndDateCB", 2505, col2, ScaleByDPI(6), ScaleByDPI(76));
    EndDateCB->setChecked(true);
    EndDTP = TasksMoveNew<QDateEdit>(LowerPnl, "EndDTP", 0, col3, ScaleByDPI(6), ScaleByDPI(96));
    EndDTP->setCalendarPopup(true);
    EndTimeCB = TasksMoveNew<QCheckBox>(LowerPnl, "EndTimeCB", 2506, col2, ScaleByDPI(32), ScaleByDPI(76));
    EndTimeCB->setChecked(true);
    EndTimeCombo = TasksMoveNew<TMyTimeCombo>(LowerPnl, "EndTimeCombo", 0, col3, ScaleByDPI(32), ScaleByDPI(80));
    EndClearBtn = TasksMoveNew<QPushButton>(LowerPnl, "EndClearBtn", 0, col4, ScaleByDPI(32), ScaleByDPI(22));
    EndClearBtn->setText(QStringLiteral("\u00D7"));
    KeepDurationCB = TasksMoveNew<QCheckBox>(LowerPnl, "KeepDurationCB", 982, x + ScaleByDPI(16), ScaleByDPI(86), ScaleByDPI(300));
    KeepDurationCB->setChecked(true);
    ShiftRB = TasksMoveNew<QRadioButton>(LowerPnl, "ShiftRB", 983, x, ScaleByDPI(114), ScaleByDPI(300));
    ShiftLab = TasksMoveNew<QLabel>(LowerPnl, "ShiftLab", 984, x + ScaleByDPI(16), ScaleByDPI(142), ScaleByDPI(70));
    ShiftEd = TasksMoveNew<QSpinBox>(LowerPnl, "ShiftEd", 0, x + ScaleByDPI(90), ScaleByDPI(140), ScaleByDPI(70));
    ShiftEd->setRange(1, 100000);
    ShiftUnitCB = TasksMoveNew<QComboBox>(LowerPnl, "ShiftUnitCB", 0, x + ScaleByDPI(166), ScaleByDPI(140), ScaleByDPI(84));
    DirectionCB = TasksMoveNew<QComboBox>(LowerPnl, "DirectionCB", 0, x + ScaleByDPI(256), ScaleByDPI(140), ScaleByDPI(90));
    OKBtn = NewDialogButton(this, QStringLiteral("OKBtn"), -10, true);
    CancelBtn = NewDialogButton(this, QStringLiteral("CancelBtn"), -11);

    // The two mode buttons live in different parents: one group by hand.
    connect(SetDatesRB, &QRadioButton::toggled, this, [this](bool On) {
        if (On) ShiftRB->setChecked(false);
        UpdateEnabled();
    });
    connect(ShiftRB, &QRadioButton::toggled, this, [this](bool On) {
        if (On) SetDatesRB->setChecked(false);
        UpdateEnabled();
    });
    for (QCheckBox* box : {ChangeStartCB, ClearStartCB, StartDateCB, StartTimeCB, ChangeEndCB, ClearEndCB, EndDateCB,
                           EndTimeCB, KeepDurationCB, AllDayCB})
        connect(box, &QCheckBox::clicked, this, [this] { UpdateEnabled(); });
    connect(StartClearBtn, &QPushButton::clicked, this, [this] { StartTimeCombo->SetNone(); });
    connect(EndClearBtn, &QPushButton::clicked, this, [this] { EndTimeCombo->SetNone(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        ApplyOK();
        done(mrOk);
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

bool TTasksMoveDialog::OnlyToDos() const {
    return FItemTypes == ItemTypeSetOf(itToDo);
}

bool TTasksMoveDialog::OnlyEvents() const {
    return FItemTypes == ItemTypeSetOf(itTask);
}

QList<QWidget*> TTasksMoveDialog::DirectBoxes() const {
    return {SetDatesRB, ChangeStartCB, ClearStartCB, StartDateCB, StartTimeCB, ClearEndCB, ChangeEndCB, AllDayCB};
}

void TTasksMoveDialog::Prepare() {
    LocalizeComponent(this);
    int options = Settings::TasksDate::Options.Get();
    // A value edited below -1 counts as never saved.
    if (options < -1) options = -1;
    if (options == 0)
        ShiftRB->setChecked(true);
    else if (options > 0) {
        SetDatesRB->setChecked(true);
        ChangeStartCB->setChecked(options & 1);
        ChangeEndCB->setChecked(options & 2);
        KeepDurationCB->setChecked(options & 4);
        AllDayCB->setChecked(options & 8);
    }
    for (QWidget* w : DirectBoxes())
        if (RunMemory().contains(w->objectName())) static_cast<QAbstractButton*>(w)->setChecked(true);

    if (!UIValues::Formats::UseSystem.Get()) SetDatePickerFormats(this);
    StartDTP->setDate(TDateTime::Today().ToQDate());
    EndDTP->setDate(TDateTime::Today().ToQDate());
    for (TMyTimeCombo* combo : {StartTimeCombo, EndTimeCombo}) {
        combo->SetHoursText(GetLangStr(902));
        combo->SetMinutesText(GetLangStr(903));
        combo->SetOKString(GetLangStr(10));
        combo->SetNowString(GetLangStr(63));
    }
    FItemTypes = 0;
    for (const qint64 id : TasksMoveIDs(FSelected)) FItemTypes |= ItemTypeSetOf(ItemTypeOfID(id));
    ClearStartCB->setVisible(OnlyToDos());
    ClearEndCB->setVisible(OnlyToDos());
    // A clear box remembered from to-dos must not clear the ends of events.
    if (!OnlyToDos()) {
        ClearStartCB->setChecked(false);
        ClearEndCB->setChecked(false);
    }
    AllDayCB->setVisible(!OnlyToDos());
    if (!OnlyEvents()) AllDayCB->setChecked(false);
    int height = ScaleByDPI(330);
    if (OnlyToDos()) {
        StartTimeCombo->SetNoneString(GetLangStr(899));
        EndTimeCombo->SetNoneString(GetLangStr(899));
        StartTimeCombo->SetNone();
        EndTimeCombo->SetNone();
    } else {
        ChangeEndCB->setText(GetLangStr(879));
        ChangeEndCB->move(ChangeEndCB->x(), ClearStartCB->y());
        ClearStartCB->hide();
        AllDayCB->move(AllDayCB->x(), ChangeEndCB->y() + ScaleByDPI(28));
        LowerPnl->move(LowerPnl->x(), ScaleByDPI(128) - ScaleByDPI(64) + ScaleByDPI(28));
        EndDateCB->move(EndDateCB->x(), EndDateCB->y());
        height = ScaleByDPI(281) + ScaleByDPI(40);
        StartClearBtn->hide();
        EndClearBtn->hide();
        // The next 10-minute mark, and an hour later.
        const double start = std::llround(TDateTime::Now().Value() * 144 + 0.5) / 144.0;
        StartTimeCombo->SetTime(TasksMoveTimeOfDay(start));
        EndTimeCombo->SetTime(TasksMoveTimeOfDay(start + 1 / 24.0));
    }
    ShiftUnitCB->clear();
    ShiftUnitCB->addItems(GetLangStrItems(904));
    while (ShiftUnitCB->count() < 5) ShiftUnitCB->addItem(QString());
    DirectionCB->clear();
    DirectionCB->addItems(GetLangStrItems(985));
    while (DirectionCB->count() < 2) DirectionCB->addItem(QString());
    UpdateEnabled();
    ShiftEd->setValue(qBound(1, Settings::TasksDate::MoveValue.Get(), 100000));
    const int unit = Settings::TasksDate::MoveUnit.Get();
    ShiftUnitCB->setCurrentIndex(unit >= 0 && unit <= 4 ? unit : 0);
    DirectionCB->setCurrentIndex(Settings::TasksDate::MoveBackward.Get() ? 1 : 0);
    const int w = ScaleByDPI(380);
    setFixedSize(w, height);
    OKBtn->setGeometry(w - ScaleByDPI(184), height - ScaleByDPI(36), ScaleByDPI(84), ScaleByDPI(26));
    CancelBtn->setGeometry(w - ScaleByDPI(94), height - ScaleByDPI(36), ScaleByDPI(84), ScaleByDPI(26));
}

void TTasksMoveDialog::UpdateEnabled() {
    const bool setDates = SetDatesRB->isChecked();
    AllDayCB->setEnabled(setDates && OnlyEvents());
    for (QWidget* w : {static_cast<QWidget*>(ShiftLab), static_cast<QWidget*>(ShiftEd),
                       static_cast<QWidget*>(ShiftUnitCB), static_cast<QWidget*>(DirectionCB)})
        w->setEnabled(!setDates);
    KeepDurationCB->setEnabled(setDates && !(ChangeStartCB->isChecked() && ChangeEndCB->isChecked()));
    // Keeping the duration, one end is set and the other follows.
    if (KeepDurationCB->isChecked() && (ChangeStartCB->isChecked() || ChangeEndCB->isChecked())) {
        ChangeStartCB->setEnabled(setDates && ChangeStartCB->isChecked());
        ChangeEndCB->setEnabled(setDates && !ChangeStartCB->isChecked());
    } else {
        ChangeStartCB->setEnabled(setDates);
        ChangeEndCB->setEnabled(setDates);
    }
    const bool allDay = AllDayCB->isChecked() && AllDayCB->isEnabled();
    const auto row = [&](QCheckBox* Change, QCheckBox* Clear, QCheckBox* Date, QCheckBox* Time, QDateEdit* Picker,
                         TMyTimeCombo* Combo, QPushButton* ClearBtn) {
        Clear->setEnabled(Change->isEnabled() && Change->isChecked());
        Date->setEnabled(Clear->isEnabled() && !Clear->isChecked());
        Time->setEnabled(Date->isEnabled() && !allDay);
        Picker->setEnabled(Date->isEnabled() && Date->isChecked());
        Combo->setEnabled(Time->isEnabled() && Time->isChecked());
        ClearBtn->setEnabled(Combo->isEnabled());
    };
    row(ChangeStartCB, ClearStartCB, StartDateCB, StartTimeCB, StartDTP, StartTimeCombo, StartClearBtn);
    row(ChangeEndCB, ClearEndCB, EndDateCB, EndTimeCB, EndDTP, EndTimeCombo, EndClearBtn);
}

void TTasksMoveDialog::ApplyOK() {
    const QList<qint64> ids = TasksMoveIDs(FSelected);
    // One question for all items: the first answer that is not "nothing to do".
    int answer = -1;
    for (const qint64 id : ids) {
        auto* item = static_cast<TBaseTask*>(FTasks->FindItem(id));
        if (!item) continue;
        answer = AskSendInvitations(item, false);
        if (answer != -1) break;
    }
    const bool setDates = SetDatesRB->isChecked();
    const int unit = ShiftUnitCB->currentIndex();
    const int count = (DirectionCB->currentIndex() == 1 ? -1 : 1) * ShiftEd->value();
    const double startDate = TDateTime::FromQDate(StartDTP->date()).Value();
    const double endDate = TDateTime::FromQDate(EndDTP->date()).Value();
    const double startClock = StartTimeCombo->HasTime() ? TasksMoveTimeOfDay(StartTimeCombo->Time()) : 0;
    const double endClock = EndTimeCombo->HasTime() ? TasksMoveTimeOfDay(EndTimeCombo->Time()) : 0;
    const bool keep = KeepDurationCB->isChecked();
    for (const qint64 id : ids) {
        auto* item = static_cast<TBaseTask*>(FTasks->FindItem(id));
        if (!item) continue;
        const bool toDo = item->OwnKind() == itToDo;
        TDateTime start = item->StartTime();
        TDateTime end = item->EndTime();
        if (setDates) {
            double duration = (!start.IsEmpty() && !end.IsEmpty()) ? end.Value() - start.Value() : -1;
            if (AllDayCB->isEnabled()) item->SetAllDay(AllDayCB->isChecked());
            if (ChangeStartCB->isEnabled() && ChangeStartCB->isChecked()) {
                const TDateTime oldStart = start;
                if (ClearStartCB->isChecked())
                    start = 0;
                else if (StartDateCB->isChecked())
                    start = startDate + (StartTimeCB->isChecked() ? startClock : TasksMoveTimeOfDay(oldStart));
                else if (StartTimeCB->isChecked())
                    start = TasksMoveDate(oldStart) + startClock;
                if (!ClearStartCB->isChecked() && keep && duration >= 0) {
                    end = start.Value() + duration;
                    if (toDo && TasksMoveTimeOfDay(end) == 0 && TasksMoveTimeOfDay(oldStart) != 0)
                        end = end.Value() + 1;
                }
                TasksMoveSetTimes(*item, start, end);
                if (start.Value() != oldStart.Value() && !oldStart.IsEmpty() && !start.IsEmpty())
                    item->Reminders().ChangeTime(start.Value() - oldStart.Value());
            }
            if (ChangeEndCB->isEnabled() && ChangeEndCB->isChecked()) {
                const TDateTime oldEnd = end;
                if (ClearEndCB->isChecked())
                    end = 0;
                else {
                    const double date = EndDateCB->isChecked() ? endDate : TasksMoveDate(oldEnd);
                    const double clock = EndTimeCB->isChecked() ? endClock : TasksMoveTimeOfDay(oldEnd);
                    if (toDo && clock == 0) {
                        // An empty time ends the to-do at the following midnight.
                        end = date + 1;
                        if (duration >= 0 && TasksMoveTimeOfDay(oldEnd) != 0) duration += 1;
                    } else
                        end = date + clock;
                    if (keep && duration >= 0) start = end.Value() - duration;
                }
                TasksMoveSetTimes(*item, start, end);
                if (end.Value() != oldEnd.Value() && !oldEnd.IsEmpty() && !end.IsEmpty())
                    item->Reminders().ChangeTime(end.Value() - oldEnd.Value());
            }
        } else {
            const TDateTime newStart = ShiftTime(start, unit, count);
            const TDateTime newEnd = ShiftTime(end, unit, count);
            TasksMoveSetTimes(*item, newStart, newEnd);
            const double delta = !start.IsEmpty() ? newStart.Value() - start.Value() : newEnd.Value() - end.Value();
            if (delta != 0) item->Reminders().ChangeTime(delta);
        }
        if (answer == 6 && HasParticipantsToInvite(item)) {
            const QString addresses = GetParticipantAddresses(item, false);
            if (!addresses.isEmpty()) {
                item->Store(false);
                MailICalendarUpdate(item, addresses, item->idParent() != 0);
            }
        }
    }
    QStringList memory;
    for (QWidget* w : DirectBoxes())
        if (static_cast<QAbstractButton*>(w)->isChecked()) memory << w->objectName();
    RunMemory() = memory;
    if (!setDates)
        Settings::TasksDate::Options = 0;
    else {
        const int sum = (ChangeStartCB->isChecked() ? 1 : 0) + (ChangeEndCB->isChecked() ? 2 : 0) +
                        (KeepDurationCB->isChecked() ? 4 : 0) + (AllDayCB->isChecked() ? 8 : 0);
        Settings::TasksDate::Options = sum == 0 ? 3 : sum;
    }
    Settings::TasksDate::MoveValue = ShiftEd->value();
    Settings::TasksDate::MoveUnit = unit;
    Settings::TasksDate::MoveBackward = DirectionCB->currentIndex() == 1;
}

bool ShowTasksMoveDialog(TBaseTaskList& List, const QString& Selected) {
    TTasksMoveDialog dialog(List, Selected, nullptr);
    dialog.Prepare();
    return dialog.ShowParentModal() == mrOk;
}
