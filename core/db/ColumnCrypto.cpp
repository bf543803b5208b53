#include "core/db/ColumnCrypto.h"

#include "core/db/BlockCiphers.h"
#include "core/db/DB.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBXSQLDA.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/utils/Hashes.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace {

const TCryptoAlgorithmRow CryptoAlgorithmRows[] = {
    {craRijndael_128, CipherClassOf<TCipher_Rijndael>(), HashClassOf<THash_RipeMD128>(), 16, 16},
    {craRijndael_256, CipherClassOf<TCipher_Rijndael>(), HashClassOf<THash_RipeMD256>(), 32, 16},
    {craDES_Single, CipherClassOf<TCipher_1DES>(), HashClassOf<THash_RipeMD128>(), 8, 8},
    // K1 and K2 from the digest, K3 the zero padding of a 16-byte key.
    {craDES_Triple, CipherClassOf<TCipher_3TDES>(), HashClassOf<THash_RipeMD128>(), 16, 24},
    {craBlowfish, CipherClassOf<TCipher_Blowfish>(), HashClassOf<THash_RipeMD256>(), 32, 8},
    {craTwofish_128, CipherClassOf<TCipher_Twofish>(), HashClassOf<THash_RipeMD128>(), 16, 16},
    {craTwofish_256, CipherClassOf<TCipher_Twofish>(), HashClassOf<THash_RipeMD256>(), 32, 16},
    {craSquare, CipherClassOf<TCipher_Square>(), HashClassOf<THash_RipeMD128>(), 16, 16},
};

// The Windows-1252 characters of the bytes 0x80 to 0x9F; the five bytes the
// code page leaves unassigned stand for the C1 controls of the same number,
// as Windows converts them.
const char16_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The Windows-1252 byte of a character, or -1 when the code page has none.
int Windows1252Byte(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (int i = 0; i < 32; ++i)
        if (Windows1252High[i] == c) return 0x80 + i;
    return -1;
}

bool IsSkipped(quint32 NoCryptMask, int Position) {
    return Position <= 31 && ((NoCryptMask >> Position) & 1u) != 0;
}

bool IsNullValue(const XSQLVAR& v) {
    return (v.sqltype & 1) != 0 && v.sqlind && *v.sqlind == -1;
}

// The entries of a value area in the client's (version 1) layout.
int EntryCount(const XSQLDA* da) {
    return da ? std::min<int>(da->sqld, da->sqln) : 0;
}

} // namespace

const TCryptoAlgorithmRow* CryptoAlgorithmRow(int Index) {
    if (Index < 0 || Index >= int(std::size(CryptoAlgorithmRows))) return nullptr;
    return &CryptoAlgorithmRows[Index];
}

TProtectionRef<TCipher> CreateCipher(int Index, const QByteArray& Password) {
    const TCryptoAlgorithmRow* row = CryptoAlgorithmRow(Index);
    if (!row) return {};
    // Keyed once, from the all-0xFF vector: the state every value starts from.
    TProtectionRef<TCipher> cipher = TCipher::Create(row->Cipher);
    cipher->SetHashClass(row->Hash);
    const QByteArray vector(cipher->BufSize(), char(0xFF));
    cipher->InitKey(Password, vector.constData());
    return cipher;
}

qint64 DataPasswordHash(const QString& Text) {
    return TextHash64(Text);
}

QByteArray DataPasswordBytes(const QString& Password) {
    QByteArray bytes(Password.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < Password.size(); ++i) {
        const int b = Windows1252Byte(Password[i].unicode());
        if (b < 0) {
            // Nothing of the partial conversion stays behind.
            std::memset(bytes.data(), 0, size_t(bytes.size()));
            return Password.toUtf8();
        }
        bytes[i] = char(b);
    }
    return bytes;
}

// --- The marker --------------------------------------------------------

bool TNoCryptMarkerMemo::Marked(TIBSQL& Statement) {
    const QStringList& lines = Statement.SQL().Lines();
    for (const TEntry& e : FEntries)
        if (e.Lines.constData() == lines.constData() && e.Lines.size() == lines.size()) return e.Marked;
    const QLatin1String marker(NoCryptMarker);
    const bool marked =
        lines.size() == 1 ? lines.front().contains(marker) : Statement.SQL().Text().contains(marker);
    TEntry& slot = FEntries[FNext];
    FNext = (FNext + 1) % FEntries.size();
    slot.Lines = lines;
    slot.Marked = marked;
    return marked;
}

