// The IMAP worker's routines for the user's operations on server-kept
// mail: flag changes, moves (also with marking seen or unseen), uploads of
// local messages, body loads (stored, or only handed to the caller),
// expunge, server search and renaming or moving a mailbox. Each reads the
// worker's current action and keeps the mapping rows right.

#include "mail/transfer/IMAPThread.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailInvitation.h"
#include "mail/model/Message.h"
#include "mail/transfer/IMAP4.h"
#include "mail/transfer/IMAPThreadManager.h"
#include "mail/transfer/IMAPUIDs.h"
#include "mail/transfer/MailCallbackRegistry.h"
#include "mail/transfer/MailErrors.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/MailNotify.h"

#include <map>
#include <QThread>

namespace {

// Text number both body-load routines pass to GetLangStr for their status line.
constexpr int IMAPOpsTextLoadingMessage = 8670;
// The pause before a refused flag change is sent once more.
constexpr int ChangeFlagsRetryMs = 2000;

// Empties the worker's row list when a routine ends, however it ends.
struct TRowsCleanUp {
    // Held by reference, so the guard must not outlive the list. The routines declare it before
    // their first early return, which means a return, a cancel or an exception all leave FSyncInfo
    // empty for the next action.
    TSyncInfoList& Rows;
    ~TRowsCleanUp() { Rows.Clear(); }
};

// Callers take an empty or whitespace-only body as "nothing received", so a failed fetch never
// overwrites a message or counts as loaded.
bool BlankText(const QByteArray& Text) {
    return Text.trimmed().isEmpty();
}

// "%s (%d)" with the smallest number from 2 that no other folder of the
// parent carries as its name.
QString UniqueFolderName(const TMailAccount& Account, const TMailFolder& Folder, qint64 idParent) {
    // Compares without regard to case, and against both the subject and the name of each sibling,
    // since either one may be the text in use. The folder itself is left out, or it would always
    // clash with its own name when it already sits under idParent.
    auto taken = [&](const QString& Name) {
        for (qsizetype i = 0; i < Account.Folders().Count(); ++i) {
            const TMailFolder* f = Account.Folders().Get(i);
            if (f != &Folder && f->GetidParent() == idParent &&
                (f->Subject().compare(Name, Qt::CaseInsensitive) == 0 ||
                 f->GetName().compare(Name, Qt::CaseInsensitive) == 0))
                return true;
        }
        return false;
    };
    const QString name = Folder.Subject().isEmpty() ? Folder.GetName() : Folder.Subject();
    if (!taken(name)) return name;
    // With "Work" and "work (2)" already under the parent, a folder "Work" becomes "Work (3)". The
    // loop ends because the parent has only finitely many folders.
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)").arg(name).arg(n);
        if (!taken(candidate)) return candidate;
    }
}

} // namespace

// Common start of the routines that work inside one mailbox: resolves the folder to its server
// path, names it as the task, resets the progress count and selects it. UIDs are valid only within
// the selected mailbox, so no UID command may come before this. On false the callers simply
// return; a refused select is written to the log and not raised here.
bool TIMAPThread::SelectActionMailBox(const TIMAPActionData& Action, QString& MailBox) {
    Account()->LoadFolders();
    MailBox = FolderPath(Action.idFolder);
    SetTask(MailBox);
    FWorkCount = 0;
    if (MailBox.isEmpty() || FCancel.load()) return false;
    if (!FIMAP->SelectMailBox(MailBox)) {
        WriteMailLog(QStringLiteral("Select %1 failed: %2").arg(MailBox, LastErrorText()));
        return false;
    }
    // Asked a second time because a cancel can arrive while the server is answering the select.
    return !FCancel.load();
}

