// The delimited text table and the encrypted file format, without a server.
#include "core/utils/TextDB.h"
#include "sync/dav/AESCipher.h"
#include "sync/dav/DAVWorkers.h"
#include "sync/dav/EncryptedFile.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

QByteArray Hex(const char* Text) {
    return QByteArray::fromHex(Text);
}

// The buffer lives only for this call, so the tests rely on the table having taken in all it needs
// by the time the load returns.
void Load(TTextDB& DB, const QByteArray& Bytes) {
    QBuffer buffer;
    buffer.setData(Bytes);
    buffer.open(QIODevice::ReadOnly);
    DB.LoadFromStream(buffer);
}

QByteArray Save(const TTextDB& DB) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    DB.SaveToStream(buffer);
    return buffer.data();
}

// Changes the current record as a side effect: after a call for record 1, values set through
// FieldByName go into record 1. An invalid number makes SetRecordNumber throw, which ends the
// calling test.
QStringList Values(TTextDB& DB, int Record) {
    DB.SetRecordNumber(Record);
    QStringList values;
    for (int i = 0; i < DB.FieldCount(); ++i)
        values.append(DB.Fields(i)->AsString());
    return values;
}

class TextTable : public ::testing::Test {
protected:
    // The default locale belongs to the whole process, so each test starts from a fixed one,
    // whatever the machine uses, and TearDown puts the system's back for the tests that follow.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_F(TextTable, anEmptyTableHasNoFieldsAndNoValidRecord) {
    TTextDB db;
    EXPECT_EQ(db.RecordCount(), 0);
    EXPECT_EQ(db.RecordNumber(), -1);
    EXPECT_EQ(db.Separator(), u',');
    Load(db, QByteArray());
    EXPECT_EQ(db.FieldCount(), 0);
    // Loading zero bytes gives a count of -1, while a table that was never loaded reports 0. Code
    // that checks for records has to allow for both.
    EXPECT_EQ(db.RecordCount(), -1);
    EXPECT_THROW(db.SetRecordNumber(0), ETextDBError);
    try {
        db.SetRecordNumber(1);
        // FAIL records the failure and returns from the test. It is reached only if the call above
        // throws nothing.
        FAIL();
    } catch (const ETextDBError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid record number"));
    }
    EXPECT_THROW(db.LoadFromFile(QStringLiteral("/nonexistent/table.csv")), ETextDBError);
}

// The separator set before loading is only a starting value. "A,B;C" read with a tab set ends up
// with the comma and the names A and "B;C", while "WHOLE LINE" holds no separator and keeps the
// one set. In the last row the empty name between two semicolons counts as a field, the closing
// semicolon adds none, and the quotes stay part of the name.
TEST_F(TextTable, theHeaderDecidesTheSeparator) {
    struct Case {
        QChar Start;
        const char* Header;
        QChar Separator;
        QStringList Names;
    } cases[] = {
        {u',', "A;B;C", u';', {"A", "B", "C"}},
        {u'\t', "A,B;C", u',', {"A", "B;C"}},
        {u',', "A\tB", u'\t', {"A", "B"}},
        {u',', "WHOLE LINE", u',', {"WHOLE LINE"}},
        {u';', "A;;\"C\";", u';', {"A", "", "\"C\""}},
    };
    for (const Case& c : cases) {
        TTextDB db;
        db.SetSeparator(c.Start);
        Load(db, QByteArray(c.Header) + "\r\n");
        EXPECT_EQ(db.Separator(), c.Separator) << c.Header;
        EXPECT_EQ(db.Columns(), c.Names) << c.Header;
        // A load alone already marks the table as modified, so right after loading the flag says
        // nothing about edits.
        EXPECT_TRUE(db.Modified());
    }
}

