// The program's calendar events against the app's own calendar: the
// calendar of the profile, the date range, the duplicate test and the two
// field copies, through the shared two passes.

#include "core/items/RowWrites.h"
#include "sync/android/AndroidSyncEvents.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/CalendarServices.h"
#include "core/items/ItemOperations.h"
#include "core/items/Reminder.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/settings/ActionLog.h"
#include "core/utils/HTMLText.h"
#include "sync/android/AndroidAttachmentSync.h"
#include "sync/android/AndroidEnginePass.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/android/AndroidSync.h"
#include "sync/android/AndroidTwoPass.h"
#include "sync/android/AndroidVexaEvent.h"

namespace {

// Caps the reminder writes of both copies. A phone event with 7 reminders brings a task that has 2
// up to 5: two get new times and three are added.
constexpr int MaxReminders = 5;
constexpr qint32 DefaultRangeDays = 9125;

// The time value counts days, so the factor turns it into whole milliseconds: 0.5 gives 43200000.
// Rounding keeps tiny floating-point differences from making equal times look different.
QString TimeKey(TDateTime T) { return QString::number(qRound64(T.Value() * 86400000.0)); }

// The separator keeps the three parts apart, so digits at the start of a title cannot run into the
// end time. Titles are compared exactly, case included.
QString EventKey(TDateTime Start, TDateTime End, const QString& Title) {
    return TimeKey(Start) + u'\x1f' + TimeKey(End) + u'\x1f' + Title;
}

// An unchecked cast: it holds once EventsFirstPass has put its TTaskList into FTasks, so the
// callbacks that use it must not run earlier.
TTaskList& Events(TAndroidSync& Run) { return static_cast<TTaskList&>(*Run.FTasks); }

} // namespace

// With a range of 10 to 20, an event from 8 to 10 is out, 9 to 11 is in, 10 to 10 is in, and 20 to
// 21 is out.
bool AnSEventInRange(TDateTime Start, TDateTime End, TDateTime RangeFrom, TDateTime RangeTo) {
    const bool endsAfter = End.Value() > RangeFrom.Value() ||
                           (End.Value() == RangeFrom.Value() && End.Value() == Start.Value());
    return endsAfter && Start.Value() < RangeTo.Value();
}

// Not an exact inverse of the function below: 1 and 2 come back unchanged after a trip through the
// database, while 3 is stored as -3, which goes out as 0. Unlisted values, 0 among them, become 0.
qint32 AnSEventPriorityToDatabase(qint8 Phone) {
    switch (Phone) {
    case 1: return 2;
    case 2: return 3;
    case 3: return -3;
    case -1: return -1;
    case -2: return -2;
    default: return 0;
    }
}

qint8 AnSEventPriorityToPhoneRecord(qint32 Database, qint8 Current) {
    switch (Database) {
    case -3: return 0;
    case -2: return -2;
    case -1: return -1;
    // Database values 0 and 1 share one record value, so a 1 that goes out and is copied back
    // arrives as 0.
    case 0:
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    default: return Current;
    }
}

// Guards CopyEventFromPhone from storing a rule with fields out of bounds. The first test relies
// on rtWorkDays being the highest type value.
bool AnSRuleAcceptable(const TAnSVexaEvent& Phone) {
    const quint8 type = Phone.RecurrenceType();
    if (type > rtWorkDays) return false;
    if (type != rtWorkDays && Phone.RecurrenceNumber() == 0) return false;
    // Week number and weekday are checked for these two types alone; others may carry leftovers
    // there. A monthly rule of this sort with week number 6 is refused, with 5 and weekday 7 it
    // passes.
    const bool byWeekDay = type == rtMonthly2 || type == rtYearly2;
    if (byWeekDay && (Phone.RecurrenceWeekNumber() < 1 || Phone.RecurrenceWeekNumber() > 5)) return false;
    if (byWeekDay && (Phone.RecurrenceWeekDay() < 1 || Phone.RecurrenceWeekDay() > 7)) return false;
    if ((type == rtYearly1 || type == rtYearly2) && (Phone.RecurrenceMonth() < 1 || Phone.RecurrenceMonth() > 12))
        return false;
    return true;
}

