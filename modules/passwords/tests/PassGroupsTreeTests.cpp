// The groups tree over an embedded database: the nodes for every shape of
// parent chain (missing, hidden private, cyclic), the counts, the drop
// rules, the in-place rename that keeps a name, the double-click guard and
// the sort commands.
#include "modules/passwords/PassGroupsTree.h"

#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/PassEntry.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/NodeTreeModel.h"

#include <QItemSelectionModel>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Fixture over the database that SchemaTest opens as DB: a view, a QTreeView and the groups tree
// joining the two. Tests write groups through separate lists or plain SQL, so the model shows them
// after the next LoadGroupsTree, then compare Shape or a freshly loaded list.
class PassGroupsTreeTest : public vexatest::SchemaTest {
protected:
    void SetUp() override {
        vexatest::SchemaTest::SetUp();
        // Captions the assertions compare: 6801 is the top node that Shape prints, and 405, 406,
        // 2801 and 533 are the sort captions in the order SortCaptions returns them.
        SetLangTexts({{6801, QStringLiteral("All")},
                      {3970, QStringLiteral("New group")},
                      {405, QStringLiteral("Name")},
                      {406, QStringLiteral("Modified")},
                      {2801, QStringLiteral("Created")},
                      {533, QStringLiteral("Custom")}});
        // Groups is built last because it is constructed from the view and the tree.
        View = std::make_unique<TPassGroupView>(*DB);
        Tree = std::make_unique<QTreeView>();
        Groups = std::make_unique<TPassGroupsTree>(*View, *Tree);
    }
    void TearDown() override {
        // Reverse order of construction: Groups goes before the two objects it works on, and the
        // view goes before the base class tears the database down.
        Groups.reset();
        Tree.reset();
        View.reset();
        // These flags, the count setting and the captions live outside the fixture, so a changed
        // value would carry over into the next test of the same process.
        for (auto& hidden : HidePrivateInModule)
            hidden = false;
        Settings::Passwords::ShowCount.Reset();
        ClearLangTexts();
        vexatest::SchemaTest::TearDown();
    }
    // Stores one group through a list of its own and returns the new id. A parent of 0 leaves the
    // group without one, and members are entry ids as text. Groups is not told, so the tree needs
    // a reload to show it.
    qint64 NewGroup(const QString& title, qint64 parent = 0, TItemStatus status = isPublic,
                    const QStringList& members = {}) {
        TPassGroupList list(*DB);
        TPassGroup* g = list.AddNew();
        g->SetTitle(title);
        if (parent) g->SetidParent(parent);
        if (status != isPublic) g->SetStatus(status);
        for (const QString& m : members)
            g->AddPassEntry(m);
        list.Store(false);
        // The id is read after Store and while the list that handed out g is still in scope.
        return g->idItem();
    }
    // Returns the id as text, the form in which AddPassEntry and GetPassEntries handle members.
    QString NewEntry(const QString& title) {
        TPassEntryList list(*DB);
        TPassEntry* e = list.AddNew();
        e->SetFieldByID(801, title);
        e->Store(false);
        return QString::number(e->idItem());
    }
    void SetParent(qint64 id, qint64 parent) {
        // Writes the column directly, past the group object's own setters, so a test can store a
        // parent id that no row has or close a cycle.
        Exec(QStringLiteral("update PASSGROUPS set IDPARENT=%1 where IDPASSGROUP=%2").arg(parent).arg(id));
    }
    // "All(A(B),C)+" : captions by level, the add row as "+".
    QString Shape(const QModelIndex& parent = {}) const {
        QStringList parts;
        TNodeTreeModel& model = Groups->Model();
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex node = model.index(row, 0, parent);
            // Tested before the caption is read, so the add row prints as a plus sign whatever
            // text it carries.
            if (TPassGroupsTree::IsAddNewNode(node)) {
                parts << QStringLiteral("+");
                continue;
            }
            QString text = node.data().toString();
            // Recursion adds brackets only where there are children: A holding B gives "A(B)", its
            // childless sibling C gives "C", and the join one level up makes "All(A(B),C),+".
            if (model.rowCount(node) > 0) text += u'(' + Shape(node) + u')';
            parts << text;
        }
        return parts.join(u',');
    }
    std::unique_ptr<TPassGroupView> View;
    std::unique_ptr<QTreeView> Tree;
    std::unique_ptr<TPassGroupsTree> Groups;
};

