#pragma once
// TIMAPThread: one worker of an IMAP account's action queue. It owns one
// IMAP connection and one database connection, waits for its manager to
// hand it an action, logs in (password or XOAUTH2 with the manager's shared
// token), runs the action with retries on connection failures, keeps the
// idle connection alive and runs the IDLE watch of the Inbox when asked.

#include "mail/transfer/SyncThread.h"

#include <QDateTime>

class TIMAP4;
class TIMAPThreadManager;
class TMailFolder;
class TMailRuleList;
class TMessageList;
struct TPreparedMessageHeaders;
struct TIMAPFolderSyncRun;
struct TIMAPFolderListRun;
struct TIMAPFetchedBatch;

// Results of a server search, a quota question and a message load (the
// routines come with the actions that use them).
using TSearchResultProc = std::function<void(const QString& IDs)>;
using TGetQuotaResultProc = std::function<void(qint64 Usage, qint64 Limit)>;
using TLoadMessageProc = std::function<void(TMessage* Message, bool Loaded)>;

class TIMAPThread;
// The routine of one action kind; unset kinds are logged and ended.
using TIMAPActionRoutine = std::function<void(TIMAPThread& Worker)>;
void SetIMAPActionRoutine(TIMAPAction Action, TIMAPActionRoutine Routine);
// The routines of the message operations (flags, moves, uploads, body
// loads, expunge, search, rename).
void InstallIMAPMessageOps();

class TIMAPThread : public TSyncThread {
public:
    TIMAPThread(TDB& DB, qint64 idAccount, TIMAPThreadManager& Manager, int Number);
    ~TIMAPThread() override;

    // Any thread: ends a wait in IDLE; Force also drops the connection of
    // an action still running after 200 ms (50 ms in IDLE).
    void Cancel(bool Force) override;

    // For the action routines: the logged-in connection (the worker's thread only).
    TIMAP4& IMAP() { return *FIMAP; }
    TIMAPThreadManager& Manager() { return FManager; }
    bool InIdle() const { return FInIdle.load(); }
    // The server's refusal of the last command as one line: its extra
    // status lines, the status and its text.
    QString LastErrorText() const;
    [[noreturn]] void RaiseLastError() const;
    // Raises LastErrorText unless Ok.
    void CheckResult(bool Ok) const;

    // --- Mapping of local messages to UIDs (IMAPUIDs.cpp) -----------------
    // The mailbox name of a local folder of the account: each level its
    // stored name (or shown name), root first, joined by the separator.
    QString FolderPath(qint64 idFolder) const;
    // The UID set of those local ids that have a loaded row (local side only).
    QString LocalIDsToUIDSet(const QString& IDs) const;
    // The comma list of local ids of those UIDs that have a loaded row
    // (UID side only); List keeps only the UIDs found.
    QString UIDsToLocalIDs(QStringList& List) const;
    // The index in FMessages of the local message with the same Message-Id
    // and first From address (both ignoring case); -1 when none.
    qsizetype FindLocalMessage(const QByteArray& Headers) const;
    // Moves the UIDs; creates a missing target once on [TRYCREATE]. False
    // for an empty set or mailbox; raises when the move failed.
    bool MoveToMailBox(const QString& UIDs, const QString& MailBox);
    // Sets or clears $Junk/$NotJunk for a move between Spam and Inbox.
    void MarkJunkKeywords(const QString& UIDs, qint64 Source, qint64 Target);
    // After a move: re-points the loaded row of the source UID of a
    // one-message COPYUID answer to idTarget.
    bool ApplyCopyUID(qint64 idTarget);
    // After a message that just arrived was moved on (the spam filter, a
    // rule): its row in the folder it went to, from the COPYUID answer, so
    // that a move or a sync there finds it by its UID. The loaded row of
    // the arrival folder stays as it was.
    void KeepArrivalMoveRow(qsizetype RowIndex, qint64 idTarget);
    // After an APPEND: a row for idMessage from an APPENDUID answer.
    bool ApplyAppendUID(qint64 idMessage);
    // Finds the new UIDs of messages that arrived in idFolder from here
    // when the server did not report them, by their headers.
    void MatchMovedMessages(qint64 idFolder, const QString& IDs);
    // Queues the upload of the ids the server did not refuse before.
    void QueueAppend(const QString& IDs);

