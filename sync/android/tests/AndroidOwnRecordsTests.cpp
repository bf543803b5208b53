// The own-format event, contact and group records: what they write and
// what they read back.

#include "sync/android/AndroidSyncEvents.h"
#include "sync/android/AndroidVexaContact.h"
#include "sync/android/AndroidVexaEvent.h"
#include "sync/android/tests/AndroidExtServer.h"

#include "testing/ZoneScope.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace androidownrecords {

// Every leaf element of a built record as "name=text", in document order.
QStringList Leaves(const QByteArray& XML) {
    QStringList out;
    QXmlStreamReader r(XML);
    QString name, text;
    bool leaf = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            name = r.name().toString();
            text.clear();
            leaf = true;
        } else if (r.isCharacters()) {
            text += r.text();
        } else if (r.isEndElement()) {
            if (leaf) out << name + u'=' + text.trimmed();
            leaf = false;
        }
    }
    return out;
}

bool Has(const QStringList& Leaves, const QString& Name) {
    for (const QString& l : Leaves)
        if (l.startsWith(Name + u'=')) return true;
    return false;
}

QString Value(const QStringList& Leaves, const QString& Name) {
    for (const QString& l : Leaves)
        if (l.startsWith(Name + u'=')) return l.mid(Name.size() + 1);
    return QStringLiteral("<none>");
}

QString EventXML(const QString& Children) {
    return QStringLiteral("<vexaEvent><id>5</id>") + Children + QStringLiteral("</vexaEvent>");
}

class AndroidOwnRecords : public ::testing::Test {
protected:
    std::unique_ptr<TAnSVexaEvent> Read(const QString& Children) {
        auto e = TAnSVexaEvent::NewDetached(&Server);
        e->LoadFromXML(EventXML(Children));
        return e;
    }
    TTestAndroidServerExt Server;
};

TEST_F(AndroidOwnRecords, anAllDayEventIsWrittenWithItsLastDayAndReadBackUnchangedInAnyZone) {
    for (const char* zone : {"UTC", "Asia/Tokyo", "America/New_York"}) {
        SCOPED_TRACE(zone);
        vexatest::TZoneScope z(zone);
        TAnSVexaEvent* e = TAnSVexaEvent::Create(&Server);
        e->SetAllDay(true);
        e->SetStartTime(TDateTime::Encode(2024, 5, 10));
        e->SetEndTime(TDateTime::Encode(2024, 5, 12));
        const QStringList l = Leaves(e->XML());
        EXPECT_EQ(Value(l, QStringLiteral("starts")), QStringLiteral("2024-05-10 00:00:00"));
        EXPECT_EQ(Value(l, QStringLiteral("ends")), QStringLiteral("2024-05-11 00:00:00"));
        EXPECT_EQ(Value(l, QStringLiteral("allDay")), QStringLiteral("1"));
        // "allDay" after the times reads the same.
        auto back = Read(QStringLiteral("<starts>2024-05-10 00:00:00</starts><ends>2024-05-11 00:00:00</ends><allDay>1</allDay>"));
        EXPECT_TRUE(back->AllDay());
        EXPECT_EQ(back->StartTime().Value(), TDateTime::Encode(2024, 5, 10).Value());
        EXPECT_EQ(back->EndTime().Value(), TDateTime::Encode(2024, 5, 12).Value());
    }
}

TEST_F(AndroidOwnRecords, aTimedEventTravelsInUniversalTime) {
    vexatest::TZoneScope z("Etc/GMT-1"); // one hour east, no summer time
    TAnSVexaEvent* e = TAnSVexaEvent::Create(&Server);
    e->SetStartTime(TDateTime::Encode(2024, 5, 10, 9, 0, 0));
    e->SetEndTime(TDateTime::Encode(2024, 5, 10, 10, 0, 0));
    e->Reminders().push_back(std::make_unique<TAnSVexaReminder>(TDateTime::Encode(2024, 5, 10, 8, 45, 0)));
    const QStringList l = Leaves(e->XML());
    EXPECT_EQ(Value(l, QStringLiteral("starts")), QStringLiteral("2024-05-10 08:00:00"));
    EXPECT_EQ(Value(l, QStringLiteral("ends")), QStringLiteral("2024-05-10 09:00:00"));
    EXPECT_EQ(Value(l, QStringLiteral("reminderTime")), QStringLiteral("2024-05-10 07:45:00"));
    EXPECT_FALSE(Has(l, QStringLiteral("allDay")));
    auto back = Read(QStringLiteral("<ends>2024-05-10 09:00:00</ends><starts>2024-05-10 08:00:00</starts>"
                                    "<reminderTime>2024-05-10 07:45:00</reminderTime>"
                                    "<reminderTime>2024-05-10 07:50:00</reminderTime>"));
    constexpr double OneMs = 1.0 / 86400000.0;
    EXPECT_NEAR(back->StartTime().Value(), TDateTime::Encode(2024, 5, 10, 9, 0, 0).Value(), OneMs);
    EXPECT_NEAR(back->EndTime().Value(), TDateTime::Encode(2024, 5, 10, 10, 0, 0).Value(), OneMs);
    ASSERT_EQ(back->Reminders().size(), 2u);
    EXPECT_NEAR(back->Reminders()[0]->ReminderTime().Value(), TDateTime::Encode(2024, 5, 10, 8, 45, 0).Value(), OneMs);
    EXPECT_NEAR(back->Reminders()[1]->ReminderTime().Value(), TDateTime::Encode(2024, 5, 10, 8, 50, 0).Value(), OneMs);
}

