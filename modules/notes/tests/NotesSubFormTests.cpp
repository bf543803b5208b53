// The notes side list over the embedded database: offscreen widgets in a
// test host, the real refresh thread on its own connection, notes written
// by the fixture's second connection as another user of the database would.
#include "core/db/SQLLog.h"
#include "core/db/schema/Database.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/TreeInfo.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "modules/frames/SyncThr.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/notes/NotesFrm.h"
#include "modules/notes/NotesSubForm.h"
#include "ui/shell/tests/MainWindowUnderTest.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/foundation/widgets/TagEditFrameBase.h"
#include "ui/foundation/widgets/VTEditors.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCursor>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <atomic>
#include <functional>
#include "modules/frames/CalendarDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

namespace vexatest {

// Drives the pane through its own fields and click handlers over a real database file, and checks
// its rows, selection, geometry and stored values. A test writes notes, shows the pane with
// OpenFilled, which waits for the refresh thread's result, then acts and compares the text made by
// Rows. Two connections share the file: DB writes notes and reads results, Program serves as the
// main database. Settings, hooks and the pane's static members outlive a test, so SetUp gives them
// known values before the pane exists, and TearDown resets the settings and hooks after the pane
// is gone.
class NotesSubFormTest : public ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        // Fixes the captions the tests compare literally, such as "Name" in the view button and
        // the quick-add prompt, so no result depends on the language in use.
        SetLangTexts({{179, QStringLiteral("Me")}, {500, QStringLiteral("Click here to add a note")},
                      {405, QStringLiteral("Name")}, {406, QStringLiteral("Last changed")},
                      {2801, QStringLiteral("Created")}, {533, QStringLiteral("Custom order")},
                      {599, QStringLiteral("Sorted as in notes")}, {971, QStringLiteral("Number of sub-notes")},
                      {8843, QStringLiteral("No matching notes")}, {410, QStringLiteral("New note")}});
        Program = std::make_unique<TDatabase>();
        Program->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        // Opens a second connection to the file DB already uses. It becomes the main database
        // before any pane is created, and TearDown withdraws it there before destroying it.
        static_cast<TDB&>(*Program).Open(DatabaseFile());
        SetMainDatabase(Program.get());
        Settings::Notes::SideQuickAdd = true;
        Settings::Notes::ShowSubCount = false;
        Settings::Layout::SubFormNotesShowSearch = true;
        Settings::Layout::SubFormSmallFont = false;
        Settings::Layout::FontSize = 9;
        Settings::Options::SubNotesHideTags = false;
        Settings::Options::DisableTooltips = false;
        HidePrivateInModule[miNotes] = false;
        // 3 is title order. A negative key reverses an arrangement, 0 is the custom order without
        // a direction, and 300 follows the view of the notes module.
        TNotesSubForm::ArrangeBy = 3;
        TNotesSubForm::SavedScrollOffset = 0;
        TNotesSubForm::LastExpandTick = 0;
        // Has to be true before the pane opens: Merged waits for this flag to turn false, so a
        // false one left by an earlier test would let it return before anything was read.
        TNotesSubForm::NotesChanged = true;
        // The shell reads its time from Tick, so tests move the clock by assigning a number
        // instead of sleeping. The lambda holds this fixture's pointer, hence TearDown takes it
        // out again.
        SetShellTickSource([this] { return Tick; });
        Writer = std::make_unique<TNoteList>(*DB);
        Writer->SetDefaultidTree(Tree);
    }
    void TearDown() override {
        // The hook may refer to local variables of the test that has just returned, so it goes
        // before any of the teardown steps that could still run SQL.
        SetSQLStepHookForTesting({});
        // Parks the mouse outside the host, which sits at 300,200, so that no widget of the next
        // test starts out under the pointer.
        QCursor::setPos(0, 0);
        // Destroys the pane along with its host while the main database and the hooks are still in
        // place. Only then are the refresh threads stopped and the connections given up.
        Host.reset();
        ModuleRefresh::StopRefreshThreads();
        SetTagEditFrameFactory(nullptr);
        HideItemHint();
        TNotesSubForm::SelectRecordHook = nullptr;
        TNotesSubForm::OpenLinkHook = nullptr;
        TNotesSubForm::EditItemsHook = nullptr;
        TNotesSubForm::ArrangeBy = 0;
        SetShellTickSource({});
        Settings::Notes::SideQuickAdd.Reset();
        Settings::Notes::ShowSubCount.Reset();
        Settings::Layout::SubFormNotesShowSearch.Reset();
        Settings::Layout::SubFormSmallFont.Reset();
        Settings::Layout::FontSize.Reset();
        Settings::Options::SubNotesHideTags.Reset();
        Settings::Options::DisableTooltips.Reset();
        // Writer works on DB, so it goes before the base class tears its own part down.
        Writer.reset();
        SetMainDatabase(nullptr);
        Program.reset();
        ItemDBTest::TearDown();
    }

    // The text is put into the statement as it stands, so a name must not contain a single quote.
    // It is filled in last, which keeps a percent sign in it from being taken for a placeholder.
    // The access columns hold -1 for yes and 0 for no.
    qint32 NewTree(const QString& name, qint32 account = 1, bool readOnly = false) {
        const qint32 id = qint32(NewItemID(itNoteTree));
        Exec(QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                            "values (%1, %2, -1, %3, '%4')")
                 .arg(id)
                 .arg(account)
                 .arg(readOnly ? 0 : -1)
                 .arg(name));
        return id;
    }
    // A note stored by the other connection.
    qint64 NewNote(const QString& title, qint64 parent = 0, qint32 tree = 0, const QString& tags = QString(),
                   int index = 0) {
        // Zero or empty arguments leave the field as AddNew made it, except that tree 0 means the
        // fixture's own Tree. A parent has to be stored first, because its returned id is what
        // links the child to it.
        TNote* note = Writer->AddNew();
        note->SetTitle(title);
        note->SetidTree(tree ? tree : Tree);
        if (parent) note->SetidParent(parent);
        if (!tags.isEmpty()) note->SetTags(tags);
        if (index) note->SetIndex(index);
        Writer->Store(false);
        return note->idItem();
    }
    // The notebook the pane shows first (the pane's own stored view).
    void StoreCurrentTree(qint64 id) {
        // The last argument picks the pane's own view; the notes module's view is opened with
        // false there. Loading before the change keeps the other stored values as they were. Tests
        // call this before they open the pane, which then starts with that notebook.
        TNoteView view(*DB, false, true);
        view.Load(0);
        view.SetSelectedID(id);
        view.Store();
    }
    // The pane in a host panel, shown, after the first data update.
    void Open(int width = 260, int height = 500) {
        Host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(Host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // Host owns the pane through the Qt parent link, so Pane is a plain pointer that is valid
        // only until Host is reset.
        Pane = new TNotesSubForm(Host.get());
        layout->addWidget(Pane);
        Host->setGeometry(300, 200, width, height);
        Host->show();
        QApplication::setActiveWindow(Host.get());
        Pane->UpdateData();
    }
    // Waits until a refresh result has been merged.
    [[nodiscard]] bool Merged() {
        // Keeps the event loop running while it polls, for 20 seconds at most, so that results
        // meant for the user-interface thread can arrive. A flag that is already false ends the
        // wait at once; callers therefore need it set beforehand.
        return QTest::qWaitFor([] { return !TNotesSubForm::NotesChanged; }, 20000);
    }
    void OpenFilled(int width = 260, int height = 500) {
        Open(width, height);
        // A failed ASSERT leaves only this helper, not the test that called it. The failure is
        // still recorded, and the caller's next lines then run on an unfilled pane.
        ASSERT_TRUE(Merged());
    }
    // The database changed: the pane hears of it and merges the result.
    [[nodiscard]] bool Refreshed() {
        // Raised before the notice is given. Otherwise the wait could end on the cleared flag of
        // the previous refresh and the test would look at old rows.
        TNotesSubForm::NotesChanged = true;
        Pane->NotesSubEventAlert(QStringLiteral("NOTE"));
        return Merged();
    }
    // "  " per level + title; "+" for a quick-add row.
    QStringList Rows() const {
        // Walks the model depth first, parents before their children, so the list also shows
        // nesting: a note one level down reads "  child". A node that is neither a quick-add row
        // nor a note shows as "?" and fails the comparison rather than being left out.
        QStringList out;
        std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int level) {
            for (int r = 0; r < Pane->FNotesModel->rowCount(parent); ++r) {
                const QModelIndex node = Pane->FNotesModel->index(r, 0, parent);
                QString text = QStringLiteral("?");
                if (TNotesSubForm::IsQuickAddNode(node)) text = QStringLiteral("+");
                else if (TNote* note = Pane->NoteOfNode(node)) text = note->Title();
                out << QString(level * 2, u' ') + text;
                walk(node, level + 1);
            }
        };
        walk(QModelIndex(), 0);
        return out;
    }
    QString RowsText() const { return Rows().join(u'|'); }
    QModelIndex Row(qint64 id) const { return FindNodeByID(Pane->NotesVT, id); }
    // A row the tree does not lay out, such as one below a collapsed parent, has an empty
    // rectangle and so a height of 0.
    int RowHeight(qint64 id) const { return Pane->NotesVT->visualRect(Row(id)).height(); }
    // Moves both the current row and the selection, through the selection model and without a
    // mouse event, so the pane's click handling takes no part.
    void Focus(qint64 id) {
        const QModelIndex node = Row(id);
        ASSERT_TRUE(node.isValid()) << id;
        Pane->NotesVT->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect |
                                                                   QItemSelectionModel::Rows);
    }
    // The texts of the chooser menu's entries before its first separator.
    QStringList ChooserEntries() const {
        // Disabled entries get the prefix "# ", which is how tests tell an account heading from a
        // notebook: "# Other" followed by "Shared" is the account and the notebook below it.
        QStringList out;
        for (QAction* entry : Pane->ListsPM->actions()) {
            if (entry->isSeparator()) break;
            out << (entry->isEnabled() ? QString() : QStringLiteral("# ")) + entry->text();
        }
        return out;
    }
    // Unlike ChooserEntries this looks past the separator as well. It returns the first action
    // with exactly that text, or null, which callers have to check.
    QAction* ChooserEntry(const QString& text) const {
        for (QAction* entry : Pane->ListsPM->actions())
            if (entry->text() == text) return entry;
        return nullptr;
    }
    // Reads through DB rather than the main connection, so a value found here has reached the
    // database and is not just held in the pane's memory.
    qint64 Int(const QString& sql) { return DB->ReadFieldAsInt64(sql); }
    // Null while no cell is being edited, or when the delegate or its editor is of another type.
    TVTTagTextEdit* QuickAddEditor() const {
        auto* delegate = dynamic_cast<TVTEditDelegate*>(Pane->NotesAddNewVT->itemDelegate());
        return delegate ? dynamic_cast<TVTTagTextEdit*>(delegate->CurrentEditor()) : nullptr;
    }

    std::unique_ptr<TDatabase> Program;
    std::unique_ptr<TNoteList> Writer;
    std::unique_ptr<QWidget> Host;
    TNotesSubForm* Pane = nullptr;
    // Far enough from the LastExpandTick of 0 set in SetUp that a test's first click is not taken
    // for one that follows an expand.
    quint64 Tick = 100000;
};

