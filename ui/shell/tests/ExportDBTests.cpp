// The export selections and commands over a program database: private
// items stay out when exports leave them out, the calendar's layouts pick
// the range, the contacts' exports write what was chosen and say so, and
// the mail entries follow the accounts.
#include "ui/shell/tests/ShellDBFixture.h"
#include "ui/shell/tests/ShellTestWindow.h"

#include "core/items/CalendarServices.h"
#include "core/items/Contact.h"
#include "core/items/MailSeam.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/PassEntry.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/platform/VexaError.h"
#include "core/utils/FileUtils.h"
#include "core/utils/Status.h"
#include "testing/TestSupport.h"
#include "testing/CalendarShellFake.h"
#include "testing/ExportShellFake.h"
#include "testing/MailWindowShellFake.h"

#include <QFile>
#include <QMenu>
#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

// Runs the main form's export selections and menu commands on a real database, with fake dialogs
// in front and fake writers behind. Stored items pass through a Select method into a view, the
// view reaches a callback in Exports, and a TPromptAnswerer catches the report shown afterwards.
// Tests steer the dialogs through ItemChoice, ContactFlags and ChooseSelected, and call Show to
// give a module its selection before exporting. The dialog hooks are static members of TMainForm
// and outlive a test, so SetUp saves them and TearDown restores them.
class ExportDBTest : public ShellDBTest {
protected:
    void SetUp() override {
        ShellDBTest::SetUp();
        // Texts with a bar hold several forms: "event|events" is singular and plural, and the
        // longer ones are the lines of a choice. Text 1727 has a single form, so one group is
        // reported as "1 groups".
        SetLangTexts({{83, QStringLiteral("Information")},
                      {1705, QStringLiteral("Export done.")},
                      {1707, QStringLiteral("Exported:")},
                      {1727, QStringLiteral("%d groups")},
                      {1739, QStringLiteral("Export failed.")},
                      {1050, QStringLiteral("contact|contacts")},
                      {1053, QStringLiteral("event|events")},
                      {1752, QStringLiteral("Selected")},
                      {1756, QStringLiteral("Select Contacts")},
                      {1758, QStringLiteral("Select To-dos")},
                      {1760, QStringLiteral("All to-dos|Displayed to-dos|Selected to-dos")},
                      {1773, QStringLiteral("All|Displayed|Selected")},
                      {1791, QStringLiteral("All")}});
        SavedFileDialog = TMainForm::FExportFileDialog;
        SavedDialogs = TMainForm::FExportDialogs;
        TMainForm::FExportFileDialog = [this](QWidget*, TMainForm::TExportFileRequest& Request) {
            // Copied before the name is filled in, so Requests shows the name, filter and
            // extension the form proposed and not the fake's answer.
            Requests.push_back(Request);
            Request.FileName = Files.File(QStringLiteral("out") + Request.DefaultExt);
            return true;
        };
        TMainForm::FExportDialogs.SelectItems = [this](const QString&, const QStringList&, int, TFieldList*,
                                                       QStringList*, bool) { return ItemChoice; };
        // Flags is a set of bits handed back to the form. In the tests below 1 brings contacts, 8
        // brings groups and 1 | 8 brings both.
        TMainForm::FExportDialogs.ContactRange = [this](int& Flags, TFieldList*, TFieldList*, bool, bool) {
            Flags = ContactFlags;
            return true;
        };
        TMainForm::FExportDialogs.EventRange = [this](TDB&, double& From, double& To, QStringList*, qint32&,
                                                      bool& Selected) {
            From = TDateTime::EncodeDate(2024, 5, 1);
            To = TDateTime::EncodeDate(2024, 5, 31);
            // Selected arrives saying whether a selection can be chosen at all. It stays true only
            // when the test wants it too, so the fake does not pick a selection the form did not
            // offer.
            Selected = Selected && ChooseSelected;
            return true;
        };
        // Switched on so that private items pass in general; the first test switches it off again
        // to check the filter.
        Settings::Options::ExportPrivate.Set(true);
    }
    void TearDown() override {
        // The fake dialogs keep a pointer to this fixture, so the saved ones must be back before
        // it is destroyed.
        TMainForm::FExportFileDialog = SavedFileDialog;
        TMainForm::FExportDialogs = SavedDialogs;
        Settings::Options::ExportPrivate.Reset();
        SetMailAccountCheck({});
        ShellDBTest::TearDown();
    }

