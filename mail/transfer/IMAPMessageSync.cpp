// The IMAP worker's message synchronisation of one folder: deletions both
// ways, the server's flags over the local ones, new server messages stored
// with their headers or whole (by the folder's SyncType) through the intake
// of ReceiveNewMessage with the rules and the spam test, and local-only
// messages uploaded or dropped. Mapping rows are those of IMAPUIDs.cpp.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DateUtils.h"
#include "core/utils/LangText.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailHeaderText.h"
#include "mail/model/MailQueries.h"
#include "mail/model/MailStore.h"
#include "mail/model/MailRule.h"
#include "mail/model/MailWindowSeam.h"
#include "mail/model/Message.h"
#include "mail/transfer/IMAP4.h"
#include "mail/transfer/IMAPThread.h"
#include "mail/transfer/IMAPThreadManager.h"
#include "mail/transfer/FolderRowsMark.h"
#include "mail/transfer/IMAPUIDs.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/MailArrivalHooks.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/MailNotify.h"

#include <QDate>
#include <QScopeGuard>
#include <QThread>
#include <exception>
#include <future>
#include <memory>
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr int IMAPTextSyncFolder = 8669;
constexpr int IMAPTextReceiving = 6034;
constexpr int IMAPHeaderBatch = 500;
// Whole messages fetched per command.
constexpr int IMAPMessageBatch = 200;
constexpr qint32 IMAPSpamCandidateMax = 1048575;
constexpr double IMAPSpamScore = 0.98;
// Helper threads compressing a batch of whole messages ahead of its store.
constexpr int IMAPCompressThreads = 4;

bool HasSeen(const QString& FlagsStr) { return FlagsStr.contains(QLatin1String("\\seen"), Qt::CaseInsensitive); }
// A keyword of the server's flag words, as a whole word.
bool HasIMAPKeyword(const QString& FlagsStr, QLatin1String Keyword) {
    const QStringList words = FlagsStr.split(u' ', Qt::SkipEmptyParts);
    return std::any_of(words.begin(), words.end(),
                       [&](const QString& w) { return w.compare(Keyword, Qt::CaseInsensitive) == 0; });
}

QString JoinIDs(const QList<qint64>& IDs) {
    QStringList out;
    for (qint64 id : IDs) out.append(QString::number(id));
    return out.join(u',');
}

// The UIDVALIDITY as the folder row keeps it: 32 bits, -1 when missing.
qint32 StoredValidity(qint64 Value) { return Value <= 0 ? -1 : qint32(quint32(Value)); }

// The end of a run whatever way it leaves: lists freed, the Outbox send.
struct TSyncFolderEnd {
    TIMAPThread& Worker;
    std::function<void()> Run;
    ~TSyncFolderEnd() {
        try {
            Run();
        } catch (...) {
            MailLogException();
        }
    }
};

} // namespace

// A whole message of a batch as the server gave it, stored after the batch
// was read.
struct TIMAPFetchedMessage {
    QString UID;
    QByteArray Message;
    QString FlagsStr;
    qint32 Size = 0;
};

// A batch of whole messages as read, with its messages being split into
// lines and their column values compressed by helper threads (Compressed is
// waited for before Columns goes).
struct TIMAPFetchedBatch {
    QString Set;
    std::vector<TIMAPFetchedMessage> Messages;
    // On the heap, so that the helper's pointer stays good as the batch moves.
    // Its Lines(i) are those of Messages[i].
    std::unique_ptr<TMessageColumnCache> Columns;
    std::future<void> Compressed;
};

void TIMAPThread::DeleteLocalMessages(const QList<qint64>& IDs, qint64 idFolder) {
    if (IDs.isEmpty()) return;
    WriteMailLog(QStringLiteral("Delete local %1").arg(JoinIDs(IDs)));
    for (qint64 id : IDs) {
        const qsizetype i = FMessages ? FMessages->IndexOfItem(id) : -1;
        if (i >= 0) FMessages->Delete(i);
    }
    TMailStore(*FDB).DeleteMessages(JoinIDs(IDs));
    PostMailFoldersChanged(idFolder, 0);
}

