/*
 * Turns to-do lists and to-dos into the records exchanged with the phone as XML, and marks to-dos
 * for storing or deletion. BuildXML and ReadElement mirror each other: an element left out by the
 * one must equal the default the other starts from. Times are held as local time and travel as
 * UTC, while plain days travel unshifted. Create hands a new record to the server's list and keeps
 * its index there, while NewDetached leaves it with the caller. Store and Delete only set flags
 * and, outside a batch, call the server's BatchStore for the whole task family.
 */
#include "sync/android/AndroidTasks.h"

#include "core/utils/DateUtils.h"
#include "core/utils/ItemID.h"
#include "core/utils/XMLDocument.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/android/AndroidText.h"
#include "sync/android/AnSXmlScanner.h"

namespace {

// A date-time of the to-do element: converted from UTC only when written in
// the time form (19 characters or more); the date form stays as it is.
TDateTime TaskTimeFromPhone(const QString& Text) {
    const TDateTime v = ParseXMLDateTime(Text);
    // Shifting a plain day could move it to a neighbouring date: five hours west of UTC, midnight
    // of 10 May would become 19:00 on 9 May.
    if (Text.trimmed().size() >= 19 && !v.IsEmpty()) return UTCToLocal(v);
    return v;
}

// The time form as UTC with a time of day, else the date form of Day.
QString TaskTimeToPhone(TDateTime Value, TDateTime Day) {
    // A value at midnight is sent as Day, so the caller decides which day it names: a start passes
    // itself, a due time passes the day before.
    if (AnSHasTimeOfDay(Value)) return AnSDateTimeText(LocalToUTC(Value));
    return AnSDateText(Day);
}

} // namespace

// -- TAnSTaskList -------------------------------------------------------------

std::unique_ptr<TAnSTaskList> TAnSTaskList::NewDetached(TAndroidServerExt* Server) {
    // The constructor is protected, which std::make_unique could not reach.
    return std::unique_ptr<TAnSTaskList>(new TAnSTaskList(Server));
}

TAnSTaskList* TAnSTaskList::Create(TAndroidServerExt* Server) {
    auto r = NewDetached(Server);
    // Taken before the move, which leaves r empty; from then on the server holds the record and
    // the caller only borrows it.
    TAnSTaskList* raw = r.get();
    raw->FIndex = Server->AddRecord(std::move(r));
    return raw;
}

TAnSFamily TAnSTaskList::Family() const { return afTasks; }

// The cast is unchecked, so Record must be a TAnSTask, the kind HeldKind names.
bool TAnSTaskList::Holds(TAnSVexaBaseItem& Record) const { return static_cast<TAnSTask&>(Record).ListID() == FID; }

// -- TAnSTask -----------------------------------------------------------------

TAnSTask::TAnSTask(TAndroidServerExt* Server) : TAnSVexaItem(Server) {}
TAnSTask::~TAnSTask() = default;

std::unique_ptr<TAnSTask> TAnSTask::NewDetached(TAndroidServerExt* Server) {
    return std::unique_ptr<TAnSTask>(new TAnSTask(Server));
}

TAnSTask* TAnSTask::Create(TAndroidServerExt* Server) {
    auto r = NewDetached(Server);
    TAnSTask* raw = r.get();
    raw->FIndex = Server->AddRecord(std::move(r));
    return raw;
}

void TAnSTask::SetRepeatInfo(TAnSRepeatInfo* Value) {
    // Resetting to the pointer already held would delete the pattern and keep a dangling pointer
    // to it. Any other value, null included, frees the old pattern and is owned from here on.
    if (Value != FRepeatInfo.get()) FRepeatInfo.reset(Value);
}

