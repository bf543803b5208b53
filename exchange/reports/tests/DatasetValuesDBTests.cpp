/*
 * Checks the values that the report datasets in TReportsDM return when asked by name for to-dos,
 * tasks, contacts and notes. Each test fills a view from the test database, points the data module
 * at it, sets how many rows count, goes to the first row and reads values. Picture values are
 * paths of image files, so TempDir is redirected to a directory of the test's own. Language texts,
 * format settings, the current module and some settings are global state, so what is read depends
 * on them and changes have to be undone.
 */
#include "exchange/reports/ReportsDM.h"
#include "exchange/reports/tests/ReportFonts.h"

#include "core/items/ModuleViews.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/tests/ToDoFixture.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/FormatSettings.h"
#include "ui/shell/ShellState.h"
#include "core/utils/UIValues.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using vexatest::Day;

// Holds one to-do view and one task view over the fixture's database, both attached to a single
// data module for the length of a test. Contact and note views are made in the tests that need
// them.
class DatasetValuesTest : public vexatest::ToDoDBTest {
protected:
    void SetUp() override {
        ToDoDBTest::SetUp();
        SetLangTexts({{2202, QStringLiteral("All days")}, {2203, QStringLiteral("All day")}});
        // The old directory is kept because TempDir is global and outlives the test.
        SavedTemp = TempDir;
        TempDir = Dir.path();
        ToDoView = std::make_unique<TToDoView>(*DB, 3);
        for (int field : {305, 306, 399}) ToDoView->Fields().AddNew()->SetidField(field);
        TaskView = std::make_unique<TTaskView>(*DB);
        DM.FToDoView = ToDoView.get();
        DM.FTaskView = TaskView.get();
    }
    // Order matters: the data module holds raw pointers, so they are cleared before the views go,
    // and the views refer to the database, so they go before the base class tears down.
    void TearDown() override {
        DM.FToDoView = nullptr;
        DM.FTaskView = nullptr;
        ToDoView.reset();
        TaskView.reset();
        TempDir = SavedTemp;
        UIValues::ToDos::DontStrike = false;
        ToDoDBTest::TearDown();
    }
    // Sets the row count again on each call, so to-dos added since the last call are in range,
    // then reads from the first row. With one to-do in the view, that is the one the test is
    // editing.
    QVariant ToDoValue(const QString& Name) {
        DM.ToDos.RangeEndCount = int(ToDoView->ToDos().Count());
        DM.ToDos.First();
        return DM.ToDos.Value(Name);
    }
    QVariant TaskValue(const QString& Name) {
        DM.Tasks.RangeEndCount = int(TaskView->Tasks().Count());
        DM.Tasks.First();
        return DM.Tasks.Value(Name);
    }
    // Cuts the directory off, since it differs from run to run. An empty value stays an empty
    // name, which is how a row without a picture is expected.
    static QString FileName(const QVariant& Value) { return QFileInfo(Value.toString()).fileName(); }

    QTemporaryDir Dir;
    QString SavedTemp;
    TReportsDM DM;
    std::unique_ptr<TToDoView> ToDoView;
    std::unique_ptr<TTaskView> TaskView;
};

TEST_F(DatasetValuesTest, iconsOfPriorityAndCompletion) {
    TToDo* todo = ToDoView->ToDos().AddNew();
    TTask* task = TaskView->Tasks().AddNew();
    struct TCase {
        int Priority, Completion;
        const char *ToDoPriority, *ToDoCompletion, *TaskCompletion, *TaskCompletion2;
    };
    // Priority 0 has no picture. For to-dos, completion 30 and 0 share img023.bmp and only 100
    // differs, while tasks have a separate picture for each of the three under Completion.Img.
    // Completion.Img.2 gives tasks the same two-way choice as to-dos.
    const TCase cases[] = {
        {1, 100, "img0210.bmp", "img024.bmp", "img0228.bmp", "img024.bmp"},
        {-1, 30, "img0211.bmp", "img023.bmp", "img0225.bmp", "img023.bmp"},
        {0, 0, "", "img023.bmp", "img0224.bmp", "img023.bmp"},
    };
    // The same two items are changed in place, so each round also shows that values follow the
    // item's present state.
    for (const TCase& c : cases) {
        todo->SetPriority(c.Priority);
        todo->SetCompletion(c.Completion);
        task->SetPriority(c.Priority);
        task->SetCompletion(c.Completion);
        EXPECT_EQ(FileName(ToDoValue(QStringLiteral("Priority.Img"))), QLatin1String(c.ToDoPriority)) << c.Priority;
        EXPECT_EQ(FileName(TaskValue(QStringLiteral("Priority.Img"))), QLatin1String(c.ToDoPriority)) << c.Priority;
        EXPECT_EQ(FileName(ToDoValue(QStringLiteral("Completion.Img"))), QLatin1String(c.ToDoCompletion));
        EXPECT_EQ(FileName(TaskValue(QStringLiteral("Completion.Img"))), QLatin1String(c.TaskCompletion));
        EXPECT_EQ(FileName(TaskValue(QStringLiteral("Completion.Img.2"))), QLatin1String(c.TaskCompletion2));
    }
}

