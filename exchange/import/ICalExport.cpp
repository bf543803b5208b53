/*
 * Turns lists of events and to-dos into an iCalendar document and writes it to a file or a stream.
 * The public writers set up a calendar, let FillCalendarWithEvents or FillCalendarWithToDos build
 * its components, and then store it. The calendar's flags (AsRequest, AsCancel, AsOccurrence) must
 * be set before the filling, since they decide about organizers, series exceptions and sync rows.
 * An event series is one component with a rule and EXDATEs; its changed occurrences are gathered
 * during the loop and appended after it. Invitations also leave a sync row per item, stored once
 * the loop is over.
 */
#include "exchange/import/ICalExport.h"

#include "core/db/DB.h"
#include "core/items/Attachment.h"
#include "core/items/Category.h"
#include "core/items/MemoryStream.h"
#include "core/items/Participant.h"
#include "core/items/Reminder.h"
#include "core/items/SyncInfo.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/items/RepeatInfo.h"
#include "core/items/ToDo.h"
#include "core/platform/VexaError.h"
#include "core/settings/Diagnostics.h"
#include "core/utils/Hashes.h"
#include "core/utils/DateUtils.h"
#include "core/utils/LocalZone.h"
#include "core/formats/ICalendar.h"
#include "core/formats/RepeatRuleText.h"
#include "mail/model/MailAccount.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QTimeZone>
#include <cmath>