// ---- Loading and refresh -----------------------------------------------------------------------

TEST_F(NotesSubFormTest, thePaneAndItsCaptionTakeTheDarkThemeWithoutARestart) {
    OpenFilled();
    ApplyDarkStyle();
    QApplication::processEvents();
    const QColor base = QApplication::palette().color(QPalette::Base);
    // The caption panel is checked beside the pane because it paints a background of its own;
    // either could keep the old colour by itself.
    for (QWidget* w : {static_cast<QWidget*>(Pane), Pane->NotesCaptionPan}) {
        ASSERT_TRUE(w);
        EXPECT_EQ(w->palette().color(w->backgroundRole()), base) << w->objectName().toStdString();
    }
    // The style belongs to the whole application, so without this the tests that follow would run
    // in the dark one.
    ApplyLightStyle();
    QApplication::processEvents();
}

TEST_F(NotesSubFormTest, theTreeStaysEmptyUntilTheFirstRefreshThenFillsAndSelectsTheSavedNote) {
    NewNote(QStringLiteral("Alpha"));
    const qint64 beta = NewNote(QStringLiteral("Beta"));
    {
        TNoteTreeInfoList lists(*DB);
        lists.Load();
        auto* tree = static_cast<TTreeInfo*>(lists.FindItem(Tree));
        ASSERT_NE(tree, nullptr);
        // Beta is the second row in title order, so merely selecting the first row after the load
        // would not pass this test.
        tree->SetSelectedItem(beta);
        lists.Store(false);
    }
    Open();
    // Nothing is read on the user-interface thread: only the hidden quick-add copy.
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("+")});
    EXPECT_EQ(Pane->FView->Notes().Count(), 0);
    ASSERT_TRUE(Merged());
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("+"), QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    ASSERT_NE(Pane->GetFocusedNote(), nullptr);
    EXPECT_EQ(Pane->GetFocusedNote()->idItem(), beta);
    // GetDisplayed gives the ids joined by commas, without the quick-add row. An empty text would
    // also split into one part, so an empty list has to be tested with isEmpty instead.
    EXPECT_EQ(Pane->GetDisplayed().split(u',').size(), 2);
}

// A pane in a hidden host (the side bar shows another pane) starts no
// refresh on its data update; it reads the notes once its host shows.
TEST_F(NotesSubFormTest, aPaneInAHiddenHostReadsTheNotesOnlyWhenItShows) {
    NewNote(QStringLiteral("Alpha"));
    NewNote(QStringLiteral("Beta"));
    Host = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(Host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget(Host.get());
    layout->addWidget(inner);
    auto* innerLayout = new QVBoxLayout(inner);
    Pane = new TNotesSubForm(inner);
    innerLayout->addWidget(Pane);
    inner->hide();
    Host->setGeometry(300, 200, 260, 500);
    Host->show();
    // Gives the pane its own shown state, so that the hidden parent alone keeps it off the screen.
    // That is the situation of a pane whose side bar page is not in front.
    Pane->show();
    ASSERT_FALSE(inner->isVisible());
    // Compared as a difference, so refresh threads that may be alive for other reasons do not
    // matter.
    const int before = ModuleRefresh::TSyncThread::LiveCount();
    Pane->UpdateData();
    EXPECT_EQ(ModuleRefresh::TSyncThread::LiveCount(), before);
    EXPECT_TRUE(TNotesSubForm::NotesChanged);
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("+")});
    // Only the parent is shown and UpdateData is not called again, so the pane has to notice by
    // itself that it became visible.
    inner->show();
    ASSERT_TRUE(Merged());
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("+"), QStringLiteral("Alpha"), QStringLiteral("Beta")}));
}

// Refresh threads made so far, running or gone.
int NotesSubRefreshesStarted() {
    // A thread that ends moves from the live count to the destroyed count, so the sum grows only
    // when a new one is made. Tests compare differences of it.
    return ModuleRefresh::TSyncThread::DestroyedCount() + ModuleRefresh::TSyncThread::LiveCount();
}

// A refresh that finds the pane's notes as the database holds them clears
// the changed flag, so later showings read nothing; a showing with its data
// update starts one refresh; a change noticed while a refresh ran keeps the
// flag for the next showing. An empty database is found current too. (A
// database of its own for each case: a note written while the pane listens
// would bring a notice of its own.)
class NotesSubRefreshTest : public NotesSubFormTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NotesSubRefreshTest, aRefreshThatFindsNothingClearsTheFlagUnlessAChangeCameWhileItRan) {
    const bool withNotes = GetParam();
    if (withNotes) NewNote(QStringLiteral("Alpha"));
    // Waits for the threads to end instead of using Merged, because the last case expects the flag
    // to stay true and Merged would run into its timeout there.
    const auto settled = [] {
        return QTest::qWaitFor([] { return ModuleRefresh::TSyncThread::LiveCount() == 0; }, 20000);
    };
    // The showing and the data update can each ask for a refresh. The counts below demand that
    // together they start no more than one.
    const auto showAgain = [this] {
        Host->hide();
        Host->show();
        Pane->UpdateData();
    };
    int before = NotesSubRefreshesStarted();
    Open();
    ASSERT_TRUE(settled());
    // That the thread is gone does not mean its result has been handled; events still queued for
    // this thread are run before the flag is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(NotesSubRefreshesStarted(), before + 1) << "one refresh for the showing and its data update";
    EXPECT_FALSE(TNotesSubForm::NotesChanged);
    // A notice the pane did not hear leaves the database as the pane has
    // it: the refresh finds nothing, and clears the flag.
    TNotesSubForm::NotesChanged = true;
    // The base for the remaining counts: this showing adds one refresh, the next adds none, and
    // the last adds one more, which gives before + 2 at the end.
    before = NotesSubRefreshesStarted();
    showAgain();
    ASSERT_TRUE(settled());
    QCoreApplication::processEvents();
    EXPECT_EQ(NotesSubRefreshesStarted(), before + 1);
    EXPECT_FALSE(TNotesSubForm::NotesChanged);
    showAgain();
    ASSERT_TRUE(settled());
    QCoreApplication::processEvents();
    EXPECT_EQ(NotesSubRefreshesStarted(), before + 1) << "nothing changed: no refresh";
    EXPECT_EQ(Rows(), withNotes ? (QStringList{QStringLiteral("+"), QStringLiteral("Alpha")})
                                : QStringList{QStringLiteral("+")});
    // The notice comes while the refresh runs.
    TNotesSubForm::NotesChanged = true;
    showAgain();
    // Stands for a notice that arrives after showAgain has started its refresh. The count then
    // differs from the one at the start, and the result must not clear the flag for a change it
    // may not have seen.
    ++TNotesSubForm::NotesChangeCount;
    ASSERT_TRUE(settled());
    QCoreApplication::processEvents();
    EXPECT_EQ(NotesSubRefreshesStarted(), before + 2);
    EXPECT_TRUE(TNotesSubForm::NotesChanged);
}

