// Files of other programs imported whole: each small file of tests/ics is
// imported into a fresh calendar and the stored events' starts, in UTC,
// must be the occurrences RFC 5545 gives (worked out independently with an
// outside RRULE expander when the files were written).
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/tests/TaskTestFixture.h"
#include "core/utils/DateUtils.h"
#include "core/utils/Status.h"
#include "exchange/import/ICalImport.h"
#include "core/formats/ICalendar.h"
#include "testing/ZoneScope.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

QString CaseFile(const QString& Name) {
    return QString::fromLocal8Bit(qgetenv("VEXA_SOURCE_DIR")) + QStringLiteral("/exchange/import/tests/ics/") + Name;
}

// A stored start as the table writes it: the date of an all-day event, else
// the UTC instant.
QString CaseStartText(TDateTime Start, bool AllDay) {
    if (AllDay) return Start.ToQDate().toString(QStringLiteral("yyyyMMdd"));
    return QDateTime::fromMSecsSinceEpoch(LocalToUTC(Start).ToEpochMSecs(), QTimeZone::utc())
        .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

struct TImportCase {
    const char* File;
    QStringList Starts; // every stored event of the calendar, ascending
    int Skipped = 0;
    int Outside = 0;
    // The import's date range (0: open).
    double From = 0;
    double To = 0;
};

void PrintTo(const TImportCase& Case, std::ostream* Out) {
    *Out << Case.File;
}

class ICalImportCaseTest : public vexatest::TaskDBTest, public ::testing::WithParamInterface<TImportCase> {
protected:
    void SetUp() override {
        // A zone of its own daylight-saving dates, unlike New York's and Sydney's.
        FZone.emplace("Europe/Berlin");
        TaskDBTest::SetUp();
        SetLangTexts({{1012, QStringLiteral("Importing events...")}, {1013, QStringLiteral("Importing to-dos...")}});
        ShowStatus(QStringLiteral("Import"), 1, true);
    }
    void TearDown() override {
        HideStatus();
        TaskDBTest::TearDown();
        FZone.reset();
    }
    QStringList StoredStarts() {
        QStringList result;
        TSQL& q = *DB->PrepareReadSQL(
            QStringLiteral("select StartTime, AllDay from TaskEditView where Calendar=:P0 order by StartTime"));
        q.Params()[0].SetAsInteger(Calendar);
        q.ExecQuery();
        for (; !q.Eof(); q.Next())
            result << CaseStartText(TDateTime(q.Fields(0).AsDateTime()), q.Fields(1).AsInteger() != 0);
        q.Close();
        return result;
    }
    std::optional<vexatest::TZoneScope> FZone;
};

TEST_P(ICalImportCaseTest, storesTheOccurrencesTheFileMeans) {
    const TImportCase& c = GetParam();
    iCal::TCalendar calendar;
    calendar.Load(CaseFile(QString::fromLatin1(c.File)));
    TICalImportTally tally;
    const int count =
        ImportICalEvents(*DB, calendar, TDateTime(c.From), TDateTime(c.To), nullptr, nullptr, Calendar, &tally);
    EXPECT_GE(count, 1);
    EXPECT_EQ(StoredStarts().join(u' ').toStdString(), c.Starts.join(u' ').toStdString());
    EXPECT_EQ(tally.Skipped, c.Skipped) << tally.Reasons.join(u'\n').toStdString();
    EXPECT_EQ(tally.OutsideRange, c.Outside);
}

const double June1 = TDateTime::FromQDate(QDate(2024, 6, 1)).Value();
const double June30 = TDateTime::FromQDate(QDate(2024, 6, 30)).Value();

INSTANTIATE_TEST_SUITE_P(
    Files, ICalImportCaseTest,
    ::testing::Values(
        // EXDATE with TZID and two values, in UTC, and as a DATE of an all-day series.
        TImportCase{"exdate-forms.ics",
                    {"20240610T080000Z", "20240613T080000Z", "20240615T080000Z", "20240616T080000Z",
                     "20240617T080000Z", "20240701", "20240715", "20240722"}},
        // The first date deleted: the series starts at the next one (and
        // keeps New York time across its spring change).
        TImportCase{"exdate-first.ics", {"20240309T140000Z", "20240310T130000Z", "20240311T130000Z"}},
        // A moved occurrence after its series, and one before it with a cancelled one.
        TImportCase{"override-after.ics",
                    {"20240603T090000Z", "20240611T140000Z", "20240617T090000Z", "20240624T090000Z"}},
        TImportCase{"override-before.ics", {"20240603T090000Z", "20240611T140000Z", "20240624T090000Z"}},
        // The first occurrence moved: it shows at its new time, the others stay.
        TImportCase{"override-first.ics",
                    {"20240604T133000Z", "20240610T090000Z", "20240617T090000Z", "20240624T090000Z"}},
        // The 31st over a year: the short months are skipped, also under COUNT.
        TImportCase{"bymonthday31.ics",
                    {"20240131T120000Z", "20240331T120000Z", "20240531T120000Z", "20240731T120000Z",
                     "20240831T120000Z", "20241031T120000Z", "20241231T120000Z"}},
        TImportCase{"bymonthday31-count.ics",
                    {"20240131T120000Z", "20240331T120000Z", "20240531T120000Z", "20240731T120000Z"}},
        // The day of DTSTART alike: from 31 January, and from 29 February yearly.
        TImportCase{"month-end-from-start.ics",
                    {"20240131T120000Z", "20240229", "20240331T120000Z", "20240531T120000Z", "20280229"}},
        // Weekly series that keep 09:00 New York time and 08:00 Sydney time
        // across both of their zone's changes (Berlin changes on other days).
        TImportCase{"newyork-weekly.ics",
                    {"20240301T140000Z", "20240308T140000Z", "20240315T130000Z", "20240322T130000Z",
                     "20240329T130000Z", "20240405T130000Z", "20241018T130000Z", "20241025T130000Z",
                     "20241101T130000Z", "20241108T140000Z"}},
        TImportCase{"sydney-weekly.ics",
                    {"20240328T210000Z", "20240404T210000Z", "20240411T220000Z", "20240418T220000Z",
                     "20240926T220000Z", "20241003T220000Z", "20241010T210000Z"}},
        // Zones named by the file alone: by their rules (New Zealand's) and a fixed +04:00.
        TImportCase{"custom-vtimezone.ics",
                    {"20240301T080000Z", "20240331T210000Z", "20240401T080000Z", "20240407T220000Z",
                     "20240501T080000Z"}},
        // UNTIL before DTSTART: DTSTART is the only occurrence.
        TImportCase{"until-before-start.ics", {"20240610T090000Z"}},
        TImportCase{"rdate.ics", {"20240610T090000Z", "20240612T090000Z", "20240615T100000Z"}},
        // The component with the broken fold is skipped and counted; the next one comes in.
        TImportCase{"malformed-fold.ics", {"20240611T090000Z"}, 1},
        // Events without DTEND are placed by DTSTART (and DURATION) inside
        // the range; the one outside is counted, not dropped silently.
        TImportCase{"no-dtend-range.ics", {"20240610", "20240612T090000Z", "20240613T090000Z"}, 0, 1, June1, June30}));

TEST_F(ICalImportCaseTest, changedOccurrencesOfALaterFileChangeTheStoredSeries) {
    iCal::TCalendar first;
    first.Load(CaseFile(QStringLiteral("override-after.ics")));
    ASSERT_EQ(ImportICalEvents(*DB, first, TDateTime(), TDateTime(), nullptr, nullptr, Calendar), 1);
    iCal::TCalendar later;
    later.Load(CaseFile(QStringLiteral("override-later.ics")));
    EXPECT_EQ(ImportICalEvents(*DB, later, TDateTime(), TDateTime(), nullptr, nullptr, Calendar), 2);
    EXPECT_EQ(StoredStarts().join(u' ').toStdString(), "20240603T090000Z 20240611T140000Z 20240618T100000Z");
    // Neither became an event of its own.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from TaskEditView where idParent is null or idParent=0")), 0);
}

TEST_F(ICalImportCaseTest, changedFirstOccurrenceTakesItsOwnFieldsAndTheSeriesKeepsItsStart) {
    iCal::TCalendar calendar;
    calendar.Load(CaseFile(QStringLiteral("override-first.ics")));
    ASSERT_EQ(ImportICalEvents(*DB, calendar, TDateTime(), TDateTime(), nullptr, nullptr, Calendar), 1);
    TTaskList list(*DB);
    list.LoadCalendar(Calendar);
    ASSERT_EQ(list.Count(), 4);
    std::map<QString, TTask*> byStart;
    for (qsizetype i = 0; i < list.Count(); ++i)
        byStart[CaseStartText(list.Get(i)->StartTime(), false)] = list.Get(i);
    TTask* first = byStart[QStringLiteral("20240604T133000Z")];
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Title(), QStringLiteral("Review (moved)"));
    EXPECT_EQ(first->Location(), QStringLiteral("Room 7"));
    EXPECT_EQ(CaseStartText(first->EndTime(), false), QStringLiteral("20240604T143000Z"));
    EXPECT_EQ(first->Repeating(), 2);
    for (const char* other : {"20240610T090000Z", "20240617T090000Z", "20240624T090000Z"}) {
        TTask* t = byStart[QString::fromLatin1(other)];
        ASSERT_NE(t, nullptr) << other;
        EXPECT_EQ(t->Title(), QStringLiteral("Review")) << other;
        EXPECT_EQ(t->Location(), QStringLiteral("Room 1")) << other;
        EXPECT_EQ(t->Repeating(), 1) << other;
        EXPECT_EQ(t->idParent(), first->idItem()) << other;
    }
    // The rule still starts on the series' own first date.
    first->RepeatInfo().Load();
    EXPECT_EQ(first->RepeatInfo().StartDate().ToQDate(), QDate(2024, 6, 3));
    // Importing the file again changes nothing.
    iCal::TCalendar again;
    again.Load(CaseFile(QStringLiteral("override-first.ics")));
    ImportICalEvents(*DB, again, TDateTime(), TDateTime(), nullptr, nullptr, Calendar);
    EXPECT_EQ(StoredStarts().join(u' ').toStdString(),
              "20240604T133000Z 20240610T090000Z 20240617T090000Z 20240624T090000Z");
}

