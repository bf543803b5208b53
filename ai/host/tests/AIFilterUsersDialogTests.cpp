// The AI list filter's source and menu entries, and the users dialog's
// hook on the AI user's row, offscreen over an embedded database.
#include "ai/host/tests/AIWindowTestSupport.h"
#include "ai/host/AIFilterMenu.h"
#include "ai/host/windows/AIUserSettingsFrm.h"
#include "ai/host/windows/AIUsersDialogAI.h"

#include "ai/server/AIJournal.h"
#include "ai/server/AIUserGrants.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/settings/Languages.h"
#include "core/settings/Modules.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>
#include <optional>

using namespace vexatest;

namespace {

// Fixture for the filter and the users dialog. Code under test reaches the embedded database
// through the settings form's static callbacks, which are pointed at this fixture. Message boxes
// are never shown for real: their texts land in Boxes and their replies come from Answers.
class AIFilterUsersTest : public SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        ASSERT_TRUE(aihosttest::UseEnglishTexts());
        // These callbacks are static and the first captures this, so they would outlive the test;
        // TearDown clears both before the fixture goes.
        TAIUserSettingsForm::Database = [this] { return DB.get(); };
        TAIUserSettingsForm::DatabaseReady = [] { return true; };
        // Built here but fed later: a test fills Answers after this point and the next box still
        // takes its reply from there.
        FBoxes.emplace(Boxes, Answers);
    }
    void TearDown() override {
        FBoxes.reset();
        TAIUserSettingsForm::Database = nullptr;
        TAIUserSettingsForm::DatabaseReady = nullptr;
        ClearLanguages();
        SchemaTest::TearDown();
    }
    // Creates the AI user with read-only rights and returns its id. Provision fills in the
    // password through its last argument; it is dropped because no test here logs in as that user.
    qint32 MakeAIUser() {
        TAIUsers store(DB->DB(), std::make_shared<TAIUserGrants>());
        QString password;
        return store.Provision(QStringLiteral("AI_ASSISTANT"), aupReadOnly, password).IdUser;
    }
    // Writes one tool call to the journal under the given id. The id need not belong to an
    // existing user, which is how a removed user is imitated below.
    void JournalRow(qint32 IdUser) {
        TAIJournal journal(std::make_shared<aihosttest::TOwnJournalConnection>(DB.get()));
        TAIToolCallRow row;
        row.IdUser = IdUser;
        row.Tool = QStringLiteral("list_notes");
        row.ResultCode = QStringLiteral("ok");
        journal.WriteToolCall(row);
    }
    // The source gets a callback rather than the pointer, so it asks for the database at the time
    // of use.
    std::shared_ptr<TAIFilterProductSource> Source() {
        return std::make_shared<TAIFilterProductSource>([this] { return DB.get(); }, [] { return true; });
    }

    // Boxes and Answers stand before FBoxes because members are destroyed in reverse order, so the
    // recorder never outlives the lists it works on.
    QStringList Boxes;
    QList<int> Answers;
    std::optional<aihosttest::TRecordedBoxes> FBoxes;
};

TEST_F(AIFilterUsersTest, theSourceFindsTheAIUserAndRemovedOnesThroughTheJournal) {
    EXPECT_TRUE(Source()->FindUserIds().empty()) << "neither an AI user nor a journal row";

    const qint32 ai = MakeAIUser();
    EXPECT_EQ(Source()->FindUserIds(), std::vector<qint32>{ai}) << "the AI user with an empty journal";

    // The first row repeats an id already known from the user table, the second belongs to nobody.
    // The result below holds two ids, not three, so an id found in both places is listed once.
    JournalRow(ai);
    JournalRow(ai + 40);
    EXPECT_EQ(Source()->FindUserIds(), (std::vector<qint32>{ai, ai + 40}));

    TAIUsers(DB->DB(), std::make_shared<TAIUserGrants>()).Remove();
    EXPECT_EQ(Source()->FindUserIds(), (std::vector<qint32>{ai, ai + 40})) << "only the removed users' rows";

    auto notReady =
        std::make_shared<TAIFilterProductSource>([this] { return DB.get(); }, [] { return false; });
    // The same database still holds two journal ids, so the empty result comes from the readiness
    // callback alone.
    EXPECT_TRUE(notReady->FindUserIds().empty());
}

