/*
 * Tests the column encryption of a database connection, first on the cipher functions alone and
 * then on a temporary database. The cipher tests compare a cipher kept for many values with one
 * keyed afresh, and pin the password bytes, block sizes and prefix cuts. The database tests mostly
 * pair two connections to one file: an armed one, given a data password, and a plain one that
 * shows the bytes as stored. A value is written through the armed connection, read raw through the
 * plain one, compared with the result of EncodeBuffer, and read back deciphered. Writes are
 * committed before the other connection looks. Masks and passwords are state of the connection, so
 * tests that change them also put them back or check what remains.
 */
#include "core/db/BlockCiphers.h"
#include "core/db/ColumnCrypto.h"
#include "core/db/DB.h"
#include "core/db/client/GDSLibrary.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/client/IBXSQLDA.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/db/tests/DBTestSchema.h"
#include "testing/TestSupport.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QSet>
#include <QVariant>
#include <QtEndian>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using vexatest::ExecuteImmediate;
using vexatest::TempDatabase;

namespace {

// Shared by both groups of tests and the default password of Open, so connections opened without
// an explicit password can read each other's values.
const QByteArray Secret = DataPasswordBytes(QStringLiteral("secret"));

QString Hex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex());
}

// The bytes of one value enciphered by a cipher keyed afresh for it, as
// every value was coded before the schedule was kept per connection.
QByteArray FreshlyEnciphered(int alg, const QByteArray& password, QByteArray value) {
    // The row must exist: it is dereferenced without a check, so callers may pass only choices 0
    // to 7. The hash class is set before InitKey because the key is drawn from the password's
    // digest.
    const TCryptoAlgorithmRow* row = CryptoAlgorithmRow(alg);
    TProtectionRef<TCipher> c = TCipher::Create(row->Cipher, password);
    c->SetHashClass(row->Hash);
    c->InitKey(password, c->Vector());
    // Source and target are the same buffer. The parameter is the function's own copy, and data()
    // detaches it, so the caller's plain bytes stay unchanged.
    c->EncodeBuffer(value.constData(), value.data(), value.size());
    return value;
}

QByteArray Enciphered(TCipher& cipher, QByteArray value) {
    // Works in place on a by-value copy, so a test can compare the result with its input. The
    // cipher is passed by reference and keeps its key schedule from call to call.
    EncipherValue(cipher, value.data(), value.size());
    return value;
}

// --- Without a database ------------------------------------------------

TEST(ColumnCrypto, dataPasswordHashIsTheCheckValueOfTheTypedText) {
    // Empty text has the fixed check value 0, while the second line pins the number for a real
    // password; a change to the hash would show up here.
    EXPECT_EQ(DataPasswordHash(QString()), 0);
    EXPECT_EQ(DataPasswordHash(QStringLiteral("secret")), 8093593409878377225LL);
}

TEST(ColumnCrypto, passwordBytesAreWindows1252WhereItConvertsExactlyElseUtf8) {
    EXPECT_EQ(DataPasswordBytes(QStringLiteral("secret")), QByteArray("secret"));
    // ü, ß, € and Ÿ have Windows-1252 bytes (the last two above 0x7F but below 0xA0).
    EXPECT_EQ(Hex(DataPasswordBytes(QStringLiteral("Grüße€Ÿ"))), QStringLiteral("4772fcdf65809f"));
    // ā and ą have none: the whole password goes as UTF-8, never as "?".
    const QByteArray a = DataPasswordBytes(QStringLiteral("pāss"));
    // This differs from the password above in one letter only. If both letters were replaced by
    // "?", the two would become the same bytes and therefore the same key.
    const QByteArray b = DataPasswordBytes(QStringLiteral("pąss"));
    EXPECT_EQ(a, QStringLiteral("pāss").toUtf8());
    EXPECT_EQ(b, QStringLiteral("pąss").toUtf8());
    EXPECT_FALSE(a.contains('?'));
    EXPECT_NE(a, b);
    // Mixed: one character outside the code page sends ü as UTF-8 too.
    EXPECT_EQ(DataPasswordBytes(QStringLiteral("üā")), QStringLiteral("üā").toUtf8());
    // Two such passwords key different ciphers.
    TProtectionRef<TCipher> ca = CreateCipher(craRijndael_256, a);
    TProtectionRef<TCipher> cb = CreateCipher(craRijndael_256, b);
    // Both plaintexts are the same 32 bytes, so a difference in the output can come only from the
    // keys.
    EXPECT_NE(Enciphered(*ca, QByteArray(32, 'x')), Enciphered(*cb, QByteArray(32, 'x')));
}

