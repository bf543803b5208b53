/*
 * Maps the definitions of user fields between their table rows and memory. The list's constructor
 * sets the load, insert and update texts for one item kind, and the row methods read columns and
 * bind parameters by position, so texts and methods must change together. A choice list travels as
 * one text with a line per value.
 */
#include "core/items/TaskField.h"

#include "core/db/DB.h"

#include <QRegularExpression>

namespace {

// The value list as stored: each value on a line of its own (CR, LF or CR LF).
QStringList TaskFieldValueLines(const QString& Text) {
    if (Text.isEmpty()) return {};
    // CR LF stands first in the pattern, so the pair counts as one break and not as two with an
    // empty value between.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = Text.split(lineBreak);
    // The break after the last value starts no further one.
    if (lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// A break after every value, the last included, lets an empty last value survive: "a" and ""
// become "a", break, break, which splits into three pieces, and the reader drops just one.
QString TaskFieldValueText(const QStringList& Values) {
    QString text;
    for (const QString& v : Values)
        text += v + QStringLiteral("\r\n");
    return text;
}

} // namespace

// --- TTaskField ----------------------------------------------------------------------------

TTaskField::TTaskField(TTaskFieldList& List) : TBaseField(List) {}

// The column numbers follow FLoadFields, where LastChanged is column 1 and Name column 2.
void TTaskField::LoadFromSQL(TSQL& Query) {
    FidField = Query.Fields(0).AsInteger();
    FName = Query.Fields(2).AsUTF8String();
    FIndex = Query.Fields(3).IsNull() ? 0 : Query.Fields(3).AsInteger();
    const int type = Query.Fields(4).AsInteger();
    // A type code outside the known range is shown as text, while FForeignType keeps the code
    // itself; -1 there means the type was known.
    FType = type >= ftText && type <= ftCheckList ? TFieldType(type) : ftText;
    FForeignType = type >= ftText && type <= ftCheckList ? -1 : type;
    FValues = TaskFieldValueLines(Query.Fields(5).AsUTF8String());
    FLastChanged = Query.Fields(1).AsDateTime();
    FModified = false;
    FUserDataModified = false;
    // The table has no switch: every definition of the kind is shown.
    FEnabled = 1;
}

// Insert and update number their parameters alike, with the id last, so one binding serves both.
// The order number is not among them, which is why FUserDataModified stays as it is.
void TTaskField::StoreToSQL(TSQL& Statement) {
    const auto& list = static_cast<const TTaskFieldList&>(*FList);
    Statement.Params()[0].SetAsShort(qint16(list.ParentItemType()));
    Statement.Params()[1].SetAsDateTime(FLastChanged);
    Statement.Params()[2].SetAsUTF8String(FName);
    Statement.Params()[3].SetAsInteger(StoredTypeCode());
    Statement.Params()[4].SetAsUTF8String(TaskFieldValueText(FValues));
    Statement.Params()[5].SetAsInteger(FidField);
    Statement.ExecQuery();
    FModified = false;
}

// --- TTaskFieldList ------------------------------------------------------------------------

TTaskFieldList::TTaskFieldList(TDB& DB, TItemType ParentItemType, bool Load)
    : TBaseFieldList(DB), FParentItemType(ParentItemType) {
    FLoadTable = QStringLiteral("TaskFieldFullView");
    FLoadFields = QStringLiteral("idField,LastChanged,Name,FieldIndex,FieldType,FieldValues");
    FLoadSQL = QStringLiteral("select %1 from %2 where ItemType=%3 order by FieldIndex")
                   .arg(FLoadFields, FLoadTable)
                   .arg(int(ParentItemType));
    FUserDataTable = QStringLiteral("TaskFieldUserDataView");
    FUpdateSQL = QStringLiteral(
        "update TaskFields set ItemType=:P0,LastChanged=:P1,Name=:P2,FieldType=:P3,FieldValues=:P4 where "
        "idField=:P5");
    FInsertSQL =
        QStringLiteral("insert into TaskFields (ItemType,LastChanged,Name,FieldType,FieldValues,idField) "
                       "values(:P0,:P1,:P2,:P3,:P4,:P5)");
    FDeleteTable = QStringLiteral("TaskFields");
    // Loading comes last, once the texts and table names above are set.
    if (Load) LoadAll();
}

TBaseField* TTaskFieldList::AddNew() {
    return Append(std::make_unique<TTaskField>(*this));
}
