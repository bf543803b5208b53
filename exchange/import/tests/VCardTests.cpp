// vCard cards and files on the program database: the card reader on 2.1,
// 3.0 and 4.0 fixtures and bad input, the writer against the document
// checks, a contact with every field through a card and back, and the file
// import (duplicate choices, one transaction), export and attachments.
#include "core/db/DB.h"
#include "core/items/Attachment.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/MemoryStream.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ModuleViews.h"
#include "core/items/Reminder.h"
#include "core/items/SyncInfo.h"
#include "core/utils/LangText.h"
#include "core/utils/Hashes.h"
#include "exchange/import/vcard/VCardSlots.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/platform/VexaError.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/Picture.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "exchange/import/tests/VCardDocumentChecks.h"
#include "exchange/import/vcard/VCardContact.h"
#include "exchange/import/vcard/VCardFiles.h"
#include "exchange/import/vcard/VCardMapping.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace {

// Encodes a 4 by 3 image of one colour as PNG in memory. The buffer writes straight into the byte
// array it was given, so the array is complete once the save returns. A different colour gives
// different bytes, which lets a test tell the contact's picture from another one by comparing file
// data.
QByteArray TinyPng(QRgb Color = qRgb(200, 30, 60)) {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Joins the checker's messages with line feeds for the failure output of the test macros. An empty
// list gives an empty string, so it can be streamed whether or not the check passed.
std::string Errors(const vexatest::TVCardDocument& Doc) {
    return Doc.Errors.join(u'\n').toStdString();
}

// --- The card text without a database ------------------------------------------------------

TEST(VCardText, splitsAtEndWithoutRegardToCaseAndKeepsNestedAgentCardsWhole) {
    // Four BEGIN lines give two cards. The agent card sits inside the first one with its own END,
    // the second is in lower case with bare LF line ends, and the last has no END and so does not
    // count. The text before the first BEGIN belongs to no card.
    const QString text = QStringLiteral(
        "garbage before\r\n"
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN:One;A\r\nAGENT:\r\nBEGIN:VCARD\r\nVERSION:2.1\r\nN:Agent;X\r\n"
        "END:VCARD\r\nTEL:1\r\nEND:VCARD\r\n"
        "begin:vcard\nversion:3.0\nn:Two;B\nfn:B Two\nend:vcard\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Three;C\r\n");
    const QStringList cards = SplitVCards(text);
    ASSERT_EQ(cards.size(), 2);
    // TEL:1 stands after the agent's END. A splitter that ended the outer card at the first END it
    // met would lose this line, so finding it shows that nested BEGIN and END lines are paired.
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
    const QString text = QStringLiteral("a\\b, c; d\ne");
    // The backslash doubles, the comma gets a backslash and the line feed becomes a backslash and
    // an n. The semicolon stays bare: this function escapes the text of one value, and a semicolon
    // is not among the characters it changes.
    const QString escaped = EscapeVCardText(text);
    EXPECT_EQ(escaped, QStringLiteral("a\\\\b\\, c; d\\ne"));
    // A line break comes back as written: one LF, not CR LF.
    EXPECT_EQ(UnescapeVCardText(escaped), text);
    // CR LF and LF both turn into the same escape, so a text with CR LF comes back from a card
    // with LF alone. Code that compares such texts after a round trip has to allow for this.
    EXPECT_EQ(EscapeVCardText(QStringLiteral("d\r\ne")), QStringLiteral("d\\ne"));
    // An escaped ";" keeps its component whole.
    const TVCardField field(QStringLiteral("X-A:x\\;y;z"));
    EXPECT_EQ(field.Values.Items, (QStringList{QStringLiteral("x;y"), QStringLiteral("z")}));
}

TEST(VCardText, fileTextFollowsTheByteOrderMarkElseUtf8ElseWindows1252) {
    // The curly quotes matter as much as the letters. In Windows-1252 they are the bytes 93 and
    // 94, which ISO-8859-1 reserves for control characters, so decoding the last case as Latin-1
    // would give the letters right and the quotes wrong.
    const QString name = QStringLiteral("Zoë “Ünal”");
    struct TCase {
        const char* What;
        QByteArray Bytes;
    };
    // Both arrays start with their byte order mark and then take each UTF-16 unit in two halves.
    // The left quote, U+201C, goes into the first as 1C 20 and into the second as 20 1C. No
    // character here needs a surrogate pair, so one unit is one character.
    QByteArray le("\xFF\xFE"), be("\xFE\xFF");
    for (const QChar c : name) {
        le += char(c.unicode() & 0xFF);
        le += char(c.unicode() >> 8);
        be += char(c.unicode() >> 8);
        be += char(c.unicode() & 0xFF);
    }
    // The last entry is not valid UTF-8: EB opens a three-byte sequence but a blank follows. That
    // is what sends the decoder on to Windows-1252. When changing these literals, note that a hex
    // escape swallows every hex digit after it, so a letter from a to f must not follow one
    // directly.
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
    // Four base64 characters stand for three bytes, so this is over the limit by characters and by
    // decoded bytes. With a limit of 1000, 1000 / 3 + 2 is 335, which makes 1340 characters or
    // 1005 bytes. The two extra groups make up for what the integer division cuts off.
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
    // One card carries all the bad lines together, with good ones between them, so the checks
    // below also show that a bad property does not stop the reading of those after it.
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
    // The same letter in two encodings: C3 BC is read as one ü because the line declares UTF-8,
    // while the single byte FC in TITLE became ü through the Windows-1252 fallback for its unknown
    // character set.
    EXPECT_EQ(card.Organization, QStringLiteral("Müller"));
    // The line without a colon is kept as a property whose name is the whole line in upper case.
    // The count of one also shows that the rejected photo and logo did not slip into the other
    // fields, from where they would be written out again.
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
    // One round is 15 octets in UTF-8 (2+2+2+3+4+1+1), or 16 once its comma is escaped. As 75 is
    // no multiple of 16, the fold points move through the group and come to lie inside characters
    // of two, three and four octets. The emoji is also a surrogate pair in a QString, which must
    // not be halved either.
    for (int i = 0; i < 60; ++i) note += QStringLiteral("äöü€😀, ");
    note.chop(1); // the value is read trimmed
    card.Notes = note;
    card.UID = QStringLiteral("17");
    const QByteArray bytes = card.GetvCardBytes();
    // The bytes are checked as they would go to a file, because line length is counted in octets.
    // Reading them back afterwards shows that unfolding restores the note without a gained or lost
    // blank.
    const vexatest::TVCardDocument doc = vexatest::CheckVCardDocument(bytes);
    EXPECT_TRUE(doc.Errors.isEmpty()) << Errors(doc);
    TCDContactList again;
    again.LoadFromText(QString::fromUtf8(bytes));
    ASSERT_EQ(again.ContactCount(), 1);
    EXPECT_EQ(again.GetContact(0)->Notes, note);
}

// --- Cards and contacts on the database ----------------------------------------------------

class VCardDBTest : public vexatest::ItemDBTest {
protected:
    // The formats set here decide the date texts in the tests: with day before month and a slash,
    // 5 March 1980 reads 05/03/1980, and a date without a year reads as day and month. The old
    // settings are kept before anything can fail, because TearDown puts them back even when the
    // assertion on the folder stops the test.
    void SetUp() override {
        ItemDBTest::SetUp();
        SetLangTexts({{179, QStringLiteral("Me")},
                      {83, QStringLiteral("Information")},
                      {1010, QStringLiteral("Importing contacts...")},
                      {1020, QStringLiteral("Exporting contacts...")},
                      {1704, QStringLiteral("Import is complete.")},
                      {1745, QStringLiteral("Import the contacts of %s?")},
                      {1706, QStringLiteral("Imported:")}});
        FOldFormat = *FormatSettings();
        TFormatSettings fs = FOldFormat;
        fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        fs.NoYearFormat = QStringLiteral("dd/mm");
        fs.DateSeparator = QLatin1Char('/');
        SetFormatSettings(fs);
        ASSERT_TRUE(FDir.isValid());
    }
    // The hooks are lambdas that often capture a test's local variables by reference, so one left
    // in place would point to dead variables in the next test. The base class goes last, mirroring
    // SetUp, where it goes first.
    void TearDown() override {
        SetVCardDuplicateChoiceHook({});
        SetFormatSettings(FOldFormat);
        ItemDBTest::TearDown();
    }

    // Opening for writing empties an existing file, so a test may use one name again and again.
    // The file closes when the function returns, which puts the bytes on disk before an import
    // opens the path.
    QString WriteFile(const QString& Name, const QByteArray& Bytes) {
        const QString path = FDir.filePath(Name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Bytes);
        return path;
    }
    // A contact read from the card text through the mapping.
    TContact* Read(TContactList& List, const QString& Text) {
        // The contact belongs to the caller's list and is not stored here. A text without a card
        // fails the expectation but still returns an empty contact, so the caller's own checks
        // fail in turn instead of using a null pointer. No group list is passed, so categories in
        // the text do not touch groups.
        TCDContactList book;
        book.LoadFromText(Text);
        EXPECT_EQ(book.ContactCount(), 1);
        TContact* contact = List.AddNew();
        if (book.ContactCount() > 0) VCardToContact(*book.GetContact(0), *contact, nullptr, VCardSyncPlain);
        return contact;
    }
    // Stores one contact and returns its id. The field numbers used throughout the tests show
    // here: 1 is the first name, 2 the last name, 21 the company, 4 the home phone and 99 the
    // notes. The list ends with the function, so tests load the contact again by the id.
    qint64 StoredContact(const QString& First, const QString& Last, const QString& Company,
                         const QString& Phone = QString(), const QString& Notes = QString()) {
        TContactList list(*DB);
        TContact* c = list.AddNew();
        c->SetFieldByID(1, First);
        c->SetFieldByID(2, Last);
        c->SetFieldByID(21, Company);
        c->SetFieldByID(4, Phone);
        c->SetFieldByID(99, Notes);
        list.Store(false);
        return c->idItem();
    }
    // The last name fills %1 and the first name %2, since N has the last name in front while FN
    // turns them round: Jo and Ray give N:Ray;Jo;;; and FN:Jo Ray. Values go in as they are, so
    // one with a comma, semicolon or line break would have to be escaped by the caller. Empty
    // optional values leave out their line.
    static QString Card(const QString& First, const QString& Last, const QString& Company,
                        const QString& Phone = QString(), const QString& Notes = QString()) {
        QString text = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:%1;%2;;;\r\nFN:%2 %1\r\n").arg(Last, First);
        if (!Company.isEmpty()) text += QStringLiteral("ORG:%1\r\n").arg(Company);
        if (!Phone.isEmpty()) text += QStringLiteral("TEL;TYPE=HOME:%1\r\n").arg(Phone);
        if (!Notes.isEmpty()) text += QStringLiteral("NOTE:%1\r\n").arg(Notes);
        return text + QStringLiteral("END:VCARD\r\n");
    }
    // Loads a new list on each call, so the counts come from the rows in the database and not from
    // objects a test still holds in memory.
    std::unique_ptr<TContactList> Live() {
        auto list = std::make_unique<TContactList>(*DB);
        list->LoadAll();
        return list;
    }
    // The last constructor argument turns the list to the deleted contacts. Comparing this count
    // before and after an import shows whether an update put a copy of the earlier contact there.
    qsizetype TrashCount() {
        TContactList trash(*DB, false, false, true);
        trash.LoadAll();
        return trash.Count();
    }

    TFormatSettings FOldFormat;
    QTemporaryDir FDir;
};

TEST_F(VCardDBTest, readsVersion21WithQuotedPrintableBareTypesAndGroups) {
    TContactList list(*DB);
    // A 2.1 card writes its types bare, as in TEL;CELL, and names a character set per line. The
    // same kind of letter therefore comes in three ways: C3 BC under UTF-8, DF and F6 under
    // ISO-8859-1, and 80 for the euro sign under Windows-1252. The e-mail has a group prefix,
    // which must not hide the property.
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
    EXPECT_EQ(c->GetFieldByID(27), QStringLiteral("Hauptstraße 5"));
    EXPECT_EQ(c->GetFieldByID(28), QStringLiteral("Köln"));
    EXPECT_EQ(c->GetFieldByID(29), QStringLiteral("NRW"));
    EXPECT_EQ(c->GetFieldByID(30), QStringLiteral("50667"));
    EXPECT_EQ(c->GetFieldByID(31), QStringLiteral("Deutschland"));
    // The encoded 0D 0A is the line break of the note; the equals sign at the end of the line is a
    // soft break that disappears with the real line end after it. So one CR LF remains, not two,
    // and unlike the escape in a 3.0 card it stays CR LF.
    EXPECT_EQ(c->GetFieldByID(99), QStringLiteral("First line\r\nsecond € line"));
}

TEST_F(VCardDBTest, readsVersion30WithFoldedLinesEscapesAndBase64Photo) {
    const QByteArray png = TinyPng();
    QString photo = QString::fromLatin1(png.toBase64());
    QString folded;
    // Cuts the base64 text into pieces of 60 characters, each behind a line end and a blank. The
    // first piece also starts on a continuation line, so the PHOTO line itself ends at its colon
    // and the value comes wholly from unfolding.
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
    EXPECT_EQ(c->GetFieldByID(21), QStringLiteral("Acme, Inc."));
    EXPECT_EQ(c->GetFieldByID(37), QStringLiteral("Research"));
    EXPECT_EQ(c->GetFieldByID(22), QStringLiteral("Head of R&D; Labs"));
    // Unfolding removes the line end and exactly one blank or tab. That joins "wri" and "ter", and
    // it leaves no gap before "Tab-folded", because the tab was the fold mark and not part of the
    // text.
    EXPECT_EQ(c->GetFieldByID(99), QStringLiteral("A long note that was folded by the writer, and goes on\nto a second line.Tab-folded too."));
    // The WORK type sends this address to field 25, the business e-mail, while an address without
    // it goes to field 5. The INTERNET type in the same list has no say in the choice.
    EXPECT_EQ(c->GetFieldByID(25), QStringLiteral("jane@acme.example"));
    EXPECT_EQ(c->GetFieldByID(26), QStringLiteral("https://acme.example/jane"));
    EXPECT_EQ(c->GetFieldByID(15), QStringLiteral("05/03/1980"));
    ASSERT_NE(c->GetPicture(), nullptr);
    EXPECT_EQ(c->GetPicture()->FileData(), png);
}

TEST_F(VCardDBTest, readsVersion40WithDataPhotoAndAnniversary) {
    const QByteArray png = TinyPng(qRgb(1, 2, 3));
    TContactList list(*DB);
    // The 4.0 forms differ from the older ones: the types stand in one quoted list with a comma
    // inside, the phone is a URI whose tel: is to be dropped, and the photo is a data URI without
    // an ENCODING parameter. The card has no N at all.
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
    // The two dashes stand for the year that is not given, so 0412 is month 04 and day 12. The
    // contact shows it in the format without a year, day first.
    EXPECT_EQ(c->GetFieldByID(15), QStringLiteral("12/04"));
    // IMPP without X-SERVICE-TYPE names its service by the scheme.
    EXPECT_EQ(c->GetFieldByID(35), QStringLiteral("ann@example.com"));
    EXPECT_EQ(c->GetFieldByID(60), QStringLiteral("08/08/2009"));
    ASSERT_NE(c->GetPicture(), nullptr);
    EXPECT_EQ(c->GetPicture()->FileData(), png);
}

TEST_F(VCardDBTest, aContactWithEveryFieldGoesThroughItsCardUnchanged) {
    TContactList list(*DB);
    const qsizetype custom = list.Fields().AddField(QStringLiteral("Hobby; \"fun\", really"), ftText);
    // The field's name holds a semicolon, quotes and a comma, characters with a meaning in a card.
    // It travels in the card next to the value, so it needs escaping just as the value does.
    ASSERT_GE(custom, 0);
    const qint32 customID = list.Fields().Get(custom)->idField();
    TContact* c = list.AddNew();
    QList<qint32> ids;
    for (qsizetype i = 0; i < list.Fields().Count(); ++i) {
        const TContactField* f = list.Fields().Get(i);
        const qint32 id = f->idField();
        // Together the two conditions let through the ids up to 63, then 77, and from 99 on, which
        // takes in the notes and the custom field. A new field in the range from 64 to 98 is left
        // out of this test until it is named here.
        if (id >= 90 && id < 99) continue;
        // The computed fields are not carried.
        if (id > 63 && id < 99 && id != 77) continue;
        ids << id;
        QString value;
        // The birthday gets a full date and the other date fields one without a year, so that both
        // forms pass through the card. The text values mix commas, semicolons and letters outside
        // ASCII, and the notes add line breaks and a backslash.
        if (f->GetFieldType() == ftDate) value = id == 15 ? QStringLiteral("05/03/1980") : QStringLiteral("24/12");
        else if (id == 99) value = QStringLiteral("Notes: Zoë\\Ünal, a; b\nsecond line\nthird, ; line");
        // The middle names are a list of names, separated by blanks.
        else if (id == 16) value = QStringLiteral("Paul Maria");
        else value = QStringLiteral("Wert %1 — Zoë, Ünal; Ørsted €").arg(id);
        c->SetFieldByID(id, value);
    }
    // Guards the test itself: if the filter above dropped the custom field, the comparison at the
    // end would pass without having looked at it.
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

    TContactList other(*DB);
    TContact* back = Read(other, QString::fromUtf8(bytes));
    // Each field is compared with what the first contact returns, not with the text that was set,
    // so any change made on setting a field does not count as a loss in the card. The ids are the
    // same on both sides because both lists work on one database.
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
    // A name is the first and last name, joined by a blank when both are there. A company or an
    // e-mail address alone does not stand in for it: FN stays empty, and the writer then leaves
    // the card unmarked for storing.
    const TCase cases[] = {
        {QStringLiteral("Jo"), QStringLiteral("Ray"), QStringLiteral("Acme"), QString(), QStringLiteral("Jo Ray")},
        {QString(), QStringLiteral("Ray"), QString(), QString(), QStringLiteral("Ray")},
        {QString(), QString(), QStringLiteral("Acme"), QString(), QString()},
        {QString(), QString(), QString(), QStringLiteral("x@example.org"), QString()},
    };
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
        // FN is mandatory in a vCard from 3.0 on, so the document checks are applied just to the
        // cards that have a name.
        if (!t.FN.isEmpty()) EXPECT_TRUE(doc.Errors.isEmpty()) << Errors(doc);
    }
}

