/*
 * Checks how text settings become the byte blocks sent to the database client, and how SQL text is
 * scanned for parameters. BuildTPB and BuildDPB turn lines into a version byte followed by codes
 * and values in line order, and throw EIBClientError for names they refuse or values that do not
 * fit. TIBDatabase is tested on its parameter list alone, with no connection opened. ScanParams
 * replaces parameters with question marks and returns their names in order.
 */
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBTransaction.h"
#include "core/platform/AnsiCodePage.h"

#include "testing/TestSupport.h"

#include <gtest/gtest.h>

using vexatest::Bytes;

namespace {

// Runs the call and turns an EIBClientError into its message, so that a refusal can be compared as
// text. Exceptions of other types pass through and fail the test. The code is written only when
// the error is caught; otherwise the caller's variable keeps its earlier value.
template <class F> QString ClientErrorOf(F&& f, int* sqlCode = nullptr) {
    try {
        f();
    } catch (const EIBClientError& e) {
        if (sqlCode) *sqlCode = e.SQLCode();
        return e.Message();
    }
    // Differs from the expected messages, so a call that fails to throw fails the comparison too.
    return QStringLiteral("<no error>");
}

struct TPBCase {
    QStringList Lines;
    QByteArray Expected;
};

TEST(BuildTPB, BuildsTheFiveTransactionShapesWithAndWithoutPrefix) {
    const TPBCase cases[] = {
        {{"read", "read_committed", "rec_version"}, Bytes({3, 8, 15, 17})},
        {{"read_committed", "no_rec_version", "wait"}, Bytes({3, 15, 18, 6})},
        {{"write", "read_committed", "rec_version", "nowait"}, Bytes({3, 9, 15, 17, 7})},
        {{"read_committed", "rec_version", "nowait"}, Bytes({3, 15, 17, 7})},
        {{"concurrency", "nowait"}, Bytes({3, 2, 7})},
    };
    for (const TPBCase& c : cases) {
        EXPECT_EQ(BuildTPB(c.Lines), c.Expected) << c.Lines.join(u',').toStdString();
        // The same lines with the isc_tpb_ prefix must give identical bytes, since both spellings
        // are accepted.
        QStringList prefixed;
        for (const QString& l : c.Lines)
            prefixed << QStringLiteral("isc_tpb_") + l;
        EXPECT_EQ(BuildTPB(prefixed), c.Expected) << "prefixed " << c.Lines.join(u',').toStdString();
    }
}

TEST(BuildTPB, EmptyListBlankLinesAndTableLocks) {
    EXPECT_TRUE(BuildTPB({}).isEmpty());
    // Blank lines add no byte: after the version 3 come just 8 for read and 7 for nowait.
    EXPECT_EQ(BuildTPB({"read", "  ", "", "nowait"}), Bytes({3, 8, 7}));
    // A table lock carries a value: version, code 11, length 5 and five letters make 8 bytes. The
    // size is given explicitly because the block is binary data.
    EXPECT_EQ(BuildTPB({"lock_write=TASKS"}), QByteArray("\x03\x0b\x05TASKS", 8));
    EXPECT_EQ(BuildTPB({"READ_COMMITTED", "Isc_Tpb_Rec_Version"}), Bytes({3, 15, 17}));
}

TEST(BuildTPB, RefusesUnsupportedUnknownAndOverlongParameters) {
    int code = -1;
    EXPECT_EQ(ClientErrorOf([] { BuildTPB({"autocommit"}); }, &code),
              "TPB Constant (isc_tpb_autocommit) is unsupported");
    EXPECT_EQ(code, 13);
    EXPECT_EQ(ClientErrorOf([] { BuildTPB({"verb_time"}); }),
              "TPB Constant (isc_tpb_verb_time) is unsupported");
    EXPECT_EQ(ClientErrorOf([] { BuildTPB({"Foo=1"}); }, &code), "TPB Constant (Foo) is unknown");
    EXPECT_EQ(code, 115);
    // Without an equals sign the unknown name is missing from the message, unlike the Foo=1 case
    // above.
    EXPECT_EQ(ClientErrorOf([] { BuildTPB({"foo"}); }), "TPB Constant () is unknown");
    // A table name longer than one length byte can say would corrupt the block.
    const QString table(256, u'T');
    EXPECT_EQ(ClientErrorOf([&] { BuildTPB({"lock_read=" + table}); }, &code),
              "Trying to store a string of length 256 into a field that can only contain 255");
    EXPECT_EQ(code, 119);
    // The longest name that fits: one version byte, one code and one length byte, then 255
    // letters.
    EXPECT_EQ(BuildTPB({"lock_read=" + QString(255, u'T')}).size(), 1 + 2 + 255);
}

TEST(BuildDPB, BuildsLoginAndNumberClasses) {
    TDPB d = BuildDPB({"User_Name=alice", "Password=pw"});
    // The literal is split before alice because a is a hex digit and would otherwise be read as
    // part of the \x05 escape. The size is 1 + 2 + 5 + 2 + 2 = 12.
    EXPECT_EQ(d.Bytes, QByteArray("\x01\x1c\x05"
                                  "alice"
                                  "\x1d\x02"
                                  "pw",
                                  12));
    EXPECT_EQ(BuildDPB({"isc_dpb_user_name=alice", "isc_dpb_password=pw"}).Bytes, d.Bytes);
    EXPECT_EQ(d.CharacterSet, "NONE");
    EXPECT_EQ(d.CharacterSetCodePage, 0);

    // This class stores a single byte, so 300, which is 256 + 44, leaves 44.
    EXPECT_EQ(BuildDPB({"num_buffers=300"}).Bytes, Bytes({1, 5, 1, 44}));
    // The text after the equals sign does not matter for sweep and begin_log: they write the fixed
    // values 2 and 0.
    EXPECT_EQ(BuildDPB({"sweep=anything"}).Bytes, Bytes({1, 10, 1, 2}));
    EXPECT_EQ(BuildDPB({"begin_log=x"}).Bytes, Bytes({1, 25, 1, 0}));
    // A four-byte number goes low byte first: 258 is 2 + 1 * 256, giving 2, 1, 0, 0.
    EXPECT_EQ(BuildDPB({"sweep_interval=258"}).Bytes, Bytes({1, 22, 4, 2, 1, 0, 0}));
    EXPECT_EQ(BuildDPB({"sql_dialect=3"}).Bytes, Bytes({1, 63, 1, 3}));
    EXPECT_EQ(BuildDPB({}).Bytes, Bytes({1}));
    // Lines without "=" or with a blank name are skipped.
    EXPECT_EQ(BuildDPB({"", "user_name", " =x", "user_name=a"}).Bytes, Bytes({1, 28, 1, 'a'}));
    EXPECT_THROW(BuildDPB({"num_buffers=many"}), EConvertError);
}

TEST(BuildDPB, CharacterSetFollowsLcCtypeExactly) {
    TDPB utf8 = BuildDPB({"lc_ctype=UTF8"});
    EXPECT_EQ(utf8.CharacterSet, "UTF8");
    EXPECT_EQ(utf8.CharacterSetCodePage, 65001);
    // The character set name is kept as typed and matched with case, so utf8 misses the UTF8 entry
    // and gets the default code page.
    TDPB lower = BuildDPB({"lc_ctype=utf8"});
    EXPECT_EQ(lower.CharacterSet, "utf8");
    EXPECT_EQ(lower.CharacterSetCodePage, DefaultAnsiCodePage);
    EXPECT_EQ(CharacterSetToCodePage("WIN1252"), 1252);
    EXPECT_EQ(CharacterSetToCodePage("ISO8859_1"), 28591);
}

TEST(BuildDPB, RefusesUnsupportedUnknownAndOverlongParameters) {
    int code = -1;
    EXPECT_EQ(ClientErrorOf([] { BuildDPB({"interp=1"}); }, &code),
              "DPB Constant (isc_dpb_interp) is unsupported");
    EXPECT_EQ(code, 11);
    EXPECT_EQ(ClientErrorOf([] { BuildDPB({"foo=1"}); }, &code), "DPB Constant (foo) is unknown");
    EXPECT_EQ(code, 114);
    EXPECT_EQ(ClientErrorOf([] { BuildDPB({"password=" + QString(300, u'x')}); }, &code),
              "Trying to store a string of length 300 into a field that can only contain 255");
    EXPECT_EQ(code, 119);
    // 255 bytes still fit one length byte; UTF-8 bytes count, not characters.
    EXPECT_EQ(BuildDPB({"password=" + QString(255, u'x')}).Bytes.size(), 1 + 2 + 255);
    // Each of these characters takes two bytes in UTF-8, so 128 of them make 256, one over the
    // limit.
    EXPECT_THROW(BuildDPB({"password=" + QString(128, QChar(0x00E9))}), EIBClientError);
    // Every line fits by itself, but the whole block has a limit too: 200 entries of 2 + 200 bytes
    // plus the version byte make 40401, above 32767.
    QStringList many;
    for (int i = 0; i < 200; ++i)
        many << "user_name=" + QString(200, u'u');
    EXPECT_EQ(ClientErrorOf([&] { BuildDPB(many); }),
              "Trying to store a string of length 40401 into a field that can "
              "only contain 32767");
}

TEST(TIBDatabaseParams, RefusedLineLeavesNoHalfBuiltBlockAndNameLookupWorks) {
    TIBDatabase db;
    db.SetLoginPrompt(false);
    db.SetParams({"user_name=SYSDBA", "isc_dpb_password=secret"});
    // Lookup goes by code and finds a line with or without the isc_dpb_ prefix; a code with no
    // matching line gives an empty text.
    EXPECT_EQ(db.DBParamByDPB(28), "SYSDBA");
    EXPECT_EQ(db.DBParamByDPB(29), "secret");
    EXPECT_EQ(db.DBParamByDPB(0), "");
    EXPECT_EQ(db.DBParamByDPB(86), "");
    // No line holds code 48 yet, so one is added at the end, under the name without prefix.
    db.SetDBParamByDPB(48, "UTF8");
    EXPECT_EQ(db.Params().Lines().last(), "lc_ctype=UTF8");
    // Setting an empty value removes the line. Of three lines two remain, and lc_ctype moves up to
    // index 1.
    db.SetDBParamByDPB(29, "");
    EXPECT_EQ(db.Params().Count(), 2);
    EXPECT_EQ(db.IndexOfDBConst("lc_ctype"), 1);
}

} // namespace

