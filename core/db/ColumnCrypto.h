#pragma once
// Column encryption of a database with a data password. Every text column
// value, text parameter of an INSERT or UPDATE and blob is enciphered by
// itself with one of eight cipher choices keyed from the password, in the
// cipher's cmCTS mode from the all-0xFF feedback, so that it keeps its length
// and equal values give equal stored bytes. A connection (TDB) owns one
// cipher per side and hangs the handlers below into its TIBDatabase.

#include "core/db/Cipher.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>

class TDB;
class TIBSQL;
class TIBXSQLVAR;

// The column cipher choice of a database with a data password; the values
// are the indexes stored in DBPARAMS.CRYPTOALG.
enum TABSCryptoAlgorithm : quint8 {
    craRijndael_128,
    craRijndael_256,
    craDES_Single,
    craDES_Triple,
    craBlowfish,
    craTwofish_128,
    craTwofish_256,
    craSquare,
};

// What one choice uses: the cipher and hash classes, the key bytes taken
// from the digest and the block length.
struct TCryptoAlgorithmRow {
    TABSCryptoAlgorithm Index;
    TCipherClass Cipher;
    THashClass Hash;
    int KeyBytes;
    int BlockSize;
};

// The row of a choice; nullptr for an index outside 0 to 7.
const TCryptoAlgorithmRow* CryptoAlgorithmRow(int Index);
inline bool IsCryptoAlgorithm(int Index) {
    return CryptoAlgorithmRow(Index) != nullptr;
}

// A refused data password setting (an unknown cipher choice).
class EDataPassword : public EVexaError {
public:
    using EVexaError::EVexaError;
};

// The cipher of a choice keyed from the 8-bit password (its row's hash of
// the password, the all-0xFF vector); none for an index outside 0 to 7.
TProtectionRef<TCipher> CreateCipher(int Index, const QByteArray& Password);

// The check value of a data password as the user types it: 0 for an empty
// text, else the first 8 bytes of the MD5 digest of its UTF-16LE code
// units, little-endian.
qint64 DataPasswordHash(const QString& Text);

// The 8-bit form of a typed data password, from which the keys come: its
// Windows-1252 bytes when every character has one (the bytes databases made
// on Western Windows were keyed with; ASCII is the same either way), else
// its UTF-8 bytes, so that no character is lost and distinct passwords stay
// distinct keys.
QByteArray DataPasswordBytes(const QString& Password);

// A statement whose SQL text carries this marker anywhere is never touched:
// neither its parameters nor its rows.
inline constexpr char NoCryptMarker[] = "/*$NoCr*/";

// Whether statements carry the marker, searched once per statement text: a
// text is recognised again by its shared line data, which the memo keeps
// alive, so a changed text always gets a new search.
class TNoCryptMarkerMemo {
public:
    bool Marked(TIBSQL& Statement);
    void Clear();

private:
    struct TEntry {
        QStringList Lines;
        bool Marked = false;
    };
    std::array<TEntry, 16> FEntries;
    size_t FNext = 0;
};

// One value in place, from the all-0xFF feedback; nothing for Size <= 0.
void EncipherValue(TCipher& Cipher, void* Buffer, qint64 Size);
void DecipherValue(TCipher& Cipher, void* Buffer, qint64 Size);

// The handlers the connection's component raises. NoCryptMask: bit i set
// leaves position i (0 to 31) alone; positions from 32 on are always coded.
//
// After every fetched row: fixed-length text columns over their declared
// length, variable-length ones over their actual length (never beyond the
// declared one); nulls and other types stay.
void DecipherRow(TIBSQL& Statement, TCipher& Cipher, quint32 NoCryptMask, TNoCryptMarkerMemo& Memo);
// Before an INSERT or UPDATE: fixed-length text parameters over their length.
void EncipherParams(TIBSQL& Statement, TCipher& Cipher, quint32 NoCryptMask, TNoCryptMarkerMemo& Memo);
// A whole blob value read or about to be written. The component raises these
// without its statement, so a marked statement's blobs are coded as well.
void DecipherBlob(TCipher& Cipher, char* Buffer, qint32 BufSize);
void EncipherBlob(TCipher& Cipher, char* Buffer, qint32 BufSize);

// The block length a prefix lookup cuts to: 24 for craDES_Triple, else 16
// (a whole number of blocks for the 8-byte ciphers too).
int PrefixCutBlock(TABSCryptoAlgorithm CryptoAlg);

// Sets Param for a LIKE lookup of the values that begin with a text, on a
// column that is enciphered when the connection has a data password. Pattern
// is what a plain lookup binds: the beginning followed by "%". Without a data
// password Param gets Pattern as it is. With one, the beginning (Pattern
// without its trailing "%") is taken as the bytes the column stores, cut to
// whole blocks, enciphered, and "%" is appended. The lookup may then return
// more rows than the plain one would (a shorter beginning, enciphered bytes
// that are "%" or "_"): a caller that fetches the compared column checks it
// again after deciphering; one that does not gets a superset.
void SetPrefixParam(TDB& DB, TIBXSQLVAR& Param, const QString& Pattern);