namespace {

// True when the pairings, the server's list and the folder's messages match
// one to one, every message's flags are the server's and no message waits for
// its body or an upload: what the passes of SyncFolder would leave as it is.
// Anything else (or in doubt) is for the passes to decide.
// ValidUntil gets the earliest time (UTC) at which a message stored with a
// time still ahead would count as changed: the finding holds until then.
bool FolderUnchanged(TSyncInfoList& Rows, TMessageList& Messages, qint64 idFolder, qint32 SyncType,
                     const std::unordered_map<qint64, TMessageInfo*>& ByUID, double& ValidUntil) {
    ValidUntil = std::numeric_limits<double>::infinity();
    if (Rows.Count() != qsizetype(ByUID.size())) return false;
    std::unordered_map<qint64, const TSyncInfo*> rowOfLocal;
    rowOfLocal.reserve(size_t(Rows.Count()));
    std::unordered_set<qint64> listed;
    listed.reserve(ByUID.size());
    for (qsizetype i = 0; i < Rows.Count(); ++i) {
        const TSyncInfo* row = Rows.Get(i);
        if (!ByUID.count(row->idRecord()) || !listed.insert(row->idRecord()).second) return false;
        rowOfLocal.emplace(row->idLocalRecord(), row);
    }
    const std::vector<TMessageList::TFlagRow> messages = Messages.ReadFolderFlags(idFolder);
    if (messages.size() != rowOfLocal.size()) return false;
    const TDateTime nowUTC = LocalToUTC(TDateTime::Now());
    for (const TMessageList::TFlagRow& m : messages) {
        const auto at = rowOfLocal.find(m.idMessage);
        if (at == rowOfLocal.end()) return false;
        const TSyncInfo* row = at->second;
        // A message changed here since its row was stored: the passes look at it.
        if (double(m.Created) + 15.0 / 24 > double(row->LastChanged)) {
            const TDateTime created = LocalToUTC(m.Created);
            if (created > row->LastChanged) {
                if (created < nowUTC) return false;
                ValidUntil = std::min(ValidUntil, double(created));
            }
        }
        if (m.FlagsStr != ByUID.at(row->idRecord())->FlagsStr) return false;
        if (SyncType == 2 && m.BodyLength <= 10 && !m.HasAttachments) return false;
    }
    return true;
}

// The server's list as one value: UIDs and flags in order, with the sync
// type, so that the same list of another type differs.
quint64 ServerListDigest(const TMessageInfoList& Infos, qint32 SyncType) {
    quint64 h = 14695981039346656037ULL;
    const auto add = [&h](const void* Data, size_t Size) {
        const auto* p = static_cast<const unsigned char*>(Data);
        for (size_t i = 0; i < Size; ++i) h = (h ^ p[i]) * 1099511628211ULL;
    };
    add(&SyncType, sizeof SyncType);
    for (const auto& info : Infos) {
        add(&info->UID, sizeof info->UID);
        const qsizetype length = info->FlagsStr.size();
        add(&length, sizeof length);
        add(info->FlagsStr.utf16(), size_t(length) * sizeof(char16_t));
    }
    return h;
}
} // namespace

// What the steps of one folder's sync share.
struct TIMAPFolderSyncRun {
    TIMAPActionData Action;
    qint64 idFolder = 0;
    QString MailBox;
    TMailFolder* Folder = nullptr;
    qint64 InboxID = 0;
    bool IsOutbox = false;
    qint32 SyncType = 0;
    // The server's mailbox is another one than the UIDs were of.
    bool NewValidity = false;
    qint64 ChangeMark = 0;
    TMessageInfoList Infos;
    std::unordered_map<qint64, TMessageInfo*> ByUID;
    qint64 HighestUID = 0;
    // Local messages of the folder without a pairing row.
    bool UnmatchedLocal = false;
    // Local messages changed since their rows were stored: uploaded again.
    QList<qint64> Changed;
    // The server's messages without a local copy, in list order.
    QStringList NewUIDs;
    // Without rules or a spam test nothing else writes meanwhile: a batch
    // of messages is stored in one write transaction.
    bool OneTransaction = false;
    // Messages of a header-kept folder that come whole go in the batches of
    // the whole-message pass, not one command each.
    bool WholeLater = false;
};

void TIMAPThread::SyncFolder() {
    TIMAPFolderSyncRun run;
    run.Action = CurrentAction();
    run.idFolder = run.Action.idFolder;
    TMailAccount& account = *Account();
    account.LoadFolders();
    // Another worker may have set role folders since this one loaded the account.
    account.SetSpecialFoldersStored(account.ReadSpecialFolders());
    run.MailBox = run.Action.Data1.isEmpty() ? FolderPath(run.idFolder) : run.Action.Data1;
    WriteMailLog(QStringLiteral("SyncFolder %1").arg(run.MailBox));
    SetTask(run.MailBox);
    SetStatus(GetLangStr(IMAPTextSyncFolder)); // the mailbox is the task
    FWorkCount = 0;
    FWorkCountMax = 1;
    FStep = 0;
    FStepCount = 4;
    FSyncFolderID = run.idFolder;
    FReceived = 0;
    run.IsOutbox = run.idFolder != 0 && run.idFolder == account.GetSpecialFolders(mftOutbox);
    TSyncFolderEnd end{*this, [&] {
                           FWorkCount = FWorkCountMax.load();
                           ClearMessageInfoList(run.Infos);
                           FRules.reset();
                           FMessages.reset();
                           FStepCount = 0;
                           if (run.IsOutbox && run.Action.Data2 == QLatin1String("1"))
                               if (TMailAccount* a = Account()) StartMailThread(*a, mtmSend, false);
                           WriteMailLog(QStringLiteral("SyncFolder end"));
                       }};

    if (!OpenFolderForSync(run)) return;
    if (SyncFolderIfUnchanged(run)) return;
    FMessages->LoadFolderRows(run.idFolder);
    WriteMailLog(QStringLiteral("Messages.Count %1").arg(FMessages->Count()));
    if (FCancel.load()) return;
    for (qsizetype i = 0; i < FMessages->Count(); ++i) FMessages->Get(i)->Tag = 0;

    if (!SyncFolderRemovals(run)) return;
    if (!FCancel.load() && !SyncFolderFlags(run)) return;
    for (const auto& info : run.Infos) run.HighestUID = std::max(run.HighestUID, info->UID);
    for (const auto& info : run.Infos)
        if (info->Tag == 0) run.NewUIDs.append(QString::number(info->UID));
    if (FCancel.load()) return;
    if (!run.Changed.isEmpty()) {
        WriteMailLog(QStringLiteral("Store changed msg %1").arg(JoinIDs(run.Changed)));
        QueueAppend(JoinIDs(run.Changed));
    }
    NextStep(run.NewUIDs.size());
    PrepareFolderIntake(run);
    if (!run.NewUIDs.isEmpty() &&
        (run.UnmatchedLocal || run.SyncType == 0 || run.SyncType == 1 || run.SyncType == 4))
        ReceiveNewHeaders(run);
    NextStep(run.NewUIDs.size());
    if (!run.NewUIDs.isEmpty() && (run.SyncType == 2 || run.WholeLater) && !FCancel.load())
        ReceiveWholeMessages(run);
    if (FCancel.load()) return;
    SyncLocalOnlyMessages(run);
}