INSTANTIATE_TEST_SUITE_P(NotesSubForm, NotesSubRefreshTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                             // The test framework accepts only letters, digits and underscores in
                             // such a name, and each parameter needs a different one.
                             return std::string(Info.param ? "withNotes" : "emptyDatabase");
                         });

TEST_F(NotesSubFormTest, theSearchIgnoresBlanksAndCaseKeepsATrailingBlankAndTurnsRedWhenNothingMatches) {
    NewNote(QStringLiteral("abc list"));
    NewNote(QStringLiteral("xABCx"));
    NewNote(QStringLiteral("other"));
    OpenFilled();
    ASSERT_TRUE(Pane->SearchPan->isVisibleTo(Pane));
    // A text of blanks alone counts as no search, so all three notes stay listed.
    Pane->SearchCB->setText(QStringLiteral("   "));
    EXPECT_EQ(Pane->GetDisplayed().split(u',').size(), 3);
    Pane->SearchCB->setText(QStringLiteral("Abc"));
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("+"), QStringLiteral("abc list"), QStringLiteral("xABCx")}));
    EXPECT_NE(Pane->SearchCB->palette().color(QPalette::Text), QColor(Qt::red));
    // The blank at the end is part of the search: "abc " is found in "abc list" but not in
    // "xABCx", which matched "Abc" just before.
    Pane->SearchCB->setText(QStringLiteral("abc "));
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("+"), QStringLiteral("abc list")}));
    Pane->SearchCB->setText(QStringLiteral("nothing like it"));
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("+")});
    EXPECT_EQ(Pane->SearchCB->palette().color(QPalette::Text), QColor(Qt::red));
    // The empty list says so.
    EXPECT_TRUE(Pane->GetDisplayed().isEmpty());
    Pane->SearchCB->clear();
    EXPECT_NE(Pane->SearchCB->palette().color(QPalette::Text), QColor(Qt::red));
    // A hidden search box does not filter.
    Pane->SearchCB->setText(QStringLiteral("other"));
    // Switches the search box off while it still holds "other". With the filter still active only
    // one note would remain instead of three.
    Pane->SearchMIClick();
    EXPECT_FALSE(Pane->SearchPan->isVisibleTo(Pane));
    EXPECT_EQ(Pane->GetDisplayed().split(u',').size(), 3);
}

TEST_F(NotesSubFormTest, aNoteWhoseParentIsFilteredOutShowsAtTheTop) {
    const qint64 parent = NewNote(QStringLiteral("Parent"));
    NewNote(QStringLiteral("child with key"), parent);
    NewNote(QStringLiteral("key holder"));
    OpenFilled();
    // Titles compare without regard to case: by character code "Parent" would come before "key
    // holder", since P is 80 and k is 107.
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("+"), QStringLiteral("key holder"), QStringLiteral("Parent"),
                                   QStringLiteral("  child with key")}));
    // "Parent" does not match and vanishes, so its child moves up a level. By its own title the
    // child would come before "key holder"; that it comes after shows it keeps the place its
    // parent had in the order.
    Pane->SearchCB->setText(QStringLiteral("key"));
    // In title order "key holder" comes before "Parent" and its child.
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("+"), QStringLiteral("key holder"), QStringLiteral("child with key")}));
}

TEST_F(NotesSubFormTest, titleOrderReversesSiblingsOnlyAndTheViewKeepsItsOwnSortField) {
    const qint64 a = NewNote(QStringLiteral("A"));
    NewNote(QStringLiteral("B"));
    NewNote(QStringLiteral("a1"), a);
    NewNote(QStringLiteral("a2"), a);
    OpenFilled();
    // Remembered to show that sorting by another key leaves the view's own fields alone.
    const QStringList sortFields = Pane->FView->SortFields();
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("+"), QStringLiteral("A"), QStringLiteral("  a1"),
                                   QStringLiteral("  a2"), QStringLiteral("B")}));
    // Reversing applies among siblings: B now precedes A and a2 precedes a1, yet both children
    // still follow A. A plain reversal of the whole list would put them above their parent.
    Pane->SetArrangeBy(-3);
    Pane->LoadItems(QString());
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("+"), QStringLiteral("B"), QStringLiteral("A"),
                                   QStringLiteral("  a2"), QStringLiteral("  a1")}));
    // The arrangement is never the pane's stored view.
    EXPECT_EQ(Pane->FView->SortFields(), sortFields);
    // A view marked as modified could be written back on the next save, and the pane's temporary
    // order would then become a stored one.
    EXPECT_FALSE(Pane->FView->Modified());
}

TEST_F(NotesSubFormTest, everyArrangementOrdersTheRowsAsTheViewsTreeSortDoes) {
    const qint32 other = NewTree(QStringLiteral("Other"));
    std::vector<qint64> ids;
    for (int i = 0; i < 40; ++i) {
        // Three levels, repeated titles and positions, notes of another
        // notebook in between.
        qint64 parent = 0;
        // Notes 0 to 7 are roots, 8 to 23 their children and 24 to 39 grandchildren. For example
        // note 30 goes below 8 + 30 % 16 = 22, and note 22 below 22 % 8 = 6. Parents come earlier
        // in ids, so they are already stored.
        if (i >= 8 && i < 24) parent = ids[size_t(i % 8)];
        else if (i >= 24) parent = ids[size_t(8 + i % 16)];
        // Every fifth note is called "Same", eight in all. For the others (i * 7) % 40 differs
        // from note to note, as 7 and 40 share no factor; the factors 13 and 11 do the same for
        // the two stamps set below.
        const QString title = i % 5 == 0 ? QStringLiteral("Same") : QStringLiteral("Note %1").arg((i * 7) % 40);
        ids.push_back(NewNote(title, parent, 0, QString(), (i * 3) % 7));
        if (i % 6 == 0) NewNote(QStringLiteral("Elsewhere %1").arg(i), 0, other);
    }
    // Stamps differ from note to note, so that equal titles and positions
    // are decided by the newest change below them, never by the ids.
    for (int i = 0; i < 40; ++i)
        Exec(QStringLiteral("update NOTES set CREATED=dateadd(%1 minute to timestamp '2020-01-01 00:00'), "
                            "LASTCHANGED=dateadd(%2 minute to timestamp '2021-01-01 00:00') where IDNOTE=%3")
                 .arg((i * 13) % 40)
                 .arg((i * 11) % 40)
                 .arg(ids[size_t(i)]));
    OpenFilled();
    // Part of the id is added because eight titles are equal; without it two swapped notes named
    // "Same" would go unnoticed.
    const auto Label = [](TNote* Note) {
        return QStringLiteral("%1:%2").arg(Note->Title()).arg(Note->idItem() % 1000);
    };
    // Each arrangement is tried in both directions except 0, which has none.
    for (const int key : {3, -3, 0, 2, -2, 4, -4}) {
        SCOPED_TRACE(key);
        Pane->SetArrangeBy(key);
        Pane->LoadItems(QString());
        QStringList shown;
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int r = 0; r < Pane->FNotesModel->rowCount(parent); ++r) {
                const QModelIndex node = Pane->FNotesModel->index(r, 0, parent);
                if (TNote* note = Pane->NoteOfNode(node)) shown << Label(note);
                walk(node);
            }
        };
        walk(QModelIndex());
        // Only the notes of the current notebook, not the seven stored in the other one. It also
        // keeps the comparison below from passing on two empty lists.
        ASSERT_EQ(shown.size(), 40);
        // The view's own tree sort of the whole list.
        const QStringList fields = Pane->FView->SortFields();
        // Borrows the pane's view to produce the expected order. The saved fields are put back and
        // the modified mark is cleared, so that the next key starts from an unchanged view.
        Pane->FView->SetSortField(key);
        Pane->FView->Sort();
        Pane->FView->SetSortFields(fields);
        Pane->FView->SetModified(false);
        QStringList sorted;
        // The view's list holds the notes of both notebooks, so those of the other one are passed
        // over; the order of the rest is what the rows must match.
        for (qsizetype i = 0; i < Pane->FView->Notes().Count(); ++i)
            if (Pane->FView->Notes().Get(i)->idTree() == Tree)
                sorted << Label(Pane->FView->Notes().Get(i));
        EXPECT_EQ(shown.join(u' ').toStdString(), sorted.join(u' ').toStdString());
    }
}

