// The vCard mapping of cloud contacts and groups: every slot written and
// read back into its own field, the setter rules, and the private
// properties that other copies of the program read back.

#include "core/db/DB.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ItemModelServices.h"
#include "core/items/Reminder.h"
#include "core/items/SyncInfo.h"
#include "core/utils/Hashes.h"
#include "core/utils/Picture.h"
#include "core/formats/VCardContact.h"
#include "core/formats/VCardSlots.h"
#include "core/utils/FormatSettings.h"
#include "sync/davsync/ContactMapping.h"
#include "sync/davsync/WDLinks.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

using namespace CloudContacts;

namespace {

// Checks that contacts and groups survive the trip into a vCard and back. A typical test fills a
// contact from Contacts or Groups, lets Map write it to a card from Cards, turns the card into
// text and parses it again with Reread, then reads it into a fresh item and compares fields.
// CardOf starts from raw vCard lines instead. The three pair lists translate between server ids
// and local ids, so a test that needs a custom field, parent or member to travel adds its pair
// first. Log lines gather in LogLines, where skipped input can be counted.
class ContactMappingTest : public SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        InstallItemModelServices();
        Contacts = std::make_unique<TContactList>(*DB);
        // The second argument makes this a list of groups: its AddNew results are cast to
        // TContactGroup further down.
        Groups = std::make_unique<TContactList>(*DB, true);
        FieldPairs = std::make_unique<TSyncInfoList>(*DB, stOwnCloud);
        GroupPairs = std::make_unique<TSyncInfoList>(*DB, stOwnCloud);
        ContactPairs = std::make_unique<TSyncInfoList>(*DB, stOwnCloud);
        Map = std::make_unique<TContactMapping>(*DB, Links, SyncIDs);
        // Map gets plain pointers here; the fixture keeps ownership of the three lists, so they
        // have to outlive Map.
        Map->FieldPairs = FieldPairs.get();
        Map->GroupPairs = GroupPairs.get();
        Map->ContactPairs = ContactPairs.get();
        Map->Log = [this](const QString& Line) { LogLines << Line; };
    }
    void TearDown() override {
        // Map goes first because it points into the pair lists, and the lists go before
        // SchemaTest::TearDown because they were built on its DB.
        Map.reset();
        Contacts.reset();
        Groups.reset();
        FieldPairs.reset();
        GroupPairs.reset();
        ContactPairs.reset();
        SchemaTest::TearDown();
    }
    // Cards made with the default name share one address. A test that writes several distinct
    // cards passes its own names.
    TCDContact* NewCard(const QString& Name = QStringLiteral("card-1.vcf")) {
        TCDContact* c = Cards.NewContact();
        c->SetHRef(QStringLiteral("/book/") + Name);
        return c;
    }
    // The card as text, read into a card of its own (as the server gives it back).
    TCDContact* Reread(TCDContact& Card) {
        // The copy keeps the ID of the source card. Links in rich notes are registered under that
        // ID, so a copy with another name could not turn its link numbers back into links.
        TCDContact* c = NewCard(Card.ID());
        c->SetvCard(Card.GetvCard());
        return c;
    }
    // Each line passed in must end with CRLF, because END:VCARD is appended directly behind the
    // last one.
    TCDContact* CardOf(const QString& Lines) {
        TCDContact* c = NewCard();
        c->SetvCard(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\n") + Lines + QStringLiteral("END:VCARD\r\n"));
        return c;
    }
    // Searches all lines logged since the test began; nothing empties LogLines between two
    // mappings in one test.
    bool LogHas(const QString& Part) const {
        for (const QString& l : LogLines)
            if (l.contains(Part)) return true;
        return false;
    }

    std::unique_ptr<TContactList> Contacts, Groups;
    std::unique_ptr<TSyncInfoList> FieldPairs, GroupPairs, ContactPairs;
    TWDLinkList Links{QStringLiteral("test")};
    QStringList SyncIDs, LogLines;
    TCDContactList Cards;
    std::unique_ptr<TContactMapping> Map;
};

} // namespace

