/*
 * Execute drives the worker's thread: it waits for an action, lets ConnectLoop bring up a
 * logged-in connection when there is none or the account changed, passes the action to RunAction,
 * then ends it and reports to the manager. RunAction either watches the Inbox through IdleLoop or
 * calls the routine registered for that action kind. Failures travel as exceptions up to
 * ConnectLoop or RunAction, where their type decides between another try and an error text for the
 * user. FCancel, FInIdle and the FIMAP pointer are shared with the thread that calls Cancel; the
 * OAuth token, the mailbox list and a refused login live in the manager.
 */
#include "mail/transfer/IMAPThread.h"

#include "core/db/DB.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailRule.h"
#include "mail/model/Message.h"
#include "mail/transfer/IMAP4.h"
#include "mail/transfer/IMAPThreadManager.h"
#include "mail/transfer/MailErrors.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/MailOAuth.h"
#include "mail/transfer/XOAuth2.h"

#include <algorithm>
#include <map>

namespace {

constexpr int IMAPThreadTextAuthorization = 4274;
constexpr int IMAPThreadTextIdle = 6053;
constexpr int IMAPThreadTextConnecting = 8667;
constexpr int IMAPThreadTextDone = 8668;
constexpr int IMAPThreadTextUnreachable = 5703;
constexpr int IMAPThreadTextConnectionLost = 5704;

// The pause after the n-th failed connection in a row: doubling from 5 s,
// at most 5 minutes, so a server that is down is not hammered.
int IMAPReconnectPauseMs(int Failures) {
    // The clamp keeps the shift between 0 and 6, so a long outage cannot overflow the int and 0
    // failures pause like 1. 3 failures give 5000 << 2 = 20000 ms; 7 give 320000, cut to 300000.
    const int steps = std::clamp(Failures, 1, 7) - 1;
    return std::min(5000 << steps, 300000);
}

// A connection failure in words: what could not be reached, why, and when
// the next try comes.
QString IMAPUnreachableText(const QString& Host, int Port, const QString& Why, int PauseMs) {
    QString text = GetLangStr(IMAPThreadTextUnreachable);
    if (text.isEmpty()) text = QStringLiteral("The mail server %s cannot be reached: %s. The next try is in %d seconds.");
    // Each pass fills the first %s still left, so a translated text has to name the server before
    // the reason. With fewer placeholders the remaining parts are dropped.
    for (const QString& part : {QStringLiteral("%1:%2").arg(Host).arg(Port), Why}) {
        const qsizetype at = text.indexOf(QLatin1String("%s"));
        if (at >= 0) text.replace(at, 2, part);
    }
    return text.replace(QLatin1String("%d"), QString::number(PauseMs / 1000));
}

// How long a worker waits between keep-alive NOOPs.
constexpr int IMAPKeepAliveMs = 900000;

std::mutex IMAPRoutinesLock;
// The caller must hold IMAPRoutinesLock. Being a local static, the map is built at the first call,
// so a registration made during static initialisation finds it ready.
std::map<int, TIMAPActionRoutine>& IMAPRoutines() {
    static std::map<int, TIMAPActionRoutine> routines;
    return routines;
}

// The failures CountTimeout counts towards a longer time-out; any other failure resets its count.
bool IsIMAPTimeout(const std::exception& e) {
    return dynamic_cast<const EMailReadTimeout*>(&e) || dynamic_cast<const EMailConnectTimeout*>(&e) ||
           dynamic_cast<const EMailIdledOut*>(&e);
}

QString IMAPErrorText(const std::exception& e) {
    if (auto* v = dynamic_cast<const EVexaError*>(&e)) return v->Message();
    return QString::fromUtf8(e.what());
}

// The message shown for a failure: the authorisation text for the
// provider's refusal, else the message itself.
QString IMAPShownError(const QString& message) {
    // This is the exact text OAuthLogin throws, and ConnectLoop compares with it too, so all three
    // places have to change together.
    if (message == QLatin1String("Authorization error")) return GetLangStr(IMAPThreadTextAuthorization);
    return message.isEmpty() ? QStringLiteral("Unknown") : message;
}

} // namespace

