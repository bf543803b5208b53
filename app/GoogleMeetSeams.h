#pragma once
// The calendar module's and the event editor's Google Meet entries, filled
// with the Google services at start-up; the Meet account is the main
// window's per-database pair.

class QString;

void InstallGoogleMeetSeams();

// The program's Meet account variables: the main window's while it exists,
// else the program's own (tests without a window).
QString& ProgramGoogleMeetRefreshToken();
QString& ProgramGoogleMeetEMail();
