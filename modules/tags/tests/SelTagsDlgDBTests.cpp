// The tag pop-up over a real database: its height rule, the filter, every
// way of closing applying the check marks, deleted tags leaving the
// database's items, the reopen guard and an owner that goes away.

#include "core/settings/SettingsLayout.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/tags/SelTagsDlg.h"
#include "modules/tags/TagPropDlg.h"
#include "modules/tags/tests/TagsDBFixture.h"
#include "testing/ToolsShellFake.h"
#include "ui/shell/ShellServices.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using vexauitest::Once;

// The pop-up calls block until the dialog closes, so a test arms its handler first and makes the
// call afterwards. Inside the handler it reads and drives the live dialog; after the call it
// checks what was applied to the tag string, the item, the database and TagNames. An unarmed
// handler would leave the call waiting.
class SelTagsDlgDBTest : public vexatagstest::TagsDBTest {
protected:
    void SetUp() override {
        TagsDBTest::SetUp();
        SetLangTexts({{3253, QStringLiteral("No matching tags")}, {3273, QStringLiteral("No tags")}});
        // These settings outlive a test, and the test of the minimum sizes overwrites both. With
        // -1 as the height the 30-tag test gets its 14 rows.
        Settings::Layout::SelTagsHeight.Set(-1);
        Settings::Layout::SelTagsWidth.Set(219);
    }
    void TearDown() override {
        // SelectTagsClosePos returns a reference to state that outlives the dialog. A position
        // left here could make EditItemTags refuse to open in a later test whose cursor is near
        // it; (0, 0) means none is held.
        SelectTagsClosePos() = QPoint(0, 0);
        TagsDBTest::TearDown();
    }
    // Compares names exactly, including case, and searches just the rows now in the list. A
    // filtered-out or deleted tag gives nullptr, so look rows up before setting a filter that
    // hides them.
    static QListWidgetItem* Row(TSelectTagsDialog* D, const QString& Name) {
        for (int i = 0; i < D->TagsVT->count(); ++i)
            if (D->RowName(D->TagsVT->item(i)) == Name) return D->TagsVT->item(i);
        return nullptr;
    }
    static int VisibleRows(TSelectTagsDialog* D) {
        // Forces any pending layout, as the item rectangles read below could otherwise be out of
        // date.
        D->TagsVT->doItemsLayout();
        int N = 0;
        const int Height = D->TagsVT->viewport()->height();
        for (int i = 0; i < D->TagsVT->count(); ++i) {
            const QRect R = D->TagsVT->visualItemRect(D->TagsVT->item(i));
            // Counts rows that fit completely. QRect::bottom() is the last pixel inside, hence the
            // strict comparison: a 20 pixel row at top 20 ends at 39 and still fits a height of
            // 40.
            if (R.top() >= 0 && R.bottom() < Height) ++N;
        }
        return N;
    }
};

