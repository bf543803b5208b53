/*
 * Holds mail rules in memory and moves them between the database and a binary stream. A rule has
 * two halves that are loaded and stored separately: its own row (LoadAll, LoadEnabled, Load,
 * Store) and its conditions and actions (LoadCondActions, StoreCondActions). StoreCondActions
 * replaces the stored rows by what is in memory, so the conditions and actions of an existing rule
 * must be loaded before it is called. Writes use write transaction 1, opened here unless the
 * caller says that it is already open.
 */
#include "mail/model/MailRule.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/MailSeam.h"
#include "core/items/MemoryStream.h"
#include "core/platform/VexaError.h"
#include "core/utils/ItemID.h"
#include "mail/model/MailQueries.h"

#include <QStringList>
#include <algorithm>
#include <limits>

namespace {

// One text carries both header name and search text: "List-Id&!&!&qt" splits into "List-Id" and
// "qt".
const QString CustomHeaderSeparator = QStringLiteral("&!&!&");

// Runs Step inside the caller's transaction, or in one of its own that is committed only when Step
// returns; an exception from Step skips the commit. The list methods open the transaction once and
// pass true on to the rules, so no second one is opened inside it.
template <class F> void MailRuleInTransaction(TDB& DB, bool InTransaction, F Step) {
    if (InTransaction) {
        Step();
        return;
    }
    TWriteTransaction tr(DB);
    Step();
    tr.Commit();
}

// A string of the rule file: the read error for a count beyond the data
// and for text that is not valid UTF-16.
QString ReadRuleString(TMemoryStream& Stream) {
    const QString s = ReadStringFromStream(Stream);
    if (!s.isValidUtf16()) RaiseStreamReadError();
    return s;
}

// The readers compare the byte with 0, so a value other than 1 also counts as true.
quint8 ReadRuleByte(TMemoryStream& Stream) {
    quint8 b = 0;
    Stream.ReadBuffer(&b, 1);
    return b;
}

void WriteRuleByte(TMemoryStream& Stream, bool Value) {
    const quint8 b = Value ? 1 : 0;
    Stream.WriteBuffer(&b, 1);
}

// A count of records each at least MinSize bytes long: more than the
// bytes left can hold is a damaged file.
qint32 ReadRuleCount(TMemoryStream& Stream, qint64 MinSize) {
    const qint32 n = Stream.ReadInt32();
    // Multiplied in 64 bits, because 200,000,000 records of 16 bytes would overflow 32. With 40
    // bytes left and MinSize 16, a count of 2 passes (32 bytes) and 3 raises (48). This also
    // bounds the loops that follow a damaged count.
    if (n < 0 || qint64(n) * MinSize > Stream.Remaining()) RaiseStreamReadError();
    return n;
}

// A rule as read from the file, kept apart until the whole record is there.
struct TRuleRecord {
    qint32 idRule = 0;
    QString Name;
    bool Enabled = false, ApplyAll = false, ApplyToOut = false, ApplySpamFilter = true;
    qint32 Index = 0;
    std::vector<TMailRuleCondition> Conditions;
    std::vector<TMailRuleAction> Actions;
};

// The order of the reads is the file format and must match StoreToStream field by field. Nothing
// is added to a list here, so a record that breaks off leaves no half-filled rule behind.
TRuleRecord ReadRuleRecord(TMemoryStream& Stream) {
    TRuleRecord r;
    r.idRule = Stream.ReadInt32();
    r.Name = ReadRuleString(Stream);
    r.Enabled = ReadRuleByte(Stream) != 0;
    r.ApplyAll = ReadRuleByte(Stream) != 0;
    r.Index = Stream.ReadInt32();
    r.ApplyToOut = ReadRuleByte(Stream) != 0;
    r.ApplySpamFilter = ReadRuleByte(Stream) != 0;
    // The smallest condition has 16 bytes: three 32-bit numbers and the 4-byte length of an empty
    // text.
    const qint32 conditions = ReadRuleCount(Stream, 16);
    for (qint32 i = 0; i < conditions; ++i) {
        TMailRuleCondition c;
        c.idCondition = Stream.ReadInt32();
        c.Field = Stream.ReadInt32();
        c.Check = Stream.ReadInt32();
        c.Text = ReadRuleString(Stream);
        r.Conditions.push_back(std::move(c));
    }
    // The smallest action has 12 bytes: two 32-bit numbers and the length of an empty text.
    const qint32 actions = ReadRuleCount(Stream, 12);
    for (qint32 i = 0; i < actions; ++i) {
        TMailRuleAction a;
        a.Action = Stream.ReadInt32();
        a.idFolder = Stream.ReadInt32();
        a.Text = ReadRuleString(Stream);
        r.Actions.push_back(std::move(a));
    }
    return r;
}

// The ids of a comma list; anything but whole numbers raises.
std::vector<qint64> ParseRuleIDs(const QString& IDs) {
    std::vector<qint64> ids;
    // "3, 7,,12" gives 3, 7 and 12: empty and blank pieces are skipped and spaces trimmed. "3,x"
    // raises, and the message quotes at most 40 characters of the piece.
    for (const QString& piece : IDs.split(u',', Qt::SkipEmptyParts)) {
        if (piece.trimmed().isEmpty()) continue;
        bool ok = false;
        const qint64 id = piece.trimmed().toLongLong(&ok);
        if (!ok) throw EVexaError(QStringLiteral("Not a rule id: \"%1\"").arg(piece.left(40)));
        ids.push_back(id);
    }
    return ids;
}

} // namespace