namespace {

// For invitations and cancellations, which need an organizer: the item's own comes first, else the
// default sender address. When neither exists the organizer fields stay unset.
void ICalExportOrganizer(TBaseTask& Item, iCal::TCalendarObject& Object) {
    if (!Item.OrganizerEMail().isEmpty()) {
        Object.Organizer = Item.OrganizerName();
        Object.OrganizerEMail = Item.OrganizerEMail();
        return;
    }
    // The sender's identity organizes what the user sends.
    QString name, address;
    if (GetDefFromAddress(Item.DB(), name, address)) {
        Object.Organizer = name;
        Object.OrganizerEMail = address;
    }
}

// Appends to the participants the component already has. The same mapping serves an item's own
// participants and the addressees of a cancellation.
void ICalExportAttendees(TParticipantList& Source, iCal::TCalendarObject& Object) {
    for (qsizetype i = 0; i < Source.Count(); ++i) {
        const TParticipant& p = *Source.Get(i);
        iCal::TParticipant* a = Object.AddParticipant();
        a->MailTo = p.Email();
        a->CommonName = p.Name();
        a->PartRole = p.Optional() ? iCal::cprOptional : iCal::cprRequired;
        switch (p.Status()) {
        case tpsAccepted:
            a->PartStat = iCal::cpsAccepted;
            break;
        case tpsDeclined:
            a->PartStat = iCal::cpsDeclined;
            break;
        case tpsTentative:
            a->PartStat = iCal::cpsTentative;
            break;
        // A status without a counterpart above is written as not yet answered.
        default:
            a->PartStat = iCal::cpsNeedsAction;
            break;
        }
    }
}

// The item's own organizer and attendees, when it has any.
void ICalExportOwnParticipants(TBaseTask& Item, iCal::TCalendarObject& Object) {
    // The address decides: an organizer name stored without an address is not written.
    if (!Item.OrganizerEMail().isEmpty()) {
        Object.Organizer = Item.OrganizerName();
        Object.OrganizerEMail = Item.OrganizerEMail();
    }
    ICalExportAttendees(Item.Participants(), Object);
}

// A template because events and to-dos each bring an Alarms list of their own. One alarm is
// written per reminder that has a time.
template <class TObject> void ICalExportAlarms(TBaseTask& Item, TObject& Object) {
    TReminderList& reminders = Item.Reminders();
    for (qsizetype i = 0; i < reminders.Count(); ++i) {
        const TReminder& r = *reminders.Get(i);
        if (r.Time().IsEmpty()) continue;
        auto alarm = std::make_unique<iCal::TCalendarAlarm>();
        alarm->Trigger = r.Time().Value();
        // The reminder's own message counts only for message type 2 and when it is not empty;
        // otherwise the item's text is shown, not its title.
        alarm->Description =
            (r.MessageType() == 2 && !r.MessageText().isEmpty()) ? r.MessageText() : Item.Text();
        alarm->Action = QStringLiteral("DISPLAY");
        Object.Alarms.push_back(std::move(alarm));
    }
}

// Copies of the attachments for the mail, or embedded ATTACH lines; a
// linked file that is gone is left out.
void ICalExportAttachments(TBaseTask& Item, qint64 idOwner, iCal::TCalendarObject& Object,
                           TAttachmentList* Attachments) {
    // Loaded by the owner id the caller passes, which need not be taken for the item's own id.
    TAttachmentList list(Item.DB(), idOwner);
    list.Load(true);
    for (qsizetype i = 0; i < list.Count(); ++i) {
        TAttachment& a = *list.Get(i);
        if (Attachments) {
            // With a separate list no linked file is opened here, so a missing one is neither
            // logged nor left out at this point.
            Attachments->AddNew()->Assign(a, true);
            continue;
        }
        QByteArray data;
        if (a.IsLink()) {
            QFile file(a.FileName());
            // A missing linked file costs just that attachment. One that exists but cannot be
            // opened raises an error below and ends the whole export.
            if (!file.exists()) {
                LogDiagnosticLine(
                    QStringLiteral("iCalendar"),
                    QStringLiteral("The linked file %1 is missing and is left out").arg(a.FileName()));
                continue;
            }
            if (!file.open(QIODevice::ReadOnly))
                throw EVexaError(
                    QStringLiteral("Cannot open file \"%1\". %2").arg(a.FileName(), file.errorString()));
            data = file.readAll();
        } else {
            data = a.GetDataStream().Data();
        }
        auto attachment = std::make_unique<iCal::TCalendarAttachment>();
        // The bare file name goes into the document, without the local folder:
        // "/home/docs/plan.pdf" is written as "plan.pdf".
        attachment->LoadFromData(data, QFileInfo(a.FileName()).fileName());
        Object.ObjectAttachments.push_back(std::move(attachment));
    }
}

// Remembers an invitation: the row of the local item, else the row of the
// same remote identity taken over, else a new row.
void ICalExportRemember(TSyncInfoList& Rows, qint64 idLocal, const QString& RecurrenceID, const QString& UID,
                        bool WithRecurrence) {
    // An item that already has a row keeps it unchanged, so sending the same invitation again adds
    // no second row.
    if (Rows.IndexOfSyncInfo(idLocal, true) >= 0) return;
    // The hash joins the two parts without a separator, while the stored text puts a colon between
    // them. With an empty RecurrenceID and UID "42" the hash covers "42" and the text is ":42".
    // Hashing anything else would no longer find the rows stored earlier.
    const qint64 remote = TextHash64(WithRecurrence ? RecurrenceID + UID : UID);
    const qsizetype index = Rows.IndexOfSyncInfo(remote, false);
    const QString idStr = WithRecurrence ? RecurrenceID + u':' + UID : UID;
    if (index >= 0)
        Rows.Get(index)->SetidLocalRecord(idLocal);
    else
        Rows.Add(remote, idLocal, 0, idStr, QString());
}

// Days are the whole part of the value and the time is the fraction: 45000.75 gives 0.75, which is
// 18:00.
TDateTime ICalExportTimeOfDay(TDateTime Value) {
    return TDateTime(Value.Value() - std::floor(Value.Value()));
}

// A timed series is written in the local zone's wall time with TZID, so
// other programs keep its occurrences at the same local hour across
// daylight-saving changes; a zone without an id stays UTC.
QString ICalExportZoneID() {
    // An id that Qt's zone database does not know counts as none. Callers test for the empty
    // string and then mark the event as floating time.
    const QByteArray id = TLocalZone::ForThread().ZoneId();
    return QTimeZone::isTimeZoneIdAvailable(id) ? QString::fromUtf8(id) : QString();
}

// A series' deleted occurrences as EXDATE, its changed ones as components
// of their own with the series' UID and RECURRENCE-ID (RFC 5545 3.8.4.4),
// appended to Changed.
void ICalExportExceptions(TTask& Master, TDateTime TimeOfDay, iCal::TCalendarEvent& Series,
                          iCal::TCalendar& Calendar, std::vector<std::unique_ptr<iCal::TCalendarEvent>>& Changed) {
    // The exceptions must be loaded before the list is fetched. Series has to be complete by now,
    // with UID, zone, categories and participants, because the changed occurrences copy these from
    // it.
    TTaskRepeatInfo& info = Master.RepeatInfo();
    info.LoadToExceptions();
    TTaskExceptions& exceptions = info.GetExceptions();
    const TDateTime timeOfDay = TimeOfDay;
    for (qsizetype e = 0; e < exceptions.Count(); ++e) {
        // The key is the day the rule gave the occurrence, even if the user moved it since. Key
        // "20240315" with a time of day of 0.375 names the occurrence of 15 March 2024 at 09:00. A
        // key that is no date is skipped.
        const QDate date = QDate::fromString(exceptions.Key(e), QStringLiteral("yyyyMMdd"));
        if (!date.isValid()) continue;
        const TDateTime occurrence(TDateTime::FromQDate(date).Value() + timeOfDay.Value());
        // No task behind the key means that the occurrence was deleted; otherwise it is the
        // changed row.
        const TTask* task = exceptions.Task(e);
        if (!task) {
            Series.ExDates.push_back(occurrence);
            continue;
        }
        auto event = std::make_unique<iCal::TCalendarEvent>(&Calendar);
        event->UID = Series.UID;
        event->SetRecurrenceIDAsDateTime(occurrence);
        event->TimeZoneID = Series.TimeZoneID;
        event->FloatingTime = Series.FloatingTime;
        event->StartTime = task->StartTime();
        event->EndTime = task->EndTime();
        event->Summary = task->Title();
        event->Description = task->Text();
        event->Location = task->Location();
        event->LastModified = task->LastChanged();
        // Privacy and categories follow the series, while times, texts and location above come
        // from the changed row.
        event->Private = Series.Private;
        event->Categories = Series.Categories;
        // An invitation's changed occurrence goes to the same people (RFC 5546).
        if (Calendar.AsRequest || Calendar.AsCancel) {
            event->Organizer = Series.Organizer;
            event->OrganizerEMail = Series.OrganizerEMail;
            for (const auto& p : Series.Participants) {
                iCal::TParticipant* a = event->AddParticipant();
                a->FParams = p->FParams;
                a->CommonName = p->CommonName;
                a->MailTo = p->MailTo;
                a->PartRole = p->PartRole;
                a->PartStat = p->PartStat;
            }
        }
        // Kept out of Calendar.Events for now, so the caller can append all changes behind the
        // regular events.
        Changed.push_back(std::move(event));
    }
}

// The row that carries a series' own fields: the master, or, when the
// user changed the first occurrence (the master row), an unchanged
// occurrence, which is a copy of the series. When every occurrence was
// changed the master row stands for the series: each occurrence is then
// written as a change of its own, so none is lost.
std::unique_ptr<TTaskList> ICalExportSeriesRows(TTask& Master) {
    // The caller must keep the returned list alive as long as it uses a pattern taken from it.
    auto rows = std::make_unique<TTaskList>(Master.DB());
    rows->LoadSerie(Master.idItem());
    return rows;
}

// The result refers either to Master or to an element of Rows, so it must not outlive them.
// Repeating() is 2 for a changed occurrence and 1 for an unchanged one; a master that is not 2
// already carries the series' fields.
const TTask& ICalExportPattern(TTask& Master, const TTaskList& Rows) {
    if (Master.Repeating() != 2) return Master;
    for (qsizetype i = 0; i < Rows.Count(); ++i) {
        const TTask* t = Rows.Get(i);
        if (t->idItem() != Master.idItem() && t->Repeating() == 1) return *t;
    }
    return Master;
}

} // namespace

