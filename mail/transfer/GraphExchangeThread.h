#pragma once
// TExchangeThread: one worker of a Microsoft Graph account's action queue
// (an account of incoming protocol 2). It owns a Graph client and a database
// connection, shares the account's access token with the other workers
// through its manager, mirrors the folder tree, synchronises folders'
// messages by delta queries and carries the user's changes to the server.
// Owned by its TIMAPThreadManager.

#include "core/db/WriteTransaction.h"
#include "mail/transfer/SyncThread.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include "core/utils/DateTime.h"

#include <exception>
#include <future>
#include <optional>

struct TGraphReconcile;
struct TGraphListing;

class TIMAPThreadManager;
class TMailAccount;
class TMailFolder;
class TMailRuleList;
class TMessage;
class TMessageEmailBatch;
class TMessageList;
class TOCMailMessage;
class TOutlookCom;
class QJsonObject;

// The IMAP flag set of a server message: seen when read, flagged when its
// follow-up flag is set.
quint8 GraphMessageFlags(const TOCMailMessage& Msg);
// The message's "Date: " header, else its creation time.
TDateTime GraphMessageDate(const TOCMailMessage& Msg);

// Where the last folder synchronisation that stored a first listing as it
// came spent its time on its worker's thread (any worker of any account),
// in seconds: for diagnostics.
struct TGraphSyncSplit {
    double Total = 0;    // the listing and what follows it up to the end
    double Waiting = 0;  // for the listing's pages
    double Handling = 0; // building and storing the pages' messages
    double Flush = 0;    // the last batch and the token after the listing
    int Pages = 0;
    int Prefetched = 0;
};
TGraphSyncSplit GraphLastSyncSplit();

class TExchangeThread : public TSyncThread {
public:
    TExchangeThread(TDB& DB, qint64 idAccount, TIMAPThreadManager& Manager);
    ~TExchangeThread() override;

    // The Graph id of a local folder from its pairing row; empty when unpaired.
    QString GetFolderGraphID(qint64 idFolder);
    // The folder's own pairing text (Graph id, then its delta token).
    QString ReadFolderPairing(qint64 idFolder);
    // The Graph id of a local message: the loaded row, else any stored row
    // of the account; empty when none.
    QString GetMessageGraphID(qint64 idMessage);

    TOutlookCom& OutlookCom() { return *FOutlookCom; }
    TIMAPThreadManager& Manager() { return *FManager; }

    // Action routines.
    void SyncFolders();
    void SyncFolder();
    // The folder's first reads and the status of its run; null when the
    // folder is gone.
    TMailFolder* StartFolderSync(qint64 idFolder, bool& Prepared);
    void RenameFolder();
    void ChangeFlags();
    void MoveMessages();
    void ChangeFlagsAndMoveMessages(bool Read);
    void AppendMessage();
    void LoadMessageBody();
    void LoadMessageSync();

    // Stores one server message of the folder being synchronised.
    void StoreGraphMessage(TOCMailMessage& Msg, bool Full, bool QueueBody);
    // Index in FMessages of the unpaired local copy of Msg (Message-ID,
    // sender and creation minute); -1 when none.
    qsizetype FindLocalMatch(TOCMailMessage& Msg);

    // Tests: the tokens this worker last used.
    QString OutlookAccessToken() const;

    TIMAPThreadManager* FManager;
    std::unique_ptr<TOutlookCom> FOutlookCom;
    QString FOutlookAccessToken;
    qint32 FSyncType = 0;

protected:
    void Execute() override;

private:
    bool Connect(int& Failures, QDateTime& LastReload, TDateTime& LastChanged);
    void RunAction();
    TDateTime StoredLastChanged(bool* Exists = nullptr);
    bool CreateServerFolder(TMailFolder& Folder, bool& Changed);
    void OnMessageReceived(TOCMailMessage& Item);
    void MoveRowTo(qsizetype Row, qint64 idFolder, const QString& NewGraphID);
    void RuleCopyMessage(TMessage& Message, qint64 ToFolder);
    void RuleUpdate(TMessage& Message, const char* Name, const QJsonObject& JSON);
    QString TargetGraphID(qint64 idFolder);
    void MoveWithBody(const QString& IDs, qint64 Target, const QJsonObject* Body);
    void LoadBody(const QString& GraphID, qint64 idMessage);
    bool SpamNeedsBody(const TOCMailMessage& Msg) const;
    void RuleLoadMessage(TMessage& Message);
    void DeleteLocalMessages(const QList<qint64>& IDs);
    void LoadMIMEInto(TMessage& Message, const QString& GraphID);