TEST_F(AndroidOwnRecords, prioritiesGoThroughOneTableAndOutsideItTheNormalPriority) {
    struct TCase {
        int Phone;
        int Record;
    } read[] = {{0, 1}, {1, 0}, {2, -1}, {3, -2}, {4, 2}, {5, 3}, {7, 0}, {-5, 0}};
    for (const TCase& k : read) {
        SCOPED_TRACE(k.Phone);
        EXPECT_EQ(Read(QStringLiteral("<priority>%1</priority>").arg(k.Phone))->Priority(), k.Record);
    }
    EXPECT_EQ(Read(QStringLiteral("<priority>high</priority>"))->Priority(), 0);
    struct TWrite {
        int Record;
        const char* Phone;
    } write[] = {{2, "4"}, {0, "1"}, {3, "5"}, {-2, "3"}, {7, "1"}, {-5, "1"}};
    for (const TWrite& k : write) {
        SCOPED_TRACE(k.Record);
        TAnSVexaEvent* e = TAnSVexaEvent::Create(&Server);
        e->SetPriority(qint8(k.Record));
        EXPECT_EQ(Value(Leaves(e->XML()), QStringLiteral("priority")), QString::fromLatin1(k.Phone));
    }
}

TEST_F(AndroidOwnRecords, theSeriesEndDecidesWhichEndChildIsWritten) {
    struct TCase {
        TAnSVexaEventRecurrenceRange Range;
        bool Count, Date;
    } cases[] = {{errOcurrences, true, false}, {errByDate, false, true}, {errNoEnd, false, false}};
    for (const TCase& k : cases) {
        SCOPED_TRACE(int(k.Range));
        TAnSVexaEvent* e = TAnSVexaEvent::Create(&Server);
        e->SetStartTime(TDateTime::Encode(2024, 5, 10, 9, 30, 0));
        e->SetEndTime(TDateTime::Encode(2024, 5, 10, 10, 0, 0));
        e->SetRecurrenceType(1); // weekly
        e->SetRecurrenceRange(k.Range);
        e->SetRecurrenceOcurrences(4);
        e->SetRecurrenceEndDate(TDateTime::Encode(2024, 6, 1));
        const QStringList l = Leaves(e->XML());
        EXPECT_EQ(Has(l, QStringLiteral("recOcurrences")), k.Count);
        EXPECT_EQ(Has(l, QStringLiteral("recEndDate")), k.Date);
        // The series' first day comes from the start and stays with the record.
        EXPECT_EQ(Value(l, QStringLiteral("recStartDate")), QStringLiteral("2024-05-10"));
        EXPECT_EQ(e->RecurrenceStartDate().Value(), TDateTime::Encode(2024, 5, 10).Value());
    }
    TAnSVexaEvent* single = TAnSVexaEvent::Create(&Server);
    EXPECT_FALSE(Has(Leaves(single->XML()), QStringLiteral("recType")));
    EXPECT_FALSE(single->XML().contains("recurrence"));
}

TEST_F(AndroidOwnRecords, aPatternWithoutAKnownTypeReadsAsNotRepeating) {
    struct TCase {
        const char* Children;
        int Type;
    } cases[] = {
        {"<recurrence><recNumber>1</recNumber><recRange>2</recRange></recurrence>", 255},
        {"<recurrence><recType>9</recType><recNumber>1</recNumber></recurrence>", 255},
        {"<recurrence><recType>x</recType></recurrence>", 255},
        {"<recurrence><recType>-1</recType></recurrence>", 255},
        {"<recType>3</recType><recNumber>2</recNumber>", 3}, // read wherever it stands
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Children);
        auto e = Read(QString::fromLatin1(k.Children));
        EXPECT_EQ(int(e->RecurrenceType()), k.Type);
    }
    EXPECT_EQ(Read(QStringLiteral("<recNumber>2</recNumber>"))->RecurrenceNumber(), 2);
}

