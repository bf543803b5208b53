#pragma once
// The services manager components: an attachment to the services manager of
// the embedded engine or of a server, one administrative action at a time
// (backup, restore, validation, server properties) and the reading of the
// action's text output. Each operation of the program makes its own
// component, uses it on one thread and frees it (which detaches).

#include "core/db/client/IBError.h"
#include "core/platform/NotifyEvent.h"
#include "core/platform/StringList.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <ibase.h>
#include <initializer_list>
#include <memory>
#include <vector>

class IGDSLibrary;
using IGDSLibraryPtr = std::shared_ptr<IGDSLibrary>;

// A set of the members of a small enumeration; a member's position is its bit.
template <class E> class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> members) {
        for (E e : members)
            FBits |= Bit(e);
    }
    static constexpr TSet FromBits(quint32 bits) {
        TSet s;
        s.FBits = bits;
        return s;
    }
    constexpr bool Has(E e) const { return (FBits & Bit(e)) != 0; }
    void Include(E e) { FBits |= Bit(e); }
    void Exclude(E e) { FBits &= ~Bit(e); }
    constexpr quint32 Bits() const { return FBits; }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr bool operator==(const TSet&) const = default;

private:
    static constexpr quint32 Bit(E e) { return 1u << static_cast<int>(e); }
    quint32 FBits = 0;
};

enum class TProtocol : quint8 { TCP = 0, SPX = 1, NamedPipe = 2, Local = 3 };

enum class TBackupOption {
    IgnoreChecksums,
    IgnoreLimbo,
    MetadataOnly,
    NoGarbageCollection,
    OldMetadataDesc,
    NonTransportable,
    ConvertExtTables
};
using TBackupOptions = TSet<TBackupOption>;

enum class TRestoreOption {
    DeactivateIndexes,
    NoShadow,
    NoValidityCheck,
    OneRelationAtATime,
    Replace,
    CreateNewDB,
    UseAllSpace,
    ValidationCheck
};
using TRestoreOptions = TSet<TRestoreOption>;

enum class TValidateOption {
    LimboTransactions,
    CheckDB,
    IgnoreChecksum,
    KillShadows,
    MendDB,
    SweepDB,
    ValidateDB,
    ValidateFull
};
using TValidateOptions = TSet<TValidateOption>;

enum class TPropertyOption { Database, License, LicenseMask, ConfigParameters, Version, DBAlias };
using TPropertyOptions = TSet<TPropertyOption>;

enum class TTransactionGlobalAction { CommitGlobal, RollbackGlobal, RecoverTwoPhaseGlobal, NoGlobalAction };
enum class TTransactionState { LimboState, CommitState, RollbackState, UnknownState };
enum class TTransactionAdvise { CommitAdvise, RollbackAdvise, UnknownAdvise };
enum class TTransactionAction { CommitAction, RollbackAction };

struct TDatabaseInfo {
    qint32 NoOfAttachments = 0;
    qint32 NoOfDatabases = 0;
    QStringList DbName;
    void Clear() { *this = TDatabaseInfo(); }
};

struct TVersionInfo {
    QString ServerVersion;
    QString ServerImplementation;
    qint32 ServiceVersion = 0;
    void Clear() { *this = TVersionInfo(); }
    // Whether the server version is at least Minimum ("11.0"); a component
    // the server version lacks counts as 0. Raises before the version was
    // fetched.
    bool IsMinimumVersion(const QString& Minimum) const;
};

struct TConfigFileData {
    std::vector<qint32> ConfigFileKey;
    std::vector<qint32> ConfigFileValue;
};

struct TConfigParams {
    TConfigFileData ConfigFileData;
    QStringList ConfigFileParams;
    QString BaseLocation;
    QString LockFileLocation;
    QString MessageFileLocation;
    QString SecurityDatabaseLocation;
    void Clear() { *this = TConfigParams(); }
};

struct TIBAliasInfo {
    QString Alias;
    QString DBPath;
};

struct TLimboTransactionInfo {
    bool MultiDatabase = false;
    qint32 ID = 0;
    QString HostSite;
    QString RemoteSite;
    QString RemoteDatabasePath;
    TTransactionState State = TTransactionState::UnknownState;
    TTransactionAdvise Advise = TTransactionAdvise::UnknownAdvise;
    TTransactionAction Action = TTransactionAction::CommitAction;
};