// Looks the message up in the folder's mapping rows and, if it has none, runs the matching once
// and looks again. The rows are loaded anew in between so that the second lookup works on what the
// database holds after the matching. The result can still be empty, and both callers then fetch
// nothing. FSyncInfo stays loaded with this folder's rows afterwards.
QString TIMAPThread::MessageUID(qint64 idFolder, const QString& ID) {
    FSyncInfo->Load(qint32(FidAccount), qint32(idFolder));
    QString uid = LocalIDsToUIDSet(ID);
    if (uid.isEmpty()) {
        MatchMovedMessages(idFolder, ID);
        FSyncInfo->Load(qint32(FidAccount), qint32(idFolder));
        uid = LocalIDsToUIDSet(ID);
    }
    return uid;
}

void TIMAPThread::StoreLoadedBody(qint64 idMessage, const QByteArray& Body) {
    TMessageList list(*FDB);
    list.Load(QString::number(idMessage));
    TMessage* message = list.FindMessage(idMessage);
    // The message can be gone from the database by the time its body arrives; the body is then
    // dropped.
    if (!message) return;
    message->SetSourceText(Body);
    message->Store(false, true, true);
    // Comes after Store, so the body is already saved when an invitation reply is handled.
    // Messages in other folders are not looked at for replies.
    if (message->idFolder() == Account()->GetSpecialFolders(mftInbox)) ProcessInvitationReply(*message);
}

// --- Flags ------------------------------------------------------------------------

namespace {
// The keywords of a server flag list that the message here does not carry
// (neither as a flag, a state nor a tag): a replacement of the flags keeps
// them, so that another client's labels and marks are not wiped out.
// A message here is either answered or forwarded: a forward written over
// a server message that was also answered keeps its \Answered.
QString KeywordsKeptOnServer(const QString& FlagsStr, const QString& NewFlags = QString()) {
    // Example: the server has "\Answered \Flagged $Label1 blue" and the new list is "\Seen
    // $Forwarded". \Answered is kept because of the forward, \Flagged is dropped as a system flag,
    // $Label1 is kept, and "blue" is dropped because a plain word counts as a tag that the new
    // list decides. The result is "$Label1 \Answered".
    QStringList kept;
    const bool forward = NewFlags.contains(QLatin1String("$Forwarded"), Qt::CaseInsensitive) &&
                         !NewFlags.contains(QLatin1String("\\Answered"), Qt::CaseInsensitive);
    for (const QString& w : FlagsStr.split(u' ', Qt::SkipEmptyParts)) {
        if (forward && w.compare(QLatin1String("\\Answered"), Qt::CaseInsensitive) == 0) kept.append(w);
        if (w.startsWith(u'\\')) continue;
        // These two are states the message here carries itself, so the new list decides them and
        // they are not kept from the server.
        const bool state = w.compare(QLatin1String("$Forwarded"), Qt::CaseInsensitive) == 0 ||
                           w.compare(QLatin1String("$MDNSent"), Qt::CaseInsensitive) == 0;
        const bool notTag = w.startsWith(u'$') || w.startsWith(QLatin1String("DTAG")) ||
                            w == QLatin1String("encrypted") || w == QLatin1String("system_hamon") ||
                            w.compare(QLatin1String("nonjunk"), Qt::CaseInsensitive) == 0;
        if (notTag && !state) kept.append(w);
    }
    // Sorted so that the same keywords in a different order give the same text; ChangeFlags uses
    // it as the key for grouping.
    kept.sort();
    return kept.join(u' ');
}
} // namespace

