/*
 * Runs a child program over three pipes and trades newline-ended JSON messages with it. Start
 * spawns the child, the sending methods write straight to its standard input, and Pump alone reads
 * its two output streams and cuts them into lines. Output lines go both to FAllLines, a full
 * record, and to FPending, from which ReadLine and RawAnswerFor remove what they hand out. Nothing
 * reads in the background: output moves only while a method that calls Pump runs. A descriptor of
 * -1 marks a closed stream, and FEnded marks a child already reaped.
 */
#include "McpTestClient.h"

#include <QJsonDocument>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

// Clamped at zero because poll takes a negative timeout as "wait without limit". Fractions are cut
// off, so 0.9 ms left gives 0.
int MsLeft(Clock::time_point Deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}
} // namespace

std::string RequestLine(const QJsonValue& Id, const QString& Method, const QJsonObject& Params,
                        bool WithParams) {
    QJsonObject o;
    o[QStringLiteral("jsonrpc")] = QStringLiteral("2.0");
    o[QStringLiteral("id")] = Id;
    o[QStringLiteral("method")] = Method;
    // An empty Params is normally left out; WithParams forces "params":{} into the line.
    if (WithParams || !Params.isEmpty()) o[QStringLiteral("params")] = Params;
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

QJsonObject ParseObject(const std::string& Line) {
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(Line), &error);
    // Valid JSON that is not an object, such as [1], also gives an empty object, so callers cannot
    // tell it from a parse error.
    return error.error == QJsonParseError::NoError ? doc.object() : QJsonObject();
}

TMcpTestClient::TMcpTestClient(std::string Program, std::vector<std::string> Environment,
                               std::vector<std::string> Arguments)
    : FProgram(std::move(Program)), FEnvironment(std::move(Environment)), FArguments(std::move(Arguments)) {
    // A child that stops reading must give a failed write here, not a death.
    std::signal(SIGPIPE, SIG_IGN);
}

TMcpTestClient::~TMcpTestClient() {
    // A child reaped by WaitExit is skipped, since its pid may belong to another process by now.
    // Otherwise SIGKILL cannot be caught, so the blocking waitpid gets its end and leaves no
    // zombie.
    if (FPid > 0 && !FEnded) {
        ::kill(FPid, SIGKILL);
        int status;
        ::waitpid(FPid, &status, 0);
    }
    for (int fd : {FIn, FOut, FErr})
        if (fd >= 0) ::close(fd);
}

