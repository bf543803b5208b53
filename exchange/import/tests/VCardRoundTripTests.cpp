// vCard files against other address books: a table of cards as other
// writers make them with the fields each must give, the UID that makes a
// second import update its contact, and the program's own export read by
// an outside vCard parser and by the import again.
#include "core/items/Contact.h"
#include "core/items/ContactGroup.h"
#include "core/items/ContactField.h"
#include "core/items/ModuleViews.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/Picture.h"
#include "core/formats/VCardContact.h"
#include "exchange/import/vcard/VCardFiles.h"
#include "core/formats/VCardMapping.h"
#include "testing/OutsideJudge.h"
#include "exchange/import/tests/DuplicateChoiceAnswerer.h"

#include <gtest/gtest.h>
#include <optional>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <map>

namespace {

// Prepares what these tests share: a database, fixed texts and date formats so that expected
// values can be written out, a folder for the files, and an answer to the duplicates question.
class VCardRoundTrip : public vexatest::ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        // The import puts some of these texts into the notes, as in "Name prefix: Dr.", so the
        // expected lines depend on them.
        TLangTexts texts{{179, QStringLiteral("Me")},
                         {315, QStringLiteral("Name prefix")},
                         {316, QStringLiteral("Name suffix")},
                         {317, QStringLiteral("PO box")},
                         {318, QStringLiteral("Role")}};
        AddDuplicateChoiceTexts(texts);
        SetLangTexts(texts);
        // Copied by value, since the settings are shared by the whole program and TearDown has to
        // put them back.
        FOldFormat = *FormatSettings();
        TFormatSettings fs = FOldFormat;
        // Day before month: the card date 2001-06-30 becomes "30/06/2001", and a birthday without
        // a year, --0412, becomes "12/04".
        fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        fs.NoYearFormat = QStringLiteral("dd/mm");
        fs.DateSeparator = QLatin1Char('/');
        SetFormatSettings(fs);
        ASSERT_TRUE(FDir.isValid());
        // Duplicates are imported all.
        FChoices.emplace([](int, int& Choice) {
            // With this answer a card that is only matched by name adds a second contact. A test
            // that expects an update therefore proves that the card was matched by its UID.
            Choice = 1;
            return true;
        });
    }
    void TearDown() override {
        // Taken down in the reverse order of SetUp, with the base class last.
        FChoices.reset();
        SetFormatSettings(FOldFormat);
        ItemDBTest::TearDown();
    }
    // Writes the text as UTF-8 and returns the path. The file closes when the function returns, so
    // all bytes are on disk before the import opens it. A name used again replaces the earlier
    // file.
    QString WriteFile(const QString& Name, const QString& Text) {
        const QString path = FDir.filePath(Name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Text.toUtf8());
        return path;
    }
    // Loads the live contacts from the database on each call. Contacts taken from the list are
    // good only while the caller holds it.
    std::unique_ptr<TContactList> Live() {
        auto list = std::make_unique<TContactList>(*DB);
        list->LoadAll();
        return list;
    }
    // Exports all live contacts and returns the bytes of the file. It also checks that the export
    // reports one card per loaded contact. Each call writes over the same out.vcf, so a test
    // compares the returned bytes and not files.
    QByteArray Export() {
        const QString file = FDir.filePath(QStringLiteral("out.vcf"));
        TContactView view(*DB, false, false);
        view.Contacts().LoadAll();
        EXPECT_EQ(ExportContactsToVCard(view, file), view.Contacts().Count());
        QFile in(file);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        return in.readAll();
    }

    TFormatSettings FOldFormat;
    QTemporaryDir FDir;
    // Optional because it is made in SetUp, after the texts of the choice are set, and ends in
    // TearDown before the base class does.
    std::optional<TDuplicateChoiceAnswerer> FChoices;
};

// One card of the table, with what the import must make of it.
struct TCardCase {
    const char* Name;
    const char* Lines; // between VERSION and END
    // Expected values by field id. An empty string is a check too: it says that the field must
    // stay empty, as field 25 in the first case.
    std::map<qint32, QString> Fields;
    // Lines the notes must hold.
    QStringList InNotes = {};
};

// Turns a UTF-8 literal into a QString, for names and card lines outside ASCII.
QString Utf8(const char* Text) { return QString::fromUtf8(Text); }