// Builds one group for each kind of parent chain and checks that a load still places it: a normal
// child, a missing parent, a private parent and a cycle of two.
TEST_F(PassGroupsTreeTest, everyParentChainEndsInTheTree) {
    Groups->LoadGroupsTree();
    EXPECT_EQ(Shape(), QStringLiteral("All,+"));
    EXPECT_EQ(NodeMark(Groups->AddRowNode()), nmPassGroupAddRow);
    // With no groups stored, the load leaves the all-entries node current, and that node counts as
    // no focused group.
    EXPECT_EQ(Tree->currentIndex(), Groups->AllEntriesNode());
    EXPECT_EQ(Groups->GetFocusedGroup(), nullptr);

    const qint64 a = NewGroup(QStringLiteral("A"));
    NewGroup(QStringLiteral("B"), a);
    const qint64 orphan = NewGroup(QStringLiteral("C"));
    // No group has this id. C must still appear, directly under the top node.
    SetParent(orphan, 987654321);
    const qint64 priv = NewGroup(QStringLiteral("P"), 0, isPrivate);
    {
        TPassGroupList check(*DB);
        check.Load(QString::number(priv));
        ASSERT_EQ(check.Count(), 1);
        // Confirms that the private status really reached the database; otherwise the hidden case
        // below would fail for a reason unrelated to the tree.
        ASSERT_EQ(check.Get(0)->GetStatus(), isPrivate) << check.Get(0)->Access();
    }
    NewGroup(QStringLiteral("Q"), priv);
    const qint64 x = NewGroup(QStringLiteral("X"));
    const qint64 y = NewGroup(QStringLiteral("Y"), x);
    // Closes the cycle: X now lies under Y and Y under X, so neither can be reached from a group
    // without a parent.
    SetParent(x, y);
    {
        // Storing a child group makes its parent visible again, and a
        // private parent takes its children along: private last.
        TPassGroupList list(*DB);
        list.Load(QString::number(priv));
        ASSERT_EQ(list.Count(), 1);
        list.Get(0)->SetStatus(isPrivate);
        list.Store(false);
    }
    struct TCase {
        const char* Name;
        bool HidePrivate;
        QString Shape;
    };
    const TCase cases[] = {
        {"shown", false, QStringLiteral("All(A(B),C,P(Q),X(Y)),+")},
        {"private hidden", true, QStringLiteral("All(A(B),C,X(Y)),+")},
    };
    const int module = miPasswords;
    for (const TCase& c : cases) {
        // Set before the load, which builds the nodes anew. With the flag on, P disappears and Q
        // goes with it instead of moving up to the top.
        HidePrivateInModule[module] = c.HidePrivate;
        Groups->LoadGroupsTree();
        // One of a cyclic pair stands at the top, the other below it.
        QString shape = Shape();
        // Either member of the pair sorts after P, so the rest of the text is the same in both
        // outcomes and swapping this one piece is enough.
        shape.replace(QStringLiteral("Y(X)"), QStringLiteral("X(Y)"));
        EXPECT_EQ(shape, c.Shape) << c.Name;
    }
}

// Three entries exist. A holds two of them and its child B holds one that A also has, so the
// counts show whether children are added in: A stays at 2, not 3.
TEST_F(PassGroupsTreeTest, countsAreTheGroupsOwnMembersAndHiddenWhenOff) {
    const QString e1 = NewEntry(QStringLiteral("one")), e2 = NewEntry(QStringLiteral("two"));
    NewEntry(QStringLiteral("three"));
    const qint64 a = NewGroup(QStringLiteral("A"), 0, isPublic, {e1, e2});
    const qint64 b = NewGroup(QStringLiteral("B"), a, isPublic, {e1});
    const qint64 empty = NewGroup(QStringLiteral("E"));
    Groups->LoadGroupsTree();
    EXPECT_EQ(Groups->StaticText(Groups->AllEntriesNode()), QStringLiteral("3"));
    EXPECT_EQ(Groups->StaticText(Groups->NodeOfGroup(a)), QStringLiteral("2"));
    EXPECT_EQ(Groups->StaticText(Groups->NodeOfGroup(b)), QStringLiteral("1"));
    // A group without members shows an empty text rather than "0".
    EXPECT_EQ(Groups->StaticText(Groups->NodeOfGroup(empty)), QString());
    EXPECT_EQ(Groups->StaticText(Groups->AddRowNode()), QString());
    // No reload follows, so the setting has to take effect on the next StaticText call.
    Settings::Passwords::ShowCount = false;
    EXPECT_EQ(Groups->StaticText(Groups->AllEntriesNode()), QString());
}

