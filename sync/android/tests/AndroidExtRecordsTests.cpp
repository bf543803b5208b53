/*
 * Checks the records of the program's own items one by one: the XML they build, what reading that
 * XML back does to them, and how they are marked, looked up and chained to parents. The tests work
 * straight on a server object without a connected phone; where a record would start a batch, a
 * hook on the server notes the family instead. Clock tests first feed the server a device
 * information message, because the clock difference it yields shifts the change times read
 * afterwards. The field cipher and the master password check built on it are tested here too.
 */
#include "sync/android/AndroidCipher.h"
#include "sync/android/AndroidExtRecords.h"
#include "sync/android/tests/AndroidExtServer.h"
#include "sync/android/tests/AndroidPhonePeer.h"
#include "sync/framework/PhoneFieldCipher.h"

#include "core/platform/VexaError.h"
#include "core/utils/XMLDocument.h"
#include "testing/ZoneScope.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QXmlStreamReader>

namespace {

// The direct children of a built record as "name=text", in document order.
QStringList ChildTexts(const QByteArray& XML) {
    // The root counts as depth 1 and its children as depth 2. Text further down is added to the
    // child that holds it, so <a><b>x<c>y</c></b></a> gives the single entry "b=xy". An XML error
    // also ends the loop, and the children closed by then are returned.
    QStringList out;
    QXmlStreamReader r(XML);
    int depth = 0;
    QString name, text;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (++depth == 2) {
                name = r.name().toString();
                text.clear();
            }
        } else if (r.isCharacters() && depth >= 2) {
            text += r.text();
        } else if (r.isEndElement()) {
            // The depth is compared before it is lowered, so 2 here means that a direct child is
            // closing.
            if (depth-- == 2) out << name + u'=' + text;
        }
    }
    return out;
}

// Times are compared as text to the second, which spares the tests from comparing fractions of a
// day for equality.
QString Stamp(TDateTime T) { return AnSDateTimeText(T); }

} // namespace

// Zone is declared before Server, so the time zone is set before the server is built and outlives
// it. Tests that need another zone open a second scope inside their body.
class AndroidExtRecords : public ::testing::Test {
protected:
    vexatest::TZoneScope Zone{"Europe/Berlin"};
    TTestAndroidServerExt Server;
};

// Covers which elements a kind writes and in what order. A parent of -1 or 0 leaves "parentId"
// out, while 9 is written; an attachment without content identifier and data writes only "id" and
// "filename".
TEST_F(AndroidExtRecords, buildsTheEnvelopeAndEachKindsElements) {
    TAnSVexaCategory* c = TAnSVexaCategory::Create(&Server);
    c->SetID(17);
    // The control character comes out as a space, next to the one already there, hence two spaces
    // in the expected text. The line feed is kept.
    c->SetText(QStringLiteral("Work\x01 & play\nnow"));
    // Red is the low byte of a colour, so 255 is written as 255:0:0.
    c->SetColor(255);
    TAnSTaskFieldType* t = TAnSTaskFieldType::Create(&Server);
    t->SetID(5);
    t->SetName(QStringLiteral("Due"));
    t->SetIsDate(true);
    t->SetParentID(9);
    TAnSPassFieldType* p = TAnSPassFieldType::Create(&Server);
    p->SetID(6);
    p->SetName(QStringLiteral("PIN"));
    p->SetParentID(-1);
    TAnSVexaContFieldType* f = TAnSVexaContFieldType::Create(&Server);
    f->SetID(7);
    f->SetName(QStringLiteral("Skype"));
    f->SetSection(2);
    f->SetParentID(0);
    TAnSAttachment* a = TAnSAttachment::Create(&Server);
    // A negative identifier is written like any other.
    a->SetID(-3);
    a->SetFilename(QStringLiteral("a.txt"));
    TAnSAttachment* b = TAnSAttachment::Create(&Server);
    b->SetID(4);
    b->SetFilename(QStringLiteral("b.bin"));
    b->SetCID(QStringLiteral("cid-ü"));
    // Sixty bytes make 80 base64 characters, enough to pass the line length of 76: the expected
    // text breaks once and leaves 4 characters for the second line.
    b->Stream().write(QByteArray(60, 'x'));

    struct Case {
        TAnSVexaBaseItem* Record;
        QStringList Children;
    };
    const std::vector<Case> Cases = {
        {c, {"id=17", "index=0", "text=Work  & play\nnow", "color=255:0:0"}},
        {t, {"id=5", "name=Due", "isDate=1", "section=4", "parentId=9"}},
        {p, {"id=6", "name=PIN", "isDate=0", "section=4"}},
        {f, {"id=7", "name=Skype", "isDate=0", "section=2"}},
        {a, {"id=-3", "filename=a.txt"}},
        {b,
         {"id=4", "filename=b.bin", QStringLiteral("cid=cid-ü"),
          "data=" + QString(QByteArray(60, 'x').toBase64()).left(76) + "\n" +
              QString(QByteArray(60, 'x').toBase64()).mid(76)}},
    };
    for (const Case& k : Cases) {
        const QByteArray xml = k.Record->XML();
        SCOPED_TRACE(xml.toStdString());
        EXPECT_FALSE(xml.contains("\r\n<")) << "line ends between elements are LF";
        EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<"));
        // The reader hands CR LF on as a single LF, so the line break expected inside "data" holds
        // for either line end.
        EXPECT_EQ(ChildTexts(xml), k.Children);
        const QString withOp = k.Record->BuildXML(AnSOpAdd, 7)->SaveToXML();
        const QStringList ops = ChildTexts(withOp.toUtf8());
        ASSERT_GE(ops.size(), 3);
        // The operation and its number go ahead of the record's own elements, whose first is still
        // the identifier.
        EXPECT_EQ(ops.mid(0, 3), (QStringList{"operation=0", "opNum=7", k.Children.front()}));
    }
}

