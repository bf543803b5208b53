// The decision window as a synchronisation thread shows it: from a worker,
// through the user-interface thread, with the records written in place.

#include "sync/framework/SynchrThread.h"

#include "core/db/DB.h"
#include "core/items/Calendar.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "ui/foundation/forms/ListViewCells.h"
#include "ui/foundation/forms/PreviewTextFrm.h"
#include "ui/foundation/forms/SynchrFrm.h"
#include "ui/foundation/tests/LoadedItems.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/foundation/widgets/Edits.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using vexauitest::Once;
using vexauitest::SpinUntil;

// Worker whose whole run is one decision call. It borrows Items through a plain pointer, so the
// records must outlive the thread, and it keeps the call's answer in Result, which is to be read
// once the thread has finished.
class TTestSynchrThread : public TSynchrThread {
public:
    TSynchrDecisions* Items = nullptr;
    bool Result = false;

protected:
    void DoSync() override {
        // The captions travel in one string split by carriage returns, one part for each of the
        // four columns.
        Result = SynchrItems(*Items, QStringLiteral("Kind\rHere\rDo\rThere"), QStringLiteral("Pick the actions"));
    }
};

// Holds two pairs with different outcomes. Both records start at Direction 2, a value neither row
// opens with, so a test can tell whether the window worked out its own starting action.
class SynchrThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLangTexts({{186, QStringLiteral("Changed:")}, {1205, QStringLiteral("Synchronize")}});
        // The program installs the window at start-up.
        SetSyncDecisionsWindow(&ShowSyncDecisions);
        Lists = std::make_unique<TCalendarList>(DB);
        Older = AddLoadedItem<TCalendar>(*Lists, itCalendar);
        Older->SetName(QStringLiteral("Holidays"));
        Older->SetLastChanged(TDateTime(46000.25));
        Newer = AddLoadedItem<TCalendar>(*Lists, itCalendar);
        Newer->SetName(QStringLiteral("Birthdays"));
        Newer->SetLastChanged(TDateTime(46010.5));
        // The other side of the first pair changed after the local item;
        // the second pair's other change is unknown.
        Items.push_back({Older, nullptr, 2, QStringLiteral("Remote holidays"), QStringLiteral("Holidays\r\nremote copy"),
                         TDateTime(46005.0)});
        Items.push_back({Newer, nullptr, 2, QStringLiteral("Remote birthdays"), QStringLiteral("remote birthdays"),
                         TDateTime()});
    }
    void TearDown() override {
        // The window hook and the texts are global, so they are taken out again before the next
        // test.
        SetSyncDecisionsWindow({});
        ClearLangTexts();
    }

    // Runs the worker; Step handles the window; the worker's result.
    bool Run(std::function<void(TSynchrForm*)> Step) {
        // The handler is armed before the worker starts; otherwise the window could open with
        // nobody to close it and the run would hang.
        auto handled = Once<TSynchrForm>(std::move(Step));
        TTestSynchrThread thread;
        thread.Items = &Items;
        thread.start();
        // The window opens on this thread while the worker waits for the answer, so this thread
        // has to keep handling events. Calling wait() first would block both.
        EXPECT_TRUE(SpinUntil([&] { return thread.isFinished(); }));
        // Joins the worker before Result is read and before the thread object goes out of scope.
        thread.wait();
        EXPECT_TRUE(*handled);
        return thread.Result;
    }

    static QPoint CellCenter(TSynchrForm* Form, int Row, int Column) {
        return ListViewCellRect(Form->SyncItemsLV, Row, Column).center();
    }
    static void Click(TSynchrForm* Form, int Row, int Column) {
        // Cell rectangles are in viewport coordinates, so the click goes to the viewport and not
        // to the tree widget, whose header would shift it.
        QTest::mouseClick(Form->SyncItemsLV->viewport(), Qt::LeftButton, {}, CellCenter(Form, Row, Column));
    }

    // Declared before Lists so that it is destroyed after it; the list is built on this database.
    TDB DB;
    std::unique_ptr<TCalendarList> Lists;
    TCalendar* Older = nullptr;
    TCalendar* Newer = nullptr;
    TSynchrDecisions Items;
};

