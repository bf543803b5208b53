/*
 * Implements calendar events and their lists: loading from and storing to the database, copies,
 * templates, streams, and deleting or restoring single events and series. A series is tied
 * together by idParent, which in the master equals its own identifier; Repeating is 1 for an
 * occurrence that follows the rule and 2 for one changed by itself. Rows come in through LoadWhere
 * and TTask::LoadFromSQL and are ordered in memory, setters mark the event changed, and Store
 * writes the row with its reminders, participants, links and attachments in one write transaction.
 * Deletion announces the events to the views before it touches rows. InstallTaskServices has to
 * run before shared code can create events or read their texts.
 */
#include "core/items/Task.h"

#include "core/items/Template.h"
#include "core/items/ItemIDList.h"
#include "core/items/ToDo.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "core/items/Calendar.h"
#include "core/items/CalendarServices.h"
#include "core/items/Category.h"
#include "core/items/ItemLinks.h"
#include "core/items/Links.h"
#include "core/items/MemoryStream.h"
#include "core/items/Participant.h"
#include "core/items/Reminder.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/items/TextTooLong.h"
#include "core/items/ViewSort_p.h"
#include "core/platform/FormatText.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DateUtils.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/HTMLText.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/TagsList.h"
#include "core/utils/TextHelpers.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <set>

