/*
 * Turns the current forecast into what the calendar shows: icon and temperature in the day
 * captions, hint texts and the weather menu. InstallWeatherInPlanner hooks drawing and mouse
 * handling into a planner, and those handlers read the shared forecast anew on each call, so a
 * delivery only has to replace it and request a repaint. German data is read per day, while US and
 * Norwegian data go through WeatherForecastEntry, which finds the first usable time slot. The last
 * part connects updates and place-name lookups to the main window through a registered interface.
 */
#include "modules/calendar/weather/WeatherView.h"

#include "core/settings/Folders.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UIValues.h"
#include "modules/calendar/TasksForm.h"
#include "modules/calendar/weather/Places.h"
#include "modules/calendar/weather/WeatherData.h"
#include "modules/calendar/weather/WeatherService.h"
#include "modules/calendarviews/BasePlanner.h"
#include "modules/calendarviews/DayPlanner.h"
#include "modules/calendarviews/MonthPlanner.h"
#include "modules/calendarviews/PlannerSource.h"
#include "modules/calendarviews/WeekPlanner.h"
#include "modules/calendarviews/WeatherSymbols.h"
#include "modules/calendarviews/YearPlanner.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/WeatherShell.h"

#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <cmath>

namespace {

// Half an hour as a fraction of a day, the distance between two probes of the forecast.
constexpr double WeatherViewStep = 30.0 / 1440;
constexpr double WeatherViewHorizon = 10.0; // 240 hours

// The temperature setting decides for wind and precipitation too: the value 1 gives miles per hour
// and inches as well.
bool WeatherViewFahrenheit() {
    return Settings::Tasks::WeatherTempUnits.Get() == 1;
}

// Values such as -0.4 round to negative zero, which would print as "-0"; the comparison with 0
// catches it. Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3.
QString WeatherViewRound(double Value) {
    const double r = std::round(Value);
    return QString::number(r == 0 ? 0.0 : r, 'f', 0);
}

// "20°C", "68°F"; the value held in degrees Celsius.
QString WeatherViewTemperature(double Celsius) {
    if (WeatherViewFahrenheit()) return WeatherViewRound(CelsiusToFahrenheit(Celsius)) + QStringLiteral("°F");
    return WeatherViewRound(Celsius) + QStringLiteral("°C");
}

// The number and its unit text must switch together: 5 m/s is shown as 5 with unit item 0, or as
// 11.2 with unit item 1. Degrees choose the direction name through CompassDirection, so 90 takes
// item 2.
QString WeatherViewWind(double Degrees, double Speed) {
    const bool imperial = WeatherViewFahrenheit();
    return GetLangStr(8217) + u' ' + GetLangStrItem(8216, CompassDirection(Degrees)) + u' ' +
           FormatWeatherNumber(imperial ? MetersPerSecondToMph(Speed) : Speed, 1) + u' ' +
           GetLangStrItem(8218, imperial ? 1 : 0);
}

// Inches get three decimals because the amounts are small: 1 mm is 0.039 inches and would vanish
// with one decimal.
QString WeatherViewPrecipitation(double Millimetres) {
    if (WeatherViewFahrenheit())
        return GetLangStr(8227) + u' ' + FormatWeatherNumber(MillimetresToInches(Millimetres), 3) + u' ' +
               GetLangStrItem(8228, 1);
    return GetLangStr(8227) + u' ' + FormatWeatherNumber(Millimetres, 1) + u' ' + GetLangStrItem(8228, 0);
}

QString WeatherViewDescription(int Index) {
    return Index < 0 ? QString() : GetLangStrItem(8222, Index);
}

// With US data only daytime slots count, so a search passes over the night slots; other data
// accepts any slot found.
bool WeatherViewCounts(const TWeatherData& Data, const TWeatherTimeData* Slot) {
    return Slot && (!Data.FIsUSData || Slot->FIsDayTime);
}

// Builds the hint from per-day values. A temperature of 999, a description index of -1 and a
// humidity of -1 mean that the value is missing, and that piece is left out.
QString WeatherPerDayHint(const TWeatherData& d, TDateTime t) {
    QString text;
    const double day = d.DEGetDayTemperature(t);
    if (day != 999) {
        text += GetLangStrItem(8221, 0) + QStringLiteral(": ") + WeatherViewTemperature(day);
        if (const int i = d.DEGetDayDescrIndex(t); i != -1) text += u' ' + WeatherViewDescription(i);
        text += QStringLiteral("\r\n");
    }
    const double night = d.DEGetNightTemperature(t);
    if (night != 999) {
        text += GetLangStrItem(8221, 1) + QStringLiteral(": ") + WeatherViewTemperature(night);
        if (const int i = d.DEGetNightDescrIndex(t); i != -1) text += u' ' + WeatherViewDescription(i);
        text += QStringLiteral("\r\n");
    }
    if (const TWeatherTimeData* e = d.DEGetDayData(t)) text += WeatherViewWind(e->FWindFromDirection, e->FWindSpeed);
    // Humidity is a fraction here, so 0.65 is shown as 65%; the slots used in WeatherSeriesHint
    // already hold percent.
    if (const double h = d.DEGetRelativeHumidity(t); h != -1)
        text += QStringLiteral("\r\n") + GetLangStr(8211) + u' ' + WeatherViewRound(h * 100) + u'%';
    text += QStringLiteral("\r\n") + WeatherViewPrecipitation(d.GetPrecipitation(t));
    return text;
}

// Builds the hint from single time slots: one for the day and one for the night, taken relative to
// the entry that WeatherForecastEntry finds for Date.
QString WeatherSeriesHint(const TWeatherData& d, TDateTime Date) {
    const TWeatherTimeData* e = WeatherForecastEntry(d, Date);
    if (!e) return {};
    const bool us = d.FIsUSData;
    // The day comes from the entry found, not from Date, because the search may have moved on to a
    // later day.
    const double eDay = std::floor(e->FDateTime.Value());
    const bool today = eDay == std::floor(TDateTime::Now().Value());
    // Today and US data use the entry itself; for other days the slot at 15:00 stands for the
    // daytime.
    const TWeatherTimeData* dayEntry = today || us ? e : d.GetTimeData(eDay + 15.0 / 24);
    // For US data the night is looked up 12 hours after the day slot's start, otherwise at 03:00
    // of the following day.
    const TWeatherTimeData* nightEntry =
        us ? d.GetTimeData(e->FDateTime.Value() + 0.5) : d.GetTimeData(eDay + 1 + 3.0 / 24);
    // US slots bring their own unit letter and are shown unconverted, since the download already
    // asked for the chosen unit. Other slots hold Celsius.
    const auto temperature = [us](const TWeatherTimeData& s) {
        if (us) return WeatherViewRound(s.FAirTemperature) + QStringLiteral("°") + s.FTemperatureUnit;
        return WeatherViewTemperature(s.FAirTemperature);
    };
    QString text;
    // A slot starting at 21:00 or later gets no day line: late in the evening a slot from 20:00
    // still shows one, a slot from 22:00 leaves only the night.
    if (dayEntry && dayEntry->FDateTime.Value() - std::floor(dayEntry->FDateTime.Value()) < 21.0 / 24) {
        text += GetLangStrItem(8221, 0) + QStringLiteral(": ") + temperature(*dayEntry) + u' ' +
                (us ? dayEntry->FShortForecast : WeatherViewDescription(e->Next6HoursDescrIndex())) +
                QStringLiteral("\r\n");
    }
    if (nightEntry) {
        text += GetLangStrItem(8221, 1) + QStringLiteral(": ") + temperature(*nightEntry) + u' ' +
                (us ? nightEntry->FShortForecast : WeatherViewDescription(nightEntry->Next6HoursDescrIndex())) +
                QStringLiteral("\r\n");
    }
    if (dayEntry) {
        // US slots carry wind and forecast as ready text, so nothing is converted or translated
        // here.
        if (us) {
            text += GetLangStr(8217) + u' ' + dayEntry->FWindSpeedText + u' ' + dayEntry->FWindFromDirectionText +
                    QStringLiteral("\r\n") + dayEntry->FDetailedForecast;
        } else {
            text += WeatherViewWind(dayEntry->FWindFromDirection, dayEntry->FWindSpeed) + QStringLiteral("\r\n") +
                    GetLangStr(8211) + u' ' + WeatherViewRound(dayEntry->FRelativeHumidity) + QStringLiteral("%\r\n");
        }
    }
    if (!us) text += WeatherViewPrecipitation(e->FNext6HoursPrecAmmount);
    return text;
}

// Planners that are neither month, week nor year fall through to the day layout.
TWeatherCaptionKind WeatherViewKind(TSPBasePlanner* Planner) {
    if (dynamic_cast<TSPMonthPlanner*>(Planner)) return TWeatherCaptionKind::Month;
    if (dynamic_cast<TSPWeekPlanner*>(Planner)) return TWeatherCaptionKind::WeekAgenda;
    if (dynamic_cast<TSPYearPlanner*>(Planner)) return TWeatherCaptionKind::Year;
    return TWeatherCaptionKind::Day;
}

// The menu lives on the stack, so whatever is installed in WeatherMenuExec must finish with it
// before returning and keep no reference. Both steps are skipped when their function is empty.
void WeatherViewPopup(TSPBasePlanner* Planner, QPoint Local) {
    QMenu menu(Planner);
    menu.setObjectName(QStringLiteral("WeatherPM"));
    if (WeatherMenuFill()) WeatherMenuFill()(&menu);
    if (WeatherMenuExec()) WeatherMenuExec()(menu, Planner->mapToGlobal(Local));
}

} // namespace

