/*
 * Wraps a tab control behind plain QWidget pointers: NewReminderTabs creates the strip, and the
 * other functions cast the pointer back to read or change it. Captions, the shown tab and the
 * handlers live in the control alone, so nothing is kept here between calls.
 */
#include "modules/calendar/reminders/ReminderTabs.h"

#include "ui/foundation/tabs/VexaTabControl.h"

namespace Reminders {

namespace {
TVexaTabControl* ReminderTabsControl(QWidget* Tabs) {
    // The cast is unchecked: pass only a strip made by NewReminderTabs, never null.
    return static_cast<TVexaTabControl*>(Tabs);
}
} // namespace

QWidget* NewReminderTabs(QWidget* Parent, int Count) {
    auto* tabs = new TVexaTabControl(Parent);
    tabs->setObjectName(QStringLiteral("RemindersTC"));
    // The new look without the left side line and the tab edge line.
    tabs->SetUseColoredTabs(true);
    tabs->SetNewLook(true);
    tabs->SetNoLeftSideCardLine(true);
    tabs->SetNoTabEdgeLine(true);
    for (int i = 0; i < Count; ++i)
        tabs->Tabs().Add();
    tabs->SetTabIndex(0);
    return tabs;
}

QString ReminderTabCaption(QWidget* Tabs, int Index) {
    TVexaTabControl* tabs = ReminderTabsControl(Tabs);
    if (Index < 0 || Index >= tabs->Tabs().Count()) return {};
    return tabs->Tabs().Items(Index)->Caption();
}

void SetReminderTabCaption(QWidget* Tabs, int Index, const QString& Caption) {
    TVexaTabControl* tabs = ReminderTabsControl(Tabs);
    // An index out of range is ignored, and an equal caption is not set again.
    if (Index >= 0 && Index < tabs->Tabs().Count() && tabs->Tabs().Items(Index)->Caption() != Caption)
        tabs->Tabs().Items(Index)->SetCaption(Caption);
}

int ReminderTabIndex(QWidget* Tabs) {
    return ReminderTabsControl(Tabs)->TabIndex();
}

void SetReminderTabIndex(QWidget* Tabs, int Index) {
    TVexaTabControl* tabs = ReminderTabsControl(Tabs);
    // Copies, because both members are emptied during the move and put back after it.
    const auto changing = tabs->OnChanging;
    const auto changed = tabs->OnChange;
    tabs->OnChanging = nullptr;
    tabs->OnChange = nullptr;
    tabs->SetTabIndex(Index);
    tabs->OnChanging = changing;
    tabs->OnChange = changed;
}

void SetReminderTabHandlers(QWidget* Tabs, std::function<void()> Changing, std::function<void()> Changed) {
    TVexaTabControl* tabs = ReminderTabsControl(Tabs);
    // The strip's bool is not passed on, so Changing cannot answer through it.
    tabs->OnChanging = [Changing](QObject*, int, bool&) {
        if (Changing) Changing();
    };
    tabs->OnChange = [Changed](QObject*) {
        if (Changed) Changed();
    };
}

} // namespace Reminders
