#pragma once
// Whether a view shows a file link as missing. A local path is tested at
// once; a path on a network share is checked on a thread (at most four per
// state object, one per host whose state is unknown) and the answer comes
// back through Answer. The last answer per file is shared by every view of
// the process. User-interface thread only.

#include <QHash>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

// Answers of the check threads: the event type and its two bits.
inline constexpr int WM_LINKCHECKED = 1229;
inline constexpr int LinkCheckedMissing = 1;
inline constexpr int LinkCheckedHostDown = 2;

// Starts a check of FileName whose answer comes back with ID; false when no
// check can be started now.
using TLinkCheckEvent = std::function<bool(const QString& FileName, qint32 ID)>;

class TLinkStates {
public:
    enum TLinkState { lsWaiting, lsChecking, lsAnswered };
    enum THostState { hsUnknown, hsChecking, hsUp, hsDown };
    struct THost {
        THostState State = hsUnknown;
        qint32 ID = 0; // the check that found the host down
    };
    struct TKnown {
        qint32 ID = 0;
        bool Missing = false;
    };
    struct TLink {
        QString FileName;
        QString Key;
        QString Host; // network paths only
        TLinkState State = lsWaiting;
        bool Missing = false;
        bool Painted = false;
    };

    TLinkStates() = default;
    TLinkStates(const TLinkStates&) = delete;
    TLinkStates& operator=(const TLinkStates&) = delete;

    // Whether to show the link as missing now; registers it and starts
    // checks. No file access for a network path or a known link.
    bool Missing(const QString& FileName);
    // A check's answer; true when a shown state changes (repaint then).
    bool Answer(qint32 ID, bool IsMissing, bool HostDown);
    // After the answering window was made again: running checks start anew.
    void Restart();
    // Forgets every link and host.
    void Clear();

    TLinkCheckEvent FOnCheck;

    int Running() const { return FRunning; }
    int LinkCount() const { return int(FLinks.size()); }
    // Process-wide: the known answers and the last check id (tests).
    static void ResetKnownForTesting();
    static qint32 LastCheckID();

private:
    bool ResultOf(const TLink& link) const;
    void StartChecks();
    void SetAnswered(TLink& link, qint32 ID, bool IsMissing);
    static void UpdateKnown(const QString& key, qint32 ID, bool IsMissing);

    QHash<QString, std::shared_ptr<TLink>> FLinks;
    std::vector<TLink*> FPending;
    QHash<QString, THost> FHosts;
    QHash<qint32, TLink*> FChecking;
    QHash<qint32, QString> FFormer;
    int FRunning = 0;
};

// A UNC form ("\\server\share" or "//server/share") or a path under a mount
// of a network file system, read from /proc/self/mountinfo (at most every
// 5 s), never by touching the path.
bool IsNetworkPath(const QString& Path);
// The UNC server with its two leading separators, the network mount's
// source host, the drive of a drive-letter path; else empty.
QString HostOfPath(const QString& Path);
// errno values of an unreachable or lost peer.
bool IsNetworkError(int Code);
// Drive-letter and UNC paths compare without regard to case; POSIX paths keep it.
bool IsWindowsFormPath(const QString& Path);

// Tests: the mount table's text instead of /proc/self/mountinfo (empty: the
// real one), a rule that marks paths as network, and the local existence test.
void SetMountInfoForTesting(const QString& Text);
void SetNetworkPathHookForTesting(std::function<bool(const QString&)> Hook);
void SetLinkFileExistsForTesting(std::function<bool(const QString&)> Exists);
