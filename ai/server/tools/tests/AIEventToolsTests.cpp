// The calendar tools: the window and create_event argument readers on their
// own, then get_agenda, search_events and create_event through the pipeline
// as the AI user, with the journal row each call leaves.
#include "AIToolFixture.h"

#include "ai/server/AIToolErrors.h"
#include "ai/server/tools/AIEventTools.h"
#include "core/db/ItemServices.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/items/ToDo.h"
#include "core/utils/ItemID.h"

#include <gtest/gtest.h>

using namespace vexatest;

namespace {

// Noon on a fixed day serves both as the argument of the window reader and as the clock of the
// pipeline tests, so "today" and "overdue" do not depend on when the tests run.
const TDateTime EventNow = TDateTime::Encode(2030, 6, 15, 12, 0);

// Gives the error as code, space and message, or an empty text when the window is accepted.
QString WindowError(const QJsonObject& Params, int Span) {
    try {
        ReadEventWindow(Params, Span, EventNow);
    } catch (const EAIToolError& E) {
        return E.Code() + u' ' + E.Message();
    }
    return QString();
}

// A TDateTime counts days as a double, so the same moment reached by different sums can differ in
// the last bits. Rounding to whole milliseconds, 86400000 a day, makes such values comparable.
double Ms(TDateTime T) { return std::round(T.Value() * 86400000.0); }

} // namespace

// With no arguments the window starts at midnight of today and ends with the last millisecond of
// the day that lies Span days later: 90 days after 15 June is 13 September. A start with a time of
// day does not move the end by hours; it stays at the end of that day.
TEST(AIEventWindowArgs, defaultsBoundsAndErrors) {
    const TAIEventWindowArgs Today = ReadEventWindow(QJsonObject{}, 0, EventNow);
    EXPECT_EQ(Ms(Today.From), Ms(TDateTime::EncodeDate(2030, 6, 15)));
    EXPECT_EQ(Ms(Today.Till), Ms(TDateTime::Encode(2030, 6, 15, 23, 59, 59, 999)));
    const TAIEventWindowArgs Search = ReadEventWindow(QJsonObject{}, 90, EventNow);
    EXPECT_EQ(Ms(Search.Till), Ms(TDateTime::Encode(2030, 9, 13, 23, 59, 59, 999)));
    const TAIEventWindowArgs Timed = ReadEventWindow(QJsonObject{{"date_from", "2030-06-01T08:30:00"}}, 0, EventNow);
    EXPECT_EQ(Ms(Timed.From), Ms(TDateTime::Encode(2030, 6, 1, 8, 30)));
    EXPECT_EQ(Ms(Timed.Till), Ms(TDateTime::Encode(2030, 6, 1, 23, 59, 59, 999)));

    // The limit is taken from date to date: 1 January 2030 to 2 January 2031 is a difference of
    // 366 and passes, one day more does not. The default end is checked against the calendar's
    // last day, so 9999-12-01 works with a span of 30 but asks for date_to with 90.
    const struct {
        QJsonObject Params;
        int Span;
        const char* Error;
    } Cases[] = {
        {{{"date_from", "2030-01-01"}, {"date_to", "2031-01-02"}}, 0, ""}, // 366 days
        {{{"date_from", "2030-01-01"}, {"date_to", "2031-01-03"}},
         0,
         "invalid_params Invalid parameters: the date range must not exceed 366 days."},
        {{{"date_from", "2030-06-02"}, {"date_to", "2030-06-01"}},
         0,
         "invalid_params Invalid parameters: date_to is earlier than date_from."},
        {{{"date_from", "2030-06-01T10:00:00"}, {"date_to", "2030-06-01T10:00:00"}}, 0, ""},
        {{{"date_from", "9999-12-01"}},
         90,
         "invalid_params Invalid parameters: date_to is required: the default end of the window is past 9999-12-31."},
        {{{"date_from", "9999-12-01"}}, 30, ""},
        {{{"date_from", "9999-12-31"}}, 0, ""},
        {{{"date_from", "1900-01-01"}, {"date_to", "1900-01-01"}}, 0, ""},
        {{{"date_from", "June"}}, 0, "invalid_params"},
    };
    for (const auto& C : Cases) {
        const QString Error = WindowError(C.Params, C.Span);
        // An empty text means the window must be accepted. Any other text is compared as a
        // beginning, so the case "June" checks only the code and leaves the wording open.
        if (QByteArray(C.Error).isEmpty())
            EXPECT_TRUE(Error.isEmpty()) << Error.toStdString();
        else
            EXPECT_TRUE(Error.startsWith(QLatin1String(C.Error))) << Error.toStdString() << " / " << C.Error;
    }
}