bool TIMAPThread::OpenFolderForSync(TIMAPFolderSyncRun& Run) {
    TMailAccount& account = *Account();
    if (Run.MailBox.isEmpty() || !FIMAP->SelectMailBox(Run.MailBox)) return false;
    Run.Folder = account.FindFolder(Run.idFolder);
    if (FCancel.load() || !Run.Folder) return false;
    Run.InboxID = account.GetSpecialFolders(mftInbox);

    // A new UIDVALIDITY: every message is matched again by its headers.
    FSyncInfo->Load(qint32(FidAccount), 0);
    // The server's mailbox is another one than the UIDs were of: messages
    // here that it does not hold were not put there from here, so they are
    // not uploaded but leave with the old mailbox.
    {
        const qsizetype row = FSyncInfo->IndexOfSyncInfo(Run.idFolder, true);
        const qint32 now = StoredValidity(FIMAP->SelectedUIDValidity());
        if (row >= 0 && FSyncInfo->Get(row)->Hash() != now) {
            Run.NewValidity = FSyncInfo->Get(row)->Hash() != 0;
            TSyncInfo* r = FSyncInfo->Get(row);
            WriteMailLog(QStringLiteral("UIDValidity Old %1 New %2").arg(r->Hash()).arg(now));
            r->SetHash(now);
            r->Store();
            FSyncInfo->Delete(qint32(FidAccount), qint32(Run.idFolder));
        }
    }
    // Read before anything is compared (while the server lists): a change
    // committed later moves it.
    const auto readMark = [&] { Run.ChangeMark = FolderRowsMark(*FDB, Run.idFolder, FidAccount, int(FSyncInfoType)); };
    Run.SyncType = Run.Folder->GetSyncType();
    WriteMailLog(QStringLiteral("SyncType %1").arg(Run.SyncType));
    FMessages = std::make_unique<TMessageList>(*FDB);
    FMessages->FOnNewMessage = [](TMessage& m) {
        if (MailArrivalHooks().OnNewMessage) MailArrivalHooks().OnNewMessage(m);
    };
    FRules = std::make_unique<TMailRuleList>(*FDB);

    if (FIMAP->SelectedMessageCount() > 0) {
        WriteMailLog(QStringLiteral("RetrieveAllMsgInfo begin"));
        CheckResult(FIMAP->RetrieveAllMsgInfo(Run.Infos, readMark));
        WriteMailLog(QStringLiteral("RetrieveAllMsgInfo end %1").arg(Run.Infos.size()));
        if (FCancel.load()) return false;
    } else {
        readMark();
    }
    return true;
}

bool TIMAPThread::SyncFolderIfUnchanged(TIMAPFolderSyncRun& Run) {
    // Server and folder the same as the pairings say: nothing to do but the
    // last UID. A folder found so under the same change mark and the same
    // server list is not compared again.
    const quint64 digest = ServerListDigest(Run.Infos, Run.SyncType);
    const bool settled = !Run.NewValidity && IsServerSyncType(Run.SyncType) && !Run.Infos.empty() &&
                         FManager.IsFolderSettled(Run.idFolder, Run.ChangeMark, digest,
                                                  double(LocalToUTC(TDateTime::Now())));
    if (!settled) {
        FSyncInfo->Load(qint32(FidAccount), qint32(Run.idFolder));
        WriteMailLog(QStringLiteral("SyncInfo.Count %1").arg(FSyncInfo->Count()));
    }
    Run.ByUID.reserve(Run.Infos.size());
    for (const auto& info : Run.Infos) Run.ByUID.emplace(info->UID, info.get());
    double validUntil = 0;
    if (!settled && !(IsServerSyncType(Run.SyncType) && !Run.Infos.empty() &&
                      FolderUnchanged(*FSyncInfo, *FMessages, Run.idFolder, Run.SyncType, Run.ByUID, validUntil)))
        return false;
    if (!settled) FManager.SetFolderSettled(Run.idFolder, Run.ChangeMark, digest, validUntil);
    WriteMailLog(QStringLiteral("Unchanged"));
    qint64 highestUID = 0;
    for (const auto& info : Run.Infos) highestUID = std::max(highestUID, info->UID);
    WriteMailLog(QStringLiteral("LastUID %1").arg(highestUID));
    SetFolderLastUID(*FDB, Run.idFolder, highestUID);
    return true;
}

