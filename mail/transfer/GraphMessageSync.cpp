// The Graph worker's message synchronisation of one folder: a delta query
// from the folder row's token (a full listing the first time, stored as the
// pages arrive), deletions both ways, the server's read and flag state over
// the local one, new server messages stored through the rules and the spam
// test, and local-only messages uploaded or dropped. Every look-up of the
// passes goes through hash maps, so a run is linear in the message count.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "core/utils/MailHeaders.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailHeaderText.h"
#include "mail/model/MailQueries.h"
#include "mail/model/MailStore.h"
#include "mail/model/MailRule.h"
#include "mail/model/MailWindowSeam.h"
#include "mail/model/Message.h"
#include "mail/model/RawHeaderEncoding.h"
#include "mail/transfer/FolderRowsMark.h"
#include "mail/transfer/GraphExchangeThread.h"
#include "mail/transfer/IMAPThreadManager.h"
#include "mail/transfer/MailArrivalHooks.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/MailNotify.h"
#include "mail/transfer/graph/OutlookCom.h"

#include <QBuffer>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <atomic>
#include <exception>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>

namespace {

constexpr int GraphTextSyncFolder = 8669;
constexpr int GraphTextReceiving = 6034;
constexpr qint64 GraphSpamCandidateMax = 1048576;
constexpr double GraphSpamScore = 0.98;
constexpr int GraphBatchSize = 500;

// A header value on one line: CR and LF become blanks, 8-bit text becomes
// RFC 2047 encoded words.
QByteArray GraphHeaderValue(const QString& Value) {
    QString line = Value;
    line.replace(u'\r', u' ').replace(u'\n', u' ');
    return EncodeHeaderValue(line.toUtf8());
}

// The header lines a message of a listing is stored with until its body is
// loaded.
QByteArray GraphStubText(const TOCMailMessage& Msg) {
    QStringList to;
    for (const TOCEmailAddress& a : Msg.FToRecipients) to.append(a.DisplayText());
    return "From: " + GraphHeaderValue(Msg.FFrom.DisplayText()) + "\r\nTo: " +
           GraphHeaderValue(to.join(QStringLiteral(", "))) + "\r\nSubject: " + GraphHeaderValue(Msg.FSubject) +
           "\r\nMessage-Id: " + GraphHeaderValue(Msg.FInternetMessageId) + "\r\n";
}

// That stub split into its lines with its header values, made on the thread
// that built the message, with the fields it was made of.
struct TGraphStub {
    TOCEmailAddress From;
    TOCEmailAddressList To;
    QString Subject;
    QString MessageId;
    QByteArrayList Lines;
    std::shared_ptr<const TPreparedMessageHeaders> Values;
};

void MakeGraphStub(TOCMailMessage& Msg) {
    auto stub = std::make_shared<TGraphStub>();
    stub->From = Msg.FFrom;
    stub->To = Msg.FToRecipients;
    stub->Subject = Msg.FSubject;
    stub->MessageId = Msg.FInternetMessageId;
    stub->Lines = SplitMessageLines(GraphStubText(Msg));
    stub->Values = TMessage::PrepareHeaders(stub->Lines, true);
    Msg.FBuiltAhead = std::move(stub);
}

// The stub made ahead while the message still has the fields it was made of.
const TGraphStub* GraphStubAhead(const TOCMailMessage& Msg) {
    const auto* stub = static_cast<const TGraphStub*>(Msg.FBuiltAhead.get());
    if (!stub || stub->From != Msg.FFrom || stub->To != Msg.FToRecipients || stub->Subject != Msg.FSubject ||
        stub->MessageId != Msg.FInternetMessageId)
        return nullptr;
    return stub;
}

qint64 GraphMinute(TDateTime Value) {
    return qint64(std::floor(double(Value) * 1440.0 + 0.5));
}

} // namespace