// Registering a kind again replaces its routine; an action already running keeps the copy
// RunAction took.
void SetIMAPActionRoutine(TIMAPAction Action, TIMAPActionRoutine Routine) {
    std::lock_guard lock(IMAPRoutinesLock);
    IMAPRoutines()[Action] = std::move(Routine);
}

// No connection is made here: FIMAP stays null until BuildConnection, so code that may run earlier
// has to test it.
TIMAPThread::TIMAPThread(TDB& DB, qint64 idAccount, TIMAPThreadManager& Manager, int Number)
    : TSyncThread(DB, idAccount, stIMAP), FManager(Manager) {
    SetTask(QStringLiteral("Stream %1").arg(Number));
}

TIMAPThread::~TIMAPThread() {
    WriteMailLog(QStringLiteral("Destroy begin"));
    Terminate();
    // The thread must have ended before Logout, because Execute and the routines use FIMAP without
    // taking FIMAPLock.
    wait();
    Logout();
    WriteMailLog(QStringLiteral("Destroy end"));
}

void TIMAPThread::Cancel(bool Force) {
    // FCancel is set before FInIdle is read, while IdleLoop sets FInIdle before it tests FCancel.
    // Whichever thread comes first, at least one of them sees the other's flag.
    FCancel.store(true);
    {
        std::lock_guard lock(FIMAPLock);
        if (FInIdle.load() && FIMAP) FIMAP->InterruptIdle();
    }
    if (!Force) return;
    WriteMailLog(QStringLiteral("Cancel begin"));
    const TIMAPAction action = CurrentAction().Action;
    if (action != acNone) {
        if (action != acIdle) WriteMailLog(QStringLiteral("FCurAction.Action %1").arg(int(action)));
        // An action waiting for the server may not get to look at FCancel, so after this grace
        // time its connection is dropped under it. The lock keeps Logout from taking the object
        // away meanwhile.
        if (!WaitActionEnded(action == acIdle ? 50 : 200)) {
            std::lock_guard lock(FIMAPLock);
            if (FIMAP) FIMAP->ForceDisconnect();
        }
    }
    WriteMailLog(QStringLiteral("Cancel end"));
}

QString TIMAPThread::LastErrorText() const {
    if (!FIMAP) return QStringLiteral("Not Connected");
    const TIMAPCmdResult& r = FIMAP->LastCmdResult();
    QStringList parts;
    for (const QByteArray& line : r.Lines) {
        // Status lines the server added ("* NO [ALERT] ..."), not data.
        const QByteArray rest = line.mid(2);
        // Cutting two characters removes the "* ": "* NO [ALERT] Disk full" is kept as "NO [ALERT]
        // Disk full", while "* 3 EXISTS" is passed over.
        if (rest.startsWith("NO ") || rest.startsWith("BAD ") || rest.startsWith("OK [ALERT]"))
            parts.append(QString::fromUtf8(rest));
    }
    parts.append(FIMAP->LastCmdText());
    return parts.join(u' ');
}

void TIMAPThread::RaiseLastError() const {
    throw EIMAPRefused(LastErrorText());
}

void TIMAPThread::CheckResult(bool Ok) const {
    if (!Ok) RaiseLastError();
}

// True only for a connection that is also past the login: one that is open but not yet
// authenticated counts as not connected. Exceptions become false because ConnectLoop and RunAction
// call this inside their catch handlers, where a new one would escape them.
bool TIMAPThread::Connected() {
    try {
        return FIMAP && FIMAP->Connected() && FIMAP->ConnectionState() != csNonAuthenticated &&
               FIMAP->ConnectionState() != csUnexpectedlyDisconnected;
    } catch (...) {
        return false;
    }
}

