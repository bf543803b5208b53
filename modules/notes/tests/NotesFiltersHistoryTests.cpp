// The notes window's navigation history and path bar, its status panels in
// the main window's status bar, the filters panel with its counts, the
// favourite command, the quick-add row, the layout switches and the
// toolbar's customisation.
#include "modules/notes/tests/NotesFixture.h"

#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/FormatSettings.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/shell/tests/MainWindowUnderTest.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/foundation/widgets/TagEditFrameBase.h"
#include "ui/foundation/widgets/VTEditors.h"
#include "ui/shell/ShellServices.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <array>
#include <gtest/gtest.h>

using namespace vexatest;

namespace {

// Tests either call the inherited Open for the window alone or OpenInMain when they need the main
// window's status bar. They then call slots and timer handlers directly and read the form's
// members, so most need no waiting. The settings are global to the process, so whatever a test
// changes must be put back. TearDown here does not touch HidePrivateInModule, so a test that sets
// it clears it itself.
class NotesNavigationTest : public NotesFormTest {
protected:
    void SetUp() override {
        NotesFormTest::SetUp();
        // Expected strings in the tests are built from these texts, so both must change together:
        // text 485 with the title N38 gives the tooltip "Back to N38". Texts 6242 and 996 are
        // lists split at the bar character, and the order in 996 matches the filter numbers 0 to
        // 3.
        SetLangTexts({{179, QStringLiteral("Me")}, {410, QStringLiteral("New note")}, {419, QStringLiteral("Page")},
                      {6242, QStringLiteral("Today|Yesterday|Last week|Two weeks ago|Three weeks ago|This month|"
                                            "Last month|Older")},
                      {185, QStringLiteral("Created:")}, {186, QStringLiteral("Changed:")},
                      {244, QStringLiteral("Items: %d")}, {485, QStringLiteral("Back to %s")},
                      {486, QStringLiteral("Forward to %s")}, {500, QStringLiteral("Click here to add a note")},
                      {518, QStringLiteral("Words: %d")}, {519, QStringLiteral("Words: %d of %d")},
                      {1725, QStringLiteral("Selected")}, {3258, QStringLiteral("Filters")},
                      {996, QStringLiteral("All notes|Favorites|Recently viewed|Recently modified")}});
        // Fixes the starting point the tests count on: navigation bar and filters panel on and
        // unfolded, no filter hidden, and status mode 0, which shows the changed date alone.
        Settings::Notes::Navigation = true;
        Settings::Notes::Filter = true;
        Settings::Notes::FilterExpanded = true;
        Settings::Notes::FiltersHidden = 0;
        Settings::Notes::FiltersAutoHide = false;
        Settings::Notes::StatusMode = 0;
        Settings::Options::HideCustomViewBar = 0;
    }
    void TearDown() override {
        // The hook is static and may hold a lambda that refers to locals of a finished test, so it
        // is dropped first. Form must go before Main: its zoom panel can be a child of the main
        // window's status bar, and Qt would delete that child along with the bar while the form
        // still points to it.
        TNotesForm::CustomizeToolbarHook = nullptr;
        Form.reset();
        Main.reset();
        // Set again once the main window is gone, as OpenInMain does after creating it, so the
        // fixture's database is the main one whatever those steps left behind.
        SetMainDatabase(Program.get());
        for (auto* setting : {&Settings::Statusbar::WordCountShow, &Settings::Statusbar::CreModDateShow,
                              &Settings::Statusbar::ZoomSliderShow, &Settings::Statusbar::ZoomShow,
                              &Settings::Statusbar::ItemsInViewShow, &Settings::Statusbar::SelectedInViewShow})
            setting->Reset();
        Settings::Notes::Navigation.Reset();
        Settings::Notes::Filter.Reset();
        Settings::Notes::FilterExpanded.Reset();
        Settings::Notes::FiltersHidden.Reset();
        Settings::Notes::FiltersAutoHide.Reset();
        Settings::Notes::StatusMode.Reset();
        Settings::Notes::MainToolbarOrder.Reset();
        Settings::Notes::MainToolbarHideText.Reset();
        Settings::Options::HideCustomViewBar.Reset();
        NotesFormTest::TearDown();
    }
    // The window as the main window's shown module.
    void OpenInMain() {
        ResetShellStateForTesting();
        Main = std::make_unique<TMainForm>();
        SetMainDatabase(Program.get());
        // The view mode and the active form are set before show, so the main window already names
        // this form as its current module when the form becomes visible. UpdateData comes last and
        // fills the visible window.
        Main->FViewMode = vmNotes;
        Form = std::make_unique<TNotesForm>();
        Main->FActiveForm = Form.get();
        TNotesForm::NotesChanged = false;
        Form->resize(1000, 700);
        Form->show();
        Form->UpdateData();
    }
    void Visit(qint64 id) { FocusNote(id); }
    QStringList History() const { return Form->FHistory; }
    QString Id(qint64 id) const { return QString::number(id); }
    // The filter rows as "filter:count".
    QStringList FilterRows() const {
        // Filters are children of the single header item. Role UserRole + 1 holds the filter's
        // number and UserRole + 2 its count, so "2:25" means filter 2 with 25 notes. The number is
        // not the row: once a filter is hidden, later ones move up. Without a header the list is
        // empty.
        QStringList rows;
        QStandardItem* header = Form->FFilterModel->item(0);
        for (int r = 0; header && r < header->rowCount(); ++r)
            rows << QStringLiteral("%1:%2")
                        .arg(header->child(r)->data(Qt::UserRole + 1).toInt())
                        .arg(header->child(r)->data(Qt::UserRole + 2).toInt());
        return rows;
    }
    int SelectedFilterRow() const {
        // Returns the filter's number, or -1 when nothing is chosen. Both checks are needed
        // because Qt keeps the current index and the selection apart: an index can stay current
        // after its selection has been cleared.
        const QModelIndex current = Form->FilterVT->currentIndex();
        if (!current.isValid() || !Form->FilterVT->selectionModel()->isSelected(current)) return -1;
        return current.data(Qt::UserRole + 1).toInt();
    }
    // Top > Mid > Leaf, opened and the leaf visited; their ids in that order.
    std::array<qint64, 3> OpenAtALeafTwoLevelsDown() {
        // Only the leaf is visited, so the history afterwards holds one entry although the path
        // shows three notes.
        const qint64 top = NewNote(QStringLiteral("Top"));
        const qint64 mid = NewNote(QStringLiteral("Mid"), Tree, top);
        const qint64 leaf = NewNote(QStringLiteral("Leaf"), Tree, mid);
        Open();
        Visit(leaf);
        return {top, mid, leaf};
    }
    QList<QToolButton*> PathButtons() const {
        // The separators are tool buttons too, so a path of n notes gives 2n - 1 controls: three
        // notes give five. Notes sit at even positions and separators at odd ones.
        return Form->PathSB->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
    }
    void SetNoteStamps(qint64 id, bool viewed, bool favorite, bool makePrivate = false) {
        // The id must be in the form's loaded list, as the index is used unchecked. The favourite
        // mark is written on every call, so passing false removes it, while the viewed stamp and
        // the private status can only be added. The filter counts are not refreshed here; callers
        // run UpdateFilterCounts.
        TNote* note = Form->FView->Notes().Get(Form->FView->Notes().IndexOfItem(id));
        if (viewed) note->SetLastViewed(TDateTime::Now());
        note->SetFavorite(favorite);
        if (makePrivate) note->SetStatus(isPrivate);
        note->Store(false);
    }

