// The side bar right of the module area: up to three panes (mini-calendars,
// to-dos, notes) per module, stacked with stored heights or shown one at a
// time with switch buttons, rebuilt for the shown module.
#include "ui/shell/MainForm.h"

#include "core/settings/FileServices.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "ui/foundation/Forms.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QPointer>
#include <cmath>

namespace {

std::array<TSideBarPaneFactory, 4>& SideBarFactories() {
    static std::array<TSideBarPaneFactory, 4> factories;
    return factories;
}

// The module of a pane digit: 1 calendar, 2 to-dos, 3 notes.
int SideBarPaneModule(int Digit) {
    switch (Digit) {
    case 1: return miCalendar;
    case 2: return miToDo;
    case 3: return miNotes;
    default: return -1;
    }
}

const char* SideBarPaneName(int Digit) {
    switch (Digit) {
    case 1: return "Calendar";
    case 2: return "ToDo";
    default: return "Note";
    }
}

// A per-module value; 0 or negative (or missing) gives the module's default.
int SideBarValue(const TIntListSetting& Setting, int Module, int Fallback) {
    const int value = Setting.Get().value(Module);
    if (value > 0) return value;
    const int byDefault = Setting.Default().value(Module);
    return byDefault > 0 ? byDefault : Fallback;
}

const TIntListSetting& SideBarHeightSetting(int Digit) {
    switch (Digit) {
    case 1: return Settings::Layout::SubCalHeight;
    case 2: return Settings::Layout::SubToDosHeight;
    default: return Settings::Layout::SubNotesHeight;
    }
}

} // namespace

void RegisterSideBarPane(int Digit, TSideBarPaneFactory Factory) {
    if (Digit < 1 || Digit > 3) return;
    SideBarFactories()[size_t(Digit)] = std::move(Factory);
}

QString TMainForm::SideBarDigits(int Module, int& Counted) {
    Counted = 0;
    const int order = Settings::Layout::SubFormsOrder.Get().value(Module);
    const QString stored = order > 0 ? QString::number(order) : QString();
    // From the last digit to the first: a pane counts once, at its first
    // place; a pane of a disabled module (or one without a registered
    // window) is removed; other digits stay but do not count.
    QString digits;
    for (int i = 0; i < stored.size(); ++i) {
        const int digit = stored.at(i).digitValue();
        const int module = SideBarPaneModule(digit);
        if (module < 0) {
            digits += stored.at(i);
            continue;
        }
        if (!ModuleEnabled[size_t(module)] || !SideBarFactories()[size_t(digit)]) continue;
        if (digits.contains(stored.at(i))) continue;
        digits += stored.at(i);
        ++Counted;
    }
    return digits;
}

