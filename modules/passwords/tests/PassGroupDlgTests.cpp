// The password group dialog over an embedded database: the parent button
// of new groups and its caption, the picker's reopen guard, the read-only
// rule (also for a group the user may not change, on showing), storing the
// working copy on OK only, and the module told the group after Cancel too.
#include "modules/passwords/PassGroupDlg.h"

#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/NoteIcon.h"
#include "core/items/PassEntry.h"
#include "core/utils/LangText.h"
#include "modules/passwords/tests/PassTestSupport.h"
#include "ui/foundation/forms/TreeForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// The base class supplies the embedded database, so its SetUp runs first and its TearDown last,
// with everything built on the database created and released in between.
class PassGroupDlgTest : public vexatest::SchemaTest {
protected:
    void SetUp() override {
        vexatest::SchemaTest::SetUp();
        // Text 239 holds all the status names in one string, divided by bars; the dialog has to
        // split it into separate list entries.
        SetLangTexts({{10, QStringLiteral("OK")},
                      {11, QStringLiteral("Cancel")},
                      {239, QStringLiteral("Public|Private|Custom")},
                      {609, QStringLiteral("Group")},
                      {1073, QStringLiteral("No parent")},
                      {3456, QStringLiteral("Read only")},
                      {3464, QStringLiteral("Custom access...")}});
        Icons = std::make_unique<TNoteIconList>(*DB);
    }
    void TearDown() override {
        // A hook may refer to a local of the test that set it, so it is cleared before another
        // dialog can call it.
        PassGroupDialogClosedHook() = nullptr;
        // The icon list was built on the database and goes before the base class takes that down.
        Icons.reset();
        ClearLangTexts();
        vexatest::SchemaTest::TearDown();
    }
    // Stores a group and hands back its id alone, because the list holding the group ends with
    // this function. A parent of 0 means top level.
    qint64 NewGroup(TDB& db, const QString& title, qint64 parent = 0) {
        TPassGroupList list(db);
        TPassGroup* g = list.AddNew();
        g->SetTitle(title);
        if (parent) g->SetidParent(parent);
        list.Store(false);
        return g->idItem();
    }
    // Reads through a new list, so the answer is what the database holds and not what some object
    // in memory remembers.
    QString TitleIn(TDB& db, qint64 id) {
        TPassGroupList list(db);
        list.Load(QString::number(id));
        return list.Count() ? list.Get(0)->Subject() : QStringLiteral("<none>");
    }
    std::unique_ptr<TNoteIconList> Icons;
};

TEST_F(PassGroupDlgTest, aNewGroupOffersItsParentAnExistingOneDoesNot) {
    const qint64 parent = NewGroup(*DB, QStringLiteral("Bank"));
    const qint64 stored = NewGroup(*DB, QStringLiteral("Mail"), parent);
    TPassGroupList list(*DB);
    list.Load(QString::number(stored));
    ASSERT_EQ(list.Count(), 1);
    TPassGroupDialog existing(*list.Get(0), nullptr, Icons.get());
    // Called directly to fill the controls without opening a window. isVisibleTo still works then,
    // as it asks whether the button would show if the dialog did.
    existing.FormShow();
    EXPECT_FALSE(existing.ParentBtn->isVisibleTo(&existing));
    EXPECT_EQ(existing.TitleEd->text(), QStringLiteral("Mail"));
    EXPECT_NE(&existing.Group(), list.Get(0)) << "the dialog works on a copy";

    struct TCase {
        const char* Name;
        qint64 Parent;
        QString Caption;
        qint64 Kept;
    };
    const qint64 gone = NewGroup(*DB, QStringLiteral("Gone"));
    // Deleting the row directly leaves an id that no longer leads to a group.
    Exec(QStringLiteral("delete from PASSGROUPS where IDPASSGROUP=%1").arg(gone));
    // The last row shows that a dangling parent is not just captioned as "No parent": the dialog
    // also resets the id to 0, so it cannot be stored again.
    const TCase cases[] = {
        {"top level", 0, QStringLiteral("No parent"), 0},
        {"a parent", parent, QStringLiteral("Bank"), parent},
        {"a deleted parent", gone, QStringLiteral("No parent"), 0},
    };
    for (const TCase& c : cases) {
        TPassGroupList fresh(*DB);
        TPassGroup* g = fresh.AddNew();
        g->SetidParent(c.Parent);
        TPassGroupDialog dialog(*g, nullptr, Icons.get());
        dialog.FormShow();
        EXPECT_TRUE(dialog.ParentBtn->isVisibleTo(&dialog)) << c.Name;
        EXPECT_EQ(dialog.ParentBtn->text(), c.Caption) << c.Name;
        EXPECT_EQ(dialog.idParent(), c.Kept) << c.Name;
    }
}

