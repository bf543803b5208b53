// The Microsoft 365 steps between the program database and the loopback
// Graph service, and the value rules they rest on: the token list's text
// form, file names, colours, recurrence rules both ways, importance and
// sensitivity, and the pairing passes of categories in every direction.
#include "core/db/WriteTransaction.h"
#include "core/platform/VexaError.h"
#include "sync/framework/ReconcilePass.h"
#include "core/db/DB.h"
#include "core/items/Calendar.h"
#include "core/items/Category.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/Reminder.h"
#include "core/items/RepeatInfo.h"
#include "core/items/SyncInfo.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/tests/TaskTestFixture.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "core/utils/Picture.h"
#include "mail/transfer/graph/OCItems.h"
#include "sync/microsoft/MS365Contacts.h"
#include "sync/microsoft/MS365Convert.h"
#include "sync/microsoft/MS365Events.h"
#include "sync/microsoft/MS365Steps.h"
#include "sync/microsoft/MS365SyncRecords.h"
#include "testing/MicrosoftGraphServer.h"
#include "testing/ZoneScope.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <tuple>

namespace {

using namespace MS365Sync;

// The list goes to text and back into a second list. The names and tokens hold the characters a
// simple text form would trip over, and "cal4" beside "Cal4" shows that names differ by case.
TEST(MS365Records, tokenListTextKeepsNamesAndTokensWithBlanksCommasAndQuotes) {
    struct Case {
        QString Name, Token;
    };
    const std::vector<Case> cases = {
        {"AAMkAD=", "plain"},  {"cal,2", "a,b"},       {"cal3", "say \"hi\""},
        {"cal4", "two words"}, {"Cal4", "other case"},
    };
    TDeltaTokens tokens;
    for (const Case& c : cases)
        tokens.SetValue(c.Name, c.Token);
    TDeltaTokens back;
    back.SetText(tokens.Text());
    ASSERT_EQ(back.Count(), qsizetype(cases.size()));
    for (const Case& c : cases)
        EXPECT_EQ(back.Value(c.Name), c.Token) << c.Name.toStdString();
    // Neither the beginning of a stored name nor the same name in other letters may find a token.
    EXPECT_TRUE(back.Value("cal").isEmpty());
    EXPECT_TRUE(back.Value("CAL3").isEmpty());
    // Setting an empty token removes the entry, so the count falls from 5 to 4.
    back.SetValue("cal3", "");
    EXPECT_EQ(back.Count(), qsizetype(cases.size()) - 1);
    // Replacing the token of "cal4" must leave "Cal4" alone.
    back.SetValue("cal4", "new");
    EXPECT_EQ(back.Value("cal4"), "new");
    EXPECT_EQ(back.Value("Cal4"), "other case");
    // No tokens and an empty text belong together: reading the one must not create an entry, and
    // writing the other must not leave separators behind.
    TDeltaTokens empty;
    empty.SetText(QString());
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_TRUE(empty.Text().isEmpty());
}

TEST(MS365Records, safeFileNameAndItemInfoSearch) {
    // Colon, slash and tab turn into one underscore each; blanks, hyphen, brackets and the
    // accented letter stay.
    EXPECT_EQ(SafeFileName(QStringLiteral("Trip: a/b\tc 1-2 (x) é")),
              QStringLiteral("Trip_ a_b_c 1-2 (x) é"));
    // Seven characters that file names may not contain on Windows give seven underscores, so the
    // length is kept and nothing is merged.
    EXPECT_EQ(SafeFileName(QStringLiteral("\"*?<>|\\")), QStringLiteral("_______"));
    TItemInfoList list;
    EXPECT_EQ(IndexOfItemInfo(list, 5), -1);
    // ID 5 stands at the positions 0 and 2. The search returns 2, so with duplicates the last
    // entry wins, and -1 stands for not found.
    for (qint64 id : {5, 7, 5}) {
        list.push_back(std::make_unique<TItemInfo>());
        list.back()->ID = id;
    }
    EXPECT_EQ(IndexOfItemInfo(list, 5), 2);
    EXPECT_EQ(IndexOfItemInfo(list, 7), 1);
    EXPECT_EQ(IndexOfItemInfo(list, 9), -1);
}

TEST(MS365Convert, colourDistanceAndNearestPreset) {
    // The distance is the root of the summed squares of the channel differences: 3 and 4 give 5.
    EXPECT_DOUBLE_EQ(ColorDistance(RGBColor(0, 0, 0), RGBColor(3, 4, 0)), 5.0);
    EXPECT_DOUBLE_EQ(ColorDistance(RGBColor(10, 20, 30), RGBColor(10, 20, 30)), 0.0);
    struct Case {
        TColor Color;
        TOCColorPreset Preset;
    };
    // The first row is close to pure red without being equal to it, the others lie on or near
    // their preset. CategoryNoColor is no colour to measure and has to give occpNone.
    const std::vector<Case> cases = {
        {RGBColor(0xFE, 1, 1), occpPreset0},        {RGBColor(0xFF, 0, 0), occpPreset0},
        {RGBColor(0, 0, 0xFF), occpPreset7},        {RGBColor(0, 0, 0), occpPreset14},
        {RGBColor(0x80, 0x80, 0x80), occpPreset12}, {RGBColor(0x3D, 0x29, 0x42), occpPreset24},
        {RGBColor(0xFF, 0xFF, 0xFF), occpPreset13}, {CategoryNoColor, occpNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NearestColorPreset(c.Color), c.Preset) << c.Color;
    // The way back from preset to colour. "No colour" is kept in both directions, so a category
    // without a colour does not gain one through a round trip.
    EXPECT_EQ(CategoryPresetColor(occpPreset0), RGBColor(0xFF, 0, 0));
    EXPECT_EQ(CategoryPresetColor(occpNone), CategoryNoColor);
    EXPECT_EQ(CalendarPresetColor(occLightBlue), RGBColor(0xA6, 0xD1, 0xF5));
}

TEST(MS365Convert, joinTrimmedKeepsTheFilledEntriesInOrder) {
    // Entries are trimmed at the ends and blank ones are dropped; the blank within "030 1" stays.
    EXPECT_EQ(JoinTrimmed({" 030 1 ", "", "  ", "040"}), "030 1,040");
    EXPECT_EQ(JoinTrimmed({}), "");
    EXPECT_EQ(JoinTrimmed({" "}), "");
}

TEST(MS365Convert, importanceAndSensitivityRules) {
    struct ToLocal {
        TOCImportance Importance;
        int Priority, Result;
    };
    // Low (-1) keeps the priorities -2 and -1 and turns the others listed into -1. High (1) keeps
    // 2 and 3 and lifts the rest to 2. Normal (0) keeps -3 and sets the rest to 0. This way the
    // finer local level outlives a round trip through the service's three levels.
    const std::vector<ToLocal> toLocal = {
        {-1, -2, -2}, {-1, -1, -1}, {-1, 0, -1}, {-1, 3, -1}, {1, 3, 3}, {1, 2, 2},  {1, 0, 2},
        {1, -3, 2},   {0, -3, -3},  {0, 0, 0},   {0, 1, 0},   {0, 2, 0}, {0, -1, 0},
    };
    for (const ToLocal& c : toLocal)
        EXPECT_EQ(RemoteImportanceToPriority(c.Importance, c.Priority), c.Result)
            << int(c.Importance) << " " << c.Priority;
    // The way out. A priority of -3 is sent as 0 and stays -3 when that 0 comes back; a priority
    // of 1 is also sent as 0, but returns as 0.
    const std::map<int, TOCImportance> toRemote = {{-3, 0}, {-2, -1}, {-1, -1}, {0, 0},
                                                   {1, 0},  {2, 1},   {3, 1}};
    for (const auto& [priority, importance] : toRemote)
        EXPECT_EQ(PriorityToImportance(priority), importance) << priority;

    // Private and normal decide the local status. A confidential item says nothing the program can
    // hold, so the status it had is kept.
    EXPECT_EQ(RemoteSensitivityToStatus(osPrivate, isPublic), isPrivate);
    EXPECT_EQ(RemoteSensitivityToStatus(osNormal, isPrivate), isPublic);
    EXPECT_EQ(RemoteSensitivityToStatus(osConfidential, isCustom), isCustom);
    // The second argument is the value the service has now. It is kept while it agrees with the
    // status, so a public item that is confidential on the service stays confidential; with
    // osPrivate it has to change to osNormal.
    EXPECT_EQ(StatusToSensitivity(isPrivate, osNormal), osPrivate);
    EXPECT_EQ(StatusToSensitivity(isPublic, osPrivate), osNormal);
    EXPECT_EQ(StatusToSensitivity(isPublic, osConfidential), osConfidential);
    EXPECT_EQ(StatusToSensitivity(isCustom, osPersonal), osPersonal);
}

TEST(MS365Convert, recurrenceRulesBothWaysForEveryPatternAndRange) {
    // A fixed zone, so the dates compared below do not depend on the machine that runs the test.
    vexatest::TZoneScope zone("Europe/Berlin");
    const TDateTime start = TDateTime::EncodeDate(2024, 1, 1); // a Monday
    // Type, Mask and WeekDay are the expected local values. A Mask or WeekDay of 0 in a row means
    // the pattern does not use it.
    struct Case {
        TOCRecPatternType Pattern;
        TOCRecRangeType Range;
        TOCDaysOfWeek Days;
        TRepeatType Type;
        quint8 Mask, WeekDay;
    };
    const TOCDaysOfWeek monWed = OCDay(odwMonday) | OCDay(odwWednesday);
    const TOCDaysOfWeek sunday = OCDay(odwSunday);
    // In the week mask Monday is the lowest bit, so Monday with Wednesday is 0b101 and Sunday
    // alone 0b1000000. Single days count from Monday as 1: Friday is 5, and Thursday together with
    // Sunday gives 7, as the local rule holds one day there.
    const std::vector<Case> cases = {
        {orptDaily, ortNoEnd, 0, rtDaily, 0, 0},
        {orptWeekly, ortNumbered, monWed, rtWeekly, 0b101, 0},
        {orptWeekly, ortDate, sunday, rtWeekly, 0b1000000, 0},
        {orptAbsoluteMonthly, ortDate, 0, rtMonthly1, 0, 0},
        {orptRelativeMonthly, ortNumbered, OCDay(odwThursday) | sunday, rtMonthly2, 0, 7},
        {orptAbsoluteYearly, ortNoEnd, 0, rtYearly1, 0, 0},
        {orptRelativeYearly, ortNumbered, OCDay(odwFriday), rtYearly2, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Pattern));
        TOCRecurrence r;
        r.Clear();
        // The fields are filled for all patterns alike, also those a pattern does not need, so the
        // conversion has to choose by pattern and range type.
        r.FPatternType = c.Pattern;
        r.FRangeType = c.Range;
        r.FStartDate = start;
        r.FEndDate = TDateTime::EncodeDate(2025, 6, 30);
        r.FNumberOfOccurrences = 10;
        r.FInterval = 2;
        r.FDayOfMonth = 15;
        r.FDaysOfWeek = c.Days;
        r.FWeekIndex = owiThird;
        r.FMonth = 3;
        TRepeatInfo info(nullptr);
        ASSERT_TRUE(RemoteRecurrenceToLocal(r, info));
        EXPECT_EQ(info.RepeatType(), c.Type);
        EXPECT_EQ(info.StartDate(), start);
        // The service's interval becomes Number, and the week index owiThird becomes 3.
        EXPECT_EQ(info.Number(), 2);
        EXPECT_EQ(info.WeekNumber(), 3);
        if (c.Type == rtWeekly) { EXPECT_EQ(info.WeekMask(), c.Mask); }
        if (c.WeekDay) { EXPECT_EQ(info.WeekDay(), c.WeekDay); }
        // The three ranges need different fields: an end date, a count of 10, or neither.
        switch (c.Range) {
        case ortDate:
            EXPECT_EQ(info.RepeatEndType(), retDate);
            EXPECT_EQ(info.EndDate(), r.FEndDate);
            break;
        case ortNumbered:
            EXPECT_EQ(info.RepeatEndType(), retOccurrence);
            EXPECT_EQ(info.OccurCount(), 10);
            break;
        case ortNoEnd:
            EXPECT_EQ(info.RepeatEndType(), retNoEnd);
            break;
        }

        // Back to the service's form from the local rule alone. The days are compared for weekly
        // rules only, because Thursday with Sunday was reduced to one day on the way in and cannot
        // return as two.
        TOCRecurrence back;
        LocalRecurrenceToRemote(info, back);
        EXPECT_EQ(back.FPatternType, c.Pattern);
        EXPECT_EQ(back.FRangeType, c.Range);
        EXPECT_EQ(back.FStartDate, start);
        EXPECT_EQ(back.FInterval, 2);
        EXPECT_EQ(back.FWeekIndex, owiThird);
        if (c.Type == rtWeekly) { EXPECT_EQ(back.FDaysOfWeek, c.Days); }
        if (c.Range == ortNumbered) { EXPECT_EQ(back.FNumberOfOccurrences, 10); }
    }

    // A cleared recurrence is refused, and the rule passed in must stay as it was: its start date
    // is still 0.
    TOCRecurrence none;
    none.Clear();
    TRepeatInfo untouched(nullptr);
    EXPECT_FALSE(RemoteRecurrenceToLocal(none, untouched));
    EXPECT_EQ(untouched.StartDate(), TDateTime(0.0));

    // The service's patterns have no "work days" of their own, so this rule goes out as a weekly
    // one from Monday to Friday.
    TRepeatInfo workDays(nullptr);
    workDays.SetStartDate(start);
    workDays.SetRepeatType(rtWorkDays);
    workDays.SetOccurCount(5);
    TOCRecurrence sent;
    LocalRecurrenceToRemote(workDays, sent);
    EXPECT_EQ(sent.FPatternType, orptWeekly);
    EXPECT_EQ(sent.FDaysOfWeek, OCDay(odwMonday) | OCDay(odwTuesday) | OCDay(odwWednesday) |
                                    OCDay(odwThursday) | OCDay(odwFriday));

    TRepeatInfo unusable(nullptr); // no start date: nothing to send
    TOCRecurrence cleared;
    // The pattern is set beforehand to show that the conversion clears what was there; otherwise
    // an old rule would be sent for an item without one.
    cleared.FPatternType = orptDaily;
    LocalRecurrenceToRemote(unusable, cleared);
    EXPECT_EQ(cleared.FPatternType, orptNoRecurrence);
    EXPECT_EQ(cleared.FInterval, 1);
}

// The user edits item ID in a window of the program (a connection of its
// own) while a step runs.
template <class TList, class TItem>
void EditElsewhere(TDB& DB, qint64 ID, const std::function<void(TItem&)>& Edit) {
    // A second connection stores the edit on its own, so the copy of the item that the running
    // step already holds is out of date when the step comes to store it.
    TDB other;
    other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    other.Open(DB.DatabaseName());
    TList list(other);
    list.Load(QString::number(ID));
    ASSERT_EQ(list.Count(), 1);
    // TItem must be the type TList really holds, since the cast is not checked at run time.
    Edit(static_cast<TItem&>(*list.Get(0)));
    list.Get(0)->Store(false);
}

// Base of the database tests. It points both Microsoft addresses at the loopback server, gives
// Client a refresh token of that server and drives the clock by hand. The pairs of a run are
// stored under Device, so raising Device gives a test case a fresh start without emptying the pair
// table.
class MS365SyncTest : public vexatest::TaskDBTest {
protected:
    void SetUp() override {
        TaskDBTest::SetUp();
        // Saved before they are overwritten: the settings outlive the test, and TearDown puts
        // these values back.
        FSavedAuth = Settings::CloudApps::MicrosoftAuthURL.Get();
        FSavedGraph = Settings::CloudApps::MicrosoftGraphURL.Get();
        FGraph.SetClientID(QStringLiteral("vexa-ms-client"));
        Settings::CloudApps::MicrosoftAuthURL.Set(FGraph.URL());
        Settings::CloudApps::MicrosoftGraphURL.Set(FGraph.URL());
        Client = std::make_unique<TOutlookCom>();
        Client->ApplicationID = QStringLiteral("vexa-ms-client");
        Client->CustomScopes =
            QStringLiteral("Calendars.ReadWrite Contacts.ReadWrite Tasks.ReadWrite offline_access");
        Client->SetRefreshToken(FGraph.CurrentRefreshToken());
    }
    void TearDown() override {
        // The client goes first, while the addresses it was made for still apply.
        Client.reset();
        Settings::CloudApps::MicrosoftAuthURL.Set(FSavedAuth);
        Settings::CloudApps::MicrosoftGraphURL.Set(FSavedGraph);
        TaskDBTest::TearDown();
    }
    // Moves Now and the program's test clock together. Times count in days, so 60 seconds add 60 /
    // 86400. The tests call it between runs and edits, because a step tells a change by comparing
    // time stamps.
    void Later(double Seconds) {
        Now = TDateTime(Now.Value() + Seconds / 86400.0);
        TDateTime::SetClockForTesting(Now);
    }
    static QString CategoriesPath() { return QStringLiteral("/v1.0/me/outlook/masterCategories"); }
    // One category step as a whole: lists read afresh from the database, one transaction, one
    // commit. When SyncCategories throws, Commit is not reached.
    void RunCategories(TSyncDirection Direction, bool DeleteItems) {
        TCategoryList categories(*DB);
        categories.Load(CategoryTypeBit(ctCategory));
        TSyncInfoList rows(*DB, stOutlookCom);
        TWriteTransaction tr(*DB);
        SyncCategories(*DB, Device, Direction, *Client, rows, DeleteItems, categories);
        tr.Commit();
    }
    // Local categories by name: colour.
    std::map<QString, TColor> LocalCategories() {
        // Read from the database on each call, so the tests see what was stored and not a list in
        // memory.
        TCategoryList categories(*DB);
        categories.Load(CategoryTypeBit(ctCategory));
        std::map<QString, TColor> found;
        for (qsizetype i = 0; i < categories.Count(); ++i)
            found[categories.Get(i)->GetName()] = categories.Get(i)->Color();
        return found;
    }
    // Keyed by name, so two categories of the same name show up as one. Tests that look for
    // duplicates count the server's collection items as well.
    std::map<QString, QString> RemoteCategories() const {
        std::map<QString, QString> found;
        for (const QJsonObject& o : FGraph.CollectionItems(CategoriesPath()))
            found[o.value("displayName").toString()] = o.value("color").toString();
        return found;
    }
    qint32 AddLocalCategory(const QString& Name, TColor Color) {
        TCategoryList categories(*DB);
        categories.Load(CategoryTypeBit(ctCategory));
        TCategory* c = categories.AddNew();
        c->SetName(Name);
        c->SetColor(Color);
        categories.Store(false);
        // The ID is read after Store, so it is the one the stored row has.
        return c->idCategory();
    }
    void ClearLocalCategories() { Exec(QStringLiteral("delete from Categories")); }
    // Counts the stored pairs of the current Device for one kind of item. Pairs of earlier devices
    // are not seen.
    int RowCount(qint32 idDatabase) {
        TSyncInfoList rows(*DB, stOutlookCom);
        rows.Load(Device, idDatabase);
        return int(rows.Count());
    }