// The delta token of a folder asked for on a client of its own while the
// worker's client lists and stores the folder's messages. The client gets
// the worker's access token and no refresh token, so a refused token ends
// it without a renewal (the worker's client then asks itself, afterwards).
class TGraphTokenPass {
public:
    TGraphTokenPass(TOutlookCom& Worker, const QString& FolderID) : FClient(std::make_unique<TOutlookCom>()) {
        FClient->SetAccessToken(Worker.AccessToken());
        FClient->HTTP().ConnectTimeoutMs = Worker.HTTP().ConnectTimeoutMs;
        FClient->HTTP().ReadTimeoutMs = Worker.HTTP().ReadTimeoutMs;
        FClient->HTTP().CAFile = Worker.HTTP().CAFile;
        if (Worker.ProxyType() != ptNone) {
            FClient->SetProxyType(Worker.ProxyType());
            FClient->SetProxyServer(Worker.ProxyServer());
            FClient->SetProxyPort(Worker.ProxyPort());
            FClient->SetProxyUsername(Worker.ProxyUsername());
            FClient->SetProxyPassword(Worker.ProxyPassword());
        }
        TOutlookCom* client = FClient.get();
        std::atomic<bool>* stop = &FStop;
        FToken = std::async(std::launch::async, [client, stop, FolderID]() -> QString {
            if (stop->load()) return {};
            try {
                return client->LoadMailMessagesSyncToken(FolderID);
            } catch (const std::exception& e) {
                WriteMailLog(QStringLiteral("Delta token: %1").arg(QString::fromUtf8(e.what())));
                return {};
            }
        });
    }
    // Ends the pass early; repeated until it is over, since a cancel that
    // comes before the request starts would be cleared by it.
    ~TGraphTokenPass() {
        FStop.store(true);
        while (FToken.valid() && FToken.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            FClient->CancelProgress();
    }
    TGraphTokenPass(const TGraphTokenPass&) = delete;
    TGraphTokenPass& operator=(const TGraphTokenPass&) = delete;
    // The token; empty when the pass failed.
    QString Token() { return FToken.valid() ? FToken.get() : QString(); }

private:
    std::unique_ptr<TOutlookCom> FClient;
    std::atomic<bool> FStop{false};
    std::future<QString> FToken;
};

// The listing of one folder sync and what it leaves for the run's end.
struct TGraphListing {
    QString NewToken;
    // The folder's newest token, asked for before a whole listing: what
    // changes once the listing is under way comes with the next run.
    QString LatestToken;
    // The next run's token asked for meanwhile (a listing stored on arrival).
    std::unique_ptr<TGraphTokenPass> TokenPass;
    bool StoredOnArrival = false;
    bool Delta = false;
    std::chrono::steady_clock::time_point Start;
    std::chrono::steady_clock::time_point End;
};

namespace {

} // namespace

namespace {
std::mutex GraphSplitLock;
TGraphSyncSplit GraphSplit;

// The last stored-on-arrival listing's split of its time.
void KeepLoadSplit(TOutlookCom& Client, std::chrono::steady_clock::time_point ListingStart,
                   std::chrono::steady_clock::time_point ListingEnd) {
    const auto now = std::chrono::steady_clock::now();
    const TOutlookCom::TLoadSplit load = Client.LastLoadSplit();
    std::lock_guard lock(GraphSplitLock);
    GraphSplit.Total = std::chrono::duration<double>(now - ListingStart).count();
    GraphSplit.Flush = std::chrono::duration<double>(now - ListingEnd).count();
    GraphSplit.Waiting = load.Waiting;
    GraphSplit.Handling = load.Handling;
    GraphSplit.Pages = load.Pages;
    GraphSplit.Prefetched = load.Prefetched;
}
} // namespace

TGraphSyncSplit GraphLastSyncSplit() {
    std::lock_guard lock(GraphSplitLock);
    return GraphSplit;
}

quint8 GraphMessageFlags(const TOCMailMessage& Msg) {
    TMessageFlags flags = 0;
    if (Msg.FIsRead) flags |= mfSeen;
    if (Msg.FFollowupFlagStatus == ffsFlagged) flags |= mfFlagged;
    return flags;
}

TDateTime GraphMessageDate(const TOCMailMessage& Msg) {
    for (const QString& line : Msg.FInternetMessageHeaders)
        if (line.startsWith(QLatin1String("Date: "))) {
            const TDateTime date = ParseMailDate(line.mid(6));
            if (double(date) != 0) return date;
            break;
        }
    return Msg.FCreatedDateTime;
}

// The Graph id of a local folder; a folder without a server folder is
// created there first (false and empty when that fails).
QString TExchangeThread::TargetGraphID(qint64 idFolder) {
    const QString id = GetFolderGraphID(idFolder);
    if (!id.isEmpty()) return id;
    TMailAccount* account = Account();
    TMailFolder* folder = account ? account->FindFolder(idFolder) : nullptr;
    if (!folder) return {};
    auto rows = std::make_unique<TSyncInfoList>(*FDB, stExchange);
    rows->Load(qint32(FidAccount), 0);
    std::swap(rows, FSyncInfo);
    bool changed = false;
    try {
        CreateServerFolder(*folder, changed);
    } catch (const std::exception& e) {
        WriteMailLog(QStringLiteral("Error: %1").arg(QString::fromUtf8(e.what())));
    }
    std::swap(rows, FSyncInfo);
    const QString created = GetFolderGraphID(idFolder);
    if (created.isEmpty()) WriteMailLog(QStringLiteral("NoServerFolder %1").arg(idFolder));
    return created;
}

void TExchangeThread::DeleteLocalMessages(const QList<qint64>& IDs) {
    if (IDs.isEmpty()) return;
    QStringList list;
    for (qint64 id : IDs) list.append(QString::number(id));
    WriteMailLog(QStringLiteral("Delete local ") + list.join(u','));
    for (qint64 id : IDs) {
        const qsizetype i = FMessages ? FMessages->IndexOfItem(id) : -1;
        if (i >= 0) FMessages->Delete(i);
    }
    TMailStore(*FDB).DeleteMessages(list.join(u','));
    PostMailFoldersChanged(FSyncFolderID, 0);
}

void TExchangeThread::LoadMIMEInto(TMessage& Message, const QString& GraphID) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    FOutlookCom->LoadMIME(GraphID, buffer);
    // An empty download leaves the message as it was (header-only).
    if (!buffer.data().isEmpty()) Message.SetSourceText(buffer.data());
}

bool TExchangeThread::SpamNeedsBody(const TOCMailMessage& Msg) const {
    const TMailAccount* account = Account();
    return account && account->GetSpamFilter() && Msg.FSize < GraphSpamCandidateMax && FSyncIsInbox && !Msg.FIsRead;
}

void TExchangeThread::OnMessageReceived(TOCMailMessage& Item) {
    const bool recent = GraphMessageDate(Item) >= TDateTime::Today() - 30.0;
    if (FSyncType != 2 && !SpamNeedsBody(Item) && (FSyncType != 4 || (Item.FIsRead && !recent))) {
        StoreGraphMessage(Item, false, false);
        return;
    }
    StoreGraphMessage(Item, FSyncType == 2 || SpamNeedsBody(Item), true);
}

void TExchangeThread::MoveRowTo(qsizetype Row, qint64 idFolder, const QString& NewGraphID) {
    TSyncInfo* row = FSyncInfo->Get(Row);
    row->SetIDStr(NewGraphID);
    row->SetidRecord(TextHash64(NewGraphID));
    row->Store(qint32(idFolder));
}

