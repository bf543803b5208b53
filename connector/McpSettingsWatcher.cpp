/*
 * Compares the settings file's modification time with the one read at construction and asks the
 * server to stop at the first difference. The constructor finds the path and the first stamp, Poll
 * repeats the check on its own thread, and the destructor wakes and joins that thread.
 */
#include "connector/McpSettingsWatcher.h"

#include <sys/stat.h>

#include <chrono>

TMcpSettingsWatcher::TMcpSettingsWatcher(TMcpServer& Server) : FServer(Server) {
    std::string folder;
    if (!ExtensionDirArgument(folder)) folder = ProgramDir();
    // The order matters: SettingsPath fills FPath, ReadStamp needs it, and the thread needs the
    // first stamp to compare with.
    if (!folder.empty() && SettingsPath(folder, FPath) && ReadStamp(FStamp))
        FThread = std::thread([this] { Execute(); });
    else
        LogLine(u"no extension settings file to watch");
}

TMcpSettingsWatcher::~TMcpSettingsWatcher() {
    {
        // Setting the flag under the lock keeps Poll from missing it between its test and its
        // wait.
        std::lock_guard<std::mutex> lock(FStopLock);
        FStopping = true;
    }
    FStop.notify_all();
    if (FThread.joinable()) FThread.join();
}

bool TMcpSettingsWatcher::SettingsPath(const std::string& ExtensionFolder, std::string& Path) {
    std::string root, name;
    if (!SplitExtensionDir(ExtensionFolder, root, name)) return false;
    if (root.empty() || root.back() != '/') root += '/';
    Path = root + "Claude Extensions Settings/" + name + ".json";
    return true;
}

bool TMcpSettingsWatcher::ReadStamp(timespec& Stamp) const {
    struct stat st{};
    if (::stat(FPath.c_str(), &st) != 0) return false;
    Stamp = st.st_mtim;
    return true;
}

// A file that cannot be read (deleted, being replaced) is polled again.
void TMcpSettingsWatcher::Execute() {
    try {
        Poll();
    } catch (const std::exception& e) {
        LogLine(u"settings watcher failed: " + ExceptionClassName(e));
    }
}

void TMcpSettingsWatcher::Poll() {
    while (true) {
        {
            std::unique_lock<std::mutex> lock(FStopLock);
            if (FStop.wait_for(lock, std::chrono::milliseconds(PollMs), [this] { return FStopping; })) return;
        }
        timespec now{};
        // Any difference counts, even an earlier time or only other nanoseconds.
        if (ReadStamp(now) && (now.tv_sec != FStamp.tv_sec || now.tv_nsec != FStamp.tv_nsec)) {
            LogLine(u"the extension settings changed, ending");
            FServer.RequestStop();
            return;
        }
    }
}
