// View layouts between two database files: a one-way run replaces the
// target's layout of the view, mapping user-defined fields, parents and the
// selected item; a both-ways run leaves both alone.

#include "core/db/WriteTransaction.h"
#include "sync/framework/dbsync/SyncViewLayout.h"
#include "sync/framework/dbsync/tests/DBSyncFixture.h"

using namespace vexatest;

namespace {

// The same number is the key in both tables: idTable of FieldEditView and idView of ViewParamView.
constexpr qint32 ToDoView = 3;

class SyncViewLayoutTest : public DBSyncTest {
protected:
    void SetUp() override {
        DBSyncTest::SetUp();
        // All three lists are made on First, whichever way a run goes, and hold their pairs in
        // memory; no test here stores them.
        FieldPairs = std::make_unique<TSyncInfoList>(*First, stVexaSync);
        ParentPairs = std::make_unique<TSyncInfoList>(*First, stVexaSync);
        ItemPairs = std::make_unique<TSyncInfoList>(*First, stVexaSync);
        // Second's id first, then the first's.
        FieldPairs->Add(3005, 2005, QString(), QString());
        // Parent 7 of First is 70 in Second. Parent 8, used further down, is left without a pair
        // on purpose, so that its rows have nowhere to go.
        ParentPairs->Add(70, 7, QString(), QString());
        ItemPairs->Add(550, 55, QString(), QString());
    }
    // Stores one visible column in a transaction of its own, so a later run finds it committed.
    // FieldIndex is 0 in each row, so these tests say nothing about the order of columns.
    static void AddColumn(TDB& db, qint64 field, qint64 parent, int width, qint32 view = ToDoView) {
        TWriteTransaction tr(db);
        TSQL& sql = *db.PrepareWriteSQL(1, QStringLiteral("insert into FieldEditView (idField,idParent,Visible,"
                                                          "Width,FieldIndex,idTable) values(:P0,:P1,1,:P2,0,:P3)"));
        sql.Params()[0].SetAsInteger(qint32(field));
        sql.Params()[1].SetAsInt64(parent);
        sql.Params()[2].SetAsShort(qint16(width));
        sql.Params()[3].SetAsInteger(view);
        sql.ExecQuery();
        tr.Commit();
    }
    // Stores the sort text and selected item that go with one parent of the view.
    static void AddParams(TDB& db, qint64 parent, const QString& sort, qint64 selected, qint32 view = ToDoView) {
        TWriteTransaction tr(db);
        TSQL& sql = *db.PrepareWriteSQL(1, QStringLiteral("insert into ViewParamView (idParent,SortFields,"
                                                          "SelectedItem,idView) values(:P0,:P1,:P2,:P3)"));
        sql.Params()[0].SetAsInt64(parent);
        sql.Params()[1].SetAsString(sort);
        sql.Params()[2].SetAsInt64(selected);
        sql.Params()[3].SetAsInteger(view);
        sql.ExecQuery();
        tr.Commit();
    }
    // "field@parent:width" rows and "parent|sort|selected" rows of a view, sorted.
    static QStringList Layout(TDB& db, qint32 view = ToDoView) {
        QStringList out;
        TSQL& q = *db.PrepareReadSQL(
            QStringLiteral("select idField,idParent,Width from FieldEditView where idTable=:P0"));
        q.Params()[0].SetAsInteger(view);
        q.ExecQuery();
        while (!q.Eof()) {
            out << QStringLiteral("%1@%2:%3").arg(q.Fields(0).AsInt64()).arg(q.Fields(1).AsInt64()).arg(
                       q.Fields(2).AsInteger());
            q.Next();
        }
        q.Close();
        TSQL& p = *db.PrepareReadSQL(
            QStringLiteral("select idParent,SortFields,SelectedItem from ViewParamView where idView=:P0"));
        p.Params()[0].SetAsInteger(view);
        p.ExecQuery();
        while (!p.Eof()) {
            out << QStringLiteral("%1|%2|%3").arg(p.Fields(0).AsInt64()).arg(p.Fields(1).AsString()).arg(
                       p.Fields(2).AsInt64());
            p.Next();
        }
        p.Close();
        // Neither query has an order of its own, so the rows are sorted as text. Expected lists
        // must be written that way: "0||0" comes before "15@0:80", and "3005@70:120" before
        // "70|...".
        std::sort(out.begin(), out.end());
        return out;
    }
    // Direction 1 writes First's layout into Second, 2 goes the other way, and 3 is the run both
    // ways.
    void Sync(quint8 direction) {
        SyncViewLayout(*First, *Second, ToDoView, FieldPairs.get(), ParentPairs.get(), ItemPairs.get(), direction);
    }

