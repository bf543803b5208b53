#pragma once
// The start-up sequence that runs before any window exists, and its
// counterpart at exit. ParamsInitialization decides whether this process is
// to run at all (StartAllowed); ParamsInitializationGui finishes the start
// once the application object exists; ParamsFinalization writes the
// settings back on every exit path.

#include "core/settings/RuntimeFolder.h"

#include <QCursor>
#include <QString>
#include <QStringList>

// Clipboard and drag formats of the program's own data.
extern const QString CF_VexaToDo; // "application/x-vexa-todo"
extern const QString CF_VexaLink; // "application/x-vexa-link"
extern const QString CF_HTML;     // "text/html"
extern const QString CF_RTF;      // "text/rtf"
extern const QString CF_VexaTags; // "application/x-vexa-tags"
extern const QString CF_VexaNote; // "application/x-vexa-note"
extern const QString CF_VexaMessage; // "application/x-vexa-message"
// The ids (a comma list) of messages dragged out of the mail window's list.
inline constexpr char MailMessageIdsMimeType[] = "application/x-vexa-message-ids";

// The single-copy lock "VexaLockMutex", held for the whole run when taken.
extern TFileLock SingleCopyMutex;

// Files queued for deletion at exit (attachments opened for viewing).
void AddDeleteOnExit(const QString& fileName);

// What the first argument asks for.
enum class TFirstArgumentKind { faNone, faAuthRedirect, faJumpList, faItemToOpen, faOther };
// `redirectScheme`: the Google sign-in scheme of the build (empty: none,
// which then matches nothing).
TFirstArgumentKind ClassifyFirstArgument(const QString& argument, const QString& redirectScheme);
// The Google sign-in redirect scheme of this build.
QString GoogleRedirectScheme();

// How the last ParamsInitialization ended.
enum class TStartOutcome {
    soStart,           // start normally
    soRedirectHandedOff,
    soJumpListHandedOff,
    soItemHandedOff,   // a running copy took the item
    soSingleCopyTaken, // another copy holds the single-copy lock
    soDatabaseInUse,   // a running copy has the database this start would open
};
TStartOutcome StartOutcome();

// Steps up to the single-copy rule; `arguments` exclude the program path.
// Needs no application object (a hand-off needs no display). Returns
// StartAllowed. Runs once per process.
bool ParamsInitialization(const QStringList& arguments);
// Fonts and cursors; needs the application object; only when StartAllowed.
void ParamsInitializationGui();
// Writes the settings (when the start was allowed), deletes the files queued
// for exit, releases the locks, removes logs older than 90 days. Once.
void ParamsFinalization();

// The cursor registered under `number` (1 copy formatting, 2 drag, 3 drag
// with copy, 4 zoom in, 5 zoom out, 101 link); the arrow for other numbers.
QCursor VexaCursor(int number);

// Lets a test run the sequence again in the same process.
void ResetStartupForTesting();
