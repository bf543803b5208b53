// The parent picker against the program database: the candidates of a
// to-do list and of a note tree, the removal of the edited item's subtree
// and of hidden completed subtrees, search, placement near the screen's
// bottom, the preselection, and opening an item from its menu.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/ItemModelServices.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/ToDo.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/settings/Modules.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/forms/TreeForm.h"
#include "ui/foundation/widgets/Edits.h"
#include "core/utils/UserPrompts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Every node as "text" with its children in brackets, in order.
QString TreeFormTestShape(const QAbstractItemModel& Model, const QModelIndex& Parent = QModelIndex()) {
    // Builds the text depth first: a node A with the one child A2 gives "A[A2]", a childless node
    // gives just its text, and an empty model gives an empty string. A single comparison so checks
    // which nodes are there, their nesting and their order.
    QStringList out;
    for (int r = 0; r < Model.rowCount(Parent); ++r) {
        const QModelIndex node = Model.index(r, 0, Parent);
        QString text = node.data().toString();
        if (Model.rowCount(node) > 0) text += u'[' + TreeFormTestShape(Model, node) + u']';
        out << text;
    }
    return out.join(u',');
}

// Gives each test two empty to-do lists of account 1 and helpers that write rows straight to the
// database. The form gets a raw pointer to an item that Loaded owns, so Loaded has to stay
// untouched while a form is showing that item.
class TreeFormDBTest : public vexatest::ItemDBTest {
protected:
    static void SetUpTestSuite() {
        ItemDBTest::SetUpTestSuite();
        InstallItemModelServices();
    }
    void SetUp() override {
        ItemDBTest::SetUp();
        // The expected strings below are made of these texts: 899 shows up as the "(none)" entry,
        // 2610 and 83 as the text and the caption of the message box. Changing one here means
        // changing the expectations too.
        SetLangTexts({{179, QStringLiteral("Me")}, {899, QStringLiteral("none")}, {2610, QStringLiteral("private")},
                      {83, QStringLiteral("Info")}});
        // List ids are held in 32 bits here, unlike the 64-bit item ids, so the generated id is
        // narrowed.
        List = qint32(NewItemID(itToDoList));
        Other = qint32(NewItemID(itToDoList));
        for (qint32 id : {List, Other})
            Exec(QStringLiteral("insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name) "
                                "values (%1, 1, -1, -1, 'L%1')")
                     .arg(id));
    }
    void TearDown() override {
        // These settings are global and outlive the form. The hook may also capture a test's local
        // variables by reference, so it has to be gone before the next test. TearDown runs even
        // when a fatal assertion has ended the test body early.
        HidePrivateInModule[miNotes] = false;
        TTreeForm::SetOpenItemHook(nullptr);
        ClearLangTexts();
        ItemDBTest::TearDown();
    }
    qint64 ToDo(const QString& Title, qint64 Parent = 0, int Completion = 0, qint32 InList = 0) {
        const qint64 id = NewItemID(itToDo);
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(
            1, QStringLiteral("insert into ToDoEditView (idToDo,idParent,idList,ReadAccess,WriteAccess,Title,Status,"
                              "Completion,Created,LastChanged) values (:P0,:P1,:P2,-1,-1,:P3,0,:P4,"
                              "current_timestamp,current_timestamp)"));
        // Parameters go by position, index 0 to 4 for :P0 to :P4, so the order of these lines has
        // to follow the statement. The title is bound and not pasted into the SQL, so quotes in it
        // need no escaping.
        sql.Params()[0].SetAsInt64(id);
        sql.Params()[1].SetAsInt64(Parent);
        sql.Params()[2].SetAsInteger(InList ? InList : List);
        sql.Params()[3].SetAsUTF8String(Title);
        sql.Params()[4].SetAsInteger(Completion);
        sql.ExecQuery();
        tr.Commit();
        return id;
    }
    // Changes the option through the stored view and not on the form. The tests therefore call it
    // before Show().
    void HideCompleted(bool Value) {
        TToDoView view(*DB, 3);
        view.Load(0);
        view.SetHideCompleted(Value);
        view.Store();
    }
    // The edited to-do, loaded as the editor holds it.
    TToDo* Edited(qint64 id, qint32 InList = 0) {
        // The previous list is replaced here, so a pointer from an earlier call must not be used
        // afterwards. The id has to belong to the list being loaded, as its index is passed on to
        // Get() directly.
        Loaded = std::make_unique<TToDoList>(*DB);
        Loaded->LoadList(InList ? InList : List);
        return static_cast<TToDo*>(Loaded->Get(Loaded->IndexOfItem(id)));
    }
    QString Shape(TTreeForm& Form) { return TreeFormTestShape(*Form.TreeVT->model()); }

    qint32 List = 0;
    qint32 Other = 0;
    std::unique_ptr<TToDoList> Loaded;
};

