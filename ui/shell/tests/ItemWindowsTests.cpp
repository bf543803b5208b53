// Item windows of the main window (register, find, close all) and the
// back/forward item history.
#include "ui/shell/MainForm.h"

#include "ui/foundation/Forms.h"

#include <QCloseEvent>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// An editor window that may refuse to close, counting the questions.
class ItemWindowsEditor : public QWidget {
public:
    bool Refuse = false;
    int Asked = 0;

protected:
    // The question is counted before the answer, so a refusal counts too. Ignoring the event makes
    // QWidget::close() return false and leaves the window open.
    void closeEvent(QCloseEvent* Event) override {
        ++Asked;
        if (Refuse) Event->ignore();
        else Event->accept();
    }
};

// The history after walking it, as a text ("1,2,4 @2").
std::string ItemWindowsHistory(const TMainForm& Form) {
    // Joining an empty list gives an empty text, so a history without entries reads " @-1".
    return (Form.FItemsHistory.join(u',') + QStringLiteral(" @") + QString::number(Form.FItemsHistoryCurrent))
        .toStdString();
}

} // namespace

TEST(ItemWindows, FindsTheWindowOfAnItemAndForgetsItWhenDeleted) {
    TMainForm Form;
    ItemWindowsEditor A, B;
    Form.AddItemWindow(11, &A);
    Form.AddItemWindow(22, &B);
    Form.AddItemWindow(33, &A); // re-registered under another item: one entry per window
    EXPECT_EQ(Form.FItemWindows.size(), 2u);
    EXPECT_EQ(Form.FindItemWindow(11), nullptr);
    EXPECT_EQ(Form.FindItemWindow(22), &B);
    EXPECT_EQ(Form.FindItemWindow(33), &A);
    Form.DeleteItemWindow(&B);
    Form.DeleteItemWindow(&B); // nothing left to delete
    EXPECT_EQ(Form.FindItemWindow(22), nullptr);
    EXPECT_EQ(Form.FItemWindows.size(), 1u);
    // A and B are destroyed before Form, being declared after it, so both are out of the register
    // by then.
    Form.DeleteItemWindow(&A);
}

TEST(ItemWindows, ClosingAllStopsAtTheFirstWindowThatRefuses) {
    TMainForm Form;
    auto* first = new ItemWindowsEditor;
    auto* refusing = new ItemWindowsEditor;
    auto* last = new ItemWindowsEditor;
    refusing->Refuse = true;
    // A QPointer turns null when its widget is deleted, so the test can ask which windows are gone
    // without touching freed memory.
    QPointer<QWidget> firstGone = first, refusingKept = refusing, lastKept = last;
    Form.AddItemWindow(1, first);
    Form.AddItemWindow(2, refusing);
    Form.AddItemWindow(3, last);

    // The windows are asked in the order they were added: 1 accepts and is deleted, 2 refuses and
    // ends the walk, 3 is never reached.
    EXPECT_FALSE(Form.CloseItemWindows());
    EXPECT_TRUE(firstGone.isNull());
    // These two are asserted because the lines below read the widgets themselves.
    ASSERT_FALSE(refusingKept.isNull());
    ASSERT_FALSE(lastKept.isNull());
    EXPECT_EQ(last->Asked, 0); // never asked after the refusal
    EXPECT_EQ(Form.FindItemWindow(2), refusing);
    EXPECT_EQ(Form.FindItemWindow(3), last);

    // After the refusal the register still holds windows 2 and 3, so a second call can finish what
    // the first left.
    refusing->Refuse = false;
    EXPECT_TRUE(Form.CloseItemWindows());
    EXPECT_TRUE(refusingKept.isNull());
    EXPECT_TRUE(lastKept.isNull());
    EXPECT_TRUE(Form.FItemWindows.empty());
}

