// The event editor's store: the Meet precondition, the participants'
// bookkeeping, the busy-time check, the fields into the event and the
// writing of a single event, an occurrence, the whole series, or this and
// the following occurrences.
#include "modules/calendar/TaskDialog.h"

#include "modules/calendar/ParticipantsField.h"
#include "modules/calendar/weather/LocationField.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Calendar.h"
#include "core/items/CalendarRoutines.h"
#include "core/items/Category.h"
#include "core/items/Invitations.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ItemTables.h"
#include "core/items/Links.h"
#include "core/items/Participant.h"
#include "core/items/Reminder.h"
#include "core/items/SyncInfo.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/items/TextTooLong.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "modules/calendar/TasksForm.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/LinksPanel.h"
#include "ui/foundation/widgets/TimeCombo.h"
#include "ui/shell/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QAbstractItemView>
#include <algorithm>
#include <cmath>

namespace {

IMainWindow* TaskStoreMainForm() {
    return ShellMainWindow();
}

// All messages and questions of the store go through here, so a Message service, when set, takes
// the place of the message box throughout.
int TaskStoreMessage(QWidget* Owner, const QString& Text, const QString& Caption, int Flags) {
    TTaskDialogServices& services = TaskDialogServices();
    if (services.Message) return services.Message(Owner, Text, Caption, Flags);
    return ShowMessageBoxOwned(Owner, Text, Caption, Flags);
}

// Whether the typed title fits its column; else the user is told why. The
// location box is cut to its column when it is taken over.
bool TaskTitleFits(QWidget* Owner, TTagEditFrame& TitleEd) {
    try {
        // An over-long title is reported by an exception whose text is shown to the user. The
        // focus then goes to the title, and the false result makes OKBtnClick stop.
        CheckColumnText(TitleEd.GetText(), TaskTitleChars);
    } catch (const ETextTooLong& E) {
        TaskStoreMessage(Owner, E.Message(), GetLangStr(80), MB_OK | MB_ICONERROR);
        TitleEd.setFocus();
        return false;
    }
    return true;
}

// The CheckOnline service answers when it is set; otherwise the program's own check does.
bool TaskStoreOnline() {
    TTaskDialogServices& services = TaskDialogServices();
    return services.CheckOnline ? services.CheckOnline() : CheckOnline(false);
}

// An event of the conflict check, reduced to what the sweep reads.
struct TBusySpan {
    // Start and End are day numbers with the time of day as the fraction, the form the sweep
    // compares directly.
    double Start;
    double End;
    bool Busy;
};

} // namespace

// A database name without a server part counts as a local database, and ApplyFieldsToTask then
// leaves access rights alone.
bool TaskDialogOnServer(TDB& DB) {
    return !ExtractDBServer(DB.DatabaseName()).isEmpty();
}

// ---- the Meet precondition ----------------------------------------------------------------

bool TTaskDialog::GoogleMeetPrecondition(bool& MeetNeeded) {
    TTask& task = *FTask;
    MeetNeeded = false;
    // Without a stored meeting and without a tick there is nothing to add or remove. A stored
    // meeting with the tick taken off goes on, because the removal needs the service too.
    if (task.GoogleMeeting().isEmpty() && !GoogleMeetCB->isChecked()) return true;
    if (!TaskStoreOnline()) {
        const QSignalBlocker block(GoogleMeetCB);
        // Offline, the tick goes back to what the event really has, and the false result stops the
        // store.
        GoogleMeetCB->setChecked(!task.GoogleMeeting().isEmpty());
        return false;
    }
    TTaskDialogServices& services = TaskDialogServices();
    const qint32 idCalendar = task.idCalendar();
    bool google = false;
    if (services.IsGoogleCalendar) google = services.IsGoogleCalendar(*FDB, idCalendar);
    else {
        // With no calendar list or an unknown calendar the account becomes 0, and the calendar is
        // treated as not being Google's.
        const qsizetype at = FCalendars ? FCalendars->IndexOfCalendar(qint64(idCalendar)) : -1;
        const qint32 account = at >= 0 ? FCalendars->Get(at)->idAccount() : 0;
        google = account > 0 &&
                 FDB->ReadFieldAsInteger(QStringLiteral("select SyncType from ThreadView where idThread=:P0"),
                                         account) == int(stGoogle);
    }
    if (!google) {
        // An event in another kind of calendar needs the user's own Meet authorisation. The
        // question is asked when no valid token is reported, and only a yes starts the
        // authorisation.
        TTasksFormParts& parts = TasksFormParts();
        bool authorized = parts.CheckGoogleMeetToken && parts.CheckGoogleMeetToken(*FDB);
        if (!authorized &&
            TaskStoreMessage(this, GetLangStr(979), GetLangStr(81), MB_YESNO | MB_ICONWARNING) == IDYES)
            authorized = parts.GoogleMeetAuthorize && parts.GoogleMeetAuthorize(*FDB);
        if (!authorized) {
            {
                const QSignalBlocker block(GoogleMeetCB);
                // Refused or failed, so the tick is turned back to its state before the user's
                // click, with signals blocked to keep handlers out of it.
                GoogleMeetCB->setChecked(!GoogleMeetCB->isChecked());
            }
            TaskStoreMessage(this, GetLangStr(978), GetLangStr(80), MB_OK | MB_ICONERROR);
            return false;
        }
    }
    // Set for adding and removing alike; OKBtnClick passes the tick along after the store to tell
    // the two apart.
    MeetNeeded = true;
    return true;
}

