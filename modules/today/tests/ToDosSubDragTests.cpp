// Drag and drop on the tasks pane, driven by real drag events sent to the
// tree's viewport: moves and Ctrl copies of its own to-dos, drops into date
// sections, what is refused, events of an event list and of a calendar view
// and mail messages turned into to-dos, scrolling near the edges, and the
// scheduling of the focused to-do on a calendar time.
#include "modules/today/tests/ToDosSubFixture.h"

#include "core/items/Attachment.h"
#include "core/items/MailSeam.h"
#include "core/items/Reminder.h"
#include "core/items/Task.h"
#include "modules/calendar/TasksDragDrop.h"
#include "modules/today/tests/ToDosSubPlannerProbe.h"
#include "modules/todo/ToDoDropServices.h"
#include "ui/shell/tests/MainWindowUnderTest.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/markup/ItemLinkMarkup.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMap>
#include <QMimeData>
#include <QTreeView>
#include <cmath>

namespace vexatest {

namespace {

// A module window whose selection is given (the calendar module behind a calendar view).
class ToDosSubDragModule : public TSyncForm {
public:
    // The bool argument is ignored, so a test sets Selection beforehand and gets the same text
    // back for either value.
    QString GetSelection(bool) override { return Selection; }
    QString Selection;
};

// Messages of a mail part kept in memory: the list loads the ones it knows.
class ToDosSubDragMessage : public TVexaItem {
public:
    // Fills the protected fields by hand because LoadFromSQL below reads nothing. Both access
    // masks get every bit set, so no permission check on the bits can turn the message down.
    // LoadDone comes last, once the id, subject and rights are in place.
    ToDosSubDragMessage(TVexaItemList& List, qint64 ID, const QString& Subject)
        : TVexaItem(List, TForLoading{}) {
        FidItem = ID;
        FSubject = Subject;
        FReadAccess = FWriteAccess = ~quint64(0);
        LoadDone();
    }
    QString GetFullText() override { return FSubject; }
    void LoadFromSQL(TSQL&) override {}
    void Store(bool) override {}
};

// Keeps its own copy of the subjects, so a list that already exists doesn't see later changes to
// the mail part's map. A test therefore has to fill the map before the list is made.
class ToDosSubDragMessageList : public TVexaItemList {
public:
    ToDosSubDragMessageList(TDB& DB, const QMap<qint64, QString>& Subjects)
        : TVexaItemList(DB, itMessage), FSubjects(Subjects) {}
    void LoadFromSQL(TSQL&) override {}
    // Takes ids as comma-separated text. Empty parts are skipped, and an id without a subject adds
    // no item and reports no error: "9001,9002,9999" with subjects for the first two gives a list
    // of two.
    void Load(const QString& IDs) override {
        for (const QString& id : IDs.split(u',', Qt::SkipEmptyParts))
            if (FSubjects.contains(id.toLongLong()))
                Add(std::make_unique<ToDosSubDragMessage>(*this, id.toLongLong(),
                                                          FSubjects.value(id.toLongLong())));
    }

private:
    QMap<qint64, QString> FSubjects;
};

// Supplies message lists and nothing else. The remaining methods of the interface are empty or
// answer 0 or an empty string, so a drop test can't rely on folders, accounts or flags.
class ToDosSubDragMailPart : public IMailMessageLoader {
public:
    std::unique_ptr<TVexaItemList> NewMessageList(TDB& DB) override {
        return std::make_unique<ToDosSubDragMessageList>(DB, Subjects);
    }
    void AddPlaceholder(TVexaItemList&, qint64, const QString&, TDateTime) override {}
    qint64 MessageFolderID(TVexaItem&) override { return 0; }
    qint64 MessageAccountID(TVexaItem&) override { return 0; }
    QString MessageFolderPath(TVexaItem&) override { return QString(); }
    void SeenAndMoveMessages(TDB&, qint64, const QList<qint64>&, qint64, qint64) override {}
    void ChangeFlags(TDB&, qint64, const QList<qint64>&, const QString&, bool) override {}
    QMap<qint64, QString> Subjects;
};

// What the pane answered to one drag. Entered and Accepted are kept apart because a drag can be
// recognised on entering and still be refused at a particular point, as a row dragged onto itself
// is.
struct ToDosSubDropAnswer {
    bool Entered = false;
    bool Accepted = false;
    Qt::DropAction Action = Qt::IgnoreAction;
};

} // namespace

// Own drags, and those without a source, go through DragTo as events. Drags from other views go
// through DragFrom, which calls the handlers directly. Both return the same answer, and both can
// stop short of the drop so that a refusal or a hover is checked without changing data.
class ToDosSubDragTest : public ToDosSubTest {
protected:
    // The hooks and readers are set for the whole program, so they would reach into the next test
    // if left in place. The hook of the message test also refers to a local variable that is gone
    // by now. The main window is released before the base class takes down what it set up, such as
    // the database handed to that window.
    void TearDown() override {
        TToDosSubForm::OpenDroppedToDoHook = nullptr;
        TasksDropPanes().ToDosDropToTime = nullptr;
        SetMailMessageLoader(nullptr);
        SetMessageTextReaders(nullptr, nullptr);
        SetMessageTagsReader(nullptr);
        Main.reset();
        ToDosSubTest::TearDown();
    }

