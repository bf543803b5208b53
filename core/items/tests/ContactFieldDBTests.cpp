// Contact field definitions of a new database: the built-in sets, address
// blocks added and deleted, storing, and definitions that are read-only.
#include "core/db/DB.h"
#include "core/items/ContactField.h"
#include "core/items/tests/ItemDBFixture.h"

#include <gtest/gtest.h>

namespace {

// The tests build their lists straight on the fixture's database, so a change counts as stored
// only when a second list, built after Store, shows it.
class ContactFieldDBTest : public vexatest::ItemDBTest {};

TEST_F(ContactFieldDBTest, builtInDefinitionsOfANewDatabase) {
    TContactFieldList contacts(*DB, false);
    EXPECT_EQ(contacts.Count(), 62);
    EXPECT_EQ(contacts.EnabledCount(), 32);
    // Enabled definitions fill the front of the list. With 32 of 62 enabled, positions 0 to 31
    // must be on and 32 to 61 off, so EnabledCount is also the first disabled position.
    for (qsizetype i = 0; i < contacts.Count(); ++i)
        EXPECT_EQ(contacts.Get(i)->Enabled() > 0, i < contacts.EnabledCount()) << i;
    EXPECT_GE(contacts.IndexOfField(99, true), 0);
    TContactFieldList groups(*DB, true);
    EXPECT_EQ(groups.Count(), 11);
    EXPECT_EQ(groups.EnabledCount(), 10);
}

TEST_F(ContactFieldDBTest, addressBlocksAddedStoredAndDeleted) {
    TContactFieldList fields(*DB, false);
    const qsizetype before = fields.Count();
    const qsizetype head = fields.AddAddress(QStringLiteral("Holiday"), 0);
    ASSERT_GE(head, 0);
    const qint32 headID = fields.Get(head)->idField();
    EXPECT_EQ(fields.Count(), before + 5);
    // A block is five definitions with consecutive identifiers, the head first. The head gives
    // itself as its parent, so the same check holds for all five.
    for (qint32 id = headID; id <= headID + 4; ++id) {
        TContactField* part = fields.FindField(id);
        ASSERT_NE(part, nullptr) << id;
        EXPECT_GT(part->Enabled(), 0);
        EXPECT_EQ(part->GetFieldType(), ftAddress);
        EXPECT_EQ(part->GetidParent(), headID);
        EXPECT_EQ(part->GetAddressName(), QStringLiteral("Holiday"));
    }
    fields.Store(false);

    TContactFieldList loaded(*DB, false);
    EXPECT_EQ(loaded.Count(), before + 5);
    ASSERT_NE(loaded.FindField(headID + 3), nullptr);
    EXPECT_EQ(loaded.FindField(headID + 3)->GetAddressName(), QStringLiteral("Holiday"));
    const qint32 enabled = loaded.EnabledCount();

    // A part of a built-in block is only switched off; its head takes all five.
    loaded.DeleteField(29, true, false);
    // The new database had 32 enabled and Holiday added five, so this goes from 37 to 36.
    // Definition 29 moves to position 36, the first place behind the enabled part.
    EXPECT_EQ(loaded.EnabledCount(), enabled - 1);
    EXPECT_EQ(loaded.IndexOfField(29, false), loaded.EnabledCount());
    loaded.DeleteField(27, true, false);
    for (qint32 id = 27; id <= 31; ++id) EXPECT_LE(loaded.FindField(id)->Enabled(), 0) << id;
    // 29 was already off, so switching off the head takes only four more: 36 becomes 32, not 31.
    EXPECT_EQ(loaded.EnabledCount(), enabled - 5);
    // A custom head removes its block, rows included.
    loaded.DeleteField(headID, true, false);
    EXPECT_EQ(loaded.FindField(headID + 2), nullptr);
    EXPECT_EQ(loaded.Count(), before);
    loaded.Store(false);
    // The block's rows start at headID, so one count from there upwards covers the head and its
    // four parts.
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from ContactFields where idField>=:P0"), headID), 0);
    TContactFieldList after(*DB, false);
    EXPECT_LE(after.FindField(28)->Enabled(), 0);
    // Five built-in parts are off and five custom ones are gone: 37 becomes 27.
    EXPECT_EQ(after.EnabledCount(), enabled - 5 - 5);
}

TEST_F(ContactFieldDBTest, customFieldByNameAndTheNotesFieldIsNeverStored) {
    TContactFieldList fields(*DB, false);
    const qsizetype at = fields.AddField(QStringLiteral("Shoe size"), ftText);
    ASSERT_GE(at, 0);
    EXPECT_EQ(at, fields.EnabledCount() - 1);
    const qint32 id = fields.Get(at)->idField();
    // A plain field takes a single identifier, unlike an address block, so the next one is still
    // free.
    EXPECT_EQ(fields.FindField(id + 1), nullptr);
    // A name already in use gives the position of the existing definition instead of making a
    // second one.
    EXPECT_EQ(fields.AddField(QStringLiteral("Shoe size"), ftText), at);
    fields.Store(false);
    // A list on a new database does contain 99, but Store must leave it without a row.
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from ContactFields where idField=99")), 0);
    TContactFieldList loaded(*DB, false);
    ASSERT_NE(loaded.FindField(id), nullptr);
    EXPECT_EQ(loaded.FindField(id)->GetName(), QStringLiteral("Shoe size"));
    EXPECT_EQ(loaded.GetEnabledID().split(u',').size(), loaded.EnabledCount());
}

TEST_F(ContactFieldDBTest, readOnlyDefinitionsRefuseChanges) {
    ConnectSecondLogin();
    // Without this precondition the refusals below would prove nothing, because the same calls
    // succeed for a login that may change definitions.
    ASSERT_TRUE(User->ContFieldReadOnly());
    TContactFieldList fields(*User, false);
    const qsizetype count = fields.Count();
    EXPECT_EQ(fields.AddField(QStringLiteral("Shoe size"), ftText), -1);
    EXPECT_EQ(fields.AddAddress(QStringLiteral("Holiday"), 0), -1);
    EXPECT_EQ(fields.AddField(QString(), 28), -1);
    fields.DeleteField(28, true, false);
    // DeleteField reports nothing here, so a refusal shows only in 28 staying enabled and the
    // count staying the same.
    EXPECT_GT(fields.FindField(28)->Enabled(), 0);
    EXPECT_EQ(fields.Count(), count);
}

} // namespace