// ---- the busy-time check ----------------------------------------------------------------

int TTaskDialog::CheckConflicts() {
    // Returns 0 for no conflict, -1 when a busy event is in the way, and -2 when this event is
    // itself busy and overlaps any other. It reads times and busy flag from the event, so
    // OKBtnClick must set those first.
    TDB& db = *FDB;
    const bool series = (FRepeatEnabled && RepeatCB->isChecked()) || FFutureIncl;
    const bool allDay = FTask->AllDay();
    const double duration = FTask->EndTime().Value() - FTask->StartTime().Value();
    if (series) {
        // For this and the following occurrences the rule belongs to the master, so its dates have
        // to be worked out from the master's start and not from the edited occurrence.
        if (FFutureIncl && FTask->idParent() != 0 && FTask->idParent() != FTask->idItem()) {
            TTask* master = static_cast<TTask*>(FTasks->FindItem(FTask->idParent()));
            if (!master) {
                const qsizetype before = FTasks->Count();
                FTasks->Load(QString::number(FTask->idParent()));
                // A grown count shows that the load found the master, which is then the last item
                // in the list.
                if (FTasks->Count() > before) master = FTasks->Get(FTasks->Count() - 1);
            }
            if (!master) return 0;
            // A start date of 0 means the window holds no rule yet, so the master's is loaded and
            // copied.
            if (FRepeatInfo->StartDate().Value() == 0) {
                master->RepeatInfo().Load();
                FRepeatInfo->Assign(master->RepeatInfo());
            }
            // The master's start is moved by as much as the edited occurrence was, and the time of
            // day is cut off. An occurrence moved from the 10th to the 12th turns a series start
            // on the 1st into the 3rd.
            FRepeatInfo->SetStartDate(
                std::floor(FTask->StartTime().Value() - FStartTime.Value() + master->StartTime().Value()));
        } else {
            FRepeatInfo->SetStartDate(std::floor(FTask->StartTime().Value()));
        }
        const std::vector<TDateTime>& dates = FRepeatInfo->Dates();
        // A rule without dates has no occurrence that could meet anything.
        if (dates.empty()) return 0;
        const double timeOfDay = FTask->StartTime().TimePart().Value();
        const qint64 parent = FTask->idParent();
        // The live events of every calendar in the rule's range, private ones
        // included (as an event list over the range would load them), read
        // as the few columns the sweep needs.
        std::vector<TBusySpan> spans;
        const qint64 own = FTask->idItem();
        // Only a busy event can be hit by a free one; the series' own
        // occurrences are left out by the engine already.
        QString sql = QStringLiteral(
            "select StartTime,EndTime,Exclusive,AllDay,idTask,idParent from TaskFullView where "
            "(EndTime>:P0 or EndTime=:P1 and EndTime=StartTime) and StartTime<:P2 and Status=0");
        if (!FTask->Exclusive()) sql += QStringLiteral(" and Exclusive>0");
        // The null test is needed because a comparison with null is not true in SQL, and events
        // without a parent would otherwise drop out.
        if (parent != 0) sql += QStringLiteral(" and (idParent is null or idParent<>:P3)");
        TSQL& q = *db.PrepareReadSQL(sql);
        // The first date is bound twice: once for events that end after it, and once for events of
        // no length lying exactly on it, which the first condition misses.
        q.Params()[0].SetAsDateTime(dates.front());
        q.Params()[1].SetAsDateTime(dates.front());
        // The range ends where the last occurrence ends, not where its day begins. A last date of
        // 46000 with time 0.5 and length 0.25 gives 46000.75.
        q.Params()[2].SetAsDateTime(TDateTime(dates.back().Value() + timeOfDay + duration));
        // The fourth parameter exists only when the parent condition was added to the text above.
        if (parent != 0) q.Params()[3].SetAsInt64(parent);
        q.ExecQuery();
        while (!q.Eof()) {
            const qint64 id = q.Fields(4).AsInt64();
            const qint64 itsParent = q.Fields(5).IsNull() ? 0 : q.Fields(5).AsInt64();
            const bool itsAllDay = q.Fields(3).AsInteger() > 0;
            // The test on the parent's id catches the master, which can have no parent and so pass
            // the query. All-day events are compared with all-day events, and timed ones with
            // timed ones.
            if (id != own && !(parent != 0 && (itsParent == parent || id == parent)) && itsAllDay == allDay)
                spans.push_back({q.Fields(0).AsDateTime().Value(), q.Fields(1).AsDateTime().Value(),
                                 q.Fields(2).AsInteger() > 0});
            q.Next();
        }
        q.Close();
        // Sorted once, then one sweep over the ascending occurrence intervals.
        std::sort(spans.begin(), spans.end(), [](const TBusySpan& A, const TBusySpan& B) { return A.Start < B.Start; });
        // Holds the events that start before the current occurrence ends and have not ended by its
        // start. Since events and dates both ascend, each event enters and leaves once.
        std::vector<const TBusySpan*> active;
        size_t next = 0;
        // With the following occurrences included, those before the edited day are not checked.
        // The huge negative value lets all dates through otherwise.
        const double from = FFutureIncl ? std::floor(FTask->StartTime().Value()) : -1e18;
        for (const TDateTime date : dates) {
            if (date.Value() < from) continue;
            const double s = std::floor(date.Value()) + timeOfDay;
            const double e = s + duration;
            while (next < spans.size() && spans[next].Start < e) active.push_back(&spans[next++]);
            // An event ending at or before this start cannot meet a later occurrence either. One
            // that ends at 10:00 does not conflict with an occurrence starting at 10:00.
            active.erase(std::remove_if(active.begin(), active.end(), [s](const TBusySpan* A) { return A->End <= s; }),
                         active.end());
            for (const TBusySpan* a : active)
                if (a->End > s && e > a->Start) {
                    // The first hit decides and ends the sweep. A free event in the way matters
                    // only if the edited one is busy.
                    if (a->Busy) return -1;
                    if (FTask->Exclusive()) return -2;
                }
        }
        return 0;
    }
    const TDateTime start = FTask->StartTime(), end = FTask->EndTime();
    // A single event is checked by two counts, with its own id handed over. Busy events are tested
    // first, so -1 wins over -2.
    if (CountExclusiveTasks(db, start, end, FTask->idItem(), allDay, FTask->idCalendar()) >= 1) return -1;
    if (FTask->Exclusive() && CountOverlappingTasks(db, start, end, FTask->idItem(), allDay, FTask->idCalendar()) > 0)
        return -2;
    return 0;
}

