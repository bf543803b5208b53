/*
 * Checks how links to files are found missing, from telling network paths apart, through the
 * bookkeeping of checks, to real check threads. Missing() answers at once from what is known; for
 * a network path it may start a check through FOnCheck, and Answer() later brings the result back
 * under the check's id. Ids and known results are shared between TLinkStates objects, so the
 * fixtures that use them reset the known table before and after each test. The test hooks outlive
 * a single object as well, and TearDown takes them out because some refer to the fixture or to a
 * test's locals.
 */
#include "core/utils/LinkStates.h"
#include "core/utils/LinkWatch.h"
#include "testing/TestSupport.h"

#include <QFile>
#include <cerrno>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// A mount table as /proc/self/mountinfo writes it.
const char* MountInfoFixture =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 22 0:40 / /mnt/nfs rw,relatime shared:20 - nfs4 fileserver:/export/home rw,vers=4.2\n"
    "31 22 0:41 / /mnt/share\\040one rw,relatime - cifs //NAS01/Public rw,vers=3.1.1\n"
    "32 22 0:42 / /home/ann/remote rw,nosuid - fuse.sshfs ann@build.lan:/srv rw,user_id=1000\n"
    "33 30 8:2 / /mnt/nfs/local rw - ext4 /dev/sdb1 rw\n"
    "34 22 0:43 / /mnt/v6 rw - nfs [fd00::5]:/data rw\n";

// Puts the mount table above in place for each test and takes it out again, so that results do not
// depend on the mounts of the machine.
class LinkPathTest : public ::testing::Test {
protected:
    void SetUp() override { SetMountInfoForTesting(QString::fromLatin1(MountInfoFixture)); }
    void TearDown() override { SetMountInfoForTesting(QString()); }
};

TEST_F(LinkPathTest, networkPathsByFormAndByMountType) {
    struct Case {
        const char* Path;
        bool Network;
        const char* Host;
    };
    // The deepest mount that holds the path decides: /mnt/nfs/local is ext4 and therefore local,
    // although it lies below an NFS mount. A mount matches whole path parts only, so /mnt/nfsother
    // is not below /mnt/nfs. The host is cut from the mount source without user name, share or
    // brackets, while server paths keep their leading slashes as typed. A drive path gives its
    // drive as host without being a network path.
    const Case cases[] = {
        {"\\\\server\\share\\a.doc", true, "\\\\server"},
        {"//server/share/a.doc", true, "//server"},
        {"\\\\server", true, "\\\\server"},
        {"/mnt/nfs/file.txt", true, "fileserver"},
        {"/mnt/nfs", true, "fileserver"},
        {"/mnt/nfsother/file.txt", false, ""},
        {"/mnt/nfs/local/file.txt", false, ""},
        {"/mnt/share one/x.pdf", true, "NAS01"},
        {"/home/ann/remote/y", true, "build.lan"},
        {"/mnt/v6/z", true, "fd00::5"},
        {"/home/ann/doc.txt", false, ""},
        {"C:\\Users\\doc.txt", false, "C:\\"},
        {"relative/path", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(IsNetworkPath(QString::fromLatin1(c.Path)), c.Network);
        EXPECT_EQ(HostOfPath(QString::fromLatin1(c.Path)), QString::fromLatin1(c.Host));
    }
}

TEST(LinkPaths, networkErrorsAreThoseOfALostPeer) {
    for (int code : {ENETUNREACH, ENETDOWN, EHOSTUNREACH, EHOSTDOWN, ETIMEDOUT, ECONNREFUSED, ENOTCONN, ESTALE})
        EXPECT_TRUE(IsNetworkError(code)) << code;
    // With these codes the file system did give an answer, so they say something about the file
    // and nothing about the host.
    for (int code : {0, ENOENT, ENOTDIR, EACCES, EIO}) EXPECT_FALSE(IsNetworkError(code)) << code;
}

// States with a recorded check starter, over paths a hook marks as network.
class LinkStatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        TLinkStates::ResetKnownForTesting();
        SetNetworkPathHookForTesting([](const QString& p) { return p.startsWith(QLatin1String("/net/")); });
        // Counts its calls, which lets a test prove that a path was not looked up at all.
        SetLinkFileExistsForTesting([this](const QString& p) {
            ++FExistsCalls;
            return FExisting.contains(p);
        });
        // Stands in for starting a check thread. True means that the check runs and an answer will
        // follow under this id; false means that nothing was started.
        FStates.FOnCheck = [this](const QString& fileName, qint32 id) {
            if (!FAccept) return false;
            FStarted.push_back({fileName, id});
            return true;
        };
        // Puts the paths below /net on one host, hostA, so the links in these tests wait for each
        // other.
        SetMountInfoForTesting(QStringLiteral(
            "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n30 22 0:40 / /net rw - nfs hostA:/x rw\n"));
    }
    void TearDown() override {
        SetNetworkPathHookForTesting({});
        SetLinkFileExistsForTesting({});
        SetMountInfoForTesting(QString());
        TLinkStates::ResetKnownForTesting();
    }
    qint32 IdOf(const QString& fileName) const {
        for (const auto& [name, id] : FStarted)
            if (name == fileName) return id;
        return 0;
    }
    TLinkStates FStates;
    std::vector<std::pair<QString, qint32>> FStarted;
    QStringList FExisting;
    // Set to false to act as a view that cannot start a check at the moment.
    bool FAccept = true;
    int FExistsCalls = 0;
};

