// Program items written to Outlook items and read back, field by field, on
// a local store and the program database.
#include "core/db/WriteTransaction.h"
#include "core/items/Category.h"
#include "core/items/Contact.h"
#include "core/items/ContactGroup.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/Reminder.h"
#include "core/items/ToDo.h"
#include "core/utils/DateUtils.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/Picture.h"
#include "sync/outlook/OutlookItems.h"
#include "sync/outlook/OutlookRecurrence.h"
#include "sync/outlook/tests/OutlookDBFixture.h"
#include "testing/ZoneScope.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace {

using vexatest::OutlookDBTest;
using vexatest::TOutlookTestStore;

// Writes contacts, events, to-dos and notes to a local Outlook store, checks the stored MAPI
// properties, and reads the items back into fresh objects for comparison. The write functions
// create an item when the entry id passed is null and otherwise write to the item named, returning
// the id in both cases. Some items are built or altered directly in the store, to stand for what
// another program would leave there. Reads that bring in a recurrence run inside a write
// transaction, because they touch the database themselves.
QByteArray Png(QRgb Color) {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // PNG keeps pixels exactly, so a test can compare a colour after the round trip.
    image.save(&buffer, "PNG");
    return bytes;
}

// Field ids that must come back as the same text. The dates, 15 and 60, are missing because they
// are converted and need a readable day.
const qint32 TextFields[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 14, 16, 21, 22,
                             23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 37, 38, 39, 40,
                             41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 53, 56, 57, 99};

class ContactMappingTest : public OutlookDBTest {
protected:
    std::unique_ptr<TContactList> Contacts() {
        auto list = std::make_unique<TContactList>(*DB);
        return list;
    }
    // Counts all attachments, not just photos; it fits only items that have no other attachment.
    int PhotoAttachments(const TSBinary& ID) {
        std::shared_ptr<IMAPITable> table;
        Outlook->OpenMessage(ID)->GetAttachmentTable(table);
        quint32 n = 0;
        table->GetRowCount(n);
        return int(n);
    }
};

TEST_F(ContactMappingTest, everyMappedFieldAndBothDatesComeBack) {
    auto list = Contacts();
    TContact* c = list->AddNew();
    // Each field gets a text with its own number, so two fields swapped in the mapping would show.
    for (qint32 f : TextFields)
        c->SetFieldByID(f, QStringLiteral("v%1").arg(f));
    // Replaces the "v5" of the loop, so this must come after it.
    c->SetFieldByID(5, QStringLiteral("ann@example.org"));
    c->SetFieldByID(15, DateToStr(TDateTime::EncodeDate(1980, 2, 29)));
    c->SetFieldByID(60, DateToStr(TDateTime::EncodeDate(2005, 6, 1)));
    c->SetStatus(isPrivate);
    list->Store(false);
    const auto folder = Folder("Contacts");
    const TSBinary id = WriteOutlookContact(*c, *Store, folder.get(), nullptr);
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(PropValueToWideStr(Outlook->Prop(id, PR_MESSAGE_CLASS_W)), QStringLiteral("IPM.Contact"));
    EXPECT_EQ(Outlook->Prop(id, PR_SENSITIVITY).Int, 2);
    // The dates go out as the day at midnight, not shifted by the zone.
    EXPECT_EQ(Outlook->Prop(id, PR_BIRTHDAY).FileTime,
              DateTimeToFileTime(TDateTime::EncodeDate(1980, 2, 29)));
    // Reading into a new contact of another list makes sure that the values come from the store
    // and not from the object written.
    auto back = Contacts();
    TContact* r = back->AddNew();
    ReadOutlookContact(*Store, folder.get(), id, *r, nullptr);
    for (qint32 f : TextFields)
        EXPECT_EQ(r->GetFieldByID(f), c->GetFieldByID(f)) << f;
    EXPECT_EQ(r->GetStatus(), isPrivate);
    // One bit for each e-mail address present: all three are filled, 1 + 2 + 4 = 7.
    EXPECT_EQ(Outlook->Prop(id, Store->GetPropertyID(npAddressBookProviderArrayType)).Int, 7);
}

