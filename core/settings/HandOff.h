#pragma once
// Hand-off between copies of the program. Every running copy listens on a
// Unix socket "handoff-<pid>" in the runtime folder; a second start sends its
// request there (a command line for the main window, a sign-in redirect for
// a waiting dialog, or "come to the front") and ends when it was taken.
//
// Frame (little-endian): "VXHO", version (u16, 1), identifier (u64),
// receiver length (u16) + receiver name (UTF-8; empty = main receiver),
// text length (u32) + text (UTF-8, at most 1 MiB). Answer: status (u8:
// 0 = result follows, 1 = no receiver) + result (i64).
// Both ends check the peer's uid. Senders use plain sockets with poll
// time-outs, so they work before any application object exists.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// The identifier of a command-line hand-off.
inline constexpr quint64 HandOffCommandLineID = 0x72A38D90;
// The identifier of a bring-to-front request (answered 1 by every copy).
inline constexpr quint64 HandOffBringToFrontID = 0x72A38D91;
inline constexpr qint64 HandOffMaxText = 1024 * 1024;

// The waiting sign-in dialogs, in the order they are tried.
extern const QStringList WaitingWizardClassNames;

// The program's arguments without Qt's own options (-platform, -display,
// -style, -session with their values, and their "--" and "=value" forms).
QStringList StripQtOptions(const QStringList& arguments);

// The hand-off text of a command line: `arguments` (program path excluded)
// quoted where one holds a blank or a double quote (inner quotes doubled),
// joined by blanks, trimmed of blanks and control characters; a text that is
// one closed quoted string loses its quotes (doubled quotes become one) and
// whatever follows the closing quote.
QString HandOffText(const QStringList& arguments);

// One answer of a copy.
struct THandOffAnswer {
    enum TKind { akResult, akNoReceiver, akFailed } Kind = akFailed;
    qint64 Result = 0;
};

// Time-outs of the senders, in milliseconds (tests shorten them).
struct THandOffTimeouts {
    int ConnectMs = 1000;
    int AnswerMs = 10000;
};
void SetHandOffTimeouts(THandOffTimeouts timeouts);
THandOffTimeouts HandOffTimeouts();

// True when the process at the other end of the connected Unix socket
// `socketFd` runs under this user; both ends refuse any other peer.
bool HandOffPeerIsThisUser(int socketFd);

// The sockets of the other running copies, most recently activated first;
// sockets of copies that no longer run are removed on the way.
QStringList RunningCopySockets();

// Sends one frame to the copy listening on `socketPath` and waits for its answer.
THandOffAnswer SendHandOff(const QString& socketPath, quint64 id, const QString& receiver,
                           const QString& text);

// Offers the text to each running copy's main receiver, newest first; true
// as soon as one answers exactly 1.
bool ForwardToRunningCopy(const QString& text);
// Gives a sign-in redirect to the first waiting dialog: the class names in
// order, each asked of every copy; the answer is not looked at.
void HandOffToWaitingWizard(const QString& text);
// Asks every running copy to come to the front.
void BringRunningCopyToFront();

// A receiver answers a hand-off (identifier, text) with a result. An
// exception from it answers 0 and is logged.
using THandOffReceiver = std::function<qint64(quint64 id, const QString& text)>;

// The main receiver: the main window while it exists. Until one is set the
// listener answers 0 to command lines (like a window without a database).
void SetMainHandOffReceiver(THandOffReceiver receiver);
// A dialog that waits for a sign-in redirect registers under its class name
// while it is shown (the last registration of a name wins).
void RegisterHandOffReceiver(const QString& className, THandOffReceiver receiver);
void UnregisterHandOffReceiver(const QString& className);
// Registers `dialog` under `className` while it is shown: from its Show
// event to its Hide event or destruction. The receiver brings it to the front
// (through `bringToFront`) and then calls `receiver`.
void AllowCopyDataMessages(QObject* dialog, const QString& className, THandOffReceiver receiver,
                           std::function<void()> bringToFront = {});

// What a bring-to-front request does in this copy. Default: every top-level
// window is shown normal, raised and activated.
void SetBringToFrontHandler(std::function<void()> handler);

// The listening end in a running copy; lives on the user-interface thread.
// The socket file is removed when the listener goes. When this copy's
// application becomes active the socket's time stamp is renewed, which
// orders copies by activation for the senders.
class THandOffListener : public QObject {
public:
    explicit THandOffListener(QObject* parent = nullptr);
    ~THandOffListener() override;
    // Listens in the runtime folder (or `folder`); raises EOSError on failure.
    void Start(const QString& folder = QString());
    QString SocketPath() const;
    // Time a client gets to deliver its whole frame (ms).
    void SetReadTimeout(int ms);
    // Renews the socket's time stamp (called on activation).
    void MarkActivated();

private:
    struct TPrivate;
    std::unique_ptr<TPrivate> d;
};
