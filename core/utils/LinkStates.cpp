/*
 * Tracks which file links a view should draw as missing while slow network checks run elsewhere.
 * Missing registers a link and queues a network one, StartChecks passes queued links to FOnCheck
 * under a fresh ID, and Answer takes the result back by that ID, notes the host's state and starts
 * further checks. FPending and FChecking hold plain pointers to objects owned by FLinks, so a link
 * must leave both before FLinks drops it.
 */
#include "core/utils/LinkStates.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <mutex>

namespace {

// The process-wide answers; user-interface thread only.
struct TLinkKnownTable {
    QHash<QString, TLinkStates::TKnown> Known;
    // One counter serves all state objects, so a higher ID means a check started later, whichever
    // view asked.
    qint32 Counter = 0;
};

TLinkKnownTable& LinkKnownTable() {
    static TLinkKnownTable table;
    return table;
}

struct TLinkMountEntry {
    QString MountPoint;
    QString Type;
    QString Source;
};

struct TLinkMountCache {
    std::mutex Lock;
    std::vector<TLinkMountEntry> Entries;
    QElapsedTimer Read;
    QString TestText;
    bool HasTestText = false;
    std::function<bool(const QString&)> NetworkHook;
    std::function<bool(const QString&)> ExistsHook;
};

TLinkMountCache& LinkMounts() {
    static TLinkMountCache cache;
    return cache;
}

QString LinkMountUnescape(const QString& field) {
    // mountinfo writes blanks, tabs, newlines and backslashes as \ooo.
    QString out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == u'\\' && i + 3 < field.size()) {
            bool ok = false;
            // "\040" is octal for 32, a blank. A backslash without three octal digits after it is
            // kept as it stands.
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += QChar(code);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

std::vector<TLinkMountEntry> LinkParseMountInfo(const QString& text) {
    std::vector<TLinkMountEntry> entries;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        // The number of optional fields before the lone "-" varies, so type and source are located
        // from it. In "36 35 98:0 / /mnt rw master:1 - nfs srv:/x rw" the dash is field 7, the
        // type field 8, the source field 9. Unescaping waits until after the split, or a blank in
        // a name would cut it in two.
        const qsizetype dash = fields.indexOf(QStringLiteral("-"));
        if (fields.size() < 5 || dash < 6 || dash + 2 >= fields.size()) continue;
        entries.push_back({LinkMountUnescape(fields[4]), fields[dash + 1], LinkMountUnescape(fields[dash + 2])});
    }
    return entries;
}

bool LinkIsNetworkType(const QString& type) {
    static const QStringList types{
        QStringLiteral("nfs"),        QStringLiteral("nfs4"),       QStringLiteral("cifs"),
        QStringLiteral("smb3"),       QStringLiteral("smbfs"),      QStringLiteral("9p"),
        QStringLiteral("ceph"),       QStringLiteral("fuse.sshfs"), QStringLiteral("sshfs"),
        QStringLiteral("afs"),        QStringLiteral("glusterfs"),  QStringLiteral("fuse.glusterfs"),
        QStringLiteral("lustre"),     QStringLiteral("davfs"),      QStringLiteral("fuse.davfs2"),
        QStringLiteral("fuse.rclone"), QStringLiteral("fuse.s3fs"), QStringLiteral("ncpfs"),
        QStringLiteral("coda")};
    return types.contains(type);
}

// The mount a POSIX path lies under (the longest mount point that is a
// prefix of it), from the table read at most every 5 seconds.
bool LinkMountOf(const QString& path, TLinkMountEntry& found) {
    if (!path.startsWith(u'/')) return false;
    TLinkMountCache& cache = LinkMounts();
    std::lock_guard lock(cache.Lock);
    if (cache.HasTestText) {
        cache.Entries = LinkParseMountInfo(cache.TestText);
    } else if (!cache.Read.isValid() || cache.Read.elapsed() >= 5000) {
        QFile file(QStringLiteral("/proc/self/mountinfo"));
        // A table that cannot be opened counts as empty, and that result also stands for 5
        // seconds.
        cache.Entries = file.open(QIODevice::ReadOnly) ? LinkParseMountInfo(QString::fromUtf8(file.readAll()))
                                                       : std::vector<TLinkMountEntry>{};
        cache.Read.start();
    }
    qsizetype best = -1;
    for (const TLinkMountEntry& e : cache.Entries) {
        const QString& mp = e.MountPoint;
        // A slash must follow the mount point, so "/mnt/nas" holds "/mnt/nas/a" but not
        // "/mnt/nas2/a". With "/" also in the table, lengths 1 and 8 let "/mnt/nas" win.
        const bool under = path == mp || mp == QLatin1String("/") ||
                           (path.startsWith(mp) && path.size() > mp.size() && path[mp.size()] == u'/');
        if (under && mp.size() > best) {
            best = mp.size();
            found = e;
        }
    }
    return best >= 0;
}

bool LinkIsUNC(const QString& path) {
    return path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//"));
}

bool LinkFileExists(const QString& path) {
    {
        // The block releases the lock before the disk is touched, so a slow test does not hold up
        // other users of the mount table.
        TLinkMountCache& cache = LinkMounts();
        std::lock_guard lock(cache.Lock);
        if (cache.ExistsHook) return cache.ExistsHook(path);
    }
    return QFileInfo::exists(path);
}

// Whether the text names a file inside a folder, not a bare file name.
bool LinkHasFolderPart(const QString& path) {
    return path.contains(u'/') || path.contains(u'\\') || (path.size() >= 2 && path[1] == u':');
}

} // namespace