void TExchangeThread::StoreGraphMessage(TOCMailMessage& Msg, bool Full, bool QueueBody) {
    if (FCancel.load()) return;
    TMailAccount& account = *Account();
    TMessage* message = FMessages->AddNew();
    SetStatus(GetLangStr(GraphTextReceiving).replace(QLatin1String("%d"), QString::number(FWorkCount + 1)));
    message->SetidFolder(FSyncFolderID);
    message->SetidAccount(FidAccount);
    bool whole = false;
    if (Full || Msg.FSize == 0) {
        LoadMIMEInto(*message, Msg.FID);
        whole = !message->SourceText().isEmpty();
        QueueBody = false;
    }
    if (!whole) {
        if (const TGraphStub* ahead = GraphStubAhead(Msg))
            message->SetSourceLines(ahead->Lines, ahead->Values);
        else
            message->SetSourceText(GraphStubText(Msg));
        message->SetReceived(Msg.FReceivedDateTime);
        message->SetSent(Msg.FSentDateTime);
        message->SetCreated(GraphMessageDate(Msg));
        message->SetSize(qint32(std::min<qint64>(Msg.FSize, INT32_MAX)));
    }
    message->SetFlags(GraphMessageFlags(Msg));
    const qsizetype rowIndex = FSyncInfo->Add(TextHash64(Msg.FID), message->idItem(), Msg.FID, QString());
    if (FFirstSync) message->DoNotNotify = true;

    const bool inInbox = FSyncIsInbox;
    bool ruled = false;
    bool spam = false;
    if (inInbox) {
        ruled = FRules->ProcessMessage(*message, false);
        if (!ruled) {
            if (message->Unread() && account.GetSpamFilter() && message->FullLoaded() && MailArrivalHooks().TestMessage &&
                !(Settings::SpamFilter::ExclContacts.Get() && IsKnownSender(*FDB, message->GetFromAddress())))
                spam = MailArrivalHooks().TestMessage(*message) >= GraphSpamScore;
            if (spam) {
                WriteMailLog(QStringLiteral("Spam %1").arg(message->idItem()));
                if (account.GetSpecialFolders(mftSpam) == 0 || !account.FindFolder(account.GetSpecialFolders(mftSpam))) {
                    account.CreateSpamFolder();
                    PostMailFolderTreeChanged(0);
                }
                const qint64 spamFolder = account.GetSpecialFolders(mftSpam);
                const bool markRead = Settings::SpamFilter::MarkRead.Get();
                message->SetidFolder(spamFolder);
                message->SetUnread(!markRead);
                message->Store(false, true, true);
                if (markRead) {
                    Msg.SetIsRead(true);
                    Msg.Store();
                }
                const QString target = TargetGraphID(spamFolder);
                if (!target.isEmpty()) {
                    FManager->AddMovedMessage(spamFolder, Msg.FInternetMessageId);
                    FOutlookCom->MoveMailMessage(Msg, target);
                    MoveRowTo(rowIndex, spamFolder, Msg.FID);
                }
            } else {
                ruled = FRules->ProcessMessage(*message, true);
            }
        }
    }
    if (ruled) {
        WriteMailLog(QStringLiteral("Rule %1").arg(message->idItem()));
        if (message->idFolder() == FSyncFolderID && message->Modified()) {
            // The delete action leaves the message unstored.
            const qint64 deleted = account.GetSpecialFolders(mftDeletedItems);
            message->SetidFolder(deleted);
            message->SetUnread(false);
            message->Store(false, true, true);
            Msg.SetIsRead(true);
            Msg.Store();
            const QString target = TargetGraphID(deleted);
            if (!target.isEmpty()) {
                FManager->AddMovedMessage(deleted, Msg.FInternetMessageId);
                FOutlookCom->MoveMailMessage(Msg, target);
                MoveRowTo(rowIndex, deleted, Msg.FID);
            }
        } else if (message->idFolder() == FSyncFolderID) {
            FSyncInfo->Get(rowIndex)->Store();
            if (QueueBody)
                FManager->AddAction(acLoadMessageSync, FSyncFolderID, QString::number(message->idItem()), Msg.FID);
        } else if (GetFolderAccountID(*FDB, message->idFolder()) == FidAccount) {
            const qint64 target = message->idFolder();
            const QString targetID = TargetGraphID(target);
            if (!targetID.isEmpty()) {
                FManager->AddMovedMessage(target, Msg.FInternetMessageId);
                FOutlookCom->MoveMailMessage(Msg, targetID);
                MoveRowTo(rowIndex, target, Msg.FID);
            }
        } else {
            FOutlookCom->DeleteMailMessageByID(Msg.FID, false);
        }
    } else if (!spam && FBatchStore) {
        OpenBatch();
        message->SetStoreUnparsed(true); // freed below
        message->EmailBatch = FEmailBatch.get();
        message->Store(true, true, true); // the row goes with its batch
        if (QueueBody) FPendingBodies.append({message->idItem(), Msg.FID});
        if (++FBatchCount >= GraphBatchSize) FlushBatch();
    } else if (!spam) {
        message->Store(false, true, true);
        FSyncInfo->Get(rowIndex)->Store(qint32(FSyncFolderID));
        if (QueueBody)
            FManager->AddAction(acLoadMessageSync, FSyncFolderID, QString::number(message->idItem()), Msg.FID);
    }
    if (MailArrivalHooks().AddMessage) MailArrivalHooks().AddMessage(*message, account, spam);
    ++FWorkCount;
    const qsizetype at = FMessages->IndexOf(message);
    if (at >= 0) FMessages->Delete(at);
}

qsizetype TExchangeThread::FindLocalMatch(TOCMailMessage& Msg) {
    if (!FMessages || FMessages->Count() == 0) return -1;
    const qint64 minute = GraphMinute(GraphMessageDate(Msg));
    const QString id = StripAngleBrackets(Msg.FInternetMessageId);
    const QString sender = Msg.FFrom.Address;
    if (!FLocalByMessageID) {
        FLocalByMessageID = std::make_unique<QHash<QString, QList<TMessage*>>>();
        for (qsizetype i = 0; i < FMessages->Count(); ++i) {
            TMessage* m = FMessages->Get(i);
            (*FLocalByMessageID)[m->GetMessageID()].append(m);
        }
    }
    for (TMessage* m : FLocalByMessageID->value(id)) {
        if (GraphMinute(m->Created()) != minute) continue;
        if (m->GetFromAddress().compare(sender, Qt::CaseInsensitive) != 0) continue;
        const qsizetype at = FMessages->IndexOf(m);
        if (at >= 0) return at;
    }
    WriteMailLog(QStringLiteral("M  %1  %2  %3  %4")
                     .arg(GraphMessageDate(Msg).ToQDateTime().toString(Qt::ISODate), id, Msg.FSubject, sender));
    if (FMessages->Count() < 10)
        for (qsizetype i = 0; i < FMessages->Count(); ++i) {
            TMessage* m = FMessages->Get(i);
            WriteMailLog(QStringLiteral("M%1 %2  %3  %4  %5")
                             .arg(i)
                             .arg(m->Created().ToQDateTime().toString(Qt::ISODate), m->GetMessageID(), m->GetSubject(),
                                  m->GetFromAddress()));
        }
    return -1;
}

