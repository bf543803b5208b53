#pragma once
// A program database from the creation scripts, the list of runs made on
// it, and fake adapters in the registry that record what they were given.

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/SecretStore.h"
#include "core/settings/FileServices.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "sync/framework/SyncAdapters.h"
#include "sync/forms/SyncFramework.h"
#include "sync/framework/SyncThreads.h"
#include "sync/framework/SynchrThread.h"
#include "sync/framework/ThreadManager.h"
#include "sync/forms/ThreadsStatFrm.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QMutex>
#include <QStringList>
#include <atomic>

namespace vexatest {

// What the fake adapters saw, from any thread.
struct TAdapterLog {
    mutable QMutex Lock;
    QStringList Calls;
    void Add(const QString& Text) {
        QMutexLocker guard(&Lock);
        Calls << Text;
    }
    QStringList Get() const {
        QMutexLocker guard(&Lock);
        return Calls;
    }
};

// A phone-style run: its adapter waits in the thread's message loop.
class TLoopRun : public TSynchrThread {
public:
    using TSynchrThread::TSynchrThread;
    static inline TAdapterLog* Log = nullptr;

protected:
    void HandleMessage(int Msg, qintptr WParam, qintptr LParam) override {
        if (Log) Log->Add(QStringLiteral("msg %1 %2 %3").arg(Msg).arg(WParam).arg(LParam));
        if (WParam < 0) throw EVexaError(QStringLiteral("bad message"));
    }
};

class SyncFrameworkTest : public SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        TSecretStore::ResetForTests(Secrets.Path());
        SetLangTexts({{1914, QStringLiteral("Done")},
                      {6306, QStringLiteral("Stopping")},
                      {6307, QStringLiteral("Cancelled")},
                      {4215, QStringLiteral("Profile|State|Progress")},
                      {6312, QStringLiteral("No adapter for %s")}});
        TSyncAdapters::ClearForTesting();
        InstallSyncFramework();
        SetSyncDatabaseProvider([this]() -> TDB* { return DB.get(); });
        OfflineMode = false;
        Settings::Options::StoreStatistics = true;
        ResetAnaliticsForTesting();
        SetAnaliticsSink([this](const QString& name, const QString&, const QString&) { Events.Add(name); });
        TThreadsStatForm::AccountErrorHook() = [this](int Id) { AccountErrors.Add(QString::number(Id)); };
        TThreadsStatForm::StatusBarVisibleHook() = [this] { return StatusBarShown.load(); };
        TLoopRun::Log = &Log;
        Release = false;
    }
    void TearDown() override {
        Release = true;
        FreeSyncThreads();
        TLoopRun::Log = nullptr;
        TSyncAdapters::ClearForTesting();
        SetSyncDatabaseProvider({});
        SetAnaliticsSink({});
        ResetAnaliticsForTesting();
        Settings::Options::StoreStatistics.Reset();
        OfflineMode = false;
        TThreadsStatForm::AccountErrorHook() = {};
        TThreadsStatForm::StatusBarVisibleHook() = {};
        TDateTime::ReleaseClockForTesting();
        ClearLangTexts();
        TSecretStore::ResetForTests();
        SchemaTest::TearDown();
    }

    qint32 AddProfile(int Type, const QString& Name, const QString& Password = QString(), TItemTypes Types = 0,
                      qint32 RunEvery = 0, TThreadRuns Run = 0) {
        TThreadParamList list(*DB);
        TThreadParam& p = *list.AddNew();
        p.SetSyncType(TSyncType(Type));
        p.SetName(Name);
        p.SetLogin(QStringLiteral("ann"));
        p.SetPassword(Password);
        p.SetItemTypes(Types);
        p.SetRunEvery(RunEvery);
        p.SetRun(Run);
        p.Store(false);
        return p.idThreadParam();
    }
    void SetColumn(qint32 id, const QString& Column, int Value) {
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(1, QStringLiteral("update THREADS set %1=:P0 where IDTHREAD=:P1").arg(Column));
        sql.Params()[0].SetAsInteger(Value);
        sql.Params()[1].SetAsInteger(id);
        sql.ExecQuery();
        tr.Commit();
    }
    void DeleteRow(qint32 id) {
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(1, QStringLiteral("delete from THREADS where IDTHREAD=:P0"));
        sql.Params()[0].SetAsInteger(id);
        sql.ExecQuery();
        tr.Commit();
    }

    // The newest listed run of a profile.
    static TBaseSynchrThread* RunOf(qint32 id) {
        TSyncThreadList* list = SyncThreads();
        if (!list) return nullptr;
        for (auto it = list->rbegin(); it != list->rend(); ++it)
            if ((*it)->idThread() == id) return it->get();
        return nullptr;
    }
    static int ListedRuns() { return SyncThreads() ? int(SyncThreads()->size()) : 0; }
    // The status window's timer sweeps finished clean runs off the list:
    // held while waiting, so that the run is still there when the test
    // reads it (on a busy machine the sweep could come first, and the wait
    // never saw the run end).
    static bool Ended(qint32 id) {
        bool held = false;
        const bool ended = vexauitest::SpinUntil([id, &held] {
            if (TThreadsStatForm* form = ThreadsStatForm(); form && form->Timer1->isActive()) {
                form->Timer1->stop();
                held = true;
            }
            TBaseSynchrThread* run = RunOf(id);
            return run && run->Finished() && run->isFinished();
        });
        if (held)
            if (TThreadsStatForm* form = ThreadsStatForm()) form->Timer1->start();
        return ended;
    }

    // Waits until Release, a stop or a cancel.
    void Block(TSynchrThread& Thread) const {
        while (!Release && !Thread.Terminated() && !StatusCancelled()) QThread::msleep(2);
    }
    // An adapter that logs "<name> <profile>" and blocks while Blocking.
    TSyncAdapter Recorder(const QString& Name, bool Blocking = false) {
        return [this, Name, Blocking](TDB&, TThreadParam& Profile, TSynchrThread& Thread) {
            Log.Add(Name + u' ' + Profile.Name());
            if (Blocking) Block(Thread);
        };
    }

    TempFolder Secrets;
    TAdapterLog Log;
    TAdapterLog Events;
    TAdapterLog AccountErrors;
    std::atomic<bool> Release{false};
    std::atomic<bool> StatusBarShown{true};
};

} // namespace vexatest
