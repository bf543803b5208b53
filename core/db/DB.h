#pragma once
// TDB: the connection object through which every part of the program reads
// and writes the program database. It owns one TIBDatabase and wraps it with
// a kept read transaction and a pool of 10 prepared read statements, two
// numbered write transactions with pools of 8 and 3 statements, one-value
// readers, a script and a batch runner, the connected user's rights, the
// masks new items get, the guard that hands the transactions to a running
// AI tool call, and a line in the SQL log for every step.
//
// A TDB belongs to one thread and has no lock: every other thread makes its
// own with CloneDB and frees it when it ends.

#include "core/db/ColumnCrypto.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
// Callers of the pooled statements set parameters and read columns.
#include "core/db/client/IBXSQLDA.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/platform/NotifyEvent.h"
#include "core/platform/StringList.h"
#include "core/platform/VexaError.h"
#include "core/utils/DateTime.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// The rights of the connected user, from a USERS row.
struct TDBRights {
    quint64 UserMask = 0;
    quint64 WriteAccessMask = 0;
    bool FullAccess = false;
    bool CategoryReadOnly = false;
    bool ContFieldReadOnly = false;
    bool NoteIconReadOnly = false;
    bool operator==(const TDBRights&) const = default;
};

// From the columns USERMASK, WRITEACCESSMASK, FULLACCESS, EDITCATEGORY,
// EDITCONTFIELD and EDITNOTEICON of a USERS row.
TDBRights MakeDBRights(quint64 UserMask, quint64 WriteAccessMask, qint32 FullAccess, qint32 EditCategory,
                       qint32 EditContField, qint32 EditNoteIcon);
// No USERS row for the login: no bits, read-only everywhere.
TDBRights NoDBRights();
// While a database is being opened and upgraded: writes everything.
TDBRights OpenDBRights();

// Refusals of the AI tool-call guard; the connection's state is unchanged.
class EAICallTransaction : public EVexaError {
public:
    using EVexaError::EVexaError;
};
class EAIContainerCreate : public EVexaError {
public:
    using EVexaError::EVexaError;
};
// A write transaction started again while the work of its caller is open
// (raised where NestedStartRaises is set; the open work is kept).
class ENestedTransaction : public EVexaError {
public:
    using EVexaError::EVexaError;
};

// A pooled statement. When it goes it makes the SQL log forget it as the
// last statement of the user-interface thread.
class TSQL : public TIBSQL {
public:
    using TIBSQL::TIBSQL;
    ~TSQL() override;

private:
    friend class TDB;
    // The "Prep" line of the SQL log this slot was last taken with, kept so
    // that taking it again for the same text does not clean the text anew.
    struct TPrepLine {
        bool Valid = false;
        // The text as asked for, and whether the connection's "#n " led it.
        QString SQLText;
        bool Prefixed = false;
        QString Line;
        QString Cleaned;
    };
    TPrepLine FPrepLine;
};

class TDB : public TObject {
public:
    TDB();
    ~TDB() override;
    TDB(const TDB&) = delete;
    TDB& operator=(const TDB&) = delete;

    // Life cycle and connection

    // Clears the data password and every cache, sets the connection name
    // from the file name and calls OpenDataBase.
    void Open(const QString& FileName);
    // "Open" in the SQL log, then connects the component.
    virtual void OpenDataBase();
    // Closes an open connection in order (by force when its local file is
    // gone), clears the connection name, the lost flag and the data
    // password. Never raises: a failure is logged.
    void Close();
    // "Close" in the SQL log; rolls back active write transactions, commits
    // the read transaction, disconnects ignoring any error.
    void CloseDataBase();
    // Reopens a lost connection whose component has no OnConnectionLost
    // handler ("Reopen" in the SQL log). Runs before every read and every
    // StartTransaction.
    void ReopenIfLost();

    // Reading. Values are passed as parameters (":P0", ":P1", ...) so that
    // the SQL texts stay constant and the pooled statements stay prepared.

