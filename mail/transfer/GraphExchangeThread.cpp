// The Graph worker's life: construction, the run loop with the connection
// and the shared token, the action dispatch, and the look-ups between local
// ids and Graph ids.
#include "mail/transfer/GraphExchangeThread.h"

#include "core/db/DB.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailRule.h"
#include "mail/model/Message.h"
#include "mail/transfer/IMAPThreadManager.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/graph/OutlookCom.h"

#include <QElapsedTimer>
#include <QScopeGuard>

namespace {

constexpr int GraphTextAuthorization = 4274;
constexpr int GraphTextIdle = 6053;
constexpr int GraphTextConnecting = 8667;

constexpr int GraphIdleWaitMs = 900000;
constexpr int GraphRetryWaitMs = 15000;
constexpr qint64 GraphTokenLifeSecs = 3600;
constexpr qint64 GraphReloadSecs = 20 * 60;

QString GraphErrorText(const std::exception& e) {
    if (auto* v = dynamic_cast<const EVexaError*>(&e)) return v->Message();
    return QString::fromUtf8(e.what());
}

QString GraphShownError(const QString& Message) {
    if (Message == QLatin1String("Authorization error")) return GetLangStr(GraphTextAuthorization);
    return Message.isEmpty() ? QStringLiteral("Unknown") : Message;
}

} // namespace

TExchangeThread::TExchangeThread(TDB& DB, qint64 idAccount, TIMAPThreadManager& Manager)
    : TSyncThread(DB, idAccount, stExchange), FManager(&Manager), FOutlookCom(std::make_unique<TOutlookCom>()) {
    FOutlookCom->RedirectURI = QStringLiteral("http://localhost:8998/msauth");
    FOutlookCom->CustomScopes = MSGraphScopes(false, false, false, false, true);
    FOutlookCom->ApplicationID = Settings::CloudApps::MicrosoftClientID.Get();
    FOutlookCom->SetLog([](const QString& line) { WriteMailLog(line); });
    SetTask(QStringLiteral("Stream %1").arg(Manager.WorkerCount()));
}

TExchangeThread::~TExchangeThread() {
    WriteMailLog(QStringLiteral("Destroy begin"));
    // The thread has ended before anything it uses goes.
    Terminate();
    wait();
    FOutlookCom.reset();
    WriteMailLog(QStringLiteral("Destroy end"));
}

QString TExchangeThread::OutlookAccessToken() const {
    std::lock_guard lock(FTokenLock);
    return FOutlookAccessToken;
}

TDateTime TExchangeThread::StoredLastChanged(bool* Exists) {
    TSQL& query = *FDB->PrepareReadSQL(QStringLiteral("select LastChanged from MailAccountView where idAccount=:P0"));
    query.Params()[0].SetAsInt64(FidAccount);
    query.ExecQuery();
    if (Exists) *Exists = !query.Eof();
    const TDateTime value = query.Eof() ? TDateTime() : query.Fields(0).AsDateTime();
    query.Close();
    return value;
}