// A1 is edited, so A1 and its child A1a drop out and A keeps only A2. "Under done" has completion
// 0 itself but goes along with its completed parent, and "Elsewhere" belongs to the other list.
TEST_F(TreeFormDBTest, OffersNeitherTheItemsSubtreeNorHiddenCompletedOnes) {
    const qint64 a = ToDo(QStringLiteral("A"));
    const qint64 a1 = ToDo(QStringLiteral("A1"), a);
    ToDo(QStringLiteral("A1a"), a1);
    ToDo(QStringLiteral("A2"), a);
    const qint64 done = ToDo(QStringLiteral("Done"), 0, 100);
    ToDo(QStringLiteral("Under done"), done);
    ToDo(QStringLiteral("Elsewhere"), 0, 0, Other);
    HideCompleted(true);
    TTreeForm form(nullptr);
    form.FCurrentItem = Edited(a1);
    form.FCurrentListID = List;
    form.Show();
    EXPECT_EQ(Shape(form), QStringLiteral("(none),A[A2]"));
    // The item's own parent is preselected.
    EXPECT_EQ(form.FSelectedID, a);
    EXPECT_TRUE(form.OKBtn->isEnabled());
    form.close();

    // Shown completed to-dos are candidates.
    HideCompleted(false);
    // The same form is shown a second time. Edited() has just replaced the loaded list, so the
    // item has to be assigned again before Show().
    form.FCurrentItem = Edited(a1);
    form.Show();
    EXPECT_EQ(Shape(form), QStringLiteral("(none),A[A2],Done[Under done]"));
    form.close();
}

TEST_F(TreeFormDBTest, SearchShowsMatchesWithoutTheNoParentEntry) {
    const qint64 a = ToDo(QStringLiteral("Garden"));
    ToDo(QStringLiteral("Buy seeds"), a);
    ToDo(QStringLiteral("Seed trays"));
    const qint64 edited = ToDo(QStringLiteral("Edited"));
    TTreeForm form(nullptr);
    form.FCurrentItem = Edited(edited);
    form.FCurrentListID = List;
    form.Show();
    form.SearchEd->setText(QStringLiteral("seed"));
    // setText() produces no key events, so the release that ends typing is sent by hand. The same
    // event serves for the second search as well: the text is taken from the edit, not from the
    // key.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_D, Qt::NoModifier, QStringLiteral("d"));
    QApplication::sendEvent(form.SearchEd, &release);
    EXPECT_EQ(form.FSearchText, QStringLiteral("seed"));
    // The match whose parent does not match stands at the top level.
    EXPECT_EQ(Shape(form), QStringLiteral("Buy seeds,Seed trays"));
    EXPECT_TRUE(form.OKBtn->isEnabled());
    form.SearchEd->setText(QStringLiteral("nothing like it"));
    QApplication::sendEvent(form.SearchEd, &release);
    // With no match the tree is empty, without even the "(none)" entry, so there is nothing that
    // OK could accept.
    EXPECT_EQ(Shape(form), QString());
    EXPECT_FALSE(form.OKBtn->isEnabled());
    form.close();
}

