// Where the refresh threads' connections are closed: on the refresh thread
// itself, never on the user-interface thread. A thread without a result
// closes its connection before it ends; one with a result keeps it open
// while the window may read through it and closes it once released, the
// release never waiting for that; the stop step returns with every
// connection closed; a result whose window is gone is let go, one of a
// refresh started without a window waits to be taken.
#include "modules/frames/SyncThr.h"

#include "core/items/Contact.h"
#include "core/items/VexaItemList.h"
#include "testing/TestSupport.h"
#include "ui/foundation/tests/FormsDBFixture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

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
        ModuleRefresh::TSyncThread::SetCloseHookForTesting({});
        EXPECT_EQ(ModuleRefresh::TSyncThread::LiveCount(), LiveBefore);
        // The rule of every case: no connection closed on this thread.
        EXPECT_EQ(ModuleRefresh::TSyncThread::ClosedOnUIThreadCount(), UIClosesBefore);
        FormsDBTest::TearDown();
    }

    qint64 AddContact(int collected = 0) {
        const qint64 id = NewItemID(itContact);
        Exec(QStringLiteral("insert into CONTACTEDITVIEW (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, SUBJECT, "
                            "STATUS, COLLADR, CREATED, LASTCHANGED) values (%1, 1, -1, -1, 'c', 0, %2, "
                            "timestamp '2020-01-01 00:00:00', timestamp '2020-01-01 00:00:00')")
                 .arg(id)
                 .arg(collected));
        return id;
    }
    // Runs one refresh to its end: true when it delivered.
    bool Refresh(TContactList& list, QObject* window) {
        const int destroyed = ModuleRefresh::TSyncThread::DestroyedCount();
        const int before = Window.Results;
        ModuleRefresh::StartRefreshThread(list, window);
        EXPECT_TRUE(vexatest::ProcessUntil(
            [&] { return Window.Results > before || ModuleRefresh::TSyncThread::DestroyedCount() > destroyed; }));
        return Window.Results > before;
    }
    // Holds every close on its closing thread until OpenGate. A close on
    // this thread is not held (it would hang the case): the teardown's
    // check reports it.
    void HoldCloses() {
        const QThread* ui = QThread::currentThread();
        ModuleRefresh::TSyncThread::SetCloseHookForTesting([this, ui] {
            if (QThread::currentThread() == ui) return;
            std::unique_lock<std::mutex> guard(GateLock);
            ++Held;
            GateChanged.notify_all();
            GateChanged.wait_for(guard, std::chrono::seconds(60), [this] { return GateOpen; });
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

TEST_F(SyncThrCloseTest, aThreadWithoutAResultClosesItsConnectionOnItsOwnThread) {
    AddContact();
    TContactList contacts(*Main, false, false);
    contacts.LoadAll();
    ASSERT_EQ(contacts.Count(), 1);
    for (int round = 0; round < 3; ++round) {
        const int closed = ModuleRefresh::TSyncThread::ClosedCount();
        EXPECT_FALSE(Refresh(contacts, &Window));
        EXPECT_EQ(ModuleRefresh::TSyncThread::LiveCount(), LiveBefore);
        EXPECT_EQ(ModuleRefresh::TSyncThread::ClosedCount(), closed + 1);
    }
    // Cancelled while running (or just after): each still ends, closes and goes.
    const int closed = ModuleRefresh::TSyncThread::ClosedCount();
    for (int round = 0; round < 5; ++round) {
        ModuleRefresh::StartRefreshThread(contacts, &Window);
        ModuleRefresh::CancelRefreshThreads(&contacts);
    }
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return ModuleRefresh::TSyncThread::LiveCount() == LiveBefore; }));
    EXPECT_EQ(Window.Results, 0);
    EXPECT_EQ(ModuleRefresh::TSyncThread::ClosedCount(), closed + 5);
}

