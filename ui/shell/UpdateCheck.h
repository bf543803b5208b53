#pragma once
// The check for a newer program version: reads the update service's
// description page (values between pseudo-tags), applies the staged
// rollout to automatic checks, fetches the version history (translated
// when the service has the interface language), keeps only the versions
// newer than the running one and hands them to the update notice. Nothing
// downloaded is ever run: the notice only offers the download address.

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <exception>
#include <functional>

class THTTPClient;

// The text between "<Name>" and the next "</Name>"; empty when either is missing.
QString ExtractTag(const QString& Page, const QString& Name);
// Rollout_Percent as a number; 100 when missing or not a number.
int RolloutPercent(const QString& Page);
// The history address with "_<code>" before its extension when Languages
// names the code (an empty code or Languages: the address unchanged).
QString LocalizedHistoryURL(const QString& URL, const QString& WebCode, const QString& Languages);
// Keeps the first line and the lines of the versions Compare finds newer
// (above 0), up to the first marker that is not newer; true when a newer
// marker was found. A marker is a line beginning "<!--" (after blanks);
// its version lies between that and the last three characters.
bool TrimVersionHistory(QStringList& Lines, const std::function<int(const QString& Version)>& Compare);

// One check with everything it depends on given.
struct TUpdateCheckContext {
    // "https://host" (no slash at the end): the update service.
    QString UpdateHost;
    // The maker's site (ends with "/"): "get-vexa" there is the download page.
    QString WebsiteURL;
    QString RunningVersion;
    quint16 RunningBuild = 0;
    bool Portable = false;
    bool BetaChannel = false;
    QString LanguageWebCode;
    // [Update] LastCheck (day serial) and CheckError, read and written.
    int* LastCheck = nullptr;
    int* CheckError = nullptr;
    int Today = 0;
    // 0..99, seeded once per run.
    std::function<int()> Random;
    // The client's proxy and agent ([Proxy]).
    std::function<void(THTTPClient& Client)> SetupClient;
    std::function<void(const QString& History, const QString& DownloadURL)> ShowNotice;
    // Boxes: an error text with caption 80 and the error icon.
    std::function<void(const QString& Text)> ShowErrorBox;
    std::function<void(const QString& URL)> OpenLink;
};

// The largest page the check reads; a longer one is a failed check.
inline constexpr qint64 UpdatePageLimit = 1 << 20;

// True when the notice was shown or an error reported; false when nothing
// newer is offered. Every failure is handled here: the user's own check
// (ShowError) shows it; an automatic one counts only the failures of a
// service that answered, and says nothing when the network or the service
// could not be reached (no connection, time-out, socket or TLS failure).
bool RunUpdateCheck(const TUpdateCheckContext& Context, bool ShowError);
// Whether Error is one of the failures to reach the service at all, which
// FetchUpdatePage raises, rather than a wrong answer of the service.
bool IsUpdateServiceUnreached(const std::exception& Error);
// The page's text: status 200 within the size limit, UTF-8 (bad bytes
// become replacement characters). Raises on every failure, with
// EIdNotConnected "No internet connection" when the name does not resolve.
QString FetchUpdatePage(THTTPClient& Client, const QString& URL);
