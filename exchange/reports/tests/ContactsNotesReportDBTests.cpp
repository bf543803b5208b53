/*
 * Prints contacts, notes, events, to-dos and the Today sheet through TReportsDM and checks where
 * the results land on paper. A typical test fills views on the fixture's database, builds a
 * TfrxReport from them, and turns it into a PDF that TPdfProbe reads back. Positions are compared
 * in report units of 1/96 inch, while the PDF counts in points. Colours and drawn lines are mostly
 * read from the report's prepared pages, so those checks need the report prepared first. Settings,
 * language texts and enabled modules are shared state, which the fixture or the test itself puts
 * back.
 */
#include "exchange/reports/QuickPrintText.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportsDM.h"
#include "exchange/reports/tests/ReportFonts.h"

#include "core/items/Contact.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/Reminder.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/platform/VexaError.h"
#include "core/platform/richtext/RVContent.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/settings/Folders.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/UIValues.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "testing/PdfProbe.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using vexatest::TPdfProbe;

// PDF points per report unit: 72 points and 96 units to the inch give 0.75, so a run at 75 points
// stands at 100 units.
constexpr double PointsPerUnit = 72.0 / 96;
// 3.77953 is 96 / 25.4, the units in a millimetre. An A4 sheet of 210 mm less 10 mm on either side
// leaves 190 mm, about 718.1 units.
const double A4PrintableWidth = 190 * 3.77953;

// Gives a test a database, a known font and a temporary directory of its own. What SetUp changes
// in the shared settings has to be undone in TearDown, or a later test in the same process would
// start from it.
class PrintoutDBTest : public vexatest::ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        // Expected positions depend on text metrics, so a missing test font stops the test here
        // instead of showing up as shifted coordinates later.
        ASSERT_FALSE(RegisterReportTestFont().isEmpty());
        SetLangTexts({{179, QStringLiteral("Me")},
                      {123, QStringLiteral("Notes")},
                      {225, QStringLiteral("Tags")},
                      {848, QStringLiteral("Time|Subject")}});
        // The old value has to be saved before the next line replaces it, because TearDown
        // restores it from SavedTemp.
        SavedTemp = TempDir;
        TempDir = Dir.path();
        // With this on, a column or field without values is still printed. Tests about leaving
        // empty fields out switch it off themselves.
        Settings::Contacts::PrintEmptyFields = true;
    }
    void TearDown() override {
        TempDir = SavedTemp;
        Settings::Contacts::PrintEmptyFields.Reset();
        // SetUp does not touch this setting, but the quick print test of events leaves it changed,
        // so it is reset here for whichever test ran.
        Settings::Tasks::DontStrike.Reset();
        ItemDBTest::TearDown();
    }
    // Lays the report out, exports it and loads the export again; the order matters, since the
    // export writes the prepared pages. The checks are EXPECT because the fatal ASSERT macros
    // cannot be used in a function that returns a value. Callers therefore check PageCount
    // themselves before they read a page. The file name is fixed, so a second call within one test
    // overwrites the first PDF.
    TPdfProbe Prepared(TfrxReport& Report) {
        EXPECT_TRUE(Report.PrepareReport());
        const QString file = Dir.filePath(QStringLiteral("printout.pdf"));
        EXPECT_TRUE(Report.SaveToPdf(file));
        TPdfProbe probe;
        EXPECT_TRUE(probe.Load(file)) << probe.Error().toStdString();
        return probe;
    }
    // Appends the fields in the order given, which is also their index: after Show(view, {1, 3})
    // on a view without fields, Fields()[1] is field 3. Tests rely on this when they name fields
    // by index.
    static void Show(TView& View, std::initializer_list<int> Fields) {
        for (int id : Fields) View.Fields().AddNew()->SetidField(id);
    }
    // Left edge, in report units, of the first run found for the text, or -1 if there is none. A
    // missing text therefore does not fail by itself: two missing texts would even compare as
    // equal, so a comparison needs another check that the text was printed.
    static double X(const TPdfProbe& Probe, const QString& Text, int Page = 0) {
        const auto runs = Probe.Page(Page).Find(Text);
        return runs.empty() ? -1 : runs.front().X / PointsPerUnit;
    }
    // Like X, for the vertical position. Values grow down the page, so "greater" means "further
    // down" in the tests.
    static double Y(const TPdfProbe& Probe, const QString& Text, int Page = 0) {
        const auto runs = Probe.Page(Page).Find(Text);
        return runs.empty() ? -1 : runs.front().Y / PointsPerUnit;
    }

    // Removed with its contents when the fixture object is destroyed, which is after TearDown has
    // pointed TempDir elsewhere.
    QTemporaryDir Dir;
    QString SavedTemp;
};

// --- Contacts ---------------------------------------------------------------

TEST_F(PrintoutDBTest, aContactTableOfSixFieldsHasSixColumnsOfSixteenPerCent) {
    // Six columns of 16 % take 96 % of the width. One column is 0.16 * 718.1 = 114.9 units, so the
    // sixth value has to start about 574.5 units right of the first.
    TContactView contacts(*DB, false, false);
    Show(contacts, {1, 2, 3, 4, 5, 21});
    TContact* c = contacts.Contacts().AddNew();
    const int ids[] = {1, 2, 3, 4, 5, 21};
    // Gives each field a text of its own, v0x to v5x, so that a column can be found by its value.
    for (int k = 0; k < 6; ++k) c->SetFieldByID(ids[k], QStringLiteral("v%1x").arg(k));
    TGroupView groups(*DB);
    TfrxReport report;
    TReportsDM dm;
    dm.ContactsTableReport(report, contacts, &groups, rsStandart);
    const TPdfProbe probe = Prepared(report);
    ASSERT_EQ(probe.PageCount(), 1);
    const double first = X(probe, QStringLiteral("v0x"));
    // X returns -1 for a missing text, and the distances below would mean nothing if measured from
    // that.
    ASSERT_GT(first, 0);
    for (int k = 1; k < 6; ++k)
        EXPECT_NEAR(X(probe, QStringLiteral("v%1x").arg(k)) - first, k * 0.16 * A4PrintableWidth, 1.5) << k;
}

