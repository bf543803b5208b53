/*
 * Turns mail requests such as checking, moving, flagging, searching and loading into actions
 * queued on an account's IMAP manager, and connects them to the item model and the main window at
 * start-up. Requests for one folder mostly pass IsServerFolder first, so they do nothing offline
 * or for a local folder. Answers come back through TMailCallbackRegistry: the caller's function is
 * registered, its id travels as text in the action, and the worker invokes it by that id.
 * ListServerFolders instead waits for the workers while it keeps the event loop running.
 * InstallIMAPSync sets the routines that carry out the actions, so it belongs before the first
 * request.
 */
#include "mail/transfer/MailAccountOps.h"

#include "core/db/DB.h"
#include "core/items/MailSeam.h"
#include "core/settings/FileServices.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailStore.h"
#include "mail/model/Message.h"
#include "mail/model/MessageServerQueue.h"
#include "mail/transfer/IMAP4.h"
#include "mail/transfer/IMAPThread.h"
#include "mail/transfer/IMAPThreadManager.h"
#include "mail/transfer/MailCallbackRegistry.h"
#include "mail/transfer/MailErrors.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/MailThread.h"
#include "core/db/schema/Database.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/MailTransferShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <map>

namespace {

constexpr int MailOpsTextErrorCaption = 80;
constexpr int MailOpsTextAuthorization = 4274;

// A static inside the function exists from its first use, so the hook can be set during start-up
// in any order. It stays empty until then, and callers test it before the call.
TAuthorizeAccountHook& AuthorizeAccountHook() {
    static TAuthorizeAccountHook hook;
    return hook;
}

// Null when the account's manager is of another type or there is none; callers then drop the
// request.
TIMAPThreadManager* Manager(TMailAccount& Account) {
    return dynamic_cast<TIMAPThreadManager*>(GetIMAPManager(Account, false));
}

// Looks up by account id alone, and its callers have an answer ready for null: IdleSupported says
// true, GetMailBoxSeparator gives a null character.
TIMAPThreadManager* ExistingManager(qint64 idAccount) {
    return dynamic_cast<TIMAPThreadManager*>(FindIMAPManager(idAccount));
}

// The manager of a server folder, else null.
TIMAPThreadManager* ServerFolderManager(TMailAccount& Account, qint64 idFolder) {
    // Tested first, so a request for a local folder never asks for a manager.
    if (!IsServerFolder(&Account, idFolder)) return nullptr;
    return Manager(Account);
}

// A request for a folder that is not on the server is dropped without a report, so callers need
// not test the folder themselves.
void QueueOnServerFolder(TMailAccount& Account, qint64 idFolder, TIMAPAction Action, const QString& ID = {},
                         const QString& Data1 = {}, const QString& Data2 = {}) {
    if (TIMAPThreadManager* m = ServerFolderManager(Account, idFolder)) m->AddAction(Action, idFolder, ID, Data1, Data2);
}

QString IDsText(const QList<qint64>& IDs) {
    QStringList out;
    for (qint64 id : IDs) out.append(QString::number(id));
    return out.join(u',');
}

// The messages of the ids grouped by their account and folder.
void ForEachAccountFolder(TDB& DB, const QList<qint64>& IDs,
                          const std::function<void(TMailAccount&, qint64 idFolder, const QList<TMessage*>&)>& f) {
    // The messages handed to f belong to this list and end with it, so f may use them only during
    // the call. Ids 1 and 2 in one folder and 3 in another lead to two calls, with two messages
    // and one.
    TMessageList messages(DB);
    messages.Load(IDsText(IDs));
    TMailAccountList accounts(DB);
    accounts.LoadAll();
    std::map<std::pair<qint64, qint64>, QList<TMessage*>> groups;
    for (qsizetype i = 0; i < messages.Count(); ++i) {
        TMessage* m = messages.Get(i);
        groups[{m->idAccount(), m->idFolder()}].append(m);
    }
    for (const auto& [key, list] : groups) {
        TMailAccount* account = accounts.FindAccount(key.first);
        if (!account) continue;
        // Lets IsServerFolder find the folder in the account's own list instead of asking the
        // database.
        account->LoadFolders();
        f(*account, key.second, list);
    }
}

void RunQuota(TIMAPThread& Worker) { Worker.GetQuota(); }

} // namespace