// Overwrites the task's fields in place and leaves storing the task to the caller; the repeat rule
// is the exception and is stored here. References to other items are translated through the
// pairing rows, and one without a pairing leaves the task's present value alone.
void CopyEventFromPhone(TAndroidSync& Run, TAnSVexaEvent& Phone, TTask& Task, bool Temporary) {
    // Returns before the first write, so a read-only task keeps its rule and attachments as well.
    if (Task.GetStatusReadOnly()) return;
    // Anything below 1 clears the category. A real id with no pairing row, or a run without
    // category rows, keeps the task's own category.
    if (Phone.CategoryID() < 1) {
        Task.Category().SetidCategory(0);
    } else if (Run.FCategSyncInfo) {
        qint64 local = 0;
        if (Run.FCategSyncInfo->FindID(Phone.CategoryID(), local, false)) Task.Category().SetidCategory(qint32(local));
    }
    Task.SetAllDay(Phone.AllDay());
    Task.SetStartTime(Phone.StartTime());
    Task.SetEndTime(Phone.EndTime());
    Task.SetTitle(Phone.Subject());
    // Below sync version 10 the notes are taken as plain text and the index is left alone; from 10
    // on the notes are formatted text.
    if (Run.FAndroidServer->DeviceSyncVersion() < 10) {
        Task.SetText(Phone.Notes());
    } else {
        Task.SetTextHTML(Phone.Notes());
        Task.SetIndex(Phone.Index());
    }
    Task.SetLocation(Phone.Location());
    Task.SetPriority(AnSEventPriorityToDatabase(Phone.Priority()));
    Task.SetExclusive(Phone.Exclusive());

    TReminderList& reminders = Task.Reminders();
    // Surplus reminders go from the end, so the remaining ones keep their positions and are given
    // new times in place instead of being recreated.
    const qsizetype phoneCount = qsizetype(Phone.Reminders().size());
    while (reminders.Count() > phoneCount) reminders.Delete(reminders.Count() - 1);
    for (qsizetype i = 0; i < phoneCount && i < MaxReminders; ++i) {
        TReminder* r = i < reminders.Count() ? reminders.Get(i) : reminders.AddNew();
        r->SetTime(Phone.Reminders()[size_t(i)]->ReminderTime());
    }

    // A phone value of 0 is written only over a positive one: a task at 50 goes back to 0, while a
    // task at 0 or below is not touched.
    if (Phone.Completion() != 0 || Task.Completion() > 0) Task.SetCompletion(Phone.Completion());

    if (Phone.RepeatState() != erpSingleEvent) {
        // An event that is its own parent is the master of its series. The task gets the same
        // shape with its own id, since phone ids mean nothing in the database.
        if (Phone.ParentID() == Phone.ID()) {
            Task.SetidParent(Task.idItem());
            if (Phone.RepeatState() == erpRepeatingEvent) {
                if (!AnSRuleAcceptable(Phone)) {
                    // The rule as it was: the program could not expand this one.
                    AddLog(QStringLiteral("Android: the repeat rule of event ") + QString::number(Phone.ID()) +
                           QStringLiteral(" was not taken (type ") + QString::number(Phone.RecurrenceType()) +
                           QStringLiteral(")"));
                } else if (!Temporary) {
                    TTaskRepeatInfo& rule = Task.RepeatInfo();
                    // Loading first matters because the count and the end date are set below only
                    // for their own range kind; the one not set keeps its stored value.
                    if (Task.GetIsStored()) rule.Load();
                    rule.SetStartDate(Phone.RecurrenceStartDate());
                    rule.SetRepeatType(TRepeatType(Phone.RecurrenceType()));
                    rule.SetRepeatEndType(TRepeatEndType(Phone.RecurrenceRange()));
                    if (Phone.RecurrenceRange() == errOcurrences) rule.SetOccurCount(Phone.RecurrenceOcurrences());
                    if (Phone.RecurrenceRange() == errByDate) rule.SetEndDate(Phone.RecurrenceEndDate());
                    rule.SetNumber(Phone.RecurrenceNumber());
                    rule.SetDay(Phone.RecurrenceDay());
                    rule.SetWeekMask(Phone.RecurrenceWeekMask());
                    rule.SetWeekNumber(Phone.RecurrenceWeekNumber());
                    rule.SetWeekDay(Phone.RecurrenceWeekDay());
                    rule.SetMonth(Phone.RecurrenceMonth());
                    rule.StoreInfo();
                }
            }
        } else {
            // A member of a series finds its master through the event pairings. If the master has
            // no row yet, the task's parent stays as it was.
            qint64 local = 0;
            if (Run.FSyncInfo && Run.FSyncInfo->FindID(Phone.ParentID(), local, false)) Task.SetidParent(local);
        }
    }
    Task.SetTags(Phone.Tags());
    Task.SetRepeating(qint8(Phone.RepeatState()));
    if (!Temporary && Run.FAttachments) Run.FAttachments->Owner(Task, Phone, false);
}

