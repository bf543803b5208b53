#include "sync/iphone/iPSEvent.h"

#include "core/utils/DateUtils.h"
#include "core/utils/XMLDocument.h"
#include "sync/iphone/iPSXml_p.h"
#include "sync/iphone/iPhoneServer.h"

#include <algorithm>

using namespace ipsxml;

namespace {

// Starts and ends carry no seconds; timed ones travel in UTC.
TDateTime ReadStartEnd(TXMLNode* Node, bool AllDay) {
    const TDateTime t = TDateTime::Encode(ChildInt(Node, QStringLiteral("year")), ChildInt(Node, QStringLiteral("month")),
                                          ChildInt(Node, QStringLiteral("day")), ChildInt(Node, QStringLiteral("hour")),
                                          ChildInt(Node, QStringLiteral("minute")));
    return AllDay ? t : UTCToLocal(t);
}

void WriteParts(TXMLNode* Node, TDateTime T, bool Seconds) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    T.DecodeDate(y, mo, d);
    T.DecodeTime(h, mi, s, ms);
    AddInt(Node, QStringLiteral("year"), y);
    AddInt(Node, QStringLiteral("month"), mo);
    AddInt(Node, QStringLiteral("day"), d);
    AddInt(Node, QStringLiteral("hour"), h);
    AddInt(Node, QStringLiteral("minute"), mi);
    if (Seconds) AddInt(Node, QStringLiteral("second"), s);
}

void ReadParticipant(TXMLNode* Node, TiPSEParticipant& P) {
    P.Name = ChildText(Node, QStringLiteral("name"));
    P.URL = ChildText(Node, QStringLiteral("url"));
    P.Role = TiPSParticipantRole(quint8(ChildInt(Node, QStringLiteral("role"))));
    P.Status = TiPSParticipantStatus(quint8(ChildInt(Node, QStringLiteral("status"))));
    P.PartType = TiPSParticipantType(quint8(ChildInt(Node, QStringLiteral("type"))));
    if (Child(Node, QStringLiteral("abRecordID"))) P.ID = ChildInt(Node, QStringLiteral("abRecordID"));
}

} // namespace

void TiPSCalendar::LoadFromNode(TXMLNode* Node) {
    FID.clear();
    FTitle.clear();
    FType = scltLocal;
    FReadOnlyCalendar = FReadOnlyContent = FUpdated = FDeleted = false;
    FColor = 0;
    ForEachElement(Node, [&](TXMLNode* child) {
        const QString name = child->NodeName();
        if (name == QLatin1String("recordId")) FID = child->Text();
        else if (name == QLatin1String("default")) {
            if (FiPServer) FiPServer->MarkDefaultCalendar(this);
        } else if (name == QLatin1String("title")) FTitle = child->Text();
        else if (name == QLatin1String("allowsContentModifications")) FReadOnlyContent = ToInt(child->Text()) == 0;
        else if (name == QLatin1String("immutable")) FReadOnlyCalendar = ToInt(child->Text()) == 1;
        else if (name == QLatin1String("color")) {
            const qint32 b = ChildInt(child, QStringLiteral("b"));
            const qint32 g = ChildInt(child, QStringLiteral("g"));
            const qint32 r = ChildInt(child, QStringLiteral("r"));
            FColor = (b << 16) | (g << 8) | r;
        } else if (name == QLatin1String("type")) FType = TiPSCalendarType(quint8(ToInt(child->Text())));
    });
}

QString TiPSCalendar::XML() const {
    TXMLDocument doc;
    StartDocument(doc, QStringLiteral("calendar"));
    TXMLNode* root = doc.DocumentElement();
    if (!FID.isEmpty()) AddText(root, QStringLiteral("recordId"), FID);
    AddText(root, QStringLiteral("title"), FTitle);
    TXMLNode* color = root->AddChild(QStringLiteral("color"));
    AddInt(color, QStringLiteral("r"), FColor & 0xFF);
    AddInt(color, QStringLiteral("g"), (FColor >> 8) & 0xFF);
    AddInt(color, QStringLiteral("b"), (FColor >> 16) & 0xFF);
    return Finish(doc);
}

void TiPSCalendar::Store(bool Batch) {
    if (FDeleted) return;
    FUpdated = true;
    FError = 0;
    if (!Batch) FiPServer->BatchStoreCalendars(false);
}

void TiPSCalendar::Delete(bool Batch) {
    FDeleted = true;
    FError = 0;
    if (Batch) return;
    if (!FID.isEmpty()) {
        FiPServer->BatchStoreCalendars(false);
        return;
    }
    // Never sent: its events go first, from the last to the first.
    for (qsizetype i = FiPServer->EventsCount() - 1; i >= 0; --i) {
        if (i >= FiPServer->EventsCount()) continue;
        TiPSEvent* event = FiPServer->GetEvent(i);
        if (event->Calendar() == this) event->Delete(false);
    }
    FiPServer->RemoveCalendar(this);
}

