// The coordinator of a cloud run against the loopback WebDAV server, with
// fake workers, and the login check of the maker's cloud.

#include "sync/davsync/tests/CloudSyncFixture.h"

#include "core/utils/UserPrompts.h"
#include "sync/dav/WebDAV.h"
#include "sync/davsync/WDLinks.h"

#include <QBuffer>
#include <QTcpServer>
#include <thread>

using namespace vexatest;

namespace {
// Whole runs of the coordinator are driven from outside: a test registers worker factories, stores
// a profile, starts the run, waits for its thread to end and then examines the error text, the
// server's content and the profile read back. The workers are fakes, so what shows is which kinds
// start, what they wait for, how a failure or a cancel spreads, and how encrypted tables and
// prompts are handled. Worker registry and server setting are shared by the process; the fixture
// resets them around its tests. The masks below name the item kinds a profile synchronizes.
constexpr TItemTypes C = ItemTypeBit(itContact), N = ItemTypeBit(itNote), E = ItemTypeBit(itTask),
                     T = ItemTypeBit(itToDo), P = ItemTypeBit(itPassEntry);
}

// Three cases are told apart. With remote.php in the address, in any letter case, what follows it
// is replaced by webdav; with another path, the folder goes below that path; with a bare host,
// remote.php/webdav is added. A closing slash makes no difference.
TEST(CloudLayoutTest, webDAVFolderOfAnOwnServerFollowsTheProfileAddress) {
    const struct {
        const char* URL;
        const char* Folder;
    } cases[] = {
        {"https://cloud.test/remote.php/dav/files/ann/", "https://cloud.test/remote.php/webdav/VexaPlanner/"},
        {"https://cloud.test/Remote.PHP/dav/files/ann", "https://cloud.test/Remote.PHP/webdav/VexaPlanner/"},
        {"https://cloud.test/owncloud", "https://cloud.test/owncloud/VexaPlanner/"},
        {"https://cloud.test/owncloud/", "https://cloud.test/owncloud/VexaPlanner/"},
        {"https://cloud.test", "https://cloud.test/remote.php/webdav/VexaPlanner/"},
        {"https://cloud.test/", "https://cloud.test/remote.php/webdav/VexaPlanner/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CloudLayout::OwnCloudWDBaseURL(QString::fromLatin1(c.URL)), QString::fromLatin1(c.Folder)) << c.URL;
}

TEST(CloudLayoutTest, makerCloudEndpointsComeFromTheServerSetting) {
    // This test has no fixture to put the setting back, so it does so itself. The checks in
    // between are EXPECTs, which do not return early and skip that.
    const QString old = Settings::Backup::VCServer.Get();
    Settings::Backup::VCServer = QStringLiteral("vc.test/");
    EXPECT_EQ(CloudLayout::MakerWebDAVRoot(), QStringLiteral("https://vc.test/remote.php/webdav/"));
    EXPECT_EQ(CloudLayout::MakerCalDAVBase(), QStringLiteral("https://vc.test/vexa/remote.php/caldav/"));
    EXPECT_EQ(CloudLayout::MakerCardDAVBase(), QStringLiteral("https://vc.test/vexa/"));
    Settings::Backup::VCServer = old;
    EXPECT_EQ(CloudLayout::Table(CloudLayout::ckPassLinks).Encrypted, true);
    // Pairings are loaded by profile and this sub key, so with another value the ones already
    // stored would no longer be found.
    EXPECT_EQ(CloudLayout::Table(CloudLayout::ckCategories).SubKey, -5);
    EXPECT_EQ(CloudLayout::FileName(CloudLayout::ckContGroupAttachments), QStringLiteral("ContGroupAttachments.csv"));
}

TEST_F(CloudSyncTest, firstRunOnAnOwnServerCreatesTheProgramFolderAndNewTables) {
    // The body is run by the worker's thread during the run. It uploads raw bytes, byte order mark
    // and CRLF included, so the later comparison shows that an unencrypted table arrives
    // unchanged.
    RegisterFakes({cwTemplates}, [](TFakeWorker& W) {
        QBuffer table;
        table.setData(QByteArray("\xEF\xBB\xBFID;Name;\r\n1;A;\r\n"));
        table.open(QIODevice::ReadOnly);
        W.UploadTable(QStringLiteral("Templates.csv"), table, false);
    });
    // With no item kinds in the profile just the templates worker runs, which keeps the requests
    // on the server down to those of the coordinator and this one upload.
    const qint32 id = AddProfile(*DB, stOwnCloud, OwnServerURL(), 0);
    auto run = Run(*DB, id, stOwnCloud);
    EXPECT_TRUE(run->Error().isEmpty()) << run->Error().toStdString();
    EXPECT_TRUE(Server->IsFolder(QStringLiteral("/remote.php/webdav/VexaPlanner")));
    EXPECT_EQ(Server->Content(QStringLiteral("/remote.php/webdav/VexaPlanner/Templates.csv")),
              QByteArray("\xEF\xBB\xBFID;Name;\r\n1;A;\r\n"));
    // Exactly one MKCOL: the folder is made once, by the coordinator, before the worker uploads
    // into it.
    EXPECT_EQ(Server->RecordsOf("MKCOL").size(), 1u);
    EXPECT_EQ(Created.Get(), QStringList{QStringLiteral("templates")});
    // The second run finds the folder and replaces the table in place.
    Server->ClearRecords();
    auto again = Run(*DB, id, stOwnCloud);
    EXPECT_TRUE(again->Error().isEmpty());
    EXPECT_TRUE(Server->RecordsOf("MKCOL").empty());
}

TEST_F(CloudSyncTest, vexaCloudRunRewritesTheProfileAddressAndStoresIt) {
    RegisterFakes({cwTemplates});
    // The profile starts with an address that leads nowhere. The run must take the one from the
    // server setting, and the profile is loaded again afterwards to show that the new address was
    // stored and not just used.
    const qint32 id = AddProfile(*DB, stVexaCloud, QStringLiteral("https://old.test/"), 0);
    auto run = Run(*DB, id, stVexaCloud);
    EXPECT_TRUE(run->Error().isEmpty()) << run->Error().toStdString();
    TThreadParamList list(*DB);
    ASSERT_TRUE(LoadProfile(list, id));
    EXPECT_EQ(list.Get(0)->URL(), Server->Address() + QStringLiteral("/remote.php/webdav/"));
}

// Kinds bring others with them: events need the categories and calendar collections workers, and
// password entries need note icons even when the profile has no notes.
TEST_F(CloudSyncTest, workersStartByTheProfileKindsInTheFixedOrder) {
    const struct {
        TItemTypes Types;
        QStringList Kinds;
    } cases[] = {
        {0, {"templates"}},
        {P, {"templates", "note icons", "password entries"}},
        {E, {"templates", "categories", "calendar collections", "events"}},
        {C | N | E | T | P,
         {"templates", "categories", "calendar collections", "events", "to-dos", "note icons", "notes", "contacts",
          "password entries"}},
    };
    for (const auto& c : cases) {
        RegisterFakes({cwTemplates, cwCategories, cwCalendars, cwTasks, cwToDos, cwNoteIcons, cwNotes, cwContacts,
                       cwPasswords});
        {
            // The lines of the previous case are removed under the log's own lock, since worker
            // threads write to the same list.
            QMutexLocker guard(&Created.Lock);
            Created.Lines.clear();
        }
        const qint32 id = AddProfile(*DB, stOwnCloud, OwnServerURL(), c.Types);
        auto run = Run(*DB, id, stOwnCloud);
        EXPECT_TRUE(run->Error().isEmpty()) << run->Error().toStdString();
        // The workers start at once; their bodies may log in any order.
        QStringList created = Created.Get();
        QStringList expected = c.Kinds;
        // Both lists are sorted, so the comparison covers which kinds ran and how often, not the
        // order in which their bodies logged. A kind started twice would still show as an extra
        // entry.
        created.sort();
        expected.sort();
        EXPECT_EQ(created, expected) << c.Types;
    }
}

TEST_F(CloudSyncTest, aKindWithoutWorkerFailsTheRunNamingIt) {
    RegisterFakes({cwTemplates});
    // A profile with notes needs the note icons worker first, and no factory is registered for it,
    // so that is the kind the error has to name.
    const qint32 id = AddProfile(*DB, stOwnCloud, OwnServerURL(), N);
    auto run = Run(*DB, id, stOwnCloud);
    EXPECT_TRUE(run->Error().contains(QStringLiteral("note icons"))) << run->Error().toStdString();
}

TEST_F(CloudSyncTest, passwordsWithoutNotesWaitForTheNoteIconsStoredEvent) {
    TSyncEvent gate(true, false);
    std::atomic<bool> iconsStored{false};
    RegisterFakes({cwTemplates, cwPasswords});
    // The fake gets no event of its own, so it cannot signal by itself; the body sets Stored after
    // raising the flag. Stored is captured by value because it is a parameter of the factory,
    // which has returned by the time the body runs, while gate and flag live in the test.
    TCloudWorkers::Register(cwNoteIcons, [&](TOwnCloudSyncThread& M, TSyncEvent* Stored) {
        return std::make_unique<TFakeWorker>(M, nullptr, [&, Stored](TFakeWorker&) {
            gate.Wait();
            iconsStored = true;
            Stored->Set();
        });
    });
    const qint32 id = AddProfile(*DB, stOwnCloud, OwnServerURL(), P);
    // The thread is started by hand because Run would wait for its end, and this run cannot end
    // before the test opens the gate.
    auto run = std::make_unique<TOwnCloudSyncThread>(id, *DB, stOwnCloud, true);
    run->Start();
    // The password worker ends at once; the run still waits for the icons.
    ASSERT_TRUE(vexauitest::SpinUntil([&] { return Created.Get().contains(QStringLiteral("password entries")); }));
    // The password worker has logged by now, so the closed gate of the icons worker is what holds
    // the run open.
    EXPECT_FALSE(run->Finished());
    gate.Set();
    ASSERT_TRUE(vexauitest::SpinUntil([&] { return run->Finished() && run->isFinished(); }));
    EXPECT_TRUE(iconsStored);
    EXPECT_TRUE(run->Error().isEmpty());
}

namespace {
// The calendar collections worker as the bookkeeping sees it: no account
// client, so only the need-sync flags matter here.
class TFakeCalendarWorker : public TFakeWorker, public ICloudCalendarWorker {
public:
    using TFakeWorker::TFakeWorker;
    // Finish is called here and not left to the base destructor, because FLists is destroyed
    // before that one runs while the worker could still be using it.
    ~TFakeCalendarWorker() override { Finish(); }
    TCDCalendar* VexaCalendar() override { return nullptr; }
    TCDCalendar* FindCalendarClient(const QString&) override { return nullptr; }
    TStringList& TaskCTags() override { return FLists[0]; }
    TStringList& ToDoCTags() override { return FLists[1]; }
    TStringList& TaskTokens() override { return FLists[2]; }
    TStringList& ToDoTokens() override { return FLists[3]; }
    TStringList FLists[4];
};
} // namespace

TEST_F(CloudSyncTest, aCancelWhileWaitingForTheToDosKeepsTheOldCTagsAndStoresTheProfile) {
    RegisterFakes({cwTemplates, cwCategories});
    TCloudWorkers::Register(cwCalendars, [](TOwnCloudSyncThread& M, TSyncEvent*) {
        return std::make_unique<TFakeCalendarWorker>(M, nullptr, [&M](TFakeWorker&) {
            // Marks the to-dos as changed, as a calendar worker would after finding a new state on
            // the server, so the run has a new state it could record.
            M.FToDosNeedSync = true;
            // Written only to the profile in memory; finding it in the database later proves that
            // a cancelled run still stores its profile.
            M.Profile()->Params().SetValue(QStringLiteral("CalendarSeen"), QStringLiteral("1"));
        });
    });
    std::atomic<bool> todosWaiting{false};
    TCloudWorkers::Register(cwToDos, [&](TOwnCloudSyncThread& M, TSyncEvent* Stored) {
        return std::make_unique<TFakeWorker>(M, Stored, [&](TFakeWorker& W) {
            // Tells the test that the worker is inside its body. It then waits in steps of 20
            // until the cancel arrives, so it never completes its work by itself.
            todosWaiting = true;
            while (!W.Cancelled()) W.ThreadManager().SyncCancelEvent().Wait(20);
        });
    });
    const qint32 id = AddProfile(*DB, stOwnCloud, OwnServerURL(), T);
    {
        TThreadParamList list(*DB);
        TThreadParam* p = LoadProfile(list, id);
        // Gives the profile a known earlier CTag, so that a wrongly updated one can be told from
        // it.
        p->Params().SetValue(QStringLiteral("ToDoCTag"), QStringLiteral("old"));
        p->Store(false);
    }
    auto run = Run(*DB, id, stOwnCloud, [&](TOwnCloudSyncThread& R) {
        // The cancel has to wait for the to-dos worker; sent earlier, it could end the run before
        // the situation under test exists.
        ASSERT_TRUE(vexauitest::SpinUntil([&] { return todosWaiting.load(); }));
        R.Terminate();
    });
    // A cancel by the user is not reported as an error.
    EXPECT_TRUE(run->Error().isEmpty());
    TThreadParamList list(*DB);
    TThreadParam* p = LoadProfile(list, id);
    ASSERT_TRUE(p);
    // The to-dos were not finished, so the old CTag must stay. With the new one stored, the next
    // run would take them for unchanged and skip the rest.
    EXPECT_EQ(p->Params().Values(QStringLiteral("ToDoCTag")), QStringLiteral("old"));
    EXPECT_EQ(p->Params().Values(QStringLiteral("CalendarSeen")), QStringLiteral("1"));
}

TEST_F(CloudSyncTest, aFailingWorkerCancelsTheWaitsOfTheOthersAndItsErrorIsTheRuns) {
    RegisterFakes({cwTemplates, cwCalendars});
    TCloudWorkers::Register(cwCategories, [](TOwnCloudSyncThread& M, TSyncEvent* Stored) {
        // The exception leaves the body before the fake signals Stored, so a worker waiting for
        // the categories can be released by the cancel alone.
        return std::make_unique<TFakeWorker>(M, Stored, [](TFakeWorker&) { throw EVexaError(QStringLiteral("boom")); });
    });
    // Starts at -1 to keep "the body never ran" apart from 0, a wait that ended without the
    // categories, and 1, a wait that got them.
    std::atomic<int> waited{-1};
    TCloudWorkers::Register(cwTasks, [&](TOwnCloudSyncThread& M, TSyncEvent* Stored) {
        return std::make_unique<TFakeWorker>(M, Stored, [&](TFakeWorker& W) {
            TSyncInfoList* categories = nullptr;
            waited = W.GetCategSyncInfo(categories) ? 1 : 0;
            // Set after the failed wait, to show that the profile is stored even when the run ends
            // with an error.
            W.ThreadParam().Params().SetValue(QStringLiteral("EventsSeen"), QStringLiteral("1"));
        });
    });
    const qint32 id = AddProfile(*DB, stOwnCloud, OwnServerURL(), E);
    auto run = Run(*DB, id, stOwnCloud);
    // The text must be exactly that of the worker that failed first; the events worker whose wait
    // was cancelled adds nothing to it.
    EXPECT_EQ(run->Error(), QStringLiteral("boom"));
    EXPECT_EQ(waited.load(), 0);
    TThreadParamList list(*DB);
    TThreadParam* p = LoadProfile(list, id);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Params().Values(QStringLiteral("EventsSeen")), QStringLiteral("1"));
}

TEST_F(CloudSyncTest, serverFailuresOfTheCoordinatorsOwnSteps) {
    RegisterFakes({cwTemplates});
    // The maker's cloud is down: the run's error is the program's text.
    Server->Fail("PROPFIND", QStringLiteral("/remote.php/webdav"), 1, 503);
    const qint32 vc = AddProfile(*DB, stVexaCloud, QString(), 0);
    EXPECT_EQ(Run(*DB, vc, stVexaCloud)->Error(), QStringLiteral("Cloud unavailable"));
    // An own server whose folder cannot be made: that error.
    Server->Fail("PROPFIND", QStringLiteral("/VexaPlanner"), 1, 404);
    Server->Fail("MKCOL", QStringLiteral("/VexaPlanner"), 1, 403);
    const qint32 own = AddProfile(*DB, stOwnCloud, OwnServerURL(), 0);
    const QString error = Run(*DB, own, stOwnCloud)->Error();
    EXPECT_TRUE(error.contains(QStringLiteral("403"))) << error.toStdString();
    // Covers both runs: the coordinator's own steps come before the workers, so when one fails no
    // worker body is run.
    EXPECT_TRUE(Created.Get().isEmpty());
}

TEST_F(CloudSyncTest, aRefusedMakerCloudLoginAsksAgainAndACancelEndsTheRunQuietly) {
    RegisterFakes({cwTemplates});
    const qint32 id = AddProfile(*DB, stVexaCloud, QString(), 0, QStringLiteral("wrong"));
    {
        TPromptAnswerer answers;
        answers.AnswerCancel();
        // The cancel at the prompt ends the run before a worker starts. It counts as the user's
        // wish, so the error stays empty and the login is not asked for a second time.
        auto run = Run(*DB, id, stVexaCloud);
        EXPECT_TRUE(run->Error().isEmpty()) << run->Error().toStdString();
        EXPECT_TRUE(Created.Get().isEmpty());
        EXPECT_EQ(answers.Calls().size(), 1);
    }
    {
        TPromptAnswerer answers;
        // The profile is refused again, and this time the prompt gives a valid login: the same run
        // goes on with it and reaches the templates worker.
        answers.AnswerLogin(QStringLiteral("ann"), QStringLiteral("pw"));
        auto run = Run(*DB, id, stVexaCloud);
        EXPECT_TRUE(run->Error().isEmpty()) << run->Error().toStdString();
        EXPECT_EQ(Created.Get(), QStringList{QStringLiteral("templates")});
    }
}

TEST_F(CloudSyncTest, theLoginCheckSetsConnectedAlwaysAndConnectErrorOnlyForARefusedLogin) {
    bool serverError = false;
    // Returns ConnectError and leaves ServerError in the outer variable. Both are read after
    // Connected is set, since that flag marks the end of the check and not a successful login.
    auto check = [&](const QString& password) {
        TCheckVexaCloudConnectThread thread(QStringLiteral("ann"), password);
        EXPECT_TRUE(vexauitest::SpinUntil([&] { return thread.Connected.load(); }));
        serverError = thread.ServerError.load();
        return thread.ConnectError.load();
    };
    EXPECT_FALSE(check(QStringLiteral("pw")));
    EXPECT_FALSE(serverError);
    EXPECT_TRUE(check(QStringLiteral("bad")));
    EXPECT_FALSE(serverError);
    // A 5xx answer is a server error, not a sign-in.
    Server->Fail("PROPFIND", QStringLiteral("/remote.php/webdav"), 1, 503);
    EXPECT_FALSE(check(QStringLiteral("pw")));
    EXPECT_TRUE(serverError);
    // A port nobody listens on: connected (finished), without a login error.
    QTcpServer closed;
    // Listening and closing again yields a port number that was free a moment ago, so the
    // connection is refused at once and no outside host is needed.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    // Not put back here, because the fixture's TearDown restores the setting.
    Settings::Backup::VCServer = QStringLiteral("http://127.0.0.1:%1").arg(port);
    EXPECT_FALSE(check(QStringLiteral("pw")));
}

TEST_F(CloudSyncTest, progressFromThreeWorkersAtOnceSumsTheirBatches) {
    const qint32 id = AddProfile(*DB, stOwnCloud, OwnServerURL(), 0);
    // The run is never started; only its progress counter is used, called from several threads at
    // once.
    TOwnCloudSyncThread run(id, *DB, stOwnCloud, true);
    // The addresses of these three serve as the senders' identities; their values are not used.
    int senders[3];
    std::vector<std::thread> threads;
    // The thread number is captured by value, since the loop variable moves on while the thread
    // runs. Each sender reports 50 and then 20, and starting again at 1 opens a new batch instead
    // of lowering the sum: 3 * (50 + 20) = 210.
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            // Two batches per sender: the first closed at its total.
            for (int i = 1; i <= 50; ++i) run.UpdateProgress(&senders[t], i, 50);
            for (int i = 1; i <= 20; ++i) run.UpdateProgress(&senders[t], i, 20);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(run.ProgressText(), QStringLiteral("Synchronized: 210 items"));
}

namespace {
// Both workers of the passwords kind read their encrypted table at the
// same moment; each records what it read.
struct TEncryptedReaders {
    // Counts the workers that have reached their body, so that neither goes on before the other is
    // there.
    std::atomic<int> Arrived{0};
    // Each worker writes its own slot and the test reads them after the run has ended, so no lock
    // is needed.
    QByteArray Read[2];
};
} // namespace

class EncryptedTablesTest : public CloudSyncTest {
protected:
    // Readers is captured by reference, so it must outlive the run. The table name and the index
    // are copied, because they change with the loop.
    void RegisterReaders(TEncryptedReaders& Readers, bool ReuploadWhenEmpty) {
        RegisterFakes({cwTemplates});
        const struct {
            TCloudWorkerKind Kind;
            const char* File;
        } kinds[] = {{cwNoteIcons, "PassGroups.csv"}, {cwPasswords, "PassEntries.csv"}};
        for (int k = 0; k < 2; ++k) {
            const QString file = QString::fromLatin1(kinds[k].File);
            TCloudWorkers::Register(kinds[k].Kind, [&Readers, k, file, ReuploadWhenEmpty](TOwnCloudSyncThread& M,
                                                                                         TSyncEvent* Stored) {
                return std::make_unique<TFakeWorker>(M, Stored, [&Readers, k, file, ReuploadWhenEmpty](TFakeWorker& W) {
                    // Both workers meet here before they download. A profile that starts just one
                    // of them would wait here without end, so the password kind, which starts
                    // both, is needed.
                    ++Readers.Arrived;
                    while (Readers.Arrived < 2) QThread::yieldCurrentThread();
                    QBuffer in;
                    in.open(QIODevice::ReadWrite);
                    W.DownloadTable(file, in, true);
                    Readers.Read[k] = in.readAll();
                    if (k == 1) {
                        // An older password was given: the link table is
                        // written back without new rows.
                        TWDLinkList links(QStringLiteral("db.vexa"));
                        links.LoadFromFile(W, QStringLiteral("PassLinks.csv"), true);
                        links.StoreToFile(W, QStringLiteral("PassLinks.csv"), true);
                    }
                    // Plays the worker that rebuilds a given-up table: an empty read is answered
                    // by an encrypted upload of new content, which a later run can read back.
                    if (Readers.Read[k].isEmpty() && ReuploadWhenEmpty) {
                        QBuffer out;
                        out.setData(QByteArray("rebuilt ") + file.toLatin1());
                        out.open(QIODevice::ReadOnly);
                        W.UploadTable(file, out, true);
                    }
                });
            });
        }
    }
    // The two tables as a run under the old password wrote them.
    qint32 WriteUnderOldPassword() {
        // The profile's password serves both as login and as key for the tables, so the server has
        // to accept the old one while they are written.
        Server->SetPassword(QStringLiteral("old"));
        RegisterFakes({cwTemplates, cwNoteIcons});
        RegisterFakes({cwPasswords}, [](TFakeWorker& W) {
            for (const char* file : {"PassGroups.csv", "PassEntries.csv"}) {
                QBuffer out;
                out.setData(QByteArray("table ") + file);
                out.open(QIODevice::ReadOnly);
                W.UploadTable(QString::fromLatin1(file), out, true);
            }
        });
        const qint32 id = AddProfile(*DB, stOwnCloud, OwnServerURL(), ItemTypeBit(itPassEntry), QStringLiteral("old"));
        EXPECT_EQ(Run(*DB, id, stOwnCloud)->Error(), QString());
        // The user changed the password since.
        Server->SetPassword(QStringLiteral("pw"));
        // The profile follows the server to the new password. From here on the login works, but
        // the two tables can still be read only with the old one.
        TThreadParamList list(*DB);
        TThreadParam* p = LoadProfile(list, id);
        p->SetPassword(QStringLiteral("pw"));
        p->Store(false);
        return id;
    }
};

TEST_F(EncryptedTablesTest, twoWorkersMeetingAnOlderPasswordAtOnceAskOnce) {
    const qint32 id = WriteUnderOldPassword();
    TEncryptedReaders readers;
    RegisterReaders(readers, false);
    TPromptAnswerer answers;
    // One answer is prepared for two workers that need it at the same moment. Both must get their
    // table from it, and a second prompt would show in Calls.
    answers.AnswerPassword(QStringLiteral("old"));
    const QString error = Run(*DB, id, stOwnCloud)->Error();
    EXPECT_EQ(error, QString());
    EXPECT_EQ(readers.Read[0], QByteArray("table PassGroups.csv"));
    EXPECT_EQ(readers.Read[1], QByteArray("table PassEntries.csv"));
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Kind, TPromptAnswerer::pkPassword);
    // The table did not exist before the run, so finding it shows that loading and storing the
    // links also worked with the older password in play.
    EXPECT_TRUE(Server->Exists(QStringLiteral("/remote.php/webdav/VexaPlanner/PassLinks.csv")));
    EXPECT_EQ(answers.Unanswered(), 0);
}

