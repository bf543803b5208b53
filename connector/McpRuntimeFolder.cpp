/*
 * Works out the runtime folder from the environment and inspects what lies there, creating
 * nothing. McpRuntimeFolder builds the path, RuntimeFolderState judges who can reach it, and
 * VexaProRunning searches it for a live process's socket once it proves private. No state is kept,
 * so each call reads the environment and disk afresh.
 */
#include "connector/McpRuntimeFolder.h"

#include <dirent.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <vector>

namespace {

std::string EnvText(const char* Name) {
    const char* v = std::getenv(Name);
    return v ? std::string(v) : std::string();
}

std::string UserName() {
    std::vector<char> buffer(16384);
    passwd entry{}, *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return found->pw_name;
    // Falls back to the numeric uid, so the folder name is never left without a user part.
    return std::to_string(::geteuid());
}

// stat follows links, so a link to an own folder passes here, unlike in RuntimeFolderState.
bool IsOwnFolder(const std::string& Path) {
    struct stat st{};
    return ::stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

} // namespace

// Works on text alone, without the disk: "/a/./b//../c/" gives "/a/c", and "a/.." gives ".".
std::string CleanPath(const std::string& Path) {
    if (Path.empty()) return Path;
    const bool absolute = Path[0] == '/';
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= Path.size()) {
        size_t slash = Path.find('/', start);
        if (slash == std::string::npos) slash = Path.size();
        std::string part = Path.substr(start, slash - start);
        start = slash + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A leading ".." of a relative path has nothing to cancel and is kept; at the root of
            // an absolute one it is dropped, so "/../x" gives "/x".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
                continue;
            }
            if (absolute) continue;
        }
        parts.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out += parts[i];
    }
    return out.empty() ? "." : out;
}

std::string McpRuntimeFolder() {
    std::string base = EnvText("VEXA_RUNTIME_DIR");
    if (base.empty()) {
        std::string xdg = EnvText("XDG_RUNTIME_DIR");
        // An XDG folder that is missing or belongs to another user is passed over for the
        // temporary folder.
        if (!xdg.empty() && IsOwnFolder(xdg)) base = xdg;
    }
    if (base.empty()) {
        std::string temp = EnvText("TMPDIR");
        if (temp.empty()) temp = P_tmpdir;
        base = CleanPath(temp) + "/runtime-" + UserName();
    }
    base = CleanPath(base);
    // Keeps a root base from giving "//VexaPlanner/".
    if (base == "/") base.clear();
    return base + "/VexaPlanner/";
}

TMcpFolderState RuntimeFolderState(const std::string& Folder) {
    std::string path = Folder;
    // With a trailing slash lstat would follow a link, and a linked folder would pass as a real
    // one.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) return fsMissing;
    // Mode 0700 passes; 0750 leaves 050 after the mask and fails.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return fsNotPrivate;
    return fsPrivate;
}

bool IsPrivateObject(int Fd) {
    struct stat st{};
    return ::fstat(Fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool VexaProRunning(const std::string& Folder) {
    if (RuntimeFolderState(Folder) != fsPrivate) return false;
    DIR* dir = ::opendir(Folder.c_str());
    if (!dir) return false;
    static const char prefix[] = "handoff-";
    const size_t prefixLength = sizeof prefix - 1;
    const std::string base = Folder.empty() || Folder.back() == '/' ? Folder : Folder + "/";
    bool running = false;
    while (!running) {
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        const char* name = entry->d_name;
        if (std::strncmp(name, prefix, prefixLength) != 0) continue;
        const char* digits = name + prefixLength;
        // Nine digits at most keep the number within a pid_t.
        if (!*digits || std::strlen(digits) > 9) continue;
        bool numeric = true;
        for (const char* c = digits; *c; ++c)
            numeric = numeric && *c >= '0' && *c <= '9';
        if (!numeric) continue;
        const long pid = std::strtol(digits, nullptr, 10);
        // Zero must not reach kill, where it means the caller's own process group.
        if (pid <= 0 || pid == static_cast<long>(::getpid())) continue;
        struct stat st{};
        const std::string path = base + name;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) continue;
        // Signal 0 sends nothing and only tests for existence; EPERM also proves that the process
        // exists.
        running = ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
    }
    ::closedir(dir);
    return running;
}
