// vCard cards without and with the program database: the card reader on
// 2.1, 3.0 and 4.0 fixtures and bad input, the writer against the document
// checks, a contact with every field through a card and back, and the
// address-book converters (slots, custom fields, iCloud's variants, groups,
// reminders, categories).
#include "core/formats/VCardContact.h"
#include "core/formats/VCardMapping.h"
#include "core/formats/VCardSlots.h"
#include "core/formats/tests/VCardDBFixture.h"
#include "core/formats/tests/VCardDocumentChecks.h"
#include "core/db/DB.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ModuleViews.h"
#include "core/items/Reminder.h"
#include "core/items/SyncInfo.h"
#include "core/platform/VexaError.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "core/utils/Picture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

using vexatest::TinyPng;
using vexatest::VCardDBTest;

namespace {

// --- The card text without a database ------------------------------------------------------

TEST(VCardText, splitsAtEndWithoutRegardToCaseAndKeepsNestedAgentCardsWhole) {
    // Four starts and three ends: a card with an agent's card inside, a lower-case card with bare
    // LF line ends, and a last card that never ends. Text before the first card is ignored and the
    // unfinished card is dropped, which leaves two.
    const QString text = QStringLiteral(
        "garbage before\r\n"
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN:One;A\r\nAGENT:\r\nBEGIN:VCARD\r\nVERSION:2.1\r\nN:Agent;X\r\n"
        "END:VCARD\r\nTEL:1\r\nEND:VCARD\r\n"
        "begin:vcard\nversion:3.0\nn:Two;B\nfn:B Two\nend:vcard\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Three;C\r\n");
    const QStringList cards = SplitVCards(text);
    ASSERT_EQ(cards.size(), 2);
    // TEL stands after the agent's END:VCARD, so it is in the first card only if the split counts
    // the nesting and does not stop at the first end.
    EXPECT_TRUE(cards[0].contains(QStringLiteral("TEL:1")));
    TCDContactList book;
    book.LoadFromText(text);
    ASSERT_EQ(book.ContactCount(), 2);
    // The agent's name is not the outer card's.
    EXPECT_EQ(book.GetContact(0)->LastName, QStringLiteral("One"));
    ASSERT_EQ(book.GetContact(0)->PhoneNumbersCount(), 1);
    EXPECT_EQ(book.GetContact(0)->GetPhoneNumber(0)->Number, QStringLiteral("1"));
    EXPECT_EQ(book.GetContact(1)->FormattedName, QStringLiteral("B Two"));
    EXPECT_EQ(book.GetContact(1)->VCardVersion, QStringLiteral("3.0"));
}

TEST(VCardText, escapesRoundTripThroughSplitting) {
    // The text has one of each special character. Backslash, comma and line break are escaped,
    // while the semicolon stays as it is; the document checks allow a bare ";" in such text values
    // for the same reason.
    const QString text = QStringLiteral("a\\b, c; d\ne");
    const QString escaped = EscapeVCardText(text);
    EXPECT_EQ(escaped, QStringLiteral("a\\\\b\\, c; d\\ne"));
    // A line break comes back as written: one LF, not CR LF.
    EXPECT_EQ(UnescapeVCardText(escaped), text);
    EXPECT_EQ(EscapeVCardText(QStringLiteral("d\r\ne")), QStringLiteral("d\\ne"));
    // An escaped ";" keeps its component whole.
    const TVCardField field(QStringLiteral("X-A:x\\;y;z"));
    EXPECT_EQ(field.Values.Items, (QStringList{QStringLiteral("x;y"), QStringLiteral("z")}));
}

TEST(VCardText, fileTextFollowsTheByteOrderMarkElseUtf8ElseWindows1252) {
    const QString name = QStringLiteral("Zoë “Ünal”");
    struct TCase {
        const char* What;
        QByteArray Bytes;
    };
    // Builds both UTF-16 forms by hand, byte order mark first. Every character of the name is a
    // single code unit, so ë (U+00EB) becomes EB 00 in one and 00 EB in the other.
    QByteArray le("\xFF\xFE"), be("\xFE\xFF");
    for (const QChar c : name) {
        le += char(c.unicode() & 0xFF);
        le += char(c.unicode() >> 8);
        be += char(c.unicode() >> 8);
        be += char(c.unicode() & 0xFF);
    }
    // The last case has no mark and is not valid UTF-8, because EB must not be followed by a
    // blank. Its bytes 93 and 94 are curly quotes in Windows-1252 but control characters in
    // Latin-1, so the case tells those two apart.
    const TCase cases[] = {
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF") + name.toUtf8()},
        {"UTF-8", name.toUtf8()},
        {"UTF-16 LE", le},
        {"UTF-16 BE", be},
        {"Windows-1252", QByteArray("Zo\xEB \x93\xDCnal\x94")},
    };
    for (const TCase& c : cases) EXPECT_EQ(DecodeVCardFileText(c.Bytes), name) << c.What;
}

TEST(VCardText, badPropertiesAreDroppedOrKeptAsTheyStandAndTheCardKept) {
    // Sized to pass the limit whatever the division by 3 loses: every 4 characters decode to 3
    // bytes. With a limit of 10 this would be (3 + 2) * 4 = 20 characters, or 15 bytes.
    const QByteArray big((VCardMaxInlineObject / 3 + 2) * 4, 'A');
    const QString text = QStringLiteral(
                             "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Keep;Me\r\n"
                             "NOTE;ENCODING=QUOTED-PRINTABLE:broken =ZZ escape\r\n"
                             "PHOTO;ENCODING=b;TYPE=PNG:not*base64!\r\n"
                             "this line has no colon\r\n"
                             "TITLE;CHARSET=KOI8-X;ENCODING=QUOTED-PRINTABLE:Gr=FC=DFe\r\n"
                             "ORG;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller\r\n"
                             "LOGO;ENCODING=b;TYPE=PNG:") +
                         QString::fromLatin1(big) + QStringLiteral("\r\nEND:VCARD\r\n");
    TCDContactList book;
    book.LoadFromText(text);
    ASSERT_EQ(book.ContactCount(), 1);
    TCDContact& card = *book.GetContact(0);
    EXPECT_EQ(card.LastName, QStringLiteral("Keep"));
    EXPECT_EQ(card.Notes, QStringLiteral("broken =ZZ escape")) << "broken quoted-printable passes unchanged";
    EXPECT_EQ(card.Photo(), nullptr);
    EXPECT_EQ(card.Logo(), nullptr) << "over the inline object limit";
    // Bytes not declared UTF-8 are Windows-1252.
    EXPECT_EQ(card.Title, QStringLiteral("Grüße"));
    EXPECT_EQ(card.Organization, QStringLiteral("Müller"));
    // The line without a colon is kept as a field of its own, its text taken as the name in upper
    // case. The count of 1 also shows that the dropped PHOTO and LOGO left nothing among the other
    // fields.
    ASSERT_EQ(card.OtherFieldsCount(), 1);
    EXPECT_EQ(card.GetOtherField(0)->FieldName, QStringLiteral("THIS LINE HAS NO COLON"));
    // The broken objects are gone from the card written.
    const QString written = card.GetvCard();
    EXPECT_FALSE(written.contains(QStringLiteral("PHOTO")));
    EXPECT_FALSE(written.contains(QStringLiteral("LOGO")));
}

TEST(VCardText, writtenLinesAreFoldedAt75OctetsBetweenCharacters) {
    TCDContactList book;
    TCDContact& card = *book.NewContact();
    card.LastName = QStringLiteral("Ünal");
    card.FirstName = QStringLiteral("Zoë");
    card.FormattedName = QStringLiteral("Zoë Ünal");
    QString note;
    // One round is 15 octets in UTF-8, or 16 with the comma escaped, made of characters of one to
    // four octets. Over 60 rounds the 75-octet limit falls at changing places, also inside
    // characters, where a fold must move back.
    for (int i = 0; i < 60; ++i) note += QStringLiteral("äöü€😀, ");
    note.chop(1); // the value is read trimmed
    card.Notes = note;
    card.UID = QStringLiteral("17");
    const QByteArray bytes = card.GetvCardBytes();
    const vexatest::TVCardDocument doc = vexatest::CheckVCardDocument(bytes);
    EXPECT_TRUE(doc.Errors.isEmpty()) << Errors(doc);
    // Reading the bytes again shows that the folds and the comma escapes are undone without loss;
    // the check above looks only at the form of the lines.
    TCDContactList again;
    again.LoadFromText(QString::fromUtf8(bytes));
    ASSERT_EQ(again.ContactCount(), 1);
    EXPECT_EQ(again.GetContact(0)->Notes, note);
}
} // namespace

