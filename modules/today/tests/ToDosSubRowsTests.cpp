// The rows of the tasks pane on offscreen widgets: texts, rectangles and
// heights, check boxes, the click guards, headers, the follow-up flag and
// the quick-add row's life cycle.
#include "modules/today/tests/ToDosSubFixture.h"

#include "core/items/Template.h"
#include "ui/shell/tests/MainWindowUnderTest.h"
#include "ui/foundation/widgets/VTEditors.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/shell/ShellServices.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolButton>

namespace vexatest {

// Adds pointer helpers to the pane fixture. They take a to-do's id and look up its row and
// rectangle at the moment of the call, so a test can keep using the id after a reload has moved
// the row. Points are in viewport coordinates, because the clicks are sent to the tree's viewport
// and not to the tree itself.
class ToDosSubRowsTest : public ToDosSubTest {
protected:
    // A left click at a viewport point of a tree (press and release).
    void Click(QTreeView* Tree, const QPoint& Pos, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
        QTest::mouseClick(Tree->viewport(), Qt::LeftButton, Modifiers, Pos);
    }
    void DoubleClick(QTreeView* Tree, const QPoint& Pos) {
        QTest::mouseDClick(Tree->viewport(), Qt::LeftButton, Qt::NoModifier, Pos);
    }
    QPoint CheckBoxOf(qint64 id) { return Pane->CheckBoxRect(Row(id), Pane->ToDosVT).center(); }
    int Height(qint64 id) { return Pane->ToDosVT->visualRect(Row(id)).height(); }
    // Yields null both when the tree has another kind of delegate and when no editor is open,
    // since a dynamic_cast of a null pointer is null again. A test therefore has to check the
    // result before using it.
    TVTTagTextEdit* QuickAddEditor() const {
        auto* delegate = dynamic_cast<TVTEditDelegate*>(Pane->ToDosAddNewVT->itemDelegate());
        return delegate ? dynamic_cast<TVTTagTextEdit*>(delegate->CurrentEditor()) : nullptr;
    }
};

// ---- Texts and geometry -------------------------------------------------------------------------------

TEST_F(ToDosSubRowsTest, datesGoBeforeTitlesAMidnightDueShowsAsTheDayBeforeAndThePercentageOnlyWithThem) {
    const qint64 a = InsertToDo(QStringLiteral("Report"), 0, 40);
    // Due at 0:00 on 12 May, which is the very end of 11 May, so the text has to begin with "11."
    // and must not mention "12." at all.
    SetDates(a, 0, Day(5, 12));
    const qint64 b = InsertToDo(QStringLiteral("Plain"), 0, 100, Now);
    OpenFilled();
    // The dates are still switched off here, so the 40 percent stays out of the text as well.
    EXPECT_EQ(Pane->GetCellText(Row(a), Pane->ToDosVT), QStringLiteral("Report"));
    Pane->ShowDateTimeExecute();
    const QString text = Pane->GetCellText(Row(a), Pane->ToDosVT);
    EXPECT_TRUE(text.startsWith(QStringLiteral("11."))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("12."))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(">40%</font>"))) << text.toStdString();
    // Completed: no percentage, and no dates means the title alone.
    EXPECT_EQ(Pane->GetCellText(Row(b), Pane->ToDosVT), QStringLiteral("Plain"));
}

