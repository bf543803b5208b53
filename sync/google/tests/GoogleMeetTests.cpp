// Meet links of events against the loopback Calendar API and an embedded
// program database: the program's Meet account and a Google-synchronised
// calendar, adding, keeping and removing the link, the account check and
// the token written back to the account that was used.

#include "core/db/DB.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/Calendar.h"
#include "core/items/CalendarRoutines.h"
#include "core/items/Reminder.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/Task.h"
#include "core/platform/SecretStore.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "sync/google/GCalendar.h"
#include "sync/google/GoogleEventSync.h"
#include "sync/google/GoogleMeet.h"
#include "testing/GoogleDriveServer.h"
#include "testing/TestSupport.h"

#include <QJsonArray>
#include <cmath>
#include <QJsonObject>

namespace googlemeettest {

using namespace GoogleSync;
using vexatest::GoogleDriveServer;

class GoogleMeetTest : public vexatest::SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        TSecretStore::ResetForTests(Secrets.Path());
        namespace C = Settings::CloudApps;
        for (TTextSetting* s : {&C::GoogleAuthURL, &C::GoogleDriveURL, &C::GoogleCalendarURL}) s->Set(Server.URL());
        C::GoogleClientID.Set(QStringLiteral("drive-client"));
        C::GoogleClientSecret.Set(QStringLiteral("drive-secret"));
        Settings::Sync::FullLogs.Set(false);
        SetLangTexts({{988, QStringLiteral("Add|Update|Remove")}});
        Primary = Server.AddCalendar(QStringLiteral("owner@example.test"), QStringLiteral("owner"), true);
        Token = QStringLiteral("1//refresh-0");
        EMail = QStringLiteral("owner@example.test");
        TCalendarList calendars(*DB);
        TCalendar* c = calendars.AddNew();
        c->SetName(QStringLiteral("Local"));
        c->Store(false);
        LocalCalendar = qint32(c->idItem());
    }
    void TearDown() override {
        ClearLangTexts();
        namespace C = Settings::CloudApps;
        for (TTextSetting* s : {&C::GoogleAuthURL, &C::GoogleDriveURL, &C::GoogleCalendarURL, &C::GoogleClientID,
                                &C::GoogleClientSecret})
            s->Reset();
        Settings::Sync::FullLogs.Reset();
        TSecretStore::ResetForTests();
        SchemaTest::TearDown();
    }
    TGoogleMeetAccount Meet() { return {Token, EMail}; }

    qint64 AddEvent(qint32 idCalendar, const QString& Title, int Reminders = 0) {
        TTaskList list(*DB);
        list.SetDefaultidAccount(1);
        TTask* t = list.AddNew();
        t->SetidCalendar(idCalendar);
        t->SetStartTime(TDateTime(TDateTime::Today().Value() + 2 + 10 / 24.0));
        t->SetEndTime(TDateTime(TDateTime::Today().Value() + 2 + 11 / 24.0));
        t->SetTitle(Title);
        for (int i = 0; i < Reminders; ++i)
            t->Reminders().AddNew()->SetTime(TDateTime(t->StartTime().Value() - (i + 1) * 15 / 1440.0));
        list.Store(false, false);
        return t->idItem();
    }
    std::unique_ptr<TTaskList> Load(qint64 ID) {
        auto list = std::make_unique<TTaskList>(*DB);
        list->Load(QString::number(ID));
        return list;
    }
    QString Link(qint64 ID) {
        auto list = Load(ID);
        return list->Count() ? (*list)[0]->GoogleMeeting() : QStringLiteral("<gone>");
    }
    // The event's pair of the device, or none.
    QString PairID(qint32 Device, qint64 ID) {
        TSyncInfoList pairs(*DB, stGoogle);
        pairs.Load(Device, EventsKindKey);
        const qsizetype at = pairs.IndexOfSyncInfo(ID, true);
        return at >= 0 ? pairs.Get(at)->IDStr() : QString();
    }
    QJsonObject Copy(const QString& Calendar, const QString& ID) { return Server.FindEvent(Calendar, ID); }
    bool Live(const QJsonObject& Event) {
        return !Event.isEmpty() && Event.value("status").toString() != u"cancelled";
    }

    // A Google profile keeping the local calendar paired with a Google one.
    qint32 SyncedProfile(const QString& GoogleCalendar, qint32& idCalendar) {
        TThreadParamList params(*DB);
        TThreadParam* p = params.AddNew();
        p->SetSyncType(stGoogle);
        p->SetName(QStringLiteral("Google"));
        p->Params().SetValue(QStringLiteral("RefreshToken"), QStringLiteral("1//refresh-0"));
        p->Store(false);
        const qint32 id = p->idThreadParam();
        EnsureAccount(*DB, id, QStringLiteral("Google"));
        TCalendarList calendars(*DB);
        TCalendar* c = calendars.AddNew();
        c->SetName(QStringLiteral("Synced"));
        c->SetidAccount(id);
        c->Store(false);
        idCalendar = qint32(c->idItem());
        TSyncInfoList pairs(*DB, stGoogle);
        pairs.Load(id, CalendarsKindKey);
        pairs.Add(TextHash64(GoogleCalendar), c->idItem(), GoogleCalendar, QString());
        pairs.Store(false, false);
        return id;
    }
    QString ProfileToken(qint32 ID) {
        TThreadParamList list(*DB);
        list.Load(ID);
        return list.Count() ? list.Get(0)->Params().Values(QStringLiteral("RefreshToken")) : QString();
    }

    vexatest::TempFolder Secrets;
    GoogleDriveServer Server;
    QString Primary, Token, EMail;
    qint32 LocalCalendar = 0;
};