// ---- the fields into the event ------------------------------------------------------------

void TTaskDialog::ApplyFieldsToTask() {
    // Runs after OKBtnClick has set the times, because the reminder times below are worked out
    // from the event's start.
    TTask& task = *FTask;
    const QString title = TitleEd->GetText();
    // The setter is skipped for an equal title, so storing without an edit does not touch the
    // field. The text below follows the same rule.
    if (title != task.TitleHTML()) task.SetTitleHTML(title);
    const QString text = TextMem->GetText();
    if (text != task.TextHTML()) task.SetTextHTML(text);
    // The list runs from high to low: entry 0 gives 3 and entry 3 gives 0. No selection (-1) is
    // bounded to 0 and so gives 3 as well.
    task.SetPriority(3 - qBound(0, PriorityCB->currentIndex(), 3));
    const int status = StatusCB->currentIndex();
    // Only the first two entries are taken over as a status; another index leaves status and
    // access as they are.
    if (status >= 0 && status < 2) {
        task.SetStatus(TItemStatus(status));
        if (TaskDialogOnServer(*FDB)) {
            quint64 read = 0, write = 0;
            FDB->GetNewItemAccess(read, write);
            // The read rights stay as the event has them. Read-only clears the write rights, and
            // otherwise they go to the database's rights for new items.
            FDB->SetNewItemAccess(task.Access(), ReadOnlyCB->isChecked() ? 0 : write);
        }
    }
    task.SetStatusReadOnly(ReadOnlyCB->isChecked());
    // A location longer than its column is cut to the column.
    task.SetLocation(LocationCB->currentText().left(120));
    // The row carries the category: a changed one makes the event changed.
    if (task.Category().idCategory() != FidCategory) {
        task.Category().SetidCategory(FidCategory);
        task.SetModified(true);
    }
    // Reminders from the rows: a row on "none" drops its reminder.
    for (QWidget* row : ReminderRowList()) {
        TReminder* r = RowReminder(row);
        auto* box = row->findChild<QComboBox*>();
        if (!r || !box) continue;
        const int index = box->currentIndex();
        if (index <= 0) {
            // A reminder is removed only if the list still knows its id, and the list is marked as
            // changed so that the removal is stored.
            if (task.HasReminders() && task.Reminders().IndexOfReminder(r->idReminder()) >= 0) {
                task.Reminders().Remove(r);
                task.Reminders().SetModified(true);
            }
            continue;
        }
        const qint64 seconds = box->itemData(index).toLongLong();
        // The lead is applied to the new start, so a moved event takes its reminders along. With
        // 900 seconds, a start moved from 10:00 to 14:00 gives 13:45.
        r->SetTime(task.StartTime().Value() - seconds / 86400.0);
    }
    task.SetCompletion(qBound(-1, GetCompletion(), 100));
    const int cal = CalendarsCB->currentIndex();
    // An entry without a calendar id, or no selection, leaves the event in its calendar.
    if (cal >= 0 && CalendarsCB->itemData(cal).isValid()) task.SetidCalendar(CalendarsCB->itemData(cal).toInt());
    // Links to other items are written with the event's row.
    if (task.HasNonTextLinks() && task.GetNonTextLinks().Modified) task.SetModified(true);
}

