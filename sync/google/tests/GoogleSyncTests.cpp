// The whole Google run against the loopback Google service and an embedded
// program database: the sign-in, the kinds in their order, the conflicts
// of each kind, the tokens written back (also after a cancel), the
// sign-in error, and the edge cases of the run's profile.

#include "core/db/DB.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/Calendar.h"
#include "core/items/Contact.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/PassEntry.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/platform/SecretStore.h"
#include "core/settings/Folders.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "mail/transfer/MailOAuth.h"
#include "sync/framework/SyncAdapters.h"
#include "sync/google/GoogleEventSync.h"
#include "sync/google/GoogleSync.h"
#include "testing/GoogleDriveServer.h"
#include "testing/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QDateTime>
#include <QThread>

namespace googlesynctest {

using namespace GoogleSync;
using vexatest::GoogleDriveServer;

QString GoogleTime(int Days, int Hour) {
    const QDateTime t(QDate::currentDate().addDays(Days), QTime(Hour, 0));
    return t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate);
}

QJsonObject GoogleEvent(const QString& Title, int Days, int Hour) {
    return QJsonObject{{"summary", Title},
                       {"start", QJsonObject{{"dateTime", GoogleTime(Days, Hour)}}},
                       {"end", QJsonObject{{"dateTime", GoogleTime(Days, Hour + 1)}}},
                       {"updated", "2020-01-01T00:00:00.000Z"}};
}

