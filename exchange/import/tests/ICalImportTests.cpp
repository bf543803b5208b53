// The iCalendar import into the program database: pairing with earlier
// imports, the update rule, ranges, to-do parents, cancel, broken objects,
// feeds and the busy-time check.
#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "core/items/Category.h"
#include "core/items/Participant.h"
#include "core/items/Reminder.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/items/TextTooLong.h"
#include "core/items/ToDo.h"
#include "core/items/tests/TaskTestFixture.h"
#include "core/platform/StringList.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "exchange/import/ExclusiveDialog.h"
#include "exchange/import/ICalImport.h"
#include "core/formats/ICalendar.h"
#include "testing/ZoneScope.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>

namespace {

QByteArray ICalDoc(const QStringList& Components) {
    QStringList lines{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"),
                      QStringLiteral("PRODID:-//Test//Import//EN")};
    lines += Components;
    lines << QStringLiteral("END:VCALENDAR");
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

// Values go into the lines as given, without escaping or folding. An empty UID leaves out the
// whole UID line, which is how a test gets an event that can't be paired by identifier. More lands
// after SUMMARY and before END:VEVENT, so it can hold nested components such as a VALARM as well
// as plain properties.
QStringList VEvent(const QString& UID, const QString& Start, const QString& End, const QString& Summary,
                   const QStringList& More = {}) {
    QStringList lines{QStringLiteral("BEGIN:VEVENT")};
    if (!UID.isEmpty()) lines << QStringLiteral("UID:") + UID;
    lines << QStringLiteral("DTSTART:") + Start << QStringLiteral("DTEND:") + End
          << QStringLiteral("SUMMARY:") + Summary;
    lines += More;
    lines << QStringLiteral("END:VEVENT");
    return lines;
}

// Unlike VEvent, this writes the UID line even for an empty UID, and no dates; a due date or a
// RELATED-TO has to come through More.
QStringList VToDo(const QString& UID, const QString& Summary, const QStringList& More = {}) {
    QStringList lines{QStringLiteral("BEGIN:VTODO"), QStringLiteral("UID:") + UID,
                      QStringLiteral("SUMMARY:") + Summary};
    lines += More;
    lines << QStringLiteral("END:VTODO");
    return lines;
}

// Both helpers parse the bytes anew on each call, so importing the same document twice in a test
// shares nothing but the database between the runs.
class ICalImportDBTest : public vexatest::TaskDBTest {
protected:
    void SetUp() override {
        // The zone is set before the base fixture starts and reset after it has ended, so all the
        // database work of a test sees Berlin time. The expected start times are written as local
        // times and depend on it.
        FZone.emplace("Europe/Berlin");
        TaskDBTest::SetUp();
        SetLangTexts({{1012, QStringLiteral("Importing events...")},
                      {1013, QStringLiteral("Importing to-dos...")},
                      {899, QStringLiteral("No category")}});
        ShowStatus(QStringLiteral("Import"), 1, true);
    }
    void TearDown() override {
        HideStatus();
        // Takes away the callbacks that CancelAtPosition may have installed. Left in place, they
        // would cancel the next test's import at the same position.
        SetStatusWindow(TStatusWindow());
        TaskDBTest::TearDown();
        FZone.reset();
    }

    // Two default dates mean no range limit. With a profile the calendar argument is 0 and the
    // import finds or creates the feed's own calendar; without one the events go to the fixture's
    // Calendar. The result is the number of events stored or updated, or -1 when the status window
    // cancelled the run.
    int Import(const QByteArray& Bytes, TDateTime From = TDateTime(), TDateTime To = TDateTime(),
               TThreadParam* Profile = nullptr, TStringList* Addresses = nullptr) {
        iCal::TCalendar calendar;
        calendar.LoadFromBytes(Bytes);
        return ImportICalEvents(*DB, calendar, From, To, Profile, Addresses, Profile ? 0 : Calendar);
    }
    // List is passed on even with a profile, so a feed test has to give 0 itself to make the
    // import use the feed's own list.
    int ImportToDos(const QByteArray& Bytes, qint32 List, TThreadParam* Profile = nullptr) {
        iCal::TCalendar calendar;
        calendar.LoadFromBytes(Bytes);
        return ImportICalToDos(*DB, calendar, TDateTime(), TDateTime(), Profile, nullptr, List);
    }
    // Inserts the list directly through the view and returns the new id, so the to-do tests have a
    // target list without going through the import.
    qint32 NewList(const QString& Name) {
        const qint32 id = qint32(NewItemID(itToDoList));
        Exec(QStringLiteral("insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name, "
                            "LastChanged) values (%1, 1, -1, -1, '%2', current_timestamp)")
                 .arg(id)
                 .arg(Name));
        return id;
    }
    // The calendar's live events: title -> id, in start order.
    std::vector<std::pair<QString, qint64>> EventsOf(qint32 idCalendar) {
        std::vector<std::pair<QString, qint64>> result;
        // Title breaks ties between equal starts and keeps the order fixed, so tests can index the
        // result. A recurring series gives a row for each stored occurrence: a daily series with
        // COUNT=4 adds four entries of the same title, not one.
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral(
            "select Title, idTask from TaskEditView where Calendar=:P0 and Status=0 order by StartTime, Title"));
        q.Params()[0].SetAsInteger(idCalendar);
        q.ExecQuery();
        while (!q.Eof()) {
            result.emplace_back(q.Fields(0).AsUTF8String(), q.Fields(1).AsInt64());
            q.Next();
        }
        q.Close();
        return result;
    }
    // Counts pairing rows, the link between a source object and its local record. The tests use
    // idDatabase 1 for events and 2 for to-dos; idDevice is 1 for a plain import and the profile's
    // id for a feed.
    qint64 RowCount(int SyncType, qint32 idDevice, int idDatabase) {
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral(
            "select count(*) from SyncInfoView where SyncType=:P0 and idDevice=:P1 and idDatabase=:P2"));
        q.Params()[0].SetAsInteger(SyncType);
        q.Params()[1].SetAsInteger(idDevice);
        q.Params()[2].SetAsInteger(idDatabase);
        q.ExecQuery();
        const qint64 n = q.Fields(0).AsInt64();
        q.Close();
        return n;
    }
    void CancelAtPosition(int Pos) {
        TStatusWindow w;
        // The callbacks are stored as copies, so the flag lives in a shared pointer that Open,
        // Close and Visible all refer to. A local bool would be gone once this function returns.
        auto shown = std::make_shared<bool>(false);
        w.Open = [shown](const TStatusPtr&, bool) { *shown = true; };
        w.TextChanged = [](const TStatusPtr&) {};
        w.StepChanged = [](const TStatusPtr&) {};
        // Sets the cancel flag from within the progress callback, so the cancel arrives at a known
        // point of the run and not from a timer. With Pos 2 and three events, the first event has
        // been stored by then and the others have not.
        w.PosChanged = [Pos](const TStatusPtr& s) {
            if (s->Pos.load() >= Pos) s->Cancel = true;
        };
        w.StepsChanged = [](const TStatusPtr&) {};
        w.Close = [shown] { *shown = false; };
        w.Visible = [shown] { return *shown; };
        SetStatusWindow(w);
    }

    // Optional, so that SetUp can create the zone scope and TearDown can end it at exact points,
    // and not with the fixture object itself.
    std::optional<vexatest::TZoneScope> FZone;
};

