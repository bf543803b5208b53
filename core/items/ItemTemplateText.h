#pragma once
// The text of an editor template (kinds ttTask and ttToDo): name=value
// lines, each name found case-insensitively; writing an empty value removes
// the line, and a line that exists keeps its place. The key names live here
// once: both editors write and read them, and TToDo::Assign reads the to-do
// ones, so a template means the same wherever it is applied.

#include "core/platform/StringList.h"

#include <QString>
#include <QStringList>

class TReminder;
class TRepeatInfo;

namespace TemplateKeys {
inline const QString StartTime = QStringLiteral("StartTime");
inline const QString Duration = QStringLiteral("Duration");
inline const QString EndTime = QStringLiteral("EndTime");
inline const QString Title = QStringLiteral("Title");
inline const QString Text = QStringLiteral("Text");
inline const QString Priority = QStringLiteral("Priority");
inline const QString Status = QStringLiteral("Status");
inline const QString StatusReadOnly = QStringLiteral("StatusReadOnly");
inline const QString Location = QStringLiteral("Location");
inline const QString Exclusive = QStringLiteral("Exclusive");
inline const QString Category = QStringLiteral("Category");
inline const QString Calendar = QStringLiteral("Calendar");
inline const QString Completion = QStringLiteral("Completion");
inline const QString AllDay = QStringLiteral("AllDay");
inline const QString Tags = QStringLiteral("Tags");
inline const QString idList = QStringLiteral("idList");
inline const QString idParent = QStringLiteral("idParent");
inline const QString ShowInCalendar = QStringLiteral("ShowInCalendar");
inline const QString Floating = QStringLiteral("Floating");
// Suffixes of a reminder key.
inline const QString SoundType = QStringLiteral(".SoundType");
inline const QString SoundFile = QStringLiteral(".SoundFile");
inline const QString MessageType = QStringLiteral(".MessageType");
inline const QString MessageText = QStringLiteral(".MessageText");
inline const QString RunProgram = QStringLiteral(".RunProgram");
// The recurrence rule's fields follow "RepeatInfo.".
inline const QString RepeatPrefix = QStringLiteral("RepeatInfo.");
// The font keys of a field follow its key: "Title.Font.Style" ...
inline const QString FontStyle = QStringLiteral(".Font.Style");
inline const QString FontColor = QStringLiteral(".Font.Color");
inline const QString FontBackColor = QStringLiteral(".Font.BackColor");

// "Reminder", "Reminder1", "Reminder2", ... for row k from 0.
QString Reminder(int K);
// "Field000.ID" and "Field000.Value" for custom-field row k from 0.
QString FieldID(int K);
QString FieldValue(int K);
} // namespace TemplateKeys

class TItemTemplateText {
public:
    TItemTemplateText() = default;
    explicit TItemTemplateText(const QStringList& Lines) : FLines(Lines) {}

    const QStringList& Lines() const { return FLines.Lines(); }
    bool Has(const QString& Key) const { return FLines.IndexOfName(Key) >= 0; }
    // Empty for a missing key.
    QString Value(const QString& Key) const { return FLines.Values(Key); }
    // A number that is missing or does not parse reads as Default.
    qint64 Int(const QString& Key, qint64 Default) const;
    // Present and an integer: Ok and the value.
    qint64 Int(const QString& Key, bool& Ok) const;
    // "0"/"1" (any integer), "true"/"false", "yes"/"no"; else Default.
    bool Bool(const QString& Key, bool Default) const;

    void Set(const QString& Key, const QString& Value) { FLines.SetValue(Key, Value); }
    void Set(const QString& Key, qint64 Value) { FLines.SetValue(Key, QString::number(Value)); }

private:
    TStringList FLines;
};

// The parts both editors and TToDo::Assign share.
// The reminder's sound, message and program under its key (the sound file
// only for sound type 2, the message text only for message type 2).
void WriteTemplateReminderOptions(TItemTemplateText& Text, const QString& Key, const TReminder& Reminder);
// Whatever of them the text holds.
void ReadTemplateReminderOptions(const TItemTemplateText& Text, const QString& Key, TReminder& Reminder);
// The rule's fields under "RepeatInfo.", dates as whole day numbers and the
// enumerations as ordinals.
void WriteTemplateRepeatInfo(TItemTemplateText& Text, const TRepeatInfo& Rule);
// Resets the rule and, when "RepeatInfo.RepeatType" is present, reads it
// (missing numbers as 0); true when a rule was read.
bool ReadTemplateRepeatInfo(const TItemTemplateText& Text, TRepeatInfo& Rule);