// A name without a folder cannot be looked up, so it is shown as present and neither stored nor
// tested.
TEST_F(LinkStatesTest, bareFileNamesAreNeverMissingNorRecorded) {
    EXPECT_FALSE(FStates.Missing(QStringLiteral("report.pdf")));
    EXPECT_FALSE(FStates.Missing(QString()));
    EXPECT_EQ(FStates.LinkCount(), 0);
    EXPECT_EQ(FExistsCalls, 0);
}

TEST_F(LinkStatesTest, localPathsAreTestedOnceAndNetworkPathsNeverOnThePaintPath) {
    FExisting << QStringLiteral("/home/a.txt");
    EXPECT_FALSE(FStates.Missing(QStringLiteral("/home/a.txt")));
    EXPECT_TRUE(FStates.Missing(QStringLiteral("/home/gone.txt")));
    for (int i = 0; i < 5; ++i) {
        FStates.Missing(QStringLiteral("/home/a.txt"));
        FStates.Missing(QStringLiteral("/net/b.txt"));
    }
    // One lookup each for a.txt and gone.txt; the five repeats use the stored result, and the
    // network path adds no lookup.
    EXPECT_EQ(FExistsCalls, 2);
    EXPECT_TRUE(FStarted.size() == 1u);
}

TEST_F(LinkStatesTest, tenLinksOnAnUnknownHostWaitForOneCheckThenFollowItsAnswer) {
    // Until the host has answered once, a single check probes it and the other nine links wait, so
    // a dead host holds up one check and not ten.
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(FStates.Missing(QStringLiteral("/net/f%1").arg(i)));
    ASSERT_EQ(FStarted.size(), 1u);
    EXPECT_EQ(FStates.Running(), 1);

    // The host answers: up to four checks run at once.
    EXPECT_TRUE(FStates.Answer(FStarted[0].second, true, false));
    // Five starts in total: the finished probe and the four that now run.
    EXPECT_EQ(FStarted.size(), 5u);
    EXPECT_EQ(FStates.Running(), 4);
    EXPECT_TRUE(FStates.Missing(QStringLiteral("/net/f0")));
}

TEST_F(LinkStatesTest, anUnreachableHostMarksItsWaitingLinksMissingWithoutChecks) {
    for (int i = 0; i < 10; ++i) FStates.Missing(QStringLiteral("/net/f%1").arg(i));
    ASSERT_EQ(FStarted.size(), 1u);
    // With the host down, the nine waiting links take over the answer and no further checks are
    // spent on it.
    EXPECT_TRUE(FStates.Answer(FStarted[0].second, true, true));
    EXPECT_EQ(FStarted.size(), 1u);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(FStates.Missing(QStringLiteral("/net/f%1").arg(i)));
    // A new link of that host is missing at once too.
    EXPECT_TRUE(FStates.Missing(QStringLiteral("/net/later")));
    EXPECT_EQ(FStarted.size(), 1u);
}

TEST_F(LinkStatesTest, anAnswerInOneViewShowsInAnotherAtOnce) {
    TLinkStates other;
    std::vector<qint32> otherStarted;
    other.FOnCheck = [&](const QString&, qint32 id) {
        otherStarted.push_back(id);
        return true;
    };
    EXPECT_FALSE(FStates.Missing(QStringLiteral("/net/shared.doc")));
    // No answer is known yet, so the second view starts a check of its own for the same file.
    EXPECT_FALSE(other.Missing(QStringLiteral("/net/shared.doc")));
    ASSERT_EQ(otherStarted.size(), 1u);
    EXPECT_NE(otherStarted[0], FStarted[0].second); // ids are unique across views
    FStates.Answer(FStarted[0].second, true, false);
    // This view's own check is still out; the result comes from the shared table that the first
    // view's answer has filled.
    EXPECT_TRUE(other.Missing(QStringLiteral("/net/shared.doc")));
}