TEST(ColumnCrypto, everyChoiceHasItsCipherBlockAndKey) {
    struct TCase {
        int Index;
        const char* CipherName;
        int Block;
        int Key;
    };
    // Block is the unit in which values are coded, and Key the number of key bytes in use. The two
    // vary independently: triple DES here works on 24-byte blocks with 16 key bytes, Blowfish on
    // 8-byte blocks with 32.
    const TCase cases[] = {
        {craRijndael_128, "TCipher_Rijndael", 16, 16}, {craRijndael_256, "TCipher_Rijndael", 16, 32},
        {craDES_Single, "TCipher_1DES", 8, 8},         {craDES_Triple, "TCipher_3TDES", 24, 16},
        {craBlowfish, "TCipher_Blowfish", 8, 32},      {craTwofish_128, "TCipher_Twofish", 16, 16},
        {craTwofish_256, "TCipher_Twofish", 16, 32},   {craSquare, "TCipher_Square", 16, 16},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.Index);
        const TCryptoAlgorithmRow* row = CryptoAlgorithmRow(t.Index);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->BlockSize, t.Block);
        EXPECT_EQ(row->KeyBytes, t.Key);
        // Checks the live cipher against the table row, so that the row and the class it names
        // cannot drift apart unnoticed.
        TProtectionRef<TCipher> c = CreateCipher(t.Index, Secret);
        ASSERT_TRUE(c);
        EXPECT_STREQ(c->ClassName(), t.CipherName);
        EXPECT_EQ(c->BufSize(), t.Block);
        // The key used is as much of the digest as the cipher takes.
        EXPECT_EQ(std::min(c->Hash()->DigestKeySize(), c->KeySize()), t.Key);
        EXPECT_TRUE(c->Initialized());
        // A newly created cipher starts from a vector of 0xFF bytes, one block long. Stored values
        // depend on this start, so another filling would make existing columns unreadable.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(c->Vector()), t.Block),
                  QByteArray(t.Block, char(0xFF)));
    }
    // Valid choices run from 0 to 7, so -1 and 8 are the nearest values outside. Both functions
    // answer with null instead of throwing; SetPassword is the one that throws.
    for (const int outside : {-1, 8, 9, 255}) {
        EXPECT_EQ(CryptoAlgorithmRow(outside), nullptr);
        EXPECT_FALSE(CreateCipher(outside, Secret));
    }
}

TEST(ColumnCrypto, aScheduleBuiltOnceCodesEveryValueAsAFreshlyKeyedCipher) {
    // The number is appended to the run of letters, so lengths are slightly above n: 1 gives "a1"
    // with 2 bytes, 7 gives 8 bytes, 15 gives 17 and 30 gives 32. That covers values below one
    // block, whole blocks and blocks with a tail.
    QList<QByteArray> values;
    for (const int n : {1, 7, 8, 15, 16, 17, 24, 30, 31, 48, 100, 1000})
        values << QByteArray(n, 'a') + QByteArray::number(n);
    for (int alg = 0; alg < 8; ++alg) {
        SCOPED_TRACE(alg);
        // Created outside the inner loop on purpose: one object codes and decodes all the lengths
        // in turn, so state left behind by one value would spoil the next comparison.
        TProtectionRef<TCipher> kept = CreateCipher(alg, Secret);
        for (const QByteArray& v : values) {
            const QByteArray once = Enciphered(*kept, v);
            EXPECT_EQ(once.size(), v.size());
            EXPECT_NE(once, v);
            EXPECT_EQ(once, FreshlyEnciphered(alg, Secret, v));
            // Deciphering uses the same kept cipher directly after enciphering, which also shows
            // that switching direction needs no new key.
            QByteArray back = once;
            DecipherValue(*kept, back.data(), back.size());
            EXPECT_EQ(back, v);
        }
        // The first whole blocks depend on those blocks alone.
        const int b = kept->BufSize();
        // The text has 52 bytes, which leaves a 4-byte tail for block sizes 8, 16 and 24 alike.
        // Prefix lookups rely on this property: the enciphered beginning of a long value equals
        // the enciphered beginning taken alone.
        const QByteArray longer = QByteArray("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOP");
        EXPECT_EQ(Enciphered(*kept, longer).left(b), Enciphered(*kept, longer.left(b)));
    }
}

TEST(ColumnCrypto, prefixCutIs24BytesForTripleDesAnd16Otherwise) {
    for (int alg = 0; alg < 8; ++alg) {
        // The cut is the number of leading bytes a prefix lookup can use. It has to be a whole
        // number of blocks, since a partial block would be coded as a tail; for the 8-byte ciphers
        // 16 means two blocks.
        const int cut = PrefixCutBlock(TABSCryptoAlgorithm(alg));
        EXPECT_EQ(cut, alg == craDES_Triple ? 24 : 16);
        EXPECT_EQ(cut % CryptoAlgorithmRow(alg)->BlockSize, 0);
    }
}

// --- On a database ------------------------------------------------------

class ColumnCryptoDB : public ::testing::Test {
protected:
    // The tables are made through an attachment without a data password. T mixes the column kinds:
    // varying text, fixed text, a binary blob, and integers, which are stored unenciphered.
    void SetUp() override {
        auto creator = File.Attach();
        ExecuteImmediate(*creator,
                         QStringLiteral("create table T (ID integer not null, V varchar(200), "
                                        "V2 varchar(60), C char(8), B blob sub_type 0, N integer)"));
        ExecuteImmediate(*creator, QStringLiteral("create table T2 (ID integer not null, W varchar(200))"));
        QStringList cols;
        // Counts from 0 to 32 inclusive, giving 33 columns T0 to T32. That is one more than a
        // 32-bit mask has bits, so the last column tests the position no mask can reach.
        for (int i = 0; i <= 32; ++i)
            cols << QStringLiteral("T%1 varchar(20)").arg(i);
        ExecuteImmediate(*creator, QStringLiteral("create table WIDE (ID integer, %1)").arg(cols.join(u',')));
    }

    // A negative choice leaves the connection unarmed, and the password is then ignored. Each call
    // opens a separate connection to the same file, so an armed and a plain one can be used side
    // by side.
    std::unique_ptr<TDB> Open(int alg = -1, const QByteArray& password = Secret) {
        auto db = vexatest::OpenTestDB(File);
        if (alg >= 0) db->SetPassword(password, TABSCryptoAlgorithm(alg));
        return db;
    }

    // One statement in a transaction of its own; a QByteArray is a blob.
    static void Exec(TDB& db, const QString& sql, const QVariantList& params = {}) {
        // The transaction is started before the statement is prepared in it and committed at the
        // end, so the change is visible to the other connections of a test.
        db.StartTransaction(1);
        TSQL* q = db.PrepareWriteSQL(1, sql);
        for (int i = 0; i < params.size(); ++i)
            q->Params()[i].SetAsVariant(params[i]);
        q->ExecQuery();
        db.CommitTransaction(1);
    }