TiPSEvent::TiPSEvent(TiPhoneServer* Server) : FiPServer(Server) {}
TiPSEvent::~TiPSEvent() = default;

TiPSRecurrenceRule* TiPSEvent::NewRecurrenceRule() { return AppendNew(FRecRules); }
void TiPSEvent::DeleteRecurrenceRule(TiPSRecurrenceRule* Rule) { EraseEntry(FRecRules, Rule); }
TiPSAlarm* TiPSEvent::NewAlarm() { return AppendNew(FAlarms); }
void TiPSEvent::DeleteAlarm(TiPSAlarm* Alarm) { EraseEntry(FAlarms, Alarm); }
TiPSEParticipant* TiPSEvent::NewAttendee() { return AppendNew(FAttendees); }

void TiPSEvent::LoadFromNode(TXMLNode* Node) {
    FCalendar = nullptr;
    for (QString* field : {&FID, &FTitle, &FLocation, &FNotes, &FTimeZone, &FURL, &FUUID}) field->clear();
    FCreated = FUpdatedTime = FStartTime = FOrigStartTime = FEndTime = TDateTime();
    FAllDay = FDetached = false;
    FAvailability = -1;
    FOrganizer.reset();
    FStatus = sesNone;
    FBirthdayPersonID = 0;
    FRecRules.clear();
    FAttendees.clear();
    FAlarms.clear();
    const TDateTime offset = FiPServer ? FiPServer->TimeDiff() : TDateTime();
    ForEachElement(Node, [&](TXMLNode* child) {
        const QString name = child->NodeName();
        if (name == QLatin1String("recordId")) FID = child->Text();
        else if (name == QLatin1String("title")) FTitle = child->Text();
        else if (name == QLatin1String("location")) FLocation = child->Text();
        else if (name == QLatin1String("notes")) FNotes = NormalizeLineBreaks(child->Text());
        else if (name == QLatin1String("timeZone")) FTimeZone = child->Text();
        else if (name == QLatin1String("url")) FURL = child->Text();
        else if (name == QLatin1String("uuid")) FUUID = child->Text();
        else if (name == QLatin1String("allDay")) FAllDay = ToInt(child->Text()) == 1;
        else if (name == QLatin1String("availability")) FAvailability = qint8(ToInt(child->Text()));
        else if (name == QLatin1String("status")) FStatus = TiPSEventStatus(quint8(ToInt(child->Text())));
        else if (name == QLatin1String("birthdayPersonID")) FBirthdayPersonID = ToInt(child->Text());
        else if (name == QLatin1String("isDetached")) FDetached = ToInt(child->Text()) == 1;
        else if (name == QLatin1String("organizer")) {
            auto organizer = std::make_unique<TiPSEParticipant>();
            ReadParticipant(child, *organizer);
            FOrganizer = std::move(organizer);
        } else if (name == QLatin1String("attendee")) ReadParticipant(child, *NewAttendee());
        else if (name == QLatin1String("recurrenceRule")) {
            TiPSRecurrenceRule* rule = NewRecurrenceRule();
            rule->FFrequency = TiPSRecurrenceFrequency(quint8(ChildInt(child, QStringLiteral("frequency"))));
            rule->FInterval = ChildInt(child, QStringLiteral("interval"));
            ForEachElement(child, [&](TXMLNode* part) {
                const QString n = part->NodeName();
                if (n == QLatin1String("weekday")) {
                    const QString week = part->GetAttribute(QStringLiteral("weekNumber")).toString();
                    rule->FWeekDays.append(part->HasAttribute(QStringLiteral("weekNumber")) ? part->Text() + QLatin1Char('=') + week
                                                                                             : part->Text());
                } else if (n == QLatin1String("monthday")) rule->FMonthDays.append(part->Text());
                else if (n == QLatin1String("month")) rule->FYearMonths.append(part->Text());
                else if (n == QLatin1String("week")) rule->FYearWeeks.append(part->Text());
                else if (n == QLatin1String("yearday")) rule->FYearDays.append(part->Text());
                else if (n == QLatin1String("position")) rule->FPositions.append(part->Text());
                else if (n == QLatin1String("endDate"))
                    rule->FEndDate = TDateTime::EncodeDate(ChildInt(part, QStringLiteral("year")), ChildInt(part, QStringLiteral("month")),
                                                           ChildInt(part, QStringLiteral("day")));
                else if (n == QLatin1String("endCount")) rule->FEndCount = ToInt(part->Text());
            });
        } else if (name == QLatin1String("alarm")) {
            TiPSAlarm* alarm = NewAlarm();
            if (TXMLNode* absolute = Child(child, QStringLiteral("absoluteDate")))
                alarm->AbsoluteDate = ReadStamp(absolute, TDateTime());
            else
                alarm->RelativeOffset = ChildInt(child, QStringLiteral("relativeOffset"));
        } else if (name == QLatin1String("starts")) {
            FStartTime = ReadStartEnd(child, FAllDay);
            FOrigStartTime = FStartTime;
        } else if (name == QLatin1String("ends")) FEndTime = ReadStartEnd(child, FAllDay);
        else if (name == QLatin1String("dateCreated")) FCreated = ReadStamp(child, offset);
        else if (name == QLatin1String("dateModified")) FUpdatedTime = ReadStamp(child, offset);
        else if (name == QLatin1String("calendarId")) FCalendar = FiPServer ? FiPServer->CalendarWithID(child->Text()) : nullptr;
    });
}

