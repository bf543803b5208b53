/*
 * Fills and searches a dictionary of tool handlers by exact name.
 */
#include "ai/server/AIToolRegistry.h"

#include "ai/server/ArgumentException.h"

void TAIToolRegistry::Add(const QString& Name, TAIToolHandler Handler) {
    if (Name.isEmpty() || !Handler) throw EArgumentException(QStringLiteral("A tool needs a name and a handler."));
    if (FTools.count(Name) != 0) throw EListError(QStringLiteral("Duplicates not allowed"));
    FTools.emplace(Name, std::move(Handler));
}

bool TAIToolRegistry::FindTool(const QString& Name, TAIToolHandler& Handler) {
    const auto It = FTools.find(Name);
    if (It == FTools.end()) return false;
    // Assigned only on a hit; after a miss the caller's variable still holds its old value.
    Handler = It->second;
    return true;
}