    // --- Action routines -------------------------------------------------
    void SyncFolders();   // IMAPFolderSync.cpp
    void SyncFolder();    // IMAPMessageSync.cpp
    void GetQuota();      // MailAccountOps.cpp
    // The user's operations on server-kept mail (IMAPMessageOps.cpp).
    void ChangeFlags();
    void MoveMessages();
    void SeenAndMoveMessages();
    void UnseenAndMoveMessages();
    void AppendMessage();
    void LoadMessageBody();
    void LoadMessage();
    void Compress();
    void RunSearch();
    void RenameFolder();
    // Fetches and stores the bodies of those ids that are header-only
    // messages without attachments (the selected mailbox's rows loaded).
    void LoadMessageBodies(const QString& IDs);
    // Stores one server message (headers only or whole) in the current folder;
    // Lines, when given, are the message's raw lines already split, and
    // Prepared what TMessage::PrepareHeaders made of them.
    void ReceiveNewMessage(const QString& UID, const QByteArray& Message, const QString& FlagsStr, bool& Cancel,
                           qint32 MsgSize, const QByteArrayList* Lines = nullptr,
                           const std::shared_ptr<const TPreparedMessageHeaders>& Prepared = nullptr);

    // The local messages the current action has loaded.
    TMessageList* Messages() const { return FMessages.get(); }

    // The time-out in seconds the connection uses now.
    int TimeoutSeconds() const { return FTimeout; }

    // The first connect's time-out in seconds (the account's when set).
    static constexpr int InitialTimeout = 30;

protected:
    void Execute() override;

private:
    void SeenMove(bool Seen);
    // Selects the action's mailbox after loading the folders; false when
    // that failed or the worker is cancelled.
    bool SelectActionMailBox(const TIMAPActionData& Action, QString& MailBox);
    // The UID of one local message, matched by its headers when it has no row.
    QString MessageUID(qint64 idFolder, const QString& ID);
    void StoreLoadedBody(qint64 idMessage, const QByteArray& Body);
    bool CreateServerFolder(TMailFolder& Folder, bool& Changed);
    // Folders whose mailbox the server renamed follow it; true when any did.
    bool FollowRenamedMailBoxes(const QStringList& Names, QChar Separator, bool& Changed);
    // The steps of SyncFolders, in their order; those giving a bool return
    // false when the run ends there.
    bool ListServerMailBoxes(TIMAPFolderListRun& Run);
    bool RestoreLostFolders(TIMAPFolderListRun& Run);
    bool SyncFolderDeletions(TIMAPFolderListRun& Run);
    void AddNewMailBoxes(TIMAPFolderListRun& Run);
    bool CreateLocalFoldersOnServer(TIMAPFolderListRun& Run);
    void QueueFolderSyncs(TIMAPFolderListRun& Run);
    void DeleteLocalMessages(const QList<qint64>& IDs, qint64 idFolder);
    // The steps of SyncFolder, in their order; those giving a bool return
    // false when the run ends there.
    bool OpenFolderForSync(TIMAPFolderSyncRun& Run);
    // True when the folder is as its pairings say (then it is done).
    bool SyncFolderIfUnchanged(TIMAPFolderSyncRun& Run);
    bool SyncFolderRemovals(TIMAPFolderSyncRun& Run);
    bool SyncFolderFlags(TIMAPFolderSyncRun& Run);
    void PrepareFolderIntake(TIMAPFolderSyncRun& Run);
    void ReceiveNewHeaders(TIMAPFolderSyncRun& Run);
    void ReceiveWholeMessages(TIMAPFolderSyncRun& Run);
    void StoreWholeBatch(TIMAPFetchedBatch& Batch);
    void SyncLocalOnlyMessages(TIMAPFolderSyncRun& Run);
    void StoreOnServer(qint64 idMessage, const QString& Flags, bool Set);
    void RuleMarkRead(TMessage& Message);
    void RuleMarkUnRead(TMessage& Message);
    void RuleFlagMessage(TMessage& Message);
    void RuleTagMessage(TMessage& Message);
    void RuleLoadMessage(TMessage& Message);

    std::unique_ptr<TMessageList> FMessages;
    std::unique_ptr<TMailRuleList> FRules;
    qint64 FSyncFolderID = 0;     // the folder of the running message sync
    qint32 FReceived = 0;         // messages taken in by this run
    bool FBatchStore = false;     // intake inside the batch's write transaction
    bool Connected();
    bool ConnectLoop();
    void BuildConnection();
    void OAuthLogin();
    // "The connection to the mail server … was lost: Why".
    QString LostConnectionText(const QString& Why);
    void RunAction();
    void IdleLoop();
    void KeepAlive();
    void Logout();
    void CountTimeout(const std::exception& e, int Limit);
    TDateTime StoredLastChanged();

    TIMAPThreadManager& FManager;
    std::unique_ptr<TIMAP4> FIMAP;
    std::mutex FIMAPLock; // guards the pointer for Cancel's disconnect
    std::atomic<bool> FInIdle{false};
    int FTimeout = InitialTimeout;
    int FRetry = 0;
    int FTimeouts = 0;
    int FFailures = 0; // failed connection attempts in a row (the back-off)
    bool FLoggedIn = false;
    QDateTime FCreated;
    TDateTime FLastChanged;
};