// The counterpart of CopyEventFromPhone, with pairing lookups running from database id to phone
// id. Unlike that copy, it ends by storing the record it filled.
void CopyEventToPhone(TAndroidSync& Run, TTask& Task, TAnSVexaEvent& Phone) {
    const qint32 category = Task.Category().idCategory();
    if (category == 0) {
        Phone.SetCategoryID(0);
    } else if (Run.FCategSyncInfo) {
        qint64 phoneID = 0;
        if (Run.FCategSyncInfo->FindID(category, phoneID, true)) Phone.SetCategoryID(phoneID);
    }
    Phone.SetAllDay(Task.AllDay());
    Phone.SetStartTime(Task.StartTime());
    Phone.SetEndTime(Task.EndTime());
    Phone.SetSubject(Task.Title());
    if (Run.FAndroidServer->DeviceSyncVersion() < 10) {
        Phone.SetNotes(Task.Text());
    } else {
        // A description kept only as plain text goes in the formatted form too.
        const QString html = Task.TextHTML();
        Phone.SetNotes(html.isEmpty() && !Task.Text().isEmpty() ? PlainTextToHTML(Task.Text()) : html);
    }
    Phone.SetLocation(Task.Location());
    Phone.SetCompletion(quint8(Task.Completion()));
    // The record's present priority goes in as the fallback, so it has to be read before it is
    // replaced.
    Phone.SetPriority(AnSEventPriorityToPhoneRecord(Task.Priority(), Phone.Priority()));
    Phone.SetExclusive(Task.Exclusive());

    TReminderList& reminders = Task.Reminders();
    // Same scheme as in the other direction: trim from the end, reuse by position, then append up
    // to the limit.
    auto& phoneReminders = Phone.Reminders();
    while (qsizetype(phoneReminders.size()) > reminders.Count()) phoneReminders.pop_back();
    for (qsizetype i = 0; i < reminders.Count() && i < MaxReminders; ++i) {
        const TDateTime t = reminders.Get(i)->Time();
        if (i < qsizetype(phoneReminders.size())) phoneReminders[size_t(i)]->SetReminderTime(t);
        else phoneReminders.push_back(std::make_unique<TAnSVexaReminder>(t));
    }

    const qint8 state = Task.Repeating();
    Phone.SetRepeatState(TAnSVexaEventRepeatState(state));
    if (state != 0) {
        // The master test on the database side. The record is made its own parent with the phone's
        // id, which is what CopyEventFromPhone looks for.
        if (Task.idParent() == Task.idItem()) {
            Phone.SetParentID(Phone.ID());
            // Rule fields travel for state 1 alone; a master in another non-zero state leaves the
            // record's rule fields as they are.
            if (state == 1) {
                TTaskRepeatInfo& rule = Task.RepeatInfo();
                if (Task.GetIsStored()) rule.Load();
                Phone.SetRecurrenceStartDate(rule.StartDate());
                Phone.SetRecurrenceType(quint8(rule.RepeatType()));
                Phone.SetRecurrenceOcurrences(rule.OccurCount());
                Phone.SetRecurrenceEndDate(rule.EndDate());
                Phone.SetRecurrenceRange(TAnSVexaEventRecurrenceRange(rule.RepeatEndType()));
                Phone.SetRecurrenceNumber(rule.Number());
                Phone.SetRecurrenceDay(rule.Day());
                Phone.SetRecurrenceWeekMask(rule.WeekMask());
                Phone.SetRecurrenceWeekNumber(rule.WeekNumber());
                Phone.SetRecurrenceWeekDay(rule.WeekDay());
                Phone.SetRecurrenceMonth(rule.Month());
            }
        } else if (Run.FSyncInfo) {
            qint64 phoneParent = 0;
            if (Run.FSyncInfo->FindID(Task.idParent(), phoneParent, true)) Phone.SetParentID(phoneParent);
        }
    } else {
        // A value above rtWorkDays, so AnSRuleAcceptable refuses the record's leftover pattern
        // fields should they be read as a rule.
        Phone.SetRecurrenceType(255);
    }
    Phone.SetTags(Task.GetTags());
    Phone.SetIndex(Task.Index());
    if (Run.FAttachments) Run.FAttachments->Owner(Task, Phone, true);
    // Stays last, after the attachment step, so the stored record includes whatever the steps
    // above changed.
    Phone.Store(true);
}

