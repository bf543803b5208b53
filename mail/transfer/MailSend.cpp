// The send job of the mail workers (mtmSend): the account's Outbox goes out
// through each identity's SMTP server, or through Microsoft Graph for a
// Graph account, and lands in Sent Items (or where the outgoing rules put
// it). A run is a sequence of passes, one connection per pass and server.
#include "mail/transfer/MailSend.h"

#include "core/db/DB.h"
#include "core/items/MailSeam.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/LangText.h"
#include "core/utils/MailHeaders.h"
#include "core/utils/UIValues.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailRule.h"
#include "mail/model/MailSMTPServer.h"
#include "mail/model/Message.h"
#include "mail/transfer/IMAP4.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/MailErrors.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/MailNotify.h"
#include "mail/transfer/MailThread.h"
#include "mail/transfer/OutgoingHeaders.h"
#include "mail/transfer/Punycode.h"
#include "mail/transfer/SMTP.h"
#include "mail/transfer/XOAuth2.h"
#include "mail/transfer/graph/OutlookCom.h"
#include "ui/foundation/MainServices.h"
#include "core/db/schema/Database.h"

#include <QBuffer>
#include <QDateTime>
#include <QHostAddress>
#include <QHostInfo>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <cmath>

namespace {

constexpr int SendTextTask = 6037;
constexpr int SendTextSending = 6038;
constexpr int SendTextSeveralRefused = 6308;
constexpr int SendTextConnecting = 8667;
constexpr int SendTextDone = 8668;
constexpr int SendTextAuthorization = 4274;
constexpr int SendTextMessageRefused = 5700;
constexpr int SendTextMessagesRefused = 5701;
constexpr int SendTextLoginRefused = 5706;
// Refused messages named one by one in the run's error; more are counted.
constexpr int SendMaxNamedRefusals = 5;

const QString SendMailAgent = QStringLiteral("Vexa Pro");
const QString SendDefaultMicrosoftClient = QStringLiteral("5d03b2e8-9a41-4c6f-b7d2-3e90f1c58a6b");

std::function<QString()>& LocalHostAddressSource() {
    static std::function<QString()> source;
    return source;
}

// The dotted IPv4 address of the local host name; empty when it cannot be
// resolved.
QString SendLocalHostAddress() {
    if (LocalHostAddressSource()) return LocalHostAddressSource()();
    const QHostInfo info = QHostInfo::fromName(QHostInfo::localHostName());
    for (const QHostAddress& a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol) return a.toString();
    return {};
}

// Text with each "%s" replaced by the next of Args; what is put in is not
// searched again (a subject may hold "%s" itself).
QString SendFormat(const QString& Text, const QStringList& Args) {
    QString out;
    qsizetype from = 0;
    for (const QString& arg : Args) {
        const qsizetype at = Text.indexOf(QLatin1String("%s"), from);
        if (at < 0) break;
        out += Text.mid(from, at - from) + arg;
        from = at + 2;
    }
    return out + Text.mid(from);
}

// One send run of an account.
class TSendRun {
public:
    TSendRun(TMailThread& Thread, TMailAccount& Account)
        : FThread(Thread), FAccount(Account), FList(Thread.DB()) {}

    void Send();
    void SendGraph();

private:
    qint64 EffectiveServer(TMessage& Message);
    // Loads the Outbox and keeps the eligible messages; false when nothing
    // can be sent.
    bool Select(bool Graph);
    QString TaskText() const;
    TMailSMTPServer* FirstServer() const { return FServers.empty() ? nullptr : FServers.front()->Get(0); }
    void Yield();
    bool CheckCancel() const { return FThread.Cancelled(); }
    void RemoveFromWorking(qint64 idMessage);
    void SendOne(TSMTP& SMTP, TMessage& Message, const TMailSMTPServer& Server, TMailRuleList& Rules);
    void FileSent(TMessage& Message, const TMailSMTPServer& Server, TMailRuleList& Rules);
    void RuleDeleteMessage(TMessage& Message);
    void Login(TSMTP& SMTP, TMailSMTPServer& Server, bool& Refused);

