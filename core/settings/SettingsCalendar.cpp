/*
 * Holds the calendar's program-wide settings with their defaults, and appends to the settings
 * catalogue the rows that tie each of them to a section and key. A row carries the address of its
 * variable, so load and save reach the value through the row while the rest of the program reads
 * the variable directly. Rules attached to some rows run around the read: they set defaults known
 * only at run time, clamp, take over older keys or parse a number again. Rows are handled in the
 * order they are added, and some rules use variables filled by earlier rows.
 */
#include "core/settings/SettingsCalendar.h"

#include "core/settings/DateTimeFormats.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DateTime.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"

#include <algorithm>
#include <cmath>

namespace Settings {

namespace Today {
// Scalars have a constexpr constructor and constant arguments, so they hold their defaults before
// any start-up code runs. Text and list settings are built during start-up and give no such
// guarantee to other static initialisers.
TBoolSetting Task(true);
TBoolSetting ToDo(true);
TBoolSetting Mail(true);
TBoolSetting Anniversaries(true);
TIntSetting TasksPreview(3);
TIntSetting TasksPreviewPrior(0);
TBoolSetting TasksHideCompl(false);
TIntSetting ToDosPreview(3);
TBoolSetting DueDate(true);
TBoolSetting HideCompl(false);
// -1 marks "not in the file yet"; the rule on this row in AddTodayRows replaces it with 0 or 1
// during the load.
TIntSetting ToDosDateMode(-1);
TBoolSetting ToDosShowDateTime(true);
TIntSetting ToDosViewMode(1);
TIntSetting ToDosCollapsedSections(0);
TListSetting ToDosCollapsedDateSections;
TBoolSetting PrintDate(false);
TBoolSetting PrintPageNum(false);
} // namespace Today

namespace Tasks {
TIntSetting FindField(0);
TIntSetting WeekViewDays(7);
TIntSetting MonthViewWeeks(6);
TIntSetting YearViewMonths(12);
TIntSetting DisplCat(1);
TIntSetting WorkDays(31);
// Times are fractions of a day: 480 minutes / 1440 = 0.333, which is 08:00, and 1020 / 1440 =
// 0.708, which is 17:00. The divisor is written 1440.0 because an integer division would give 0.
TTimeSetting WorkStart(480 / 1440.0);
TTimeSetting WorkEnd(1020 / 1440.0);
TBoolSetting ShowOnlyWorkTime(false);
TBoolSetting ShowOnlyWorkDays(false);
TBoolSetting RemembTableDates(false);
TBoolSetting AutoScale(false);
// This 0 holds only until the load, where the row's BeforeRead rule makes the locale's first day
// of the week the default.
TIntSetting FirstDay(0);
TBoolSetting PrintSelected(false);
TBoolSetting PrintEmptyFields(false);
TBoolSetting PrintBgColor(false);
TBoolSetting PrintDate(false);
TBoolSetting PrintPageNum(false);
// Both table dates start at 0 and get the current day as their default just before their rows are
// read.
TDateSetting TableStartDate(0);
TDateSetting TableEndDate(0);
TIntSetting PrnFirstHour(7);
TIntSetting PrnLastHour(17);
TIntSetting ShowTimesType(0);
TIntSetting AlternativeCalendar(0);
TIntSetting ToDosDateMode(0);
TIntSetting ToDosCollapsedSections(0);
TListSetting ToDosCollapsedDateSections;
TBoolSetting InGroups(true);
TBoolSetting Vertical(false);
TBoolSetting ShowPreview(true);
TIntSetting CollapsedSections(0);
TBoolSetting AgendaLeftToRight(true);
TBoolSetting AllDaySort(true);
TIntSetting LastPlannerView(0);
TIntSetting FilterType(2);
TIntSetting FilterDirection(1);
TIntSetting FilterAmmount(30);
TIntSetting FilterUnits(0);
TBoolSetting WeatherEnabled(true);
TTextSetting WeatherLocation(QStringLiteral("0"));
TFloatSetting WeatherWeatherLat(999);
TFloatSetting WeatherWeatherLng(999);
TTextSetting WeatherCurrLocation;
TFloatSetting WeatherWeatherCurrLat(999);
TFloatSetting WeatherWeatherCurrLng(999);
TIntSetting WeatherTempUnits(0);
TTextSetting WeatherLastModified;
TFloatSetting WeatherExpires(0);
TTextSetting WeatherLocalProviders;
TTextSetting WeatherCountry;
TBoolSetting ShowMonthWeekNumbers(false);
TIntSetting DefaultReminderMinutesBefore(-1);
TBoolSetting DontStrike(false);
TTextSetting MainToolbarOrder;
TBoolSetting MainToolbarHideText(false);
TBoolSetting KeepDuration(false);
TBoolSetting MoreExpanded(false);
TIntSetting RepeatEndType(0);
TIntSetting DontAskForPartItems(0);
TIntSetting MonthTodayMode(0);
TBoolSetting QuickAdd(true);

// These four lists take a section each instead of a key in "Tasks", so their rows come from
// AddCalendarListRows.
TListSetting WeatherLocHistory;
TListSetting OutlSyncFiles;
TListSetting ICalLocalFiles;
TListSetting ICalWebFiles;
} // namespace Tasks

namespace TasksDate {
TIntSetting Options(-1);
TIntSetting MoveValue(1);
TIntSetting MoveUnit(0);
TBoolSetting MoveBackward(false);
} // namespace TasksDate

namespace ToDos {
TIntSetting FindField(0);
TBoolSetting SplitVert(false);
TBoolSetting HideNotes(false);
TIntSetting DisplCat(1);
TBoolSetting PrintAll(true);
TBoolSetting PrintEmptyFields(false);
TBoolSetting PrintBgColor(false);
TBoolSetting PrintDate(false);
TBoolSetting PrintPageNum(false);
TIntSetting SubViewMode(1);
TBoolSetting SubShowDateTime(true);
TIntSetting DeleteCompletedDaysAfter(-1);
TIntSetting DateMode(0);
TIntSetting CollapsedSections(0);
TListSetting CollapsedDateSections;
TBoolSetting NoneTimeOnCheck(false);
TBoolSetting ShowInSchedule(true);
TBoolSetting ShowSubCount(true);
TBoolSetting NoDateOnTop(false);
TBoolSetting FindWithParents(true);
TBoolSetting DontGroupCompleted(false);
// The value has a bit set above the 24 bits of the 0x00BBGGRR layout, so it is not a plain BGR
// colour.
TColorSetting OverdueColor(0x20000000);
TTextSetting MainToolbarOrder;
TBoolSetting MainToolbarHideText(false);
TIntSetting FilterType(-1);
TBoolSetting FilterExpanded(true);
TBoolSetting Filter(true);
TIntSetting FiltersHidden(0);
TBoolSetting FiltersAutoHide(false);
TBoolSetting MoreExpanded(false);
TBoolSetting ShowCount(true);
TIntSetting RepeatEndType(0);
TIntSetting DontAskForPartItems(0);
TIntSetting ViewOptionsList(-1);
TIntSetting CalcParentCompletion(-1);
TBoolSetting QuickAdd(true);
TBoolSetting SideQuickAdd(true);
} // namespace ToDos

} // namespace Settings