// Two timed events and one all-day event. The dates without a time make the third all-day, and its
// DTEND is exclusive: 20240601 to 20240602 is the single day of 1 June. The order here is also the
// start order, so index 0 is the dentist and index 2 the holiday.
const QStringList ThreeEvents = VEvent(QStringLiteral("a@test"), QStringLiteral("20240520T100000"),
                                       QStringLiteral("20240520T110000"), QStringLiteral("Dentist")) +
                                VEvent(QStringLiteral("b@test"), QStringLiteral("20240521T090000"),
                                       QStringLiteral("20240521T093000"), QStringLiteral("Review")) +
                                VEvent(QStringLiteral("c@test"), QStringLiteral("20240601"),
                                       QStringLiteral("20240602"), QStringLiteral("Holiday"));

// Follows one event from the document to its pairing row and back to the stored record, so the row
// is shown to point at the right task and not just to exist.
TEST_F(ICalImportDBTest, newImportStoresEveryEventWithItsPairingRow) {
    EXPECT_EQ(Import(ICalDoc(ThreeEvents)), 3);
    const auto events = EventsOf(Calendar);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].first, QStringLiteral("Dentist"));
    EXPECT_EQ(events[2].first, QStringLiteral("Holiday"));
    EXPECT_EQ(RowCount(stImpiCal, 1, 1), 3);
    TSyncInfoList rows(*DB, stImpiCal);
    rows.Load(1, 1);
    // The row is found by the hash of the bare UID, while its text key below has a colon in front.
    // The part before the colon is the RECURRENCE-ID, which is empty for an event that is no
    // exception.
    const qsizetype at = rows.IndexOfSyncInfo(TextHash64(QStringLiteral("a@test")), false);
    ASSERT_GE(at, 0);
    EXPECT_EQ(rows.Get(at)->idLocalRecord(), events[0].second);
    EXPECT_EQ(rows.Get(at)->IDStr(), QStringLiteral(":a@test"));
    TTaskList list(*DB);
    list.Load(QString::number(events[2].second));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.Get(0)->AllDay());
    // The date-only start must stay midnight of 1 June. A shift between time zones on the way
    // would show up here as another hour or day.
    EXPECT_EQ(list.Get(0)->StartTime().Value(), TDateTime::EncodeDate(2024, 6, 1).Value());
}

// Covers the update rule from the source's side: what counts as a change when the source gives no
// LAST-MODIFIED, an old one, or a new one.
TEST_F(ICalImportDBTest, reimportUnchangedUpdatesInPlaceWithoutDuplicates) {
    ASSERT_EQ(Import(ICalDoc(ThreeEvents)), 3);
    const auto first = EventsOf(Calendar);
    // Without LAST-MODIFIED every paired event is updated and counted.
    EXPECT_EQ(Import(ICalDoc(ThreeEvents)), 3);
    // Compares ids as well as titles, so deleting the events and storing them again under new ids
    // would fail here even though the count would still be right.
    EXPECT_EQ(EventsOf(Calendar), first);
    EXPECT_EQ(RowCount(stImpiCal, 1, 1), 3);
    // A LAST-MODIFIED older than the last import changes nothing; a newer
    // one updates once, and again only after a newer change.
    const auto stamped = [](const char* Stamp) {
        QStringList lines;
        for (const QString& line : ThreeEvents) {
            lines << line;
            if (line.startsWith(QLatin1String("UID:")))
                lines << QStringLiteral("LAST-MODIFIED:") + QString::fromLatin1(Stamp);
        }
        return lines;
    };
    EXPECT_EQ(Import(ICalDoc(stamped("20240501T080000Z"))), 0);
    // The clock moves to 12 May before the import, so the stamp of 11 May is already in the past
    // when the update is recorded. The first run finds 11 May newer than the earlier imports and
    // updates all three; the second finds it older than the update of 12 May and counts 0.
    TDateTime::SetClockForTesting(TDateTime::Encode(2024, 5, 12, 9, 0));
    EXPECT_EQ(Import(ICalDoc(stamped("20240511T080000Z"))), 3);
    EXPECT_EQ(Import(ICalDoc(stamped("20240511T080000Z"))), 0);
    EXPECT_EQ(EventsOf(Calendar), first);
}

TEST_F(ICalImportDBTest, reimportWithChangedSummaryAndMovedStartUpdatesThePairedEvent) {
    ASSERT_EQ(Import(ICalDoc(ThreeEvents)), 3);
    // The id is taken before the move. Afterwards the event starts on 22 May, behind the review of
    // 21 May, and index 0 would be another event.
    const qint64 dentist = EventsOf(Calendar)[0].second;
    QStringList changed = VEvent(QStringLiteral("a@test"), QStringLiteral("20240522T140000"),
                                 QStringLiteral("20240522T150000"), QStringLiteral("Dentist, moved"));
    EXPECT_EQ(Import(ICalDoc(changed)), 1);
    // The document now holds one event, yet the other two stay. A plain import adds and updates
    // but doesn't remove what the document lacks; that is left to feeds.
    EXPECT_EQ(EventsOf(Calendar).size(), 3u);
    TTaskList list(*DB);
    list.Load(QString::number(dentist));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(0)->Title(), QStringLiteral("Dentist, moved"));
    EXPECT_EQ(list.Get(0)->StartTime().Value(), At(TDateTime::EncodeDate(2024, 5, 22), 14).Value());
}

// The source's stamp must beat two times before an update happens: the last import and the last
// change of the local event. Here it beats the first but not the second.
TEST_F(ICalImportDBTest, userEditAfterTheSourcesChangeIsNotOverwritten) {
    QStringList doc = VEvent(QStringLiteral("a@test"), QStringLiteral("20240520T100000"),
                             QStringLiteral("20240520T110000"), QStringLiteral("Dentist"),
                             {QStringLiteral("LAST-MODIFIED:20240501T080000Z")});
    ASSERT_EQ(Import(ICalDoc(doc)), 1);
    const qint64 id = EventsOf(Calendar)[0].second;
    // The user edits it later than the source's newer change.
    TDateTime::SetClockForTesting(TDateTime::Encode(2024, 5, 12, 9, 0));
    {
        // The list has its own scope, so no loaded copy of the event is around when the import
        // runs again.
        TTaskList list(*DB);
        list.Load(QString::number(id));
        list.Get(0)->SetTitle(QStringLiteral("Dentist (mine)"));
        list.Get(0)->Store(false);
    }
    // indexOf compares whole lines, so the searched text must match exactly what was put in above.
    // A miss would give -1, which is no valid index.
    doc[doc.indexOf(QStringLiteral("LAST-MODIFIED:20240501T080000Z"))] = QStringLiteral("LAST-MODIFIED:20240511T080000Z");
    doc[doc.indexOf(QStringLiteral("SUMMARY:Dentist"))] = QStringLiteral("SUMMARY:Dentist (theirs)");
    // A left-out update isn't counted, so the result is 0 and not 1.
    EXPECT_EQ(Import(ICalDoc(doc)), 0);
    EXPECT_EQ(EventsOf(Calendar)[0].first, QStringLiteral("Dentist (mine)"));
}

// Both events carry the same UID, so the UID alone can't tell them apart. The RECURRENCE-ID goes
// into the key, and the second run must find both rows again instead of letting one event
// overwrite the other.
TEST_F(ICalImportDBTest, recurrenceIdExceptionsArePairedSeparately) {
    const QStringList doc =
        VEvent(QStringLiteral("s@test"), QStringLiteral("20240520T100000"), QStringLiteral("20240520T110000"),
               QStringLiteral("Stand-up")) +
        VEvent(QStringLiteral("s@test"), QStringLiteral("20240521T120000"), QStringLiteral("20240521T130000"),
               QStringLiteral("Stand-up moved"), {QStringLiteral("RECURRENCE-ID:20240521T100000")});
    EXPECT_EQ(Import(ICalDoc(doc)), 2);
    EXPECT_EQ(EventsOf(Calendar).size(), 2u);
    EXPECT_EQ(RowCount(stImpiCal, 1, 1), 2);
    EXPECT_EQ(Import(ICalDoc(doc)), 2);
    EXPECT_EQ(EventsOf(Calendar).size(), 2u);
    TSyncInfoList rows(*DB, stImpiCal);
    rows.Load(1, 1);
    // The key is the RECURRENCE-ID as written in the document, a colon, then the UID. The main
    // event has nothing before the colon.
    EXPECT_GE(rows.IndexOfSyncInfo(QStringLiteral("20240521T100000:s@test")), 0);
    EXPECT_GE(rows.IndexOfSyncInfo(QStringLiteral(":s@test")), 0);
}

