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

// [CloudApps]: the Google and Microsoft service addresses (the documented
// HTTPS endpoints unless set otherwise); the registrations are
// SettingsOther's.
namespace CloudApps {
extern TTextSetting GoogleAuthURL;      // OAuth; the token endpoint is /o/oauth2/token below it
extern TTextSetting GoogleDriveURL;     // Drive API v2 and its /upload paths
// Comma-separated origins besides GoogleDriveURL that serve Drive downloads
// and exports (they receive the token; "https://*.host" for every host below).
extern TTextSetting GoogleDriveDownloadOrigins;
extern TTextSetting GoogleCalendarURL;  // Calendar API v3 (/calendar/v3, /batch/calendar/v3 below it)
extern TTextSetting GoogleCalendarWebURL; // the calendars' public web links
extern TTextSetting GoogleTasksURL;     // Tasks API v1 (/tasks/v1 below it)
extern TTextSetting GooglePeopleURL;    // People API v1 (/v1 below it)
// Comma-separated origins besides GooglePeopleURL that may receive the
// token with a contact photo download ("https://*.domain" for its hosts).
extern TTextSetting GooglePhotoOrigins;
extern TTextSetting GoogleRedirectPort;   // the loopback port of the sign-in's redirect
extern TTextSetting MicrosoftAuthURL;  // identity platform; /common/oauth2/v2.0/token below it
extern TTextSetting MicrosoftGraphURL; // Graph; /v1.0 below it
// The mail providers' OAuth: Yandex's token endpoint is /token below
// YandexAuthURL and its account info /info below YandexLoginURL; Yahoo's
// /oauth2/get_token and /openid/v1/userinfo below YahooAuthURL. The client
// registrations are public ones (no secret); empty: not offered.
extern TTextSetting YandexAuthURL;
extern TTextSetting YandexLoginURL;
extern TTextSetting YandexClientID;
extern TTextSetting YahooAuthURL;
extern TTextSetting YahooClientID;
// The host the Outlook mail protocols' scopes are named with.
extern TTextSetting OutlookResourceHost;
} // namespace CloudApps

// [MailSetup]: what the mail account wizard asks: the public DNS servers put
// before the computer's own, the port every DNS server is asked on, the ISP
// mail-settings database and Microsoft 365's autodiscover service (paths
// follow below them), and the hosts an autodiscover answer must name.
namespace MailSetup {
extern TTextSetting PublicDNS1;
extern TTextSetting PublicDNS2;
extern TTextSetting DNSPort;
extern TTextSetting ISPDatabaseURL;
extern TTextSetting AutodiscoverURL;
extern TTextSetting OutlookHosts; // comma list
} // namespace MailSetup

// [WebServices]: the base addresses of the weather services and of the
// place search (paths follow below them), the place search's web API key and
// what the Norwegian service is told of the program in its user agent.
namespace WebServices {
extern TTextSetting WeatherNorway;
extern TTextSetting WeatherUS;
extern TTextSetting WeatherGermany;
extern TTextSetting Maps;
extern TTextSetting MapsKey;
extern TTextSetting WeatherSite;    // empty: not sent
extern TTextSetting WeatherContact; // empty: not sent
// The maker's download server of the spelling dictionaries ("/dict/…").
extern TTextSetting Dictionaries;
} // namespace WebServices

} // namespace Settings

// The rows of the plain keys above; SettingsOther adds the protected one.
void AddWebServiceRows(std::vector<TSettingRow>& rows);