// Covers three kinds of missing input: a field that no contact fills, a view without fields, and
// no groups, once as an empty view and once as a null pointer.
TEST_F(PrintoutDBTest, emptyColumnsNoFieldsAndNoGroupsLeaveOutOnlyWhatIsMissing) {
    // Overrides the value from SetUp; TearDown resets it.
    Settings::Contacts::PrintEmptyFields = false;
    TContactView contacts(*DB, false, false);
    Show(contacts, {1, 3});
    contacts.Fields()[0]->SetName(QStringLiteral("First name"));
    contacts.Fields()[1]->SetName(QStringLiteral("Phone"));
    // Field 3 stays unset for the one contact, which makes its column empty for the whole table.
    contacts.Contacts().AddNew()->SetFieldByID(1, QStringLiteral("Ann"));
    TGroupView groups(*DB);
    {
        TfrxReport report;
        TReportsDM dm;
        dm.ContactsTableReport(report, contacts, &groups, rsStandart);
        const TPdfProbe probe = Prepared(report);
        const QString text = probe.Page(0).AllText();
        EXPECT_TRUE(text.contains(QStringLiteral("Ann")));
        EXPECT_TRUE(text.contains(QStringLiteral("First name")));
        EXPECT_FALSE(text.contains(QStringLiteral("Phone"))) << "a column empty for every contact";
    }
    // Without any visible field: no table, still a page.
    TContactView bare(*DB, false, false);
    // The view does hold a contact, so a printout without the name follows from the missing fields
    // and not from an empty list.
    bare.Contacts().AddNew()->SetFieldByID(1, QStringLiteral("Ann"));
    TfrxReport report;
    TReportsDM dm;
    dm.ContactsTableReport(report, bare, nullptr, rsStandart);
    const TPdfProbe probe = Prepared(report);
    ASSERT_EQ(probe.PageCount(), 1);
    EXPECT_FALSE(probe.Page(0).AllText().contains(QStringLiteral("Ann")));
}

// Three cards are the fewest that show both directions: the second stands beside the first, and
// the third wraps back under it.
TEST_F(PrintoutDBTest, contactCardsStandInTwoColumnsAndSkipEmptyFields) {
    TContactView contacts(*DB, false, false);
    Show(contacts, {1, 2, 3, 21});
    const char* names[][2] = {{"Ann", "Lee"}, {"Bob", "Roe"}, {"Cid", "Poe"}};
    for (const auto& n : names) {
        TContact* c = contacts.Contacts().AddNew();
        c->SetFieldByID(1, QLatin1String(n[0]));
        c->SetFieldByID(2, QLatin1String(n[1]));
        c->SetFieldByID(21, QStringLiteral("%1@mail.test").arg(QString::fromLatin1(n[0]).toLower()));
    }
    // Get counts from 0, so this is the second contact, Bob. He alone has a phone, which lets the
    // test compare a card with that line to cards without it.
    contacts.Contacts().Get(1)->SetFieldByID(3, QStringLiteral("555-0101"));
    TGroupView groups(*DB);
    TfrxReport report;
    TReportsDM dm;
    dm.ContactsCardReport(report, contacts, groups, false, rsStandart);
    const TPdfProbe probe = Prepared(report);
    ASSERT_EQ(probe.PageCount(), 1);
    // Half of the 190 mm is 359.1 units; 5 less gives a card 354.1 wide. With a gap of 10 the
    // second column starts 364.1 units after the first, and two cards plus the gap fill the
    // printable width again.
    const double column = (190 / 2.0) * 3.77953 - 5;
    EXPECT_NEAR(X(probe, QStringLiteral("Bob")) - X(probe, QStringLiteral("Ann")), column + 10, 1.5);
    EXPECT_NEAR(Y(probe, QStringLiteral("Bob")), Y(probe, QStringLiteral("Ann")), 0.5);
    EXPECT_NEAR(X(probe, QStringLiteral("Cid")), X(probe, QStringLiteral("Ann")), 0.5);
    // The mail address is the last line of the first card, so the third card has to begin below
    // the whole card and not just below its name.
    EXPECT_GT(Y(probe, QStringLiteral("Cid")), Y(probe, QStringLiteral("ann@mail.test")));
    // Ann has no phone: her mail takes the first field line, as Cid's does.
    EXPECT_NEAR(Y(probe, QStringLiteral("ann@mail.test")) - Y(probe, QStringLiteral("Ann")),
                Y(probe, QStringLiteral("cid@mail.test")) - Y(probe, QStringLiteral("Cid")), 0.5);
    EXPECT_GT(Y(probe, QStringLiteral("bob@mail.test")), Y(probe, QStringLiteral("555-0101")));
}

// --- Notes ------------------------------------------------------------------

struct TNotesCase {
    // Printed with a failed check, to tell which of the cases broke.
    const char* Name;
    // Both flags go to NotesReport as they are; Pages below is the number of sheets expected for a
    // note with three pages.
    bool LeafsOnPages, QP;
    int Pages;
};