TEST_F(TextTable, quotedFieldsKeepSeparatorsQuotesAndLineBreaks) {
    TTextDB db;
    db.SetSeparator(u',');
    // Seven lines follow the header, but the quoted line break joins two of them, which leaves six
    // records. The first line ends in a bare LF and still counts as a line of its own. In "abc"def
    // the text between the closing quote and the next separator is dropped, giving abc.
    Load(db, "A,B\r\n\"a\"\"b\",c\n\"\",x\r\n\"x,y\",z\r\n\"abc\"def,ghi\r\n\"two\r\nlines\",after\r\nlast,"
             "one\r\n");
    ASSERT_EQ(db.RecordCount(), 6);
    EXPECT_EQ(Values(db, 0), (QStringList{"a\"b", "c"}));
    EXPECT_EQ(Values(db, 1), (QStringList{"", "x"}));
    EXPECT_EQ(Values(db, 2), (QStringList{"x,y", "z"}));
    EXPECT_EQ(Values(db, 3), (QStringList{"abc", "ghi"}));
    // The value spanning two lines is one record; the next one moves up.
    EXPECT_EQ(Values(db, 4), (QStringList{"two\r\nlines", "after"}));
    EXPECT_EQ(db.FindRecord(0, QStringLiteral("last")), 5);
    EXPECT_EQ(Values(db, 5), (QStringList{"last", "one"}));
    // A quote inside an unquoted field is an ordinary character; an
    // unclosed quote keeps the raw rest.
    TTextDB other;
    other.SetSeparator(u',');
    Load(other, "A,B\r\nx\"y,\"open\r\n");
    EXPECT_EQ(Values(other, 0), (QStringList{"x\"y", "\"open"}));
}

