// Two-way runs between the program database and a local store: the cases of
// deleted, changed and new items on either side, the 10-second margin,
// conflicts, pairing by compare values and the identity of new Outlook items.
#include "core/platform/VexaError.h"
#include "sync/framework/ReconcilePass.h"
#include "core/items/Contact.h"
#include "core/items/SyncProfile.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "sync/outlook/LocalMsgStore.h"
#include "sync/outlook/MAPISession.h"
#include "sync/outlook/OutlookItems.h"
#include "sync/outlook/OutlookSync.h"
#include "sync/outlook/tests/OutlookDBFixture.h"

#include <gtest/gtest.h>

namespace {

using vexatest::OutlookDBTest;
using vexatest::TOutlookTestStore;

// Gives each test a two-way contacts profile with deletes switched on and a clock that stands
// still until Later moves it. Tests change one side, call Run and compare the Outlook items, the
// program items and the pair rows.
class SyncTest : public OutlookDBTest {
protected:
    void SetUp() override {
        // The base class goes first: it creates DB and Outlook, which the profile below refers to.
        OutlookDBTest::SetUp();
        Profiles = std::make_unique<TThreadParamList>(*DB);
        P = std::make_unique<TThreadParam>(Profiles.get());
        P->SetSyncType(stOutlook);
        P->SetName(QStringLiteral("Desk"));
        P->SetURL(Outlook->StoreFile);
        P->SetItemTypes(ItemTypeBit(itContact));
        P->SetDirection(sd2Way);
        P->SetDeleteItems(true);
        // Whether an item counts as changed depends on seconds, so the time is fixed and never
        // taken from the machine.
        Clock = TDateTime::Encode(2024, 5, 10, 9, 30);
        TDateTime::SetClockForTesting(Clock);
    }
    void TearDown() override {
        while (MAPILogOnCount() > 0)
            MAPILogOff(true);
        // These settings are global and would carry over into the next test.
        Settings::Sync::ConflictReplace.Reset();
        Settings::Options::ExportPrivate.Reset();
        // P was created with a pointer to Profiles, and Profiles with a reference to DB, so they
        // are released in that order, before the base class takes its objects down.
        P.reset();
        Profiles.reset();
        OutlookDBTest::TearDown();
    }
    // Moves the clock on by Seconds.
    void Later(double Seconds) {
        // Time values count in days, and a day has 86400 seconds: Later(3600) adds 1/24.
        Clock = TDateTime(Clock.Value() + Seconds / 86400.0);
        TDateTime::SetClockForTesting(Clock);
    }
    // Runs one sync. The callback receives the conflicts, notes their titles in Shown and gives
    // each one the direction in Choice; returning true lets the run go on. Shown is cleared first,
    // so it describes the last run only.
    void Run() {
        Shown.clear();
        OutlookSyncRun(*DB, *P, [&](std::vector<::TSyncItems>& Items) {
            for (auto& i : Items) {
                Shown.push_back(i.Title2);
                i.Direction = Choice;
            }
            return true;
        });
        // The run has to give back its log-on. If it raises, this check is not reached, so tests
        // that expect an exception check the count themselves.
        EXPECT_EQ(MAPILogOnCount(), 0);
    }
    QByteArray ContactsFolder() const { return Outlook->FolderID(QStringLiteral("Contacts")); }
    QByteArray AddOutlookContact(const QString& First, const QString& Last = QString()) {
        return Outlook->AddMessage(
            ContactsFolder(),
            {TOutlookTestStore::Text(PR_MESSAGE_CLASS_W, QStringLiteral("IPM.Contact")),
             TOutlookTestStore::Text(PR_GIVEN_NAME_W, First), TOutlookTestStore::Text(PR_SURNAME_W, Last)});
    }
    // A program contact stored now.
    qint64 AddContact(const QString& First, const QString& Last = QString(), bool Private = false) {
        TContactList list(*DB);
        TContact* c = list.AddNew();
        c->SetFieldByID(1, First);
        c->SetFieldByID(2, Last);
        if (Private) c->SetStatus(isPrivate);
        list.Store(false);
        return c->idItem();
    }
    // Maps first names to item IDs, so each contact in a test needs a first name of its own.
    std::map<QString, qint64> ProgramContacts() {
        TContactList list(*DB);
        list.LoadAccount(1);
        std::map<QString, qint64> m;
        for (qsizetype i = 0; i < list.Count(); ++i)
            m[list[i]->GetFieldByID(1)] = list[i]->idItem();
        return m;
    }
    QStringList OutlookNames() {
        QStringList names;
        for (const QByteArray& id : Outlook->Messages(ContactsFolder()))
            names << PropValueToWideStr(Outlook->Prop(id, PR_GIVEN_NAME_W));
        // Sorted, because the order of the folder's table can be turned round by a test.
        names.sort();
        return names;
    }
    // Changes an Outlook item with the given modification time.
    void TouchOutlook(const QByteArray& ID, quint32 Tag, const QString& Value, TDateTime Modified) {
        auto msg = Outlook->OpenMessage(ID);
        // The modification time is set together with the value, so the test decides when the
        // change seems to have happened.
        msg->SetProps({TOutlookTestStore::Text(Tag, Value),
                       TOutlookTestStore::Time(PR_LAST_MODIFICATION_TIME, Modified)});
        msg->SaveChanges(0);
    }
    void ChangeContact(qint64 ID, qint32 Field, const QString& Value) {
        TContactList list(*DB);
        list.Load(QString::number(ID));
        list[0]->SetFieldByID(Field, Value);
        list.Store(false);
    }
    // The stored pairs of the contacts folder: the identity of the Outlook item and the ID of the
    // program item. Pairs of other folders are not included.
    std::vector<std::pair<QString, qint64>> Rows() {
        TOutlSyncInfoList rows(*DB);
        rows.Load(BinToHex(ContactsFolder()));
        std::vector<std::pair<QString, qint64>> r;
        for (qsizetype i = 0; i < rows.Count(); ++i)
            r.push_back({rows.idOutlRecord(i), rows.Get(i)->idLocalRecord()});
        return r;
    }

