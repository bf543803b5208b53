/*
 * Keeps named templates in memory and moves them to and from TemplateView. Setters compare first
 * and then stamp the template as modified; storing skips unmodified templates and picks insert or
 * update for the others. The list owns its templates through unique pointers, so clearing, loading
 * or deleting invalidates pointers handed out earlier. Database writes run inside
 * InWriteTransaction, and the list in memory is reduced only after the statement has succeeded.
 */
#include "core/items/Template.h"
#include "core/items/ItemHelpers.h"

#include "core/db/DB.h"
#include "core/items/WriteTransaction.h"
#include "core/utils/ItemID.h"

#include <QRegularExpression>

// Zero is kept for "no shortcut", so the shifted range begins beside it: shortcut 1 is stored as
// -32767 and shortcut 65535 as 32767.
qint16 TemplateDefaultValue(TTemplateType Type, bool Default, quint16 Shortcut) {
    if (Type != ttCannedResponse) return Default ? 1 : 0;
    if (Shortcut == 0) return 0;
    // The shortcut shifted into the signed 16-bit range of the column.
    return qint16(quint16(Shortcut - 32768u));
}

// Adds the 32768 back in 16-bit arithmetic: -32767 becomes 32769 unsigned, and adding 32768 wraps
// round to 1. For the other kinds exactly 1 means default; any other number reads as false.
void ReadTemplateDefault(TTemplateType Type, qint16 Value, bool& Default, quint16& Shortcut) {
    Default = false;
    Shortcut = 0;
    if (Type != ttCannedResponse)
        Default = Value == 1;
    else if (Value != 0)
        Shortcut = quint16(quint16(Value) + 32768u);
}

// --- TTemplate -------------------------------------------------------------------------------

TTemplate::TTemplate(TTemplateList* List)
    : FList(List), FidTemplate(RandomIDFrom(100)), FLastChanged(TDateTime::Now()), FFreshID(FidTemplate) {}

// Setters call this after a real change; FModified is what makes Store write the row.
void TTemplate::Stamp() {
    FLastChanged = TDateTime::Now();
    FModified = true;
}

// Sets the flag itself instead of calling Stamp, which would replace the given time with the
// current one.
void TTemplate::SetLastChanged(TDateTime Value) {
    if (Value == FLastChanged) return;
    FLastChanged = Value;
    FModified = true;
}

// The type also decides how the default column is written, so a shortcut held by a template that
// stops being a canned response is no longer stored.
void TTemplate::SetTemplateType(TTemplateType Value) {
    if (Value == FTemplateType) return;
    FTemplateType = Value;
    Stamp();
}

void TTemplate::SetName(const QString& Value) {
    if (Value == FName) return;
    FName = Value;
    Stamp();
}

void TTemplate::SetText(const QStringList& Value) {
    if (Value == FText) return;
    FText = Value;
    Stamp();
}

// Unlike SetText there is nothing to compare: adding a line is a change even when the line is
// empty.
void TTemplate::AddLine(const QString& Line) {
    FText.append(Line);
    Stamp();
}

void TTemplate::SetIndex(qint32 Value) {
    if (Value == FIndex) return;
    FIndex = Value;
    Stamp();
}

void TTemplate::SetDefault(bool Value) {
    // Canned responses keep their shortcut in the default's column.
    if (FTemplateType == ttCannedResponse || Value == FDefault) return;
    // The others are cleared before this one is set. The nested calls pass false and so skip this
    // loop, which ends the recursion. Only templates held by the list are reached, and each
    // cleared one is stamped, so it needs storing as well.
    if (Value && FList)
        for (qsizetype i = 0; i < FList->Count(); ++i) {
            TTemplate* other = FList->Get(i);
            if (other != this && other->FTemplateType == FTemplateType) other->SetDefault(false);
        }
    FDefault = Value;
    Stamp();
}

void TTemplate::SetCannedResponseShortcut(quint16 Value) {
    if (FTemplateType != ttCannedResponse || Value == FCannedResponseShortcut) return;
    FCannedResponseShortcut = Value;
    Stamp();
}

