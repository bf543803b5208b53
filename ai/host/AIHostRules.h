#pragma once
// The small pure rules of the AI host: what the status-bar toggle shows and
// what a click on it does, the access row of the settings window, and
// whether the welcome or a connector notice comes up now, later or never.
// The host gathers the facts and acts on the results.

#include <QString>

#include <cstdint>

class TMemIniFile;

enum TAIToggleView { atvHidden, atvOff, atvOn, atvFailed, atvBusy };
enum TAIToggleUpdate { atuRestart, atuReinstall, atuRestartChatGPT };

// A set of TAIToggleUpdate values.
class TAIToggleUpdates {
public:
    TAIToggleUpdates() = default;
    TAIToggleUpdates(std::initializer_list<TAIToggleUpdate> Items) {
        for (TAIToggleUpdate U : Items)
            Include(U);
    }
    void Include(TAIToggleUpdate U) { FBits |= uint8_t(1u << U); }
    bool Contains(TAIToggleUpdate U) const { return (FBits >> U) & 1u; }
    bool Empty() const { return FBits == 0; }
    bool operator==(const TAIToggleUpdates&) const = default;

private:
    uint8_t FBits = 0;
};

enum class TAIToggleAction { None, SwitchOn, SwitchOff };

struct TAIToggleSettingsRow {
    QString Status;
    QString Button;
    bool CanClick = false;
    bool Busy = false;
};

bool AIHostBusy(bool Operation, bool Draining, bool ListenerPending, bool ThreadsStopped);
TAIToggleView ToggleViewRule(bool Connected, bool Locked, bool HasAIUser, bool Enabled, bool NormalListener,
                             bool Busy);
TAIToggleAction ToggleActionRule(TAIToggleView View);
QString ToggleCaption(TAIToggleView View);
bool ToggleBadge(TAIToggleView View, TAIToggleUpdates Updates);
QString ToggleHint(TAIToggleView View, TAIToggleUpdates Updates);
// 1 reinstall, 0 restart, 11 ChatGPT restart; -1 when the badge is not shown.
int ToggleNoticeKind(TAIToggleView View, TAIToggleUpdates Updates);
TAIToggleSettingsRow ToggleSettingsRow(TAIToggleView View, bool EnabledFallback);

struct TAIWelcomeFacts {
    bool ShownBefore = false;
    bool SetUpAlready = false;
    bool ActivationStart = false;
    bool DatabaseOpen = false;
    bool WindowShown = false;
    bool WindowFree = false;
};
// Codes 0-6; Text (when given) receives the reason for the log.
int WelcomeDecision(const TAIWelcomeFacts& Facts, QString* Text = nullptr);
bool WelcomeShownBefore(const TMemIniFile& Ini);

struct TAIConnectorNoticeFacts {
    QString Minimum;
    int Restart = 0;
    int Reinstall = 0;
    int RestartChatGPT = 0;
    bool Shown = false;
    bool ReinstallShown = false;
    bool ReinstallInRun = false;
    bool ColdStart = false;
    bool DatabaseOpen = false;
    bool WindowShown = false;
    bool WindowFree = false;
    bool WelcomePending = false;
    bool WelcomeCameUp = false;
};
// Codes 0-12; Text (when given) receives the reason for the log.
int ConnectorNoticeDecision(const TAIConnectorNoticeFacts& Facts, QString* Text = nullptr);
inline bool ConnectorNoticeIsLater(int Code) {
    return Code >= 6 && Code <= 10;
}
inline bool ConnectorNoticeComesUp(int Code) {
    return Code == 0 || Code == 1 || Code == 11;
}
bool ConnectorNoticeShownFor(const TMemIniFile& Ini, const QString& Minimum);
bool ConnectorNoticeReinstallShownFor(const TMemIniFile& Ini, const QString& Minimum);
