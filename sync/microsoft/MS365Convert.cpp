/*
 * Converts categories, calendars, recurrences, importance and sensitivity between the Graph
 * objects and the local items, without keeping any state between calls. The category and calendar
 * functions towards the service also send the change at once and raise a failure again with the
 * item's name, while the recurrence functions only fill the object they are given. Where one side
 * knows finer values than the other, the importance and sensitivity functions take the present
 * value as well and keep it if it still fits, so that a sync does not flatten it.
 */
#include "sync/microsoft/MS365Convert.h"

#include "core/items/Calendar.h"
#include "core/items/Category.h"
#include "core/items/RepeatInfo.h"
#include "core/items/Task.h"
#include "mail/transfer/graph/OutlookCom.h"

#include <array>
#include <cmath>
#include <exception>

namespace MS365Sync {

namespace {

// Indexed directly by the TOCColorPreset value, so the order must follow that enumeration.
constexpr std::array<quint32, 26> CategoryPresetRGB = {
    0,        0xFF0000, 0xFF7F00, 0x964B00, 0xFFFF00, 0x00FF00, 0x008080, 0x808000, 0x0000FF,
    0x6A0DAD, 0x9F000F, 0x71797E, 0x8D9296, 0x808080, 0xA9A9A9, 0x000000, 0x8B0000, 0xFF8C00,
    0x5C4033, 0x8B8000, 0x013220, 0x045D5D, 0x556B2F, 0x00008B, 0x301934, 0x3D2942};
constexpr std::array<quint32, 9> CalendarPresetRGB = {0xA6D1F5, 0x87D28E, 0xFCAB73, 0xC0C0C0, 0xF4D07A,
                                                      0x4ADACC, 0xF08CC0, 0xCBA287, 0xF88C9B};

// Takes 0xRRGGBB apart: 0xFF7F00 gives red 255, green 127, blue 0.
TColor FromRGB(quint32 RGB) {
    return RGBColor(int((RGB >> 16) & 0xFF), int((RGB >> 8) & 0xFF), int(RGB & 0xFF));
}

// The service's failure with the item it was about.
[[noreturn]] void RaiseFor(const std::exception& E, const QString& Label, const QString& Name) {
    throw EVexaError(QString::fromUtf8(E.what()) + QStringLiteral("\r\n") + Label + Name);
}

} // namespace

// No preset, or one beyond the table, gives CategoryNoColor instead of reading past the end.
TColor CategoryPresetColor(TOCColorPreset Preset) {
    if (Preset == occpNone || size_t(Preset) >= CategoryPresetRGB.size()) return CategoryNoColor;
    return FromRGB(CategoryPresetRGB[Preset]);
}

TColor CalendarPresetColor(TOCCalendarColor Color) {
    if (Color < 0 || size_t(Color) >= CalendarPresetRGB.size()) return CategoryNoColor;
    return FromRGB(CalendarPresetRGB[size_t(Color)]);
}

// The straight-line distance over the three 8-bit channels. 0xFF0000 and 0x8B0000 differ only by
// 255 - 139 in one channel, so the result is 116.
double ColorDistance(TColor Color1, TColor Color2) {
    double sum = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double d = double((Color1 >> shift) & 0xFF) - double((Color2 >> shift) & 0xFF);
        sum += d * d;
    }
    return std::sqrt(sum);
}

TOCColorPreset NearestColorPreset(TColor Color) {
    if (Color == CategoryNoColor) return occpNone;
    // Only a preset closer than 256 is taken. As the comparison is strict, the lower preset wins
    // when two are equally near.
    double best = 256;
    TOCColorPreset result = occpNone;
    for (int p = occpPreset0; p <= occpPreset24; ++p) {
        const double d = ColorDistance(Color, CategoryPresetColor(TOCColorPreset(p)));
        if (d < best) {
            best = d;
            result = TOCColorPreset(p);
        }
    }
    return result;
}

void RemoteCategoryToLocal(const TOCCategory& Category, TCategory& LocalCategory) {
    LocalCategory.SetName(Category.DisplayName());
    // A category without a colour on the service leaves the local colour as it is.
    if (Category.Color() != occpNone) LocalCategory.SetColor(CategoryPresetColor(Category.Color()));
}

