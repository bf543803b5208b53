#pragma once
// The program's hand-offs to the desktop: resource texts, the screen's pixel
// density, opening links, files and programs, the clipboard and the mail
// program. Everything that needs a desktop quietly does nothing (or says
// false) without a QGuiApplication, so core code and its tests can call it.

// The clipboard functions (SetClipboardText ...) come along with this header.
#include "core/utils/Clipboard.h"

#include "core/platform/VexaError.h"

#include <QByteArray>
#include <QList>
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

// What the user answered about a dead file link: the message is "remove"
// or "dontremove". The list or field that shows the link catches it and
// drops the link or keeps it.
class EDeadLinkDecision : public EVexaError {
public:
    explicit EDeadLinkDecision(bool Remove)
        : EVexaError(Remove ? QStringLiteral("remove") : QStringLiteral("dontremove")), FRemove(Remove) {}
    bool Remove() const { return FRemove; }

private:
    bool FRemove;
};

// Opens a link the user clicked. With the main window there: a "mailto:"
// link goes to the program's composer when the open database has a
// default mail account, and an item link of the open database to the item
// (selected in its module with Alt held, else in its editor). Everything
// else goes to the desktop: an executable program is started with
// Parameters as its arguments (split as a command line, never through a
// shell), other files, folders and URLs are opened by the desktop's
// program for them. AskRemove: a file path whose file or folder is gone
// asks whether to remove the link and raises EDeadLinkDecision with the
// answer. False when nothing could be opened (logged).
bool OpenLink(const QString& Target, const QString& Parameters = QString(), bool AskRemove = false);

// Opens a web page in the desktop's browser. NoBrowser runs on the
// user-interface thread when no browser takes the page: nothing could be
// started, or the desktop's opener ended saying it found no program for it.
// The opener says so only when it ends, so NoBrowser may run later.
void OpenWebPage(const QString& Url, std::function<void()> NoBrowser);

// A link target may carry the arguments of the program it starts after a
// file name with a three-letter extension and one blank ("viewer.exe -r
// file.txt"): those arguments, or empty.
QString TextAfterFileName(const QString& Text);
// The target without its arguments (the text itself when there are none).
QString FileNamePart(const QString& Text);

// The longest mailto URL handed to the desktop; a longer body is cut.
inline constexpr qsizetype MaxMailtoURLLength = 32 * 1024;

// A mailto URL (RFC 6068): the addresses of Recipient (an address list as
// in a To header; display names cannot be carried) joined with ",", and the
// subject and body as UTF-8 percent-encoded query fields, line breaks in the
// body as CR LF. At most MaxMailtoURLLength characters: the body (then the
// subject) is cut, never inside a character, with a log line.
QString MailtoURL(const QString& Recipient, const QString& Subject, const QString& Body);

// A file going with a new message: a file on disk (Path), or data under a
// file name.
struct TMailFile {
    QString FileName;
    QString Path;
    QByteArray Data;
    // "cid:" and the content id of a picture the HTML body shows inline;
    // empty for an ordinary attachment.
    QString CID;
};

// A new message for the program's composer; nothing is sent without the user.
struct TNewMessage {
    qint64 idAccount = 0; // 0: the default account
    QString Subject;
    QString Body;
    QString To;
    // The recipients were chosen for the message (the composer starts in the body).
    bool ToGiven = false;
    // The attachments of this item go along (0: none).
    qint64 ItemID = 0;
    QList<TMailFile> Files;
};

// The message windows install the composer; false without one or when it
// declines.
using TNewMessageHandler = std::function<bool(const TNewMessage& Message)>;
void SetNewMessageHandler(TNewMessageHandler Handler);
bool NewMessage(const TNewMessage& Message);

// The composer as ComposeMail callers know it (subject, body, item, To);
// the same single hook as SetNewMessageHandler.
using TComposeMailHandler =
    std::function<bool(const QString& Subject, const QString& Body, qint64 ItemID, const QString& Recipient)>;
void SetComposeMailHandler(TComposeMailHandler Handler);
// A new message in the composer, else (none, or it declines) the desktop's
// mail program gets a mailto URL.
bool ComposeMail(const QString& Subject, const QString& Body, qint64 ItemID, const QString& Recipient);
bool ComposeMail(const QString& Subject, const QString& Body, const QString& Recipient);
