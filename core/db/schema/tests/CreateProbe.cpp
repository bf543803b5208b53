// A program that creates a program database, for the tests that kill a
// creation part-way:
//   vexa_create_probe <database file>
//   vexa_create_probe --hold <database file>: attaches to the file, writes
//     "held" and keeps it until its standard input ends.
//   vexa_create_probe --backup <database file> <backup file>: backs the
//     program database up, writing "line" for every line of the engine's
//     output and "done" with the result, for the tests that kill a backup.
// It writes "step" on standard output before every statement and commit
// the creation sends to the engine, and "done" once the file is in place,
// each line by one write(2), so that the test can time its kill by the
// probe's own progress.
#include "core/db/client/GDSLibrary.h"
#include "core/db/schema/Database.h"
#include "testing/CountingLibrary.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    QCoreApplication app(argc, argv);
    if (std::strcmp(argv[1], "--hold") == 0 && argc > 2) {
        TDB db;
        db.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        try {
            db.Open(QString::fromLocal8Bit(argv[2]));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            std::_Exit(1);
        }
        (void)!::write(1, "held\n", 5);
        char c;
        while (::read(0, &c, 1) > 0) {
        }
        std::_Exit(0);
    }
    if (std::strcmp(argv[1], "--backup") == 0 && argc > 3) {
        TDatabase db;
        if (!db.Open(QString::fromLocal8Bit(argv[2]), QStringLiteral("SYSDBA"), QStringLiteral("m"), QString(),
                     false))
            std::_Exit(1);
        db.OnBackupLine = [](const QString&) { (void)!::write(1, "line\n", 5); };
        const qint64 size = db.BackupToFile(QString::fromLocal8Bit(argv[3]), TBackupOptions());
        const QByteArray done = "done " + QByteArray::number(size) + "\n";
        (void)!::write(1, done.constData(), size_t(done.size()));
        std::_Exit(0);
    }
    auto reporting = std::make_shared<vexatest::TCountingLibrary>(ClientLibrary());
    reporting->Fail = [](const char* entry, ISC_STATUS*) -> ISC_STATUS {
        for (const char* step : {"isc_dsql_execute", "isc_dsql_execute2", "isc_dsql_execute_immediate",
                                 "isc_commit_transaction", "isc_detach_database"})
            if (std::strcmp(entry, step) == 0) (void)!::write(1, "step\n", 5);
        return 0;
    };
    SetClientLibraryForTesting(reporting);
    try {
        TDatabase db;
        db.CreateDatabase(QString::fromLocal8Bit(argv[1]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::_Exit(1);
    }
    (void)!::write(1, "done\n", 5);
    // The engine's threads may still hold the library: no static destructors.
    std::_Exit(0);
}
