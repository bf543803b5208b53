/*
 * Copies one calendar event between the program's task record and its CalDAV event, in either
 * direction. CopyEventToLocal and CopyEventToRemote are the outer calls; each runs a field copier
 * that calls itself for the changed occurrences of a series. What iCalendar has no plain field for
 * travels in X-VEXA properties, which the small helpers here write and read back. Links go through
 * the shared link table under the event's id, and ids of tasks copied from the server are added to
 * the shared id list. Categories load on first need and are written back by a separate
 * StoreCategories call.
 */
#include "sync/davsync/EventMapping.h"

#include "core/db/DB.h"
#include "core/items/Category.h"
#include "core/items/Links.h"
#include "core/items/Reminder.h"
#include "core/items/SyncInfo.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/platform/SyncEvent.h"
#include "core/formats/ICalendar.h"
#include "core/formats/RepeatRuleText.h"
#include "sync/dav/CDCalendar.h"
#include "sync/dav/CDEvent.h"
#include "sync/davsync/BaseOwnCloudThread.h"
#include "sync/davsync/CalendarSyncThread.h"
#include "sync/davsync/CloudTables.h"
#include "sync/davsync/OwnCloudSyncThread.h"
#include "sync/davsync/WDLinks.h"

#include <algorithm>
#include <cmath>

namespace {

// A collection whose base URL contains this path gets no writes from CopyEventToRemote.
const QLatin1StringView EvBirthdaysPath("/contact_birthdays/");
constexpr int EvMaxReminders = 5;

// An item without a calendar counts as writable.
bool EvReadOnlyCollection(const TCDItem& Item) {
    return Item.Calendar() && Item.Calendar()->BaseURL().contains(EvBirthdaysPath);
}

// Length of one period in days, the unit of TDateTime. An alarm of 15 minutes gives 15 / 1440 =
// 0.0104 days before the start; an unlisted period gives 0, so the reminder falls on the start
// itself.
double EvPeriodLength(TReminderPeriod Period) {
    switch (Period) {
    case rpMinutes: return 1.0 / 1440.0;
    case rpHours: return 1.0 / 24.0;
    case rpDays: return 1.0;
    case rpWeeks: return 7.0;
    default: return 0.0;
    }
}

// A zero date becomes empty text, and EvCustomDate turns empty text back into a zero date, so "not
// set" survives the round trip.
QString EventDateText(TDateTime T) {
    return T.Value() == 0 ? QString() : CloudSync::FormatICalDateTime(T);
}

TDateTime EvCustomDate(const TCDItem& Item, const QString& Name) {
    const QString v = Item.CustomField(Name).trimmed();
    return v.isEmpty() ? TDateTime() : CloudSync::ParseICalDateTime(v);
}

} // namespace

// Index 0 has no number: the names run X-VEXA-REMINDER, X-VEXA-REMINDER1, X-VEXA-REMINDER2. Upload
// and download must both take them from here, or reminder settings land on the wrong reminder.
QString ReminderPropName(int Index) {
    return Index > 0 ? QStringLiteral("X-VEXA-REMINDER%1").arg(Index) : QStringLiteral("X-VEXA-REMINDER");
}

// A missing property and one that is no whole number both give Default.
int CustomInt(const TCDItem& Item, const QString& Name, int Default) {
    bool ok = false;
    const int v = Item.CustomField(Name).trimmed().toInt(&ok);
    return ok ? v : Default;
}

// The default is written as empty text, which CustomInt reads as the default again. The two calls
// for one property must therefore name the same default: with -1 for the completion, a value of 0
// is still written as "0".
void SetCustomInt(TCDItem& Item, const QString& Name, int Value, int Default) {
    Item.SetCustomField(Name, Value == Default ? QString() : QString::number(Value));
}

bool CustomFlag(const TCDItem& Item, const QString& Name) {
    return Item.CustomField(Name).trimmed() == QLatin1String("1");
}

void SetCustomFlag(TCDItem& Item, const QString& Name, bool Value) {
    Item.SetCustomField(Name, Value ? QStringLiteral("1") : QString());
}

// Only adds: a link the item already has is skipped, and links of the item that the table lacks
// stay.
void ApplyNonTextLinks(const TWDLinkList& Links, const QString& idItem, TVexaItem& Item) {
    for (qsizetype i = 0; i < Links.Count(); ++i) {
        const TWDLink* l = Links.Get(i);
        if (l->idItem != idItem || !l->NonText) continue;
        TLinkList& own = Item.GetNonTextLinks();
        if (own.IndexOfLink(l->Link) >= 0) continue;
        own.AddNew()->SetLink(l->Link);
    }
}

