/*
 * Loads the contact groups, builds a slash-separated path for each from its chain of parents and
 * gives an order to list them in. The constructor changes the table and columns of the contact
 * list it derives from, so that must happen before loading. Paths are matched to groups by
 * position: they must be taken from the same loaded list that is then sorted.
 */
#include "ai/server/tools/AIContactGroups.h"

#include "ai/server/AIToolErrors.h"
#include "ai/server/tools/AIDomainCall.h"
#include "ai/server/tools/AINaturalOrder.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace {

const QLatin1String GroupUserColumns("GroupIndex,Expanded");

} // namespace

QStringList AIContactGroupPaths(const std::vector<TAIContactGroupNode>& Nodes) {
    // The map holds pointers into Nodes, which stays unchanged while they are used.
    QHash<qint64, const TAIContactGroupNode*> ById;
    ById.reserve(qsizetype(Nodes.size()));
    for (const TAIContactGroupNode& N : Nodes) ById.insert(N.IdItem, &N);
    QStringList Paths;
    Paths.reserve(qsizetype(Nodes.size()));
    for (const TAIContactGroupNode& N : Nodes) {
        QString Path = N.Name;
        // Stops at a parent already seen, so a loop in the data cannot hang the walk: if A and B
        // are each other's parent, A's path is "B/A". An unknown parent ends the path too.
        QSet<qint64> Used{N.IdItem};
        for (const TAIContactGroupNode* P = ById.value(N.IdParent); P && !Used.contains(P->IdItem);
             P = ById.value(P->IdParent)) {
            Used.insert(P->IdItem);
            Path = P->Name + u'/' + Path;
        }
        Paths << Path;
    }
    return Paths;
}

TAIContactGroupList::TAIContactGroupList(TDB& DB) : TContactList(DB, true, false, false) {
    // A replace that finds nothing would change nothing and give no sign, so the expected columns
    // are checked first.
    if (!FLoadFields.contains(GroupUserColumns))
        throw EAIToolContract(QStringLiteral("The fields of a contact group are not the ones the AI side reads."));
    FLoadTable = QStringLiteral("GroupEditView C");
    // Two constants take the place of the two columns, so the fields after them keep their
    // positions.
    FLoadFields.replace(GroupUserColumns, QLatin1String("0,0"));
    SetLoadPrivate(true);
}

void TAIContactGroupList::LoadVisible() { LoadAll(); }

QStringList TAIContactGroupList::Paths() const {
    std::vector<TAIContactGroupNode> Nodes;
    Nodes.reserve(size_t(Count()));
    for (qsizetype I = 0; I < Count(); ++I) {
        const TContact* G = Get(I);
        Nodes.push_back({G->idItem(), G->idParent(), G->Subject()});
    }
    return AIContactGroupPaths(Nodes);
}

std::vector<qsizetype> TAIContactGroupList::SortedOrder(TAIAccountNames* Names, const QStringList& Paths) const {
    struct TKey {
        int Order;
        qint32 IdAccount;
        qsizetype Index;
    };
    std::vector<TKey> Keys;
    Keys.reserve(size_t(Count()));
    for (qsizetype I = 0; I < Count(); ++I) {
        const qint32 Account = Get(I)->idAccount();
        Keys.push_back({TAIAccountNames::OrderOf(Names, itContact, Account), Account, I});
    }
    std::sort(Keys.begin(), Keys.end(), [&](const TKey& A, const TKey& B) {
        // Accounts of equal rank are kept apart by their id, so that the groups of two accounts do
        // not mix.
        if (A.Order != B.Order) return A.Order < B.Order;
        if (A.IdAccount != B.IdAccount) return A.IdAccount < B.IdAccount;
        if (const int C = AINaturalCompare(Paths.value(A.Index), Paths.value(B.Index)); C != 0) return C < 0;
        // Groups with equal paths fall back on their id, which keeps the order the same from call
        // to call.
        return Get(A.Index)->idItem() < Get(B.Index)->idItem();
    });
    std::vector<qsizetype> Order;
    Order.reserve(Keys.size());
    // The list itself is not reordered: a result of 2, 0, 1 means that the group at index 2 comes
    // first.
    for (const TKey& K : Keys) Order.push_back(K.Index);
    return Order;
}