void TNoCryptMarkerMemo::Clear() {
    for (TEntry& e : FEntries)
        e = TEntry();
    FNext = 0;
}

// --- Values ------------------------------------------------------------

void EncipherValue(TCipher& Cipher, void* Buffer, qint64 Size) {
    if (Size <= 0) return;
    Cipher.Done();
    Cipher.EncodeBuffer(Buffer, Buffer, Size);
}

void DecipherValue(TCipher& Cipher, void* Buffer, qint64 Size) {
    if (Size <= 0) return;
    Cipher.Done();
    Cipher.DecodeBuffer(Buffer, Buffer, Size);
}

void DecipherRow(TIBSQL& Statement, TCipher& Cipher, quint32 NoCryptMask, TNoCryptMarkerMemo& Memo) {
    if (Memo.Marked(Statement)) return;
    XSQLDA* da = Statement.Current().AsXSQLDA();
    const int count = EntryCount(da);
    for (int i = 0; i < count; ++i) {
        if (IsSkipped(NoCryptMask, i)) continue;
        const XSQLVAR& v = da->sqlvar[i];
        if (IsNullValue(v) || !v.sqldata || v.sqllen <= 0) continue;
        switch (v.sqltype & ~1) {
        case SQL_TEXT:
            DecipherValue(Cipher, v.sqldata, v.sqllen);
            break;
        case SQL_VARYING: {
            // A length from the server beyond the declared one is outside input.
            const qint64 length = std::min<qint64>(qFromLittleEndian<quint16>(v.sqldata), v.sqllen);
            DecipherValue(Cipher, v.sqldata + 2, length);
            break;
        }
        default:
            break;
        }
    }
}

void EncipherParams(TIBSQL& Statement, TCipher& Cipher, quint32 NoCryptMask, TNoCryptMarkerMemo& Memo) {
    XSQLDA* da = Statement.Params().AsXSQLDA();
    if (!da || Memo.Marked(Statement)) return;
    const int count = EntryCount(da);
    for (int i = 0; i < count; ++i) {
        if (IsSkipped(NoCryptMask, i)) continue;
        const XSQLVAR& v = da->sqlvar[i];
        if (IsNullValue(v) || !v.sqldata) continue;
        // Variable-length text passes; the component sends text as fixed-length.
        if ((v.sqltype & ~1) == SQL_TEXT) EncipherValue(Cipher, v.sqldata, v.sqllen);
    }
}

void DecipherBlob(TCipher& Cipher, char* Buffer, qint32 BufSize) {
    DecipherValue(Cipher, Buffer, BufSize);
}

void EncipherBlob(TCipher& Cipher, char* Buffer, qint32 BufSize) {
    EncipherValue(Cipher, Buffer, BufSize);
}

// --- Prefix lookups ----------------------------------------------------

int PrefixCutBlock(TABSCryptoAlgorithm CryptoAlg) {
    return CryptoAlg == craDES_Triple ? 24 : 16;
}

void SetPrefixParam(TDB& DB, TIBXSQLVAR& Param, const QString& Pattern) {
    if (DB.Password().isEmpty()) {
        Param.SetAsString(Pattern);
        return;
    }
    // The caller's trailing "%" would otherwise be enciphered with the last
    // block and match only values holding a "%" there.
    qsizetype end = Pattern.size();
    while (end > 0 && Pattern[end - 1] == u'%')
        --end;
    QByteArray bytes = EncodeCodePage(Pattern.left(end), DB.DB()->CharacterSetCodePage());
    // The stored bytes of a value's first whole blocks depend on those blocks
    // alone; a partial block never matches a longer value.
    const int block = PrefixCutBlock(DB.CryptoAlg());
    qsizetype room = bytes.size();
    // The pattern with its "%" must fit the parameter's declared length.
    if (Param.MaxLen() > 0) room = std::min<qsizetype>(room, Param.MaxLen() - 1);
    const qsizetype keep = std::max<qsizetype>(room, 0) / block * block;
    bytes.truncate(keep);
    DB.EncodeBuffer(bytes.data(), bytes.size());
    bytes.append('%');
    Param.SetAsRawByteString(bytes);
}
