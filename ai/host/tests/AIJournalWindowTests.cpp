// The AI journal window offscreen on an embedded database: pages of the
// journal read until a line shows, the next page read when the last row is
// drawn, the boxes for a missing journal and a login without the right to
// read it, and the Tools menu item's place.
#include "ai/host/tests/AIWindowTestSupport.h"
#include "ai/host/windows/AIJournalFrm.h"
#include "ai/host/windows/AIWindowOps.h"

#include "ai/server/AIJournal.h"
#include "core/db/WriteTransaction.h"
#include "core/db/client/IBSQL.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/settings/Languages.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>
#include <array>
#include <optional>

using namespace vexatest;

namespace {

std::string JS(const QString& Q) {
    return Q.toStdString();
}

// The window takes its database from two static hooks, Database and DatabaseReady. The lambdas set
// here read Reading and Ready at the moment the window asks, so a test can switch login or
// readiness between two windows by assigning a member. Rows are written by Journal over DB
// whatever Reading points to.
class AIJournalWindowTest : public SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        // A failed assertion here skips the test body but not TearDown, so TearDown has to cope
        // with a Journal and an FBoxes that were never made; resetting either of them empty does
        // nothing.
        ASSERT_TRUE(aihosttest::UseEnglishTexts());
        Reading = DB.get();
        TAIJournalForm::Database = [this] { return Reading; };
        TAIJournalForm::DatabaseReady = [this] { return Ready; };
        FBoxes.emplace(Boxes, Answers, true);
        Journal = std::make_unique<TAIJournal>(std::make_shared<aihosttest::TOwnJournalConnection>(DB.get()));
    }
    void TearDown() override {
        // The journal writer was built on the raw pointer of DB, so it goes before the base class
        // takes the database down.
        Journal.reset();
        FBoxes.reset();
        // The hooks are static and captured this fixture. Left set, they would point into a
        // destroyed object when the next window asks for its database.
        TAIJournalForm::Database = nullptr;
        TAIJournalForm::DatabaseReady = nullptr;
        ClearLanguages();
        SchemaTest::TearDown();
    }

    // Writes Count equal rows for user 1. Returned and Created carry record ids as text, and which
    // of the two is filled decides what the window offers: an id in Created can be opened and
    // undone, one in Returned alone cannot. The window lists the newest first, so the last call to
    // Tool becomes row 0.
    void Tool(const QString& Name, int Count = 1, const QString& Returned = {}, const QString& Created = {}) {
        for (int i = 0; i < Count; ++i) {
            TAIToolCallRow Row;
            Row.IdUser = 1;
            Row.Tool = Name;
            Row.ResultCode = QStringLiteral("ok");
            Row.ReturnedIds = Returned;
            Row.CreatedIds = Created;
            Journal->WriteToolCall(Row);
        }
    }
    // A note in a note tree of its own; answers its id.
    qint64 Note(const QString& Title) {
        // The tree is inserted on the first call and its id kept, so later notes of the same test
        // share it. Zero means there is none yet.
        if (Tree == 0) {
            Tree = NewItemID(itNoteTree);
            Exec(QStringLiteral(
                     "insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, "
                     "NAME) values (%1, 1, -1, -1, 'Work')")
                     .arg(Tree));
        }
        const qint64 Id = NewItemID(itNote);
        TWriteTransaction tr(*DB);
        // Id and title are bound as parameters, so a quote in a title cannot break the statement.
        // Only the tree's number is put into the text itself.
        TSQL& Q = *DB->PrepareWriteSQL(
            1, QStringLiteral("insert into NOTEEDITVIEW (IDNOTE, IDPARENT, IDNOTETREE, TITLE, READACCESS, "
                              "WRITEACCESS, CREATED, LASTCHANGED) values (:P0, 0, %1, :P1, -1, -1, "
                              "current_timestamp, current_timestamp)")
                   .arg(Tree));
        Q.ParamByName(QStringLiteral("P0")).SetAsInt64(Id);
        Q.ParamByName(QStringLiteral("P1")).SetAsUTF8String(Title);
        Q.ExecQuery();
        tr.Commit();
        return Id;
    }
    // One round is not always enough, since handling an event may post another, as drawing the
    // last row posts the read of the next page. The fixed number of rounds keeps a test from
    // hanging on a window that goes on posting.
    static void Drain() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    qint64 Tree = 0;

    // The connection the window reads with. It is DB unless a test points it at the second login.
    TDB* Reading = nullptr;
    bool Ready = true;
    // The boxes shown, each as "title: text". Tests that expect several in turn clear it in
    // between, so that index 0 is the newest case's box.
    QStringList Boxes;
    QList<int> Answers;
    std::unique_ptr<TAIJournal> Journal;