// The cases with two mistakes fix the order of the checks, and those that pass lie right beside a
// limit. The second table then shows which end is filled in or corrected.
TEST(AIEventCreateArgs, checksInOrderAndSettlesTheEnd) {
    const auto Error = [](const QJsonObject& P) {
        try {
            ReadEventCreate(P);
        } catch (const EAIToolError& E) {
            return E.Code() + u' ' + E.Message();
        }
        return QString();
    };
    // The euro sign takes three bytes in UTF-8, so 40 of them make 120 bytes and 41 make 123. The
    // first text is accepted and the second refused, which shows that the limit of the location
    // counts bytes and not characters.
    const QString Loc120 = QString(40, QChar(0x20AC));
    const QString Loc123 = QString(41, QChar(0x20AC));
    ASSERT_EQ(Loc123.toUtf8().size(), 123);
    // The latest start is 9999-12-30 and not the 31st. An all-day event on that day ends on the
    // day after, which still has to be a valid date.
    const struct {
        QJsonObject Params;
        const char* Error;
    } Cases[] = {
        {{}, "invalid_params Invalid parameters: title is required."},
        {{{"title", " \t "}, {"start", "2030-06-01"}}, "invalid_params Invalid parameters: title must not be empty."},
        {{{"title", "x"}}, "invalid_params Invalid parameters: start is required."},
        {{{"title", "x"}, {"start", "9999-12-31"}},
         "invalid_params Invalid parameters: start must lie between 1900-01-01 and 9999-12-30."},
        {{{"title", "x"}, {"start", "1899-12-31"}},
         "invalid_params Invalid parameters: start must lie between 1900-01-01 and 9999-12-30."},
        {{{"title", "x"}, {"start", "2030-06-01"}, {"location", Loc123}},
         "invalid_params Invalid parameters: location is too long."},
        // A time of day with all_day comes before the order of start and end.
        {{{"title", "x"}, {"start", "2030-06-02T09:00:00"}, {"end", "2030-06-01"}, {"all_day", true}},
         "invalid_params Invalid parameters: start must be a date without a time of day when all_day is true."},
        {{{"title", "x"}, {"start", "2030-06-02"}, {"end", "2030-06-01T09:00:00"}, {"all_day", true}},
         "invalid_params Invalid parameters: end must be a date without a time of day when all_day is true."},
        {{{"title", "x"}, {"start", "2030-06-02T09:00:00"}, {"end", "2030-06-02T08:59:59"}},
         "invalid_params Invalid parameters: end is earlier than start."},
        {{{"title", "x"}, {"start", "2030-06-01"}, {"location", Loc120}}, ""},
        {{{"title", "x"}, {"start", "9999-12-30"}, {"all_day", true}}, ""},
    };
    for (const auto& C : Cases) EXPECT_EQ(Error(C.Params), QLatin1String(C.Error)) << C.Error;

    // The end of an all-day event is exclusive: 1 June alone runs to 2 June, and an end equal to
    // the start is moved to the next day. An end of 3 June stays as given and covers two days. A
    // timed event without an end gets one hour, while one that ends when it starts is kept with no
    // length.
    const struct {
        QJsonObject Params;
        TDateTime Start, End;
    } Ends[] = {
        {{{"title", "x"}, {"start", "2030-06-01T09:00:00"}}, TDateTime::Encode(2030, 6, 1, 9), TDateTime::Encode(2030, 6, 1, 10)},
        {{{"title", "x"}, {"start", "2030-06-01"}, {"all_day", true}}, TDateTime::EncodeDate(2030, 6, 1),
         TDateTime::EncodeDate(2030, 6, 2)},
        {{{"title", "x"}, {"start", "2030-06-01"}, {"end", "2030-06-01"}, {"all_day", true}},
         TDateTime::EncodeDate(2030, 6, 1), TDateTime::EncodeDate(2030, 6, 2)},
        {{{"title", "x"}, {"start", "2030-06-01"}, {"end", "2030-06-03"}, {"all_day", true}},
         TDateTime::EncodeDate(2030, 6, 1), TDateTime::EncodeDate(2030, 6, 3)},
        {{{"title", "x"}, {"start", "2030-06-01T09:00:00"}, {"end", "2030-06-01T09:00:00"}},
         TDateTime::Encode(2030, 6, 1, 9), TDateTime::Encode(2030, 6, 1, 9)},
    };
    for (const auto& E : Ends) {
        const TAIEventCreate C = ReadEventCreate(E.Params);
        EXPECT_EQ(Ms(C.Start), Ms(E.Start));
        EXPECT_EQ(Ms(C.End), Ms(E.End)) << QJsonDocument(E.Params).toJson().toStdString();
    }
}