namespace {

using E = TSettingEncoding;
using SettingsRows::Row;

// The text of the computer's own location in the weather choice.
constexpr int OwnLocationText = 8214;

// Coordinates written under another locale keep their value.
TSettingRule LenientFloatRule() {
    // Runs after the ordinary read and overrides its result by parsing the raw text again. A
    // missing key, text that cannot be parsed, or an infinite or NaN value all end in the default.
    // Attach it only to seFloat rows: std::get throws for a variable of another type, but a time
    // setting is also a TScalarSetting<double> and would pass, so minutes such as 480 would be
    // stored as the day fraction.
    return [](const TSettingRow& row, TMemIniFile& ini) {
        auto& variable = *std::get<TScalarSetting<double>*>(row.Variable);
        double value = 0;
        if (ini.ValueExists(row.Section, row.Key) &&
            SettingsRows::ReadLenientFloat(ini.ReadString(row.Section, row.Key), value) &&
            std::isfinite(value))
            variable = value;
        else
            variable = variable.Default();
    };
}

void AddTodayRows(std::vector<TSettingRow>& rows) {
    using namespace Settings::Today;
    const QString s = QStringLiteral("Today");
    // The compiler picks the variant alternative from the pointer type but does not check it
    // against the encoding; the two must be kept in step by hand. Storing the address is sound
    // because the variables have static storage and outlive the catalogue's use of them.
    auto add = [&](const char* key, E encoding, TSettingVariable variable) {
        rows.push_back(Row(s, QString::fromLatin1(key), encoding, variable));
    };
    add("Task", E::seBoolean, &Task);
    add("ToDo", E::seBoolean, &ToDo);
    add("Mail", E::seBoolean, &Mail);
    add("Anniversaries", E::seBoolean, &Anniversaries);
    add("TasksPreview", E::seInteger, &TasksPreview);
    add("TasksPreviewPrior", E::seInteger, &TasksPreviewPrior);
    add("TasksHideCompl", E::seBoolean, &TasksHideCompl);
    add("ToDosPreview", E::seInteger, &ToDosPreview);
    add("DueDate", E::seBoolean, &DueDate);
    add("HideCompl", E::seBoolean, &HideCompl);
    // Files of older versions hold a Boolean "by due date" instead.
    TSettingRow dateMode = Row(s, QStringLiteral("ToDosDateMode"), E::seInteger, &ToDosDateMode);
    // Anything but -1 came from the new key and is kept. Otherwise the older key decides: "1" or
    // any other non-zero number gives 1, while "0" or text that is no whole number gives 0. The
    // variable then no longer holds -1, so once the new key has been saved the older one is not
    // consulted again.
    dateMode.AfterRead = [](const TSettingRow& row, TMemIniFile& ini) {
        if (ToDosDateMode != -1) return;
        const int older = ReadIniInteger(ini.ReadString(row.Section, QStringLiteral("ToDosDueDateMode")), 0);
        ToDosDateMode = older != 0 ? 1 : 0;
    };
    rows.push_back(std::move(dateMode));
    add("ToDosShowDateTime", E::seBoolean, &ToDosShowDateTime);
    add("ToDosViewMode", E::seInteger, &ToDosViewMode);
    add("ToDosCollapsedSections", E::seInteger, &ToDosCollapsedSections);
    add("ToDosCollapsedDateSections", E::seCommaList, &ToDosCollapsedDateSections);
    add("PrintDate", E::seBoolean, &PrintDate);
    add("PrintPageNum", E::seBoolean, &PrintPageNum);
}

void AddTasksRows(std::vector<TSettingRow>& rows) {
    using namespace Settings::Tasks;
    const QString s = QStringLiteral("Tasks");
    // Returns the row just added so that a rule can be attached to it. The reference is good only
    // until the next add, since push_back may move the vector's storage.
    auto add = [&](const char* key, E encoding, TSettingVariable variable) -> TSettingRow& {
        rows.push_back(Row(s, QString::fromLatin1(key), encoding, variable));
        return rows.back();
    };
    add("FindField", E::seInteger, &FindField);
    add("WeekViewDays", E::seInteger, &WeekViewDays);
    add("MonthViewWeeks", E::seInteger, &MonthViewWeeks);
    // Limits what the file can bring in: 0 becomes 1 and 60 becomes 48. The clamp runs at load
    // only; a value set later by the program does not pass through it.
    add("YearViewMonths", E::seInteger, &YearViewMonths).AfterRead = [](const TSettingRow&, TMemIniFile&) {
        YearViewMonths = std::clamp(YearViewMonths.Get(), 1, 48);
    };
    add("DisplCat", E::seInteger, &DisplCat);
    add("WorkDays", E::seInteger, &WorkDays);
    add("WorkStart", E::seTime, &WorkStart);
    add("WorkEnd", E::seTime, &WorkEnd);
    add("ShowOnlyWorkTime", E::seBoolean, &ShowOnlyWorkTime);
    add("ShowOnlyWorkDays", E::seBoolean, &ShowOnlyWorkDays);
    add("RemembTableDates", E::seBoolean, &RemembTableDates);
    add("AutoScale", E::seBoolean, &AutoScale);
    // Both rules must be set through this reference before the next add call, which may leave it
    // dangling.
    TSettingRow& firstDay = add("FirstDay", E::seInteger, &Settings::Tasks::FirstDay);
    // SetDefault changes only the fallback, not the current value, so it has to happen before the
    // read. A day stored in the file still wins over the locale's.
    firstDay.BeforeRead = [](const TSettingRow&, TMemIniFile&) {
        Settings::Tasks::FirstDay.SetDefault(LocaleFirstDayOfWeek());
    };
    // The date functions count weeks from this day.
    firstDay.AfterRead = [](const TSettingRow&, TMemIniFile&) { SetFirstDay(Settings::Tasks::FirstDay); };
    add("PrintSelected", E::seBoolean, &PrintSelected);
    add("PrintEmptyFields", E::seBoolean, &PrintEmptyFields);
    add("PrintBgColor", E::seBoolean, &PrintBgColor);
    add("PrintDate", E::seBoolean, &PrintDate);
    add("PrintPageNum", E::seBoolean, &PrintPageNum);
    // Builds a rule for one date variable. The day is taken when the rule runs, not when the
    // catalogue is built, and the conversion to int drops any time of day. Capturing by reference
    // is valid because the argument is a namespace-level variable, not a local.
    auto today = [](TDateSetting& date) {
        return
            [&date](const TSettingRow&, TMemIniFile&) { date.SetDefault(int(TDateTime::Today().Value())); };
    };
    add("TableStartDate", E::seDate, &TableStartDate).BeforeRead = today(TableStartDate);
    add("TableEndDate", E::seDate, &TableEndDate).BeforeRead = today(TableEndDate);
    add("PrnFirstHour", E::seInteger, &PrnFirstHour);
    add("PrnLastHour", E::seInteger, &PrnLastHour);
    add("ShowTimesType", E::seInteger, &ShowTimesType);
    add("AlternativeCalendar", E::seInteger, &AlternativeCalendar);
    // This is the variable of Settings::Tasks, with its own default 0; the takeover of an older
    // key applies only to the "Today" row of the same name.
    add("ToDosDateMode", E::seInteger, &ToDosDateMode);
    add("ToDosCollapsedSections", E::seInteger, &ToDosCollapsedSections);
    add("ToDosCollapsedDateSections", E::seCommaList, &ToDosCollapsedDateSections);
    add("InGroups", E::seBoolean, &InGroups);
    add("Vertical", E::seBoolean, &Vertical);
    add("ShowPreview", E::seBoolean, &ShowPreview);
    add("CollapsedSections", E::seInteger, &CollapsedSections);
    add("AgendaLeftToRight", E::seBoolean, &AgendaLeftToRight);
    add("AllDaySort", E::seBoolean, &AllDaySort);
    add("LastPlannerView", E::seInteger, &LastPlannerView);
    add("FilterType", E::seInteger, &FilterType);
    add("FilterDirection", E::seInteger, &FilterDirection);
    add("FilterAmmount", E::seInteger, &FilterAmmount);
    add("FilterUnits", E::seInteger, &FilterUnits);
    add("WeatherEnabled", E::seBoolean, &WeatherEnabled);
    add("WeatherLocation", E::seText, &WeatherLocation);
    // The location and its two coordinates must be read before the weather history row, whose rule
    // builds an entry from all three.
    add("WeatherWeatherLat", E::seFloat, &WeatherWeatherLat).AfterRead = LenientFloatRule();
    add("WeatherWeatherLng", E::seFloat, &WeatherWeatherLng).AfterRead = LenientFloatRule();
    add("WeatherCurrLocation", E::seText, &WeatherCurrLocation);
    add("WeatherWeatherCurrLat", E::seFloat, &WeatherWeatherCurrLat).AfterRead = LenientFloatRule();
    add("WeatherWeatherCurrLng", E::seFloat, &WeatherWeatherCurrLng).AfterRead = LenientFloatRule();
    add("WeatherTempUnits", E::seInteger, &WeatherTempUnits);
    add("WeatherLastModified", E::seText, &WeatherLastModified);
    add("WeatherExpires", E::seFloat, &WeatherExpires).AfterRead = LenientFloatRule();
    add("WeatherLocalProviders", E::seText, &WeatherLocalProviders);
    add("WeatherCountry", E::seText, &WeatherCountry);
    add("ShowMonthWeekNumbers", E::seBoolean, &ShowMonthWeekNumbers);
    add("DefaultReminderMinutesBefore", E::seInteger, &DefaultReminderMinutesBefore);
    add("DontStrike", E::seBoolean, &DontStrike);
    add("MainToolbarOrder", E::seText, &MainToolbarOrder);
    add("MainToolbarHideText", E::seBoolean, &MainToolbarHideText);
    add("KeepDuration", E::seBoolean, &KeepDuration);
    add("MoreExpanded", E::seBoolean, &MoreExpanded);
    add("RepeatEndType", E::seInteger, &RepeatEndType);
    add("DontAskForPartItems", E::seInteger, &DontAskForPartItems);
    add("MonthTodayMode", E::seInteger, &MonthTodayMode);
    add("QuickAdd", E::seBoolean, &QuickAdd);
}

// None of these rows gets a rule here, so numbers from the file are not clamped at this point.
void AddTasksDateRows(std::vector<TSettingRow>& rows) {
    using namespace Settings::TasksDate;
    const QString s = QStringLiteral("TasksDate");
    rows.push_back(Row(s, QStringLiteral("Options"), E::seInteger, &Options));
    rows.push_back(Row(s, QStringLiteral("MoveValue"), E::seInteger, &MoveValue));
    rows.push_back(Row(s, QStringLiteral("MoveUnit"), E::seInteger, &MoveUnit));
    rows.push_back(Row(s, QStringLiteral("MoveBackward"), E::seBoolean, &MoveBackward));
}

void AddToDosRows(std::vector<TSettingRow>& rows) {
    using namespace Settings::ToDos;
    const QString s = QStringLiteral("ToDos");
    auto add = [&](const char* key, E encoding, TSettingVariable variable) {
        rows.push_back(Row(s, QString::fromLatin1(key), encoding, variable));
    };
    add("FindField", E::seInteger, &FindField);
    add("SplitVert", E::seBoolean, &SplitVert);
    add("HideNotes", E::seBoolean, &HideNotes);
    add("DisplCat", E::seInteger, &DisplCat);
    add("PrintAll", E::seBoolean, &PrintAll);
    add("PrintEmptyFields", E::seBoolean, &PrintEmptyFields);
    add("PrintBgColor", E::seBoolean, &PrintBgColor);
    add("PrintDate", E::seBoolean, &PrintDate);
    add("PrintPageNum", E::seBoolean, &PrintPageNum);
    add("SubViewMode", E::seInteger, &SubViewMode);
    add("SubShowDateTime", E::seBoolean, &SubShowDateTime);
    add("DeleteCompletedDaysAfter", E::seInteger, &DeleteCompletedDaysAfter);
    add("DateMode", E::seInteger, &DateMode);
    add("CollapsedSections", E::seInteger, &CollapsedSections);
    add("CollapsedDateSections", E::seCommaList, &CollapsedDateSections);
    add("NoneTimeOnCheck", E::seBoolean, &NoneTimeOnCheck);
    add("ShowInSchedule", E::seBoolean, &ShowInSchedule);
    add("ShowSubCount", E::seBoolean, &ShowSubCount);
    add("NoDateOnTop", E::seBoolean, &NoDateOnTop);
    add("FindWithParents", E::seBoolean, &FindWithParents);
    rows.push_back(SettingsRows::BoundRow<TBoolSetting>(s, QStringLiteral("DontStrike"), E::seBoolean,
                                                        UIValues::ToDos::DontStrike));
    add("DontGroupCompleted", E::seBoolean, &DontGroupCompleted);
    // A colour setting is the same C++ type as an integer setting, so only the encoding tells the
    // two apart.
    add("OverdueColor", E::seColor, &OverdueColor);
    add("MainToolbarOrder", E::seText, &MainToolbarOrder);
    add("MainToolbarHideText", E::seBoolean, &MainToolbarHideText);
    add("FilterType", E::seInteger, &FilterType);
    add("FilterExpanded", E::seBoolean, &FilterExpanded);
    add("Filter", E::seBoolean, &Filter);
    add("FiltersHidden", E::seInteger, &FiltersHidden);
    add("FiltersAutoHide", E::seBoolean, &FiltersAutoHide);
    add("MoreExpanded", E::seBoolean, &MoreExpanded);
    add("ShowCount", E::seBoolean, &ShowCount);
    add("RepeatEndType", E::seInteger, &RepeatEndType);
    add("DontAskForPartItems", E::seInteger, &DontAskForPartItems);
    add("ViewOptionsList", E::seInteger, &ViewOptionsList);
    add("CalcParentCompletion", E::seInteger, &CalcParentCompletion);
    add("QuickAdd", E::seBoolean, &QuickAdd);
    add("SideQuickAdd", E::seBoolean, &SideQuickAdd);
}

// The key is empty because a numbered list uses the keys "1", "2" and so on of its section. No
// sfSectionShared is set here, so the section must belong to the list alone. The maximum limits
// writing, not reading, and 0 writes all items.
TSettingRow NumberedRow(const char* section, TSettingVariable variable, int maximum) {
    TSettingRow row = Row(QString::fromLatin1(section), QString(), E::seNumberedList, variable);
    row.MaxItems = maximum;
    return row;
}

// Has to run after AddTasksRows, because the history rule below depends on the weather values
// those rows load.
void AddCalendarListRows(std::vector<TSettingRow>& rows) {
    using namespace Settings::Tasks;
    using UIValues::SearchHistory::MaxSaved;
    // The two search histories live in UIValues, so they are bound there, and at most MaxSaved
    // items of each are written.
    TSettingRow taskFind = SettingsRows::BoundRow<TListSetting>(
        QStringLiteral("TaskFind"), QString(), E::seNumberedList, UIValues::SearchHistory::TaskFind);
    taskFind.MaxItems = MaxSaved;
    rows.push_back(std::move(taskFind));
    TSettingRow toDoFind = SettingsRows::BoundRow<TListSetting>(
        QStringLiteral("ToDoFind"), QString(), E::seNumberedList, UIValues::SearchHistory::ToDoFind);
    toDoFind.MaxItems = MaxSaved;
    rows.push_back(std::move(toDoFind));

    // A location chosen before the history existed becomes its first entry.
    TSettingRow history = NumberedRow("TasksWeatherLocHistory", &WeatherLocHistory, 0);
    // Only an empty history is filled, so existing entries are never replaced. A location "Oslo"
    // with coordinates 59.5 and 10.5 becomes "Oslo=59.5;10.5" where the decimal sign is a point;
    // the semicolon keeps the numbers apart even where it is a comma.
    history.AfterRead = [](const TSettingRow&, TMemIniFile&) {
        if (!WeatherLocHistory.Get().isEmpty()) return;
        const QString location = WeatherLocation.Get().trimmed();
        // An empty location, the stored values "0" and "1" and the own-location text add no entry.
        // The text is compared in the language in use during the load. Trimming serves these tests
        // only; the entry keeps the location as stored.
        if (location.isEmpty() || location == QLatin1String("0") || location == QLatin1String("1") ||
            location == GetLangStr(OwnLocationText))
            return;
        WeatherLocHistory = QStringList{WeatherLocation.Get() + u'=' + FloatToStr(WeatherWeatherLat) + u';' +
                                        FloatToStr(WeatherWeatherLng)};
    };
    rows.push_back(std::move(history));
    // With a maximum of 10, an eleventh item can exist in memory but is not written, so it is gone
    // after the next load.
    rows.push_back(NumberedRow("OutlSyncFiles", &OutlSyncFiles, 10));
    rows.push_back(NumberedRow("iCalLocalFiles", &ICalLocalFiles, 10));
    rows.push_back(NumberedRow("iCalWebFiles", &ICalWebFiles, 10));
}

} // namespace

// Appends to the rows already present and clears nothing, so calling it twice on one vector would
// duplicate every calendar row. References to earlier rows may become invalid.
void AddCalendarRows(std::vector<TSettingRow>& rows) {
    AddTodayRows(rows);
    AddTasksRows(rows);
    AddTasksDateRows(rows);
    AddToDosRows(rows);
    // Kept after the "Tasks" rows: run earlier, the history rule would see the default location
    // "0" and add no entry.
    AddCalendarListRows(rows);
}