private:
    std::optional<aihosttest::TRecordedBoxes> FBoxes;
};

// Lists the menu from top to bottom by object name, with "-" for a separator, so that a whole menu
// can be compared in one go with a list such as OtherMI, -, ToolsOptionsMI.
QStringList MenuOrder(QMenu* Tools) {
    QStringList Names;
    for (QAction* A : Tools->actions())
        Names << (A->isSeparator() ? QStringLiteral("-") : A->objectName());
    return Names;
}

} // namespace

TEST_F(AIJournalWindowTest, pagesOfWhoAmICallsAreReadOnUntilALineShows) {
    // Written first, this is the oldest row. The whole page of calls above it gives no line, so a
    // Load that stopped after one page would show an empty list.
    Tool(QStringLiteral("search_notes"));
    Tool(QStringLiteral("whoami_and_permissions"), AIJournalPageSize);
    TAIJournalForm F;
    ASSERT_TRUE(F.Load());
    ASSERT_EQ(F.FLines.size(), 1u);
    EXPECT_EQ(JS(F.FLines[0].Entry.Tool), "search_notes");
    // The second page holds a single row, fewer than a full page, which tells the window that the
    // journal ends there.
    EXPECT_FALSE(F.FMore);
    // The oldest entry read is the search_notes row itself, the first one written.
    EXPECT_EQ(F.FOldest, F.FLines[0].Entry.IdEntry);
    // One entry has a text of its own; the other counts put their number into text 7578.
    EXPECT_EQ(JS(F.CountLabel->text()), "1 entry");
    EXPECT_EQ(F.SelectedRow(), 0);
    EXPECT_TRUE(Boxes.isEmpty()) << JS(Boxes.join(u'\n'));

    // Texts from the language file, no button without one.
    EXPECT_EQ(JS(F.windowTitle()), JS(GetLangStr(7571)));
    EXPECT_EQ(JS(F.IntroLabel->text()), JS(GetLangStr(7572)));
    EXPECT_EQ(JS(F.OpenBtn->text()), JS(GetLangStr(7576)));
    EXPECT_EQ(JS(F.UndoBtn->text()), JS(GetLangStr(7577)));
    EXPECT_EQ(JS(F.CloseBtn->text()), JS(GetLangStr(41)));
    // The headers are consecutive texts: columns 0, 1 and 2 have 7573, 7574 and 7575.
    for (int C = 0; C < 3; ++C)
        EXPECT_EQ(JS(F.ListView->model()->headerData(C, Qt::Horizontal).toString()),
                  JS(GetLangStr(7573 + C)));
    for (QAbstractButton* B : F.findChildren<QAbstractButton*>())
        EXPECT_FALSE(B->text().isEmpty());
}

TEST_F(AIJournalWindowTest, aJournalOfExactlyOnePageReadsOneMorePageWhenItsLastRowIsDrawn) {
    Tool(QStringLiteral("search_notes"), AIJournalPageSize);
    TAIJournalForm F;
    ASSERT_TRUE(F.Load());
    EXPECT_EQ(F.FLines.size(), size_t(AIJournalPageSize));
    // A full page cannot tell whether anything follows it, so the window has to assume more until
    // a further read comes back empty.
    EXPECT_TRUE(F.FMore);
    F.show();
    QApplication::processEvents();
    // Rows are formatted when drawn: the first page does not reach the last.
    EXPECT_TRUE(F.FMore);
    EXPECT_FALSE(F.FOlderPosted);
    // FTimeTexts runs parallel to FLines, one slot for each line. A slot stays a null string until
    // its row is drawn, which is how the checks below tell drawn rows from those still waiting.
    ASSERT_EQ(F.FTimeTexts.size(), F.FLines.size());
    EXPECT_EQ(JS(F.FTimeTexts[0]), JS(AIJournalTimeText(F.FLines[0].Entry.Time)));
    EXPECT_TRUE(F.FTimeTexts.back().isNull());
    F.ListView->scrollToBottom();
    // repaint draws at once instead of waiting for a paint event. Drawing the last row only posts
    // the read of older rows; the read itself runs in the event loop below.
    F.ListView->viewport()->repaint();
    // Stops as soon as nothing is left to read and no read is posted, and gives up after five
    // rounds, so a failure shows in the checks below and not as a hang.
    for (int i = 0; i < 5 && (F.FMore || F.FOlderPosted); ++i)
        QApplication::processEvents();
    EXPECT_FALSE(F.FMore);
    EXPECT_FALSE(F.FOlderPosted);
    // The extra page was empty: the lines stay as they were and only FMore changed.
    EXPECT_EQ(F.FLines.size(), size_t(AIJournalPageSize));
    EXPECT_EQ(JS(F.FTimeTexts.back()), JS(AIJournalTimeText(F.FLines.back().Entry.Time)));
    EXPECT_EQ(JS(F.CountLabel->text()),
              JS(GetLangStr(7578).replace(QLatin1String("%d"), QStringLiteral("500"))));
    // The drawn rows got their details.
    EXPECT_FALSE(F.FLines.back().Details.isEmpty());
    F.hide();
}

