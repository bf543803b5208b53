#pragma once
// TAIListFilter: the narrowing of a module list to the records AI users
// created or last changed. It holds one set of record ids per filter kind,
// decides whether the filter can be offered at all (a database without AI
// users has nothing to filter), and answers per record whether it passes.
// The ids come from an IAIFilterSource; the module window owns the filter
// and calls Prepare before it loads its list and Pass for each record.

#include "core/platform/VexaError.h"
#include "ui/foundation/AIFilterHook.h"

#include <QHash>
#include <QString>
#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class TDB;
class TVexaItem;

enum TAIFilterKind { afkCreated, afkChanged };
inline constexpr int AIFilterKindCount = 2;

// A set of filter kinds.
class TAIFilterKinds {
public:
    constexpr TAIFilterKinds() = default;
    constexpr TAIFilterKinds(std::initializer_list<TAIFilterKind> Kinds) {
        for (TAIFilterKind K : Kinds)
            FBits |= Bit(K);
    }
    constexpr bool Contains(TAIFilterKind K) const { return (FBits & Bit(K)) != 0; }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr void Add(TAIFilterKind K) { FBits |= Bit(K); }
    constexpr void Remove(TAIFilterKind K) { FBits &= ~Bit(K); }
    constexpr void Remove(TAIFilterKinds Kinds) { FBits &= ~Kinds.FBits; }
    constexpr bool operator==(const TAIFilterKinds&) const = default;

private:
    static constexpr unsigned Bit(TAIFilterKind K) { return 1u << unsigned(K); }
    unsigned FBits = 0;
};

enum TAIFilterModule { afmCalendar, afmToDos, afmNotes, afmContacts };

// A view the module's records are read from, and its id column.
struct TAIFilterTable {
    QString Table;
    QString IdField;
};
// The module's views in reading order (the calendar reads events, then to-dos).
std::vector<TAIFilterTable> AIFilterTables(TAIFilterModule Module);
// IDCREATOR or IDEDITOR.
QString AIFilterKindColumn(TAIFilterKind Kind);
// Words of the log lines: "calendar", "to-do", "notes", "contacts"; "created", "changed".
QString AIFilterModuleWord(TAIFilterModule Module);
QString AIFilterKindWord(TAIFilterKind Kind);
// The menu caption of the kind.
QString AIFilterKindCaption(TAIFilterKind Kind);
// The filter module of a module window's view index (the calendar 1, the
// to-dos 2, the notes 3, the contacts 4); false for any other view.
bool AIFilterModuleOf(int ModuleIndex, TAIFilterModule& Module);

using TAIFilterLog = std::function<void(const QString& Line)>;

// A set of 64-bit record ids.
class TAIIdSet {
public:
    // Adding an id twice keeps it once.
    void Add(qint64 Id) { FIds.insert(Id, true); }
    void Clear() { FIds.clear(); }
    bool Contains(qint64 Id) const { return FIds.contains(Id); }
    int Count() const { return int(FIds.size()); }

private:
    QHash<qint64, bool> FIds;
};

class IAIFilterSource {
public:
    virtual ~IAIFilterSource() = default;
    // The ids of the database's AI users.
    virtual std::vector<qint32> FindUserIds() = 0;
    // Adds the ids of the module's records of the kind by those users.
    virtual void ReadIds(TAIFilterModule Module, TAIFilterKind Kind, const std::vector<qint32>& UserIds,
                         TAIIdSet& Ids) = 0;
};

class EAIFilterReadError : public EVexaError {
public:
    using EVexaError::EVexaError;
};

class TAIListFilter : public IAIListFilter {
public:
    // Source must be set; Log may be empty.
    TAIListFilter(std::shared_ptr<IAIFilterSource> Source, TAIFilterModule Module, TAIFilterLog Log = {});

    // Lets the next Available or Prepare ask the source again.
    void Recheck() { FUnknown = false; }
    // Whether the database has an AI user whose records can be filtered.
    bool Available();
    // Switches the kind on or off and tells the module.
    void Toggle(TAIFilterKind Kind);
    // Switches every kind off and tells the module.
    void Clear() override;
    // Fills the id sets of Kinds; false when the filter cannot work now,
    // with the kinds concerned switched off and the failure logged once.
    bool Prepare(TAIFilterKinds Kinds);
    bool Contains(TAIFilterKind Kind, qint64 Id) const { return FIds[Kind].Contains(Id); }
    // In the set of every active kind; with no active kind every id passes.
    bool Pass(qint64 Id) const;

    // The module window's view of the filter: Prepare with the active kinds,
    // Pass by the item's id.
    void Prepare() override { Prepare(FActive); }
    bool Active() const override { return !FActive.Empty(); }
    bool Pass(TVexaItem& Item) const override;

    TAIFilterKinds ActiveKinds() const { return FActive; }
    TAIFilterModule Module() const { return FModule; }
    bool Unknown() const { return FUnknown; }

private:
    void Say(const QString& Line);
    void SwitchOff();

    std::shared_ptr<IAIFilterSource> FSource;
    TAIFilterModule FModule;
    TAIFilterLog FLog;
    TAIFilterKinds FActive;
    bool FUnknown = false;
    QString FLastSaid;
    std::array<TAIIdSet, AIFilterKindCount> FIds;
};

// The filter of a module window by its view index; null for views that
// have no AI filter.
std::unique_ptr<TAIListFilter> NewAIListFilter(int ModuleIndex, std::shared_ptr<IAIFilterSource> Source,
                                               TAIFilterLog Log = {});

// Adds the ids of the module's records whose creator (or last editor) is
// one of UserIds, in a read-only transaction of its own. EAIFilterReadError
// without a connected database.
void ReadAIFilterIds(TDB* Database, TAIFilterModule Module, TAIFilterKind Kind,
                     const std::vector<qint32>& UserIds, TAIIdSet& Ids);
// The users the journal names, each once, in ascending order.
std::vector<qint32> ReadAIJournalUserIds(TDB* Database);
