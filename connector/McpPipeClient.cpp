/*
 * Carries tool calls as one-line JSON messages over a Unix stream socket, connecting on demand and
 * reporting failures as outcomes. CallTool first drops a connection that went stale while idle,
 * then EnsureConnected opens the socket (waking the program if allowed) and logs in, then one
 * request is written and one answer read. Received bytes gather in FInput, which PumpRead fills
 * and TakeLine cuts into messages. FConnected is set only after a login was accepted, and closing
 * resets it with the read state. CancelRunning touches just an atomic flag and a wake pipe, so
 * another thread may call it while PumpRead waits.
 */
#include "connector/McpPipeClient.h"

#include "connector/McpRuntimeFolder.h"
#include "connector/McpSha256.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

// One byte stays reserved for the terminating zero: with Linux's 108-byte sun_path, a path of 107
// bytes fits and one of 108 is refused.
constexpr size_t SunPathMax = sizeof(sockaddr_un::sun_path) - 1;

bool ReadPeerUid(int Fd, uid_t& Uid) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(Fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return false;
    Uid = credentials.uid;
    return true;
}

// Rounds down to whole milliseconds, so 0.4 ms left already counts as expired. A passed deadline
// gives 0 and not a negative number, which poll would take as "wait forever".
int64_t MsLeft(std::chrono::steady_clock::time_point Deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? left.count() : 0;
}

// Returns poll's own result: above 0 when ready, 0 on timeout, below 0 on error. The wait is
// capped at 1 << 30 ms, about 12 days, so that a far deadline still fits poll's int.
int PollFor(int Fd, short Events, int64_t Ms) {
    pollfd p{Fd, Events, 0};
    while (true) {
        int r = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(Ms, 1 << 30)));
        if (r < 0 && errno == EINTR) continue;
        return r;
    }
}

// Null means either absent or of another kind, so callers check presence and type in one step.
const TMcpJson* Member(const TMcpJson& Object, const char16_t* Name, TMcpJsonKind Kind) {
    const TMcpJson* v = Object.Find(Name);
    return v && v->Kind() == Kind ? v : nullptr;
}

// Absent is fine; present but not a safe integer is not.
bool OptionalSafeInteger(const TMcpJson& Object, const char16_t* Name) {
    const TMcpJson* v = Object.Find(Name);
    return !v || (v->Kind() == jkNumber && IsSafeInteger(v->AsNumber()));
}

// The codes answers are checked against.
const char16_t* const RefusalCodes[7] = {u"auth_failed",      u"no_ai_user",
                                         u"ai_access_disabled", u"db_locked",
                                         u"connection_limit", u"unsupported_protocol_version",
                                         u"internal"};
// The bound must equal the number of entries: a larger one would leave null pointers at the end,
// which InList would then compare with.
const char16_t* const ToolErrorCodes[6] = {u"not_found",         u"permission_denied", u"invalid_params",
                                           u"already_completed", u"unknown_tool",      u"internal"};

template <size_t N>
bool InList(const std::u16string& Code, const char16_t* const (&List)[N]) {
    for (const char16_t* c : List)
        if (Code == c) return true;
    return false;
}

} // namespace

// Timing values are copied once, so later changes to the caller's struct have no effect. A null
// PeerUid selects ReadPeerUid.
TMcpPipeClient::TMcpPipeClient(const TMcpConfig& Config, const TMcpPipeTiming& Timing)
    : FConfig(Config), FPipeWaitMs(Timing.PipeWaitMs), FPipeWaitIntervalMs(Timing.PipeWaitIntervalMs),
      FConnectMs(Timing.ConnectMs), FCallMs(Timing.CallMs), FWakeWaitMs(Timing.WakeWaitMs),
      FPeerUid(Timing.PeerUid ? Timing.PeerUid : ReadPeerUid), FReadChunk(ReadChunkSize) {
    // Both ends are non-blocking: the writer must not stall on a full pipe, and PumpRead drains
    // until read finds nothing. If the pipe cannot be made, the client still works and PumpRead
    // polls the socket alone.
    if (::pipe2(FWake, O_NONBLOCK | O_CLOEXEC) != 0) FWake[0] = FWake[1] = -1;
}