    // As a member of this class it would be destroyed before the inherited Form, the wrong way
    // round, which is why TearDown resets both by hand.
    std::unique_ptr<TMainForm> Main;
};

// ---- History ---------------------------------------------------------------------------------

TEST_F(NotesNavigationTest, fortyVisitsKeepThirtyOneAndANewVisitAfterGoingBackDropsTheForwardEntries) {
    QList<qint64> ids;
    for (int i = 0; i < 40; ++i) ids << NewNote(QStringLiteral("N%1").arg(i, 2, 10, QChar(u'0')));
    Open();
    for (qint64 id : ids) Visit(id);
    // With 40 visits and room for 31, the oldest nine (N00 to N08) fall out. The list then runs
    // from ids[9] at position 0 to ids[39] at position 30, so position p holds ids[9 + p].
    ASSERT_EQ(History().size(), 31);
    EXPECT_EQ(Form->FHistoryCurrent, 30);
    EXPECT_EQ(History().first(), Id(ids[9]));
    EXPECT_EQ(History().last(), Id(ids[39]));
    EXPECT_TRUE(Form->NotesNavBackBtn->isEnabled());
    EXPECT_FALSE(Form->NotesNavFwdBtn->isEnabled());
    EXPECT_EQ(Form->NotesNavBackBtn->toolTip(), QStringLiteral("Back to N38"));

    for (int step = 0; step < 3; ++step) {
        // The click moves the position in the history, and the note itself is shown by the timer's
        // handler, called here by hand instead of waiting. Three steps lead from position 30 to
        // 27, which holds ids[36].
        Form->NavBackBtnClick();
        Form->ShowNoteTimerTimer();
    }
    EXPECT_EQ(Form->FHistoryCurrent, 27);
    ASSERT_NE(Form->FocusedNote(), nullptr);
    EXPECT_EQ(Form->FocusedNote()->idItem(), ids[36]);
    EXPECT_EQ(History().size(), 31) << "going back keeps the forward entries";
    EXPECT_EQ(Form->NotesNavFwdBtn->toolTip(), QStringLiteral("Forward to N37"));
    Form->NavFwdBtnClick();
    Form->ShowNoteTimerTimer();
    EXPECT_EQ(Form->FocusedNote()->idItem(), ids[37]);
    Form->NavBackBtnClick();
    Form->ShowNoteTimerTimer();

    // The position is 27 again, so a new visit cuts off positions 28 to 30, keeps the 28 entries
    // up to ids[36] and appends itself: 29 entries, the current one at 28. Note ids[0] had already
    // dropped out of the history, so this is its only entry.
    Visit(ids[0]);
    EXPECT_EQ(History().size(), 29);
    EXPECT_EQ(Form->FHistoryCurrent, 28);
    EXPECT_EQ(History().last(), Id(ids[0]));
    EXPECT_EQ(History().value(27), Id(ids[36]));
    EXPECT_FALSE(Form->NotesNavFwdBtn->isEnabled());
}

TEST_F(NotesNavigationTest, theHistoryMenuListsEachNoteOnceAtItsNearestVisitAndLeavesGoneNotesOut) {
    const qint64 a = NewNote(QStringLiteral("A"));
    const qint64 b = NewNote(QStringLiteral("B"));
    const qint64 c = NewNote(QStringLiteral("C"));
    const qint64 d = NewNote(QStringLiteral("D"));
    Open();
    // A stands at positions 0 and 4 and the current position is 4, so the nearer visit wins and
    // the menu reads B, C, A, D. The id 987654 belongs to no note. Removing it from position 2
    // must also lower the current position from 4 to 3, or the mark would slide on to D.
    Form->FHistory = QStringList{Id(a), Id(b), QStringLiteral("987654"), Id(c), Id(a), Id(d)};
    Form->FHistoryCurrent = 4;
    Form->UpdateNavButtons();
    EXPECT_TRUE(Form->NotesNavDropBtn->isEnabled());
    Form->NavDropBtnPopup();
    QStringList titles;
    QString checked;
    for (QAction* item : Form->NotesNavPM->actions()) {
        titles << item->text();
        if (item->isChecked()) checked = item->text();
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("D")}));
    EXPECT_EQ(checked, QStringLiteral("A"));
    EXPECT_EQ(History(), (QStringList{Id(a), Id(b), Id(c), Id(a), Id(d)})) << "the gone note was pruned";
    EXPECT_EQ(Form->FHistoryCurrent, 3);
    // Choosing an entry goes to its note.
    Form->NotesNavPM->actions().first()->trigger();
    // Picking from the menu moves within the history and adds no visit: B lies at position 1 of
    // the pruned list, and that becomes the current position.
    Form->ShowNoteTimerTimer();
    ASSERT_NE(Form->FocusedNote(), nullptr);
    EXPECT_EQ(Form->FocusedNote()->idItem(), b);
    EXPECT_EQ(Form->FHistoryCurrent, 1);

    // An empty history gives an empty menu and disabled buttons.
    Form->FHistory.clear();
    // An empty history goes with position -1. The list and the position are set by hand here, so
    // both have to be changed before the buttons are updated.
    Form->FHistoryCurrent = -1;
    Form->UpdateNavButtons();
    Form->NavDropBtnPopup();
    EXPECT_TRUE(Form->NotesNavPM->actions().isEmpty());
    EXPECT_FALSE(Form->NotesNavBackBtn->isEnabled());
    EXPECT_FALSE(Form->NotesNavDropBtn->isEnabled());
}