// In the primary key's order the engine walks the key and stops at the
// first row; without it, it gathers every pairing of the folder first.
bool TExchangeThread::GraphFolderHasRows(qint64 idFolder) {
    TSQL& q = *FDB->PrepareReadSQL(
        QStringLiteral("select first 1 1 from SyncInfoView where SyncType=30 and idDevice=:P0 and idDatabase=:P1 "
                       "order by idUser, SyncType, idDevice, idDatabase"));
    q.Params()[0].SetAsInt64(FidAccount);
    q.Params()[1].SetAsInt64(idFolder);
    q.ExecQuery();
    const bool found = !q.Eof();
    q.Close();
    return found;
}

// True when every pairing of the folder names a message in it and every
// message in it has a pairing; counted by the database, no row loaded. The
// "+0" keeps the index look-up per row off, so that the engine matches the
// two scans by hashing.
bool TExchangeThread::GraphFolderPairedOneToOne(qint64 idFolder) {
    TSQL& q = *FDB->PrepareReadSQL(QStringLiteral(
        "select (select count(*) from SyncInfoView where SyncType=30 and idDevice=:P0 and idDatabase=:P1), "
        "(select count(*) from MessageView where idFolder=:P2), "
        "(select count(*) from SyncInfoView S join MessageView M on M.idMessage+0=S.idLocalRecord+0 where "
        "S.SyncType=30 and S.idDevice=:P3 and S.idDatabase=:P4 and M.idFolder=:P5) from RDB$DATABASE"));
    const qint64 values[] = {FidAccount, idFolder, idFolder, FidAccount, idFolder, idFolder};
    for (int i = 0; i < 6; ++i) q.Params()[i].SetAsInt64(values[i]);
    q.ExecQuery();
    const qint64 rows = q.Fields(0).AsInt64();
    const qint64 messages = q.Fields(1).AsInt64();
    const qint64 paired = q.Fields(2).AsInt64();
    q.Close();
    return rows == paired && messages == paired;
}

// Reading the mark reads every message and pairing row of the folder, far
// longer than the delta request of a re-sync takes. A local file is opened by
// this process alone, and every write of the process ends with a commit, so
// an unchanged commit count means unchanged rows. The count is read before
// the rows: a commit while they are read leaves the kept count behind.
qint64 TExchangeThread::GraphFolderMark(qint64 idFolder) {
    const bool alone = ExtractDBServer(FDB->DatabaseName()).isEmpty();
    const quint64 commits = TIBTransaction::CommitCount();
    if (alone) {
        const qint64 kept = FManager->KeptFolderMark(idFolder, commits);
        if (kept >= 0) return kept;
    }
    const qint64 mark = FolderRowsMark(*FDB, idFolder, FidAccount, int(FSyncInfoType));
    if (alone) FManager->KeepFolderMark(idFolder, mark, commits);
    return mark;
}

void TExchangeThread::AskFolderSyncAhead() {
    const qint64 idFolder = CurrentAction().idFolder;
    QString graphID;
    QString token;
    // The folder rows read while the probe was out, else the folder's own.
    const qsizetype row = FFolderSyncPrepared && !FFolderSyncError ? FSyncInfo->IndexOfSyncInfo(idFolder, true) : -1;
    if (row >= 0) {
        graphID = FSyncInfo->Get(row)->IDStr();
        token = FSyncInfo->Get(row)->ID2Str();
    } else {
        TSyncInfoList::SplitIDs(ReadFolderPairing(idFolder), graphID, token);
    }
    if (graphID.isEmpty()) return;
    FOutlookCom->AskAhead(FOutlookCom->MailFolderURL(graphID));
    // Read before anything is checked: a change committed later raises it.
    TFolderState state;
    state.HasRows = GraphFolderHasRows(idFolder);
    state.ChangeMark = GraphFolderMark(idFolder);
    state.idFolder = idFolder;
    FAheadState = state;
    if (!token.isEmpty() && state.HasRows)
        FOutlookCom->AskAhead(FOutlookCom->MailDeltaURL(graphID, token), FOutlookCom->DeltaHeaders());
}

void TExchangeThread::AskGuessedFolderSync() {
    const TFolderGuess& guess = FFolderGuess;
    if (guess.idFolder != CurrentAction().idFolder || guess.GraphID.isEmpty()) return;
    FOutlookCom->AskAhead(FOutlookCom->MailFolderURL(guess.GraphID));
    if (!guess.Token.isEmpty())
        FOutlookCom->AskAhead(FOutlookCom->MailDeltaURL(guess.GraphID, guess.Token), FOutlookCom->DeltaHeaders());
}

// The statements are the same for every message of a batch: the batch is
// logged, not each of its statements.
void TExchangeThread::OpenBatch() {
    if (FBatch) return;
    FBatch.emplace(*FDB);
    if (!FEmailBatch) FEmailBatch = std::make_unique<TMessageEmailBatch>();
    FEmailBatch->Clear();
    WriteMailLog(QStringLiteral("Store batch"));
    if (FBatchLoggingOff) return;
    FBatchLogStatements = FDB->LogStatements();
    FBatchLoggingOff = true;
    FDB->SetLogStatements(false);
}

void TExchangeThread::EndBatchLogging() {
    if (!FBatchLoggingOff) return;
    FBatchLoggingOff = false;
    FDB->SetLogStatements(FBatchLogStatements);
}

void TExchangeThread::FlushBatch() {
    if (FBatch) {
        // Row by row per table: the messages went as they came, their
        // address rows and pairings follow.
        if (FEmailBatch) FEmailBatch->Store(*FDB);
        FSyncInfo->Store(false, true);
        FBatch->Commit();
        FBatch.reset();
    }
    EndBatchLogging();
    FBatchCount = 0;
    for (const auto& [id, graphID] : FPendingBodies)
        FManager->AddAction(acLoadMessageSync, FSyncFolderID, QString::number(id), graphID);
    FPendingBodies.clear();
}

void TExchangeThread::FreeMailMessagesAside() {
    std::vector<std::unique_ptr<TOCMailMessage>>& listed = FOutlookCom->MailMessageList();
    if (listed.empty()) return;
    std::vector<std::unique_ptr<TOCMailMessage>> done = std::move(listed);
    listed.clear();
    if (FFreeing.valid()) FFreeing.wait();
    try {
        FFreeing = std::async(std::launch::async, [done = std::move(done)]() mutable { done.clear(); });
    } catch (...) {
        // No thread to be had: they are freed here, as the helper goes.
    }
}