    vexatest::MicrosoftGraphServer FGraph;
    std::unique_ptr<TOutlookCom> Client;
    QString FSavedAuth, FSavedGraph;
    // Raised by the tests that run several cases, so that the pairs of one case do not count in
    // the next.
    qint32 Device = 4711;
};

TEST_F(MS365SyncTest, categoriesPairByNameThenFollowEachDirectionWithAndWithoutDeletions) {
    struct Case {
        TSyncDirection Direction;
        bool DeleteItems;
        // after the service lost Red and the program lost Blue
        bool LocalRed, RemoteRed, LocalBlue, RemoteBlue;
    };
    // Two-way with deletions removes both categories everywhere; without them each stays where it
    // still exists. When only sending, Red is put back on the service from the program, and Blue
    // leaves the service only with deletions. When only receiving, the same holds with the sides
    // exchanged.
    const std::vector<Case> cases = {
        {sd2Way, true, false, false, false, false},   {sd2Way, false, true, false, false, true},
        {sdFromVexa, true, true, true, false, false}, {sdFromVexa, false, true, true, false, true},
        {sdToVexa, true, false, false, true, true},   {sdToVexa, false, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Direction) << " delete " << c.DeleteItems);
        ClearLocalCategories();
        ++Device;
        FGraph.SetCollection(CategoriesPath(),
                             {QJsonObject{{"id", "k-red"}, {"displayName", "Red"}, {"color", "preset0"}},
                              QJsonObject{{"id", "k-blue"}, {"displayName", "Blue"}, {"color", "preset7"}}});
        // Both names exist on both sides before the first run, so pairing by name must give two
        // pairs and no new category: the service still holds two afterwards.
        AddLocalCategory("Red", RGBColor(0xFF, 0, 0));
        const qint32 blue = AddLocalCategory("Blue", RGBColor(0, 0, 0xFF));
        RunCategories(c.Direction, c.DeleteItems);
        ASSERT_EQ(RowCount(dbCategories), 2);
        EXPECT_EQ(FGraph.CollectionItems(CategoriesPath()).size(), 2u);

        // The clock moves before the changes, so they are later than the stamps of the pairing
        // run.
        Later(60);
        FGraph.SetCollection(CategoriesPath(),
                             {QJsonObject{{"id", "k-blue"}, {"displayName", "Blue"}, {"color", "preset7"}}});
        // Removed by SQL, past the program's own lists, so the step can learn of it just from the
        // pair that has no category any more.
        Exec(QStringLiteral("delete from Categories where idCategory=%1").arg(blue));
        RunCategories(c.Direction, c.DeleteItems);

        const auto local = LocalCategories();
        const auto remote = RemoteCategories();
        EXPECT_EQ(local.count("Red") == 1, c.LocalRed);
        EXPECT_EQ(remote.count("Red") == 1, c.RemoteRed);
        EXPECT_EQ(local.count("Blue") == 1, c.LocalBlue);
        EXPECT_EQ(remote.count("Blue") == 1, c.RemoteBlue);
        // A category that was put back has to return with its colour, not just with its name.
        if (c.RemoteRed) { EXPECT_EQ(remote.at("Red"), "preset0"); }
        if (c.LocalBlue) { EXPECT_EQ(local.at("Blue"), CategoryPresetColor(occpPreset7)); }
    }
}

// First the colours on a first pairing, then a rename together with a new colour, then a run that
// must find nothing to do.
TEST_F(MS365SyncTest, categoryColoursAndRenamesTravelAsTheRulesSay) {
    FGraph.SetCollection(CategoriesPath(),
                         {QJsonObject{{"id", "k-travel"}, {"displayName", "Travel"}, {"color", "preset3"}},
                          QJsonObject{{"id", "k-plain"}, {"displayName", "Plain"}, {"color", "none"}},
                          QJsonObject{{"id", "k-far"}, {"displayName", "Far"}, {"color", "preset12"}}});
    ClearLocalCategories();
    const qint32 travel = AddLocalCategory("Travel", RGBColor(0xFF, 0xFF, 0));
    AddLocalCategory("Plain", RGBColor(1, 2, 3));
    AddLocalCategory("Mine", RGBColor(0xFE, 1, 1));
    AddLocalCategory("Bare", CategoryNoColor);
    RunCategories(sd2Way, true);
    auto remote = RemoteCategories();
    // (0xFE, 1, 1) is no preset and goes out as the nearest one; a category without a colour is
    // sent as "none".
    EXPECT_EQ(remote.at("Mine"), "preset0");
    EXPECT_EQ(remote.at("Bare"), "none");
    auto local = LocalCategories();
    EXPECT_EQ(local.at("Far"), CategoryPresetColor(occpPreset12));
    // "Plain" paired by name; a remote colour "none" keeps the local colour.
    EXPECT_EQ(local.at("Plain"), RGBColor(1, 2, 3));
    // Two paired by name (Travel, Plain), one taken in (Far) and two sent (Mine, Bare) make five
    // pairs.
    EXPECT_EQ(RowCount(dbCategories), 5);

    Later(60);
    {
        TCategoryList categories(*DB);
        categories.Load(CategoryTypeBit(ctCategory));
        TCategory* c = categories.FindCategory(travel);
        ASSERT_NE(c, nullptr);
        c->SetName("Trips");
        // Nearly pure blue, so the nearest preset is 7, as checked below.
        c->SetColor(RGBColor(0, 0, 0xFE));
        categories.Store(false);
    }
    Later(60);
    RunCategories(sd2Way, true);
    remote = RemoteCategories();
    // The old name must be gone from the service: the rename may not leave the former category
    // beside the new one.
    EXPECT_EQ(remote.count("Travel"), 0u);
    ASSERT_EQ(remote.count("Trips"), 1u);
    EXPECT_EQ(remote.at("Trips"), "preset7");
    // The pair follows the new category: a third run changes nothing.
    const size_t before = FGraph.Requests().size();
    Later(60);
    RunCategories(sd2Way, true);
    size_t writes = 0;
    const auto requests = FGraph.Requests();
    // Only requests below "/v1.0/" count. Those for a token go to the same server and may be
    // writes without changing any data.
    for (size_t i = before; i < requests.size(); ++i)
        if (requests[i].Method != "GET" && requests[i].Path().startsWith("/v1.0/")) ++writes;
    EXPECT_EQ(writes, 0u);
    EXPECT_EQ(LocalCategories().count("Trips"), 1u);
    EXPECT_EQ(RowCount(dbCategories), 5);
}

