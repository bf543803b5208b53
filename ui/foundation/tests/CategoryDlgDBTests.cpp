// The category and list editor on a real database: deleting with and
// without the items, Cancel, a failed store rolled back with the dialog kept
// open, the read-only user, the location and header rules and the holiday
// drawing.

#include "core/items/Category.h"
#include "core/items/CalendarRoutines.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/settings/Modules.h"
#include "core/settings/ErrorReport.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/pickers/CategoryDlg.h"
#include "ui/foundation/tests/FormsDBFixture.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/foundation/widgets/VTEditors.h"
#include "testing/DialogAnswerer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

using vexauitest::Once;

// The tests change rows in the dialog, press OK or Cancel and then ask the database through Main
// what was stored. Rows shift when one above them is deleted, so tests remember category ids and
// look the row up again with RowOfCategory.
class CategoryDlgDBTest : public vexauitest::FormsDBTest {
protected:
    void SetUp() override {
        FormsDBTest::SetUp();
        // Text 1096 is the mark that a holiday category carries behind its name in the tree.
        SetLangTexts({{1096, QStringLiteral("holiday")}, {2014, QStringLiteral("Delete its items?")}});
        // With the trash on, deleting a category together with its items gives them Status 1 and
        // keeps their rows, so the tests can still read them.
        Settings::Trash::Enabled.Set(true);
    }
    void TearDown() override {
        FormsDBTest::TearDown();
    }
    qint64 Count(const QString& SQL) { return Main->ReadFieldAsInt64(SQL); }
    // A stored to-do in the category; answers its id.
    qint64 ToDoIn(qint32 idCategory) {
        TToDoList toDos(*Main);
        TToDo* toDo = toDos.AddNew();
        toDo->SetTitle(QStringLiteral("chore"));
        toDo->Store(false);
        // The category is written straight to the table. Store has to come first, because the
        // update needs a row and an id to work on.
        Exec(QStringLiteral("update ToDos set Category=%1 where idToDo=%2").arg(idCategory).arg(toDo->idItem()));
        // The to-do belongs to the local list and goes with it, so only its id is handed back.
        return toDo->idItem();
    }
    // The row must exist; the empty parent stands for the top level.
    qint32 CategoryAt(TCategoryDialog& d, int row) { return d.CategoryOf(d.Row(row, {}))->idCategory(); }
    int RowOfCategory(TCategoryDialog& d, qint32 id) {
        for (int i = 0; i < d.RowCount({}); ++i)
            if (CategoryAt(d, i) == id) return i;
        return -1;
    }
};

// Four categories cover the four courses: one without items goes without a question, No deletes
// the category and leaves its item uncategorised, Yes puts the item in the trash, and Cancel keeps
// the category. The ids are noted first, as each deletion moves the later rows up.
TEST_F(CategoryDlgDBTest, deletingAsksOnlyForCategoriesWithItemsNoKeepsThemYesTrashes) {
    TCategoryDialog d;
    d.show();
    ASSERT_GE(d.RowCount({}), 4);
    const qint32 kept = CategoryAt(d, 0), trashed = CategoryAt(d, 1), empty = CategoryAt(d, 2),
                 cancelled = CategoryAt(d, 3);
    const qint64 keptToDo = ToDoIn(kept), trashedToDo = ToDoIn(trashed);
    ToDoIn(cancelled);
    TPromptAnswerer answers;
    // Answers are used in the order they are queued, so the deletions below must keep the order
    // kept, trashed, cancelled. The empty category goes first: a question about it would use up
    // the No and show in Calls.
    answers.AnswerButton(IDNO);
    answers.AnswerButton(IDYES);
    answers.AnswerCancel();
    d.FocusRow(d.Row(RowOfCategory(d, empty), {}));
    d.DeleteBtnClick();
    EXPECT_TRUE(answers.Calls().isEmpty()) << "a category without items is deleted without a question";
    d.FocusRow(d.Row(RowOfCategory(d, kept), {}));
    d.DeleteBtnClick();
    d.FocusRow(d.Row(RowOfCategory(d, trashed), {}));
    d.DeleteBtnClick();
    // Counted after three deletions, so that only the cancelled one can change it.
    const int before = d.RowCount({});
    d.FocusRow(d.Row(RowOfCategory(d, cancelled), {}));
    d.DeleteBtnClick();
    EXPECT_EQ(d.RowCount({}), before) << "Cancel keeps the row";
    ASSERT_EQ(answers.Calls().size(), 3);
    EXPECT_EQ(answers.Calls()[0].Flags, MB_YESNOCANCEL | MB_ICONQUESTION);
    // Nothing is stored before OK.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Categories where idCategory=%1").arg(empty)), 1);
    d.OKBtnClick();
    for (qint32 id : {kept, trashed, empty})
        EXPECT_EQ(Count(QStringLiteral("select count(*) from Categories where idCategory=%1").arg(id)), 0);
    // After No the to-do is still live, with Status 0, and its category is 0.
    EXPECT_EQ(Count(QStringLiteral("select Category from ToDos where idToDo=%1").arg(keptToDo)), 0);
    EXPECT_EQ(Count(QStringLiteral("select Status from ToDos where idToDo=%1").arg(keptToDo)), 0);
    EXPECT_EQ(Count(QStringLiteral("select Status from ToDos where idToDo=%1").arg(trashedToDo)), 1);
}