// The third case sets both flags and still expects one sheet: quick print wins over the wish for a
// sheet per note page.
TEST_F(PrintoutDBTest, notePagesTakeASheetEachOnlyOutsideQuickPrint) {
    const TNotesCase cases[] = {{"leafs on pages", true, false, 3}, {"flowing", false, false, 1},
                                {"quick print", true, true, 1}};
    for (const TNotesCase& c : cases) {
        TNoteView view(*DB, false, false);
        TNote* note = view.Notes().AddNew();
        note->SetTitle(QStringLiteral("Recipes"));
        note->SetTags(QStringLiteral("kitchen"));
        for (const char* page : {"Bread", "Soup", "Cake"}) {
            TNoteTab* tab = note->Tabs().AddNew();
            tab->SetName(QLatin1String(page));
            tab->SetText(QStringLiteral("Text of %1").arg(QLatin1String(page)));
        }
        // Turned off so that a page number found below can come from quick print alone and not
        // from the setting.
        Settings::Notes::PrintPageNum = false;
        TfrxReport report;
        TReportsDM dm;
        dm.NotesReport(report, view, false, c.LeafsOnPages, false, c.QP);
        const TPdfProbe probe = Prepared(report);
        ASSERT_EQ(probe.PageCount(), c.Pages) << c.Name;
        QString all;
        // The space keeps the last word of one sheet from joining the first word of the next,
        // which could hide or fake a match.
        for (int p = 0; p < probe.PageCount(); ++p) all += probe.Page(p).AllText() + u' ';
        for (const char* page : {"Text of Bread", "Text of Soup", "Text of Cake"})
            EXPECT_TRUE(all.contains(QLatin1String(page))) << c.Name << ": " << page;
        // Titles, tags and the page number only in quick print.
        EXPECT_EQ(all.contains(QStringLiteral("Recipes")), c.QP) << c.Name;
        EXPECT_EQ(all.contains(QStringLiteral("kitchen")), c.QP) << c.Name;
        // A lone "1" counts as the page number only near the foot of the sheet. Y is compared in
        // points here, without PointsPerUnit: 700 of the roughly 842 points of an A4 page.
        bool number = false;
        for (const auto& run : probe.Page(0).Texts)
            if (run.Text.trimmed() == QLatin1String("1") && run.Y > 700) number = true;
        EXPECT_EQ(number, c.QP) << c.Name;
    }
    // TearDown does not reset this setting, so the test does it.
    Settings::Notes::PrintPageNum.Reset();
}

// --- Quick print ------------------------------------------------------------

TEST(NoteCheckBoxes, sitInTheMiddleOfTheirLinesAlsoInTablesAndOtherPicturesStay) {
    // Builds a picture item whose Tag is the one thing that differs between calls. The
    // expectations below thus show that check boxes are told from other pictures by the tag.
    auto box = [](const char* Tag) {
        TRVItemData item;
        item.Kind = rvikHotspot;
        item.Tag = QLatin1String(Tag);
        item.Picture.ImageIndex = item.Picture.HotImageIndex = 1;
        return item;
    };
    TRVContent content;
    TRVBlockData para;
    para.Para.Items = {box("CHECKED"), box("link")};
    TRVItemData text;
    text.Text = QStringLiteral("milk");
    para.Para.Items.push_back(text);
    content.Body.push_back(para);
    TRVBlockData table;
    // A table of one cell with a check box inside it, so that the function has to go down into
    // cell bodies and not just along the top-level paragraphs.
    table.IsTable = true;
    table.Table = std::make_shared<TRVTableData>();
    table.Table->Rows = table.Table->Cols = 1;
    TRVCellData cell;
    TRVBlockData inner;
    inner.Para.Items = {box("UNCHECKED")};
    cell.Body.push_back(inner);
    table.Table->Cells.push_back(cell);
    content.Body.push_back(table);
    TfrxRichView rich;
    rich.RichText = RVSaveRtf(content);
    TReportsDM dm;
    // The function receives the rich text object as an untyped pointer in a QVariant and rewrites
    // its RichText in place. The object must therefore be alive during the call, and the result is
    // read from it afterwards.
    EXPECT_TRUE(dm.ReportUserFunction(QStringLiteral("CheckForCheckboxes"), {QVariant::fromValue<void*>(&rich)}).toBool());
    TRVContent back;
    ASSERT_TRUE(RVLoadRtf(rich.RichText, back));
    std::vector<TRVItemData> hotspots;
    // Collects the pictures in document order and calls itself for each table cell. It is a
    // std::function and not auto because a lambda can name itself only through a variable whose
    // type is already known.
    std::function<void(const TRVBody&)> collect = [&](const TRVBody& Body) {
        for (const TRVBlockData& block : Body) {
            if (block.IsTable && block.Table)
                for (const TRVCellData& c : block.Table->Cells) collect(c.Body);
            else
                for (const TRVItemData& item : block.Para.Items)
                    if (item.Kind == rvikHotspot) hotspots.push_back(item);
        }
    };
    collect(back.Body);
    // CHECKED and link from the paragraph, UNCHECKED from the table cell. The count is checked
    // first, since the loop below would pass on an empty list.
    ASSERT_EQ(hotspots.size(), 3u);
    for (const TRVItemData& item : hotspots) {
        // Check boxes get the middle alignment with spacing 5 and 1; the link must come back with
        // baseline alignment and no spacing.
        const bool check = item.Tag != QLatin1String("link");
        EXPECT_EQ(item.Picture.VAlign, check ? int(rvvaAbsMiddle) : int(rvvaBaseline)) << item.Tag.toStdString();
        EXPECT_EQ(item.Picture.SpacingH, check ? 5 : 0) << item.Tag.toStdString();
        EXPECT_EQ(item.Picture.SpacingV, check ? 1 : 0) << item.Tag.toStdString();
    }
    // Plain text is left as it is.
    TfrxRichView plain;
    // These bytes are not RTF. They have to come back unchanged, not converted into a document.
    plain.RichText = "just text";
    dm.ReportUserFunction(QStringLiteral("CheckForCheckboxes"), {QVariant::fromValue<void*>(&plain)});
    EXPECT_EQ(plain.RichText, QByteArray("just text"));
}