    // Data over Pt of ToDosVT as real drag events: enter, move and, when
    // taken, the drop. Data is freed here.
    ToDosSubDropAnswer DragTo(QMimeData* Data, const QPoint& Pt, Qt::KeyboardModifiers Keys = Qt::NoModifier,
                              bool DropIt = true) {
        // The drag events hold a bare pointer to the data, so it has to live until the last of
        // them has been handled. Callers pass new data each time and must not use it afterwards.
        std::unique_ptr<QMimeData> owned(Data);
        ToDosSubDropAnswer answer;
        QWidget* viewport = Pane->ToDosVT->viewport();
        // Both actions are offered, so the one reported back is the pane's choice and not forced
        // by the offer.
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(Pt, offered, Data, Qt::LeftButton, Keys);
        QCoreApplication::sendEvent(viewport, &enter);
        answer.Entered = enter.isAccepted();
        QDragMoveEvent move(Pt, offered, Data, Qt::LeftButton, Keys);
        // The move is sent even when the enter was refused, so Accepted is a separate reading and
        // doesn't follow from Entered.
        QCoreApplication::sendEvent(viewport, &move);
        answer.Accepted = move.isAccepted();
        answer.Action = move.dropAction();
        // A refused move gets no drop, as in a real drag. Callers that pass DropIt as false can
        // probe several points against the same unchanged tree.
        if (answer.Accepted && DropIt) {
            QDropEvent drop(QPointF(Pt), offered, Data, Qt::LeftButton, Keys);
            QCoreApplication::sendEvent(viewport, &drop);
        }
        return answer;
    }
    // A drag from another view of the program: its source is known to the
    // pane's handlers only while the platform's drag runs, so they are called
    // with it as the tree's events call them.
    ToDosSubDropAnswer DragFrom(QObject* Source, QMimeData* Data, const QPoint& Pt, bool DropIt = true) {
        std::unique_ptr<QMimeData> owned(Data);
        ToDosSubDropAnswer answer;
        // DragKind stands for the enter event, and the drag-over call fills in Action. The drop
        // then asks DropModeAt for the same point, so the position used is the pane's own reading
        // of it.
        answer.Entered = Pane->DragKind(Source, Data) != TToDosSubForm::dkNone;
        answer.Accepted = Pane->ToDosVTDragOver(Source, Data, Qt::NoModifier, false, Pt, answer.Action);
        if (answer.Accepted && DropIt)
            Pane->ToDosVTDragDrop(Source, Data, Qt::NoModifier, Pt, Pane->DropModeAt(Pt));
        return answer;
    }
    // The selected to-dos dragged from the tree itself.
    ToDosSubDropAnswer DragOwn(const QPoint& Pt, Qt::KeyboardModifiers Keys = Qt::NoModifier,
                               bool DropIt = true) {
        QMimeData* data = Pane->ToDosVTStartDrag();
        // EXPECT is used because an ASSERT can't return from a function with a result. The early
        // return after it records the failure and keeps null data away from DragTo.
        EXPECT_NE(data, nullptr);
        if (!data) return {};
        return DragTo(data, Pt, Keys, DropIt);
    }
    // Needs at least one id, since the first one becomes the current row. The current row is set
    // with NoUpdate so that the selection built in the loop stays as it is.
    void Select(std::initializer_list<qint64> ids) {
        QItemSelectionModel* selection = Pane->ToDosVT->selectionModel();
        selection->clearSelection();
        for (qint64 id : ids)
            selection->select(Row(id), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection->setCurrentIndex(Row(*ids.begin()), QItemSelectionModel::NoUpdate);
    }
    // A point on the row (On), in its upper quarter (Above) or lower quarter (Below).
    QPoint At(qint64 id, int Mode) const { return At(Row(id), Mode); }
    // Above and below are taken one pixel inside the row's edges, well within the quarters, so the
    // result doesn't hang on the exact border between the zones. A row under a collapsed parent
    // has an empty rectangle, so its parent has to be expanded first.
    QPoint At(const QModelIndex& Node, int Mode) const {
        const QRect r = Pane->ToDosVT->visualRect(Node);
        if (Mode == ToDoDropAbove) return QPoint(r.center().x(), r.top() + 1);
        if (Mode == ToDoDropBelow) return QPoint(r.center().x(), r.bottom() - 1);
        return r.center();
    }
    // Reads the database and not the pane's items, so a change that was made in memory but not
    // stored fails the test. The column name goes into the SQL text, while the id is bound as a
    // parameter.
    TDateTime StoredTime(const QString& column, qint64 id) {
        return DB->ReadFieldAsDateTime(QStringLiteral("select %1 from ToDos where idToDo=:P0").arg(column),
                                       id);
    }
    qint32 NewCalendar() {
        const qint32 calendar = qint32(NewItemID(itCalendar));
        // The access masks of -1 have every bit set, like those of the messages above, so events
        // in this calendar can be read and written.
        Exec(QStringLiteral(
                 "insert into CalendarEditView (idCalendar, idAccount, ReadAccess, WriteAccess, "
                 "LastChanged, Name, Color, ReadOnly) values (%1, 1, -1, -1, current_timestamp, 'Cal', 0, 0)")
                 .arg(calendar));
        return calendar;
    }
    // An event with a location, tags and one attachment, stored.
    TTask* NewEvent(TTaskList& Events, const QString& Title, TDateTime Start, TDateTime End) {
        TTask* event = Events.AddNew();
        event->SetTitle(Title);
        event->SetText(QStringLiteral("Agenda"));
        event->SetLocation(QStringLiteral("Room 4"));
        event->SetidCalendar(Calendar);
        event->SetStartTime(Start);
        event->SetEndTime(End);
        event->SetTags(QStringLiteral("work"));
        event->Store(false);
        TAttachmentList files(*Program, event->idItem());
        TAttachment* file = files.AddNew();
        file->SetFileName(QStringLiteral("plan.txt"));
        file->SetAsString(QStringLiteral("the plan"));
        files.Store(false);
        return event;
    }
    // The to-do made from Event, as stored, checked against the event.
    void ExpectToDoFromEvent(TTask& Event, qsizetype CountBefore) {
        TToDoList& todos = Pane->FView->ToDos();
        ASSERT_EQ(todos.Count(), CountBefore + 1);
        qint64 id = 0;
        for (qsizetype i = 0; i < todos.Count(); ++i)
            if (todos.Get(i)->Title() == Event.Subject()) id = todos.Get(i)->idItem();
        ASSERT_NE(id, 0);
        // Loaded afresh from the database, so the checks below see what was written and not what
        // the pane holds in memory.
        auto stored = ToDoDBTest::Loaded(QString::number(id));
        ASSERT_EQ(stored->Count(), 1);
        TToDo& made = *stored->Get(0);
        EXPECT_EQ(made.TitleHTML(), ItemLinkMarkup(Event.GetLink(), Event.Subject()));
        EXPECT_EQ(made.Title(), Event.Subject());
        EXPECT_EQ(made.StartTime().Value(), Event.StartTime().Value());
        EXPECT_EQ(made.EndTime().Value(), Event.EndTime().Value());
        EXPECT_EQ(made.Location(), QStringLiteral("Room 4"));
        EXPECT_EQ(made.GetTags(), QStringLiteral("work"));
        EXPECT_EQ(made.idList(), ListID);
        EXPECT_TRUE(made.Text().contains(QStringLiteral("Agenda")));
        // Attachments are a list of their own and are loaded before they are counted.
        made.GetAttachments().Load(true);
        ASSERT_EQ(made.GetAttachments().Count(), 1);
        EXPECT_EQ(made.GetAttachments().Get(0)->AsString(), QStringLiteral("the plan"));
        EXPECT_TRUE(Pane->ToDosVT->selectionModel()->isSelected(Row(id))) << "the new to-do is selected";
    }

    // Created by the calendar view test alone; in the others it stays null, and resetting it does
    // nothing.
    std::unique_ptr<TMainForm> Main;
    qint32 Calendar = 0;
};

// ---- Scheduling on a calendar ----------------------------------------------------------------

TEST_F(ToDosSubDragTest, aToDoWithoutDatesDroppedOnATimeIsDueOneScaleStepLaterOrByTheEndOfADroppedDay) {
    // DueAfterMinutes is the expected distance from the start to the due time, not an input to the
    // drop.
    struct Case {
        int Scale;
        TDateTime Time;
        double DueAfterMinutes;
    };
    const TDateTime slot = Day(5, 14, 13, 30);
    // Scales 0 to 5 stand for steps of 5, 10, 15, 20, 30 and 60 minutes, and values outside that
    // range, here 9 and -1, count as 60. So scale 2 at 13:30 gives a due time of 13:45. A time at
    // midnight means the whole day whatever the scale: May 14 is then due at the start of May 15.
    const Case cases[] = {{0, slot, 5},
                          {1, slot, 10},
                          {2, slot, 15},
                          {3, slot, 20},
                          {4, slot, 30},
                          {5, slot, 60},
                          {9, slot, 60},
                          {-1, slot, 60},
                          {2, Day(5, 14), 24 * 60},
                          {-1, Day(5, 20), 24 * 60}};
    // One to-do for each case, because a drop leaves dates behind and a dated to-do follows other
    // rules than the ones checked here.
    std::vector<qint64> ids;
    for (size_t i = 0; i < std::size(cases); ++i)
        ids.push_back(InsertToDo(QStringLiteral("T%1").arg(i)));
    OpenFilled();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(QStringLiteral("scale %1 at %2").arg(c.Scale).arg(c.Time.Value()).toStdString());
        // DropToTime takes no id; it schedules the to-do that has the focus.
        Focus(ids[i]);
        Pane->DropToTime(false, c.Time, c.Scale);
        EXPECT_EQ(StoredTime(QStringLiteral("StartTime"), ids[i]).Value(), c.Time.Value());
        // Date values count in days, hence the division by 1440 minutes. The tolerance of 1e-6
        // days is just under a tenth of a second and absorbs rounding in the sum.
        EXPECT_NEAR(StoredTime(QStringLiteral("EndTime"), ids[i]).Value(),
                    c.Time.Value() + c.DueAfterMinutes / 1440, 1e-6);
        EXPECT_EQ(Column(QStringLiteral("ShowInSch"), ids[i]), 1);
    }
}

TEST_F(ToDosSubDragTest, droppedOnATimeAToDoKeepsItsDurationAndItsRemindersMoveAlong) {
    const qint64 span = InsertToDo(QStringLiteral("Span"));
    SetDates(span, Day(5, 10, 9), Day(5, 10, 11));
    {
        // The reminder is stored before the pane is opened. It lies 15 minutes before the start, a
        // distance the move has to keep.
        auto list = ToDoDBTest::Loaded(QString::number(span));
        list->Get(0)->Reminders().AddNew()->SetTime(Day(5, 10, 8, 45));
        list->Get(0)->Store(false);
    }
    // Due only: the start comes from the drop, the due stays.
    const qint64 dueOnly = InsertToDo(QStringLiteral("Due only"));
    // A start of 0 means that there is none.
    SetDates(dueOnly, 0, Day(5, 18, 17));
    // No time given: a to-do without start starts today and is due by its end.
    const qint64 bare = InsertToDo(QStringLiteral("Bare"));
    OpenFilled();
    Focus(span);
    // Scale 2 alone would make it due at 13:15, but the two hours from 9 to 11 win and it ends at
    // 15:00. The start moves by four days and four hours, and so does the reminder, from 8:45 on
    // May 10 to 12:45 on May 14.
    Pane->DropToTime(true, Day(5, 14, 13), 2);
    EXPECT_EQ(StoredTime(QStringLiteral("StartTime"), span).Value(), Day(5, 14, 13).Value());
    EXPECT_NEAR(StoredTime(QStringLiteral("EndTime"), span).Value(), Day(5, 14, 15).Value(), 1e-6);
    {
        auto stored = ToDoDBTest::Loaded(QString::number(span));
        TReminderList& reminders = stored->Get(0)->Reminders();
        ASSERT_EQ(reminders.Count(), 1);
        EXPECT_NEAR(reminders.Get(0)->Time().Value(), Day(5, 14, 12, 45).Value(), 1e-6);
    }
    Focus(dueOnly);
    // Scale 0 would put the due time at 8:05 on May 15; the existing one on May 18 is kept
    // instead.
    Pane->DropToTime(false, Day(5, 15, 8), 0);
    EXPECT_EQ(StoredTime(QStringLiteral("StartTime"), dueOnly).Value(), Day(5, 15, 8).Value());
    EXPECT_EQ(StoredTime(QStringLiteral("EndTime"), dueOnly).Value(), Day(5, 18, 17).Value());
    Focus(bare);
    Pane->DropToTime(false, TDateTime(), 0);
    EXPECT_EQ(StoredTime(QStringLiteral("StartTime"), bare).Value(), Today.Value());
    EXPECT_EQ(StoredTime(QStringLiteral("EndTime"), bare).Value(), Today.Value() + 1);
    EXPECT_EQ(Column(QStringLiteral("ShowInSch"), bare), 1);
    // A header focused: nothing to schedule.
    Pane->ToDosVT->selectionModel()->clearCurrentIndex();
    // Checked on the to-do that was focused last, because a drop that still used the old focus
    // would move its start to May 16.
    Pane->DropToTime(false, Day(5, 16, 8), 0);
    EXPECT_EQ(StoredTime(QStringLiteral("StartTime"), bare).Value(), Today.Value());
}

TEST_F(ToDosSubDragTest, theCalendarViewsReachDropToTimeThroughThePanesTree) {
    const qint64 a = InsertToDo(QStringLiteral("A"));
    OpenFilled();
    // Puts the handler into the shared drop table; TearDown takes it out again.
    TToDosSubForm::InstallCalendarDrops();
    ASSERT_TRUE(TasksDropPanes().ToDosDropToTime);
    Focus(a);
    // The calendar views know the pane by its tree and the tree's name, so the call takes that
    // route here too. Scale 4 is 30 minutes, so 10:00 becomes due at 10:30.
    TasksDropPanes().ToDosDropToTime(TasksDropPaneOf(Pane->ToDosVT, QStringLiteral("ToDosVT")), false,
                                     Day(5, 11, 10), 4);
    EXPECT_NEAR(StoredTime(QStringLiteral("EndTime"), a).Value(), Day(5, 11, 10, 30).Value(), 1e-6);
}

// ---- The pane's own to-dos --------------------------------------------------------------------

TEST_F(ToDosSubDragTest, aToDoDroppedOnAnotherInTheFlatListBecomesItsChildAndThePaneATree) {
    const qint64 a = InsertToDo(QStringLiteral("A"));
    const qint64 b = InsertToDo(QStringLiteral("B"));
    Settings::ToDos::SubViewMode = 0;
    OpenFilled();
    ASSERT_EQ(Rows(), Strings({"A", "B"}));
    Select({b});
    const ToDosSubDropAnswer answer = DragOwn(At(a, ToDoDropOn));
    EXPECT_TRUE(answer.Entered);
    EXPECT_TRUE(answer.Accepted);
    EXPECT_EQ(answer.Action, Qt::MoveAction);
    EXPECT_EQ(Column(QStringLiteral("idParent"), b), a);
    // A flat list can't show a parent and its child as such, so the drop that creates the first
    // child also switches the view from 0 to 1.
    EXPECT_EQ(Pane->ViewMode(), 1);
    EXPECT_EQ(Rows(), Strings({"A", "  B"}));
    EXPECT_TRUE(Pane->ToDosVT->isExpanded(Row(a)));
    EXPECT_EQ(Pane->FDragToDos, nullptr) << "nothing created outlives the drop";
}

TEST_F(ToDosSubDragTest, headersTheRowsDraggedAndTheirDescendantsTakeNoDropWithoutCtrlAndCtrlCopiesThere) {
    const qint64 a = InsertToDo(QStringLiteral("A"));
    const qint64 b = InsertToDo(QStringLiteral("B"), a);
    OpenFilled();
    ASSERT_EQ(Rows(), Strings({"A", "  B"}));
    // B has no rectangle to aim at until its parent is open.
    Pane->ToDosVT->expand(Row(a));
    Select({a});
    // A can't go on itself or on its own child. Below B is refused as well, since a place beside B
    // is a place under A, which would make A its own parent. DropIt is false, so the points
    // computed before the loop stay valid.
    for (const QPoint& pt : {At(a, ToDoDropOn), At(b, ToDoDropOn), At(b, ToDoDropBelow)}) {
        const ToDosSubDropAnswer answer = DragOwn(pt, Qt::NoModifier, false);
        EXPECT_TRUE(answer.Entered);
        EXPECT_FALSE(answer.Accepted) << pt.y();
    }
    // With Ctrl the copy of A and of B below it go under B.
    const ToDosSubDropAnswer copy = DragOwn(At(b, ToDoDropOn), Qt::ControlModifier);
    ASSERT_TRUE(copy.Accepted);
    EXPECT_EQ(copy.Action, Qt::CopyAction);
    // The copied branch is the one that existed before the drop. B appears once under the new A,
    // although the copy was itself placed under the original B.
    EXPECT_EQ(Rows(), Strings({"A", "  B", "    A", "      B"}));
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ToDos where Title='A'")), 2);
    const qint64 copyOfA =
        DB->ReadFieldAsInt64(QStringLiteral("select idToDo from ToDos where Title='A' and idToDo<>:P0"), a);
    EXPECT_EQ(Column(QStringLiteral("idParent"), copyOfA), b);
    EXPECT_EQ(DB->ReadFieldAsInt64(
                  QStringLiteral("select count(*) from ToDos where Title='B' and idParent=:P0"), copyOfA),
              1);
    // The originals stay where they were.
    EXPECT_EQ(Column(QStringLiteral("idParent"), a), 0);
    EXPECT_EQ(Column(QStringLiteral("idParent"), b), a);

    // Grouped by date: the headers take nothing, the quick-add tree nothing.
    Settings::Tasks::ToDosDateMode = 1;
    Pane->LoadItems(QString::number(b));
    const QModelIndex header = Pane->FToDosModel->index(0, 0);
    ASSERT_TRUE(IsGroupHeaderNode(header));
    Select({b});
    EXPECT_FALSE(DragOwn(At(header, ToDoDropOn), Qt::NoModifier, false).Accepted);
    EXPECT_FALSE(DragOwn(At(header, ToDoDropOn), Qt::ControlModifier, false).Accepted);
    // Below the last row there is no row to date the drop by.
    EXPECT_FALSE(
        DragOwn(QPoint(10, Pane->ToDosVT->viewport()->height() - 40), Qt::NoModifier, false).Accepted);
    // This drag goes to the quick-add tree, which DragTo doesn't serve, so the event is built here
    // and the test frees the data itself.
    std::unique_ptr<QMimeData> data(Pane->ToDosVTStartDrag());
    ASSERT_TRUE(data);
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Pane->ToDosAddNewVT->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(ToDosSubDragTest,
       droppedIntoAnotherDateSectionAToDoTakesTheTargetsDueAndTheCompletedSectionCompletesIt) {
    const qint64 today = InsertToDo(QStringLiteral("Today task"));
    SetDates(today, 0, Day(5, 10, 18));
    const qint64 later = InsertToDo(QStringLiteral("Later task"));
    SetDates(later, Day(9, 1, 10), Day(9, 1, 12));
    const qint64 none = InsertToDo(QStringLiteral("No date"));
    const qint64 done = InsertToDo(QStringLiteral("Done"), 0, 100, Now);
    Settings::Tasks::ToDosDateMode = 1;
    OpenFilled();
    // Headers appear as # and a section number: 1 holds what is due today, 7 the distant date, 8
    // the undated and 9 the completed to-dos.
    ASSERT_EQ(Rows(),
              Strings({"#1", "  Today task", "#7", "  Later task", "#8", "  No date", "#9", "  Done"}));
    // Beside "Today task": due by its due, the duration kept.
    Select({later});
    ASSERT_TRUE(DragOwn(At(today, ToDoDropBelow)).Accepted);
    // The due time comes from the target, 18:00 on May 10, and the start is counted back from it
    // by the two hours the to-do had, which gives 16:00.
    EXPECT_EQ(StoredTime(QStringLiteral("EndTime"), later).Value(), Day(5, 10, 18).Value());
    EXPECT_NEAR(StoredTime(QStringLiteral("StartTime"), later).Value(), Day(5, 10, 16).Value(), 1e-6);
    // It changed section: the section keeps the pane's arrangement.
    EXPECT_EQ(Rows(), Strings({"#1", "  Later task", "  Today task", "#8", "  No date", "#9", "  Done"}));
    // The moved to-do was dropped below "Today task" yet is listed above it, so the place of the
    // drop isn't kept here. Manual order would be 0, as after the event drop further down.
    EXPECT_EQ(Pane->ArrangeBy(), 306);
    // Into the completed section.
    Select({none});
    ASSERT_TRUE(DragOwn(At(done, ToDoDropAbove)).Accepted);
    EXPECT_EQ(Column(QStringLiteral("Completion"), none), 100);
    EXPECT_EQ(Rows(), Strings({"#1", "  Later task", "  Today task", "#9", "  Done", "  No date"}));
    // Out of it again: reopened and dated.
    Select({none});
    ASSERT_TRUE(DragOwn(At(today, ToDoDropAbove)).Accepted);
    // Reopening stores -1 and not 0, so code that looks for open to-dos can't test for 0 alone.
    EXPECT_EQ(Column(QStringLiteral("Completion"), none), -1);
    EXPECT_EQ(StoredTime(QStringLiteral("EndTime"), none).Value(), Day(5, 10, 18).Value());
}

TEST_F(ToDosSubDragTest, nearTheEdgesADragScrollsTheTreeUpOrDownAndLeavingStopsIt) {
    // Enough rows to overflow a pane 300 pixels high, so that there is something to scroll. The
    // numbers are padded to two digits, so sorting by title gives the same order as inserting.
    for (int i = 0; i < 40; ++i)
        InsertToDo(QStringLiteral("T%1").arg(i, 2, 10, QChar(u'0')));
    OpenFilled(300, 300);
    // The first row is taken from the model, so the test doesn't depend on which to-do the
    // arrangement puts there.
    Select({Pane->ToDoOfNode(Pane->FToDosModel->index(0, 0))->idItem()});
    const int height = Pane->ToDosVT->viewport()->height();
    DragOwn(QPoint(10, height - 2), Qt::NoModifier, false);
    EXPECT_TRUE(Pane->ScrollTimer->isActive());
    // The timer's tag holds the direction: 2 scrolls down and 1 scrolls up.
    EXPECT_EQ(TagOf(Pane->ScrollTimer), 2);
    EXPECT_EQ(Pane->ScrollTimer->interval(), 25);
    DragOwn(QPoint(10, 2), Qt::NoModifier, false);
    EXPECT_TRUE(Pane->ScrollTimer->isActive());
    EXPECT_EQ(TagOf(Pane->ScrollTimer), 1);
    // No leave event is sent between these drags, so the timer is still running from the one
    // before. It is the move in the middle of the tree that has to stop it.
    DragOwn(QPoint(10, height / 2), Qt::NoModifier, false);
    EXPECT_FALSE(Pane->ScrollTimer->isActive());
    // Starts the timer again; without this the check after the leave event would pass with a timer
    // that was already stopped.
    DragOwn(QPoint(10, height - 2), Qt::NoModifier, false);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(Pane->ToDosVT->viewport(), &leave);
    EXPECT_FALSE(Pane->ScrollTimer->isActive());
}

// ---- Events ----------------------------------------------------------------------------------------

TEST_F(ToDosSubDragTest, eventsOfAnEventListBecomeLinkedToDosAtTheDropAndOtherDragsAreRefused) {
    // Must come before NewEvent, which files the event under this calendar.
    Calendar = NewCalendar();
    TTaskList events(*Program);
    TTask* meeting = NewEvent(events, QStringLiteral("Review <draft>"), Day(5, 13, 10), Day(5, 13, 11));
    const qint64 a = InsertToDo(QStringLiteral("A"));
    const qint64 b = InsertToDo(QStringLiteral("B"));
    Settings::ToDos::SubViewMode = 0;
    OpenFilled();
    // A small copy of an event list: each row carries its event and an item mark in the roles the
    // pane reads. The model is declared before the view so that it is destroyed after it.
    QStandardItemModel model;
    auto* item = new QStandardItem(meeting->Title());
    item->setData(QVariant::fromValue(TNodeObject{meeting, nullptr}), NodeObjectRole);
    item->setData(nmItem, NodeMarkRole);
    model.appendRow(item);
    QTreeView list;
    list.setObjectName(QStringLiteral("TasksVT"));
    list.setModel(&model);
    list.selectionModel()->select(model.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const qsizetype before = Pane->FView->ToDos().Count();
    auto* data = new QMimeData;
    // The type and content are made up on purpose. The event comes from the selected rows of the
    // source list, not from the dragged data.
    data->setData(QStringLiteral("application/x-vexa-whatever"), QByteArray("1"));
    const ToDosSubDropAnswer answer = DragFrom(&list, data, At(a, ToDoDropBelow));
    EXPECT_TRUE(answer.Accepted);
    EXPECT_EQ(answer.Action, Qt::CopyAction) << "the event list keeps its event";
    ExpectToDoFromEvent(*meeting, before);
    // Dropped in the lower part of A, the new to-do stands between A and B.
    EXPECT_EQ(Rows(), Strings({"A", "Review <draft>", "B"}));
    // Beside a row the pane went to manual order, which keeps the place.
    EXPECT_EQ(Pane->ArrangeBy(), 0);

    // The same data from a list of another name, or the pane's own type
    // without its tree as the source, is refused.
    QTreeView other;
    other.setObjectName(QStringLiteral("NotesVT"));
    auto* foreign = new QMimeData;
    foreign->setData(QStringLiteral("application/x-vexa-whatever"), QByteArray("1"));
    EXPECT_FALSE(DragFrom(&other, foreign, At(b, ToDoDropBelow), false).Accepted);
    // The pane's type without the tree's identity, from another view or
    // from another program (no source), is no drag of the pane's.
    auto* fake = new QMimeData;
    // The type is right and the id is that of a real to-do, so accepting this would move B
    // although nobody dragged it.
    fake->setData(QString::fromLatin1(ToDosSubItemsMimeType), QByteArray::number(b));
    EXPECT_FALSE(DragFrom(&other, fake, At(a, ToDoDropOn), false).Accepted);
    auto* outside = new QMimeData;
    outside->setData(QString::fromLatin1(ToDosSubItemsMimeType), QByteArray::number(b));
    EXPECT_FALSE(DragTo(outside, At(a, ToDoDropOn), Qt::NoModifier, false).Entered);
    // A message drag without the mail module's loader is refused.
    auto* mail = new QMimeData;
    mail->setData(QString::fromLatin1(MailMessageIdsMimeType), QByteArray("1"));
    EXPECT_FALSE(DragFrom(&other, mail, At(a, ToDoDropOn), false).Accepted);
    EXPECT_EQ(Pane->FView->ToDos().Count(), before + 1);
}

TEST_F(ToDosSubDragTest, aCalendarViewsDragMakesToDosOfTheCalendarModulesSelection) {
    Calendar = NewCalendar();
    TTaskList events(*Program);
    TTask* meeting = NewEvent(events, QStringLiteral("Planning"), Day(5, 15, 14), Day(5, 15, 15, 30));
    InsertToDo(QStringLiteral("A"));
    OpenFilled();
    // The shell's shared state is cleared before a new main window is made, so nothing from an
    // earlier test decides what counts as the active module.
    ResetShellStateForTesting();
    Main = std::make_unique<TMainForm>();
    SetMainDatabase(Program.get());
    // Lives on the stack and is gone before TearDown releases the main window, so the window's
    // pointer to it is cleared at the end of the test. An ASSERT in this body after the pointer is
    // set could return early and skip that.
    ToDosSubDragModule module;
    module.Selection = QString::number(meeting->idItem());
    Main->FViewMode = vmCalendar;
    Main->FActiveForm = &module;
    const std::unique_ptr<QWidget> planner = NewDayPlannerForToDosSubTests();
    const qsizetype before = Pane->FView->ToDos().Count();
    // A calendar view's drag carries its own type.
    auto* bare = new QMimeData;
    EXPECT_FALSE(
        DragFrom(planner.get(), bare, QPoint(10, Pane->ToDosVT->viewport()->height() / 2), false).Entered);
    auto* data = new QMimeData;
    // The type alone marks the drag as a calendar view's, and its content is empty. Which events
    // are meant comes from the active module's selection.
    data->setData(QString::fromLatin1(PlannerItemsMimeTypeForToDosSubTests()), QByteArray());
    const ToDosSubDropAnswer answer =
        DragFrom(planner.get(), data, QPoint(10, Pane->ToDosVT->viewport()->height() / 2));
    EXPECT_TRUE(answer.Accepted);
    EXPECT_EQ(answer.Action, Qt::CopyAction);
    ExpectToDoFromEvent(*meeting, before);
    Main->FActiveForm = nullptr;
}

// ---- Messages ------------------------------------------------------------------------------------

TEST_F(ToDosSubDragTest, droppedMessagesBecomeLinkedToDosWithTheirBodyAndTagsAndAFewAreOpened) {
    const qint64 a = InsertToDo(QStringLiteral("A"));
    OpenFilled();
    auto part = std::make_shared<ToDosSubDragMailPart>();
    // Filled before the drop, because each message list copies this map when it is made.
    part->Subjects = {{9001, QStringLiteral("Invoice")}, {9002, QStringLiteral("Offer")}};
    SetMailMessageLoader(part);
    SetMessageTextReaders(nullptr, [](TVexaItem& M) { return QStringLiteral("Body of ") + M.Subject(); });
    SetMessageTagsReader([](TVexaItem&) { return QStringLiteral("mail"); });
    QList<qint64> opened;
    // Records the ids in place of opening an editor, and gives the test the ids of the new to-dos,
    // which the drop doesn't return.
    TToDosSubForm::OpenDroppedToDoHook = [&](qint64 ID) { opened << ID; };
    QTreeView messages;
    messages.setObjectName(QStringLiteral("MessagesVT"));
    auto* data = new QMimeData;
    // The mail part doesn't know 9999, so three ids make two to-dos and the missing message
    // doesn't spoil the other two.
    data->setData(QString::fromLatin1(MailMessageIdsMimeType), QByteArray("9001,9002,9999"));
    const ToDosSubDropAnswer answer = DragFrom(&messages, data, At(a, ToDoDropAbove));
    ASSERT_TRUE(answer.Accepted);
    EXPECT_EQ(answer.Action, Qt::CopyAction);
    // Has to be an ASSERT, since both entries are read by index right after it.
    ASSERT_EQ(opened.size(), 2) << "each of at most four made to-dos opens in the editor";
    auto stored = ToDoDBTest::Loaded(QString::number(opened[0]) + u',' + QString::number(opened[1]));
    ASSERT_EQ(stored->Count(), 2);
    for (qsizetype i = 0; i < stored->Count(); ++i) {
        TToDo& made = *stored->Get(i);
        // The order in which the to-dos are loaded isn't assumed; the title tells which message id
        // the link must contain.
        const qint64 message = made.Title() == u"Invoice" ? 9001 : 9002;
        EXPECT_TRUE(made.TitleHTML().startsWith(QStringLiteral("<a href=\"")))
            << made.TitleHTML().toStdString();
        EXPECT_TRUE(made.TitleHTML().contains(QString::number(message)));
        EXPECT_EQ(made.Text(), QStringLiteral("Body of ") + made.Title());
        EXPECT_EQ(made.GetTags(), QStringLiteral("mail"));
        EXPECT_EQ(made.idList(), ListID);
    }
    // The to-do that was there before and the two new ones; nothing was added for the unknown id.
    EXPECT_EQ(Rows().size(), 3);
}

} // namespace vexatest