TEST_F(SelTagsDlgDBTest, thirtyTagsShowFourteenRowsAndScroll) {
    // Names run from tag00 to tag29; the padding makes tag03 one of them.
    for (int i = 0; i < 30; ++i)
        TagNames.Add(QStringLiteral("tag%1").arg(i, 2, 10, QLatin1Char('0')));
    QString Tags = QStringLiteral("tag03");
    auto Handled = Once<TSelectTagsDialog>([](TSelectTagsDialog* D) {
        EXPECT_EQ(D->TagsVT->count(), 30);
        EXPECT_EQ(VisibleRows(D), 14);
        // With 14 of the 30 rows in view, 16 must be reached by scrolling.
        EXPECT_GT(D->TagsVT->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(Row(D, QStringLiteral("tag03"))->checkState(), Qt::Checked);
        D->close();
    });
    // True comes back although the tags end up unchanged, so the result says that the pop-up was
    // closed normally, not that something changed. EditItemTags differs: it answers false when
    // nothing changed.
    ASSERT_TRUE(SelectTagsPopup(nullptr, QPoint(100, 100), Tags));
    EXPECT_TRUE(*Handled);
    EXPECT_EQ(Tags, QStringLiteral("tag03"));
}

TEST_F(SelTagsDlgDBTest, storedSizesBelowTheMinimumAreHeldAndANameInTwoCasesIsOneRow) {
    // Both values lie under the limits, so 50 by 20 must open as 200 by 130.
    Settings::Layout::SelTagsWidth.Set(50);
    Settings::Layout::SelTagsHeight.Set(20);
    for (int i = 0; i < 2000; ++i)
        TagNames.Add(QStringLiteral("n%1").arg(i, 4, 10, QLatin1Char('0')));
    TagNames.Add(QStringLiteral("Work"));
    // "work" differs from the known "Work" in case only, and n0007 is known already. Neither adds
    // a row: 2000 numbered names plus Work make 2001.
    QString Tags = QStringLiteral("work,n0007");
    auto Handled = Once<TSelectTagsDialog>([](TSelectTagsDialog* D) {
        EXPECT_EQ(D->width(), 200);
        EXPECT_EQ(D->height(), 130);
        EXPECT_EQ(D->TagsVT->count(), 2001) << "one row for Work and work";
        EXPECT_EQ(Row(D, QStringLiteral("Work"))->checkState(), Qt::Checked);
        EXPECT_EQ(Row(D, QStringLiteral("n0007"))->checkState(), Qt::Checked);
        D->close();
    });
    ASSERT_TRUE(SelectTagsPopup(nullptr, QPoint(-1, 0), Tags));
    EXPECT_TRUE(*Handled);
    // The order is the item's own, too: Work stays in front of n0007 although it was added to
    // TagNames last.
    EXPECT_EQ(Tags, QStringLiteral("Work,n0007")) << "the known spelling";
}

TEST_F(SelTagsDlgDBTest, aFilterMatchingNothingTurnsRedAndClosingStillAppliesEveryMark) {
    TagNames.Assign({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    QString Tags = QStringLiteral("a,zombie");
    auto Handled = Once<TSelectTagsDialog>([](TSelectTagsDialog* D) {
        ASSERT_EQ(D->TagsVT->count(), 4) << "a tag of the item missing from the known tags is offered";
        EXPECT_EQ(Row(D, QStringLiteral("zombie"))->checkState(), Qt::Checked);
        // The marks are changed while the rows exist; after the filter below matches nothing, Row
        // would return nullptr.
        Row(D, QStringLiteral("a"))->setCheckState(Qt::Unchecked);
        Row(D, QStringLiteral("c"))->setCheckState(Qt::Checked);
        D->FilterEd->setText(QStringLiteral("nothing"));
        EXPECT_EQ(D->TagsVT->count(), 0);
        EXPECT_EQ(D->FilterEd->palette().color(QPalette::Text), QColor(Qt::red));
        // A filter with a match has to take the red away again.
        D->FilterEd->setText(QStringLiteral("b"));
        EXPECT_NE(D->FilterEd->palette().color(QPalette::Text), QColor(Qt::red));
        // Empties the list once more, so the pop-up closes with no rows at all. The result can
        // then come only from marks kept apart from the visible rows.
        D->FilterEd->setText(QStringLiteral("nothing"));
        QTest::keyClick(D, Qt::Key_Escape);
    });
    ASSERT_TRUE(SelectTagsPopup(nullptr, QPoint(100, 100), Tags));
    EXPECT_TRUE(*Handled);
    // From a,zombie the unchecked a drops out, the untouched zombie keeps its place and the newly
    // checked c goes to the end.
    EXPECT_EQ(Tags, QStringLiteral("zombie,c"));
    // Closing also made the item's unknown tag a known one.
    EXPECT_TRUE(TagNames.Contains(QStringLiteral("zombie")));
}

TEST_F(SelTagsDlgDBTest, everyWayOfClosingApplies) {
    enum TWay { wEscape, wDeactivate, wBottomPanel, wExplorer };
    vexatest::TTagExplorerShellFake Explorer;
    // A reference, so the check after the loop sees the final number of calls.
    const int& ExplorerCalls = Explorer.Shown;
    for (TWay Way : {wEscape, wDeactivate, wBottomPanel, wExplorer}) {
        SCOPED_TRACE(int(Way));
        TagNames.Assign({QStringLiteral("a"), QStringLiteral("b")});
        // Each round needs a new contact with just a, so that checking b is a real change.
        const qint64 ID = NewContact(QStringLiteral("c"), QStringLiteral("a"));
        TContactList List(*Main);
        List.Load(QString::number(ID));
        ASSERT_EQ(List.Count(), 1);
        // Rounds are 40 pixels apart, far beyond the 4 pixels within which the reopen guard
        // refuses a click.
        QCursor::setPos(300 + int(Way) * 40, 300);
        auto Handled = Once<TSelectTagsDialog>([&](TSelectTagsDialog* D) {
            Row(D, QStringLiteral("b"))->setCheckState(Qt::Checked);
            switch (Way) {
            case wEscape:
                QTest::keyClick(D, Qt::Key_Escape);
                break;
            case wDeactivate: {
                // Sent directly, so the test does not depend on the window system really moving
                // the activation.
                QEvent E(QEvent::WindowDeactivate);
                QCoreApplication::sendEvent(D, &E);
                break;
            }
            case wBottomPanel:
                QTest::mouseClick(D->Panel2, Qt::LeftButton, {}, QPoint(D->Panel2->width() / 2, 50));
                break;
            case wExplorer:
                D->TBXButton2->click();
                break;
            }
        });
        ASSERT_TRUE(EditItemTags(nullptr, QPoint(), *List.Get(0), true));
        EXPECT_TRUE(*Handled);
        // GetTags joins with a comma and a blank, the stored column with a bare comma.
        EXPECT_EQ(List.Get(0)->GetTags(), QStringLiteral("a, b"));
        EXPECT_EQ(ContactTags(ID), QStringLiteral("a,b")) << "stored";
        // Only losing the activation records the cursor position, because that is the close a
        // click outside the pop-up causes. The other three ways leave (0, 0).
        EXPECT_EQ(SelectTagsClosePos(), Way == wDeactivate ? QCursor::pos() : QPoint(0, 0));
        SelectTagsClosePos() = QPoint(0, 0);
    }
    EXPECT_EQ(ExplorerCalls, 1);
}

TEST_F(SelTagsDlgDBTest, aSecondClickWhereThePopupClosedDoesNotReopenIt) {
    const qint64 ID = NewContact(QStringLiteral("c"), QStringLiteral("a"));
    TContactList List(*Main);
    List.Load(QString::number(ID));
    // The distance is judged per axis: (4, -4) is refused though it is about 5.7 pixels away
    // diagonally, while (5, 0) opens.
    struct TCase {
        QPoint Offset;
        bool Opens;
    } Cases[] = {{QPoint(0, 0), false}, {QPoint(4, -4), false}, {QPoint(5, 0), true}, {QPoint(0, 5), true}};
    for (const TCase& C : Cases) {
        SelectTagsClosePos() = QPoint(400, 400);
        QCursor::setPos(QPoint(400, 400) + C.Offset);
        // A pop-up that opens is closed again; the timer goes with Guard.
        bool Opened = false;
        {
            QObject Guard;
            QTimer Poll;
            // Once would expect a dialog, but two of the cases show none; polling copes with both.
            QObject::connect(&Poll, &QTimer::timeout, &Guard, [&] {
                if (auto* D = vexauitest::VisibleTopLevel<TSelectTagsDialog>()) {
                    Opened = true;
                    D->close();
                }
            });
            Poll.start(10);
            // False has two causes here: the click was refused, or the pop-up opened and closed
            // with its marks untouched.
            EXPECT_FALSE(EditItemTags(nullptr, QPoint(), *List.Get(0), false)) << "nothing changed";
        }
        EXPECT_EQ(Opened, C.Opens) << C.Offset.x() << "," << C.Offset.y();
        // A refused click resets the position, so the next click at the same place opens the
        // pop-up.
        if (!C.Opens) EXPECT_EQ(SelectTagsClosePos(), QPoint(0, 0)) << "the guard is used up";
    }
}

TEST_F(SelTagsDlgDBTest, aTagDeletedInThePopupLeavesEveryItemWhenItCloses) {
    // One contact keeps a second tag and the other has none left, which covers both a shortened
    // and an emptied tag column.
    const qint64 A = NewContact(QStringLiteral("a"), QStringLiteral("gone,kept"));
    const qint64 B = NewContact(QStringLiteral("b"), QStringLiteral("gone"));
    TPromptAnswerer Answers;
    // Queued up front, since the delete inside the handler asks for confirmation.
    Answers.AnswerButton(IDYES);
    QString Tags = QStringLiteral("gone");
    auto Handled = Once<TSelectTagsDialog>([&](TSelectTagsDialog* D) {
        // Drops whatever was selected on opening, leaving "gone" as the one selected row.
        D->TagsVT->clearSelection();
        Row(D, QStringLiteral("gone"))->setSelected(true);
        D->DeleteBtnClick();
        EXPECT_EQ(Row(D, QStringLiteral("gone")), nullptr) << "hidden once deleted";
        EXPECT_EQ(ContactTags(B), QStringLiteral("gone")) << "nothing leaves before the close";
        D->close();
    });
    ASSERT_TRUE(SelectTagsPopup(nullptr, QPoint(10, 10), Tags));
    EXPECT_TRUE(*Handled);
    // The tag was still checked when it was deleted, yet it must not come back in the result.
    EXPECT_EQ(Tags, QString());
    EXPECT_EQ(ContactTags(A), QStringLiteral("kept"));
    EXPECT_EQ(ContactTags(B), QString());
    EXPECT_FALSE(TagNames.Contains(QStringLiteral("gone")));
    EXPECT_TRUE(TagNames.Contains(QStringLiteral("kept")));
}

TEST_F(SelTagsDlgDBTest, aRenameInThePopupCarriesTheCheckMarkToTheNewName) {
    const qint64 A = NewContact(QStringLiteral("a"), QStringLiteral("old"));
    QString Tags = QStringLiteral("old");
    // Armed first but run second: this handler waits until EditBtnClick opens the properties
    // dialog from within the pop-up's own handler.
    auto Dialog = Once<TTagPropDialog>([](TTagPropDialog* P) {
        P->TagEd->setText(QStringLiteral("fresh"));
        P->OKBtn->click();
    });
    auto Handled = Once<TSelectTagsDialog>([&](TSelectTagsDialog* D) {
        D->TagsVT->setCurrentItem(Row(D, QStringLiteral("old")));
        D->EditBtnClick();
        EXPECT_EQ(Row(D, QStringLiteral("old")), nullptr);
        ASSERT_NE(Row(D, QStringLiteral("fresh")), nullptr);
        EXPECT_EQ(Row(D, QStringLiteral("fresh"))->checkState(), Qt::Checked);
        D->close();
    });
    ASSERT_TRUE(SelectTagsPopup(nullptr, QPoint(10, 10), Tags));
    EXPECT_TRUE(*Dialog);
    EXPECT_EQ(Tags, QStringLiteral("fresh"));
    // The rename reaches the contact's stored tags even though the pop-up was given a plain string
    // and no item.
    EXPECT_EQ(ContactTags(A), QStringLiteral("fresh"));
}

TEST_F(SelTagsDlgDBTest, addingATagKeepsThePopupOpenAndChecksTheNewTag) {
    TagNames.Assign({QStringLiteral("a")});
    QString Tags;
    bool StayedOpen = false;
    auto Handled = Once<TSelectTagsDialog>([&](TSelectTagsDialog* D) {
        // Armed inside the outer handler because it needs D. The click below returns after the
        // properties dialog has closed, so D and the local handler outlive its use.
        auto Dialog = Once<TTagPropDialog>([&, D](TTagPropDialog* P) {
            // The properties dialog takes the activation: the pop-up stays.
            QEvent E(QEvent::WindowDeactivate);
            QCoreApplication::sendEvent(D, &E);
            // Read while the properties dialog is still open. Without that dialog the same event
            // closes the pop-up, as the test of the ways of closing shows.
            StayedOpen = D->isVisible() && !D->FDone;
            P->TagEd->setText(QStringLiteral("b"));
            P->OKBtn->click();
        });
        D->TBXButton1->click();
        EXPECT_TRUE(*Dialog);
        ASSERT_NE(Row(D, QStringLiteral("b")), nullptr);
        EXPECT_EQ(Row(D, QStringLiteral("b"))->checkState(), Qt::Checked);
        EXPECT_TRUE(Row(D, QStringLiteral("b"))->isSelected());
        D->close();
    });
    ASSERT_TRUE(SelectTagsPopup(nullptr, QPoint(10, 10), Tags));
    EXPECT_TRUE(*Handled);
    EXPECT_TRUE(StayedOpen);
    EXPECT_EQ(Tags, QStringLiteral("b"));
    EXPECT_EQ(TagNames.Items(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(SelTagsDlgDBTest, anOwnerThatGoesAwayAnswersFalseAndAppliesNothing) {
    const qint64 A = NewContact(QStringLiteral("a"), QStringLiteral("x"));
    auto* Owner = new QWidget;
    Owner->show();
    TContactList List(*Main);
    List.Load(QString::number(A));
    QCursor::setPos(700, 700);
    auto Handled = Once<TSelectTagsDialog>([&](TSelectTagsDialog* D) {
        Row(D, QStringLiteral("x"))->setCheckState(Qt::Unchecked);
        // D is not touched after this, as the pop-up may go together with its owner.
        delete Owner;
    });
    EXPECT_FALSE(EditItemTags(Owner, QPoint(), *List.Get(0), true));
    EXPECT_TRUE(*Handled);
    // Unchecking x would have removed it on a normal close; here both the item in memory and the
    // stored row keep it.
    EXPECT_EQ(List.Get(0)->GetTags(), QStringLiteral("x"));
    EXPECT_EQ(ContactTags(A), QStringLiteral("x"));
}

} // namespace