TEST_F(PassGroupsTreeTest, dropsOnlyOntoGroupsOutsideTheDraggedOnes) {
    const qint64 a = NewGroup(QStringLiteral("A"));
    const qint64 b = NewGroup(QStringLiteral("B"), a);
    const qint64 c = NewGroup(QStringLiteral("C"));
    Groups->LoadGroupsTree();
    const QModelIndex all = Groups->AllEntriesNode(), add = Groups->AddRowNode();
    // Plain model indexes are good only until the model changes, so no load may come between here
    // and the last check.
    const QModelIndex na = Groups->NodeOfGroup(a), nb = Groups->NodeOfGroup(b), nc = Groups->NodeOfGroup(c);
    using At = TPassGroupsTree::TDropAt;
    struct TCase {
        const char* Name;
        std::vector<QModelIndex> Dragged;
        QModelIndex Target;
        bool Accepted;
    };
    // B is a child of A, and C stands beside A. A onto B is refused because it would put A below
    // its own child, while B onto C is fine. A single all-entries node among the dragged ones
    // refuses the whole drop, even with a real group beside it.
    const TCase cases[] = {
        {"onto another group", {na}, nc, true},
        {"onto itself", {na}, na, false},
        {"onto a descendant", {na}, nb, false},
        {"onto the all-entries node", {nc}, all, false},
        {"onto the add row", {nc}, add, false},
        {"dragging the all-entries node", {all, nc}, na, false},
        {"no group dragged", {add}, na, false},
        {"a child onto its parent's sibling", {nb}, nc, true},
    };
    for (const TCase& t : cases)
        EXPECT_EQ(Groups->CanDropGroups(t.Dragged, t.Target), t.Accepted) << t.Name;
    EXPECT_TRUE(Groups->CanDropEntries(nb, At::OnNode));
    // Entries become members of a group and have no place between groups, so the same node that
    // accepts them on itself refuses them above.
    EXPECT_FALSE(Groups->CanDropEntries(nb, At::Above));
    EXPECT_FALSE(Groups->CanDropEntries(all, At::OnNode));
    EXPECT_FALSE(Groups->CanDropEntries(add, At::OnNode));
}

TEST_F(PassGroupsTreeTest, aDropAboveAGroupMakesTheOrderManualAndOntoOneAChild) {
    const qint64 a = NewGroup(QStringLiteral("a"));
    const qint64 b = NewGroup(QStringLiteral("b"));
    const qint64 c = NewGroup(QStringLiteral("c"));
    // Starts from a named sort field, so that the change to 0 after the drop can be seen.
    View->SetSortField(3);
    Groups->LoadGroupsTree();
    ASSERT_EQ(Shape(), QStringLiteral("All(a,b,c),+"));
    // DropGroups receives just the target, so the dragged group has to be picked in the tree
    // first. NoUpdate moves the current index without touching the selection made on the line
    // before.
    auto select = [this](qint64 id) {
        Tree->selectionModel()->clearSelection();
        Tree->selectionModel()->select(Groups->NodeOfGroup(id), QItemSelectionModel::Select);
        Tree->selectionModel()->setCurrentIndex(Groups->NodeOfGroup(id), QItemSelectionModel::NoUpdate);
    };
    select(c);
    ASSERT_TRUE(Groups->CanDropGroups({Groups->NodeOfGroup(c)}, Groups->NodeOfGroup(a)));
    Groups->DropGroups(Groups->NodeOfGroup(a), TPassGroupsTree::TDropAt::Above);
    // A place chosen by hand cannot hold under a sort by name, so dropping above a group switches
    // the view to field 0, the custom order.
    EXPECT_EQ(View->SortField(), 0);
    Groups->LoadGroupsTree();
    EXPECT_EQ(Shape(), QStringLiteral("All(c,a,b),+")) << "the manual order, read back";
    select(b);
    // Starting from c,a,b, dropping b on c makes it a child, which gives c(b),a.
    Groups->DropGroups(Groups->NodeOfGroup(c), TPassGroupsTree::TDropAt::OnNode);
    Groups->LoadGroupsTree();
    EXPECT_EQ(Shape(), QStringLiteral("All(c(b),a),+"));
    // A separate list reads the row from the database, so the check does not rest on the objects
    // the tree holds.
    TPassGroupList stored(*DB);
    stored.Load(QString::number(b));
    ASSERT_EQ(stored.Count(), 1);
    EXPECT_EQ(stored.Get(0)->idParent(), c);
}

