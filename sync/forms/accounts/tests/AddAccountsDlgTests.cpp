// The add-account chooser offscreen: the module filters, the cell-click
// rule, the folded last group, and where Continue leads (recording fakes
// for the sync wizard, the mail wizard and the cloud banner).

#include "core/items/SyncInfo.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "sync/forms/accounts/AddAccountsDlg.h"
#include "sync/forms/accounts/tests/EnglishTexts.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/SyncAccountsShell.h"

#include <QListView>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Drives the add-account chooser offscreen with mouse clicks and checks which entries it lists,
// which one it selects and where Continue leads. SetUp swaps the shared targets for fakes that
// note each call in Calls and answer false, so a test reads the outcome from Calls and from the
// dialog's result. Open builds a new chooser and lays it out; Click then sends a left click in the
// same coordinates that EntryRect answers in. TearDown destroys the dialog before it puts back the
// targets, texts, scale and settings the dialog was using.
class AddAccountsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettingsForTesting();
        SetLangTexts(EnglishTexts());
        SetPixelsPerInch(96);
        // Copied before the first fake goes in, so TearDown can put the former targets back for
        // later tests in the same process.
        Saved = AddAccountsTargets();
        AddAccountsTargets().AddMailAccount = [this] {
            Calls << QStringLiteral("mail");
            return false;
        };
        AddAccountsTargets().ShowCloudBanner = [this] {
            Calls << QStringLiteral("banner");
            // Dialog is null when a chooser is opened through the shell instead of Open, hence the
            // pointer test before isVisible().
            DialogHiddenAtBanner = Dialog && !Dialog->isVisible();
            return false;
        };
        AddAccountsTargets().ShowSyncWizard = [this](int SyncType, int OnlyType) {
            // Kind and module filter go into one string, so a single comparison checks both.
            Calls << QStringLiteral("wizard %1 %2").arg(SyncType).arg(OnlyType);
            return false;
        };
    }
    void TearDown() override {
        Dialog.reset();
        AddAccountsTargets() = Saved;
        SetPixelsPerInch(0);
        ClearLangTexts();
        ResetSettingsForTesting();
    }
    TAddAccountsDialog& Open(int OnlyType) {
        // The new dialog is built before the old one is destroyed by the assignment. References
        // returned by an earlier Open dangle after this line.
        Dialog = std::make_unique<TAddAccountsDialog>(nullptr, OnlyType);
        Dialog->show();
        // Tests read cell rectangles right after Open, so the layout is forced here instead of
        // being left to a delayed one.
        Dialog->ItemsLV->doItemsLayout();
        QApplication::processEvents();
        return *Dialog;
    }
    // A list view takes its mouse events on the viewport, so a click sent to the view itself would
    // not reach a cell.
    void Click(const QPoint& Pos) { QTest::mouseClick(Dialog->ItemsLV->viewport(), Qt::LeftButton, {}, Pos); }

    TAddAccountsTargets Saved;
    std::unique_ptr<TAddAccountsDialog> Dialog;
    QStringList Calls;
    bool DialogHiddenAtBanner = false;
};