// Reading must leave nothing of a record's earlier contents: what the element lacks goes back to
// its default. The first half compares whole elements, the second picks out single fields.
TEST_F(AndroidExtRecords, readsEachKindBackAndResetsFirst) {
    // Each kind built, read into a fresh record, built again: the same element.
    TAnSVexaCategory* c = TAnSVexaCategory::Create(&Server);
    c->SetText(QStringLiteral("Zoë <home>"));
    c->SetColor(0x102030);
    c->SetIndex(3);
    TAnSTaskFieldType* t = TAnSTaskFieldType::Create(&Server);
    t->SetName(QStringLiteral("When"));
    t->SetIsDate(true);
    t->SetSection(1);
    t->SetParentID(12);
    TAnSAttachment* a = TAnSAttachment::Create(&Server);
    a->SetFilename(QStringLiteral("p.png"));
    a->SetCID(QStringLiteral("c1"));
    QByteArray bytes;
    // The bytes run from 0 to 255 and start again up to 43, so each byte value passes through
    // base64, zero included.
    for (int i = 0; i < 300; ++i) bytes.append(char(i));
    a->Stream().write(bytes);
    for (TAnSVexaBaseItem* r : std::vector<TAnSVexaBaseItem*>{c, t, a}) {
        const QByteArray xml = r->XML();
        // The fresh record has an identifier of its own until it is read, so equal XML also shows
        // that the identifier came from the element.
        TAnSVexaBaseItem* raw = r == c   ? static_cast<TAnSVexaBaseItem*>(TAnSVexaCategory::Create(&Server))
                                : r == t ? static_cast<TAnSVexaBaseItem*>(TAnSTaskFieldType::Create(&Server))
                                         : static_cast<TAnSVexaBaseItem*>(TAnSAttachment::Create(&Server));
        raw->SetError(3);
        raw->LoadFromXML(QString::fromUtf8(xml));
        EXPECT_EQ(raw->XML(), xml);
        // A record read from XML counts as held by the phone and unchanged; a store would find
        // nothing to send for it.
        EXPECT_TRUE(raw->StoredOnClientSide());
        EXPECT_FALSE(raw->Updated());
    }
    // Position 1 is the copy, since the attachment built above was created first.
    EXPECT_EQ(static_cast<TAnSAttachment*>(Server.GetAttachment(1))->Stream().data(), bytes);

    struct ReadCase {
        const char* Text;
        qint64 ID;
        QString Title;
        qint32 Color;
    };
    // Categories: defaults, colours, passed-over and repeated elements.
    const std::vector<ReadCase> Cases = {
        {"<category><id>x</id><text/><color>300:0:0</color></category>", -1, "", 44},
        {"<category><id>8</id><text>a</text><text>b</text><color>10:20</color></category>", 8, "b", 0},
        {"<category><id>9</id><text></text><color>10:20:</color><other>1</other></category>", 9, "", 0},
        {"<category><x><id>10</id></x><color>1:2:3:4</color></category>", 10, "", 1 + 2 * 256},
    };
    // Colour parts are cut to a byte: 300 reads as 300 - 256 = 44. Two parts or an empty third
    // give 0 for the whole colour, while 1:2:3:4 keeps 1 + 2 * 256 = 513. The last of two "text"
    // elements counts, and an "id" inside another element is still taken.
    for (const ReadCase& k : Cases) {
        SCOPED_TRACE(k.Text);
        // The old text is put back before each case, so a text that reading fails to clear would
        // show up in the cases without one.
        c->SetText(QStringLiteral("old"));
        c->LoadFromXML(QString::fromUtf8(k.Text));
        EXPECT_EQ(c->ID(), k.ID);
        EXPECT_EQ(c->Text(), k.Title);
        EXPECT_EQ(c->Color(), k.Color);
        EXPECT_EQ(c->Index(), 0);
    }
    // Only a missing "parentId" can turn the 12 set above into -1. "yes" is not taken as true, and
    // 260 reads as 260 - 256 = 4, which is also the section a new field type starts with.
    t->LoadFromXML(QStringLiteral("<type><id>1</id><isDate>yes</isDate><section>260</section></type>"));
    EXPECT_EQ(t->ParentID(), -1);
    EXPECT_FALSE(t->IsDate());
    EXPECT_EQ(t->Section(), 4);
    // The record held 300 bytes and a content identifier. Both must go, although the element
    // mentions neither.
    a->LoadFromXML(QStringLiteral("<attachment><id>2</id><filename>f</filename></attachment>"));
    EXPECT_EQ(a->Stream().size(), 0);
    EXPECT_TRUE(a->CID().isEmpty());
    // Month 13 is a number but no month, so reading fails instead of falling back to a default
    // time.
    EXPECT_THROW(c->LoadFromXML(QStringLiteral("<category><id>1</id><lastModified>2024-13-01</lastModified></category>")),
                 EConvertError);
}

