// Where the refresh threads' connections are closed: never on the
// user-interface thread. A thread without a result closes its own before it
// is freed; a delivered result's connection stays usable until the window
// releases it and is then closed elsewhere, without the release waiting for
// it; the stop step waits for those closes.
#include "modules/frames/SyncThr.h"

#include "core/items/Contact.h"
#include "core/items/VexaItemList.h"
#include "testing/TestSupport.h"
#include "ui/foundation/tests/FormsDBFixture.h"

#include <QEvent>
#include <QObject>
#include <condition_variable>
#include <mutex>
#include <gtest/gtest.h>

namespace {

class SyncThrCloseWindow : public QObject {
public:
    int Results = 0;

protected:
    bool event(QEvent* e) override {
        if (int(e->type()) == ModuleRefresh::WM_REFRESHDONE) {
            ++Results;
            return true;
        }
        return QObject::event(e);
    }
};

class SyncThrCloseTest : public vexauitest::FormsDBTest {
protected:
    void SetUp() override {
        FormsDBTest::SetUp();
        LiveBefore = ModuleRefresh::TSyncThread::LiveCount();
        UIClosesBefore = ModuleRefresh::TSyncThread::ClosedOnUIThreadCount();
    }
    void TearDown() override {
        OpenGate();
        ModuleRefresh::StopRefreshThreads();
        ModuleRefresh::TSyncThread::SetCloseHook({});
        EXPECT_EQ(ModuleRefresh::TSyncThread::LiveCount(), LiveBefore);
        EXPECT_EQ(ModuleRefresh::TSyncThread::PendingCloseCount(), 0);
        // The rule of every case: no connection closed on this thread.
        EXPECT_EQ(ModuleRefresh::TSyncThread::ClosedOnUIThreadCount(), UIClosesBefore);
        FormsDBTest::TearDown();
    }

    qint64 AddContact() {
        const qint64 id = NewItemID(itContact);
        Exec(QStringLiteral("insert into CONTACTEDITVIEW (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, SUBJECT, "
                            "STATUS, COLLADR, CREATED, LASTCHANGED) values (%1, 1, -1, -1, 'c', 0, 0, "
                            "timestamp '2020-01-01 00:00:00', timestamp '2020-01-01 00:00:00')")
                 .arg(id));
        return id;
    }
    // Runs one refresh to its end: true when it delivered.
    bool Refresh(TContactList& list) {
        const int destroyed = ModuleRefresh::TSyncThread::DestroyedCount();
        const int before = Window.Results;
        ModuleRefresh::StartRefreshThread(list, &Window);
        EXPECT_TRUE(vexatest::ProcessUntil(
            [&] { return Window.Results > before || ModuleRefresh::TSyncThread::DestroyedCount() > destroyed; }));
        return Window.Results > before;
    }
    // A close hook that holds every released connection until OpenGate.
    void HoldCloses() {
        ModuleRefresh::TSyncThread::SetCloseHook([this] {
            std::unique_lock<std::mutex> guard(GateLock);
            ++Held;
            GateChanged.notify_all();
            GateChanged.wait(guard, [this] { return GateOpen; });
        });
    }
    void OpenGate() {
        std::lock_guard<std::mutex> guard(GateLock);
        GateOpen = true;
        GateChanged.notify_all();
    }
    int HeldCount() {
        std::lock_guard<std::mutex> guard(GateLock);
        return Held;
    }