TEST_F(SynchrThreadTest, startsWithTheNewerSideAndShowsStampsOnlyWhenKnown) {
    QStringList captions;
    QString other0, other1, local1, label;
    int image0 = -1, image1 = -1;
    const bool result = Run([&](TSynchrForm* form) {
        QTreeWidget* list = form->SyncItemsLV;
        for (int c = 0; c < 4; ++c) captions << list->headerItem()->text(c);
        label = form->TextLab->text();
        image0 = ListItemCellImage(list->topLevelItem(0), TSynchrForm::ArrowColumn);
        image1 = ListItemCellImage(list->topLevelItem(1), TSynchrForm::ArrowColumn);
        other0 = ListItemCellText(list->topLevelItem(0), 3);
        other1 = ListItemCellText(list->topLevelItem(1), 3);
        local1 = ListItemCellText(list->topLevelItem(1), 1);
        form->OKBtn->click();
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(captions, QStringList({"Kind", "Here", "Do", "There"}));
    EXPECT_EQ(label, QStringLiteral("Pick the actions"));
    // Image numbers equal Direction values. The other side's 46005.0 is later than the local
    // 46000.25, so the first row opens with 1; the second has no other stamp to compare and opens
    // with 0.
    EXPECT_EQ(image0, 1);
    EXPECT_EQ(image1, 0);
    EXPECT_EQ(Items[0].Direction, 1);
    EXPECT_EQ(Items[1].Direction, 0);
    EXPECT_EQ(other0, QStringLiteral("Remote holidays\r\nChanged: ") + DateTimeToStr(TDateTime(46005.0)));
    // With an unknown stamp the "Changed:" line is left out as a whole, not shown with a zero
    // date.
    EXPECT_EQ(other1, QStringLiteral("Remote birthdays"));
    EXPECT_EQ(local1, QStringLiteral("Birthdays\r\nChanged: ") + DateTimeToStr(TDateTime(46010.5)));
}

TEST_F(SynchrThreadTest, cancelReturnsFalse) {
    EXPECT_FALSE(Run([](TSynchrForm* form) { form->CancelBtn->click(); }));
}

// The arrow steps through 0, 1, 2 and back to 0. The second row opens at 0, so three clicks record
// 1, 2, 0; the first row opens at 1, so a single click takes it to 2.
TEST_F(SynchrThreadTest, threeArrowClicksComeBackToTheFirstAction) {
    std::vector<int> seen;
    const bool result = Run([&](TSynchrForm* form) {
        for (int i = 0; i < 3; ++i) {
            Click(form, 1, TSynchrForm::ArrowColumn);
            // The window's own records; the run's come back when it closes.
            seen.push_back((*form->FItems)[1].Direction);
        }
        // A click beside the arrow changes nothing.
        Click(form, 1, 1);
        // Read from the cell this time, not from the record: the image has to agree with the 0
        // that the third click left.
        seen.push_back(ListItemCellImage(form->SyncItemsLV->topLevelItem(1), TSynchrForm::ArrowColumn));
        Click(form, 0, TSynchrForm::ArrowColumn);
        form->OKBtn->click();
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(seen, std::vector<int>({1, 2, 0, 0}));
    EXPECT_EQ(Items[0].Direction, 2);
}

TEST_F(SynchrThreadTest, doubleClickRightAfterAnArrowClickOpensNoPreview) {
    QStringList previews;
    auto preview = Once<TPreviewTextForm>([&](TPreviewTextForm* form) {
        previews << form->Memo1->toPlainText() << form->Memo2->toPlainText();
        form->CloseBtn->click();
    });
    // Starts as true so that the check below fails if the window's handler never ran.
    bool openedTooSoon = true;
    Run([&](TSynchrForm* form) {
        Click(form, 0, TSynchrForm::ArrowColumn);
        QElapsedTimer sinceArrow;
        sinceArrow.start();
        QTest::mouseDClick(form->SyncItemsLV->viewport(), Qt::LeftButton, {}, CellCenter(form, 0, 1));
        // Read straight after the double click, before the guard time is waited out below.
        openedTooSoon = *preview;
        // Past the guard the same double click shows both sides.
        SpinUntil([&] { return sinceArrow.elapsed() > TSynchrForm::ArrowClickGuardMs + 50; });
        QTest::mouseDClick(form->SyncItemsLV->viewport(), Qt::LeftButton, {}, CellCenter(form, 0, 1));
        form->OKBtn->click();
    });
    EXPECT_FALSE(openedTooSoon);
    ASSERT_TRUE(*preview);
    // The text control hands line breaks back as a bare line feed, so the carriage return in the
    // record's text is gone here.
    EXPECT_EQ(previews, QStringList({QStringLiteral("Holidays"), QStringLiteral("Holidays\nremote copy")}));
    // The double click's own clicks were on the local column.
    EXPECT_EQ(Items[0].Direction, 2);
}

// Cells are addressed by logical column, which moving a section leaves alone; just the place on
// screen changes. Drawing and hit testing must both follow that place.
TEST_F(SynchrThreadTest, reorderedColumnsDrawAndHitTheArrowWhereItIsShown) {
    QRect arrowCell, localCell;
    bool arrowDrawnInCell = false, arrowDrawnElsewhere = false;
    const bool result = Run([&](TSynchrForm* form) {
        QTreeWidget* list = form->SyncItemsLV;
        // The arrow column dragged to the front.
        list->header()->moveSection(TSynchrForm::ArrowColumn, 0);
        QCoreApplication::processEvents();
        arrowCell = ListViewCellRect(list, 0, TSynchrForm::ArrowColumn);
        localCell = ListViewCellRect(list, 0, 1);
        const QImage shot = list->viewport()->grab().toImage();
        // Compared without tolerance: if the arrow is drawn in another colour, this value has to
        // change with it, or no arrow pixel is found.
        const QColor arrow(0x20, 0x60, 0xC0);
        const qreal dpr = shot.devicePixelRatio();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixelColor(x, y) == arrow) {
                    // The grabbed image is in device pixels, the cell rectangles in logical ones.
                    // At a ratio of 2, pixel 101 belongs to logical position 50.
                    const QPoint p(int(x / dpr), int(y / dpr));
                    (ListViewCellRect(list, 0, TSynchrForm::ArrowColumn).contains(p) ||
                             ListViewCellRect(list, 1, TSynchrForm::ArrowColumn).contains(p)
                         ? arrowDrawnInCell
                         : arrowDrawnElsewhere) = true;
                }
        // This click takes the first row from 1 to 2; the next one lands on the local column in
        // its new place and must leave it at 2.
        Click(form, 0, TSynchrForm::ArrowColumn);
        Click(form, 0, 1);
        form->OKBtn->click();
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(arrowCell.left(), 0);
    EXPECT_GT(localCell.left(), arrowCell.right());
    EXPECT_TRUE(arrowDrawnInCell);
    EXPECT_FALSE(arrowDrawnElsewhere);
    EXPECT_EQ(Items[0].Direction, 2);
}

TEST_F(SynchrThreadTest, recordWithoutLocalObjectShowsNoItemText) {
    Items.push_back({static_cast<TVexaItem*>(nullptr), nullptr, 1, QStringLiteral("Orphan"), QString(), TDateTime()});
    QString local, other;
    Run([&](TSynchrForm* form) {
        local = ListItemCellText(form->SyncItemsLV->topLevelItem(2), 1);
        other = ListItemCellText(form->SyncItemsLV->topLevelItem(2), 3);
        form->OKBtn->click();
    });
    EXPECT_TRUE(local.isEmpty());
    EXPECT_EQ(other, QStringLiteral("Orphan"));
    // The record came in with 1. With no local object and no stamp the window opens it at 0, as it
    // does the second pair.
    EXPECT_EQ(Items[2].Direction, 0);
}

TEST_F(SynchrThreadTest, windowTakesAndKeepsItsSavedBounds) {
    UIValues::WindowRects::SynchrForm = QRect(30, 40, 500, 400);
    QSize opened;
    Run([&](TSynchrForm* form) {
        opened = form->size();
        // Resized before OK, because the size the window has when it closes is the one read back
        // below.
        form->resize(520, 410);
        form->OKBtn->click();
    });
    EXPECT_EQ(opened, QSize(500, 400));
    EXPECT_EQ(UIValues::WindowRects::SynchrForm.Get().size(), QSize(520, 410));
    // The saved bounds are global, so they are reset to keep this size out of later tests.
    UIValues::WindowRects::SynchrForm.Reset();
}

TEST_F(SynchrThreadTest, onTheUserInterfaceThreadTheWindowShowsDirectly) {
    auto handled = Once<TSynchrForm>([](TSynchrForm* form) { form->OKBtn->click(); });
    // This thread object is not started: SynchrItems runs on the calling thread, here the
    // user-interface thread, which could not wait for itself to show the window.
    TSynchrThread thread;
    EXPECT_TRUE(thread.SynchrItems(Items, QString(), QString()));
    EXPECT_TRUE(*handled);
}

// A run stopped while its window is open: the window closes by itself and
// the run gets false with every pair skipped, also when the user had picked.
TEST_F(SynchrThreadTest, stoppedRunClosesItsWindowAndGetsSkip) {
    TTestSynchrThread thread;
    thread.Items = &Items;
    bool closed = false;
    auto handled = Once<TSynchrForm>([&](TSynchrForm* form) {
        Click(form, 0, TSynchrForm::ArrowColumn);
        // Called from inside the window's own handler; the window must be gone by the time
        // Terminate returns, which the next line records.
        thread.Terminate();
        closed = !form->isVisible();
    });
    thread.Start();
    ASSERT_TRUE(SpinUntil([&] { return thread.isFinished(); }));
    EXPECT_TRUE(*handled);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(thread.Result);
    // The second row showed 0 in the window; that value must not reach the run's records after a
    // stop.
    for (const TSyncItems& item : Items) EXPECT_EQ(item.Direction, 2);
}

// A stop before the call reached the user-interface thread opens no window.
TEST_F(SynchrThreadTest, runStoppedBeforeTheWindowOpenedShowsNone) {
    TTestSynchrThread thread;
    thread.Items = &Items;
    auto handled = Once<TSynchrForm>([](TSynchrForm* form) { form->OKBtn->click(); }, 300);
    // The stop comes before Start, so it has to survive the start of the thread.
    thread.Terminate();
    thread.Start();
    ASSERT_TRUE(SpinUntil([&] { return thread.isFinished(); }));
    EXPECT_FALSE(thread.Result);
    EXPECT_EQ(Items[0].Direction, 2);
    EXPECT_TRUE(SpinUntil([] { return !QApplication::activeModalWidget(); }));
    EXPECT_FALSE(*handled);
}

// Without a window installed nothing is asked: the run gets false with
// every pair skipped, whatever the records held.
TEST_F(SynchrThreadTest, withoutAnInstalledWindowEveryPairIsSkipped) {
    SetSyncDecisionsWindow({});
    // Both values are moved off 2 first, so that the loop at the end proves they were written and
    // not just left over from SetUp.
    Items[0].Direction = 0;
    Items[1].Direction = 1;
    TTestSynchrThread thread;
    thread.Items = &Items;
    thread.Start();
    ASSERT_TRUE(SpinUntil([&] { return thread.isFinished(); }));
    EXPECT_FALSE(thread.Result);
    for (const TSyncItems& item : Items) EXPECT_EQ(item.Direction, 2);
}

} // namespace