TEST_F(NotesSubFormTest, asInNotesFollowsTheNotesModuleViewAndAnEmptyListSortsByTitle) {
    // Positions and titles disagree on purpose: by position B (1) precedes A (2), by title A
    // precedes B. The row order thus tells which of the two was used.
    NewNote(QStringLiteral("A"), 0, 0, QString(), 2);
    NewNote(QStringLiteral("B"), 0, 0, QString(), 1);
    {
        TNoteView notesView(*DB, false, false);
        notesView.Load(0);
        notesView.SetSortFields({QStringLiteral("0")});
        notesView.Store();
    }
    TNotesSubForm::ArrangeBy = 300;
    OpenFilled();
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("+"), QStringLiteral("B"), QStringLiteral("A")}));
    {
        TNoteView notesView(*DB, false, false);
        notesView.Load(0);
        notesView.SetSortFields({});
        notesView.Store();
    }
    // No refresh takes place between the two loads, so the changed sort fields of the notes module
    // have to take effect through the load alone. With no field left, titles decide.
    Pane->LoadItems(QString());
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("+"), QStringLiteral("A"), QStringLiteral("B")}));
}

TEST_F(NotesSubFormTest, notesDeletedElsewhereLoseTheirRowsWithoutARebuild) {
    const qint64 a = NewNote(QStringLiteral("A"));
    const qint64 b = NewNote(QStringLiteral("B"));
    NewNote(QStringLiteral("C"));
    OpenFilled();
    // Compared again after the merge. An unchanged count shows that the two rows were taken out
    // singly, which leaves scrolling and expansion undisturbed, where a full load would build the
    // tree again.
    const int loads = Pane->FLoadCount;
    DeleteNotes(*DB, QStringLiteral("%1,%2").arg(a).arg(b), true);
    ASSERT_TRUE(Refreshed());
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("+"), QStringLiteral("C")}));
    EXPECT_EQ(Pane->FLoadCount, loads);
    EXPECT_EQ(Pane->FView->Notes().Count(), 1);
}

TEST_F(NotesSubFormTest, aChangeThatKeepsTheOrderRepaintsItsRowAndANewTitleSortsAgain) {
    NewNote(QStringLiteral("A"));
    const qint64 b = NewNote(QStringLiteral("B"));
    NewNote(QStringLiteral("C"));
    OpenFilled();
    const int loads = Pane->FLoadCount;
    // The height of the row without tags, for comparison once a change from outside has given it
    // some.
    const int plain = RowHeight(b);
    {
        TNoteList list(*DB);
        list.Load(QString::number(b));
        ASSERT_EQ(list.Count(), 1);
        list.Get(0)->SetTags(QStringLiteral("a rather long tag name,another long tag name"));
        list.Store(false);
    }
    ASSERT_TRUE(Refreshed());
    EXPECT_EQ(Pane->FLoadCount, loads);
    EXPECT_EQ(Pane->NoteOfNode(Row(b))->TagsRaw().isEmpty(), false);
    // The row needs a second line for its new tags. It has to be measured again even though no
    // load took place, or it would keep its old height and cut them off.
    EXPECT_GT(RowHeight(b), plain);
    // The order stood, so the next load does not sort again.
    const int sorts = Pane->FSortCount;
    Pane->LoadItems(QString());
    EXPECT_EQ(Pane->FSortCount, sorts);
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("+"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    {
        TNoteList list(*DB);
        list.Load(QString::number(b));
        list.Get(0)->SetTitle(QStringLiteral("D"));
        list.Store(false);
    }
    ASSERT_TRUE(Refreshed());
    // Now "B" has become "D" and belongs after "C", so keeping the rows in place would show a
    // wrong order and a load is required. More than one load is allowed.
    EXPECT_GT(Pane->FLoadCount, loads);
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("+"), QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("D")}));
}

TEST_F(NotesSubFormTest, aChangeToOneOfTwoEqualTitlesRebuildsSoThatTheNewestComesFirst) {
    const qint64 first = NewNote(QStringLiteral("Same"));
    const qint64 second = NewNote(QStringLiteral("Same"));
    // The stamps are set directly and before the pane opens, so that the tie between the equal
    // titles has a known outcome: 11:00 is newer than 10:00 and puts the second note first.
    Exec(QStringLiteral("update NOTES set LASTCHANGED=timestamp '2021-01-01 10:00' where IDNOTE=%1").arg(first));
    Exec(QStringLiteral("update NOTES set LASTCHANGED=timestamp '2021-01-01 11:00' where IDNOTE=%1").arg(second));
    OpenFilled();
    // Lists ids because the titles are the same. The quick-add row has no note and is skipped.
    const auto order = [this] {
        QList<qint64> ids;
        for (int r = 0; r < Pane->FNotesModel->rowCount(); ++r)
            if (TNote* note = Pane->NoteOfNode(Pane->FNotesModel->index(r, 0))) ids << note->idItem();
        return ids;
    };
    ASSERT_EQ(order(), (QList<qint64>{second, first}));
    const int loads = Pane->FLoadCount;
    {
        TNoteList list(*DB);
        list.Load(QString::number(first));
        // Storing the tags also renews the time of the last change, which then lies after the
        // fixed 2021 stamps. The title is unchanged, but the note now wins the tie and has to move
        // up.
        list.Get(0)->SetTags(QStringLiteral("fresh"));
        list.Store(false);
    }
    ASSERT_TRUE(Refreshed());
    EXPECT_GT(Pane->FLoadCount, loads);
    EXPECT_EQ(order(), (QList<qint64>{first, second}));
}

TEST_F(NotesSubFormTest, aReloadKeepsTheScrollPositionButAQuickAddCommitCentresTheNewNote) {
    // The numbers are padded to two digits, so title order is number order: "Note 02" comes before
    // "Note 10", and "Note 40a" lands between 40 and 41, far below what 300 pixels show at the
    // top.
    for (int i = 1; i <= 60; ++i) InsertNote(QStringLiteral("Note %1").arg(i, 2, 10, QLatin1Char('0')));
    OpenFilled(260, 300);
    QScrollBar* bar = Pane->NotesVT->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 30);
    bar->setValue(25);
    Pane->LoadItems(QString());
    EXPECT_EQ(bar->value(), 25);
    // Back to the top, so that a value above 0 later can only come from the commit scrolling to
    // the new note.
    bar->setValue(0);
    TNote* blank = Pane->FAddNewList->Get(0);
    // Sets the title on the waiting blank note directly; the commit then takes it from there as if
    // an editor had written it.
    blank->SetTitleHTML(QStringLiteral("Note 40a"));
    Pane->CommitAddNew();
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowsText().contains(QStringLiteral("Note 40a")); }, 5000));
    TNote* focused = Pane->GetFocusedNote();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->Title(), QStringLiteral("Note 40a"));
    EXPECT_GT(bar->value(), 0);
    const QRect row = Pane->NotesVT->visualRect(Pane->NotesVT->currentIndex());
    EXPECT_TRUE(Pane->NotesVT->viewport()->rect().contains(row.center())) << row.top();
    // A new blank note waits in the quick-add row.
    ASSERT_EQ(Pane->FAddNewList->Count(), 1);
    // The committed note must not stay in the quick-add row as well, or the next title typed would
    // overwrite it. The new one has an id of its own and no pending change.
    EXPECT_NE(Pane->FAddNewList->Get(0)->idItem(), focused->idItem());
    EXPECT_FALSE(Pane->FAddNewList->Get(0)->Modified());
    EXPECT_EQ(NodeMark(Pane->FAddNewModel->index(0, 0)), nkQuickAdd);
    EXPECT_EQ(Int(QStringLiteral("select IDNOTETREE from NOTES where TITLE='Note 40a'")), Tree);
}

TEST_F(NotesSubFormTest, anEmptyDatabaseGetsOneNotebook) {
    Exec(QStringLiteral("delete from NOTETREEEDITVIEW"));
    // Makes sure that deleting through the view really emptied the table beneath it; otherwise the
    // count of 1 after opening would prove nothing.
    ASSERT_EQ(Int(QStringLiteral("select count(*) from NOTETREES")), 0);
    // Opened without waiting for a merge: the notebook has to exist as soon as the first data
    // update returns.
    Open();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTETREES")), 1);
    ASSERT_NE(Pane->GetCurrentTree(), nullptr);
    EXPECT_EQ(Pane->GetCurrentTreeID(),
              qint32(Int(QStringLiteral("select first 1 IDNOTETREE from NOTETREES"))));
}

