#include "bench/BenchDatabase.h"

#include "core/db/OwnTransaction.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBDatabaseInfo.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace vexabench {

namespace {
// The parameter list gives page buffers one byte only, so the header value is
// set through a block of our own.
void SetPageBuffers(IGDSLibrary& lib, const QString& path, ISC_LONG buffers) {
    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    dpb.append(char(isc_dpb_user_name)).append(char(6)).append("SYSDBA");
    dpb.append(char(isc_dpb_set_page_buffers)).append(char(4));
    for (int i = 0; i < 4; ++i)
        dpb.append(char((buffers >> (8 * i)) & 0xFF));
    const QByteArray name = QFile::encodeName(path);
    TStatusVector status{};
    isc_db_handle handle = 0;
    if (lib.isc_attach_database(status.data(), static_cast<short>(name.size()), name.constData(), &handle,
                                static_cast<short>(dpb.size()), dpb.constData()) > 0)
        RaiseEngineError(status, lib);
    if (lib.isc_detach_database(status.data(), &handle) > 0) RaiseEngineError(status, lib);
}
} // namespace

TBenchDatabase::TBenchDatabase(qint64 cacheBytes, const std::function<void(TIBDatabase&)>& prepare, bool forcedWrites)
    // Named after the process, whose end removes what is still there.
    : FDir(QDir::tempPath() + QStringLiteral("/vexa-bench-%1-XXXXXX").arg(QCoreApplication::applicationPid())) {
    if (!FDir.isValid()) throw std::runtime_error("cannot make a temporary folder");
    FPath = FDir.filePath(QStringLiteral("bench.vexa"));
    TIBDatabase creator;
    creator.SetLoginPrompt(false);
    creator.SetDatabaseName(FPath);
    creator.SetParams({QStringLiteral("USER 'SYSDBA'")});
    creator.CreateDatabase();
    creator.Close();
    creator.SetParams({QStringLiteral("user_name=SYSDBA"),
                       forcedWrites ? QStringLiteral("force_write=1") : QStringLiteral("force_write=0")});
    creator.Open();
    const qint32 pageSize = TIBDatabaseInfo(&creator).PageSize();
    if (prepare) prepare(creator);
    creator.Close();
    // At the engine's FileSystemCacheThreshold (65,536 buffers unless
    // configured) it opens the file with O_DIRECT, and every page a commit
    // writes then waits for the disk, which forced writes off means to leave
    // out of the figures: the cache stays below it.
    constexpr qint64 BelowDirectIO = 60000;
    SetPageBuffers(*creator.GDSLibrary(), FPath, static_cast<ISC_LONG>(std::min(cacheBytes / pageSize, BelowDirectIO)));
}

void TBenchDatabase::Attach(TIBDatabase& db, const QStringList& extraParams) const {
    db.SetLoginPrompt(false);
    db.SetDatabaseName(FPath);
    db.SetParams(QStringList{QStringLiteral("user_name=SYSDBA")} + extraParams);
    db.Open();
    TIBDatabaseInfo info(&db);
    std::printf("database: page size %d, page buffers %d, forced writes %d\n", info.PageSize(),
                info.NumBuffers(), info.ForcedWrites());
}

void ExecuteDDL(TIBDatabase& db, const char* text) {
    TIBTransaction tr;
    tr.SetDefaultDatabase(&db);
    StartOwnTransaction(tr, {});
    TIBSQL sql(&db);
    sql.SetTransaction(&tr);
    sql.SetSQL(QString::fromLatin1(text));
    sql.ExecQuery();
    sql.Close();
    tr.Commit();
}

void ExecuteScript(TIBDatabase& db, const QString& text) {
    TIBTransaction tr;
    tr.SetDefaultDatabase(&db);
    StartOwnTransaction(tr, {});
    TIBSQL sql(&db);
    sql.SetTransaction(&tr);
    sql.SetParamCheck(false);
    sql.SetSQL(text);
    sql.ExecQuery();
    sql.Close();
    tr.Commit();
}

} // namespace vexabench
