#include "sync/davsync/PasswordTables.h"

#include "core/utils/TagsList.h"
#include "core/utils/TextDB.h"
#include "sync/davsync/CloudTables.h"

namespace CloudSync {

const char* const PassEntriesHeader = "ID;LastChanged;IsPrivate;Fields;ReadOnly;Tags;FieldsHTML;IconIndex";
const char* const PassGroupsHeader = "ID;idParent;LastChanged;Name;IsPrivate;IconIndex;Expanded;Index;PassEntries;ReadOnly;";

namespace {

QStringList PassHeaderFields(const char* Header) {
    return QString::fromLatin1(Header).split(u';', Qt::SkipEmptyParts);
}

void LoadPassTable(TTextDB& Table, const QByteArray& Data, const QStringList& Required) {
    Table.SetSeparator(u';');
    Table.LoadFromBytes(Data);
    // Raises for a table that lacks one.
    for (const QString& f : Required) Table.FieldByName(f);
}

} // namespace

std::vector<std::unique_ptr<TWDPassEntry>> ReadWDPassEntries(const QByteArray& Data) {
    std::vector<std::unique_ptr<TWDPassEntry>> rows;
    if (Data.isEmpty()) return rows;
    TTextDB table;
    LoadPassTable(table, Data, {QStringLiteral("ID"), QStringLiteral("LastChanged"), QStringLiteral("IsPrivate"),
                                QStringLiteral("Fields")});
    for (int i = 0; i < table.RecordCount(); ++i) {
        table.SetRecordNumber(i);
        auto r = std::make_unique<TWDPassEntry>();
        r->ID = FieldInt(table, QStringLiteral("ID"));
        r->LastChanged = FieldDate(table, QStringLiteral("LastChanged"));
        r->IsPrivate = FieldBool(table, QStringLiteral("IsPrivate"));
        r->Fields = FieldText(table, QStringLiteral("Fields"));
        r->ReadOnly = FieldBool(table, QStringLiteral("ReadOnly"));
        r->Tags = FieldText(table, QStringLiteral("Tags"));
        r->FieldsHTML = FieldText(table, QStringLiteral("FieldsHTML"));
        r->IconIndex = qint32(FieldInt(table, QStringLiteral("IconIndex")));
        rows.push_back(std::move(r));
    }
    return rows;
}

QByteArray WriteWDPassEntries(const std::vector<const TWDPassEntry*>& Records) {
    TCloudTableWriter writer(PassHeaderFields(PassEntriesHeader), true);
    for (const TWDPassEntry* r : Records) {
        writer.AddInt(r->ID);
        writer.AddDate(r->LastChanged);
        writer.AddBool(r->IsPrivate);
        writer.AddText(QString());
        writer.AddBool(r->ReadOnly);
        writer.AddText(r->Tags);
        writer.AddText(r->FieldsHTML);
        writer.AddInt(r->IconIndex);
        writer.EndRow();
    }
    return writer.Data();
}

std::vector<std::unique_ptr<TWDPassGroup>> ReadWDPassGroups(const QByteArray& Data) {
    std::vector<std::unique_ptr<TWDPassGroup>> rows;
    if (Data.isEmpty()) return rows;
    TTextDB table;
    QStringList required = PassHeaderFields(PassGroupsHeader);
    required.removeAll(QStringLiteral("ReadOnly"));
    LoadPassTable(table, Data, required);
    for (int i = 0; i < table.RecordCount(); ++i) {
        table.SetRecordNumber(i);
        auto r = std::make_unique<TWDPassGroup>();
        r->ID = FieldInt(table, QStringLiteral("ID"));
        r->idParent = FieldInt(table, QStringLiteral("idParent"));
        r->LastChanged = FieldDate(table, QStringLiteral("LastChanged"));
        r->Name = FieldText(table, QStringLiteral("Name"));
        r->IsPrivate = FieldBool(table, QStringLiteral("IsPrivate"));
        r->IconIndex = qint32(FieldInt(table, QStringLiteral("IconIndex")));
        r->Expanded = FieldBool(table, QStringLiteral("Expanded"));
        r->Index = qint32(FieldInt(table, QStringLiteral("Index")));
        r->PassEntries = FieldText(table, QStringLiteral("PassEntries"));
        r->ReadOnly = FieldBool(table, QStringLiteral("ReadOnly"));
        rows.push_back(std::move(r));
    }
    return rows;
}

QByteArray WriteWDPassGroups(const std::vector<const TWDPassGroup*>& Records) {
    TCloudTableWriter writer(PassHeaderFields(PassGroupsHeader));
    for (const TWDPassGroup* r : Records) {
        writer.AddInt(r->ID);
        writer.AddInt(r->idParent);
        writer.AddDate(r->LastChanged);
        writer.AddText(r->Name);
        writer.AddBool(r->IsPrivate);
        writer.AddInt(r->IconIndex);
        writer.AddBool(r->Expanded);
        writer.AddInt(r->Index);
        writer.AddRaw(r->PassEntries);
        writer.AddBool(r->ReadOnly);
        writer.EndRow();
    }
    return writer.Data();
}

QString EscapePassValue(const QString& Value) {
    QString v = Value;
    v.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    v.replace(u'\\', QLatin1String("\\\\"));
    v.replace(u'\n', QLatin1String("\\n"));
    return v;
}

QString UnescapePassValue(const QString& Text) {
    QString out;
    out.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (i + 1 >= Text.size()) break;
        const QChar next = Text[++i];
        if (next == u'\\') out += u'\\';
        else if (next == u'n' || next == u'N') out += QLatin1String("\r\n");
        // Any other lone backslash is dropped with nothing in its place; the
        // character after it stays.
        else out += next;
    }
    return out;
}

QList<QPair<qint32, QString>> SplitPassFieldLines(const QString& Text) {
    QList<QPair<qint32, QString>> out;
    for (const QString& line : Text.split(QLatin1String("\r\n"))) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        bool ok = false;
        const qint32 id = line.left(eq).trimmed().toInt(&ok);
        if (!ok) continue;
        out.append({id, line.mid(eq + 1)});
    }
    return out;
}

QString JoinPassFieldLines(const QList<QPair<qint32, QString>>& Values) {
    QStringList lines;
    for (const auto& [id, value] : Values)
        if (!value.isEmpty()) lines << QString::number(id) + u'=' + EscapePassValue(value);
    return lines.join(QLatin1String("\r\n"));
}

QString PassRecordValue(const TWDPassEntry& Record, qint32 idField) {
    const bool plain = !Record.Fields.trimmed().isEmpty();
    for (const auto& [id, value] : SplitPassFieldLines(plain ? Record.Fields : Record.FieldsHTML))
        if (id == idField) return plain ? UnescapePassValue(value) : TagTextToPlain(UnescapePassValue(value));
    return QString();
}

bool SamePassEntry(const TWDPassEntry& Record, const QString& Title, const QString& UserName) {
    return PassRecordValue(Record, 801) == Title && PassRecordValue(Record, 802) == UserName;
}

QList<qint64> PassGroupMembers(const TWDPassGroup& Record) {
    QList<qint64> out;
    for (const QString& item : Record.PassEntries.split(u',')) {
        bool ok = false;
        const qint64 id = item.trimmed().toLongLong(&ok);
        if (ok && id != 0) out << id;
    }
    return out;
}

} // namespace CloudSync