TEST_F(ContactMappingTest, everySlotFieldTravelsAloneAndComesBackIntoItself) {
    // Left out on purpose are 15 and 60, which hold dates and would not keep a text such as v15,
    // and the address blocks 6 to 10, 27 to 31 and 44 to 48, which the second loop covers.
    const qint32 slotFields[] = {3,  4,  5,  11, 12, 13, 14, 16, 17, 18, 19, 21, 22, 23, 24, 25, 26, 32, 33, 34, 35, 36, 37,
                            38, 39, 40, 41, 42, 43, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 61, 62, 63, 99};
    for (const qint32 id : slotFields) {
        // An id unknown to the field list is passed over without a failure, so a slot missing
        // there goes untested.
        if (!Contacts->Fields().FindField(id)) continue;
        TContact* c = Contacts->AddNew();
        c->SetFieldByID(1, QStringLiteral("Ann"));
        c->SetFieldByID(id, QStringLiteral("v%1").arg(id));
        TCDContact* card = NewCard();
        Map->ContactToVCard(*c, *card);
        TCDContact* back = Reread(*card);
        // A fresh contact, so that whatever it holds after the read came from the card.
        TContact* read = Contacts->AddNew();
        Map->VCardToContact(*back, *read);
        EXPECT_EQ(read->GetFieldByID(id), QStringLiteral("v%1").arg(id)) << id << "\n" << card->GetvCard().toStdString();
        // Catches slots whose selections overlap. If the phone written for 11 also matched the
        // selection of 12, field 12 would show v11 here although its own slot had been read back
        // correctly.
        for (const qint32 other : slotFields) {
            if (other != id) EXPECT_EQ(read->GetFieldByID(other), QString()) << id << " leaked into " << other;
        }
    }
    // The address blocks: home, work and other.
    for (const qint32 head : {6, 27, 44}) {
        TContact* c = Contacts->AddNew();
        c->SetFieldByID(2, QStringLiteral("Berg"));
        // A block is five consecutive fields from its head: for head 27, fields 27 to 31 get a27
        // to a31.
        for (int k = 0; k < 5; ++k) c->SetFieldByID(head + k, QStringLiteral("a%1").arg(head + k));
        TCDContact* card = NewCard();
        Map->ContactToVCard(*c, *card);
        TContact* read = Contacts->AddNew();
        Map->VCardToContact(*Reread(*card), *read);
        // All fifteen address fields are checked on each pass, so a home address that also turned
        // up as work or other would fail.
        for (const qint32 other : {6, 27, 44})
            for (int k = 0; k < 5; ++k)
                EXPECT_EQ(read->GetFieldByID(other + k), other == head ? QStringLiteral("a%1").arg(other + k) : QString())
                    << head << " " << other + k;
    }
}

TEST_F(ContactMappingTest, settersKeepOneEntryPerSelection) {
    TCDContact* card = CardOf(QStringLiteral("FN:A\r\nTEL;TYPE=CELL:1\r\nTEL;TYPE=HOME:2\r\nTEL;TYPE=CELL:3\r\n"));
    const auto cell = TVCardPhoneAttributes(VCardBit(tpaCellular));
    ASSERT_EQ(IndexOfPhone(*card, cell, 0), 0);
    // Phones 1 and 3 both match the cell selection. The first match takes the new number at its
    // old place and the later one is dropped, so 1, 2, 3 becomes 9, 2.
    SetPhone(*card, cell, 0, QStringLiteral("9"));
    ASSERT_EQ(card->PhoneNumbersCount(), 2);
    EXPECT_EQ(card->GetPhoneNumber(0)->Number, QStringLiteral("9"));
    EXPECT_EQ(card->GetPhoneNumber(1)->Number, QStringLiteral("2"));
    // Nothing selected: appended with the selection.
    SetPrefixedPhone(*card, QStringLiteral("X-VEXA-RADIO"), 0, QStringLiteral("7"));
    EXPECT_EQ(GetPrefixedPhone(*card, QStringLiteral("X-VEXA-RADIO"), 0), QStringLiteral("7"));
    // A phone in an own group is no typed slot.
    EXPECT_EQ(IndexOfPhone(*card, 0, TVCardPhoneAttributes(VCardBit(tpaCellular) | VCardBit(tpaHome))), -1);
    // Empty: every match goes.
    SetPhone(*card, 0, 0, QString());
    // With no attribute demanded or excluded, the selection covers both 9 and 2. The grouped 7
    // survives, so clearing the typed slots cannot wipe a phone that belongs to a custom field.
    ASSERT_EQ(card->PhoneNumbersCount(), 1);
    EXPECT_EQ(card->GetPhoneNumber(0)->FieldPrefix, QStringLiteral("X-VEXA-RADIO"));

    // An empty phone field removes every phone its selection matches.
    TCDContact* two = CardOf(QStringLiteral("FN:A\r\nTEL;TYPE=CELL:1\r\nTEL;TYPE=CELL:3\r\n"));
    TContact* c = Contacts->AddNew();
    c->SetFieldByID(1, QStringLiteral("A"));
    Map->ContactToVCard(*c, *two);
    EXPECT_EQ(two->PhoneNumbersCount(), 0);
}