void SetAuthorizeAccountHook(TAuthorizeAccountHook Hook) {
    AuthorizeAccountHook() = std::move(Hook);
}

// False both when no hook is set and when the hook declines.
bool AuthorizeAccount(TMailAccount& Account, const QString& EMail) {
    return AuthorizeAccountHook() && AuthorizeAccountHook()(Account, EMail);
}

// Protocol 0 runs a retrieve thread of its own; the others queue a folder sync on the IMAP
// manager. Progress shows only when both the caller and the setting want it.
void CheckMail(TMailAccount& Account, bool ShowProgress) {
    const bool show = ShowProgress && Settings::Mail::ShowProgressDialog.Get();
    if (Account.GetInProtocol() == 0) {
        StartMailThread(Account, mtmRetrieve, show);
        return;
    }
    TMailThread* manager = GetIMAPManager(Account, show);
    auto* imap = dynamic_cast<TIMAPThreadManager*>(manager);
    if (!imap) return;
    // Comes before AddAction, so that a cancel left from earlier work does not apply to the sync
    // queued next.
    imap->ClearWorkCancel();
    imap->AddAction(acSyncFolders, 0);
}

// The gate for most requests below: false offline, for a null account, for folder 0 and for
// protocols other than 1 and 2. What remains is decided by the folder's sync type.
bool IsServerFolder(TMailAccount* Account, qint64 idFolder) {
    if (!Account || idFolder == 0 || OfflineMode.load()) return false;
    const qint32 protocol = Account->GetInProtocol();
    if (protocol != 1 && protocol != 2) return false;
    if (const TMailFolder* folder = Account->FindFolder(idFolder)) return IsServerSyncType(folder->GetSyncType());
    // Reached when the account's list lacks the folder, for instance because its folders are not
    // loaded. A folder the database does not know either counts as local.
    TSQL& q = *Account->AccountDB().PrepareReadSQL(QStringLiteral("select SyncType from MailFolderView where idFolder=:P0"));
    q.Params()[0].SetAsInt64(idFolder);
    q.ExecQuery();
    const bool server = !q.Eof() && IsServerSyncType(q.Fields(0).AsInteger());
    q.Close();
    return server;
}

void ChangeFlags(TMailAccount& Account, qint64 idFolder, const QString& IDs, const QString& Flag, bool Value,
                 bool Replace) {
    // The last value tells the worker what to do with Flag: "-1" replaces the flags, "1" sets and
    // "0" clears. Replace wins, so Value has no effect beside it.
    QueueOnServerFolder(Account, idFolder, acChangeFlags, IDs, Flag,
                        Replace ? QStringLiteral("-1") : Value ? QStringLiteral("1") : QStringLiteral("0"));
}

// Picks the server work by which side is on the server. Action is used only when both sides are;
// with one server side, syncing that folder carries the change, and with none nothing is queued.
void MoveOnServer(TMailAccount& Account, qint64 Source, qint64 Target, const QString& IDs, TIMAPAction Action) {
    const bool source = IsServerFolder(&Account, Source);
    const bool target = IsServerFolder(&Account, Target);
    if (!source && !target) return;
    TIMAPThreadManager* m = Manager(Account);
    if (!m) return;
    if (!source) {
        SyncFolder(Account, Target);
    } else if (target) {
        // The action belongs to the source folder, where the UIDs are valid; the target travels as
        // text.
        m->AddAction(Action, Source, IDs, QString::number(Target));
    } else {
        // An IMAP expunge removes only messages already flagged as deleted, so it is queued after
        // the sync and not before it.
        SyncFolder(Account, Source);
        Expunge(Account, Source);
    }
}