// Two kinds of bad date are told apart: text that lacks a full numeric date gives 1900-01-01,
// while numbers that name no real day or hour raise EConvertError.
TEST(AndroidExtHelpers, readsDatesColoursAndIdentifiers) {
    struct DateCase {
        const char* Text;
        int Y, M, D, H, N, S;
    };
    const std::vector<DateCase> Dates = {
        {"2024-05-10", 2024, 5, 10, 0, 0, 0},
        {"2024-05-10 14:30:00", 2024, 5, 10, 14, 30, 0},
        {"2024-05-10T14:30:00", 2024, 5, 10, 14, 30, 0},
        // The time is kept whatever follows the seconds.
        {"2024-05-10 14:30:00Z", 2024, 5, 10, 14, 30, 0},
        {"2024-03-05 07:08:09.123", 2024, 3, 5, 7, 8, 9},
        {"  2024-03-05 07:08:09\r\n", 2024, 3, 5, 7, 8, 9},
        {"\x01\t2024-03-05 07:08:09\x1f", 2024, 3, 5, 7, 8, 9},
        {"2024-03-05 7", 2024, 3, 5, 7, 0, 0},
        {"", 1900, 1, 1, 0, 0, 0},
        {"2024-05", 1900, 1, 1, 0, 0, 0},
        {"abcd-xx-yy", 1900, 1, 1, 0, 0, 0},
    };
    // Spaces and control characters around the text are passed over, and missing time parts count
    // as 0, so "2024-03-05 7" is seven o'clock sharp.
    for (const DateCase& k : Dates) {
        SCOPED_TRACE(k.Text);
        EXPECT_EQ(ParseXMLDateTime(QString::fromLatin1(k.Text)), TDateTime::Encode(k.Y, k.M, k.D, k.H, k.N, k.S));
    }
    for (const char* bad : {"2024-13-01", "2024-02-30", "2024-01-01 25:00:00"})
        EXPECT_THROW(ParseXMLDateTime(QString::fromLatin1(bad)), EConvertError) << bad;
    EXPECT_EQ(AnSDateTimeText(TDateTime::Encode(987, 1, 2, 3, 4, 5)), QStringLiteral("0987-01-02 03:04:05"));
    // The time of day is cut off, not rounded: 23:00 stays on the same day.
    EXPECT_EQ(AnSDateText(TDateTime::Encode(2024, 12, 31, 23, 0, 0)), QStringLiteral("2024-12-31"));

    EXPECT_EQ(ColorToRGBText(255 + 128 * 256), QStringLiteral("255:128:0"));
    // The top byte of a colour value is ignored, so this negative number is still plain red.
    EXPECT_EQ(ColorToRGBText(qint32(0xFF0000FF)), QStringLiteral("255:0:0"));
    EXPECT_EQ(RGBTextToColor(QStringLiteral("255:128:0")), 255 + 128 * 256);
    EXPECT_EQ(RGBTextToColor(QStringLiteral("1:2")), 0);
    EXPECT_EQ(RGBTextToColor(QStringLiteral("a:b:c")), 0);
    // As a byte, -1 is 255.
    EXPECT_EQ(RGBTextToColor(QStringLiteral("-1:0:0")), 255);

    // Only an "id" directly below the root counts, and the first of those: the sheet's 5 is passed
    // over, 7 is taken and 8 ignored. Text that is no number gives 0, but an empty element gives
    // -1.
    EXPECT_EQ(ReadRecordID(QStringLiteral("<note><sheet><id>5</id></sheet><id>7</id><id>8</id></note>")), 7);
    EXPECT_EQ(ReadRecordID(QStringLiteral("<note><id>x</id></note>")), 0);
    EXPECT_EQ(ReadRecordID(QStringLiteral("<note><id/><title>a</title></note>")), -1);
    EXPECT_EQ(ReadRecordID(QStringLiteral("<note><id>9223372036854775807</id></note>")), Q_INT64_C(9223372036854775807));
}