    mutable std::mutex FTokenLock;
    // The listed messages of a run are freed on a helper thread, so that the
    // run ends without waiting for it (waited for before the next one, and
    // before the client they came from goes).
    void FreeMailMessagesAside();
    std::future<void> FFreeing;
    std::unique_ptr<TMessageList> FMessages;
    std::unique_ptr<TMailRuleList> FRules;
    std::unique_ptr<QHash<QString, QList<TMessage*>>> FLocalByMessageID;
    // Plain intake (no rules, no spam test): the messages and their rows
    // go in batches, one write transaction each.
    void FlushBatch();
    // The reconcile of SyncFolder and its passes; false when the run ends.
    bool ReconcileFolder(qint64 idFolder);
    void PrepareGraphStore();
    void ListFolderMessages(const QString& GraphID, const QString& Token, TGraphListing& Listing);
    void StoreFolderToken(qint64 idFolder, const QString& GraphID, const QString& StoredToken, const QString& NewToken);
    bool PairListing(qint64 idFolder, TGraphReconcile& Run);
    bool SyncListedFlags(qint64 idFolder, TGraphReconcile& Run, bool& Unmatched);
    bool ReceiveListedMessages(qint64 idFolder, TGraphReconcile& Run, bool Unmatched);
    // The steps of SyncFolders, in their order; those giving a bool return
    // false when the run ends there.
    bool RestoreLostFolders(bool& Changed);
    bool SyncFolderDeletions(bool& Changed);
    void AddServerFolders(bool WasEmpty, bool& Changed);
    bool CreateLocalFoldersOnServer(bool& Changed);
    void QueueFolderSyncs(bool WasEmpty);
    // Whether the folder has any pairing row.
    bool GraphFolderHasRows(qint64 idFolder);
    // Whether the folder's pairing rows and its local messages match one to one.
    bool GraphFolderPairedOneToOne(qint64 idFolder);
    // The folder's change mark (FolderRowsMark); on a database that only
    // this process writes, the one read last for the folder as long as no
    // transaction of the process committed since.
    qint64 GraphFolderMark(qint64 idFolder);
    bool FBatchStore = false;
    int FBatchCount = 0;
    // Whether the open batch turned the statement logging off, and how it was before.
    bool FBatchLoggingOff = false;
    bool FBatchLogStatements = true;
    // Opens the write transaction of a batch if none is open.
    void OpenBatch();
    // The open batch's transaction: rolled back when it is dropped uncommitted.
    std::optional<TWriteTransaction> FBatch;
    // Turns the statement logging back to what it was before the batch.
    void EndBatchLogging();
    // Body loads of the open batch, queued once it is committed.
    QList<std::pair<qint64, QString>> FPendingBodies;
    // The address rows of the open batch's messages, inserted before it commits.
    std::unique_ptr<TMessageEmailBatch> FEmailBatch;
    qint64 FSyncFolderID = 0;
    bool FSyncIsInbox = false;
    // A folder synchronisation's first reads (the folder rows, the
    // account's folders and special folders), made while the probe before
    // it waited for its answer; forgotten when the worker reconnects first.
    // With AskAhead the folder's requests are asked for as soon as the
    // folder rows are in; true when they were.
    bool PrepareFolderSync(bool AskAhead);
    // A folder synchronisation's server folder, and the delta query of a
    // folder with a token and pairings, asked for on connections of their
    // own while the probe is out (or after a reconnection), so that all
    // three are out together. The folder's state (whether it has message
    // pairings, its change mark) is read between the two, for the
    // synchronisation.
    void AskFolderSyncAhead();
    struct TFolderState {
        qint64 idFolder = -1; // -1: not read
        bool HasRows = false;
        qint64 ChangeMark = 0;
    };
    TFolderState FAheadState;
    // The folder's server id and delta token as this worker's last
    // synchronisation of it left them. A new synchronisation of the folder
    // asks for its requests with them before the probe goes out; the rows
    // read later decide, and an answer to a request they do not make is
    // dropped.
    struct TFolderGuess {
        qint64 idFolder = -1;
        QString GraphID;
        QString Token;
    };
    TFolderGuess FFolderGuess;
    void AskGuessedFolderSync();
    bool FFolderSyncPrepared = false;
    const TMailAccount* FFolderSyncAccount = nullptr;
    std::exception_ptr FFolderSyncError;
};
