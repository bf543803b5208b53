// A program that runs one database-to-database run between two files, for
// the tests that interrupt a run:
//   vexa_dbsync_probe <first> <second> <direction> <delete 0|1> <kill after commit n, 0 none> [item types]
// The kinds built elsewhere stand in as ProbeKinds.h says. It writes
// "commits <n>" when the run ended normally; with a kill count it ends by
// SIGKILL right after that commit of either connection.
#include "core/db/schema/Database.h"
#include "core/utils/ItemID.h"
#include "sync/framework/dbsync/DBSyncKinds.h"
#include "sync/framework/dbsync/SyncDatabases.h"
#include "sync/framework/dbsync/tests/ProbeKinds.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    if (argc < 6) return 2;
    QCoreApplication app(argc, argv);
    const int killAt = std::atoi(argv[5]);
    int commits = 0;
    const auto open = [&](const char* path) {
        auto db = std::make_unique<TDatabase>();
        db->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*db).Open(QString::fromLocal8Bit(path));
        db->OnCommitTransaction = [&](TObject*) {
            if (++commits == killAt) std::raise(SIGKILL);
        };
        return db;
    };
    // With item types given the built kinds run as they are.
    const TDBSyncKinds built = DBSyncKinds();
    const quint32 given = argc > 6 ? quint32(std::strtoul(argv[6], nullptr, 10)) : 0;
    // A run with mail runs every kind as built.
    if (given & (quint32(1) << itMessage)) DBSyncKinds() = built;
    else if (argc > 6) vexatest::InstallBuiltProbeKinds(built);
    else vexatest::InstallProbeKinds();
    try {
        auto first = open(argv[1]);
        auto second = open(argv[2]);
        const quint32 types = argc > 6 ? quint32(std::strtoul(argv[6], nullptr, 10)) : vexatest::ProbeItemTypes;
        SyncDatabases(*first, *second, quint8(std::atoi(argv[3])), types, std::atoi(argv[4]) != 0,
                      QString(), QString(), stVexaSync);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::_Exit(1);
    }
    std::printf("commits %d\n", commits);
    std::fflush(stdout);
    std::_Exit(0);
}