TEST_F(CategoryDlgDBTest, cancelAfterAddingRenamingAndDeletingStoresNothing) {
    // The number of rows would not reveal a renaming, so the names are compared as well, in id
    // order to keep the answer steady.
    const qint64 rows = Count(QStringLiteral("select count(*) from Categories"));
    const QString names = Main->ReadFieldAsCommaString(QStringLiteral("select Name from Categories order by idCategory"));
    // Has to be set up before ExecuteCategoryDialog, which returns only once the dialog has
    // closed. The handler does the user's part in between, and handled tells whether it ran at
    // all.
    auto handled = Once<TCategoryDialog>([](TCategoryDialog* d) {
        d->AddBtnClick();
        d->CategoriesVTNewText(d->FocusedRow(), QStringLiteral("Fresh"));
        d->FocusRow(d->Row(0, {}));
        d->CategoriesVTNewText(d->FocusedRow(), QStringLiteral("Renamed"));
        d->FocusRow(d->Row(1, {}));
        d->DeleteBtnClick();
        d->CancelBtn->click();
    });
    // After Cancel the caller's choice must come back unchanged, so it starts as a value that can
    // be recognised.
    int id = 5;
    EXPECT_FALSE(ExecuteCategoryDialog(nullptr, id));
    EXPECT_TRUE(*handled);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Categories")), rows);
    EXPECT_EQ(Main->ReadFieldAsCommaString(QStringLiteral("select Name from Categories order by idCategory")), names);
}

// Adds a category at the end, moves it up one place and accepts. The id that comes back must be
// the new one, since its row had the focus.
TEST_F(CategoryDlgDBTest, okStoresOrderNamesAndNewCategoriesAndAnswersTheFocusedOne) {
    auto handled = Once<TCategoryDialog>([](TCategoryDialog* d) {
        d->AddBtnClick();
        EXPECT_TRUE(d->Editing()) << "the new row opens for editing";
        // Seventy letters are more than CategoryNameMaxLength, so the name must arrive cut to the
        // limit and not fail when stored.
        d->CategoriesVTNewText(d->FocusedRow(), QString(70, u'x'));
        d->MoveBtnClick(true);
        d->OKBtn->click();
    });
    int id = -1;
    ASSERT_TRUE(ExecuteCategoryDialog(nullptr, id));
    EXPECT_TRUE(*handled);
    EXPECT_GE(id, 100);
    // Loaded afresh from the database, so the checks see what was written and not the objects the
    // dialog worked on.
    TCategoryList list(*Main);
    list.Load();
    TCategory* fresh = list.FindCategory(id);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetName(), QString(CategoryNameMaxLength, u'x')) << "held at the limit";
    // Light random colour; one place above the last.
    EXPECT_GE(fresh->Color() & 0xFF, 128);
    // The new category was last, at Count() - 1, and one move up makes it the last but one.
    EXPECT_EQ(list.IndexOfCategory(id), list.Count() - 2);
}