// Services parameter block codes used by the components.
namespace SPB {
constexpr int Version = 2;
constexpr int UserName = 28;
constexpr int Password = 29;
constexpr int DBName = 106;
constexpr int Verbose = 107;
constexpr int Options = 108;
} // namespace SPB

// The attach parameter table: its 15 rows (1-based), how a row is sent.
enum class TSPBKind { Text, Number, Refused };
struct TSPBParam {
    const char* Name;
    int Code;
    TSPBKind Kind;
};
constexpr int SPBParamCount = 15;
const TSPBParam& SPBParam(int Index);
// The attach block of parameter lines (name=value): version bytes 2, 2 and
// one item per line. Raises client error 88 for a refused name, 89 for an
// unknown one, 119 for a text over 255 bytes.
QByteArray BuildServiceAttachBlock(const QStringList& Params);

// The login prompt a service without OnLogin uses (the user interface may
// install another); false: refused.
using TServiceLoginPrompt =
    std::function<bool(const QString& ServerName, QString& UserName, QString& Password)>;
void SetServiceLoginPrompt(TServiceLoginPrompt prompt);

class TIBCustomService : public TObject {
public:
    TIBCustomService();
    ~TIBCustomService() override;
    TIBCustomService(const TIBCustomService&) = delete;
    TIBCustomService& operator=(const TIBCustomService&) = delete;

    const QString& ServerName() const { return FServerName; }
    void SetServerName(const QString& value);
    TProtocol Protocol() const { return FProtocol; }
    void SetProtocol(TProtocol value);
    TStringList& Params() { return FParams; }
    void SetParams(const QStringList& lines) { FParams.Assign(lines); }
    bool LoginPrompt() const { return FLoginPrompt; }
    void SetLoginPrompt(bool value) { FLoginPrompt = value; }
    std::function<void(TIBCustomService* Sender, TStringList& LoginParams)> OnLogin;
    TNotifyEvent OnAttach;
    const QString& ServerType() const { return FServerType; }
    void SetServerType(const QString& value);

    bool Active() const { return FHandle != 0; }
    void SetActive(bool value);
    isc_svc_handle Handle() const { return FHandle; }

    void Attach();
    void Detach();

    QString GetServiceParamBySPB(int Index) const;
    void SetServiceParamBySPB(int Index, const QString& Value);

    // The block the last attach sent (tests and diagnostics).
    const QByteArray& AttachBlock() const { return FSPB; }
    // The service name by protocol ("service_mgr", "host:service_mgr", ...).
    QString ServiceName() const;

    // Called after ServerName changes.
    virtual void ServerChanged() {}

protected:
    IGDSLibrary* Library();
    // Runs the query of the items set with SetQueryParams; the answer is in
    // the output buffer. Raises 93 for empty items, the engine's error else.
    void InternalServiceQuery();
    void SetQueryParams(const QByteArray& items) { FQueryParams = items; }
    void CheckActive() const;
    void CheckInactive() const;
    [[noreturn]] void RaiseServiceError();

    // Answer parsing; a read outside the answer or of another form is client
    // error 95. Pos moves past what was read.
    qint32 ParseInteger(int& Pos) const;
    QString ParseString(int& Pos) const;
    QByteArray ParseBytes(int& Pos) const;
    quint8 ByteAt(int Pos) const;
    void ExpectByte(int Pos, int Value) const;

    int BufferSize() const { return FBufferSize; }
    void SetBufferSizeValue(int value);

    TStatusVector FStatusVector{};
    isc_svc_handle FHandle = 0;
    std::vector<char> FOutputBuffer;
    int FOutputLength = 0; // bytes of the buffer the last answer may use

private:
    bool Login();

    QString FServerName;
    TProtocol FProtocol = TProtocol::Local;
    TStringList FParams;
    bool FLoginPrompt = true;
    QString FServerType;
    IGDSLibraryPtr FGDSLibrary;
    QByteArray FSPB;
    bool FParamsChanged = true;
    QByteArray FQueryParams;
    int FBufferSize = 32000;
};

class TIBControlService : public TIBCustomService {
public:
    // Raises 90 when detached, then PrepareStart, then the start.
    virtual void ServiceStart();
    bool IsServiceRunning();
    // The start block the last start sent (tests and diagnostics).
    const QByteArray& LastStartBlock() const { return FLastStartBlock; }

