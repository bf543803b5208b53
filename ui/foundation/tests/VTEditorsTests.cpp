// The list views' cell editors on a real tree view: how edits end (Enter,
// Escape, Up and Down, Tab), what reaches the owner, the value maps of the
// choice editors, the date editor and its frame, and the editors' widths.
#include "ui/foundation/widgets/VTEditors.h"

#include "core/utils/DateTime.h"
#include "core/utils/LangText.h"
#include "ui/foundation/widgets/DateTimeFrame.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>
#include <QTimeEdit>
#include <QTreeView>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using TVTEditorsMaker = std::function<std::unique_ptr<TVTCustomEditor>(const QModelIndex&)>;

// Puts a three-row, two-column tree view on a visible form, with a delegate that asks the current
// maker for each editor. A test opens an edit through Open or OpenText, sends keys to the control,
// and then looks at the reported values, the focus and whether an editor is still there.
class VTEditorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The names in text 865 are separated by bars and fill the priority list in this order,
        // Highest at index 0. Text 899 is the first entry of the completion list.
        SetLangTexts({{865, QStringLiteral("Highest|High|Above normal|Normal|Below normal|Low|Lowest")},
                      {899, QStringLiteral("(none)")},
                      {877, QStringLiteral("(&None)")}});
        model.setColumnCount(2);
        for (const char* text : {"alpha", "beta", "gamma"})
            model.appendRow({new QStandardItem(QString::fromLatin1(text)), new QStandardItem(QStringLiteral("x"))});
        view = new QTreeView(&form);
        // A second control on the form gives Tab somewhere to go when an editor lets the key
        // through.
        after = new QLineEdit(&form);
        auto* layout = new QVBoxLayout(&form);
        layout->addWidget(view);
        layout->addWidget(after);
        view->setModel(&model);
        // No click or key may open an editor by itself; edits begin only through the view's
        // edit(), which works without triggers.
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // The callback reads the member at the time of each edit, so a test can change the maker
        // after the delegate exists. An empty maker yields a null editor, which means no edit.
        delegate = new TVTEditDelegate(view, [this](QAbstractItemView*, const QModelIndex& Index, int) {
            return make ? make(Index) : nullptr;
        });
        view->setItemDelegate(delegate);
        form.resize(500, 300);
        form.show();
        // A widget has the keyboard focus only inside the active window, so the focus checks in
        // the tests depend on this wait.
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        view->setFocus();
    }
    // The clock and the language texts are shared by the whole program, so they must not reach the
    // next test in their changed state.
    void TearDown() override {
        TDateTime::ReleaseClockForTesting();
        SetLangTexts({});
    }

    // Gives an editor the callback for its new value. Each call appends, so a test can tell one
    // report from none or from two, and the sender must be the view being edited.
    TOnNewDataEvent Reporter() {
        return [this](QAbstractItemView* Sender, const QVariant& Data) {
            EXPECT_EQ(Sender, view);
            reported.append(Data);
        };
    }

    // Opens the editor the maker gives on a row and answers its control.
    QWidget* Open(int Row, TVTEditorsMaker Maker, int Column = 0) {
        // Kept in the member because the delegate's callback looks there when edit() below asks
        // for an editor.
        make = std::move(Maker);
        const QModelIndex index = model.index(Row, Column);
        // Up and Down move on from the current row, so the edited row has to be the current one
        // first.
        view->setCurrentIndex(index);
        view->edit(index);
        // Null when the maker gave no editor; the result is then null too, and the tests stop on
        // that.
        editor = delegate->CurrentEditor();
        return editor ? editor->Edit() : nullptr;
    }
    // The start text comes from the model, so row 1 opens with "beta". WantTabs is a field rather
    // than a constructor argument and has to be set before the editor is handed over.
    QWidget* OpenText(int Row, bool Capitalazeable = false, bool ForNew = false, bool WantTabs = false) {
        return Open(Row, [=, this](const QModelIndex& Index) {
            auto e = std::make_unique<TVTTextEdit>(Index.data().toString(), Reporter(), Capitalazeable, false, ForNew);
            e->WantTabs = WantTabs;
            return std::unique_ptr<TVTCustomEditor>(std::move(e));
        });
    }
    bool Editing() const { return delegate->CurrentEditor() != nullptr; }
    // Pending releases of editors run.
    static void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Parent of the view, the line edit and the layout, so these go with it and need no deletion.
    QWidget form;
    QStandardItemModel model;
    QTreeView* view = nullptr;
    QLineEdit* after = nullptr;
    TVTEditDelegate* delegate = nullptr;
    TVTEditorsMaker make;
    // The editor of the latest Open. The pointer is not reset when the edit ends, so whether an
    // edit is running is asked of the delegate instead.
    TVTCustomEditor* editor = nullptr;
    // Values in order of arrival. Open does not clear them, so a test with several edits clears
    // them itself where it counts.
    QVariantList reported;
};