// Empty when the text has no separator. The first separator splits, so the search text may itself
// contain the sequence.
QString GetCustomHeaderName(const QString& Text) {
    const qsizetype p = Text.indexOf(CustomHeaderSeparator);
    return p < 0 ? QString() : Text.left(p);
}

QString GetCustomHeaderText(const QString& Text) {
    const qsizetype p = Text.indexOf(CustomHeaderSeparator);
    return p < 0 ? QString() : Text.mid(p + CustomHeaderSeparator.size());
}

// --- TMailRule ---------------------------------------------------------------

TMailRule::TMailRule(TMailRuleList& List) : FList(&List), FidRule(RandomIDFrom(100)) {}

TMailRule::~TMailRule() = default;

// FModified is what Store looks at; code that sets fields directly must call this, or the change
// is not written.
void TMailRule::Stamp() {
    FLastChanged = TDateTime::Now();
    FModified = true;
}

// A setter given the value the rule already has leaves the time stamp and FModified alone, so that
// Store skips rules that did not really change.
#define VEXA_RULE_SETTER(Setter, Field, Type)                                                                         \
    void TMailRule::Setter(Type Value) {                                                                               \
        if (Field == Value) return;                                                                                    \
        Field = Value;                                                                                                 \
        Stamp();                                                                                                       \
    }
VEXA_RULE_SETTER(SetidRule, FidRule, qint32)
VEXA_RULE_SETTER(SetName, FName, const QString&)
VEXA_RULE_SETTER(SetEnabled, FEnabled, bool)
VEXA_RULE_SETTER(SetApplyAll, FApplyAll, bool)
VEXA_RULE_SETTER(SetIndex, FIndex, qint32)
VEXA_RULE_SETTER(SetApplyToOutMessages, FApplyToOut, bool)
VEXA_RULE_SETTER(SetApplySpamFilter, FApplySpamFilter, bool)
#undef VEXA_RULE_SETTER

TMailRuleCondition* TMailRule::AddNewCondition() {
    // The rule owns the condition. The returned pointer survives further additions, as only the
    // owning pointers move, but not LoadCondActions or Assign, which clear the list. FModified is
    // not set: StoreCondActions writes without looking at it. The random id may be replaced when
    // the conditions are stored.
    auto c = std::make_unique<TMailRuleCondition>();
    c->idCondition = RandomInt31();
    FConditions.push_back(std::move(c));
    return FConditions.back().get();
}

TMailRuleAction* TMailRule::AddNewAction() {
    FActions.push_back(std::make_unique<TMailRuleAction>());
    return FActions.back().get();
}