bool TMcpTestClient::Start() {
    int in[2], out[2], err[2];
    // Close-on-exec keeps these descriptors out of other clients' children. A stray copy of in[1]
    // there would keep this child from seeing the end of its input after CloseStdIn. The dup2
    // copies at 0, 1 and 2 lack the flag and survive the exec.
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    // Ignored signals stay ignored across an exec, so without this the child would inherit the
    // constructor's SIGPIPE setting.
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv{FProgram.data()};
    for (auto& a : FArguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // This is the child's whole environment; nothing of the test process's own is added.
    std::vector<char*> envp;
    for (auto& e : FEnvironment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    int rc = posix_spawn(&FPid, FProgram.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The child's ends are closed here first: an out[1] still open in this process would keep read
    // from ever reporting the end of output.
    FIn = in[1];
    FOut = out[0];
    FErr = err[0];
    ::fcntl(FOut, F_SETFL, O_NONBLOCK);
    ::fcntl(FErr, F_SETFL, O_NONBLOCK);
    return rc == 0;
}

bool TMcpTestClient::SendRaw(const std::string& Bytes) {
    size_t done = 0;
    while (done < Bytes.size()) {
        // FIn stays blocking, so a full pipe makes this wait for the child to read. A partial
        // write continues from done.
        ssize_t n = ::write(FIn, Bytes.data() + done, Bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool TMcpTestClient::Send(const std::string& Line) {
    return SendRaw(Line + "\n");
}

bool TMcpTestClient::Request(const QJsonValue& Id, const QString& Method, const QJsonObject& Params,
                             bool WithParams) {
    return Send(RequestLine(Id, Method, Params, WithParams));
}

bool TMcpTestClient::Notify(const QString& Method, const QJsonObject& Params) {
    QJsonObject o{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("method"), Method}};
    if (!Params.isEmpty()) o[QStringLiteral("params")] = Params;
    return Send(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString());
}

QJsonObject TMcpTestClient::Initialize(const QString& ProtocolVersion) {
    QJsonObject params{{QStringLiteral("protocolVersion"), ProtocolVersion},
                       {QStringLiteral("capabilities"), QJsonObject()},
                       {QStringLiteral("clientInfo"),
                        QJsonObject{{QStringLiteral("name"), QStringLiteral("vexa-test-client")},
                                    {QStringLiteral("version"), QStringLiteral("1.0")}}}};
    Request(QStringLiteral("init"), QStringLiteral("initialize"), params);
    QJsonObject answer = AnswerFor(QStringLiteral("init"));
    // Sent even when no answer came; the caller learns of that from the empty object.
    Notify(QStringLiteral("notifications/initialized"), QJsonObject());
    return answer;
}

void TMcpTestClient::SplitLines(std::string& Buffer, std::vector<std::string>& Lines) {
    size_t feed;
    // Text after the last line feed stays in Buffer for the next read: "ab\ncd" yields "ab" and
    // leaves "cd", so a message split over two reads comes out whole.
    while ((feed = Buffer.find('\n')) != std::string::npos) {
        Lines.push_back(Buffer.substr(0, feed));
        Buffer.erase(0, feed + 1);
    }
}

void TMcpTestClient::Pump(int TimeoutMs) {
    // poll passes over an entry with a negative descriptor, so a closed stream needs no special
    // case here.
    pollfd fds[2] = {{FOut, POLLIN, 0}, {FErr, POLLIN, 0}};
    if (::poll(fds, 2, TimeoutMs) <= 0) return;
    char buf[65536];
    for (int i = 0; i < 2; ++i) {
        // The end of a stream can show as POLLHUP without POLLIN; the read then returns 0 and the
        // stream is closed below.
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
        if (n <= 0) {
            ::close(fds[i].fd);
            (i == 0 ? FOut : FErr) = -1;
            continue;
        }
        if (i == 0) {
            FOutBuffer.append(buf, static_cast<size_t>(n));
            std::vector<std::string> lines;
            SplitLines(FOutBuffer, lines);
            for (auto& l : lines) {
                FAllLines.push_back(l);
                FPending.push_back(l);
            }
        } else {
            FErrBuffer.append(buf, static_cast<size_t>(n));
            SplitLines(FErrBuffer, FErrLines);
        }
    }
}

bool TMcpTestClient::ReadLine(std::string& Line, int TimeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (FPending.empty()) {
        // Checked only once FPending is empty, so queued lines are still handed out after the
        // stream has ended.
        if (FOut < 0 || Clock::now() >= deadline) return false;
        Pump(std::min(MsLeft(deadline), 100));
    }
    Line = FPending.front();
    FPending.erase(FPending.begin());
    return true;
}

std::string TMcpTestClient::RawAnswerFor(const QJsonValue& Id, int TimeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (true) {
        for (size_t i = 0; i < FPending.size(); ++i) {
            QJsonObject o = ParseObject(FPending[i]);
            QJsonValue id = o.value(QStringLiteral("id"));
            if (o.contains(QStringLiteral("id")) && id.type() == Id.type() && id == Id) {
                std::string line = FPending[i];
                FPending.erase(FPending.begin() + static_cast<std::ptrdiff_t>(i));
                return line;
            }
        }
        // The queue is searched before this check, so a TimeoutMs of 0 still finds a line already
        // read, but reads nothing new.
        if (FOut < 0 || Clock::now() >= deadline) return std::string();
        Pump(std::min(MsLeft(deadline), 100));
    }
}

QJsonObject TMcpTestClient::AnswerFor(const QJsonValue& Id, int TimeoutMs) {
    return ParseObject(RawAnswerFor(Id, TimeoutMs));
}

std::vector<std::string> TMcpTestClient::StdErrLines() {
    Pump(0);
    return FErrLines;
}

bool TMcpTestClient::WaitForStdErr(const std::string& Line, int TimeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (true) {
        // Lines are not removed, so the same one can be matched again later.
        for (auto& l : FErrLines)
            if (l == Line) return true;
        if (FErr < 0 || Clock::now() >= deadline) return false;
        Pump(std::min(MsLeft(deadline), 100));
    }
}

void TMcpTestClient::CloseStdIn() {
    if (FIn >= 0) ::close(FIn);
    // With -1 a second call or the destructor cannot close a descriptor number that has been
    // reused since.
    FIn = -1;
}

void TMcpTestClient::CloseStdOut() {
    if (FOut >= 0) ::close(FOut);
    FOut = -1;
}

void TMcpTestClient::Signal(int Number) {
    ::kill(FPid, Number);
}

int TMcpTestClient::WaitExit(int TimeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (!FEnded) {
        int status;
        pid_t r = ::waitpid(FPid, &status, WNOHANG);
        if (r == FPid) {
            // A reaped pid cannot be waited for again, so later calls return the stored FStatus.
            FEnded = true;
            // An exit code of 3 gives 3; a death by signal 9 gives 137.
            FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (Clock::now() >= deadline) return -1;
        // Reading goes on during the wait, because a child blocked on a full pipe would never
        // exit.
        if (FOut >= 0 || FErr >= 0)
            Pump(20);
        else
            ::usleep(20000);
    }
    // Whatever the child wrote last.
    for (int i = 0; i < 5 && (FOut >= 0 || FErr >= 0); ++i)
        Pump(20);
    return FStatus;
}