// Closes without sending a disconnect message; a caller that wants one calls Disconnect first.
// Openers still running are left alone, since ReapOpeners does not wait.
TMcpPipeClient::~TMcpPipeClient() {
    CloseConnection();
    for (int& fd : FWake)
        if (fd >= 0) ::close(fd);
    ReapOpeners();
    WipeString(FConfig.Password);
}

std::string TMcpPipeClient::PipePath() const {
    return McpRuntimeFolder() + Utf8Encode(FConfig.PipeName);
}

// ---- finding and opening the socket -------------------------------------

TMcpPipeClient::TOpenResult TMcpPipeClient::OpenPipe(int& Fd) {
    // Fd is -1 for every result but orOpened; on orOpened the caller owns the descriptor. The
    // folder is checked before the socket is tried, so nothing is connected to inside a folder
    // that others could write to.
    Fd = -1;
    const std::string folder = McpRuntimeFolder();
    switch (RuntimeFolderState(folder)) {
    case fsMissing:
        return orNotListening;
    case fsNotPrivate:
        if (!FFolderLogged) LogLine(u"runtime folder is not private");
        FFolderLogged = true;
        return orFolderNotPrivate;
    case fsPrivate:
        break;
    }
    const std::string path = folder + Utf8Encode(FConfig.PipeName);
    if (path.size() > SunPathMax) {
        if (!FLongPathLogged) LogLine(u"pipe path is too long for a Unix socket");
        FLongPathLogged = true;
        return orNotListening;
    }
    // Non-blocking mode is what lets WriteMessage and PumpRead keep their time limits through
    // poll. The close-on-exec flag keeps the socket out of the spawned opener.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return orNotListening;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and the length checked above, so the copied path is zero-terminated.
    std::memcpy(address.sun_path, path.data(), path.size());
    // A local connect completes at once or fails (missing socket, no
    // listener, full backlog): all of them mean "not listening now".
    int r;
    do
        r = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        ::close(fd);
        return orNotListening;
    }
    // The login goes only to a listener of this user.
    uid_t peer = 0;
    // Checked before any byte is sent, because the first message holds the password. A uid that
    // cannot be read is treated like a foreign one.
    if (!FPeerUid(fd, peer) || peer != ::geteuid()) {
        ::close(fd);
        LogLine(u"pipe owner is not this user");
        return orForeignPeer;
    }
    Fd = fd;
    return orOpened;
}