    std::unique_ptr<TSyncInfoList> FieldPairs, ParentPairs, ItemPairs;
};

// An entry is an optional "~", an optional minus and a field id, and only the id is mapped. With
// the pair 3005/2005, "~-2005" from First becomes "~-3005", while built-in ids such as 12 and 4
// pass unchanged.
TEST_F(SyncViewLayoutTest, sortEntriesKeepTheirMarkAndSignAndMapOnlyUserFields) {
    struct C {
        const char* In;
        bool FromFirst;
        const char* Out;
    } cases[] = {
        {"~-2005", true, "~-3005"},
        {"2005,~12,-4", true, "3005,~12,-4"},
        {"~3005,-3005", false, "~2005,-2005"},
        // Empty entries and text stay as they are; an unpaired field maps to 0.
        {",abc,,2999", true, ",abc,,0"},
        {"", true, ""},
        {"~", true, "~"},
    };
    for (const C& c : cases)
        EXPECT_EQ(MapSortFields(QString::fromLatin1(c.In), FieldPairs.get(), c.FromFirst), QString::fromLatin1(c.Out))
            << c.In;
    // Without field pairs nothing changes.
    EXPECT_EQ(MapSortFields(QStringLiteral("~-2005"), nullptr, true), QStringLiteral("~-2005"));
}

TEST_F(SyncViewLayoutTest, aOneWayRunReplacesTheTargetsLayoutWithTheSourcesMapped) {
    AddColumn(*First, 2005, 7, 120);    // user field, paired parent
    AddColumn(*First, 15, 0, 80);       // built-in field, no parent
    AddColumn(*First, 2999, 0, 60);     // user field without a partner: skipped
    AddColumn(*First, 15, 8, 90);       // parent without a partner: dropped
    AddParams(*First, 7, QStringLiteral("~-2005,15"), 55);
    AddParams(*First, 8, QStringLiteral("15"), 0);
    // Parent 0 needs no pair, but item 99 has none, so this row arrives in Second as "0||0".
    AddParams(*First, 0, QStringLiteral(""), 99); // a selected item without a partner
    // Neither this column nor the sort text "33" may show up in the result: the target's layout is
    // replaced, not merged.
    AddColumn(*Second, 33, 0, 10);      // the target's own layout goes
    AddParams(*Second, 0, QStringLiteral("33"), 1);
    const QStringList before = Layout(*First);

    Sync(1);
    // Four of First's seven rows arrive. Column 2999, the column under parent 8 and the parameters
    // of parent 8 are left out.
    EXPECT_EQ(Layout(*Second), (QStringList{QStringLiteral("0||0"), QStringLiteral("15@0:80"),
                                            QStringLiteral("3005@70:120"), QStringLiteral("70|~-3005,15|550")}));
    EXPECT_EQ(Layout(*First), before);

    // Back the other way maps through the same pairs.
    Sync(2);
    // First now loses those three rows as well, since its layout is replaced by what Second holds.
    EXPECT_EQ(Layout(*First), (QStringList{QStringLiteral("0||0"), QStringLiteral("15@0:80"),
                                           QStringLiteral("2005@7:120"), QStringLiteral("7|~-2005,15|55")}));
}

TEST_F(SyncViewLayoutTest, aBothWaysRunLeavesEachDatabaseItsOwnLayoutAndOtherViewsAreUntouched) {
    AddColumn(*First, 15, 0, 80);
    AddColumn(*Second, 15, 0, 200);
    // Same field and parent, but view 2: replacing the layout of view 3 must not delete it.
    AddColumn(*Second, 15, 0, 300, 2);
    const QStringList first = Layout(*First), second = Layout(*Second);
    Sync(3);
    EXPECT_EQ(Layout(*First), first);
    EXPECT_EQ(Layout(*Second), second);
    Sync(1);
    // The one-way run shows that the rows could have been copied: Second's width 200 gives way to
    // First's 80.
    EXPECT_EQ(Layout(*Second), first);
    EXPECT_EQ(Layout(*Second, 2), QStringList{QStringLiteral("15@0:300")});
}

} // namespace