// A stored item's links are loaded first, so that the table gets the saved ones; for an unstored
// item the list is taken as it is in memory.
void CollectNonTextLinks(TVexaItem& Item, const QString& idItem, TWDLinkList& Links) {
    TLinkList& own = Item.GetNonTextLinks();
    if (Item.GetIsStored()) own.Load();
    for (qsizetype i = 0; i < own.Count(); ++i) Links.AddLink(idItem, own.Get(i)->Link(), true);
}

TEventMapping::TEventMapping(TBaseOwnCloudThread& Worker, TDB& DB, TWDLinkList& Links, QStringList& SyncIDs)
    : FWorker(Worker), FDB(DB), FLinks(Links), FSyncIDs(SyncIDs) {}

TEventMapping::~TEventMapping() = default;

// The pairs are asked for once per mapping object. A failure is remembered too, so later events
// fail at once instead of asking again.
bool TEventMapping::CategoryPairs(TSyncInfoList*& List) {
    if (!FCategTried) {
        FCategTried = true;
        if (!FWorker.GetCategSyncInfo(FCategPairs)) FCategPairs = nullptr;
    }
    List = FCategPairs;
    return FCategPairs != nullptr;
}

// The wait comes before the load so that the list is read after the categories worker has
// signalled its store. The list is then kept for the life of this object.
TCategoryList& TEventMapping::Categories() {
    if (!FCategories) {
        FWorker.WaitEvent(FWorker.ThreadManager().CategStoredEvent());
        FCategories = std::make_unique<TCategoryList>(FDB);
        FCategories->Load();
    }
    return *FCategories;
}

// Does nothing when no event needed a category looked up by name.
void TEventMapping::StoreCategories(bool InTransaction) {
    if (FCategories) FCategories->Store(InTransaction);
}

// The task must already have its id, since that id goes into the list. When the field copy fails,
// neither links nor id are recorded.
void TEventMapping::CopyEventToLocal(TCDEvent& Event, TTask& Task) {
    if (!EventToLocal(Event, Task, false)) return;
    ApplyNonTextLinks(FLinks, Event.ID(), Task);
    FSyncIDs << QString::number(Task.idItem());
}