TMailFolder* TExchangeThread::StartFolderSync(qint64 idFolder, bool& Prepared) {
    TMailAccount& account = *Account();
    // The first reads may have been made during the probe already.
    Prepared = std::exchange(FFolderSyncPrepared, false) && FFolderSyncAccount == &account;
    if (Prepared) {
        if (const std::exception_ptr error = std::exchange(FFolderSyncError, nullptr)) std::rethrow_exception(error);
    } else {
        account.LoadFolders();
        account.SetSpecialFoldersStored(account.ReadSpecialFolders());
    }
    TMailFolder* folder = account.FindFolder(idFolder);
    if (!folder) return nullptr;
    WriteMailLog(QStringLiteral("SyncFolder ") + folder->GetName());
    SetTask(folder->GetName());
    SetStatus(GetLangStr(GraphTextSyncFolder));
    FWorkCount = 0;
    FWorkCountMax = 1;
    FStep = 0;
    FStepCount = 4;
    FSyncFolderID = idFolder;
    FSyncIsInbox = idFolder == account.GetSpecialFolders(mftInbox);
    return folder;
}

void TExchangeThread::SyncFolder() {
    const TIMAPActionData action = CurrentAction();
    const qint64 idFolder = action.idFolder;
    bool prepared = false;
    TMailFolder* folder = StartFolderSync(idFolder, prepared);
    if (!folder) return;
    TMailAccount& account = *Account();
    const bool isOutbox = idFolder == account.GetSpecialFolders(mftOutbox);
    auto outboxRule = [&] {
        if (isOutbox && action.Data2 == QLatin1String("1") && !FCancel.load()) StartMailThread(account, mtmSend, false);
    };

    if (!prepared) FSyncInfo->Load(qint32(FidAccount), 0);
    const qsizetype folderRow = FSyncInfo->IndexOfSyncInfo(idFolder, true);
    if (folderRow < 0) return;
    const QString graphID = FSyncInfo->Get(folderRow)->IDStr();
    QString token = FSyncInfo->Get(folderRow)->ID2Str();
    const QString storedToken = token;
    // Whether the folder has message pairings, and its change mark, are
    // read while the server looks the folder up.
    bool hasRows = false;
    // Read before anything is checked: a change committed later raises it.
    qint64 changeMark = 0;
    bool folderStateRead = false;
    std::exception_ptr folderStateError;
    const auto readFolderState = [&] {
        folderStateRead = true;
        try {
            hasRows = GraphFolderHasRows(idFolder);
            changeMark = GraphFolderMark(idFolder);
        } catch (...) {
            folderStateError = std::current_exception();
        }
    };
    // Read when the folder was asked for ahead.
    const TFolderState ahead = std::exchange(FAheadState, TFolderState());
    if (ahead.idFolder == idFolder) {
        folderStateRead = true;
        hasRows = ahead.HasRows;
        changeMark = ahead.ChangeMark;
    }
    TOCMailFolder* server = nullptr;
    {
        const auto dropWork = qScopeGuard([&] { FOutlookCom->HTTP().Meanwhile = nullptr; });
        if (!folderStateRead) FOutlookCom->HTTP().Meanwhile = readFolderState;
        server = FOutlookCom->LoadMailFolderByID(graphID);
    }
    if (!server) {
        outboxRule();
        return;
    }
    const qint64 totalItems = server->FTotalItemCount;
    // Without any pairing the folder is listed afresh.
    FSyncInfo->Clear();
    if (!folderStateRead) readFolderState();
    if (folderStateError) std::rethrow_exception(folderStateError);
    if (!hasRows) token.clear();
    FSyncType = folder->GetSyncType();

    FMessages = std::make_unique<TMessageList>(*FDB);
    FLocalByMessageID.reset();
    const auto cleanUp = qScopeGuard([&] {
        // A run that ended early drops its open batch.
        FBatch.reset();
        if (FEmailBatch) FEmailBatch->Clear();
        EndBatchLogging();
        FPendingBodies.clear();
        FBatchStore = false;
        FRules.reset();
        FreeMailMessagesAside();
        FOutlookCom->FOnItemReceived = nullptr;
        FOutlookCom->PrefetchPages = false;
        FLocalByMessageID.reset();
        FMessages.reset();
        FStepCount = 0;
    });
    // The folder's pairings and local messages; a continued delta query
    // reads them once its answer is in, and only when there is something to
    // reconcile.
    bool localLoaded = false;
    const auto loadLocal = [&] {
        localLoaded = true;
        FSyncInfo->Load(qint32(FidAccount), qint32(idFolder));
        WriteMailLog(QStringLiteral("SyncInfo.Count %1").arg(FSyncInfo->Count()));
        FMessages->LoadFolderRows(idFolder);
        WriteMailLog(QStringLiteral("Messages.Count %1").arg(FMessages->Count()));
    };
    if (token.isEmpty() || totalItems == 0) loadLocal();
    if (FCancel.load()) return;
    FMessages->FOnNewMessage = [](TMessage& m) {
        if (MailArrivalHooks().OnNewMessage) MailArrivalHooks().OnNewMessage(m);
    };
    // The rules and the way of storing are read only when messages may be
    // stored: a delta answer with nothing in it needs neither.
    if (token.isEmpty()) PrepareGraphStore();

    // The listing.
    TGraphListing listing;
    listing.NewToken = token;
    if (totalItems != 0) {
        WriteMailLog(QStringLiteral("Delta ") + token);
        ListFolderMessages(graphID, token, listing);
        WriteMailLog(QStringLiteral("MailMessagesCount %1").arg(FOutlookCom->MailMessagesCount()));
        if (FCancel.load()) return;
        FlushBatch();
    }
    // An empty delta answer over a folder whose pairings and messages match
    // one to one leaves nothing to reconcile (whole-message folders still
    // look for bodies to load). A folder found so before under the same
    // change mark is not counted again.
    bool unchanged = false;
    if (!localLoaded) {
        unchanged = FOutlookCom->MailMessagesCount() == 0 && FSyncType != 2 &&
                    (FManager->IsFolderSettled(idFolder, changeMark) || GraphFolderPairedOneToOne(idFolder));
        if (unchanged) FManager->SetFolderSettled(idFolder, changeMark);
        if (unchanged) WriteMailLog(QStringLiteral("Unchanged"));
        else loadLocal();
        if (FCancel.load()) return;
    }

    // Reconcile.
    if (!listing.StoredOnArrival && !unchanged) {
        PrepareGraphStore();
        if (!ReconcileFolder(idFolder)) return;
    }
    FLocalByMessageID.reset();
    FOutlookCom->FOnItemReceived = nullptr;
    FreeMailMessagesAside();

    // The token advances only at the end of a completed run.
    if (FCancel.load()) return;
    if (!listing.Delta && GraphFolderHasRows(idFolder)) {
        listing.NewToken = !listing.LatestToken.isEmpty() ? listing.LatestToken
                           : listing.TokenPass             ? listing.TokenPass->Token()
                                                           : QString();
        if (listing.NewToken.isEmpty()) listing.NewToken = FOutlookCom->LoadMailMessagesSyncToken(graphID);
    }
    listing.TokenPass.reset();
    WriteMailLog(QStringLiteral("Delta ") + listing.NewToken);
    StoreFolderToken(idFolder, graphID, storedToken, listing.NewToken);
    if (listing.StoredOnArrival) KeepLoadSplit(*FOutlookCom, listing.Start, listing.End);
    outboxRule();
    WriteMailLog(QStringLiteral("SyncFolder end"));
}

