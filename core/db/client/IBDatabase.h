#pragma once
// One attachment to a Firebird database. Keeps the database name and the
// connection parameters, builds the parameter block (DPB) from them, and is
// the one place where client call results of all components are examined
// (Call): a lost connection closes it by force and goes to OnConnectionLost.
// It carries the four hook slots that column encryption fills. A connection,
// with its transactions and statements, belongs to the thread that made it.

#include "core/db/client/GDSLibrary.h"
#include "core/db/client/IBError.h"
#include "core/db/client/IBTimer.h"
#include "core/platform/NotifyEvent.h"
#include "core/platform/StringList.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TIBBase;
class TIBDatabase;
class TIBTransaction;

// An event component registered with a connection; it registers its events
// after each connect and unregisters them before each disconnect.
class IIBEventNotifier {
public:
    virtual ~IIBEventNotifier() = default;
    virtual void RegisterEvents() = 0;
    virtual void UnRegisterEvents() = 0;
    virtual bool GetAutoRegister() const = 0;
};

using TIBFileName = QString;
using TIBDatabaseLoginEvent = std::function<void(TIBDatabase* Database, TStringList& LoginParams)>;
using TBufferOperationEvent = std::function<void(char* Buffer, qint32 BufSize)>;

// A built database parameter block with the character set it names.
struct TDPB {
    QByteArray Bytes;
    QString CharacterSet = QStringLiteral("NONE");
    int CharacterSetCodePage = 0;
};
// Builds the DPB of parameter lines. Raises the DPB client errors; text values
// over 255 bytes and blocks over 32,767 bytes raise client error 119.
TDPB BuildDPB(const QStringList& lines);
// 1-based code of a DPB name (without "isc_dpb_"), 0 when not in the list.
int DPBCodeOf(const QString& name);
// Windows code page number of a connection character set.
int CharacterSetToCodePage(const QString& characterSet);
constexpr int DPBNameCount = 85;

class TIBDatabase : public TObject {
public:
    TIBDatabase();
    ~TIBDatabase() override;
    TIBDatabase(const TIBDatabase&) = delete;
    TIBDatabase& operator=(const TIBDatabase&) = delete;

    // Connection state
    bool Connected() const { return FHandle != 0; }
    void SetConnected(bool value);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    const TIBFileName& DatabaseName() const { return FDBName; }
    void SetDatabaseName(const TIBFileName& value);
    TStringList& Params() { return FDBParams; }
    void SetParams(const QStringList& lines) { FDBParams.Assign(lines); }
    bool LoginPrompt() const { return FLoginPrompt; }
    void SetLoginPrompt(bool value) { FLoginPrompt = value; }
    TIBTransaction* DefaultTransaction() const { return FDefaultTransaction; }
    void SetDefaultTransaction(TIBTransaction* value);
    const QString& ServerType() const { return FServerType; }
    void SetServerType(const QString& value);
    int IdleTimer() const;
    void SetIdleTimer(int milliseconds);
    int SQLDialect() const { return FSQLDialect; }
    void SetSQLDialect(int value);
    int DBSQLDialect() const { return FDBSQLDialect; }
    bool AllowStreamedConnected() const { return FAllowStreamedConnected; }
    void SetAllowStreamedConnected(bool value) { FAllowStreamedConnected = value; }

    TNotifyEvent BeforeConnect;
    TNotifyEvent AfterConnect;
    TNotifyEvent BeforeDisconnect;
    TNotifyEvent AfterDisconnect;
    TIBDatabaseLoginEvent OnLogin;
    TNotifyEvent OnIdleTimer;
    TNotifyEvent OnDialectDowngradeWarning;
    TNotifyEvent AfterSQLRead;
    TNotifyEvent BeforeSQLWrite;
    TBufferOperationEvent AfterBufferRead;
    TBufferOperationEvent BeforeBufferWrite;
    TNotifyEvent OnConnectionLost;