TEST_F(MS365SyncTest, aCategoryListingThatFailsOnPageTwoDeletesNothing) {
    // With one item per page the two categories take two requests, so a listing can break between
    // them.
    FGraph.SetPageSize(1);
    FGraph.SetCollection(CategoriesPath(),
                         {QJsonObject{{"id", "k-a"}, {"displayName", "A"}, {"color", "preset0"}},
                          QJsonObject{{"id", "k-b"}, {"displayName", "B"}, {"color", "preset1"}}});
    ClearLocalCategories();
    AddLocalCategory("A", RGBColor(0xFF, 0, 0));
    AddLocalCategory("B", RGBColor(0xFF, 0x7F, 0));
    RunCategories(sd2Way, true);
    ASSERT_EQ(RowCount(dbCategories), 2);

    Later(60);
    // The listing fails after both categories were paired. If the step took the part it had
    // received for the whole, the missing category would look deleted and be removed from the
    // program.
    FGraph.FailNext("GET", CategoriesPath().toUtf8(), vexatest::MicrosoftGraphServer::Fault::ServerError, 1,
                    1);
    EXPECT_ANY_THROW(RunCategories(sd2Way, true));
    EXPECT_EQ(LocalCategories().size(), 2u);
    EXPECT_EQ(RemoteCategories().size(), 2u);
    EXPECT_EQ(RowCount(dbCategories), 2);

    // A cancel while the pages come in ends the step the same way.
    TOutlookCom* client = Client.get();
    // Skip is 1 when the second page is asked for, so the cancel comes after the first category
    // arrived.
    FGraph.SetCollectionHook([client](const QString& Path, qsizetype Skip) {
        if (Path.endsWith(QLatin1String("masterCategories")) && Skip == 1) client->CancelProgress();
    });
    EXPECT_ANY_THROW(RunCategories(sd2Way, true));
    // Removed so that the hook cannot cancel a request made after this point.
    FGraph.SetCollectionHook(nullptr);
    EXPECT_EQ(LocalCategories().size(), 2u);
    EXPECT_EQ(RemoteCategories().size(), 2u);
    EXPECT_EQ(RowCount(dbCategories), 2);
}

// "Far" must be fetched and "Mine" sent, so an interrupted run leaves work half done on both
// sides. The later runs may neither fetch nor send anything twice.
TEST_F(MS365SyncTest, aCategoryRunEndedAtEitherStorePointPairsEachCategoryOnceNextRun) {
    for (const int point : {1, 2}) {
        SCOPED_TRACE(point);
        ++Device;
        ClearLocalCategories();
        FGraph.SetCollection(CategoriesPath(),
                             {QJsonObject{{"id", "k-far"}, {"displayName", "Far"}, {"color", "preset12"}}});
        AddLocalCategory("Mine", RGBColor(0xFE, 1, 1));
        // Throws at the chosen point only; the other point is passed as usual.
        Reconcile::SetStorePointHookForTesting([point](int Point) {
            if (Point == point) throw EVexaError(QStringLiteral("ended here"));
        });
        EXPECT_ANY_THROW(RunCategories(sd2Way, true));
        Reconcile::SetStorePointHookForTesting({});
        // The failed run must not leave a transaction open, or the runs below would work within
        // it.
        EXPECT_FALSE(DB->InTransaction(1));
        // The first pass repairs what the ended run left, the second shows that the result is
        // stable.
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            Later(60);
            RunCategories(sd2Way, true);
            const std::map<QString, TColor> local = LocalCategories();
            const std::map<QString, QString> remote = RemoteCategories();
            EXPECT_EQ(local.size(), 2u);
            EXPECT_EQ(local.count("Far"), 1u);
            // Counts items instead of names, as a second "Mine" on the service would vanish in the
            // map.
            EXPECT_EQ(FGraph.CollectionItems(CategoriesPath()).size(), 2u);
            EXPECT_EQ(remote.count("Mine"), 1u);
            EXPECT_EQ(RowCount(dbCategories), 2);
        }
    }
}

// A rename replaces the service's category by a new one. A run that ends
// before its store leaves the pair on the deleted category: the next
// two-way run with deletions must keep the renamed category (the same row,
// so its items keep it) and pair it with the service's one.
TEST_F(MS365SyncTest, aRenameWhoseRunEndsBeforeItsStoreKeepsTheCategoryNextRun) {
    // The run ends at the first store point, at the second, or already when the service refuses
    // the new category.
    enum class End { StorePoint1, StorePoint2, NewCategoryFails };
    for (const End end : {End::StorePoint1, End::StorePoint2, End::NewCategoryFails}) {
        SCOPED_TRACE(int(end));
        ++Device;
        ClearLocalCategories();
        FGraph.SetCollection(CategoriesPath(),
                             {QJsonObject{{"id", "k-travel"}, {"displayName", "Travel"}, {"color", "preset3"}}});
        // The colour equals the preset the service has, so the rename is the one difference the
        // later run has to carry.
        const qint32 travel = AddLocalCategory("Travel", CategoryPresetColor(occpPreset3));
        RunCategories(sd2Way, true);
        ASSERT_EQ(RowCount(dbCategories), 1);

        Later(60);
        {
            TCategoryList categories(*DB);
            categories.Load(CategoryTypeBit(ctCategory));
            TCategory* c = categories.FindCategory(travel);
            ASSERT_NE(c, nullptr);
            c->SetName("Trips");
            categories.Store(false);
        }
        Later(60);
        if (end == End::NewCategoryFails)
            FGraph.FailNext("POST", CategoriesPath().toUtf8(), vexatest::MicrosoftGraphServer::Fault::ServerError);
        else
            Reconcile::SetStorePointHookForTesting([point = end == End::StorePoint1 ? 1 : 2](int Point) {
                if (Point == point) throw EVexaError(QStringLiteral("ended here"));
            });
        EXPECT_ANY_THROW(RunCategories(sd2Way, true));
        Reconcile::SetStorePointHookForTesting({});
        // Shows that the failed run got as far as deleting the old category. This is the dangerous
        // state: the pair points to something that looks deleted on the service.
        EXPECT_EQ(RemoteCategories().count("Travel"), 0u);

        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            Later(60);
            const size_t before = FGraph.Requests().size();
            RunCategories(sd2Way, true);
            TCategoryList categories(*DB);
            categories.Load(CategoryTypeBit(ctCategory));
            ASSERT_EQ(categories.Count(), 1);
            // The same ID, not merely the same name: a category removed and created again would
            // have lost the items that refer to it.
            EXPECT_EQ(categories.Get(0)->idCategory(), travel);
            EXPECT_EQ(categories.Get(0)->GetName(), "Trips");
            const auto remote = RemoteCategories();
            EXPECT_EQ(remote.size(), 1u);
            EXPECT_EQ(remote.count("Trips"), 1u);
            EXPECT_EQ(RowCount(dbCategories), 1);
            // The first pass may still write to the service to finish the rename; the second has
            // to find both sides equal.
            if (run == 1) {
                size_t writes = 0;
                const auto requests = FGraph.Requests();
                for (size_t i = before; i < requests.size(); ++i)
                    if (requests[i].Method != "GET" && requests[i].Path().startsWith("/v1.0/")) ++writes;
                EXPECT_EQ(writes, 0u);
            }
        }
    }
}

// The service changes the colour while the user changes name and colour of the same category. The
// first run must not write its older copy over the edit, and the second has to send it.
TEST_F(MS365SyncTest, aCategoryEditedWhileTheStepHoldsTheServicesColourKeepsTheEditAndSendsItNextRun) {
    ClearLocalCategories();
    FGraph.SetCollection(CategoriesPath(),
                         {QJsonObject{{"id", "k-travel"}, {"displayName", "Travel"}, {"color", "preset3"}}});
    const qint32 travel = AddLocalCategory("Travel", CategoryPresetColor(occpPreset3));
    RunCategories(sd2Way, true);
    ASSERT_EQ(RowCount(dbCategories), 1);

    Later(60);
    FGraph.SetCollection(CategoriesPath(),
                         {QJsonObject{{"id", "k-travel"}, {"displayName", "Travel"}, {"color", "preset12"}}});
    std::atomic<bool> edited{false};
    // Read before the hook is set, so the hook opens its own connection without using the step's.
    const QString name = DB->DatabaseName();
    FGraph.SetCollectionHook([&](const QString& Path, qsizetype) {
        // exchange(true) lets the edit happen once, at the first listing; later requests pass
        // through.
        if (!Path.endsWith(QLatin1String("masterCategories")) || edited.exchange(true)) return;
        TDB other;
        other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        other.Open(name);
        TCategoryList categories(other);
        categories.Load(CategoryTypeBit(ctCategory));
        TCategory* c = categories.FindCategory(travel);
        if (!c) return;
        c->SetName(QStringLiteral("Trips"));
        c->SetColor(CategoryPresetColor(occpPreset7));
        categories.Store(false);
    });
    RunCategories(sd2Way, true);
    FGraph.SetCollectionHook(nullptr);
    ASSERT_TRUE(edited);
    auto local = LocalCategories();
    ASSERT_EQ(local.count("Trips"), 1u);
    // The service's preset12 must not have replaced the colour the user chose during the run.
    EXPECT_EQ(local.at("Trips"), CategoryPresetColor(occpPreset7));
    EXPECT_EQ(local.count("Travel"), 0u);

    Later(60);
    RunCategories(sd2Way, true);
    const auto remote = RemoteCategories();
    EXPECT_EQ(remote.count("Travel"), 0u);
    ASSERT_EQ(remote.count("Trips"), 1u);
    // The edit reaches the service in full, new name and colour, over the service's own change.
    EXPECT_EQ(remote.at("Trips"), "preset7");
    EXPECT_EQ(LocalCategories().at("Trips"), CategoryPresetColor(occpPreset7));
    EXPECT_EQ(RowCount(dbCategories), 1);
}

static QString CalendarsPath() {
    return QStringLiteral("/v1.0/me/calendars");
}

// Two calendars must outlive their removal in the program: the service's default one and the last
// one left. The rest covers how colours and the right to edit come in.
TEST_F(MS365SyncTest, calendarsPairTakeColoursAndNeverLoseTheDefaultOrTheLastOne) {
    // Each entry stands for one rule: a default calendar, a named colour, a hex colour beside a
    // different named one, an automatic colour, and a calendar that may not be edited.
    FGraph.SetCollection(
        CalendarsPath(),
        {QJsonObject{
             {"id", "cal-def"}, {"name", "Calendar"}, {"isDefaultCalendar", true}, {"changeKey", "d1"}},
         QJsonObject{{"id", "cal-work"}, {"name", "Work"}, {"color", "lightGreen"}, {"changeKey", "w1"}},
         QJsonObject{{"id", "cal-hex"}, {"name", "Hex"}, {"color", "lightRed"}, {"hexColor", "#A6D1F5"}},
         QJsonObject{{"id", "cal-auto"}, {"name", "Auto"}, {"color", "auto"}},
         QJsonObject{{"id", "cal-ro"}, {"name", "Shared"}, {"canEdit", false}, {"color", "lightTeal"}}});
    auto run = [&](TSyncDirection Direction, bool DeleteItems) {
        TSyncInfoList rows(*DB, stOutlookCom);
        TWriteTransaction tr(*DB);
        SyncCalendars(*DB, Device, 1, Direction, *Client, rows, DeleteItems);
        tr.Commit();
    };
    run(sd2Way, true);
    EXPECT_EQ(RowCount(dbCalendars), 5);
    TCalendarList calendars(*DB);
    calendars.LoadAccount(1);
    std::map<QString, TCalendar*> byName;
    for (qsizetype i = 0; i < calendars.Count(); ++i)
        byName[calendars.Get(i)->GetName()] = calendars.Get(i);
    ASSERT_EQ(byName.count("Hex"), 1u);
    // The hex value wins over "lightRed" when both are given.
    EXPECT_EQ(byName["Hex"]->Color(), RGBColor(0xA6, 0xD1, 0xF5));
    ASSERT_EQ(byName.count("Shared"), 1u);
    EXPECT_TRUE(byName["Shared"]->ReadOnly());
    EXPECT_EQ(byName["Shared"]->Color(), CalendarPresetColor(occLightTeal));
    ASSERT_EQ(byName.count("Auto"), 1u);
    EXPECT_EQ(byName["Auto"]->Color(), 0x1FFFFFFF); // automatic leaves the new calendar's colour
    // "Work" is paired with the calendar the fixture already had, by name, instead of being added
    // a second time.
    EXPECT_EQ(byName.at("Work")->idItem(), Calendar);
    EXPECT_FALSE(byName["Work"]->ReadOnly());

    Later(60);
    // Both are deleted in the program, but just "Work" may go on the service, as the set below
    // shows.
    calendars.DeleteItem(byName["Work"], true, false);
    calendars.DeleteItem(byName["Calendar"], true, false);
    run(sd2Way, true);
    std::set<QString> remote;
    for (const QJsonObject& o : FGraph.CollectionItems(CalendarsPath()))
        remote.insert(o.value("id").toString());
    EXPECT_EQ(remote, (std::set<QString>{"cal-def", "cal-hex", "cal-auto", "cal-ro"}));
    // The default calendar's pair is dropped, not deleted: it stays stored.
    EXPECT_EQ(RowCount(dbCalendars), 4);

    // A new device and a service with a single calendar that is not marked as default, so the rule
    // for the last calendar is tested by itself.
    ++Device;
    FGraph.SetCollection(CalendarsPath(), {QJsonObject{{"id", "cal-solo"}, {"name", "Solo"}}});
    {
        TCalendarList solo(*DB);
        solo.LoadAccount(1);
        // DeleteItem takes the calendar out of the list as well, so the loop empties it from the
        // front.
        while (solo.Count() > 0)
            solo.DeleteItem(solo.Get(0), true, false);
    }
    run(sd2Way, true);
    ASSERT_EQ(RowCount(dbCalendars), 1);
    {
        TCalendarList solo(*DB);
        solo.LoadAccount(1);
        ASSERT_EQ(solo.Count(), 1);
        solo.DeleteItem(solo.Get(0), true, false);
    }
    Later(60);
    run(sd2Way, true);
    // The deletion is not passed on, because it would leave the service without any calendar.
    EXPECT_EQ(FGraph.CollectionItems(CalendarsPath()).size(), 1u);
}

