/*
 * Checks how to-do, password and note records are written to XML and read back, how they behave in
 * a server's lists, and how they travel to a phone and are confirmed. The first fixture needs no
 * connection: a test creates a record on its server, builds the element, compares it through the
 * small text helpers below, and feeds XML back to the reader. The second fixture starts the
 * server, connects a scripted phone peer and has a separate thread parse what arrives. Its tests
 * create and inspect records inside Run, which executes on that thread, and look at the phone's
 * recorded commands afterwards. Local time is set east of UTC so that a missing or doubled
 * conversion shows as a wrong hour.
 */
#include "sync/android/AndroidNotes.h"
#include "sync/android/AndroidPasswords.h"
#include "sync/android/AndroidTasks.h"
#include "sync/android/tests/AndroidExtServer.h"
#include "sync/android/tests/AndroidLinkFixture.h"
#include "sync/android/tests/AndroidPhonePeer.h"

#include "core/platform/VexaError.h"
#include "core/utils/XMLDocument.h"
#include "testing/ZoneScope.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QXmlStreamReader>

namespace {

// The direct children of an element as "name=text", in document order.
QStringList Children(const QString& XML) {
    QStringList out;
    QXmlStreamReader r(XML);
    // Counts the open elements: the root is 1, so its direct children are at 2.
    int depth = 0;
    QString name, text;
    // Malformed XML also ends the loop, because the reader reports its end after an error. What
    // was gathered up to there is still returned.
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (++depth == 2) {
                name = r.name().toString();
                text.clear();
            }
        } else if (r.isCharacters() && depth >= 2) {
            // Text of deeper elements goes to the direct child around them:
            // <a><b>x<c>y</c></b></a> gives "b=xy".
            text += r.text();
        } else if (r.isEndElement()) {
            // The comparison uses the depth before the decrement, so 2 means that a direct child
            // is closing and its pair is complete.
            if (depth-- == 2) out << name + u'=' + text;
        }
    }
    return out;
}

// Repeated names stay in the result, so a test can check both the order of the elements and how
// often one occurs.
QStringList Names(const QStringList& Pairs) {
    QStringList out;
    for (const QString& p : Pairs) out << p.section(u'=', 0, 0);
    return out;
}

QString Value(const QStringList& Pairs, const QString& Name) {
    for (const QString& p : Pairs)
        if (p.section(u'=', 0, 0) == Name) return p.section(u'=', 1);
    return QStringLiteral("<none>");
}

QString Built(TAnSVexaBaseItem* R) { return QString::fromUtf8(R->XML()); }

// Times are fractions of a day held as doubles. Comparing their text to the second keeps rounding
// in the last digits from failing a test.
QString Stamp(TDateTime T) { return AnSDateTimeText(T); }

TDateTime At(int Y, int M, int D, int H = 0, int Mi = 0, int S = 0) { return TDateTime::Encode(Y, M, D, H, Mi, S, 0); }

} // namespace

class AndroidTaskPassNoteRecords : public ::testing::Test {
protected:
    // Two hours east of UTC on the dates used (summer time).
    vexatest::TZoneScope Zone{"Europe/Berlin"};
    // Declared after Zone, so the time zone is in force before the server is constructed and until
    // it is destroyed.
    TTestAndroidServerExt Server;

    // Puts the body into a "task" root, so callers pass the children alone. The new record joins
    // the server's to-do list: the pointer is not deleted here, and a second call adds a second
    // record.
    TAnSTask* ReadTask(const QString& Body) {
        TAnSTask* t = TAnSTask::Create(&Server);
        t->LoadFromXML(QStringLiteral("<task>") + Body + QStringLiteral("</task>"));
        return t;
    }
};

// -- To-do lists and to-dos ---------------------------------------------------------