// Case must not count in the titles: by character codes "B" would come before "a", and id 0 would
// lead. As "b" and "B" are then equal, the lower id goes first. The entry two seconds later stays
// last although its title is "a". The final comparison by id matters because std::sort does not
// keep the order of equal elements.
TEST(AIEventOrder, entriesBySecondThenTitleThenId) {
    const TDateTime T = TDateTime::Encode(2030, 6, 1, 9);
    std::vector<TEntry> E = {
        {nullptr, nullptr, TDateTime(T.Value() + 0.4 / 86400.0), "b", 1},
        {nullptr, nullptr, T, "B", 0},
        {nullptr, nullptr, TDateTime(T.Value() + 2.0 / 86400.0), "a", 2},
        {nullptr, nullptr, T, "a", 3},
    };
    std::sort(E.begin(), E.end(), AIEntryBefore);
    std::vector<qint64> Ids;
    for (const TEntry& X : E) Ids.push_back(X.IdItem);
    EXPECT_EQ(Ids, (std::vector<qint64>{3, 0, 1, 2}));
}

namespace {

// The fixture stops the clock at EventNow, adds one writable calendar and registers the three
// calendar tools. Its helpers store events and to-dos directly, so the tools are tested on data
// they did not write themselves.
class AIEventToolsTest : public AIToolTest {
protected:
    void SetUp() override {
        AIToolTest::SetUp();
        // The clock is replaced for the whole process, not just for this object, so TearDown has
        // to release it or later tests would run in June 2030.
        TDateTime::SetClockForTesting(EventNow);
        AddCalendar(Work, 1, "Work", 0);
        AIToolAgendaAdd(*Catalog, {});
        AIToolEventsAdd(*Catalog, {});
        AIToolEventWriteAdd(*Catalog, {});
    }
    void TearDown() override {
        TDateTime::ReleaseClockForTesting();
        AIToolTest::TearDown();
    }
    // ReadAccess -1 lets every user read the calendar, while the value 1 used further down hides
    // it from the AI user. A ReadOnly of 0 allows new events and -1 forbids them. The name goes
    // into the statement text as it is and so must not contain a single quote.
    void AddCalendar(qint64 Id, qint32 Account, const QString& Name, int ReadOnly, qint64 ReadAccess = -1) {
        Exec(QStringLiteral("insert into CALENDARS (IDCALENDAR, IDACCOUNT, READACCESS, WRITEACCESS, NAME, READONLY) "
                            "values (%1, %2, %3, -1, '%4', %5)")
                 .arg(Id)
                 .arg(Account)
                 .arg(ReadAccess)
                 .arg(Name)
                 .arg(ReadOnly));
    }
    qint64 NewEvent(const QString& Title, TDateTime Start, TDateTime End, bool AllDay = false, qint64 Calendar = Work,
                    const QString& Location = {}) {
        TTaskList L(*DB);
        TTask* T = L.AddNew();
        T->SetidCalendar(qint32(Calendar));
        T->SetAllDay(AllDay);
        T->SetStartTime(Start);
        T->SetEndTime(End);
        T->SetTitle(Title);
        if (!Location.isEmpty()) T->SetLocation(Location);
        T->Store(false);
        return T->idItem();
    }
    // A list needs two rows, the list itself and its user data. The list comes first because the
    // second row refers to its id. As above, the name must not contain a single quote.
    qint32 InsertList(const QString& Name) {
        const qint32 Id = qint32(NewItemID(itToDoList));
        Exec(QStringLiteral("insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name, "
                            "LastChanged) values (%1, 1, -1, -1, '%2', current_timestamp)")
                 .arg(Id)
                 .arg(Name));
        Exec(QStringLiteral("insert into ToDoListUserDataView (SelectedToDo, ListIndex, idToDoList) values (0, 0, %1)")
                 .arg(Id));
        return Id;
    }
    // InSchedule decides whether the to-do also counts as a calendar entry. Completion is a
    // percentage and is set only when it is not 0; the agenda test uses 100 for a finished one.
    qint64 NewToDo(qint32 List, const QString& Title, TDateTime Due, bool InSchedule = false, int Completion = 0) {
        TToDoList L(*DB);
        TToDo* T = L.AddNew();
        T->SetidList(List);
        T->SetTitle(Title);
        T->SetDueDate(Due);
        T->SetShowInSchedule(InSchedule);
        if (Completion) T->SetCompletion(Completion);
        L.Store(false);
        return T->idItem();
    }
    // Keeps the order of the answer, so the expected lists check the sorting too. A missing array
    // gives an empty list.
    static QStringList Titles(const QJsonValue& Array) {
        QStringList L;
        for (const QJsonValue& V : Array.toArray()) L << V.toObject().value("title").toString();
        return L;
    }
    qint64 EventRows() { return Int(QStringLiteral("select count(*) from TASKS")); }