    static void Insert(TDB& db, int id, const QVariant& v, const QVariant& v2 = {}, const QVariant& c = {},
                       const QVariant& b = {}) {
        // P0 is named twice, so N gets the same number as ID while the parameter list still has
        // five entries. Tests use this: row 1 reads back "1" in N, and a lookup can pick a row by
        // N.
        Exec(db, QStringLiteral("insert into T (ID, V, V2, C, B, N) values (:P0, :P1, :P2, :P3, :P4, :P0)"),
             {id, v, v2, c, b});
    }

    // Every column of the row as the connection reads it: null as a null
    // QVariant, text and blobs as their bytes.
    static QVariantList Row(TDB& db, const QString& sql, int id) {
        // Returns an empty list when no row has the ID, so callers that index the result directly
        // need an existing row. The statement is closed but not deleted here.
        TSQL* q = db.PrepareReadSQL(sql);
        q->Params()[0].SetAsInt64(id);
        q->ExecQuery();
        QVariantList row;
        if (!q->Eof())
            for (int i = 0; i < q->FieldCount(); ++i)
                row << (q->Fields(i).IsNull() ? QVariant() : QVariant(q->Fields(i).AsRawByteString()));
        q->Close();
        return row;
    }

    static QVariantList RowOfT(TDB& db, int id, bool marked = false) {
        // The result order is V, V2, C, B, N, so the tests address the blob as index 3 and the
        // integer as index 4. With marked set, a comment in the statement text switches off
        // deciphering of the text columns.
        return Row(db,
                   QStringLiteral("select V, V2, C, B, N from T where ID=:P0") +
                       (marked ? QStringLiteral(" /*$NoCr*/") : QString()),
                   id);
    }

    static QByteArray Encoded(TDB& db, QByteArray value) {
        // Gives the expected stored form by the connection's own key. The parameter is a copy, and
        // the length does not change.
        db.EncodeBuffer(value.data(), value.size());
        return value;
    }

    // The values of a column whose rows a LIKE lookup with the pattern
    // returns, as the (armed) connection deciphers them.
    static QStringList Like(TDB& db, const QString& pattern, const QString& column = QStringLiteral("V")) {
        // The column name goes into the text, the pattern into a parameter. On an armed connection
        // the result may hold more rows than really match, because only whole blocks of the
        // beginning can be compared; callers recheck the deciphered text.
        TSQL* q = db.PrepareReadSQL(QStringLiteral("select %1 from T where %1 like :P0").arg(column));
        SetPrefixParam(db, q->Params()[0], pattern);
        q->ExecQuery();
        QStringList found;
        for (; !q->Eof(); q->Next())
            found << q->Fields(0).AsString();
        q->Close();
        // Row order is not fixed by the query, so the list is sorted to be comparable with a
        // sorted expectation.
        found.sort();
        return found;
    }

    // A member of the fixture, so it outlives the connections, which are local to the test bodies.
    TempDatabase File;
};

TEST_F(ColumnCryptoDB, armedWritesStoreTheEncipheredBytesAndArmedReadsGiveThePlainValues) {
    // The four choices cover block sizes 16, 24 and 8, and two different 16-byte ciphers.
    for (const int alg : {int(craRijndael_256), int(craDES_Triple), int(craBlowfish), int(craSquare)}) {
        SCOPED_TRACE(alg);
        // Each round writes row 1 again under another cipher, so the row of the previous round has
        // to go first.
        ExecuteImmediate(*File.Attach(), QStringLiteral("delete from T"));
        auto armed = Open(alg);
        auto plain = Open();
        const QByteArray v = "Meeting with the tax adviser about the Müller account, room 4";
        const QByteArray v2 = "x";
        // Exactly as long as the char(8) column, so no blank padding mixes with the enciphered
        // bytes.
        const QByteArray c = "12345678";
        QByteArray blob(5000, Qt::Uninitialized);
        // The i * 7 part repeats after 256 bytes; adding i / 256 shifts each run, so byte 0 is 0
        // and byte 256 is 1. Exchanged or repeated parts of the blob would therefore be noticed.
        for (int i = 0; i < blob.size(); ++i)
            blob[i] = char(i * 7 + i / 256);
        Insert(*armed, 1, QString::fromUtf8(v), QString::fromUtf8(v2), QString::fromUtf8(c), blob);

        const QVariantList raw = RowOfT(*plain, 1);
        ASSERT_EQ(raw.size(), 5);
        EXPECT_EQ(raw[0].toByteArray(), Encoded(*armed, v));
        EXPECT_EQ(raw[1].toByteArray(), Encoded(*armed, v2));
        EXPECT_EQ(raw[2].toByteArray(), Encoded(*armed, c));
        EXPECT_EQ(raw[3].toByteArray(), Encoded(*armed, blob));
        EXPECT_EQ(raw[4].toByteArray(), QByteArray("1"));
        // Guards the comparisons above: if EncodeBuffer did nothing, stored and expected bytes
        // would agree and still be plain.
        EXPECT_NE(raw[0].toByteArray(), v);
        // The marker makes the armed connection read the stored column bytes
        // too; blobs pass the connection's blob handler whatever the text.
        const QVariantList marked = RowOfT(*armed, 1, true);
        for (const int i : {0, 1, 2, 4})
            EXPECT_EQ(marked[i].toByteArray(), raw[i].toByteArray()) << "column " << i;
        EXPECT_EQ(marked[3].toByteArray(), blob);
        EXPECT_EQ(RowOfT(*armed, 1), (QVariantList{v, v2, c, blob, QByteArray("1")}));
    }
}

