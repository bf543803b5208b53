// The contact field table on its own: the text table's TField and the item
// headers' one never meet in one file.
#include "core/utils/TextDB.h"
#include "sync/davsync/CloudTables.h"
#include "sync/davsync/ContFieldsSyncThread.h"

namespace CloudSync {

// WriteContFieldTable adds its values by position in this order, so a column moved or added here
// needs the same change there. The reader looks columns up by name.
const char* const ContFieldsHeader = "ID;LastChanged;Name;FieldType;TaskCategory;ShowAtBottom;Values;Index;idParent";

// Rows come back in table order and unfiltered: repeated ids and ids of 0 or less are left for
// ReadTable to sort out. The caller owns them.
std::vector<std::unique_ptr<TCDContField>> ReadContFieldTable(const QByteArray& Data) {
    std::vector<std::unique_ptr<TCDContField>> rows;
    // Empty data means no records; it has to return before the column check below, which raises on
    // a missing column.
    if (Data.isEmpty()) return rows;
    TTextDB table;
    table.SetSeparator(u';');
    table.LoadFromBytes(Data);
    // Raises for a table that lacks one.
    const QStringList columns = QString::fromLatin1(ContFieldsHeader).split(u';');
    for (const QString& c : columns)
        if (c != QLatin1String("idParent")) table.FieldByName(c);
    for (int i = 0; i < table.RecordCount(); ++i) {
        // The Field helpers take no row number, so the record must be selected before they read.
        table.SetRecordNumber(i);
        auto r = std::make_unique<TCDContField>();
        r->ID = qint32(FieldInt(table, QStringLiteral("ID")));
        r->LastChanged = FieldDate(table, QStringLiteral("LastChanged"));
        r->Name = FieldText(table, QStringLiteral("Name"));
        r->FieldType = qint32(FieldInt(table, QStringLiteral("FieldType")));
        r->TaskCategory = qint32(FieldInt(table, QStringLiteral("TaskCategory")));
        r->ShowAtBottom = FieldBool(table, QStringLiteral("ShowAtBottom"));
        r->Values = FieldText(table, QStringLiteral("Values"));
        r->Index = qint32(FieldInt(table, QStringLiteral("Index")));
        r->idParent = qint32(FieldInt(table, QStringLiteral("idParent")));
        rows.push_back(std::move(r));
    }
    return rows;
}

// Rows are only borrowed and must not hold null, as each is dereferenced.
QByteArray WriteContFieldTable(const std::vector<const TCDContField*>& Rows) {
    TCloudTableWriter writer(QString::fromLatin1(ContFieldsHeader).split(u';'), true);
    for (const TCDContField* r : Rows) {
        writer.AddInt(r->ID);
        writer.AddDate(r->LastChanged);
        writer.AddText(r->Name);
        writer.AddInt(r->FieldType);
        writer.AddInt(r->TaskCategory);
        writer.AddBool(r->ShowAtBottom);
        writer.AddText(r->Values);
        writer.AddInt(r->Index);
        writer.AddInt(r->idParent);
        writer.EndRow();
    }
    return writer.Data();
}

} // namespace CloudSync