// Reads the account's change time from the database rather than from the loaded account. A value
// later than FLastChanged means the settings were changed since the connection was built. Without
// a row the result is a default TDateTime.
TDateTime TIMAPThread::StoredLastChanged() {
    TSQL& query =
        *FDB->PrepareReadSQL(QStringLiteral("select LastChanged from MailAccountView where idAccount=:P0"));
    query.Params()[0].SetAsInt64(FidAccount);
    query.ExecQuery();
    const TDateTime value = query.Eof() ? TDateTime() : query.Fields(0).AsDateTime();
    query.Close();
    return value;
}

void TIMAPThread::Logout() {
    std::unique_ptr<TIMAP4> old;
    {
        std::lock_guard lock(FIMAPLock);
        // Only the pointer is moved under the lock; the disconnect follows outside it, so Cancel
        // finds null and need not wait for the server. Calling this without a connection does
        // nothing.
        old = std::move(FIMAP);
    }
    if (old) old->Disconnect();
}

void TIMAPThread::KeepAlive() {
    if (FIMAP) FIMAP->Noop();
}

void TIMAPThread::CountTimeout(const std::exception& e, int Limit) {
    FTimeouts = IsIMAPTimeout(e) ? FTimeouts + 1 : 0;
    // Doubles only at exactly the second time-out in a row, so a third one changes nothing until
    // the callers reset the count. The value is kept for later connections: from 30 s it goes to
    // 60, 120, 240, and to 480 only where Limit allows it.
    if (FTimeouts == 2 && FTimeout < Limit) {
        FTimeout *= 2;
        if (FIMAP) {
            FIMAP->ConnectTimeout = FTimeout * 1000;
            FIMAP->ReadTimeout = FTimeout * 1000;
        }
    }
}

void TIMAPThread::OAuthLogin() {
    TMailAccount& account = *Account();
    QString email, token;
    {
        // The lock is held through the whole renewal, so one worker fetches the token and the
        // account's other workers wait and then share it.
        std::lock_guard lock(FManager.FLock);
        // An invalid FTokenTime counts as stale; the refusal branch below uses this to force a
        // renewal.
        const bool stale = !FManager.FTokenTime.isValid() ||
                           FManager.FTokenTime.secsTo(QDateTime::currentDateTimeUtc()) > 3600;
        if (FManager.FEmail.isEmpty() || stale) {
            WriteMailLog(QStringLiteral("RefreshToken"));
            FManager.FRefreshToken = account.GetInPass();
            FManager.FAccessToken.clear();
            FManager.FOAuthService = account.GetOAuthService();
            FManager.FEmail = RefreshMailOAuthToken(FManager.FOAuthService, FManager.FAccessToken,
                                                    FManager.FRefreshToken, MailTrafficLog());
            const TMailOAuthService service = FManager.FOAuthService;
            if (!FManager.FRefreshToken.isEmpty() && service != mosGoogle && service != mosUnknown &&
                FManager.FRefreshToken != account.GetInPass()) {
                // The renewal may have changed the refresh token it was given; for these services
                // the new one is saved as the account's password, to be used by the next renewal.
                account.SetInPass(FManager.FRefreshToken);
                account.Store(false);
                // Saving the account may move its change time. Reading it again keeps the worker's
                // own save from looking like a changed account, which would cause a reconnect.
                FLastChanged = StoredLastChanged();
            }
            if (FManager.FEmail.isEmpty()) throw EMailOAuthError(QStringLiteral("Checking OAuth credentials error"));
            FManager.FTokenTime = QDateTime::currentDateTimeUtc();
            WriteMailLog(QStringLiteral("RefreshToken OK"));
        }
        FManager.FOAuth2SASL = std::make_unique<TMyOAuth2SASL>(FManager.FEmail, FManager.FAccessToken);
        // Copies, so that the login below talks to the server without holding the manager's lock.
        email = FManager.FEmail;
        token = FManager.FAccessToken;
    }
    FLoggedIn = FIMAP->Authenticate(TMyOAuth2SASL::ServiceName(), TMyOAuth2SASL(email, token).StartAuthenticate());
    if (!FLoggedIn) {
        // A refused access token is never offered again: the next try
        // renews it from the account's (possibly new) refresh token.
        std::lock_guard lock(FManager.FLock);
        // Another worker may have renewed the token since it was copied. Then the two differ and
        // the newer token stays valid.
        if (FManager.FAccessToken == token) FManager.FTokenTime = QDateTime();
        throw EMailOAuthError(QStringLiteral("Authorization error"));
    }
}

