#pragma once
// The wake-up hand-off between copies of the program. The connector wakes
// the program with the URL "vexaai://"; the copy that starts for it either
// becomes the one that answers the connector or passes the wake-up to the
// copy that already runs and ends with an exit code. Every first copy for a
// pipe name makes the two objects later copies find it by: the marker (an
// flock()ed file "VexaAI-Marker-<digest>" in the runtime folder) and the
// receiver (the Unix socket "VexaAI-Receiver-<digest>" beside it, 0600,
// served on the user-interface thread to peers of this user only). The
// digest is the hex SHA-256 of the marker key, so any key fits a socket path.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class TAIReceiver;

enum TAIWakeArgument { awaNone, awaActivation, awaMalformed };

// First command-line argument A and the argument count N.
TAIWakeArgument ClassifyWakeArgument(const QString& A, int N);

// The pipe name lower-cased with "\" as "/"; above 180 characters its first
// 100, "~" and the SHA-256 of the whole as 64 lower-case hex digits.
QString AIMarkerKey(const QString& PipeName);
QString AIMarkerLockName(const QString& PipeName);     // "VexaAI-Marker-" + digest
QString AIReceiverSocketName(const QString& PipeName); // "VexaAI-Receiver-" + digest

// The activation request: a 4-byte tag (little-endian), a 4-byte length and
// the text; the answer is one byte, 1 accepted, 0 refused.
constexpr quint32 AIActivationTag = 0x45414941; // "AIAE" in memory order
inline const QByteArray AIActivationText = QByteArrayLiteral("VexaAI answer the activation/1");
constexpr quint32 AIActivationMaxLength = 64;
bool AIActivationRequestValid(quint32 Tag, const QByteArray& Data);

// The event type of a start-up post to the receiver object.
constexpr int AIStartupPostEvent = 1025;

class TAIActivationMarker {
public:
    // Makes this copy the owner of the pipe's marker, or finds another
    // owner (Owner() false). Raises EOSError when the lock or the receiver
    // cannot be made; nothing is left held then.
    explicit TAIActivationMarker(const QString& PipeName);
    ~TAIActivationMarker();
    TAIActivationMarker(const TAIActivationMarker&) = delete;
    TAIActivationMarker& operator=(const TAIActivationMarker&) = delete;

    bool Owner() const;
    const QString& PipeName() const { return FPipeName; }

    // One accepted request (1 when it returns, 0 when it raises).
    std::function<void()> FOnRequest;
    // The start-up check, repeated once per pass of the event queue until it
    // reports done, 100 times at most; an exception counts as done.
    std::function<bool()> FOnStartup;
    int FStartupPosts = 0;

    // What the receiver does with one request and one start-up post; the
    // socket and the posted events come here.
    bool AnswerRequest(quint32 Tag, const QByteArray& Data);
    void StartupPost();

private:
    QString FPipeName;
    int FLockFd = -1;
    std::unique_ptr<TAIReceiver> FWindow;
};

enum TAIPassResult { aprAccepted, aprNoOwner, aprRefused };

// Hands an activation to the owner of PipeName's marker: waits up to
// WindowWaitMs for its receiver while the marker exists and AnswerWaitMs
// for the answer, looking again every 50 ms.
TAIPassResult PassActivation(const QString& PipeName, quint32 WindowWaitMs, quint32 AnswerWaitMs);
// True while another open file holds the marker's lock; takes nothing.
bool MarkerExists(const QString& PipeName);

// The settings file as the settings module would find it (portable beside
// the program, else the per-user folder), without making anything.
QString AILocateSettingsFile();
// [AI] PipeName of the file: three tries with 50 ms between them, else
// "vexa-mcp"; a missing file gives "vexa-mcp" at once.
QString AIReadBootPipeName(const QString& SettingsFile);

struct TAIActivationBootResult {
    bool Exit = false;
    int ExitCode = 0;
    std::unique_ptr<TAIActivationMarker> Marker;
    bool Activated = false;
};

// The waits PassActivation is given by the boot check (tests shorten them).
struct TAIActivationWaits {
    quint32 WindowMs = 3000;
    quint32 AnswerMs = 10000;
};
void SetAIActivationWaits(TAIActivationWaits Waits);

// The first check of a start, before the application object and the
// settings: exit 3 for a malformed wake-up, 0 when the running copy took
// the wake-up, 2 when it refused or did not answer; otherwise the program
// starts, owning the marker when it is the first copy for its pipe.
TAIActivationBootResult AIActivationBoot(const QString& FirstArgument, int ArgumentCount,
                                         const QString& SettingsFile);
