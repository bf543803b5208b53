#include "modules/calendar/reminders/ReminderScheduler.h"

#include "core/settings/Modules.h"

#include <gtest/gtest.h>

namespace {

using Reminders::TReminderScheduler;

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

TEST(ReminderKindsTests, theKindsListFollowsTheModulesSwitchedOn) {
    struct Case {
        bool Contacts, Calendar, ToDos, Notes;
        const char* Kinds;
    };
    const Case cases[] = {
        {true, true, true, true, "0,1,3,4,2"},
        {false, true, true, true, "-1,-1,3,4,2"},
        {true, false, true, false, "0,1,-1,4,-1"},
        {false, false, false, true, "-1,-1,-1,-1,2"},
        {false, false, false, false, ""},
    };
    TReminderScheduler scheduler;
    for (const Case& c : cases) {
        ModulesScope scope;
        scope.Set(miContacts, c.Contacts);
        scope.Set(miCalendar, c.Calendar);
        scope.Set(miToDo, c.ToDos);
        scope.Set(miNotes, c.Notes);
        EXPECT_EQ(scheduler.GetReminderItemTypes().toStdString(), c.Kinds);
    }
}

} // namespace
