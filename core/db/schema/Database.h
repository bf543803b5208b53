#pragma once
// The program database: a connection object that also knows how a program
// database is created, which program versions used it, who may use it (the
// rights of other logins) and which procedures want to hear of changes made
// by other connections (event alerts posted by the triggers).

#include "core/db/DB.h"
#include "core/db/IBServices.h"
#include "core/db/ProcedureIdentity.h"
#include "core/db/client/IBEvents.h"
#include "core/utils/DateTime.h"

#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TLog;
class TBackupThread;

class TDatabase : public TDB {
public:
    // One registration of AddEventAlert: a comma list of event names and a
    // procedure taking the name (P1) or none (P2); exactly one is set.
    using TOnEventAlertP1 = std::function<void(const QString& EventName)>;
    using TOnEventAlertP2 = std::function<void()>;
    struct TEventAlert {
        QString EventName;
        TProcedureIdentity Identity;
        TOnEventAlertP1 P1;
        TOnEventAlertP2 P2;
    };

    TDatabase();
    ~TDatabase() override;

    // Opens a program database and makes it ready: connects with the login,
    // checks that it is a program database, repairs the connections table,
    // asks about a second connection of the same login, checks that the
    // user is active, asks for the data password, brings the schema up to
    // date, records the program version, loads the rights and fills the
    // per-database defaults. False (after its message) or an exception
    // leaves the database closed. MainDatabase publishes the user's rights
    // as the program's.
    bool Open(const QString& FileName, const QString& UserName, const QString& UserPassword,
              const QString& DataPassword, bool MainDatabase);
    // With the login for the file (LoginForFile); a backup copy made by the
    // program is first restored next to it and FileName becomes the
    // restored file.
    bool Open(QString& FileName, const QString& DataPassword, bool MainDatabase);

    // As the connection object's, then the events component registers its
    // names again, so alerts go on after a reconnect and a later Open.
    void OpenDataBase() override;
    // Empties the alert list (the events component keeps its names), closes
    // the connection, clears the service flags.
    void Close();

    // Builds a new program database at DatabaseName from the creation
    // scripts and leaves it closed. A local file is made whole or not at
    // all: under a work name beside the target (CreationWorkFileName), which
    // takes the target's name only after the last step; a file at the
    // target is never replaced, and leftovers of killed creations in the
    // folder are removed first. A file this call made is removed again when
    // any step fails.
    void CreateDatabase(const QString& DatabaseName);
    // "tmp", a random number below 0x3FFFFFFF and ".vexa" in the system's
    // temporary folder, drawn again while such a file exists.
    static QString TempDatabaseName();

    // Appends the program's version to DBPARAMS.DBVERSIONS unless it is there.
    void AddDBVersion();
    // Attachments to this database: distinct process ids in CONNECTIONS, or
    // the users the server reports when that table cannot be read.
    qint32 GetConnectionsCount();

    // Event alerts, delivered on the thread that owns the database. A
    // procedure is registered once, with the names of its first registration.
    template <class T>
    void AddEventAlert(const QString& EventName, T* receiver, void (T::*method)(const QString&)) {
        AddAlert(
            EventName, TProcedureIdentity::OfMember(receiver, method),
            [receiver, method](const QString& name) { (receiver->*method)(name); }, nullptr);
    }
    template <class T> void AddEventAlert(const QString& EventName, T* receiver, void (T::*method)()) {
        AddAlert(EventName, TProcedureIdentity::OfMember(receiver, method), nullptr,
                 [receiver, method] { (receiver->*method)(); });
    }
    void AddEventAlert(const QString& EventName, void (*OnAlert)(const QString&)) {
        AddAlert(EventName, TProcedureIdentity::OfFunction(OnAlert), OnAlert, nullptr);
    }
    void AddEventAlert(const QString& EventName, void (*OnAlert)()) {
        AddAlert(EventName, TProcedureIdentity::OfFunction(OnAlert), nullptr, OnAlert);
    }
    // The names the events component asks the server to signal (tests).
    QStringList AlertNames() const;
    int AlertCount() const { return int(FEventAlerts.size()); }