// The five objects take different sides of the range. The dentist (20 May) ends before it, the
// holiday (1 June) starts after it, and the old series ends on 3 January. The weekly series runs
// on Mondays from 1 January to 22 July and has an occurrence on 27 May, so it is taken, and counts
// once.
TEST_F(ICalImportDBTest, dateRangeTakesOverlappingEventsAndSeriesWithOccurrencesInside) {
    const QStringList doc =
        ThreeEvents +
        VEvent(QStringLiteral("old@test"), QStringLiteral("20240101T100000"), QStringLiteral("20240101T110000"),
               QStringLiteral("Old series"), {QStringLiteral("RRULE:FREQ=DAILY;COUNT=3")}) +
        VEvent(QStringLiteral("weekly@test"), QStringLiteral("20240101T100000"), QStringLiteral("20240101T110000"),
               QStringLiteral("Weekly"), {QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=30")});
    // 21 May to 31 May: the review (ends inside), the weekly series.
    EXPECT_EQ(Import(ICalDoc(doc), TDateTime::EncodeDate(2024, 5, 21), TDateTime::EncodeDate(2024, 5, 31)), 2);
    // Repeated titles are dropped, as the series gives one entry per occurrence. Weekly comes
    // before Review because the series is stored with occurrences from before the range, not just
    // with those inside it.
    QStringList titles;
    for (const auto& e : EventsOf(Calendar))
        if (!titles.contains(e.first)) titles << e.first;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Weekly"), QStringLiteral("Review")}));
}

// Parents are looked up among the pairing rows that exist at that moment, so the order of the
// document decides what the first run can link. Here one child stands before its parent and one
// after it.
TEST_F(ICalImportDBTest, toDosTakeTheirRelatedToParentsFromEarlierRows) {
    const qint32 list = NewList(QStringLiteral("Home"));
    // The child before its parent finds none on the first run.
    const QStringList doc = VToDo(QStringLiteral("late-child"), QStringLiteral("Late child"),
                                  {QStringLiteral("RELATED-TO:parent")}) +
                            VToDo(QStringLiteral("parent"), QStringLiteral("Parent")) +
                            VToDo(QStringLiteral("child"), QStringLiteral("Child"),
                                  {QStringLiteral("RELATED-TO:parent"), QStringLiteral("PRIORITY:5")});
    EXPECT_EQ(ImportToDos(ICalDoc(doc), list), 3);
    // Gives -1 when no to-do has the title, which keeps a missing to-do apart from one without a
    // parent, whose idParent is 0.
    const auto parentOf = [&](const QString& title) {
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select idParent from ToDoEditView where Title=:P0"));
        q.Params()[0].SetAsUTF8String(title);
        q.ExecQuery();
        const qint64 id = q.Eof() ? -1 : q.Fields(0).AsInt64();
        q.Close();
        return id;
    };
    // Same query as parentOf but for the to-do's own id; titles must be unique in the test, as
    // just the first row is read.
    const auto idOf = [&](const QString& title) {
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select idToDo from ToDoEditView where Title=:P0"));
        q.Params()[0].SetAsUTF8String(title);
        q.ExecQuery();
        const qint64 id = q.Eof() ? -1 : q.Fields(0).AsInt64();
        q.Close();
        return id;
    };
    const qint64 parent = idOf(QStringLiteral("Parent"));
    EXPECT_EQ(parentOf(QStringLiteral("Child")), parent);
    EXPECT_EQ(parentOf(QStringLiteral("Late child")), 0);
    // The source's PRIORITY isn't stored as it stands: 5 in the document becomes 1 in the Priority
    // column.
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select Priority from ToDoEditView where idToDo=:P0"),
                                     idOf(QStringLiteral("Child"))),
              1);
    EXPECT_EQ(RowCount(stImpiCal, 1, 2), 3);
    // The next run that updates the child gives it its parent.
    EXPECT_EQ(ImportToDos(ICalDoc(doc), list), 3);
    EXPECT_EQ(parentOf(QStringLiteral("Late child")), parent);
    // Still three to-dos: the new parent was set on the existing record, not on a second copy.
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from ToDoEditView where idList=:P0"), list), 3);
}

// When the import opened its own transaction, a cancel must undo the whole run, including the
// event stored before position 2, and leave no transaction open. The -1 tells a cancelled run from
// one that found nothing to do, which gives 0.
TEST_F(ICalImportDBTest, cancelMidwayStoresNothing) {
    CancelAtPosition(2);
    EXPECT_EQ(Import(ICalDoc(ThreeEvents)), -1);
    EXPECT_TRUE(EventsOf(Calendar).empty());
    EXPECT_EQ(RowCount(stImpiCal, 1, 1), 0);
    EXPECT_FALSE(DB->InTransaction(1));
}

// The counterpart of the test above: the import runs inside a transaction that somebody else
// began. It must then neither commit nor roll back, as that would also decide over the caller's
// other writes.
TEST_F(ICalImportDBTest, cancelInsideTheCallersTransactionLeavesItsRollbackToTheCaller) {
    CancelAtPosition(2);
    {
        TWriteTransaction caller(*DB);
        EXPECT_EQ(Import(ICalDoc(ThreeEvents)), -1);
        // The transaction is still the caller's to end, with the first
        // event of the run in it.
        EXPECT_TRUE(DB->InTransaction(1));
        EXPECT_TRUE(caller.Open());
        // Read through the write side, because the event isn't committed yet. The single row is
        // the event stored before the cancel came at position 2.
        TSQL& q = *DB->PrepareWriteSQL(1, QStringLiteral("select count(*) from TaskEditView where Calendar=:P0"));
        q.Params()[0].SetAsInt64(Calendar);
        q.ExecQuery();
        EXPECT_EQ(q.Fields(0).AsInteger(), 1);
        q.Close();
    }
    // The caller went out of scope without a commit, which rolled everything back, so event and
    // pairing row are gone together.
    EXPECT_FALSE(DB->InTransaction(1));
    EXPECT_TRUE(EventsOf(Calendar).empty());
    EXPECT_EQ(RowCount(stImpiCal, 1, 1), 0);
}