TEST_F(PassGroupsTreeTest, entriesDroppedOntoAGroupMoveOrWithCtrlCopy) {
    const QString e1 = NewEntry(QStringLiteral("one")), e2 = NewEntry(QStringLiteral("two"));
    struct TCase {
        const char* Name;
        bool FromSource; // false: all-entries node focused, or Ctrl held
        QStringList SourceAfter, TargetAfter;
    };
    const TCase cases[] = {
        {"moved", true, {}, {e1, e2}},
        {"copied", false, {e1, e2}, {e1, e2}},
    };
    // Each pass adds a new S and T while the earlier pair stays stored, which is why the check
    // below loads by the two ids.
    for (const TCase& c : cases) {
        const qint64 source = NewGroup(QStringLiteral("S"), 0, isPublic, {e1, e2});
        const qint64 target = NewGroup(QStringLiteral("T"));
        Groups->LoadGroupsTree();
        TPassGroup* s = Groups->GroupOf(Groups->NodeOfGroup(source));
        TPassGroup* t = Groups->GroupOf(Groups->NodeOfGroup(target));
        ASSERT_TRUE(s && t);
        // The source argument decides between the two cases: with a group the entries leave it,
        // with nullptr they stay there as well. "junk" is no entry id and must not turn up among
        // the members of either group.
        TPassGroupsTree::DropEntriesOnGroup(*t, c.FromSource ? s : nullptr, {e1, e2, QStringLiteral("junk")});
        TPassGroupList stored(*DB);
        stored.Load(QStringLiteral("%1,%2").arg(source).arg(target));
        ASSERT_EQ(stored.Count(), 2);
        for (qsizetype i = 0; i < 2; ++i) {
            // Both sides are sorted because the order of members is not part of this test.
            QStringList members = stored.Get(i)->GetPassEntries();
            members.sort();
            // Rows are matched by id, so the order in which the list loads the two groups does not
            // matter.
            QStringList expected = stored.Get(i)->idItem() == source ? c.SourceAfter : c.TargetAfter;
            expected.sort();
            EXPECT_EQ(members, expected) << c.Name << " " << stored.Get(i)->idItem();
        }
    }
}

TEST_F(PassGroupsTreeTest, deletingAsksByWhatCanGoAndKeepsReadOnlyGroups) {
    // The three questions have different texts, so the recorded prompt tells which branch ran: 235
    // when the whole selection can go, 215 when none of it can, 245 when some can.
    SetLangTexts({{6801, QStringLiteral("All")},
                  {81, QStringLiteral("Warning")},
                  {82, QStringLiteral("Confirm")},
                  {215, QStringLiteral("None can go")},
                  {235, QStringLiteral("Delete?")},
                  {245, QStringLiteral("Delete the others?")}});
    struct TCase {
        const char* Name;
        QStringList Selected; // titles
        int Answer;
        QString Asked;
        QString Left;
    };
    // R is read-only and A has the child A1. Selecting both and answering Yes removes A together
    // with A1 and leaves R, hence "All(R),+". With R alone, even a Yes removes nothing.
    const TCase cases[] = {
        {"all can go, No", {"A"}, IDNO, "Delete?", "All(A(A1),R),+"},
        {"all can go, Yes", {"A"}, IDYES, "Delete?", "All(R),+"},
        {"none can go", {"R"}, IDYES, "None can go", "All(A(A1),R),+"},
        {"some can go", {"A", "R"}, IDYES, "Delete the others?", "All(R),+"},
    };
    for (const TCase& c : cases) {
        // Every case starts from the same three groups, whatever the previous one deleted.
        Exec(QStringLiteral("delete from PASSGROUPS"));
        const qint64 a = NewGroup(QStringLiteral("A"));
        NewGroup(QStringLiteral("A1"), a);
        const qint64 r = NewGroup(QStringLiteral("R"));
        {
            TPassGroupList list(*DB);
            list.Load(QString::number(r));
            list.Get(0)->SetStatusReadOnly(true);
            list.Store(false);
        }
        // Emptied before the load, so that nothing kept there from the previous case's groups
        // affects this one.
        Groups->FGrSelectedID.clear();
        Groups->LoadGroupsTree();
        Tree->selectionModel()->clearSelection();
        for (const QString& title : c.Selected) {
            const qint64 id = title == QStringLiteral("A") ? a : r;
            // Select without a clear flag adds to the selection, so the last case ends with A and
            // R both selected and R current.
            Tree->selectionModel()->select(Groups->NodeOfGroup(id), QItemSelectionModel::Select);
            Tree->selectionModel()->setCurrentIndex(Groups->NodeOfGroup(id), QItemSelectionModel::NoUpdate);
        }
        // Has to exist before the click: it supplies the button and records the prompt that the
        // deletion raises.
        TPromptAnswerer answers;
        answers.AnswerButton(c.Answer);
        const bool deleted = Groups->GrDeleteMIClick();
        // Each case raises exactly one prompt, including the one where nothing can be deleted. The
        // assertion also guards the access to element 0 below.
        ASSERT_EQ(answers.Calls().size(), 1u) << c.Name;
        EXPECT_EQ(answers.Calls()[0].Text, c.Asked) << c.Name;
        // The return value must be true exactly when the expected tree differs from the starting
        // one.
        EXPECT_EQ(deleted, c.Left != QStringLiteral("All(A(A1),R),+")) << c.Name;
        EXPECT_EQ(Groups->GroupsChanged, deleted) << c.Name;
        // The same Groups object serves all cases. Left set by a case that deletes, the flag would
        // fail the next one that expects false.
        Groups->GroupsChanged = false;
        Groups->LoadGroupsTree();
        EXPECT_EQ(Shape(), c.Left) << c.Name;
    }
}