    TDB& Main() { return *Form->FDB; }
    // Stores an event in 2024 in the default calendar. The fractions are parts of a day: 0.375 is
    // 9:00 and 0.4375 is 10:30, so it begins and ends on the same date. Month comes before day in
    // the parameters, but the title has the day first: Event(5, 3) is "Event 3.5".
    qint64 Event(int Month, int Day, bool Private = false) {
        TTaskList list(Main());
        TTask* task = list.AddNew();
        task->SetTitle(QStringLiteral("Event %1.%2").arg(Day).arg(Month));
        task->SetStartTime(TDateTime::EncodeDate(2024, Month, Day) + 0.375);
        task->SetEndTime(TDateTime::EncodeDate(2024, Month, Day) + 0.4375);
        task->SetidCalendar(GetDefaultCalendar(Main(), 0, false, true));
        if (Private) task->SetStatus(isPrivate);
        task->Store(false);
        return task->idItem();
    }
    // Group decides both which kind of list makes the item and which field takes the name, 80 for
    // a group and 1 for a contact.
    qint64 Contact(const QString& Name, bool Group, bool Private = false) {
        TContactList list(Main(), Group);
        TContact* contact = list.AddNew();
        contact->SetFieldByID(Group ? 80 : 1, Name);
        if (Private) contact->SetStatus(isPrivate);
        contact->Store(false);
        return contact->idItem();
    }
    // Shows the module in a fake window with the given selection.
    void Show(int ViewIndex, const QString& Selection) {
        // Registered before the switch of view, because that switch brings up the module. The
        // selection is captured by value, as the callback is kept beyond this call.
        Modules.Fake(ViewIndex, [Selection](FakeModule& Module) { Module.Selection = Selection; });
        Form->SetViewMode(ViewIndex);
        // A failed ASSERT leaves this method only; the calling test runs on with the failure
        // recorded.
        ASSERT_EQ(Form->FViewMode, ViewIndex);
    }
    // Builds the comma-separated form in which a module gives its selection, such as "12,15".
    static QString Ids(std::initializer_list<qint64> List) {
        QStringList ids;
        for (qint64 id : List) ids << QString::number(id);
        return ids.join(u',');
    }
    static bool Holds(TVexaItemList& List, qint64 Id) { return List.IndexOfItem(Id) >= 0; }

    vexatest::TempFolder Files;
    vexatest::TExportShellFake Exports;
    ModuleRegistration Modules;
    int ItemChoice = 0;
    int ContactFlags = 1;
    bool ChooseSelected = false;
    std::vector<TMainForm::TExportFileRequest> Requests;
    std::function<bool(QWidget*, TMainForm::TExportFileRequest&)> SavedFileDialog;
    TMainForm::TExportDialogs SavedDialogs;
};