TEST_F(LinkStatesTest, anOlderAnswerDoesNotOverwriteANewerOne) {
    TLinkStates first, second;
    std::vector<qint32> ids;
    auto starter = [&](const QString&, qint32 id) {
        ids.push_back(id);
        return true;
    };
    first.FOnCheck = second.FOnCheck = starter;
    first.Missing(QStringLiteral("/net/x"));
    second.Missing(QStringLiteral("/net/x"));
    ASSERT_EQ(ids.size(), 2u);
    // Ids grow with each check, so the higher one marks the newer result whatever the order of
    // arrival.
    second.Answer(ids[1], false, false); // the newer: present
    first.Answer(ids[0], true, false);   // the older: missing, arriving late
    // A fresh view has no link states of its own, so what it shows comes from the shared table.
    TLinkStates third;
    EXPECT_FALSE(third.Missing(QStringLiteral("/net/x")));
}

TEST_F(LinkStatesTest, restartStartsRunningChecksAgainAndOldAnswersOnlyFeedTheKnownTable) {
    FStates.Missing(QStringLiteral("/net/r"));
    ASSERT_EQ(FStarted.size(), 1u);
    const qint32 old = FStarted[0].second;
    // The running check is started again under a new, higher id, and the old id stays valid for
    // one late answer.
    FStates.Restart();
    ASSERT_EQ(FStarted.size(), 2u);
    EXPECT_GT(FStarted[1].second, old);
    EXPECT_EQ(FStates.Running(), 1);
    // The old answer: the link itself is still being checked, but the known
    // table (and so what it shows) follows the answer.
    EXPECT_TRUE(FStates.Answer(old, true, false));
    EXPECT_EQ(FStates.Running(), 1);
    EXPECT_TRUE(FStates.Missing(QStringLiteral("/net/r")));
    EXPECT_FALSE(FStates.Answer(old, true, false)); // unknown now: ignored
    EXPECT_FALSE(FStates.Answer(999999, true, false));
}

TEST_F(LinkStatesTest, aCheckThatCannotStartWaitsForTheNextCall) {
    FAccept = false;
    FStates.Missing(QStringLiteral("/net/w"));
    // A refused start does not count as running, so it holds no place that would block later
    // checks, and the next Missing() call tries again.
    EXPECT_EQ(FStates.Running(), 0);
    FAccept = true;
    FStates.Missing(QStringLiteral("/net/w"));
    EXPECT_EQ(FStarted.size(), 1u);
}

TEST_F(LinkStatesTest, clearForgetsLinksButLateAnswersStillCount) {
    FStates.Missing(QStringLiteral("/net/c"));
    FStates.Clear();
    EXPECT_EQ(FStates.LinkCount(), 0);
    EXPECT_EQ(FStates.Running(), 0);
    // The view has dropped the link, but the id is still recognised and the result goes into the
    // shared table, where another view finds it.
    FStates.Answer(FStarted[0].second, true, false);
    TLinkStates other;
    EXPECT_TRUE(other.Missing(QStringLiteral("/net/c")));
}

TEST_F(LinkStatesTest, caseMattersForPosixPathsOnlyNotForWindowsForms) {
    FStates.Missing(QStringLiteral("/home/Doc.txt"));
    FStates.Missing(QStringLiteral("/home/doc.txt"));
    EXPECT_EQ(FStates.LinkCount(), 2);
    // Paths in server or drive form are compared without regard to case, so each pair adds one
    // link: the count goes from 2 to 3 and then to 4.
    FStates.Missing(QStringLiteral("\\\\Server\\Share\\Doc.txt"));
    FStates.Missing(QStringLiteral("\\\\SERVER\\share\\doc.TXT"));
    EXPECT_EQ(FStates.LinkCount(), 3);
    FStates.Missing(QStringLiteral("C:\\Data\\a.txt"));
    FStates.Missing(QStringLiteral("c:\\data\\A.TXT"));
    EXPECT_EQ(FStates.LinkCount(), 4);
}

// --- The watcher with real check threads ---------------------------------------

class LinkWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        TLinkStates::ResetKnownForTesting();
        // Makes files in the temporary folder count as network files, so they are checked on a
        // thread and not looked up directly.
        SetNetworkPathHookForTesting([this](const QString& p) { return p.startsWith(FFolder.Path()); });
    }
    void TearDown() override {
        SetNetworkPathHookForTesting({});
        SetLinkCheckProbeForTesting({});
        SetLinkWatchClockForTesting({});
        TLinkStates::ResetKnownForTesting();
    }
    vexatest::TempFolder FFolder;
};