TEST_F(AIFilterUsersTest, oneFilterMenuInTwoMenusSharesItsChecks) {
    MakeAIUser();
    TAIListFilter filter(Source(), afmNotes);
    int changes = 0;
    filter.OnChange = [&changes] { ++changes; };
    TAIFilterMenu menu(&filter, nullptr);
    QMenu toolbar, main;
    menu.Attach(&toolbar);
    menu.Attach(&main);
    // Attach adds two actions to each menu. The one at index 1 carries the text and the check
    // mark, and triggering it switches the filter.
    ASSERT_EQ(toolbar.actions().size(), 2);
    ASSERT_EQ(main.actions().size(), 2);
    // Visibility is brought up to date by Sync, so it has to run before the actions are asked
    // whether they show.
    menu.Sync();
    QAction* first = toolbar.actions()[1];
    QAction* second = main.actions()[1];
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(toolbar.actions()[0]->isVisible());
    EXPECT_EQ(first->text(), GetLangStr(7642));
    first->trigger();
    EXPECT_TRUE(filter.Active());
    EXPECT_TRUE(first->isChecked());
    EXPECT_TRUE(second->isChecked());
    // One click gives one notification. Checking the twin entry in the other menu must not count
    // as a second change.
    EXPECT_EQ(changes, 1);
    // Triggering the twin switches the same filter off again, since both entries stand for one
    // state.
    second->trigger();
    EXPECT_FALSE(filter.Active());
    EXPECT_FALSE(first->isChecked());
    EXPECT_FALSE(second->isChecked());
}

TEST_F(AIFilterUsersTest, hiddenWithoutAIUsersAndNothingForAModuleSwitchedOff) {
    TAIListFilter filter(Source(), afmNotes);
    TAIFilterMenu menu(&filter, nullptr);
    QMenu shown;
    menu.Attach(&shown);
    menu.Sync();
    // Without an AI user the actions are still added, only hidden.
    ASSERT_EQ(shown.actions().size(), 2);
    for (QAction* a : shown.actions())
        EXPECT_FALSE(a->isVisible());

    const int notes = ItemTypeModule(itNote);
    ASSERT_GE(notes, 0);
    // ModuleEnabled is global, so the old value is kept and put back; otherwise later tests would
    // run with the notes module off. The checks in between are EXPECTs, which do not leave the
    // function early.
    const bool was = ModuleEnabled[notes];
    ModuleEnabled[notes] = false;
    QMenu off;
    menu.Attach(&off);
    // A module that is off gets no actions at all, unlike the hidden pair above.
    EXPECT_TRUE(off.actions().isEmpty());
    ModuleEnabled[notes] = was;

    EXPECT_FALSE(AIHostFilterNew(7).Filter) << "a view without an AI filter";
    TAIFilterParts parts = AIHostFilterNew(3);
    EXPECT_TRUE(parts.Filter && parts.Menu);
}

// A users dialog of our own: the checkable rows and the Delete button.
struct TUsersDialog {
    // Declared first because the list and the button take its address as their parent. It also
    // deletes them, so they need no delete of their own.
    QDialog Dialog;
    QListWidget* List = new QListWidget(&Dialog);
    QPushButton* DeleteBtn = new QPushButton(QStringLiteral("Delete"), &Dialog);
    TUsersDialog(const QList<QPair<QString, qint32>>& Users) {
        Dialog.resize(400, 300);
        List->setGeometry(10, 10, 250, 200);
        DeleteBtn->setGeometry(280, 10, 100, 26);
        for (const auto& u : Users) {
            auto* item = new QListWidgetItem(u.first, List);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
            // The user id travels with the row in UserRole; the text is only the login name.
            item->setData(Qt::UserRole, u.second);
        }
        // A child widget reports isVisible() only when its window is shown, so the hint checks
        // depend on this call.
        Dialog.show();
    }
};