TEST_F(ContactMappingTest, otherAddressIsReadFromItsGroupAndWrittenWithout) {
    // The first two ADR components, post office box and extended address, are blank. The remaining
    // five fill fields 44 to 48 in order, from Street to Land.
    TCDContact* card = CardOf(QStringLiteral("FN:A B\r\nX-VEXA-OTHER.ADR:;;Street;Town;Reg;123;Land\r\n"));
    TContact* c = Contacts->AddNew();
    Map->VCardToContact(*card, *c);
    EXPECT_EQ(c->GetFieldByID(44), QStringLiteral("Street"));
    EXPECT_EQ(c->GetFieldByID(48), QStringLiteral("Land"));
    TCDContact* out = NewCard(QStringLiteral("o.vcf"));
    Map->ContactToVCard(*c, *out);
    const qsizetype i = IndexOfAddress(*out, tatOther);
    // Stops the test when no address matches, since the next lines use i as an index.
    ASSERT_GE(i, 0);
    EXPECT_EQ(out->GetAddress(i)->FieldPrefix, QString());
    EXPECT_EQ(out->GetAddress(i)->City, QStringLiteral("Town"));
}

TEST_F(ContactMappingTest, namesAndDatesFollowTheCardsRules) {
    // Two-word FN, empty N: the item model splits the full name.
    TContact* c = Contacts->AddNew();
    // A value set beforehand, on a card without a nickname: reading must empty the field rather
    // than merge the card into the old contact.
    c->SetFieldByID(19, QStringLiteral("nick"));
    Map->VCardToContact(*CardOf(QStringLiteral("FN:Ann Berg\r\nN:;;;;\r\n")), *c);
    EXPECT_EQ(c->GetFieldByID(1), QStringLiteral("Ann"));
    EXPECT_EQ(c->GetFieldByID(2), QStringLiteral("Berg"));
    EXPECT_EQ(c->GetFieldByID(19), QString());
    // The anniversary from its day number alone.
    TContact* d = Contacts->AddNew();
    Map->VCardToContact(*CardOf(QStringLiteral("FN:X Y\r\nX-VEXA-ANNIVERSARY:45000\r\n")), *d);
    // The expected text comes from the same formatter the mapping's dates use, so the check holds
    // under any short date format.
    EXPECT_EQ(d->GetFieldByID(60), ContactDateToStr(TDateTime(45000.0)));
    // Written with its day number; an empty field removes it.
    TCDContact* card = NewCard(QStringLiteral("d.vcf"));
    Map->ContactToVCard(*d, *card);
    EXPECT_EQ(card->GetOtherValue(QStringLiteral("X-VEXA-ANNIVERSARY")), QStringLiteral("45000"));
    d->SetFieldByID(60, QString());
    // The same card is written twice. The second pass has to delete the property left by the
    // first, as merely not writing it would leave 45000 in place.
    Map->ContactToVCard(*d, *card);
    EXPECT_EQ(card->FindOtherField(QStringLiteral("X-VEXA-ANNIVERSARY")), nullptr);
    // No name: an empty FN, never marked for storing.
    TContact* e = Contacts->AddNew();
    // A company alone does not count as a name, so the card stays unmarked although it has content
    // to send.
    e->SetFieldByID(21, QStringLiteral("Firm"));
    TCDContact* none = NewCard(QStringLiteral("e.vcf"));
    Map->ContactToVCard(*e, *none);
    EXPECT_EQ(none->FormattedName, QString());
    EXPECT_FALSE(none->ToStore());
    Map->ContactToVCard(*d, *card);
    EXPECT_TRUE(card->ToStore());
}