// Compares the markup string itself, without laying out a report, so the checks see tags and
// escaping directly.
TEST_F(PrintoutDBTest, quickPrintTextOfEventsAndToDos) {
    TTaskView events(*DB);
    // The order fixes the indices used next: 0 is field 202, 2 is 216 and 3 is 211. Field 206 at
    // index 1 gets no name here.
    Show(events, {202, 206, 216, 211});
    events.Fields()[0]->SetName(QStringLiteral("Priority"));
    events.Fields()[2]->SetName(QStringLiteral("Reminder"));
    events.Fields()[3]->SetName(QStringLiteral("Location"));
    TTask* done = events.Tasks().AddNew();
    done->SetTitleHTML(QStringLiteral("Pay <font color=\"#0000FF\">rent</font> now"));
    // Completion of 100 makes the event done, which brings the grey title and, depending on the
    // setting, the strike-through.
    done->SetCompletion(100);
    // Times are days with a fraction: .5 is noon and .75 is 18:00 on the same day.
    done->SetStartTime(TDateTime(45000.5));
    done->SetEndTime(TDateTime(45000.75));
    done->SetLocation(QStringLiteral("A <b>&"));
    struct TCase {
        // The value given to the setting; Struck is what the markup has to show for it, the
        // opposite in both cases.
        bool DontStrike;
        bool Struck;
    } strikes[] = {{false, true}, {true, false}};
    for (const TCase& c : strikes) {
        Settings::Tasks::DontStrike = c.DontStrike;
        const QString text = QuickPrintItemMarkup(events, *done);
        EXPECT_TRUE(text.startsWith(QStringLiteral("<b>"))) << text.toStdString();
        // The title's own blue survives, and the grey is put around the parts before and after it
        // instead of around the whole title. Case is ignored because the colour goes in as #0000FF
        // and is written here as #0000ff.
        EXPECT_TRUE(text.contains(QStringLiteral("<font color=gray>Pay </font><font color=\"#0000ff\">rent</font><font color=gray> now</font>"), Qt::CaseInsensitive))
            << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("<s>")), c.Struck) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Time: "))) << text.toStdString();
        // A plain value is text, not markup.
        EXPECT_TRUE(text.contains(QStringLiteral("Location: A &lt;b&gt;&amp;<br>"))) << text.toStdString();
    }
    // Priority markers by number; none for an ordinary priority.
    const struct {
        // Positive numbers up to 3 and negative ones down to -3 have a marker. An empty marker
        // stands for "the line is left out".
        int Priority;
        const char* Marker;
    } markers[] = {{1, "<b><font color=blue>~</font></b>"}, {2, "<b><font color=red>!</font></b>"},
                   {3, "<b><font color=red>!!</font></b>"}, {-1, "<b><font color=green>\u2193</font></b>"},
                   {-2, "<b><font color=green>\u2193\u2193</font></b>"}, {-3, "<b><font color=gray>?</font></b>"},
                   {0, ""}};
    TTask* event = events.Tasks().AddNew();
    event->SetTitle(QStringLiteral("Meeting"));
    event->SetStartTime(TDateTime(45000.5));
    // 1.0 / 24 of a day is one hour, so this event runs from 12:00 to 13:00.
    event->SetEndTime(TDateTime(45000.5 + 1.0 / 24));
    for (const auto& m : markers) {
        event->SetPriority(m.Priority);
        const QString text = QuickPrintItemMarkup(events, *event);
        // The arrows lie outside Latin-1, so the literal has to be decoded as UTF-8.
        const QString marker = QString::fromUtf8(m.Marker);
        // For priority 0 the label must go as well, not just the marker; a bare "Priority: " would
        // fail here.
        EXPECT_EQ(text.contains(QStringLiteral("Priority: ")), !marker.isEmpty()) << m.Priority;
        if (!marker.isEmpty()) EXPECT_TRUE(text.contains(QStringLiteral("Priority: ") + marker)) << m.Priority;
    }
    // Two reminders, each as its interval before the start.
    for (double before : {15.0 / 1440, 1.0 / 24}) {
        TReminder* reminder = event->Reminders().AddNew();
        // 15.0 / 1440 of a day is 15 minutes and 1.0 / 24 is an hour, so the reminders fall at
        // 11:45 and 11:00 for the start at noon.
        reminder->SetTime(TDateTime(45000.5 - before));
    }
    EXPECT_EQ(QuickPrintItemMarkup(events, *event).count(QStringLiteral("Reminder: ")), 2);

    TToDoView todos(*DB, 3);
    TToDo* late = todos.ToDos().AddNew();
    late->SetTitle(QStringLiteral("File taxes"));
    // A full day back, so the to-do is overdue whatever the time of the run, and its title turns
    // red.
    late->SetDueDate(TDateTime(TDateTime::Now().Value() - 1));
    TToDo* open = todos.ToDos().AddNew();
    open->SetTitle(QStringLiteral("Someday"));
    EXPECT_TRUE(QuickPrintItemMarkup(todos, *late).startsWith(QStringLiteral("<b><font color=red>File taxes</font></b>")));
    EXPECT_EQ(QuickPrintItemMarkup(todos, *open), QStringLiteral("<b>Someday</b><br>")) << "no time line without dates";
}

TEST_F(PrintoutDBTest, quickPrintOfAContactKeepsItsAddressTogetherAndEscapesValues) {
    TContactView contacts(*DB, false, false);
    contacts.Load(0);
    TContact* contact = contacts.Contacts().AddNew();
    contact->SetFieldByID(1, QStringLiteral("A <b>&"));
    contact->SetFieldByID(6, QStringLiteral("1 Main St"));
    contact->SetFieldByID(8, QStringLiteral("Springfield"));
    contact->SetFieldByID(3, QStringLiteral("555-0101"));
    const QString text = QuickPrintItemMarkup(contacts, *contact);
    EXPECT_TRUE(text.contains(QStringLiteral(": A &lt;b&gt;&amp;<br>"))) << text.toStdString();
    // The raw value must not slip through anywhere. The pattern includes the ampersand because the
    // markup may hold <b> tags of its own.
    EXPECT_FALSE(text.contains(QStringLiteral("<b>&"))) << text.toStdString();
    // The phone number is set last but must not land between street and city. Exactly one <br>
    // between them means that the city follows on the very next line.
    const qsizetype street = text.indexOf(QStringLiteral("1 Main St")), city = text.indexOf(QStringLiteral("Springfield"));
    ASSERT_GE(street, 0);
    // Also guards the mid call below, whose length would be negative if the city came first or was
    // missing.
    ASSERT_GT(city, street);
    EXPECT_EQ(text.mid(street, city - street).count(QStringLiteral("<br>")), 1) << "address lines together: " << text.toStdString();
}