TEST_F(AIFilterUsersTest, usersDialogHookGreysTheRowShowsTheHintAndDeleteDropsIt) {
    const qint32 ai = MakeAIUser();
    TUsersDialog d({{QStringLiteral("SYSDBA"), 1}, {QStringLiteral("AI_ASSISTANT"), ai}});
    TAIUsersDialogAI* hook = TAIUsersDialogAI::Open(&d.Dialog);
    ASSERT_TRUE(hook);
    EXPECT_EQ(hook->FIdUser, ai);
    hook->Attach(d.List, d.DeleteBtn);
    EXPECT_EQ(hook->AIRowIndex(), 1);
    EXPECT_FALSE(d.List->item(1)->flags() & Qt::ItemIsEnabled);
    ASSERT_TRUE(hook->FHint);
    EXPECT_EQ(hook->FHint->text(), GetLangStr(7540));
    EXPECT_TRUE(hook->Skips(ai));
    EXPECT_FALSE(hook->Skips(1));

    // The height before the hint appears. The hint takes its room from the list, and the list must
    // get exactly this height back.
    const int full = d.List->height();
    d.List->setCurrentRow(1);
    hook->Selected();
    EXPECT_TRUE(hook->FHint->isVisible());
    EXPECT_LT(d.List->height(), full);
    // The two must not overlap. QRect::bottom() is top + height - 1, so a list at y 10 with height
    // 200 ends at 209 and the hint may start there or lower.
    EXPECT_LE(d.List->geometry().bottom(), hook->FHint->y());
    d.List->setCurrentRow(0);
    hook->Selected();
    EXPECT_FALSE(hook->FHint->isVisible());
    EXPECT_EQ(d.List->height(), full);
    // False means the hook did not take the click and the dialog goes on with its own handling;
    // true means the hook has dealt with it.
    EXPECT_FALSE(hook->Delete()) << "another user's row is the dialog's own";
    EXPECT_FALSE(hook->Edit());

    d.List->setCurrentRow(1);
    Answers = {IDNO};
    // True even though the answer was No and both rows remain: the result tells who handled the
    // click, not whether a user was deleted.
    EXPECT_TRUE(hook->Delete());
    EXPECT_EQ(d.List->count(), 2);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0], GetLangStr(7518) + QStringLiteral("\n\n") + GetLangStr(7542));

    EXPECT_TRUE(hook->Delete()); // Yes
    EXPECT_EQ(d.List->count(), 1);
    EXPECT_EQ(d.List->item(0)->data(Qt::UserRole).toInt(), 1);
    EXPECT_FALSE(hook->FHint->isVisible());
    EXPECT_TRUE(hook->Skips(ai)) << "the removed id stays protected";
    TAIUserInfo info;
    // The user is gone from the database too, not just from the list.
    EXPECT_FALSE(TAIUsers(DB->DB(), std::make_shared<TAIUserGrants>()).Find(info));
}

TEST_F(AIFilterUsersTest, usersDialogWithoutAnAIUserLeavesEveryRowAlone) {
    TUsersDialog d({{QStringLiteral("SYSDBA"), 1}, {QStringLiteral("ANNA"), 2}});
    TAIUsersDialogAI* hook = TAIUsersDialogAI::Open(&d.Dialog);
    ASSERT_TRUE(hook);
    hook->Attach(d.List, d.DeleteBtn);
    // Open still returns a hook without an AI user, so callers need no special case; -1 stands for
    // no AI row and no hint is created.
    EXPECT_EQ(hook->AIRowIndex(), -1);
    EXPECT_FALSE(hook->FHint);
    for (int i = 0; i < d.List->count(); ++i)
        EXPECT_TRUE(d.List->item(i)->flags() & Qt::ItemIsEnabled);
    d.List->setCurrentRow(1);
    EXPECT_FALSE(hook->Delete());
    EXPECT_FALSE(hook->Skips(2));
    // Delete turned the row down without asking anything.
    EXPECT_TRUE(Boxes.isEmpty());
}

} // namespace
