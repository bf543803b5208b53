// Value areas built by hand as the server would describe and fill them, read
// and written through the conversions; blob paths against a recording client.
#include "core/db/client/Bcd.h"
#include "core/db/client/GDSLibrary.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBError.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/client/IBXSQLDA.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/db/client/SQLVar.h"
#include "core/utils/FormatSettings.h"
#include "testing/TestSupport.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QVariant>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>

namespace {

// Comma decimals and day.month.year, so that the settings visibly reach the texts.
class FormatScope {
public:
    // Starts from a copy of the current settings, so fields not named here keep their values.
    FormatScope() : FOld(*FormatSettings()) {
        TFormatSettings fs = FOld;
        fs.DecimalSeparator = u',';
        fs.ThousandSeparator = u'.';
        fs.DateSeparator = u'.';
        fs.TimeSeparator = u':';
        // The slash stands for DateSeparator, so with a dot set above the dates come out as
        // 15.03.2024.
        fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
        SetFormatSettings(fs);
    }
    // The settings are shared by the process; without this the comma would leak into whatever test
    // runs next.
    ~FormatScope() { SetFormatSettings(FOld); }

private:
    TFormatSettings FOld;
};

// One column as a server would describe it. The low bit of Type marks it nullable, and Scale is a
// power of ten: -2 means two decimals.
struct Col {
    int Type;
    int Len;
    int Scale = 0;
    const char* Alias = "";
    const char* Rel = "";
    const char* SqlName = "";
};

// Copies raw bytes into the value buffer. Nothing checks the width, so T has to match the
// described type: qint16 for SQL_SHORT, qint32 for SQL_LONG, qint64 for SQL_INT64.
template <class T> void Put(TIBXSQLVAR& v, T value) {
    std::memcpy(v.SqlVar().SqlData(), &value, sizeof value);
}

template <class T> T Get(const TIBXSQLVAR& v) {
    T value;
    std::memcpy(&value, v.SqlVar().SqlData(), sizeof value);
    return value;
}

// Stored text as the server leaves it: CHAR blank-padded, VARCHAR counted.
void PutText(TIBXSQLVAR& v, const QByteArray& text) {
    char* data = v.SqlVar().SqlData();
    if (v.SQLType() == SQL_TEXT) {
        // Blanks fill the whole declared length first; the text then overwrites the front, so it
        // must not be longer than Size.
        std::memset(data, ' ', size_t(v.Size()));
        std::memcpy(data, text.constData(), size_t(text.size()));
    } else {
        // A VARCHAR buffer begins with a two-byte count in the machine's own order, and the
        // characters follow without padding.
        const quint16 n = quint16(text.size());
        std::memcpy(data, &n, 2);
        std::memcpy(data + 2, text.constData(), size_t(text.size()));
    }
}

QByteArray Stored(const TIBXSQLVAR& v) {
    // The explicit length keeps zero bytes, which the comparisons of stored numbers depend on.
    return QByteArray(v.SqlVar().SqlData(), v.Size());
}

// Runs f and gives the code of the client error it raised, or -1 if it raised nothing. Exceptions
// of other classes pass through and fail the test, so -1 cannot hide them.
int ClientError(const std::function<void()>& f) {
    try {
        f();
    } catch (const EIBClientError& e) {
        return e.SQLCode();
    }
    return -1;
}

ISC_TIMESTAMP Stamp(const TIBXSQLVAR& v) {
    return Get<ISC_TIMESTAMP>(v);
}

// An area with no connection behind it. The members are built from the top down because area needs
// sql and sql needs db, and they are destroyed in reverse. formats comes first, so the separators
// are in place for the whole test.
class ValueArea : public ::testing::Test {
protected:
    void Describe(std::initializer_list<Col> cols) {
        area.SetCount(int(cols.size()));
        int i = 0;
        for (const Col& c : cols) {
            TSQLVAR& x = area[i++].SqlVar();
            x.SetSqlType(ISC_SHORT(c.Type));
            x.SetSqlLen(ISC_SHORT(c.Len));
            x.SetSqlScale(ISC_SHORT(c.Scale));
            x.SetAliasName(c.Alias);
            x.SetRelName(c.Rel);
            x.SetSqlName(c.SqlName);
        }
        // Comes last because it sizes the buffers and null indicators from the types and lengths
        // set above, and makes the variable names unique.
        area.SetupVars();
    }
    // One parameter of each name, as the parameter scan gives them.
    void Name(std::initializer_list<const char*> names) {
        // Names go to parameters by position, so there may be no more of them than described
        // entries.
        int i = 0;
        for (const char* n : names)
            area.AddName(QString::fromLatin1(n), i++);
    }