// The service does not let a category's name be changed, so a new name means deleting the category
// and creating it again. The pointer is passed by reference because the caller's object is
// replaced then.
void LocalCategoryToRemote(const TCategory& LocalCategory, TOCCategory*& Category) {
    const QString name = LocalCategory.GetName();
    const TOCColorPreset preset = NearestColorPreset(LocalCategory.Color());
    try {
        if (name != Category->DisplayName()) {
            TOutlookCom& client = Category->Owner();
            client.DeleteCategory(Category);
            // Set to null before the new category is made: if NewCategory throws, the caller holds
            // null and not a pointer to the deleted one.
            Category = nullptr;
            Category = client.NewCategory(name, preset);
            Category->Store();
        } else if (preset != Category->Color()) {
            Category->SetColor(preset);
            Category->Store();
        }
    } catch (const std::exception& e) {
        RaiseFor(e, QStringLiteral("Category: "), name);
    }
}

void RemoteCalendarToLocal(const TOCCalendar& Calendar, TCalendar& LocalCalendar) {
    LocalCalendar.SetName(Calendar.Name());
    // The automatic colour leaves the local one alone. Otherwise the hex text comes first, read
    // without its leading character ("#87D28E" gives 0x87D28E), and the preset is used only if
    // that cannot be read.
    if (Calendar.FColor != occAuto) {
        bool ok = false;
        const uint rgb = Calendar.HexColor().mid(1, 6).toUInt(&ok, 16);
        if (!Calendar.HexColor().isEmpty() && ok)
            LocalCalendar.SetColor(FromRGB(rgb));
        else if (Calendar.FColor != occNoColor)
            LocalCalendar.SetColor(CalendarPresetColor(Calendar.FColor));
    }
    LocalCalendar.SetReadOnly(!Calendar.CanEdit());
}

// Only the name goes to the service, and only if it differs and the calendar may be edited; the
// local colour is not sent.
void LocalCalendarToRemote(const TCalendar& LocalCalendar, TOCCalendar& Calendar) {
    const QString name = LocalCalendar.GetName();
    if (name == Calendar.Name() || !Calendar.CanEdit()) return;
    try {
        Calendar.Owner().ChangeCalendar(Calendar, name, occNoColor);
    } catch (const std::exception& e) {
        RaiseFor(e, QStringLiteral("Calendar: "), name);
    }
}

// False means there is no usable recurrence, and Info is then untouched.
bool RemoteRecurrenceToLocal(const TOCRecurrence& R, TRepeatInfo& Info) {
    if (R.FPatternType == orptNoRecurrence || R.FPatternType > orptRelativeYearly) return false;
    // Relies on both enumerations having the same order, shifted by one for "no recurrence".
    // LocalRecurrenceToRemote adds the one again.
    const auto type = TRepeatType(int(R.FPatternType) - 1);
    Info.SetStartDate(R.FStartDate);
    Info.SetRepeatType(type);
    switch (R.FRangeType) {
    case ortDate:
        Info.SetEndDate(R.FEndDate);
        break;
    case ortNumbered:
        Info.SetOccurCount(R.FNumberOfOccurrences);
        break;
    case ortNoEnd:
        Info.SetRepeatEndType(retNoEnd);
        break;
    }
    Info.SetNumber(quint8(R.FInterval));
    Info.SetDay(R.FDayOfMonth);
    if (type == rtWeekly) {
        quint8 mask = 0;
        // The service's week starts with Sunday as 0, the local mask with Monday as bit 0. Monday
        // and Wednesday (1 and 3) set bits 0 and 2, so the mask is 5; Sunday becomes bit 6.
        for (int d = odwSunday; d <= odwSaturday; ++d)
            if (R.FDaysOfWeek & OCDay(TOCDayOfWeek(d))) mask |= quint8(1u << ((d + 6) % 7));
        Info.SetWeekMask(mask);
    } else {
        // Other types hold a single day, 1 for Monday to 7 for Sunday. If several are set, the
        // first counting from Sunday is taken.
        for (int d = odwSunday; d <= odwSaturday; ++d)
            if (R.FDaysOfWeek & OCDay(TOCDayOfWeek(d))) {
                Info.SetWeekDay(quint8(d == odwSunday ? 7 : d));
                break;
            }
    }
    Info.SetWeekNumber(quint8(R.FWeekIndex + 1));
    Info.SetMonth(R.FMonth);
    return true;
}

