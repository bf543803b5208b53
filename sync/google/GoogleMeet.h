#pragma once
// Google Meet links of events: a copy of the event in a Google calendar
// carries the conference, and the event keeps its link. The copy lives in
// the Google calendar paired with the event's calendar when a Google sync
// profile keeps that calendar (the profile's account), otherwise in the
// primary calendar of the program's Meet account. Everything runs on the
// caller's thread with the caller's connection.

#include <QString>
#include <QtGlobal>

class TDB;
class TTask;
namespace GoogleCalendar {
class TGEvent;
}

namespace GoogleSync {

// The program's Meet account: the main window's per-database variables,
// read and written here by reference.
struct TGoogleMeetAccount {
    QString& RefreshToken;
    QString& EMail;
};

// Add: the event gets a link (or its Google copy is brought up to date);
// otherwise the link is removed (a copy in the Meet account's calendar is
// deleted, a synchronised event only loses its conference). NoStore: the
// caller stores or deletes the event itself. The token used is written
// back to the account it came from (the sync profile or the Meet account).
void AddGoogleMeetLink(TDB& DB, qint64 idEvent, bool Add, qint32 idCalendar, bool NoStore,
                       const TGoogleMeetAccount& Account);

// The event's times, title, text, location, reminders (at most five) and,
// for a series master, its rule into the Google event; nothing is sent.
void CopyEventToGoogle(TTask& Event, GoogleCalendar::TGEvent& GEvent);

// Verifies the stored Meet account: its e-mail is asked again; a refused
// token or an error empties both.
void CheckGoogleMeetAccount(const TGoogleMeetAccount& Account);

// The browser sign-in for calendar access on a fresh, unsaved profile:
// RefreshToken always takes the sign-in's token (empty when it failed);
// with one, EMail becomes the account's address.
void GoogleMeetAuthorize(TDB& DB, QString& RefreshToken, QString& EMail);

// The calendar belongs to an item account that is a Google sync profile.
bool IsGoogleSyncCalendar(TDB& DB, qint32 idCalendar);

} // namespace GoogleSync