TEST_F(VTEditorsTest, enterStoresTheTextAndSetsTheTreeFlag) {
    // Set to true beforehand, so that the check after opening proves the start of an edit clears
    // it.
    SetTreeEditDoneWithEnterKey(view, true);
    auto* edit = qobject_cast<QLineEdit*>(OpenText(1));
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(TreeEditDoneWithEnterKey(view)); // cleared when the edit begins
    EXPECT_TRUE(edit->hasFocus());
    // Typing replaces the selection, so the result is "delta" whatever the cursor position was.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("delta"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported.first().toString(), QStringLiteral("delta"));
    EXPECT_TRUE(TreeEditDoneWithEnterKey(view));
    EXPECT_TRUE(view->hasFocus());
    EXPECT_FALSE(Editing());
    // The owner stores the value: the model is left alone.
    EXPECT_EQ(model.index(1, 0).data().toString(), QStringLiteral("beta"));
    // An ended editor is only marked for deletion, because its own key handling is still on the
    // call stack. This runs the deletion before the fixture goes.
    Settle();
}

TEST_F(VTEditorsTest, escapeDiscardsTheText) {
    auto* edit = qobject_cast<QLineEdit*>(OpenText(1));
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, QStringLiteral("zzz"));
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_TRUE(view->hasFocus());
    EXPECT_FALSE(Editing());
    // The flag stands for Enter alone, so an edit given up with Escape must leave it false.
    EXPECT_FALSE(TreeEditDoneWithEnterKey(view));
    Settle();
}

TEST_F(VTEditorsTest, upEndsTheEditAndMovesToThePreviousRowShiftUpStays) {
    auto* edit = qobject_cast<QLineEdit*>(OpenText(1));
    ASSERT_NE(edit, nullptr);
    // Shift+Up is left to the editor, so the edit goes on with the same control focused.
    QTest::keyClick(edit, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_TRUE(Editing());
    EXPECT_TRUE(edit->hasFocus());
    // Makes the text differ from the start, since an unchanged text would not be reported and the
    // count below would be 0.
    QTest::keyClicks(edit, QStringLiteral("!"));
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_FALSE(Editing());
    EXPECT_EQ(view->currentIndex().row(), 0);
    EXPECT_TRUE(view->hasFocus());
    ASSERT_EQ(reported.size(), 1);
    EXPECT_FALSE(TreeEditDoneWithEnterKey(view));
    Settle();
}

TEST_F(VTEditorsTest, dontEndOnUpDownKeepsTheKeys) {
    QWidget* edit = Open(1, [this](const QModelIndex&) {
        auto e = std::make_unique<TVTTextEdit>(QStringLiteral("beta"), Reporter());
        // Set before the editor reaches the delegate. Down then neither ends the edit nor moves
        // the current row from 1.
        e->DontEndOnUpDown = true;
        return std::unique_ptr<TVTCustomEditor>(std::move(e));
    });
    ASSERT_NE(edit, nullptr);
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_TRUE(Editing());
    EXPECT_EQ(view->currentIndex().row(), 1);
}

TEST_F(VTEditorsTest, forNewReportsEvenTheUntouchedText) {
    // The third argument is ForNew: Enter on the untouched "alpha" still reports it once. The
    // second half opens the same row without it, and the same key reports nothing.
    QWidget* edit = OpenText(0, false, true);
    ASSERT_NE(edit, nullptr);
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported.first().toString(), QStringLiteral("alpha"));
    Settle();
    reported.clear();
    edit = OpenText(0);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(reported.isEmpty());
    Settle();
}