// Stores a private item for every module and tries the scopes its dialog offers. The Select call
// must succeed each time, so a missing item means it was filtered and not that the export was
// cancelled.
TEST_F(ExportDBTest, withExportPrivateOffNoChoiceOfAnySelectionLoadsAPrivateItem) {
    ASSERT_TRUE(Open(vmToday));
    Settings::Options::ExportPrivate.Set(false);
    // To-dos: all, displayed, selected.
    TToDoList todos(Main());
    const qint32 list = GetDefaultToDoList(Main(), 0, false, true);
    todos.SetDefaultidList(list);
    TToDo* open = todos.AddNew();
    open->SetTitle(QStringLiteral("Open"));
    open->Store(false);
    TToDo* secret = todos.AddNew();
    secret->SetTitle(QStringLiteral("Secret"));
    // The list gives its access first; the status comes after it.
    secret->SetidList(list);
    secret->SetStatus(isPrivate);
    secret->Store(false);
    // The private to-do is part of the selection on purpose: even when it is picked by hand, it
    // must not be loaded.
    Show(vmTasks, Ids({open->idItem(), secret->idItem()}));
    for (int choice : {0, 1, 2}) {
        ItemChoice = choice;
        TToDoView view(Main(), 3);
        ASSERT_TRUE(Form->SelectToDosForExport(view, QStringLiteral("t"), true, false));
        EXPECT_FALSE(Holds(view.ToDos(), secret->idItem())) << "to-dos, choice " << choice;
    }
    // Notes: all, displayed, selected.
    TNoteList notes(Main());
    notes.SetDefaultidTree(GetWritableNoteTree(Main(), 0, false, true));
    TNote* plain = notes.AddNew();
    plain->SetTitleHTML(QStringLiteral("Plain"));
    TNote* diary = notes.AddNew();
    diary->SetTitleHTML(QStringLiteral("Diary"));
    diary->SetStatus(isPrivate);
    // Stores both notes through their list, after the status of the second is set.
    notes.Store(false);
    Show(vmNotes, Ids({plain->idItem(), diary->idItem()}));
    for (int choice : {0, 1, 2}) {
        ItemChoice = choice;
        TNoteView view(Main(), false, false);
        TMainForm::TNotesExportChoice options;
        ASSERT_TRUE(Form->SelectNotesForExport(view, options, false));
        EXPECT_FALSE(Holds(view.Notes(), diary->idItem())) << "notes, choice " << choice;
    }
    // Contacts and groups, every contacts scope and groups scope.
    const qint64 ann = Contact(QStringLiteral("Ann"), false);
    const qint64 hidden = Contact(QStringLiteral("Hidden"), false, true);
    const qint64 club = Contact(QStringLiteral("Club"), true, true);
    // Contacts and groups share one selection string, so the selected scope has to sort them
    // apart.
    Show(vmContacts, Ids({ann, hidden, club}));
    // Pairs a contacts bit with a groups bit, 1 with 8 and 4 with 16, and then runs 2 without a
    // groups bit.
    for (int flags : {1 | 8, 4 | 16, 2}) {
        ContactFlags = flags;
        TContactView view(Main(), false, false);
        TGroupView groups(Main());
        int chosen = 0;
        ASSERT_TRUE(Form->SelectContactsForExport(view, groups, false, false, false, chosen));
        EXPECT_FALSE(Holds(view.Contacts(), hidden)) << "contacts, flags " << flags;
        EXPECT_FALSE(Holds(groups.Groups(), club)) << "groups, flags " << flags;
    }
    // Password entries: all, selected.
    TPassEntryList entries(Main());
    TPassEntry* bank = entries.AddNew();
    bank->SetFieldByID(801, QStringLiteral("Bank"));
    bank->SetStatus(isPrivate);
    bank->Store(false);
    Show(vmPasswords, Ids({bank->idItem()}));
    // Password entries have no displayed scope, so 1 already means selected.
    for (int choice : {0, 1}) {
        ItemChoice = choice;
        TPassEntryView view(Main());
        ASSERT_TRUE(Form->SelectPassEntriesForExport(view, nullptr, false, false));
        EXPECT_FALSE(Holds(view.Entries(), bank->idItem())) << "entries, choice " << choice;
    }
    // Events: the range and the selection.
    const qint64 seen = Event(5, 3);
    const qint64 mine = Event(5, 4, true);
    Show(vmCalendar, Ids({seen, mine}));
    // Both events lie in May 2024, inside the range the fake dialog returns. The public one must
    // be there in both runs; without that check an empty view would pass.
    for (bool selected : {false, true}) {
        ChooseSelected = selected;
        TTaskView view(Main());
        double from = 0, to = 0;
        ASSERT_TRUE(Form->SelectTasksForExport(view, from, to));
        EXPECT_TRUE(Holds(view.Tasks(), seen)) << "events, selected " << selected;
        EXPECT_FALSE(Holds(view.Tasks(), mine)) << "events, selected " << selected;
    }
}