// A birthday is a day: it comes back the same day in zones west and east of
// UTC, also when another writer stored the day's local midnight.
TEST_F(ContactMappingTest, birthdaysKeepTheirDayInEveryZone) {
    for (const char* zone : {"America/Los_Angeles", "UTC", "Europe/Berlin", "Pacific/Auckland"}) {
        SCOPED_TRACE(zone);
        // Changes the zone for one pass of the loop; writing and reading both happen under it.
        vexatest::TZoneScope scope(zone);
        auto list = Contacts();
        TContact* c = list->AddNew();
        c->SetFieldByID(2, QStringLiteral("Day"));
        c->SetFieldByID(15, DateToStr(TDateTime::EncodeDate(1980, 2, 29)));
        // Both dates sit on an edge, so a shift by one day is plain to see: 1 January 2005 would
        // become 31 December 2004, and 29 February would become 28 February or 1 March.
        c->SetFieldByID(60, DateToStr(TDateTime::EncodeDate(2005, 1, 1)));
        list->Store(false);
        const auto folder = Folder("Contacts");
        const TSBinary id = WriteOutlookContact(*c, *Store, folder.get(), nullptr);
        auto back = Contacts();
        TContact* r = back->AddNew();
        ReadOutlookContact(*Store, folder.get(), id, *r, nullptr);
        EXPECT_EQ(r->GetFieldByID(15), c->GetFieldByID(15));
        EXPECT_EQ(r->GetFieldByID(60), c->GetFieldByID(60));
        // Another writer's local midnight of 29 February in Berlin (23:00 UTC
        // the day before) and in New York (05:00 UTC the same day).
        for (const TDateTime stored : {TDateTime::Encode(1980, 2, 28, 23), TDateTime::Encode(1980, 2, 29, 5)}) {
            auto message = Outlook->OpenMessage(id);
            {
                TMAPIProps props(message);
                props.SetDateTimeProp(PR_BIRTHDAY, stored);
                // The property set is saved into the message first; the message itself is saved
                // after it, and only then does a new read see the change.
                props.Save();
            }
            ASSERT_EQ(message->SaveChanges(0), S_OK);
            // A new contact for each time, so a day left from the read before can't hide a
            // failure.
            TContact* again = back->AddNew();
            ReadOutlookContact(*Store, folder.get(), id, *again, nullptr);
            EXPECT_EQ(again->GetFieldByID(15), DateToStr(TDateTime::EncodeDate(1980, 2, 29)));
        }
    }
}

TEST_F(ContactMappingTest, anUnreadableBirthdayAndTheEmailListMask) {
    auto list = Contacts();
    TContact* c = list->AddNew();
    c->SetFieldByID(2, QStringLiteral("Lee"));
    c->SetFieldByID(5, QStringLiteral("a@example.org"));
    c->SetFieldByID(49, QStringLiteral("c@example.org"));
    list->Store(false);
    const auto folder = Folder("Contacts");
    TSBinary id = WriteOutlookContact(*c, *Store, folder.get(), nullptr);
    // The list holds the positions of the filled addresses, counted from 0: field 5 is position 0
    // and field 49 is position 2. The mask below has the matching bits, 1 + 4 = 5.
    EXPECT_EQ(Outlook->Prop(id, Store->GetPropertyID(npAddressBookProviderEmailList)).Longs,
              QList<qint32>({0, 2}));
    EXPECT_EQ(Outlook->Prop(id, Store->GetPropertyID(npAddressBookProviderArrayType)).Int, 5);
    EXPECT_EQ(PropValueToWideStr(Outlook->Prop(id, PR_DISPLAY_NAME_W)), c->Subject());
    // Writing again to the same item: an empty e-mail list deletes it.
    c->SetFieldByID(5, QString());
    c->SetFieldByID(49, QString());
    c->SetFieldByID(15, QStringLiteral("not a date"));
    // With the id passed in, the item is rewritten in place and keeps its identity; the count at
    // the end confirms that no second item was made.
    EXPECT_EQ(WriteOutlookContact(*c, *Store, folder.get(), &id), id);
    // A property that an item doesn't have is answered with the type PT_ERROR, so this means the
    // list was removed, not stored empty.
    EXPECT_EQ(Outlook->Prop(id, Store->GetPropertyID(npAddressBookProviderEmailList)).Type(), PT_ERROR);
    // Text that is no date is left out; it neither stops the write nor leaves a wrong day.
    EXPECT_EQ(Outlook->Prop(id, PR_BIRTHDAY).Type(), PT_ERROR);
    EXPECT_EQ(Outlook->Messages(Outlook->FolderID(QStringLiteral("Contacts"))).size(), 1);
}

