#pragma once
// The module lists' filter to the records the AI assistant created: the
// source that knows the AI users of the open database (the AI user and
// every user the AI journal names, so records of a removed AI user are
// still found), the menu entries that switch a kind, and the factory a
// module window's filter comes from (installed at start-up through
// SetAIFilterFactory).

#include "ai/server/AIListFilter.h"
#include "ui/foundation/AIFilterHook.h"

#include <QAction>
#include <QList>
#include <QPointer>
#include <functional>

class TAIFilterMenu;

class TAIFilterItem : public QAction {
public:
    static TAIFilterItem* CreateFor(QObject* Owner, TAIFilterMenu* Menu, TAIFilterKind Kind);
    void Click();
    TAIFilterKind FKind;

private:
    TAIFilterItem(QObject* Owner, TAIFilterMenu* Menu, TAIFilterKind Kind);
    TAIFilterMenu* FMenu;
};

// One object per module window, attached to each of its filter menus, so
// that all of them show the same checks.
class TAIFilterMenu : public IAIFilterMenu {
public:
    TAIFilterMenu(TAIListFilter* Filter, std::function<void()> OnChanged);
    ~TAIFilterMenu() override;
    void Create() override {}
    void Attach(QMenu* Menu) override;
    void Sync() override;
    void Toggle(TAIFilterKind Kind);

    TAIListFilter* FFilter;
    std::function<void()> FOnChanged;
    QList<QPointer<QAction>> FItems;
    QList<QPointer<TAIFilterItem>> FChecks;

private:
    bool ModuleOn() const;
};

// The kinds offered in the menus, in kind order.
TAIFilterKinds AIFilterOfferedKinds();

class TAIFilterProductSource : public IAIFilterSource {
public:
    // Database empty: the main window's.
    explicit TAIFilterProductSource(std::function<TDB*()> Database = {}, std::function<bool()> Ready = {});
    std::vector<qint32> FindUserIds() override;
    void ReadIds(TAIFilterModule Module, TAIFilterKind Kind, const std::vector<qint32>& UserIds,
                 TAIIdSet& Ids) override;

    QString FJournalSaid;

private:
    std::function<TDB*()> FDatabase;
    std::function<bool()> FReady;
};

// The parts of a module window's filter by its view index; empty parts
// for views without one.
TAIFilterParts AIHostFilterNew(int Module);