    isc_db_handle Handle() const { return FHandle; }
    isc_db_handle* HandleAddress() { return &FHandle; }
    bool HandleIsShared() const { return FHandleIsShared; }
    bool IsReadOnly();
    TIBBase* SQLObjects(int index) const { return GetSQLObject(index); }
    int SQLObjectCount() const { return static_cast<int>(FSQLObjects.size()); }
    TIBTransaction* Transactions(int index) const { return GetTransaction(index); }
    int TransactionCount() const { return static_cast<int>(FTransactions.size()); }
    TIBTransaction* InternalTransaction() const { return FInternalTransaction.get(); }
    const QString& CharacterSet() const { return FCharacterSet; }
    int CharacterSetCodePage() const { return FCharacterSetCodePage; }
    QString DBParamByDPB(int Idx) const { return GetDBParamByDPB(Idx); }
    void SetDBParamByDPB(int Idx, const QString& Value);
    QString GetDBParamByDPB(int Idx) const;
    const QByteArray& DPB() const { return FDPB; }

    // Operations
    ISC_STATUS Call(ISC_STATUS ErrCode, bool RaiseError, TStatusVector& StatusVector);
    ISC_STATUS Call(ISC_STATUS ErrCode, bool RaiseError) { return Call(ErrCode, RaiseError, FStatusVector); }
    TStatusVector& StatusVector() { return FStatusVector; }
    void CheckActive();
    void CheckInactive();
    void CheckDatabaseName();
    void CreateDatabase();
    void DropDatabase();
    void ForceClose();
    bool TestConnected();
    void SetHandle(isc_db_handle value);
    void AddEventNotifier(IIBEventNotifier* notifier);
    void RemoveEventNotifier(IIBEventNotifier* notifier);
    int AddTransaction(TIBTransaction* tr);
    int FindTransaction(TIBTransaction* tr) const;
    TIBTransaction* FindDefaultTransaction() const;
    void RemoveTransaction(TIBTransaction* tr);
    void RemoveTransactions();
    TIBBase* GetSQLObject(int index) const;
    TIBTransaction* GetTransaction(int index) const;
    int IndexOfDBConst(const QString& st) const;
    IGDSLibrary* GDSLibrary();
    void CloseDataSets() {}
    // Catalogue queries and encryption passwords, in the internal transaction.
    void GetTableNames(QStringList& List, bool SystemTables);
    void GetFieldNames(const QString& TableName, QStringList& List);
    void EncryptionPassword(const QString& password, const QString& Encryption);
    void ColumnEncryptionPassword(const QString& password, const QString& tablename, const QString& column);
    void OnlineDump(const QList<QByteArray>& Files, const QList<qint32>& Sizes, bool Full, bool Overwrite);

    // Statement links; kept by TIBBase.
    int AddSQLObject(TIBBase* link);
    void RemoveSQLObject(TIBBase* link);
    void ClearCanTimeout() { FCanTimeout = false; }

private:
    void DoConnect();
    void DoDisconnect();
    bool Login();
    void CloseAttachment(bool Force);
    int ReadDBSQLDialect();
    void TimeoutConnection();

    QByteArray FHiddenPassword;
    int FDBSQLDialect = 1;
    int FSQLDialect = 3;
    bool FCanTimeout = true;
    std::vector<TIBBase*> FSQLObjects;
    std::vector<TIBTransaction*> FTransactions;
    TIBFileName FDBName;
    TStringList FDBParams;
    bool FDBParamsChanged = true;
    QByteArray FDPB;
    isc_db_handle FHandle = 0;
    bool FHandleIsShared = false;
    TIBTransaction* FDefaultTransaction = nullptr;
    std::unique_ptr<TIBTransaction> FInternalTransaction;
    TIBTimer FTimer{[this] { TimeoutConnection(); }};
    std::vector<IIBEventNotifier*> FEventNotifiers;
    bool FAllowStreamedConnected = true;
    IGDSLibraryPtr FGDSLibrary;
    QString FCharacterSet = QStringLiteral("NONE");
    int FCharacterSetCodePage = 0;
    QString FServerType;
    bool FLoginPrompt = true;
    bool FDestroying = false;
    TStatusVector FStatusVector{};
};
