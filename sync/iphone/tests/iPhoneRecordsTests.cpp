// The phone-side records: what they read from the phone's elements, what they
// write for a store batch, and the marks Store and Delete set.
#include "core/utils/DateUtils.h"
#include "core/utils/XMLDocument.h"
#include "sync/iphone/iPSContact.h"
#include "sync/iphone/iPSEvent.h"
#include "sync/iphone/iPhoneServer.h"
#include "testing/ZoneScope.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The record's element from a text, kept alive with its document.
struct TNode {
    // Root points into Doc, so a TNode has to stay alive for as long as its node is being read.
    explicit TNode(const QString& Xml) { Doc.LoadFromXML(Xml); }
    TXMLNode* Root() const { return Doc.DocumentElement(); }
    TXMLDocument Doc;
};

// The element names of a written record, in document order, with their
// depth: "contact/emails/email/type".
QStringList ElementPaths(const QString& Xml) {
    // The stack holds the names of the open elements, so each start tag adds its full path.
    // Siblings of the same name give repeated paths, which lets tests compare the whole list for
    // order and number.
    QStringList paths, stack;
    QXmlStreamReader reader(Xml);
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            stack.append(reader.name().toString());
            paths.append(stack.join(QLatin1Char('/')));
        } else if (token == QXmlStreamReader::EndElement) {
            stack.removeLast();
        }
    }
    // Malformed output fails the calling test here, even if the paths collected before the error
    // look right.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return paths;
}

// Gives the text of the first element on that path. The visible "<missing>" keeps an absent
// element apart from one that is present but empty.
QString ElementText(const QString& Xml, const QString& Path) {
    QStringList stack;
    QXmlStreamReader reader(Xml);
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            stack.append(reader.name().toString());
            if (stack.join(QLatin1Char('/')) == Path) return reader.readElementText();
        } else if (token == QXmlStreamReader::EndElement) {
            stack.removeLast();
        }
    }
    return QStringLiteral("<missing>");
}

class RecordsTest : public ::testing::Test {
protected:
    // A fresh server for each test, with no phone connected. Records made through it appear in its
    // lists, so tests can rely on counts that start at zero.
    TiPhoneServer Server;
};

// Fields holding only blanks or line breaks count as empty when written, so not even empty child
// elements appear.
TEST_F(RecordsTest, contactWithNothingIsWrittenAsTheRootAlone) {
    TiPSContact* c = Server.NewContact();
    c->SetFirstName(QStringLiteral("   "));
    c->SetNotes(QStringLiteral(" \r\n "));
    EXPECT_EQ(ElementPaths(c->XML()), QStringList{QStringLiteral("contact")});
    EXPECT_FALSE(c->XML().contains(QLatin1Char('\r')));
}

TEST_F(RecordsTest, blankTitleFallsBackToNames) {
    // The document model drops text made only of white space.
    TNode n(QStringLiteral("<contact><title>  </title><lastName>Berg</lastName></contact>"));
    TiPSContact* c = Server.NewContact();
    c->LoadFromNode(n.Root());
    EXPECT_TRUE(c->DisplayName().trimmed().isEmpty());
    // Title gives a text to show, taken here from the last name, while DisplayName stays blank.
    // The fallback must not be written, or the phone would receive a title nobody entered.
    EXPECT_EQ(c->Title(), QStringLiteral("Berg"));
    EXPECT_FALSE(ElementPaths(c->XML()).contains(QStringLiteral("contact/title")));
}

