/*
 * Checks the layers below the connection: text cleaning, the XML scanner, and records read from
 * and written to XML. No server is started here; the fixture's server serves as the owner in which
 * records look up their groups and calendars. A typical test fills a record through LoadFromXML or
 * its fields, builds it with XML, and flattens the result with Children into "path=text" entries
 * to compare. Several tests then read the built text into a second record, so that reading and
 * writing are checked against each other.
 */
#include "sync/android/AndroidRecords.h"
#include "sync/android/AndroidText.h"
#include "sync/android/AnSXmlScanner.h"
#include "sync/android/tests/AndroidTestServer.h"

#include "core/utils/DateUtils.h"
#include "core/utils/XMLDocument.h"
#include "testing/ZoneScope.h"

#include <gtest/gtest.h>

#include <QXmlStreamReader>

namespace {

// The child elements of a built record, as "name=text" in document order
// (nested ones as "parent/name=text").
QStringList Children(const QByteArray& XML) {
    QStringList out;
    QXmlStreamReader r(XML);
    QStringList path;
    QString text;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            path << r.name().toString();
            text.clear();
        } else if (r.isCharacters()) {
            text += r.text();
        } else if (r.isEndElement()) {
            if (path.size() > 1) {
                const QString name = path.mid(1).join(u'/');
                // Containers and empty elements get an entry too, with nothing after the equals
                // sign, such as "emails=".
                if (!text.trimmed().isEmpty() || r.tokenType() == QXmlStreamReader::EndElement) out << name + u'=' + text.trimmed();
            }
            path.removeLast();
            // Without this the child's text would turn up again in the entry of its parent.
            text.clear();
        }
    }
    return out;
}

// Compares the whole entry, so "name=" matches an element without text and not one that has some.
bool Has(const QStringList& List, const QString& Entry) { return List.contains(Entry); }

} // namespace

TEST(AndroidText, trimsAndCleansAsTheAppExpects) {
    // The literal is split because a hex escape takes in all hex digits that follow: in one piece,
    // the a and b of "ab" would become part of the escape.
    EXPECT_EQ(TrimUTF8(QByteArray(" \t\x01" "ab c\r\n ")), QByteArray("ab c"));
    EXPECT_EQ(TrimUTF8(QByteArray(" \x1f\t")), QByteArray());
    // Control characters become blanks while the tab stays. A lone LF, a lone CR and a CRLF each
    // come out as one CRLF, so a pair is not doubled.
    EXPECT_EQ(CleanText(QStringLiteral("a\x01" "b\tc\nd\re\r\nf\x7f")), QStringLiteral("a b\tc\r\nd\r\ne\r\nf "));
    // The emoji needs a surrogate pair in UTF-16 and four bytes in UTF-8, so both directions must
    // handle characters beyond 16 bits.
    EXPECT_EQ(FromUTF8(ToUTF8(QStringLiteral("Zoë 😀"))), QStringLiteral("Zoë 😀"));
}

TEST(AnSXmlScanner, tellsEmptyElementTagsFromStartAndEndTags) {
    struct Case {
        const char* Text;
        QStringList Parts; // S: start, E: end, X: empty element
    };
    // The first two texts mean the same in XML but must give different parts, since
    // newContactsType counts as set in the empty-element form and not as a start and end tag. The
    // last text has "/>" inside an attribute value, which must not end the tag.
    const std::vector<Case> Cases = {
        {"<command><newContactsType/></command>", {"S command", "X newContactsType", "E command"}},
        {"<command><newContactsType></newContactsType></command>",
         {"S command", "S newContactsType", "E newContactsType", "E command"}},
        {"<command><newContactsType /><a>1</a></command>", {"S command", "X newContactsType", "S a", "E a:1", "E command"}},
        {"<a x=\"/>\"><b/></a>", {"S a", "X b", "E a"}},
    };
    for (const Case& C : Cases) {
        const QString text = QString::fromUtf8(C.Text);
        TAnSXmlScanner S(text);
        QStringList parts;
        while (S.Scan()) {
            switch (S.PartType()) {
            case TAnSXmlScanner::ptStartTag: parts << QStringLiteral("S ") + S.Name().toString(); break;
            case TAnSXmlScanner::ptEmptyTag: parts << QStringLiteral("X ") + S.Name().toString(); break;
            case TAnSXmlScanner::ptEndTag:
                parts << QStringLiteral("E ") + S.Name().toString() + (S.Content().isEmpty() ? QString() : u':' + S.Content());
                break;
            case TAnSXmlScanner::ptContent: break;
            }
        }
        EXPECT_EQ(parts, C.Parts) << C.Text;
    }
}

