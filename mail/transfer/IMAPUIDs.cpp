/*
 * Turns lists of UIDs and local ids into IMAP UID sets and back, reads response codes, and keeps
 * the mapping rows right when messages move or are appended. The free functions work on text and
 * rows handed to them; the TIMAPThread methods feed them the last answer of FIMAP and write the
 * outcome through FSyncInfo. ApplyCopyUID, KeepArrivalMoveRow and ApplyAppendUID read that last
 * answer, so they have to run before another command replaces it. MatchMovedMessages needs no such
 * code: it fetches the headers of new UIDs and pairs them with local messages through
 * FindLocalMessage.
 */
#include "mail/transfer/IMAPUIDs.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/RowWrites.h"
#include "core/utils/Hashes.h"
#include "core/utils/MailHeaders.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailHeaderText.h"
#include "mail/model/MailQueries.h"
#include "mail/model/Message.h"
#include "mail/model/mime/MimeHeaderCoder.h"
#include "mail/transfer/IMAP4.h"
#include "mail/transfer/IMAPThread.h"
#include "mail/transfer/IMAPThreadManager.h"
#include "mail/transfer/MailErrors.h"
#include "mail/transfer/MailLog.h"

#include <algorithm>
#include <unordered_map>

// Consumes List from its end, so a caller can go on in portions. With "7","3","1","2","9" and
// MaxCount 4 it takes 3, 1, 2 and 9, returns "1:3,9" and leaves "7". Entries that are no number
// are taken out too but not written, so an empty result does not prove that List was empty.
QString MakeUIDSet(QStringList& List, int MaxCount) {
    const qsizetype n = (MaxCount <= 0 || MaxCount > List.size()) ? List.size() : MaxCount;
    std::vector<qint64> uids;
    uids.reserve(size_t(n));
    for (qsizetype i = List.size() - n; i < List.size(); ++i) {
        bool ok = false;
        const qint64 v = List.at(i).trimmed().toLongLong(&ok);
        if (ok) uids.push_back(v);
    }
    List.erase(List.end() - n, List.end());
    // Numeric order: the same as the padded text order for every UID of
    // six digits or fewer, and right beyond them too.
    std::sort(uids.begin(), uids.end());
    // The run search below needs neighbours that differ by exactly one: with duplicates kept,
    // 4,5,5,6 would be written as "4,5,5,6" instead of "4:6".
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    QString out;
    size_t i = 0;
    while (i < uids.size()) {
        size_t j = i;
        while (j + 1 < uids.size() && uids[j + 1] == uids[j] + 1) ++j;
        if (!out.isEmpty()) out += u',';
        out += QString::number(uids[i]);
        if (j == i + 1) out += u',' + QString::number(uids[j]);
        else if (j > i + 1) out += u':' + QString::number(uids[j]);
        i = j + 1;
    }
    return out;
}

// Looks at one line only: when the chosen line is blank, the fallback is the code, even if another
// line has text.
QString ReplyErrorText(const QStringList& Lines, const QString& Code, bool UseFirst) {
    QString text;
    if (!Lines.isEmpty()) text = (UseFirst ? Lines.first() : Lines.last()).trimmed();
    if (!text.isEmpty()) return text;
    if (Code.compare(QLatin1String("NO"), Qt::CaseInsensitive) == 0 ||
        Code.compare(QLatin1String("BAD"), Qt::CaseInsensitive) == 0)
        return Code.toUpper();
    return QStringLiteral("Invalid server response");
}

bool HasResponseCode(const QString& Text, const QString& Code) {
    if (Text.size() <= Code.size() || !Text.startsWith(u'[')) return false;
    if (QStringView(Text).mid(1, Code.size()).compare(Code, Qt::CaseInsensitive) != 0) return false;
    // Text cut off right after the code, such as "[TOOBIG", has no character at the index read
    // next.
    if (Text.size() <= Code.size() + 1) return false;
    // The character after the code has to end it, or "[TOOBIGGER]" would pass for TOOBIG. For
    // "[TRYCREATE] text" the code has 9 characters, so index 10 holds the "]".
    const QChar next = Text.at(Code.size() + 1);
    return next == u']' || next == u' ';
}