TEST_F(NotesNavigationTest, backSkipsTheEntriesOfNotesGoneAndPrivateNotesWhileHidden) {
    const qint64 a = NewNote(QStringLiteral("A"));
    const qint64 hidden = NewNote(QStringLiteral("Hidden"));
    const qint64 c = NewNote(QStringLiteral("C"));
    Open();
    SetNoteStamps(hidden, false, false, true);
    HidePrivateInModule[miNotes] = true;
    // From position 3, going back passes the unknown id at 2 and the hidden private note at 1 and
    // lands on 0 in one click. The tooltip has to name that same target, not the entry next to the
    // current one.
    Form->FHistory = QStringList{Id(a), Id(hidden), QStringLiteral("987654"), Id(c)};
    Form->FHistoryCurrent = 3;
    Form->UpdateNavButtons();
    EXPECT_EQ(Form->NotesNavBackBtn->toolTip(), QStringLiteral("Back to A"));
    Form->NavBackBtnClick();
    EXPECT_EQ(Form->FHistoryCurrent, 0);
    HidePrivateInModule[miNotes] = false;
}

TEST_F(NotesNavigationTest, aOneEntryHistoryCannotBeClearedNorIsItStoredAndCopyPathGivesTheAncestors) {
    const auto [top, mid, leaf] = OpenAtALeafTwoLevelsDown();
    (void)mid;
    ASSERT_EQ(History().size(), 1);
    Form->NotesPathPMPopup();
    EXPECT_FALSE(Form->ClearHistoryMI->isEnabled());
    EXPECT_TRUE(Form->CopyPathMI->isEnabled());
    // A single entry offers nowhere to go, so saving leaves the parameter empty. After the second
    // visit the stored text is a line with 1 followed by the ids, oldest first, with CR LF after
    // every line including the last.
    Form->SaveData();
    EXPECT_TRUE(ReadParam2(*Program, QStringLiteral("NoteNavHistory"), 0).isEmpty());

    Form->CopyPathMIClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("\\Top\\Mid\\Leaf"));

    Visit(top);
    Form->NotesPathPMPopup();
    EXPECT_TRUE(Form->ClearHistoryMI->isEnabled());
    Form->SaveData();
    EXPECT_EQ(ReadParam2(*Program, QStringLiteral("NoteNavHistory"), 0),
              QStringLiteral("1\r\n%1\r\n%2\r\n").arg(leaf).arg(top));
    // Clearing keeps the note in view as the only entry, so the position becomes 0 and there is
    // nothing to go back to.
    Form->ClearHistoryMIClick();
    EXPECT_EQ(History(), QStringList{Id(top)});
    EXPECT_EQ(Form->FHistoryCurrent, 0);
    EXPECT_FALSE(Form->NotesNavBackBtn->isEnabled());
}