TEST(AnSXmlScanner, refusesWhatTheAppNeverSends) {
    // In order: a DOCTYPE that declares its own entity, an entity XML does not predefine, tags
    // that do not match, an element left open, and text without a root.
    for (const char* bad : {"<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", "<a>&nbsp;</a>", "<a><b></a>", "<a>", "x"}) {
        const QString text = QString::fromUtf8(bad);
        TAnSXmlScanner S(text);
        // The whole loop stands inside the check because the error may come at a later Scan: for
        // the element left open it can't be known before the text ends.
        EXPECT_THROW(
            {
                while (S.Scan()) {
                }
            },
            EXMLException)
            << bad;
    }
    // The five entities XML predefines are decoded, and so is a numeric reference: 65 gives "A".
    const QString ok = QStringLiteral("<a>&lt;&amp;&gt;&quot;&apos;&#65;</a>");
    TAnSXmlScanner S(ok);
    QString content;
    while (S.Scan())
        if (S.PartType() == TAnSXmlScanner::ptEndTag) content = S.Content();
    EXPECT_EQ(content, QStringLiteral("<&>\"'A"));
}

// Each test gets a new server, so counts start at zero. The fixed zone makes the expected UTC
// hours hold on any machine; it is declared first and so is in force before the server is built.
class AndroidRecords : public ::testing::Test {
protected:
    vexatest::TZoneScope Zone{"Europe/Berlin"};
    TTestAndroidServer Server;
};

TEST_F(AndroidRecords, contactRoundTripsWithItsSubRecordsAndGroups) {
    TAnSContGroup* g = Server.NewContGroup();
    g->LoadFromXML(QStringLiteral("<group><id>4</id><name>Friends</name><systemId>Contacts</systemId></group>"));
    TAnSContact* c = Server.NewContact();
    c->LoadFromXML(QStringLiteral(
        "<contact><id>12</id><contactId>40</contactId><title>Ann Lee</title><firstName>Ann</firstName>"
        "<note>one\ntwo</note><thumbnail>AAEC</thumbnail><groupID>4</groupID><groupID>99</groupID>"
        "<emails><email><type>home</type><value>ann@example.org</value></email></emails>"
        "<addresses><address><type>work</type><streets>Main 1\nBack</streets><city>Town</city></address></addresses>"
        "<phones><phone><type>mobile</type><number>+49 1</number></phone></phones>"
        "<IMs><IM><type>x</type><service>jabber</service><username>ann</username></IM></IMs>"
        "<urls><url><type>w</type><link>http://a</link></url></urls>"
        "<contactEvents><contactEvent><type>birthday</type><value>1990-02-03</value></contactEvent></contactEvents>"
        "</contact>"));
    EXPECT_EQ(c->ID(), 12);
    EXPECT_EQ(c->JoinedContactID(), 40);
    EXPECT_EQ(c->Notes, QStringLiteral("one\r\ntwo"));
    // The length is given because the first byte is zero, where a plain C string would end.
    EXPECT_EQ(c->Photo, QByteArray("\x00\x01\x02", 3));
    ASSERT_EQ(c->GroupsCount(), 1); // 99 is no group of the server
    EXPECT_EQ(c->GetGroup(0), g);
    ASSERT_EQ(c->AddressesCount(), 1);
    EXPECT_EQ(c->GetAddress(0)->Street, QStringLiteral("Main 1\r\nBack"));
    EXPECT_EQ(c->GetIM(0)->ID, QStringLiteral("ann"));
    EXPECT_EQ(c->GetEvent(0)->Date, QStringLiteral("1990-02-03"));

    const QStringList built = Children(c->XML());
    // Pins the order of writing, which differs from the order read above: contactId and thumbnail
    // come before the title.
    EXPECT_EQ(built.mid(0, 4), (QStringList{"id=12", "contactId=40", "thumbnail=AAEC", "title=Ann Lee"}));
    EXPECT_TRUE(Has(built, "emails/email/value=ann@example.org"));
    EXPECT_TRUE(Has(built, "addresses/address/city=Town"));
    // An address that has its parts is written without a formatted element; the table in the next
    // test shows the opposite case.
    EXPECT_FALSE(Has(built, "addresses/address/formatted="));
    EXPECT_EQ(built.last(), QStringLiteral("groupID=4"));

    TAnSContact* copy = Server.NewContact();
    copy->LoadFromXML(QString::fromUtf8(c->XML()));
    // A field lost in reading would be missing from the second text, so equal bytes show that what
    // XML writes is also read back.
    EXPECT_EQ(copy->XML(), c->XML());
}

