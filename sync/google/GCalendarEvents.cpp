// The event queries of a calendar and the deletion of its events, singly
// or in multipart batches.

#include "sync/google/GCalendar.h"

#include "core/settings/ActionLog.h"
#include "core/utils/DateUtils.h"
#include "core/utils/FormatSettings.h"
#include "core/web/WebAPIClient.h"

#include <QDateTime>
#include <QJsonArray>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace GoogleCalendar {

namespace {

// Upper bound on the parts of one multipart request; DeleteMarkedEvents sends as many requests as
// it takes, so 120 marked events go out as 50, 50 and 20.
constexpr int GoogleBatchSize = 50;
// Ends a load whose server keeps handing out new page tokens; a repeated token is caught earlier.
constexpr int GoogleMaxEventPages = 10000;
const QByteArray GoogleBatchBoundary = "batch_eventsdelete";

// The Z is appended as plain text after the conversion, so a QDateTime reading 09:30 ends in
// T09:30:00.000Z.
QString GCQueryTime(TDateTime Time) {
    return Time.ToQDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + u'Z';
}

// Escapes separators as well, so text cannot end its parameter early: "a&b" becomes "a%26b". The
// result is pure ASCII, which makes fromLatin1 sufficient.
QString GCQueryValue(const QString& Text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(Text));
}

} // namespace

// Every list load ends up here. Query is glued on after maxResults, so it must be empty or start
// with "&". Without Append the held events are destroyed before the first request, so earlier
// TGEvent pointers dangle and a failed load does not bring the old list back.
void TGCalendar::DoLoadEvents(const QString& Query, bool Append, const QString& PathSuffix) {
    if (!Append) FEvents.clear();
    QString pageToken;
    QStringList seen;
    // The first event of each identifier, so a load stays linear in its
    // events (IndexOfEventID's answer without its search).
    QHash<QString, TGEvent*> firstByID;
    // Finds something only for an appending load; otherwise the list has just been emptied.
    for (const auto& e : FEvents)
        if (!firstByID.contains(e->FID)) firstByID.insert(e->FID, e.get());
    for (int page = 0; page < GoogleMaxEventPages; ++page) {
        TGCalendars::TGRequest request;
        request.Method = "GET";
        request.ContentType = "application/x-www-form-urlencoded";
        request.Path = EventsPath() + PathSuffix + QStringLiteral("?maxResults=2000") + Query;
        if (!pageToken.isEmpty()) request.Path += QStringLiteral("&pageToken=") + GCQueryValue(pageToken);
        int status;
        try {
            status = FCalendars->Request(request);
        } catch (const EHTTPStatusError& e) {
            // Only 410 is reworded, by the kind of query that was refused; other statuses travel
            // on unchanged.
            if (e.Status() != 410) throw;
            throw EHTTPStatusError(
                410, Query.contains(QLatin1String("updatedMin"))
                         ? QStringLiteral("The requested minimum modification time lies too far in the past.")
                         : QStringLiteral("Full sync required by server."));
        }
        // Any other status that Request returns ends the load quietly, keeping the events of the
        // pages already read.
        if (status != 200) return;
        const QJsonObject answer = ParseJSONObject(FCalendars->Answer());
        // The token of a series' instances is no token of the calendar's
        // event list: only the list's own loads give it.
        if (PathSuffix.isEmpty()) FCalNextSyncToken = answer.value(QLatin1String("nextSyncToken")).toString();
        pageToken = answer.value(QLatin1String("nextPageToken")).toString();
        for (const QJsonValue& item : answer.value(QLatin1String("items")).toArray()) {
            // The new event must be the last in the list, because the branches below discard it
            // with pop_back.
            TGEvent* event = NewEvent();
            event->SetJSON(QString::fromUtf8(QJsonDocument(item.toObject()).toJson()));
            if (TGEvent* earlier = firstByID.value(event->ID())) {
                // On a repeated identifier, an occurrence of a series replaces the copy already
                // held, while any other event gives way to the earlier copy.
                const bool instance =
                    !event->OriginalEventID().isEmpty() && event->OriginalEventID() != event->ID();
                if (instance) {
                    // Erasing destroys the earlier event, so the map entry has to be pointed at a
                    // survivor. With A, X, B held and a new X appended, index 1 goes and X is then
                    // found at index 2.
                    FEvents.erase(FEvents.begin() + IndexOfEvent(earlier));
                    const int first = IndexOfEventID(event->ID());
                    firstByID.insert(event->ID(), FEvents[size_t(first)].get());
                } else {
                    FEvents.pop_back();
                    continue;
                }
            } else {
                firstByID.insert(event->ID(), event);
            }
            // A plain load keeps a series and drops its changed occurrences
            // that follow it; those come with the instances query.
            if (!Append && !event->OriginalEventID().isEmpty() && firstByID.contains(event->OriginalEventID())) {
                // The map entry goes first, or it would point at a destroyed event. An occurrence
                // that arrived before its series is not in this branch and stays.
                if (firstByID.value(event->ID()) == event) firstByID.remove(event->ID());
                FEvents.pop_back();
            }
        }
        if (pageToken.isEmpty()) return;
        // Tokens running A, B, A would page forever, so the second A stops the load. Events read
        // up to then remain in the list.
        if (seen.contains(pageToken)) throw EVexaError(QStringLiteral("Invalid server response"));
        seen << pageToken;
    }
    throw EVexaError(QStringLiteral("Invalid server response"));
}

