// Property values: the error text of failed calls, the readers, the hex form
// of entry ids and the property set's writes, on objects of a local store.
#include "core/platform/VexaError.h"
#include "core/utils/DateUtils.h"
#include "sync/outlook/LocalMsgStore.h"
#include "sync/outlook/MAPIProps.h"
#include "testing/TestSupport.h"
#include "testing/ZoneScope.h"
#include "testing/outlook/OutlookStoreBuilder.h"

#include <gtest/gtest.h>

using vexatest::TOutlookTestStore;

namespace {

TEST(CheckMAPI, failureGivesTheCodeAndALineBreak) {
    EXPECT_NO_THROW(CheckMAPI(S_OK));
    // MAPI_W_ERRORS_RETURNED is a warning, not a failure code: GetProps uses it when some values
    // are errors, and throwing on it would make every partly filled read fail.
    EXPECT_NO_THROW(CheckMAPI(MAPI_W_ERRORS_RETURNED));
    try {
        CheckMAPI(MAPI_E_NOT_FOUND);
        // FAIL records the failure and returns from the test, so a call that doesn't throw can't
        // pass unnoticed.
        FAIL() << "no exception";
    } catch (const EVexaError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Mapi Error: 8004010F.\r\n"));
    }
}

TEST(CheckMAPI, theObjectsErrorTextFollowsWithItsLineBreak) {
    vexatest::TempFolder dir;
    TOutlookTestStore s(dir.Path());
    std::shared_ptr<IMAPIProp> obj;
    // Three bytes are too few for an entry id. The code is kept so that CheckMAPI can then ask the
    // same store object for the text of its last error.
    const HRESULT hr = s.Store->OpenEntry(QByteArray(3, 'x'), 0, obj);
    try {
        CheckMAPI(hr, s.Store);
        FAIL() << "no exception";
    } catch (const EVexaError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Mapi Error: 80040107.\r\nNot an entry of this store.\r\n"));
    }
}

// A value with only its tag set. Each test fills the field that it wants read, and the lower 16
// bits of the tag tell the readers which field that is.
TSPropValue Val(quint32 Tag) {
    TSPropValue v;
    v.ulPropTag = Tag;
    return v;
}

TEST(PropValueReaders, wideStringsLoseOneTrailingLineBreak) {
    struct Case {
        quint32 Tag;
        QString Text;
        QByteArray Bytes;
        QString Expected;
    };
    // One break goes, not all: "a\r\n\r\n" keeps its first. The byte 0x80 has to become the euro
    // sign, which holds for Windows-1252 but not for Latin-1. The last case fills both fields
    // under a number type and still gives empty text.
    const Case cases[] = {
        {PT_UNICODE, QStringLiteral("a\r\n\r\n"), {}, QStringLiteral("a\r\n")},
        {PT_UNICODE, QStringLiteral("\r\n"), {}, QString()},
        {PT_UNICODE, QStringLiteral("plain"), {}, QStringLiteral("plain")},
        {PT_STRING8, {}, QByteArray("caf\xE9\r\n"), QStringLiteral("caf\u00E9")},
        {PT_STRING8, {}, QByteArray("\x80"), QStringLiteral("\u20AC")},
        {PT_LONG, QStringLiteral("ignored"), QByteArray("x"), QString()},
    };
    for (const Case& c : cases) {
        // The cases hold only the type; it is joined with the id 0x3001 to make a whole tag.
        TSPropValue v = Val(PROP_TAG(quint16(c.Tag), 0x3001));
        v.Text = c.Text;
        v.Bytes = c.Bytes;
        EXPECT_EQ(PropValueToWideStr(v), c.Expected) << c.Text.toStdString();
    }
    TSPropValue u = Val(0x3001001F);
    u.Text = QStringLiteral("caf\u00E9");
    EXPECT_EQ(PropValueToStr(u), QByteArray("caf\xE9"));
}

TEST(PropValueReaders, timesBooleansAndLists) {
    vexatest::TZoneScope zone("UTC");
    TSPropValue t = Val(PR_BIRTHDAY);
    // Outlook stores 1 January 4501 for "no date", so it must read as 0.0 and not as a day far in
    // the future.
    t.FileTime = DateTimeToFileTime(TDateTime::Encode(4501, 1, 1));
    EXPECT_EQ(PropValueToDateTime(t).Value(), 0.0);
    t.FileTime = DateTimeToFileTime(TDateTime::Encode(2024, 5, 6, 7, 8));
    EXPECT_EQ(PropValueToDateTime(t), UTCToLocal(TDateTime::Encode(2024, 5, 6, 7, 8)));
    // A tag that is not a time gives 0.0 too, without an error.
    EXPECT_EQ(PropValueToDateTime(Val(PR_IMPORTANCE)).Value(), 0.0);

    TSPropValue b = Val(0x8000000B);
    b.Int = 1;
    EXPECT_TRUE(PropValueToBool(b));
    // Int is still 1; only the type changes from 000B to 0003. The reader goes by the tag and does
    // not take a number for a Boolean.
    b.ulPropTag = 0x80000003;
    EXPECT_FALSE(PropValueToBool(b));

    // The entry put in beforehand shows that PropValueToStrings appends to the list and does not
    // clear it.
    QStringList list{QStringLiteral("kept")};
    TSPropValue mv = Val(0x8000101E);
    mv.MVBytes = {QByteArray("a"), QByteArray("\xE9")};
    PropValueToStrings(mv, list);
    TSPropValue bins = Val(0x80001102);
    // The length is given because the first byte is zero; without it the array would end there and
    // be empty. Binary entries are added as hex text, and the single number read after them adds
    // nothing.
    bins.MVBytes = {QByteArray("\x00\xAB", 2)};
    PropValueToStrings(bins, list);
    PropValueToStrings(Val(0x80000003), list);
    EXPECT_EQ(list, QStringList({QStringLiteral("kept"), QStringLiteral("a"), QStringLiteral("\u00E9"),
                                 QStringLiteral("00AB")}));
}

TEST(HexForm, binaryValuesAndTheirText) {
    EXPECT_EQ(BinToHex(QByteArray("\x00\xAB", 2)), QStringLiteral("00AB"));
    EXPECT_EQ(BinToHex(QByteArray()), QString());
    EXPECT_EQ(HexToBin(QStringLiteral("00ab1")),
              QByteArray("\x00\xAB", 2)); // odd length: the last digit dropped
    EXPECT_EQ(HexToBin(QString()), QByteArray());
    struct Digit {
        QChar C;
        int V;
    };
    // Both letter cases count, and a character that is no hex digit gives 0 instead of an error,
    // so a result of 0 does not prove that the digit was valid.
    for (const Digit& d :
         {Digit{u'0', 0}, Digit{u'9', 9}, Digit{u'A', 10}, Digit{u'f', 15}, Digit{u'g', 0}, Digit{u' ', 0}})
        EXPECT_EQ(HexDigitValue(d.C), d.V);
}

TEST(HexForm, lastWideStringOfAStoreEntryId) {
    // Two bytes for each character, the low one first: "C" becomes 43 00.
    auto wide = [](const QString& s) {
        QByteArray b;
        for (QChar c : s)
            b += char(c.unicode() & 0xFF), b += char(c.unicode() >> 8);
        return b;
    };
    // 22 bytes that end in a zero pair. The path starts right after that pair and is closed by
    // another one, which is how the last string is found.
    const QByteArray prefix = QByteArray::fromHex("0000000038A1BB1005E5101AA1BB08002B2A56C20000");
    const QByteArray pst = prefix + wide(QStringLiteral("C:\\Mail\\outlook.pst")) + QByteArray(2, '\0');
    struct Case {
        QByteArray Bytes;
        QString Expected;
    };
    const Case cases[] = {
        {pst, QStringLiteral("C:\\Mail\\outlook.pst")},
        {QByteArray::fromHex("0102030405060708"), QString()}, // no zero byte pair
        {QByteArray::fromHex("01020000") + QByteArray("abc") + QByteArray(2, '\0'),
         QStringLiteral("abc")}, // 8-bit path
        {QByteArray(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexLastWideStr(BinToHex(c.Bytes)), c.Expected);
    // Wide text takes four hex digits a character, low byte first (4100 is "A"), 8-bit text just
    // two (41 is "A").
    EXPECT_EQ(HexToWideStr(QStringLiteral("41004200")), QStringLiteral("AB"));
    EXPECT_EQ(HexToAnsiStr(QStringLiteral("4142E9")), QStringLiteral("AB\u00E9"));
}

class TMAPIPropsTest : public ::testing::Test {
protected:
    // The order of these members matters: S needs the folder's path and ID needs the open store.
    // They are destroyed in reverse, so the store is gone before its folder.
    vexatest::TempFolder Dir;
    TOutlookTestStore S{Dir.Path()};
    QByteArray ID = S.AddMessage(S.FolderID(QStringLiteral("Contacts")),
                                 {TOutlookTestStore::Text(PR_SUBJECT_W, QStringLiteral("x")),
                                  TOutlookTestStore::Time(PR_BIRTHDAY, TDateTime::Encode(2000, 1, 2))});
};

TEST_F(TMAPIPropsTest, falseIsWrittenAndAZeroTimeDeletes) {
    const quint32 flag = S.Named("{00062008-0000-0000-C000-000000000046}", 0x8506, PT_BOOLEAN);
    {
        TMAPIProps props(S.OpenMessage(ID));
        // False is a value to be stored, unlike a zero time or an empty text, which delete the
        // property.
        props.SetProp(flag, false);
        props.SetProp(PR_IMPORTANCE, true); // not a Boolean tag: nothing at all
        props.SetProp(PR_BIRTHDAY, 0.0);
        // Only the flag is waiting to be written: the importance was ignored and the birthday went
        // to the deletions.
        EXPECT_EQ(props.SetProps().size(), 1u);
        props.Save();
    }
    const TSPropValue v = S.Prop(ID, flag);
    EXPECT_EQ(v.Type(), PT_BOOLEAN);
    EXPECT_EQ(v.Int, 0);
    EXPECT_EQ(S.Prop(ID, PR_BIRTHDAY).Type(), PT_ERROR);
    EXPECT_EQ(S.Prop(ID, PR_IMPORTANCE).Type(), PT_ERROR);
}

TEST_F(TMAPIPropsTest, aPropertySetThenDeletedEndsDeleted) {
    TMAPIProps props(S.OpenMessage(ID));
    props.SetProp(PR_SUBJECT_W, QStringLiteral("new"));
    // The later call wins. If the earlier value stayed among the writes, the subject could come
    // back on saving.
    props.DeleteProp(PR_SUBJECT_W);
    props.SetProp(0x3A06001F, QString()); // empty text deletes
    props.Save();
    EXPECT_EQ(S.Prop(ID, PR_SUBJECT_W).Type(), PT_ERROR);
    // The subject and the empty text make two. The list can still be read after Save, which does
    // not empty it.
    EXPECT_EQ(props.DeleteProps().size(), 2u);
}

TEST_F(TMAPIPropsTest, savingNoChangesCallsNothing) {
    // Counted after the fixture has added its message, so that only calls made by Save can change
    // the numbers.
    const int saves = S.Provider->SaveChangesCount();
    const int sets = S.Provider->SetPropsCount();
    TMAPIProps props(S.OpenMessage(ID));
    props.Save();
    EXPECT_EQ(S.Provider->SaveChangesCount(), saves);
    EXPECT_EQ(S.Provider->SetPropsCount(), sets);
}

TEST_F(TMAPIPropsTest, typedValuesArriveAsGiven) {
    // With the zone at UTC a local time and its UTC time are equal, so the expected file time
    // below needs no conversion.
    vexatest::TZoneScope zone("UTC");
    const quint32 list = S.Named("{00062004-0000-0000-C000-000000000046}", 0x8028, PT_MV_LONG);
    const quint32 keywords =
        S.Named("{00020329-0000-0000-C000-000000000046}", -1, PT_MV_UNICODE, QStringLiteral("Keywords"));
    {
        TMAPIProps props(S.OpenMessage(ID));
        // The zero in the list is an entry like the others and must not be dropped.
        props.SetProp(list, std::vector<qint32>{0, 2});
        props.SetProp(keywords, QStringList{QStringLiteral("Work")});
        props.SetProp(PR_IMPORTANCE, 2);
        // Binary data is given as a pointer and a length, so its end does not depend on a zero
        // byte.
        props.SetProp(0x37010102, "\x01\x02\x03", 3);
        props.SetDateTimeProp(PR_BIRTHDAY, TDateTime::Encode(1990, 3, 4));
        props.Save();
    }
    EXPECT_EQ(S.Prop(ID, list).Longs, QList<qint32>({0, 2}));
    EXPECT_EQ(S.Prop(ID, keywords).MVText, QStringList({QStringLiteral("Work")}));
    EXPECT_EQ(S.Prop(ID, PR_IMPORTANCE).Int, 2);
    EXPECT_EQ(S.Prop(ID, 0x37010102).Bytes, QByteArray("\x01\x02\x03"));
    EXPECT_EQ(S.Prop(ID, PR_BIRTHDAY).FileTime, DateTimeToFileTime(TDateTime::Encode(1990, 3, 4)));
}

} // namespace