void MoveMessages(TMailAccount& Account, qint64 Source, qint64 Target, const QString& IDs) {
    MoveOnServer(Account, Source, Target, IDs, acMoveMessages);
}

void SeenAndMoveMessages(TMailAccount& Account, qint64 Source, qint64 Target, const QString& IDs) {
    MoveOnServer(Account, Source, Target, IDs, acSeenAndMoveMessages);
}

void UnseenAndMoveMessages(TMailAccount& Account, qint64 Source, qint64 Target, const QString& IDs) {
    MoveOnServer(Account, Source, Target, IDs, acUnseenAndMoveMessages);
}

void AppendMessage(TMailAccount& Account, qint64 idFolder, qint64 idMessage, bool Flag) {
    QueueOnServerFolder(Account, idFolder, acAppendMessage, QString::number(idMessage),
                        Flag ? QStringLiteral("1") : QStringLiteral("0"));
}

void LoadMessageBody(TMailAccount& Account, qint64 idFolder, qint64 idMessage) {
    QueueOnServerFolder(Account, idFolder, acLoadMessageBody, QString::number(idMessage));
}

void SyncFolder(TMailAccount& Account, qint64 idFolder) {
    QueueOnServerFolder(Account, idFolder, acSyncFolder);
}

void SyncAllFolders(TMailAccount* Account) {
    // There is no single folder to test here, so the protocol and offline tests of IsServerFolder
    // are made on the account.
    if (!Account || Account->GetInProtocol() == 0 || OfflineMode.load()) return;
    // The folder id is -1 here, while CheckMail and ListServerFolders pass 0. A routine can read
    // it from its current action, so the two values should not be swapped.
    if (TIMAPThreadManager* m = Manager(*Account)) m->AddAction(acSyncFolders, -1);
}

void Expunge(TMailAccount& Account, qint64 idFolder) {
    QueueOnServerFolder(Account, idFolder, acExpunge);
}

// When the account, its setting or the folder rules the search out, ResultProc is not called at
// all, so a caller must not wait for an answer.
void SearchOnServer(TMailAccount* Account, qint64 idFolder, const QString& SearchID, TSearchResultProc ResultProc,
                    QObject* Owner) {
    if (!Account || !Account->GetInReceivingAll()) return;
    TIMAPThreadManager* m = ServerFolderManager(*Account, idFolder);
    if (!m) return;
    // Registered only once a manager is known, so no callback stays behind without an action to
    // answer it.
    const qint64 id = TMailCallbackRegistry::Register(
        [proc = std::move(ResultProc)](const QVariantList& Args) {
            // value(0) gives an empty text when the worker passes no arguments.
            if (proc) proc(Args.value(0).toString());
        },
        Owner);
    m->AddAction(acSearch, idFolder, SearchID, QString::number(id));
}

// Shares acRename with MoveFolder. A rename fills only the first data text, with the new name, and
// leaves the id text empty.
void RenameFolder(TMailAccount& Account, qint64 idFolder, const QString& NewName) {
    QueueOnServerFolder(Account, idFolder, acRename, QString(), NewName);
}

// The other form of acRename: the new parent goes in the id text and the old one in the second
// data text, while the name stays empty.
void MoveFolder(TMailAccount& Account, qint64 idFolder, qint64 NewParent, qint64 OldParent) {
    QueueOnServerFolder(Account, idFolder, acRename, QString::number(NewParent), QString(), QString::number(OldParent));
}

