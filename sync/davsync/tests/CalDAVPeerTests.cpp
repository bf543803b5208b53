// The CalDAV run against Radicale: what another client changes on the
// server is kept, what the program writes is what the server holds as read
// back by python3-icalendar.

#include "sync/davsync/tests/DAVPeerFixture.h"

#include "core/items/Participant.h"
#include "core/items/Task.h"
#include "core/settings/ActionLog.h"
#include "testing/ZoneScope.h"

#include <QMap>

using namespace davpeer;

namespace {

const TDateTime Mon10 = TDateTime::Encode(2027, 3, 15, 10, 0, 0);
const TDateTime Mon11 = TDateTime::Encode(2027, 3, 15, 11, 0, 0);

// Plays two clients against one calendar: the program, through the fixture's Run and its local
// edits, and another client, through Python requests to the same collection. Server contents are
// read with Python as well, so a mistake the program makes alike in writing and in reading still
// shows up.
class CalDAVPeerTest : public DAVPeerTest {
protected:
    qint32 EventsProfile() { return Profile(stCalDav, Peers.CalendarUrl(), ItemTypeBit(itTask)); }
    // "file|SUMMARY|LOCATION|DESCRIPTION" of every event on the server.
    QStringList ServerEvents() {
        // The script prints one JSON array, which Py hands back parsed. A property the event lacks
        // becomes an empty field, so a plain event reads "x.ics|Plan||". The bar is not escaped,
        // so texts looked up this way must not hold one.
        const QJsonValue v = Py(QStringLiteral(R"PY(
import json
print(json.dumps(["%s|%s|%s|%s" % (n, c.get("SUMMARY", ""), c.get("LOCATION", ""), c.get("DESCRIPTION", ""))
                  for n, c, t in events(args[0])]))
)PY"),
                                {Peers.CalendarUrl().toString()});
        QStringList out;
        for (const QJsonValue& e : v.toArray()) out << e.toString();
        return out;
    }
    QString FileOf(const QString& Summary) {
        // Field 1 is SUMMARY and field 0 the file name: "x.ics|Plan||" gives "x.ics" for "Plan".
        // The first match wins when titles repeat, and no match gives an empty string. The
        // collection is read anew at each call, so the title must be the one the server holds at
        // that moment.
        for (const QString& e : ServerEvents())
            if (e.section(u'|', 1, 1) == Summary) return e.section(u'|', 0, 0);
        return QString();
    }
    // The other client rewrites SUMMARY of one object and keeps its DTSTAMP
    // (and every other line) as it was.
    int ServerRetitle(const QString& File, const QString& Title) {
        // Unfolds the text before it looks for SUMMARY; otherwise the continuation line of a long
        // title would stay behind as a stray piece. If-Match carries the ETag just read, so the
        // PUT fails if the object changed in between. Title goes in unescaped and therefore must
        // hold no comma, semicolon or backslash.
        return Py(QStringLiteral(R"PY(
st, h, body = dav("GET", args[0] + args[1])
assert st == 200, st
text = body.decode("utf-8")
lines = text.replace("\r\n ", "").split("\r\n")
lines = [("SUMMARY:" + args[2]) if l.startswith("SUMMARY") else l for l in lines]
etag = h.get("ETag") or h.get("Etag")
st, h, b = dav("PUT", args[0] + args[1], "\r\n".join(lines).encode("utf-8"), {"Content-Type": "text/calendar", "If-Match": etag})
assert st in (201, 204), (st, b)
print(st)
)PY"),
                  {Peers.CalendarUrl().toString(), File, Title})
            .toInt();
    }
};

// DTSTAMP is no sign of change here: the server's copy differs from the last synced one although
// the stamp is equal. The test then edits another field locally, to show that the upload starts
// from the title that came down and not from the one first sent.
TEST_F(CalDAVPeerTest, aServerEditThatKeepsItsStampComesDownAndTheNextLocalEditKeepsIt) {
    AddEvent(QStringLiteral("Plan"), Mon10, Mon11);
    const qint32 p = EventsProfile();
    ASSERT_EQ(Run(p), QString());
    const QString file = FileOf(QStringLiteral("Plan"));
    ASSERT_FALSE(file.isEmpty()) << ServerEvents().join(u'\n').toStdString();

    ServerRetitle(file, QStringLiteral("Plan from the server"));
    ASSERT_EQ(Run(p), QString());
    ASSERT_EQ(LocalEvents().size(), 1u);
    EXPECT_EQ(LocalEvents()[0].first, QStringLiteral("Plan from the server"));

    EditEvent(QStringLiteral("Plan from the server"), [](TTask& t) { t.SetLocation(QStringLiteral("Hall")); });
    ASSERT_EQ(Run(p), QString());
    EXPECT_EQ(ServerEvents(), QStringList{file + QStringLiteral("|Plan from the server|Hall|")});
}

TEST_F(CalDAVPeerTest, aServerEditBetweenTheRunsReadAndItsWriteIsNeverOverwritten) {
    AddEvent(QStringLiteral("Review"), Mon10, Mon11);
    const qint32 p = EventsProfile();
    ASSERT_EQ(Run(p), QString());
    const QString file = FileOf(QStringLiteral("Review"));
    ASSERT_FALSE(file.isEmpty());

    EditEvent(QStringLiteral("Review"), [](TTask& t) { t.SetLocation(QStringLiteral("Room 1")); });
    // Only hands the edit over; at this point the server still holds "Review". It has to be set
    // before Run, and the lambda captures by reference, so file must live until that run is over.
    BetweenReadAndWrite([&] { ServerRetitle(file, QStringLiteral("Review moved")); });
    const QString error = Run(p);
    EXPECT_TRUE(error.contains(QStringLiteral("Review"))) << error.toStdString() << ActionLogText().toStdString();
    EXPECT_EQ(ServerEvents(), QStringList{file + QStringLiteral("|Review moved||")});

    // The next run sees both sides changed and asks, naming what differs;
    // nothing is lost meanwhile.
    QStringList shown;
    // The callback gets the items the run asks about and here only notes their texts. Returning
    // false turns the proposal down, and the checks below expect both sides to be just as they
    // were before this run.
    Run(p, [&](std::vector<::TSyncItems>& Items) {
        for (const auto& i : Items) shown << i.Title2;
        return false;
    });
    ASSERT_EQ(shown.size(), 1);
    // The title differs as "Review" here and "Review moved" there, the location as "Room 1" here
    // and nothing there. Only the end is compared, since the text before it is not what is tested.
    EXPECT_TRUE(shown[0].endsWith(QStringLiteral("(differs: title, location)"))) << shown[0].toStdString();
    EXPECT_EQ(ServerEvents(), QStringList{file + QStringLiteral("|Review moved||")});
    ASSERT_EQ(LocalEvents().size(), 1u);
    EXPECT_EQ(LocalEvents()[0].first, QStringLiteral("Review"));
}

// Two local deletes with one difference between them: Lunch was also edited on the server since
// the last run, Dinner was not. An edit outweighs a delete, so Lunch returns under its new title,
// while Dinner's delete goes through.
TEST_F(CalDAVPeerTest, aServerEditWithALocalDeleteKeepsTheServersVersion) {
    AddEvent(QStringLiteral("Lunch"), Mon10, Mon11);
    AddEvent(QStringLiteral("Dinner"), Mon10, Mon11);
    const qint32 p = EventsProfile();
    ASSERT_EQ(Run(p), QString());
    const QString lunch = FileOf(QStringLiteral("Lunch"));
    const QString dinner = FileOf(QStringLiteral("Dinner"));
    ServerRetitle(lunch, QStringLiteral("Lunch with Ann"));
    DeleteEvent(QStringLiteral("Lunch"));
    DeleteEvent(QStringLiteral("Dinner"));
    ASSERT_EQ(Run(p), QString());

    // The unchanged one goes, the edited one stays and comes back.
    EXPECT_EQ(ServerEvents(), QStringList{lunch + QStringLiteral("|Lunch with Ann||")});
    ASSERT_EQ(LocalEvents().size(), 1u);
    EXPECT_EQ(LocalEvents()[0].first, QStringLiteral("Lunch with Ann"));
    Q_UNUSED(dinner);
}

TEST_F(CalDAVPeerTest, textWithCommasSemicolonsAndLongLinesArrivesWhole) {
    const QString location = QStringLiteral("Room 4, Building Ä; east wing");
    const QString title = QStringLiteral("Budget, plan; review \\ all");
    // 120 times ü is 240 bytes in UTF-8, so the line has to be folded several times at the limit
    // of 75 bytes. A fold counted in characters would give lines that are too long, and the
    // newline and the semicolon need escaping besides.
    const QString text = QStringLiteral("Line one, with a comma\nline two; ") + QString(120, u'ü');
    AddEvent(title, Mon10, Mon11, [&](TTask& t) {
        t.SetLocation(location);
        t.SetText(text);
    });
    const qint32 p = EventsProfile();
    ASSERT_EQ(Run(p), QString());
    // The unpacking with the trailing comma demands exactly one event and raises for none or two.
    // Line lengths are taken from the raw text in bytes without the CRLF, while the printed values
    // are unfolded and unescaped, so they can be compared with the strings that went in.
    const QJsonValue v = Py(QStringLiteral(R"PY(
import json
(n, c, t), = events(args[0])
for line in t.split("\r\n"):
    assert len(line.encode("utf-8")) <= 75, line
print(json.dumps([str(c["SUMMARY"]), str(c["LOCATION"]), str(c["DESCRIPTION"])]))
)PY"),
                            {Peers.CalendarUrl().toString()});
    EXPECT_EQ(v.toArray().at(0).toString(), title);
    EXPECT_EQ(v.toArray().at(1).toString(), location);
    EXPECT_EQ(v.toArray().at(2).toString(), text);

    // And down: another client's escaped and folded text comes in whole.
    PutObject(Peers.CalendarUrl(), QStringLiteral("other.ics"),
              EventText(QStringLiteral("other"),
                        QStringLiteral("DTSTAMP:20270101T000000Z\r\nDTSTART:20270316T100000Z\r\n"
                                       "DTEND:20270316T110000Z\r\nSUMMARY:Tea\\, cake\\; more\r\n"
                                       "LOCATION:Room 4\\, Bu\r\n ilding Ä\r\n")));
    ASSERT_EQ(Run(p), QString());
    // Without this flag the test would pass when no event has the title, because the check in the
    // loop would just not run.
    bool found = false;
    TTaskList list(*DB);
    list.LoadAccount(1, TDateTime(), TDateTime());
    for (qsizetype i = 0; i < list.Count(); ++i)
        if (list.Get(i)->Title() == QStringLiteral("Tea, cake; more")) {
            found = true;
            EXPECT_EQ(list.Get(i)->Location(), QStringLiteral("Room 4, Building Ä"));
        }
    EXPECT_TRUE(found);
}

TEST_F(CalDAVPeerTest, anUnchangedSecondRunWritesNothingAndDeletesBothWaysStay) {
    AddEvent(QStringLiteral("One"), Mon10, Mon11);
    AddEvent(QStringLiteral("Two"), Mon10, Mon11);
    PutObject(Peers.CalendarUrl(), QStringLiteral("three.ics"),
              EventText(QStringLiteral("three"), QStringLiteral("DTSTAMP:20270101T000000Z\r\nDTSTART:20270316T100000Z\r\n"
                                                                "DTEND:20270316T110000Z\r\nSUMMARY:Three\r\n")));
    const qint32 p = EventsProfile();
    ASSERT_EQ(Run(p), QString());
    EXPECT_EQ(ServerEvents().size(), 3);
    EXPECT_EQ(LocalEvents().size(), 3u);

    // The log is measured after the first run, so that run's PUT lines lie before the mark and
    // only later requests are counted.
    const qint64 mark = LogSize(Peers.RadicaleLog);
    ASSERT_EQ(Run(p), QString());
    EXPECT_EQ(Logged(mark, QStringLiteral("PUT")), 0);
    EXPECT_EQ(Logged(mark, QStringLiteral("DELETE")), 0);

    // Deleted locally and on the server: gone on both sides, for good.
    DeleteEvent(QStringLiteral("One"));
    // The server-side delete goes around the program, straight to the resource. Two runs follow:
    // the first carries each delete to the other side, the second would bring an item back if one
    // side still took it for new.
    Py(QStringLiteral("st, h, b = dav('DELETE', args[0] + 'three.ics')\nassert st in (200, 204), st\nprint(st)"),
       {Peers.CalendarUrl().toString()});
    ASSERT_EQ(Run(p), QString());
    ASSERT_EQ(Run(p), QString());
    QStringList server;
    for (const QString& e : ServerEvents()) server << e.section(u'|', 1, 1);
    EXPECT_EQ(server, QStringList{QStringLiteral("Two")});
    ASSERT_EQ(LocalEvents().size(), 1u);
    EXPECT_EQ(LocalEvents()[0].first, QStringLiteral("Two"));
}

} // namespace

