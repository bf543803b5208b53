/*
 * Narrows a module's list to records that AI users created or last changed. The filter fetches the
 * AI users and then one set of record ids per requested kind from its source, and afterwards
 * answers for each record from memory, without touching the database. A missing user or a failed
 * read sets a flag that keeps the filter off until Recheck clears it. The free functions at the
 * end supply the database reads, each in a transaction of its own.
 */
#include "ai/server/AIListFilter.h"

#include "ai/server/AIPipe.h"
#include "ai/server/ArgumentException.h"
#include "core/db/DB.h"
#include "core/db/OwnTransaction.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/items/VexaItem.h"
#include "core/settings/Modules.h"
#include "core/utils/LangText.h"

#include <QStringList>

namespace {

const char* const FilterNotConnected = "The database is not connected.";

// Prepare and Pass walk the kinds in this order. The enum values also index FIds, so a new kind
// needs an entry here and a higher AIFilterKindCount.
const std::array<TAIFilterKind, AIFilterKindCount> FilterKindOrder{afkCreated, afkChanged};

// A read-only transaction of its own; freed while active, it rolls back.
std::unique_ptr<TIBTransaction> FilterReadTransaction(TDB* Database) {
    // A null database and a closed one are reported with the same exception, before Database->DB()
    // is used.
    if (!Database || !Database->Connected())
        throw EAIFilterReadError(QString::fromLatin1(FilterNotConnected));
    return StartOwnTransaction(*Database->DB(),
                               {QStringLiteral("read"), QStringLiteral("read_committed"), QStringLiteral("rec_version")});
}

// Runs Sql and hands each row's statement to Row; commits at the end.
template <class TRow>
void FilterReadRows(TDB* Database, TIBTransaction& Tr, const QString& Sql, const TRow& Row) {
    TIBSQL Q;
    Q.SetDatabase(Database->DB());
    Q.SetTransaction(&Tr);
    Q.SetSQL(Sql);
    Q.ExecQuery();
    while (!Q.Eof()) {
        // Row sees the statement standing on the current row and should only read its fields,
        // because the loop itself moves on.
        Row(Q);
        Q.Next();
    }
    // Only the statement ends here. The transaction stays with the caller, so several queries can
    // share it.
    Q.Close();
}

} // namespace

std::vector<TAIFilterTable> AIFilterTables(TAIFilterModule Module) {
    switch (Module) {
    // The calendar is the one module with two views; ReadAIFilterIds puts the ids from both into
    // the same set.
    case afmCalendar:
        return {{QStringLiteral("TaskEditView"), QStringLiteral("IDTASK")},
                {QStringLiteral("ToDoEditView"), QStringLiteral("IDTODO")}};
    case afmToDos:
        return {{QStringLiteral("ToDoEditView"), QStringLiteral("IDTODO")}};
    case afmNotes:
        return {{QStringLiteral("NoteEditView"), QStringLiteral("IDNOTE")}};
    case afmContacts:
        return {{QStringLiteral("ContactEditView"), QStringLiteral("IDCONTACT")}};
    }
    return {};
}

QString AIFilterKindColumn(TAIFilterKind Kind) {
    return Kind == afkCreated ? QStringLiteral("IDCREATOR") : QStringLiteral("IDEDITOR");
}

QString AIFilterModuleWord(TAIFilterModule Module) {
    switch (Module) {
    case afmCalendar:
        return QStringLiteral("calendar");
    case afmToDos:
        return QStringLiteral("to-do");
    case afmNotes:
        return QStringLiteral("notes");
    case afmContacts:
        return QStringLiteral("contacts");
    }
    return QString();
}

QString AIFilterKindWord(TAIFilterKind Kind) {
    return Kind == afkCreated ? QStringLiteral("created") : QStringLiteral("changed");
}

QString AIFilterKindCaption(TAIFilterKind Kind) {
    return GetLangStr(Kind == afkCreated ? 7642 : 7643);
}

// Module is written only when the result is true, so a caller must check the result before using
// it.
bool AIFilterModuleOf(int ModuleIndex, TAIFilterModule& Module) {
    switch (ModuleIndex) {
    case miCalendar:
        Module = afmCalendar;
        return true;
    case miToDo:
        Module = afmToDos;
        return true;
    case miNotes:
        Module = afmNotes;
        return true;
    case miContacts:
        Module = afmContacts;
        return true;
    default:
        return false;
    }
}

TAIListFilter::TAIListFilter(std::shared_ptr<IAIFilterSource> Source, TAIFilterModule Module,
                             TAIFilterLog Log)
    : FSource(std::move(Source)), FModule(Module), FLog(std::move(Log)) {
    // Checked once here, so the other methods can use FSource without testing it.
    if (!FSource) throw EArgumentException(QStringLiteral("TAIListFilter needs a source."));
}

void TAIListFilter::Say(const QString& Line) {
    // Only a line equal to the one just before it is dropped: A, A, B, A is logged as A, B, A. The
    // line is remembered even when no log is set.
    const bool Fresh = Line != FLastSaid;
    FLastSaid = Line;
    if (!Fresh || !FLog) return;
    try {
        FLog(Line);
    } catch (...) {
        // A log that fails must not switch the filter off.
    }
}

void TAIListFilter::SwitchOff() {
    // Leaves the id sets and OnChange alone; a caller that wants the module told must do so
    // itself, as Clear does.
    FActive = {};
}

