#pragma once
// The weather of the calendar views: the symbol and today's temperature in
// the planners' day captions, the forecast hint of a day (also shown by the
// Today view), the weather menu on a symbol, and the unit and compass rules
// of the texts. The forecast is the program-wide current one
// (CurrentWeatherData).

#include "core/utils/DateTime.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>

class QMenu;
class QPainter;
class TSPBasePlanner;
class TWeatherData;
class TWeatherTimeData;

// Item of text 8216 for a wind direction in degrees.
int CompassDirection(double Degrees);
double CelsiusToFahrenheit(double Celsius);
double MetersPerSecondToMph(double Speed);
double MillimetresToInches(double Millimetres);
// A number in the "0.#" style with up to Decimals decimals and the user's separator.
QString FormatWeatherNumber(double Value, int Decimals);

// The current time for today, 09:00 for any other day.
TDateTime WeatherReferenceTime(TDateTime Date);
TDateTime WeatherReferenceTime(TDateTime Date, TDateTime Now);
// The slot of a date for time-series and US data: from the reference time
// in 30-minute steps until one is found (US: a daytime one) or the time
// passes now + 240 hours; nullptr when none.
const TWeatherTimeData* WeatherForecastEntry(const TWeatherData& Data, TDateTime Date);
// The same with the clock read once by the caller (a view asking for all its days).
const TWeatherTimeData* WeatherForecastEntry(const TWeatherData& Data, TDateTime Date, TDateTime Now);
// The same by probing every 30 minutes (the benchmark's baseline).
const TWeatherTimeData* WeatherForecastEntryProbing(const TWeatherData& Data, TDateTime Date);

// The hint of a day; empty without a forecast or an entry.
QString WeatherHintText(const TWeatherData* Data, TDateTime Date);
// Shows it as the item hint at the screen point (an empty text hides the hint).
void ShowWeatherHint(TDateTime Date, QPoint ScreenPoint);

// The symbol name and index of a day (-1 none) and today's temperature
// text (empty none), as the captions draw them.
struct TWeatherCaption {
    QString Symbol;
    int Index = -1;
    QString Temperature;
};
TWeatherCaption WeatherCaptionOf(const TWeatherData* Data, TDateTime Date);

// OnDrawDayCaption of the four planners.
void DrawDayCaptionWeather(TSPBasePlanner* Planner, TDateTime Date, QPainter& Canvas, QRect& Rect, QRect& IconRect);
// A right click on a weather symbol pops up the weather menu at the mouse.
void DayViewDPMouseDown(TSPBasePlanner* Planner, Qt::MouseButton Button, int X, int Y);
// The caption drawing, the weather menu and the hint on one planner.
void InstallWeatherInPlanner(TSPBasePlanner* Planner);

// The weather menu: filled by the main window when it opens, then shown.
std::function<void(QMenu* Menu)>& WeatherMenuFill();
std::function<void(QMenu& Menu, QPoint ScreenPoint)>& WeatherMenuExec();

// Registers the weather for the main window (IWeatherShell): the weather
// refresh and the place-name lookup of the current position.
void InstallWeatherServices();