// One connection attempt loop; false when the worker has to end (cancelled,
// terminated, or its account is gone).
bool TExchangeThread::Connect(int& Failures, QDateTime& LastReload, TDateTime& LastChanged) {
    Failures = 0;
    for (;;) {
        if (Terminated() || FCancel.load()) return false;
        SetStatus(GetLangStr(GraphTextConnecting));
        SetError(QString());
        try {
            const bool stale = !LastReload.isValid() ||
                               LastReload.secsTo(QDateTime::currentDateTimeUtc()) > GraphReloadSecs;
            bool exists = true;
            const TDateTime stored = StoredLastChanged(&exists);
            if (Failures > 10 || stale || !Account() || !exists || stored > LastChanged) {
                FAccounts->Load(FidAccount, true);
                TMailAccount* account = FAccounts->FindAccount(FidAccount);
                if (!account) return false;
                SetAccount(account, account->GetName());
                LastChanged = account->GetLastChanged();
                FManager->SetAccountName(account->GetName());
                std::lock_guard lock(FManager->FLock);
                const bool old = !FManager->FTokenTime.isValid() ||
                                 FManager->FTokenTime.secsTo(QDateTime::currentDateTimeUtc()) > GraphTokenLifeSecs;
                // One renewal serves every worker of the account: a worker
                // only copies a live shared token.
                if (FManager->FAccessToken.isEmpty() || old) {
                    WriteMailLog(QStringLiteral("RefreshToken"));
                    FManager->FRefreshToken = account->GetInPass();
                    FManager->FAccessToken.clear();
                    {
                        std::lock_guard own(FTokenLock);
                        FOutlookAccessToken.clear();
                    }
                    FOutlookCom->SetRefreshToken(FManager->FRefreshToken);
                    FOutlookCom->SetAccessToken(QString());
                    // A rotated refresh token is kept even when the request
                    // after the renewal failed: the old one is retired.
                    auto keepRotated = [&] {
                        if (!FOutlookCom->RefreshToken().isEmpty() && FOutlookCom->RefreshToken() != account->GetInPass()) {
                            account->SetInPass(FOutlookCom->RefreshToken());
                            account->Store(false);
                            LastChanged = StoredLastChanged();
                        }
                    };
                    try {
                        FOutlookCom->GetAccountInfo();
                    } catch (...) {
                        keepRotated();
                        throw;
                    }
                    keepRotated();
                    FManager->FRefreshToken = FOutlookCom->RefreshToken();
                    FManager->FAccessToken = FOutlookCom->AccessToken();
                    FManager->FTokenTime = QDateTime::currentDateTimeUtc();
                    WriteMailLog(QStringLiteral("RefreshToken OK"));
                } else {
                    FOutlookCom->SetRefreshToken(FManager->FRefreshToken);
                }
                FOutlookCom->SetAccessToken(FManager->FAccessToken);
                {
                    std::lock_guard own(FTokenLock);
                    FOutlookAccessToken = FManager->FAccessToken;
                }
                if (!LastReload.isValid()) {
                    // The program's proxy, as loaded at start.
                    const int type = UIValues::Proxy::Type.Get();
                    if (!UIValues::Proxy::Host.Get().isEmpty() && type >= ptHTTP && type <= ptSocks5) {
                        FOutlookCom->SetProxyType(TProxyType(type));
                        FOutlookCom->SetProxyServer(UIValues::Proxy::Host.Get());
                        FOutlookCom->SetProxyPort(quint16(UIValues::Proxy::Port.Get()));
                        FOutlookCom->SetProxyUsername(UIValues::Proxy::Username.Get());
                        FOutlookCom->SetProxyPassword(UIValues::Proxy::Password.Get());
                    }
                }
                const int timeout = account->GetTimeout() > 0 ? account->GetTimeout() * 1000 : 0;
                FOutlookCom->HTTP().ConnectTimeoutMs = timeout;
                FOutlookCom->HTTP().ReadTimeoutMs = timeout;
                Failures = 0;
                LastReload = QDateTime::currentDateTimeUtc();
            }
            FOutlookCom->GetAccountInfo();
            {
                std::lock_guard lock(FManager->FLock);
                // Graph has no mailbox separator to learn: the manager's
                // start-up wait ends with the first connection.
                if (FManager->FMailBoxSeparator.isNull()) FManager->FMailBoxSeparator = u'/';
            }
            return true;
        } catch (const std::exception& e) {
            MailLogException();
            const QString message = GraphErrorText(e);
            WriteMailLog(QStringLiteral("Error: %1").arg(message));
            SetError(GraphShownError(message));
            ++Failures;
        }
        if (Terminated() || FCancel.load()) return false;
        // Woken early when another worker of the account ends an action.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < GraphRetryWaitMs && !Terminated() && !FCancel.load()) {
            QElapsedTimer slice;
            slice.start();
            FManager->PauseForWork(100);
            if (slice.elapsed() < 90) break;
        }
    }
}