// Data1 holds the flags and Data2 the way to apply them: "-1" replaces the whole list, "1" adds
// the flags, and anything else removes them. Adding and removing leave other flags alone, so only
// a replacement has to read the server's keywords first. Messages without a mapped UID are passed
// over, and with none left the action ends quietly.
void TIMAPThread::ChangeFlags() {
    const TIMAPActionData action = CurrentAction();
    WriteMailLog(QStringLiteral("ChangeFlags %1 %2").arg(action.ID, action.Data1));
    SetStatus(QStringLiteral("Change flags..."));
    FWorkCountMax = 1;
    TRowsCleanUp cleanUp{*FSyncInfo};
    QString mailbox;
    if (!SelectActionMailBox(action, mailbox)) return;
    FSyncInfo->Load(qint32(FidAccount), qint32(action.idFolder));
    const QString uids = LocalIDsToUIDSet(action.ID);
    if (!uids.isEmpty()) {
        const bool replace = action.Data2 == QLatin1String("-1");
        const bool set = action.Data2 == QLatin1String("1");
        // Replacing: the UIDs grouped by the keywords each keeps, unless the
        // new list names such keywords itself.
        std::map<QString, QStringList> groups;
        // Calling the helper on the new list itself tells whether that list already names such
        // keywords. If it does, it is sent as it stands and nothing is merged in.
        if (replace && KeywordsKeptOnServer(action.Data1).isEmpty()) {
            TMessageInfoList now;
            if (FIMAP->UIDRetrieveMsgsInfo(uids, now, false, true))
                for (const auto& info : now) groups[KeywordsKeptOnServer(info->FlagsStr, action.Data1)].append(QString::number(info->UID));
            // Stands outside the condition so that the list is also emptied when the retrieval
            // fails.
            ClearMessageInfoList(now);
        }
        // With no group or just one, a single command covers the whole original UID set. No group
        // arises when flags are added or removed, when the new list names keywords itself, or when
        // nothing was retrieved; the empty key then sends Data1 unchanged.
        if (groups.size() <= 1) groups = {{groups.empty() ? QString() : groups.begin()->first, {uids}}};
        // One command per distinct set of kept keywords. If UIDs 5 and 7 keep nothing and 9 keeps
        // "$Label1", then "5,7" gets Data1 alone and "9" gets Data1 followed by "$Label1".
        for (const auto& [kept, list] : groups) {
            const QString groupSet = list.join(u',');
            const QString flags = kept.isEmpty() ? action.Data1 : (action.Data1 + u' ' + kept).trimmed();
            // Wrapped up so that the first try and the repeat send exactly the same command. The
            // call without the third argument is the replacing one.
            auto store = [&] {
                return replace ? FIMAP->UIDStoreFlags(groupSet, flags) : FIMAP->UIDStoreFlags(groupSet, flags, set);
            };
            if (!store()) {
                WriteMailLog(QStringLiteral("ChangeFlags refused: %1").arg(LastErrorText()));
                QThread::msleep(ChangeFlagsRetryMs);
                if (FCancel.load()) return;
                // Only the second refusal goes to CheckResult; the first is just logged.
                CheckResult(store());
            }
        }
    }
    FWorkCount = 1;
    WriteMailLog(QStringLiteral("ChangeFlags end"));
}

// --- Moves ------------------------------------------------------------------------

void TIMAPThread::LoadMessageBodies(const QString& IDs) {
    for (const QString& part : IDs.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (!ok) continue;
        // The query gives back the message's own number only if it has neither a body nor an
        // attachment row. Any other answer means there is something stored already, or no such
        // message, and it is skipped.
        const qint64 headerOnly = FDB->ReadFieldAsInt64(
            QStringLiteral("select idMessage from MessageView where Body is null and (select first 1 idAttachment "
                           "from AttachmentNameView where idParent=idMessage) is null and idMessage=:P0"),
            id);
        if (headerOnly != id) continue;
        WriteMailLog(QStringLiteral("LoadMessage %1").arg(id));
        const QString uid = LocalIDsToUIDSet(QString::number(id));
        if (uid.isEmpty()) continue;
        const QByteArray body = FIMAP->UIDRetrieveMsgBody(uid);
        if (!BlankText(body)) StoreLoadedBody(id, body);
        if (FCancel.load()) return;
    }
}