void TGCalendar::LoadEvents() {
    DoLoadEvents(QString(), false, QString());
}

// Both bounds are sent whatever their value; a zero time does not mean "no bound" here, unlike in
// LoadInstances.
void TGCalendar::LoadEvents(TDateTime StartMin, TDateTime StartMax) {
    DoLoadEvents(QStringLiteral("&timeMin=") + GCQueryTime(StartMin) + QStringLiteral("&timeMax=") +
                     GCQueryTime(StartMax),
                 false, QString());
}

void TGCalendar::LoadEvents(const QString& Text) {
    DoLoadEvents(QStringLiteral("&q=") + GCQueryValue(Text), false, QString());
}

void TGCalendar::LoadEvents(TDateTime UpdatedMin, bool IncludeDeleted) {
    QString query = QStringLiteral("&updatedMin=") + GCQueryTime(UpdatedMin);
    if (IncludeDeleted) query += QStringLiteral("&showDeleted=True");
    DoLoadEvents(query, false, QString());
}

// The list is replaced, not merged: afterwards it holds what the server reported since the token
// and no unchanged events. A 410 asks for a full load and leaves the list empty.
void TGCalendar::LoadChangedEvents(const QString& SyncToken) {
    DoLoadEvents(QStringLiteral("&syncToken=") + GCQueryValue(SyncToken), false, QString());
}

// Adds occurrences to the events already held, and the path suffix keeps the calendar's sync token
// untouched. A zero time leaves that bound out.
void TGCalendar::LoadInstances(TGEvent* Event, TDateTime StartMin, TDateTime StartMax) {
    if (!Event) return;
    QString query;
    if (double(StartMin) != 0) query += QStringLiteral("&timeMin=") + GCQueryTime(StartMin);
    if (double(StartMax) != 0) query += QStringLiteral("&timeMax=") + GCQueryTime(StartMax);
    // Cancelled occurrences are requested too, so that the gaps in a series become known.
    query += QStringLiteral("&showDeleted=true");
    DoLoadEvents(query, true, u'/' + EncodeURLID(Event->ID()) + QStringLiteral("/instances"));
}