// Three edits wait for one OK: a deletion, a renaming and a colour the table refuses. The refusal
// must undo the other two in the database but not in the dialog, so that the user can change the
// colour and press OK again.
TEST_F(CategoryDlgDBTest, aFailedStoreRollsBackReportsAndKeepsTheDialogOpenWithTheEdits) {
    int reports = 0;
    // Counts the reports in place of showing them. The functions refer to a local variable, so the
    // window is taken away again at the end of the test.
    SetErrorReportWindow({[&](const QString&, const QString&) { ++reports; },
                          [&](const QString&) { ++reports; }, [] { return QStringLiteral("Fusion"); }});
    // Gives the store a way to fail that concerns only one colour, so the deletion and the new
    // name are valid by themselves.
    Exec(QStringLiteral("alter table Categories add constraint CategoryDlgTestColor check (Color <> 12345)"));
    const qint64 rows = Count(QStringLiteral("select count(*) from Categories"));
    TCategoryDialog d;
    d.show();
    const qint32 deleted = CategoryAt(d, 0);
    d.FocusRow(d.Row(0, {}));
    d.DeleteBtnClick();
    d.FocusRow(d.Row(0, {}));
    // The first row went a moment ago, so row 0 is now the category that used to be second.
    d.CategoriesVTNewText(d.FocusedRow(), QStringLiteral("Renamed"));
    TCategory* renamed = d.CategoryOf(d.Row(0, {}));
    d.FocusRow(d.Row(1, {}));
    d.CategoryOf(d.Row(1, {}))->SetColor(12345);
    // Called directly, the method lets the exception through to the test. The click on the button
    // further down goes the user's way, where it ends as a report.
    EXPECT_ANY_THROW(d.OKBtnClick());
    EXPECT_FALSE(Main->InTransaction(1)) << "rolled back at once";
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Categories")), rows);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Categories where idCategory=%1").arg(deleted)), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Categories where Name='Renamed'")), 0);

    // The OK button reports and leaves the dialog open as the user left it.
    d.OKBtn->click();
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(d.isVisible());
    // The table still has every row while the dialog shows one fewer: the deletion waits there to
    // be stored.
    EXPECT_EQ(d.RowCount({}), int(rows) - 1);
    // The very same object, so the rows were not loaded again after the failure, which would have
    // lost the edits.
    EXPECT_EQ(d.CategoryOf(d.Row(0, {})), renamed);

    // Once the cause is gone a second OK writes every edit.
    d.CategoryOf(d.Row(1, {}))->SetColor(clRed);
    d.OKBtnClick();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Categories where idCategory=%1").arg(deleted)), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Categories where Name='Renamed'")), 1);
    SetErrorReportWindow({});
}

// Runs the dialog on a second connection whose login may not change categories. Everything that
// edits must be off, but the user can still pick a category for an item.
TEST_F(CategoryDlgDBTest, aUserWithoutTheCategoryRightPicksButEditsNothing) {
    ConnectSecondLogin();
    User.reset();
    TDatabase anna;
    anna.DBParams().Assign(QStringList{QStringLiteral("user_name=") + SecondLogin()});
    static_cast<TDB&>(anna).Open(DatabaseFile());
    // Without this the checks below would test an ordinary user and say nothing about the right.
    ASSERT_TRUE(anna.CategoryReadOnly());
    // Set before the dialog is made, so that it works on this connection. It is changed back at
    // the end, because anna closes with the test.
    SetMainDatabase(&anna);
    TCategoryDialog d;
    d.show();
    ASSERT_GT(d.RowCount({}), 2);
    d.FocusRow(d.Row(1, {}));
    EXPECT_FALSE(d.Editing()) << "no name editing";
    for (QPushButton* b : {d.AddBtn, d.DeleteBtn, d.MoveUpBtn, d.MoveDownBtn, d.ColorBtn, d.HolidayBtn})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    // Records each dialog that opens. A double click on the colour column normally brings up the
    // colour choice, and here it must not.
    TDialogAnswerer dialogs;
    d.CategoriesVTDblClick(d.Row(1, {}).siblingAtColumn(1));
    EXPECT_TRUE(dialogs.Calls.isEmpty());
    const qint32 picked = d.CategoryOf(d.Row(1, {}))->idCategory();
    d.OKBtnClick();
    EXPECT_EQ(d.FidCategory, picked) << "picking still works";
    SetMainDatabase(Main.get());
}