TEST_F(VCardRoundTrip, cardsOfOtherWritersGiveEveryValueAFieldOrANoteLine) {
    // Each case has a first name of its own, by which its contact is found. In the mobile case the
    // first CELL number fills field 3, the one labelled Boat goes to field 4, and the second CELL
    // number finds no field and becomes the note line "TEL (CELL): 02". In the fax case "555 1"
    // must reach field 23 and must not land in field 24 as well. An FN is kept in field 77 only if
    // it differs from what the names give.
    const std::vector<TCardCase> cases = {
        {"a TYPE list is read once", "N:Berg;Ann;;;\r\nEMAIL;TYPE=home,work:ann@example.org\r\n",
         {{5, QStringLiteral("ann@example.org")}, {25, QString()}}},
        {"a second untyped e-mail goes to e-mail 2",
         "N:Berg;Bo;;;\r\nEMAIL:bo@example.org\r\nEMAIL:bo@example.net\r\nEMAIL:bo@example.com\r\n",
         {{5, QStringLiteral("bo@example.org")}, {61, QStringLiteral("bo@example.net")}, {62, QStringLiteral("bo@example.com")}}},
        {"nickname", "N:Berg;Cy;;;\r\nNICKNAME:Cyclone\r\n", {{19, QStringLiteral("Cyclone")}}},
        {"the extended address follows the street",
         "N:Berg;Di;;;\r\nADR;TYPE=home:;Apt 4;Main St 1;Town;Shire;123;Land\r\n",
         {{6, QStringLiteral("Main St 1, Apt 4")}, {7, QStringLiteral("Town")}, {8, QStringLiteral("Shire")},
          {9, QStringLiteral("123")}, {10, QStringLiteral("Land")}}},
        {"prefix and suffix are kept in the notes", "N:Lee;Ed;;Dr.;Jr.\r\nFN:Dr. Ed Lee Jr.\r\n",
         {{1, QStringLiteral("Ed")}, {2, QStringLiteral("Lee")}, {77, QStringLiteral("Dr. Ed Lee Jr.")}},
         {QStringLiteral("Name prefix: Dr."), QStringLiteral("Name suffix: Jr.")}},
        {"anniversary", "N:Berg;Flo;;;\r\nANNIVERSARY:20090808\r\n", {{60, QStringLiteral("08/08/2009")}}},
        {"another writer's anniversary", "N:Berg;Flip;;;\r\nX-ANNIVERSARY:2001-06-30\r\n", {{60, QStringLiteral("30/06/2001")}}},
        {"a work fax gets the business fax field this database lacked", "N:Berg;Gus;;;\r\nTEL;TYPE=WORK,FAX:555 1\r\n",
         {{23, QStringLiteral("555 1")}, {24, QString()}}},
        {"Skype by the old property", "N:Berg;Hal;;;\r\nX-SKYPE:hal.berg\r\n", {{36, QStringLiteral("hal.berg")}}},
        {"Skype by IMPP", "N:Berg;Ida;;;\r\nIMPP:skype:ida.berg\r\n", {{36, QStringLiteral("ida.berg")}}},
        {"FN as written", "N:Lee-Berg;Ola;;;\r\nFN:Ola Berg\r\n", {{77, QStringLiteral("Ola Berg")}}},
        {"FN that the names compose to", "N:李;小龙;;;\r\nFN:李小龙\r\n", {{77, QString()}, {2, Utf8("李")}, {1, Utf8("小龙")}}},
        {"line breaks as written", "N:Berg;Jo;;;\r\nNOTE:one\\ntwo\r\n", {{99, QStringLiteral("one\ntwo")}}},
        {"a birthday without a year", "N:Berg;Kim;;;\r\nBDAY:--0412\r\n", {{15, QStringLiteral("12/04")}}},
        {"Apple's omitted year", "N:Berg;Lu;;;\r\nBDAY;X-APPLE-OMIT-YEAR=1604:1604-05-17\r\n", {{15, QStringLiteral("17/05")}}},
        {"a third mobile number goes into the notes",
         "N:Berg;Max;;;\r\nTEL;TYPE=CELL:01\r\nTEL;TYPE=CELL:02\r\nitem1.TEL:03\r\nitem1.X-ABLABEL:Boat\r\n",
         {{3, QStringLiteral("01")}, {4, QStringLiteral("03")}}, {QStringLiteral("TEL (CELL): 02")}},
        {"a file of an earlier version", "N:Berg;Oda;;;\r\nFN:Oda Berg\r\nX-VEXA-BUILTIN.19:Odie\r\nX-VEXA-BUILTIN.77:O. Berg\r\n",
         {{19, QStringLiteral("Odie")}, {77, QStringLiteral("O. Berg")}}},
        {"an untyped URL is the web page", "N:Berg;Ned;;;\r\nURL:https://ned.example\r\nURL;TYPE=work:https://work.example\r\n",
         {{14, QStringLiteral("https://ned.example")}, {26, QStringLiteral("https://work.example")}}},
    };
    for (const TCardCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The case lines start with N right after VERSION, which the search for the contact below
        // relies on.
        const QString text = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\n") + Utf8(c.Lines) + QStringLiteral("END:VCARD\r\n");
        const QString file = WriteFile(QStringLiteral("case.vcf"), text);
        // The contacts of earlier cases stay in the database, so only the growth by one is
        // checked.
        const qsizetype before = Live()->Count();
        ASSERT_EQ(ImportVCardFiles(*DB, {file}, 0, 1), 1);
        auto live = Live();
        ASSERT_EQ(live->Count(), before + 1);
        // The contact just made, by the names of its N line.
        const QString n = text.section(QStringLiteral("\r\nN:"), 1).section(QStringLiteral("\r\n"), 0, 0);
        // N holds the last name before the first name: "Berg;Ann;;;" gives Ann from part 1 and
        // Berg from part 0.
        const QString first = n.section(u';', 1, 1), last = n.section(u';', 0, 0);
        TContact* made = nullptr;
        for (qsizetype i = 0; i < live->Count(); ++i)
            if (live->Get(i)->GetFieldByID(1) == first && live->Get(i)->GetFieldByID(2) == last) made = live->Get(i);
        ASSERT_NE(made, nullptr);
        for (const auto& [id, value] : c.Fields) EXPECT_EQ(made->GetFieldByID(id), value) << "field " << id;
        const QString notes = made->GetFieldByID(99);
        // Compares whole lines, so a value glued to other text in the notes does not pass.
        for (const QString& line : c.InNotes) EXPECT_TRUE(notes.split(u'\n').contains(line)) << notes.toStdString();
    }
}