// Good events stand before and after two broken ones, so the test shows that the run goes on after
// a failure and keeps what it stored earlier. One failure lies in the rule's text, the other comes
// from computing the end: 30 December 9999 plus 30 days falls past year 9999. That event is
// written out by hand because VEvent would add a DTEND beside the DURATION.
TEST_F(ICalImportDBTest, aBrokenObjectIsSkippedAndTheOthersAreImported) {
    const QStringList doc = VEvent(QStringLiteral("a@test"), QStringLiteral("20240520T100000"),
                                   QStringLiteral("20240520T110000"), QStringLiteral("Good one")) +
                            VEvent(QStringLiteral("bad@test"), QStringLiteral("20240520T120000"),
                                   QStringLiteral("20240520T130000"), QStringLiteral("Bad rule"),
                                   {QStringLiteral("RRULE:MD1")}) +
                            QStringList{QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:late@test"),
                                        QStringLiteral("DTSTART:99991230T100000"), QStringLiteral("DURATION:P30D"),
                                        QStringLiteral("SUMMARY:Beyond the calendar"), QStringLiteral("END:VEVENT")} +
                            VEvent(QStringLiteral("c@test"), QStringLiteral("20240521T100000"),
                                   QStringLiteral("20240521T110000"), QStringLiteral("Good two"));
    EXPECT_EQ(Import(ICalDoc(doc)), 2);
    const auto events = EventsOf(Calendar);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].first, QStringLiteral("Good one"));
    EXPECT_EQ(events[1].first, QStringLiteral("Good two"));
    // The broken events must leave no pairing row either. A row without its event would make a
    // later import look for a record that isn't there.
    EXPECT_EQ(RowCount(stImpiCal, 1, 1), 2);
}

// The limits count bytes of UTF-8, not letters. The location's 130 letters take 260 bytes, so the
// cut one keeps TaskLocationChars / 2 letters, while the ASCII title keeps exactly TaskTitleChars.
TEST_F(ICalImportDBTest, aTitleOrLocationLongerThanItsFieldIsCutWithANote) {
    SetLangTexts({{5202, QStringLiteral("Cut: %d")}, {5203, QStringLiteral("%s was cut")}});
    // 600 characters of a title, and a location of 130 two-byte letters.
    const QString title = QString(600, u'T');
    const QString location = QString(130, QChar(0x00E9));
    const QStringList doc =
        VEvent(QStringLiteral("long@test"), QStringLiteral("20240520T100000"), QStringLiteral("20240520T110000"),
               title, {QStringLiteral("LOCATION:") + location}) +
        VEvent(QStringLiteral("short@test"), QStringLiteral("20240521T100000"), QStringLiteral("20240521T110000"),
               QStringLiteral("Short"));
    // Calls the import directly, since the fixture's Import has no parameter for the tally.
    iCal::TCalendar calendar;
    calendar.LoadFromBytes(ICalDoc(doc));
    TICalImportTally tally;
    EXPECT_EQ(ImportICalEvents(*DB, calendar, TDateTime(), TDateTime(), nullptr, nullptr, Calendar, &tally), 2);
    const auto events = EventsOf(Calendar);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].first.size(), TaskTitleChars);
    // The cut title must be the beginning of the original, so the loss is at its end.
    EXPECT_TRUE(title.startsWith(events[0].first));
    EXPECT_EQ(DB->ReadFieldAsUTF8String(QStringLiteral("select Location from TaskEditView where idTask=:P0"),
                                        events[0].second),
              QString(TaskLocationChars / 2, QChar(0x00E9)));
    EXPECT_EQ(events[1].first, QStringLiteral("Short"));
    // Title and location of the same event were both cut, yet the count is 1: the tally counts
    // events, not fields.
    EXPECT_EQ(tally.Cut, 1);
    EXPECT_EQ(ICalImportTallyText(tally), QStringLiteral("Cut: 1\n  long@test was cut"));
    ClearLangTexts();
}