// Field numbers follow FLoadFields. Members are assigned directly, because the setters would stamp
// the template as changed.
void TTemplate::LoadFromSQL(TSQL& Query) {
    FidTemplate = Query.Fields(0).AsInteger();
    FTemplateType = TTemplateType(Query.Fields(2).AsInteger());
    FName = Query.Fields(3).AsUTF8String();
    const QString text = Query.Fields(4).AsUTF8String();
    // An empty column gives no lines, where split would give one empty line. The pair \r\n is
    // tried first, so "a\r\nb" gives two lines and not three.
    FText = text.isEmpty() ? QStringList() : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    FIndex = Query.Fields(5).AsInteger();
    // Needs FTemplateType from above, since the type decides whether the number is a flag or a
    // shortcut.
    ReadTemplateDefault(FTemplateType, qint16(Query.Fields(6).AsInteger()), FDefault, FCannedResponseShortcut);
    FLastChanged = Query.Fields(1).AsDateTime();
    FModified = false;
    FStored = true;
}

// Insert and update number their parameters alike, with the identifier last, so one binding serves
// both. FModified is cleared only after ExecQuery, so a statement that throws leaves the template
// still to be stored.
void TTemplate::StoreToSQL(TSQL& Statement) {
    Statement.Params()[0].SetAsDateTime(FLastChanged);
    Statement.Params()[1].SetAsInteger(qint32(FTemplateType));
    Statement.Params()[2].SetAsUTF8String(FName);
    Statement.Params()[3].SetAsUTF8String(FText.join(QLatin1Char('\n')));
    Statement.Params()[4].SetAsInteger(FIndex);
    Statement.Params()[5].SetAsInteger(TemplateDefaultValue(FTemplateType, FDefault, FCannedResponseShortcut));
    Statement.Params()[6].SetAsInteger(FidTemplate);
    Statement.ExecQuery();
    FModified = false;
}

// Needs an owning list, whose database it uses. A template that was never stored and still has its
// drawn number is inserted; any other is updated first and inserted when no row matched.
void TTemplate::Store(bool InTransaction) {
    if (!FModified) return;
    TDB& db = FList->DB();
    const auto insert = [&] {
        TSQL& sql = *db.PrepareWriteSQL(
            1, QStringLiteral("insert into TemplateView (LastChanged,TemplateType,Name,Text,TemplateIndex,"
                              "TemplateDefault,idTemplate) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6)"));
        for (int draw = 0;; ++draw) {
            try {
                StoreToSQL(sql);
                return;
            } catch (const std::exception& Error) {
                // A new template whose drawn number another (perhaps another
                // user's) has: drawn again, never written over that one.
                if (FStored || FidTemplate != FFreshID || draw >= FreshIDDraws || !IsTakenKeyError(Error)) throw;
                // Looks for the new number among the templates in memory; whether the table has it
                // shows at the next insert.
                const auto heldByAnother = [this] {
                    const qsizetype at = FList->IndexOfTemplate(FidTemplate);
                    return at >= 0 && FList->Get(at) != this;
                };
                do FidTemplate = RandomIDFrom(100);
                while (heldByAnother());
                // FFreshID follows the new number; otherwise a second collision would fail the
                // test above and be thrown instead of drawn again.
                FFreshID = FidTemplate;
                FModified = true;
            }
        }
    };
    InWriteTransaction(db, InTransaction, [&] {
        if (!FStored && FidTemplate == FFreshID) {
            insert();
        } else {
            TSQL& update = *db.PrepareWriteSQL(
                1, QStringLiteral("update TemplateView set LastChanged=:P0,TemplateType=:P1,Name=:P2,Text=:P3,"
                                  "TemplateIndex=:P4,TemplateDefault=:P5 where idTemplate=:P6"));
            StoreToSQL(update);
            if (update.RowsAffected() == 0) {
                // Deleted meanwhile (or never stored): the template is made again.
                FModified = true;
                // The update has cleared FModified. It is set again first, so that a failing
                // insert leaves the template marked for the next store.
                insert();
            }
        }
    });
    // Reached only when nothing was thrown. From now on a taken number is an error and no longer a
    // reason to draw another.
    FStored = true;
}

// --- TTemplateList ---------------------------------------------------------------------------

const QString TTemplateList::FLoadFields =
    QStringLiteral("idTemplate,LastChanged,TemplateType,Name,Text,TemplateIndex,TemplateDefault");

TTemplateList::TTemplateList(TDB& DB) : FDB(&DB) {}

TTemplateList::~TTemplateList() = default;

qsizetype TTemplateList::IndexOfTemplate(qint32 ID) const {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Get(i)->FidTemplate == ID) return i;
    return -1;
}