// Change times arrive in the phone's UTC and are kept in the computer's local time, corrected by
// the difference between the clocks.
TEST_F(AndroidExtRecords, changeStampsReadOnTheComputersClock) {
    // Two hours east of UTC in summer, the computer's clock 30 s ahead of the phone's.
    vexatest::TZoneScope east{"Etc/GMT-2"};
    // The sign in Etc zone names runs against the usual one: GMT-2 lies two hours ahead of UTC.
    const QDateTime phoneUTC = QDateTime::currentDateTimeUtc().addSecs(-30);
    ASSERT_TRUE(Server.ParseData(QString::fromUtf8(AndroidPhonePeer::Info(QStringLiteral("u"), 7,
                                                                          AndroidPhonePeer::NowElement(phoneUTC)))));
    EXPECT_NEAR(double(Server.TimeDiff()), 30.0 / 86400, 2.0 / 86400);
    // The clock difference taken exactly, so the stamps compare to the second.
    const double diff = Server.TimeDiff();
    // The measured difference can miss 30 s by the time the test itself takes. Measured as 31 s, a
    // stamp reads one second late, and this shift of -1 s brings it back.
    const double expectedShift = 30.0 / 86400 - diff;
    TAnSVexaCategory* c = TAnSVexaCategory::Create(&Server);
    c->LoadFromXML(QStringLiteral("<category><id>1</id><lastModified>2024-05-10 12:00:00</lastModified></category>"));
    // 12:00:00 plus two hours of zone plus 30 s of clock difference is 14:00:30.
    EXPECT_EQ(Stamp(TDateTime(double(c->LastModifiedTime()) + expectedShift)), QStringLiteral("2024-05-10 14:00:30"));
    TAnSAttachment* a = TAnSAttachment::Create(&Server);
    // Attachments name the element "lastChanged", not "lastModified". This zone has no summer
    // time, so January shifts by the same two hours.
    a->LoadFromXML(QStringLiteral("<attachment><id>1</id><lastChanged>2024-01-10 12:00:00</lastChanged></attachment>"));
    EXPECT_EQ(Stamp(TDateTime(double(a->UpdatedTime()) + expectedShift)), QStringLiteral("2024-01-10 14:00:30"));
}

