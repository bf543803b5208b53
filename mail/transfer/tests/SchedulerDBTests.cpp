// The check and send-later schedulers on the program's test clock with
// their real timers, the new-mail records, and the clean-up of old mail by
// bound UTC ages around a local offset.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/settings/FileServices.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/TimerThread.h"
#include "mail/model/MailWindowSeam.h"
#include "mail/model/Message.h"
#include "mail/model/tests/MailModelDBFixture.h"
#include "mail/transfer/MailCheckManager.h"
#include "mail/transfer/MailNotify.h"
#include "mail/transfer/MailThread.h"
#include "mail/transfer/NewMail.h"
#include "mail/transfer/SendLater.h"
#include "testing/TestSupport.h"
#include "testing/ZoneScope.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/NewMailList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <array>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using vexatest::MailModelDBTest;

// TDateTime counts in days, so offsets in these tests are fractions of a day: a minute is 1/1440
// and a second 1/86400.
constexpr double Minute = 1.0 / 1440;

// Runs the queued ticks until the condition holds (false after 5 s).
template <class F> bool WaitFor(F Condition) {
    // QElapsedTimer measures real time, so the five-second limit still runs out while the test
    // clock stands still.
    QElapsedTimer clock;
    clock.start();
    // The condition is looked at before any event is handled, so one that already holds returns at
    // once and leaves the queue untouched.
    while (!Condition()) {
        if (clock.elapsed() > 5000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Keeps the window messages posted to it.
class TEventCatcher : public QObject {
public:
    // Only TMailWindowEvent is recorded and reported as handled; other events take QObject's
    // normal path.
    bool event(QEvent* e) override {
        if (auto* m = dynamic_cast<TMailWindowEvent*>(e)) {
            Got.push_back({int(e->type()), m->WParam, m->LParam});
            return true;
        }
        return QObject::event(e);
    }
    // Each entry is {event type, WParam, LParam}, in order of delivery.
    std::vector<std::array<qint64, 3>> Got;
};

// Two database objects work on one file here: DB from the base fixture, through which the tests
// store and read, and Program, registered as the main database. Checks, folder syncs and sends are
// replaced by recorders, so a test sees which account was due and when without any mail being
// transferred.
class SchedulerDBTest : public MailModelDBTest {
protected:
    void SetUp() override {
        MailModelDBTest::SetUp();
        Program = std::make_unique<TDatabase>();
        Program->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*Program).Open(DatabaseFile());
        SetMainDatabase(Program.get());
        Accounts = std::make_unique<TMailAccountList>(*DB);
        // Records the account with the minutes since T0 on the test clock. Rounding absorbs the
        // inexact day fractions: a check at 9:10 is noted as 10.
        MailScheduleHooks().CheckMail = [this](TMailAccount& Account, bool) {
            Checks.push_back({Account.GetidAccount(), qRound((TDateTime::Now() - T0) / Minute)});
        };
        MailScheduleHooks().SyncFolder = [this](TMailAccount&, qint64 idFolder) { Synced.push_back(idFolder); };
        // Adds the account's id instead of counting, so a total equal to the id shows one send by
        // that very account.
        SetMailJob(mtmSend, [this](TMailThread&, TMailAccount& Account) { Sends += int(Account.GetidAccount()); });
        TDateTime::SetClockForTesting(T0);
    }
    // Managers and mail threads stop first, because the hooks and the send job capture this
    // fixture. Only then are those callbacks removed, and the accounts and the databases go last.
    void TearDown() override {
        StopMailManagers();
        StopMailThreads();
        SetMailJob(mtmSend, nullptr);
        MailScheduleHooks() = {};
        NewMail()->Clear();
        NewMailSound() = {};
        TDateTime::ReleaseClockForTesting();
        Accounts.reset();
        // The main database is held as a plain pointer from Program.get(), so it is taken back
        // before Program is destroyed.
        SetMainDatabase(nullptr);
        Program.reset();
        MailModelDBTest::TearDown();
    }
    // Creates and stores an account that takes part in periodic checks. CheckEvery is in minutes.
    // The account is stored before it is returned because the check manager is built from the
    // database and not from this account list.
    TMailAccount* Receiving(const QString& Name, int CheckEvery, bool InReceivingAll = true, bool CheckStartup = false) {
        TMailAccount* a = NewAccount(*Accounts, 0, Name);
        a->SetCheckEvery(CheckEvery);
        a->SetInReceivingAll(InReceivingAll);
        a->SetCheckStartup(CheckStartup);
        a->Store(false);
        return a;
    }
    // Moves the clock to the armed time and waits for the tick to check.
    bool FireAt(TMailCheckManager& Manager) {
        // The count is taken before the clock moves, so a check made by the coming tick can't be
        // missed.
        const size_t before = Checks.size();
        TDateTime::SetClockForTesting(Manager.Timer().Time());
        // Waits for at least one new check; a single call may record several when accounts fall
        // due at the same minute.
        return WaitFor([&] { return Checks.size() > before; });
    }
    TMessage* StoredMessage(TMessageList& List, qint64 Folder, qint64 Account, bool Unread = true) {
        TMessage* m = List.AddNew();
        m->SetSourceText("From: a@example.test\r\nSubject: s\r\n\r\nbody\r\n");
        m->SetidFolder(Folder);
        m->SetidAccount(Account);
        m->SetUnread(Unread);
        m->Store(false, true, true);
        return m;
    }
    // Overwrites the times of a stored message directly in the table, which lets a test give it
    // any age. An empty Received is written as NULL, while Created is bound as it is and needs a
    // real value.
    void SetTimes(qint64 idMessage, TDateTime Received, TDateTime Created) {
        TWriteTransaction tr(*DB);
        TSQL* sql = DB->PrepareWriteSQL(1, QStringLiteral("update MessageView set Received=:P0,Created=:P1 where idMessage=:P2"));
        if (Received.IsEmpty())
            sql->Params()[0].SetIsNull(true);
        else
            sql->Params()[0].SetAsDateTime(Received);
        sql->Params()[1].SetAsDateTime(Created);
        sql->Params()[2].SetAsInt64(idMessage);
        sql->ExecQuery();
        // The commit makes the new times visible to the program's own database object, which the
        // schedulers and the clean-up work with.
        tr.Commit();
    }
    qint64 FolderOf(qint64 idMessage) {
        return DB->ReadFieldAsInt64(QStringLiteral("select idFolder from MessageView where idMessage=:P0"), idMessage);
    }

    // Nine o'clock local time; tests that need UTC subtract the zone's offset themselves.
    const TDateTime T0 = TDateTime::Encode(2026, 12, 1, 9, 0, 0);
    std::unique_ptr<TDatabase> Program;
    std::unique_ptr<TMailAccountList> Accounts;
    std::vector<std::pair<qint64, int>> Checks;
    std::vector<qint64> Synced;
    // Atomic because the send job runs on a mail thread while the test polls the total.
    std::atomic<int> Sends{0};
};

TEST_F(SchedulerDBTest, twoAccountsAreCheckedOnTheirOwnPeriodsTheFirstInOrderWinningTies) {
    const qint64 a = Receiving(QStringLiteral("A"), 10)->GetidAccount();
    const qint64 b = Receiving(QStringLiteral("B"), 15)->GetidAccount();
    // With a one-minute period this account would come before the others if it were planned, so
    // its absence from Checks shows that InReceivingAll decides.
    Receiving(QStringLiteral("Off"), 1, false);
    TMailCheckManager manager(*DB);
    // Neither account asks for a start-up check, so this records none, but it sets their last
    // check to T0. The first periods therefore end at minutes 10 and 15.
    manager.CheckAtStartup();
    manager.Schedule();
    EXPECT_EQ(manager.CurAccount(), a);
    EXPECT_TRUE(manager.Timer().Enabled());
    // Six ticks give seven checks: minutes 10, 15, 20, 30, 40 and 45, with both accounts due at
    // 30.
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(FireAt(manager)) << "tick " << i;
    using C = std::vector<std::pair<qint64, int>>;
    EXPECT_EQ(Checks, C({{a, 10}, {b, 15}, {a, 20}, {a, 30}, {b, 30}, {a, 40}, {b, 45}}));
    EXPECT_EQ(manager.LastCheck(a), TDateTime(T0 + 40 * Minute));
}

TEST_F(SchedulerDBTest, aCheckLongOverdueComesTwoMinutesAfterTheResumeNotAtOnce) {
    // CheckStartup is on, so CheckAtStartup checks this account at minute 0 and its next check is
    // planned for minute 10.
    const qint64 a = Receiving(QStringLiteral("A"), 10, true, true)->GetidAccount();
    TMailCheckManager manager(*DB);
    manager.CheckAtStartup();
    ASSERT_EQ(Checks.size(), 1u) << "the start-up check";
    manager.Schedule();
    // The laptop sleeps through the planned check and wakes 3 hours after it.
    const TDateTime resumed(T0 + 190 * Minute);
    TDateTime::SetClockForTesting(resumed);
    // The tick after the jump only plans anew. FireAt would time out here because it waits for a
    // check, so the new armed time is awaited instead.
    ASSERT_TRUE(WaitFor([&] { return manager.Timer().Time() == TDateTime(resumed + 2 * Minute); }));
    EXPECT_EQ(Checks.size(), 1u);
    ASSERT_TRUE(FireAt(manager));
    // The clock woke at minute 190 and the check follows two minutes later, at 192.
    EXPECT_EQ(Checks.back(), std::make_pair(a, 192));
}

TEST_F(SchedulerDBTest, withoutStartUpChecksTheNeverCheckedAccountsComeTwoMinutesApart) {
    const qint64 a = Receiving(QStringLiteral("A"), 10)->GetidAccount();
    const qint64 b = Receiving(QStringLiteral("B"), 15)->GetidAccount();
    TMailCheckManager manager(*DB);
    // CheckAtStartup is left out on purpose: without it the accounts have no last check, and their
    // periods of 10 and 15 minutes don't yet count. They are spread out to minutes 2 and 4
    // instead.
    manager.Schedule();
    EXPECT_TRUE(Checks.empty());
    EXPECT_EQ(manager.Timer().Time(), TDateTime(T0 + 2 * Minute));
    ASSERT_TRUE(FireAt(manager));
    ASSERT_TRUE(FireAt(manager));
    using C = std::vector<std::pair<qint64, int>>;
    EXPECT_EQ(Checks, C({{a, 2}, {b, 4}}));
}

TEST_F(SchedulerDBTest, aDeletedAccountIsNoLongerPlannedAndAReloadKeepsTheCheckTimes) {
    TMailAccount* accountA = Receiving(QStringLiteral("A"), 10);
    const qint64 a = accountA->GetidAccount();
    const qint64 b = Receiving(QStringLiteral("B"), 15)->GetidAccount();
    TMailCheckManager manager(*DB);
    manager.CheckAtStartup();
    manager.Schedule();
    ASSERT_EQ(manager.CurAccount(), a);
    accountA->SetCheckEvery(20);
    accountA->Store(false);
    // Account A now falls due at T0 + 20 and B still at T0 + 15, so B becomes the current one. A's
    // last check stays at T0; were it lost in the reload, A would be planned as never checked.
    manager.Reload();
    EXPECT_EQ(manager.CurAccount(), b);
    EXPECT_EQ(manager.LastCheck(a), T0);
    manager.DeleteAccount(b);
    EXPECT_EQ(manager.CurAccount(), a);
    EXPECT_EQ(manager.Timer().Time(), TDateTime(T0 + 20 * Minute));
    // With the last account gone there is nothing to plan: the current account becomes 0 and the
    // timer is switched off.
    manager.DeleteAccount(a);
    EXPECT_EQ(manager.CurAccount(), 0);
    EXPECT_FALSE(manager.Timer().Enabled());
}

TEST_F(SchedulerDBTest, theManagersStartOnlyOnlineWithMailOnAndTheEngineSeamsReachThem) {
    Receiving(QStringLiteral("A"), 10);
    InstallMailSchedulers();
    // OfflineMode and ModuleEnabled are global, so this test puts both back for the tests that
    // follow.
    OfflineMode = true;
    StartMailManagers(true);
    EXPECT_FALSE(MailCheckManager);
    OfflineMode = false;
    StartMailManagers(true);
    ASSERT_TRUE(MailCheckManager);
    EXPECT_TRUE(SendLaterManager);
    MailEngineHooks().CheckManagerDeleteAccount(MailCheckManager->CurAccount());
    EXPECT_EQ(MailCheckManager->CurAccount(), 0);
    MailEngineHooks().StopMailManagers();
    EXPECT_FALSE(MailCheckManager);
    EXPECT_FALSE(SendLaterManager);
    // TearDown clears the schedule hooks but not these engine hooks, so they are emptied here. The
    // calls below reach the managers directly and don't need them.
    MailEngineHooks() = {};
    // Account settings changed: the check manager comes back; with the
    // mail module switched off both go.
    UpdateMailCheckManager();
    ASSERT_TRUE(MailCheckManager);
    StartMailManagers(false);
    ModuleEnabled[miMail] = false;
    UpdateMailCheckManager();
    EXPECT_FALSE(MailCheckManager);
    EXPECT_FALSE(SendLaterManager);
    ModuleEnabled[miMail] = true;
}

TEST_F(SchedulerDBTest, aPlannedMessageIsSentAtItsTimeAndOnePastAtTheNextPlanning) {
    // The zone must be fixed for the test, since the planned time is stored in UTC but the timer
    // is armed in local time. Created becomes 8:05 UTC, which is 9:05 in Berlin, or T0 + 5
    // minutes.
    vexatest::TZoneScope zone("Europe/Berlin");
    TMailAccount* account = Receiving(QStringLiteral("A"), 0);
    account->CreateDefaultFolders();
    account->StoreFolders(false);
    account->GetDefIdentity()->SetEmail(QStringLiteral("a@example.test"));
    account->GetIdentities().Store(false);
    account->Store(false);
    const qint64 outbox = account->GetSpecialFolders(mftOutbox);
    TMessageList list(*DB);
    // Planned times are stored in UTC; Berlin is an hour ahead in December.
    SetTimes(StoredMessage(list, outbox, account->GetidAccount())->idItem(), TDateTime(),
             TDateTime(T0 - 60 * Minute + 5 * Minute));
    SendLaterManager = std::make_unique<TSendLaterManager>();
    // A new manager doesn't plan at once: its first tick is due ten seconds after it was made.
    EXPECT_EQ(SendLaterManager->Timer().Time(), TDateTime(T0 + 10.0 / 86400));
    TDateTime::SetClockForTesting(TDateTime(T0 + 10.0 / 86400));
    // The tick at ten seconds re-arms the timer for the planned message. The comparison allows a
    // second, as the time has gone through the database and a zone conversion.
    ASSERT_TRUE(WaitFor([&] {
        return SendLaterManager->Timer().Enabled() &&
               std::abs(SendLaterManager->Timer().Time() - (T0 + 5 * Minute)) < 1.0 / 86400;
    }));
    EXPECT_EQ(Sends.load(), 0);
    TDateTime::SetClockForTesting(SendLaterManager->Timer().Time());
    ASSERT_TRUE(WaitFor([&] { return Sends.load() == int(account->GetidAccount()); }));
    EXPECT_FALSE(SendLaterManager->Timer().Enabled()) << "nothing planned later";

    // A message planned in the past goes at the next planning.
    Sends = 0;
    // Five hours before T0 read as UTC is 5:00 in Berlin, well before the clock's 9:05, so the
    // message is already due when the planning runs.
    SetTimes(StoredMessage(list, outbox, account->GetidAccount())->idItem(), TDateTime(), TDateTime(T0 - 300 * Minute));
    StopMailThreads();
    RescheduleSendLater();
    EXPECT_TRUE(WaitFor([&] { return Sends.load() == int(account->GetidAccount()); }));
}

TEST_F(SchedulerDBTest, newUnreadMessagesMakeRecordsOutsideSpamAndTheFirstPlaysTheSound) {
    TMailAccount* account = Receiving(QStringLiteral("A"), 0);
    account->CreateDefaultFolders();
    account->CreateSpamFolder();
    account->StoreFolders(false);
    account->Store(false);
    const qint64 inbox = account->GetSpecialFolders(mftInbox);
    const qint64 spam = account->GetSpecialFolders(mftSpam);
    vexatest::TempFolder folder;
    const QString sound = folder.File(QStringLiteral("new.wav"));
    QFile(sound).open(QIODevice::WriteOnly);
    Settings::Mail::SoundFile.Set(sound);
    Settings::Mail::PlaySound.Set(true);
    QStringList played;
    bool notices = false;
    // The sound is recorded, not played. Both callbacks capture locals by reference, so changing
    // notices later in the test takes effect at once.
    NewMailSound().Play = [&](const QString& File) { played << File; };
    NewMailSound().NoticesPlaySound = [&] { return notices; };
    int changes = 0;
    NewMailList().SetChangeHandler([&] { ++changes; });

    // Only the Inbox is marked for the Today page, which is why the third catcher below hears of
    // Inbox messages alone.
    account->FindFolder(inbox)->SetInToday(true);
    account->StoreFolders(false);
    // These catchers live on the stack, so the window handles are set back to null before the test
    // returns.
    TEventCatcher main, today, mail;
    SetMailMainWindow(&main);
    SetTodayMailPaneHandle(&today);
    SetMailWindowHandle(&mail);

    TMessageList list(*DB);
    NewMail()->OnNewMessage(*StoredMessage(list, spam, account->GetidAccount()));
    EXPECT_EQ(NewMail()->GetCount(), 0) << "spam is counted, not announced";
    // Window messages are posted, not sent, so the catchers stay empty until the event loop has
    // run.
    QCoreApplication::processEvents();
    using E = std::vector<std::array<qint64, 3>>;
    EXPECT_EQ(mail.Got, E({{1034, 0, spam}}));
    EXPECT_EQ(main.Got, E({{1036, 0, 0}}));
    EXPECT_TRUE(today.Got.empty()) << "the Spam folder is not shown on the Today page";
    TMessage* read = StoredMessage(list, inbox, account->GetidAccount(), false);
    NewMail()->OnNewMessage(*read);
    EXPECT_EQ(NewMail()->GetCount(), 0);
    TMessage* first = StoredMessage(list, inbox, account->GetidAccount());
    NewMail()->OnNewMessage(*first);
    TMessage* second = StoredMessage(list, inbox, account->GetidAccount());
    // DoNotNotify suppresses the record and the sound but not the window messages: this message is
    // still among those counted for the three windows below.
    second->DoNotNotify = true;
    NewMail()->OnNewMessage(*second);
    TMessage* third = StoredMessage(list, inbox, account->GetidAccount());
    NewMail()->OnNewMessage(*third);
    // Of four Inbox messages only the first and third leave a record; the others are already read
    // or marked DoNotNotify.
    EXPECT_EQ(NewMail()->GetCount(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(mail.Got.size(), 5u) << "every stored message changes its folder";
    EXPECT_EQ(main.Got.size(), 4u) << "the read message changes no unread count";
    // The three entries are the unread Inbox messages, the DoNotNotify one included; the read one
    // posts nothing here.
    EXPECT_EQ(today.Got, E({{1044, 0, inbox}, {1044, 0, inbox}, {1044, 0, inbox}}));
    SetMailMainWindow(nullptr);
    SetTodayMailPaneHandle(nullptr);
    SetMailWindowHandle(nullptr);
    EXPECT_TRUE(NewMail()->HasMessage(first->idItem()));
    EXPECT_FALSE(NewMail()->HasMessage(second->idItem()));
    EXPECT_EQ(played, QStringList{sound}) << "only the first of a series";
    // One call for each record added; messages that leave no record don't reach the handler.
    EXPECT_EQ(changes, 2);
    {
        // The records are read by reference, so the list stays locked while r is in use. The block
        // ends before the calls below, which work on the list again.
        std::lock_guard lock(NewMailList().Lock());
        const TNewMailRecord& r = NewMailList().Records().front();
        EXPECT_EQ(r.idAccount, account->GetidAccount());
        EXPECT_EQ(r.idFolder, inbox);
        EXPECT_EQ(r.FolderType, int(mftInbox));
        EXPECT_EQ(r.HighFolderType, int(mftInbox));
        EXPECT_FALSE(r.Seen);
    }
    // Shown, the account's records count as seen; deleted, they go.
    NewMail()->OnMessage(QString::number(first->idItem()));
    EXPECT_EQ(NewMail()->TrayCount(), 0);
    EXPECT_EQ(NewMail()->GetCount(), 2);
    // Takes ids as a comma-separated text. The "x" is skipped without stopping the removal of the
    // ids on either side of it.
    NewMail()->Delete(QStringLiteral("%1,x,%2").arg(first->idItem()).arg(third->idItem()));
    EXPECT_EQ(NewMail()->GetCount(), 0);
    // With notices in use they play the sound themselves.
    notices = true;
    // The list is empty again, as it was before the first message, so only the notices setting
    // keeps the sound from playing a second time.
    NewMail()->OnNewMessage(*StoredMessage(list, inbox, account->GetidAccount()));
    EXPECT_EQ(played.size(), 1);
    EXPECT_TRUE(NewMail()->HasFolder(inbox));
    NewMail()->DeleteFolder(inbox);
    EXPECT_FALSE(NewMail()->HasFolder(inbox));
    // The handler refers to a local counter and must not outlive it.
    NewMailList().SetChangeHandler(nullptr);
    Settings::Mail::SoundFile.Set(QString());
}

TEST(NewMailFolder, theInboxWinsThenAFolderBelowItThenTheNewest) {
    struct Case {
        std::vector<std::array<int, 3>> Records; // folder, FolderType, HighFolderType
        qint64 Expected;
    } cases[] = {
        {{}, 0},
        {{{11, mftNone, mftNone}, {12, mftInbox, mftInbox}, {13, mftNone, mftNone}}, 12},
        {{{21, mftNone, mftInbox}, {22, mftNone, mftNone}}, 21},
        {{{31, mftNone, mftInbox}, {32, mftNone, mftInbox}, {33, mftNone, mftNone}}, 32},
        {{{41, mftNone, mftNone}, {42, mftSentItems, mftSentItems}}, 42},
        {{{51, mftInbox, mftInbox}, {52, mftInbox, mftInbox}, {53, mftNone, mftInbox}}, 52},
    };
    // Records are added oldest first, so among equals the later one wins: of two folders below the
    // Inbox, 31 and 32, the answer is 32. Rank comes before age, so 52, an Inbox, beats the newer
    // 53, which only lies below one. An empty list gives 0.
    for (const Case& c : cases) {
        // The list is shared by the whole program, so each case starts by emptying it.
        NewMail()->Clear();
        for (const auto& r : c.Records) {
            TNewMailRecord record;
            record.idFolder = r[0];
            record.FolderType = r[1];
            record.HighFolderType = r[2];
            NewMailList().Add(record);
        }
        EXPECT_EQ(NewMail()->GetNewMailFolder(), c.Expected) << c.Records.size();
    }
    NewMail()->Clear();
}

TEST(NewMailFolder, removalsByAccountAndFolderLeaveTheRestAndCallTheHandlerOnlyForAChange) {
    NewMailList().Clear();
    for (auto [account, folder] : {std::pair{1, 10}, {1, 11}, {2, 10}, {2, 12}}) {
        TNewMailRecord r;
        r.idAccount = account;
        r.idFolder = folder;
        // Ids are built from account and folder, giving 110, 111, 210 and 212.
        r.idMessage = account * 100 + folder;
        NewMailList().Add(r);
    }
    int changes = 0;
    // Set only after the list is filled, so the four additions are not counted.
    NewMailList().SetChangeHandler([&] { ++changes; });
    // Both folder and account must match: 110 goes, while 210 in the same folder belongs to
    // account 2 and stays.
    NewMail()->ClearFolder(10, 1);
    EXPECT_FALSE(NewMail()->HasMessage(110));
    EXPECT_TRUE(NewMail()->HasMessage(210));
    // Clearing an account marks its records as seen instead of removing them. Only 111 is left for
    // the tray, but 210 and 212 are still in the list at the end.
    NewMail()->ClearAccount(2);
    EXPECT_EQ(NewMail()->TrayCount(), 1);
    NewMail()->ClearAccount(2);
    EXPECT_EQ(NewMailList().RemoveAccount(1), 1);
    EXPECT_EQ(NewMailList().RemoveFolder(99), 0);
    EXPECT_EQ(NewMail()->GetCount(), 2);
    // The three changes are ClearFolder, the first ClearAccount and RemoveAccount. The repeated
    // ClearAccount and the removal of folder 99 find nothing to do and don't call the handler.
    EXPECT_EQ(changes, 3);
    NewMailList().SetChangeHandler(nullptr);
    NewMailList().Clear();
}

// Adds nothing to the fixture; it only groups the clean-up tests under a name of their own.
class CleanUpDBTest : public SchedulerDBTest {};

TEST_F(CleanUpDBTest, oldMailGoesByItsUTCAgeWhateverTheLocalOffset) {
    // Ten hours ahead of UTC: a local "now" compared with UTC times would
    // make mail ten hours older than it is.
    vexatest::TZoneScope zone("Australia/Brisbane");
    const qint64 nowUTC = QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    // Replaces the T0 clock from SetUp with an instant given in UTC: noon there, 22:00 in
    // Brisbane.
    TDateTime::SetClockForTestingUTC(nowUTC);
    const TDateTime now = TDateTime::FromEpochMSecs(nowUTC);
    TMailAccount* account = Receiving(QStringLiteral("A"), 0);
    account->CreateDefaultFolders();
    account->CreateSpamFolder();
    account->CreateArchiveFolder();
    // Spam takes its limit from the account; the other folders below have their own number of
    // days.
    account->SetSpamDeleteDays(10);
    const qint64 inbox = account->GetSpecialFolders(mftInbox);
    const qint64 deleted = account->GetSpecialFolders(mftDeletedItems);
    const qint64 spam = account->GetSpecialFolders(mftSpam);
    const qint64 archive = account->GetSpecialFolders(mftArchive);
    const qint64 sent = account->GetSpecialFolders(mftSentItems);
    // Stored days carry the archive choice in their sign.
    account->FindFolder(deleted)->SetDeleteDays(30);
    account->FindFolder(deleted)->SetAutoArchive(false);
    account->FindFolder(inbox)->SetDeleteDays(30);
    account->FindFolder(inbox)->SetAutoArchive(true);
    account->FindFolder(sent)->SetDeleteDays(20);
    account->FindFolder(sent)->SetAutoArchive(false);
    account->StoreFolders(false);
    account->Store(false);
    TMessageList list(*DB);
    // Stores the message first and then overwrites its times, as SetTimes needs the id of an
    // existing row.
    auto message = [&](qint64 Folder, TDateTime Received, TDateTime Created) {
        const qint64 id = StoredMessage(list, Folder, account->GetidAccount())->idItem();
        SetTimes(id, Received, Created);
        return id;
    };
    // Ten days is below the 20 and 30 day limits, so a message with this Created that still leaves
    // such a folder does so by its Received time.
    const TDateTime recent(now - 10);
    // Building the table also stores the messages, so they are in place before the clean-up runs.
    // The row "30 days less 5 hours" tests the offset: its age is 29 days 19 hours and it stays,
    // but ten wrongly added hours would make it 30 days 5 hours and delete it.
    struct Case {
        const char* What;
        qint64 Message;
        qint64 Folder; // afterwards; 0: deleted
    } cases[] = {
        {"31 days in Deleted Items", message(deleted, TDateTime(now - 31), recent), 0},
        {"29 days in Deleted Items", message(deleted, TDateTime(now - 29), recent), deleted},
        {"30 days less 5 hours", message(deleted, TDateTime(now - 30 + 5.0 / 24), recent), deleted},
        {"no receive time, created 31 days ago", message(deleted, TDateTime(), TDateTime(now - 31)), 0},
        {"received in 1899, created 31 days ago", message(deleted, TDateTime(1), TDateTime(now - 31)), 0},
        {"no receive time, created recently", message(deleted, TDateTime(), recent), deleted},
        {"31 days in the Inbox with AutoArchive", message(inbox, TDateTime(now - 31), recent), archive},
        {"29 days in the Inbox", message(inbox, TDateTime(now - 29), recent), inbox},
        {"25 days in Sent Items, kept 20", message(sent, TDateTime(now - 25), recent), deleted},
        {"11 days in Spam", message(spam, TDateTime(now - 11), recent), deleted},
        {"9 days in Spam", message(spam, TDateTime(now - 9), recent), spam},
    };
    CleanUpOldMail();
    for (const Case& c : cases) {
        const bool exists =
            DB->ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idMessage=:P0"), c.Message) > 0;
        if (c.Folder == 0)
            EXPECT_FALSE(exists) << c.What;
        else
            EXPECT_EQ(exists ? FolderOf(c.Message) : 0, c.Folder) << c.What;
    }
    // The order of the syncs is not part of the contract, so both lists are sorted. A move syncs
    // source and target: Inbox with Archive, Sent Items with Deleted Items, Spam with Deleted
    // Items. Deleting for good adds Deleted Items once more, seven in all.
    std::sort(Synced.begin(), Synced.end());
    std::vector<qint64> expected = {inbox, archive, sent, deleted, spam, deleted, deleted};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Synced, expected);

    // A locked database is left alone.
    Synced.clear();
    // The first run has already removed what was due. This message, 40 days old against a limit of
    // 30, gives the second run something to do, so an empty Synced shows that the lock held it
    // back.
    message(deleted, TDateTime(now - 40), recent);
    Program->SetLocked(true);
    CleanUpOldMail();
    Program->SetLocked(false);
    EXPECT_TRUE(Synced.empty());
}

} // namespace