TEST_F(AndroidTaskPassNoteRecords, dueAndStartTimesFollowTheDateAndTimeRules) {
    // A due date without a time is held as the midnight that ends the day, so 11 May 00:00 goes
    // out as "2024-05-10" and reads back as 11 May 00:00. With a time of day the value is
    // converted instead: 18:00 local is 16:00 UTC.
    struct Case {
        const char* Name;
        TDateTime Held;       // the record's local value
        const char* Written;  // "dueTime"
        TDateTime ReadBack;
    } cases[] = {
        {"due date alone", At(2024, 5, 11), "2024-05-10", At(2024, 5, 11)},
        {"due at 18:00", At(2024, 5, 10, 18), "2024-05-10 16:00:00", At(2024, 5, 10, 18)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TAnSTask* t = TAnSTask::Create(&Server);
        t->SetDueTime(c.Held);
        const QStringList out = Children(Built(t));
        EXPECT_EQ(Value(out, QStringLiteral("dueTime")), QString::fromLatin1(c.Written));
        TAnSTask* back = ReadTask(QStringLiteral("<id>1</id><dueTime>%1</dueTime>").arg(QString::fromLatin1(c.Written)));
        EXPECT_EQ(Stamp(back->DueTime()), Stamp(c.ReadBack));
    }
    // 22:00 UTC on 9 May is local midnight of 10 May: no time of day, so
    // the midnight that ends 10 May.
    EXPECT_EQ(Stamp(ReadTask(QStringLiteral("<dueTime>2024-05-09 22:00:00</dueTime>"))->DueTime()),
              Stamp(At(2024, 5, 11)));
    // Start: a date alone stays that day both ways; a time is converted both ways.
    TAnSTask* s = TAnSTask::Create(&Server);
    // Unlike a due date, a start date is held as the midnight that begins its day, so no day is
    // taken off when it is written.
    s->SetStartTime(At(2024, 5, 10));
    EXPECT_EQ(Value(Children(Built(s)), QStringLiteral("startTime")), QStringLiteral("2024-05-10"));
    EXPECT_EQ(Stamp(ReadTask(QStringLiteral("<startTime>2024-05-10</startTime>"))->StartTime()), Stamp(At(2024, 5, 10)));
    s->SetStartTime(At(2024, 5, 10, 9, 30));
    EXPECT_EQ(Value(Children(Built(s)), QStringLiteral("startTime")), QStringLiteral("2024-05-10 07:30:00"));
    EXPECT_EQ(Stamp(ReadTask(QStringLiteral("<startTime>2024-05-10 07:30:00</startTime>"))->StartTime()),
              Stamp(At(2024, 5, 10, 9, 30)));
    // None of either: neither element.
    const QStringList none = Names(Children(Built(TAnSTask::Create(&Server))));
    // Looks at the names because an element that was written empty would count as a failure too.
    EXPECT_FALSE(none.contains(QStringLiteral("startTime")));
    EXPECT_FALSE(none.contains(QStringLiteral("dueTime")));
}

TEST_F(AndroidTaskPassNoteRecords, writesTheToDoElementInItsOrder) {
    TAnSTask* t = TAnSTask::Create(&Server);
    t->SetID(42);
    // The control character cannot stand in XML 1.0 and is written as a space, which gives two
    // spaces in the expected title. In this literal the space after \x01 also ends the hex escape;
    // without it the letters "bac" would be taken as further hex digits.
    t->SetTitle(QStringLiteral("Call\x01 back"));
    t->SetListID(7);
    t->SetParentID(41);
    t->SetStartTime(At(2024, 5, 10));
    // Midnight of 12 May means due on 11 May, which is the date expected below.
    t->SetDueTime(At(2024, 5, 12));
    t->SetShowInCalendar(true);
    // Three reminders give three "alertTime" elements. Local 8, 9 and 10 o'clock become 06:00,
    // 07:00 and 08:00 UTC.
    for (int h : {8, 9, 10}) t->Reminders().push_back(std::make_unique<TAnSVexaReminder>(At(2024, 5, 10, h)));
    t->SetLocation(QStringLiteral("Office"));
    t->SetCompletion(40);
    t->SetPriority(-2);
    t->SetCategoryID(3);
    t->SetNotes(QStringLiteral("line 1\nline 2"));
    // Ownership passes to the to-do with the move further down, so the pattern has to be filled
    // before that and p is empty after it.
    auto p = std::make_unique<TAnSRepeatInfo>();
    p->RepeatType = TAnSRepeatType::rtWeekly;
    p->RepeatEndType = TAnSRepeatEndType::retDate;
    p->EndTime = At(2024, 12, 31, 23, 59, 0);
    p->WeekMask = 5;
    p->Number = 2;
    // More than a byte can hold: a byte anywhere on the way out or back would turn 300 into 44.
    p->RegenerateCount = 300;
    t->SetRepeatInfo(std::move(p));
    t->AssigneeIDs() << QStringLiteral("11") << QStringLiteral("12");
    TAnSVexaField* f = t->NewAdditionalField();
    f->FieldType = 5;
    f->Value = QStringLiteral("v");
    t->AttachmentIDs() << QStringLiteral("90");
    t->SetTags(QStringLiteral("a,b"));
    const QStringList out = Children(Built(t));
    // The whole sequence is compared, so a moved, added or dropped element fails here. "index" and
    // "expanded" are written although the test sets neither.
    EXPECT_EQ(Names(out),
              QStringList({"id", "index", "title", "listId", "parentId", "expanded", "startTime", "dueTime",
                           "showInCalendar", "alertTime", "alertTime", "alertTime", "location", "completion",
                           "priority", "categoryId", "notes", "repeatInfo", "assigneeIDs", "additionalFields",
                           "attachmentIDs", "tags"}));
    EXPECT_EQ(Value(out, QStringLiteral("title")), QStringLiteral("Call  back"));
    EXPECT_EQ(Value(out, QStringLiteral("dueTime")), QStringLiteral("2024-05-11"));
    EXPECT_EQ(out.filter(QStringLiteral("alertTime=")),
              QStringList({"alertTime=2024-05-10 06:00:00", "alertTime=2024-05-10 07:00:00", "alertTime=2024-05-10 08:00:00"}));
    EXPECT_EQ(Value(out, QStringLiteral("priority")), QStringLiteral("-2"));
    EXPECT_EQ(Value(out, QStringLiteral("assigneeIDs")), QStringLiteral("11,12"));
    // The repeat pattern's children, its end written as held.
    const QString xml = Built(t);
    const qsizetype from = xml.indexOf(QStringLiteral("<repeatInfo>"));
    // The 13 is the length of "</repeatInfo>". Keeping the closing tag leaves a fragment with one
    // root, which Children needs.
    const QString pattern = xml.mid(from, xml.indexOf(QStringLiteral("</repeatInfo>")) + 13 - from);
    const QStringList rp = Children(pattern);
    // The pattern writes its complete set of children, including those that an end by date does
    // not use, such as "occurCount".
    EXPECT_EQ(Names(rp), QStringList({"repeatType", "repeatEndType", "occurCount", "endTime", "number", "day",
                                      "weekMask", "weekNumber", "weekDay", "month", "regenerateCount"}));
    // Berlin is one hour east of UTC in December, so a converted end would read 22:59:00. The
    // reminders above are converted, this value is not.
    EXPECT_EQ(Value(rp, QStringLiteral("endTime")), QStringLiteral("2024-12-31 23:59:00"));
    EXPECT_EQ(Value(rp, QStringLiteral("regenerateCount")), QStringLiteral("300"));

    // Read back: every field, reminders from UTC in order, the pattern's end unconverted.
    TAnSTask* r = ReadTask(xml.mid(xml.indexOf(QStringLiteral("<id>")), xml.lastIndexOf(QStringLiteral("</task>")) -
                                                                          xml.indexOf(QStringLiteral("<id>"))));
    EXPECT_EQ(r->ID(), 42);
    EXPECT_EQ(r->ListID(), 7);
    EXPECT_EQ(r->ParentID(), 41);
    // The first to-do was not told to expand, so a new one starts out expanded and says so in its
    // XML. A reading without the element gives false, as the next test shows.
    EXPECT_TRUE(r->Expanded());
    EXPECT_TRUE(r->ShowInCalendar());
    // An ASSERT, because the loop below indexes three reminders and would run past the end of a
    // shorter list.
    ASSERT_EQ(r->Reminders().size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Stamp(r->Reminders()[size_t(i)]->ReminderTime()), Stamp(At(2024, 5, 10, 8 + i)));
    EXPECT_EQ(r->Completion(), 40);
    EXPECT_EQ(r->Priority(), -2);
    EXPECT_EQ(r->CategoryID(), 3);
    // Written with a bare line feed, read back with a carriage return before it. The round trip
    // therefore does not return the identical text.
    EXPECT_EQ(r->Notes(), QStringLiteral("line 1\r\nline 2"));
    ASSERT_NE(r->RepeatInfo(), nullptr);
    EXPECT_EQ(r->RepeatInfo()->RepeatType, TAnSRepeatType::rtWeekly);
    EXPECT_EQ(r->RepeatInfo()->RepeatEndType, TAnSRepeatEndType::retDate);
    EXPECT_EQ(Stamp(r->RepeatInfo()->EndTime), QStringLiteral("2024-12-31 23:59:00"));
    EXPECT_EQ(r->RepeatInfo()->WeekMask, 5);
    EXPECT_EQ(r->RepeatInfo()->RegenerateCount, 300);
    EXPECT_EQ(r->AssigneeIDs(), QStringList({"11", "12"}));
    ASSERT_EQ(r->AdditionalFieldsCount(), 1);
    EXPECT_EQ(r->GetAdditionalField(0)->FieldType, 5);
    EXPECT_EQ(r->AttachmentIDs(), QStringList({"90"}));
    EXPECT_EQ(r->Tags(), QStringLiteral("a,b"));
}

TEST_F(AndroidTaskPassNoteRecords, readsRepeatPatternsAndOddValuesByTheirDefaults) {
    // The end type depends on how the element fails to give one: missing, it is retOccurrence;
    // present but not a number, it is retNoEnd. The last row expects no pattern, so its 0 is not
    // compared.
    struct Case {
        const char* Body;
        bool HasPattern;
        int EndType;
    } cases[] = {
        {"<repeatInfo><repeatType>1</repeatType></repeatInfo>", true, int(TAnSRepeatEndType::retOccurrence)},
        {"<repeatInfo><repeatEndType>x</repeatEndType></repeatInfo>", true, int(TAnSRepeatEndType::retNoEnd)},
        {"<repeatInfo><repeatEndType>1</repeatEndType></repeatInfo>", true, int(TAnSRepeatEndType::retDate)},
        // Children outside the pattern count for nothing.
        {"<repeatType>3</repeatType><repeatEndType>1</repeatEndType>", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Body);
        TAnSTask* t = TAnSTask::Create(&Server);
        // The record already holds a pattern before it reads. The last row thus also shows that a
        // reading without "repeatInfo" drops the pattern held until then.
        t->SetRepeatInfo(new TAnSRepeatInfo);
        t->LoadFromXML(QStringLiteral("<task><id>3</id>") + QString::fromLatin1(c.Body) + QStringLiteral("</task>"));
        // Stops the test on a mismatch, since the next line follows the pointer.
        ASSERT_EQ(t->RepeatInfo() != nullptr, c.HasPattern);
        if (c.HasPattern) EXPECT_EQ(int(t->RepeatInfo()->RepeatEndType), c.EndType);
        EXPECT_EQ(t->ID(), 3);
    }
    // An unclosed pattern does not scan: the reading fails (the message with it).
    EXPECT_THROW(ReadTask(QStringLiteral("<repeatInfo><repeatType>2</repeatType>")), EVexaError);
    // Numbers that do not parse take their defaults; bytes keep their low byte.
    TAnSTask* t = ReadTask(QStringLiteral("<id>x</id><completion>y</completion><priority>200</priority>"
                                          "<categoryId>z</categoryId><listId>q</listId><index>w</index>"));
    // The defaults differ by field: an unreadable identifier or category gives -1, an unreadable
    // list identifier gives 0.
    EXPECT_EQ(t->ID(), -1);
    EXPECT_EQ(t->Completion(), 0);
    // 200 does not fit a signed byte; its low byte reads as 200 - 256 = -56.
    EXPECT_EQ(t->Priority(), qint8(-56));
    EXPECT_EQ(t->CategoryID(), -1);
    EXPECT_EQ(t->ListID(), 0);
    EXPECT_FALSE(t->Expanded());
    // An "id" inside a custom field is the field's business.
    TAnSTask* f = ReadTask(QStringLiteral("<id>8</id><additionalFields><additionalField><id>99</id><type>4</type>"
                                          "<value>v</value></additionalField></additionalFields>"));
    EXPECT_EQ(f->ID(), 8);
    ASSERT_EQ(f->AdditionalFieldsCount(), 1);
    EXPECT_EQ(f->GetAdditionalField(0)->FieldType, 4);
    // An impossible date fails the reading.
    EXPECT_THROW(ReadTask(QStringLiteral("<alertTime>2024-02-30 10:00:00</alertTime>")), EConvertError);
    // Dates inside the pattern are checked like those outside it: month 13 throws instead of
    // falling back to a default as a bad number does.
    EXPECT_THROW(ReadTask(QStringLiteral("<repeatInfo><endTime>2024-13-01</endTime></repeatInfo>")), EConvertError);
}

TEST_F(AndroidTaskPassNoteRecords, placesListsAndDeletesTheirToDosAtOnce) {
    std::vector<TAnSTaskList*> lists;
    // Identifiers 100, 101 and 102 stand at positions 0, 1 and 2.
    for (int i = 0; i < 3; ++i) {
        lists.push_back(TAnSTaskList::Create(&Server));
        lists.back()->SetID(100 + i);
    }
    // A position below the range is raised to 0, and the record moves in the server's list at
    // once: the order becomes 102, 100, 101.
    lists[2]->SetIndex(-5);
    EXPECT_EQ(lists[2]->Index(), 0);
    EXPECT_EQ(Server.List(akTaskList).Item(0), lists[2]);
    // A position past the end is lowered to the last one, here 2, which restores the order 100,
    // 101, 102.
    lists[2]->SetIndex(99);
    EXPECT_EQ(lists[2]->Index(), 2);
    EXPECT_EQ(Server.List(akTaskList).Item(2), lists[2]);
    EXPECT_EQ(Value(Children(Built(lists[0])), QStringLiteral("index")), QStringLiteral("0"));
    EXPECT_EQ(Names(Children(Built(lists[0]))), QStringList({"id", "title", "index"}));

    // To-dos 0 and 2 belong to list 100, to-dos 1 and 3 to list 101, so deleting one list has to
    // leave exactly two.
    for (int i = 0; i < 4; ++i) TAnSTask::Create(&Server)->SetListID(i % 2 == 0 ? 100 : 101);
    std::vector<std::pair<TAnSFamily, bool>> batches;
    // Notes the family of each batch the server starts, which is how the test tells a held-back
    // delete from one that is sent at once.
    Server.OnBatchStore = [&](TAnSFamily F, bool C) { batches.emplace_back(F, C); };
    // With true the delete waits for a later batch, so none is recorded. The list's to-dos leave
    // the server right away, though, and are not merely marked.
    lists[0]->Delete(true);
    EXPECT_TRUE(lists[0]->Deleted());
    EXPECT_EQ(Server.List(akTask).Count(), 2);
    for (qsizetype i = 0; i < 2; ++i) EXPECT_EQ(Server.List(akTask).Get<TAnSTask>(i)->ListID(), 101);
    EXPECT_TRUE(batches.empty());
    // With false the delete starts a batch itself. One batch covers it, under the family that
    // lists and to-dos share.
    lists[1]->Delete(false);
    EXPECT_EQ(Server.List(akTask).Count(), 0);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].first, afTasks);
    // A deleted record is not stored again.
    lists[1]->Store(true);
    // Storing would otherwise mark the record as changed and have it sent after its own delete.
    EXPECT_FALSE(lists[1]->Updated());
}