// ---- Path bar ------------------------------------------------------------------------------

TEST_F(NotesNavigationTest, aPathWiderThanTheBarStartsScrolledToItsEndAndScrollsToEitherEnd) {
    // Starting at parent 0, each new note becomes the parent of the next, which gives one chain
    // eight levels deep. The long titles make the path wider than the bar.
    qint64 parent = 0;
    QList<qint64> chain;
    for (int i = 0; i < 8; ++i) {
        parent = NewNote(QStringLiteral("A rather long note title number %1").arg(i), Tree, parent);
        chain << parent;
    }
    Open();
    Visit(chain.last());
    // These pointers stay good while the strip is only scrolled, since that moves the same
    // buttons. Once another note is shown the path differs, so the list is fetched again before it
    // is used.
    QList<QToolButton*> controls = PathButtons();
    ASSERT_EQ(controls.size(), 15) << "eight buttons and seven separators";
    EXPECT_EQ(controls.first()->text(), QStringLiteral("A rather long note title number 0"));
    EXPECT_EQ(controls.last()->text(), QStringLiteral("A rather long note title number 7"));
    ASSERT_TRUE(Form->PathRightBtn->isVisibleTo(Form.get()));
    EXPECT_FALSE(Form->PathRightBtn->isEnabled());
    EXPECT_TRUE(Form->PathLeftBtn->isEnabled());
    // The room for the path is the panel's inner width less both scroll buttons. QRect::right() is
    // the last pixel inside the rectangle, so 1 is added to get the edge that must equal this
    // width.
    const int view = Form->PathPnl->contentsRect().width() - Form->PathLeftBtn->width() - Form->PathRightBtn->width();
    EXPECT_EQ(controls.last()->geometry().right() + 1, view) << "the end of the path meets the scroll buttons";

    // The limit of 20 clicks lets the test fail at the next check instead of looping forever if
    // the button stays enabled.
    int steps = 0;
    while (Form->PathLeftBtn->isEnabled() && steps++ < 20) Form->NavPathScrollLeftBtnClick();
    EXPECT_FALSE(Form->PathLeftBtn->isEnabled());
    EXPECT_TRUE(Form->PathRightBtn->isEnabled());
    EXPECT_EQ(controls.first()->x(), 0);
    steps = 0;
    while (Form->PathRightBtn->isEnabled() && steps++ < 20) Form->NavPathScrollRightBtnClick();
    EXPECT_FALSE(Form->PathRightBtn->isEnabled());
    EXPECT_EQ(controls.last()->geometry().right() + 1, view);

    // A path button selects its note.
    controls[2]->click();
    // Control 2 is the second note, as control 1 is a separator. The path then ends at chain[1]:
    // two notes and one separator, three controls.
    Form->ShowNoteTimerTimer();
    ASSERT_NE(Form->FocusedNote(), nullptr);
    EXPECT_EQ(Form->FocusedNote()->idItem(), chain[1]);
    controls = PathButtons();
    EXPECT_EQ(controls.size(), 3);
    EXPECT_FALSE(Form->PathRightBtn->isVisibleTo(Form.get())) << "a short path needs no scrolling";
    EXPECT_FALSE(Form->PathLeftBtn->isVisibleTo(Form.get()));

    // Without the navigation bar the path stays empty.
    Settings::Notes::Navigation = false;
    Form->UpdatePathString();
    EXPECT_TRUE(PathButtons().isEmpty());
}

// A merge that leaves the focused note's chain as it was keeps the strip's
// buttons; one that renames a note of the chain builds it again.
TEST_F(NotesNavigationTest, aMergeKeepsThePathStripUnlessItRenamesANoteOfThePath) {
    const qint64 mid = OpenAtALeafTwoLevelsDown()[1];
    // The later comparison is between pointers, not captions, so a strip rebuilt with the same
    // texts would still fail it.
    const QList<QToolButton*> before = PathButtons();
    ASSERT_EQ(before.size(), 5) << "three notes and two separators";

    TNoteList other(*Program);
    TNote* added = other.AddNew();
    added->SetTitle(QStringLiteral("Elsewhere"));
    added->SetidTree(Tree);
    // The new note is stored and then loaded into a second list, so the merge receives it as read
    // from the database. It has the same notebook as the path's notes but no place in their chain.
    other.Store(false);
    TNoteList result(*Program);
    result.Load(QString::number(added->idItem()));
    Form->MergeRefreshResult(&result, nullptr, 0);
    QApplication::processEvents();
    EXPECT_EQ(PathButtons(), before) << "the same widgets, not built again";

    TNoteList renamed(*Program);
    TNoteList& notes = Form->FView->Notes();
    TNote* note = renamed.AddNew();
    note->Assign(*notes.Get(notes.IndexOfItem(mid)), true);
    note->SetTitle(QStringLiteral("Middle"));
    // The copy is stamped later than the note in the view, as a change made elsewhere would be. It
    // is not stored: the merge gets the new title from the list alone.
    note->SetLastChanged(note->LastChanged() + 0.001);
    Form->MergeRefreshResult(&renamed, nullptr, 0);
    QApplication::processEvents();
    QStringList texts;
    for (QToolButton* button : PathButtons()) texts << button->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Top"), QStringLiteral("\u203A"), QStringLiteral("Middle"),
                                  QStringLiteral("\u203A"), QStringLiteral("Leaf")}));
}

