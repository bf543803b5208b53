// The Today view's contact-dates pane on offscreen widgets over the program
// database, with the clock fixed: which dates it lists for the four days and
// in which order, the badge colours, the pointer and the click that opens the
// contact, and the menu that hides the pane.
#include "modules/today/ContSubForm.h"

#include "core/db/schema/Database.h"
#include "core/items/Contact.h"
#include "core/items/ItemHelpers.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/MainServices.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTreeView>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>
#include <vector>

namespace {

TDateTime Date(int Year, int Month, int Day) {
    return TDateTime::EncodeDate(Year, Month, Day);
}

// Fixture state is shared in one direction: tests store contacts through Main, raise
// ContactDatesChanged, then read the rows back from Pane. The clock starts at 17 June 2026, so the
// four days are 16 to 19 June unless a test moves it.
class ContSubFormTest : public vexatest::ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        SetLangTexts({{68, QStringLiteral("Hide")},
                      {179, QStringLiteral("Me")},
                      {224, QStringLiteral("years")},
                      {2205, QStringLiteral("Anniversaries")}});
        // The old settings are held through the shared pointer and a copy is altered, so TearDown
        // can put the same values back.
        FOldFormats = FormatSettings();
        TFormatSettings fs = *FOldFormats;
        fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        fs.NoYearFormat = QStringLiteral("dd/mm");
        fs.DateSeparator = QLatin1Char('/');
        fs.ShortMonthNames = QStringList{QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                                         QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                                         QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                                         QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
        SetFormatSettings(fs);
        SetToday(2026, 6, 17);
        for (auto& enabled : ModuleEnabled) enabled = true;
        DecodeHidePrivate(QString());
        Main = std::make_unique<TDatabase>();
        Main->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*Main).Open(DatabaseFile());
        // Only a raw pointer is handed over and Main keeps the ownership, which is why TearDown
        // sets the main database to null before it frees Main.
        SetMainDatabase(Main.get());
        // The contact dates are cached outside the fixture. Raising the flag here and again in
        // TearDown keeps one test from reading dates cached from another test's database.
        ContactDatesChanged = true;
    }
    void TearDown() override {
        // The pane goes first, while its database, hooks, texts and formats are still in place.
        Pane.reset();
        SetLinkOpeners({}, {});
        SetUpdateActiveFormDataHook({});
        Settings::Today::Anniversaries.Reset();
        DecodeHidePrivate(QString());
        SetMainDatabase(nullptr);
        Main.reset();
        ContactDatesChanged = true;
        TDateTime::ReleaseClockForTesting();
        SetFormatSettings(*FOldFormats);
        ClearLangTexts();
        ItemDBTest::TearDown();
    }
    static void SetToday(int Year, int Month, int Day) {
        // Ten in the morning gives the current moment a fraction of a day, while the stored dates
        // have none. The listing has to compare whole days, or a date of today would count as
        // past.
        TDateTime::SetClockForTesting(TDateTime::Encode(Year, Month, Day, 10, 0));
    }

    // A stored contact with one date field (15: birthday, 60: anniversary).
    qint64 AddContact(const QString& Name, TDateTime Value, bool Private = false, qint32 Field = 15) {
        // The list is local to this call, so the contact pointer is not kept beyond it; callers
        // get the id instead. Field 1 holds the name that the pane later gives as FullName.
        TContactList list(*Main);
        TContact* c = list.AddNew();
        c->SetFieldByID(1, Name);
        c->SetFieldByID(Field, ContactDateToStr(Value));
        if (Private) c->SetAccess(0);
        c->Store(false);
        ContactDatesChanged = true;
        return c->idItem();
    }
    // The pane is built once per test, but its data is updated on each call. A test can therefore
    // change the clock, the settings or the contacts and call this again to see the effect on the
    // same widget.
    TContSubForm& Shown() {
        if (!Pane) {
            Pane = std::make_unique<TContSubForm>();
            Pane->resize(320, 480);
            Pane->show();
        }
        Pane->UpdateData();
        return *Pane;
    }
    QStringList Names() {
        QStringList names;
        for (const TContactDate& d : Shown().ContactDates()) names << d.FullName;
        return names;
    }
    // The cache's names in its own order, kept when they are among Wanted.
    QStringList InCacheOrder(const QStringList& Wanted) {
        QStringList names;
        // Contacts whose dates fall on the same day have no order that a test could fix in
        // advance. The expected order of such a pair is read from the cache, and the pane has to
        // keep it.
        TContactDateList& cache = GetContactDates(*Main);
        for (qsizetype i = 0; i < cache.Count(); ++i)
            if (Wanted.contains(cache.Get(i)->FullName)) names << cache.Get(i)->FullName;
        return names;
    }

    std::shared_ptr<const TFormatSettings> FOldFormats;
    std::unique_ptr<TDatabase> Main;
    // Declared after Main, so it is also destroyed before the database if the fixture is torn
    // apart by member order alone.
    std::unique_ptr<TContSubForm> Pane;
};

