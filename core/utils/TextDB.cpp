#include "core/utils/TextDB.h"

#include <QResource>

namespace {

// Splits delimited text into records of fields; quoted fields run over line ends.
std::vector<QStringList> ParseRecords(const QString& Text) {
    std::vector<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false, any = false;
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && Text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c == QLatin1Char(',')) {
            record.append(field);
            field.clear();
            any = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < n && Text[i + 1] == QLatin1Char('\n')) ++i;
            if (any || !field.isEmpty()) {
                record.append(field);
                records.push_back(record);
            }
            record.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    if (any || !field.isEmpty()) {
        record.append(field);
        records.push_back(record);
    }
    return records;
}

} // namespace

void TTextDB::LoadFromText(const QString& Text) {
    std::vector<QStringList> records = ParseRecords(Text);
    FColumns.clear();
    FRows.clear();
    if (records.empty()) return;
    FColumns = records.front();
    FRows.assign(std::make_move_iterator(records.begin() + 1), std::make_move_iterator(records.end()));
}

void TTextDB::LoadFromResource(const QString& Name, bool Compressed) {
    QResource resource(Name);
    if (!resource.isValid()) throw ETextDBError(QStringLiteral("Resource '%1' not found").arg(Name));
    // rcc stores the table zlib-compressed; uncompressedData also reads a plain one.
    const QByteArray data = Compressed ? resource.uncompressedData()
                                       : QByteArray(reinterpret_cast<const char*>(resource.data()), resource.size());
    LoadFromText(QString::fromUtf8(data));
}

int TTextDB::FieldIndex(const QString& Name) const {
    const int index = int(FColumns.indexOf(Name));
    if (index < 0) throw ETextDBError(QStringLiteral("Field '%1' not found").arg(Name));
    return index;
}

QString TTextDB::AsString(int Row, const QString& Name) const {
    const int index = FieldIndex(Name);
    if (Row < 0 || Row >= RowCount()) return QString();
    const QStringList& row = FRows[size_t(Row)];
    return index < row.size() ? row[index] : QString();
}

int TTextDB::AsInteger(int Row, const QString& Name) const {
    bool ok = false;
    const int value = AsString(Row, Name).trimmed().toInt(&ok);
    return ok ? value : 0;
}
