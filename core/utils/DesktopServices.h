#pragma once
// The program's hand-offs to the desktop: resource texts, the screen's pixel
// density, opening links, files and programs, the clipboard and the mail
// program. Everything that needs a desktop quietly does nothing (or says
// false) without a QGuiApplication, so core code and its tests can call it.

// The clipboard functions (SetClipboardText ...) come along with this header.
#include "core/utils/Clipboard.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtGlobal>
#include <functional>

// A Qt resource (":/name"; the ":/" may be left out) decoded from UTF-8;
// empty when there is no such resource.
QString LoadResourceText(const QString& Name);

// The screen's pixels per inch that scaling uses. The user interface sets it
// from the primary screen's logical dots per inch (Qt applies the device
// pixel ratio itself); until then the primary screen is asked, and 96 is
// used without one. 0 or less forgets the set value.
void SetPixelsPerInch(double Value);
double PixelsPerInch();

// Size × PixelsPerInch() / 96 (or DotsPerInch / 96), rounded to the nearest
// integer with halves to even.
int ScaleByDPI(int Size);
int ScaleByDPI(int Size, double DotsPerInch);

// Where OpenLink hands its targets to the desktop: URLs (and files) to open
// and programs to start. Empty members use the desktop; tests set both so
// that nothing outside the program is opened. Set on the user-interface
// thread before links are opened.
struct TDesktopHandOff {
    std::function<bool(const QUrl& Url)> OpenUrl;
    std::function<bool(const QString& Program, const QStringList& Arguments)> StartProgram;
};
void SetDesktopHandOff(TDesktopHandOff HandOff);

// Opens a "mailto:" address or URL, starts an executable program with
// Parameters as its arguments (split as a command line, never through a
// shell), or opens a file or folder in the desktop's program for it.
// Item links are the main window's business and give false here, as do
// empty targets and names that are neither a URL nor an existing path.
// Flags are kept for callers that pass the show mode; they change nothing.
bool OpenLink(const QString& Target, const QString& Parameters = QString(), int Flags = 0);

// "mailto:" with the recipient, and the subject and body as query fields;
// line breaks in the body become CR LF, as mail expects.
QString MailtoURL(const QString& Recipient, const QString& Subject, const QString& Body);

// Opens a new message. The mail subsystem installs a handler for its own
// editor (the item's attachments go along when ItemID is not 0); without
// one, or when it declines, the desktop's mail program gets a mailto URL.
using TComposeMailHandler =
    std::function<bool(const QString& Subject, const QString& Body, qint64 ItemID, const QString& Recipient)>;
void SetComposeMailHandler(TComposeMailHandler Handler);
bool ComposeMail(const QString& Subject, const QString& Body, qint64 ItemID, const QString& Recipient);
bool ComposeMail(const QString& Subject, const QString& Body, const QString& Recipient);