// The order matters: bodies and junk keywords need the source UIDs, so both come before the move.
// After the move ApplyCopyUID tries to map the messages to their new UIDs; if it can't, the old
// rows are deleted and the messages are looked for in the target mailbox.
void TIMAPThread::MoveMessages() {
    const TIMAPActionData action = CurrentAction();
    TRowsCleanUp cleanUp{*FSyncInfo};
    Account()->LoadFolders();
    const qint64 target = action.Data1.toLongLong();
    const QString targetBox = FolderPath(target);
    WriteMailLog(QStringLiteral("MoveMessages From %1 To %2").arg(FolderPath(action.idFolder), targetBox));
    SetStatus(QStringLiteral("Moving messages..."));
    FWorkCountMax = 1;
    QString mailbox;
    if (!SelectActionMailBox(action, mailbox)) return;
    FSyncInfo->Load(qint32(FidAccount), qint32(action.idFolder));
    LoadMessageBodies(action.ID);
    const QString uids = LocalIDsToUIDSet(action.ID);
    MarkJunkKeywords(uids, action.idFolder, target);
    if (MoveToMailBox(uids, targetBox) && !ApplyCopyUID(target)) {
        {
            // The block closes the transaction before the next server command, so none stays open
            // while the worker waits on the network.
            TWriteTransaction tr(*FDB);
            FSyncInfo->Delete(action.ID, true);
            tr.Commit();
        }
        // Matching needs the target mailbox selected; up to here the source was.
        if (FIMAP->SelectMailBox(targetBox) && !FCancel.load()) MatchMovedMessages(target, action.ID);
    }
    FWorkCount = 1;
    WriteMailLog(QStringLiteral("MoveMessagess end"));
}

// Into the Spam folder the messages are junk, from it back to the Inbox
// they are not: the keywords other clients and server filters read (and
// train on) go with the messages. A server that keeps no keywords refuses
// them, which stops nothing.
void TIMAPThread::MarkJunkKeywords(const QString& UIDs, qint64 Source, qint64 Target) {
    if (UIDs.isEmpty()) return;
    const qint64 spam = Account()->GetSpecialFolders(mftSpam);
    // Without a spam folder the number is 0, and a target of 0 would otherwise pass for it.
    if (spam == 0 || Source == Target) return;
    const bool junk = Target == spam;
    // With Spam 7 and Inbox 3: a move from 3 to 7 sets $Junk and clears $NotJunk, 7 to 3 does the
    // reverse, and 7 to 9 leaves both alone.
    if (!junk && !(Source == spam && Target == Account()->GetSpecialFolders(mftInbox))) return;
    WriteMailLog(QStringLiteral("Junk keywords %1").arg(junk ? 1 : 0));
    FIMAP->UIDStoreFlags(UIDs, junk ? QStringLiteral("$Junk") : QStringLiteral("$NotJunk"), true);
    FIMAP->UIDStoreFlags(UIDs, junk ? QStringLiteral("$NotJunk") : QStringLiteral("$Junk"), false);
}

// Both public routines end up here; Seen decides whether \Seen is added or removed. The flag is
// changed before the move, while the UIDs still belong to the selected mailbox, and the two steps
// count as two units of progress.
void TIMAPThread::SeenMove(bool Seen) {
    const TIMAPActionData action = CurrentAction();
    const QString name = Seen ? QStringLiteral("SeenAndMoveMessages") : QStringLiteral("UnseenAndMoveMessages");
    TRowsCleanUp cleanUp{*FSyncInfo};
    Account()->LoadFolders();
    const qint64 target = action.Data1.toLongLong();
    const QString targetBox = FolderPath(target);
    WriteMailLog(QStringLiteral("%1 %2 To %3").arg(name, action.ID, targetBox));
    SetStatus(QStringLiteral("Change flags..."));
    FWorkCountMax = 2;
    QString mailbox;
    if (!SelectActionMailBox(action, mailbox)) return;
    FSyncInfo->Load(qint32(FidAccount), qint32(action.idFolder));
    LoadMessageBodies(action.ID);
    const QString uids = LocalIDsToUIDSet(action.ID);
    CheckResult(FIMAP->UIDStoreFlags(uids, QStringLiteral("\\Seen"), Seen));
    MarkJunkKeywords(uids, action.idFolder, target);
    FWorkCount = 1;
    SetStatus(QStringLiteral("Moving messages..."));
    // The source rows go with the next sync of the source folder.
    if (MoveToMailBox(uids, targetBox) && !ApplyCopyUID(target)) {
        if (FIMAP->SelectMailBox(targetBox) && !FCancel.load()) MatchMovedMessages(target, action.ID);
    }
    FWorkCount = 2;
    WriteMailLog(name + QStringLiteral(" end"));
}