TEST_F(MS365SyncTest, calendarsMadeInTheProgramAreCreatedOnTheServiceOrRemovedWhenOnlyReceiving) {
    FGraph.SetCollection(CalendarsPath(),
                         {QJsonObject{{"id", "cal-def"}, {"name", "Calendar"}, {"isDefaultCalendar", true}}});
    auto run = [&](TSyncDirection Direction, bool DeleteItems) {
        TSyncInfoList rows(*DB, stOutlookCom);
        TWriteTransaction tr(*DB);
        SyncCalendars(*DB, Device, 1, Direction, *Client, rows, DeleteItems);
        tr.Commit();
    };
    // "Work" is the fixture's own calendar and is created on the service. "Calendar" exists there
    // only and gets neither a local calendar nor a pair.
    run(sdFromVexa, false);
    std::set<QString> names;
    for (const QJsonObject& o : FGraph.CollectionItems(CalendarsPath()))
        names.insert(o.value("name").toString());
    EXPECT_EQ(names, (std::set<QString>{"Calendar", "Work"}));
    EXPECT_EQ(RowCount(dbCalendars), 1); // nothing local for "Calendar" when only sending

    // A fresh device pairs "Work" by name, takes "Calendar" in and removes
    // the calendar only the program has.
    ++Device;
    InsertCalendar("Mine", -1);
    // Receiving with deletions makes the service the model: "Mine", which has no counterpart
    // there, is removed although it was never paired.
    run(sdToVexa, true);
    TCalendarList calendars(*DB);
    calendars.LoadAccount(1);
    std::set<QString> local;
    for (qsizetype i = 0; i < calendars.Count(); ++i)
        local.insert(calendars.Get(i)->GetName());
    EXPECT_EQ(local, (std::set<QString>{"Calendar", "Work"}));
}

TEST_F(MS365SyncTest, aRemoteEventBecomesTheLocalEventWithItsRules) {
    FGraph.SetCollection(CalendarsPath(), {QJsonObject{{"id", "cal1"}, {"name", "Work"}}});
    Client->LoadCalendars();
    TOCCalendar* calendar = Client->GetCalendar(0);
    TSyncInfoList calendarRows(*DB, stOutlookCom);
    // Pairs the service's calendar with the local one through the hash of its ID. The conversion
    // finds the local calendar by this row, which the check of idCalendar confirms.
    calendarRows.Add(TextHash64("cal1"), Calendar, 0, QString(), QString());
    TSyncInfoList rows(*DB, stOutlookCom);
    TCategoryList categories(*DB);
    categories.Load(CategoryTypeBit(ctCategory));

    TOCEvent* e = calendar->NewEvent();
    e->FID = "ev1";
    e->FSubject = "Review";
    e->FStartDateTime = TDateTime::Encode(2024, 5, 13, 10, 0);
    e->FEndDateTime = TDateTime::Encode(2024, 5, 13, 11, 0);
    e->FBodyContentType = obctHTML;
    // The line break inside the markup is no part of the text; the checks below look for both
    // words and for no CRLF.
    e->FBodyContent = "<p>Agenda\r\n<b>bold</b></p>";
    e->FLocationDisplayName = "Room 4";
    e->FSensitivity = osPrivate;
    e->FImportance = 1;
    e->FIsReminderOn = true;
    e->FReminderMinutesBeforeStart = 15;
    // A name the program does not know yet, so the conversion has to add the category and assign
    // it.
    e->Categories() << "Brand new";
    e->FEventType = oetSeriesMaster;
    e->Recurrence().Clear();
    e->Recurrence().FPatternType = orptWeekly;
    e->Recurrence().FStartDate = TDateTime::EncodeDate(2024, 5, 13);
    e->Recurrence().FRangeType = ortNumbered;
    e->Recurrence().FNumberOfOccurrences = 4;
    e->Recurrence().FDaysOfWeek = OCDay(odwMonday) | OCDay(odwWednesday);

    auto events = Events();
    TTask* t = events->AddNew();
    // The highest local priority, set before the conversion. High importance from the service
    // would give 2 to a new event, but must not lower a 3.
    t->SetPriority(3);
    TWriteTransaction tr(*DB);
    RemoteEventToLocal(*e, *t, categories, rows, &calendarRows);
    tr.Commit();
    EXPECT_EQ(t->Title(), "Review");
    EXPECT_EQ(t->idCalendar(), Calendar);
    EXPECT_EQ(t->StartTime(), e->FStartDateTime);
    EXPECT_EQ(t->Location(), "Room 4");
    EXPECT_EQ(t->GetStatus(), isPrivate);
    EXPECT_EQ(t->Priority(), 3); // high keeps the program's highest
    EXPECT_TRUE(t->Text().contains("Agenda"));
    EXPECT_TRUE(t->Text().contains("bold"));
    EXPECT_FALSE(t->Text().contains("\r\n"));
    ASSERT_NE(t->Category().idCategory(), 0);
    EXPECT_GE(categories.IndexOfCategory(QStringLiteral("Brand new")), 0);
    // 10:00 less 15 minutes is 9:45. Times are fractions of a day, so they are compared within a
    // millionth of a day, less than a tenth of a second.
    EXPECT_NEAR(t->Reminder().Time().Value(), TDateTime::Encode(2024, 5, 13, 9, 45).Value(), 1e-6);
    EXPECT_EQ(t->Repeating(), 1);
    // The master of a series is its own parent.
    EXPECT_EQ(t->idParent(), t->idItem());
    EXPECT_EQ(t->RepeatInfo().RepeatType(), rtWeekly);
    // Monday and Wednesday again give 0b101.
    EXPECT_EQ(t->RepeatInfo().WeekMask(), 0b101);
    EXPECT_EQ(t->RepeatInfo().OccurCount(), 4);

    // A past event keeps its reminder; a rule the program cannot hold leaves it single.
    TOCEvent* past = calendar->NewEvent();
    past->FID = "ev2";
    past->FStartDateTime = TDateTime::Encode(2024, 5, 1, 10, 0);
    past->FEndDateTime = TDateTime::Encode(2024, 5, 1, 11, 0);
    past->FIsReminderOn = false;
    past->FSensitivity = osNormal;
    past->FEventType = oetSeriesMaster;
    // Marked as a series master but with an empty rule, so the event must come in as a single one.
    past->Recurrence().Clear();
    TTask* p = events->AddNew();
    p->Reminder().SetTime(TDateTime::Encode(2024, 5, 1, 9, 0));
    p->SetStatus(isPrivate);
    RemoteEventToLocal(*past, *p, categories, rows, &calendarRows);
    // The service's reminder is off, yet the one set in the program stays because the event is
    // over.
    EXPECT_EQ(p->Reminder().Time(), TDateTime::Encode(2024, 5, 1, 9, 0));
    EXPECT_EQ(p->Repeating(), 0);
    // A normal sensitivity takes the private mark away, even though the reminder was left alone.
    EXPECT_EQ(p->GetStatus(), isPublic);
    EXPECT_EQ(p->Category().idCategory(), 0);
}

TEST_F(MS365SyncTest, aLocalSeriesIsSentWithItsDaysSensitivityImportanceAndBody) {
    const QString eventsPath = QStringLiteral("/v1.0/me/calendars/cal1/events");
    FGraph.SetCollection(CalendarsPath(),
                         {QJsonObject{{"id", "cal1"}, {"name", "Work"}},
                          QJsonObject{{"id", "cal-ro"}, {"name", "Shared"}, {"canEdit", false}}});
    FGraph.SetCollection(eventsPath, {});
    Client->LoadCalendars();
    auto events = Events();
    TTask* master = NewEvent(*events, "Sync", TDateTime::EncodeDate(2024, 5, 13));
    master->SetStatus(isPrivate);
    master->SetPriority(-2);
    master->SetTextHTML("<p>line</p>");
    master->Reminder().SetTime(TDateTime::Encode(2024, 5, 13, 9, 30));
    // The event is stored first, then its rule, then the event again; the assertion below makes
    // sure this gave a series master before it is sent.
    master->Store(false);
    TTaskRepeatInfo& rule = master->RepeatInfo();
    rule.SetStartDate(TDateTime::EncodeDate(2024, 5, 13));
    rule.SetRepeatType(rtWeekly);
    rule.SetWeekMask(0b101);
    rule.SetOccurCount(6);
    rule.Store(false);
    master->Store(false);
    ASSERT_EQ(master->idParent(), master->idItem());

    TSyncInfoList rows(*DB, stOutlookCom);
    TOCEvent* readOnly = Client->GetCalendar(QStringLiteral("cal-ro"))->NewEvent();
    size_t mark = FGraph.Requests().size();
    LocalEventToRemote(*master, readOnly, rows, nullptr);
    // The number of requests is unchanged, so not even an attempt was made.
    EXPECT_EQ(FGraph.Requests().size(), mark); // a calendar that cannot be edited gets nothing

    // No calendar pairs are passed, and the event must still land in "cal1", where the listing
    // below looks for it.
    TOCEvent* e = RemoteCalendarForLocal(*Client, Calendar, nullptr)->NewEvent();
    LocalEventToRemote(*master, e, rows, nullptr);
    const auto sent = FGraph.CollectionItems(eventsPath);
    ASSERT_EQ(sent.size(), 1u);
    const QJsonObject body = sent[0];
    EXPECT_EQ(body.value("subject").toString(), "Sync");
    EXPECT_EQ(body.value("sensitivity").toString(), "private");
    // Priority -2 has no level of its own on the service and goes out as low.
    EXPECT_EQ(body.value("importance").toString(), "low");
    EXPECT_EQ(body.value("showAs").toString(), "busy");
    EXPECT_EQ(body.value("body").toObject().value("contentType").toString().toLower(), "html");
    // The service wants minutes before the start, not a time: a reminder at 9:30 for an event at
    // 10:00 gives 30.
    EXPECT_EQ(body.value("reminderMinutesBeforeStart").toInt(), 30);
    const QJsonObject pattern = body.value("recurrence").toObject().value("pattern").toObject();
    EXPECT_EQ(pattern.value("type").toString(), "weekly");
    // The mask 0b101 set above comes out as the names of the two days.
    EXPECT_EQ(pattern.value("daysOfWeek").toArray(), (QJsonArray{"monday", "wednesday"}));
    EXPECT_EQ(body.value("recurrence").toObject().value("range").toObject().value("type").toString(),
              "numbered");
    // The ID assigned by the service has to be in the event afterwards, as the pair is built on
    // it.
    EXPECT_FALSE(e->FID.isEmpty());
}

