#pragma once
// What the main window and the module windows ask of the sync accounts: the
// add-accounts chooser, the wizard of a kind and the cloud sign-in
// (ISyncAccountsShell, sync/forms/accounts/AddAccountsDlg.cpp, registered by
// RegisterAddAccountServices), the database-to-database pass of the
// program-database imports and exports (IDatabaseSyncShell,
// sync/forms/DBSyncInstall.cpp, registered by InstallDBSync) and whether an
// Android profile's phone session is active (IPhoneSyncShell,
// sync/android/AndroidSync.cpp, registered by RegisterAndroidSync). The sync
// threads themselves are ISyncShell's, Outlook's data IOutlookShell's.
// Without one the commands it serves are hidden.
#include <QtGlobal>

class QString;
class TDB;
class TDatabase;

class ISyncAccountsShell {
public:
    virtual ~ISyncAccountsShell() = default;
    // The add-accounts chooser for a module kind (-1 all kinds, 3
    // calendars); false when cancelled.
    virtual bool ShowAddAccountsDialog(int Kind) = 0;
    // The sync menu's chooser of every kind.
    virtual void ShowAddSyncAccounts() = 0;
    // The wizard of one kind of sync.
    virtual void ShowSyncWizard(int SyncType) = 0;
    // The cloud account's sign-in.
    virtual void ShowCloudSignIn() = 0;
};

class IDatabaseSyncShell {
public:
    virtual ~IDatabaseSyncShell() = default;
    // One pass between This and Other (Direction 1 This -> Other, 2 back),
    // restricted to the kind bits and, when IDs is not empty, to those
    // items (with the listed categories); SyncType keys the bookkeeping.
    // Copied and Unchanged (one entry per item kind, zeroed by the caller)
    // count per kind.
    virtual void SyncDatabases(TDB& This, TDatabase& Other, int Direction, quint32 Kinds, bool Option,
                               const QString& IDs, const QString& Categories, int SyncType, int* Copied,
                               int* Unchanged) = 0;
};

class IPhoneSyncShell {
public:
    virtual ~IPhoneSyncShell() = default;
    // Whether the Android profile's phone is connected to a run now.
    virtual bool PhoneSessionActive(qint32 idProfile) = 0;
};