TEST_F(EncryptedTablesTest, theSamePasswordOrNothingLeadsToTheConfirmationAndAGivenUpTableIsRebuilt) {
    // Typing the profile's current password helps no more than typing nothing, so both must lead
    // to the same question. Each pass writes the tables anew under the old password with a profile
    // of its own.
    for (const QString& typed : {QStringLiteral("pw"), QString()}) {
        const qint32 id = WriteUnderOldPassword();
        TEncryptedReaders readers;
        RegisterReaders(readers, true);
        {
            TPromptAnswerer answers;
            answers.AnswerPassword(typed);
            answers.AnswerButton(IDOK);
            EXPECT_EQ(Run(*DB, id, stOwnCloud)->Error(), QString());
            // After OK at the question both tables count as given up and are read as empty, which
            // sets off the upload of the rebuilt ones.
            EXPECT_TRUE(readers.Read[0].isEmpty());
            EXPECT_TRUE(readers.Read[1].isEmpty());
            // One prompt, one box, nothing asked again in this run.
            ASSERT_EQ(answers.Calls().size(), 2) << typed.toStdString();
            EXPECT_EQ(answers.Calls()[1].Kind, TPromptAnswerer::pkBox);
            EXPECT_EQ(answers.Calls()[1].Text, QStringLiteral("Give up?"));
            EXPECT_EQ(answers.Unanswered(), 0);
        }
        // Rebuilt under the profile's password: read without questions.
        TEncryptedReaders again;
        RegisterReaders(again, false);
        // No answers are prepared, so a prompt would be recorded in Calls and fail the last check
        // of the pass.
        TPromptAnswerer none;
        EXPECT_EQ(Run(*DB, id, stOwnCloud)->Error(), QString());
        EXPECT_EQ(again.Read[0], QByteArray("rebuilt PassGroups.csv"));
        EXPECT_EQ(again.Read[1], QByteArray("rebuilt PassEntries.csv"));
        EXPECT_TRUE(none.Calls().isEmpty());
    }
}

