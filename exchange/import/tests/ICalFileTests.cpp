// iCalendar files and streams on the program database: what the export
// writes passes the document checks and reads back as the same items; an
// opened document imports one item into its editor, several after a question.
#include "core/db/WriteTransaction.h"
#include "core/items/MemoryStream.h"
#include "core/items/Participant.h"
#include "core/items/SyncInfo.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/items/ToDo.h"
#include "core/platform/VexaError.h"
#include "core/items/tests/TaskTestFixture.h"
#include "core/utils/DateUtils.h"
#include "core/utils/Hashes.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "exchange/import/ICalExport.h"
#include "exchange/import/ICalFileImport.h"
#include "exchange/import/ICalImport.h"
#include "core/formats/ICalendar.h"
#include "testing/ICalDocumentChecks.h"
#include "testing/OutsideJudge.h"
#include "testing/TestSupport.h"
#include "testing/ZoneScope.h"

#include <QBuffer>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <QFile>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Stores calendar items, sends them out as iCalendar text, reads that text back and compares the
// two sets of rows. SetUp fixes the local zone, the message texts and two editors that only record
// the ids they get. A typical test loads a list from the database, exports it into the folder
// Files, checks the bytes and imports them into the calendar Other or into a database from
// FreshDatabase. For a second opinion ICalJudged has a Python script expand the exported file,
// while the ICalRoundTrip functions turn items into lines of text without ids, so that two
// databases can be compared. Rows have to be stored and committed before a list is loaded for
// export.
class ICalFileDBTest : public vexatest::TaskDBTest {
protected:
    void SetUp() override {
        // The zone is set before the base class sets up and taken back after it has torn down, so
        // the whole life of the test database falls within Berlin time. The UTC instants written
        // out in the tests further down hold only in this zone.
        FZone.emplace("Europe/Berlin");
        TaskDBTest::SetUp();
        // The prompt tests compare whole messages with these texts, so a changed word here changes
        // what they must expect. 1053 and 1054 hold the singular and the plural split by a bar: a
        // count of 2 gives "2 events", a count of 1 gives "1 to-do".
        SetLangTexts({{80, QStringLiteral("Error")},
                      {82, QStringLiteral("Question")},
                      {83, QStringLiteral("Information")},
                      {1053, QStringLiteral("event|events")},
                      {1054, QStringLiteral("to-do|to-dos")},
                      {1103, QStringLiteral("Import %d events and %d to-dos?")},
                      {1106, QStringLiteral("Not a calendar.")},
                      {1704, QStringLiteral("Import is complete.")},
                      {1706, QStringLiteral("Imported:")},
                      {6699, QStringLiteral("Nothing to import.")}});
        // A second calendar as the target of imports, so that the copies can be counted and
        // searched apart from the events they were exported from.
        Other = InsertCalendar(QStringLiteral("Other"), -1);
        // The call hands back the editors set before, which TearDown puts in place again. Both
        // functions capture this fixture, so they must not stay set once it is gone. Each notes
        // the id it was asked to edit and returns EditorAnswer at the time of the call, so a test
        // can change the answer midway.
        FOldEditors = SetICalOpenEditors({[this](qint64 id) {
                                              EditedEvents << id;
                                              return EditorAnswer;
                                          },
                                          [this](qint64 id) {
                                              EditedToDos << id;
                                              return EditorAnswer;
                                          }});
    }
    void TearDown() override {
        SetICalOpenEditors(FOldEditors);
        TaskDBTest::TearDown();
        FZone.reset();
    }