    // Rights of another login. Grant runs every line of the grant list
    // ("GRANT line TO login", failing lines logged and skipped), then the
    // extra rights of the three flags (not caught); without InTransaction in
    // a write transaction 1 of its own. Revoke undoes the list and the
    // three extras in the caller's transaction 1, raising on a failure.
    // The login is written as a quoted identifier.
    void Grant(const QString& UserName, bool EditCategory, bool EditContField, bool EditNoteIcon,
               bool InTransaction);
    void Revoke(const QString& UserName);
    // Removes a user's own rows, gives the items the user changed last to
    // the user who runs it, and (mask not 0) takes the user's bit out of
    // every access mask; in the caller's transaction 1, raising on the first
    // failing statement. User 1, the owner, is refused.
    void DeleteUser(qint32 idUser, qint64 UserMask);

    // Removes the to-dos completed more than [ToDos] DeleteCompletedDaysAfter
    // days ago (nothing when negative). With the trash on they go there
    // through the item model; until it is installed, nothing is removed then.
    void DeleteOldCompletedToDos(bool InTransaction);

    // Checks the database file through the services manager's validation
    // on the calling thread and answers whether no problem was reported
    // (no ": " in the findings, which Firebird 3 sends as the engine error
    // of the start or of a query); true when the validation could not run
    // at all (no attachment, a client error).
    bool Validate(TValidateOptions Options);
    // The check at open and before an optimisation: closes the connection,
    // checks the file on a worker thread, and when it is damaged asks
    // whether to repair it (copy of the damaged file in the backup folder,
    // repair, check, optimisation, last check). True when the database may
    // be used; it is open again when this returns.
    bool CheckError();

    // One backup file of the open database: its size, or -1 after a failure
    // ([Backup] Error set, the failure notice raised) or a cancel. A local
    // copy is written under a work name beside FileName and takes that name
    // only when the engine reports its end without an error, so FileName is
    // a whole copy or absent, readable by the user alone.
    qint64 BackupToFile(const QString& FileName, TBackupOptions Options);
    // Restores a backup file into TargetDatabase (a connection name). False
    // after an error line, an incomplete run or a cancel (RestoreErrors then
    // holds the engine's error lines); an engine error propagates. A local
    // target is restored under a work name and put in place only whole.
    bool RestoreFromFile(const QString& BackupFile, const QString& TargetDatabase);
    const QStringList& RestoreErrors() const { return FRestoreErrors; }
    // Rebuilds the database by backup and restore into a fresh file that
    // then takes the old file's place; the database is open afterwards.
    void Compress(TBackupOptions BackupOptions);

    // Starts a backup thread when the services manager is there, the
    // database is open, no backup runs and Force or the interval passed.
    void CheckStartBackup(bool Force);
    // One backup run: the dated copy, pruning of older copies, the state in
    // the database (on the calling thread; the backup thread calls it).
    void Backup();
    // "BackupLast", "BackupSize" and "BackupType" through a connection of
    // its own.
    void WriteBackupState(int BackupType);
    // The kernel id of the running backup thread (a placeholder until the
    // thread has started), 0 when none runs.
    quint32 BackupThreadID() const { return FBackupThreadID.load(); }
    // Sets the cancel flag of the running backup's status; false when there is none.
    bool CancelBackup();
    // Each output line of a running backup, on the thread that runs it.
    std::function<void(const QString& Line)> OnBackupLine;
    // The cloud upload of a backup: the upload asks whether to go on (false
    // once the user cancelled the calling thread's status window), and
    // hands its log lines to the backup upload log while one is open.
    bool BackupUploadProgress();
    void BackupUploadLogLine(const QString& Line);
    void SetBackupUploadLog(TLog* Log) { FBackupUploadLog = Log; }
    // The upload of a finished backup file to [Backup] OnlineType's cloud
    // storage, with the pruning of older uploads there; Cancelled is set
    // when a cancel check found the run's status cancelled. Raises what
    // ends the run (the message then is in [Backup] UploadError or the log).
    void UploadBackup(const QString& FileName, bool& Cancelled);