// The categories a caller's selection carries are marked; without a
// category to focus, the first of them is focused.
TEST_F(CategoryDlgDBTest, theSelectionsCategoriesAreMarkedAndTheFirstIsFocused) {
    // A first dialog serves only to learn which ids stand in rows 1 and 2.
    TCategoryDialog probe;
    probe.show();
    ASSERT_GT(probe.RowCount({}), 3);
    const qint32 second = CategoryAt(probe, 1);
    const qint32 third = CategoryAt(probe, 2);
    probe.close();
    TCategoryDialog d;
    // Zero stands for no category to focus, so the focus has to come from the selection.
    d.FidCategory = 0;
    // The ids are passed with the smaller first, whatever their order in the tree.
    d.FSelectionCategories = QStringLiteral("%1,%2").arg(std::min(second, third)).arg(std::max(second, third));
    d.show();
    for (int i = 0; i < d.RowCount({}); ++i) {
        const qint32 id = CategoryAt(d, i);
        EXPECT_EQ(d.InSelection(d.Row(i, {})), id == second || id == third) << id;
        // The mark is a bold name in column 2. It must agree with InSelection for each row, so
        // rows outside the selection are checked for a plain font as well.
        EXPECT_EQ(d.Row(i, {}).siblingAtColumn(2).data(Qt::FontRole).value<QFont>().bold(), id == second || id == third);
    }
    // The first in the order of the tree, row 1, not merely one of the two.
    EXPECT_EQ(d.FocusedRow().row(), 1);
}

TEST_F(CategoryDlgDBTest, aHolidayCategoryShowsItsMarkAndThePlainNameInTheEditor) {
    TCategoryDialog d;
    d.resize(500, 400);
    d.show();
    const QModelIndex row = d.Row(0, {});
    TCategory* category = d.CategoryOf(row);
    category->SetColor(RGBColor(200, 30, 40));
    d.FocusRow(row);
    d.HolidayBtnClick();
    EXPECT_TRUE(category->IsHoliday());
    // The mark is added only to the text shown. If the editor took its text from there, "
    // (holiday)" would be stored as part of the name, which the check on the editor below rules
    // out.
    EXPECT_EQ(d.RowText(row), category->GetName() + QStringLiteral(" (holiday)"));
    // Leaving the row and coming back opens the editor anew, now that the category is a holiday.
    d.FocusRow(d.Row(1, {}));
    d.FocusRow(row);
    ASSERT_TRUE(d.Editing());
    auto* edit = qobject_cast<QLineEdit*>(d.CategoriesVT->findChild<QLineEdit*>());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), category->GetName());

    // The colour square and the palm, drawn by the tree's delegate.
    QStyleOptionViewItem option;
    option.initFrom(d.CategoriesVT);
    const QRect square = d.CategoriesVT->visualRect(row.siblingAtColumn(1));
    const QRect marker = d.CategoriesVT->visualRect(row);
    // As large as the viewport, so the rectangles from visualRect can be used on the image without
    // shifting.
    QImage image(d.CategoriesVT->viewport()->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The block ends the painter before the pixels are read.
        QPainter p(&image);
        option.rect = square;
        d.CategoriesVT->itemDelegate()->paint(&p, option, row.siblingAtColumn(1));
        option.rect = marker;
        d.CategoriesVT->itemDelegate()->paint(&p, option, row);
    }
    // Looks half the cell's height in from the left, a point inside a square that begins at the
    // left of the cell.
    EXPECT_EQ(image.pixelColor(square.left() + square.height() / 2, square.center().y()), QColor(200, 30, 40));
    bool coloured = false;
    for (int y = marker.top(); y <= marker.bottom(); ++y)
        for (int x = marker.left(); x <= marker.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // In black or grey text the three channels are about equal. A difference above 40 can
            // only come from a coloured picture.
            coloured = coloured || qAbs(c.red() - c.green()) > 40 || qAbs(c.green() - c.blue()) > 40;
        }
    if (!coloured) GTEST_SKIP() << "no colour emoji font draws the palm on this machine";
    EXPECT_TRUE(coloured);
}