bool IsTryCreate(const QString& Text) { return HasResponseCode(Text, QStringLiteral("TRYCREATE")); }
bool IsTooBig(const QString& Text) { return HasResponseCode(Text, QStringLiteral("TOOBIG")); }

// An untagged line comes first because the answer to a move carries its COPYUID there, ahead of
// the completion. The first such line wins whatever its code, and the parsers below check which
// code it is.
QString ResponseCodeText(const TIMAPCmdResult& Result) {
    for (const QByteArray& line : Result.Lines)
        if (line.startsWith("* OK [")) return QString::fromUtf8(line.mid(5)).trimmed();
    const QString text = Result.Text.trimmed();
    return text.startsWith(u'[') ? text : QString();
}

namespace {

// The items between "[" and "]" of a response code text; empty when malformed.
QStringList ResponseCodeItems(const QString& Text) {
    // "[COPYUID 7 12 90] Done" gives the four items COPYUID, 7, 12 and 90; the text after the
    // bracket is dropped.
    if (!Text.startsWith(u'[')) return {};
    const qsizetype close = Text.indexOf(u']');
    if (close < 0) return {};
    return Text.mid(1, close - 1).split(u' ', Qt::SkipEmptyParts);
}

// IMAP UIDs are 32-bit numbers above zero, so 0 is free to mean "no single UID". Ranges and sets
// such as "3:5" or "3,4" fail the conversion and end as 0, as do larger numbers.
qint64 WholeUID(const QString& Text) {
    bool ok = false;
    const qulonglong v = Text.toULongLong(&ok);
    return ok && v <= 0xFFFFFFFFull ? qint64(v) : 0;
}

} // namespace

// True says only that the code is there. Either UID can still be 0, so callers test both before
// using them; on false both are 0.
bool ParseCopyUID(const QString& Text, qint64& SourceUID, qint64& TargetUID) {
    SourceUID = TargetUID = 0;
    const QStringList items = ResponseCodeItems(Text);
    if (items.size() != 4 || items.first().compare(QLatin1String("COPYUID"), Qt::CaseInsensitive) != 0) return false;
    SourceUID = WholeUID(items.at(2));
    TargetUID = WholeUID(items.at(3));
    return true;
}

bool ParseAppendUID(const QString& Text, qint64& UID) {
    UID = 0;
    const QStringList items = ResponseCodeItems(Text);
    if (items.size() != 3 || items.first().compare(QLatin1String("APPENDUID"), Qt::CaseInsensitive) != 0) return false;
    UID = WholeUID(items.at(2));
    return true;
}

qsizetype IndexOfMailBoxByHash(qint64 Hash, const QStringList& Names) {
    for (qsizetype i = Names.size() - 1; i >= 0; --i)
        if (TextHash64(Names.at(i)) == Hash) return i;
    return -1;
}

// "Work/Plans" with "/" gives "Plans"; a name that ends in the separator gives an empty text.
QString LastPathSegment(const QString& Name, QChar Separator) {
    if (Separator.isNull()) return Name;
    const qsizetype at = Name.lastIndexOf(Separator);
    return at < 0 ? Name : Name.mid(at + 1);
}

// --- The worker's routines over its rows -------------------------------------

QString TIMAPThread::FolderPath(qint64 idFolder) const {
    // Walks from the folder up to its root and puts each level in front. An unknown account or
    // folder gives an empty path, which the callers test for; a parent that cannot be found ends
    // the walk, so the path then starts at the highest folder reached.
    TMailAccount* account = Account();
    if (!account) return {};
    // The slash stands in while the manager has no separator yet.
    const QChar separator = FManager.FMailBoxSeparator.isNull() ? QChar(u'/') : FManager.FMailBoxSeparator;
    QStringList levels;
    const TMailFolder* folder = account->FindFolder(idFolder);
    // Bounded: a broken parent chain never loops.
    for (int depth = 0; folder && depth < 64; ++depth) {
        const QString name = folder->Subject().isEmpty() ? folder->GetName() : folder->Subject();
        levels.prepend(name);
        const qint64 parent = folder->GetidParent();
        // A folder without a parent, or named as its own parent, is the top level.
        folder = parent != 0 && parent != folder->idItem() ? account->FindFolder(parent) : nullptr;
    }
    return levels.join(separator);
}