TEST_F(VTEditorsTest, sentenceStartsAreCapitalisedUnlessBackspaceCameFirst) {
    // One run of keys: those pressed first, the text typed after them and what the control must
    // hold at the end.
    struct Case {
        QList<int> keysBefore;
        QString typed;
        QString expected;
    };
    // With no keys before, both sentence starts in "hi. there" get capitals. In the other two the
    // user has deleted a letter, once with Backspace and once with Left and Delete, and the words
    // that follow stay as typed.
    const Case cases[] = {
        {{}, QStringLiteral("hi. there"), QStringLiteral("Hi. There")},
        {{Qt::Key_X, Qt::Key_Backspace}, QStringLiteral("hi"), QStringLiteral("hi")},
        {{Qt::Key_X, Qt::Key_Left, Qt::Key_Delete}, QStringLiteral("ok"), QStringLiteral("ok")},
    };
    for (const Case& c : cases) {
        auto* edit = qobject_cast<QLineEdit*>(OpenText(2, true));
        ASSERT_NE(edit, nullptr);
        // Emptying the text from code does not count as a deletion by the user, so the first case
        // still gets its capitals.
        edit->clear();
        for (int key : c.keysBefore) QTest::keyClick(edit, Qt::Key(key));
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(edit->text(), c.expected) << c.typed.toStdString();
        // Each case needs a new editor, because the effect of a deletion lasts within the one it
        // was made in.
        QTest::keyClick(edit, Qt::Key_Escape);
        Settle();
    }
}

TEST_F(VTEditorsTest, textEditorWidthComesFromTheFontMetrics) {
    // Set before the editor opens; the margin counts on both sides, hence the 2 * 5 in the widths
    // below.
    view->setProperty("text margin", 5);
    auto* edit = qobject_cast<QLineEdit*>(OpenText(1));
    ASSERT_NE(edit, nullptr);
    const QFontMetrics fm(view->font());
    EXPECT_EQ(edit->width(), fm.horizontalAdvance(QStringLiteral("beta")) + 2 * 5 + 2);
    edit->setText(QStringLiteral("a much longer text for the cell"));
    const int wide = fm.horizontalAdvance(edit->text()) + 10;
    // The width follows the text as it changes. Text plus margins gets 2 more pixels, but below 28
    // the width is 30: an empty text gives 0 + 10, so the cleared editor is 30 wide.
    EXPECT_EQ(edit->width(), wide >= 28 ? wide + 2 : 30);
    edit->clear();
    EXPECT_EQ(edit->width(), 30);
    QTest::keyClick(edit, Qt::Key_Escape);
    Settle();
    // A draw-style view: the column's width, the left edge 2 pixels out.
    view->setProperty("string tree", false);
    view->setColumnWidth(0, 200);
    edit = qobject_cast<QLineEdit*>(OpenText(1));
    ASSERT_NE(edit, nullptr);
    // QRect's right() is the last pixel inside, so 1 is added to compare it with the column's end.
    EXPECT_EQ(edit->geometry().right() + 1, view->header()->sectionViewportPosition(0) + 200);
    QTest::keyClick(edit, Qt::Key_Escape);
    Settle();
}

