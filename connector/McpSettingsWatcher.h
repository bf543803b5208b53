#pragma once
// TMcpSettingsWatcher: stops the connector when the settings file that the
// AI desktop application keeps for its extension changes (polled every
// 500 ms by modification time). Owned by the server; runs its own thread
// only when there is a settings file to watch.

#include "connector/McpServer.h"

#include <ctime>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class TMcpSettingsWatcher : public IMcpWatcher {
public:
    static constexpr unsigned PollMs = 500;

    explicit TMcpSettingsWatcher(TMcpServer& Server);
    ~TMcpSettingsWatcher() override;

    bool Running() const { return FThread.joinable(); }
    const std::string& Path() const { return FPath; }
    // The settings file of an extension folder; false when the folder is none.
    static bool SettingsPath(const std::string& ExtensionFolder, std::string& Path);

private:
    void Execute();
    void Poll();
    bool ReadStamp(timespec& Stamp) const;

    TMcpServer& FServer;
    std::string FPath;
    timespec FStamp{};
    std::mutex FStopLock;
    std::condition_variable FStop;
    bool FStopping = false;
    std::thread FThread;
};
