#pragma once
// The cloud's item links: per item kind a link table ("TaskLinks.csv" and
// the like) whose rows hold the links of the items' texts and their
// non-text links in remote form ("/" module word "/" remote id), the texts
// on the server carrying row numbers instead of URLs. TWDLinkList is one
// such table for one item worker's run; the link workers load it, turn the
// rows added in the run into remote form once the target kinds are paired
// and upload it.

#include "sync/davsync/BaseOwnCloudThread.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TSyncInfoList;
class TLinkList;

struct TWDLink {
    qint64 ID = 0;
    QString idItem; // the remote id of the item holding the link
    QString Link;   // local form while new in this run, remote once translated
    bool NonText = false;
    bool IsNew = false;
};

class TWDLinkList {
public:
    explicit TWDLinkList(QString DatabaseName) : FDatabaseName(std::move(DatabaseName)) {}

    const QString& DatabaseName() const { return FDatabaseName; }
    bool Changed() const { return FChanged; }
    qsizetype Count() const { return qsizetype(FItems.size()); }
    TWDLink* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }

    qsizetype IndexOfLink(const QString& idItem, qint64 ID) const;
    qsizetype IndexOfLink(const QString& idItem, const QString& Link) const;
    // The URL of row (idItem, ID), the short form made full; empty for none.
    QString GetLink(const QString& idItem, qint64 ID) const;
    // The row's number; a new row (random 63-bit number) when there is none.
    qint64 AddLink(const QString& idItem, const QString& Link, bool NonText);
    void DeleteLinks(const QString& idItem);
    void DeleteLinks(qint64 idItem) { DeleteLinks(QString::number(idItem)); }
    // Caption markup with row numbers as link targets made URLs again, and back.
    QString LoadLinksToURL(const QString& idItem, const QString& Text) const;
    QString LoadLinksToURL(qint64 idItem, const QString& Text) const { return LoadLinksToURL(QString::number(idItem), Text); }
    QString StoreURLToLinks(const QString& idItem, const QString& Text);
    QString StoreURLToLinks(qint64 idItem, const QString& Text) { return StoreURLToLinks(QString::number(idItem), Text); }

    void LoadFromFile(TBaseOwnCloudThread& Thread, const QString& FileName, bool Encrypt);
    // Uploads when changed, or when an older password was given in the run
    // (so the table ends up under the profile's password).
    void StoreToFile(TBaseOwnCloudThread& Thread, const QString& FileName, bool Encrypt);

    void LoadFromBytes(const QByteArray& Data);
    QByteArray ToBytes() const;

private:
    QString FDatabaseName;
    bool FChanged = false;
    std::vector<std::unique_ptr<TWDLink>> FItems;
};

// Downloads a link table while the item worker prepares its items.
class TWDLinksLoadThread : public TBaseOwnCloudThread {
public:
    TWDLinksLoadThread(TOwnCloudSyncThread& ThreadManager, TWDLinkList& Links, QString WDFileName, bool Encrypt);
    ~TWDLinksLoadThread() override { Finish(); }

protected:
    void ExecuteSync() override;

private:
    TWDLinkList& FLinks;
    QString FWDFileName;
    bool FEncrypt;
};

// The pairing lists the link workers translate through: those of the kinds
// run in this run once their stored events are signalled, else loaded from
// the database for this profile.
class TLinksSyncBaseThread : public TBaseOwnCloudThread {
public:
    explicit TLinksSyncBaseThread(TOwnCloudSyncThread& ThreadManager);
    ~TLinksSyncBaseThread() override;

    bool GetTaskSyncInfo(TSyncInfoList*& List);
    bool GetToDoSyncInfo(TSyncInfoList*& List);
    bool GetNoteSyncInfo(TSyncInfoList*& List);
    bool GetNoteTabSyncInfo(TSyncInfoList*& List);
    bool GetContSyncInfo(TSyncInfoList*& List);
    bool GetContGroupSyncInfo(TSyncInfoList*& List);
    bool GetPassSyncInfo(TSyncInfoList*& List);
    bool GetPassGroupSyncInfo(TSyncInfoList*& List);

protected:
    // By the kind's slot: 0 events ... 7 password groups.
    bool TakeSyncInfo(int Slot, TSyncInfoList*& List);
    TDB& OwnDB();

    std::unique_ptr<TDB> FDB;
    TSyncInfoList* FLists[8] = {};
    std::vector<std::unique_ptr<TSyncInfoList>> FLoaded;
};

class TWDLinksSyncThread : public TLinksSyncBaseThread {
public:
    TWDLinksSyncThread(TOwnCloudSyncThread& ThreadManager, TWDLinkList& Links, QString DatabaseName,
                       QString WDFileName, bool Encrypt);
    ~TWDLinksSyncThread() override { Finish(); }

protected:
    void ExecuteSync() override;

private:
    TWDLinkList& FLinks;
    QString FDatabaseName;
    QString FWDFileName;
    bool FEncrypt;
};

// Turns the remote links in the link rows of the items imported in this
// run (their local ids) into local form.
class TLinksSyncThread : public TLinksSyncBaseThread {
public:
    TLinksSyncThread(TOwnCloudSyncThread& ThreadManager, QStringList SyncIDs);
    ~TLinksSyncThread() override { Finish(); }

protected:
    void ExecuteSync() override;

private:
    // False when a pairing list could not be taken (the run stopped): the
    // links handled so far keep their new values.
    bool TranslateLinks(TLinkList& List);
    QStringList FSyncIDs;
};

// The module word of an item kind in remote links ("tasks", "notes", ...).
QString LinkModuleWord(int ItemType);
