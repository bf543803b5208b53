// The item list exports on the program database: delimited text of a view,
// the contact cards with their pictures and escaping, the to-do tree table,
// the event table and the calendar pages' placed boxes.
#include "core/db/DB.h"
#include "core/items/Contact.h"
#include "core/items/ModuleViews.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/View.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/settings/Languages.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/Picture.h"
#include "core/utils/Status.h"
#include "exchange/import/ListExport.h"
#include "testing/TestSupport.h"
#include "testing/OutsideJudge.h"
#include "testing/ZoneScope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Adds the day part and the time part into one moment, so LEAt(2026, 4, 20) is midnight and
// LEAt(2026, 4, 20, 9) is nine o'clock the same day. Value() needs a date and time that can be
// encoded, so pass real calendar values.
TDateTime LEAt(int Year, int Month, int Day, int Hour = 0, int Minute = 0) {
    return TDateTime::EncodeDate(Year, Month, Day).Value() + TDateTime::EncodeTime(Hour, Minute, 0, 0).Value();
}

// Languages and format settings are shared by the whole program, and the exports read them for
// captions, separators, hours and month names. The fixture pins both to English and en-US before a
// test and puts them back afterwards, so a test may change the formats freely in its body.
class ListExportTest : public vexatest::ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        ClearLanguages();
        const int english = AddLanguageFile(qEnvironmentVariable("VEXA_SOURCE_DIR") +
                                            QStringLiteral("/core/resources/Languages/English.lng"));
        ASSERT_TRUE(english >= 0 && SetLanguage(english)) << "VEXA_SOURCE_DIR names the source tree";
        // The old settings are kept before they are replaced. The shared pointer holds that object
        // alive while another one is in force, and TearDown copies it back.
        FOldFormats = FormatSettings();
        SetFormatSettings(TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
    }
    void TearDown() override {
        SetFormatSettings(*FOldFormats);
        // The week page test writes this setting, and without the reset its last value would reach
        // the tests that run later.
        Settings::Tasks::WeekViewDays.Reset();
        ClearLanguages();
        ClearLangTexts();
        ItemDBTest::TearDown();
    }
    // Replaces whatever columns the view starts with. The pairs are added in the given order, each
    // as a visible field with its id and caption, so an export sees just these columns.
    static void Columns(TView& View, const std::vector<std::pair<qint32, QString>>& Columns) {
        View.Fields().Clear();
        for (const auto& [id, caption] : Columns) {
            TField* f = View.Fields().AddNew();
            f->SetidField(id);
            f->SetName(caption);
            f->SetVisible(true);
        }
    }
    // A file that can't be opened reads as empty, so an export that wrote nothing shows up as a
    // failed comparison of contents.
    static QByteArray Read(const QString& FileName) {
        QFile f(FileName);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Drops the three bytes of the UTF-8 mark without looking at them, so positions count from the
    // first character of the page. It suits UTF-8 files; the rich text test, which also gets
    // UTF-16, works on the bytes from Read.
    static QString Page(const QString& FileName) { return QString::fromUtf8(Read(FileName).mid(3)); }

    // Page numbers and dates are read in a fixed zone and the en-US formats.
    vexatest::TZoneScope FZone{"Europe/Berlin"};
    std::shared_ptr<const TFormatSettings> FOldFormats;
    // Each test has its own folder, so a listing of it, such as the search for img*.jpg, finds
    // what that test's exports have written.
    vexatest::TempFolder Folder;
};

