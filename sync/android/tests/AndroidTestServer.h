#pragma once
// The server as the tests drive it: version information is a bare command,
// and every log line is kept.

#include "sync/android/AndroidServer.h"

#include <QStringList>
#include <atomic>
#include <mutex>

class TTestAndroidServer : public TAndroidServer {
public:
    TTestAndroidServer() {
        OnLog = [this](QObject*, const QString& Text) {
            std::lock_guard guard(FLinesLock);
            FLines << Text;
        };
        SetIPListSource([] { return QStringList(); });
    }
    ~TTestAndroidServer() override { Stop(); }
    void SendVersionInfo() override {
        ++VersionInfoSent;
        SendCommand(ControlCommandText(4, 7));
    }
    QStringList Lines() const {
        std::lock_guard guard(FLinesLock);
        return FLines;
    }
    int LinesWith(const QString& Part) const {
        int n = 0;
        for (const QString& l : Lines()) n += l.contains(Part) ? 1 : 0;
        return n;
    }
    std::atomic<int> VersionInfoSent{0};

private:
    mutable std::mutex FLinesLock;
    QStringList FLines;
};