    FormatScope formats;
    TIBDatabase db;
    TIBSQL sql{&db};
    TIBXSQLDA area{&sql};
};

// Names

TEST(ValueNames, NormalisationByDialect) {
    // In dialect 3 an unquoted name is trimmed and upper-cased, while a quoted one loses its
    // quotes and keeps its case. In dialect 1 quotes mean nothing and are kept as characters.
    const struct {
        // A name that starts with a quote loses its first and last character whatever the last one
        // is, so an unclosed quote costs a letter. Upper-casing follows Unicode, where the sharp s
        // becomes SS and lengthens the name.
        const char* In;
        int Dialect;
        const char* Out;
    } cases[] = {
        {"  id\t", 3, "ID"},
        {"\"MixedCase\"", 3, "MixedCase"},
        {"\"a\"\"b\"", 3, "a\"b"},
        {"\"", 3, ""},
        {"\"unclosed", 3, "unclose"},
        {"mixed\"quote", 3, "MIXED\"QUOTE"},
        {"\"quoted\"", 1, "\"QUOTED\""},
        {"\r\nname ", 1, "NAME"},
        {"stra\xc3\x9f"
         "e",
         3, "STRASSE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeSQLName(QString::fromUtf8(c.In), c.Dialect), QString::fromUtf8(c.Out))
            << c.In << " dialect " << c.Dialect;
}

TEST_F(ValueArea, OutputNamesAreMadeUnique) {
    // Kept in a variable of its own because the cases hold raw pointers into it.
    const QByteArray longName(31, 'A');
    const struct {
        // A repeated name gets a number appended: ID, ID gives ID, ID1. If the alias ID1 then
        // follows, it is taken and becomes ID11. Unnamed columns are numbered among themselves, so
        // an empty third alias is F_1. A 31-byte name is cut to 30 to make room for the digit.
        std::vector<const char*> Aliases;
        QStringList Names;
    } cases[] = {
        {{"ID", "ID", ""}, {"ID", "ID1", "F_1"}},
        {{"ID", "ID", "ID1"}, {"ID", "ID1", "ID11"}},
        {{"", ""}, {"F_1", "F_2"}},
        {{"id", "ID"}, {"ID", "ID1"}},
        {{longName.constData(), longName.constData()},
         {QString(longName), QString(longName.left(30)) + u'1'}},
    };
    for (const auto& c : cases) {
        area.SetCount(0);
        area.SetCount(int(c.Aliases.size()));
        for (int i = 0; i < area.Count(); ++i) {
            area[i].SqlVar().SetSqlType(SQL_LONG);
            area[i].SqlVar().SetSqlLen(4);
            area[i].SqlVar().SetAliasName(c.Aliases[size_t(i)]);
        }
        area.SetupVars();
        QStringList names;
        for (int i = 0; i < area.Count(); ++i) {
            names << area[i].Name();
            // The chosen name is written back as the alias, within 31 bytes.
            EXPECT_EQ(area[i].SqlVar().AliasName().toUpper(), area[i].Name().toLatin1());
        }
        EXPECT_EQ(names, c.Names);
        // The list form ends every name with a line break, the last one included.
        EXPECT_EQ(area.Names(), c.Names.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    }
}

TEST_F(ValueArea, LookupByNormalisedName) {
    // The second alias is mixed case, but the variable is named AMOUNT. A quoted search keeps its
    // case, so \"Amount\" finds nothing where \"AMOUNT\" does.
    Describe({{SQL_LONG, 4, 0, "ID"}, {SQL_LONG, 4, 0, "Amount"}});
    EXPECT_EQ(area.FindVar(QStringLiteral("id")), &area[0]);
    EXPECT_EQ(area.FindVar(QStringLiteral(" \"AMOUNT\" ")), &area[1]);
    EXPECT_EQ(area.FindVar(QStringLiteral("\"Amount\"")), nullptr);
    EXPECT_EQ(area.FindVar(QString()), nullptr);
    try {
        area.ByName(QStringLiteral("nope"));
        FAIL();
    } catch (const EIBClientError& e) {
        EXPECT_EQ(e.SQLCode(), 46);
        EXPECT_EQ(e.Message(), "Field \"nope\" not found");
    }
}

// The area

TEST_F(ValueArea, CountGrowsTheDescriptorAndKeepsEntries) {
    // Before the first SetCount there is no descriptor at all. After SetCount(0) further down
    // there is one, with sqld at 0.
    EXPECT_EQ(area.AsXSQLDA(), nullptr);
    EXPECT_EQ(ClientError([&] { area.Vars(0); }), 26);
    Describe({{SQL_LONG, 4}});
    Put<qint32>(area[0], 77);
    // Remembered in order to show that growing the descriptor does not reallocate the value
    // buffers, which the engine is given by address.
    const char* buffer = area[0].SqlVar().SqlData();
    area.SetCount(5);
    XSQLDA* da = area.AsXSQLDA();
    ASSERT_NE(da, nullptr);
    EXPECT_EQ(da->version, SQLDA_VERSION1);
    EXPECT_EQ(da->sqln, 5);
    EXPECT_EQ(da->sqld, 5);
    // Every accessor points into the (possibly moved) block; buffers stay.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(area[i].SqlVar().XSqlVar(), &da->sqlvar[0] + i);
    EXPECT_EQ(area[0].SqlVar().SqlData(), buffer);
    EXPECT_EQ(Get<qint32>(area[0]), 77);
    EXPECT_EQ(area.RecordSize(), XSQLDALength(5) + 8);
    // Shrinking lowers sqld but keeps the block of five entries, so RecordSize stays the same.
    area.SetCount(2);
    EXPECT_EQ(area.AsXSQLDA()->sqld, 2);
    EXPECT_EQ(area.RecordSize(), XSQLDALength(5) + 8);
    // Index checks go by the current count and not by the capacity: entry 2 still has memory, yet
    // it is out of range.
    EXPECT_EQ(ClientError([&] { area.Vars(2); }), 26);
    EXPECT_EQ(ClientError([&] { area.Vars(-1); }), 26);
    EXPECT_EQ(ClientError([&] { area.AddName(QStringLiteral("X"), 2); }), 26);
    area.SetCount(0);
    EXPECT_EQ(area.AsXSQLDA()->sqld, 0);
}

TEST_F(ValueArea, SetupSizesBuffersAndIndicators) {
    Describe({{SQL_VARYING | 1, 10},
              {SQL_TEXT, 5},
              {SQL_LONG, 0},
              {SQL_INT64 | 1, 8, -2},
              {SQL_TIMESTAMP, 8},
              {SQL_IB_BOOLEAN, 2}});
    // A VARCHAR buffer holds the count and the declared length.
    PutText(area[0], "0123456789");
    EXPECT_EQ(area[0].AsString(), "0123456789");
    EXPECT_EQ(area[0].MaxLen(), 10);
    EXPECT_EQ(area[1].MaxLen(), 5);
    EXPECT_EQ(area[2].MaxLen(), 0);
    // The nullable bit decides whether an indicator exists. Entry 0 has one, starting at 0 for not
    // NULL; entry 1 has a null pointer instead.
    EXPECT_NE(area[0].SqlVar().SqlInd(), nullptr);
    EXPECT_EQ(*area[0].SqlVar().SqlInd(), 0);
    EXPECT_EQ(area[1].SqlVar().SqlInd(), nullptr);
    EXPECT_FALSE(area[0].IsNull());
    EXPECT_TRUE(area[0].IsNullable());
    EXPECT_FALSE(area[1].IsNullable());
    // A described length of 0, as on entry 2, still gets a buffer, so readers and writers have an
    // address to work with.
    for (int i = 0; i < area.Count(); ++i)
        EXPECT_NE(area[i].SqlVar().SqlData(), nullptr) << i;
    // The precision is derived from the type: 18 digits for 64 bits, 9 for 32, and 0 for a type
    // that is no integer. It cannot be set, which is why the setter raises code 4.
    EXPECT_EQ(area[3].SqlVar().SqlPrecision(), 18);
    EXPECT_EQ(area[2].SqlVar().SqlPrecision(), 9);
    EXPECT_EQ(area[1].SqlVar().SqlPrecision(), 0);
    EXPECT_EQ(ClientError([&] { area[2].SqlVar().SetSqlPrecision(5); }), 4);
    // Describing an area does not count as changing its values.
    EXPECT_FALSE(area.Modified());
}

TEST_F(ValueArea, TypesOutsideTheTableAreRefused) {
    // Odd codes are the nullable forms. The message reports the code with that bit cleared, so
    // SQL_BOOLEAN gives the same text with or without it.
    for (int type : {SQL_BOOLEAN, SQL_BOOLEAN | 1, 32752 /* INT128 */, 12}) {
        area.SetCount(1);
        area[0].SqlVar().SetSqlType(ISC_SHORT(type));
        area[0].SqlVar().SetSqlLen(1);
        try {
            area.SetupVars();
            FAIL() << type;
        } catch (const EIBClientError& e) {
            EXPECT_EQ(e.SQLCode(), 35);
            EXPECT_EQ(e.Message(), QStringLiteral("Unknown SQL Data type (%1)").arg(type & ~1));
        }
    }
}

TEST_F(ValueArea, UniqueRelationNameOnlyForOneTable) {
    // The column with an empty relation name, as an expression has, is ignored; the two others
    // agree on T1. With T1 and T2 together there is no single table, and the answer is empty.
    Describe({{SQL_LONG, 4, 0, "A", "T1"}, {SQL_LONG, 4, 0, "B", ""}, {SQL_LONG, 4, 0, "C", "T1"}});
    EXPECT_EQ(area.UniqueRelationName(), "T1");
    area.SetCount(0);
    EXPECT_EQ(area.UniqueRelationName(), "");
    Describe({{SQL_LONG, 4, 0, "A", "T1"}, {SQL_LONG, 4, 0, "B", "T2"}, {SQL_LONG, 4, 0, "C", "T1"}});
    EXPECT_EQ(area.UniqueRelationName(), "");
}

TEST_F(ValueArea, AccessorNamesStopAt31Bytes) {
    Describe({{SQL_LONG, 4}});
    TSQLVAR& x = area[0].SqlVar();
    // The descriptor's name fields hold 32 bytes, the last of them a terminating zero, so 40
    // characters are cut to 31.
    x.SetRelName(QByteArray(40, 'R'));
    EXPECT_EQ(x.RelName(), QByteArray(31, 'R'));
    EXPECT_EQ(x.XSqlVar()->relname[31], 0);
    x.SetOwnName("OWNER");
    EXPECT_EQ(x.OwnName(), "OWNER");
    // The length field next to the name must follow each write, because the engine's structure
    // carries it separately.
    EXPECT_EQ(x.XSqlVar()->ownname_length, 5);
}

// Readers

TEST_F(ValueArea, ScaledIntegerReaders) {
    // Stored is the raw integer in the buffer, and the later fields are what each reader must make
    // of it. For 12345 at scale -2 the value is 123.45: Int64 gives 123, Currency 1234500
    // ten-thousandths and Text 123,45.
    const struct {
        int Type;
        int Scale;
        qint64 Stored;
        // Decimals are cut towards zero, not rounded: -7 at scale -2 is -0.07 and reads as 0.
        qint64 Int64;
        // The low 32 bits of the Int64 result, with no range check: 2^32 + 5 gives 5, and 2^31
        // turns into the smallest qint32.
        qint32 Integer;
        double Double;
        // Currency has four decimals and rounds what lies beyond them: 1.234567 is 12345.67
        // ten-thousandths and becomes 12346.
        TCurrency Currency;
        // Trailing zeros and a bare separator are dropped, so 1200 at scale -2 reads 12. A
        // positive scale multiplies: 5 at scale 1 reads 50.
        const char* Text;
    } cases[] = {
        {SQL_INT64, -2, 12345, 123, 123, 123.45, 1234500, "123,45"},
        {SQL_INT64, 0, (qint64(1) << 32) + 5, 4294967301, 5, 4294967301.0, 42949673010000, "4294967301"},
        {SQL_INT64, 0, qint64(1) << 31, 2147483648, std::numeric_limits<qint32>::min(), 2147483648.0,
         21474836480000, "2147483648"},
        {SQL_SHORT, -2, -7, 0, 0, -0.07, -700, "-0,07"},
        {SQL_LONG, -2, 1200, 12, 12, 12.0, 120000, "12"},
        {SQL_LONG, 1, 5, 50, 50, 50.0, 500000, "50"},
        {SQL_INT64, -5, 123455, 1, 1, 1.23455, 12346, "1,23455"},
        {SQL_INT64, -5, -123455, -1, -1, -1.23455, -12346, "-1,23455"},
        {SQL_INT64, -6, 1234567, 1, 1, 1.234567, 12346, "1,234567"},
    };
    for (const auto& c : cases) {
        Describe({{c.Type, c.Type == SQL_SHORT ? 2 : c.Type == SQL_LONG ? 4 : 8, c.Scale}});
        TIBXSQLVAR& v = area[0];
        // The value has to be written at the width of its column, because the reader picks the
        // width from the type.
        if (c.Type == SQL_SHORT)
            Put<qint16>(v, qint16(c.Stored));
        else if (c.Type == SQL_LONG)
            Put<qint32>(v, qint32(c.Stored));
        else
            Put<qint64>(v, c.Stored);
        SCOPED_TRACE(c.Stored);
        EXPECT_EQ(v.AsInt64(), c.Int64);
        EXPECT_EQ(v.AsInteger(), c.Integer);
        EXPECT_EQ(v.AsLong(), c.Integer);
        EXPECT_EQ(v.AsDouble(), c.Double);
        EXPECT_EQ(v.AsCurrency(), c.Currency);
        EXPECT_EQ(v.AsString(), QString::fromLatin1(c.Text));
        EXPECT_EQ(v.AsRawByteString(), QByteArray(c.Text));
    }
}

TEST_F(ValueArea, OtherReaders) {
    Describe({{SQL_DOUBLE, 8},
              {SQL_FLOAT, 4},
              {SQL_IB_BOOLEAN, 2},
              {SQL_VARYING, 20},
              {SQL_TEXT, 6},
              {SQL_QUAD, 8},
              {SQL_ARRAY, 8}});
    Put<double>(area[0], -2.75);
    // A double is cut towards zero as scaled integers are: -2.75 gives -2 and not -3.
    EXPECT_EQ(area[0].AsInt64(), -2);
    EXPECT_EQ(area[0].AsInteger(), -2);
    EXPECT_EQ(area[0].AsCurrency(), -27500);
    EXPECT_EQ(area[0].AsString(), "-2,75");
    // This is 0.4 of a ten-thousandth, which rounds to 0.
    Put<double>(area[0], 0.00004);
    EXPECT_EQ(area[0].AsCurrency(), 0);
    Put<float>(area[1], 0.5f);
    EXPECT_EQ(area[1].AsDouble(), 0.5);
    EXPECT_EQ(area[1].AsFloat(), 0.5f);
    Put<qint16>(area[2], 1);
    EXPECT_TRUE(area[2].AsBoolean());
    EXPECT_EQ(area[2].AsInteger(), 1);
    EXPECT_EQ(area[2].AsString(), "True");
    // Only the value 1 counts as true for this type; 2 is false, although it is not zero.
    Put<qint16>(area[2], 2);
    EXPECT_FALSE(area[2].AsBoolean());
    EXPECT_EQ(area[2].AsRawByteString(), "False");
    // Blanks on both sides are ignored when text is read as a number.
    PutText(area[3], " -42 ");
    EXPECT_EQ(area[3].AsInteger(), -42);
    EXPECT_EQ(area[3].AsShort(), -42);
    EXPECT_EQ(area[3].AsInt64(), -42);
    // The comma is accepted because the decimal separator comes from the settings that FormatScope
    // installed.
    PutText(area[3], "12,5");
    EXPECT_EQ(area[3].AsDouble(), 12.5);
    EXPECT_EQ(area[3].AsCurrency(), 125000);
    EXPECT_EQ(area[3].AsBcd(), TBcd(125, 1));
    PutText(area[3], "15.03.2024");
    EXPECT_EQ(area[3].AsDate(), TDateTime::EncodeDate(2024, 3, 15));
    // CHAR keeps its padding; the trimmed reader drops it.
    PutText(area[4], "ab");
    EXPECT_EQ(area[4].AsRawByteString(), "ab    ");
    EXPECT_EQ(area[4].AsTrimString(), "ab");
    // The variant is built from the untrimmed text, so the padding of a CHAR reaches it too.
    EXPECT_EQ(area[4].AsVariant(), QVariant(QStringLiteral("ab    ")));
    Put<ISC_QUAD>(area[5], ISC_QUAD{1, 2});
    EXPECT_EQ(area[5].AsQuad().gds_quad_high, 1);
    EXPECT_EQ(area[5].AsQuad().gds_quad_low, 2u);
    EXPECT_EQ(area[6].AsRawByteString(), "(Array)");
    EXPECT_EQ(area[6].AsVariant(), QVariant(QStringLiteral("(Array)")));
    // AsPointer hands out the variable's own buffer and not a copy, so it is valid as long as that
    // buffer is.
    EXPECT_EQ(area[0].AsPointer(), area[0].SqlVar().SqlData());
}

TEST_F(ValueArea, ConversionsThatFailRaise38) {
    Describe({{SQL_TEXT, 20},
              {SQL_LONG, 4},
              {SQL_QUAD, 8},
              {SQL_TIMESTAMP, 8},
              {SQL_IB_BOOLEAN, 2},
              {SQL_VARYING, 10},
              {SQL_DOUBLE, 8},
              {SQL_INT64, 8},
              {SQL_TYPE_DATE, 4}});
    // AsDate wants a date alone; the time after it makes the text invalid instead of being
    // dropped.
    PutText(area[0], "15.03.2024 10:30");
    PutText(area[5], "12a");
    Put<double>(area[6], 1e300);
    // 2^62 has 19 digits, one more than TBcd takes, and multiplied by 10000 for Currency it leaves
    // the 64-bit range.
    Put<qint64>(area[7], qint64(1) << 62);
    const struct {
        const char* What;
        // The closures refer to area and run later, inside ClientError, so the buffers must be
        // filled before the loop starts.
        std::function<void()> Call;
    } cases[] = {
        {"AsDate of a CHAR with a time", [&] { area[0].AsDate(); }},
        {"AsQuad of an INTEGER", [&] { area[1].AsQuad(); }},
        {"AsString of a QUAD", [&] { area[2].AsString(); }},
        {"AsVariant of a QUAD", [&] { area[2].AsVariant(); }},
        {"AsInteger of a TIMESTAMP", [&] { area[3].AsInteger(); }},
        {"AsDouble of a TIMESTAMP", [&] { area[3].AsDouble(); }},
        {"AsShort of a DATE", [&] { area[8].AsShort(); }},
        {"AsCurrency of a BOOLEAN", [&] { area[4].AsCurrency(); }},
        {"AsDateTime of a BOOLEAN", [&] { area[4].AsDateTime(); }},
        {"AsBoolean of an INTEGER", [&] { area[1].AsBoolean(); }},
        {"AsInteger of a text that is no number", [&] { area[5].AsInteger(); }},
        {"AsDouble of a text that is no number", [&] { area[5].AsDouble(); }},
        {"AsFloat beyond single range", [&] { area[6].AsFloat(); }},
        {"AsInt64 beyond 64 bits", [&] { area[6].AsInt64(); }},
        {"AsBcd beyond 18 digits", [&] { area[7].AsBcd(); }},
        {"AsCurrency beyond 64 bits", [&] { area[7].AsCurrency(); }},
        {"AsQuad := on an INTEGER",
         [&] {
             area[1].SetAsQuad(ISC_QUAD{0, 1});
         }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClientError(c.Call), 38) << c.What;
    // A failed writer leaves the variable as it was.
    EXPECT_EQ(area[1].SQLType(), SQL_LONG);
    // The type is checked before anything is written, so neither the type nor the modified flag
    // has moved.
    EXPECT_FALSE(area[1].Modified());
}

TEST_F(ValueArea, NullReadsAsEmptyValues) {
    Describe({{SQL_LONG | 1, 4}, {SQL_VARYING | 1, 10}, {SQL_QUAD | 1, 8}, {SQL_TIMESTAMP | 1, 8}});
    // Clear works through the indicator, which these four have because they are described as
    // nullable.
    for (int i = 0; i < area.Count(); ++i)
        area[i].Clear();
    EXPECT_TRUE(area[0].IsNull());
    EXPECT_EQ(area[0].AsInteger(), 0);
    EXPECT_EQ(area[0].AsDouble(), 0);
    EXPECT_EQ(area[0].AsPointer(), nullptr);
    // NULL becomes an invalid variant, not one that holds 0, so callers can tell the two apart.
    EXPECT_FALSE(area[0].AsVariant().isValid());
    EXPECT_EQ(area[1].AsString(), "");
    EXPECT_TRUE(area[1].AsBytes().isEmpty());
    EXPECT_EQ(area[2].AsQuad().gds_quad_low, 0u);
    EXPECT_EQ(area[3].AsDateTime(), TDateTime());
    // Type mismatches are not looked at for a NULL value.
    EXPECT_FALSE(area[0].AsBoolean());
    // The same call on a TIMESTAMP that is not NULL raises code 38; here the null check comes
    // first and gives 0.
    EXPECT_EQ(area[3].AsInteger(), 0);
}

TEST_F(ValueArea, TextOfDatesAndDialects) {
    Describe({{SQL_TIMESTAMP, 8}, {SQL_TYPE_TIME, 4}, {SQL_TYPE_DATE, 4}});
    const TDateTime day = TDateTime::EncodeDate(2024, 3, 15);
    area[0].SetAsDateTime(day);
    // At midnight the time is left out of the text. The next value has one, and it is appended
    // after a blank.
    EXPECT_EQ(area[0].AsString(), "15.03.2024");
    area[0].SetAsDateTime(day + TDateTime::EncodeTime(10, 30, 5, 0));
    EXPECT_EQ(area[0].AsString(), "15.03.2024 10:30:05");
    EXPECT_EQ(area[0].AsVariant(), QVariant(QDateTime(QDate(2024, 3, 15), QTime(10, 30, 5))));
    // TIME counts units of 0.1 ms from midnight, so a quarter of the day's units is 06:00.
    Put<ISC_TIME>(area[1], ISC_TIME(IBTimeUnitsPerDay / 4));
    EXPECT_EQ(area[1].AsString(), "06:00:00");
    EXPECT_EQ(area[1].AsVariant(), QVariant(QTime(6, 0)));
    // The engine and TDateTime count days from different dates; IBDateOffset turns the one into
    // the other.
    Put<ISC_DATE>(area[2], ISC_DATE(day + IBDateOffset));
    EXPECT_EQ(area[2].AsString(), "15.03.2024");
    EXPECT_EQ(area[2].AsVariant(), QVariant(QDate(2024, 3, 15)));
    // The dialect is looked up when the value is read. In dialect 2 a DATE gives no text; in 1 and
    // 3 it does.
    db.SetSQLDialect(2);
    EXPECT_EQ(area[2].AsString(), "");
    db.SetSQLDialect(1);
    EXPECT_EQ(area[2].AsString(), "15.03.2024");
}

TEST_F(ValueArea, VariantsByType) {
    Describe({{SQL_LONG, 4},
              {SQL_INT64, 8},
              {SQL_INT64, 8, -2},
              {SQL_INT64, 8, -6},
              {SQL_IB_BOOLEAN, 2},
              {SQL_BLOB, 8}});
    Put<qint32>(area[0], 7);
    Put<qint64>(area[1], 8);
    Put<qint64>(area[2], 12345);
    Put<qint64>(area[3], 1500000);
    Put<qint16>(area[4], 1);
    EXPECT_EQ(area[0].AsVariant().typeId(), QMetaType::Int);
    EXPECT_EQ(area[0].Value(), QVariant(7));
    EXPECT_EQ(area[1].AsVariant().typeId(), QMetaType::LongLong);
    // A 64-bit integer with two decimals becomes an exact TBcd, while the one with six decimals
    // below becomes a double.
    EXPECT_EQ(area[2].AsVariant().value<TBcd>(), TBcd(12345, 2));
    // The variant's own text uses a point whatever the format settings say, unlike AsString.
    EXPECT_EQ(area[2].AsVariant().toString(), "123.45");
    EXPECT_EQ(area[3].AsVariant(), QVariant(1.5));
    EXPECT_EQ(area[4].AsVariant(), QVariant(true));
    // Blobs give a placeholder here, and their content is not opened; no connection exists in this
    // fixture.
    EXPECT_EQ(area[5].AsVariant(), QVariant(QStringLiteral("(Blob)")));
}

// Dates

TEST_F(ValueArea, TimestampsReadAndWrite) {
    Describe({{SQL_TIMESTAMP, 8}});
    TIBXSQLVAR& v = area[0];
    // Day 15018 of the engine's calendar is 30 December 1899, the day zero of TDateTime, so noon
    // on it is 0.5.
    Put(v, ISC_TIMESTAMP{15018, ISC_TIME(IBTimeUnitsPerDay / 2)});
    EXPECT_EQ(v.AsDateTime(), 0.5);
    // Below day zero the time still counts away from zero: day -1 at noon is -1.5 and not -0.5.
    Put(v, ISC_TIMESTAMP{15017, ISC_TIME(IBTimeUnitsPerDay / 2)});
    EXPECT_EQ(v.AsDateTime(), -1.5);
    // A time that rounds up to 24 hours has to carry into the day. 1.99999999999 is day 15019 and
    // moves to 15020 at 0:00; -1.99999999999 is day 15017 and moves away from zero to 15016.
    const struct {
        double Value;
        ISC_DATE Day;
        ISC_TIME Time;
    } writes[] = {
        {1.99999999999, 15020, 0},
        {-1.99999999999, 15016, 0},
        {-1.25, 15017, ISC_TIME(IBTimeUnitsPerDay / 4)},
        {MaxDateTimeValue, ISC_DATE(MaxDateTimeValue + 15018), 0},
        {MinDateTimeValue, ISC_DATE(MinDateTimeValue + 15018), 0},
    };
    for (const auto& w : writes) {
        v.SetAsDateTime(w.Value);
        EXPECT_EQ(Stamp(v).timestamp_date, w.Day) << w.Value;
        EXPECT_EQ(Stamp(v).timestamp_time, w.Time) << w.Value;
        EXPECT_EQ(v.SQLType(), SQL_TIMESTAMP);
    }
    // Beside the two limits this covers not-a-number, which compares false with everything and so
    // slips past a plain test of less or greater.
    for (double bad : {MaxDateTimeValue + 1, MinDateTimeValue - 1, std::nan(""), 1e300}) {
        try {
            v.SetAsDateTime(bad);
            FAIL() << bad;
        } catch (const EVexaError& e) {
            EXPECT_TRUE(e.Message().startsWith("value exceeds the range for date: "))
                << e.Message().toStdString();
        }
    }
    try {
        v.SetAsDateTime(MaxDateTimeValue + 1);
    } catch (const EVexaError& e) {
        // The text names the day after the last valid one, 31.12.9999, formatted with the settings
        // of the fixture.
        EXPECT_EQ(e.Message(), "value exceeds the range for date: 01.01.10000");
    }
}

TEST_F(ValueArea, DateAndTimeWritersByDialect) {
    Describe({{SQL_TIMESTAMP, 8}});
    TIBXSQLVAR& v = area[0];
    // Outside dialect 1 the date writer drops the fraction: 1 + 15018 = 15019. The time writer
    // below drops the whole days instead.
    v.SetAsDate(1.75);
    EXPECT_EQ(v.SQLType(), SQL_TYPE_DATE);
    EXPECT_EQ(Get<ISC_DATE>(v), 15019);
    v.SetAsTime(1.75);
    EXPECT_EQ(v.SQLType(), SQL_TYPE_TIME);
    EXPECT_EQ(Get<ISC_TIME>(v), ISC_TIME(IBTimeUnitsPerDay * 3 / 4));
    // This rounds up to 24:00, which a TIME cannot hold, and there is no day to carry into, so it
    // wraps to 0.
    v.SetAsTime(0.99999999999);
    EXPECT_EQ(Get<ISC_TIME>(v), 0u);
    db.SetSQLDialect(1);
    // In dialect 1 the column type DATE carries a time, so the value goes out as a TIMESTAMP and
    // keeps its .75.
    v.SetAsDate(1.75);
    EXPECT_EQ(v.SQLType(), SQL_TIMESTAMP);
    EXPECT_EQ(v.AsDateTime(), 1.75);
}

// Writers

TEST_F(ValueArea, WritersSetTypeScaleAndLength) {
    // Type, Scale, Len and Bytes are what must stand in the descriptor and buffer after the write.
    // Bytes are little-endian: 258 is 0x0102, stored as 02 01 00 00, and Currency 15000 is 0x3A98
    // at scale -4, that is 1.5.
    const struct {
        const char* What;
        std::function<void(TIBXSQLVAR&)> Write;
        int Type;
        int Scale;
        int Len;
        QByteArray Bytes;
    } cases[] = {
        {"Int64", [](TIBXSQLVAR& v) { v.SetAsInt64(-1); }, SQL_INT64, 0, 8, QByteArray(8, '\xff')},
        {"Integer", [](TIBXSQLVAR& v) { v.SetAsInteger(258); }, SQL_LONG, 0, 4,
         QByteArray("\x02\x01\0\0", 4)},
        {"Short", [](TIBXSQLVAR& v) { v.SetAsShort(-1); }, SQL_SHORT, 0, 2, QByteArray(2, '\xff')},
        {"Currency", [](TIBXSQLVAR& v) { v.SetAsCurrency(15000); }, SQL_INT64, -4, 8,
         QByteArray("\x98\x3a\0\0\0\0\0\0", 8)},
        {"Bcd", [](TIBXSQLVAR& v) { v.SetAsBcd(TBcd(12345, 2)); }, SQL_INT64, -2, 8,
         QByteArray("\x39\x30\0\0\0\0\0\0", 8)},
        {"Double", [](TIBXSQLVAR& v) { v.SetAsDouble(1.0); }, SQL_DOUBLE, 0, 8,
         QByteArray("\0\0\0\0\0\0\xf0\x3f", 8)},
        {"Float", [](TIBXSQLVAR& v) { v.SetAsFloat(1.0f); }, SQL_FLOAT, 0, 4, QByteArray("\0\0\x80\x3f", 4)},
        {"Pointer", [](TIBXSQLVAR& v) { v.SetAsPointer("abcdefgh"); }, SQL_TEXT, 3, 8,
         QByteArray("abcdefgh")},
    };
    for (const auto& c : cases) {
        // A nullable NUMERIC(9,3) described parameter; the null bit stays.
        Describe({{SQL_LONG | 1, 8, 3}});
        TIBXSQLVAR& v = area[0];
        // Starts from NULL, so the write has to lift the null state as well as store the value.
        v.Clear();
        c.Write(v);
        EXPECT_EQ(v.SqlVar().SqlType(), c.Type | 1) << c.What;
        // The described scale is 3 and has to be replaced along with the value; left in place, 258
        // would read as 258000. The pointer writer is the exception: it keeps the scale, and takes
        // its 8 bytes from the described length.
        EXPECT_EQ(v.SqlVar().SqlScale(), c.Scale) << c.What;
        EXPECT_EQ(v.Size(), c.Len) << c.What;
        EXPECT_EQ(Stored(v), c.Bytes) << c.What;
        EXPECT_FALSE(v.IsNull()) << c.What;
        EXPECT_TRUE(v.Modified()) << c.What;
    }
}

TEST_F(ValueArea, DialectOneSendsDecimalsAsDoubles) {
    db.SetSQLDialect(1);
    Describe({{SQL_INT64, 8}});
    // Dialect 1 has no 64-bit exact numeric type, so 12345 ten-thousandths is sent as the double
    // 1.2345.
    area[0].SetAsCurrency(12345);
    EXPECT_EQ(area[0].SQLType(), SQL_DOUBLE);
    EXPECT_EQ(Get<double>(area[0]), 1.2345);
    area[0].SetAsBcd(TBcd(-705, 2));
    EXPECT_EQ(Get<double>(area[0]), -7.05);
    // Readers go through the double as well.
    EXPECT_EQ(area[0].AsCurrency(), -70500);
    // The double is turned into its short decimal form, so -7.05 comes back with two places and
    // not with the digits of its binary approximation.
    EXPECT_EQ(area[0].AsBcd(), TBcd(-705, 2));
}

TEST_F(ValueArea, IntegerIntoSmallintKeepsTheLow16Bits) {
    Describe({{SQL_SHORT, 2}, {SQL_LONG, 4}, {SQL_LONG, 4}});
    // Gives the first and third parameter one name, so that a write to either reaches both.
    Name({"a", "b", "a"});
    // 70000 - 65536 = 4464: the value is narrowed without an error because the column was
    // described as SMALLINT.
    area[0].SetAsInteger(70000);
    EXPECT_EQ(area[0].SQLType(), SQL_SHORT);
    EXPECT_EQ(Get<qint16>(area[0]), 4464);
    // The other parameter of the same name follows into SMALLINT.
    EXPECT_EQ(area[2].SQLType(), SQL_SHORT);
    EXPECT_EQ(Get<qint16>(area[2]), 4464);
    // A parameter described as INTEGER takes the same value in full, so the narrowing depends on
    // the described type and not on the writer.
    area[1].SetAsInteger(70000);
    EXPECT_EQ(area[1].SQLType(), SQL_LONG);
    EXPECT_EQ(Get<qint32>(area[1]), 70000);
}

TEST_F(ValueArea, SameNamedParametersShareValuesAndNulls) {
    Describe({{SQL_LONG | 1, 4}, {SQL_VARYING | 1, 10}, {SQL_LONG, 4}});
    // Names are compared after normalisation, so a and A are one parameter.
    Name({"a", "b", "A"});
    EXPECT_EQ(&area.ByName(QStringLiteral("a")), &area[0]);
    // The write goes to the last of the pair and reaches the first, too. Type and value are
    // copied, but each keeps its own nullable bit: the first stays nullable, the third does not.
    area[2].SetAsInt64(99);
    EXPECT_EQ(area[0].AsInt64(), 99);
    EXPECT_EQ(area[0].SqlVar().SqlType(), SQL_INT64 | 1);
    EXPECT_EQ(area[2].SqlVar().SqlType(), SQL_INT64);
    EXPECT_FALSE(area[1].Modified());
    // NULL on a non-nullable one makes every one of the name nullable and NULL.
    area[2].SetIsNull(true);
    EXPECT_TRUE(area[0].IsNull());
    EXPECT_TRUE(area[2].IsNull());
    EXPECT_NE(area[2].SqlVar().SqlInd(), nullptr);
    // Taking nullability away works on the pair as well. The indicators disappear, and with them
    // the NULL state.
    area[2].SetIsNullable(false);
    EXPECT_FALSE(area[0].IsNullable());
    EXPECT_EQ(area[0].SqlVar().SqlInd(), nullptr);
    EXPECT_FALSE(area[0].IsNull());
    EXPECT_TRUE(area.Modified());
}

TEST_F(ValueArea, UnnamedVariablesAreWrittenAlone) {
    area.SetCount(2);
    for (int i = 0; i < 2; ++i) {
        area[i].SqlVar().SetSqlType(SQL_LONG);
        area[i].SqlVar().SetSqlLen(4);
    }
    area.AddName(QStringLiteral("x"), 0);
    area.SetCount(2); // a new statement: the old names are gone
    // Two variables without a name must not count as sharing one; otherwise writing 2 to the
    // second would also replace the 1 in the first.
    area[0].SetAsInteger(1);
    area[1].SetAsInteger(2);
    EXPECT_EQ(area[0].AsInteger(), 1);
    EXPECT_EQ(area[1].AsInteger(), 2);
}

TEST_F(ValueArea, BooleanWriterTouchesOnlyTheWord) {
    Describe({{SQL_IB_BOOLEAN | 1, 2}, {SQL_IB_BOOLEAN, 0}});
    area[0].Clear();
    // Reset because Clear has touched the variable, so that the check below sees the effect of the
    // writer alone.
    area[0].SetModified(false);
    area[0].SetAsBoolean(true);
    EXPECT_EQ(Get<qint16>(area[0]), 1);
    // Unlike the other writers, this one leaves the indicator and the modified flag alone, so a
    // NULL boolean stays NULL until it is cleared separately.
    EXPECT_TRUE(area[0].IsNull());
    EXPECT_FALSE(area[0].Modified());
    // A buffer under two bytes takes nothing.
    area[1].SetAsBoolean(true);
    EXPECT_EQ(area[1].SqlVar().SqlData()[0], 0);
}

TEST_F(ValueArea, VariantWriters) {
    QObject object;
    // The type of the variant picks the writer. A uint goes out as 64 bits because 3000000000 does
    // not fit a signed 32-bit integer, and a plain date becomes a TIMESTAMP.
    const struct {
        QVariant Value;
        int Type;
        int Scale;
    } cases[] = {
        {QVariant(5), SQL_LONG, 0},
        {QVariant(uint(3000000000u)), SQL_INT64, 0},
        {QVariant(qlonglong(5)), SQL_INT64, 0},
        {QVariant(2.5), SQL_DOUBLE, 0},
        {QVariant(QStringLiteral("x")), SQL_TEXT, 0},
        {QVariant(QByteArray("xy")), SQL_TEXT, 0},
        {QVariant(QDateTime(QDate(2024, 3, 15), QTime(12, 0))), SQL_TIMESTAMP, 0},
        {QVariant(QDate(2024, 3, 15)), SQL_TIMESTAMP, 0},
        {QVariant::fromValue(TBcd(15, 1)), SQL_INT64, -1},
    };
    for (const auto& c : cases) {
        // Described afresh for each case, so that the type left by one case cannot pass for the
        // result of the next.
        Describe({{SQL_LONG | 1, 4}});
        area[0].SetAsVariant(c.Value);
        EXPECT_EQ(area[0].SQLType(), c.Type) << c.Value.typeName();
        EXPECT_EQ(area[0].SqlVar().SqlScale(), c.Scale) << c.Value.typeName();
    }
    Describe({{SQL_LONG, 4}});
    // An invalid variant writes NULL, even though this variable was described as not nullable.
    area[0].SetValue(QVariant());
    EXPECT_TRUE(area[0].IsNull());
    EXPECT_EQ(area[0].AsVariant(), QVariant());
    Describe({{SQL_LONG, 4}});
    area[0].SetValue(QVariant(uint(3000000000u)));
    EXPECT_EQ(area[0].AsInt64(), 3000000000);
    // A list and an object pointer have no SQL form; they raise different codes, 4 and 5.
    EXPECT_EQ(ClientError([&] { area[0].SetAsVariant(QVariantList{1, 2}); }), 4);
    EXPECT_EQ(ClientError([&] { area[0].SetAsVariant(QVariant::fromValue(&object)); }), 5);
}

// Text

TEST_F(ValueArea, TextStoreSendsTheWholeValueWhateverTheDeclaredLength) {
    // A value longer than the described VARCHAR(10) is sent whole, so the
    // engine refuses it instead of a shortened value being stored.
    const QString twoByte = QStringLiteral("abcdefghi") + QChar(0xe9);
    // twoByte has ten characters but eleven bytes in UTF-8, so it is over the declared 10 when
    // counted in bytes. Sent is the complete value expected in the buffer.
    const struct {
        const char* What;
        std::function<void(TIBXSQLVAR&)> Write;
        QByteArray Sent;
    } cases[] = {
        {"UTF-8, ASCII", [&](TIBXSQLVAR& v) { v.SetAsUTF8String(QStringLiteral("abcdefghijkl")); },
         "abcdefghijkl"},
        {"text, two-byte character", [&](TIBXSQLVAR& v) { v.SetAsString(twoByte); }, twoByte.toUtf8()},
        {"bytes", [&](TIBXSQLVAR& v) { v.SetAsBytes(twoByte.toUtf8()); }, twoByte.toUtf8()},
        {"raw bytes", [&](TIBXSQLVAR& v) { v.SetAsRawByteString(twoByte.toUtf8()); }, twoByte.toUtf8()},
        {"trimmed", [&](TIBXSQLVAR& v) { v.SetAsTrimString(QStringLiteral("ab \t\r\n")); }, "ab"},
        {"short text", [&](TIBXSQLVAR& v) { v.SetAsString(QStringLiteral("x")); }, "x"},
    };
    for (const auto& c : cases) {
        Describe({{SQL_VARYING | 1, 10}});
        TIBXSQLVAR& v = area[0];
        c.Write(v);
        // Text goes out as SQL_TEXT, whose length stands in the descriptor, so there is no count
        // in front of the bytes. The nullable bit of the description is kept.
        EXPECT_EQ(v.SqlVar().SqlType(), SQL_TEXT | 1) << c.What;
        EXPECT_EQ(Stored(v), c.Sent) << c.What;
        EXPECT_EQ(v.AsRawByteString(), c.Sent) << c.What;
        EXPECT_TRUE(v.Modified()) << c.What;
    }
}

TEST_F(ValueArea, TextOver32767BytesIsRefused) {
    Describe({{SQL_LONG | 1, 4}, {SQL_VARYING, 32765}});
    Name({"a", "b"});
    try {
        // 32767 is the largest length the descriptor's signed 16-bit field can hold. The check
        // comes before any change, so type and flag are still the old ones below.
        area[0].SetAsString(QString(40000, u'x'));
        FAIL();
    } catch (const EIBClientError& e) {
        EXPECT_EQ(e.SQLCode(), 119);
        EXPECT_EQ(e.Message(),
                  "Trying to store a string of length 40000 into a field that can only contain 32767");
    }
    EXPECT_EQ(area[0].SQLType(), SQL_LONG);
    EXPECT_FALSE(area[0].Modified());
    area[0].SetAsRawByteString(QByteArray(32767, 'y'));
    EXPECT_EQ(area[0].Size(), 32767);
    // The limit holds whatever length the variable was described with.
    EXPECT_THROW(area[1].SetAsString(QString(32768, u'z')), EIBClientError);
    area[1].SetAsString(QString(32767, u'z'));
    EXPECT_EQ(area[1].Size(), 32767);
}

TEST_F(ValueArea, EmptyTextIsStoredAsNull) {
    Describe({{SQL_VARYING, 10}, {SQL_TIMESTAMP, 8}, {SQL_BLOB, 8}});
    for (int i = 0; i < area.Count(); ++i) {
        EXPECT_FALSE(area[i].IsNullable());
        // An empty text turns into NULL for text, timestamp and blob alike, and a variable that
        // was not nullable is made so first, since NULL needs an indicator.
        area[i].SetAsString(QString());
        EXPECT_TRUE(area[i].IsNullable()) << i;
        EXPECT_TRUE(area[i].IsNull()) << i;
    }
    // An empty blob content creates no blob: no database is needed here.
    Describe({{SQL_BLOB, 8}});
    area[0].SetAsBytes(QByteArray());
    EXPECT_TRUE(area[0].IsNull());
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    Describe({{SQL_BLOB, 8}});
    area[0].LoadFromStream(empty);
    EXPECT_TRUE(area[0].IsNull());
}

TEST_F(ValueArea, TextIntoDateParametersIsParsed) {
    Describe({{SQL_TIMESTAMP | 1, 8}});
    // Blanks around the text are allowed, and the parsed value keeps the TIMESTAMP type; for most
    // other parameters a text would change the type to SQL_TEXT.
    area[0].SetAsString(QStringLiteral(" 15.03.2024 10:30:00 "));
    EXPECT_EQ(area[0].SQLType(), SQL_TIMESTAMP);
    EXPECT_EQ(area[0].AsDateTime(), TDateTime::Encode(2024, 3, 15, 10, 30));
    Describe({{SQL_TYPE_DATE | 1, 4}});
    // A day that does not exist is refused, not moved on into March, and the failed write leaves
    // the variable unchanged.
    EXPECT_EQ(ClientError([&] { area[0].SetAsString(QStringLiteral("31.02.2024")); }), 38);
    EXPECT_EQ(area[0].SQLType(), SQL_TYPE_DATE);
    EXPECT_FALSE(area[0].Modified());
}

TEST_F(ValueArea, RowKeysKeepTheirTypeAndLength) {
    // Row keys are recognised by the column's SQL name, either DB_KEY or RDB$DB_KEY; the alias K2
    // plays no part.
    Describe({{SQL_TEXT | 1, 8, 0, "DB_KEY", "", "DB_KEY"}, {SQL_TEXT | 1, 8, 0, "K2", "", "RDB$DB_KEY"}});
    // A key has a fixed length, so eleven bytes are cut to the described 8. The short one below is
    // filled up with zero bytes, not with blanks.
    area[0].SetAsRawByteString("12345678abc");
    EXPECT_EQ(area[0].Size(), 8);
    EXPECT_EQ(Stored(area[0]), "12345678");
    area[1].SetAsRawByteString("123");
    EXPECT_EQ(area[1].Size(), 8);
    EXPECT_EQ(Stored(area[1]), QByteArray("123\0\0\0\0\0", 8));
}

TEST(ValueCodePages, ConvertByNameOrRaise38) {
    // Windows-1252 has the euro sign at 0x80. Latin-1, 28591, lacks it, and the last check below
    // expects an error there instead of a substitute character.
    EXPECT_EQ(EncodeCodePage(QStringLiteral("\u00e9\u20ac"), 1252), QByteArray("\xe9\x80"));
    EXPECT_EQ(DecodeCodePage(QByteArray("\xe9\x80"), 1252), QStringLiteral("\u00e9\u20ac"));
    // Code page 0 is treated as UTF-8, the same as 65001.
    EXPECT_EQ(DecodeCodePage(QByteArray("\xc3\xa9"), 0), QStringLiteral("\u00e9"));
    EXPECT_EQ(EncodeCodePage(QStringLiteral("\u00e9"), 65001), QByteArray("\xc3\xa9"));
    EXPECT_EQ(DecodeCodePage(QByteArray("\xe9"), 28591), QStringLiteral("\u00e9"));
    EXPECT_EQ(DecodeCodePage(QByteArray("\x82"), 850), QStringLiteral("\u00e9"));
    EXPECT_EQ(ClientError([] { DecodeCodePage("x", 12345); }), 38);
    EXPECT_EQ(ClientError([] { EncodeCodePage(QStringLiteral("x"), 12345); }), 38);
    // A character the code page does not have.
    EXPECT_EQ(ClientError([] { EncodeCodePage(QStringLiteral("\u20ac"), 28591); }), 38);
}

// Assign

TEST_F(ValueArea, AssignCopiesTheEntry) {
    // A separate area is needed because Assign copies between descriptors that own their buffers.
    TIBXSQLDA source(&sql);
    source.SetCount(2);
    source[0].SqlVar().SetSqlType(SQL_VARYING | 1);
    source[0].SqlVar().SetSqlLen(6);
    source[1].SqlVar().SetSqlType(SQL_ARRAY);
    source[1].SqlVar().SetSqlLen(8);
    source.SetupVars();
    PutText(source[0], "hello");
    Describe({{SQL_LONG, 4}, {SQL_LONG, 4}});
    // Type, length and nullable bit come from the source along with the value: the target was a
    // plain INTEGER before.
    area[0].Assign(source[0]);
    EXPECT_EQ(area[0].SqlVar().SqlType(), SQL_VARYING | 1);
    EXPECT_EQ(area[0].AsString(), "hello");
    EXPECT_FALSE(area[0].IsNull());
    EXPECT_TRUE(area[0].Modified());
    // The value is copied into a buffer of the target's own, so clearing the source later does not
    // reach it.
    EXPECT_NE(area[0].SqlVar().SqlData(), source[0].SqlVar().SqlData());
    // Assigning a variable onto itself keeps its value.
    area[0].Assign(area[0]);
    EXPECT_EQ(area[0].AsString(), "hello");
    source[0].Clear();
    area[0].Assign(source[0]);
    EXPECT_TRUE(area[0].IsNull());
    // An array variable is not copied; the target silently keeps its type, value and flag.
    area[1].Assign(source[1]);
    EXPECT_EQ(area[1].SQLType(), SQL_LONG);
    EXPECT_FALSE(area[1].Modified());
}

// Exact decimals

TEST(ExactDecimal, ReadsDecimalTexts) {
    // Places is the number of decimals in Mantissa. An exponent shifts it: 1.5E-2 is 15 with 1 + 2
    // = 3 places, and 1e3 becomes 1000 with none.
    const struct {
        const char* Text;
        bool Ok;
        // The limit is 18 digits. Surplus decimals are rounded off, so 12345678901234567.85
        // becomes 123456789012345679 with one place, but a whole part of 19 digits is refused.
        qint64 Mantissa;
        int Places;
    } cases[] = {
        {"123.45", true, 12345, 2},
        {" -0.07 ", true, -7, 2},
        {"+1.50", true, 150, 2},
        {"1e3", true, 1000, 0},
        {"1.5E-2", true, 15, 3},
        {"0.000", true, 0, 3},
        {"999999999999999999", true, 999999999999999999, 0},
        {"0.1234567890123456789", true, 123456789012345679, 18},
        {"12345678901234567.85", true, 123456789012345679, 1},
        {"1000000000000000000", false, 0, 0},
        {"", false, 0, 0},
        {"-", false, 0, 0},
        {"1.2.3", false, 0, 0},
        {"12a", false, 0, 0},
        {"1e", false, 0, 0},
        {"1,5", false, 0, 0},
    };
    for (const auto& c : cases) {
        TBcd value;
        EXPECT_EQ(TBcd::TryFromString(QString::fromLatin1(c.Text), value), c.Ok) << c.Text;
        // On failure the contents of value are not specified by these cases, so they are not
        // looked at.
        if (!c.Ok) continue;
        EXPECT_EQ(value.Mantissa(), c.Mantissa) << c.Text;
        EXPECT_EQ(value.Places(), c.Places) << c.Text;
    }
    TBcd comma;
    // The separator is an argument with the point as its default and does not follow the format
    // settings, which is why 1,5 fails in the table above.
    EXPECT_TRUE(TBcd::TryFromString(QStringLiteral("1,5"), comma, u','));
    EXPECT_EQ(comma, TBcd(15, 1));
}

TEST(ExactDecimal, ValueOperations) {
    // Equality is by value and ignores trailing zeros: 1.50 equals 1.5 although mantissa and
    // places differ.
    EXPECT_EQ(TBcd(150, 2), TBcd(15, 1));
    EXPECT_FALSE(TBcd(150, 2) == TBcd(15, 2));
    EXPECT_EQ(TBcd(-7, 2).ToString(), "-0.07");
    EXPECT_EQ(TBcd(150, 2).ToString(u','), "1,50");
    EXPECT_EQ(TBcd(150, 2).Normalized().Places(), 1);
    EXPECT_EQ(TBcd(12345, 2).ToDouble(), 123.45);
    // 10^18 has 19 digits. The constructor raises for that and for more than 18 places, where the
    // Try functions return false.
    EXPECT_THROW(TBcd(1000000000000000000, 0), EConvertError);
    EXPECT_THROW(TBcd(1, 19), EConvertError);
    TBcd d;
    // 0.1 has no exact binary form; the conversion takes the short decimal text, giving 1 with one
    // place.
    EXPECT_TRUE(TBcd::TryFromDouble(0.1, d));
    EXPECT_EQ(d, TBcd(1, 1));
    EXPECT_FALSE(TBcd::TryFromDouble(std::nan(""), d));
    EXPECT_FALSE(TBcd::TryFromDouble(1e20, d));
}

TEST(ExactDecimal, CurrencyTexts) {
    // Halves round away from zero: -1.23445 is -12344.5 ten-thousandths and becomes -12345. The
    // two 922337203685477 values are the ends of the 64-bit range, and one step past the upper end
    // is refused.
    const struct {
        const char* Text;
        bool Ok;
        TCurrency Value;
    } cases[] = {
        {"1.23455", true, 12346},
        {"-1.23445", true, -12345},
        {"12", true, 120000},
        {"922337203685477.5807", true, std::numeric_limits<qint64>::max()},
        {"-922337203685477.5808", true, std::numeric_limits<qint64>::min()},
        {"922337203685477.5808", false, 0},
        {"x", false, 0},
    };
    for (const auto& c : cases) {
        TCurrency value = 0;
        EXPECT_EQ(TryStrToCurr(QString::fromLatin1(c.Text), value), c.Ok) << c.Text;
        if (!c.Ok) continue;
        EXPECT_EQ(value, c.Value) << c.Text;
    }
    EXPECT_EQ(CurrToStr(15000), "1.5");
    EXPECT_EQ(CurrToStr(-700, u','), "-0,07");
    EXPECT_EQ(CurrToStr(20000), "2");
    // The smallest value has no positive counterpart in 64 bits, so its text cannot be made by
    // negating it as a qint64.
    EXPECT_EQ(CurrToStr(std::numeric_limits<qint64>::min()), "-922337203685477.5808");
}

// Blobs, against a client that keeps blobs in memory and records the calls.

class BlobClient : public TGDSLibraryDecorator {
public:
    using TGDSLibraryDecorator::TGDSLibraryDecorator;

    // Keyed by the low half of the blob id. The same number serves as the handle, so a test can
    // look up Blobs[1] for the first blob made.
    std::map<ISC_ULONG, QByteArray> Blobs;
    // The length of each accepted isc_put_segment call, in order, across all blobs.
    std::vector<unsigned short> Segments;
    int Created = 0;
    int Opened = 0;
    int Closed = 0;
    // Makes isc_put_segment fail after a blob was created, to check that its handle is still
    // closed.
    bool FailPut = false;

    ISC_STATUS isc_create_blob2(ISC_STATUS* status, isc_db_handle*, isc_tr_handle*, isc_blob_handle* blob,
                                ISC_QUAD* id, short, const ISC_SCHAR*) override {
        ++Created;
        // Numbers start at 1, because 0 is what a closed handle holds. Entries are not removed, so
        // size + 1 is free as long as the map is filled without gaps.
        const ISC_ULONG n = ISC_ULONG(Blobs.size() + 1);
        Blobs.emplace(n, QByteArray());
        *id = ISC_QUAD{0, n};
        *blob = n;
        FCurrent = n;
        FPosition = 0;
        return Ok(status);
    }
    ISC_STATUS isc_open_blob2(ISC_STATUS* status, isc_db_handle*, isc_tr_handle*, isc_blob_handle* blob,
                              ISC_QUAD* id, ISC_USHORT, const ISC_UCHAR*) override {
        // Counted before the id is checked, so an open that fails also raises Opened but gives no
        // handle to close.
        ++Opened;
        if (!Blobs.count(id->gds_quad_low)) return Fail(status, isc_bad_segstr_id);
        *blob = id->gds_quad_low;
        FCurrent = id->gds_quad_low;
        FPosition = 0;
        return Ok(status);
    }
    ISC_STATUS isc_put_segment(ISC_STATUS* status, isc_blob_handle*, unsigned short length,
                               const ISC_SCHAR* data) override {
        if (FailPut) return Fail(status, isc_segstr_no_write);
        Segments.push_back(length);
        Blobs[FCurrent].append(data, length);
        return Ok(status);
    }
    ISC_STATUS isc_get_segment(ISC_STATUS* status, isc_blob_handle*, unsigned short* got, unsigned short want,
                               ISC_SCHAR* into) override {
        const QByteArray& b = Blobs[FCurrent];
        const qsizetype n = std::min<qsizetype>(want, b.size() - FPosition);
        // The end of a blob is reported as a status code with a count of 0, not as a short read,
        // so a reader has to tell isc_segstr_eof from a real failure.
        if (n <= 0) {
            *got = 0;
            return Fail(status, isc_segstr_eof);
        }
        std::memcpy(into, b.constData() + FPosition, size_t(n));
        FPosition += n;
        *got = static_cast<unsigned short>(n);
        return Ok(status);
    }
    ISC_STATUS isc_blob_info(ISC_STATUS* status, isc_blob_handle*, short itemLength, const ISC_SCHAR* items,
                             short answerLength, ISC_SCHAR* answer) override {
        char* p = answer;
        // One answer takes 7 bytes: the item, a two-byte length of 4 with the low byte first, and
        // a four-byte value. An item that no longer fits is left out.
        for (short i = 0; i < itemLength && p + 7 <= answer + answerLength; ++i) {
            qint32 value = 0;
            if (items[i] == isc_info_blob_total_length)
                value = qint32(Blobs[FCurrent].size());
            else if (items[i] == isc_info_blob_max_segment)
                value = 32768;
            *p++ = items[i];
            *p++ = 4;
            *p++ = 0;
            std::memcpy(p, &value, 4);
            p += 4;
        }
        // The end mark is written if there is room; a reader walks the items until it meets it.
        if (p < answer + answerLength) *p = isc_info_end;
        return Ok(status);
    }
    ISC_STATUS isc_close_blob(ISC_STATUS* status, isc_blob_handle* blob) override {
        ++Closed;
        *blob = 0;
        return Ok(status);
    }

private:
    static ISC_STATUS Ok(ISC_STATUS* status) {
        // A status vector starts with 1, followed by the error code and a closing 0. Code 0 in
        // second place means success.
        status[0] = 1;
        status[1] = 0;
        status[2] = 0;
        return 0;
    }
    static ISC_STATUS Fail(ISC_STATUS* status, ISC_STATUS code) {
        status[0] = 1;
        status[1] = code;
        status[2] = 0;
        return code;
    }
    // Segment calls go by this and FPosition and ignore the handle they are given, so the double
    // supports one blob at a time. Code that read one blob while writing another would mix them up
    // here.
    ISC_ULONG FCurrent = 0;
    qsizetype FPosition = 0;
};

// Claims more bytes than it delivers.
class ShortDevice : public QIODevice {
public:
    // Unbuffered, so that reads reach readData directly and QIODevice does not collect data ahead.
    ShortDevice() { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    qint64 size() const override { return 100; }

protected:
    qint64 readData(char* data, qint64 max) override {
        // Hands out 10 bytes in total against the 100 that size reports, then -1.
        const qint64 n = std::min<qint64>(max, 10 - FDelivered);
        if (n <= 0) return -1;
        std::memset(data, 'q', size_t(n));
        FDelivered += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 FDelivered = 0;
};

QByteArray Pattern(int size) {
    QByteArray b(size, '\0');
    // i * 7 alone repeats every 256 bytes; i / 256 raises each following block by one, so blocks
    // that are swapped or written at the wrong place show up.
    for (int i = 0; i < size; ++i)
        b[i] = char(i * 7 + i / 256);
    return b;
}

// Applying it twice restores the input, so one function serves as both the write and the read
// hook.
void Xor(char* buffer, qint32 size) {
    for (qint32 i = 0; i < size; ++i)
        buffer[i] = char(buffer[i] ^ 0x5a);
}

// A database, transaction and statement with handles that no engine gave out, on top of
// BlobClient. Entry 0 is a nullable blob and entry 1 a nullable INTEGER, the target for ids that
// cannot be stored.
class ValueBlobs : public ::testing::Test {
protected:
    ValueBlobs() {
        // The real library is loaded first because BlobClient wraps it; calls that BlobClient does
        // not override go on to it.
        ClientLibrary()->CheckIBLoaded();
        client = std::make_shared<BlobClient>(ClientLibrary());
        // The swap comes before the database and the statement are made, so they are created with
        // the double already installed.
        previous = SetClientLibraryForTesting(client);
        db = std::make_unique<TIBDatabase>();
        tr = std::make_unique<TIBTransaction>();
        tr->SetDefaultDatabase(db.get());
        // An attachment and a transaction in name only: every blob call is answered by the client above.
        *db->HandleAddress() = 1;
        *tr->HandleAddress() = 1;
        sql = std::make_unique<TIBSQL>(db.get());
        sql->SetTransaction(tr.get());
        area = std::make_unique<TIBXSQLDA>(sql.get());
        area->SetCount(2);
        (*area)[0].SqlVar().SetSqlType(SQL_BLOB | 1);
        (*area)[0].SqlVar().SetSqlLen(8);
        (*area)[1].SqlVar().SetSqlType(SQL_LONG | 1);
        (*area)[1].SqlVar().SetSqlLen(4);
        area->SetupVars();
    }
    ~ValueBlobs() override {
        // Order matters. The area and the statement go first, since they refer to the transaction
        // and database. The invented handles are then zeroed, so that destroying those two does
        // not end or detach something that was never opened. The library comes back last.
        area.reset();
        sql.reset();
        *tr->HandleAddress() = 0;
        *db->HandleAddress() = 0;
        tr.reset();
        db.reset();
        SetClientLibraryForTesting(previous);
    }
    TIBXSQLVAR& Blob() { return (*area)[0]; }
    TIBXSQLVAR& Integer() { return (*area)[1]; }

    std::shared_ptr<BlobClient> client;
    IGDSLibraryPtr previous;
    std::unique_ptr<TIBDatabase> db;
    std::unique_ptr<TIBTransaction> tr;
    std::unique_ptr<TIBSQL> sql;
    std::unique_ptr<TIBXSQLDA> area;
};

TEST_F(ValueBlobs, StreamsRoundTripInSegments) {
    const QByteArray content = Pattern(70000);
    QBuffer in;
    in.setData(content);
    in.open(QIODevice::ReadOnly);
    in.seek(500); // the whole content counts, not what is left of it
    Blob().LoadFromStream(in);
    // 70000 = 32768 + 32768 + 4464: the content is cut into pieces of 32768 bytes, and the last
    // one carries the rest.
    EXPECT_EQ(client->Segments, (std::vector<unsigned short>{32768, 32768, 4464}));
    EXPECT_EQ(client->Blobs[1], content);
    EXPECT_FALSE(Blob().IsNull());
    EXPECT_EQ(Blob().AsQuad().gds_quad_low, 1u);
    // Every create is matched by one close. Later, when blobs are also opened for reading, the sum
    // of Created and Opened is compared.
    EXPECT_EQ(client->Closed, client->Created);
    // Written at the stream's position, after what it held.
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    out.write("abc");
    Blob().SaveToStream(out);
    EXPECT_EQ(out.data(), "abc" + content);
    EXPECT_EQ(client->Closed, client->Created + client->Opened);
    // Reading does not use the blob up: it is opened again from the id that the variable still
    // holds.
    EXPECT_EQ(Blob().AsBytes(), content);
}

TEST_F(ValueBlobs, HooksSeeTheWholeContent) {
    std::vector<qint32> writes, reads;
    db->BeforeBufferWrite = [&](char* b, qint32 n) {
        writes.push_back(n);
        Xor(b, n);
    };
    db->AfterBufferRead = [&](char* b, qint32 n) {
        reads.push_back(n);
        Xor(b, n);
    };
    const QByteArray content = Pattern(70000);
    Blob().SetAsBytes(content);
    // The hook gets the content once and in one piece, before it is cut into segments; a hook
    // called per segment would leave three entries.
    EXPECT_EQ(writes, std::vector<qint32>{70000});
    // Built from content after the write, so this also shows that the hook changed a copy: had it
    // altered content itself, the comparison below would fail.
    QByteArray stored = content;
    Xor(stored.data(), qint32(stored.size()));
    EXPECT_EQ(client->Blobs[1], stored);
    EXPECT_EQ(Blob().AsBytes(), content);
    EXPECT_EQ(reads, std::vector<qint32>{70000});
    // Text accessors of a blob pass the hooks too.
    Blob().SetAsUTF8String(QStringLiteral("gr\u00fc\u00df"));
    EXPECT_EQ(Blob().AsUTF8String(), QStringLiteral("gr\u00fc\u00df"));
    EXPECT_NE(client->Blobs[2], QStringLiteral("gr\u00fc\u00df").toUtf8());
    // Assign copies the stored bytes as they are.
    TIBXSQLDA target(sql.get());
    target.SetCount(1);
    target[0].SqlVar().SetSqlType(SQL_BLOB | 1);
    target[0].SqlVar().SetSqlLen(8);
    target.SetupVars();
    // Both lists together, so that a hook called on either the reading or the writing side of
    // Assign would show.
    const size_t hookCalls = writes.size() + reads.size();
    target[0].Assign(Blob());
    // Blob 1 was the pattern, 2 the text and 3 the copy. The copy holds the hooked bytes of 2
    // unchanged; passing the hooks again with a different key or order could not guarantee that.
    EXPECT_EQ(client->Blobs[3], client->Blobs[2]);
    EXPECT_EQ(writes.size() + reads.size(), hookCalls);
    EXPECT_EQ(client->Closed, client->Created + client->Opened);
}

TEST_F(ValueBlobs, EmptyBlobWritesNothing) {
    // Indexing the map adds an entry, which makes an empty blob with id 1 that exists and can be
    // opened.
    client->Blobs[1];
    // Points the variable at that blob directly, because the normal writers store empty content as
    // NULL and would create no blob.
    Blob().SetAsQuad(ISC_QUAD{0, 1});
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    out.write("keep");
    Blob().SaveToStream(out);
    EXPECT_EQ(out.data(), "keep");
    // An empty blob is still opened, and so has to be closed. A NULL one, further down, is not
    // opened at all.
    EXPECT_EQ(client->Closed, 1);
    // A NULL blob opens nothing.
    Blob().Clear();
    Blob().SaveToStream(out);
    EXPECT_EQ(client->Opened, 1);
}

TEST_F(ValueBlobs, FailuresCloseTheHandle) {
    QBuffer in;
    in.setData("content");
    in.open(QIODevice::ReadOnly);
    // The id cannot be stored in an INTEGER: the blob was made and is closed.
    EXPECT_EQ(ClientError([&] { Integer().LoadFromStream(in); }), 38);
    EXPECT_EQ(client->Created, 1);
    EXPECT_EQ(client->Closed, 1);
    EXPECT_EQ(Integer().SQLType(), SQL_LONG);
    client->FailPut = true;
    // in was read to its end by the previous load. It can be used again because loading starts
    // from the beginning of the stream.
    EXPECT_THROW(Blob().LoadFromStream(in), EIBInterBaseError);
    EXPECT_EQ(client->Closed, 2);
    // The id is stored only after the content was written, so a failed load leaves the variable as
    // it was.
    EXPECT_FALSE(Blob().Modified());
    client->FailPut = false;
    ShortDevice shortStream;
    // The device promises 100 bytes and gives 10. A short stream raises an error instead of
    // storing a truncated blob, and the blob already created is closed.
    EXPECT_THROW(Blob().LoadFromStream(shortStream), EStreamError);
    EXPECT_EQ(client->Closed, client->Created);
    // A stream that cannot take bytes fails before a handle is opened.
    Blob().SetAsBytes("xyz");
    // Not opened, so it cannot be written to.
    QBuffer closed;
    EXPECT_THROW(Blob().SaveToStream(closed), EStreamError);
    // Unchanged balance: the stream is checked before the blob is opened, so no handle was at
    // stake.
    EXPECT_EQ(client->Closed, client->Created + client->Opened);
    Integer().Clear();
    // The null check comes before both the type and the stream, so neither the INTEGER nor the
    // closed buffer matters. With a value present the type raises 38.
    EXPECT_EQ(ClientError([&] { Integer().SaveToStream(closed); }), -1); // NULL: nothing to write
    Integer().SetAsInteger(1);
    EXPECT_EQ(ClientError([&] { Integer().SaveToStream(closed); }), 38);
}

TEST_F(ValueBlobs, Files) {
    vexatest::TempFolder folder;
    const QString path = folder.File(QStringLiteral("blob.bin"));
    const QByteArray content = Pattern(40000);
    {
        // The inner block closes the file, which flushes it, before LoadFromFile opens the same
        // path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    Blob().LoadFromFile(path);
    const QString copy = folder.File(QStringLiteral("copy.bin"));
    {
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // SaveToFile must replace the file, whereas SaveToStream adds at the current position; the
        // comparison below would find these bytes if they were kept.
        f.write("old content that is replaced");
    }
    Blob().SaveToFile(copy);
    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), content);
    try {
        Blob().LoadFromFile(folder.File(QStringLiteral("missing.bin")));
        FAIL();
    } catch (const EStreamError& e) {
        EXPECT_TRUE(e.Message().startsWith("Cannot open file")) << e.Message().toStdString();
    }
    // The missing file fails before a blob is created, so the counts still balance after one load
    // and one save.
    EXPECT_EQ(client->Closed, client->Created + client->Opened);
}

} // namespace