    // A prepared statement of the read pool; the caller sets parameters,
    // executes, reads and closes it.
    TSQL* PrepareReadSQL(const QString& SQLText);
    // The same statement, executed: its cursor is on the first row.
    TSQL* ExecReadSQL(const QString& SQLText);
    // The first column of the first row; with no row 0, with a parameter -1.
    qint32 ReadFieldAsInteger(const QString& SQLText);
    qint32 ReadFieldAsInteger(const QString& SQLText, qint64 Param);
    qint64 ReadFieldAsInt64(const QString& SQLText);
    qint64 ReadFieldAsInt64(const QString& SQLText, qint64 Param);
    // Empty with no row.
    QString ReadFieldAsString(const QString& SQLText);
    QString ReadFieldAsString(const QString& SQLText, qint64 Param);
    // The text parameter of a prefix search (a LIKE comparison): the
    // pattern, beginning and "%", as SetPrefixParam binds it.
    QString ReadFieldAsString(const QString& SQLText, const QString& Param);
    QString ReadFieldAsUTF8String(const QString& SQLText);
    QString ReadFieldAsUTF8String(const QString& SQLText, qint64 Param);
    // Day serial 0 with no row.
    TDateTime ReadFieldAsDateTime(const QString& SQLText);
    TDateTime ReadFieldAsDateTime(const QString& SQLText, qint64 Param);
    // The first column of every row, joined by ",".
    QString ReadFieldAsCommaString(const QString& SQLText);

    // Writing, in transaction 1 (the ordinary one) or 2 (a single write
    // that must not disturb work open in 1).

    // Starts write transaction idTR. One left open by a failed statement
    // is rolled back first. One still holding a caller's work is never
    // discarded: the start is a nesting fault of the code, raised as
    // ENestedTransaction while NestedStartRaises is set (debug builds) and
    // otherwise logged, the open transaction going on.
    void StartTransaction(int idTR);
    static std::atomic<bool> NestedStartRaises;
    // Commits when active, then calls OnCommitTransaction. Raises the
    // engine's "connection lost to database" (and calls nothing) when the
    // connection was lost while the transaction was open.
    void CommitTransaction(int idTR);
    void RollbackTransaction(int idTR);
    bool InTransaction(int idTR);
    TSQL* PrepareWriteSQL(int idTR, const QString& SQLText);
    // Without InTransaction the statement runs in a transaction of its own,
    // started and committed here.
    TSQL* ExecWriteSQL(int idTR, const QString& SQLText, bool InTransaction);
    TSQL* ExecWriteSQL(int idTR, const QString& SQLText, qint64 Param, bool InTransaction);
    // Runs a script of statements ended by ";" ("SET TERM" changes the
    // terminator). NoShowError logs failing statements and goes on.
    void ExecSQLStrings(int idTR, const QString& SQLText, bool InTransaction, bool NoShowError);
    // Runs SQLText once for every value of the comma list SQLParams, the
    // value bound to every parameter.
    void ExecSQLBatch(int idTR, const QString& SQLText, const QString& SQLParams, bool InTransaction);
    // The same with values that stay for every row: parameters named P0 take
    // each value of the list, P1, P2, ... the values of FixedParams in order.
    // A parameter of any other name raises EListError before anything runs.
    void ExecSQLBatch(int idTR, const QString& SQLText, const QString& SQLParams, const QVariantList& FixedParams,
                      bool InTransaction);
    // Whether taking a statement from the pools writes its "Prep" line (on
    // by default). A batch that runs the same few statements for each of its
    // rows turns it off for its run; the switch itself leaves a line.
    void SetLogStatements(bool On);
    bool LogStatements() const { return FLogStatements; }
    // Frees the read transaction and then the read statements.
    void FreeReadPool();
    // Rolls back, frees the transaction and its pool, for 1 and then 2.
    void FreeWritePools();

    // Users and access

    void LoadRights();
    void ResetRights();
    const TDBRights& Rights();
    quint64 UserMask() { return Rights().UserMask; }
    quint64 WriteAccessMask() { return Rights().WriteAccessMask; }
    bool FullAccess() { return Rights().FullAccess; }
    bool CategoryReadOnly() { return Rights().CategoryReadOnly; }
    bool ContFieldReadOnly() { return Rights().ContFieldReadOnly; }
    bool NoteIconReadOnly() { return Rights().NoteIconReadOnly; }
    // The masks new items get from now on, until the next Open.
    void SetNewItemAccess(quint64 ReadAccess, quint64 WriteAccess);
    void GetNewItemAccess(quint64& ReadAccess, quint64& WriteAccess);
    void DefaultNewItemAccess(quint64& ReadAccess, quint64& WriteAccess);
    // One line: "db=local enc=0 conn=1 multi=0 user=1" and the like.
    QString DiagInfo();

    // AI tool calls: while one runs, the pipeline drives the transactions it
    // got here and every start, commit or rollback through the connection
    // is refused.

