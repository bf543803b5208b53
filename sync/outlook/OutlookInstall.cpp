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
#include "ui/shell/OutlookShell.h"
#include "ui/shell/ShellInterfaces.h"

namespace {

// Outlook's data as the shell asks it.
class TOutlookStoresShell final : public IOutlookShell {
public:
    bool CheckOutlookStores() override { return ::CheckOutlookStores(); }
    void MAPILogOn(const QString& ProfileName) override { ::MAPILogOn(ProfileName); }
    void MAPILogOff(bool DeleteProfile) override { ::MAPILogOff(DeleteProfile); }
    QString GetDefaultOutlookStore() override { return DefaultStorePath(); }
    bool ImportOutlook(const QString& FileName, int Kinds, double From, double To, qint64 idAccount) override {
        TDatabase* db = MainDatabase();
        return db && ImportFromOutlook(*db, FileName, Kinds, TDateTime(From), TDateTime(To), idAccount);
    }
    bool ExportOutlook(const QString& FileName, int Kinds, double From, double To) override {
        TDatabase* db = MainDatabase();
        return db && ExportToOutlook(*db, FileName, Kinds, TDateTime(From), TDateTime(To));
    }
};

TOutlookStoresShell OutlookStoresShell;

} // namespace

void InstallOutlook() {
    // Without a store in the catalogue no provider answers: the Outlook
    // commands find no data and offer the web page, as before.
    const QString catalogue = TLocalMsgStoreProvider::DefaultCatalogueFile();
    if (TLocalMsgStoreProvider::CatalogueHasStores(catalogue))
        RegisterMAPIProvider(std::make_shared<TLocalMsgStoreProvider>(catalogue));

    RegisterShellInterface<IOutlookShell>(&OutlookStoresShell);
    TSyncAdapters::Register(stOutlook, [](TDB& DB, TThreadParam& Profile, TSynchrThread& Thread) {
        OutlookSync(DB, Profile, Thread);
    });
}