// With true a store or delete only marks the record and leaves the sending to a later call; with
// false it starts the batch of its family at once. The hook collects these starts in order.
TEST_F(AndroidExtRecords, marksStoresAndDeletesAndStartsTheirBatches) {
    std::vector<std::pair<TAnSFamily, bool>> batches;
    Server.OnBatchStore = [&](TAnSFamily F, bool Clear) { batches.emplace_back(F, Clear); };
    std::vector<qint64> dropped;
    Server.OnCategoryDropped = [&](qint64 ID, bool) { dropped.push_back(ID); };

    TAnSVexaCategory* c = TAnSVexaCategory::Create(&Server);
    EXPECT_EQ(c->Index(), 0);
    EXPECT_EQ(TAnSVexaCategory::Create(&Server)->Index(), 1);
    EXPECT_GT(c->ID(), 0);
    // Storing again clears an earlier error code, so the record can be sent once more.
    c->SetError(5);
    c->Store(true);
    EXPECT_TRUE(c->Updated());
    EXPECT_EQ(c->Error(), 0);
    EXPECT_TRUE(batches.empty());
    c->Store(false);
    // This identifier is above 0, so the category stays in the list marked as deleted, and a batch
    // starts for it. The one with identifier 0 further down goes another way.
    c->Delete(false);
    EXPECT_TRUE(c->Deleted());
    const qint32 before = qint32(batches.size());
    c->Store(false); // a deleted category stays as it is
    EXPECT_EQ(qint32(batches.size()), before);

    TAnSTaskFieldType* t = TAnSTaskFieldType::Create(&Server);
    EXPECT_GE(t->ID(), 0);
    EXPECT_LE(t->ID(), Q_INT64_C(0x7FFFFFFF));
    t->Delete(false);
    t->Store(false); // a deleted field type is not marked, its batch still runs
    EXPECT_FALSE(t->Updated());
    TAnSAttachment::Create(&Server)->Store(false);
    TAnSPassFieldType::Create(&Server)->Store(false);
    TAnSVexaContFieldType::Create(&Server)->Delete(false);
    // Two calendar entries come from the category's store and delete, two task entries from the
    // field type's delete and the store after it.
    EXPECT_EQ(batches, (std::vector<std::pair<TAnSFamily, bool>>{{afVexaCalendar, false},
                                                                 {afVexaCalendar, false},
                                                                 {afTasks, false},
                                                                 {afTasks, false},
                                                                 {afAttachments, false},
                                                                 {afPasswords, false},
                                                                 {afVexaContacts, false}}));

    // A category the phone never had, deleted outside a batch: gone at once.
    TAnSVexaCategory* unsent = TAnSVexaCategory::Create(&Server);
    unsent->SetID(0);
    Server.Pending(afVexaCalendar)[4] = unsent;
    batches.clear();
    unsent->Delete(false);
    EXPECT_TRUE(batches.empty());
    EXPECT_EQ(dropped, std::vector<qint64>{0});
    // The two left are the first category, marked deleted but still listed, and the second one
    // created above.
    EXPECT_EQ(Server.VexaCategoriesCount(), 2);
    EXPECT_TRUE(Server.Pending(afVexaCalendar).empty()) << "its pending entry went with it";
}

// -- The field cipher ---------------------------------------------------------