TEST_F(ContactMappingTest, photoAddedReplacedAndRemovedBothWays) {
    auto list = Contacts();
    TContact* c = list->AddNew();
    c->SetFieldByID(1, QStringLiteral("Pic"));
    TPicture red;
    red.LoadFromData(Png(qRgb(255, 0, 0)));
    c->SetPicture(&red);
    list->Store(false);
    const auto folder = Folder("Contacts");
    // The photo is stored as an attachment, and two flags on the message tell of it.
    TSBinary id = WriteOutlookContact(*c, *Store, folder.get(), nullptr);
    EXPECT_EQ(PhotoAttachments(id), 1);
    EXPECT_TRUE(PropValueToBool(Outlook->Prop(id, PR_HASATTACH)));
    EXPECT_TRUE(PropValueToBool(Outlook->Prop(id, Store->GetPropertyID(npHasPicture))));

    auto back = Contacts();
    TContact* r = back->AddNew();
    ReadOutlookContact(*Store, folder.get(), id, *r, nullptr);
    ASSERT_TRUE(r->HasPicture());
    EXPECT_EQ(r->GetPicture()->Image().pixel(0, 0), qRgb(255, 0, 0));

    TPicture blue;
    blue.LoadFromData(Png(qRgb(0, 0, 255)));
    c->SetPicture(&blue);
    WriteOutlookContact(*c, *Store, folder.get(), &id);
    EXPECT_EQ(PhotoAttachments(id), 1); // replaced, not added
    // Reads into the contact that still holds the red picture, which must give way to the blue
    // one.
    ReadOutlookContact(*Store, folder.get(), id, *r, nullptr);
    EXPECT_EQ(r->GetPicture()->Image().pixel(0, 0), qRgb(0, 0, 255));

    // Setting an empty picture is how a contact's photo is taken away; the next write then deletes
    // the attachment and clears the flag.
    TPicture none;
    c->SetPicture(&none);
    WriteOutlookContact(*c, *Store, folder.get(), &id);
    EXPECT_EQ(PhotoAttachments(id), 0);
    EXPECT_FALSE(PropValueToBool(Outlook->Prop(id, PR_HASATTACH)));
    // The contact still holds the blue picture from the last read, so the read has to clear it and
    // not just find nothing to load.
    ReadOutlookContact(*Store, folder.get(), id, *r, nullptr);
    EXPECT_FALSE(r->HasPicture());
    EXPECT_EQ(r->GetFieldByID(1), QStringLiteral("Pic"));
}

TEST_F(ContactMappingTest, aPhotoThatIsNoImageGivesNoPictureAndKeepsTheRest) {
    const QByteArray id =
        Outlook->AddMessage(Outlook->FolderID(QStringLiteral("Contacts")),
                            {TOutlookTestStore::Text(PR_MESSAGE_CLASS_W, QStringLiteral("IPM.Contact")),
                             TOutlookTestStore::Text(PR_GIVEN_NAME_W, QStringLiteral("Bad")),
                             TOutlookTestStore::Bool(PR_HASATTACH, true)});
    // The attachment is made by hand, since the program's own write starts from a picture and
    // could not produce bytes that are no image.
    auto msg = Outlook->OpenMessage(id);
    quint32 num = 0;
    std::shared_ptr<IAttach> attach;
    ASSERT_EQ(msg->CreateAttach(num, attach), S_OK);
    attach->SetProps({TOutlookTestStore::Bool(PR_ATTACHMENT_CONTACTPHOTO, true),
                      TOutlookTestStore::Bin(PR_ATTACH_DATA_BIN, QByteArray("no image at all"))});
    // The attachment is saved before its message; in MAPI it becomes permanent only with the
    // message's own save.
    attach->SaveChanges(0);
    msg->SaveChanges(0);
    auto list = Contacts();
    TContact* r = list->AddNew();
    ReadOutlookContact(*Store, Folder("Contacts").get(), id, *r, nullptr);
    // Bytes that can't be decoded count as no picture, and the other fields are read all the same.
    EXPECT_FALSE(r->HasPicture());
    EXPECT_EQ(r->GetFieldByID(1), QStringLiteral("Bad"));
}