TEST_F(ContactMappingTest, birthdaysTravelUnderEveryShortDateFormat) {
    // Copied by value, because SetFormatSettings replaces the settings the pointer gives access
    // to. Every case starts again from this copy, so nothing of one format carries over to the
    // next.
    const TFormatSettings saved = *FormatSettings();
    // Format and separator vary independently: two of the slash formats are paired with a dot or a
    // dash, and one uses a month name with blanks.
    struct TCase {
        const char* Format;
        char16_t Separator;
    } cases[] = {{"d mmm yyyy", u'/'}, {"dd/mm/yyyy", u'.'}, {"m/d/yyyy", u'/'}, {"yyyy/mm/dd", u'-'}, {"d/m/yy", u'/'}};
    // Day 23 cannot pass for a month, so swapped day and month would show. The year also has to
    // survive the two-digit format, where 84 must come back as 1984.
    const TDateTime date = TDateTime::EncodeDate(1984, 7, 23);
    for (const TCase& k : cases) {
        TFormatSettings fs = saved;
        fs.ShortDateFormat = QString::fromLatin1(k.Format);
        fs.DateSeparator = QChar(k.Separator);
        SetFormatSettings(fs);
        const QString text = ContactDateToStr(date);
        TContact* c = Contacts->AddNew();
        c->SetFieldByID(15, text);
        // Makes sure the field holds the text unchanged before the mapping is judged; otherwise a
        // fault in the setter would look like one in the card.
        ASSERT_EQ(c->GetFieldByID(15), text) << k.Format;
        TCDContact* card = NewCard(QStringLiteral("b%1.vcf").arg(Contacts->Count()));
        Map->ContactToVCard(*c, *card);
        // Compared as a date and not as text: the card must hold the same day whatever format the
        // contact's text was in.
        EXPECT_EQ(card->BirthDay, date) << k.Format << " " << text.toStdString();
        TContact* back = Contacts->AddNew();
        Map->VCardToContact(*card, *back);
        EXPECT_EQ(back->GetFieldByID(15), text) << k.Format;
        // A text in another spelling is read as the general reader reads it.
        const QString loose = k.Separator == u'.' ? QStringLiteral("23.7.1984") : QStringLiteral("7/23/1984");
        c->SetFieldByID(15, loose);
        Map->ContactToVCard(*c, *card);
        // The expected date is computed from the stored text, not fixed at 23 July 1984, since
        // 7/23/1984 need not mean that day under a day-first or year-first format.
        EXPECT_EQ(card->BirthDay, StrToContactDate(c->GetFieldByID(15))) << k.Format;
    }
    SetFormatSettings(saved);
}

TEST_F(ContactMappingTest, customFieldsTravelByTheirPairedIds) {
    TContactFieldList& fields = Contacts->Fields();
    // Creates a custom field and, unless Remote is 0, pairs it with that server id. It returns the
    // local id, which is what the contact's fields are addressed by.
    const auto add = [&](const QString& Name, TFieldType Type, qint64 Remote) {
        const qsizetype i = fields.AddField(Name, Type);
        EXPECT_GE(i, 0);
        const qint32 id = fields.Get(i)->idField();
        if (Remote) FieldPairs->Add(Remote, id, 0, QString(), QString());
        return id;
    };
    const qint32 text = add(QStringLiteral("Memo"), ftText, 5001);
    const qint32 web = add(QStringLiteral("Web"), ftInternet, 5002);
    const qint32 mail = add(QStringLiteral("Mail"), ftInternet, 5003);
    const qint32 phone = add(QStringLiteral("Line"), ftPhone, 5004);
    const qint32 lone = add(QStringLiteral("Lone"), ftText, 0);
    // Custom ids start at 1000, well clear of the built-in ones used in these tests, which all
    // stay below 100.
    ASSERT_GE(text, 1000);
    TContact* c = Contacts->AddNew();
    c->SetFieldByID(1, QStringLiteral("Ann"));
    c->SetFieldByID(text, QStringLiteral("memo"));
    c->SetFieldByID(web, QStringLiteral("http://example.invalid/x"));
    c->SetFieldByID(mail, QStringLiteral("ann@example.invalid"));
    c->SetFieldByID(phone, QStringLiteral("555"));
    c->SetFieldByID(lone, QStringLiteral("never"));
    // The card starts with three leftovers: a property and a phone group whose numbers have no
    // pair, and a phone group whose suffix is no number.
    TCDContact* card = CardOf(QStringLiteral("FN:Ann\r\nX-VEXA.7777:old\r\nX-VEXA-9.TEL:1\r\nX-VEXA-abc.TEL:2\r\n"));
    Map->ContactToVCard(*c, *card);
    // The card carries the server id 5001, never the local one. The place depends on type and
    // content: text goes under X-VEXA-HTML, while the two internet fields part ways, the web
    // address into X-VEXA.5002 and the mail address into an e-mail entry of group X-VEXA-5003.
    EXPECT_NE(FindGroupedField(*card, QStringLiteral("X-VEXA-HTML"), QStringLiteral("5001")), nullptr);
    ASSERT_NE(FindGroupedField(*card, QStringLiteral("X-VEXA"), QStringLiteral("5002")), nullptr);
    EXPECT_EQ(GetPrefixedEMail(*card, QStringLiteral("X-VEXA-5003")), QStringLiteral("ann@example.invalid"));
    EXPECT_EQ(GetPrefixedPhone(*card, QStringLiteral("X-VEXA-5004"), 0), QStringLiteral("555"));
    // Unpaired: the old property and the unpaired phone group are gone; a group that is no number stays.
    EXPECT_EQ(FindGroupedField(*card, QStringLiteral("X-VEXA"), QStringLiteral("7777")), nullptr);
    EXPECT_EQ(IndexOfPrefixedPhone(*card, QStringLiteral("X-VEXA-9"), 0), -1);
    // Looked up as ABC because parsing has upper-cased the group that was given as abc.
    EXPECT_GE(IndexOfPrefixedPhone(*card, QStringLiteral("X-VEXA-ABC"), 0), 0);
    // Without a pair there is no server id to write the value under, so it must not appear
    // anywhere in the text.
    EXPECT_FALSE(card->GetvCard().contains(QStringLiteral("never")));

    TContact* read = Contacts->AddNew();
    // The way back runs through the same pairs: 5001 on the card leads to the local id of Memo.
    Map->VCardToContact(*Reread(*card), *read);
    EXPECT_EQ(read->GetFieldByID(text), QStringLiteral("memo"));
    EXPECT_EQ(read->GetFieldByID(web), QStringLiteral("http://example.invalid/x"));
    EXPECT_EQ(read->GetFieldByID(mail), QStringLiteral("ann@example.invalid"));
    EXPECT_EQ(read->GetFieldByID(phone), QStringLiteral("555"));
    EXPECT_EQ(read->GetFieldByID(lone), QString());
}