namespace {

const QString TaskCRLF = QStringLiteral("\r\n");
// Where the description is split between its column and its blob, in bytes.
constexpr qsizetype TaskTextSplit = 2000;
// Firebird takes at most 1500 values in an IN list.
constexpr double TaskOneMSec = 1.0 / 86400000.0;

// Insert and update name the same columns in the same order with idTask last, so StoreToSQL can
// bind parameters 0 to 23 for either one. A new column has to go into both statements and move the
// positions there.
const QString TaskInsertSQL = QStringLiteral(
    "insert into TaskEditView (idParent,Created,LastChanged,StartTime,EndTime,Title,Location,Text,Priority,"
    "Category,Completion,Exclusive,Repeating,AllDay,Completed,idContact,idField,ReadAccess,WriteAccess,Text2,"
    "Tags,Calendar,GoogleMeeting,idTask) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10,:P11,:P12,:P13,"
    ":P14,:P15,:P16,:P17,:P18,:P19,:P20,:P21,:P22,:P23)");
const QString TaskUpdateSQL = QStringLiteral(
    "update TaskEditView set idParent=:P0,Created=:P1,LastChanged=:P2,StartTime=:P3,EndTime=:P4,Title=:P5,"
    "Location=:P6,Text=:P7,Priority=:P8,Category=:P9,Completion=:P10,Exclusive=:P11,Repeating=:P12,"
    "AllDay=:P13,Completed=:P14,idContact=:P15,idField=:P16,ReadAccess=:P17,WriteAccess=:P18,Text2=:P19,"
    "Tags=:P20,Calendar=:P21,GoogleMeeting=:P22 where idTask=:P23");
// Same parameter order as the insert below, so StoreUserDataToSQL serves both.
const QString TaskUserUpdateSQL =
    QStringLiteral("update TaskUserDataView set TaskIndex=:P0 where idTask=:P1");
const QString TaskUserInsertSQL =
    QStringLiteral("insert into TaskUserDataView (TaskIndex,idTask) values(:P0,:P1)");
const QString TaskCalendarAccessSQL =
    QStringLiteral("select ReadAccess from CalendarEditView where idCalendar=:P0");

qint8 TaskReadByte(TMemoryStream& Stream) {
    qint8 b = 0;
    Stream.ReadBuffer(&b, 1);
    return b;
}

void TaskWriteByte(TMemoryStream& Stream, qint8 Value) {
    Stream.WriteBuffer(&Value, 1);
}

// The first bytes of Text up to Limit, cut before a character that would
// not fit, so that both columns hold whole UTF-8 characters.
qsizetype TaskUTF8Cut(const QByteArray& Text, qsizetype Limit) {
    if (Text.size() <= Limit) return Text.size();
    qsizetype cut = Limit;
    // Bytes of the form 10xxxxxx continue a character. With a limit of 2000 and a two-byte
    // character at positions 1999 and 2000, byte 2000 is a continuation, so the cut moves back to
    // 1999 and the whole character goes into the second part.
    while (cut > 0 && (quint8(Text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

// The key=value lines of a template.
class TTaskTemplateValues {
public:
    // Splits at the first "=", so "Title=a=b" gives the value "a=b". Lines without a key are
    // skipped, and of a repeated key the first line counts.
    explicit TTaskTemplateValues(const QString& Text) {
        for (const QString& line : Text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq <= 0) continue;
            const QString key = line.left(eq);
            if (!FValues.contains(key)) FValues.insert(key, line.mid(eq + 1));
        }
    }
    // Tells a key with an empty value from a missing one, which Value returns alike as an empty
    // text.
    bool Has(const QString& Key) const { return FValues.contains(Key); }
    QString Value(const QString& Key) const { return FValues.value(Key); }
    int Int(const QString& Key, int Default = 0) const {
        bool ok = false;
        const int v = Value(Key).trimmed().toInt(&ok);
        return ok ? v : Default;
    }
    // Takes true and false in any case, and numbers, where everything but 0 is true. A text that
    // is neither, such as "yes", gives the default.
    bool Bool(const QString& Key, bool Default = false) const {
        const QString v = Value(Key).trimmed();
        if (v.isEmpty()) return Default;
        if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
        if (v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
        return Int(Key, Default ? 1 : 0) != 0;
    }

private:
    QHash<QString, QString> FValues;
};


} // namespace

// --- TTask: life cycle ---------------------------------------------------------------------

TTask::TTask(TBaseTaskList& List) : TBaseTask(List, itTask) {
    Init();
}

TTask::TTask(TBaseTaskList& List, TForLoading Loading) : TBaseTask(List, Loading) {
    Init();
}

// Shared by both constructors. The rule keeps a pointer to this event and the callback captures
// it, so neither may outlive the event.
void TTask::Init() {
    FRepeatInfo = std::make_unique<TTaskRepeatInfo>(this);
    FCategory->OnChanged = [this](TCategory&) { CategoryChanged(); };
}

TTask::~TTask() {
    // The rule refers back to this event, so it goes first, while the event's other members still
    // exist.
    FRepeatInfo.reset();
}

// Runs when the category object reports a change. Code that merely fills the category takes this
// callback off first, or loading would stamp the event and turn an occurrence into a changed one.
void TTask::CategoryChanged() {
    SetLastChanged(TDateTime::Now());
    MarkOccurrenceChanged();
}

void TTask::CheckWritable() {
    // Raises an error where the setters return silently, for operations that mustn't appear to
    // have worked.
    if (GetNetworkReadOnly()) throw EVexaError(QStringLiteral("No rights to perform operation"));
}

void TTask::MarkOccurrenceChanged() {
    // An occurrence that still followed the rule becomes one changed by itself, which RuleText and
    // the repeat icon then treat differently.
    if (FRepeating == 1) FRepeating = 2;
    // Nothing more to do for an event outside a series or for the master itself. Otherwise the
    // master's change time moves too: on its object if it is at hand, else on its row, inside the
    // write transaction if one is open.
    if (FidParent == 0 || FidParent == FidItem) return;
    if (TVexaItem* master = GetParent())
        master->SetLastChanged(TDateTime::Now());
    else
        TouchItem(DB(), FidParent, DB().InTransaction(1));
}

// --- Getters -------------------------------------------------------------------------------

bool TTask::AsAllDay() const {
    // True for an event not flagged as all-day that lasts at least 24 hours and touches more than
    // one day. Monday 10:00 to Tuesday 10:00 qualifies, to Tuesday 09:00 doesn't. The millisecond
    // taken off the end makes midnight belong to the day before, so 0:00 to 24:00 stays within one
    // day.
    if (FAllDay) return false;
    const double start = CalendarStartTime().Value();
    const double end = CalendarEndTime().Value();
    if (start == end) return false;
    if (std::floor(start) == std::floor(end - TaskOneMSec)) return false;
    return end - start >= 1.0;
}

qint32 TTask::GetidCalendar() const {
    // The default calendar is filled in on first use, and through the setter, so a mere read can
    // mark the event modified and take over the calendar's access. Outside a TTaskList, or when
    // the event is read-only, the result stays 0.
    if (FidCalendar == 0)
        if (auto* list = dynamic_cast<TTaskList*>(TaskList()))
            const_cast<TTask*>(this)->SetidCalendar(list->DefaultidCalendar());
    return FidCalendar;
}

QString TTask::GetPath() {
    if (TCalendar* calendar = Calendar()) return calendar->GetName();
    if (FidCalendar == 0) return QString();
    // No calendar list at hand: the calendar's own name rule on its row.
    TCalendarList calendars(DB());
    calendars.Load(QString::number(FidCalendar));
    // A calendar whose row can't be loaded gives an empty path.
    return calendars.Count() > 0 ? static_cast<TCalendar*>(calendars.Get(0))->GetName() : QString();
}

// --- Setters -------------------------------------------------------------------------------

void TTask::SetStartTime(TDateTime Value) {
    if (GetNetworkReadOnly()) return;
    // Cut to the day before the comparison, so another time on the same day is no change for an
    // all-day event.
    if (FAllDay) Value = Value.DatePart();
    if (Value.Value() == FStartTime.Value()) return;
    DoBeforeChange();
    FStartTime = Value;
    Stamp();
    // The unchanged end goes through its setter again to restore the rule that it doesn't lie
    // before the start. An all-day event from day 10 to 11 whose start moves to 12 gets the end
    // 13; the former duration isn't kept.
    SetEndTime(FEndTime);
    MarkOccurrenceChanged();
}

void TTask::SetEndTime(TDateTime Value) {
    if (GetNetworkReadOnly()) return;
    // The end of an all-day event is exclusive and at least one day after the start; any other
    // event may have length zero. The comparison below uses the corrected value, so an end that is
    // pulled back to the current one changes nothing.
    const double end = FAllDay ? std::max(FStartTime.Value() + 1.0, Value.DatePart().Value())
                               : std::max(FStartTime.Value(), Value.Value());
    if (end == FEndTime.Value()) return;
    TBaseTask::SetEndTime(TDateTime(end));
    MarkOccurrenceChanged();
}

void TTask::SetTitle(const QString& Value) {
    // Leaving on an equal value is more than a saving: going on would mark an occurrence as
    // changed and touch its master, although nothing differs. The setters below follow the same
    // pattern.
    if (GetNetworkReadOnly() || Value == FSubject) return;
    TBaseTask::SetTitle(Value);
    MarkOccurrenceChanged();
}

void TTask::SetTitleHTML(const QString& Value) {
    if (GetNetworkReadOnly() || Value == FSubjectHTML) return;
    TBaseTask::SetTitleHTML(Value);
    MarkOccurrenceChanged();
}

void TTask::SetText(const QString& Value) {
    if (GetNetworkReadOnly() || Value == FText) return;
    TBaseTask::SetText(Value);
    MarkOccurrenceChanged();
}

void TTask::SetTextHTML(const QString& Value) {
    if (GetNetworkReadOnly() || Value == FTextHTML) return;
    TBaseTask::SetTextHTML(Value);
    MarkOccurrenceChanged();
}

void TTask::SetLocation(const QString& Value) {
    if (GetNetworkReadOnly() || Value == FLocation) return;
    TBaseTask::SetLocation(Value);
    MarkOccurrenceChanged();
}

void TTask::SetPriority(int Value) {
    // Limited before the comparison, so setting 5 on an event that already has 3 is no change.
    const int v = qBound(-3, Value, 3);
    if (GetNetworkReadOnly() || v == FPriority) return;
    TBaseTask::SetPriority(v);
    MarkOccurrenceChanged();
}

void TTask::SetExclusive(bool Value) {
    if (GetNetworkReadOnly() || Value == FExclusive) return;
    DoBeforeChange();
    FExclusive = Value;
    Stamp();
    MarkOccurrenceChanged();
}

void TTask::SetGoogleMeeting(const QString& Value) {
    if (GetNetworkReadOnly() || Value == FGoogleMeeting) return;
    DoBeforeChange();
    FGoogleMeeting = Value;
    Stamp();
}

void TTask::SetRepeating(qint8 Value) {
    // Setting 0 again still goes through while idParent is set, because that is how an event is
    // released from its series.
    if (GetNetworkReadOnly() || (Value == FRepeating && (Value != 0 || FidParent == 0))) return;
    DoBeforeChange();
    FRepeating = Value;
    if (Value == 0) {
        FidParent = 0;
        FParent = nullptr;
    }
    Stamp();
}

void TTask::SetAllDay(bool Value) {
    if (GetNetworkReadOnly() || Value == FAllDay) return;
    DoBeforeChange();
    FAllDay = Value;
    if (Value) {
        FStartTime = FStartTime.DatePart();
        // The exclusive end after the event's last day: an end with a time
        // of day keeps that day.
        const double endDay = std::ceil(FEndTime.Value());
        FEndTime = TDateTime(std::max(endDay, FStartTime.Value() + 1.0));
    }
    Stamp();
}

void TTask::SetidCalendar(qint32 Value) {
    if (GetNetworkReadOnly() || Value == FidCalendar) return;
    DoBeforeChange();
    const qint32 old = FidCalendar;
    FidCalendar = Value;
    Stamp();
    quint64 mask;
    // A TTaskList remembers calendar masks, which spares a query per event when many go into the
    // same calendar. Other lists read the row.
    if (auto* list = dynamic_cast<TTaskList*>(TaskList()))
        mask = list->CalendarReadAccess(Value);
    else
        mask = quint64(DB().ReadFieldAsInt64(TaskCalendarAccessSQL, Value));
    // A private event stays private: the calendar's readers are for the
    // events it shares.
    if (FReadAccess != 0) {
        SetAccess(mask);
        SetStatusReadOnly(false);
    }
    // The calendar object found earlier belongs to the old identifier and has to be looked up
    // again.
    FCalendar = nullptr;
    // Going from no calendar to one is the first assignment, as GetidCalendar makes it, and
    // doesn't count as changing an occurrence.
    if (old != 0) MarkOccurrenceChanged();
}

void TTask::SetidContField(qint32 Value) {
    if (GetNetworkReadOnly() || Value == FidField) return;
    DoBeforeChange();
    FidField = Value;
    Stamp();
}

void TTask::SetidContact(qint64 Value) {
    if (GetNetworkReadOnly() || Value == FidContact) return;
    DoBeforeChange();
    FidContact = Value;
    Stamp();
}

// --- Texts ---------------------------------------------------------------------------------

QString TTask::GetTimeStr() {
    const double today = TDateTime::Today().Value();
    const auto dayText = [today](TDateTime d) {
        const double day = std::floor(d.Value());
        if (std::fabs(day - today) > 1.0) return DateToStr(d);
        // Yesterday, today and tomorrow are the items 0, 1 and 2 of the list text; days further
        // away are written as dates.
        return GetLangStrItem(6320, int(day - today + 1));
    };
    const TDateTime start = FStartTime;
    const TDateTime end = FEndTime;
    // One millisecond is taken off because the end is exclusive: 22:00 to midnight counts as one
    // day, and an all-day event from day 100 to 103 shows 102 as its last day.
    const TDateTime lastDay = TDateTime(std::floor(end.Value() - TaskOneMSec));
    const bool oneDay = std::floor(start.Value()) == lastDay.Value();
    if (FAllDay) {
        if (oneDay || end.Value() <= start.Value()) return dayText(start);
        return DateToStr(start) + QStringLiteral(" - ") + DateToStr(lastDay);
    }
    if (oneDay || end.Value() <= start.Value()) {
        // An event of no length shows its start time alone.
        QString text = Format(GetLangStr(6321), {dayText(start), TimeToStr(start)});
        if (end.Value() > start.Value()) text += QStringLiteral(" - ") + TimeToStr(end);
        return text;
    }
    return DateToStr(start) + QLatin1Char(' ') + TimeToStr(start) + QStringLiteral(" - ") + DateToStr(end) +
           QLatin1Char(' ') + TimeToStr(end);
}

QString TTask::RuleText() {
    if (Repeating() != 1) return QString();
    const TTaskRepeatInfo* rule = nullptr;
    std::unique_ptr<TTaskList> temporary;
    if (FidParent == FidItem) {
        if (FRepeatInfo->StartDate().IsEmpty()) FRepeatInfo->Load();
        rule = FRepeatInfo.get();
    } else if (auto* master = dynamic_cast<TTask*>(GetParent())) {
        if (master->FRepeatInfo->StartDate().IsEmpty()) master->FRepeatInfo->Load();
        rule = master->FRepeatInfo.get();
    } else {
        // Declared outside the branches because rule points into this list until the text is
        // built.
        temporary = std::make_unique<TTaskList>(DB());
        TTask* stand = temporary->AddNew();
        stand->SetidItem(FidParent);
        stand->FRepeatInfo->Load();
        rule = stand->FRepeatInfo.get();
    }
    // A master row that is gone leaves no rule to describe.
    return rule->StartDate().IsEmpty() ? QString() : rule->ToString();
}

QString TTask::DetailLines() {
    QString s;
    if (!FLocation.isEmpty()) s += GetLangStr(1938) + QStringLiteral(": ") + FLocation + TaskCRLF;
    if (FPriority != 0)
        s += GetLangStr(1915) + QStringLiteral(": ") + GetLangStrItem(865, 3 - FPriority) + TaskCRLF;
    // A completion of -1 means that none is set, while 0 percent is a value and is shown.
    if (FCompletion >= 0)
        s += GetLangStr(1903) + QStringLiteral(": ") + QString::number(FCompletion) + "%" + TaskCRLF;
    if (FCategory->idCategory() != 0)
        s += GetLangStr(1916) + QStringLiteral(": ") + FCategory->GetName() + TaskCRLF;
    if (!FReminder->Time().IsEmpty()) {
        QStringList times;
        TReminderList& reminders = Reminders();
        for (qsizetype i = 0; i < reminders.Count(); ++i)
            times << ElapsedText(reminders.Get(i)->Time(), FStartTime, false);
        s += GetLangStr(8532) + QStringLiteral(": ") + times.join(QStringLiteral(", ")) + TaskCRLF;
    }
    const QString rule = RuleText();
    if (!rule.isEmpty()) s += rule + TaskCRLF;
    // A new event that has no participant list in memory isn't asked for one.
    if (GetIsStored() || HasParticipants()) {
        TParticipantList& participants = Participants();
        if (participants.Count() > 0) {
            const QString organizer = OrganizerName();
            if (!organizer.isEmpty()) s += GetLangStr(6133) + QLatin1Char(' ') + organizer + TaskCRLF;
            s += GetLangStr(6132) + QLatin1Char(' ') + participants.AsTextList(true).trimmed();
        }
    }
    return s;
}

QString TTask::GetFullText() {
    QString s = FSubject + TaskCRLF + TaskCRLF;
    s += GetLangStr(1918) + QStringLiteral(": ") + DateTimeToStr(FStartTime) + TaskCRLF;
    // An all-day event stores the exclusive end, so its printed last day is one less: an end of
    // day 103 appears as day 102.
    s += GetLangStr(833) + QStringLiteral(": ") +
         DateTimeToStr(FAllDay ? TDateTime(FEndTime.Value() - 1.0) : FEndTime) + TaskCRLF + TaskCRLF;
    s += DetailLines();
    // Trimming before the text is added keeps the gap at one blank line even when there are no
    // detail lines.
    s = s.trimmed() + TaskCRLF + TaskCRLF + FText + TaskCRLF + GetTags();
    return s.trimmed();
}

QString TTask::GetHintText() {
    QString s = FSubject + TaskCRLF + TaskCRLF + GetTimeStr() + TaskCRLF + TaskCRLF + DetailLines();
    s = s.trimmed() + TaskCRLF + TaskCRLF + FText;
    return s.trimmed();
}

// --- Copies --------------------------------------------------------------------------------

void TTask::Assign(const TBaseTask& BaseTask, bool FullCopy) {
    // A full copy goes ahead even into a read-only event; the partial one, which acts like an
    // edit, does nothing there.
    if (GetNetworkReadOnly() && !FullCopy) return;
    const auto* source = dynamic_cast<const TTask*>(&BaseTask);
    if (source == this) return;
    if (source) {
        FExclusive = source->FExclusive;
        FAllDay = source->GetAllDay();
        FidContact = source->FidContact;
        FidField = source->FidField;
        FGoogleMeeting = source->FGoogleMeeting;
        // An occurrence does not take its own master's rule.
        if (FullCopy || GetidParent() != source->idItem()) FRepeatInfo->Assign(*source->FRepeatInfo);
    }
    TBaseTask::Assign(BaseTask, FullCopy);
    // A partial copy leaves the target's own role in its series alone.
    if (FullCopy && source) FRepeating = source->Repeating();
}

void TTask::AssignOccurrence(TTask& Master) {
    // Fields are written directly rather than through the setters, which would stamp the new
    // occurrence and mark it as changed. The series identifier, the repeating state and the rule
    // aren't copied; they are the caller's to set.
    FExclusive = Master.FExclusive;
    FAllDay = Master.FAllDay;
    FidContact = Master.FidContact;
    FidField = Master.FidField;
    FGoogleMeeting = Master.FGoogleMeeting;
    FSubject = Master.FSubject;
    FSubjectHTML = Master.GetSubjectHTML();
    // The text above came through the accessor, so it is flagged as having its links loaded and
    // isn't processed a second time. The same holds for the body below.
    FSubjectHTMLLinksLoaded = true;
    FText = Master.FText;
    FTextHTML = Master.TextHTML();
    FTextHTMLLinksLoaded = true;
    FStartTime = Master.FStartTime;
    FEndTime = Master.FEndTime;
    FLocation = Master.FLocation;
    FPriority = Master.FPriority;
    FCompletion = Master.FCompletion;
    FCompleted = Master.FCompleted;
    if (Master.FCategory->idCategory() != 0) {
        // Without taking the callback off, copying the category would run CategoryChanged on the
        // new occurrence and touch the master.
        auto changed = std::move(FCategory->OnChanged);
        FCategory->OnChanged = nullptr;
        FCategory->Assign(Master.FCategory.get(), false);
        FCategory->OnChanged = std::move(changed);
    }
    // A new event's reminder is empty already.
    if (!Master.FReminder->Time().IsEmpty()) FReminder->Assign(*Master.FReminder, false);
    if (Master.HasReminders() && Master.Reminders().Count() > 0) {
        FReminders = std::make_unique<TReminderList>(this);
        FReminders->Assign(Master.Reminders(), false);
        // Marked modified so that the copied reminders count as unsaved for the new occurrence.
        // The participants below need the same.
        FReminders->SetModified(true);
    }
    if (Master.HasParticipants() && Master.Participants().Count() > 0) {
        FParticipants = std::make_unique<TParticipantList>(this);
        FParticipants->Assign(Master.Participants(), false);
        FOrganizerName = Master.FOrganizerName;
        FOrganizerEMail = Master.FOrganizerEMail;
        FOrganizerCancelled = Master.FOrganizerCancelled;
        FParticipants->SetModified(true);
    }
    // The master's attached links (read once by the series' writer).
    if (Master.HasNonTextLinks() && Master.GetNonTextLinks().Count() > 0)
        GetNonTextLinks().Assign(Master.GetNonTextLinks(), false);
    FidCalendar = Master.FidCalendar;
    // Resolved again from the identifier when needed, rather than sharing the master's pointer.
    FCalendar = nullptr;
    FFields = Master.FFields;
    FFieldsHTML = Master.FFieldsHTML;
    FFieldsText = Master.FFieldsText;
    FReadAccess = Master.FReadAccess;
    FWriteAccess = Master.FWriteAccess;
    FTags = Master.FTags;
    FModified = true;
}

void TTask::Assign(const TTemplate& Template) {
    Assign(Template.Text().join(QLatin1Char('\n')));
}

void TTask::Assign(const QString& TemplateText) {
    const TTaskTemplateValues t(TemplateText);
    const double today = TDateTime::Today().Value();
    // Times.
    if (t.Has(QStringLiteral("StartTime"))) {
        // StartTime counts minutes from today's midnight: 570 gives today at 9:30.
        SetStartTime(TDateTime(today + t.Int(QStringLiteral("StartTime")) / 1440.0));
        if (t.Has(QStringLiteral("Duration"))) {
            const double end = FStartTime.Value() + t.Int(QStringLiteral("Duration")) / 1440.0;
            // Minutes are whole: a time of day below half a minute is none.
            const double frac = end - std::floor(end + TaskOneMSec);
            if (std::fabs(frac) * 1440.0 >= 0.5)
                SetEndTime(TDateTime(end));
            else
                SetEndTime(TDateTime(std::floor(end + TaskOneMSec) - 1.0));
        }
        const auto atMidnight = [](TDateTime d) { return d.Value() == std::floor(d.Value()); };
        const bool allDay = t.Has(QStringLiteral("AllDay"))
                                ? t.Value(QStringLiteral("AllDay")).trimmed() == QLatin1String("1")
                                : atMidnight(FStartTime) && atMidnight(FEndTime);
        if (allDay) {
            SetEndTime(TDateTime(FEndTime.Value() - 1.0));
            SetAllDay(true);
        }
    }
    // 2.–4. Texts and priority.
    if (t.Has(QStringLiteral("Title"))) SetTitleHTML(t.Value(QStringLiteral("Title")));
    if (t.Has(QStringLiteral("Text")))
        SetTextHTML(t.Value(QStringLiteral("Text")).replace(QStringLiteral("<br>"), TaskCRLF));
    if (t.Has(QStringLiteral("Priority"))) SetPriority(t.Int(QStringLiteral("Priority")));
    // 5.–6. Access; on a server the defaults for new items follow.
    const int status = t.Int(QStringLiteral("Status"));
    if (status < 2) {
        SetStatus(status == 1 ? isPrivate : isPublic);
        if (!ExtractDBServer(DB().DatabaseName()).isEmpty()) {
            const bool readOnly = t.Bool(QStringLiteral("StatusReadOnly"));
            DB().SetNewItemAccess(FReadAccess, readOnly ? 0 : FReadAccess);
        }
    }
    SetStatusReadOnly(t.Bool(QStringLiteral("StatusReadOnly")));
    // 7.–11.
    if (t.Has(QStringLiteral("Location"))) SetLocation(t.Value(QStringLiteral("Location")));
    if (t.Has(QStringLiteral("Category"))) {
        TCategoryList categories(DB());
        categories.Load(CategoryTypeBit(ctCategory));
        // An identifier that no longer exists leaves the event's category alone.
        if (const TCategory* found = categories.FindCategory(t.Int(QStringLiteral("Category")))) {
            if (found->idCategory() != FCategory->idCategory() && !GetNetworkReadOnly()) {
                DoBeforeChange();
                FCategory->Assign(found, true);
                Stamp();
            }
        }
    }
    // Without the key the completion becomes -1, none, and not 0 percent.
    SetCompletion(t.Int(QStringLiteral("Completion"), -1));
    SetExclusive(t.Bool(QStringLiteral("Exclusive")));
    if (t.Has(QStringLiteral("Calendar"))) SetidCalendar(t.Int(QStringLiteral("Calendar")));
    // Reminders.
    TReminderList& reminders = Reminders();
    // The event's earlier reminders go even when the template brings none.
    reminders.Clear();
    reminders.SetModified(true);
    FReminder->Reset();
    FReminder->SetModified(true);
    if (!FStartTime.IsEmpty() || !FEndTime.IsEmpty()) {
        for (;;) {
            // The number of reminders made so far picks the next key: "Reminder", then
            // "Reminder1", "Reminder2". The first missing key ends the loop, so entries after a
            // gap aren't read.
            const QString key = reminders.Count() == 0 ? QStringLiteral("Reminder")
                                                       : QStringLiteral("Reminder%1").arg(reminders.Count());
            if (!t.Has(key)) break;
            TReminder* r = reminders.AddNew();
            // Minutes before the start: 15 for an event at 9:30 gives 9:15. This is why the times
            // have to be set earlier in this method.
            r->SetTime(TDateTime(FStartTime.Value() - t.Int(key) / 1440.0));
            r->SetSoundType(qint8(t.Int(key + QStringLiteral(".SoundType"))));
            r->SetSoundFile(t.Value(key + QStringLiteral(".SoundFile")));
            r->SetMessageType(qint8(t.Int(key + QStringLiteral(".MessageType"))));
            r->SetMessageText(t.Value(key + QStringLiteral(".MessageText")));
            r->SetRunProgram(t.Value(key + QStringLiteral(".RunProgram")));
        }
        // The single reminder mirrors the first one of the list, as DetailLines tests it before it
        // walks the list.
        if (reminders.Count() > 0) FReminder->Assign(*reminders.Get(0), false);
    }
    Stamp();
    // The rule.
    TTaskRepeatInfo& rule = *FRepeatInfo;
    // A template without a repeat type therefore leaves the event with an empty rule.
    rule.Reset();
    if (t.Has(QStringLiteral("RepeatInfo.RepeatType"))) {
        rule.SetStartDate(TDateTime(double(t.Int(QStringLiteral("RepeatInfo.StartDate")))));
        rule.SetRepeatType(TRepeatType(quint8(t.Int(QStringLiteral("RepeatInfo.RepeatType")))));
        const auto endType = TRepeatEndType(quint8(t.Int(QStringLiteral("RepeatInfo.RepeatEndType"))));
        rule.SetRepeatEndType(endType);
        // The count and the end date are taken over when the end type uses them, so a leftover
        // value in the template has no effect.
        if (endType == retOccurrence) rule.SetOccurCount(t.Int(QStringLiteral("RepeatInfo.OccurCount")));
        if (endType == retDate)
            rule.SetEndDate(TDateTime(double(t.Int(QStringLiteral("RepeatInfo.EndDate")))));
        rule.SetNumber(quint8(t.Int(QStringLiteral("RepeatInfo.Number"))));
        rule.SetDay(quint8(t.Int(QStringLiteral("RepeatInfo.Day"))));
        rule.SetWeekMask(quint8(t.Int(QStringLiteral("RepeatInfo.WeekMask"))));
        rule.SetWeekNumber(quint8(t.Int(QStringLiteral("RepeatInfo.WeekNumber"))));
        rule.SetWeekDay(quint8(t.Int(QStringLiteral("RepeatInfo.WeekDay"))));
        rule.SetMonth(quint8(t.Int(QStringLiteral("RepeatInfo.Month"))));
        rule.Regenerate = t.Int(QStringLiteral("RepeatInfo.Regenerate"));
        // Has to follow the settings above, from which the dates are worked out.
        rule.CalcDates();
    }
    // Tags last.
    if (t.Has(QStringLiteral("Tags"))) SetTags(t.Value(QStringLiteral("Tags")));
}

// --- Rows ----------------------------------------------------------------------------------

void TTask::LoadFromSQL(TSQL& Query) {
    // Fields are read by position, so the order must agree with the list's FLoadFields, which the
    // list's select statements use. The members are filled directly, since setters would mark the
    // event as modified.
    SetidItem(Query.Fields(0).AsInt64());
    FidParent = Query.Fields(1).AsInt64();
    FParent = nullptr;
    FCreated = Query.Fields(2).AsDateTime();
    FLastChanged = Query.Fields(3).AsDateTime();
    FStartTime = Query.Fields(4).AsDateTime();
    FEndTime = Query.Fields(5).AsDateTime();
    const QString title = ControlCharsToSpaces(Query.Fields(6).AsUTF8String());
    FSubjectHTML = title;
    FSubject = TagTextToPlain(title);
    FLocation = Query.Fields(7).AsUTF8String();
    // The two parts are joined as bytes and decoded once, which restores the text that StoreToSQL
    // split.
    FTextHTML = QString::fromUtf8(Query.Fields(8).AsRawByteString() + Query.Fields(21).AsRawByteString());
    FText = TagTextToPlain(FTextHTML);
    FPriority = qint8(qBound(-3, Query.Fields(9).AsInteger(), 3));
    FCompletion =
        Query.Fields(10).IsNull() ? qint8(-1) : qint8(qBound(-1, Query.Fields(10).AsInteger(), 100));
    FExclusive = Query.Fields(11).AsInteger() > 0;
    FRepeating = qint8(Query.Fields(12).AsInteger());
    FAllDay = Query.Fields(13).AsInteger() > 0;
    FCompleted = Query.Fields(14).AsDateTime();
    {
        // Reading the category is no change of it.
        auto changed = std::move(FCategory->OnChanged);
        FCategory->OnChanged = nullptr;
        LoadCategoryID(Query.Fields(15).AsInteger());
        FCategory->OnChanged = std::move(changed);
    }
    FidContact = Query.Fields(16).AsInt64();
    FidField = Query.Fields(17).AsInteger();
    FidEditor = Query.Fields(18).AsInteger();
    FReadAccess = quint64(Query.Fields(19).AsInt64());
    FWriteAccess = quint64(Query.Fields(20).AsInt64());
    FTags = Query.Fields(22).AsUTF8String();
    FIndex = Query.Fields(23).AsInteger();
    FidCalendar = Query.Fields(24).AsInteger();
    FGoogleMeeting = Query.Fields(25).AsUTF8String();
    // The row exists, so a later Store updates it instead of inserting.
    FKnownNew = false;
    LoadTaskDone(Query);
}

void TTask::StoreToSQL(TSQL& Query) {
    if (HasLinks()) GetLinks().Clear();
    const QByteArray text = EncodeLinks(TextHTML()).toUtf8();
    // The first part goes into Text and the rest into Text2. For a text of up to 2000 bytes the
    // second part is empty, and writing it still clears what a longer text left there.
    const qsizetype cut = TaskUTF8Cut(text, TaskTextSplit);
    auto& p = Query.Params();
    p[0].SetAsInt64(FidParent);
    p[1].SetAsDateTime(FCreated);
    p[2].SetAsDateTime(FLastChanged);
    p[3].SetAsDateTime(FStartTime);
    p[4].SetAsDateTime(FEndTime);
    p[5].SetAsUTF8String(EncodeLinks(GetSubjectHTML()));
    p[6].SetAsUTF8String(FLocation);
    p[7].SetAsRawByteString(text.left(cut));
    p[8].SetAsInteger(FPriority);
    p[9].SetAsInteger(FCategory->idCategory());
    p[10].SetAsInteger(FCompletion);
    p[11].SetAsInteger(FExclusive ? 1 : 0);
    p[12].SetAsInteger(FRepeating);
    p[13].SetAsInteger(FAllDay ? 1 : 0);
    p[14].SetAsDateTime(FCompleted);
    p[15].SetAsInt64(FidContact);
    p[16].SetAsInteger(FidField);
    // The unsigned mask goes through a signed 64-bit column; the casts here and in LoadFromSQL
    // keep the bits unchanged.
    p[17].SetAsInt64(qint64(FReadAccess));
    p[18].SetAsInt64(qint64(FWriteAccess));
    p[19].SetAsRawByteString(text.mid(cut));
    p[20].SetAsUTF8String(FTags);
    p[21].SetAsInteger(FidCalendar);
    p[22].SetAsUTF8String(FGoogleMeeting);
    p[23].SetAsInt64(FidItem);
    Query.ExecQuery();
    // Cleared before the transaction is committed, so a caller needs to put the flag back if a
    // later step fails, as Store does.
    FModified = false;
}

void TTask::StoreUserDataToSQL(TSQL& Query) {
    Query.Params()[0].SetAsInteger(FIndex);
    Query.Params()[1].SetAsInt64(FidItem);
    Query.ExecQuery();
    FUserDataModified = false;
}

void TTask::Store(bool InTransaction) {
    // Changed reminders or participants are enough to store the event, even if its own row needs
    // no writing.
    const bool partsModified =
        (FReminders && FReminders->Modified()) || (FParticipants && FParticipants->Modified());
    if (!FModified && !FUserDataModified && !partsModified) return;
    // A text too long for its column is refused before anything is written.
    if (FModified) CheckTaskTextColumns(*this);
    // May assign the default calendar and thereby set FModified, so it has to run before the flags
    // below are read.
    GetidCalendar();
    TDB& db = DB();
    // A store of its own inside an AI tool call is refused before anything
    // is recorded or announced.
    if (!InTransaction) db.CheckAICall();
    // The state is copied before DoStore and the writes change it; the catch block restores it, so
    // a failed store can be tried again, as an insert if it was one.
    const qint64 freshID = FFreshID;
    const bool isNew = FModified && (FKnownNew || !GetIsStored());
    const bool wasModified = FModified;
    const bool wasUserModified = FUserDataModified;
    const bool storedBefore = FIsStored;
    if (isNew) FIsStored = false;
    DoStore();
    try {
        TWriteTransaction tr(db);
        if (FModified) {
            StoreToSQL(*db.PrepareWriteSQL(1, isNew ? TaskInsertSQL : TaskUpdateSQL));
            StoreLinks(isNew);
        }
        if (FUserDataModified) {
            TSQL& update = *db.PrepareWriteSQL(1, TaskUserUpdateSQL);
            StoreUserDataToSQL(update);
            // No row updated means that this user has no entry for the event yet, so the same
            // values are inserted.
            if (update.RowsAffected() == 0) StoreUserDataToSQL(*db.PrepareWriteSQL(1, TaskUserInsertSQL));
        }
        // Once the reminder list has been loaded it is the one to store; otherwise the single
        // reminder stands for it.
        if (FReminders)
            FReminders->Store(true);
        else
            FReminder->Store(true);
        if (FParticipants) FParticipants->Store(true);
        if (HasAttachments()) GetAttachments().Store(true);
        // Asked before Commit, while the transaction is still open. Inside a caller's transaction
        // the back links aren't updated here, because the rows aren't final yet.
        const bool own = tr.Owner();
        tr.Commit();
        if (own) UpdateBackLinks();
    } catch (...) {
        // The item stays dirty; a transaction of its own is rolled back so
        // that nothing half-written becomes visible.
        FModified = wasModified;
        FUserDataModified = wasUserModified;
        FIsStored = storedBefore;
        FFreshID = freshID;
        throw;
    }
    FKnownNew = false;
    FSubjectOrig = FSubject;
}

// --- Records -------------------------------------------------------------------------------

void TTask::StoreToStream(TMemoryStream& Stream) {
    TBaseTask::StoreToStream(Stream);
    // The rule is read on demand; without this a master whose rule was never used would write an
    // empty one.
    if (FidParent == FidItem && FRepeating != 0 && FRepeatInfo->StartDate().IsEmpty()) FRepeatInfo->Load();
    // The order and width of these values are the record's format. Both passes of LoadFromStream
    // have to change along with it.
    TaskWriteByte(Stream, FExclusive ? 1 : 0);
    TaskWriteByte(Stream, FRepeating);
    TaskWriteByte(Stream, FAllDay ? 1 : 0);
    Stream.WriteInt64(FidContact);
    Stream.WriteInt32(FidField);
    FRepeatInfo->StoreToStream(Stream);
    Stream.WriteInt32(FidCalendar);
    WriteStringToStream(Stream, FGoogleMeeting);
}

void TTask::LoadFromStream(TMemoryStream& Stream) {
    // A first pass over a copy into a stand-in: a damaged record raises
    // before anything of this event changes.
    {
        TTaskList probeList(DB());
        TTask* probe = probeList.AddNew();
        TMemoryStream copy(Stream.Data());
        // The copy starts at the same position, while the original stream stays where it is for
        // the real pass.
        copy.SetPosition(Stream.Position());
        probe->TBaseTask::LoadFromStream(copy);
        // These reads mirror the real ones further down, value for value; their results are
        // dropped, as the aim is to hit the end or a damaged part here.
        TaskReadByte(copy);
        TaskReadByte(copy);
        TaskReadByte(copy);
        copy.ReadInt64();
        copy.ReadInt32();
        probe->FRepeatInfo->LoadFromStream(copy);
        copy.ReadInt32();
        ReadStringFromStream(copy);
    }
    const qint64 own = FidItem;
    TBaseTask::LoadFromStream(Stream);
    // The record brings the identifier of the event it was written from; this event keeps its own
    // and takes over the content.
    SetidItem(own);
    FExclusive = TaskReadByte(Stream) != 0;
    FRepeating = TaskReadByte(Stream);
    FAllDay = TaskReadByte(Stream) != 0;
    FidContact = Stream.ReadInt64();
    FidField = Stream.ReadInt32();
    FRepeatInfo->LoadFromStream(Stream);
    FidCalendar = Stream.ReadInt32();
    FCalendar = nullptr;
    FGoogleMeeting = ReadStringFromStream(Stream);
    FKnownNew = false;
    // The content exists in memory alone until it is stored.
    FModified = true;
}

// --- Images and order ----------------------------------------------------------------------

int TTask::GetRepeatImageIndex(TSeriesEndDateCache& Cache) {
    if (Repeating() == 1)
        return RepeatIconIndex(GetCachedSeriesEndDate(*this, Cache).Value(), FStartTime.Value());
    return ::GetRepeatImageIndex(*this);
}

qint32 TTask::GetNewIndex() {
    TTaskList events(DB());
    // Private events take part, or the new index could equal the index of one that wasn't loaded.
    events.SetLoadPrivate(true);
    events.LoadTimeInterval(FStartTime, FEndTime, ItemTypeSetOf(itTask));
    // Starts below every usual index, so an event with index 0 leads to 1, while an interval
    // without events gives 0.
    qint32 highest = -1;
    for (qsizetype i = 0; i < events.Count(); ++i)
        highest = std::max(highest, events.Get(i)->Index());
    return events.IsEmpty() ? 0 : highest + 1;
}

// --- TTaskList -----------------------------------------------------------------------------

TTaskList::TTaskList(TDB& DB, bool Deleted) : TBaseTaskList(DB, itTask) {
    // A list shows either live events or trashed ones, never both: the loading methods add this
    // condition through WhereSelection.
    FSelectStr = Deleted ? QStringLiteral("Status=1") : QStringLiteral("Status=0");
    SetKind(itTask, [](TBaseTaskList& list, bool loading) -> std::unique_ptr<TBaseTask> {
        if (loading) return std::make_unique<TTask>(list, TVexaItem::TForLoading{});
        return std::make_unique<TTask>(list);
    });
}

TTask* TTaskList::AddNew() {
    // The cast holds because the factory set in the constructor makes a TTask for this kind.
    return static_cast<TTask*>(TBaseTaskList::AddNew(itTask));
}

TBaseTask* TTaskList::AddNew(TItemType ItemType) {
    // Any kind other than a to-do yields an event.
    if (ItemType == itToDo) return TBaseTaskList::AddNew(ItemType);
    return AddNew();
}

void TTaskList::SetDefaultidAccount(qint32 Value) {
    if (Value == FDefaultidAccount) return;
    FDefaultidAccount = Value;
    // The default calendar depends on the account, so both it and its access mask are dropped and
    // looked up again on the next use.
    FDefaultidCalendar = 0;
    FDefaultCalendarAccess = 0;
}

qint32 TTaskList::DefaultidCalendar() {
    if (FDefaultidCalendar == 0)
        SetDefaultidCalendar(GetDefaultCalendar(*FDB, FDefaultidAccount, FDB->InTransaction(1), true));
    return FDefaultidCalendar;
}

void TTaskList::SetDefaultidCalendar(qint32 Value) {
    if (Value == FDefaultidCalendar) return;
    FDefaultidCalendar = Value;
    // Identifier and mask are set together, since CalendarReadAccess returns this mask whenever it
    // is asked for the default calendar.
    FDefaultCalendarAccess = quint64(FDB->ReadFieldAsInt64(TaskCalendarAccessSQL, Value));
}

qint32 TTaskList::ToDosidCalendar() {
    if (FToDosidCalendar == 0) FToDosidCalendar = GetToDosCalendar(*FDB, FDB->InTransaction(1));
    return FToDosidCalendar;
}

quint64 TTaskList::CalendarReadAccess(qint32 idCalendar) {
    // Two answers are remembered, that of the default calendar and that of the last other one, so
    // a run of events in one calendar costs a single query. Identifier 0 isn't served from memory,
    // as it is also the initial "nothing remembered" value.
    if (idCalendar != 0 && idCalendar == FDefaultidCalendar) return FDefaultCalendarAccess;
    if (idCalendar == 0 || idCalendar != FLastidCalendar) {
        FLastCalendarAccess = quint64(FDB->ReadFieldAsInt64(TaskCalendarAccessSQL, idCalendar));
        FLastidCalendar = idCalendar;
    }
    return FLastCalendarAccess;
}

namespace {

// A moment as a number that orders as the database orders timestamps: a
// value before 1899 keeps its day and counts its time forward from it.
double TaskListMomentKey(TDateTime Value) {
    const double v = Value.Value();
    if (v >= 0) return v;
    // Before day 0 the fraction still counts forward from midnight: -1.25 is 6:00 and -1.75 is
    // 18:00 of the same day. They become -0.75 and -0.25 here, so 6:00 sorts first, which the raw
    // values would reverse.
    const double day = std::trunc(v);
    return day + (day - v);
}

} // namespace

void TTaskList::SortByTimes(qsizetype First) {
    // Just the rows from First on are ordered, so events that were in the list before keep their
    // places.
    const qsizetype n = Count() - First;
    if (n < 2) return;
    struct TKey {
        double Start;
        double End;
    };
    std::vector<TKey> keys(static_cast<size_t>(n));
    std::vector<qsizetype> order(static_cast<size_t>(n));
    bool sorted = true;
    for (qsizetype i = 0; i < n; ++i) {
        const TTask* task = Get(First + i);
        keys[size_t(i)] = {TaskListMomentKey(task->StartTime()), TaskListMomentKey(task->EndTime())};
        order[size_t(i)] = i;
        if (i > 0) {
            const TKey& a = keys[size_t(i - 1)];
            const TKey& b = keys[size_t(i)];
            if (b.Start < a.Start || (b.Start == a.Start && b.End < a.End)) sorted = false;
        }
    }
    // Rows that already arrive in order cost one pass and no exchanges.
    if (sorted) return;
    // Works on positions and ready-made keys rather than on the events; being stable, it leaves
    // events with equal times in the order in which they were read.
    std::stable_sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) {
        const TKey& x = keys[size_t(a)];
        const TKey& y = keys[size_t(b)];
        return x.Start < y.Start || (x.Start == y.Start && x.End < y.End);
    });
    // The positions are relative to First, hence the offset on both sides of the exchange.
    ViewApplyOrder(order, [this, First](qsizetype a, qsizetype b) { Exchange(First + a, First + b); });
}

void TTaskList::LoadWhere(const QString& Condition, const std::function<void(TSQL&)>& Bind, bool ClearFirst) {
    if (ClearFirst) Clear();
    // Ordered here, not by the statement: the database would sort whole
    // rows of the full view, each as wide as all of its text columns can be.
    const qsizetype first = Count();
    TSQL& q = *FDB->PrepareReadSQL(QStringLiteral("select %1 from %2 where %3")
                                       .arg(FLoadFields, FLoadTable, WhereSelection(Condition)));
    // Parameters have to be bound between preparing and running the statement.
    if (Bind) Bind(q);
    q.ExecQuery();
    LoadFromSQL(q);
    SortByTimes(first);
}

void TTaskList::LoadAccount(qint32 idAccount, TDateTime FromTime, TDateTime ToTime) {
    Clear();
    SetDefaultidAccount(idAccount);
    const QString inAccount =
        QStringLiteral("Calendar in(select idCalendar from CalendarEditView where idAccount=");
    // Both limits are needed for the interval; if either is empty, the whole account is loaded.
    if (!FromTime.IsEmpty() && !ToTime.IsEmpty()) {
        // Finds events that overlap the interval: one that ends exactly at FromTime is left out,
        // unless it has no length and lies on that moment. FromTime is therefore bound twice. The
        // list was cleared above, so LoadWhere doesn't do it again.
        LoadWhere(
            QStringLiteral("(EndTime>:P0 or EndTime=:P1 and EndTime=StartTime) and StartTime<:P2 and ") +
                inAccount + QStringLiteral(":P3)"),
            [&](TSQL& q) {
                q.Params()[0].SetAsDateTime(FromTime);
                q.Params()[1].SetAsDateTime(FromTime);
                q.Params()[2].SetAsDateTime(ToTime);
                q.Params()[3].SetAsInteger(idAccount);
            },
            false);
    } else {
        LoadWhere(
            inAccount + QStringLiteral(":P0)"), [&](TSQL& q) { q.Params()[0].SetAsInteger(idAccount); },
            false);
    }
}

void TTaskList::LoadCalendar(qint32 idCalendar) {
    LoadWhere(
        QStringLiteral("Calendar=:P0"), [&](TSQL& q) { q.Params()[0].SetAsInteger(idCalendar); }, true);
}

void TTaskList::LoadExclusive(qint32 idCalendar) {
    LoadWhere(
        QStringLiteral("Calendar=:P0 and Exclusive>0"),
        [&](TSQL& q) { q.Params()[0].SetAsInteger(idCalendar); }, true);
}

void TTaskList::LoadForContactField(qint64 idContact, qint32 idField) {
    LoadWhere(
        QStringLiteral("idField=:P0 and idContact=:P1"),
        [&](TSQL& q) {
            q.Params()[0].SetAsInteger(idField);
            q.Params()[1].SetAsInt64(idContact);
        },
        true);
}

void TTaskList::LoadSerie(qint64 idParent) {
    // Adds the series to what the list already holds, unlike the calendar and contact loaders,
    // which clear it first.
    LoadWhere(
        QStringLiteral("idParent=:P0"), [&](TSQL& q) { q.Params()[0].SetAsInt64(idParent); }, false);
}

void TTaskList::LoadRepeating(bool DeleteChild) {
    std::set<qint64> masters;
    // Runs backwards because Delete shortens the list.
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        TTask* task = Get(i);
        const qint64 parent = task->idParent();
        if (parent == 0) continue;
        // Collected before the occurrence may be deleted. Occurrences changed by themselves don't
        // ask for their master, and the set takes each master once however many occurrences name
        // it.
        if (task->Repeating() != 2 && !FindItem(parent)) masters.insert(parent);
        if (DeleteChild && parent != task->idItem()) Delete(i);
    }
    if (masters.empty()) return;
    const QList<qint64> ids(masters.begin(), masters.end());
    // The identifiers are split into several IN lists, as the database limits the length of one.
    // The masters are added at the end without sorting.
    for (const QString& in : ItemIDChunks(ids)) {
        TSQL& q = *FDB->ExecReadSQL(
            QStringLiteral("select %1 from %2 where %3")
                .arg(FLoadFields, FLoadTable, WhereSelection(QStringLiteral("idTask in(%1)").arg(in))));
        LoadFromSQL(q);
    }
}

void TTaskList::Store(bool InTransaction, bool ShowStatus) {
    if (IsEmpty()) return;
    if (ShowStatus) SetStatusText(GetLangStr(1002));
    // One transaction around all events: if one fails, the exception leaves before the commit
    // below.
    TWriteTransaction tr(*FDB);
    // By index, the count read again: a store may append to the list.
    for (qsizetype i = 0; i < Count(); ++i) {
        Get(i)->Store(true);
        if (ShowStatus) SetStatusPos(int(i), int(Count() - 1));
    }
    tr.Commit();
}

void TTaskList::DeleteItems(const QString& IDs, bool ToTrash, bool InTransaction) {
    if (IDs.trimmed().isEmpty()) return;
    const bool trash = ToTrash && Settings::Trash::Enabled.Get();
    TWriteTransaction tr(*FDB);
    for (const qint64 id : ParseItemIDs(IDs)) {
        const qsizetype at = IndexOfItem(id);
        // Identifiers that aren't in this list are skipped without an error.
        if (at < 0) continue;
        DeleteTask(Get(at), false, trash, true);
        // Looked up again because announcing the deletion may already have taken the event out of
        // the list, which would make the old index point at another one.
        const qsizetype still = IndexOfItem(id);
        if (still >= 0) Delete(still);
    }
    tr.Commit();
}

void TTaskList::DeleteTasks(const QString& IDs, bool ToTrash) {
    if (IDs.trimmed().isEmpty()) return;
    TWriteTransaction tr(*FDB);
    for (const qint64 id : ParseItemIDs(IDs))
        if (auto* task = static_cast<TTask*>(FindItem(id))) DeleteTask(task, false, ToTrash, true);
    tr.Commit();
}

// --- Deleting and restoring ----------------------------------------------------------------

void DeleteTaskEx(TTask* Task, int Mode, bool ToTrash, bool InTransaction) {
    if (!Task) return;
    // Comes first, so that a refused deletion isn't announced to the views.
    Task->CheckWritable();
    TVexaItemList& list = Task->List();
    TDB& db = Task->DB();
    const qint64 id = Task->idItem();
    const qint64 p = Task->idParent();
    TVexaItem* master = Task->GetParent();
    // The views let go of the events before the rows change.
    if (Mode == tdmSerie && master) {
        // For a whole series the announcement goes through the master alone.
        master->DoCancel();
        master->DoDelete();
    } else if (Mode == tdmFollowing && master) {
        const double start = Task->StartTime().Value();
        // Picks the loaded events of the same series from this start onwards, the same condition
        // that the statements below apply to the rows. The loop runs backwards because DoDelete
        // may shorten the list.
        for (qsizetype i = list.Count() - 1; i >= 0; --i) {
            auto* item = dynamic_cast<TTask*>(list.Get(i));
            if (!item || item->idParent() != p || item->StartTime().Value() < start) continue;
            if (item->StartTime().Value() == start) item->DoCancel();
            item->DoDelete();
        }
    } else {
        Task->DoCancel();
        Task->DoDelete();
    }
    const bool trash = ToTrash && Settings::Trash::Enabled.Get();
    TWriteTransaction tr(db);
    // Deleting just the master would leave the series without the row that carries its rule, so
    // the earliest live occurrence takes over. With master 10 and occurrences 11 and 12, all three
    // rows get idParent 11, the rule moves to 11, and row 10 is then deleted or trashed as usual.
    if (p == id && Mode == tdmThis) {
        // The next live occurrence is read in the write transaction
        // itself, which sees its own changes: no commit of a transaction
        // the caller may hold.
        TSQL& next = *db.PrepareWriteSQL(
            1, QStringLiteral("select first 1 idTask from TaskEditView where idParent=:P0 and Status=0 and "
                              "idTask<>idParent order by StartTime"));
        next.Params()[0].SetAsInt64(id);
        next.ExecQuery();
        // 0 means that the master was the last live event of its series, and nothing has to move.
        const qint64 n = next.Eof() ? 0 : next.Fields(0).AsInt64();
        next.Close();
        if (n != 0) {
            TSQL& moveSerie = *db.PrepareWriteSQL(
                1, QStringLiteral("update TaskEditView set idParent=:P0,LastChanged=current_timestamp "
                                  "where idParent=:P1"));
            moveSerie.Params()[0].SetAsInt64(n);
            moveSerie.Params()[1].SetAsInt64(id);
            moveSerie.ExecQuery();
            // A rule the new master may have of its own goes first, so that moving the old one
            // can't give it two.
            db.ExecWriteSQL(1, QStringLiteral("delete from RepeatInfo where idTask=:P0"), n, true);
            TSQL& moveRule =
                *db.PrepareWriteSQL(1, QStringLiteral("update RepeatInfo set idTask=:P0 where idTask=:P1"));
            moveRule.Params()[0].SetAsInt64(n);
            moveRule.Params()[1].SetAsInt64(id);
            moveRule.ExecQuery();
        }
    }
    const double start = Task->StartTime().Value();
    if (trash) {
        // The calendar's name is kept in the trashed row, so it can still be shown after the
        // calendar is gone.
        const QString path = Task->GetPath();
        const QString head =
            QStringLiteral("update TaskEditView set Status=1,Deleted=current_timestamp,Path=:P0 ");
        TSQL* sql;
        if (p != 0 && Mode == tdmSerie) {
            sql = db.PrepareWriteSQL(1, head + QStringLiteral("where idParent=:P1"));
            sql->Params()[1].SetAsInt64(p);
        } else if (p != 0 && Mode == tdmFollowing) {
            sql = db.PrepareWriteSQL(1, head + QStringLiteral("where idParent=:P1 and StartTime>=:P2"));
            sql->Params()[1].SetAsInt64(p);
            sql->Params()[2].SetAsDateTime(TDateTime(start));
        } else {
            sql = db.PrepareWriteSQL(1, head + QStringLiteral("where idTask=:P1"));
            sql->Params()[1].SetAsInt64(id);
        }
        // The path is parameter 0 in all three statements, which is why it can be bound once after
        // the choice; it is cut to 200 characters.
        sql->Params()[0].SetAsUTF8String(path.left(200));
        sql->ExecQuery();
    } else if (p != 0 && Mode == tdmSerie) {
        db.ExecWriteSQL(1, QStringLiteral("delete from TaskEditView where idParent=:P0"), p, true);
    } else if (p != 0 && Mode == tdmFollowing) {
        TSQL& sql = *db.PrepareWriteSQL(
            1, QStringLiteral("delete from TaskEditView where idParent=:P0 and StartTime>=:P1"));
        sql.Params()[0].SetAsInt64(p);
        sql.Params()[1].SetAsDateTime(TDateTime(start));
        sql.ExecQuery();
    } else {
        db.ExecWriteSQL(1, QStringLiteral("delete from TaskEditView where idTask=:P0"), id, true);
    }
    // The remaining series has changed, so its master gets a new change time. When the whole
    // series goes, or the master itself was deleted, there is nothing to touch.
    if (p != 0 && p != id && Mode != tdmSerie) TouchItem(db, p, true);
    tr.Commit();
}

void DeleteTask(TTask* Task, bool WithSerie, bool ToTrash, bool InTransaction) {
    DeleteTaskEx(Task, WithSerie ? tdmSerie : tdmThis, ToTrash, InTransaction);
}

void DeleteTasks(TDB& DB, const QString& IDs, bool ToTrash) {
    if (IDs.trimmed().isEmpty()) return;
    TTaskList list(DB);
    list.Load(IDs);
    if (list.IsEmpty()) return;
    // Masters behind the other events.
    for (qsizetype i = list.Count() - 2; i >= 0; --i) {
        TTask* task = list.Get(i);
        if (task->idParent() == task->idItem()) list.Add(list.Extract(task));
    }
    TWriteTransaction tr(DB);
    for (qsizetype i = 0; i < list.Count(); ++i)
        DeleteTask(list.Get(i), false, ToTrash, true);
    tr.Commit();
}

void RestoreTasks(TDB& DB, const QString& IDs, qint32 idCalendar) {
    if (IDs.trimmed().isEmpty()) return;
    // 0 stands for the default calendar.
    if (idCalendar == 0) idCalendar = GetDefaultCalendar(DB, 0, false, true);
    TWriteTransaction tr(DB);
    TSQL& restore = *DB.PrepareWriteSQL(
        1,
        QStringLiteral("update TaskEditView set Status=0,Deleted=null where Status=1 and (idTask=:P0 or idParent=:P1)"));
    for (const qint64 id : ParseItemIDs(IDs)) {
        restore.Params()[0].SetAsInt64(id);
        // The identifier is matched against idParent too, so naming a master brings back its
        // trashed occurrences with it.
        restore.Params()[1].SetAsInt64(id);
        restore.ExecQuery();
    }
    // Events whose calendar has disappeared meanwhile would belong to none, so they move to
    // idCalendar. The condition covers all live events, not just those restored here.
    TSQL& move = *DB.PrepareWriteSQL(
        1, QStringLiteral("update TaskEditView set Calendar=:P0 where Status=0 and Calendar not in(select "
                          "idCalendar from CalendarEditView)"));
    move.Params()[0].SetAsInteger(idCalendar);
    move.ExecQuery();
    tr.Commit();
}

QString GetSerieChildIDs(TDB& DB, const QString& ParentIDs, bool All) {
    const QList<qint64> parents = ParseItemIDs(ParentIDs);
    QStringList ids;
    for (const QString& in : ItemIDChunks(parents)) {
        QString sql = QStringLiteral("select idTask from TaskEditView where idParent in(%1)").arg(in);
        // Leaves out occurrences changed by themselves, which have Repeating 2. A master names
        // itself as parent, so its own identifier can be in the result.
        if (!All) sql += QStringLiteral(" and Repeating=1");
        TSQL& q = *DB.ExecReadSQL(sql);
        while (!q.Eof()) {
            ids << QString::number(q.Fields(0).AsInt64());
            q.Next();
        }
        q.Close();
    }
    return ids.join(QLatin1Char(','));
}

void DeleteCategoryItems(TDB& DB, qint32 idCategory, bool ToTrash) {
    // The identifiers are gathered first and the list is gone before the deletion starts. Items
    // the login can't change are passed over rather than ending the whole operation with an error.
    QStringList ids;
    {
        TTaskList events(DB);
        events.Load(ItemTypeSetOf(itTask));
        for (qsizetype i = 0; i < events.Count(); ++i) {
            TTask* task = events.Get(i);
            if (task->Category().idCategory() == idCategory && !task->GetReadOnly())
                ids << QString::number(task->idItem());
        }
    }
    DeleteTasks(DB, ids.join(QLatin1Char(',')), ToTrash);
    // Emptied so that event identifiers don't reach the to-do deletion.
    ids.clear();
    {
        TToDoList toDos(DB);
        toDos.LoadAll();
        for (qsizetype i = 0; i < toDos.Count(); ++i) {
            TToDo* toDo = toDos.Get(i);
            if (toDo->Category().idCategory() == idCategory && !toDo->GetReadOnly())
                ids << QString::number(toDo->idItem());
        }
    }
    DeleteToDos(DB, ids.join(QLatin1Char(',')), ToTrash);
}

void PurgeFeedCategory(TDB& DB, qint32 idCategory) {
    TWriteTransaction tr(DB);
    // The items go before the category they refer to, and past the trash, for good.
    for (const char* sql : {"delete from TaskEditView where Category=:P0", "delete from ToDoEditView where Category=:P0",
                            "delete from Categories where idCategory=:P0"})
        DB.ExecWriteSQL(1, QLatin1String(sql), idCategory, true);
    tr.Commit();
}

void TrashCategoryEvents(TDB& DB, qint32 idCategory) {
    TWriteTransaction tr(DB);
    // Events already in the trash keep their original deletion time because of the Status
    // condition.
    DB.ExecWriteSQL(
        1, QStringLiteral("update TaskEditView set Status=1,Deleted=current_timestamp where Category=:P0 and Status=0"),
        idCategory, true);
    tr.Commit();
}

void PurgeSharedCalendarCategory(TDB& DB, qint64 idCategory) {
    TWriteTransaction tr(DB);
    // Works on the table Tasks itself and not on TaskEditView, so the view's own conditions don't
    // narrow the rows.
    DB.ExecWriteSQL(1, QStringLiteral("delete from Tasks where Category=:P0"), idCategory, true);
    DB.ExecWriteSQL(1, QStringLiteral("delete from Categories where idCategory=:P0"), idCategory, true);
    tr.Commit();
}

// --- Services ------------------------------------------------------------------------------

namespace {

QString TaskFullTextReader(TDB& DB, qint64 ID, qint64 /*SubID*/, bool Deleted) {
    // The flag chooses between the trash and the live events; an event that isn't on the chosen
    // side gives an empty text.
    TTaskList events(DB, Deleted);
    events.Load(QString::number(ID));
    return events.IsEmpty() ? QString() : events.Get(0)->GetFullText();
}

void TaskAnchorRenamed(TDB& DB, const std::vector<qint64>& IDs, const QString& AnchorLink,
                       const QString& OrigName, const QString& NewName) {
    QStringList ids;
    for (const qint64 id : IDs)
        ids << QString::number(id);
    TTaskList events(DB);
    events.Load(ids.join(QLatin1Char(',')));
    for (qsizetype i = 0; i < events.Count(); ++i) {
        TTask* task = events.Get(i);
        QString title = task->GetSubjectHTML();
        // The setter is called when the rewrite reports a change, so events without the link stay
        // unmodified and aren't stored below.
        if (RewriteAnchorLinksHTML(title, AnchorLink, OrigName, NewName)) task->SetTitleHTML(title);
        QString text = task->TextHTML();
        if (RewriteAnchorLinksHTML(text, AnchorLink, OrigName, NewName)) task->SetTextHTML(text);
        // Stored one by one without an outer transaction, so an error in one event doesn't undo
        // those already written.
        if (task->Modified()) task->Store(false);
    }
}

} // namespace

void InstallTaskServices() {
    // Lists of the base class have no factory of their own for events and get it from here, while
    // TTaskList sets the same one in its constructor. The loading flag chooses the constructor for
    // rows about to be read.
    TBaseTaskList::RegisterKind(itTask, [](TBaseTaskList& list, bool loading) -> std::unique_ptr<TBaseTask> {
        if (loading) return std::make_unique<TTask>(list, TVexaItem::TForLoading{});
        return std::make_unique<TTask>(list);
    });
    RegisterItemFullTextReader(itTask, TaskFullTextReader);
    RegisterAnchorRenameHandler(itTask, TaskAnchorRenamed);
}
