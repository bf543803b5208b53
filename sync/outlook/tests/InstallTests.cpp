// The start-up registration: without a store in the per-user catalogue the
// shell's Outlook entries find no data (its notice and web page stay); with
// one they reach it.
#include "core/items/SyncInfo.h"
#include "core/settings/Folders.h"
#include "sync/framework/SyncAdapters.h"
#include "sync/outlook/LocalMsgStore.h"
#include "sync/outlook/MAPISession.h"
#include "sync/outlook/OutlookInstall.h"
#include "testing/TestSupport.h"
#include "ui/shell/OutlookShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Installs the Outlook support twice, first with no store known and then with a catalogue that
// names one, and asks the shell interface each time whether there is data. The same services
// reference is used throughout, so the second installation must take effect behind it.
TEST(InstallOutlook, theShellReachesOutlookDataOnlyWhenTheCatalogueNamesAStore) {
    vexatest::TempFolder dir;
    const QString oldDataDir = DataDir;
    DataDir = dir.Path() + u'/';
    RegisterMAPIProvider(nullptr);
    InstallOutlook();
    IOutlookShell* outlook = ShellInterface<IOutlookShell>();
    ASSERT_TRUE(outlook);
    IOutlookShell& services = *outlook;
    EXPECT_FALSE(services.CheckOutlookStores());
    // A check that finds nothing must not leave a log-on behind.
    EXPECT_EQ(MAPILogOnCount(), 0);
    EXPECT_TRUE(TSyncAdapters::Registered(stOutlook));

    const QString store = dir.File(QStringLiteral("Mail.vxstore"));
    ASSERT_TRUE(TLocalMsgStoreProvider::CreateStoreFile(store, QStringLiteral("Mail")));
    {
        // The catalogue object is gone again before the second installation looks for the store.
        TLocalMsgStoreProvider catalogue(TLocalMsgStoreProvider::DefaultCatalogueFile());
        catalogue.AddProfile(QStringLiteral("Outlook"), true);
        catalogue.AddStoreToProfile(QStringLiteral("Outlook"), store, true);
    }
    InstallOutlook();
    EXPECT_TRUE(services.CheckOutlookStores());
    services.MAPILogOn(QStringLiteral("VexaProfile"));
    EXPECT_EQ(services.GetDefaultOutlookStore(), store);
    services.MAPILogOff(true);
    EXPECT_EQ(MAPILogOnCount(), 0);

    // Provider, adapters and data folder are shared by the whole process, so they are reset for
    // later tests.
    RegisterMAPIProvider(nullptr);
    TSyncAdapters::ClearForTesting();
    DataDir = oldDataDir;
}

} // namespace