// A rule without actions is invalid, and so is one that moves or copies into a folder that is gone
// or lies directly under Deleted Items. Other kinds of action are not examined.
bool TMailRule::IsValid() {
    if (FActions.empty()) return false;
    TDB& db = FList->DB();
    for (const auto& a : FActions) {
        if (a->Action != raMove && a->Action != raCopy) continue;
        const qint64 parent =
            db.ReadFieldAsInt64(QStringLiteral("select idParent from MailFolderView where idFolder=:P0"), a->idFolder);
        // 0 is a folder at the top level, which cannot lie under Deleted Items; a negative value
        // means the folder has no row.
        if (parent == 0) continue;
        if (parent < 0) return false;
        const qint64 account = GetFolderAccountID(db, a->idFolder);
        // parent is above 0 here, so the 0 for an account without a Deleted Items slot cannot
        // match it.
        if (parent == GetSpecialFolderID(db, account, mftDeletedItems)) return false;
    }
    return true;
}

// Copies the content but not the id or the index, so this rule keeps its identity and place.
// Through the setters, only values that differ mark it as modified.
void TMailRule::Assign(TMailRule& MailRule) {
    SetName(MailRule.Name());
    SetEnabled(MailRule.Enabled());
    SetApplyAll(MailRule.ApplyAll());
    SetApplyToOutMessages(MailRule.ApplyToOutMessages());
    SetApplySpamFilter(MailRule.ApplySpamFilter());
    // Reads the source's conditions and actions from the database, which replaces any unsaved ones
    // it holds. It comes before the two clear calls, so a failing read leaves this rule's own
    // lists intact.
    MailRule.LoadCondActions();
    FConditions.clear();
    FActions.clear();
    // These are copies with the source's condition ids, in memory only until StoreCondActions
    // writes them under this rule's id.
    for (const auto& c : MailRule.FConditions) FConditions.push_back(std::make_unique<TMailRuleCondition>(*c));
    for (const auto& a : MailRule.FActions) FActions.push_back(std::make_unique<TMailRuleAction>(*a));
}

// The table has no columns for the outgoing and spam filter flags, so they travel as prefixes of
// the name. LoadFromSQL strips them in this same order, outgoing first; the two methods must
// change together.
QString TMailRule::StoredName() const {
    QString prefix;
    if (FApplyToOut) prefix += QLatin1String(MailRuleOutPrefix);
    if (!FApplySpamFilter) prefix += QLatin1String(MailRuleNoSpamPrefix);
    // A cut must not split a surrogate pair.
    qsizetype room = MailRuleNameWidth - prefix.size();
    if (room < FName.size() && room > 0 && FName.at(room - 1).isHighSurrogate()) --room;
    // The prefixes take their share of the column width and the name is cut to the rest. Only the
    // stored text is shortened, FName keeps its full length.
    return prefix + FName.left(room);
}

void TMailRule::Store(bool InTransaction) {
    if (!FModified) return;
    // Checked before a transaction is opened: the index must lie between -32768 and 32767.
    if (FIndex < std::numeric_limits<qint16>::min() || FIndex > std::numeric_limits<qint16>::max())
        throw EVexaError(QStringLiteral("The rule \"%1\" has an order index out of range (%2)").arg(FName).arg(FIndex));
    TDB& db = FList->DB();
    MailRuleInTransaction(db, InTransaction, [&] {
        // Update and insert number their parameters alike, P0 to P4 for the values and P5 for the
        // id, so one binding serves both. A new column has to keep that true.
        auto bind = [&](TSQL& s) {
            auto& p = s.Params();
            p[0].SetAsDateTime(FLastChanged);
            p[1].SetAsUTF8String(StoredName());
            p[2].SetAsInteger(FEnabled ? 1 : 0);
            p[3].SetAsInteger(FApplyAll ? 1 : 0);
            p[4].SetAsInteger(FIndex);
            p[5].SetAsInteger(FidRule);
            s.ExecQuery();
        };
        TSQL& update = *db.PrepareWriteSQL(1, QStringLiteral("update MailRuleView set LastChanged=:P0,Name=:P1,"
                                                             "Enabled=:P2,ApplyAll=:P3,RuleIndex=:P4 where idRule=:P5"));
        bind(update);
        // No row updated means the rule is not in the table yet, or no longer, and it is inserted.
        // The caller need not know which case applies.
        if (update.RowsAffected() == 0)
            bind(*db.PrepareWriteSQL(1, QStringLiteral("insert into MailRuleView (LastChanged,Name,Enabled,ApplyAll,"
                                                       "RuleIndex,idRule) values(:P0,:P1,:P2,:P3,:P4,:P5)")));
    });
    // Reached only when the writes went through; after an exception the rule stays modified and
    // the next Store tries again.
    FModified = false;
}