bool TAIListFilter::Available() {
    // Once the source has failed or named no user, it is not asked again until Recheck, which
    // spares the database a query at each call.
    if (FUnknown) {
        SwitchOff();
        return false;
    }
    bool Found = false;
    try {
        Found = !FSource->FindUserIds().empty();
    } catch (...) {
        Say(QStringLiteral("AI filter: the AI user could not be read (") +
            AIExceptionClassName(std::current_exception()) + u')');
    }
    // Reached after a failed read as well, since Found is then still false. Both cases are
    // remembered in the same way.
    if (!Found) {
        FUnknown = true;
        SwitchOff();
    }
    return Found;
}

void TAIListFilter::Toggle(TAIFilterKind Kind) {
    if (FActive.Contains(Kind))
        FActive.Remove(Kind);
    else
        FActive.Add(Kind);
    // The ids are not read here. The new kind has an empty or older set until Prepare runs, so the
    // listener has to prepare before it filters.
    if (OnChange) OnChange();
}

void TAIListFilter::Clear() {
    SwitchOff();
    if (OnChange) OnChange();
}

bool TAIListFilter::Prepare(TAIFilterKinds Kinds) {
    if (Kinds.Empty()) return false;
    if (FUnknown) {
        SwitchOff();
        return false;
    }
    try {
        // The users are read anew at each call, so an AI user added since the last successful call
        // is included.
        const std::vector<qint32> UserIds = FSource->FindUserIds();
        if (UserIds.empty()) {
            FUnknown = true;
            SwitchOff();
            return false;
        }
        for (TAIFilterKind Kind : FilterKindOrder) {
            if (!Kinds.Contains(Kind)) continue;
            // ReadIds adds to the set it is given, so ids from an earlier load must go first or
            // they would keep passing.
            FIds[Kind].Clear();
            FSource->ReadIds(FModule, Kind, UserIds, FIds[Kind]);
        }
        return true;
    } catch (...) {
        FUnknown = true;
        // Only the requested kinds are switched off; another active kind keeps its state and its
        // set. The requested sets are emptied too, because the read may have stopped halfway and
        // left part of the ids.
        FActive.Remove(Kinds);
        for (TAIFilterKind Kind : FilterKindOrder)
            if (Kinds.Contains(Kind)) FIds[Kind].Clear();
        Say(QStringLiteral("AI filter: the records could not be read (") +
            AIExceptionClassName(std::current_exception()) + QStringLiteral("); the filter is off"));
        return false;
    }
}

bool TAIListFilter::Pass(qint64 Id) const {
    // Active kinds are combined with "and": with 1 and 2 created and 2 and 3 changed by AI users,
    // both kinds together let only 2 pass.
    for (TAIFilterKind Kind : FilterKindOrder)
        if (FActive.Contains(Kind) && !FIds[Kind].Contains(Id)) return false;
    return true;
}

bool TAIListFilter::Pass(TVexaItem& Item) const {
    return Pass(Item.idItem());
}

std::unique_ptr<TAIListFilter> NewAIListFilter(int ModuleIndex, std::shared_ptr<IAIFilterSource> Source,
                                               TAIFilterLog Log) {
    // Left unset on purpose, since it is read only after AIFilterModuleOf has filled it.
    TAIFilterModule Module;
    if (!AIFilterModuleOf(ModuleIndex, Module)) return nullptr;
    return std::make_unique<TAIListFilter>(std::move(Source), Module, std::move(Log));
}

void ReadAIFilterIds(TDB* Database, TAIFilterModule Module, TAIFilterKind Kind,
                     const std::vector<qint32>& UserIds, TAIIdSet& Ids) {
    if (!Database || !Database->Connected())
        throw EAIFilterReadError(QString::fromLatin1(FilterNotConnected));
    // An empty list would produce "in ()", which is not valid SQL. No users means no records, so
    // Ids stays as it was.
    if (UserIds.empty()) return;
    // The ids are the source's 32-bit user numbers, written in decimal; the
    // names come from the module's own table list.
    QStringList Users;
    Users.reserve(qsizetype(UserIds.size()));
    for (qint32 Id : UserIds)
        Users << QString::number(Id);
    // For users 7 and 12 and the created kind, the notes query becomes "select IDNOTE from
    // NoteEditView where IDCREATOR in (7,12)".
    const QString InList = Users.join(u',');
    std::unique_ptr<TIBTransaction> Tr = FilterReadTransaction(Database);
    for (const TAIFilterTable& T : AIFilterTables(Module))
        FilterReadRows(Database, *Tr,
                       QStringLiteral("select %1 from %2 where %3 in (%4)")
                           .arg(T.IdField, T.Table, AIFilterKindColumn(Kind), InList),
                       [&](TIBSQL& Q) { Ids.Add(Q.Fields(0).AsInt64()); });
    // One commit covers all views of the module. If a query throws before this, the transaction is
    // freed while active and rolls back.
    if (Tr->Active()) Tr->Commit();
}

std::vector<qint32> ReadAIJournalUserIds(TDB* Database) {
    std::unique_ptr<TIBTransaction> Tr = FilterReadTransaction(Database);
    std::vector<qint32> Ids;
    // The where clause leaves out journal rows whose user number is zero, negative or null.
    FilterReadRows(Database, *Tr,
                   QStringLiteral("select distinct IDUSER from AIJOURNAL where IDUSER > 0 order by IDUSER"),
                   [&](TIBSQL& Q) { Ids.push_back(Q.Fields(0).AsInteger()); });
    if (Tr->Active()) Tr->Commit();
    return Ids;
}