TEST_F(AndroidOwnRecords, theParentIsWrittenOnlyWhenPositiveAndAnUnreadableOneIsMinusOne) {
    for (const qint64 parent : {qint64(0), qint64(-1), qint64(42)}) {
        TAnSVexaEvent* e = TAnSVexaEvent::Create(&Server);
        e->SetParentID(parent);
        EXPECT_EQ(Has(Leaves(e->XML()), QStringLiteral("idParent")), parent > 0) << parent;
    }
    EXPECT_EQ(Read(QStringLiteral("<idParent>x</idParent>"))->ParentID(), -1);
    EXPECT_EQ(Read(QString())->ParentID(), 0);
    EXPECT_EQ(Read(QStringLiteral("<idParent>77</idParent>"))->ParentID(), 77);
}

TEST_F(AndroidOwnRecords, anImpossibleDateFailsTheReading) {
    EXPECT_ANY_THROW(Read(QStringLiteral("<starts>2024-02-30 10:00:00</starts>")));
}

TEST_F(AndroidOwnRecords, aRecordThePhoneNeverHadIsDroppedByItsDelete) {
    TAnSVexaEvent* e = TAnSVexaEvent::Create(&Server);
    e->SetID(0);
    ASSERT_EQ(Server.List(akVexaEvent).Count(), 1);
    e->Delete(false);
    EXPECT_EQ(Server.List(akVexaEvent).Count(), 0);
    // A category that goes takes itself off the events.
    TAnSVexaEvent* f = TAnSVexaEvent::Create(&Server);
    f->SetCategoryID(33);
    Server.OnCategoryDropped(33, true);
    EXPECT_EQ(f->CategoryID(), -1);
    EXPECT_TRUE(f->Updated());
}


// -- Contacts and groups -------------------------------------------------------

TEST_F(AndroidOwnRecords, aContactWritesOnlyItsNonBlankPartsAndItsTitleHasNoLeadingBlank) {
    TAnSVexaContact* c = TAnSVexaContact::Create(&Server);
    c->SetID(12);
    c->SetLastName(QStringLiteral("Smith"));
    c->SetCompany(QStringLiteral(" \t"));
    TAnSVexaAddressField* a = c->NewAddress();
    a->FieldType = 1;
    a->City = QStringLiteral("Berlin");
    for (const char* number : {"111", "222"}) {
        TAnSVexaField* p = c->NewPhone();
        p->FieldType = 3;
        p->Value = QString::fromLatin1(number);
    }
    EXPECT_EQ(c->Title(), QStringLiteral("Smith"));
    EXPECT_EQ(Leaves(c->XML()),
              (QStringList{QStringLiteral("id=12"), QStringLiteral("index=0"), QStringLiteral("lastName=Smith"),
                           QStringLiteral("type=3"), QStringLiteral("value=111"), QStringLiteral("type=3"),
                           QStringLiteral("value=222"), QStringLiteral("type=1"), QStringLiteral("city=Berlin")}));
}

TEST_F(AndroidOwnRecords, aContactReadsItsEntriesInOrderAndAnIdInsideAnEntryIsTheEntrys) {
    auto c = TAnSVexaContact::NewDetached(&Server);
    c->LoadFromXML(QStringLiteral(
        "<contact><id>40</id><index>2</index><firstName>Ann</firstName><phones>"
        "<phone><id>99</id><type>3</type><value>111</value></phone><phone><type>x</type><value>222</value></phone></phones>"
        "<addresses><address><type>1</type><street>Main St\n4</street><city>Rome</city></address></addresses>"
        "<additionalFields><additionalField><type>1234</type><value>v</value><index>9</index></additionalField></additionalFields>"
        "<attachmentIDs>5,6</attachmentIDs></contact>"));
    EXPECT_EQ(c->ID(), 40);
    EXPECT_EQ(c->Index(), 2);
    ASSERT_EQ(c->PhonesCount(), 2);
    EXPECT_EQ(c->GetPhone(0)->Value, QStringLiteral("111"));
    EXPECT_EQ(c->GetPhone(0)->FieldType, 3);
    EXPECT_EQ(c->GetPhone(1)->Value, QStringLiteral("222"));
    EXPECT_EQ(c->GetPhone(1)->FieldType, 0);
    ASSERT_EQ(c->AddressesCount(), 1);
    EXPECT_EQ(c->GetAddress(0)->Street, QStringLiteral("Main St\r\n4"));
    EXPECT_EQ(c->GetAddress(0)->City, QStringLiteral("Rome"));
    ASSERT_EQ(c->AdditionalFieldsCount(), 1);
    EXPECT_EQ(c->GetAdditionalField(0)->FieldType, 1234);
    EXPECT_EQ(c->AttachmentIDs(), (QStringList{QStringLiteral("5"), QStringLiteral("6")}));
}