TEST_F(ICalImportCaseTest, changedFirstOccurrenceOfALaterFileChangesTheStoredSeries) {
    // The file's series and its changed first occurrence, imported one after the other.
    QFile file(CaseFile(QStringLiteral("override-first.ics")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    const qsizetype second = whole.indexOf("BEGIN:VEVENT", whole.indexOf("END:VEVENT"));
    const qsizetype last = whole.indexOf("END:VCALENDAR");
    ASSERT_GT(second, 0);
    const QByteArray head = whole.left(whole.indexOf("BEGIN:VEVENT"));
    iCal::TCalendar series;
    series.LoadFromBytes(whole.left(second) + whole.mid(last));
    ASSERT_EQ(ImportICalEvents(*DB, series, TDateTime(), TDateTime(), nullptr, nullptr, Calendar), 1);
    iCal::TCalendar change;
    change.LoadFromBytes(head + whole.mid(second));
    EXPECT_EQ(ImportICalEvents(*DB, change, TDateTime(), TDateTime(), nullptr, nullptr, Calendar), 1);
    EXPECT_EQ(StoredStarts().join(u' ').toStdString(),
              "20240604T133000Z 20240610T090000Z 20240617T090000Z 20240624T090000Z");
    EXPECT_EQ(Count(QStringLiteral("select count(*) from TaskEditView where Title='Review (moved)' and "
                                   "Location='Room 7' and idParent=idTask and Repeating=2")),
              1);
}

TEST_F(ICalImportCaseTest, brokenFoldIsCountedAsBadLine) {
    iCal::TCalendar calendar;
    calendar.Load(CaseFile(QStringLiteral("malformed-fold.ics")));
    EXPECT_GE(calendar.BadLines, 1);
}

TEST_F(ICalImportCaseTest, completedToDosComeInDone) {
    iCal::TCalendar calendar;
    calendar.Load(CaseFile(QStringLiteral("completed-todo.ics")));
    ASSERT_EQ(ImportICalToDos(*DB, calendar, TDateTime(), TDateTime(), nullptr, nullptr, 0), 3);
    TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select Title, Completion, Completed from ToDoEditView order by Title"));
    q.ExecQuery();
    std::map<QString, std::pair<int, TDateTime>> found;
    for (; !q.Eof(); q.Next())
        found[q.Fields(0).AsUTF8String()] = {q.Fields(1).AsInteger(), TDateTime(q.Fields(2).AsDateTime())};
    q.Close();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[QStringLiteral("Done by stamp")].first, 100);
    EXPECT_EQ(CaseStartText(found[QStringLiteral("Done by stamp")].second, false), QStringLiteral("20240605T120000Z"));
    EXPECT_EQ(found[QStringLiteral("Done by status")].first, 100);
    EXPECT_FALSE(found[QStringLiteral("Done by status")].second.IsEmpty());
    EXPECT_EQ(found[QStringLiteral("Still open")].first, 0);
}

TEST_F(ICalImportCaseTest, multiLineTextKeepsItsLines) {
    iCal::TCalendar calendar;
    calendar.Load(CaseFile(QStringLiteral("multiline-location.ics")));
    ASSERT_EQ(ImportICalEvents(*DB, calendar, TDateTime(), TDateTime(), nullptr, nullptr, Calendar), 1);
    TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select Location from TaskEditView where Calendar=:P0"));
    q.Params()[0].SetAsInteger(Calendar);
    q.ExecQuery();
    ASSERT_FALSE(q.Eof());
    // The item keeps a location on one line: its lines stay apart.
    EXPECT_EQ(q.Fields(0).AsUTF8String(), QStringLiteral("Room 4, Main building, High Street 1"));
    q.Close();
    TTaskList list(*DB);
    list.LoadCalendar(Calendar);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(0)->Text(), QStringLiteral("First line\r\nSecond line"));
}

} // namespace