TEST_F(TextTable, shortLinesEmptyTheirFieldsAndLongOnesAreAnError) {
    TTextDB db;
    db.SetSeparator(u';');
    Load(db, "A;B;C\r\n1;2;3\r\n4\r\n5;6;7;8\r\n");
    EXPECT_EQ(Values(db, 0), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(Values(db, 1), (QStringList{"4", "", ""}));
    EXPECT_THROW(db.SetRecordNumber(2), ETextDBError);
    // The refused move to record 2 leaves the record number at 1, the last one read successfully.
    EXPECT_EQ(db.RecordNumber(), 1);
    // Fields count from 0, so 3 is the first index past the columns A, B and C.
    EXPECT_THROW(db.GetField(3), ETextDBError);
}

TEST_F(TextTable, writingAValueRewritesTheLineWithClosingSeparators) {
    TTextDB db;
    db.SetSeparator(u';');
    Load(db, "A;B;C\r\n1;x;old\r\n");
    db.SetRecordNumber(0);
    db.FieldByName(QStringLiteral("C"))->SetAsString(QString());
    // Setting one field writes the whole line anew, with a separator after every value, the last
    // one included: 1; then x; then the empty value and its semicolon give "1;x;;". The loaded
    // line had no closing separator.
    EXPECT_EQ(Save(db), QByteArray("A;B;C\r\n1;x;;\r\n"));
    db.FieldByName(QStringLiteral("B"))->SetAsString(QStringLiteral("a;b"));
    db.FieldByName(QStringLiteral("C"))->SetAsString(QStringLiteral(" q\"uote "));
    // The value a;b is quoted because it contains the separator. In the other value the inner
    // quote is doubled, and the spaces at both ends stay inside the quotes.
    EXPECT_EQ(Save(db), QByteArray("A;B;C\r\n1;\"a;b\";\" q\"\"uote \";\r\n"));
    db.AddRecord();
    EXPECT_EQ(db.RecordNumber(), 1);
    EXPECT_EQ(Values(db, 1), (QStringList{"", "", ""}));
    // 9000000000 does not fit into 32 bits, so this holds only if the value is written and read at
    // 64 bits all the way.
    db.FieldByName(QStringLiteral("A"))->SetAsInt64(9000000000);
    EXPECT_EQ(db.FieldByName(QStringLiteral("A"))->AsInt64(), 9000000000);
    db.FieldByName(QStringLiteral("B"))->SetAsString(QStringLiteral("12a"));
    // Text that is not a number as a whole reads as 0; the leading 12 is not taken.
    EXPECT_EQ(db.FieldByName(QStringLiteral("B"))->AsInteger(), 0);
    db.SetRecordNumber(0);
    EXPECT_EQ(db.FieldByName(QStringLiteral("B"))->AsString(), QStringLiteral("a;b"));
    db.DeleteRecord();
    // After a deletion no record is current, even though one is left. SetRecordNumber has to come
    // before the next use of the fields.
    EXPECT_EQ(db.RecordNumber(), -1);
    EXPECT_EQ(db.RecordCount(), 1);
    try {
        // Names are compared with case, so "a" does not find column A. FieldByName throws for a
        // missing name, where FindField returns null.
        db.FieldByName(QStringLiteral("a"));
        FAIL();
    } catch (const ETextDBError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Field 'a' not found"));
    }
}

TEST_F(TextTable, aChangeIsReportedOnlyWhenTheValueDiffers) {
    TField field(QStringLiteral("F"));
    int calls = 0;
    field.OnChange = [&](TField* Sender) {
        EXPECT_EQ(Sender, &field);
        ++calls;
    };
    field.SetAsString(QStringLiteral("v"));
    field.SetAsString(QStringLiteral("v"));
    field.SetAsInteger(7);
    // The first "v" differs from the initial empty value and 7 differs from "v"; the repeated "v"
    // makes no call. That gives two.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(field.AsInteger(), 7);
}

TEST_F(TextTable, embeddedTablesAreReadByIdAndInflated) {
    TTextDB db;
    // The second argument tells whether the bytes are inflated first. No separator is set here, so
    // the semicolon comes from the table's header.
    db.LoadFromResource(901, true);
    EXPECT_EQ(db.Separator(), u';');
    EXPECT_EQ(db.Columns(), (QStringList{"NAME", "COUNT"}));
    ASSERT_EQ(db.RecordCount(), 2);
    EXPECT_EQ(Values(db, 0), (QStringList{"A; quoted", "1"}));
    EXPECT_EQ(Values(db, 1), (QStringList{"Gr\u00FC\u00DFe", "2"}));
    TTextDB plain;
    plain.LoadFromResource(903, false);
    EXPECT_EQ(plain.RecordCount(), 2);
    TTextDB damaged;
    EXPECT_THROW(damaged.LoadFromResource(902, true), ETextDBError);
    // A failed load must leave no half-read columns behind; the same object then goes on to the
    // next attempts.
    EXPECT_EQ(damaged.FieldCount(), 0);
    EXPECT_THROW(damaged.LoadFromResource(904, true), ETextDBError);
    // A plain table read as compressed is no zlib stream.
    EXPECT_THROW(damaged.LoadFromResource(903, true), ETextDBError);
}

TEST_F(TextTable, indexOfFieldSearchesFromTheLastField) {
    TTextDB db;
    db.SetSeparator(u',');
    Load(db, "ID,NAME,ID\r\n");
    // With the name ID in columns 0 and 2, the later one wins.
    EXPECT_EQ(db.IndexOfField(QStringLiteral("ID")), 2);
    EXPECT_EQ(db.IndexOfField(QStringLiteral("id")), -1);
    EXPECT_EQ(db.FindField(QStringLiteral("NONE")), nullptr);
}

// A value matches only when it fills the field as written in the line, quotes included: de is not
// found in a line holding "de" in quotes, but the text with its quotes is. Nor does it match the
// end of xde, so that row finds record 1. The last field is found only if a separator closes the
// line, as in "1,de,German,".
TEST_F(TextTable, findRecordSearchesTheRawLines) {
    struct Case {
        const char* Text;
        int Field;
        const char* Value;
        int Record;
    } cases[] = {
        {"A,B,C\r\n1,de,German\r\n", 1, "de", 0},
        {"A,B,C\r\n0,\"x\",y\r\n1,\"de\",German\r\n", 1, "de", -1},
        {"A,B,C\r\n0,\"x\",y\r\n1,\"de\",German\r\n", 1, "\"de\"", 1},
        // Without any quote the lines stay as they are: the last field has no separator after it.
        {"A,B,C\r\n1,de,German\r\n", 2, "German", -1},
        {"A,B,C\r\n1,de,German,\r\n", 2, "German", 0},
        {"A,B,C\r\nxde,de,1\r\nde,2,3\r\n", 0, "de", 1},
        {"A,B,C\r\n2,3\r\n", 2, "3", -1},
    };
    for (const Case& c : cases) {
        TTextDB db;
        db.SetSeparator(u',');
        Load(db, c.Text);
        EXPECT_EQ(db.FindRecord(c.Field, QString::fromUtf8(c.Value)), c.Record) << c.Text << " / " << c.Value;
    }
}

TEST_F(TextTable, theByteOrderMarkDecidesTheEncodingAndIsWrittenBack) {
    // The sample mixes Latin letters with umlauts and Cyrillic, which no single Windows code page
    // holds, so a wrong choice of encoding shows up in the value.
    const QString text = QStringLiteral("NAME,NOTE\r\nx,Gr\u00FC\u00DFe \u043F\u0440\u0438\r\n");
    // The second body takes the UTF-16 units as they lie in memory, which agrees with the mark FF
    // FE on a little-endian machine.
    struct Case {
        QByteArray Mark;
        QByteArray Body;
    } cases[] = {
        {"\xEF\xBB\xBF", text.toUtf8()},
        {"\xFF\xFE", QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)},
    };
    for (const Case& c : cases) {
        TTextDB db;
        Load(db, c.Mark + c.Body);
        EXPECT_EQ(Values(db, 0).last(), QStringLiteral("Gr\u00FC\u00DFe \u043F\u0440\u0438"));
        EXPECT_EQ(Save(db), c.Mark + c.Body);
    }
    // Built by hand with the high byte first, so the result does not depend on the machine's byte
    // order: U+00FC becomes 00 FC.
    QByteArray be;
    for (QChar ch : text) {
        be.append(char(ch.unicode() >> 8));
        be.append(char(ch.unicode() & 0xFF));
    }
    TTextDB db;
    Load(db, "\xFE\xFF" + be);
    EXPECT_EQ(Values(db, 0).last(), QStringLiteral("Gr\u00FC\u00DFe \u043F\u0440\u0438"));
    EXPECT_EQ(Save(db), "\xFE\xFF" + be);
    // Without a mark: Windows-1252 unless the bytes are valid UTF-8.
    TTextDB ansi;
    // The bytes FC DF are not valid UTF-8, so they are read as Windows-1252. The literal is split
    // before the e because e is a hex digit and would otherwise become part of the escape \xDF.
    Load(ansi, "A,B\r\n1,Gr\xFC\xDF"
               "e\r\n");
    EXPECT_EQ(Values(ansi, 0).last(), QStringLiteral("Gr\u00FC\u00DFe"));
    EXPECT_EQ(Save(ansi), QByteArray("A,B\r\n1,Gr\xFC\xDF"
                                     "e\r\n"));
    TTextDB utf8;
    Load(utf8, "A,B\r\n1,Gr\xC3\xBC\xC3\x9F"
               "e\r\n");
    EXPECT_EQ(Values(utf8, 0).last(), QStringLiteral("Gr\u00FC\u00DFe"));
}