TEST_F(ColumnCryptoDB, equalTextsStoreEqualBytesInEveryRowAndTable) {
    auto armed = Open(craTwofish_256);
    auto plain = Open();
    const QString text = QStringLiteral("the same text in three places");
    Insert(*armed, 1, text);
    Insert(*armed, 2, QStringLiteral("other"), text);
    Exec(*armed, QStringLiteral("insert into T2 (ID, W) values (:P0, :P1)"), {1, text});
    // The same text is compared across V of row 1, V2 of row 2 and W of another table. Equality
    // means neither row, column nor table enters the coding, which is what lets an enciphered
    // parameter find a value by "=".
    const QByteArray a = RowOfT(*plain, 1)[0].toByteArray();
    EXPECT_EQ(RowOfT(*plain, 2)[1].toByteArray(), a);
    EXPECT_EQ(Row(*plain, QStringLiteral("select W from T2 where ID=:P0"), 1)[0].toByteArray(), a);
    EXPECT_EQ(a, Encoded(*armed, text.toUtf8()));
}

TEST_F(ColumnCryptoDB, nullsEmptyAndShortValuesKeepWhatTheyAre) {
    auto armed = Open(craRijndael_128);
    auto plain = Open();
    Insert(*armed, 1, QVariant(), QStringLiteral("a"));
    Exec(*armed, QStringLiteral("insert into T (ID, V, V2) values (2, '', 'b')"));
    const QVariantList raw1 = RowOfT(*plain, 1);
    EXPECT_TRUE(raw1[0].isNull());
    // One plain byte gives one stored byte: short values are not padded to a block, so column
    // lengths need no reserve.
    EXPECT_EQ(raw1[1].toByteArray().size(), 1);
    EXPECT_TRUE(raw1[3].isNull());
    const QVariantList read1 = RowOfT(*armed, 1);
    EXPECT_TRUE(read1[0].isNull());
    EXPECT_EQ(read1[1].toByteArray(), QByteArray("a"));
    const QVariantList read2 = RowOfT(*armed, 2);
    // An empty QByteArray compares equal to a default one, so only this check tells an empty text
    // from null.
    EXPECT_FALSE(read2[0].isNull());
    EXPECT_EQ(read2[0].toByteArray(), QByteArray());
    // A literal of the statement text is stored as it is and read deciphered.
    EXPECT_EQ(RowOfT(*plain, 2)[1].toByteArray(), QByteArray("b"));
}

TEST_F(ColumnCryptoDB, thirtyBytesUnderTripleDesAreOneBlockAndASixByteTail) {
    auto armed = Open(craDES_Triple);
    auto plain = Open();
    const QByteArray v = "abcdefghijklmnopqrstuvwxyz0123";
    ASSERT_EQ(v.size(), 30);
    Insert(*armed, 1, QString::fromLatin1(v));
    const QByteArray raw = RowOfT(*plain, 1)[0].toByteArray();
    EXPECT_EQ(raw.size(), 30);
    // 30 bytes split into 24 and 6. The first 24 stored bytes match those of the 24-byte beginning
    // alone, so the tail has no influence on the block before it.
    EXPECT_EQ(raw.left(24), Encoded(*armed, v.left(24)));
    EXPECT_EQ(RowOfT(*armed, 1)[0].toByteArray(), v);
}

TEST_F(ColumnCryptoDB, zeroBytesAndWildcardsInEncipheredValuesTravelByLength) {
    auto armed = Open(craRijndael_256);
    auto plain = Open();
    // Values whose stored bytes hold a zero byte, a "%" and a "_".
    QList<QByteArray> wanted;
    // For each special byte the loop tries "value number 0", "value number 1" and so on until the
    // enciphered form holds it. It has no upper limit, but key and texts are fixed, so each run
    // finds the same values.
    for (const char special : {'\0', '%', '_'}) {
        for (int i = 0;; ++i) {
            const QByteArray v = "value number " + QByteArray::number(i);
            if (Encoded(*armed, v).contains(special)) {
                wanted << v;
                break;
            }
        }
    }
    // A value could be found for two special bytes; the rows are told apart by ID, so such a
    // repeat does no harm.
    for (int i = 0; i < wanted.size(); ++i)
        Insert(*armed, i + 1, QString::fromLatin1(wanted[i]));
    for (int i = 0; i < wanted.size(); ++i) {
        EXPECT_EQ(RowOfT(*plain, i + 1)[0].toByteArray(), Encoded(*armed, wanted[i]));
        EXPECT_EQ(RowOfT(*armed, i + 1)[0].toByteArray(), wanted[i]);
    }
}