TEST_F(PassGroupDlgTest, theClickThatClosesThePickerDoesNotReopenIt) {
    NewGroup(*DB, QStringLiteral("Bank"));
    TPassGroupList list(*DB);
    TPassGroup* g = list.AddNew();
    TPassGroupDialog dialog(*g, nullptr, Icons.get());
    dialog.FormShow();
    dialog.show();
    dialog.ParentBtnClick();
    ASSERT_NE(dialog.TreeForm(), nullptr);
    dialog.TreeForm()->CancelBtnClick();
    // The cancelled picker is deleted later through the event queue. Delivering that now makes
    // TreeForm() null, so the next check depends on the guard alone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dialog.TreeForm(), nullptr);
    // Stands for the click that closed the picker also reaching the button: coming right after the
    // close, it must be ignored.
    dialog.ParentBtnClick();
    EXPECT_EQ(dialog.TreeForm(), nullptr) << "within the guard";
    // Once the guard passed, a click opens it again.
    EXPECT_TRUE(vexatest::ProcessUntil([&] {
        // A click inside the guard time does nothing, so each round clicks again until one of them
        // opens the picker.
        dialog.ParentBtnClick();
        return dialog.TreeForm() != nullptr;
    }));
    dialog.TreeForm()->CancelBtnClick();
}

TEST_F(PassGroupDlgTest, theStatusListNamesEachEntryOnItsOwn) {
    TPassGroupList list(*DB);
    TPassGroup* g = list.AddNew();
    g->SetTitle(QStringLiteral("Bank"));
    TPassGroupDialog dialog(*g, nullptr, Icons.get());
    dialog.FormShow();
    ASSERT_GE(dialog.StatusCB->count(), 2);
    EXPECT_EQ(dialog.StatusCB->itemText(0), QStringLiteral("Public"));
    EXPECT_EQ(dialog.StatusCB->itemText(1), QStringLiteral("Private"));
    // The entry carries its status number as data, so the code need not rely on the caption.
    EXPECT_EQ(dialog.StatusCB->itemData(1).toInt(), 1);
}

TEST_F(PassGroupDlgTest, readOnlyLocksTheControlsLocallyOnly) {
    struct TCase {
        const char* Name;
        bool Network;
        bool Locked;
    };
    const TCase cases[] = {{"local", false, true}, {"shared server", true, false}};
    for (const TCase& c : cases) {
        // Set before the group and the dialog are created, so both work under the chosen mode from
        // the start.
        DB->SetNetworkDB(c.Network);
        TPassGroupList list(*DB);
        TPassGroup* g = list.AddNew();
        g->SetTitle(QStringLiteral("Bank"));
        TPassGroupDialog dialog(*g, nullptr, Icons.get());
        dialog.FormShow();
        // The starting state: the controls are usable until the box is ticked.
        EXPECT_TRUE(dialog.SelectBtn->isEnabled()) << c.Name;
        // On a local database the tick locks the controls at once; on a shared server they stay
        // usable.
        dialog.ReadOnlyCB->click();
        EXPECT_EQ(dialog.TitleEd->isReadOnly(), c.Locked) << c.Name;
        EXPECT_EQ(dialog.SelectBtn->isEnabled(), !c.Locked) << c.Name;
        EXPECT_EQ(dialog.ParentBtn->isEnabled(), !c.Locked) << c.Name;
        EXPECT_EQ(dialog.StatusCB->isEnabled(), !c.Locked) << c.Name;
        // The box itself stays enabled in both rows, otherwise a ticked group could not be
        // unlocked again.
        EXPECT_TRUE(dialog.ReadOnlyCB->isEnabled()) << c.Name;
        dialog.ReadOnlyCB->click();
        EXPECT_FALSE(dialog.TitleEd->isReadOnly()) << c.Name;
        EXPECT_TRUE(dialog.StatusCB->isEnabled()) << c.Name;
    }
    DB->SetNetworkDB(false);
}