TEST_F(NotesSubFormTest, loadingAsksTheMainConnectionNothing) {
    const qint64 a = NewNote(QStringLiteral("A"));
    NewNote(QStringLiteral("a1"), a);
    NewNote(QStringLiteral("B"), 0, 0, QStringLiteral("tag"));
    OpenFilled();
    // Atomic because the hook may also be called from a refresh thread, which runs its statements
    // on a connection of its own.
    std::atomic<int> statements{0};
    SetSQLStepHookForTesting([&](const QString& Line) {
        if (Line.contains(QStringLiteral("Prep ")) || Line.contains(QStringLiteral("Open ")) ||
            Line.contains(QStringLiteral("Exec ")))
            ++statements;
    });
    Pane->LoadItems(QString());
    // A different order is included because sorting again is where a load would be tempted to
    // query for missing values.
    Pane->SetArrangeBy(-2);
    Pane->LoadItems(QString());
    // Taken out before the count is read and before the local variables it refers to go out of
    // scope.
    SetSQLStepHookForTesting({});
    EXPECT_EQ(statements.load(), 0);
    EXPECT_EQ(Pane->GetDisplayed().split(u',').size(), 3);
}

TEST_F(NotesSubFormTest, aStoredNotebookThatIsGoneFallsBackToTheFirstWritableOne) {
    const qint32 locked = NewTree(QStringLiteral("Locked"), 1, true);
    NewNote(QStringLiteral("In work"));
    // An id that no notebook has. The read-only notebook is there as a wrong choice, since the
    // fallback has to pass over it to find one that takes new notes.
    StoreCurrentTree(987654321);
    OpenFilled();
    EXPECT_EQ(Pane->GetCurrentTreeID(), Tree);
    EXPECT_NE(Pane->GetCurrentTreeID(), locked);
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("+"), QStringLiteral("In work")}));
}

TEST_F(NotesSubFormTest, aFontSizeOutOfRangeTakesTheDefault) {
    // 100 is not accepted as a size. The pane must then use what ValidFontSize gives for 0, which
    // depends on the screen's resolution, so the expected value is calculated rather than written
    // down.
    Settings::Layout::FontSize = 100;
    Open();
    const QScreen* screen = Pane->screen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    EXPECT_EQ(Pane->NotesVT->font().pointSize(), TMainForm::ValidFontSize(0, dpi));
    Settings::Layout::FontSize = 12;
    Pane->UpdateData();
    EXPECT_EQ(Pane->NotesVT->font().pointSize(), 12);
    EXPECT_EQ(Pane->NotesAddNewVT->font().pointSize(), 12);
    Settings::Layout::SubFormSmallFont = true;
    Pane->UpdateData();
    // With the small font a size of 12 becomes 10.
    EXPECT_EQ(Pane->NotesVT->font().pointSize(), 10);
}

TEST_F(NotesSubFormTest, savingRemembersTheFocusedNoteOfItsNotebook) {
    NewNote(QStringLiteral("A"));
    const qint64 b = NewNote(QStringLiteral("B"));
    OpenFilled();
    Focus(b);
    Pane->SaveData();
    EXPECT_EQ(Int(QStringLiteral("select SelectedNote from NoteTreeUserDataView where idNoteTree=%1").arg(Tree)), b);
    // Clears the current row along with the selection. GetSelection(false) can still name the last
    // focused note, while GetSelection(true) reports only what is selected now.
    Pane->NotesVT->selectionModel()->clear();
    EXPECT_EQ(Pane->GetSelection(false), QString::number(b));
    EXPECT_TRUE(Pane->GetSelection(true).isEmpty());
}

// ---- Notebook chooser and view menu ---------------------------------------------------------------

TEST_F(NotesSubFormTest, aLongNotebookNameLeavesTheViewButtonItsDots) {
    NewNote(QStringLiteral("A"));
    OpenFilled();
    // Painting the button at once makes sure the caption read next belongs to the current notebook
    // name. The same is done again after the name has changed.
    Pane->ListsPB->grab();
    EXPECT_EQ(Pane->NoteViewCaption(), QStringLiteral("Name \u2191  \u2807"));
    Exec(QStringLiteral("update NOTETREEEDITVIEW set NAME='A notebook with a really very long name indeed' "
                        "where IDNOTETREE=%1")
             .arg(Tree));
    // The name was changed by SQL behind the pane's back, so the notebook list has to be read
    // again before the long name can take the view button's room.
    Pane->ReloadTrees();
    Pane->ListsPB->grab();
    EXPECT_EQ(Pane->NoteViewCaption(), QStringLiteral("\u2807"));
    // The button fits its caption at the right end of the strip, left of
    // the side bar's close button.
    EXPECT_EQ(Pane->NoteViewPB->geometry().right(), Pane->CaptionRight() - 1);
    EXPECT_FALSE(Pane->NoteViewPB->geometry().intersects(SideBarCloseButtonRect(*Pane)));
}

// The header's controls and the quick-add prompt at the side bar's
// narrowest width, its usual one and a wide one, with a short and a long
// notebook name: the chooser, the view-menu button and the close button's
// corner do not overlap and lie inside the pane, and a text that does not
// fit its room shows shortened with an ellipsis.
TEST_F(NotesSubFormTest, theHeaderKeepsClearOfTheCloseButtonAndItsTextsFitOrAreShortened) {
    const QString ellipsis(QChar(0x2026));
    NewNote(QStringLiteral("A"));
    OpenFilled(ScaleByDPI(123));
    for (const QString& name : {QStringLiteral("List 1"), QStringLiteral("A notebook with a really very long name")}) {
        Exec(QStringLiteral("update NOTETREEEDITVIEW set NAME='%1' where IDNOTETREE=%2").arg(name).arg(Tree));
        Pane->ReloadTrees();
        for (const int width : {ScaleByDPI(123), ScaleByDPI(200), ScaleByDPI(400)}) {
            SCOPED_TRACE(QStringLiteral("%1 wide, %2").arg(width).arg(name).toStdString());
            // The new size reaches the children only when the layout events run, and the texts are
            // shortened when painting. Both have to happen before geometry and captions are
            // compared.
            Host->resize(width, 500);
            QCoreApplication::processEvents();
            Pane->NotesCaptionPan->grab();
            // Had a minimum size kept the pane wider, the checks below would pass without testing
            // the narrow case.
            ASSERT_EQ(Pane->width(), width);
            // The controls have different parents, so their positions are converted to the pane's
            // coordinates before they are compared with each other.
            const auto inPane = [this](QWidget* Widget) {
                return QRect(Widget->parentWidget()->mapTo(Pane, Widget->pos()), Widget->size());
            };
            const QRect close = SideBarCloseButtonRect(*Pane);
            const QRect lists = inPane(Pane->ListsPB);
            const QRect view = inPane(Pane->NoteViewPB);
            const QRect quickAdd = inPane(Pane->NotesAddNewVT);
            EXPECT_TRUE(Pane->rect().contains(close));
            for (const QRect& r : {lists, view, quickAdd}) {
                EXPECT_TRUE(Pane->rect().contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
                EXPECT_FALSE(r.intersects(close)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
            }
            EXPECT_FALSE(lists.intersects(view));
            // The view-menu button shows its whole caption, the dots at least.
            const QFontMetrics viewMetrics(Pane->NoteViewPB->font(), Pane->NoteViewPB);
            EXPECT_LE(viewMetrics.horizontalAdvance(Pane->NoteViewCaption()), view.width());
            EXPECT_TRUE(Pane->NoteViewCaption().endsWith(QChar(0x2807)));
            // The notebook's name: whole, or shortened to the chooser's room.
            const QString shown = Pane->ListsPBText();
            const QFontMetrics listsMetrics(Pane->ListsPBFont(), Pane->ListsPB);
            // The text has to fit with 14 scaled pixels of the chooser left over.
            EXPECT_LE(ScaleByDPI(14) + listsMetrics.horizontalAdvance(shown), lists.width());
            // Accepts the full name or a real beginning of it: chopped(1) drops the ellipsis, and
            // "A note" from "A note…" must be how the name starts. A text shortened in the middle
            // would fail.
            EXPECT_TRUE(shown == name || (shown.endsWith(ellipsis) && name.startsWith(shown.chopped(1)))) << shown.toStdString();
            // Applies to "List 1" only. Without it a chooser that shortened every name would pass
            // the check above.
            if (width >= ScaleByDPI(200) && name.size() < 10)
                EXPECT_EQ(shown.toStdString(), name.toStdString()) << "room enough for a short name";
            // The prompt of the quick-add row: one line in its text room.
            const QModelIndex row = Pane->FAddNewModel->index(0, 0);
            ASSERT_TRUE(TNotesSubForm::IsQuickAddNode(row));
            const QRect text = Pane->GetTextRect(row, Pane->NotesAddNewVT);
            // The text rectangle is relative to the tree's viewport and has to be moved into the
            // pane's coordinates first.
            const QRect textInPane(Pane->NotesAddNewVT->viewport()->mapTo(Pane, text.topLeft()), text.size());
            EXPECT_TRUE(Pane->rect().contains(textInPane));
            const QString prompt = Pane->QuickAddPrompt(text.width());
            EXPECT_LE(QFontMetrics(Pane->NotesAddNewVT->font(), Pane->NotesAddNewVT).horizontalAdvance(prompt),
                      text.width());
            const QString full = QStringLiteral("Click here to add a note");
            EXPECT_TRUE(prompt == full || (prompt.endsWith(ellipsis) && full.startsWith(prompt.chopped(1)))) << prompt.toStdString();
            if (width >= ScaleByDPI(400)) EXPECT_EQ(prompt, full);
        }
    }
}

TEST_F(NotesSubFormTest, accountsHeadOnlyTheNotebooksListedAndAReadOnlyOneOnlyWhileCurrent) {
    Exec(QStringLiteral("insert into ACCOUNTS (IDACCOUNT, NAME, LASTCHANGED) values (7, 'Cloud', current_timestamp)"));
    Exec(QStringLiteral("insert into ACCOUNTS (IDACCOUNT, NAME, LASTCHANGED) values (8, 'Other', current_timestamp)"));
    // Account 7 has nothing but this read-only notebook, while account 8 gets a writable one, so
    // the first heading must be missing and the second present.
    const qint32 remote = NewTree(QStringLiteral("Remote"), 7, true);
    NewTree(QStringLiteral("Shared"), 8);
    NewNote(QStringLiteral("A"));
    OpenFilled();
    QStringList entries = ChooserEntries();
    EXPECT_FALSE(entries.contains(QStringLiteral("# Cloud"))) << entries.join(u'|').toStdString();
    EXPECT_FALSE(entries.contains(QStringLiteral("Remote")));
    const qsizetype other = entries.indexOf(QStringLiteral("# Other"));
    ASSERT_GE(other, 0) << entries.join(u'|').toStdString();
    EXPECT_EQ(entries.value(other + 1), QStringLiteral("Shared"));
    // Current, the read-only notebook is listed under its account.
    Pane->FView->SetSelectedID(remote);
    // The selection was changed in memory only; reading the notebooks again makes it current and
    // rebuilds the chooser entries from it.
    Pane->ReloadTrees();
    entries = ChooserEntries();
    const qsizetype cloud = entries.indexOf(QStringLiteral("# Cloud"));
    ASSERT_GE(cloud, 0) << entries.join(u'|').toStdString();
    EXPECT_EQ(entries.value(cloud + 1), QStringLiteral("Remote"));
    EXPECT_TRUE(Pane->IsCurrentTreeReadOnly());
    // The read-only notebook is shown, but new notes are directed to the writable one. The
    // quick-add row depends on this difference.
    EXPECT_EQ(Pane->GetTargetTreeID(), Tree);
    // Choosing another notebook shows its notes and drops the read-only one.
    QAction* work = ChooserEntry(QStringLiteral("Work"));
    ASSERT_NE(work, nullptr);
    Pane->ListMIClick(work);
    EXPECT_EQ(Pane->GetCurrentTreeID(), Tree);
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("+"), QStringLiteral("A")}));
    // Opens the chooser as a user would and closes it right away, so the entries read next are
    // those of a fresh opening, after the read-only notebook ceased to be current.
    Pane->ListsPBClick();
    Pane->ListsPM->hide();
    EXPECT_FALSE(ChooserEntries().contains(QStringLiteral("Remote")));
}

