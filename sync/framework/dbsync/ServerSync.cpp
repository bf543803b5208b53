/*
 * Runs the sync of a server profile: it builds the connection name, opens the server's database
 * next to the thread's own one and hands both to SyncDatabases. The thread's database is always
 * the first of the run and the server's the second. Status and log are set up around the run, and
 * a failure clears the status before it goes on to the caller.
 */
#include "sync/framework/dbsync/ServerSync.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/SyncProfile.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "sync/framework/SyncAdapters.h"
#include "sync/framework/dbsync/DBSyncValues.h"
#include "sync/framework/dbsync/SyncDatabases.h"

#include <memory>

// With URL "\\host" and Login "data" the name is "host:data".
QString ServerProfileDatabaseName(const TThreadParam& Profile) {
    if (Profile.Login().startsWith(QStringLiteral("\\\\"))) return ServerDatabaseName(Profile.Login());
    QString server = Profile.URL();
    if (server.startsWith(QStringLiteral("\\\\"))) server.remove(0, 2);
    return server + u':' + Profile.Login();
}

// The result may refer to the object in Opened, so Opened must live as long as the result is used.
// It stays untouched when DB already has the right type.
TDatabase& AsProgramDatabase(TDB& DB, std::unique_ptr<TDatabase>& Opened) {
    if (auto* own = dynamic_cast<TDatabase*>(&DB)) return *own;
    Opened = std::make_unique<TDatabase>();
    Opened->DBParams().Assign(DB.DBParams());
    // The cast reaches the base class's Open, which takes just a name, past the overload of
    // TDatabase that takes the login as well.
    static_cast<TDB&>(*Opened).Open(DB.DatabaseName());
    Opened->SetPassword(DB.Password(), DB.CryptoAlg());
    return *Opened;
}

void RunServerSync(TDB& DB, TThreadParam& Profile) {
    std::unique_ptr<TDatabase> opened;
    TDatabase* own = &AsProgramDatabase(DB, opened);
    // A log made here is this run's; one the thread already had stays its.
    std::unique_ptr<TThreadLog> madeLog;
    if (Settings::Sync::FullLogs) {
        TThreadLog* had = CurrentThreadLog();
        TThreadLog* log = GetThreadLog(QStringLiteral("VexaServerSync"));
        // Only a log made by this call is owned and deleted at the end.
        if (log != had) madeLog.reset(log);
    }
    AddLog(QStringLiteral("Start Sync ") + Profile.Name());
    ShowStatus(Profile.Name(), 0, true);
    try {
        SetStatusText(GetLangStr(1034));
        const QString name = ServerProfileDatabaseName(Profile);
        TDatabase other;
        // This flag hides the outer holder of the same name until the end of the try block.
        bool opened = false;
        try {
            opened = other.Open(name, Profile.Params().Values(QStringLiteral("Login")),
                                Profile.Params().Values(QStringLiteral("Password")),
                                Profile.Params().Values(QStringLiteral("DataPassword")), true);
        } catch (const std::exception& e) {
            AddLog(QString::fromUtf8(e.what()));
        }
        // An exception from Open was logged above and left the flag false, so both ways of failing
        // end in this one error.
        if (!opened) throw EVexaError(QStringLiteral("DB open error!\r\n") + name);
        SyncDatabases(*own, other, DirectionOfProfile(Profile.Direction()), Profile.ItemTypes(),
                      Profile.DeleteItems(), QString(), QString(), stVexaServer);
    } catch (...) {
        HideStatus();
        LogCurrentException();
        // Rethrows the same exception object, so the caller still sees its type.
        throw;
    }
    HideStatus();
}

void RegisterServerSyncAdapter() {
    TSyncAdapters::Register(stVexaServer, [](TDB& DB, TThreadParam& Profile, TSynchrThread&) {
        RunServerSync(DB, Profile);
    });
}