class GoogleRunTest : public vexatest::SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        TSecretStore::ResetForTests(Secrets.Path());
        FSavedLogs = LogsDir;
        LogsDir = Logs.Path() + u'/';
        namespace C = Settings::CloudApps;
        for (TTextSetting* s : {&C::GoogleAuthURL, &C::GoogleDriveURL, &C::GoogleCalendarURL, &C::GoogleTasksURL,
                                &C::GooglePeopleURL})
            s->Set(Server.URL());
        C::GoogleDriveDownloadOrigins.Set(QString());
        C::GoogleClientID.Set(QStringLiteral("drive-client"));
        C::GoogleClientSecret.Set(QStringLiteral("drive-secret"));
        Settings::Sync::FullLogs.Set(true);
        Settings::Sync::ConflictReplace.Set(false);
        SetLangTexts({{1208, QStringLiteral("Item|%s")}, {1201, QStringLiteral("Choose")}});
        Params = std::make_unique<TThreadParamList>(*DB);
        Profile = Params->AddNew();
        Profile->SetSyncType(stGoogle);
        Profile->SetName(QStringLiteral("Google"));
        Profile->SetDirection(sd2Way);
        Profile->Params().SetValue(QStringLiteral("RefreshToken"), QStringLiteral("1//refresh-0"));
        Profile->Store(false);
    }
    void TearDown() override {
        Profile = nullptr;
        Params.reset();
        ClearLangTexts();
        namespace C = Settings::CloudApps;
        for (TTextSetting* s : {&C::GoogleAuthURL, &C::GoogleDriveURL, &C::GoogleCalendarURL, &C::GoogleTasksURL,
                                &C::GooglePeopleURL, &C::GoogleDriveDownloadOrigins, &C::GoogleClientID,
                                &C::GoogleClientSecret})
            s->Reset();
        Settings::Sync::FullLogs.Reset();
        Settings::Sync::ConflictReplace.Reset();
        LogsDir = FSavedLogs;
        TSecretStore::ResetForTests();
        SchemaTest::TearDown();
    }

    void Select(std::initializer_list<TItemType> Types) {
        TItemTypes bits = 0;
        for (TItemType t : Types) bits |= ItemTypeBit(t);
        Profile->SetItemTypes(bits);
        Profile->Store(false);
    }
    // The profile as the next run loads it.
    QString Stored(const QString& Key) {
        TThreadParamList list(*DB);
        list.Load(Profile->idThreadParam());
        return list.Count() ? list.Get(0)->Params().Values(Key) : QString();
    }
    int Count(const QString& SQL) { return DB->ReadFieldAsInteger(SQL); }
    int Pairs(qint32 Kind) {
        return DB->ReadFieldAsInteger(QStringLiteral("select count(*) from SyncInfo where idDevice=%1 and idDatabase=%2")
                                          .arg(Profile->idThreadParam())
                                          .arg(Kind));
    }

    struct TResult {
        QString Error;
        bool TokenError = false;
        QByteArray Log;
        QStringList Points;
        int Conflicts = 0;
        int SignIns = 0;
    };
    // One run with a log of the test's own (the run writes into the
    // thread's log), the conflicts answered by Choose (unset: Cancel).
    TResult Run(const std::function<bool(const QString&)>& Cancel = {},
                const std::function<void(std::vector<::TSyncItems>&)>& Choose = {}) {
        TResult r;
        TGoogleRunUser user;
        user.SignIn = [&](TThreadParam& P) {
            ++r.SignIns;
            QString access, refresh;
            if (!SignInCode.isEmpty() && GoogleGetTokens(SignInCode, access, refresh)) {
                P.Params().SetValue(QStringLiteral("AccessToken"), access);
                P.Params().SetValue(QStringLiteral("RefreshToken"), refresh);
            }
        };
        user.AskConflicts = [&](std::vector<::TSyncItems>& Records) {
            r.Conflicts += int(Records.size());
            if (!Choose) return false;
            Choose(Records);
            return true;
        };
        user.Pass.AskMasterPassword = [] { return QString(); };
        user.Cancelled = [&](const QString& Point) {
            r.Points << Point;
            return Cancel && Cancel(Point);
        };
        {
            TThreadLog log(QStringLiteral("GoogleSyncTest"));
            try {
                SyncGoogle(*DB, *Profile, user);
            } catch (const EGoogleTokenError& e) {
                r.TokenError = true;
                r.Error = QString::fromUtf8(e.what());
            } catch (const std::exception& e) {
                r.Error = QString::fromUtf8(e.what());
            }
            QFile file(log.FileName());
            if (file.open(QIODevice::ReadOnly)) r.Log = file.readAll();
        }
        return r;
    }

    qint64 AddEvent(const QString& Title, int Days) {
        TTaskList list(*DB);
        list.SetDefaultidAccount(1);
        TTask* t = list.AddNew();
        t->SetStartTime(TDateTime(TDateTime::Today().Value() + Days + 10 / 24.0));
        t->SetEndTime(TDateTime(TDateTime::Today().Value() + Days + 11 / 24.0));
        t->SetTitle(Title);
        list.Store(false, false);
        return t->idItem();
    }
    qint64 AddContact(const QString& First, const QString& Last) {
        TContactList list(*DB);
        list.SetDefaultidAccount(1);
        TContact* c = list.AddNew();
        c->SetidAccount(1);
        c->SetFieldByID(1, First);
        c->SetFieldByID(2, Last);
        c->SetFullName(First + u' ' + Last);
        list.Store(false);
        return c->idItem();
    }
    bool GoogleHasEvent(const QString& Title) {
        for (const auto& c : Server.Calendars())
            for (const QJsonObject& e : c.Events)
                if (e.value("summary").toString() == Title && e.value("status").toString() != u"cancelled") return true;
        return false;
    }
    QString EventTitle(qint64 ID) {
        TTaskList list(*DB);
        list.Load(QString::number(ID));
        return list.Count() ? list[0]->Title() : QString();
    }

    vexatest::TempFolder Secrets, Logs;
    QString FSavedLogs;
    GoogleDriveServer Server;
    std::unique_ptr<TThreadParamList> Params;
    TThreadParam* Profile = nullptr;
    QString SignInCode;
};