TEST_F(DatasetValuesTest, eventTimesAndExactOrCaseFreeNames) {
    TTask* task = TaskView->Tasks().AddNew();
    task->SetTitle(QStringLiteral("Holiday"));
    task->SetAllDay(true);
    task->SetStartTime(Day(5, 20));
    // The end is the day after the last one: 20 to 21 May is one day and gives the singular text,
    // 20 to 23 May is three days and gives the plural.
    task->SetEndTime(Day(5, 21));
    EXPECT_EQ(TaskValue(QStringLiteral("TimeStr")).toString(), QStringLiteral("All day"));
    EXPECT_EQ(TaskValue(QStringLiteral("timestr")).toString(), QStringLiteral("All day"));
    task->SetEndTime(Day(5, 23));
    EXPECT_EQ(TaskValue(QStringLiteral("TimeStr")).toString(), QStringLiteral("All days"));
    // Column names only as written; the other names in any case.
    EXPECT_EQ(TaskValue(QStringLiteral("Title")).toString(), QStringLiteral("Holiday"));
    // A name that matches nothing gives an invalid QVariant, which differs from a valid but empty
    // text.
    EXPECT_FALSE(TaskValue(QStringLiteral("title")).isValid());
    EXPECT_EQ(TaskValue(QStringLiteral("TITLEPLAIN")).toString(), QStringLiteral("Holiday"));
    EXPECT_FALSE(TaskValue(QStringLiteral("Private")).isValid());
    EXPECT_FALSE(TaskValue(QStringLiteral("NoSuchField")).isValid());
}

TEST_F(DatasetValuesTest, toDoTextsMarksAndTags) {
    TToDo* todo = ToDoView->ToDos().AddNew();
    todo->SetTitle(QStringLiteral("Pay <rent>"));
    todo->SetText(QStringLiteral("at the bank"));
    EXPECT_EQ(ToDoValue(QStringLiteral("Tags")).toString(), QString());
    EXPECT_EQ(ToDoValue(QStringLiteral("text")).toString(), QStringLiteral("at the bank"));
    EXPECT_FALSE(ToDoValue(QStringLiteral("subject")).isValid());
    struct TCase {
        const char* Name;
        int Completion;
        double Due;
        bool DontStrike;
        bool Strike, Grey, Red;
    };
    // Completion 100 gives grey, and also strikes the text unless DontStrike is set. An open to-do
    // turns red when its due date has passed, and a due value of 0 means no date, so it stays
    // uncoloured.
    const TCase cases[] = {
        {"done", 100, 0, false, true, true, false},
        {"done, not struck", 100, 0, true, false, true, false},
        {"overdue", 0, Day(5, 9).Value(), false, false, false, true},
        {"no end", 0, 0, false, false, false, false},
    };
    for (const TCase& c : cases) {
        todo->SetCompletion(c.Completion);
        todo->SetEndTime(TDateTime(c.Due));
        // A global switch, which TearDown puts back to false.
        UIValues::ToDos::DontStrike = c.DontStrike;
        const QByteArray rtf = ToDoValue(QStringLiteral("FormattedSubjectAndNotes")).toByteArray();
        ASSERT_TRUE(rtf.startsWith("{\\rtf")) << c.Name;
        EXPECT_EQ(rtf.contains("\\strike"), c.Strike) << c.Name;
        // The colours are looked for as RTF colour definitions, so a false row requires that the
        // colour is not defined anywhere in the text.
        EXPECT_EQ(rtf.contains("\\red128\\green128\\blue128"), c.Grey) << c.Name;
        EXPECT_EQ(rtf.contains("\\red255\\green0\\blue0"), c.Red) << c.Name;
        // Only the word inside the angle brackets is searched for, so the check does not depend on
        // how the brackets are written. Together with the next one it shows that title and notes
        // are both in the value.
        EXPECT_TRUE(rtf.contains("rent")) << c.Name;
        EXPECT_TRUE(rtf.contains("bank")) << c.Name;
    }
}

} // namespace