TEST_F(TextTable, aTableNeverLoadedIsWrittenAsUtf8WithItsMark) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.csv"));
    {
        TTextDB db;
        db.AddRecord();
        EXPECT_EQ(db.RecordCount(), 1);
        // AddRecord on a table without a header still yields one record: the two line ends after
        // the mark are an empty header line and the empty record.
        EXPECT_EQ(Save(db), QByteArray("\xEF\xBB\xBF\r\n\r\n"));
        db.SaveToFile(file);
    }
    TTextDB first;
    first.SetSeparator(u';');
    Load(first, "ID;TITLE\r\n");
    first.AddRecord();
    first.FieldByName(QStringLiteral("TITLE"))
        ->SetAsString(QStringLiteral("\u65E5\u672C \u0417\u0430\u043C\u0435\u0442\u043A\u0430"));
    // Loaded as plain ASCII: a value outside the code page makes it UTF-8 with a mark.
    first.SaveToFile(file);
    TTextDB again;
    again.LoadFromFile(file);
    // The text was loaded without a mark, so the mark must have been added on saving. It is what
    // lets the next load recognise the encoding.
    EXPECT_EQ(again.Encoding(), TTextDB::TEncoding::UTF8Marked);
    EXPECT_EQ(Values(again, 0).last(),
              QStringLiteral("\u65E5\u672C \u0417\u0430\u043C\u0435\u0442\u043A\u0430"));

    TTextDB fresh;
    // Text handed over as a string brings no bytes to take an encoding from, so it is saved like a
    // table never loaded, as UTF-8 with the mark.
    fresh.LoadFromText(QStringLiteral("A\r\n\u0416\r\n"));
    EXPECT_EQ(Save(fresh), QByteArray("\xEF\xBB\xBF"
                                      "A\r\n\xD0\x96\r\n"));
}