TEST_F(ColumnCryptoDB, aBlobIsOneValueWhateverItsSegments) {
    auto armed = Open(craRijndael_256);
    auto plain = Open();
    QByteArray blob(1024 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same bytes in each run. The range is filled in 32-bit units, hence
    // the size divided by 4; 1 MiB is an exact multiple.
    QRandomGenerator gen(42);
    gen.fillRange(reinterpret_cast<quint32*>(blob.data()), blob.size() / 4);
    Insert(*armed, 1, {}, {}, {}, blob);
    const QByteArray stored = Encoded(*armed, blob);
    EXPECT_EQ(RowOfT(*plain, 1)[3].toByteArray(), stored);

    // The same stored bytes put in segments of other sizes read as the same value.
    TIBDatabase& raw = *plain->DB();
    IGDSLibrary& lib = *raw.GDSLibrary();
    int id = 10;
    // 1000 is no multiple of the 16-byte block, so segment borders fall inside blocks; 65535 is
    // the most an unsigned 16-bit segment length can hold. Deciphering segment by segment would
    // fail on such borders.
    for (const int segment : {1000, 4096, 32768, 65535}) {
        SCOPED_TRACE(segment);
        TIBTransaction tr;
        tr.SetDefaultDatabase(&raw);
        tr.StartTransaction();
        TStatusVector status{};
        isc_blob_handle handle = 0;
        ISC_QUAD quad{0, 0};
        ASSERT_EQ(lib.isc_create_blob2(status.data(), raw.HandleAddress(), tr.HandleAddress(), &handle, &quad,
                                       0, nullptr),
                  0);
        // The last segment takes what is left: with 1000 bytes each, 1048 full segments are
        // followed by one of 576.
        for (qsizetype at = 0; at < stored.size(); at += segment) {
            const auto n = std::min<qsizetype>(segment, stored.size() - at);
            ASSERT_EQ(lib.isc_put_segment(status.data(), &handle, (unsigned short)n, stored.constData() + at),
                      0);
        }
        // The blob is finished before its id is bound to the insert, and both happen in the same
        // transaction, to which the new blob belongs.
        ASSERT_EQ(lib.isc_close_blob(status.data(), &handle), 0);
        TIBSQL ins(&raw);
        ins.SetTransaction(&tr);
        ins.SetSQL(QStringLiteral("insert into T (ID, B) values (:P0, :P1)"));
        ins.Params()[0].SetAsInt64(++id);
        ins.Params()[1].SetAsQuad(quad);
        ins.ExecQuery();
        // The armed connection reads in its own transaction, so the row must be committed first.
        tr.Commit();
        EXPECT_EQ(RowOfT(*armed, id)[3].toByteArray(), blob);
    }
}

TEST_F(ColumnCryptoDB, masksLeavePositionsUpTo31AndNeverPosition32) {
    auto armed = Open(craRijndael_128);
    auto plain = Open();
    QStringList names, marks;
    QVariantList values;
    for (int i = 0; i <= 32; ++i) {
        names << QStringLiteral("T%1").arg(i);
        marks << QStringLiteral(":P%1").arg(i);
        values << QStringLiteral("value %1").arg(i);
    }
    // ID is placed last so that column Ti is parameter i and answers to mask bit i. Put first, it
    // would shift each column by one bit.
    const QString insert =
        QStringLiteral("insert into WIDE (%1, ID) values (%2, :P33)").arg(names.join(u','), marks.join(u','));
    const QString select = QStringLiteral("select %1 from WIDE where ID=:P0").arg(names.join(u','));
    // 'p' for a value stored plain, 'e' for one stored enciphered.
    const auto storedAs = [&](const QVariantList& stored, int i) {
        const QByteArray v = values[i].toString().toUtf8();
        const QByteArray bytes = stored[i].toByteArray();
        // The result "?" marks bytes that are neither the plain nor the enciphered value, so
        // damage is told apart from a wrong mask.
        if (bytes == v) return 'p';
        return bytes == Encoded(*armed, v) ? 'e' : '?';
    };

    struct TCase {
        quint32 Mask;
        QList<int> Plain; // positions stored (or read) unenciphered
    };
    const QList<TCase> cases = {{0, {}}, {1u << 0, {0}}, {1u << 5, {5}}, {1u << 31, {31}}, {0xFFFFFFFFu, {}}};
    int row = 0;
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.Mask);
        ++row;
        // The mask belongs to the connection, not to the statement, so it is set just before the
        // insert and cleared directly after it; otherwise it would also apply to later writes.
        armed->SetWriteNoCryptParams(t.Mask);
        Exec(*armed, insert, values + QVariantList{row});
        armed->SetWriteNoCryptParams(0);
        const QVariantList stored = Row(*plain, select, row);
        ASSERT_EQ(stored.size(), 33);
        for (int i = 0; i <= 32; ++i) {
            // The range test must come first, since shifting a 32-bit value by 32 is undefined.
            // Mask 1 << 5 gives true for position 5 only, and the full mask gives true for 0 to 31
            // but false for 32.
            const bool passes = i <= 31 && ((t.Mask >> i) & 1u);
            EXPECT_EQ(storedAs(stored, i), passes ? 'p' : 'e') << "position " << i;
        }
    }
    // Reading the row written without a mask.
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.Mask);
        armed->SetReadNoCryptParams(t.Mask);
        // Row 1 comes from the first case, whose mask was 0, so its text columns are all stored
        // enciphered. A position exempt from deciphering must therefore show the stored bytes.
        const QVariantList read = Row(*armed, select, 1);
        armed->SetReadNoCryptParams(0);
        for (int i = 0; i <= 32; ++i) {
            const QByteArray v = values[i].toString().toUtf8();
            const bool passes = i <= 31 && ((t.Mask >> i) & 1u);
            EXPECT_EQ(read[i].toByteArray(), passes ? Encoded(*armed, v) : v) << "position " << i;
        }
    }
}