// Replaces the connection object by a new one with the account's present settings; it does not
// connect yet. Host, login and password are copied in here, so a change to them takes effect only
// through another call.
void TIMAPThread::BuildConnection() {
    TMailAccount& account = *Account();
    WriteMailLog(QStringLiteral("Host: %1").arg(account.GetInServer()));
    FLastChanged = account.GetLastChanged();
    FManager.SetAccountName(account.GetName());
    FManager.FAccountUseIdle.store(account.GetUseIdle());
    Logout();
    auto imap = std::make_unique<TIMAP4>();
    imap->Host = account.GetInServer();
    imap->Port = account.GetInPort();
    // Narrows the setting to three values: -1 becomes 0, 1 stays 1 and 3 becomes 2.
    imap->UseTLS = account.GetInSSL() <= 0 ? 0 : account.GetInSSL() == 1 ? 1 : 2;
    imap->Username = account.GetInLogin();
    imap->Password = account.GetInPass();
    imap->Proxy = MailProxyFromSettings();
    imap->ConnectTimeout = FTimeout * 1000;
    imap->ReadTimeout = FTimeout * 1000;
    imap->OnLog = [](const QString& line) { WriteMailLog(line); };
    {
        std::lock_guard lock(FIMAPLock);
        // The object is published only when fully set up, since Cancel may use it from another
        // thread as soon as the lock is released.
        FIMAP = std::move(imap);
    }
    FRetry = 0;
    FCreated = QDateTime::currentDateTimeUtc();
}