namespace {

// Adds to-dos, which live in a collection of their own, to the event helpers it inherits. Both
// sides are reduced to maps from title to a short text, so titles must be unique within a test: a
// repeated one would replace the entry before it.
class CalDAVItemsPeerTest : public CalDAVPeerTest {
protected:
    qint32 ToDosProfile() { return Profile(stCalDav, Peers.TaskListUrl(), ItemTypeBit(itToDo)); }
    qint64 AddToDo(const QString& Title, int Completion, qint64 Parent = 0) {
        TToDoList list(*DB);
        list.LoadAccount(1);
        TToDo* t = list.AddNew();
        t->SetTitle(Title);
        if (Parent) t->SetidParent(Parent);
        if (Completion) t->SetCompletion(Completion);
        list.Store(true);
        Tick();
        return t->idItem();
    }
    // Title -> the to-do as "completion|completed|parent title".
    QMap<QString, QString> LocalToDos() {
        TToDoList list(*DB);
        list.LoadAccount(1);
        QMap<QString, QString> out;
        for (qsizetype i = 0; i < list.Count(); ++i) {
            TToDo* t = list.Get(i);
            // A to-do without a parent may hold 0 or its own id, so both count as none. A parent
            // that is not in the list also gives an empty title.
            TVexaItem* parent = t->idParent() && t->idParent() != t->idItem() ? list.FindItem(t->idParent()) : nullptr;
            // A completion time of zero means not set and gives an empty field. A done child
            // reads, for example, "100|2027-01-02T11:00:00|Paint", with the time in the local
            // zone.
            out.insert(t->Title(), QStringLiteral("%1|%2|%3").arg(t->Completion())
                                       .arg(t->Completed().Value() != 0 ? t->Completed().ToQDateTime().toString(Qt::ISODate) : QString())
                                       .arg(parent ? static_cast<TToDo*>(parent)->Title() : QString()));
        }
        return out;
    }
    // SUMMARY -> "PERCENT-COMPLETE|COMPLETED (UTC)|parent SUMMARY" on the server.
    QMap<QString, QString> ServerToDos() {
        // Goes over the objects twice: the UIDs are gathered first, so a child listed before its
        // parent still finds the parent's title. The Z is appended as plain text without
        // conversion, which fits because COMPLETED is given in UTC.
        const QJsonValue v = Py(QStringLiteral(R"PY(
import json
items = events(args[0])
uids = {str(c["UID"]): str(c["SUMMARY"]) for n, c, t in items}
out = {}
for n, c, t in items:
    done = c.get("COMPLETED")
    out[str(c["SUMMARY"])] = "%s|%s|%s" % (c.get("PERCENT-COMPLETE", ""), done.dt.strftime("%Y%m%dT%H%M%SZ") if done else "",
                                         uids.get(str(c.get("RELATED-TO", "")), ""))
print(json.dumps(out))
)PY"),
                                {Peers.TaskListUrl().toString()});
        QMap<QString, QString> out;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) out.insert(it.key(), it.value().toString());
        return out;
    }
    QString LocalStart(const QString& Title, TDateTime* End = nullptr) {
        TTaskList list(*DB);
        list.LoadAccount(1, TDateTime(), TDateTime());
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->Title() == Title) {
                if (End) *End = list.Get(i)->EndTime();
                return list.Get(i)->StartTime().ToQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
            }
        return QStringLiteral("(none)");
    }
};