// --- AES and the encrypted file ------------------------------------------

TEST(AESCipher, matchesTheStandardVectors) {
    struct Case {
        const char* Key;
        unsigned Bits;
        const char* IV;
        const char* Plain;
        const char* Cipher;
    } cases[] = {
        // FIPS 197 C.1 and C.3 (one block, zero IV).
        {"000102030405060708090a0b0c0d0e0f", 128, "00000000000000000000000000000000",
         "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", 256,
         "00000000000000000000000000000000", "00112233445566778899aabbccddeeff",
         "8ea2b7ca516745bfeafc49904b496089"},
        // SP 800-38A F.2.1 and F.2.5, two blocks.
        {"2b7e151628aed2a6abf7158809cf4f3c", 128, "000102030405060708090a0b0c0d0e0f",
         "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51",
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", 256,
         "000102030405060708090a0b0c0d0e0f",
         "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51",
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"},
    };
    for (const Case& c : cases) {
        const QByteArray key = Hex(c.Key), iv = Hex(c.IV), plain = Hex(c.Plain);
        TAESBlock ivBlock;
        std::copy(iv.begin(), iv.end(), ivBlock.begin());
        // In CBC the first block is XORed with the IV before it is enciphered. A zero IV changes
        // nothing there, which is why vectors for the bare block cipher can be checked through
        // this class.
        TAESCBC aes(key.constData(), c.Bits, ivBlock);
        QByteArray out(plain.size(), '\0');
        aes.Encrypt(plain.constData(), out.data(), quint32(plain.size()));
        EXPECT_EQ(out.toHex(), QByteArray(c.Cipher)) << c.Key;
        QByteArray back(out.size(), '\0');
        // The same object deciphers what it has just enciphered, so Decrypt has to start from the
        // IV given at construction. Going on from the last cipher block would garble the first
        // block.
        aes.Decrypt(out.constData(), back.data(), quint32(out.size()));
        EXPECT_EQ(back, plain);
    }
    try {
        TAESCBC bad("0123456789abcdef", 100, TAESBlock{});
        FAIL();
    } catch (const EAESError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("TAESCBC.Create key size = 100; should be either 128, 192 or 256"));
    }
}

TEST(AESCipher, pkcs7PadsEveryLengthAndRefusesBadInput) {
    const QByteArray key(32, '\x11');
    TAESCBC aes(key.constData(), 256, TAESBlock{});
    for (int length : {0, 1, 15, 16, 17, 31, 32}) {
        const QByteArray plain(length, 'p');
        const QByteArray sealed = aes.EncryptPKCS7(plain);
        // Padding adds 1 to 16 bytes: 15 bytes become 16, while 16 become 32, because a full block
        // gets a whole block of padding after it. Empty input gives 16 bytes.
        EXPECT_EQ(sealed.size(), 16 * (length / 16 + 1));
        EXPECT_EQ(aes.DecryptPKCS7(sealed), plain);
    }
    EXPECT_THROW(aes.DecryptPKCS7(QByteArray(15, 'x')), EAESError);
    EXPECT_THROW(aes.DecryptPKCS7(QByteArray(33, 'x')), EAESError);
    // A last block whose padding byte is 0 or above 16.
    for (char pad : {char(0), char(17)}) {
        QByteArray plain(16, 'q');
        plain[15] = pad;
        QByteArray raw(16, '\0');
        // Encrypt adds no padding of its own, so the block deciphers to exactly these bytes and
        // the chosen last byte is read as the padding length. Only 1 to 16 can be valid there.
        aes.Encrypt(plain.constData(), raw.data(), 16);
        try {
            aes.DecryptPKCS7(raw);
            FAIL();
        } catch (const EAESError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid content"));
        }
    }
}