// ---- writing ------------------------------------------------------------------------------

bool TTaskDialog::SpreadNeeded() const {
    // When this is false for a spread, OKBtnClick writes nothing at all to the series, though the
    // steps after the store still run.
    TTask& task = *FTask;
    // Reminders edited in the window count as the event's own: a changed lead
    // must reach the series. (The list's own flag is set by filling the rows.)
    return task.Modified() || task.Category().Modified() ||
           (task.HasParticipants() && task.Participants().Modified()) ||
           (task.HasNonTextLinks() && task.GetNonTextLinks().Modified) || FReminderModified;
}

void TTaskDialog::WriteSpread() {
    TTask& task = *FTask;
    const qint64 parent = task.idParent();
    // The other plain occurrences in one read, unordered (the list holds the
    // master and the edited event already).
    if (parent != 0) {
        // Occurrences with another Repeating value are left out: they no longer follow the series
        // and keep their own fields. The master and the edited event are excluded so they do not
        // enter the list twice.
        TSQL& q = *FDB->PrepareReadSQL(
            QStringLiteral("select %1 from %2 where idParent=:P0 and Repeating=1 and idTask<>:P1 and idTask<>:P2 "
                           "and Status=0")
                .arg(ItemLoadFields(itTask), ItemLoadTable(itTask)));
        q.Params()[0].SetAsInt64(parent);
        q.Params()[1].SetAsInt64(parent);
        q.Params()[2].SetAsInt64(task.idItem());
        q.ExecQuery();
        FTasks->LoadFromSQL(q);
        q.Close();
    }
    task.SetRepeating(1);
    // Occurrences before the edited one's old start are set to 2. The loop below skips everything
    // that is not 1, so the earlier ones keep their fields and leave the plain series.
    if (FFutureIncl)
        for (qsizetype i = 0; i < FTasks->Count(); ++i) {
            TTask* t = FTasks->Get(i);
            if (t != &task && t->StartTime().Value() < FStartTime.Value() && t->Repeating() != 0) t->SetRepeating(2);
        }
    // The shift is in whole days, taken between the new start and the start before the edit. From
    // Monday 10:00 to Wednesday 14:00 it is 2, and the new time of day is carried separately.
    const double dayShift = std::floor(task.StartTime().Value()) - std::floor(FStartTime.Value());
    const double oldLength = FEndTime.Value() - FStartTime.Value();
    const double timeOfDay = task.StartTime().TimePart().Value();
    // Read once, so that all occurrences are measured against the same moment when past reminders
    // are dropped.
    const double now = TDateTime::Now().Value();
    const bool linksChanged = task.HasNonTextLinks() && task.GetNonTextLinks().Modified;
    const QString title = task.TitleHTML(), text = task.TextHTML(), tags = task.GetTags();
    for (qsizetype i = 0; i < FTasks->Count(); ++i) {
        TTask* t = FTasks->Get(i);
        // The edited event already has its fields from ApplyFieldsToTask. It stays in the list and
        // is written by the common store at the end.
        if (t == &task || t->Repeating() != 1) continue;
        // Without the following occurrences included, the times are the same as before, as a
        // changed time takes the path through WriteSingle. Each occurrence then keeps its own
        // times.
        if (FFutureIncl) {
            const double start = std::floor(t->StartTime().Value()) + timeOfDay + dayShift;
            t->SetStartTime(start);
            t->SetEndTime(start + oldLength);
        }
        if (t->TitleHTML() != title) t->SetTitleHTML(title);
        if (t->TextHTML() != text) t->SetTextHTML(text);
        // Only what differs is set, so an occurrence is written for what changed.
        if (t->Location() != task.Location()) t->SetLocation(task.Location());
        if (t->Priority() != task.Priority()) t->SetPriority(task.Priority());
        if (t->Category().idCategory() != task.Category().idCategory()) {
            t->Category().SetidCategory(task.Category().idCategory());
            t->SetModified(true);
        }
        if (t->Exclusive() != task.Exclusive()) t->SetExclusive(task.Exclusive());
        if (t->idCalendar() != task.idCalendar()) t->SetidCalendar(task.idCalendar());
        if (t->GetTags() != tags) t->SetTags(tags);
        if (t->Access() != task.Access()) t->SetAccess(task.Access());
        if (t->GetStatusReadOnly() != task.GetStatusReadOnly()) t->SetStatusReadOnly(task.GetStatusReadOnly());
        t->SetRepeating(1);
        // Reminders follow the occurrence's start; past ones are dropped. They
        // are rewritten when they were edited or the occurrences moved.
        if (FReminderModified || FFutureIncl) {
            TReminderList& own = t->Reminders();
            // The old reminders are cleared first, so an occurrence ends up with just the copies,
            // or with none if the event has none.
            own.Clear();
            if (task.HasReminders()) {
                // The distance between the two starts moves each reminder along. A reminder at
                // 09:45 for 10:00, copied to the occurrence a week later, is shifted by 7 days to
                // 09:45 there.
                const double shift = t->StartTime().Value() - task.StartTime().Value();
                for (qsizetype r = 0; r < task.Reminders().Count(); ++r) {
                    const TReminder* from = task.Reminders().Get(r);
                    // Time 0 means no reminder. Shifted, it would turn into a meaningless date.
                    if (from->Time().Value() == 0) continue;
                    const double time = from->Time().Value() + shift;
                    if (time < now) continue;
                    TReminder* copy = own.AddNew();
                    copy->Assign(*from, false);
                    // Set after Assign, which would otherwise put its values over the shifted
                    // time.
                    copy->SetTime(time);
                }
            }
            own.SetModified(true);
        }
        // The links to other items follow the event's (rewritten only when they changed).
        if (linksChanged) {
            t->GetNonTextLinks().Assign(task.GetNonTextLinks(), false);
            t->GetNonTextLinks().Modified = true;
            t->SetModified(true);
        }
        // Participants are handed on by their own field, which knows what changed in them.
        Partic->SpreadToOccurrence(*t, task);
    }
    // One store of the list writes the edited event and its occurrences together, after all of
    // them have been changed.
    FTasks->Store(false, true);
}

