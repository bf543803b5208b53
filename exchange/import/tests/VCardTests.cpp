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
#include "core/items/ModuleViews.h"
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

QByteArray TinyPng(QRgb Color = qRgb(200, 30, 60)) {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::string Errors(const vexatest::TVCardDocument& Doc) {
    return Doc.Errors.join(u'\n').toStdString();
}

// --- The card text without a database ------------------------------------------------------

TEST(VCardText, splitsAtEndWithoutRegardToCaseAndKeepsNestedAgentCardsWhole) {
    const QString text = QStringLiteral(
        "garbage before\r\n"
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN:One;A\r\nAGENT:\r\nBEGIN:VCARD\r\nVERSION:2.1\r\nN:Agent;X\r\n"
        "END:VCARD\r\nTEL:1\r\nEND:VCARD\r\n"
        "begin:vcard\nversion:3.0\nn:Two;B\nfn:B Two\nend:vcard\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Three;C\r\n");
    const QStringList cards = SplitVCards(text);
    ASSERT_EQ(cards.size(), 2);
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
    const QString text = QStringLiteral("a\\b, c; d\r\ne");
    const QString escaped = EscapeVCardText(text);
    EXPECT_EQ(escaped, QStringLiteral("a\\\\b\\, c; d\\ne"));
    EXPECT_EQ(UnescapeVCardText(escaped), text);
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
    QByteArray le("\xFF\xFE"), be("\xFE\xFF");
    for (const QChar c : name) {
        le += char(c.unicode() & 0xFF);
        le += char(c.unicode() >> 8);
        be += char(c.unicode() >> 8);
        be += char(c.unicode() & 0xFF);
    }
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
    for (int i = 0; i < 60; ++i) note += QStringLiteral("äöü€😀, ");
    note.chop(1); // the value is read trimmed
    card.Notes = note;
    card.UID = QStringLiteral("17");
    const QByteArray bytes = card.GetvCardBytes();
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
    void TearDown() override {
        SetVCardDuplicateChoiceHook({});
        SetFormatSettings(FOldFormat);
        ItemDBTest::TearDown();
    }

    QString WriteFile(const QString& Name, const QByteArray& Bytes) {
        const QString path = FDir.filePath(Name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Bytes);
        return path;
    }
    // A contact read from the card text through the mapping.
    TContact* Read(TContactList& List, const QString& Text) {
        TCDContactList book;
        book.LoadFromText(Text);
        EXPECT_EQ(book.ContactCount(), 1);
        TContact* contact = List.AddNew();
        if (book.ContactCount() > 0) VCardToContact(*book.GetContact(0), *contact, nullptr, VCardSyncPlain);
        return contact;
    }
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
    static QString Card(const QString& First, const QString& Last, const QString& Company,
                        const QString& Phone = QString(), const QString& Notes = QString()) {
        QString text = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:%1;%2;;;\r\nFN:%2 %1\r\n").arg(Last, First);
        if (!Company.isEmpty()) text += QStringLiteral("ORG:%1\r\n").arg(Company);
        if (!Phone.isEmpty()) text += QStringLiteral("TEL;TYPE=CELL:%1\r\n").arg(Phone);
        if (!Notes.isEmpty()) text += QStringLiteral("NOTE:%1\r\n").arg(Notes);
        return text + QStringLiteral("END:VCARD\r\n");
    }
    std::unique_ptr<TContactList> Live() {
        auto list = std::make_unique<TContactList>(*DB);
        list->LoadAll();
        return list;
    }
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
    EXPECT_EQ(c->GetFieldByID(3), QStringLiteral("+49 30 111"));
    EXPECT_EQ(c->GetFieldByID(4), QStringLiteral("+49 170 222"));
    EXPECT_EQ(c->GetFieldByID(32), QStringLiteral("+49 30 333"));
    EXPECT_EQ(c->GetFieldByID(5), QStringLiteral("juergen@example.org"));
    EXPECT_EQ(c->GetFieldByID(27), QStringLiteral("Hauptstraße 5"));
    EXPECT_EQ(c->GetFieldByID(28), QStringLiteral("Köln"));
    EXPECT_EQ(c->GetFieldByID(29), QStringLiteral("50667"));
    EXPECT_EQ(c->GetFieldByID(30), QStringLiteral("NRW"));
    EXPECT_EQ(c->GetFieldByID(31), QStringLiteral("Deutschland"));
    EXPECT_EQ(c->GetFieldByID(99), QStringLiteral("First line\r\nsecond € line"));
    EXPECT_EQ(c->GetFieldByID(77), QString()) << "FN is what the names give";
}

TEST_F(VCardDBTest, readsVersion30WithFoldedLinesEscapesAndBase64Photo) {
    const QByteArray png = TinyPng();
    QString photo = QString::fromLatin1(png.toBase64());
    QString folded;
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
    EXPECT_EQ(c->GetFieldByID(17), QStringLiteral("Dr."));
    EXPECT_EQ(c->GetFieldByID(19), QStringLiteral("PhD"));
    EXPECT_EQ(c->GetFieldByID(21), QStringLiteral("Acme, Inc."));
    EXPECT_EQ(c->GetFieldByID(37), QStringLiteral("Research"));
    EXPECT_EQ(c->GetFieldByID(22), QStringLiteral("Head of R&D; Labs"));
    EXPECT_EQ(c->GetFieldByID(99), QStringLiteral("A long note that was folded by the writer, and goes on\r\nto a second line.Tab-folded too."));
    EXPECT_EQ(c->GetFieldByID(25), QStringLiteral("jane@acme.example"));
    EXPECT_EQ(c->GetFieldByID(26), QStringLiteral("https://acme.example/jane"));
    EXPECT_EQ(c->GetFieldByID(15), QStringLiteral("05/03/1980"));
    EXPECT_EQ(c->GetFieldByID(77), QStringLiteral("Dr. Jane Doe"));
    QStringList tags = c->GetTags().split(QStringLiteral(", "));
    tags.sort();
    EXPECT_EQ(tags, (QStringList{QStringLiteral("VIP"), QStringLiteral("Work")}));
    ASSERT_NE(c->GetPicture(), nullptr);
    EXPECT_EQ(c->GetPicture()->FileData(), png);
}

TEST_F(VCardDBTest, readsVersion40WithDataPhotoAndAnniversary) {
    const QByteArray png = TinyPng(qRgb(1, 2, 3));
    TContactList list(*DB);
    TContact* c = Read(list, QStringLiteral(
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann Other\r\n"
        "TEL;VALUE=uri;TYPE=\"cell,voice\":tel:+1-555-0100\r\n"
        "EMAIL:ann@example.com\r\n"
        "ANNIVERSARY:20090808\r\n"
        "BDAY:--0412\r\n"
        "IMPP:xmpp:ann@example.com\r\n"
        "PHOTO:data:image/png;base64,") + QString::fromLatin1(png.toBase64()) + QStringLiteral("\r\nEND:VCARD\r\n"));
    // Without N the full name is split into the name fields.
    EXPECT_EQ(c->GetFieldByID(1), QStringLiteral("Ann"));
    EXPECT_EQ(c->GetFieldByID(2), QStringLiteral("Other"));
    EXPECT_EQ(c->GetFieldByID(4), QStringLiteral("+1-555-0100"));
    EXPECT_EQ(c->GetFieldByID(5), QStringLiteral("ann@example.com"));
    EXPECT_EQ(c->GetFieldByID(60), QStringLiteral("08/08/2009"));
    EXPECT_EQ(c->GetFieldByID(15), QStringLiteral("12/04"));
    EXPECT_EQ(c->GetFieldByID(11), QStringLiteral("xmpp:ann@example.com"));
    ASSERT_NE(c->GetPicture(), nullptr);
    EXPECT_EQ(c->GetPicture()->FileData(), png);
}

TEST_F(VCardDBTest, aContactWithEveryFieldGoesThroughItsCardUnchanged) {
    TContactList list(*DB);
    const qsizetype custom = list.Fields().AddField(QStringLiteral("Hobby; \"fun\", really"), ftText);
    ASSERT_GE(custom, 0);
    const qint32 customID = list.Fields().Get(custom)->idField();
    TContact* c = list.AddNew();
    QList<qint32> ids;
    for (qsizetype i = 0; i < list.Fields().Count(); ++i) {
        const TContactField* f = list.Fields().Get(i);
        const qint32 id = f->idField();
        if (id >= 90 && id < 99) continue;
        ids << id;
        QString value;
        if (f->GetFieldType() == ftDate) value = id == 15 ? QStringLiteral("05/03/1980") : QStringLiteral("24/12");
        else if (id == 99) value = QStringLiteral("Notes: Zoë\\Ünal, a; b\r\nsecond line\r\nthird, ; line");
        // The middle names are a list of names, separated by blanks.
        else if (id == 16) value = QStringLiteral("Paul Maria");
        else value = QStringLiteral("Wert %1 — Zoë, Ünal; Ørsted €").arg(id);
        c->SetFieldByID(id, value);
    }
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
    EXPECT_EQ(doc.Property(0, QStringLiteral("UID")), QStringLiteral("UID:") + QString::number(c->idItem()));

    TContactList other(*DB);
    TContact* back = Read(other, QString::fromUtf8(bytes));
    for (const qint32 id : ids)
        EXPECT_EQ(back->GetFieldByID(id), c->GetFieldByID(id)) << "field " << id;
    EXPECT_EQ(back->Subject(), c->Subject());
    EXPECT_EQ(back->GetTags(), c->GetTags());
    ASSERT_NE(back->GetPicture(), nullptr);
    EXPECT_EQ(back->GetPicture()->FileData(), png);
}

TEST_F(VCardDBTest, theFormattedNameFallsBackToCompanyThenEMail) {
    struct TCase {
        QString First, Last, Company, EMail, FN;
    };
    const TCase cases[] = {
        {QStringLiteral("Jo"), QStringLiteral("Ray"), QStringLiteral("Acme"), QString(), QStringLiteral("FN:Jo Ray")},
        {QString(), QString(), QStringLiteral("Acme\\, Ltd"), QString(), QStringLiteral("FN:Acme\\\\\\, Ltd")},
        {QString(), QString(), QString(), QStringLiteral("x@example.org"), QStringLiteral("FN:x@example.org")},
    };
    for (const TCase& t : cases) {
        TContactList list(*DB);
        TContact* c = list.AddNew();
        c->SetFieldByID(1, t.First);
        c->SetFieldByID(2, t.Last);
        c->SetFieldByID(21, t.Company);
        c->SetFieldByID(5, t.EMail);
        TCDContactList book;
        ContactToVCard(*c, *book.NewContact(), VCardSyncPlain);
        const vexatest::TVCardDocument doc = vexatest::CheckVCardDocument(book.GetContact(0)->GetvCardBytes());
        EXPECT_TRUE(doc.Errors.isEmpty()) << Errors(doc);
        EXPECT_EQ(doc.Property(0, QStringLiteral("FN")), t.FN);
        EXPECT_EQ(doc.Property(0, QStringLiteral("N")).isEmpty(), t.First.isEmpty() && t.Last.isEmpty());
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
    b->SetFieldByID(11, QStringLiteral("icq:1"));  // messengers are not compared
    b->SetFieldByID(25, QStringLiteral("w@x.y"));  // nor the business e-mail
    EXPECT_TRUE(SameContactContent(*a, *b));
    b->SetFieldByID(4, QStringLiteral("555"));
    EXPECT_FALSE(SameContactContent(*a, *b));
    EXPECT_TRUE(SameContactName(*a, *b));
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
    c->SetLastChanged(TDateTime(existing.Get(0)->LastChanged().Value() + 1));
    // The new contact is later, but its empty phone and notes do not clear the existing ones.
    EXPECT_TRUE(MergeContact(*c, *existing.Get(0)));
    EXPECT_EQ(existing.Get(0)->GetFieldByID(3), QStringLiteral("555-home"));
    EXPECT_EQ(existing.Get(0)->GetFieldByID(4), QStringLiteral("555-1"));
    EXPECT_EQ(existing.Get(0)->GetFieldByID(99), QStringLiteral("old notes"));
    EXPECT_FALSE(MergeContact(*c, *existing.Get(0))) << "nothing left to copy";
    // An older new contact fills only what is empty.
    c->SetFieldByID(4, QStringLiteral("555-new"));
    c->SetFieldByID(22, QStringLiteral("Boss"));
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
    const TCase cases[] = {{false, 0, 2, 2, 0}, {false, 1, 3, 3, 0}, {false, 2, 2, 2, 0},
                           {true, 0, 1, 1, 0},  {true, 1, 3, 3, 0},  {true, 2, 2, 1, 1}};
    int run = 0;
    for (const TCase& t : cases) {
        SCOPED_TRACE(testing::Message() << "similar " << t.Similar << ", choice " << t.Choice);
        const QString tag = QStringLiteral("Run%1").arg(++run);
        StoredContact(QStringLiteral("Ann"), tag, QStringLiteral("Acme"), QStringLiteral("1"));
        const qint64 near = StoredContact(QStringLiteral("Bob"), tag, QString());
        const qsizetype liveBefore = Live()->Count(), trashBefore = TrashCount();
        const QString file = WriteFile(QStringLiteral("three.vcf"),
                                       (Card(QStringLiteral("Ann"), tag, QStringLiteral("Acme"), QStringLiteral("1")) +
                                        Card(t.Similar ? QStringLiteral("Bob") : QStringLiteral("Di"), tag, QString(),
                                             QStringLiteral("777")) +
                                        Card(QStringLiteral("Cy"), tag, QString()))
                                           .toUtf8());
        int asked = 0;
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
            TContact* copy = trash.Get(trash.Count() - 1);
            EXPECT_EQ(copy->GetFieldByID(1), QStringLiteral("Bob"));
            EXPECT_NE(copy->idItem(), near);
            EXPECT_EQ(copy->GetFieldByID(4), QString()) << "the copy keeps the state before the merge";
        }
    }
}

TEST_F(VCardDBTest, cancellingTheChoiceImportsNothing) {
    StoredContact(QStringLiteral("Ann"), QStringLiteral("Same"), QString());
    const QString file = WriteFile(QStringLiteral("one.vcf"),
                                   (Card(QStringLiteral("Ann"), QStringLiteral("Same"), QString()) +
                                    Card(QStringLiteral("Cy"), QStringLiteral("New"), QString())).toUtf8());
    SetVCardDuplicateChoiceHook([](int, int&) { return false; });
    EXPECT_EQ(ImportVCardFiles(*DB, {file}, 0, 1), -1);
    EXPECT_EQ(Live()->Count(), 1);
}

TEST_F(VCardDBTest, twoNewContactsOfOneExistingNameFormOnePair) {
    StoredContact(QStringLiteral("Ann"), QStringLiteral("Same"), QString(), QStringLiteral("1"));
    TContactList existing(*DB);
    existing.LoadAll();
    TContactList fresh(*DB);
    for (const char* phone : {"2", "3"}) {
        TContact* c = fresh.AddNew();
        c->SetFieldByID(1, QStringLiteral("Ann"));
        c->SetFieldByID(2, QStringLiteral("Same"));
        c->SetFieldByID(4, QString::fromLatin1(phone));
    }
    const TVCardDuplicatePairs pairs = FindDuplicateContacts(fresh, existing);
    EXPECT_TRUE(pairs.Identical.isEmpty());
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
    EXPECT_EQ(ImportVCardFiles(*DB, {file}, 0, 1), 1) << "only the first pairs; the second is imported";
    EXPECT_EQ(Live()->Count(), 2);
}

TEST_F(VCardDBTest, aStoreFailureMidwayLeavesNoRowsOfTheRun) {
    StoredContact(QStringLiteral("Bob"), QStringLiteral("Near"), QString());
    Exec(QStringLiteral("create exception EVCARDTEST 'refused by the test'"));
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
    EXPECT_EQ(ImportVCardFiles(*DB, {file}, group->idItem(), 1), 2);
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
    };
    const TCase cases[] = {
        {"empty", QByteArray(), 0},
        {"undecodable", QByteArray("\x00\x01\xFF\xFE\x80garbage", 10), 0},
        {"last card without END",
         (Card(QStringLiteral("Cy"), QStringLiteral("New"), QString()) +
          QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Cut;Off\r\n"))
             .toUtf8(),
         1},
        {"Windows-1252 names", QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nN:M\xFCller;J\xFCrgen\r\nEND:VCARD\r\n"), 1},
    };
    for (const TCase& t : cases) {
        const qsizetype before = Live()->Count();
        EXPECT_EQ(ImportVCardFiles(*DB, {WriteFile(QStringLiteral("bad.vcf"), t.Bytes)}, 0, 1), t.Result) << t.What;
        EXPECT_EQ(Live()->Count() - before, t.Result) << t.What;
    }
    auto live = Live();
    bool found = false;
    for (qsizetype i = 0; i < live->Count(); ++i) found = found || live->Get(i)->GetFieldByID(2) == u"Müller";
    EXPECT_TRUE(found);
    // A file that cannot be read raises; nothing of the run is stored.
    const QString good = WriteFile(QStringLiteral("good.vcf"), Card(QStringLiteral("Ed"), QStringLiteral("Ok"), QString()).toUtf8());
    EXPECT_THROW(ImportVCardFiles(*DB, {good, FDir.filePath(QStringLiteral("missing.vcf"))}, 0, 1), EFOpenError);
    EXPECT_EQ(Live()->Count(), live->Count());
}

TEST_F(VCardDBTest, tenThousandCardsInOneFileAllArrive) {
    QString text;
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
    EXPECT_EQ(ExportContactsToVCard(view, file), 2);
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray written = in.readAll();
    in.close();
    const vexatest::TVCardDocument doc = vexatest::CheckVCardDocument(written);
    EXPECT_TRUE(doc.Errors.isEmpty()) << Errors(doc);
    EXPECT_EQ(doc.Cards.size(), 2);
    EXPECT_FALSE(written.startsWith("\xEF\xBB\xBF"));

    // Cancelled after the first card: the earlier file stays as it was.
    ShowStatus(QStringLiteral("Export"), 1, true);
    FindStatus(StatusThreadID())->Cancel = true;
    EXPECT_EQ(ExportContactsToVCard(view, file), -1);
    HideStatus();
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), written);
    in.close();

    TContactView none(*DB, false, false);
    EXPECT_EQ(ExportContactsToVCard(none, file), 0);
    EXPECT_EQ(QFileInfo(file).size(), 0);
    EXPECT_THROW(ExportContactsToVCard(view, FDir.filePath(QStringLiteral("no/such/dir/out.vcf"))), EFCreateError);
}

