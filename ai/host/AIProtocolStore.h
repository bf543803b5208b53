#pragma once
// The "vexaai" URL scheme that lets the connector start the program, and
// the rule that registers, keeps, checks or removes it on three occasions
// (an AI user appeared, it went, a database with one opened).
//
// On this desktop the scheme is a Desktop Entry of our own,
// "$XDG_DATA_HOME/applications/vexa-<scheme>.desktop", plus its line in
// [Default Applications] of "$XDG_CONFIG_HOME/mimeapps.list". Both are
// written with QSaveFile; every other line of mimeapps.list stays as it was.

#include "ai/host/AIWizardUserState.h"

#include <QString>
#include <functional>

// What the store finds for a scheme.
struct TAIProtocolKey {
    bool Exists = false;      // our entry file is there
    bool UrlProtocol = false; // it takes the scheme and mimeapps.list maps the scheme to it
    QString Command;          // '"' + program + '" %u' as the Exec line starts it; empty when missing
    bool ExecWritten = true;  // the Exec line is exactly as Write makes it (an older form is rewritten)
};

class IAIProtocolStore {
public:
    virtual ~IAIProtocolStore() = default;
    virtual TAIProtocolKey Read(const QString& Scheme) = 0;
    // Raises EOSError when a file cannot be written.
    virtual void Write(const QString& Scheme, const QString& Description, const QString& Command) = 0;
    // Our entry and our line only; a missing one is success. Raises EOSError.
    virtual void Delete(const QString& Scheme) = 0;
};

class TAIRegistryProtocolStore : public IAIProtocolStore {
public:
    // The applications folder and the mimeapps.list file to work on.
    TAIRegistryProtocolStore(QString ApplicationsDir, QString MimeAppsFile,
                             std::function<void(const QString&)> OnLog = {});
    // The user's own: $XDG_DATA_HOME/applications and $XDG_CONFIG_HOME/mimeapps.list.
    static TAIRegistryProtocolStore ForUser(std::function<void(const QString&)> OnLog = {});

    TAIProtocolKey Read(const QString& Scheme) override;
    void Write(const QString& Scheme, const QString& Description, const QString& Command) override;
    void Delete(const QString& Scheme) override;

    QString EntryFile(const QString& Scheme) const; // ".../vexa-<scheme>.desktop"

private:
    void UpdateDatabase();

    QString FApplicationsDir;
    QString FMimeAppsFile;
    std::function<void(const QString&)> FOnLog;
};

// The Exec value (before the file's string escapes) that starts Program
// with the URL as its only argument: the path quoted by the Desktop Entry
// rules, then "%u".
QString AIProtocolExec(const QString& Program);
// mimeapps.list text with [Default Applications] Key=Entry; set (added to
// the group, or the group added at the end) or removed when Entry is empty
// (only when it names RemoveOnly); other lines untouched.
QString AISetMimeAppsDefault(const QString& Text, const QString& Key, const QString& Entry,
                             const QString& RemoveOnly = QString());
QString AIMimeAppsDefault(const QString& Text, const QString& Key);

// 1 register, 2 remove, 0 nothing, from the AI user state before and after.
int ProtocolActionForUserChange(TAIWizardUserState Old, TAIWizardUserState New);
// The program a stored command starts: the quoted text at its start, else
// the text before the first blank.
QString ProtocolCommandProgramPath(const QString& Command);
// '"' + Program + '" %u'.
QString ProtocolExpectedCommand(const QString& Program);
// Results 0 to 7; Wanted is asked only when there is something to do.
// Paths compare exactly: file names are case-sensitive here. Store errors
// pass out.
int ApplyProtocolRule(IAIProtocolStore& Store, const QString& Scheme, const QString& ProgramPath, int Action,
                      TAIWizardUserState UserState, bool AppPackage, const std::function<bool()>& Wanted);
// [AI] RegisterProtocol of a fresh reading of the settings file (on when missing).
bool ProtocolRegistrationWanted(const QString& SettingsFile = QString());
