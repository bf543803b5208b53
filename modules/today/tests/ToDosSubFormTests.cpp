// The tasks pane over the embedded database: its loading from the refresh
// thread, merges of changes made elsewhere, lists, filters and the Today
// rule of what is shown.
#include "modules/today/tests/ToDosSubFixture.h"

#include "core/db/SQLLog.h"
#include "core/items/ItemIDList.h"
#include "core/items/Participant.h"
#include "core/items/Template.h"
#include "core/items/TreeInfo.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QThread>
#include <atomic>

namespace vexatest {

// ---- Loading and refresh ----------------------------------------------------------------------

TEST_F(ToDosSubTest, theFirstShowingIsFilledByTheRefreshAndAnInsertElsewhereAppearsAfterTheEvent) {
    InsertToDo(QStringLiteral("Alpha"));
    InsertToDo(QStringLiteral("Beta"));
    Open();
    // Nothing is read on the user-interface thread before the refresh.
    EXPECT_TRUE(Rows().isEmpty());
    ASSERT_TRUE(Merged());
    EXPECT_EQ(Rows(), Strings({"Alpha", "Beta"}));
    InsertToDo(QStringLiteral("Gamma"));
    ASSERT_TRUE(Refreshed());
    EXPECT_EQ(Rows(), Strings({"Alpha", "Beta", "Gamma"}));
}

// Refresh threads made so far, running or gone.
int RefreshThreadsStarted() {
    return ModuleRefresh::TSyncThread::DestroyedCount() + ModuleRefresh::TSyncThread::LiveCount();
}

// The merge copies every fetched to-do with its participants and assignees:
// they are read for the whole result in one statement each, for a short
// result and for one longer than an id list holds, and every to-do ends with
// what reading it alone gives.
TEST_F(ToDosSubTest, theMergeReadsTheParticipantsAndAssigneesOfAllFetchedToDosInOneStatementEach) {
    const qint64 anna = NewItemID(itContact);
    const qint64 ben = NewItemID(itContact);
    for (const auto& [id, name] : {std::pair{anna, "Anna"}, std::pair{ben, "Ben"}})
        Exec(QStringLiteral("insert into ContactEditView (idContact, idAccount, ReadAccess, WriteAccess, Subject, "
                            "Status, Created, LastChanged) values (%1, 1, -1, -1, '%2', 0, current_timestamp, "
                            "current_timestamp)")
                 .arg(id)
                 .arg(QString::fromLatin1(name)));
    const qint64 meeting = InsertToDo(QStringLiteral("Meeting"));
    const qint64 call = InsertToDo(QStringLiteral("Call"));
    InsertToDo(QStringLiteral("Plain"));
    const auto participant = [this](qint64 item, const char* name, int status) {
        Exec(QStringLiteral("insert into ParticipantView (idParticipant,idItem,Name,EMail,idContact,status,optional,"
                            "asked,sent) values (%1,%2,'%3','%4@example.org',0,%5,0,0,0)")
                 .arg(NewItemID(itToDo))
                 .arg(item)
                 .arg(QString::fromLatin1(name))
                 .arg(QString::fromLatin1(name).toLower())
                 .arg(status));
    };
    participant(meeting, "Ann", 1);
    participant(meeting, "Olga", 4);
    participant(meeting, "Bob", 2);
    for (const qint64 contact : {ben, anna})
        Exec(QStringLiteral("insert into Assignees (idTask,idContact) values (%1,%2)").arg(call).arg(contact));
    // The statements the user-interface thread prepares while the pane
    // opens and merges, per case: none of them per to-do. A first opening
    // reads what is read once per connection.
    std::vector<int> uiStatements;
    Open();
    ASSERT_TRUE(Merged());
    Host.reset();
    for (const qsizetype more : {qsizetype(0), ItemIDChunkSize}) {
        SCOPED_TRACE(more);
        // A block of its own: its variables are no statement parameters.
        if (more > 0)
            DB->ExecSQLStrings(1, QStringLiteral("SET TERM ^;\n") + QStringLiteral(
                     "execute block as declare i integer = 0; begin while (i < %1) do begin "
                     "insert into TODOS (IDTODO, IDPARENT, IDLIST, READACCESS, WRITEACCESS, CREATED, LASTCHANGED, "
                     "IDCREATOR, IDEDITOR, STATUS, TITLE, COMPLETION, SHOWINSCH, FLOATING, FOLLOWUPID) values "
                     "(%2 + :i, 0, %3, -1, -1, current_timestamp, current_timestamp, 1, 1, 0, 'More ' || :i, -1, "
                     "0, 0, 0); i = i + 1; end end")
                     .arg(more)
                     .arg((qint64(itToDo) << 56) + 900000000LL)
                     .arg(ListID) + QStringLiteral("^\nSET TERM ;^\n"), false, false);
        std::atomic<int> participantReads{0}, assigneeReads{0}, ui{0};
        SetSQLStepHookForTesting([&](const QString& Line) {
            if (!Line.contains(QStringLiteral("Prep "))) return;
            if (QThread::currentThread() == qApp->thread()) ++ui;
            if (Line.contains(QStringLiteral("from ParticipantView"))) ++participantReads;
            if (Line.contains(QStringLiteral("from Assignees"))) ++assigneeReads;
        });
        TToDosSubForm::DataChanged[0] = true;
        Open();
        const bool merged = Merged();
        SetSQLStepHookForTesting({});
        ASSERT_TRUE(merged);
        EXPECT_EQ(participantReads.load(), 1);
        EXPECT_EQ(assigneeReads.load(), 1);
        uiStatements.push_back(ui.load());
        TToDoList alone(*DB);
        alone.LoadAll();
        ASSERT_EQ(Pane->View().ToDos().Count(), alone.Count());
        EXPECT_EQ(alone.Count(), 3 + more);
        for (qsizetype i = 0; i < alone.Count(); ++i) {
            TToDo* own = alone.Get(i);
            auto* shown = static_cast<TToDo*>(Pane->View().ToDos().FindItem(own->idItem()));
            ASSERT_NE(shown, nullptr);
            SCOPED_TRACE(own->Title().toStdString());
            EXPECT_EQ(shown->Participants().AsTextList(false), own->Participants().AsTextList(false));
            EXPECT_EQ(shown->OrganizerName(), own->OrganizerName());
            EXPECT_EQ(shown->GetAssignees(), own->GetAssignees());
            EXPECT_EQ(shown->GetAssignedNames(), own->GetAssignedNames());
            EXPECT_FALSE(shown->Participants().Modified());
            EXPECT_FALSE(shown->AssignessChanged());
        }
        TToDo* shownMeeting = static_cast<TToDo*>(Pane->View().ToDos().FindItem(meeting));
        ASSERT_NE(shownMeeting, nullptr);
        EXPECT_EQ(shownMeeting->Participants().AsTextList(true), QStringLiteral("Ann\r\nBob"));
        EXPECT_EQ(shownMeeting->OrganizerName(), QStringLiteral("Olga"));
        TToDo* shownCall = static_cast<TToDo*>(Pane->View().ToDos().FindItem(call));
        ASSERT_NE(shownCall, nullptr);
        EXPECT_EQ(shownCall->GetAssignees().size(), 2);
        EXPECT_TRUE(shownCall->GetAssignedNames().contains(QStringLiteral("Anna")));
        Host.reset();
    }
    ASSERT_EQ(uiStatements.size(), 2u);
    EXPECT_EQ(uiStatements[1], uiStatements[0]);
}

// The side pane's first read of every to-do waits while the shown module
// reads its own list on a refresh thread, and fills the pane as soon as that
// thread is gone, or after the longest wait when it outlasts it. Once filled,
// the pane refreshes at once on a change, whatever else runs.
TEST_F(ToDosSubTest, theSidePanesFirstRefreshWaitsForTheModulesOwnReadAndThenFillsThePane) {
    InsertToDo(QStringLiteral("Alpha"));
    struct TRestoreWait {
        int Value = TToDosSubForm::FirstRefreshWaitMs;
        ~TRestoreWait() { TToDosSubForm::FirstRefreshWaitMs = Value; }
    } restoreWait;
    struct TCase {
        const char* Name;
        bool ModuleReadEnds;
        int WaitMs;
    };
    for (const TCase& c : {TCase{"the module's read ends", true, 60000},
                           TCase{"the module's read outlasts the wait", false, 1500}}) {
        SCOPED_TRACE(c.Name);
        TToDosSubForm::FirstRefreshWaitMs = c.WaitMs;
        // The module's read: a refresh thread whose result its window has not
        // taken yet.
        TToDoList moduleList(*Program);
        QObject moduleWindow;
        ModuleRefresh::StartRefreshThread(moduleList, &moduleWindow);
        TToDosSubForm::DataChanged[0] = true;
        const int before = RefreshThreadsStarted();
        Open();
        QTest::qWait(100);
        EXPECT_EQ(RefreshThreadsStarted(), before);
        EXPECT_TRUE(Rows().isEmpty());
        if (c.ModuleReadEnds) ModuleRefresh::CancelRefreshThreads(&moduleList);
        ASSERT_TRUE(Merged());
        EXPECT_EQ(RefreshThreadsStarted(), before + 1);
        EXPECT_EQ(Rows(), Strings({"Alpha"}));
        if (!c.ModuleReadEnds) {
            InsertToDo(QStringLiteral("Beta"));
            TToDosSubForm::DataChanged[0] = true;
            Pane->ToDosSubEventAlert(QStringLiteral("TODO"));
            EXPECT_EQ(RefreshThreadsStarted(), before + 2);
            ASSERT_TRUE(Merged());
            EXPECT_EQ(Rows(), Strings({"Alpha", "Beta"}));
        }
        ModuleRefresh::CancelRefreshThreads(&moduleList);
        Host.reset();
    }
}

TEST_F(ToDosSubTest, aShowingRefreshesOnceAndOnlyWhenThePanesOwnToDosChanged) {
    ActiveModule = miToday;
    InsertToDo(QStringLiteral("Alpha"));
    const int before = RefreshThreadsStarted();
    // The showing and the data update after it: one refresh between them.
    OpenFilled<TTodayToDosSubForm>();
    EXPECT_EQ(RefreshThreadsStarted(), before + 1);
    EXPECT_EQ(Rows(), Strings({"Alpha"}));
    // The side bar's pane has read nothing yet: its flag is no reason for
    // this pane to read every to-do again when it shows.
    TToDosSubForm::DataChanged[0] = true;
    const auto showAgain = [this] {
        Host->hide();
        Host->show();
        Pane->UpdateData();
    };
    showAgain();
    EXPECT_EQ(RefreshThreadsStarted(), before + 1);
    EXPECT_EQ(Rows(), Strings({"Alpha"}));
    // A to-do added elsewhere while the pane is hidden: its event marks the
    // data changed, and the next showing refreshes once.
    Host->hide();
    InsertToDo(QStringLiteral("Beta"));
    ASSERT_TRUE(QTest::qWaitFor([] { return TToDosSubForm::DataChanged[1]; }, 10000));
    Host->show();
    Pane->UpdateData();
    ASSERT_TRUE(Merged());
    EXPECT_EQ(RefreshThreadsStarted(), before + 2);
    EXPECT_EQ(Rows(), Strings({"Alpha", "Beta"}));
}

// A refresh that finds the pane's to-dos as the database holds them clears
// the pane's flag, so later showings read nothing; a change noticed while a
// refresh ran keeps the flag for the next showing.
TEST_F(ToDosSubTest, aRefreshThatFindsNothingClearsTheFlagUnlessAChangeCameWhileItRan) {
    InsertToDo(QStringLiteral("Alpha"));
    OpenFilled();
    const auto showAgain = [this] {
        Host->hide();
        Host->show();
        Pane->UpdateData();
    };
    const auto settled = [] {
        return QTest::qWaitFor([] { return ModuleRefresh::TSyncThread::LiveCount() == 0; }, 20000);
    };
    TToDosSubForm::DataChanged[0] = true;
    const int before = RefreshThreadsStarted();
    showAgain();
    EXPECT_EQ(RefreshThreadsStarted(), before + 1);
    ASSERT_TRUE(settled());
    QCoreApplication::processEvents();
    EXPECT_FALSE(TToDosSubForm::DataChanged[0]);
    showAgain();
    ASSERT_TRUE(settled());
    EXPECT_EQ(RefreshThreadsStarted(), before + 1);
    EXPECT_EQ(Rows(), Strings({"Alpha"}));
    // The notice comes while the refresh runs (the pane is not asked to
    // start another).
    TToDosSubForm::DataChanged[0] = true;
    showAgain();
    ++TToDosSubForm::DataChangeCount;
    ASSERT_TRUE(settled());
    QCoreApplication::processEvents();
    EXPECT_EQ(RefreshThreadsStarted(), before + 2);
    EXPECT_TRUE(TToDosSubForm::DataChanged[0]);
}

TEST_F(ToDosSubTest, aDeletionAloneRemovesTheNodeWithoutARebuildAndWithADateModeRebuilds) {
    const qint64 a = InsertToDo(QStringLiteral("Alpha"));
    const qint64 b = InsertToDo(QStringLiteral("Beta"));
    InsertToDo(QStringLiteral("Gamma"));
    OpenFilled();
    const int loads = Pane->FLoadCount;
    Exec(QStringLiteral("delete from ToDoEditView where idToDo=%1").arg(a));
    ASSERT_TRUE(Refreshed());
    EXPECT_EQ(Rows(), Strings({"Beta", "Gamma"}));
    EXPECT_EQ(Pane->FLoadCount, loads);
    EXPECT_EQ(Loaded(a), nullptr);
    // Grouped by due date the headers may change: the tree is built again.
    Settings::Tasks::ToDosDateMode = 1;
    Pane->LoadItems(QString());
    const int grouped = Pane->FLoadCount;
    Exec(QStringLiteral("delete from ToDoEditView where idToDo=%1").arg(b));
    ASSERT_TRUE(Refreshed());
    EXPECT_GT(Pane->FLoadCount, grouped);
    EXPECT_EQ(Rows(), Strings({"#8", "  Gamma"}));
}

TEST_F(ToDosSubTest, theShownListDeletedElsewhereFallsBackToTheFirstList) {
    const qint32 second = InsertList(QStringLiteral("Work"));
    InsertToDo(QStringLiteral("Home task"));
    InsertToDo(QStringLiteral("Work task"), 0, -1, 0, second);
    {
        TToDoView view(*DB, 18);
        view.Load(0);
        view.SetSelectedID(second);
        view.SetModified(true);
        view.Store();
    }
    OpenFilled();
    EXPECT_EQ(Pane->ShownListID(), second);
    EXPECT_EQ(Rows(), Strings({"Work task"}));
    Exec(QStringLiteral("delete from ToDoEditView where idList=%1").arg(second));
    Exec(QStringLiteral("delete from ToDoListEditView where idToDoList=%1").arg(second));
    Pane->ToDosSubEventAlert(QStringLiteral("TODOLIST"));
    EXPECT_EQ(Pane->ShownListID(), ListID);
    EXPECT_EQ(Rows(), Strings({"Home task"}));
}

TEST_F(ToDosSubTest, viewModeTwoShowsEveryListUnderText538AndChoosingAListGoesBackToTheTree) {
    const qint32 second = InsertList(QStringLiteral("Work"));
    InsertToDo(QStringLiteral("Home task"));
    InsertToDo(QStringLiteral("Work task"), 0, -1, 0, second);
    OpenFilled();
    EXPECT_EQ(Rows(), Strings({"Home task"}));
    Pane->ViewModeMIClick(2);
    EXPECT_EQ(Pane->ViewMode(), 2);
    EXPECT_EQ(Rows(), Strings({"Home task", "Work task"}));
    // The selector reads "All lists".
    QImage image(Pane->ListsPB->size(), QImage::Format_ARGB32);
    QPainter canvas(&image);
    Pane->ListsPBPaint(canvas);
    canvas.end();
    const int allWidth = Pane->ListsPB->width();
    Pane->ListsPBClick();
    QAction* work = nullptr;
    for (QAction* entry : Pane->ListsPM->actions())
        if (entry->text() == u"Work") work = entry;
    Pane->ListsPM->hide();
    ASSERT_NE(work, nullptr);
    Pane->ListMIClick(work);
    EXPECT_EQ(Pane->ViewMode(), 1);
    EXPECT_EQ(Pane->ShownListID(), second);
    EXPECT_EQ(Rows(), Strings({"Work task"}));
    QPainter again(&image);
    Pane->ListsPBPaint(again);
    again.end();
    EXPECT_NE(Pane->ListsPB->width(), allWidth);
}

// ---- Filters ----------------------------------------------------------------------------------------

TEST_F(ToDosSubTest, completedToDosAreNeverShownWhenTheyAreDeletedAtOnce) {
    InsertToDo(QStringLiteral("Open"));
    InsertToDo(QStringLiteral("Done"), 0, 100, Now);
    OpenFilled();
    EXPECT_EQ(Rows(), Strings({"Done", "Open"}));
    Settings::ToDos::DeleteCompletedDaysAfter = 0;
    Pane->LoadItems(QString());
    EXPECT_EQ(Rows(), Strings({"Open"}));
}

TEST_F(ToDosSubTest, aChildWhoseParentHasNoRowSitsAtTheTopLevel) {
    const qint64 parent = InsertToDo(QStringLiteral("Parent"), 0, 100, Now);
    InsertToDo(QStringLiteral("Child"), parent);
    const qint64 missing = InsertToDo(QStringLiteral("Orphan"), 987654321);
    (void)missing;
    OpenFilled();
    EXPECT_EQ(Rows(), Strings({"Orphan", "Parent", "  Child"}));
    // The parent filtered out: its child comes up to the top, where the
    // parent was in the order.
    Settings::ToDos::DeleteCompletedDaysAfter = 0;
    Pane->LoadItems(QString());
    EXPECT_EQ(Rows(), Strings({"Orphan", "Child"}));
}

TEST_F(ToDosSubTest, aSearchThatFindsNothingTurnsTheBoxRedAndClearingItReloadsAtOnce) {
    InsertToDo(QStringLiteral("Buy milk"));
    InsertToDo(QStringLiteral("Call MILKMAN"));
    InsertToDo(QStringLiteral("Other"));
    OpenFilled();
    Pane->SearchCB->setText(QStringLiteral("Milk"));
    // The search waits for the typing to pause.
    EXPECT_EQ(Rows().size(), 3);
    ASSERT_TRUE(Pane->SearchTimer->isActive());
    Pane->SearchTimerTimer();
    EXPECT_EQ(Rows(), Strings({"Buy milk", "Call MILKMAN"}));
    EXPECT_NE(Pane->SearchCB->palette().color(QPalette::Text), QColor(Qt::red));
    Pane->SearchCB->setText(QStringLiteral("nothing like it"));
    Pane->SearchTimerTimer();
    EXPECT_TRUE(Rows().isEmpty());
    EXPECT_EQ(Pane->SearchCB->palette().color(QPalette::Text), QColor(Qt::red));
    // The empty tree says so.
    QImage image(Pane->ToDosVT->viewport()->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter canvas(&image);
    Pane->ToDosVTAfterPaint(canvas);
    canvas.end();
    bool drawn = false;
    for (int y = 0; y < image.height() && !drawn; ++y)
        for (int x = 0; x < image.width() && !drawn; ++x) drawn = image.pixel(x, y) != QColor(Qt::white).rgb();
    EXPECT_TRUE(drawn);
    Pane->SearchCB->clear();
    EXPECT_FALSE(Pane->SearchTimer->isActive());
    EXPECT_EQ(Rows().size(), 3);
    EXPECT_NE(Pane->SearchCB->palette().color(QPalette::Text), QColor(Qt::red));
}

TEST_F(ToDosSubTest, fieldTextsForColumnFiltersTreatAMidnightDueAsTheDayBefore) {
    const qint64 a = InsertToDo(QStringLiteral("Midnight"));
    SetDates(a, 0, Day(5, 12));
    const qint64 b = InsertToDo(QStringLiteral("Noon"));
    SetDates(b, Day(5, 11, 8), Day(5, 12, 12));
    Exec(QStringLiteral("update TODOS set PRIORITY=2, READACCESS=0 where IDTODO=%1").arg(b));
    OpenFilled();
    TToDo* midnight = Loaded(a);
    TToDo* noon = Loaded(b);
    ASSERT_TRUE(midnight && noon);
    struct TCase {
        TToDo* Item;
        qint32 Field;
        const char* Text;
    };
    const TCase cases[] = {{midnight, 305, "11.05.2024"}, {noon, 305, "12.05.2024"}, {midnight, 304, ""},
                           {noon, 304, "11.05.2024"},     {noon, 302, "High"},      {midnight, 302, "Normal"},
                           {noon, 310, "Private"},        {midnight, 310, "Public"}};
    for (const TCase& c : cases)
        EXPECT_EQ(Pane->GetFieldValueText(*c.Item, c.Field), QString::fromUtf8(c.Text)) << c.Field;
}

TEST_F(ToDosSubTest, columnFilterLinesExcludeIncludeAndModeLinesNeverExcludeThemselves) {
    InsertToDo(QStringLiteral("Normal one"));
    const qint64 high = InsertToDo(QStringLiteral("High one"));
    Exec(QStringLiteral("update TODOS set PRIORITY=2 where IDTODO=%1").arg(high));
    {
        TTemplateList saved(*DB);
        TTemplate* filter = saved.AddNew();
        filter->SetTemplateType(ttToDosFilter);
        filter->SetName(QStringLiteral("0"));
        filter->SetText({QStringLiteral("302=Normal")});
        saved.Store(false);
    }
    OpenFilled();
    ASSERT_TRUE(Pane->FFilters);
    // Exclude mode: the normal-priority to-do is out.
    EXPECT_EQ(Rows(), Strings({"High one"}));
    struct TCase {
        QStringList Lines;
        QStringList Shown;
    };
    const TCase cases[] = {
        // Include mode: only the listed value passes.
        {{QStringLiteral("302=~INCLUDE~"), QStringLiteral("302=Normal")}, Strings({"Normal one"})},
        // Mode lines alone exclude nothing; broken lines are skipped.
        {{QStringLiteral("302=~AND~"), QStringLiteral("320=~INCLUDE~x"), QStringLiteral("no pair"),
          QStringLiteral("=Normal"), QStringLiteral("abc=Normal")},
         Strings({"High one", "Normal one"})},
        // The include switch alone names no value: nothing is excluded.
        {{QStringLiteral("302=~INCLUDE~")}, Strings({"High one", "Normal one"})},
    };
    for (const TCase& c : cases) {
        TTemplateList saved(*DB);
        saved.Load(ttToDosFilter);
        saved.Get(0)->SetText(c.Lines);
        saved.Store(false);
        Pane->UpdateData();
        EXPECT_EQ(Rows(), c.Shown) << c.Lines.join(u';').toStdString();
    }
    // A field passed as the excepted one is not filtered on.
    TToDo* normal = nullptr;
    for (qsizetype i = 0; i < Pane->FView->ToDos().Count(); ++i)
        if (Pane->FView->ToDos().Get(i)->Title() == u"Normal one") normal = Pane->FView->ToDos().Get(i);
    ASSERT_NE(normal, nullptr);
    *Pane->FFilters = QStringList{QStringLiteral("302=Normal")};
    EXPECT_FALSE(Pane->ItemMatches(normal, ListID, 0));
    EXPECT_TRUE(Pane->ItemMatches(normal, ListID, 302));
}

// ---- Variants ------------------------------------------------------------------------------------

TEST_F(ToDosSubTest, theTodayVariantHasNoQuickAddAndTheSidePanelNoTodayEntries) {
    Settings::ToDos::SideQuickAdd = true;
    InsertToDo(QStringLiteral("Task"));
    OpenFilled();
    EXPECT_TRUE(Pane->ToDosAddNewVT->isVisibleTo(Pane));
    Pane->ViewModePMPopup();
    EXPECT_TRUE(Pane->QuickAddMI->isVisible());
    for (QAction* entry : {Pane->CategoriesSMI->menuAction(), Pane->TagsSMI->menuAction(), Pane->HideComplMMI, Pane->d1})
        EXPECT_FALSE(entry->isVisible()) << entry->objectName().toStdString();
    EXPECT_EQ(Rows(), Strings({"+", "Task"}));
    Host.reset();
    ActiveModule = miToday;
    OpenFilled<TTodayToDosSubForm>();
    EXPECT_FALSE(Pane->ToDosAddNewVT->isVisibleTo(Pane));
    EXPECT_EQ(Pane->FAddNewList, nullptr);
    Pane->ViewModePMPopup();
    EXPECT_FALSE(Pane->QuickAddMI->isVisible());
    for (QAction* entry : {Pane->CategoriesSMI->menuAction(), Pane->TagsSMI->menuAction(), Pane->HideComplMMI, Pane->d1})
        EXPECT_TRUE(entry->isVisible()) << entry->objectName().toStdString();
    EXPECT_EQ(Rows(), Strings({"Task"}));
}

TEST_F(ToDosSubTest, theTodayRuleKeepsTasksStartingOrDueInThePreviewWindow) {
    ActiveModule = miToday;
    const qint64 none = InsertToDo(QStringLiteral("No dates"));
    const qint64 dueSoon = InsertToDo(QStringLiteral("Due soon"));
    SetDates(dueSoon, 0, Day(5, 12, 10));
    const qint64 dueLate = InsertToDo(QStringLiteral("Due late"));
    SetDates(dueLate, 0, Day(5, 13, 10));
    const qint64 startSoon = InsertToDo(QStringLiteral("Starts soon, due late"));
    SetDates(startSoon, Day(5, 11), Day(6, 30));
    const qint64 startLate = InsertToDo(QStringLiteral("Starts late"));
    SetDates(startLate, Day(5, 14), 0);
    InsertToDo(QStringLiteral("Done"), 0, 100, Now);
    const qint64 secret = InsertToDo(QStringLiteral("Private"));
    Exec(QStringLiteral("update TODOS set READACCESS=0 where IDTODO=%1").arg(secret));
    (void)none;
    OpenFilled<TTodayToDosSubForm>();
    // Three days from today at 0:00: the 13th is out.
    EXPECT_EQ(Rows(), Strings({"Done", "Due soon", "No dates", "Private", "Starts soon, due late"}));
    struct TCase {
        std::function<void()> Set;
        QStringList Shown;
    };
    const TCase cases[] = {
        {[] { Settings::Today::DueDate = false; }, Strings({"Due soon", "Starts soon, due late"})},
        {[] {
             Settings::Today::DueDate = true;
             Settings::Today::ToDosPreview = 4;
         },
         Strings({"Done", "Due late", "Due soon", "No dates", "Private", "Starts soon, due late"})},
        // A preview of 0 or below takes the default of three days.
        {[] { Settings::Today::ToDosPreview = 0; },
         Strings({"Done", "Due soon", "No dates", "Private", "Starts soon, due late"})},
        {[] { Settings::Today::HideCompl = true; }, Strings({"Due soon", "No dates", "Private", "Starts soon, due late"})},
        {[] {
             Settings::Today::HideCompl = false;
             Settings::ToDos::DeleteCompletedDaysAfter = 0;
         },
         Strings({"Due soon", "No dates", "Private", "Starts soon, due late"})},
        // Private ones go by the Today module's digit, not the tasks module's.
        {[] {
             Settings::ToDos::DeleteCompletedDaysAfter = -1;
             HidePrivateInModule[miToDo] = true;
         },
         Strings({"Done", "Due soon", "No dates", "Private", "Starts soon, due late"})},
        {[] {
             HidePrivateInModule[miToDo] = false;
             HidePrivateInModule[miToday] = true;
         },
         Strings({"Done", "Due soon", "No dates", "Starts soon, due late"})},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        cases[i].Set();
        Pane->LoadItems(QString());
        EXPECT_EQ(Rows(), cases[i].Shown) << i;
    }
}

TEST_F(ToDosSubTest, theTodayTagFilterShowsTheChosenTagsAndUntaggedOnes) {
    ActiveModule = miToday;
    const qint64 a = InsertToDo(QStringLiteral("Tagged home"));
    const qint64 b = InsertToDo(QStringLiteral("Tagged work"));
    InsertToDo(QStringLiteral("Untagged"));
    Exec(QStringLiteral("update TODOS set TAGS='home' where IDTODO=%1").arg(a));
    Exec(QStringLiteral("update TODOS set TAGS='work,Urgent' where IDTODO=%1").arg(b));
    OpenFilled<TTodayToDosSubForm>();
    EXPECT_EQ(Rows().size(), 3);
    Pane->TagsFiltered() = QStringList{QStringLiteral("urgent")};
    Pane->LoadItems(QString());
    EXPECT_EQ(Rows(), Strings({"Tagged work"}));
    Pane->UnselectTagsMIClick();
    EXPECT_EQ(Rows(), Strings({"Untagged"}));
}

TEST_F(ToDosSubTest, settingsOutOfTheirRangeReadAsTheirDefaults) {
    Settings::ToDos::SubViewMode = 7;
    TToDosSubForm::FallbackArrangeBy[0] = 301;
    InsertToDo(QStringLiteral("Task"));
    OpenFilled();
    EXPECT_EQ(Pane->ViewMode(), 1);
    EXPECT_EQ(Pane->ArrangeBy(), 300);
    Pane->SetArrangeBy(-305);
    EXPECT_EQ(Pane->ArrangeBy(), -305);
}

} // namespace vexatest

namespace vexatest {

TEST_F(ToDosSubTest, theSelectionIsMirroredRememberedPerListAndSelectRecordsOnlyActsOnSomethingNew) {
    const qint64 a = InsertToDo(QStringLiteral("Alpha"));
    const qint64 b = InsertToDo(QStringLiteral("Beta"));
    QStringList mirrored;
    TToDosSubForm::SelectRecordsHook = [&mirrored](const QString& IDs) { mirrored << IDs; };
    OpenFilled();
    // The load selects nothing it was not asked to, and tells nobody.
    EXPECT_TRUE(mirrored.isEmpty());
    Focus(b);
    EXPECT_EQ(mirrored.value(mirrored.size() - 1), QString::number(b));
    const int told = int(mirrored.size());
    Pane->SelectRecords(QString::number(b));
    EXPECT_EQ(mirrored.size(), told);
    Pane->SelectRecords(QStringLiteral("%1,%2").arg(a).arg(b));
    EXPECT_EQ(Pane->GetSelection(false).split(u',').size(), 2);
    // The focused to-do is the list's remembered one for the next pane.
    Focus(b);
    Pane->SaveData();
    Host.reset();
    TToDosSubForm::SelectRecordsHook = nullptr;
    Open();
    EXPECT_EQ(Pane->GetSelection(false), QString::number(b));
    EXPECT_TRUE(Pane->GetSelection(true).isEmpty());
}

} // namespace vexatest