TEST_F(GoogleRunTest, aFullRunSignsInRunsEveryKindInOrderAndStoresWhatCame) {
    Profile->Params().SetValue(QStringLiteral("RefreshToken"), QString());
    Profile->Params().SetValue(QStringLiteral("MasterPass"), QStringLiteral("master"));
    Select({itTask, itToDo, itContact, itNote, itPassEntry});
    SignInCode = QStringLiteral("4/code");
    Server.SetAuthorizationCode(SignInCode, QStringLiteral("s"));
    Server.SetRotateRefreshTokens(true);
    const QString cal = Server.AddCalendar(QStringLiteral("Work"));
    Server.AddEvent(cal, GoogleEvent(QStringLiteral("From Google"), 2, 10));
    const QString list = Server.AddTaskList(QStringLiteral("Chores"));
    Server.AddTask(list, QJsonObject{{"title", "Water plants"}});
    Server.AddPerson(QJsonObject{{"names", QJsonArray{QJsonObject{{"givenName", "Ann"}, {"familyName", "Lee"}}}}});
    AddEvent(QStringLiteral("From here"), 3);
    AddContact(QStringLiteral("Bob"), QStringLiteral("Ray"));

    const TResult r = Run();
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    EXPECT_EQ(r.SignIns, 1);
    // The kinds in their order, each after the one before, then the end.
    QList<qsizetype> at;
    for (const char* line : {"Start Sync Google", "SyncTasks", "CalendarsStore", "SyncToDos", "SyncContacts",
                             "GContactsStore", "SyncNotes", "SyncPassEntries", "Sync OK"}) {
        at << r.Log.indexOf(line);
        EXPECT_GE(at.back(), 0) << line;
    }
    for (qsizetype i = 1; i < at.size(); ++i) EXPECT_LT(at[i - 1], at[i]) << i;
    EXPECT_EQ(r.Log.count("Sync OK"), 1);
    // Both sides hold both events, the task and both persons.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Tasks where Title='From Google'")), 1);
    EXPECT_TRUE(GoogleHasEvent(QStringLiteral("From here")));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ToDos where Title='Water plants'")), 1);
    EXPECT_EQ(Server.People().size(), size_t(2));
    EXPECT_GT(Pairs(EventsKindKey), 0);
    EXPECT_GT(Pairs(-2), 0);
    // A new password document, enciphered with the profile's master password.
    EXPECT_FALSE(Server.FindByTitle(QStringLiteral("Vexa_Passwords.json.encr")).ID.isEmpty());
    // The rotated refresh token is the one stored.
    EXPECT_EQ(Stored(QStringLiteral("RefreshToken")), Server.CurrentRefreshToken());
}

