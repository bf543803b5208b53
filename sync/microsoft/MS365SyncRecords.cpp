/*
 * Supplies the small helpers that the Microsoft 365 steps use around their reconcile passes.
 * TDeltaTokens turns a profile parameter's comma text into "name token" lines and back, so a step
 * loads it first, reads and replaces tokens while listing, and writes Text() out afterwards. The
 * cancel checks leave a step by throwing EAbort. The remaining functions build a scratch profile
 * and log lines before and during a pass, then sort out its conflicts and dead pair rows.
 */
#include "sync/microsoft/MS365SyncRecords.h"

#include "core/items/Attachment.h"
#include "core/items/CalendarRoutines.h"
#include "core/items/SyncInfo.h"
#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"
#include "core/settings/ActionLog.h"
#include "core/items/SyncProfile.h"
#include "core/platform/VexaError.h"
#include "core/settings/Settings.h"
#include "core/utils/Hashes.h"
#include "core/utils/Status.h"
#include "mail/transfer/graph/OutlookCom.h"
#include "sync/framework/LoadedStamps.h"

#include <algorithm>

namespace MS365Sync {

qsizetype IndexOfItemInfo(const TItemInfoList& List, qint64 ID) {
    // The signed start value makes an empty list begin at -1, so the loop ends without reading an
    // element.
    for (qsizetype i = qsizetype(List.size()) - 1; i >= 0; --i)
        if (List[size_t(i)]->ID == ID) return i;
    return -1;
}

void TDeltaTokens::SetText(const QString& CommaText) {
    FLines = CommaText.isEmpty() ? QStringList() : DecodeCommaText(CommaText);
    FLines.removeAll(QString());
}

QString TDeltaTokens::Text() const {
    return FLines.isEmpty() ? QString() : EncodeCommaText(FLines);
}

// The first blank ends the name, so the whole name must match: "ab" does not find the line "abc
// tok", whose blank is at 3 and not 2. A line without a blank is taken as a bare name.
qsizetype TDeltaTokens::IndexOfName(const QString& Name) const {
    for (qsizetype i = 0; i < FLines.size(); ++i) {
        const QString& line = FLines[i];
        const qsizetype blank = line.indexOf(u' ');
        if (blank == Name.size() && line.startsWith(Name)) return i;
        if (blank < 0 && line == Name) return i;
    }
    return -1;
}

QString TDeltaTokens::Value(const QString& Name) const {
    const qsizetype i = IndexOfName(Name);
    // The extra 1 skips the blank; a bare name line gives an empty token.
    return i < 0 ? QString() : FLines[i].mid(Name.size() + 1);
}

void TDeltaTokens::SetValue(const QString& Name, const QString& Token) {
    const qsizetype i = IndexOfName(Name);
    if (Token.isEmpty()) {
        if (i >= 0) FLines.removeAt(i);
        return;
    }
    const QString line = Name + u' ' + Token;
    // A known name keeps its place in the list, so there is one line per name set here.
    if (i >= 0)
        FLines[i] = line;
    else
        FLines << line;
}

qint32 ItemAccount(TDB& DB, const TThreadParam& Profile) {
    if (Profile.Params().Values(QStringLiteral("SyncCalendars")) != QStringLiteral("1")) return 1;
    return EnsureAccount(DB, Profile.idThreadParam(), Profile.Name());
}

QString SafeFileName(const QString& Text) {
    static const QString bad = QStringLiteral("\"*/:<>?\\|");
    QString result = Text;
    // Characters are replaced one for one, so the length stays the same: "a/b:c" becomes "a_b_c".
    for (QChar& c : result)
        if (c.unicode() <= 31 || bad.contains(c)) c = u'_';
    return result;
}

void EndIfCancelled(const TOutlookCom& Client) {
    if (Client.Cancelled() || StatusCancelled()) throw EAbort();
}

void StepPosition(const TOutlookCom& Client, qsizetype Pos, qsizetype Max) {
    SetStatusPos(int(Pos), int(Max));
    EndIfCancelled(Client);
}

qint32 LowHash(const QString& Text) {
    // The mask is applied before the signed cast, so low halves from 0x80000000 up come out
    // negative; 0xFFFFFFFF gives -1.
    return qint32(quint64(TextHash64(Text)) & 0xFFFFFFFFu);
}

std::unique_ptr<TThreadParam> StepProfile(TSyncDirection Direction, bool DeleteItems) {
    auto profile = std::make_unique<TThreadParam>(nullptr);
    profile->SetDirection(Direction);
    profile->SetDeleteItems(DeleteItems);
    return profile;
}

// In the copy lines the side copied from stands first, so "Copy01" starts with our id and "Copy02"
// with the Graph id. An action without a case gives an empty string.
QString DeltaActionLine(Reconcile::TAction Action, qint64 Local, const QString& RemoteID,
                        const TDeltaLabels& Labels) {
    using A = Reconcile::TAction;
    const QString local = QString::number(Local);
    switch (Action) {
    case A::LocalDeleted:
        return Labels.LocalDeleted + u' ' + local;
    case A::NewDeleted:
        return Labels.NewDeleted + u' ' + local;
    case A::RemoteDeleted:
        return Labels.RemoteDeleted + u' ' + RemoteID;
    case A::UnpairedDeleted:
        return Labels.UnpairedDeleted + u' ' + RemoteID;
    case A::Matched:
        return QStringLiteral("Add1 ") + RemoteID + u' ' + local;
    case A::NewRemote:
        return QStringLiteral("Add2 ") + local;
    case A::NewLocal:
        return QStringLiteral("Add3 ") + RemoteID + u' ' + local;
    case A::ReplaceToServer:
        return QStringLiteral("Copy01 ") + local + u' ' + RemoteID;
    case A::ReplaceToLocal:
        return QStringLiteral("Copy02 ") + RemoteID + u' ' + local;
    case A::Conflict:
        return QStringLiteral("Copy0 ") + RemoteID + u' ' + local;
    case A::LocalChangedToLocal:
        return QStringLiteral("Copy1 ") + RemoteID + u' ' + local;
    case A::LocalChangedToServer:
        return QStringLiteral("Copy2 ") + local + u' ' + RemoteID;
    case A::RemoteChangedToLocal:
        return QStringLiteral("Copy4 ") + RemoteID + u' ' + local;
    case A::RemoteChangedToServer:
        return QStringLiteral("Copy6 ") + local + u' ' + RemoteID;
    default:
        return QString();
    }
}

// Item1 may hold an item or an attachment, and each is looked up by its own id. A record holding
// neither, or a null pointer, is passed on as a conflict.
void TakeConflicts(const std::vector<TSyncItems>& Found, const QSet<qint64>& Edited,
                   std::vector<TSyncItems>& Conflicts) {
    for (const TSyncItems& c : Found) {
        const auto* item = std::get_if<TVexaItem*>(&c.Item1);
        if (item && *item && Edited.contains((*item)->idItem())) continue;
        const auto* attachment = std::get_if<TAttachment*>(&c.Item1);
        if (attachment && *attachment && Edited.contains((*attachment)->idAttachment)) continue;
        Conflicts.push_back(c);
    }
}

void DeleteVanishedPairs(TSyncInfoList& Rows, const QSet<const TSyncInfo*>& Vanished) {
    if (Vanished.isEmpty()) return;
    // Runs backwards so that a deletion does not shift the rows still to be checked. Rows are
    // recognised by address, so the set must hold pointers from this same list.
    for (qsizetype i = Rows.Count() - 1; i >= 0; --i)
        if (Vanished.contains(Rows.Get(i))) Rows.Delete(i, true);
}

} // namespace MS365Sync