// The table layout brings its own range, here June. The fake range dialog would answer May, so
// using it by mistake would write the event of 10 May in place of the one of 15 June.
TEST_F(ExportDBTest, theTableLayoutsHTMLExportUsesTheTablesOwnRange) {
    ASSERT_TRUE(Open(vmToday));
    Event(5, 10);
    const qint64 june = Event(6, 15);
    vexatest::TCalendarShellFake calendarModule;
    calendarModule.ViewMode = 4;
    calendarModule.TableRange = [](double& From, double& To) {
        From = TDateTime::EncodeDate(2024, 6, 1);
        To = TDateTime::EncodeDate(2024, 6, 30);
    };
    struct {
        double From = 0, To = 0;
        int Kind = -1;
        QList<qint64> Ids;
    } written;
    // Records what the writer was given. The number it returns is the count that appears in the
    // report.
    Exports.OnExportEventsHTML = [&written](TTaskView& View, double From, double To, const QString&, int Kind) {
        written.From = From;
        written.To = To;
        written.Kind = Kind;
        for (qsizetype i = 0; i < View.Tasks().Count(); ++i) written.Ids << View.Tasks().Get(i)->idItem();
        return int(View.Tasks().Count());
    };
    Show(vmCalendar, QStringLiteral("0"));
    TPromptAnswerer answers;
    Form->FileExpTasksHTMLMIClick();
    EXPECT_EQ(written.Kind, 4);
    // Exact comparison of doubles is fine here: both sides come from the same EncodeDate call and
    // pass through unchanged.
    EXPECT_EQ(written.From, double(TDateTime::EncodeDate(2024, 6, 1)));
    EXPECT_EQ(written.To, double(TDateTime::EncodeDate(2024, 6, 30)));
    EXPECT_EQ(written.Ids, QList<qint64>{june});
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].Filter, QStringLiteral("*.htm;*.html|*.htm;*.html"));
    ASSERT_EQ(answers.Calls().size(), 1);
    // One event takes the singular from "event|events".
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Export done.\r\nExported: 1 event"));
}

// Both events are selected, but the week runs from 6 to 12 May. The event of 7 May is written and
// the one of 20 May is left out, so a selection narrows the period and does not widen it.
TEST_F(ExportDBTest, onlyTheSelectionInAWeekHTMLExportDropsSelectedEventsOutsideTheWeek) {
    ASSERT_TRUE(Open(vmToday));
    const qint64 inWeek = Event(5, 7);
    const qint64 later = Event(5, 20);
    vexatest::TCalendarShellFake calendarModule;
    calendarModule.ViewMode = 1;
    // Replaces a single dialog for this test; TearDown restores the whole set. The first two
    // checks look at what the form filled in before the dialog gives its own answer.
    TMainForm::FExportDialogs.EventPeriod = [](TDB&, int& Kind, double& From, double& To, QStringList*, qint32&,
                                               bool& Selected) {
        EXPECT_EQ(Kind, 1) << "the week layout is preset";
        EXPECT_TRUE(Selected) << "the selection can be chosen";
        From = TDateTime::EncodeDate(2024, 5, 6);
        To = TDateTime::EncodeDate(2024, 5, 12);
        Selected = true;
        return true;
    };
    QList<qint64> ids;
    int kind = -1;
    Exports.OnExportEventsHTML = [&](TTaskView& View, double, double, const QString&, int Kind) {
        kind = Kind;
        for (qsizetype i = 0; i < View.Tasks().Count(); ++i) ids << View.Tasks().Get(i)->idItem();
        return int(View.Tasks().Count());
    };
    Show(vmCalendar, Ids({inWeek, later}));
    TPromptAnswerer answers;
    Form->FileExpTasksHTMLMIClick();
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(ids, QList<qint64>{inWeek});
}

// Only the groups bit is set, so the CSV writer must run once, for the group list. Had the
// contacts been written too, kinds would hold a second entry.
TEST_F(ExportDBTest, aContactsCSVWithGroupsChosenWritesOnlyTheGroups) {
    ASSERT_TRUE(Open(vmToday));
    Contact(QStringLiteral("Ann"), false);
    Contact(QStringLiteral("Friends"), true);
    Contact(QStringLiteral("Work"), true);
    ContactFlags = 8;
    QList<int> kinds;
    qsizetype rows = 0;
    Exports.OnExportCSV = [&](TView&, TVexaItemList& List, const QString&, bool) {
        kinds << int(List.ItemType());
        rows = List.Count();
        return int(List.Count());
    };
    TPromptAnswerer answers;
    // The argument picks the format: 0 ends in the CSV writer, 1 in the HTML writer and 2 in the
    // text writer, as the tests below show.
    Form->FileExpContMIClick(0);
    EXPECT_EQ(kinds, QList<int>{int(itContGroup)});
    EXPECT_EQ(rows, 2);
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Export done.\r\nExported: 2 groups\r\n"));
}

