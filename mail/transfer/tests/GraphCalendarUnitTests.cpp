// The Graph calendar objects' JSON forms without a server: the time rules
// (all-day ends, the zone named to Graph, answers read as UTC) under a zone
// with daylight saving and one without, recurrences both ways, the removal
// records of a delta query and the readers' handling of unknown names.
#include "core/utils/DateTime.h"
#include "core/utils/DateUtils.h"
#include "mail/transfer/graph/OCItems.h"
#include "mail/transfer/graph/OutlookCom.h"
#include "testing/ZoneScope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The zones every time rule is checked in: one with daylight saving, one without.
const char* const TimeZones[] = {"Europe/Berlin", "Asia/Tokyo"};

// GraphTimeZone is a global that decides how event times are written. Tests here change it freely,
// so the fixture saves it before each test and puts it back afterwards; otherwise one test's zone
// would leak into the next.
class GraphCalendarUnit : public ::testing::Test {
protected:
    void SetUp() override {
        FSavedZone = GraphTimeZone;
        FCalendar = std::make_unique<TOCCalendar>(FClient);
        FCalendar->FID = QStringLiteral("cal1");
    }
    void TearDown() override { GraphTimeZone = FSavedZone; }
    // Parses the written text again, so the checks look at values and not at spacing or member
    // order. Text that is not valid JSON gives an empty object. The event is passed as non-const
    // because writing an all-day event can change its end.
    QJsonObject Written(TOCEvent& Event) {
        return QJsonDocument::fromJson(Event.ToJSONText().toUtf8()).object();
    }

    TOutlookCom FClient;
    std::unique_ptr<TOCCalendar> FCalendar;
    QString FSavedZone;
};

TEST_F(GraphCalendarUnit, timedEventsAreWrittenInTheNamedZoneOrInUTC) {
    for (const char* zone : TimeZones) {
        SCOPED_TRACE(zone);
        // Declared inside the loop so that each pass runs under its own system zone, which
        // LocalToUTC and UTCToLocal depend on.
        vexatest::TZoneScope scope(zone);
        TOCEvent* event = FCalendar->NewEvent();
        event->FStartDateTime = TDateTime::Encode(2024, 5, 1, 10, 30, 15, 250);
        event->FEndDateTime = TDateTime::Encode(2024, 5, 1, 11, 30);
        // With a named zone the local clock time goes out unchanged and only the name stands
        // beside it. This holds for the Tokyo pass too, where the name and the system zone differ:
        // 10:30 stays 10:30.
        GraphTimeZone = QStringLiteral("W. Europe Standard Time");
        QJsonObject o = Written(*event);
        EXPECT_EQ(o["start"].toObject()["dateTime"].toString(), QStringLiteral("2024-05-01T10:30:15.250"));
        EXPECT_EQ(o["start"].toObject()["timeZone"].toString(), QStringLiteral("W. Europe Standard Time"));
        EXPECT_EQ(o["end"].toObject()["dateTime"].toString(), QStringLiteral("2024-05-01T11:30:00.000"));

        // With "UTC" the time itself is converted first. 10:30:15.250 on 1 May becomes
        // 08:30:15.250 from Berlin, which is on summer time, and 01:30:15.250 from Tokyo.
        GraphTimeZone = QStringLiteral("UTC");
        o = Written(*event);
        const TDateTime utc = LocalToUTC(event->FStartDateTime);
        EXPECT_EQ(o["start"].toObject()["dateTime"].toString(), OCFormatDateTime(utc, true));
        // The comparison above uses LocalToUTC on both sides, so it would also hold if no
        // conversion took place. This one demands a real shift.
        EXPECT_NE(o["start"].toObject()["dateTime"].toString(), QStringLiteral("2024-05-01T10:30:15.250"));
        EXPECT_EQ(o["end"].toObject()["timeZone"].toString(), QStringLiteral("UTC"));
        // The local fields themselves stay as they were.
        EXPECT_DOUBLE_EQ(event->FStartDateTime.Value(), TDateTime::Encode(2024, 5, 1, 10, 30, 15, 250).Value());
    }
}

TEST_F(GraphCalendarUnit, allDayEventsAreWrittenAsWholeDaysAndAtLeastOneLong) {
    // EndAfter is the event's own end field after writing, since the writer may move it. In the
    // second row 09:00 to 18:00 is less than a day, so the end becomes start plus one day, 2 May
    // 09:00. The text is cut to the date, while the field keeps its time of day.
    struct Case {
        TDateTime Start, End;
        const char* WrittenStart;
        const char* WrittenEnd;
        TDateTime EndAfter;
    } cases[] = {
        // Start equal to the end: a day is added, to the field too.
        {TDateTime::Encode(2024, 5, 1), TDateTime::Encode(2024, 5, 1), "2024-05-01T00:00:00.000",
         "2024-05-02T00:00:00.000", TDateTime::Encode(2024, 5, 2)},
        // Less than a day, with times of day: cut to the dates.
        {TDateTime::Encode(2024, 5, 1, 9), TDateTime::Encode(2024, 5, 1, 18), "2024-05-01T00:00:00.000",
         "2024-05-02T00:00:00.000", TDateTime::Encode(2024, 5, 2, 9)},
        // Three whole days across the change to summer time: kept.
        {TDateTime::Encode(2024, 3, 30), TDateTime::Encode(2024, 4, 2), "2024-03-30T00:00:00.000",
         "2024-04-02T00:00:00.000", TDateTime::Encode(2024, 4, 2)},
    };
    for (const char* zone : TimeZones) {
        vexatest::TZoneScope scope(zone);
        // Both Graph zones expect the same dates, because an all-day event is not shifted even for
        // "UTC". A shift would turn midnight on 1 May in Berlin into 22:00 on 30 April and put the
        // event on the wrong day.
        for (const QString& graphZone : {QStringLiteral("Tokyo Standard Time"), QStringLiteral("UTC")}) {
            GraphTimeZone = graphZone;
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(zone) + " " + graphZone.toStdString() + " " + c.WrittenStart);
                // A new event for each case, because writing can alter the end field and would
                // carry over into the next one.
                TOCEvent* event = FCalendar->NewEvent();
                event->FIsAllDay = true;
                event->FStartDateTime = c.Start;
                event->FEndDateTime = c.End;
                const QJsonObject o = Written(*event);
                EXPECT_EQ(o["start"].toObject()["dateTime"].toString(), QLatin1String(c.WrittenStart));
                EXPECT_EQ(o["end"].toObject()["dateTime"].toString(), QLatin1String(c.WrittenEnd));
                EXPECT_EQ(o["start"].toObject()["timeZone"].toString(), graphZone);
                EXPECT_EQ(o["end"].toObject()["timeZone"].toString(), graphZone);
                // Date values count days, so this tolerance is just under a tenth of a
                // millisecond: enough for rounding, far too small to hide a wrong hour.
                EXPECT_NEAR(event->FEndDateTime.Value(), c.EndAfter.Value(), 1e-9);
            }
        }
    }
}