void TTaskDialog::WriteSingle(bool OrigRepeatingIs2) {
    TTask& task = *FTask;
    TDB& db = *FDB;
    // Rule and event are written in one transaction, so a stored rule is not committed without its
    // event. If a store throws, Commit is not reached.
    TWriteTransaction tr(db);
    // An occurrence whose Repeating was 2 stands apart from its series, so saving it must not
    // write or delete the series' rule.
    if (FRepeatEnabled && (task.Modified() || FModified) && !OrigRepeatingIs2) {
        if (RepeatCB->isChecked()) {
            // The rule belongs to the master. An edited occurrence therefore takes the master's
            // id, and the store below writes the master's row.
            if (task.idParent() != 0 && task.idParent() != task.idItem()) task.SetidItem(task.idParent());
            task.SetLastChanged(TDateTime::Now());
            FRepeatInfo->Store(true);
            if (TaskDialogServices().AfterRuleWritten) TaskDialogServices().AfterRuleWritten();
        } else if (task.idParent() != 0) {
            // The repeat was switched off: the rule is deleted and the event becomes a single one,
            // with neither a parent nor a repeating state.
            FRepeatInfo->Delete(true);
            task.SetidParent(0);
            task.SetRepeating(0);
        }
    }
    task.Store(true);
    tr.Commit();
}