TEST_F(PrintoutDBTest, quickPrintFlowsItemsWithTheirTitlesAndNumbersThePages) {
    TToDoView todos(*DB, 3);
    Show(todos, {320});
    todos.Fields()[0]->SetName(QStringLiteral("Tags"));
    // 80 items are enough to run past the first sheet, which the page number check needs.
    for (int i = 0; i < 80; ++i) {
        TToDo* todo = todos.ToDos().AddNew();
        // Pads to two digits, so 7 becomes "07" and the first and last items read "Chore 00" and
        // "Chore 79".
        todo->SetTitle(QStringLiteral("Chore %1").arg(i, 2, 10, QLatin1Char('0')));
        todo->SetTags(QStringLiteral("home"));
    }
    TfrxReport report;
    TReportsDM dm;
    dm.QuickPrintReport(report, todos);
    const TPdfProbe probe = Prepared(report);
    // Fatal because Page(1) is read further down.
    ASSERT_GE(probe.PageCount(), 2);
    QString all;
    for (int p = 0; p < probe.PageCount(); ++p) all += probe.Page(p).AllText() + u' ';
    EXPECT_TRUE(all.contains(QStringLiteral("Chore 00")));
    EXPECT_TRUE(all.contains(QStringLiteral("Chore 79")));
    EXPECT_TRUE(all.contains(QStringLiteral("Tags:"))) << all.left(300).toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("home")));
    // The test sets no page number option, so a "2" standing alone on the second sheet shows that
    // quick print numbers pages on its own.
    bool second = false;
    for (const auto& run : probe.Page(1).Texts)
        if (run.Text.trimmed() == QLatin1String("2")) second = true;
    EXPECT_TRUE(second) << "page numbers are always on";
}

// --- Today ------------------------------------------------------------------

TEST(TodayColumns, widthsAndLeftEdgesByTheNumberOfColumns) {
    const struct {
        // Widths and left edges are percentages of the printable width, and -1 marks a column that
        // does not exist. Each left edge is the sum of the widths before it: with three columns 0,
        // 45 and 45 + 30 = 75.
        int Count;
        int Widths[3];
        int Lefts[3];
    } cases[] = {{1, {100, -1, -1}, {0, -1, -1}}, {2, {60, 40, -1}, {0, 60, -1}}, {3, {45, 30, 25}, {0, 45, 75}}};
    for (const auto& c : cases)
        for (int p = 1; p <= 3; ++p) {
            // Columns count from 1 while the arrays count from 0, hence p - 1.
            EXPECT_EQ(TReportsDM::TodayColumnWidth(c.Count, p), c.Widths[p - 1]) << c.Count << "/" << p;
            EXPECT_EQ(TReportsDM::TodayColumnLeft(c.Count, p), c.Lefts[p - 1]) << c.Count << "/" << p;
        }
    // Column 0 and a count of 0 are out of range and give -1 too.
    EXPECT_EQ(TReportsDM::TodayColumnWidth(3, 0), -1);
    EXPECT_EQ(TReportsDM::TodayColumnWidth(0, 1), -1);
}