TEST_F(AndroidTaskPassNoteRecords, readsAListAndKeepsTheStampWithoutOne) {
    TAnSTaskList* l = TAnSTaskList::Create(&Server);
    // Taken before the reading, as the lower bound for the stamp. The XML carries no time, so the
    // record has to keep the one it already has.
    const TDateTime before = TDateTime::Now();
    l->LoadFromXML(QStringLiteral("<taskList><id>4</id><title>Home</title><index>2</index></taskList>"));
    EXPECT_EQ(l->ID(), 4);
    EXPECT_EQ(l->Title(), QStringLiteral("Home"));
    // This is the server's only list, yet the index read is 2: reading takes the number as it
    // comes, while SetIndex limits it to the positions that exist.
    EXPECT_EQ(l->Index(), 2);
    EXPECT_TRUE(l->StoredOnClientSide());
    // The slack is one second as a fraction of a day, which lets a stamp cut to whole seconds
    // pass.
    EXPECT_GE(double(l->UpdatedTime()), double(before) - 1.0 / 86400);
}

TEST_F(AndroidTaskPassNoteRecords, parentsAreTheLastRecordOfTheirIdentifier) {
    TAnSTask* a = TAnSTask::Create(&Server);
    TAnSTask* b = TAnSTask::Create(&Server);
    TAnSTask* child = TAnSTask::Create(&Server);
    a->SetID(1);
    b->SetID(2);
    child->SetParentID(1);
    // The parent is looked up by identifier among the server's to-dos.
    EXPECT_EQ(child->GetParent(), a);
    // A second record of the identifier, later in the list, is the parent.
    b->SetID(1);
    EXPECT_EQ(child->GetParent(), b);
    // With two records of identifier 1 the lookups differ: FindByID gives the first in the list,
    // GetParent the last.
    EXPECT_EQ(Server.FindByID(akTask, 1), a);
    Server.RemoveRecord(b);
    // Once b is gone the lookup falls back to the other record of identifier 1, so no pointer to
    // the removed record may be kept.
    EXPECT_EQ(child->GetParent(), a);
    a->SetID(3);
    // The child still names 1, which no record has now. A parent that cannot be found is null, not
    // an error.
    EXPECT_EQ(child->GetParent(), nullptr);
    child->SetParentID(3);
    EXPECT_EQ(child->GetParent(), a);
    // The level counts the ancestors, so a to-do below a top-level one is at 1.
    EXPECT_EQ(child->GetLevel(), 1);
    // A loop ends at the list's length.
    a->SetParentID(child->ID());
    // The child and a now name each other as parent. Two records are left in the list, so the
    // climb stops after two steps instead of running on forever.
    EXPECT_EQ(child->GetLevel(), 2);
    Server.List(akTask).Clear();
    // The lookup by identifier has to follow the emptied list, without returning a record it found
    // earlier.
    EXPECT_EQ(Server.List(akTask).LastWithID(3), nullptr);
}

// -- Password groups and entries -----------------------------------------------------