// Writes the same five contacts twice, first with a header and en-US formats, then without one and
// with German formats. The rows must come out in the order the contacts were added.
TEST_F(ListExportTest, delimitedTextQuotesSeparatorsBreaksAndQuotesAndNoLineEndsWithTheSeparator) {
    TContactView view(*DB, false, false);
    // The notes keep their line breaks; the name fields are single lines.
    Columns(view, {{2, QStringLiteral("Last")}, {99, QStringLiteral("Notes")}});
    // First goes into field 2 and Last into field 99; Line is the whole row expected from them
    // without its line end.
    struct Case {
        QString First, Last, Line;
    };
    // A value with the separator, a line break or a quote is wrapped in quotes, and quotes inside
    // it are doubled: Say "hi" becomes "Say ""hi""". An empty value leaves just its separator, and
    // markup and characters beyond 16 bits pass unchanged.
    const std::vector<Case> cases = {
        {QStringLiteral("Ann, Jr."), QStringLiteral("Lee"), QStringLiteral("\"Ann, Jr.\",Lee")},
        {QStringLiteral("X"), QStringLiteral("Two\r\nlines"), QStringLiteral("X,\"Two\r\nlines\"")},
        {QStringLiteral("Say \"hi\""), QStringLiteral("Y"), QStringLiteral("\"Say \"\"hi\"\"\",Y")},
        {QString(), QStringLiteral("Empty"), QStringLiteral(",Empty")},
        {QStringLiteral("<b>&amp;😀"), QStringLiteral("Z"), QStringLiteral("<b>&amp;😀,Z")},
    };
    for (const Case& c : cases) {
        TContact* contact = view.Contacts().AddNew();
        contact->SetFieldByID(2, c.First);
        contact->SetFieldByID(99, c.Last);
    }
    const QString file = Folder.File(QStringLiteral("contacts.csv"));
    // The answer counts contacts, so the header row is not in the 5. The last argument, false
    // here, leaves the header in.
    EXPECT_EQ(ExportViewCSV(view, view.Contacts(), file, false), int(cases.size()));
    const QByteArray data = Read(file);
    ASSERT_TRUE(data.startsWith("\xEF\xBB\xBF"));
    // A contact column is captioned by its field's name, which the import maps back.
    QString expected = GetLangStr(252) + QStringLiteral(",") + GetLangStr(226) + QStringLiteral("\r\n");
    for (const Case& c : cases) expected += c.Line + QStringLiteral("\r\n");
    EXPECT_EQ(data.mid(3).toStdString(), expected.toStdString());
    // Without the header, and with a comma as decimal separator the list
    // separator is ";" (and a comma needs no quotes).
    SetFormatSettings(TFormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany)));
    // The same file is written again, and with true as the last argument its text starts at the
    // first contact. "Ann, Jr." now stands bare, while the value with a line break still needs its
    // quotes.
    EXPECT_EQ(ExportViewCSV(view, view.Contacts(), file, true), int(cases.size()));
    EXPECT_TRUE(QString::fromUtf8(Read(file).mid(3)).startsWith(QStringLiteral("Ann, Jr.;Lee\r\nX;\"Two\r\nlines\"\r\n"))) << Read(file).toStdString();
}

TEST_F(ListExportTest, valuesAreEscapedAndOnlySafeLinkTargetsBecomeLinks) {
    struct Case {
        QString Value, Html;
    };
    // Web and mail addresses become links, the latter with mailto: put before the target. The
    // ampersand is escaped both in the target and in the shown text. The javascript: value stays
    // plain text with no anchor around it.
    const std::vector<Case> cases = {
        {QStringLiteral("<script>alert(1)</script>"), QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")},
        {QStringLiteral("a < b & c"), QStringLiteral("a &lt; b &amp; c")},
        {QStringLiteral("https://example.org/?a=1&b=2"),
         QStringLiteral("<a href=\"https://example.org/?a=1&amp;b=2\">https://example.org/?a=1&amp;b=2</a>")},
        {QStringLiteral("ann@example.org"), QStringLiteral("<a href=\"mailto:ann@example.org\">ann@example.org</a>")},
        {QStringLiteral("javascript:alert(1)"), QStringLiteral("javascript:alert(1)")},
    };
    for (const Case& c : cases) EXPECT_EQ(HTMLLinkValue(c.Value), c.Html) << c.Value.toStdString();
    // Rich text is allowed its own markup, so it can't simply be escaped as a whole like the
    // values above; this checks that a script tag does not come through as a tag.
    EXPECT_EQ(HTMLRichText(QStringLiteral("<b>bold</b><script>x</script>")).contains(QStringLiteral("<script>")), false);
}

// Needs both sections on one page, because the row counts depend on where the groups end and the
// contacts begin. Three groups at two to a row make two rows, and two contacts fill one.
TEST_F(ListExportTest, contactCardsTwoToARowWithGroupsFirstAndAPNGPictureWrittenAsJPEGOnACopy) {
    TContactView view(*DB, false, false);
    Columns(view, {{1, QStringLiteral("First")}, {98, QStringLiteral("Picture")}, {21, QStringLiteral("Company")}});
    TGroupView groups(*DB);
    Columns(groups, {{80, QStringLiteral("Name")}});
    for (const char* name : {"G1", "G2", "G3"}) groups.Groups().AddNew()->SetFieldByID(80, QString::fromLatin1(name));
    TContact* ann = view.Contacts().AddNew();
    ann->SetFieldByID(1, QStringLiteral("Ann"));
    ann->SetFieldByID(21, QStringLiteral("<script>x</script>"));
    // The uneven size of 4 by 3 shows up in the img tag below, so swapped width and height would
    // be noticed.
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::red);
    TPicture picture;
    picture.SetImage(image);
    ann->SetPicture(&picture);
    // Taken before the export and compared after it: the page gets a JPEG file, but the contact
    // must keep its picture in the format it had.
    const QByteArray formatBefore = ann->GetPicture()->Format();
    view.Contacts().AddNew()->SetFieldByID(1, QStringLiteral("Bob"));
    const QString file = Folder.File(QStringLiteral("cards.htm"));
    // The answer 2 is the number of contacts; the three groups are not counted.
    EXPECT_EQ(ExportContactsHTML(view, &groups, file), 2);
    const QString page = Page(file);
    // Three groups: two rows, the second with one card; then "</tr>" and the
    // contacts' row of two cards.
    const qsizetype groupsEnd = page.indexOf(QStringLiteral("</tr>\r\n<tr>"), page.indexOf(QStringLiteral("G3")));
    ASSERT_GT(groupsEnd, 0);
    EXPECT_EQ(page.left(groupsEnd).count(QStringLiteral("<tr>\r\n")), 2);
    EXPECT_EQ(page.mid(groupsEnd).count(QStringLiteral("<td width=50%>")), 2);
    EXPECT_FALSE(page.contains(QStringLiteral("<script>")));
    EXPECT_TRUE(page.contains(QStringLiteral("&lt;script&gt;x&lt;/script&gt;")));
    // The picture's file name is not known beforehand, so it is found by pattern in the folder and
    // then looked for in the img tag.
    const QStringList jpegs = QDir(Folder.Path()).entryList({QStringLiteral("img*.jpg")});
    ASSERT_EQ(jpegs.size(), 1);
    EXPECT_TRUE(page.contains(QStringLiteral("<img src=%1 width=4 height=3>").arg(jpegs[0])));
    // FF D8 are the bytes a JPEG file begins with, so the content is checked and not just the
    // extension.
    EXPECT_TRUE(Read(Folder.File(jpegs[0])).startsWith("\xFF\xD8"));
    EXPECT_EQ(ann->GetPicture()->Format(), formatBefore);
    EXPECT_EQ(ann->GetPicture()->Image().pixelColor(0, 0), QColor(Qt::red));
}

