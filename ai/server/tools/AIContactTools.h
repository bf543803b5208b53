#pragma once
// The two contact tools: "search_contacts" finds people among the contacts
// and the collected mail addresses, "get_contact" reads one whole card.
// Both read through the AI user's connection, so the database's rights
// decide what they see.

#include "ai/server/AIPipe.h"
#include "ai/server/tools/AIContactCard.h"

#include <QJsonValue>
#include <QString>
#include <memory>
#include <vector>

class TAIToolCatalog;
class TAIToolContext;
class TAIToolResponse;
class TContact;

enum TAIContactScope { acsContacts, acsCollected, acsAll };

// The arguments of search_contacts, read and checked.
struct TAIContactSearch {
    bool QueryGiven = false;
    // As the client sent it, and collapsed for matching.
    QString QueryText;
    QString Query;
    bool AccountGiven = false;
    qint64 IdAccount = 0;
    bool GroupGiven = false;
    qint64 IdGroup = 0;
    TAIContactScope Scope = acsContacts;
    int Limit = 25;
};

// One contact that a search kept.
struct TToolContactsMatch {
    TContact* Contact = nullptr;
    TAIContactCard Card;
    QString SortName;
    qint64 IdItem = 0;
    bool Collected = false;
};

// Raises EAIToolError "invalid_params" with the tool's texts.
TAIContactSearch ReadContactSearch(const QJsonValue& Params);
QString AIContactScopeText(TAIContactScope Scope);

void SearchContactsHandler(TAIToolContext& Context, TAIToolResponse& Response, const TAIPipeLogProc& Log);
void GetContactHandler(TAIToolContext& Context, TAIToolResponse& Response, const TAIPipeLogProc& Log);
void AIToolContactsAdd(TAIToolCatalog& Catalog, TAIPipeLogProc Log);

class TAIContactGroupList;
// The accounts of the live, not collected contacts together with those of
// the loaded groups, each once, in no particular order.
std::vector<qint32> AIContactAccountIds(TAIToolContext& Context, const TAIContactGroupList& Groups);