// ---- Rules ------------------------------------------------------------------------------

int CompassDirection(double d) {
    // Eight sectors of 45 degrees, each without its lower bound and with its upper one: 22.5 still
    // gives 0, 22.6 gives 1 and 337.5 gives 7. The sector around 0 degrees wraps, so 350 falls
    // through to 0, as do values outside the circle.
    if (d > 22.5 && d <= 67.5) return 1;
    if (d > 67.5 && d <= 112.5) return 2;
    if (d > 112.5 && d <= 157.5) return 3;
    if (d > 157.5 && d <= 202.5) return 4;
    if (d > 202.5 && d <= 247.5) return 5;
    if (d > 247.5 && d <= 292.5) return 6;
    if (d > 292.5 && d <= 337.5) return 7;
    return 0;
}

// For temperatures, not differences, because of the offset: 20 becomes 68.
double CelsiusToFahrenheit(double Celsius) {
    return Celsius * 1.8 + 32;
}

double MetersPerSecondToMph(double Speed) {
    return Speed * 2.23694;
}

double MillimetresToInches(double Millimetres) {
    return Millimetres / 25.4;
}

// Only the decimal point is exchanged for the user's separator; without a separator set, the point
// stays.
QString FormatWeatherNumber(double Value, int Decimals) {
    QString text = FormatServiceNumber(Value, Decimals);
    const QChar separator = FormatSettings()->DecimalSeparator;
    if (!separator.isNull() && separator != u'.') text.replace(u'.', separator);
    return text;
}