// Each event is built completely before it joins the calendar, and the order of steps matters: the
// times are settled first, then all-day, rule and zone are derived from them, then the exceptions.
// The list is not left as it was, because categories and series masters may be loaded into it.
void FillCalendarWithEvents(TTaskList& List, iCal::TCalendar& Calendar, TAttachmentList* Attachments,
                            TParticipantList* Parts) {
    std::unique_ptr<TSyncInfoList> rows;
    // Stays null for files, cancellations and occurrence exports that are no invitation; the later
    // steps test the pointer to know whether to remember anything.
    if (Calendar.AsRequest && !Parts) {
        rows = std::make_unique<TSyncInfoList>(List.DB(), stImpiCal);
        rows->Load(1, 1);
    }
    if (!Calendar.AsRequest) List.LoadRepeating(true);
    List.LoadCategories();
    Calendar.ProdID = QString::fromLatin1(iCal::VexaProdID);
    const bool meeting = Calendar.AsRequest || Calendar.AsCancel;
    const QString zoneID = ICalExportZoneID();
    // Changed occurrences of the series written, after the events.
    std::vector<std::unique_ptr<iCal::TCalendarEvent>> changed;
    // Masters loaded for occurrences are appended: they are not exported themselves.
    const qsizetype count = List.Count();
    for (qsizetype i = 0; i < count; ++i) {
        TTask& task = *List.Get(i);
        auto event = std::make_unique<iCal::TCalendarEvent>(&Calendar);
        // Holds for single events and for series masters. An occurrence sent on its own gets the
        // master's id further down, so that receivers connect it with the series.
        event->UID = QString::number(task.idItem());
        event->LastModified = task.LastChanged();
        event->StartTime = task.StartTime();
        event->EndTime = task.EndTime();
        event->Summary = task.Title();
        event->Description = task.Text();
        if (meeting) {
            ICalExportOrganizer(task, *event);
            ICalExportAttendees(Parts ? *Parts : task.Participants(), *event);
        } else {
            // A file keeps who takes part as the invitation does, without
            // naming the sender as organizer of what is no invitation.
            ICalExportOwnParticipants(task, *event);
        }
        event->Private = task.GetStatus() == isPrivate ? 1 : 0;
        event->Location = task.Location();
        if (task.Category().idCategory() != 0 && !task.Category().GetName().isEmpty())
            event->Categories << task.Category().GetName();
        ICalExportAlarms(task, *event);
        // A parent id of 0 means a single event, the item's own id marks the master row of a
        // series, and any other id an occurrence.
        const bool inSerie = task.idParent() != 0;
        const bool isMaster = task.idParent() == task.idItem();
        // A series whose first occurrence the user changed: the series
        // itself is written from its rule and an unchanged occurrence, the
        // changed first one as a changed occurrence of its own.
        TDateTime seriesTimeOfDay = ICalExportTimeOfDay(task.StartTime());
        bool changedFirst = false;
        if (inSerie && isMaster && task.Repeating() == 2 && !Calendar.AsOccurrence && !Parts) {
            // The pattern may point into these rows, so they have to live until its last field is
            // copied.
            const auto rows = ICalExportSeriesRows(task);
            const TTask& pattern = ICalExportPattern(task, *rows);
            TTaskRepeatInfo& rule = task.RepeatInfo();
            rule.Load();
            seriesTimeOfDay = ICalExportTimeOfDay(pattern.StartTime());
            // The day comes from the rule and the hour and length from the pattern. With a rule
            // starting on day 45000 and a pattern from 45007.375 to 45007.4375, the series starts
            // at 45000.375 and ends at 45000.4375, that is 09:00 to 10:30 on its first day.
            event->StartTime = TDateTime(std::floor(rule.StartDate().Value()) + seriesTimeOfDay.Value());
            event->EndTime =
                TDateTime(event->StartTime.Value() + pattern.EndTime().Value() - pattern.StartTime().Value());
            event->Summary = pattern.Title();
            event->Description = pattern.Text();
            event->Location = pattern.Location();
            // The row still reports Repeating() 2, so this flag is what lets the component get its
            // rule below.
            changedFirst = true;
        }
        // Must come after the block above, which may have replaced both times.
        const bool allDay = iCal::ICalAllDay(event->StartTime, event->EndTime);
        // A changed occurrence gets no rule, since its component would otherwise read as a second
        // series. The exception is a changed first row, whose component now stands for the series.
        if (inSerie && (task.Repeating() != 2 || changedFirst))
            event->RepeatRule = RepeatRuleOfSeries(task.RepeatInfo(), allDay, zoneID.isEmpty());
        // A timed series (and an occurrence of one) keeps its local hour in
        // the local zone, or in floating time where the zone has no id.
        if (inSerie && !allDay) {
            // All-day events skip this, as a plain date belongs to no zone.
            event->TimeZoneID = zoneID;
            event->FloatingTime = zoneID.isEmpty();
        }
        // An invitation to a series carries its exceptions as a file does.
        if (inSerie && isMaster && !event->RepeatRule.isEmpty() && !Calendar.AsOccurrence && !Parts)
            ICalExportExceptions(task, seriesTimeOfDay, *event, Calendar, changed);
        // Taken for an occurrence in an invitation, and with AsOccurrence for any row of a series,
        // the master row included. The component is then tied to the series by UID and
        // RECURRENCE-ID.
        if (inSerie && ((Calendar.AsRequest && !isMaster) || Calendar.AsOccurrence)) {
            // The master is loaded only when the list does not hold it yet, so occurrences of one
            // series share the loaded row.
            qsizetype m = List.IndexOfItem(task.idParent());
            if (m < 0) {
                List.Load(QString::number(task.idParent()));
                m = List.IndexOfItem(task.idParent());
            }
            if (m < 0) {
                LogDiagnosticLine(QStringLiteral("iCalendar"),
                                  QStringLiteral("The series of event %1 is gone; the export ends there")
                                      .arg(task.idItem()));
                // The event in hand is dropped and later ones are not reached, but what was
                // gathered so far is still completed after the loop.
                break;
            }
            TTask& master = *List.Get(m);
            event->UID = QString::number(master.idItem());
            TTaskRepeatInfo& info = master.RepeatInfo();
            info.LoadToExceptions();
            TTaskExceptions& exceptions = info.GetExceptions();
            const TDateTime timeOfDay = ICalExportTimeOfDay(master.StartTime());
            // Stands for an occurrence that is still on its own day; the search below replaces it
            // when the occurrence is a recorded change.
            TDateTime day = TDateTime(std::floor(task.StartTime().Value()));
            // An occurrence of 10 May moved to 12 May is found under the key of 10 May.
            // RECURRENCE-ID must name that original day at the master's hour, or a receiver could
            // not tell which occurrence is meant.
            for (qsizetype e = exceptions.Count() - 1; e >= 0; --e) {
                // Hides the outer vector of the same name inside this loop.
                const TTask* changed = exceptions.Task(e);
                if (changed && changed->idItem() == task.idItem()) {
                    const QDate date = QDate::fromString(exceptions.Key(e), QStringLiteral("yyyyMMdd"));
                    if (date.isValid()) day = TDateTime::FromQDate(date);
                    break;
                }
            }
            // Named and timed in the series' zone, as the series writer
            // names its changed occurrences.
            event->SetRecurrenceIDAsDateTime(TDateTime(day.Value() + timeOfDay.Value()));
            // One occurrence must not carry the rule or exclusions of its series, or it would be
            // read as the series itself.
            event->RepeatRule.clear();
            event->ExDates.clear();
        }
        // Taken before the move, which leaves event null. The object itself stays in place on the
        // heap when the vector grows.
        iCal::TCalendarEvent* added = event.get();
        Calendar.Events.push_back(std::move(event));
        // A cancellation ends after the first item and carries no attachments.
        if (Parts) break;
        ICalExportAttachments(task, task.AttachmentOwnerID(), *added, Attachments);
        if (rows) ICalExportRemember(*rows, task.idItem(), added->RecurrenceID, added->UID, true);
    }
    for (auto& event : changed)
        Calendar.Events.push_back(std::move(event));
    // Runs once for the whole list; an exception during the loop skips it.
    if (rows) rows->Store(false, false);
}

