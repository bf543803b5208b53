#include "sync/outlook/OutlookInstall.h"

#include "core/db/schema/Database.h"
#include "core/items/SyncInfo.h"
#include "sync/framework/SyncAdapters.h"
#include "sync/outlook/LocalMsgStore.h"
#include "sync/outlook/MAPISession.h"
#include "sync/outlook/OutlookImport.h"
#include "sync/outlook/OutlookItems.h"
#include "sync/outlook/OutlookSync.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/ShellServices.h"

void InstallOutlook() {
    // Without a store in the catalogue no provider answers: the Outlook
    // commands find no data and offer the web page, as before.
    const QString catalogue = TLocalMsgStoreProvider::DefaultCatalogueFile();
    if (TLocalMsgStoreProvider::CatalogueHasStores(catalogue))
        RegisterMAPIProvider(std::make_shared<TLocalMsgStoreProvider>(catalogue));

    TShellServices& services = ShellServicesTable();
    services.CheckOutlookStores = [] { return CheckOutlookStores(); };
    services.OutlookStoresAvailable = [] { return CheckOutlookStores(); };
    services.MAPILogOn = [](const QString& ProfileName) { MAPILogOn(ProfileName); };
    services.MAPILogOff = [](bool DeleteProfile) { MAPILogOff(DeleteProfile); };
    services.GetDefaultOutlookStore = [] { return DefaultStorePath(); };
    services.ImportOutlook = [](const QString& FileName, int Kinds, double From, double To,
                                qint64 idAccount) {
        TDatabase* db = MainDatabase();
        return db && ImportFromOutlook(*db, FileName, Kinds, TDateTime(From), TDateTime(To), idAccount);
    };
    services.ExportOutlook = [](const QString& FileName, int Kinds, double From, double To) {
        TDatabase* db = MainDatabase();
        return db && ExportToOutlook(*db, FileName, Kinds, TDateTime(From), TDateTime(To));
    };
    TSyncAdapters::Register(stOutlook, [](TDB& DB, TThreadParam& Profile, TSynchrThread& Thread) {
        OutlookSync(DB, Profile, Thread);
    });
}