namespace {

// A rule's conditions and actions have no position column: like every
// program reading this database, the rows are taken in the order they were
// stored (their record keys). The store writes them in list order and
// checks that order before it commits; it also numbers the conditions with
// consecutive ascending ids, which keeps their order should the records
// ever come back in another one.
const QString RuleConditionsByStorage = QStringLiteral(
    "select idCondition,Field,NCheck,Text from MailRuleConditionView where idRule=:P0 order by rdb$db_key");
// Actions have no id to sort by, so the record key is their only order. Loading and the check in
// StoreCondActions share this text and thus see the same sequence.
const QString RuleActionsByStorage =
    QStringLiteral("select NAction,idFolder,Text from MailRuleActionView where idRule=:P0 order by rdb$db_key");

// Ids that form one run base, base+1, … (in any order) were numbered by the
// store; random ids of another program's rule never do.
bool RuleIdsConsecutive(const std::vector<std::unique_ptr<TMailRuleCondition>>& Conditions) {
    // Tells whether the ids can be trusted as positions. 12, 10, 11 form a run; 10, 12, 13 do not,
    // nor do 10, 10. With fewer than two conditions there is nothing to sort.
    if (Conditions.size() < 2) return false;
    // Held in 64 bits so that adding 1 to the largest 32-bit id below cannot overflow.
    std::vector<qint64> ids;
    ids.reserve(Conditions.size());
    for (const auto& c : Conditions) ids.push_back(c->idCondition);
    std::sort(ids.begin(), ids.end());
    for (size_t i = 1; i < ids.size(); ++i)
        if (ids[i] != ids[i - 1] + 1) return false;
    return true;
}

// Ascending ids in list order: the ids the conditions have when they are so
// already, otherwise a run from the smallest one (or from a fresh random id
// when the run would pass the column's range).
void NumberRuleConditions(std::vector<std::unique_ptr<TMailRuleCondition>>& Conditions) {
    // List ids 7, 5, 9 become 5, 6, 7, counted up from the smallest; 5, 6, 7 stay as they are. A
    // gap, as in 10, 12, also leads to renumbering, because RuleIdsConsecutive accepts only a run
    // without gaps.
    if (Conditions.size() < 2) return;
    bool ordered = true;
    for (size_t i = 1; i < Conditions.size() && ordered; ++i)
        ordered = qint64(Conditions[i]->idCondition) == qint64(Conditions[i - 1]->idCondition) + 1;
    if (ordered) return;
    qint64 base = std::numeric_limits<qint32>::max();
    for (const auto& c : Conditions) base = std::min<qint64>(base, c->idCondition);
    const qint64 count = qint64(Conditions.size());
    // Three conditions from 2147483646 would end at 2147483648, one past the largest 32-bit value,
    // so a new base is drawn. The remainder plus 1 is at most 2147483647 - count, which leaves
    // room for the whole run.
    if (base < 1 || base + count - 1 > std::numeric_limits<qint32>::max())
        base = RandomInt31() % (std::numeric_limits<qint32>::max() - count) + 1;
    for (size_t i = 0; i < Conditions.size(); ++i) Conditions[i]->idCondition = qint32(base + qint64(i));
}

} // namespace