bool TIMAPThread::SyncFolderRemovals(TIMAPFolderSyncRun& Run) {
    if (FSyncInfo->Count() == 0) return true;
    FWorkCountMax = FSyncInfo->Count();
    QList<qint64> localDeleted;
    QStringList serverDeleted;
    std::vector<qsizetype> dropRows;
    for (qsizetype i = FSyncInfo->Count() - 1; i >= 0; --i) {
        TSyncInfo* row = FSyncInfo->Get(i);
        TMessage* message = FMessages->FindMessage(row->idLocalRecord());
        const auto listed = Run.ByUID.find(row->idRecord());
        if (listed == Run.ByUID.end()) {
            if (message) {
                WriteMailLog(QStringLiteral("Deleted UID=%1 %2").arg(row->idRecord()).arg(row->idLocalRecord()));
                localDeleted.append(row->idLocalRecord());
                message->Tag = -1;
            }
            dropRows.push_back(i);
        } else if (message) {
            listed->second->Tag = 1;
            message->Tag = reinterpret_cast<qintptr>(row);
        } else {
            WriteMailLog(QStringLiteral("Deleted id=%1 %2").arg(row->idLocalRecord()).arg(row->idRecord()));
            serverDeleted.append(QString::number(row->idRecord()));
            listed->second->Tag = -1;
            dropRows.push_back(i);
        }
        ++FWorkCount;
        if (FCancel.load()) return false;
    }
    if (!dropRows.empty()) {
        TWriteTransaction tr(*FDB);
        // From the last index down: the earlier indexes stay valid.
        for (qsizetype i : dropRows) FSyncInfo->Delete(i, true);
        if (!serverDeleted.isEmpty()) {
            for (auto it = Run.Infos.begin(); it != Run.Infos.end();) {
                if ((*it)->Tag == -1) {
                    Run.ByUID.erase((*it)->UID);
                    it = Run.Infos.erase(it);
                } else {
                    ++it;
                }
            }
            QStringList uids = serverDeleted;
            const QString set = MakeUIDSet(uids, 0);
            WriteMailLog(QStringLiteral("Store flags \\Deleted %1").arg(set));
            if (!FIMAP->UIDStoreFlags(set, QStringLiteral("\\Deleted"), true)) RaiseLastError();
        }
        if (FCancel.load()) return false; // the rows stay as they were
        tr.Commit();
    }
    DeleteLocalMessages(localDeleted, Run.idFolder);
    return true;
}

bool TIMAPThread::SyncFolderFlags(TIMAPFolderSyncRun& Run) {
    // Messages with a row leave the list.
    NextStep(FMessages->Count());
    if (!IsServerSyncType(Run.SyncType)) return true;
    const TDateTime nowUTC = LocalToUTC(TDateTime::Now());
    QSet<const TVexaItem*> matched;
    bool countsChanged = false;
    for (qsizetype i = FMessages->Count() - 1; i >= 0; --i) {
        TMessage* message = FMessages->Get(i);
        if (message->Tag == 0) {
            Run.UnmatchedLocal = true;
            continue;
        }
        const TSyncInfo* row = reinterpret_cast<const TSyncInfo*>(message->Tag);
        const TMessageInfo* info = Run.ByUID.at(row->idRecord());
        // The body test may read the message's source: only where it decides.
        // Local and universal time differ by less than 15 hours: only
        // a message created near its row's store needs the conversion.
        const bool maybeLater = double(message->Created()) + 15.0 / 24 > double(row->LastChanged);
        const TDateTime created = maybeLater ? LocalToUTC(message->Created()) : TDateTime();
        if (maybeLater && created > row->LastChanged && created < nowUTC && message->FullLoaded()) {
            WriteMailLog(QStringLiteral("Ch %1").arg(message->idItem()));
            Run.Changed.append(message->idItem());
        } else {
            if (message->GetFlagsStr() != info->FlagsStr) {
                const bool wasUnread = message->Unread();
                if (FManager.EmailServerType() == crtYahoo) message->SetFlagsStrNoTags(info->FlagsStr);
                else message->SetFlagsStr(info->FlagsStr);
                if (message->Modified()) {
                    WriteMailLog(QStringLiteral("FlagsStr %1 %2").arg(message->idItem()).arg(info->FlagsStr));
                    message->Store(false);
                    if (wasUnread && HasSeen(info->FlagsStr) && MailArrivalHooks().DeleteNewMessage)
                        MailArrivalHooks().DeleteNewMessage(message->idItem());
                    countsChanged = true;
                }
            }
            if (Run.SyncType == 2 && message->BodyLength() <= 10 && !message->HasAttachmentsFlag() &&
                !message->FullLoaded()) {
                const QByteArray body = FIMAP->UIDRetrieveMsgBody(QString::number(row->idRecord()));
                if (!body.isEmpty()) {
                    message->SetSourceText(body);
                    message->Store(false, true, true);
                    PostMessageBodyLoaded(message->idItem());
                    RefreshMessageWindow(message->idItem());
                }
            }
        }
        matched.insert(message);
        QThread::yieldCurrentThread();
        if (FCancel.load()) return false;
        ++FWorkCount;
    }
    // The mapped messages leave the list in one pass.
    FMessages->Delete(matched);
    if (countsChanged) {
        PostMailFoldersChanged(Run.idFolder, 0);
        PostUnreadCountsChanged();
    }
    return true;
}