TEST_F(GraphCalendarUnit, answeredTimesAreReadAsUTCUnlessAllDay) {
    // Four spellings of one instant, with and without a fraction and a trailing Z. The forms
    // without Z must be taken as UTC as well, not as local time.
    const QString forms[] = {QStringLiteral("2024-05-01T08:00:00.0000000"), QStringLiteral("2024-05-01T08:00:00"),
                             QStringLiteral("2024-05-01T08:00:00Z"), QStringLiteral("2024-05-01T08:00:00.000Z")};
    for (const char* zone : TimeZones) {
        vexatest::TZoneScope scope(zone);
        // 08:00 UTC is 10:00 in Berlin on this date and 17:00 in Tokyo.
        const TDateTime expected = UTCToLocal(TDateTime::Encode(2024, 5, 1, 8));
        for (const QString& form : forms) {
            SCOPED_TRACE(std::string(zone) + " " + form.toStdString());
            TOCEvent event(*FCalendar);
            event.ReadJSONObject(QJsonObject{{"start", QJsonObject{{"dateTime", form}, {"timeZone", "UTC"}}},
                                             {"end", QJsonObject{{"dateTime", form}, {"timeZone", "UTC"}}}});
            EXPECT_NEAR(event.FStartDateTime.Value(), expected.Value(), 1e-9);
            EXPECT_NE(event.FStartDateTime.Value(), TDateTime::Encode(2024, 5, 1, 8).Value());
            // The same object is read again, now as an all-day event. The digits are taken as they
            // stand, so the start is 08:00 in either zone; the reader does not cut the time of day
            // either.
            event.ReadJSONObject(QJsonObject{{"isAllDay", true},
                                             {"start", QJsonObject{{"dateTime", form}}},
                                             {"end", QJsonObject{{"dateTime", form}}}});
            EXPECT_NEAR(event.FStartDateTime.Value(), TDateTime::Encode(2024, 5, 1, 8).Value(), 1e-9);
        }
        // Missing times read as none.
        TOCEvent event(*FCalendar);
        // The object has neither "start" nor "end", and both fields must come out empty instead of
        // holding some default date.
        event.ReadJSONObject(QJsonObject{{"subject", "x"}});
        EXPECT_TRUE(event.FStartDateTime.IsEmpty());
        EXPECT_TRUE(event.FEndDateTime.IsEmpty());
    }
}

TEST_F(GraphCalendarUnit, eventMembersRoundTripAndNullsReadEmpty) {
    vexatest::TZoneScope scope("Europe/Berlin");
    GraphTimeZone = QStringLiteral("W. Europe Standard Time");
    TOCEvent* event = FCalendar->NewEvent();
    event->FSubject = QStringLiteral("Review \"Q2\"");
    // Deliberately out of alphabetical order, so that a writer or reader that sorts the names
    // would fail.
    event->FCategories = {QStringLiteral("Zeta"), QStringLiteral("Alpha"), QStringLiteral("Mid")};
    event->FBodyContent = QStringLiteral("<p>a</p>");
    event->FBodyContentType = obctHTML;
    event->FImportance = 1;
    event->FSensitivity = osPrivate;
    event->FShowAs = osaWorkingElsewhere;
    event->FLocationDisplayName = QStringLiteral("Room 4");
    event->FReminderMinutesBeforeStart = 15;
    event->FIsReminderOn = true;
    event->FResponseRequested = true;
    QJsonObject o = Written(*event);
    EXPECT_EQ(o["categories"].toArray(), (QJsonArray{"Zeta", "Alpha", "Mid"}));
    EXPECT_EQ(o["body"].toObject()["contentType"].toString(), QStringLiteral("html"));
    EXPECT_EQ(o["importance"].toString(), QStringLiteral("high"));
    EXPECT_EQ(o["sensitivity"].toString(), QStringLiteral("private"));
    EXPECT_EQ(o["showAs"].toString(), QStringLiteral("workingElsewhere"));
    EXPECT_TRUE(o["recurrence"].isNull());
    EXPECT_FALSE(o.contains("id"));
    EXPECT_FALSE(o.contains("type"));
    // Read back (as Graph answers, in UTC) the same fields come back.
    o.insert("start", QJsonObject{{"dateTime", OCFormatDateTime(LocalToUTC(event->FStartDateTime), true)}});
    o.insert("end", QJsonObject{{"dateTime", OCFormatDateTime(LocalToUTC(event->FEndDateTime), true)}});
    o.insert("id", "e1");
    o.insert("type", "exception");
    o.insert("seriesMasterId", "m1");
    TOCEvent back(*FCalendar);
    back.ReadJSONObject(o);
    EXPECT_EQ(back.FSubject, event->FSubject);
    EXPECT_EQ(back.FCategories, event->FCategories);
    EXPECT_EQ(back.FBodyContentType, obctHTML);
    EXPECT_EQ(back.FImportance, 1);
    EXPECT_EQ(back.FSensitivity, osPrivate);
    EXPECT_EQ(back.FShowAs, osaWorkingElsewhere);
    EXPECT_EQ(back.FEventType, oetException);
    EXPECT_EQ(back.FSeriesMasterID, QStringLiteral("m1"));
    // The test never sets the start, so it is whatever NewEvent gave. The written form carries
    // milliseconds at most, hence a tolerance of one second.
    EXPECT_NEAR(back.FStartDateTime.Value(), event->FStartDateTime.Value(), 1.0 / 86400);

    // An empty subject goes as null; nulls and unknown names read as the reset.
    event->FSubject.clear();
    EXPECT_TRUE(Written(*event)["subject"].isNull());
    // Read into the object that already holds the values checked above, so each default seen
    // afterwards proves a reset. Importance, sensitivity, show-as and type names are matched
    // exactly: "Private" is not "private" and falls back to normal. A text where a number belongs
    // reads as 0.
    back.ReadJSONObject(QJsonObject{{"subject", QJsonValue::Null},
                                    {"importance", "urgent"},
                                    {"sensitivity", "Private"},
                                    {"showAs", "BUSY"},
                                    {"type", "SeriesMaster"},
                                    {"body", QJsonObject{{"contentType", "HTML"}, {"content", "a\nb\rc"}}},
                                    {"reminderMinutesBeforeStart", "soon"}});
    EXPECT_TRUE(back.FSubject.isEmpty());
    EXPECT_EQ(back.FImportance, 0);
    EXPECT_EQ(back.FSensitivity, osNormal);
    EXPECT_EQ(back.FShowAs, osaUnknown);
    EXPECT_EQ(back.FEventType, oetSingleInstance);
    // The body type is matched after lower-casing.
    EXPECT_EQ(back.FBodyContentType, obctHTML);
    // A lone LF and a lone CR each become CRLF, the form in which the body is held in memory.
    EXPECT_EQ(back.FBodyContent, QStringLiteral("a\r\nb\r\nc"));
    EXPECT_EQ(back.FReminderMinutesBeforeStart, 0);
}

