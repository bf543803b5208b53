#pragma once
// The client of one Google account for the Calendar API v3: it owns the
// HTTP connection, the OAuth tokens, the two colour palettes and the
// calendar list (calendars own their events), exchanges a sign-in code,
// renews the access token and runs every Calendar request through one
// frame (fresh connection, one token retry, a bounded rate-limit wait, the
// Google message in the error text). Created, used and freed by one thread.

#include "sync/google/GoogleAPIClient.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TWebAPIClient;

namespace GoogleCalendar {
class TGCalendar;
}

// Colours as 0x00BBGGRR (red in the lowest byte); -1 is no colour.
using TGColor = qint32;

enum TCalendarAccessRole { marNoRestrictions, marFreeBusyReader, marReader, marWriter, marOwner };

// The Google message of an error body: "error"."message", first line,
// trimmed, at most 120 characters (117 and "..."); empty when none.
QString GoogleErrorMessage(const QByteArray& Body);
// An identifier as one path segment: percent-encoded ("#" is "%23").
QString EncodeURLID(const QString& ID);
// "#rrggbb" as a colour (red in the lowest byte); -1 when it is none.
TGColor GoogleColorToColor(const QString& Text);
QString ColorToGoogleColor(TGColor Color);

class TGCalendars : public TGoogleAPIClient {
public:
    TGCalendars();
    ~TGCalendars();

    int CalendarCount() const { return int(FCalendars.size()); }
    QString NextSyncToken() const { return FNextSyncToken; }
    QString LastTokenScope() const { return FLastTokenScope; }

    // The Calendar API host and the OAuth host come from [CloudApps] at
    // creation (SetEndpoints changes them).

    QString ClientID;
    QString ClientSecret;
    QString RedirectURI = QStringLiteral("urn:ietf:wg:oauth:2.0:oob");
    QString AccessToken() const { return AccessTokenValue(); }
    void SetAccessToken(const QString& Token) { SetAccessTokenValue(Token); }
    QString RefreshToken() const { return RefreshTokenValue(); }
    void SetRefreshToken(const QString& Token) { SetRefreshTokenValue(Token); }
    // OnTokenError (TTokenErrorClass::OnTokenError) raises the sign-in error.

    // The code exchange; true when the token endpoint answered 200. Never
    // raises.
    bool GetToken(const QString& Code);
    // Renews an empty access token from the refresh token.
    void CheckToken();

    void LoadColors();
    // Both palettes, then the calendar list (every page) in place of the old.
    void LoadCalendars(const QString& SyncToken, TCalendarAccessRole MinAccessRole);
    GoogleCalendar::TGCalendar* GetCalendar(int Index) const;
    int IndexOfCalendar(const GoogleCalendar::TGCalendar* Calendar) const;
    GoogleCalendar::TGCalendar* NewCalendar();
    // Deletes the calendar on the server (unsubscribes when that is refused
    // with 403), then frees it.
    void DeleteCalendar(int Index);
    GoogleCalendar::TGCalendar* GetPrimaryCalendar() const;

    int CalendarColorsCount() const { return int(FCalendarColors.size()); }
    int EventColorsCount() const { return int(FEventColors.size()); }
    TGColor GetCalendarColor(int Index) const;
    TGColor GetEventColor(int Index) const;
    // 0 when the key is not in the palette.
    TGColor GetCalendarColor(const QString& Key) const;
    TGColor GetEventColor(const QString& Key) const;
    QString GetCalendarColorKey(int Index) const;
    QString GetEventColorKey(int Index) const;

    void MoveEventToCalendar(const QString& EventID, const QString& SourceCalendarID,
                             const QString& DestinationCalendarID, bool SendNotifications);

    // --- The request frame of the calendars and events ---------------------
    struct TGRequest {
        QByteArray Method;
        QString Path; // below the API host
        QByteArray Body;
        QByteArray ContentType = "application/json; charset=UTF-8";
        QList<int> Ignore;      // statuses that are no error
        bool RateLimit = false; // a 403 "rateLimitExceeded" waits and repeats
        // Run before each attempt (a body recomputed, a step repeated).
        std::function<void(TGRequest&)> Prepare;
    };
    // The common request rule; returns the status. Errors carry the status
    // and the Google message; an HTML answer is "Invalid server response".
    int Request(TGRequest Request);

private:
    // Sends once: DoRequest of the connection.
    int DoRequest(const TGRequest& Request);

    std::vector<std::unique_ptr<GoogleCalendar::TGCalendar>> FCalendars;
    std::vector<std::pair<QString, QString>> FCalendarColors;
    std::vector<std::pair<QString, QString>> FEventColors;
    QString FNextSyncToken;
    QString FLastTokenScope;
};
