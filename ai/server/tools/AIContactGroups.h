#pragma once
// The contact groups as the AI tools read them: every group the AI user may
// read, without the per-user order and expanded state, named by its path
// from the top ("Clients/Work") and listed in one fixed order that whoami
// and get_contact share.

#include "core/items/Contact.h"

#include <QString>
#include <QStringList>
#include <vector>

class TAIAccountNames;

// One group as the path builder sees it.
struct TAIContactGroupNode {
    qint64 IdItem = 0;
    qint64 IdParent = 0;
    QString Name;
};

// Each node's name behind the names of its parents, joined by "/"; a parent
// that is not in the list, or that the walk met already, ends the path.
QStringList AIContactGroupPaths(const std::vector<TAIContactGroupNode>& Nodes);

class TAIContactGroupList : public TContactList {
public:
    // Raises EAIToolContract when the group columns are not the expected ones.
    explicit TAIContactGroupList(TDB& DB);

    void LoadVisible();
    // Path of each group, by list index.
    QStringList Paths() const;
    // List indices by the account's display order (unknown accounts last),
    // the account id, the path in natural order, then the group id.
    std::vector<qsizetype> SortedOrder(TAIAccountNames* Names, const QStringList& Paths) const;
};
