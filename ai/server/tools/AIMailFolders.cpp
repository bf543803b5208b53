/*
 * Turns flat account and folder lists into the sorted list of folder paths the mail tools may
 * show, and runs a piece of work between the opening and closing of a mail connection. A folder's
 * path grows by walking its parent links upwards, and one hidden folder on that walk drops the
 * folder the walk began at. Hidden means either a hidden folder type or an id entered as a special
 * folder of one of the accounts.
 */
#include "ai/server/tools/AIMailFolders.h"

#include "ai/server/tools/AINaturalOrder.h"
#include "core/items/MailSeam.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace {

struct TOrdered {
    qsizetype Order = 0;
    TAIMailFolderEntry Entry;
};

// Both ids pass through quint32 first, so a negative folder id cannot spill its sign bits into the
// account half. Account 2 with folder 5 gives 0x0000000200000005.
quint64 FolderKey(qint32 AccountId, qint32 Id) { return (quint64(quint32(AccountId)) << 32) | quint32(Id); }

bool IsHiddenType(qint32 FolderType) { return FolderType == mftDeletedItems || FolderType == mftSpam; }

} // namespace

QString AIMailFolderTypeCode(qint32 FolderType) {
    switch (FolderType) {
    case mftInbox: return QStringLiteral("inbox");
    case mftOutbox: return QStringLiteral("outbox");
    case mftSentItems: return QStringLiteral("sent");
    case mftDrafts: return QStringLiteral("drafts");
    case mftTemplates: return QStringLiteral("templates");
    case mftArchive: return QStringLiteral("archive");
    default: return QStringLiteral("other");
    }
}

std::vector<TAIMailFolderEntry> AIMailAllowedFolders(const std::vector<TAIMailAccountInfo>& Accounts,
                                                     const std::vector<TAIMailFolderInfo>& Folders) {
    QSet<qint32> Excluded;
    QHash<qint32, qsizetype> OwnAccounts;
    for (qsizetype P = 0; P < qsizetype(Accounts.size()); ++P) {
        const TAIMailAccountInfo& A = Accounts[size_t(P)];
        // This runs before the shared-folder test, so accounts without folders of their own add
        // their special folders too.
        for (const int T : {int(mftDeletedItems), int(mftSpam)})
            if (A.Special[size_t(T)] != 0) Excluded.insert(A.Special[size_t(T)]);
        // If an account id occurs twice, its first position stays and decides the sort order.
        if (!A.UseGlobalFolders && !OwnAccounts.contains(A.Id)) OwnAccounts.insert(A.Id, P);
    }
    QHash<quint64, const TAIMailFolderInfo*> Index;
    Index.reserve(qsizetype(Folders.size()));
    for (const TAIMailFolderInfo& F : Folders) Index.insert(FolderKey(F.AccountId, F.Id), &F);

    std::vector<TOrdered> Entries;
    // A chain without a loop takes fewer steps than there are folders. More steps mean a cycle
    // such as 4, 7, 4, and the folder is left out instead of being walked forever.
    const qsizetype MaxSteps = qsizetype(Folders.size());
    for (const TAIMailFolderInfo& F : Folders) {
        const auto Own = OwnAccounts.constFind(F.AccountId);
        if (Own == OwnAccounts.constEnd()) continue;
        QString Path;
        qsizetype Steps = 0;
        bool Skip = false;
        for (const TAIMailFolderInfo* Cur = &F;;) {
            if (Excluded.contains(Cur->Id) || IsHiddenType(Cur->FolderType)) {
                Skip = true;
                break;
            }
            Path = Path.isEmpty() ? Cur->Name : Cur->Name + u'/' + Path;
            if (Cur->ParentId < 1 || Cur->ParentId == Cur->Id) break;
            const TAIMailFolderInfo* Parent = Index.value(FolderKey(Cur->AccountId, Cur->ParentId));
            // An unknown parent ends the path, and the folder is kept as if it were a top one.
            if (!Parent) break;
            if (++Steps > MaxSteps) {
                Skip = true;
                break;
            }
            Cur = Parent;
        }
        if (Skip) continue;
        Entries.push_back({*Own, {F.Id, Accounts[size_t(*Own)].Name + u'/' + Path, AIMailFolderTypeCode(F.FolderType)}});
    }
    std::sort(Entries.begin(), Entries.end(), [](const TOrdered& A, const TOrdered& B) {
        if (A.Order != B.Order) return A.Order < B.Order;
        if (const int C = AINaturalCompare(A.Entry.Path, B.Entry.Path); C != 0) return C < 0;
        return A.Entry.Id < B.Entry.Id;
    });
    std::vector<TAIMailFolderEntry> Out;
    Out.reserve(Entries.size());
    for (TOrdered& E : Entries) Out.push_back(std::move(E.Entry));
    return Out;
}

void AIMailCallRun(IAIMailCall& Call, const std::function<void()>& Work) {
    try {
        Call.Open();
        Call.BeginCall();
        try {
            Work();
        } catch (...) {
            // If EndCall raises here, its exception replaces the one from Work, and the outer
            // handler still calls Close.
            Call.EndCall();
            throw;
        }
        Call.EndCall();
    } catch (...) {
        Call.Close();
        throw;
    }
    Call.Close();
}