// The event step against one editable calendar "cal1" (and a read-only
// one), times in UTC so the service's stamps read as they are written.
class MS365EventSyncTest : public MS365SyncTest {
protected:
    // The zone is set after the base is ready. GraphTimeZone is a global, so its value is kept for
    // TearDown; left at UTC it would change the tests that follow.
    void SetUp() override {
        MS365SyncTest::SetUp();
        Zone = std::make_unique<vexatest::TZoneScope>("UTC");
        FSavedZone = GraphTimeZone;
        GraphTimeZone = QStringLiteral("UTC");
        FGraph.SetCollection(CalendarsPath(),
                             {QJsonObject{{"id", "cal1"}, {"name", "Work"}, {"isDefaultCalendar", true}},
                              QJsonObject{{"id", "cal-ro"}, {"name", "Shared"}, {"canEdit", false}}});
        FGraph.SetCollection(EventsPath(), {});
        // An event in the read-only calendar that the step must leave alone; the first test checks
        // that its view is never asked for.
        FGraph.SetCollection(QStringLiteral("/v1.0/me/calendars/cal-ro/calendarview"),
                             {RemoteEvent("ro1", "Not mine", TDateTime::EncodeDate(2024, 5, 14), Now)});
    }
    void TearDown() override {
        GraphTimeZone = FSavedZone;
        Zone.reset();
        Settings::Sync::ConflictReplace.Reset();
        MS365SyncTest::TearDown();
    }
    static QString EventsPath() { return QStringLiteral("/v1.0/me/calendars/cal1/calendarview"); }
    // The 'Z' marks the time as UTC. That is true only because this fixture runs in that zone.
    static QString Stamp(TDateTime T) { return OCFormatDateTime(T, false) + u'Z'; }
    // A single event from 10:00 to 11:00 on Day. The hours match those of the fixture's own
    // events, which the tests need where both sides are to pair by time and subject.
    static QJsonObject RemoteEvent(const QString& ID, const QString& Subject, TDateTime Day,
                                   TDateTime Modified) {
        return QJsonObject{
            {"id", ID},
            {"subject", Subject},
            {"type", "singleInstance"},
            {"start", QJsonObject{{"dateTime", OCFormatDateTime(TDateTime(Day.Value() + 10.0 / 24), false)},
                                  {"timeZone", "UTC"}}},
            {"end", QJsonObject{{"dateTime", OCFormatDateTime(TDateTime(Day.Value() + 11.0 / 24), false)},
                                {"timeZone", "UTC"}}},
            {"lastModifiedDateTime", Stamp(Modified)}};
    }
    // The service changes an event as another client would.
    void EditRemote(const QString& ID, const QString& Subject, double SecondsAfterNow) {
        // Loops over a copy of the items, so the collection can be changed meanwhile. The event is
        // taken out and added again under the same ID with a later stamp, which the step has to
        // see as an edit.
        for (QJsonObject o : FGraph.CollectionItems(EventsPath())) {
            if (o.value("id").toString() != ID) continue;
            FGraph.RemoveCollectionItem(EventsPath(), ID);
            o.insert("subject", Subject);
            o.insert("lastModifiedDateTime", Stamp(TDateTime(Now.Value() + SecondsAfterNow / 86400.0)));
            FGraph.AddCollectionItem(EventsPath(), o);
            return;
        }
        // Fails the test when the ID is missing, instead of letting a later check go wrong for no
        // visible reason.
        ADD_FAILURE() << "no remote event " << ID.toStdString();
    }
    // One event step with new lists, as a new start of the program would have. Tokens outlives it,
    // so the following call asks the service for changes since this one.
    void Run(TSyncDirection Direction, bool DeleteItems, TDateTime From = TDateTime::EncodeDate(2024, 4, 10),
             TDateTime To = TDateTime::EncodeDate(2024, 7, 10)) {
        TTaskList events(*DB);
        TSyncInfoList rows(*DB, stOutlookCom);
        TCategoryList categories(*DB);
        categories.Load(CategoryTypeBit(ctCategory));
        Conflicts.clear();
        Client->LoadCalendars();
        SyncTasks(*DB, Device, 1, Direction, *Client, events, rows, nullptr, categories, DeleteItems,
                  Conflicts, Tokens, From, To);
        // Resolve plays the user who decides on the conflicts. Without it they are collected in
        // Conflicts and not applied.
        if (Resolve) {
            Resolve(Conflicts);
            TWriteTransaction tr(*DB);
            ApplyEventConflicts(*DB, Device, *Client, rows, nullptr, Conflicts, categories);
            tr.Commit();
        }
        // Stored last, so that the pairs changed by the applied conflicts are saved too.
        rows.Store(false, false);
        // One second on, so an edit made after this run does not carry the run's own time.
        Later(1);
    }
    // Local events by title.
    std::map<QString, qint64> LocalEvents() {
        auto list = Events();
        list->LoadCalendar(Calendar);
        std::map<QString, qint64> found;
        for (qsizetype i = 0; i < list->Count(); ++i)
            found[list->Get(i)->Title()] = list->Get(i)->idItem();
        return found;
    }
    std::map<QString, QString> RemoteEvents() const {
        std::map<QString, QString> found;
        for (const QJsonObject& o : FGraph.CollectionItems(EventsPath()))
            found[o.value("subject").toString()] = o.value("id").toString();
        return found;
    }
    // Counts the changing requests since a mark taken earlier. Token requests lie outside "/v1.0/"
    // and are left out.
    size_t Writes(size_t From) const {
        size_t n = 0;
        const auto all = FGraph.Requests();
        for (size_t i = From; i < all.size(); ++i)
            if (all[i].Path().startsWith("/v1.0/") && all[i].Method != "GET") ++n;
        return n;
    }
    void EditLocal(qint64 ID, const QString& Title) {
        auto list = Events();
        list->LoadCalendar(Calendar);
        TTask* t = static_cast<TTask*>(list->FindItem(ID));
        // A failed assertion leaves this helper only; the test itself goes on with the title
        // unchanged.
        ASSERT_NE(t, nullptr);
        t->SetTitle(Title);
        t->Store(false);
    }

    std::unique_ptr<vexatest::TZoneScope> Zone;
    QString FSavedZone;
    // The delta tokens by calendar ID. Clearing them makes the next Run read the calendars in
    // full.
    TDeltaTokens Tokens;
    std::vector<MS365Sync::TSyncItems> Conflicts;
    // Sets the Direction of each conflict; empty at the start of a test.
    std::function<void(std::vector<MS365Sync::TSyncItems>&)> Resolve;
};

TEST_F(MS365EventSyncTest, eventsPairBothWaysThenFollowEditsTheMarginAndDeletions) {
    FGraph.AddCollectionItem(EventsPath(),
                             RemoteEvent("ev-a", "Remote A", TDateTime::EncodeDate(2024, 5, 13), Now));
    auto list = Events();
    NewEvent(*list, "Local B", TDateTime::EncodeDate(2024, 5, 14))->Store(false);
    Later(1);
    Run(sd2Way, true);
    EXPECT_EQ(LocalEvents().count("Remote A"), 1u);
    ASSERT_EQ(RemoteEvents().count("Local B"), 1u);
    EXPECT_EQ(RowCount(dbEvents), 2);
    // The token is kept under the calendar's ID. The read-only calendar has none, and no request
    // may have gone to its view.
    EXPECT_FALSE(Tokens.Value("cal1").isEmpty());
    EXPECT_TRUE(Tokens.Value("cal-ro").isEmpty());
    for (const auto& r : FGraph.Requests())
        EXPECT_FALSE(r.Path().contains("cal-ro/calendarview")) << r.Path().toStdString();

    // Unchanged on both sides: nothing is written.
    size_t mark = FGraph.Requests().size();
    Run(sd2Way, true);
    EXPECT_EQ(Writes(mark), 0u);
    EXPECT_EQ(LocalEvents().size(), 2u);

    // A service stamp 4 s after the pairing is no change; 6 s is.
    EditRemote("ev-a", "Remote A2", -1 + 4);
    // The last Run moved the clock by one second at its end; the -1 takes that back, so the stamp
    // lies 4 s after the time that step ran at. Within this margin it counts as the step's own
    // change.
    Run(sd2Way, true);
    EXPECT_EQ(LocalEvents().count("Remote A2"), 0u);
    // This stamp is 60 s after the clock, far beyond the margin, and the clock follows before the
    // run.
    EditRemote("ev-a", "Remote A3", 60);
    Later(60);
    Run(sd2Way, true);
    EXPECT_EQ(LocalEvents().count("Remote A3"), 1u);

    // A local edit goes out.
    EditLocal(LocalEvents().at("Local B"), "Local B2");
    Later(1);
    Run(sd2Way, true);
    EXPECT_EQ(RemoteEvents().count("Local B2"), 1u);

    // Deletions travel both ways.
    FGraph.RemoveCollectionItem(EventsPath(), "ev-a");
    // The service reports the removal through the delta query, and the local event goes with it.
    Run(sd2Way, true);
    EXPECT_EQ(LocalEvents().count("Remote A3"), 0u);
    {
        auto l = Events();
        l->LoadCalendar(Calendar);
        // Deleted the way the program does it, so the step finds a pair whose local event is gone.
        DeleteTask(static_cast<TTask*>(l->FindItem(LocalEvents().at("Local B2"))), true, true, false);
    }
    Run(sd2Way, true);
    EXPECT_TRUE(RemoteEvents().empty());
    // Once both events were deleted their pairs must be gone too; a pair left behind would refer
    // to nothing.
    EXPECT_EQ(RowCount(dbEvents), 0);
}

TEST_F(MS365EventSyncTest, withoutDeletionsOrOneWayNothingIsRemovedOnTheOtherSide) {
    struct Case {
        TSyncDirection Direction;
        bool DeleteItems;
        bool LocalKept;  // after the service removed its event
        bool RemoteKept; // after the program removed its event
    };
    // One row per way a deletion can be held back: by the setting on both sides, or by the
    // direction on one. When only receiving, the event deleted in the program stays on the
    // service, and when only sending, the one deleted on the service stays in the program.
    const std::vector<Case> cases = {
        {sd2Way, false, true, true},
        {sdToVexa, true, false, true},
        {sdFromVexa, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Direction) << " delete " << c.DeleteItems);
        ++Device;
        // The tokens belong to the device of the case before; without them the new one begins with
        // a full listing.
        Tokens.Clear();
        Exec(QStringLiteral("delete from Tasks"));
        FGraph.SetCollection(EventsPath(), {});
        FGraph.AddCollectionItem(
            EventsPath(), RemoteEvent("ev-r", "From service", TDateTime::EncodeDate(2024, 5, 13), Now));
        FGraph.AddCollectionItem(
            EventsPath(), RemoteEvent("ev-l", "From program", TDateTime::EncodeDate(2024, 5, 14), Now));
        auto list = Events();
        NewEvent(*list, "From service", TDateTime::EncodeDate(2024, 5, 13))->Store(false);
        NewEvent(*list, "From program", TDateTime::EncodeDate(2024, 5, 14))->Store(false);
        Later(1);
        Run(c.Direction, c.DeleteItems); // both pair by time and subject
        // Two pairs, and still two events on the service: equal time and subject joined them
        // instead of creating copies.
        ASSERT_EQ(RowCount(dbEvents), 2);
        EXPECT_EQ(FGraph.CollectionItems(EventsPath()).size(), 2u);

        FGraph.RemoveCollectionItem(EventsPath(), "ev-r");
        {
            auto l = Events();
            l->LoadCalendar(Calendar);
            DeleteTask(static_cast<TTask*>(l->FindItem(LocalEvents().at("From program"))), true, true, false);
        }
        Run(c.Direction, c.DeleteItems);
        EXPECT_EQ(LocalEvents().count("From service") == 1, c.LocalKept);
        EXPECT_EQ(RemoteEvents().count("From program") == 1, c.RemoteKept);
    }
}

// Both sides change the same event after it was paired. The three parts run with the Directions 2,
// 1 and 0: leave both, take the service's version, send the program's.
TEST_F(MS365EventSyncTest, conflictsAreOfferedSkippedAndAppliedEachWay) {
    FGraph.AddCollectionItem(EventsPath(),
                             RemoteEvent("ev-c", "Both", TDateTime::EncodeDate(2024, 5, 13), Now));
    Later(1);
    Run(sd2Way, true);
    const qint64 id = LocalEvents().at("Both");

    EditLocal(id, "Local side");
    EditRemote("ev-c", "Service side", 10);
    Later(20);
    // With 2 nothing is applied, so each side keeps its own title after the run.
    Resolve = [](std::vector<MS365Sync::TSyncItems>& Items) {
        for (auto& i : Items)
            i.Direction = 2;
    };
    Run(sd2Way, true);
    ASSERT_EQ(Conflicts.size(), 1u);
    // Title2 describes the service's version and Item1 is the program's event.
    EXPECT_TRUE(Conflicts[0].Title2.contains("Service side")) << Conflicts[0].Title2.toStdString();
    EXPECT_EQ(std::get<TVexaItem*>(Conflicts[0].Item1)->idItem(), id);
    EXPECT_EQ(LocalEvents().count("Local side"), 1u);
    EXPECT_EQ(RemoteEvents().count("Service side"), 1u);

    // Skipped, it comes back; without a token the whole calendar is read again.
    Tokens.Clear();
    // With 1 the service's version replaces the local one.
    Resolve = [](std::vector<MS365Sync::TSyncItems>& Items) {
        for (auto& i : Items)
            i.Direction = 1;
    };
    Run(sd2Way, true);
    ASSERT_EQ(Conflicts.size(), 1u);
    EXPECT_EQ(LocalEvents().count("Service side"), 1u);

    EditLocal(LocalEvents().at("Service side"), "Mine wins");
    EditRemote("ev-c", "Theirs", 10);
    Later(20);
    // With 0 the program's version goes to the service, even though the service's edit has the
    // later stamp.
    Resolve = [](std::vector<MS365Sync::TSyncItems>& Items) {
        for (auto& i : Items)
            i.Direction = 0;
    };
    Run(sd2Way, true);
    ASSERT_EQ(Conflicts.size(), 1u);
    EXPECT_EQ(RemoteEvents().count("Mine wins"), 1u);
}