TEST_F(ContactMappingTest, damagedPropertiesAreSkippedAndTheRestIsRead) {
    TCDContact* card = CardOf(QStringLiteral("FN:Ann Berg\r\nX-VEXA.abc:1\r\nX-VEXA-HTML.x1:2\r\n"
                                             "X-VEXA-REMINDER.zz:1;2;3;4;5;6\r\nX-VEXA-ANNIVERSARY:soon\r\n"
                                             "TITLE:Boss\r\n"));
    TContact* c = Contacts->AddNew();
    ASSERT_NO_THROW(Map->VCardToContact(*card, *c));
    // TITLE stands behind the four damaged lines, so its arrival shows that reading went on past
    // them.
    EXPECT_EQ(c->GetFieldByID(22), QStringLiteral("Boss"));
    EXPECT_EQ(c->GetFieldByID(60), QString());
    int skipped = 0;
    for (const QString& l : LogLines)
        if (l.startsWith(QLatin1String("SkipProperty")) && l.contains(QLatin1String("card-1.vcf"))) ++skipped;
    // One log line for each damaged property: the suffixes abc, x1 and zz are no field numbers,
    // and soon is no day number.
    EXPECT_EQ(skipped, 4);
}

TEST_F(ContactMappingTest, reminderValuesKeepTheirQuotingOverARoundTrip) {
    const QStringList items{QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("/snd/a b.wav"),
                            QStringLiteral("1"), QStringLiteral("Call \"Bob\"; now"), QString()};
    const QString joined = JoinReminderItems(items);
    // Items with blanks, quotes or semicolons are wrapped in quotes, and inner quotes are doubled.
    // The empty sixth item leaves only the closing semicolon, and splitting must still return six
    // items, or the program slot would be lost.
    EXPECT_EQ(joined, QStringLiteral("3;1;\"/snd/a b.wav\";1;\"Call \"\"Bob\"\"; now\";"));
    EXPECT_EQ(SplitReminderItems(joined), items);

    // Through a stored contact and its card into a second contact.
    TContact* c = Contacts->AddNew();
    c->SetFieldByID(1, QStringLiteral("Ann"));
    c->SetFieldByID(15, ContactDateToStr(TDateTime::EncodeDate(1980, 6, 10)));
    // Stored first because the reminder below is attached by the contact's item id and field
    // number 15.
    c->Store(false);
    {
        TContFieldReminder r(*DB, c->idItem(), 15);
        r.SetTime(TDateTime::EncodeDate(1980, 6, 10));
        r.SetSoundType(1);
        r.SetSoundFile(QStringLiteral("/snd/a b.wav"));
        r.SetMessageType(1);
        r.SetMessageText(QStringLiteral("Call \"Bob\"; now"));
        r.SetRunProgram(QStringLiteral("/bin/true"));
        // The 3 is the lead in days. It travels as the first item and shows again at the end of
        // the test.
        r.Store(3, false, false);
    }
    TCDContact* card = NewCard();
    Map->ContactToVCard(*c, *card);
    TVCardField* p = FindGroupedField(*card, QStringLiteral("X-VEXA-REMINDER"), QStringLiteral("15"));
    ASSERT_NE(p, nullptr);
    // The card field holds its value as a list of pieces. Joining them restores the full text, so
    // that SplitReminderItems can divide it by its quotes; the message contains a semicolon of its
    // own.
    const QStringList sent = SplitReminderItems(p->Values.Items.join(u';'));
    ASSERT_EQ(sent.size(), 6);
    EXPECT_EQ(sent[0], QStringLiteral("3"));
    EXPECT_EQ(sent[4], QStringLiteral("Call \"Bob\"; now"));
    EXPECT_EQ(sent[5], QStringLiteral("/bin/true"));

    TContact* d = Contacts->AddNew();
    d->SetFieldByID(1, QStringLiteral("Bob"));
    // The target also needs an item id before the read, as its reminder is saved under that id.
    d->Store(false);
    Map->VCardToContact(*Reread(*card), *d);
    TContFieldReminder got(*DB, d->idItem(), 15);
    // Loaded from the database through a new object, although d was not stored again after the
    // read: VCardToContact saves the reminder itself.
    got.Load();
    EXPECT_EQ(got.MessageText(), QStringLiteral("Call \"Bob\"; now"));
    EXPECT_EQ(got.SoundFile(), QStringLiteral("/snd/a b.wav"));
    // A program to start is never taken from the server.
    EXPECT_EQ(got.RunProgram(), QString());
    EXPECT_TRUE(LogHas(QStringLiteral("SkipRunProgram")));
    // The birthday on 10 June less the lead of 3 days gives 7 June. The year is left unchecked.
    const QDate shown = got.Time().ToQDate();
    EXPECT_EQ(shown.month(), 6);
    EXPECT_EQ(shown.day(), 7);
}