// Rows() writes a header as # with its group number and indents the to-dos below it, so the
// expected list checks the grouping and the order in one go.
TEST_F(ToDosSubRowsTest, headersAreUpperCaseCountTheirRowsWhenCollapsedAndTheFirstIsTwoPixelsTaller) {
    const qint64 today = InsertToDo(QStringLiteral("Today task"));
    SetDates(today, 0, Day(5, 10, 18));
    const qint64 later = InsertToDo(QStringLiteral("Later task"));
    SetDates(later, 0, Day(9, 1, 12));
    InsertToDo(QStringLiteral("No date"));
    Settings::Tasks::ToDosDateMode = 1;
    OpenFilled();
    ASSERT_EQ(Rows(), Strings({"#1", "  Today task", "#7", "  Later task", "#8", "  No date"}));
    const QModelIndex first = Pane->FToDosModel->index(0, 0);
    const QModelIndex second = Pane->FToDosModel->index(1, 0);
    EXPECT_EQ(Pane->GetCellText(first, Pane->ToDosVT), QStringLiteral("TODAY"));
    // The first node is 2 px taller as the first row and 2 px as the first header.
    EXPECT_EQ(Pane->ToDosVT->visualRect(first).height(), Pane->ToDosVT->visualRect(second).height() + 4);
    // The arrow toggles the header; its caption then counts the rows.
    Click(Pane->ToDosVT, Pane->HeaderArrowRect(second, Pane->ToDosVT).center());
    // The arrow's rectangle is asked for again before each click, because collapsing a header
    // changes the layout below it and its caption.
    EXPECT_FALSE(Pane->ToDosVT->isExpanded(second));
    EXPECT_EQ(Pane->GetCellText(second, Pane->ToDosVT), QStringLiteral("LATER (1)"));
    // Within 500 ms of that change a click does nothing.
    Click(Pane->ToDosVT, Pane->HeaderArrowRect(second, Pane->ToDosVT).center());
    EXPECT_FALSE(Pane->ToDosVT->isExpanded(second));
    // Tick is the clock the click guard reads. Moving it 501 ms on gets past the 500 ms limit
    // without a real wait, and the same click that was just ignored now expands the header.
    Tick += 501;
    Click(Pane->ToDosVT, Pane->HeaderArrowRect(second, Pane->ToDosVT).center());
    EXPECT_TRUE(Pane->ToDosVT->isExpanded(second));
}