// Reads the clock once and passes it on; the form with Now lets a caller use one moment for
// several steps.
TDateTime WeatherReferenceTime(TDateTime Date) {
    return WeatherReferenceTime(Date, TDateTime::Now());
}

// Today is judged from the present moment and other days from 09:00, so the time part of Date has
// no influence: tomorrow at 23:00 still gives tomorrow 09:00.
TDateTime WeatherReferenceTime(TDateTime Date, TDateTime Now) {
    if (std::floor(Date.Value()) == std::floor(Now.Value())) return Now;
    return std::floor(Date.Value()) + 9.0 / 24;
}

// The plain walk: one probe each half hour until ten days from now, which is about 481 probes for
// today when nothing is found. WeatherForecastEntry has to give the same slots with fewer probes,
// so a change to the rules here belongs there too.
const TWeatherTimeData* WeatherForecastEntryProbing(const TWeatherData& Data, TDateTime Date) {
    const double start = WeatherReferenceTime(Date).Value();
    const double limit = TDateTime::Now().Value() + WeatherViewHorizon;
    for (int k = 0;; ++k) {
        // Computed from k instead of being added up, so rounding errors do not accumulate over the
        // walk.
        const double t = start + k * WeatherViewStep;
        if (t > limit) return nullptr;
        const TWeatherTimeData* slot = Data.GetTimeData(t);
        if (WeatherViewCounts(Data, slot)) return slot;
    }
}