TEST_F(NotesSubFormTest, theSortArrowFlipsOnTheSecondClickOfAnArrangement) {
    NewNote(QStringLiteral("A"));
    NewNote(QStringLiteral("B"));
    // Starts from another arrangement, because a click on the active one reverses it: the first
    // click then gives 3 and only the second gives -3.
    TNotesSubForm::ArrangeBy = 2;
    OpenFilled();
    QAction* byTitle = Pane->ArrangeItems[0];
    Pane->ArrangeMIClick(byTitle);
    EXPECT_EQ(TNotesSubForm::ArrangeBy, 3);
    EXPECT_TRUE(Pane->NoteViewCaption().startsWith(QStringLiteral("Name \u2191")));
    // The check mark and the arrow of the entries are read after the menu's popup handler has run,
    // which brings them in line with the current arrangement.
    Pane->ViewModePMPopup();
    EXPECT_TRUE(byTitle->isChecked());
    EXPECT_EQ(byTitle->text(), QStringLiteral("Name \u2191"));
    Pane->ArrangeMIClick(byTitle);
    EXPECT_EQ(TNotesSubForm::ArrangeBy, -3);
    EXPECT_TRUE(Pane->NoteViewCaption().startsWith(QStringLiteral("Name \u2193")));
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("+"), QStringLiteral("B"), QStringLiteral("A")}));
    Pane->ViewModePMPopup();
    EXPECT_EQ(byTitle->text(), QStringLiteral("Name \u2193"));
    // Custom order has no direction.
    Pane->ArrangeMIClick(Pane->ArrCustomMI);
    EXPECT_EQ(TNotesSubForm::ArrangeBy, 0);
    // A second click on the custom order keeps the key at 0, since zero has no negative to flip
    // to.
    Pane->ArrangeMIClick(Pane->ArrCustomMI);
    EXPECT_EQ(TNotesSubForm::ArrangeBy, 0);
    EXPECT_TRUE(Pane->NoteViewCaption().startsWith(QStringLiteral("Custom order")));
}

TEST_F(NotesSubFormTest, aCancelledNewNotebookLeavesNothingAndAnAcceptedOneBecomesCurrent) {
    NewNote(QStringLiteral("A"));
    OpenFilled();
    const qsizetype lists = Pane->FLists->Count();
    const qint64 stored = Int(QStringLiteral("select count(*) from NOTETREES"));
    // Has to be set up before the click: the dialog is modal, so ListAddMIClick returns only after
    // this handler has closed it. The returned flag tells whether the dialog appeared at all.
    auto asked = vexauitest::Once<TCalendarDialog>([](TCalendarDialog* Dialog) {
        Dialog->NameEd->setText(QStringLiteral("Never"));
        Dialog->CancelBtn->click();
    });
    Pane->ListAddMIClick();
    EXPECT_TRUE(*asked);
    // The list in memory is checked as well as the table, because a new notebook could be added
    // there before the dialog is answered and then be left behind.
    EXPECT_EQ(Pane->FLists->Count(), lists);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTETREES")), stored);
    EXPECT_EQ(Pane->GetCurrentTreeID(), Tree);
    asked = vexauitest::Once<TCalendarDialog>([](TCalendarDialog* Dialog) {
        Dialog->NameEd->setText(QStringLiteral("Fresh"));
        Dialog->OKBtn->click();
    });
    Pane->ListAddMIClick();
    EXPECT_TRUE(*asked);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTETREES")), stored + 1);
    ASSERT_NE(Pane->GetCurrentTree(), nullptr);
    EXPECT_EQ(Pane->GetCurrentTree()->GetName(), QStringLiteral("Fresh"));
    // The new notebook holds no notes, so seeing only the quick-add row shows that the pane has
    // switched to it and no longer lists "A".
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("+")});
}

// ---- Rows -------------------------------------------------------------------------------------------

TEST_F(NotesSubFormTest, tagsTakeALineOfTheirOwnWhenTheyDoNotFitOrTheTitleWraps) {
    // The leading letters fix the row order, which matters because the first row is measured
    // differently from the rest.
    const qint64 first = NewNote(QStringLiteral("A first"));
    const qint64 plain = NewNote(QStringLiteral("B plain"));
    const qint64 fits = NewNote(QStringLiteral("C fits"), 0, 0, QStringLiteral("x"));
    const qint64 crowded = NewNote(QStringLiteral("D crowded"), 0, 0,
                                   QStringLiteral("a rather long tag name,another long tag name"));
    const qint64 wrapped = NewNote(QStringLiteral("E wrapped title that needs more than one line in this narrow pane"));
    const qint64 wrappedTags = NewNote(
        QStringLiteral("F wrapped title that needs more than one line in this narrow pane"), 0, 0,
        QStringLiteral("x"));
    OpenFilled(220);
    // Taken from the second row, as the first includes the extra pixels and would make each
    // comparison below off by two.
    const int line = RowHeight(plain);
    EXPECT_EQ(line, Pane->FDefaultNodeHeight);
    // The first row is 2 px higher than the others.
    EXPECT_EQ(RowHeight(first), line + 2);
    // The text begins 2 pixels lower in the first row, so the extra height lies above the text and
    // not below it.
    EXPECT_EQ(Pane->GetTextRect(Row(first), Pane->NotesVT).top() - Pane->NotesVT->visualRect(Row(first)).top(),
              Pane->GetTextRect(Row(plain), Pane->NotesVT).top() - Pane->NotesVT->visualRect(Row(plain)).top() + 2);
    EXPECT_EQ(RowHeight(fits), line);
    EXPECT_GT(RowHeight(crowded), line);
    EXPECT_GT(RowHeight(wrapped), line + 2);
    // The single tag "x" fits beside the short title of "C fits" but still takes a line of its own
    // here, because a wrapped title leaves no common line to share.
    EXPECT_GT(RowHeight(wrappedTags), RowHeight(wrapped));
    // Hidden tags give the rows back their height.
    Pane->ShowTagsMIClick();
    EXPECT_EQ(RowHeight(crowded), line);
    EXPECT_EQ(RowHeight(wrappedTags), RowHeight(wrapped));
    Pane->ShowTagsMIClick();
    EXPECT_GT(RowHeight(crowded), line);
    // The rows paint without failing.
    EXPECT_FALSE(Pane->NotesVT->viewport()->grab().isNull());
}

