#include "connector/McpRuntimeFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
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
    return std::to_string(::geteuid());
}

bool IsOwnFolder(const std::string& Path) {
    struct stat st{};
    return ::stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

} // namespace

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
        if (!xdg.empty() && IsOwnFolder(xdg)) base = xdg;
    }
    if (base.empty()) {
        std::string temp = EnvText("TMPDIR");
        if (temp.empty()) temp = P_tmpdir;
        base = CleanPath(temp) + "/runtime-" + UserName();
    }
    base = CleanPath(base);
    if (base == "/") base.clear();
    return base + "/VexaPlanner/";
}

TMcpFolderState RuntimeFolderState(const std::string& Folder) {
    std::string path = Folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) return fsMissing;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return fsNotPrivate;
    return fsPrivate;
}

bool IsPrivateObject(int Fd) {
    struct stat st{};
    return ::fstat(Fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}