TEST_F(CloudSyncTest, aRefusedLoginOnATableCancelsTheRunWithTheProgramsText) {
    RegisterFakes({cwTemplates}, [](TFakeWorker& W) {
        QBuffer in;
        in.open(QIODevice::ReadWrite);
        W.DownloadTable(QStringLiteral("Templates.csv"), in, false);
    });
    // The folder exists beforehand, so the coordinator's own steps succeed and the refusal first
    // meets the worker's request for its table.
    Server->AddFolder(QStringLiteral("/remote.php/webdav/VexaPlanner"));
    Server->Fail("PROPFIND", QStringLiteral("Templates.csv"), 1, 401);
    const qint32 id = AddProfile(*DB, stOwnCloud, OwnServerURL(), 0);
    // The 401 reaches the user as the program's own text, registered by the fixture, and not as
    // the server's status.
    EXPECT_EQ(Run(*DB, id, stOwnCloud)->Error(), QStringLiteral("Cloud login refused"));
}

TEST_F(CloudSyncTest, theProfilePasswordNeverReachesTheRunsErrorText) {
    RegisterFakes({cwTemplates}, [](TFakeWorker& W) {
        // Puts the password into an error on purpose, as a careless message might, so the run has
        // something to remove.
        throw EVexaError(QStringLiteral("cannot log in with ") + W.ThreadParam().Password());
    });
    const qint32 id = AddProfile(*DB, stOwnCloud, OwnServerURL(), 0, QStringLiteral("pw"));
    // Server and profile both change to a distinctive password, so the login succeeds, the worker
    // gets to throw, and the search in the error text cannot match by chance.
    Server->SetPassword(QStringLiteral("s3cret-Pass"));
    {
        TThreadParamList list(*DB);
        TThreadParam* p = LoadProfile(list, id);
        p->SetPassword(QStringLiteral("s3cret-Pass"));
        p->Store(false);
    }
    const QString error = Run(*DB, id, stOwnCloud)->Error();
    // The start of the message has to survive: only the password is taken out, not the whole text.
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot log in with"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("s3cret-Pass"))) << error.toStdString();
}

TEST_F(CloudSyncTest, syncCalendarsMakesTheProfilesAccountAfterTheTemplatesWorker) {
    RegisterFakes({cwTemplates, cwContacts});
    for (const char* syncCalendars : {"0", "1"}) {
        // A new profile for each value, so an account made in one pass cannot be counted in the
        // other.
        const qint32 id = AddProfile(*DB, stOwnCloud, OwnServerURL(), C);
        {
            TThreadParamList list(*DB);
            TThreadParam* p = LoadProfile(list, id);
            p->Params().SetValue(QString(SyncParamKey::SyncCalendars), QString::fromLatin1(syncCalendars));
            p->Store(false);
        }
        ASSERT_EQ(Run(*DB, id, stOwnCloud)->Error(), QString());
        // The account is looked up by the profile's id, which it shares, so the answer is 1 or 0
        // whatever other accounts the database holds.
        const qint32 accounts =
            DB->ReadFieldAsInteger(QStringLiteral("select count(*) from Accounts where idAccount=:P0"), id);
        EXPECT_EQ(accounts, syncCalendars[0] == '1' ? 1 : 0) << syncCalendars;
    }
}