TEST_F(VTEditorsTest, tabGoesToTheFormOnlyWithWantTabs) {
    auto* edit = qobject_cast<QLineEdit*>(OpenText(1));
    ASSERT_NE(edit, nullptr);
    // Without WantTabs the key is swallowed: the focus stays and the edit goes on.
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_TRUE(Editing());
    QTest::keyClick(edit, Qt::Key_Escape);
    Settle();
    edit = qobject_cast<QLineEdit*>(OpenText(1, false, false, true));
    ASSERT_NE(edit, nullptr);
    // Puts the cursor behind the text and drops a selection, so that "+" is appended and does not
    // replace "beta".
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, QStringLiteral("+"));
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_FALSE(Editing());
    // The control can still be asked here, because its deletion waits until Settle.
    EXPECT_FALSE(edit->hasFocus());
    // Leaving the editor keeps its value, as Qt's views do.
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported.first().toString(), QStringLiteral("beta+"));
    Settle();
}

TEST_F(VTEditorsTest, downInADroppedListMovesWithinTheList) {
    auto* combo = qobject_cast<QComboBox*>(Open(0, [this](const QModelIndex&) {
        // The line break at the end adds no empty entry, so the list has three items.
        return std::make_unique<TVTComboBoxEdit>(QStringLiteral("one\ntwo\nthree\n"), 0, Reporter());
    }));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 3);
    combo->showPopup();
    ASSERT_TRUE(combo->view()->isVisible());
    QTest::keyClick(combo->view(), Qt::Key_Down);
    EXPECT_TRUE(Editing());
    EXPECT_EQ(view->currentIndex().row(), 0);
    // Enter in the open list only takes the entry and closes the list. The edit needs a second
    // Enter, sent to the combo box itself, before index 1 is reported.
    QTest::keyClick(combo->view(), Qt::Key_Return);
    EXPECT_FALSE(combo->view()->isVisible());
    EXPECT_EQ(combo->currentIndex(), 1);
    QTest::keyClick(combo, Qt::Key_Return);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported.first().toInt(), 1);
    EXPECT_TRUE(TreeEditDoneWithEnterKey(view));
    Settle();
}

TEST_F(VTEditorsTest, closeOnSelectAndAutoDropDown) {
    auto* combo = qobject_cast<QComboBox*>(Open(0, [this](const QModelIndex&) {
        // The two flags at the end make the list open by itself and let a choice end the edit, so
        // no showPopup and no second Enter follow.
        return std::make_unique<TVTComboBoxEdit>(QStringLiteral("one\ntwo\nthree"), 0, Reporter(), true, true);
    }));
    ASSERT_NE(combo, nullptr);
    // The list drops down once the control has the focus.
    for (int i = 0; i < 100 && !combo->view()->isVisible(); ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(combo->view()->isVisible());
    // Two steps down from index 0 reach index 2, the value reported below.
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    // Choosing ends the edit.
    for (int i = 0; i < 100 && Editing(); ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(Editing());
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported.first().toInt(), 2);
    Settle();
}

TEST_F(VTEditorsTest, customBoundsFixTheComboItemHeight) {
    make = [this](const QModelIndex&) {
        auto e = std::make_unique<TVTCompletionEdit>(qint8(50), Reporter());
        // The bounds are given before the delegate gets the editor, so they are already known when
        // the control is placed.
        e->SetCustomBounds(QRect(10, 10, 90, 26));
        return std::unique_ptr<TVTCustomEditor>(std::move(e));
    };
    view->edit(model.index(0, 0));
    auto* combo = qobject_cast<QComboBox*>(delegate->CurrentEditor() ? delegate->CurrentEditor()->Edit() : nullptr);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->geometry(), QRect(10, 10, 90, 26));
    // The fixed height of 26 gives list rows of 20 pixels, so the closed control keeps the height
    // it was given.
    EXPECT_EQ(combo->view()->sizeHintForRow(0), 20);
    EXPECT_EQ(combo->currentText(), QStringLiteral("50%"));
    QTest::keyClick(combo, Qt::Key_Escape);
    Settle();
}