    // A function that returns a value cannot use ASSERT, so a file that fails to open is reported
    // here and the test goes on with empty bytes.
    static QByteArray Written(const QString& FileName) {
        QFile file(FileName);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    // The errors are joined one to a line, so a single failure shows everything the checks found.
    // The test continues afterwards, and its later comparisons still run.
    static void ExpectValid(const QByteArray& Bytes, bool OrganizerKnown = true) {
        const vexatest::TICalDocument doc = vexatest::CheckICalDocument(Bytes, OrganizerKnown);
        EXPECT_TRUE(doc.Errors.isEmpty()) << doc.Errors.join(u'\n').toStdString();
    }
    // Parses the bytes and imports their events into the calendar Target of the test database. The
    // answer is the importer's own count, in which a series with its changed occurrences is one
    // event, however many rows it leaves in the calendar.
    int ImportInto(const QByteArray& Bytes, qint32 Target) {
        iCal::TCalendar calendar;
        calendar.LoadFromBytes(Bytes);
        return ImportICalEvents(*DB, calendar, TDateTime(), TDateTime(), nullptr, nullptr, Target);
    }
    // Reads the calendar anew from the database, so the tests look at what was stored and not at
    // task objects still held in memory.
    std::unique_ptr<TTaskList> CalendarEvents(qint32 Target) {
        auto list = std::make_unique<TTaskList>(*DB);
        list->LoadCalendar(Target);
        return list;
    }
    // Counts the rows with exactly this title and status 0. Tests use it to tell an update from a
    // second copy: 1 after opening the same event twice, 0 for an event whose editor was
    // cancelled. The value is read before Close, which ends the query.
    qint64 Live(const QString& Title) {
        TSQL& q = *DB->PrepareReadSQL(
            QStringLiteral("select count(*) from TaskEditView where Title=:P0 and Status=0"));
        q.Params()[0].SetAsUTF8String(Title);
        q.ExecQuery();
        const qint64 n = q.Fields(0).AsInt64();
        q.Close();
        return n;
    }
    // A to-do list of the database, open to everyone; answers its id.
    static qint32 InsertToDoList(TDB& Target, const QString& Name) {
        // The id is drawn first because the statement needs it as the key and the caller needs it
        // as the import target.
        const qint32 id = qint32(NewItemID(itToDoList));
        Exec(Target, QStringLiteral("insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, "
                                    "Name, LastChanged) values (%1, 1, -1, -1, '%2', current_timestamp)")
                         .arg(id)
                         .arg(Name));
        return id;
    }
    // Another program database, made by the creation scripts as a new
    // user's is, with a calendar "Work" of its own.
    struct TFreshDatabase {
        // Members are destroyed in reverse order, so with the folder declared first the database
        // object goes before the folder that holds its file. Keep this order.
        vexatest::TempFolder Folder;
        TDB DB;
        qint32 Calendar = 0;
    };
    // The caller must hold the returned pointer for as long as it uses the database or a list made
    // on it, since the database object lives inside.
    static std::unique_ptr<TFreshDatabase> FreshDatabase() {
        auto fresh = std::make_unique<TFreshDatabase>();
        const QString path = fresh->Folder.File(QStringLiteral("fresh.vexa"));
        // QFile::copy does not overwrite, which is no obstacle here because the folder has just
        // been made for this one database.
        EXPECT_TRUE(QFile::copy(TemplateFile(), path));
        // The connection parameters have to be in place before Open, which connects with them.
        fresh->DB.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        fresh->DB.Open(path);
        fresh->Calendar = qint32(NewItemID(itCalendar));
        Exec(fresh->DB, QStringLiteral("insert into CalendarEditView (idCalendar, idAccount, ReadAccess, "
                                       "WriteAccess, LastChanged, Name, Color, ReadOnly) values (%1, 1, -1, -1, "
                                       "current_timestamp, 'Work', 0, 0)")
                            .arg(fresh->Calendar));
        return fresh;
    }
    // A case file of tests/ics imported into the calendar (Events of them),
    // and the calendar exported again: the exported file.
    QString ImportedAndExported(const QString& Case, int Events) {
        iCal::TCalendar source;
        // The case files are found through the environment variable VEXA_SOURCE_DIR, so the tests
        // that use them need it set to the root of the source tree.
        source.Load(QString::fromLocal8Bit(qgetenv("VEXA_SOURCE_DIR")) + QStringLiteral("/exchange/import/tests/ics/") +
                    Case);
        EXPECT_EQ(ImportICalEvents(*DB, source, TDateTime(), TDateTime(), nullptr, nullptr, Calendar), Events);
        TTaskList list(*DB);
        list.LoadCalendar(Calendar);
        const QString file = Files.File(QStringLiteral("exported-") + Case);
        EventsToICalFile(list, file, nullptr);
        return file;
    }
    // Answers the first task with this title in list order, or null. The occurrences of a series
    // usually share its title, so Master narrows the search to the row whose parent is itself,
    // which is how the head of a series is marked; a single event has parent 0. The task still
    // belongs to List and is valid only while the list is.
    TTask* FindTitle(TTaskList& List, const QString& Title, bool Master = false) {
        for (qsizetype i = 0; i < List.Count(); ++i) {
            TTask* t = List.Get(i);
            if (t->Title() == Title && (!Master || t->idParent() == t->idItem())) return t;
        }
        return nullptr;
    }

    // Optional, so that SetUp and TearDown decide when the zone begins and ends instead of the
    // construction of the fixture.
    std::optional<vexatest::TZoneScope> FZone;
    vexatest::TempFolder Files;
    qint32 Other = 0;
    // What both editors return: true stands for a user who keeps the item, false for one who
    // cancels.
    bool EditorAnswer = true;
    // Ids in the order the editors were called. An item opened twice is in the list twice, which
    // the tests use to see whether the second opening reached the same item.
    QList<qint64> EditedEvents, EditedToDos;
    TICalOpenEditors FOldEditors;
};

TEST_F(ICalFileDBTest, exportedEventsPassTheChecksAndImportBackWithTheSameFields) {
    auto events = Events();
    TTask* timed = NewEvent(*events, QStringLiteral("Dentist"), Day, 10);
    timed->SetLocation(QStringLiteral("Main street 1"));
    // The semicolon and the line break both have to be escaped in iCalendar text. The break goes
    // in as a bare LF and is expected back as CR LF, as the comparison below shows.
    timed->SetText(QStringLiteral("Bring the card;\nand the letter"));
    timed->Store(false);
    TTask* allDay = events->AddNew();
    allDay->SetTitle(QStringLiteral("Holiday"));
    allDay->SetAllDay(true);
    // The all-day event runs from Day + 3 to Day + 5, and both values must come back unchanged, so
    // a day gained or lost when the end date is written or read would show.
    allDay->SetStartTime(TDateTime(Day.Value() + 3));
    allDay->SetEndTime(TDateTime(Day.Value() + 5));
    allDay->SetidCalendar(Calendar);
    allDay->Store(false);
    TTask* master = NewEvent(*events, QStringLiteral("Standup"), Day, 18);
    // The event is stored before its rule is filled, so the series has its own row when the rule
    // writes the occurrences.
    master->Store(false);
    TTaskRepeatInfo& rule = master->RepeatInfo();
    rule.SetStartDate(Day);
    rule.SetOccurCount(5);
    // The exception is named by the date the rule would give, here the third of five, Day + 2. The
    // call returns its index in the exceptions, through which the task for that date is fetched
    // and changed.
    const qsizetype changed = rule.AddChangingException(TDateTime(Day.Value() + 2));
    TTask* late = rule.GetExceptions().Task(changed);
    late->SetTitle(QStringLiteral("Standup, late"));
    // Times are days with a fraction, so 19.0 / 24 is 19:00. This occurrence starts an hour later
    // than the others, which begin at 18:00.
    late->SetStartTime(TDateTime(Day.Value() + 2 + 19.0 / 24));
    late->SetEndTime(TDateTime(Day.Value() + 2 + 20.0 / 24));
    // The rule and its exceptions are written inside one transaction. The commit must come before
    // the lists below are loaded, as they read these rows.
    TWriteTransaction tr(*DB);
    rule.StoreFromExceptions(true);
    tr.Commit();

    TTaskList list(*DB);
    list.LoadCalendar(Calendar);
    // Taken before the import and compared at the end, to prove that the import did not add to the
    // calendar it came from.
    const qsizetype stored = list.Count();
    const QString file = Files.File(QStringLiteral("events.ics"));
    EventsToICalFile(list, file, nullptr);
    const QByteArray bytes = Written(file);
    ExpectValid(bytes);
    EXPECT_TRUE(bytes.contains("METHOD:PUBLISH"));
    EXPECT_TRUE(bytes.contains("PRODID:-//Quenterra//VexaPlanner//EN"));

    // Dentist, holiday and the series, whose changed occurrence comes back in it.
    EXPECT_EQ(ImportInto(bytes, Other), 3);
    auto back = CalendarEvents(Other);
    const TTask* dentist = FindTitle(*back, QStringLiteral("Dentist"));
    ASSERT_NE(dentist, nullptr);
    // Whole hours of the timed event must return as exactly the same value, whereas the changed
    // occurrence below is allowed 1e-8 of a day, just under a millisecond, because its time was
    // computed from a fraction.
    EXPECT_EQ(dentist->StartTime().Value(), timed->StartTime().Value());
    EXPECT_EQ(dentist->EndTime().Value(), timed->EndTime().Value());
    EXPECT_EQ(dentist->Location(), timed->Location());
    EXPECT_EQ(dentist->Text(), QStringLiteral("Bring the card;\r\nand the letter"));
    EXPECT_FALSE(dentist->AllDay());
    const TTask* holiday = FindTitle(*back, QStringLiteral("Holiday"));
    ASSERT_NE(holiday, nullptr);
    EXPECT_TRUE(holiday->AllDay());
    EXPECT_EQ(holiday->StartTime().Value(), Day.Value() + 3);
    EXPECT_EQ(holiday->EndTime().Value(), Day.Value() + 5);
    // The unchanged occurrences are called "Standup" too, so the search asks for the head of the
    // series.
    TTask* series = FindTitle(*back, QStringLiteral("Standup"), true);
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(series->StartTime().Value(), master->StartTime().Value());
    // The rule of a task read from a list is loaded separately, before its dates are counted. The
    // count stays 5 because the changed occurrence replaces its date and does not add one.
    series->RepeatInfo().Load();
    EXPECT_EQ(series->RepeatInfo().DateCount(), 5);
    const TTask* changedBack = FindTitle(*back, QStringLiteral("Standup, late"));
    ASSERT_NE(changedBack, nullptr);
    EXPECT_NEAR(changedBack->StartTime().Value(), Day.Value() + 2 + 19.0 / 24, 1e-8);
    // The changed occurrence must hang on the imported series. Its id was given by this import, so
    // a parent id carried over from the source would not match.
    EXPECT_EQ(changedBack->idParent(), series->idItem());
    EXPECT_EQ(changedBack->Repeating(), 2);
    // One event per date of the series: the changed one is not there twice.
    qsizetype ofSeries = 0;
    // An importer that kept the plain third date beside the changed one would give 6 here.
    for (qsizetype i = 0; i < back->Count(); ++i) ofSeries += back->Get(i)->idParent() == series->idItem() ? 1 : 0;
    EXPECT_EQ(ofSeries, 5);
    // The originals are untouched.
    EXPECT_EQ(CalendarEvents(Calendar)->Count(), stored);
}

TEST_F(ICalFileDBTest, exportedToDosPassTheChecksAndImportBack) {
    const qint32 home = InsertToDoList(*DB, QStringLiteral("Home"));
    const qint32 copy = InsertToDoList(*DB, QStringLiteral("Copy"));
    TToDoList todos(*DB);
    // The parent is stored before the child, which names it by id.
    TToDo* parent = todos.AddNew();
    parent->SetidList(home);
    parent->SetTitle(QStringLiteral("Move house"));
    parent->SetPriority(2);
    parent->SetCompletion(40);
    parent->SetStartTime(At(Day, 9));
    parent->SetDueDate(At(TDateTime(Day.Value() + 7), 17));
    parent->Store(false);
    TToDo* child = todos.AddNew();
    child->SetidList(home);
    child->SetidParent(parent->idItem());
    child->SetTitle(QStringLiteral("Boxes"));
    child->Store(false);
    const QString file = Files.File(QStringLiteral("todos.ics"));
    ToDosToICalFile(todos, file, nullptr);
    const QByteArray bytes = Written(file);
    ExpectValid(bytes);
    iCal::TCalendar calendar;
    calendar.LoadFromBytes(bytes);
    // The count covers both levels, the to-do and the one beneath it.
    EXPECT_EQ(ImportICalToDos(*DB, calendar, TDateTime(), TDateTime(), nullptr, nullptr, copy), 2);
    TToDoList back(*DB);
    back.LoadList(copy);
    // The loop below sorts the two rows into parent and child by title alone, which works only if
    // there are exactly two.
    ASSERT_EQ(back.Count(), 2);
    TToDo* p = nullptr;
    TToDo* c = nullptr;
    for (qsizetype i = 0; i < back.Count(); ++i) {
        auto* t = static_cast<TToDo*>(back.Get(i));
        (t->Title() == QStringLiteral("Boxes") ? c : p) = t;
    }
    // Were both rows to have the same title, one pointer would have stayed null, and this line
    // stops the test before it is used.
    ASSERT_TRUE(p && c);
    EXPECT_EQ(p->Title(), QStringLiteral("Move house"));
    EXPECT_EQ(p->Priority(), 2);
    EXPECT_EQ(p->Completion(), 40);
    EXPECT_NEAR(p->StartTime().Value(), parent->StartTime().Value(), 1e-8);
    EXPECT_NEAR(p->GetDueDate().Value(), parent->GetDueDate().Value(), 1e-8);
    // The link must lead to the new copy of the parent in the list Copy, not to the to-do it was
    // exported from.
    EXPECT_EQ(c->idParent(), p->idItem());
}

TEST_F(ICalFileDBTest, invitationAndCancellationPassTheChecksAndTheAnswerPairsWithTheSameEvent) {
    auto events = Events();
    TTask* meeting = NewEvent(*events, QStringLiteral("Planning"), Day, 14);
    meeting->SetOrganizerName(QStringLiteral("Me"));
    meeting->SetOrganizerEMail(QStringLiteral("me@example.org"));
    TParticipant* ann = meeting->Participants().AddNew();
    ann->SetName(QStringLiteral("Ann Lee"));
    ann->SetEmail(QStringLiteral("ann@example.org"));
    meeting->Store(false);

    TTaskList list(*DB);
    // Load takes ids as text, so the list holds just the one meeting to be sent.
    list.Load(QString::number(meeting->idItem()));
    QBuffer invitation;
    invitation.open(QIODevice::WriteOnly);
    // With true and no addressees the document must be a request. The later call, with false and a
    // list of addressees, must give a cancellation of the same event.
    EventsToICalStream(list, invitation, nullptr, true, nullptr, false);
    ExpectValid(invitation.data());
    const vexatest::TICalDocument doc = vexatest::CheckICalDocument(invitation.data());
    EXPECT_TRUE(doc.Lines.contains(QStringLiteral("METHOD:REQUEST")));
    const QStringList event = doc.Component(QStringLiteral("VEVENT"));
    // Only the end of the line is compared, since parameters such as the name may stand between
    // the property and its address.
    EXPECT_TRUE(doc.Property(event, QStringLiteral("ORGANIZER")).endsWith(QStringLiteral("mailto:me@example.org")));
    EXPECT_TRUE(doc.Property(event, QStringLiteral("ATTENDEE")).endsWith(QStringLiteral("mailto:ann@example.org")));
    // The invitation rows remember the event sent.
    TSyncInfoList rows(*DB, stImpiCal);
    rows.Load(1, 1);
    // The row is looked up by a hash of the event's id written as decimal text, so this test
    // depends on both the text form of the id and the hash staying as they are.
    const qsizetype row = rows.IndexOfSyncInfo(TextHash64(QString::number(meeting->idItem())), false);
    // A missing row gives a negative index, which must not reach Get on the next line.
    ASSERT_GE(row, 0);
    EXPECT_EQ(rows.Get(row)->idLocalRecord(), meeting->idItem());

    // A list of its own without a task behind it: it says who is to receive the cancellation and
    // leaves the meeting's participants alone.
    TParticipantList addressees(nullptr);
    addressees.AddNew()->SetEmail(QStringLiteral("ann@example.org"));
    QBuffer cancellation;
    cancellation.open(QIODevice::WriteOnly);
    EventsToICalStream(list, cancellation, nullptr, false, &addressees, false);
    ExpectValid(cancellation.data());
    EXPECT_TRUE(cancellation.data().contains("METHOD:CANCEL"));

    // The invitation opened again (accepted by Ann) updates the same event.
    TMemoryStream stream(invitation.data());
    EXPECT_TRUE(ImportICalStream(*DB, stream, true, QStringLiteral("ann@example.org"), QStringLiteral("Ann Lee")));
    // The editor must have been given the id of the meeting already there. The count of live rows
    // then confirms that no second one was made.
    EXPECT_EQ(EditedEvents, QList<qint64>{meeting->idItem()});
    EXPECT_EQ(Live(QStringLiteral("Planning")), 1);
    // A new list is needed because the meeting object above still has the participants as they
    // were before the answer.
    TTaskList again(*DB);
    again.Load(QString::number(meeting->idItem()));
    ASSERT_EQ(again.Count(), 1);
    // The address is asked for in other capitals than it was stored in, so the search has to
    // ignore case.
    TParticipant* answered = again.Get(0)->Participants().FindByAddress(QStringLiteral("ANN@example.org"));
    ASSERT_NE(answered, nullptr);
    EXPECT_EQ(answered->Status(), tpsAccepted);
}

TEST_F(ICalFileDBTest, openingOneEventTwiceUpdatesItAndAfterItsDeletionCreatesItAgain) {
    // The UID is what ties the openings together: the same bytes must lead to the same event for
    // as long as it exists.
    const QByteArray file =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//y//EN\r\nBEGIN:VEVENT\r\nUID:open@test\r\n"
        "DTSTART:20240520T100000\r\nDTEND:20240520T110000\r\nSUMMARY:Opened\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    TMemoryStream first(file);
    EXPECT_TRUE(ImportICalStream(*DB, first, false, QString(), QString()));
    TMemoryStream second(file);
    EXPECT_TRUE(ImportICalStream(*DB, second, false, QString(), QString()));
    ASSERT_EQ(EditedEvents.size(), 2);
    EXPECT_EQ(EditedEvents[0], EditedEvents[1]);
    EXPECT_EQ(Live(QStringLiteral("Opened")), 1);
    TTaskList list(*DB);
    list.Load(QString::number(EditedEvents[0]));
    ASSERT_EQ(list.Count(), 1);
    // After this the program may still remember the UID, but the event it stood for is gone. The
    // third opening must therefore make a new event with a new id and not hand the old one to the
    // editor.
    DeleteTaskEx(list.Get(0), tdmSerie, false, false);
    TMemoryStream third(file);
    EXPECT_TRUE(ImportICalStream(*DB, third, false, QString(), QString()));
    ASSERT_EQ(EditedEvents.size(), 3);
    EXPECT_NE(EditedEvents[2], EditedEvents[0]);
    EXPECT_EQ(Live(QStringLiteral("Opened")), 1);
    // Cancelling the editor of a new one leaves nothing behind; of an
    // existing one, the event as it was.
    EditorAnswer = false;
    // A new UID and a new title make this an unknown event. The replacement works on a copy,
    // because replace changes the array it is called on and the file is used again below.
    TMemoryStream other(QByteArray(file).replace("open@test", "new@test").replace("Opened", "Dropped"));
    EXPECT_FALSE(ImportICalStream(*DB, other, false, QString(), QString()));
    EXPECT_EQ(Live(QStringLiteral("Dropped")), 0);
    // The UID is kept and only the title differs, so this is a change to the existing event. After
    // the cancel the old title must still be the stored one.
    TMemoryStream renamed(QByteArray(file).replace("SUMMARY:Opened", "SUMMARY:Renamed"));
    EXPECT_FALSE(ImportICalStream(*DB, renamed, false, QString(), QString()));
    EXPECT_EQ(Live(QStringLiteral("Renamed")), 0);
    EXPECT_EQ(Live(QStringLiteral("Opened")), 1);
}

TEST_F(ICalFileDBTest, openingSeveralObjectsAsksAndReportsTheCounts) {
    // Two events and one to-do, the latter without any date. With more than one object the import
    // must ask first and must not open an editor.
    const QByteArray file =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//y//EN\r\n"
        "BEGIN:VEVENT\r\nUID:e1\r\nDTSTART:20240520T100000\r\nDTEND:20240520T110000\r\nSUMMARY:One\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:e2\r\nDTSTART:20240521T100000\r\nDTEND:20240521T110000\r\nSUMMARY:Two\r\nEND:VEVENT\r\n"
        "BEGIN:VTODO\r\nUID:t1\r\nSUMMARY:Three\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
    {
        // The block ends the first answerer, and with it the recorded calls, before the second run
        // sets up its own.
        TPromptAnswerer answers;
        answers.AnswerButton(IDNO);
        TMemoryStream stream(file);
        EXPECT_FALSE(ImportICalStream(*DB, stream, false, QString(), QString()));
        // One call means that after the answer No neither a report nor a second question follows.
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Import 2 events and 1 to-dos?"));
        EXPECT_EQ(Live(QStringLiteral("One")), 0);
    }
    TPromptAnswerer answers;
    // The answers are used in the order they are queued: Yes to the question, then OK to the
    // report of the counts.
    answers.AnswerButton(IDYES);
    answers.AnswerButton(IDOK);
    TMemoryStream stream(file);
    EXPECT_TRUE(ImportICalStream(*DB, stream, false, QString(), QString()));
    ASSERT_EQ(answers.Calls().size(), 2);
    // The report joins the texts 1704 and 1706 with one line for each kind. It picks singular or
    // plural by the count, unlike the question above, whose fixed wording gives "1 to-dos".
    EXPECT_EQ(answers.Calls()[1].Text, QStringLiteral("Import is complete.\nImported:\n2 events\n1 to-do"));
    EXPECT_EQ(Live(QStringLiteral("One")), 1);
    EXPECT_EQ(Live(QStringLiteral("Two")), 1);
    EXPECT_TRUE(EditedEvents.isEmpty());
}

TEST_F(ICalFileDBTest, aBrokenOrEmptyDocumentChangesNothing) {
    // The second case gives its length, 11 bytes, because it begins with a zero byte: taken as a
    // plain C string it would be empty. The third is a well-formed calendar with nothing in it,
    // which has to be told apart from text that is no calendar.
    const struct {
        QByteArray Bytes;
        const char* Message;
    } cases[] = {{"this is no calendar at all", "Not a calendar."},
                 {QByteArray("\x00\xff\xfe garbage", 11), "Not a calendar."},
                 {"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n", "Nothing to import."}};
    for (const auto& c : cases) {
        TPromptAnswerer answers;
        answers.AnswerButton(IDOK);
        TMemoryStream stream(c.Bytes);
        EXPECT_FALSE(ImportICalStream(*DB, stream, false, QString(), QString()));
        // Exactly one message for each document; a second prompt would mean that the import had
        // gone on after refusing it.
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls()[0].Text, QString::fromLatin1(c.Message));
    }
    // Counts all rows of the view whatever their title or status, so a half-made event from one of
    // the cases would be found as well.
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from TaskEditView")), 0);
    EXPECT_TRUE(EditedEvents.isEmpty());
}

