/*
 * Converts one event at a time between Google's form and the local form, and settles which
 * calendar or category it belongs to. A null CalendarPairs selects category mode, in which a
 * Google calendar stands for the category of its name; otherwise the pairs link local and Google
 * calendars. GoogleEventToTask fills the local event step by step, with the start time set before
 * the reminders and the series rows that are computed from it. TaskToGoogleEvent goes the other
 * way: it fills the event, stores it and only then moves it. The small lookups for colours, names
 * and rules are shared by both ways.
 */
#include "sync/google/GoogleEventConvert.h"

#include "core/items/Category.h"
#include "core/items/Reminder.h"
#include "core/items/SyncInfo.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "core/web/WebAPIClient.h"
#include "core/formats/ICalendar.h"
#include "core/formats/RepeatRuleText.h"
#include "core/utils/DateUtils.h"
#include "modules/frames/TagMarkup.h"
#include "sync/framework/SyncColors.h"
#include "sync/google/GCalendar.h"
#include "sync/google/GCalendars.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cmath>

using GoogleCalendar::TGCalendar;
using GoogleCalendar::TGEvent;

namespace GoogleSync {

const QString GooglePlaceholderOrganizer = QStringLiteral("unknownorganizer@calendar.google.com");

namespace {

// Google sends at most this many reminders of an event.
constexpr int GEMaxReminders = 5;

// The organizer is looked up in the event's JSON text. With no organizer, or with text that does
// not parse, the lookup ends in an empty string, which differs from the placeholder, so the answer
// is false.
bool GEHasPlaceholderOrganizer(TGEvent& Event) {
    const QJsonObject o = QJsonDocument::fromJson(Event.JSON().toUtf8()).object();
    const QString email = o.value(QLatin1String("organizer")).toObject().value(QLatin1String("email")).toString();
    return email.compare(GooglePlaceholderOrganizer, Qt::CaseInsensitive) == 0;
}

// An event without a title is sent under the first line of its text. The split is at either CR or
// LF, so "Call\r\nat noon" gives "Call", and a text that begins with a line break gives an empty
// title.
QString GELocalTitle(TTask& Task) {
    const QString title = Task.Title();
    if (!title.isEmpty()) return title;
    return Task.Text().section(QRegularExpression(QStringLiteral("[\r\n]")), 0, 0);
}

} // namespace

QString GoogleRuleOfSeries(TTask& Task) {
    return RepeatRuleOfSeries(Task.RepeatInfo(), Task.AllDay(), false);
}

bool GoogleRuleHeld(const QString& Rule) {
    if (!RepeatRuleReadable(Rule)) return false;
    try {
        // The rule is parsed into a scratch record that is thrown away, so asking changes no
        // event. Only EVexaError counts as "not held"; other exceptions pass through to the
        // caller.
        TTaskRepeatInfo probe(nullptr);
        StrToRepeatInfo(Rule, probe);
        return true;
    } catch (const EVexaError&) {
        return false;
    }
}

bool IsReadOnlyCalendar(const TGCalendar& Calendar) {
    return Calendar.AccessRole() == marFreeBusyReader || Calendar.AccessRole() == marReader;
}

QString GoogleCalendarDisplayName(const TGCalendar& Calendar) {
    return Calendar.NameOverride().isEmpty() ? Calendar.Name() : Calendar.NameOverride();
}

// An event without a calendar keeps its own title. The matching keys of the event pass use this
// same function, so a free/busy event compares equal to the local copy filled from it.
QString GoogleEventTitle(const TGEvent& Event) {
    if (Event.Calendar() && Event.Calendar()->AccessRole() == marFreeBusyReader) return GetLangStr(3916);
    return Event.Title;
}

qint32 NearestCategoryByColor(const TCategoryList& Categories, TColor Color) {
    std::vector<TColor> colors;
    colors.reserve(size_t(Categories.Count()));
    // The colours are gathered in list order, so the index NearestColor returns is also the index
    // of the category.
    for (qsizetype i = 0; i < Categories.Count(); ++i)
        colors.push_back(TColor(Categories.Get(i)->Color()));
    const int at = SyncColors::NearestColor(Color, colors);
    return at < 0 ? 0 : Categories.Get(at)->idCategory();
}

QString NearestEventColorKey(const TGCalendars& Calendars, TColor Color, TColor CalendarColor) {
    std::vector<TColor> colors;
    for (int i = 0; i < Calendars.EventColorsCount(); ++i)
        colors.push_back(TColor(Calendars.GetEventColor(i)));
    const int at = SyncColors::NearestColor(Color, colors);
    // Only the single nearest entry is considered. If it equals the calendar's colour the key
    // stays empty and the event shows in the calendar's colour; the second nearest is not tried.
    if (at < 0 || colors[size_t(at)] == CalendarColor) return {};
    return Calendars.GetEventColorKey(at);
}

TGCalendar* GoogleCalendarOfCategory(const TGCalendars& Calendars, const QString& Name) {
    // When several calendars share the name, the one with the highest index wins. The comparison
    // is exact and uses Name(), not the override.
    for (int i = Calendars.CalendarCount() - 1; i >= 0; --i)
        if (Calendars.GetCalendar(i)->Name() == Name) return Calendars.GetCalendar(i);
    return nullptr;
}

TGCalendar* GoogleCalendarForCategory(TGCalendars& Calendars, const TCategory& Category, bool CreateCal) {
    const QString name = Category.GetName();
    if (TGCalendar* found = GoogleCalendarOfCategory(Calendars, name)) return found;
    // A nameless category never creates a calendar; it falls through to the primary one.
    if (CreateCal && !name.isEmpty()) {
        TGCalendar* created = Calendars.NewCalendar();
        created->SetName(name);
        // The no-colour value of a category is not a real colour, so -1 is passed in its place.
        created->SetColor(Category.Color() == CategoryNoColor ? -1 : TGColor(Category.Color()));
        created->Store();
        AddLog(QStringLiteral("CreateCalendar ") + name);
        return created;
    }
    return Calendars.GetPrimaryCalendar();
}

// The event must have a calendar, since it is dereferenced at once. EventPairs serves only to find
// the parent of a series instance.
void GoogleEventToTask(TGEvent& Event, TTask& Task, TCategoryList& Categories, const TSyncInfoList& EventPairs,
                       const TSyncInfoList* CalendarPairs) {
    TGCalendar& calendar = *Event.Calendar();
    const bool placeholder = GEHasPlaceholderOrganizer(Event);
    // The read-only mark and the category kind hold also when a setter fails.
    struct TFinish {
        TTask& Task;
        TCategoryList& Categories;
        bool Placeholder;
        bool CategoryMode;
        bool ReadOnlyCalendar;
        // Runs on each way out, an exception included, after the fields were filled. The read-only
        // mark has to come last, because the steps before it still change the event.
        ~TFinish() {
            if (Placeholder) Task.SetStatusReadOnly(true);
            if (!CategoryMode || Task.Category().idCategory() == 0) return;
            // The kind belongs to the category itself; the event's copy follows.
            const TCategoryType type = ReadOnlyCalendar ? ctGoogleShared : ctCategory;
            // Task.Category() is the event's own copy, so the entry in the list is looked up by id
            // and changed separately. Both are written only when the kind differs.
            TCategory* category = Categories.FindCategory(Task.Category().idCategory());
            if (category && category->Type() != type) category->SetCategoryType(type);
            if (Task.Category().Type() != type) Task.Category().SetCategoryType(type);
        }
    } finish{Task, Categories, placeholder, CalendarPairs == nullptr, IsReadOnlyCalendar(calendar)};

    // 1. Calendar and category.
    if (CalendarPairs) {
        // Pairs are searched by the hash of the Google id with false, and by the local record with
        // true. Without a pair the event keeps the calendar it has.
        const qsizetype at = CalendarPairs->IndexOfSyncInfo(TextHash64(calendar.ID()), false);
        if (at >= 0) Task.SetidCalendar(qint32(CalendarPairs->Get(at)->idLocalRecord()));
        // An event without a colour key yields 0 and so ends with category 0, as does a key whose
        // palette colour is 0.
        const TGColor color = Event.ColorKey.isEmpty() ? 0 : calendar.Calendars()->GetEventColor(Event.ColorKey);
        Task.Category().SetidCategory(color != 0 ? NearestCategoryByColor(Categories, TColor(color)) : 0);
    } else {
        // The list's default calendar, taken while the event may still be
        // changed (a shared category makes it read-only).
        Task.GetidCalendar();
        const QString name = GoogleCalendarDisplayName(calendar);
        if (name != GetLangStr(899)) {
            // Asked before FindCategory, which creates a missing category; afterwards a new one
            // could not be told from an old one. Only a new category takes Google's colour, so a
            // colour chosen locally survives.
            const bool existed = Categories.IndexOfCategory(name) >= 0;
            const qint32 id = Categories.FindCategory(name, true);
            if (!existed)
                if (TCategory* created = Categories.FindCategory(id)) created->SetColor(calendar.Color());
            Task.Category().SetidCategory(id);
        } else {
            Task.Category().SetidCategory(0);
        }
    }
    // Back to the plain kind while the fields are filled, since a shared category makes the event
    // read-only. TFinish sets the final kind on the way out.
    if (Task.Category().Type() != ctCategory) Task.Category().SetCategoryType(ctCategory);
    // 2. An organizer Google does not name: editable while being filled.
    if (placeholder) Task.SetStatusReadOnly(false);
    // 3-5.
    Task.SetAllDay(Event.AllDay);
    Task.SetStartTime(Event.StartTime);
    Task.SetEndTime(Event.EndTime);
    Task.SetTitle(GoogleEventTitle(Event));
    // HTML treats a plain line break as a space, so CRLF becomes a br element first. The
    // replacement works on a temporary copy and leaves Event.Description as it was.
    Task.SetTextHTML(HTMLToTagTextMSHTML(QString(Event.Description).replace(QStringLiteral("\r\n"), QStringLiteral("<br>"))));
    Task.SetLocation(Event.Location);
    // 6. The Meet link.
    if (Event.GoogleMeetAssigned()) Task.SetGoogleMeeting(Event.GoogleMeetURI());
    // 7. Reminders, only of events still to come.
    if (Task.StartTime().Value() > TDateTime::Today().Value()) {
        // The limit is the start of today: an event today at 09:00 still gets its reminders, an
        // all-day event of today does not. Earlier events keep the reminders they have locally.
        std::vector<int> minutes;
        if (Event.RemindersUseDefault())
            for (int i = 0; i < calendar.DefaultReminderCount(); ++i) minutes.push_back(calendar.GetDefaultReminder(i)->Minutes());
        else
            for (int i = 0; i < Event.ReminderCount(); ++i) minutes.push_back(Event.GetReminder(i)->Minutes());
        // Surplus reminders are cut from the end and the remaining ones are overwritten, so new
        // ones are added only when the list is too short.
        TReminderList& local = Task.Reminders();
        while (local.Count() > qsizetype(minutes.size())) local.Delete(local.Count() - 1);
        for (size_t i = 0; i < minutes.size(); ++i) {
            TReminder* r = qsizetype(i) < local.Count() ? local.Get(qsizetype(i)) : local.AddNew();
            // Times are counted in days and 1440 minutes make a day: 30 minutes before 10:00 gives
            // 09:30. Dividing by 1440 as an integer would turn those 30 minutes into 0.
            r->SetTime(TDateTime(Task.StartTime().Value() - minutes[i] / 1440.0));
        }
    }
    // 8. The series rows.
    if (!Event.RepeatRule.isEmpty() && !GoogleRuleHeld(Event.RepeatRule)) {
        // A rule the program has no record for: the event stays single here,
        // and its series stays whole on Google (see the way back).
        AddLog(QStringLiteral("Recurrence not read: ") + Event.RepeatRule);
    } else if (!Event.RepeatRule.isEmpty()) {
        TTaskRepeatInfo& info = Task.RepeatInfo();
        info.SetStartDate(Task.StartTime().DatePart());
        try {
            StrToRepeatInfo(Event.RepeatRule, info, !Task.AllDay());
            // A master is its own parent, which is what the later tests for a master look at. It
            // is set only after the parse succeeded, so a rule that throws does not leave a
            // half-made series.
            Task.SetidParent(Task.idItem());
            if (Task.GetIsStored())
                info.Store(true);
            else
                info.StoreInfo();
            Task.SetRepeating(1);
        } catch (const EVexaError& e) {
            // The event stays single.
            AddLog(QStringLiteral("Recurrence not read: ") + Event.RepeatRule + QStringLiteral(" ") + e.Message());
        }
    } else if (!Event.OriginalEventID().isEmpty()) {
        // The master is found through its pair. If it has none yet, idParent stays as it was.
        const qsizetype at = EventPairs.IndexOfSyncInfo(TextHash64(Event.OriginalEventID()), false);
        if (at >= 0) Task.SetidParent(EventPairs.Get(at)->idLocalRecord());
        // 2 marks an occurrence that was moved, 1 one still at its place: an instance due at 09:00
        // that now starts at 11:00 gets 2, one with only a new title gets 1.
        Task.SetRepeating(Event.OriginalStartTime().Value() != Event.StartTime.Value() ? 2 : 1);
    }
}

bool TaskToGoogleEvent(TTask& Task, TGEvent& Event, TGCalendars& Calendars, bool CreateCal,
                       const TSyncInfoList* CalendarPairs) {
    TGCalendar* own = Event.Calendar();
    // Nothing is sent, yet the result is true: callers take it as settled, not as refused by
    // Google.
    if (!own || IsReadOnlyCalendar(*own)) return true;
    TReminderList& local = Task.Reminders();
    for (qsizetype i = 0; i < local.Count() && i < GEMaxReminders; ++i)
        AddLog(QStringLiteral("Reminder ") + local.Get(i)->Time().ToQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    const QString shortText = Task.GetShortText();
    try {
        // 3. Colour by the category, in calendar mode.
        if (CalendarPairs)
            Event.ColorKey = Task.Category().idCategory() != 0
                                 ? NearestEventColorKey(Calendars, TColor(Task.Category().Color()), TColor(own->Color()))
                                 : QString();
        // 4. Times.
        Event.AllDay = Task.AllDay();
        Event.StartTime = Task.StartTime();
        Event.EndTime = Task.EndTime();
        Event.Title = GELocalTitle(Task);
        Event.Description = Task.TextHTML();
        Event.Location = Task.Location();
        // 5. At most five reminders; those Google has beyond them go.
        Event.SetRemindersUseDefault(false);
        // Seven local reminders give 5. None gives 0, which empties the list, and with the
        // defaults switched off the event then has no reminder at all.
        const int count = int(std::min<qsizetype>(local.Count(), GEMaxReminders));
        while (Event.ReminderCount() > count) Event.DeleteReminder(Event.ReminderCount() - 1);
        for (int i = 0; i < count; ++i) {
            GoogleCalendar::TGReminder* r = i < Event.ReminderCount() ? Event.GetReminder(i) : Event.NewReminder();
            // The difference of two day fractions may come out as 29.9999 minutes; rounding gives
            // 30 where a plain cast would give 29.
            r->SetMinutes(int(std::lround((Task.StartTime().Value() - local.Get(i)->Time().Value()) * 1440.0)));
        }
        // 6. The rule goes with the series' master only; instances keep theirs.
        const bool instance = Event.ID().contains(u'_');
        // The id of an occurrence contains an underscore, while a new event still has an empty id
        // and can pass as a master. A master writes its rule, an event that no longer repeats
        // clears a readable one, and in the remaining cases the rule is left alone.
        if (Task.idItem() != 0 && Task.idParent() == Task.idItem() && Task.Repeating() == 1 && !instance)
            Event.RepeatRule = GoogleRuleOfSeries(Task);
        else if (Task.Repeating() == 0 && GoogleRuleHeld(Event.RepeatRule))
            // Only a series the program could show can have been ended here;
            // one it never read stays as Google holds it.
            Event.RepeatRule.clear();
        // 7. Stored on Google.
        Event.Store(false, false);
        // 8. To the calendar the local event belongs to.
        if (!instance) {
            // Occurrences stay where their series is, so only whole events are moved. The move
            // follows Store, because a new event must exist on Google first.
            TGCalendar* target = nullptr;
            if (CalendarPairs) {
                const qsizetype at = CalendarPairs->IndexOfSyncInfo(qint64(Task.GetidCalendar()), true);
                if (at >= 0) {
                    // The pair holds only the hash of the calendar's id, so the calendar is found
                    // by hashing each id until one agrees.
                    const qint64 key = CalendarPairs->Get(at)->idRecord();
                    for (int i = 0; i < Calendars.CalendarCount() && !target; ++i)
                        if (TextHash64(Calendars.GetCalendar(i)->ID()) == key) target = Calendars.GetCalendar(i);
                }
            } else if (!Task.Category().GetName().isEmpty()) {
                // Without a calendar of that name, and without leave to create one, this gives the
                // primary calendar, so the event moves there. An event without a category name
                // stays where it is.
                target = GoogleCalendarForCategory(Calendars, Task.Category(), CreateCal);
            }
            if (target && target != Event.Calendar() && !IsReadOnlyCalendar(*target)) {
                // Google moves only events of the default type. For others the move is skipped,
                // but the changes stored above remain.
                if (!Event.EventType().isEmpty() && Event.EventType() != u"default")
                    AddLog(QStringLiteral("Skipped move (") + Event.EventType() + QStringLiteral("): ") + shortText);
                else
                    Event.MoveTo(target, false);
            }
        }
    } catch (const EHTTPStatusError& e) {
        if (e.Status() == 403) {
            AddLog(QStringLiteral("Skipped (403): ") + shortText);
            return false;
        }
        // Only this one message makes a 400 a refusal; any other 400 goes on as an error.
        if (e.Status() == 400 && e.Message().toLower().contains(QLatin1String("event type cannot be changed"))) {
            AddLog(QStringLiteral("Skipped (400): ") + shortText);
            return false;
        }
        // The new error adds the event's short text, so that the user can tell which event stopped
        // the run.
        throw EVexaError(e.Message() + QStringLiteral("\r\nAppointment: ") + shortText);
    }
    return true;
}

} // namespace GoogleSync