TEST_F(MS365EventSyncTest, aRefusedTokenFallsBackToAFullDeltaQuery) {
    FGraph.AddCollectionItem(EventsPath(),
                             RemoteEvent("ev-t", "Token", TDateTime::EncodeDate(2024, 5, 13), Now));
    Run(sd2Way, true);
    const QString first = Tokens.Value("cal1");
    ASSERT_FALSE(first.isEmpty());
    // The stored token is refused from here on, so the next run cannot simply ask for changes.
    FGraph.ExpireDeltaTokens();
    FGraph.AddCollectionItem(EventsPath(),
                             RemoteEvent("ev-u", "After", TDateTime::EncodeDate(2024, 5, 15), Now));
    Run(sd2Way, true);
    EXPECT_NE(Tokens.Value("cal1"), first);
    const auto local = LocalEvents();
    // The full listing names the event already paired once more. It has to be recognised, so there
    // are two events and two pairs, not three.
    EXPECT_EQ(local.size(), 2u);
    EXPECT_EQ(local.count("After"), 1u);
    EXPECT_EQ(RowCount(dbEvents), 2);
}

TEST_F(MS365EventSyncTest, eventsOutsideTheWindowKeepTheirPairsAndAGoneRemoteEventEndsItsPair) {
    FGraph.AddCollectionItem(EventsPath(),
                             RemoteEvent("ev-old", "Old", TDateTime::EncodeDate(2024, 5, 13), Now));
    FGraph.AddCollectionItem(EventsPath(),
                             RemoteEvent("ev-gone", "Gone", TDateTime::EncodeDate(2024, 5, 14), Now));
    Run(sd2Way, true);
    ASSERT_EQ(RowCount(dbEvents), 2);
    // A window that no longer holds the events.
    Run(sd2Way, true, TDateTime::EncodeDate(2024, 6, 1), TDateTime::EncodeDate(2024, 8, 1));
    // The events of May are not listed for a window that starts in June. Missing from the window
    // is not deleted, so events and pairs stay on both sides.
    EXPECT_EQ(RowCount(dbEvents), 2);
    EXPECT_EQ(RemoteEvents().size(), 2u);

    // Edited locally while the service lost it unannounced: the pair goes.
    auto items = FGraph.CollectionItems(EventsPath());
    // The event is filtered out and the collection set as a whole. The delta query therefore
    // reports no removal, and the step learns of the loss when it tries to send the edit.
    items.erase(std::remove_if(items.begin(), items.end(),
                               [](const QJsonObject& o) { return o.value("id").toString() == "ev-gone"; }),
                items.end());
    FGraph.SetCollection(EventsPath(), items);
    EditLocal(LocalEvents().at("Gone"), "Gone edited");
    Later(1);
    Run(sd2Way, true);
    // The pair ends, but the local event stays with its edit, since it was changed after the
    // service had it.
    EXPECT_EQ(RowCount(dbEvents), 1);
    EXPECT_EQ(LocalEvents().count("Gone edited"), 1u);
}

TEST_F(MS365EventSyncTest, aLocalSeriesGoesOutOnceAndItsOccurrencesOnTheServiceStayUnpaired) {
    auto list = Events();
    TTask* master = NewSerie(*list, 3, "Daily");
    const qint64 idMaster = master->idItem();
    // The rows the series has in the program now; the checks at the end compare against this
    // number.
    const size_t before = SerieRows(idMaster).size();
    Later(1);
    Run(sd2Way, true);
    const auto sent = FGraph.CollectionItems(EventsPath());
    ASSERT_EQ(sent.size(), 1u); // the master only, with its rule
    EXPECT_EQ(sent[0].value("recurrence").toObject().value("pattern").toObject().value("type").toString(),
              "daily");
    const QString masterID = sent[0].value("id").toString();
    ASSERT_EQ(RowCount(dbEvents), 1);

    // The service lays out the series.
    for (int i = 0; i < 3; ++i) {
        // The last of the three is an "exception" and the others plain occurrences; all name the
        // master they belong to.
        QJsonObject o = RemoteEvent(QStringLiteral("occ%1").arg(i), "Daily", TDateTime(Day.Value() + i), Now);
        o.insert("type", i == 2 ? "exception" : "occurrence");
        o.insert("seriesMasterId", masterID);
        FGraph.AddCollectionItem(EventsPath(), o);
    }
    const size_t mark = FGraph.Requests().size();
    Run(sd2Way, true);
    // The service's occurrences are the series the program already has. They are neither paired
    // nor stored as single events, and nothing is sent back.
    EXPECT_EQ(Writes(mark), 0u);
    EXPECT_EQ(RowCount(dbEvents), 1);
    EXPECT_EQ(SerieRows(idMaster).size(), before);
    // Counts the table directly, so an event that was added outside the series would show.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Tasks where Status=0")), qint64(before));
}

TEST_F(MS365SyncTest, sameEventNeedsExactTimesAndSubject) {
    FGraph.SetCollection(CalendarsPath(), {QJsonObject{{"id", "cal1"}, {"name", "Work"}}});
    Client->LoadCalendars();
    auto list = Events();
    TTask* t = NewEvent(*list, "Standup", Day);
    struct Case {
        double StartShift, EndShift;
        QString Subject;
        bool Same;
    };
    const double second = 1.0 / 86400.0;
    // One second at either end, another case or a blank at the end of the subject is enough to
    // make two events different. Looser rules could join two events that merely resemble each
    // other.
    const std::vector<Case> cases = {
        {0, 0, "Standup", true},  {second, 0, "Standup", false}, {0, -second, "Standup", false},
        {0, 0, "standup", false}, {0, 0, "Standup ", false},
    };
    for (const Case& c : cases) {
        TOCEvent* e = Client->GetCalendar(0)->NewEvent();
        e->FStartDateTime = TDateTime(t->StartTime().Value() + c.StartShift);
        e->FEndDateTime = TDateTime(t->EndTime().Value() + c.EndShift);
        e->FSubject = c.Subject;
        EXPECT_EQ(SameEvent(*e, *t), c.Same)
            << c.Subject.toStdString() << " " << c.StartShift << " " << c.EndShift;
    }
}

// The service's default list and its list of flagged mails must outlive their removal in the
// program; an ordinary list is deleted. The second run also starts with tokens that are refused.
TEST_F(MS365SyncTest, toDoListsPairAndNeverLoseTheDefaultOrFlaggedListAndRetryARefusedToken) {
    const QString listsPath = QStringLiteral("/v1.0/me/todo/lists");
    FGraph.SetCollection(
        listsPath,
        {QJsonObject{{"id", "l-def"}, {"displayName", "Tasks"}, {"wellknownListName", "defaultList"}},
         QJsonObject{{"id", "l-flag"}, {"displayName", "Flagged"}, {"wellknownListName", "flaggedEmails"}},
         QJsonObject{{"id", "l-groc"}, {"displayName", "Groceries"}}});
    // Each list needs a task collection, because the list step reads the tasks along with the
    // lists.
    FGraph.SetCollection(listsPath + "/l-groc/tasks", {QJsonObject{{"id", "t1"}, {"title", "Milk"}}});
    FGraph.SetCollection(listsPath + "/l-def/tasks", {});
    FGraph.SetCollection(listsPath + "/l-flag/tasks", {});
    const qint32 home = qint32(NewItemID(itToDoList));
    // The local list is written straight into the two views it consists of, one for the list
    // itself and one for the user's own data on it.
    Exec(QStringLiteral("insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name, "
                        "LastChanged) values (%1, 1, -1, -1, 'Home', current_timestamp)")
             .arg(home));
    Exec(QStringLiteral(
             "insert into ToDoListUserDataView (SelectedToDo, ListIndex, idToDoList) values (0, 0, %1)")
             .arg(home));
    TDeltaTokens tokens;
    auto run = [&](TSyncDirection Direction, bool DeleteItems) {
        TSyncInfoList rows(*DB, stOutlookCom);
        TWriteTransaction tr(*DB);
        SyncToDoLists(*DB, Device, 1, Direction, *Client, rows, DeleteItems, tokens);
        tr.Commit();
    };
    auto localNames = [&] {
        TToDoListInfoList lists(*DB);
        lists.LoadAccount(1);
        std::map<QString, qint64> names;
        for (qsizetype i = 0; i < lists.Count(); ++i)
            names[lists.Get(i)->GetName()] = lists.Get(i)->idItem();
        return names;
    };
    auto remoteNames = [&] {
        std::set<QString> names;
        for (const QJsonObject& o : FGraph.CollectionItems(listsPath))
            names.insert(o.value("displayName").toString());
        return names;
    };
    run(sd2Way, true);
    auto local = localNames();
    for (const char* name : {"Tasks", "Flagged", "Groceries", "Home"})
        EXPECT_EQ(local.count(name), 1u) << name;
    EXPECT_EQ(remoteNames().count("Home"), 1u);
    for (const QJsonObject& o : FGraph.CollectionItems(listsPath)) // the service's empty task list
        if (o.value("displayName").toString() == "Home")
            FGraph.SetCollection(listsPath + "/" + o.value("id").toString() + "/tasks", {});
    // The token of a list's tasks is kept under the ID of that list.
    EXPECT_FALSE(tokens.Value("l-groc").isEmpty());
    ASSERT_NE(Client->GetTask(QStringLiteral("t1")), nullptr);
    const int pairs = RowCount(dbToDoLists);
    // At least one pair for each of the four lists checked above.
    EXPECT_GE(pairs, 4);

    // Removed in the program: only the ordinary list goes on the service.
    Later(60);
    {
        TToDoListInfoList lists(*DB);
        lists.LoadAccount(1);
        // All three are removed here, so the difference on the service comes from the kind of list
        // alone.
        for (const char* name : {"Tasks", "Flagged", "Groceries"})
            lists.DeleteItem(local.at(name), true, false);
    }
    // Refused tokens must lead to a full query instead of ending the step.
    FGraph.ExpireDeltaTokens();
    const QString before = tokens.Value("l-groc");
    run(sd2Way, true);
    const auto remote = remoteNames();
    EXPECT_EQ(remote.count("Tasks"), 1u);
    EXPECT_EQ(remote.count("Flagged"), 1u);
    EXPECT_EQ(remote.count("Groceries"), 0u);
    EXPECT_FALSE(tokens.Value("l-def").isEmpty());
    // The refused token was replaced by that of a full delta query, read
    // before the list itself went.
    EXPECT_NE(tokens.Value("l-groc"), before);
    EXPECT_FALSE(tokens.Value("l-groc").isEmpty());
    // The task was read by that full query even though its list is then deleted in the same run.
    EXPECT_NE(Client->GetTask(QStringLiteral("t1")), nullptr);
}

// A list renamed on either side takes the new name on the other.
TEST_F(MS365SyncTest, aListRenamedOnEitherSideIsRenamedOnTheOther) {
    const QString listsPath = QStringLiteral("/v1.0/me/todo/lists");
    FGraph.SetCollection(
        listsPath,
        {QJsonObject{{"id", "l-def"}, {"displayName", "Tasks"}, {"wellknownListName", "defaultList"}},
         QJsonObject{{"id", "l-groc"}, {"displayName", "Groceries"}}});
    FGraph.SetCollection(listsPath + "/l-groc/tasks", {});
    FGraph.SetCollection(listsPath + "/l-def/tasks", {});
    TDeltaTokens tokens;
    // Two-way with deletions, so a rename that was mistaken for a removal and a new list would
    // show as a lost or doubled one.
    auto run = [&] {
        TSyncInfoList rows(*DB, stOutlookCom);
        TWriteTransaction tr(*DB);
        SyncToDoLists(*DB, Device, 1, sd2Way, *Client, rows, true, tokens);
        tr.Commit();
        Later(60);
    };
    auto localNames = [&] {
        TToDoListInfoList lists(*DB);
        lists.LoadAccount(1);
        std::set<QString> names;
        for (qsizetype i = 0; i < lists.Count(); ++i) names.insert(lists.Get(i)->GetName());
        return names;
    };
    auto remoteNames = [&] {
        std::set<QString> names;
        for (const QJsonObject& o : FGraph.CollectionItems(listsPath)) names.insert(o.value("displayName").toString());
        return names;
    };
    run();
    ASSERT_EQ(localNames(), (std::set<QString>{"Groceries", "Tasks"}));
    // Taken out and added under the same ID: for the step this is the paired list with a new name.
    FGraph.RemoveCollectionItem(listsPath, "l-groc");
    FGraph.AddCollectionItem(listsPath, QJsonObject{{"id", "l-groc"}, {"displayName", "Food"}});
    run();
    EXPECT_EQ(localNames(), (std::set<QString>{"Food", "Tasks"}));
    {
        TToDoListInfoList lists(*DB);
        lists.LoadAccount(1);
        for (qsizetype i = 0; i < lists.Count(); ++i)
            if (lists.Get(i)->GetName() == "Food") lists.Get(i)->SetName(QStringLiteral("Market"));
        // The second rename starts from the name that came from the service, which shows that the
        // pair still works in the other direction.
        lists.Store(false);
    }
    run();
    EXPECT_EQ(remoteNames(), (std::set<QString>{"Market", "Tasks"}));
    EXPECT_EQ(localNames(), (std::set<QString>{"Market", "Tasks"}));
    // Still two pairs: the renames changed names and created no lists.
    EXPECT_EQ(RowCount(dbToDoLists), 2);
}