// Follows the event writer but without its handling of zones, exceptions and single occurrences. A
// to-do has one component, whatever its rule.
void FillCalendarWithToDos(TToDoList& List, iCal::TCalendar& Calendar, TAttachmentList* Attachments,
                           TParticipantList* Parts) {
    std::unique_ptr<TSyncInfoList> rows;
    if (Calendar.AsRequest && !Parts) {
        rows = std::make_unique<TSyncInfoList>(List.DB(), stImpiCal);
        rows->Load(1, 1);
    }
    List.LoadCategories();
    Calendar.ProdID = QString::fromLatin1(iCal::VexaProdID);
    const bool meeting = Calendar.AsRequest || Calendar.AsCancel;
    for (qsizetype i = 0; i < List.Count(); ++i) {
        TToDo& item = *static_cast<TToDo*>(List.Get(i));
        auto todo = std::make_unique<iCal::TCalendarToDo>(&Calendar);
        todo->UID = QString::number(item.idItem());
        // For to-dos the parent id links to a parent to-do, not to a series as it does for events.
        if (item.idParent() != 0) todo->ParentUID = QString::number(item.idParent());
        todo->LastModified = item.LastChanged();
        todo->StartTime = item.StartTime();
        todo->EndTime = item.GetDueDate();
        todo->Summary = item.Title();
        todo->Description = item.Text();
        // A negative completion means no figure and leaves the property alone, while 0 is written
        // as 0 percent.
        if (item.Completion() >= 0) todo->PercentComplete = item.Completion();
        // A done to-do says so: STATUS:COMPLETED with its time.
        if (item.Completion() >= 100)
            todo->Completed = item.Completed().IsEmpty() ? item.LastChanged() : item.Completed();
        // iCalendar counts from 1 (highest) to 9 (lowest), the items from 3 down to -2. So 2
        // becomes 3 and -1 becomes 7; 0 and unlisted values leave the priority unset by this code.
        switch (item.Priority()) {
        case 3:
            todo->Priority = 1;
            break;
        case 2:
            todo->Priority = 3;
            break;
        case 1:
            todo->Priority = 5;
            break;
        case -1:
            todo->Priority = 7;
            break;
        case -2:
            todo->Priority = 9;
            break;
        default:
            break;
        }
        if (meeting) {
            ICalExportOrganizer(item, *todo);
            ICalExportAttendees(Parts ? *Parts : item.Participants(), *todo);
        } else {
            ICalExportOwnParticipants(item, *todo);
        }
        todo->Private = item.GetStatus() == isPrivate ? 1 : 0;
        todo->Location = item.Location();
        if (item.Category().idCategory() != 0 && !item.Category().GetName().isEmpty())
            todo->Categories << item.Category().GetName();
        ICalExportAlarms(item, *todo);
        // To-dos are written in UTC: UNTIL is the instant too.
        if (item.IsRepeating())
            todo->RepeatRule =
                RepeatRuleOfSeries(item.GetRepeatInfo(), iCal::ICalAllDay(todo->StartTime, todo->EndTime), false);
        // The pointer is needed after the move, for the attachments and the remembered UID.
        iCal::TCalendarToDo* added = todo.get();
        Calendar.ToDos.push_back(std::move(todo));
        if (Parts) break;
        ICalExportAttachments(item, item.AttachmentOwnerID(), *added, Attachments);
        // To-dos are remembered by UID alone: hash and stored text both use just "42" for item 42.
        if (rows) ICalExportRemember(*rows, item.idItem(), QString(), added->UID, false);
    }
    if (rows) rows->Store(false, false);
}