// Builds a family of three levels, a lone open to-do and a completed one without children, then
// checks which rows appear, their order, the line between families and the strike-through.
TEST_F(ListExportTest, toDoTreeTableWritesFamiliesInOrderIndentsTitlesAndStrikesCompletedOnes) {
    TToDoView view(*DB, 3);
    view.SetViewMode(1);
    view.SetHideCompleted(true);
    Columns(view, {{306, QStringLiteral("Title")}, {307, QStringLiteral("Done")}});
    TToDoList& list = view.ToDos();
    TToDo* parent = list.AddNew();
    parent->SetTitle(QStringLiteral("Parent"));
    parent->SetCompletion(100);
    TToDo* child = list.AddNew();
    child->SetTitle(QStringLiteral("Child"));
    child->SetidParent(parent->idItem());
    TToDo* grandchild = list.AddNew();
    grandchild->SetTitle(QStringLiteral("Grandchild"));
    grandchild->SetidParent(child->idItem());
    TToDo* other = list.AddNew();
    other->SetTitle(QStringLiteral("Other"));
    TToDo* doneLeaf = list.AddNew();
    doneLeaf->SetTitle(QStringLiteral("DoneLeaf"));
    doneLeaf->SetCompletion(100);
    list.Store(false);
    // Stored completion of a parent follows its children; the view shows it done.
    parent->SetCompletion(100);
    child->SetCompletion(50);
    grandchild->SetCompletion(50);
    doneLeaf->SetCompletion(100);
    // The values are checked before the export because the expectations below rest on them: 100
    // gives the struck row, 50 the plain ones.
    ASSERT_EQ(parent->Completion(), 100);
    ASSERT_EQ(grandchild->Completion(), 50);
    const QString file = Folder.File(QStringLiteral("todos.htm"));
    // Five to-dos exist and four are written. DoneLeaf is completed and hidden, while Parent, also
    // at 100, stays because open to-dos hang below it.
    EXPECT_EQ(ExportToDosHTML(view, file), 4);
    const QString page = Page(file);
    const qsizetype p = page.indexOf(QStringLiteral("<b>Parent</b>")), c = page.indexOf(QStringLiteral("<b>Child</b>")),
                    g = page.indexOf(QStringLiteral("<b>Grandchild</b>")), o = page.indexOf(QStringLiteral("<b>Other</b>"));
    // The order is asserted first, since the slices between these positions would mean nothing if
    // a title were missing and its position were -1.
    ASSERT_TRUE(p > 0 && c > p && g > c && o > g);
    EXPECT_FALSE(page.contains(QStringLiteral("DoneLeaf")));
    const QString line = QStringLiteral("<tr><td height=1 colspan=15 bgcolor=#000000></td></tr>");
    // One black line after the whole family, none inside it.
    EXPECT_FALSE(page.mid(p, g - p).contains(line));
    EXPECT_TRUE(page.mid(g, o - g).contains(line));
    EXPECT_TRUE(page.contains(QStringLiteral("<font color=#808080><strike><b>Parent</b>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<font color=#808080><strike>100%</strike></font>")));
    EXPECT_FALSE(page.contains(QStringLiteral("<strike><b>Child")));
    // Title widths: level 0 100 %, level 2 88 %; the family shares H = 100 div 3.
    EXPECT_TRUE(page.contains(QStringLiteral("width=88% border=0 height=33%")));
    // Other is a family of one, so it keeps the full width and the full height; Parent, equally
    // wide, has a height of 33 %.
    EXPECT_TRUE(page.contains(QStringLiteral("width=100% border=0 height=100%")));
}

