/*
 * Exercises prepared statements end to end on a real database file: binding parameters, executing,
 * walking a cursor, reading columns, blobs, hooks and the errors raised on the way. One
 * TempDatabase is made for the suite and shared by its tests; SetUp empties both tables, so a test
 * starts without rows but with the schema in place. Inside a test a Session supplies an
 * attachment, a running transaction and a factory for statements bound to both. Tests that count
 * or fail client library calls create a CountingScope before the Session, so it is in place before
 * the attach and outlives it.
 */
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/client/IBXSQLDA.h"
#include "core/db/client/IBXSQLVAR.h"
#include "testing/CountingLibrary.h"
#include "testing/TestSupport.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <vector>

using vexatest::CountingScope;
using vexatest::ExecuteImmediate;
using vexatest::TempDatabase;

namespace {

// In dialect 3 the engine keeps NUMERIC(4,1) in 16 bits, NUMERIC(9,2) in 32 and NUMERIC(18,x) in
// 64, so the decimal columns reach each width of scaled integer. The inserts leave AR out, so it
// stays NULL.
const char* const CreateAllTypes =
    "create table ALLTYPES (ID integer not null primary key, S smallint, I integer, B bigint, F float, "
    "D double precision, N92 numeric(9,2), N182 numeric(18,2), N184 numeric(18,4), N41 numeric(4,1), "
    "DT date, TM time, TS timestamp, C char(10), V varchar(100), BL blob sub_type 0, BT blob sub_type 1, "
    "AR integer[3])";

// An attachment with one write transaction and statements on it.
struct Session {
    // The transaction is already running when the constructor returns. With read_committed its
    // statements see rows that other transactions commit later, and nowait turns a lock conflict
    // into an immediate error where the test would otherwise hang.
    explicit Session(const TempDatabase& file) : Db(file.Attach()) {
        Tr.SetDefaultDatabase(Db.get());
        Tr.SetParams({"read_committed", "rec_version", "nowait"});
        Tr.StartTransaction();
    }
    // The statement keeps pointers to Db and Tr, so it must not outlive the Session. The tests
    // declare the Session first, which destroys the statements before it.
    std::unique_ptr<TIBSQL> Sql(const QString& text) {
        auto q = std::make_unique<TIBSQL>(Db.get());
        q->SetTransaction(&Tr);
        q->SetSQL(text);
        return q;
    }
    // Declared before Tr on purpose of lifetime: members are destroyed in reverse, so the
    // transaction goes while the database it points to still exists.
    std::unique_ptr<TIBDatabase> Db;
    TIBTransaction Tr;
};

class Statements : public ::testing::Test {
protected:
    // The schema is made once, because creating a database file for each test would be slow; a
    // test that changed the schema would therefore affect the ones after it.
    static void SetUpTestSuite() {
        File = new TempDatabase();
        auto db = File->Attach();
        ExecuteImmediate(*db, CreateAllTypes);
        ExecuteImmediate(*db, "create table T (ID integer, NAME varchar(20))");
    }
    static void TearDownTestSuite() {
        delete File;
        File = nullptr;
    }
    void SetUp() override {
        // The cleanup uses an attachment of its own that is released when SetUp returns, before
        // the test opens its Session.
        auto db = File->Attach();
        ExecuteImmediate(*db, "delete from ALLTYPES");
        ExecuteImmediate(*db, "delete from T");
    }
    static TempDatabase* File;
};
TempDatabase* Statements::File = nullptr;

TEST_F(Statements, EveryWriterAndReaderRoundTrips) {
    Session s(*File);
    auto ins = s.Sql("insert into ALLTYPES (ID, S, I, B, F, D, N92, N182, N184, N41, DT, TM, TS, C, V, BL, BT) "
                     "values (:ID, :S, :I, :B, :F, :D, :N92, :N182, :N184, :N41, :DT, :TM, :TS, :C, :V, :BL, :BT)");
    // The 250 ms part survives the round trip because the engine counts time in units of 0.1 ms:
    // it is 2500 of them.
    const TDateTime when = TDateTime::Encode(2026, 12, 15, 21, 30, 15, 250);
    // No explicit Prepare is needed: asking for a parameter by name prepares the statement first.
    ins->ParamByName("ID").SetAsInteger(1);
    ins->ParamByName("S").SetAsShort(-7);
    ins->ParamByName("I").SetAsInteger(2147483647);
    // The value is 4294967301, one that needs more than 32 bits, so a path that narrows it on the
    // way shows up when it is read back.
    ins->ParamByName("B").SetAsInt64((qint64(1) << 32) + 5);
    ins->ParamByName("F").SetAsFloat(1.5f);
    ins->ParamByName("D").SetAsDouble(-2.25);
    ins->ParamByName("N92").SetAsCurrency(12345); // 1.2345 → 1.23 on the column's scale
    ins->ParamByName("N182").SetAsDouble(123.45);
    // Currency counts ten-thousandths, so this is -7.0001, which a column of scale 4 holds
    // exactly.
    ins->ParamByName("N184").SetAsCurrency(-70001);
    // The value travels as text, and the engine converts it to the column's scale.
    ins->ParamByName("N41").SetAsString("12.3");
    ins->ParamByName("DT").SetAsDate(when);
    ins->ParamByName("TM").SetAsTime(when);
    ins->ParamByName("TS").SetAsDateTime(when);
    ins->ParamByName("C").SetAsString("abc");
    ins->ParamByName("V").SetAsUTF8String(QStringLiteral("Gr\u00FC\u00DFe \U0001F600"));
    // The length is passed explicitly because the first byte is zero; a constructor that measures
    // the string would give an empty array.
    ins->ParamByName("BL").SetAsBytes(QByteArray("\x00\x01\x02", 3));
    ins->ParamByName("BT").SetAsUTF8String(QStringLiteral("long \u00E9 text"));
    ins->ExecQuery();
    EXPECT_EQ(ins->SQLType(), SQLInsert);
    EXPECT_EQ(ins->RowsAffected(), 1);

    auto sel = s.Sql("select * from ALLTYPES where ID = :ID");
    sel->ParamByName("ID").SetAsInteger(1);
    sel->ExecQuery();
    ASSERT_FALSE(sel->Eof());
    EXPECT_EQ(sel->SQLType(), SQLSelect);
    // A select has no count of affected rows; -1 marks that, as distinct from 0 rows changed.
    EXPECT_EQ(sel->RowsAffected(), -1);
    EXPECT_EQ(sel->FieldByName("S").AsShort(), -7);
    EXPECT_EQ(sel->FieldByName("I").AsInteger(), 2147483647);
    EXPECT_EQ(sel->FieldByName("B").AsInt64(), 4294967301);
    // AsInteger keeps the low 32 bits: 4294967301 is 2^32 + 5, so 5 is left.
    EXPECT_EQ(sel->FieldByName("B").AsInteger(), 5);
    EXPECT_FLOAT_EQ(sel->FieldByName("F").AsFloat(), 1.5f);
    EXPECT_DOUBLE_EQ(sel->FieldByName("D").AsDouble(), -2.25);
    EXPECT_EQ(sel->FieldByName("N92").AsCurrency(), 12300);
    EXPECT_DOUBLE_EQ(sel->FieldByName("N182").AsDouble(), 123.45);
    EXPECT_EQ(sel->FieldByName("N182").AsInt64(), 123);
    EXPECT_EQ(sel->FieldByName("N184").AsCurrency(), -70001);
    EXPECT_DOUBLE_EQ(sel->FieldByName("N41").AsDouble(), 12.3);
    EXPECT_DOUBLE_EQ(sel->FieldByName("DT").AsDateTime(), double(when.DatePart()));
    // The tolerance of 1e-9 day is about 0.086 ms, less than one 0.1 ms unit of the engine, so
    // being off by a single unit would still fail.
    EXPECT_NEAR(sel->FieldByName("TM").AsDateTime(), double(when.TimePart()), 1e-9);
    EXPECT_NEAR(sel->FieldByName("TS").AsDateTime(), double(when), 1e-9);
    // CHAR(10) comes back blank-padded: three letters and seven spaces. AsTrimString below is the
    // reader that drops them.
    EXPECT_EQ(sel->FieldByName("C").AsRawByteString(), QByteArray("abc       "));
    EXPECT_EQ(sel->FieldByName("C").AsTrimString(), "abc");
    EXPECT_EQ(sel->FieldByName("V").AsUTF8String(), QStringLiteral("Gr\u00FC\u00DFe \U0001F600"));
    EXPECT_EQ(sel->FieldByName("BL").AsBytes(), QByteArray("\x00\x01\x02", 3));
    EXPECT_EQ(sel->FieldByName("BT").AsUTF8String(), QStringLiteral("long \u00E9 text"));
    EXPECT_TRUE(sel->FieldByName("AR").IsNull());
    // NULL is looked at before the type, so the text is empty and not the placeholder that a
    // filled array column gives.
    EXPECT_EQ(sel->FieldByName("AR").AsString(), "");
    EXPECT_FALSE(sel->FieldByName("S").IsNull());
    EXPECT_EQ(sel->Next(), nullptr);
    EXPECT_TRUE(sel->Eof());
    sel->Close();
    s.Tr.Commit();
}

TEST_F(Statements, UnknownColumnTypeAndBadConversionsRaise) {
    Session s(*File);
    auto b = s.Sql("select true from rdb$database");
    try {
        b->Prepare();
        FAIL();
    } catch (const EIBClientError& e) {
        EXPECT_EQ(e.SQLCode(), 35);
        // The number is the engine's type code for BOOLEAN with the nullable bit cleared. The type
        // is refused while preparing, so the statement must end with no handle.
        EXPECT_EQ(e.Message(), "Unknown SQL Data type (32764)");
    }
    EXPECT_FALSE(b->Prepared());
    EXPECT_EQ(b->Handle(), 0u);

    auto ins = s.Sql("insert into ALLTYPES (ID, I, DT) values (1, :I, :DT)");
    EXPECT_THROW(ins->ParamByName("I").SetAsQuad(ISC_QUAD{}), EIBClientError);
    try {
        // A text for a DATE parameter is parsed by the client, so the error comes from the writer,
        // before the engine sees the value.
        ins->ParamByName("DT").SetAsString("not a date");
        FAIL();
    } catch (const EIBClientError& e) {
        EXPECT_EQ(e.SQLCode(), 38);
    }
    EXPECT_THROW(ins->ParamByName("NOPE"), EIBClientError);
    try {
        // The unclosed quote is found by the client's own scan for parameters, hence a client
        // error. The misspelt keyword further down passes that scan and is refused by the engine,
        // hence the other exception class.
        auto parse = s.Sql("select * from T where NAME = 'open");
        parse->Prepare();
        FAIL();
    } catch (const EIBClientError& e) {
        EXPECT_EQ(e.SQLCode(), 55);
        EXPECT_EQ(e.Message(), "SQL Parse Error:\r\n\r\nEOF in string detected");
    }
    auto engine = s.Sql("selct 1 from rdb$database");
    EXPECT_THROW(engine->Prepare(), EIBInterBaseError);
    EXPECT_EQ(engine->Handle(), 0u);
}

TEST_F(Statements, CursorStatesAndPreparation) {
    CountingScope counting;
    Session s(*File);
    auto q = s.Sql("select ID from T");
    q->ExecQuery();
    EXPECT_TRUE(q->Eof());
    // On an empty result both ends hold at once: the first fetch has found no row, and the cursor
    // has not moved past a first one.
    EXPECT_TRUE(q->Bof());
    EXPECT_EQ(q->RecordCount(), 0);
    // The count is taken after the end was reached. Next must then answer from the known state,
    // without another call to the library.
    const int fetches = counting.Lib().Count("isc_dsql_fetch");
    EXPECT_EQ(q->Next(), nullptr);
    EXPECT_EQ(counting.Lib().Count("isc_dsql_fetch"), fetches);
    try {
        q->ExecQuery();
        FAIL();
    } catch (const EIBClientError& e) {
        EXPECT_EQ(e.Message(), "IBSQL Open");
    }
    q->Close();
    EXPECT_THROW(q->Next(), EIBClientError);
    try {
        q->Next();
    } catch (const EIBClientError& e) {
        EXPECT_EQ(e.Message(), "IBSQL Closed");
    }

    ExecuteImmediate(*s.Db, "insert into T values (1, 'one')");
    ExecuteImmediate(*s.Db, "insert into T values (2, 'two')");
    // Same text: stays prepared; the commit closes the cursor but keeps the preparation.
    const int prepares = counting.Lib().Count("isc_dsql_prepare");
    q->SetSQL("select ID from T");
    // With this off, ExecQuery opens the cursor but fetches nothing. Eof is therefore still false,
    // and the record count reaches 1 only through the Next below.
    q->SetGoToFirstRecordOnExecute(false);
    q->ExecQuery();
    EXPECT_FALSE(q->Eof());
    EXPECT_TRUE(q->Bof());
    ASSERT_NE(q->Next(), nullptr);
    EXPECT_EQ(q->RecordCount(), 1);
    s.Tr.Commit();
    EXPECT_FALSE(q->Open());
    EXPECT_TRUE(q->Prepared());
    s.Tr.StartTransaction();
    q->ExecQuery();
    // The statement ran again in a new transaction with no further isc_dsql_prepare, which shows
    // that the handle outlived the commit.
    EXPECT_EQ(counting.Lib().Count("isc_dsql_prepare"), prepares);
    q->Close();
    // A new text unprepares.
    q->SetSQL("select NAME from T order by ID");
    EXPECT_FALSE(q->Prepared());
    q->SetGoToFirstRecordOnExecute(true);
    q->ExecQuery();
    EXPECT_EQ(q->Fields(0).AsString(), "one");
    // The name is normalised before the search, so lower-case name finds the column NAME.
    EXPECT_EQ(q->FieldIndex("name"), 0);
    EXPECT_THROW(q->Fields(1), EIBClientError);
    q->Close();
    EXPECT_TRUE(q->Eof());
    // The plan belongs to the prepared statement and not to the cursor, so it can still be read
    // after Close.
    EXPECT_FALSE(q->Plan().isEmpty());
    EXPECT_TRUE(q->Plan().startsWith("PLAN")) << q->Plan().toStdString();
}

TEST_F(Statements, HooksRunForWritesAndFetchedRows) {
    Session s(*File);
    int writes = 0, reads = 0;
    s.Db->BeforeSQLWrite = [&](TObject* sender) {
        ++writes;
        // The hook sees and may change the values in place.
        auto* q = dynamic_cast<TIBSQL*>(sender);
        ASSERT_NE(q, nullptr);
        TIBXSQLVAR& name = q->ParamByName("NAME");
        name.SetAsString(name.AsString().toUpper());
    };
    s.Db->AfterSQLRead = [&](TObject*) { ++reads; };
    auto ins = s.Sql("insert into T values (:ID, :NAME)");
    for (int i = 1; i <= 3; ++i) {
        ins->ParamByName("ID").SetAsInteger(i);
        ins->ParamByName("NAME").SetAsString("row");
        ins->ExecQuery();
    }
    auto upd = s.Sql("update T set NAME = :NAME where ID = 1");
    upd->ParamByName("NAME").SetAsString("first");
    upd->ExecQuery();
    EXPECT_EQ(upd->RowsAffected(), 1);
    auto del = s.Sql("delete from T where ID = 3");
    del->ExecQuery();
    EXPECT_EQ(del->RowsAffected(), 1);
    // Three inserts and one update make 4. The delete does not run the write hook, which matters
    // here because that hook asks for a parameter NAME the delete lacks.
    EXPECT_EQ(writes, 4);

    auto sel = s.Sql("select NAME from T order by ID");
    sel->ExecQuery();
    QStringList names;
    // ExecQuery has already fetched the first row, so the loop reads before it calls Next.
    // AfterSQLRead counts fetched rows: 2 for the two left, none for reaching the end.
    while (!sel->Eof()) {
        names << sel->Fields(0).AsString();
        sel->Next();
    }
    EXPECT_EQ(names, (QStringList{"FIRST", "ROW"}));
    EXPECT_EQ(reads, 2);
}

TEST_F(Statements, ParametersByNameAndScan) {
    Session s(*File);
    // The colon inside the quoted literal does not start a parameter, so :a is the only one.
    auto ins = s.Sql("insert into T values (:a, 'x:y')");
    ins->Prepare();
    EXPECT_EQ(ins->Params().Count(), 1);
    // A name used twice becomes two parameters, and the one inside the comment is skipped. The
    // write by name below reaches both.
    auto twice = s.Sql("select count(*) from T where ID = :a or ID + 1 = :a /* :not */");
    twice->ParamByName("A").SetAsInteger(5);
    EXPECT_EQ(twice->Params().Count(), 2);
    EXPECT_EQ(twice->Params()[0].AsInteger(), 5);
    EXPECT_EQ(twice->Params()[1].AsInteger(), 5);
    twice->ExecQuery();
    EXPECT_EQ(twice->Fields(0).AsInteger(), 0);
    twice->Close();

    // The same statement given other texts: which parameters share a name
    // follows the text it was prepared with.
    const struct {
        const char* Text;
        // Writing one parameter also writes those that share its name. For b, a, b with index 0
        // set to 7 the result is 7, 0, 7; for a, b, c with index 1 it is 0, 7, 0.
        int Written; // the parameter set to 7
        std::vector<int> Expected;
    } texts[] = {
        {"select count(*) from T where ID = :a or ID = :b", 0, {7, 0}},
        {"select count(*) from T where ID = :b or ID = :a or ID + 1 = :b", 0, {7, 0, 7}},
        {"select count(*) from T where ID = :a or ID = :b or ID = :c", 1, {0, 7, 0}},
        {"select count(*) from T where ID = :c or ID = :c", 1, {7, 7}},
    };
    auto reused = s.Sql(QString());
    for (const auto& t : texts) {
        reused->SetSQL(QString::fromLatin1(t.Text));
        reused->Prepare();
        // Everything is zeroed first, so that a 7 found afterwards can come only from the single
        // write below.
        for (int i = 0; i < reused->Params().Count(); ++i)
            reused->Params()[i].SetAsInteger(0);
        reused->Params()[t.Written].SetAsInteger(7);
        std::vector<int> values;
        for (int i = 0; i < reused->Params().Count(); ++i)
            values.push_back(reused->Params()[i].AsInteger());
        EXPECT_EQ(values, t.Expected) << t.Text;
        reused->ExecQuery();
        reused->Close();
    }

    // Bare question marks carry no names and are refused unless names are generated; those are
    // IBXPARAM followed by the index from 0.
    auto gen = s.Sql("select ID from T where ID = ? or ID = ?");
    EXPECT_THROW(gen->Prepare(), EIBClientError);
    gen->SetGenerateParamNames(true);
    gen->Prepare();
    EXPECT_EQ(gen->Params()[0].Name(), "IBXPARAM0");
    EXPECT_EQ(gen->Params()[1].Name(), "IBXPARAM1");
}

TEST_F(Statements, BlobsThroughStreamsAndHooks) {
    Session s(*File);
    // 70000 bytes exceed 65535, the most that the 16-bit length of a blob segment can express, so
    // the content has to be split.
    QByteArray data(70000, '\0');
    for (int i = 0; i < data.size(); ++i) data[i] = char(i * 31 + 7);
    auto ins = s.Sql("insert into ALLTYPES (ID, BL, BT) values (:ID, :BL, :BT)");
    ins->ParamByName("ID").SetAsInteger(1);
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    // An empty stream is stored as NULL, not as a blob of length 0.
    ins->ParamByName("BT").LoadFromStream(empty);
    EXPECT_TRUE(ins->ParamByName("BT").IsNull());
    QBuffer in(&data);
    in.open(QIODevice::ReadOnly);
    ins->ParamByName("BL").LoadFromStream(in);
    ins->ExecQuery();

    // Inverse hooks: what is stored is the write hook's output.
    s.Db->BeforeBufferWrite = [](char* b, qint32 n) {
        for (qint32 i = 0; i < n; ++i) b[i] = char(b[i] ^ 0x5A);
    };
    s.Db->AfterBufferRead = [](char* b, qint32 n) {
        for (qint32 i = 0; i < n; ++i) b[i] = char(b[i] ^ 0x5A);
    };
    ins->ParamByName("ID").SetAsInteger(2);
    ins->ParamByName("BL").SetAsBytes(data);
    ins->ParamByName("BT").SetAsBytes(QByteArray());
    EXPECT_TRUE(ins->ParamByName("BT").IsNull());
    ins->ExecQuery();

    auto sel = s.Sql("select BL, BT from ALLTYPES where ID = :ID");
    sel->ParamByName("ID").SetAsInteger(2);
    sel->ExecQuery();
    EXPECT_EQ(sel->FieldByName("BL").AsBytes(), data);
    EXPECT_TRUE(sel->FieldByName("BT").AsBytes().isEmpty());
    sel->Close();
    // With the hooks gone the bytes are read as they lie in the database, which exposes what the
    // write hook made of them.
    s.Db->AfterBufferRead = nullptr;
    s.Db->BeforeBufferWrite = nullptr;
    sel->ExecQuery();
    QByteArray stored = sel->FieldByName("BL").AsBytes();
    ASSERT_EQ(stored.size(), data.size());
    // The first byte is 7, stored as 0x07 xor 0x5A = 0x5D; the last is 0x78, stored as 0x22.
    // Checking both ends shows that the hook covered the whole content.
    EXPECT_EQ(stored[0], char(data[0] ^ 0x5A));
    EXPECT_EQ(stored[69999], char(data[69999] ^ 0x5A));
    // SaveToStream appends at the stream's position.
    QByteArray target("head");
    QBuffer out(&target);
    out.open(QIODevice::WriteOnly | QIODevice::Append);
    sel->FieldByName("BL").SaveToStream(out);
    EXPECT_EQ(target.size(), 4 + 70000);
    EXPECT_TRUE(target.startsWith("head"));
    sel->Close();
}

TEST_F(Statements, LoadFromStreamIntoAnIntegerClosesItsBlob) {
    CountingScope counting;
    Session s(*File);
    auto ins = s.Sql("insert into T (ID) values (:ID)");
    ins->Prepare();
    QByteArray bytes("content");
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    try {
        // The blob is created and filled before its id is stored in the parameter. An INTEGER
        // cannot take the id, so the error arrives with a blob handle open, and it has to be
        // closed on the way out.
        ins->ParamByName("ID").LoadFromStream(in);
        FAIL();
    } catch (const EIBClientError& e) {
        EXPECT_EQ(e.SQLCode(), 38);
    }
    EXPECT_EQ(counting.Lib().Count("isc_create_blob2"), 1);
    EXPECT_EQ(counting.Lib().Count("isc_close_blob"), 1);
}

TEST_F(Statements, HandledLostConnectionLeavesNothingToWalk) {
    CountingScope counting;
    Session s(*File);
    ExecuteImmediate(*s.Db, "insert into T values (1, 'one')");
    int lost = 0, reads = 0;
    s.Db->OnConnectionLost = [&](TObject*) { ++lost; };
    s.Db->AfterSQLRead = [&](TObject*) { ++reads; };
    auto q = s.Sql("select ID from T");
    q->Prepare();
    // Imitates a network read failure by filling the status vector as the library would. It is
    // limited to execute and fetch; 0 for other entry points means no failure is injected there.
    auto cut = [](const char* entry, ISC_STATUS* status) -> ISC_STATUS {
        if (qstrcmp(entry, "isc_dsql_execute2") != 0 && qstrcmp(entry, "isc_dsql_fetch") != 0) return 0;
        status[0] = isc_arg_gds;
        status[1] = isc_net_read_err_code;
        status[2] = isc_arg_end;
        return isc_net_read_err_code;
    };
    counting.Lib().Fail = cut;
    // Returns normally although the call failed, because a handler is set. The statement must then
    // look finished: at the end, closed, and with no row passed to the read hook.
    q->ExecQuery();
    EXPECT_EQ(lost, 1);
    EXPECT_TRUE(q->Eof());
    EXPECT_FALSE(q->Open());
    EXPECT_EQ(reads, 0);
    EXPECT_FALSE(s.Db->Connected());
    counting.Lib().Fail = nullptr;

    // Lost in the middle of a walk: Next gives nothing and runs no hook.
    Session again(*File);
    again.Db->OnConnectionLost = [&](TObject*) { ++lost; };
    again.Db->AfterSQLRead = [&](TObject*) { ++reads; };
    auto walk = again.Sql("select ID from T");
    // Without the automatic first fetch, ExecQuery succeeds and the fetch made by Next is the
    // first one to meet the failure.
    walk->SetGoToFirstRecordOnExecute(false);
    walk->ExecQuery();
    counting.Lib().Fail = cut;
    EXPECT_EQ(walk->Next(), nullptr);
    EXPECT_TRUE(walk->Eof());
    EXPECT_EQ(reads, 0);
    // lost is shared with the first half of the test, so 2 means one call of the handler for each
    // session.
    EXPECT_EQ(lost, 2);
    counting.Lib().Fail = nullptr;
}

TEST_F(Statements, CatalogueQueriesBindTheTableName) {
    auto db = File->Attach();
    QStringList tables;
    // With false the system tables are left out; with true they are listed too, RDB$RELATIONS
    // among them.
    db->GetTableNames(tables, false);
    EXPECT_EQ(tables, (QStringList{"ALLTYPES", "T"}));
    db->GetTableNames(tables, true);
    EXPECT_TRUE(tables.contains("RDB$RELATIONS"));
    QStringList fields;
    // Blanks around the name are trimmed before the lookup.
    db->GetFieldNames(" T ", fields);
    EXPECT_EQ(fields, (QStringList{"ID", "NAME"}));
    // In dialect 3 a name holding a lower-case letter is taken as written.
    db->GetFieldNames("t", fields);
    EXPECT_TRUE(fields.isEmpty());
    // The name is bound as a value, so its quotes are plain characters and the text simply matches
    // no table.
    db->GetFieldNames("T' or '1'='1", fields);
    EXPECT_TRUE(fields.isEmpty());
    EXPECT_THROW(db->GetFieldNames("", fields), EIBClientError);
    // Not a Firebird feature: the engine refuses, with the names quoted safely.
    EXPECT_THROW(db->EncryptionPassword("pa'ss", "K\"EY"), EIBInterBaseError);
    EXPECT_THROW(db->ColumnEncryptionPassword("pw", "", "C"), EIBError);
}

} // namespace

