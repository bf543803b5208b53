#include "mail/transfer/graph/OCCalendar.h"

#include "core/utils/DateUtils.h"
#include "mail/transfer/graph/OutlookCom.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <algorithm>
#include <array>

namespace {

const QString CalendarFields = QStringLiteral("?$select=id,name,canEdit,changeKey,color,hexColor,isDefaultCalendar");

constexpr std::array<const char*, 2> BodyTypeNames{"text", "html"};
constexpr std::array<const char*, 3> ImportanceNames{"low", "normal", "high"};
constexpr std::array<const char*, 4> SensitivityNames{"normal", "personal", "private", "confidential"};
constexpr std::array<const char*, 6> ShowAsNames{"unknown", "free", "tentative", "busy", "oof", "workingElsewhere"};
constexpr std::array<const char*, 5> EventTypeNames{"singleInstance", "occurrence", "exception", "seriesMaster",
                                                    "deleted"};
// From orptDaily on.
constexpr std::array<const char*, 6> PatternNames{"daily",          "weekly",         "absoluteMonthly",
                                                  "relativeMonthly", "absoluteYearly", "relativeYearly"};
constexpr std::array<const char*, 7> DayNames{"sunday",   "monday", "tuesday", "wednesday",
                                              "thursday", "friday", "saturday"};
constexpr std::array<const char*, 5> WeekIndexNames{"first", "second", "third", "fourth", "last"};
constexpr std::array<const char*, 3> RangeNames{"endDate", "noEnd", "numbered"};
// From occAuto on.
constexpr std::array<const char*, 10> ColorNames{"auto",        "lightBlue",  "lightGreen", "lightOrange",
                                                 "lightGray",   "lightYellow", "lightTeal", "lightPink",
                                                 "lightBrown",  "lightRed"};

template <size_t N>
int Lookup(const std::array<const char*, N>& Names, const QString& Name,
           Qt::CaseSensitivity Case = Qt::CaseSensitive) {
    for (size_t i = 0; i < N; ++i)
        if (Name.compare(QLatin1String(Names[i]), Case) == 0) return int(i);
    return -1;
}

template <size_t N>
QString NameOf(const std::array<const char*, N>& Names, int Index, const char* Fallback) {
    if (Index < 0 || size_t(Index) >= N) return QLatin1String(Fallback);
    return QLatin1String(Names[size_t(Index)]);
}

// A date as "yyyy-mm-dd"; the empty date is the calendar day of serial 0.
QString DateText(TDateTime T) {
    int y, m, d;
    T.DatePart().DecodeDate(y, m, d);
    return QStringLiteral("%1-%2-%3")
        .arg(y, 4, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(d, 2, 10, QLatin1Char('0'));
}

QString QueryDateTime(TDateTime Local) {
    return OCFormatDateTime(LocalToUTC(Local), false);
}

QJsonValue TextOrNull(const QString& Text) {
    return Text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(Text);
}

int IntOf(const QJsonValue& Value) {
    if (Value.isDouble()) return Value.toInt();
    bool ok = false;
    const int n = JSONValueText(Value).toInt(&ok);
    return ok ? n : 0;
}

} // namespace

QString OCImportanceName(TOCImportance Value) {
    return NameOf(ImportanceNames, int(Value) + 1, "normal");
}

bool OCImportanceFromName(const QString& Name, TOCImportance& Value) {
    const int i = Lookup(ImportanceNames, Name);
    if (i < 0) return false;
    Value = TOCImportance(i - 1);
    return true;
}

QString OCBodyContentTypeName(TOCBodyContentType Value) {
    return Value == obctHTML ? QStringLiteral("html") : QStringLiteral("text");
}

QString OCSensitivityName(TOCSensitivity Value) {
    return NameOf(SensitivityNames, Value, "normal");
}

int OCSensitivityFromName(const QString& Name) {
    return Lookup(SensitivityNames, Name);
}

QString OCCalendarColorName(TOCCalendarColor Value) {
    return NameOf(ColorNames, int(Value) + 1, "auto");
}

QString OCFormatDateTime(TDateTime T, bool WithMilliseconds) {
    int h, n, s, z;
    T.DecodeTime(h, n, s, z);
    QString text = DateText(T) + QStringLiteral("T%1:%2:%3")
                                     .arg(h, 2, 10, QLatin1Char('0'))
                                     .arg(n, 2, 10, QLatin1Char('0'))
                                     .arg(s, 2, 10, QLatin1Char('0'));
    if (WithMilliseconds) text += QStringLiteral(".%1").arg(z, 3, 10, QLatin1Char('0'));
    return text;
}

TDateTime OCParseUTCDateTime(const QString& Text) {
    QString text = Text.trimmed();
    // The letter would convert to local time; the callers convert once.
    text.remove(u'Z');
    text.remove(u'z');
    return ParseGraphDateTime(text);
}

QString OCSystemGraphTimeZone() {
    try {
        const QByteArray iana = QTimeZone::systemTimeZoneId();
        if (iana.isEmpty()) return QStringLiteral("UTC");
        const QByteArray windows = QTimeZone::ianaIdToWindowsId(iana);
        if (windows.isEmpty()) return QStringLiteral("UTC");
        return QString::fromLatin1(windows).left(128);
    } catch (...) {
        return QStringLiteral("UTC");
    }
}

QString OCNormalizeLineBreaks(const QString& Text) {
    QString text = Text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return text;
}

// --- TOCRecurrence ---------------------------------------------------------

void TOCRecurrence::Clear() {
    *this = TOCRecurrence();
    FInterval = 1;
    FRangeType = ortNoEnd;
}

QJsonObject TOCRecurrence::ToJSON() const {
    QJsonArray days;
    for (int d = odwSunday; d <= odwSaturday; ++d)
        if (FDaysOfWeek & OCDay(TOCDayOfWeek(d))) days.append(QLatin1String(DayNames[size_t(d)]));
    const QJsonObject pattern{{"type", NameOf(PatternNames, int(FPatternType) - 1, "daily")},
                              {"interval", int(FInterval)},
                              {"month", int(FMonth)},
                              {"dayOfMonth", int(FDayOfMonth)},
                              {"daysOfWeek", days},
                              {"firstDayOfWeek", NameOf(DayNames, FFirstDayOfWeek, "sunday")},
                              {"index", NameOf(WeekIndexNames, FWeekIndex, "first")}};
    const QJsonObject range{{"type", NameOf(RangeNames, FRangeType, "noEnd")},
                            {"startDate", DateText(FStartDate)},
                            {"endDate", DateText(FEndDate)},
                            {"numberOfOccurrences", FNumberOfOccurrences}};
    return QJsonObject{{"pattern", pattern}, {"range", range}};
}

void TOCRecurrence::ReadJSON(const QJsonObject& Object) {
    const QJsonValue patternValue = Object.value(QLatin1String("pattern"));
    if (patternValue.isObject()) {
        const QJsonObject pattern = patternValue.toObject();
        if (const int i = Lookup(PatternNames, JSONValueText(pattern.value(QLatin1String("type")))); i >= 0)
            FPatternType = TOCRecPatternType(i + 1);
        FInterval = quint16(IntOf(pattern.value(QLatin1String("interval"))));
        FMonth = quint8(IntOf(pattern.value(QLatin1String("month"))));
        FDayOfMonth = quint8(IntOf(pattern.value(QLatin1String("dayOfMonth"))));
        for (const QJsonValue& d : pattern.value(QLatin1String("daysOfWeek")).toArray())
            if (const int i = Lookup(DayNames, JSONValueText(d)); i >= 0) FDaysOfWeek |= OCDay(TOCDayOfWeek(i));
        if (const int i = Lookup(DayNames, JSONValueText(pattern.value(QLatin1String("firstDayOfWeek")))); i >= 0)
            FFirstDayOfWeek = TOCDayOfWeek(i);
        if (const int i = Lookup(WeekIndexNames, JSONValueText(pattern.value(QLatin1String("index")))); i >= 0)
            FWeekIndex = TOCWeekIndex(i);
    }
    const QJsonValue rangeValue = Object.value(QLatin1String("range"));
    if (rangeValue.isObject()) {
        const QJsonObject range = rangeValue.toObject();
        if (const int i = Lookup(RangeNames, JSONValueText(range.value(QLatin1String("type")))); i >= 0)
            FRangeType = TOCRecRangeType(i);
        FStartDate = ParseGraphDateTime(JSONValueText(range.value(QLatin1String("startDate")))).DatePart();
        const QString end = JSONValueText(range.value(QLatin1String("endDate")));
        if (end != u"0001-01-01") FEndDate = ParseGraphDateTime(end).DatePart();
        FNumberOfOccurrences = IntOf(range.value(QLatin1String("numberOfOccurrences")));
    }
}

// --- TOCCalendar -----------------------------------------------------------

TOCCalendar::TOCCalendar(TOutlookCom& Owner) : TOCItem(Owner) {}
TOCCalendar::~TOCCalendar() = default;

void TOCCalendar::LoadFromJSON(const QJsonObject& Object) {
    FName.clear();
    FID.clear();
    FHexColor.clear();
    FChangeKey.clear();
    FColor = occAuto;
    FCanEdit = true;
    FIsDefaultCalendar = Object.value(QLatin1String("isDefaultCalendar")).toBool();
    FName = JSONValueText(Object.value(QLatin1String("name")));
    FID = JSONValueText(Object.value(QLatin1String("id")));
    FChangeKey = JSONValueText(Object.value(QLatin1String("changeKey")));
    FHexColor = JSONValueText(Object.value(QLatin1String("hexColor")));
    if (const QJsonValue v = Object.value(QLatin1String("canEdit")); v.isBool()) FCanEdit = v.toBool();
    if (const int i = Lookup(ColorNames, JSONValueText(Object.value(QLatin1String("color"))), Qt::CaseInsensitive);
        i >= 0)
        FColor = TOCCalendarColor(i - 1);
}

void TOCCalendar::FromJSONText(const QString& Text) {
    const QJsonDocument document = QJsonDocument::fromJson(Text.toUtf8());
    LoadFromJSON(document.isObject() ? document.object() : QJsonObject());
}

QString TOCCalendar::LoadEventCollection(const QString& Path, bool ClearBefore, const QString& DeltaToken,
                                         int NewIndex, TOCEvent* Target) {
    if (ClearBefore) FEvents.clear();
    TOutlookCom& client = *FOwner;
    const QString base = client.GraphURL() + QStringLiteral("/v1.0/me") + Path;
    QString deltaURL;
    if (!DeltaToken.isEmpty() && DeltaToken != u"empty")
        deltaURL = AddURLParam(base, QStringLiteral("$deltatoken=") + OCQueryValue(DeltaToken));
    QString first = base;
    if (client.Top > 0 && DeltaToken != u"empty")
        first = AddURLParam(first, QStringLiteral("$top=") + QString::number(client.Top));
    auto read = [&](const QJsonObject& Element) {
        if (Target) {
            Target->ReadJSONObject(Element);
            return false;
        }
        // Appended only once read whole.
        auto event = std::make_unique<TOCEvent>(*this);
        event->ReadJSONObject(Element);
        FEvents.push_back(std::move(event));
        return true;
    };
    return client.LoadPages(first, deltaURL, !DeltaToken.isEmpty(), oefNotFound,
                            [&](const QJsonObject& Page) {
                                if (Page.contains(QLatin1String("value"))) {
                                    for (const QJsonValue& v : Page.value(QLatin1String("value")).toArray())
                                        read(v.toObject());
                                    return;
                                }
                                // A single event by id.
                                if (read(Page) && NewIndex >= 0 && NewIndex < qsizetype(FEvents.size()) - 1) {
                                    auto event = std::move(FEvents.back());
                                    FEvents.pop_back();
                                    FEvents.insert(FEvents.begin() + NewIndex, std::move(event));
                                }
                            },
                            {});
}

TOCEvent* TOCCalendar::GetEvent(const QString& ID) const {
    for (const auto& e : FEvents)
        if (e->FID == ID) return e.get();
    return nullptr;
}

TOCEvent* TOCCalendar::NewEvent() {
    FEvents.push_back(std::make_unique<TOCEvent>(*this));
    return FEvents.back().get();
}

void TOCCalendar::LoadEvents() {
    LoadEventCollection(QStringLiteral("/calendars/") + OCPathSegment(FID) + QStringLiteral("/events"), true, {});
}

void TOCCalendar::LoadView(TDateTime StartDateTime, TDateTime EndDateTime) {
    LoadEventCollection(QStringLiteral("/calendars/") + OCPathSegment(FID) +
                            QStringLiteral("/calendarview?startDateTime=") + QueryDateTime(StartDateTime) +
                            QStringLiteral("&endDateTime=") + QueryDateTime(EndDateTime),
                        true, {});
}

QString TOCCalendar::LoadSync(TDateTime StartDateTime, TDateTime EndDateTime, const QString& DeltaToken) {
    return LoadEventCollection(QStringLiteral("/calendars/") + OCPathSegment(FID) +
                                   QStringLiteral("/calendarview/delta?startDateTime=") +
                                   QueryDateTime(StartDateTime) + QStringLiteral("&endDateTime=") +
                                   QueryDateTime(EndDateTime),
                               true, DeltaToken.isEmpty() ? QStringLiteral("empty") : DeltaToken);
}

void TOCCalendar::LoadSerie(const QString& MasterEventID, TDateTime StartDateTime, TDateTime EndDateTime,
                            bool ClearBefore) {
    TOutlookCom& client = *FOwner;
    TDateTime windowStart = StartDateTime;
    bool firstWindow = true;
    do {
        const TDateTime next = TDateTime::FromQDateTime(windowStart.ToQDateTime().addMonths(60));
        const TDateTime windowEnd = std::min(next.Value(), EndDateTime.Value());
        if (client.Top > 0)
            LoadEventCollection(QStringLiteral("/events/") + OCPathSegment(MasterEventID) +
                                    QStringLiteral("/instances?startDateTime=") + QueryDateTime(windowStart) +
                                    QStringLiteral("&endDateTime=") + QueryDateTime(windowEnd),
                                firstWindow && ClearBefore, {});
        firstWindow = false;
        windowStart = next;
    } while (!client.Cancelled() && windowStart.Value() < EndDateTime.Value());
}

void TOCCalendar::LoadEvent(const QString& EventID, int Index) {
    LoadEventCollection(QStringLiteral("/events/") + OCPathSegment(EventID), false, {}, Index);
}

void TOCCalendar::DeleteEvent(TOCEvent* Event, bool LocalItemOnly) {
    if (!Event) return;
    TOutlookCom& client = *FOwner;
    const QString id = Event->FID;
    if (!LocalItemOnly && !id.isEmpty())
        client.DeleteRequest(client.GraphURL() + QStringLiteral("/v1.0/me/events/") + OCPathSegment(id));
    if (!id.isEmpty())
        std::erase_if(FEvents, [&](const auto& e) { return e.get() != Event && e->FSeriesMasterID == id; });
    const QString master = Event->FSeriesMasterID;
    std::erase_if(FEvents, [&](const auto& e) { return e.get() == Event; });
    if (master.isEmpty()) return;
    if (std::any_of(FEvents.begin(), FEvents.end(), [&](const auto& e) { return e->FSeriesMasterID == master; }))
        return;
    TOCEvent* masterEvent = GetEvent(master);
    if (!masterEvent) return;
    try {
        LoadEventCollection(QStringLiteral("/events/") + OCPathSegment(master), false, {}, -1, masterEvent);
    } catch (const std::exception&) {
        // The series is gone or unreadable: the stale copy goes with it.
        std::erase_if(FEvents, [&](const auto& e) { return e.get() == masterEvent; });
    }
}

// --- TOCEvent --------------------------------------------------------------

TOCEvent::TOCEvent(TOCCalendar& Calendar)
    : TOCItem(Calendar.Owner()), FRecurrence(std::make_unique<TOCRecurrence>()), FCalendar(&Calendar) {
    FStartDateTime = TDateTime::Now();
    FEndDateTime = TDateTime(FStartDateTime.Value() + 1.0 / 24);
}

TOCEvent::~TOCEvent() = default;

void TOCEvent::Reset() {
    FID.clear();
    FChangeKey.clear();
    FSubject.clear();
    FBodyContent.clear();
    FLocationDisplayName.clear();
    FSeriesMasterID.clear();
    FCreatedDateTime = TDateTime();
    FLastModifiedDateTime = TDateTime();
    FReminderMinutesBeforeStart = 0;
    FIsReminderOn = false;
    FBodyContentType = obctText;
    FImportance = 0;
    FSensitivity = osNormal;
    FStartDateTime = TDateTime();
    FEndDateTime = TDateTime();
    FIsAllDay = false;
    FIsCancelled = false;
    FIsOrganizer = false;
    FResponseRequested = false;
    FShowAs = osaUnknown;
    FEventType = oetSingleInstance;
    FRecurrence->Clear();
    FCategories.clear();
    FIsDeleted = false;
}

QJsonObject TOCEvent::ToJSON() {
    TDateTime start = FStartDateTime;
    TDateTime end = FEndDateTime;
    if (FIsAllDay) {
        if (FStartDateTime.Value() > FEndDateTime.Value() - 1) FEndDateTime = TDateTime(FStartDateTime.Value() + 1);
        start = FStartDateTime.DatePart();
        end = FEndDateTime.DatePart();
    } else if (GraphTimeZone == u"UTC") {
        start = LocalToUTC(start);
        end = LocalToUTC(end);
    }
    QJsonArray categories;
    for (const QString& c : FCategories) categories.append(c);
    return QJsonObject{
        {"subject", TextOrNull(FSubject)},
        {"reminderMinutesBeforeStart", FReminderMinutesBeforeStart},
        {"isReminderOn", FIsReminderOn},
        {"body", QJsonObject{{"contentType", OCBodyContentTypeName(FBodyContentType)}, {"content", FBodyContent}}},
        {"importance", OCImportanceName(FImportance)},
        {"sensitivity", OCSensitivityName(FSensitivity)},
        {"start", QJsonObject{{"dateTime", OCFormatDateTime(start, true)}, {"timeZone", GraphTimeZone}}},
        {"end", QJsonObject{{"dateTime", OCFormatDateTime(end, true)}, {"timeZone", GraphTimeZone}}},
        {"location", QJsonObject{{"displayName", FLocationDisplayName}}},
        {"categories", categories},
        {"isAllDay", FIsAllDay},
        {"responseRequested", FResponseRequested},
        {"showAs", NameOf(ShowAsNames, FShowAs, "unknown")},
        {"recurrence", FRecurrence->FPatternType == orptNoRecurrence ? QJsonValue(QJsonValue::Null)
                                                                     : QJsonValue(FRecurrence->ToJSON())}};
}

QString TOCEvent::ToJSONText() {
    return QString::fromUtf8(QJsonDocument(ToJSON()).toJson(QJsonDocument::Indented));
}

void TOCEvent::FromJSONText(const QString& Text) {
    const QJsonDocument document = QJsonDocument::fromJson(Text.toUtf8());
    ReadJSONObject(document.isObject() ? document.object() : QJsonObject());
}

void TOCEvent::ReadJSONObject(const QJsonObject& Object) {
    Reset();
    if (ReadRemovedEntryID(Object, QLatin1String("calendarView('"), FID)) {
        FEventType = oetDeleted;
        FIsDeleted = true;
        return;
    }
    try {
        ReadMembers(Object);
    } catch (...) {
        Reset();
        throw;
    }
}

void TOCEvent::ReadMembers(const QJsonObject& Object) {
    for (auto it = Object.constBegin(); it != Object.constEnd(); ++it) {
        const QString key = it.key();
        const QJsonValue v = it.value();
        if (key == u"id") FID = JSONValueText(v);
        else if (key == u"changeKey") FChangeKey = JSONValueText(v);
        else if (key == u"seriesMasterId") FSeriesMasterID = JSONValueText(v);
        else if (key == u"type") {
            if (const int i = Lookup(EventTypeNames, JSONValueText(v)); i >= 0) FEventType = TOCEventType(i);
        } else if (key == u"createdDateTime") FCreatedDateTime = ParseGraphDateTime(JSONValueText(v));
        else if (key == u"lastModifiedDateTime") FLastModifiedDateTime = ParseGraphDateTime(JSONValueText(v));
        else if (key == u"subject") FSubject = JSONValueText(v);
        else if (key == u"reminderMinutesBeforeStart") FReminderMinutesBeforeStart = IntOf(v);
        else if (key == u"isReminderOn") FIsReminderOn = v.toBool();
        else if (key == u"body" && v.isObject()) {
            const QJsonObject body = v.toObject();
            if (Lookup(BodyTypeNames, JSONValueText(body.value(QLatin1String("contentType"))).toLower()) == 1)
                FBodyContentType = obctHTML;
            FBodyContent = OCNormalizeLineBreaks(JSONValueText(body.value(QLatin1String("content"))));
        } else if (key == u"importance") OCImportanceFromName(JSONValueText(v), FImportance);
        else if (key == u"sensitivity") {
            if (const int i = OCSensitivityFromName(JSONValueText(v)); i >= 0) FSensitivity = TOCSensitivity(i);
        } else if (key == u"start" && v.isObject())
            FStartDateTime = OCParseUTCDateTime(JSONValueText(v.toObject().value(QLatin1String("dateTime"))));
        else if (key == u"end" && v.isObject())
            FEndDateTime = OCParseUTCDateTime(JSONValueText(v.toObject().value(QLatin1String("dateTime"))));
        else if (key == u"location" && v.isObject())
            FLocationDisplayName = JSONValueText(v.toObject().value(QLatin1String("displayName")));
        else if (key == u"categories") {
            for (const QJsonValue& c : v.toArray()) FCategories.append(JSONValueText(c));
        } else if (key == u"isAllDay") FIsAllDay = v.toBool();
        else if (key == u"isCancelled") FIsCancelled = v.toBool();
        else if (key == u"isOrganizer") FIsOrganizer = v.toBool();
        else if (key == u"responseRequested") FResponseRequested = v.toBool();
        else if (key == u"showAs") {
            if (const int i = Lookup(ShowAsNames, JSONValueText(v)); i >= 0) FShowAs = TOCShowAs(i);
        } else if (key == u"recurrence" && v.isObject())
            FRecurrence->ReadJSON(v.toObject());
    }
    if (!FIsAllDay) {
        FStartDateTime = UTCToLocal(FStartDateTime);
        FEndDateTime = UTCToLocal(FEndDateTime);
    }
    // The delta form of an occurrence carries little more than its times.
    if (FEventType != oetOccurrence || !FCreatedDateTime.IsEmpty() || !FLastModifiedDateTime.IsEmpty() ||
        FSeriesMasterID.isEmpty())
        return;
    const TOCEvent* master = FCalendar->GetEvent(FSeriesMasterID);
    if (!master || master == this) return;
    FChangeKey = master->FChangeKey;
    FSubject = master->FSubject;
    FCreatedDateTime = master->FCreatedDateTime;
    FLastModifiedDateTime = master->FLastModifiedDateTime;
    FReminderMinutesBeforeStart = master->FReminderMinutesBeforeStart;
    FIsReminderOn = master->FIsReminderOn;
    FBodyContent = master->FBodyContent;
    FBodyContentType = master->FBodyContentType;
    FImportance = master->FImportance;
    FSensitivity = master->FSensitivity;
    FLocationDisplayName = master->FLocationDisplayName;
    FIsAllDay = master->FIsAllDay;
    FIsCancelled = master->FIsCancelled;
    FIsOrganizer = master->FIsOrganizer;
    FResponseRequested = master->FResponseRequested;
    FShowAs = master->FShowAs;
}

void TOCEvent::Store() {
    if (FEventType == oetDeleted) return;
    TOutlookCom& client = *FOwner;
    const QString reply =
        FID.isEmpty() ? client.JSONRequest("POST",
                                           client.GraphURL() + QStringLiteral("/v1.0/me/calendars/") +
                                               OCPathSegment(FCalendar->FID) + QStringLiteral("/events"),
                                           ToJSONText())
                      : client.JSONRequest("PATCH", client.GraphURL() + QStringLiteral("/v1.0/me/events/") +
                                                        OCPathSegment(FID),
                                           ToJSONText());
    if (!reply.isEmpty()) FromJSONText(reply);
}

// --- the client's calendar operations ---------------------------------------

TOCCalendar* TOutlookCom::CreateCalendar(const QString& Name, TOCCalendarColor Color) {
    QJsonObject body{{"name", Name}};
    if (Color != occNoColor) body.insert("color", OCCalendarColorName(Color));
    const QByteArray text = QJsonDocument(body).toJson(QJsonDocument::Indented);
    int status = 0;
    try {
        status = Request("POST", QStringLiteral("/me/calendars") + CalendarFields, text,
                         "application/json; charset=UTF-8");
    } catch (const EOutlookComError&) {
        if (Cancelled()) return nullptr;
        throw;
    }
    if (status != 200 && status != 201) return nullptr;
    auto calendar = std::make_unique<TOCCalendar>(*this);
    calendar->FromJSONText(QString::fromUtf8(Answer()));
    TOCCalendar* result = calendar.get();
    FCalendars.push_back(std::move(calendar));
    const int again = Request("GET", QStringLiteral("/me/calendars/") + OCPathSegment(result->FID) + CalendarFields);
    if (again == 200 || again == 201) result->FromJSONText(QString::fromUtf8(Answer()));
    return result;
}

void TOutlookCom::ChangeCalendar(TOCCalendar& Calendar, const QString& NewName, TOCCalendarColor Color) {
    const bool rename = NewName != Calendar.FName;
    if (!rename && (Color == Calendar.FColor || Color == occNoColor)) return;
    QJsonObject body;
    if (rename) body.insert("name", NewName);
    if (Color != occNoColor) body.insert("color", OCCalendarColorName(Color));
    const int status = Request("PATCH", QStringLiteral("/me/calendars/") + OCPathSegment(Calendar.FID) + CalendarFields,
                               QJsonDocument(body).toJson(QJsonDocument::Indented), "application/json; charset=UTF-8");
    if (status == 200 || status == 201) Calendar.FromJSONText(QString::fromUtf8(Answer()));
}

void TOutlookCom::DeleteCalendar(TOCCalendar* Calendar, bool LocalItemOnly) {
    if (!Calendar) return;
    if (!LocalItemOnly && !Calendar->FID.isEmpty())
        DeleteRequest(FGraphURL + QStringLiteral("/v1.0/me/calendars/") + OCPathSegment(Calendar->FID));
    std::erase_if(FCalendars, [&](const auto& c) { return c.get() == Calendar; });
}

void TOutlookCom::DeleteCalendarByID(const QString& ID) {
    // A copy: ID may be the id of a cached calendar that goes below.
    const QString id = ID;
    DeleteRequest(FGraphURL + QStringLiteral("/v1.0/me/calendars/") + OCPathSegment(id));
    std::erase_if(FCalendars, [&](const auto& c) { return c->FID == id; });
}

void TOutlookCom::DeleteEventByID(const QString& ID) {
    DeleteRequest(FGraphURL + QStringLiteral("/v1.0/me/events/") + OCPathSegment(ID));
}
