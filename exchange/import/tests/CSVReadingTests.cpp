// Reading delimited text files for the CSV import: encodings, the delimiter
// and header detections, quoting, values across lines, blank lines inside
// and outside quotes, empty columns, and dates and times read by format.
#include "core/platform/VexaError.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "exchange/import/CSVReading.h"
#include "testing/TestSupport.h"

#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

#include <memory>

namespace {

using vexatest::S;

// The field names the date and time reading recognises, and a locale whose
// separators the cases rely on, whatever the machine's locale is.
class CSVReadingTest : public ::testing::Test {
protected:
    // Both the format settings and the language texts are shared by the whole program, so they are
    // put in place before each test. The old settings must be fetched before SetFormatSettings
    // replaces them, or TearDown would have nothing to go back to.
    void SetUp() override {
        FOldFormats = FormatSettings();
        SetFormatSettings(TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
        // The tests pass these names as literals, such as "Start date", so a text changed here
        // must be changed in the tests too. Title is a known field as well but not a date or time
        // one, which makes it the counterexample in several tests.
        SetLangTexts({{8553, QStringLiteral("Start date")},
                      {1918, QStringLiteral("Start time")},
                      {931, QStringLiteral("Start")},
                      {8554, QStringLiteral("End date")},
                      {833, QStringLiteral("End time")},
                      {932, QStringLiteral("End")},
                      {934, QStringLiteral("Due date")},
                      {1901, QStringLiteral("Due time")},
                      {935, QStringLiteral("Due")},
                      {1902, QStringLiteral("Title")}});
    }
    // GoogleTest runs this after a failed assertion too, so a test may switch the locale or clear
    // the texts itself without cleaning up. The language texts are cleared rather than restored,
    // while the format settings go back to what SetUp found.
    void TearDown() override {
        ClearLangTexts();
        SetFormatSettings(*FOldFormats);
    }

    // Builds the same settings that SetUp installs, so StrToDateTimeFmt must give equal results
    // with this passed in and with the argument left out.
    static TFormatSettings UsLocale() {
        return TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    }

private:
    // Shared ownership keeps the old settings alive while others are installed.
    std::shared_ptr<const TFormatSettings> FOldFormats;
};

// Reads up to the table's column count rather than the row's own width, so a short row is padded
// with empty strings: the row "a" in a table of three columns gives "a", "", "". The row index is
// not checked, so callers assert the number of rows first.
QStringList Values(const TCSVTable& table, size_t row) {
    QStringList out;
    for (qsizetype c = 0; c < table.ColumnCount(); ++c)
        out << table.Rows[row].Value(c);
    return out;
}

// Turns a list into one string, so that a failed comparison prints the whole list. An empty list
// and a list holding one empty string both give an empty string, so a test that must tell them
// apart has to check the size as well.
QString Join(const QStringList& list) {
    return list.join(u'|');
}

// ---- the file's text -------------------------------------------------------

TEST_F(CSVReadingTest, decodesByByteOrderMarkElseUtf8ElseWindows1252) {
    // The euro sign makes this text a sharp test. It is byte 80 in Windows-1252 but U+20AC in
    // Unicode, so a plain Latin-1 reading would get it wrong, and both of its UTF-16 bytes are
    // non-zero, so a swapped byte order shows.
    const QString zoe = QStringLiteral("Zo\u00EB;M\u00FCller\u20AC");
    QByteArray le("\xFF\xFE", 2), be("\xFE\xFF", 2);
    // The bytes are put together by shifting, so the result does not depend on the machine's own
    // byte order. For the euro sign, 20AC, the little endian array gets AC 20 and the big endian
    // one 20 AC.
    for (QChar c : zoe) {
        const char16_t u = c.unicode();
        le.append(char(u & 0xFF)).append(char(u >> 8));
        be.append(char(u >> 8)).append(char(u & 0xFF));
    }
    // A mark decides the encoding first, yet a UTF-8 mark does not force UTF-8: if the bytes after
    // it are not valid UTF-8, they are read as Windows-1252 and the mark is still removed. Without
    // a mark, EB followed by a semicolon is no valid UTF-8 sequence, which leads to the same
    // fallback. UTF-16 with half a character at the end gives no text at all, not a shortened one.
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        QString Text;
    } cases[] = {
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF") + zoe.toUtf8(), zoe},
        {"UTF-16 little endian", le, zoe},
        {"UTF-16 big endian", be, zoe},
        {"UTF-8 without mark", zoe.toUtf8(), zoe},
        {"Windows-1252 accents and euro", QByteArray("Zo\xEB;M\xFCller\x80"), zoe},
        {"UTF-8 mark over Windows-1252 bytes", QByteArray("\xEF\xBB\xBFM\xFCller"),
         QStringLiteral("M\u00FCller")},
        {"UTF-16 of an odd length", le.left(le.size() - 1), QString()},
        {"empty file", QByteArray(), QString()},
        {"a mark alone", QByteArray("\xEF\xBB\xBF"), QString()},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(S(DecodeCSVText(c.Bytes)), S(c.Text)) << c.Name;
}

// CR LF is one break, while a lone CR or LF is a break of its own. So "a\r\r\nb" has two breaks
// with an empty line between them. A break at the very end closes the last line and does not start
// another: "a\n\nb\n" gives three lines, not four.
TEST_F(CSVReadingTest, splitsLinesAtEveryLineBreakKeepingEmptyLines) {
    struct TCase {
        QString Text;
        QStringList Lines;
    } cases[] = {
        {QStringLiteral("a\r\nb\nc\rd"),
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}},
        {QStringLiteral("a\n\nb\n"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {QStringLiteral("a\r\r\nb"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {QStringLiteral("\r\n"), {QString()}},
        {QString(), {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(S(Join(SplitCSVLines(c.Text))), S(Join(c.Lines))) << S(c.Text);
    // The joined comparison above cannot tell no lines from one empty line, so the empty list is
    // checked directly.
    EXPECT_TRUE(SplitCSVLines(QString()).isEmpty());
}

TEST_F(CSVReadingTest, readsFilesAndRefusesMissingAndOversizedOnes) {
    vexatest::TempFolder folder;
    const QString name = folder.File(QStringLiteral("contacts.csv"));
    {
        // The inner block destroys the QFile, which flushes and closes it, before the file is read
        // back by name.
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The accented letters are single Windows-1252 bytes, so this also proves that
        // ReadCSVLines decodes the text before splitting it.
        f.write("Name;City\r\nM\xFCller;K\xF6ln\r\n");
    }
    EXPECT_EQ(S(Join(ReadCSVLines(name))), S(QStringLiteral("Name;City|M\u00FCller;K\u00F6ln")));

    // ADD_FAILURE records the failure without leaving the test, so the size check below still
    // runs. An exception of another type is not caught here and fails the test.
    try {
        ReadCSVText(folder.File(QStringLiteral("missing.csv")));
        ADD_FAILURE() << "a missing file was read";
    } catch (const EFOpenError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("missing.csv"))) << S(e.Message());
    }

    // A sparse file just over the cap: refused before its bytes are read.
    const QString big = folder.File(QStringLiteral("big.csv"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte above the cap is the smallest size that must be refused.
        ASSERT_TRUE(f.resize(MaxCSVFileSize + 1));
    }
    try {
        ReadCSVText(big);
        ADD_FAILURE() << "an oversized file was read";
    } catch (const ECSVFileTooLarge& e) {
        // The message has to name both the limit and the file. The limit is spelled out here, so
        // this literal must be kept in step with MaxCSVFileSize.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("64 MiB"))) << S(e.Message());
        EXPECT_TRUE(e.Message().contains(QStringLiteral("big.csv"))) << S(e.Message());
    }
}

// ---- detections ------------------------------------------------------------

TEST_F(CSVReadingTest, detectsTheDelimiterCountedOutsideQuotesEquallyInEveryLine) {
    // No case contains this character, so getting it back can only mean that no candidate
    // qualified.
    const QChar fallback = u'#';
    // A candidate qualifies when its count outside quotes is the same, and not zero, in every
    // record; the highest count then wins. In the second case semicolons occur three times per
    // line and commas twice, so the semicolon wins. Records matter, not lines: a;"b and c,d";e
    // together form one record with two semicolons, the same as f;g;h, and the comma within the
    // quotes is ignored.
    struct TCase {
        const char* Name;
        QStringList Lines;
        QChar Expected;
    } cases[] = {
        {"two semicolons in every line", {QStringLiteral("a;b;c"), QStringLiteral("d;e;f")}, u';'},
        {"more semicolons than commas", {QStringLiteral("a,b,c;d;e;f"), QStringLiteral("g;h;i;j,k,l")}, u';'},
        {"counts differ for every candidate", {QStringLiteral("a;b"), QStringLiteral("c,d,e")}, fallback},
        {"a blank line does not count",
         {QStringLiteral("a;b;c"), QString(), QStringLiteral("d;e;f"), QString()},
         u';'},
        {"commas inside quotes do not count",
         {QStringLiteral("\"a,b,c\";d"), QStringLiteral("\"e,f,g\";h")},
         u';'},
        {"a quoted value over several lines is one record",
         {QStringLiteral("a;\"b"), QStringLiteral("c,d\";e"), QStringLiteral("f;g;h")},
         u';'},
        {"a blank line inside a quoted value stays in its record",
         {QStringLiteral("a;\"b"), QString(), QStringLiteral("c\";e"), QStringLiteral("f;g;h")},
         u';'},
        {"doubled quotes toggle twice",
         {QStringLiteral("\"say \"\"x,y\"\"\";b"), QStringLiteral("\"z\";c")},
         u';'},
        {"a tie goes to the earlier candidate", {QStringLiteral("a,b;c"), QStringLiteral("d,e;f")}, u','},
        {"tab", {QStringLiteral("a\tb\tc"), QStringLiteral("d\te\tf")}, u'\t'},
        {"blank", {QStringLiteral("a b"), QStringLiteral("c d")}, u' '},
        {"backslash", {QStringLiteral("a\\b"), QStringLiteral("c\\d")}, u'\\'},
        {"a candidate absent everywhere does not qualify",
         {QStringLiteral("ab"), QStringLiteral("cd")},
         fallback},
        {"no lines", {}, fallback},
        {"only empty lines", {QString(), QString()}, fallback},
        {"one line", {QStringLiteral("a|b|c")}, u'|'},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(DetectDelimiter(c.Lines, fallback), c.Expected) << c.Name;
}

TEST_F(CSVReadingTest, fallsBackToTheLocaleListSeparator) {
    // Neither character has an equal count in both lines: semicolons come to 1 and 0, commas to 0
    // and 2. The result therefore rests on the fallback alone.
    const QStringList lines = {QStringLiteral("a;b"), QStringLiteral("c,d,e")};
    EXPECT_EQ(DetectDelimiter(lines), QChar(u','));
    // The list separator is looked up when the detection runs, not remembered from before, so the
    // same lines now give another answer.
    SetFormatSettings(TFormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany)));
    EXPECT_EQ(LocaleListSeparator(), QChar(u';'));
    EXPECT_EQ(DetectDelimiter(lines), QChar(u';'));
}

TEST_F(CSVReadingTest, detectsAHeaderRowByAnyFieldNameIgnoringCase) {
    const QStringList fields = {QStringLiteral("Start date"), QStringLiteral("Title")};
    // The first line that is not empty is split with the given delimiter and quoting, and one
    // whole value equal to a field name is enough. Searching the raw line for the name would
    // wrongly accept "Titles;x" and the quoted value "Title;x".
    struct TCase {
        const char* Name;
        QStringList Lines;
        bool Expected;
    } cases[] = {
        {"a field name in another case", {QStringLiteral("x;TITLE"), QStringLiteral("1;2")}, true},
        {"a quoted field name", {QStringLiteral("\"Start date\";x")}, true},
        {"a name only as part of a value", {QStringLiteral("Titles;x")}, false},
        {"a quoted delimiter keeps the value whole", {QStringLiteral("\"Title;x\";y")}, false},
        {"only the first line counts", {QStringLiteral("a;b"), QStringLiteral("Title;x")}, false},
        {"a leading empty line is skipped", {QString(), QStringLiteral("Title;x")}, true},
        {"no lines", {}, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(DetectHeaderRow(c.Lines, u';', fields), c.Expected) << c.Name;
}

// ---- rows and columns ------------------------------------------------------

TEST_F(CSVReadingTest, rowsKeepOnlyNonEmptyValues) {
    TCSVRow row;
    row.SetValue(2, QStringLiteral("c"));
    // The count is one past the highest filled column, not the number of values: a single value in
    // column 2 gives 3.
    EXPECT_EQ(row.Count(), 3);
    EXPECT_EQ(S(row.Value(0)), "");
    EXPECT_EQ(S(row.Value(2)), "c");
    // Storing an empty text is ignored. It neither erases a value already there nor, as column 5
    // shows below, widens the row.
    row.SetValue(2, QString());
    EXPECT_EQ(S(row.Value(2)), "c");
    row.SetValue(5, QString());
    EXPECT_EQ(row.Count(), 3);
    // Reading past the end gives an empty text instead of failing; the Values helper relies on
    // this for short rows.
    EXPECT_EQ(S(row.Value(99)), "");
}

TEST_F(CSVReadingTest, parsesQuotingLineBreaksAndEmptyColumns) {
    // Captions also holds the expected number of columns, which is why cases without a header list
    // empty strings. Dropping a column shifts those after it: in "a;;c" the c ends up in column 1,
    // because column 1 is empty in the other row too. A quote that never closes is taken
    // literally, so its opening quote and doubled quotes stay in the value as written, whereas a
    // closed one loses its outer quotes and has doubled ones halved.
    struct TCase {
        const char* Name;
        QStringList Lines;
        bool Header;
        QStringList Captions;
        QList<QStringList> Rows;
    } cases[] = {
        {"plain values, untrimmed",
         {QStringLiteral(" a ; b"), QStringLiteral("c;d")},
         false,
         {QString(), QString()},
         {{QStringLiteral(" a "), QStringLiteral(" b")}, {QStringLiteral("c"), QStringLiteral("d")}}},
        {"the delimiter and doubled quotes inside quotes",
         {QStringLiteral("\"a;b\";\"say \"\"hi\"\"\"")},
         false,
         {QString(), QString()},
         {{QStringLiteral("a;b"), QStringLiteral("say \"hi\"")}}},
        {"a quote inside an unquoted value is kept",
         {QStringLiteral("a\"b;c")},
         false,
         {QString(), QString()},
         {{QStringLiteral("a\"b"), QStringLiteral("c")}}},
        {"a value across lines holds CR LF",
         {QStringLiteral("1;\"line one"), QStringLiteral("line two\";x")},
         false,
         {QString(), QString(), QString()},
         {{QStringLiteral("1"), QStringLiteral("line one\r\nline two"), QStringLiteral("x")}}},
        {"a blank line inside a quoted value is kept",
         {QStringLiteral("1;\"one"), QString(), QStringLiteral("three\""), QStringLiteral("2;x")},
         false,
         {QString(), QString()},
         {{QStringLiteral("1"), QStringLiteral("one\r\n\r\nthree")},
          {QStringLiteral("2"), QStringLiteral("x")}}},
        {"blank lines between rows are dropped",
         {QString(), QStringLiteral("a;b"), QString(), QString(), QStringLiteral("c;d"), QString()},
         false,
         {QString(), QString()},
         {{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c"), QStringLiteral("d")}}},
        {"a delimiter at the end adds no column",
         {QStringLiteral("a;b;"), QStringLiteral("\"c\";d;")},
         false,
         {QString(), QString()},
         {{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c"), QStringLiteral("d")}}},
        {"a column empty in every row disappears",
         {QStringLiteral("a;;c"), QStringLiteral("d;\"\";f")},
         false,
         {QString(), QString()},
         {{QStringLiteral("a"), QStringLiteral("c")}, {QStringLiteral("d"), QStringLiteral("f")}}},
        {"text after a closing quote is dropped up to the delimiter",
         {QStringLiteral("\"ab\"xyz;c"), QStringLiteral("\"de\" tail")},
         false,
         {QString(), QString()},
         {{QStringLiteral("ab"), QStringLiteral("c")}, {QStringLiteral("de"), QString()}}},
        {"two quotes make an empty value",
         {QStringLiteral("\"\";b"), QStringLiteral("a;b")},
         false,
         {QString(), QString()},
         {{QString(), QStringLiteral("b")}, {QStringLiteral("a"), QStringLiteral("b")}}},
        {"an unclosed quote at the end keeps its text as written",
         {QStringLiteral("a;\"open \"\"x"), QStringLiteral("rest")},
         false,
         {QString(), QString()},
         {{QStringLiteral("a"), QStringLiteral("\"open \"\"x\r\nrest")}}},
        {"an unclosed quote on the last line",
         {QStringLiteral("a;b"), QStringLiteral("c;\"d")},
         false,
         {QString(), QString()},
         {{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c"), QStringLiteral("\"d")}}},
        {"rows of any width",
         {QStringLiteral("a"), QStringLiteral("b;c;d")},
         false,
         {QString(), QString(), QString()},
         {{QStringLiteral("a"), QString(), QString()},
          {QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}}},
        {"the first row gives the captions",
         {QStringLiteral("Name;Mail"), QStringLiteral("Ann;a@x")},
         true,
         {QStringLiteral("Name"), QStringLiteral("Mail")},
         {{QStringLiteral("Ann"), QStringLiteral("a@x")}}},
        {"a captioned column without values goes with its caption",
         {QStringLiteral("Name;Unused;Mail"), QStringLiteral("Ann;;a@x")},
         true,
         {QStringLiteral("Name"), QStringLiteral("Mail")},
         {{QStringLiteral("Ann"), QStringLiteral("a@x")}}},
        {"a header alone leaves no rows and no columns", {QStringLiteral("Name;Mail")}, true, {}, {}},
        {"no lines", {}, false, {}, {}},
    };
    for (const TCase& c : cases) {
        const TCSVTable table = LoadCSV(c.Lines, u';', c.Header);
        EXPECT_EQ(S(Join(table.Captions)), S(Join(c.Captions))) << c.Name;
        // Joined captions look alike for no column and for one without a caption, so the count is
        // compared separately.
        EXPECT_EQ(table.ColumnCount(), c.Captions.size()) << c.Name;
        // This must stop the test, because the loop below uses the same index for the expected
        // rows and a surplus row would read past their end.
        ASSERT_EQ(table.Rows.size(), size_t(c.Rows.size())) << c.Name;
        for (size_t r = 0; r < table.Rows.size(); ++r)
            EXPECT_EQ(S(Values(table, r).join(u'|')), S(c.Rows[qsizetype(r)].join(u'|')))
                << c.Name << " row " << r;
    }
}

TEST_F(CSVReadingTest, parsesWithTheChosenDelimiter) {
    const QStringList lines = {QStringLiteral("a,b;c"), QStringLiteral("d,e;f")};
    // The same line splits differently by delimiter: "a,b;c" becomes "a" and "b;c" with the comma,
    // and "a,b" and "c" with the semicolon.
    EXPECT_EQ(LoadCSV(lines, u',', false).ColumnCount(), 2);
    EXPECT_EQ(S(LoadCSV(lines, u';', false).Rows[1].Value(0)), "d,e");
    const TCSVTable tabs = LoadCSV({QStringLiteral("x\t\"y\tz\"")}, u'\t', false);
    EXPECT_EQ(S(tabs.Rows[0].Value(1)), "y\tz");
}

// The list has 40001 lines: the opening one, then 20000 pairs of a text line and a blank one.
// Since the quote never closes, neither the semicolons nor the blank lines may end the value.
TEST_F(CSVReadingTest, anUnclosedQuoteOverAWholeFileStaysOneValue) {
    QStringList lines = {QStringLiteral("\"start")};
    for (int k = 0; k < 20000; ++k)
        lines << QStringLiteral("line %1;x").arg(k) << QString();
    const TCSVTable table = LoadCSV(lines, u';', false);
    ASSERT_EQ(table.Rows.size(), size_t(1));
    EXPECT_EQ(table.ColumnCount(), 1);
    // The doubled CR LF between the numbered lines is the blank line kept inside the value. Only
    // the start of the text is compared.
    EXPECT_TRUE(table.Rows[0].Value(0).startsWith(QStringLiteral("\"start\r\nline 0;x\r\n\r\nline 1;x")));
}

TEST_F(CSVReadingTest, readsAWindowsExportWithBlankLinesFromFileToGrid) {
    vexatest::TempFolder folder;
    const QString name = folder.File(QStringLiteral("export.csv"));
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // There are blank lines in both roles here: those between the records must vanish, while
        // the one within the quoted note must survive. Splitting therefore has to keep blank lines
        // and leave the decision to the later steps.
        f.write("Name;City;Note\r\n\r\nM\xFCller;K\xF6ln;\"first\r\n\r\nlast\"\r\n\r\nRoss;;\r\n");
    }
    const QStringList lines = ReadCSVLines(name);
    // The note over three lines, a blank one among them, is one record.
    EXPECT_EQ(DetectDelimiter(lines, u'#'), QChar(u';'));

    const TCSVTable table = LoadCSV(lines, u';', true);
    EXPECT_EQ(S(Join(table.Captions)), "Name|City|Note");
    ASSERT_EQ(table.Rows.size(), size_t(2));
    EXPECT_EQ(S(Join(Values(table, 0))), S(QStringLiteral("M\u00FCller|K\u00F6ln|first\r\n\r\nlast")));
    // City and Note are empty in this row but filled in the other one, so both columns stay.
    EXPECT_EQ(S(Join(Values(table, 1))), "Ross||");
}

// ---- dates and times -------------------------------------------------------

TEST_F(CSVReadingTest, knowsTheNineDateAndTimeFieldsOnly) {
    // The date fields are a subset: each of these names answers yes to both questions, and those
    // in the next loop only to the first.
    for (const char* name : {"Start date", "End date", "Due date"}) {
        EXPECT_TRUE(IsDateTimeField(QString::fromUtf8(name))) << name;
        EXPECT_TRUE(IsDateField(QString::fromUtf8(name))) << name;
    }
    for (const char* name : {"Start time", "End time", "Due time", "Start", "End", "Due"}) {
        EXPECT_TRUE(IsDateTimeField(QString::fromUtf8(name))) << name;
        EXPECT_FALSE(IsDateField(QString::fromUtf8(name))) << name;
    }
    // "start date" is refused because the match is case-sensitive here, unlike the header
    // detection.
    for (const char* name : {"Title", "start date", ""})
        EXPECT_FALSE(IsDateTimeField(QString::fromUtf8(name))) << name;
    // A missing language text must not make every uncaptioned column a date.
    ClearLangTexts();
    EXPECT_FALSE(IsDateTimeField(QString()));
    EXPECT_FALSE(IsDateField(QString()));
}

TEST_F(CSVReadingTest, fillsTheCandidateFormatsInOrder) {
    // The order carries meaning, since guessing takes the first format that reads a whole column.
    // A column holding nothing but dates like 1/6/2020 is thus read month first.
    const QStringList dates = {QStringLiteral("M/d/yyyy"), QStringLiteral("d/M/yyyy"),
                               QStringLiteral("yyyy-M-d"), QStringLiteral("M-d-yyyy"),
                               QStringLiteral("d-M-yyyy"), QStringLiteral("d.M.yyyy")};
    QStringList withTimes;
    for (const QString& d : dates)
        withTimes << d + QStringLiteral(" h:mm tt") << d + QStringLiteral(" H:mm");
    for (const QString& d : dates)
        withTimes << QStringLiteral("h:mm tt ") + d << QStringLiteral("H:mm ") + d;
    // Six date forms, two time forms and two orders make 24. Entries 0 to 11 put the date first
    // and 12 to 23 the time; within a half, the 12-hour and 24-hour forms of a date stand side by
    // side.
    ASSERT_EQ(withTimes.size(), 24);
    EXPECT_EQ(S(withTimes[1]), "M/d/yyyy H:mm");
    EXPECT_EQ(S(withTimes[12]), "h:mm tt M/d/yyyy");

    // The stale entry shows that the list is replaced, not added to. For a field that is no date
    // or time, it is emptied.
    QStringList formats = {QStringLiteral("left over")};
    for (const char* name : {"Start date", "End date", "Due date"}) {
        FillDateTimeFormats(QString::fromUtf8(name), formats);
        EXPECT_EQ(S(Join(formats)), S(Join(dates))) << name;
    }
    for (const char* name : {"Start time", "End time", "Due time", "Start", "End", "Due"}) {
        FillDateTimeFormats(QString::fromUtf8(name), formats);
        EXPECT_EQ(S(Join(formats)), S(Join(withTimes))) << name;
    }
    FillDateTimeFormats(QStringLiteral("Title"), formats);
    EXPECT_TRUE(formats.isEmpty());
}

TEST_F(CSVReadingTest, readsValuesByFormat) {
    const TFormatSettings us = UsLocale();
    // A text that cannot be read is reported by this value and not by an exception.
    const double failed = -1;
    auto at = [](int y, int m, int d, int h = 0, int n = 0, int s = 0) {
        return TDateTime::Encode(y, m, d, h, n, s).Value();
    };
    auto time = [](int h, int n) { return TDateTime::EncodeTime(h, n, 0, 0).Value(); };
    // The format decides the order of day and month, so "3/5/2020" is either March 5 or May 3, but
    // it is not strict about the rest. Seconds are read though no format mentions them, and a time
    // alone is accepted by a format with a date, giving just the time part. An impossible part,
    // such as hour 25 or February 30, fails the whole value.
    struct TCase {
        const char* Text;
        const char* Format;
        double Expected;
    } cases[] = {
        {"3/5/2020", "M/d/yyyy", at(2020, 3, 5)},
        {"3/5/2020", "d/M/yyyy", at(2020, 5, 3)},
        {"2020-3-5", "yyyy-M-d", at(2020, 3, 5)},
        {"03-05-2020", "M-d-yyyy", at(2020, 3, 5)},
        {"3-5-2020", "d-M-yyyy", at(2020, 5, 3)},
        {"5.3.2020", "d.M.yyyy", at(2020, 3, 5)},
        {"2/30/2020", "M/d/yyyy", failed},
        {"3/5/2020 2:30 PM", "M/d/yyyy h:mm tt", at(2020, 3, 5, 14, 30)},
        {"3/5/2020 12:15 am", "M/d/yyyy h:mm tt", at(2020, 3, 5, 0, 15)},
        {"5/3/2020 14:30", "d/M/yyyy H:mm", at(2020, 3, 5, 14, 30)},
        {"2020-3-5 9:05", "yyyy-M-d H:mm", at(2020, 3, 5, 9, 5)},
        {"5.3.2020 14:30:15", "d.M.yyyy H:mm", at(2020, 3, 5, 14, 30, 15)},
        {"3-5-2020 25:00", "M-d-yyyy H:mm", failed},
        {"14:30", "M/d/yyyy H:mm", time(14, 30)},
        {"2:30 PM", "M/d/yyyy h:mm tt", time(14, 30)},
        // A time followed by a date reads with no format, time-first ones included.
        {"2:30 PM 3/5/2020", "h:mm tt M/d/yyyy", failed},
        {"14:30 3/5/2020", "H:mm M/d/yyyy", failed},
        {"14:30 5.3.2020", "H:mm d.M.yyyy", failed},
        {"14:30 2020-3-5", "H:mm yyyy-M-d", failed},
        // The lenient reading for date formats only.
        {"05 03 2020", "d.M.yyyy", at(2020, 3, 5)},
        {"05 03 2020 14:30", "d.M.yyyy H:mm", failed},
        {"", "M/d/yyyy", failed},
        {"no date", "M/d/yyyy", failed},
    };
    for (const TCase& c : cases) {
        const QString text = QString::fromUtf8(c.Text), format = QString::fromUtf8(c.Format);
        EXPECT_NEAR(StrToDateTimeFmt(text, format, us).Value(), c.Expected, 1e-7)
            << c.Text << " as " << c.Format;
        // The program's formats are the same locale here.
        EXPECT_NEAR(StrToDateTimeFmt(text, format).Value(), c.Expected, 1e-7) << c.Text << " as " << c.Format;
    }
}

TEST_F(CSVReadingTest, everyTimeFirstCandidateFailsOnATimeBeforeADate) {
    QStringList formats;
    FillDateTimeFormats(QStringLiteral("Start"), formats);
    // The first 12 candidates start with the date and are left out.
    for (qsizetype k = 12; k < formats.size(); ++k) {
        // The value written as its own format describes it.
        QString text = formats[k];
        // The order of the replacements matters. "tt" must come last, because the M of an inserted
        // "PM" would otherwise be turned into a 3. The replacement is case-sensitive, which keeps
        // minutes "mm" apart from month "M". "h:mm tt M/d/yyyy" becomes "2:30 PM 3/5/2020".
        text.replace(QStringLiteral("yyyy"), QStringLiteral("2020"))
            .replace(QStringLiteral("mm"), QStringLiteral("30"))
            .replace(u'h', QStringLiteral("2"))
            .replace(u'H', QStringLiteral("14"))
            .replace(u'M', QStringLiteral("3"))
            .replace(u'd', QStringLiteral("5"))
            .replace(QStringLiteral("tt"), QStringLiteral("PM"));
        EXPECT_EQ(StrToDateTimeFmt(text, formats[k]).Value(), -1) << S(text) << " as " << S(formats[k]);
    }
}

// Due has no value in either row, so LoadCSV drops it and End date is the last column, index 3. In
// the first row, 5/13/2020 can only be month first and 13/5/2020 only day first; the dates in the
// second row fit both orders and decide nothing.
TCSVTable EventTable() {
    return LoadCSV({QStringLiteral("Title;Start date;Start;End date;Due"),
                    QStringLiteral("a;5/13/2020;13/5/2020 14:30;12/31/2020;"),
                    QStringLiteral("b;1/6/2020;1/2/2020 9:00;1/2/2021;")},
                   u';', true);
}

TEST_F(CSVReadingTest, guessesTheFirstFormatThatReadsAColumn) {
    const TCSVTable table = EventTable();
    ASSERT_EQ(S(Join(table.Captions)), "Title|Start date|Start|End date");
    TStringList formats;
    // This format does not suit the column, as 12/31/2020 has no valid month when read day first.
    // It must stay all the same: guessing fills gaps and does not correct a choice already made.
    formats.SetValue(QStringLiteral("End date"), QStringLiteral("d.M.yyyy"));
    GuessDateTimeFormats(table, formats);
    EXPECT_EQ(S(formats.Values(QStringLiteral("Start date"))), "M/d/yyyy");
    // Day 13 rules out the month-first candidates; "h:mm tt" reads a 24-hour time too.
    EXPECT_EQ(S(formats.Values(QStringLiteral("Start"))), "d/M/yyyy h:mm tt");
    // A field that has a format keeps it.
    EXPECT_EQ(S(formats.Values(QStringLiteral("End date"))), "d.M.yyyy");
    // Start date, Start and the preset End date; Title gets no entry.
    EXPECT_EQ(formats.Count(), 3);

    // A column without values, and one no candidate reads, get no format.
    TCSVTable empty;
    // The table is built by hand because LoadCSV would have removed the Due column, which has no
    // values.
    empty.Captions = {QStringLiteral("Due"), QStringLiteral("Start")};
    empty.Rows.resize(2);
    empty.Rows[1].SetValue(1, QStringLiteral("yesterday"));
    TStringList none;
    GuessDateTimeFormats(empty, none);
    EXPECT_EQ(none.Count(), 0);
}

TEST_F(CSVReadingTest, checksFormatsThenValuesBeforeAnImport) {
    TCSVTable table = EventTable();
    TStringList formats;
    GuessDateTimeFormats(table, formats);
    // A text id of 0 means that nothing was found wrong.
    EXPECT_EQ(CheckDateTimeValues(table, formats, TCSVImportKind::Events).TextId, 0);

    TStringList missing = formats;
    // An empty format counts as none, and the check names the field concerned. The change is made
    // to a copy, since the complete list is needed again below.
    missing.SetValue(QStringLiteral("Start"), QString());
    const TDateTimeCheck noFormat = CheckDateTimeValues(table, missing, TCSVImportKind::Events);
    EXPECT_EQ(noFormat.TextId, 936);
    EXPECT_EQ(S(noFormat.FieldName), "Start");

    // The formats were guessed before this value was put in, so End date still has one and the
    // check gets as far as the values. The kind of import then selects the message: 937 for
    // events, 938 for to-dos.
    table.Rows[1].SetValue(3, QStringLiteral("someday"));
    struct TCase {
        TCSVImportKind Kind;
        int TextId;
    } cases[] = {{TCSVImportKind::Events, 937}, {TCSVImportKind::ToDos, 938}};
    for (const TCase& c : cases) {
        const TDateTimeCheck check = CheckDateTimeValues(table, formats, c.Kind);
        EXPECT_EQ(check.TextId, c.TextId);
        EXPECT_EQ(S(check.FieldName), "End date");
    }

    // An empty cell fails an event; a to-do skips blank values.
    TCSVTable gap = LoadCSV(
        {QStringLiteral("Title;Due date"), QStringLiteral("a;2020-1-2"), QStringLiteral("b; ")}, u';', true);
    TStringList due;
    due.SetValue(QStringLiteral("Due date"), QStringLiteral("yyyy-M-d"));
    // The second row holds a single blank, which LoadCSV does not trim away. It is skipped for a
    // to-do but fails as an unreadable value for an event.
    EXPECT_EQ(CheckDateTimeValues(gap, due, TCSVImportKind::ToDos).TextId, 0);
    EXPECT_EQ(CheckDateTimeValues(gap, due, TCSVImportKind::Events).TextId, 937);
    // An empty row has no cell at all in this column, and it must be treated just like the blank
    // one.
    gap.Rows[1] = TCSVRow();
    EXPECT_EQ(CheckDateTimeValues(gap, due, TCSVImportKind::ToDos).TextId, 0);
    EXPECT_EQ(CheckDateTimeValues(gap, due, TCSVImportKind::Events).TextId, 937);
}

} // namespace