void TIMAPThread::SeenAndMoveMessages() {
    SeenMove(true);
}

void TIMAPThread::UnseenAndMoveMessages() {
    SeenMove(false);
}

// --- Uploads ------------------------------------------------------------------------

void TIMAPThread::AppendMessage() {
    const TIMAPActionData action = CurrentAction();
    TRowsCleanUp cleanUp{*FSyncInfo};
    // FMessages is a member and would otherwise keep the loaded messages after the action, also
    // when an exception leaves the routine.
    struct TMessagesCleanUp {
        std::unique_ptr<TMessageList>& Messages;
        ~TMessagesCleanUp() { Messages.reset(); }
    } messagesCleanUp{FMessages};
    Account()->LoadFolders();
    WriteMailLog(QStringLiteral("AppendMessage To %1").arg(FolderPath(action.idFolder)));
    QString mailbox;
    if (!SelectActionMailBox(action, mailbox)) return;
    FSyncInfo->Load(qint32(FidAccount), qint32(action.idFolder));
    FMessages = std::make_unique<TMessageList>(*FDB);
    FMessages->Load(action.ID);
    FWorkCountMax = FMessages->Count();
    QStringList unmapped;
    QString refusedText;
    for (const QString& part : action.ID.split(u',', Qt::SkipEmptyParts)) {
        if (FCancel.load()) break;
        TMessage* message = FMessages->FindMessage(part.trimmed().toLongLong());
        // A number that was not loaded, for example of a message deleted meanwhile, is passed over
        // and not counted as progress.
        if (!message) continue;
        const qint64 id = message->idItem();
        FWorkCount = FWorkCount + 1;
        SetStatus(QStringLiteral("Append message %1...").arg(FWorkCount.load()));
        // Without a stored body there is nothing to upload: the message, its
        // row and an older server copy stay as they are.
        if (!message->FullLoaded()) {
            WriteMailLog(QStringLiteral("AppendMsg skipped %1: no body stored").arg(id));
            continue;
        }
        // The stored text with the attachments put back.
        const QByteArray bytes = message->SourceFull();
        WriteMailLog(QStringLiteral("AppendMsg %1").arg(id));
        if (FIMAP->AppendMsgNoEncodeFromStream(mailbox, bytes, message->GetFlagsStr(), message->Sent())) {
            WriteMailLog(QStringLiteral("AppendMsg OK"));
        } else {
            WriteMailLog(QStringLiteral("AppendMsg failed"));
            const QString error = LastErrorText();
            // Only a refusal for size is tolerated, recognised by the reply text or by the
            // [TOOBIG] code. Every other failure goes to RaiseLastError.
            if (!IsTooBig(FIMAP->LastCmdResult().Text.trimmed()) && !error.contains(QLatin1String("[TOOBIG]")))
                RaiseLastError();
            WriteMailLog(QStringLiteral("AppendMsg refused %1 %2").arg(id).arg(error));
            // The message is noted with the manager and the loop goes on. If the second of three
            // is too big, the first and third are still uploaded, and the text of the first
            // refusal is thrown at the end.
            FManager.AddRefusedAppend(id);
            if (refusedText.isEmpty()) refusedText = error;
            continue;
        }
        qint64 oldUID = 0;
        const qsizetype oldRow = FSyncInfo->IndexOfSyncInfo(id, true);
        // A row here means an earlier copy is on the server. Its UID is remembered and the row
        // taken out before ApplyAppendUID, so that the message is not mapped to the old and the
        // new copy at once.
        if (oldRow >= 0) {
            oldUID = FSyncInfo->Get(oldRow)->idRecord();
            FSyncInfo->Delete(oldRow, false);
        }
        if (!ApplyAppendUID(id)) unmapped.append(QString::number(id));
        if (oldUID != 0) {
            const QString old = QString::number(oldUID);
            WriteMailLog(QStringLiteral("Store flags \\Deleted %1").arg(old));
            // The outdated copy of a draft loses \Draft before it is marked \Deleted.
            if (message->GetFlags() & mfDraft) CheckResult(FIMAP->UIDStoreFlags(old, QStringLiteral("\\Draft"), false));
            CheckResult(FIMAP->UIDStoreFlags(old, QStringLiteral("\\Deleted"), true));
        }
    }
    if (!unmapped.isEmpty() && !FCancel.load()) {
        // NOOP gives the server an occasion to report the new messages before they are searched
        // for.
        FIMAP->Noop();
        FMessages.reset();
        MatchMovedMessages(action.idFolder, unmapped.join(u','));
    }
    WriteMailLog(QStringLiteral("AppendMessage end"));
    if (!refusedText.isEmpty()) throw EIMAPRefused(refusedText);
}