void TIMAPThread::PrepareFolderIntake(TIMAPFolderSyncRun& Run) {
    if (Run.NewUIDs.isEmpty()) return;
    WriteMailLog(QStringLiteral("New msg %1").arg(Run.NewUIDs.join(u',')));
    FRules->OnMarkRead = [this](TMessage& m) { RuleMarkRead(m); };
    FRules->OnMarkUnRead = [this](TMessage& m) { RuleMarkUnRead(m); };
    FRules->OnTagMessage = [this](TMessage& m) { RuleTagMessage(m); };
    FRules->OnFlagMessage = [this](TMessage& m) { RuleFlagMessage(m); };
    FRules->OnForwardMessage = [this](TMessage& m, const QString& to) { RuleForwardMessage(m, to); };
    FRules->OnLoadMessage = [this](TMessage& m) { RuleLoadMessage(m); };
    FRules->LoadEnabled();
    FRules->LoadCondActions();
    const TMailAccount& account = *Account();
    Run.OneTransaction = FRules->Count() == 0 && !(Run.idFolder == Run.InboxID && account.GetSpamFilter() &&
                                                   MailArrivalHooks().TestMessage);
}

void TIMAPThread::ReceiveNewHeaders(TIMAPFolderSyncRun& Run) {
    TMailAccount& account = *Account();
    QSet<QString> handled;
    QStringList pending = Run.NewUIDs;
    const QDate today = QDate::currentDate();
    // An unread message of a folder that keeps new mail whole comes whole
    // whatever its headers say: they serve only to find a local copy, and
    // with none to find they are not asked for.
    if (Run.SyncType == 4 && FMessages->Count() == 0) {
        const qsizetype listed = pending.size();
        pending.erase(std::remove_if(pending.begin(), pending.end(),
                                     [&](const QString& u) {
                                         const auto at = Run.ByUID.find(u.toLongLong());
                                         return at != Run.ByUID.end() && !HasSeen(at->second->FlagsStr);
                                     }),
                      pending.end());
        if (pending.size() != listed) Run.WholeLater = true;
    }
    while (!pending.isEmpty() && !FCancel.load()) {
        TMessageInfoList batch;
        if (!FIMAP->UIDRetrieveMsgsInfo(MakeUIDSet(pending, IMAPHeaderBatch), batch, true, false)) break;
        WriteMailLog(QStringLiteral("Load headers %1").arg(batch.size()));
        // Left uncommitted (cancelled, failed), the batch is rolled back.
        std::optional<TWriteTransaction> tr;
        if (Run.OneTransaction) {
            tr.emplace(*FDB);
            FBatchStore = true;
            FDB->SetLogStatements(false);
        }
        const auto endBatch = qScopeGuard([&] {
            if (!Run.OneTransaction) return;
            FBatchStore = false;
            FDB->SetLogStatements(true);
        });
        for (const auto& info : batch) {
            QThread::yieldCurrentThread();
            if (FCancel.load()) break;
            const QString uid = QString::number(info->UID);
            const qsizetype found = FindLocalMessage(info->Headers);
            if (found >= 0) {
                const qint64 id = FMessages->Get(found)->idItem();
                FMessages->Delete(found);
                try {
                    const qsizetype row = FSyncInfo->IndexOfSyncInfo(id, true);
                    if (row >= 0) FSyncInfo->Get(row)->SetidRecord(info->UID);
                    TSyncInfo* r = FSyncInfo->Get(row >= 0 ? row : FSyncInfo->Add(info->UID, id, 0, QString(), QString()));
                    // In a batch the row goes with the batch's store.
                    if (!FBatchStore) r->Store();
                    else r->Changed = true;
                } catch (const std::exception& e) {
                    WriteMailLog(QStringLiteral("Error: %1").arg(QString::fromUtf8(e.what())));
                }
                handled.insert(uid);
                ++FWorkCount;
                continue;
            }
            if (Run.SyncType != 1 && Run.SyncType != 4) continue;
            const bool spamCandidate = account.GetSpamFilter() && info->Size <= IMAPSpamCandidateMax &&
                                       Run.idFolder == Run.InboxID && !HasSeen(info->FlagsStr);
            bool whole = spamCandidate;
            if (!whole && Run.SyncType == 4) {
                whole = !HasSeen(info->FlagsStr) ||
                        ParseMailDate(QString::fromLatin1(HeaderValueFromText("Date", info->Headers)))
                                .ToQDateTime()
                                .date() == today;
            }
            bool cancel = false;
            if (whole) {
                Run.WholeLater = true;
                continue;
            }
            ReceiveNewMessage(uid, info->Headers, info->FlagsStr, cancel, info->Size);
            handled.insert(uid);
        }
        if (tr && !FCancel.load()) {
            FSyncInfo->Store(false, true);
            tr->Commit();
        }
        ClearMessageInfoList(batch);
    }
    Run.NewUIDs.erase(std::remove_if(Run.NewUIDs.begin(), Run.NewUIDs.end(),
                                     [&](const QString& u) { return handled.contains(u); }),
                      Run.NewUIDs.end());
}