// The contacts are stored out of day order, so a correct result needs sorting: Dora on the 16th,
// Beth and Yara on the 17th, Ann on the 18th, Tom and Plan on the 19th.
TEST_F(ContSubFormTest, listsYesterdayTodayTomorrowAndTheDayAfterInOrderByTheStoredYearsRules) {
    AddContact(QStringLiteral("Tom"), Date(1970, 6, 19));
    AddContact(QStringLiteral("Ann"), Date(1990, 6, 18));
    AddContact(QStringLiteral("Beth"), Date(1992, 6, 17));
    AddContact(QStringLiteral("Dora"), Date(1985, 6, 16));
    // No year: every year, without an age.
    AddContact(QStringLiteral("Yara"), Date(1900, 6, 17));
    // Stored in the future: from that day on only.
    AddContact(QStringLiteral("Plan"), Date(2026, 6, 19));
    // The day and month lie inside the window, but 2027 is after the fixed year 2026, so it is the
    // year alone that keeps this one out.
    AddContact(QStringLiteral("Later"), Date(2027, 6, 18));
    // Outside the four days.
    AddContact(QStringLiteral("Past"), Date(1980, 6, 20));
    AddContact(QStringLiteral("Gone"), Date(1980, 6, 15));

    QStringList expected;
    expected << QStringLiteral("Dora") << InCacheOrder({QStringLiteral("Beth"), QStringLiteral("Yara")})
             << QStringLiteral("Ann") << InCacheOrder({QStringLiteral("Tom"), QStringLiteral("Plan")});
    EXPECT_EQ(Names(), expected);
    // Nine contacts are stored; Later, Past and Gone drop out, which leaves six. The node count
    // and the tree's model must agree on it.
    EXPECT_EQ(Pane->NodeCount(), 6);
    EXPECT_EQ(Pane->ContVT->model()->rowCount(), 6);
    for (const TContactDate& d : Pane->ContactDates()) {
        if (d.FullName == QLatin1String("Yara")) {
            EXPECT_EQ(d.AgeText, QString());
        } else if (d.FullName == QLatin1String("Ann")) {
            // The age is the one reached on the listed day, 2026 - 1990 = 36, although Ann's day
            // is still tomorrow by the fixed clock.
            EXPECT_EQ(d.AgeText, QStringLiteral("36 years"));
        }
    }
    // Next year the yearless date is still there and the planned one is too.
    SetToday(2027, 6, 17);
    ContactDatesChanged = true;
    const QStringList next = Names();
    EXPECT_TRUE(next.contains(QStringLiteral("Yara")));
    EXPECT_TRUE(next.contains(QStringLiteral("Later")));
    EXPECT_TRUE(next.contains(QStringLiteral("Plan")));
}