qsizetype TTemplateList::IndexOfTemplate(const QString& Name) const {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Get(i)->FName == Name) return i;
    return -1;
}

TTemplate* TTemplateList::FindTemplate(qint32 ID) const {
    const qsizetype index = IndexOfTemplate(ID);
    return index < 0 ? nullptr : Get(index);
}

// An added template is marked modified by SetName, so the list's Store writes it; until then it
// exists in memory only.
TTemplate* TTemplateList::FindTemplate(const QString& Name, bool AllowAdd) {
    if (Name.isEmpty()) return nullptr;
    const qsizetype index = IndexOfTemplate(Name);
    if (index >= 0) return Get(index);
    if (!AllowAdd) return nullptr;
    TTemplate* result = AddNew();
    result->SetName(Name);
    return result;
}

// The index is set without a stamp, so a template that is added and never touched again is not
// written. The returned pointer stays valid while the list grows, because the vector holds
// pointers and not the objects.
TTemplate* TTemplateList::AddNew() {
    auto item = std::make_unique<TTemplate>(this);
    item->FIndex = qint32(Count());
    FItems.push_back(std::move(item));
    return FItems.back().get();
}

void TTemplateList::DeleteTemplate(qint32 ID, bool InTransaction) {
    const qsizetype index = IndexOfTemplate(ID);
    if (index < 0) return;
    InWriteTransaction(*FDB, InTransaction, [&] {
        TSQL& sql = *FDB->PrepareWriteSQL(1, QStringLiteral("delete from TemplateView where idTemplate=:P0"));
        sql.Params()[0].SetAsInteger(ID);
        sql.ExecQuery();
    });
    // After the statement, so a failed delete leaves the template in the list. The object is
    // destroyed here.
    FItems.erase(FItems.begin() + index);
}

// Deletes the rows of the templates held in the list, one by one; rows that were not loaded stay
// in the table.
void TTemplateList::DeleteAllTemplates() {
    if (FItems.empty()) return;
    InWriteTransaction(*FDB, false, [&] {
        TSQL& sql = *FDB->PrepareWriteSQL(1, QStringLiteral("delete from TemplateView where idTemplate=:P0"));
        for (const auto& item : FItems) {
            sql.Params()[0].SetAsInteger(item->FidTemplate);
            sql.ExecQuery();
        }
    });
    FItems.clear();
}

// Expects an executed query and closes it. The index AddNew gives is replaced by the one in the
// row.
void TTemplateList::LoadRows(TSQL& Query) {
    while (!Query.Eof()) {
        AddNew()->LoadFromSQL(Query);
        Query.Next();
    }
    Query.Close();
}

void TTemplateList::LoadAll() {
    FItems.clear();
    LoadRows(*FDB->ExecReadSQL(QStringLiteral("select %1 from TemplateView").arg(FLoadFields)));
}

void TTemplateList::Load(TTemplateType TemplateType) {
    FItems.clear();
    TSQL& query = *FDB->PrepareReadSQL(
        QStringLiteral("select %1 from TemplateView where TemplateType=:P0 order by TemplateIndex").arg(FLoadFields));
    query.Params()[0].SetAsInteger(qint32(TemplateType));
    query.ExecQuery();
    LoadRows(query);
}

void TTemplateList::Load(qint32 ID) {
    FItems.clear();
    TSQL& query =
        *FDB->PrepareReadSQL(QStringLiteral("select %1 from TemplateView where idTemplate=:P0").arg(FLoadFields));
    query.Params()[0].SetAsInteger(ID);
    query.ExecQuery();
    LoadRows(query);
}

// Writes the modified templates in one transaction and remembers them. If that transaction fails,
// the marks come back; a template whose insert was undone still counts as stored, but its next
// update matches no row and so inserts it.
void TTemplateList::Store(bool InTransaction) {
    if (FItems.empty()) return;
    std::vector<TTemplate*> written;
    try {
        InWriteTransaction(*FDB, InTransaction, [&] {
            for (const auto& item : FItems) {
                if (!item->FModified) continue;
                item->Store(true);
                written.push_back(item.get());
            }
        });
    } catch (...) {
        // Our own transaction was rolled back: what it wrote is unwritten again.
        if (!InTransaction)
            for (TTemplate* item : written) item->FModified = true;
        throw;
    }
}