TEST_F(ListExportTest, eventTableHasTheCaptionOfEveryVisibleColumn) {
    TTaskView view(*DB);
    Columns(view, {{206, QStringLiteral("Title")}, {219, QStringLiteral("Tags")}});
    TTask* event = view.Tasks().AddNew();
    event->SetTitle(QStringLiteral("Meeting & <lunch>"));
    event->SetStartTime(LEAt(2026, 4, 20, 9));
    event->SetEndTime(LEAt(2026, 4, 20, 10));
    const QString file = Folder.File(QStringLiteral("events.htm"));
    // Mode 4 writes the table, and the first and last day are the same because the range includes
    // its last day.
    EXPECT_EQ(ExportCalendarHTML(view, LEAt(2026, 4, 20), LEAt(2026, 4, 20), file, 4, true), 1);
    const QString page = Page(file);
    EXPECT_TRUE(page.contains(QStringLiteral("<th>Tags</th>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<th>Title</th>")));
    EXPECT_TRUE(page.startsWith(QStringLiteral("<!DOCTYPE html>\r\n<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">")));
    EXPECT_TRUE(page.trimmed().endsWith(QStringLiteral("</table></body></html>")));
}

// Position and width of one event box, in the units written in the page's markup.
struct TLEBox {
    int Top, Left, Width;
};

// Reads the event boxes back from the markup in page order. The pattern repeats the export's exact
// attribute order, so a change there yields an empty list; callers assert the size before they
// index it.
std::vector<TLEBox> LEBoxes(const QString& Page) {
    std::vector<TLEBox> boxes;
    static const QRegularExpression re(
        QStringLiteral("position:absolute;top:(\\d+);left:(\\d+);z-index:5\"><table border=0 cellspacing=1 "
                       "cellpadding=\\d width=(\\d+)"));
    for (auto m = re.globalMatch(Page); m.hasNext();) {
        const auto match = m.next();
        boxes.push_back({match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()});
    }
    return boxes;
}

// The first half puts an event at the same hour on three days, so the tops differ by the page
// alone: 136, 136 + 891 = 1027 and 1027 + 891 = 1918.
TEST_F(ListExportTest, dayPagesCarryThePageOffsetAndPlaceOverlappingEventsSideBySide) {
    TTaskView view(*DB);
    auto add = [&](int Day, int From, int To) {
        TTask* t = view.Tasks().AddNew();
        t->SetTitle(QStringLiteral("E%1").arg(Day));
        t->SetStartTime(LEAt(2026, 4, Day, From));
        t->SetEndTime(LEAt(2026, 4, Day, To));
    };
    add(20, 7, 8);
    add(21, 7, 8);
    add(22, 7, 8);
    const QString file = Folder.File(QStringLiteral("days.htm"));
    EXPECT_EQ(ExportCalendarHTML(view, LEAt(2026, 4, 20), LEAt(2026, 4, 22), file, 0, true), 3);
    std::vector<TLEBox> boxes = LEBoxes(Page(file));
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].Top, 136);
    EXPECT_EQ(boxes[1].Top, 1027);
    EXPECT_EQ(boxes[2].Top, 1918);
    // Two overlapping events: columns of 648 div 2.
    TTaskView two(*DB);
    for (int k = 0; k < 2; ++k) {
        TTask* t = two.Tasks().AddNew();
        t->SetTitle(QStringLiteral("O%1").arg(k));
        t->SetStartTime(LEAt(2026, 4, 20, 9));
        t->SetEndTime(LEAt(2026, 4, 20, 10));
    }
    EXPECT_EQ(ExportCalendarHTML(two, LEAt(2026, 4, 20), LEAt(2026, 4, 20), file, 0, true), 2);
    boxes = LEBoxes(Page(file));
    ASSERT_EQ(boxes.size(), 2u);
    // Each column is 648 div 2 = 324 wide. The first starts at 59, the second at 59 + 324 = 383,
    // and a box is 3 narrower than its column: 321.
    EXPECT_EQ(boxes[0].Left, 59);
    EXPECT_EQ(boxes[0].Width, 321);
    EXPECT_EQ(boxes[1].Left, 383);
    // Seven o'clock lies at 136 and each half hour adds 31, so nine o'clock is four steps further
    // down, at 260.
    EXPECT_EQ(boxes[0].Top, 136 + 31 * 4);
}

TEST_F(ListExportTest, weekPagesDivideByTheWeekLengthAndReadABadLengthAsSeven) {
    TTaskView view(*DB);
    TTask* t = view.Tasks().AddNew();
    t->SetTitle(QStringLiteral("Third day"));
    t->SetStartTime(LEAt(2026, 4, 22, 9));
    t->SetEndTime(LEAt(2026, 4, 22, 10));
    const QString file = Folder.File(QStringLiteral("week.htm"));
    Settings::Tasks::WeekViewDays = 5;
    EXPECT_EQ(ExportCalendarHTML(view, LEAt(2026, 4, 20), LEAt(2026, 4, 24), file, 1, true), 1);
    std::vector<TLEBox> boxes = LEBoxes(Page(file));
    ASSERT_EQ(boxes.size(), 1u);
    // With five days a day is 179 wide, so the third starts at 2 * 179 + 59 = 417. Its box is 1
    // narrower, 178, and the heading cell 2 narrower, 177.
    EXPECT_EQ(boxes[0].Left, 417);
    EXPECT_EQ(boxes[0].Width, 178);
    EXPECT_TRUE(Page(file).contains(QStringLiteral("<td bgcolor=#ffffff width=177 align=center height=20>")));
    // Zero can't be divided by, and a negative or too large length makes no week. All three count
    // as 7, where a day is 128 wide and the third starts at 315.
    for (int bad : {0, -3, 15}) {
        Settings::Tasks::WeekViewDays = bad;
        EXPECT_EQ(ExportWeekViewDays(), 7);
        EXPECT_EQ(ExportCalendarHTML(view, LEAt(2026, 4, 20), LEAt(2026, 4, 26), file, 1, true), 1) << bad;
        boxes = LEBoxes(Page(file));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Left, 128 * 2 + 59) << bad;
    }
}