// --- Cards and contacts on the database ----------------------------------------------------

TEST_F(VCardDBTest, readsVersion21WithQuotedPrintableBareTypesAndGroups) {
    TContactList list(*DB);
    // Covers what version 2.1 writes differently: bare types without TYPE=, quoted-printable
    // values with a charset of their own, and a group in front of the property name.
    TContact* c = Read(list, QStringLiteral(
        "BEGIN:VCARD\r\n"
        "VERSION:2.1\r\n"
        "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen\r\n"
        "FN:Jürgen Müller\r\n"
        "TEL;HOME;VOICE:+49 30 111\r\n"
        "TEL;CELL:+49 170 222\r\n"
        "TEL;WORK;FAX:+49 30 333\r\n"
        "item1.EMAIL;INTERNET:juergen@example.org\r\n"
        "ADR;WORK;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:;;Hauptstra=DFe 5;K=F6ln;NRW;50667;Deutschland\r\n"
        "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=WINDOWS-1252:First line=0D=0A=\r\n"
        "second =80 line\r\n"
        "END:VCARD\r\n"));
    EXPECT_EQ(c->GetFieldByID(1), QStringLiteral("Jürgen"));
    EXPECT_EQ(c->GetFieldByID(2), QStringLiteral("Müller"));
    EXPECT_EQ(c->GetFieldByID(4), QStringLiteral("+49 30 111"));
    EXPECT_EQ(c->GetFieldByID(3), QStringLiteral("+49 170 222"));
    EXPECT_EQ(c->GetFieldByID(5), QStringLiteral("juergen@example.org"));
    // The first two ADR components are empty here, so the street is the third. =DF and =F6 are
    // single ISO-8859-1 bytes for ß and ö.
    EXPECT_EQ(c->GetFieldByID(27), QStringLiteral("Hauptstraße 5"));
    EXPECT_EQ(c->GetFieldByID(28), QStringLiteral("Köln"));
    EXPECT_EQ(c->GetFieldByID(29), QStringLiteral("NRW"));
    EXPECT_EQ(c->GetFieldByID(30), QStringLiteral("50667"));
    EXPECT_EQ(c->GetFieldByID(31), QStringLiteral("Deutschland"));
    // =0D=0A is a line break in the value, while the "=" at the line end only joins the next line.
    // The value keeps CR LF here, whereas an escaped \n is read as a bare LF. =80 is the euro sign
    // in Windows-1252.
    EXPECT_EQ(c->GetFieldByID(99), QStringLiteral("First line\r\nsecond € line"));
}

TEST_F(VCardDBTest, readsVersion30WithFoldedLinesEscapesAndBase64Photo) {
    const QByteArray png = TinyPng();
    QString photo = QString::fromLatin1(png.toBase64());
    QString folded;
    // Each piece of 60 characters gets its own CR LF and blank in front, the first one too, so the
    // PHOTO line itself ends right after its colon.
    for (qsizetype i = 0; i < photo.size(); i += 60) folded += QStringLiteral("\r\n ") + photo.mid(i, 60);
    TContactList list(*DB);
    TContact* c = Read(list, QStringLiteral(
        "BEGIN:VCARD\r\n"
        "VERSION:3.0\r\n"
        "N:Doe;Jane;Q.;Dr.;PhD\r\n"
        "FN:Dr. Jane Doe\r\n"
        "ORG:Acme\\, Inc.;Research\r\n"
        "TITLE:Head of R&D\\; Labs\r\n"
        "NOTE:A long note that was folded by the wri\r\n"
        " ter\\, and goes on\\nto a second line.\r\n"
        "\tTab-folded too.\r\n"
        "EMAIL;TYPE=INTERNET,WORK:jane@acme.example\r\n"
        "URL;TYPE=WORK:https\\://acme.example/jane\r\n"
        "BDAY:1980-03-05\r\n"
        "CATEGORIES:Work,VIP\r\n"
        "PHOTO;ENCODING=b;TYPE=PNG:") + folded + QStringLiteral("\r\nEND:VCARD\r\n"));
    EXPECT_EQ(c->GetFieldByID(1), QStringLiteral("Jane"));
    EXPECT_EQ(c->GetFieldByID(16), QStringLiteral("Q."));
    // Only an unescaped semicolon separates ORG components: the company keeps its escaped comma,
    // and Research goes to field 37.
    EXPECT_EQ(c->GetFieldByID(21), QStringLiteral("Acme, Inc."));
    EXPECT_EQ(c->GetFieldByID(37), QStringLiteral("Research"));
    EXPECT_EQ(c->GetFieldByID(22), QStringLiteral("Head of R&D; Labs"));
    // Unfolding removes the line break and exactly one blank or tab, so "wri" and "ter" join to
    // one word and nothing separates "line." from "Tab-folded".
    EXPECT_EQ(c->GetFieldByID(99), QStringLiteral("A long note that was folded by the writer, and goes on\nto a second line.Tab-folded too."));
    EXPECT_EQ(c->GetFieldByID(25), QStringLiteral("jane@acme.example"));
    EXPECT_EQ(c->GetFieldByID(26), QStringLiteral("https://acme.example/jane"));
    // The date comes out in the day-first format that the fixture sets; with other format settings
    // this text would differ.
    EXPECT_EQ(c->GetFieldByID(15), QStringLiteral("05/03/1980"));
    ASSERT_NE(c->GetPicture(), nullptr);
    // Compares the file bytes, not the pixels: the picture must keep the data it was given and not
    // encode it anew.
    EXPECT_EQ(c->GetPicture()->FileData(), png);
}