    // Start block items: a text carries its byte length in 16 bits (an
    // empty text is left out, one over 65,535 bytes is refused); a number
    // is 32 bits little-endian; a flag is its code alone.
    void AddStartByte(int Code);
    void AddStartText(int Code, const QString& Text);
    void AddStartNumber(int Code, qint32 Value);
    const QByteArray& StartParams() const { return FStartParams; }

protected:
    virtual void PrepareStart() {}
    // Starts with the block as it is; raises 94 when empty.
    void InternalServiceStart();
    void ClearStartParams() { FStartParams.clear(); }
    // The file lines of a backup or restore: a name, or name=size (the size
    // goes as number SizeCode).
    void AddFileLines(const QStringList& Lines, int NameCode, int SizeCode);

private:
    QByteArray FStartParams;
    QByteArray FLastStartBlock;
};

class TIBControlAndQueryService : public TIBControlService {
public:
    int BufferSize() const { return TIBCustomService::BufferSize(); }
    void SetBufferSize(int value) { SetBufferSizeValue(value); }
    bool Eof() const { return FEof; }
    // The next line of the action's output; empty at its end.
    QString GetNextLine();
    QByteArray GetNextChunk();
    int Action() const { return FAction; }

protected:
    void SetServiceStartAction(int action) {
        FAction = action;
        FEof = false;
    }

private:
    bool FEof = false;
    int FAction = 0;
};

class TIBBackupRestoreService : public TIBControlAndQueryService {
public:
    bool Verbose = false;
};

class TIBBackupService : public TIBBackupRestoreService {
public:
    QString DatabaseName;
    TBackupOptions Options;
    QStringList BackupFile;
    qint32 BlockingFactor = 0;
    void SetBackupFile(const QStringList& lines) { BackupFile = lines; }
    // The engine's online dump (servers from version 11.0).
    void OnlineDump(bool Overwrite);

protected:
    void PrepareStart() override;
};

class TIBRestoreService : public TIBBackupRestoreService {
public:
    QStringList DatabaseName;
    QStringList BackupFile;
    TRestoreOptions Options{TRestoreOption::CreateNewDB};
    qint32 PageSize = 4096;
    qint32 PageBuffers = 0;
    QString EUAUserName;
    QString EUAPassword;
    void SetBackupFile(const QStringList& lines) { BackupFile = lines; }
    void SetDatabaseName(const QStringList& lines) { DatabaseName = lines; }
    // The wire value of a set of restore options.
    static quint32 OptionsValue(TRestoreOptions Options);

protected:
    void PrepareStart() override;
};

class TIBValidationService : public TIBControlAndQueryService {
public:
    QString DatabaseName;
    TValidateOptions Options;
    TTransactionGlobalAction GlobalAction = TTransactionGlobalAction::CommitGlobal;
    void SetDatabaseName(const QString& value) { DatabaseName = value; }

    void FetchLimboTransactionInfo();
    void FixLimboTransactionErrors();
    int LimboTransactionInfoCount() const { return int(FLimbo.size()); }
    const TLimboTransactionInfo* GetLimboTransactionInfo(int index) const {
        return index >= 0 && index < int(FLimbo.size()) ? &FLimbo[size_t(index)] : nullptr;
    }

protected:
    void PrepareStart() override;

private:
    std::vector<TLimboTransactionInfo> FLimbo;
};

class TIBServerProperties : public TIBControlService {
public:
    TPropertyOptions Options;
    const TDatabaseInfo& DatabaseInfo() const { return FDatabaseInfo; }
    const TVersionInfo& VersionInfo() const { return FVersionInfo; }
    const TConfigParams& ConfigParams() const { return FConfigParams; }
    int AliasCount() const { return int(FAliasInfos.size()); }
    const TIBAliasInfo* GetAliasInfo(int index) const {
        return index >= 0 && index < int(FAliasInfos.size()) ? &FAliasInfos[size_t(index)] : nullptr;
    }

    void Fetch();
    void FetchDatabaseInfo();
    void FetchConfigParams();
    void FetchVersionInfo();
    void FetchAliasInfo();
    void AddAlias(const QString& Alias, const QString& DBPath);
    void DeleteAlias(const QString& Alias);
    void ServerChanged() override;

private:
    TDatabaseInfo FDatabaseInfo;
    TVersionInfo FVersionInfo;
    TConfigParams FConfigParams;
    std::vector<TIBAliasInfo> FAliasInfos;
};