TEST_F(VCardDBTest, sameNameAndSameContentCompareTheirFieldsExactly) {
    TContactList list(*DB);
    TContact* a = list.AddNew();
    TContact* b = list.AddNew();
    for (TContact* c : {a, b}) {
        c->SetFieldByID(1, QStringLiteral("Jo"));
        c->SetFieldByID(2, QStringLiteral("Ray"));
        c->SetFieldByID(21, QStringLiteral("Acme"));
    }
    EXPECT_TRUE(SameContactName(*a, *b));
    EXPECT_TRUE(SameContactContent(*a, *b));
    // The content comparison looks at a chosen set of fields, so two contacts can count as the
    // same although these two differ. Adding a field to that set makes more pairs similar instead
    // of identical in an import.
    b->SetFieldByID(11, QStringLiteral("icq:1"));  // messengers are not compared
    b->SetFieldByID(25, QStringLiteral("w@x.y"));  // nor the business e-mail
    EXPECT_TRUE(SameContactContent(*a, *b));
    // A different phone makes the content differ while the name still agrees. This is the state
    // the import treats as a similar pair, which it can merge, as opposed to an identical one.
    b->SetFieldByID(4, QStringLiteral("555"));
    EXPECT_FALSE(SameContactContent(*a, *b));
    EXPECT_TRUE(SameContactName(*a, *b));
    // The company is part of the name comparison, so "acme" and "Acme" are two different contacts
    // even with equal first and last names.
    b->SetFieldByID(21, QStringLiteral("acme"));
    EXPECT_FALSE(SameContactName(*a, *b)) << "case counts";
}