TEST_F(AndroidRecords, buildsEachFieldAsTheTablesSay) {
    // Present entries must match in full, while Absent ones are prefixes: "id=" forbids a
    // top-level id with whatever text. The cases share one server, so a record must not depend on
    // being the first.
    struct Case {
        const char* Name;
        std::function<QByteArray(TTestAndroidServer&)> Build;
        QStringList Present;
        QStringList Absent;
    };
    const std::vector<Case> Cases = {
        {"formatted-only address",
         [](TTestAndroidServer& s) {
             TAnSContact* c = s.NewContact();
             TAnSAddress* a = c->NewAddress();
             a->FieldType = QStringLiteral("home");
             a->Formatted = QStringLiteral("Main 1, Town");
             return c->XML();
         },
         {"addresses/address/type=home", "addresses/address/formatted=Main 1, Town"},
         {"addresses/address/city="}},
        {"blank first name",
         [](TTestAndroidServer& s) {
             TAnSContact* c = s.NewContact();
             c->FirstName = QStringLiteral(" ");
             c->LastName = QStringLiteral("Lee");
             return c->XML();
         },
         {"lastName=Lee"},
         {"firstName="}},
        {"control character in a note",
         [](TTestAndroidServer& s) {
             TAnSContact* c = s.NewContact();
             c->Notes = QStringLiteral("a\x07" "b");
             return c->XML();
         },
         {"note=a b"},
         {}},
        {"calendar colour",
         [](TTestAndroidServer& s) {
             TAnSCalendar* c = s.NewCalendar();
             c->Title = QStringLiteral("Work");
             // Red sits in the lowest byte: 255 + 128 * 256 + 0 * 65536 = 33023.
             c->Color = 33023;
             return c->XML();
         },
         {"title=Work", "color/r=255", "color/g=128", "color/b=0"},
         {"id="}},
        {"group",
         [](TTestAndroidServer& s) {
             TAnSContGroup* g = s.NewContGroup();
             g->Name = QStringLiteral("Club");
             return g->XML();
         },
         {"name=Club"},
         {"id=", "notes="}},
    };
    for (const Case& C : Cases) {
        const QStringList built = Children(C.Build(Server));
        for (const QString& p : C.Present) EXPECT_TRUE(Has(built, p)) << C.Name << ": " << p.toStdString();
        for (const QString& a : C.Absent)
            for (const QString& b : built) EXPECT_FALSE(b.startsWith(a)) << C.Name << ": " << b.toStdString();
    }
    // The leading blank stays: only blank values are left out.
    TAnSContact* c = Server.NewContact();
    c->FirstName = QStringLiteral(" Ann");
    // Looks at the raw bytes because Children trims text and would hide the leading blank.
    EXPECT_TRUE(c->XML().contains("<firstName> Ann</firstName>"));
}

TEST_F(AndroidRecords, calendarReadsColourAndReadOnlyFlags) {
    TAnSCalendar* c = Server.NewCalendar();
    c->LoadFromXML(QStringLiteral("<calendar><id>c1</id><title>T</title><allowsContentModifications>0</allowsContentModifications>"
                                  "<immutable>1</immutable><color><r>255</r><g>128</g><b>0</b></color></calendar>"));
    EXPECT_EQ(c->Color, 33023u);
    // The two flags come from different elements: allowsContentModifications 0 gives this one,
    // immutable 1 the next.
    EXPECT_TRUE(c->ReadOnlyContent());
    EXPECT_TRUE(c->ReadOnlyCalendar());
    EXPECT_EQ(c->ID(), QStringLiteral("c1"));
}