    void CheckAICall() const;
    void AIBeginCall();
    void AIEndCall();
    TIBTransaction* AIReadTransaction();
    TIBTransaction* AIWriteTransaction();
    void AICheckContainerCreate() const;
    void AIAddCreated(qint64 ID);
    std::vector<qint64> AICreatedIDs() const { return FAICreated; }
    bool AICallActive() const { return FAICallActive; }

    // Properties

    // "select ID from DBParams" on first use, then cached.
    qint32 idDB();
    void SetidDB(qint32 value) { FidDB = value; }
    TIBDatabase* DB() const { return FDB.get(); }
    bool Connected() const { return FDB->Connected(); }
    const QString& DatabaseName() const { return FDB->DatabaseName(); }
    // The name=value connection parameters ("User_Name", "Password", ...).
    TStringList& DBParams() { return FDB->Params(); }
    // The data password (empty without one) and the cipher choice of the
    // read side.
    const QByteArray& Password() const { return FReadPassword; }
    TABSCryptoAlgorithm CryptoAlg() const { return FReadCryptoAlg; }
    // Arms both sides with ciphers of the choice keyed from the 8-bit
    // password (DataPasswordBytes); an empty password disarms. A password
    // with a choice outside 0 to 7 raises EDataPassword and changes nothing,
    // as does a cipher that cannot be had (ECipherUnavailable).
    void SetPassword(const QByteArray& Password, TABSCryptoAlgorithm CryptoAlg);
    // One side's cipher (the previous one is freed). With a cipher the side
    // hangs its two handlers into the component, without one it clears them.
    void SetReadCipher(TProtectionRef<TCipher> Cipher);
    void SetWriteCipher(TProtectionRef<TCipher> Cipher);
    TCipher* ReadCipher() const { return FReadCrypto.get(); }
    TCipher* WriteCipher() const { return FWriteCrypto.get(); }
    // One value of DataSize bytes in place: enciphered with the write side,
    // deciphered with the read side; nothing without that side's cipher.
    void EncodeBuffer(void* Buffer, qint64 DataSize);
    void DecodeBuffer(void* Buffer, qint64 DataSize);
    // Enciphers a text parameter of a SELECT or DELETE compared with an
    // enciphered column (the write handler covers INSERT and UPDATE only);
    // nothing without a data password, for a null or for other types.
    void EncodeParam(TIBXSQLVAR& Param);
    // Positions (0 to 31) of fetched columns and of parameters that the
    // handlers leave alone while a table is enciphered anew.
    quint32 ReadNoCryptParams() const { return FReadNoCryptParams; }
    void SetReadNoCryptParams(quint32 Mask) { FReadNoCryptParams = Mask; }
    quint32 WriteNoCryptParams() const { return FWriteNoCryptParams; }
    void SetWriteNoCryptParams(quint32 Mask) { FWriteNoCryptParams = Mask; }
    // "select idUser from Users where Name=USER" on first use, then cached.
    qint32 UserID();
    // Access-mask mode: true for a connection to a database server.
    bool NetworkDB();
    void SetNetworkDB(bool value);
    // The connection's number in the SQL log (the first is 1).
    qint32 LogNo() const { return FLogNo; }
    // "" for a connection whose component has an OnConnectionLost handler,
    // else "#" LogNo and a blank.
    QString LogPrefix() const;
    bool Lost() const { return FLost; }
    // How often the server dropped this connection (every disconnect an
    // orderly close did not make).
    int LossCount() const { return FLossCount; }

    // Raised after every CommitTransaction, with this connection as sender.
    TNotifyEvent OnCommitTransaction;
    // Raised after a RollbackTransaction that ended an active transaction.
    TNotifyEvent OnRollbackTransaction;

    static constexpr int ReadPoolSize = 10;
    static constexpr int WritePool1Size = 8;
    static constexpr int WritePool2Size = 3;
    // The wait before a read step that failed with "I/O error" is repeated.
    static constexpr int IOErrorRetryMilliseconds = 3000;

protected:
    using TSQLPool = std::vector<std::unique_ptr<TSQL>>;

    // Creates the read transaction and pool on first use, starts the
    // transaction when inactive.
    TSQLPool& ReadPool();
    TIBTransaction* ReadTransaction();
    TIBTransaction* WriteTransaction(int idTR);
    TSQLPool& WritePool(int idTR);
    void Log(const QString& line) const;
    // "Prep " and SQLText in the SQL log, with the cleaned line `slot` keeps
    // when it was made for the same text; else the line is made and put in
    // `made` (true returned) for the slot the statement is taken from.
    bool LogPrep(const TSQL* slot, const QString& SQLText, TSQL::TPrepLine& made) const;
    // Runs a read step; an I/O error is logged and retried once after a pause.
    void RetryOnIOError(const std::function<void()>& step);
    // "Error " and the message, never raising.
    void LogFailure(const std::exception& e) const noexcept;

