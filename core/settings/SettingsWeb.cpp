#include "core/settings/SettingsWeb.h"

namespace Settings {
namespace Options {
TTextSetting StatisticsURL;
TTextSetting IPInfoURL(QStringLiteral("http://ip-api.com/json"));
} // namespace Options
namespace Mail {
TTextSetting TranslatorHost(QStringLiteral("api.cognitive.microsofttranslator.com"));
TTextSetting TranslatorKey;
} // namespace Mail
} // namespace Settings

void AddWebServiceRows(std::vector<TSettingRow>& rows) {
    using E = TSettingEncoding;
    const QString options = QStringLiteral("Options");
    rows.push_back(SettingsRows::Row(options, QStringLiteral("StatisticsURL"), E::seText,
                                     &Settings::Options::StatisticsURL));
    rows.push_back(
        SettingsRows::Row(options, QStringLiteral("IPInfoURL"), E::seText, &Settings::Options::IPInfoURL));
    rows.push_back(SettingsRows::Row(QStringLiteral("Mail"), QStringLiteral("TranslatorHost"), E::seText,
                                     &Settings::Mail::TranslatorHost));
}
