// The events pane over the embedded database: its days, what each day
// lists, the refresh from another connection, check boxes, the double-click
// guard, drops of its own items and the mirrored selection.
#include "modules/today/tests/TasksSubFixture.h"

#include "core/db/WriteTransaction.h"
#include "core/items/Calendar.h"
#include "core/items/Invitations.h"
#include "core/items/Participant.h"
#include "modules/calendar/TasksDragDrop.h"
#include "modules/calendar/TasksForm.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/forms/RBDlg2.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QScrollBar>

namespace vexatest {

namespace {

// Reads the start time of an event row.
TDateTime EvStartOf(TDB& DB, qint64 id) {
    // Asks the table rather than the pane's list, so the tests see what was really stored. A
    // missing row gives a default TDateTime.
    TSQL& q = *DB.PrepareReadSQL(QStringLiteral("select StartTime from Tasks where idTask=:P0"));
    q.Params()[0].SetAsInt64(id);
    q.ExecQuery();
    const TDateTime value = q.Eof() ? TDateTime() : q.Fields(0).AsDateTime();
    q.Close();
    return value;
}

} // namespace

// ---- The day window ---------------------------------------------------------------------

TEST_F(TasksSubTest, fiveSectionsAroundTodayAndAnEventAddedElsewhereAppearsAfterTheTaskEvent) {
    // Two days back plus three preview days, today among them, make the five offsets -2 to 2.
    Settings::Today::TasksPreviewPrior = 2;
    Settings::Today::TasksPreview = 3;
    InsertEvent(QStringLiteral("Before"), At(-2, 9), At(-2, 10));
    Open();
    // Nothing is read on the user-interface thread before the refresh.
    EXPECT_EQ(Days(), EventRows({"@-2", "@-1", "@0", "@1", "@2"}));
    // From here the event is in the tree: the same five headers stand, and "Before" has come under
    // its own.
    ASSERT_TRUE(Merged());
    EXPECT_EQ(Days(), EventRows({"@-2", "  Before", "@-1", "@0", "@1", "@2"}));
    // One end node for each section, also for days without events.
    EXPECT_EQ(Rows().count(QStringLiteral(".")), 5);
    EXPECT_EQ(Pane->DayCount(), 5);
    // Written on the other connection while the pane is open; the pane learns of it through the
    // event sent by Refreshed.
    const qint64 later = InsertEvent(QStringLiteral("Later"), At(1, 14), At(1, 15));
    ASSERT_TRUE(Refreshed());
    EXPECT_EQ(Days(), EventRows({"@-2", "  Before", "@-1", "@0", "@1", "  Later", "@2"}));
    // A deletion elsewhere takes the node away.
    Exec(QStringLiteral("delete from TaskEditView where idTask=%1").arg(later));
    ASSERT_TRUE(Refreshed());
    EXPECT_EQ(Days(), EventRows({"@-2", "  Before", "@-1", "@0", "@1", "@2"}));
}

TEST_F(TasksSubTest, todaysHeaderIsScrolledIntoViewAfterARebuildWithoutAFocusedNode) {
    Settings::Today::TasksPreviewPrior = 2;
    // Thirty rows above today's header are more than the window, 200 pixels high, can show, so the
    // header is out of sight unless the pane scrolls.
    for (int i = 0; i < 30; ++i) InsertEvent(QStringLiteral("Past %1").arg(i), At(-2, 8), At(-2, 9));
    Open(true, 0, 300, 200);
    ASSERT_TRUE(Merged());
    Pane->LoadList(QString());
    // A precondition: with a focused node the reload would have something else to keep in view,
    // and the test would not be about the header.
    ASSERT_FALSE(Pane->TasksVT->currentIndex().isValid());
    const QRect header = Pane->TasksVT->visualRect(Pane->DayHeaderNode(0));
    EXPECT_TRUE(Pane->TasksVT->viewport()->rect().intersects(header)) << header.top();
    // Shows that the pane did scroll, and that the header was not visible merely because
    // everything fitted.
    EXPECT_GT(Pane->TasksVT->verticalScrollBar()->value(), 0);
}

TEST_F(TasksSubTest, onAFridayWithWorkDaysOnlyTheSectionsSkipTheWeekendAndTheRangeEndsOnWednesday) {
    Settings::Tasks::ShowOnlyWorkDays = true;
    Settings::Tasks::WorkDays = 31;
    Settings::Today::TasksPreview = 3;
    // The expected offsets hold for a Friday alone, so a changed fixture date stops the test here
    // instead of failing further down.
    ASSERT_EQ(Day.ISODayOfWeek(), 5);
    // Lies inside the range that is read but on a day without a section, so it must not appear
    // under Friday or Monday.
    InsertEvent(QStringLiteral("Saturday"), At(1, 10), At(1, 11));
    InsertEvent(QStringLiteral("Monday"), At(3, 10), At(3, 11));
    OpenFilled();
    // The preview counts work days: Friday is 0, Monday 3 and Tuesday 4.
    EXPECT_EQ(Days(), EventRows({"@0", "@3", "  Monday", "@4"}));
    TDateTime start, end;
    Pane->RefreshRange(start, end);
    EXPECT_EQ(start.Value(), Day.Value());
    // The end is exclusive. The last section is Tuesday at offset 4, so the range stops at the
    // start of Wednesday, offset 5.
    EXPECT_EQ(end.Value(), Day.Value() + 5);
    // The sections are counted, not the five calendar days of the range.
    EXPECT_EQ(Pane->DayCount(), 3);
}

TEST_F(TasksSubTest, settingsOutOfTheirRangeAreHeldToIt) {
    // Both day counts are held to 0 to 14, so 20 becomes 14 and -3 becomes 0. The mask becomes
    // 127, the full week, in two cases: when no work day is set, and when the work-day option is
    // off, whatever the stored mask says.
    struct TCase {
        int Preview, Prior, WorkDays;
        bool OnlyWork;
        int WantPreview, WantPrior, WantMask;
    } cases[] = {
        {20, -3, 31, true, 14, 0, 31},
        {-1, 15, 0, true, 0, 14, 127},
        {5, 2, 31, false, 5, 2, 127},
    };
    for (const TCase& c : cases) {
        Settings::Today::TasksPreview = c.Preview;
        Settings::Today::TasksPreviewPrior = c.Prior;
        Settings::Tasks::WorkDays = c.WorkDays;
        Settings::Tasks::ShowOnlyWorkDays = c.OnlyWork;
        EXPECT_EQ(TTasksSubForm::TasksPreview(), c.WantPreview) << c.Preview;
        EXPECT_EQ(TTasksSubForm::TasksPreviewPrior(), c.WantPrior) << c.Prior;
        EXPECT_EQ(TTasksSubForm::WorkDaysMask(), c.WantMask) << c.WorkDays;
    }
    // Fourteen days back with one work day a week stay inside the node marks.
    Settings::Tasks::WorkDays = 1;
    // With one work day a week each section lies seven days from the next. Going back, the first
    // is at most 7 days away and the fourteenth at most 7 + 13 * 7 = 98; forward the last is at
    // most 6 + 91 = 97. Both fit into 99.
    Settings::Tasks::ShowOnlyWorkDays = true;
    Settings::Today::TasksPreviewPrior = 14;
    Settings::Today::TasksPreview = 14;
    OpenFilled();
    const std::vector<int> days = Pane->ShownDayOffsets();
    // Has to stop the test on a wrong size, since front and back of an empty vector are undefined.
    ASSERT_EQ(days.size(), 28u);
    EXPECT_GE(days.front(), -99);
    EXPECT_LE(days.back(), 99);
}

// ---- What a day lists -------------------------------------------------------------------

TEST_F(TasksSubTest, eachDayListsWhatTouchesItAndNothingOfUnselectedOrMissingCalendars) {
    const qint32 hidden = InsertCalendar(QStringLiteral("Hidden"), -1);
    {
        // The calendar is changed through the fixture's connection and before the pane opens, so
        // the first refresh already finds it unselected.
        TCalendarList calendars(*DB);
        calendars.LoadAll();
        TCalendar* calendar = static_cast<TCalendar*>(calendars.FindItem(hidden));
        // FindItem's result is used right below, so a calendar that was not found has to end the
        // test here.
        ASSERT_NE(calendar, nullptr);
        calendar->SetSelected(false);
        calendar->Store(false);
    }
    // Touches two days and is expected under both, which is why one id can have several nodes.
    InsertEvent(QStringLiteral("Night"), At(0, 22), At(1, 2));
    // Ends exactly where the next day begins. The end is exclusive, so tomorrow must not list it.
    InsertEvent(QStringLiteral("To midnight"), At(0, 20), At(1, 0));
    // Has no length, its end equals its start, yet it must still be listed on the day it starts.
    InsertEvent(QStringLiteral("At midnight"), At(1, 0), At(1, 0));
    InsertEvent(QStringLiteral("Unselected"), At(0, 10), At(0, 11), hidden);
    // Points to a calendar id without a row; such an event is left out just like one of an
    // unselected calendar.
    SetEventCalendar(InsertEvent(QStringLiteral("No calendar"), At(0, 10), At(0, 11)), 987654);
    OpenFilled();
    // Within a day the order follows the start times and not the order of insertion: 20:00 stands
    // before 22:00, although "Night" was stored first.
    EXPECT_EQ(Days(), EventRows({"@0", "  To midnight", "  Night", "@1", "  Night", "  At midnight", "@2"}));
}

TEST_F(TasksSubTest, theCategoryFilterZeroAndTheUntaggedTagFilterKeepOnlyItemsWithoutThem) {
    // The three events differ in one respect each: no category and no tag, a category alone, a tag
    // alone. Every filter below therefore gives a different picture.
    const qint32 work = InsertCategory(QStringLiteral("Work"));
    InsertEvent(QStringLiteral("Plain"), At(0, 10), At(0, 11));
    InsertEvent(QStringLiteral("Filed"), At(0, 11), At(0, 12), -1, work);
    {
        auto list = Events();
        TTask* tagged = NewEvent(*list, QStringLiteral("Tagged"), Day, 12);
        // Stored as "Red" and filtered as "red" below, so the match must not depend on case.
        tagged->AddTag(QStringLiteral("Red"));
        tagged->Store(false);
    }
    OpenFilled();
    // An empty category filter lets everything through, while "0" stands for items without a
    // category. Category and tag filters are combined: "0" together with the untagged key leaves
    // just "Plain", since "Tagged" fails the second and "Filed" fails both the first and nothing
    // else.
    struct TCase {
        QString Categories;
        QStringList Tags;
        QStringList Want;
    } cases[] = {
        {QString(), {}, EventRows({"@0", "  Plain", "  Filed", "  Tagged"})},
        {QStringLiteral("0"), {}, EventRows({"@0", "  Plain", "  Tagged"})},
        {QString::number(work), {}, EventRows({"@0", "  Filed"})},
        {QString(), {UntaggedFilterKey}, EventRows({"@0", "  Plain", "  Filed"})},
        {QString(), {QStringLiteral("red")}, EventRows({"@0", "  Tagged"})},
        {QStringLiteral("0"), {UntaggedFilterKey}, EventRows({"@0", "  Plain"})},
    };
    for (const TCase& c : cases) {
        // The category filter is read from the program's database and the tag filter from the
        // pane. LoadList applies both to the events already held, so no refresh is needed between
        // the cases.
        WriteParam2(*Program, QLatin1String(TasksTodayCategoriesParam), c.Categories, 0);
        Pane->TagsFiltered() = c.Tags;
        Pane->LoadList(QString());
        EXPECT_EQ(Days().mid(0, c.Want.size()), c.Want) << c.Categories.toStdString();
        // The row after the expected ones must be the next header; otherwise an extra item under
        // today would slip past the comparison of the first rows.
        EXPECT_EQ(Days().value(c.Want.size()), QStringLiteral("@1"));
    }
}

TEST_F(TasksSubTest, sidePanelModeListsSevenDaysFromItsDateWithoutCheckBoxes) {
    // Ten days after today, so that offsets counted from today and from the side date cannot be
    // confused.
    const TDateTime side(Day.Value() + 10);
    const qint64 farID = InsertEvent(QStringLiteral("Far"), At(12, 10), At(12, 11));
    // Lies on today's date, before the side date, and so must not be listed.
    InsertEvent(QStringLiteral("Near"), At(0, 10), At(0, 11));
    Open(false, side);
    ASSERT_TRUE(Merged());
    // "Far" is 12 days from today but 2 from the side date, and it stands under "@2": in this mode
    // the offsets count from the side date. The preview setting of 3 has no influence on the seven
    // sections.
    EXPECT_EQ(Days(), EventRows({"@0", "@1", "@2", "  Far", "@3", "@4", "@5", "@6"}));
    // Seven headers and seven day ends at the top level.
    EXPECT_EQ(Pane->FTasksModel->rowCount(), 14);
    EXPECT_EQ(Pane->DayCount(), 7);
    TDateTime start, end;
    Pane->RefreshRange(start, end);
    EXPECT_EQ(start.Value(), side.Value());
    // Exclusive again: the seventh section is offset 6, and the range stops at 7.
    EXPECT_EQ(end.Value(), side.Value() + 7);
    const QModelIndex far = Node(farID);
    EXPECT_FALSE(far.flags() & Qt::ItemIsUserCheckable);
    EXPECT_EQ(Pane->NodeDate(far).Value(), side.Value() + 2);
}

// A refresh that finds the events as the pane holds them clears the pane's
// flag, so the next update reads nothing; a change noticed while a refresh
// ran keeps the flag.
TEST_F(TasksSubTest, aRefreshThatFindsNothingClearsTheFlagUnlessAChangeCameWhileItRan) {
    // The flag exists once for each kind of pane, so both have to be tried.
    for (const bool todayHost : {true, false}) {
        SCOPED_TRACE(todayHost);
        // The pane of the round before goes first, then the static flags are raised for the new
        // one.
        Host.reset();
        TTasksSubForm::EventsChanged[0] = TTasksSubForm::EventsChanged[1] = true;
        // No events at all: the first refresh has nothing to deliver.
        OpenFilled(todayHost, todayHost ? TDateTime() : At(0, 0));
        // Calls still queued at the end of the thread are handled before the flag is read.
        QCoreApplication::processEvents();
        EXPECT_FALSE(TTasksSubForm::EventsChanged[HostKind()]);
        // With the flag down and the range unchanged no thread may start, so the count is still 0
        // right after the call.
        Pane->UpdateData();
        EXPECT_EQ(ModuleRefresh::TSyncThread::LiveCount(), 0);
        // The notice comes while a refresh runs, the pane not active.
        Pane->StartRefresh();
        (todayHost ? TTasksSubForm::TodayPaneActiveHook : TTasksSubForm::SidePaneActiveHook) = [] { return false; };
        // The running refresh may have read the events before this notice. If its empty result
        // cleared the flag, the change would stay unseen, so the flag has to be up at the end.
        Pane->TasksEventAlert(QStringLiteral("TASK"));
        ASSERT_TRUE(Merged());
        QCoreApplication::processEvents();
        EXPECT_TRUE(TTasksSubForm::EventsChanged[HostKind()]);
        // The hooks are static; left set, they would make the pane of the next round inactive from
        // its start.
        TTasksSubForm::TodayPaneActiveHook = TTasksSubForm::SidePaneActiveHook = nullptr;
    }
}

// ---- Check boxes and the double click -----------------------------------------------------

TEST_F(TasksSubTest, uncheckingACompletedItemStoresMinusOneAndCheckingStoresHundred) {
    const qint64 done = InsertEvent(QStringLiteral("Done"), At(0, 10), At(0, 11), -1, 0, 100);
    OpenFilled();
    ASSERT_EQ(Qt::CheckState(Node(done).data(Qt::CheckStateRole).toInt()), Qt::Checked);
    // A value unlike the start value, so the check below proves that the toggle took the time from
    // the shell's tick.
    Tick = 555000;
    Pane->ToggleCheck(Node(done));
    // Unchecking stores -1 and not 0, so the item returns to having no completion.
    EXPECT_EQ(Column(QStringLiteral("Completion"), done), -1);
    EXPECT_EQ(TTasksSubForm::LastCheckTick, 555000u);
    // The reload builds new nodes, so the pane notes the id by which it finds the focused item
    // again.
    EXPECT_EQ(Pane->FSelectedID, done);
    // The posted reload rebuilds the list with the node checked no more.
    QCoreApplication::processEvents();
    EXPECT_EQ(Qt::CheckState(Node(done).data(Qt::CheckStateRole).toInt()), Qt::Unchecked);
    EXPECT_EQ(Pane->FocusedItem()->idItem(), done);
    // The node is looked up anew, because the reload has made the earlier index worthless.
    Pane->ToggleCheck(Node(done));
    EXPECT_EQ(Column(QStringLiteral("Completion"), done), 100);
}

TEST_F(TasksSubTest, aDoubleClickWithinASecondOfACheckBoxClickDoesNothing) {
    OpenFilled();
    // A double click on a day header sets FTaskDate to that day, which makes it easy to see
    // whether the click was acted on.
    const QPoint header = Pane->TasksVT->visualRect(Pane->DayHeaderNode(1)).center();
    const TDateTime before = Pane->FTaskDate;
    // The limit belongs to the guard: 1000 ticks after the check box click are still swallowed,
    // 1001 act.
    struct TCase {
        quint64 Since;
        bool Acts;
    } cases[] = {{500, false}, {1000, false}, {1001, true}};
    for (const TCase& c : cases) {
        Pane->FTaskDate = before;
        // Setting the mark to the present tick and then advancing makes the distance exactly
        // c.Since, whatever the round before did.
        TTasksSubForm::LastCheckTick = Tick;
        Tick += c.Since;
        Pane->TasksVTDblClick(header);
        EXPECT_EQ(Pane->FTaskDate.Value() == Day.Value() + 1, c.Acts) << c.Since;
        // A swallowed double click takes the time anew.
        if (!c.Acts) {
            // The guard starts again from the swallowed click, so another double click soon after
            // it is swallowed as well.
            EXPECT_EQ(TTasksSubForm::LastCheckTick, Tick);
        }
    }
}

TEST_F(TasksSubTest, aReloadRefreshesOnlyAfterAChangeOrForANewRangeAndAsksForWeatherInTodayMode) {
    int weather = 0;
    TTasksSubForm::RequestWeatherHook = [&weather](TTasksSubForm&) { ++weather; };
    InsertEvent(QStringLiteral("Today"), At(0, 10), At(0, 11));
    OpenFilled();
    // Index 1 is the today pane. The first merge must have lowered the flag, or the next update
    // would refresh for that reason and not for the range.
    ASSERT_FALSE(TTasksSubForm::EventsChanged[1]);
    EXPECT_EQ(weather, 1);
    // The same range again: no refresh starts.
    Pane->UpdateData();
    EXPECT_EQ(ModuleRefresh::TSyncThread::LiveCount(), 0);
    // Weather is asked for on each update, also when no refresh starts.
    EXPECT_EQ(weather, 2);
    // The next day moves the range: a refresh starts and brings the event
    // under yesterday's header.
    TDateTime::SetClockForTesting(At(1, 8));
    // The clock now stands on Saturday 11 May, 08:00. No event has changed, so the new range alone
    // has to start the refresh.
    Pane->UpdateData();
    EXPECT_GT(ModuleRefresh::TSyncThread::LiveCount(), 0);
    ASSERT_TRUE(Merged());
    // The offsets count from the new today. The event of the 10th is now yesterday's, and with no
    // prior days it has no section.
    EXPECT_EQ(Days(), EventRows({"@0", "@1", "@2"}));
    // Widens the range back to the 10th, which is read again and shown as "@-1".
    Settings::Today::TasksPreviewPrior = 1;
    Pane->UpdateData();
    ASSERT_TRUE(Merged());
    EXPECT_EQ(Days(), EventRows({"@-1", "  Today", "@0", "@1", "@2"}));
    // Side-panel mode asks for no weather.
    Host.reset();
    // Counted afresh for a new pane in side-panel mode; the hook itself is still set.
    weather = 0;
    OpenFilled(false, At(0, 0));
    EXPECT_EQ(weather, 0);
}

TEST_F(TasksSubTest, upAndDownSkipTheDayNodesAndPrintableKeysStartTheTitleEdit) {
    // Between the two events lie two day ends, the empty day in between and two headers, all of
    // which one key press has to pass.
    const qint64 a = InsertEvent(QStringLiteral("A"), At(0, 9), At(0, 10));
    const qint64 b = InsertEvent(QStringLiteral("B"), At(2, 9), At(2, 10));
    OpenFilled();
    Focus(a);
    QTest::keyClick(Pane->TasksVT, Qt::Key_Down);
    EXPECT_EQ(Pane->FocusedItem()->idItem(), b);
    // Shift extends the selection instead of moving it. The two event nodes are counted, the day
    // nodes between them are not.
    QTest::keyClick(Pane->TasksVT, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(Pane->FocusedItem()->idItem(), a);
    EXPECT_EQ(Pane->SelectedNodeCount(), 2);
    QTest::keyClick(Pane->TasksVT, Qt::Key_X);
    EXPECT_TRUE(Pane->TasksVT->Editing());
}

TEST_F(TasksSubTest, anAcceptedTitleEditIsStoredUnlessTheInvitationQuestionIsCancelled) {
    const qint64 meet = InsertEvent(QStringLiteral("Meet"), At(0, 9), At(0, 10));
    {
        // InsertEvent has no argument for the meeting link, so it is written to the row before the
        // pane opens and loads it.
        TWriteTransaction tr(*DB);
        TSQL& q = *DB->PrepareWriteSQL(1, QStringLiteral("update Tasks set GoogleMeeting=:P0 where idTask=:P1"));
        q.Params()[0].SetAsUTF8String(QStringLiteral("HTTPS://meet.example/abc"));
        q.Params()[1].SetAsInt64(meet);
        q.ExecQuery();
        tr.Commit();
    }
    OpenFilled();
    int google = 0;
    TTasksSubForm::AddGoogleMeetLinkHook = [&google](TBaseTask&) { ++google; };
    // The answer 2 cancels: the title stays "Meet" and the link hook is not called. With -1 the
    // new title is stored and the hook runs once. The cancelled case comes first, so the stored
    // title is still the original one when it is checked.
    struct TCase {
        int Answer;
        const char* Markup;
        const char* Stored;
        int Google;
    } cases[] = {{2, "Dropped", "Meet", 0}, {-1, "Renamed", "Renamed", 1}};
    for (const TCase& c : cases) {
        TTasksSubForm::AskSendInvitationsHook = [&c](TBaseTask&) { return c.Answer; };
        Focus(meet);
        Pane->TitleEdited(Node(meet), QString::fromUtf8(c.Markup));
        EXPECT_EQ(Text(QStringLiteral("Title"), meet), QString::fromUtf8(c.Stored)) << c.Answer;
        EXPECT_EQ(google, c.Google) << c.Answer;
    }
}

TEST_F(TasksSubTest, aRenamedEventGoesToItsParticipantsWhenTheUserSaysSend) {
    qint64 meet = 0;
    {
        // Built by hand because the event needs a participant; without one there would be nobody
        // to mail.
        auto list = Events();
        TTask* task = list->AddNew();
        task->SetTitle(QStringLiteral("Review"));
        task->SetStartTime(At(0, 9));
        task->SetEndTime(At(0, 10));
        task->SetidCalendar(Calendar);
        TParticipant* p = task->Participants().AddNew();
        p->SetName(QStringLiteral("ann"));
        p->SetEmail(QStringLiteral("ann@example.org"));
        p->SetStatus(tpsNeedsAction);
        task->Store(false);
        meet = task->idItem();
    }
    OpenFilled();
    QStringList mailed;
    // Records "ids:recipients" for each mail instead of sending it, and marks a cancellation, so
    // one comparison covers who gets what.
    SetICalendarMailer([&](TDB&, const QString& IDs, const QString& Recipients, bool Cancel, TParticipantList&,
                           bool) { mailed << IDs + u':' + Recipients + (Cancel ? QStringLiteral(":cancel") : QString()); });
    // Takes the mailer back even when an assertion leaves the test early. It is declared after
    // mailed and so runs before that list is destroyed, which the mailer refers to.
    struct TUnmail {
        ~TUnmail() { SetICalendarMailer({}); }
    } unmail;
    // The user answers Send; nothing stands in for the sending.
    TTasksSubForm::AskSendInvitationsHook = [](TBaseTask&) { return 6; };
    // A hook set here would take over the sending, and the recording mailer would see nothing.
    ASSERT_FALSE(TTasksSubForm::SendInvitationsHook);
    Focus(meet);
    Pane->TitleEdited(Node(meet), QStringLiteral("Review moved"));
    EXPECT_EQ(Text(QStringLiteral("Title"), meet), QStringLiteral("Review moved"));
    // Exactly one mail, in the form "name <address>" and without the cancel mark.
    EXPECT_EQ(mailed, QStringList{QString::number(meet) + QStringLiteral(":ann <ann@example.org>")});
    // Not to be sent: nothing goes out.
    mailed.clear();
    // Here 6 means send and 7 means store without sending. Clearing the list first keeps the mail
    // of the first edit out of this check.
    TTasksSubForm::AskSendInvitationsHook = [](TBaseTask&) { return 7; };
    Focus(meet);
    Pane->TitleEdited(Node(meet), QStringLiteral("Review again"));
    EXPECT_TRUE(mailed.isEmpty());
}

TEST_F(TasksSubTest, aTitleEmptiedInPlaceIsNotStored) {
    const qint64 meet = InsertEvent(QStringLiteral("Meet"), At(0, 9), At(0, 10));
    OpenFilled();
    int asked = 0;
    TTasksSubForm::AskSendInvitationsHook = [&asked](TBaseTask&) {
        ++asked;
        return -1;
    };
    // Markup that leaves no visible text: nothing, blanks, an empty bold element and a line break.
    // The third shows that the text counts and not the length of the markup.
    for (const char* markup : {"", "   ", "<b></b>", "\n"}) {
        Focus(meet);
        Pane->TitleEdited(Node(meet), QString::fromUtf8(markup));
        EXPECT_EQ(Text(QStringLiteral("Title"), meet), QStringLiteral("Meet")) << markup;
    }
    // The empty title is turned down before the invitation question, so the user is not asked
    // about an edit that will not be stored.
    EXPECT_EQ(asked, 0);
}

// ---- Drops --------------------------------------------------------------------------------

class TasksSubDropTest : public TasksSubTest {
protected:
    // Drags the focused selection onto the header of the day offset.
    void DropOn(int offset, Qt::KeyboardModifiers keys) {
        // Calls the start, over and drop handlers one after the other instead of running a real
        // drag, which would wait for the mouse. The data stays owned by this helper until the drop
        // is done.
        std::unique_ptr<QMimeData> data(Pane->TasksVTStartDrag());
        ASSERT_NE(data, nullptr);
        const QPoint at = Pane->TasksVT->visualRect(Pane->DayHeaderNode(offset)).center();
        Qt::DropAction effect = Qt::IgnoreAction;
        ASSERT_TRUE(Pane->TasksVTDragOver(Pane->TasksVT, data.get(), keys, false, at, effect));
        EXPECT_EQ(effect, keys & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction);
        // Dragging over a header notes its day as the target, so the drop has to follow a drag
        // over the same point.
        EXPECT_EQ(Pane->FDragDate.Value(), Day.Value() + offset);
        Pane->TasksVTDragDrop(Pane->TasksVT, data.get(), keys, at);
    }
    qint64 CountTitled(const QString& title) {
        // Counts the rows with Status 0, in the table and not in the tree, so copies are seen
        // before any refresh.
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select count(*) from Tasks where Title=:P0 and Status=0"));
        q.Params()[0].SetAsUTF8String(title);
        q.ExecQuery();
        const qint64 n = q.Fields(0).AsInt64();
        q.Close();
        return n;
    }
};

TEST_F(TasksSubDropTest, aDropMovesTheEventKeepingItsTimesAndWithCtrlCopiesIt) {
    // The odd times show that a drop changes the day and leaves the time of day and the length, 90
    // minutes, alone.
    const qint64 meeting = InsertEvent(QStringLiteral("Meeting"), At(0, 14, 30), At(0, 16));
    OpenFilled();
    Focus(meeting);
    DropOn(2, Qt::ControlModifier);
    EXPECT_EQ(CountTitled(QStringLiteral("Meeting")), 2);
    EXPECT_EQ(EvStartOf(*DB, meeting).Value(), At(0, 14, 30).Value());
    // The drop has to clear the target date and the frame, or the pane would go on drawing a drag
    // that is over.
    EXPECT_EQ(Pane->FDragDate.Value(), 0);
    EXPECT_FALSE(Pane->FShowTargetFrame);
    ASSERT_TRUE(Refreshed());
    EXPECT_EQ(Days(), EventRows({"@0", "  Meeting", "@1", "@2", "  Meeting"}));
    // The refresh may have rebuilt the nodes, so the original is found and focused again by its
    // id.
    Focus(meeting);
    DropOn(1, Qt::NoModifier);
    EXPECT_EQ(CountTitled(QStringLiteral("Meeting")), 2);
    // The times are fractions of a day and shifting them can round. The tolerance of 1e-6 days is
    // less than a tenth of a second.
    EXPECT_NEAR(EvStartOf(*DB, meeting).Value(), At(1, 14, 30).Value(), 1e-6);
    EXPECT_NEAR(Loaded(meeting)->EndTime().Value(), At(1, 16).Value(), 1e-6);
}

TEST_F(TasksSubDropTest, aRepeatingEventAsksTheSeriesQuestionAndMovesTheWholeSeries) {
    auto list = Events();
    TTask* master = NewSerie(*list, 3);
    const std::vector<qint64> rows = SerieRows(master->idItem());
    ASSERT_EQ(rows.size(), 3u);
    // The series question, each time it is asked: the whole series.
    int asked = 0;
    // The question is a modal dialog that holds up DropOn until it is closed. A timer still fires
    // in the dialog's own event loop and can answer it from there.
    QTimer answers;
    QObject::connect(&answers, &QTimer::timeout, [&asked] {
        TRBDialog2* d = vexauitest::VisibleTopLevel<TRBDialog2>();
        // The mark keeps a dialog that is still closing from being answered twice, so asked counts
        // dialogs and not timer ticks.
        if (!d || d->property("Answered").toBool()) return;
        d->setProperty("Answered", true);
        ++asked;
        // The third choice is the whole series; the expected start times below depend on it.
        d->RadioButton3->setChecked(true);
        d->OKBtn->click();
    });
    answers.start(10);
    OpenFilled();
    ASSERT_FALSE(Nodes(rows[0]).isEmpty());
    Focus(rows[0]);
    DropOn(2, Qt::NoModifier);
    answers.stop();
    EXPECT_EQ(asked, 1);
    // The drop moves the first row from offset 0 to 2, and the others shift by the same two days:
    // 0, 1 and 2 become 2, 3 and 4, each still at 10:00.
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_NEAR(EvStartOf(*DB, rows[i]).Value(), At(int(i) + 2, 10).Value(), 1e-6) << i;
}

TEST_F(TasksSubDropTest, aCancelledSeriesQuestionRollsTheWholeDropBack) {
    const qint64 first = InsertEvent(QStringLiteral("First"), At(0, 9), At(0, 10));
    const qint64 second = InsertEvent(QStringLiteral("Second"), At(0, 11), At(0, 12));
    OpenFilled();
    std::vector<qint64> asked;
    // Lets the first event pass with 0 and cancels at the second with -1, so there is work already
    // done that has to be undone.
    TTasksSubForm::MoveEventTimesHook = [&asked](TBaseTask& Item, TDateTime, TDateTime, TUndoStack*) {
        asked.push_back(Item.idItem());
        return asked.size() == 1 ? 0 : -1;
    };
    Focus(first);
    // Adds to the selection without moving the focus, so both events are dragged.
    Pane->TasksVT->selectionModel()->select(Node(second), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    DropOn(1, Qt::NoModifier);
    // The order matters: "First" must have been handled before the cancel, or the checks below
    // would prove nothing.
    ASSERT_EQ(asked, (std::vector<qint64>{first, second}));
    // Nothing of the drop stays: not in the database, not in the list.
    EXPECT_FALSE(Program->InTransaction(1));
    EXPECT_EQ(EvStartOf(*DB, first).Value(), At(0, 9).Value());
    ASSERT_NE(Loaded(first), nullptr);
    // A rollback in the database does not reach objects in memory, so the loaded event is checked
    // by itself, as is its Modified mark, which could otherwise lead to a later store of the
    // dropped time.
    EXPECT_EQ(Loaded(first)->StartTime().Value(), At(0, 9).Value());
    EXPECT_FALSE(Loaded(first)->Modified());
    EXPECT_EQ(Days(), EventRows({"@0", "  First", "  Second", "@1", "@2"}));
    EXPECT_EQ(Pane->FDragDate.Value(), 0);
    EXPECT_FALSE(Pane->mDropTargetNode.isValid());
    // The same drop with Ctrl leaves no copy behind either.
    asked.clear();
    // The list of asked ids is empty again, so the hook lets the first event pass and cancels at
    // the second once more.
    Focus(first);
    Pane->TasksVT->selectionModel()->select(Node(second), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    DropOn(1, Qt::ControlModifier);
    EXPECT_EQ(CountTitled(QStringLiteral("First")), 1);
    // The pane's list must not keep a copy that the database has rolled back.
    EXPECT_EQ(Pane->View().Tasks().Count(), 2);
}

TEST_F(TasksSubDropTest, foreignDropsAreRefusedAndThePlannersDropMovesTheFocusedEvent) {
    const qint64 call = InsertEvent(QStringLiteral("Call"), At(0, 9), At(0, 9, 45));
    OpenFilled();
    Focus(call);
    QMimeData foreign;
    // The right MIME type and the id of a real event, but another source in the first line: the
    // type alone must not be enough to accept a drop.
    foreign.setData(QString::fromLatin1(TasksSubItemsMimeType), QByteArray("other:1:0\n") + QByteArray::number(call));
    const QPoint at = Pane->TasksVT->visualRect(Pane->DayHeaderNode(1)).center();
    Qt::DropAction effect = Qt::IgnoreAction;
    EXPECT_FALSE(Pane->TasksVTDragOver(Pane->TasksVT, &foreign, Qt::NoModifier, false, at, effect));
    // The same data with no source widget at all is refused as well.
    EXPECT_FALSE(Pane->TasksVTDragOver(nullptr, &foreign, Qt::NoModifier, false, at, effect));
    TTasksSubForm::InstallCalendarDrops();
    // An empty function would throw when called below, so a missing installation ends the test
    // here.
    ASSERT_TRUE(TasksDropPanes().EventsDropToTime);
    // The planner gives a full time and not just a day: the event starts at 15:00 instead of
    // keeping 09:00, and its 45 minutes put the end at 15:45.
    TasksDropPanes().EventsDropToTime(TasksDropPaneOf(Pane->TasksVT, QStringLiteral("TasksSubForm")), false,
                                      At(2, 15));
    // A global that InstallCalendarDrops has set; cleared so that it does not outlast the pane.
    TasksDropPanes().EventsDropToTime = nullptr;
    EXPECT_NEAR(EvStartOf(*DB, call).Value(), At(2, 15).Value(), 1e-6);
    EXPECT_NEAR(Loaded(call)->EndTime().Value(), At(2, 15, 45).Value(), 1e-6);
}

// ---- Selection ----------------------------------------------------------------------------

TEST_F(TasksSubTest, theSelectionIsMirroredOnceAndSelectRecordsOnlyActsOnSomethingNew) {
    const qint64 a = InsertEvent(QStringLiteral("A"), At(0, 9), At(0, 10));
    const qint64 b = InsertEvent(QStringLiteral("B"), At(0, 11), At(0, 12));
    OpenFilled();
    QStringList mirrored;
    Pane->MirrorSelection = [&mirrored](const QString& IDs) { mirrored << IDs; };
    TTasksSubForm::TodayPaneActiveHook = [] { return true; };
    Focus(a);
    // Focus changes the current node and the selection together, yet the selection must be passed
    // on once.
    ASSERT_EQ(mirrored, QStringList{QString::number(a)});
    // The tasks pane echoing the same selection changes nothing here.
    Pane->SelectRecords(QString::number(a));
    // Without this check for an equal selection the two panes could go on echoing each other.
    EXPECT_EQ(mirrored.size(), 1);
    Pane->SelectRecords(QString::number(b));
    EXPECT_EQ(Pane->GetSelection(false), QString::number(b));
    // Headers never take the focus or the selection.
    Pane->TasksVT->setCurrentIndex(Pane->DayHeaderNode(0));
    // Making a header current must leave the event selected, so a click on a day does not empty
    // the selection shown elsewhere.
    EXPECT_EQ(Pane->GetSelection(false), QString::number(b));
    EXPECT_NE(TTasksSubForm::NodeKind(Pane->TasksVT->currentIndex()), TasksNodeDayHeaderBase);
}

} // namespace vexatest