// Searches the held events from the end, so the last of several with one ID wins, and asks the
// server only when none matches. A fetched event joins the list; an empty ID or a status other
// than 200 gives null.
TGEvent* TGCalendar::GetEventByID(const QString& EventID) {
    if (EventID.isEmpty()) return nullptr;
    for (auto it = FEvents.rbegin(); it != FEvents.rend(); ++it)
        if ((*it)->FID == EventID) return it->get();
    TGCalendars::TGRequest request;
    request.Method = "GET";
    request.ContentType = "application/x-www-form-urlencoded";
    request.Path = EventsPath() + u'/' + EncodeURLID(EventID);
    if (FCalendars->Request(request) != 200) return nullptr;
    TGEvent* event = NewEvent();
    event->SetJSON(QString::fromUtf8(FCalendars->Answer()));
    // What was just read equals the server's copy, so it must not count as a local change.
    event->FChanged = false;
    return event;
}

// With Batch the event is only marked and stays in the list until DeleteMarkedEvents runs;
// otherwise the request is sent at once. Erasing frees the event and shifts the indexes after it.
void TGCalendar::DeleteEvent(int Index, bool Batch) {
    TGEvent* event = GetEvent(Index);
    if (Batch) {
        event->FDeleted = true;
        return;
    }
    if (event->FID.isEmpty()) return;
    TGCalendars::TGRequest request;
    request.Method = "DELETE";
    request.Path = EventsPath() + u'/' + EncodeURLID(event->FID);
    // 404 and 410 mean the event is already gone, which serves as well as a deletion. The returned
    // status is not examined, so the local update follows whenever Request returns.
    request.Ignore = {200, 404, 410};
    FCalendars->Request(request);
    if (!event->OriginalEventID().isEmpty() && event->OriginalEventID() != event->FID)
        event->Status = esCancelled; // an occurrence stays, cancelled
    else
        FEvents.erase(FEvents.begin() + Index);
}

void TGCalendar::DeleteEventByID(const QString& EventID, bool Batch) {
    if (EventID.trimmed().isEmpty()) return;
    TGEvent* event = FindEventByID(EventID);
    if (!event) {
        event = NewEvent();
        event->FID = EventID;
    }
    event->Delete(Batch);
}