TEST_F(VTEditorsTest, deleteClearsTheChoiceAndEndsTheEdit) {
    auto* combo = qobject_cast<QComboBox*>(Open(0, [this](const QModelIndex&) {
        // Entries may also be separated by a carriage return and line feed; index 1 is then "two"
        // without a stray character.
        return std::make_unique<TVTComboBoxEdit>(QStringLiteral("one\r\ntwo"), 1, Reporter());
    }));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentIndex(), 1);
    QTest::keyClick(combo, Qt::Key_Delete);
    EXPECT_FALSE(Editing());
    ASSERT_EQ(reported.size(), 1);
    // Delete takes the choice away and ends the edit in one step, and "no choice" is reported as
    // index -1.
    EXPECT_EQ(reported.first().toInt(), -1);
    Settle();
}

TEST_F(VTEditorsTest, priorityAndCompletionMaps) {
    // One edit: the start value, what the list shows for it, the entry chosen and the value that
    // must come back.
    struct Case {
        bool priority;
        int start;
        int shownIndex;
        QString shownText;
        int chosen;     // -1: left as shown
        QVariant report; // invalid: nothing reported
    };
    // A priority p is shown at index 3 - p: 0 at 3 and -3 at 6, and choosing index 5 reports -2.
    // The completion list is (none) for -1, then steps of 25 from 0%, so index 5 reports 100. A
    // start of 30 shows 25%, but if left alone it reports nothing, so the odd value survives. 9
    // and 120 fit no entry and show no choice.
    const Case cases[] = {
        {true, 0, 3, QStringLiteral("Normal"), 0, 3},
        {true, -3, 6, QStringLiteral("Lowest"), 5, -2},
        {true, 3, 0, QStringLiteral("Highest"), -1, QVariant()},
        {true, 9, -1, QString(), -1, QVariant()},
        {false, 30, 2, QStringLiteral("25%"), 0, -1},
        {false, -1, 0, QStringLiteral("(none)"), 5, 100},
        {false, 30, 2, QStringLiteral("25%"), -1, QVariant()},
        {false, 100, 5, QStringLiteral("100%"), 1, 0},
        {false, 120, -1, QString(), -1, QVariant()},
    };
    for (const Case& c : cases) {
        reported.clear();
        // The return type is written out because the two branches make different classes, from
        // which a lambda cannot deduce one type.
        auto* combo = qobject_cast<QComboBox*>(Open(0, [&, this](const QModelIndex&) -> std::unique_ptr<TVTCustomEditor> {
            if (c.priority) return std::make_unique<TVTPriorityEdit>(qint8(c.start), Reporter());
            return std::make_unique<TVTCompletionEdit>(qint8(c.start), Reporter());
        }));
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->count(), c.priority ? 7 : 6);
        EXPECT_EQ(combo->currentIndex(), c.shownIndex) << c.start;
        EXPECT_EQ(combo->currentText(), c.shownText);
        // Setting the index from code stands in for a choice by the user; with -1 the control
        // stays as it opened.
        if (c.chosen >= 0) combo->setCurrentIndex(c.chosen);
        QTest::keyClick(combo, Qt::Key_Return);
        if (c.report.isValid()) {
            ASSERT_EQ(reported.size(), 1) << c.start;
            EXPECT_EQ(reported.first().toInt(), c.report.toInt());
        } else {
            EXPECT_TRUE(reported.isEmpty()) << c.start;
        }
        Settle();
    }
}

TEST_F(VTEditorsTest, droppedListsAreAtLeastTheirWidth) {
    auto* combo = qobject_cast<QComboBox*>(Open(0, [this](const QModelIndex&) {
        return std::make_unique<TVTPriorityEdit>(qint8(0), Reporter());
    }));
    ASSERT_NE(combo, nullptr);
    // Makes the control far narrower than the list's minimum, so the width checked below cannot
    // come from the control itself.
    combo->resize(30, combo->height());
    combo->showPopup();
    EXPECT_GE(combo->view()->width(), 73);
    combo->hidePopup();
    QTest::keyClick(combo, Qt::Key_Escape);
    Settle();
}