TXMLDocument* TAnSTask::BuildXML(quint8 Operation, qint32 OpNum) {
    TXMLNode* root = NewDocument(ElementName(), Operation, OpNum);
    AnSAddNumber(root, QStringLiteral("id"), FID);
    AnSAddNumber(root, QStringLiteral("index"), FIndex);
    AnSAddCleaned(root, QStringLiteral("title"), FTitle);
    AnSAddNumber(root, QStringLiteral("listId"), FListID);
    // Zero, no parent, is left out; ReadElement starts from 0, so a missing element reads back the
    // same.
    if (FParentID != 0) AnSAddNumber(root, QStringLiteral("parentId"), FParentID);
    if (FExpanded) AnSAddText(root, QStringLiteral("expanded"), QStringLiteral("1"));
    if (!FStartTime.IsEmpty()) AnSAddText(root, QStringLiteral("startTime"), TaskTimeToPhone(FStartTime, FStartTime));
    // A due date alone is held as the midnight that ends it: the phone names the day.
    if (!FDueTime.IsEmpty())
        AnSAddText(root, QStringLiteral("dueTime"), TaskTimeToPhone(FDueTime, TDateTime(FDueTime.Value() - 1.0)));
    if (FShowInCalendar) AnSAddText(root, QStringLiteral("showInCalendar"), QStringLiteral("1"));
    // One alertTime element per reminder, always in the time form, so a reminder at midnight keeps
    // its instant instead of turning into a plain day.
    for (const auto& r : FReminders)
        AnSAddText(root, QStringLiteral("alertTime"), AnSDateTimeText(LocalToUTC(r->ReminderTime())));
    AnSAddOptional(root, QStringLiteral("location"), FLocation);
    AnSAddNumber(root, QStringLiteral("completion"), FCompletion);
    AnSAddNumber(root, QStringLiteral("priority"), FPriority);
    if (FCategoryID != -1) AnSAddNumber(root, QStringLiteral("categoryId"), FCategoryID);
    AnSAddOptional(root, QStringLiteral("notes"), FNotes);
    // All parts of the pattern are written whatever its type; a to-do that does not repeat has no
    // repeatInfo element at all.
    if (FRepeatInfo) {
        const TAnSRepeatInfo& p = *FRepeatInfo;
        TXMLNode* r = root->AddChild(QStringLiteral("repeatInfo"));
        AnSAddNumber(r, QStringLiteral("repeatType"), qint64(p.RepeatType));
        AnSAddNumber(r, QStringLiteral("repeatEndType"), qint64(p.RepeatEndType));
        AnSAddNumber(r, QStringLiteral("occurCount"), p.OccurCount);
        // As held: the end date is no instant of the phone's clock.
        AnSAddText(r, QStringLiteral("endTime"), AnSDateTimeText(p.EndTime));
        AnSAddNumber(r, QStringLiteral("number"), p.Number);
        AnSAddNumber(r, QStringLiteral("day"), p.Day);
        AnSAddNumber(r, QStringLiteral("weekMask"), p.WeekMask);
        AnSAddNumber(r, QStringLiteral("weekNumber"), p.WeekNumber);
        AnSAddNumber(r, QStringLiteral("weekDay"), p.WeekDay);
        AnSAddNumber(r, QStringLiteral("month"), p.Month);
        AnSAddNumber(r, QStringLiteral("regenerateCount"), p.RegenerateCount);
    }
    if (!FContactIDs.isEmpty()) AnSAddText(root, QStringLiteral("assigneeIDs"), AnSCommaText(FContactIDs));
    FAdditionalFields.WriteXML(root, QStringLiteral("additionalFields"), QStringLiteral("additionalField"));
    if (!FAttachmentIDs.isEmpty()) AnSAddText(root, QStringLiteral("attachmentIDs"), AnSCommaText(FAttachmentIDs));
    if (!AnSBlank(FTags)) AnSAddText(root, QStringLiteral("tags"), FTags);
    // The document still belongs to this record; the caller must not free it.
    return FXMLDoc.get();
}

