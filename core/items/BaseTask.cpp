/*
 * Implements what events and to-dos have in common, and the list that holds them. An item keeps
 * its subject, text and custom values both as plain text and as HTML; the setters update both
 * sides, and links in the HTML are resolved on first use. Reminders, participants and the calendar
 * are fetched when first asked for and dropped when the item is loaded from a query row. The list
 * makes items through one maker per kind, fills them from queries that pass through AppendRows,
 * then gives them their categories. Stream loading reads a whole record before it changes the item
 * or the list.
 */
#include "core/items/BaseTask.h"
#include "core/items/ItemIDList.h"

#include "core/db/DB.h"
#include "core/items/Calendar.h"
#include "core/items/Category.h"
#include "core/items/FieldData.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ItemTables.h"
#include "core/items/MemoryStream.h"
#include "core/items/Participant.h"
#include "core/items/Reminder.h"
#include "core/items/TaskField.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/DateUtils.h"
#include "core/utils/HTMLText.h"
#include "core/utils/LangText.h"
#include "core/utils/TagsList.h"
#include "core/utils/TextHelpers.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <unordered_map>

namespace {

// The longest value a field record keeps, in characters.
constexpr qsizetype BaseTaskFieldValueChars = 65535;

qint8 BaseTaskReadByte(TMemoryStream& Stream) {
    qint8 b = 0;
    Stream.ReadBuffer(&b, 1);
    return b;
}

void BaseTaskWriteByte(TMemoryStream& Stream, qint8 Value) {
    Stream.WriteBuffer(&Value, 1);
}

// The plain values as lines, each followed by CR LF.
QString BaseTaskJoinLines(const QStringList& Values) {
    QString text;
    for (const QString& v : Values)
        text += v + QStringLiteral("\r\n");
    return text;
}

// Undoes BaseTaskJoinLines. The closing CR LF leaves one empty entry after the split, which is
// removed: "a", CR LF, CR LF gives "a" and one empty value, so empty values at the end survive,
// and an empty text gives no values at all.
QStringList BaseTaskSplitLines(const QString& Text) {
    QStringList lines = Text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Parts that are not among the field's present choices are left out, and the order of the stored
// value is kept: "red,pink,blue" with the choices blue and red gives red, blue.
QStringList BaseTaskCheckListItems(const TBaseField& Field, const QString& Value) {
    QStringList parts;
    SetCommaTextPlain(parts, Value);
    QStringList kept;
    for (const QString& part : parts)
        if (Field.Values().contains(part)) kept << part;
    return kept;
}

// The makers every new list starts with (events, to-dos).
std::array<TBaseTaskMaker, 2>& BaseTaskRegisteredKinds() {
    // A static inside the function is built on the first call, so a maker can be registered during
    // program start without depending on the order in which source files are initialized.
    static std::array<TBaseTaskMaker, 2> kinds;
    return kinds;
}

} // namespace

// --- TBaseTask: life cycle ---------------------------------------------------------------

TBaseTask::TBaseTask(TVexaItemList& List, TItemType ItemType) : TVexaItem(List, ItemType) {
    Init();
}

TBaseTask::TBaseTask(TVexaItemList& List, TForLoading Loading) : TVexaItem(List, Loading) {
    Init();
}

void TBaseTask::Init() {
    // Null when the owner is some other kind of list. FieldDefs and Calendar test for this, and
    // such an item has no custom fields and no calendar.
    FTaskList = dynamic_cast<TBaseTaskList*>(FList);
    FCompletion = -1;
    FCategory = std::make_unique<TCategory>();
    // A change inside the category counts as a change of the item, so it is announced to the list
    // in the item's name. The capture of this is valid because the item owns the category.
    FCategory->OnBeforeChange = [this](TCategory&) {
        if (FList->OnBeforeChange) FList->OnBeforeChange(*this);
    };
    FReminder = std::make_unique<TReminder>(this);
}

void TBaseTask::ListChanged() {
    // The list and its calendars are the new owner's; the calendar is
    // looked up again in them.
    FTaskList = dynamic_cast<TBaseTaskList*>(FList);
    FCalendar = nullptr;
}

// The reminder and participant objects were given a pointer to this item. Releasing them in the
// body lets their destructors run while the item's other members still exist.
TBaseTask::~TBaseTask() {
    FCategory.reset();
    FReminders.reset();
    FReminder.reset();
    FParticipants.reset();
}

TTaskFieldList* TBaseTask::FieldDefs() const {
    return FTaskList ? &FTaskList->Fields() : nullptr;
}

// The setters compare first and call this second, so an unchanged value notifies nobody. They
// assign only after it answers true, which means listeners are told while the old value is still
// in place.
bool TBaseTask::BeginChange() {
    if (GetNetworkReadOnly()) return false;
    DoBeforeChange();
    return true;
}

// Sets the category as part of loading: without its hook the change is not announced to the list,
// and the category ends up unmodified.
void TBaseTask::LoadCategoryID(qint32 idCategory) {
    auto hook = std::move(FCategory->OnBeforeChange);
    // A moved-from std::function is left in an unspecified state, so it is emptied explicitly
    // before SetidCategory can call it.
    FCategory->OnBeforeChange = nullptr;
    FCategory->SetidCategory(idCategory);
    FCategory->SetModified(false);
    FCategory->OnBeforeChange = std::move(hook);
}

void TBaseTask::LoadTaskDone(TSQL& Query) {
    FReminder->LoadFromSQL(Query);
    // Everything fetched on demand for the previous row is dropped here, or the item would go on
    // showing the old row's reminders, participants and calendar. The link flags are lowered
    // because the HTML just loaded has not been resolved yet.
    FReminders.reset();
    FParticipants.reset();
    FCalendar = nullptr;
    FTextHTMLLinksLoaded = false;
    FSubjectHTMLLinksLoaded = false;
    FFieldsHTMLLinksLoaded = false;
    LoadDone();
}

void TBaseTask::ReminderChanged(const TReminder& Changed) {
    MarkChanged();
    // Changed may be FReminder itself or an entry of the reminder list. An entry is copied into
    // the single reminder so that both show the same; FReminder is not assigned to itself.
    if (&Changed != FReminder.get()) FReminder->Assign(Changed, false);
}

// --- Getters ---------------------------------------------------------------------------------

QString TBaseTask::Title() const {
    return FSubject.isEmpty() ? FirstLines(FText, 1) : FSubject;
}

QString TBaseTask::TitleHTML() {
    if (!FSubjectHTML.isEmpty()) return GetSubjectHTML();
    return FirstLines(TextHTML(), 1);
}

QString TBaseTask::TextHTML() {
    if (!FTextHTMLLinksLoaded) {
        FTextHTML = ResolveLinks(FTextHTML);
        FTextHTMLLinksLoaded = true;
    }
    return FTextHTML;
}

QString TBaseTask::GetShortText() {
    // Trimming removes the line break when one half is missing: with no title only the period
    // remains, and with no period only the title.
    return (FormatPeriodShort(FStartTime, FEndTime) + QStringLiteral("\r\n") + Title()).trimmed();
}

QString TBaseTask::GetTimeStr() {
    return FormatPeriodShort(FStartTime, FEndTime);
}

TCalendar* TBaseTask::Calendar() {
    // The pointer is a cache that the list empties when calendars are deleted or cleared. A failed
    // lookup leaves it null, so the next call searches again and finds a calendar that was added
    // in the meantime.
    if (!FCalendar && FTaskList && FTaskList->Calendars() && FidCalendar != 0)
        FCalendar = static_cast<TCalendar*>(FTaskList->Calendars()->FindItem(GetidCalendar()));
    return FCalendar;
}

bool TBaseTask::CalendarReadOnly() {
    TCalendar* calendar = Calendar();
    // Read-only for this user counts as well: a calendar the login may read
    // but not write makes its events read-only.
    return calendar &&
           (calendar->ReadOnly() || calendar->Type() == ctSubscription || calendar->GetNetworkReadOnly());
}

qint32 TBaseTask::CalendarColor() {
    TCalendar* calendar = Calendar();
    return calendar ? calendar->Color() : CategoryNoColor;
}

qint32 TBaseTask::Color() {
    // Events and to-dos each have their own setting: 0 takes the category's color, any other value
    // the calendar's.
    const int displCat =
        OwnKind() == itToDo ? Settings::ToDos::DisplCat.Get() : Settings::Tasks::DisplCat.Get();
    return displCat == 0 ? FCategory->Color() : CalendarColor();
}

bool TBaseTask::GetNetworkReadOnly() {
    // BeginChange asks this method, so a read-only category or calendar blocks the setters even
    // where the item itself could be written.
    return TVexaItem::GetNetworkReadOnly() || FCategory->GetReadOnly() || CalendarReadOnly();
}

bool TBaseTask::GetStatusReadOnly() {
    return TVexaItem::GetStatusReadOnly() || FCategory->GetReadOnly() || CalendarReadOnly();
}

int TBaseTask::GetAccessImageIndex(bool SkipChildren) {
    if (FCategory->GetReadOnly() || CalendarReadOnly()) return -1;
    return ItemAccessImageIndex(*this, SkipChildren);
}

TReminderList& TBaseTask::Reminders() {
    if (!FReminders) {
        // The list is stored in the member before it is loaded, so a call back to Reminders during
        // loading finds it instead of starting a second one.
        FReminders = std::make_unique<TReminderList>(this);
        if (GetIsStored()) FReminders->Load(false);
        // The single reminder may be newer than the stored rows, so it replaces the first entry,
        // or becomes the first entry of an empty list. If it has no time, the rows stay as loaded.
        if (!FReminder->Time().IsEmpty()) {
            TReminder* first = FReminders->Count() == 0 ? FReminders->AddNew() : FReminders->Get(0);
            first->Assign(*FReminder, false);
        }
    }
    return *FReminders;
}

TParticipantList& TBaseTask::Participants() {
    if (!FParticipants) {
        FParticipants = std::make_unique<TParticipantList>(this);
        if (GetIsStored()) FParticipants->Load();
    }
    return *FParticipants;
}

QString TBaseTask::OrganizerName() {
    // The organizer's name, address and cancelled state arrive with the participants, so those
    // have to be loaded before the members are read.
    Participants();
    return FOrganizerName.isEmpty() ? FOrganizerEMail : FOrganizerName;
}

QString TBaseTask::OrganizerEMail() {
    Participants();
    return FOrganizerEMail;
}

bool TBaseTask::OrganizerCancelled() {
    Participants();
    return FOrganizerCancelled;
}

// --- Setters ---------------------------------------------------------------------------------

void TBaseTask::SetStartTime(TDateTime Value) {
    if (Value.Value() == FStartTime.Value() || !BeginChange()) return;
    FStartTime = Value;
    Stamp();
    // The end is pulled along so that it does not lie before the start: moving the start of a
    // 10:00 to 11:00 item to 12:00 gives 12:00 to 12:00. An empty end means there is none and
    // stays empty.
    if (!FEndTime.IsEmpty() && FEndTime.Value() < FStartTime.Value()) FEndTime = FStartTime;
}

void TBaseTask::SetEndTime(TDateTime Value) {
    if (Value.Value() == FEndTime.Value() || !BeginChange()) return;
    FEndTime = Value;
    Stamp();
    // The mirror of SetStartTime: an end before the start takes the start with it. Clearing the
    // end leaves the start alone.
    if (!FEndTime.IsEmpty() && FEndTime.Value() < FStartTime.Value()) FStartTime = FEndTime;
}

void TBaseTask::SetTitle(const QString& Value) {
    // Cleaned before the comparison, so a title that differs from the present one only in
    // characters that are replaced by spaces is not a change.
    const QString v = ControlCharsToSpaces(Value);
    if (v == FSubject || !BeginChange()) return;
    FSubject = v;
    FSubjectHTML = PlainTextToHTML(v);
    // The HTML was just made from plain text and replaces whatever had links to resolve, so
    // GetSubjectHTML need not look for any.
    FSubjectHTMLLinksLoaded = true;
    Stamp();
}

void TBaseTask::SetTitleHTML(const QString& Value) {
    if (GetNetworkReadOnly() || Value == GetSubjectHTML()) return;
    DoBeforeChange();
    FSubjectHTML = Value;
    FSubject = TagTextToPlain(Value);
    FSubjectHTMLLinksLoaded = true;
    Stamp();
}

void TBaseTask::SetText(const QString& Value) {
    if (Value == FText || !BeginChange()) return;
    FText = Value;
    FTextHTML = PlainTextToHTML(Value);
    FTextHTMLLinksLoaded = true;
    Stamp();
}

void TBaseTask::SetTextHTML(const QString& Value) {
    if (Value == FTextHTML || !BeginChange()) return;
    FTextHTML = Value;
    // The plain text is derived from the HTML, because Title and the other plain readers use FText
    // and would otherwise show the old text.
    FText = TagTextToPlain(Value);
    FTextHTMLLinksLoaded = true;
    Stamp();
}

void TBaseTask::SetLocation(const QString& Value) {
    const QString v = ControlCharsToSpaces(Value);
    if (v == FLocation || !BeginChange()) return;
    FLocation = v;
    Stamp();
}

void TBaseTask::SetPriority(int Value) {
    // The limits are applied before narrowing to eight bits. 300 becomes 3, whereas narrowing
    // first would turn it into 44 and only then meet the limit.
    const qint8 v = qint8(qBound(-3, Value, 3));
    if (v == FPriority || !BeginChange()) return;
    FPriority = v;
    Stamp();
}

// Keeps the percentage and the completion time in step: reaching 100 sets the time and silences
// the reminder, any other value clears the time. Values are first held to -1 to 100, so 250 counts
// as 100 and -5 as -1, the value a new item starts with.
void TBaseTask::SetCompletion(int Value) {
    const qint8 v = qint8(qBound(-1, Value, 100));
    if (v == FCompletion || !BeginChange()) return;
    FCompletion = v;
    // Taken once, so that the completion time and the last change of the item are exactly the same
    // moment.
    const TDateTime now = TDateTime::Now();
    if (v == 100) {
        FCompleted = now;
        // A finished item no longer reminds. The single reminder is marked modified as well as
        // emptied, since the empty time has to count as a change of its own.
        FReminder->SetTime(TDateTime(0));
        FReminder->SetModified(true);
        // Rebuilt on next use.
        FReminders.reset();
    } else {
        FCompleted = TDateTime(0);
    }
    FLastChanged = now;
    FModified = true;
}

void TBaseTask::SetCompleted(TDateTime Value) {
    if (Value.Value() == FCompleted.Value() || !BeginChange()) return;
    // SetCompletion writes FCompleted itself, with the present moment or with zero, which is why
    // Value is assigned after it. Clearing the time takes an item at 100 back to 0, while one at
    // 60 keeps its 60.
    if (!Value.IsEmpty())
        SetCompletion(100);
    else if (FCompletion == 100)
        SetCompletion(0);
    FCompleted = Value;
    Stamp();
}

void TBaseTask::SetidCalendar(qint32 Value) {
    if (Value == FidCalendar || !BeginChange()) return;
    FidCalendar = Value;
    // The cached pointer belongs to the previous identifier; without this Calendar would go on
    // answering the old calendar.
    FCalendar = nullptr;
    Stamp();
}

void TBaseTask::SetOrganizerName(const QString& Value) {
    // Loading comes first for two reasons: the comparison needs the stored organizer, and a load
    // that happened later could replace the new name with the stored one.
    TParticipantList& participants = Participants();
    if (Value == FOrganizerName) return;
    FOrganizerName = Value;
    // The organizer is saved together with the participants, so their list has to be marked even
    // though none of its entries changed.
    participants.SetModified(true);
    Stamp();
}

void TBaseTask::SetOrganizerEMail(const QString& Value) {
    TParticipantList& participants = Participants();
    if (Value == FOrganizerEMail) return;
    FOrganizerEMail = Value;
    participants.SetModified(true);
    Stamp();
}

void TBaseTask::SetOrganizerCancelled(bool Value) {
    TParticipantList& participants = Participants();
    if (Value == FOrganizerCancelled) return;
    FOrganizerCancelled = Value;
    participants.SetModified(true);
    Stamp();
}

// --- Custom field values ---------------------------------------------------------------------

QString TBaseTask::GetField(qsizetype Index) const {
    const TTaskFieldList* defs = FieldDefs();
    if (!defs || Index < 0 || Index >= defs->Count()) return QString();
    const TBaseField& field = *defs->Get(Index);
    // Values are held by position, and their list may be shorter than the definitions: with five
    // definitions and two values, index 4 is simply unset. An unset yes-no field still shows its
    // second choice, the same answer as for a stored "0".
    if (Index >= FFields.size()) return field.GetFieldType() == ftYesNo ? field.Values().value(1) : QString();
    const QString& v = FFields[Index];
    switch (field.GetFieldType()) {
    case ftYesNo:
        // The stored form is "1" or "0", so renaming the choices does not touch the items.
        // Anything but "1", an empty value included, shows the second choice.
        return v == QLatin1String("1") ? field.Values().value(0) : field.Values().value(1);
    case ftCheckBox:
        return v.isEmpty() ? QString() : GetLangStrItem(27, 0);
    case ftComboBox:
        // A value whose choice has since been removed reads as empty, but it stays in FFields and
        // shows again if the choice comes back.
        return field.Values().contains(v) ? v : QString();
    case ftCheckList:
        return BaseTaskCheckListItems(field, v).join(QStringLiteral(", "));
    default:
        return v;
    }
}

QString TBaseTask::GetFieldByID(qint32 idField) const {
    const TTaskFieldList* defs = FieldDefs();
    return GetField(defs ? defs->IndexOfField(idField, false) : -1);
}

QString TBaseTask::GetFieldHTML(qsizetype Index) {
    const TTaskFieldList* defs = FieldDefs();
    // Only enabled text fields have an HTML form of their own to show. For other kinds,
    // switched-off fields and wrong indexes the plain reading is used, which answers an empty
    // string for an index outside the definitions.
    if (!defs || Index < 0 || Index >= defs->EnabledCount() || defs->Get(Index)->GetFieldType() != ftText)
        return GetField(Index);
    if (Index >= FFieldsHTML.size()) return QString();
    if (!FFieldsHTMLLinksLoaded) {
        // One flag covers the whole list, so all entries are resolved together, not just the one
        // asked for.
        for (QString& entry : FFieldsHTML)
            entry = ResolveLinks(entry);
        FFieldsHTMLLinksLoaded = true;
    }
    return FFieldsHTML[Index];
}

QString TBaseTask::GetFieldByIDHTML(qint32 idField) {
    const TTaskFieldList* defs = FieldDefs();
    return GetFieldHTML(defs ? defs->IndexOfField(idField, false) : -1);
}

// Answers the definition to write to, or null when the call is to be ignored: for a read-only item
// or a negative index. The read-only test comes first, so such an item ignores even an index that
// would otherwise raise an error.
const TBaseField* TBaseTask::FieldForSet(qsizetype Index) {
    if (GetNetworkReadOnly() || Index < 0) return nullptr;
    const TTaskFieldList* defs = FieldDefs();
    const qsizetype count = defs ? defs->Count() : 0;
    // Values exist only for definitions: a wrong index is the caller's
    // error, raised before anything is written.
    if (Index >= count) RaiseListIndexError(Index, count);
    return defs->Get(Index);
}

// Turns what the user sees into what is stored. With the choices Yes and No, "Yes" becomes "1" and
// any other non-empty text "0"; a date that cannot be read becomes empty. CheckList is set for
// plain input only, since splitting HTML at commas could cut through its tags.
QString TBaseTask::StoredFieldValue(const TBaseField& Field, const QString& Value, bool CheckList) const {
    QString v = Value;
    switch (Field.GetFieldType()) {
    case ftDate:
        if (StrToContactDate(Value).IsEmpty()) v.clear();
        break;
    case ftYesNo:
        if (!Value.isEmpty())
            v = Value == Field.Values().value(0) ? QStringLiteral("1") : QStringLiteral("0");
        break;
    case ftCheckList:
        if (CheckList) {
            // Spaces around the parts are dropped and unknown choices left out: "red, pink, blue"
            // with the choices red and blue is stored as "red,blue".
            QStringList kept;
            for (const QString& part : Value.split(QLatin1Char(','))) {
                const QString item = part.trimmed();
                if (Field.Values().contains(item)) kept << item;
            }
            v = kept.join(QLatin1Char(','));
        }
        break;
    default:
        break;
    }
    return ControlCharsToSpaces(v);
}

void TBaseTask::SetField(qsizetype Index, const QString& Value) {
    const TBaseField* field = FieldForSet(Index);
    if (!field) return;
    // Filled up before the comparison, so writing an empty value to a field that was not set yet
    // equals the new empty entry and does not mark the item as changed.
    while (FFields.size() <= Index)
        FFields << QString();
    const QString v = StoredFieldValue(*field, Value, true);
    if (v == FFields[Index]) return;
    DoBeforeChange();
    FFields[Index] = v;
    while (FFieldsHTML.size() <= Index)
        FFieldsHTML << QString();
    // Both lists use the same positions, so the HTML entry has to follow each plain write or the
    // two readings of the field would differ.
    FFieldsHTML[Index] = PlainTextToHTML(v);
    Stamp();
}

void TBaseTask::SetFieldHTML(qsizetype Index, const QString& Value) {
    const TBaseField* field = FieldForSet(Index);
    if (!field) return;
    while (FFieldsHTML.size() <= Index)
        FFieldsHTML << QString();
    // The HTML is stored with its tags; the plain entry is derived from it below. Comparing the
    // converted value means that a display text leading to the same stored value is no change.
    const QString v = StoredFieldValue(*field, Value, false);
    if (v == FFieldsHTML[Index]) return;
    DoBeforeChange();
    FFieldsHTML[Index] = v;
    while (FFields.size() <= Index)
        FFields << QString();
    FFields[Index] = TagTextToPlain(v);
    Stamp();
    FFieldsHTMLLinksLoaded = true;
}

void TBaseTask::DoSetFieldByID(qint32 idField, const QString& Value) {
    const TTaskFieldList* defs = FieldDefs();
    const qsizetype at = defs ? defs->IndexOfField(idField, false) : -1;
    // An identifier the definitions do not know is passed over without an error.
    if (at >= 0) SetField(at, Value);
}

void TBaseTask::DoSetFieldByIDHTML(qint32 idField, const QString& Value) {
    const TTaskFieldList* defs = FieldDefs();
    const qsizetype at = defs ? defs->IndexOfField(idField, false) : -1;
    if (at >= 0) SetFieldHTML(at, Value);
}

void TBaseTask::SetFieldByID(qint32 idField, const QString& Value) {
    if (GetNetworkReadOnly()) return;
    DoSetFieldByID(idField, Value);
}

void TBaseTask::SetFieldByIDHTML(qint32 idField, const QString& Value) {
    if (GetNetworkReadOnly()) return;
    DoSetFieldByIDHTML(idField, Value);
}

// Writes the value as given, with no read-only test, notification or stamp, which is what loading
// needs. Answers whether the entry changed; a wrong index answers false and does not raise as
// FieldForSet does.
bool TBaseTask::PutFieldValue(qsizetype Index, const QString& Value) {
    const TTaskFieldList* defs = FieldDefs();
    if (!defs || Index < 0 || Index >= defs->Count()) return false;
    while (FFields.size() <= Index)
        FFields << QString();
    if (FFields[Index] == Value) return false;
    FFields[Index] = Value;
    return true;
}

bool TBaseTask::PutFieldValueHTML(qsizetype Index, const QString& Value) {
    const TTaskFieldList* defs = FieldDefs();
    if (!defs || Index < 0 || Index >= defs->Count()) return false;
    while (FFieldsHTML.size() <= Index)
        FFieldsHTML << QString();
    if (FFieldsHTML[Index] == Value) return false;
    FFieldsHTML[Index] = Value;
    return true;
}

QByteArray TBaseTask::GetFieldsText() {
    // When the two kinds differ, the bytes were kept as they came and are handed back the same
    // way, because they are not matched against this list's definitions.
    if (OwnKind() != ItemType()) return FFieldsText;
    QByteArray data;
    const TTaskFieldList* defs = FieldDefs();
    if (!defs) return data;
    // Either list may be the longer one: definitions without a value have nothing to write, and
    // values beyond the definitions have no identifier to be written under.
    const qsizetype n = std::min<qsizetype>(defs->Count(), FFieldsHTML.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QString rich = FFieldsHTML[i];
        // An empty value gets no record. SetFieldsText starts from cleared lists, so a missing
        // record reads back as empty.
        if (rich.isEmpty()) continue;
        const TBaseField& field = *defs->Get(i);
        // A date is written as its whole day number, not as the text shown, so a value such as
        // 45000 does not depend on how dates are written out. SetFieldsText turns it back into
        // text.
        if (field.GetFieldType() == ftDate)
            AppendFieldDataRecord(data, field.idField(),
                                  QString::number(qint64(StrToContactDate(rich).Value())));
        else
            AppendFieldDataRecord(data, field.idField(), EncodeLinks(rich).left(BaseTaskFieldValueChars));
    }
    return data;
}

void TBaseTask::SetFieldsText(const QByteArray& Data) {
    if (OwnKind() == ItemType()) {
        FFieldsText.clear();
        // The data holds every value: fields it does not name are empty.
        FFields.clear();
        FFieldsHTML.clear();
        const TTaskFieldList* defs = FieldDefs();
        if (defs) {
            for (const TFieldDataRecord& record : DecodeFieldData(Data)) {
                // Records are matched by identifier, not by position, so reordering the
                // definitions does not mix up values. Records for fields that are unknown or not
                // enabled are skipped.
                const qsizetype at = defs->IndexOfField(record.idField, true);
                if (at < 0) continue;
                QString value = QString::fromUtf8(record.Value);
                if (defs->Get(at)->GetFieldType() == ftDate) {
                    bool ok = false;
                    const qint64 day = value.toLongLong(&ok);
                    // Text that is not a whole number is treated as day 0, the empty date.
                    value = ContactDateToStr(TDateTime(ok ? double(day) : 0.0));
                }
                // The Put methods are used because reading stored values must neither notify the
                // list nor mark the item as changed.
                PutFieldValueHTML(at, value);
                PutFieldValue(at, TagTextToPlain(value));
            }
        }
    } else {
        FFieldsText = Data;
    }
    FFieldsHTMLLinksLoaded = false;
}

// --- Copies ----------------------------------------------------------------------------------

void TBaseTask::Assign(const TVexaItem& Item, bool FullCopy) {
    // A task given through the base type still gets the full task copy; for other items only the
    // common part is copied.
    if (const auto* task = dynamic_cast<const TBaseTask*>(&Item))
        Assign(*task, FullCopy);
    else
        TVexaItem::Assign(Item, FullCopy);
}

void TBaseTask::Assign(const TBaseTask& BaseTask, bool FullCopy) {
    // A read-only item refuses an ordinary copy but accepts a full one, which is meant to make
    // this object the same as the source.
    if (GetNetworkReadOnly() && !FullCopy) return;
    // The getters of the source resolve links and load its lists.
    TBaseTask& source = const_cast<TBaseTask&>(BaseTask);
    // Copying an item onto itself would lose its custom values, since the lists are cleared before
    // they are read from the source.
    if (&source == this) return;
    FSubject = source.FSubject;
    FSubjectHTML = source.GetSubjectHTML();
    FSubjectHTMLLinksLoaded = true;
    FText = source.FText;
    FTextHTML = source.TextHTML();
    FTextHTMLLinksLoaded = true;
    FStartTime = source.FStartTime;
    FEndTime = source.FEndTime;
    FLocation = source.FLocation;
    FPriority = source.FPriority;
    FCompletion = source.FCompletion;
    FCompleted = source.FCompleted;
    FCategory->Assign(source.FCategory.get(), FullCopy);
    FReminder->Assign(*source.FReminder, FullCopy);
    // The full reminder list is loaded only if one side already has it. Otherwise copying the
    // single reminder is enough and no rows are read.
    if (FReminders || source.FReminders) Reminders().Assign(source.Reminders(), FullCopy);
    // A full copy replaces the participants and their state whole: this
    // item's own are not read (nor is it asked whether it is stored) first.
    if (FullCopy && !FParticipants) FParticipants = std::make_unique<TParticipantList>(this);
    Participants().Assign(source.Participants(), FullCopy);
    if (FOrganizerName != source.FOrganizerName || FOrganizerEMail != source.FOrganizerEMail ||
        FOrganizerCancelled != source.FOrganizerCancelled) {
        FOrganizerName = source.FOrganizerName;
        FOrganizerEMail = source.FOrganizerEMail;
        FOrganizerCancelled = source.FOrganizerCancelled;
        // The organizer row is written with the rows (a full copy keeps the
        // source's state).
        if (!FullCopy) Participants().SetModified(true);
    }
    if (FullCopy) {
        // A full copy takes the identifier directly, while an ordinary one goes through the setter
        // with its read-only test and notification.
        FidCalendar = source.GetidCalendar();
        FCalendar = nullptr;
    } else {
        SetidCalendar(source.GetidCalendar());
    }
    // Values are copied by field identifier because the two lists may order their definitions
    // differently: a field at place 0 in the source may be at place 3 here.
    FFields.clear();
    FFieldsHTML.clear();
    TTaskFieldList* from = source.FieldDefs();
    TTaskFieldList* to = FieldDefs();
    if (from && to) {
        for (qsizetype i = 0; i < from->Count(); ++i) {
            qint32 id = from->Get(i)->idField();
            if (to->IndexOfField(id, false) < 0) {
                // A definition this list lacks is worth adding only if the source shows a value
                // for it, and only if the login may change definitions. Otherwise the value is
                // skipped.
                if (source.GetField(i).isEmpty() || DB().ContFieldReadOnly()) continue;
                const qsizetype added = to->AddField(*from->Get(i));
                if (added < 0) continue;
                // The identifier is read back from the added definition, as it need not be the one
                // the source used.
                id = to->Get(added)->idField();
            }
            DoSetFieldByIDHTML(id, source.GetFieldHTML(i));
        }
    }
    FFieldsText = source.FFieldsText;
    // Runs last, so that what it writes to the common members is not overwritten by the stamps of
    // the setters above.
    TVexaItem::Assign(BaseTask, FullCopy);
}

// --- Streams ---------------------------------------------------------------------------------

void TBaseTask::StoreLinkToStream(TMemoryStream& Stream) {
    const QString title = Title();
    // An item with neither subject nor text has no title to show for the link, so the base class
    // decides what is written.
    if (title.isEmpty()) {
        TVexaItem::StoreLinkToStream(Stream);
        return;
    }
    WriteStringToStream(Stream, title);
    WriteStringToStream(Stream, GetLink());
}

// The order of these writes is the record format: LoadFromStream reads the same values in the same
// order without any markers between them. A value added on one side has to be added at the same
// place on the other.
void TBaseTask::StoreToStream(TMemoryStream& Stream) {
    TVexaItem::StoreToStream(Stream);
    Stream.WriteDouble(FStartTime.Value());
    Stream.WriteDouble(FEndTime.Value());
    WriteStringToStream(Stream, TextHTML());
    WriteStringToStream(Stream, FLocation);
    BaseTaskWriteByte(Stream, FPriority);
    BaseTaskWriteByte(Stream, FCompletion);
    Stream.WriteDouble(FCompleted.Value());
    WriteStringToStream(Stream, BaseTaskJoinLines(FFields));
    // Link-row identifiers mean nothing in another database: the record
    // carries the links themselves.
    if (!FFieldsHTMLLinksLoaded) {
        for (QString& entry : FFieldsHTML)
            entry = ResolveLinks(entry);
        FFieldsHTMLLinksLoaded = true;
    }
    WriteStringToStream(Stream, JoinDelimitedValues(FFieldsHTML));
    WriteStringToStream(Stream, WidenFieldData(GetFieldsText()));
    // The organizer comes with the participants: they are read first.
    TParticipantList& participants = Participants();
    WriteStringToStream(Stream, FOrganizerName);
    WriteStringToStream(Stream, FOrganizerEMail);
    BaseTaskWriteByte(Stream, FOrganizerCancelled ? 1 : 0);
    FCategory->StoreToStream(Stream);
    Reminders().StoreToStream(Stream);
    participants.StoreToStream(Stream);
}

void TBaseTask::LoadFromStream(TMemoryStream& Stream) {
    // Everything is read before anything is applied.
    const TBaseRecord base = ReadBaseRecord(Stream);
    const double start = Stream.ReadDouble();
    const double end = Stream.ReadDouble();
    const QString textHTML = ReadStringFromStream(Stream);
    const QString location = ReadStringFromStream(Stream);
    const qint8 priority = BaseTaskReadByte(Stream);
    const qint8 completion = BaseTaskReadByte(Stream);
    const double completed = Stream.ReadDouble();
    const QString plainValues = ReadStringFromStream(Stream);
    const QString richValues = ReadStringFromStream(Stream);
    const QString fieldsText = ReadStringFromStream(Stream);
    const QString organizerName = ReadStringFromStream(Stream);
    const QString organizerEMail = ReadStringFromStream(Stream);
    const qint8 organizerCancelled = BaseTaskReadByte(Stream);
    // The three lists are read into stand-ins, then once more from their bytes.
    const auto block = [&Stream](const std::function<void()>& Read) {
        // The length of each list is not written in the record. Reading it into a temporary object
        // moves the position to its end, and the bytes passed over are then cut out: from 120 to
        // 180 gives 60 bytes.
        const qint64 from = Stream.Position();
        Read();
        return Stream.Data().mid(from, Stream.Position() - from);
    };
    const QByteArray category = block([&] { TCategory().LoadFromStream(Stream); });
    const QByteArray reminders = block([&] { TReminderList(nullptr).LoadFromStream(Stream); });
    const QByteArray participants = block([&] { TParticipantList(nullptr).LoadFromStream(Stream); });

    ApplyBaseRecord(base);
    FCalendar = nullptr;
    FStartTime = TDateTime(start);
    FEndTime = TDateTime(end);
    // The record carries the text as HTML only, and this setter derives the plain text from it.
    SetTextHTML(textHTML);
    FLocation = location;
    // Values of other programs are kept within the ranges of the setters.
    FPriority = qint8(qBound(-3, int(priority), 3));
    FCompletion = qint8(qBound(-1, int(completion), 100));
    FCompleted = TDateTime(completed);
    FFields = BaseTaskSplitLines(plainValues);
    FFieldsHTML = SplitDelimitedValues(richValues);
    FFieldsHTMLLinksLoaded = false;
    FFieldsText = NarrowFieldData(fieldsText);
    // The lists are made (and loaded) before the record's values replace theirs.
    TParticipantList& participantList = Participants();
    TReminderList& reminderList = Reminders();
    // The organizer row is written with the participant rows.
    if (FOrganizerName != organizerName || FOrganizerEMail != organizerEMail ||
        FOrganizerCancelled != (organizerCancelled != 0))
        participantList.SetModified(true);
    FOrganizerName = organizerName;
    FOrganizerEMail = organizerEMail;
    FOrganizerCancelled = organizerCancelled != 0;
    TMemoryStream categoryStream(category);
    FCategory->LoadFromStream(categoryStream);
    TMemoryStream reminderStream(reminders);
    reminderList.LoadFromStream(reminderStream);
    // The single reminder is the first of the record's.
    if (reminderList.Count() > 0) FReminder->Assign(*reminderList.Get(0), false);
    TMemoryStream participantStream(participants);
    participantList.LoadFromStream(participantStream);
    FModified = true;
}

// Replaces what the stream held; LoadItemFromStream starts again from the beginning, so the two
// together carry an item through one stream.
void StoreItemToStream(TVexaItem* Item, TMemoryStream* Stream) {
    if (!Item || !Stream) return;
    Stream->SetSize(0);
    Item->StoreToStream(*Stream);
}

void LoadItemFromStream(TVexaItem* Item, TMemoryStream* Stream) {
    if (!Item || !Stream) return;
    Stream->SetPosition(0);
    Item->LoadFromStream(*Stream);
}

// --- TBaseTaskList ---------------------------------------------------------------------------

TBaseTaskList::TBaseTaskList(TDB& DB, TItemType ItemType)
    : TVexaItemList(DB, ItemType), FFields(std::make_unique<TTaskFieldList>(DB, ItemType)),
      FKinds(BaseTaskRegisteredKinds()) {}

TBaseTaskList::~TBaseTaskList() {
    ReleaseCalendars();
}

// The place of a kind in the maker arrays: 0 for events, 1 for to-dos. Other types answer -1,
// which callers have to test before using it as an index.
int TBaseTaskList::KindSlot(TItemType ItemType) {
    return ItemType == itToDo ? 1 : ItemType == itTask ? 0 : -1;
}

// Affects lists made from now on, because each list takes its own copy of the makers when it is
// constructed. SetKind changes a list that already exists.
void TBaseTaskList::RegisterKind(TItemType ItemType, TBaseTaskMaker Maker) {
    const int slot = KindSlot(ItemType);
    if (slot >= 0) BaseTaskRegisteredKinds()[size_t(slot)] = std::move(Maker);
}

void TBaseTaskList::SetKind(TItemType ItemType, TBaseTaskMaker Maker) {
    const int slot = KindSlot(ItemType);
    if (slot >= 0) FKinds[size_t(slot)] = std::move(Maker);
}

bool TBaseTaskList::HasKind(TItemType ItemType) const {
    const int slot = KindSlot(ItemType);
    return slot >= 0 && FKinds[size_t(slot)] != nullptr;
}

std::unique_ptr<TBaseTask> TBaseTaskList::MakeItem(TItemType ItemType, bool ForLoading) {
    // A slot without a maker holds an empty function, so the kind is checked before the call and
    // reported as an abstract error.
    if (!HasKind(ItemType)) throw EAbstractError();
    return FKinds[size_t(KindSlot(ItemType))](*this, ForLoading);
}

TBaseTask* TBaseTaskList::AddNew(TItemType ItemType) {
    // Any type other than to-do gives an event, so a caller passing a mixed or unknown type still
    // gets an item.
    return static_cast<TBaseTask*>(Add(MakeItem(ItemType == itToDo ? itToDo : itTask, false)));
}

QString TBaseTaskList::WhereSelection(const QString& Condition) const {
    // The parts are joined without brackets, and in SQL "and" binds tighter than "or". A selection
    // with an "or" at its top level therefore has to bring its own brackets.
    return FSelectStr.isEmpty() ? Condition : FSelectStr + QStringLiteral(" and ") + Condition;
}

// --- Calendars -------------------------------------------------------------------------------

void TBaseTaskList::ReleaseCalendars() {
    // The cached pointers and the two listeners exist only while a calendar list is set. The
    // listeners hold a pointer to this list, so they must be disconnected before it is destroyed,
    // which is why the destructor calls this too.
    if (!FCalendars) return;
    for (qsizetype i = 0; i < Count(); ++i)
        Get(i)->FCalendar = nullptr;
    FCalendarDeleteHook.Disconnect();
    FCalendarClearHook.Disconnect();
    FCalendars = nullptr;
}

void TBaseTaskList::SetCalendars(TCalendarList* Value) {
    if (Value == FCalendars) return;
    // The old list is let go first; otherwise its events would still reach this list and its
    // calendars would stay cached in the items. Null is allowed and leaves the items without
    // calendars.
    ReleaseCalendars();
    FCalendars = Value;
    if (!Value) return;
    // One listener each among those of other task lists sharing the calendars.
    FCalendarDeleteHook = Value->OnDelete.Connect([this](TVexaItem& Calendar) { CalendarDeleted(Calendar); });
    FCalendarClearHook = Value->OnClear.Connect([this](TVexaItemList&) { CalendarsCleared(); });
}

// Only the cached pointer is dropped. The item keeps its calendar identifier, and the next call of
// Calendar looks it up again.
void TBaseTaskList::CalendarDeleted(TVexaItem& Calendar) {
    for (qsizetype i = 0; i < Count(); ++i)
        if (Get(i)->FCalendar == &Calendar) Get(i)->FCalendar = nullptr;
}

void TBaseTaskList::CalendarsCleared() {
    for (qsizetype i = 0; i < Count(); ++i)
        Get(i)->FCalendar = nullptr;
}

// --- Loading ---------------------------------------------------------------------------------

std::vector<TBaseTask*> TBaseTaskList::AppendRows(TSQL& Query, bool SkipHeld) {
    std::vector<TBaseTask*> added;
    const int access = Query.FieldIndex(QStringLiteral("ReadAccess"));
    while (!Query.Eof()) {
        const qint64 id = Query.Fields(0).AsInt64();
        // A query without the ReadAccess column puts no limit on its rows. With the column, a row
        // showing 0 is left out unless the list also loads private items.
        const bool visible = FLoadPrivate || access < 0 || Query.Fields(access).AsInt64() != 0;
        if (visible && !(SkipHeld && FindItem(id))) {
            // Any identifier that names no to-do is read as an event.
            auto item = MakeItem(ItemTypeOfID(id) == itToDo ? itToDo : itTask, true);
            // The item is filled before it joins the list, so if reading the row throws, the
            // half-loaded item is destroyed and the list stays without it.
            item->LoadFromSQL(Query);
            added.push_back(static_cast<TBaseTask*>(Add(std::move(item))));
        }
        Query.Next();
    }
    // Closed here because Load and LoadChilds run the same prepared statement again with the next
    // identifier.
    Query.Close();
    return added;
}

void TBaseTaskList::LoadFromSQL(TSQL& Query) {
    AppendRows(Query, false);
    LoadCategories();
}

void TBaseTaskList::Load(const QString& IDs) {
    if (IDs.trimmed().isEmpty()) return;
    // One prepared statement serves all identifiers. Nothing is cleared, so the rows are added to
    // what the list already holds.
    TSQL& q =
        *FDB->PrepareReadSQL(QStringLiteral("select %1 from %2 where %3")
                                 .arg(FLoadFields, FLoadTable,
                                      WhereSelection(ItemTypeIDColumn(FItemType) + QStringLiteral("=:P0"))));
    for (const qint64 id : ParseItemIDs(IDs)) {
        q.Params()[0].SetAsInt64(id);
        q.ExecQuery();
        AppendRows(q, false);
    }
    LoadCategories();
}

void TBaseTaskList::Load(const QString& IDs, TItemTypeSet ItemTypes) {
    if (IDs.trimmed().isEmpty()) return;
    struct TKindQuery {
        TItemType Kind;
        const char* Extra;
    };
    // To-dos take part only if they are marked to be shown in the schedule; events need no such
    // condition.
    const TKindQuery kinds[] = {{itTask, ""}, {itToDo, " and ShowInSch=1"}};
    const QList<qint64> ids = ParseItemIDs(IDs);
    for (const TKindQuery& k : kinds) {
        if (!(ItemTypes & ItemTypeSetOf(k.Kind))) continue;
        TSQL& q =
            *FDB->PrepareReadSQL(QStringLiteral("select %1 from %2 where %3")
                                     .arg(ItemLoadFields(k.Kind), ItemLoadTable(k.Kind),
                                          WhereSelection(ItemTypeIDColumn(k.Kind) + QStringLiteral("=:P0") +
                                                         QString::fromLatin1(k.Extra))));
        for (const qint64 id : ids) {
            // The kind can be told from the identifier, so each one is looked up in the table of
            // its own kind only. Events come first in the list, whatever order the identifiers
            // were given in.
            if (ItemTypeOfID(id) != k.Kind) continue;
            q.Params()[0].SetAsInt64(id);
            q.ExecQuery();
            AppendRows(q, false);
        }
    }
    LoadCategories();
}

void TBaseTaskList::Load(TItemTypeSet ItemTypes) {
    Clear();
    if (ItemTypes & ItemTypeSetOf(itTask)) {
        TSQL& q = *FDB->ExecReadSQL(QStringLiteral("select %1 from %2 where Status=0")
                                        .arg(ItemLoadFields(itTask), ItemLoadTable(itTask)));
        LoadFromSQL(q);
    }
    if (ItemTypes & ItemTypeSetOf(itToDo)) {
        TSQL& q = *FDB->ExecReadSQL(QStringLiteral("select %1 from %2 where Status=0 and ShowInSch=1")
                                        .arg(ItemLoadFields(itToDo), ItemLoadTable(itToDo)));
        LoadFromSQL(q);
    }
}

void TBaseTaskList::LoadTimeInterval(TDateTime FromTime, TDateTime ToTime, TItemTypeSet ItemTypes) {
    // Cleared before the interval is checked, so a reversed interval gives an empty list and not
    // the previous contents.
    Clear();
    if (ToTime.Value() < FromTime.Value()) return;
    if (ItemTypes & ItemTypeSetOf(itTask)) {
        // The interval includes its start and excludes its end. For 9:00 to 10:00, an event from
        // 8:00 to 9:00 is left out, as is one starting at 10:00. An event without length at
        // exactly 9:00 ends no later than the start and is caught by the second condition; "and"
        // binds before "or" there.
        TSQL& q = *FDB->PrepareReadSQL(
            QStringLiteral("select %1 from %2 where (EndTime>:P0 or EndTime=:P1 and EndTime=StartTime) and "
                           "StartTime<:P2 and Status=0")
                .arg(ItemLoadFields(itTask), ItemLoadTable(itTask)));
        q.Params()[0].SetAsDateTime(FromTime);
        q.Params()[1].SetAsDateTime(FromTime);
        q.Params()[2].SetAsDateTime(ToTime);
        q.ExecQuery();
        LoadFromSQL(q);
    }
    if (ItemTypes & ItemTypeSetOf(itToDo)) {
        TSQL& q = *FDB->PrepareReadSQL(
            QStringLiteral(
                "select %1 from %2 where (EndTime>:P0 or EndTime=:P1) and StartTime<:P2 and Status=0 "
                "and ShowInSch=1")
                .arg(ItemLoadFields(itToDo), ItemLoadTable(itToDo)));
        q.Params()[0].SetAsDateTime(FromTime);
        // A to-do without an end has 0 stored as its end time. It counts as still open and is
        // found if it starts before the end of the interval.
        q.Params()[1].SetAsDateTime(TDateTime(0));
        q.Params()[2].SetAsDateTime(ToTime);
        q.ExecQuery();
        LoadFromSQL(q);
    }
}

void TBaseTaskList::LoadChilds(qint64 idParent, qint64 ExcludeID, bool Recursively) {
    TSQL& q = *FDB->PrepareReadSQL(
        QStringLiteral("select %1 from %2 where %3 order by StartTime,EndTime")
            .arg(
                FLoadFields, FLoadTable,
                WhereSelection(QStringLiteral("idParent=:P0 and %1<>:P1").arg(ItemTypeIDColumn(FItemType)))));
    // Breadth first over the appended items: an identifier the list holds
    // is never appended again, so looped parents and a series master (its
    // own parent) end the walk.
    std::vector<qint64> pending{idParent};
    qint64 exclude = ExcludeID;
    // Counted by index because the vector grows inside the loop, which would make iterators
    // invalid. Starting from 10 with children 11 and 12, the queue becomes 10, 11, 12 and their
    // children follow; without Recursively it stays at 10.
    for (size_t next = 0; next < pending.size(); ++next) {
        q.Params()[0].SetAsInt64(pending[next]);
        q.Params()[1].SetAsInt64(exclude);
        q.ExecQuery();
        for (TBaseTask* item : AppendRows(q, true))
            if (Recursively) pending.push_back(item->idItem());
        // The exclusion applies to the children of the first parent only; from the second round
        // on, 0 takes its place.
        exclude = 0;
    }
    LoadCategories();
}

void TBaseTaskList::LoadCategories() {
    if (IsEmpty()) return;
    // All categories are read once and shared out, in place of one query for each item. An item
    // whose category is not found keeps the bare identifier it was loaded with.
    TCategoryList categories(*FDB);
    categories.Load(AllCategoryTypes);
    for (qsizetype i = 0; i < Count(); ++i) {
        TCategory& category = Get(i)->Category();
        if (category.idCategory() == 0) continue;
        if (const TCategory* found = categories.FindCategory(category.idCategory()))
            category.Assign(found, true);
    }
}

// --- List records ----------------------------------------------------------------------------

void TBaseTaskList::StoreToStream(TMemoryStream& Stream) {
    FFields->StoreToStream(Stream);
    Stream.WriteInt32(qint32(Count()));
    for (qsizetype i = 0; i < Count(); ++i) {
        TBaseTask* item = Get(i);
        // The kind comes before each item because the reader has to know which maker to call
        // before it can read the item.
        BaseTaskWriteByte(Stream, qint8(item->OwnKind()));
        item->StoreToStream(Stream);
    }
}

void TBaseTaskList::LoadFromStream(TMemoryStream& Stream) {
    // A first pass reads the record into stand-ins; only a whole record
    // replaces the list.
    const qint64 fieldsFrom = Stream.Position();
    TTaskFieldList(*FDB, FItemType, false).LoadFromStream(Stream);
    const QByteArray fields = Stream.Data().mid(fieldsFrom, Stream.Position() - fieldsFrom);
    const qint32 count = Stream.ReadInt32();
    // Each item takes at least the byte for its kind, so a count above the remaining bytes cannot
    // be right: 500 items in 40 bytes are refused before the loop starts.
    if (count < 0 || count > Stream.Remaining()) RaiseStreamReadError();
    std::vector<std::pair<TItemType, QByteArray>> records;
    for (qint32 i = 0; i < count; ++i) {
        const qint8 kind = BaseTaskReadByte(Stream);
        // Checked before an item is made, so a kind this list cannot make ends the loading while
        // the present contents are untouched.
        if ((kind != itTask && kind != itToDo) || !HasKind(TItemType(kind)))
            throw EStreamError(QStringLiteral("Stream read error"));
        const qint64 from = Stream.Position();
        // This item does not join the list. It is read to prove that the record is complete and to
        // find where it ends.
        MakeItem(TItemType(kind), true)->LoadFromStream(Stream);
        records.emplace_back(TItemType(kind), Stream.Data().mid(from, Stream.Position() - from));
    }
    // Carried over the clearing and set again before any item is made, so the new items load under
    // the same assumption as the old ones.
    const bool assumeNotStored = AssumeNotStored();
    Clear();
    SetAssumeNotStored(assumeNotStored);
    TMemoryStream fieldStream(fields);
    // The definitions come first because the items hold their values by position in this list and
    // look up their fields in it.
    FFields->LoadFromStream(fieldStream);
    for (const auto& [kind, bytes] : records) {
        TMemoryStream itemStream(bytes);
        AddNew(kind)->LoadFromStream(itemStream);
    }
}

// --- Participants of the whole list -------------------------------------------------------

void TBaseTaskList::ReadParticipants() {
    std::unordered_map<qint64, std::unique_ptr<TParticipantList>> read;
    std::vector<TBaseTask*> pending;
    for (qsizetype i = 0; i < Count(); ++i) {
        TBaseTask* task = Get(i);
        if (task->FParticipants || !task->IsStoredKnown() || task->idItem() == 0) continue;
        // If two items have the same identifier, the first one gets the rows; the second is left
        // to load its own when asked.
        if (!read.emplace(task->idItem(), std::make_unique<TParticipantList>(task)).second) continue;
        pending.push_back(task);
    }
    if (pending.empty()) return;
    // A short list asks for its own rows; a long one reads the view once.
    // Either way each item's rows come in the order its own statement reads
    // them (by the item, then as stored).
    std::vector<qint64> ids;
    ids.reserve(pending.size());
    for (const TBaseTask* task : pending) ids.push_back(task->idItem());
    ReadRowsOfItems(DB(),
                    QStringLiteral("select idParticipant,Name,EMail,idContact,status,optional,asked,sent,idItem "
                                   "from ParticipantView"),
                    QStringLiteral(" where idItem in(%1)"), ids, [&](TSQL& q) {
                        // Column 8 is idItem, the last one selected, and tells which list the row
                        // belongs to. Rows of items that are not waiting are ignored.
                        if (const auto at = read.find(q.Fields(8).AsInt64()); at != read.end())
                            at->second->AddLoaded(q);
                    });
    // Only a complete read is handed out.
    for (TBaseTask* task : pending) {
        // An item without rows receives an empty list, so Participants will not query for it
        // again.
        task->FParticipants = std::move(read[task->idItem()]);
        task->FParticipants->LoadDone();
    }
}