TEST_F(VCardDBTest, mergeCopiesOnlyValuesThatAreThere) {
    const qint64 id = StoredContact(QStringLiteral("Jo"), QStringLiteral("Ray"), QStringLiteral("Acme"),
                                    QStringLiteral("555-1"), QStringLiteral("old notes"));
    TContactList existing(*DB);
    existing.Load(QString::number(id));
    ASSERT_EQ(existing.Count(), 1);
    TContactList fresh(*DB);
    TContact* c = fresh.AddNew();
    c->SetFieldByID(1, QStringLiteral("Jo"));
    c->SetFieldByID(2, QStringLiteral("Ray"));
    c->SetFieldByID(21, QStringLiteral("Acme"));
    c->SetFieldByID(3, QStringLiteral("555-home"));
    // The time decides which side wins where both have a value. Here the new contact is the later
    // one, so it would win; the result shows that an empty value loses even then.
    c->SetLastChanged(TDateTime(existing.Get(0)->LastChanged().Value() + 1));
    // The new contact is later, but its empty phone and notes do not clear the existing ones.
    EXPECT_TRUE(MergeContact(*c, *existing.Get(0)));
    EXPECT_EQ(existing.Get(0)->GetFieldByID(3), QStringLiteral("555-home"));
    EXPECT_EQ(existing.Get(0)->GetFieldByID(4), QStringLiteral("555-1"));
    EXPECT_EQ(existing.Get(0)->GetFieldByID(99), QStringLiteral("old notes"));
    // The return value tells whether the existing contact changed. On the second call field 3
    // already holds the same number, so there is nothing to report and a caller can spare itself
    // the storing.
    EXPECT_FALSE(MergeContact(*c, *existing.Get(0))) << "nothing left to copy";
    // An older new contact fills only what is empty.
    c->SetFieldByID(4, QStringLiteral("555-new"));
    c->SetFieldByID(22, QStringLiteral("Boss"));
    // The time is taken relative to what the existing contact now says, so the new one is surely
    // older. Phone 555-1 therefore stays against 555-new, while field 22 is empty on the existing
    // side and takes "Boss".
    c->SetLastChanged(TDateTime(existing.Get(0)->LastChanged().Value() - 10));
    EXPECT_TRUE(MergeContact(*c, *existing.Get(0)));
    EXPECT_EQ(existing.Get(0)->GetFieldByID(4), QStringLiteral("555-1"));
    EXPECT_EQ(existing.Get(0)->GetFieldByID(22), QStringLiteral("Boss"));
}

TEST_F(VCardDBTest, theDuplicateChoicesSkipAddOrUpdate) {
    struct TCase {
        // Similar: the second card has an existing contact's name and a new
        // phone; otherwise it is a new contact like the third.
        bool Similar;
        int Choice;
        int Result;
        qsizetype Added;
        qsizetype Trashed;
    };
    // Each row is one import of three cards, of which Ann is identical to a stored contact and Cy
    // is new. Choice 0 skips every paired card, 1 adds all three, and 2 merges the similar ones.
    // In the last row Ann has nothing to merge, Bob is updated and Cy added: the result is 2, one
    // live contact more, and one copy in the trash.
    const TCase cases[] = {{false, 0, 2, 2, 0}, {false, 1, 3, 3, 0}, {false, 2, 2, 2, 0},
                           {true, 0, 1, 1, 0},  {true, 1, 3, 3, 0},  {true, 2, 2, 1, 1}};
    int run = 0;
    for (const TCase& t : cases) {
        SCOPED_TRACE(testing::Message() << "similar " << t.Similar << ", choice " << t.Choice);
        // The runs share one database, so each gets its own last name. With the same name,
        // contacts left by an earlier run would pair with the new cards and change the number of
        // pairs.
        const QString tag = QStringLiteral("Run%1").arg(++run);
        StoredContact(QStringLiteral("Ann"), tag, QStringLiteral("Acme"), QStringLiteral("1"));
        // Bob is stored without a phone. The card with the same name and phone 777 is then similar
        // but not identical, and whether 777 turns up in this contact shows if a merge took place.
        const qint64 near = StoredContact(QStringLiteral("Bob"), tag, QString());
        const qsizetype liveBefore = Live()->Count(), trashBefore = TrashCount();
        const QString file = WriteFile(QStringLiteral("three.vcf"),
                                       (Card(QStringLiteral("Ann"), tag, QStringLiteral("Acme"), QStringLiteral("1")) +
                                        Card(t.Similar ? QStringLiteral("Bob") : QStringLiteral("Di"), tag, QString(),
                                             QStringLiteral("777")) +
                                        Card(QStringLiteral("Cy"), tag, QString()))
                                           .toUtf8());
        int asked = 0;
        // The hook stands in for the question to the user. It is told the number of pairs,
        // identical and similar together, so 2 when Bob's card is in the file and 1 when only
        // Ann's pairs. Returning true goes on with the choice it set.
        SetVCardDuplicateChoiceHook([&](int Pairs, int& Choice) {
            asked = Pairs;
            Choice = t.Choice;
            return true;
        });
        EXPECT_EQ(ImportVCardFiles(*DB, {file}, 0, 1), t.Result);
        EXPECT_EQ(asked, t.Similar ? 2 : 1);
        EXPECT_EQ(Live()->Count() - liveBefore, t.Added);
        EXPECT_EQ(TrashCount() - trashBefore, t.Trashed);
        TContactList check(*DB);
        check.Load(QString::number(near));
        ASSERT_EQ(check.Count(), 1);
        EXPECT_EQ(check.Get(0)->GetFieldByID(4), t.Similar && t.Choice == 2 ? QStringLiteral("777") : QString());
        if (t.Trashed) {
            TContactList trash(*DB, false, false, true);
            trash.LoadAll();
            ASSERT_GT(trash.Count(), 0);
            // The merged contact keeps its id, and its earlier state goes to the trash as a new
            // row. That is why the id found here must differ from the stored one and the phone
            // must still be empty.
            TContact* copy = trash.Get(trash.Count() - 1);
            EXPECT_EQ(copy->GetFieldByID(1), QStringLiteral("Bob"));
            EXPECT_NE(copy->idItem(), near);
            EXPECT_EQ(copy->GetFieldByID(4), QString()) << "the copy keeps the state before the merge";
        }
    }
}