TEST_F(ColumnCryptoDB, selectAndDeleteParametersArePlainUnlessEncoded) {
    auto armed = Open(craTwofish_128);
    Insert(*armed, 1, QStringLiteral("needle"));
    Insert(*armed, 2, QStringLiteral("hay"));
    const auto find = [&](bool encode) {
        TSQL* q = armed->PrepareReadSQL(QStringLiteral("select ID from T where V=:P0"));
        q->Params()[0].SetAsString(QStringLiteral("needle"));
        // EncodeParam replaces the value already in the parameter, so it has to run after the
        // value is set and before the query is executed.
        if (encode) armed->EncodeParam(q->Params()[0]);
        q->ExecQuery();
        // 0 stands for no row found; the IDs in this test start at 1.
        const int id = q->Eof() ? 0 : q->Fields(0).AsInteger();
        q->Close();
        return id;
    };
    EXPECT_EQ(find(false), 0);
    EXPECT_EQ(find(true), 1);
    // An UPDATE finds its row by the text, which the write handler enciphers.
    Exec(*armed, QStringLiteral("update T set N=7 where V=:P0"), {QStringLiteral("hay")});
    // Insert had given N the value 2 for this row, so 7 proves that the update matched it.
    EXPECT_EQ(armed->ReadFieldAsInteger(QStringLiteral("select N from T where ID=:P0"), 2), 7);
    const auto remove = [&](bool encode) {
        armed->StartTransaction(1);
        TSQL* q = armed->PrepareWriteSQL(1, QStringLiteral("delete from T where V=:P0"));
        q->Params()[0].SetAsString(QStringLiteral("needle"));
        if (encode) armed->EncodeParam(q->Params()[0]);
        q->ExecQuery();
        armed->CommitTransaction(1);
        // Returns the number of rows left after the commit. The plain attempt must leave both
        // rows, and the encoded one then removes a single row.
        return armed->ReadFieldAsInteger(QStringLiteral("select count(*) from T"));
    };
    EXPECT_EQ(remove(false), 2);
    EXPECT_EQ(remove(true), 1);
    // Without a data password EncodeParam leaves the bytes alone.
    auto plain = Open();
    TSQL* q = plain->PrepareReadSQL(QStringLiteral("select ID from T where V=:P0"));
    q->Params()[0].SetAsString(QStringLiteral("abc"));
    plain->EncodeParam(q->Params()[0]);
    EXPECT_EQ(q->Params()[0].AsRawByteString(), QByteArray("abc"));
}

TEST_F(ColumnCryptoDB, markedStatementsWriteAndReadPlainValues) {
    auto armed = Open(craSquare);
    auto plain = Open();
    Exec(*armed, QStringLiteral("insert into T (ID, V, B) values (:P0, :P1, :P2) /*$NoCr*/"),
         {1, QStringLiteral("plain text"), QByteArray("blob")});
    const QVariantList raw = RowOfT(*plain, 1);
    EXPECT_EQ(raw[0].toByteArray(), QByteArray("plain text"));
    EXPECT_EQ(RowOfT(*armed, 1, true)[0].toByteArray(), QByteArray("plain text"));
    // The marker anywhere, in a text of several lines too.
    TSQL* q = armed->PrepareReadSQL(QStringLiteral("select V from T /*$NoCr*/ where ID=:P0"));
    q->Params()[0].SetAsInteger(1);
    q->ExecQuery();
    EXPECT_EQ(q->Fields(0).AsString(), QStringLiteral("plain text"));
    q->Close();
    // This statement is built on the underlying database object rather than through TDB, so the
    // marker is seen to work at that level as well.
    TIBSQL multi(armed->DB());
    TIBTransaction tr;
    tr.SetDefaultDatabase(armed->DB());
    multi.SetTransaction(&tr);
    tr.StartTransaction();
    multi.SQL().Assign(
        QStringList{QStringLiteral("select V from T"), QStringLiteral("/*$NoCr*/ where ID=1")});
    multi.ExecQuery();
    EXPECT_EQ(multi.Fields(0).AsString(), QStringLiteral("plain text"));
    multi.Close();
    // The same statement object with a text without the marker deciphers again.
    multi.SQL().Assign(QStringList{QStringLiteral("select V from T"), QStringLiteral("where ID=1")});
    multi.ExecQuery();
    // The column holds plain text, so deciphering it gives other characters. The difference shows
    // that the marker is looked up in the new text and not remembered from the old one.
    EXPECT_NE(multi.Fields(0).AsString(), QStringLiteral("plain text"));
    multi.Close();
    tr.Commit();
}

TEST_F(ColumnCryptoDB, aCloneArmedAlikeReadsTheSame) {
    auto armed = Open(craBlowfish);
    // 70000 bytes exceed what one blob segment can hold, so the comparison below also covers a
    // blob read in several pieces.
    Insert(*armed, 1, QStringLiteral("shared secret text"), {}, {}, QByteArray(70000, 'z'));
    std::unique_ptr<TDB> clone = CloneDB(*armed);
    EXPECT_EQ(clone->Password(), armed->Password());
    EXPECT_EQ(clone->CryptoAlg(), craBlowfish);
    EXPECT_EQ(RowOfT(*clone, 1), RowOfT(*armed, 1));
    EXPECT_EQ(RowOfT(*clone, 1)[0].toByteArray(), QByteArray("shared secret text"));
}

