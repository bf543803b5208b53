#pragma once
// Copies of the program for the scheduler's tests: a main connection, a
// scheduler and a window that records what it is asked, with the sounds,
// links and mails the copy produced.

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/settings/Modules.h"
#include "modules/calendar/reminders/ReminderScheduler.h"
#include "testing/TestSupport.h"

#include <QStringList>
#include <array>
#include <memory>
#include <vector>

namespace remindertest {

using Reminders::TReminder;
using Reminders::TReminderScheduler;
using Reminders::TReminderWindow;
using vexatest::ProcessUntil;

// The modules switched on and off for one test, restored afterwards.
class ModulesScope {
public:
    ModulesScope() {
        for (int i = 0; i < ModuleCount; ++i) FSaved[i] = ModuleEnabled[i].load();
    }
    ~ModulesScope() {
        for (int i = 0; i < ModuleCount; ++i) ModuleEnabled[i] = FSaved[i];
    }
    void Set(int module, bool on) { ModuleEnabled[module] = on; }

private:
    std::array<bool, ModuleCount> FSaved{};
};

// A window that records what the scheduler asks of it.
class RecordingWindow : public TReminderWindow {
public:
    explicit RecordingWindow(TReminderScheduler& scheduler) : FScheduler(scheduler) {}
    bool IsShown() const override { return Shown; }
    void ShowOne(TReminder& reminder, bool, bool) override {
        Shown = true;
        ShownIDs.push_back(reminder.idReminder);
    }
    void Flash() override { ++Flashes; }
    void Refill(qint64) override {
        ++Refills;
        if (FScheduler.DueReminders().empty()) Shown = false;
    }
    qint64 FocusedReminderID() const override { return 0; }
    void RemoveRows(qint64) override {}
    void ClearRows() override {}
    void UpdateCount() override {}
    void Close() override { Shown = false; }

    bool Shown = false;
    std::vector<qint64> ShownIDs;
    int Flashes = 0;
    int Refills = 0;

private:
    TReminderScheduler& FScheduler;
};

// One copy of the program: its main connection, scheduler and window, with
// the sounds, links and mails it produced.
struct ProgramCopy {
    ProgramCopy() : Window(Scheduler) {
        Scheduler.SetWindow(&Window);
        Scheduler.Services().PlaySound = [this](const QString& file) { Sounds.push_back(file); };
        Scheduler.Services().OpenLink = [this](const QString& target) {
            Links.push_back(target);
            return true;
        };
        Scheduler.Services().SendItems = [this](TDB&, const QString& ids, const QString& to) {
            Mails.push_back(ids + u'>' + to);
        };
    }
    ~ProgramCopy() { Close(); }

    // As the main window opens a database: after-open, then start-threads.
    void Open(const QString& path, const QString& login, const QString& password = QString()) {
        Main = std::make_unique<TDatabase>();
        QStringList params{QStringLiteral("user_name=") + login};
        if (!password.isEmpty()) params << QStringLiteral("password=") + password;
        Main->DBParams().Assign(params);
        static_cast<TDB&>(*Main).Open(path);
        Scheduler.AfterOpen(*Main);
        Scheduler.StartThreads();
    }
    // Before-close, then stop-threads, then the connection goes.
    void Close() {
        if (!Main) return;
        Scheduler.BeforeClose();
        Scheduler.StopThreads();
        Main->Close();
        Main.reset();
    }
    // Waits until the main connection's events component delivers alerts:
    // posts "REMINDER" until a listener of the test's own has heard one.
    bool AwaitAlerts() {
        Main->AddEventAlert(QStringLiteral("REMINDER"), this, &ProgramCopy::Heard);
        const int before = HeardCount;
        for (int i = 0; i < 50; ++i) {
            static_cast<TDB&>(*Main).ExecWriteSQL(
                1, QStringLiteral("execute block as begin post_event 'REMINDER'; end"), false);
            if (ProcessUntil([&] { return HeardCount > before; }, 200)) return true;
        }
        return false;
    }
    void Heard() { ++HeardCount; }
    int HeardCount = 0;

    bool Lists(qint64 id) {
        for (const auto& r : Scheduler.DueReminders())
            if (r->idReminder == id) return true;
        return false;
    }
    const TReminder* Due(qint64 id) {
        for (const auto& r : Scheduler.DueReminders())
            if (r->idReminder == id) return r.get();
        return nullptr;
    }

    TReminderScheduler Scheduler;
    RecordingWindow Window;
    std::unique_ptr<TDatabase> Main;
    std::vector<QString> Sounds;
    std::vector<QString> Links;
    std::vector<QString> Mails;
};

} // namespace remindertest