TEST_F(SyncThrCloseTest, aReleasedResultClosesItsConnectionWithoutTheReleaseWaitingForIt) {
    const qint64 id = AddContact();
    TContactList contacts(*Main, false, false);
    ASSERT_TRUE(Refresh(contacts, &Window));
    TVexaItemList* items = nullptr;
    QStringList* deleted = nullptr;
    ASSERT_TRUE(ModuleRefresh::GetRefreshResult(contacts, items, deleted));
    ASSERT_EQ(items->Count(), 1);
    EXPECT_EQ(items->Get(0)->idItem(), id);
    // Until the release the merge may still read through the result's connection.
    EXPECT_TRUE(items->DB().Connected());
    EXPECT_NO_THROW(static_cast<TContactList*>(items)->LoadGroupNames());

    HoldCloses();
    const int closed = ModuleRefresh::TSyncThread::ClosedCount();
    // The close is held: a release that waited for it would not come back.
    ModuleRefresh::CancelRefreshThreads(&contacts);
    EXPECT_FALSE(ModuleRefresh::GetRefreshResult(contacts, items, deleted));
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return HeldCount() == 1; }));
    EXPECT_EQ(ModuleRefresh::TSyncThread::ClosedCount(), closed);
    EXPECT_EQ(ModuleRefresh::TSyncThread::LiveCount(), LiveBefore + 1);

    OpenGate();
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return ModuleRefresh::TSyncThread::LiveCount() == LiveBefore; }));
    EXPECT_EQ(ModuleRefresh::TSyncThread::ClosedCount(), closed + 1);
}

TEST_F(SyncThrCloseTest, theStopStepReturnsWithEveryHeldAndReleasedConnectionClosed) {
    AddContact();
    AddContact(1);
    TContactList contacts(*Main, false, false), addresses(*Main, false, true);
    ASSERT_TRUE(Refresh(contacts, &Window));
    ASSERT_TRUE(Refresh(addresses, &Window));
    const int closed = ModuleRefresh::TSyncThread::ClosedCount();
    // One result released and closing, one still held for its window.
    ModuleRefresh::CancelRefreshThreads(&addresses);
    ModuleRefresh::StopRefreshThreads();
    EXPECT_EQ(ModuleRefresh::TSyncThread::ClosedCount(), closed + 2);
    EXPECT_EQ(ModuleRefresh::TSyncThread::LiveCount(), LiveBefore);
    EXPECT_FALSE(ModuleRefresh::RefreshThreadListExists());
    // Nothing freed twice once the events of the ended threads come in.
    QCoreApplication::processEvents();
    EXPECT_EQ(ModuleRefresh::TSyncThread::LiveCount(), LiveBefore);
}

TEST_F(SyncThrCloseTest, aResultWhoseWindowIsGoneIsLetGoButOneStartedWithoutAWindowWaitsToBeTaken) {
    AddContact();
    AddContact(1);
    TContactList contacts(*Main, false, false), addresses(*Main, false, true);
    const int closed = ModuleRefresh::TSyncThread::ClosedCount();
    auto window = std::make_unique<SyncThrCloseWindow>();
    ModuleRefresh::StartRefreshThread(contacts, window.get());
    window.reset();
    // Its notice finds no window: nothing would ever release the result.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return ModuleRefresh::TSyncThread::LiveCount() == LiveBefore; }));
    EXPECT_EQ(ModuleRefresh::TSyncThread::ClosedCount(), closed + 1);
    TVexaItemList* items = nullptr;
    QStringList* deleted = nullptr;
    EXPECT_FALSE(ModuleRefresh::GetRefreshResult(contacts, items, deleted));

    // Without a window the result is asked for: its notice (handled before
    // the later one of a second refresh) lets nothing go.
    ModuleRefresh::StartRefreshThread(contacts, nullptr);
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return ModuleRefresh::GetRefreshResult(contacts, items, deleted); }));
    ASSERT_TRUE(Refresh(addresses, &Window));
    ASSERT_TRUE(ModuleRefresh::GetRefreshResult(contacts, items, deleted));
    EXPECT_EQ(items->Count(), 1);
}

} // namespace