// Prints the same data twice, first with all four modules on and then with to-dos and messages
// off, to see the columns share the width anew.
TEST_F(PrintoutDBTest, todayPrintsScheduleToDosAndMailSideBySideWithAnniversariesUnderTheLast) {
    SetLangTexts({{179, QStringLiteral("Me")}, {121, QStringLiteral("Calendar")}, {122, QStringLiteral("To-Dos")},
                  {2205, QStringLiteral("Anniversaries")}, {2206, QStringLiteral("Messages")},
                  {803, QStringLiteral("Today")}});
    // The order matters below, where index 1 means to-dos and 2 means messages.
    const int modules[] = {ItemTypeModule(itTask), ItemTypeModule(itToDo), ItemTypeModule(itMessage),
                           ItemTypeModule(itContact)};
    for (int m : modules) ModuleEnabled[size_t(m)] = true;
    TTaskView events(*DB);
    TTask* meeting = events.Tasks().AddNew();
    meeting->SetTitle(QStringLiteral("Standup"));
    // Dropping the fraction gives midnight at the start of the current day, from which the event
    // times are counted.
    const double today = std::floor(TDateTime::Now().Value());
    // Yesterday and tomorrow print too, so that the test holds at any hour.
    Settings::Today::TasksPreviewPrior = 1;
    // Tomorrow from 10:00 to 10:30, still to come at any hour of the run; the other event ended
    // yesterday at 8:30.
    meeting->SetStartTime(TDateTime(today + 1 + 10.0 / 24));
    meeting->SetEndTime(TDateTime(today + 1 + 10.5 / 24));
    TTask* breakfast = events.Tasks().AddNew();
    breakfast->SetTitle(QStringLiteral("Breakfast"));
    breakfast->SetStartTime(TDateTime(today - 1 + 8.0 / 24));
    breakfast->SetEndTime(TDateTime(today - 1 + 8.5 / 24));
    TToDoView todos(*DB, 3);
    todos.ToDos().AddNew()->SetTitle(QStringLiteral("Water plants"));
    TToDo* taxes = todos.ToDos().AddNew();
    taxes->SetTitle(QStringLiteral("File taxes"));
    taxes->SetDueDate(TDateTime(today - 3));
    TfrxReport report;
    TReportsDM dm;
    // No mail folders are passed, yet the Messages heading is expected: the column depends on the
    // module being enabled.
    dm.TodayReport(report, events, todos, nullptr, {QStringLiteral("Ann Lee turns 40")}, false);
    const TPdfProbe probe = Prepared(report);
    ASSERT_EQ(probe.PageCount(), 1);
    const double printable = A4PrintableWidth, margin = 10 * 3.77953;
    // Maps a text to its column by its distance from the left margin. The limits 0.45 and 0.75 are
    // the left edges of columns 2 and 3 in a layout of three, about 323 and 539 units. A text that
    // was not found has X = -1, falls left of the margin and gives -1.
    auto column = [&](const QString& Text) {
        const double x = X(probe, Text) - margin;
        return x < 0 ? -1 : x < 0.45 * printable ? 1 : x < 0.75 * printable ? 2 : 3;
    };
    EXPECT_EQ(column(QStringLiteral("Calendar")), 1) << probe.Page(0).AllText().toStdString();
    EXPECT_EQ(column(QStringLiteral("Standup")), 1);
    EXPECT_EQ(column(QStringLiteral("To-Dos")), 2);
    EXPECT_EQ(column(QStringLiteral("Water plants")), 2);
    EXPECT_EQ(column(QStringLiteral("Messages")), 3);
    EXPECT_EQ(column(QStringLiteral("Anniversaries")), 3);
    EXPECT_EQ(column(QStringLiteral("Ann Lee turns 40")), 3);
    EXPECT_GT(Y(probe, QStringLiteral("Anniversaries")), Y(probe, QStringLiteral("Messages")));
    // A past event of today is grey, a coming one black; an overdue to-do red.
    auto colour = [&](const QString& Text) {
        // Reads the prepared pages because they keep the colour with the text. An absent text
        // yields an invalid QColor, which equals none of the expected colours.
        for (const TPreparedItem& item : report.PreparedPages().Page(0).Items)
            if (item.Kind == TPreparedItem::pkText && item.Text.contains(Text)) return item.Color;
        return QColor();
    };
    EXPECT_EQ(colour(QStringLiteral("Standup")), QColor(Qt::black));
    EXPECT_EQ(colour(QStringLiteral("Breakfast")), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(colour(QStringLiteral("Water plants")), QColor(Qt::black));
    EXPECT_EQ(colour(QStringLiteral("File taxes")), QColor(Qt::red));
    // Only the schedule: it takes the whole width and the anniversaries go under it.
    ModuleEnabled[size_t(modules[1])] = false;
    // Contacts stay enabled, since the anniversaries are still expected in the second printout.
    ModuleEnabled[size_t(modules[2])] = false;
    TfrxReport alone;
    TReportsDM dm2;
    dm2.TodayReport(alone, events, todos, nullptr, {QStringLiteral("Ann Lee turns 40")}, false);
    const TPdfProbe single = Prepared(alone);
    EXPECT_EQ(column(QStringLiteral("Calendar")), 1);
    // The view passed in still holds this to-do, so its absence comes from the disabled module.
    EXPECT_FALSE(single.Page(0).AllText().contains(QStringLiteral("Water plants")));
    EXPECT_GT(Y(single, QStringLiteral("Ann Lee turns 40")), Y(single, QStringLiteral("Standup")));
    // The fixture does not restore ModuleEnabled, so the test switches the modules on again for
    // those that follow.
    for (int m : modules) ModuleEnabled[size_t(m)] = true;
    Settings::Today::TasksPreviewPrior.Reset();
}

// Checks the drawn parts of the Today sheet: the arrow, underlines, tree connectors and indents.
// They carry no text, so most are found by kind, colour and place among the prepared items.
TEST_F(PrintoutDBTest, todayMarksTheComingEventTheTodayLineTheToDoTreeAndTheFoldersForToday) {
    SetLangTexts({{179, QStringLiteral("Me")}, {121, QStringLiteral("Calendar")}, {122, QStringLiteral("To-Dos")},
                  {2206, QStringLiteral("Messages")}, {803, QStringLiteral("Today")}});
    const int modules[] = {ItemTypeModule(itTask), ItemTypeModule(itToDo), ItemTypeModule(itMessage),
                           ItemTypeModule(itContact)};
    for (int m : modules) ModuleEnabled[size_t(m)] = true;
    // No anniversaries are wanted here, so contacts are off.
    ModuleEnabled[size_t(modules[3])] = false;
    Settings::Today::TasksPreviewPrior = 1;
    const double today = std::floor(TDateTime::Now().Value());
    TTaskView events(*DB);
    for (const auto& [title, start] : {std::pair{"Breakfast", today - 1 + 8.0 / 24}, std::pair{"Standup", today + 1 + 10.0 / 24},
                                       std::pair{"Lunch", today + 1 + 12.0 / 24}}) {
        TTask* event = events.Tasks().AddNew();
        event->SetTitle(QLatin1String(title));
        event->SetStartTime(TDateTime(start));
        // Each event lasts half an hour. Breakfast is over, while Standup at 10:00 tomorrow is the
        // first one not yet ended and so the one to be marked.
        event->SetEndTime(TDateTime(start + 0.5 / 24));
    }
    // A parent with three sub-to-dos: the third one's connector reaches up over the two between.
    TToDoView todos(*DB, 3);
    // The tree with its indents and connectors, measured below, is printed in this view mode.
    todos.SetViewMode(1);
    TToDo* parent = todos.ToDos().AddNew();
    parent->SetTitle(QStringLiteral("Move house"));
    for (const char* title : {"Boxes", "Movers", "Keys"}) {
        TToDo* child = todos.ToDos().AddNew();
        child->SetTitle(QLatin1String(title));
        // The parent is linked by its id, so it has to be created before its children.
        child->SetidParent(parent->idItem());
    }
    TMailFolderView folders(*DB);
    TMailAccount* account = folders.FAccounts.AddNew();
    account->SetName(QStringLiteral("Home mail"));
    TMailFolder* inbox = account->Folders().AddNew();
    inbox->SetName(QStringLiteral("Inbox"));
    inbox->SetInToday(true);
    // The second number, 3, is the one looked for as the unread count at the right of the mail
    // column.
    inbox->SetCounts(10, 3);
    TMailFolder* lists = account->Folders().AddNew();
    lists->SetName(QStringLiteral("Lists"));
    // Makes this folder a child of the inbox, which is why its name is expected 10 units further
    // right.
    lists->SetidParent(inbox->idItem());
    lists->SetInToday(true);
    TMailFolder* archive = account->Folders().AddNew();
    // Not marked for Today, unlike the two folders above, so its name must not appear.
    archive->SetName(QStringLiteral("Archive"));

    TfrxReport report;
    TReportsDM dm;
    dm.TodayReport(report, events, todos, &folders, {}, false);
    const TPdfProbe probe = Prepared(report);
    ASSERT_EQ(probe.PageCount(), 1);
    const QString all = probe.Page(0).AllText();
    // A reference into the report's prepared pages: it is taken after Prepared and used while the
    // report is still alive.
    const auto& items = report.PreparedPages().Page(0).Items;
    // The arrow: one picture at the column's left edge, on the first line not yet ended.
    const double margin = 10 * 3.77953;
    std::vector<QRectF> arrows;
    for (const TPreparedItem& item : items)
        if (item.Kind == TPreparedItem::pkImage && std::abs(item.Rect.left() - (margin + 3)) < 0.5 && item.Rect.width() > 0)
            arrows.push_back(item.Rect);
    // Exactly one, because the next checks use arrows[0], and a second arrow would mean that more
    // than one event was marked.
    ASSERT_EQ(arrows.size(), 1u) << all.toStdString();
    const double standup = Y(probe, QStringLiteral("Standup")), lunch = Y(probe, QStringLiteral("Lunch"));
    // Together the two limits place the arrow on the Standup line: at most 10 units above its
    // text, and clear of the line for Lunch.
    EXPECT_GT(arrows[0].top(), standup - 10);
    EXPECT_LT(arrows[0].top(), lunch - 10);
    // Today's two underlines darker than those of the other days.
    int darker = 0, lighter = 0;
    for (const TPreparedItem& item : items)
        if (item.Kind == TPreparedItem::pkLine) {
            // Horizontal lines have no height, and the limit of 200 units from the margin keeps
            // the count inside the schedule column, which is about 323 units wide.
            if (item.Color == QColor(0xA7, 0xA7, 0xA7)) ++darker;
            else if (item.Color == QColor(0xCD, 0xCD, 0xCD) && item.Rect.height() == 0 && item.Rect.left() < margin + 200) ++lighter;
        }
    EXPECT_EQ(darker, 2);
    EXPECT_GE(lighter, 4);
    // The tree: children indented by 10 units, the last one's connector from
    // its own middle up to under its parent's line.
    EXPECT_NEAR(X(probe, QStringLiteral("Boxes")) - X(probe, QStringLiteral("Move house")), 10, 0.5);
    // Each child may have its own vertical line, so the tallest is kept; that is the one for the
    // third child, reaching past the other two.
    double connector = 0;
    for (const TPreparedItem& item : items)
        if (item.Kind == TPreparedItem::pkLine && item.Color == QColor(0xC2, 0xC2, 0xC2) && item.Rect.width() == 0 &&
            item.Rect.top() > 0 && item.Rect.height() < 500) // not the column's separator
            connector = std::max(connector, item.Rect.height());
    // The connector is 6 units shorter than the distance between the two texts, because it starts
    // at the middle of the child's line and ends below the parent's.
    EXPECT_NEAR(connector, Y(probe, QStringLiteral("Keys")) - Y(probe, QStringLiteral("Move house")) - 6, 0.5);
    // The mail column: the account, the folders marked for Today, indented by level, with unread counts.
    EXPECT_TRUE(all.contains(QStringLiteral("Home mail")));
    EXPECT_TRUE(all.contains(QStringLiteral("Inbox")));
    EXPECT_FALSE(all.contains(QStringLiteral("Archive")));
    EXPECT_NEAR(X(probe, QStringLiteral("Lists")) - X(probe, QStringLiteral("Inbox")), 10, 0.5);
    // Right edge of the printable area, 37.8 + 718.1 = 755.9 units. The count has to start between
    // 707.9 and 745.9.
    const double right = margin + A4PrintableWidth;
    // Other texts can contain a 3 as well, a time or a date for instance, so the loop accepts a
    // run only if it is exactly "3" and stands in that strip.
    const auto unread = probe.Page(0).Find(QStringLiteral("3"));
    bool counted = false;
    for (const auto& run : unread)
        if (run.Text.trimmed() == QLatin1String("3") && run.X / PointsPerUnit > right - 48 && run.X / PointsPerUnit < right - 10)
            counted = true;
    EXPECT_TRUE(counted);
    for (int m : modules) ModuleEnabled[size_t(m)] = true;
    Settings::Today::TasksPreviewPrior.Reset();
}

// One overdue and one undated to-do fill two sections; headings of sections without entries must
// not be printed.
TEST_F(PrintoutDBTest, todayToDosInDueDateSectionsPrintOnlyTheSectionsThatHoldSome) {
    SetLangTexts({{179, QStringLiteral("Me")}, {803, QStringLiteral("Today")}, {2204, QStringLiteral("Yesterday")},
                  {1962, QStringLiteral("Earlier|Today|Tomorrow|Next 7 days|Next 14 days|Later this month|Next month|Later|Later|Completed|Without date|Overdue")}});
    const int modules[] = {ItemTypeModule(itTask), ItemTypeModule(itToDo), ItemTypeModule(itMessage),
                           ItemTypeModule(itContact)};
    for (int m : modules) ModuleEnabled[size_t(m)] = false;
    // With to-dos as the one enabled module, the texts searched for cannot come from another
    // column.
    ModuleEnabled[size_t(modules[1])] = true;
    TTaskView events(*DB);
    TToDoView todos(*DB, 3);
    todos.SetDateMode(2);
    const double today = std::floor(TDateTime::Now().Value());
    TToDo* late = todos.ToDos().AddNew();
    late->SetTitle(QStringLiteral("Pay rent"));
    late->SetDueDate(TDateTime(today - 5));
    todos.ToDos().AddNew()->SetTitle(QStringLiteral("Read a book"));
    TfrxReport report;
    TReportsDM dm;
    dm.TodayReport(report, events, todos, nullptr, {}, false);
    const TPdfProbe probe = Prepared(report);
    ASSERT_EQ(probe.PageCount(), 1);
    const QString all = probe.Page(0).AllText();
    // Headings are searched in capitals although the language text has "Earlier" and "Later": they
    // are printed in upper case. The undated to-do is expected under LATER.
    const double earlier = Y(probe, QStringLiteral("EARLIER")), without = Y(probe, QStringLiteral("LATER"));
    // Y gives -1 for a missing heading, which would satisfy the "stands above" checks below, so
    // both headings must be found first.
    ASSERT_GT(earlier, 0) << all.toStdString();
    ASSERT_GT(without, 0) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("TOMORROW")));
    EXPECT_LT(earlier, Y(probe, QStringLiteral("Pay rent")));
    EXPECT_LT(Y(probe, QStringLiteral("Pay rent")), without);
    EXPECT_LT(without, Y(probe, QStringLiteral("Read a book")));
    // Looks for at least one grey filled rectangle among the prepared items; its position is not
    // checked.
    bool filled = false;
    for (const TPreparedItem& item : report.PreparedPages().Page(0).Items)
        if (item.Kind == TPreparedItem::pkRect && item.FillColor == QColor(0xE5, 0xE5, 0xE5)) filled = true;
    EXPECT_TRUE(filled);
    for (int m : modules) ModuleEnabled[size_t(m)] = true;
    Settings::ToDos::DateMode.Reset(); // the view's date mode is the module's setting
}