TEST_F(ContactMappingTest, privateReadOnlyNotesAndTagsTravel) {
    TContact* c = Contacts->AddNew();
    c->SetFieldByID(1, QStringLiteral("Ann"));
    c->SetFieldByID(99, QStringLiteral("plain"));
    c->SetStatus(isPrivate);
    c->SetTags(QStringLiteral("red, blue"));
    TCDContact* card = NewCard();
    Map->ContactToVCard(*c, *card);
    EXPECT_EQ(card->GetOtherValue(QStringLiteral("X-VEXA-PRIVATE")), QStringLiteral("1"));
    // Plain notes alone produce no HTML property; it appears only after rich notes are set below.
    EXPECT_EQ(card->FindOtherField(QStringLiteral("X-VEXA-NOTESHTML")), nullptr);
    c->SetNotesHTML(QStringLiteral("<b>bold</b> plain"));
    Map->ContactToVCard(*c, *card);
    EXPECT_NE(card->FindOtherField(QStringLiteral("X-VEXA-NOTESHTML")), nullptr);
    TContact* read = Contacts->AddNew();
    Map->VCardToContact(*Reread(*card), *read);
    EXPECT_EQ(read->GetStatus(), isPrivate);
    // Compared with what the source contact returns, not with the literal given to SetTags, so the
    // spelling of the separators is not fixed here.
    EXPECT_EQ(read->GetTags(), c->GetTags());
    EXPECT_TRUE(read->GetNotesHTML().contains(QStringLiteral("<b>bold</b>")));
    // Public again when the flag is gone.
    c->SetStatus(isPublic);
    Map->ContactToVCard(*c, *card);
    // The target is still private from the first read, so a card without the flag must actively
    // reset the status.
    Map->VCardToContact(*Reread(*card), *read);
    EXPECT_NE(read->GetStatus(), isPrivate);
}

