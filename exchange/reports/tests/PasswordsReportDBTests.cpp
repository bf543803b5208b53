/*
 * Prints stored password entries to a PDF and checks which headings and entries appear on the
 * page, and in what order. Entry and Group fill the database, Print loads them into views,
 * prepares the report and reads the PDF back, and Order reduces the page to the texts a test asks
 * about. Group headings need two things at once: the PrintGroups setting and a group view handed
 * to the report. The tests change shared settings and the global temp folder, which TearDown puts
 * back.
 */
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportsDM.h"
#include "exchange/reports/tests/ReportFonts.h"

#include "core/items/ModuleViews.h"
#include "core/items/PassEntry.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsItems.h"
#include "testing/PdfProbe.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using vexatest::TPdfProbe;

class PasswordsReportTest : public vexatest::ItemDBTest {
protected:
    // The tests find their texts in the PDF by the words set here: 6801 is the heading over
    // ungrouped entries and 6852 the caption that one test counts. A missing font ends the setup
    // at once, because the text checks depend on it.
    void SetUp() override {
        ItemDBTest::SetUp();
        ASSERT_FALSE(RegisterReportTestFont().isEmpty());
        SetLangTexts({{179, QStringLiteral("Me")},
                      {226, QStringLiteral("Notes")},
                      {6801, QStringLiteral("All entries")},
                      {6851, QStringLiteral("Title")},
                      {6852, QStringLiteral("User name")},
                      {6853, QStringLiteral("Password")},
                      {6855, QStringLiteral("Web address")}});
        // TempDir is global, so the old value is kept for TearDown while the tests work in a
        // folder of their own.
        SavedTemp = TempDir;
        TempDir = Dir.path();
        Settings::Passwords::PrintEmptyFields = true;
    }
    // Resets settings that just some of the tests change, so that no test depends on which one ran
    // before it.
    void TearDown() override {
        TempDir = SavedTemp;
        Settings::Passwords::PrintEmptyFields.Reset();
        Settings::Passwords::PrintGroups.Reset();
        Settings::Passwords::PrintPageNum.Reset();
        ItemDBTest::TearDown();
    }
    // Field 801 is the title and 802 the user name. The id is returned as text because that is the
    // form in which Group takes its members.
    QString Entry(const QString& Title, const QString& User) {
        TPassEntryList list(*DB);
        TPassEntry* e = list.AddNew();
        e->SetFieldByID(801, Title);
        e->SetFieldByID(802, User);
        e->Store(false);
        return QString::number(e->idItem());
    }
    // An empty member list stores a group without entries, which the tests use to check that it
    // prints no heading.
    void Group(const QString& Title, const QStringList& Members) {
        TPassGroupList list(*DB);
        TPassGroup* g = list.AddNew();
        g->SetTitle(Title);
        for (const QString& m : Members) g->AddPassEntry(m);
        list.Store(false);
    }
    // Prints every entry with the title and user name columns (Shown: the
    // fields left visible), grouped by the stored groups when Groups.
    TPdfProbe Print(bool Groups, QList<int> Shown = {801, 802}) {
        // The view is loaded first, as its fields must exist before their visibility can be set.
        // Fields not in Shown are hidden explicitly, so the stored default columns don't matter.
        TPassEntryView view(*DB);
        view.Load(0);
        for (qsizetype i = 0; i < view.Fields().Count(); ++i)
            view.Fields()[i]->SetVisible(Shown.contains(view.Fields()[i]->idField()));
        view.Entries().LoadAll();
        view.Sort();
        TPassGroupView groups(*DB);
        groups.Groups().LoadAll();
        TfrxReport report;
        TReportsDM dm;
        // A null group view means no grouping, whatever the setting says. Both views are declared
        // before the report and so outlive it.
        dm.PasswordsReport(report, view, Groups ? &groups : nullptr, rsStandart);
        EXPECT_TRUE(report.PrepareReport());
        // Repeated calls write the same file again. That works because the probe is loaded before
        // Print returns.
        const QString file = Dir.filePath(QStringLiteral("passwords.pdf"));
        EXPECT_TRUE(report.SaveToPdf(file));
        TPdfProbe probe;
        EXPECT_TRUE(probe.Load(file)) << probe.Error().toStdString();
        return probe;
    }
    // The runs of the page in reading order, for the texts listed.
    static QStringList Order(const TPdfProbe& Probe, const QStringList& Texts) {
        // Runs are matched by their whole trimmed text, so "Bank" does not match a longer text
        // containing it. Repeated texts stay in the result, which lets a test see an entry printed
        // under two groups.
        std::vector<vexatest::TPdfProbe::TTextRun> runs;
        // Looks at the first page alone, so the expected texts have to fit on it.
        for (const auto& run : Probe.Page(0).Texts)
            if (Texts.contains(run.Text.trimmed())) runs.push_back(run);
        // Y grows down the page. The stable sort keeps runs at the same height in the order in
        // which the page lists them.
        std::stable_sort(runs.begin(), runs.end(), [](const auto& A, const auto& B) { return A.Y < B.Y; });
        QStringList result;
        for (const auto& run : runs) result << run.Text.trimmed();
        return result;
    }