TEST_F(AndroidTaskPassNoteRecords, entriesTravelEnciphered) {
    // Has to come before the XML is built or read, because the fields are enciphered and
    // deciphered with the master password.
    Server.SetMasterPassword(QStringLiteral("master"));
    TAnSPassword* p = TAnSPassword::Create(&Server);
    p->SetID(5);
    p->SetTitle(QStringLiteral("Bank"));
    p->SetPassword(QStringLiteral("s3cret"));
    p->SetURL(QStringLiteral("https://bank.example"));
    p->SetNotes(QStringLiteral("pin\r\n1234"));
    // Blanks alone count as no user name: the element is left out of the names below, and the
    // value reads back empty.
    p->SetUsername(QStringLiteral("  "));
    TAnSVexaField* f = p->NewAdditionalField();
    f->FieldType = 3;
    // Values of additional fields are not enciphered, unlike the entry's own fields, so this text
    // is expected to be readable in the XML.
    f->Value = QStringLiteral("clear value");
    const QString xml = Built(p);
    const QStringList out = Children(xml);
    EXPECT_EQ(Names(out), QStringList({"id", "index", "title", "password", "url", "notes", "additionalFields"}));
    for (const char* secret : {"s3cret", "bank.example", "1234"}) EXPECT_FALSE(xml.contains(QLatin1String(secret))) << secret;
    // Comparing with a second call works because Encrypt gives the same result for the same
    // password and text.
    EXPECT_EQ(Value(out, QStringLiteral("password")), Server.Encrypt(QStringLiteral("master"), QStringLiteral("s3cret")));
    EXPECT_TRUE(xml.contains(QStringLiteral("clear value")));

    // Read back, with the record's own element holding a "password" child.
    TAnSPassword* r = TAnSPassword::Create(&Server);
    r->LoadFromXML(xml);
    EXPECT_EQ(r->Password(), QStringLiteral("s3cret"));
    EXPECT_EQ(r->URL(), QStringLiteral("https://bank.example"));
    EXPECT_EQ(r->Notes(), QStringLiteral("pin\r\n1234"));
    EXPECT_EQ(r->Username(), QString());
    ASSERT_EQ(r->AdditionalFieldsCount(), 1);
    EXPECT_EQ(r->GetAdditionalField(0)->Value, QStringLiteral("clear value"));
    // Without the child the password stays empty; the title is trimmed, a to-do's is not.
    r->LoadFromXML(QStringLiteral("<password><id>6</id><title>  Mail \t</title></password>"));
    // The record still held "s3cret" from the reading above, so a missing child clears the value
    // instead of keeping it.
    EXPECT_EQ(r->Password(), QString());
    EXPECT_EQ(r->Title(), QStringLiteral("Mail"));
    EXPECT_EQ(ReadTask(QStringLiteral("<title>  Mail </title>"))->Title(), QStringLiteral("  Mail "));
}

TEST_F(AndroidTaskPassNoteRecords, aFieldThatDoesNotDecipherFailsTheReadingWithoutShowingIt) {
    Server.SetMasterPassword(QStringLiteral("master"));
    const QString good = Server.Encrypt(QStringLiteral("master"), QStringLiteral("ok"));
    // Four ways to miss the hex form: foreign characters, an odd number of digits, a blank between
    // digits, and a sound value with one wrong character at its end.
    for (const QString& bad : {QStringLiteral("ZZ-not-hex"), QStringLiteral("ABC"), QStringLiteral("12 34"), good + u'H'}) {
        SCOPED_TRACE(bad.toStdString());
        TAnSPassword* p = TAnSPassword::Create(&Server);
        // The identifier stands after the bad field, yet the log line has to name entry 77. The
        // reader therefore needs the identifier even when it gives up on an earlier element.
        const QString xml = QStringLiteral("<password><username>%1</username><password>%2</password><id>77</id></password>")
                                .arg(good, bad);
        EXPECT_THROW(p->LoadFromXML(xml), EConvertError);
        const QStringList lines = Server.Lines().filter(QStringLiteral("password entry 77"));
        ASSERT_FALSE(lines.isEmpty());
        // One server and its log serve the four passes, so the last matching line is the one to
        // check. It may name the field but must not repeat its content.
        EXPECT_FALSE(lines.back().contains(bad));
        EXPECT_TRUE(lines.back().contains(QStringLiteral("\"password\"")));
    }
    // Lower-case digits are the cipher's too.
    TAnSPassword* p = TAnSPassword::Create(&Server);
    // One text in both cases: the first field takes the digits as Encrypt wrote them, the second
    // in lower case.
    p->LoadFromXML(QStringLiteral("<password><url>%1</url><notes>%2</notes></password>").arg(good, good.toLower()));
    EXPECT_EQ(p->URL(), QStringLiteral("ok"));
    EXPECT_EQ(p->Notes(), QStringLiteral("ok"));
}

TEST_F(AndroidTaskPassNoteRecords, passwordStampsShiftWithoutZoneConversion) {
    // The sign in "Etc" zone names is reversed: GMT-2 lies two hours east of UTC. It has no summer
    // time, so the offset holds on any date.
    vexatest::TZoneScope east{"Etc/GMT-2"};
    // The phone's clock is set 30 seconds behind, which gives the server a known difference to add
    // to the stamps it reads.
    const QDateTime phoneUTC = QDateTime::currentDateTimeUtc().addSecs(-30);
    ASSERT_TRUE(Server.ParseData(QString::fromUtf8(AndroidPhonePeer::Info(QStringLiteral("u"), 7,
                                                                          AndroidPhonePeer::NowElement(phoneUTC)))));
    // The measured difference may be off by the time the message took. This replaces it with
    // exactly 30 seconds: with a measured 31, a stamp of 12:00:31 plus a shift of -1 second gives
    // the expected 12:00:30.
    const double shift = 30.0 / 86400 - double(Server.TimeDiff());
    const QString text = QStringLiteral("<lastModified>2024-05-10 12:00:00</lastModified>");
    TAnSPassword* p = TAnSPassword::Create(&Server);
    p->LoadFromXML(QStringLiteral("<password>") + text + QStringLiteral("</password>"));
    EXPECT_EQ(Stamp(TDateTime(double(p->LastModified()) + shift)), QStringLiteral("2024-05-10 12:00:30"));
    TAnSPassGroup* g = TAnSPassGroup::Create(&Server);
    g->LoadFromXML(QStringLiteral("<group>") + text + QStringLiteral("</group>"));
    // Group stamps follow the same rule as those of entries: clock difference added, hour left
    // alone.
    EXPECT_EQ(Stamp(TDateTime(double(g->UpdatedTime()) + shift)), QStringLiteral("2024-05-10 12:00:30"));
    TAnSTask* t = ReadTask(QStringLiteral("<lastChanged>2024-05-10 12:00:00</lastChanged>"));
    // A to-do's stamp is converted from UTC as well, so the same text gives 14:00:30, two hours
    // later.
    EXPECT_EQ(Stamp(TDateTime(double(t->LastChanged()) + shift)), QStringLiteral("2024-05-10 14:00:30"));
}

TEST_F(AndroidTaskPassNoteRecords, groupsKeepTheirMembersAndMarkEveryChange) {
    TAnSPassGroup* g = TAnSPassGroup::Create(&Server);
    g->SetID(9);
    g->SetName(QStringLiteral("Web"));
    // An empty member list is written as an empty element, while "parentId" is missing until a
    // parent is set.
    EXPECT_EQ(Children(Built(g)), QStringList({"id=9", "index=0", "name=Web", "passwordIDs="}));
    TAnSPassword* p = TAnSPassword::Create(&Server);
    p->SetID(31);
    // Setting the identifier and name does not mark the group, so the mark checked next can come
    // from the added member alone.
    EXPECT_FALSE(g->Updated());
    // Membership is kept in the group's list of identifiers, so it is the group that has to be
    // marked and stored.
    p->AddToGroup(g);
    EXPECT_TRUE(g->Updated());
    EXPECT_TRUE(p->IsInGroup(g));
    EXPECT_EQ(p->GroupsCount(), 1);
    TAnSPassGroup* h = TAnSPassGroup::Create(&Server);
    h->SetParentID(9);
    p->AddToGroup(h);
    EXPECT_EQ(p->GroupsCount(), 2);
    EXPECT_EQ(h->GetLevel(), 1);
    EXPECT_EQ(Value(Children(Built(h)), QStringLiteral("parentId")), QStringLiteral("9"));
    // The group is marked from the added member at this point. Reading its own XML clears the mark
    // and keeps the member, since what was read need not be sent back.
    g->LoadFromXML(Built(g));
    EXPECT_FALSE(g->Updated());
    EXPECT_EQ(g->PasswordIDs(), QStringList({"31"}));
    // Takes the entry out of both groups. The mark on g was cleared by the reading, so it shows
    // this removal.
    p->RemoveFromAllGroups();
    EXPECT_TRUE(g->Updated());
    EXPECT_TRUE(g->PasswordIDs().isEmpty() && h->PasswordIDs().isEmpty());
    // A reading that fails still leaves the group unmarked.
    EXPECT_THROW(g->LoadFromXML(QStringLiteral("<group><passwordIDs>1,2</passwordIDs><lastModified>2024-13-01 00:00:00"
                                               "</lastModified></group>")),
                 EConvertError);
    EXPECT_FALSE(g->Updated());
}