QByteArray EncryptBytes(const QString& Password, const QByteArray& Plain) {
    QBuffer in, out;
    in.setData(Plain);
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::ReadWrite);
    EncryptFileStream(Password, in, out);
    return out.data();
}

QByteArray DecryptBytes(const QString& Password, const QByteArray& File) {
    QBuffer in, out;
    in.setData(File);
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    // With no handler for a wrong password, a mismatch arrives as an EAESError instead of another
    // request for the password.
    DecryptFileStream([&] { return Password; }, nullptr, in, out);
    return out.data();
}

// The reference: one EVP AES-256-CBC call with the SHA-256 key and a zero IV.
QByteArray ReferenceDecrypt(const QString& Password, const QByteArray& Cipher) {
    const QByteArray key = QCryptographicHash::hash(Password.toUtf8(), QCryptographicHash::Sha256);
    const unsigned char iv[16] = {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // EVP may need up to one block more than the input while it deciphers, hence the extra 16
    // bytes. The real length is n1 + n2, known only after the final call.
    QByteArray out(Cipher.size() + 16, '\0');
    int n1 = 0, n2 = 0;
    EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr,
                       reinterpret_cast<const unsigned char*>(key.constData()), iv);
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n1,
                      reinterpret_cast<const unsigned char*>(Cipher.constData()), int(Cipher.size()));
    const int ok = EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    // The marker cannot equal the expected content, so a padding failure shows up in the caller's
    // comparison.
    if (ok != 1) return "<bad padding>";
    out.resize(n1 + n2);
    return out;
}

// A file is the 16-byte MD5 of the password followed by the padded cipher text. 5 bytes give 16 +
// 16 = 32, 16 bytes give 16 + 32 = 48, and 100000 bytes give 16 + 16 * 6251 = 100032. The password
// with non-ASCII letters checks that both hashes are taken over its UTF-8 bytes.
TEST(EncryptedFile, hasTheSharedLayout) {
    struct Case {
        int Length;
        int FileSize;
    } cases[] = {{0, 32}, {5, 32}, {15, 32}, {16, 48}, {100000, 16 + 16 * (100000 / 16 + 1)}};
    for (const QString& password :
         {QStringLiteral("abc"), QStringLiteral("P\u00E4ss\u00F6rd \u043A\u043B\u044E\u0447")}) {
        for (const Case& c : cases) {
            QByteArray plain(c.Length, '\0');
            for (int i = 0; i < c.Length; ++i)
                plain[i] = char(i * 7 + 3);
            const QByteArray file = EncryptBytes(password, plain);
            ASSERT_EQ(file.size(), c.FileSize);
            EXPECT_EQ(file.left(16), QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5));
            EXPECT_EQ(ReferenceDecrypt(password, file.mid(16)), plain);
            EXPECT_EQ(DecryptBytes(password, file), plain);
        }
    }
    // A fixed digest of "abc" checks the header without computing it by the same hash class.
    EXPECT_EQ(EncryptBytes(QStringLiteral("abc"), "x").left(16).toHex(),
              QByteArray("900150983cd24fb0d6963f7d28e17f72"));
}