void TIMAPThread::ReceiveWholeMessages(TIMAPFolderSyncRun& Run) {
    FSyncInfo->Clear();
    WriteMailLog(QStringLiteral("Load msg %1").arg(Run.NewUIDs.join(u',')));
    // In list order, a batch per command.
    QStringList rest = Run.NewUIDs;
    std::reverse(rest.begin(), rest.end());
    if (!Run.OneTransaction) {
        const TNewMessageProc receive = [this](const QString& UID, const QByteArray& Message, const QString& FlagsStr,
                                               bool& Cancel, qint32 MsgSize) {
            ReceiveNewMessage(UID, Message, FlagsStr, Cancel, MsgSize);
        };
        while (!rest.isEmpty() && !FCancel.load()) {
            QThread::yieldCurrentThread();
            if (!FIMAP->UIDRetrieveMsgs(MakeUIDSet(rest, IMAPMessageBatch), receive)) RaiseLastError();
        }
        return;
    }
    // Each batch is read whole; helper threads compress its column
    // values while this thread stores the batch before it. The UID FETCH
    // of the batch after that one is sent before the store, so that the
    // server answers it meanwhile (one command at most is outstanding).
    struct TPendingFetch {
        QString Set;
        QByteArray Tag;
    };
    std::optional<TPendingFetch> pending;
    const auto sendBatch = [&] {
        if (rest.isEmpty() || FCancel.load()) return;
        TPendingFetch p{MakeUIDSet(rest, IMAPMessageBatch), {}};
        p.Tag = FIMAP->UIDRetrieveMsgsSend(p.Set);
        if (!p.Tag.isEmpty()) pending = std::move(p);
    };
    // An answer left unread when the run stops is read and dropped, so
    // that the connection is ready for the next command.
    const auto drain = qScopeGuard([&] {
        if (!pending) return;
        const QByteArray tag = pending->Tag;
        pending.reset();
        try {
            FIMAP->UIDRetrieveMsgsRead(tag, {});
        } catch (...) {
        }
    });
    const auto fetchBatch = [&](const QString& Set) {
        TIMAPFetchedBatch b;
        b.Set = Set;
        const TNewMessageProc collect = [&](const QString& UID, const QByteArray& Message, const QString& FlagsStr,
                                            bool& Cancel, qint32 MsgSize) {
            Cancel = FCancel.load();
            if (!Cancel) b.Messages.push_back({UID, Message, FlagsStr, MsgSize});
        };
        QByteArray tag;
        if (pending && pending->Set == Set) {
            tag = pending->Tag;
            pending.reset();
        } else {
            tag = FIMAP->UIDRetrieveMsgsSend(Set);
        }
        if (tag.isEmpty() || !FIMAP->UIDRetrieveMsgsRead(tag, collect)) RaiseLastError();
        QByteArrayList raw;
        raw.reserve(qsizetype(b.Messages.size()));
        for (const TIMAPFetchedMessage& f : b.Messages) raw.append(f.Message);
        b.Columns = std::make_unique<TMessageColumnCache>();
        TMessageColumnCache* columns = b.Columns.get();
        b.Compressed = std::async(std::launch::async, [columns, raw = std::move(raw)] {
            columns->PrepareMessages(raw, IMAPCompressThreads);
        });
        return b;
    };
    std::optional<TIMAPFetchedBatch> next;
    // A stored batch's lines, raw messages and values are freed on a
    // helper thread while the next batch is stored.
    std::future<void> freed;
    if (!rest.isEmpty() && !FCancel.load()) next = fetchBatch(MakeUIDSet(rest, IMAPMessageBatch));
    while (next && !FCancel.load()) {
        QThread::yieldCurrentThread();
        TIMAPFetchedBatch batch = std::move(*next);
        next.reset();
        // A failed read of the next batch ends the run once this one is stored.
        std::exception_ptr fetchError;
        if ((pending || !rest.isEmpty()) && !FCancel.load()) {
            try {
                next = fetchBatch(pending ? pending->Set : MakeUIDSet(rest, IMAPMessageBatch));
                sendBatch();
            } catch (...) {
                fetchError = std::current_exception();
            }
        }
        StoreWholeBatch(batch);
        FSyncInfo->Clear();
        if (freed.valid()) freed.get();
        freed = std::async(std::launch::async,
                           [done = std::make_unique<TIMAPFetchedBatch>(std::move(batch))]() mutable { done.reset(); });
        if (fetchError) std::rethrow_exception(fetchError);
    }
}