TEST_F(MS365SyncTest, toDosPairFollowEditsKeepLocalOnlyFieldsAndDeleteBothWays) {
    // The stamps below get a "Z" and are right only in this zone.
    vexatest::TZoneScope zone("UTC");
    const QString listsPath = QStringLiteral("/v1.0/me/todo/lists");
    const QString tasksPath = listsPath + "/l-def/tasks";
    FGraph.SetCollection(
        listsPath,
        {QJsonObject{{"id", "l-def"}, {"displayName", "Tasks"}, {"wellknownListName", "defaultList"}}});
    FGraph.SetCollection(tasksPath,
                         {QJsonObject{{"id", "t-milk"},
                                      {"title", "Milk"},
                                      {"status", "notStarted"},
                                      {"lastModifiedDateTime", OCFormatDateTime(Now, false) + "Z"}}});
    TDeltaTokens tokens;
    std::vector<MS365Sync::TSyncItems> conflicts;
    auto run = [&](TSyncDirection Direction, bool DeleteItems) {
        TToDoList todos(*DB);
        TSyncInfoList rows(*DB, stOutlookCom), listRows(*DB, stOutlookCom);
        TCategoryList categories(*DB);
        categories.Load(CategoryTypeBit(ctCategory));
        conflicts.clear();
        SyncToDos(*DB, Device, 1, Direction, *Client, todos, rows, listRows, categories, DeleteItems,
                  conflicts, tokens);
        rows.Store(false, false);
        Later(1);
    };
    // Copies the values out, because the to-dos belong to a list that ends with the lambda. The
    // tuple holds ID, start, status and completion.
    auto local = [&] {
        TToDoList todos(*DB);
        todos.LoadAccount(1);
        std::map<QString, TToDo*> found;
        for (qsizetype i = 0; i < todos.Count(); ++i)
            found[todos.Get(i)->Title()] = static_cast<TToDo*>(todos.Get(i));
        std::map<QString, std::tuple<qint64, TDateTime, TItemStatus, int>> out;
        for (auto& [title, t] : found)
            out[title] = {t->idItem(), t->StartTime(), t->GetStatus(), t->Completion()};
        return out;
    };
    auto remoteTask = [&](const QString& Title) {
        for (const QJsonObject& o : FGraph.CollectionItems(tasksPath))
            if (o.value("title").toString() == Title) return o;
        return QJsonObject();
    };
    run(sd2Way, true);
    auto l = local();
    ASSERT_EQ(l.count("Milk"), 1u);
    EXPECT_EQ(RowCount(dbToDos), 1);

    // A local to-do goes out as completed; the local start and privacy stay
    // when the service's version comes back.
    const qint64 milk = std::get<0>(l.at("Milk"));
    {
        TToDoList todos(*DB);
        todos.LoadAccount(1);
        auto* t = static_cast<TToDo*>(todos.FindItem(milk));
        ASSERT_NE(t, nullptr);
        // The start and the private mark are set in the program before the to-do is sent; the
        // check further down shows whether they outlive the service's next version.
        t->SetStartTime(TDateTime::Encode(2024, 5, 9, 8, 0));
        t->SetStatus(isPrivate);
        t->SetCompletion(100);
        t->SetCompleted(TDateTime::Encode(2024, 5, 10, 9, 0));
        t->Store(false);
    }
    Later(1);
    run(sd2Way, true);
    QJsonObject sent = remoteTask("Milk");
    EXPECT_EQ(sent.value("status").toString(), "completed");
    // The collection holds one task, so removing it by its fixed ID and adding the copy again
    // changes just that one.
    for (QJsonObject o : FGraph.CollectionItems(tasksPath)) {
        FGraph.RemoveCollectionItem(tasksPath, "t-milk");
        o.insert("title", "Oat milk");
        o.insert("status", "notStarted");
        o.insert("lastModifiedDateTime",
                 OCFormatDateTime(TDateTime(Now.Value() + 30.0 / 86400), false) + "Z");
        FGraph.AddCollectionItem(tasksPath, o);
    }
    Later(60);
    run(sd2Way, true);
    l = local();
    ASSERT_EQ(l.count("Oat milk"), 1u);
    // Title and completion follow the service: "notStarted" takes the completion back from 100 to
    // 0. Start and private status are the program's own and stay.
    EXPECT_EQ(std::get<1>(l.at("Oat milk")), TDateTime::Encode(2024, 5, 9, 8, 0));
    EXPECT_EQ(std::get<2>(l.at("Oat milk")), isPrivate);
    EXPECT_EQ(std::get<3>(l.at("Oat milk")), 0);

    // Removed on the service: removed here.
    FGraph.RemoveCollectionItem(tasksPath, "t-milk");
    run(sd2Way, true);
    EXPECT_EQ(local().count("Oat milk"), 0u);
    // The removal ends the pair too.
    EXPECT_EQ(RowCount(dbToDos), 0);
}

TEST_F(MS365SyncTest, contactsCarryPhonesAddressesMailFieldsGroupsAndPhotosBothWays) {
    SetLangTexts(
        {{179, QStringLiteral("Me")}, {121, QStringLiteral("Calendar")}, {255, QStringLiteral("E-mail")}});
    const QString contactsPath = QStringLiteral("/v1.0/me/contacts");
    FGraph.SetCollection(QStringLiteral("/v1.0/me/contactFolders"), {});
    // Ada covers the awkward cases: a blank phone between two real ones, two addresses labelled
    // with her own name, one with another label, a category, and an address with street and city
    // only.
    FGraph.SetCollection(
        contactsPath,
        {QJsonObject{
            {"id", "c-ada"},
            {"displayName", "Ada Lovelace"},
            {"givenName", "Ada"},
            {"surname", "Lovelace"},
            {"companyName", "Analytical"},
            {"homePhones", QJsonArray{"123", " ", "456"}},
            {"emailAddresses", QJsonArray{QJsonObject{{"name", "Ada Lovelace"}, {"address", "ada@x.test"}},
                                          QJsonObject{{"name", "Ada Lovelace"}, {"address", "ada2@x.test"}},
                                          QJsonObject{{"name", "Work"}, {"address", "ada@work.test"}}}},
            {"categories", QJsonArray{"Friends"}},
            {"homeAddress", QJsonObject{{"street", "1 Road"}, {"city", "London"}}},
            {"lastModifiedDateTime", OCFormatDateTime(Now, false) + "Z"}}});
    QImage photo(4, 4, QImage::Format_RGB32);
    photo.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "PNG");
    }
    FGraph.SetContactPhoto("c-ada", png, "image/png");
    {
        TContactList contacts(*DB);
        TContact* bob = contacts.AddNew();
        bob->SetFieldByID(1, "Bob");
        bob->SetFieldByID(2, "Builder");
        // Two numbers in one field, to be split into two phones on the service.
        bob->SetFieldByID(4, "7,8");
        contacts.Store(false);
    }
    Later(1);
    TDeltaTokens tokens;
    std::vector<MS365Sync::TSyncItems> conflicts;
    auto run = [&] {
        TContactList contacts(*DB), groups(*DB, true);
        TSyncInfoList rows(*DB, stOutlookCom);
        conflicts.clear();
        SyncContacts(*DB, Device, 1, sd2Way, *Client, contacts, groups, rows, true, conflicts, tokens);
        rows.Store(false, false);
        Later(1);
    };
    run();
    EXPECT_EQ(RowCount(dbContacts), 2);
    {
        TContactList contacts(*DB);
        contacts.LoadAccount(1);
        TContact* ada = nullptr;
        for (qsizetype i = 0; i < contacts.Count(); ++i)
            if (contacts.Get(i)->GetFieldByID(1) == "Ada") ada = contacts.Get(i);
        ASSERT_NE(ada, nullptr);
        // The blank phone is dropped and the other two are joined with a comma.
        EXPECT_EQ(ada->GetFieldByID(4), "123,456");
        EXPECT_EQ(ada->GetFieldByID(6), "1 Road");
        EXPECT_EQ(ada->GetFieldByID(7), "London");
        EXPECT_TRUE(ada->GetGroupNames().contains("Friends"));
        ASSERT_NE(ada->GetPicture(), nullptr);
        EXPECT_TRUE(ada->GetPicture()->HasGraphic());
        const TContactFieldList& fields = contacts.Fields();
        // The addresses of the default label fill the e-mail fields in order.
        QStringList defaults;
        QString work;
        for (qsizetype i = 0; i < fields.Count(); ++i) {
            // Runs over the fields by position and looks at the mail fields alone. An address
            // whose name equals the contact's has no label of its own and goes to the default
            // fields; "Work" has a field of that name.
            if (fields.Get(i)->GetFieldType() != ftInternet) continue;
            if (fields.Get(i)->GetName() == "Work")
                work = ada->GetField(i);
            else if (!ada->GetField(i).isEmpty())
                defaults << ada->GetField(i);
        }
        EXPECT_EQ(defaults, (QStringList{"ada@x.test", "ada2@x.test"}));
        EXPECT_EQ(work, "ada@work.test");
    }
    QJsonObject bob;
    for (const QJsonObject& o : FGraph.CollectionItems(contactsPath))
        if (o.value("givenName").toString() == "Bob") bob = o;
    ASSERT_FALSE(bob.isEmpty());
    EXPECT_EQ(bob.value("homePhones").toArray(), (QJsonArray{"7", "8"}));
    // For a contact without an address the service may get no homeAddress or a null one, but not
    // an empty address.
    EXPECT_FALSE(bob.contains("homeAddress") && !bob.value("homeAddress").isNull());

    const size_t mark = FGraph.Requests().size();
    run();
    size_t writes = 0;
    const auto all = FGraph.Requests();
    for (size_t i = mark; i < all.size(); ++i)
        if (all[i].Path().startsWith("/v1.0/") && all[i].Method != "GET") ++writes;
    // Phones, labelled addresses, groups and photo have to compare as equal after the round trip;
    // otherwise each run would send them again.
    EXPECT_EQ(writes, 0u);
    EXPECT_EQ(RowCount(dbContacts), 2);
}

TEST_F(MS365EventSyncTest, aPrivateRemoteEventComesInOnlyWhilePrivateItemsAreExported) {
    QJsonObject secret = RemoteEvent("ev-p", "Secret", TDateTime::EncodeDate(2024, 5, 13), Now);
    secret.insert("sensitivity", "private");
    FGraph.AddCollectionItem(EventsPath(), secret);
    // While private items are not exported the event is passed over without a pair, so it is not
    // taken for a local deletion later.
    Settings::Options::ExportPrivate.Set(false);
    Run(sd2Way, true);
    EXPECT_EQ(LocalEvents().count("Secret"), 0u);
    EXPECT_EQ(RowCount(dbEvents), 0);
    Settings::Options::ExportPrivate.Set(true);
    // The event has not changed since the last run, so a query by token would not list it again;
    // without tokens it is read in full.
    Tokens.Clear();
    Run(sd2Way, true);
    // The setting outlives the test and is put back at once.
    Settings::Options::ExportPrivate.Reset();
    EXPECT_EQ(LocalEvents().count("Secret"), 1u);
}

// The user edits the item in the program while the step holds the service's
// change of it: the edit stays, and the next run offers both versions.
TEST_F(MS365EventSyncTest, anEventEditedWhileTheStepHoldsTheServicesChangeKeepsTheEdit) {
    FGraph.AddCollectionItem(EventsPath(),
                             RemoteEvent("ev-a", "Remote A", TDateTime::EncodeDate(2024, 5, 13), Now));
    Run(sd2Way, true);
    const qint64 id = LocalEvents().at("Remote A");
    // A service change later than the pairing, so the step wants to bring it in.
    EditRemote("ev-a", "Remote A2", 60);
    Later(60);
    std::atomic<bool> edited{false};
    FGraph.SetRequestHook([&](const vexatest::HttpRequest& R) {
        // Acts once, on the first request for the events of "cal1". The edit is stored while the
        // step is waiting for the answer that holds the service's change.
        if (!R.Path().contains("cal1/calendarview") || edited.exchange(true)) return;
        EditElsewhere<TTaskList, TTask>(*DB, id, [](TTask& T) { T.SetTitle(QStringLiteral("Local A")); });
    });
    Run(sd2Way, true);
    FGraph.SetRequestHook({});
    ASSERT_TRUE(edited);
    // Neither side has overwritten the other: the step leaves the event for the next run.
    EXPECT_EQ(LocalEvents().count("Local A"), 1u);
    EXPECT_EQ(RemoteEvents().count("Remote A2"), 1u);
    QStringList offered;
    // Collects what is offered and chooses the program's version, so the last check can tell that
    // the edit reached the service.
    Resolve = [&](std::vector<MS365Sync::TSyncItems>& C) {
        for (auto& c : C) {
            offered << c.Title2;
            c.Direction = 0;
        }
    };
    Run(sd2Way, true);
    ASSERT_EQ(offered.size(), 1);
    EXPECT_TRUE(offered[0].contains("Remote A2")) << offered[0].toStdString();
    EXPECT_EQ(RemoteEvents().count("Local A"), 1u);
}