TEST_F(AIJournalWindowTest, noJournalOrNoRightToReadItKeepsTheWindowClosed) {
    {
        ConnectSecondLogin();
        Reading = User.get();
        // The row goes in through the first login, so the journal exists and has an entry. Only
        // the missing right can keep the second login's window closed.
        Tool(QStringLiteral("search_notes"));
        TAIJournalForm F;
        EXPECT_FALSE(F.Load());
        // An assertion and not an expectation, because the next line reads Boxes[0].
        ASSERT_EQ(Boxes.size(), 1);
        EXPECT_EQ(JS(Boxes[0]), JS(GetLangStr(7571) + QStringLiteral(": ") + GetLangStr(7587)));
    }
    Boxes.clear();
    Reading = DB.get();
    // The writer is given up before the procedure and the table it writes to are dropped.
    Journal.reset();
    Exec(QStringLiteral("drop procedure AIJOURNAL_ADD"));
    Exec(QStringLiteral("drop table AIJOURNAL"));
    TAIJournalForm F;
    EXPECT_FALSE(F.Load());
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(JS(Boxes[0]), JS(GetLangStr(7571) + QStringLiteral(": ") + GetLangStr(7586)));

    // Not ready: the window is not even made.
    Boxes.clear();
    // The table is still missing at this point, yet the box has text 7585 and not 7586: readiness
    // is asked before the journal is looked for.
    Ready = false;
    EXPECT_FALSE(OpenAIJournalWindow());
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(JS(Boxes[0]), JS(GetLangStr(7571) + QStringLiteral(": ") + GetLangStr(7585)));
}

TEST_F(AIJournalWindowTest, menuItemGoesAfterTheWizardElseBeforeOptionsElseAtTheEnd) {
    // The wizard item wins even where the options item is present too, as in the first case, where
    // the new item lands before the separator and not next to the options.
    const struct {
        QStringList Before;
        QStringList After;
    } Cases[] = {
        {{"OtherMI", "AIWizardMI", "-", "ToolsOptionsMI"},
         {"OtherMI", "AIWizardMI", "AIJournalMI", "-", "ToolsOptionsMI"}},
        {{"OtherMI", "AIWizardMI"}, {"OtherMI", "AIWizardMI", "AIJournalMI"}},
        {{"OtherMI", "ToolsOptionsMI"}, {"OtherMI", "AIJournalMI", "ToolsOptionsMI"}},
        {{"OtherMI"}, {"OtherMI", "AIJournalMI"}},
    };
    for (const auto& C : Cases) {
        // Each case has a main widget of its own, so the search by object name finds this case's
        // menu only, and menu and actions go with it at the end of the round.
        QWidget Main;
        auto* Tools = new QMenu(&Main);
        Tools->setObjectName(QStringLiteral("ToolsMI"));
        for (const QString& N : C.Before) {
            auto* A = new QAction(QStringLiteral("x"), Tools);
            if (N == QLatin1String("-"))
                A->setSeparator(true);
            else
                A->setObjectName(N);
            Tools->addAction(A);
        }
        // The first flag is whether the journal is allowed, the second whether the item shows. The
        // answer is true only when the item can be used, as the false answers below show.
        EXPECT_TRUE(UpdateAIJournalMenuItem(true, true, &Main));
        EXPECT_EQ(MenuOrder(Tools), C.After) << JS(C.Before.join(u' '));
        QAction* Item = Main.findChild<QAction*>(QStringLiteral("AIJournalMI"));
        ASSERT_NE(Item, nullptr);
        EXPECT_EQ(JS(Item->text()), JS(GetLangStr(7570)));
        // Placed once; not allowed greys it, hidden hides it.
        EXPECT_FALSE(UpdateAIJournalMenuItem(false, true, &Main));
        EXPECT_TRUE(Item->isVisible());
        EXPECT_FALSE(Item->isEnabled());
        EXPECT_FALSE(UpdateAIJournalMenuItem(true, false, &Main));
        EXPECT_FALSE(Item->isVisible());
        // The three calls left one item in its place: later calls change the existing item and add
        // no second one.
        EXPECT_EQ(MenuOrder(Tools), C.After);
    }
    // Without a journal table the item stays greyed.
    Journal.reset();
    Exec(QStringLiteral("drop procedure AIJOURNAL_ADD"));
    Exec(QStringLiteral("drop table AIJOURNAL"));
    QWidget Main;
    auto* Tools = new QMenu(&Main);
    Tools->setObjectName(QStringLiteral("ToolsMI"));
    EXPECT_FALSE(UpdateAIJournalMenuItem(true, true, &Main));
    EXPECT_EQ(AIJournalKindOfId(5), ajkNone);
}

