#pragma once
// The temporary embedded database a database benchmark measures on: forced
// writes off (an fsync per commit would measure the disk) and a page cache
// large enough for the data, so pages never spill to the file.

#include <QString>
#include <QTemporaryDir>
#include <functional>

class TIBDatabase;

namespace vexabench {

class TBenchDatabase {
public:
    // `prepare` runs on the creating attachment (tables, for instance).
    TBenchDatabase(qint64 cacheBytes, const std::function<void(TIBDatabase&)>& prepare = nullptr);
    const QString& Path() const { return FPath; }

private:
    QTemporaryDir FDir;
    QString FPath;
};

} // namespace vexabench
