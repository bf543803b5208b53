#pragma once
// The shell's entries that the iCalendar import dialog and the feed
// subscription fill: ImportICalendar (drops of an .ics file on the calendar
// and to-dos modules, File > Import) and SubscribeICalFeed. The install
// function of this library calls this one at start-up.

struct TShellServices;

void InstallICalFeedServices(TShellServices& Services);