    QTemporaryDir Dir;
    QString SavedTemp;
};

// Alpha is in no group and prints first, under "All entries". Bank is in two groups and appears in
// both, and the group without members gets no heading.
TEST_F(PasswordsReportTest, groupedEntriesPrintUnderTheirGroupsWithTheUngroupedFirst) {
    Entry(QStringLiteral("Alpha"), QStringLiteral("al"));
    const QString bank = Entry(QStringLiteral("Bank"), QStringLiteral("bo"));
    const QString mail = Entry(QStringLiteral("Mail"), QStringLiteral("mo"));
    Group(QStringLiteral("Finance"), {bank});
    Group(QStringLiteral("Home"), {bank, mail});
    Group(QStringLiteral("Empty"), {});
    Settings::Passwords::PrintGroups = true;
    const TPdfProbe probe = Print(true);
    ASSERT_EQ(probe.PageCount(), 1);
    const QStringList texts = {QStringLiteral("All entries"), QStringLiteral("Finance"), QStringLiteral("Home"),
                               QStringLiteral("Empty"), QStringLiteral("Alpha"), QStringLiteral("Bank"), QStringLiteral("Mail")};
    EXPECT_EQ(Order(probe, texts),
              (QStringList{QStringLiteral("All entries"), QStringLiteral("Alpha"), QStringLiteral("Finance"),
                           QStringLiteral("Bank"), QStringLiteral("Home"), QStringLiteral("Bank"), QStringLiteral("Mail")}));
    // Each group that prints has its column captions; the empty one has none.
    EXPECT_EQ(probe.Page(0).Find(QStringLiteral("User name")).size(), 3u);
    EXPECT_TRUE(probe.Page(0).AllText().contains(QStringLiteral("bo")));
}

// First the sole entry belongs to a group, so there is nothing to put under "All entries". Then an
// ungrouped entry is added and grouping is switched off in two ways.
TEST_F(PasswordsReportTest, withoutUngroupedEntriesOrWithoutGroupingThereIsNoHeadingForThem) {
    const QString bank = Entry(QStringLiteral("Bank"), QStringLiteral("bo"));
    Group(QStringLiteral("Finance"), {bank});
    Settings::Passwords::PrintGroups = true;
    TPdfProbe probe = Print(true);
    EXPECT_EQ(Order(probe, {QStringLiteral("All entries"), QStringLiteral("Finance"), QStringLiteral("Bank")}),
              (QStringList{QStringLiteral("Finance"), QStringLiteral("Bank")}));
    Entry(QStringLiteral("Alpha"), QStringLiteral("al"));
    for (bool groups : {false, true}) {
        // The setting is the opposite of the argument, so each pass has just one of the two
        // conditions for grouping. Both must give the plain list sorted by title, with Bank once
        // and no headings.
        Settings::Passwords::PrintGroups = !groups;
        probe = Print(groups);
        EXPECT_EQ(Order(probe, {QStringLiteral("All entries"), QStringLiteral("Finance"), QStringLiteral("Alpha"), QStringLiteral("Bank")}),
                  (QStringList{QStringLiteral("Alpha"), QStringLiteral("Bank")}))
            << "group view given: " << groups;
    }
}

// With every column hidden the report must still prepare and give a page that can be opened, just
// without the entry's texts.
TEST_F(PasswordsReportTest, noVisibleFieldPrintsNoTableButStillThePage) {
    Entry(QStringLiteral("Bank"), QStringLiteral("bo"));
    Settings::Passwords::PrintPageNum = true;
    const TPdfProbe probe = Print(false, {});
    ASSERT_EQ(probe.PageCount(), 1);
    EXPECT_FALSE(probe.Page(0).AllText().contains(QStringLiteral("Bank")));
}

} // namespace