// The schedule has no events, so after the first sheet the to-do column alone goes on. The stamp
// must not depend on the first column reaching a sheet, nor be printed once per column.
TEST_F(PrintoutDBTest, todayStampsEverySheetOnceAlsoWhereOnlyALaterColumnRuns) {
    SetLangTexts({{179, QStringLiteral("Me")}, {803, QStringLiteral("Today")}});
    const int modules[] = {ItemTypeModule(itTask), ItemTypeModule(itToDo), ItemTypeModule(itMessage),
                           ItemTypeModule(itContact)};
    for (int m : modules) ModuleEnabled[size_t(m)] = true;
    ModuleEnabled[size_t(modules[2])] = false;
    ModuleEnabled[size_t(modules[3])] = false;
    Settings::Today::PrintPageNum = true;
    // Without the date the stamp is just the number, which can then be compared as a whole run.
    Settings::Today::PrintDate = false;
    TTaskView events(*DB);
    TToDoView todos(*DB, 3);
    // 60 titles are more than one sheet holds. They all begin with "Chore", so none is mistaken
    // for a bare page number.
    for (int i = 0; i < 60; ++i) todos.ToDos().AddNew()->SetTitle(QStringLiteral("Chore %1").arg(i));
    TfrxReport report;
    TReportsDM dm;
    dm.TodayReport(report, events, todos, nullptr, {}, false);
    const TPdfProbe probe = Prepared(report);
    ASSERT_GE(probe.PageCount(), 2);
    for (int p = 0; p < probe.PageCount(); ++p) {
        // Both zero and two stamps would be wrong, so they are counted and not just searched for.
        int stamps = 0;
        for (const auto& run : probe.Page(p).Texts)
            if (run.Text.trimmed() == QString::number(p + 1)) ++stamps;
        EXPECT_EQ(stamps, 1) << "sheet " << p + 1;
    }
    // No to-do runs into the stamp at the foot of a sheet.
    const double foot = (297 - 10) * 3.77953 - 12;
    for (const auto& run : probe.Page(0).Texts)
        if (run.Text.startsWith(QLatin1String("Chore"))) EXPECT_LT(run.Y / PointsPerUnit, foot);
    for (int m : modules) ModuleEnabled[size_t(m)] = true;
    Settings::Today::PrintPageNum.Reset();
    Settings::Today::PrintDate.Reset();
}