TEST_F(AIJournalWindowTest, openClosesTheWindowWithTheRecordSelectedAndUndoRenamesEveryLine) {
    // Both rows name the same note. The creation is older and becomes row 1, the reading is row 0.
    const qint64 Id = Note(QStringLiteral("Plan"));
    Tool(QStringLiteral("create_note"), 1, {}, QString::number(Id));
    Tool(QStringLiteral("get_note"), 1, QString::number(Id));
    QList<qint64> Selected;
    // The hook is static and the lambda refers to the local list, so it is cleared again before
    // the test ends.
    TAIJournalFormSteps::SelectRecord = [&](qint64 Record) { Selected << Record; };
    // The setting belongs to the whole process, hence the Reset at the end.
    Settings::Trash::Enabled = true;
    {
        // Opening a record finishes this window with Accepted, so the undo further down needs a
        // second one.
        TAIJournalForm F;
        ASSERT_TRUE(F.Load());
        ASSERT_EQ(F.FLines.size(), 2u);
        F.show();
        // Details are filled in when a row is drawn, so the window has to be shown and its events
        // handled before they are read.
        Drain();
        for (const TAIJournalLine& L : F.FLines)
            EXPECT_TRUE(L.Details.contains(QLatin1String("Plan"))) << JS(L.Details);
        // The newest line only read the note: nothing to open or undo.
        EXPECT_EQ(F.SelectedRow(), 0);
        EXPECT_FALSE(F.OpenBtn->isEnabled());
        EXPECT_FALSE(F.UndoBtn->isEnabled());
        EXPECT_FALSE(F.DetailLabel->isVisible());
        // The creation opens, and can be undone.
        F.ListView->setCurrentIndex(F.ListView->model()->index(1, 0));
        EXPECT_TRUE(F.OpenBtn->isEnabled());
        EXPECT_TRUE(F.UndoBtn->isEnabled());
        EXPECT_TRUE(F.DetailLabel->isVisible());
        EXPECT_FALSE(F.DetailLabel->text().isEmpty());
        F.OpenBtnClick();
        EXPECT_TRUE(F.FNavigated);
        EXPECT_EQ(F.result(), int(QDialog::Accepted));
        // The id handed over is the one in the entry's CreatedIds.
        EXPECT_EQ(Selected, QList<qint64>{Id});
    }
    TAIJournalForm F;
    ASSERT_TRUE(F.Load());
    F.show();
    Drain();
    F.ListView->setCurrentIndex(F.ListView->model()->index(1, 0));
    ASSERT_EQ(F.SelectedRow(), 1);
    ASSERT_TRUE(F.UndoBtn->isEnabled());
    F.UndoBtnClick();
    ASSERT_FALSE(Boxes.isEmpty());
    // Only the title and separator are compared; the rest of the text is streamed if the check
    // fails.
    EXPECT_TRUE(Boxes[0].startsWith(GetLangStr(7580) + QStringLiteral(": "))) << JS(Boxes[0]);
    // Read from the database and not from the window, so this proves that the undo reached the
    // record. State 2 is the one the lines then show with text 7583.
    EXPECT_EQ(AIJournalRecordState(ReadAIJournalFacts(DB.get(), ajkNote, Id)), 2);
    // The details of both rows are renewed on drawing, so the list is drawn again before they are
    // compared.
    F.ListView->viewport()->repaint();
    Drain();
    // Both lines named the note: both show it gone.
    for (const TAIJournalLine& L : F.FLines)
        EXPECT_EQ(JS(L.Details), JS(GetLangStr(7583)));
    EXPECT_FALSE(F.UndoBtn->isEnabled());
    F.hide();
    TAIJournalFormSteps::SelectRecord = nullptr;
    Settings::Trash::Enabled.Reset();
}

