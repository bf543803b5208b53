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
namespace CloudApps {
TTextSetting GoogleAuthURL(QStringLiteral("https://accounts.google.com"));
TTextSetting GoogleDriveURL(QStringLiteral("https://www.googleapis.com"));
TTextSetting GoogleDriveDownloadOrigins(QStringLiteral("https://*.googleusercontent.com,https://docs.google.com"));
TTextSetting GoogleCalendarURL(QStringLiteral("https://www.googleapis.com"));
TTextSetting GoogleCalendarWebURL(QStringLiteral("https://calendar.google.com"));
TTextSetting GoogleTasksURL(QStringLiteral("https://www.googleapis.com"));
TTextSetting GooglePeopleURL(QStringLiteral("https://people.googleapis.com"));
TTextSetting GooglePhotoOrigins(QStringLiteral("https://*.googleusercontent.com"));
TTextSetting GoogleRedirectPort(QStringLiteral("8998"));
TTextSetting MicrosoftAuthURL(QStringLiteral("https://login.microsoftonline.com"));
TTextSetting MicrosoftGraphURL(QStringLiteral("https://graph.microsoft.com"));
TTextSetting YandexAuthURL(QStringLiteral("https://oauth.yandex.com"));
TTextSetting YandexLoginURL(QStringLiteral("https://login.yandex.ru"));
TTextSetting YandexClientID;
TTextSetting YahooAuthURL(QStringLiteral("https://api.login.yahoo.com"));
TTextSetting YahooClientID;
TTextSetting OutlookResourceHost(QStringLiteral("outlook.office.com"));
} // namespace CloudApps
namespace MailSetup {
TTextSetting PublicDNS1(QStringLiteral("8.8.8.8"));
TTextSetting PublicDNS2(QStringLiteral("8.8.4.4"));
TTextSetting DNSPort(QStringLiteral("53"));
TTextSetting ISPDatabaseURL(QStringLiteral("https://autoconfig.thunderbird.net"));
TTextSetting AutodiscoverURL(QStringLiteral("https://outlook.office365.com"));
TTextSetting OutlookHosts(QStringLiteral("outlook.office365.com,outlook.office.com"));
} // namespace MailSetup
namespace WebServices {
TTextSetting WeatherNorway(QStringLiteral("https://api.met.no"));
TTextSetting WeatherUS(QStringLiteral("https://api.weather.gov"));
TTextSetting WeatherGermany(QStringLiteral("https://api.brightsky.dev"));
TTextSetting Maps(QStringLiteral("https://maps.googleapis.com"));
TTextSetting MapsKey(QStringLiteral("Qm7tLw2vXp9KdR4nHs6yBc1jFg8ZeT3uVa5oNq0"));
TTextSetting WeatherSite;
TTextSetting WeatherContact;
TTextSetting Dictionaries(QStringLiteral("https://download.vexaplanner.example"));
} // namespace WebServices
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
    using namespace Settings::CloudApps;
    const QString cloud = QStringLiteral("CloudApps");
    const std::pair<const char*, TTextSetting*> cloudKeys[] = {
        {"GoogleAuthURL", &GoogleAuthURL},
        {"GoogleDriveURL", &GoogleDriveURL},
        {"GoogleDriveDownloadOrigins", &GoogleDriveDownloadOrigins},
        {"GoogleCalendarURL", &GoogleCalendarURL},
        {"GoogleCalendarWebURL", &GoogleCalendarWebURL},
        {"GoogleTasksURL", &GoogleTasksURL},
        {"GooglePeopleURL", &GooglePeopleURL},
        {"GooglePhotoOrigins", &GooglePhotoOrigins},
        {"GoogleRedirectPort", &GoogleRedirectPort},
        {"MicrosoftAuthURL", &MicrosoftAuthURL},
        {"MicrosoftGraphURL", &MicrosoftGraphURL},
        {"YandexAuthURL", &YandexAuthURL},
        {"YandexLoginURL", &YandexLoginURL},
        {"YandexClientID", &YandexClientID},
        {"YahooAuthURL", &YahooAuthURL},
        {"YahooClientID", &YahooClientID},
        {"OutlookResourceHost", &OutlookResourceHost},
    };
    for (const auto& [key, variable] : cloudKeys)
        rows.push_back(SettingsRows::Row(cloud, QString::fromLatin1(key), E::seText, variable));
    const QString mailSetup = QStringLiteral("MailSetup");
    const std::pair<const char*, TTextSetting*> mailSetupKeys[] = {
        {"PublicDNS1", &Settings::MailSetup::PublicDNS1},
        {"PublicDNS2", &Settings::MailSetup::PublicDNS2},
        {"DNSPort", &Settings::MailSetup::DNSPort},
        {"ISPDatabaseURL", &Settings::MailSetup::ISPDatabaseURL},
        {"AutodiscoverURL", &Settings::MailSetup::AutodiscoverURL},
        {"OutlookHosts", &Settings::MailSetup::OutlookHosts},
    };
    for (const auto& [key, variable] : mailSetupKeys)
        rows.push_back(SettingsRows::Row(mailSetup, QString::fromLatin1(key), E::seText, variable));
    using namespace Settings::WebServices;
    const QString web = QStringLiteral("WebServices");
    const std::pair<const char*, TTextSetting*> webKeys[] = {
        {"WeatherNorway", &WeatherNorway}, {"WeatherUS", &WeatherUS},           {"WeatherGermany", &WeatherGermany},
        {"Maps", &Maps},                   {"MapsKey", &MapsKey},               {"WeatherSite", &WeatherSite},
        {"WeatherContact", &WeatherContact}, {"Dictionaries", &Dictionaries},
    };
    for (const auto& [key, variable] : webKeys)
        rows.push_back(SettingsRows::Row(web, QString::fromLatin1(key), E::seText, variable));
}
