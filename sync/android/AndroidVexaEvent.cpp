/*
 * Converts calendar events between the PC's record and the phone's XML and marks them for sending.
 * In the record the times are local and an all-day event ends at the midnight after its last day;
 * the phone gets UTC times, or for all-day events plain dates with the last day itself. BuildXML
 * and ReadElement apply these rules in opposite directions, so a change to one needs its
 * counterpart in the other. PrepareForBatch settles the repeat state, which BuildXML then writes,
 * so it has to run before it. Priorities pass through one table in both directions.
 */
#include "sync/android/AndroidVexaEvent.h"

#include "core/utils/DateUtils.h"
#include "core/utils/XMLDocument.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/android/AndroidText.h"
#include "sync/android/AnSXmlScanner.h"

#include <array>

namespace {

// Phone value → record value; the index is the phone value.
constexpr std::array<qint8, 6> PriorityTable{1, 0, -1, -2, 2, 3};
// The phone value used for a missing match; the table turns it into record value 0.
constexpr qint32 PhoneNormalPriority = 1;

TXMLNode* AddText(TXMLNode* Parent, const QString& Name, const QString& Text) {
    TXMLNode* node = Parent->AddChild(Name);
    node->SetText(Text);
    return node;
}

void AddNumber(TXMLNode* Parent, const QString& Name, qint64 Value) { AddText(Parent, Name, QString::number(Value)); }

// Unlike a test for codes up to 32, trimmed also removes Unicode spaces, so a text of no-break
// spaces is blank here.
bool Blank(const QString& Text) { return Text.trimmed().isEmpty(); }

// CR LF pairs are folded first, so that their CR is not counted as a line break of its own.
QString WithCRLF(const QString& Text) {
    QString t = Text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return t;
}

// Keeps the low eight bits and does not clamp: 300 becomes 44 and -1 becomes 255.
quint8 AsByte(const QString& Text) { return quint8(AnSToInt(Text, 0) & 0xFF); }

} // namespace

// Phone value 3 gives -2 and 4 gives 2. Values outside 0 to 5 give 0, the same as phone value 1.
qint8 AnSEventPriorityFromPhone(qint32 PhoneValue) {
    if (PhoneValue < 0 || PhoneValue >= qint32(PriorityTable.size())) return 0;
    return PriorityTable[size_t(PhoneValue)];
}

// Searches the same table backwards: record value 2 is found at position 4. The table's values
// must stay distinct, or a priority would come back from the phone as another one. An unlisted
// value such as 7 is sent as 1.
qint32 AnSEventPriorityToPhone(qint8 RecordValue) {
    for (size_t i = 0; i < PriorityTable.size(); ++i)
        if (PriorityTable[i] == RecordValue) return qint32(i);
    return PhoneNormalPriority;
}

TAnSVexaEvent::TAnSVexaEvent(TAndroidServerExt* Server) : TAnSVexaItem(Server) {}
TAnSVexaEvent::~TAnSVexaEvent() = default;

std::unique_ptr<TAnSVexaEvent> TAnSVexaEvent::NewDetached(TAndroidServerExt* Server) {
    return std::unique_ptr<TAnSVexaEvent>(new TAnSVexaEvent(Server));
}

TAnSVexaEvent* TAnSVexaEvent::Create(TAndroidServerExt* Server) {
    auto e = NewDetached(Server);
    // Taken before the move empties e; the server owns the record from then on.
    TAnSVexaEvent* raw = e.get();
    raw->FIndex = Server->AddRecord(std::move(e));
    return raw;
}