// The buttons follow the selection however it is made: a click on a row
// makes it current before it selects it.
TEST_F(AIJournalWindowTest, theButtonsFollowARowChosenWithTheMouseOrTheKeyboard) {
    const qint64 Id = Note(QStringLiteral("Plan"));
    Tool(QStringLiteral("create_note"), 1, {}, QString::number(Id));
    Tool(QStringLiteral("get_note"), 1, QString::number(Id));
    TAIJournalForm F;
    ASSERT_TRUE(F.Load());
    ASSERT_EQ(F.FLines.size(), 2u);
    F.show();
    Drain();
    // visualRect answers in coordinates of the viewport, so the click goes there and not to the
    // tree view itself. A failed ASSERT leaves only this lambda; the checks after the call still
    // run.
    const auto click = [&](int Row) {
        const QRect R = F.ListView->visualRect(F.ListView->model()->index(Row, 2));
        ASSERT_TRUE(R.isValid());
        QTest::mouseClick(F.ListView->viewport(), Qt::LeftButton, {}, R.center());
        Drain();
    };
    // Row 1 is the creation and enables the buttons, row 0 the reading and disables them. Going 1,
    // 0, 1 checks both directions, and the first click already changes the selection, as a loaded
    // window starts on row 0.
    const struct {
        int Row;
        bool Enabled;
    } Steps[] = {{1, true}, {0, false}, {1, true}};
    for (const auto& S : Steps) {
        click(S.Row);
        EXPECT_EQ(F.SelectedRow(), S.Row);
        EXPECT_EQ(F.OpenBtn->isEnabled(), S.Enabled) << S.Row;
        EXPECT_EQ(F.UndoBtn->isEnabled(), S.Enabled) << S.Row;
        EXPECT_EQ(F.DetailLabel->isVisible(), S.Enabled) << S.Row;
    }
    // The keyboard as well.
    F.ListView->setFocus();
    QTest::keyClick(F.ListView, Qt::Key_Up);
    Drain();
    EXPECT_EQ(F.SelectedRow(), 0);
    EXPECT_FALSE(F.OpenBtn->isEnabled());
    QTest::keyClick(F.ListView, Qt::Key_Down);
    Drain();
    EXPECT_EQ(F.SelectedRow(), 1);
    EXPECT_TRUE(F.OpenBtn->isEnabled());
    EXPECT_TRUE(F.UndoBtn->isEnabled());
    // A control-click on the chosen row leaves none chosen.
    QTest::mouseClick(F.ListView->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      F.ListView->visualRect(F.ListView->model()->index(1, 2)).center());
    Drain();
    // Qt keeps the row current after it is deselected, so SelectedRow has to go by the selection;
    // -1 means that none is selected.
    EXPECT_EQ(F.SelectedRow(), -1);
    EXPECT_FALSE(F.OpenBtn->isEnabled());
    EXPECT_FALSE(F.UndoBtn->isEnabled());
    F.hide();
}