// A component without its END must not swallow what follows. The next BEGIN or the end of the file
// closes it, and the reason names the line of its own BEGIN, not the line where the gap was
// noticed.
TEST_F(ICalImportDBTest, aComponentWithoutItsEndIsSkippedWithItsLineAndCounted) {
    SetLangTexts({{44292, QStringLiteral("Skipped: %d")}, {5207, QStringLiteral("%s at line %d lacks %s")}});
    const QStringList cutEvent = {QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:cut@test"),
                                  QStringLiteral("DTSTART:20240522T100000"), QStringLiteral("SUMMARY:Cut off")};
    struct Case {
        const char* name;
        QStringList components;
        bool documentEnd; // the file ends inside the cut component
        int imported;
        int line;
    };
    const QStringList good = VEvent(QStringLiteral("a@test"), QStringLiteral("20240520T100000"),
                                    QStringLiteral("20240520T110000"), QStringLiteral("Good"));
    const QStringList good2 = VEvent(QStringLiteral("b@test"), QStringLiteral("20240521T100000"),
                                     QStringLiteral("20240521T110000"), QStringLiteral("Good two"));
    const std::vector<Case> cases = {
        {"another component begins first", good + cutEvent + good2, false, 2, 4 + int(good.size())},
        {"the file ends", good + cutEvent, true, 1, 4 + int(good.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database. Without clearing both tables, the second case would find
        // the first one's events and pairing rows and its counts would be off.
        Exec(QStringLiteral("delete from Tasks"));
        Exec(QStringLiteral("delete from SyncInfo"));
        QByteArray doc = ICalDoc(c.components);
        // Removes the last line with its line end, so the document stops inside the cut component.
        if (c.documentEnd) doc.chop(QByteArrayLiteral("END:VCALENDAR\r\n").size());
        iCal::TCalendar calendar;
        calendar.LoadFromBytes(doc);
        TICalImportTally tally;
        EXPECT_EQ(ImportICalEvents(*DB, calendar, TDateTime(), TDateTime(), nullptr, nullptr, Calendar, &tally),
                  c.imported);
        EXPECT_EQ(qsizetype(EventsOf(Calendar).size()), c.imported);
        EXPECT_EQ(tally.Skipped, 1);
        // The reason is built from the text set above, in the order UID, line, missing end.
        // Comparing the whole list also shows that the good events added no reason.
        EXPECT_EQ(tally.Reasons, QStringList{QStringLiteral("cut@test at line %1 lacks END:VEVENT").arg(c.line)});
        EXPECT_TRUE(ICalImportTallyText(tally).startsWith(QStringLiteral("Skipped: 1")));
        // A file cut off says so as a whole too.
        EXPECT_EQ(tally.DocumentCut, c.documentEnd);
    }
    ClearLangTexts();
}

// Needs no database, so it is a plain test and not one of the fixture's.
TEST(TextColumns, aCutKeepsWholeCharactersWithinTheColumnsBytes) {
    struct Case {
        QString text;
        int max;
        QString expected;
    };
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // four bytes, a surrogate pair
    // Traced in bytes: "a" takes 1 and the accented letter 2, so a limit of 2 leaves just "a".
    // "ab" and the emoji take 2 + 4 = 6, so a limit of 5 drops the emoji as a whole, both halves
    // of its surrogate pair, and a limit of 6 keeps it.
    const std::vector<Case> cases = {
        {QStringLiteral("abc"), 3, QStringLiteral("abc")},
        {QStringLiteral("abcd"), 3, QStringLiteral("abc")},
        {QStringLiteral("a") + QChar(0x00E9) + QStringLiteral("b"), 2, QStringLiteral("a")},
        {QStringLiteral("ab") + emoji, 5, QStringLiteral("ab")},
        {QStringLiteral("ab") + emoji + QStringLiteral("c"), 6, QStringLiteral("ab") + emoji},
        {QString(), 0, QString()},
    };
    for (const Case& c : cases) {
        const QString cut = CutToColumn(c.text, c.max);
        EXPECT_EQ(cut, c.expected) << c.text.toStdString() << " " << c.max;
        // Measures the result with the column's own length function, so the byte limit is checked
        // apart from the expected text.
        EXPECT_LE(ColumnTextLength(cut), c.max);
    }
}

// Without a UID there is no key to store, so each run searches by content. The same start, end and
// title find the event even with another location; a title that differs just in case ("lunch")
// counts as another event.
TEST_F(ICalImportDBTest, eventWithoutUIDMatchesByStartEndAndExactTitle) {
    const QStringList plain = VEvent(QString(), QStringLiteral("20240520T100000"), QStringLiteral("20240520T110000"),
                                     QStringLiteral("Lunch"), {QStringLiteral("LOCATION:Here")});
    ASSERT_EQ(Import(ICalDoc(plain)), 1);
    const qint64 id = EventsOf(Calendar)[0].second;
    QStringList moved = plain;
    moved[moved.indexOf(QStringLiteral("LOCATION:Here"))] = QStringLiteral("LOCATION:There");
    EXPECT_EQ(Import(ICalDoc(moved)), 1);
    ASSERT_EQ(EventsOf(Calendar).size(), 1u);
    // The id is unchanged, so the new location went into the existing event.
    EXPECT_EQ(EventsOf(Calendar)[0].second, id);
    QStringList other = plain;
    other[other.indexOf(QStringLiteral("SUMMARY:Lunch"))] = QStringLiteral("SUMMARY:lunch");
    EXPECT_EQ(Import(ICalDoc(other)), 1);
    EXPECT_EQ(EventsOf(Calendar).size(), 2u);
    // No pairing rows are written for these events; the second run's match came from the event
    // itself.
    EXPECT_EQ(RowCount(stImpiCal, 1, 1), 0);
}

// One event carries nearly every property the import maps, then a second version without most of
// them checks that an update also clears.
TEST_F(ICalImportDBTest, fieldsRemindersAttendeesCategoryAndAttachments) {
    const QStringList doc = VEvent(
        QStringLiteral("a@test"), QStringLiteral("20240520T100000"), QStringLiteral("20240520T110000"),
        QStringLiteral("Meeting"),
        {QStringLiteral("DESCRIPTION:Bring the plan"), QStringLiteral("CLASS:CONFIDENTIAL"),
         QStringLiteral("CATEGORIES:Business,Other"),
         QStringLiteral("ORGANIZER;CN=Bob:mailto:bob@example.org"),
         QStringLiteral("ATTENDEE;CN=\"Ann Lee\";ROLE=OPT-PARTICIPANT;PARTSTAT=ACCEPTED:mailto:ann@example.org"),
         QStringLiteral("ATTENDEE;CN=Cy;PARTSTAT=DELEGATED:mailto:cy@example.org"),
         QStringLiteral("ATTACH;FMTTYPE=text/plain;ENCODING=BASE64;VALUE=BINARY;FILENAME=../../etc/passwd:aGVsbG8="),
         QStringLiteral("ATTACH;ENCODING=BASE64;VALUE=BINARY;FILENAME=..:aGk="),
         QStringLiteral("ATTACH:https://files.example.org/plan.pdf"), QStringLiteral("BEGIN:VALARM"),
         QStringLiteral("ACTION:DISPLAY"), QStringLiteral("TRIGGER:-PT15M"), QStringLiteral("DESCRIPTION:Soon"),
         QStringLiteral("END:VALARM"), QStringLiteral("BEGIN:VALARM"), QStringLiteral("ACTION:AUDIO"),
         QStringLiteral("TRIGGER:-PT5M"), QStringLiteral("END:VALARM")});
    TStringList addresses;
    ASSERT_EQ(Import(ICalDoc(doc), TDateTime(), TDateTime(), nullptr, &addresses), 1);
    const qint64 id = EventsOf(Calendar)[0].second;
    ASSERT_EQ(addresses.Count(), 1);
    // An attachment given as an address isn't stored. It is handed back to the caller as "event
    // id=address", which is why Import was given the list.
    EXPECT_EQ(addresses[0], QString::number(id) + QStringLiteral("=https://files.example.org/plan.pdf"));
    TTaskList list(*DB);
    list.Load(QString::number(id));
    ASSERT_EQ(list.Count(), 1);
    TTask& task = *list.Get(0);
    EXPECT_EQ(task.Text(), QStringLiteral("Bring the plan"));
    // The source's CONFIDENTIAL becomes the program's private status.
    EXPECT_EQ(task.GetStatus(), isPrivate);
    EXPECT_EQ(task.OrganizerName(), QStringLiteral("Bob"));
    EXPECT_EQ(task.OrganizerEMail(), QStringLiteral("bob@example.org"));
    TCategoryList categories(*DB);
    categories.Load();
    // An event has one category, so the first name of CATEGORIES is taken and created if needed.
    // The second, "Other", must not even appear in the category list.
    const qsizetype c = categories.IndexOfCategory(QStringLiteral("Business"));
    ASSERT_GE(c, 0);
    EXPECT_EQ(task.Category().idCategory(), categories.Get(c)->idCategory());
    EXPECT_LT(categories.IndexOfCategory(QStringLiteral("Other")), 0);
    TParticipantList& parts = task.Participants();
    // The organizer isn't among the participants; the two are the attendees, in document order.
    ASSERT_EQ(parts.Count(), 2);
    EXPECT_EQ(parts.Get(0)->Name(), QStringLiteral("Ann Lee"));
    EXPECT_TRUE(parts.Get(0)->Optional());
    EXPECT_EQ(parts.Get(0)->Status(), tpsAccepted);
    EXPECT_FALSE(parts.Get(1)->Optional());
    // The source's DELEGATED comes out as the needs-action status.
    EXPECT_EQ(parts.Get(1)->Status(), tpsNeedsAction);
    TReminderList& reminders = task.Reminders();
    // Two alarms give one reminder: DISPLAY is taken, AUDIO is not. Its time is the start of 10:00
    // less 15 minutes, so 9:45; the tolerance of 1e-6 days is under a tenth of a second.
    ASSERT_EQ(reminders.Count(), 1);
    EXPECT_NEAR(reminders.Get(0)->Time().Value(), At(TDateTime::EncodeDate(2024, 5, 20), 9, 45).Value(), 1e-6);
    EXPECT_EQ(reminders.Get(0)->MessageText(), QStringLiteral("Soon"));
    // Outside names keep their base name only: never a link out of the store.
    TAttachmentList attachments(*DB, id);
    attachments.Load(true);
    ASSERT_EQ(attachments.Count(), 2);
    QStringList names;
    for (qsizetype i = 0; i < attachments.Count(); ++i) {
        EXPECT_FALSE(attachments.Get(i)->IsLink());
        names << attachments.Get(i)->FileName();
    }
    // Sorted, so the check doesn't depend on the order in which the attachments load. The name
    // ".." leaves nothing usable, so that attachment gets a generated name instead.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Attachment0002.txt"), QStringLiteral("passwd")}));
    const qsizetype p = attachments.IndexOfItem(QStringLiteral("passwd"));
    ASSERT_GE(p, 0);
    EXPECT_EQ(attachments.Get(p)->AsString(), QStringLiteral("hello"));
    // The source drops its attendees, organizer, alarms and attachments:
    // so does the event.
    QStringList bare;
    // Filters by the start of the line, so parameters after the property name don't matter. The
    // alarms stay in for now.
    for (const QString& line : doc)
        if (!line.startsWith(QLatin1String("ATTENDEE")) && !line.startsWith(QLatin1String("ORGANIZER")) &&
            !line.startsWith(QLatin1String("ATTACH")))
            bare << line;
    // Turning DISPLAY into EMAIL leaves two alarms, neither of which gives a reminder. The old
    // reminder must go although the source still has VALARM components.
    bare.replace(bare.indexOf(QStringLiteral("ACTION:DISPLAY")), QStringLiteral("ACTION:EMAIL"));
    ASSERT_EQ(Import(ICalDoc(bare)), 1);
    // Loaded into a new list, so the checks read the database and not the objects filled before
    // the second import.
    TTaskList again(*DB);
    again.Load(QString::number(id));
    ASSERT_EQ(again.Count(), 1);
    EXPECT_EQ(again.Get(0)->Participants().Count(), 0);
    EXPECT_TRUE(again.Get(0)->OrganizerEMail().isEmpty());
    EXPECT_EQ(again.Get(0)->Reminders().Count(), 0);
    TAttachmentList none(*DB, id);
    none.Load(false);
    EXPECT_EQ(none.Count(), 0);
}

TEST_F(ICalImportDBTest, attachmentBaseNamesRefuseWhatLeavesNoName) {
    // Both kinds of slash separate folders, and the last part is the name. If that part is "." or
    // "..", as in "dir/..", or is empty, the result is empty. Control characters such as the line
    // break in "a\nb.txt" are dropped from the name.
    const struct {
        const char* In;
        const char* Out;
    } cases[] = {{"report.pdf", "report.pdf"}, {"../../x.txt", "x.txt"}, {"C:\\dir\\y.doc", "y.doc"},
                 {"/etc/passwd", "passwd"},     {"..", ""},              {".", ""},
                 {"dir/..", ""},                {"", ""},                {"a\nb.txt", "ab.txt"}};
    for (const auto& c : cases)
        EXPECT_EQ(ICalAttachmentBaseName(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
}

// A feed's calendar mirrors its document. The first run creates the calendar and remembers it in
// the profile; the second gets a shorter document and must remove what is no longer in it.
TEST_F(ICalImportDBTest, feedReconcilesItsCalendarWithTheDocument) {
    TThreadParamList profiles(*DB);
    TThreadParam profile(&profiles);
    profile.SetSyncType(stiCalFeed);
    profile.SetName(QStringLiteral("Holidays feed"));
    profile.Params().SetValue(QStringLiteral("Color"), QStringLiteral("255"));
    // The profile must be stored before the import, because its id becomes the idDevice of the
    // feed's pairing rows.
    profile.Store(false);
    ASSERT_NE(profile.idThreadParam(), 0);
    const QStringList doc =
        ThreeEvents + VEvent(QStringLiteral("s@test"), QStringLiteral("20240520T080000"),
                             QStringLiteral("20240520T083000"), QStringLiteral("Daily"),
                             {QStringLiteral("RRULE:FREQ=DAILY;COUNT=4"), QStringLiteral("BEGIN:VALARM"),
                              QStringLiteral("ACTION:DISPLAY"), QStringLiteral("TRIGGER:-PT15M"),
                              QStringLiteral("END:VALARM")});
    EXPECT_EQ(Import(ICalDoc(doc), TDateTime(), TDateTime(), &profile), 4);
    // The import wrote the id of the new calendar into the profile's parameters. The next run
    // reads it there, so the same profile object has to be used for both.
    const qint32 feed = profile.Params().Values(QStringLiteral("idCalendar")).toInt();
    ASSERT_NE(feed, 0);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select Color from CalendarEditView where idCalendar=:P0"), feed),
              255);
    // Seven rows from four objects: three single events and four occurrences of the daily series.
    // The pairing rows below number four, as a series has one row for all its occurrences.
    EXPECT_EQ(EventsOf(feed).size(), 3u + 4u);
    EXPECT_EQ(RowCount(stiCalFeed, profile.idThreadParam(), 1), 4);
    // Feeds take no reminders by default.
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from Reminders r join TaskEditView t on "
                                                    "t.idTask=r.idTask where t.Calendar=:P0"),
                                     feed),
              0);
    // The series and the review leave the feed: gone outright, not to the trash.
    const QStringList shorter = VEvent(QStringLiteral("a@test"), QStringLiteral("20240520T100000"),
                                       QStringLiteral("20240520T110000"), QStringLiteral("Dentist")) +
                                VEvent(QStringLiteral("c@test"), QStringLiteral("20240601"),
                                       QStringLiteral("20240602"), QStringLiteral("Holiday"));
    // The result counts the two events that were updated; the removed ones aren't part of it.
    EXPECT_EQ(Import(ICalDoc(shorter), TDateTime(), TDateTime(), &profile), 2);
    const auto left = EventsOf(feed);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].first, QStringLiteral("Dentist"));
    // Counts in the table itself without a filter on Status, so events merely marked as deleted
    // would be seen here, while EventsOf would hide them.
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from Tasks where Calendar=:P0"), feed), 2);
    EXPECT_EQ(RowCount(stiCalFeed, profile.idThreadParam(), 1), 2);
}