// Connects and logs in, retrying; false when the worker has to end.
bool TIMAPThread::ConnectLoop() {
    // FRetry and FFailures count apart: FRetry decides when the connection object is rebuilt and
    // BuildConnection resets it, while FFailures sets the pause and keeps growing across rebuilds.
    FRetry = 0;
    FTimeouts = 0;
    FFailures = 0;
    FLoggedIn = false;
    while (!FLoggedIn) {
        if (Terminated() || FCancel.load()) return false;
        // Another worker of the account met a refused login: no more tries.
        if (FManager.LoginGivenUp()) {
            SetError(FManager.LoginRefusedText());
            return false;
        }
        SetStatus(GetLangStr(IMAPThreadTextConnecting));
        SetError(QString());
        try {
            if (FIMAP) FIMAP->ForceDisconnect();
            if (!Account() || StoredLastChanged() > FLastChanged) {
                FAccounts->Load(FidAccount, true);
                TMailAccount* account = FAccounts->FindAccount(FidAccount);
                if (!account) return false;
                SetAccount(account, account->GetName());
                // Leaves FIMAP null, so the test below has to build a connection from the reloaded
                // settings.
                Logout();
            }
            // 21 passes the limit of 20 in the next test, which forces a rebuild so that the new
            // login reaches the connection.
            if (FManager.TakePromptedLogin(*Account())) FRetry = 21;
            if (FRetry > 20 || !FIMAP || FCreated.secsTo(QDateTime::currentDateTimeUtc()) > 20 * 60)
                BuildConnection();
            FIMAP->Connect();
            // The login name XOAUTH2 marks an account that uses tokens. OAuthLogin throws when
            // refused, so the refusal branch below is for password logins.
            if (Account()->GetInLogin() == QLatin1String("XOAUTH2")) OAuthLogin();
            else FLoggedIn = FIMAP->Login();
            if (!FLoggedIn) {
                // The server's own trouble is worth another try; a refused
                // user name or password is not.
                const QString refusal = FIMAP->LastCmdText();
                // The exception type picks the handler: this one leads to a pause and another try,
                // EMailLoginRefused to the manager's decision about the login.
                if (refusal.contains(QLatin1String("[UNAVAILABLE]"), Qt::CaseInsensitive)) throw EVexaError(refusal);
                throw EMailLoginRefused(refusal);
            }
            KeepAlive();
            if (FIMAP->HasCapability(QStringLiteral("ID"))) {
                try {
                    FIMAP->SendID();
                } catch (const EMailSocketError&) {
                    // The ID command is only informative, so its failure is logged and the login
                    // stands, unless the connection went with it.
                    throw;
                } catch (const std::exception& e) {
                    WriteMailLog(QStringLiteral("Error: %1").arg(IMAPErrorText(e)));
                    if (!Connected()) throw EMailClosedGracefully(QStringLiteral("Connection Closed Gracefully."));
                }
            }
        } catch (const EMailLoginRefused& e) {
            WriteMailLog(QStringLiteral("Error: the login was refused: %1").arg(e.Message()));
            FLoggedIn = false;
            if (!FManager.LoginRefused(*this, e.Message())) {
                SetError(FManager.LoginRefusedText());
                return false;
            }
            // Logs in at once with what the user gave, on a new connection.
            FRetry = 21;
            FFailures = 0;
            continue;
        } catch (const std::exception& e) {
            const QString message = IMAPErrorText(e);
            WriteMailLog(QStringLiteral("Error: %1").arg(message));
            FLoggedIn = false;
            CountTimeout(e, 480);
            // Raised before the text is made, so the seconds it announces come from the same count
            // as the pause at the end of the loop.
            ++FFailures;
            const bool connection = dynamic_cast<const EMailSocketError*>(&e) != nullptr;
            // A TLS failure also gets the "cannot be reached" text, but it does not count as a
            // connection failure below, so it is shown from the first try.
            const bool unreachable = connection || dynamic_cast<const EMailTLSError*>(&e) != nullptr;
            QString shown = IMAPShownError(message);
            if (unreachable && Account())
                shown = IMAPUnreachableText(Account()->GetInServer(), Account()->GetInPort(), message,
                                            IMAPReconnectPauseMs(FFailures));
            if (message == QLatin1String("Authorization error")) SetError(shown);
            // Two short tries pass in silence (a network that comes back);
            // with the pauses growing, the next ones say what failed.
            else if (!(connection && FRetry <= 1 && !FManager.FWaitingMailBoxes.load())) SetError(shown);
            // With the increment that follows this makes 21, so the next round builds a new
            // connection object instead of reusing this one.
            if (dynamic_cast<const EMailClosedGracefully*>(&e)) FRetry = 20;
            ++FRetry;
        }
        if (!FLoggedIn && !Terminated() && !FCancel.load()) FManager.PauseForWork(IMAPReconnectPauseMs(FFailures));
    }
    WriteMailLog(QStringLiteral("Capabilities: %1").arg(FIMAP->Capabilities().join(u',')));
    // Taken after the login, as a server may announce other capabilities then. IdleLoop returns at
    // once when this is false.
    FManager.FIdleSupported.store(FIMAP->HasCapability(QStringLiteral("IDLE")));
    return true;
}