// Instance is true for a changed occurrence inside a series, which keeps the call from building a
// series of its own. False comes back only when the category pairs can't be had; the fields set
// before that point stay changed in Task.
bool TEventMapping::EventToLocal(TCDEvent& Event, TTask& Task, bool Instance) {
    // 1. The calendar of the collection (per-collection mode).
    if (CalSyncInfo && Event.Calendar()) {
        // A collection without a pairing leaves the task in the calendar it has.
        qint64 local = 0;
        if (CalSyncInfo->FindID(CloudSync::CollectionID(Event.Calendar()->BaseURL()), local, false))
            Task.SetidCalendar(qint32(local));
    }
    // 2.-4.
    Task.SetAllDay(Event.AllDay());
    Task.SetStartTime(Event.StartTimeInLocalTZ());
    Task.SetEndTime(Event.EndTimeInLocalTZ());
    Task.SetTitle(Event.Title());
    Task.SetText(Event.Description());
    // Only the private state is carried over: a status other than private is left alone when the
    // event isn't private.
    if (Event.Privacy() == epPrivate) Task.SetStatus(isPrivate);
    else if (Task.GetStatus() == isPrivate) Task.SetStatus(isPublic);
    Task.SetLocation(Event.Location());
    // 5. Reminders of events still to come; alarms beyond the fifth stay on the server only.
    if (Task.StartTime().Value() > TDateTime::Now().DatePart()) {
        // The start is compared with last midnight, not with the present moment: at 15:00 an event
        // that began at 9:00 today still gets its reminders. Older events keep the reminders they
        // have.
        TReminderList& reminders = Task.Reminders();
        const int alarms = std::min(Event.ReminderCount(), EvMaxReminders);
        while (reminders.Count() > alarms) reminders.Delete(reminders.Count() - 1);
        for (int i = 0; i < alarms; ++i) {
            // Reminders are reused by position, so reminder i belongs to alarm i; the
            // X-VEXA-REMINDER properties read further down rely on the same order.
            TReminder* r = i < reminders.Count() ? reminders.Get(i) : reminders.AddNew();
            const TCDReminder* a = Event.GetReminder(i);
            // The reader gives the count of a trigger before the start as a
            // positive number, ours as we wrote it.
            if (a->Period == rpDateTime)
                r->SetTime(a->DateTimeInLocalTZ());
            else
                r->SetTime(TDateTime(Task.StartTime().Value() - EvPeriodLength(a->Period) * std::abs(a->PeriodsCount)));
        }
    }
    // The formatted title and its links.
    const QString id = Event.ID();
    // The formatted texts are set after the plain ones; an event without these properties sets
    // only the plain text.
    const QString titleHTML = Event.CustomField(QStringLiteral("X-VEXA-TITLEHTML"));
    if (!titleHTML.isEmpty()) Task.SetTitleHTML(FLinks.LoadLinksToURL(id, titleHTML));
    const QString textHTML = Event.CustomField(QStringLiteral("X-VEXA-TEXTHTML"));
    if (!textHTML.isEmpty()) Task.SetTextHTML(FLinks.LoadLinksToURL(id, textHTML));
    // The to-do fields the event carries as private properties.
    Task.SetPriority(CustomInt(Event, QStringLiteral("X-VEXA-PRIORITY"), 0));
    Task.SetCompleted(EvCustomDate(Event, QStringLiteral("X-VEXA-COMPLETED")));
    Task.SetCompletion(CustomInt(Event, QStringLiteral("X-VEXA-COMPLETION"), -1));
    // 8. Built-in categories by id, else the pairing, else the first name.
    const int v = CustomInt(Event, QStringLiteral("X-VEXA-IDCATEGORY"), 0);
    // Ids 1 to 99 are the same on both sides and need no pairing.
    if (v >= 1 && v <= 99) {
        Task.Category().SetidCategory(v);
    } else {
        TSyncInfoList* pairs = nullptr;
        if (!CategoryPairs(pairs)) return false;
        qint64 local = 0;
        // The last argument gives the direction of the lookup: false goes from the server's id to
        // the local one, true, in PrivateToRemote, the other way.
        if (v != 0 && pairs->FindID(v, local, false)) {
            Task.Category().SetidCategory(qint32(local));
        } else {
            // Of "Work, Travel" only "Work" is used; an empty name gives category 0.
            QString name = Event.Categories();
            const qsizetype comma = name.indexOf(u',');
            if (comma >= 0) name = name.left(comma);
            name = name.trimmed();
            Task.Category().SetidCategory(name.isEmpty() ? 0 : Categories().FindCategory(name, true));
        }
    }
    // 9.-11.
    Task.SetExclusive(CustomFlag(Event, QStringLiteral("X-VEXA-EXCLUSIVE")));
    {
        TReminderList& reminders = Task.Reminders();
        for (qsizetype i = 0; i < reminders.Count(); ++i) {
            TReminder* r = reminders.Get(i);
            const QString p = ReminderPropName(int(i));
            r->SetSoundType(qint8(CustomInt(Event, p + QStringLiteral("-SOUNDTYPE"), 0)));
            r->SetSoundFile(Event.CustomField(p + QStringLiteral("-SOUNDFILE")));
            r->SetMessageType(qint8(CustomInt(Event, p + QStringLiteral("-MESSAGETYPE"), 0)));
            r->SetMessageText(Event.CustomField(p + QStringLiteral("-MESSAGETEXT")));
            r->SetRunProgram(Event.CustomField(p + QStringLiteral("-RUNPROGRAM")));
        }
    }
    Task.SetStatusReadOnly(CustomFlag(Event, QStringLiteral("X-VEXA-READONLY")));
    Task.SetTags(Event.CustomField(QStringLiteral("X-VEXA-TAGS")));
    // 12. The series with its changed and removed occurrences.
    if (!Instance && Event.RecurrenceID().Value() == 0) {
        // Exceptions are cleared and rebuilt from the event, so an occurrence restored on the
        // server loses its exception here as well.
        if (!Event.RepeatRule().isEmpty()) {
            TTaskRepeatInfo& info = Task.RepeatInfo();
            info.SetStartDate(TDateTime(Task.StartTime().DatePart()));
            StrToRepeatInfo(Event.RepeatRule(), info);
            TTaskExceptions& exceptions = info.GetExceptions();
            exceptions.Clear();
            for (int i = 0; i < Event.ExceptionsCount(); ++i) {
                const TDateTime date = Event.GetExceptionOrigDateTime(i);
                if (TCDEvent* instance = Event.GetExceptionInstance(i)) {
                    const qsizetype at = info.AddChangingException(date);
                    // The new exception's task is filled by this same method, so an occurrence
                    // gets the same fields as a single event.
                    EventToLocal(*instance, *exceptions.Task(at), true);
                } else {
                    // An exception without a task stands for a removed occurrence; PrivateToRemote
                    // reads it the same way.
                    exceptions.Add(TTaskExceptions::KeyOf(date), nullptr);
                }
            }
            info.StoreFromExceptions(true);
        } else if (Task.Repeating() == 1) {
            // The event no longer has a rule, so a task that still repeats becomes a single one.
            Task.RepeatInfo().Delete(true);
        }
    }
    return true;
}