TEST_F(ListExportTest, monthPagesOnePerMonthWithAllDayEventsFirst) {
    TTaskView view(*DB);
    // The timed event is added first, so the order on the page can't come from the order in which
    // the events were added.
    TTask* timed = view.Tasks().AddNew();
    timed->SetTitle(QStringLiteral("Early"));
    timed->SetStartTime(LEAt(2026, 4, 20, 6));
    timed->SetEndTime(LEAt(2026, 4, 20, 7));
    TTask* allDay = view.Tasks().AddNew();
    allDay->SetTitle(QStringLiteral("Holiday"));
    // An all-day event of one day ends at midnight of the next day.
    allDay->SetStartTime(LEAt(2026, 4, 20));
    allDay->SetEndTime(LEAt(2026, 4, 21));
    allDay->SetAllDay(true);
    const QString file = Folder.File(QStringLiteral("month.htm"));
    // The range runs from mid-April to 20 May and so touches two months: two headings, and one
    // page break between them.
    EXPECT_EQ(ExportCalendarHTML(view, LEAt(2026, 4, 15), LEAt(2026, 5, 20), file, 2, true), 2);
    const QString page = Page(file);
    EXPECT_EQ(page.count(QStringLiteral("<h1>&nbsp;")), 2);
    EXPECT_TRUE(page.contains(QStringLiteral("<h1>&nbsp;April 2026</h1>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<h1>&nbsp;May 2026</h1>")));
    EXPECT_EQ(page.count(QStringLiteral("<p class=pagebreak></p>")), 1);
    const qsizetype h = page.indexOf(QStringLiteral("Holiday")), e = page.indexOf(QStringLiteral("Early"));
    // Both must be found before they are compared, because a missing Holiday has position -1 and
    // would pass as being earlier.
    ASSERT_TRUE(h > 0 && e > 0);
    EXPECT_LT(h, e);
}

TEST_F(ListExportTest, coloursHoursAndCutTexts) {
    // The lowest byte of the colour is red, while HTML writes red first. With true each part moves
    // halfway to white: 255 stays FF and 0 becomes 127, which is 7F.
    EXPECT_EQ(ColorToHTML(0x0000FF, true), QStringLiteral("#FF7F7F"));
    EXPECT_EQ(ColorToHTML(0x0000FF, false), QStringLiteral("#ffffff"));
    EXPECT_EQ(ColorToHTML(0x000000, true), QStringLiteral("#7F7F7F"));
    QString ampm;
    // en-US: "h:nn AMPM" style; 13 is 1, 7 the AM text, 12 the PM text.
    const TFormatSettings us = *FormatSettings();
    ASSERT_TRUE(us.ShortTimeFormat.contains(QStringLiteral("AM"), Qt::CaseInsensitive)) << us.ShortTimeFormat.toStdString();
    // The hour is the return value and the smaller text beside it comes back through the pointer,
    // which is why both are checked after a call.
    EXPECT_EQ(HourLabel(13, &ampm), QStringLiteral("1"));
    EXPECT_EQ(ampm, QStringLiteral("00"));
    HourLabel(7, &ampm);
    EXPECT_EQ(ampm, us.TimeAMString);
    HourLabel(12, &ampm);
    EXPECT_EQ(ampm, us.TimePMString);
    // A changed copy, so the en-US values in us stay as they are. Without AM and PM texts the
    // hours run to 24 with two digits, and the text beside them is 00.
    TFormatSettings none = us;
    none.TimeAMString.clear();
    none.TimePMString.clear();
    none.ShortTimeFormat = QStringLiteral("hh:nn");
    SetFormatSettings(none);
    EXPECT_EQ(HourLabel(7, &ampm), QStringLiteral("07"));
    EXPECT_EQ(ampm, QStringLiteral("00"));
    EXPECT_EQ(HourLabel(13, &ampm), QStringLiteral("13"));
    // 120 visible characters inside a bold tag: cut with "...", the tag closed.
    const QString cut = CutHTMLText(QStringLiteral("<b>") + QString(120, u'x') + QStringLiteral("</b>"), 100);
    EXPECT_TRUE(cut.contains(QStringLiteral("...")));
    EXPECT_TRUE(cut.endsWith(QStringLiteral("</b>"))) << cut.toStdString();
    EXPECT_LE(cut.count(u'x'), 100);
    // Exactly N visible characters stay whole; tags do not count.
    EXPECT_EQ(CutHTMLText(QStringLiteral("abcde"), 5), QStringLiteral("abcde"));
    // The three dots count towards the limit: of five places two are left for letters. In the next
    // case the tag characters are free, and the dots follow the closed tag.
    EXPECT_EQ(CutHTMLText(QStringLiteral("abcdef"), 5), QStringLiteral("ab..."));
    EXPECT_EQ(CutHTMLText(QStringLiteral("<i>ab</i>cdef"), 5), QStringLiteral("<i>ab</i>..."));
}

} // namespace