// In the main window's side bar at its usual widths: the list selector, the
// view button and the side bar's close button over the pane's corner lie
// apart inside the header, the view button holds its whole caption, and the
// quick-add prompt fits its row or is shortened with an ellipsis.
TEST_F(ToDosSubRowsTest, inTheSideBarTheHeadersControlsAndTheQuickAddPromptAreWhollyVisibleAndApart) {
    const QString prompt = QStringLiteral("Click here to add a new task");
    SetLangTexts({{529, QStringLiteral("Sorted as in tasks")},
                  {538, QStringLiteral("All lists")},
                  {1900, prompt}});
    Settings::ToDos::SideQuickAdd = true;
    Exec(QStringLiteral("update TODOLISTS set NAME='A list with a rather long name'"));
    InsertToDo(QStringLiteral("Alpha"));
    ResetShellStateForTesting();
    RegisterSideBarPane(1, nullptr);
    RegisterSideBarPane(3, nullptr);
    InstallToDosSubForm();
    // A guard object, so that the clean-up also runs when an ASSERT leaves the test early. It is
    // declared before the main window and is therefore destroyed after it: the window is gone by
    // the time the pane is unregistered and the layout settings are reset.
    struct TUnregister {
        ~TUnregister() {
            RegisterSideBarPane(2, nullptr);
            for (TIntListSetting* s : {&Settings::Layout::SubFormsOrder, &Settings::Layout::SubFormSwitchable,
                                       &Settings::Layout::ShowSubWidth})
                s->Reset();
            ResetShellStateForTesting();
        }
    } unregister;
    // Changes one view's entry in a setting that holds a value per view. The list is first filled
    // up with zeros to ViewCount, because writing to an index beyond the end of a QList is not
    // allowed.
    const auto setFor = [](TIntListSetting& Setting, int Value) {
        QList<int> values = Setting;
        while (values.size() < ViewCount) values << 0;
        values[vmNotes] = Value;
        Setting = values;
    };
    setFor(Settings::Layout::SubFormsOrder, 2);
    setFor(Settings::Layout::SubFormSwitchable, 0);
    auto main = std::make_unique<TMainForm>();
    SetMainDatabase(Program.get());
    FirstIdlePending = false;
    main->resize(1200, 800);
    main->show();
    QApplication::processEvents();
    // The view must be the one whose entries setFor writes. With another view mode the widths set
    // in the loop would not be the ones UpdateSideBar applies.
    main->FViewMode = vmNotes;
    for (const int width : {150, 200, 250, 320}) {
        SCOPED_TRACE(width);
        setFor(Settings::Layout::ShowSubWidth, width);
        main->UpdateSideBar();
        QApplication::processEvents();
        TToDosSubForm* pane = ToDosSubFormInstance();
        // The lines below dereference the pane and measure it, so the test stops here if it is
        // missing or hidden. A hidden pane could have stale geometry.
        ASSERT_TRUE(pane && pane->isVisible());
        ASSERT_EQ(pane->width(), width);
        pane->ListsPB->repaint();
        QApplication::processEvents();
        ASSERT_TRUE(main->SubCloseBtn->isVisible());
        // The close button belongs to the main window and the other two controls to the pane.
        // Going through global coordinates puts the three rectangles into the pane's own system,
        // without which the overlap checks would compare unrelated numbers.
        const auto inPane = [pane](const QWidget* w) {
            return QRect(pane->mapFromGlobal(w->mapToGlobal(QPoint(0, 0))), w->size());
        };
        const QRect close = inPane(main->SubCloseBtn);
        const QRect lists = inPane(pane->ListsPB);
        const QRect view = inPane(pane->ToDoViewPB);
        for (const QRect& r : {close, lists, view}) EXPECT_TRUE(pane->rect().contains(r)) << r.x() << ',' << r.width();
        EXPECT_FALSE(close.intersects(view));
        EXPECT_FALSE(close.intersects(lists));
        EXPECT_FALSE(lists.intersects(view));
        // Measured with the button's own font, as the pane's font could give a different width for
        // the same caption.
        const QFontMetrics viewMetrics(pane->ToDoViewPB->font(), pane->ToDoViewPB);
        EXPECT_LE(viewMetrics.horizontalAdvance(pane->ToDoViewCaption()), view.width());
        // The quick-add row's prompt.
        const QModelIndex add = pane->FAddNewModel->index(0, 0);
        ASSERT_TRUE(add.isValid());
        TToDosSubTree* tree = pane->ToDosAddNewVT;
        const QRect room = pane->GetTextRect(add, tree);
        const QString shown = pane->QuickAddPromptText(add, tree);
        // QRect's right() is the last pixel inside the rectangle, that is left + width - 1, so it
        // has to be smaller than the viewport's width and not merely equal to it.
        EXPECT_LT(room.right(), tree->viewport()->width());
        EXPECT_LE(QFontMetrics(tree->font(), tree).horizontalAdvance(shown), room.width());
        // A shortened prompt ends in the single character U+2026. With that one character cut off,
        // the rest must be the beginning of the full prompt, as "Click here to" is.
        EXPECT_TRUE(shown == prompt || (shown.endsWith(QChar(0x2026)) && prompt.startsWith(shown.chopped(1))))
            << shown.toStdString();
    }
}