void TAnSTask::ReadElement(TAnSXmlScanner& S, bool InsideRoot) {
    // Everything is reset first because the phone leaves out elements: whatever is missing must
    // not keep a value from an earlier read. FExpanded starts as false here, although a newly made
    // record has true, since BuildXML writes the element only when it is set.
    SetID(-1);
    FIndex = 0;
    FCategoryID = -1;
    FStored = true;
    FTitle.clear();
    FParentID = 0;
    FListID = 0;
    FExpanded = false;
    FStartTime = FDueTime = TDateTime();
    FCompletion = 0;
    FPriority = 0;
    FShowInCalendar = false;
    FNotes.clear();
    FLocation.clear();
    // Stands only when the element carries no lastChanged.
    FUpdatedTime = TDateTime::Now();
    FUpdated = FDeleted = false;
    FRepeatInfo.reset();
    FContactIDs.clear();
    FAdditionalFields.Clear();
    FAttachmentIDs.clear();
    FTags.clear();
    FReminders.clear();
    // A pattern counts only once its element closed.
    std::unique_ptr<TAnSRepeatInfo> pattern;
    // Borrowed from FAdditionalFields and set only between the start and end tags of an
    // additionalField.
    TAnSVexaField* field = nullptr;
    // Keeps the low eight bits, so 257 becomes 1 and -1 becomes 255; text that is no number gives
    // Default.
    const auto asByte = [](const QString& V, qint32 Default) { return quint8(AnSToInt(V, Default) & 0xFF); };
    TAnSXmlScanner::TWalk W(S, InsideRoot);
    while (W.Next()) {
        const QStringView name = S.Name();
        // Start tags only open the two nested elements; values are taken at the end tag, when the
        // content has been read.
        if (S.PartType() == TAnSXmlScanner::ptStartTag) {
            if (name == u"repeatInfo") pattern = std::make_unique<TAnSRepeatInfo>();
            else if (name == u"additionalField") field = FAdditionalFields.New();
            continue;
        }
        if (S.PartType() != TAnSXmlScanner::ptEndTag) continue;
        const QString& v = S.Content();
        // While a pattern is open its names are tried first, so that its parts do not reach the
        // to-do. Closing repeatInfo moves the pattern into FRepeatInfo and leaves the local
        // pointer null, which ends this mode. A name unknown here falls through to the checks
        // below.
        if (pattern) {
            TAnSRepeatInfo& p = *pattern;
            bool handled = true;
            if (name == u"repeatType") p.RepeatType = TAnSRepeatType(asByte(v, 0));
            else if (name == u"repeatEndType") p.RepeatEndType = TAnSRepeatEndType(asByte(v, quint8(TAnSRepeatEndType::retNoEnd)));
            else if (name == u"occurCount") p.OccurCount = AnSToInt(v, 0);
            else if (name == u"endTime") p.EndTime = ParseXMLDateTime(v);
            else if (name == u"number") p.Number = asByte(v, 0);
            else if (name == u"day") p.Day = asByte(v, 0);
            else if (name == u"weekMask") p.WeekMask = asByte(v, 0);
            else if (name == u"weekNumber") p.WeekNumber = asByte(v, 0);
            else if (name == u"weekDay") p.WeekDay = asByte(v, 0);
            else if (name == u"month") p.Month = asByte(v, 0);
            else if (name == u"regenerateCount") p.RegenerateCount = quint16(AnSToInt(v, 0) & 0xFFFF);
            else if (name == u"repeatInfo") FRepeatInfo = std::move(pattern);
            else handled = false;
            if (handled) continue;
        }
        // Type and value belong to the open custom field; its end tag only drops the pointer, as
        // the list already holds the field.
        if (field) {
            if (name == u"type") {
                field->FieldType = AnSToInt64(v, 0);
                continue;
            }
            if (name == u"value") {
                field->Value = v;
                continue;
            }
            if (name == u"additionalField") {
                field = nullptr;
                continue;
            }
        }
        if (name == u"id") {
            // A custom field may have an id of its own, which must not replace that of the to-do.
            if (!field) SetID(AnSToInt64(v, -1));
        } else if (name == u"index") FIndex = AnSToInt(v, 0);
        else if (name == u"title") FTitle = v;
        else if (name == u"listId") FListID = AnSToInt64(v, 0);
        else if (name == u"parentId") FParentID = AnSToInt64(v, 0);
        else if (name == u"expanded") FExpanded = v == u"1";
        else if (name == u"startTime") FStartTime = TaskTimeFromPhone(v);
        else if (name == u"dueTime") {
            // Undoes the day BuildXML subtracts: a to-do due on 10 May is held as 11 May 00:00, is
            // sent as 10 May, and gets the day added again here.
            TDateTime due = TaskTimeFromPhone(v);
            // A due day comes back as the midnight that ends it.
            if (!due.IsEmpty() && !AnSHasTimeOfDay(due)) due = TDateTime(due.Value() + 1.0);
            FDueTime = due;
        } else if (name == u"showInCalendar") FShowInCalendar = v == u"1";
        else if (name == u"alertTime") {
            const TDateTime t = ParseXMLDateTime(v);
            // A time that parses as empty still adds a reminder, but is not shifted.
            FReminders.push_back(std::make_unique<TAnSVexaReminder>(t.IsEmpty() ? t : UTCToLocal(t)));
        } else if (name == u"location") FLocation = v;
        else if (name == u"completion") FCompletion = quint8(AnSToInt(v, 0) & 0xFF);
        else if (name == u"priority") FPriority = qint8(quint8(AnSToInt(v, 0) & 0xFF));
        else if (name == u"categoryId") FCategoryID = AnSToInt64(v, -1);
        else if (name == u"notes") FNotes = AnSWithCRLF(v);
        else if (name == u"assigneeIDs") FContactIDs = AnSReadCommaText(v);
        else if (name == u"attachmentIDs") FAttachmentIDs = AnSReadCommaText(v);
        else if (name == u"tags") FTags = v;
        else if (name == u"lastChanged") FUpdatedTime = ReadChangeStamp(v);
    }
}