void TExchangeThread::RunAction() {
    switch (CurrentAction().Action) {
    case acSyncFolders: SyncFolders(); break;
    case acSyncFolder: SyncFolder(); break;
    case acChangeFlags: ChangeFlags(); break;
    case acMoveMessages: MoveMessages(); break;
    case acSeenAndMoveMessages: ChangeFlagsAndMoveMessages(true); break;
    case acUnseenAndMoveMessages: ChangeFlagsAndMoveMessages(false); break;
    case acAppendMessage: AppendMessage(); break;
    case acLoadMessageBody: LoadMessageBody(); break;
    case acRename: RenameFolder(); break;
    case acLoadMessageSync: LoadMessageSync(); break;
    // Nothing on Graph for these.
    case acSearch:
    case acExpunge:
    case acIdle:
    case acGetQuota:
    case acLoadMessage:
    case acNone: break;
    }
}

void TExchangeThread::Execute() {
    int failures = 0;
    QDateTime lastReload;
    TDateTime lastChanged;
    try {
        while (!Terminated()) {
            WriteMailLog(QStringLiteral("Execute"));
            FCancel.store(false);
            SetError(QString());
            if (CurrentAction().Action == acNone) {
                SetStatus(GetLangStr(GraphTextIdle));
                WriteMailLog(QStringLiteral("Suspend"));
                if (!WaitForAction(-1)) break;
                if (CurrentAction().Action == acNone) continue;
            }
            bool probe = true;
            // A folder synchronisation's server folder and delta query are
            // asked for on their own connections together with the probe:
            // with what this worker's last run of the folder left, and again
            // with the folder rows once those are read, should they differ.
            // The account's stored change time and the synchronisation's
            // first reads are read while the answers are on their way; a
            // failure of the reads is raised where they belong. The answers
            // are taken only once the probe succeeded and the account is
            // unchanged, and only those of the requests the rows make;
            // the others are dropped.
            bool exists = true;
            TDateTime stored;
            bool storedRead = false;
            std::exception_ptr storedError;
            const auto readStored = [&] {
                storedRead = true;
                try {
                    stored = StoredLastChanged(&exists);
                } catch (...) {
                    storedError = std::current_exception();
                }
            };
            FFolderSyncPrepared = false;
            FFolderSyncError = nullptr;
            FAheadState = TFolderState();
            bool askedAhead = false;
            const bool folderSync = CurrentAction().Action == acSyncFolder;
            // Answers asked ahead and not taken are dropped at the end of
            // the action, and before a reconnection.
            const auto dropAsked = qScopeGuard([this] { FOutlookCom->DropAskedAhead(); });
            if (!FOutlookCom->RefreshToken().isEmpty()) {
                if (folderSync && lastReload.isValid()) AskGuessedFolderSync();
                FOutlookCom->HTTP().Meanwhile = [&] {
                    // Before the first connection the account is loaded
                    // afresh anyway: nothing is asked for that would be dropped.
                    if (folderSync) askedAhead = PrepareFolderSync(lastReload.isValid());
                    readStored();
                };
                try {
                    FOutlookCom->GetAccountInfo();
                } catch (const std::exception& e) {
                    WriteMailLog(QStringLiteral("Error: %1").arg(GraphErrorText(e)));
                    probe = false;
                }
                FOutlookCom->HTTP().Meanwhile = nullptr;
            }
            try {
                // An account deleted meanwhile is noticed here too: the
                // reload finds nothing and the worker ends.
                if (!storedRead) readStored();
                if (storedError) std::rethrow_exception(storedError);
                if (!probe || !Account() || !exists || stored > lastChanged) {
                    FFolderSyncPrepared = false;
                    FFolderSyncError = nullptr;
                    FOutlookCom->DropAskedAhead();
                    FAheadState = TFolderState();
                    askedAhead = false;
                    if (!Connect(failures, lastReload, lastChanged)) break;
                }
                if (folderSync && !askedAhead) {
                    // A failing read is made again, and raised, where it belongs.
                    try {
                        AskFolderSyncAhead();
                    } catch (const std::exception&) {
                    }
                }
                RunAction();
            } catch (const std::exception& e) {
                MailLogException();
                const QString message = GraphErrorText(e);
                WriteMailLog(QStringLiteral("Error: %1").arg(message));
                if (!FCancel.load()) SetError(GraphShownError(message));
            }
            EndAction();
            FWorkCountMax = 0;
            if (Terminated()) break;
            FCancel.store(false);
            FManager->WorkEnded();
            bool terminated = false;
            while (CurrentAction().Action == acNone) {
                SetStatus(GetLangStr(GraphTextIdle));
                WriteMailLog(QStringLiteral("Suspend"));
                if (!WaitForAction(GraphIdleWaitMs)) {
                    terminated = true;
                    break;
                }
            }
            if (terminated) break;
        }
        WriteMailLog(QStringLiteral("Execute end"));
    } catch (const std::exception& e) {
        MailLogException();
        if (!FCancel.load()) SetError(GraphShownError(GraphErrorText(e)));
    }
    FFinished.store(true);
    EndAction();
    FManager->WorkEnded();
}