TEST_F(CalDAVItemsPeerTest, toDosKeepTheirShareDoneCompletionTimeAndParentsBothWays) {
    const qint64 parent = AddToDo(QStringLiteral("House"), 0);
    AddToDo(QStringLiteral("Roof"), 40, parent);
    PutObject(Peers.TaskListUrl(), QStringLiteral("paint.ics"),
              QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other client//EN\r\nBEGIN:VTODO\r\nUID:paint\r\n"
                             "DTSTAMP:20270101T000000Z\r\nSUMMARY:Paint\r\nPERCENT-COMPLETE:20\r\nSTATUS:IN-PROCESS\r\n"
                             "END:VTODO\r\nEND:VCALENDAR\r\n"));
    PutObject(Peers.TaskListUrl(), QStringLiteral("fence.ics"),
              QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other client//EN\r\nBEGIN:VTODO\r\nUID:fence\r\n"
                             "DTSTAMP:20270101T000000Z\r\nSUMMARY:Fence\r\nRELATED-TO:paint\r\nSTATUS:COMPLETED\r\n"
                             "PERCENT-COMPLETE:100\r\nCOMPLETED:20270102T100000Z\r\nEND:VTODO\r\nEND:VCALENDAR\r\n"));
    const qint32 p = ToDosProfile();
    ASSERT_EQ(Run(p), QString());
    ASSERT_EQ(Run(p), QString()); // the child listed before its parent settles

    const QMap<QString, QString> server = ServerToDos();
    // Nothing stands between the bars because an open to-do has no COMPLETED. House, at 0 percent,
    // is expected to have no PERCENT-COMPLETE at all, not a 0.
    EXPECT_EQ(server.value(QStringLiteral("Roof")), QStringLiteral("40||House"));
    EXPECT_EQ(server.value(QStringLiteral("House")), QStringLiteral("||"));
    const QMap<QString, QString> local = LocalToDos();
    EXPECT_EQ(local.value(QStringLiteral("Paint")).section(u'|', 0, 0), QStringLiteral("20"));
    EXPECT_EQ(local.value(QStringLiteral("Fence")),
              QStringLiteral("100|%1|Paint").arg(TDateTime::Encode(2027, 1, 2, 11, 0, 0).ToQDateTime().toString(Qt::ISODate)));

    // An edit of the done one goes up with its own completion time.
    Tick();
    {
        TToDoList list(*DB);
        list.LoadAccount(1);
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->Title() == QStringLiteral("Fence")) list.Get(i)->SetLocation(QStringLiteral("Garden"));
        list.Store(true);
    }
    Tick();
    ASSERT_EQ(Run(p), QString());
    // The time must be the 10:00 UTC that came down, 11:00 local converted back, and not the
    // moment of the edit.
    EXPECT_EQ(ServerToDos().value(QStringLiteral("Fence")), QStringLiteral("100|20270102T100000Z|Paint"));
}