QString TiPSEvent::XML() const {
    TXMLDocument doc;
    StartDocument(doc, QStringLiteral("event"));
    TXMLNode* root = doc.DocumentElement();
    if (!FID.isEmpty()) AddText(root, QStringLiteral("recordId"), FID);
    AddText(root, QStringLiteral("title"), FTitle);
    if (NotBlank(FLocation)) AddText(root, QStringLiteral("location"), FLocation);
    if (NotBlank(FNotes)) AddText(root, QStringLiteral("notes"), FNotes);
    AddText(root, QStringLiteral("allDay"), FAllDay ? QStringLiteral("1") : QStringLiteral("0"));
    WriteParts(root->AddChild(QStringLiteral("starts")), FAllDay ? FStartTime : LocalToUTC(FStartTime), false);
    WriteParts(root->AddChild(QStringLiteral("ends")), FAllDay ? FEndTime : LocalToUTC(FEndTime), false);
    if (FCalendar) AddText(root, QStringLiteral("calendarId"), FCalendar->ID());
    if (NotBlank(FTimeZone)) AddText(root, QStringLiteral("timeZone"), FTimeZone);
    if (NotBlank(FURL)) AddText(root, QStringLiteral("url"), FURL);
    AddInt(root, QStringLiteral("availability"), FAvailability);
    for (const auto& rule : FRecRules) {
        TXMLNode* r = root->AddChild(QStringLiteral("recurrenceRule"));
        AddInt(r, QStringLiteral("frequency"), int(rule->FFrequency));
        AddInt(r, QStringLiteral("interval"), rule->FInterval);
        for (const QString& entry : rule->FWeekDays) {
            const qsizetype eq = entry.indexOf(QLatin1Char('='));
            TXMLNode* w = AddText(r, QStringLiteral("weekday"), eq < 0 ? entry : entry.left(eq));
            const QString week = eq < 0 ? QString() : entry.mid(eq + 1);
            if (!week.isEmpty()) w->SetAttribute(QStringLiteral("weekNumber"), week);
        }
        const std::pair<const char*, const QStringList*> lists[] = {{"monthday", &rule->FMonthDays}, {"month", &rule->FYearMonths},
                                                                    {"week", &rule->FYearWeeks},     {"yearday", &rule->FYearDays},
                                                                    {"position", &rule->FPositions}};
        for (const auto& [name, list] : lists)
            for (const QString& entry : *list) AddText(r, QLatin1String(name), entry);
        if (!rule->FEndDate.IsEmpty()) {
            int y = 0, m = 0, d = 0;
            rule->FEndDate.DecodeDate(y, m, d);
            TXMLNode* e = r->AddChild(QStringLiteral("endDate"));
            AddInt(e, QStringLiteral("year"), y);
            AddInt(e, QStringLiteral("month"), m);
            AddInt(e, QStringLiteral("day"), d);
        }
        if (rule->FEndCount != 0) AddInt(r, QStringLiteral("endCount"), rule->FEndCount);
    }
    for (const auto& alarm : FAlarms) {
        TXMLNode* a = root->AddChild(QStringLiteral("alarm"));
        if (!alarm->AbsoluteDate.IsEmpty()) WriteParts(a->AddChild(QStringLiteral("absoluteDate")), LocalToUTC(alarm->AbsoluteDate), true);
        else AddInt(a, QStringLiteral("relativeOffset"), alarm->RelativeOffset);
    }
    return Finish(doc);
}

void TiPSEvent::Store(bool Batch) {
    if (FDeleted) return;
    FUpdatedTime = TDateTime::Now();
    FUpdated = true;
    FError = 0;
    if (!Batch) FiPServer->BatchStoreCalendars(false);
}

void TiPSEvent::Delete(bool Batch) {
    FUpdatedTime = TDateTime::Now();
    FDeleted = true;
    FError = 0;
    if (Batch) return;
    if (!FID.isEmpty()) FiPServer->BatchStoreCalendars(false);
    else FiPServer->RemoveEvent(this);
}