TEST_F(PassGroupDlgTest, aGroupTheUserMayNotChangeShowsLockedFromTheStart) {
    // Opens the second connection, User, through which the group is later loaded by somebody other
    // than its owner.
    ConnectSecondLogin();
    // Only the owner's bit may write the group; it is not marked read-only.
    quint64 read = 0, write = 0;
    DB->GetNewItemAccess(read, write);
    // New items now get every read bit but just bit 1 for writing. The former masks are put back
    // right after the group is created, so it alone has these rights.
    DB->SetNewItemAccess(quint64(-1), 1);
    const qint64 id = NewGroup(*DB, QStringLiteral("Owner's"));
    DB->SetNewItemAccess(read, write);
    User->SetNetworkDB(true);
    TPassGroupList list(*User);
    list.Load(QString::number(id));
    ASSERT_EQ(list.Count(), 1);
    // These two checks fix the cause: the lock comes from the access rights, not from a read-only
    // mark on the group.
    ASSERT_TRUE(list.Get(0)->GetNetworkReadOnly());
    ASSERT_FALSE(list.Get(0)->GetStatusReadOnly());
    // The fixture's icons belong to the owner's connection, so this dialog gets a list built on
    // the second one.
    TNoteIconList icons(*User);
    TPassGroupDialog dialog(*list.Get(0), nullptr, &icons);
    dialog.FormShow();
    // The box stays unticked since the group carries no mark, yet it is locked below with the
    // rest: unticking could not give the user the right to write.
    EXPECT_FALSE(dialog.ReadOnlyCB->isChecked());
    EXPECT_TRUE(dialog.TitleEd->isReadOnly());
    EXPECT_FALSE(dialog.Panel1->isEnabled());
    EXPECT_FALSE(dialog.StatusCB->isEnabled());
    EXPECT_FALSE(dialog.ReadOnlyCB->isEnabled());
}

TEST_F(PassGroupDlgTest, okStoresTheCopyCancelNothingAndTheModuleHearsBoth) {
    const qint64 id = NewGroup(*DB, QStringLiteral("Bank"));
    QList<qint64> told;
    PassGroupDialogClosedHook() = [&told](qint64 group) { told << group; };
    struct TCase {
        bool OK;
        QString Stored;
    };
    // Cancel goes first because OK changes the stored title; both rows have to start from "Bank".
    for (const TCase& c : {TCase{false, QStringLiteral("Bank")}, TCase{true, QStringLiteral("Banks")}}) {
        TPassGroupList list(*DB);
        list.Load(QString::number(id));
        ASSERT_EQ(list.Count(), 1);
        TPassGroup& caller = *list.Get(0);
        // Arranged before EditPassGroup, which returns once the dialog has been closed.
        vexapasstest::WhenShown<TPassGroupDialog>([&](TPassGroupDialog& dialog) {
            dialog.TitleEd->setText(QString());
            EXPECT_FALSE(dialog.OKBtn->isEnabled()) << "no empty title";
            // Calling the handler directly goes past the disabled button. It must refuse the empty
            // title by itself and leave the dialog open for the next steps.
            EXPECT_FALSE(dialog.OKBtnClick());
            dialog.TitleEd->setText(QStringLiteral("Banks"));
            EXPECT_TRUE(dialog.OKBtn->isEnabled());
            (c.OK ? dialog.OKBtn : dialog.CancelBtn)->click();
        });
        EXPECT_EQ(EditPassGroup(caller, nullptr, Icons.get()), c.OK);
        // Even after OK the new title is in the database alone; a caller that wants to see it has
        // to load the group again.
        EXPECT_EQ(caller.Subject(), QStringLiteral("Bank")) << "the caller's group is never changed";
        EXPECT_EQ(TitleIn(*DB, id), c.Stored) << c.OK;
    }
    // One call for each closing, Cancel first and then OK, both with the id of the group.
    EXPECT_EQ(told, (QList<qint64>{id, id}));
}

} // namespace