// ---- Status bar ------------------------------------------------------------------------------

TEST_F(NotesNavigationTest, theStatusPanelsShowCountsWordsAndDatesAndGoWhenTheModuleHides) {
    const qint64 a = NewNote(QStringLiteral("Alpha"), Tree, 0, {QStringLiteral("one two three")});
    NewNote(QStringLiteral("Beta"));
    OpenInMain();
    Visit(a);
    // The module adds two panels of its own to the main window's six. They go when it hides and
    // return when it is shown, which the counts 8, 6 and 8 below follow.
    ASSERT_EQ(Main->StatusPanelCount(), 8);
    EXPECT_EQ(Main->StatusPanel(1)->text(), QStringLiteral("Items: 2"));
    EXPECT_EQ(Main->StatusPanel(3)->text(), QStringLiteral("Words: 3"));
    TNote* note = Form->FocusedNote();
    ASSERT_NE(note, nullptr);
    const QString changed = QStringLiteral("Changed: ") + DateTimeToStr(note->LastChanged());
    const QString created = QStringLiteral("Created: ") + DateTimeToStr(note->Created());
    // Despite the name of the index, this panel shows the dates; the word count is in panel 3.
    QLabel* dates = Main->StatusPanel(Main->NotesWordPanelIndex());
    EXPECT_EQ(dates->text(), u' ' + changed);
    struct TCase {
        int Mode;
        QString Text;
    };
    // Mode 0, checked above, gives the changed date and mode 1 the created date. Mode 2 gives both
    // with six spaces between, and so do the values outside the range, 7 and -1, so a damaged
    // setting still yields text.
    const TCase cases[] = {{1, u' ' + created},
                           {2, u' ' + created + QStringLiteral("      ") + changed},
                           {7, u' ' + created + QStringLiteral("      ") + changed},
                           {-1, u' ' + created + QStringLiteral("      ") + changed}};
    for (const TCase& c : cases) {
        Settings::Notes::StatusMode = c.Mode;
        Form->UpdateStatusBar();
        EXPECT_EQ(dates->text(), c.Text) << c.Mode;
        // The width meant for a panel is kept in the property "Width". Qt property names are case
        // sensitive, so this is not the widget's own "width", and the value can be checked without
        // waiting for a layout.
        EXPECT_GT(dates->property("Width").toInt(), 0);
    }
    // The zoom control sits in the bar at the width its parts need.
    QLabel* zoom = Main->StatusPanel(4);
    EXPECT_EQ(Form->RichEditFrame1->ScalePnl->parentWidget(), Main->StatusBar1);
    // Before scaling, slider and percentage together take 203. Without the slider 46 remain, and
    // without both the panel shrinks to 0 and its controls are hidden.
    EXPECT_EQ(zoom->property("Width").toInt(), ScaleByDPI(203));
    Settings::Statusbar::ZoomSliderShow = false;
    Form->UpdateStatusBar();
    EXPECT_EQ(zoom->property("Width").toInt(), ScaleByDPI(46));
    Settings::Statusbar::ZoomShow = false;
    Form->UpdateStatusBar();
    EXPECT_EQ(zoom->property("Width").toInt(), 0);
    EXPECT_FALSE(Form->RichEditFrame1->ScalePnl->isVisibleTo(Main->StatusBar1));

    // Without the word count the word panel is empty and takes no room.
    Settings::Statusbar::WordCountShow = false;
    Settings::Statusbar::CreModDateShow = false;
    Form->UpdateStatusBar();
    EXPECT_TRUE(Main->StatusPanel(3)->text().isEmpty());
    EXPECT_EQ(Main->StatusPanel(3)->property("Width").toInt(), 0);
    EXPECT_TRUE(dates->text().isEmpty());
    EXPECT_EQ(dates->property("Width").toInt(), 0);

    Form->hide();
    EXPECT_EQ(Main->StatusPanelCount(), 6);
    // The zoom controls must leave the main window's status bar with the module, or they would
    // remain there while another module is shown.
    EXPECT_NE(Form->RichEditFrame1->ScalePnl->parentWidget(), Main->StatusBar1);
    // Shown again, the module takes its panels back.
    Form->show();
    // The panels need not be back when show returns, so the test runs the event loop until the
    // count is right.
    EXPECT_TRUE(vexauitest::SpinUntil([&] { return Main->StatusPanelCount() == 8; }, 5000));
    EXPECT_EQ(Form->RichEditFrame1->ScalePnl->parentWidget(), Main->StatusBar1);
}

// ---- Filters panel -------------------------------------------------------------------------