TEST_F(VCardDBTest, readsVersion40WithDataPhotoAndAnniversary) {
    const QByteArray png = TinyPng(qRgb(1, 2, 3));
    TContactList list(*DB);
    // Version 4.0 puts the types in one quoted list, the phone number behind a tel: scheme and the
    // photo in a data: URI. The reader has to take off each of these wrappers.
    TContact* c = Read(list, QStringLiteral(
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann Other\r\n"
        "TEL;VALUE=uri;TYPE=\"cell,voice\":tel:+1-555-0100\r\n"
        "EMAIL:ann@example.com\r\n"
        "ANNIVERSARY:20090808\r\n"
        "BDAY:--0412\r\n"
        "IMPP:xmpp:ann@example.com\r\n"
        "PHOTO:data:image/png;base64,") + QString::fromLatin1(png.toBase64()) + QStringLiteral("\r\nEND:VCARD\r\n"));
    EXPECT_EQ(c->GetFieldByID(3), QStringLiteral("+1-555-0100"));
    EXPECT_EQ(c->GetFieldByID(5), QStringLiteral("ann@example.com"));
    // --0412 is a date without a year, month before day, so it is shown in the fixture's dd/mm
    // format as 12/04.
    EXPECT_EQ(c->GetFieldByID(15), QStringLiteral("12/04"));
    // IMPP without X-SERVICE-TYPE names its service by the scheme.
    EXPECT_EQ(c->GetFieldByID(35), QStringLiteral("ann@example.com"));
    EXPECT_EQ(c->GetFieldByID(60), QStringLiteral("08/08/2009"));
    ASSERT_NE(c->GetPicture(), nullptr);
    EXPECT_EQ(c->GetPicture()->FileData(), png);
}

TEST_F(VCardDBTest, aContactWithEveryFieldGoesThroughItsCardUnchanged) {
    TContactList list(*DB);
    // The field name holds a semicolon, quotes and a comma. It travels in the card as text, so it
    // has to survive the escaping just as a value does.
    const qsizetype custom = list.Fields().AddField(QStringLiteral("Hobby; \"fun\", really"), ftText);
    ASSERT_GE(custom, 0);
    const qint32 customID = list.Fields().Get(custom)->idField();
    TContact* c = list.AddNew();
    QList<qint32> ids;
    // Goes through the list's own field definitions, so a field added to the program later is
    // tested without a change here. The two conditions leave the ids up to 63, then 77, and those
    // from 99 on.
    for (qsizetype i = 0; i < list.Fields().Count(); ++i) {
        const TContactField* f = list.Fields().Get(i);
        const qint32 id = f->idField();
        if (id >= 90 && id < 99) continue;
        // The computed fields are not carried.
        if (id > 63 && id < 99 && id != 77) continue;
        ids << id;
        QString value;
        // Date fields get day-first texts, field 15 with a year and the others without, so both
        // date forms go through the card.
        if (f->GetFieldType() == ftDate) value = id == 15 ? QStringLiteral("05/03/1980") : QStringLiteral("24/12");
        else if (id == 99) value = QStringLiteral("Notes: Zoë\\Ünal, a; b\nsecond line\nthird, ; line");
        // The middle names are a list of names, separated by blanks.
        else if (id == 16) value = QStringLiteral("Paul Maria");
        else value = QStringLiteral("Wert %1 — Zoë, Ünal; Ørsted €").arg(id);
        // The id is part of the general text, so a value that lands in the wrong field shows up as
        // a difference.
        c->SetFieldByID(id, value);
    }
    // Guards the loop above: if its conditions left the custom field out, the comparison further
    // down would pass without testing it.
    ASSERT_TRUE(ids.contains(customID));
    c->SetTags(QStringLiteral("Work,Family"));
    const QByteArray png = TinyPng();
    TPicture picture;
    picture.LoadFromData(png);
    c->SetPicture(&picture);
    list.Store(false);

    TCDContactList book;
    TCDContact& card = *book.NewContact();
    ContactToVCard(*c, card, VCardSyncPlain);
    const QByteArray bytes = card.GetvCardBytes();
    const vexatest::TVCardDocument doc = vexatest::CheckVCardDocument(bytes);
    EXPECT_TRUE(doc.Errors.isEmpty()) << Errors(doc) << "\n" << bytes.toStdString();

    // Reads into a new contact of a second list, so no value can be left over from the source
    // contact.
    TContactList other(*DB);
    TContact* back = Read(other, QString::fromUtf8(bytes));
    // Compares with what the source contact returns, not with the texts set above, so a change
    // made on setting a value counts on both sides.
    for (const qint32 id : ids)
        EXPECT_EQ(back->GetFieldByID(id), c->GetFieldByID(id)) << "field " << id;
    EXPECT_EQ(back->Subject(), c->Subject());
    ASSERT_NE(back->GetPicture(), nullptr);
    EXPECT_EQ(back->GetPicture()->FileData(), png);
}