// --- Rule events: the server copy follows the rule's change ------------------

void TExchangeThread::RuleUpdate(TMessage& Message, const char* Name, const QJsonObject& JSON) {
    WriteMailLog(QStringLiteral("%1 %2").arg(QLatin1String(Name)).arg(Message.idItem()));
    const QString id = GetMessageGraphID(Message.idItem());
    if (!id.isEmpty()) FOutlookCom->StoreMailMessageByID(id, JSON);
}

void TExchangeThread::RuleLoadMessage(TMessage& Message) {
    WriteMailLog(QStringLiteral("OnLoadMessage %1").arg(Message.idItem()));
    if (Message.FullLoaded()) return;
    const QString id = GetMessageGraphID(Message.idItem());
    if (!id.isEmpty()) LoadMIMEInto(Message, id);
}

// The server copy is paired with the rule's local copy at once (found by
// the "<__...>" Message-ID the copy carries), so that neither side copies
// it again at the next synchronisation of the target.
void TExchangeThread::RuleCopyMessage(TMessage& Message, qint64 ToFolder) {
    WriteMailLog(QStringLiteral("OnCopyMessage %1 to folder %2").arg(Message.idItem()).arg(ToFolder));
    const QString id = GetMessageGraphID(Message.idItem());
    if (id.isEmpty()) return;
    const QString target = TargetGraphID(ToFolder);
    if (target.isEmpty()) return;
    const QString copy = FOutlookCom->CopyMailMessageByID(id, target);
    const QString messageID = StripAngleBrackets(Message.GetMessageID());
    qint64 local = 0;
    for (const QString& form : {QStringLiteral("__") + messageID, QStringLiteral("<__") + messageID + u'>'}) {
        TSQL& q = *FDB->PrepareReadSQL(
            QStringLiteral("select idMessage from MessageView where idFolder=:P0 and IDMessageStr=:P1"));
        q.Params()[0].SetAsInt64(ToFolder);
        q.Params()[1].SetAsUTF8String(form);
        q.ExecQuery();
        if (!q.Eof()) local = q.Fields(0).AsInt64();
        q.Close();
        if (local) break;
    }
    if (local && !copy.isEmpty()) {
        TSyncInfoList rows(*FDB, stExchange);
        rows.Load(qint32(FidAccount), qint32(ToFolder));
        rows.Get(rows.Add(TextHash64(copy), local, copy, QString()))->Store(qint32(ToFolder));
        FManager->AddMovedMessage(ToFolder, QStringLiteral("<") + messageID + u'>');
    }
    PostMailFoldersChanged(ToFolder, 0);
}

// What the passes of one folder's reconcile share.
struct TGraphReconcile {
    qsizetype Listed = 0;
    // Listed messages that are left out (moved from here meanwhile).
    std::vector<bool> Dropped;
    // Listed messages with a pairing.
    QSet<QString> Known;
    QList<qint64> LocalDeletions;
    // Local messages with their pairings.
    QHash<TMessage*, TSyncInfo*> RowOfLocal;
};

// The server's listing against the folder's pairings and messages; false
// when the run ends (cancelled).
bool TExchangeThread::ReconcileFolder(qint64 idFolder) {
    TGraphReconcile run;
    if (!PairListing(idFolder, run)) return false;
    WriteMailLog(QStringLiteral("Messages.Count %1").arg(FMessages->Count()));
    NextStep(FMessages->Count());
    bool unmatched = false;
    if (!SyncListedFlags(idFolder, run, unmatched)) return false;
    NextStep(run.LocalDeletions.size());
    if (!ReceiveListedMessages(idFolder, run, unmatched)) return false;
    FWorkCount = FWorkCountMax.load();
    return true;
}