TEST_F(ExportDBTest, theContactsReportHasALineForContactsAndOneForGroups) {
    ASSERT_TRUE(Open(vmToday));
    Contact(QStringLiteral("Ann"), false);
    Contact(QStringLiteral("Bob"), false);
    Contact(QStringLiteral("Friends"), true);
    ContactFlags = 1 | 8;
    // Groups can be null when no groups are exported, hence the check. The writer returns 2 + 1 =
    // 3, yet the report must name 2 contacts and 1 group on lines of their own.
    Exports.OnExportContactsHTML = [](TContactView& View, TGroupView* Groups, const QString&) {
        return int(View.Contacts().Count() + (Groups ? Groups->Groups().Count() : 0));
    };
    TPromptAnswerer answers;
    Form->FileExpContMIClick(1);
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Export done.\r\nExported: 2 contacts\r\n1 groups\r\n"));
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].DefaultExt, QStringLiteral(".htm"));
}

// An exception from a writer must pass through the command to its caller, while the progress
// status opened around the writer is closed on the way out. The report is left out, as nothing was
// finished.
TEST_F(ExportDBTest, aWriterThatRaisesClosesTheStatusAndReachesTheErrorBoundary) {
    ASSERT_TRUE(Open(vmToday));
    Contact(QStringLiteral("Ann"), false);
    ContactFlags = 1;
    // Starts at -1, so a writer that was never called cannot look like one that ran.
    int statusesDuring = -1;
    // The return type is spelled out because the body only throws; deduced, it would be void and
    // would not fit the callback.
    Exports.OnExportContactsText = [&statusesDuring](TContactView&, TGroupView*, const QString&) -> int {
        statusesDuring = StatusCount();
        throw EVexaError(QStringLiteral("disk full"));
    };
    const int before = StatusCount();
    TPromptAnswerer answers;
    EXPECT_THROW(Form->FileExpContMIClick(2), EVexaError);
    EXPECT_EQ(statusesDuring, before + 1) << "the writer runs inside a progress status";
    EXPECT_EQ(StatusCount(), before) << "and the status is closed again";
    EXPECT_TRUE(answers.Calls().isEmpty()) << "no report";
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].Filter, QStringLiteral("*.rtf|*.rtf"));
}

TEST_F(ExportDBTest, passwordEntriesAsCSVLeaveOutTheStatusAndAttachmentsColumns) {
    ASSERT_TRUE(Open(vmToday));
    TPassEntryList entries(Main());
    TPassEntry* bank = entries.AddNew();
    bank->SetFieldByID(801, QStringLiteral("Bank"));
    bank->Store(false);
    // The option and the writer's parameter run in opposite directions: including names set to
    // false arrives as NoNames true.
    Settings::Options::ExportIncludeNames.Set(false);
    bool noNames = false;
    QList<qint32> shown;
    Exports.OnExportCSV = [&](TView& View, TVexaItemList& List, const QString&, bool NoNames) {
        noNames = NoNames;
        // Collects the columns that would be written. Hidden fields are still in the view, so
        // visibility has to be asked for every one.
        for (qsizetype i = 0; i < View.Fields().Count(); ++i)
            if (View.Fields()[i]->Visible()) shown << View.Fields()[i]->idField();
        return int(List.Count());
    };
    TPromptAnswerer answers;
    Form->FileExpPassCSVMIClick();
    // TearDown resets only ExportPrivate, so this option is reset here, ahead of the ASSERT that
    // could end the test early.
    Settings::Options::ExportIncludeNames.Reset();
    EXPECT_TRUE(noNames);
    // Without this check an empty column list would satisfy the two that follow.
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_FALSE(shown.contains(891));
    EXPECT_FALSE(shown.contains(892));
    ASSERT_EQ(answers.Calls().size(), 1);
    // Compared only up to the count, since the word for entries is not among the texts SetUp
    // gives.
    EXPECT_TRUE(answers.Calls()[0].Text.startsWith(QStringLiteral("Export done.\r\nExported: 1 ")));
}

