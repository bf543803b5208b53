/*
 * Translates between the name=value lines of a template and typed values: integers, booleans,
 * reminder options and recurrence rules. Writers and readers build their keys from the same
 * TemplateKeys parts, which is what makes a written template readable again. Reading does not
 * report malformed values: a number that does not parse falls back to a default.
 */
#include "core/items/ItemTemplateText.h"

#include "core/items/Reminder.h"
#include "core/items/RepeatInfo.h"

#include <cmath>

namespace TemplateKeys {

// Row 0 carries no number. With a suffix, row 0 gives "Reminder.SoundType" and row 2 gives
// "Reminder2.SoundType".
QString Reminder(int K) {
    return K == 0 ? QStringLiteral("Reminder") : QStringLiteral("Reminder%1").arg(K);
}

// The number is padded to at least three digits: 7 gives "Field007.ID", and 1000 would give
// "Field1000.ID".
QString FieldID(int K) {
    return QStringLiteral("Field%1.ID").arg(K, 3, 10, QLatin1Char('0'));
}

QString FieldValue(int K) {
    return QStringLiteral("Field%1.Value").arg(K, 3, 10, QLatin1Char('0'));
}

} // namespace TemplateKeys

// Ok separates a stored 0 from a missing or malformed number, which return 0 as well. The whole
// trimmed text must parse, so "12a" fails.
qint64 TItemTemplateText::Int(const QString& Key, bool& Ok) const {
    Ok = false;
    const qsizetype at = FLines.IndexOfName(Key);
    if (at < 0) return 0;
    const qint64 value = FLines.ValueFromIndex(at).trimmed().toLongLong(&Ok);
    return Ok ? value : 0;
}

qint64 TItemTemplateText::Int(const QString& Key, qint64 Default) const {
    bool ok = false;
    const qint64 value = Int(Key, ok);
    return ok ? value : Default;
}

// Any integer other than 0 counts as true, so "-1" and "2" do. A word outside the four known ones,
// such as "on", gives Default, as does an empty value.
bool TItemTemplateText::Bool(const QString& Key, bool Default) const {
    if (!Has(Key)) return Default;
    const QString v = Value(Key).trimmed().toLower();
    if (v == QLatin1String("true") || v == QLatin1String("yes")) return true;
    if (v == QLatin1String("false") || v == QLatin1String("no")) return false;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? n != 0 : Default;
}

void WriteTemplateReminderOptions(TItemTemplateText& Text, const QString& Key, const TReminder& Reminder) {
    namespace K = TemplateKeys;
    Text.Set(Key + K::SoundType, qint64(Reminder.SoundType()));
    if (Reminder.SoundType() == 2) Text.Set(Key + K::SoundFile, Reminder.SoundFile());
    Text.Set(Key + K::MessageType, qint64(Reminder.MessageType()));
    if (Reminder.MessageType() == 2) Text.Set(Key + K::MessageText, Reminder.MessageText());
    Text.Set(Key + K::RunProgram, Reminder.RunProgram());
}

// A key that is missing leaves the reminder's present setting alone. A type that is present but
// not a number becomes 1.
void ReadTemplateReminderOptions(const TItemTemplateText& Text, const QString& Key, TReminder& Reminder) {
    namespace K = TemplateKeys;
    if (Text.Has(Key + K::SoundType)) Reminder.SetSoundType(qint8(Text.Int(Key + K::SoundType, 1)));
    if (Text.Has(Key + K::SoundFile)) Reminder.SetSoundFile(Text.Value(Key + K::SoundFile));
    if (Text.Has(Key + K::MessageType)) Reminder.SetMessageType(qint8(Text.Int(Key + K::MessageType, 1)));
    if (Text.Has(Key + K::MessageText)) Reminder.SetMessageText(Text.Value(Key + K::MessageText));
    if (Text.Has(Key + K::RunProgram)) Reminder.SetRunProgram(Text.Value(Key + K::RunProgram));
}

void WriteTemplateRepeatInfo(TItemTemplateText& Text, const TRepeatInfo& Rule) {
    // Rounding instead of cutting keeps the day when the floating-point value lies a hair below
    // it: 44999.9999999 is written as 45000.
    const auto set = [&](const char* Name, qint64 Value) {
        Text.Set(TemplateKeys::RepeatPrefix + QString::fromLatin1(Name), Value);
    };
    set("StartDate", std::llround(Rule.StartDate().Value()));
    set("RepeatType", qint64(Rule.RepeatType()));
    set("OccurCount", Rule.OccurCount());
    set("EndDate", std::llround(Rule.EndDate().Value()));
    set("RepeatEndType", qint64(Rule.RepeatEndType()));
    set("Number", Rule.Number());
    set("Day", Rule.Day());
    set("WeekMask", Rule.WeekMask());
    set("WeekNumber", Rule.WeekNumber());
    set("WeekDay", Rule.WeekDay());
    set("Month", Rule.Month());
    set("Regenerate", Rule.Regenerate);
}

bool ReadTemplateRepeatInfo(const TItemTemplateText& Text, TRepeatInfo& Rule) {
    // Comes before the check, so the rule is reset even when the result is false.
    Rule.Reset();
    if (!Text.Has(TemplateKeys::RepeatPrefix + QStringLiteral("RepeatType"))) return false;
    const auto get = [&](const char* Name) { return Text.Int(TemplateKeys::RepeatPrefix + QString::fromLatin1(Name), 0); };
    Rule.SetStartDate(TDateTime(double(get("StartDate"))));
    Rule.SetRepeatType(TRepeatType(get("RepeatType")));
    const auto endType = TRepeatEndType(get("RepeatEndType"));
    Rule.SetRepeatEndType(endType);
    // The text holds both OccurCount and EndDate, as the writer puts down both; the one that fits
    // the end type is taken over and the other ignored.
    if (endType == retOccurrence) Rule.SetOccurCount(qint32(get("OccurCount")));
    else if (endType == retDate) Rule.SetEndDate(TDateTime(double(get("EndDate"))));
    // The casts from here to Month keep the low eight bits, so 257 would arrive as 1.
    Rule.SetNumber(quint8(get("Number")));
    Rule.SetDay(quint8(get("Day")));
    Rule.SetWeekMask(quint8(get("WeekMask")));
    Rule.SetWeekNumber(quint8(get("WeekNumber")));
    Rule.SetWeekDay(quint8(get("WeekDay")));
    Rule.SetMonth(quint8(get("Month")));
    Rule.Regenerate = qint32(get("Regenerate"));
    return true;
}