// Replaces what the rule holds in memory, so unsaved conditions and actions are lost. Null numbers
// are read as 0.
void TMailRule::LoadCondActions() {
    FConditions.clear();
    FActions.clear();
    TDB& db = FList->DB();
    TSQL* sql = db.PrepareReadSQL(RuleConditionsByStorage);
    sql->Params()[0].SetAsInteger(FidRule);
    sql->ExecQuery();
    while (!sql->Eof()) {
        auto c = std::make_unique<TMailRuleCondition>();
        c->idCondition = sql->Fields(0).AsInteger();
        c->Field = sql->Fields(1).IsNull() ? 0 : sql->Fields(1).AsInteger();
        c->Check = sql->Fields(2).IsNull() ? 0 : sql->Fields(2).AsInteger();
        c->Text = sql->Fields(3).AsUTF8String();
        FConditions.push_back(std::move(c));
        sql->Next();
    }
    sql->Close();
    // Only a gapless run is sorted: rows stored as 11, 10, 12 come out as 10, 11, 12. Ids such as
    // 900, 17 say nothing about the order, and the rows stay as stored.
    if (RuleIdsConsecutive(FConditions))
        std::stable_sort(FConditions.begin(), FConditions.end(),
                         [](const auto& a, const auto& b) { return a->idCondition < b->idCondition; });
    sql = db.PrepareReadSQL(RuleActionsByStorage);
    sql->Params()[0].SetAsInteger(FidRule);
    sql->ExecQuery();
    while (!sql->Eof()) {
        auto a = std::make_unique<TMailRuleAction>();
        a->Action = sql->Fields(0).IsNull() ? 0 : sql->Fields(0).AsInteger();
        a->idFolder = sql->Fields(1).IsNull() ? 0 : sql->Fields(1).AsInteger();
        a->Text = sql->Fields(2).AsUTF8String();
        FActions.push_back(std::move(a));
        sql->Next();
    }
    sql->Close();
}