// Uses the same note with two layouts and checks the page margins first and then where the text
// really landed.
TEST_F(PrintoutDBTest, organizerLayoutsMoveThePrintoutOntoTheOrganizerArea) {
    TNoteView view(*DB, false, false);
    TNote* note = view.Notes().AddNew();
    note->SetTitle(QStringLiteral("Recipes"));
    note->Tabs().AddNew()->SetText(QStringLiteral("Flour and water"));
    const struct {
        const char* Name;
        // Margins in millimetres on a sheet 210 wide. For NotesA5 the area runs from 15 to 210 -
        // 62 = 148 mm, that is from 56.7 to 559.4 units.
        double Left, Right;
    } cases[] = {{"NotesA5", 15, 62}, {"NotesClassic", 15, 70}};
    for (const auto& c : cases) {
        TfrxReport report;
        TReportsDM dm;
        dm.NotesReport(report, view, true, false, true, false);
        // Applied between building and preparing: the layout changes the page that NotesReport has
        // set up, and Prepared then lays the text out within the new margins.
        LoadOrganizerLayout(report, QLatin1String(c.Name));
        EXPECT_DOUBLE_EQ(report.Page(0)->LeftMargin, c.Left) << c.Name;
        EXPECT_DOUBLE_EQ(report.Page(0)->RightMargin, c.Right) << c.Name;
        const TPdfProbe probe = Prepared(report);
        ASSERT_EQ(probe.PageCount(), 1);
        EXPECT_GT(X(probe, QStringLiteral("Flour and water")), c.Left * 3.77953);
        EXPECT_LT(X(probe, QStringLiteral("Flour and water")), (210 - c.Right) * 3.77953);
        // The organizer's header and its frame lines.
        EXPECT_NE(report.FindObject(QStringLiteral("PageHeader1")), nullptr) << c.Name;
        EXPECT_FALSE(probe.Page(0).Lines.empty()) << c.Name;
    }
    TfrxReport report;
    // A layout name that is not known throws instead of leaving the report silently as it was.
    EXPECT_THROW(LoadOrganizerLayout(report, QStringLiteral("NotesA4")), EVexaError);
}

} // namespace