TEST_F(VCardDBTest, theProgressBoxStepsAsideWhileTheDuplicateQuestionIsOpen) {
    bool shown = false;
    int opened = 0;
    TStatusWindow window;
    window.Open = [&](const TStatusPtr&, bool) {
        shown = true;
        ++opened;
    };
    window.Close = [&] { shown = false; };
    window.Visible = [&] { return shown; };
    const TStatusWindow previous = SetStatusWindow(window);
    StoredContact(QStringLiteral("Ann"), QStringLiteral("Same"), QString());
    const QString file = WriteFile(QStringLiteral("aside.vcf"),
                                   (Card(QStringLiteral("Ann"), QStringLiteral("Same"), QString()) +
                                    Card(QStringLiteral("Cy"), QStringLiteral("New"), QString())).toUtf8());
    // The first pass imports Cy, so in the second pass both cards have a stored twin. The question
    // comes up in either case, and the box has to return after an answer as well as after a
    // cancel.
    for (bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered" : "cancelled");
        ShowStatus(QStringLiteral("Importing"), 2, false);
        ASSERT_TRUE(StatusWindowVisible());
        // Starts as true, so the check below fails also when the hook is not called at all.
        bool shownWhileAsked = true;
        SetVCardDuplicateChoiceHook([&](int, int& Choice) {
            shownWhileAsked = StatusWindowVisible();
            Choice = 0;
            return answered;
        });
        ImportVCardFiles(*DB, {file}, 0, 1);
        EXPECT_FALSE(shownWhileAsked);
        EXPECT_TRUE(StatusWindowVisible()) << "the run's box is back";
        const TStatusPtr status = FindStatus(StatusThreadID());
        ASSERT_TRUE(status);
        EXPECT_EQ(status->Title(), QStringLiteral("Importing"));
        HideStatus();
    }
    // Each of the two passes opens the box twice: once through ShowStatus and once when it comes
    // back after the question.
    EXPECT_EQ(opened, 4);
    SetStatusWindow(previous);
}

TEST_F(VCardDBTest, cancellingTheChoiceImportsNothing) {
    StoredContact(QStringLiteral("Ann"), QStringLiteral("Same"), QString());
    const QString file = WriteFile(QStringLiteral("one.vcf"),
                                   (Card(QStringLiteral("Ann"), QStringLiteral("Same"), QString()) +
                                    Card(QStringLiteral("Cy"), QStringLiteral("New"), QString())).toUtf8());
    // Returning false from the hook cancels the whole run. The result is -1, which a caller can
    // tell from 0, an import that found nothing to add, and Cy is not stored either, although his
    // card has no duplicate.
    SetVCardDuplicateChoiceHook([](int, int&) { return false; });
    EXPECT_EQ(ImportVCardFiles(*DB, {file}, 0, 1), -1);
    EXPECT_EQ(Live()->Count(), 1);
}

TEST_F(VCardDBTest, twoNewContactsOfOneExistingNameFormOnePair) {
    StoredContact(QStringLiteral("Ann"), QStringLiteral("Same"), QString(), QStringLiteral("1"));
    TContactList existing(*DB);
    existing.LoadAll();
    TContactList fresh(*DB);
    // Both new contacts have the name of the stored Ann, but phones 2 and 3 against her 1. No pair
    // can be identical, and an existing contact that has found its partner is not offered to the
    // second one.
    for (const char* phone : {"2", "3"}) {
        TContact* c = fresh.AddNew();
        c->SetFieldByID(1, QStringLiteral("Ann"));
        c->SetFieldByID(2, QStringLiteral("Same"));
        c->SetFieldByID(4, QString::fromLatin1(phone));
    }
    const TVCardDuplicatePairs pairs = FindDuplicateContacts(fresh, existing);
    EXPECT_TRUE(pairs.Identical.isEmpty());
    // A pair is written as the id of the new contact, an equals sign and the id of the existing
    // one. The new contact has its id already, although it is not stored yet.
    EXPECT_EQ(pairs.Similar, QStringList{QString::number(fresh.Get(0)->idItem()) + u'=' +
                                          QString::number(existing.Get(0)->idItem())});
    const QString file = WriteFile(QStringLiteral("two.vcf"),
                                   (Card(QStringLiteral("Ann"), QStringLiteral("Same"), QString(), QStringLiteral("2")) +
                                    Card(QStringLiteral("Ann"), QStringLiteral("Same"), QString(), QStringLiteral("3")))
                                       .toUtf8());
    SetVCardDuplicateChoiceHook([](int Pairs, int& Choice) {
        EXPECT_EQ(Pairs, 1);
        Choice = 0;
        return true;
    });
    // Choice 0 skips the paired card with phone 2. The card with phone 3 has no pair and comes in
    // as a new contact beside the stored Ann, which makes two live contacts.
    EXPECT_EQ(ImportVCardFiles(*DB, {file}, 0, 1), 1) << "only the first pairs; the second is imported";
    EXPECT_EQ(Live()->Count(), 2);
}

TEST_F(VCardDBTest, aStoreFailureMidwayLeavesNoRowsOfTheRun) {
    StoredContact(QStringLiteral("Bob"), QStringLiteral("Near"), QString());
    Exec(QStringLiteral("create exception EVCARDTEST 'refused by the test'"));
    // The trigger makes the database refuse one contact by its subject, which is built from first
    // and last name, so the card of Boom Fail cannot be stored while the others can. This brings
    // the failure from within the storing and not from the reading of the file.
    Exec(QStringLiteral("create trigger VCARDTEST_BI for CONTACTS before insert as begin "
                        "if (new.SUBJECT = 'Boom Fail') then exception EVCARDTEST; end"));
    TContactList groups(*DB, true);
    TContact* group = groups.AddNew();
    group->SetFieldByID(80, QStringLiteral("Friends"));
    groups.Store(false);
    const QString file = WriteFile(QStringLiteral("fail.vcf"),
                                   (Card(QStringLiteral("Bob"), QStringLiteral("Near"), QString(), QStringLiteral("9")) +
                                    Card(QStringLiteral("Cy"), QStringLiteral("New"), QString()) +
                                    Card(QStringLiteral("Boom"), QStringLiteral("Fail"), QString()))
                                       .toUtf8());
    SetVCardDuplicateChoiceHook([](int, int& Choice) {
        Choice = 2;
        return true;
    });
    // Choice 2 and the group id make the run touch several things: a merge, a copy in the trash,
    // new contacts and memberships. The checks that follow go through them one by one, and the
    // transaction must be closed as well, or the next work on the database would run inside it.
    EXPECT_ANY_THROW(ImportVCardFiles(*DB, {file}, group->idItem(), 1));
    EXPECT_FALSE(DB->InTransaction(1));
    auto live = Live();
    ASSERT_EQ(live->Count(), 1);
    EXPECT_EQ(live->Get(0)->GetFieldByID(4), QString()) << "the merge was rolled back";
    EXPECT_EQ(TrashCount(), 0);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ASSIGNEES where IDTASK=:P0"), group->idItem()), 0);
}