TEST_F(VTEditorsTest, clearedDateReportsZeroAndTheTimeStartsRounded) {
    // 10:04:59 is just short of the middle between two ten-minute steps, so the picker must show
    // 10:00.
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 14, 10, 4, 59));
    auto* frame = dynamic_cast<TDateTimeFrame*>(Open(0, [this](const QModelIndex&) {
        return std::make_unique<TVTDateTimeEdit>(TDateTime(), Reporter(), true, true, TDateTime(), true);
    }));
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->EnableCB->isChecked());
    EXPECT_FALSE(frame->DateDTP->isEnabled());
    EXPECT_EQ(frame->DateDTP->date(), QDate(2026, 3, 14));
    EXPECT_EQ(frame->TimeDTP->time(), QTime(10, 0));
    // The pickers show today and the rounded time while the box is off, yet the value is 0: the
    // check box alone decides whether there is a date.
    EXPECT_EQ(frame->DateTime().Value(), 0.0);
    // The check box alone: checking it gives the date and rounded time.
    QTest::mouseClick(frame->EnableCB, Qt::LeftButton);
    EXPECT_TRUE(frame->DateDTP->isEnabled());
    EXPECT_TRUE(frame->TimeDTP->isEnabled());
    const TDateTime expected = TDateTime::Encode(2026, 3, 14, 10, 0);
    EXPECT_NEAR(frame->DateTime().Value(), expected.Value(), 1e-9);
    // Switching the box off again brings back the empty start value, so Enter has no change to
    // report.
    QTest::mouseClick(frame->EnableCB, Qt::LeftButton);
    QTest::keyClick(frame->EnableCB, Qt::Key_Return);
    // Unchanged (still empty): nothing reported.
    EXPECT_TRUE(reported.isEmpty());
    Settle();

    // A set date cleared through the check box reports 0.
    const TDateTime start = TDateTime::Encode(2026, 1, 2, 8, 30);
    frame = dynamic_cast<TDateTimeFrame*>(Open(0, [&, this](const QModelIndex&) {
        return std::make_unique<TVTDateTimeEdit>(start, Reporter(), true, true);
    }));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->EnableCB->isChecked());
    // A given time is shown as it is; rounding applies only to the proposal made for an empty
    // value.
    EXPECT_EQ(frame->TimeDTP->time(), QTime(8, 30));
    QTest::mouseClick(frame->EnableCB, Qt::LeftButton);
    QTest::keyClick(frame->EnableCB, Qt::Key_Return);
    ASSERT_EQ(reported.size(), 1);
    // Here the start was a real date, so the cleared box is a change and the empty value has to be
    // reported as 0.
    EXPECT_EQ(reported.first().toDouble(), 0.0);
    Settle();
}

TEST_F(VTEditorsTest, setTimeRoundsTheCurrentTimeToTenMinutes) {
    struct Case {
        int h, m, s;
        bool setTime;
        QTime expected;
    };
    // The nearest ten minutes count: 10:04:59 goes down to 10:00 and 10:05:01 up to 10:10. 23:57
    // rounds up past midnight and shows 0:00. Without SetTime the picker starts at 0:00 whatever
    // the clock says.
    const Case cases[] = {
        {10, 4, 59, true, QTime(10, 0)},   {10, 5, 1, true, QTime(10, 10)},
        {23, 57, 0, true, QTime(0, 0)},    {10, 5, 1, false, QTime(0, 0)},
    };
    for (const Case& c : cases) {
        TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 14, c.h, c.m, c.s));
        TDateTimeFrame frame;
        // Comes before SetDateTime, because the empty value set there is what fills in the
        // proposed time.
        frame.SetSetTime(c.setTime);
        frame.SetDateTime(TDateTime());
        EXPECT_EQ(frame.TimeDTP->time(), c.expected) << c.h << ":" << c.m;
    }
    // Without the check box an empty value still counts as a date: today.
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 14, 9, 0));
    TDateTimeFrame frame;
    // Hidden explicitly, since the frame itself is not shown here and isVisible() would be false
    // for all its controls alike.
    frame.EnableCB->setHidden(true);
    frame.TimeDTP->setHidden(true);
    frame.SetDateTime(TDateTime());
    EXPECT_TRUE(frame.EnableCB->isChecked());
    // With the time picker hidden the time is left out: the clock says 9:00, but the value is the
    // bare date.
    EXPECT_EQ(frame.DateTime().Value(), TDateTime::EncodeDate(2026, 3, 14).Value());
}