namespace {

TEST_F(ListExportTest, contactsAsRichTextOnlyForExactlyRtfElseUTF16Text) {
    TContactView view(*DB, false, false);
    Columns(view, {{2, QStringLiteral("Last")}, {99, QStringLiteral("Notes")}});
    TContact* ann = view.Contacts().AddNew();
    ann->SetFieldByID(2, QStringLiteral("Lee {x}"));
    ann->SetFieldByID(99, QStringLiteral("one\r\ntwo"));
    const QString rtf = Folder.File(QStringLiteral("c.rtf")), upper = Folder.File(QStringLiteral("c.RTF"));
    EXPECT_EQ(ExportContactsRichText(view, nullptr, rtf), 1);
    // Read into memory before the second export, since on a file system that ignores case both
    // names mean one file.
    const QByteArray rich = Read(rtf);
    EXPECT_TRUE(rich.startsWith("{\\rtf1")) << rich.left(40).toStdString();
    // Braces open and close groups in RTF, so those in a value need a backslash.
    EXPECT_TRUE(rich.contains("Lee \\{x\\}"));
    // A left indent with an equal negative first-line indent makes a hanging paragraph; the order
    // of the two control words does not matter.
    EXPECT_TRUE(rich.contains("\\li240\\fi-240") || rich.contains("\\fi-240\\li240")) << rich.toStdString();
    EXPECT_EQ(ExportContactsRichText(view, nullptr, upper), 1);
    const QByteArray text = Read(upper);
    ASSERT_TRUE(text.startsWith("\xFF\xFE"));
    // Skips the two bytes of the mark and halves the rest, as the length is wanted in 16-bit units
    // and not in bytes.
    const QString plain = QString::fromUtf16(reinterpret_cast<const char16_t*>(text.constData() + 2), (text.size() - 2) / 2);
    EXPECT_TRUE(plain.startsWith(QStringLiteral("Last: Lee {x}\r\nNotes: one\r\ntwo\r\n"))) << plain.toStdString();
}

} // namespace

namespace {

TEST_F(ListExportTest, aCancelledExportAnswersMinusOneAndLeavesTheEarlierFile) {
    TContactView contacts(*DB, false, false);
    Columns(contacts, {{2, QStringLiteral("Last")}});
    contacts.Contacts().AddNew()->SetFieldByID(2, QStringLiteral("Lee"));
    TToDoView todos(*DB, 3);
    Columns(todos, {{306, QStringLiteral("Title")}});
    todos.ToDos().AddNew()->SetTitle(QStringLiteral("Task"));
    TTaskView events(*DB);
    TTask* event = events.Tasks().AddNew();
    event->SetTitle(QStringLiteral("Event"));
    event->SetStartTime(LEAt(2026, 4, 20, 9));
    event->SetEndTime(LEAt(2026, 4, 20, 10));
    const QString file = Folder.File(QStringLiteral("earlier.htm"));
    {
        // The inner block closes the file, so its text is on disk before the exports run.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier");
    }
    ShowStatus(QStringLiteral("Export"), 1, true);
    // The status must be shown first, as the flag is set on this thread's status. It is set before
    // the first export starts, so each of the calls below finds itself cancelled.
    FindStatus(StatusThreadID())->Cancel = true;
    EXPECT_EQ(ExportContactsHTML(contacts, nullptr, file), -1);
    EXPECT_EQ(ExportContactsRichText(contacts, nullptr, file), -1);
    EXPECT_EQ(ExportToDosHTML(todos, file), -1);
    for (int mode : {0, 1, 2, 4})
        EXPECT_EQ(ExportCalendarHTML(events, LEAt(2026, 4, 20), LEAt(2026, 4, 20), file, mode, true), -1) << mode;
    HideStatus();
    // One look after all the exports is enough: if one of them had touched the file, the earlier
    // text would be gone.
    EXPECT_EQ(Read(file), QByteArray("earlier"));
}

} // namespace