// From 28 February the four days are 27 and 28 February, 1 and 2 March in 2027, but 27, 28 and 29
// February and 1 March in 2028. The 29th is not moved to a neighbouring day in a common year. The
// cache flag is not raised between the two checks, so the update itself has to follow the clock.
TEST_F(ContSubFormTest, aTwentyNinthOfFebruaryIsListedOnlyInLeapYears) {
    AddContact(QStringLiteral("Leap"), Date(1980, 2, 29));
    AddContact(QStringLiteral("March"), Date(1990, 3, 1));
    SetToday(2027, 2, 28);
    EXPECT_EQ(Names(), QStringList{QStringLiteral("March")});
    SetToday(2028, 2, 28);
    EXPECT_EQ(Names(), QStringList({QStringLiteral("Leap"), QStringLiteral("March")}));
}

TEST_F(ContSubFormTest, privateContactsAreLeftOutWhileTheTodayViewHidesPrivateItems) {
    AddContact(QStringLiteral("Open"), Date(1990, 6, 17));
    AddContact(QStringLiteral("Secret"), Date(1991, 6, 17), true);
    EXPECT_EQ(Names().size(), 2);
    // The contacts module's digit is not the Today view's.
    DecodeHidePrivate(QStringLiteral("4"));
    EXPECT_EQ(Names().size(), 2);
    // Digit 0 stands for the Today view. The contacts have not changed and the flag is not raised,
    // so the pane must apply the new setting on its next update.
    DecodeHidePrivate(QStringLiteral("0"));
    EXPECT_EQ(Names(), QStringList{QStringLiteral("Open")});
}

TEST_F(ContSubFormTest, aDateFieldNotMarkedForTodayIsNeverListed) {
    AddContact(QStringLiteral("Wed"), Date(2001, 6, 18), false, 60);
    // Checked before the field is switched off, so that the empty list below can only come from
    // the changed mark and not from a contact that was missing anyway.
    EXPECT_EQ(Names(), QStringList{QStringLiteral("Wed")});
    Exec(QStringLiteral("update CONTACTFIELDS set SHOWATBOTTOM=0 where IDFIELD=60"));
    // The SQL statement goes past AddContact, which would have raised the flag, so the cache has
    // to be told by hand.
    ContactDatesChanged = true;
    EXPECT_EQ(Names(), QStringList());
}

TEST_F(ContSubFormTest, theBadgeColourFollowsTheStoredDatesDayOfTheYear) {
    // Date, the pair's background and text.
    const std::vector<std::tuple<TDateTime, QRgb, QRgb>> cases{
        {Date(2000, 1, 1), 0xED008C, 0xFFFFFF},   // day 1
        {Date(2001, 2, 3), 0xDE3232, 0xFFFFFF},   // day 34
        {Date(2001, 1, 8), 0xFFF16C, 0x000000},   // day 8, black text
        {Date(1990, 3, 1), 0x57574B, 0xFFFFFF},   // day 60
        {Date(1992, 3, 1), 0xC5AB8A, 0xFFFFFF},   // day 61 in a leap year
        {Date(2001, 12, 31), 0xB2B2A6, 0xFFFFFF}, // day 365
    };
    for (const auto& [date, back, text] : cases) {
        SCOPED_TRACE(date.ToQDate().toString(Qt::ISODate).toStdString());
        const TContBadgeColors colors = ContBadgeColors(date);
        // QColor ignores the alpha byte of a QRgb and makes the colour opaque, so the table can
        // leave that byte out.
        EXPECT_EQ(colors.Background, QColor(back));
        EXPECT_EQ(colors.Text, QColor(text));
    }
    // The same day and month painted for two years.
    SetToday(2026, 3, 1);
    AddContact(QStringLiteral("Common"), Date(1990, 3, 1));
    AddContact(QStringLiteral("Leap"), Date(1992, 3, 1));
    TContSubForm& pane = Shown();
    ASSERT_EQ(pane.NodeCount(), 2);
    // The viewport itself is grabbed, because visualRect answers in viewport coordinates; the
    // badge rectangles then index the image directly.
    const QImage shot = pane.ContVT->viewport()->grab().toImage();
    for (int row = 0; row < 2; ++row) {
        const QRect badge = TContSubForm::BadgeRect(pane.ContVT->visualRect(pane.ContVT->model()->index(row, 0)));
        ASSERT_FALSE(badge.isEmpty());
        // One pixel in from the badge's lower left corner shows the fill, clear of the text drawn
        // in the middle.
        const QColor painted = shot.pixelColor(badge.left() + 1, badge.bottom() - 1);
        // The expected colour is taken from the row's own date, so the check holds whichever of
        // the two contacts comes first.
        EXPECT_EQ(painted, ContBadgeColors(pane.ContactDates()[size_t(row)].Date).Background) << row;
    }
}