TEST_F(VTEditorsTest, dateFrameMovesTheFocusBetweenItsControls) {
    auto* frame = dynamic_cast<TDateTimeFrame*>(Open(0, [this](const QModelIndex&) {
        return std::make_unique<TVTDateTimeEdit>(TDateTime::Encode(2026, 5, 1, 12, 0), Reporter(), true, true);
    }));
    ASSERT_NE(frame, nullptr);
    // Focus given to the frame is passed on to its first usable control, here the check box.
    frame->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(frame->EnableCB->hasFocus());
    QTest::keyClick(frame->EnableCB, Qt::Key_Tab);
    EXPECT_TRUE(frame->DateDTP->hasFocus());
    QTest::keyClick(frame->DateDTP, Qt::Key_Tab);
    EXPECT_TRUE(frame->TimeDTP->hasFocus());
    // Nothing after the time picker: the key only beeps, the focus stays.
    QTest::keyClick(frame->TimeDTP, Qt::Key_Tab);
    EXPECT_TRUE(frame->TimeDTP->hasFocus());
    EXPECT_TRUE(Editing());
    // Qt delivers Shift+Tab as the Backtab key with Shift held, so the way back is sent in that
    // form.
    QTest::keyClick(frame->TimeDTP, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(frame->DateDTP->hasFocus());
    QTest::keyClick(frame->DateDTP, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(frame->EnableCB->hasFocus());
    // The frame's keys are the editor's: Escape cancels from any control.
    QTest::keyClick(frame->EnableCB, Qt::Key_Escape);
    EXPECT_FALSE(Editing());
    EXPECT_TRUE(reported.isEmpty());
    Settle();

    // Without the check box the date picker takes the focus.
    TDateTimeFrame bare(&form);
    // The frame is a child of the active form so that it can take the focus. As a local it is
    // destroyed first and takes itself off the form.
    bare.EnableCB->setHidden(true);
    bare.SetDateTime(TDateTime::Encode(2026, 5, 1));
    bare.show();
    bare.setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(bare.DateDTP->hasFocus());
}

TEST_F(VTEditorsTest, customBoundsAreKept) {
    make = [this](const QModelIndex&) {
        auto e = std::make_unique<TVTTextEdit>(QStringLiteral("beta"), Reporter());
        // Text editors otherwise size themselves by their text; the given rectangle must win over
        // that.
        e->SetCustomBounds(QRect(3, 4, 120, 22));
        return std::unique_ptr<TVTCustomEditor>(std::move(e));
    };
    view->setCurrentIndex(model.index(1, 0));
    view->edit(model.index(1, 0));
    ASSERT_NE(delegate->CurrentEditor(), nullptr);
    EXPECT_EQ(delegate->CurrentEditor()->GetBounds(), QRect(3, 4, 120, 22));
    QTest::keyClick(delegate->CurrentEditor()->Edit(), Qt::Key_Escape);
    Settle();
}

TEST_F(VTEditorsTest, noEditorFromTheOwnerMeansNoEdit) {
    // An empty maker makes the delegate's callback return null, and the view must then stay
    // without an editor.
    make = nullptr;
    view->edit(model.index(0, 0));
    EXPECT_FALSE(Editing());
    EXPECT_EQ(delegate->CurrentEditor(), nullptr);
}

} // namespace