const TWeatherTimeData* WeatherForecastEntry(const TWeatherData& Data, TDateTime Date) {
    return WeatherForecastEntry(Data, Date, TDateTime::Now());
}

const TWeatherTimeData* WeatherForecastEntry(const TWeatherData& Data, TDateTime Date, TDateTime Now) {
    // The probes of the 30-minute walk that would land in the same slot (or
    // before the first one) are skipped: the walk jumps to the last probe
    // before the next slot's start and goes on from there.
    const double start = WeatherReferenceTime(Date, Now).Value();
    const double limit = Now.Value() + WeatherViewHorizon;
    const int count = Data.Count();
    // Fewer than two slots count as no forecast.
    if (count < 2) return nullptr;
    for (int k = 0;;) {
        const double t = start + k * WeatherViewStep;
        if (t > limit) return nullptr;
        const TWeatherTimeData* slot = Data.GetTimeData(t);
        if (WeatherViewCounts(Data, slot)) return slot;
        // nextafter gives the smallest value above t, so a slot starting exactly at t is not taken
        // as the next one again.
        const int next = Data.FirstSlotFrom(std::nextafter(t, 1e300));
        if (next >= count) return nullptr; // no later slot start: nothing can be found
        // With start at 09:00 and the next slot at 12:00, six steps away, the jump goes to step 5
        // (11:30) and the following probe reaches 12:00. Stopping one step short keeps the walk on
        // the half-hour grid and leaves room for rounding.
        const double jump = std::floor((Data.Items(next)->FDateTime.Value() - start) / WeatherViewStep) - 1;
        // Moving at least one step ensures that the loop ends, even when the jump is zero or
        // negative. The cap keeps the conversion to int in range for a slot far in the future.
        k = std::max(k + 1, int(std::min(jump, 1e6)));
    }
}

// The per-day hint needs the reference time worked out here; the series hint gets the plain Date
// because its search applies the reference time itself.
QString WeatherHintText(const TWeatherData* Data, TDateTime Date) {
    if (!Data || Data->Count() == 0) return {};
    if (Data->FIsDEData) return WeatherPerDayHint(*Data, WeatherReferenceTime(Date));
    return WeatherSeriesHint(*Data, Date);
}

void ShowWeatherHint(TDateTime Date, QPoint ScreenPoint) {
    ShowItemHint(ScreenPoint, WeatherHintText(CurrentWeatherData(), Date));
}