TEST(EncryptedFile, aStreamFromAFileGivesTheSameBytesAsOneInMemory) {
    QTemporaryDir dir;
    for (int length : {0, 15, 16, (1 << 20) - 1, 1 << 20, (1 << 20) + 17}) {
        QByteArray plain(length, '\0');
        for (int i = 0; i < length; ++i)
            plain[i] = char(i * 13 + 1);
        QFile file(dir.filePath(QStringLiteral("plain.bin")));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        file.write(plain);
        file.seek(0);
        QFile sealed(dir.filePath(QStringLiteral("sealed.bin")));
        ASSERT_TRUE(sealed.open(QIODevice::ReadWrite | QIODevice::Truncate));
        // Leaves the position 21 bytes into the output. The comparison below holds only if the
        // encryption writes from the beginning and not from there.
        sealed.write("old content that goes");
        EncryptFileStream(QStringLiteral("k"), file, sealed);
        sealed.seek(0);
        const QByteArray fromFile = sealed.readAll();
        EXPECT_EQ(fromFile, EncryptBytes(QStringLiteral("k"), plain)) << length;
        // Reading the whole file left the position at its end, so it goes back to the start before
        // deciphering.
        sealed.seek(0);
        QFile back(dir.filePath(QStringLiteral("back.bin")));
        ASSERT_TRUE(back.open(QIODevice::ReadWrite | QIODevice::Truncate));
        ASSERT_TRUE(DecryptFileStream([] { return QStringLiteral("k"); }, nullptr, sealed, back));
        back.seek(0);
        EXPECT_EQ(back.readAll(), plain) << length;
    }
}

TEST(EncryptedFile, theStreamThatEnciphersWhileReadGivesTheSameBytes) {
    for (int length : {0, 5, 16, (1 << 16) - 3, 1 << 16, 3 * (1 << 16) + 21}) {
        QByteArray plain(length, '\0');
        for (int i = 0; i < length; ++i)
            plain[i] = char(i * 31 + 7);
        const QByteArray expected = EncryptBytes(QStringLiteral("pw"), plain);
        QBuffer in;
        in.setData(QByteArray("skipped") + plain);
        in.open(QIODevice::ReadOnly);
        // The source stands 7 bytes in, past "skipped". The stream has to take that point as its
        // beginning, also after the rewind below, or those bytes would turn up in the cipher text.
        in.seek(7);
        TEncryptingStream sealed(QStringLiteral("pw"), in);
        EXPECT_EQ(sealed.size(), expected.size());
        // Odd read sizes, then a rewind and one read of the whole.
        QByteArray got;
        // The sizes run 1, 4, 13, 40, 121 and so on, between 1 and 40009, so reads begin and end
        // inside the header and inside cipher blocks. The size is never 0, so each round asks for
        // at least one byte.
        for (int step = 1; !sealed.atEnd(); step = step * 3 % 40009 + 1)
            got += sealed.read(step);
        EXPECT_EQ(got, expected) << length;
        ASSERT_TRUE(sealed.seek(0));
        EXPECT_EQ(sealed.readAll(), expected) << length;
    }
}

TEST(EncryptedFile, damagedFilesAndWrongPasswordsFail) {
    const QString password = QStringLiteral("abc");
    const QByteArray file = EncryptBytes(password, "some content");
    // Turns both outcomes into a string, so an unexpected success shows its byte count next to the
    // message that was expected.
    auto message = [&](const QByteArray& Data, const QString& Password) {
        try {
            const QByteArray out = DecryptBytes(Password, Data);
            return QStringLiteral("decrypted %1 bytes").arg(out.size());
        } catch (const EAESError& e) {
            return e.Message();
        }
    };
    EXPECT_EQ(message(file, QStringLiteral("abd")), QStringLiteral("Wrong password"));
    // Ten bytes cannot hold the 16-byte hash, which is reported as a wrong password. The hash
    // alone, with no cipher text after it, passes and gives empty content.
    EXPECT_EQ(message(file.left(10), password), QStringLiteral("Wrong password"));
    EXPECT_EQ(message(file.left(16), password), QStringLiteral("decrypted 0 bytes"));
    EXPECT_EQ(message(file + "xyz", password), QStringLiteral("Wrong stream size - must be multiple of 16"));
    // A last block that deciphers to a padding byte of 0.
    const QByteArray key = QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256);
    TAESCBC aes(key.constData(), 256, TAESBlock{});
    QByteArray bad(16, 'z');
    bad[15] = char(0);
    QByteArray raw(16, '\0');
    aes.Encrypt(bad.constData(), raw.data(), 16);
    // The genuine header gets past the password check, so the error can come only from the padding
    // of the made-up block.
    EXPECT_EQ(message(file.left(16) + raw, password), QStringLiteral("Invalid content"));
}

