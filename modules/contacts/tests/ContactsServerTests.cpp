// The contacts window on a server database with two logins: the created
// and last-changed columns name their users, and the star and a drop onto
// the favourites leave a contact alone that the login may not write.
#include "modules/contacts/tests/ContactsServerFixture.h"

#include "core/db/schema/Database.h"
#include "core/items/Contact.h"
#include "core/items/ItemModelServices.h"
#include "core/items/ItemOperations.h"
#include "core/items/ModuleViews.h"
#include "core/items/tests/ItemServerFixture.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "modules/contacts/ContactsList.h"
#include "modules/frames/SyncThr.h"
#include "testing/TestSupport.h"
#include "ui/foundation/MainServices.h"

#include <QAction>
#include <QItemSelectionModel>
#include <gtest/gtest.h>

namespace vexatest {
namespace {

TEST_F(ContactsServerTest, createdAndLastChangedColumnsNameTheirUsers) {
    const qint64 id = NewContact(*Owner, QStringLiteral("Ann"));
    {
        // Changed by the second login through the item model.
        TContactList list(*Anna);
        list.LoadAll();
        TContact* c = list.Get(list.IndexOfItem(id));
        c->SetFieldByID(2, QStringLiteral("Lee"));
        c->Store(false);
    }
    Open();
    TContact* ann = Find(id);
    ASSERT_TRUE(ann);
    ASSERT_TRUE(Main->NetworkDB());
    const QString creator = GetItemCreatorName(*Main, id);
    const QString editor = GetItemEditorName(*Main, id);
    ASSERT_FALSE(creator.isEmpty());
    ASSERT_FALSE(editor.isEmpty());
    EXPECT_TRUE(Form->ContactsCellText(*ann, 93).endsWith(QStringLiteral(" by ") + creator))
        << Form->ContactsCellText(*ann, 93).toStdString();
    EXPECT_TRUE(Form->ContactsCellText(*ann, 94).endsWith(QStringLiteral(" by ") + editor))
        << Form->ContactsCellText(*ann, 94).toStdString();
    // Read once per contact state: the cache answers the second time.
    const qsizetype cached = Form->FCellTexts.size();
    Form->ContactsCellText(*ann, 93);
    EXPECT_EQ(Form->FCellTexts.size(), cached);
}

TEST_F(ContactsServerTest, theStarAndAFavouritesDropSkipAContactTheLoginMayNotWrite) {
    const qint64 locked = NewContact(*Owner, QStringLiteral("Locked"));
    const qint64 open = NewContact(*Owner, QStringLiteral("Open"));
    // The second login may read the first but not write it.
    Owner->ExecWriteSQL(1, QStringLiteral("update ContactEditView set WriteAccess=1 where idContact=%1").arg(locked), false);
    Open();
    TContact* lockedContact = Find(locked);
    TContact* openContact = Find(open);
    ASSERT_TRUE(lockedContact && openContact);
    ASSERT_TRUE(lockedContact->GetNetworkReadOnly() || lockedContact->GetReadOnly());
    Form->ContactsVTStarClick(*lockedContact);
    EXPECT_FALSE(lockedContact->Favorite());
    EXPECT_EQ(FavoriteRows(locked), 0);
    Form->ContactsVT->selectAll();
    Form->GroupsVTDropContacts(Form->FindGroupsRootNode(nmGrFavorites, 1), false);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(FavoriteRows(locked), 0);
    EXPECT_EQ(FavoriteRows(open), 1);
}

TEST_F(ContactsServerTest, deleteIsDisabledWhileOneSelectedContactIsReadOnlyForTheLogin) {
    qint64 locked = 0, open = 0;
    LockedAndOpen(locked, open);
    Open();
    Form->show();
    Form->activateWindow();
    Form->ContactsVT->setFocus();
    ASSERT_TRUE(ProcessUntil([&] { return Form->ContactsVT->hasFocus(); }, 5000));
    Form->FGroupActive = false;
    Select({open});
    // The rule is not simply "no focus": one writable row may be deleted.
    ASSERT_TRUE(Form->DeleteUpdate());
    Select({open, locked});
    ASSERT_EQ(Form->GetSelectedContacts().size(), 2u);
    EXPECT_FALSE(Form->DeleteUpdate());
    EXPECT_FALSE(Form->CutAction->isEnabled());
    Select({open});
    EXPECT_TRUE(Form->DeleteUpdate());
    EXPECT_TRUE(Form->CutAction->isEnabled());
}

TEST_F(ContactsServerTest, theFavouriteToggleSkipsAContactTheLoginMayNotWriteAndStoresTheOthers) {
    qint64 locked = 0, open = 0;
    LockedAndOpen(locked, open);
    const qint64 other = NewContact(*Owner, QStringLiteral("Other"));
    Open();
    Select({open, locked, other});
    ASSERT_EQ(Form->GetFocusedContact()->idItem(), open);
    Form->FavoriteForTBExecute();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(FavoriteRows(open), 1);
    EXPECT_EQ(FavoriteRows(other), 1);
    EXPECT_EQ(FavoriteRows(locked), 0);
}

} // namespace
} // namespace vexatest