TEST_F(VCardDBTest, theFormattedNameIsTheNamesAndACardWithoutNamesIsNotMarkedForStoring) {
    struct TCase {
        QString First, Last, Company, EMail, FN;
    };
    const TCase cases[] = {
        {QStringLiteral("Jo"), QStringLiteral("Ray"), QStringLiteral("Acme"), QString(), QStringLiteral("Jo Ray")},
        {QString(), QStringLiteral("Ray"), QString(), QString(), QStringLiteral("Ray")},
        {QString(), QString(), QStringLiteral("Acme"), QString(), QString()},
        {QString(), QString(), QString(), QStringLiteral("x@example.org"), QString()},
    };
    // The formatted name is built from first and last name only; neither the company nor the
    // e-mail address takes its place. ToStore follows it, so a card without a name stays unmarked.
    for (const TCase& t : cases) {
        TContactList list(*DB);
        TContact* c = list.AddNew();
        c->SetFieldByID(1, t.First);
        c->SetFieldByID(2, t.Last);
        c->SetFieldByID(21, t.Company);
        c->SetFieldByID(5, t.EMail);
        TCDContactList book;
        TCDContact& card = *book.NewContact();
        ContactToVCard(*c, card, VCardSyncPlain);
        EXPECT_EQ(card.FormattedName, t.FN);
        EXPECT_EQ(card.ToStore(), !t.FN.isEmpty()) << t.Company.toStdString();
        const vexatest::TVCardDocument doc = vexatest::CheckVCardDocument(card.GetvCardBytes());
        // The document checks demand exactly one FN, so cards without a name are left out.
        if (!t.FN.isEmpty()) EXPECT_TRUE(doc.Errors.isEmpty()) << Errors(doc);
    }
}


// --- The address-book converters ----------------------------------------------------------

namespace {

// Body has to end each of its lines with CR LF, because END:VCARD is put directly after it. The
// tests take their cards from the returned book, so it has to be kept as long as a card is in use.
std::unique_ptr<TCDContactList> BookOf(const QString& Body) {
    auto book = std::make_unique<TCDContactList>();
    book->LoadFromText(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\n") + Body + QStringLiteral("END:VCARD\r\n"));
    return book;
}

// A card written and read back as text.
std::unique_ptr<TCDContactList> Reread(TCDContact& Card) {
    // Where the result is used directly as an argument, the temporary book lives until that call
    // has returned, which is long enough for the card taken from it.
    auto book = std::make_unique<TCDContactList>();
    book->LoadFromText(Card.GetvCard());
    return book;
}

// Counts physical lines by their beginning. Continuation lines start with a blank and are not
// counted, and a property behind a group such as item1. is not found by its bare name.
qsizetype CountLines(const QString& Text, const QString& Start) {
    qsizetype n = 0;
    for (const QString& line : Text.split(QStringLiteral("\r\n")))
        if (line.startsWith(Start, Qt::CaseInsensitive)) ++n;
    return n;
}

} // namespace

TEST_F(VCardDBTest, slotsReadTheFirstPassingEntryAndWritingDropsLaterOnesAndEmptyValues) {
    TContactList list(*DB);
    auto book = BookOf(QStringLiteral("N:Berg;Ann;;;\r\nFN:Ann Berg\r\nTEL;TYPE=HOME:111\r\nTEL;TYPE=HOME:222\r\n"
                                      "EMAIL;TYPE=INTERNET:ann@example.org\r\nitem1.URL;TYPE=HOME:http://a.example\r\n"
                                      "item1.X-ABLABEL:_$!<HomePage>!$_\r\nNICKNAME:Annie\r\n"));
    // The same card is read and later written, so entries of the old text that the writer fails to
    // remove would still be found in the result.
    TCDContact& card = *book->GetContact(0);
    TContact* c = list.AddNew();
    VCardToContact(card, *c, nullptr, VCardSyncPlain);
    EXPECT_EQ(c->GetFieldByID(4), QStringLiteral("111")) << "the first home phone";
    EXPECT_EQ(c->GetFieldByID(5), QStringLiteral("ann@example.org")) << "an INTERNET-only e-mail";
    // The web page gets its meaning from the X-ABLABEL line that shares the group item1, so both
    // lines have to be understood together.
    EXPECT_EQ(c->GetFieldByID(51), QStringLiteral("http://a.example"));
    c->SetFieldByID(51, QString());
    ContactToVCard(*c, card, VCardSyncPlain);
    const QString text = card.GetvCard();
    // The card came with two home phones and the contact holds one field for them. Writing keeps
    // 111 and removes 222.
    EXPECT_EQ(CountLines(text, QStringLiteral("TEL")), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(":111")));
    // Field 5 took the INTERNET entry: it is written once, as the HOME one.
    EXPECT_EQ(CountLines(text, QStringLiteral("EMAIL")), 1) << text.toStdString();
    EXPECT_EQ(GetEMail(card, ematHome), QStringLiteral("ann@example.org"));
    // The emptied web page leaves with its label; the nickname is field 19.
    EXPECT_EQ(c->GetFieldByID(19), QStringLiteral("Annie"));
    EXPECT_FALSE(text.contains(QStringLiteral("URL")));
    EXPECT_FALSE(text.contains(QStringLiteral("X-ABLABEL")));
    EXPECT_TRUE(text.contains(QStringLiteral("NICKNAME:Annie")));
    EXPECT_FALSE(text.contains(QStringLiteral(":\r\n"))) << "no empty properties";
}

