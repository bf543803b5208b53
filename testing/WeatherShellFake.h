#pragma once
// A stand-in for the calendar's weather as the shell sees it: the refreshes
// are counted, the positions looked up kept in order; a look-up runs the
// test's function when it set one. Registered while it lives. Test programs
// that include this link vexa_ui_shell.

#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/WeatherShell.h"

#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace vexatest {

class TWeatherShellFake final : public IWeatherShell {
public:
    int Refreshes = 0;
    QList<QPair<double, double>> Lookups;
    std::function<void(double Latitude, double Longitude, const QString& Language)> OnStartPlaceNameLookup;

    TWeatherShellFake() : FScope(this) {}

    void RefreshWeather() override { ++Refreshes; }
    void StartPlaceNameLookup(double Latitude, double Longitude, const QString& Language) override {
        Lookups.append({Latitude, Longitude});
        if (OnStartPlaceNameLookup) OnStartPlaceNameLookup(Latitude, Longitude, Language);
    }

private:
    TShellInterfaceScope<IWeatherShell> FScope;
};

} // namespace vexatest