TEST_F(TreeFormDBTest, AnItemOfAnotherListStartsWithNoParent) {
    const qint64 parent = ToDo(QStringLiteral("Parent"), 0, 0, Other);
    const qint64 child = ToDo(QStringLiteral("Child"), parent, 0, Other);
    ToDo(QStringLiteral("Here"));
    TTreeForm form(nullptr);
    form.FCurrentItem = Edited(child, Other);
    // The item's parent lives in Other while the candidates now come from List. The parent cannot
    // be preselected, so row 0, the "(none)" entry, becomes current and the selected id is 0.
    form.FCurrentListID = List; // the editor chose another list
    form.Show();
    EXPECT_EQ(Shape(form), QStringLiteral("(none),Here"));
    EXPECT_EQ(form.TreeVT->currentIndex().row(), 0);
    EXPECT_EQ(form.FSelectedID, 0);
    bool closedOK = true;
    form.OnClose = [&](TTreeForm& f) { closedOK = f.ModalResultOK(); };
    // No parent is a valid choice: OK closes the form with a selected id of 0.
    form.OKBtnClick();
    EXPECT_TRUE(closedOK);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(TreeFormDBTest, OpensAboveTheButtonNearTheBottomAndKeepsItsSize) {
    ToDo(QStringLiteral("One"));
    const qint64 edited = ToDo(QStringLiteral("Edited"));
    const QRect desk = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    // The button's top lies about 50 pixels above the bottom of the desktop. A form 250 high does
    // not fit below it and has to open upwards.
    owner.setGeometry(desk.left() + 10, desk.bottom() - 60, 300, 50);
    auto* button = new QPushButton(&owner);
    button->setGeometry(20, 10, 30, 20);
    owner.show();
    UIValues::WindowSizes::ToDoTreeFormWidth = 50; // too small: held at the minimum
    UIValues::WindowSizes::ToDoTreeFormHeight = 250;
    TTreeForm form(&owner);
    form.FCurrentItem = Edited(edited);
    form.FCurrentListID = List;
    form.FParentBtn = button;
    form.Show();
    EXPECT_TRUE(form.FFromTop);
    // The width of 50 is raised to 200, while the height of 250 is taken as stored.
    EXPECT_EQ(form.size(), QSize(200, 250));
    EXPECT_LE(form.geometry().bottom(), button->mapToGlobal(QPoint(0, 0)).y());
    EXPECT_EQ(form.x(), button->mapToGlobal(QPoint(0, 0)).x());
    // Opened above, it grows from its top edge; the bottom stays by the button.
    const QRect before = form.geometry();
    const auto mouse = [&](QEvent::Type Type, QPoint Local) {
        // The global point is worked out from the form's position at the time of the call. On
        // release the button is no longer among the pressed ones, hence NoButton there.
        QMouseEvent e(Type, QPointF(Local), QPointF(form.mapToGlobal(Local)), Qt::LeftButton,
                      Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &e);
    };
    mouse(QEvent::MouseButtonPress, QPoint(100, 2));
    mouse(QEvent::MouseMove, QPoint(100, 2 - 30));
    // The move has already raised the form by 30 pixels, so this local point now maps 30 pixels
    // higher than the one of the move. The top is still expected just 30 above the start, so the
    // release must not resize again.
    mouse(QEvent::MouseButtonRelease, QPoint(100, 2 - 30));
    EXPECT_EQ(form.geometry().top(), before.top() - 30);
    EXPECT_EQ(form.geometry().bottom(), before.bottom());
    EXPECT_EQ(form.width(), before.width());
    form.resize(260, 240);
    // The new size reaches the settings on resizing, before the form is closed.
    EXPECT_EQ(UIValues::WindowSizes::ToDoTreeFormWidth.Get(), 260);
    EXPECT_EQ(UIValues::WindowSizes::ToDoTreeFormHeight.Get(), 240);
    form.close();
    // The sizes are global settings, so they are put back for the tests that follow.
    UIValues::WindowSizes::ToDoTreeFormWidth.Reset();
    UIValues::WindowSizes::ToDoTreeFormHeight.Reset();
}

TEST_F(TreeFormDBTest, NotePickerOpensItemsButNotHiddenPrivateOnes) {
    const qint64 open = InsertNote(QStringLiteral("Open"));
    const qint64 secret = InsertNote(QStringLiteral("Secret"), 0, 0, -1);
    const qint64 edited = InsertNote(QStringLiteral("Edited"), open);
    const qint32 otherTree = qint32(NewItemID(itNoteTree));
    Exec(QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                        "values (%1, 1, -1, -1, 'Other')")
             .arg(otherTree));
    Exec(QStringLiteral("insert into NOTEEDITVIEW (IDNOTE, IDPARENT, IDNOTETREE, READACCESS, WRITEACCESS, TITLE, "
                        "STATUS, CREATED, LASTCHANGED) values (%1, 0, %2, -1, -1, 'Other tree', 0, "
                        "current_timestamp, current_timestamp)")
             .arg(NewItemID(itNote))
             .arg(otherTree));
    // Declared before the form, so it is destroyed after it and the item pointer in the form stays
    // valid throughout.
    auto notes = std::make_unique<TNoteList>(*DB);
    notes->LoadAll();
    TTreeForm form(nullptr);
    form.FCurrentItem = notes->Get(notes->IndexOfItem(edited));
    form.FCurrentListID = Tree;
    form.Show();
    EXPECT_EQ(form.FSelectedID, open);
    ASSERT_TRUE(Shape(form).contains(QStringLiteral("Secret")));
    EXPECT_FALSE(Shape(form).contains(QStringLiteral("Other tree")));
    EXPECT_FALSE(Shape(form).contains(QStringLiteral("Edited")));
    qint64 opened = 0;
    TTreeForm::SetOpenItemHook([&](TVexaItem& Item) { opened = Item.idItem(); });
    TPromptAnswerer boxes;
    auto focusTitle = [&](const QString& Title) {
        // The search starts at the first top-level row and descends, so nested titles are found
        // too. ASSERT_EQ leaves only this lambda: after a failure the test goes on with the old
        // current row.
        const QModelIndexList hits = form.TreeVT->model()->match(form.TreeVT->model()->index(0, 0), Qt::DisplayRole,
                                                                  Title, 1, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(hits.size(), 1);
        form.TreeVT->setCurrentIndex(hits.first());
    };
    // Switched on only after Show(), so Secret is still in the tree and the refusal has to come
    // from opening it. The hook is then not called and the form stays open, whereas opening "Open"
    // passes its id to the hook and closes the form.
    HidePrivateInModule[miNotes] = true;
    focusTitle(QStringLiteral("Secret"));
    form.OpenMIClick();
    ASSERT_EQ(boxes.Calls().size(), 1);
    EXPECT_EQ(boxes.Calls()[0].Text + u'/' + boxes.Calls()[0].Caption, QStringLiteral("private/Info"));
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(form.isVisible());
    focusTitle(QStringLiteral("Open"));
    form.OpenMIClick();
    EXPECT_EQ(opened, open);
    EXPECT_FALSE(form.isVisible());
    EXPECT_NE(secret, 0);
}

} // namespace