// Event is passed by reference because a move to another collection replaces it: the caller must
// go on with the pointer it gets back, not with the old one. False means that the copy was not
// completed.
bool TEventMapping::CopyEventToRemote(TTask& Task, TCDEvent*& Event) {
    // 1. Into the event's own collection.
    TCDCalendar* target = ClientOfCalendar ? ClientOfCalendar(Task.idCalendar()) : nullptr;
    if (target && target != Event->Calendar()) {
        // Checked before the old event is deleted, so a refused move leaves it in place.
        if (target->BaseURL().contains(EvBirthdaysPath)) return false;
        FLinks.DeleteLinks(Event->ID());
        Event->Delete(true);
        Event = target->NewEvent();
        if (NewIDs) NewIDs->Claim(*Event);
    }
    // Nothing goes to a read-only collection; the old links go first.
    if (EvReadOnlyCollection(*Event)) return false;
    // This must come before PrivateToRemote, which writes fresh link rows under the same id;
    // deleting afterwards would remove those too.
    FLinks.DeleteLinks(Event->ID());
    if (!PrivateToRemote(Task, *Event)) return false;
    if (Event->RecurrenceID().Value() == 0) Event->Store(true);
    CollectNonTextLinks(Task, Event->ID(), FLinks);
    return true;
}

