/*
 * Starts the connector: it either hands its standard handles to the copy installed beside the
 * registered Vexa, or serves by itself. The registered program is found through the desktop's link
 * handler settings, and the connector next to it must pass several checks before it is started as
 * a child. After a successful start this process just waits, passes termination on and returns the
 * child's exit code; a failure before that point falls back to serving here. Signals are blocked
 * before threads or children are created, because both paths collect them with sigwait.
 */
#include "connector/McpHandOver.h"

#include "connector/McpChannel.h"
#include "connector/McpServer.h"
#include "connector/McpStartup.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

std::u16string Text(const std::string& Utf8) {
    return Utf8Decode(Utf8);
}

std::string EnvFolder(const char* Name, const char* HomeDefault) {
    const char* v = std::getenv(Name);
    // A relative value is ignored like an unset one. With HOME set to /home/u, the default
    // "/.config" gives /home/u/.config.
    if (v && v[0] == '/') return v;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + HomeDefault;
}

// The value of Key in Group of a Desktop Entry style file, still escaped;
// files over 1 MiB are not ours.
bool ReadKeyFileValue(const std::string& Path, const std::string& Group, const std::string& Key,
                      std::string& Value) {
    std::ifstream in(Path, std::ios::binary);
    if (!in) return false;
    std::string line, current;
    size_t total = 0;
    while (std::getline(in, line)) {
        // The one added stands for the line break that getline removed.
        total += line.size() + 1;
        if (total > (1u << 20)) return false;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            // A header without its closing bracket clears the group, so the keys below it are not
            // taken for those of the group before.
            current = close == std::string::npos ? std::string() : line.substr(1, close - 1);
            continue;
        }
        // Skips equal keys of other groups, such as the Exec of an extra desktop action.
        if (current != Group) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string k = line.substr(0, eq);
        while (!k.empty() && (k.back() == ' ' || k.back() == '\t'))
            k.pop_back();
        if (k != Key) continue;
        size_t start = eq + 1;
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
            ++start;
        // The first match wins. Trailing blanks stay, and an empty value still counts as found.
        Value = line.substr(start);
        return true;
    }
    return false;
}

// The string escapes of a Desktop Entry value.
std::string UnescapeValue(const std::string& V) {
    std::string out;
    for (size_t i = 0; i < V.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept.
        if (V[i] != '\\' || i + 1 == V.size()) {
            out.push_back(V[i]);
            continue;
        }
        char c = V[++i];
        switch (c) {
        case 's':
            out.push_back(' ');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case '\\':
            out.push_back('\\');
            break;
        // Unknown escapes keep their backslash, because CommandProgram still has to undo the
        // quoting: \" must arrive there unchanged.
        default:
            out.push_back('\\');
            out.push_back(c);
            break;
        }
    }
    return out;
}

std::string UndoublePercent(const std::string& V) {
    std::string out;
    for (size_t i = 0; i < V.size(); ++i) {
        out.push_back(V[i]);
        // Skips the second sign of a pair, so "a%%b" becomes "a%b"; a single sign stays as it is.
        if (V[i] == '%' && i + 1 < V.size() && V[i + 1] == '%') ++i;
    }
    return out;
}

// The program of a command: the first quoted text (the rest when the closing
// quote is missing), else the text up to the first blank.
std::string CommandProgram(std::string Command) {
    auto trimmable = [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; };
    while (!Command.empty() && trimmable(Command.back()))
        Command.pop_back();
    size_t b = 0;
    while (b < Command.size() && trimmable(Command[b]))
        ++b;
    Command.erase(0, b);
    if (!Command.empty() && Command[0] == '"') {
        std::string out;
        for (size_t i = 1; i < Command.size(); ++i) {
            char c = Command[i];
            // Inside quotes a backslash escapes just these four characters; before others it is an
            // ordinary character.
            if (c == '\\' && i + 1 < Command.size() &&
                (Command[i + 1] == '"' || Command[i + 1] == '`' || Command[i + 1] == '$' ||
                 Command[i + 1] == '\\')) {
                out.push_back(Command[++i]);
                continue;
            }
            if (c == '"') break;
            out.push_back(c);
        }
        return UndoublePercent(out);
    }
    // For example, /opt/vexa/vexa %u gives /opt/vexa/vexa, while "/opt/My App/vexa" %u needs the
    // quoted branch above to keep its blank.
    size_t blank = Command.find(' ');
    return UndoublePercent(blank == std::string::npos ? Command : Command.substr(0, blank));
}

} // namespace