TEST_F(GoogleMeetTest, theMeetAccountAddsKeepsAndRemovesTheCopyInItsPrimaryCalendar) {
    const qint64 id = AddEvent(LocalCalendar, QStringLiteral("Standup"), 7);
    AddGoogleMeetLink(*DB, id, true, LocalCalendar, false, Meet());
    EXPECT_EQ(Link(id), QStringLiteral("https://meet.test/abc-defg-hij"));
    const QString copyID = PairID(1, id);
    ASSERT_FALSE(copyID.isEmpty());
    QJsonObject copy = Copy(Primary, copyID);
    ASSERT_TRUE(Live(copy));
    EXPECT_EQ(copy.value("summary").toString(), QStringLiteral("Standup"));
    // Seven reminders: Google keeps five, by minutes before the start.
    const QJsonArray overrides = copy.value("reminders").toObject().value("overrides").toArray();
    ASSERT_EQ(overrides.size(), 5);
    {
        auto list = Load(id);
        TTask& t = *(*list)[0];
        ASSERT_EQ(t.Reminders().Count(), 7);
        for (int i = 0; i < 5; ++i) {
            const int minutes = int(std::lround((t.StartTime().Value() - t.Reminders().Get(i)->Time().Value()) * 1440.0));
            EXPECT_EQ(overrides[i].toObject().value("minutes").toInt(), minutes) << i;
            EXPECT_EQ(minutes % 15, 0) << i;
        }
    }

    // Changed in place: the copy follows, the link stays.
    {
        auto list = Load(id);
        (*list)[0]->SetTitle(QStringLiteral("Standup moved"));
        list->Store(false, false);
    }
    AddGoogleMeetLink(*DB, id, true, LocalCalendar, false, Meet());
    EXPECT_EQ(PairID(1, id), copyID);
    EXPECT_EQ(Copy(Primary, copyID).value("summary").toString(), QStringLiteral("Standup moved"));
    EXPECT_EQ(Link(id), QStringLiteral("https://meet.test/abc-defg-hij"));

    // Removed: the copy goes from Google, and so does the pair.
    AddGoogleMeetLink(*DB, id, false, LocalCalendar, false, Meet());
    EXPECT_FALSE(Live(Copy(Primary, copyID)));
    EXPECT_TRUE(PairID(1, id).isEmpty());
    EXPECT_TRUE(Link(id).isEmpty());
}

TEST_F(GoogleMeetTest, aSynchronisedCalendarsEventKeepsItsGoogleEventWithoutConference) {
    const QString work = Server.AddCalendar(QStringLiteral("Work"));
    qint32 synced = 0;
    const qint32 profile = SyncedProfile(work, synced);
    const qint64 id = AddEvent(synced, QStringLiteral("Review"));
    AddGoogleMeetLink(*DB, id, true, synced, false, Meet());
    EXPECT_TRUE(Link(id).startsWith(u"https://"));
    EXPECT_TRUE(PairID(1, id).isEmpty());
    const QString copyID = PairID(profile, id);
    ASSERT_FALSE(copyID.isEmpty());
    EXPECT_TRUE(Copy(work, copyID).contains("conferenceData"));
    EXPECT_TRUE(Server.FindCalendar(Primary).Events.empty());

    AddGoogleMeetLink(*DB, id, false, synced, false, Meet());
    const QJsonObject after = Copy(work, copyID);
    EXPECT_TRUE(Live(after));
    EXPECT_FALSE(after.contains("conferenceData"));
    EXPECT_TRUE(Link(id).isEmpty());
}