void TAnSTask::TakeContents(TAnSVexaBaseItem& Source) {
    // The base class takes its share first. Source must be a TAnSTask, since the cast below is
    // unchecked, and is not fit for use as a to-do afterwards: its notes, pattern and lists are
    // moved out.
    TAnSVexaItem::TakeContents(Source);
    auto& s = static_cast<TAnSTask&>(Source);
    FParentID = s.FParentID;
    FListID = s.FListID;
    FExpanded = s.FExpanded;
    FStartTime = s.FStartTime;
    FDueTime = s.FDueTime;
    FCompletion = s.FCompletion;
    FPriority = s.FPriority;
    FShowInCalendar = s.FShowInCalendar;
    FNotes = std::move(s.FNotes);
    FRepeatInfo = std::move(s.FRepeatInfo);
    FLocation = std::move(s.FLocation);
    FCategoryID = s.FCategoryID;
    FContactIDs = std::move(s.FContactIDs);
    // Swapped, so Source ends up with the former fields and reminders of this record and frees
    // them when it goes.
    std::swap(FAdditionalFields, s.FAdditionalFields);
    std::swap(FReminders, s.FReminders);
}

void TAnSTask::Store(bool Batch) {
    // A to-do marked as deleted stays so; a later Store does not turn it back into an update.
    if (FDeleted) return;
    FUpdated = true;
    FError = 0;
    if (!Batch) FAnServer->BatchStore(afTasks, false);
}

void TAnSTask::Delete(bool Batch) {
    // The record stays in the server's list, so pointers to it remain valid after this call.
    FDeleted = true;
    FError = 0;
    if (!Batch) FAnServer->BatchStore(afTasks, false);
}
