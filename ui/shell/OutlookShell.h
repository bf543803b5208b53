#pragma once
// What the main window, the options' sync page and the sync wizard ask of
// Outlook's data: whether a store is reachable, the MAPI log-on and log-off
// around a look at the stores, the default store, and the import and export
// of a data file. Implemented by sync/outlook/OutlookInstall.cpp, registered
// by InstallOutlook. There is no Outlook on this platform: without a store
// in the catalogue no store is reachable and the Outlook commands only offer
// the web page.
#include <QString>
#include <QtGlobal>

class IOutlookShell {
public:
    virtual ~IOutlookShell() = default;
    // Outlook's data is reachable.
    virtual bool CheckOutlookStores() = 0;
    virtual void MAPILogOn(const QString& ProfileName) = 0;
    // DeleteProfile: the scratch profile goes with the last log-off.
    virtual void MAPILogOff(bool DeleteProfile) = 0;
    virtual QString GetDefaultOutlookStore() = 0;
    // Kinds contacts 1, notes 4, events 8, to-dos 16, messages 128; true
    // when the data file was read or written.
    virtual bool ImportOutlook(const QString& FileName, int Kinds, double From, double To, qint64 idAccount) = 0;
    virtual bool ExportOutlook(const QString& FileName, int Kinds, double From, double To) = 0;
};