// The contact is named "Ann/Smith" because a slash cannot be part of a file name. The proposal is
// the subject after ValidFileName, with .vcf added.
TEST_F(ExportDBTest, theVCardOfASingleContactProposesItsName) {
    ASSERT_TRUE(Open(vmToday));
    const qint64 ann = Contact(QStringLiteral("Ann/Smith"), false);
    Contact(QStringLiteral("Bob"), false);
    TContactList list(Main());
    list.Load(QString::number(ann));
    ASSERT_EQ(list.Count(), 1);
    // Read from a loaded contact and not written out, so the test does not depend on how a subject
    // is put together.
    const QString subject = list.Get(0)->Subject();
    ASSERT_FALSE(subject.isEmpty());
    Show(vmContacts, QString::number(ann));
    // The second of two lines, the selection, which holds Ann alone. Bob is stored as well and
    // would make the count 2 if all contacts were taken.
    ItemChoice = 1;
    int written = -1;
    Exports.OnExportVCard = [&written](TContactView& View, TGroupView* Groups, const QString&) {
        EXPECT_EQ(Groups, nullptr);
        written = int(View.Contacts().Count());
        return written;
    };
    TPromptAnswerer answers;
    Form->FileExpContvCardMIClick();
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].FileName, ValidFileName(subject) + QStringLiteral(".vcf"));
    EXPECT_FALSE(Requests[0].FileName.contains(u'/'));
    EXPECT_EQ(written, 1);
    // A negative count is the writer's failure.
    Exports.OnExportVCard = [](TContactView&, TGroupView*, const QString&) { return -1; };
    // A new answerer for the second command, so the count below covers that command alone.
    TPromptAnswerer failing;
    Form->FileExpContvCardMIClick();
    ASSERT_EQ(failing.Calls().size(), 1);
    EXPECT_EQ(failing.Calls()[0].Text, QStringLiteral("Export failed."));
}

// The shipped texts of the given ids, as the user reads them.
TLangTexts ExportShippedTexts(std::initializer_list<int> Ids) {
    // Without the environment variable the path leads nowhere, the file does not open and the map
    // comes back empty. The caller's check for five texts then fails with a clear cause.
    QFile file(QString::fromLocal8Bit(qgetenv("VEXA_SOURCE_DIR")) +
               QStringLiteral("/core/resources/Languages/English.lng"));
    TLangTexts texts;
    if (!file.open(QIODevice::ReadOnly)) return texts;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        // Trimming also takes off the carriage return that a split at line feeds leaves behind.
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype eq = line.indexOf(u'=');
        bool ok = false;
        const int id = line.left(eq).toInt(&ok);
        // A line like "1752=Selected" gives id 1752 and the text after the first equals sign. The
        // eq > 0 test is needed because left() with -1 returns the whole line, so a line holding
        // just a number would otherwise pass as an id.
        if (eq > 0 && ok && std::find(Ids.begin(), Ids.end(), id) != Ids.end()) texts[id] = line.mid(eq + 1);
    }
    return texts;
}

