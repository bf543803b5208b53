// The picker of users to share with, over user rows of a real database:
// the connected user holds bit 2, an administrator bit 1, two colleagues
// bits 4 and 8, and an inactive user bit 16.

#include "core/db/schema/Database.h"
#include "core/utils/UIValues.h"
#include "ui/foundation/pickers/SelUsersDlg.h"
#include "ui/foundation/tests/FormsDBFixture.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

using vexauitest::Once;

// Each test meets the same five user rows. UIValues::Sharing::LastSharedMask outlives the dialog,
// so it is reset on both sides of each test and no choice leaks into the next one.
class SelUsersDBTest : public vexauitest::FormsDBTest {
protected:
    void SetUp() override {
        FormsDBTest::SetUp();
        // The connection's own row becomes an ordinary user with bit 2.
        Main->ExecWriteSQL(1, QStringLiteral("update USERS set USERMASK=2, FULLNAME='Me Myself' where NAME=current_user"),
                           false);
        AddUser("BOSS", 1, "Boss Admin", 1);
        AddUser("ANN", 4, "Ann Archer", 1);
        AddUser("BERT", 8, "Bert Baker", 1);
        AddUser("CARL", 16, "Carl Gone", 0);
        // Comes after the last row is written, because the SQL above has changed the connected
        // user's own mask.
        Main->ResetRights();
        UIValues::Sharing::LastSharedMask.Reset();
    }
    void TearDown() override {
        UIValues::Sharing::LastSharedMask.Reset();
        FormsDBTest::TearDown();
    }
    // Mask fills three columns, since arg() replaces each %2 at once: for Ann, USERMASK,
    // READACCESSMASK and WRITEACCESSMASK all become 4. Name and FullName go between quotes as they
    // are, so they must not contain an apostrophe.
    void AddUser(const char* Name, int Mask, const char* FullName, int Active) {
        // The test's own constants, not outside text.
        Main->ExecWriteSQL(
            1,
            QStringLiteral("insert into USERS (IDUSER, LASTCHANGED, NAME, USERMASK, READACCESSMASK, WRITEACCESSMASK, "
                           "FULLACCESS, EDITCATEGORY, EDITCONTFIELD, EDITNOTEICON, FULLNAME, USERACTIVE) values "
                           "(GEN_ID(GEN_USERS_ID, 1), current_timestamp, '%1', %2, %2, %2, 0, 0, 0, 0, '%3', %4)")
                .arg(QLatin1String(Name))
                .arg(Mask)
                .arg(QLatin1String(FullName))
                .arg(Active),
            false);
    }
    // Copies the texts in row order, so the expectations can run after the dialog has closed.
    static QStringList Entries(QListWidget* List) {
        QStringList names;
        for (int i = 0; i < List->count(); ++i) names << List->item(i)->text();
        return names;
    }
    // Clears first, so that the next button click acts on this entry alone. A text that is not in
    // the list selects nothing and reports no error; the later expectations have to catch that.
    static void SelectEntry(QListWidget* List, const QString& Text) {
        List->clearSelection();
        for (QListWidgetItem* item : List->findItems(Text, Qt::MatchExactly)) item->setSelected(true);
    }
};

TEST_F(SelUsersDBTest, everybodyStartsWithAnEmptyDisabledRightListAndUnchangedOKIsNoChoice) {
    QStringList all, chosen;
    // Both start as the opposite of what is expected, so the test fails if the dialog's callback
    // never runs.
    bool rightEnabled = true, allChecked = false;
    // Registered before SelectUsers, which opens the dialog; the callback has to end it with a
    // click or the call would not return.
    Once<TSelUsersDialog>([&](TSelUsersDialog* dialog) {
        all = Entries(dialog->AllUsersLB);
        chosen = Entries(dialog->SelUsersLB);
        rightEnabled = dialog->SelUsersLB->isEnabled();
        allChecked = dialog->AllRB->isChecked();
        dialog->OKBtn->click();
    });
    qint64 mask = -1;
    // False although OK was clicked: the result says whether the mask changed, not which button
    // closed the dialog.
    EXPECT_FALSE(SelectUsers(nullptr, mask));
    EXPECT_EQ(mask, -1);
    // Neither the connected user, nor the administrator, nor inactive users.
    EXPECT_EQ(all, QStringList({QStringLiteral("Ann Archer"), QStringLiteral("Bert Baker")}));
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_FALSE(rightEnabled);
    EXPECT_TRUE(allChecked);
}