TEST_F(PassGroupsTreeTest, theAddRowMakesAGroupUnderTheLastOneOrNothing) {
    const qint64 a = NewGroup(QStringLiteral("A"));
    Groups->LoadGroupsTree();
    // A name of blanks alone gives id 0 and leaves the tree as it was.
    EXPECT_EQ(Groups->CommitAddGroup(QStringLiteral("  ")), 0);
    EXPECT_EQ(Shape(), QStringLiteral("All(A),+"));
    const qint64 top = Groups->CommitAddGroup(QStringLiteral("Top"));
    ASSERT_NE(top, 0);
    // There is no load in between: CommitAddGroup itself brings the new group into the tree and
    // focuses it.
    EXPECT_EQ(Shape(), QStringLiteral("All(A,Top),+"));
    EXPECT_EQ(Groups->GetFocusedGroup()->idItem(), top);
    // This pointer decides the parent: with A set, Child lands below A instead of beside it.
    Groups->FLastGroup = Groups->GroupOf(Groups->NodeOfGroup(a));
    const qint64 child = Groups->CommitAddGroup(QStringLiteral("Child"));
    EXPECT_EQ(Shape(), QStringLiteral("All(A(Child),Top),+"));
    EXPECT_EQ(Groups->GetFocusedGroup()->idItem(), child);
    // The parent must be opened, or the newly focused child would sit inside a collapsed branch.
    EXPECT_TRUE(Tree->isExpanded(Groups->NodeOfGroup(a)));
}

TEST_F(PassGroupsTreeTest, renamingInPlaceToBlankKeepsTheName) {
    const qint64 a = NewGroup(QStringLiteral("A"));
    Groups->LoadGroupsTree();
    // One pointer serves all three passes, which works because nothing here reloads the tree.
    TPassGroup* group = Groups->GroupOf(Groups->NodeOfGroup(a));
    ASSERT_NE(group, nullptr);
    struct TCase {
        QString Text;
        bool Renamed;
        QString Name;
    };
    // The blank names come first, while the group is still called A; the pass that really renames
    // it is last.
    for (const TCase& c : {TCase{QString(), false, "A"}, TCase{QStringLiteral("  \t"), false, "A"},
                           TCase{QStringLiteral("Bank"), true, "Bank"}}) {
        EXPECT_EQ(Groups->RenameGroup(*group, c.Text), c.Renamed);
        EXPECT_EQ(Groups->NodeOfGroup(a).data().toString(), c.Name);
        // The name is checked in the node and in the stored row, so a rename has to reach the
        // database without a separate save.
        TPassGroupList stored(*DB);
        stored.Load(QString::number(a));
        ASSERT_EQ(stored.Count(), 1);
        EXPECT_EQ(stored.Get(0)->Subject(), c.Name);
    }
}

