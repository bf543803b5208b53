// The receive job of a POP3 account (mode mtmRetrieve): log in, find by
// UIDL the messages not received before, download them into the Inbox
// through the rules and the spam test, and delete messages on the server
// by the account's leave-on-server setting. A message and its
// retrieved-message row are stored together; rows of messages deleted on
// the server go only after the server confirmed the QUIT that deletes them.
#include "mail/transfer/POP3.h"

#include "core/db/DB.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/items/WriteTransaction.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailQueries.h"
#include "mail/model/MailStore.h"
#include "mail/model/MailRule.h"
#include "mail/model/MailWindowSeam.h"
#include "mail/model/Message.h"
#include "mail/transfer/MailArrivalHooks.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/MailNotify.h"
#include "mail/transfer/MailThread.h"
#include "mail/transfer/XOAuth2.h"

#include <QCryptographicHash>
#include <QHash>
#include <QThread>
#include <cmath>
#include <mutex>

namespace {

constexpr int TextRetrieve = 6029;
constexpr int TextChecking = 6033;
constexpr int TextReceiving = 6034;
constexpr int TextConnecting = 8667;
constexpr int TextDisconnecting = 8668;
constexpr int TextLoginRefused = 5702;
constexpr double POP3SpamScore = 0.98;
constexpr qsizetype POP3UIDLength = 255;

// The unique id of a UIDL line: what follows its first blank, or the whole
// line without one.
QString UIDOfLine(const QByteArray& Line) {
    const qsizetype blank = Line.indexOf(' ');
    const QByteArrayView id = blank < 0 ? QByteArrayView(Line) : QByteArrayView(Line).sliced(blank + 1);
    QString uid = QString::fromUtf8(id);
    if (uid.size() > POP3UIDLength) uid.truncate(POP3UIDLength);
    return uid;
}

// The size of a LIST line: its second word, 0 when that is no number.
qint64 SizeOfLine(const QByteArray& Line) {
    const QList<QByteArray> words = Line.split(' ');
    if (words.size() < 2) return 0;
    bool ok = false;
    const qint64 size = words[1].toLongLong(&ok);
    return ok && size > 0 ? size : 0;
}

// The retrieved-message rows each account's last check read, with the
// change mark read before them: while the mark stays, the next check of a
// mailbox received before reads one short row instead of every id. The
// mark rises with every committed write of the rows by anyone (this
// worker, another copy of the program, the database synchronisation, a new
// data password), so a row added or deleted meanwhile is always read. An
// entry serves only the same database under the same data password
// (kept as its digest) and cipher.
// What the engine says of an account's received rows without reading them
// out: their count and the sum and the highest of their record versions (the
// transaction that wrote each row as it stands). A row added, deleted or
// changed moves one of the three, so rows read under the same mark are the
// rows as they stand.
struct TRowsMark {
    bool Known = false;
    qint64 Count = 0;
    qint64 Highest = 0;
    qint64 Sum = 0;
    bool operator==(const TRowsMark& Other) const {
        return Known && Other.Known && Count == Other.Count && Highest == Other.Highest && Sum == Other.Sum;
    }
};

TRowsMark ReadRowsMark(TDB& DB, qint64 idAccount) {
    TRowsMark mark;
    try {
        // The table's own rows (a view hands out no record versions), the
        // user's as the view selects them.
        TSQL& q = *DB.PrepareReadSQL(QStringLiteral(
            "select count(*),max(R.rdb$record_version),sum(R.rdb$record_version) from ReceivedMessages R "
            "where R.idAccount=:P0 and R.idUser=(select idUser from Users where Name=current_user)"));
        q.Params()[0].SetAsInt64(idAccount);
        q.ExecQuery();
        if (!q.Eof()) {
            mark.Count = q.Fields(0).AsInt64();
            mark.Highest = q.Fields(1).IsNull() ? 0 : q.Fields(1).AsInt64();
            mark.Sum = q.Fields(2).IsNull() ? 0 : q.Fields(2).AsInt64();
            // Rows without versions tell nothing but their count.
            mark.Known = mark.Count == 0 || mark.Highest > 0;
        }
        q.Close();
    } catch (const std::exception& e) {
        // An engine without record versions: the rows are read every check.
        WriteMailLog(QStringLiteral("Received rows mark: %1").arg(QString::fromUtf8(e.what())));
        mark.Known = false;
    }
    return mark;
}

struct TRowCacheEntry {
    QString Database;
    qint32 idDB = 0;
    QByteArray PasswordDigest;
    int CryptoAlg = 0;
    TRowsMark Mark;
    bool Dates = false; // read with their dates
    QHash<QString, TDateTime> Rows;
    qsizetype RowCount = 0;
};

struct TRowCache {
    std::mutex Lock;
    QHash<qint64, TRowCacheEntry> Entries;
};

TRowCache& RowCache() {
    static TRowCache cache;
    return cache;
}

QByteArray PasswordDigest(TDB& DB) {
    return QCryptographicHash::hash(DB.Password(), QCryptographicHash::Sha256);
}

class TPOP3Receive {
public:
    TPOP3Receive(TMailThread& Thread, TMailAccount& Account)
        : T(Thread), A(Account), DB(Thread.DB()), LeaveMsg(Account.GetLeaveMsg()) {}