TEST_F(RecordsTest, contactRoundTripsThroughItsElements) {
    struct TCase {
        const char* Name;
        QString Element;       // the phone's element
        QString ExpectPath;    // an element the writer must give
        QString ExpectText;    // its text ("" = only present)
        QString AbsentPath;    // an element the writer must not give
    };
    // The cases cover what could change on the way: a missing year must not come back as a number,
    // the three kinds of line break become LF, and a blank city disappears.
    const TCase cases[] = {
        {"birthday without year", QStringLiteral("<contact><birthday><month>2</month><day>28</day></birthday></contact>"),
         QStringLiteral("contact/birthday/month"), QStringLiteral("2"), QStringLiteral("contact/birthday/year")},
        {"birthday with year", QStringLiteral("<contact><birthday><year>1980</year><month>5</month><day>3</day></birthday></contact>"),
         QStringLiteral("contact/birthday/year"), QStringLiteral("1980"), QString()},
        {"date entry without year", QStringLiteral("<contact><dates><date><type>anniv</type><month>7</month><day>9</day></date></dates></contact>"),
         QStringLiteral("contact/dates/date/day"), QStringLiteral("9"), QStringLiteral("contact/dates/date/year")},
        {"notes with CR LF", QStringLiteral("<contact><note>one\r\ntwo\rthree</note></contact>"), QStringLiteral("contact/note"),
         QStringLiteral("one\ntwo\nthree"), QString()},
        {"address lines", QStringLiteral("<contact><addresses><address><type>home</type><streets>a\nb</streets><city> </city></address></addresses></contact>"),
         QStringLiteral("contact/addresses/address/streets"), QStringLiteral("a\nb"), QStringLiteral("contact/addresses/address/city")},
        {"record id", QStringLiteral("<contact><recordId>17</recordId></contact>"), QStringLiteral("contact/recordId"), QStringLiteral("17"), QString()},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.Name);
        TNode n(t.Element);
        TiPSContact* c = Server.NewContact();
        c->LoadFromNode(n.Root());
        const QString xml = c->XML();
        EXPECT_EQ(ElementText(xml, t.ExpectPath), t.ExpectText);
        if (!t.AbsentPath.isEmpty()) {
            EXPECT_FALSE(ElementPaths(xml).contains(t.AbsentPath));
        }
        // Read back, the record is the same.
        TNode again(xml);
        TiPSContact* back = Server.NewContact();
        back->LoadFromNode(again.Root());
        // Comparing the complete XML also catches changes in fields that the case does not name.
        EXPECT_EQ(back->XML(), xml);
        EXPECT_EQ(back->Birthday().Value(), c->Birthday().Value());
        EXPECT_EQ(back->Notes(), c->Notes());
    }
}

// In memory year 1 stands for "no year", for the birthday and for the entries under dates alike;
// the round trip above shows that it is left out again when written.
TEST_F(RecordsTest, birthdayWithoutYearIsInYearOneAndNotesKeepCRLF) {
    TNode n(QStringLiteral("<contact><birthday><month>2</month><day>28</day></birthday><note>a\nb</note>"
                           "<dates><date><month>3</month><day>4</day></date></dates></contact>"));
    TiPSContact* c = Server.NewContact();
    c->LoadFromNode(n.Root());
    int y = 0, m = 0, d = 0;
    c->Birthday().DecodeDate(y, m, d);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(m, 2);
    EXPECT_EQ(d, 28);
    // Notes are held with CR LF although they travel with a bare LF, so the conversion has to
    // happen in both directions.
    EXPECT_EQ(c->Notes(), QStringLiteral("a\r\nb"));
    ASSERT_EQ(c->DatesCount(), 1);
    EXPECT_EQ(c->GetDate(0)->Year, 1);
}

TEST_F(RecordsTest, groupIdentifiersJoinKnownGroupsOnce) {
    TNode g(QStringLiteral("<group><id>5</id><name>Friends</name></group>"));
    TiPSContGroup* group = Server.NewContGroup();
    // The group is loaded first because a contact looks up its group identifiers among the groups
    // the server holds at that moment.
    group->LoadFromNode(g.Root());
    TNode n(QStringLiteral("<contact><groupID>5</groupID><groupID>9</groupID><groupID>5</groupID></contact>"));
    TiPSContact* c = Server.NewContact();
    c->LoadFromNode(n.Root());
    // Of the three identifiers 5, 9 and 5, the unknown 9 is dropped and the second 5 adds nothing,
    // which leaves one membership.
    ASSERT_EQ(c->GroupsCount(), 1);
    EXPECT_EQ(c->GetGroup(0), group);
    EXPECT_EQ(ElementText(c->XML(), QStringLiteral("contact/groupID")), QStringLiteral("5"));
    // Adding null, or leaving a group the contact is not in, changes nothing.
    c->AddToGroup(nullptr);
    c->RemoveFromGroup(Server.NewContGroup());
    EXPECT_EQ(c->GroupsCount(), 1);
    // A group is written with its name also when it is empty.
    TiPSContGroup* fresh = Server.NewContGroup();
    EXPECT_EQ(ElementPaths(fresh->XML()), (QStringList{QStringLiteral("group"), QStringLiteral("group/name")}));
}

TEST_F(RecordsTest, marksOfStoreAndDelete) {
    TiPSContact* c = Server.NewContact();
    // Delete(true) only marks the contact, which stays in the server's list. The Store that
    // follows must not turn the pending deletion into an update.
    c->Delete(true);
    c->Store(true);
    EXPECT_TRUE(c->Deleted());
    EXPECT_FALSE(c->Updated());
    // Never sent: removed at once, nothing to send.
    TiPSContact* unsent = Server.NewContact();
    // The contact marked as deleted still counts here; only Delete(false) on the other one takes a
    // record out of the list.
    ASSERT_EQ(Server.ContactsCount(), 2);
    unsent->Delete(false);
    EXPECT_EQ(Server.ContactsCount(), 1);
    // A group never sent leaves every membership when deleted at once.
    TiPSContGroup* g = Server.NewContGroup();
    c->AddToGroup(g);
    // The contact would otherwise keep a pointer to a group the server no longer lists.
    g->Delete(false);
    EXPECT_EQ(Server.ContGroupsCount(), 0);
    EXPECT_EQ(c->GroupsCount(), 0);
}