void TIMAPThread::StoreWholeBatch(TIMAPFetchedBatch& Batch) {
    // The batch and its rows in one transaction; rolled back if it fails.
    TWriteTransaction tr(*FDB);
    FBatchStore = true;
    const auto endBatch = qScopeGuard([&] { FBatchStore = false; });
    // The same statements for every message: the batch is logged, not each of them.
    WriteMailLog(QStringLiteral("Store batch %1").arg(Batch.Set));
    FDB->SetLogStatements(false);
    const auto logAgain = qScopeGuard([&] { FDB->SetLogStatements(true); });
    Batch.Compressed.get();
    SetMessageColumnCache(Batch.Columns.get());
    const auto uninstall = qScopeGuard([] { SetMessageColumnCache(nullptr); });
    for (size_t i = 0; i < Batch.Messages.size(); ++i) {
        TIMAPFetchedMessage& f = Batch.Messages[i];
        bool cancel = false;
        ReceiveNewMessage(f.UID, f.Message, f.FlagsStr, cancel, f.Size, &Batch.Columns->Lines(qsizetype(i)),
                          Batch.Columns->HeaderValues(qsizetype(i)));
        f.Message.clear();
        if (cancel) break;
    }
    FSyncInfo->Store(false, true);
    tr.Commit();
}

void TIMAPThread::SyncLocalOnlyMessages(TIMAPFolderSyncRun& Run) {
    WriteMailLog(QStringLiteral("LastUID %1").arg(Run.HighestUID));
    if (!Run.Infos.empty()) SetFolderLastUID(*FDB, Run.idFolder, Run.HighestUID);
    QList<qint64> headerOnly;
    QList<qint64> upload;
    for (qsizetype i = 0; i < FMessages->Count(); ++i) {
        TMessage* m = FMessages->Get(i);
        if (Run.NewValidity || !m->FullLoaded()) headerOnly.append(m->idItem());
    }
    if (Run.NewValidity) WriteMailLog(QStringLiteral("Not on the new mailbox %1").arg(JoinIDs(headerOnly)));
    DeleteLocalMessages(headerOnly, Run.idFolder);
    for (qsizetype i = 0; i < FMessages->Count(); ++i) {
        TMessage* m = FMessages->Get(i);
        if (Run.IsOutbox && m->FromInRecipients()) continue;
        upload.append(m->idItem());
    }
    if (!upload.isEmpty()) {
        WriteMailLog(QStringLiteral("Store new msg %1").arg(JoinIDs(upload)));
        QueueAppend(JoinIDs(upload));
    }
    if (FReceived > 0) {
        PostMailFoldersChanged(Run.idFolder, 0);
        PostUnreadCountsChanged();
        if (Run.idFolder == Run.InboxID && !FFirstSync) PostTodayNewUnread(Run.idFolder);
    }
}