// The document is filled before the file is touched, so an error while gathering items leaves an
// existing file as it is.
void EventsToICalFile(TTaskList& List, const QString& FileName, TAttachmentList* Attachments) {
    iCal::TCalendar calendar;
    FillCalendarWithEvents(List, calendar, Attachments, nullptr);
    calendar.Store(FileName);
}

void ToDosToICalFile(TToDoList& List, const QString& FileName, TAttachmentList* Attachments) {
    iCal::TCalendar calendar;
    FillCalendarWithToDos(List, calendar, Attachments, nullptr);
    calendar.Store(FileName);
}

void EventsToICalStream(TTaskList& List, QIODevice& Stream, TAttachmentList* Attachments, bool AsRequest,
                        TParticipantList* CancelParticipants, bool AsOccurrence) {
    iCal::TCalendar calendar;
    // The pointer decides, not the content: even an empty list makes the document a cancellation.
    calendar.AsCancel = CancelParticipants != nullptr;
    calendar.AsRequest = AsRequest;
    calendar.AsOccurrence = AsOccurrence;
    // The cancellation's addressees go in as Parts, which also keeps sync rows from being written,
    // even when AsRequest is set.
    FillCalendarWithEvents(List, calendar, Attachments, CancelParticipants);
    calendar.StoreToStream(Stream);
}

// There is no AsOccurrence here, because a repeating to-do is written with its rule and not split
// into occurrences.
void ToDosToICalStream(TToDoList& List, QIODevice& Stream, TAttachmentList* Attachments, bool AsRequest,
                       TParticipantList* CancelParticipants) {
    iCal::TCalendar calendar;
    calendar.AsCancel = CancelParticipants != nullptr;
    calendar.AsRequest = AsRequest;
    FillCalendarWithToDos(List, calendar, Attachments, CancelParticipants);
    calendar.StoreToStream(Stream);
}