TEST_F(ContactMappingTest, groupNamesTravelAsKeywords) {
    auto list = Contacts();
    TContact* c = list->AddNew();
    c->SetFieldByID(1, QStringLiteral("Member"));
    list->Store(false);
    const TSBinary id =
        Outlook->AddMessage(Outlook->FolderID(QStringLiteral("Contacts")),
                            {TOutlookTestStore::Text(PR_MESSAGE_CLASS_W, QStringLiteral("IPM.Contact")),
                             TOutlookTestStore::MVText(Store->GetPropertyID(npCategories),
                                                       {QStringLiteral("Family"), QStringLiteral("Club")})});
    // The second argument makes this a list of groups. The read adds the keywords it doesn't find
    // there as groups, and they reach the database with the Store below.
    TContactList groups(*DB, true);
    ReadOutlookContact(*Store, Folder("Contacts").get(), id, *c, &groups);
    groups.Store(false);
    ASSERT_EQ(groups.Count(), 2);
    QStringList names{groups[0]->Subject(), groups[1]->Subject()};
    // Sorted on both sides, because the order of the names is not part of the rule.
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("Club"), QStringLiteral("Family")}));
    // The write is handed no group list, so it must find the names from the contact's membership.
    const TSBinary out = WriteOutlookContact(*c, *Store, Folder("Contacts").get(), nullptr);
    QStringList keywords = Outlook->Prop(out, Store->GetPropertyID(npCategories)).MVText;
    keywords.sort();
    EXPECT_EQ(keywords, names);
}

class EventMappingTest : public OutlookDBTest {};

TEST_F(EventMappingTest, appointmentRoundTripWithReminderPriorityPrivacyCategoryAndRecurrence) {
    TCategoryList categories(*DB);
    categories.Load(CategoryTypeBit(ctCategory));
    auto list = Events();
    TTask* e = NewEvent(*list, QStringLiteral("Review"), TDateTime::EncodeDate(2024, 5, 13), 14);
    e->SetText(QStringLiteral("Agenda"));
    e->SetLocation(QStringLiteral("Room 4"));
    e->SetPriority(3);
    e->SetStatus(isPrivate);
    e->Category().Assign(categories.FindCategory(categories.FindCategory(QStringLiteral("Work"), true)),
                         true);
    // Times are counted in days, so 15 / 1440 is a quarter of an hour; Outlook stores the distance
    // to the start as 15 minutes.
    e->Reminder().SetTime(TDateTime(e->StartTime().Value() - 15 / 1440.0));
    e->Reminder().SetSoundType(0);
    // Puts the category into the database, from which the second list is loaded for the read.
    categories.Store(false);
    // The event is stored before its recurrence, whose row refers to the event by id, and once
    // more after it.
    e->Store(false);
    e->RepeatInfo().SetStartDate(e->StartTime());
    e->RepeatInfo().SetRepeatType(rtWeekly);
    e->RepeatInfo().SetOccurCount(4);
    e->RepeatInfo().Store(false);
    e->Store(false);

    const auto folder = Folder("Calendar");
    const TSBinary id = WriteOutlookAppointment(*e, *Store, folder.get(), nullptr);
    // Outlook knows only low, normal and high (0, 1, 2). Priority 3 goes out as high and comes
    // back as 2, so the round trip keeps the direction but not the exact value.
    EXPECT_EQ(Outlook->Prop(id, PR_IMPORTANCE).Int, 2);
    EXPECT_EQ(Outlook->Prop(id, Store->GetPropertyID(npReminderMinBefore)).Int, 15);
    EXPECT_EQ(Outlook->Prop(id, Store->GetPropertyID(npAppBusyStatus)).Int, 2);
    EXPECT_EQ(Outlook->Prop(id, Store->GetPropertyID(npAppRecurrenceState)).Bytes.size(),
              RecurrencePatternSize);

    TCategoryList readCategories(*DB);
    readCategories.Load(CategoryTypeBit(ctCategory));
    auto back = Events();
    TTask* r = back->AddNew();
    TWriteTransaction tr(*DB);
    ReadOutlookAppointment(*Store, folder.get(), id, *r, readCategories);
    // True tells Store that a transaction is already open; the stores outside one pass false.
    r->Store(true);
    tr.Commit();
    EXPECT_EQ(r->Title(), QStringLiteral("Review"));
    EXPECT_EQ(r->Text(), QStringLiteral("Agenda"));
    EXPECT_EQ(r->Location(), QStringLiteral("Room 4"));
    // The tolerance of 1e-7 days is about 9 milliseconds, enough for rounding between the two time
    // formats.
    EXPECT_NEAR(r->StartTime().Value(), e->StartTime().Value(), 1e-7);
    EXPECT_NEAR(r->EndTime().Value(), e->EndTime().Value(), 1e-7);
    EXPECT_EQ(r->Priority(), 2);
    EXPECT_EQ(r->GetStatus(), isPrivate);
    EXPECT_EQ(r->Category().GetName(), QStringLiteral("Work"));
    EXPECT_NEAR(r->Reminder().Time().Value(), e->Reminder().Time().Value(), 1e-6);
    EXPECT_EQ(r->Reminder().SoundType(), 0);
    EXPECT_EQ(r->RepeatInfo().RepeatType(), rtWeekly);
    EXPECT_EQ(r->RepeatInfo().OccurCount(), 4);
    // The rule is expanded into rows: weekly with a count of 4 gives four.
    EXPECT_EQ(SerieRows(r->idItem()).size(), 4u);
}