namespace {

TEST_F(ListExportTest, thePathColumnOfAToDoComesFromTheListOfAllToDos) {
    TToDoList stored(*DB);
    TToDo* parent = stored.AddNew();
    parent->SetTitle(QStringLiteral("Project"));
    // The parent is stored in the database itself, where the list of all to-dos can find it later
    // although the view never loads it.
    stored.Store(false);
    TToDo* child = stored.AddNew();
    child->SetTitle(QStringLiteral("Step"));
    child->SetidParent(parent->idItem());
    stored.Store(false);
    // The view holds the child alone: its own list knows no ancestor.
    TToDoView view(*DB, 3);
    view.ToDos().Load(QString::number(child->idItem()));
    // Makes sure the parent has not come along with the child, or the path could be built from the
    // view's own list.
    ASSERT_EQ(view.ToDos().Count(), 1);
    Columns(view, {{306, QStringLiteral("Title")}, {398, QStringLiteral("Path")}});
    const QString file = Folder.File(QStringLiteral("todos.csv"));
    EXPECT_EQ(ExportViewCSV(view, view.ToDos(), file, true), 1);
    const QString text = QString::fromUtf8(Read(file).mid(3));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Step,"))) << text.toStdString();
    // The title column holds just Step, so the parent's title can have come from the path column
    // alone.
    EXPECT_TRUE(text.contains(QStringLiteral("Project"))) << text.toStdString();
}

} // namespace