// The same rule as for events. The moment of the edit differs: it comes during an upload, after
// the program's to-dos were read.
TEST_F(MS365SyncTest, aToDoEditedWhileTheStepHoldsTheServicesChangeKeepsTheEdit) {
    vexatest::TZoneScope zone("UTC");
    const QString listsPath = QStringLiteral("/v1.0/me/todo/lists");
    const QString tasksPath = listsPath + "/l-def/tasks";
    FGraph.SetCollection(
        listsPath,
        {QJsonObject{{"id", "l-def"}, {"displayName", "Tasks"}, {"wellknownListName", "defaultList"}}});
    QJsonObject milk{{"id", "t-milk"},
                     {"title", "Milk"},
                     {"status", "notStarted"},
                     {"lastModifiedDateTime", OCFormatDateTime(Now, false) + "Z"}};
    FGraph.SetCollection(tasksPath, {milk});
    TDeltaTokens tokens;
    std::vector<MS365Sync::TSyncItems> conflicts;
    auto run = [&] {
        TToDoList todos(*DB);
        TSyncInfoList rows(*DB, stOutlookCom), listRows(*DB, stOutlookCom);
        TCategoryList categories(*DB);
        categories.Load(CategoryTypeBit(ctCategory));
        conflicts.clear();
        SyncToDos(*DB, Device, 1, sd2Way, *Client, todos, rows, listRows, categories, true, conflicts, tokens);
        rows.Store(false, false);
        Later(1);
    };
    auto titles = [&] {
        TToDoList todos(*DB);
        todos.LoadAccount(1);
        std::map<QString, qint64> found;
        for (qsizetype i = 0; i < todos.Count(); ++i)
            found[todos.Get(i)->Title()] = todos.Get(i)->idItem();
        return found;
    };
    run();
    ASSERT_EQ(titles().count("Milk"), 1u);
    const qint64 id = titles().at("Milk");
    // The service's version gets a new title under the same ID and a stamp a minute after the
    // clock.
    FGraph.RemoveCollectionItem(tasksPath, "t-milk");
    milk.insert("title", "Oat milk");
    milk.insert("lastModifiedDateTime", OCFormatDateTime(TDateTime(Now.Value() + 60.0 / 86400), false) + "Z");
    FGraph.AddCollectionItem(tasksPath, milk);
    Later(60);
    // The new to-do's upload comes after the step read the program's to-dos.
    {
        TToDoList todos(*DB);
        // The new to-do gets account 1, the one the step works on, so that it is sent.
        todos.SetDefaultidAccount(1);
        todos.AddNew()->SetTitle(QStringLiteral("Sent"));
        todos.Store(false);
    }
    std::atomic<bool> edited{false};
    FGraph.SetRequestHook([&](const vexatest::HttpRequest& R) {
        // The POST to the task collection is the upload of "Sent". By then the step holds its own
        // copy of "Milk", which the edit makes out of date.
        if (R.Method != "POST" || !R.Path().endsWith("/tasks") || edited.exchange(true)) return;
        EditElsewhere<TToDoList, TToDo>(*DB, id, [](TToDo& T) { T.SetTitle(QStringLiteral("Milk local")); });
    });
    run();
    FGraph.SetRequestHook({});
    ASSERT_TRUE(edited);
    EXPECT_EQ(titles().count("Milk local"), 1u);
    // The service's title must not have been written over the edit.
    EXPECT_EQ(titles().count("Oat milk"), 0u);
    run();
    // The next run sees both sides changed since the pairing and offers the conflict instead of
    // choosing.
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_TRUE(conflicts[0].Title2.contains("Oat milk")) << conflicts[0].Title2.toStdString();
}

// A contact deleted on the service (the delta query reports it removed)
// and one deleted in the program, for each direction with and without
// deletions.
TEST_F(MS365SyncTest, deletedContactsFollowTheDirectionAndTheDeletionSetting) {
    const QString contactsPath = QStringLiteral("/v1.0/me/contacts");
    struct Case {
        TSyncDirection Direction;
        bool DeleteItems;
        // after the service lost Ann and the program lost Bob
        bool LocalAnn, RemoteAnn, RemoteBob;
    };
    // With deletions, two-way removes Ann from the program and Bob from the service. When only
    // sending, Ann is put back on the service and Bob goes only with deletions. When only
    // receiving, Ann leaves the program only with deletions and Bob stays on the service. Locally
    // Bob is gone in each case, so he has no column for it.
    const Case cases[] = {
        {sd2Way, true, false, false, false},    {sd2Way, false, true, false, true},
        {sdFromVexa, true, true, true, false},  {sdFromVexa, false, true, true, true},
        {sdToVexa, true, false, false, true},   {sdToVexa, false, true, false, true},
    };
    auto localNames = [&] {
        TContactList contacts(*DB);
        contacts.LoadAccount(1);
        QSet<QString> names;
        for (qsizetype i = 0; i < contacts.Count(); ++i) names << contacts.Get(i)->GetFieldByID(1);
        return names;
    };
    auto remoteNames = [&] {
        QSet<QString> names;
        for (const QJsonObject& o : FGraph.CollectionItems(contactsPath)) names << o.value("givenName").toString();
        return names;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Direction) << " delete " << c.DeleteItems);
        Exec(QStringLiteral("delete from Contacts"));
        ++Device;
        FGraph.SetCollection(QStringLiteral("/v1.0/me/contactFolders"), {});
        FGraph.SetCollection(contactsPath,
                             {QJsonObject{{"id", "c-ann"},
                                          {"givenName", "Ann"},
                                          {"lastModifiedDateTime", OCFormatDateTime(Now, false) + "Z"}},
                              QJsonObject{{"id", "c-bob"},
                                          {"givenName", "Bob"},
                                          {"lastModifiedDateTime", OCFormatDateTime(Now, false) + "Z"}}});
        TDeltaTokens tokens;
        std::vector<MS365Sync::TSyncItems> conflicts;
        auto run = [&](TSyncDirection Direction, bool DeleteItems) {
            TContactList contacts(*DB), groups(*DB, true);
            TSyncInfoList rows(*DB, stOutlookCom);
            conflicts.clear();
            // A client of its own, as every run of the program has.
            TOutlookCom client;
            // The refresh token goes into the new client and back again afterwards, so the next
            // run signs in with whichever token is current then.
            client.ApplicationID = Client->ApplicationID;
            client.CustomScopes = Client->CustomScopes;
            client.SetRefreshToken(Client->RefreshToken());
            ASSERT_TRUE(SyncContacts(*DB, Device, 1, Direction, client, contacts, groups, rows, DeleteItems,
                                     conflicts, tokens));
            Client->SetRefreshToken(client.RefreshToken());
            Later(60);
        };
        // Each case starts from the same state: both contacts taken in and paired, with deletions
        // off.
        run(sd2Way, false);
        ASSERT_EQ(localNames(), (QSet<QString>{"Ann", "Bob"}));
        ASSERT_EQ(RowCount(dbContacts), 2);
        FGraph.RemoveCollectionItem(contactsPath, "c-ann");
        {
            TContactList contacts(*DB);
            contacts.LoadAccount(1);
            for (qsizetype i = 0; i < contacts.Count(); ++i)
                if (contacts.Get(i)->GetFieldByID(1) == "Bob") {
                    // Leaves the loop right after the deletion, since the list has changed under
                    // the index.
                    contacts.DeleteItem(contacts.Get(i), true, false);
                    break;
                }
        }
        // The run under test. Ann is missing on the service and Bob in the program, both after the
        // pairing.
        run(c.Direction, c.DeleteItems);
        EXPECT_EQ(localNames().contains("Ann"), c.LocalAnn);
        EXPECT_FALSE(localNames().contains("Bob"));
        EXPECT_EQ(remoteNames().contains("Ann"), c.RemoteAnn);
        EXPECT_EQ(remoteNames().contains("Bob"), c.RemoteBob);
        // An unchanged run afterwards changes nothing more (towards the
        // program the service's contacts are the source: what it still
        // holds comes back once its listing starts over).
        if (c.Direction == sdToVexa) continue;
        // The state after the run has to be final: repeating it may not bring back or remove
        // anything.
        const auto local = localNames(), remote = remoteNames();
        run(c.Direction, c.DeleteItems);
        EXPECT_EQ(localNames(), local);
        EXPECT_EQ(remoteNames(), remote);
    }
}

// The pairs of the contacts a step fetched are stored with them: a step
// ended right after that store finds them paired, and nothing comes twice.
TEST_F(MS365SyncTest, aContactStepEndedAfterItsStoreFindsWhatItFetchedPaired) {
    const QString contactsPath = QStringLiteral("/v1.0/me/contacts");
    FGraph.SetCollection(QStringLiteral("/v1.0/me/contactFolders"), {});
    FGraph.SetCollection(contactsPath, {QJsonObject{{"id", "c-ann"},
                                                    {"givenName", "Ann"},
                                                    {"lastModifiedDateTime", OCFormatDateTime(Now, false) + "Z"}}});
    TDeltaTokens tokens;
    std::vector<MS365Sync::TSyncItems> conflicts;
    TContactList contacts(*DB), groups(*DB, true);
    TSyncInfoList rows(*DB, stOutlookCom);
    // Ends the step at the first store point. The contact and its pair must both be in the
    // database by then.
    Reconcile::SetStorePointHookForTesting([](int Point) {
        if (Point == 1) throw EVexaError(QStringLiteral("ended here"));
    });
    EXPECT_ANY_THROW(SyncContacts(*DB, Device, 1, sd2Way, *Client, contacts, groups, rows, true, conflicts, tokens));
    Reconcile::SetStorePointHookForTesting({});
    EXPECT_FALSE(DB->InTransaction(1));
    // One pair and one contact. A contact stored without its pair would look new on the next run
    // and come in a second time.
    EXPECT_EQ(RowCount(dbContacts), 1);
    TContactList stored(*DB);
    stored.LoadAccount(1);
    EXPECT_EQ(stored.Count(), 1);
}

TEST_F(MS365SyncTest, aContactEditedWhileTheStepHoldsTheServicesChangeKeepsTheEdit) {
    const QString contactsPath = QStringLiteral("/v1.0/me/contacts");
    FGraph.SetCollection(QStringLiteral("/v1.0/me/contactFolders"), {});
    QJsonObject ann{{"id", "c-ann"},
                    {"givenName", "Ann"},
                    {"surname", "Smith"},
                    {"lastModifiedDateTime", OCFormatDateTime(Now, false) + "Z"}};
    FGraph.SetCollection(contactsPath, {ann});
    TDeltaTokens tokens;
    std::vector<MS365Sync::TSyncItems> conflicts;
    auto run = [&] {
        TContactList contacts(*DB), groups(*DB, true);
        TSyncInfoList rows(*DB, stOutlookCom);
        conflicts.clear();
        SyncContacts(*DB, Device, 1, sd2Way, *Client, contacts, groups, rows, true, conflicts, tokens);
        rows.Store(false, false);
        Later(1);
    };
    // Returns "(none)" when Ann is missing, so a lost contact reads differently from an empty
    // surname.
    auto surname = [&]() -> QString {
        TContactList contacts(*DB);
        contacts.LoadAccount(1);
        for (qsizetype i = 0; i < contacts.Count(); ++i)
            if (contacts.Get(i)->GetFieldByID(1) == "Ann") return contacts.Get(i)->GetFieldByID(2);
        return QStringLiteral("(none)");
    };
    run();
    ASSERT_EQ(surname(), "Smith");
    qint64 id = 0;
    {
        TContactList contacts(*DB);
        contacts.LoadAccount(1);
        ASSERT_EQ(contacts.Count(), 1);
        // The ID is needed to find the contact from the second connection.
        id = contacts.Get(0)->idItem();
    }
    FGraph.RemoveCollectionItem(contactsPath, "c-ann");
    ann.insert("surname", "Jones");
    ann.insert("lastModifiedDateTime", OCFormatDateTime(TDateTime(Now.Value() + 60.0 / 86400), false) + "Z");
    FGraph.AddCollectionItem(contactsPath, ann);
    Later(60);
    std::atomic<bool> edited{false};
    FGraph.SetRequestHook([&](const vexatest::HttpRequest& R) {
        // The prefix matches requests for contacts and not those for "contactFolders", so the edit
        // falls together with the fetch of the changed contact.
        if (!R.Path().startsWith(contactsPath.toUtf8()) || edited.exchange(true)) return;
        EditElsewhere<TContactList, TContact>(*DB, id,
                                              [](TContact& C) { C.SetFieldByID(2, QStringLiteral("Local")); });
    });
    run();
    FGraph.SetRequestHook({});
    ASSERT_TRUE(edited);
    // The service's "Jones" arrived during the run, but the surname stored meanwhile stays.
    EXPECT_EQ(surname(), "Local");
    run();
    // The following run offers the conflict, so the service's change is put off and not lost.
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_TRUE(conflicts[0].Title2.contains("Jones")) << conflicts[0].Title2.toStdString();
}

} // namespace
