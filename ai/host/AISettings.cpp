/*
 * Reads the [AI] section into a TAISettings and stores single keys back. AIReadSettings fills a
 * fresh TMemIniFile through AILoadSettingsIni and passes it to AIReadSettingsFrom, so a caller
 * gets what the file holds at that moment. An unreadable file raises EOSError on the reading side,
 * while the writing side turns failures into false and a log line.
 */
#include "ai/host/AISettings.h"

#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Folders.h"
#include "core/settings/Settings.h"
#include "core/utils/IniFile.h"

#include <QFileInfo>
#include <cerrno>

namespace {
const QString Section = QStringLiteral("AI");
}

// The whole trimmed text must be a number: "2" and "-1" are on, "0" is off, "1x" gives Default.
bool AIReadBoolKey(const TMemIniFile& Ini, const QString& Key, bool Default) {
    bool ok = false;
    const int value = Ini.ReadString(Section, Key).trimmed().toInt(&ok);
    return ok ? value != 0 : Default;
}

TAISettings AIReadSettingsFrom(const TMemIniFile& Ini) {
    TAISettings s;
    s.Enabled = AIReadBoolKey(Ini, QStringLiteral("Enabled"), false);
    // A blank value leaves the default name in place, so PipeName is not empty afterwards.
    const QString pipe = Ini.ReadString(Section, QStringLiteral("PipeName")).trimmed();
    if (!pipe.isEmpty()) s.PipeName = pipe;
    s.RegisterProtocol = AIReadBoolKey(Ini, QStringLiteral("RegisterProtocol"), true);
    // Stricter than AIReadBoolKey: "2" or "01" leaves this false.
    s.WelcomeShown = Ini.ReadString(Section, QStringLiteral("WelcomeShown")).trimmed() == QLatin1String("1");
    s.ConnectorNoticeShown = Ini.ReadString(Section, QStringLiteral("ConnectorNoticeShown")).trimmed();
    s.ConnectorNoticeReinstallShown =
        Ini.ReadString(Section, QStringLiteral("ConnectorNoticeReinstallShown")).trimmed();
    s.StatsUsedDay = Ini.ReadString(Section, QStringLiteral("StatsUsedDay")).trimmed();
    return s;
}

void AILoadSettingsIni(TMemIniFile& Ini, const QString& FileName) {
    const QString file = FileName.isEmpty() ? IniFileName : FileName;
    // Cleared before the checks, so a reused Ini keeps no old keys when the file is missing.
    Ini.Clear();
    if (file.isEmpty() || !QFileInfo::exists(file)) return;
    if (!Ini.LoadFromFile(file))
        throw EOSError(EACCES, QStringLiteral("The settings file %1 cannot be read").arg(file));
}

TAISettings AIReadSettings(const QString& FileName) {
    TMemIniFile ini;
    AILoadSettingsIni(ini, FileName);
    return AIReadSettingsFrom(ini);
}

bool AIWriteSetting(const QString& Key, const QString& Value,
                    const std::function<void(const QString&)>& OnLog) {
    bool written = false;
    QString why;
    try {
        written = WriteSettingString(Section, Key, Value);
    } catch (...) {
        why = QStringLiteral(" (%1)").arg(CurrentExceptionClassName());
    }
    if (!written && OnLog) {
        // A log that throws must not break the promise that nothing is raised here.
        try {
            OnLog(QStringLiteral("AI settings: [AI] %1 was not stored; Vexa.ini was not written%2")
                      .arg(Key, why));
        } catch (...) {
        }
    }
    return written;
}
