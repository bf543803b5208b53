/*
 * Reads and writes the fields of one XSQLVAR entry and resizes the two blocks behind it. Names
 * pass through one reader and one writer that keep text and length field in step. The resize
 * methods change a vector in the shared TSQLVARBuffers and then store its new address in the
 * entry, so entry and buffers must outlive the accessor's use.
 */
#include "core/db/client/SQLVar.h"

#include "core/db/client/GDSLibrary.h"
#include "core/db/client/IBError.h"

#include <algorithm>
#include <cstring>

namespace {
// Size in bytes of a name array in XSQLVAR; the reader and the writer below both rely on it to
// stay inside the field.
constexpr int NameFieldSize = 32;

// Goes by the stored length and looks for no terminating zero. A negative length gives an empty
// name, one above 32 is cut to 32. The result is a copy, independent of the entry.
QByteArray ReadName(const ISC_SCHAR* field, ISC_SHORT length) {
    return QByteArray(field, std::clamp<int>(length, 0, NameFieldSize));
}

// The text and its terminating zero; the field keeps one byte for the zero.
void WriteName(ISC_SCHAR* field, ISC_SHORT& length, const QByteArray& value) {
    // Counted in bytes: a 40-byte name keeps its first 31, the zero goes to index 31 and the
    // length becomes 31.
    const int n = std::min<int>(int(value.size()), NameFieldSize - 1);
    std::memcpy(field, value.constData(), size_t(n));
    field[n] = 0;
    length = static_cast<ISC_SHORT>(n);
}
} // namespace

QByteArray TSQLVAR_V1::AliasName() const {
    return ReadName(FXSQLVAR->aliasname, FXSQLVAR->aliasname_length);
}

QByteArray TSQLVAR_V1::OwnName() const {
    return ReadName(FXSQLVAR->ownname, FXSQLVAR->ownname_length);
}

QByteArray TSQLVAR_V1::RelName() const {
    return ReadName(FXSQLVAR->relname, FXSQLVAR->relname_length);
}

QByteArray TSQLVAR_V1::SqlName() const {
    return ReadName(FXSQLVAR->sqlname, FXSQLVAR->sqlname_length);
}

ISC_SHORT TSQLVAR_V1::SqlPrecision() const {
    // SqlDef drops the null bit, so a nullable INTEGER (497) matches SQL_LONG (496) too.
    switch (SqlDef()) {
    case SQL_LONG:
        return 9;
    case SQL_SHORT:
        return 4;
    case SQL_INT64:
        return 18;
    default:
        return 0;
    }
}

void TSQLVAR_V1::SetAliasName(const QByteArray& value) {
    WriteName(FXSQLVAR->aliasname, FXSQLVAR->aliasname_length, value);
}

void TSQLVAR_V1::SetOwnName(const QByteArray& value) {
    WriteName(FXSQLVAR->ownname, FXSQLVAR->ownname_length, value);
}

void TSQLVAR_V1::SetRelName(const QByteArray& value) {
    WriteName(FXSQLVAR->relname, FXSQLVAR->relname_length, value);
}

void TSQLVAR_V1::SetSqlName(const QByteArray& value) {
    WriteName(FXSQLVAR->sqlname, FXSQLVAR->sqlname_length, value);
}

void TSQLVAR_V1::SetSqlPrecision(ISC_SHORT) {
    RaiseClientError(4);
}

// Leaves sqllen as it is; the caller sets that apart. Pointers taken from SqlData earlier are
// stale after this call.
void TSQLVAR_V1::SetDataSize(qsizetype oldSize, qsizetype newSize) {
    std::vector<char>& data = FBuffers->Data;
    if (newSize <= 0) {
        // Swapping with an empty temporary gives the memory back, which clear() would not do. The
        // entry's pointer must go with it.
        std::vector<char>().swap(data);
        FXSQLVAR->sqldata = nullptr;
        return;
    }
    GrowZeroed(data, oldSize, newSize);
    // Growing may move the vector's block, so the entry is pointed at it anew.
    FXSQLVAR->sqldata = data.data();
}

// Works like SetDataSize, on the null indicator; without a block the entry's sqlind is null.
void TSQLVAR_V1::SetIndSize(qsizetype oldSize, qsizetype newSize) {
    std::vector<char>& ind = FBuffers->Ind;
    if (newSize <= 0) {
        std::vector<char>().swap(ind);
        FXSQLVAR->sqlind = nullptr;
        return;
    }
    GrowZeroed(ind, oldSize, newSize);
    // operator new aligns the block for any type, so the 16-bit word is aligned.
    FXSQLVAR->sqlind = reinterpret_cast<ISC_SHORT*>(ind.data());
}