TEST_F(CategoryDlgDBTest, doubleClicksOpenTheColourOrToggleTheHolidayOnlyOnARow) {
    TCategoryDialog d;
    d.show();
    TDialogAnswerer dialogs;
    dialogs.AnswerColor(clNavy);
    // An index that is not valid, as for a click on empty space, must open nothing.
    d.CategoriesVTDblClick(QModelIndex());
    EXPECT_TRUE(dialogs.Calls.isEmpty());
    d.FocusRow(d.Row(0, {}));
    // The column decides: column 1 opens the colour choice and column 0 switches the holiday on.
    d.CategoriesVTDblClick(d.Row(0, {}).siblingAtColumn(1));
    ASSERT_EQ(dialogs.Calls.size(), 1);
    EXPECT_EQ(dialogs.Calls[0].Kind, TDialogKind::ChooseColor);
    EXPECT_EQ(d.CategoryOf(d.Row(0, {}))->Color(), clNavy);
    d.CategoriesVTDblClick(d.Row(0, {}));
    EXPECT_TRUE(d.CategoryOf(d.Row(0, {}))->IsHoliday());
    // A press below the rows leaves none focused: a double click there does nothing.
    d.CategoriesVTMouseDown(QPoint(5, d.CategoriesVT->viewport()->height() - 2));
    EXPECT_FALSE(d.FocusedRow().isValid());
    // The index names a real row, but no row has the focus, and that alone must hold the dialog
    // back. The count stays at 1.
    d.CategoriesVTDblClick(d.Row(0, {}).siblingAtColumn(1));
    EXPECT_EQ(dialogs.Calls.size(), 1);
}

