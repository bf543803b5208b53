// VexaPro. Until the start-up sequence and the main window exist, it opens
// (creating it when missing) the default database on the embedded engine,
// reports what it found and exits.
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBDatabaseInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("VexaPlanner"));
    const QStringList args = app.arguments();
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString file =
        args.size() > 1 ? QFileInfo(args[1]).absoluteFilePath() : dataDir + QStringLiteral("/test.vexa");
    try {
        QDir().mkpath(QFileInfo(file).absolutePath());
        TIBDatabase db;
        db.SetLoginPrompt(false);
        db.SetDatabaseName(file);
        if (!QFileInfo::exists(file)) {
            db.SetParams({QStringLiteral("USER 'SYSDBA'")});
            db.CreateDatabase();
            db.Close();
            std::printf("VexaPro: created %s\n", qPrintable(file));
        }
        db.SetParams({QStringLiteral("user_name=SYSDBA")});
        db.Open();
        TIBDatabaseInfo info(&db);
        std::printf(
            "VexaPro: opened %s (ODS %d.%d, dialect %d, page size %d); the main window is not built yet\n",
            qPrintable(file), info.ODSMajorVersion(), info.ODSMinorVersion(), db.DBSQLDialect(),
            info.PageSize());
        db.Close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "VexaPro: cannot open %s: %s\n", qPrintable(file), e.what());
        return 1;
    }
    ReleaseClientLibrary();
    return 0;
}
