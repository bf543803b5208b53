#pragma once
// The temporary embedded database a database benchmark measures on: forced
// writes off unless asked for (an fsync per commit would measure the disk)
// and a page cache large enough for the data, so pages never spill to the
// file.

#include "core/db/client/GDSLibrary.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <ibase.h>
#include <vector>

class TIBDatabase;

namespace vexabench {

class TBenchDatabase {
public:
    // `prepare` runs on the creating attachment (tables, for instance).
    // With forcedWrites the file keeps the engine's default of forced
    // writes, as the program creates its own files (a benchmark that sets
    // the program beside a peer as each is installed).
    TBenchDatabase(qint64 cacheBytes, const std::function<void(TIBDatabase&)>& prepare = nullptr,
                   bool forcedWrites = false);
    const QString& Path() const { return FPath; }
    // Opens db on the file as SYSDBA with the extra parameter lines and
    // prints the page size, cache and forced-writes setting it got.
    void Attach(TIBDatabase& db, const QStringList& extraParams = {}) const;

private:
    QTemporaryDir FDir;
    QString FPath;
};

// Runs one statement (a table, an index) in a transaction of its own.
void ExecuteDDL(TIBDatabase& db, const char* text);
// Runs one statement without parameter parsing (an EXECUTE BLOCK that fills
// tables, for instance) in a transaction of its own.
void ExecuteScript(TIBDatabase& db, const QString& text);

// A descriptor area of the published layout for n entries, zeroed, for the
// raw client-API baselines; `described` also marks all n as in use.
class TRawArea {
public:
    explicit TRawArea(int n, bool described = false) : FBlock(size_t(XSQLDALength(n) + 7) / 8) {
        Da()->version = SQLDA_VERSION1;
        Da()->sqln = ISC_SHORT(n);
        if (described) Da()->sqld = ISC_SHORT(n);
    }
    XSQLDA* Da() { return reinterpret_cast<XSQLDA*>(FBlock.data()); }
    XSQLVAR& operator[](int i) { return Da()->sqlvar[i]; }
    // Points entry i at a value of the given type (nullable) and its indicator.
    template <class T> void Bind(int i, short type, T& value, ISC_SHORT* indicator) {
        XSQLVAR& v = Da()->sqlvar[i];
        v.sqltype = ISC_SHORT(type | 1);
        v.sqllen = ISC_SHORT(sizeof(T));
        v.sqldata = reinterpret_cast<char*>(&value);
        v.sqlind = indicator;
    }

private:
    std::vector<qint64> FBlock;
};

} // namespace vexabench