// Skips the folder test, because idFolder 0 is allowed and makes the worker ask for the inbox.
// ResultProc gets usage and limit, both -1 when the server gave none.
void GetQuota(TMailAccount& Account, qint64 idFolder, TGetQuotaResultProc ResultProc, QObject* Owner) {
    TIMAPThreadManager* m = Manager(Account);
    if (!m) return;
    const qint64 id = TMailCallbackRegistry::Register(
        [proc = std::move(ResultProc)](const QVariantList& Args) {
            if (proc) proc(Args.value(0).toLongLong(), Args.value(1).toLongLong());
        },
        Owner);
    m->AddAction(acGetQuota, idFolder, QString(), QString::number(id));
}

// Message has to stay alive until the callback has run, since the callback keeps its bare address.
// Without a manager Proc is not called.
void LoadMessage(TMailAccount& Account, TMessage& Message, TLoadMessageProc Proc, QObject* Owner) {
    TIMAPThreadManager* m = Manager(Account);
    if (!m) return;
    // The message is reached through the callback only: a worker never
    // holds the caller's object.
    TMessage* message = &Message;
    const qint64 id = TMailCallbackRegistry::Register(
        [message, proc = std::move(Proc)](const QVariantList& Args) {
            const bool loaded = Args.value(1).toBool();
            // The text is set before Proc runs, so Proc sees the loaded message. After a failed
            // load the message keeps what it had, and Proc gets false.
            if (loaded) message->SetSourceText(Args.value(0).toByteArray());
            if (proc) proc(message, loaded);
        },
        Owner);
    m->AddAction(acLoadMessage, Message.idFolder(), QString::number(Message.idItem()), QString::number(id),
                 QString::number(id));
}

// Registers no callback: the action is queued with Text as its data, and the caller gets no
// answer.
void LoadMessageSync(TMailAccount& Account, qint64 idFolder, qint64 idMessage, const QString& Text) {
    if (TIMAPThreadManager* m = Manager(Account)) m->AddAction(acLoadMessageSync, idFolder, QString::number(idMessage), Text);
}

// Messages already loaded reach Proc at once, the others later through LoadMessage, so the return
// does not mean that all are done. List and its messages have to live until the last callback.
void ForEachLoaded(TMessageList& List, const TLoadMessageProc& Proc) {
    std::unique_ptr<TMailAccountList> accounts;
    // Counting down keeps the remaining indexes valid if Proc removes the message it is given.
    for (qsizetype i = List.Count() - 1; i >= 0; --i) {
        TMessage* m = List.Get(i);
        if (m->FullLoaded()) {
            Proc(m, true);
        } else {
            // Accounts and folders are loaded once, at the first message that needs fetching, and
            // not at all when none does.
            if (!accounts) {
                accounts = std::make_unique<TMailAccountList>(List.DB());
                accounts->LoadAll();
                accounts->LoadFolders();
            }
            TMailFolder* folder = accounts->FindFolder(m->idFolder());
            // A message whose folder is unknown is passed over, and Proc is not called for it.
            if (TMailAccount* account = folder ? folder->Account() : nullptr) LoadMessage(*account, *m, Proc);
        }
        // Stops further messages from being queued; fetches queued before go on until
        // CancelIMAPAction ends them.
        if (StatusCancelled()) break;
    }
}

