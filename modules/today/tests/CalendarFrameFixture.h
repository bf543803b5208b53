#pragma once
// The month grids over the event fixture's database: the program's main
// connection is a TDatabase of its own on the same file, English day and
// month names of our own (never the machine's), Monday first, Monday to
// Friday work days, the light theme, and helpers that add events and open a
// frame in a host panel.

#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/CalendarRoutines.h"
#include "core/items/ItemHelpers.h"
#include "core/items/tests/TaskTestFixture.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "modules/frames/SyncThr.h"
#include "modules/today/CalendarFrame.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/ShellState.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace vexatest {

class CalendarFrameTest : public TaskDBTest {
protected:
    void SetUp() override {
        TaskDBTest::SetUp();
        SetLangTexts({{2809, QStringLiteral("%d items")}});
        TFormatSettings fs = *FormatSettings();
        fs.ShortDayNames = {QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                            QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat")};
        fs.LongMonthNames.clear();
        for (int m = 1; m <= 12; ++m) fs.LongMonthNames << QStringLiteral("%1-month").arg(m);
        SetFormatSettings(fs);
        SetFirstDayOfWeek(0);
        Settings::Tasks::WorkDays = 31;
        Settings::Options::Theme = 0;
        ModuleEnabled[miCalendar] = true;
        CurrentModule = 0;
        Exec(QStringLiteral("insert into Categories (idCategory,LastChanged,Name,Color,CategoryIndex) values "
                            "(%1,'1.1.2020','_$H$_Holidays',255,0)")
                 .arg(HolidayCategory));
        Program = std::make_unique<TDatabase>();
        Program->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*Program).Open(DatabaseFile());
        SetMainDatabase(Program.get());
        ResetDaySummary();
        EventDaysChanged = true;
    }
    void TearDown() override {
        Host.reset();
        ModuleRefresh::StopRefreshThreads();
        ResetDaySummary();
        SetMainDatabase(nullptr);
        Program.reset();
        Settings::Tasks::FirstDay.Reset();
        SetFirstDay(-1);
        Settings::Tasks::WorkDays.Reset();
        Settings::Options::Theme.Reset();
        CurrentModule = 0;
        TaskDBTest::TearDown();
    }

    void SetFirstDayOfWeek(int Day) {
        Settings::Tasks::FirstDay = Day;
        SetFirstDay(Settings::Tasks::FirstDay);
    }
    // An hour-long event at 10:00 (a holiday in the holiday category); the
    // day counts are marked stale as the database event would.
    qint64 AddEvent(TDateTime Day, bool Holiday) {
        const qint64 id = NewItemID(itTask);
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(
            1, QStringLiteral("insert into TaskEditView (idTask,idParent,Calendar,ReadAccess,WriteAccess,Title,"
                              "StartTime,EndTime,Status,Category,AllDay,Exclusive,Created,LastChanged) "
                              "values (:P0,0,:P1,-1,-1,'e',:P2,:P3,0,:P4,0,0,current_timestamp,current_timestamp)"));
        sql.Params()[0].SetAsInt64(id);
        sql.Params()[1].SetAsInteger(Calendar);
        sql.Params()[2].SetAsDateTime(At(Day, 10));
        sql.Params()[3].SetAsDateTime(At(Day, 11));
        sql.Params()[4].SetAsInteger(Holiday ? HolidayCategory : 0);
        sql.ExecQuery();
        tr.Commit();
        EventDaysChanged = true;
        return id;
    }
    // A frame of 216 × 200 pixels in a shown host.
    TCalendarFrame* OpenFrame(TDateTime Month, TDateTime Selected, bool StandAlone = true) {
        Host = std::make_unique<QWidget>();
        Host->setGeometry(300, 300, 216, 200);
        auto* frame = new TCalendarFrame(Host.get());
        frame->SetStandAlone(StandAlone);
        frame->setGeometry(0, 0, 216, 200);
        frame->SetSelectedDate(Selected);
        frame->SetMonth(Month);
        Host->show();
        QApplication::setActiveWindow(Host.get());
        frame->CalendarSG->setFocus();
        return frame;
    }

    static constexpr qint32 HolidayCategory = 150;
    std::unique_ptr<TDatabase> Program;
    std::unique_ptr<QWidget> Host;
};

} // namespace vexatest