bool IsWindowsFormPath(const QString& Path) {
    if (LinkIsUNC(Path)) return true;
    return Path.size() >= 2 && Path[1] == u':' && Path[0].isLetter() && Path[0].unicode() < 128;
}

bool IsNetworkPath(const QString& Path) {
    {
        // The hook runs under the lock and must not call functions that take it. The block must
        // end before LinkMountOf, which locks the same non-recursive mutex.
        TLinkMountCache& cache = LinkMounts();
        std::lock_guard lock(cache.Lock);
        if (cache.NetworkHook && cache.NetworkHook(Path)) return true;
    }
    if (LinkIsUNC(Path)) return Path.size() > 2;
    TLinkMountEntry mount;
    return LinkMountOf(Path, mount) && LinkIsNetworkType(mount.Type);
}

QString HostOfPath(const QString& Path) {
    if (LinkIsUNC(Path)) {
        // Starts behind the two leading separators: "\\nas\docs" gives "\\nas".
        qsizetype end = 2;
        while (end < Path.size() && Path[end] != u'\\' && Path[end] != u'/') ++end;
        return Path.left(end);
    }
    if (IsWindowsFormPath(Path)) return Path.left(3);
    TLinkMountEntry mount;
    if (!LinkMountOf(Path, mount) || !LinkIsNetworkType(mount.Type)) return {};
    QString source = mount.Source;
    if (source.startsWith(QLatin1String("//"))) { // cifs: //server/share
        source = source.mid(2);
        return source.left(source.indexOf(u'/') < 0 ? source.size() : source.indexOf(u'/'));
    }
    if (const qsizetype at = source.indexOf(u'@'); at >= 0) source = source.mid(at + 1); // sshfs: user@host:path
    // Comes before the colon search because the address itself contains colons:
    // "[fe80::1]:/export" gives "fe80::1".
    if (source.startsWith(u'[')) return source.mid(1, source.indexOf(u']') - 1);     // [v6]:/export
    const qsizetype colon = source.indexOf(u':');
    return colon < 0 ? source : source.left(colon);
}

bool IsNetworkError(int Code) {
    switch (Code) {
    case ENETUNREACH:
    case ENETDOWN:
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case ETIMEDOUT:
    case ECONNREFUSED:
    case ENOTCONN:
    case ESTALE:
        return true;
    default:
        return false;
    }
}

void SetMountInfoForTesting(const QString& Text) {
    TLinkMountCache& cache = LinkMounts();
    std::lock_guard lock(cache.Lock);
    cache.TestText = Text;
    cache.HasTestText = !Text.isEmpty();
    // Otherwise the test entries could still be served for up to 5 seconds after the real table is
    // chosen again.
    cache.Read.invalidate();
}

void SetNetworkPathHookForTesting(std::function<bool(const QString&)> Hook) {
    TLinkMountCache& cache = LinkMounts();
    std::lock_guard lock(cache.Lock);
    cache.NetworkHook = std::move(Hook);
}

void SetLinkFileExistsForTesting(std::function<bool(const QString&)> Exists) {
    TLinkMountCache& cache = LinkMounts();
    std::lock_guard lock(cache.Lock);
    cache.ExistsHook = std::move(Exists);
}

// --- TLinkStates -----------------------------------------------------------------

void TLinkStates::ResetKnownForTesting() {
    // The counter is kept, so later checks still get new IDs.
    LinkKnownTable().Known.clear();
}

qint32 TLinkStates::LastCheckID() {
    return LinkKnownTable().Counter;
}

bool TLinkStates::ResultOf(const TLink& link) const {
    // Until the link has its own answer, the last one known in the process is shown; with none,
    // the link counts as present.
    if (link.State == lsAnswered) return link.Missing;
    const auto& known = LinkKnownTable().Known;
    const auto it = known.constFind(link.Key);
    return it != known.constEnd() && it->Missing;
}

void TLinkStates::UpdateKnown(const QString& key, qint32 ID, bool IsMissing) {
    auto& known = LinkKnownTable().Known;
    const auto it = known.find(key);
    // Answers can arrive out of order: once check 7 has answered, a late answer from check 5 is
    // dropped.
    if (it != known.end() && it->ID > ID) return; // a newer answer stays
    known.insert(key, TKnown{ID, IsMissing});
}