bool TExchangeThread::PrepareFolderSync(bool AskAhead) {
    TMailAccount* account = Account();
    if (!account) return false;
    bool asked = false;
    try {
        FSyncInfo->Load(qint32(FidAccount), 0);
        FFolderSyncPrepared = true;
        FFolderSyncAccount = account;
        if (AskAhead) {
            // A failing read is made again, and raised, after the probe.
            try {
                AskFolderSyncAhead();
                asked = true;
            } catch (const std::exception&) {
                FOutlookCom->DropAskedAhead();
                FAheadState = TFolderState();
            }
        }
        account->LoadFolders();
        account->SetSpecialFoldersStored(account->ReadSpecialFolders());
    } catch (...) {
        FFolderSyncError = std::current_exception();
    }
    FFolderSyncPrepared = true;
    FFolderSyncAccount = account;
    return asked;
}

QString TExchangeThread::ReadFolderPairing(qint64 idFolder) {
    TSQL& q = *FDB->PrepareReadSQL(QStringLiteral("select IDStr from SyncInfoView where SyncType=:P0 and idDevice=:P1 "
                                                  "and idDatabase=0 and idLocalRecord=:P2"));
    q.Params()[0].SetAsInt64(stExchange);
    q.Params()[1].SetAsInt64(FidAccount);
    q.Params()[2].SetAsInt64(idFolder);
    q.ExecQuery();
    const QString ids = q.Eof() ? QString() : q.Fields(0).AsUTF8String();
    q.Close();
    return ids;
}

QString TExchangeThread::GetFolderGraphID(qint64 idFolder) {
    return ReadFolderPairing(idFolder).section(u',', 0, 0);
}

QString TExchangeThread::GetMessageGraphID(qint64 idMessage) {
    const qsizetype at = FSyncInfo->IndexOfSyncInfo(idMessage, true);
    if (at >= 0) return FSyncInfo->Get(at)->IDStr();
    TSQL& q = *FDB->PrepareReadSQL(QStringLiteral("select IDStr from SyncInfoView where SyncType=:P0 and idDevice=:P1 "
                                                  "and idDatabase<>0 and idLocalRecord=:P2"));
    q.Params()[0].SetAsInt64(stExchange);
    q.Params()[1].SetAsInt64(FidAccount);
    q.Params()[2].SetAsInt64(idMessage);
    q.ExecQuery();
    const QString id = q.Eof() ? QString() : q.Fields(0).AsUTF8String();
    q.Close();
    return id.section(u',', 0, 0);
}