TEST_F(ColumnCryptoDB, setPasswordRefusesAnUnknownChoiceAndAnEmptyPasswordDisarms) {
    auto db = Open(craRijndael_256);
    Insert(*db, 1, QStringLiteral("kept enciphered"));
    // 8 is the first number past the valid choices.
    for (const int outside : {8, 200}) {
        EXPECT_THROW(db->SetPassword(Secret, TABSCryptoAlgorithm(outside)), EDataPassword);
        // Nothing changed: still armed as before.
        EXPECT_EQ(db->CryptoAlg(), craRijndael_256);
        EXPECT_EQ(db->Password(), Secret);
        EXPECT_EQ(RowOfT(*db, 1)[0].toByteArray(), QByteArray("kept enciphered"));
    }
    // Repeats the call only to look at the message; that it throws is already established by the
    // loop. The text must name the refused number but must not give away the password.
    try {
        db->SetPassword(Secret, TABSCryptoAlgorithm(8));
    } catch (const EDataPassword& e) {
        EXPECT_FALSE(e.Message().contains(QString::fromLatin1(Secret)));
        EXPECT_TRUE(e.Message().contains(QStringLiteral("8")));
    }
    // The choice 8 would be refused with a password, yet passes here: an empty password disarms
    // whatever the algorithm number is.
    db->SetPassword(QByteArray(), TABSCryptoAlgorithm(8));
    EXPECT_EQ(db->ReadCipher(), nullptr);
    EXPECT_EQ(db->WriteCipher(), nullptr);
    // Disarming has to remove all four handlers, two for statements and two for blob buffers. One
    // left behind would go on working without a cipher.
    EXPECT_FALSE(db->DB()->AfterSQLRead);
    EXPECT_FALSE(db->DB()->BeforeSQLWrite);
    EXPECT_FALSE(db->DB()->AfterBufferRead);
    EXPECT_FALSE(db->DB()->BeforeBufferWrite);
    EXPECT_NE(RowOfT(*db, 1)[0].toByteArray(), QByteArray("kept enciphered"));
    // Arming again on the same connection with its own password object.
    db->SetPassword(Secret, craRijndael_256);
    // The arguments come from the object being changed, so SetPassword must still have the
    // password when it sets up the new ciphers. The row below would otherwise not be readable.
    db->SetPassword(db->Password(), db->CryptoAlg());
    EXPECT_EQ(RowOfT(*db, 1)[0].toByteArray(), QByteArray("kept enciphered"));
}

TEST_F(ColumnCryptoDB, otherPasswordsReadOtherBytesWithoutErrorAndLongPasswordsWork) {
    // The letter has a Windows-1252 byte, so the password becomes 1000 bytes, not the 2000 of
    // UTF-8. The key is taken from a digest, so the length of the password does not limit its use.
    const QByteArray longPassword = DataPasswordBytes(QString(1000, u'ä'));
    auto writer = Open(craRijndael_256, longPassword);
    const QString text = QStringLiteral("Grüße aus Köln, written under a long password");
    Insert(*writer, 1, text);
    EXPECT_EQ(RowOfT(*writer, 1)[0].toByteArray(), text.toUtf8());
    // The first choice differs from the writer in the password only, the other two in the cipher
    // as well.
    for (const int alg : {int(craRijndael_256), int(craSquare), int(craDES_Single)}) {
        SCOPED_TRACE(alg);
        auto other = Open(alg, DataPasswordBytes(QStringLiteral("wrong")));
        TSQL* q = other->PrepareReadSQL(QStringLiteral("select V from T where ID=:P0"));
        q->Params()[0].SetAsInteger(1);
        q->ExecQuery();
        // A wrong password is not reported when reading: the value comes back in its full length
        // with other contents. Code that needs to know must check the password by other means.
        EXPECT_EQ(q->Fields(0).AsRawByteString().size(), text.toUtf8().size());
        EXPECT_NE(q->Fields(0).AsString(), text);
        q->Close();
    }
}

// Answers every fetch with a first column whose 2-byte length claims far
// more than the column's declared length, as a faulty server might.
class TOverlongLengthLibrary : public TGDSLibraryDecorator {
public:
    using TGDSLibraryDecorator::TGDSLibraryDecorator;
    QByteArray Stored; // the declared length's bytes as the server sent them
    ISC_STATUS isc_dsql_fetch(ISC_STATUS* status, isc_stmt_handle* stmt, unsigned short dialect,
                              const XSQLDA* da) override {
        // The real fetch runs first, so the buffers are filled before the length is altered; its
        // status is passed on unchanged.
        const ISC_STATUS r = TGDSLibraryDecorator::isc_dsql_fetch(status, stmt, dialect, da);
        // The lowest bit of sqltype only says whether the column can be null, so it is masked off:
        // 449 and 448 both count as SQL_VARYING.
        if (r == 0 && da && da->sqld > 0 && (da->sqlvar[0].sqltype & ~1) == SQL_VARYING) {
            const XSQLVAR& v = da->sqlvar[0];
            // A varying column starts with a 2-byte length, so its text begins at offset 2. The
            // copy is taken before the length is overwritten with 0x7FFF, which is 32767.
            Stored = QByteArray(v.sqldata + 2, v.sqllen);
            qToLittleEndian<quint16>(0x7FFF, v.sqldata);
        }
        return r;
    }
};

TEST_F(ColumnCryptoDB, aVariableLengthBeyondTheDeclaredOneIsDecipheredOnlyUpToIt) {
    {
        // The row is written with the ordinary library, and the connection is closed at the end of
        // the block, before the library is exchanged.
        auto armed = Open(craRijndael_256);
        // 60 bytes, the declared length: three whole blocks and a 12-byte tail.
        Insert(*armed, 1, {}, QString(60, u'q'));
    }
    auto lib = std::make_shared<TOverlongLengthLibrary>(ClientLibrary());
    // The destructor puts the previous library back even when an ASSERT leaves the test early. The
    // armed connection below lives in an inner block, so it is closed before that happens.
    struct TRestore {
        IGDSLibraryPtr Previous;
        ~TRestore() { SetClientLibraryForTesting(Previous); }
    } restore{SetClientLibraryForTesting(lib)};
    {
        auto armed = Open(craRijndael_256);
        TSQL* q = armed->PrepareReadSQL(QStringLiteral("select V2 from T where ID=:P0"));
        q->Params()[0].SetAsInteger(1);
        q->ExecQuery();
        ASSERT_FALSE(q->Eof());
        // Looks straight into the fetch buffer, so the result does not depend on how a field
        // accessor treats the false length.
        const XSQLVAR& v = q->Current().AsXSQLDA()->sqlvar[0];
        ASSERT_EQ(v.sqllen, 60);
        ASSERT_EQ(lib->Stored.size(), 60);
        // Deciphered as one value of the declared length, tail block included.
        EXPECT_EQ(QByteArray(v.sqldata + 2, 60), QByteArray(60, 'q'));
        q->Close();
    }
}