// Works in rounds until no event is marked. Each round posts a group, then matches the answers by
// ID and erases the settled events. A round must erase, defer or throw, or the loop would not end.
void TGCalendar::DeleteMarkedEvents() {
    // IDs that met a 409 within a group; they are left out of later groups and sent one at a time
    // once the others are done.
    QStringList deferred;
    for (;;) {
        FCalendars->CheckToken();
        QStringList pending;
        QByteArray body;
        // The Content-ID carries the event's ID and comes back prefixed with "response-", so
        // answers can be matched in any order. The pending list holds the IDs still awaiting one.
        const auto addPart = [&](const TGEvent& event) {
            body += "--" + GoogleBatchBoundary + "\r\nContent-Type: application/http\r\nContent-ID: <" +
                    event.FID.toUtf8() + ">\r\n\r\nDELETE /calendar/v3/calendars/" + EncodeURLID(FID).toUtf8() +
                    "/events/" + EncodeURLID(event.FID).toUtf8() + "\r\n\r\n";
            pending << event.FID;
        };
        for (const auto& event : FEvents) {
            if (pending.size() >= GoogleBatchSize) break;
            if (event->FDeleted && !deferred.contains(event->FID)) addPart(*event);
        }
        bool single = false;
        // Only deferred events can be left here. One goes out alone, and single turns another 409
        // into an error instead of deferring it endlessly.
        if (pending.isEmpty()) {
            single = true;
            for (const auto& event : FEvents)
                if (event->FDeleted) {
                    addPart(*event);
                    break;
                }
            if (pending.isEmpty()) return;
        }
        body += "--" + GoogleBatchBoundary + "--\r\n";

        TGCalendars::TGRequest request;
        request.Method = "POST";
        request.Path = QStringLiteral("/batch/calendar/v3");
        request.ContentType = "multipart/mixed; boundary=" + GoogleBatchBoundary;
        request.Body = body;
        if (FCalendars->Request(request) != 200 ||
            !FCalendars->AnswerHeader("Content-Type").startsWith("multipart/mixed; boundary="))
            throw EVexaError(QStringLiteral("Invalid server response"));

        const QList<QByteArray> lines = FCalendars->Answer().split('\n');
        // -1 means no failure yet and 0 a status line without a readable number. The first failure
        // is kept while the remaining parts are still processed.
        int failedStatus = -1;
        QString failedMessage;
        QByteArray failedBody;
        QString current;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QByteArray line = lines[i];
            if (line.endsWith('\r')) line.chop(1);
            if (line.startsWith("Content-ID: <response-")) {
                // The prefix is 22 characters long and the closing ">" is dropped too:
                // "<response-abc>" makes a line of 26, of which 3 characters from position 22 give
                // "abc".
                current = QString::fromUtf8(line.mid(22, line.size() - 23));
                continue;
            }
            if (!line.startsWith("HTTP/")) continue;
            const QList<QByteArray> words = line.split(' ');
            const int status = words.size() > 1 ? words[1].toInt() : 0;
            // In "HTTP/1.1 204 No Content" the reason starts after the second space; a line
            // without one has an empty reason.
            const qsizetype second = line.indexOf(' ', line.indexOf(' ') + 1);
            const QString reason = second < 0 ? QString() : QString::fromUtf8(line.mid(second + 1));
            // The part's headers, then its body up to the next boundary.
            ++i;
            while (i < lines.size() && !lines[i].trimmed().isEmpty() && !lines[i].startsWith("--"))
                ++i;
            QByteArray partBody;
            if (i < lines.size() && !lines[i].startsWith("--")) ++i;
            while (i < lines.size() && !lines[i].startsWith("--")) {
                QByteArray b = lines[i];
                if (b.endsWith('\r')) b.chop(1);
                partBody += b + "\r\n";
                ++i;
            }
            // The loop's own increment would otherwise skip the line that ended this part.
            --i;
            // Any status counts as an answer, even a failure.
            pending.removeAll(current);
            // A part without its identifier belongs to no event.
            const int index = current.isEmpty() ? -1 : IndexOfEventID(current);
            TGEvent* event = index < 0 ? nullptr : FEvents[size_t(index)].get();
            // Deleted now or gone before, the event leaves the list; occurrences are erased here
            // as well, not kept as cancelled.
            if (status == 204 || status == 404 || status == 410) {
                if (event) FEvents.erase(FEvents.begin() + index);
            } else if (status == 403) {
                if (event) {
                    // Logged before the erase, which frees the title. Dropping the refused event
                    // keeps later rounds from sending it again.
                    AddLog((QStringLiteral("Skipped (403): ") + event->Title + u' ' + event->FID).trimmed());
                    FEvents.erase(FEvents.begin() + index);
                }
            } else if (status == 409 && !single) {
                if (event) deferred << current;
            } else if (failedStatus < 0) {
                failedStatus = status;
                failedBody = partBody.trimmed();
                failedMessage = reason;
                const QString google = GoogleErrorMessage(partBody);
                if (!google.isEmpty()) failedMessage += QStringLiteral(": ") + google;
                // An untitled event is named by its period, or by its ID when it has no start
                // time.
                QString label = event ? event->Title.trimmed() : current;
                if (event && label.isEmpty())
                    label = double(event->StartTime) != 0
                                ? FormatPeriod(event->StartTime, event->EndTime,
                                               FormatSettings()->ShortDateFormat + u' ' +
                                                   FormatSettings()->ShortTimeFormat)
                                : current;
                failedMessage += QStringLiteral("\r\nAppointment: ") + label;
            }
            // Keeps a following part without a Content-ID from being credited to this event.
            current.clear();
        }
        // Errors are raised only after the whole answer is read, so confirmed deletions are
        // already out of the list and the failed event stays marked.
        if (failedStatus == 0) throw EVexaError(QStringLiteral("unknown error"));
        if (failedStatus > 0) throw EHTTPStatusError(failedStatus, failedMessage);
        // An ID without an answer has an unknown outcome, so the run stops instead of sending it
        // again.
        if (!pending.isEmpty()) throw EVexaError(QStringLiteral("Invalid server response"));
    }
}

} // namespace GoogleCalendar