TEST_F(VCardDBTest, newContactsJoinTheGroupAndTheAccount) {
    TContactList groups(*DB, true);
    TContact* group = groups.AddNew();
    group->SetFieldByID(80, QStringLiteral("Friends"));
    groups.Store(false);
    const QString file = WriteFile(QStringLiteral("group.vcf"),
                                   (Card(QStringLiteral("Cy"), QStringLiteral("New"), QString()) +
                                    Card(QStringLiteral("Di"), QStringLiteral("New"), QString()))
                                       .toUtf8());
    // The third argument is the id of the group that takes the new contacts; the other tests pass
    // 0 for no group. The result counts the two contacts, not the memberships.
    EXPECT_EQ(ImportVCardFiles(*DB, {file}, group->idItem(), 1), 2);
    // The group is loaded anew, since the list above still holds the group as it was before the
    // import. Its two members must come from the stored rows.
    TContactList reread(*DB, true);
    reread.Load(QString::number(group->idItem()));
    ASSERT_EQ(reread.Count(), 1);
    EXPECT_EQ(static_cast<TContactGroup*>(reread.Get(0))->GetContacts().size(), 2);
}

TEST_F(VCardDBTest, badFilesImportWhatTheyHold) {
    struct TCase {
        const char* What;
        QByteArray Bytes;
        int Result;
        QStringList Skipped; // the cut card named with its line
    };
    SetLangTexts({{5207, QStringLiteral("%s: line %d lacks %s")}});
    const int cardLines = int(Card(QStringLiteral("Cy"), QStringLiteral("New"), QString()).count(u'\n'));
    const TCase cases[] = {
        {"empty", QByteArray(), 0, {}},
        {"undecodable", QByteArray("\x00\x01\xFF\xFE\x80garbage", 10), 0, {}},
        {"last card without END",
         (Card(QStringLiteral("Cy"), QStringLiteral("New"), QString()) +
          QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Cut;Off\r\n"))
             .toUtf8(),
         1, {QStringLiteral("bad.vcf: line %1 lacks END:VCARD").arg(cardLines + 1)}},
        {"Windows-1252 names", QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nN:M\xFCller;J\xFCrgen\r\nEND:VCARD\r\n"), 1, {}},
    };
    for (const TCase& t : cases) {
        // All cases go into the same database, and Cy and the last card's contact stay there, so
        // each case is measured by the change in the count.
        const qsizetype before = Live()->Count();
        QStringList skipped;
        EXPECT_EQ(ImportVCardFiles(*DB, {WriteFile(QStringLiteral("bad.vcf"), t.Bytes)}, 0, 1, &skipped), t.Result)
            << t.What;
        EXPECT_EQ(Live()->Count() - before, t.Result) << t.What;
        EXPECT_EQ(skipped, t.Skipped) << t.What;
    }
    ClearLangTexts();
    auto live = Live();
    bool found = false;
    // Looks for the name across all contacts because the order of loading is not part of the test.
    // Finding it shows that the byte FC was read as ü and stored that way.
    for (qsizetype i = 0; i < live->Count(); ++i) found = found || live->Get(i)->GetFieldByID(2) == u"Müller";
    EXPECT_TRUE(found);
    // A file that cannot be read raises; nothing of the run is stored.
    const QString good = WriteFile(QStringLiteral("good.vcf"), Card(QStringLiteral("Ed"), QStringLiteral("Ok"), QString()).toUtf8());
    // The readable file stands first, so its contact could be stored before the second file is
    // tried. The count compared afterwards comes from the list loaded earlier, which does not see
    // later rows and so serves as the value from before.
    EXPECT_THROW(ImportVCardFiles(*DB, {good, FDir.filePath(QStringLiteral("missing.vcf"))}, 0, 1), EFOpenError);
    EXPECT_EQ(Live()->Count(), live->Count());
}

TEST_F(VCardDBTest, tenThousandCardsInOneFileAllArrive) {
    QString text;
    // The first names run from N0 to N9999 and the database is empty, so no card has a duplicate
    // and no question interrupts the run. Both the result and the rows are counted, since either
    // could fall short by itself.
    for (int i = 0; i < 10000; ++i)
        text += Card(QStringLiteral("N%1").arg(i), QStringLiteral("Bulk"), QStringLiteral("Co"), QString::number(i));
    EXPECT_EQ(ImportVCardFiles(*DB, {WriteFile(QStringLiteral("bulk.vcf"), text.toUtf8())}, 0, 1), 10000);
    EXPECT_EQ(Live()->Count(), 10000);
}

TEST_F(VCardDBTest, anExportWritesOneValidCardPerContactAndACancelKeepsTheOldFile) {
    StoredContact(QStringLiteral("Jo"), QStringLiteral("Ray"), QStringLiteral("Acme; Co"), QStringLiteral("1"), QStringLiteral("a\nb"));
    StoredContact(QStringLiteral("Zoë"), QStringLiteral("Ünal"), QString());
    const QString file = FDir.filePath(QStringLiteral("out.vcf"));
    TContactView view(*DB, false, false);
    view.Contacts().LoadAll();
    // The contacts hold a semicolon in the company and a line break in the notes, which must be
    // escaped for the document checks to find two well-formed cards. The result is the number of
    // cards written.
    EXPECT_EQ(ExportContactsToVCard(view, file), 2);
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray written = in.readAll();
    in.close();
    const vexatest::TVCardDocument doc = vexatest::CheckVCardDocument(written);
    EXPECT_TRUE(doc.Errors.isEmpty()) << Errors(doc);
    EXPECT_EQ(doc.Cards.size(), 2);
    // The file starts without a byte order mark, so the reader takes it by its rule for UTF-8
    // without one.
    EXPECT_FALSE(written.startsWith("\xEF\xBB\xBF"));

    // Cancelled after the first card: the earlier file stays as it was.
    ShowStatus(QStringLiteral("Export"), 1, true);
    FindStatus(StatusThreadID())->Cancel = true;
    // Cancelling gives -1, as it does for the import. The old bytes can only survive if the export
    // replaces the file after the last card, and not while it is still writing.
    EXPECT_EQ(ExportContactsToVCard(view, file), -1);
    HideStatus();
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), written);
    in.close();

    TContactView none(*DB, false, false);
    // A view without contacts is no cancel: the export returns 0 and replaces the earlier file
    // with an empty one.
    EXPECT_EQ(ExportContactsToVCard(none, file), 0);
    EXPECT_EQ(QFileInfo(file).size(), 0);
    EXPECT_THROW(ExportContactsToVCard(view, FDir.filePath(QStringLiteral("no/such/dir/out.vcf"))), EFCreateError);
}

TEST_F(VCardDBTest, attachmentsHoldEachContactsCardThenItsOwnFiles) {
    const qint64 id = StoredContact(QStringLiteral("Jo"), QStringLiteral("Ray/Smith"), QString());
    {
        // The contact's own attachment is stored under its id before the cards are made, because
        // the function below is handed just a view and an empty list and has to fetch the files
        // itself.
        TAttachmentList own(*DB, id);
        TAttachment* a = own.AddNew();
        a->SetFileName(QStringLiteral("cv.txt"));
        a->LoadDataFromStream(TMemoryStream(QByteArray("curriculum")));
        own.Store(false);
    }
    TContactView view(*DB, false, false);
    view.Contacts().Load(QString::number(id));
    TAttachmentList attachments(*DB, 0);
    // The result counts contacts, not attachments: one contact gives 1 while the list holds two
    // entries, the card at the front and cv.txt behind it.
    EXPECT_EQ(ContactsToVCardAttachments(view, attachments), 1);
    ASSERT_EQ(attachments.Count(), 2);
    EXPECT_TRUE(attachments.Get(0)->FileName().endsWith(QStringLiteral(".vcf")));
    // The slash in the last name would split a path, so it must not reach the file name. Inside
    // the card the name keeps it, as the FN line below shows.
    EXPECT_FALSE(attachments.Get(0)->FileName().contains(u'/'));
    const vexatest::TVCardDocument doc = vexatest::CheckVCardDocument(attachments.Get(0)->GetDataStream().Data());
    EXPECT_TRUE(doc.Errors.isEmpty()) << Errors(doc);
    EXPECT_EQ(doc.Property(0, QStringLiteral("FN")), QStringLiteral("FN:Jo Ray/Smith"));
    EXPECT_EQ(attachments.Get(1)->FileName(), QStringLiteral("cv.txt"));
    EXPECT_EQ(attachments.Get(1)->GetDataStream().Data(), QByteArray("curriculum"));
}