// Ids that are no number or have no row are skipped without a report, so the set can be shorter
// than the list or empty. MoveToMailBox answers an empty set with false.
QString LocalIDsToUIDSet(const TSyncInfoList& Rows, const QString& IDs) {
    QStringList uids;
    const QStringList ids = IDs.split(u',', Qt::SkipEmptyParts);
    for (qsizetype i = ids.size() - 1; i >= 0; --i) {
        bool ok = false;
        const qint64 id = ids.at(i).trimmed().toLongLong(&ok);
        if (!ok) continue;
        const qsizetype row = Rows.IndexOfSyncInfo(id, true);
        if (row >= 0) uids.append(QString::number(Rows.Get(row)->idRecord()));
    }
    return MakeUIDSet(uids, 0);
}

// Runs backwards because removeAt shifts the entries behind it. With rows 12 to 301 and 14 to 305,
// the list 12, 13, 14 becomes 301, 305 and the result is "301,305".
QString UIDsToLocalIDs(const TSyncInfoList& Rows, QStringList& List) {
    for (qsizetype i = List.size() - 1; i >= 0; --i) {
        bool ok = false;
        const qint64 uid = List.at(i).trimmed().toLongLong(&ok);
        const qsizetype row = ok ? Rows.IndexOfSyncInfo(uid, false) : -1;
        if (row < 0) List.removeAt(i);
        else List[i] = QString::number(Rows.Get(row)->idLocalRecord());
    }
    return List.join(u',');
}

// The leading :: is needed: inside the class the plain name finds this member and not the free
// function.
QString TIMAPThread::LocalIDsToUIDSet(const QString& IDs) const { return ::LocalIDsToUIDSet(*FSyncInfo, IDs); }

QString TIMAPThread::UIDsToLocalIDs(QStringList& List) const { return ::UIDsToLocalIDs(*FSyncInfo, List); }

// Finds the local message for a fetched header block, as an index into FMessages, which
// MatchMovedMessages fills beforehand. A header without a Message-Id is never matched; the date
// and subject are only logged.
qsizetype TIMAPThread::FindLocalMessage(const QByteArray& Headers) const {
    if (!FMessages || FMessages->IsEmpty()) return -1;
    // HeaderValueFromText takes CR, LF or CR LF; empty lines would end the header.
    QByteArray text;
    for (const QByteArray& line : Headers.split('\n')) {
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        if (l.isEmpty()) continue;
        text += l + "\r\n";
    }
    const QString messageId = StripAngleBrackets(QString::fromLatin1(HeaderValueFromText("Message-Id", text).trimmed()));
    const QString from = FirstEMailAddress(DecodeHeaderWords(HeaderValueFromText("From", text)));
    if (!messageId.isEmpty()) {
        // Both the Message-Id and the sender's address have to agree, ignoring case; the first
        // such message wins.
        for (qsizetype i = 0; i < FMessages->Count(); ++i) {
            TMessage* m = FMessages->Get(i);
            if (m->GetMessageID().compare(messageId, Qt::CaseInsensitive) == 0 &&
                FirstEMailAddress(m->GetFromFull()).compare(from, Qt::CaseInsensitive) == 0)
                return i;
        }
    }
    const QByteArray date = HeaderValueFromText("Date", text).trimmed();
    WriteMailLog(QStringLiteral("M  %1 %2 %3 %4 %5")
                     .arg(ParseMailDate(QString::fromLatin1(date)).ToQDateTime().toString(Qt::ISODate),
                          QString::fromLatin1(date), messageId,
                          DecodeHeaderWords(HeaderValueFromText("Subject", text)), from));
    if (FMessages->Count() < 10)
        for (qsizetype i = 0; i < FMessages->Count(); ++i) {
            TMessage* m = FMessages->Get(i);
            WriteMailLog(QStringLiteral("M%1 %2 %3").arg(i).arg(m->GetMessageID(), m->GetFromFull()));
        }
    return -1;
}