    static constexpr qint64 Work = 900;
};

} // namespace

// Two events end exactly at today's midnight, yet only one belongs to today. The all-day one has
// an exclusive end and is over, while the timed "Night shift" touches the start of the window and
// is kept. "Tomorrow" begins one millisecond after the window ends.
TEST_F(AIEventToolsTest, agendaOfTodayKeepsTheBoundsExactly) {
    const TDateTime Today = TDateTime::EncodeDate(2030, 6, 15);
    const TDateTime Yesterday = TDateTime::EncodeDate(2030, 6, 14);
    NewEvent("All day yesterday", Yesterday, Today, true);
    const qint64 Midnight = NewEvent("Night shift", TDateTime::Encode(2030, 6, 14, 22), Today);
    NewEvent("Lunch", TDateTime::Encode(2030, 6, 15, 12), TDateTime::Encode(2030, 6, 15, 13), false, Work, "Canteen");
    NewEvent("All day today", Today, TDateTime::EncodeDate(2030, 6, 16), true);
    NewEvent("Tomorrow", TDateTime::EncodeDate(2030, 6, 16), TDateTime::Encode(2030, 6, 16, 1));
    const qint32 Home = InsertList("Home");
    const qint64 Late = NewToDo(Home, "Pay the rent", TDateTime::EncodeDate(2030, 6, 10));
    // Due on the same day as the rent but complete, so it is not brought in as overdue.
    NewToDo(Home, "Done long ago", TDateTime::EncodeDate(2030, 6, 10), false, 100);
    NewToDo(Home, "Dentist", TDateTime::Encode(2030, 6, 15, 9), true);

    const QJsonObject R = Result("get_agenda");
    EXPECT_TRUE(R.contains("current_datetime"));
    EXPECT_FALSE(R.contains("summary"));
    // The entries are sorted by their start. The overdue rent leads because it was due on 10 June,
    // followed by the shift that began the evening before; the all-day event counts from 00:00.
    EXPECT_EQ(Titles(R.value("entries")),
              (QStringList{"Pay the rent", "Night shift", "All day today", "Dentist", "Lunch"}));
    const QJsonArray E = R.value("entries").toArray();
    const QJsonObject Rent = E.at(0).toObject();
    EXPECT_EQ(Rent.value("id").toString(), QString::number(Late));
    EXPECT_EQ(Rent.value("type").toString(), "task");
    EXPECT_TRUE(Rent.value("overdue").toBool());
    EXPECT_FALSE(Rent.value("completed").toBool());
    EXPECT_EQ(Rent.value("priority").toString(), "normal");
    EXPECT_EQ(Rent.value("container_name").toString(), "Home");
    const QJsonObject Night = E.at(1).toObject();
    EXPECT_EQ(Night.value("id").toString(), QString::number(Midnight));
    EXPECT_EQ(Night.value("type").toString(), "event");
    EXPECT_EQ(Night.value("end").toString(), "2030-06-15T00:00:00");
    EXPECT_EQ(Night.value("container_name").toString(), "Work");
    EXPECT_FALSE(Night.contains("all_day"));
    EXPECT_FALSE(Night.contains("location"));
    EXPECT_TRUE(E.at(2).toObject().value("all_day").toBool());
    // Due at 09:00 today and not complete: overdue at noon, in the window either way.
    EXPECT_TRUE(E.at(3).toObject().value("overdue").toBool());
    EXPECT_EQ(E.at(4).toObject().value("location").toString(), "Canteen");

    // Only the rent disappears. "Dentist" is overdue at noon too, but its due time lies within the
    // window and does not depend on this option.
    EXPECT_EQ(Titles(Result("get_agenda", {{"include_overdue", false}}).value("entries")),
              (QStringList{"Night shift", "All day today", "Dentist", "Lunch"}));
    // "Dentist" stays in the calendar scope because it was stored with InSchedule set; the rent
    // was not.
    EXPECT_EQ(Titles(Result("get_agenda", {{"scope", "calendar"}}).value("entries")),
              (QStringList{"Night shift", "All day today", "Dentist", "Lunch"}));
    EXPECT_EQ(Titles(Result("get_agenda", {{"scope", "tasks"}}).value("entries")),
              (QStringList{"Pay the rent", "Dentist"}));
    // The mid(1) drops the first title, so just "Tomorrow" is expected: today's all-day event ends
    // at the midnight where this window starts and must not reach into it.
    EXPECT_EQ(Titles(Result("get_agenda", {{"date_from", "2030-06-16"}, {"include_overdue", false}}).value("entries")),
              (QStringList{"All day today", "Tomorrow"}).mid(1));
    EXPECT_EQ(ErrorOf(Call("get_agenda", {{"scope", "week"}})),
              "invalid_params Invalid parameters: scope must be one of: calendar, tasks, all.");
}