    std::unique_ptr<TThreadParamList> Profiles;
    std::unique_ptr<TThreadParam> P;
    TDateTime Clock;
    // 2 skips a conflict and leaves both sides alone; 1 takes Outlook's version.
    int Choice = 2;
    QStringList Shown;
};

TEST_F(SyncTest, newItemsGoBothWaysAndPairWithTheCreatedItemEvenNewestFirst) {
    // The table lists the newest item first: the last row is not the new item.
    Outlook->Provider->SetContentsNewestFirst(Outlook->StoreFile, true);
    AddOutlookContact(QStringLiteral("Olga"));
    AddContact(QStringLiteral("Ann"));
    AddContact(QStringLiteral("Bob"));
    Run();
    EXPECT_EQ(OutlookNames(),
              QStringList({QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Olga")}));
    const auto program = ProgramContacts();
    ASSERT_EQ(program.size(), 3u);
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    // Every pair joins the Outlook item and the program item of one name.
    for (const auto& [identity, local] : rows) {
        QString outlookName;
        // A row holds just the final part of the entry ID, so the full ID is compared by its
        // ending.
        for (const QByteArray& id : Outlook->Messages(ContactsFolder()))
            if (BinToHex(id).endsWith(identity))
                outlookName = PropValueToWideStr(Outlook->Prop(id, PR_GIVEN_NAME_W));
        // Equal counts would not show two swapped partners, such as Ann's row pointing to Bob.
        // Looking up the name from the Outlook side does.
        EXPECT_EQ(program.at(outlookName), local) << outlookName.toStdString();
    }
    // An unchanged second run changes nothing.
    Later(60);
    Run();
    EXPECT_EQ(Outlook->Messages(ContactsFolder()).size(), 3);
    EXPECT_EQ(ProgramContacts().size(), 3u);
    EXPECT_EQ(Rows().size(), 3u);
}

// The pairs of a kind are stored with its program items: a run ended right
// after that store finds them paired next time, and nothing comes twice.
TEST_F(SyncTest, aRunEndedAfterAKindsStoreFindsItsItemsPaired) {
    AddOutlookContact(QStringLiteral("Olga"));
    AddContact(QStringLiteral("Ann"));
    // Point 1 lies right after a kind has been stored. Throwing there stands in for a program that
    // ends at that moment.
    Reconcile::SetStorePointHookForTesting([](int Point) {
        if (Point == 1) throw EVexaError(QStringLiteral("ended here"));
    });
    EXPECT_ANY_THROW(Run());
    // Has to be removed before the second run, which would otherwise end at the same point.
    Reconcile::SetStorePointHookForTesting({});
    EXPECT_EQ(ProgramContacts().size(), 2u);
    // Both pairs are there although the run raised. Had the items been stored without them, the
    // next run would see unpaired items on both sides.
    EXPECT_EQ(Rows().size(), 2u);
    Later(60);
    Run();
    EXPECT_EQ(OutlookNames(), QStringList({QStringLiteral("Ann"), QStringLiteral("Olga")}));
    EXPECT_EQ(ProgramContacts().size(), 2u);
    EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(SyncTest, deletedOnEitherSideByDirectionAndDeleteItems) {
    struct Case {
        const char* Name;
        TSyncDirection Direction;
        bool DeleteItems;
        bool DeleteInOutlook; // else in the program
        // The counts expected after the second run, in the order program items, Outlook items,
        // pair rows.
        size_t Program, Outlook, Rows;
    };
    // With "keep" the row outlives the deleted item and marks the survivor as already handled, so
    // it is not copied back as new. When the direction is against the deletion, as in "outlook
    // gone, from program", the missing item is written again and all three counts are 1.
    const Case cases[] = {
        {"outlook gone, two-way, delete", sd2Way, true, true, 0, 0, 0},
        {"outlook gone, two-way, keep", sd2Way, false, true, 1, 0, 1},
        {"outlook gone, from program", sdFromVexa, true, true, 1, 1, 1},
        {"program gone, two-way, delete", sd2Way, true, false, 0, 0, 0},
        {"program gone, two-way, keep", sd2Way, false, false, 0, 1, 1},
        {"program gone, to program", sdToVexa, true, false, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // All three places are emptied, rows included. A row left from the case before would make
        // its missing item look deleted.
        Exec(QStringLiteral("delete from SyncInfo"));
        Exec(QStringLiteral("delete from Contacts"));
        Outlook->OpenFolder(ContactsFolder())->DeleteMessages(Outlook->Messages(ContactsFolder()), 0);
        // The first run always uses the two-way settings, because it has to create the pair. The
        // case's own direction and delete switch apply to the second run only.
        P->SetDirection(sd2Way);
        P->SetDeleteItems(true);
        const qint64 id = AddContact(QStringLiteral("Pat"));
        Run();
        ASSERT_EQ(Outlook->Messages(ContactsFolder()).size(), 1);
        P->SetDirection(c.Direction);
        P->SetDeleteItems(c.DeleteItems);
        Later(60);
        if (c.DeleteInOutlook)
            Outlook->OpenFolder(ContactsFolder())->DeleteMessages(Outlook->Messages(ContactsFolder()), 0);
        else
            Exec(QStringLiteral("delete from Contacts where idContact=%1").arg(id));
        Run();
        EXPECT_EQ(ProgramContacts().size(), c.Program);
        EXPECT_EQ(size_t(Outlook->Messages(ContactsFolder()).size()), c.Outlook);
        EXPECT_EQ(Rows().size(), c.Rows);
    }
}

TEST_F(SyncTest, anOutlookChangeCountsOnlyBeyondTheTenSecondMargin) {
    const QByteArray id = AddOutlookContact(QStringLiteral("Mia"), QStringLiteral("Old"));
    Run();
    // The time of the run that made the pair, from which both changes below are measured.
    const TDateTime rowTime = Clock;
    // The clock moves an hour ahead, so the result depends on the item's modification time and not
    // on when the run takes place.
    Later(3600);
    // 8 seconds after the pairing is within the margin of 10: the run ignores the change and the
    // program keeps "Old".
    TouchOutlook(id, PR_SURNAME_W, QStringLiteral("Eight"), TDateTime(rowTime.Value() + 8 / 86400.0));
    Run();
    EXPECT_EQ(ProgramContacts().size(), 1u);
    TContactList list(*DB);
    list.LoadAccount(1);
    EXPECT_EQ(list[0]->GetFieldByID(2), QStringLiteral("Old"));
    // 11 seconds is beyond the margin, so this change is copied. It is still measured from the
    // first run: the run that ignored "Eight" an hour later must not have moved the row's time on,
    // or this change would look old.
    TouchOutlook(id, PR_SURNAME_W, QStringLiteral("Eleven"), TDateTime(rowTime.Value() + 11 / 86400.0));
    Later(60);
    Run();
    TContactList again(*DB);
    again.LoadAccount(1);
    EXPECT_EQ(again[0]->GetFieldByID(2), QStringLiteral("Eleven"));
}

TEST_F(SyncTest, bothChangedGiveOneConflictThatSkipKeepsOrReplaceSettles) {
    const QByteArray id = AddOutlookContact(QStringLiteral("Cy"), QStringLiteral("Start"));
    Run();
    const qint64 local = ProgramContacts().at(QStringLiteral("Cy"));
    // Both changes are made well beyond the margin, Outlook's 120 seconds after the pairing and
    // the program's 150, so each side counts as changed.
    Later(120);
    TouchOutlook(id, PR_SURNAME_W, QStringLiteral("Outlook"), Clock);
    Later(30);
    ChangeContact(local, 2, QStringLiteral("Program"));
    Later(30);
    Choice = 2; // skip
    Run();
    ASSERT_EQ(Shown.size(), 1);
    EXPECT_EQ(PropValueToWideStr(Outlook->Prop(id, PR_SURNAME_W)), QStringLiteral("Outlook"));
    Later(30);
    // Nothing has changed since the skip. The conflict still returns, so skipping must not mark
    // the pair as settled.
    Run();
    EXPECT_EQ(Shown.size(), 1); // the skipped conflict comes back
    Choice = 1;                 // take Outlook's version
    Later(30);
    Run();
    TContactList list(*DB);
    list.Load(QString::number(local));
    EXPECT_EQ(list[0]->GetFieldByID(2), QStringLiteral("Outlook"));

    // With ConflictReplace the newer side wins without asking: the program's.
    Settings::Sync::ConflictReplace = true;
    Later(120);
    TouchOutlook(id, PR_SURNAME_W, QStringLiteral("Outlook 2"), Clock);
    Later(30);
    ChangeContact(local, 2, QStringLiteral("Program 2"));
    Later(30);
    Run();
    EXPECT_TRUE(Shown.isEmpty());
    EXPECT_EQ(PropValueToWideStr(Outlook->Prop(id, PR_SURNAME_W)), QStringLiteral("Program 2"));
}

TEST_F(SyncTest, bothChangedTowardsTheProgramTakeOutlooksVersion) {
    const QByteArray id = AddOutlookContact(QStringLiteral("Di"), QStringLiteral("Start"));
    Run();
    const qint64 local = ProgramContacts().at(QStringLiteral("Di"));
    // With a single direction there is nothing to ask. Both changes carry the same clock time
    // here, so it is the direction and not the newer time that decides.
    P->SetDirection(sdToVexa);
    Later(120);
    TouchOutlook(id, PR_SURNAME_W, QStringLiteral("Outlook"), Clock);
    ChangeContact(local, 2, QStringLiteral("Program"));
    Later(30);
    Run();
    EXPECT_TRUE(Shown.isEmpty());
    TContactList list(*DB);
    list.Load(QString::number(local));
    EXPECT_EQ(list[0]->GetFieldByID(2), QStringLiteral("Outlook"));
}

// Two unpaired contacts with the same names are joined by a row instead of being copied across,
// which would give two Eves on each side.
TEST_F(SyncTest, equalCompareValuesPairWithoutCopyingAndPrivateItemsStayHome) {
    AddOutlookContact(QStringLiteral("Eve"), QStringLiteral("Same"));
    AddContact(QStringLiteral("Eve"), QStringLiteral("Same"));
    Settings::Options::ExportPrivate = false;
    // Stays in the program and gets no row: the program ends with Eve and Secret, Outlook with
    // Eve, and there is one pair.
    AddContact(QStringLiteral("Secret"), QString(), true);
    Run();
    EXPECT_EQ(OutlookNames(), QStringList({QStringLiteral("Eve")}));
    EXPECT_EQ(ProgramContacts().size(), 2u);
    EXPECT_EQ(Rows().size(), 1u);
}

// Deletes are switched on in this profile. If the old pairs stayed in force, the events gone with
// the calendar would look deleted by the user and the run would delete them in Outlook.
TEST_F(SyncTest, aMissingCalendarIsReplacedByTheDefaultAndItsPairsRetired) {
    P->SetItemTypes(ItemTypeBit(itTask));
    P->Params().SetValue(QStringLiteral("idCalendar"), QString::number(Calendar));
    const QByteArray calendarFolder = Outlook->FolderID(QStringLiteral("Calendar"));
    auto list = Events();
    NewEvent(*list, QStringLiteral("Meet"), Day, 10)->Store(false);
    Run();
    ASSERT_EQ(Outlook->Messages(calendarFolder).size(), 1);
    // The calendar goes; its event with it.
    Exec(QStringLiteral("delete from Tasks"));
    Exec(QStringLiteral("delete from Calendars where idCalendar=%1").arg(Calendar));
    Later(60);
    Run();
    // The run has written the replacement calendar back to the profile, so the next run does not
    // meet the missing one again.
    const qint32 calendar = P->Params().Values(QStringLiteral("idCalendar")).toInt();
    EXPECT_NE(calendar, Calendar);
    EXPECT_NE(calendar, 0);
    // The Outlook event is not taken for one deleted in the program: it
    // comes into the default calendar.
    EXPECT_EQ(Outlook->Messages(calendarFolder).size(), 1);
    EXPECT_EQ(
        Count(QStringLiteral("select count(*) from Tasks where Title='Meet' and Calendar=%1").arg(calendar)),
        1);
    // A further run has to leave one event on each side, which shows that the event was paired
    // with its new program item.
    Later(60);
    Run();
    EXPECT_EQ(Outlook->Messages(calendarFolder).size(), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Tasks where Title='Meet'")), 1);
}

// Contacts are synced before events. A cancel that comes during the events may undo the events
// only.
TEST_F(SyncTest, aCancelDuringEventsKeepsTheContactsOfTheRun) {
    P->SetItemTypes(ItemTypeBit(itContact) | ItemTypeBit(itTask));
    P->Params().SetValue(QStringLiteral("idCalendar"), QString::number(Calendar));
    AddOutlookContact(QStringLiteral("Kept"));
    const TSBinary event =
        Outlook->AddMessage(Outlook->FolderID(QStringLiteral("Calendar")),
                            {TOutlookTestStore::Text(PR_MESSAGE_CLASS_W, QStringLiteral("IPM.Appointment")),
                             TOutlookTestStore::Text(PR_SUBJECT_W, QStringLiteral("Never")),
                             TOutlookTestStore::Time(Store->GetPropertyID(npAppointmentStart),
                                                     TDateTime::Encode(2024, 5, 12, 10)),
                             TOutlookTestStore::Time(Store->GetPropertyID(npAppointmentEnd),
                                                     TDateTime::Encode(2024, 5, 12, 11))});
    // The hook is called with the name of each provider call. It sets Cancel when a message is
    // opened while the status shows the events text, and returns S_OK, so the call itself does not
    // fail.
    Outlook->Provider->SetFaultHook([&](const char* Call) {
        if (QByteArray(Call) == "OpenMessage")
            if (TStatusPtr s = FindStatus(StatusThreadID()); s && s->Text() == GetLangStr(1032))
                s->Cancel = true;
        return S_OK;
    });
    // The two kinds need different status texts, or the hook could not tell the contacts stage
    // from the events stage.
    SetLangTexts({{1030, QStringLiteral("contacts")}, {1032, QStringLiteral("events")}});
    Run();
    // Removed before the checks, so that later provider calls no longer run it.
    Outlook->Provider->SetFaultHook(nullptr);
    EXPECT_EQ(ProgramContacts().size(), 1u);
    // The cancelled kind rolled its transaction back as it returned.
    EXPECT_FALSE(DB->InTransaction(1));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Tasks where Title='Never'")), 0);
}

TEST_F(SyncTest, privateOutlookItemsStayWhenPrivateItemsAreNotExported) {
    const QByteArray secret = Outlook->AddMessage(
        ContactsFolder(), {TOutlookTestStore::Text(PR_MESSAGE_CLASS_W, QStringLiteral("IPM.Contact")),
                           TOutlookTestStore::Text(PR_GIVEN_NAME_W, QStringLiteral("Hidden")),
                           TOutlookTestStore::Bool(Store->GetPropertyID(npPrivate), true)});
    AddOutlookContact(QStringLiteral("Open"));
    TOutlItemInfoList snap;
    snap.LoadFromFolder(*Store, Outlook->OpenFolder(ContactsFolder()),
                        OutlookItemBit(TOutlookItemType::itContact));
    // The snapshot lists private items as well and only flags them. Leaving them alone is up to
    // the code that uses it.
    ASSERT_EQ(snap.Count(), 2);
    EXPECT_TRUE(snap.Get(0)->FPrivate);
    EXPECT_FALSE(snap.Get(1)->FPrivate); // no private property: not private
    Settings::Options::ExportPrivate = false;
    // Neither contact has a partner in the program. "Open" is deleted for that reason, while
    // "Hidden" has to stay, and it must not be copied to the program either.
    P->SetDirection(sdFromVexa); // would delete unpaired Outlook items
    Run();
    EXPECT_EQ(ProgramContacts().size(), 0u);
    EXPECT_EQ(OutlookNames(), QStringList({QStringLiteral("Hidden")}));
    // Deleting from a snapshot keeps a private item in Outlook, too.
    snap.LoadFromFolder(*Store, Outlook->OpenFolder(ContactsFolder()),
                        OutlookItemBit(TOutlookItemType::itContact));
    // The entry leaves the snapshot, so its count falls from 1 to 0, but the message itself
    // remains in the folder.
    snap.Delete(snap.IndexOfItemInfo(BinToHex(secret)));
    EXPECT_EQ(snap.Count(), 0);
    EXPECT_EQ(Outlook->Messages(ContactsFolder()).size(), 1);
}

// Each kind is stored on its own. An error in the events reaches the caller, but the contacts
// already stored stay, together with their pair.
TEST_F(SyncTest, aFailureInALaterKindKeepsTheKindsDoneAndRaises) {
    P->SetItemTypes(ItemTypeBit(itContact) | ItemTypeBit(itTask));
    P->Params().SetValue(QStringLiteral("idCalendar"), QString::number(Calendar));
    AddOutlookContact(QStringLiteral("Done"));
    auto list = Events();
    NewEvent(*list, QStringLiteral("Fails"), Day, 10)->Store(false);
    const qint64 tasksBefore = Count(QStringLiteral("select count(*) from Tasks"));
    // Makes every creation of an Outlook message fail. The contact travels from Outlook to the
    // program and needs none, so the first failure comes with the event.
    Outlook->Provider->SetFaultHook(
        [](const char* Call) { return QByteArray(Call) == "CreateMessage" ? MAPI_E_CALL_FAILED : S_OK; });
    EXPECT_THROW(Run(), EVexaError);
    Outlook->Provider->SetFaultHook(nullptr);
    EXPECT_EQ(MAPILogOnCount(), 0);
    // The failed kind rolled its transaction back: nothing waits for the close.
    EXPECT_FALSE(DB->InTransaction(1));
    EXPECT_EQ(ProgramContacts().size(), 1u);
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Tasks")), tasksBefore);
    // Counts the rows of all folders: just the contact's pair, with no row left for the event that
    // could not be created.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from SyncInfo")), 1);
}

} // namespace
