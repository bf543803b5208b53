#pragma once
// The addresses and the credential of the web services the program talks
// to. Nothing goes to the statistics service until an address is set; the
// translator's subscription key lives in the secret store, never in the file.

#include "core/settings/SettingsCatalogue.h"

namespace Settings {

namespace Options {
extern TTextSetting StatisticsURL; // the whole address, "/api/1.0/" included; empty: no reports
extern TTextSetting IPInfoURL;     // the IP location service's JSON document
} // namespace Options

namespace Mail {
extern TTextSetting TranslatorHost; // host name (or host:port) of the translation service
extern TTextSetting TranslatorKey;  // kept in the secret store
} // namespace Mail

} // namespace Settings

// The rows of the plain keys above; SettingsOther adds the protected one.
void AddWebServiceRows(std::vector<TSettingRow>& rows);