    void Run();

private:
    void Connect();
    void Check();
    bool ReceiveMessage(int Number, const QString& UID);
    // Stores the message and, when messages stay on the server, its row in
    // one write transaction.
    void StoreWithRow(TMessage& Message, const QString& UID);
    void AddRow(const QString& UID);
    void LoadRows();
    void ReadRows();
    // The key of this run's entry in the row cache (without rows and mark).
    TRowCacheEntry CacheKey();
    // The end of every run that connected: QUIT, then the rows whose
    // messages that QUIT deleted.
    void Finish();

    TMailThread& T;
    TMailAccount& A;
    TDB& DB;
    const qint32 LeaveMsg;
    TPOP3 FPOP3;
    std::unique_ptr<TMessageList> FMessages;
    std::unique_ptr<TMailRuleList> FRules;
    // The retrieved-message rows of the account: the date of the last row
    // of each ID (the dates only when they decide a deletion).
    QHash<QString, TDateTime> FRows;
    qsizetype FRowCount = 0;
    QList<QByteArray> FUIDL;
    QList<QByteArray> FSizes;
    QStringList FDeletedRows; // accepted DELEs of messages with a row
    bool FClearRows = false;
    bool FFirstReceipt = false;
    int FReceived = 0;
};

void TPOP3Receive::Run() {
    WriteMailLog(QStringLiteral("Retrieve begin"));
    T.SetTask(GetLangStr(TextRetrieve));
    FPOP3.Host = A.GetInServer();
    FPOP3.Port = A.GetInPort();
    FPOP3.UseTLS = A.GetInSSL() <= 0 ? 0 : A.GetInSSL() == 1 ? 1 : 2;
    FPOP3.Proxy = MailProxyFromSettings();
    FPOP3.OnLog = [](const QString& line) { WriteMailLog(line); };
    FPOP3.OnWork = [this](qint64 count) { T.Work(count); };
    T.SetConnectionBreaker([this] { FPOP3.ForceDisconnect(); });

    if (A.GetInPass().isEmpty()) {
        T.AskLogin();
        if (T.Cancelled()) {
            T.SetConnectionBreaker({});
            return;
        }
    }
    if (A.GetInLogin() == QLatin1String("XOAUTH2")) {
        T.FRefreshToken = A.GetInPass();
        T.FAccessToken.clear();
        T.FOAuthService = A.GetOAuthService();
        A.GetIdentities();
        try {
            T.RefreshOAuthToken();
        } catch (...) {
            T.SetConnectionBreaker({});
            throw;
        }
        if (!T.CheckOAuthLogin()) {
            T.SetConnectionBreaker({});
            return;
        }
        FPOP3.SASLMechanism = TMyOAuth2SASL::ServiceName();
        FPOP3.SASLInitialResponse = TMyOAuth2SASL(T.FEmail, T.FAccessToken).StartAuthenticate();
    } else {
        FPOP3.Username = A.GetInLogin();
        FPOP3.Password = A.GetInPass();
    }
    // A time-out of 0 would end every read at once.
    const int timeout = (A.GetTimeout() > 0 ? A.GetTimeout() : 30) * 1000;
    FPOP3.ConnectTimeout = timeout;
    FPOP3.ReadTimeout = timeout;

    try {
        Connect();
        if (!T.Cancelled()) Check();
    } catch (...) {
        try {
            Finish();
        } catch (...) {
            MailLogException();
        }
        throw;
    }
    Finish();
}

void TPOP3Receive::Connect() {
    T.SetStatus(GetLangStr(TextConnecting).replace(QLatin1String("%s"), FPOP3.Host));
    WriteMailLog(QStringLiteral("Host: %1").arg(FPOP3.Host));
    try {
        FPOP3.Connect();
        return;
    } catch (const EPOP3Error& e) {
        if (!FPOP3.LoginRefused() || A.GetInLogin() == QLatin1String("XOAUTH2")) throw;
        WriteMailLog(QStringLiteral("Login refused: %1").arg(e.Message()));
        // The password is asked once; a second refusal, or no answer, stops
        // the account's checks until its login changes.
        FPOP3.ForceDisconnect();
        NoteLoginRefused(A);
        T.AskLogin();
        if (!T.Cancelled()) {
            FPOP3.Username = A.GetInLogin();
            FPOP3.Password = A.GetInPass();
            try {
                FPOP3.Connect();
                return;
            } catch (const EPOP3Error&) {
                if (!FPOP3.LoginRefused()) throw;
            }
        }
        T.ClearCancel();
        NoteLoginRefused(A);
        QString text = GetLangStr(TextLoginRefused);
        if (text.isEmpty()) text = QStringLiteral("The mail server %s refused the login \"%s\": %s");
        for (const QString& part : {A.GetInServer(), A.GetInLogin(), FPOP3.LastReply().mid(4).trimmed()}) {
            const qsizetype at = text.indexOf(QLatin1String("%s"));
            if (at >= 0) text.replace(at, 2, part);
        }
        throw EVexaError(text);
    }
}

void TPOP3Receive::Check() {
    T.SetStatus(GetLangStr(TextChecking));
    const int count = FPOP3.CheckMessages();
    WriteMailLog(QStringLiteral("MsgCount=%1").arg(count));
    if (count == 0) {
        T.SetTask(GetLangStr(TextRetrieve) + QStringLiteral(": 0"));
        return;
    }

    FFirstReceipt = DB.ReadFieldAsInt64(QStringLiteral("select first 1 idMessage from MessageView where idAccount=:P0"),
                                        A.GetidAccount()) == -1;
    FMessages = std::make_unique<TMessageList>(DB);
    FMessages->FOnNewMessage = [](TMessage& m) {
        if (MailArrivalHooks().OnNewMessage) MailArrivalHooks().OnNewMessage(m);
    };
    A.LoadFolders();
    FRules = std::make_unique<TMailRuleList>(DB);
    FRules->OnForwardMessage = [this](TMessage& m, const QString& to) { T.RuleForwardMessage(m, to); };
    FRules->LoadEnabled();
    FRules->LoadCondActions();
    // With pipelining the server prepares both listings while the rows load.
    if (!FPOP3.ListAll(FUIDL, FSizes, [this] { LoadRows(); }))
        throw EPOP3Error(FPOP3.LastReply().mid(4).trimmed());

    // A message without a UIDL line (the server's STAT counted more) cannot
    // be told from one received before: it is left alone. One lookup per
    // message: the second pass needs the ids again only for messages it
    // works on.
    enum : char { NoID, Known, New };
    std::vector<char> states(static_cast<size_t>(count), NoID);
    std::vector<TDateTime> dates(LeaveMsg > 0 ? static_cast<size_t>(count) : 0);
    int newCount = 0;
    qint64 bytes = 0;
    for (int i = 1; i <= count && i <= FUIDL.size(); ++i) {
        const QString uid = UIDOfLine(FUIDL[i - 1]);
        if (uid.isEmpty()) continue;
        const auto row = FRows.constFind(uid);
        if (row != FRows.constEnd()) {
            states[size_t(i - 1)] = Known;
            if (LeaveMsg > 0) dates[size_t(i - 1)] = *row;
            continue;
        }
        states[size_t(i - 1)] = New;
        ++newCount;
        if (i <= FSizes.size()) bytes += SizeOfLine(FSizes[i - 1]);
        if (T.Cancelled()) return;
    }
    FSizes.clear();
    WriteMailLog(QStringLiteral("NewMsgCount=%1").arg(newCount));

    T.FWorkCount = 0;
    T.FWorkCountMax = bytes;
    T.FMessageCount = 0;
    T.FMessageCountMax = count;
    T.SetTask(FormatRetrieveTask(newCount, bytes));

    const TDateTime now = TDateTime::Now();
    for (int i = 1; i <= count; ++i) {
        const char state = states[size_t(i - 1)];
        bool worked = false;
        if (state == Known && LeaveMsg == 0) {
            // received before and kept: nothing to do
        } else if (state != NoID) {
            const QString uid = UIDOfLine(FUIDL[i - 1]);
            bool known = state == Known;
            TDateTime date = known && LeaveMsg > 0 ? dates[size_t(i - 1)] : TDateTime();
            if (!known) {
                // An id the server lists twice is received once.
                const auto row = FRows.constFind(uid);
                known = row != FRows.constEnd();
                if (known) date = *row;
            }
            const bool received = !known && ReceiveMessage(i, uid);
            bool remove = false;
            if (LeaveMsg < 0) remove = known || received;
            else if (LeaveMsg > 0) remove = known && double(date) + LeaveMsg < double(now);
            if (remove) {
                WriteMailLog(QStringLiteral("POPDelete %1").arg(uid));
                if (FPOP3.Delete(i) && known && LeaveMsg > 0) FDeletedRows.append(uid);
            }
            if (received && LeaveMsg >= 0) FRows.insert(uid, now);
            worked = !known || remove;
        }
        T.FMessageCount = i;
        // Messages that needed nothing give nothing to yield for.
        if (worked) QThread::yieldCurrentThread();
        if (T.Cancelled()) return;
    }
    FUIDL.clear();
    if (LeaveMsg < 0 && FRowCount > 0) FClearRows = true;
    WriteMailLog(QStringLiteral("Retrieve end"));
}

bool TPOP3Receive::ReceiveMessage(int Number, const QString& UID) {
    TMessage* message = FMessages->AddNew();
    WriteMailLog(QStringLiteral("Retrieve %1").arg(UID));
    ++FReceived;
    T.SetStatus(GetLangStr(TextReceiving).replace(QLatin1String("%d"), QString::number(FReceived)));
    const qint64 inbox = A.GetSpecialFolders(mftInbox);
    message->SetidFolder(inbox);
    message->SetidAccount(A.GetidAccount());
    message->SetMessageStatus(msNew);
    message->SetUnread(true);
    if (FFirstReceipt) message->DoNotNotify = true;
    auto drop = [&] {
        const qsizetype at = FMessages->IndexOf(message);
        if (at >= 0) FMessages->Delete(at);
    };
    QByteArray raw;
    T.BeginWork();
    if (!FPOP3.Retrieve(Number, raw)) {
        WriteMailLog(QStringLiteral("Retrieve refused: %1").arg(FPOP3.LastReply()));
        drop();
        return false;
    }
    try {
        WriteMailLog(QStringLiteral("Size %1").arg(raw.size()));
        message->SetSourceText(raw);
        WriteMailLog(QStringLiteral("Load OK"));
        bool ruled = FRules->ProcessMessage(*message, false);
        bool spam = false;
        if (!ruled && A.GetSpamFilter() &&
            !(Settings::SpamFilter::ExclContacts.Get() && IsKnownSender(DB, message->GetFromAddress())) &&
            MailArrivalHooks().TestMessage)
            spam = MailArrivalHooks().TestMessage(*message) >= POP3SpamScore;
        if (spam) {
            WriteMailLog(QStringLiteral("Spam %1").arg(message->idItem()));
            if (A.GetSpecialFolders(mftSpam) == 0 || !A.FindFolder(A.GetSpecialFolders(mftSpam))) {
                A.CreateSpamFolder();
                PostMailFolderTreeChanged(0);
            }
            message->SetidFolder(A.GetSpecialFolders(mftSpam));
            message->SetUnread(!Settings::SpamFilter::MarkRead.Get());
            StoreWithRow(*message, UID);
        } else if (!ruled) {
            ruled = FRules->ProcessMessage(*message, true);
        }
        if (ruled) {
            WriteMailLog(QStringLiteral("Rule %1").arg(message->idItem()));
            if (message->Modified()) {
                // The delete action leaves the message unstored.
                message->SetidFolder(A.GetSpecialFolders(mftDeletedItems));
                StoreWithRow(*message, UID);
            } else if (LeaveMsg >= 0) {
                // The rule stored the message itself.
                AddRow(UID);
            }
        } else if (!spam) {
            StoreWithRow(*message, UID);
        }
        if (MailArrivalHooks().AddMessage) MailArrivalHooks().AddMessage(*message, A, spam);
        WriteMailLog(QStringLiteral("OK"));
    } catch (...) {
        drop();
        throw;
    }
    drop();
    return true;
}

// The mark first: a write committed between the two reads leaves an entry
// older than its rows, which the next check reads again.
void TPOP3Receive::LoadRows() {
    const qint64 idAccount = A.GetidAccount();
    const TRowsMark mark = ReadRowsMark(DB, idAccount);
    TRowCacheEntry key;
    if (mark.Known) {
        key = CacheKey();
        TRowCache& cache = RowCache();
        std::lock_guard lock(cache.Lock);
        const auto found = cache.Entries.constFind(idAccount);
        if (found != cache.Entries.constEnd() && found->Mark == mark && found->Database == key.Database &&
            found->idDB == key.idDB && found->PasswordDigest == key.PasswordDigest &&
            found->CryptoAlg == key.CryptoAlg && (found->Dates || LeaveMsg <= 0)) {
            FRows = found->Rows;
            FRowCount = found->RowCount;
            WriteMailLog(QStringLiteral("Rows unchanged: %1").arg(FRowCount));
            return;
        }
    }
    ReadRows();
    TRowCache& cache = RowCache();
    std::lock_guard lock(cache.Lock);
    if (!mark.Known) {
        cache.Entries.remove(idAccount);
        return;
    }
    key.Mark = mark;
    key.Dates = LeaveMsg > 0;
    key.Rows = FRows;
    key.RowCount = FRowCount;
    cache.Entries.insert(idAccount, std::move(key));
}

TRowCacheEntry TPOP3Receive::CacheKey() {
    TRowCacheEntry key;
    key.Database = DB.DatabaseName();
    key.idDB = DB.idDB();
    key.PasswordDigest = PasswordDigest(DB);
    key.CryptoAlg = int(DB.CryptoAlg());
    return key;
}

// One query; the dates are read only when they decide a deletion. Without
// them the ids come as one list, each as its length in bytes, ":" and the
// id, so that the engine hands over one value instead of a row per id.
// Under a data password each id is enciphered by itself and only a fetched
// column is deciphered, never a list the engine joined: the rows are read
// one by one then.
void TPOP3Receive::ReadRows() {
    if (LeaveMsg <= 0 && DB.Password().isEmpty()) {
        TSQL& q = *DB.PrepareReadSQL(QStringLiteral(
            "select count(*),list(octet_length(idMessage)||':'||idMessage,'') from ReceivedMessageView "
            "where idAccount=:P0"));
        q.Params()[0].SetAsInt64(A.GetidAccount());
        q.ExecQuery();
        const qint64 rows = q.Eof() ? 0 : q.Fields(0).AsInt64();
        const QByteArray list = q.Eof() ? QByteArray() : q.Fields(1).AsBytes();
        const int codePage = q.CharacterSetCodePage();
        q.Close();
        FRowCount += rows;
        FRows.reserve(qsizetype(rows));
        qsizetype listed = 0;
        for (qsizetype at = 0; at < list.size();) {
            const qsizetype colon = list.indexOf(':', at);
            if (colon < 0) break;
            const qsizetype length = QByteArrayView(list).sliced(at, colon - at).toLongLong();
            const qsizetype end = std::min(list.size(), colon + 1 + std::max<qsizetype>(0, length));
            FRows.insert(DecodeCodePage(list.sliced(colon + 1, end - colon - 1), codePage), TDateTime());
            ++listed;
            at = end;
        }
        // A row without an id stands for an empty one, as a row read alone.
        if (listed < rows) FRows.insert(QString(), TDateTime());
        return;
    }
    if (LeaveMsg <= 0) {
        TSQL& q = *DB.PrepareReadSQL(QStringLiteral("select idMessage from ReceivedMessageView where idAccount=:P0"));
        q.Params()[0].SetAsInt64(A.GetidAccount());
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) {
            ++FRowCount;
            FRows.insert(q.Fields(0).AsString(), TDateTime());
        }
        q.Close();
        return;
    }
    TSQL& q = *DB.PrepareReadSQL(QStringLiteral("select idMessage,RecDate from ReceivedMessageView where idAccount=:P0"));
    q.Params()[0].SetAsInt64(A.GetidAccount());
    q.ExecQuery();
    for (; !q.Eof(); q.Next()) {
        ++FRowCount;
        FRows.insert(q.Fields(0).AsString(), !q.Fields(1).IsNull() ? q.Fields(1).AsDateTime() : TDateTime());
    }
    q.Close();
}