TEST_F(NotesNavigationTest, recentCountsStopAtTwentyFivePrivateNotesAreNotCountedAndEmptyFiltersCanHide) {
    QList<qint64> ids;
    for (int i = 0; i < 30; ++i) ids << NewNote(QStringLiteral("N%1").arg(i));
    Open();
    // Notes 0 to 26 are stamped as viewed, notes 0 and 1 become favourites, and note 1 is also
    // private. That gives 30 notes, 2 favourites, 27 viewed shown as 25, and 30 modified shown as
    // 25. With private notes hidden, note 1 leaves the totals: 29 and 1, while 26 viewed and 29
    // modified still show 25.
    for (int i = 0; i < 27; ++i) SetNoteStamps(ids[i], true, i < 2, i == 1);
    Form->UpdateFilterCounts();
    EXPECT_EQ(FilterRows(), (QStringList{QStringLiteral("0:30"), QStringLiteral("1:2"), QStringLiteral("2:25"),
                                         QStringLiteral("3:25")}));
    HidePrivateInModule[miNotes] = true;
    Form->UpdateFilterCounts();
    EXPECT_EQ(FilterRows(), (QStringList{QStringLiteral("0:29"), QStringLiteral("1:1"), QStringLiteral("2:25"),
                                         QStringLiteral("3:25")}));
    // With automatic hiding a filter without notes goes.
    SetNoteStamps(ids[0], true, false);
    Settings::Notes::FiltersAutoHide = true;
    Form->UpdateFilterCounts();
    EXPECT_EQ(FilterRows(), (QStringList{QStringLiteral("0:29"), QStringLiteral("2:25"), QStringLiteral("3:25")}));
    HidePrivateInModule[miNotes] = false;
    Settings::Notes::FiltersAutoHide = false;
    // Only the low four bits hide filters.
    Settings::Notes::FiltersHidden = 16 | 4;
    Form->UpdateFilterCounts();
    EXPECT_EQ(FilterRows(), (QStringList{QStringLiteral("0:30"), QStringLiteral("1:1"), QStringLiteral("3:25")}));
    // The menu flips the bits; all four hidden switch the panel off.
    Settings::Notes::FiltersHidden = 4;
    Form->FiltersPMPopup();
    const QList<QAction*> entries = Form->FiltersPM->actions();
    EXPECT_TRUE(entries[0]->isChecked());
    EXPECT_FALSE(entries[2]->isChecked());
    // Starting from 4, flipping bits 0, 1 and 3 adds 1, 2 and 8 and gives 15.
    for (int k : {0, 1, 3}) Form->FilterAllMIClick(k);
    EXPECT_EQ(Settings::Notes::FiltersHidden.Get(), 15);
    EXPECT_FALSE(bool(Settings::Notes::Filter));
    EXPECT_FALSE(Form->FilterPan->isVisibleTo(Form.get()));
}