TEST(AndroidCipher, enciphersAsTheAppDoes) {
    TAndroidServerExt s;
    const QString plain = QStringLiteral("Grüße, 密码 😀 and a long tail to wrap the password several times over");
    const QString pass = QStringLiteral("mäster");
    const QString enc = s.Encrypt(pass, plain);
    // Each UTF-8 byte becomes two upper-case hexadecimal digits.
    EXPECT_EQ(enc.size(), plain.toUtf8().size() * 2);
    EXPECT_EQ(enc, enc.toUpper());
    EXPECT_EQ(s.Decrypt(pass, enc), plain);
    EXPECT_EQ(s.Decrypt(pass, enc.toLower()), plain);
    // A password that does not fit raises no error here; the text merely comes out different.
    EXPECT_NE(s.Decrypt(QStringLiteral("other"), enc), plain);
    EXPECT_TRUE(s.Encrypt(pass, QString()).isEmpty());
    EXPECT_TRUE(s.Encrypt(QString(), plain).isEmpty());
    EXPECT_TRUE(s.Decrypt(QString(), enc).isEmpty());

    // The byte rule: table from (xor of the password & 127), password from its first byte.
    const QByteArray table(AndroidCipherTable, 128);
    const QByteArray p = "ab";
    const quint8 f = quint8('a' ^ 'b') & 127;
    QByteArray text(300, 'z');
    const QString hex = PhoneFieldEncrypt(table, p, QString::fromLatin1(text));
    // With "ab" the start f is 0x61 ^ 0x62 = 3. Byte 124 therefore uses the table's last entry,
    // 127, byte 125 wraps to entry 0, and byte 299 uses entry 302 % 128 = 46 with the password
    // byte 'b'.
    for (int i : {0, 1, 2, 127 - f, 128 - f, 129 - f, 299}) {
        const quint8 want = quint8('z') ^ quint8(table[(f + i) % 128]) ^ quint8(p[i % 2]);
        EXPECT_EQ(hex.mid(i * 2, 2).toUInt(nullptr, 16), want) << i;
    }
    // A last single digit is a byte of its own; a trailing H is dropped; not hexadecimal gives 0.
    const QString one = PhoneFieldEncrypt(table, p, QStringLiteral("\x05"));
    EXPECT_EQ(PhoneFieldDecrypt(table, p, QStringLiteral("0") + one.mid(1, 1)).toUtf8(),
              PhoneFieldDecrypt(table, p, one.mid(1, 1)).toUtf8());
    EXPECT_EQ(PhoneFieldDecrypt(table, p, one.mid(1, 1) + u'H'), PhoneFieldDecrypt(table, p, one.mid(1, 1)));
    EXPECT_EQ(PhoneFieldDecrypt(table, p, QStringLiteral("ZZ")).toUtf8(),
              PhoneFieldDecrypt(table, p, QStringLiteral("00")).toUtf8());

    // Passwords beyond 255 bytes wrap at their own length.
    const QByteArray longPass(300, 'k');
    // An even number of equal bytes xors to 0, so here the table is used from its first entry.
    const QString longEnc = PhoneFieldEncrypt(table, longPass, QString::fromLatin1(text));
    EXPECT_EQ(PhoneFieldDecrypt(table, longPass, longEnc), QString::fromLatin1(text));
}

// The phone's check text is a fixed phrase enciphered with the master password. Once it has
// matched, the result stands until a different password is set.
TEST(AndroidMasterPassword, keepsTheCheckUntilTheValueChanges) {
    TAndroidServerExt s;
    s.SetMasterPassword(QStringLiteral("one"));
    const QString check = s.Encrypt(QStringLiteral("one"), QString::fromLatin1(AndroidCheckPhrase));
    EXPECT_TRUE(s.CheckMasterPassword(check));
    EXPECT_TRUE(s.MasterPasswordChecked());
    s.SetMasterPassword(QStringLiteral("one"));
    EXPECT_TRUE(s.MasterPasswordChecked());
    s.SetMasterPassword(QStringLiteral("two"));
    EXPECT_FALSE(s.MasterPasswordChecked());
    try {
        // Without a handler to ask for another password, a mismatch raises an error.
        s.CheckMasterPassword(check);
        ADD_FAILURE();
    } catch (const EVexaError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Wrong password"));
    }
    int asked = 0;
    // The handler is asked again after each mismatch: "three" fails, "one" fits, so it runs twice.
    s.OnWrongMasterPassword = [&](TObject*) { s.SetMasterPassword(++asked == 1 ? QStringLiteral("three") : QStringLiteral("one")); };
    EXPECT_TRUE(s.CheckMasterPassword(check));
    EXPECT_EQ(asked, 2);
    s.SetMasterPassword(QStringLiteral("x"));
    // A handler that leaves the password empty has given up: the check returns false and raises
    // nothing.
    s.OnWrongMasterPassword = [&](TObject*) { s.SetMasterPassword(QString()); };
    EXPECT_FALSE(s.CheckMasterPassword(check));
    EXPECT_FALSE(s.MasterPasswordChecked());
}

namespace {

// A category that names a parent, to walk the parent chain on a real list.
class TChainedCategory : public TAnSVexaCategory {
public:
    // The constructor puts the record in no list; AddChained does that, and the list then owns it.
    TChainedCategory(TAndroidServerExt* Server, qint64 ID, qint64 Parent) : TAnSVexaCategory(Server), FParent(Parent) {
        SetID(ID);
    }
    // GetParent and GetLevel climb through this value, so overriding it is enough to give a
    // category a parent.
    qint64 ChainParentID() const override { return FParent; }
    using TAnSVexaCategory::ReadChangeStamp;
    qint64 FParent;
};

TChainedCategory* AddChained(TAndroidServerExt& Server, qint64 ID, qint64 Parent) {
    auto c = std::make_unique<TChainedCategory>(&Server, ID, Parent);
    TChainedCategory* raw = c.get();
    Server.AddRecord(std::move(c));
    return raw;
}

} // namespace