TEST_F(AndroidRecords, timedEventsTravelInUTCAndAllDayEventsAsTheyAre) {
    TAnSCalendar* cal = Server.NewCalendar();
    // This calendar has to exist before the event is made, because a new event takes its calendar
    // at that moment.
    cal->LoadFromXML(QStringLiteral("<calendar><id>c1</id><accountName>me</accountName></calendar>"));
    TAnSEvent* e = Server.NewEvent();
    EXPECT_EQ(e->Calendar(), cal); // the first calendar with an account
    e->Title = QStringLiteral("Meeting");
    e->StartTime = TDateTime::Encode(2026, 7, 1, 10, 0);
    e->EndTime = TDateTime::Encode(2026, 7, 1, 11, 0);
    TAnSAlarm* a = e->NewAlarm();
    a->Minutes = 15;
    a->Method = samAlert;
    const QStringList built = Children(e->XML());
    // Berlin is two hours ahead of UTC in July, so 10:00 is written as hour 8 and the end at 11:00
    // as hour 9. Reading the text back must restore the local times.
    EXPECT_TRUE(Has(built, "starts/hour=8")) << built.join(u' ').toStdString();
    EXPECT_TRUE(Has(built, "ends/hour=9"));
    EXPECT_TRUE(Has(built, "calendarId=c1"));
    EXPECT_TRUE(Has(built, "allDay=0"));
    EXPECT_TRUE(Has(built, "alarm/minutes=15"));

    TAnSEvent* back = Server.NewEvent();
    back->LoadFromXML(QString::fromUtf8(e->XML()));
    EXPECT_DOUBLE_EQ(double(back->StartTime), double(TDateTime::Encode(2026, 7, 1, 10, 0)));
    EXPECT_DOUBLE_EQ(double(back->EndTime), double(TDateTime::Encode(2026, 7, 1, 11, 0)));
    EXPECT_EQ(back->Calendar(), cal);
    ASSERT_EQ(back->AlarmsCount(), 1);
    EXPECT_EQ(back->GetAlarm(0)->Method, samAlert);

    TAnSEvent* day = Server.NewEvent();
    day->AllDay = true;
    // In March Berlin is one hour ahead, so a conversion to UTC would move this midnight to 23:00
    // on 28 February. An all-day event must keep its own date and hour 0.
    day->StartTime = TDateTime::Encode(2026, 3, 1);
    day->EndTime = TDateTime::Encode(2026, 3, 2);
    const QStringList dayBuilt = Children(day->XML());
    for (const char* p : {"starts/year=2026", "starts/month=3", "starts/day=1", "starts/hour=0", "starts/minute=0"})
        EXPECT_TRUE(Has(dayBuilt, p)) << p;

    TAnSEvent* noCal = Server.NewEvent();
    EXPECT_THROW(noCal->SetCalendar(nullptr), EVexaError);
    // Setting no calendar by hand is refused, but reading an identifier that no calendar has is
    // accepted and leaves the event without one, replacing the calendar it got when it was made.
    noCal->LoadFromXML(QStringLiteral("<event><calendarId>none</calendarId><allDay>1</allDay></event>"));
    EXPECT_EQ(noCal->Calendar(), nullptr);
    EXPECT_THROW(noCal->LoadFromXML(QStringLiteral("<event><starts><month>13</month></starts></event>")), EConvertError);
}