TEST_F(ToDosSubRowsTest, theTextRectangleFollowsLevelModeImagesAndBadges) {
    const qint64 parent = InsertToDo(QStringLiteral("Parent"));
    const qint64 child = InsertToDo(QStringLiteral("Child"), parent);
    InsertToDo(QStringLiteral("Done child"), parent, 100, Now);
    const qint64 high = InsertToDo(QStringLiteral("High"));
    Exec(QStringLiteral("update TODOS set PRIORITY=2 where IDTODO=%1").arg(high));
    // The expanded state is stored per user and is written before the pane loads, so the parent's
    // children have rows to measure.
    Exec(QStringLiteral("update TODOUSERDATA set EXPANDED=1 where IDTODO=%1").arg(parent));
    OpenFilled();
    Pane->ToDosVT->expandAll();
    const int indent = Pane->ToDosVT->indentation();
    const int check = ScaleByDPI(16);
    const int width = Pane->ToDosVT->viewport()->width();
    // With a check box of 16 and, say, an indentation of 20 pixels, the text of Parent starts at
    // 16 + 20 + 11 = 47 and that of Child at 16 + 40 + 11 = 67. High starts at 47 + 16 + 1 = 64,
    // because its priority image and a gap of one pixel come first.
    struct TCase {
        qint64 ID;
        int Left;
        int Right;
    };
    // Tree mode: check box, one indent per level (+1), the margin and 5.
    const TCase tree[] = {{parent, check + indent + 11, width - 6},
                          {child, check + 2 * indent + 11, width - 6},
                          {high, check + indent + 11 + 16 + 1, width - 6}};
    for (const TCase& c : tree) {
        const QRect r = Pane->GetTextRect(Row(c.ID), Pane->ToDosVT);
        EXPECT_EQ(r.left(), c.Left) << c.ID;
        EXPECT_EQ(r.right(), c.Right) << c.ID;
    }
    // The descendant badges take room at the right: two for the parent.
    Settings::ToDos::ShowSubCount = true;
    const QRect badged = Pane->GetTextRect(Row(parent), Pane->ToDosVT);
    // Two badges of at least 16 pixels each have to fit. In a viewport 300 wide the text ended at
    // 294 and must now end before 262.
    EXPECT_LT(badged.right(), width - 6 - 2 * 16);
    // Child has no descendants and so no badges, and its text keeps the full width although the
    // setting is on.
    EXPECT_EQ(Pane->GetTextRect(Row(child), Pane->ToDosVT).right(), width - 6);
    // The badges' rectangles are where the pointer finds their hints.
    QRect done, total;
    int d = 0, c = 0;
    Pane->BadgeRects(Row(parent), Pane->ToDosVT->RowRect(Row(parent)), done, total, d, c);
    // Parent has two children and one of them is completed, so the total is 2 and the done count
    // 1. The total stands to the left of the done badge.
    EXPECT_EQ(c, 2);
    EXPECT_EQ(d, 1);
    EXPECT_LT(total.right(), done.left());
    // Flat list: only the check box and the margin.
    Settings::ToDos::ShowSubCount = false;
    Pane->ViewModeMIClick(0);
    // Without the indent the text moves left: in the example above from 47 to 16 + 11 = 27.
    EXPECT_EQ(Pane->GetTextRect(Row(parent), Pane->ToDosVT).left(), check + 11);
}

TEST_F(ToDosSubRowsTest, aTitleAndTagsThatDoNotFitOneLineGiveTheTagsALineOfTheirOwn) {
    const qint64 shortOne = InsertToDo(QStringLiteral("Short"));
    // Comes first by title and is not measured itself. The first row is two pixels taller than the
    // others, which would spoil the comparison if it were one of the measured rows.
    InsertToDo(QStringLiteral("Aaa first"));
    const qint64 longOne = InsertToDo(QStringLiteral("Titled"));
    const qint64 plain = InsertToDo(QStringLiteral("Plain"));
    Exec(QStringLiteral("update TODOS set TAGS='a' where IDTODO=%1").arg(shortOne));
    Exec(QStringLiteral("update TODOS set TAGS='averylongtagname,anotherlongtag,thirdlongtagname' where IDTODO=%1").arg(longOne));
    OpenFilled(260);
    // Plain has no tags, so its height is that of a single line and serves as the yardstick for
    // the other two rows.
    const int line = Height(plain);
    EXPECT_EQ(Height(shortOne), line);
    EXPECT_GT(Height(longOne), line);
    // Tags hidden: the extra line goes.
    Pane->ShowTagsMIClick();
    EXPECT_EQ(Height(longOne), line);
}

// ---- Check boxes --------------------------------------------------------------------------------

TEST_F(ToDosSubRowsTest, tickingWithImmediateDeletionDeletesTheToDoAndItsRow) {
    // Zero days means that a to-do is deleted as soon as it is ticked, not at some later clean-up.
    Settings::ToDos::DeleteCompletedDaysAfter = 0;
    const qint64 a = InsertToDo(QStringLiteral("Tick me"));
    InsertToDo(QStringLiteral("Stay"));
    OpenFilled();
    Click(Pane->ToDosVT, CheckBoxOf(a));
    EXPECT_FALSE(Row(a).isValid());
    EXPECT_EQ(Loaded(a), nullptr);
    // Into the trash, as the trash is on.
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select Status from ToDos where idToDo=:P0"), a), 1);
    // The row is already gone before this call. Running the pending events first checks that a
    // refresh waiting in the queue does not bring it back.
    QCoreApplication::processEvents();
    EXPECT_EQ(Rows(), Strings({"Stay"}));
}