#include "core/items/Contact.h"

#include <QImage>

namespace {

TEST_F(DatasetValuesTest, aContactWithoutPhotoPrintsItsInitialOrAnEmptySquare) {
    // The initial is drawn as text into the picture, so a font has to be registered before the
    // first value is read.
    ASSERT_FALSE(RegisterReportTestFont().isEmpty());
    TContactView contacts(*DB, false, false);
    TContact* contact = contacts.Contacts().AddNew();
    DM.FContView = &contacts;
    DM.Contacts.RangeEndCount = 1;
    struct TCase {
        const char *First, *Last, *Mail;
        bool Letter;
    };
    // An address alone is enough for a letter; with names and address all empty the square stays
    // blank.
    const TCase cases[] = {{"", "", "zed@mail.test", true}, {"", "", "", false}, {"ann", "lee", "", true}};
    for (const TCase& c : cases) {
        contact->SetFieldByID(1, QString::fromLatin1(c.First));
        contact->SetFieldByID(2, QString::fromLatin1(c.Last));
        contact->SetFieldByID(21, QString::fromLatin1(c.Mail));
        DM.Contacts.First();
        // The file name is the same for all three contacts, so the picture is loaded and examined
        // within its own round.
        const QString file = DM.Contacts.Value(QStringLiteral("Picture.Img")).toString();
        EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("img0000.bmp"));
        // A file that cannot be read gives a null image of size 0 x 0, which the size check
        // catches too.
        const QImage image(file);
        ASSERT_EQ(image.size(), QSize(80, 80)) << c.Mail;
        // A letter counts as present as soon as one pixel is darker than grey 100; a mid grey of
        // 128 would not count.
        bool dark = false;
        for (int y = 0; y < 80 && !dark; ++y)
            for (int x = 0; x < 80 && !dark; ++x) dark = qGray(image.pixel(x, y)) < 100;
        EXPECT_EQ(dark, c.Letter) << c.First << c.Last << c.Mail;
    }
    // Field texts are shortened to 1000 characters.
    contact->SetFieldByID(3, QString(1500, QLatin1Char('x')));
    DM.Contacts.First();
    // A number as the name asks for the field with that ID: 1500 characters go in, 1000 come out.
    EXPECT_EQ(DM.Contacts.Value(QStringLiteral("3")).toString().size(), 1000);
    // TearDown does not clear this pointer, so it is cleared here while the local view still
    // exists.
    DM.FContView = nullptr;
}

} // namespace

#include "core/items/Note.h"
#include "core/items/NoteTab.h"

