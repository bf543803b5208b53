/*
 * Keeps a descriptor block, value buffers and variable objects in step with the number of entries
 * in use. SetCount sizes them and drops the names; AddName then names positions, or SetupVars
 * makes unique names from the described aliases and sizes the buffers. Lookups compare normalized
 * names in FNames. FSize counts the allocated entries and does not shrink, while FCount counts
 * those in use, so a loop over live entries must stop at FCount.
 */
#include "core/db/client/IBXSQLDA.h"

#include "core/db/client/GDSLibrary.h"
#include "core/db/client/IBBase.h"
#include "core/db/client/IBError.h"
#include "core/db/client/IBSQL.h"
#include "core/platform/AnsiCodePage.h"

#include <QHash>
#include <algorithm>
#include <cstddef>

namespace {
// Entries and names of version-1 descriptors.
constexpr int MaxEntries = 32767;
constexpr int MaxNameBytes = 31;

bool IsKnownType(int type) {
    switch (type) {
    case SQL_VARYING:
    case SQL_TEXT:
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_LONG:
    case SQL_SHORT:
    case SQL_TIMESTAMP:
    case SQL_BLOB:
    case SQL_D_FLOAT:
    case SQL_ARRAY:
    case SQL_QUAD:
    case SQL_TYPE_TIME:
    case SQL_TYPE_DATE:
    case SQL_INT64:
    case SQL_IB_BOOLEAN:
        return true;
    default:
        return false;
    }
}

// Cut to at most n bytes without splitting a UTF-8 character.
QByteArray CutName(const QByteArray& name, qsizetype n) {
    if (name.size() <= n) return name;
    // Looks at the first byte to be cut off: a UTF-8 continuation byte there means the cut falls
    // inside a character. For the bytes 61 C3 A9 and n = 2, byte 2 is A9, so n drops to 1 and only
    // the first letter stays.
    while (n > 0 && (quint8(name[n]) & 0xC0) == 0x80)
        --n;
    return name.left(n);
}
} // namespace

QString NormalizeSQLName(const QString& name, int dialect) {
    qsizetype from = 0, to = name.size();
    while (from < to && IsSQLBlank(name[from]))
        ++from;
    while (to > from && IsSQLBlank(name[to - 1]))
        --to;
    QString s = name.mid(from, to - from);
    if (dialect != 1 && s.startsWith(u'"')) {
        s = s.size() >= 2 ? s.mid(1, s.size() - 2) : QString();
        // In dialect 3, "Unit ""A""" becomes Unit "A" with its case kept, while an unquoted unit
        // becomes UNIT.
        s.replace(QStringLiteral("\"\""), QStringLiteral("\""));
        return s;
    }
    return s.toUpper();
}

TIBXSQLDA::TIBXSQLDA(TIBSQL* sql) : FSQL(sql) {}

XSQLDA* TIBXSQLDA::AsXSQLDA() {
    return FXSQLDA.empty() ? nullptr : reinterpret_cast<XSQLDA*>(FXSQLDA.data());
}

void TIBXSQLDA::SetCount(int value) {
    // The upper limit matches the 16-bit count fields filled in at the end of this method.
    if (value < 0 || value > MaxEntries) RaiseClientError(ibxeXSQLDAIndexOutOfRange);
    FNames.clear();
    FNameGroupsKnown = false;
    // The names went with the list; a variable keeps none of an earlier statement.
    for (const auto& v : FXSQLVARs)
        v->FName.clear();
    FCount = value;
    if (value == 0) FUniqueRelationName.clear();
    // Counts of 5, 2 and then 4 allocate once, since the later ones fit in the five entries
    // already there.
    if (value > FSize) {
        GrowZeroed(FXSQLDA, FSize > 0 ? XSQLDALength(FSize) : 0, XSQLDALength(value));
        FBuffers.resize(size_t(value));
        FXSQLVARs.resize(size_t(value));
        for (int i = FSize; i < value; ++i) {
            // Buffers are held by pointer, so their addresses survive a later resize of the vector
            // and the variable can keep the one passed to it.
            FBuffers[size_t(i)] = std::make_unique<TSQLVARBuffers>();
            FXSQLVARs[size_t(i)] = std::make_unique<TIBXSQLVAR>(this, FSQL, FBuffers[size_t(i)].get());
            FXSQLVARs[size_t(i)]->FIndex = i;
        }
        XSQLDA* da = AsXSQLDA();
        da->version = SQLDA_VERSION1;
        da->sqldabc = ISC_LONG(XSQLDALength(value));
        // The block may have moved.
        auto* entries = reinterpret_cast<XSQLVAR*>(FXSQLDA.data() + offsetof(XSQLDA, sqlvar));
        // Every variable is pointed at its entry again, the earlier ones included, because growing
        // the block can leave their old pointers dangling.
        for (int i = 0; i < value; ++i)
            FXSQLVARs[size_t(i)]->FXSQLVAR->SetXSqlVar(entries + i);
        FSize = value;
    }
    // An empty area must not announce the entries of an earlier statement.
    if (FSize > 0) {
        XSQLDA* da = AsXSQLDA();
        da->sqln = ISC_SHORT(value);
        da->sqld = ISC_SHORT(value);
    }
}

TIBXSQLVAR& TIBXSQLDA::GetSQLVAR(int index) const {
    if (index < 0 || index >= FCount) RaiseClientError(ibxeXSQLDAIndexOutOfRange);
    return *FXSQLVARs[size_t(index)];
}

