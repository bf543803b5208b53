// Notes on a server database with two logins: the owner (full access) and
// a second login with bit 2 in its masks.
#include "core/db/DB.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/schema/Schema.h"
#include "core/items/Note.h"
#include "core/items/tests/ItemServerFixture.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/ItemID.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

class NoteServerTest : public vexatest::ItemServerTest {
protected:
    // GoogleTest does not run this by itself, so a test that changes the switch has to call it.
    void TearDownTrash() { Settings::Trash::Enabled.Reset(); }
};

TEST_F(NoteServerTest, aPrivateChildOfAnOutrightDeletedNoteGoesToItsOwnersTrashAndComesBackOnTop) {
    // The owner's public note, and the second login's private note under it.
    TNoteList owners(*Owner);
    owners.SetDefaultidTree(Tree);
    TNote* parent = owners.AddNew();
    parent->SetTitle(QStringLiteral("Shared parent"));
    // The parent must be stored before the second login loads its list, or the lookup below finds
    // nothing to hang the child on.
    owners.Store(false);
    TNoteList annas(*Anna);
    annas.SetDefaultidTree(Tree);
    annas.LoadAll();
    ASSERT_NE(annas.FindItem(parent->idItem()), nullptr);
    TNote* child = annas.AddNew();
    child->SetTitle(QStringLiteral("Anna's own"));
    child->SetidParent(parent->idItem());
    child->SetStatus(isPrivate);
    annas.Store(false);
    const qint64 childID = child->idItem();
    ASSERT_EQ(child->Access(), quint64(0));

    // With the trash off, the owner's delete removes the parent's row itself, which the count of 0
    // below confirms.
    Settings::Trash::Enabled = false;
    DeleteNotes(*Owner, QString::number(parent->idItem()), true);
    TearDownTrash();
    EXPECT_EQ(Owner->ReadFieldAsInteger(QStringLiteral("select count(*) from NOTES where IDNOTE=:P0"),
                                        parent->idItem()),
              0);
    // Queries the view afresh through the second login on each call, so the checks see stored
    // values and not the stale child object.
    auto read = [&](const char* column) {
        return Anna->ReadFieldAsInt64(
            QStringLiteral("select %1 from NoteEditView where idNote=:P0").arg(QLatin1String(column)), childID);
    };
    // The child outlives its parent: Status 1 marks it as trashed, and idParent drops to 0 because
    // the old parent's row is gone.
    EXPECT_EQ(read("Status"), 1);
    EXPECT_EQ(read("idParent"), 0);
    TNoteList trash(*Anna, true);
    trash.LoadAll();
    EXPECT_NE(trash.FindItem(childID), nullptr);

    RestoreNotes(*Anna, QString::number(childID), 0);
    EXPECT_EQ(read("Status"), 0);
    EXPECT_EQ(read("idParent"), 0);
    EXPECT_EQ(read("idNoteTree"), Tree);
    // A new list, since those loaded earlier predate the restore.
    TNoteList live(*Anna);
    live.LoadAll();
    TVexaItem* back = live.FindItem(childID);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->idParent(), 0);
}

} // namespace