TEST_F(ICalFileDBTest, aFileThatCannotBeWrittenRaises) {
    auto events = Events();
    // With an event in the list the export has something to write, so the exception comes from the
    // path.
    NewEvent(*events, QStringLiteral("Dentist"), Day)->Store(false);
    TTaskList list(*DB);
    list.LoadCalendar(Calendar);
    // The folder exists but "missing/dir" in it does not. The export must raise the program's own
    // exception, not create the folders and not return quietly.
    EXPECT_THROW(EventsToICalFile(list, Files.File(QStringLiteral("missing/dir/x.ics")), nullptr), EVexaError);
}

} // namespace

namespace {

// python3-icalendar and dateutil read the exported file: every line ends in
// CR LF and holds at most 75 octets, no CHARSET parameter, never DTEND with
// DURATION, a VTIMEZONE for every TZID; then the events with their
// occurrences (RRULE and RDATE less EXDATE, moved by RECURRENCE-ID) in UTC,
// organizer and attendees, and the to-dos' status.
const char* const ICalJudgeScript = R"PY(
import sys, json, re
from datetime import datetime, date, timezone, timedelta
import icalendar
from dateutil.rrule import rrulestr

raw = open(sys.argv[1], 'rb').read()
problems = []
if not raw.endswith(b'\r\n'):
    problems.append('the file does not end in CR LF')
for n, line in enumerate(raw.split(b'\r\n')[:-1]):
    if b'\n' in line or b'\r' in line:
        problems.append('line %d has a bare line break' % n)
    if len(line) > 75:
        problems.append('line %d has %d octets' % (n, len(line)))
    if re.match(rb'^[A-Z-]+;[^:]*CHARSET=', line):
        problems.append('line %d has CHARSET' % n)
cal = icalendar.Calendar.from_ical(raw)
zones = {str(z['TZID']) for z in cal.walk('VTIMEZONE')}
used = set(re.findall(rb';TZID=("?)([^:;"]+)\1[:;]', raw))
for _, tzid in used:
    if tzid.decode() not in zones:
        problems.append('TZID %s has no VTIMEZONE' % tzid.decode())

def utc(v):
    if isinstance(v, datetime):
        if v.tzinfo is None:
            return v.strftime('%Y%m%dT%H%M%S')
        if hasattr(v.tzinfo, 'localize'):
            v = v.tzinfo.localize(v.replace(tzinfo=None))
        return v.astimezone(timezone.utc).strftime('%Y%m%dT%H%M%SZ')
    return v.strftime('%Y%m%d')

def values(prop):
    if prop is None:
        return []
    out = []
    for p in (prop if isinstance(prop, list) else [prop]):
        out += [d.dt for d in p.dts]
    return out

events = {}
overrides = []
for ev in cal.walk('VEVENT'):
    if 'DTEND' in ev and 'DURATION' in ev:
        problems.append('%s has DTEND and DURATION' % ev['UID'])
    if 'RECURRENCE-ID' in ev:
        overrides.append(ev)
        continue
    start = ev['DTSTART'].dt
    starts = [start]
    if 'RRULE' in ev:
        starts = list(rrulestr(ev['RRULE'].to_ical().decode(), dtstart=start))
    starts += values(ev.get('RDATE'))
    gone = {utc(d) for d in values(ev.get('EXDATE'))}
    events[str(ev['UID'])] = {
        'summary': str(ev.get('SUMMARY', '')),
        'occurrences': [utc(d) for d in starts if utc(d) not in gone],
        'exdates': sorted(gone),
        'organizer': str(ev.get('ORGANIZER', '')),
        'attendees': sorted(str(a) for a in (ev.get('ATTENDEE') if isinstance(ev.get('ATTENDEE'), list) else [ev['ATTENDEE']] if 'ATTENDEE' in ev else [])),
    }
for ov in overrides:
    series = events.get(str(ov['UID']))
    if series is None:
        problems.append('override %s has no series' % ov['UID'])
        continue
    rid = utc(ov['RECURRENCE-ID'].dt)
    if rid not in series['occurrences']:
        problems.append('override %s names no occurrence' % rid)
        continue
    series['occurrences'][series['occurrences'].index(rid)] = utc(ov['DTSTART'].dt)
for series in events.values():
    series['occurrences'].sort()
todos = {}
for td in cal.walk('VTODO'):
    todos[str(td.get('SUMMARY', ''))] = {
        'status': str(td.get('STATUS', '')),
        'percent': int(td.get('PERCENT-COMPLETE', 0)),
        'completed': utc(td['COMPLETED'].dt) if 'COMPLETED' in td else '',
    }
print(json.dumps({'problems': problems, 'events': events, 'todos': todos}))
)PY";