    qint32 FidDB = 0;
    std::unique_ptr<TIBDatabase> FDB;
    // Index 0 is the statement used last.
    TSQLPool FReadSQLs;
    std::unique_ptr<TIBTransaction> FReadTR;
    std::array<TSQLPool, 2> FWriteSQLs;
    std::array<std::unique_ptr<TIBTransaction>, 2> FWriteTR;
    QByteArray FReadPassword;
    QByteArray FWritePassword;
    TABSCryptoAlgorithm FReadCryptoAlg = craRijndael_128;
    TABSCryptoAlgorithm FWriteCryptoAlg = craRijndael_128;
    // Keyed once when armed; every value starts again from the vector.
    TProtectionRef<TCipher> FReadCrypto;
    TProtectionRef<TCipher> FWriteCrypto;
    TNoCryptMarkerMemo FNoCryptMemo;
    // Positions (0 to 31) of fetched columns and of parameters that the
    // enciphering hooks leave alone.
    quint32 FReadNoCryptParams = 0;
    quint32 FWriteNoCryptParams = 0;
    qint32 FUserID = 0;
    TDBRights FRights;
    bool FRightsLoaded = false;
    bool FNetworkDB = false;
    bool FNetworkDBKnown = false;
    quint64 FNewItemReadAccess = 0;
    quint64 FNewItemWriteAccess = 0;
    bool FNewItemAccessSet = false;
    bool FLost = false;
    bool FClosing = false;
    qint32 FLogNo = 0;
    // "#" FLogNo and a blank.
    QString FLogPrefixText;
    bool FAICallActive = false;
    bool FLogStatements = true;
    std::vector<qint64> FAICreated;
    // Losses counted, and the count each write transaction started at.
    int FLossCount = 0;
    std::array<int, 2> FWriteLossMark{};
    std::array<bool, 2> FWriteStarted{};
};

// Connection names: a local path, or a server, a colon and the path on the
// server ("srv:/data/x.vexa", "srv/3051:/data/x.vexa").

// The connection name of a database file; unchanged on Linux, which has no
// drive letters or mapped network drives.
QString DBNameFromFileName(const QString& FileName);
// The connection name of a server path written as a drive share
// ("\\host\C\path" gives "host:C:\path"); any other text unchanged.
QString ServerDatabaseName(const QString& Login);
// The text before the first colon (after the closing bracket of an IPv6
// address), empty when the colon is missing or is the first or second
// character (a path with a drive letter).
QString ExtractDBServer(const QString& DBName);
// The text after that colon, else the whole name.
QString ExtractDBPath(const QString& DBName);
// A new, open connection to the same database with the same login and data
// password; the caller owns it. An error of the open propagates.
std::unique_ptr<TDB> CloneDB(TDB& Source);
// The same from what was read off a connection earlier, for a thread that
// opens its copy after the source may have gone.
std::unique_ptr<TDB> CloneDB(const QString& DatabaseName, const QStringList& Params, const QByteArray& Password,
                             TABSCryptoAlgorithm CryptoAlg);

// The diagnostic line of a connection, from its parts: "db=" kind " enc=" e
// " conn=" c " multi=" 0/1/? " user=" n/?. networkDB -1 means not known yet;
// userID 0 means not read yet. onNetworkFileSystem is asked for the path of
// a local connection.
QString DBDiagInfoText(const QString& DatabaseName, bool Enciphered, bool Connected, int NetworkDB,
                       qint32 UserID, const std::function<bool(const QString& path)>& OnNetworkFileSystem);
// Whether a statfs file system type is a network one (NFS, SMB, CIFS).
bool IsNetworkFileSystemType(qint64 fsType);
// Whether the file (or, when it does not exist, its folder) lies on one.
bool IsOnNetworkFileSystem(const QString& path);

// The connection whose DiagInfo line error reports carry (the program
// database); none clears it. A connection being destroyed clears itself.
void SetDiagInfoDatabase(TDB* db);

// What the item editors chose last, process-wide: the read mask (all bits at
// start) and the "read only" tick (off at start). New items on a server
// connection get them by default.
quint64 ItemEditorLastReadAccess();
void SetItemEditorLastReadAccess(quint64 mask);
bool ItemEditorLastReadOnly();
void SetItemEditorLastReadOnly(bool readOnly);
