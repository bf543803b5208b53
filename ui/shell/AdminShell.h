#pragma once
// What the main window (and the mail account dialog) asks of the
// administration windows: the options dialog and the data password dialog
// (IOptionsShell, admin/options/OptionsDlg.cpp, registered by
// RegisterOptionsDialog), the database manager, users and connect dialogs and
// the first run's sample data (IDatabaseAdminShell,
// admin/database/DatabaseInstall.cpp, registered by InstallDatabaseAdmin), the
// about window (IAboutShell, admin/about/AboutFrm.cpp, registered by
// InstallAboutForm). Without one their commands are hidden.
class QString;
class TDB;

class IOptionsShell {
public:
    virtual ~IOptionsShell() = default;
    // The options dialog at a page (its name, empty the first; Reconnect
    // out); true on OK.
    virtual bool ShowOptionsDialog(bool& Reconnect, const QString& Page) = 0;
    // The data password dialog (new password and cipher); true on OK.
    virtual bool EditDataPassword(QString& Password, int& CryptoAlg, bool FromAction) = 0;
};

class IDatabaseAdminShell {
public:
    virtual ~IDatabaseAdminShell() = default;
    // The database manager and the users dialog of the database.
    virtual void ShowDatabaseManager(TDB& DB) = 0;
    virtual void ShowUsersDialog(TDB& DB) = 0;
    // The connect dialog (connection name out); true on OK.
    virtual bool ShowConnectDialog(QString& ConnectionName) = 0;
    // The sample items written into the main database (a first run that
    // declined the accounts).
    virtual void CreateSampleData() = 0;
};

class IAboutShell {
public:
    virtual ~IAboutShell() = default;
    virtual void ShowAboutWindow() = 0;
};