TEST_F(GoogleRunTest, theProfilesEdgeCases) {
    struct Case {
        const char* Name;
        std::vector<TItemType> Types;
        std::function<void()> Prepare;
        std::function<bool(const QString&)> Cancel;
        std::vector<const char*> Logged, NotLogged;
        std::function<void(const TResult&)> Check;
    };
    const Case cases[] = {
        {"only contacts", {itContact}, {}, {},
         {"SyncContacts", "GContactsStore", "Sync OK"}, {"SyncTasks", "SyncToDos", "SyncNotes", "/calendar/v3"},
         [&](const TResult&) { EXPECT_FALSE(Stored(QStringLiteral("AccessToken")).isEmpty()); }},
        {"a refresh token without access token", {itToDo}, {}, {},
         {"SyncToDos", "/o/oauth2/token", "Sync OK"}, {},
         [&](const TResult& R) {
             EXPECT_EQ(R.SignIns, 0);
             // The renewed pair is stored after the step.
             EXPECT_FALSE(Stored(QStringLiteral("AccessToken")).isEmpty());
         }},
        {"no calendars", {itTask}, {}, {},
         {"SyncTasks", "Sync OK"}, {"CalendarsStore"},
         [&](const TResult&) { EXPECT_FALSE(Stored(QStringLiteral("AccessToken")).isEmpty()); }},
        {"selected calendars logged before sorting", {itTask},
         [&] {
             Server.AddCalendar(QStringLiteral("A"));
             Profile->Params().SetValue(QStringLiteral("SelectedCalendars"), QStringLiteral("b,a"));
         },
         {}, {"SelectedCalendars b,a", "CalendarsStore", "Sync OK"}, {}, {}},
        {"a cancel in the calendar store loop", {itTask},
         [&] {
             Server.AddCalendar(QStringLiteral("A"));
             Server.AddCalendar(QStringLiteral("B"));
             Profile->Params().SetValue(QStringLiteral("NextSyncTokens"), QStringLiteral("old=token"));
         },
         [](const QString& Point) { return Point == u"CalendarsStore"; }, {"CalendarsStore"}, {"Sync OK", "SyncToDos"},
         [&](const TResult& R) {
             EXPECT_EQ(R.Points.count(QStringLiteral("CalendarsStore")), 1);
             EXPECT_EQ(Stored(QStringLiteral("NextSyncTokens")), QStringLiteral("old=token"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Profile->Params().SetValue(QStringLiteral("AccessToken"), QString());
        Profile->Params().SetValue(QStringLiteral("RefreshToken"), Server.CurrentRefreshToken());
        Profile->Params().SetValue(QStringLiteral("SelectedCalendars"), QString());
        Profile->Params().SetValue(QStringLiteral("NextSyncTokens"), QString());
        if (c.Prepare) c.Prepare();
        TItemTypes bits = 0;
        for (TItemType t : c.Types) bits |= ItemTypeBit(t);
        Profile->SetItemTypes(bits);
        Profile->Store(false);
        const TResult r = Run(c.Cancel);
        EXPECT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
        for (const char* line : c.Logged) EXPECT_TRUE(r.Log.contains(line)) << line;
        for (const char* line : c.NotLogged) EXPECT_FALSE(r.Log.contains(line)) << line;
        if (c.Check) c.Check(r);
    }
}

TEST_F(GoogleRunTest, theRunsAccountIsTheProfilesOnlyForItemKindsWithOwnCalendars) {
    struct Case {
        std::vector<TItemType> Types;
        const char* SyncCalendars;
        bool Own;
    } cases[] = {
        {{itPassEntry}, "1", false},
        {{itContact}, "1", true},
        {{itNote, itPassEntry}, "1", true},
        {{itTask}, "0", false},
    };
    for (const Case& c : cases) {
        TItemTypes bits = 0;
        for (TItemType t : c.Types) bits |= ItemTypeBit(t);
        Profile->SetItemTypes(bits);
        Profile->Params().SetValue(QStringLiteral("SyncCalendars"), QLatin1String(c.SyncCalendars));
        const qint32 account = GoogleRunAccount(*DB, *Profile);
        EXPECT_EQ(account, c.Own ? Profile->idThreadParam() : 1) << c.SyncCalendars;
        EXPECT_EQ(Count(QStringLiteral("select count(*) from Accounts where idAccount=") +
                        QString::number(Profile->idThreadParam())),
                  c.Own ? 1 : 0);
        if (c.Own) DB->ExecWriteSQL(1, QStringLiteral("delete from Accounts where idAccount=") +
                                           QString::number(Profile->idThreadParam()), false);
    }
}

TEST_F(GoogleRunTest, aDeclinedSignInEndsTheRunWithoutSyncing) {
    Profile->Params().SetValue(QStringLiteral("RefreshToken"), QString());
    Select({itContact});
    const TResult r = Run();
    EXPECT_TRUE(r.Error.isEmpty());
    EXPECT_EQ(r.SignIns, 1);
    EXPECT_FALSE(r.Log.contains("SyncContacts"));
    EXPECT_FALSE(r.Log.contains("Sync OK"));
}

TEST_F(GoogleRunTest, rotatedTokensAreWrittenBackAlsoAfterACancel) {
    Server.SetRotateRefreshTokens(true);
    Select({itContact});
    AddContact(QStringLiteral("Bob"), QStringLiteral("Ray"));
    const TResult r = Run([](const QString& Point) { return Point == u"SyncContacts"; });
    EXPECT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    EXPECT_FALSE(r.Log.contains("Sync OK"));
    EXPECT_NE(Server.CurrentRefreshToken(), QStringLiteral("1//refresh-0"));
    // The stored token is the one that works now: the next run goes on.
    EXPECT_EQ(Stored(QStringLiteral("RefreshToken")), Server.CurrentRefreshToken());
    const TResult again = Run();
    EXPECT_TRUE(again.Error.isEmpty()) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains("Sync OK"));
}

TEST_F(GoogleRunTest, aRefusedTokenInTheToDoStepEmptiesBothTokensAfterTheEventStepWasStored) {
    Select({itTask, itToDo});
    const QString cal = Server.AddCalendar(QStringLiteral("Work"));
    Server.AddEvent(cal, GoogleEvent(QStringLiteral("From Google"), 2, 10));
    const TResult r = Run([&](const QString& Point) {
        if (Point == u"CalendarsStore") {
            // Google withdraws the grant while the event step ends.
            Server.SetRefreshToken(QStringLiteral("1//other"));
            Server.ExpireAccessTokens();
        }
        return false;
    });
    EXPECT_TRUE(r.TokenError) << r.Error.toStdString();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Tasks where Title='From Google'")), 1);
    EXPECT_GT(Pairs(EventsKindKey), 0);
    EXPECT_TRUE(Stored(QStringLiteral("AccessToken")).isEmpty());
    EXPECT_TRUE(Stored(QStringLiteral("RefreshToken")).isEmpty());
    EXPECT_FALSE(r.Log.contains("Sync OK"));
}

TEST_F(GoogleRunTest, aFailingEventConflictStepStoresNothingOfItAndTheNextStepCommitsItsOwn) {
    Select({itTask});
    const QString cal = Server.AddCalendar(QStringLiteral("Work"));
    const QString a = Server.AddEvent(cal, GoogleEvent(QStringLiteral("A"), 2, 10));
    const QString b = Server.AddEvent(cal, GoogleEvent(QStringLiteral("B"), 3, 10));
    ASSERT_TRUE(Run().Error.isEmpty());
    qint64 idA = DB->ReadFieldAsInt64(QStringLiteral("select idTask from Tasks where Title='A'"));
    qint64 idB = DB->ReadFieldAsInt64(QStringLiteral("select idTask from Tasks where Title='B'"));
    ASSERT_NE(idA, 0);
    ASSERT_NE(idB, 0);
    // Both sides change both events.
    QThread::msleep(20);
    for (qint64 id : {idA, idB}) {
        TTaskList list(*DB);
        list.Load(QString::number(id));
        list[0]->SetTitle(list[0]->Title() + QStringLiteral(" here"));
        list.Store(false, false);
    }
    const QString later = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
    Server.ChangeEvent(cal, a, QJsonObject{{"summary", "A there"}, {"updated", later}});
    Server.ChangeEvent(cal, b, QJsonObject{{"summary", "B there"}, {"updated", later}});
    // A takes Google's side (in memory first), B goes to Google, which fails.
    Server.FailNext("PUT", "/calendar/v3/calendars/", GoogleDriveServer::Fault::ServerError, 10);
    const TResult r = Run({}, [](std::vector<::TSyncItems>& Records) {
        for (::TSyncItems& rec : Records) {
            auto* item = std::get<TVexaItem*>(rec.Item1);
            rec.Direction = static_cast<TTask*>(item)->Title().startsWith(u'A') ? 1 : 0;
        }
    });
    EXPECT_EQ(r.Conflicts, 2);
    EXPECT_FALSE(r.Error.isEmpty());
    EXPECT_FALSE(DB->InTransaction(1));
    EXPECT_EQ(EventTitle(idA), QStringLiteral("A here"));
    // A contact step on the same connection commits only its own.
    Select({itContact});
    AddContact(QStringLiteral("Bob"), QStringLiteral("Ray"));
    const TResult next = Run();
    EXPECT_TRUE(next.Error.isEmpty()) << next.Error.toStdString();
    EXPECT_EQ(EventTitle(idA), QStringLiteral("A here"));
    EXPECT_GT(Pairs(-2), 0);
    EXPECT_EQ(Server.People().size(), size_t(1));
}

TEST_F(GoogleRunTest, theAdapterOfSyncType6IsTheGoogleRun) {
    TSyncAdapters::ClearForTesting();
    EXPECT_FALSE(TSyncAdapters::Registered(int(stGoogle)));
    RegisterGoogleSync();
    EXPECT_TRUE(TSyncAdapters::Registered(int(stGoogle)));
    EXPECT_TRUE(bool(TSyncAdapters::Adapter(int(stGoogle))));
    TSyncAdapters::ClearForTesting();
}

// The notes' conflict window in the whole run: a stop at "SyncNotes" comes
// before it, and answers whose step fails half way (an upload refused)
// store none of them; either way the next run asks both pages again.
TEST_F(GoogleRunTest, aNoteConflictStepStoppedOrFailingHalfWayStoresNoneOfItsAnswers) {
    Select({itNote});
    const QStringList names{QStringLiteral("Page A"), QStringLiteral("Page B")};
    {
        TNoteList notes(*DB);
        TNote* n = notes.AddNew();
        n->SetidTree(GetWritableNoteTree(*DB, 1, false, true));
        n->SetTitle(QStringLiteral("Trip"));
        n->Store(false);
        for (const QString& name : names) {
            TNoteTab* p = n->Tabs().AddNew();
            p->SetName(name);
            p->SetText(QStringLiteral("old"));
            p->Store(false);
        }
    }
    ASSERT_TRUE(Run().Error.isEmpty());
    const auto text = [&](const QString& Name) {
        TNoteList notes(*DB);
        notes.LoadAccount(1);
        notes.LoadTabs(true);
        for (qsizetype i = 0; i < notes.Count(); ++i)
            for (qsizetype k = 0; k < notes.Get(i)->Tabs().Count(); ++k)
                if (notes.Get(i)->Tabs().Get(k)->Name() == Name) return notes.Get(i)->Tabs().Get(k)->Text();
        return QString();
    };
    // A takes the Drive's version, B goes up.
    const auto choose = [](std::vector<::TSyncItems>& Records) {
        for (::TSyncItems& rec : Records)
            rec.Direction = rec.Title2 == u"Page A" ? 1 : 0;
    };
    enum TWhen { Stopped, Failing };
    for (const TWhen when : {Stopped, Failing}) {
        SCOPED_TRACE(int(when));
        // Both sides change both pages.
        vexatest::WaitForALaterStamp();
        {
            TNoteList notes(*DB);
            notes.LoadAccount(1);
            notes.LoadTabs(true);
            for (qsizetype i = 0; i < notes.Count(); ++i)
                for (qsizetype k = 0; k < notes.Get(i)->Tabs().Count(); ++k) {
                    TNoteTab* p = static_cast<TNoteTab*>(notes.Get(i)->Tabs().Get(k));
                    p->SetText(p->Name() + QStringLiteral(" here"));
                    p->Store(false);
                }
        }
        const QString later = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
        for (const QString& name : names) {
            const QString id = Server.FindByTitle(name).ID;
            ASSERT_FALSE(id.isEmpty());
            Server.EditFile(id, [&](GoogleDriveServer::File& f) {
                f.Content = (name + QStringLiteral(" there")).toUtf8();
            });
            Server.SetFileModified(id, later);
        }
        if (when == Failing)
            Server.FailNext("PUT", "/upload/drive/v2/files/", GoogleDriveServer::Fault::ServerError, 10);
        const TResult r = Run(when == Stopped ? [](const QString& Point) { return Point == u"SyncNotes"; }
                                              : std::function<bool(const QString&)>(),
                              choose);
        if (when == Stopped) {
            EXPECT_EQ(r.Conflicts, 0);
            EXPECT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
            EXPECT_FALSE(r.Log.contains("Sync OK"));
        } else {
            EXPECT_EQ(r.Conflicts, 2);
            EXPECT_FALSE(r.Error.isEmpty());
        }
        EXPECT_FALSE(DB->InTransaction(1));
        EXPECT_EQ(text(QStringLiteral("Page A")), QStringLiteral("Page A here"));
        EXPECT_EQ(Server.FindByTitle(QStringLiteral("Page B")).Content, QByteArray("Page B there"));
        const TResult next = Run({}, [](std::vector<::TSyncItems>& Records) {
            for (::TSyncItems& rec : Records)
                rec.Direction = 2;
        });
        EXPECT_TRUE(next.Error.isEmpty()) << next.Error.toStdString();
        EXPECT_EQ(next.Conflicts, 2);
    }
}

} // namespace googlesynctest