TEST_F(LinkWatchTest, aRealCheckThreadAnswersAndTheViewIsToldOnce) {
    TLinkWatch watch;
    int changed = 0;
    const QString gone = FFolder.File(QStringLiteral("gone.txt"));
    const QString here = FFolder.File(QStringLiteral("here.txt"));
    // As a view does: repaint, asking for every visible link again.
    watch.FOnChanged = [&](TLinkWatch* sender) {
        EXPECT_EQ(sender, &watch);
        ++changed;
        watch.Missing(gone);
        watch.Missing(here);
    };
    // The temporary QFile creates the file and closes it at the end of the statement, before the
    // first check can look for it.
    QFile(here).open(QIODevice::WriteOnly);
    EXPECT_FALSE(watch.Missing(gone));
    EXPECT_FALSE(watch.Missing(here));
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return watch.Outstanding() == 0; }));
    // Both links are first shown as present and only gone.txt turns out missing. The count of one
    // also proves that asking again inside the handler does not set off another round.
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(watch.Missing(gone));
    EXPECT_FALSE(watch.Missing(here));
}

TEST_F(LinkWatchTest, aWatcherDestroyedWhileItsCheckRunsGetsNoAnswer) {
    std::mutex lock;
    std::condition_variable cv;
    bool release = false, entered = false;
    // Holds the check thread inside the probe until the test lets it go. One condition variable
    // carries both signals, so each wait tests its own flag.
    SetLinkCheckProbeForTesting([&](const QString&) {
        std::unique_lock l(lock);
        entered = true;
        cv.notify_all();
        cv.wait(l, [&] { return release; });
        return ENOENT;
    });
    bool called = false;
    // The counter runs on across tests, so the test compares with its value at the start and not
    // with a fixed number.
    const int dropped = LinkAnswersDroppedForTesting();
    {
        auto watch = std::make_unique<TLinkWatch>();
        watch->FOnChanged = [&](TLinkWatch*) { called = true; };
        watch->Missing(FFolder.File(QStringLiteral("slow.txt")));
        // Declared after the watcher and so destroyed before it: the mutex is free again when the
        // watcher goes, while the probe still waits for release.
        std::unique_lock l(lock);
        cv.wait(l, [&] { return entered; });
    }
    {
        std::lock_guard l(lock);
        release = true;
    }
    cv.notify_all();
    // The answer arrives for a receiver that is gone and is dropped.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return LinkAnswersDroppedForTesting() == dropped + 1; }));
    EXPECT_FALSE(called);
    // A dropped answer must not disturb later watchers. The probe is still in place but returns at
    // once, since release stays true.
    TLinkWatch later;
    later.Missing(FFolder.File(QStringLiteral("after.txt")));
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return later.Outstanding() == 0; }));
}

TEST_F(LinkWatchTest, hostDownAnswersCarryTheSecondBit) {
    EXPECT_EQ(TLinkCheckThread::AnswerBits(0), 0);
    EXPECT_EQ(TLinkCheckThread::AnswerBits(ENOENT), LinkCheckedMissing);
    EXPECT_EQ(TLinkCheckThread::AnswerBits(EHOSTUNREACH), LinkCheckedMissing | LinkCheckedHostDown);
    // No access means that the file may well be there, so the link is not shown as missing.
    EXPECT_EQ(TLinkCheckThread::AnswerBits(EACCES), 0);
}

TEST_F(LinkWatchTest, aRefreshPeriodForgetsStatesOnlyWithoutOutstandingChecks) {
    qint64 now = 0;
    SetLinkWatchClockForTesting([&] { return now; });
    // The period is 30000 on the test's clock, so the jump to 40000 below is past it.
    TLinkWatch watch(30000);
    const QString path = FFolder.File(QStringLiteral("r.txt"));
    watch.Missing(path);
    ASSERT_EQ(watch.Outstanding(), 1);
    const qint32 firstID = TLinkStates::LastCheckID();
    now = 40000;
    watch.Missing(path); // a check is out: nothing forgotten, no new check
    EXPECT_EQ(TLinkStates::LastCheckID(), firstID);
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return watch.Outstanding() == 0; }));
    // The clock still stands at 40000; what has changed is that no check is out, so the overdue
    // refresh can now take place.
    watch.Missing(path); // now forgotten and checked again
    EXPECT_EQ(TLinkStates::LastCheckID(), firstID + 1);
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return watch.Outstanding() == 0; }));
}

} // namespace
