// The field-data encoding, contact names from and into their parts, the
// colour made from an identifier and the rich form of plain text.
#include "core/utils/HTMLText.h"
#include "core/items/Contact.h"
#include "core/items/ContactNames.h"
#include "core/items/FieldData.h"
#include "core/items/ItemHelpers.h"

#include <gtest/gtest.h>

namespace {

TEST(FieldData, aFavouriteWithOnlyAFirstNameIsTwentyEightBytes) {
    QByteArray data;
    AppendFieldDataRecord(data, 97, QStringLiteral("1"));
    AppendFieldDataRecord(data, 1, QStringLiteral("Ann"));
    // A record is eight hexadecimal digits for the field, four for the length in bytes, and then
    // the value in UTF-8. Field 97 is 61 in hexadecimal. The two records take 12 + 1 and 12 + 3
    // bytes, 28 together.
    EXPECT_EQ(data, QByteArray("0000006100011000000010003Ann"));
    EXPECT_EQ(data.size(), 28);
    const auto records = DecodeFieldData(data);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].idField, 97);
    EXPECT_EQ(records[1].idField, 1);
    EXPECT_EQ(records[1].Value, QByteArray("Ann"));
}

TEST(FieldData, aValueSplitInsideItselfReadsBackWhole) {
    QByteArray data;
    AppendFieldDataRecord(data, 97, QStringLiteral("1"));
    // The value is 2999 + 2 = 3001 bytes long. With 13 bytes for the first record and 12 for its
    // own header the data comes to 3026 bytes, so the split at 3000 falls inside this value.
    const QString value = QString(2999, QChar(u'x')) + QStringLiteral("é");
    AppendFieldDataRecord(data, 99, value);
    const auto [head, rest] = SplitFieldData(data, ContactFieldDataSplit);
    EXPECT_EQ(head.size(), 3000);
    EXPECT_FALSE(rest.isEmpty());
    // The split pays no heed to records, so the two parts have to be joined again before decoding.
    const auto records = DecodeFieldData(head + rest);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(QString::fromUtf8(records[1].Value), value);
    // Data below the limit stays whole in the first part, and the second part is empty.
    const auto [small, none] = SplitFieldData(QByteArray("000000010001A"), ContactFieldDataSplit);
    EXPECT_EQ(small, QByteArray("000000010001A"));
    EXPECT_TRUE(none.isEmpty());
}

TEST(FieldData, damagedDataIsReadAsFarAsTheBytesGo) {
    struct Case {
        const char* data;
        qint32 id;
        const char* value;
    } cases[] = {
        {"000000010005Bo", 1, "Bo"},
        {"0000000a0003abc", 10, "abc"},     // lower-case digits
        {"0000000A0003abc", 10, "abc"},
        {"00000001000", 1, ""},             // header cut short
        {"0000zz010002hi", 1, "hi"},        // non-hexadecimal digits count as 0
    };
    // A length greater than the bytes left gives the bytes there are, and a header cut short gives
    // an empty value. Reading never fails, so a caller cannot tell damaged data from the result
    // alone.
    for (const Case& c : cases) {
        const auto records = DecodeFieldData(QByteArray(c.data));
        ASSERT_FALSE(records.empty()) << c.data;
        EXPECT_EQ(records[0].idField, c.id) << c.data;
        EXPECT_EQ(records[0].Value, QByteArray(c.value)) << c.data;
    }
    EXPECT_TRUE(DecodeFieldData(QByteArray()).empty());
    // Every record advances by at least twelve bytes: garbage ends.
    EXPECT_LE(DecodeFieldData(QByteArray(100, 'g')).size(), 9u);
}

TEST(FieldData, aLongMultiByteValueIsCutAtACharacterBoundary) {
    const QString value(40000, QChar(u'é')); // 80000 bytes
    QByteArray data;
    AppendFieldDataRecord(data, 99, value);
    AppendFieldDataRecord(data, 1, QStringLiteral("Ann"));
    const auto records = DecodeFieldData(data);
    ASSERT_EQ(records.size(), 2u);
    // Four hexadecimal digits can give a length of at most 65535. Each character here takes two
    // bytes, so the cut falls at 65534, which is 32767 whole characters.
    EXPECT_EQ(records[0].Value.size(), 65534);
    EXPECT_EQ(QString::fromUtf8(records[0].Value), QString(32767, QChar(u'é')));
    // The next record can be found only if the header gives the length after the cut and not the
    // full one.
    EXPECT_EQ(records[1].Value, QByteArray("Ann"));
}