// --- Body loads -----------------------------------------------------------------------

void TIMAPThread::LoadMessageBody() {
    const TIMAPActionData action = CurrentAction();
    WriteMailLog(QStringLiteral("LoadMessageBody %1").arg(action.ID));
    SetStatus(GetLangStr(IMAPOpsTextLoadingMessage));
    FWorkCountMax = 1;
    TRowsCleanUp cleanUp{*FSyncInfo};
    QString mailbox;
    if (!SelectActionMailBox(action, mailbox)) return;
    const QString uid = MessageUID(action.idFolder, action.ID);
    const QByteArray body = uid.isEmpty() ? QByteArray() : FIMAP->UIDRetrieveMsgBody(uid);
    if (!BlankText(body)) {
        const qint64 id = action.ID.toLongLong();
        StoreLoadedBody(id, body);
        // Follows the storing, so that whoever reacts finds the body in the database.
        PostMessageBodyLoaded(id);
        RefreshMessageWindow(id);
    }
    FWorkCount = 1;
    WriteMailLog(QStringLiteral("LoadMessageBody end"));
}

// Fetches a body for the caller alone: nothing is written to the message. Data2 carries the
// callback's registry number as text, and the callback receives the body and whether it was
// loaded.
void TIMAPThread::LoadMessage() {
    TIMAPActionData action = CurrentAction();
    TRowsCleanUp cleanUp{*FSyncInfo};
    action.FLoadMessageProc = TMailCallbackRegistry::FromText(action.Data2);
    bool loaded = false;
    // Errors are caught and logged here instead of leaving the routine, because the callback below
    // has to run after a failure too. It then gets false.
    try {
        WriteMailLog(QStringLiteral("LoadMessage %1").arg(action.ID));
        SetStatus(GetLangStr(IMAPOpsTextLoadingMessage));
        FWorkCountMax = 1;
        QString mailbox;
        if (SelectActionMailBox(action, mailbox)) {
            const QString uid = MessageUID(action.idFolder, action.ID);
            const QByteArray body = uid.isEmpty() ? QByteArray() : FIMAP->UIDRetrieveMsgBody(uid);
            // A body that arrives after a cancel is discarded and reported as not loaded.
            if (!FCancel.load() && !BlankText(body)) {
                action.FLoadMessage = body;
                loaded = true;
            }
        }
    } catch (const std::exception& e) {
        WriteMailLog(QStringLiteral("Error: %1").arg(QString::fromUtf8(e.what())));
        MailLogException();
    }
    WriteMailLog(QStringLiteral("LoadMessage end"));
    // Exactly once in every outcome, a cancel included: the caller then
    // lets go of its message. Queued, so the worker never waits on the
    // user-interface thread; dropped when the caller has gone.
    if (action.FLoadMessageProc)
        TMailCallbackRegistry::InvokeOnUIThread(action.FLoadMessageProc, {action.FLoadMessage, loaded});
}