// Both cards have the same UID and name and differ in the phone, 111 and then 222. The UID ties
// the second to the stored contact, so it is updated in spite of the fixture's answer, which would
// otherwise add another Jo Ray.
TEST_F(VCardRoundTrip, aCardsUIDUpdatesItsContactOnTheNextImportAndIsExportedAgain) {
    const QString card = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:urn:uuid:abc-1\r\nN:Ray;Jo;;;\r\n"
                                        "TEL;TYPE=HOME:%1\r\nEND:VCARD\r\n");
    ASSERT_EQ(ImportVCardFiles(*DB, {WriteFile(QStringLiteral("a.vcf"), card.arg(QStringLiteral("111")))}, 0, 1), 1);
    // Returns 1 again, because an updated contact counts like an added one.
    ASSERT_EQ(ImportVCardFiles(*DB, {WriteFile(QStringLiteral("b.vcf"), card.arg(QStringLiteral("222")))}, 0, 1), 1);
    auto live = Live();
    ASSERT_EQ(live->Count(), 1) << "updated, not added";
    EXPECT_EQ(live->Get(0)->GetFieldByID(4), QStringLiteral("222"));
    // The UID that came with the card is written back as it was, so the address book it came from
    // can know its contact again.
    EXPECT_TRUE(Export().contains("UID:urn:uuid:abc-1\r\n"));
}