TEST_F(PassGroupsTreeTest, aDoubleClickRightAfterExpandingIsIgnored) {
    qint64 now = 5000;
    // The clock reads a local variable, so the test moves time forward without sleeping.
    Groups->Clock = [&now] { return now; };
    struct TStep {
        qint64 At;
        bool Expand;
        bool Allowed;
    };
    // The click at 5000 passes, 5900 is 900 later and refused, 6001 is 1001 later and passes, so
    // the refused click did not restart the wait. After the expansion at 7000, the click at 7500
    // is refused although 1499 have gone by since the last allowed one; 8001 passes again.
    const TStep steps[] = {
        {5000, false, true}, {5900, false, false}, {6001, false, true},
        {7000, true, false}, {7500, false, false}, {8001, false, true},
    };
    for (const TStep& s : steps) {
        now = s.At;
        if (s.Expand) {
            Groups->NodeExpandedOrCollapsed();
            // Puts the click just after the expansion instead of at the same instant.
            now += 1;
        }
        EXPECT_EQ(Groups->DoubleClickAllowed(), s.Allowed) << s.At;
    }
}

TEST_F(PassGroupsTreeTest, theGroupsListFollowsTheViewsTreeOrderInEachDirection) {
    // Three levels whose names sort against their creation order.
    const qint64 m = NewGroup(QStringLiteral("m"));
    const qint64 b = NewGroup(QStringLiteral("b"));
    NewGroup(QStringLiteral("z1"), m);
    const qint64 a1 = NewGroup(QStringLiteral("a1"), m);
    NewGroup(QStringLiteral("k"), a1);
    NewGroup(QStringLiteral("c"), a1);
    NewGroup(QStringLiteral("y"), b);
    NewGroup(QStringLiteral("x10"), b);
    NewGroup(QStringLiteral("x9"), b);
    // The sign gives the direction of a field, and 0 is the custom order, which has no reverse
    // here.
    for (const int field : {3, -3, 4, -4, 0}) {
        View->SetSortField(field);
        Groups->LoadGroupsTree();
        TPassGroupList& list = View->Groups();
        // All nine groups must be present; with a shorter list the loop below would compare fewer
        // pairs and could still pass.
        ASSERT_EQ(list.Count(), 9);
        // Every neighbour pair in the view's own order: ancestors first,
        // siblings by the field.
        for (qsizetype i = 0; i + 1 < list.Count(); ++i)
            EXPECT_LT(View->CompareItem(list.Get(i), list.Get(i + 1)), 0) << field << " at " << i;
    }
    View->SetSortField(3);
    Groups->LoadGroupsTree();
    // Numbers inside names compare by value, so x9 comes before x10, where a plain text comparison
    // would put x10 first.
    EXPECT_EQ(Shape(), QStringLiteral("All(b(x9,x10,y),m(a1(c,k),z1)),+"));
}

TEST_F(PassGroupsTreeTest, sortingByNameTwiceReversesAndTheArrowSaysSo) {
    // The capital C is there on purpose: the order a,b,C shows that case is ignored, since by
    // character code C would lead.
    for (const char* name : {"b", "C", "a"})
        NewGroup(QString::fromLatin1(name));
    View->SetSortField(0);
    // SortBy refreshes the tree itself; no load follows before the shape is compared.
    Groups->SortBy(3);
    EXPECT_EQ(Shape(), QStringLiteral("All(a,b,C),+"));
    int checked = -1;
    // The current field's caption carries the arrow, up for ascending, and checked receives that
    // caption's position in the list.
    EXPECT_EQ(Groups->SortCaptions(checked).at(0), QStringLiteral("Name \u2191"));
    EXPECT_EQ(checked, 0);
    // Choosing the field already in use flips its direction, and the arrow turns with it.
    Groups->SortBy(3);
    EXPECT_EQ(Shape(), QStringLiteral("All(C,b,a),+"));
    EXPECT_EQ(Groups->SortCaptions(checked).at(0), QStringLiteral("Name \u2193"));
    // Field 0 is the fourth caption, so checked becomes 3, and no caption keeps an arrow.
    Groups->SortBy(0);
    const QStringList plain = Groups->SortCaptions(checked);
    EXPECT_EQ(checked, 3);
    EXPECT_EQ(plain, (QStringList{"Name", "Modified", "Created", "Custom"}));
}

} // namespace