void TMailRule::StoreCondActions(bool InTransaction) {
    // The columns' limits are checked first: Firebird would refuse the whole
    // transaction, and with it every other rule stored in it.
    constexpr qsizetype maxRows = std::numeric_limits<qint16>::max();
    // maxRows, 32767, also serves below as the upper limit for the field, check and action codes.
    if (ConditionsCount() > maxRows || ActionsCount() > maxRows)
        throw EVexaError(QStringLiteral("The rule \"%1\" has too many conditions or actions").arg(FName));
    // Lengths count UTF-16 units, and a text exactly as long as the limit still passes.
    for (const auto& c : FConditions)
        if (c->Text.size() > MailRuleConditionTextWidth || c->Field < std::numeric_limits<qint16>::min() ||
            c->Field > maxRows || c->Check < std::numeric_limits<qint16>::min() || c->Check > maxRows)
            throw EVexaError(QStringLiteral("A condition of the rule \"%1\" does not fit: its text may have at most "
                                            "%2 characters")
                                 .arg(FName)
                                 .arg(MailRuleConditionTextWidth));
    for (const auto& a : FActions)
        if (a->Text.size() > MailRuleActionTextWidth || a->Action < std::numeric_limits<qint16>::min() ||
            a->Action > maxRows)
            throw EVexaError(QStringLiteral("An action of the rule \"%1\" does not fit: its text may have at most "
                                            "%2 characters")
                                 .arg(FName)
                                 .arg(MailRuleActionTextWidth));
    // Changes the ids in the condition objects themselves, so an id noted before storing may no
    // longer be valid afterwards. It has to come before the insert and before the order check,
    // which compares ids.
    NumberRuleConditions(FConditions);
    TDB& db = FList->DB();
    MailRuleInTransaction(db, InTransaction, [&] {
        // Old rows are not matched with new ones: both tables are emptied for this rule and
        // refilled. A rule with empty lists therefore ends up with no rows.
        auto clear = [&] {
            for (const char* del : {"delete from MailRuleConditionView where idRule=:P0",
                                    "delete from MailRuleActionView where idRule=:P0"}) {
                TSQL& s = *db.PrepareWriteSQL(1, QLatin1String(del));
                s.Params()[0].SetAsInteger(FidRule);
                s.ExecQuery();
            }
        };
        // One statement per table is prepared once and executed row by row in list order, which is
        // what gives the records their order.
        auto insert = [&] {
            TSQL& cond = *db.PrepareWriteSQL(1, QStringLiteral("insert into MailRuleConditionView (idRule,idCondition,"
                                                               "Field,NCheck,Text) values(:P0,:P1,:P2,:P3,:P4)"));
            for (const auto& c : FConditions) {
                auto& p = cond.Params();
                p[0].SetAsInteger(FidRule);
                p[1].SetAsInteger(c->idCondition);
                p[2].SetAsInteger(c->Field);
                p[3].SetAsInteger(c->Check);
                p[4].SetAsUTF8String(c->Text);
                cond.ExecQuery();
            }
            TSQL& act = *db.PrepareWriteSQL(
                1, QStringLiteral("insert into MailRuleActionView (idRule,NAction,idFolder,Text) values(:P0,:P1,:P2,:P3)"));
            for (const auto& a : FActions) {
                auto& p = act.Params();
                p[0].SetAsInteger(FidRule);
                p[1].SetAsInteger(a->Action);
                p[2].SetAsInteger(a->idFolder);
                p[3].SetAsUTF8String(a->Text);
                act.ExecQuery();
            }
        };
        // The rows as stored, read inside this transaction: in list order?
        auto inListOrder = [&] {
            // A select, but prepared on the write transaction: the rows just inserted are not
            // committed, and another transaction would not see them.
            TSQL& c = *db.PrepareWriteSQL(1, RuleConditionsByStorage);
            c.Params()[0].SetAsInteger(FidRule);
            c.ExecQuery();
            size_t i = 0;
            bool same = true;
            // The ids suffice for conditions, since the numbering has made them distinct. i counts
            // the rows, so a missing or surplus row fails the check as well.
            for (; !c.Eof(); c.Next(), ++i)
                same = same && i < FConditions.size() && c.Fields(0).AsInteger() == FConditions[i]->idCondition;
            c.Close();
            if (!same || i != FConditions.size()) return false;
            TSQL& a = *db.PrepareWriteSQL(1, RuleActionsByStorage);
            a.Params()[0].SetAsInteger(FidRule);
            a.ExecQuery();
            i = 0;
            // Without an id, an action is compared by its three columns. Two equal actions in
            // swapped places go unnoticed, which makes no difference to the rule.
            for (; !a.Eof(); a.Next(), ++i)
                same = same && i < FActions.size() && a.Fields(0).AsInteger() == FActions[i]->Action &&
                       a.Fields(1).AsInteger() == FActions[i]->idFolder && a.Fields(2).AsUTF8String() == FActions[i]->Text;
            a.Close();
            return same && i == FActions.size();
        };
        clear();
        insert();
        // A record that does not fit where the one before it went may be put
        // in front of it. Written again, the rows go into fresh space behind
        // those this transaction deleted, and so in order.
        for (int attempt = 0; attempt < 3 && !inListOrder(); ++attempt) {
            // There are at most three rewrites, and the last one is not checked again. The
            // conditions can still be put in order by their ids when they are loaded.
            clear();
            insert();
        }
    });
}

// Reads the columns by position, in the order given by LoadFields; a change to that list has to be
// made here too.
void TMailRule::LoadFromSQL(TSQL& Query) {
    FidRule = Query.Fields(0).AsInteger();
    FLastChanged = Query.Fields(1).IsNull() ? TDateTime() : Query.Fields(1).AsDateTime();
    QString name = Query.Fields(2).AsUTF8String();
    FApplyToOut = name.startsWith(QLatin1String(MailRuleOutPrefix));
    // The count removed must equal the length of MailRuleOutPrefix, and below that of
    // MailRuleNoSpamPrefix. Stripping the first prefix brings the second to the front: a name
    // stored with both in front of "Lists" sets FApplyToOut, clears FApplySpamFilter and leaves
    // "Lists".
    if (FApplyToOut) name.remove(0, 5);
    FApplySpamFilter = !name.startsWith(QLatin1String(MailRuleNoSpamPrefix));
    if (!FApplySpamFilter) name.remove(0, 5);
    FName = name;
    FEnabled = !Query.Fields(3).IsNull() && Query.Fields(3).AsInteger() == 1;
    FApplyAll = !Query.Fields(4).IsNull() && Query.Fields(4).AsInteger() == 1;
    FIndex = Query.Fields(5).IsNull() ? 0 : Query.Fields(5).AsInteger();
    // The rule now equals its row, so Store passes over it until a setter changes something.
    FModified = false;
}