TEST_F(ContSubFormTest, aClickOnARowOpensItsContactInTheContactsModule) {
    std::vector<std::tuple<int, qint64, QString>> opened;
    // The opener refers to a local vector, so it must not outlive the test; TearDown replaces it
    // with empty ones.
    SetLinkOpeners([&](int Module, qint64 ID, const QString& Params) { opened.emplace_back(Module, ID, Params); },
                   {});
    const qint64 ann = AddContact(QStringLiteral("Ann"), Date(1990, 6, 17));
    TContSubForm& pane = Shown();
    ASSERT_EQ(pane.NodeCount(), 1);
    QWidget* viewport = pane.ContVT->viewport();
    const QRect row = pane.ContVT->visualRect(pane.ContVT->model()->index(0, 0));
    ASSERT_GE(row.height(), pane.DefaultNodeHeight());

    QTest::mouseMove(viewport, row.center());
    // The hot row is awaited rather than read at once, since the simulated move may reach the
    // viewport only when events are processed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane.HotNode() == 0; }));
    EXPECT_EQ(viewport->cursor().shape(), Qt::PointingHandCursor);
    // The right button opens nothing.
    QTest::mouseClick(viewport, Qt::RightButton, {}, row.center());
    EXPECT_TRUE(opened.empty());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, row.center());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::make_tuple(int(miContacts), ann, QString()));

    // The row's outer 3 pixels show no hand and open nothing.
    const QPoint edge(row.left() + 1, row.center().y());
    QTest::mouseMove(viewport, edge);
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewport->cursor().shape() != Qt::PointingHandCursor; }));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, edge);
    // Still the one entry from the click in the middle of the row.
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ContSubFormTest, theMenuButtonsHideItemSwitchesThePaneOffAndReloadsTheActiveModule) {
    int reloads = 0;
    SetUpdateActiveFormDataHook([&] { ++reloads; });
    TContSubForm& pane = Shown();
    EXPECT_EQ(pane.ContactsCaptionLbl->text(), QStringLiteral("ANNIVERSARIES"));
    EXPECT_EQ(pane.d1->text(), QStringLiteral("Hide"));
    // The button keeps to the pane's right edge.
    EXPECT_EQ(pane.MorePB->geometry().right(), pane.width() - 1);
    pane.resize(400, 480);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane.MorePB->geometry().right() == 399; }));

    QTest::mouseClick(pane.MorePB, Qt::LeftButton, {}, pane.MorePB->rect().center());
    // The click has to return with the menu still open. A menu run in its own blocking loop would
    // hold the test inside mouseClick.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane.MorePM->isVisible(); }));
    pane.MorePM->hide();
    // Switched on first, so that the false read below is the work of the menu item and not a value
    // left from before.
    Settings::Today::Anniversaries = true;
    pane.d1->trigger();
    EXPECT_FALSE(Settings::Today::Anniversaries.Get());
    EXPECT_EQ(reloads, 1);
}

} // namespace