// Server pass, rows pass and the deletions both ways.
bool TExchangeThread::PairListing(qint64 idFolder, TGraphReconcile& Run) {
    const qsizetype listed = FOutlookCom->MailMessagesCount();
    Run.Listed = listed;
    FWorkCountMax = listed + FSyncInfo->Count();
    QHash<qint64, qsizetype> rowByHash;
    rowByHash.reserve(FSyncInfo->Count());
    for (qsizetype r = 0; r < FSyncInfo->Count(); ++r) rowByHash.insert(FSyncInfo->Get(r)->idRecord(), r);
    QHash<qint64, TMessage*> localByID;
    localByID.reserve(FMessages->Count());
    for (qsizetype i = 0; i < FMessages->Count(); ++i) localByID.insert(FMessages->Get(i)->idItem(), FMessages->Get(i));
    Run.Dropped.assign(size_t(listed), false);
    std::vector<bool> rowGone(size_t(FSyncInfo->Count()), false);

    // Server pass.
    for (qsizetype n = listed - 1; n >= 0; --n) {
        TOCMailMessage* msg = FOutlookCom->GetMailMessage(n);
        WriteMailLog(QStringLiteral("ID %1  %2").arg(msg->FID, msg->FInternetMessageId));
        if (!msg->FIsDeleted && FManager->IsMovedMessage(idFolder, msg->FInternetMessageId)) {
            WriteMailLog(QStringLiteral("Moved"));
            Run.Dropped[size_t(n)] = true;
            continue;
        }
        const auto at = rowByHash.constFind(TextHash64(msg->FID));
        if (at != rowByHash.cend()) {
            TSyncInfo* row = FSyncInfo->Get(*at);
            if (msg->FIsDeleted) {
                if (TMessage* local = localByID.value(row->idLocalRecord())) {
                    WriteMailLog(QStringLiteral("Deleted ID=%1 %2").arg(row->IDStr()).arg(local->idItem()));
                    Run.LocalDeletions.append(local->idItem());
                    local->Tag = -1;
                }
                rowGone[size_t(*at)] = true;
            } else {
                Run.Known.insert(msg->FID);
                row->PRecord = msg;
            }
        }
        ++FWorkCount;
        if (FCancel.load()) return false;
    }
    // Rows pass.
    for (qsizetype r = FSyncInfo->Count() - 1; r >= 0; --r) {
        if (rowGone[size_t(r)]) continue;
        TSyncInfo* row = FSyncInfo->Get(r);
        if (TMessage* local = localByID.value(row->idLocalRecord())) {
            if (local->Tag != -1) Run.RowOfLocal.insert(local, row);
        } else {
            // Gone from this folder. Moved locally with the server move
            // still queued: the row waits for that move.
            const bool exists = FDB->ReadFieldAsInt64(QStringLiteral("select idMessage from MessageView where idMessage=:P0"),
                                                      row->idLocalRecord()) == row->idLocalRecord();
            if (!exists) {
                WriteMailLog(QStringLiteral("Deleted id=%1 %2").arg(row->idLocalRecord()).arg(row->IDStr()));
                try {
                    FOutlookCom->DeleteMailMessageByID(row->IDStr(), false);
                } catch (const std::exception& e) {
                    WriteMailLog(QStringLiteral("Error: %1").arg(QString::fromUtf8(e.what())));
                }
                rowGone[size_t(r)] = true;
            }
        }
        ++FWorkCount;
        if (FCancel.load()) return false;
    }
    // The deleted rows in one write transaction.
    if (std::find(rowGone.begin(), rowGone.end(), true) != rowGone.end()) {
        for (TSyncInfo* row : Run.RowOfLocal) row->PLocalRecord = nullptr;
        {
            TWriteTransaction tr(*FDB);
            for (qsizetype r = FSyncInfo->Count() - 1; r >= 0; --r)
                if (rowGone[size_t(r)]) FSyncInfo->Delete(r, true);
            tr.Commit();
        }
    }
    // Local messages whose server copies went are deleted.
    if (!Run.LocalDeletions.isEmpty()) {
        DeleteLocalMessages(Run.LocalDeletions);
        FLocalByMessageID.reset();
        if (FCancel.load()) return false;
    }
    return true;
}

// The server's flags over the local ones (and the bodies of whole-message
// folders); Unmatched is set when a local message has no pairing.
bool TExchangeThread::SyncListedFlags(qint64 idFolder, TGraphReconcile& Run, bool& Unmatched) {

    // Flags pass.
    if (IsServerSyncType(FSyncType)) {
        bool changed = false;
        for (qsizetype i = FMessages->Count() - 1; i >= 0; --i) {
            TMessage* m = FMessages->Get(i);
            TSyncInfo* row = Run.RowOfLocal.value(m);
            if (row) {
                if (auto* msg = static_cast<TOCMailMessage*>(row->PRecord)) {
                    const TMessageFlags mask = mfSeen | mfFlagged;
                    const TMessageFlags serverFlags = GraphMessageFlags(*msg);
                    if ((m->GetFlags() & mask) != serverFlags) {
                        m->SetFlags(TMessageFlags((m->GetFlags() & ~mask) | serverFlags));
                        m->Store(false);
                        changed = true;
                    }
                }
                if (FSyncType == 2 && !m->FullLoaded()) {
                    WriteMailLog(QStringLiteral("LoadMIME ") + row->IDStr());
                    LoadMIMEInto(*m, row->IDStr());
                    m->Store(false, true, true);
                    changed = true;
                    RefreshMessageWindow(m->idItem());
                }
                Run.RowOfLocal.remove(m);
                FMessages->Delete(i);
            } else {
                Unmatched = true;
            }
            QThread::yieldCurrentThread();
            if (FCancel.load()) return false;
            ++FWorkCount;
        }
        if (changed) PostMailFoldersChanged(idFolder, 0);
        FLocalByMessageID.reset();
    }
    return true;
}

// New server messages matched or stored, whole downloads, and the local
// messages without a server copy uploaded or dropped.
bool TExchangeThread::ReceiveListedMessages(qint64 idFolder, TGraphReconcile& Run, bool Unmatched) {

    // New-message pass.
    QSet<QString> matched;
    if (Unmatched || FSyncType == 0 || FSyncType == 1 || FSyncType == 4) {
        for (qsizetype n = 0; n < Run.Listed; ++n) {
            TOCMailMessage* msg = FOutlookCom->GetMailMessage(n);
            if (Run.Dropped[size_t(n)] || msg->FIsDeleted || Run.Known.contains(msg->FID)) continue;
            QThread::yieldCurrentThread();
            if (FCancel.load()) return false;
            const qsizetype i = FindLocalMatch(*msg);
            if (i < 0) {
                if (FSyncType == 1 || FSyncType == 4) {
                    const bool full = SpamNeedsBody(*msg) ||
                                      (FSyncType == 4 && (!msg->FIsRead || GraphMessageDate(*msg) >= TDateTime::Today() - 30.0));
                    StoreGraphMessage(*msg, full, false);
                }
                continue;
            }
            TMessage* local = FMessages->Get(i);
            FLocalByMessageID.reset();
            TSyncInfo* row = Run.RowOfLocal.value(local);
            const qint64 localID = local->idItem();
            Run.RowOfLocal.remove(local);
            FMessages->Delete(i); // frees local
            try {
                if (row) {
                    row->SetIDStr(msg->FID);
                    row->SetidRecord(TextHash64(msg->FID));
                    row->Store();
                } else {
                    FSyncInfo->Get(FSyncInfo->Add(TextHash64(msg->FID), localID, msg->FID, QString()))
                        ->Store(qint32(idFolder));
                }
            } catch (const std::exception& e) {
                WriteMailLog(QStringLiteral("Error: %1").arg(QString::fromUtf8(e.what())));
            }
            matched.insert(msg->FID);
            ++FWorkCount;
        }
    }
    FlushBatch();
    NextStep(Run.Known.size());
    // Whole downloads for type 2.
    if (FSyncType == 2)
        for (qsizetype n = 0; n < Run.Listed; ++n) {
            TOCMailMessage* msg = FOutlookCom->GetMailMessage(n);
            if (Run.Dropped[size_t(n)] || msg->FIsDeleted || Run.Known.contains(msg->FID) || matched.contains(msg->FID)) continue;
            QThread::yieldCurrentThread();
            if (FCancel.load()) return false;
            StoreGraphMessage(*msg, true, false);
        }
    FlushBatch();
    // Local messages without a server copy: whole ones are
    // uploaded, header-only ones dropped.
    if (Unmatched && FMessages->Count() > 0) {
        QList<qint64> drop;
        QStringList upload;
        for (qsizetype i = FMessages->Count() - 1; i >= 0; --i) {
            TMessage* m = FMessages->Get(i);
            if (Run.RowOfLocal.contains(m)) {
                FMessages->Delete(i);
            } else if (m->FullLoaded()) {
                upload.prepend(QString::number(m->idItem()));
            } else {
                drop.append(m->idItem());
            }
        }
        DeleteLocalMessages(drop);
        if (!upload.isEmpty()) {
            WriteMailLog(QStringLiteral("Store new msg ") + upload.join(u','));
            FManager->AddAction(acAppendMessage, idFolder, upload.join(u','));
        }
    }
    return true;
}