namespace {

TEST_F(ListExportTest, deepToDoTitlesNarrowBySixPercentAPlaceDownToTen) {
    TToDoView view(*DB, 3);
    view.SetViewMode(1);
    Columns(view, {{306, QStringLiteral("Title")}});
    TToDoList& list = view.ToDos();
    qint64 parent = 0;
    // Builds a single chain of 17 to-dos, each the child of the one before; parent is 0 for the
    // first, which stays a root. Level 16 is the first that would fall below the lower bound.
    for (int level = 0; level <= 16; ++level) {
        TToDo* todo = list.AddNew();
        todo->SetTitle(QStringLiteral("L%1").arg(level));
        if (parent) todo->SetidParent(parent);
        list.Store(false);
        parent = todo->idItem();
    }
    const QString file = Folder.File(QStringLiteral("deep.htm"));
    EXPECT_EQ(ExportToDosHTML(view, file), 17);
    const QString page = Page(file);
    // Finds the title, goes back to the nearest table tag before it and reads from there to the
    // percent sign. The 41 is the length of the searched tag text, so the two must change
    // together.
    auto widthOf = [&](const QString& Title) {
        const qsizetype at = page.indexOf(QStringLiteral("<b>%1</b>").arg(Title));
        const qsizetype table = page.lastIndexOf(QStringLiteral("<table cellspacing=1 cellpadding=2 width="), at);
        return page.mid(table + 41, page.indexOf(u'%', table) - table - 41);
    };
    EXPECT_EQ(widthOf(QStringLiteral("L0")), QStringLiteral("100"));
    EXPECT_EQ(widthOf(QStringLiteral("L2")), QStringLiteral("88"));
    // Level 15 reaches 100 - 15 * 6 = 10 by itself, whereas level 16 would be 4 and is held at 10.
    EXPECT_EQ(widthOf(QStringLiteral("L15")), QStringLiteral("10"));
    EXPECT_EQ(widthOf(QStringLiteral("L16")), QStringLiteral("10"));
    // One family: a single black line after its last row.
    EXPECT_EQ(page.count(QStringLiteral("<tr><td height=1 colspan=15 bgcolor=#000000></td></tr>")), 3);
}


// html5lib, the parser of browsers' rules, on each written page: every parse
// error it reports, one per line.
QString HTML5Errors(const QString& FileName) {
    // With strict off the parser collects its errors and goes on, so one run reports them all.
    // Line numbers start at 1, hence the minus one, and each error is printed with up to 80
    // characters before it and 20 after.
    const QString script = QStringLiteral(R"PY(
import sys, html5lib
data = open(sys.argv[1], 'rb').read()
parser = html5lib.HTMLParser(strict=False)
parser.parse(data)
lines = data.decode('utf-8-sig', 'replace').splitlines()
for pos, code, vars in parser.errors:
    line = lines[pos[0] - 1] if 0 < pos[0] <= len(lines) else ''
    print(pos, code, vars, '|', line[max(0, pos[1] - 80):pos[1] + 20])
)PY");
    const vexatest::TJudgeResult r = vexatest::RunPythonJudge(script, {FileName});
    // A parser that could not run must not look like a page without errors, so its failure comes
    // back as text and the caller's comparison with an empty string fails.
    if (!r.Ok()) return QStringLiteral("judge failed: ") + r.Describe();
    return QString::fromUtf8(r.Out).trimmed();
}

// Writes one page of each kind from values full of angle brackets, quotes and ampersands, then
// parses them all at the end. The counts are asserted first, so an empty export can't pass as
// valid.
TEST_F(ListExportTest, everyHTMLExportIsValidHTML5) {
    std::vector<std::pair<QString, QString>> pages;
    {
        TContactView view(*DB, false, false);
        Columns(view, {{1, QStringLiteral("First")}, {21, QStringLiteral("Company & Co")}, {14, QStringLiteral("Web")},
                       {99, QStringLiteral("Notes")}});
        TGroupView groups(*DB);
        Columns(groups, {{80, QStringLiteral("Name")}});
        groups.Groups().AddNew()->SetFieldByID(80, QStringLiteral("G <1>"));
        TContact* ann = view.Contacts().AddNew();
        ann->SetFieldByID(1, QStringLiteral("Ann \"A\""));
        ann->SetFieldByID(21, QStringLiteral("<script>x</script> & Sons"));
        ann->SetFieldByID(14, QStringLiteral("https://example.org/?a=1&b=2"));
        ann->SetFieldByID(99, QStringLiteral("line <one>\nline & two"));
        view.Contacts().AddNew()->SetFieldByID(1, QStringLiteral("Bob"));
        const QString file = Folder.File(QStringLiteral("cards.htm"));
        ASSERT_EQ(ExportContactsHTML(view, &groups, file), 2);
        pages.emplace_back(QStringLiteral("contact cards"), file);
    }
    {
        TToDoView view(*DB, 3);
        view.SetViewMode(1);
        Columns(view, {{302, QStringLiteral("P")}, {306, QStringLiteral("Title")}, {307, QStringLiteral("Done")},
                       {304, QStringLiteral("Start")}, {309, QStringLiteral("A")}, {316, QStringLiteral("R")}});
        TToDo* parent = view.ToDos().AddNew();
        parent->SetTitle(QStringLiteral("Parent & <child>"));
        parent->SetPriority(1);
        parent->SetCompletion(100);
        parent->SetStartTime(LEAt(2026, 4, 20, 9));
        // The child has no start time and no priority, so rows with empty cells are parsed too.
        TToDo* child = view.ToDos().AddNew();
        child->SetTitle(QStringLiteral("Child"));
        child->SetidParent(parent->idItem());
        const QString file = Folder.File(QStringLiteral("todos.htm"));
        ASSERT_EQ(ExportToDosHTML(view, file), 2);
        pages.emplace_back(QStringLiteral("to-do table"), file);
    }
    for (const int mode : {0, 1, 2, 4}) {
        TTaskView view(*DB);
        Columns(view, {{201, QStringLiteral("K")}, {206, QStringLiteral("Title")}, {204, QStringLiteral("Start")},
                       {207, QStringLiteral("Done")}, {211, QStringLiteral("Where")}});
        TTask* event = view.Tasks().AddNew();
        event->SetTitle(QStringLiteral("Meeting & <lunch>"));
        event->SetLocation(QStringLiteral("Room \"1\" & 2"));
        event->SetStartTime(LEAt(2026, 4, 20, 9));
        event->SetEndTime(LEAt(2026, 4, 20, 10));
        TTask* allDay = view.Tasks().AddNew();
        allDay->SetTitle(QStringLiteral("Holiday"));
        allDay->SetStartTime(LEAt(2026, 4, 21));
        allDay->SetEndTime(LEAt(2026, 4, 23));
        allDay->SetAllDay(true);
        // The mode is part of the name, so the four calendar exports keep separate files and the
        // search by base name below does not mix them.
        const QString file = Folder.File(QStringLiteral("calendar%1.htm").arg(mode));
        ASSERT_GE(ExportCalendarHTML(view, LEAt(2026, 4, 20), LEAt(2026, 4, 26), file, mode, true), 1);
        pages.emplace_back(QStringLiteral("calendar mode %1").arg(mode), file);
    }
    for (const auto& [what, file] : pages) {
        // Day pages are written one file per day beside the first.
        QStringList files{file};
        // The pattern also matches the first file itself, which is why names already in the list
        // are skipped.
        for (const QString& other : QDir(QFileInfo(file).path()).entryList({QFileInfo(file).completeBaseName() + QStringLiteral("*.htm")}))
            if (!files.contains(QFileInfo(file).path() + u'/' + other)) files << QFileInfo(file).path() + u'/' + other;
        for (const QString& f : files) EXPECT_EQ(HTML5Errors(f).toStdString(), "") << what.toStdString() << ": " << f.toStdString();
    }
}

} // namespace