    TMailThread& FThread;
    TMailAccount& FAccount;
    TMessageList FList;
    // The servers needed, in the order first met; one list per server.
    std::vector<std::unique_ptr<TMailSMTPServerList>> FServers;
    // Tried in this run (sent, refused or failed): not tried again in it,
    // even when a rule put it back into the Outbox.
    QSet<qint64> FTried;
    int FEligible = 0;
    int FSentCount = 0;
    int FFailedRecipientCount = 0;
    QString FLastRefusedAddress;
    QString FLastRefusedText;
    bool FRecipientRefused = false;
    // Messages the server refused as a whole (at MAIL or DATA): each stays
    // in the Outbox and is named with the server's reply.
    QStringList FRefusedMessages;
    // The message being sent was given headers it lacked: its store writes
    // the message text too.
    bool FHeadersCompleted = false;
    qint64 FidOtherFolder = 0;
};

qint64 TSendRun::EffectiveServer(TMessage& Message) {
    TMailIdentityList& identities = FAccount.GetIdentities();
    const qsizetype at = identities.IndexOfIdentity(Message.GetFromFull());
    if (at < 0) return -1;
    const qint64 own = identities.Get(at)->GetidServer();
    return own != 0 ? own : FAccount.GetidOutServer();
}

bool TSendRun::Select(bool Graph) {
    FServers.clear();
    FList.Clear();
    FThread.FWorkCountMax = 0;
    FEligible = 0;
    const qint64 outbox = FAccount.GetSpecialFolders(mftOutbox);
    if (outbox == 0) return false;
    FList.LoadFromFolder(outbox);
    const TDateTime now = TDateTime::Now();
    qint64 work = 0;
    for (qsizetype i = FList.Count() - 1; i >= 0; --i) {
        TMessage& m = *FList.Get(i);
        // Due later: the send-later timer starts it then.
        if (!Graph && m.Created() > now) {
            FList.Delete(i);
            continue;
        }
        const qint64 server = EffectiveServer(m);
        if (server < 0 || FTried.contains(m.idItem())) {
            FList.Delete(i);
            continue;
        }
        const bool listed = std::any_of(FServers.begin(), FServers.end(),
                                        [&](const auto& s) { return s->Get(0)->GetidServer() == server; });
        if (!listed) {
            auto one = std::make_unique<TMailSMTPServerList>(FThread.DB());
            one->Load(server);
            // A server that no longer exists would leave its messages
            // eligible for ever: they stay in the Outbox, untried.
            if (one->Count() == 0) {
                WriteMailLog(QStringLiteral("Send: no outgoing server %1 for message %2").arg(server).arg(m.idItem()));
                FList.Delete(i);
                continue;
            }
            FServers.push_back(std::move(one));
        }
        work += m.Size();
        ++FEligible;
    }
    FThread.FWorkCountMax = work;
    return FList.Count() > 0 && !FServers.empty();
}

QString TSendRun::TaskText() const {
    QString text = GetLangStr(SendTextTask);
    const qint64 kb = std::max<qint64>(1, qint64(std::llround(double(FThread.FWorkCountMax.load()) / 1024.0)));
    const qsizetype first = text.indexOf(QLatin1String("%d"));
    if (first >= 0) text.replace(first, 2, QString::number(FEligible));
    const qsizetype second = text.indexOf(QLatin1String("%d"));
    if (second >= 0) text.replace(second, 2, QString::number(kb));
    return text;
}

void TSendRun::Yield() {
    QThread::yieldCurrentThread();
}

void TSendRun::RemoveFromWorking(qint64 idMessage) {
    const qsizetype at = FList.IndexOfItem(idMessage);
    if (at >= 0) FList.Delete(at);
}

// The delete action of an outgoing rule: the sent message goes to Deleted
// Items, or is deleted when it is there already (or there is none).
void TSendRun::RuleDeleteMessage(TMessage& Message) {
    FidOtherFolder = FAccount.GetSpecialFolders(mftDeletedItems);
    if (FidOtherFolder != 0 && FidOtherFolder != Message.idFolder()) {
        Message.SetidFolder(FidOtherFolder);
        Message.SetUnread(false);
        Message.SetidParent(-1);
        Message.Store(false);
    } else {
        FList.DeleteMessage(Message.idItem(), false);
    }
}

void TSendRun::Login(TSMTP& SMTP, TMailSMTPServer& Server, bool& Refused) {
    Refused = false;
    if (Server.GetLogin() != QLatin1String("XOAUTH2")) {
        SMTP.AuthType = TSMTP::satDefault;
        SMTP.Username = Server.GetLogin();
        SMTP.Password = Server.GetPass();
        return;
    }
    // The refresh token of the incoming login serves the outgoing server too.
    FThread.FRefreshToken = FAccount.GetInPass();
    FThread.FAccessToken.clear();
    FThread.FOAuthService = Server.GetOAuthService();
    FThread.RefreshOAuthToken();
    if (!FThread.CheckOAuthLogin()) {
        Refused = true;
        return;
    }
    if (Server.GetDisplayLogin() == QLatin1String("XOAUTH2")) {
        Server.SetDisplayLogin(FThread.FEmail);
        Server.Store(false);
    }
    SMTP.AuthType = TSMTP::satSASL;
    SMTP.SASLMechanism = TMyOAuth2SASL::ServiceName();
    SMTP.SASLInitialResponse = TMyOAuth2SASL(FThread.FEmail, FThread.FAccessToken).StartAuthenticate();
}

void TSendRun::Send() {
    WriteMailLog(QStringLiteral("Send begin"));
    FAccount.GetIdentities();
    if (!Select(false)) return;
    FThread.SetTask(TaskText());
    std::unique_ptr<TSMTP> smtp;
    bool ended = false; // cancelled, or the login check failed
    auto close = [&] {
        if (!smtp) return;
        FThread.SetStatus(GetLangStr(SendTextDone));
        FThread.SetConnectionBreaker({});
        smtp->Disconnect();
        smtp.reset();
    };
    try {
        TMailRuleList rules(FThread.DB());
        rules.LoadEnabled();
        rules.LoadCondActions();
        rules.OnCopyMessage = [this](TMessage&, qint64, qint64 To) { FidOtherFolder = To; };
        rules.OnMoveMessage = [this](TMessage&, qint64, qint64 To) { FidOtherFolder = To; };
        rules.OnDeleteMessage = [this](TMessage& Message) { RuleDeleteMessage(Message); };
        rules.OnForwardMessage = [this](TMessage& Message, const QString& Recipients) {
            FThread.RuleForwardMessage(Message, Recipients);
        };
        for (;;) {
            TMailSMTPServer& server = *FirstServer();
            smtp = std::make_unique<TSMTP>();
            smtp->UseTLS = server.GetSSL() <= 0 ? 0 : server.GetSSL() == 1 ? 1 : 2;
            smtp->Host = server.GetServer();
            smtp->Port = server.GetPort();
            smtp->Proxy = MailProxyFromSettings();
            smtp->OnLog = [](const QString& line) { WriteMailLog(line); };
            smtp->OnFailedRecipient = [this](const QString& Address, int, const QString& Reply) {
                ++FFailedRecipientCount;
                FLastRefusedAddress = Address;
                FLastRefusedText = Reply;
                FRecipientRefused = true;
            };
            smtp->OnWork = [this](qint64 Count) { FThread.Work(Count); };
            {
                TSMTP* raw = smtp.get();
                FThread.SetConnectionBreaker([raw] { raw->ForceDisconnect(); });
            }
            bool refused = false;
            Login(*smtp, server, refused);
            if (refused) {
                ended = true;
                break;
            }
            smtp->ConnectTimeout = smtp->ReadTimeout = FAccount.GetTimeout() * 1000;
            QString connecting = GetLangStr(SendTextConnecting);
            connecting.replace(QLatin1String("%s"), server.GetServer());
            FThread.SetStatus(connecting);
            smtp->HeloName = QStringLiteral("[") + SendLocalHostAddress() + u']';
            smtp->Connect();
            try {
                smtp->Authenticate();
            } catch (const ESMTPReplyError& e) {
                // A refused login in words: which server, which login, why.
                if (e.Code() != 535 && e.Code() != 534 && e.Code() != 530) throw;
                QString text = GetLangStr(SendTextLoginRefused);
                if (text.isEmpty()) text = QStringLiteral("The outgoing server %s refused the login \"%s\": %s");
                throw EVexaError(SendFormat(text, {server.GetServer(), server.GetLogin(),
                                                   QStringLiteral("%1 %2").arg(e.Code()).arg(e.Message())}));
            }
            if (CheckCancel()) {
                ended = true;
                break;
            }
            FThread.SetTask(TaskText());
            FThread.FWorkCount = 0;
            while (FList.Count() > 0) {
                TMessage& m = *FList.Get(0);
                const qint64 id = m.idItem();
                if (EffectiveServer(m) != server.GetidServer()) {
                    FList.Delete(0); // a later pass
                    continue;
                }
                FTried.insert(id);
                SendOne(*smtp, m, server, rules);
                RemoveFromWorking(id);
                Yield();
                if (CheckCancel()) break;
            }
            if (CheckCancel()) {
                ended = true;
                break;
            }
            const bool more = Select(false);
            close();
            FThread.FWorkCountMax = 0;
            if (!more) break;
        }
    } catch (...) {
        try {
            close();
        } catch (...) {
            MailLogException();
        }
        throw;
    }
    close();
    if (ended) return;
    QStringList errors;
    if (FFailedRecipientCount == 1) errors.append(FLastRefusedAddress + QStringLiteral(": ") + FLastRefusedText);
    else if (FFailedRecipientCount > 1) errors.append(GetLangStr(SendTextSeveralRefused));
    if (FRefusedMessages.size() > 1) {
        QString several = GetLangStr(SendTextMessagesRefused);
        several.replace(QLatin1String("%d"), QString::number(FRefusedMessages.size()));
        errors.append(several);
    }
    errors.append(FRefusedMessages.mid(0, SendMaxNamedRefusals));
    if (!errors.isEmpty()) FThread.SetError(errors.join(u'\n'));
    Expunge(FAccount, FAccount.GetSpecialFolders(mftOutbox));
}

void TSendRun::SendOne(TSMTP& SMTP, TMessage& Message, const TMailSMTPServer& Server, TMailRuleList& Rules) {
    ++FSentCount;
    QString sending = GetLangStr(SendTextSending);
    sending.replace(QLatin1String("%d"), QString::number(FSentCount));
    FThread.SetStatus(sending);
    // Whatever wrote the message, it leaves with complete, encoded and
    // folded headers, and the stored copy (the Sent copy once it went out)
    // is given the same ones.
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray stored = Message.SourceText();
    const TOutgoingMessage completed = CompleteOutgoingHeaders(stored, now);
    FHeadersCompleted = completed.Message != stored;
    if (FHeadersCompleted) Message.SetSourceText(completed.Message);
    // The stored attachments put back into the message.
    const QByteArray source = Message.SourceFull();
    QList<QByteArray> recipients;
    for (const QString& list : {Message.GetRecipientFull(), Message.GetCC(), Message.GetBCC()})
        for (const TEMailAddressItem& a : ParseEMailAddressList(list))
            if (!a.Address.isEmpty()) recipients.append(PunycodeAddress(a.Address));
    const QByteArray from = PunycodeAddress(Message.GetFromAddress());
    const QByteArray agent = (SendMailAgent + QStringLiteral("  v. ") + ProgramVersion).toUtf8();
    // Bcc recipients are on the envelope only; the stored copy keeps them.
    const QByteArray wire = CompleteOutgoingHeaders(source, now, true, agent).Message;
    WriteMailLog(QStringLiteral("Sending %1").arg(Message.idItem()));
    FRecipientRefused = false;
    FThread.BeginWork();
    try {
        SMTP.Send(from, recipients, wire);
    } catch (const ESMTPRecipientRefused& e) {
        if (!FRecipientRefused) throw;
        WriteMailLog(QStringLiteral("Refused %1: %2").arg(Message.idItem()).arg(e.Message()));
        return;
    } catch (const ESMTPReplyError& e) {
        // The server refused this message (a line too long, its size, its
        // content): it stays in the Outbox and the queue goes on. A closing
        // server (421), a broken reply (0) or a refused login ends the run.
        const int code = e.Code();
        if (code == 421 || code < 400 || code > 599 || code == 530 || code == 535) throw;
        WriteMailLog(QStringLiteral("Refused %1: %2 %3").arg(Message.idItem()).arg(code).arg(e.Message()));
        QString subject = Message.GetSubject().trimmed();
        if (subject.isEmpty()) subject = QStringLiteral("(%1)").arg(Message.idItem());
        QString line = GetLangStr(SendTextMessageRefused);
        if (line.isEmpty()) line = QStringLiteral("\"%s\" was not sent: %s");
        FRefusedMessages.append(SendFormat(line, {subject, QStringLiteral("%1 %2").arg(code).arg(e.Message())}));
        // The transaction is over on the server's side; a reset makes sure.
        try {
            SMTP.SendCmd("RSET");
        } catch (const EMailSocketError&) {
            throw;
        } catch (const std::exception& r) {
            WriteMailLog(QStringLiteral("RSET failed: %1").arg(QString::fromUtf8(r.what())));
        }
        return;
    }
    WriteMailLog(QStringLiteral("Send %1").arg(wire.size()));
    FileSent(Message, Server, Rules);
}

void TSendRun::FileSent(TMessage& Message, const TMailSMTPServer& Server, TMailRuleList& Rules) {
    const QString host = Server.GetServer().toLower();
    const bool keepsCopy = host.contains(QLatin1String("outlook.com")) ||
                           host.contains(QLatin1String("office365.com")) || host.contains(QLatin1String("yahoo.com"));
    const qint64 idMessage = Message.idItem();
    if (keepsCopy && FAccount.GetInProtocol() == 1) {
        // Those servers file the sent copy themselves: it comes back with
        // the next sync of Sent Items.
        const qint64 folder = Message.idFolder();
        FList.DeleteMessage(idMessage, false);
        PostMailFoldersChanged(folder, 0);
        PostUnreadCountsChanged();
        QThread::msleep(1000);
        SyncFolder(FAccount, FAccount.GetSpecialFolders(mftSentItems));
        return;
    }
    const qint64 oldFolder = Message.idFolder();
    const qint64 sent = FAccount.GetSpecialFolders(mftSentItems);
    Message.SetidFolder(sent);
    Message.SetidAccount(FAccount.GetidAccount());
    // A read-receipt request in one's own message counts as answered.
    Message.SetMDNSent(true);
    Message.SetUnread(false);
    Message.SetMessageStatus(msNew);
    Message.SetSent(TDateTime::Now());
    FidOtherFolder = sent;
    if (Rules.ProcessOutMessage(Message)) {
        // The rule stored or deleted the message.
        AppendMessage(FAccount, oldFolder, idMessage, false);
    } else {
        Message.Store(false, FHeadersCompleted, false);
    }
    PostMailFoldersChanged(oldFolder, FidOtherFolder);
    // The message may be gone (a rule's delete).
    const TMessage* still = FList.FindMessage(idMessage);
    const bool unread = still && still->Unread();
    if (unread) UnseenAndMoveMessages(FAccount, oldFolder, FidOtherFolder, QString::number(idMessage));
    else SeenAndMoveMessages(FAccount, oldFolder, FidOtherFolder, QString::number(idMessage));
    PostUnreadCountsChanged();
}

void TSendRun::SendGraph() {
    WriteMailLog(QStringLiteral("Send begin"));
    FAccount.GetIdentities();
    if (!Select(true)) return;
    FThread.SetTask(TaskText());
    for (;;) {
        TMailSMTPServer& server = *FirstServer();
        TOutlookCom graph;
        graph.RedirectURI = QStringLiteral("http://127.0.0.1:8998/msauth");
        graph.CustomScopes = MSGraphScopes(false, false, false, false, true);
        graph.ApplicationID = Settings::CloudApps::MicrosoftClientID.Get();
        if (graph.ApplicationID.isEmpty()) graph.ApplicationID = SendDefaultMicrosoftClient;
        const int proxyType = UIValues::Proxy::Type.Get();
        if (proxyType > 0 && !UIValues::Proxy::Host.Get().isEmpty()) {
            graph.SetProxyServer(UIValues::Proxy::Host.Get());
            graph.SetProxyPort(quint16(UIValues::Proxy::Port.Get()));
            graph.SetProxyUsername(UIValues::Proxy::Username.Get());
            graph.SetProxyPassword(UIValues::Proxy::Password.Get());
            graph.SetProxyType(TProxyType(proxyType));
        }
        graph.SetLog([](const QString& line) { WriteMailLog(line); });
        // For these accounts the outgoing server entry keeps the refresh token.
        graph.SetRefreshToken(server.GetPass());
        const QString email = graph.GetUserEMail();
        TMailIdentity* identity = FAccount.GetDefIdentity();
        if (!identity || email.compare(identity->GetEmail(), Qt::CaseInsensitive) != 0) {
            FThread.SetError(GetLangStr(SendTextAuthorization));
            return;
        }
        if (!graph.RefreshToken().isEmpty() && graph.RefreshToken() != server.GetPass()) {
            server.SetPass(graph.RefreshToken());
            server.Store(false);
        }
        graph.HTTP().ConnectTimeoutMs = FAccount.GetTimeout() * 1000;
        graph.HTTP().ReadTimeoutMs = FAccount.GetTimeout() * 1000;
        if (CheckCancel()) return;
        FThread.SetTask(TaskText());
        FThread.FWorkCount = 0;
        while (FList.Count() > 0) {
            TMessage& m = *FList.Get(0);
            const qint64 id = m.idItem();
            if (EffectiveServer(m) != server.GetidServer()) {
                FList.Delete(0);
                continue;
            }
            FTried.insert(id);
            ++FSentCount;
            QString sending = GetLangStr(SendTextSending);
            sending.replace(QLatin1String("%d"), QString::number(FSentCount));
            FThread.SetStatus(sending);
            try {
                // The whole message, its Bcc included: Graph reads the
                // recipients from it.
                QByteArray mime = m.SourceFull();
                WriteMailLog(QStringLiteral("Sending %1").arg(id));
                QBuffer stream(&mime);
                stream.open(QIODevice::ReadOnly);
                TOCMailMessage* imported = graph.ImportMailMessage(stream);
                imported->Send();
                WriteMailLog(QStringLiteral("Send %1").arg(mime.size()));
                FThread.BeginWork();
                FThread.Work(mime.size());
                const qint64 folder = m.idFolder();
                FList.DeleteMessage(id, false);
                PostMailFoldersChanged(folder, 0);
                PostUnreadCountsChanged();
            } catch (const std::exception& e) {
                const EVexaError* ve = dynamic_cast<const EVexaError*>(&e);
                const QString text = ve ? ve->Message() : QString::fromUtf8(e.what());
                WriteMailLog(QStringLiteral("Error %1: %2").arg(id).arg(text));
                FThread.SetError(text);
            }
            RemoveFromWorking(id);
            Yield();
            if (CheckCancel()) return;
        }
        const bool more = Select(true);
        FThread.FWorkCountMax = 0;
        if (!more) break;
    }
}

} // namespace

void SetLocalHostAddressForTesting(std::function<QString()> Source) {
    LocalHostAddressSource() = std::move(Source);
}

void RunMailSend(TMailThread& Thread, TMailAccount& Account) {
    TSendRun run(Thread, Account);
    if (Account.GetInProtocol() == 2) run.SendGraph();
    else run.Send();
}

void InstallMailSend() {
    SetDefaultMailJob(mtmSend, &RunMailSend);
}

void SendOutboxesBeforeClose(bool SendOutbox) {
    if (!SendOutbox) return;
    TDatabase* db = MainDatabase();
    if (!db || !db->Connected()) return;
    TMailAccountList accounts(*db);
    accounts.LoadAll();
    for (qsizetype i = 0; i < accounts.Count(); ++i) {
        TMailAccount& account = *accounts.Get(i);
        if (IsPseudoMailAccount(account.GetidAccount())) continue;
        StartMailThread(account, mtmSend, false);
    }
}

bool MailSendOrExpungeRunning() {
    return IsSendingMail(0) || IsIMAPActionRunning(acExpunge);
}