namespace {

// The commit count lets a reader of this process tell that nothing it could
// see has changed: every commit moves it once the engine has answered, a
// rollback leaves it, whichever connection of the process ended its work.
TEST_F(Statements, TheCommitCountMovesWithEveryCommitAndNoRollback) {
    Session first(*File);
    Session second(*File);
    // Moves is how far one step should shift the count, which is measured as a difference because
    // the count is shared by the process and earlier tests have moved it.
    struct TStep {
        const char* What;
        Session* On;
        TIBTransactionAction End;
        quint64 Moves;
    };
    // The five steps insert ids 1 to 5. Rows 1, 3 and 5 are committed, and 2 and 4 are rolled
    // back, which gives the 3 rows counted at the end.
    const TStep steps[] = {
        {"commit", &first, TACommit, 1},
        {"rollback", &first, TARollback, 0},
        {"commit retaining", &second, TACommitRetaining, 1},
        {"rollback retaining", &second, TARollbackRetaining, 0},
        {"commit of another connection", &second, TACommit, 1},
    };
    int id = 0;
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.What);
        // The plain endings leave the transaction inactive, while the retaining ones keep it
        // running, so a new start is needed after the former alone.
        if (!step.On->Tr.InTransaction()) step.On->Tr.StartTransaction();
        step.On->Sql(QStringLiteral("insert into T (ID, NAME) values (%1, 'x')").arg(++id))->ExecQuery();
        // Read after the insert, so that the difference covers nothing but the ending under test.
        const quint64 before = TIBTransaction::CommitCount();
        switch (step.End) {
        case TACommit: step.On->Tr.Commit(); break;
        case TARollback: step.On->Tr.Rollback(); break;
        case TACommitRetaining: step.On->Tr.CommitRetaining(); break;
        case TARollbackRetaining: step.On->Tr.RollbackRetaining(); break;
        }
        EXPECT_EQ(TIBTransaction::CommitCount() - before, step.Moves);
    }
    // What the counted commits wrote is there, the rolled back rows are not.
    first.Tr.StartTransaction();
    auto q = first.Sql(QStringLiteral("select count(*) from T"));
    q->ExecQuery();
    EXPECT_EQ(q->Fields(0).AsInteger(), 3);
}

} // namespace