// A card's CATEGORIES make its contact a member of the groups of those
// names: an existing group is found by its name in any case, a missing one
// is made; the same card imported again updates the contact and makes no
// second group; the export writes the groups back.
TEST_F(VCardRoundTrip, aCardsCategoriesMakeItsContactAMemberOfThoseGroups) {
    {
        // The group is stored and this list gone before the import, which has to find the group in
        // the database.
        TContactList groups(*DB, true);
        auto* friends = static_cast<TContactGroup*>(groups.AddNew());
        friends->SetFieldByID(80, QStringLiteral("Friends"));
        groups.Store(false);
    }
    const QString card = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:urn:uuid:cat-1\r\nN:Ray;Jo;;;\r\n"
                                        "CATEGORIES:friends,Golf club\r\nEND:VCARD\r\n");
    // The same card goes in twice: the second pass must find the contact by its UID and both
    // groups by their names.
    for (const char* file : {"a.vcf", "b.vcf"})
        ASSERT_EQ(ImportVCardFiles(*DB, {WriteFile(QString::fromLatin1(file), card)}, 0, 1), 1) << file;
    auto live = Live();
    ASSERT_EQ(live->Count(), 1);
    // GetContacts holds the member ids as text, so the id is turned into a string for the search.
    const QString id = QString::number(live->Get(0)->idItem());
    TContactList groups(*DB, true);
    groups.LoadAll();
    QStringList names;
    for (qsizetype i = 0; i < groups.Count(); ++i) {
        auto* g = static_cast<TContactGroup*>(groups.Get(i));
        names << g->GetFieldByID(80);
        EXPECT_TRUE(g->GetContacts().contains(id)) << g->GetFieldByID(80).toStdString();
    }
    names.sort();
    // The card says "friends", but the group keeps its stored spelling "Friends". A group made
    // twice would appear here as a third name.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Friends"), QStringLiteral("Golf club")}));
    const QByteArray text = Export();
    // An outside reader finds the two groups as two categories.
    const vexatest::TJudgeResult judged = vexatest::RunPythonJudge(QStringLiteral(
        "import sys, vobject\n"
        "card = next(vobject.readComponents(sys.stdin.read()))\n"
        "print('|'.join(sorted(card.categories.value)))\n"), {}, text);
    ASSERT_TRUE(judged.Ok()) << judged.Describe().toStdString();
    EXPECT_EQ(judged.Out.trimmed(), QByteArray("Friends|Golf club")) << text.constData();
}

// This contact was typed in and never came from a card, so the program has to give it a UID by
// itself and keep it.
TEST_F(VCardRoundTrip, aContactOfTheProgramKeepsItsUIDAcrossExportsAndItsExportUpdatesIt) {
    {
        TContactList list(*DB);
        TContact* c = list.AddNew();
        c->SetFieldByID(1, QStringLiteral("Zoë"));
        c->SetFieldByID(2, QStringLiteral("Ünal"));
        list.Store(false);
    }
    const QByteArray first = Export();
    const QByteArray second = Export();
    // The two exports are compared byte for byte, so nothing else in the file may change from one
    // export to the next either.
    EXPECT_EQ(first, second) << "the same UID every time";
    // The new first name no longer matches the stored contact, so only the UID can lead the card
    // back to it. An import that went by names would leave two contacts.
    const QString text = QString::fromUtf8(first).replace(QStringLiteral("Zoë"), QStringLiteral("Zoe"));
    ASSERT_EQ(ImportVCardFiles(*DB, {WriteFile(QStringLiteral("back.vcf"), text)}, 0, 1), 1);
    auto live = Live();
    ASSERT_EQ(live->Count(), 1);
    EXPECT_EQ(live->Get(0)->GetFieldByID(1), QStringLiteral("Zoe"));
}

// The values a contact with many fields carries, and what vobject must find.
void FillContact(TContact& C) {
    // The values are picked for what they do to a card: a comma in the company, a semicolon,
    // comma, backslash and line break in the notes, a birthday without a year, and an address
    // whose part after the comma is the extended address.
    const std::map<qint32, QString> values = {
        {1, QStringLiteral("Ann")},
        {2, QStringLiteral("Lee")},
        {3, QStringLiteral("+1 555 0101")},
        {4, QStringLiteral("+1 555 0102")},
        {5, QStringLiteral("ann@home.example")},
        {6, QStringLiteral("Main St 1, Apt 4")},
        {7, QStringLiteral("Town")},
        {9, QStringLiteral("12345")},
        {14, QStringLiteral("https://ann.example")},
        {15, QStringLiteral("12/04")},
        {19, QStringLiteral("Annie")},
        {21, QStringLiteral("Acme, Inc.")},
        {22, QStringLiteral("Boss")},
        {24, QStringLiteral("+1 555 0103")},
        {25, QStringLiteral("ann@work.example")},
        {27, QStringLiteral("Work Rd 9")},
        {60, QStringLiteral("08/08/2009")},
        {61, QStringLiteral("ann2@example.org")},
        {77, QStringLiteral("Dr. Ann Lee")},
        {99, QStringLiteral("first line\nsecond; line, with \\ marks")},
    };
    for (const auto& [id, value] : values) C.SetFieldByID(id, value);
}

