// The field table on its own: the text table's TField and the item
// headers' one never meet in one file.
#include "core/utils/TextDB.h"
#include "sync/davsync/CloudTables.h"
#include "sync/davsync/FieldsSyncThread.h"

using namespace CloudSync;

std::vector<std::unique_ptr<TWDField>> ReadFieldTable(const QByteArray& Data) {
    std::vector<std::unique_ptr<TWDField>> rows;
    if (Data.isEmpty()) return rows;
    TTextDB table;
    table.SetSeparator(u';');
    table.LoadFromBytes(Data);
    for (int i = 0; i < table.RecordCount(); ++i) {
        table.SetRecordNumber(i);
        auto r = std::make_unique<TWDField>();
        r->ID = qint32(FieldInt(table, QStringLiteral("ID")));
        r->LastChanged = FieldDate(table, QStringLiteral("LastChanged"));
        r->Name = FieldText(table, QStringLiteral("Name"));
        r->Index = qint32(FieldInt(table, QStringLiteral("Index")));
        r->FieldType = qint32(FieldInt(table, QStringLiteral("Type")));
        const QString values = FieldText(table, QStringLiteral("Values"));
        if (!values.isEmpty()) r->Values = values.split(QStringLiteral("\r\n"));
        rows.push_back(std::move(r));
    }
    return rows;
}

QByteArray WriteFieldTable(const std::vector<const TWDField*>& Rows) {
    TCloudTableWriter writer({QStringLiteral("ID"), QStringLiteral("LastChanged"), QStringLiteral("Name"),
                              QStringLiteral("Index"), QStringLiteral("Type"), QStringLiteral("Values")});
    for (const TWDField* r : Rows) {
        writer.AddInt(r->ID);
        writer.AddDate(r->LastChanged);
        writer.AddText(r->Name);
        writer.AddInt(r->Index);
        writer.AddInt(r->FieldType);
        writer.AddText(r->Values.join(QStringLiteral("\r\n")));
        writer.EndRow();
    }
    return writer.Data();
}