TEST_F(VCardDBTest, customFieldsTravelByNameAndAnEmptiedOneLeavesTheCard) {
    TContactList list(*DB);
    const qsizetype at = list.Fields().AddField(QStringLiteral("Shoe size"), ftText);
    ASSERT_GE(at, 0);
    list.Fields().Store(false);
    const qint32 local = list.Fields().Get(at)->idField();
    // The test rests on two different numbers: with equal ones it could not tell a match by name
    // from a match by number.
    ASSERT_NE(local, 10042);
    // X-VEXA.10042 carries the value and X-VEXA-FIELD.10042 the name of its field. The lines
    // ending in .home and .x have no number where one belongs; each must be logged and passed
    // over, and TITLE after them still be read.
    auto book = BookOf(QStringLiteral("N:Berg;Ann;;;\r\nFN:Ann Berg\r\nX-VEXA.10042:44\r\nX-VEXA-FIELD.10042:Shoe size\r\n"
                                      "X-VEXA.home:damaged\r\nX-VEXA-REMINDER.x:1;2;3\r\nTITLE:Boss\r\n"));
    TCDContact& card = *book->GetContact(0);
    QStringList log;
    TVCardMappingOptions options;
    // The callback holds a reference to log, so log has to live as long as options is used.
    options.Log = [&](const QString& Line) { log << Line; };
    TContact* c = list.AddNew();
    ASSERT_NO_THROW(VCardToContact(card, *c, nullptr, VCardSyncPlain, options));
    EXPECT_EQ(c->GetFieldByID(local), QStringLiteral("44"));
    EXPECT_EQ(c->GetFieldByID(22), QStringLiteral("Boss")) << "the rest of the card is read";
    ASSERT_EQ(log.size(), 2) << log.join(u'|').toStdString();
    EXPECT_TRUE(log[0].contains(QStringLiteral("X-VEXA.home"), Qt::CaseInsensitive));
    EXPECT_TRUE(log[1].contains(QStringLiteral("X-VEXA-REMINDER.x"), Qt::CaseInsensitive));
    // Written back under this side's number; the other copy's number goes.
    ContactToVCard(*c, card, VCardSyncPlain, options);
    QString text = card.GetvCard();
    EXPECT_TRUE(text.contains(QStringLiteral("X-VEXA.%1:44").arg(local))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("X-VEXA-FIELD.%1:Shoe size").arg(local)));
    EXPECT_FALSE(text.contains(QStringLiteral("10042")));
    // An emptied field has to take both of its lines along, the value and the field name.
    c->SetFieldByID(local, QString());
    ContactToVCard(*c, card, VCardSyncPlain, options);
    text = card.GetvCard();
    EXPECT_FALSE(text.contains(QStringLiteral("X-VEXA.%1").arg(local)));
    EXPECT_FALSE(text.contains(QStringLiteral("X-VEXA-FIELD.%1").arg(local)));
    // A field missing here is made while the definitions may be edited.
    auto other = BookOf(QStringLiteral("FN:X Y\r\nN:Y;X;;;\r\nX-VEXA.10077:blue\r\nX-VEXA-FIELD.10077:Eye colour\r\n"
                                       "X-VEXA-10078.TEL:555\r\nX-VEXA-FIELD.10078:Pager 2\r\n"));
    // The contact gets fields the list does not have yet. The form of the line decides the type:
    // X-VEXA.10077 makes a text field, while a TEL in the group X-VEXA-10078 makes a phone field.
    TContact* d = list.AddNew();
    VCardToContact(*other->GetContact(0), *d, nullptr, VCardSyncPlain, options);
    const qsizetype eye = list.Fields().IndexOfField(QStringLiteral("Eye colour"), ftText, true);
    const qsizetype pager = list.Fields().IndexOfField(QStringLiteral("Pager 2"), ftPhone, true);
    ASSERT_GE(eye, 0);
    ASSERT_GE(pager, 0);
    // IndexOfField returns a position, which GetField takes; GetFieldByID would need the field's
    // id.
    EXPECT_EQ(d->GetField(eye), QStringLiteral("blue"));
    EXPECT_EQ(d->GetField(pager), QStringLiteral("555"));
}

TEST_F(VCardDBTest, aCustomBareEMailGoesAsAnEMailOfItsGroup) {
    struct TCase {
        const char* Text;
        bool EMail;
    };
    // An address needs something before the "@" and a dot inside the part after it. Blanks around
    // it do no harm, but a blank inside, a scheme such as mailto: or a dot at the very end makes
    // it plain text.
    const TCase cases[] = {{"a@b.c", true},          {" x.y@example.org ", true}, {"a@b.", false}, {"ab.c@d", false},
                           {"a b@c.d", false},       {"mailto:a@b.cd", false},    {"@b.c", false}};
    TContactList list(*DB);
    const qsizetype at = list.Fields().AddField(QStringLiteral("Private mail"), ftText);
    ASSERT_GE(at, 0);
    const qint32 id = list.Fields().Get(at)->idField();
    for (const TCase& t : cases) {
        TContact* c = list.AddNew();
        c->SetFieldByID(1, QStringLiteral("A"));
        c->SetFieldByID(id, QString::fromUtf8(t.Text));
        TCDContactList book;
        TCDContact& card = *book.NewContact();
        ContactToVCard(*c, card, VCardSyncPlain);
        // The e-mail is looked up by the group X-VEXA- and the field id, so a value that went out
        // as plain text gives an empty result here.
        EXPECT_EQ(!GetPrefixedEMail(card, QStringLiteral("X-VEXA-%1").arg(id)).isEmpty(), t.EMail) << t.Text;
    }
}