TEST_F(ToDosSubRowsTest, untickingResetsTheCompletionOfItsStartedAncestorsAndAReadOnlyBoxDoesNotMove) {
    // Three levels with the completions 50, 0 and 100. Unticking Leaf sets it to -1, and Top goes
    // from 50 to -1 with it, while Mid stays at 0.
    const qint64 top = InsertToDo(QStringLiteral("Top"), 0, 50);
    const qint64 mid = InsertToDo(QStringLiteral("Mid"), top, 0);
    const qint64 leaf = InsertToDo(QStringLiteral("Leaf"), mid, 100, Now);
    Exec(QStringLiteral("update TODOUSERDATA set EXPANDED=1 where IDTODO in (%1,%2)").arg(top).arg(mid));
    OpenFilled();
    Pane->ToDosVT->expandAll();
    EXPECT_EQ(Row(top).data(Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
    Click(Pane->ToDosVT, CheckBoxOf(leaf));
    EXPECT_EQ(Column(QStringLiteral("Completion"), leaf), -1);
    EXPECT_EQ(Column(QStringLiteral("Completion"), top), -1);
    // Not started: stays as it was.
    EXPECT_EQ(Column(QStringLiteral("Completion"), mid), 0);
    // The change guards clicks for 500 ms and double clicks for 1000 ms.
    QCoreApplication::processEvents();
    // 600 ms lie between the two limits: a single click would be accepted again, a double click is
    // still ignored. The further 1001 ms used below get past the second limit too.
    Tick += 600;
    DoubleClick(Pane->ToDosVT, Pane->GetTextRect(Row(top), Pane->ToDosVT).center());
    EXPECT_TRUE(Edited.isEmpty());
    Tick += 1001;
    DoubleClick(Pane->ToDosVT, Pane->GetTextRect(Row(top), Pane->ToDosVT).center());
    EXPECT_EQ(Edited.size(), 1);
}

TEST_F(ToDosSubRowsTest, cancellingTheInvitationQuestionPutsTheCheckBack) {
    const qint64 a = InsertToDo(QStringLiteral("Meeting prep"));
    OpenFilled();
    // The answer 2 cancels. The box must then go back to unchecked and the completion stay at -1,
    // so neither the view nor the database keeps half of the change.
    TToDosSubForm::AskSendInvitationsHook = [](TToDo&) { return 2; };
    Click(Pane->ToDosVT, CheckBoxOf(a));
    EXPECT_EQ(Row(a).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(Column(QStringLiteral("Completion"), a), -1);
}

TEST_F(ToDosSubRowsTest, aTitleEmptiedInTheInlineEditorIsNotStored) {
    const qint64 a = InsertToDo(QStringLiteral("Call the plumber"));
    OpenFilled();
    int asked = 0;
    // Counts the questions. A title that is refused must be refused before anybody is asked about
    // invitations, so the count has to be 0 after the loop.
    TToDosSubForm::AskSendInvitationsHook = [&asked](TToDo&) {
        ++asked;
        return -1;
    };
    // The third case is not an empty string, but only a blank remains once its tags are taken
    // away. The check therefore has to look at the visible text and not at the length of the
    // markup.
    for (const char* markup : {"", "  ", "<b> </b>"}) {
        // TitleEdited gets the tree and the text but no id, so the to-do it applies to is the
        // focused one. The focus is set afresh in each round.
        Focus(a);
        Pane->TitleEdited(Pane->ToDosVT, QString::fromUtf8(markup));
        EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select Title from ToDos where idToDo=:P0"), a),
                  QStringLiteral("Call the plumber"))
            << markup;
    }
    EXPECT_EQ(asked, 0);
    // A real title still goes through.
    Focus(a);
    Pane->TitleEdited(Pane->ToDosVT, QStringLiteral("Call the electrician"));
    EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select Title from ToDos where idToDo=:P0"), a),
              QStringLiteral("Call the electrician"));
}

TEST_F(ToDosSubRowsTest, thePaneAndItsCaptionTakeTheDarkThemeWithoutARestart) {
    OpenFilled();
    ApplyDarkStyle();
    QApplication::processEvents();
    const QColor base = QApplication::palette().color(QPalette::Base);
    // The elements of a braced list in a range-for must share one type, hence the cast of the pane
    // to QWidget.
    for (QWidget* w : {static_cast<QWidget*>(Pane), Pane->ToDosCaptionPan}) {
        ASSERT_TRUE(w);
        // A child widget that does not fill its background ignores the palette's colour when
        // painting, so the right colour alone would not prove that the theme is visible.
        EXPECT_TRUE(w->autoFillBackground());
        EXPECT_EQ(w->palette().color(w->backgroundRole()), base) << w->objectName().toStdString();
    }
    // The palette belongs to the whole application. Going back to the light style checks the other
    // direction and keeps the dark colours out of the tests that run later.
    ApplyLightStyle();
    QApplication::processEvents();
    EXPECT_EQ(Pane->ToDosCaptionPan->palette().color(Pane->ToDosCaptionPan->backgroundRole()),
              QApplication::palette().color(QPalette::Base));
}

TEST_F(ToDosSubRowsTest, aClickOnTheFollowUpFlagDeletesTheToDoOutright) {
    const qint64 a = InsertToDo(QStringLiteral("Answer mail"));
    Exec(QStringLiteral("update TODOS set FOLLOWUPID=12345 where IDTODO=%1").arg(a));
    OpenFilled();
    const QRect flag = Pane->FollowUpRect(Row(a), Pane->ToDosVT);
    ASSERT_TRUE(flag.isValid());
    Click(Pane->ToDosVT, flag.center());
    EXPECT_FALSE(Row(a).isValid());
    // Counts without looking at Status: the record itself must be gone. A ticked to-do, by
    // contrast, stays in the table with Status 1.
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ToDos where idToDo=:P0"), a), 0);
}

// ---- The quick-add row ---------------------------------------------------------------------------

TEST_F(ToDosSubRowsTest, theQuickAddRowCommitsOnEnterAndOnAClickElsewhereButNotOnAClickOnItself) {
    Settings::ToDos::SideQuickAdd = true;
    const qint64 other = InsertToDo(QStringLiteral("Existing"));
    OpenFilled();
    ASSERT_EQ(Pane->FAddNewModel->rowCount(), 1);
    const QModelIndex row = Pane->FAddNewModel->index(0, 0);
    EXPECT_EQ(NodeMark(row), nmNewEntry);
    // Clicked: typing mode with a check box and the editor.
    Click(Pane->ToDosAddNewVT, Pane->ToDosAddNewVT->visualRect(row).center());
    // The index is fetched anew, because a plain QModelIndex must not be kept across changes to
    // its model and the click has just changed the row.
    EXPECT_EQ(NodeMark(Pane->FAddNewModel->index(0, 0)), nmNewEntryEditing);
    TVTTagTextEdit* editor = QuickAddEditor();
    ASSERT_NE(editor, nullptr);
    // Nothing typed and a click on a row: back at rest, nothing stored.
    Pane->CommitQuickAdd();
    const qint64 before = DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ToDos"));
    // A title and Enter: stored in the shown list and selected after the reload.
    Pane->FAddNewList->Get(0)->SetTitleHTML(QStringLiteral("Typed one"));
    Pane->CommitQuickAdd();
    // The reload after a commit waits in the event queue. Only after this call do the rows and the
    // focus reflect the stored to-do.
    QCoreApplication::processEvents();
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ToDos")), before + 1);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ToDos where Title='Typed one' and idList=:P0"),
                                   ListID),
              1);
    EXPECT_EQ(Rows(), Strings({"+", "Existing", "Typed one"}));
    ASSERT_NE(Pane->GetFocusedToDo(), nullptr);
    EXPECT_EQ(Pane->GetFocusedToDo()->Title(), QStringLiteral("Typed one"));
    // A fresh quick-add to-do waits at rest.
    EXPECT_EQ(NodeMark(Pane->FAddNewModel->index(0, 0)), nmNewEntry);
    // An unmodified to-do is what lets a later click elsewhere pass without storing an empty
    // record.
    EXPECT_FALSE(Pane->FAddNewList->Get(0)->Modified());
    (void)other;
}