// The rule makes four daily occurrences, 14 to 17 June, and the agenda of the 15th shows one of
// them. That entry gives the id of the master as series_id and no id of its own, so a caller
// cannot take it for a single event; the ordinary event beside it has it the other way round.
TEST_F(AIEventToolsTest, seriesMembersCarryTheirSeries) {
    TTaskList L(*DB);
    TTask* Master = L.AddNew();
    Master->SetidCalendar(qint32(Work));
    Master->SetTitle("Stand-up");
    Master->SetStartTime(TDateTime::Encode(2030, 6, 14, 9));
    Master->SetEndTime(TDateTime::Encode(2030, 6, 14, 9, 15));
    Master->Store(false);
    TTaskRepeatInfo& Rule = Master->RepeatInfo();
    Rule.SetStartDate(TDateTime::EncodeDate(2030, 6, 14));
    Rule.SetRepeatType(rtDaily);
    Rule.SetOccurCount(4);
    Rule.Store(false);
    Master->Store(false);
    const qint64 Single = NewEvent("Review", TDateTime::Encode(2030, 6, 15, 14), TDateTime::Encode(2030, 6, 15, 15));

    const QJsonArray E = Result("get_agenda").value("entries").toArray();
    // The titles are asserted and not just expected, since the entries are read by position right
    // after.
    ASSERT_EQ(Titles(E), (QStringList{"Stand-up", "Review"}));
    const QJsonObject Member = E.at(0).toObject();
    EXPECT_FALSE(Member.contains("id"));
    EXPECT_EQ(Member.value("series_id").toString(), QString::number(Master->idItem()));
    EXPECT_EQ(E.at(1).toObject().value("id").toString(), QString::number(Single));
    EXPECT_FALSE(E.at(1).toObject().contains("series_id"));
}

// Without dates the search covers today and the next 90 days, up to 13 September. "Budget review"
// in January and the meeting of 1 June therefore appear only when the window is given.
TEST_F(AIEventToolsTest, searchByTextInTheWindowAndByAccount) {
    AddCalendar(901, 1, "To-dos", 2);
    NewEvent("Budget meeting", TDateTime::Encode(2030, 6, 20, 10), TDateTime::Encode(2030, 6, 20, 11));
    // This event has the word only in its location and is found all the same, which shows that the
    // text search does not stop at the title.
    NewEvent("Lunch", TDateTime::Encode(2030, 6, 18, 12), TDateTime::Encode(2030, 6, 18, 13), false, Work,
             "Budget room");
    NewEvent("Budget review", TDateTime::Encode(2031, 1, 20, 10), TDateTime::Encode(2031, 1, 20, 11));
    NewEvent("Budget of last year", TDateTime::Encode(2030, 6, 1, 10), TDateTime::Encode(2030, 6, 1, 11));

    // The spaces around the query are dropped and case is ignored, or "  budget  " would find
    // nothing.
    const QJsonObject R = Result("search_events", {{"query", "  budget  "}});
    EXPECT_EQ(Titles(R.value("events")), (QStringList{"Lunch", "Budget meeting"}));
    // The limit applies to the sorted list, so the earliest match is the one that stays.
    EXPECT_EQ(Titles(Result("search_events", {{"query", "budget"}, {"limit", 1}}).value("events")),
              QStringList{"Lunch"});
    EXPECT_EQ(Titles(Result("search_events", {{"query", "budget"}, {"date_from", "2030-06-01"}, {"date_to", "2031-06-01"}})
                         .value("events")),
              (QStringList{"Budget of last year", "Lunch", "Budget meeting", "Budget review"}));
    EXPECT_EQ(Titles(Result("search_events", {{"query", "budget"}, {"account_id", "1"}}).value("events")),
              (QStringList{"Lunch", "Budget meeting"}));
    const QJsonObject None = Result("search_events", {{"query", "zzz"}, {"date_from", "2030-06-15"}, {"date_to", "2030-06-16"}});
    EXPECT_TRUE(None.value("events").toArray().isEmpty());
    EXPECT_EQ(ErrorOf(Call("search_events", {{"query", "x"}, {"account_id", "77"}})), "not_found No such account.");
    EXPECT_EQ(ErrorOf(Call("search_events", {{"query", " "}})),
              "invalid_params Invalid parameters: query must not be empty.");
    EXPECT_EQ(ErrorOf(Call("search_events")), "invalid_params Invalid parameters: query is required.");
}

