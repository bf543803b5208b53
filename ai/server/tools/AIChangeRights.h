#pragma once
// Whether the AI user may change a record that already exists, by the rule
// its rights follow. The Assistant preset changes only records the AI user
// created itself, in a local database as in a shared one; other rights go by
// the record's own access. A refusal is a "permission_denied" tool error
// that names the rule which refused.

#include <QString>

class TAIToolContext;

struct TAIChangeTarget {
    qint64 Id = 0;
    // "select IdCreator from … where … = :ID" in the call's transaction.
    QString CreatorQuery;
    // The record's own rights refuse the AI user (the item model's verdict).
    bool RightsReadOnly = false;
    // The record's kind in the refusal text ("task").
    QString Noun;
};

void AIRequireChangeRight(TAIToolContext& Context, const TAIChangeTarget& Target);