// -- Note trees, notes and sheets ----------------------------------------------------

TEST_F(AndroidTaskPassNoteRecords, sheetsKeepTheirOrderAndOperations) {
    TAnSNote* n = TAnSNote::Create(&Server);
    EXPECT_TRUE(n->Expanded());
    // A position of -1 appends. The next two calls insert at the front and, with 99, append again,
    // so the order is B, A, C.
    TAnSNoteSheet* a = n->CreateSheet(-1, QStringLiteral("A"), QString());
    TAnSNoteSheet* b = n->CreateSheet(0, QStringLiteral("B"), QString());
    TAnSNoteSheet* c = n->CreateSheet(99, QStringLiteral("C"), QString());
    EXPECT_EQ(n->Sheets().size(), 3u);
    EXPECT_EQ(n->GetSheet(0), b);
    EXPECT_EQ(n->GetSheet(1), a);
    EXPECT_EQ(n->GetSheet(2), c);
    EXPECT_EQ(a->Operation(), AnSSheetNew);
    // A new sheet stays new when it is edited, so it is still sent as an addition. Only after the
    // operation was reset to none does an edit turn it into a change.
    EXPECT_EQ(n->UpdateSheet(1, QStringLiteral("A2"), QStringLiteral("t"))->Operation(), AnSSheetNew);
    a->SetOperation(AnSSheetNone);
    EXPECT_EQ(n->UpdateSheet(1, QStringLiteral("A3"), QStringLiteral("t"))->Operation(), AnSSheetChanged);
    // Deleted sheets go to the end; "sheets" lists them all in that order.
    n->DeleteSheet(1);
    EXPECT_EQ(a->Operation(), AnSSheetDeleted);
    QStringList ids;
    for (TAnSNoteSheet* s : {b, c, a}) ids << QStringLiteral("sheetID=") + QString::number(s->ID());
    const QString xml = Built(n);
    const qsizetype at = xml.indexOf(QStringLiteral("<sheets>"));
    // The 9 is the length of "</sheets>", which keeps the fragment a complete element.
    EXPECT_EQ(Children(xml.mid(at, xml.indexOf(QStringLiteral("</sheets>")) + 9 - at)), ids);

    // Moving to the same place or to a negative one does nothing. A target past the end is limited
    // to the last position, so 0 to 99 ends at 2.
    struct Move {
        qsizetype From, To;
        bool Moves;
    } moves[] = {{2, 2, false}, {0, -1, false}, {0, 99, true}};
    for (const Move& m : moves) {
        SCOPED_TRACE(m.From * 100 + m.To);
        // On a note that is not marked, a real move marks it.
        TAnSNote* fresh = TAnSNote::Create(&Server);
        fresh->CreateSheet(-1, QStringLiteral("1"), QString());
        fresh->CreateSheet(-1, QStringLiteral("2"), QString());
        fresh->CreateSheet(-1, QStringLiteral("3"), QString());
        TAnSNoteSheet* first = fresh->GetSheet(m.From);
        fresh->MoveSheet(m.From, m.To);
        // Creating the sheets does not mark the note, so the mark tells whether the move took
        // place.
        EXPECT_EQ(fresh->Updated(), m.Moves);
        EXPECT_EQ(fresh->IndexOfSheet(first), m.Moves ? 2 : m.From);
        // The order of sheets belongs to the note, so a move leaves the sheet's own operation
        // alone.
        EXPECT_EQ(first->Operation(), AnSSheetNew);
    }
    // The order is B, C, A after the delete, so C stands at 1. The sheet marked as deleted still
    // has a place and can be reached by position.
    EXPECT_EQ(n->IndexOfSheetWithID(c->ID()), 1);
    EXPECT_EQ(n->IndexOfSheetWithID(-12345), -1);
    // Positions outside the list are the caller's fault.
    EXPECT_THROW(n->GetSheet(3), EListError);
    EXPECT_THROW(n->UpdateSheet(-1, QString(), QString()), EListError);
    EXPECT_THROW(n->DeleteSheet(5), EListError);
    EXPECT_THROW(n->MoveSheet(3, 0), EListError);
    TAnSNote* other = TAnSNote::Create(&Server);
    // The target note is empty, so position 1 is past its end. Unlike CreateSheet this does not
    // append, and the sheet stays where it was, as the next move from position 0 relies on.
    EXPECT_THROW(n->MoveSheetToNote(0, other, 1), EListError);
    // Handed to another note: owner changes, operation stays.
    n->MoveSheetToNote(0, other, -1);
    EXPECT_EQ(b->Note(), other);
    EXPECT_EQ(other->GetSheet(0), b);
    EXPECT_EQ(n->IndexOfSheet(b), -1);
    EXPECT_EQ(b->Operation(), AnSSheetNew);
    b->Delete();
    EXPECT_EQ(b->Operation(), AnSSheetDeleted);
    // Handed to its own note at its last position: it ends up last.
    TAnSNoteSheet* first = n->GetSheet(0);
    // The position is the count taken while the sheet is still in the list. Removing it first
    // shortens the list by one, and it still has to end up last.
    n->MoveSheetToNote(0, n, n->SheetsCount());
    EXPECT_EQ(n->GetSheet(n->SheetsCount() - 1), first);
    EXPECT_EQ(first->Note(), n);
}

TEST_F(AndroidTaskPassNoteRecords, writesSheetElementsByTheirOperation) {
    TAnSNote* n = TAnSNote::Create(&Server);
    n->SetID(500);
    TAnSNoteSheet* s = n->CreateSheet(-1, QStringLiteral("Tab"), QStringLiteral("plain"));
    s->SetID(501);
    // The operation and its number come from the arguments, not from the sheet. Without pictures
    // there is no "images" element, while an empty "codedText" is written.
    const QStringList bare = Children(s->BuildXML(AnSSheetNew, 9)->SaveToXML());
    EXPECT_EQ(bare, QStringList({"id=501", "noteID=500", "opNum=9", "operation=0", "index=0", "title=Tab",
                                 "plainText=plain", "codedText="}));
    TAnSNoteImage* i = s->NewImage();
    i->SetFilename(QStringLiteral("7.png"));
    i->Data() = QByteArray("PNGDATA");
    s->CodedText() = QByteArray("<p>x</p>");
    // Title, plain text, coded text, picture name and picture data are added up: "Tab" 3, "plain"
    // 5, "<p>x</p>" 8, "7.png" 5, "PNGDATA" 7, together 28.
    EXPECT_EQ(s->Size(), 3 + 5 + 8 + 5 + 7);
    const QStringList changed = Children(s->BuildXML(AnSSheetChanged, 10)->SaveToXML());
    EXPECT_EQ(Names(changed), QStringList({"id", "noteID", "opNum", "operation", "index", "title", "plainText",
                                           "codedText", "images"}));
    // The coded text travels as Base64: 8 bytes become 12 characters, the last one padding.
    EXPECT_EQ(Value(changed, QStringLiteral("codedText")), QStringLiteral("PHA+eDwvcD4="));
    // A delete drops the position, title and texts but keeps the pictures, so their file names
    // still reach the phone.
    const QStringList deleted = Children(s->BuildXML(AnSSheetDeleted, 11)->SaveToXML());
    EXPECT_EQ(Names(deleted), QStringList({"id", "noteID", "opNum", "operation", "images"}));
    EXPECT_TRUE(s->BuildXML(AnSSheetDeleted, 11)->SaveToXML().contains(QStringLiteral("<imageFilename>7.png</imageFilename>")));
}