// Both events take place at the same time, so only the access to the calendar can tell them apart.
// Creating in the hidden calendar answers "not found" rather than "not allowed", which would
// confirm that it exists.
TEST_F(AIEventToolsTest, aPrivateCalendarOfAnotherUserIsUnseen) {
    AddCalendar(902, 1, "Private", 0, 1);
    NewEvent("Secret", TDateTime::Encode(2030, 6, 15, 10), TDateTime::Encode(2030, 6, 15, 11), false, 902);
    NewEvent("Open", TDateTime::Encode(2030, 6, 15, 10), TDateTime::Encode(2030, 6, 15, 11));
    EXPECT_EQ(Titles(Result("get_agenda").value("entries")), QStringList{"Open"});
    EXPECT_EQ(ErrorOf(Call("create_event", {{"title", "x"}, {"start", "2030-06-16"}, {"calendar_id", "902"}})),
              "not_found No such calendar.");
}

// Each refusal must come before anything is stored, so the number of events is compared around the
// whole table.
TEST_F(AIEventToolsTest, createChecksItsArgumentsBeforeWriting) {
    // This calendar can be read but takes no events. Unlike a hidden one it is reported with
    // permission_denied.
    AddCalendar(903, 1, "Locked", -1);
    const struct {
        QJsonObject Params;
        // Only the beginning is compared. For the last case, an id that is not a plain number,
        // that is just the code.
        const char* Error;
    } Cases[] = {
        {{{"title", "x"}}, "invalid_params Invalid parameters: start is required."},
        {{{"title", "x"}, {"start", "2030-06-16"}, {"location", QString(41, QChar(0x20AC))}},
         "invalid_params Invalid parameters: location is too long."},
        {{{"title", QString(501, u'x')}, {"start", "2030-06-16"}}, "invalid_params Invalid parameters: title is too long."},
        {{{"title", "x"}, {"start", "2030-06-16"}, {"calendar_id", "12345"}}, "not_found No such calendar."},
        {{{"title", "x"}, {"start", "2030-06-16"}, {"calendar_id", "903"}},
         "permission_denied This AI user is not allowed to add events to this calendar."},
        {{{"title", "x"}, {"start", "2030-06-16"}, {"calendar_id", "1) or (1=1"}}, "invalid_params"},
    };
    const qint64 Before = EventRows();
    // The call in the message is made only when the check fails, because the streamed part is not
    // evaluated otherwise; a passing case runs the tool once.
    for (const auto& C : Cases)
        EXPECT_TRUE(ErrorOf(Call("create_event", C.Params)).startsWith(QLatin1String(C.Error)))
            << ErrorOf(Call("create_event", C.Params)).toStdString();
    EXPECT_EQ(EventRows(), Before);
    // 500 characters are accepted and 501 were refused above, so the limit itself is still
    // allowed. The one new row also shows that the counting works.
    EXPECT_TRUE(Call("create_event", {{"title", QString(500, u'x')}, {"start", "2030-06-16"}}).ErrorCode.isEmpty());
    EXPECT_EQ(EventRows(), Before + 1);
}