TEST_F(VCardRoundTrip, anExportIsReadByAnOutsideParserWithTheSameValuesAndByTheImportFieldByField) {
    {
        TContactList list(*DB);
        FillContact(*list.AddNew());
        // The second contact has a birthday with a year, and the third a Chinese name, which is
        // put together in another order and without a blank.
        TContact* plain = list.AddNew();
        plain->SetFieldByID(1, QStringLiteral("Bo"));
        plain->SetFieldByID(2, QStringLiteral("Berg"));
        plain->SetFieldByID(15, QStringLiteral("03/05/1980"));
        TContact* cjk = list.AddNew();
        cjk->SetFieldByID(1, Utf8("小龙"));
        cjk->SetFieldByID(2, Utf8("李"));
        list.Store(false);
    }
    const QByteArray written = Export();
    // The script turns each card into one JSON object. Properties that can occur more than once
    // are sorted, so the test does not depend on the order in which the export writes them. The
    // URLs without a TYPE are listed apart, since only the private web page may be one.
    const QString script = QStringLiteral(R"PY(
import sys, json, vobject
out = []
for card in vobject.readComponents(sys.stdin.read()):
    c = {}
    for name in ('fn', 'nickname', 'note', 'uid', 'bday', 'anniversary', 'title'):
        if name in card.contents:
            c[name] = card.contents[name][0].value
    n = card.n.value
    c['n'] = [n.family, n.given]
    c['org'] = card.org.value if 'org' in card.contents else []
    c['email'] = sorted(e.value for e in card.contents.get('email', []))
    c['tel'] = sorted(t.value for t in card.contents.get('tel', []))
    c['url'] = sorted(u.value for u in card.contents.get('url', []))
    c['adr'] = sorted([a.value.street, a.value.extended, a.value.city, a.value.code] for a in card.contents.get('adr', []))
    c['untyped_url'] = [u.value for u in card.contents.get('url', []) if 'TYPE' not in u.params]
    out.append(c)
print(json.dumps(out))
)PY");
    const vexatest::TJudgeResult r = vexatest::RunPythonJudge(script, {}, written);
    // On a failure the exported text is printed too, because the parser's message alone seldom
    // shows the bad line.
    ASSERT_TRUE(r.Ok()) << r.Describe().toStdString() << "\n" << written.toStdString();
    const QJsonArray cards = QJsonDocument::fromJson(r.Out).array();
    ASSERT_EQ(cards.size(), 3) << r.Out.toStdString();
    QJsonObject ann, bo, cjk;
    for (const QJsonValue& v : cards) {
        // The cards are told apart by their family names: Lee is Ann, Berg is Bo, and the one left
        // is the Chinese contact.
        const QString family = v[QStringLiteral("n")][0].toString();
        (family == u"Lee" ? ann : family == u"Berg" ? bo : cjk) = v.toObject();
    }
    // Family name first with no blank between the two, unlike "Bo Berg" further down.
    EXPECT_EQ(cjk[QStringLiteral("fn")].toString(), Utf8("李小龙"));
    // Makes a list of strings from a JSON array. An inner array, such as one address, becomes
    // compact JSON text, so a whole address can be compared as one string.
    const auto strings = [](const QJsonValue& V) {
        QStringList l;
        for (const QJsonValue& x : V.toArray()) l << (x.isArray() ? QJsonDocument(x.toArray()).toJson(QJsonDocument::Compact) : x.toString());
        return l;
    };
    EXPECT_EQ(ann[QStringLiteral("fn")].toString(), QStringLiteral("Dr. Ann Lee"));
    EXPECT_EQ(ann[QStringLiteral("nickname")].toString(), QStringLiteral("Annie"));
    EXPECT_EQ(ann[QStringLiteral("note")].toString(), QStringLiteral("first line\nsecond; line, with \\ marks"));
    // The stored "12/04" is the 12th of April; in the card the month comes first and two dashes
    // take the place of the year.
    EXPECT_EQ(ann[QStringLiteral("bday")].toString(), QStringLiteral("--0412"));
    EXPECT_EQ(ann[QStringLiteral("anniversary")].toString(), QStringLiteral("2009-08-08"));
    EXPECT_EQ(ann[QStringLiteral("title")].toString(), QStringLiteral("Boss"));
    // One entry and not two: the comma is part of the name and must not split it.
    EXPECT_EQ(strings(ann[QStringLiteral("org")]), QStringList{QStringLiteral("Acme, Inc.")});
    EXPECT_EQ(strings(ann[QStringLiteral("email")]),
              (QStringList{QStringLiteral("ann2@example.org"), QStringLiteral("ann@home.example"), QStringLiteral("ann@work.example")}));
    EXPECT_EQ(strings(ann[QStringLiteral("tel")]),
              (QStringList{QStringLiteral("+1 555 0101"), QStringLiteral("+1 555 0102"), QStringLiteral("+1 555 0103")}));
    EXPECT_EQ(strings(ann[QStringLiteral("untyped_url")]), QStringList{QStringLiteral("https://ann.example")});
    // The street in field 6, "Main St 1, Apt 4", is divided at the comma into street and extended
    // address. The import joins the two again, as the table of cards above shows. The second
    // address has only its street.
    EXPECT_EQ(strings(ann[QStringLiteral("adr")]),
              (QStringList{QStringLiteral(R"(["Main St 1","Apt 4","Town","12345"])"), QStringLiteral(R"(["Work Rd 9","","",""])")}));
    // 03/05/1980 is the 3rd of May here, so a swap of day and month would show.
    EXPECT_EQ(bo[QStringLiteral("bday")].toString(), QStringLiteral("1980-05-03"));
    EXPECT_EQ(bo[QStringLiteral("fn")].toString(), QStringLiteral("Bo Berg"));
    EXPECT_NE(ann[QStringLiteral("uid")].toString(), bo[QStringLiteral("uid")].toString());
    // The import still reads these properties from files of an earlier version, but the export no
    // longer writes them.
    EXPECT_FALSE(written.contains("X-VEXA-BUILTIN")) << written.toStdString();

    // The same text read back by the import's mapping gives every field again.
    TCDContactList book;
    book.LoadFromText(QString::fromUtf8(written));
    ASSERT_EQ(book.ContactCount(), 3);
    auto live = Live();
    // Only holds the contacts read from the cards; it is never stored, so the originals in the
    // database stay as they are.
    TContactList back(*DB);
    for (qsizetype k = 0; k < book.ContactCount(); ++k) {
        TVCardMappingOptions options;
        options.ReadReminders = false;
        options.FileCard = true;
        TContact* read = back.AddNew();
        VCardToContact(*book.GetContact(k), *read, nullptr, VCardSyncPlain, options);
        TContact* original = nullptr;
        // The three last names differ, so each is enough to find the original.
        for (qsizetype i = 0; i < live->Count(); ++i)
            if (live->Get(i)->GetFieldByID(2) == read->GetFieldByID(2)) original = live->Get(i);
        ASSERT_NE(original, nullptr);
        const TContactFieldList& fields = live->Fields();
        for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
            const qint32 id = fields.Get(i)->idField();
            // The ids from 90 to 98 are not compared.
            if (id >= 90 && id <= 98) continue;
            // The comparison is with the stored contact and runs over all other enabled fields, so
            // a value that turns up in a field which was empty fails as well.
            EXPECT_EQ(read->GetFieldByID(id), original->GetFieldByID(id)) << "field " << id << " of " << original->Subject().toStdString();
        }
    }
}

