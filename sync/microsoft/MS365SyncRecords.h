#pragma once
// What the steps of the Microsoft 365 sync adapter (sync type 27) share: the
// item account of the synchronised items, the delta tokens per remote
// container, the pair kinds, the conflict record handed to the sync
// thread's conflict list and the record of a loaded remote container.

#include "core/items/SyncDecisions.h"
#include "sync/framework/ReconcilePass.h"

#include <QSet>

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>
#include <vector>

class TDB;
class TThreadParam;
class TOutlookCom;
class TOCCalendar;
class TOCCategory;
class TOCContact;
class TOCEvent;
class TOCTask;
class TOCTaskFolder;
class TODFileInfo;
class TLoadedStamps;
class TSyncInfoList;
class TVexaItemList;

namespace MS365Sync {

// idDatabase of the pair rows, one per kind.
constexpr qint32 dbCategories = -9;
constexpr qint32 dbCalendars = -8;
constexpr qint32 dbEvents = -1;
constexpr qint32 dbToDoLists = -2;
constexpr qint32 dbToDos = -3;
constexpr qint32 dbContacts = -4;

// A remote edit counts as one only this long after the pair's stamp: 5 s, in days.
constexpr double ChangeMargin = 5.0 / 86400.0;

// The conflict record: the window's six fields, then the remote version of
// the step's kind (owned by the Graph client of the run).
struct TSyncItems : ::TSyncItems {
    TOCEvent* Event = nullptr;
    TOCTask* Task = nullptr;
    TOCContact* OCContact = nullptr;
    TODFileInfo* Document = nullptr;
};
using TSyncItemsList = std::vector<TSyncItems>;

// One loaded remote container or category; only the member of the step's
// kind is set. The Graph client owns what the pointers name.
struct TItemInfo {
    qint64 ID = 0; // TextHash64 of the Graph id
    TOCTaskFolder* Folder = nullptr;
    TODFileInfo* DFolder = nullptr;
    TODFileInfo* Document = nullptr;
    TOCCalendar* OCCalendar = nullptr;
    TOCCategory* OCCategory = nullptr;
};
using TItemInfoList = std::vector<std::unique_ptr<TItemInfo>>;

// The last record with that ID, -1 when none.
qsizetype IndexOfItemInfo(const TItemInfoList& List, qint64 ID);

// The delta tokens of one profile parameter: "id token" lines (names compared
// with case), kept in the parameter as comma text.
class TDeltaTokens {
public:
    void SetText(const QString& CommaText);
    QString Text() const;
    // Empty when the name has no line.
    QString Value(const QString& Name) const;
    // An empty token removes the line.
    void SetValue(const QString& Name, const QString& Token);
    void Clear() { FLines.clear(); }
    qsizetype Count() const { return FLines.size(); }
    const QStringList& Lines() const { return FLines; }

private:
    qsizetype IndexOfName(const QString& Name) const;
    QStringList FLines;
};

// The account of the synchronised items: the profile's own one (made when
// missing) with "SyncCalendars" = "1", otherwise account 1.
qint32 ItemAccount(TDB& DB, const TThreadParam& Profile);

// Text with control characters, the double quote and * / : < > ? \ | made "_".
QString SafeFileName(const QString& Text);

// A listing cut short by a cancel ends the step before any pass compares
// it with the program's side (a short list would read as deletions).
void EndIfCancelled(const TOutlookCom& Client);
// The position inside the current progress step, then EndIfCancelled.
void StepPosition(const TOutlookCom& Client, qsizetype Pos, qsizetype Max);

// The low 32 bits of TextHash64, as the calendar rows keep change keys.
qint32 LowHash(const QString& Text);

// What the item steps that read a delta listing share around their
// reconcile pass. A scratch profile with the step's direction and deletion
// setting, for the engine.
std::unique_ptr<TThreadParam> StepProfile(TSyncDirection Direction, bool DeleteItems);
// The log words of a delta kind's single actions that differ by kind.
struct TDeltaLabels {
    QString LocalDeleted;    // deleted here for the service's deletion
    QString NewDeleted;      // a new item of ours deleted towards the program
    QString RemoteDeleted;   // deleted on the service for ours
    QString UnpairedDeleted; // an unknown item of the service deleted from the program
};
// The log line of one action (Local: our id; RemoteID: the Graph id).
QString DeltaActionLine(Reconcile::TAction Action, qint64 Local, const QString& RemoteID,
                        const TDeltaLabels& Labels);
// The pass's conflicts go to the run's window, except those of the items (or
// attachments) the user edited meanwhile (the edit is newer than both versions).
void TakeConflicts(const std::vector<TSyncItems>& Found, const QSet<qint64>& Edited,
                   std::vector<TSyncItems>& Conflicts);
// The pairs whose item the service no longer has although no listing said so.
void DeleteVanishedPairs(TSyncInfoList& Rows, const QSet<const TSyncInfo*>& Vanished);

} // namespace MS365Sync