// ---- the store run --------------------------------------------------------------------------

void TTaskDialog::OKBtnClick(QObject* Sender) {
    // The key or click belongs to an open drop-down list.
    if ((LocationCB->view() && LocationCB->view()->isVisible()) || (Partic && Partic->ListOpen())) return;
    if (!FTask || !FDB) return;
    // mrNone keeps the window from counting as confirmed, so a refused store leaves the user's
    // entries on screen.
    auto stop = [this] { FModalResult = mrNone; };
    // Refused before any step writes, mails or asks.
    if (!TaskTitleFits(this, *TitleEd)) return stop();
    TTask& task = *FTask;
    // Asked now because storing the event changes the answer, and the steps after the store still
    // need it.
    const bool isNew = !task.GetIsStored();
    bool meetNeeded = false;

    if (!GoogleMeetPrecondition(meetNeeded)) return stop();

    // The participants: links, updates, organiser, replies, the invitation question.
    const TParticipantsField::TStoreStep step = Partic->StoreSteps(task, !isNew && IsChanged(), FRepeatEnabled);
    if (step == TParticipantsField::ssStop) return stop();
    // The participants' steps decided that the event goes away. It is deleted instead of stored,
    // and the window closes as confirmed.
    if (step == TParticipantsField::ssDeleted) {
        DeleteTask(FTask, FRepeatEnabled && task.Repeating() == 1, true, false);
        FModalResult = mrOk;
        CloseWindow();
        return;
    }

    // Repeat notices.
    if (RepeatCB->isChecked() && FRepeatModified) {
        // The chosen kind of end is kept in the settings.
        Settings::Tasks::RepeatEndType.Set(int(FRepeatInfo->RepeatEndType()));
        // Days 29 to 31 are missing in some months, so the user is told. This is a notice only,
        // and the store goes on.
        if (FRepeatInfo->RepeatType() == rtMonthly1 && FRepeatInfo->Day() > 28)
            TaskStoreMessage(this, GetLangStr(1821).replace(QStringLiteral("%d"), QString::number(FRepeatInfo->Day())),
                             GetLangStr(83), MB_OK | MB_ICONINFORMATION);
    }

    // Times.
    const int origRepeating = task.Repeating();
    const TDateTime start = GetStartTime();
    // An all-day event ends at the start of the following day. A last day of the 5th shown in the
    // window is stored as the 6th, 00:00.
    const TDateTime end = AllDayCB->isChecked() ? TDateTime(DateOf(EndDateDTP).Value() + 1) : TimeOf(EndTimeDTP);
    // Compared before the setters below overwrite the old values. The tolerance of 1e-7 days is
    // about 9 milliseconds, which absorbs rounding but not a real change.
    const bool seriesChanged = FRepeatEnabled && (FRepeatModified || AllDayCB->isChecked() != task.AllDay() ||
                                                  std::abs(start.Value() - task.StartTime().Value()) > 1e-7 ||
                                                  std::abs(end.Value() - task.EndTime().Value()) > 1e-7);
    task.SetAllDay(AllDayCB->isChecked());
    // A plain occurrence in an unchanged series gets back the times kept in FStartTime and
    // FEndTime.
    if (FRepeatEnabled && origRepeating == 1 && task.idParent() != task.idItem() && !seriesChanged &&
        FStartTime.Value() != 0) {
        task.SetStartTime(FStartTime);
        task.SetEndTime(FEndTime);
    } else {
        // The times before the edit are saved before the new ones are set. CheckConflicts and
        // WriteSpread measure how far the event moved from them.
        FStartTime = task.StartTime();
        FEndTime = task.EndTime();
        task.SetStartTime(start);
        // An end before the start is raised to the start, so the length cannot be negative.
        task.SetEndTime(std::max(end.Value(), start.Value()));
    }
    // Kept before the flag is overwritten, because turning free into busy makes the conflict check
    // necessary again.
    const bool wasBusy = task.Exclusive();
    task.SetExclusive(ExclusiveCB->isChecked());

    // Busy times.
    // A stored series keeping its times, rule and busy flag cannot meet a
    // busy time it did not meet before: the check over all its dates is spared.
    const bool seriesKept = FRepeatEnabled && isNew == false && origRepeating == 1 && !seriesChanged && !FFutureIncl &&
                            RepeatCB->isChecked() && wasBusy == task.Exclusive();
    const int conflict = seriesKept ? 0 : CheckConflicts();
    // Either result refuses the store while nothing of the event's row has been written yet.
    if (conflict == -1 || conflict == -2) {
        TaskStoreMessage(this, GetLangStr(conflict == -1 ? 890 : 891), GetLangStr(80), MB_OK | MB_ICONERROR);
        return stop();
    }

    ApplyFieldsToTask();
    // Only a new event is given a position; a stored one keeps its own.
    if (isNew) task.SetIndex(task.GetNewIndex());

    // Writing.
    const bool spread =
        (task.GetIsStored() && origRepeating == 1 && FRepeatEnabled && !seriesChanged && RepeatCB->isChecked()) ||
        FFutureIncl;
    try {
        if (spread) {
            // A spread covers a stored occurrence whose series keeps its rule and times, or this
            // and the following ones. A changed rule or time goes through WriteSingle instead,
            // which stores the rule.
            if (SpreadNeeded()) WriteSpread();
        } else {
            WriteSingle(origRepeating == 2);
        }
    } catch (const ETextTooLong& E) {
        // The store refused before writing; the window stays open.
        TaskStoreMessage(this, E.Message(), GetLangStr(80), MB_OK | MB_ICONERROR);
        return stop();
    }

    // Mail after the store.
    Partic->MailAfterStore(task, !FRepeatEnabled);

    if (TaskDialogServices().ShowTaskTime) TaskDialogServices().ShowTaskTime(task.StartTime());
    // Done after the store, as the event's id is passed on. The tick tells whether the link is to
    // be added or removed.
    if (meetNeeded && TaskDialogServices().AddGoogleMeetLink)
        TaskDialogServices().AddGoogleMeetLink(*FDB, task.idItem(), GoogleMeetCB->isChecked(), task.idCalendar(), false);
    // The location list.
    Location->ItemSaved(FDB);
    // Only the OK button confirms the window and leaves a link to the saved event; another sender
    // stores without setting a result.
    if (Sender == static_cast<QObject*>(OKBtn)) {
        LastSavedItemLink = task.GetLink();
        FModalResult = mrOk;
    }
    IMainWindow* main = TaskStoreMainForm();
    // The length is reported in minutes: 1.5 hours is 0.0625 days, and times 1440 that is 90.
    if (main) main->AppendDuration(std::llround((task.EndTime().Value() - task.StartTime().Value()) * 1440));
    if (isNew && main) main->SetJustCreatedItemID(task.idItem());
    // All change marks, including those of the two text documents, are cleared before the window
    // closes, so a test for unsaved changes on the way out finds none.
    FModified = FReminderModified = FRepeatModified = false;
    TitleEd->RichViewEdit()->document()->setModified(false);
    TextMem->RichViewEdit()->document()->setModified(false);
    // When the store was started by the closing itself, the window is already on its way out and
    // must not be closed a second time from here.
    if (!FStoreFromCloseQuery) CloseWindow();
}