// Counterpart of EventToLocal, which must read each property with the same name and default. It
// also calls itself for changed occurrences.
bool TEventMapping::PrivateToRemote(TTask& Task, TCDEvent& Event) {
    // 4.-6.
    Event.SetAllDay(Task.AllDay());
    Event.SetStartTimeInLocalTZ(Task.StartTime());
    Event.SetEndTimeInLocalTZ(Task.EndTime());
    Event.SetTitle(Task.Title());
    Event.SetDescription(Task.Text());
    Event.SetLocation(Task.Location());
    if (Task.GetStatus() == isPrivate) Event.SetPrivacy(epPrivate);
    else if (Event.Privacy() == epPrivate) Event.SetPrivacy(epDefault);
    const qint32 idCategory = Task.Category().idCategory();
    Event.SetCategories(idCategory != 0 ? Task.Category().GetName() : QString());
    // 7. Alarms: only the first five are the program's; those beyond stay.
    const int reminders = int(Task.Reminders().Count());
    const int own = std::min(reminders, EvMaxReminders);
    // Runs backwards so that a deletion doesn't shift the indexes still to come. With seven alarms
    // and two reminders, own is 2 and i takes 4, 3, 2; the first two are then replaced and the
    // last two survive.
    for (int i = std::min(Event.ReminderCount(), EvMaxReminders) - 1; i >= own; --i) Event.DeleteReminder(i);
    for (int i = 0; i < own; ++i) {
        // Days from the reminder to the start, positive when the reminder comes first.
        const double offset = Task.StartTime().Value() - Task.Reminders().Get(i)->Time().Value();
        auto alarm = std::make_unique<TCDReminder>(Event.Calendar());
        alarm->Method = rmPopUp;
        // Half a second of rounding noise is no fraction of a day.
        const double whole = std::round(offset);
        // A reminder before the start is a negative trigger.
        if (std::fabs(offset - whole) > 0.5 / 86400.0) {
            // A reminder 36 hours ahead has offset 1.5, which rounds to 2; the difference of 0.5
            // is no noise, so it goes up as -2160 minutes.
            alarm->Period = rpMinutes;
            alarm->PeriodsCount = -int(std::llround(offset * 1440.0));
        } else {
            // Exactly two days ahead gives -2 days, and a reminder at the start itself gives 0
            // days.
            alarm->Period = rpDays;
            alarm->PeriodsCount = -int(whole);
        }
        if (i < Event.ReminderCount()) Event.SetReminder(i, std::move(alarm));
        else Event.AddReminder(std::move(alarm));
    }
    // 8. The private properties.
    const QString id = Event.ID();
    const QString titleHTML = Task.TitleHTML();
    // Formatted text equal to the plain text is not sent; the empty value also clears a property
    // left from an earlier upload.
    Event.SetCustomField(QStringLiteral("X-VEXA-TITLEHTML"),
                         titleHTML.isEmpty() || titleHTML == Task.Title() ? QString()
                                                                          : FLinks.StoreURLToLinks(id, titleHTML));
    const QString textHTML = Task.TextHTML();
    Event.SetCustomField(QStringLiteral("X-VEXA-TEXTHTML"),
                         textHTML.isEmpty() || textHTML == Task.Text() ? QString()
                                                                      : FLinks.StoreURLToLinks(id, textHTML));
    SetCustomInt(Event, QStringLiteral("X-VEXA-PRIORITY"), Task.Priority(), 0);
    SetCustomInt(Event, QStringLiteral("X-VEXA-COMPLETION"), Task.Completion(), -1);
    Event.SetCustomField(QStringLiteral("X-VEXA-COMPLETED"), EventDateText(Task.Completed()));
    qint64 remoteCategory = 0;
    if (idCategory >= 1 && idCategory <= 99) {
        remoteCategory = idCategory;
    } else if (idCategory != 0) {
        TSyncInfoList* pairs = nullptr;
        if (!CategoryPairs(pairs)) return false;
        // A category without a pairing goes up as 0, which leaves the property empty; on the way
        // back EventToLocal then falls back to the name set by SetCategories.
        if (!pairs->FindID(idCategory, remoteCategory, true)) remoteCategory = 0;
    } else {
        TSyncInfoList* pairs = nullptr;
        if (!CategoryPairs(pairs)) return false;
    }
    SetCustomInt(Event, QStringLiteral("X-VEXA-IDCATEGORY"), int(remoteCategory), 0);
    SetCustomFlag(Event, QStringLiteral("X-VEXA-EXCLUSIVE"), Task.Exclusive());
    // Reminder properties of reminders that went are cleared.
    for (int i = 0; i < std::max(reminders, EvMaxReminders); ++i) {
        const QString p = ReminderPropName(i);
        // With two reminders, rounds 0 and 1 write their settings and rounds 2 to 4, where r is
        // null, write defaults and empty texts that clear the old ones.
        const TReminder* r = i < reminders ? Task.Reminders().Get(i) : nullptr;
        SetCustomInt(Event, p + QStringLiteral("-SOUNDTYPE"), r ? r->SoundType() : 0, 0);
        Event.SetCustomField(p + QStringLiteral("-SOUNDFILE"), r ? r->SoundFile() : QString());
        SetCustomInt(Event, p + QStringLiteral("-MESSAGETYPE"), r ? r->MessageType() : 0, 0);
        Event.SetCustomField(p + QStringLiteral("-MESSAGETEXT"), r ? r->MessageText() : QString());
        Event.SetCustomField(p + QStringLiteral("-RUNPROGRAM"), r ? r->RunProgram() : QString());
    }
    SetCustomFlag(Event, QStringLiteral("X-VEXA-READONLY"), Task.GetStatusReadOnly());
    Event.SetCustomField(QStringLiteral("X-VEXA-TAGS"), Task.GetTags());
    // 9. The series.
    if (Event.RecurrenceID().Value() == 0) {
        // A series is a task that is its own parent. The test for id 0 is needed because an
        // unstored task, with both ids 0, would otherwise pass as one.
        const bool series = Task.idItem() != 0 && Task.GetidParent() == Task.idItem();
        if (series) {
            TTaskRepeatInfo& info = Task.RepeatInfo();
            // The exceptions must be loaded before they are walked below.
            info.LoadToExceptions();
            Event.SetRepeatRule(RepeatInfoToStr(info, 0, Task.AllDay()));
            while (Event.ExceptionsCount() > 0) Event.DeleteException(0);
            TTaskExceptions& exceptions = info.GetExceptions();
            for (qsizetype i = 0; i < exceptions.Count(); ++i) {
                const TDateTime date = iCal::ParseICalDate(exceptions.Key(i));
                if (TTask* occurrence = exceptions.Task(i)) {
                    // The index returned leads to the occurrence's own event, which the nested
                    // call fills; having a recurrence id, it skips the series part there.
                    const int at = Event.AddChangingException(date);
                    PrivateToRemote(*occurrence, *Event.GetExceptionInstance(at));
                } else {
                    Event.AddRemovalException(date);
                }
            }
        } else {
            Event.SetRepeatRule(QString());
            while (Event.ExceptionsCount() > 0) Event.DeleteException(0);
        }
    }
    return true;
}