// Optional elements are left out when they hold the value ReadElement resets to, such as category
// -1 or a cleared flag. Changing a default there changes what a missing element means here. The
// document stays owned by the record.
TXMLDocument* TAnSVexaEvent::BuildXML(quint8 Operation, qint32 OpNum) {
    TXMLNode* root = NewDocument(QStringLiteral("vexaEvent"), Operation, OpNum);
    AddNumber(root, QStringLiteral("id"), FID);
    AddNumber(root, QStringLiteral("index"), FIndex);
    AddNumber(root, QStringLiteral("repeating"), FRepeatState);
    if (FParentID > 0) AddNumber(root, QStringLiteral("idParent"), FParentID);
    AddText(root, QStringLiteral("subject"), CleanText(FTitle));
    if (!Blank(FNotes)) AddText(root, QStringLiteral("notes"), CleanText(FNotes));
    if (FAllDay) {
        // Dates as they are; the phone names the last day, not the midnight after it.
        AddText(root, QStringLiteral("starts"), AnSDateTimeText(FStartTime));
        // An event lasting just 5 May ends in the record on 6 May at 0:00; one day less names 5
        // May. ReadElement adds the day again.
        AddText(root, QStringLiteral("ends"), AnSDateTimeText(TDateTime(FEndTime.Value() - 1.0)));
    } else {
        AddText(root, QStringLiteral("starts"), AnSDateTimeText(LocalToUTC(FStartTime)));
        AddText(root, QStringLiteral("ends"), AnSDateTimeText(LocalToUTC(FEndTime)));
    }
    if (FAllDay) AddText(root, QStringLiteral("allDay"), QStringLiteral("1"));
    AddNumber(root, QStringLiteral("priority"), AnSEventPriorityToPhone(FPriority));
    AddNumber(root, QStringLiteral("completion"), FCompletion);
    if (FExclusive) AddText(root, QStringLiteral("exclusive"), QStringLiteral("1"));
    if (FCategoryID != -1) AddNumber(root, QStringLiteral("categoryId"), FCategoryID);
    if (!Blank(FLocation)) AddText(root, QStringLiteral("location"), CleanText(FLocation));
    // Reminders are points in time, so they go out in UTC for all-day events too.
    for (const auto& r : FReminders)
        AddText(root, QStringLiteral("reminderTime"), AnSDateTimeText(LocalToUTC(r->ReminderTime())));
    // 255 stands for no recurrence; the whole block is then left out.
    if (FRecurrenceType != 255) {
        // Fills the record itself and not only the document: an event starting on 12 March at 9:30
        // keeps 12 March as the start of its series.
        if (FRecurrenceStartDate.IsEmpty()) FRecurrenceStartDate = FStartTime.DatePart();
        TXMLNode* rec = root->AddChild(QStringLiteral("recurrence"));
        AddNumber(rec, QStringLiteral("recType"), qint8(FRecurrenceType));
        AddText(rec, QStringLiteral("recStartDate"), AnSDateText(FRecurrenceStartDate));
        AddNumber(rec, QStringLiteral("recNumber"), FRecurrenceNumber);
        AddNumber(rec, QStringLiteral("recDay"), FRecurrenceDay);
        AddNumber(rec, QStringLiteral("recWeekNumber"), FRecurrenceWeekNumber);
        AddNumber(rec, QStringLiteral("recWeekMask"), FRecurrenceWeekMask);
        AddNumber(rec, QStringLiteral("recWeekDay"), FRecurrenceWeekDay);
        AddNumber(rec, QStringLiteral("recMonth"), FRecurrenceMonth);
        AddNumber(rec, QStringLiteral("recRange"), FRecurrenceRange);
        // The range decides which limit is sent: a count for errOcurrences, an end date for
        // errByDate, neither for errNoEnd.
        if (FRecurrenceRange == errOcurrences)
            AddNumber(rec, QStringLiteral("recOcurrences"), FRecurrenceOcurrences);
        if (FRecurrenceRange == errByDate)
            AddText(rec, QStringLiteral("recEndDate"), AnSDateText(FRecurrenceEndDate));
    }
    if (!FAttachmentIDs.isEmpty()) AddText(root, QStringLiteral("attachmentIDs"), FAttachmentIDs.join(u','));
    if (!Blank(FTags)) AddText(root, QStringLiteral("tags"), FTags);
    return FXMLDoc.get();
}