// Uses the real English texts, because the point is the wording the user reads: the noun in the
// offered lines has to be that of the module being exported.
TEST_F(ExportDBTest, eachScopeChoiceNamesTheItemsOfItsOwnModule) {
    ASSERT_TRUE(Open(vmToday));
    const TLangTexts shipped = ExportShippedTexts({1752, 1756, 6813, 1773, 7003});
    ASSERT_EQ(shipped.size(), 5u);
    SetLangTexts(shipped);
    const qint64 ann = Contact(QStringLiteral("Ann"), false);
    QStringList offered;
    // Notes the offered lines and answers -1, which is no line, so nothing is chosen.
    TMainForm::FExportDialogs.SelectItems = [&offered](const QString&, const QStringList& Items, int, TFieldList*,
                                                        QStringList*, bool) {
        offered = Items;
        return -1;
    };
    Exports.OnExportVCard = [](TContactView&, TGroupView*, const QString&) { return 0; };
    struct Case {
        const char* Name;
        int Module;
        std::function<void()> Run;
        QStringList Expected;
    };
    const std::vector<Case> cases = {
        {"vCard of contacts", vmContacts, [this] { Form->FileExpContvCardMIClick(); },
         {QStringLiteral("All contacts"), QStringLiteral("Selected contacts")}},
        {"passwords", vmPasswords,
         [this] {
             TPassEntryView view(Main());
             Form->SelectPassEntriesForExport(view, nullptr, false, false);
         },
         {QStringLiteral("All passwords"), QStringLiteral("Selected passwords")}},
    };
    for (const Case& c : cases) {
        // Emptied for every case, so a command that shows no choice cannot pass on the lines of
        // the case before.
        offered.clear();
        Show(c.Module, QString::number(ann));
        c.Run();
        EXPECT_EQ(offered, c.Expected) << c.Name;
    }
}

// The state of the menu entries is worked out whenever the menu opens, so every change here is
// followed by a call to FileImpExpMIPopup before anything is checked.
TEST_F(ExportDBTest, theMailEntriesAreEnabledOnlyWithAnAccount) {
    vexatest::TMailWindowShellFake mailWindow;
    vexatest::TMessageFilesShellFake messageFiles;
    ASSERT_TRUE(Open(vmToday));
    auto* mail = Form->FileExpMI->findChild<QMenu*>(QStringLiteral("FileExpMailMI"));
    ASSERT_NE(mail, nullptr);
    // The file exports of mail, placed there when the menu first opens and
    // shown while their writers are there.
    mailWindow.OnMailExportMessages = [](TDB&, TSyncForm*, int, QList<qint64>&) { return false; };
    messageFiles.OnMailForEachLoaded = [](TDB&, const QList<qint64>&, std::function<void(qint64)>) {};
    messageFiles.OnSaveMessageMIME = [](TDB&, qint64, QIODevice&) {};
    messageFiles.OnExportMessagesPDF = [](TDB&, const QList<qint64>&, const QString&) { return 0; };
    // This first opening places the mail entries; the callbacks above have to be set by then.
    Form->FileImpExpMIPopup(Form->FileExpMI);
    QAction* eml = mail->findChild<QAction*>(QStringLiteral("FileExpMailEMLMI"));
    QAction* pdf = mail->findChild<QAction*>(QStringLiteral("FileExpMailPDFMI"));
    // The action may belong to the form and not to the menu that shows it, so both are searched.
    if (!eml) eml = Form->findChild<QAction*>(QStringLiteral("FileExpMailEMLMI"));
    if (!pdf) pdf = Form->findChild<QAction*>(QStringLiteral("FileExpMailPDFMI"));
    ASSERT_TRUE(eml && pdf);
    // The two entries must stand first in the submenu, EML before PDF.
    ASSERT_EQ(mail->actions().mid(0, 2), QList<QAction*>({eml, pdf}));
    for (const bool account : {false, true}) {
        // Captures account by value, because the check stays installed after this pass of the loop
        // has ended.
        SetMailAccountCheck([account](TDB&, bool) { return account; });
        Form->FileImpExpMIPopup(Form->FileExpMI);
        EXPECT_EQ(eml->isEnabled(), account);
        EXPECT_EQ(pdf->isEnabled(), account);
    }
    Exports.OnExportVCard = [](TContactView&, TGroupView*, const QString&) { return 0; };
    Form->FileImpExpMIPopup(Form->FileExpMI);
    QAction* vCard = Form->FileExpMI->findChild<QAction*>(QStringLiteral("FileExpContvCardMI"));
    ASSERT_NE(vCard, nullptr);
    EXPECT_TRUE(vCard->isVisible());
    EXPECT_TRUE(vCard->isEnabled());
    // With the database closed the vCard entry must go grey, although its writer is still set.
    Form->DBClose(false);
    Form->FileImpExpMIPopup(Form->FileExpMI);
    EXPECT_FALSE(vCard->isEnabled()) << "leaves are disabled without a database";
}

} // namespace
} // namespace vexashelltest