// Takes two look-ups: the user's mimeapps.list names the desktop file that handles the link, and
// that file's Exec line names the program. An empty result means that no program was found.
std::string RegisteredProgramPath() {
    std::string handler;
    if (!ReadKeyFileValue(EnvFolder("XDG_CONFIG_HOME", "/.config") + "/mimeapps.list", "Default Applications",
                          "x-scheme-handler/vexaai", handler))
        return std::string();
    // The entry may be a list; from "a.desktop;b.desktop;" just a.desktop is used.
    handler = handler.substr(0, handler.find(';'));
    while (!handler.empty() && (handler.back() == ' ' || handler.back() == '\t'))
        handler.pop_back();
    // The name is appended to a folder below, so it must be a plain file name that cannot lead out
    // of that folder.
    if (handler.empty() || handler.find('/') != std::string::npos || handler == "." || handler == "..")
        return std::string();
    std::vector<std::string> folders{EnvFolder("XDG_DATA_HOME", "/.local/share")};
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::stringstream dirs(dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share");
    for (std::string d; std::getline(dirs, d, ':');)
        if (!d.empty() && d[0] == '/') folders.push_back(d);
    // The user's own folder comes first, so its desktop file overrides a system one of the same
    // name. A file without an Exec line lets the search go on.
    for (const std::string& folder : folders) {
        std::string exec;
        if (ReadKeyFileValue(folder + "/applications/" + handler, "Desktop Entry", "Exec", exec))
            return CommandProgram(UnescapeValue(exec));
    }
    return std::string();
}

namespace {

void BlockedSignals(sigset_t& Set, bool WithChild) {
    sigemptyset(&Set);
    sigaddset(&Set, SIGINT);
    sigaddset(&Set, SIGTERM);
    sigaddset(&Set, SIGHUP);
    if (WithChild) sigaddset(&Set, SIGCHLD);
}

std::string ErrorNumber(const char* Text, int Error) {
    // Closes the bracket that the caller's text leaves open, as in "(error ".
    return std::string(Text) + std::to_string(Error) + ")";
}

} // namespace

bool HandOver(const std::string& ProgramPath, const std::string& VersionText,
              const std::string& ExtensionFolder, int& ExitCode, std::string& ErrorText) {
    // False means that no program took over and the caller can still serve; true means that the
    // child has run and ended, with its result in ExitCode.
    ExitCode = 1;
    ErrorText.clear();
    bool anyHandle = false;
    // F_GETFD fails on a closed descriptor. One open handle out of three is enough to go on.
    for (int fd = 0; fd <= 2; ++fd)
        anyHandle = anyHandle || ::fcntl(fd, F_GETFD) != -1;
    if (!anyHandle) {
        ErrorText = "no standard handles to pass on";
        return false;
    }
    // The child reports a failed start through this pipe; a successful execv
    // closes it unwritten.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ErrorText = ErrorNumber("could not prepare the start (error ", errno);
        return false;
    }
    sigset_t blocked;
    // SIGCHLD is blocked before the fork, so that a child ending at once leaves it pending for
    // sigwait below instead of being missed.
    BlockedSignals(blocked, true);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    const pid_t parent = ::getpid();
    // Built before the fork: in a process that may have threads, the child should not allocate
    // memory. They are vectors because execv takes pointers to writable characters.
    std::vector<char> path(ProgramPath.begin(), ProgramPath.end()),
        option{'-', '-', 'e', 'x', 't', 'e', 'n', 's', 'i', 'o', 'n', '-', 'd', 'i', 'r'},
        folder(ExtensionFolder.begin(), ExtensionFolder.end());
    path.push_back(0);
    option.push_back(0);
    folder.push_back(0);
    // Separate arguments, never a command line: no folder name can change them.
    char* argv[] = {path.data(), option.data(), folder.data(), nullptr};
    LogLine(u"handing over to " + Text(ProgramPath) + u" " + Text(VersionText));
    pid_t child = ::fork();
    if (child < 0) {
        // Saved first, since the calls below may change errno.
        int e = errno;
        ::close(report[0]);
        ::close(report[1]);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        ErrorText = ErrorNumber("could not start it (error ", e);
        return false;
    }
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would follow. The parent's
        // id, noted before the fork, shows that case.
        if (::getppid() != parent) ::_exit(1);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGHUP, SIG_DFL);
        // The signal mask survives execv, so without this the new program would start with its
        // termination signals blocked.
        sigset_t none;
        sigemptyset(&none);
        pthread_sigmask(SIG_SETMASK, &none, nullptr);
        // Only the standard handles pass on; the report pipe closes at execv.
        if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0)
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != report[1]) ::close(fd);
        ::execv(path.data(), argv);
        // Reached only when execv failed, as it does not return on success.
        int e = errno;
        ssize_t w = ::write(report[1], &e, sizeof e);
        (void)w;
        ::_exit(127);
    }
    ::close(report[1]);
    int startError = 0;
    ssize_t got;
    // Ends with 0 bytes once execv has closed the child's end, or with a whole int after a failed
    // start. Our own write end had to be closed first, or the end of the pipe would never be seen.
    do {
        got = ::read(report[0], &startError, sizeof startError);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof startError)) {
        int status;
        // Collects the failed child so that it does not stay behind as a zombie.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        ErrorText = ErrorNumber("could not start it (error ", startError);
        return false;
    }
    // Our own copies of the standard handles are no longer needed.
    int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // If this copy held them open, the client would not see the output end when the child closes
    // its own. Handle 2 stays as it is.
    if (devNull >= 0) {
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::close(devNull);
    }
    // Ctrl+C reaches the child through the terminal; termination requests are
    // passed on, and this copy waits for the child whatever happens.
    while (true) {
        int status;
        // Asked before each wait, so a child that has already ended is noticed without needing a
        // signal.
        pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            // An exit with 7 gives 7; a child killed by a signal has no exit code and gives 1.
            ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
            return true;
        }
        int signal = 0;
        if (sigwait(&blocked, &signal) != 0) continue;
        if (signal == SIGTERM || signal == SIGHUP) ::kill(child, signal);
    }
}