// Resets the fields before reading, so that an element the phone leaves out means its default and
// not a leftover of the previous contents. Times are first stored as they arrive and corrected
// after the loop.
void TAnSVexaEvent::ReadElement(TAnSXmlScanner& S, bool InsideRoot) {
    FCategoryID = -1;
    FStored = true;
    SetID(-1);
    FIndex = 0;
    FParentID = 0;
    FTitle.clear();
    FLocation.clear();
    FNotes.clear();
    FAllDay = false;
    FStartTime = FEndTime = TDateTime();
    FRepeatState = erpSingleEvent;
    FPriority = 0;
    FCompletion = 0;
    FExclusive = false;
    FRecurrenceEndDate = FRecurrenceStartDate = TDateTime();
    FRecurrenceType = 255;
    FRecurrenceOcurrences = 0;
    FRecurrenceRange = errNoEnd;
    FRecurrenceNumber = FRecurrenceDay = FRecurrenceWeekMask = FRecurrenceWeekNumber = FRecurrenceWeekDay =
        FRecurrenceMonth = 0;
    FUpdatedTime = TDateTime();
    FAttachmentIDs.clear();
    FTags.clear();
    FReminders.clear();
    FUpdated = FDeleted = false;

    TAnSXmlScanner::TWalk W(S, InsideRoot);
    while (W.Next()) {
        if (S.PartType() != TAnSXmlScanner::ptEndTag) continue;
        const QStringView name = S.Name();
        const QString& v = S.Content();
        if (name == u"id") SetID(AnSToInt64(v, -1));
        else if (name == u"index") FIndex = AnSToInt(v, 0);
        else if (name == u"repeating") FRepeatState = TAnSVexaEventRepeatState(quint8(AnSToInt(v, 0)));
        else if (name == u"idParent") FParentID = AnSToInt64(v, -1);
        else if (name == u"subject") FTitle = v;
        else if (name == u"notes") FNotes = WithCRLF(v);
        else if (name == u"starts") FStartTime = ParseXMLDateTime(v);
        else if (name == u"ends") FEndTime = ParseXMLDateTime(v);
        else if (name == u"allDay") FAllDay = v == u"1";
        else if (name == u"priority") FPriority = AnSEventPriorityFromPhone(AnSToInt(v, PhoneNormalPriority));
        else if (name == u"completion") FCompletion = AsByte(v);
        else if (name == u"exclusive") FExclusive = v == u"1";
        else if (name == u"categoryId") FCategoryID = AnSToInt64(v, -1);
        else if (name == u"location") FLocation = v;
        else if (name == u"reminderTime")
            FReminders.push_back(std::make_unique<TAnSVexaReminder>(UTCToLocal(ParseXMLDateTime(v))));
        else if (name == u"recType") {
            // Types 0 to 6 are kept; 7 or a negative number becomes 255, and the event then counts
            // as not recurring.
            const qint32 t = AnSToInt(v, -1);
            // A pattern the program does not know repeats nothing.
            FRecurrenceType = t >= 0 && t <= 6 ? quint8(t) : quint8(255);
        } else if (name == u"recStartDate") FRecurrenceStartDate = ParseXMLDateTime(v);
        else if (name == u"recNumber") FRecurrenceNumber = AsByte(v);
        else if (name == u"recDay") FRecurrenceDay = AsByte(v);
        else if (name == u"recWeekNumber") FRecurrenceWeekNumber = AsByte(v);
        else if (name == u"recWeekMask") FRecurrenceWeekMask = AsByte(v);
        else if (name == u"recWeekDay") FRecurrenceWeekDay = AsByte(v);
        else if (name == u"recMonth") FRecurrenceMonth = AsByte(v);
        else if (name == u"recRange") {
            // An unknown range falls back to errNoEnd, which needs neither a count nor an end
            // date.
            const qint32 r = AnSToInt(v, 0);
            FRecurrenceRange = r >= 0 && r <= 2 ? TAnSVexaEventRecurrenceRange(r) : errNoEnd;
        } else if (name == u"recOcurrences") FRecurrenceOcurrences = AnSToInt(v, 0);
        else if (name == u"recEndDate") FRecurrenceEndDate = ParseXMLDateTime(v);
        else if (name == u"attachmentIDs") {
            // Parts are trimmed and empty ones dropped, so "5, ,7" gives 5 and 7.
            FAttachmentIDs.clear();
            for (const QString& part : v.split(u','))
                if (const QString t = part.trimmed(); !t.isEmpty()) FAttachmentIDs << t;
        } else if (name == u"tags") FTags = v;
        else if (name == u"lastModified") FUpdatedTime = ReadChangeStamp(v);
    }
    // Last, so that "allDay" may stand anywhere.
    if (FAllDay) {
        // The phone's last day becomes the midnight after it. The start needs no change, and
        // neither is shifted by the time zone, which could move it to another date.
        FEndTime = TDateTime(FEndTime.Value() + 1.0);
    } else {
        // An empty time marks a missing element and must stay empty, so it is not converted.
        if (!FStartTime.IsEmpty()) FStartTime = UTCToLocal(FStartTime);
        if (!FEndTime.IsEmpty()) FEndTime = UTCToLocal(FEndTime);
    }
}