TEST_F(EventMappingTest, anAppointmentThatStartedYesterdayKeepsNoOutlookReminder) {
    TCategoryList categories(*DB);
    const TDateTime start = TDateTime::Encode(2024, 5, 9, 10);
    const TSBinary id = Outlook->AddMessage(
        Outlook->FolderID(QStringLiteral("Calendar")),
        {TOutlookTestStore::Text(PR_MESSAGE_CLASS_W, QStringLiteral("IPM.Appointment")),
         TOutlookTestStore::Time(Store->GetPropertyID(npAppointmentStart), start),
         TOutlookTestStore::Time(Store->GetPropertyID(npAppointmentEnd), TDateTime::Encode(2024, 5, 9, 11)),
         TOutlookTestStore::Bool(Store->GetPropertyID(npReminderSet), true),
         TOutlookTestStore::Long(Store->GetPropertyID(npReminderMinBefore), 10)});
    auto list = Events();
    TTask* r = list->AddNew();
    ReadOutlookAppointment(*Store, Folder("Calendar").get(), id, *r, categories);
    // The item asks for a reminder ten minutes before its start, but that start has passed, so the
    // reminder stays empty while the times are still read.
    EXPECT_TRUE(r->Reminder().Time().IsEmpty());
    EXPECT_NEAR(r->StartTime().Value(), start.Value(), 1e-7);
    EXPECT_EQ(r->Priority(), 0); // no importance: normal
}

class TaskMappingTest : public OutlookDBTest {};