// False means only that there was nothing to move or no target. A refused move is repeated once,
// and only when the server asked for the mailbox to be created and that worked; a move that still
// fails goes to RaiseLastError.
bool TIMAPThread::MoveToMailBox(const QString& UIDs, const QString& MailBox) {
    if (UIDs.isEmpty() || MailBox.isEmpty()) return false;
    bool ok = FIMAP->UIDMoveMsg(UIDs, MailBox);
    if (!ok && IsTryCreate(FIMAP->LastCmdResult().Text.trimmed())) {
        WriteMailLog(QStringLiteral("CreateFolder %1 (TRYCREATE)").arg(MailBox));
        if (FIMAP->CreateMailBox(MailBox)) ok = FIMAP->UIDMoveMsg(UIDs, MailBox);
    }
    if (!ok) RaiseLastError();
    return true;
}

// Points the row of a moved message at its new folder and UID. Without a single pair of UIDs, or
// without a row for the source UID, it returns false and changes nothing.
bool TIMAPThread::ApplyCopyUID(qint64 idTarget) {
    qint64 source = 0, target = 0;
    if (!ParseCopyUID(ResponseCodeText(FIMAP->LastCmdResult()), source, target)) return false;
    if (source == 0 || target == 0) return false;
    const qsizetype index = FSyncInfo->IndexOfSyncInfo(source, false);
    if (index < 0) return false;
    TSyncInfo* row = FSyncInfo->Get(index);
    // A mapping already stored for this local message in the target folder is removed first, so
    // that storing the row does not leave two for one message. This is skipped only when neither
    // UID nor folder changes.
    if (source != target || idTarget != FSyncInfo->idDatabase()) {
        DeleteSyncInfoOfLocal(*FDB, qint32(FSyncInfoType), FidAccount, idTarget, row->idLocalRecord());
    }
    row->SetidRecord(target);
    row->Changed = true; // moved even when the UID stays the same
    row->Store(qint32(idTarget));
    WriteMailLog(QStringLiteral("Set %1=%2").arg(row->idLocalRecord()).arg(target));
    return true;
}

// Stores a mapping for the target folder while the list in memory goes on describing the arrival
// folder. A negative RowIndex stands for no row; the source UID of the answer is not used.
void TIMAPThread::KeepArrivalMoveRow(qsizetype RowIndex, qint64 idTarget) {
    qint64 source = 0, target = 0;
    if (RowIndex < 0 || !ParseCopyUID(ResponseCodeText(FIMAP->LastCmdResult()), source, target) || target == 0) return;
    TSyncInfo* row = FSyncInfo->Get(RowIndex);
    if (!row->IsNew) return; // stored for the arrival folder already: the next sync there settles it
    const qint64 uid = row->idRecord();
    row->SetidRecord(target);
    row->Changed = true;
    row->Store(qint32(idTarget));
    WriteMailLog(QStringLiteral("Set New %1=%2 in %3").arg(row->idLocalRecord()).arg(target).arg(idTarget));
    // The row gets its old UID back and is no longer marked as changed, so later lookups by UID in
    // the arrival folder still find it.
    row->SetidRecord(uid);
    row->Changed = false;
}

// Store gets no folder here, so FSyncInfo has to be loaded for the folder the message was appended
// to. False means no row was added.
bool TIMAPThread::ApplyAppendUID(qint64 idMessage) {
    qint64 uid = 0;
    if (!ParseAppendUID(ResponseCodeText(FIMAP->LastCmdResult()), uid) || uid == 0) return false;
    const qsizetype index = FSyncInfo->Add(uid, idMessage, 0, QString(), QString());
    FSyncInfo->Get(index)->Store();
    WriteMailLog(QStringLiteral("Set New %1=%2").arg(idMessage).arg(uid));
    return true;
}