TEST_F(VCardDBTest, aHandedOverFileIsImportedOnlyWhenTheUserAgrees) {
    const QString file = WriteFile(QStringLiteral("handed.vcf"),
                                   Card(QStringLiteral("Hal"), QStringLiteral("Over"), QString()).toUtf8());
    int shown = 0;
    SetVCardShowContactsHook([&] { ++shown; });
    {
        // The answers are given in the order the questions will come. With No there is one
        // question and nothing else: no import, no closing message and no contacts shown.
        TPromptAnswerer answers;
        answers.AnswerButton(IDNO);
        EXPECT_EQ(ImportVCardFile(*DB, file), 0);
        EXPECT_EQ(answers.Calls().size(), 1);
    }
    EXPECT_EQ(Live()->Count(), 0);
    EXPECT_EQ(shown, 0);
    {
        TPromptAnswerer answers;
        // Yes answers the question, which names the file, and OK answers the message at the end.
        // Too few answers here would leave the second prompt without one.
        answers.AnswerButton(IDYES);
        answers.AnswerButton(IDOK);
        EXPECT_EQ(ImportVCardFile(*DB, file), 1);
        const auto calls = answers.Calls();
        ASSERT_EQ(calls.size(), 2);
        EXPECT_TRUE(calls[0].Text.contains(file));
        EXPECT_TRUE(calls[1].Text.startsWith(QStringLiteral("Import is complete.")));
    }
    EXPECT_EQ(Live()->Count(), 1);
    EXPECT_EQ(shown, 1);
    // This hook refers to a local counter and TearDown does not clear it, so the test has to do
    // that itself.
    SetVCardShowContactsHook({});
}

} // namespace

// --- The address-book converters ----------------------------------------------------------

namespace {

// Puts the body between the first and last lines of a 3.0 card. The body must end with a line end,
// or END:VCARD would run into its last property. The cards belong to the returned book, so it has
// to be kept for as long as one of them is in use.
std::unique_ptr<TCDContactList> BookOf(const QString& Body) {
    auto book = std::make_unique<TCDContactList>();
    book->LoadFromText(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\n") + Body + QStringLiteral("END:VCARD\r\n"));
    return book;
}

// A card written and read back as text.
std::unique_ptr<TCDContactList> Reread(TCDContact& Card) {
    // The returned book lives until the end of the statement when it is used without a variable.
    // Passing its first card straight to a reader works; keeping a pointer to the card needs a
    // variable for the book.
    auto book = std::make_unique<TCDContactList>();
    book->LoadFromText(Card.GetvCard());
    return book;
}

// Counts lines by how they start, in any case. Continuation lines begin with a blank and are not
// counted, and neither is a property behind a group prefix such as item1. The start is no whole
// name, so "TEL" would also match a longer name beginning with it.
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
    TCDContact& card = *book->GetContact(0);
    TContact* c = list.AddNew();
    VCardToContact(card, *c, nullptr, VCardSyncPlain);
    EXPECT_EQ(c->GetFieldByID(4), QStringLiteral("111")) << "the first home phone";
    EXPECT_EQ(c->GetFieldByID(5), QStringLiteral("ann@example.org")) << "an INTERNET-only e-mail";
    EXPECT_EQ(c->GetFieldByID(51), QStringLiteral("http://a.example"));
    c->SetFieldByID(51, QString());
    ContactToVCard(*c, card, VCardSyncPlain);
    const QString text = card.GetvCard();
    // Both phones fit the same slot. Reading took 111, and writing keeps one entry for the slot
    // and drops the rest, so 222 leaves the card although nobody changed the phone.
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
    // The card below uses the number 10042. Were this also the number of the local field, a match
    // by number would look like the match by name that is tested here.
    ASSERT_NE(local, 10042);
    // X-VEXA-FIELD gives the name for the number in X-VEXA, which is how 44 finds the local field
    // "Shoe size". The two entries with "home" and "x" where a number belongs are damaged, and
    // TITLE comes after them to show that reading goes on.
    auto book = BookOf(QStringLiteral("N:Berg;Ann;;;\r\nFN:Ann Berg\r\nX-VEXA.10042:44\r\nX-VEXA-FIELD.10042:Shoe size\r\n"
                                      "X-VEXA.home:damaged\r\nX-VEXA-REMINDER.x:1;2;3\r\nTITLE:Boss\r\n"));
    TCDContact& card = *book->GetContact(0);
    QStringList log;
    TVCardMappingOptions options;
    options.Log = [&](const QString& Line) { log << Line; };
    TContact* c = list.AddNew();
    ASSERT_NO_THROW(VCardToContact(card, *c, nullptr, VCardSyncPlain, options));
    EXPECT_EQ(c->GetFieldByID(local), QStringLiteral("44"));
    EXPECT_EQ(c->GetFieldByID(22), QStringLiteral("Boss")) << "the rest of the card is read";
    // One log line per damaged entry, in the order checked below. The mapping reports them and
    // leaves them out instead of raising.
    ASSERT_EQ(log.size(), 2) << log.join(u'|').toStdString();
    EXPECT_TRUE(log[0].contains(QStringLiteral("X-VEXA.home"), Qt::CaseInsensitive));
    EXPECT_TRUE(log[1].contains(QStringLiteral("X-VEXA-REMINDER.x"), Qt::CaseInsensitive));
    // Written back under this side's number; the other copy's number goes.
    ContactToVCard(*c, card, VCardSyncPlain, options);
    QString text = card.GetvCard();
    EXPECT_TRUE(text.contains(QStringLiteral("X-VEXA.%1:44").arg(local))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("X-VEXA-FIELD.%1:Shoe size").arg(local)));
    EXPECT_FALSE(text.contains(QStringLiteral("10042")));
    c->SetFieldByID(local, QString());
    ContactToVCard(*c, card, VCardSyncPlain, options);
    text = card.GetvCard();
    EXPECT_FALSE(text.contains(QStringLiteral("X-VEXA.%1").arg(local)));
    EXPECT_FALSE(text.contains(QStringLiteral("X-VEXA-FIELD.%1").arg(local)));
    // A field missing here is made while the definitions may be edited.
    auto other = BookOf(QStringLiteral("FN:X Y\r\nN:Y;X;;;\r\nX-VEXA.10077:blue\r\nX-VEXA-FIELD.10077:Eye colour\r\n"
                                       "X-VEXA-10078.TEL:555\r\nX-VEXA-FIELD.10078:Pager 2\r\n"));
    // The form of the property decides the type of a field that is created: X-VEXA.10077 makes a
    // text field, while the TEL under X-VEXA-10078 makes a phone field. The values are then read
    // by position in the field list, since the new numbers are not known beforehand.
    TContact* d = list.AddNew();
    VCardToContact(*other->GetContact(0), *d, nullptr, VCardSyncPlain, options);
    const qsizetype eye = list.Fields().IndexOfField(QStringLiteral("Eye colour"), ftText, true);
    const qsizetype pager = list.Fields().IndexOfField(QStringLiteral("Pager 2"), ftPhone, true);
    ASSERT_GE(eye, 0);
    ASSERT_GE(pager, 0);
    EXPECT_EQ(d->GetField(eye), QStringLiteral("blue"));
    EXPECT_EQ(d->GetField(pager), QStringLiteral("555"));
}