TEST_F(GraphCalendarUnit, recurrencesRoundTripForEveryPatternAndRange) {
    // Days is a set of bits and so has no order of its own. The weekly row names Saturday before
    // Monday, yet the expected array starts with "monday", since the writer goes through the days
    // in week order.
    struct Case {
        TOCRecPatternType Pattern;
        const char* PatternName;
        TOCRecRangeType Range;
        const char* RangeName;
        TOCDaysOfWeek Days;
        QJsonArray DayNames;
    } cases[] = {
        {orptDaily, "daily", ortNoEnd, "noEnd", 0, {}},
        {orptWeekly, "weekly", ortDate, "endDate", TOCDaysOfWeek(OCDay(odwSaturday) | OCDay(odwMonday)),
         {"monday", "saturday"}},
        {orptAbsoluteMonthly, "absoluteMonthly", ortNumbered, "numbered", 0, {}},
        {orptRelativeMonthly, "relativeMonthly", ortNoEnd, "noEnd", OCDay(odwSunday), {"sunday"}},
        {orptAbsoluteYearly, "absoluteYearly", ortDate, "endDate", 0, {}},
        {orptRelativeYearly, "relativeYearly", ortNumbered, "numbered", OCDay(odwFriday), {"friday"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.PatternName);
        TOCEvent* event = FCalendar->NewEvent();
        TOCRecurrence& r = event->Recurrence();
        r.FPatternType = c.Pattern;
        r.FRangeType = c.Range;
        r.FDaysOfWeek = c.Days;
        // All fields are filled whatever the pattern, and all must survive the round trip. The
        // daily rule still carries month 11 and index "last", and a range without end still
        // carries its end date, so the writer must not drop parts that the pattern does not use.
        r.FInterval = 2;
        r.FMonth = 11;
        r.FDayOfMonth = 28;
        r.FWeekIndex = owiLast;
        r.FFirstDayOfWeek = odwMonday;
        r.FNumberOfOccurrences = 7;
        r.FStartDate = TDateTime::Encode(2024, 1, 31);
        r.FEndDate = TDateTime::Encode(2025, 2, 1);
        const QJsonObject o = Written(*event)["recurrence"].toObject();
        const QJsonObject pattern = o["pattern"].toObject();
        const QJsonObject range = o["range"].toObject();
        EXPECT_EQ(pattern["type"].toString(), QLatin1String(c.PatternName));
        EXPECT_EQ(pattern["daysOfWeek"].toArray(), c.DayNames);
        EXPECT_EQ(pattern["firstDayOfWeek"].toString(), QStringLiteral("monday"));
        EXPECT_EQ(pattern["index"].toString(), QStringLiteral("last"));
        EXPECT_EQ(range["type"].toString(), QLatin1String(c.RangeName));
        EXPECT_EQ(range["startDate"].toString(), QStringLiteral("2024-01-31"));
        EXPECT_EQ(range["endDate"].toString(), QStringLiteral("2025-02-01"));
        TOCEvent back(*FCalendar);
        // Only the recurrence is passed, so the values checked below can come from nowhere else.
        back.ReadJSONObject(QJsonObject{{"recurrence", o}});
        const TOCRecurrence& b = back.Recurrence();
        EXPECT_EQ(b.FPatternType, c.Pattern);
        EXPECT_EQ(b.FRangeType, c.Range);
        EXPECT_EQ(b.FDaysOfWeek, c.Days);
        EXPECT_EQ(b.FInterval, 2);
        EXPECT_EQ(b.FMonth, 11);
        EXPECT_EQ(b.FDayOfMonth, 28);
        EXPECT_EQ(b.FWeekIndex, owiLast);
        EXPECT_EQ(b.FFirstDayOfWeek, odwMonday);
        EXPECT_EQ(b.FNumberOfOccurrences, 7);
        // Exact comparison is possible because a date without a time is a whole number of days and
        // loses nothing as text.
        EXPECT_DOUBLE_EQ(b.FStartDate.Value(), r.FStartDate.Value());
        EXPECT_DOUBLE_EQ(b.FEndDate.Value(), r.FEndDate.Value());
    }
}

TEST_F(GraphCalendarUnit, recurrenceEdgeFormsReadAndWrite) {
    // A daily series without end, cleared and given its pattern.
    TOCEvent* event = FCalendar->NewEvent();
    // Clear gives the defaults that the expected object below spells out: interval 1, no days,
    // week starting on Sunday, index "first" and a range without end. Only the pattern type is set
    // on top of them.
    event->Recurrence().Clear();
    event->Recurrence().FPatternType = orptDaily;
    QJsonObject o = Written(*event)["recurrence"].toObject();
    // The whole object is compared, so a missing member fails the test and so does an additional
    // one.
    EXPECT_EQ(o["pattern"].toObject(), (QJsonObject{{"type", "daily"},
                                                    {"interval", 1},
                                                    {"month", 0},
                                                    {"dayOfMonth", 0},
                                                    {"daysOfWeek", QJsonArray{}},
                                                    {"firstDayOfWeek", "sunday"},
                                                    {"index", "first"}}));
    EXPECT_EQ(o["range"].toObject()["type"].toString(), QStringLiteral("noEnd"));
    // A zero end date is written as day serial 0.
    EXPECT_EQ(o["range"].toObject()["endDate"].toString(), QStringLiteral("1899-12-30"));

    // "0001-01-01" is no end; unknown names, days and a null recurrence
    // leave the reset values.
    TOCEvent back(*FCalendar);
    // "Monday" fails on its capital letter and "someday" is no day, so of the three names only
    // "tuesday" sets a bit. Bad names are skipped one by one and do not discard the list.
    back.ReadJSONObject(QJsonObject{
        {"recurrence",
         QJsonObject{{"pattern", QJsonObject{{"type", "hourly"},
                                            {"daysOfWeek", QJsonArray{"Monday", "tuesday", "someday"}},
                                            {"index", "fifth"}}},
                     {"range", QJsonObject{{"type", "forever"},
                                          {"startDate", "2024-06-03"},
                                          {"endDate", "0001-01-01"}}}}}});
    const TOCRecurrence& r = back.Recurrence();
    EXPECT_EQ(r.FPatternType, orptNoRecurrence);
    EXPECT_EQ(r.FRangeType, ortNoEnd);
    EXPECT_EQ(r.FDaysOfWeek, OCDay(odwTuesday));
    EXPECT_EQ(r.FWeekIndex, owiFirst);
    EXPECT_TRUE(r.FEndDate.IsEmpty());
    // The range's dates are still read although the pattern and range types were unknown.
    EXPECT_DOUBLE_EQ(r.FStartDate.Value(), TDateTime::Encode(2024, 6, 3).Value());
    // An unknown pattern is written back as no recurrence at all.
    EXPECT_TRUE(Written(back)["recurrence"].isNull());
    // The null has to undo the previous read: the object held a Tuesday and a start date until
    // now.
    back.ReadJSONObject(QJsonObject{{"recurrence", QJsonValue::Null}});
    EXPECT_EQ(back.Recurrence().FPatternType, orptNoRecurrence);
    EXPECT_EQ(back.Recurrence().FInterval, 1);
}

TEST_F(GraphCalendarUnit, removalRecordsCarryTheBareIdOnly) {
    // A removal record may wrap its id in calendarView('...'), with the word in any case. The
    // reader strips the wrapper, so "calendarView('AAMk=1')" gives "AAMk=1", and an id without one
    // is taken as it is. Only the reason "deleted" together with an id makes a deletion.
    struct Case {
        QJsonObject Object;
        TOCEventType Type;
        const char* ID;
        const char* Subject;
    } cases[] = {
        {{{"id", "calendarView('AAMk=1')"}, {"@removed", QJsonObject{{"reason", "deleted"}}}, {"subject", "x"}},
         oetDeleted, "AAMk=1", ""},
        {{{"id", "CalendarVIEW('AAMk2')"}, {"@removed", QJsonObject{{"reason", "deleted"}}}}, oetDeleted, "AAMk2", ""},
        {{{"id", "plain"}, {"@removed", QJsonObject{{"reason", "deleted"}}}}, oetDeleted, "plain", ""},
        // Other reasons, or no id: read as an ordinary event.
        {{{"id", "e3"}, {"@removed", QJsonObject{{"reason", "changed"}}}, {"subject", "kept"}},
         oetSingleInstance, "e3", "kept"},
        {{{"@removed", QJsonObject{{"reason", "deleted"}}}, {"subject", "no id"}}, oetSingleInstance, "", "no id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ID);
        TOCEvent event(*FCalendar);
        // Left over from before the read. In the deleted rows the subject must end empty, even
        // where the record itself brings one, which shows that the event is reset and then gets
        // nothing but its id and type.
        event.FSubject = QStringLiteral("before");
        event.ReadJSONObject(c.Object);
        EXPECT_EQ(event.FEventType, c.Type);
        EXPECT_EQ(event.FID, QLatin1String(c.ID));
        EXPECT_EQ(event.FSubject, QLatin1String(c.Subject));
    }
}

TEST_F(GraphCalendarUnit, occurrencesWithoutStampsTakeTheirMastersFields) {
    vexatest::TZoneScope scope("Europe/Berlin");
    // Made through the calendar and read first, because the occurrence finds its master among the
    // calendar's events by seriesMasterId. An event constructed directly would not show that link.
    TOCEvent* master = FCalendar->NewEvent();
    master->ReadJSONObject(QJsonObject{{"id", "m1"},
                                       {"type", "seriesMaster"},
                                       {"subject", "Stand-up"},
                                       {"createdDateTime", "2024-01-01T09:00:00Z"},
                                       {"body", QJsonObject{{"contentType", "text"}, {"content", "agenda"}}},
                                       {"location", QJsonObject{{"displayName", "Room 1"}}},
                                       {"categories", QJsonArray{"Team"}}});
    // Has neither a created nor a modified stamp; this lack is what makes the reader copy the
    // master's fields. The master's category and its own times are there to show what is not
    // copied.
    const QJsonObject occurrence{{"id", "o1"},
                                 {"type", "occurrence"},
                                 {"seriesMasterId", "m1"},
                                 {"start", QJsonObject{{"dateTime", "2024-05-02T07:00:00.0000000"}}},
                                 {"end", QJsonObject{{"dateTime", "2024-05-02T07:15:00.0000000"}}}};
    TOCEvent* o = FCalendar->NewEvent();
    o->ReadJSONObject(occurrence);
    EXPECT_EQ(o->FSubject, QStringLiteral("Stand-up"));
    EXPECT_EQ(o->FBodyContent, QStringLiteral("agenda"));
    EXPECT_EQ(o->FLocationDisplayName, QStringLiteral("Room 1"));
    EXPECT_DOUBLE_EQ(o->FCreatedDateTime.Value(), master->FCreatedDateTime.Value());
    // Its own times and categories stay.
    EXPECT_NEAR(o->FStartDateTime.Value(), TDateTime::Encode(2024, 5, 2, 9).Value(), 1e-9);
    EXPECT_TRUE(o->FCategories.isEmpty());
    // With its own stamps, or without a cached master, nothing is copied.
    QJsonObject stamped = occurrence;
    stamped.insert("lastModifiedDateTime", "2024-05-01T00:00:00Z");
    // One stamp is enough to stop the copying. The object still held "Stand-up" from the read
    // before, so the empty subject also shows that a read starts from a reset.
    o->ReadJSONObject(stamped);
    EXPECT_TRUE(o->FSubject.isEmpty());
    QJsonObject orphan = occurrence;
    // No event of this calendar has the id "m2". The read goes through without an error and leaves
    // the fields empty.
    orphan.insert("seriesMasterId", "m2");
    o->ReadJSONObject(orphan);
    EXPECT_TRUE(o->FSubject.isEmpty());
}

TEST_F(GraphCalendarUnit, calendarReaderTakesColoursInAnyCase) {
    // Covers the fallbacks as well: an unknown colour reads as occAuto, and a missing "canEdit"
    // reads as true, so a calendar counts as editable unless the answer says otherwise.
    struct Case {
        const char* Text;
        TOCCalendarColor Color;
        bool CanEdit;
    } cases[] = {
        {R"({"id":"c","name":"Work","color":"lightRed","canEdit":false,"hexColor":"#ff0000","changeKey":"k"})",
         occLightRed, false},
        {R"({"id":"c","name":"Work","color":"LIGHTBLUE"})", occLightBlue, true},
        {R"({"id":"c","name":"Work","color":"Auto"})", occAuto, true},
        {R"({"id":"c","name":"Work","color":"purple"})", occAuto, true},
        {"not json", occAuto, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        TOCCalendar calendar(FClient);
        // Neither value is expected in any row, so a reader that leaves old fields alone is
        // caught, also for the text that is not JSON.
        calendar.FColor = occLightPink;
        calendar.FName = QStringLiteral("old");
        calendar.FromJSONText(QString::fromUtf8(c.Text));
        EXPECT_EQ(calendar.FColor, c.Color);
        EXPECT_EQ(calendar.FCanEdit, c.CanEdit);
    }
    TOCCalendar calendar(FClient);
    calendar.FromJSONText(QString::fromUtf8(cases[0].Text));
    EXPECT_EQ(calendar.Name(), QStringLiteral("Work"));
    EXPECT_EQ(calendar.HexColor(), QStringLiteral("#ff0000"));
    EXPECT_EQ(calendar.ChangeKey(), QStringLiteral("k"));
    EXPECT_EQ(calendar.FID, QStringLiteral("c"));
    // Valid JSON, but an array where an object is expected. It clears the calendar just as
    // unreadable text does.
    calendar.FromJSONText(QStringLiteral("[]"));
    EXPECT_TRUE(calendar.Name().isEmpty());
    EXPECT_TRUE(calendar.FID.isEmpty());
}

TEST_F(GraphCalendarUnit, theGraphZoneIsTheSystemZonesWindowsName) {
    // Pairs an IANA zone id, as the system uses it, with the Windows zone name that is sent to
    // Graph as the event's time zone.
    struct Case {
        const char* Zone;
        const char* Expected;
    } cases[] = {{"Europe/Berlin", "W. Europe Standard Time"}, {"Asia/Tokyo", "Tokyo Standard Time"}};
    for (const Case& c : cases) {
        vexatest::TZoneScope scope(c.Zone);
        EXPECT_EQ(OCSystemGraphTimeZone(), QLatin1String(c.Expected)) << c.Zone;
    }
}

} // namespace

namespace {

TEST(GraphCategoryUnit, colourNamesAreWrittenExactlyAndReadInAnyCase) {
    // Names are read in any case but written in lower case, so "PRESET24" goes back as "preset24".
    // The name "preset25" lies just past the highest one accepted and falls back to none, like the
    // empty name.
    struct Case {
        const char* Read;
        TOCColorPreset Color;
        const char* Written;
    } cases[] = {
        {"none", occpNone, "none"},         {"preset0", occpPreset0, "preset0"},
        {"Preset7", occpPreset7, "preset7"}, {"PRESET24", occpPreset24, "preset24"},
        {"preset25", occpNone, "none"},      {"", occpNone, "none"},
    };
    TOutlookCom client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Read);
        TOCCategory category(client);
        // A colour that no row expects, so a name that is not recognised must actively reset it to
        // none.
        category.FColor = occpPreset1;
        category.FromJSONText(QJsonDocument(QJsonObject{{"id", "k1"}, {"displayName", "Travel"}, {"color", c.Read}})
                                  .toJson());
        EXPECT_EQ(category.Color(), c.Color);
        // This category has an id, and for such a one the writer sends no display name although
        // "Travel" was read.
        const QJsonObject o = QJsonDocument::fromJson(category.ToJSONText().toUtf8()).object();
        // Stored: the colour alone.
        EXPECT_EQ(o, (QJsonObject{{"color", c.Written}}));
    }
    TOCCategory category(client);
    category.FromJSONText(QStringLiteral("{\"id\":\"k\",\"displayName\":\"A\"}"));
    // Read over a filled category: text that cannot be parsed must clear the id and name and not
    // keep the earlier ones.
    category.FromJSONText(QStringLiteral("not json"));
    EXPECT_TRUE(category.FID.isEmpty());
    EXPECT_TRUE(category.DisplayName().isEmpty());
    // The failed read left the id empty, so the category now counts as new and its display name is
    // written beside the colour.
    category.FDisplayName = QStringLiteral("New");
    EXPECT_EQ(QJsonDocument::fromJson(category.ToJSONText().toUtf8()).object(),
              (QJsonObject{{"displayName", "New"}, {"color", "none"}}));
}

} // namespace

