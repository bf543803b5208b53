#pragma once
// Keys of the Today view ([Today]), the calendar module ([Tasks]: an event
// is a "task" in the program's words), the dialog that moves events
// ([TasksDate]) and the to-do module ([ToDos]), with their numbered lists.

#include "core/settings/Settings.h"

#include <vector>

namespace Settings {

namespace Today {
extern TBoolSetting Task;
extern TBoolSetting ToDo;
extern TBoolSetting Mail;
extern TBoolSetting Anniversaries;
extern TIntSetting TasksPreview;
extern TIntSetting TasksPreviewPrior;
extern TBoolSetting TasksHideCompl;
extern TIntSetting ToDosPreview;
extern TBoolSetting DueDate;
extern TBoolSetting HideCompl;
extern TIntSetting ToDosDateMode; // from the older ToDosDueDateMode when missing
extern TBoolSetting ToDosShowDateTime;
extern TIntSetting ToDosViewMode;
extern TIntSetting ToDosCollapsedSections;
extern TListSetting ToDosCollapsedDateSections;
extern TBoolSetting PrintDate;
extern TBoolSetting PrintPageNum;
} // namespace Today

namespace Tasks {
extern TIntSetting FindField;
extern TIntSetting WeekViewDays;
extern TIntSetting MonthViewWeeks;
extern TIntSetting YearViewMonths; // 1 to 48
extern TIntSetting DisplCat;
extern TIntSetting WorkDays;   // bit set
extern TTimeSetting WorkStart; // fraction of a day
extern TTimeSetting WorkEnd;
extern TBoolSetting ShowOnlyWorkTime;
extern TBoolSetting ShowOnlyWorkDays;
extern TBoolSetting RemembTableDates;
extern TBoolSetting AutoScale;
extern TIntSetting FirstDay; // 0 Monday ... 6 Sunday; default the locale's
extern TBoolSetting PrintSelected;
extern TBoolSetting PrintEmptyFields;
extern TBoolSetting PrintBgColor;
extern TBoolSetting PrintDate;
extern TBoolSetting PrintPageNum;
extern TDateSetting TableStartDate; // default today
extern TDateSetting TableEndDate;
extern TIntSetting PrnFirstHour;
extern TIntSetting PrnLastHour;
extern TIntSetting ShowTimesType;
extern TIntSetting AlternativeCalendar;
extern TIntSetting ToDosDateMode;
extern TIntSetting ToDosCollapsedSections;
extern TListSetting ToDosCollapsedDateSections;
extern TBoolSetting InGroups;
extern TBoolSetting Vertical;
extern TBoolSetting ShowPreview;
extern TIntSetting CollapsedSections;
extern TBoolSetting AgendaLeftToRight;
extern TBoolSetting AllDaySort;
extern TIntSetting LastPlannerView;
extern TIntSetting FilterType;
extern TIntSetting FilterDirection;
extern TIntSetting FilterAmmount;
extern TIntSetting FilterUnits;
extern TBoolSetting WeatherEnabled;
extern TTextSetting WeatherLocation; // "0" none
// Coordinates; 999 unknown. Stored as number texts, read with "." or ",".
extern TFloatSetting WeatherWeatherLat;
extern TFloatSetting WeatherWeatherLng;
extern TTextSetting WeatherCurrLocation;
extern TFloatSetting WeatherWeatherCurrLat;
extern TFloatSetting WeatherWeatherCurrLng;
extern TIntSetting WeatherTempUnits;
extern TTextSetting WeatherLastModified;
extern TFloatSetting WeatherExpires;
extern TTextSetting WeatherLocalProviders;
// The country code last found for a weather position: "code;latitude;longitude".
extern TTextSetting WeatherCountry;
extern TBoolSetting ShowMonthWeekNumbers;
extern TIntSetting DefaultReminderMinutesBefore; // -1 none
extern TBoolSetting DontStrike;
extern TTextSetting MainToolbarOrder;
extern TBoolSetting MainToolbarHideText;
extern TBoolSetting KeepDuration;
extern TBoolSetting MoreExpanded;
extern TIntSetting RepeatEndType;
extern TIntSetting DontAskForPartItems;
extern TIntSetting MonthTodayMode;
extern TBoolSetting QuickAdd;

// [TasksWeatherLocHistory]: "name=latitude;longitude" per location used.
extern TListSetting WeatherLocHistory;
// [OutlSyncFiles], [iCalLocalFiles], [iCalWebFiles].
extern TListSetting OutlSyncFiles;
extern TListSetting ICalLocalFiles;
extern TListSetting ICalWebFiles;
} // namespace Tasks

namespace TasksDate {
extern TIntSetting Options;
extern TIntSetting MoveValue;
extern TIntSetting MoveUnit;
extern TBoolSetting MoveBackward;
} // namespace TasksDate

// [ToDos] DontStrike is UIValues::ToDos::DontStrike.
namespace ToDos {
extern TIntSetting FindField;
extern TBoolSetting SplitVert;
extern TBoolSetting HideNotes;
extern TIntSetting DisplCat;
extern TBoolSetting PrintAll;
extern TBoolSetting PrintEmptyFields;
extern TBoolSetting PrintBgColor;
extern TBoolSetting PrintDate;
extern TBoolSetting PrintPageNum;
extern TIntSetting SubViewMode;
extern TBoolSetting SubShowDateTime;
extern TIntSetting DeleteCompletedDaysAfter; // -1 never
extern TIntSetting DateMode;
extern TIntSetting CollapsedSections;
extern TListSetting CollapsedDateSections;
extern TBoolSetting NoneTimeOnCheck;
extern TBoolSetting ShowInSchedule;
extern TBoolSetting ShowSubCount;
extern TBoolSetting NoDateOnTop;
extern TBoolSetting FindWithParents;
extern TBoolSetting DontGroupCompleted;
extern TColorSetting OverdueColor;
extern TTextSetting MainToolbarOrder;
extern TBoolSetting MainToolbarHideText;
extern TIntSetting FilterType;
extern TBoolSetting FilterExpanded;
extern TBoolSetting Filter;
extern TIntSetting FiltersHidden;
extern TBoolSetting FiltersAutoHide;
extern TBoolSetting MoreExpanded;
extern TBoolSetting ShowCount;
extern TIntSetting RepeatEndType;
extern TIntSetting DontAskForPartItems;
extern TIntSetting ViewOptionsList;
extern TIntSetting CalcParentCompletion;
extern TBoolSetting QuickAdd;
extern TBoolSetting SideQuickAdd;
} // namespace ToDos

} // namespace Settings

// Rows of [Today], [Tasks], [TasksDate], [ToDos] and their numbered lists.
void AddCalendarRows(std::vector<TSettingRow>& rows);