TEST(EncryptedFile, theWrongPasswordHandlerIsAskedUntilItMatchesOrGivesUp) {
    const QByteArray file = EncryptBytes(QStringLiteral("right"), "secret text");
    QString current = QStringLiteral("wrong");
    int asked = 0;
    QBuffer in, out;
    in.setData(file);
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    // The password function is called again whenever the handler returns true. The first request
    // leaves "wrong" in place and fails once more, the second sets "right", so the handler runs
    // twice.
    const bool done = DecryptFileStream([&] { return current; },
                                        [&] {
                                            ++asked;
                                            if (asked == 2) current = QStringLiteral("right");
                                            return true;
                                        },
                                        in, out);
    EXPECT_TRUE(done);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(out.data(), QByteArray("secret text"));
    QBuffer out2;
    out2.open(QIODevice::WriteOnly);
    current = QStringLiteral("wrong");
    // A handler that returns false ends the attempt with a false result and no exception, and
    // nothing has been written to the output.
    EXPECT_FALSE(DecryptFileStream([&] { return current; }, [] { return false; }, in, out2));
    EXPECT_TRUE(out2.data().isEmpty());
}

} // namespace

// ---- worker threads ---------------------------------------------------------------------------

namespace {

// Starts Count workers that each wait until all of them run at once (a
// worker queued behind another would never see that) and returns how many
// workers each one's thread had run before, itself included.
std::vector<int> RunWorkersTogether(int Count) {
    // One counter per thread, kept between calls of this function. A value above 1 therefore means
    // that the thread has already run an earlier body.
    static thread_local int bodiesOnThisThread = 0;
    std::mutex lock;
    std::condition_variable changed;
    int running = 0, ended = 0;
    bool together = true;
    std::vector<int> seen;
    for (int i = 0; i < Count; ++i)
        StartDAVWorker([&] {
            std::unique_lock guard(lock);
            seen.push_back(++bodiesOnThisThread);
            ++running;
            changed.notify_all();
            // Waiting releases the lock, so the other workers can get in and count themselves. If
            // one is queued behind another, the count never gets there; after 20 seconds that
            // becomes a failed expectation and not a hang.
            if (!changed.wait_for(guard, std::chrono::seconds(20), [&] { return running == Count; })) together = false;
            ++ended;
            changed.notify_all();
        });
    std::unique_lock guard(lock);
    // The workers hold references to the local variables here, so the function must not return
    // before all of them have counted themselves as ended.
    changed.wait(guard, [&] { return ended == Count; });
    EXPECT_TRUE(together);
    return seen;
}

// Waits until Count threads are parked.
bool ParkedThreads(size_t Count) {
    // Asks up to 2000 times with a pause of at least a millisecond, so it gives up after two
    // seconds or a little more. The lock is released before each pause.
    auto& parked = DAVWorkerThreads::Parked<(size_t(2) << 20)>();
    for (int i = 0; i < 2000; ++i) {
        {
            std::lock_guard guard(parked.Lock);
            if (parked.Idle >= Count) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace

TEST(DAVWorkerThreads, everyWorkerRunsAtOnceAndEndedThreadsTakeTheNextOnes) {
    constexpr int Count = 12;
    const std::vector<int> first = RunWorkersTogether(Count);
    ASSERT_EQ(first.size(), size_t(Count));
    // A worker counts as ended before its thread is parked. Without this wait the second run could
    // start while threads are still on their way and would find fewer to reuse.
    ASSERT_TRUE(ParkedThreads(Count));
    // Twice as many as are parked: the parked threads take some, new
    // threads the rest when there are not enough, and still all of them
    // run at once.
    const std::vector<int> second = RunWorkersTogether(2 * Count);
    ASSERT_EQ(second.size(), size_t(2 * Count));
    const auto reused = std::count_if(second.begin(), second.end(), [](int n) { return n > 1; });
    // All 24 workers run at once, so each has a thread to itself. If the 12 parked threads are
    // taken first, at least 12 workers see a count of 2 or more.
    EXPECT_GE(reused, Count);
}