TEST_F(ContactMappingTest, photoTypeFollowsThePictureAndAnEmptyPictureRemovesIt) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The picture is encoded in memory, so the test needs no image file and knows the format that
    // the photo type has to report.
    image.save(&buffer, "PNG");
    TPicture picture;
    picture.LoadFromData(png);
    TContact* c = Contacts->AddNew();
    c->SetFieldByID(1, QStringLiteral("Ann"));
    c->SetPicture(&picture);
    TCDContact* card = NewCard();
    Map->ContactToVCard(*c, *card);
    ASSERT_NE(card->Photo(), nullptr);
    EXPECT_EQ(card->Photo()->ObjectType, QStringLiteral("PNG"));
    TContact* read = Contacts->AddNew();
    Map->VCardToContact(*Reread(*card), *read);
    ASSERT_NE(read->GetPicture(), nullptr);
    EXPECT_TRUE(read->GetPicture()->HasGraphic());
    c->SetPicture(nullptr);
    // The card still holds the photo from the first write, so an absent picture has to delete it.
    Map->ContactToVCard(*c, *card);
    EXPECT_EQ(card->Photo(), nullptr);
    // A photo that is no picture: logged, the picture stays.
    TCDContact* bad = CardOf(QStringLiteral("FN:Ann\r\nPHOTO;ENCODING=b;TYPE=PNG:bm90IGFuIGltYWdl\r\n"));
    Map->VCardToContact(*bad, *read);
    EXPECT_TRUE(LogHas(QStringLiteral("SetPictureError")));
    // The contact keeps the picture it got from the earlier card: a failed decode must not clear
    // it.
    EXPECT_TRUE(read->GetPicture()->HasGraphic());
}

TEST_F(ContactMappingTest, groupsCarryKindParentOrderAndPairedMembers) {
    TContact* member = Contacts->AddNew();
    member->SetFieldByID(1, QStringLiteral("Ann"));
    member->Store(false);
    TContact* loner = Contacts->AddNew();
    loner->SetFieldByID(1, QStringLiteral("Lone"));
    loner->Store(false);
    // Pairs are keyed by a hash of the card's file name, which is also kept as text. Only Ann gets
    // one; Lone stays without.
    ContactPairs->Add(TextHash64(QStringLiteral("uid-ann.vcf")), member->idItem(), 0, QStringLiteral("uid-ann.vcf"), QString());
    auto* parent = static_cast<TContactGroup*>(Groups->AddNew());
    parent->SetFieldByID(80, QStringLiteral("Top"));
    // The parent is stored before its id is used, both for its pair and as the parent of Friends.
    parent->Store(false);
    GroupPairs->Add(TextHash64(QStringLiteral("top.vcf")), parent->idItem(), 0, QStringLiteral("top.vcf"), QString());
    auto* g = static_cast<TContactGroup*>(Groups->AddNew());
    g->SetFieldByID(80, QStringLiteral("Friends"));
    g->SetidParent(parent->idItem());
    g->SetIndex(3);
    g->Store(false);
    g->AddContact(QString::number(member->idItem()));
    g->AddContact(QString::number(loner->idItem()));
    // Members are stored in a step of their own, after the group itself has been stored.
    g->StoreContacts(false);
    TCDContact* card = NewCard(QStringLiteral("g.vcf"));
    Map->ContactGroupToVCard(*g, *card);
    EXPECT_TRUE(IsGroupVCard(*card));
    EXPECT_EQ(card->FormattedName, QStringLiteral("Friends"));
    // The parent travels under its card name, since a local id would mean nothing in another
    // database.
    EXPECT_EQ(card->GetOtherValue(QStringLiteral("X-VEXA-IDPARENT")), QStringLiteral("top.vcf"));
    EXPECT_EQ(card->GetOtherValue(QStringLiteral("X-VEXA-INDEX")), QStringLiteral("3"));
    const QString text = card->GetvCard();
    // The member reference is the paired file name without its ending: uid-ann.vcf becomes
    // urn:uuid:uid-ann.
    EXPECT_TRUE(text.contains(QStringLiteral("X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:uid-ann\r\n"))) << text.toStdString();
    // Two members were added but one is written, because Lone has no pair and so no name on the
    // server.
    EXPECT_EQ(text.count(QStringLiteral("X-ADDRESSBOOKSERVER-MEMBER")), 1);

    // Read into a new group: a member without a pair and an unpaired parent drop out.
    TCDContact* in = CardOf(QStringLiteral("FN:Friends\r\nX-ADDRESSBOOKSERVER-KIND:group\r\n"
                                           "X-ADDRESSBOOKSERVER-MEMBER:URN:UUID:uid-ann\r\n"
                                           "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:nobody\r\n"
                                           "X-ADDRESSBOOKSERVER-MEMBER:\r\nX-VEXA-IDPARENT:gone.vcf\r\n"
                                           "X-VEXA-INDEX:x\r\n"));
    auto* r = static_cast<TContactGroup*>(Groups->AddNew());
    Map->VCardToContactGroup(*in, *r);
    EXPECT_EQ(r->GetFieldByID(80), QStringLiteral("Friends"));
    EXPECT_EQ(r->GetidParent(), 0);
    // An index that is no number leaves the position at 0 and does not stop the members from being
    // read.
    EXPECT_EQ(r->Index(), 0);
    // The prefix is accepted in upper case, and uid-ann is matched to the pair of uid-ann.vcf,
    // which yields Ann's local id. The unknown and the empty member are dropped without a trace in
    // the list.
    EXPECT_EQ(r->GetContacts(), QStringList{QString::number(member->idItem())});
    // A group without a name is never sent.
    auto* unnamed = static_cast<TContactGroup*>(Groups->AddNew());
    TCDContact* empty = NewCard(QStringLiteral("u.vcf"));
    Map->ContactGroupToVCard(*unnamed, *empty);
    EXPECT_FALSE(empty->ToStore());
}