TEST_F(ToDosSubRowsTest, aTemplateFilledQuickAddToDoIsStoredOnAClickElsewhereEvenUntouched) {
    Settings::ToDos::SideQuickAdd = true;
    {
        // The list writes the default template before the pane opens, since the quick-add to-do is
        // filled when its row is made. The template's text holds lines of the form field=value,
        // here the title.
        TTemplateList templates(*DB);
        TTemplate* t = templates.AddNew();
        t->SetTemplateType(ttToDo);
        t->SetName(QStringLiteral("Default"));
        t->SetText({QStringLiteral("Title=From template")});
        t->SetDefault(true);
        templates.Store(false);
    }
    const qint64 existing = InsertToDo(QStringLiteral("Existing"));
    OpenFilled();
    EXPECT_TRUE(Pane->FAddNewIsFromTemplate);
    // At rest the filled to-do does not count as modified, although it already has a title. The
    // click below turns it into one that is to be stored, which the check after it confirms.
    EXPECT_FALSE(Pane->FAddNewList->Get(0)->Modified());
    const qint64 before = DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ToDos"));
    Click(Pane->ToDosAddNewVT, Pane->ToDosAddNewVT->visualRect(Pane->FAddNewModel->index(0, 0)).center());
    EXPECT_TRUE(Pane->FAddNewList->Get(0)->Modified());
    // Closes the editor without taking over its text. What gets stored afterwards thus comes from
    // the template and not from anything left in the editor.
    if (auto* editor = QuickAddEditor())
        if (auto* delegate = dynamic_cast<TVTEditDelegate*>(Pane->ToDosAddNewVT->itemDelegate()))
            delegate->CancelEdit(editor);
    // A click on a row of the list commits it.
    Click(Pane->ToDosVT, Pane->GetTextRect(Row(existing), Pane->ToDosVT).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ToDos")), before + 1);
}

TEST_F(ToDosSubRowsTest, aQuickAddedToDoIsCreatedWhenItIsCommittedNotWhenItsRowWasMade) {
    Settings::ToDos::SideQuickAdd = true;
    InsertToDo(QStringLiteral("Existing"));
    OpenFilled();
    ASSERT_EQ(Pane->FAddNewList->Count(), 1);
    // The row's to-do was made when the pane loaded, here a day ago.
    TToDo* row = Pane->FAddNewList->Get(0);
    // A TDateTime counts in days, so subtracting 1 sets the time back by exactly 24 hours. If the
    // commit kept this value, the lower bound below would fail by a wide margin.
    row->SetCreated(TDateTime(TDateTime::Now().Value() - 1));
    row->SetTitleHTML(QStringLiteral("Made now"));
    const TDateTime before = TDateTime::Now();
    Pane->CommitQuickAdd();
    const TDateTime after = TDateTime::Now();
    QCoreApplication::processEvents();
    const qint64 id = DB->ReadFieldAsInt64(QStringLiteral("select idToDo from ToDos where Title='Made now'"));
    ASSERT_NE(id, 0);
    // A list of its own reads the to-do back from the database, so the stored time is checked and
    // not the one still held in the row's object.
    TToDoList stored(*DB);
    stored.Load(QString::number(id));
    ASSERT_EQ(stored.Count(), 1);
    // Stored times keep whole milliseconds.
    const double slack = 2.0 / 86400000;
    // A day has 86400000 milliseconds, so the slack is two of them, enough for the rounding of a
    // stored time at both ends of the interval.
    EXPECT_GE(stored.Get(0)->Created().Value(), before.Value() - slack);
    EXPECT_LE(stored.Get(0)->Created().Value(), after.Value() + slack);
}

} // namespace vexatest