// The path reaches the script as its first argument and the answer is the JSON it prints. If the
// script fails, the object is empty and "problems" reads as an empty list, which looks like
// success to the callers; the expectation on the result is what reports that case.
QJsonObject ICalJudged(const QString& File) {
    const vexatest::TJudgeResult result = vexatest::RunPythonJudge(QString::fromUtf8(ICalJudgeScript), {File});
    EXPECT_TRUE(result.Ok()) << result.Describe().toStdString();
    return QJsonDocument::fromJson(result.Out).object();
}

// Writes a local time in the same form as the script's utc function, so both sides compare as
// plain strings. In Berlin 14 October 2024, 09:00 becomes 20241014T070000Z. The fixed width also
// means that sorting the texts sorts the instants.
QString ICalJudgeUTC(TDateTime Local) {
    return QDateTime::fromMSecsSinceEpoch(LocalToUTC(Local).ToEpochMSecs(), QTimeZone::utc())
        .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

// What a user can compare of an event after a move to another program
// database: every field the file carries, its series and its place in it.
QString ICalRoundTripEvent(TTask& Task, TTaskList& List) {
    QStringList parts{Task.Title(), Task.Location(), Task.Text(), ICalJudgeUTC(Task.StartTime()),
                      ICalJudgeUTC(Task.EndTime()), QString::number(Task.AllDay()), QString::number(Task.Repeating()),
                      Task.OrganizerName(), Task.OrganizerEMail()};
    // The parent id tells the three kinds apart: 0 is a single event, the event's own id the head
    // of a series, any other id an occurrence. The head also lists its dates, so a rule that
    // expands differently shows even if the rows agree.
    if (Task.idParent() == 0) {
        parts << QStringLiteral("single");
    } else if (Task.idParent() == Task.idItem()) {
        TTaskRepeatInfo& rule = Task.RepeatInfo();
        rule.Load();
        QStringList dates;
        for (int d = 0; d < rule.DateCount(); ++d) dates << rule.GetDate(d).ToQDate().toString(Qt::ISODate);
        parts << QStringLiteral("series ") + dates.join(u',');
    } else {
        const qsizetype m = List.IndexOfItem(Task.idParent());
        // A parent that is not in the list gives "?", so a broken link appears as a difference in
        // the text instead of a read at index -1.
        parts << QStringLiteral("of ") + (m >= 0 ? List.Get(m)->Title() : QStringLiteral("?"));
    }
    // Participants are written in list order without sorting, so a change of their order counts as
    // a difference too.
    for (qsizetype i = 0; i < Task.Participants().Count(); ++i) {
        const TParticipant& p = *Task.Participants().Get(i);
        parts << QStringLiteral("%1 <%2> %3 %4").arg(p.Name(), p.Email()).arg(p.Optional()).arg(int(p.Status()));
    }
    return parts.join(u'|');
}

QStringList ICalRoundTripEvents(TDB& DB, qint32 idCalendar) {
    TTaskList list(DB);
    list.LoadCalendar(idCalendar);
    QStringList result;
    // One line for each row, sorted because the two databases need not return their rows in the
    // same order. Duplicates are kept, so an item imported twice makes the lists differ.
    for (qsizetype i = 0; i < list.Count(); ++i) result << ICalRoundTripEvent(*list.Get(i), list);
    result.sort();
    return result;
}

QStringList ICalRoundTripToDos(TDB& DB, qint32 idList) {
    TToDoList list(DB);
    list.LoadList(idList);
    QStringList result;
    for (qsizetype i = 0; i < list.Count(); ++i) {
        auto& t = static_cast<TToDo&>(*list.Get(i));
        // The parent is searched in the same list and given by title; a to-do with no parent
        // leaves the last field empty.
        const qsizetype parent = t.idParent() != 0 ? list.IndexOfItem(t.idParent()) : -1;
        // An empty time is written as an empty field and never converted, so a missing due date
        // stays distinct from any real instant.
        result << QStringList{t.Title(), t.Text(), QString::number(t.Priority()), QString::number(t.Completion()),
                              t.Completed().IsEmpty() ? QString() : ICalJudgeUTC(t.Completed()),
                              t.StartTime().IsEmpty() ? QString() : ICalJudgeUTC(t.StartTime()),
                              t.GetDueDate().IsEmpty() ? QString() : ICalJudgeUTC(t.GetDueDate()),
                              parent >= 0 ? list.Get(parent)->Title() : QString()}
                      .join(u'|');
    }
    result.sort();
    return result;
}

TEST_F(ICalFileDBTest, exportImportedIntoAFreshDatabaseGivesTheSameItemsFieldByField) {
    auto events = Events();
    TTask* dentist = NewEvent(*events, QStringLiteral("Dentist"), Day, 10);
    dentist->SetLocation(QStringLiteral("Main street 1"));
    // The line break is CR LF from the start, the form the import gives back, because the texts
    // are compared character by character. Quotes, a dash and umlauts test the escaping and the
    // UTF-8 encoding.
    dentist->SetText(QString::fromUtf8("Bring the card;\r\nand the letter, \"both\" – äöü"));
    // The comma in the name matters: in the organizer's parameter it would separate values if it
    // were not quoted.
    dentist->SetOrganizerName(QStringLiteral("Doe, Jane"));
    dentist->SetOrganizerEMail(QStringLiteral("jane@example.org"));
    TParticipant* ann = dentist->Participants().AddNew();
    ann->SetEmail(QStringLiteral("ann@example.org"));
    ann->SetName(QStringLiteral("Ann"));
    // Ann has an answer but is not optional, Bob is optional and has no answer set, so the two
    // fields cannot be mixed up unnoticed.
    ann->SetStatus(tpsAccepted);
    TParticipant* bob = dentist->Participants().AddNew();
    bob->SetEmail(QStringLiteral("bob@example.org"));
    bob->SetName(QStringLiteral("Bob"));
    bob->SetOptional(true);
    dentist->Store(false);
    TTask* holiday = events->AddNew();
    holiday->SetTitle(QStringLiteral("Holiday"));
    holiday->SetAllDay(true);
    holiday->SetStartTime(TDateTime(Day.Value() + 3));
    holiday->SetEndTime(TDateTime(Day.Value() + 5));
    holiday->SetidCalendar(Calendar);
    holiday->Store(false);
    // A weekly series over the autumn change, one date deleted and one changed.
    const TDateTime autumn = TDateTime::FromQDate(QDate(2024, 10, 14));
    TTask* master = NewEvent(*events, QStringLiteral("Review"), autumn, 9);
    master->SetLocation(QStringLiteral("Room 1"));
    master->Store(false);
    TTaskRepeatInfo& rule = master->RepeatInfo();
    rule.SetStartDate(autumn);
    rule.SetRepeatType(rtWeekly);
    // One bit for each weekday, Monday being the lowest. 14 October 2024 is a Monday, day 1 in Qt,
    // so the mask is 1 shifted by 0, that is 1; a Sunday would give 64.
    rule.SetWeekMask(quint8(1u << (autumn.ToQDate().dayOfWeek() - 1)));
    rule.SetOccurCount(5);
    TTaskExceptions& exceptions = rule.GetExceptions();
    // An exception without a task removes its date, here 21 October. The one added next carries a
    // task and replaces its date.
    exceptions.Add(TTaskExceptions::KeyOf(TDateTime(autumn.Value() + 7)), nullptr);
    TTask* moved = exceptions.Task(rule.AddChangingException(TDateTime(autumn.Value() + 21)));
    moved->SetTitle(QStringLiteral("Review, moved"));
    moved->SetLocation(QStringLiteral("Room 7"));
    // The occurrence of Monday 4 November moves to Tuesday the 5th, so the export has to name the
    // old date and the new start separately.
    moved->SetStartTime(At(TDateTime(autumn.Value() + 22), 14));
    moved->SetEndTime(At(TDateTime(autumn.Value() + 22), 15, 30));
    TWriteTransaction tr(*DB);
    rule.StoreFromExceptions(true);
    tr.Commit();

    const qint32 home = InsertToDoList(*DB, QStringLiteral("Home"));
    TToDoList todos(*DB);
    TToDo* move = todos.AddNew();
    move->SetidList(home);
    move->SetTitle(QStringLiteral("Move house"));
    move->SetText(QStringLiteral("Boxes first"));
    move->SetPriority(2);
    move->SetCompletion(40);
    move->SetStartTime(At(Day, 9));
    move->SetDueDate(At(TDateTime(Day.Value() + 7), 17));
    move->Store(false);
    TToDo* filed = todos.AddNew();
    filed->SetidList(home);
    filed->SetidParent(move->idItem());
    filed->SetTitle(QStringLiteral("File the lease"));
    filed->SetCompletion(100);
    // A finished to-do carries both the percentage and the time it was finished; the comparison at
    // the end includes each of them.
    filed->SetCompleted(At(Day, 15));
    filed->Store(false);

    // The export works from newly loaded lists, so what goes into the files is what the database
    // holds.
    TTaskList list(*DB);
    list.LoadCalendar(Calendar);
    const QString eventFile = Files.File(QStringLiteral("fresh-events.ics"));
    EventsToICalFile(list, eventFile, nullptr);
    TToDoList todoList(*DB);
    todoList.LoadList(home);
    const QString todoFile = Files.File(QStringLiteral("fresh-todos.ics"));
    ToDosToICalFile(todoList, todoFile, nullptr);

    // Another program database, made as a new user's is.
    const auto target = FreshDatabase();
    // A reference into target, which therefore has to live until the last comparison.
    TDB& fresh = target->DB;
    const qint32 freshCalendar = target->Calendar;
    const qint32 freshList = InsertToDoList(fresh, QStringLiteral("Home"));
    {
        iCal::TCalendar calendar;
        calendar.LoadFromBytes(Written(eventFile));
        // Three events for six rows: Dentist, Holiday and the series, whose moved occurrence
        // belongs to it and is not counted on its own.
        EXPECT_EQ(ImportICalEvents(fresh, calendar, TDateTime(), TDateTime(), nullptr, nullptr, freshCalendar), 3);
        iCal::TCalendar tasks;
        tasks.LoadFromBytes(Written(todoFile));
        EXPECT_EQ(ImportICalToDos(fresh, tasks, TDateTime(), TDateTime(), nullptr, nullptr, freshList), 2);
    }

    const QStringList before = ICalRoundTripEvents(*DB, Calendar);
    // The size is checked before the comparison, since two empty lists would also be equal. The
    // series has five dates less the deleted one, with the moved one still among them.
    ASSERT_EQ(before.size(), 6); // two events and the four live dates of the series
    EXPECT_EQ(ICalRoundTripEvents(fresh, freshCalendar).join(u'\n').toStdString(), before.join(u'\n').toStdString());
    const QStringList todosBefore = ICalRoundTripToDos(*DB, home);
    ASSERT_EQ(todosBefore.size(), 2);
    EXPECT_EQ(ICalRoundTripToDos(fresh, freshList).join(u'\n').toStdString(), todosBefore.join(u'\n').toStdString());
}

TEST_F(ICalFileDBTest, aSeriesWhoseFirstOccurrenceWasChangedExportsAsTheSeriesAndItsChange) {
    // The case is hard because the series start and the first row no longer agree. A weekly step
    // back from 10 June gives 3 June, 09:00 UTC, but the first occurrence now lies on 4 June,
    // 13:30 UTC. Starting the series at the changed time would shift the later dates as well.
    const QString file = ImportedAndExported(QStringLiteral("override-first.ics"), 1);
    const QByteArray bytes = Written(file);
    ExpectValid(bytes);
    // One series with its own first date, and its first occurrence changed.
    EXPECT_EQ(bytes.count("RRULE:FREQ=WEEKLY"), 1) << bytes.constData();
    EXPECT_EQ(bytes.count("RECURRENCE-ID"), 1) << bytes.constData();
    // The script reports a problem if a RECURRENCE-ID names a date the rule does not produce, so
    // an empty list also proves that the change points at a real occurrence.
    const QJsonObject judged = ICalJudged(file);
    EXPECT_EQ(judged.value(QStringLiteral("problems")).toArray(), QJsonArray());
    const QJsonObject series =
        judged.value(QStringLiteral("events")).toObject().begin().value().toObject();
    EXPECT_EQ(series.value(QStringLiteral("summary")).toString(), QStringLiteral("Review"));
    EXPECT_EQ(series.value(QStringLiteral("occurrences")).toArray(),
              (QJsonArray{QStringLiteral("20240604T133000Z"), QStringLiteral("20240610T090000Z"),
                          QStringLiteral("20240617T090000Z"), QStringLiteral("20240624T090000Z")}))
        << QJsonDocument(judged).toJson().toStdString();

    const auto target = FreshDatabase();
    iCal::TCalendar back;
    back.LoadFromBytes(bytes);
    // The exported file goes into an empty database and must give the same rows as the case file
    // gave in the first one, so a second pass loses nothing.
    ASSERT_EQ(ImportICalEvents(target->DB, back, TDateTime(), TDateTime(), nullptr, nullptr, target->Calendar), 1);
    EXPECT_EQ(ICalRoundTripEvents(target->DB, target->Calendar).join(u'\n').toStdString(),
              ICalRoundTripEvents(*DB, Calendar).join(u'\n').toStdString());
}

TEST_F(ICalFileDBTest, aSeriesWhoseEveryOccurrenceWasChangedExportsAsTheSeriesAndItsChanges) {
    // Here no occurrence is left at the time the rule gives, so the start of the series cannot be
    // taken from an unchanged one.
    const QString file = ImportedAndExported(QStringLiteral("override-all.ics"), 1);
    const QByteArray bytes = Written(file);
    ExpectValid(bytes);
    const QJsonObject judged = ICalJudged(file);
    EXPECT_EQ(judged.value(QStringLiteral("problems")).toArray(), QJsonArray());
    // Every changed occurrence is where the user put it, none is lost.
    const QJsonObject events = judged.value(QStringLiteral("events")).toObject();
    // A changed occurrence written as an event with its own UID would make a second entry here.
    // The check also ensures that there is a first entry to read below.
    ASSERT_EQ(events.size(), 1) << QJsonDocument(judged).toJson().toStdString();
    EXPECT_EQ(events.begin().value().toObject().value(QStringLiteral("occurrences")).toArray(),
              (QJsonArray{QStringLiteral("20240604T133000Z"), QStringLiteral("20240610T110000Z"),
                          QStringLiteral("20240618T080000Z")}))
        << QJsonDocument(judged).toJson().toStdString();

    const auto target = FreshDatabase();
    iCal::TCalendar back;
    back.LoadFromBytes(bytes);
    ASSERT_EQ(ImportICalEvents(target->DB, back, TDateTime(), TDateTime(), nullptr, nullptr, target->Calendar), 1);
    EXPECT_EQ(ICalRoundTripEvents(target->DB, target->Calendar).join(u'\n').toStdString(),
              ICalRoundTripEvents(*DB, Calendar).join(u'\n').toStdString());
}

} // namespace