// The to-do side of the feed: same life cycle, but with a list in place of the calendar and
// idDatabase 2 in the pairing rows.
TEST_F(ICalImportDBTest, feedToDosGoToAListOfTheirOwnAndLeaveWithTheFeed) {
    TThreadParamList profiles(*DB);
    TThreadParam profile(&profiles);
    profile.SetSyncType(stiCalFeed);
    profile.SetName(QStringLiteral("Chores feed"));
    profile.Store(false);
    const QStringList doc = VToDo(QStringLiteral("t1"), QStringLiteral("Dishes")) +
                            VToDo(QStringLiteral("t2"), QStringLiteral("Laundry"));
    // List 0 leaves the choice to the import, which creates a list and keeps its id in the profile
    // under TreeID.
    EXPECT_EQ(ImportToDos(ICalDoc(doc), 0, &profile), 2);
    const qint32 list = profile.Params().Values(QStringLiteral("TreeID")).toInt();
    ASSERT_NE(list, 0);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from ToDoEditView where idList=:P0"), list), 2);
    EXPECT_TRUE(DB->ReadFieldAsUTF8String(QStringLiteral("select Name from ToDoListEditView where idToDoList=:P0"),
                                          list)
                    .endsWith(QStringLiteral("Chores feed")));
    EXPECT_EQ(RowCount(stiCalFeed, profile.idThreadParam(), 2), 2);
    // The shorter document drops t1: its to-do and its pairing row must go together, and the
    // result counts just the one that was updated.
    EXPECT_EQ(ImportToDos(ICalDoc(VToDo(QStringLiteral("t2"), QStringLiteral("Laundry"))), 0, &profile), 1);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from ToDoEditView where idList=:P0"), list), 1);
    EXPECT_EQ(RowCount(stiCalFeed, profile.idThreadParam(), 2), 1);
}

// --- Busy time --------------------------------------------------------------------------------