namespace {

class GraphContactUnit : public ::testing::Test {
protected:
    // Takes the contact as const, since writing a contact does not change it; an event's writer
    // may move the end of an all-day event.
    static QJsonObject Written(const TOCContact& Contact) {
        return QJsonDocument::fromJson(Contact.ToJSONText().toUtf8()).object();
    }
    TOutlookCom FClient;
};

TEST_F(GraphContactUnit, anEmptyContactIsWrittenWithNullsAndEmptyLists) {
    TOCContact contact(FClient);
    const QJsonObject o = Written(contact);
    const char* nulls[] = {"displayName", "fileAs",        "givenName",  "initials",        "middleName",
                           "nickName",    "surname",       "title",      "yomiGivenName",   "yomiSurname",
                           "yomiCompanyName", "generation", "jobTitle",  "companyName",     "department",
                           "officeLocation", "profession", "businessHomePage", "assistantName", "manager",
                           "mobilePhone", "spouseName",    "personalNotes", "birthday"};
    // A member that is absent gives an undefined value, for which isNull is false. The check
    // therefore proves that an explicit null was written for each name.
    for (const char* name : nulls) EXPECT_TRUE(o.value(QLatin1String(name)).isNull()) << name;
    for (const char* name : {"emailAddresses", "imAddresses", "homePhones", "businessPhones", "children", "categories"})
        EXPECT_EQ(o.value(QLatin1String(name)), QJsonValue(QJsonArray{})) << name;
    // The third form an empty part can take: text goes out as null and lists as empty arrays, but
    // an address that does not exist is left out, and so are the id and the change key.
    for (const char* name : {"homeAddress", "businessAddress", "otherAddress", "id", "changeKey"})
        EXPECT_FALSE(o.contains(QLatin1String(name))) << name;
}

TEST_F(GraphContactUnit, birthdaysAndNotesTravelInGraphsForms) {
    for (const char* zone : TimeZones) {
        SCOPED_TRACE(zone);
        vexatest::TZoneScope scope(zone);
        TOCContact contact(FClient);
        // The birthday is an instant in UTC here, not a bare date. It is held in local time, 20:00
        // in Tokyo for this one, and converted back on writing, so the same text must return under
        // both zones.
        contact.ReadJSONObject(QJsonObject{{"birthday", "1990-06-15T11:00:00Z"},
                                           {"personalNotes", "one\ntwo\r\nthree"},
                                           {"displayName", QJsonValue::Null},
                                           {"homePhones", QJsonArray{QJsonValue::Null, "555"}},
                                           {"homeAddress", QJsonValue::Null},
                                           {"businessAddress", QJsonObject{{"city", "Bonn"}, {"street", QJsonValue::Null}}}});
        EXPECT_NEAR(contact.FBirthday.Value(), UTCToLocal(TDateTime::Encode(1990, 6, 15, 11)).Value(), 1e-9);
        // Held in memory with CRLF throughout and written with LF alone. The input mixes the two
        // to show that an existing CRLF is not doubled.
        EXPECT_EQ(contact.FPersonalNotes, QStringLiteral("one\r\ntwo\r\nthree"));
        EXPECT_TRUE(contact.FDisplayName.isEmpty());
        // A null entry is kept as an empty string instead of being skipped, so "555" stays second
        // in the list.
        EXPECT_EQ(contact.FHomePhones, (QStringList{QString(), QStringLiteral("555")}));
        // A null address gives no address object at all, while an object with a single usable part
        // creates one.
        EXPECT_EQ(contact.HomeAddress(), nullptr);
        ASSERT_NE(contact.BusinessAddress(), nullptr);
        EXPECT_EQ(contact.BusinessAddress()->FCity, QStringLiteral("Bonn"));
        const QJsonObject o = Written(contact);
        EXPECT_EQ(o["birthday"].toString(), QStringLiteral("1990-06-15T11:00:00Z"));
        EXPECT_EQ(o["personalNotes"].toString(), QStringLiteral("one\ntwo\nthree"));
        // Inside an address empty parts are written as "" and not as null, which differs from the
        // contact's own text members. The street that came in as null goes out this way too.
        EXPECT_EQ(o["businessAddress"].toObject(), (QJsonObject{{"countryOrRegion", ""},
                                                                {"postalCode", ""},
                                                                {"state", ""},
                                                                {"city", "Bonn"},
                                                                {"street", ""}}));
        // Reading again with a null must wipe the date from the first read, and the writer then
        // answers with null.
        contact.ReadJSONObject(QJsonObject{{"birthday", QJsonValue::Null}});
        EXPECT_TRUE(contact.FBirthday.IsEmpty());
        EXPECT_TRUE(Written(contact)["birthday"].isNull());
    }
}

TEST_F(GraphContactUnit, removalFormsAndOtherReasons) {
    // The wrapper for contacts is Contacts('...'), again matched in any case and stripped from the
    // id. A removal with another reason than "deleted" is read as an ordinary contact and keeps
    // its name.
    struct Case {
        QJsonObject Object;
        bool Deleted;
        const char* ID;
        const char* Name;
    } cases[] = {
        {{{"id", "Contacts('AAMk=1')"}, {"@removed", QJsonObject{{"reason", "deleted"}}}, {"displayName", "x"}},
         true, "AAMk=1", ""},
        {{{"id", "CONTACTS('AAMk2')"}, {"@removed", QJsonObject{{"reason", "deleted"}}}}, true, "AAMk2", ""},
        {{{"id", "bare"}, {"@removed", QJsonObject{{"reason", "deleted"}}}}, true, "bare", ""},
        {{{"id", "c4"}, {"@removed", QJsonObject{{"reason", "changed"}}}, {"displayName", "Kept"}}, false, "c4",
         "Kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ID);
        TOCContact contact(FClient);
        // No row supplies a surname, so it must be empty after every read, whether the record is a
        // removal or not.
        contact.FSurname = QStringLiteral("before");
        contact.ReadJSONObject(c.Object);
        EXPECT_EQ(contact.IsDeleted(), c.Deleted);
        EXPECT_EQ(contact.FID, QLatin1String(c.ID));
        EXPECT_EQ(contact.FDisplayName, QLatin1String(c.Name));
        EXPECT_TRUE(contact.FSurname.isEmpty());
    }
}

TEST_F(GraphContactUnit, atMostThreeAddressesAreKeptAndOnlyOurOwnFourthRaises) {
    TOCContact contact(FClient);
    QJsonArray four;
    for (int i = 1; i <= 4; ++i)
        four.append(QJsonObject{{"name", QStringLiteral("N%1").arg(i)}, {"address", QStringLiteral("a%1@vexa.test").arg(i)}});
    // Four addresses from the service are no error: the fourth is dropped and the rest of the
    // contact, here the surname, is still read. Raising would make the whole contact unreadable.
    contact.ReadJSONObject(QJsonObject{{"id", "c1"}, {"emailAddresses", four}, {"surname", "Doe"}});
    ASSERT_EQ(contact.EMailAddressesCount(), 3);
    EXPECT_EQ(contact.GetEMailAddress(2).FAddress, QStringLiteral("a3@vexa.test"));
    EXPECT_EQ(contact.FSurname, QStringLiteral("Doe"));
    // Adding a fourth address ourselves does raise, and the list must still hold three entries
    // afterwards.
    try {
        contact.NewEmailAddress();
        ADD_FAILURE() << "no error";
    } catch (const EOutlookComError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Service does not allow more than 3 email addresses"));
    }
    EXPECT_EQ(contact.EMailAddressesCount(), 3);
    // The entry to delete is named by its address in the list, not by an index. Those behind it
    // move up, so N2 becomes the first.
    contact.DeleteEMailAddress(&contact.GetEMailAddress(0));
    EXPECT_EQ(contact.GetEMailAddress(0).FName, QStringLiteral("N2"));
    // An entry without "address" keeps an empty one.
    contact.ReadJSONObject(QJsonObject{{"emailAddresses", QJsonArray{QJsonObject{{"name", "Only"}}}}});
    ASSERT_EQ(contact.EMailAddressesCount(), 1);
    EXPECT_TRUE(contact.GetEMailAddress(0).FAddress.isEmpty());
    EXPECT_EQ(Written(contact)["emailAddresses"].toArray(),
              (QJsonArray{QJsonObject{{"name", "Only"}, {"address", ""}}}));
}

} // namespace

namespace {

TEST(GraphTaskUnit, dueCompletedAndReminderTimesTakeTheirForms) {
    TOutlookCom client;
    for (const char* zone : TimeZones) {
        SCOPED_TRACE(zone);
        vexatest::TZoneScope scope(zone);
        TOCTask task(client, QStringLiteral("L1"));
        // A task without any times writes explicit nulls, not empty date objects.
        QJsonObject o = QJsonDocument::fromJson(task.ToJSONText().toUtf8()).object();
        for (const char* name : {"completedDateTime", "dueDateTime", "reminderDateTime", "recurrence", "title"})
            EXPECT_TRUE(o.value(QLatin1String(name)).isNull()) << name;

        // The due date has no time of day and goes out as the bare date. Converting midnight in
        // Berlin or Tokyo to UTC would land on the day before.
        task.FDueDateTime = TDateTime::Encode(2024, 3, 31);                // a whole date
        task.FCompletedDateTime = TDateTime::Encode(2024, 3, 31, 10, 30);  // a time of day
        // In Berlin the clock shows 02:30 twice on this date, at the change back from summer time.
        // The check below compares with LocalToUTC itself and so does not fix which of the two is
        // meant.
        task.FReminderDateTime = TDateTime::Encode(2024, 10, 27, 2, 30);
        o = QJsonDocument::fromJson(task.ToJSONText().toUtf8()).object();
        EXPECT_EQ(o["dueDateTime"].toObject(), (QJsonObject{{"dateTime", "2024-03-31"}, {"timeZone", "UTC"}}));
        EXPECT_EQ(o["completedDateTime"].toObject()["dateTime"].toString(),
                  OCFormatDateTime(LocalToUTC(task.FCompletedDateTime), true));
        EXPECT_FALSE(o["completedDateTime"].toObject()["dateTime"].toString().contains(u'Z'));
        // 10:30 is 08:30 UTC in Berlin and 01:30 in Tokyo, so unconverted text fails under both
        // zones.
        EXPECT_NE(o["completedDateTime"].toObject()["dateTime"].toString(), QStringLiteral("2024-03-31T10:30:00.000"));
        EXPECT_EQ(o["reminderDateTime"].toObject()["dateTime"].toString(),
                  OCFormatDateTime(LocalToUTC(task.FReminderDateTime), true));

        // Read: whole dates unshifted, times of day and reminders from UTC.
        TOCTask back(client, QStringLiteral("L1"));
        // Midnight marks a whole date and is taken as it stands; a time of day is converted. So
        // the due date stays 1 May in both zones, while 08:00 becomes 10:00 in Berlin and 17:00 in
        // Tokyo.
        back.ReadJSONObject(QJsonObject{
            {"dueDateTime", QJsonObject{{"dateTime", "2024-05-01T00:00:00.0000000"}, {"timeZone", "UTC"}}},
            {"completedDateTime", QJsonObject{{"dateTime", "2024-05-01T08:00:00.0000000"}, {"timeZone", "UTC"}}},
            {"reminderDateTime", QJsonObject{{"dateTime", "2024-05-01T08:00:00.0000000"}, {"timeZone", "UTC"}}}});
        EXPECT_DOUBLE_EQ(back.FDueDateTime.Value(), TDateTime::Encode(2024, 5, 1).Value());
        EXPECT_NEAR(back.FCompletedDateTime.Value(), UTCToLocal(TDateTime::Encode(2024, 5, 1, 8)).Value(), 1e-9);
        EXPECT_NEAR(back.FReminderDateTime.Value(), UTCToLocal(TDateTime::Encode(2024, 5, 1, 8)).Value(), 1e-9);
        // The list id comes from the constructor and not from the JSON, so reading must leave it
        // alone.
        EXPECT_EQ(back.FParentFolderID, QStringLiteral("L1"));
    }
}

TEST(GraphTaskUnit, statusAndCompletionSettersKeepEachOtherInStep) {
    TOutlookCom client;
    const TDateTime at = TDateTime::Encode(2024, 2, 2, 9);
    // SetsStatus picks the setter to call, with Status or Completed as its argument. Completing a
    // task keeps a completion time it already has and otherwise takes the current time, which
    // CompletedNow marks. Leaving the completed state clears the time. Setting a time completes
    // the task; clearing it moves a completed task to in progress but leaves a deferred one as it
    // was.
    struct Case {
        TOCTaskStatus Before;
        TDateTime CompletedBefore;
        bool SetsStatus;
        TOCTaskStatus Status;
        TDateTime Completed;
        TOCTaskStatus StatusAfter;
        bool CompletedNow;
        TDateTime CompletedAfter;
    } cases[] = {
        {otsInProgress, at, true, otsCompleted, {}, otsCompleted, false, at},
        {otsNotStarted, {}, true, otsCompleted, {}, otsCompleted, true, {}},
        {otsCompleted, at, true, otsInProgress, {}, otsInProgress, false, {}},
        {otsNotStarted, {}, false, otsNotStarted, at, otsCompleted, false, at},
        {otsCompleted, at, false, otsNotStarted, {}, otsInProgress, false, {}},
        {otsDeferred, {}, false, otsNotStarted, {}, otsDeferred, false, {}},
    };
    // The clock is fixed so that the time stamped on completion can be compared exactly.
    TDateTime::SetClockForTesting(TDateTime::Encode(2024, 6, 1, 12));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        TOCTask task(client, QString());
        // The starting state goes straight into the fields, because a setter would already adjust
        // the other value.
        task.FStatus = c.Before;
        task.FCompletedDateTime = c.CompletedBefore;
        if (c.SetsStatus) task.SetStatus(c.Status);
        else task.SetCompletedDateTime(c.Completed);
        EXPECT_EQ(task.Status(), c.StatusAfter);
        EXPECT_DOUBLE_EQ(task.CompletedDateTime().Value(),
                         c.CompletedNow ? TDateTime::Encode(2024, 6, 1, 12).Value() : c.CompletedAfter.Value());
    }
    // The fixed clock would otherwise stay in force for later tests. EXPECT checks do not leave
    // the function, so a failed one does not skip this.
    TDateTime::ReleaseClockForTesting();
}

TEST(GraphTaskUnit, removedTasksListsAndUnknownNames) {
    TOutlookCom client;
    TOCTask task(client, QStringLiteral("L1"));
    // The same task is read three times, with the wrapper in two spellings and without it. Each
    // read must end with the bare id, the deleted status and no title.
    for (const char* id : {"Tasks('T1')", "TASKS('T1')", "T1"}) {
        task.ReadJSONObject(QJsonObject{{"id", id}, {"title", "x"}, {"@removed", QJsonObject{{"reason", "deleted"}}}});
        EXPECT_EQ(task.Status(), otsDeleted) << id;
        EXPECT_EQ(task.FID, QStringLiteral("T1")) << id;
        EXPECT_TRUE(task.FSubject.isEmpty());
    }
    // Written without a status, and never stored.
    EXPECT_FALSE(QJsonDocument::fromJson(task.ToJSONText().toUtf8()).object().contains("status"));
    task.Store();
    EXPECT_EQ(task.FID, QStringLiteral("T1"));

    // Read over the deleted task, whose status must not linger. Names are matched exactly, so
    // "Completed" and "HIGH" fall back to not started and 0. The body type is exact here as well:
    // "HTML" gives text, whereas the event reader accepts it as HTML.
    task.ReadJSONObject(QJsonObject{{"id", "T2"},
                                    {"status", "Completed"},
                                    {"importance", "HIGH"},
                                    {"body", QJsonObject{{"contentType", "HTML"}, {"content", "a\nb"}}},
                                    {"recurrence", QJsonObject{{"pattern", QJsonObject{{"type", "weekly"}, {"interval", 1}}},
                                                               {"range", QJsonObject{{"type", "noEnd"},
                                                                                     {"startDate", "2024-01-01"},
                                                                                     {"endDate", "0001-01-01"}}}}}});
    EXPECT_EQ(task.Status(), otsNotStarted);
    EXPECT_EQ(task.FImportance, 0);
    EXPECT_EQ(task.FBodyContentType, obctText);
    EXPECT_EQ(task.FBodyContent, QStringLiteral("a\r\nb"));
    EXPECT_EQ(task.Recurrence().FPatternType, orptWeekly);
    // The year 1 stands for no end and reads as an empty date. An empty date is day 0, which is
    // why it is written back as 1899-12-30 and not as the text that came in.
    EXPECT_TRUE(task.Recurrence().FEndDate.IsEmpty());
    EXPECT_EQ(QJsonDocument::fromJson(task.ToJSONText().toUtf8()).object()["recurrence"].toObject()["range"]
                  .toObject()["endDate"].toString(),
              QStringLiteral("1899-12-30"));

    // The well-known name is matched exactly, so "DefaultList" marks neither kind of folder. The
    // null display name must read as an empty name.
    struct List {
        const char* Known;
        bool Default, Flagged;
    } lists[] = {{"defaultList", true, false}, {"flaggedEmails", false, true}, {"none", false, false}, {"DefaultList", false, false}};
    for (const List& l : lists) {
        TOCTaskFolder folder(client);
        folder.FromJSONText(QString::fromUtf8(QJsonDocument(QJsonObject{{"id", "L"}, {"displayName", QJsonValue::Null}, {"wellknownListName", l.Known}}).toJson()));
        EXPECT_EQ(folder.IsDefaultFolder(), l.Default) << l.Known;
        EXPECT_EQ(folder.IsFlaggedEmailsFolder(), l.Flagged) << l.Known;
        EXPECT_TRUE(folder.Name().isEmpty());
    }
}

} // namespace

