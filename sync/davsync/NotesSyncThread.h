#pragma once
// The notes worker of a cloud run: the notes of the synchronised note trees
// against "Notes.csv" (hierarchy, rich titles, icons, order, flags, tags),
// then their pages against "NoteTabs.csv" and the files of the folder
// "Notes" (plain text, or the formatted text as HTML with its pictures
// inlined), all stored in one transaction. It starts the note trees, link
// and note attachments workers, and hands the ids it copied from the cloud
// to the link translation worker at the end.

#include "core/utils/DateTime.h"
#include "sync/davsync/BaseOwnCloudThread.h"
#include "sync/davsync/NoteSyncLoad.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <future>
#include <memory>
#include <unordered_map>
#include <vector>

class TNoteList;
class TNoteTab;
class TWDLinkList;
class TWDObject;
class TWebDAV;
struct TRVContent;

namespace CloudSync {
// One row of "Notes.csv".
struct TWDNote {
    qint64 ID = 0;
    qint64 idParent = 0;
    TDateTime LastChanged;
    QString Title; // the rich title
    bool IsPrivate = false;
    qint32 IconIndex = -2; // -2: no icon information
    qint32 idTree = 0;
    bool Expanded = false;
    qint32 Index = 0;
    bool ReadOnly = false;
    QString Tags;
};

// The change time that marks a page whose formatted file is an old ".rtf".
inline const TDateTime OldRTFMark = TDateTime(1.0);

// One row of "NoteTabs.csv" and its files in "Notes".
struct TWDNoteTab {
    qint64 ID = 0;
    qint64 idNote = 0;
    TDateTime LastChanged;
    QString Name;
    bool IsPrivate = false;
    qint32 Color = 0;
    qint32 Index = 0;
    bool ReadOnly = false;
    TWDObject* Text = nullptr;         // "<id>.txt"
    TWDObject* FormatedText = nullptr; // "<id>.html", else an old "<id>.rtf"
};

// The depth of a note row in its parent chain (0 at the top, and for a
// parent that no row names or a chain that loops).
int NoteDepth(const TWDNote& Record, const std::vector<std::unique_ptr<TWDNote>>& Records);
// NoteDepth of every row at once: each parent is found through one table of
// the rows by id (the last row of an id, as NoteDepth finds it), so the
// depths of thousands of rows cost no search through all of them.
std::unordered_map<const TWDNote*, int> NoteDepths(const std::vector<std::unique_ptr<TWDNote>>& Records);
} // namespace CloudSync

// Depth order of note item infos (parents first); the list's ObjectList is
// the vector of note rows.
int CompareNoteDepth(const CloudSync::TItemInfo* A, const CloudSync::TItemInfo* B,
                     const std::vector<std::unique_ptr<CloudSync::TWDNote>>& Records);

class TNotesSyncThread : public TBaseOwnCloudThread {
public:
    TNotesSyncThread(TOwnCloudSyncThread& ThreadManager, TSyncEvent& ItemsStoredEvent);
    ~TNotesSyncThread() override;