    SyncThrCloseWindow Window;
    int LiveBefore = 0;
    int UIClosesBefore = 0;
    std::mutex GateLock;
    std::condition_variable GateChanged;
    bool GateOpen = false;
    int Held = 0;
};

TEST_F(SyncThrCloseTest, aThreadWithoutAResultHasClosedItsConnectionBeforeItIsFreed) {
    AddContact();
    TContactList contacts(*Main, false, false);
    contacts.LoadAll();
    ASSERT_EQ(contacts.Count(), 1);
    // A close that had to be handed on would wait here and fail the checks.
    HoldCloses();
    for (int round = 0; round < 3; ++round) {
        const int closed = ModuleRefresh::TSyncThread::ClosedCount();
        EXPECT_FALSE(Refresh(contacts));
        EXPECT_EQ(ModuleRefresh::TSyncThread::LiveCount(), LiveBefore);
        EXPECT_EQ(ModuleRefresh::TSyncThread::ClosedCount(), closed + 1);
        EXPECT_EQ(ModuleRefresh::TSyncThread::PendingCloseCount(), 0);
    }
    // Cancelled while running (or just after): it still ends, closes and goes.
    const int closed = ModuleRefresh::TSyncThread::ClosedCount();
    for (int round = 0; round < 5; ++round) {
        ModuleRefresh::StartRefreshThread(contacts, &Window);
        ModuleRefresh::CancelRefreshThreads(&contacts);
    }
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return ModuleRefresh::TSyncThread::LiveCount() == LiveBefore; }));
    EXPECT_EQ(ModuleRefresh::TSyncThread::PendingCloseCount(), 0);
    EXPECT_EQ(HeldCount(), 0);
    EXPECT_EQ(Window.Results, 0);
    EXPECT_EQ(ModuleRefresh::TSyncThread::ClosedCount(), closed + 5);
}

TEST_F(SyncThrCloseTest, releasingADeliveredResultFreesTheThreadWithoutWaitingForItsConnectionToClose) {
    const qint64 id = AddContact();
    TContactList contacts(*Main, false, false);
    ASSERT_TRUE(Refresh(contacts));
    TVexaItemList* items = nullptr;
    QStringList* deleted = nullptr;
    ASSERT_TRUE(ModuleRefresh::GetRefreshResult(contacts, items, deleted));
    ASSERT_EQ(items->Count(), 1);
    EXPECT_EQ(items->Get(0)->idItem(), id);
    // The merge still reads through the result's connection.
    EXPECT_NO_THROW(static_cast<TContactList*>(items)->LoadGroupNames());
    EXPECT_EQ(ModuleRefresh::TSyncThread::PendingCloseCount(), 0);

    HoldCloses();
    const int closed = ModuleRefresh::TSyncThread::ClosedCount();
    const int destroyed = ModuleRefresh::TSyncThread::DestroyedCount();
    // The close is held: a release that waited for it would never return.
    ModuleRefresh::CancelRefreshThreads(&contacts);
    EXPECT_EQ(ModuleRefresh::TSyncThread::DestroyedCount(), destroyed + 1);
    EXPECT_EQ(ModuleRefresh::TSyncThread::LiveCount(), LiveBefore);
    EXPECT_EQ(ModuleRefresh::TSyncThread::PendingCloseCount(), 1);
    EXPECT_EQ(ModuleRefresh::TSyncThread::ClosedCount(), closed);
    EXPECT_FALSE(ModuleRefresh::GetRefreshResult(contacts, items, deleted));
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return HeldCount() == 1; }));

    OpenGate();
    ASSERT_TRUE(vexatest::ProcessUntil([] { return ModuleRefresh::TSyncThread::PendingCloseCount() == 0; }));
    EXPECT_EQ(ModuleRefresh::TSyncThread::ClosedCount(), closed + 1);
}

TEST_F(SyncThrCloseTest, theStopStepReturnsOnlyOnceEveryReleasedConnectionIsClosed) {
    AddContact();
    TContactList contacts(*Main, false, false), addresses(*Main, false, true);
    ASSERT_TRUE(Refresh(contacts));
    // A second delivered result, released before the stop.
    const qint64 collected = NewItemID(itContact);
    Exec(QStringLiteral("insert into CONTACTEDITVIEW (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, SUBJECT, STATUS, "
                        "COLLADR, CREATED, LASTCHANGED) values (%1, 1, -1, -1, 'a', 0, 1, timestamp '2020-01-01 "
                        "00:00:00', timestamp '2020-01-01 00:00:00')")
             .arg(collected));
    ASSERT_TRUE(Refresh(addresses));
    const int closed = ModuleRefresh::TSyncThread::ClosedCount();
    ModuleRefresh::CancelRefreshThreads(&addresses);
    ModuleRefresh::StopRefreshThreads();
    EXPECT_EQ(ModuleRefresh::TSyncThread::PendingCloseCount(), 0);
    EXPECT_EQ(ModuleRefresh::TSyncThread::ClosedCount(), closed + 2);
    EXPECT_EQ(ModuleRefresh::TSyncThread::LiveCount(), LiveBefore);
    EXPECT_FALSE(ModuleRefresh::RefreshThreadListExists());
}

} // namespace