TEST(ItemWindows, AParentModalDialogKeepsEveryWindowAndRaisesItsOwner) {
    TMainForm Form;
    QWidget owner;
    owner.setWindowTitle(QStringLiteral("owner"));
    owner.show();
    auto* editor = new ItemWindowsEditor;
    QPointer<QWidget> kept = editor;
    Form.AddItemWindow(5, editor);
    {
        // The scope object stands for an open dialog of owner; the inner braces end it before
        // closing is tried again.
        TModalOwnerScope dialogOpen(&owner);
        EXPECT_FALSE(Form.CloseItemWindows());
        EXPECT_FALSE(kept.isNull());
        // The editor would have agreed to close. That it was not even asked shows that the dialog
        // alone stops the call.
        EXPECT_EQ(editor->Asked, 0);
        EXPECT_TRUE(owner.isVisible());
        EXPECT_FALSE(owner.isMinimized());
    }
    EXPECT_TRUE(Form.CloseItemWindows());
    EXPECT_TRUE(kept.isNull());
}

TEST(ItemWindows, AWindowGoneByItselfIsSkipped) {
    TMainForm Form;
    auto* editor = new ItemWindowsEditor;
    Form.AddItemWindow(7, editor);
    delete editor; // without DeleteItemWindow
    // The entry was not taken out by hand, so the lookup itself must notice that the widget no
    // longer exists.
    EXPECT_EQ(Form.FindItemWindow(7), nullptr);
    EXPECT_TRUE(Form.CloseItemWindows());
    EXPECT_TRUE(Form.FItemWindows.empty());
}

TEST(ItemsHistory, WalksBackAndForwardAndDropsTheForwardEntriesOnANewSelection) {
    struct TCase {
        const char* Name;
        std::function<void(TMainForm&)> Steps;
        std::string Expected;
    };
    const std::vector<TCase> cases = {
        {"empty", [](TMainForm&) {}, " @-1"},
        {"three", [](TMainForm& F) { F.ItemsHistoryAdd(1); F.ItemsHistoryAdd(2); F.ItemsHistoryAdd(3); }, "1,2,3 @2"},
        {"same item twice is one entry",
         [](TMainForm& F) { F.ItemsHistoryAdd(1); F.ItemsHistoryAdd(1); F.ItemsHistoryAdd(2); F.ItemsHistoryAdd(2); },
         "1,2 @1"},
        {"back then a new one",
         [](TMainForm& F) {
             // Three additions give "1,2,3 @2" and going back gives @1. Adding 4 then drops the 3
             // behind the current entry and appends, which leaves "1,2,4 @2".
             F.ItemsHistoryAdd(1); F.ItemsHistoryAdd(2); F.ItemsHistoryAdd(3);
             F.ItemsHistoryBack();
             F.ItemsHistoryAdd(4);
         },
         "1,2,4 @2"},
        {"back past the start stays at the first",
         [](TMainForm& F) { F.ItemsHistoryAdd(1); F.ItemsHistoryAdd(2); F.ItemsHistoryBack(); F.ItemsHistoryBack(); F.ItemsHistoryBack(); },
         "1,2 @0"},
        {"forward past the end stays at the last",
         [](TMainForm& F) {
             // One step back gives @0 and the first step forward @1, the last index; the second
             // step forward has nowhere to go.
             F.ItemsHistoryAdd(1); F.ItemsHistoryAdd(2); F.ItemsHistoryBack();
             F.ItemsHistoryForward(); F.ItemsHistoryForward();
         },
         "1,2 @1"},
        {"the selection reported back by the module changes nothing",
         [](TMainForm& F) { F.ItemsHistoryAdd(1); F.ItemsHistoryAdd(2); F.ItemsHistoryBack(); F.ItemsHistoryAdd(1); },
         "1,2 @0"},
        {"back and forward on an empty history",
         [](TMainForm& F) { F.ItemsHistoryBack(); F.ItemsHistoryForward(); }, " @-1"},
    };
    for (const TCase& c : cases) {
        // Each case gets a new window, so that its history starts empty at -1.
        TMainForm Form;
        c.Steps(Form);
        EXPECT_EQ(ItemWindowsHistory(Form), c.Expected) << c.Name;
    }
}