// Waits until the workers have the mailbox names. List is written only on success and otherwise
// stays as it was. The second attempt comes only after a refused sign-in that the hook has
// renewed.
void ListServerFolders(TMailAccount& Account, QStringList& List) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        TIMAPThreadManager* m = Manager(Account);
        if (!m) return;
        bool empty;
        {
            // Workers share FMailBoxes, so it is read under the lock. The block ends before
            // AddAction, which therefore runs without the lock held.
            std::lock_guard lock(m->FLock);
            empty = m->FMailBoxes.isEmpty();
        }
        if (empty) m->AddAction(acSyncFolders, 0);
        // Has to be taken back on every way out of the wait, which is why the loop sits in a try
        // with a catch for everything.
        m->FWaitingMailBoxes.store(true);
        QString error;
        try {
            for (;;) {
                {
                    // Held for the test only: keeping the lock during the sleep would stop the
                    // workers from filling the list.
                    std::lock_guard lock(m->FLock);
                    if (!m->FMailBoxes.isEmpty()) break;
                }
                error = m->ThreadsError();
                // A manager that has ended without an error also ends the wait; the caller then
                // gets the list as it is, possibly empty.
                if (!error.isEmpty() || !m->isRunning()) break;
                // Keeps the window alive during the wait, which also means that other code of the
                // UI thread can run before this function returns.
                if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                QThread::msleep(10);
            }
        } catch (...) {
            m->FWaitingMailBoxes.store(false);
            MailLogException();
            return;
        }
        m->FWaitingMailBoxes.store(false);
        if (error.isEmpty()) {
            std::lock_guard lock(m->FLock);
            List = m->FMailBoxes;
            return;
        }
        // A refused sign-in is known only by its text, so the workers have to report exactly this
        // language string. Any other error is shown and ends the request.
        if (error != GetLangStr(MailOpsTextAuthorization)) {
            ShowMessageBox(error, GetLangStr(MailOpsTextErrorCaption), MB_ICONERROR);
            return;
        }
        // An account without a default identity passes an empty address to the hook.
        TMailIdentity* identity = Account.GetDefIdentity();
        if (!AuthorizeAccountHook() || !AuthorizeAccountHook()(Account, identity ? identity->GetEmail() : QString()))
            return;
        Account.Store(false);
        // The workers still show the refusal of the old sign-in: without
        // this the second wait would end on it at once.
        for (int i = 0; i < m->WorkerCount(); ++i) m->Worker(i).SetError(QString());
    }
}

// Asks the managers of all accounts, so true does not tell which account is busy.
bool IsIMAPActionRunning(TIMAPAction Action) {
    bool running = false;
    ForEachMailThread([&](TMailThread& t) {
        if (auto* m = dynamic_cast<TIMAPThreadManager*>(&t)) running = running || m->IsActionRun(Action);
    });
    return running;
}

void CancelIMAPAction(TIMAPAction Action) {
    ForEachMailThread([&](TMailThread& t) {
        if (auto* m = dynamic_cast<TIMAPThreadManager*>(&t)) m->CancelAction(Action);
    });
}

bool IdleSupported(qint64 idAccount) {
    TIMAPThreadManager* m = ExistingManager(idAccount);
    // Without a manager nothing is known against it, so the answer is true.
    return !m || m->FIdleSupported.load();
}

QChar GetMailBoxSeparator(qint64 idAccount) {
    TIMAPThreadManager* m = ExistingManager(idAccount);
    // The null character means the separator is not known; LastPathSegment takes it as none and
    // returns the whole name.
    if (!m) return QChar();
    std::lock_guard lock(m->FLock);
    return m->FMailBoxSeparator;
}

// --- The worker's quota request ----------------------------------------------

void TIMAPThread::GetQuota() {
    const TIMAPActionData action = CurrentAction();
    // -1 stands for unknown and is what the caller receives when the server has no QUOTA
    // capability or gives no answer.
    qint64 usage = -1, limit = -1;
    WriteMailLog(QStringLiteral("Quota"));
    try {
        if (FIMAP->HasCapability(QStringLiteral("QUOTA"))) {
            Account()->LoadFolders();
            // Folder 0 means the inbox of the account. If that has no path, the name INBOX is
            // used, which IMAP reserves for it.
            const qint64 folder = action.idFolder == 0 ? Account()->GetSpecialFolders(mftInbox) : action.idFolder;
            QString mailbox = FolderPath(folder);
            if (mailbox.isEmpty()) mailbox = QStringLiteral("INBOX");
            SetTask(mailbox);
            // A cancel meant for earlier work would otherwise still be set when this request
            // starts.
            FCancel.store(false);
            if (!FIMAP->GetQuotaRoot(mailbox, usage, limit)) usage = limit = -1;
        }
    } catch (const EMailSocketError&) {
        // The worker reconnects and runs the request again, which answers.
        throw;
    } catch (const std::exception& e) {
        WriteMailLog(QStringLiteral("Error: %1").arg(QString::fromUtf8(e.what())));
    }
    WriteMailLog(QStringLiteral("Quota end"));
    // Reached after success and after logged errors alike, so the caller hears back either way; a
    // socket error skips it because the repeated request answers. An action without a callback id
    // gives 0 and invokes nothing.
    if (const qint64 id = TMailCallbackRegistry::FromText(action.Data1))
        TMailCallbackRegistry::InvokeOnUIThread(id, {usage, limit});
}