// A filter of -1 lists all 15 entries. Filter 0 drops 4, 11 and 13, filter 3 drops 4, 12 and 13,
// and filter 4 drops 3, 4 and 12, so the mail entry 4 shows only without a filter.
TEST_F(AddAccountsTest, eachModuleListsTheKindsThatSuitIt) {
    struct TCase {
        int OnlyType;
        std::vector<int> Listed;
    };
    const TCase cases[] = {
        {-1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        // Contacts: iCloud and CardDAV, no CalDAV, Toodledo or mail.
        {0, {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 12, 14}},
        {3, {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 14}},
        // To-dos: CalDAV and Toodledo, no iCloud or CardDAV.
        {4, {0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 13, 14}},
        // Any other kind lists nothing.
        {1, {}},
        {2, {}},
        {5, {}},
        {-2, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.OnlyType);
        TAddAccountsDialog& d = Open(c.OnlyType);
        // Vectors compare by order too, so an entry that moves within the list fails here. Entries
        // of the folded last group count as listed although they have no cell yet.
        EXPECT_EQ(d.ListedEntries(), c.Listed);
        // The first cell is chosen at once; without one Continue stays off.
        EXPECT_EQ(d.SelectedEntry(), c.Listed.empty() ? -1 : c.Listed.front());
        EXPECT_EQ(d.ContinueBtn->isEnabled(), !c.Listed.empty());
    }
}

TEST_F(AddAccountsTest, theDialogShowsItsTextsAndCellsOfTheScaledWidth) {
    TAddAccountsDialog& d = Open(-1);
    EXPECT_EQ(d.windowTitle(), GetLangStr(1250));
    // Two empty strings would compare equal above, so the title is also checked to hold text.
    EXPECT_FALSE(d.windowTitle().isEmpty());
    EXPECT_EQ(d.ContinueBtn->text(), GetLangStr(24));
    EXPECT_EQ(d.CancelBtn->text(), GetLangStr(11));
    EXPECT_FALSE(d.ContinueBtn->text().isEmpty());
    EXPECT_TRUE(d.ContinueBtn->isDefault());
    EXPECT_EQ(d.FItemWidth, 230);
    const QRect first = d.EntryRect(0);
    EXPECT_EQ(first.size(), QSize(230, 48));
    EXPECT_EQ(first.topLeft(), QPoint(0, 0));
    // The second group starts a line of its own.
    EXPECT_EQ(d.EntryRect(5).left(), 0);
    EXPECT_GT(d.EntryRect(5).top(), d.EntryRect(4).bottom());
    EXPECT_EQ(d.IconsIL.size(), size_t(AddAccountsEntryCount));
    // 120 dots per inch: 230 and 48 scaled.
    SetPixelsPerInch(120);
    // This call destroys the dialog behind d, which must not be read any more.
    TAddAccountsDialog& big = Open(-1);
    // 230 * 120 / 96 is 287.5, rounded up to 288; the height gives 48 * 120 / 96 = 60 exactly.
    EXPECT_EQ(big.FItemWidth, 288);
    EXPECT_EQ(big.EntryRect(0).size(), QSize(288, 60));
}

TEST_F(AddAccountsTest, aClickAnywhereInACellSelectsItsEntryAndBesideAllCellsNone) {
    TAddAccountsDialog& d = Open(-1);
    const QRect outlook = d.EntryRect(1);
    // The click positions are worked out from this rectangle and would mean nothing if it were
    // empty, so the test stops here.
    ASSERT_FALSE(outlook.isEmpty());
    // Far right of the cell, beside icon and caption, and its bottom edge.
    Click(QPoint(outlook.right() - 2, outlook.bottom() - 1));
    EXPECT_EQ(d.SelectedEntry(), 1);
    EXPECT_TRUE(d.ContinueBtn->isEnabled());
    const QRect android = d.EntryRect(9);
    // One pixel inside the upper left corner; with the click near the lower right above, both ends
    // of a cell are covered.
    Click(QPoint(android.left() + 1, android.top() + 1));
    EXPECT_EQ(d.SelectedEntry(), 9);
    // Below the cells: nothing chosen, Continue off.
    Click(QPoint(5, d.ItemsLV->viewport()->height() - 3));
    // The earlier choice of entry 9 is dropped, so Continue cannot act on a cell the user has
    // clicked away from.
    EXPECT_EQ(d.SelectedEntry(), -1);
    EXPECT_FALSE(d.ContinueBtn->isEnabled());
}

TEST_F(AddAccountsTest, theLastGroupIsFoldedUnderItsHeaderAndItsHeaderUnfoldsIt) {
    TAddAccountsDialog& d = Open(-1);
    EXPECT_TRUE(d.Group4Collapsed());
    // A folded entry answers an empty rectangle. The Continue test below relies on this to decide
    // whether it must unfold the group.
    for (int e : {11, 12, 13, 14}) EXPECT_TRUE(d.EntryRect(e).isEmpty()) << e;
    // The header row follows the phones' line.
    const QRect phones = d.EntryRect(10);
    // The header's place is derived from entry 10: six pixels below that cell falls into the
    // header row.
    Click(QPoint(10, phones.bottom() + 6));
    EXPECT_FALSE(d.Group4Collapsed());
    const QRect toodledo = d.EntryRect(13);
    ASSERT_FALSE(toodledo.isEmpty());
    Click(toodledo.center());
    EXPECT_EQ(d.SelectedEntry(), 13);
    d.ContinueBtn->click();
    EXPECT_EQ(Calls, QStringList{QStringLiteral("wizard %1 -1").arg(stToodledo)});
    // The fake wizard answered false, yet the result is Accepted: it tells that a choice was
    // carried on, not that an account was made.
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(AddAccountsTest, continueLeadsEachEntryToItsSetUp) {
    struct TCase {
        int OnlyType, Entry;
        QString Call;
    };
    // The last number in a wizard text is the filter the chooser was opened with, so entry 6 under
    // filter 3 must end in 3. Entry 13 is left out because the folding test takes it to the
    // wizard.
    const TCase cases[] = {
        {-1, 0, QStringLiteral("wizard %1 -1").arg(stGoogle)},
        {-1, 1, QStringLiteral("wizard %1 -1").arg(stOutlookCom)},
        {-1, 2, QStringLiteral("wizard %1 -1").arg(stExchange)},
        {0, 3, QStringLiteral("wizard %1 0").arg(stiCloud)},
        {-1, 4, QStringLiteral("mail")},
        {-1, 5, QStringLiteral("banner")},
        {3, 6, QStringLiteral("wizard %1 3").arg(stVexaServer)},
        // ownCloud and NextCloud open the same set-up.
        {4, 7, QStringLiteral("wizard %1 4").arg(stOwnCloud)},
        {4, 8, QStringLiteral("wizard %1 4").arg(stOwnCloud)},
        {-1, 9, QStringLiteral("wizard %1 -1").arg(stAndroid)},
        {-1, 10, QStringLiteral("wizard %1 -1").arg(stiPhone)},
        {3, 11, QStringLiteral("wizard %1 3").arg(stCalDav)},
        {0, 12, QStringLiteral("wizard %1 0").arg(stCardDav)},
        {-1, 14, QStringLiteral("wizard %1 -1").arg(stOutlook)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Entry);
        // Calls lives as long as the test, and the comparison below expects exactly one call per
        // entry.
        Calls.clear();
        TAddAccountsDialog& d = Open(c.OnlyType);
        if (d.EntryRect(c.Entry).isEmpty()) d.ToggleGroup4();
        Click(d.EntryRect(c.Entry).center());
        // Opening already selects the first cell, so after a click that missed, Continue would
        // still run, but for the wrong entry.
        ASSERT_EQ(d.SelectedEntry(), c.Entry);
        d.ContinueBtn->click();
        EXPECT_EQ(Calls, QStringList{c.Call});
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    // Among these cases only entry 5 reaches the banner fake, so the flag keeps what was seen
    // there.
    EXPECT_TRUE(DialogHiddenAtBanner);
}

TEST_F(AddAccountsTest, theShellsChooserAnswersFalseOnCancelAndTrueOnContinue) {
    // A shell left registered by another test could be the one found below, and the test would
    // then check the wrong object.
    ASSERT_EQ(ShellInterface<ISyncAccountsShell>(), nullptr);
    RegisterAddAccountServices();
    ISyncAccountsShell* accounts = ShellInterface<ISyncAccountsShell>();
    ASSERT_NE(accounts, nullptr);
    // A first run's cancel answers false (the main window then adds samples).
    vexauitest::Once<TAddAccountsDialog>([](TAddAccountsDialog* d) { d->CancelBtn->click(); });
    // The call is modal and returns only when the dialog closes, so the helper that presses Cancel
    // has to be armed beforehand.
    EXPECT_FALSE(accounts->ShowAddAccountsDialog(-1));
    EXPECT_TRUE(Calls.isEmpty());
    vexauitest::Once<TAddAccountsDialog>([](TAddAccountsDialog* d) {
        EXPECT_EQ(d->FOnlyType, 0);
        d->ContinueBtn->click();
    });
    EXPECT_TRUE(accounts->ShowAddAccountsDialog(0));
    // No cell was clicked: the first listed entry is selected on opening, so Continue alone leads
    // to Google's set-up.
    EXPECT_EQ(Calls, QStringList{QStringLiteral("wizard %1 0").arg(stGoogle)});
    // The sync menu's chooser lists every kind.
    vexauitest::Once<TAddAccountsDialog>([this](TAddAccountsDialog* d) {
        Calls << QStringLiteral("kinds %1").arg(d->FOnlyType);
        d->reject();
    });
    accounts->ShowAddSyncAccounts();
    // Only the last line is compared, since Calls still holds the wizard line of the step before.
    EXPECT_EQ(Calls.last(), QStringLiteral("kinds -1"));
    // TearDown does not unregister the shell. Without this line the assertion at the top would
    // fail when the test is repeated in one process.
    UnregisterShellInterface<ISyncAccountsShell>(accounts);
}

} // namespace