void TPOP3Receive::StoreWithRow(TMessage& Message, const QString& UID) {
    InWriteTransaction(DB, false, [&] {
        Message.Store(true, true, true);
        if (LeaveMsg >= 0) AddRow(UID);
    });
}

// Joins the message's transaction when one is open.
void TPOP3Receive::AddRow(const QString& UID) { AddRetrievedInfo(DB, A.GetidAccount(), UID, TDateTime::Now()); }

void TPOP3Receive::Finish() {
    FMessages.reset();
    FRules.reset();
    FRows.clear();
    T.SetStatus(GetLangStr(TextDisconnecting));
    T.SetConnectionBreaker({});
    const bool quit = FPOP3.Disconnect();
    T.FWorkCountMax = 0;
    T.FMessageCountMax = 0;
    if (!quit) {
        if (!FDeletedRows.isEmpty() || FClearRows)
            WriteMailLog(QStringLiteral("QUIT failed: the rows of deleted messages stay"));
        return;
    }
    if (FDeletedRows.isEmpty() && !FClearRows) return;
    TMailStore store(DB);
    if (FClearRows)
        store.ForgetAllRetrieved(A.GetidAccount());
    else
        store.ForgetRetrieved(A.GetidAccount(), FDeletedRows);
}

} // namespace

QString FormatRetrieveTask(int Count, qint64 Bytes) {
    QString text = GetLangStr(TextRetrieve) + QStringLiteral(": ") + QString::number(Count);
    if (Count != 0)
        text += QStringLiteral(" (%1 KB)").arg(std::max<qint64>(1, qint64(std::llround(double(Bytes) / 1024.0))));
    return text;
}

void POP3Receive(TMailThread& Thread, TMailAccount& Account) {
    if (Account.GetInProtocol() != 0) {
        WriteMailLog(QStringLiteral("Retrieve: not a POP3 account"));
        return;
    }
    TPOP3Receive(Thread, Account).Run();
}

void InstallPOP3Receive() {
    SetDefaultMailJob(mtmRetrieve, &POP3Receive);
}