void TLinkStates::SetAnswered(TLink& link, qint32 ID, bool IsMissing) {
    link.State = lsAnswered;
    link.Missing = IsMissing;
    // This shortens FPending, so a caller walking it by index must not advance after the call.
    FPending.erase(std::remove(FPending.begin(), FPending.end(), &link), FPending.end());
    UpdateKnown(link.Key, ID, IsMissing);
}

bool TLinkStates::Missing(const QString& FileName) {
    if (FileName.isEmpty() || !LinkHasFolderPart(FileName)) return false;
    const bool windowsForm = IsWindowsFormPath(FileName);
    const QString key = windowsForm ? FileName.toUpper() : FileName;
    // The shared pointer keeps the link's address stable when FLinks grows, which FPending and
    // FChecking rely on.
    std::shared_ptr<TLink>& slot = FLinks[key];
    if (!slot) {
        slot = std::make_shared<TLink>();
        slot->FileName = FileName;
        slot->Key = key;
        if (IsNetworkPath(FileName)) {
            slot->Host = HostOfPath(FileName).toUpper();
            FPending.push_back(slot.get());
        } else {
            slot->State = lsAnswered;
            // Tested once, at registration; later calls reuse the answer until Clear.
            slot->Missing = !LinkFileExists(FileName);
        }
    }
    TLink& link = *slot;
    StartChecks();
    link.Painted = ResultOf(link);
    return link.Painted;
}

void TLinkStates::StartChecks() {
    size_t i = 0;
    while (i < FPending.size()) {
        TLink& link = *FPending[i];
        if (link.State != lsWaiting) {
            ++i;
            continue;
        }
        const THost host = FHosts.value(link.Host);
        // Comes before the limit, so links of a down host are answered even while four checks run.
        if (host.State == hsDown) {
            SetAnswered(link, host.ID, true); // leaves FPending: same position next
            continue;
        }
        if (FRunning > 3 || !FOnCheck) return;
        if (host.State == hsChecking) {
            ++i;
            continue;
        }
        const qint32 id = LinkKnownTable().Counter + 1;
        // A refused start uses up no ID and leaves the link waiting. The answer must arrive after
        // FOnCheck returns, since Answer finds the ID only once it is in FChecking.
        if (!FOnCheck(link.FileName, id)) return;
        LinkKnownTable().Counter = id;
        link.State = lsChecking;
        FChecking.insert(id, &link);
        if (host.State == hsUnknown) FHosts.insert(link.Host, THost{hsChecking, 0});
        ++FRunning;
        ++i;
    }
}

bool TLinkStates::Answer(qint32 ID, bool IsMissing, bool HostDown) {
    if (const auto it = FChecking.find(ID); it != FChecking.end()) {
        TLink& link = **it;
        FChecking.erase(it);
        if (FRunning > 0) --FRunning;
        SetAnswered(link, ID, IsMissing);
        if (HostDown) {
            FHosts.insert(link.Host, THost{hsDown, ID});
            // Links already being checked are left to their own answers.
            for (size_t i = 0; i < FPending.size();) {
                TLink& other = *FPending[i];
                if (other.State == lsWaiting && other.Host == link.Host)
                    SetAnswered(other, ID, true);
                else
                    ++i;
            }
        } else {
            FHosts.insert(link.Host, THost{hsUp, 0});
        }
        // Must follow the updates above: the freed place can be filled, and a host now up may have
        // several checks at once.
        StartChecks();
    } else if (const auto former = FFormer.find(ID); former != FFormer.end()) {
        // The check was given up by Restart or Clear, which also reset FRunning, so only the
        // shared table learns the answer.
        const QString key = *former;
        FFormer.erase(former);
        UpdateKnown(key, ID, IsMissing);
    } else {
        return false;
    }
    // One answer can change several links. Painted holds what Missing last returned, so a
    // difference means the view is out of date.
    for (const auto& link : std::as_const(FLinks))
        if (ResultOf(*link) != link->Painted) return true;
    return false;
}

void TLinkStates::Restart() {
    // Links under check are still in FPending, so setting them back to waiting is enough for
    // StartChecks to pick them up.
    for (auto it = FChecking.cbegin(); it != FChecking.cend(); ++it) {
        FFormer.insert(it.key(), (*it)->Key);
        (*it)->State = lsWaiting;
    }
    FChecking.clear();
    // Former answers do not touch FHosts, so a host left as checking would hold back its links for
    // good.
    for (THost& host : FHosts)
        if (host.State == hsChecking) host = THost{};
    FRunning = 0;
    StartChecks();
}

void TLinkStates::Clear() {
    // The keys are copied first, while the links that FChecking points to still exist.
    for (auto it = FChecking.cbegin(); it != FChecking.cend(); ++it) FFormer.insert(it.key(), (*it)->Key);
    FChecking.clear();
    FPending.clear();
    FLinks.clear();
    FHosts.clear();
    FRunning = 0;
}