// The rules and the way of storing, read only when messages may be stored:
// a delta answer with nothing in it needs neither.
void TExchangeThread::PrepareGraphStore() {
    if (FRules) return;
    FRules = std::make_unique<TMailRuleList>(*FDB);
    FRules->OnCopyMessage = [this](TMessage& m, qint64, qint64 to) { RuleCopyMessage(m, to); };
    FRules->OnMarkRead = [this](TMessage& m) { RuleUpdate(m, "OnMarkRead", QJsonObject{{QStringLiteral("isRead"), true}}); };
    FRules->OnMarkUnRead = [this](TMessage& m) {
        RuleUpdate(m, "OnMarkUnRead", QJsonObject{{QStringLiteral("isRead"), false}});
    };
    FRules->OnFlagMessage = [this](TMessage& m) {
        RuleUpdate(m, "OnFlagMessage",
                   QJsonObject{{QStringLiteral("flag"), QJsonObject{{QStringLiteral("flagStatus"), QStringLiteral("flagged")}}}});
    };
    FRules->OnTagMessage = [](TMessage& m) { WriteMailLog(QStringLiteral("OnTagMessage %1").arg(m.idItem())); };
    FRules->OnLoadMessage = [this](TMessage& m) { RuleLoadMessage(m); };
    FRules->OnForwardMessage = [this](TMessage& m, const QString& to) { RuleForwardMessage(m, to); };
    FRules->LoadEnabled();
    FRules->LoadCondActions();
    FBatchStore = FRules->Count() == 0 &&
                  !(FSyncIsInbox && Account()->GetSpamFilter() && MailArrivalHooks().TestMessage);
    FBatchCount = 0;
}

// The folder row is read again only when its token moves on: the same token
// leaves the row as it is.
void TExchangeThread::StoreFolderToken(qint64 idFolder, const QString& GraphID, const QString& StoredToken,
                                       const QString& NewToken) {
    if (NewToken != StoredToken) {
        FSyncInfo->Load(qint32(FidAccount), 0);
        const qsizetype row = FSyncInfo->IndexOfSyncInfo(idFolder, true);
        if (row >= 0) {
            TSyncInfo* r = FSyncInfo->Get(row);
            if (r->ID2Str() != NewToken) {
                const QString id = r->IDStr();
                r->SetIDStr(id);
                r->SetID2Str(NewToken);
                r->Store();
            }
        }
    }
    FSyncInfo->Clear();
    FFolderGuess = {idFolder, GraphID, NewToken};
}

// The folder's messages listed: by its delta token, else whole (stored as
// they arrive when the folder holds nothing yet).
void TExchangeThread::ListFolderMessages(const QString& GraphID, const QString& Token, TGraphListing& Listing) {
    if (!Token.isEmpty()) {
        Listing.Delta = true;
        try {
            Listing.NewToken = FOutlookCom->LoadMailMessagesSync(GraphID, Token);
        } catch (const std::exception& e) {
            // An expired token: the folder is listed afresh.
            WriteMailLog(QStringLiteral("Error: %1").arg(QString::fromUtf8(e.what())));
            Listing.NewToken = FOutlookCom->LoadMailMessagesSync(GraphID, QString());
        }
    } else {
        try {
            Listing.LatestToken = FOutlookCom->LoadMailMessagesLatestToken(GraphID);
        } catch (const std::exception& e) {
            // Asked for the usual way below.
            WriteMailLog(QStringLiteral("Latest token: %1").arg(QString::fromUtf8(e.what())));
        }
        if (FCancel.load()) return;
        if (FMessages->Count() == 0 && IsServerSyncType(FSyncType)) {
            Listing.StoredOnArrival = true;
            // Without the newest token, the token for the next run is asked
            // for meanwhile, so that the server pages it out while this
            // thread stores.
            if (Listing.LatestToken.isEmpty())
                Listing.TokenPass = std::make_unique<TGraphTokenPass>(*FOutlookCom, GraphID);
            FOutlookCom->FOnItemReceived = [this](TOutlookCom&, TOCMailMessage& Item, qsizetype) {
                OnMessageReceived(Item);
            };
        }
        // Pages stored as they come: the next one is on its way meanwhile.
        FOutlookCom->PrefetchPages = Listing.StoredOnArrival;
        // Their header stubs are made on the prefetch thread too.
        if (Listing.StoredOnArrival) FOutlookCom->OnBuiltAhead = MakeGraphStub;
        const auto noStubs = qScopeGuard([this] { FOutlookCom->OnBuiltAhead = nullptr; });
        Listing.Start = std::chrono::steady_clock::now();
        FOutlookCom->LoadMailMessages(GraphID);
        Listing.End = std::chrono::steady_clock::now();
        FOutlookCom->PrefetchPages = false;
    }
}