class EventRecordsTest : public RecordsTest {
protected:
    // In this notation the sign is reversed: it counts hours west of UTC, so -1 puts local time
    // one hour ahead.
    vexatest::TZoneScope Zone{"XXX-1"}; // one hour ahead of UTC, no daylight saving
    TiPSEvent* Read(const QString& Xml) {
        // The document ends with this function, so the returned event must have taken its values
        // over while loading. The event itself remains reachable through the server.
        TNode n(Xml);
        TiPSEvent* e = Server.NewEvent();
        e->LoadFromNode(n.Root());
        return e;
    }
};

TEST_F(EventRecordsTest, timedStartsTravelInUTCAndAllDayOnesUnconverted) {
    TiPSEvent* timed = Server.NewEvent();
    // 10:00:30 local is 9:00 UTC, and seconds are not written, so reading it back gives 10:00
    // sharp.
    timed->SetStartTime(TDateTime::Encode(2026, 3, 10, 10, 0, 30));
    timed->SetEndTime(TDateTime::Encode(2026, 3, 10, 11, 0));
    const QString xml = timed->XML();
    EXPECT_EQ(ElementText(xml, QStringLiteral("event/starts/hour")), QStringLiteral("9"));
    EXPECT_EQ(ElementText(xml, QStringLiteral("event/starts/minute")), QStringLiteral("0"));
    EXPECT_FALSE(ElementPaths(xml).contains(QStringLiteral("event/starts/second")));
    // An availability that was not set is written as -1 rather than left out, unlike the calendar,
    // whose element is missing when there is none.
    EXPECT_EQ(ElementText(xml, QStringLiteral("event/availability")), QStringLiteral("-1"));
    EXPECT_FALSE(ElementPaths(xml).contains(QStringLiteral("event/calendarId")));
    TiPSEvent* back = Read(xml);
    EXPECT_DOUBLE_EQ(back->StartTime().Value(), TDateTime::Encode(2026, 3, 10, 10, 0).Value());

    TiPSEvent* allDay = Server.NewEvent();
    allDay->SetAllDay(true);
    // Midnight shows whether a conversion happened: in this zone it would move the start to 23:00
    // on the 9th, and the event to the wrong day.
    allDay->SetStartTime(TDateTime::EncodeDate(2026, 3, 10));
    allDay->SetEndTime(TDateTime::EncodeDate(2026, 3, 11));
    const QString dayXml = allDay->XML();
    EXPECT_EQ(ElementText(dayXml, QStringLiteral("event/starts/day")), QStringLiteral("10"));
    EXPECT_EQ(ElementText(dayXml, QStringLiteral("event/starts/hour")), QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(Read(dayXml)->StartTime().Value(), TDateTime::EncodeDate(2026, 3, 10).Value());
}

// Elements are handled in document order. A start that comes before allDay is read as UTC, so 0:00
// becomes 1:00 local, and the later flag does not correct it. With allDay first, the same start
// stays at midnight.
TEST_F(EventRecordsTest, allDayAfterStartsDoesNotChangeHowTheStartWasRead) {
    const QString starts = QStringLiteral("<starts><year>2026</year><month>3</month><day>10</day><hour>0</hour><minute>0</minute></starts>");
    TiPSEvent* late = Read(QStringLiteral("<event>") + starts + QStringLiteral("<allDay>1</allDay></event>"));
    TiPSEvent* early = Read(QStringLiteral("<event><allDay>1</allDay>") + starts + QStringLiteral("</event>"));
    EXPECT_TRUE(late->AllDay());
    EXPECT_DOUBLE_EQ(late->StartTime().Value(), TDateTime::Encode(2026, 3, 10, 1, 0).Value());
    EXPECT_DOUBLE_EQ(early->StartTime().Value(), TDateTime::EncodeDate(2026, 3, 10).Value());
}

TEST_F(EventRecordsTest, rulesAlarmsAndColourRoundTrip) {
    TiPSEvent* e = Server.NewEvent();
    TiPSRecurrenceRule* rule = e->NewRecurrenceRule();
    rule->SetFrequency(srfMonthly);
    rule->SetInterval(1);
    // "2=1" means weekday 2 in week number 1, while a plain "2" has no week number. The attribute
    // must therefore appear exactly once in the XML.
    rule->WeekDays() << QStringLiteral("2=1") << QStringLiteral("2");
    TiPSAlarm* alarm = e->NewAlarm();
    // An offset of 0 is a real alarm at the start of the event and must be written, not mistaken
    // for an alarm without an offset.
    alarm->RelativeOffset = 0;
    const QString xml = e->XML();
    const QStringList paths = ElementPaths(xml);
    // A rule with no end set gives neither end element, so it stays open-ended when read back.
    EXPECT_FALSE(paths.contains(QStringLiteral("event/recurrenceRule/endDate")));
    EXPECT_FALSE(paths.contains(QStringLiteral("event/recurrenceRule/endCount")));
    EXPECT_EQ(ElementText(xml, QStringLiteral("event/alarm/relativeOffset")), QStringLiteral("0"));
    EXPECT_TRUE(xml.contains(QStringLiteral("weekNumber=\"1\"")));
    EXPECT_EQ(xml.count(QStringLiteral("weekNumber")), 1);
    TiPSEvent* back = Read(xml);
    ASSERT_EQ(back->RecurrenceRulesCount(), 1);
    EXPECT_EQ(back->GetRecRule(0)->WeekDays(), (QStringList{QStringLiteral("2=1"), QStringLiteral("2")}));
    EXPECT_EQ(back->GetRecRule(0)->Frequency(), srfMonthly);
    ASSERT_EQ(back->AlarmsCount(), 1);
    EXPECT_EQ(back->GetAlarm(0)->RelativeOffset, 0);
    EXPECT_TRUE(back->GetAlarm(0)->AbsoluteDate.IsEmpty());

    TiPSCalendar* cal = Server.NewCalendar();
    // Red is in the lowest byte, green in the next and blue in the third: 255 + 128 * 256 = 33023
    // is written as r 255, g 128 and b 0.
    cal->SetColor(255 | (128 << 8));
    const QString calXml = cal->XML();
    // Title is written even when empty, whereas a calendar without an identifier gets no recordId
    // element.
    EXPECT_EQ(ElementPaths(calXml), (QStringList{QStringLiteral("calendar"), QStringLiteral("calendar/title"), QStringLiteral("calendar/color"),
                                                 QStringLiteral("calendar/color/r"), QStringLiteral("calendar/color/g"),
                                                 QStringLiteral("calendar/color/b")}));
    EXPECT_EQ(ElementText(calXml, QStringLiteral("calendar/color/r")), QStringLiteral("255"));
    EXPECT_EQ(ElementText(calXml, QStringLiteral("calendar/color/g")), QStringLiteral("128"));
    EXPECT_EQ(ElementText(calXml, QStringLiteral("calendar/color/b")), QStringLiteral("0"));
    TNode n(calXml);
    TiPSCalendar* calBack = Server.NewCalendar();
    calBack->LoadFromNode(n.Root());
    EXPECT_EQ(calBack->Color(), cal->Color());
}

TEST_F(EventRecordsTest, unknownCalendarIsDroppedAndOutOfRangeNumbersKeptInEightBits) {
    TiPSEvent* e = Read(QStringLiteral("<event><calendarId>nope</calendarId><status>300</status><availability>200</availability></event>"));
    // The event does not keep an identifier the server cannot resolve, so writing it again gives
    // no calendarId either.
    EXPECT_EQ(e->Calendar(), nullptr);
    // Only the low eight bits survive: status 300 becomes 44, and availability 200, held as a
    // signed value, becomes -56.
    EXPECT_EQ(int(e->Status()), 300 % 256);
    EXPECT_EQ(int(e->Availability()), qint8(200));
    EXPECT_FALSE(ElementPaths(e->XML()).contains(QStringLiteral("event/calendarId")));
}

TEST_F(EventRecordsTest, deletingAnUnsentCalendarTakesItsUnsentEvents) {
    TiPSCalendar* cal = Server.NewCalendar();
    TiPSCalendar* other = Server.NewCalendar();
    for (int i = 0; i < 3; ++i) Server.NewEvent()->SetCalendar(cal);
    Server.NewEvent()->SetCalendar(other);
    // The three events go together with their calendar, so none is left pointing at it; the event
    // of the other calendar must stay untouched.
    cal->Delete(false);
    EXPECT_EQ(Server.CalendarsCount(), 1);
    ASSERT_EQ(Server.EventsCount(), 1);
    EXPECT_EQ(Server.GetEvent(0)->Calendar(), other);
}

} // namespace