TEST_F(SelUsersDBTest, ownBitAloneStartsWithChosenUsersAndAnEmptyList) {
    // The placeholder entry makes the isEmpty check below fail if the callback never ran.
    QStringList chosen = {QStringLiteral("unset")};
    bool selectedChecked = false;
    Once<TSelUsersDialog>([&](TSelUsersDialog* dialog) {
        chosen = Entries(dialog->SelUsersLB);
        selectedChecked = dialog->SelectedRB->isChecked() && dialog->SelUsersLB->isEnabled();
        dialog->OKBtn->click();
    });
    // Only the connected user's own bit: a limited choice, so the right list is enabled, yet empty
    // because that user is not listed.
    qint64 mask = 2;
    EXPECT_FALSE(SelectUsers(nullptr, mask));
    EXPECT_EQ(mask, 2);
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_TRUE(selectedChecked);
}

TEST_F(SelUsersDBTest, choosingChosenUsersWithNoneGivesTheOwnBit) {
    Once<TSelUsersDialog>([](TSelUsersDialog* dialog) {
        dialog->SelectedRB->click();
        dialog->OKBtn->click();
    });
    qint64 mask = -1;
    EXPECT_TRUE(SelectUsers(nullptr, mask));
    // The own bit is put in even when nobody is chosen, so the connected user keeps a share and
    // the mask does not become 0.
    EXPECT_EQ(mask, 2);
    EXPECT_EQ(UIValues::Sharing::LastSharedMask.Get(), 2);
}

TEST_F(SelUsersDBTest, addingTheSameUserTwiceKeepsOneEntry) {
    QStringList chosen;
    Once<TSelUsersDialog>([&](TSelUsersDialog* dialog) {
        SelectEntry(dialog->AllUsersLB, QStringLiteral("Ann Archer"));
        // SelectedRB is not clicked here: adding a user is enough to leave "everybody", otherwise
        // the mask would stay -1.
        dialog->SelectBtn->click();
        dialog->SelectBtn->click();
        chosen = Entries(dialog->SelUsersLB);
        dialog->OKBtn->click();
    });
    qint64 mask = -1;
    EXPECT_TRUE(SelectUsers(nullptr, mask));
    EXPECT_EQ(chosen, QStringList({QStringLiteral("Ann Archer")}));
    // 2 for the connected user plus 4 for Ann gives 6; the second click adds neither an entry nor
    // a bit.
    EXPECT_EQ(mask, 2 | 4);
    EXPECT_EQ(UIValues::Sharing::LastSharedMask.Get(), 2 | 4);
}

TEST_F(SelUsersDBTest, maskShowsItsUsersAndRemovingOneLeavesTheRest) {
    QStringList before;
    Once<TSelUsersDialog>([&](TSelUsersDialog* dialog) {
        before = Entries(dialog->SelUsersLB);
        SelectEntry(dialog->SelUsersLB, QStringLiteral("Bert Baker"));
        dialog->UnselBtn->click();
        dialog->OKBtn->click();
    });
    // 14 holds three bits but shows two entries, as bit 2 is the connected user. Taking out Bert's
    // 8 leaves 6.
    qint64 mask = 2 | 4 | 8;
    EXPECT_TRUE(SelectUsers(nullptr, mask));
    EXPECT_EQ(before, QStringList({QStringLiteral("Ann Archer"), QStringLiteral("Bert Baker")}));
    EXPECT_EQ(mask, 2 | 4);
}

TEST_F(SelUsersDBTest, everybodyAgainGivesMinusOneAndRemovalIsOffThen) {
    int left = -1;
    Once<TSelUsersDialog>([&](TSelUsersDialog* dialog) {
        // From here on the right list is off, so neither the selection nor UnselBtn may take Ann
        // out.
        dialog->AllRB->click();
        SelectEntry(dialog->SelUsersLB, QStringLiteral("Ann Archer"));
        dialog->UnselBtn->click();
        left = dialog->SelUsersLB->count();
        dialog->OKBtn->click();
    });
    qint64 mask = 2 | 4;
    EXPECT_TRUE(SelectUsers(nullptr, mask));
    EXPECT_EQ(left, 1);
    // Ann is still in the list, but the radio button decides: with AllRB checked the entries do
    // not count.
    EXPECT_EQ(mask, -1);
}

TEST_F(SelUsersDBTest, cancelAfterChangesLeavesTheMask) {
    Once<TSelUsersDialog>([](TSelUsersDialog* dialog) {
        dialog->SelectedRB->click();
        dialog->CancelBtn->click();
    });
    qint64 mask = -1;
    EXPECT_FALSE(SelectUsers(nullptr, mask));
    EXPECT_EQ(mask, -1);
    // Still the value left by the reset in SetUp: a cancelled choice is not remembered for the
    // next sharing.
    EXPECT_EQ(UIValues::Sharing::LastSharedMask.Get(), -1);
}

} // namespace