namespace {

// Fits events to the shared engine by filling its table of callbacks. The callbacks hold plain
// pointers and references to the run and its server, so the result must not outlive them, and
// FTasks must be set beforehand.
TAnSTwoPassKind EventKind(TAndroidSync& Run) {
    TAnSTwoPassKind k;
    k.Key = AnSKey::Events;
    k.Start1 = QStringLiteral("TasksSync1");
    k.End1 = QStringLiteral("TasksSync1 OK");
    k.Start2 = QStringLiteral("TasksSync2");
    k.End2 = QStringLiteral("TasksSync2 OK");
    k.ItemsCount = QStringLiteral("TasksCount=");
    k.PhoneCount = QStringLiteral("VexaEventsCount=");
    // Borrowed, not owned: replacing FTasks while this table is in use would leave the pointer
    // dangling.
    k.List = Run.FTasks.get();
    TAndroidServerExt& s = *Run.FAndroidServer;
    const TAnSItemList& phone = s.List(akVexaEvent);
    k.Phone.reserve(size_t(phone.Count()));
    // A snapshot of pointers: records added to the server's list afterwards are not in it until
    // the table is built again.
    for (qsizetype i = 0; i < phone.Count(); ++i) k.Phone.push_back(phone.Get<TAnSVexaEvent>(i));
    const TDateTime from = Run.FDateRangeFrom, to = Run.FDateRangeTo;
    k.InRange = [from, to](TVexaItem& I) {
        auto& t = static_cast<TTask&>(I);
        return AnSEventInRange(t.StartTime(), t.EndTime(), from, to);
    };
    k.PhoneInRange = [from, to](TAnSVexaItem& P) {
        auto& e = static_cast<TAnSVexaEvent&>(P);
        return AnSEventInRange(e.StartTime(), e.EndTime(), from, to);
    };
    TAndroidSync* run = &Run;
    k.ToPhone = [run](TVexaItem& I, TAnSVexaItem& P) {
        CopyEventToPhone(*run, static_cast<TTask&>(I), static_cast<TAnSVexaEvent&>(P));
    };
    k.FromPhone = [run](TAnSVexaItem& P, TVexaItem& I) {
        CopyEventFromPhone(*run, static_cast<TAnSVexaEvent&>(P), static_cast<TTask&>(I));
    };
    k.NewPhone = [&s] { return TAnSVexaEvent::Create(&s); };
    k.NewItem = [run] { return Events(*run).AddNew(); };
    k.DeleteLocal = [run](TVexaItem& I, bool Series) {
        auto& t = static_cast<TTask&>(I);
        TTaskList& list = Events(*run);
        // The id is read before DeleteTask and the position looked up after it, so a task that
        // call has already taken out of the list is not removed twice.
        const qint64 id = t.idItem();
        DeleteTask(&t, Series, true, true);
        const qsizetype at = list.IndexOfItem(id);
        if (at >= 0) list.Delete(at);
    };
    // Must build its key exactly as PhoneKey does, because a duplicate is recognised by the two
    // strings being equal.
    k.ItemKey = [](TVexaItem& I) {
        auto& t = static_cast<TTask&>(I);
        return EventKey(t.StartTime(), t.EndTime(), t.Title());
    };
    k.PhoneKey = [](TAnSVexaItem& P) {
        auto& e = static_cast<TAnSVexaEvent&>(P);
        return EventKey(e.StartTime(), e.EndTime(), e.Subject());
    };
    k.PhoneTexts = [run](TAnSVexaItem& P, QString& Title, QString& Text) {
        // A list of its own: a copy that throws leaves nothing in the stored one.
        TTaskList temp(*run->FDB);
        temp.SetDefaultidCalendar(Events(*run).DefaultidCalendar());
        TTask* t = temp.AddNew();
        // The temporary flag keeps this copy from storing a repeat rule or handling attachments;
        // it exists to produce the two texts.
        CopyEventFromPhone(*run, static_cast<TAnSVexaEvent&>(P), *t, true);
        Title = t->GetShortText();
        Text = t->GetFullText();
    };
    k.SetConflictRecord = [](AndroidSync::TSyncItems& C, TAnSVexaItem* P) { C.Event = static_cast<TAnSVexaEvent*>(P); };
    k.ConflictRecord = [](const AndroidSync::TSyncItems& C) -> TAnSVexaItem* { return C.Event; };
    k.StoreList = [run] { Events(*run).Store(true, true); };
    k.SendBatch = [run] { run->SendKindBatch(itTask); };
    return k;
}

// The profile's calendar; when it went, the default one takes its place and
// the old calendar's pairings go, in a transaction of their own before the
// kind's (the kind's pass reads the pairings again).
qint32 EventCalendar(TAndroidSync& Run) {
    TDB& db = *Run.FDB;
    bool ok = false;
    qint32 calendar = Run.FThreadParam->Params().Values(QStringLiteral("idCalendar")).trimmed().toInt(&ok);
    // The usual way out, with nothing written. It also makes a repeated call harmless: once a
    // replacement id is saved in the profile, the next call finds it here.
    if (ok && calendar != 0 && ItemExistsOfType(db, itCalendar, calendar)) return calendar;
    // The new calendar id and the removal of the old pairings are committed together, so the
    // profile does not point to a new calendar while old rows remain.
    TWriteTransaction tr(db);
    calendar = GetDefaultCalendar(db, 1, true, true);
    Run.FThreadParam->Params().SetValue(QStringLiteral("idCalendar"), QString::number(calendar));
    Run.FThreadParam->Store(true);
    // The old calendar's pairings go with it, stored rows too: every event
    // on both sides is new now, and its new row must not meet a stale one of
    // the same phone record.
    if (Run.FSyncInfo) Run.FSyncInfo->Clear();
    DeleteSyncInfos(db, qint32(stAndroid), Run.FAndroidServer->ClientID(), AnSKey::Events);
    tr.Commit();
    return calendar;
}

QString EventsFirstPass(TAndroidSync& Run) {
    TDB& db = *Run.FDB;
    TAndroidServerExt& s = *Run.FAndroidServer;
    // Fresh state for this run; the second pass and the apply step work on the same object.
    Run.FTwoPass = std::make_unique<TAnSTwoPassState>();
    TAnSTwoPassState& state = *Run.FTwoPass;
    Run.LogOut(QStringLiteral("TasksSync1"));
    // Has to come before the load below, since it may delete the very pairing rows that would be
    // loaded.
    const qint32 calendar = EventCalendar(Run);
    Run.FSyncInfo->Load(s.ClientID(), AnSKey::Events);

    auto list = std::make_unique<TTaskList>(db);
    list->SetDefaultidAccount(1);
    list->SetDefaultidCalendar(calendar);
    list->LoadCalendar(calendar);
    // Ordered by start, then end; contact-made anniversaries take no part.
    std::vector<std::unique_ptr<TVexaItem>> held;
    while (list->Count() > 0) held.push_back(list->Extract(list->Get(list->Count() - 1)));
    // Tasks were taken out from the back, so held is in reverse load order and the stable sort
    // keeps that for ties: X and Y loaded with equal times come out as Y, X.
    std::stable_sort(held.begin(), held.end(), [](const auto& A, const auto& B) {
        auto& a = static_cast<TTask&>(*A);
        auto& b = static_cast<TTask&>(*B);
        if (a.StartTime().Value() != b.StartTime().Value()) return a.StartTime().Value() < b.StartTime().Value();
        return a.EndTime().Value() < b.EndTime().Value();
    });
    std::vector<std::unique_ptr<TVexaItem>> kept;
    for (auto& item : held)
        if (static_cast<TTask&>(*item).idContact() == 0) kept.push_back(std::move(item));
    // Series masters to the front, each one found (from the second on) put first.
    std::vector<std::unique_ptr<TVexaItem>> masters, rest;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0 && kept[i]->idParent() == kept[i]->idItem()) masters.push_back(std::move(kept[i]));
        else rest.push_back(std::move(kept[i]));
    }
    // Walking backwards puts the latest master first. Sorted as M0, A, M1, M2 the list becomes M2,
    // M1, M0, A: an item at index 0 counts as rest even when it is a master.
    for (auto it = masters.rbegin(); it != masters.rend(); ++it) list->Add(std::move(*it));
    for (auto& item : rest) list->Add(std::move(item));
    // Frees the contact-made tasks still held here; the others were moved on and left empty
    // pointers.
    held.clear();
    // Must precede EventKind, which takes its list pointer from FTasks.
    Run.FTasks = std::move(list);

    TAnSTwoPassKind k = EventKind(Run);
    return AnSEngineFirstPass(Run, k, state);
}

} // namespace