TEST_F(AndroidTaskPassNoteRecords, readsNotesWithAndWithoutSheets) {
    TAnSNote* n = TAnSNote::Create(&Server);
    n->CreateSheet(-1, QStringLiteral("kept"), QString());
    // The element has no "sheet" child, which means nothing was said about sheets. The one already
    // held stays.
    n->LoadFromXML(QStringLiteral("<note><id>3</id><index>4</index><title>Note</title><treeId>2</treeId></note>"));
    ASSERT_EQ(n->SheetsCount(), 1);
    EXPECT_EQ(n->GetSheet(0)->Title(), QStringLiteral("kept"));
    EXPECT_EQ(n->Index(), 4);
    // A new note is expanded, but a reading without the element turns that off.
    EXPECT_FALSE(n->Expanded());

    // The mark on the note is handed to the sheets it reads, as checked in the loop below.
    n->SetInfoOnly(true);
    n->LoadFromXML(QStringLiteral(
        "<note><id>3</id><index>4</index><title>Note</title>"
        "<sheet><id>31</id><index>9</index><title>One</title><plainText>a\nb</plainText>"
        "<codedText>PHA+eDwvcD4=</codedText><images><image><imageID>5</imageID><imageFilename>5.png</imageFilename>"
        "<imageData>UE5H</imageData></image></images></sheet>"
        "<sheet><id>32</id><title>Two</title><codedText></codedText></sheet><expanded>1</expanded></note>"));
    // The sheets have identifiers, titles and an index of their own between the note's elements.
    // None of them may replace the note's values, so the identifier stays 3 and the index 4, not
    // 9.
    EXPECT_EQ(n->ID(), 3);
    EXPECT_EQ(n->Index(), 4);
    EXPECT_EQ(n->Title(), QStringLiteral("Note"));
    EXPECT_TRUE(n->Expanded());
    // Two, not three: as soon as the element brings sheets, they replace the ones held before.
    ASSERT_EQ(n->SheetsCount(), 2);
    const TAnSNoteSheet* one = n->GetSheet(0);
    EXPECT_EQ(one->ID(), 31);
    EXPECT_EQ(one->Title(), QStringLiteral("One"));
    EXPECT_EQ(one->PlainText(), QStringLiteral("a\r\nb"));
    EXPECT_EQ(one->CodedText(), QByteArray("<p>x</p>"));
    ASSERT_EQ(one->ImagesCount(), 1);
    EXPECT_EQ(one->GetImage(0)->ID(), 5);
    EXPECT_EQ(one->GetImage(0)->Data(), QByteArray("PNG"));
    for (qsizetype i = 0; i < 2; ++i) {
        // Sheets that came from the phone have nothing to send back, so they start without an
        // operation.
        EXPECT_EQ(n->GetSheet(i)->Operation(), AnSSheetNone);
        EXPECT_TRUE(n->GetSheet(i)->InfoOnly());
        EXPECT_EQ(n->GetSheet(i)->Note(), n);
    }
    EXPECT_TRUE(n->GetSheet(1)->CodedText().isEmpty());
    // Bad Base64 in a sheet fails the reading.
    EXPECT_THROW(n->LoadFromXML(QStringLiteral("<note><sheet><codedText>@@</codedText></sheet></note>")), EConvertError);
}

TEST_F(AndroidTaskPassNoteRecords, fillsStandaloneSheetsByIdentifier) {
    TAnSNote* n = TAnSNote::Create(&Server);
    // The sheet has an identifier from its creation; the element below uses it to find the sheet.
    TAnSNoteSheet* s = n->CreateSheet(-1, QStringLiteral("old"), QStringLiteral("old"));
    s->SetInfoOnly(true);
    s->NewImage()->Data() = QByteArray("old picture");
    const QString sheet =
        QStringLiteral("<sheet><id>%1</id><title>New</title><plainText>x\ny</plainText><codedText>PHA+eDwvcD4=</codedText>"
                       "</sheet>")
            .arg(s->ID());
    // Takes the server and not a note: the identifier alone decides which sheet is filled.
    ReadSheetContent(Server, sheet);
    EXPECT_EQ(s->Title(), QStringLiteral("New"));
    EXPECT_EQ(s->PlainText(), QStringLiteral("x\r\ny"));
    EXPECT_EQ(s->CodedText(), QByteArray("<p>x</p>"));
    // The element carries no pictures, so the old one is removed rather than kept beside the new
    // content.
    EXPECT_EQ(s->ImagesCount(), 0);
    EXPECT_FALSE(s->InfoOnly());
    // The sheet was marked as new by its creation. Content from the phone resets that, so it is
    // not sent back.
    EXPECT_EQ(s->Operation(), AnSSheetNone);
    // Unknown, negative or missing identifiers change nothing.
    for (const QString& other : {QStringLiteral("<sheet><id>12345</id><title>X</title></sheet>"),
                                 QStringLiteral("<sheet><id>-4</id><title>X</title></sheet>"),
                                 QStringLiteral("<sheet><title>X</title></sheet>")})
        ReadSheetContent(Server, other);
    EXPECT_EQ(s->Title(), QStringLiteral("New"));
    // Only the element's own "id" names the sheet, not a picture's.
    ReadSheetContent(Server, QStringLiteral("<sheet><images><image><id>%1</id></image></images><title>Y</title></sheet>")
                                 .arg(s->ID()));
    EXPECT_EQ(s->Title(), QStringLiteral("New"));
}

TEST_F(AndroidTaskPassNoteRecords, treesPlaceThemselvesAndTakeTheirNotesAlong) {
    TAnSNoteTree* a = TAnSNoteTree::Create(&Server);
    TAnSNoteTree* b = TAnSNoteTree::Create(&Server);
    a->SetID(1);
    b->SetID(2);
    b->SetIndex(-5);
    EXPECT_EQ(Server.List(akNoteTree).Item(0), b);
    // After the move a stands second in the list but still writes index 0: placing one tree does
    // not renumber the others.
    EXPECT_EQ(Children(Built(a)), QStringList({"id=1", "title=", "index=0"}));
    // Notes 0 and 2 go to tree 1 and note 1 to tree 2. Each has one sheet with a pending entry,
    // under 100, 101 and 102.
    for (int i = 0; i < 3; ++i) {
        TAnSNote* n = TAnSNote::Create(&Server);
        n->SetTreeID(i == 1 ? 2 : 1);
        n->CreateSheet(-1, QString(), QString());
        Server.PendingSheets()[100 + i] = n->GetSheet(0);
    }
    // The entries hold plain pointers to sheets. If 100 and 102 stayed after their notes were
    // freed, a later status would reach freed memory.
    a->Delete(true);
    EXPECT_EQ(Server.List(akNote).Count(), 1);
    EXPECT_EQ(Server.List(akNote).Get<TAnSNote>(0)->TreeID(), 2);
    // The pending entries of the freed sheets went with them.
    EXPECT_EQ(Server.PendingSheets().size(), 1u);
    EXPECT_EQ(Server.PendingSheets().begin()->first, 101);
}

// -- Over the link ------------------------------------------------------------------