TEST_F(CalDAVItemsPeerTest, durationsAndZonesOfTheirOwnBothWays) {
    TZoneScope zone("Europe/Berlin");
    // This TZID is no name from the IANA database, so the offset can come only from the VTIMEZONE.
    // It has a single STANDARD part from -0600 to -0600, which means UTC-6 all year.
    const QString vtimezone = QStringLiteral(
        "BEGIN:VTIMEZONE\r\nTZID:Custom Standard Time\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\n"
        "TZOFFSETFROM:-0600\r\nTZOFFSETTO:-0600\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n");
    // Body and Zone are pasted between the fixed lines, so each of their lines has to end in CRLF.
    // Zone comes before the event and is empty for the events given in UTC.
    const auto put = [&](const QString& UID, const QString& Body, const QString& Zone = QString()) {
        PutObject(Peers.CalendarUrl(), UID + QStringLiteral(".ics"),
                  QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other client//EN\r\n") + Zone +
                      QStringLiteral("BEGIN:VEVENT\r\nUID:") + UID + QStringLiteral("\r\nDTSTAMP:20270101T000000Z\r\n") +
                      Body + QStringLiteral("END:VEVENT\r\nEND:VCALENDAR\r\n"));
    };
    // No DTEND here: the end has to be worked out as 10:00 plus 1 h 30 min, 11:30 UTC, which is
    // 12:30 in Berlin.
    put(QStringLiteral("long"), QStringLiteral("DTSTART:20270316T100000Z\r\nDURATION:PT1H30M\r\nSUMMARY:Long\r\n"));
    put(QStringLiteral("custom"),
        QStringLiteral("DTSTART;TZID=Custom Standard Time:20270316T100000\r\n"
                       "DTEND;TZID=Custom Standard Time:20270316T110000\r\nSUMMARY:Custom\r\n"),
        vtimezone);
    put(QStringLiteral("good"), QStringLiteral("DTSTART:20270317T090000Z\r\nDTEND:20270317T100000Z\r\nSUMMARY:Good\r\n"));
    const qint32 p = EventsProfile();
    const QString error = Run(p);

    TDateTime end;
    EXPECT_EQ(LocalStart(QStringLiteral("Long"), &end), QStringLiteral("2027-03-16 11:00"));
    EXPECT_EQ(end.ToQDateTime().toString(QStringLiteral("HH:mm")), QStringLiteral("12:30"));
    // 10:00 at UTC-6 is 17:00 in Berlin (winter time there until the 28th).
    EXPECT_EQ(LocalStart(QStringLiteral("Custom")), QStringLiteral("2027-03-16 17:00"));
    EXPECT_EQ(LocalStart(QStringLiteral("Good")), QStringLiteral("2027-03-17 10:00"));
    EXPECT_EQ(error, QString());

    // A local edit of the custom-zone event goes up in its zone, and the
    // server takes it.
    EditEvent(QStringLiteral("Custom"), [](TTask& t) { t.SetLocation(QStringLiteral("Lab")); });
    Run(p);
    // The offset and the hour together show that the zone was kept: 10 with -6. The same instant
    // written in UTC would give 16 with 0, and in Berlin time 17 with 1.
    const QJsonValue v = Py(QStringLiteral(R"PY(
import json
for n, c, t in events(args[0]):
    if str(c["SUMMARY"]) == "Custom":
        print(json.dumps([str(c.get("LOCATION", "")), c["DTSTART"].dt.utcoffset().total_seconds() / 3600, c["DTSTART"].dt.hour]))
)PY"),
                            {Peers.CalendarUrl().toString()});
    EXPECT_EQ(v.toArray().at(0).toString(), QStringLiteral("Lab"));
    EXPECT_EQ(v.toArray().at(1).toDouble(), -6.0);
    EXPECT_EQ(v.toArray().at(2).toInt(), 10);
}

} // namespace