// Keeps its exceptions to itself, so for RunAction an IDLE watch ends normally and is not retried
// there.
void TIMAPThread::IdleLoop() {
    if (!FManager.FIdleSupported.load()) return;
    WriteMailLog(QStringLiteral("Idle"));
    try {
        SetStatus(GetLangStr(IMAPThreadTextIdle));
        Account()->LoadFolders();
        const qint64 inbox = Account()->GetSpecialFolders(mftInbox);
        // IDLE reports on the selected mailbox, so the Inbox has to be selected first.
        if (!FIMAP->SelectMailBox(QStringLiteral("INBOX")) || FCancel.load()) {
            WriteMailLog(QStringLiteral("Idle end"));
            return;
        }
        FInIdle.store(true);
        while (!FCancel.load() && Connected()) {
            if (FIMAP->Idle()) {
                WriteMailLog(QStringLiteral("Idle new message"));
                // The sync is only queued as an action of its own; this worker goes on watching.
                FManager.AddAction(acSyncFolder, inbox);
            }
        }
        FInIdle.store(false);
        // Mail may have arrived unnoticed while the connection was going down, so a sync is queued
        // to catch up. A cancelled watch queues none.
        if (!FCancel.load() && !Connected()) FManager.AddAction(acSyncFolder, inbox);
    } catch (const std::exception& e) {
        // Without this Cancel would go on treating the connection as one in IDLE.
        FInIdle.store(false);
        WriteMailLog(QStringLiteral("Error: %1").arg(IMAPErrorText(e)));
    }
    WriteMailLog(QStringLiteral("Idle end"));
}

// Needs a loaded account; RunAction checks Account() before each call.
QString TIMAPThread::LostConnectionText(const QString& Why) {
    QString text = GetLangStr(IMAPThreadTextConnectionLost);
    if (text.isEmpty()) text = QStringLiteral("The connection to the mail server %s was lost: %s");
    for (const QString& part : {Account()->GetInServer(), Why}) {
        const qsizetype at = text.indexOf(QLatin1String("%s"));
        if (at >= 0) text.replace(at, 2, part);
    }
    return text;
}

void TIMAPThread::RunAction() {
    FRetry = 0;
    FTimeouts = 0;
    const TIMAPAction action = CurrentAction().Action;
    TIMAPActionRoutine routine;
    if (action != acIdle) {
        // The routine is copied under the lock and called after its release, so a long action does
        // not block other workers' lookups.
        std::lock_guard lock(IMAPRoutinesLock);
        auto it = IMAPRoutines().find(action);
        if (it != IMAPRoutines().end()) routine = it->second;
    }
    QString lostWhy; // the last connection failure of this action
    for (;;) {
        try {
            if (action == acIdle) IdleLoop();
            else if (routine) routine(*this);
            else WriteMailLog(QStringLiteral("Action %1 is not handled here").arg(int(action)));
            return;
        } catch (const std::exception& e) {
            const QString message = IMAPErrorText(e);
            WriteMailLog(QStringLiteral("Error: %1").arg(message));
            CountTimeout(e, 240);
            ++FRetry;
            // A command refused for the state of a connection that is gone
            // is the lost connection, not the command's fault.
            const bool connection = dynamic_cast<const EMailSocketError*>(&e) != nullptr ||
                                    (dynamic_cast<const EIMAPConnectionStateError*>(&e) != nullptr && !Connected());
            // Later tries may fail only because the connection is in the wrong state. The last
            // socket error is kept, as it tells the user more.
            if (dynamic_cast<const EMailSocketError*>(&e)) lostWhy = message;
            // Allows four repeats: the fifth failure finds FRetry at 5 and goes on to the final
            // report.
            if (connection && FRetry <= 4) {
                QString reconnectError;
                if (!Connected()) {
                    try {
                        if (FIMAP) FIMAP->Connect();
                        // OAuthLogin returns nothing and sets FLoggedIn itself, hence the comma
                        // expression that yields the flag.
                        FLoggedIn = Account()->GetInLogin() == QLatin1String("XOAUTH2") ? (OAuthLogin(), FLoggedIn)
                                                                                       : FIMAP->Login();
                    } catch (const std::exception& r) {
                        reconnectError = IMAPErrorText(r);
                        WriteMailLog(QStringLiteral("Reconnect failed: %1").arg(reconnectError));
                    } catch (...) {
                        WriteMailLog(QStringLiteral("Reconnect failed"));
                    }
                }
                if (Terminated()) return;
                // The routine starts again from its beginning, so it must cope with steps an
                // earlier run already completed.
                if (Connected()) continue;
                // Run again on a closed connection the action would only be
                // told it is in the wrong state: the lost connection, with
                // why it could not be made again, is what the user sees.
                if (!FCancel.load()) {
                    if (Account()) SetError(LostConnectionText(reconnectError.isEmpty() ? message : reconnectError));
                    else SetError(IMAPShownError(reconnectError.isEmpty() ? message : reconnectError));
                }
                return;
            }
            MailLogException();
            // Errors after a cancel are logged but not shown, since dropping the connection can
            // itself have caused them.
            if (FCancel.load()) return;
            if (connection && Account()) {
                SetError(LostConnectionText(lostWhy.isEmpty() ? message : lostWhy));
            } else {
                SetError(IMAPShownError(message));
            }
            return;
        }
    }
}