// --- TMailRuleList -----------------------------------------------------------

const char* const TMailRuleList::LoadFields = "idRule,LastChanged,Name,Enabled,ApplyAll,RuleIndex";

// Only the pointer is kept, so the connection must outlive the list and its rules.
TMailRuleList::TMailRuleList(TDB& DB) : FDB(&DB) {}

// Takes a query that has been executed and selects LoadFields, and closes it at the end. Rules
// loaded before are destroyed, and pointers to them with them.
void TMailRuleList::LoadQuery(TSQL& Query) {
    FItems.clear();
    while (!Query.Eof()) {
        AddNew()->LoadFromSQL(Query);
        Query.Next();
    }
    Query.Close();
}

void TMailRuleList::LoadAll() {
    LoadQuery(*FDB->ExecReadSQL(
        QStringLiteral("select %1 from MailRuleView order by RuleIndex").arg(QLatin1String(LoadFields))));
}

void TMailRuleList::LoadEnabled() {
    LoadQuery(*FDB->ExecReadSQL(QStringLiteral("select %1 from MailRuleView where Enabled>0 order by RuleIndex")
                                    .arg(QLatin1String(LoadFields))));
}

void TMailRuleList::Load(const QString& IDs) {
    const std::vector<qint64> ids = ParseRuleIDs(IDs);
    // Without ids the list keeps its present rules, whereas ids that match no row leave it empty.
    if (ids.empty()) return;
    QStringList marks;
    // "5,9" becomes in(:P0,:P1) with 5 and 9 bound below. The rules come back by RuleIndex, not in
    // the order of IDs.
    for (size_t i = 0; i < ids.size(); ++i) marks << QStringLiteral(":P%1").arg(i);
    TSQL* sql = FDB->PrepareReadSQL(QStringLiteral("select %1 from MailRuleView where idRule in(%2) order by RuleIndex")
                                        .arg(QLatin1String(LoadFields), marks.join(u',')));
    for (size_t i = 0; i < ids.size(); ++i) sql->Params()[int(i)].SetAsInt64(ids[i]);
    sql->ExecQuery();
    LoadQuery(*sql);
}

void TMailRuleList::LoadCondActions() {
    for (const auto& r : FItems) r->LoadCondActions();
}

TMailRule* TMailRuleList::AddNew() {
    auto rule = std::make_unique<TMailRule>(*this);
    // Puts the rule behind those present: the fourth one gets index 3. Loading from a row or a
    // stream overwrites this value.
    rule->FIndex = qint32(FItems.size());
    FItems.push_back(std::move(rule));
    return FItems.back().get();
}

// Searches from the end, so of two rules with the same id the one added last is found.
qsizetype TMailRuleList::IndexOfRule(qint32 idRule) const {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Get(i)->idRule() == idRule) return i;
    return -1;
}

TMailRule* TMailRuleList::FindRule(qint32 idRule) const {
    const qsizetype i = IndexOfRule(idRule);
    return i < 0 ? nullptr : Get(i);
}

void TMailRuleList::DeleteRule(qint32 idRule, bool InTransaction) {
    // The row goes first: if the statement raises, the list still has the rule. A rule that is not
    // in the list is deleted from the table all the same.
    FDB->ExecWriteSQL(1, QStringLiteral("delete from MailRuleView where idRule=:P0"), idRule, InTransaction);
    const qsizetype i = IndexOfRule(idRule);
    if (i >= 0) FItems.erase(FItems.begin() + i);
}

void TMailRuleList::Store(bool InTransaction) {
    if (FItems.empty()) return;
    // One transaction covers the whole list, so an exception from one rule keeps the others from
    // being committed as well.
    MailRuleInTransaction(*FDB, InTransaction, [&] {
        for (const auto& r : FItems) r->Store(true);
    });
}