TEST_F(VCardDBTest, aCustomBareEMailGoesAsAnEMailOfItsGroup) {
    struct TCase {
        const char* Text;
        bool EMail;
    };
    // The text may have blanks around it but none inside. It needs something before the @, a dot
    // after it with text behind, and no colon. So "ab.c@d" fails because its only dot stands
    // before the @, and "a@b." because nothing follows the dot.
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
    ContactToVCard(*c, card, VCardSynciCloud);
    // Writing the same contact twice into one card must replace its entries. If the writer only
    // added, the counts below would be two.
    ContactToVCard(*c, card, VCardSynciCloud);
    const QString text = card.GetvCard();
    EXPECT_EQ(CountLines(text, QStringLiteral("IMPP")), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("X-SERVICE-TYPE=icq")));
    // The ICQ number goes into IMPP under the aim: scheme, and X-SERVICE-TYPE is what tells the
    // service. A reader that went by the scheme alone would put it into another field.
    EXPECT_TRUE(text.contains(QStringLiteral("aim:123456")));
    EXPECT_EQ(CountLines(text, QStringLiteral("X-ICQ;")), 1);
    // Two types may be written as two parameters or as one list with a comma; both are accepted,
    // as they mean the same in a vCard.
    EXPECT_TRUE(text.contains(QStringLiteral("X-ICQ;TYPE=HOME;TYPE=pref:123456\r\n")) ||
                text.contains(QStringLiteral("X-ICQ;TYPE=HOME,pref:123456\r\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("gg1"))) << "no Gadu-Gadu for iCloud";
    TContact* back = list.AddNew();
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
    // A fixed seed gives the same image in every run. The multiplication wraps round at 32 bits by
    // design, and the shift keeps the upper 24 bits as the colour, which vary more than the low
    // ones in a generator of this kind. The raw image is 300 x 300 x 3, or 270,000 bytes.
    quint32 seed = 7;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) image.setPixel(x, y, (seed = seed * 1664525u + 1013904223u) >> 8);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Checks the test's own premise: a picture below the limit would be written to the card, and
    // the next check would then fail for the wrong reason.
    ASSERT_GE(png.size(), 160000);
    TPicture picture;
    picture.LoadFromData(png);
    c->SetPicture(&picture);
    const QByteArray server = TinyPng(qRgb(9, 9, 9));
    auto book = BookOf(QStringLiteral("FN:Ann\r\nPHOTO;ENCODING=b;TYPE=PNG:") + QString::fromLatin1(server.toBase64()) +
                       QStringLiteral("\r\n"));
    TCDContact& card = *book->GetContact(0);
    // The card already holds the server's small photo. The iCloud run must leave it untouched,
    // neither replaced nor removed, while the plain run on the same card afterwards puts in the
    // large one whole.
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
    // Cards 0 and 1 are contacts, and 2 to 4 are groups nested as top, mid and low. The UID 12 is
    // the beginning of 1234, so a comparison by prefix or by part of the text would make both
    // contacts members. The member line writes URN:UUID in capitals, which must be recognised too.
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
    // The pairs join a card to a local item through the hash of the card's UID. Members are looked
    // up in one list and parent groups in the other, so both must be filled before a lookup can
    // find anything.
    contactPairs.Add(TextHash64(QStringLiteral("12")), a->idItem(), QString(), QString());
    contactPairs.Add(TextHash64(QStringLiteral("1234")), b->idItem(), QString(), QString());
    // Three levels read in tree order: each parent is paired before its child.
    TContactGroup* read[3] = {};
    for (int k = 0; k < 3; ++k) {
        read[k] = static_cast<TContactGroup*>(groups.AddNew());
        VCardToGroup(*book->GetContact(2 + k), *read[k], *book, groupPairs, contactPairs);
        // The pair is added right after its group is read, because the next card names this one as
        // its parent and finds the local id through it. Reading a child before its parent was
        // paired would find no id.
        groupPairs.Add(TextHash64(book->GetContact(2 + k)->UID), read[k]->idItem(), QString(), QString());
    }
    EXPECT_EQ(read[0]->GetFieldByID(80), QStringLiteral("Top"));
    EXPECT_EQ(read[0]->idParent(), 0);
    EXPECT_EQ(read[1]->idParent(), read[0]->idItem());
    EXPECT_EQ(read[2]->idParent(), read[1]->idItem());
    EXPECT_EQ(read[0]->GetContacts(), QStringList{QString::number(b->idItem())}) << "\"12\" is no member of \"1234\"";
    // Writing back: the parent's card UID, and removing Long leaves nothing of Short's.
    read[0]->AddContact(QString::number(a->idItem()));
    read[0]->DeleteContact(QString::number(b->idItem()));
    TCDContact& top = *book->GetContact(2);
    GroupToVCard(*read[0], top, *book, groupPairs, contactPairs);
    QString text = top.GetvCard();
    EXPECT_EQ(CountLines(text, QStringLiteral("X-ADDRESSBOOKSERVER-MEMBER")), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:12\r\n")));
    // The member list changed, so the writer has to mark the card for storing; without the mark
    // the change would not be sent on.
    EXPECT_TRUE(top.ToStore());
    TCDContact& low = *book->GetContact(4);
    // The property is cleared first, so that the value checked below must come from the group's
    // parent id through the pairs, and is not just left over from the card.
    low.SetOtherValue(QStringLiteral("X-VEXA-IDPARENT"), QString());
    GroupToVCard(*read[2], low, *book, groupPairs, contactPairs);
    EXPECT_EQ(low.GetOtherValue(QStringLiteral("X-VEXA-IDPARENT")), QStringLiteral("g-mid"));
    // A loop puts the group at the top.
    auto loop = BookOf(QStringLiteral("UID:g-top\r\nFN:Top\r\nX-ADDRESSBOOKSERVER-KIND:group\r\nX-VEXA-IDPARENT:g-low\r\n"));
    // The changed card makes g-low the parent of g-top. Following the parents in the book leads
    // from g-low to g-mid and back to g-top, so the link is refused and the parent id becomes 0.
    VCardToGroup(*loop->GetContact(0), *read[0], *book, groupPairs, contactPairs);
    EXPECT_EQ(read[0]->idParent(), 0);
}

TEST_F(VCardDBTest, theBirthdayReminderTravelsBothWaysAndAReceivedProgramIsNotTaken) {
    TContactList list(*DB);
    TContact* c = list.AddNew();
    c->SetFieldByID(1, QStringLiteral("Ann"));
    c->SetFieldByID(15, QStringLiteral("05/03/1980"));
    // The contact is stored before its reminder is made, because the reminder is kept under the
    // contact's id and field 15, the birthday.
    list.Store(false);
    {
        TContFieldReminder r(*DB, c->idItem(), 15);
        r.SetTime(StrToContactDate(c->GetFieldByID(15)));
        r.SetMessageText(QStringLiteral("Call; Ann"));
        r.SetRunProgram(QStringLiteral("/usr/bin/true"));
        r.Store(3, false, false);
    }
    TCDContactList book;
    TCDContact& card = *book.NewContact();
    ContactToVCard(*c, card, VCardSyncPlain);
    // The name of the property falls into two parts at the dot: the prefix X-VEXA-REMINDER and the
    // number of the field the reminder belongs to.
    const TVCardField* p = nullptr;
    for (qsizetype i = 0; i < card.OtherFieldsCount(); ++i)
        if (card.GetOtherField(i)->FieldPrefix == u"X-VEXA-REMINDER" && card.GetOtherField(i)->FieldName == u"15")
            p = card.GetOtherField(i);
    ASSERT_NE(p, nullptr) << card.GetvCard().toStdString();
    // The semicolon in the message is escaped in the card, so the value still splits into six
    // parts and the message stays whole as the fifth. Unescaped it would give seven and move those
    // behind it.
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
    TContFieldReminder r(*DB, d->idItem(), 15);
    r.Load();
    EXPECT_NE(r.Time().Value(), 0);
    EXPECT_EQ(r.MessageText(), QStringLiteral("Call; Ann"));
    // The program is named in the card but not taken over, so a received card cannot set what is
    // run here. The mapping leaves one line in the log for it, while time and message arrive as
    // sent.
    EXPECT_EQ(r.RunProgram(), QString());
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("SkipRunProgram")));
    TCDContactList again;
    TCDContact& card2 = *again.NewContact();
    ContactToVCard(*d, card2, VCardSyncPlain);
    EXPECT_EQ(card2.GetvCard().count(QStringLiteral("X-VEXA-REMINDER.15:3;")), 1) << card2.GetvCard().toStdString();

    // A scratch item reads no reminder and is not stored.
    TContact* scratch = other.AddNew();
    TVCardMappingOptions scratchOptions;
    // Scratch lets a card be read into a contact for looking at its values alone. Without it,
    // reading this card would store the contact, since a reminder needs a stored owner.
    scratchOptions.Scratch = true;
    VCardToContact(*back->GetContact(0), *scratch, nullptr, VCardSyncPlain, scratchOptions);
    EXPECT_FALSE(scratch->GetIsStored());
    EXPECT_EQ(scratch->GetFieldByID(15), c->GetFieldByID(15));

    // Removed on one side: the writer drops the property, and the reader
    // leaves the other side's reminder as it was.
    TContFieldReminder none(*DB, c->idItem(), 15);
    none.Store(0, false, false);
    ContactToVCard(*c, card, VCardSyncPlain);
    EXPECT_FALSE(card.GetvCard().contains(QStringLiteral("X-VEXA-REMINDER")));
    // A card without the property does not say whether the reminder was removed or had not been
    // known, so the contact read earlier keeps its own.
    VCardToContact(*Reread(card)->GetContact(0), *d, nullptr, VCardSyncPlain, options);
    TContFieldReminder kept(*DB, d->idItem(), 15);
    kept.Load();
    EXPECT_NE(kept.Time().Value(), 0);
}

