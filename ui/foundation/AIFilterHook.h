#pragma once
// The filter of a module list to the records the AI user touched, and the
// menu entries that switch it: small interfaces the AI host implements. The
// modules make them through AIFilterNew, which the AI host fills; unset,
// there is no AI filter, no menu entry, and the filter is never active.

#include <QString>
#include <functional>
#include <memory>

class QMenu;
class TVexaItem;

class IAIListFilter {
public:
    virtual ~IAIListFilter() = default;
    // Builds the id sets of the active kinds before a refill.
    virtual void Prepare() = 0;
    virtual bool Active() const = 0;
    virtual bool Pass(TVexaItem& Item) const = 0;
    virtual void Clear() = 0;
    // Raised when the user changes the filter; the module reloads.
    std::function<void()> OnChange;
};

class IAIFilterMenu {
public:
    virtual ~IAIFilterMenu() = default;
    virtual void Create() = 0;
    // The entries go into Menu (one call per menu).
    virtual void Attach(QMenu* Menu) = 0;
    // The checks follow the filter.
    virtual void Sync() = 0;
};

struct TAIFilterParts {
    std::unique_ptr<IAIListFilter> Filter;
    std::unique_ptr<IAIFilterMenu> Menu;
};

// Module: the module index (1 the calendar, 2 the tasks, 3 the notes ...).
using TAIFilterFactory = std::function<TAIFilterParts(int Module)>;
void SetAIFilterFactory(TAIFilterFactory Factory);
// Empty parts when no factory is installed.
TAIFilterParts AIFilterNew(int Module);
// Whether a filter exists and is active.
inline bool AIFilterActive(const IAIListFilter* Filter) { return Filter && Filter->Active(); }