    TSyncInfoList* PartSyncInfo() const override { return FTabSyncInfo.get(); }

protected:
    void ExecuteSync() override;

private:
    // What the pages pass reads that needs nothing of the notes pass,
    // begun on helper threads with the run: the client on the folder
    // "Notes" with the folder's listing (the client is touched by nothing
    // else until the listing is taken), the table "NoteTabs.csv", and the
    // page rows with the page pairings on a connection of their own. Each
    // is waited for before it goes, the listing before the client.
    struct TPagesPrefetch {
        // The page pairings, read after the page rows on their connection
        // (the helper writes them until PairsRead is ready).
        std::unique_ptr<TSyncInfoList> Pairs;
        std::unique_ptr<TWebDAV> Client;
        std::future<TWDObject*> Listing;
        std::future<std::vector<std::unique_ptr<CloudSync::TWDNoteTab>>> Table;
        std::future<TSyncPageScan> Scan;
        std::future<void> PairsRead;
        // The helper keeps its connection: once the pages pass is through
        // (StorePairs true) it writes the new and changed page pairings
        // there while the tables go up, and commits them (CommitPairs true)
        // or rolls them back at the run's end. False for either ends it.
        std::promise<bool> StorePairs;
        std::promise<bool> CommitPairs;
        bool StoreDecided = false;
        bool CommitDecided = false;
        // The stamp of the page pairings that take none of their own.
        TDateTime PairStamp;
        // Ready once the pairings are committed, or with the helper's failure.
        std::future<void> Committed;
        // Ends with the helper; waited for before Pairs goes.
        std::future<void> Helper;
        // The decisions above, each made once.
        void DecideStore(bool Store);
        void DecideCommit(bool Commit);
        TPagesPrefetch();
        ~TPagesPrefetch();
    };
    // Starts the client's listing and the table's download.
    std::unique_ptr<TPagesPrefetch> PrefetchPages();
    // Starts the helper that reads the page rows and the page pairings on a
    // connection of its own and later stores there the pairings held back
    // for the end of the run.
    void StartPagesHelper(TPagesPrefetch& Prefetch, TDateTime LoadTime);
    // The pages of the reconciled notes against their table and files;
    // stores every note with its pages and their pairings in the caller's
    // transaction 1, but for the pairings of rows whose cloud note row is
    // new this run (NoteRowWaits), which wait for the notes' table.
    void SyncNoteTabs(TDB& DB, TNoteList& Notes, TSyncInfoList& TabSyncInfo, TSyncInfoList& NoteSyncInfo,
                      TWDLinkList& Links, QStringList& SyncIDs, TPagesPrefetch& Prefetch,
                      const TSyncNoteRows* Light, const std::function<void(std::vector<qint64>)>& ReadNotes,
                      const std::function<bool(qint64 CloudNote)>& NoteRowWaits);
    // The page files on their way up or down in one pages pass, and what
    // their copies translate ids through.
    struct TPageTransfers;
    // Local page to its cloud row and files (the uploads are queued).
    void UploadPage(TPageTransfers& Transfers, TNoteTab& Page, CloudSync::TWDNoteTab& Row);
    // Cloud row to the local page; its files are queued for download.
    void DownloadPage(TPageTransfers& Transfers, const CloudSync::TWDNoteTab& Row, TNoteTab& Page);
    // Makes the missing folder of the page files; answers it as listed.
    TWDObject* MakePagesFolder(TWebDAV& Client, const QString& Name, const QString& FolderURL);
    // The downloaded files into the pages, once every transfer ended.
    void ConvertDownloads(TPageTransfers& Transfers, TSyncInfoList& TabSyncInfo);
    // The notes' side of the reconcile pass (rows against notes).
    struct TNotesPass;
    // One run of the worker, along its steps.
    struct TRun;
    // The pages' side of the reconcile pass (rows against pages), stored
    // inside the notes' store.
    struct TPagesPass;
    // The hidden editor's document, made on first use on this thread.
    TRVContent& RichView();

    std::unique_ptr<TSyncInfoList> FTabSyncInfo;
    // The stamps of the notes as the run read them, for the store in the
    // pages pass; set while a run goes on.
    CloudSync::TLoadedStamps* FNoteStamps = nullptr;
    TSyncEvent& FItemsStoredEvent;
    // No form: the document engine needs no window.
    void* FForm = nullptr;
    std::unique_ptr<TRVContent> FRichView;
    std::unique_ptr<TDB> FDB;
};

std::vector<std::unique_ptr<CloudSync::TWDNote>> ReadNotes(const QByteArray& Data);
QByteArray WriteNotes(const std::vector<const CloudSync::TWDNote*>& Rows);
std::vector<std::unique_ptr<CloudSync::TWDNoteTab>> ReadNoteTabs(const QByteArray& Data);
QByteArray WriteNoteTabs(const std::vector<const CloudSync::TWDNoteTab*>& Rows);

void RegisterNotesWorker();