bool TryHandOver(int& ExitCode) {
    std::string folder, root, name;
    // HandOver passes --extension-dir to the copy it starts, so refusing when that argument is
    // present keeps one hand-over from leading to the next.
    if (ExtensionDirArgument(folder)) return false;
    const std::string dir = ProgramDir();
    if (!SplitExtensionDir(dir, root, name)) return false;
    const std::string program = RegisteredProgramPath();
    if (program.empty() || program[0] != '/') {
        LogLine(u"serving here: no Vexa is registered for vexaai://");
        return false;
    }
    // /opt/vexa/vexa leads to /opt/vexa/vexa-mcp. The path is absolute at this point, so a slash
    // is always found.
    const std::string candidate = program.substr(0, program.rfind('/')) + "/vexa-mcp";
    const std::u16string path = Text(candidate);
    struct stat own, other;
    if (::stat(candidate.c_str(), &other) != 0 && errno == ENOENT) {
        LogLine(u"serving here: " + path + u" not found");
        return false;
    }
    if (::stat("/proc/self/exe", &own) != 0 || ::stat(candidate.c_str(), &other) != 0) {
        LogLine(u"serving here: could not read " + path);
        return false;
    }
    // Device and inode identify the file itself, so a link to this program is recognised too and
    // it does not start itself again.
    if (own.st_dev == other.st_dev && own.st_ino == other.st_ino) {
        LogLine(u"serving here: " + path + u" is this exe");
        return false;
    }
    unsigned major;
    std::string version, product;
    if (!ReadFileVersion(candidate, major, version, product)) {
        LogLine(u"serving here: " + path + u" has no version");
        return false;
    }
    if (product != "Vexa AI Connector") {
        LogLine(u"serving here: " + path + u" is not the Vexa AI Connector");
        return false;
    }
    if (version.empty()) version = "0.0.0";
    if (major == 0) {
        LogLine(u"serving here: " + path + u" is " + Text(version) + u", which does not take the hand-over");
        return false;
    }
    std::string error;
    // ExitCode is set even on failure, but RunConnector uses it only when this function returns
    // true.
    if (!HandOver(candidate, version, dir, ExitCode, error)) {
        LogLine(u"serving here: " + path + u": " + Text(error));
        return false;
    }
    return true;
}

namespace {

// Atomic because the signal thread reads it while the main thread sets it; null means that there
// is no server to stop yet.
std::atomic<TMcpServer*> PublishedServer{nullptr};

[[noreturn]] void FatalError() {
    LogLine(u"fatal error: " + ExceptionClassNameOfCurrent());
    ::_exit(1);
}

} // namespace

int RunConnector() {
    // Also catches exceptions that escape from other threads, so they are logged before the
    // process ends.
    std::set_terminate(FatalError);
    // A closed standard output is a failed write, not the end of the process.
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t blocked;
    BlockedSignals(blocked, false);
    // Threads inherit the mask of the thread that creates them. Blocking here, before the first
    // one starts, leaves these signals to the sigwait thread below.
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    int exitCode = 0;
    if (TryHandOver(exitCode)) return exitCode;
    TMcpConfig config;
    ReadConfig(config);
    LogLine(u"connector place: " + ConnectorPlace());
    auto server = std::make_unique<TMcpServer>(config);
    // Published before the signal thread starts, so that a signal already pending finds the
    // server.
    PublishedServer = server.get();
    // Interrupt, termination and hang-up all ask the server to stop; the worker
    // then ends the process once the queued calls are answered.
    std::thread([blocked] {
        while (true) {
            int signal = 0;
            if (sigwait(&blocked, &signal) == 0)
                if (TMcpServer* s = PublishedServer.load()) s->RequestStop();
        }
    }).detach();
    try {
        server->Serve();
    } catch (...) {
        // Ended here with exit code 1: unwinding would let the server's worker
        // end the process as an ordinary stop.
        FatalError();
    }
    return 0;
}
