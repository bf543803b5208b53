// Versions on a shared database: a login that may read but not write an
// item sees its versions but cannot restore one; nothing changes then. An
// item made private takes its earlier versions out of the login's sight.
#include "core/db/DB.h"
#include "core/items/History.h"
#include "core/items/tests/ItemServerFixture.h"

#include <gtest/gtest.h>

namespace vexatest {
namespace {

// Adds nothing to its base; the two connections used below, Owner and Anna, come from there.
class HistoryServerTest : public ItemServerTest {};

TEST_F(HistoryServerTest, restoreOverAnItemTheLoginMayNotWriteIsRefusedAndKeepsTheVersion) {
    const qint64 id = NewItemID(itContact);
    // READACCESS -1 has every bit set, so any login may read the row, while WRITEACCESS 1 has a
    // single bit, which leaves Anna able to read but not write. Both halves matter: without the
    // read access her list would be empty and the restore would not be reached.
    Owner->ExecWriteSQL(1,
                        QStringLiteral("insert into CONTACTEDITVIEW (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, "
                                       "SUBJECT, STATUS) values (%1, 1, -1, 1, 'Shared first', 0)")
                            .arg(id),
                        false);
    // This update makes the version. One insert and one update leave a count of 1, and that
    // version holds the subject from before the update, 'Shared first'.
    Owner->ExecWriteSQL(
        1, QStringLiteral("update CONTACTEDITVIEW set SUBJECT='Shared second' where IDCONTACT=%1").arg(id), false);

    THistoryList theirs(*Anna);
    theirs.Load(id);
    ASSERT_EQ(theirs.Count(), 1);
    EXPECT_ANY_THROW(theirs[0]->Restore(id));
    // The refusal comes as an exception, so this checks that the restore did not leave a
    // transaction open on her connection, under the same number 1 the writes pass.
    EXPECT_FALSE(Anna->InTransaction(1));
    EXPECT_EQ(Owner->ReadFieldAsUTF8String(QStringLiteral("select SUBJECT from CONTACTS where IDCONTACT=:P0"), id),
              QStringLiteral("Shared second"));

    // Loaded afresh after the refusal, so the count reflects the database and not a list filled
    // earlier.
    THistoryList mine(*Owner);
    mine.Load(id);
    ASSERT_EQ(mine.Count(), 1) << "the version stays";
    // The same version restores for the owner, which shows that the refusal above came from the
    // login and not from an unusable version.
    mine[0]->Restore(id);
    EXPECT_EQ(Owner->ReadFieldAsUTF8String(QStringLiteral("select SUBJECT from CONTACTS where IDCONTACT=:P0"), id),
              QStringLiteral("Shared first"));
}

TEST_F(HistoryServerTest, anItemMadePrivateHidesItsEarlierVersionsFromOthers) {
    // A null insert marks the kind whose row comes from InsertNote. The key column must have the
    // same name in the edit view and in the history view, because both statements below use it.
    struct Kind {
        const char* name;
        TItemType type;
        const char* insert; // %1 the id; readable by all, written by the owner
        const char* change;
        const char* table;
        const char* key;
        const char* view;
    };
    const std::vector<Kind> kinds = {
        {"contact", itContact,
         "insert into CONTACTEDITVIEW (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, SUBJECT, STATUS) values "
         "(%1, 1, -1, 1, 'Public', 0)",
         "SUBJECT='Public, second'", "CONTACTEDITVIEW", "IDCONTACT", "HISTCONTACTVIEW"},
        {"password entry", itPassEntry,
         "insert into PASSENTRYEDITVIEW (IDPASSENTRY, READACCESS, WRITEACCESS, STATUS, SUBJECT) values "
         "(%1, -1, 1, 0, 'Public')",
         "SUBJECT='Public, second'", "PASSENTRYEDITVIEW", "IDPASSENTRY", "HISTPASSENTRYVIEW"},
        {"note", itNote, nullptr, "TITLE='Public, second'", "NOTEEDITVIEW", "IDNOTE", "HISTNOTEVIEW"},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        qint64 id = 0;
        if (k.insert) {
            id = NewItemID(k.type);
            Owner->ExecWriteSQL(1, QString::fromLatin1(k.insert).arg(id), false);
        } else {
            id = InsertNote(*Owner, QStringLiteral("Public"), -1, 1);
        }
        // The first arg call fills %1 to %3 in one pass and the second puts the id into %4, so the
        // set text must not hold a percent marker of its own.
        auto update = [&](const QString& set) {
            Owner->ExecWriteSQL(1,
                                QStringLiteral("update %1 set %2 where %3=%4")
                                    .arg(QLatin1String(k.table), set, QLatin1String(k.key))
                                    .arg(id),
                                false);
        };
        auto versionsAnnaReads = [&] {
            return Anna->ReadFieldAsInteger(QStringLiteral("select count(*) from %1 where %2=%3")
                                                .arg(QLatin1String(k.view), QLatin1String(k.key))
                                                .arg(id));
        };
        // The creation leaves no version and each update adds one. The three updates below record
        // 'Public', then 'Public, second', then the private state, and Anna's count goes 1, 0, 2.
        update(QString::fromLatin1(k.change));
        EXPECT_EQ(versionsAnnaReads(), 1) << "a public version is read by all";
        // Private to the owner: the versions made while it was public go too.
        update(QStringLiteral("READACCESS=1"));
        // Both versions were recorded while the item was public, so a version's own access is not
        // enough; the item's present access counts too.
        EXPECT_EQ(versionsAnnaReads(), 0);
        EXPECT_EQ(Owner->ReadFieldAsInteger(QStringLiteral("select count(*) from %1 where %2=%3")
                                                .arg(QLatin1String(k.view), QLatin1String(k.key))
                                                .arg(id)),
                  2)
            << "the owner keeps them";
        // Shared again, the public ones are back; the one recorded while
        // it was private stays the owner's.
        update(QStringLiteral("READACCESS=-1"));
        EXPECT_EQ(versionsAnnaReads(), 2);
    }
}

} // namespace
} // namespace vexatest
