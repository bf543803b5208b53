/*
 * Carries one event at a time between its Graph form and the program's, in both directions, and
 * finds the remote calendar a local event belongs to. Calendars are matched through the calendar
 * pair rows, whose remote id hash is cut to 32 bits and looked for among the client's calendars.
 * Towards the program the caller still has to store the event; towards the service the conversion
 * ends by sending it. Sending can put another event in the caller's pointer, so callers refresh
 * their pair row from that pointer afterwards.
 */
#include "sync/microsoft/MS365Events.h"

#include "core/items/Category.h"
#include "core/items/Reminder.h"
#include "core/items/SyncInfo.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/settings/ActionLog.h"
#include "core/utils/Hashes.h"
#include "mail/transfer/graph/OCItems.h"
#include "modules/frames/TagMarkup.h"
#include "sync/microsoft/MS365Convert.h"
#include "sync/microsoft/MS365SyncRecords.h"

#include <cmath>

namespace MS365Sync {

TOCCalendar* FindRemoteCalendarByHash(TOutlookCom& Client, qint32 Value) {
    for (qsizetype i = 0; i < Client.CalendarsCount(); ++i)
        if (LowHash(Client.GetCalendar(i)->FID) == Value) return Client.GetCalendar(i);
    return nullptr;
}

TOCCalendar* RemoteCalendarForLocal(TOutlookCom& Client, qint32 idCalendar,
                                    const TSyncInfoList* CalendarRows) {
    if (CalendarRows) {
        const qsizetype i = CalendarRows->IndexOfSyncInfo(qint64(idCalendar), true);
        if (i >= 0) {
            // The row holds 64 bits and the search takes 32: 0x1FFFFFFFF is cut to 0xFFFFFFFF,
            // which is -1 as a qint32.
            const qint32 hash = qint32(quint64(CalendarRows->Get(i)->idRecord()) & 0xFFFFFFFFu);
            if (TOCCalendar* c = FindRemoteCalendarByHash(Client, hash)) return c;
        }
    }
    // Also reached when a row exists but its calendar is not among the client's.
    return Client.CalendarsCount() > 0 ? Client.GetCalendar(0) : nullptr;
}

void RemoteEventToLocal(TOCEvent& E, TTask& T, TCategoryList& Categories, const TSyncInfoList& Rows,
                        const TSyncInfoList* CalendarRows) {
    TOCEvent* source = &E;
    // An occurrence takes its texts, status, category, reminder and priority from the master if
    // that is loaded, else from itself. Its times still come from E, since each occurrence has its
    // own day. An exception is not redirected and keeps its own values.
    if (E.FEventType == oetOccurrence && !E.FSeriesMasterID.isEmpty())
        if (TOCEvent* master = E.Calendar().GetEvent(E.FSeriesMasterID)) source = master;
    const TOCEvent& S = *source;

    if (CalendarRows) {
        const qsizetype i = CalendarRows->IndexOfSyncInfo(TextHash64(E.Calendar().FID), false);
        if (i >= 0) T.SetidCalendar(qint32(CalendarRows->Get(i)->idLocalRecord()));
    }
    T.SetAllDay(E.FIsAllDay);
    T.SetStartTime(E.FStartDateTime);
    T.SetEndTime(E.FEndDateTime);
    T.SetTitle(S.FSubject);
    if (S.FBodyContentType == obctHTML) {
        QString html = S.FBodyContent;
        html.remove(QStringLiteral("\r\n"));
        T.SetTextHTML(HTMLToTagTextMSHTML(html));
    } else {
        T.SetText(S.FBodyContent);
    }
    T.SetLocation(S.FLocationDisplayName);
    T.SetStatus(RemoteSensitivityToStatus(S.FSensitivity, T.GetStatus()));
    const QStringList& categories = const_cast<TOCEvent&>(S).Categories();
    T.Category().SetidCategory(categories.isEmpty() ? 0 : Categories.FindCategory(categories.first(), true));
    // The whole part of a TDateTime is the day, so 45000.6 gives 45000.0. An event starting at or
    // before today's midnight keeps the reminder it has.
    const TDateTime midnight(std::floor(TDateTime::Now().Value()));
    if (T.StartTime() > midnight) {
        // Minutes become a fraction of a day: 15 minutes before 45000.5 is 45000.5 - 15/1440,
        // about 45000.4896. A time of 0 stands for no reminder.
        if (S.FIsReminderOn)
            T.Reminder().SetTime(TDateTime(T.StartTime().Value() - S.FReminderMinutesBeforeStart / 1440.0));
        else
            T.Reminder().SetTime(TDateTime(0.0));
    }
    T.SetPriority(RemoteImportanceToPriority(S.FImportance, T.Priority()));

    switch (E.FEventType) {
    case oetSingleInstance:
        if (T.Repeating() != 0) {
            if (T.GetIsStored()) T.RepeatInfo().Delete(true);
            T.SetidParent(0);
        }
        T.SetRepeating(0);
        break;
    case oetSeriesMaster:
        if (!RemoteRecurrenceToLocal(E.Recurrence(), T.RepeatInfo())) {
            AddLog(QStringLiteral("Recurrence not kept %1 ").arg(int(E.Recurrence().FPatternType)) + E.FID);
            T.SetRepeating(0);
            break;
        }
        // A master is known by an idParent equal to its own id, which LocalEventToRemote and the
        // event step test for.
        T.SetidParent(T.idItem());
        T.SetRepeating(1);
        if (T.GetIsStored()) T.RepeatInfo().Store(true);
        break;
    case oetOccurrence:
    case oetException: {
        // The parent is found through the master's pair row; without one idParent stays as it was.
        const qsizetype i = Rows.IndexOfSyncInfo(TextHash64(E.FSeriesMasterID), false);
        if (i >= 0) T.SetidParent(Rows.Get(i)->idLocalRecord());
        T.SetRepeating(E.FEventType == oetException ? 2 : 1);
        break;
    }
    case oetDeleted:
        break;
    }
}

void LocalEventToRemote(TTask& T, TOCEvent*& E, const TSyncInfoList& Rows,
                        const TSyncInfoList* CalendarRows) {
    Q_UNUSED(Rows);
    if (!E->Calendar().CanEdit()) return;
    TOutlookCom& client = E->Calendar().Owner();
    try {
        if (CalendarRows) {
            const qsizetype i = CalendarRows->IndexOfSyncInfo(qint64(T.idCalendar()), true);
            if (i >= 0) {
                TOCCalendar* found = FindRemoteCalendarByHash(
                    client, qint32(quint64(CalendarRows->Get(i)->idRecord()) & 0xFFFFFFFFu));
                // E is replaced in the caller too. An event without an id was never sent, so there
                // is nothing to delete.
                if (found && found != &E->Calendar()) {
                    if (!E->FID.isEmpty()) client.DeleteEventByID(E->FID);
                    E = found->NewEvent();
                }
            }
        }
        E->FIsAllDay = T.AllDay();
        E->FStartDateTime = T.StartTime();
        E->FEndDateTime = T.EndTime();
        QString subject = T.Title();
        // An untitled event sends the first line of its text: "Milk\r\nBread" gives "Milk".
        if (subject.isEmpty()) subject = T.Text().section(QRegularExpression(QStringLiteral("[\r\n]")), 0, 0);
        E->FSubject = subject;
        const QString rich = T.TextHTML();
        if (rich.contains(u'<')) {
            E->FBodyContentType = obctHTML;
            E->FBodyContent = QString(rich).replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
        } else {
            E->FBodyContentType = obctText;
            E->FBodyContent = T.Text();
        }
        E->FLocationDisplayName = T.Location();
        E->FSensitivity = StatusToSensitivity(T.GetStatus(), E->FSensitivity);
        E->FImportance = PriorityToImportance(T.Priority());
        E->Categories().clear();
        if (T.Category().idCategory() != 0) E->Categories() << T.Category().GetName();
        const TDateTime reminder = T.Reminder().Time();
        E->FIsReminderOn = reminder.Value() != 0;
        // Rounding absorbs the error of day fractions: a gap of 0.0104167 days times 1440 is sent
        // as 15 minutes.
        if (E->FIsReminderOn)
            E->FReminderMinutesBeforeStart =
                qint32(std::lround((T.StartTime().Value() - reminder.Value()) * 1440.0));
        E->FShowAs = osaBusy;
        // Only a single event or a master touches the rule; another member of a series leaves the
        // remote recurrence alone.
        if (T.Repeating() == 0) {
            E->Recurrence().Clear();
        } else if (T.idParent() == T.idItem()) {
            if (T.GetIsStored()) T.RepeatInfo().Load();
            LocalRecurrenceToRemote(T.RepeatInfo(), E->Recurrence());
        }
        E->Store();
    } catch (const std::exception& e) {
        // The task's short text is added so that the error tells which event failed.
        throw EVexaError(QString::fromUtf8(e.what()) + QStringLiteral("\r\nTask: ") + T.GetShortText());
    }
}

} // namespace MS365Sync