void TIMAPThread::MatchMovedMessages(qint64 idFolder, const QString& IDs) {
    FMessages = std::make_unique<TMessageList>(*FDB);
    TMessageInfoList infos;
    // Frees the list and the infos on every way out, exceptions included. It is declared after
    // infos and so destroyed before it, while the list it clears still exists.
    struct TCleanUp {
        TIMAPThread& T;
        TMessageInfoList& L;
        ~TCleanUp() {
            T.FMessages.reset();
            ClearMessageInfoList(L);
        }
    } cleanUp{*this, infos};
    FMessages->Load(IDs);
    if (FMessages->IsEmpty()) return;
    const QString mailbox = FolderPath(idFolder);
    // UID commands act on the selected mailbox, so it is selected unless it already is.
    if (mailbox.isEmpty() || (FIMAP->SelectedMailBox() != mailbox && !FIMAP->SelectMailBox(mailbox))) return;
    const qint64 lastUID = GetFolderLastUID(*FDB, idFolder);
    WriteMailLog(QStringLiteral("RetrieveMsgInfo LastUID %1").arg(lastUID));
    // With a last UID of 41 this asks for "42:*". This first pass serves to find the new UIDs; the
    // headers are asked for below, for those alone.
    if (!FIMAP->UIDRetrieveMsgsInfo(QStringLiteral("%1:*").arg(lastUID + 1), infos, false, false) || FCancel.load())
        return;
    WriteMailLog(QStringLiteral("RetrieveMsgInfo %1").arg(infos.size()));
    FSyncInfo->Load(qint32(FidAccount), qint32(idFolder));
    QStringList fresh;
    for (const auto& info : infos)
        // "n:*" always lists the highest message, even below n.
        if (info->UID > lastUID && FSyncInfo->IndexOfSyncInfo(info->UID, false) < 0)
            fresh.append(QString::number(info->UID));
    WriteMailLog(QStringLiteral("New UID %1").arg(fresh.join(u',')));
    if (fresh.isEmpty()) return;
    // MakeUIDSet empties the list it is given, hence the copy.
    QStringList all = fresh;
    if (!FIMAP->UIDRetrieveMsgsInfo(MakeUIDSet(all, 0), infos, true, false) || FCancel.load()) return;
    for (auto it = infos.rbegin(); it != infos.rend(); ++it) {
        const qsizetype found = FindLocalMessage((*it)->Headers);
        if (found < 0) continue;
        const qint64 id = FMessages->Get(found)->idItem();
        // A paired message leaves the list, so a second copy on the server with the same headers
        // pairs with another local message or none. Its id has to be read before this.
        FMessages->Delete(found);
        // Caught for each message, so one failed store does not keep the others from being paired.
        try {
            // A message that already has a row in this folder gets the new UID in it; a second row
            // would map it twice.
            const qsizetype row = FSyncInfo->IndexOfSyncInfo(id, true);
            if (row < 0) {
                WriteMailLog(QStringLiteral("Set New %1=%2").arg(id).arg((*it)->UID));
                FSyncInfo->Get(FSyncInfo->Add((*it)->UID, id, 0, QString(), QString()))->Store();
            } else {
                WriteMailLog(QStringLiteral("Set %1=%2").arg(id).arg((*it)->UID));
                FSyncInfo->Get(row)->SetidRecord((*it)->UID);
                FSyncInfo->Get(row)->Store();
            }
        } catch (const std::exception& e) {
            // The row is found again by the folder's next sync.
            WriteMailLog(QStringLiteral("Error: %1").arg(QString::fromUtf8(e.what())));
        }
    }
}

// Takes the folder from the current action, so it belongs inside a running one. Ids the manager
// drops as refused are not queued again, and nothing is queued when none remain.
void TIMAPThread::QueueAppend(const QString& IDs) {
    const QString rest = FManager.RemoveRefusedAppends(IDs);
    if (!rest.isEmpty()) FManager.AddAction(acAppendMessage, CurrentAction().idFolder, rest);
}