namespace {

TEST_F(CalDAVItemsPeerTest, aSeriesWithAnExceptionAndADeletedDateInAZoneGoesDownAndBackWhole) {
    TZoneScope zone("Europe/Berlin");
    // Weekly from Monday 5 April, four times: 5, 12, 19 and 26 April. The 12th is removed by
    // EXDATE and the 19th moved from 9:00 to 11:00. RECURRENCE-ID names the original 9:00, and
    // that has to survive the trip, or the moved one would stand beside the regular one instead of
    // replacing it.
    PutObject(Peers.CalendarUrl(), QStringLiteral("series.ics"),
              QStringLiteral(
                  "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other client//EN\r\n"
                  "BEGIN:VTIMEZONE\r\nTZID:America/New_York\r\nBEGIN:STANDARD\r\nDTSTART:19701101T020000\r\n"
                  "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nEND:STANDARD\r\n"
                  "BEGIN:DAYLIGHT\r\nDTSTART:19700308T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\n"
                  "TZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
                  "BEGIN:VEVENT\r\nUID:series\r\nDTSTAMP:20270101T000000Z\r\n"
                  "DTSTART;TZID=America/New_York:20270405T090000\r\nDTEND;TZID=America/New_York:20270405T100000\r\n"
                  "RRULE:FREQ=WEEKLY;COUNT=4\r\nEXDATE;TZID=America/New_York:20270412T090000\r\nSUMMARY:Standup\r\n"
                  "END:VEVENT\r\n"
                  "BEGIN:VEVENT\r\nUID:series\r\nDTSTAMP:20270101T000000Z\r\n"
                  "RECURRENCE-ID;TZID=America/New_York:20270419T090000\r\n"
                  "DTSTART;TZID=America/New_York:20270419T110000\r\nDTEND;TZID=America/New_York:20270419T120000\r\n"
                  "SUMMARY:Standup moved\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"));
    // DTEND is exclusive for whole days, so the holiday covers 1 and 2 May. Dates carry no zone
    // and must land on local midnight of the same day.
    PutObject(Peers.CalendarUrl(), QStringLiteral("holiday.ics"),
              EventText(QStringLiteral("holiday"), QStringLiteral("DTSTAMP:20270101T000000Z\r\nDTSTART;VALUE=DATE:20270501\r\n"
                                                                   "DTEND;VALUE=DATE:20270503\r\nSUMMARY:Holiday\r\n")));
    const qint32 p = EventsProfile();
    ASSERT_EQ(Run(p), QString());
    // 9:00 in New York is 15:00 in Berlin on 5 April.
    EXPECT_EQ(LocalStart(QStringLiteral("Standup")), QStringLiteral("2027-04-05 15:00"));
    EXPECT_EQ(LocalStart(QStringLiteral("Holiday")), QStringLiteral("2027-05-01 00:00"));

    EditEvent(QStringLiteral("Standup"), [](TTask& t) { t.SetLocation(QStringLiteral("Room 7")); });
    EditEvent(QStringLiteral("Holiday"), [](TTask& t) { t.SetLocation(QStringLiteral("Coast")); });
    ASSERT_EQ(Run(p), QString()) << "the server took both";
    // A moved occurrence gets its original time added to the key, so it does not collide with the
    // series. Original and removed times are converted to the zone of DTSTART, as they may be
    // written in another zone; EXDATE comes as one object or as a list, and both are flattened.
    const QJsonValue v = Py(QStringLiteral(R"PY(
import json
from dateutil import rrule
out = {}
for n, c, t in events(args[0]):
    s = c["DTSTART"].dt
    entry = {"location": str(c.get("LOCATION", "")), "start": s.isoformat(), "text": t}
    key = str(c["SUMMARY"])
    if "RECURRENCE-ID" in c:
        entry["rid"] = c["RECURRENCE-ID"].dt.astimezone(s.tzinfo).isoformat()
        key += " @" + entry["rid"]
    if "EXDATE" in c:
        ex = c["EXDATE"]
        ex = ex if isinstance(ex, list) else [ex]
        entry["exdate"] = [d.dt.astimezone(s.tzinfo).isoformat() for e in ex for d in e.dts]
    out[key] = entry
print(json.dumps(out))
)PY"),
                            {Peers.CalendarUrl().toString()});
    const QJsonObject o = v.toObject();
    const QJsonObject series = o.value(QStringLiteral("Standup")).toObject();
    EXPECT_EQ(series.value(QStringLiteral("location")).toString(), QStringLiteral("Room 7"));
    // The start is printed as the server holds it, without conversion, so -04:00 shows that
    // DTSTART is still in New York summer time. Berlin would read 15:00 with +02:00.
    EXPECT_EQ(series.value(QStringLiteral("start")).toString(), QStringLiteral("2027-04-05T09:00:00-04:00"));
    EXPECT_EQ(series.value(QStringLiteral("exdate")).toArray().at(0).toString(), QStringLiteral("2027-04-12T09:00:00-04:00")) << series.value(QStringLiteral("text")).toString().toStdString();
    const QJsonObject moved = o.value(QStringLiteral("Standup moved @2027-04-19T09:00:00-04:00")).toObject();
    EXPECT_EQ(moved.value(QStringLiteral("rid")).toString(), QStringLiteral("2027-04-19T09:00:00-04:00"));
    EXPECT_EQ(moved.value(QStringLiteral("start")).toString(), QStringLiteral("2027-04-19T11:00:00-04:00"));
    const QJsonObject holiday = o.value(QStringLiteral("Holiday")).toObject();
    EXPECT_EQ(holiday.value(QStringLiteral("start")).toString(), QStringLiteral("2027-05-01"));
    EXPECT_EQ(holiday.value(QStringLiteral("location")).toString(), QStringLiteral("Coast"));
}

TEST_F(CalDAVPeerTest, aWrongPasswordAMissingAddressAndADeadServerEachSayWhatIsWrong) {
    AddEvent(QStringLiteral("Any"), Mon10, Mon11);
    const qint32 wrong = EventsProfile();
    {
        TThreadParamList list(*DB);
        list.Load(wrong);
        list.FindParam(wrong)->SetPassword(QStringLiteral("not the password"));
        list.FindParam(wrong)->Store(false);
    }
    EXPECT_EQ(Run(wrong), GetLangStr(5802));

    QUrl missing = Peers.CalendarUrl();
    missing.setPath(missing.path() + QStringLiteral("nothing-here/"));
    const QString gone = Run(Profile(stCalDav, missing, ItemTypeBit(itTask)));
    EXPECT_EQ(gone, GetLangStr(5804)) << gone.toStdString();

    QUrl dead = Peers.CalendarUrl();
    dead.setPort(1); // nothing listens there
    const QString down = Run(Profile(stCalDav, dead, ItemTypeBit(itTask)));
    // The message holds a %s for details that vary. The call to section keeps the part before it,
    // and that is what must stand at the beginning.
    EXPECT_TRUE(down.startsWith(GetLangStr(5806).section(QStringLiteral("%s"), 0, 0))) << down.toStdString();
    EXPECT_FALSE(down.contains(QStringLiteral("Any"))) << "no item's name for a server that is down";
}

} // namespace