void TIMAPThread::ReceiveNewMessage(const QString& UID, const QByteArray& Message, const QString& FlagsStr,
                                    bool& Cancel, qint32 MsgSize, const QByteArrayList* Lines,
                                    const std::shared_ptr<const TPreparedMessageHeaders>& Prepared) {
    Cancel = FCancel.load();
    if (Cancel) return;
    TMailAccount& account = *Account();
    TMessage* message = FMessages->AddNew();
    // The message has a fresh id: no step of its intake asks the database
    // whether it is stored (the loaded messages of the list know they are).
    const bool assumeNotStored = FMessages->AssumeNotStored();
    FMessages->SetAssumeNotStored(true);
    const auto restoreAssume = qScopeGuard([&] { FMessages->SetAssumeNotStored(assumeNotStored); });
    SetStatus(GetLangStr(IMAPTextReceiving).replace(QLatin1String("%d"), QString::number(FWorkCount + 1)));
    message->SetidFolder(FSyncFolderID);
    message->SetidAccount(FidAccount);
    if (Lines) message->SetSourceLines(*Lines, Prepared);
    else message->SetSourceText(Message);
    message->SetFlagsStr(FlagsStr);
    if (MsgSize != 0) message->SetSize(MsgSize);
    const qint64 uid = UID.toLongLong();
    const qsizetype rowIndex = FSyncInfo->Add(uid, message->idItem(), 0, QString(), QString());
    if (FFirstSync) message->DoNotNotify = true;
    try {
        const qint64 inbox = account.GetSpecialFolders(mftInbox);
        const bool inInbox = FSyncFolderID == inbox;
        bool ruled = false;
        bool spam = false;
        if (inInbox) ruled = FRules->ProcessMessage(*message, false);
        if (!ruled) {
            // The junk keywords another client or the server's own filter
            // set are the verdict: $NotJunk keeps the message out of the
            // filter, $Junk sends it where the filter would.
            const bool notJunk = HasIMAPKeyword(FlagsStr, QLatin1String("$NotJunk"));
            const bool junk = !notJunk && HasIMAPKeyword(FlagsStr, QLatin1String("$Junk"));
            if (inInbox && account.GetSpamFilter() && junk) {
                spam = true;
            } else if (inInbox && !notJunk && message->Unread() && account.GetSpamFilter() && message->FullLoaded() &&
                       MailArrivalHooks().TestMessage &&
                       !(Settings::SpamFilter::ExclContacts.Get() &&
                         IsKnownSender(*FDB, message->GetFromAddress()))) {
                spam = MailArrivalHooks().TestMessage(*message) >= IMAPSpamScore;
            }
            if (spam) {
                WriteMailLog(QStringLiteral("Spam %1").arg(message->idItem()));
                // Other clients of the mailbox see the verdict too; a server
                // that keeps no keywords refuses it, which changes nothing.
                if (!junk) FIMAP->UIDStoreFlags(UID, QStringLiteral("$Junk"), true);
                if (account.GetSpecialFolders(mftSpam) == 0 || !account.FindFolder(account.GetSpecialFolders(mftSpam))) {
                    account.CreateSpamFolder();
                    PostMailFolderTreeChanged(0);
                }
                const qint64 spamFolder = account.GetSpecialFolders(mftSpam);
                const bool markRead = Settings::SpamFilter::MarkRead.Get();
                message->SetidFolder(spamFolder);
                if (markRead) message->SetUnread(false);
                message->Store(false, true, true);
                if (markRead) CheckResult(FIMAP->UIDStoreFlags(UID, QStringLiteral("\\Seen"), true));
                if (MoveToMailBox(UID, FolderPath(spamFolder))) KeepArrivalMoveRow(rowIndex, spamFolder);
            } else if (inInbox) {
                ruled = FRules->ProcessMessage(*message, true);
            }
        }
        if (ruled) {
            WriteMailLog(QStringLiteral("Rule %1").arg(message->idItem()));
            if (message->idFolder() != FSyncFolderID) {
                const qint64 target = message->idFolder();
                if (GetFolderAccountID(*FDB, target) == FidAccount && IsServerFolder(&account, target)) {
                    if (MoveToMailBox(UID, FolderPath(target))) KeepArrivalMoveRow(rowIndex, target);
                } else {
                    CheckResult(FIMAP->UIDStoreFlags(UID, QStringLiteral("\\Deleted"), true));
                }
            } else if (message->Modified()) {
                // The delete action leaves the message unstored.
                const qint64 deleted = account.GetSpecialFolders(mftDeletedItems);
                message->SetidFolder(deleted);
                message->Store(false, true, true);
                CheckResult(FIMAP->UIDStoreFlags(UID, QStringLiteral("\\Seen"), true));
                if (MoveToMailBox(UID, FolderPath(deleted))) KeepArrivalMoveRow(rowIndex, deleted);
            } else {
                FSyncInfo->Get(rowIndex)->Store();
            }
        } else if (!spam && FBatchStore) {
            message->SetStoreUnparsed(true); // freed below
            message->Store(true, true, true); // the row goes with its batch
        } else if (!spam) {
            message->Store(false, true, true);
            FSyncInfo->Get(rowIndex)->Store();
        }
        if (MailArrivalHooks().AddMessage) MailArrivalHooks().AddMessage(*message, account, spam);
        ++FWorkCount;
        ++FReceived;
        const qsizetype at = FMessages->IndexOf(message);
        if (at >= 0) FMessages->Delete(at);
    } catch (...) {
        WriteMailLog(QStringLiteral("Receiving %1").arg(UID));
        throw;
    }
}

// --- Rule events: the server copy follows the rule's change ------------------

void TIMAPThread::StoreOnServer(qint64 idMessage, const QString& Flags, bool Set) {
    const QString set = LocalIDsToUIDSet(QString::number(idMessage));
    if (set.isEmpty()) return;
    CheckResult(FIMAP->UIDStoreFlags(set, Flags, Set));
}

void TIMAPThread::RuleFlagMessage(TMessage& Message) {
    WriteMailLog(QStringLiteral("OnFlagMessage %1").arg(Message.idItem()));
    StoreOnServer(Message.idItem(), QStringLiteral("\\Flagged"), true);
}

void TIMAPThread::RuleMarkRead(TMessage& Message) {
    WriteMailLog(QStringLiteral("OnMarkRead %1").arg(Message.idItem()));
    StoreOnServer(Message.idItem(), QStringLiteral("\\Seen"), true);
}

void TIMAPThread::RuleMarkUnRead(TMessage& Message) {
    WriteMailLog(QStringLiteral("OnMarkUnRead %1").arg(Message.idItem()));
    StoreOnServer(Message.idItem(), QStringLiteral("\\Seen"), false);
}

void TIMAPThread::RuleTagMessage(TMessage& Message) {
    WriteMailLog(QStringLiteral("OnTagMessage %1").arg(Message.idItem()));
    // Tags that are no valid keyword atoms stay local.
    const QString flags = IMAPValidFlags(Message.GetFlagsStr());
    if (!flags.isEmpty()) StoreOnServer(Message.idItem(), flags, true);
}

void TIMAPThread::RuleLoadMessage(TMessage& Message) {
    WriteMailLog(QStringLiteral("OnLoadMessage %1").arg(Message.idItem()));
    if (Message.FullLoaded()) return;
    const QString set = LocalIDsToUIDSet(QString::number(Message.idItem()));
    if (set.isEmpty()) return;
    const QByteArray body = FIMAP->UIDRetrieveMsgBody(set);
    if (!body.isEmpty()) Message.SetSourceText(body);
}