TEST_F(TaskMappingTest, taskRoundTripWithDatesCompletionReminderAndRecurrence) {
    TCategoryList categories(*DB);
    categories.Load(CategoryTypeBit(ctCategory));
    TToDoList list(*DB);
    list.SetDefaultidList(ListID);
    TToDo* t = list.AddNew();
    t->SetTitle(QStringLiteral("Taxes"));
    t->SetText(QStringLiteral("Forms"));
    t->SetStartTime(TDateTime::EncodeDate(2024, 5, 20));
    t->SetDueDate(TDateTime::EncodeDate(2024, 5, 31));
    t->SetCompletion(40);
    t->SetPriority(-2);
    t->Reminder().SetTime(TDateTime::Encode(2024, 5, 30, 8));
    t->Category().Assign(categories.FindCategory(categories.FindCategory(QStringLiteral("Home"), true)),
                         true);
    categories.Store(false);
    list.Store(false);
    t->GetRepeatInfo().SetStartDate(t->StartTime());
    t->GetRepeatInfo().SetRepeatType(rtMonthly1);
    t->GetRepeatInfo().SetRepeatEndType(retNoEnd);
    t->GetRepeatInfo().Store(false);
    list.Store(false);
    // Set after the last store, so the private flag expected below can only come from the object,
    // not from its row.
    t->SetStatus(isPrivate);

    const auto folder = Folder("Tasks");
    const TSBinary id = WriteOutlookTask(*t, *Store, folder.get(), nullptr);
    // A completion of 40 is neither untouched nor done, so the status is 1, in progress; the
    // percentage is stored as a fraction, 0.4.
    EXPECT_EQ(Outlook->Prop(id, Store->GetPropertyID(npTaskStatus)).Int, 1);
    EXPECT_DOUBLE_EQ(Outlook->Prop(id, Store->GetPropertyID(npTaskPercentCompl)).Dbl, 0.4);
    // Any negative priority can only become low: -2 is stored as 0 and read back as -1.
    EXPECT_EQ(Outlook->Prop(id, PR_IMPORTANCE).Int, 0);
    // Whole dates are midnight UTC in Outlook.
    EXPECT_EQ(Outlook->Prop(id, Store->GetPropertyID(npTaskStartDate)).FileTime,
              DateTimeToFileTime(TDateTime::EncodeDate(2024, 5, 20)));
    EXPECT_TRUE(PropValueToBool(Outlook->Prop(id, Store->GetPropertyID(npTaskIsRecurring))));
    EXPECT_TRUE(PropValueToBool(Outlook->Prop(id, Store->GetPropertyID(npPrivate))));

    TToDoList backList(*DB);
    backList.SetDefaultidList(ListID);
    TToDo* r = backList.AddNew();
    TWriteTransaction tr(*DB);
    ReadOutlookTask(*Store, folder.get(), id, *r, categories);
    r->Store(true);
    tr.Commit();
    EXPECT_EQ(r->Title(), QStringLiteral("Taxes"));
    EXPECT_EQ(r->Text(), QStringLiteral("Forms"));
    // Whole days are compared exactly, as no zone shift or rounding may touch them; the reminder
    // is a moment and gets a tolerance.
    EXPECT_EQ(r->StartTime(), TDateTime::EncodeDate(2024, 5, 20));
    EXPECT_EQ(r->GetDueDate(), TDateTime::EncodeDate(2024, 5, 31));
    EXPECT_EQ(r->Completion(), 40);
    EXPECT_EQ(r->Priority(), -1);
    EXPECT_NEAR(r->Reminder().Time().Value(), TDateTime::Encode(2024, 5, 30, 8).Value(), 1e-7);
    EXPECT_EQ(r->GetRepeatInfo().RepeatType(), rtMonthly1);
    EXPECT_EQ(r->GetStatus(), isPrivate);
    EXPECT_EQ(r->Category().GetName(), QStringLiteral("Home"));

    // A task whose recurrence Outlook already expanded loses the rule.
    TMAPIProps p(Outlook->OpenMessage(id));
    p.SetProp(Store->GetPropertyID(npTaskRecurrCreated), true);
    p.Save();
    TWriteTransaction expanded(*DB);
    ReadOutlookTask(*Store, folder.get(), id, *r, categories);
    expanded.Commit();
    // No Store comes after the read, so it is the read itself that deletes the rule's row.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from RepeatInfo where idTask=%1").arg(r->idItem())), 0);
}

class NoteMappingTest : public OutlookDBTest {};

TEST_F(NoteMappingTest, stickyNoteTitleAndBody) {
    TNoteList notes(*DB);
    notes.SetDefaultidTree(Tree);
    TNote* n = notes.AddNew();
    n->SetTitle(QStringLiteral("Shopping"));
    const auto folder = Folder("Notes");
    // A note without tabs has a body made of the title alone, with no line break after it.
    const TSBinary bare = WriteOutlookStickyNote(*n, *Store, folder.get(), nullptr);
    EXPECT_EQ(PropValueToWideStr(Outlook->Prop(bare, PR_BODY_W)), QStringLiteral("Shopping"));
    EXPECT_EQ(Outlook->Prop(bare, Store->GetPropertyID(npNoteColor)).Int, 3);
    // Longer than a sticky note's body may get: the title and the line break take 10 characters,
    // so 65526 of the 70000 remain.
    n->Tabs().AddNew()->SetText(QString(70000, u'x'));
    const TSBinary full = WriteOutlookStickyNote(*n, *Store, folder.get(), nullptr);
    const TSPropValue body = Outlook->Prop(full, PR_BODY_W);
    // A text of this length may not come with the property value itself, so the helper also gets
    // the message and the tag to read it from.
    const QString text = PropValueToLongWideStr(body, Outlook->OpenMessage(full).get(), PR_BODY_W);
    EXPECT_EQ(text.size(), 65536);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Shopping\r\nxxx")));

    TMAPIProps priv(Outlook->OpenMessage(full));
    priv.SetProp(Store->GetPropertyID(npPrivate), true);
    priv.Save();
    TNote* r = notes.AddNew();
    ReadOutlookStickyNote(*Store, folder.get(), full, *r);
    notes.Store(false);
    EXPECT_EQ(r->GetStatus(), isPrivate);
    EXPECT_EQ(r->Subject(), QStringLiteral("Shopping"));
    ASSERT_EQ(r->Tabs().Count(), 1);
    // The first 10 characters are "Shopping" and the line break. They became the title, and the
    // rest is the text of the single tab.
    EXPECT_EQ(r->Tabs().Get(0)->Text(), text.mid(10));
}

} // namespace