// Source must be an event, as the cast does not check it. Its texts and reminders are moved out,
// and the reminders this record had are freed.
void TAnSVexaEvent::TakeContents(TAnSVexaBaseItem& Source) {
    TAnSVexaItem::TakeContents(Source);
    auto& s = static_cast<TAnSVexaEvent&>(Source);
    FParentID = s.FParentID;
    FRepeatState = s.FRepeatState;
    FLocation = std::move(s.FLocation);
    FNotes = std::move(s.FNotes);
    FAllDay = s.FAllDay;
    FStartTime = s.FStartTime;
    FEndTime = s.FEndTime;
    FCategoryID = s.FCategoryID;
    FPriority = s.FPriority;
    FReminders = std::move(s.FReminders);
    FRecurrenceEndDate = s.FRecurrenceEndDate;
    FRecurrenceStartDate = s.FRecurrenceStartDate;
    FRecurrenceType = s.FRecurrenceType;
    FRecurrenceOcurrences = s.FRecurrenceOcurrences;
    FRecurrenceRange = s.FRecurrenceRange;
    FRecurrenceNumber = s.FRecurrenceNumber;
    FRecurrenceDay = s.FRecurrenceDay;
    FRecurrenceWeekMask = s.FRecurrenceWeekMask;
    FRecurrenceWeekNumber = s.FRecurrenceWeekNumber;
    FRecurrenceWeekDay = s.FRecurrenceWeekDay;
    FRecurrenceMonth = s.FRecurrenceMonth;
    FCompletion = s.FCompletion;
    FExclusive = s.FExclusive;
}

// An event marked for deletion is left alone. With Batch set, only the marks change and the caller
// must send the afVexaCalendar batch.
void TAnSVexaEvent::Store(bool Batch) {
    if (FDeleted) return;
    FUpdated = true;
    FError = 0;
    if (!Batch) FAnServer->BatchStore(afVexaCalendar, false);
}

// An event with its own pattern is a repeating one. One without a pattern takes that state from
// its master: if event 31 has parent 12 and event 12 recurs, 31 is sent as repeating.
void TAnSVexaEvent::PrepareForBatch() {
    constexpr quint8 NoRecurrence = 255;
    if (FRecurrenceType != NoRecurrence) {
        FRepeatState = erpRepeatingEvent;
        return;
    }
    // A changed occurrence stays one: told as a plain member of its series
    // the phone would hand it back as unchanged.
    if (FRepeatState == erpRepeatExcepted || FParentID <= 0 || FParentID == FID) return;
    const TAnSVexaEvent* master = FAnServer->VexaEventWithID(FParentID);
    // Without a master in the server's list the state stays as it was.
    if (master && master->FRecurrenceType != NoRecurrence) FRepeatState = erpRepeatingEvent;
}

void TAnSVexaEvent::Delete(bool Batch) {
    FDeleted = true;
    FError = 0;
    if (Batch) return;
    // An event with identifier 0 has nothing the phone could find it by, so it is just removed
    // from the PC's list. In a batch it stays listed with its mark.
    if (FID != 0) {
        FAnServer->BatchStore(afVexaCalendar, false);
        return;
    }
    // Must remain the last statement: no member may be touched after it, and the caller's pointer
    // is no longer valid.
    FAnServer->RemoveRecord(this); // frees this record
}

// Takes the category off the events that use it, setting them to -1, for which BuildXML writes no
// categoryId. With Confirmed the events are also marked for sending.
void AnSEventsCategoryDropped(TAndroidServerExt& Server, qint64 CategoryID, bool Confirmed) {
    const TAnSItemList& events = Server.List(akVexaEvent);
    for (qsizetype i = 0; i < events.Count(); ++i) {
        auto* e = events.Get<TAnSVexaEvent>(i);
        if (e->CategoryID() != CategoryID) continue;
        e->SetCategoryID(-1);
        // Stores in batch mode, so no sending starts in the middle of the walk through the list;
        // the caller has to send the batch. An event marked for deletion loses the category but
        // gets no update mark.
        if (Confirmed) e->Store(true);
    }
}