// The default calendar is read-only, so the tool has to go on to one that takes events, here
// "Work". No end is given, and the all-day event therefore runs to the following midnight.
TEST_F(AIEventToolsTest, createWritesTheEventAndDeclaresItWithItsReminder) {
    AddCalendar(904, 1, "Archive", -1);
    WriteParam2(*DB, QStringLiteral("DefaultCalendar"), QStringLiteral("904"), 0); // read-only: passed over
    const QJsonObject R = Result("create_event", {{"title", "Trip"},
                                                  {"start", "2030-07-01"},
                                                  {"all_day", true},
                                                  {"location", "Lisbon"},
                                                  {"description", "a\nb"},
                                                  {"reminder_time", "2030-06-30T18:00:00"}});
    const QJsonObject Ev = R.value("event").toObject();
    const qint64 Id = Ev.value("id").toString().toLongLong();
    EXPECT_EQ(Ev.value("type").toString(), "event");
    EXPECT_EQ(Ev.value("start").toString(), "2030-07-01T00:00:00");
    EXPECT_EQ(Ev.value("end").toString(), "2030-07-02T00:00:00");
    EXPECT_TRUE(Ev.value("all_day").toBool());
    EXPECT_EQ(Ev.value("location").toString(), "Lisbon");
    EXPECT_EQ(Ev.value("container_name").toString(), "Work");
    EXPECT_EQ(Ev.value("reminder_time").toString(), "2030-06-30T18:00:00");
    EXPECT_EQ(Int(QStringLiteral("select CALENDAR from TASKS where IDTASK = %1").arg(Id)), Work);
    TTaskList L(*DB);
    L.Load(QString::number(Id));
    ASSERT_EQ(L.Count(), 1);
    // The line break "\n" of the argument is stored as "\r\n".
    EXPECT_EQ(L.Get(0)->Text(), "a\r\nb");
    // The answer gives only the time of the reminder, so its id is taken from the table for the
    // journal check.
    const qint64 IdReminder = Int(QStringLiteral("select IDREMINDER from REMINDERS where IDTASK = %1").arg(Id));
    // The first list holds what the answer named: the event, its calendar and account 1. The
    // second holds what was created: the event and its reminder.
    EXPECT_EQ(JournalLines().last().toStdString(),
              QStringLiteral("create_event ok [%1,%2,1] [%1,%3]").arg(Id).arg(Work).arg(IdReminder).toStdString());

    // A timed event without an end lasts an hour; no reminder, nothing more declared.
    const QJsonObject T = Result("create_event", {{"title", "Call"}, {"start", "2030-07-01T09:00:00"}});
    const qint64 Timed = T.value("event").toObject().value("id").toString().toLongLong();
    EXPECT_EQ(T.value("event").toObject().value("end").toString(), "2030-07-01T10:00:00");
    // The created list ends the row, so this shows that it holds the event and nothing else.
    EXPECT_TRUE(JournalLines().last().endsWith(QStringLiteral("[%1]").arg(Timed))) << JournalLines().last().toStdString();
}

TEST_F(AIEventToolsTest, noWritableCalendarIsRefused) {
    // "Work" is the only calendar the fixture adds. Once it is locked the search for a default
    // finds none, and the call must fail without leaving a row.
    Exec(QStringLiteral("update CALENDARS set READONLY = -1 where IDCALENDAR = %1").arg(Work));
    EXPECT_EQ(ErrorOf(Call("create_event", {{"title", "x"}, {"start", "2030-06-16"}})),
              "permission_denied This AI user has no calendar it may add events to.");
    EXPECT_EQ(EventRows(), 0);
}

// The count has to be exactly 3001, one above the limit. All due dates lie after the stopped
// clock, so no overdue entry is added to them.
TEST_F(AIEventToolsTest, anAgendaOfMoreThanThreeThousandEntriesIsRefused) {
    const qint32 Home = InsertList("Home");
    {
        TToDoList L(*DB);
        for (int I = 0; I < 3001; ++I) {
            TToDo* T = L.AddNew();
            T->SetidList(Home);
            T->SetTitle(QStringLiteral("Step %1").arg(I));
            // I % 300 spreads the to-dos over 300 days, from 1 July 2030 to 26 April 2031. All of
            // them fall inside the window, which at 364 days is itself within the limit of 366.
            T->SetDueDate(TDateTime(TDateTime::EncodeDate(2030, 7, 1).Value() + I % 300));
        }
        L.Store(false);
    }
    const QJsonObject Window{{"date_from", "2030-07-01"}, {"date_to", "2031-06-30"}};
    EXPECT_EQ(ErrorOf(Call("get_agenda", Window)),
              "invalid_params Invalid parameters: the date range holds too many entries (3001; at most 3000). "
              "Narrow date_from/date_to or use scope.");
    // Without the to-dos the window is small enough.
    QJsonObject Events = Window;
    // The to-dos are not marked for the schedule, so the calendar scope does not count them and
    // the same window is accepted.
    Events.insert("scope", "calendar");
    EXPECT_TRUE(Result("get_agenda", Events).value("entries").toArray().isEmpty());
}