class ICalConflictDBTest : public ICalImportDBTest {
protected:
    // Stores a busy event straight into the fixture's Calendar, without import or pairing row. The
    // id is read after Store, when the record is in the database.
    qint64 Busy(const QString& Title, TDateTime Start, TDateTime End, bool AllDay = false) {
        auto list = Events();
        TTask* t = list->AddNew();
        t->SetTitle(Title);
        t->SetAllDay(AllDay);
        t->SetStartTime(Start);
        t->SetEndTime(End);
        t->SetidCalendar(Calendar);
        t->SetExclusive(true);
        t->Store(false);
        return t->idItem();
    }
    // Reads the stored flag, not a loaded object. While a write transaction is still open, the
    // tests query through PrepareWriteSQL instead.
    int Exclusive(qint64 id) {
        return DB->ReadFieldAsInteger(QStringLiteral("select Exclusive from TaskEditView where idTask=:P0"), id);
    }
    void SetUp() override {
        ICalImportDBTest::SetUp();
        // The busy-time prompt's title line is the event's title alone.
        SetLangTexts({{1012, QStringLiteral("Importing events...")},
                      {1013, QStringLiteral("Importing to-dos...")},
                      {899, QStringLiteral("No category")},
                      {2701, QStringLiteral("%s")}});
    }
    void TearDown() override {
        // The timer's handler works on members of this fixture, so it is destroyed before the base
        // fixture is taken down.
        FPromptAnswerer.reset();
        ICalImportDBTest::TearDown();
    }
    // Answers the busy-time prompts in their own window with Answers in
    // order, then with Cancel; records each prompt's title and lines.
    void Answer(std::vector<int> Answers) {
        // A later call replaces the answers not yet used and keeps the running timer. Asked and
        // Listed aren't cleared, so tests that call this more than once compare running totals.
        FAnswers = std::move(Answers);
        if (FPromptAnswerer) return;
        FPromptAnswerer = std::make_unique<QTimer>();
        // The check returns its answer directly and so blocks while its prompt is open. The timer
        // fires in the prompt's event loop, which lets the same thread press the button.
        QObject::connect(FPromptAnswerer.get(), &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = dynamic_cast<TExclusiveDialog*>(w);
                // A tick can find a prompt that was answered but is still visible; without this
                // check it would use up a second answer. The pointer clears itself when the dialog
                // is destroyed, so a new dialog at the same address is still answered.
                if (!d || !d->isVisible() || d == FAnswered) continue;
                FAnswered = d;
                Asked << d->TaskLab->text();
                QStringList lines;
                for (int i = 0; i < d->TasksLB->count(); ++i) lines << d->TasksLB->item(i)->text();
                Listed << lines;
                // Once the answers are used up the prompt is cancelled, so an unexpected prompt
                // ends the run instead of hanging the test, and it still shows up in Asked.
                const int a = FAnswers.empty() ? int(eaCancel) : FAnswers.front();
                if (!FAnswers.empty()) FAnswers.erase(FAnswers.begin());
                QPushButton* button = a == eaSkip        ? d->SkipBtn
                                      : a == eaSkipAll   ? d->SkipAllBtn
                                      : a == eaImport    ? d->ImportBtn
                                      : a == eaImportAll ? d->ImportAllBtn
                                                         : d->CancelBtn;
                // Everything needed from the dialog is read before the click, as the click may end
                // it. For the same reason the loop over the windows is left at once.
                button->click();
                return;
            }
        });
        FPromptAnswerer->start(10);
    }
    std::vector<int> FAnswers;
    std::unique_ptr<QTimer> FPromptAnswerer;
    QPointer<TExclusiveDialog> FAnswered;
    // Asked and Listed grow together, one entry per prompt: the title of the imported event, and
    // the lines of the busy events it clashes with.
    QStringList Asked;
    QList<QStringList> Listed;
};

// Drives the conflict check directly, with a transaction that belongs to the test, so that both
// ways of ending it can be tried: first a rollback, then a commit.
TEST_F(ICalConflictDBTest, answersFreeExactlyTheConflictingBusyEventsInsideTheTransaction) {
    const TDateTime day = TDateTime::EncodeDate(2024, 5, 20);
    const qint64 morning = Busy(QStringLiteral("Morning"), At(day, 9), At(day, 11));
    const qint64 touching = Busy(QStringLiteral("Touching"), At(day, 11), At(day, 12));
    const qint64 allDay = Busy(QStringLiteral("Away"), day, TDateTime(day.Value() + 1), true);
    const qint64 other = Busy(QStringLiteral("Other day"), At(TDateTime(day.Value() + 3), 9), At(TDateTime(day.Value() + 3), 11));
    auto list = Events();
    TTask* item = NewEvent(*list, QStringLiteral("Imported"), day, 10);
    TTaskList busy(*DB);
    busy.LoadExclusive(Calendar);
    ASSERT_EQ(busy.Count(), 4);
    Answer({eaImport});
    TWriteTransaction caller(*DB);
    // The last argument is the answer carried over from earlier events; eaNoConflict means nothing
    // has been decided yet, so a clash leads to a prompt.
    EXPECT_EQ(CheckExclusiveConflicts(*DB, *item, busy, eaNoConflict), eaImport);
    // A timed event conflicts with the timed and the all-day busy time, not
    // with what only touches it.
    ASSERT_EQ(Listed.size(), 1);
    EXPECT_EQ(Listed[0].size(), 2);
    EXPECT_EQ(Asked, QStringList{QStringLiteral("Imported")});
    // The freed events also leave the loaded list, 4 - 2 = 2, so a later event of the same run
    // can't clash with them again.
    EXPECT_EQ(busy.Count(), 2);
    EXPECT_EQ(busy.IndexOfItem(touching) >= 0 && busy.IndexOfItem(other) >= 0, true);
    // Inside the caller's transaction: its own reads see the change, a
    // rollback undoes it.
    TSQL& q = *DB->PrepareWriteSQL(1, QStringLiteral("select Exclusive from TaskEditView where idTask=:P0"));
    q.Params()[0].SetAsInt64(morning);
    q.ExecQuery();
    EXPECT_EQ(q.Fields(0).AsInteger(), 0);
    q.Close();
    caller.Rollback();
    EXPECT_EQ(Exclusive(morning), 1);
    EXPECT_EQ(Exclusive(allDay), 1);
    // Import all frees them for good once committed, and asks no more; the
    // freed events are stamped (other copies must take the change), the
    // others keep their stamps.
    const TDateTime old = TDateTime::EncodeDate(2020, 1, 1);
    // Both events get an old stamp, committed before the check: the morning will be freed and must
    // get a new one, the touching event must keep it.
    for (const qint64 id : {morning, touching}) {
        TWriteTransaction tr(*DB);
        TSQL& stamp = *DB->PrepareWriteSQL(1, QStringLiteral("update TaskEditView set LastChanged=:P0 where idTask=:P1"));
        stamp.Params()[0].SetAsDateTime(old);
        stamp.Params()[1].SetAsInt64(id);
        stamp.ExecQuery();
        tr.Commit();
    }
    const auto stampOf = [&](qint64 id) {
        return DB->ReadFieldAsDateTime(QStringLiteral("select LastChanged from TaskEditView where idTask=:P0"), id);
    };
    // The rollback restored the database but not the list, which still lacks the two freed events.
    // Without loading it again, the second check would find no conflict.
    busy.LoadExclusive(Calendar);
    Answer({eaImportAll});
    TWriteTransaction importAll(*DB);
    EXPECT_EQ(CheckExclusiveConflicts(*DB, *item, busy, eaNoConflict), eaImportAll);
    // This event clashes with "Other day" three days later. With eaImportAll passed in as the
    // earlier answer, the clash is freed without a prompt, so Asked holds two entries in all: one
    // from each half of the test.
    TTask* later = NewEvent(*list, QStringLiteral("Later"), TDateTime(day.Value() + 3), 10);
    EXPECT_EQ(CheckExclusiveConflicts(*DB, *later, busy, eaImportAll), eaImportAll);
    importAll.Commit();
    EXPECT_EQ(Asked.size(), 2);
    EXPECT_EQ(Exclusive(morning), 0);
    EXPECT_EQ(Exclusive(allDay), 0);
    EXPECT_EQ(Exclusive(other), 0);
    EXPECT_EQ(Exclusive(touching), 1);
    // Date values count in days, so this asks for a stamp more than a day after 1 January 2020.
    EXPECT_GT(stampOf(morning).Value(), old.Value() + 1);
    EXPECT_EQ(stampOf(touching).Value(), old.Value());
}