    // Sets, changes or (empty NewPassword) removes the data password and the
    // cipher choice: every enciphered column of the program's tables is read
    // with the old cipher and written back with the new one in one
    // transaction, so the file ends with the old password or the new one,
    // never a mixture. Refused (EDataPassword, nothing changed) for a cipher
    // choice outside 0 to 7 with a password and while another attachment to
    // the database exists. Cancel in the status window rolls back quietly; a
    // failure rolls back and is raised. After success the file is optimised.
    void ChangePassword(const QString& NewPassword, TABSCryptoAlgorithm NewCryptoAlg);
    // "ALTER TRIGGER … ACTIVE/INACTIVE" for every name of UpdateTrigers and
    // HistoryTrigers, in a write transaction 1 of its own.
    void SwitchUpdateTriggers(bool On);
    // Reads Columns (and Keys) of every row of Table (where Condition) with
    // the read side and writes them back with the write side in the open
    // write transaction 1; false when the user cancelled.
    bool ReencipherTable(const QString& Table, const QString& Keys, const QString& Columns,
                         const QString& Condition);
    // Attachments to the database other than this one and the engine's own
    // (and on a server the program's rows of other processes).
    qint32 OtherAttachmentsCount();
    // Switches on any of UpdateTrigers and HistoryTrigers left inactive (a password change that
    // never finished); answers how many. The owner's open calls it.
    int ReactivateUpdateTriggers();
    // Gives the history views of an older file their second condition (the
    // item's current rights); true when it did. The owner's open calls it.
    bool RepairHistoryViews();
    // Takes from other logins the rights on DBPARAMS beyond reading it and
    // adding to its version list (an older program granted all, so any
    // user could change the cipher choice or the password check); answers
    // how many logins it changed. The owner's open calls it.
    int TightenParamsGrants();

    // A maintenance operation runs (password change, optimisation): alerts
    // are ignored meanwhile.
    bool Locked() const { return FLocked; }
    void SetLocked(bool value) { FLocked = value; }
    bool BackupServiceEnabled() const { return FBackupServiceEnabled; }
    bool SecurityServiceEnabled() const { return FSecurityServiceEnabled; }
    TDateTime BackupLast() const { return FBackupLast; }
    qint64 BackupSize() const { return FBackupSize; }

protected:
    // A file without the program's row that the program began to make (its
    // marker, its work name, or at the default place the first tables of an
    // older creation or none): asked about in the open while connected.
    bool IsIncompleteProgramFile(const QString& FileName);
    // Asks whether to make such a file anew; yes sets it aside under
    // "<name>.incomplete_yyyymmdd_hhnn.vexa.bak", creates and opens it.
    bool OfferRecreation(const QString& FileName, const QString& UserName, const QString& UserPassword,
                         const QString& DataPassword, bool MainDatabase);
    // The text of a creation script (the program's resource).
    virtual QString CreationScript(const QString& name) const;
    void AddAlert(const QString& EventName, const TProcedureIdentity& identity, TOnEventAlertP1 p1,
                  TOnEventAlertP2 p2);
    void RegisterEventNames(const QString& EventName);
    void EventAlert(TObject* Sender, const QString& EventName, qint32 EventCount, bool& CancelAlerts);

    std::unique_ptr<TIBEvents> FEvents;
    std::vector<TEventAlert> FEventAlerts;
    TDateTime FBackupLast = 0;
    qint64 FBackupSize = 0;
    bool FLocked = false;
    bool FBackupServiceEnabled = false;
    bool FSecurityServiceEnabled = false;
    TLog* FBackupUploadLog = nullptr;
    QStringList FRestoreErrors;

private:
    friend class TBackupThread;
    friend class TValidateThread;
    std::atomic<quint32> FBackupThreadID{0};
    std::atomic<TBackupThread*> FBackupThread{nullptr};
    std::atomic<bool> FValidateThreadRun{false};
    std::atomic<bool> FValidateResult{true};
};

// The backup-failure notice: set to [Backup] Error at the end of a backup
// that ran to its end; the main window shows the notice once and clears it.
extern std::atomic<bool> BackupFailureNotice;

// The base of the database worker threads (backup, validation): it works
// on the given database, runs below normal priority and frees itself when
// it ends. A thread starts once it is fully made: create one with Start.
class TDBThread : public QThread {
public:
    template <class T, class... Args> static T* Start(TDatabase* DB, Args&&... args) {
        T* thread = new T(DB, std::forward<Args>(args)...);
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->start(QThread::LowPriority);
        return thread;
    }

protected:
    explicit TDBThread(TDatabase* DB) : FDB(DB) {}
    TDatabase* FDB;
};

// The description a new program database carries from its first step on
// (RDB$DATABASE), so that a file the program began to make is known as its
// own even when its tables are missing.
extern const QString DatabaseCreationMarker;
// The work name of a creation: "." + the target's file name + ".creating-"
// + eight upper-case hexadecimal digits, in the target's folder. Hidden and
// without the database extension, no open path or file list takes it up.
extern const QString CreationWorkInfix;
QString CreationWorkFileName(const QString& Target);
bool IsCreationWorkFile(const QString& FileName);
// Removes the work files in Folder that no attachment holds (left by a
// creation that was killed); answers how many.
int RemoveCreationLeftovers(const QString& Folder);