TEST(ContactNames, composeAndSplit) {
    EXPECT_EQ(ComposeContactName(QStringLiteral("Jane"), QStringLiteral("Doe")), QStringLiteral("Jane Doe"));
    EXPECT_EQ(ComposeContactName(QString(), QStringLiteral("Doe")), QStringLiteral("Doe"));
    // When both parts are East Asian the family name comes first, without a space. A given name in
    // kana gets a space between the two, and a mixed pair such as Li and 王 keeps the Western
    // order.
    EXPECT_EQ(ComposeContactName(QStringLiteral("太郎"), QStringLiteral("山田")), QStringLiteral("山田太郎"));
    EXPECT_EQ(ComposeContactName(QStringLiteral("たろう"), QStringLiteral("山田")), QStringLiteral("山田 たろう"));
    EXPECT_EQ(ComposeContactName(QStringLiteral("민준"), QStringLiteral("김")), QStringLiteral("김민준"));
    EXPECT_EQ(ComposeContactName(QStringLiteral("Li"), QStringLiteral("王")), QStringLiteral("Li 王"));
    EXPECT_EQ(ComposeContactName(QString(), QStringLiteral(" 山田 ")), QStringLiteral("山田"));
    EXPECT_FALSE(IsCJKNameParts(QString(), QString(), QStringLiteral("山田")));

    struct Case {
        const char* full;
        bool split;
        const char* first;
        const char* last;
    } cases[] = {
        {"Jane", false, "Jane", ""},
        {"Jane Doe", true, "Jane", "Doe"},
        {"Mary Jane Watson Parker", true, "Mary Jane", "Watson Parker"},
        {"山田 太郎", true, "太郎", "山田"},
    };
    for (const Case& c : cases) {
        // The variables start with other texts, so that an output left untouched would show. Even
        // when there is nothing to split, as with Jane, both are written: the first name gets the
        // text and the last name becomes empty.
        QString first = QStringLiteral("x"), last = QStringLiteral("y");
        EXPECT_EQ(SplitContactName(QString::fromUtf8(c.full), first, last), c.split) << c.full;
        EXPECT_EQ(first, QString::fromUtf8(c.first)) << c.full;
        EXPECT_EQ(last, QString::fromUtf8(c.last)) << c.full;
    }
}

TEST(ContactNames, eastAsianTextByCodePoint) {
    // Together these two surrogates make U+20000. Alone, in the wrong place or at the end of the
    // text they are no character, and the text is then refused.
    const QChar High(0xD840), Low(0xDC00);
    const struct {
        QString Text;
        bool AllowSpaces;
        bool CJK;
        bool Kana;
    } Cases[] = {
        {QStringLiteral("山田"), false, true, false},
        {QStringLiteral("ヤマダ タロウ"), true, true, true},
        {QStringLiteral("ヤマダ タロウ"), false, false, true},
        {QStringLiteral("   "), true, false, false},
        {QString(), false, false, false},
        {QStringLiteral("山") + QChar(0xD840) + QStringLiteral("田"), false, false, false},
        {QStringLiteral("山") + High, false, false, false},
        {QString(Low) + QStringLiteral("山"), false, false, false},
        // Extension B (U+20000) and plane 3 (U+30000) as pairs.
        {QStringLiteral("王") + High + Low, false, true, false},
        {QString::fromUcs4(U"\U00030000"), false, true, false},
        {QString::fromUcs4(U"\U00040000"), false, false, false},
        {QStringLiteral("Li王"), false, false, false},
    };
    for (const auto& C : Cases) {
        // The flag can be set even when the text is refused: with spaces not allowed, the kana
        // before the space have already been seen.
        bool Kana = false;
        EXPECT_EQ(IsCJKText(C.Text, C.AllowSpaces, Kana), C.CJK) << C.Text.toStdString();
        EXPECT_EQ(Kana, C.Kana) << C.Text.toStdString();
    }
    // Set, never cleared.
    bool Kana = true;
    EXPECT_TRUE(IsCJKText(QStringLiteral("山田"), false, Kana));
    EXPECT_TRUE(Kana);
}

// The identifiers include one wider than 32 bits and a negative one. The limits keep each channel
// away from both black and white, and the empty top byte means that the colour is never negative.
TEST(ContactColor, theIdentifierColourIsStableWithChannelsInRange) {
    for (qint64 id : {qint64(1), qint64(4096), qint64(0x123456789AB), qint64(-5)}) {
        const qint32 c = TContact::ColorOfID(id);
        EXPECT_EQ(c, TContact::ColorOfID(id));
        for (int shift : {0, 8, 16}) {
            const int channel = (c >> shift) & 0xFF;
            EXPECT_GE(channel, 25);
            EXPECT_LE(channel, 224);
        }
        EXPECT_EQ(c >> 24, 0);
    }
    EXPECT_NE(TContact::ColorOfID(1), TContact::ColorOfID(2));
}

TEST(PlainTextToHTML, escapesLinksAndBreaks) {
    EXPECT_EQ(PlainTextToHTML(QStringLiteral("a<b>c")), QStringLiteral("a&lt;b&gt;c"));
    // Line breaks pass through as they are and are not turned into tags, so whoever shows the
    // result has to keep them visible.
    EXPECT_EQ(PlainTextToHTML(QStringLiteral("one\r\ntwo")), QStringLiteral("one\r\ntwo"));
    EXPECT_EQ(PlainTextToHTML(QStringLiteral("see https://example.org/x now")),
              QStringLiteral("see <a href=\"https://example.org/x\">https://example.org/x</a> now"));
}

} // namespace