TEST_F(VCardDBTest, attachmentsHoldEachContactsCardThenItsOwnFiles) {
    const qint64 id = StoredContact(QStringLiteral("Jo"), QStringLiteral("Ray/Smith"), QString());
    {
        TAttachmentList own(*DB, id);
        TAttachment* a = own.AddNew();
        a->SetFileName(QStringLiteral("cv.txt"));
        a->LoadDataFromStream(TMemoryStream(QByteArray("curriculum")));
        own.Store(false);
    }
    TContactView view(*DB, false, false);
    view.Contacts().Load(QString::number(id));
    TAttachmentList attachments(*DB, 0);
    EXPECT_EQ(ContactsToVCardAttachments(view, attachments), 1);
    ASSERT_EQ(attachments.Count(), 2);
    EXPECT_TRUE(attachments.Get(0)->FileName().endsWith(QStringLiteral(".vcf")));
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
        TPromptAnswerer answers;
        answers.AnswerButton(IDNO);
        EXPECT_EQ(ImportVCardFile(*DB, file), 0);
        EXPECT_EQ(answers.Calls().size(), 1);
    }
    EXPECT_EQ(Live()->Count(), 0);
    EXPECT_EQ(shown, 0);
    {
        TPromptAnswerer answers;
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
    SetVCardShowContactsHook({});
}

} // namespace