namespace {

TEST_F(DatasetValuesTest, notesGiveTheirTagsAndPagesThePlainTextWhenUnformatted) {
    SetLangTexts({{225, QStringLiteral("Tags")}});
    TNoteList notes(*DB);
    TNote* note = notes.AddNew();
    note->SetTitle(QStringLiteral("Recipes"));
    note->Tabs().AddNew()->SetText(QStringLiteral("Flour and water"));
    note->Tabs().AddNew()->SetText(QStringLiteral("Salt"));
    DM.FNotes = &notes;
    DM.Notes.RangeEndCount = 1;
    DM.Notes.First();
    EXPECT_EQ(DM.Notes.Value(QStringLiteral("Name")).toString(), QStringLiteral("Recipes"));
    EXPECT_EQ(DM.Notes.Value(QStringLiteral("Tags")).toString(), QString());
    QStringList pages;
    // Notes already stands on its row when the pages are walked. Comparing the whole list
    // afterwards checks the number of pages, their order and that no RTF surrounds the text.
    for (DM.NoteTabs.First(); !DM.NoteTabs.Eof(); DM.NoteTabs.Next())
        pages << QString::fromUtf8(DM.NoteTabs.Value(QStringLiteral("FormatedText")).toByteArray());
    EXPECT_EQ(pages, (QStringList{QStringLiteral("Flour and water"), QStringLiteral("Salt")}));
    DM.FNotes = nullptr;
}

// The printouts' time texts: short time format, a bare due date without a
// time, and in the calendar the times as the calendar shows them.
TEST_F(DatasetValuesTest, timeTextsUseTheShortFormatsAndABareDueDatePrintsNoTime) {
    // A copy by value, because the settings behind the pointer are about to be replaced.
    const TFormatSettings saved = *FormatSettings();
    TFormatSettings fs = saved;
    fs.DateSeparator = u'.';
    fs.TimeSeparator = u':';
    // The slash stands for DateSeparator, so 6 March 2019 prints as 06.03.2019. The long time
    // format has seconds, which would show up if it were used by mistake.
    fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    fs.NoYearFormat = QStringLiteral("dd/mm");
    fs.ShortTimeFormat = QStringLiteral("hh:nn");
    fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
    SetFormatSettings(fs);
    const int savedModule = CurrentModule.load();
    const QString dash(QChar(0x2013));
    // A past year, so the year is always printed.
    auto at = [](int d, int h, int n) { return TDateTime::Encode(2019, 3, d, h, n); };

    TTask* task = TaskView->Tasks().AddNew();
    task->SetTitle(QStringLiteral("Meeting"));
    task->SetStartTime(at(4, 8, 0));
    task->SetEndTime(at(4, 8, 30));
    struct TEventCase {
        int Module, ShowTimes;
        QString Text;
    };
    // ShowTimes matters only in module 1: 1 prints the start, 2 the end with its dash, 3 both and
    // 0 nothing. Modules 0 and 2 print both times even with 2 or 0.
    const TEventCase events[] = {
        {0, 2, "08:00" + dash + "08:30"},
        {2, 0, "08:00" + dash + "08:30"},
        {1, 3, "08:00" + dash + "08:30"},
        {1, 1, "08:00"},
        {1, 2, dash + "08:30"},
        {1, 0, ""},
    };
    for (const TEventCase& c : events) {
        // Names the failing case as one number: module 1 with ShowTimes 2 shows as 12.
        SCOPED_TRACE(c.Module * 10 + c.ShowTimes);
        CurrentModule = c.Module;
        Settings::Tasks::ShowTimesType = c.ShowTimes;
        EXPECT_EQ(TaskValue(QStringLiteral("TimeStr")).toString(), c.Text);
    }
    CurrentModule = savedModule;
    Settings::Tasks::ShowTimesType.Reset();

    TToDo* todo = ToDoView->ToDos().AddNew();
    todo->SetTitle(QStringLiteral("Report"));
    struct TToDoCase {
        TDateTime Start, Due;
        QString Text;
    };
    // Midnight counts as no time, so only the date is printed. When start and due fall on one day
    // the date appears once, as in 04.03.2019 09:00–17:00. A missing side drops its dash, and two
    // missing sides give an empty text.
    const TToDoCase todos[] = {
        {TDateTime(0), at(6, 0, 0), "06.03.2019"},
        {TDateTime(0), at(6, 14, 15), "06.03.2019 14:15"},
        {at(4, 0, 0), at(6, 0, 0), "04.03.2019" + dash + "06.03.2019"},
        {at(4, 9, 0), at(4, 17, 0), "04.03.2019 09:00" + dash + "17:00"},
        {at(4, 9, 0), TDateTime(0), "04.03.2019 09:00"},
        {TDateTime(0), TDateTime(0), ""},
    };
    for (const TToDoCase& c : todos) {
        SCOPED_TRACE(c.Text.toStdString());
        todo->SetStartTime(c.Start);
        todo->SetDueDate(c.Due);
        EXPECT_EQ(ToDoValue(QStringLiteral("TimeStr")).toString(), c.Text);
    }
    // The fixture does not restore the format settings, so the test does.
    SetFormatSettings(saved);
}

} // namespace