// The steps depend on order: FirstPass creates the FTwoPass state and the task list that
// SecondPass and Apply use without checking.
void InstallAndroidEventSteps(TAndroidKindSteps& Steps) {
    // Called for its effect on the profile and the pairings; the id is dropped because FirstPass
    // asks again.
    Steps.Containers = [](TAndroidSync& Run) { EventCalendar(Run); };
    Steps.FirstPass = [](TAndroidSync& Run) { return EventsFirstPass(Run); };
    Steps.SecondPass = [](TAndroidSync& Run, AndroidSync::TNotSynced& NotSynced) {
        // The table is built anew here, so it picks up the phone records as they stand after the
        // first pass.
        AnSEngineSecondPass(Run, EventKind(Run), *Run.FTwoPass, NotSynced);
    };
    Steps.Apply = [](TAndroidSync& Run, AndroidSync::TNotSynced& NotSynced) {
        AnSEngineApply(Run, *Run.FTwoPass, NotSynced);
    };
    Steps.Engine = true;
}

// Surrounding blanks are ignored, so " 30 " gives 30. Empty text takes the default, while 0 and
// negative numbers parse and are returned as they are.
qint32 AnSRangeDays(const QString& Text) {
    bool ok = false;
    const qint32 days = Text.trimmed().toInt(&ok);
    return ok ? days : DefaultRangeDays;
}
