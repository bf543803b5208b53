#pragma once
// The server of the program's own items as the tests drive it: every log
// line is kept, and version information without a phone is only counted.

#include "sync/android/AndroidServerExt.h"

#include <QStringList>
#include <atomic>
#include <mutex>

class TTestAndroidServerExt : public TAndroidServerExt {
public:
    TTestAndroidServerExt() {
        OnLog = [this](QObject*, const QString& Text) {
            std::lock_guard guard(FLinesLock);
            FLines << Text;
        };
        SetIPListSource([] { return QStringList(); });
    }
    ~TTestAndroidServerExt() override { Stop(); }
    void SendVersionInfo() override {
        ++VersionInfoSent;
        if (ClientConnected()) TAndroidServerExt::SendVersionInfo();
    }
    QStringList Lines() const {
        std::lock_guard guard(FLinesLock);
        return FLines;
    }
    std::atomic<int> VersionInfoSent{0};

private:
    mutable std::mutex FLinesLock;
    QStringList FLines;
};