#include "core/db/client/IBSQL.h"

namespace {

struct ScanCase {
    const char* Text;
    // When true, a parameter without a name gets a generated one, IBXParam0 and upwards; when
    // false, it is an error.
    bool Generate;
    const char* Processed;
    QStringList Names;
};

TEST(ScanParams, ReplacesNamedParametersOutsideQuotesAndBlockComments) {
    const ScanCase cases[] = {
        {"select * from t where a = :a and b = :b\r\n", false, "select * from t where a = ? and b = ?\r\n", {"a", "b"}},
        {"select ':x', \":y\" from t where c = :c\r\n", false, "select ':x', \":y\" from t where c = ?\r\n", {"c"}},
        {"select 1 /* :hidden */ from t where d = :d\r\n", false, "select 1 /* :hidden */ from t where d = ?\r\n", {"d"}},
        // A line comment is not recognised: its colon starts a parameter.
        {"select 1 from t -- :e\r\n", false, "select 1 from t -- ?\r\n", {"e"}},
        // The slash that ends a name is copied unseen, so no comment opens.
        {"select :a/* :b */ from t\r\n", false, "select ?/* ? */ from t\r\n", {"a", "b"}},
        {"where n = 'it''s :x' and m = :m\r\n", false, "where n = 'it''s :x' and m = ?\r\n", {"m"}},
        {"where n = :\"My Name\" + 1\r\n", false, "where n = ? + 1\r\n", {"My Name"}},
        {"values (?, ?)\r\n", true, "values (?, ?)\r\n", {"IBXParam0", "IBXParam1"}},
        {"values (?" "?)\r\n", true, "values (?" "?)\r\n", {"IBXParam0"}},
        {"select a::b\r\n", true, "select a?:b\r\n", {"IBXParam0"}},
        {"set x = :x$1_y\r\n", false, "set x = ?\r\n", {"x$1_y"}},
    };
    for (const ScanCase& c : cases) {
        const TParamScan scan = ScanParams(QString::fromUtf8(c.Text), c.Generate);
        EXPECT_EQ(scan.ProcessedSQL, QString::fromUtf8(c.Processed)) << c.Text;
        EXPECT_EQ(scan.Names, c.Names) << c.Text;
    }
}

TEST(ScanParams, ReportsTheThreeParseFailures) {
    const struct {
        const char* Text;
        const char* Message;
    } cases[] = {
        {"select 1 /* open\r\n", "EOF in comment detected"},
        {"select 'open\r\n", "EOF in string detected"},
        {"values (?, ?)\r\n", "Parameter name expected"},
        {"select a::b\r\n", "Parameter name expected"},
    };
    for (const auto& c : cases) {
        try {
            // Generation is off, so the bare question mark and the double colon, accepted in the
            // test above, must throw here.
            ScanParams(QString::fromUtf8(c.Text), false);
            // Reached only if nothing was thrown; it records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << c.Text;
        } catch (const EIBClientError& e) {
            EXPECT_EQ(e.SQLCode(), 55);
            EXPECT_EQ(e.Message(), QStringLiteral("SQL Parse Error:\r\n\r\n") + c.Message) << c.Text;
        }
    }
}

} // namespace