// Two rules about what goes into the prompt: an all-day event clashes with all-day busy time
// alone, and a busy event is listed once however many occurrences hit it.
TEST_F(ICalConflictDBTest, allDayItemsIgnoreTimedBusyTimeAndSeriesListAnEventOnce) {
    const TDateTime day = TDateTime::EncodeDate(2024, 5, 20);
    Busy(QStringLiteral("Timed"), At(day, 9), At(day, 11));
    const qint64 week = Busy(QStringLiteral("Week away"), day, TDateTime(day.Value() + 7), true);
    auto list = Events();
    TTaskList busy(*DB);
    busy.LoadExclusive(Calendar);
    Answer({eaSkip, eaSkip});
    TTask* allDay = list->AddNew();
    allDay->SetTitle(QStringLiteral("Holiday"));
    allDay->SetAllDay(true);
    allDay->SetStartTime(day);
    allDay->SetEndTime(TDateTime(day.Value() + 1));
    EXPECT_EQ(CheckExclusiveConflicts(*DB, *allDay, busy, eaNoConflict), eaSkip);
    ASSERT_EQ(Listed.size(), 1);
    EXPECT_EQ(Listed[0].size(), 1);
    // Checks the end of the line, which is the title; what stands before it is left open.
    EXPECT_TRUE(Listed[0][0].endsWith(QStringLiteral("  Week away")));
    // A daily series over the week lists the week once.
    TTask* serie = NewEvent(*list, QStringLiteral("Daily"), TDateTime(day.Value() + 1), 14);
    serie->RepeatInfo().SetStartDate(serie->StartTime());
    serie->RepeatInfo().SetRepeatType(rtDaily);
    serie->RepeatInfo().SetOccurCount(5);
    serie->SetidParent(serie->idItem());
    EXPECT_EQ(CheckExclusiveConflicts(*DB, *serie, busy, eaNoConflict), eaSkip);
    ASSERT_EQ(Listed.size(), 2);
    EXPECT_EQ(Listed[1].size(), 1);
    // Both prompts were answered with skip, which must leave the busy event as it was.
    EXPECT_EQ(Exclusive(week), 1);
}

// The same document is imported three times: skipped, taken with one answer for all, and imported
// again without any clash.
TEST_F(ICalConflictDBTest, importSkipsOnSkipAndFreesOnImportAll) {
    const TDateTime day = TDateTime::EncodeDate(2024, 5, 20);
    const qint64 morning = Busy(QStringLiteral("Morning"), At(day, 9), At(day, 11));
    const qint64 next = Busy(QStringLiteral("Next day"), At(TDateTime(day.Value() + 1), 9),
                             At(TDateTime(day.Value() + 1), 11));
    const QStringList doc = VEvent(QStringLiteral("a@test"), QStringLiteral("20240520T100000"),
                                   QStringLiteral("20240520T110000"), QStringLiteral("Clash")) +
                            VEvent(QStringLiteral("b@test"), QStringLiteral("20240521T100000"),
                                   QStringLiteral("20240521T110000"), QStringLiteral("Clash two"));
    Answer({eaSkip, eaSkip});
    EXPECT_EQ(Import(ICalDoc(doc)), 0);
    // Just the two busy events are there; a skipped event isn't stored.
    EXPECT_EQ(EventsOf(Calendar).size(), 2u);
    // The earlier skips don't carry over to a new run. Two clashes now need a single prompt, so
    // Asked goes from two to three.
    Answer({eaImportAll});
    EXPECT_EQ(Import(ICalDoc(doc)), 2);
    EXPECT_EQ(Asked.size(), 3);
    EXPECT_EQ(Exclusive(morning), 0);
    EXPECT_EQ(Exclusive(next), 0);
    EXPECT_EQ(EventsOf(Calendar).size(), 4u);
    // A re-imported event that is busy itself does not clash with itself.
    for (const auto& e : EventsOf(Calendar))
        if (e.first.startsWith(QLatin1String("Clash")))
            DB->ExecWriteSQL(1, QStringLiteral("update TaskEditView set Exclusive=1 where idTask=:P0"), e.second,
                             false);
    // With no answers, any prompt would be cancelled and the count below would fall short of 2.
    // Asked staying at three shows that no prompt came up.
    Answer({});
    EXPECT_EQ(Import(ICalDoc(doc)), 2);
    EXPECT_EQ(Asked.size(), 3);
}

// Cancel in the prompt differs from cancel in the status window: it ends the run early but commits
// what was imported, so the result is 1 and not -1.
TEST_F(ICalConflictDBTest, cancelInThePromptEndsTheRunKeepingWhatItImported) {
    const TDateTime day = TDateTime::EncodeDate(2024, 5, 20);
    Busy(QStringLiteral("Morning"), At(day, 9), At(day, 11));
    const QStringList doc = VEvent(QStringLiteral("a@test"), QStringLiteral("20240520T100000"),
                                   QStringLiteral("20240520T103000"), QStringLiteral("First clash")) +
                            VEvent(QStringLiteral("b@test"), QStringLiteral("20240520T103000"),
                                   QStringLiteral("20240520T104500"), QStringLiteral("Second clash")) +
                            VEvent(QStringLiteral("c@test"), QStringLiteral("20240520T150000"),
                                   QStringLiteral("20240520T160000"), QStringLiteral("Afternoon"));
    // Import the first (it frees the morning), cancel at the second (which
    // clashes with lunch): the first counts and stays, nothing after it is read.
    Answer({eaImport, eaCancel});
    const TDateTime noon = At(day, 12);
    // Lunch starts at 10:30, just when the first event ends, so the first clashes with the morning
    // alone. The second, 10:30 to 10:45, clashes with lunch; the morning is free by then.
    Busy(QStringLiteral("Lunch"), At(day, 10, 30), noon);
    EXPECT_EQ(Import(ICalDoc(doc)), 1);
    EXPECT_EQ(Asked, (QStringList{QStringLiteral("First clash"), QStringLiteral("Second clash")}));
    QStringList titles;
    for (const auto& e : EventsOf(Calendar)) titles << e.first;
    EXPECT_TRUE(titles.contains(QStringLiteral("First clash")));
    EXPECT_FALSE(titles.contains(QStringLiteral("Second clash")));
    // The afternoon event clashes with nothing, so its absence shows that the run really stopped
    // at the cancel.
    EXPECT_FALSE(titles.contains(QStringLiteral("Afternoon")));
    EXPECT_EQ(RowCount(stImpiCal, 1, 1), 1);
    EXPECT_FALSE(DB->InTransaction(1));
}

// The run changes the same event twice: it frees it because of a clash, then updates it from the
// document. The update must not write back the busy flag from before the clash.
TEST_F(ICalConflictDBTest, aBusyEventMadeFreeStaysFreeWhenTheSameRunUpdatesIt) {
    const TDateTime day = TDateTime::EncodeDate(2024, 5, 20);
    const qint64 morning = Busy(QStringLiteral("Morning"), At(day, 9), At(day, 11));
    // The clash frees the morning; the document's own copy of the morning
    // (same start, end and title) then updates it.
    const QStringList doc = VEvent(QStringLiteral("a@test"), QStringLiteral("20240520T100000"),
                                   QStringLiteral("20240520T103000"), QStringLiteral("Clash")) +
                            VEvent(QStringLiteral("m@test"), QStringLiteral("20240520T090000"),
                                   QStringLiteral("20240520T110000"), QStringLiteral("Morning"),
                                   {QStringLiteral("LOCATION:Office")});
    Answer({eaImport});
    // The document's morning has a UID, but no pairing row exists for it yet. It is matched to the
    // stored event by start, end and title, which makes this an update and not a new event.
    EXPECT_EQ(Import(ICalDoc(doc)), 2);
    EXPECT_EQ(Asked.size(), 1);
    EXPECT_EQ(Exclusive(morning), 0);
    // The location shows that the update did reach the event; otherwise a flag of 0 would say
    // nothing about it.
    EXPECT_EQ(DB->ReadFieldAsUTF8String(QStringLiteral("select Location from TaskEditView where idTask=:P0"), morning),
              QStringLiteral("Office"));
}

} // namespace
