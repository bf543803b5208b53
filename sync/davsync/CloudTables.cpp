#include "sync/davsync/CloudTables.h"

#include "core/utils/TextDB.h"
#include "core/formats/ICalendar.h"

#include <charconv>
#include <cmath>

namespace CloudSync {

const TDateTime UnchangedBuiltInDate = TDateTime::EncodeDate(2001, 1, 1);

QString QuoteCSVField(const QString& Value) {
    if (!Value.contains(u'"') && !Value.contains(u';') && !Value.contains(u'\r') && !Value.contains(u'\n'))
        return Value;
    QString quoted = Value;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString FormatICalDateTime(TDateTime Value) {
    const double v = Value.Value();
    if (v == std::floor(v)) {
        int y, m, d;
        Value.DecodeDate(y, m, d);
        return QStringLiteral("%1%2%3").arg(y, 4, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')).arg(d, 2, 10, QLatin1Char('0'));
    }
    return iCal::DateTimeToICalUTC(Value);
}

TDateTime ParseICalDateTime(const QString& Text) {
    const QString t = Text.trimmed();
    if (t.size() < 8) return TDateTime();
    for (int i = 0; i < 8; ++i)
        if (!t[i].isDigit()) return TDateTime();
    return iCal::ParseICalDateTime(t, true);
}

QString TextIfNotDefault(const QString& Value, const QString& Default) {
    return Value == Default ? QString() : Value;
}

QString IntTextIfNotDefault(qint32 Value, qint32 Default) {
    return Value == Default ? QString() : QString::number(Value);
}

QString Int64TextIfNotDefault(qint64 Value, qint64 Default) {
    return Value == Default ? QString() : QString::number(Value);
}

QString DateTextIfSet(TDateTime Value) {
    return Value.Value() == 0 ? QString() : FormatICalDateTime(Value);
}

QString FlagText(bool Value) {
    return Value ? QStringLiteral("1") : QString();
}

TCloudTableWriter::TCloudTableWriter(const QStringList& Fields, bool NoLastSeparator) {
    FText = Fields.join(u';');
    if (!NoLastSeparator) FText += u';';
    FText += QLatin1String("\r\n");
}

void TCloudTableWriter::AddInt(qint64 Value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, Value).ptr;
    FText += QLatin1StringView(digits, end - digits);
    FText += u';';
}

void TCloudTableWriter::EndRow() {
    FText += QLatin1String("\r\n");
}

QByteArray TCloudTableWriter::Data() const {
    return QByteArray("\xEF\xBB\xBF") + FText.toUtf8();
}

QString FieldText(const TTextDB& DB, const QString& Name, const QString& Default) {
    TField* field = DB.FindField(Name);
    return field ? field->AsString() : Default;
}

qint64 FieldInt(const TTextDB& DB, const QString& Name, qint64 Default) {
    TField* field = DB.FindField(Name);
    return field ? field->AsInt64() : Default;
}

bool FieldBool(const TTextDB& DB, const QString& Name, bool Default) {
    TField* field = DB.FindField(Name);
    return field ? field->AsString().trimmed() == QLatin1String("1") : Default;
}

TDateTime FieldDate(const TTextDB& DB, const QString& Name) {
    TField* field = DB.FindField(Name);
    return field ? ParseICalDateTime(field->AsString()) : TDateTime();
}

bool HasField(const TTextDB& DB, const QString& Name) {
    return DB.FindField(Name) != nullptr;
}

} // namespace CloudSync