// A negative Index means nothing to draw, and an empty Temperature means an icon alone. Past days
// get neither.
TWeatherCaption WeatherCaptionOf(const TWeatherData* Data, TDateTime Date) {
    TWeatherCaption caption;
    const double day = std::floor(Date.Value());
    // Read once, so the day comparison, the slot search and the temperature refer to the same
    // moment even around midnight.
    const TDateTime now = TDateTime::Now();
    const double today = std::floor(now.Value());
    if (day < today || !Data || Data->Count() == 0) return caption;
    const TWeatherTimeData* e = nullptr;
    if (Data->FIsDEData) {
        caption.Symbol = Data->DEGetIcon(day);
        caption.Index = WeatherSymbolIndex(caption.Symbol);
    } else {
        e = WeatherForecastEntry(*Data, day, now);
        if (!e) return caption;
        // The six-hour icon is preferred; slots without one fall back to the icon for the next
        // hour.
        caption.Symbol = e->FNext6HoursIcon.isEmpty() ? e->FNext1HourIcon : e->FNext6HoursIcon;
        if (day == today) {
            caption.Index = WeatherSymbolIndex(caption.Symbol);
        } else {
            // Other days should not show a night picture: "partlycloudy_night" is cut to
            // "partlycloudy" and, if that has no symbol, tried as "partlycloudy_day". Today keeps
            // the variant as delivered.
            const QString base = caption.Symbol.section(u'_', 0, 0);
            caption.Index = WeatherSymbolIndex(base);
            if (caption.Index < 0) caption.Index = WeatherSymbolIndex(base + QStringLiteral("_day"));
        }
    }
    if (caption.Index < 0) return caption;
    // A temperature is shown only for today, and only if the forecast begins before tomorrow.
    if (day != today || Data->Items(0)->FDateTime.Value() >= day + 1) return caption;
    double t = 999;
    // German and US data are asked for the temperature at this moment. The others use the middle
    // of the six-hour range: 10 and 15 give 12.5, shown as 13.
    if (Data->FIsDEData || Data->FIsUSData) t = Data->GetTimeTemperature(now);
    else if (e) t = (e->FNext6HoursMinAirTemperature + e->FNext6HoursMaxAirTemperature) / 2;
    if (t == 999) return caption;
    // US values already come in the chosen unit; converting them again would turn 68 into 154.
    if (WeatherViewFahrenheit() && !Data->FIsUSData) t = CelsiusToFahrenheit(t);
    caption.Temperature = WeatherViewRound(t) + QStringLiteral("°");
    return caption;
}

// ---- The planners -------------------------------------------------------------------------

void DrawDayCaptionWeather(TSPBasePlanner* Planner, TDateTime Date, QPainter& Canvas, QRect& Rect, QRect& IconRect) {
    if (!Planner) return;
    // Set at each draw and before the weather is looked at, so changed settings also reach
    // planners without a forecast.
    Planner->SetDontStrikeCompleted(Settings::Tasks::DontStrike.Get());
    Planner->SetDontStrikeCompletedNonEvents(UIValues::ToDos::DontStrike.Get());
    const TWeatherCaptionKind kind = WeatherViewKind(Planner);
    // In the year view the weather is left out while an alternative calendar is chosen.
    if (kind == TWeatherCaptionKind::Year && Settings::Tasks::AlternativeCalendar.Get() != 0) return;
    const TWeatherCaption caption = WeatherCaptionOf(CurrentWeatherData(), Date);
    if (caption.Index < 0) return;
    const QColor color = IsDarkTheme() ? Planner->palette().color(QPalette::WindowText) : QColor(0x33, 0x33, 0x33);
    // Scaling 100 and dividing by 100.0 yields the display factor as a fraction, for example 1.5
    // when 100 becomes 150.
    DrawWeatherCaption(kind, Canvas, Rect, IconRect, caption.Index, caption.Temperature, color,
                       ScaleByDPI(100) / 100.0);
}

void DayViewDPMouseDown(TSPBasePlanner* Planner, Qt::MouseButton Button, int X, int Y) {
    if (!Planner || Button != Qt::RightButton) return;
    // A date of 0 means that no weather icon lies under the pointer, so the weather menu stays
    // closed elsewhere.
    if (Planner->DateOfWeatherIcon(QPoint(X, Y)).Value() == 0) return;
    WeatherViewPopup(Planner, QPoint(X, Y));
}

// May be called repeatedly, as UpdateWeather does: the drawing handler is replaced each time,
// while the mouse handlers stay once set. A null planner is accepted.
void InstallWeatherInPlanner(TSPBasePlanner* Planner) {
    if (!Planner) return;
    QPointer<TSPBasePlanner> guard(Planner);
    Planner->OnDrawDayCaption = [guard](QObject*, TDateTime Date, QPainter& Canvas, QRect& Rect, QRect& IconRect) {
        if (guard) DrawDayCaptionWeather(guard, Date, Canvas, Rect, IconRect);
    };
    // The module window's pointer handling brings its own handlers and asks
    // for the weather hint itself; the weather's go where none is set.
    if (!Planner->OnMouseDown)
        Planner->OnMouseDown = [guard](QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y) {
            if (guard) DayViewDPMouseDown(guard, Button, X, Y);
        };
    if (!Planner->OnMouseMove)
        Planner->OnMouseMove = [guard](QObject*, Qt::KeyboardModifiers, int X, int Y) {
            if (!guard) return;
            const TDateTime date = guard->DateOfWeatherIcon(QPoint(X, Y));
            if (date.Value() != 0) ShowWeatherHint(date, guard->mapToGlobal(QPoint(X, Y)));
        };
}

