// The password-store document: reading and writing its JSON, the item
// model's stamps and cascades, and the file cipher.

#include "core/settings/SettingsOther.h"
#include "core/utils/DateTime.h"
#include "core/utils/LangText.h"
#include "sync/google/PassParser.h"
#include "testing/OutsideJudge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <iterator>

namespace googlepassparsertest {

// Text that is no JSON object comes back as an empty object. A lookup on it then gives an
// undefined value and toInt() gives 0, so a broken document fails on the value compared instead of
// crashing the test.
QJsonObject Parse(const QString& Text) {
    return QJsonDocument::fromJson(Text.toUtf8()).object();
}

// The key table of the tests: 128 printable bytes, none repeated within a
// short stretch so that the cycles show.
QByteArray Table128() {
    QByteArray t;
    // 7 and 94 share no factor, so the first 94 bytes all differ: i = 0 gives 33, i = 1 gives 40,
    // i = 14 gives 33 + 98 % 94 = 37. From i = 94 on the row starts again. The largest value is 33
    // + 93 = 126, so every byte stays printable.
    for (int i = 0; i < 128; ++i) t += char(33 + (i * 7) % 94);
    return t;
}

class PassParserTest : public ::testing::Test {
protected:
    // With the clock standing still, a stamp set during a test equals TDateTime::Now() exactly, so
    // "was stamped" can be tested by plain equality. Documents here use stamps such as 5 or 100
    // seconds, which cannot be mistaken for this time.
    void SetUp() override { TDateTime::SetClockForTestingUTC(1'700'000'000'000); }
    // The clock is set for the whole process. Left standing, it would carry over into whatever
    // test runs next.
    void TearDown() override { TDateTime::ReleaseClockForTesting(); }
};

TEST_F(PassParserTest, readsVersionOnlyDocumentAsEmptyAndWritesEmptyArrays) {
    TPassParser p;
    p.SetJSON(QStringLiteral("{\"version\":1}"));
    EXPECT_EQ(p.Version(), 1);
    EXPECT_EQ(p.AdditionalTypeCount(), 0);
    EXPECT_EQ(p.GroupCount(), 0);
    EXPECT_EQ(p.PasswordCount(), 0);
    // Comparing the whole text fixes the order of the members, the absence of blanks and the
    // presence of all three arrays even when nothing is in them.
    EXPECT_EQ(p.JSON(), QStringLiteral("{\"additionalTypes\":[],\"groups\":[],\"passwords\":[],\"version\":1}"));
}

TEST_F(PassParserTest, missingZeroOrTextVersionReadsZeroAndWritesOne) {
    // A version given as the text "3" counts as none, although identifiers may be numeric strings.
    // The 0 that Version() answers is kept apart from every real document, so the writer raises it
    // to 1: a written document must not read back as none.
    for (const char* text : {"{}", "{\"version\":0}", "{\"version\":\"3\"}", "{\"groups\":[]}"}) {
        TPassParser p;
        p.SetJSON(QString::fromLatin1(text));
        EXPECT_EQ(p.Version(), 0) << text;
        EXPECT_EQ(Parse(p.JSON()).value(QStringLiteral("version")).toInt(), 1) << text;
    }
    // Only a missing version is raised; a version already there, such as 7, is written back as it
    // was read.
    TPassParser p;
    p.SetJSON(QStringLiteral("{\"version\":7}"));
    EXPECT_EQ(Parse(p.JSON()).value(QStringLiteral("version")).toInt(), 7);
}

TEST_F(PassParserTest, textThatIsNoObjectLeavesParserEmpty) {
    for (const char* text : {"", "not json", "[1,2]", "\"x\"", "{\"version\":1"}) {
        TPassParser p;
        // The parser is filled first, because a fresh one would pass even if SetJSON returned
        // early on bad text. Each of the five texts, the last of them a document cut off before
        // its closing brace, has to clear the group read here.
        p.SetJSON(QStringLiteral("{\"version\":1,\"groups\":[{\"id\":1}]}"));
        ASSERT_EQ(p.GroupCount(), 1);
        p.SetJSON(QString::fromLatin1(text));
        EXPECT_EQ(p.Version(), 0) << text;
        EXPECT_EQ(p.GroupCount(), 0) << text;
    }
}

TEST_F(PassParserTest, identifiersReadFromNumbersOrNumericStrings) {
    TPassParser p;
    p.SetJSON(QStringLiteral(
        "{\"additionalTypes\":[{\"globalId\":\"9007199254740993\",\"id\":\"3\",\"typeName\":\"PIN\",\"lastChanged\":10}],"
        "\"groups\":[{\"globalId\":5,\"id\":\"2\",\"parentId\":\"x\",\"name\":\"G\",\"lastChanged\":0}],"
        "\"passwords\":[{\"globalId\":\"-77\",\"additionalFields\":[{\"idType\":\"3\",\"value\":\"1234\"}],"
        "\"groupsID\":[\"2\"],\"title\":\"T\",\"lastChanged\":1.5}],\"version\":1}"));
    ASSERT_EQ(p.AdditionalTypeCount(), 1);
    // This number is 2^53 + 1, the first integer a double cannot hold. Read by way of a double it
    // would become 9007199254740992, and two different items could end up with one identifier.
    EXPECT_EQ(p.AdditionalType(0)->GlobalID(), 9007199254740993LL);
    EXPECT_EQ(p.AdditionalType(0)->ID(), 3);
    ASSERT_EQ(p.GroupCount(), 1);
    EXPECT_EQ(p.Group(0)->ID(), 2);
    EXPECT_EQ(p.Group(0)->ParentID(), 0); // not a number: 0
    ASSERT_EQ(p.PasswordCount(), 1);
    TPPPassword& pw = *p.Password(0);
    // A password's ID() comes from its globalId; it has no small number of its own as types and
    // groups have. Negative values are valid.
    EXPECT_EQ(pw.ID(), -77);
    ASSERT_EQ(pw.AdditionalFieldCount(), 1);
    // The field holds a pointer to the type object itself, not a copy of its number. The text "3"
    // in idType and the text "3" in the type's id both have to become 3 for the two to meet.
    EXPECT_EQ(pw.AdditionalField(0)->FieldType(), p.AdditionalType(0));
    EXPECT_EQ(pw.AdditionalField(0)->Value(), QStringLiteral("1234"));
    ASSERT_EQ(pw.Groups().size(), 1u);
    EXPECT_EQ(pw.Groups()[0], p.Group(0));
    // A large identifier survives the writer as an exact integer.
    EXPECT_TRUE(p.JSON().contains(QStringLiteral("\"globalId\":9007199254740993")));
}

TEST_F(PassParserTest, unknownTypeAndGroupNumbersAreIgnored) {
    TPassParser p;
    // Type 9 and group 8 are defined nowhere in this document. The reader drops these references
    // without an error, leaving the first password with field "a" and group 4.
    p.SetJSON(QStringLiteral(
        "{\"additionalTypes\":[{\"id\":1,\"typeName\":\"A\"}],\"groups\":[{\"id\":4,\"name\":\"G\"}],"
        "\"passwords\":[{\"globalId\":1,\"additionalFields\":[{\"idType\":1,\"value\":\"a\"},{\"idType\":9,\"value\":\"b\"}],"
        "\"groupsID\":[4,8]},{\"globalId\":2}],\"version\":1}"));
    ASSERT_EQ(p.PasswordCount(), 2);
    EXPECT_EQ(p.Password(0)->AdditionalFieldCount(), 1);
    EXPECT_EQ(p.Password(0)->Groups().size(), 1u);
    EXPECT_EQ(p.Password(1)->AdditionalFieldCount(), 0);
    // The second password came without either list. The writer adds both as empty arrays, so a
    // reader of the written document finds them in each password.
    const QJsonObject second = Parse(p.JSON()).value(QStringLiteral("passwords")).toArray().at(1).toObject();
    EXPECT_TRUE(second.value(QStringLiteral("additionalFields")).isArray());
    EXPECT_TRUE(second.value(QStringLiteral("groupsID")).isArray());
}

TEST_F(PassParserTest, passwordElementThatIsNoObjectRaisesParsingError) {
    TPassParser p;
    try {
        p.SetJSON(QStringLiteral("{\"passwords\":[{\"globalId\":1},42],\"version\":1}"));
        // Reached only if SetJSON returns normally. The catch below looks at the wording as well
        // as the type, because the sync step hands this text on as its error.
        FAIL() << "no error";
    } catch (const EPassParserError& e) {
        EXPECT_STREQ(e.what(), "Password item parsing error");
    }
    EXPECT_EQ(p.PasswordCount(), 1); // what was read so far
}

// Every text value as the document writes it: strict JSON (a raw line break
// or tab inside a string is refused by strict readers), the solidus behind a
// backslash, characters outside ASCII raw.
TEST_F(PassParserTest, writerEscapesControlCharactersAsJsonRequires) {
    struct Case {
        QString Value;
        QString Written; // between the quotation marks
    };
    const Case cases[] = {
        {QStringLiteral("line one\nline two"), QStringLiteral("line one\\nline two")},
        {QStringLiteral("a\r\nb\tc"), QStringLiteral("a\\r\\nb\\tc")},
        {QStringLiteral("\b\f"), QStringLiteral("\\b\\f")},
        {QString(QChar(0)) + QChar(1) + QChar(0x1f), QStringLiteral("\\u0000\\u0001\\u001f")},
        {QStringLiteral("say \"hi\" \\ "), QStringLiteral("say \\\"hi\\\" \\\\ ")},
        {QStringLiteral("https://example.org/a"), QStringLiteral("https:\\/\\/example.org\\/a")},
        {QStringLiteral("\u00e9\u20ac\u007f"), QStringLiteral("\u00e9\u20ac\u007f")},
    };
    TPassParser p;
    TPPAdditionalType* type = p.NewAdditionalType();
    // Each value goes through notes and an additional field's value. The type's name is
    // overwritten in every round, so only the last value is left there when the document is
    // written.
    for (const Case& c : cases) {
        TPPPassword* pw = p.NewPassword();
        pw->SetNotes(c.Value);
        pw->NewAdditionalField(type, c.Value);
        type->SetTypeName(c.Value);
    }
    const QString json = p.JSON();
    EXPECT_TRUE(json.startsWith(QStringLiteral("{\"additionalTypes\":[{"))); // compact
    for (const Case& c : cases)
        EXPECT_TRUE(json.contains(QStringLiteral("\"notes\":\"") + c.Written + u'"')) << c.Written.toStdString();
    // This catches a raw control character anywhere in the text, also in members the cases above
    // do not look at. The raw 0x7f passes, being above 0x20.
    for (QChar ch : json) EXPECT_GE(ch.unicode(), 0x20) << "raw control character in the document";

    // A strict outside reader takes the document and finds every value.
    const vexatest::TJudgeResult read = vexatest::RunPythonJudge(
        QStringLiteral("import json,sys\n"
                       "d=json.loads(sys.stdin.buffer.read().decode('utf-8'))\n"
                       "print(json.dumps([p['notes'] for p in d['passwords']]+"
                       "[f['value'] for p in d['passwords'] for f in p['additionalFields']]))\n"),
        {}, json.toUtf8());
    ASSERT_TRUE(read.Ok()) << read.Describe().toStdString();
    const QJsonArray values = QJsonDocument::fromJson(read.Out).array();
    // The script prints all notes first and then all field values. With 7 cases that makes 14
    // entries: case i has its note at i and its field value at i + 7.
    ASSERT_EQ(values.size(), 2 * qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(values.at(qsizetype(i)).toString(), cases[i].Value);
        EXPECT_EQ(values.at(qsizetype(i + std::size(cases))).toString(), cases[i].Value);
    }

    // The program's own reader must undo the same escapes, or a value would change a little with
    // every run that reads and writes the document.
    TPassParser back;
    back.SetJSON(json);
    ASSERT_EQ(back.PasswordCount(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(back.Password(int(i))->Notes(), cases[i].Value);
}

// Documents of older copies hold line breaks and tabs raw inside strings.
TEST_F(PassParserTest, readsDocumentWithRawLineBreaksInStrings) {
    TPassParser p;
    // The C++ compiler turns \r\n and \t into real characters here, so they stand unescaped inside
    // the JSON string. The \\/ stays an escape of the JSON and is read as a plain solidus.
    p.SetJSON(QStringLiteral("{\"passwords\":[{\"globalId\":5,\"notes\":\"one\r\ntwo\tthree\",\"title\":\"a\\/b\"}],"
                             "\"version\":2}"));
    ASSERT_EQ(p.PasswordCount(), 1);
    EXPECT_EQ(p.Password(0)->Notes(), QStringLiteral("one\r\ntwo\tthree"));
    EXPECT_EQ(p.Password(0)->Title(), QStringLiteral("a/b"));
    EXPECT_EQ(p.Version(), 2);
    // Writing repairs the form: what was read raw comes out escaped, so one pass through the
    // parser yields strict JSON.
    EXPECT_TRUE(p.JSON().contains(QStringLiteral("\"notes\":\"one\\r\\ntwo\\tthree\"")));
}

TEST_F(PassParserTest, roundTripKeepsMembersAndValues) {
    const QString text = QStringLiteral(
        "{\"additionalTypes\":[{\"globalId\":11,\"id\":1,\"typeName\":\"PIN\",\"lastChanged\":1600000000}],"
        "\"groups\":[{\"globalId\":21,\"id\":2,\"parentId\":1,\"name\":\"Child\",\"lastChanged\":1600000001},"
        "{\"globalId\":22,\"id\":1,\"parentId\":0,\"name\":\"Top\",\"lastChanged\":1600000002}],"
        "\"passwords\":[{\"additionalFields\":[{\"idType\":1,\"value\":\"42\"}],\"globalId\":31,\"groupsID\":[2,1],"
        "\"lastChanged\":1600000003,\"notes\":\"n\",\"password\":\"p\",\"title\":\"t\",\"url\":\"u\",\"username\":\"x\"}],"
        "\"version\":3}");
    TPassParser p;
    p.SetJSON(text);
    // Parents come before their children after reading.
    ASSERT_EQ(p.GroupCount(), 2);
    EXPECT_EQ(p.Group(0)->Name(), QStringLiteral("Top"));
    EXPECT_EQ(p.Group(1)->Parent(), p.Group(0));
    EXPECT_EQ(p.Group(1)->Level(), 1);
    EXPECT_EQ(p.Password(0)->LastChanged().ToEpochMSecs() != 0, true);

    // Compared as objects, the order of members does not count but every value does. The stamps
    // must therefore survive the way from seconds to TDateTime and back without losing or gaining
    // a second.
    const QJsonObject a = Parse(text), b = Parse(p.JSON());
    EXPECT_EQ(a.value(QStringLiteral("additionalTypes")), b.value(QStringLiteral("additionalTypes")));
    EXPECT_EQ(a.value(QStringLiteral("passwords")), b.value(QStringLiteral("passwords")));
    EXPECT_EQ(b.value(QStringLiteral("version")).toInt(), 3);
    // The groups are the same set, parents first.
    const QJsonArray ga = a.value(QStringLiteral("groups")).toArray(), gb = b.value(QStringLiteral("groups")).toArray();
    ASSERT_EQ(gb.size(), 2);
    // The text lists Child before Top and the parser has put the parent first, so the two array
    // positions are crossed.
    EXPECT_EQ(gb.at(0), ga.at(1));
    EXPECT_EQ(gb.at(1), ga.at(0));
}

TEST_F(PassParserTest, groupCyclesCountAsTopLevel) {
    TPassParser p;
    // Groups 1 and 2 name each other as parent, and 5 names itself; following parents from any of
    // them would never end. These three count as level 0, while 3, which hangs under 1 but is not
    // part of the cycle, gets level 1.
    p.SetJSON(QStringLiteral("{\"groups\":[{\"id\":3,\"parentId\":1},{\"id\":1,\"parentId\":2},{\"id\":2,\"parentId\":1},"
                             "{\"id\":5,\"parentId\":5}],\"version\":1}"));
    ASSERT_EQ(p.GroupCount(), 4);
    EXPECT_EQ(p.GroupWithID(1)->Level(), 0);
    EXPECT_EQ(p.GroupWithID(2)->Level(), 0);
    EXPECT_EQ(p.GroupWithID(5)->Level(), 0);
    EXPECT_EQ(p.GroupWithID(3)->Level(), 1);
    EXPECT_EQ(p.Group(3)->ID(), 3); // the child of the cycle comes last
}

TEST_F(PassParserTest, newItemsTakeSmallestFreeNumbersAndStamps) {
    TPassParser p;
    p.SetJSON(QStringLiteral("{\"additionalTypes\":[{\"id\":1},{\"id\":3}],\"groups\":[{\"id\":2}],\"version\":1}"));
    TPPAdditionalType* t = p.NewAdditionalType();
    // Types 1 and 3 are taken, so the gap 2 is filled first and the next new type gets 4. Groups
    // follow the same rule below: with only 2 taken, they get 1 and then 3.
    EXPECT_EQ(t->ID(), 2);
    // A new type starts with the stamp 0, unlike new groups and passwords, which carry the current
    // time from the start.
    EXPECT_EQ(t->LastChanged().Value(), 0.0);
    EXPECT_TRUE(t->TypeName().isEmpty());
    EXPECT_EQ(p.NewAdditionalType()->ID(), 4);
    TPPGroup* g = p.NewGroup();
    EXPECT_EQ(g->ID(), 1);
    EXPECT_EQ(g->ParentID(), 0);
    EXPECT_EQ(g->LastChanged(), TDateTime::Now());
    EXPECT_EQ(p.NewGroup()->ID(), 3);
    TPPPassword* pw = p.NewPassword();
    EXPECT_NE(pw->ID(), p.NewPassword()->ID());
    EXPECT_EQ(pw->LastChanged(), TDateTime::Now());
    EXPECT_NE(t->GlobalID(), g->GlobalID());
    // New items are appended, so type 3 is still at index 1 after two more were made. A number
    // nobody has gives a null pointer, not an error.
    EXPECT_EQ(p.TypeWithID(3), p.AdditionalType(1));
    EXPECT_EQ(p.TypeWithID(99), nullptr);
    EXPECT_EQ(p.GroupWithID(99), nullptr);
}

TEST_F(PassParserTest, indexOfFindsLastItemWithNumber) {
    TPassParser p;
    p.SetJSON(QStringLiteral("{\"additionalTypes\":[{\"id\":4},{\"id\":4}],\"groups\":[{\"id\":6},{\"id\":6}],"
                             "\"passwords\":[{\"globalId\":8},{\"globalId\":9},{\"globalId\":8}],\"version\":1}"));
    // Where a number occurs twice, the later item wins: globalId 8 stands at 0 and 2, and the
    // answer is 2. A number not found gives -1.
    EXPECT_EQ(p.IndexOfAdditionalType(4), 1);
    EXPECT_EQ(p.IndexOfGroup(6), 1);
    EXPECT_EQ(p.IndexOfPassword(8), 2);
    EXPECT_EQ(p.IndexOfPassword(1), -1);
    EXPECT_EQ(p.IndexOfGroup(1), -1);
    EXPECT_EQ(p.IndexOfAdditionalType(1), -1);
}

TEST_F(PassParserTest, settersStampOnlyRealChanges) {
    TPassParser p;
    // All three items carry the same stored stamp of 100, so the one value kept in old serves for
    // comparing each of them.
    p.SetJSON(QStringLiteral("{\"additionalTypes\":[{\"id\":1,\"typeName\":\"A\",\"lastChanged\":100}],"
                             "\"groups\":[{\"id\":1,\"name\":\"G\",\"lastChanged\":100}],"
                             "\"passwords\":[{\"globalId\":1,\"title\":\"T\",\"lastChanged\":100,"
                             "\"additionalFields\":[{\"idType\":1,\"value\":\"v\"}]}],\"version\":1}"));
    TPPPassword& pw = *p.Password(0);
    const TDateTime old = pw.LastChanged();
    EXPECT_NE(old, TDateTime::Now()); // the reader keeps the stored time
    // Setting the value an item already has must leave its stamp alone. The sync judges by stamps
    // what changed, so a needless one would make an untouched item look edited.
    pw.SetTitle(QStringLiteral("T"));
    pw.AdditionalField(0)->SetValue(QStringLiteral("v"));
    p.AdditionalType(0)->SetTypeName(QStringLiteral("A"));
    p.Group(0)->SetName(QStringLiteral("G"));
    EXPECT_EQ(pw.LastChanged(), old);
    EXPECT_EQ(p.AdditionalType(0)->LastChanged(), old);
    EXPECT_EQ(p.Group(0)->LastChanged(), old);
    // A field has no stamp in the document; its change is recorded on the password that owns it.
    pw.AdditionalField(0)->SetValue(QStringLiteral("w"));
    EXPECT_EQ(pw.LastChanged(), TDateTime::Now());
    // No group 7 exists here. The setter takes the number all the same and counts it as a change.
    p.Group(0)->SetParentID(7);
    EXPECT_EQ(p.Group(0)->LastChanged(), TDateTime::Now());
}

TEST_F(PassParserTest, removingGroupOrTypeCascadesIntoPasswords) {
    TPassParser p;
    p.SetJSON(QStringLiteral("{\"additionalTypes\":[{\"id\":1},{\"id\":2}],\"groups\":[{\"id\":1},{\"id\":2}],"
                             "\"passwords\":[{\"globalId\":1,\"groupsID\":[1,2],\"lastChanged\":5,"
                             "\"additionalFields\":[{\"idType\":1,\"value\":\"a\"},{\"idType\":2,\"value\":\"b\"}]},"
                             "{\"globalId\":2,\"groupsID\":[2],\"lastChanged\":5}],\"version\":1}"));
    const TDateTime old = p.Password(1)->LastChanged();
    // Removal takes a position in the list, not the group's number, hence the lookup. Passwords
    // that held the group lose it and are stamped; the second password held only group 2 and keeps
    // its old time.
    p.RemoveGroup(p.IndexOfGroup(1));
    EXPECT_EQ(p.Password(0)->Groups().size(), 1u);
    EXPECT_EQ(p.Password(0)->LastChanged(), TDateTime::Now());
    EXPECT_EQ(p.Password(1)->LastChanged(), old); // did not hold it
    const QJsonArray ids =
        Parse(p.JSON()).value(QStringLiteral("passwords")).toArray().at(0).toObject().value(QStringLiteral("groupsID")).toArray();
    EXPECT_EQ(ids, QJsonArray({2}));

    // Removing a type takes its values out of the passwords too: "b" goes with type 2 and "a" of
    // type 1 stays.
    p.RemoveAdditionalType(p.IndexOfAdditionalType(2));
    ASSERT_EQ(p.Password(0)->AdditionalFieldCount(), 1);
    EXPECT_EQ(p.Password(0)->AdditionalField(0)->Value(), QStringLiteral("a"));
}

// --- The cipher ------------------------------------------------------------

TEST(PassFileCipherTest, threeByteKeyCyclesEveryThreeAndTableEvery128) {
    const QByteArray table = Table128();
    const QByteArray key("abc");
    // Zero bytes as input make the output show the bare key stream. 384 is the smallest length at
    // which a key of 3 and a table of 128 both end a cycle, since 3 * 128 = 384.
    const QByteArray zeros(384, '\0');
    const QByteArray stream = QByteArray::fromHex(EncryptPassFile(zeros, key, table).toLatin1());
    ASSERT_EQ(stream.size(), 384);
    const quint8 s = quint8('a' ^ 'b' ^ 'c');
    // The table's starting position depends on the key: 0x61 ^ 0x62 ^ 0x63 = 0x60, so byte 0 uses
    // table[96]. After 32 bytes the position wraps from 127 to 0, while the key goes on with its
    // own cycle of three.
    int t = s & 0x7F; // from 0 here
    for (int i = 0; i < 384; ++i) {
        EXPECT_EQ(quint8(stream.at(i)), quint8(key.at(i % 3)) ^ quint8(table.at(t))) << i;
        t = (t + 1) % 128;
    }
    // The same position of the key and of the table repeats every 384 bytes.
    EXPECT_EQ(EncryptPassFile(QByteArray(768, '\0'), key, table).left(768),
              EncryptPassFile(QByteArray(768, '\0'), key, table).mid(768));
}

TEST(PassFileCipherTest, thousandBytesGiveTwoThousandUpperHexDigits) {
    const QByteArray data(1000, 'x');
    const QString text = EncryptPassFile(data, QByteArray("master"), Table128());
    EXPECT_EQ(text.size(), 2000);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]+$")).match(text).hasMatch());
}

TEST(PassFileCipherTest, roundTripWithNonAsciiTextAndLowerCaseDigits) {
    // The title mixes characters of two, three and four UTF-8 bytes, and the key has a two-byte
    // one. The cipher works on bytes only, so turning text into UTF-8 is left to its callers.
    const QByteArray doc = QStringLiteral("{\"passwords\":[{\"title\":\"Gr\u00fc\u00dfe \u20ac \U0001F511\"}],\"version\":1}").toUtf8();
    const QByteArray key = QStringLiteral("p\u00e4ss").toUtf8();
    const QString text = EncryptPassFile(doc, key, Table128());
    EXPECT_EQ(DecryptPassFile(text.toLatin1(), key, Table128()), doc);
    EXPECT_EQ(DecryptPassFile(text.toLower().toLatin1(), key, Table128()), doc);
    // A last odd digit is dropped.
    EXPECT_EQ(DecryptPassFile(text.toLatin1() + "F", key, Table128()), doc);
}

TEST(PassFileCipherTest, emptyKeyGivesEmptyResults) {
    // An empty key is answered with an empty result in both directions and no exception, unlike
    // the refused lengths below.
    EXPECT_TRUE(EncryptPassFile("data", QByteArray(), Table128()).isEmpty());
    EXPECT_TRUE(DecryptPassFile("0A0B", QByteArray(), Table128()).isEmpty());
}

TEST(PassFileCipherTest, keyOfWholeMultipleOf256BytesIsRefused) {
    ClearLangTexts();
    // The exception takes its message from language text 4291, so that text is set here and
    // cleared at the end for the tests that follow.
    SetLangTexts({{4291, QStringLiteral("multiple of 256")}});
    for (int n : {256, 512}) {
        const QByteArray key(n, 'k');
        EXPECT_FALSE(PassFileKeyUsable(key));
        EXPECT_THROW(EncryptPassFile("data", key, Table128()), EPassKeyError) << n;
        EXPECT_THROW(DecryptPassFile("0A0B", key, Table128()), EPassKeyError) << n;
    }
    // The neighbours of the refused length work: only a length that divides by 256 without
    // remainder is turned down, not every long key.
    for (int n : {1, 255, 257}) {
        const QByteArray key(n, 'k');
        EXPECT_TRUE(PassFileKeyUsable(key));
        EXPECT_EQ(DecryptPassFile(EncryptPassFile("data", key, Table128()).toLatin1(), key, Table128()),
                  QByteArray("data"));
    }
    ClearLangTexts();
}

TEST(PassFileCipherTest, wrongMasterPasswordAndBadHexReadAsNoDocument) {
    const QByteArray doc = QByteArray("{\"passwords\":[],\"version\":1}");
    const QString text = EncryptPassFile(doc, QByteArray("right"), Table128());
    // Three ways to garbage: a wrong key, characters that are no hex digits in front, and a
    // missing first digit, which shifts every pair ("3A4F" would be read as "A4"). None of them
    // may raise an error; the parser turns each into version 0, the sign for "no document".
    for (const QByteArray& file : {DecryptPassFile(text.toLatin1(), QByteArray("wrong"), Table128()),
                                   DecryptPassFile(QByteArray("zz!?") + text.toLatin1(), QByteArray("right"), Table128()),
                                   DecryptPassFile(text.toLatin1().mid(1), QByteArray("right"), Table128())}) {
        TPassParser p;
        p.SetJSON(QString::fromUtf8(file));
        EXPECT_EQ(p.Version(), 0);
    }
}

TEST(PassFileCipherTest, programTableIs128PrintableBytes) {
    const QByteArray table = PassFileKeyTable();
    ASSERT_EQ(table.size(), 128);
    for (char c : table) EXPECT_TRUE(c >= 0x20 && c < 0x7F);
    // A table set to something unusable falls back to the build's own.
    for (const QString& bad : {QString(), QString(127, u'a'), QString(127, u'a') + QChar(0x7F)}) {
        // The three values fail by being empty, one character short, and of the right length but
        // ending in 0x7F, which is not printable. The getter checks on each call, so a bad setting
        // never reaches the cipher.
        Settings::CloudApps::PassFileKeyTable.Set(bad);
        EXPECT_EQ(PassFileKeyTable(), table);
    }
    const QString own(128, u'z');
    Settings::CloudApps::PassFileKeyTable.Set(own);
    EXPECT_EQ(PassFileKeyTable(), own.toLatin1());
    // The setting outlives the test, so without the reset later tests would encipher with the
    // table of z's.
    Settings::CloudApps::PassFileKeyTable.Reset();
    EXPECT_EQ(PassFileKeyTable(), table);
}

} // namespace googlepassparsertest