// Three calls are compared: one that succeeds, one that fails after inserting its reminder, and
// one that reuses an id already taken. The first must leave its row, and the other two must change
// nothing.
TEST_F(AIEventToolsTest, aReminderAddedByAToolStandsOrFallsWithItsCall) {
    const qint64 Event = NewEvent("Trip", TDateTime::Encode(2030, 7, 1, 9, 0), TDateTime::Encode(2030, 7, 1, 10, 0));
    const TDateTime At = TDateTime::Encode(2030, 6, 30, 18, 0);
    // The tool captures these two by reference, so the test steers later calls by changing them
    // without registering the tool again.
    bool Fail = false;
    qint64 IdReminder = 0;
    Catalog->Add(QStringLiteral("remind_event"), atkWrite, atmCalendar, [&](TAIToolContext& C, TAIToolResponse& R) {
        C.Modified(Event);
        TAIReminder Reminder;
        // The caller chooses the id of the reminder. That lets the test look for the row even when
        // the call failed and answered nothing.
        Reminder.IdReminder = IdReminder;
        Reminder.ShowTime = At;
        Reminder.SoundType = 2;
        Reminder.MessageType = 1;
        Reminder.MessageText = QStringLiteral("Pack");
        C.InsertReminder(Event, Reminder);
        R.AsRecord(Event, QStringLiteral("id"));
        // The error is thrown after the insert on purpose: the row must vanish with the rest of
        // the call.
        if (Fail) throw EAIToolError(QStringLiteral("not_found"), QStringLiteral("No such record."));
    });
    // Puts the row into one text for comparison, or gives an empty text when there is none. The
    // time passes through Ms for the same reason as above.
    const auto RowOf = [&](qint64 Id) {
        TSQL* Q = DB->PrepareReadSQL(QStringLiteral(
            "select IDTASK, SHOWTIME, SOUNDTYPE, MESSAGETEXT from REMINDERS where IDREMINDER = :P0 /*$NoCr*/"));
        Q->Params()[0].SetAsInt64(Id);
        Q->ExecQuery();
        const QString Row = Q->Eof() ? QString()
                                     : QStringLiteral("%1 %2 %3 %4")
                                           .arg(Q->Fields(0).AsInt64())
                                           .arg(Ms(Q->Fields(1).AsDateTime()))
                                           .arg(Q->Fields(2).AsInteger())
                                           .arg(Q->Fields(3).AsUTF8String());
        Q->Close();
        return Row;
    };

    IdReminder = NewRandomID();
    Result("remind_event");
    EXPECT_EQ(RowOf(IdReminder), QStringLiteral("%1 %2 2 Pack").arg(Event).arg(Ms(At)));
    // The event stands in the first list because the answer named it. Being modified does not put
    // it among the created ids, where only the reminder is.
    EXPECT_EQ(JournalLines().last(), QStringLiteral("remind_event ok [%1] [%2]").arg(Event).arg(IdReminder));

    // A call that fails after the reminder leaves no row of it.
    Fail = true;
    // The id is copied before the next line replaces it; the checks below need the first reminder
    // again.
    const qint64 Kept = IdReminder;
    IdReminder = NewRandomID();
    EXPECT_EQ(Call("remind_event").ErrorCode, QStringLiteral("not_found"));
    EXPECT_TRUE(RowOf(IdReminder).isEmpty());
    EXPECT_FALSE(RowOf(Kept).isEmpty());

    // A reminder of an id that is taken is refused, and the one there stays.
    const qint64 Other = NewEvent("Call", TDateTime::Encode(2030, 7, 2, 9, 0), TDateTime::Encode(2030, 7, 2, 10, 0));
    Catalog->Add(QStringLiteral("remind_other"), atkWrite, atmCalendar, [&](TAIToolContext& C, TAIToolResponse& R) {
        C.Modified(Other);
        TAIReminder Reminder;
        // The id belongs to the reminder of the first event. An insert that overwrote it would
        // move that reminder to "Call" with another time, which the last comparison would show.
        Reminder.IdReminder = Kept;
        Reminder.ShowTime = TDateTime::Encode(2030, 7, 1, 8, 0);
        C.InsertReminder(Other, Reminder);
        R.AsRecord(Other, QStringLiteral("id"));
    });
    // The code is "internal" and not one of the errors meant for the caller, such as not_found.
    EXPECT_EQ(Call("remind_other").ErrorCode, QStringLiteral("internal"));
    EXPECT_EQ(RowOf(Kept), QStringLiteral("%1 %2 2 Pack").arg(Event).arg(Ms(At)));
}