namespace {

TEST(GraphItemReadUnit, aFailedReadLeavesTheObjectReset) {
    TOutlookCom client;
    TOCCalendar calendar(client);
    TOCEvent event(calendar);
    TOCContact contact(client);
    TOCTask task(client, QStringLiteral("L1"));
    // One record serves all three readers: the event takes "subject", the contact "displayName"
    // and the task "title". The date that cannot be parsed makes each of them throw.
    const QJsonObject bad{{"id", "x1"}, {"subject", "half"}, {"displayName", "half"}, {"title", "half"},
                          {"lastModifiedDateTime", "not a date"}}; // read after "id"
    EXPECT_ANY_THROW(event.ReadJSONObject(bad));
    // The id had already been read when the date failed, so an empty one shows that the reader
    // resets the object before passing the error on. A caller that catches the error never sees a
    // half-filled item.
    EXPECT_TRUE(event.FID.isEmpty());
    EXPECT_TRUE(event.FSubject.isEmpty());
    EXPECT_ANY_THROW(contact.ReadJSONObject(bad));
    EXPECT_TRUE(contact.FID.isEmpty());
    EXPECT_TRUE(contact.FDisplayName.isEmpty());
    EXPECT_ANY_THROW(task.ReadJSONObject(bad));
    EXPECT_TRUE(task.FID.isEmpty());
    EXPECT_TRUE(task.FSubject.isEmpty());
    // The reset spares the list id, since it was given at construction and says where the task
    // belongs.
    EXPECT_EQ(task.FParentFolderID, QStringLiteral("L1"));
}

} // namespace