class AndroidTaskPassNoteLink : public ::testing::Test {
protected:
    using P = AndroidPhonePeer;
    // The parse thread has to be running and known to the server before the server starts, so that
    // the first message already finds it.
    void SetUp() override {
        Parse.Server = &Server;
        Parse.StartLooping();
        Server.SetParseThreadID(&Parse);
        // Port 0 lets the system choose a free port, which Port() gives once the server has
        // started. Test runs side by side then do not collide.
        Server.SetPort(0);
        Server.Start(QStringLiteral("uuid-1"));
        ASSERT_TRUE(Phone.Connect(Server.Port()));
        ASSERT_TRUE(WaitUntil([&] { return Server.ClientConnected(); }));
        Phone.Send(P::Info(QStringLiteral("uuid-1")));
        // Also waits for the server's one reply to the handshake, so it cannot arrive in the
        // middle of a test.
        ASSERT_TRUE(WaitUntil([&] { return Server.ClientIdentified() && Phone.Received().size() == 1; }));
        // Installed after the handshake, so the counters start from zero for the messages of the
        // test. The index is captured by value because the loop variable is gone when a handler
        // runs.
        for (int f = 0; f < afFamilyCount; ++f) Server.OnReceived[f] = [this, f](TObject*) { ++Received[f]; };
    }
    void TearDown() override {
        // The server stops first, so it has no more work to hand over when the parse thread
        // finishes.
        Server.Stop();
        Parse.Finish();
    }
    // Runs the work on the parse thread and returns once it is done. The tests expect an empty
    // string, which means that it ended without an error.
    QString Run(const std::function<void()>& Work) { return Parse.Run(Work); }
    // Copies the commands in the order the phone recorded them, so a test can check which message
    // came first.
    std::vector<TPeerCommand> OfType(int Type) const {
        std::vector<TPeerCommand> out;
        for (const TPeerCommand& c : Phone.Commands())
            if (c.Type == Type) out.push_back(c);
        return out;
    }
    // Sends a message and waits until it was parsed or failed.
    bool SendAndWait(const QByteArray& Message) {
        // Both counts are taken before sending. Taken afterwards, they could already include a
        // quickly parsed message, and the wait would run out.
        const int errors = Parse.Errors().size();
        const int parsed = Server.Lines().count(QStringLiteral("XML Parsed"));
        Phone.Send(Message);
        // A failed message ends the wait with true as well, so callers look at Parse.Errors() to
        // tell the two apart.
        return WaitUntil([&] {
            return Parse.Errors().size() > errors || Server.Lines().count(QStringLiteral("XML Parsed")) > parsed;
        });
    }
    TTestAndroidServerExt Server;
    TParseThread Parse;
    AndroidPhonePeer Phone;
    // Atomic because the handlers count while the test body reads from its own thread.
    std::atomic<int> Received[afFamilyCount] = {};
};

TEST_F(AndroidTaskPassNoteLink, sendsSheetsAfterTheNotesAndAppliesTheirStatuses) {
    // Declared out here because the phone's callback and the later checks refer to them. They are
    // filled inside Run, before the batch that makes the phone answer.
    TAnSNote* note = nullptr;
    TAnSNoteSheet *added = nullptr, *refused = nullptr, *gone = nullptr, *quiet = nullptr;
    // The phone refuses one sheet with code 7 and confirms everything else with 0.
    Phone.ConfirmOwnBatches([&](const TPeerOperation& Op) {
        if (Op.Element == QStringLiteral("sheet") && Op.ID == QString::number(refused->ID())) return QStringLiteral("<code>7</code>");
        return QStringLiteral("<code>0</code>");
    });
    EXPECT_EQ(Run([&] {
                  TAnSNoteTree* tree = TAnSNoteTree::Create(&Server);
                  // With true nothing is sent yet; the tree and the note wait for the batch at the
                  // end of this block.
                  tree->Store(true);
                  note = TAnSNote::Create(&Server);
                  note->SetTreeID(tree->ID());
                  note->Store(true);
                  added = note->CreateSheet(-1, QStringLiteral("new"), QString());
                  refused = note->CreateSheet(-1, QStringLiteral("changed"), QString());
                  refused->SetOperation(AnSSheetChanged);
                  refused->NewImage()->Data() = QByteArray("png");
                  quiet = note->CreateSheet(-1, QStringLiteral("quiet"), QString());
                  // A sheet without an operation has nothing to send and must be missing from the
                  // message.
                  quiet->SetOperation(AnSSheetNone);
                  gone = note->CreateSheet(-1, QStringLiteral("gone"), QString());
                  note->DeleteSheet(note->IndexOfSheet(gone));
                  Server.BatchStoreNotes(true);
              }),
              QString());
    const std::vector<TPeerCommand> sent = OfType(16);
    // A note names its tree and a sheet names its note, so the messages go out from the outside
    // in: trees, notes, sheets.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].Containers, (std::vector<QString>{"noteTrees"}));
    EXPECT_EQ(sent[1].Containers, (std::vector<QString>{"notes"}));
    EXPECT_EQ(sent[2].Containers, (std::vector<QString>{"sheets"}));
    ASSERT_EQ(sent[2].Operations.size(), 3u);
    // New, changed and deleted go out as 0, 1 and 2. The fourth sheet does not appear.
    EXPECT_EQ(sent[2].Operations[0].Operation, 0);
    EXPECT_EQ(sent[2].Operations[1].Operation, 1);
    EXPECT_EQ(sent[2].Operations[2].Operation, 2);
    EXPECT_EQ(Run([&] {
                  EXPECT_EQ(added->Operation(), AnSSheetNone);
                  // A refusal keeps the operation and stores the code, while a confirmation clears
                  // the operation.
                  EXPECT_EQ(refused->Operation(), AnSSheetChanged);
                  EXPECT_EQ(refused->Error(), 7);
                  EXPECT_EQ(quiet->Operation(), AnSSheetNone);
                  // The confirmed delete took the sheet out.
                  EXPECT_EQ(note->SheetsCount(), 3);
                  // A refusal is an answer too: nothing stays pending, and the server accepts the
                  // next store.
                  EXPECT_TRUE(Server.PendingSheets().empty());
                  EXPECT_FALSE(Server.StoringBlocked());
              }),
              QString());
    // A refused sheet waits, even for a store that clears the records' codes.
    EXPECT_EQ(Run([&] { Server.BatchStoreNotes(true); }), QString());
    // Still the three messages from before, so the second store sent nothing.
    EXPECT_EQ(OfType(16).size(), 3u);
}

TEST_F(AndroidTaskPassNoteLink, aMessageOfSheetsStopsAtAboutAMegabyte) {
    Phone.ConfirmOwnBatches();
    EXPECT_EQ(Run([&] {
                  TAnSNote* note = TAnSNote::Create(&Server);
                  // One sheet of 600,000 bytes stays below the limit and two reach it, so the
                  // first message closes after the second sheet. The third shares the next message
                  // with the three empty ones.
                  for (int i = 0; i < 3; ++i) note->CreateSheet(-1, QString(), QString())->CodedText() = QByteArray(600000, 'x');
                  for (int i = 0; i < 3; ++i) note->CreateSheet(-1, QString(), QString());
                  Server.BatchStoreNotes(true);
              }),
              QString());
    const std::vector<TPeerCommand> sent = OfType(16);
    // The note itself was not stored, so both messages carry sheets.
    ASSERT_EQ(sent.size(), 2u);
    // The sheet that reaches the limit goes along; then a message of its own.
    EXPECT_EQ(sent[0].Operations.size(), 2u);
    EXPECT_EQ(sent[1].Operations.size(), 4u);
}