// A login written as a quoted identifier: in double quotes, a double quote
// inside doubled, so the name keeps its case and cannot end the identifier.
QString QuotedLogin(const QString& UserName);

// The login the program uses for the database it opens now.
struct TDatabaseLogin {
    QString UserName;
    QString Password;
};
TDatabaseLogin CurrentLogin();
void SetCurrentLogin(const TDatabaseLogin& login);
// Fills the current login for a file: SYSDBA for a local file; for a
// server database the saved login when it has a password, else the login
// dialog (its user upper-cased and saved, its password saved when asked).
// False when the user cancelled.
bool LoginForFile(const QString& FileName);

// The message boxes of the open: a box on the user-interface thread, an
// exception with the text elsewhere. Returns the button pressed.
int ShowOpenMessage(const QString& Text, const QString& Caption, int Flags);
// The engine's messages that have a text of the program's own: the lock
// manager's failure, an unknown login, a file another process has
// attached, and a damaged file (empty, cut short, not a database, pages
// that cannot be read), which says what is wrong and what the user can do;
// the engine's own text follows for whoever looks further. FileName (the
// file being opened) names the file where the message does not.
QString TranslateOpenError(const QString& Message, const QString& FileName = QString());

// Puts a server database into single-user shutdown (only one attachment,
// of its owner or an administrator) or brings it online again, through the
// services manager; no attachment of DB may be open meanwhile.
void SetSingleUserShutdown(TDB& DB, bool Single);
// The engine's shutdown mode of DB's database (0 online, 2 single-user).
int DatabaseShutdownMode(TDB& DB);

// Whether output of the services manager reports a failure: one of its lines
// (an answer may carry several) begins with an error mark or with the
// engine's "Exiting before completion".
bool ServiceOutputFails(const QString& Output);
// The work names of backups and restores: "." + the target's file name +
// Infix + eight upper-case hexadecimal digits, beside the target (a backup's
// is a folder holding the copy under the target's name). Hidden and without
// the database extension, so no list of copies counts them.
extern const QString BackupWorkInfix;
extern const QString RestoreWorkInfix;
QString MaintenanceWorkFileName(const QString& Target, const QString& Infix);
bool IsMaintenanceWorkFile(const QString& FileName);
// Removes what a killed backup, restore or optimisation of the local
// database DBPath left (work files no process holds, the optimisation's
// backup copy); answers how many files went.
int RemoveMaintenanceLeftovers(const QString& DBPath);

// The rights of the user of the main database, which the user interface
// reads; published by an open with MainDatabase.
TDBRights ProgramRights();
void SetProgramRights(const TDBRights& rights);

// Hooks filled by the layers that own these operations.
// Restores a backup copy made by the program into RestoredName (true on
// success). By default TDatabase::RestoreFromFile; unset: a backup copy
// cannot be opened.
using TRestoreBackupHook =
    std::function<bool(TDatabase& db, const QString& BackupName, const QString& RestoredName)>;
void SetRestoreBackupHook(TRestoreBackupHook hook);
// Moves the completed to-dos older than Before to the trash. Unset: none.
using TTrashToDosHook = std::function<void(TDatabase& db, TDateTime Before, bool InTransaction)>;
void SetTrashToDosHook(TTrashToDosHook hook);

// Runs after a password change has set or removed the data password, so
// that secrets kept beside the data (sync profiles) move between their rows
// and the secret store. Unset: nothing runs.
using TRelocateSecretsHook = std::function<void(TDatabase& db)>;
void SetRelocateSecretsHook(TRelocateSecretsHook hook);

// One table of the data password change: the columns that identify a row,
// those read and written back, and an extra selection.
struct TReencipherTableRow {
    const char* Table;
    const char* Keys;
    const char* Columns;
    const char* Condition;
};
// The tables the change re-enciphers, in order; the last one (AIJournal)
// only when the database has it.
const std::vector<TReencipherTableRow>& ReencipherTables();
// Whether the database has the AI journal table, asked in a read
// transaction of its own.
bool AIJournalTableExists(TDB& DB);

// The statement lists of the user administration, in order.
// "delete from ContactFieldUserData where idUser=", … (32), each completed
// with the user number.
const QStringList& DelUserScript();
// Two statements per table with access masks (36), each formatted with the
// user's bit as a 64-bit number for both placeholders.
const QStringList& ClearAccessScript();
// The twelve before-update triggers the data-password change switches off.
const QStringList& UpdateTrigers();
// The history triggers it switches off with them.
const QStringList& HistoryTrigers();