TEST_F(ICalFileDBTest, anOutsideParserReadsTheExportAsTheSameEventsOccurrencesAndAttendees) {
    // A daily series across the spring change, one date deleted, one moved.
    const TDateTime day = TDateTime::FromQDate(QDate(2024, 3, 28));
    auto events = Events();
    TTask* master = NewEvent(*events, QString::fromUtf8("Stand-up in Köln"), day, 9);
    // Long enough to need folding. The limit counts octets, and an umlaut takes two in UTF-8, so
    // folding by characters could give lines that are too long.
    master->SetText(QString::fromUtf8("A long description that runs well past the seventy-five octets of one "
                                      "line, with umlauts: äöü, and a second line\nhere."));
    master->SetOrganizerName(QStringLiteral("Doe, Jane"));
    master->SetOrganizerEMail(QStringLiteral("jane@example.org"));
    for (const char* mail : {"ann@example.org", "bob@example.org"}) {
        TParticipant* p = master->Participants().AddNew();
        p->SetEmail(QString::fromLatin1(mail));
        p->SetName(QString::fromLatin1(mail).section(u'@', 0, 0));
    }
    master->Store(false);
    TTaskRepeatInfo& rule = master->RepeatInfo();
    rule.SetStartDate(day);
    rule.SetOccurCount(6);
    TTaskExceptions& exceptions = rule.GetExceptions();
    exceptions.Add(TTaskExceptions::KeyOf(TDateTime(day.Value() + 1)), nullptr);
    TTask* moved = exceptions.Task(rule.AddChangingException(TDateTime(day.Value() + 4)));
    moved->SetStartTime(At(TDateTime(day.Value() + 4), 11));
    moved->SetEndTime(At(TDateTime(day.Value() + 4), 12));
    TWriteTransaction tr(*DB);
    rule.StoreFromExceptions(true);
    tr.Commit();

    TToDoList todos(*DB);
    TToDo* done = todos.AddNew();
    done->SetidList(0);
    done->SetTitle(QStringLiteral("Filed"));
    done->SetCompletion(100);
    done->SetCompleted(At(day, 15));
    done->Store(false);

    TTaskList list(*DB);
    list.LoadCalendar(Calendar);
    const QString file = Files.File(QStringLiteral("judged.ics"));
    EventsToICalFile(list, file, nullptr);
    const QJsonObject judged = ICalJudged(file);
    EXPECT_EQ(judged.value(QStringLiteral("problems")).toArray(), QJsonArray()) << QJsonDocument(judged).toJson().toStdString();
    // The script keys events by UID, and the export uses the event's id in decimal as the UID. If
    // the two did not match, the object would be empty and the comparison of the title would fail.
    const QJsonObject series = judged.value(QStringLiteral("events")).toObject().value(QString::number(master->idItem())).toObject();
    EXPECT_EQ(series.value(QStringLiteral("summary")).toString(), QString::fromUtf8("Stand-up in Köln"));
    // The outside expansion gives the dates the program keeps.
    QJsonArray stored;
    {
        TTaskList rows(*DB);
        // The expected dates come from the rows of the series, not from the rule, so the script's
        // expansion is held against what the calendar shows.
        rows.LoadSerie(master->idItem());
        QStringList starts;
        for (qsizetype i = 0; i < rows.Count(); ++i) starts << ICalJudgeUTC(rows.Get(i)->StartTime());
        starts.sort();
        for (const QString& s : starts) stored.append(s);
    }
    // Six dates less the deleted one. The fixed number keeps an empty expansion from matching an
    // empty set of rows.
    EXPECT_EQ(stored.size(), 5);
    EXPECT_EQ(series.value(QStringLiteral("occurrences")).toArray(), stored)
        << QJsonDocument(series).toJson().toStdString();
    // The deletion was entered by its date alone, but the file must name the start of the
    // occurrence, 29 March 09:00 or 08:00 UTC, since a parser removes a date only when the
    // instants match. Just one entry is expected, so the moved date must not be excluded too.
    EXPECT_EQ(series.value(QStringLiteral("exdates")).toArray(),
              QJsonArray{ICalJudgeUTC(At(TDateTime(day.Value() + 1), 9))})
        << QJsonDocument(series).toJson().toStdString();
    EXPECT_EQ(series.value(QStringLiteral("organizer")).toString(), QStringLiteral("mailto:jane@example.org"));
    EXPECT_EQ(series.value(QStringLiteral("attendees")).toArray(),
              (QJsonArray{QStringLiteral("mailto:ann@example.org"), QStringLiteral("mailto:bob@example.org")}));

    const QString todoFile = Files.File(QStringLiteral("judged-todos.ics"));
    // The list still in memory is exported here, without loading it again as was done for the
    // events.
    ToDosToICalFile(todos, todoFile, nullptr);
    const QJsonObject judgedToDos = ICalJudged(todoFile);
    EXPECT_EQ(judgedToDos.value(QStringLiteral("problems")).toArray(), QJsonArray());
    const QJsonObject filed = judgedToDos.value(QStringLiteral("todos")).toObject().value(QStringLiteral("Filed")).toObject();
    EXPECT_EQ(filed.value(QStringLiteral("status")).toString(), QStringLiteral("COMPLETED"));
    EXPECT_EQ(filed.value(QStringLiteral("percent")).toInt(), 100);
    EXPECT_EQ(filed.value(QStringLiteral("completed")).toString(), ICalJudgeUTC(At(day, 15)));

    // And the program reads its own file back to the same series.
    ASSERT_EQ(ImportInto(Written(file), Other), 1);
    auto back = CalendarEvents(Other);
    QStringList backStarts;
    TTask* backMaster = FindTitle(*back, QString::fromUtf8("Stand-up in Köln"), true);
    ASSERT_NE(backMaster, nullptr);
    // The rows are taken with their actual starts, the moved one included, and must equal the set
    // the outside parser agreed with.
    for (qsizetype i = 0; i < back->Count(); ++i) backStarts << ICalJudgeUTC(back->Get(i)->StartTime());
    backStarts.sort();
    QJsonArray backArray;
    for (const QString& s : backStarts) backArray.append(s);
    EXPECT_EQ(backArray, stored);
    // Unfolding must put the long text together again without a lost or added space; the line
    // break comes back as CR LF.
    EXPECT_EQ(backMaster->Text(), QString::fromUtf8("A long description that runs well past the seventy-five octets "
                                                    "of one line, with umlauts: äöü, and a second line\r\nhere."));
    EXPECT_EQ(backMaster->OrganizerEMail(), QStringLiteral("jane@example.org"));
    ASSERT_EQ(backMaster->Participants().Count(), 2);
}

TEST_F(ICalFileDBTest, aNewYorkSeriesImportedAndExportedAgainKeepsItsInstantsForAnOutsideParser) {
    const QString file = ImportedAndExported(QStringLiteral("newyork-weekly.ics"), 2);
    const QJsonObject judged = ICalJudged(file);
    EXPECT_EQ(judged.value(QStringLiteral("problems")).toArray(), QJsonArray())
        << QJsonDocument(judged).toJson().toStdString();
    QStringList starts;
    // The object is walked by UID, so the dates of the two series come one series after the other
    // and are sorted together before the comparison.
    for (const QJsonValue series : judged.value(QStringLiteral("events")).toObject())
        for (const QJsonValue start : series.toObject().value(QStringLiteral("occurrences")).toArray())
            starts << start.toString();
    starts.sort();
    // The instants the New York file means, written in the local zone.
    EXPECT_EQ(starts.join(u' ').toStdString(),
              "20240301T140000Z 20240308T140000Z 20240315T130000Z 20240322T130000Z 20240329T130000Z "
              "20240405T130000Z 20241018T130000Z 20241025T130000Z 20241101T130000Z 20241108T140000Z");
}
