#pragma once
// The temporary embedded database a database benchmark measures on: forced
// writes off (an fsync per commit would measure the disk) and a page cache
// large enough for the data, so pages never spill to the file.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

class TIBDatabase;

namespace vexabench {

class TBenchDatabase {
public:
    // `prepare` runs on the creating attachment (tables, for instance).
    TBenchDatabase(qint64 cacheBytes, const std::function<void(TIBDatabase&)>& prepare = nullptr);
    const QString& Path() const { return FPath; }
    // Opens db on the file as SYSDBA with the extra parameter lines and
    // prints the page size, cache and forced-writes setting it got.
    void Attach(TIBDatabase& db, const QStringList& extraParams = {}) const;

private:
    QTemporaryDir FDir;
    QString FPath;
};

} // namespace vexabench