TEST_F(NotesSubFormTest, quickAddInAReadOnlyNotebookLandsInTheWritableOneAndABlankTitleMakesNothing) {
    // Supplies the frame the title editor is built from. Tests that look into the editor need it;
    // TearDown removes it again.
    TTagEditFrame::InstallFactory();
    const qint32 locked = NewTree(QStringLiteral("Locked"), 1, true);
    NewNote(QStringLiteral("Elsewhere"));
    StoreCurrentTree(locked);
    OpenFilled();
    ASSERT_EQ(Pane->GetCurrentTreeID(), locked);
    ASSERT_TRUE(Pane->NotesAddNewVT->isVisibleTo(Pane));
    const QModelIndex row = Pane->FAddNewModel->index(0, 0);
    ASSERT_TRUE(row.isValid());
    // Sent to the viewport, which is where an item view receives its mouse events; the view itself
    // would not react.
    QTest::mouseClick(Pane->NotesAddNewVT->viewport(), Qt::LeftButton, {},
                      Pane->NotesAddNewVT->visualRect(row).center());
    EXPECT_EQ(NodeMark(row), nkQuickAddEditing);
    TVTTagTextEdit* editor = QuickAddEditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor->Frame()->RichViewEdit(), QStringLiteral("Fresh idea"));
    // Return commits the title. The note is stored some time afterwards, so the test waits for the
    // row in the database instead of reading it directly.
    QTest::keyClick(editor->Frame()->RichViewEdit(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Int(QStringLiteral("select count(*) from NOTES where TITLE='Fresh idea'")) == 1; }, 5000));
    EXPECT_EQ(Int(QStringLiteral("select IDNOTETREE from NOTES where TITLE='Fresh idea'")), Tree);
    EXPECT_EQ(Pane->GetCurrentTreeID(), locked);
    // Lets the work that follows the commit finish, such as putting a new blank note into the row,
    // before the notes are counted and that row is used again.
    QTest::qWait(50);
    // A blank title stores nothing and the row rests again.
    const qint64 notes = Int(QStringLiteral("select count(*) from NOTES"));
    ASSERT_GT(Pane->FAddNewModel->rowCount(), 0);
    const QModelIndex again = Pane->FAddNewModel->index(0, 0);
    // Puts the row into its editing state by hand, so that finding it at rest in the end shows the
    // commit has reset it, even though it stored nothing.
    Pane->FAddNewModel->setData(again, nkQuickAddEditing, NodeMarkRole);
    Pane->FAddNewList->Get(0)->SetTitleHTML(QStringLiteral("   "));
    Pane->CommitAddNew();
    QTest::qWait(50);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES")), notes);
    EXPECT_EQ(NodeMark(Pane->FAddNewModel->index(0, 0)), nkQuickAdd);
}

TEST_F(NotesSubFormTest, clickingANoteStoresAPendingQuickAddTitle) {
    const qint64 a = NewNote(QStringLiteral("A"));
    OpenFilled();
    // The title is pending without an open editor, so the click on "A" itself has to cause the
    // commit. Afterwards the new note has the focus, not the one clicked.
    Pane->FAddNewList->Get(0)->SetTitleHTML(QStringLiteral("Pending"));
    QTest::mouseClick(Pane->NotesVT->viewport(), Qt::LeftButton, {}, Pane->NotesVT->visualRect(Row(a)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowsText().contains(QStringLiteral("Pending")); }, 5000));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where TITLE='Pending' and IDNOTETREE=%1").arg(Tree)), 1);
    ASSERT_NE(Pane->GetFocusedNote(), nullptr);
    EXPECT_EQ(Pane->GetFocusedNote()->Title(), QStringLiteral("Pending"));
}

TEST_F(NotesSubFormTest, upFromTheFirstNoteEntersTheQuickAddRowAndDownLeavesIt) {
    TTagEditFrame::InstallFactory();
    const qint64 a = NewNote(QStringLiteral("A"));
    NewNote(QStringLiteral("B"));
    OpenFilled();
    // The list has to own the keyboard focus first, otherwise the Up key would not be that of a
    // user moving out of it.
    Pane->NotesVT->setFocus();
    Focus(a);
    QTest::keyClick(Pane->NotesVT, Qt::Key_Up);
    EXPECT_TRUE(Pane->NotesAddNewVT->Editing());
    EXPECT_EQ(NodeMark(Pane->FAddNewModel->index(0, 0)), nkQuickAddEditing);
    // Only one of the two trees may show a selected row; while the quick-add row is edited, the
    // list gives its selection up.
    EXPECT_TRUE(Pane->NotesVT->selectionModel()->selectedRows().isEmpty());
    TVTTagTextEdit* editor = QuickAddEditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor->Frame()->RichViewEdit(), Qt::Key_Escape);
    // Closing the editor is completed by queued events, so they get a moment before the state is
    // checked.
    QTest::qWait(20);
    ASSERT_FALSE(Pane->NotesAddNewVT->Editing());
    EXPECT_EQ(NodeMark(Pane->FAddNewModel->index(0, 0)), nkQuickAdd);
    // Escape ended the editing; the row is made current again so that the Down key leaves from it.
    Pane->NotesAddNewVT->setCurrentIndex(Pane->FAddNewModel->index(0, 0));
    QTest::keyClick(Pane->NotesAddNewVT, Qt::Key_Down);
    ASSERT_NE(Pane->GetFocusedNote(), nullptr);
    EXPECT_EQ(Pane->GetFocusedNote()->idItem(), a);
    EXPECT_EQ(Pane->GetSelection(false), QString::number(a));
    // The list's own focus leaves the quick-add row without a focused row.
    EXPECT_FALSE(Pane->NotesAddNewVT->currentIndex().isValid());
}

TEST_F(NotesSubFormTest, aTitleEditedInPlaceIsStoredAndSortedIn) {
    TTagEditFrame::InstallFactory();
    const qint64 a = NewNote(QStringLiteral("A"));
    NewNote(QStringLiteral("B"));
    OpenFilled();
    Focus(a);
    // Asks the pane whether this row may be edited. EditorNewData then hands over the text as the
    // editor would do on closing, for the note focused above.
    ASSERT_TRUE(Pane->NotesVTEditing(Pane->NotesVT, Row(a)));
    Pane->EditorNewData(Pane->NotesVT, QStringLiteral("C"));
    // Row 0 is the quick-add row and row 1 now "B", so the renamed note is expected at 2. While
    // rows are missing, value returns an empty text instead of failing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows().value(2) == QStringLiteral("C"); }, 5000)) << RowsText().toStdString();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where TITLE='C' and IDNOTE=%1").arg(a)), 1);
}

TEST_F(NotesSubFormTest, aCollapseIsStoredAndADoubleClickRightAfterItDoesNothing) {
    const qint64 parent = NewNote(QStringLiteral("Parent"));
    NewNote(QStringLiteral("Child"), parent);
    OpenFilled();
    ASSERT_TRUE(Pane->NotesVT->isExpanded(Row(parent)));
    Tick = 500000;
    Pane->NotesVT->setExpanded(Row(parent), false);
    EXPECT_EQ(TNotesSubForm::LastExpandTick, 500000u);
    // The collapse is written immediately, without SaveData being called.
    EXPECT_EQ(Int(QStringLiteral("select Expanded from NoteUserDataView where idNote=%1").arg(parent)), 0);
    QStringList edited;
    TNotesSubForm::EditItemsHook = [&](const QString& IDs, TUndoStack*) { edited << IDs; };
    Focus(parent);
    // 600 after the collapse at 500000 the double click is dropped; at 501700, 1700 after it, it
    // is accepted. The guard keeps clicks on the expand arrow from opening the note as well.
    Tick = 500600;
    QTest::mouseDClick(Pane->NotesVT->viewport(), Qt::LeftButton, {},
                       Pane->NotesVT->visualRect(Row(parent)).center());
    // Ignored: the guard's stamp stays the expand's, nothing opens.
    EXPECT_EQ(TNotesSubForm::LastExpandTick, 500000u);
    EXPECT_TRUE(edited.isEmpty());
    // A second later the note opens.
    Tick = 501700;
    QTest::mouseDClick(Pane->NotesVT->viewport(), Qt::LeftButton, {},
                       Pane->NotesVT->visualRect(Row(parent)).center());
    // An accepted double click renews the stamp too, so what follows right after it is held off in
    // the same way.
    EXPECT_EQ(TNotesSubForm::LastExpandTick, 501700u);
    EXPECT_EQ(edited, QStringList{QString::number(parent)});
    TNotesSubForm::EditItemsHook = nullptr;
    Tick = 500000;
    // Set by hand to the current tick, which is the state directly after an expand without
    // changing the tree again.
    TNotesSubForm::LastExpandTick = 500000;
    // A click right after an expand does not act either.
    bool opened = false;
    TNotesSubForm::OpenLinkHook = [&](const QString&) { return opened = true; };
    Pane->NotesVTClick(Pane->NotesVT, Pane->NotesVT->visualRect(Row(parent)).center(), Qt::AltModifier);
    EXPECT_EQ(Pane->GetFocusedNote() == nullptr || Pane->GetFocusedNote()->idItem() == parent, true);
    EXPECT_FALSE(opened);
}