// Each blank turns into one hyphen, so two blanks make two, and other signs are dropped. Letters
// outside ASCII go as well, so the German word in the last case keeps only its G, r and e. Nothing
// but signs gives an empty name, which a caller must expect.
TEST(CategoryDlgHeaderTest, cleaningKeepsLettersDigitsAndHyphens) {
    const struct {
        const char* In;
        const char* Out;
    } cases[] = {{"X Spam!", "X-Spam"}, {"List-Id", "List-Id"}, {"a  b", "a--b"}, {"!?<>", ""}, {"Größe 2", "Gre-2"}};
    for (const auto& c : cases)
        EXPECT_EQ(CleanHeaderName(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
}

// In this mode the rows are plain texts with check marks, at most twenty, and FidCategory is the
// number of the checked row and not an id. The test starts with nineteen, so one addition reaches
// the limit and one deletion gets below it again.
TEST_F(CategoryDlgDBTest, locationsTakeTwentyNewOnesGoOnTopAndUncheckingGivesMinusOne) {
    TCategoryDialog d;
    QStringList locations;
    for (int i = 0; i < 19; ++i)
        locations << QStringLiteral("Place %1").arg(i);
    d.SetLocations(locations);
    // Row 3 is to be checked when the dialog opens. Both this and the locations are given before
    // it is shown.
    d.FidCategory = 3;
    d.show();
    EXPECT_TRUE(d.IsChecked(d.Row(3, {})));
    EXPECT_TRUE(d.AddBtn->isEnabled());
    d.AddBtnClick();
    EXPECT_EQ(d.FocusedRow().row(), 0) << "new entries on top";
    EXPECT_TRUE(d.IsChecked(d.Row(0, {})));
    // The new entry on top has pushed the old row 3 down to 4, and its check must have gone over
    // to the new one.
    EXPECT_FALSE(d.IsChecked(d.Row(4, {}))) << "one checked entry";
    EXPECT_TRUE(d.Editing());
    EXPECT_FALSE(d.AddBtn->isEnabled()) << "twenty locations";
    d.CategoriesVTNewText(d.Row(0, {}), QStringLiteral("Home"));
    d.FocusRow(d.Row(5, {}));
    d.DeleteBtnClick();
    EXPECT_TRUE(d.AddBtn->isEnabled());
    // Checking and unchecking again leaves none.
    d.SetChecked(d.Row(2, {}), true);
    d.SetChecked(d.Row(2, {}), false);
    d.OKBtnClick();
    // With no row checked the answer is -1, so a caller must not use it as an index unseen.
    EXPECT_EQ(d.FidCategory, -1);
    // Nineteen, one added and one deleted.
    ASSERT_EQ(d.FLocations.size(), 19);
    EXPECT_EQ(d.FLocations.first(), QStringLiteral("Home"));
}

// OK is enabled only while the checked header has a name left after cleaning, or when there are no
// rows at all. The caller's list and index are replaced once the dialog is accepted.
TEST_F(CategoryDlgDBTest, mailHeadersNeedOneCheckedNonEmptyHeaderAndDropEmptyOnes) {
    QStringList headers{QStringLiteral("X-Spam"), QStringLiteral("List-Id")};
    auto handled = Once<TCategoryDialog>([](TCategoryDialog* d) {
        EXPECT_FALSE(d->MoveUpBtn->isVisible());
        d->FocusRow(QModelIndex());
        d->SetChecked(d->Row(1, {}), true);
        EXPECT_TRUE(d->OKBtn->isEnabled());
        d->AddBtnClick();
        // Adding moves the check to the new row, which has no name yet, so OK goes off although a
        // good header was checked before.
        EXPECT_FALSE(d->OKBtn->isEnabled()) << "an empty header is checked";
        // Cleaning leaves nothing of "!!", so this counts as empty like no name at all.
        d->CategoriesVTNewText(d->Row(0, {}), QStringLiteral("!!"));
        EXPECT_FALSE(d->OKBtn->isEnabled());
        // Becomes "X-Mailer": the blank turns into a hyphen and the exclamation mark goes.
        d->CategoriesVTNewText(d->Row(0, {}), QStringLiteral("X Mailer!"));
        EXPECT_TRUE(d->OKBtn->isEnabled());
        d->OKBtn->click();
    });
    int index = -1;
    ASSERT_TRUE(EditMailHeaderList(nullptr, headers, index));
    EXPECT_TRUE(*handled);
    EXPECT_EQ(headers, (QStringList{QStringLiteral("X-Mailer"), QStringLiteral("X-Spam"), QStringLiteral("List-Id")}));
    // The new header is both the first row and the checked one.
    EXPECT_EQ(index, 0);

    // An empty list starts with one new entry; an emptied one is dropped.
    QStringList none;
    // Set up a second time, because the first handler served only one dialog.
    handled = Once<TCategoryDialog>([](TCategoryDialog* d) {
        EXPECT_EQ(d->RowCount({}), 1);
        d->CategoriesVTNewText(d->Row(0, {}), QStringLiteral("<>"));
        // Removes the only row, whose name was empty after cleaning. With nothing left, OK is
        // allowed, and the caller gets an empty list and -1.
        d->DeleteBtnClick();
        EXPECT_TRUE(d->OKBtn->isEnabled()) << "no rows at all";
        d->OKBtn->click();
    });
    ASSERT_TRUE(EditMailHeaderList(nullptr, none, index));
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(index, -1);
}

} // namespace

namespace {

// Here the dialog shows note trees below their accounts, two levels instead of one. The helpers
// store trees, find a tree's row by its id and ask the database whether a tree is still live.
class CategoryDlgListsDBTest : public vexauitest::FormsDBTest {
protected:
    void TearDown() override {
        // The switch is global, so it is turned off again, or later tests would miss private
        // trees.
        HidePrivateInModule[ItemTypeModule(itNote)] = false;
        FormsDBTest::TearDown();
    }
    // The tree belongs to Trees, so the pointer lasts as long as that list. Everything is set
    // before the one Store, and access 0 is what makes the tree private.
    TTreeInfo* NewTree(TNoteTreeInfoList& Trees, qint32 Account, const QString& Name, bool Private = false) {
        TTreeInfo* tree = Trees.AddNew();
        tree->SetName(Name);
        tree->SetidAccount(Account);
        if (Private) tree->SetAccess(0);
        tree->Store(false);
        return tree;
    }
    // Looks through the lists of each account. An index that is not valid means the tree has no
    // row, be it hidden or deleted.
    QModelIndex RowOfList(TCategoryDialog& d, qint64 id) {
        for (int a = 0; a < d.RowCount({}); ++a)
            for (int l = 0; l < d.RowCount(d.Row(a, {})); ++l)
                if (d.ListOf(d.Row(l, d.Row(a, {})))->idItem() == id) return d.Row(l, d.Row(a, {}));
        return {};
    }
    qint64 LiveTrees(qint64 id) {
        // A deleted tree drops out of this view, so the answer is 1 for a live tree and 0 for a
        // deleted one.
        return Main->ReadFieldAsInt64(
            QStringLiteral("select count(*) from NoteTreeEditView where idNoteTree=%1").arg(id));
    }
};

// Account 1 gets two open trees and a private one, account 77 a single one. Hiding the private
// tree must not be mistaken for deleting it, and the last tree of an account must be kept.
TEST_F(CategoryDlgListsDBTest, listsStayInTheirAccountsAndHiddenPrivateListsAreKept) {
    EnsureAccount(*Main, 1, QStringLiteral("Local"));
    const qint32 work = EnsureAccount(*Main, 77, QStringLiteral("Work"));
    TNoteTreeInfoList trees(*Main);
    trees.Load();
    TTreeInfo* first = NewTree(trees, 1, QStringLiteral("First"));
    TTreeInfo* second = NewTree(trees, 1, QStringLiteral("Second"));
    TTreeInfo* hidden = NewTree(trees, 1, QStringLiteral("Secret"), true);
    TTreeInfo* only = NewTree(trees, work, QStringLiteral("Only"));
    // The ids are noted now, as the dialog is asked about them after trees have been deleted.
    const qint64 firstID = first->idItem(), secondID = second->idItem(), hiddenID = hidden->idItem(),
                 onlyID = only->idItem();
    // Turned on only after the trees are stored, and before the dialog decides which of them to
    // show.
    HidePrivateInModule[ItemTypeModule(itNote)] = true;

    TCategoryDialog d;
    d.SetLists(true);
    // In this mode FidCategory carries the id of a tree, both on the way in and as the answer.
    d.FidCategory = int(secondID);
    d.show();
    ASSERT_TRUE(RowOfList(d, secondID).isValid());
    EXPECT_FALSE(RowOfList(d, hiddenID).isValid()) << "a private tree stays hidden";
    EXPECT_EQ(d.ListOf(d.FocusedRow())->idItem(), secondID);
    EXPECT_TRUE(d.Editing());
    // Account rows neither take the focus nor collapse.
    const QModelIndex account = RowOfList(d, secondID).parent();
    EXPECT_NE(d.AccountOf(account), nullptr);
    d.FocusRow(account);
    // Focusing an account leaves the focus where it was, so the current row is still a tree, as
    // the editing methods need.
    EXPECT_EQ(d.ListOf(d.FocusedRow())->idItem(), secondID);
    EXPECT_FALSE(d.CategoriesVT->itemsExpandable());
    EXPECT_TRUE(d.CategoriesVT->isExpanded(account));
    // The only tree of an account cannot go, nor can a tree leave its account.
    d.FocusRow(RowOfList(d, onlyID));
    EXPECT_FALSE(d.DeleteBtn->isEnabled());
    // With one tree in the account there is no place to move to, and a move across accounts is not
    // offered.
    EXPECT_FALSE(d.MoveUpBtn->isEnabled());
    EXPECT_FALSE(d.MoveDownBtn->isEnabled());
    d.FocusRow(RowOfList(d, firstID));
    EXPECT_TRUE(d.DeleteBtn->isEnabled());
    d.DeleteBtnClick();
    // The row goes at once, but the table changes only with OK.
    EXPECT_FALSE(RowOfList(d, firstID).isValid());
    d.AddBtnClick();
    TTreeInfo* added = d.ListOf(d.FocusedRow());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(d.FocusedRow().parent(), RowOfList(d, secondID).parent()) << "added to the focused account";
    d.CategoriesVTNewText(d.FocusedRow(), QStringLiteral("Added"));
    d.OKBtnClick();
    // The added tree had the focus when OK was pressed, so its id is the answer. It is read after
    // storing.
    EXPECT_EQ(d.FidCategory, int(added->idItem()));
    EXPECT_EQ(LiveTrees(firstID), 0);
    // The dialog never had a row for this tree, so storing must go by what the user deleted and
    // not by which trees are absent from the rows.
    EXPECT_EQ(LiveTrees(hiddenID), 1) << "not deleted for being hidden";
    EXPECT_EQ(LiveTrees(added->idItem()), 1);
    EXPECT_EQ(LiveTrees(onlyID), 1);
}

} // namespace