TEST_F(NotesNavigationTest, choosingTheSelectedFilterAgainClearsItAndAFilterRowClearsTheNotebookChoice) {
    const qint64 fav = NewNote(QStringLiteral("Fav"));
    NewNote(QStringLiteral("Plain"));
    Open();
    SetNoteStamps(fav, false, true);
    Form->FilterExecute(1);
    EXPECT_EQ(int(Settings::Notes::FilterType), 1);
    EXPECT_EQ(SelectedFilterRow(), 1);
    EXPECT_EQ(Titles(), QStringList{QStringLiteral("Fav")});
    EXPECT_TRUE(Form->FilterFavoriteAction->isChecked());
    // The same call works as a switch: filter 1 is already active, so it is cleared to -1, and
    // both the panel's selection and the checked command must follow.
    Form->FilterExecute(1);
    EXPECT_EQ(int(Settings::Notes::FilterType), -1);
    EXPECT_EQ(SelectedFilterRow(), -1);
    EXPECT_FALSE(Form->FilterFavoriteAction->isChecked());

    // A filter row taking the focus replaces the notebook.
    QStandardItem* header = Form->FFilterModel->item(0);
    // The row is made current through the selection model, as moving there by keyboard would do,
    // and not through FilterExecute. The list of notes is refilled by a timer, so the test checks
    // that it is running and then calls its handler.
    Form->FilterVT->selectionModel()->setCurrentIndex(header->child(0)->index(), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(int(Settings::Notes::FilterType), 0);
    EXPECT_FALSE(Form->TreesVT->currentIndex().isValid());
    EXPECT_TRUE(Form->ShowNotesTimer->isActive());
    Form->ShowNotesTimerTimer();
    EXPECT_EQ(Titles().size(), 2);
    // The header row never takes the focus; a click on it folds the panel.
    header = Form->FFilterModel->item(0);
    EXPECT_EQ(SelectedFilterRow(), 0) << "the rebuilt panel keeps the filter selected";
    // The attempt to make the header current must leave filter 0 as the current row, so the role
    // still reads 0.
    Form->FilterVT->selectionModel()->setCurrentIndex(header->index(), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(Form->FilterVT->currentIndex().data(Qt::UserRole + 1).toInt(), 0);
    const int open = Form->FilterPan->height();
    Form->FilterVTClick(Form->FFilterModel->item(0)->index());
    EXPECT_FALSE(bool(Settings::Notes::FilterExpanded));
    EXPECT_LT(Form->FilterPan->height(), open);
}

TEST_F(NotesNavigationTest, theFavouriteCommandMarksTheSelectionAndAQuickAddedNoteInTheFavouritesViewIsOne) {
    const qint64 a = NewNote(QStringLiteral("A"));
    Open();
    FocusNote(a);
    EXPECT_TRUE(Form->FavoriteUpdate());
    Form->FavoriteExecute();
    EXPECT_TRUE(Form->FocusedNote()->Favorite());
    EXPECT_EQ(FilterRows().value(1), QStringLiteral("1:1"));
    {
        // A fresh list is loaded from the database, because the form's own note would show the
        // mark even if it had not been stored.
        TNoteList stored(*Program);
        stored.Load(Id(a));
        ASSERT_EQ(stored.Count(), 1);
        EXPECT_TRUE(stored.Get(0)->Favorite());
    }

    Form->FilterExecute(1);
    // The view lists favourites only, so the new note has to get the mark itself or it would be
    // missing from the list it was typed into. It also gets exactly one page in NOTETABS.
    Form->QuickAddNote(QStringLiteral("Idea"));
    ASSERT_NE(Form->FocusedNote(), nullptr);
    EXPECT_EQ(Form->FocusedNote()->Title(), QStringLiteral("Idea"));
    EXPECT_TRUE(Form->FocusedNote()->Favorite());
    EXPECT_EQ(Titles(), (QStringList{QStringLiteral("A"), QStringLiteral("Idea")}));
    const qint64 idea = Form->FocusedNote()->idItem();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTETABS where IDNOTE=%1").arg(idea)), 1);
    EXPECT_EQ(Form->FFocusNoteID == 0 || Form->FFocusNoteID == idea, true);
    // An empty entry adds nothing.
    const qsizetype before = Form->FView->Notes().Count();
    // An entry of spaces alone counts as empty, so the number of notes stays the same.
    Form->QuickAddNote(QStringLiteral("  "));
    EXPECT_EQ(Form->FView->Notes().Count(), before);
}

TEST_F(NotesNavigationTest, theQuickAddRowShowsItsPromptAndAnEntryTypedThereBecomesANote) {
    // The program's rich one-line editor, as the program installs it.
    TTagEditFrame::InstallFactory();
    Open();
    ASSERT_EQ(Form->FAddNewModel->rowCount(), 1);
    EXPECT_EQ(Form->NotesAddNewVTGetText(), QStringLiteral("Click here to add a note"));
    Form->NotesAddNewVTClick();
    // The editor belongs to the row's delegate and exists only while the row is edited, so it is
    // asked for after the click. The cast to the tag editor relies on the factory installed above.
    auto* delegate = dynamic_cast<TVTEditDelegate*>(Form->NotesAddNewVT->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    TVTCustomEditor* editor = delegate->CurrentEditor();
    ASSERT_NE(editor, nullptr);
    auto* tagEditor = dynamic_cast<TVTTagTextEdit*>(editor);
    ASSERT_NE(tagEditor, nullptr);
    EXPECT_EQ(tagEditor->Edit()->x(), ScaleByDPI(20));
    tagEditor->Frame()->SetText(QStringLiteral("Typed"));
    delegate->EndEdit(editor);
    // The note does not have to exist when EndEdit returns, so the test waits for its title to
    // appear in the list before it queries the table.
    ASSERT_TRUE(vexauitest::SpinUntil([&] { return Titles().contains(QStringLiteral("Typed")); }, 5000));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where TITLE='Typed'")), 1);
    // The factory is shared by the whole process; left installed, it would change the editors that
    // later tests get.
    SetTagEditFrameFactory(nullptr);
}

TEST_F(NotesNavigationTest, upFromTheFirstNoteGoesOnInTheQuickAddRowAndKeepsTheNoteShown) {
    TTagEditFrame::InstallFactory();
    const qint64 first = NewNote(QStringLiteral("First"));
    NewNote(QStringLiteral("Second"));
    Open();
    FocusTree(Tree);
    // Row 0 of the notes list is a hidden quick-add node above the first note. Pressing Up on the
    // first note makes it current, which the test does through the selection model.
    const QModelIndex hidden = Form->FNotesModel->index(0, 0);
    ASSERT_TRUE(IsQuickAddNode(NodeMark(hidden)));
    const QModelIndex row = FindNodeByID(Form->NotesVT, first);
    ASSERT_TRUE(row.isValid());
    Form->NotesVT->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    // First must really be shown before the focus moves, or the later check that it stays in the
    // editor would prove nothing.
    Form->ShowNote(true);
    ASSERT_TRUE(Form->RichEditFrame1->FNote);
    Form->NotesVT->selectionModel()->setCurrentIndex(hidden, QItemSelectionModel::ClearAndSelect);
    auto* delegate = dynamic_cast<TVTEditDelegate*>(Form->NotesAddNewVT->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    EXPECT_NE(delegate->CurrentEditor(), nullptr);
    EXPECT_EQ(NodeMark(Form->FAddNewModel->index(0, 0)), int(nkQuickAddEditing));
    // The list loses its selection while the editor frame keeps its note: an empty selection must
    // not blank the page when the user has only moved to the quick-add row.
    EXPECT_TRUE(Form->NotesVT->selectionModel()->selectedRows().isEmpty());
    ASSERT_TRUE(Form->RichEditFrame1->FNote);
    EXPECT_EQ(Form->RichEditFrame1->FNote->idItem(), first);
    // The open editor is closed before its factory is taken away.
    if (TVTCustomEditor* editor = delegate->CurrentEditor()) delegate->EndEdit(editor);
    SetTagEditFrameFactory(nullptr);
}

// ---- Layout, notice bar, toolbar ------------------------------------------------------------

TEST_F(NotesNavigationTest, theLayoutSwitchesFlipTheirBarsAndTheNoticeBarCloses) {
    Open();
    EXPECT_TRUE(Form->NotesNavPnl->isVisibleTo(Form.get()));
    Form->NavigationExecute();
    EXPECT_FALSE(bool(Settings::Notes::Navigation));
    EXPECT_FALSE(Form->NotesNavPnl->isVisibleTo(Form.get()));
    EXPECT_FALSE(Form->NavigationAction->isChecked());
    Form->QuickAddBarExecute();
    EXPECT_FALSE(Form->NotesAddNewPan->isVisibleTo(Form.get()));
    EXPECT_FALSE(Form->QuickAddBarAction->isChecked());
    Form->ShowFilterExecute();
    EXPECT_FALSE(Form->FilterPan->isVisibleTo(Form.get()));
    // The filters panel and the quick-add bar are switched a second time, so both directions of
    // the two commands are checked.
    Form->ShowFilterExecute();
    Form->QuickAddBarExecute();
    EXPECT_TRUE(Form->FilterPan->isVisibleTo(Form.get()));
    EXPECT_TRUE(Form->NotesAddNewPan->isVisibleTo(Form.get()));

    // Hiding private notes is enough to make the view count as customised, which brings up the
    // notice bar.
    HidePrivateInModule[miNotes] = true;
    EXPECT_TRUE(Form->ViewIsCustomized());
    Form->UpdateCustomizedPnl();
    EXPECT_TRUE(Form->CustomizedPnl->isVisibleTo(Form.get()));
    Form->CustHideBtnClick();
    // Closing the notice is remembered as one bit per module, so the notes bit must be set. The
    // view is still customised afterwards; the bit alone keeps the bar hidden.
    EXPECT_TRUE(Settings::Options::HideCustomViewBar.Get() & (1u << miNotes));
    Form->UpdateCustomizedPnl();
    EXPECT_FALSE(Form->CustomizedPnl->isVisibleTo(Form.get()));
    HidePrivateInModule[miNotes] = false;
}

TEST_F(NotesNavigationTest, restoringTheDefaultToolbarLayoutLeavesTheOrderEmpty) {
    Open();
    // The menu offers removal only for items after the add button and its gap.
    QToolBar* bar = Form->TopTB;
    const QList<QAction*> items = bar->actions();
    ASSERT_GT(items.size(), 3);
    Form->CustToolbarPMPopup(bar->actionGeometry(items[1]).center());
    EXPECT_FALSE(Form->RemoveToolbarItemMI->isVisible()) << "the add button stays";
    QAction* later = nullptr;
    // Items 0 and 1 are left out, and separators and invisible actions are skipped, so the popup
    // point falls on a real button. The menu entry then carries that action in its "ToolbarItem"
    // property, which tells what it would remove.
    for (qsizetype i = 2; i < items.size() && !later; ++i)
        if (!IsToolbarSeparator(items[i]) && items[i]->isVisible()) later = items[i];
    ASSERT_NE(later, nullptr);
    Form->CustToolbarPMPopup(bar->actionGeometry(later).center());
    EXPECT_TRUE(Form->RemoveToolbarItemMI->isVisible());
    EXPECT_EQ(Form->RemoveToolbarItemMI->property("ToolbarItem").value<QObject*>(), later);
    // An item taken out of the layout is kept in the order.
    const QString changed = QStringLiteral("-413,-415,-1922,-1923,-1936,-1937,2,-4000,-527,-469,-6042");
    // The hook takes the place of the customising dialog: it changes the toolbar directly and
    // returns true as an accepted dialog would. It refers to the local layout string, so it must
    // not be called after this test.
    TNotesForm::CustomizeToolbarHook = [&](QToolBar* Toolbar, const QString&, bool&) {
        SetToolbarLayout(Toolbar, changed, false, false);
        return true;
    };
    Form->CustToolbarMIClick();
    EXPECT_EQ(QString(Settings::Notes::MainToolbarOrder), GetToolbarLayout(bar, false));
    EXPECT_FALSE(QString(Settings::Notes::MainToolbarOrder).isEmpty());
    // The default layout restored is stored as no setting.
    TNotesForm::CustomizeToolbarHook = [&](QToolBar* Toolbar, const QString& DefOrder, bool& HideText) {
        SetToolbarLayout(Toolbar, DefOrder, false, false);
        // HideText is passed by reference and carries the choice back to the caller, which stores
        // it as its own setting. It is therefore kept even though the order ends up empty.
        HideText = true;
        return true;
    };
    Form->CustomzToolbar();
    EXPECT_TRUE(bool(Settings::Notes::MainToolbarHideText));
    EXPECT_TRUE(QString(Settings::Notes::MainToolbarOrder).isEmpty()) << QString(Settings::Notes::MainToolbarOrder).toStdString();
}

} // namespace