void TMainForm::RebuildSideBar() {
    if (FViewMode < 0 || FViewMode >= ViewCount || !SubFormPan) return;
    const int module = FViewMode;
    // Rebuilds nest (a pane may ask for one): each is logged with its depth.
    ++FSideBarDepth;
    ShellLog(QStringLiteral("UpdateSideBar in depth=%1").arg(FSideBarDepth));
    if (FSideBarPanes[1] && ShellServicesTable().SubCalSetOwner)
        ShellServicesTable().SubCalSetOwner(FSideBarPanes[1], module);
    // 7.5, also when the rebuild fails.
    struct TSideBarGuard {
        TMainForm& Form;
        ~TSideBarGuard() {
            ShellLog(QStringLiteral("UpdateSideBar out depth=%1").arg(Form.FSideBarDepth));
            --Form.FSideBarDepth;
            Form.FSideBarHandlersAttached = true;
            if (Form.FormPan) {
                Form.FormPan->setUpdatesEnabled(true);
                Form.FormPan->update();
            }
        }
    } guard{*this};

    // The module's panes, by their digits.
    int count = 0;
    const QString digits = SideBarDigits(module, count);
    QStringList names;
    for (QChar c : digits)
        if (SideBarPaneModule(c.digitValue()) >= 0) names << QString::fromLatin1(SideBarPaneName(c.digitValue()));
    SendAnaliticsEvent(QStringLiteral("SideBar"), ModuleName(module) + u' ' + names.join(u','));

    // No pane reacts to the host changes made here.
    FSideBarHandlersAttached = false;
    if (FormPan) FormPan->setUpdatesEnabled(false);

    // Every host starts hidden and empty.
    for (QWidget* w : {Sub1Pan, Sub2Pan, Sub3Pan, SubFormPan}) w->hide();
    FSubPanels.clear();

    // Switchable mode shows one pane of several at a time.
    const int order = Settings::Layout::SubFormsOrder.Get().value(module);
    const bool switchable = Settings::Layout::SubFormSwitchable.Get().value(module) != 0 && order > 10 && count >= 2;
    SubSwitchPan->setVisible(switchable);
    SubSwLinePan->setVisible(switchable);

    // The hosts the panes go into.
    if (count >= 1) {
        SubFormPan->show();
        Sub3Pan->setVisible(!switchable);
        FSubPanels.prepend(Sub3Pan);
    }
    if (count >= 2) {
        if (!switchable) Sub2Pan->show();
        FSubPanels.prepend(Sub2Pan);
    }
    if (count >= 3) {
        if (!switchable) Sub1Pan->show();
        FSubPanels.prepend(Sub1Pan);
    }
    if (SubFormPan->isHidden()) return;

    // 7.1
    SubFormPan->setFixedWidth(SideBarValue(Settings::Layout::ShowSubWidth, module, ScaleByDPI(200)));
    // 7.2
    int k = 0;
    for (QChar c : digits) {
        const int digit = c.digitValue();
        if (SideBarPaneModule(digit) < 0) continue;
        if (k >= FSubPanels.size()) break;
        QWidget* host = FSubPanels[k++];
        QWidget* pane = FSideBarPanes[size_t(digit)];
        if (!pane) {
            pane = SideBarFactories()[size_t(digit)](host);
            FSideBarPanes[size_t(digit)] = pane;
            if (digit == 2) FSubForm = dynamic_cast<TSyncForm*>(pane);
        }
        host->setProperty("Tag", digit);
        if (!host->layout()) {
            auto* layout = new QVBoxLayout(host);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        if (pane->parentWidget() != host) pane->setParent(host);
        host->layout()->addWidget(pane);
        pane->show();
        if (auto* form = dynamic_cast<TSyncForm*>(pane)) form->UpdateData();
    }
    for (int digit = 1; digit <= 3; ++digit)
        if (QWidget* pane = FSideBarPanes[size_t(digit)]; pane && !digits.contains(QChar(u'0' + digit))) pane->hide();

    const auto freeHeight = [](QWidget* host) {
        host->setMinimumHeight(0);
        host->setMaximumHeight(QWIDGETSIZE_MAX);
    };
    auto* layout = qobject_cast<QBoxLayout*>(SubFormPan->layout());
    if (switchable) {
        // 7.3
        int choice = Settings::Layout::SubFormSwitchable.Get().value(module);
        if (!digits.contains(QChar(u'0' + choice)) && !FSubPanels.isEmpty()) {
            choice = FSubPanels.first()->property("Tag").toInt();
            QList<int> values = Settings::Layout::SubFormSwitchable;
            while (values.size() < ViewCount) values << 0;
            values[module] = choice;
            Settings::Layout::SubFormSwitchable = values;
        }
        for (QWidget* host : FSubPanels) {
            freeHeight(host);
            host->setVisible(host->property("Tag").toInt() == choice);
            if (layout) layout->setStretchFactor(host, 1);
        }
        const QList<QAbstractButton*> buttons = SubSwitchPan->findChildren<QAbstractButton*>();
        for (QAbstractButton* button : buttons) button->hide();
        for (QWidget* host : FSubPanels)
            for (QAbstractButton* button : buttons)
                if (button->property("HelpContext").toInt() == host->property("Tag").toInt()) button->show();
    } else if (FSubPanels.size() >= 2) {
        // 7.4
        std::array<int, 3> stored{};
        for (int i = 0; i < FSubPanels.size(); ++i) {
            const int digit = FSubPanels[i]->property("Tag").toInt();
            stored[size_t(i)] = SideBarValue(SideBarHeightSetting(digit), module, ScaleByDPI(300));
        }
        const int client = SubFormPan->contentsRect().height();
        std::array<int, 3> heights = stored;
        if (FSubPanels.size() == 3) {
            const qint64 sum = qint64(stored[0]) + stored[1] + stored[2];
            if (client < sum) {
                // In proportion to the room the side bar has, so every pane keeps some.
                heights[0] = int(qint64(client) * stored[0] / sum);
                heights[1] = int(qint64(client) * stored[1] / sum);
            }
        } else if (client < stored[0]) {
            heights[0] = client / 2;
        }
        for (int i = 0; i + 1 < FSubPanels.size(); ++i) {
            FSubPanels[i]->setFixedHeight(std::max(0, heights[size_t(i)]));
            if (layout) layout->setStretchFactor(FSubPanels[i], 0);
        }
        freeHeight(FSubPanels.last());
        if (layout) layout->setStretchFactor(FSubPanels.last(), 1);
    } else {
        for (QWidget* host : FSubPanels) {
            freeHeight(host);
            if (layout) layout->setStretchFactor(host, 1);
        }
    }
}

void TMainForm::ReleaseSideBarPaneWindows() {
    for (QPointer<QWidget>& pane : FSideBarPanes) {
        if (pane && pane != FSubForm) delete pane.data();
        pane = nullptr;
    }
}

// ---- Side-bar commands ----------------------------------------------------------

namespace {

void SideBarSetModuleValue(TIntListSetting& Setting, int Module, int Value) {
    QList<int> values = Setting;
    while (values.size() < ViewCount) values << 0;
    values[Module] = Value;
    Setting = values;
}

} // namespace

bool TMainForm::SidebarFocused() const {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return false;
    for (int digit = 1; digit <= 3; ++digit) {
        QWidget* pane = FSideBarPanes[size_t(digit)];
        if (pane && pane->isVisible() && (pane == focus || pane->isAncestorOf(focus))) return true;
    }
    return false;
}

void TMainForm::SubSwitchableExecute() {
    if (FViewMode < 0 || FViewMode >= ViewCount) return;
    const int module = FViewMode;
    if (Settings::Layout::SubFormSwitchable.Get().value(module) != 0) {
        SideBarSetModuleValue(Settings::Layout::SubFormSwitchable, module, 0);
    } else {
        const int order = Settings::Layout::SubFormsOrder.Get().value(module);
        const int first = order > 0 ? QString::number(order).at(0).digitValue() : 0;
        SideBarSetModuleValue(Settings::Layout::SubFormSwitchable, module, first > 0 ? first : -1);
    }
    RebuildSideBar();
}

bool TMainForm::SubSwitchableUpdate() const {
    return FViewMode >= 0 && Settings::Layout::SubFormSwitchable.Get().value(FViewMode) == 0;
}

void TMainForm::SubSwTasksMouseDown(int Pane) {
    if (FViewMode < 0 || FViewMode >= ViewCount) return;
    SideBarSetModuleValue(Settings::Layout::SubFormSwitchable, FViewMode, Pane);
    RebuildSideBar();
}

void TMainForm::ViewCalendarsExecute() {
    if (FViewMode < 0 || FViewMode >= ViewCount) return;
    const int module = FViewMode;
    QString digits = QString::number(std::max(0, Settings::Layout::SubFormsOrder.Get().value(module)));
    if (digits == u"0") digits.clear();
    if (digits.contains(u'1')) {
        digits.remove(u'1');
        if (Settings::Layout::SubFormSwitchable.Get().value(module) == 1)
            SideBarSetModuleValue(Settings::Layout::SubFormSwitchable, module, -1);
    } else {
        digits += u'1';
    }
    SideBarSetModuleValue(Settings::Layout::SubFormsOrder, module, digits.isEmpty() ? 0 : digits.toInt());
    RebuildSideBar();
}

void TMainForm::ViewCalendarsUpdate(QAction* Action) {
    Action->setVisible(ModuleEnabled[miCalendar]);
    Action->setCheckable(true);
    const int order = FViewMode >= 0 ? Settings::Layout::SubFormsOrder.Get().value(FViewMode) : 0;
    Action->setChecked(order > 0 && QString::number(order).contains(u'1'));
}

void TMainForm::Sub3PanResize(QWidget* Host) {
    if (!Host || !FSideBarHandlersAttached || FViewMode < 0 || FViewMode >= ViewCount) return;
    const bool switchMode = !SubSwitchPan->isHidden();
    if (switchMode || FSubPanels.size() < 2) return;
    switch (Host->property("Tag").toInt()) {
    case 1: SideBarSetModuleValue(Settings::Layout::SubCalHeight, FViewMode, Host->height()); break;
    case 2: SideBarSetModuleValue(Settings::Layout::SubToDosHeight, FViewMode, Host->height()); break;
    case 3: SideBarSetModuleValue(Settings::Layout::SubNotesHeight, FViewMode, Host->height()); break;
    default: break;
    }
}

// ---- Mini-calendar hooks ------------------------------------------------------------

void TMainForm::CalendarDateDblClick() {
    if (ModuleEnabled[miCalendar]) SetViewMode(vmCalendar);
}

void TMainForm::CalendarDateChanged(double Date) {
    const TShellServices& services = ShellServicesTable();
    if (!services.SetCalendarDate) {
        ShellLogMissingService("SetCalendarDate");
        return;
    }
    // The clicked day with the time of day the calendar shows.
    const double current = services.SubCalDateTime && FSideBarPanes[1] ? services.SubCalDateTime(FSideBarPanes[1]) : 0;
    services.SetCalendarDate(std::floor(Date) + (current - std::floor(current)));
}