// --- Expunge and search ---------------------------------------------------------------

void TIMAPThread::Compress() {
    const TIMAPActionData action = CurrentAction();
    Account()->LoadFolders();
    WriteMailLog(QStringLiteral("Compress %1").arg(FolderPath(action.idFolder)));
    SetStatus(QStringLiteral("Compress..."));
    FWorkCountMax = 1;
    QString mailbox;
    if (!SelectActionMailBox(action, mailbox)) return;
    // Expunge removes for good every message in the selected mailbox that is marked \Deleted,
    // including old copies AppendMessage marked. The mapping rows are not touched here.
    CheckResult(FIMAP->ExpungeMailBox());
    if (FCancel.load()) return;
    FWorkCount = 1;
    WriteMailLog(QStringLiteral("Compress end"));
}

// The action's fields have their own meaning here: ID holds the encoded search keys, not message
// numbers, and Data1 the callback's registry number. Hits are translated to local numbers through
// the mapping rows; if none of them is known locally, the callback is not called.
void TIMAPThread::RunSearch() {
    TIMAPActionData action = CurrentAction();
    TRowsCleanUp cleanUp{*FSyncInfo};
    action.FSearchResultProc = TMailCallbackRegistry::FromText(action.Data1);
    // A search without hits calls nothing: its callback leaves the registry.
    struct TUnregister {
        // A reference, not a copy, so that the destructor sees the value at the end of the
        // routine, when it may have been set to 0.
        qint64& ID;
        ~TUnregister() {
            if (ID) TMailCallbackRegistry::Unregister(ID);
        }
    } unregister{action.FSearchResultProc};
    Account()->LoadFolders();
    WriteMailLog(QStringLiteral("Search %1").arg(FolderPath(action.idFolder)));
    SetStatus(QStringLiteral("Search..."));
    FWorkCountMax = 1;
    TIMAPSearchRecArray keys;
    if (!DecodeIMAPSearchKeys(action.ID, keys)) {
        WriteMailLog(QStringLiteral("Search keys unreadable"));
        return;
    }
    QString mailbox;
    if (!SelectActionMailBox(action, mailbox)) return;
    QStringList uids;
    CheckResult(FIMAP->UIDSearchMailBox(keys, uids));
    if (!FCancel.load() && !uids.isEmpty()) {
        FSyncInfo->Load(qint32(FidAccount), qint32(action.idFolder));
        action.FSearchResult = UIDsToLocalIDs(uids);
        if (!action.FSearchResult.isEmpty() && action.FSearchResultProc) {
            TMailCallbackRegistry::InvokeOnUIThread(action.FSearchResultProc, {action.FSearchResult});
            // The call is only queued at this point. Setting 0 keeps the guard from unregistering
            // the callback before it has run.
            action.FSearchResultProc = 0;
        }
    }
    FWorkCount = 1;
    WriteMailLog(QStringLiteral("Search end"));
}

// --- Mailbox rename and move -----------------------------------------------------------