TEST_F(VCardDBTest, iCloudWritesInstantMessagingTwiceAndReadsItBackBare) {
    TContactList list(*DB);
    TContact* c = list.AddNew();
    c->SetFieldByID(1, QStringLiteral("Ann"));
    c->SetFieldByID(11, QStringLiteral("123456"));
    c->SetFieldByID(34, QStringLiteral("gg1"));
    TCDContactList book;
    TCDContact& card = *book.NewContact();
    // Written twice into the same card on purpose: the second pass must replace the lines of the
    // first, or the counts below would be 2.
    ContactToVCard(*c, card, VCardSynciCloud);
    ContactToVCard(*c, card, VCardSynciCloud);
    const QString text = card.GetvCard();
    EXPECT_EQ(CountLines(text, QStringLiteral("IMPP")), 1) << text.toStdString();
    // For this service the IMPP line names icq as its type but carries the aim: scheme in its
    // value, next to the older X-ICQ line with the bare number.
    EXPECT_TRUE(text.contains(QStringLiteral("X-SERVICE-TYPE=icq")));
    EXPECT_TRUE(text.contains(QStringLiteral("aim:123456")));
    EXPECT_EQ(CountLines(text, QStringLiteral("X-ICQ;")), 1);
    // Two types may be written as two parameters or as one list; both mean the same, so either
    // passes.
    EXPECT_TRUE(text.contains(QStringLiteral("X-ICQ;TYPE=HOME;TYPE=pref:123456\r\n")) ||
                text.contains(QStringLiteral("X-ICQ;TYPE=HOME,pref:123456\r\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("gg1"))) << "no Gadu-Gadu for iCloud";
    TContact* back = list.AddNew();
    // The number must come back without the scheme it was given for the IMPP line.
    VCardToContact(*Reread(card)->GetContact(0), *back, nullptr, VCardSynciCloud);
    EXPECT_EQ(back->GetFieldByID(11), QStringLiteral("123456"));
    // Emptied: the IMPP and its legacy copy go.
    c->SetFieldByID(11, QString());
    ContactToVCard(*c, card, VCardSynciCloud);
    EXPECT_FALSE(card.GetvCard().contains(QStringLiteral("123456")));
    // X-SERVICE-TYPE in any case; the value without its scheme.
    auto plain = BookOf(QStringLiteral("FN:A\r\nN:;A;;;\r\nIMPP;X-SERVICE-TYPE=JABBER:xmpp:ann.b\r\n"));
    TContact* p = list.AddNew();
    VCardToContact(*plain->GetContact(0), *p, nullptr, VCardSyncPlain);
    EXPECT_EQ(p->GetFieldByID(35), QStringLiteral("ann.b"));
}

TEST_F(VCardDBTest, anICloudPhotoOverTheLimitLeavesTheServerPhoto) {
    TContactList list(*DB);
    TContact* c = list.AddNew();
    c->SetFieldByID(1, QStringLiteral("Ann"));
    // Noise does not compress: the saved PNG is over 160,000 bytes.
    QImage image(300, 300, QImage::Format_RGB32);
    // A fixed start value gives the same picture on every run. The unsigned product wraps around,
    // and the shift by 8 leaves 24 bits, one byte for each colour.
    quint32 seed = 7;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) image.setPixel(x, y, (seed = seed * 1664525u + 1013904223u) >> 8);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The rest of the test means something only with a picture over the limit, so it stops here if
    // the PNG came out smaller.
    ASSERT_GE(png.size(), 160000);
    TPicture picture;
    picture.LoadFromData(png);
    c->SetPicture(&picture);
    const QByteArray server = TinyPng(qRgb(9, 9, 9));
    auto book = BookOf(QStringLiteral("FN:Ann\r\nPHOTO;ENCODING=b;TYPE=PNG:") + QString::fromLatin1(server.toBase64()) +
                       QStringLiteral("\r\n"));
    TCDContact& card = *book->GetContact(0);
    // The card already holds another photo. For iCloud the big picture is not written and the old
    // one has to stay; the plain write further down puts the same picture into the same card, so
    // only the size rule held it back.
    ContactToVCard(*c, card, VCardSynciCloud);
    ASSERT_NE(card.Photo(), nullptr);
    EXPECT_EQ(card.Photo()->Stream().data(), server);
    ContactToVCard(*c, card, VCardSyncPlain);
    EXPECT_EQ(card.Photo()->Stream().data(), png);
}

TEST_F(VCardDBTest, groupMembersCompareExactlyAndTheParentIsItsCardsUID) {
    TContactList contacts(*DB);
    TContactList groups(*DB, true);
    TContact* a = contacts.AddNew();
    a->SetFieldByID(1, QStringLiteral("Short"));
    TContact* b = contacts.AddNew();
    b->SetFieldByID(1, QStringLiteral("Long"));
    contacts.Store(false);
    auto book = std::make_unique<TCDContactList>();
    // Cards 0 and 1 are contacts, cards 2 to 4 the groups from top to bottom. The UID 12 is the
    // beginning of 1234, so a comparison by prefix or by part would take Short for a member as
    // well.
    book->LoadFromText(QStringLiteral(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:12\r\nFN:Short\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:1234\r\nFN:Long\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:g-top\r\nFN:Top\r\nX-ADDRESSBOOKSERVER-KIND:group\r\n"
        "X-ADDRESSBOOKSERVER-MEMBER:URN:UUID:1234\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:g-mid\r\nFN:Mid\r\nX-ADDRESSBOOKSERVER-KIND:group\r\n"
        "X-VEXA-IDPARENT:g-top\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:g-low\r\nFN:Low\r\nX-ADDRESSBOOKSERVER-KIND:group\r\n"
        "X-VEXA-IDPARENT:g-mid\r\nEND:VCARD\r\n"));
    TSyncInfoList contactPairs(*DB, stUnknown), groupPairs(*DB, stUnknown);
    // Each pair ties the hash of a card's UID to the id of a local item. The group functions use
    // these lists to get from a UID to the item and back.
    contactPairs.Add(TextHash64(QStringLiteral("12")), a->idItem(), QString(), QString());
    contactPairs.Add(TextHash64(QStringLiteral("1234")), b->idItem(), QString(), QString());
    // Three levels read in tree order: each parent is paired before its child.
    TContactGroup* read[3] = {};
    for (int k = 0; k < 3; ++k) {
        read[k] = static_cast<TContactGroup*>(groups.AddNew());
        VCardToGroup(*book->GetContact(2 + k), *read[k], *book, groupPairs, contactPairs);
        // Added before the next card is read, because that group finds its parent through this
        // list: g-mid needs the pair of g-top, and g-low that of g-mid.
        groupPairs.Add(TextHash64(book->GetContact(2 + k)->UID), read[k]->idItem(), QString(), QString());
    }
    EXPECT_EQ(read[0]->GetFieldByID(80), QStringLiteral("Top"));
    EXPECT_EQ(read[0]->idParent(), 0);
    EXPECT_EQ(read[1]->idParent(), read[0]->idItem());
    EXPECT_EQ(read[2]->idParent(), read[1]->idItem());
    // The member line has URN:UUID: in upper case, so the prefix must be recognised in any case;
    // the writer puts it in lower case, as tested below.
    EXPECT_EQ(read[0]->GetContacts(), QStringList{QString::number(b->idItem())}) << "\"12\" is no member of \"1234\"";
    // Writing back: the parent's card UID, and removing Long leaves nothing of Short's.
    read[0]->AddContact(QString::number(a->idItem()));
    read[0]->DeleteContact(QString::number(b->idItem()));
    TCDContact& top = *book->GetContact(2);
    GroupToVCard(*read[0], top, *book, groupPairs, contactPairs);
    QString text = top.GetvCard();
    EXPECT_EQ(CountLines(text, QStringLiteral("X-ADDRESSBOOKSERVER-MEMBER")), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:12\r\n")));
    EXPECT_TRUE(top.ToStore());
    TCDContact& low = *book->GetContact(4);
    // The card was loaded with its parent, so the value is cleared first; otherwise the old text
    // would satisfy the check even if the writer set nothing.
    low.SetOtherValue(QStringLiteral("X-VEXA-IDPARENT"), QString());
    GroupToVCard(*read[2], low, *book, groupPairs, contactPairs);
    EXPECT_EQ(low.GetOtherValue(QStringLiteral("X-VEXA-IDPARENT")), QStringLiteral("g-mid"));
    // A loop puts the group at the top.
    auto loop = BookOf(QStringLiteral("UID:g-top\r\nFN:Top\r\nX-ADDRESSBOOKSERVER-KIND:group\r\nX-VEXA-IDPARENT:g-low\r\n"));
    // The changed card names g-low as the parent of g-top. Going up from g-low leads over g-mid to
    // g-top itself, so the parent is refused and the id stays 0.
    VCardToGroup(*loop->GetContact(0), *read[0], *book, groupPairs, contactPairs);
    EXPECT_EQ(read[0]->idParent(), 0);
}

TEST_F(VCardDBTest, theBirthdayReminderTravelsBothWaysAndAReceivedProgramIsNotTaken) {
    TContactList list(*DB);
    TContact* c = list.AddNew();
    c->SetFieldByID(1, QStringLiteral("Ann"));
    c->SetFieldByID(15, QStringLiteral("05/03/1980"));
    list.Store(false);
    {
        TContFieldReminder r(*DB, c->idItem(), 15);
        // The reminder belongs to field 15, the birthday, and takes its time from the date in that
        // field.
        r.SetTime(StrToContactDate(c->GetFieldByID(15)));
        r.SetMessageText(QStringLiteral("Call; Ann"));
        r.SetRunProgram(QStringLiteral("/usr/bin/true"));
        r.Store(3, false, false);
    }
    TCDContactList book;
    TCDContact& card = *book.NewContact();
    ContactToVCard(*c, card, VCardSyncPlain);
    // The property name is split at its dot: X-VEXA-REMINDER is the prefix and 15, the field id,
    // the name. p points into the card and is used only until the card is written again.
    const TVCardField* p = nullptr;
    for (qsizetype i = 0; i < card.OtherFieldsCount(); ++i)
        if (card.GetOtherField(i)->FieldPrefix == u"X-VEXA-REMINDER" && card.GetOtherField(i)->FieldName == u"15")
            p = card.GetOtherField(i);
    ASSERT_NE(p, nullptr) << card.GetvCard().toStdString();
    // The message has a semicolon of its own. Six values, with the message whole at position 4,
    // show that it was escaped.
    ASSERT_EQ(p->Values.Count(), 6);
    EXPECT_EQ(p->Values.Get(0), QStringLiteral("3"));
    EXPECT_EQ(p->Values.Get(4), QStringLiteral("Call; Ann"));

    // Read into a new contact: stored first, its reminder set, the
    // program to run left out (it is not the local one).
    QStringList log;
    TVCardMappingOptions options;
    options.Log = [&](const QString& Line) { log << Line; };
    auto back = Reread(card);
    TContactList other(*DB);
    TContact* d = other.AddNew();
    VCardToContact(*back->GetContact(0), *d, nullptr, VCardSyncPlain, options);
    ASSERT_TRUE(d->GetIsStored());
    // Loads the reminder from the database by the item id, so the checks see what was stored, not
    // what the reading contact holds in memory.
    TContFieldReminder r(*DB, d->idItem(), 15);
    r.Load();
    EXPECT_NE(r.Time().Value(), 0);
    EXPECT_EQ(r.MessageText(), QStringLiteral("Call; Ann"));
    EXPECT_EQ(r.RunProgram(), QString());
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("SkipRunProgram")));
    // Sends the received reminder out once more into an empty card: the leading 3 must survive and
    // the property appear once.
    TCDContactList again;
    TCDContact& card2 = *again.NewContact();
    ContactToVCard(*d, card2, VCardSyncPlain);
    EXPECT_EQ(card2.GetvCard().count(QStringLiteral("X-VEXA-REMINDER.15:3;")), 1) << card2.GetvCard().toStdString();

    // A scratch item reads no reminder and is not stored.
    TContact* scratch = other.AddNew();
    // With Scratch set, the fields are still filled but nothing is stored, although the same card
    // made the contact above store itself and its reminder.
    TVCardMappingOptions scratchOptions;
    scratchOptions.Scratch = true;
    VCardToContact(*back->GetContact(0), *scratch, nullptr, VCardSyncPlain, scratchOptions);
    EXPECT_FALSE(scratch->GetIsStored());
    EXPECT_EQ(scratch->GetFieldByID(15), c->GetFieldByID(15));

    // Removed on one side: the writer drops the property, and the reader
    // leaves the other side's reminder as it was.
    TContFieldReminder none(*DB, c->idItem(), 15);
    // Storing with 0 removes the reminder, while the 3 above set one.
    none.Store(0, false, false);
    ContactToVCard(*c, card, VCardSyncPlain);
    EXPECT_FALSE(card.GetvCard().contains(QStringLiteral("X-VEXA-REMINDER")));
    // A card without the property does not mean that the reminder was removed, so the one read
    // earlier must still be there.
    VCardToContact(*Reread(card)->GetContact(0), *d, nullptr, VCardSyncPlain, options);
    TContFieldReminder kept(*DB, d->idItem(), 15);
    kept.Load();
    EXPECT_NE(kept.Time().Value(), 0);
}

TEST_F(VCardDBTest, categoriesSetTheMembershipsExceptOniCloud) {
    TContactList contacts(*DB);
    TContactList groups(*DB, true);
    // AddNew returns the list's general item type. The cast is not checked at run time and holds
    // because this list was opened with true, for groups.
    auto* old = static_cast<TContactGroup*>(groups.AddNew());
    old->SetFieldByID(80, QStringLiteral("Old"));
    auto* work = static_cast<TContactGroup*>(groups.AddNew());
    work->SetFieldByID(80, QStringLiteral("Work"));
    TContact* c = contacts.AddNew();
    c->SetFieldByID(1, QStringLiteral("Ann"));
    contacts.Store(false);
    const QString id = QString::number(c->idItem());
    old->AddContact(id);
    auto book = BookOf(QStringLiteral("FN:Ann\r\nN:;Ann;;;\r\nCATEGORIES:Work, ,Friends,,Work\r\n"));
    // The iCloud pass comes first because it must change nothing: the contact stays in Old and no
    // group is made. The second pass then starts from the same state.
    VCardToContact(*book->GetContact(0), *c, &groups, VCardSynciCloud);
    EXPECT_EQ(groups.Count(), 2) << "iCloud takes memberships from group cards";
    EXPECT_TRUE(old->GetContacts().contains(id));
    VCardToContact(*book->GetContact(0), *c, &groups, 23);
    // Of the entries "Work", a blank one, "Friends", an empty one and "Work" again, only Friends
    // is new. Two groups therefore become three, and the repeated name makes no second Work.
    ASSERT_EQ(groups.Count(), 3);
    // The categories are the full list of memberships: Old is not among them, so the contact
    // leaves it.
    EXPECT_FALSE(old->GetContacts().contains(id));
    EXPECT_TRUE(work->GetContacts().contains(id));
    auto* made = static_cast<TContactGroup*>(groups.Get(2));
    EXPECT_EQ(made->GetFieldByID(80), QStringLiteral("Friends"));
    EXPECT_TRUE(made->GetContacts().contains(id));
}

TEST_F(VCardDBTest, aThreeLevelGroupTreeGoesThroughCardsIntoASecondDatabase) {
    TContactList groups(*DB, true);
    TContactGroup* tree[3] = {};
    for (int k = 0; k < 3; ++k) {
        tree[k] = static_cast<TContactGroup*>(groups.AddNew());
        tree[k]->SetFieldByID(80, QStringLiteral("Level %1").arg(k));
        // The parent has to exist before its child can name it, hence the order from the top down.
        if (k > 0) tree[k]->SetidParent(tree[k - 1]->idItem());
    }
    // Each of these settings goes to one level only, so the checks at the end also see that the
    // other levels keep their defaults.
    tree[1]->SetIndex(4);
    tree[1]->SetExpanded(true);
    tree[2]->SetStatus(isPrivate);
    tree[2]->SetFieldByID(83, QStringLiteral("team@example.org"));
    groups.Store(false);
    // First copy: the cards made in tree order, each group paired with its card.
    TCDContactList book;
    TSyncInfoList pairs(*DB, stUnknown), contactPairs(*DB, stUnknown);
    for (TContactGroup* g : tree) {
        TCDContact& card = *book.NewContact();
        GroupToVCard(*g, card, book, pairs, contactPairs);
        // The UID is read after GroupToVCard has filled the card. The pair must be there before
        // the next round, where the child looks up its parent's UID.
        pairs.Add(TextHash64(card.UID), g->idItem(), QString(), QString());
    }
    EXPECT_TRUE(IsGroupVCard(*book.GetContact(0)));
    EXPECT_EQ(book.GetContact(0)->GetOtherValue(QStringLiteral("X-VEXA-IDPARENT")), QString());
    EXPECT_EQ(book.GetContact(1)->GetOtherValue(QStringLiteral("X-VEXA-IDPARENT")), book.GetContact(0)->UID);
    EXPECT_EQ(book.GetContact(2)->GetOtherValue(QStringLiteral("X-VEXA-IDPARENT")), book.GetContact(1)->UID);

    // The second copy reads the cards as text.
    TCDContactList server;
    QString text;
    for (qsizetype i = 0; i < book.ContactCount(); ++i) text += book.GetContact(i)->GetvCard();
    server.LoadFromText(text);
    ASSERT_EQ(server.ContactCount(), 3);
    const QString secondFile = FDir.filePath(QStringLiteral("groups.vexa"));
    // The second database is a copy of the template in the test's temporary folder, so it shares
    // no items with the first.
    ASSERT_TRUE(QFile::copy(TemplateFile(), secondFile));
    TDB second;
    second.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    second.Open(secondFile);
    {
        TContactList other(second, true);
        // The pairs start empty here: the item ids of the first database mean nothing in this one,
        // and the tree has to be rebuilt from the UIDs in the cards alone.
        TSyncInfoList otherPairs(second, stUnknown), otherContacts(second, stUnknown);
        TContactGroup* read[3] = {};
        for (int k = 0; k < 3; ++k) {
            read[k] = static_cast<TContactGroup*>(other.AddNew());
            VCardToGroup(*server.GetContact(k), *read[k], server, otherPairs, otherContacts);
            otherPairs.Add(TextHash64(server.GetContact(k)->UID), read[k]->idItem(), QString(), QString());
        }
        for (int k = 0; k < 3; ++k) EXPECT_EQ(read[k]->GetFieldByID(80), tree[k]->GetFieldByID(80));
        EXPECT_EQ(read[0]->idParent(), 0);
        EXPECT_EQ(read[1]->idParent(), read[0]->idItem());
        EXPECT_EQ(read[2]->idParent(), read[1]->idItem());
        EXPECT_EQ(read[1]->Index(), 4);
        EXPECT_TRUE(read[1]->Expanded());
        EXPECT_FALSE(read[0]->Expanded());
        EXPECT_EQ(read[2]->GetStatus(), isPrivate);
        EXPECT_EQ(read[0]->GetStatus(), isPublic);
        EXPECT_EQ(read[2]->GetFieldByID(83), QStringLiteral("team@example.org"));
    }
    // The lists that use this database were declared in the block above, so they are gone before
    // it is closed.
    second.Close();
}

TEST_F(VCardDBTest, aPhotoThatIsNoPictureIsLoggedAndTheRestRead) {
    TContactList list(*DB);
    auto book = BookOf(QStringLiteral("FN:Ann\r\nN:;Ann;;;\r\nPHOTO;ENCODING=b;TYPE=JPEG:") +
                       QString::fromLatin1(QByteArray("this is no picture at all").toBase64()) +
                       QStringLiteral("\r\nTITLE:Boss\r\n"));
    // The photo is valid Base64, so it passes the card reader and fails only when a picture is
    // made of it. That must give one log line and no exception, and TITLE, which comes after the
    // photo, must still arrive.
    QStringList log;
    TVCardMappingOptions options;
    options.Log = [&](const QString& Line) { log << Line; };
    TContact* c = list.AddNew();
    ASSERT_NO_THROW(VCardToContact(*book->GetContact(0), *c, nullptr, VCardSyncPlain, options));
    EXPECT_EQ(log, QStringList{QStringLiteral("SetPictureError")});
    EXPECT_FALSE(c->HasPicture());
    EXPECT_EQ(c->GetFieldByID(22), QStringLiteral("Boss"));
}