TEST_F(VCardDBTest, categoriesSetTheMembershipsExceptOniCloud) {
    TContactList contacts(*DB);
    TContactList groups(*DB, true);
    auto* old = static_cast<TContactGroup*>(groups.AddNew());
    old->SetFieldByID(80, QStringLiteral("Old"));
    auto* work = static_cast<TContactGroup*>(groups.AddNew());
    work->SetFieldByID(80, QStringLiteral("Work"));
    TContact* c = contacts.AddNew();
    c->SetFieldByID(1, QStringLiteral("Ann"));
    contacts.Store(false);
    const QString id = QString::number(c->idItem());
    old->AddContact(id);
    // The list holds a blank entry, an empty one and Work twice. The blank ones must not create
    // groups without a name, and the repeated one must not add the contact or a group a second
    // time.
    auto book = BookOf(QStringLiteral("FN:Ann\r\nN:;Ann;;;\r\nCATEGORIES:Work, ,Friends,,Work\r\n"));
    VCardToContact(*book->GetContact(0), *c, &groups, VCardSynciCloud);
    EXPECT_EQ(groups.Count(), 2) << "iCloud takes memberships from group cards";
    EXPECT_TRUE(old->GetContacts().contains(id));
    // The same card with another kind of sync: now the categories are the full list of
    // memberships. The contact leaves Old, which is not named, joins the existing Work, and
    // Friends is created as the third group.
    VCardToContact(*book->GetContact(0), *c, &groups, 23);
    ASSERT_EQ(groups.Count(), 3);
    EXPECT_FALSE(old->GetContacts().contains(id));
    EXPECT_TRUE(work->GetContacts().contains(id));
    auto* made = static_cast<TContactGroup*>(groups.Get(2));
    EXPECT_EQ(made->GetFieldByID(80), QStringLiteral("Friends"));
    EXPECT_TRUE(made->GetContacts().contains(id));
}

TEST_F(VCardDBTest, aFileExportedAndImportedIntoASecondDatabaseKeepsEveryMappedField) {
    TContactList list(*DB);
    const qsizetype size = list.Fields().AddField(QStringLiteral("Shoe size"), ftText);
    const qsizetype pager = list.Fields().AddField(QStringLiteral("Pager 2"), ftPhone);
    ASSERT_GE(size, 0);
    ASSERT_GE(pager, 0);
    list.Fields().Store(false);
    TContact* c = list.AddNew();
    QMap<qint32, QString> values;
    for (qsizetype i = 0; i < list.Fields().EnabledCount(); ++i) {
        const TContactField* f = list.Fields().Get(i);
        const qint32 id = f->idField();
        // Keeps the same ids as the round trip within one database: up to 63, then 77, and from 99
        // on. Here the values are noted by id as the contact returns them, because the second
        // database has to be compared without a shared field list.
        if (id >= 64 && id < 99 && id != 77) continue;
        QString v = f->GetFieldType() == ftDate ? QStringLiteral("05/03/1980")
                    : id == 99                  ? QStringLiteral("line one\nline; two, three")
                                                : QStringLiteral("v%1 Zoë; Ünal, x").arg(id);
        if (f->GetFieldType() == ftPhone) v = QStringLiteral("+49 %1").arg(id);
        // The middle names are a list: a comma separates like a blank.
        if (id == 16) v = QStringLiteral("Paul Maria");
        c->SetFieldByID(id, v);
        values[id] = c->GetFieldByID(id);
    }
    list.Store(false);
    const QString file = FDir.filePath(QStringLiteral("all.vcf"));
    TContactView view(*DB, false, false);
    view.Contacts().LoadAll();
    ASSERT_EQ(ExportContactsToVCard(view, file), 1);

    const QString secondFile = FDir.filePath(QStringLiteral("second.vexa"));
    // The second database starts as a copy of the template and so knows neither of the two custom
    // fields. They can get there through the file alone.
    ASSERT_TRUE(QFile::copy(TemplateFile(), secondFile));
    TDB second;
    second.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    second.Open(secondFile);
    SetVCardDuplicateChoiceHook([](int, int& Choice) {
        Choice = 1;
        return true;
    });
    EXPECT_EQ(ImportVCardFiles(second, {file}, 0, 1), 1);
    TContactList back(second);
    back.LoadAll();
    ASSERT_EQ(back.Count(), 1);
    TContact* d = back.Get(0);
    const TContactFieldList& fields = back.Fields();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Built-in fields have the same number in both databases. From 1000 on the number is
        // local, so the field is looked up by its name; if the import had not created it, the id
        // would stay 0 and the assertion names the field.
        qint32 id = it.key();
        if (id >= 1000) {
            // Custom fields arrive by name under the second database's own numbers.
            const QString name = list.Fields().FindField(id)->GetName();
            id = 0;
            for (qsizetype i = 0; i < fields.Count(); ++i)
                if (fields.Get(i)->idField() >= 1000 && fields.Get(i)->GetName() == name) id = fields.Get(i)->idField();
            ASSERT_NE(id, 0) << name.toStdString();
        }
        EXPECT_EQ(d->GetFieldByID(id), it.value()) << "field " << it.key();
    }
    second.Close();
}

TEST_F(VCardDBTest, aThreeLevelGroupTreeGoesThroughCardsIntoASecondDatabase) {
    TContactList groups(*DB, true);
    TContactGroup* tree[3] = {};
    for (int k = 0; k < 3; ++k) {
        tree[k] = static_cast<TContactGroup*>(groups.AddNew());
        tree[k]->SetFieldByID(80, QStringLiteral("Level %1").arg(k));
        if (k > 0) tree[k]->SetidParent(tree[k - 1]->idItem());
    }
    // The levels differ on purpose: the middle one has an index and is expanded, the lowest is
    // private and has an address, and the top keeps its defaults. A value written to the wrong
    // card would show in the checks at the end.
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
        // Writing the card gave it a UID, and the pair makes that UID known for the group. The
        // next level needs it at once to name its parent, so the loop must go from the top down.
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
    ASSERT_TRUE(QFile::copy(TemplateFile(), secondFile));
    TDB second;
    second.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    second.Open(secondFile);
    {
        // Both pair lists start empty and belong to the second database, so the tree can be
        // rebuilt from the UIDs in the cards alone. The lists end with this block, before the
        // database is closed.
        TContactList other(second, true);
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
        // The top group must not take over what its child has: it is neither expanded nor private.
        // With equal values on all levels this mix-up would go unseen.
        EXPECT_FALSE(read[0]->Expanded());
        EXPECT_EQ(read[2]->GetStatus(), isPrivate);
        EXPECT_EQ(read[0]->GetStatus(), isPublic);
        EXPECT_EQ(read[2]->GetFieldByID(83), QStringLiteral("team@example.org"));
    }
    second.Close();
}

TEST_F(VCardDBTest, aPhotoThatIsNoPictureIsLoggedAndTheRestRead) {
    TContactList list(*DB);
    // The base64 text itself is valid, so the card reader keeps the photo and the failure comes
    // later, when the mapping tries to load it as a picture. TITLE stands after the photo to show
    // that the rest of the card is still read.
    auto book = BookOf(QStringLiteral("FN:Ann\r\nN:;Ann;;;\r\nPHOTO;ENCODING=b;TYPE=JPEG:") +
                       QString::fromLatin1(QByteArray("this is no picture at all").toBase64()) +
                       QStringLiteral("\r\nTITLE:Boss\r\n"));
    QStringList log;
    TVCardMappingOptions options;
    options.Log = [&](const QString& Line) { log << Line; };
    TContact* c = list.AddNew();
    ASSERT_NO_THROW(VCardToContact(*book->GetContact(0), *c, nullptr, VCardSyncPlain, options));
    // The whole log is compared, so the one failure is reported once and nothing else is. The
    // contact is left without a picture instead of with an unusable one.
    EXPECT_EQ(log, QStringList{QStringLiteral("SetPictureError")});
    EXPECT_FALSE(c->HasPicture());
    EXPECT_EQ(c->GetFieldByID(22), QStringLiteral("Boss"));
}