void TMailRuleList::StoreCondActions(bool InTransaction) {
    if (FItems.empty()) return;
    MailRuleInTransaction(*FDB, InTransaction, [&] {
        // Writes the rules without regard to FModified. A rule whose conditions and actions were
        // not loaded has empty lists here and would lose its stored rows, so LoadCondActions has
        // to come first after a load.
        for (const auto& r : FItems) r->StoreCondActions(true);
    });
}

// Conditions and actions are written as they stand in memory and must have been loaded. The two
// flags get bytes of their own, so the name goes out without prefixes and uncut; the time of the
// last change is not written.
void TMailRuleList::StoreToStream(TMemoryStream& Stream) {
    Stream.WriteInt32(qint32(FItems.size()));
    for (const auto& r : FItems) {
        Stream.WriteInt32(r->FidRule);
        WriteStringToStream(Stream, r->FName);
        WriteRuleByte(Stream, r->FEnabled);
        WriteRuleByte(Stream, r->FApplyAll);
        Stream.WriteInt32(r->FIndex);
        WriteRuleByte(Stream, r->FApplyToOut);
        WriteRuleByte(Stream, r->FApplySpamFilter);
        Stream.WriteInt32(qint32(r->FConditions.size()));
        for (const auto& c : r->FConditions) {
            Stream.WriteInt32(c->idCondition);
            Stream.WriteInt32(c->Field);
            Stream.WriteInt32(c->Check);
            WriteStringToStream(Stream, c->Text);
        }
        Stream.WriteInt32(qint32(r->FActions.size()));
        for (const auto& a : r->FActions) {
            Stream.WriteInt32(a->Action);
            Stream.WriteInt32(a->idFolder);
            WriteStringToStream(Stream, a->Text);
        }
    }
}

void TMailRuleList::LoadFromStream(TMemoryStream& Stream, bool NewIDs) {
    // The smallest rule record: id, empty name, four bytes, index, two counts.
    const qint32 count = ReadRuleCount(Stream, 4 + 4 + 4 + 4 + 4 + 4);
    for (qint32 i = 0; i < count; ++i) {
        TRuleRecord record = ReadRuleRecord(Stream);
        TMailRule* rule = AddNew();
        // With NewIDs the rule keeps the random id from its constructor and the import stands
        // beside existing rules. Otherwise it takes the id from the file, and StoreCondActions
        // below replaces the rows stored under that id.
        if (!NewIDs) rule->FidRule = record.idRule;
        rule->FName = record.Name;
        rule->FEnabled = record.Enabled;
        rule->FApplyAll = record.ApplyAll;
        rule->FIndex = record.Index;
        rule->FApplyToOut = record.ApplyToOut;
        rule->FApplySpamFilter = record.ApplySpamFilter;
        for (TMailRuleCondition& c : record.Conditions) {
            if (NewIDs) c.idCondition = RandomInt31();
            rule->FConditions.push_back(std::make_unique<TMailRuleCondition>(std::move(c)));
        }
        for (TMailRuleAction& a : record.Actions)
            rule->FActions.push_back(std::make_unique<TMailRuleAction>(std::move(a)));
        try {
            // Conditions and actions are committed at once, rule by rule, while the rule's own row
            // waits for a later Store by the caller.
            rule->StoreCondActions(false);
        } catch (...) {
            // Takes back only the rule just added; those read before it stay in the list, and
            // their conditions and actions stay in the database.
            FItems.pop_back();
            throw;
        }
        // The fields were set directly, past the setters, so the rule is marked here for that
        // Store to write it.
        rule->Stamp();
    }
}

// Switches off the enabled rules that name the folder in an action of whatever kind. Rules already
// off keep their time stamp. Only the table changes: lists in memory show it after loading again.
void DisableRulesOfFolder(TDB& DB, qint64 idFolder) {
    TWriteTransaction tr(DB);
    TSQL& q = *DB.PrepareWriteSQL(
        1, QStringLiteral("update MailRuleView set LastChanged=current_timestamp,Enabled=0 where Enabled=1 and "
                          "idRule in(select idRule from MailRuleActionView where idFolder=:P0)"));
    q.Params()[0].SetAsInt64(idFolder);
    q.ExecQuery();
    tr.Commit();
}