TEST_F(ContactMappingTest, aFullContactReadIntoASecondDatabaseEqualsTheFirst) {
    TContact* c = Contacts->AddNew();
    const qint32 ids[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 16, 18, 19, 21, 22, 24, 25, 26, 27, 31, 37, 40, 43, 49, 51, 55, 58, 63, 99};
    // Additional names are a list on the card: blanks there separate names.
    for (const qint32 id : ids)
        c->SetFieldByID(id, id == 16 ? QStringLiteral("x16") : QStringLiteral("x%1 ;,\\ \"q\"").arg(id));
    c->SetFieldByID(15, ContactDateToStr(TDateTime::EncodeDate(1975, 2, 3)));
    TCDContact* card = NewCard();
    Map->ContactToVCard(*c, *card);
    auto other = Connect(QStringLiteral("SYSDBA"));
    TContactList second(*other);
    TWDLinkList links{QStringLiteral("second")};
    QStringList synced;
    // This mapping gets no pair lists and no log, which shows that the built-in fields travel
    // without either.
    TContactMapping map2(*other, links, synced);
    TContact* read = second.AddNew();
    map2.VCardToContact(*Reread(*card), *read);
    // The reference is what the first contact returns, so any change its setter made to the text
    // does not count against the mapping.
    for (const qint32 id : ids) EXPECT_EQ(read->GetFieldByID(id), c->GetFieldByID(id)) << id;
    EXPECT_EQ(read->GetFieldByID(15), c->GetFieldByID(15));
}

TEST_F(ContactMappingTest, repeatedGroupedPropertiesKeepTheFirstAndLoseTheRestOnWrite) {
    TContactFieldList& fields = Contacts->Fields();
    const qsizetype at = fields.AddField(QStringLiteral("Code"), ftInternet);
    ASSERT_GE(at, 0);
    const qint32 local = fields.Get(at)->idField();
    FieldPairs->Add(6001, local, 0, QString(), QString());
    // Groups in any case: the reader upper-cases them.
    TCDContact* card = CardOf(QStringLiteral("FN:Ann\r\nx-vexa.6001:11\r\nX-VEXA.6001:22\r\n"));
    TContact* c = Contacts->AddNew();
    Map->VCardToContact(*card, *c);
    EXPECT_EQ(c->GetFieldByID(local), QStringLiteral("11"));
    c->SetFieldByID(local, QStringLiteral("33"));
    // Written onto the card that still has both lines: the first must change to 33 and the second
    // must go, or the next read would meet two competing values.
    Map->ContactToVCard(*c, *card);
    const QString text = card->GetvCard();
    // Counts by the part behind the group, so a leftover would be found whatever the case of its
    // group name.
    EXPECT_EQ(text.count(QStringLiteral(".6001:")), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(".6001:33")));
}

TEST_F(ContactMappingTest, itemLinksInRichNotesTravelAsLinkNumbers) {
    TContact* c = Contacts->AddNew();
    c->SetFieldByID(1, QStringLiteral("Ann"));
    c->SetFieldByID(99, QStringLiteral("see"));
    const QString link = QStringLiteral("vexa://test/todos/42");
    c->SetNotesHTML(QStringLiteral("<a href=\"%1\">see</a>").arg(link));
    TCDContact* card = NewCard();
    Map->ContactToVCard(*c, *card);
    const QString sent = card->GetOtherValue(QStringLiteral("X-VEXA-NOTESHTML"));
    // Guards the next check, which an empty text would pass without proving anything.
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_FALSE(sent.contains(link)) << sent.toStdString();
    // The link is registered under the card's ID, and the card text carries its number instead.
    // Reading needs the same list and the same ID to restore it, which is why Reread keeps the
    // name.
    EXPECT_GE(Links.IndexOfLink(card->ID(), link), 0);
    TContact* read = Contacts->AddNew();
    Map->VCardToContact(*Reread(*card), *read);
    EXPECT_TRUE(read->GetNotesHTML().contains(link)) << read->GetNotesHTML().toStdString();
}