void LocalRecurrenceToRemote(const TRepeatInfo& Info, TOCRecurrence& R, bool ToDo) {
    // A to-do needs only a plausible start date. An event also needs a positive count and an end
    // after its start, whichever range type it has; otherwise the recurrence is cleared.
    const bool unusable = ToDo ? Info.StartDate().Value() < 10000
                               : Info.OccurCount() <= 0 || Info.StartDate() <= TDateTime(1.0) ||
                                     !(Info.StartDate() < Info.EndDate());
    if (unusable) {
        R.Clear();
        return;
    }
    const TRepeatType type = Info.RepeatType();
    R.FStartDate = Info.StartDate();
    // Work days have no pattern of their own on the service and go out as weekly, with Monday to
    // Friday set below.
    R.FPatternType = type == rtWorkDays ? orptWeekly : TOCRecPatternType(int(type) + 1);
    R.FNumberOfOccurrences = Info.OccurCount();
    R.FEndDate = Info.EndDate();
    switch (Info.RepeatEndType()) {
    case retDate:
        R.FRangeType = ortDate;
        break;
    case retOccurrence:
        R.FRangeType = ortNumbered;
        break;
    case retNoEnd:
        R.FRangeType = ortNoEnd;
        break;
    }
    R.FInterval = Info.Number();
    R.FDayOfMonth = Info.Day();
    R.FDaysOfWeek = 0;
    if (type == rtWeekly || (!ToDo && (type == rtMonthly2 || type == rtYearly2))) {
        // The reverse of the mask above: bit 0 becomes day 1 (Monday), bit 6 becomes day 0
        // (Sunday).
        for (int i = 0; i < 7; ++i)
            if (Info.WeekMask() & (1u << i)) R.FDaysOfWeek |= OCDay(TOCDayOfWeek((i + 1) % 7));
    } else if (type == rtWorkDays) {
        for (int d = odwMonday; d <= odwFriday; ++d)
            R.FDaysOfWeek |= OCDay(TOCDayOfWeek(d));
    }
    // The local week number starts at 1, the service's index at 0. A week number of 0 is treated
    // as the first week.
    R.FWeekIndex = TOCWeekIndex(qMax(1, int(Info.WeekNumber())) - 1);
    R.FMonth = Info.Month();
}

// -1 and -2 count as low, 2 and 3 as high, 0 and -3 as normal. A priority already in the right
// group stays: high importance keeps a 3 but turns a 0 into 2.
int RemoteImportanceToPriority(TOCImportance Importance, int Priority) {
    if (Importance < 0) return Priority == -1 || Priority == -2 ? Priority : -1;
    if (Importance > 0) return Priority == 2 || Priority == 3 ? Priority : 2;
    return Priority == 0 || Priority == -3 ? Priority : 0;
}

TOCImportance PriorityToImportance(int Priority) {
    if (Priority == -1 || Priority == -2) return -1;
    if (Priority == 2 || Priority == 3) return 1;
    return 0;
}

// Only the step into or out of private is carried over; a local status other than private survives
// any sensitivity that is not private.
TItemStatus RemoteSensitivityToStatus(TOCSensitivity Sensitivity, TItemStatus Status) {
    if (Sensitivity == osPrivate) return isPrivate;
    return Status == isPrivate ? isPublic : Status;
}

TOCSensitivity StatusToSensitivity(TItemStatus Status, TOCSensitivity Sensitivity) {
    if (Status == isPrivate) return osPrivate;
    return Sensitivity == osPrivate ? osNormal : Sensitivity;
}

// Entries that are empty after trimming are left out, so " 12 ", "" and "34" give "12,34" with no
// stray commas.
QString JoinTrimmed(const QStringList& Strings) {
    QStringList kept;
    for (const QString& s : Strings)
        if (const QString t = s.trimmed(); !t.isEmpty()) kept << t;
    return kept.join(u',');
}

bool SameEvent(const TOCEvent& Event, TTask& LocalEvent) {
    return Event.FStartDateTime == LocalEvent.StartTime() && Event.FEndDateTime == LocalEvent.EndTime() &&
           Event.FSubject == LocalEvent.Title();
}

} // namespace MS365Sync