void TIBXSQLDA::AddName(const QString& name, int position) {
    // Fetched first so that a bad position raises before the list is padded. Naming position 2 in
    // an empty list adds three empty names and then fills the third.
    TIBXSQLVAR& v = GetSQLVAR(position);
    const QString normalized = NormalizeSQLName(name, FSQL->SQLDialect());
    while (FNames.size() <= position)
        FNames.append(QString());
    FNames[position] = normalized;
    v.FName = normalized;
    v.FIndex = position;
    FNameGroupsKnown = false;
}

void TIBXSQLDA::KnowNameGroups() {
    if (FNameGroupsKnown) return;
    // Maps a name to the first position that has it; a repeat marks both itself and that first
    // one. The names A, B, A mark positions 0 and 2 but not 1.
    QHash<QString, int> first;
    first.reserve(FCount);
    for (int i = 0; i < FCount; ++i) {
        TIBXSQLVAR& v = *FXSQLVARs[size_t(i)];
        v.FNameShared = false;
        if (v.FName.isEmpty()) continue;
        const auto it = first.constFind(v.FName);
        if (it == first.cend()) {
            first.insert(v.FName, i);
        } else {
            v.FNameShared = true;
            FXSQLVARs[size_t(*it)]->FNameShared = true;
        }
    }
    FNameGroupsKnown = true;
}

TIBXSQLVAR* TIBXSQLDA::FindVar(const QString& name) const {
    const QString normalized = NormalizeSQLName(name, FSQL->SQLDialect());
    // The padding of unnamed positions is no name.
    if (normalized.isEmpty()) return nullptr;
    // When several variables share a name, the one at the lowest position is found.
    const qsizetype i = FNames.indexOf(normalized);
    if (i < 0 || i >= FCount) return nullptr;
    return FXSQLVARs[size_t(i)].get();
}

TIBXSQLVAR& TIBXSQLDA::ByName(const QString& name) const {
    TIBXSQLVAR* v = FindVar(name);
    if (!v) RaiseClientError(ibxeFieldNotFound, {name});
    return *v;
}

void TIBXSQLDA::SetupVars() {
    // Read before the loop below adds names of its own. Names already given through AddName are
    // kept, and no aliases are written.
    const bool giveNames = FNames.isEmpty();
    // The relation name is kept only if all entries that have one agree. Entries without one are
    // skipped, and the first difference clears it and ends the search.
    for (int i = 0; i < FCount; ++i) {
        const QString relation = FromAnsi(FXSQLVARs[size_t(i)]->SqlVar().RelName());
        if (relation.isEmpty()) continue;
        if (FUniqueRelationName.isEmpty()) {
            FUniqueRelationName = relation;
        } else if (FUniqueRelationName != relation) {
            FUniqueRelationName.clear();
            break;
        }
    }
    if (giveNames) {
        for (int i = 0; i < FCount; ++i) {
            TSQLVAR& x = FXSQLVARs[size_t(i)]->SqlVar();
            const QByteArray alias = x.AliasName();
            QByteArray base = alias.isEmpty() ? QByteArrayLiteral("F_") : alias;
            int counter = alias.isEmpty() ? 1 : 0;
            QByteArray candidate = alias.isEmpty() ? base + '1' : alias;
            // Counts up until the name is free. Three columns with alias ID become ID, ID1 and
            // ID2; columns without an alias become F_1, F_2 and so on.
            while (FindVar(FromAnsi(candidate))) {
                ++counter;
                const QByteArray digits = QByteArray::number(counter);
                // Shortens the base to make room for the digits: a second column with the same
                // 31-byte ASCII alias gets its first 30 bytes and a 1.
                if (candidate.size() + digits.size() > MaxNameBytes)
                    base = CutName(base, MaxNameBytes - digits.size());
                candidate = base + digits;
            }
            x.SetAliasName(candidate);
            AddName(FromAnsi(candidate), i);
        }
    }
    for (int i = 0; i < FCount; ++i) {
        TIBXSQLVAR& v = *FXSQLVARs[size_t(i)];
        TSQLVAR& x = v.SqlVar();
        const int type = x.SqlDef();
        const qsizetype length = std::max<ISC_SHORT>(x.SqlLen(), 0);
        v.FMaxLen = (type == SQL_VARYING || type == SQL_TEXT) ? qint16(length) : 0;
        if (!IsKnownType(type)) RaiseClientError(ibxeUnknownSQLDataType, {type});
        // A varying value starts with a two-byte length, so a length of 10 needs 12 bytes. Other
        // types get at least one byte, even when the described length is 0.
        x.SetDataSize(0, type == SQL_VARYING ? length + 2 : std::max<qsizetype>(length, 1));
        // The low bit of the SQL type marks a nullable entry; only those get the two-byte null
        // indicator.
        x.SetIndSize(0, (x.SqlType() & 1) ? 2 : 0);
        // Freshly described: nothing written yet.
        v.FModified = false;
    }
}

bool TIBXSQLDA::Modified() const {
    for (int i = 0; i < FCount; ++i)
        if (FXSQLVARs[size_t(i)]->Modified()) return true;
    return false;
}

QString TIBXSQLDA::Names() const {
    QString text;
    for (const QString& n : FNames)
        text += n + QStringLiteral("\r\n");
    return text;
}

int TIBXSQLDA::RecordSize() const {
    // Based on the allocated entries: going from 5 entries to 2 leaves the result unchanged.
    return int(XSQLDALength(FSize)) + 8;
}