// --- Start-up -----------------------------------------------------------------

void InstallIMAPSync() {
    // Ties action codes to the worker methods that carry them out; each routine gets the worker it
    // runs on and reads the details from that worker's current action.
    SetIMAPActionRoutine(acSyncFolders, [](TIMAPThread& w) { w.SyncFolders(); });
    SetIMAPActionRoutine(acSyncFolder, [](TIMAPThread& w) { w.SyncFolder(); });
    SetIMAPActionRoutine(acGetQuota, &RunQuota);
    InstallIMAPMessageOps();

    // Tags changed in the item model: the flags on the server are replaced.
    SetMessageFlagsReplacer([](TDB& DB, const QList<qint64>& IDs) {
        ForEachAccountFolder(DB, IDs, [](TMailAccount& account, qint64 idFolder, const QList<TMessage*>& messages) {
            // One action for each message, since each has its own flags text. The queue's
            // ChangeFlags below applies one flag to all and needs only one action for a folder.
            for (TMessage* m : messages)
                ChangeFlags(account, idFolder, QString::number(m->idItem()), m->GetFlagsStr(), true, true);
        });
    });
    TMessageServerQueue queue;
    queue.SeenAndMoveMessages = [](TDB& DB, qint64 idAccount, const QList<qint64>& IDs, qint64 From, qint64 To) {
        TMailAccountList accounts(DB);
        accounts.Load(idAccount, true);
        TMailAccount* account = accounts.FindAccount(idAccount);
        if (!account) return;
        account->LoadFolders();
        SeenAndMoveMessages(*account, From, To, IDsText(IDs));
    };
    queue.ChangeFlags = [](TDB& DB, qint64 idAccount, const QList<qint64>& IDs, const QString& Flag, bool Set) {
        ForEachAccountFolder(DB, IDs, [&](TMailAccount& account, qint64 idFolder, const QList<TMessage*>& messages) {
            // The ids may belong to several accounts, while the call is meant for one; the other
            // groups are left alone.
            if (account.GetidAccount() != idAccount) return;
            QList<qint64> ids;
            for (TMessage* m : messages) ids.append(m->idItem());
            ChangeFlags(account, idFolder, IDsText(ids), Flag, Set, false);
        });
    };
    SetMessageServerQueue(std::move(queue));
}