// Returned by reference so that the function can be replaced. The default lets the main window
// fill the menu and leaves it empty when there is none.
std::function<void(QMenu*)>& WeatherMenuFill() {
    static std::function<void(QMenu*)> fill = [](QMenu* Menu) {
        if (auto* main = ShellMainWindow()) main->WeatherPMPopup(Menu);
    };
    return fill;
}

// The default does not open an empty menu, so a right click without a main window shows nothing.
std::function<void(QMenu&, QPoint)>& WeatherMenuExec() {
    static std::function<void(QMenu&, QPoint)> exec = [](QMenu& Menu, QPoint Point) {
        if (!Menu.isEmpty()) Menu.exec(Point);
    };
    return exec;
}

// ---- The module window's part ------------------------------------------------------------

void TTasksForm::UpdateWeather() {
    // The planners are hooked up before the update starts; those that do not exist are skipped
    // inside InstallWeatherInPlanner.
    for (TSPBasePlanner* p : {static_cast<TSPBasePlanner*>(DayViewDP), static_cast<TSPBasePlanner*>(MonthViewMP),
                              static_cast<TSPBasePlanner*>(YearViewYP), static_cast<TSPBasePlanner*>(WeekViewWP)})
        InstallWeatherInPlanner(p);
    // Passing this as the receiver is what makes the captured this usable: Deliver drops the
    // result once the window is gone.
    StartWeatherUpdate(this, [this](std::unique_ptr<TWeatherData> Data) { WeatherDelivered(std::move(Data)); });
}

void TTasksForm::WeatherDelivered(std::unique_ptr<TWeatherData> Data) {
    // The answer is ignored on purpose of the repaint: when no forecast is current any more, the
    // old icons have to disappear too.
    SetCurrentWeatherData(std::move(Data));
    for (TSPBasePlanner* p : {static_cast<TSPBasePlanner*>(DayViewDP), static_cast<TSPBasePlanner*>(MonthViewMP),
                              static_cast<TSPBasePlanner*>(YearViewYP), static_cast<TSPBasePlanner*>(WeekViewWP)})
        if (p) p->update();
}

namespace {

// The weather as the main window asks it.
class TCalendarWeatherShell final : public IWeatherShell {
public:
    void RefreshWeather() override {
        // With a calendar window open the update goes through it, so its planners are repainted on
        // arrival.
        if (TTasksForm* form = TTasksForm::Live()) {
            form->UpdateWeather();
            return;
        }
        // No calendar window: the forecast is still brought up to date.
        StartWeatherUpdate(nullptr, [](std::unique_ptr<TWeatherData> Data) { SetCurrentWeatherData(std::move(Data)); });
    }
    void StartPlaceNameLookup(double Latitude, double Longitude, const QString& Language) override {
        QObject* main = MainForm();
        TGooglePlacesReverseThread::Create(
            main,
            [](TPlacesRequestThread* Sender) {
                // The cast relies on the request having been created as a reverse lookup just
                // above. The main window is fetched again here because it may have gone while the
                // lookup ran.
                auto* reverse = static_cast<TGooglePlacesReverseThread*>(Sender);
                if (IMainWindow* form = ShellMainWindow())
                    form->PlaceNameResult(reverse->FLat, reverse->FLng, reverse->FResult);
            },
            Latitude, Longitude, GeoCacheFileName, Language);
    }
};

// Static because its address is registered below and must stay valid for as long as the interface
// can be asked for.
TCalendarWeatherShell CalendarWeatherShell;

} // namespace

// Until this has run, the main window finds no weather interface from this code; only a pointer is
// handed over.
void InstallWeatherServices() { RegisterShellInterface<IWeatherShell>(&CalendarWeatherShell); }