// An absent parent (99) ends the chain like 0 does. Of two records with the parent's identifier
// the later one wins here, whereas a lookup by identifier returns the first.
TEST_F(AndroidExtRecords, walksParentChainsAndBoundsALoop) {
    TChainedCategory* orphan = AddChained(Server, 1, 99);
    TChainedCategory* root = AddChained(Server, 2, 0);
    TChainedCategory* child = AddChained(Server, 3, 2);
    TChainedCategory* twin = AddChained(Server, 2, 0); // a second record with the parent's identifier
    TChainedCategory* grandchild = AddChained(Server, 4, 3);
    EXPECT_EQ(orphan->GetParent(), nullptr);
    EXPECT_EQ(orphan->GetLevel(), 0);
    EXPECT_EQ(child->GetParent(), twin) << "the later record is the parent";
    EXPECT_EQ(grandchild->GetLevel(), 2);
    EXPECT_EQ(root->GetLevel(), 0);
    // A loop of three ends after as many steps as the list is long.
    Server.List(akVexaCategory).Clear();
    // The chain runs 10, 12, 11 and back to 10. With three records in the list the climb stops
    // after three steps.
    TChainedCategory* a = AddChained(Server, 10, 12);
    AddChained(Server, 11, 10);
    AddChained(Server, 12, 11);
    EXPECT_EQ(a->GetLevel(), 3);
}

// The place in the list decides between equal identifiers, not the order in which they were given:
// once first is back at 5 it is found again ahead of second. Setting, reading, removing and
// clearing all have to keep the lookup up to date.
TEST_F(AndroidExtRecords, looksUpTheFirstRecordOfAnIdentifierAsIdentifiersChange) {
    TAnSAttachment* first = TAnSAttachment::Create(&Server);
    TAnSAttachment* second = TAnSAttachment::Create(&Server);
    first->SetID(5);
    second->SetID(5);
    EXPECT_EQ(Server.FindAttachmentByID(5), first);
    first->SetID(6);
    EXPECT_EQ(Server.FindAttachmentByID(5), second);
    EXPECT_EQ(Server.FindAttachmentByID(6), first);
    first->LoadFromXML(QStringLiteral("<attachment><id>5</id></attachment>"));
    EXPECT_EQ(Server.FindAttachmentByID(5), first);
    EXPECT_EQ(Server.FindAttachmentByID(6), nullptr);
    Server.RemoveRecord(first);
    EXPECT_EQ(Server.FindAttachmentByID(5), second);
    Server.List(akAttachment).Clear();
    EXPECT_EQ(Server.FindAttachmentByID(5), nullptr);
}

TEST_F(AndroidExtRecords, passwordKindsShiftTheirStampsWithoutZoneConversion) {
    vexatest::TZoneScope east{"Etc/GMT-2"};
    const QDateTime phoneUTC = QDateTime::currentDateTimeUtc().addSecs(-30);
    ASSERT_TRUE(Server.ParseData(QString::fromUtf8(AndroidPhonePeer::Info(QStringLiteral("u"), 7,
                                                                          AndroidPhonePeer::NowElement(phoneUTC)))));
    const double shift = 30.0 / 86400 - double(Server.TimeDiff());
    TChainedCategory* c = AddChained(Server, 1, 0);
    const QString text = QStringLiteral("2024-05-10 12:00:00");
    // With true only the clock difference of 30 s is added; without it the two hours of the zone
    // come on top.
    EXPECT_EQ(Stamp(TDateTime(double(c->ReadChangeStamp(text, true)) + shift)), QStringLiteral("2024-05-10 12:00:30"));
    EXPECT_EQ(Stamp(TDateTime(double(c->ReadChangeStamp(text)) + shift)), QStringLiteral("2024-05-10 14:00:30"));
    EXPECT_THROW(c->ReadChangeStamp(QStringLiteral("2024-13-10 12:00:00")), EConvertError);
}