TEST_F(AndroidRecords, exceptionOfARepeatingEventKeepsItsDurationAndAlarms) {
    TAnSEvent* e = Server.NewEvent();
    e->SetID(QStringLiteral("ev1"));
    e->Title = QStringLiteral("Weekly");
    e->RecurrenceRule = QStringLiteral("FREQ=WEEKLY");
    e->StartTime = TDateTime::Encode(2026, 1, 5, 9, 0);
    e->EndTime = TDateTime::Encode(2026, 1, 5, 10, 0);
    e->NewAlarm()->Minutes = 10;
    e->NewAlarm()->Minutes = 60;
    const qsizetype before = Server.EventsCount();
    // The caller owns the exception: it is not in the server's list, so the count of events stays
    // as it was.
    const std::unique_ptr<TAnSEvent> x = e->MakeExceptionFor(TDateTime::Encode(2026, 1, 12, 14, 0));
    EXPECT_EQ(Server.EventsCount(), before);
    EXPECT_EQ(x->OriginalID(), QStringLiteral("ev1"));
    EXPECT_TRUE(x->ID().isEmpty());
    EXPECT_TRUE(x->RecurrenceRule.isEmpty());
    // Times count in days, so an hour is 1/24; the tolerance absorbs rounding in the subtraction.
    EXPECT_NEAR(double(x->EndTime) - double(x->StartTime), 1.0 / 24, 1e-9);
    EXPECT_DOUBLE_EQ(double(x->OriginalTime()), double(TDateTime::Encode(2026, 1, 12, 14, 0)));
    ASSERT_EQ(x->AlarmsCount(), 2);
    EXPECT_EQ(x->GetAlarm(1)->Minutes, 60);
    EXPECT_TRUE(x->XML().contains("<origId>ev1</origId>"));
}

TEST_F(AndroidRecords, readingTwiceClearsTheFirstRead) {
    TAnSContact* c = Server.NewContact();
    c->LoadFromXML(QStringLiteral("<contact><id>x</id><firstName>A</firstName><phones><phone><number>1</number></phone></phones></contact>"));
    EXPECT_EQ(c->ID(), 0); // not a number: new
    EXPECT_EQ(c->PhonesCount(), 1);
    // The second text names neither a first name nor phones. Both must come out empty instead of
    // keeping what the first read left.
    c->LoadFromXML(QStringLiteral("<contact><lastName>B</lastName></contact>"));
    EXPECT_TRUE(c->FirstName.isEmpty());
    EXPECT_EQ(c->PhonesCount(), 0);
    EXPECT_EQ(c->Title(), QStringLiteral("B"));
}

TEST(AndroidCommandText, theBareCommandIsFiveLinesJoinedByCRLF) {
    // There is a CRLF between the lines but none after the closing tag.
    EXPECT_EQ(TAndroidServer::ControlCommandText(4, 2),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<command>\r\n  <type>4</type>\r\n"
                             "  <id>2</id>\r\n</command>"));
}

TEST_F(AndroidRecords, storingAContactPutsItInTheDefaultGroupAndMarksIt) {
    Server.NewContGroup()->LoadFromXML(QStringLiteral("<group><id>2</id><systemId>Family</systemId></group>"));
    TAnSContGroup* contacts = Server.NewContGroup();
    contacts->LoadFromXML(QStringLiteral("<group><id>6</id><systemId>Contacts</systemId></group>"));
    // The group is found by its systemId "Contacts" and not by position, since Family was added
    // before it.
    EXPECT_EQ(Server.DefaultContGroup(), contacts);
    EXPECT_EQ(Server.ContGroupWithID(2), Server.GetContGroup(0));
    TAnSContact* c = Server.NewContact();
    c->Store(true);
    EXPECT_TRUE(c->Updated());
    EXPECT_TRUE(c->IsInGroup(contacts));
    // Asking with no group is answered with true, even for a contact that is in one.
    EXPECT_TRUE(c->IsInGroup(nullptr));
    EXPECT_FALSE(c->IsInGroup(Server.GetContGroup(0)));
    c->AddToGroup(contacts);
    EXPECT_EQ(c->GroupsCount(), 1);
    // A deleted contact is not marked again; a group removed leaves no reference behind.
    c->Delete(true, true);
    c->Store(true);
    EXPECT_TRUE(c->Deleted());
    EXPECT_TRUE(c->DeleteRawOnly());
    // Removing the group also takes it out of the contact and leaves the server without a default
    // group.
    Server.RemoveContGroup(contacts);
    EXPECT_EQ(c->GroupsCount(), 0);
    EXPECT_EQ(Server.DefaultContGroup(), nullptr);
}