TEST_F(NotesSubFormTest, altClickShowsTheNoteInTheNotesModule) {
    NewNote(QStringLiteral("A"));
    const qint64 b = NewNote(QStringLiteral("B"));
    OpenFilled();
    QList<qint64> shown;
    // Takes the place of showing the note in the module, so the test only records which id was
    // asked for.
    TNotesSubForm::SelectRecordHook = [&](qint64 ID) { shown << ID; };
    QTest::mouseClick(Pane->NotesVT->viewport(), Qt::LeftButton, Qt::AltModifier,
                      Pane->NotesVT->visualRect(Row(b)).center());
    EXPECT_EQ(shown, QList<qint64>{b});
    ASSERT_NE(Pane->GetFocusedNote(), nullptr);
    EXPECT_EQ(Pane->GetFocusedNote()->idItem(), b);
    EXPECT_EQ(Pane->GetSelection(false), QString::number(b));
    // A plain click selects only.
    QTest::mouseClick(Pane->NotesVT->viewport(), Qt::LeftButton, {}, Pane->NotesVT->visualRect(Row(b)).center());
    // Still one entry, the one from the click with Alt.
    EXPECT_EQ(shown.size(), 1);
}

TEST_F(NotesSubFormTest, aLinkInATitleOpensOnClick) {
    TNote* note = Writer->AddNew();
    note->SetTitleHTML(QStringLiteral("<a href=\"https://example.org/x\">link</a>"));
    note->SetidTree(Tree);
    Writer->Store(false);
    const qint64 id = note->idItem();
    OpenFilled();
    QString opened;
    TNotesSubForm::OpenLinkHook = [&](const QString& Link) {
        opened = Link;
        return true;
    };
    const QRect text = Pane->GetTextRect(Row(id), Pane->NotesVT);
    QPoint at;
    // Looks for the link pixel by pixel along the middle of the text, since its position depends
    // on the font. The point is then moved 2 pixels to the right to lie inside the link and not on
    // its edge. If none is found it stays null and the check below fails.
    for (int x = text.left(); x < text.right() && at.isNull(); ++x)
        if (!Pane->TitleLinkAt(Row(id), QPoint(x, text.center().y())).isEmpty()) at = QPoint(x + 2, text.center().y());
    ASSERT_FALSE(at.isNull());
    Pane->NotesVTClick(Pane->NotesVT, at, {});
    EXPECT_EQ(opened, QStringLiteral("https://example.org/x"));
}

TEST_F(NotesSubFormTest, theBadgeExplainsItselfEvenWithTooltipsOff) {
    Settings::Notes::ShowSubCount = true;
    Settings::Options::DisableTooltips = true;
    // A very short delay, so the hint is due almost at once. The values are set back at the end
    // because they are shared by later tests.
    SetItemHintDelays(1, 0);
    const qint64 parent = NewNote(QStringLiteral("Parent"));
    NewNote(QStringLiteral("Child one"), parent);
    NewNote(QStringLiteral("Child two"), parent);
    OpenFilled();
    const QModelIndex row = Row(parent);
    QRect text = Pane->GetTextRect(row, Pane->NotesVT);
    // BadgeRect needs the room the row has up to the right side, not just the title's own
    // rectangle. It returns the number of sub-notes through count, here the two children.
    text.setRight(Pane->NotesVT->viewport()->width() - 6);
    int count = 0;
    const QRect badge = Pane->BadgeRect(row, text, count);
    EXPECT_EQ(count, 2);
    ASSERT_TRUE(badge.isValid());
    // Over the title: no hint with tooltips off.
    Pane->NotesVTMouseMove(QPoint(text.left() + 2, text.center().y()));
    EXPECT_FALSE(ItemHintPending() || (ItemHintWindow() && ItemHintWindow()->isVisible()));
    // The hint belongs to the control under the mouse.
    QCursor::setPos(Pane->NotesVT->viewport()->mapToGlobal(badge.center()));
    Pane->NotesVTMouseMove(badge.center());
    // Either state will do, as the short delay may or may not have passed when this line runs.
    EXPECT_TRUE(ItemHintPending() || (ItemHintWindow() && ItemHintWindow()->isVisible()));
    SetItemHintDelays(0, 0);
}

TEST_F(NotesSubFormTest, editsJoinTheActiveModulesUndoHistoryButMergedChangesDoNot) {
    const qint64 a = NewNote(QStringLiteral("A"));
    OpenFilled();
    // Without an active module there is no history, and edits in the pane are not recorded.
    EXPECT_EQ(Pane->GetUndoStack(), nullptr);
    TUndoStack stack(*Program);
    Pane->SetUndoStack(&stack);
    EXPECT_EQ(Pane->GetUndoStack(), &stack);
    EXPECT_TRUE(bool(Pane->FView->Notes().OnBeforeChange));
    // A change made elsewhere is merged without an undo step.
    {
        TNoteList list(*DB);
        list.Load(QString::number(a));
        list.Get(0)->SetTitle(QStringLiteral("A2"));
        list.Store(false);
    }
    // The handler that records changes must not see those of the merge, or undo would revert what
    // another user did. It has to be in place again afterwards, as the next check shows.
    ASSERT_TRUE(Refreshed());
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("+"), QStringLiteral("A2")}));
    EXPECT_EQ(stack.UndoCount(), 0);
    EXPECT_TRUE(bool(Pane->FView->Notes().OnBeforeChange));
    // A title edited in the pane is one.
    Focus(a);
    Pane->EditorNewData(Pane->NotesVT, QStringLiteral("A3"));
    EXPECT_GT(stack.UndoCount(), 0);
    // The stack is local to this test while the pane lives until TearDown, so it is detached here
    // before it is destroyed.
    Pane->SetUndoStack(nullptr);
    EXPECT_FALSE(bool(Pane->FView->Notes().OnBeforeChange));
}

TEST_F(NotesSubFormTest, thePaneScrollsEvery25MsWhileDragging) {
    Open();
    ASSERT_NE(Pane->ScrollTimer, nullptr);
    EXPECT_EQ(Pane->ScrollTimer->interval(), 25);
    // Both timers exist as soon as the pane is open; nothing needs to be dragged or edited to read
    // their intervals.
    EXPECT_EQ(Pane->EditAddNewTimer->interval(), 100);
}

TEST_F(NotesSubFormTest, aQuickAddedNoteIsCreatedWhenItIsCommittedNotWhenItsRowWasMade) {
    InsertNote(QStringLiteral("Existing"));
    OpenFilled(260, 300);
    ASSERT_EQ(Pane->FAddNewList->Count(), 1);
    // The blank note was made when the pane loaded, here a day ago.
    TNote* blank = Pane->FAddNewList->Get(0);
    // The value counts days, so subtracting 1 gives the same time yesterday. If the commit kept
    // it, the stored time would lie far before the span measured below.
    blank->SetCreated(TDateTime(TDateTime::Now().Value() - 1));
    blank->SetTitleHTML(QStringLiteral("Made now"));
    // Taken directly before and after the commit; the creation time has to fall between the two.
    const TDateTime before = TDateTime::Now();
    Pane->CommitAddNew();
    const TDateTime after = TDateTime::Now();
    const qint64 id = DB->ReadFieldAsInt64(QStringLiteral("select idNote from Notes where Title='Made now'"));
    ASSERT_NE(id, 0);
    // Loaded anew through the other connection, so the time compared is the one in the database
    // and not the one held by the pane's note.
    TNoteList stored(*DB);
    stored.Load(QString::number(id));
    ASSERT_EQ(stored.Count(), 1);
    // Stored times keep whole milliseconds.
    const double slack = 2.0 / 86400000;
    // The slack is two milliseconds expressed in days, with 86400000 milliseconds to the day. It
    // absorbs the rounding of the stored time at both ends of the span.
    EXPECT_GE(stored.Get(0)->Created().Value(), before.Value() - slack);
    EXPECT_LE(stored.Get(0)->Created().Value(), after.Value() + slack);
}

} // namespace vexatest

