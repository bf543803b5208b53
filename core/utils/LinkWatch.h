#pragma once
// The check of one network link on a thread of its own, the process-wide
// receiver its answer (event WM_LINKCHECKED) goes to, and TLinkWatch, a
// self-contained watcher for views that keep no window of their own.

#include "core/utils/LinkStates.h"

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <memory>

// Whoever takes check answers: registered with the dispatcher, which hands
// an answer only to a receiver still registered (answers to one that is
// gone are dropped).
class TLinkCheckReceiver {
public:
    TLinkCheckReceiver();
    virtual ~TLinkCheckReceiver();
    TLinkCheckReceiver(const TLinkCheckReceiver&) = delete;
    TLinkCheckReceiver& operator=(const TLinkCheckReceiver&) = delete;
    // On the user-interface thread.
    virtual void LinkChecked(qint32 ID, bool Missing, bool HostDown) = 0;
    quint64 ReceiverID() const { return FReceiverID; }

private:
    quint64 FReceiverID;
};

// One check: a detached thread that owns its path, tests it and posts the
// answer to the dispatcher for the receiver.
class TLinkCheckThread {
public:
    static void Start(const QString& FileName, const TLinkCheckReceiver& Receiver, qint32 ID);
    // The test of the file: 0 when it exists, else the errno of the failure.
    static int Probe(const QString& FileName);
    // The answer's bits for a probe result.
    static int AnswerBits(int ProbeResult);
};

// Tests: the answers dropped so far because their receiver was gone.
int LinkAnswersDroppedForTesting();
// Tests: the probe in place of stat(2) (empty: the real one).
void SetLinkCheckProbeForTesting(std::function<int(const QString&)> Probe);

class TLinkWatch : public TLinkCheckReceiver {
public:
    // RefreshMs: age after which every state is forgotten; 0 never.
    explicit TLinkWatch(quint32 RefreshMs = 0);
    ~TLinkWatch() override;

    bool Missing(const QString& FileName);
    void Clear();
    // Called when an answer changes what the view shows.
    std::function<void(TLinkWatch* Sender)> FOnChanged;

    int Outstanding() const { return FOut; }
    void LinkChecked(qint32 ID, bool Missing, bool HostDown) override;

private:
    std::unique_ptr<TLinkStates> FStates;
    quint32 FRefreshMs;
    QElapsedTimer FCleared;
    qint64 FClearedAt = 0;
    int FOut = 0;
};

// Tests: the millisecond clock of the refresh rule (empty: a monotonic one).
void SetLinkWatchClockForTesting(std::function<qint64()> Clock);
