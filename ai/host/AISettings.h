#pragma once
// The [AI] keys of "Vexa.ini". The AI parts never take them from the
// settings loaded at start: every reader opens the file afresh (the wake-up
// check runs before the settings are loaded), and every writer stores one
// key at a time through the settings module's confirmed write.

#include <QString>
#include <functional>

class TMemIniFile;

struct TAISettings {
    bool Enabled = false;
    QString PipeName = QStringLiteral("vexa-mcp");
    bool RegisterProtocol = true;
    bool WelcomeShown = false;
    QString ConnectorNoticeShown;
    QString ConnectorNoticeReinstallShown;
    QString StatsUsedDay;
};

// A Boolean key: an integer, non-zero on; anything else (missing, "yes",
// blanks) gives Default.
bool AIReadBoolKey(const TMemIniFile& Ini, const QString& Key, bool Default);
TAISettings AIReadSettingsFrom(const TMemIniFile& Ini);
// Loads FileName (IniFileName when empty) as UTF-8 INI text. A missing file
// reads as empty; a file that exists but cannot be read raises EOSError.
void AILoadSettingsIni(TMemIniFile& Ini, const QString& FileName = QString());
TAISettings AIReadSettings(const QString& FileName = QString());

// Writes [AI] Key = Value; false (logged through OnLog) when "Vexa.ini" was
// not written, in which case nothing changed. Never raises.
bool AIWriteSetting(const QString& Key, const QString& Value,
                    const std::function<void(const QString&)>& OnLog);
inline QString AIBoolText(bool Value) {
    return Value ? QStringLiteral("1") : QStringLiteral("0");
}