TEST_F(AndroidTaskPassNoteLink, readsNotesWithTheirSheetsAndStandaloneSheets) {
    // Filled inside Run, because the message sent from out here has to name the sheet's
    // identifier.
    qint64 known = 0;
    EXPECT_EQ(Run([&] {
                  TAnSNote* note = TAnSNote::Create(&Server);
                  note->SetID(70);
                  TAnSNoteSheet* s = note->CreateSheet(-1, QStringLiteral("old"), QString());
                  // Brings the sheet into the state of one whose content is still to come: nothing
                  // to send, and marked as information only.
                  s->SetOperation(AnSSheetNone);
                  s->SetInfoOnly(true);
                  known = s->ID();
              }),
              QString());
    // The message brings a new note with its sheet inside and two sheets outside any note. Sheet
    // 999 belongs to no note here and has to be skipped without failing the rest.
    ASSERT_TRUE(SendAndWait(P::Command(
        14, 0,
        QStringLiteral("<notes><note><id>71</id><title>New</title><sheet><id>711</id><title>t</title></sheet></note></notes>"
                       "<sheets><sheet><id>%1</id><title>filled</title><plainText>p</plainText><updated>2024-05-10 12:00:00"
                       "</updated></sheet><sheet><id>999</id><title>nobody</title></sheet></sheets>")
            .arg(known))));
    EXPECT_TRUE(Parse.Errors().isEmpty());
    EXPECT_EQ(Run([&] {
                  // Note 70 is not in the message but stays, so reading adds to the notes held. A
                  // failed ASSERT in here leaves the lambda alone; the test goes on after Run.
                  ASSERT_EQ(Server.List(akNote).Count(), 2);
                  const TAnSNoteSheet* s = AnSFindSheet(Server, known);
                  ASSERT_NE(s, nullptr);
                  EXPECT_EQ(s->Title(), QStringLiteral("filled"));
                  EXPECT_FALSE(s->InfoOnly());
                  const auto* fresh = static_cast<TAnSNote*>(Server.FindByID(akNote, 71));
                  ASSERT_NE(fresh, nullptr);
                  ASSERT_EQ(fresh->SheetsCount(), 1);
                  EXPECT_EQ(fresh->GetSheet(0)->ID(), 711);
                  EXPECT_EQ(AnSFindSheet(Server, 999), nullptr);
              }),
              QString());
}

TEST_F(AndroidTaskPassNoteLink, aPasswordThatDoesNotDecipherFailsItsWholeMessage) {
    EXPECT_EQ(Run([&] {
                  Server.SetMasterPassword(QStringLiteral("master"));
                  TAnSPassword* p = TAnSPassword::Create(&Server);
                  p->SetID(5);
                  p->SetPassword(QStringLiteral("kept"));
              }),
              QString());
    const QString good = Server.Encrypt(QStringLiteral("master"), QStringLiteral("fine"));
    // The group and entry 6 are sound and come before the bad field of entry 5. This shows whether
    // records that were already read are kept when a later one fails.
    ASSERT_TRUE(SendAndWait(P::Command(
        11, 0,
        QStringLiteral("<groups><group><id>8</id><name>G</name><passwordIDs>5</passwordIDs></group></groups><passwords>"
                       "<password><id>6</id><password>%1</password></password>"
                       "<password><id>5</id><username>%1</username><password>QQ-noise</password></password></passwords>")
            .arg(good))));
    ASSERT_EQ(Parse.Errors().size(), 1);
    EXPECT_EQ(Run([&] {
                  // Neither the group nor entry 6 remains and entry 5 keeps its password: the
                  // message counts as a whole or not at all.
                  EXPECT_EQ(Server.List(akPassword).Count(), 1);
                  EXPECT_EQ(Server.List(akPassGroup).Count(), 0);
                  EXPECT_EQ(Server.List(akPassword).Get<TAnSPassword>(0)->Password(), QStringLiteral("kept"));
              }),
              QString());
    EXPECT_EQ(Server.Lines().filter(QStringLiteral("password entry 5 does not decipher")).size(), 1);
    EXPECT_TRUE(Server.Lines().filter(QStringLiteral("QQ-noise")).isEmpty());
    // "fine" is the deciphered user name of the failing entry, which must stay out of the log just
    // like the bad text.
    EXPECT_TRUE(Server.Lines().filter(QStringLiteral("fine")).isEmpty());
    // The same message with a sound field reads whole.
    ASSERT_TRUE(SendAndWait(P::Command(
        11, 0,
        QStringLiteral("<groups><group><id>8</id><name>G</name><passwordIDs>5</passwordIDs></group></groups><passwords>"
                       "<password><id>5</id><password>%1</password></password></passwords>")
            .arg(good))));
    EXPECT_EQ(Run([&] {
                  EXPECT_EQ(Server.List(akPassword).Get<TAnSPassword>(0)->Password(), QStringLiteral("fine"));
                  ASSERT_EQ(Server.List(akPassGroup).Count(), 1);
                  // The group came from the phone, so it is not marked as a change to send back.
                  EXPECT_FALSE(Server.List(akPassGroup).Item(0)->Updated());
              }),
              QString());
}

TEST_F(AndroidTaskPassNoteLink, toDosComeInDeepestLastAndGoOutWithTheirLists) {
    // The to-dos arrive deepest first: 12 is below 11, which is below 10. The last two name each
    // other as parent, so their depth cannot be found by climbing to a top.
    ASSERT_TRUE(SendAndWait(P::Command(
        8, 0,
        QStringLiteral("<taskLists><taskList><id>1</id><title>L</title></taskList></taskLists><tasks>"
                       "<task><id>12</id><parentId>11</parentId><listId>1</listId></task>"
                       "<task><id>11</id><parentId>10</parentId><listId>1</listId></task>"
                       "<task><id>10</id><listId>1</listId><dueTime>2024-05-10</dueTime></task>"
                       "<task><id>20</id><parentId>21</parentId></task><task><id>21</id><parentId>20</parentId></task>"
                       "</tasks>"))));
    EXPECT_TRUE(Parse.Errors().isEmpty());
    // One event for the whole message, not one for each of the five to-dos.
    EXPECT_EQ(Received[afTasks], 1);
    Phone.ConfirmOwnBatches();
    EXPECT_EQ(Run([&] {
                  const TAnSItemList& tasks = Server.List(akTask);
                  // Parents first; a chain that loops ends the sort all the same.
                  ASSERT_EQ(tasks.Count(), 5);
                  // Sorted by depth, the chain comes out as 10, 11, 12.
                  for (qsizetype i = 0; i < 3; ++i) EXPECT_EQ(tasks.Item(i)->ID(), 10 + i);
                  EXPECT_EQ(tasks.Get<TAnSTask>(2)->GetLevel(), 2);
                  // The looping pair names no list, so deleting the list would not take it along.
                  // It is removed by hand to let the count below reach 0.
                  Server.RemoveRecord(Server.FindByID(akTask, 20));
                  Server.RemoveRecord(Server.FindByID(akTask, 21));
                  // Marks a to-do for sending just before its list is deleted. The delete has to
                  // win, or the phone would be sent a to-do whose list is going away.
                  static_cast<TAnSTask*>(Server.FindByID(akTask, 11))->Store(true);
                  Server.List(akTaskList).Item(0)->Delete(true);
                  Server.BatchStoreTasks(true);
                  EXPECT_EQ(tasks.Count(), 0);
                  EXPECT_EQ(Server.List(akTaskList).Count(), 0);
              }),
              QString());
    const std::vector<TPeerCommand> sent = OfType(10);
    ASSERT_EQ(sent.size(), 1u);
    // A single operation goes out, the delete of the list with operation 2. Neither the stored
    // to-do nor deletes for the three to-dos are sent beside it.
    ASSERT_EQ(sent[0].Operations.size(), 1u);
    EXPECT_EQ(sent[0].Operations[0].Element, QStringLiteral("taskList"));
    EXPECT_EQ(sent[0].Operations[0].Operation, 2);
}