// Collects openers that have ended, so they do not stay as zombies. It never blocks: WNOHANG gives
// 0 for one still running, which stays in the list.
void TMcpPipeClient::ReapOpeners() {
    for (size_t i = 0; i < FOpeners.size();) {
        int status = 0;
        pid_t r = ::waitpid(FOpeners[i], &status, WNOHANG);
        if (r == 0) {
            ++i;
            continue;
        }
        // The index is not advanced here, since erasing moves the next entry into this place. A
        // waitpid error also removes the entry, as there is nothing left to wait for.
        FOpeners.erase(FOpeners.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Opens "vexaai://" with the desktop's opener. The opener gets no shell, its
// own session, /dev/null for its standard streams and this environment
// without the AI login and password. Some openers run the handler in the
// foreground: one still running at the end of the wait counts as started.
// While waiting, a socket that appears ends the wait (Fd is then open).
bool TMcpPipeClient::WakeProgram(int& Fd, TOpenResult& Seen, std::u16string& Failure) {
    Fd = -1;
    Failure.clear();
    Seen = orNotListening;
    std::vector<std::string> keep;
    // The names are compared with their "=" included, so a longer variable name that merely starts
    // the same is kept.
    for (char** e = environ; e && *e; ++e) {
        if (std::strncmp(*e, "VEXA_AI_LOGIN=", 14) == 0 || std::strncmp(*e, "VEXA_AI_PASSWORD=", 17) == 0)
            continue;
        keep.emplace_back(*e);
    }
    // Pointers are taken only once keep is complete: growing the vector could move its strings and
    // leave earlier pointers dangling.
    std::vector<char*> envp;
    for (auto& v : keep)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    char opener[] = "xdg-open", url[] = "vexaai://";
    char* argv[] = {opener, url, nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The connector blocks its stop signals and ignores SIGPIPE; the opener
    // (and VexaPro after it) starts with the defaults.
    sigset_t none, defaults;
    // Ignored signals and the blocked mask survive exec, so both are reset explicitly. SETSID also
    // detaches the opener from the connector's session and terminal.
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    int r = ::posix_spawnp(&pid, opener, &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The environment copies are needed only until the spawn call returns, so they are wiped on
    // success and failure alike.
    for (auto& v : keep)
        WipeString(v);
    // posix_spawnp returns the error number itself, hence strerror(r) and not errno.
    if (r != 0) {
        Failure = u"xdg-open could not be run: " + Utf8Decode(std::string(std::strerror(r)));
        return false;
    }

    const auto deadline = TClock::now() + std::chrono::milliseconds(FWakeWaitMs);
    while (true) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // Exit code 0 only says the URL was handed over. Seen may still be orNotListening, and
            // ReachPipe goes on waiting for the socket.
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
            Failure = WIFEXITED(status)
                          ? u"xdg-open ended with exit code " + Utf8Decode(std::to_string(WEXITSTATUS(status)))
                          : u"xdg-open was ended by a signal";
            return false;
        }
        if (done < 0 && errno != EINTR) {
            Failure = u"xdg-open could not be waited for";
            return false;
        }
        Seen = OpenPipe(Fd);
        if (Seen == orOpened || Seen == orForeignPeer) {
            // The opener is still running, so its pid is kept for ReapOpeners to collect later.
            FOpeners.push_back(pid);
            return true;
        }
        if (MsLeft(deadline) == 0) {
            FOpeners.push_back(pid);
            return true;
        }
        // The pause is cut to the time left, so the last round does not overshoot the deadline by
        // a whole interval.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min<int64_t>(FPipeWaitIntervalMs, MsLeft(deadline))));
    }
}

TMcpFailure TMcpPipeClient::ReachPipe(bool MayActivate, std::u16string& Detail) {
    // A natural moment to collect old openers, as this runs before each new connection attempt.
    ReapOpeners();
    // The folder warning may be logged once per attempt, not on each round of the polling below.
    // The long-path warning is never reset, so it appears once per client.
    FFolderLogged = false;
    int fd = -1;
    TOpenResult opened = OpenPipe(fd);
    if (opened == orOpened) {
        Attach(fd);
        return mfNone;
    }
    // A folder that is not private on this first look ends the attempt without waking anything.
    // After a wake-up the same state is tolerated until the time is up.
    if (opened == orFolderNotPrivate) return mfPipeUnavailable;
    if (opened == orForeignPeer) return mfProtocolViolation;
    // A VexaPro that runs already answers a wake-up itself (with its reason
    // for taking no AI connections); without one the reason is told here.
    const bool running = VexaProRunning(McpRuntimeFolder());
    if (!FConfig.Activate || !MayActivate) return running ? mfNotAccepting : mfPipeUnavailable;
    LogLine(Utf8Decode(PipePath()) + u" is not listening yet, waking Vexa");
    if (!WakeProgram(fd, opened, Detail)) {
        LogLine(u"waking Vexa failed: " + Detail);
        return running ? mfNotAccepting : mfLaunchFailed;
    }
    // This wait starts after WakeProgram's own, so the two add up: with the default 15000 ms each,
    // a call can spend about 30 seconds here before mfPipeWaitTimeout.
    const auto started = TClock::now();
    // A starting VexaPro may create its folder before it makes it private:
    // only a folder still open when the time is up counts.
    while (true) {
        // The latest result is judged before the clock, so a socket opened on the last try is
        // still used.
        if (opened == orOpened) {
            Attach(fd);
            return mfNone;
        }
        if (opened == orForeignPeer) return mfProtocolViolation;
        if (TClock::now() - started >= std::chrono::milliseconds(FPipeWaitMs))
            return opened == orFolderNotPrivate ? mfPipeUnavailable : running ? mfNotAccepting : mfPipeWaitTimeout;
        std::this_thread::sleep_for(std::chrono::milliseconds(FPipeWaitIntervalMs));
        opened = OpenPipe(fd);
    }
}

// ---- receiving ------------------------------------------------------------

void TMcpPipeClient::Attach(int Fd) {
    // Takes ownership of the descriptor and clears what an earlier connection left, so its bytes
    // cannot be read as part of the new stream.
    FHandle = Fd;
    FPeerGone = false;
    FInput.clear();
    FReadIssued = false;
    IssueRead();
}

// A non-blocking socket watched by poll stands for the one pending read:
// it is "pending" while the socket is open and the peer has not gone.
void TMcpPipeClient::IssueRead() {
    if (FReadIssued || FPeerGone || FHandle < 0) return;
    FReadIssued = true;
}

// Waits up to Ms for one event and appends at most one chunk to FInput. False means only that the
// time ran out; true means that something may have changed and the caller should look at FInput,
// FPeerGone and FHandle again.
bool TMcpPipeClient::PumpRead(int64_t Ms) {
    IssueRead();
    if (!FReadIssued) return true;
    pollfd p[2] = {{FHandle, POLLIN, 0}, {FWake[0], POLLIN, 0}};
    int r;
    // A call without a limit has a deadline at the end of time, so the wait is capped to fit an
    // int. When such a poll expires, ReadMessage simply polls again.
    do
        r = ::poll(p, FWake[0] >= 0 ? 2 : 1, static_cast<int>(std::min<int64_t>(Ms, 1 << 30)));
    while (r < 0 && errno == EINTR);
    if (r > 0 && (p[1].revents & POLLIN)) {
        char drain[16];
        // Empties the pipe so that several requests cause one wake-up and old bytes do not end the
        // next poll at once.
        while (::read(FWake[0], drain, sizeof drain) > 0) {
        }
        ForwardCancel();
        // Only the wake pipe fired, so there is nothing to receive and the read stays pending.
        if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) return true;
    }
    if (r == 0) return false;
    FReadIssued = false;
    ssize_t n;
    do
        n = ::recv(FHandle, FReadChunk.data(), FReadChunk.size(), 0);
    while (n < 0 && errno == EINTR);
    // Readiness can turn out to be empty; that is no loss of the connection, so the read is armed
    // again.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        IssueRead();
        return true;
    }
    // Zero is an orderly close by the peer, below zero a real error. FInput is kept, so complete
    // lines that came before the end can still be taken.
    if (n <= 0) {
        FPeerGone = true;
        return true;
    }
    // Room for one extra chunk is reserved to save reallocations: 100 buffered bytes plus a full
    // chunk of 65536 reserve 131172.
    if (FInput.capacity() < FInput.size() + static_cast<size_t>(n))
        FInput.reserve(FInput.size() + static_cast<size_t>(n) + ReadChunkSize);
    FInput.append(FReadChunk.data(), static_cast<size_t>(n));
    IssueRead();
    return true;
}

// Cuts the next message from FInput. True means that a line was consumed or the stream is bad; Bad
// tells which, and Value is set only when Bad is false. False means more bytes are needed.
bool TMcpPipeClient::TakeLine(TMcpJsonPtr& Value, bool& Bad) {
    Bad = false;
    Value.reset();
    while (true) {
        const size_t feed = FInput.find('\n');
        if (feed == std::string::npos) {
            // Without this check a peer that never sends a newline would make the buffer grow
            // without end: 1048577 bytes with no newline are already bad.
            Bad = FInput.size() > FrameLimit;
            return Bad;
        }
        size_t length = feed;
        // Accepts CRLF as well: for "{}\r\n" the newline is at 3, the length becomes 2, and 4
        // bytes are erased.
        if (length > 0 && FInput[length - 1] == '\r') --length;
        if (length > FrameLimit) {
            FInput.erase(0, feed + 1);
            Bad = true;
            return true;
        }
        std::u16string line = Utf8Decode(FInput.data(), 0, length);
        FInput.erase(0, feed + 1);
        // Blank lines are skipped silently and do not count as an answer.
        if (TrimText(line).empty()) continue;
        if (!ParseJson(line, Value)) {
            Value.reset();
            Bad = true;
        }
        return true;
    }
}

void TMcpPipeClient::CancelRunning() {
    // The flag is set before the byte is written, so the woken thread is sure to see it. A failed
    // write on a full pipe does no harm, since bytes already there will wake the poll.
    FCancelAsked.store(true);
    if (FWake[1] >= 0) {
        const char one = 1;
        [[maybe_unused]] const ssize_t n = ::write(FWake[1], &one, 1);
    }
}

void TMcpPipeClient::ForwardCancel() {
    // Without a running id the request is not lost: FCancelAsked stays set and CallTool tries
    // again once its call is out.
    if (!FCancelAsked.load() || FCancelSent || FRunningId.empty() || FHandle < 0) return;
    // Set before writing, so each call gets at most one attempt, whether or not it succeeds.
    FCancelSent = true;
    if (!FVexaHearsCancel) {
        LogLine(u"this Vexa cannot cancel a running call; waiting for its answer");
        return;
    }
    auto message = TMcpJson::NewObject();
    message->Add(u"type", TMcpJson::NewString(u"cancel"));
    message->Add(u"id", TMcpJson::NewString(FRunningId));
    // A failed write needs no handling here: it has closed the socket, and ReadMessage then
    // reports the lost connection.
    TMcpOutcome ignored;
    if (WriteMessage(*message, TClock::now() + std::chrono::milliseconds(FConnectMs), mfCallTimeout, ignored))
        LogLine(u"asked Vexa to cancel the running call");
}

TMcpFailure TMcpPipeClient::ReadMessage(TClock::time_point Deadline, TMcpFailure TimeoutFailure,
                                        TMcpJsonPtr& Value) {
    while (true) {
        bool bad = false;
        // Buffered lines come first, so an answer that arrived just before the peer closed or the
        // deadline passed is still delivered.
        if (TakeLine(Value, bad)) return bad ? mfProtocolViolation : mfNone;
        if (FPeerGone || FHandle < 0) return mfConnectionLost;
        const int64_t left = MsLeft(Deadline);
        if (left == 0) return TimeoutFailure;
        PumpRead(left);
    }
}

// ---- sending --------------------------------------------------------------

bool TMcpPipeClient::WriteMessage(TMcpJson& Value, TClock::time_point Deadline, TMcpFailure TimeoutFailure,
                                  TMcpOutcome& Outcome) {
    // Sends Value as one line, or fills Outcome and returns false. The text may hold the password,
    // so both the UTF-16 and the UTF-8 form are wiped after use.
    std::u16string text = JsonToText(Value);
    FWriteData = Utf8Encode(text);
    WipeString(text);
    bool ok = false;
    // The limit counts the bytes before the newline. An oversized message is refused before
    // anything is sent, so the connection stays usable.
    if (FWriteData.size() > FrameLimit) {
        Outcome.Failure = mfTooLarge;
        Outcome.Text = u"Outgoing message is " + U16(std::to_string(FWriteData.size()).c_str()) +
                       u" bytes, over the " + U16(std::to_string(FrameLimit).c_str()) + u" byte frame limit.";
    } else if (FHandle < 0) {
        Outcome.Failure = mfConnectionLost;
        DropConnection();
    } else {
        FWriteData.push_back('\n');
        size_t done = 0;
        ok = true;
        while (done < FWriteData.size()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error result instead of SIGPIPE.
            // A send may take only part of the data, hence the running offset.
            ssize_t n = ::send(FHandle, FWriteData.data() + done, FWriteData.size() - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                const int64_t left = MsLeft(Deadline);
                if (left > 0 && PollFor(FHandle, POLLOUT, left) > 0) continue;
                Outcome.Failure = TimeoutFailure;
                // Part of the line may be out already; anything sent after it would join the
                // broken line, so the connection cannot be reused.
                CloseConnection();
            } else {
                Outcome.Failure = mfConnectionLost;
                DropConnection();
            }
            ok = false;
            break;
        }
    }
    WipeString(FWriteData);
    FWriteData.shrink_to_fit();
    return ok;
}

// ---- the connection -------------------------------------------------------

void TMcpPipeClient::CloseConnection() {
    FConnected = false;
    // Harmless when already closed, so error paths may call it again.
    if (FHandle >= 0) {
        ::close(FHandle);
        FHandle = -1;
        FReadIssued = false;
        FPeerGone = false;
        FInput.clear();
    }
}

// Logs only while a handle is open, so a loss noticed twice is reported once.
void TMcpPipeClient::DropConnection() {
    if (FHandle >= 0) LogLine(u"connection to Vexa lost");
    CloseConnection();
}

// Nothing is expected between calls, so a message or a closed peer means the connection is out of
// step. Dropping it lets EnsureConnected build a new one before the next request goes out.
void TMcpPipeClient::CheckIdle() {
    if (FHandle < 0) return;
    // Enough to know that something came: a line, or more than a frame.
    while (!FPeerGone && FInput.find('\n') == std::string::npos && FInput.size() <= FrameLimit && PumpRead(0)) {
    }
    TMcpJsonPtr value;
    bool bad = false;
    if (TakeLine(value, bad) || FPeerGone) DropConnection();
}

bool TMcpPipeClient::EnsureConnected(bool MayActivate, TMcpOutcome& Outcome) {
    if (FConnected) return true;
    // Clears a half-open state, so that ReachPipe never overwrites an open handle.
    CloseConnection();
    Outcome.Failure = ReachPipe(MayActivate, Outcome.Text);
    if (Outcome.Failure != mfNone) return false;
    try {
        // The socket is open but not logged in yet, so any failure, an exception included, must
        // close it.
        if (Handshake(Outcome)) return true;
    } catch (...) {
        CloseConnection();
        throw;
    }
    if (Outcome.Failure == mfConnectionLost)
        DropConnection();
    else
        CloseConnection();
    return false;
}

bool TMcpPipeClient::Handshake(TMcpOutcome& Outcome) {
    // One deadline covers both sending the login and reading the answer.
    const auto deadline = TClock::now() + std::chrono::milliseconds(FConnectMs);
    auto message = TMcpJson::NewObject();
    message->Add(u"type", TMcpJson::NewString(u"connect"));
    message->Add(u"protocol_version", TMcpJson::NewNumber(1));
    message->Add(u"login", TMcpJson::NewString(FConfig.Login));
    message->Add(u"password", TMcpJson::NewString(FConfig.Password));
    message->Add(u"connector_version", TMcpJson::NewString(ConnectorVersion()));
    message->Add(u"connector_place", TMcpJson::NewString(ConnectorPlace()));
    const bool sent = WriteMessage(*message, deadline, mfConnectTimeout, Outcome);
    // Wipes the message tree on success and failure alike; WriteMessage has wiped its own text
    // forms.
    message->WipeStrings();
    if (!sent) return false;
    TMcpJsonPtr answer;
    Outcome.Failure = ReadMessage(deadline, mfConnectTimeout, answer);
    if (Outcome.Failure != mfNone) return false;
    if (!IsConnectResult(*answer)) {
        Outcome.Failure = mfProtocolViolation;
        return false;
    }
    // IsConnectResult has proved that these members exist with the right kind, so the Find results
    // are used without a null check.
    if (answer->Find(u"ok")->AsBoolean()) {
        FConnected = true;
        const TMcpJson* cancel = answer->Find(u"cancel");
        // An absent or non-boolean "cancel" counts as no; ForwardCancel then only logs and the
        // call runs to its end.
        FVexaHearsCancel = cancel && cancel->Kind() == jkBoolean && cancel->AsBoolean();
        LogLine(u"connected to Vexa");
        return true;
    }
    Outcome.Failure = mfRefused;
    Outcome.Code = answer->Find(u"code")->AsString();
    Outcome.Text = answer->Find(u"message")->AsString();
    return false;
}

// Checks the shape strictly, so Handshake can read the members blindly. An unknown refusal code is
// a protocol violation, not a refusal.
bool TMcpPipeClient::IsConnectResult(const TMcpJson& Answer) {
    if (Answer.Kind() != jkObject) return false;
    const TMcpJson* type = Member(Answer, u"type", jkString);
    const TMcpJson* ok = Member(Answer, u"ok", jkBoolean);
    if (!type || type->AsString() != u"connect_result" || !ok) return false;
    if (ok->AsBoolean()) {
        for (const char16_t* name : {u"protocol_version", u"min_protocol_version"}) {
            const TMcpJson* v = Member(Answer, name, jkNumber);
            if (!v || !IsSafeInteger(v->AsNumber())) return false;
        }
        return Member(Answer, u"database", jkString) && Member(Answer, u"vexa_version", jkString);
    }
    const TMcpJson* code = Member(Answer, u"code", jkString);
    return code && InList(code->AsString(), RefusalCodes) && Member(Answer, u"message", jkString) &&
           OptionalSafeInteger(Answer, u"protocol_version") && OptionalSafeInteger(Answer, u"min_protocol_version");
}

bool TMcpPipeClient::IsToolResult(const TMcpJson& Answer, const std::u16string& Id) {
    if (Answer.Kind() != jkObject) return false;
    const TMcpJson* type = Member(Answer, u"type", jkString);
    const TMcpJson* id = Member(Answer, u"id", jkString);
    // The id ties an answer to its request; one for any other call is rejected.
    if (!type || type->AsString() != u"tool_result" || !id || id->AsString().empty() || id->AsString() != Id)
        return false;
    const TMcpJson* result = Answer.Find(u"result");
    const TMcpJson* error = Answer.Find(u"error");
    // Exactly one of the two must be present: both or neither makes the answer invalid.
    if ((result != nullptr) == (error != nullptr)) return false;
    if (!error) return true;
    if (error->Kind() != jkObject) return false;
    const TMcpJson* code = Member(*error, u"code", jkString);
    return code && InList(code->AsString(), ToolErrorCodes) && Member(*error, u"message", jkString);
}

// ---- calls ----------------------------------------------------------------

TMcpJsonPtr TMcpPipeClient::CallTool(const std::u16string& Tool, const TMcpJson& Params, bool MayActivate,
                                     TMcpOutcome& Outcome) {
    // A null return means that Outcome tells why; a result comes with Outcome still at its
    // defaults. Exceptions close the connection and are passed on.
    Outcome = TMcpOutcome();
    try {
        CheckIdle();
        if (!EnsureConnected(MayActivate, Outcome)) return nullptr;
        // Ids run "t0", "t1" and so on, and the counter continues across reconnects.
        const std::u16string id = u"t" + U16(std::to_string(FNextCallId).c_str());
        ++FNextCallId;
        const auto deadline =
            FCallMs ? TClock::now() + std::chrono::milliseconds(FCallMs) : TClock::time_point::max();
        auto message = TMcpJson::NewObject();
        message->Add(u"type", TMcpJson::NewString(u"tool_call"));
        message->Add(u"id", TMcpJson::NewString(id));
        message->Add(u"tool", TMcpJson::NewString(Tool));
        message->Add(u"params", Params.Clone());
        if (!WriteMessage(*message, deadline, mfCallTimeout, Outcome)) return nullptr;
        // A cancellation asked before the call went out is sent right away.
        struct TRunning {
            TMcpPipeClient& C;
            ~TRunning() { C.FRunningId.clear(); }
        } running{*this};
        // Set only after the call was written, so a cancel message can never go out ahead of the
        // call it names.
        FRunningId = id;
        FCancelSent = false;
        // The wake byte may have been drained during CheckIdle or the login, when no id was set,
        // and no second one would come.
        ForwardCancel();
        TMcpJsonPtr answer;
        TMcpFailure failure = ReadMessage(deadline, mfCallTimeout, answer);
        if (failure == mfNone && !IsToolResult(*answer, id)) failure = mfProtocolViolation;
        if (failure != mfNone) {
            Outcome.Failure = failure;
            if (failure == mfConnectionLost)
                DropConnection();
            else
                CloseConnection();
            return nullptr;
        }
        if (const TMcpJson* error = answer->Find(u"error")) {
            Outcome.Failure = mfToolError;
            Outcome.Code = error->Find(u"code")->AsString();
            Outcome.Text = error->Find(u"message")->AsString();
            return nullptr;
        }
        // Cloned because the answer that holds the result is freed on return.
        TMcpJsonPtr result = answer->Find(u"result")->Clone();
        // Only after a successful exit: an error answer returned above and leaves the connection
        // open.
        if (Tool == u"exit_vexa") {
            CloseConnection();
            LogLine(u"connection ended after exit_vexa");
        }
        return result;
    } catch (...) {
        CloseConnection();
        throw;
    }
}

void TMcpPipeClient::Disconnect() {
    // Without an accepted login there is nobody to say goodbye to, so the socket is just closed.
    if (!FConnected) {
        CloseConnection();
        return;
    }
    auto message = TMcpJson::NewObject();
    message->Add(u"type", TMcpJson::NewString(u"disconnect"));
    TMcpOutcome ignored;
    // The message is a courtesy: its outcome is ignored and the socket is closed either way.
    WriteMessage(*message, TClock::now() + std::chrono::milliseconds(FConnectMs), mfConnectTimeout, ignored);
    CloseConnection();
    LogLine(u"disconnected");
}
