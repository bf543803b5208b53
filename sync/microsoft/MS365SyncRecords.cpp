#include "sync/microsoft/MS365SyncRecords.h"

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
    return i < 0 ? QString() : FLines[i].mid(Name.size() + 1);
}

void TDeltaTokens::SetValue(const QString& Name, const QString& Token) {
    const qsizetype i = IndexOfName(Name);
    if (Token.isEmpty()) {
        if (i >= 0) FLines.removeAt(i);
        return;
    }
    const QString line = Name + u' ' + Token;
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
    return qint32(quint64(TextHash64(Text)) & 0xFFFFFFFFu);
}

bool LeaveOutEdited(TLoadedStamps& Stamps, TVexaItemList& Items, TSyncInfoList& Rows,
                    std::vector<TSyncItems>& Conflicts, bool WithChildren) {
    if (Stamps.LeaveOutEdited(Items, WithChildren).isEmpty()) return false;
    for (qsizetype i = 0; i < Rows.Count(); ++i) {
        TSyncInfo& row = *Rows.Get(i);
        if (!Stamps.LeftOut(row.idLocalRecord()) || !(row.IsNew || row.Changed)) continue;
        AddLog(QStringLiteral("EditedMeanwhile %1").arg(row.idLocalRecord()));
        TLoadedStamps::KeepPairOfEdited(Rows, row);
    }
    // The conflict window would offer a version of the item the user has
    // already replaced.
    std::erase_if(Conflicts, [&](const TSyncItems& C) {
        const auto* item = std::get_if<TVexaItem*>(&C.Item1);
        return item && *item && Stamps.LeftOut((*item)->idItem());
    });
    return true;
}

} // namespace MS365Sync