namespace {

TEST_F(CalDAVPeerTest, theOrganizerAndTheAttendeesGoUpWithTheirRoles) {
    AddEvent(QStringLiteral("Planning"), Mon10, Mon11, [](TTask& t) {
        t.SetOrganizerName(QStringLiteral("Ann Lee"));
        t.SetOrganizerEMail(QStringLiteral("ann@example.test"));
        // Neither optional nor a status is set here, so the upload has to give REQ-PARTICIPANT and
        // NEEDS-ACTION. The comma in the name forces quotes around CN; bare, it would split the
        // value.
        TParticipant* bob = t.Participants().AddNew();
        bob->SetEmail(QStringLiteral("bob@example.test"));
        bob->SetName(QStringLiteral("Bob, the builder"));
        TParticipant* cy = t.Participants().AddNew();
        cy->SetEmail(QStringLiteral("cy@example.test"));
        cy->SetOptional(true);
        cy->SetStatus(tpsAccepted);
    });
    const qint32 p = EventsProfile();
    ASSERT_EQ(Run(p), QString());
    // One ATTENDEE comes as a single object and several as a list, hence the wrapping. Sorting
    // makes the result independent of the order of the lines on the server.
    const QJsonValue v = Py(QStringLiteral(R"PY(
import json
(n, c, t), = events(args[0])
att = c.get("ATTENDEE")
att = att if isinstance(att, list) else [att]
print(json.dumps({"organizer": [str(c["ORGANIZER"]), c["ORGANIZER"].params.get("CN", "")],
                  "attendees": sorted("%s|%s|%s|%s" % (a, a.params.get("CN", ""), a.params.get("ROLE", ""), a.params.get("PARTSTAT", "")) for a in att)}))
)PY"),
                            {Peers.CalendarUrl().toString()});
    const QJsonObject o = v.toObject();
    EXPECT_EQ(o.value(QStringLiteral("organizer")).toArray().at(0).toString(), QStringLiteral("mailto:ann@example.test"));
    EXPECT_EQ(o.value(QStringLiteral("organizer")).toArray().at(1).toString(), QStringLiteral("Ann Lee"));
    const QJsonArray a = o.value(QStringLiteral("attendees")).toArray();
    ASSERT_EQ(a.size(), 2);
    EXPECT_EQ(a.at(0).toString(), QStringLiteral("mailto:bob@example.test|Bob, the builder|REQ-PARTICIPANT|NEEDS-ACTION"));
    EXPECT_EQ(a.at(1).toString(), QStringLiteral("mailto:cy@example.test||OPT-PARTICIPANT|ACCEPTED"));
}

} // namespace