void TIMAPThread::Execute() {
    while (!Terminated()) {
        WriteMailLog(QStringLiteral("Execute"));
        // Waits for an action, keeping the connection alive meanwhile; the
        // last action's error stays visible until the next one starts.
        while (CurrentAction().Action == acNone) {
            SetStatus(GetLangStr(IMAPThreadTextIdle));
            WriteMailLog(QStringLiteral("Suspend"));
            bool timedOut = false;
            if (!WaitForAction(IMAPKeepAliveMs, &timedOut)) break;
            // An action that came in takes precedence over the keep-alive.
            if (CurrentAction().Action != acNone) break;
            if (timedOut) {
                SetStatus(GetLangStr(IMAPThreadTextConnecting));
                try {
                    if (Connected()) KeepAlive();
                } catch (const std::exception& e) {
                    WriteMailLog(QStringLiteral("Error: %1").arg(IMAPErrorText(e)));
                    // No reconnect is tried while there is nothing to do; the next action finds no
                    // connection and goes through ConnectLoop.
                    Logout();
                }
            }
        }
        if (Terminated()) break;
        SetError(QString());
        bool reconnect = !Connected() || !Account();
        // The database is asked only when the connection is otherwise usable; ConnectLoop repeats
        // the comparison and reloads the account.
        if (!reconnect) reconnect = StoredLastChanged() > FLastChanged;
        if (reconnect && !ConnectLoop()) {
            // The action is ended even though it never ran, and before the manager is told, in the
            // same order as after a normal run.
            EndAction();
            FManager.WorkEnded();
            return; // cancelled or terminated while connecting, or the account is gone
        }
        // A null separator means the mailboxes were not listed yet. The first non-empty delimiter
        // counts: with none for INBOX and "." for the next box it is '.'. The fallback '/' also
        // keeps the listing from being repeated for each action.
        if (FManager.FMailBoxSeparator.isNull() && CurrentAction().Action != acSyncFolders) {
            std::vector<TIMAPMailboxEntry> boxes;
            if (FIMAP->ListMailBoxes(boxes)) {
                QStringList names;
                QChar separator;
                for (const auto& b : boxes) {
                    names.append(b.Name);
                    if (separator.isNull() && !b.Delimiter.isEmpty()) separator = b.Delimiter.at(0);
                }
                FManager.FMailBoxes = names;
                FManager.FMailBoxSeparator = separator.isNull() ? QChar(u'/') : separator;
            }
        }
        RunAction();
        EndAction();
        FWorkCountMax = 0;
        if (!Terminated()) {
            // Cleared only once the action has ended, so that its cancel does not also stop the
            // next one.
            FCancel.store(false);
            FManager.WorkEnded();
        }
    }
    WriteMailLog(QStringLiteral("Execute end"));
    if (Connected()) {
        SetStatus(GetLangStr(IMAPThreadTextDone));
        Logout();
    }
}
