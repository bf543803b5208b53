/*
 * Adds the AI entries to a module list's filter menus and finds the records those entries select.
 * AIHostFilterNew builds one filter and one menu object over it; Attach puts hidden entries into a
 * menu, and Sync shows and checks them when the filter is available. A click goes through the item
 * to TAIFilterMenu::Toggle, which switches the filter, updates the checks in the attached menus
 * and calls FOnChanged if one is set. The product source supplies user IDs and record IDs from the
 * database.
 */
#include "ai/host/AIFilterMenu.h"

#include "ai/host/AIHost.h"
#include "ai/host/AIHostLog.h"
#include "ai/host/windows/AIWindowOps.h"
#include "ai/server/AIPipe.h"
#include "core/db/schema/Database.h"
#include "core/settings/Modules.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "ui/shell/MainWindow.h"

#include <QMenu>
#include <algorithm>

namespace {

TItemType ModuleItemType(TAIFilterModule Module) {
    switch (Module) {
    case afmCalendar:
        return itTask;
    case afmToDos:
        return itToDo;
    case afmNotes:
        return itNote;
    case afmContacts:
        break;
    }
    // Contacts arrive here through the break, as does a value outside the enumeration.
    return itContact;
}

TDB* MainFilterDatabase() {
    if (auto* f = dynamic_cast<IMainWindow*>(AIMainWindow())) return f->Database();
    return nullptr;
}

} // namespace

TAIFilterKinds AIFilterOfferedKinds() {
    TAIFilterKinds kinds;
    kinds.Add(afkCreated);
    return kinds;
}

// Owner becomes the QObject parent, so the item dies with its menu. Menu is a plain pointer, valid
// while the TAIFilterMenu lives; that class disconnects its items when it ends.
TAIFilterItem::TAIFilterItem(QObject* Owner, TAIFilterMenu* Menu, TAIFilterKind Kind)
    : QAction(Owner), FKind(Kind), FMenu(Menu) {
    setText(GetLangStr(Kind == afkCreated ? 7642 : 7643));
    setCheckable(true);
    connect(this, &QAction::triggered, this, [this] { Click(); });
}

TAIFilterItem* TAIFilterItem::CreateFor(QObject* Owner, TAIFilterMenu* Menu, TAIFilterKind Kind) {
    return new TAIFilterItem(Owner, Menu, Kind);
}

void TAIFilterItem::Click() {
    if (FMenu) FMenu->Toggle(FKind);
}

TAIFilterMenu::TAIFilterMenu(TAIListFilter* Filter, std::function<void()> OnChanged)
    : FFilter(Filter), FOnChanged(std::move(OnChanged)) {}

TAIFilterMenu::~TAIFilterMenu() {
    // The items belong to their menus; they must not call back into a
    // menu object that has gone.
    for (const QPointer<TAIFilterItem>& item : FChecks)
        if (item) item->disconnect();
}

bool TAIFilterMenu::ModuleOn() const {
    return FFilter && IsModuleEnabled(ModuleItemType(FFilter->Module()));
}

// May be called for several menus; their entries are appended to the same two lists. A null menu
// or a module that is switched off gets nothing, not even the separator.
void TAIFilterMenu::Attach(QMenu* Menu) {
    if (!Menu || !ModuleOn()) return;
    QAction* separator = Menu->addSeparator();
    separator->setVisible(false);
    FItems << separator;
    const TAIFilterKinds offered = AIFilterOfferedKinds();
    for (int k = 0; k < AIFilterKindCount && k < 8; ++k) {
        const auto kind = TAIFilterKind(k);
        if (!offered.Contains(kind)) continue;
        TAIFilterItem* item = TAIFilterItem::CreateFor(Menu, this, kind);
        item->setVisible(false);
        Menu->addAction(item);
        FItems << item;
        FChecks << item;
    }
}

// Recheck runs first, so the availability read next is current. An entry whose menu was destroyed
// has become a null QPointer and is skipped.
void TAIFilterMenu::Sync() {
    if (!ModuleOn()) return;
    FFilter->Recheck();
    const bool available = FFilter->Available();
    for (const QPointer<QAction>& item : FItems)
        if (item) item->setVisible(available);
    for (const QPointer<TAIFilterItem>& item : FChecks)
        if (item) item->setChecked(FFilter->ActiveKinds().Contains(item->FKind));
}

void TAIFilterMenu::Toggle(TAIFilterKind Kind) {
    if (!FFilter) return;
    FFilter->Toggle(Kind);
    // Every menu this object was attached to shows the new state.
    for (const QPointer<TAIFilterItem>& item : FChecks)
        if (item) item->setChecked(FFilter->ActiveKinds().Contains(item->FKind));
    if (FOnChanged) FOnChanged();
}

TAIFilterProductSource::TAIFilterProductSource(std::function<TDB*()> Database, std::function<bool()> Ready)
    : FDatabase(std::move(Database)), FReady(std::move(Ready)) {}

// The result is sorted and free of duplicates: AI user 7 and journal users 3, 7 and 5 give 3, 5,
// 7. It is empty when the database is missing or not ready.
std::vector<qint32> TAIFilterProductSource::FindUserIds() {
    std::vector<qint32> ids;
    const bool ready = FReady ? FReady() : IsAIDatabaseReady();
    TDB* db = FDatabase ? FDatabase() : MainFilterDatabase();
    if (!ready || !db) return ids;
    {
        TAIUsers users(db->DB(), AIHostUserGrants(), nullptr, AIHostUserObserver());
        TAIUserInfo info;
        if (users.Find(info)) ids.push_back(info.IdUser);
    }
    try {
        for (const qint32 id : ReadAIJournalUserIds(db))
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    } catch (const std::exception& e) {
        const QString name = AIExceptionClassName(e);
        // A failed journal read keeps the ID found above. The exception class is remembered, so
        // the same failure repeated on later calls is logged once.
        if (name != FJournalSaid) {
            FJournalSaid = name;
            AIHostLog(QStringLiteral("AI filter: the journal could not be read (") + name +
                      QStringLiteral("); only the AI user of the database is used"));
        }
    }
    std::sort(ids.begin(), ids.end());
    AIHostLog(QStringLiteral("AI filter: asked for the AI users: %1").arg(ids.size()));
    return ids;
}

void TAIFilterProductSource::ReadIds(TAIFilterModule Module, TAIFilterKind Kind,
                                     const std::vector<qint32>& UserIds, TAIIdSet& Ids) {
    TDB* db = FDatabase ? FDatabase() : MainFilterDatabase();
    ReadAIFilterIds(db, Module, Kind, UserIds, Ids);
    AIHostLog(QStringLiteral("AI filter: read %1 %2: %3 IDs")
                  .arg(AIFilterModuleWord(Module), AIFilterKindWord(Kind))
                  .arg(Ids.Count()));
}

TAIFilterParts AIHostFilterNew(int Module) {
    TAIFilterParts parts;
    std::unique_ptr<TAIListFilter> filter = NewAIListFilter(
        Module, std::make_shared<TAIFilterProductSource>(), [](const QString& Line) { AIHostLog(Line); });
    if (!filter) return parts;
    // Moving the unique_ptr below leaves the filter object where it is, so the pointer given to
    // the menu stays valid. The menu does not own the filter.
    TAIListFilter* raw = filter.get();
    // The module sets the filter's OnChange after making it; the menu
    // reaches it through the filter.
    parts.Menu = std::make_unique<TAIFilterMenu>(raw, nullptr);
    parts.Filter = std::move(filter);
    return parts;
}