void TIMAPThread::RenameFolder() {
    const TIMAPActionData action = CurrentAction();
    TRowsCleanUp cleanUp{*FSyncInfo};
    TMailAccount& account = *Account();
    account.LoadFolders();
    TMailFolder* folder = account.FindFolder(action.idFolder);
    if (!folder) return;
    QString oldName;
    if (!action.ID.isEmpty()) {
        const qint64 oldParent = action.Data2.toLongLong();
        // The folder may already hang under its new parent, so the old one is put back to get the
        // path the server still knows. That path must be read before the new parent is set.
        if (oldParent > 0) folder->SetidParent(oldParent);
        oldName = FolderPath(action.idFolder);
        const qint64 newParent = action.ID.toLongLong();
        folder->SetidParent(newParent);
        WriteMailLog(QStringLiteral("Move \"%1\" to \"%2\"").arg(oldName, action.ID));
        // Moving "Work" under a parent that already has a "Work" turns it into "Work (2)", so move
        // and rename happen in one command.
        const QString unique = UniqueFolderName(account, *folder, newParent);
        if (unique != (folder->Subject().isEmpty() ? folder->GetName() : folder->Subject())) folder->SetName(unique);
    } else {
        oldName = FolderPath(action.idFolder);
        WriteMailLog(QStringLiteral("Rename \"%1\" to \"%2\"").arg(oldName, action.Data1));
        if (action.Data1.trimmed().isEmpty()) {
            WriteMailLog(QStringLiteral("Rename end: no new name"));
            return;
        }
        folder->SetName(action.Data1);
    }
    SetStatus(QStringLiteral("Rename..."));
    FWorkCountMax = 1;
    SetTask(oldName);
    const QString newName = FolderPath(action.idFolder);
    // A move the folder refused (below itself) or a name unchanged: nothing to send.
    if (newName == oldName) {
        WriteMailLog(QStringLiteral("Rename end: the mailbox name stays"));
        // Loading the folders again discards the name and parent set in memory; the other early
        // exits below do the same.
        account.LoadFolders();
        return;
    }
    if (!FIMAP->RenameMailBox(oldName, newName)) {
        // Nothing is stored: the local folder keeps its name and place.
        account.LoadFolders();
        RaiseLastError();
    }
    if (FCancel.load()) {
        account.LoadFolders();
        return;
    }
    // Folder rows are read with 0 in place of a folder number, unlike the message rows of a single
    // folder.
    FSyncInfo->Load(qint32(FidAccount), 0);
    for (qsizetype i = 0; i < account.Folders().Count(); ++i) {
        const TMailFolder* f = account.Folders().Get(i);
        // The renamed folder and everything below it: their paths contain its name, so they all
        // change with it.
        if (f->idItem() != action.idFolder && !f->HasParent(action.idFolder)) continue;
        const qsizetype row = FSyncInfo->IndexOfSyncInfo(f->idItem(), true);
        // A folder's row is keyed by the hash of its path, where a message's row holds the UID. A
        // row left with the old hash would no longer fit the mailbox name on the server.
        // FolderPath already gives the new path here, because the folder was changed in memory
        // above.
        if (row >= 0) FSyncInfo->Get(row)->SetidRecord(TextHash64(FolderPath(f->idItem())));
    }
    // The folder and the rows of its subtree change together.
    {
        TWriteTransaction tr(*FDB);
        folder->Store(true);
        FSyncInfo->Store(false, true);
        tr.Commit();
    }
    // Sent after the commit, so that a reload of the tree reads the new name and place.
    PostMailFolderTreeChanged(FidAccount);
    FWorkCount = 1;
    WriteMailLog(QStringLiteral("Rename end"));
}

// --- Start-up ---------------------------------------------------------------------------

void InstallIMAPMessageOps() {
    SetIMAPActionRoutine(acChangeFlags, [](TIMAPThread& w) { w.ChangeFlags(); });
    SetIMAPActionRoutine(acMoveMessages, [](TIMAPThread& w) { w.MoveMessages(); });
    SetIMAPActionRoutine(acSeenAndMoveMessages, [](TIMAPThread& w) { w.SeenAndMoveMessages(); });
    SetIMAPActionRoutine(acUnseenAndMoveMessages, [](TIMAPThread& w) { w.UnseenAndMoveMessages(); });
    SetIMAPActionRoutine(acAppendMessage, [](TIMAPThread& w) { w.AppendMessage(); });
    SetIMAPActionRoutine(acLoadMessageBody, [](TIMAPThread& w) { w.LoadMessageBody(); });
    SetIMAPActionRoutine(acLoadMessage, [](TIMAPThread& w) { w.LoadMessage(); });
    SetIMAPActionRoutine(acExpunge, [](TIMAPThread& w) { w.Compress(); });
    SetIMAPActionRoutine(acSearch, [](TIMAPThread& w) { w.RunSearch(); });
    SetIMAPActionRoutine(acRename, [](TIMAPThread& w) { w.RenameFolder(); });
}
