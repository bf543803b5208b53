#pragma once
// Sync profiles: one configured synchronisation of the current user with an
// outside service (a row of THREADS through ThreadView). The credentials of
// a profile never lie in the clear in the database: with a data password
// the row carries them enciphered by the column encryption, without one
// they live in the secret store and the row keeps them empty.

#include "core/items/SyncInfo.h"
#include "core/platform/StringList.h"
#include "core/utils/DateTime.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TDB;
class TSQL;
class TThreadParam;
class TThreadParamList;

enum TSyncDirection : quint8 { sd2Way = 0, sdFromVexa = 1, sdToVexa = 2 };

// Bits of TThreadRuns.
enum TThreadRun : quint8 { trOnStart = 1, trOnExit = 2 };
using TThreadRuns = quint8;

// The sync framework stops a profile's running threads through this; it
// takes its running-thread lock itself. Nothing installed: nothing happens.
void SetStopSyncThreadHook(std::function<void(qint32 idThread)> Hook);
void StopSyncThread(qint32 idThread);

// The Params keys (and "Password", the login's) whose values are secrets.
const QStringList& SyncProfileSecretKeys();

// The name=value lines of a profile: putting a line's own text back, or a
// value that is already there, is no change.
class TThreadParamLines : public TStringList {
public:
    void Put(qsizetype index, const QString& line);
    void SetValue(const QString& name, const QString& value);
    void Assign(const QStringList& lines);
};

class TThreadParam {
public:
    explicit TThreadParam(TThreadParamList* List);
    ~TThreadParam();
    TThreadParam(const TThreadParam&) = delete;
    TThreadParam& operator=(const TThreadParam&) = delete;

    TThreadParamList* List() const { return FList; }
    qint32 idThreadParam() const { return FidThreadParam; }
    void SetidThreadParam(qint32 Value) { FidThreadParam = Value; }
    TDateTime LastChanged() const { return FLastChanged; }
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }

    TSyncType SyncType() const { return FSyncType; }
    void SetSyncType(TSyncType Value);
    const QString& Name() const { return FName; }
    void SetName(const QString& Value);
    const QString& URL() const { return FURL; }
    void SetURL(const QString& Value);
    // The stored set less the kinds whose module is switched off.
    TItemTypes ItemTypes() const;
    TItemTypes StoredItemTypes() const { return FItemTypes; }
    void SetItemTypes(TItemTypes Value);
    const QString& Login() const { return FLogin; }
    void SetLogin(const QString& Value);
    const QString& Password() const { return FPassword; }
    void SetPassword(const QString& Value);
    TThreadParamLines& Params() { return FParams; }
    const TThreadParamLines& Params() const { return FParams; }
    TThreadRuns Run() const { return FRun; }
    void SetRun(TThreadRuns Value);
    qint32 RunEvery() const { return FRunEvery; }
    void SetRunEvery(qint32 Value);
    TSyncDirection Direction() const { return FDirection; }
    void SetDirection(TSyncDirection Value);
    bool DeleteItems() const { return FDeleteItems; }
    void SetDeleteItems(bool Value);

    // Writes a modified profile (update, else insert). Without a data
    // password the secrets go to the secret store first: a refusal
    // (ESecretStoreError) leaves the row as it was.
    void Store(bool InTransaction);

private:
    friend class TThreadParamList;
    void Stamp();
    void LoadFromSQL(TSQL& Query);
    // The secret store's section of this profile.
    QString SecretSection() const;
    void FillSecretsFromStore(bool HasPasswordPart);
    void WriteSecretsToStore();
    void WriteSecretsToStore(const QString& File);
    void RemoveSecretsFromStore();

    TThreadParamList* FList;
    qint32 FidThreadParam = 0;
    TDateTime FLastChanged;
    bool FModified = false;
    TSyncType FSyncType = stUnknown;
    QString FName;
    QString FURL;
    TItemTypes FItemTypes = 0;
    QString FLogin;
    QString FPassword;
    TThreadParamLines FParams;
    TThreadRuns FRun = 0;
    qint32 FRunEvery = 0;
    TSyncDirection FDirection = sd2Way;
    bool FDeleteItems = true;
    bool FLoading = false;
    // Some secret of the loaded row came from the secret store.
    bool FSecretsInStore = false;
};

class TThreadParamList {
public:
    explicit TThreadParamList(TDB& DB);
    ~TThreadParamList();
    TThreadParamList(const TThreadParamList&) = delete;
    TThreadParamList& operator=(const TThreadParamList&) = delete;

    static const QString LoadFields;

    TDB& DB() const { return *FDB; }
    qsizetype Count() const { return qsizetype(FItems.size()); }
    TThreadParam* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    TThreadParam* operator[](qsizetype Index) const { return Get(Index); }
    void Clear() { FItems.clear(); }

    qsizetype IndexOfParam(qint32 ID) const;
    TThreadParam* FindParam(qint32 ID) const;
    TThreadParam* AddNew();

    void LoadAll();
    void Load(qint32 ID);
    void Store(bool InTransaction);
    // Deletes the profile, what it created and its secrets; false when the
    // identifier is not in the list.
    bool DeleteParam(qint32 ID);
    // Stores every profile again, so the secrets move to where the
    // database's data password now wants them (row or secret store).
    void RelocateSecrets();
    // Files the secrets the loaded profiles keep in the secret store under
    // the store's file of database idDB as well, for a database about to
    // take that identifier; the current file keeps its entries.
    void CopySecretsTo(qint32 idDB);

    static QString GetSyncTypeName(TSyncType SyncType);

    // The secret store's file of this database.
    QString SecretFile();
    static QString SecretFileOf(qint32 idDB);
    // The Firebird login, part of the secret store's section.
    QString FirebirdLogin();

private:
    void LoadQuery(TSQL& Query);

    TDB* FDB;
    QString FFirebirdLogin;
    std::vector<std::unique_ptr<TThreadParam>> FItems;
};