TEST_F(GoogleMeetTest, theTokenGoesBackToTheAccountThatWasUsed) {
    Server.SetRotateRefreshTokens(true);
    // The Meet account: its variable takes the rotated token.
    const qint64 own = AddEvent(LocalCalendar, QStringLiteral("Own"));
    AddGoogleMeetLink(*DB, own, true, LocalCalendar, false, Meet());
    EXPECT_TRUE(Link(own).startsWith(u"https://"));
    EXPECT_NE(Token, QStringLiteral("1//refresh-0"));
    EXPECT_EQ(Token, Server.CurrentRefreshToken());

    // A synchronised calendar: the profile's token rotates; the Meet
    // account keeps its own.
    const QString work = Server.AddCalendar(QStringLiteral("Work"));
    qint32 synced = 0;
    const qint32 profile = SyncedProfile(work, synced);
    Server.SetRefreshToken(QStringLiteral("1//refresh-0"));
    const QString meetBefore = Token;
    const qint64 id = AddEvent(synced, QStringLiteral("Review"));
    AddGoogleMeetLink(*DB, id, true, synced, false, Meet());
    EXPECT_TRUE(Link(id).startsWith(u"https://"));
    EXPECT_EQ(Token, meetBefore);
    EXPECT_EQ(ProfileToken(profile), Server.CurrentRefreshToken());
    EXPECT_NE(ProfileToken(profile), QStringLiteral("1//refresh-0"));
}

TEST_F(GoogleMeetTest, aRefusedMeetTokenEmptiesTheAccountAndTheEventGetsError) {
    Token = QStringLiteral("1//revoked");
    const qint64 id = AddEvent(LocalCalendar, QStringLiteral("Standup"));
    AddGoogleMeetLink(*DB, id, true, LocalCalendar, false, Meet());
    EXPECT_EQ(Link(id), QStringLiteral("error"));
    EXPECT_TRUE(Token.isEmpty());
    EXPECT_TRUE(EMail.isEmpty());
}

TEST_F(GoogleMeetTest, theAccountCheckKeepsAValidTokenAndClearsARefusedOne) {
    EMail.clear();
    CheckGoogleMeetAccount(Meet());
    EXPECT_EQ(EMail, QStringLiteral("owner@example.test"));
    EXPECT_FALSE(Token.isEmpty());
    Token = QStringLiteral("1//revoked");
    CheckGoogleMeetAccount(Meet());
    EXPECT_TRUE(Token.isEmpty());
    EXPECT_TRUE(EMail.isEmpty());
    // Without a token nothing is asked.
    EMail = QStringLiteral("kept");
    CheckGoogleMeetAccount(Meet());
    EXPECT_EQ(EMail, QStringLiteral("kept"));
}

TEST_F(GoogleMeetTest, copyingASeriesMasterCarriesItsRuleAndASingleEventNone) {
    const qint64 id = AddEvent(LocalCalendar, QStringLiteral("Single"));
    auto list = Load(id);
    TTask& t = *(*list)[0];
    GoogleCalendar::TGEvent e(nullptr);
    e.RepeatRule = QStringLiteral("FREQ=DAILY");
    CopyEventToGoogle(t, e);
    EXPECT_TRUE(e.RepeatRule.isEmpty());
    EXPECT_EQ(e.Title, QStringLiteral("Single"));
    EXPECT_FALSE(e.RemindersUseDefault());
    EXPECT_EQ(e.ReminderCount(), 0);
}

TEST_F(GoogleMeetTest, theCalendarOfAGoogleProfileIsAGoogleCalendar) {
    const QString work = Server.AddCalendar(QStringLiteral("Work"));
    qint32 synced = 0;
    SyncedProfile(work, synced);
    EXPECT_TRUE(IsGoogleSyncCalendar(*DB, synced));
    EXPECT_FALSE(IsGoogleSyncCalendar(*DB, LocalCalendar));
    EXPECT_FALSE(IsGoogleSyncCalendar(*DB, 999999));
}

TEST_F(GoogleMeetTest, beforeADeletionTheCopyGoesAndTheEventIsLeftToTheCaller) {
    const qint64 id = AddEvent(LocalCalendar, QStringLiteral("Leaving"));
    AddGoogleMeetLink(*DB, id, true, LocalCalendar, false, Meet());
    const QString copyID = PairID(1, id);
    ASSERT_FALSE(copyID.isEmpty());
    AddGoogleMeetLink(*DB, id, false, LocalCalendar, true, Meet());
    EXPECT_FALSE(Live(Copy(Primary, copyID)));
    EXPECT_TRUE(PairID(1, id).isEmpty());
    // NoStore: the stored event is the caller's to delete, unchanged here.
    EXPECT_TRUE(Link(id).startsWith(u"https://"));
}

} // namespace googlemeettest