namespace {

// The main database's accounts with their folders; null while none is open.
std::unique_ptr<TMailAccountList> TransferEntryAccounts() {
    TDatabase* db = MainDatabase();
    // Before a database is open and after it is closed the window's requests find no accounts and
    // do nothing.
    if (!db || !db->Connected()) return nullptr;
    auto accounts = std::make_unique<TMailAccountList>(*db);
    accounts->LoadAll();
    accounts->LoadFolders();
    return accounts;
}

// Runs Step on the account of that id, when the main database has it.
void WithTransferEntryAccount(qint64 idAccount, const std::function<void(TMailAccount&)>& Step) {
    // The list owns the account and is freed on return, so Step must not keep the reference. An id
    // that is not found is passed over silently.
    std::unique_ptr<TMailAccountList> accounts = TransferEntryAccounts();
    if (!accounts) return;
    if (TMailAccount* account = accounts->FindAccount(idAccount)) Step(*account);
}

// The send and receive menus and the close-time trash work as the main
// window asks them.
class TMailTransferShell final : public IMailTransferShell {
public:
    std::vector<TTransferAccount> TransferAccounts() override {
        std::vector<TTransferAccount> out;
        std::unique_ptr<TMailAccountList> accounts = TransferEntryAccounts();
        if (!accounts) return out;
        for (qsizetype i = 0; i < accounts->Count(); ++i) {
            const TMailAccount& account = *accounts->Get(i);
            if (account.GetidAccount() == 1) continue;
            out.push_back({account.GetidAccount(), account.GetName(), account.GetInReceivingAll()});
        }
        return out;
    }
    void CheckMail(qint64 idAccount, bool ShowProgress) override {
        // The :: picks the free function; the plain name would find this class's own method.
        WithTransferEntryAccount(idAccount, [ShowProgress](TMailAccount& Account) { ::CheckMail(Account, ShowProgress); });
    }
    void SendMail(qint64 idAccount, bool ShowProgress) override {
        WithTransferEntryAccount(idAccount, [ShowProgress](TMailAccount& Account) {
            // ShowProgress is passed on as given; unlike CheckMail, no setting is asked here.
            StartMailThread(Account, mtmSend, ShowProgress);
        });
    }
    // The window passes a plain number, which has to equal a TIMAPAction value; the assertion
    // below checks this for the one the export uses.
    void CancelIMAPAction(int Action) override { ::CancelIMAPAction(TIMAPAction(Action)); }
    std::vector<TMailTrashFolder> MailTrashFoldersToEmpty() override {
        std::vector<TMailTrashFolder> out;
        std::unique_ptr<TMailAccountList> accounts = TransferEntryAccounts();
        if (!accounts) return out;
        for (qsizetype i = 0; i < accounts->Count(); ++i) {
            const TMailAccount& account = *accounts->Get(i);
            if (!account.GetEmptyTrashOnExit()) continue;
            const qint64 idFolder = account.GetSpecialFolders(mftDeletedItems);
            // The account may have no trash folder set, or name one that is not among its folders.
            if (idFolder <= 0 || !account.FindFolder(idFolder)) continue;
            // The last value tells whether the account has an IMAP manager at this moment, without
            // asking for one.
            out.push_back({account.GetidAccount(), idFolder, HasIMAPManager(account.GetidAccount())});
        }
        return out;
    }
    TMailEmptied MailEmptyFolder(TDB& DB, qint64 idFolder) override {
        // Works on the database the caller passes, not on the main one looked up above. The server
        // side has its own calls, MailSyncFolder and MailExpunge.
        const TMailStore::TEmptied e = TMailStore(DB).EmptyFolder(idFolder);
        return TMailEmptied{e.Messages, e.Folders};
    }
    void MailSyncAllFolders(qint64 idAccount) override {
        WithTransferEntryAccount(idAccount, [](TMailAccount& Account) { SyncAllFolders(&Account); });
    }
    void MailSyncFolder(qint64 idAccount, qint64 idFolder) override {
        WithTransferEntryAccount(idAccount, [idFolder](TMailAccount& Account) { SyncFolder(Account, idFolder); });
    }
    void MailExpunge(qint64 idAccount, qint64 idFolder) override {
        WithTransferEntryAccount(idAccount, [idFolder](TMailAccount& Account) { Expunge(Account, idFolder); });
    }
};

// The export's cancel names the fetch that ForEachLoaded queues.
static_assert(IMailTransferShell::IMAPBodyFetchForExport == acLoadMessage);

// Static, because the registration below keeps its address: the object has to outlive each use of
// the interface.
TMailTransferShell MailTransferShell;

} // namespace

void InstallMailTransferEntries() {
    RegisterShellInterface<IMailTransferShell>(&MailTransferShell);
}