TEST_F(AndroidOwnRecords, aGroupWithoutMembersWritesAnEmptyListAndReadingLeavesItNotUpdated) {
    TAnSVexaContGroup* g = TAnSVexaContGroup::Create(&Server);
    g->SetID(3);
    g->SetName(QStringLiteral("Friends"));
    const QStringList l = Leaves(g->XML());
    EXPECT_EQ(Value(l, QStringLiteral("contactIDs")), QString());
    EXPECT_FALSE(Has(l, QStringLiteral("parentId")));
    EXPECT_FALSE(Has(l, QStringLiteral("thumbnail")));
    g->LoadFromXML(QStringLiteral("<group><id>3</id><name>Friends</name><contactIDs>1,2</contactIDs><parentId>8</parentId></group>"));
    EXPECT_EQ(g->ContactIDs().size(), 2);
    EXPECT_EQ(g->ParentID(), 8);
    EXPECT_FALSE(g->Updated());
    g->LoadFromXML(QStringLiteral("<group><id>3</id><contactIDs></contactIDs></group>"));
    EXPECT_TRUE(g->ContactIDs().isEmpty());
    EXPECT_FALSE(g->Updated());
    // A reading that fails still leaves the group not updated.
    EXPECT_ANY_THROW(g->LoadFromXML(QStringLiteral("<group><contactIDs>4</contactIDs><lastChanged>2024-13-40</lastChanged></group>")));
    EXPECT_FALSE(g->Updated());
}

TEST_F(AndroidOwnRecords, membershipAddsOnceAndRemovesEveryOccurrenceMarkingTheGroups) {
    TAnSVexaContact* c = TAnSVexaContact::Create(&Server);
    c->SetID(77);
    TAnSVexaContGroup* a = TAnSVexaContGroup::Create(&Server);
    TAnSVexaContGroup* b = TAnSVexaContGroup::Create(&Server);
    c->AddToGroup(a);
    c->AddToGroup(a);
    EXPECT_EQ(a->ContactIDs(), QStringList{QStringLiteral("77")});
    EXPECT_TRUE(a->Updated());
    EXPECT_TRUE(c->IsInGroup(a));
    b->LoadFromXML(QStringLiteral("<group><id>9</id><contactIDs>77,5,77</contactIDs></group>"));
    EXPECT_FALSE(b->Updated());
    EXPECT_EQ(c->GroupsCount(), 2);
    c->RemoveFromAllGroups();
    EXPECT_EQ(c->GroupsCount(), 0);
    EXPECT_EQ(b->ContactIDs(), QStringList{QStringLiteral("5")});
    EXPECT_TRUE(b->Updated());
}

TEST_F(AndroidOwnRecords, aGroupsParentChainEndsOnALoop) {
    TAnSVexaContGroup* a = TAnSVexaContGroup::Create(&Server);
    TAnSVexaContGroup* b = TAnSVexaContGroup::Create(&Server);
    a->SetID(1);
    b->SetID(2);
    b->SetParentID(1);
    EXPECT_EQ(b->GetParent(), a);
    EXPECT_EQ(b->GetLevel(), 1);
    a->SetParentID(2);
    EXPECT_LE(b->GetLevel(), 2);
}


TEST_F(AndroidOwnRecords, theRangeAndThePriorityTranslationsOfTheEventKind) {
    const TDateTime from = TDateTime::Encode(2026, 1, 10), to = TDateTime::Encode(2026, 1, 20);
    struct TRange {
        double Start, End; // days after the range's start
        bool In;
    } ranges[] = {{-1, 0.5, true}, {-1, 0, false}, {0, 0, true}, {9.5, 12, true}, {10, 11, false}, {-3, -2, false}};
    for (const TRange& k : ranges)
        EXPECT_EQ(AnSEventInRange(TDateTime(from.Value() + k.Start), TDateTime(from.Value() + k.End), from, to), k.In)
            << k.Start << ".." << k.End;
    // A range of no days: a zero-length event at its midnight does not start before its end.
    EXPECT_FALSE(AnSEventInRange(from, from, from, from));
    struct TPriority {
        int Phone, Database;
    } toDatabase[] = {{1, 2}, {2, 3}, {3, -3}, {-1, -1}, {-2, -2}, {0, 0}, {7, 0}};
    for (const TPriority& k : toDatabase) EXPECT_EQ(AnSEventPriorityToDatabase(qint8(k.Phone)), k.Database) << k.Phone;
    struct TBack {
        int Database, Phone;
    } toPhone[] = {{-3, 0}, {-2, -2}, {-1, -1}, {0, 0}, {1, 0}, {2, 1}, {3, 2}, {9, 5}};
    for (const TBack& k : toPhone) EXPECT_EQ(AnSEventPriorityToPhoneRecord(k.Database, 5), k.Phone) << k.Database;
}

} // namespace androidownrecords