// At 100 % and 200 % scale, and on a font larger than the scale gives, no
// text of the window runs into another control: the detail of two lines
// sits between the list and the count.
TEST_F(AIJournalWindowTest, theLayoutHasNoOverlapsAtAnyScaleOrFont) {
    const qint64 Id = Note(QStringLiteral("Plan"));
    // A creation is the only row and so the selected one, which makes the detail label visible
    // from the start.
    Tool(QStringLiteral("create_note"), 1, {}, QString::number(Id));
    const QFont Normal = QApplication::font();
    QFont Large = Normal;
    // pointSizeF is -1 for a font whose size is set in pixels, so a fixed 25 points stands in
    // then. A 10 point font becomes 25.
    Large.setPointSizeF(Normal.pointSizeF() > 0 ? Normal.pointSizeF() * 2.5 : 25);
    for (const double Ppi : {96.0, 192.0})
        for (const QFont& Font : {Normal, Large}) {
            SCOPED_TRACE(Ppi);
            // Scale and font are set before the window is made, so that it is built and laid out
            // with them from the start.
            SetPixelsPerInch(Ppi);
            QApplication::setFont(Font);
            TAIJournalForm F;
            ASSERT_TRUE(F.Load());
            F.show();
            Drain();
            ASSERT_TRUE(F.DetailLabel->isVisible());
            // Narrow enough for the detail to take its two lines.
            F.resize(std::max(F.fontMetrics().horizontalAdvance(F.DetailLabel->text()) * 2 / 3,
                              F.UndoBtn->geometry().right() + F.CloseBtn->width() + ScaleByDPI(24)),
                     F.height());
            Drain();
            const std::vector<QWidget*> Controls{F.IntroLabel, F.ListView, F.DetailLabel, F.CountLabel,
                                                 F.OpenBtn,    F.UndoBtn,  F.CloseBtn};
            // Compares each pair once: seven controls give 21 pairs. geometry() is relative to the
            // parent, so the comparison holds only for controls with the same parent.
            for (size_t I = 0; I < Controls.size(); ++I)
                for (size_t J = I + 1; J < Controls.size(); ++J)
                    EXPECT_FALSE(Controls[I]->geometry().intersects(Controls[J]->geometry()))
                        << JS(Controls[I]->metaObject()->className()) << " " << I << " and " << J;
            const QFontMetrics M(F.DetailLabel->font());
            // The label needs room for the lines its text takes, but no more than two: a text of
            // three lines still asks for two line spacings.
            EXPECT_GE(F.DetailLabel->height(), std::clamp(LabelLineCount(F.DetailLabel), 1, 2) * M.lineSpacing());
            EXPECT_GE(F.CountLabel->height(), QFontMetrics(F.CountLabel->font()).height());
            EXPECT_GE(F.IntroLabel->height(), QFontMetrics(F.IntroLabel->font()).height());
            F.hide();
        }
    // Font and scale apply to the whole process and would change the measurements of later tests.
    QApplication::setFont(Normal);
    SetPixelsPerInch(0);
}

// The count tells the lines of the whole journal, not of the pages read.
TEST_F(AIJournalWindowTest, theCountIsThatOfTheWholeJournal) {
    // With pages of 500 rows this is 700 lines. The newest page holds 350 get_note rows and 150 of
    // the 300 that give no line, so Load stops with 350 lines read while the count has to say 700.
    const int Shown = AIJournalPageSize + 200;
    Tool(QStringLiteral("search_notes"), Shown / 2);
    Tool(QStringLiteral("whoami_and_permissions"), 300); // never a line
    Tool(QStringLiteral("get_note"), Shown - Shown / 2);
    TAIJournalForm F;
    ASSERT_TRUE(F.Load());
    EXPECT_LT(F.FLines.size(), size_t(Shown));
    EXPECT_EQ(JS(F.CountLabel->text()),
              JS(GetLangStr(7578).replace(QLatin1String("%d"), QString::number(Shown))));
}

// Cell layouts and column widths are kept from one window to the next: a
// window opened on a larger font measures its rows and columns anew, and one
// on the first font again gets the first sizes.
TEST_F(AIJournalWindowTest, aWindowOnAnotherFontMeasuresItsRowsAndColumnsAnew) {
    Tool(QStringLiteral("search_notes"), 3);
    const QFont Normal = QApplication::font();
    // Each call makes a window and destroys it again, so whatever carries over to the next call is
    // kept outside the window. The three numbers are the height of row 0, the width of column 0
    // and the width the first cell of column 1 asks for.
    const auto Sizes = [] {
        TAIJournalForm F;
        EXPECT_TRUE(F.Load());
        F.show();
        Drain();
        const std::array<int, 3> S{F.ListView->sizeHintForRow(0), F.ListView->columnWidth(0),
                                   F.ListView->sizeHintForIndex(F.ListView->model()->index(0, 1)).width()};
        F.hide();
        return S;
    };
    const std::array<int, 3> First = Sizes();
    QFont Large = Normal;
    Large.setPointSizeF(Normal.pointSizeF() > 0 ? Normal.pointSizeF() * 3 : 30);
    QApplication::setFont(Large);
    const std::array<int, 3> Larger = Sizes();
    QApplication::setFont(Normal);
    const std::array<int, 3> Again = Sizes();
    EXPECT_GT(Larger[0], First[0]);
    EXPECT_GT(Larger[1], First[1]);
    EXPECT_GT(Larger[2], First[2]);
    // Exact equality: going back to the first font must not leave any size of the larger one
    // behind.
    EXPECT_EQ(Again, First);
}