TEST_F(ColumnCryptoDB, prefixLookupsFindEveryValueWithTheBeginningAndARecheckGivesThePlainResult) {
    // Several values share their first 15 or 16 bytes and differ after that, so a lookup by a cut
    // beginning returns near matches as well as true ones.
    const QStringList values = {
        QStringLiteral("abcdefghijklmnopqrstuvwxyz"),
        QStringLiteral("abcdefghijklmnopZZZ"),
        QStringLiteral("abcdefghijklmnoX and more text here"),
        QStringLiteral("abcdefghijklmnopqrstuvwxyz0123 long enough for two blocks"),
        QStringLiteral("abc"),
        QStringLiteral("Grüße aus Köln und Umgebung"),
        QStringLiteral("Grüße aus Köln"),
        QStringLiteral("Grüße aus Bonn"),
        QStringLiteral("/notes/12345678%x"),
        QStringLiteral("/notes/123456789012"),
        QStringLiteral("zzz unrelated"),
    };
    // In "/notes/12345678%" the beginning is 15 bytes long and the wildcard is the 16th.
    // Enciphered as text it would complete a block, find only the value with a real "%" there and
    // lose "/notes/123456789012".
    const QStringList patterns = {
        QStringLiteral("abcdefghijklmnopq%"), // cut to 16 bytes
        QStringLiteral("abcdefghijklmnop%"),  // exactly one block
        QStringLiteral("abc%"),               // shorter than a block: every row
        QStringLiteral("Grüße aus Köln%"),    // 17 UTF-8 bytes in 14 characters
        QStringLiteral("Grüße aus Köln und%"),
        QStringLiteral("/notes/12345678%"), // the caller's "%" at byte 16
        QStringLiteral("abcdefghijklmnopqrstuvwxyz0123%"),
        QStringLiteral("%"),
    };
    // The ciphers have blocks of 16, 8 and 24 bytes, with prefix cuts of 16, 16 and 24.
    for (const int alg : {int(craRijndael_128), int(craDES_Single), int(craDES_Triple)}) {
        SCOPED_TRACE(alg);
        ExecuteImmediate(*File.Attach(), QStringLiteral("delete from T"));
        auto armed = Open(alg);
        auto plain = Open();
        // Both V and V2 get the text, and N becomes i + 1, so the condition N=4 further down
        // selects values[3].
        for (int i = 0; i < values.size(); ++i)
            Insert(*armed, i + 1, values[i], values[i]);
        for (const QString& pattern : patterns) {
            SCOPED_TRACE(pattern.toStdString());
            // Drops the closing "%". The bare "%" leaves an empty beginning, with which each value
            // starts, so all of them are expected.
            const QString beginning = pattern.chopped(1);
            QStringList expected;
            for (const QString& v : values)
                if (v.startsWith(beginning)) expected << v;
            expected.sort();
            // With a 16-byte cut, "abcdefghijklmnopq%" is looked up as "abcdefghijklmnop" and also
            // returns the value ending in "ZZZ". Under triple DES its 17 bytes fall short of the
            // 24-byte cut, so all 11 rows come back. The recheck removes the surplus in both
            // cases.
            const QStringList found = Like(*armed, pattern);
            QStringList rechecked;
            for (const QString& v : found)
                if (v.startsWith(beginning)) rechecked << v;
            EXPECT_EQ(rechecked, expected);
            // No value with the beginning is ever missed.
            for (const QString& v : expected)
                EXPECT_TRUE(found.contains(v)) << v.toStdString();
        }
        // A beginning shorter than the cut matches every row (here 11 of them);
        // under triple DES this holds up to 23 bytes.
        EXPECT_EQ(Like(*armed, QStringLiteral("abcdefghijklmnopqrstuvw%")).size(),
                  alg == craDES_Triple ? values.size() : 3);
        // The enciphered pattern, "%" included, fits a parameter declared
        // shorter than the text (V2 is 60 bytes).
        EXPECT_TRUE(Like(*armed,
                         QStringLiteral("abcdefghijklmnopqrstuvwxyz0123 long enough for two blocks "
                                        "and then some more bytes%"),
                         QStringLiteral("V2"))
                        .contains(values[3]));
        // ReadFieldAsString with a text parameter returns the deciphered value.
        EXPECT_EQ(armed->ReadFieldAsString(QStringLiteral("select V from T where V like :P0 and N=4"),
                                           QStringLiteral("abcdefghijklmnopqrstuvwxyz0123 long%")),
                  values[3]);
    }
    // Without a data password the pattern is bound as it is.
    ExecuteImmediate(*File.Attach(),
                     QStringLiteral("insert into T (ID, V, N) values (99, 'plain value', 99)"));
    auto plain = Open();
    EXPECT_EQ(plain->ReadFieldAsString(QStringLiteral("select V from T where V like :P0 and N=99"),
                                       QStringLiteral("plain v%")),
              QStringLiteral("plain value"));
    // Without the "%" LIKE asks for the whole text, so "plain v" does not match "plain value" and
    // the result is empty. This shows that no wildcard is added on an unarmed connection.
    EXPECT_EQ(plain->ReadFieldAsString(QStringLiteral("select V from T where V like :P0 and N=99"),
                                       QStringLiteral("plain v")),
              QString());
}

} // namespace