// A contact's picture reaches another address book: the outside parser
// decodes the PHOTO of the exported file to the very picture bytes.
TEST_F(VCardRoundTrip, anExportedPictureIsDecodedByAnOutsideParserToTheSameImage) {
    // A small picture made in memory, so the test needs no image file.
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(qRgb(10, 120, 200));
    QByteArray jpeg;
    {
        // The buffer has a block of its own, so it is closed before its bytes are used.
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "JPEG"));
    }
    {
        TContactList list(*DB);
        TContact* c = list.AddNew();
        c->SetFieldByID(1, QStringLiteral("Pia"));
        c->SetFieldByID(2, QStringLiteral("Photo"));
        TPicture picture;
        // The contact gets the finished JPEG bytes and not the QImage. JPEG loses detail with each
        // encoding, so the comparison at the end holds only if the bytes pass through unchanged.
        picture.LoadFromData(jpeg);
        c->SetPicture(&picture);
        list.Store(false);
    }
    const QByteArray written = Export();
    // If the parser returns the photo as text, latin-1 turns each character back into the one byte
    // it stands for. The script writes to the binary output, as print would add a line end and
    // encode the data.
    const QString script = QStringLiteral(R"PY(
import sys, vobject
card = next(vobject.readComponents(sys.stdin.read()))
data = card.photo.value
if isinstance(data, str): data = data.encode('latin-1')
sys.stdout.buffer.write(data)
)PY");
    const vexatest::TJudgeResult r = vexatest::RunPythonJudge(script, {}, written);
    ASSERT_TRUE(r.Ok()) << r.Describe().toStdString() << "\n" << written.left(600).toStdString();
    // The sizes are compared first because they make a readable message; the bytes are then
    // compared without being printed.
    EXPECT_EQ(r.Out.size(), jpeg.size());
    EXPECT_TRUE(r.Out == jpeg) << written.left(600).toStdString();
}

} // namespace
