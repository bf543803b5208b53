// Module hosting on offscreen widgets: module windows made on first use
// (placeholders where no module is registered), the menu merge, the switch
// with its password gate and redraw suppression, and the view rebuild.
#include "core/db/ColumnCrypto.h"
#include "core/db/schema/Database.h"
#include "core/settings/FileServices.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "testing/NotesShellFake.h"
#include "testing/CalendarShellFake.h"
#include "testing/MailWindowShellFake.h"
#include "testing/TestSupport.h"
#include "ui/foundation/ProgramIcon.h"
#include "ui/shell/PlaceholderModuleForm.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"
#include "ui/shell/SwitchRedraw.h"
#include "ui/shell/tests/ShellTestWindow.h"
#include "testing/MailAccountsShellFake.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

// Runs a real main window with fake modules. A test registers a fake for a view, GetViewForm or
// ChangeViewMode makes its window, and Modules.Made then gives access to it, so the test can read
// how often it was reloaded or saved. Views without a fake get a placeholder. Further fakes stand
// in for mail, calendar and notes services, and queued answers replace the user at prompts. The
// password locks and language texts live outside the window, so the fixture clears them around
// each test.
QStringList ModuleHostingNames(const QList<QAction*>& Actions) {
    QStringList names;
    for (QAction* a : Actions) names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    return names;
}

// Counts the paint events a widget itself receives.
class ModuleHostingPaints : public QObject {
public:
    // Watches from outside as an event filter, so the widget needs no subclass.
    explicit ModuleHostingPaints(QWidget* Widget) { Widget->installEventFilter(this); }
    int Count = 0;

protected:
    // Returning false passes the event on, so the widget still paints as usual while it is
    // counted.
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Paint) ++Count;
        return false;
    }
};

class ModuleHostingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No database opens behind the tests' backs when the loop idles.
        FirstIdlePending = false;
        // The tests find bars and panels by object name, so these must exist before the first
        // lookup.
        EnsureShellControls(Form);
        LockedModules = 0;
    }
    void TearDown() override {
        LockedModules = 0;
        ClearLangTexts();
    }
    // Declared before Form and so destroyed after it: the registrations outlast the window that
    // uses them.
    ModuleRegistration Modules;
    TMainForm Form;
};

TEST_F(ModuleHostingTest, aViewWithoutAModuleGetsAPlaceholderShowingItsName) {
    SetLangTexts({{123, QStringLiteral("Notes")}});
    // No fake is registered for notes here, so the window has to fall back to the placeholder.
    TSyncForm* form = Form.GetViewForm(vmNotes);
    auto* placeholder = dynamic_cast<TPlaceholderModuleForm*>(form);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->findChild<QLabel*>(QStringLiteral("ModuleNameLab"))->text(), QStringLiteral("Notes"));
    // A placeholder has no items, so its selection is the text "0" and not an empty one.
    EXPECT_EQ(placeholder->GetSelection(false), QStringLiteral("0"));
    EXPECT_EQ(Form.GetViewForm(vmNotes), form) << "made once";
    EXPECT_EQ(form->parentWidget(), Form.findChild<QWidget*>(QStringLiteral("FormPan2")));
    // There are eight views, 0 to 7, so -1 and 8 are the nearest indexes outside; both give null
    // and make no window.
    EXPECT_EQ(Form.GetViewForm(-1), nullptr);
    EXPECT_EQ(Form.GetViewForm(8), nullptr);
}

TEST_F(ModuleHostingTest, moduleMenusMergeIntoTheirGroupsAndTheMainMenuKeepsGroupOrder) {
    Modules.Fake(vmTasks, [](FakeModule& m) {
        // Each entry is a group number and the names of its items. Where the separator stands
        // decides whether the items go to the bottom or the top of the main menu's group, or
        // whether the menu moves over whole.
        m.AddMenuBar({
            {0, {"-", "ModFileA", "ModFileB"}}, // separator first: bottom of File
            {6, {"ModToolsA", "ModToolsB", "-"}}, // separator last: top of Tools
            {1, {"ModEditA"}},                    // no separator: whole, between File and View
            {5, {"-", "ModNoMainA"}},             // no main item of group 5: whole
        });
        m.AddTopPan();
    });
    QMenuBar* bar = MainMenuBar(Form);
    // Taken before GetViewForm makes the module, as making it is what merges the menus.
    const QStringList fileBefore = ModuleHostingNames(TopItemOfGroup(bar, 0)->menu()->actions());
    const QStringList toolsBefore = ModuleHostingNames(TopItemOfGroup(bar, 6)->menu()->actions());
    TSyncForm* module = Form.GetViewForm(vmTasks);

    EXPECT_EQ(ModuleHostingNames(TopItemOfGroup(bar, 0)->menu()->actions()),
              fileBefore + QStringList({"-", "ModFileA", "ModFileB"}));
    EXPECT_EQ(ModuleHostingNames(TopItemOfGroup(bar, 6)->menu()->actions()),
              QStringList({"ModToolsA", "ModToolsB", "-"}) + toolsBefore);
    QList<int> groups;
    // The low byte of GroupIndex is the menu group and the bits above it tell modules apart: 1030
    // is 1024 + 6, and masking leaves group 6. Equal neighbours still count as sorted.
    for (QAction* a : bar->actions()) groups << (a->property("GroupIndex").toInt() & 0xFF);
    EXPECT_TRUE(std::is_sorted(groups.begin(), groups.end())) << "groups in order";
    EXPECT_TRUE(groups.contains(1));
    EXPECT_TRUE(groups.contains(5));
    // The emptied module items stay in the module's own bar.
    auto* moduleBar = module->findChild<QMenuBar*>(QStringLiteral("ModuleMenu"));
    // Four menus were added and groups 1 and 5 moved over whole, which leaves the two menus of
    // groups 0 and 6 whose items were taken out.
    EXPECT_EQ(moduleBar->actions().size(), 2);
    // Moved items are the window's, so their shortcuts work with the menu bar hidden.
    EXPECT_TRUE(Form.actions().contains(module->findChild<QAction*>(QStringLiteral("ModFileA"))));
    // The toolbar went into the main toolbar, shown only with its module.
    auto* topPan = Form.findChild<QToolBar*>(QStringLiteral("TBXToolbar2"))->findChild<QWidget*>(QStringLiteral("TopPan"));
    ASSERT_NE(topPan, nullptr);
    // The window itself is never shown in this test, so isVisible() would be false in any case;
    // isVisibleTo() tells whether the panel would show along with it.
    EXPECT_FALSE(topPan->isVisibleTo(&Form));
    Form.ChangeViewMode(vmTasks, true);
    EXPECT_TRUE(topPan->isVisibleTo(&Form));
    Form.ChangeViewMode(vmNotes, true);
    EXPECT_FALSE(topPan->isVisibleTo(&Form));
}

TEST_F(ModuleHostingTest, switchingFromTasksToNotesShowsTheNotesItemsAndHidesTheTasksOnes) {
    QMenuBar* bar = MainMenuBar(Form);
    QAction* notesTop = bar->addMenu(QStringLiteral("NotesOnly"))->menuAction();
    // 1024 is 4 * 256 and marks a notes item, 768 is 3 * 256 and marks a tasks item. Both have a
    // low byte of 0, which puts them in File's group.
    notesTop->setProperty("GroupIndex", 1024);
    QAction* tasksTop = bar->addMenu(QStringLiteral("TasksOnly"))->menuAction();
    tasksTop->setProperty("GroupIndex", 768);
    QMenu* tools = TopItemOfGroup(bar, 6)->menu();
    QAction* notesSub = tools->addAction(QStringLiteral("notes tool"));
    // The mark works inside a menu as well: this item belongs to notes and to group 6, though it
    // stands among the shared Tools items.
    notesSub->setProperty("GroupIndex", 1024 + 6);
    QAction* file = TopItemOfGroup(bar, 0);

    Form.ChangeViewMode(vmTasks, true);
    EXPECT_TRUE(tasksTop->isVisible());
    EXPECT_FALSE(notesTop->isVisible());
    EXPECT_FALSE(notesSub->isVisible());
    EXPECT_FALSE(file->isVisible()) << "a shown module item of group 0 takes File's place";

    Form.ChangeViewMode(vmNotes, true);
    EXPECT_TRUE(notesTop->isVisible());
    EXPECT_TRUE(notesTop->isEnabled());
    EXPECT_FALSE(tasksTop->isVisible());
    // Hidden items are disabled too, because a disabled action does not answer its shortcut.
    EXPECT_FALSE(tasksTop->isEnabled());
    EXPECT_TRUE(notesSub->isVisible());

    // Today has no marked items here, so nothing takes File's place any longer and it returns.
    Form.ChangeViewMode(vmToday, true);
    EXPECT_FALSE(notesTop->isVisible());
    EXPECT_TRUE(file->isVisible());
}

TEST_F(ModuleHostingTest, theShownModuleAgainAndIndexesOutsideTheViewsDoNothing) {
    Modules.Fake(vmContacts);
    Form.ChangeViewMode(vmContacts, true);
    // The entry is filled when the window is made, so it is read only after the switch.
    FakeModule* contacts = Modules.Made[vmContacts];
    ASSERT_NE(contacts, nullptr);
    EXPECT_EQ(contacts->Reloads, 1);
    EXPECT_EQ(Form.FActiveForm, contacts);
    EXPECT_TRUE(contacts->isVisibleTo(&Form));

    // The view already shown and three indexes outside the range must all return before anything
    // is saved or reloaded.
    for (int index : {int(vmContacts), -1, 8, -100}) {
        Form.ChangeViewMode(index, true);
        EXPECT_EQ(Form.FViewMode, vmContacts) << index;
        EXPECT_EQ(contacts->Reloads, 1) << index;
        EXPECT_EQ(contacts->Saves, 0) << index;
    }
    Form.ChangeViewMode(vmToday, true);
    EXPECT_EQ(contacts->Saves, 1) << "the module left saves its pending edits";
    EXPECT_FALSE(contacts->isVisibleTo(&Form));
    EXPECT_TRUE(Form.findChild<QAbstractButton*>(QStringLiteral("NavGroup0"))->isChecked());
}

TEST_F(ModuleHostingTest, aLockedModuleOpensOnlyWithTheRightPasswordWhichClearsEveryLock) {
    // The password typed at the prompt is checked against that of the database object. Setting one
    // on an object that is not opened is enough for this.
    Form.FDB = std::make_unique<TDatabase>();
    Form.FDB->SetPassword(DataPasswordBytes(QStringLiteral("secret")), craRijndael_128);
    Form.ChangeViewMode(vmToday, true);
    // One bit per view, at the position of its index. Two are set so that the test can see a
    // single right password clear both.
    const quint32 locks = (1u << vmNotes) | (1u << vmPasswords);
    LockedModules = locks;
    {
        TPromptAnswerer answers;
        answers.AnswerPassword(QStringLiteral("wrong"));
        answers.AnswerButton(IDOK); // the wrong-password box
        Form.ChangeViewMode(vmNotes, true);
        EXPECT_EQ(Form.FViewMode, vmToday);
        EXPECT_EQ(LockedModules.load(), locks);
        // No answer may be left over: both the password prompt and the error box must have come
        // up.
        EXPECT_EQ(answers.Pending(), 0);
    }
    {
        TPromptAnswerer answers;
        answers.AnswerCancel();
        Form.ChangeViewMode(vmNotes, true);
        EXPECT_EQ(Form.FViewMode, vmToday);
        EXPECT_EQ(LockedModules.load(), locks);
        EXPECT_EQ(answers.Calls().size(), 1) << "a cancelled prompt shows no error";
    }
    EXPECT_FALSE(Form.FSetViewMode);
    {
        TPromptAnswerer answers;
        answers.AnswerPassword(QStringLiteral("secret"));
        // Only notes is opened, yet the lock on passwords goes as well, as the password is the
        // same for all modules.
        Form.ChangeViewMode(vmNotes, true);
        EXPECT_EQ(Form.FViewMode, vmNotes);
        EXPECT_EQ(LockedModules.load(), 0u);
    }
    // Without asking (the caller asked already) the locks go too.
    LockedModules = locks;
    {
        TPromptAnswerer answers;
        // False as the second argument skips the prompt. No answers are queued, and the list of
        // calls proves that none was needed.
        Form.ChangeViewMode(vmPasswords, false);
        EXPECT_EQ(Form.FViewMode, vmPasswords);
        EXPECT_EQ(LockedModules.load(), 0u);
        EXPECT_TRUE(answers.Calls().isEmpty());
    }
}

TEST_F(ModuleHostingTest, aLongReloadRepaintsOnceAfterTheDelayAndOnceAtTheEnd) {
    QWidget* formPan = Form.findChild<QWidget*>(QStringLiteral("FormPan"));
    Form.resize(640, 480);
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    ModuleHostingPaints paints(formPan);
    // Stays -1 if the reload never runs, which the check for 1 below then reports.
    int duringReload = -1;
    bool sawEarlyPaint = false;
    Modules.Fake(vmCalendar, [&](FakeModule& m) {
        m.OnReload = [&] {
            // A reload that lets events through until the early repaint came.
            sawEarlyPaint = vexatest::ProcessUntil([&] { return paints.Count > 0; }, 10000);
            duringReload = paints.Count;
        };
    });
    // Paints left over from showing the window are worked off first, so the counter starts at 0
    // just before the switch.
    QCoreApplication::processEvents();
    paints.Count = 0;
    Form.ChangeViewMode(vmCalendar, true);
    EXPECT_TRUE(sawEarlyPaint);
    // The single paint during the reload is the early one; the second of the two counted below
    // comes when the switch has ended.
    EXPECT_EQ(duringReload, 1);
    EXPECT_EQ(paints.Count, 2);
    EXPECT_TRUE(formPan->updatesEnabled());
}

TEST(SwitchRedraw, aShortReloadLeavesTheOwnersRepaintTheOnlyOne) {
    QWidget window;
    window.resize(100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Plays the part of the owner, which turns updates off around a reload and turns them on again
    // itself.
    window.setUpdatesEnabled(false);
    {
        TSwitchRedraw redraw(&window);
        // No events are processed within this scope, so the delay cannot run out and the object
        // ends without having switched updates on.
        EXPECT_FALSE(redraw.SwitchedOn());
    }
    EXPECT_FALSE(window.updatesEnabled());
    {
        TSwitchRedraw redraw(&window);
        // Processing events lets the delay pass; from then on the window repaints although its
        // owner still holds updates off.
        ASSERT_TRUE(vexatest::ProcessUntil([&] { return redraw.SwitchedOn(); }));
        EXPECT_TRUE(window.updatesEnabled());
    }
    // The state the owner set must be back when the object goes, as the owner relies on turning
    // updates on itself for the final repaint.
    EXPECT_FALSE(window.updatesEnabled()) << "switched off again at the end";
}

TEST_F(ModuleHostingTest, theMailAccountOfferIsMadeOncePerOpen) {
    SetLangTexts({{2612, QStringLiteral("Add a mail account?")}});
    Form.FDB = std::make_unique<TDatabase>();
    int added = 0;
    // 0 stands for no account. The fake reads the variable by reference, so changing it to 7 later
    // acts as if an account had been added.
    qint64 defaultAccount = 0;
    vexatest::TMailAccountsShellFake mailAccounts;
    mailAccounts.DefaultAccount = [&](TDB&) { return defaultAccount; };
    mailAccounts.OnAddMailAccount = [&] { ++added; };
    TPromptAnswerer answers;
    // A single answer is enough for three switches, because only the first visit to mail may ask.
    answers.AnswerButton(IDYES);
    Form.ChangeViewMode(vmMail, true);
    Form.ChangeViewMode(vmToday, true);
    Form.ChangeViewMode(vmMail, true);
    EXPECT_EQ(added, 1);
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls().first().Text, QStringLiteral("Add a mail account?"));
    // The next open offers again; with an account nothing is asked.
    Form.FMailAddOffered = false;
    defaultAccount = 7;
    Form.ChangeViewMode(vmToday, true);
    Form.ChangeViewMode(vmMail, true);
    EXPECT_EQ(answers.Calls().size(), 1);
}

TEST_F(ModuleHostingTest, restoringTheViewsTwiceKeepsEightSlotsAndReleasesTheOldWindows) {
    Modules.Fake(vmNotes);
    Form.ChangeViewMode(vmNotes, true);
    // A QPointer is needed because RestoreViews deletes this window; Modules.Made holds the new
    // one afterwards.
    QPointer<FakeModule> first = Modules.Made[vmNotes];
    ASSERT_FALSE(first.isNull());
    Form.RestoreViews();
    EXPECT_TRUE(first.isNull()) << "the old window is released";
    QPointer<FakeModule> second = Modules.Made[vmNotes];
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(Form.FViewMode, vmNotes);
    EXPECT_EQ(Form.FActiveForm, second.data());
    // The second round shows that rebuilding does not pile up: the slots stay at ViewCount instead
    // of doubling.
    Form.RestoreViews();
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(Form.FForms.size(), size_t(ViewCount));
    int made = 0;
    for (TSyncForm* f : Form.FForms) made += f ? 1 : 0;
    EXPECT_EQ(made, 1) << "only the shown module is made again";
    // Counts the child widgets too, so an old window that was dropped from FForms but left in the
    // panel would be noticed.
    EXPECT_EQ(Form.findChild<QWidget*>(QStringLiteral("FormPan2"))->findChildren<FakeModule*>().size(), 1);

    // Releasing makes nothing again: the slots remain, each of them null, and no module counts as
    // shown.
    Form.ReleaseViews();
    EXPECT_EQ(Form.FActiveForm, nullptr);
    for (TSyncForm* f : Form.FForms) EXPECT_EQ(f, nullptr);
}

TEST_F(ModuleHostingTest, theShownModuleAnswersForItsSelectionAndJustCreatedItems) {
    Modules.Fake(vmContacts);
    EXPECT_EQ(Form.SelectedItemOfType(itContact), 0) << "no module shown";
    Form.ChangeViewMode(vmContacts, true);
    FakeModule* contacts = Modules.Made[vmContacts];
    const qint64 group = NewItemID(itContGroup), contact = NewItemID(itContact);
    // The selection is a text of item IDs with commas between them. Each ID carries its item type,
    // so the contact is found although it comes second.
    contacts->Selection = QString::number(group) + u',' + QString::number(contact);
    EXPECT_EQ(Form.SelectedItemOfType(itContact), contact);
    EXPECT_EQ(Form.SelectedItemOfType(itContGroup), group);
    // Nothing in the selection is a note, and the answer is 0 instead of some other selected item.
    EXPECT_EQ(Form.SelectedItemOfType(itNote), 0);

    // The ID is handed on only if its type belongs to the shown module, so the contacts module
    // still holds 0 after this call.
    Form.SetJustCreatedItemID(NewItemID(itNote));
    EXPECT_EQ(contacts->FJustCreatedID, 0) << "a note is not the contacts module's";
    Form.SetJustCreatedItemID(contact);
    EXPECT_EQ(contacts->FJustCreatedID, contact);
}

TEST_F(ModuleHostingTest, theSwitchSendsTheViewUsageEvents) {
    std::vector<std::pair<QString, QString>> events;
    ResetAnaliticsForTesting();
    // Collects name and value of each event and leaves out the third argument, which the test does
    // not compare.
    SetAnaliticsSink([&](const QString& Name, const QString& Value, const QString&) { events.push_back({Name, Value}); });
    Settings::Options::StoreStatistics.Set(true);
    // The mail window names its layout; the calendar's is named after its
    // view mode.
    vexatest::TMailWindowShellFake mail;
    mail.OnMailViewKind = [] { return QStringLiteral("Wide"); };
    vexatest::TCalendarShellFake calendar;
    // View mode 10 is the one whose event is expected under the name WeekAgenda below.
    calendar.ViewMode = 10;
    // The notes window says whether its editor shows the ruler.
    vexatest::TNotesShellFake notes;
    notes.ShowsRuler = true;
    Form.ChangeViewMode(vmMail, true);
    Form.ChangeViewMode(vmCalendar, true);
    Form.ChangeViewMode(vmNotes, true);
    // The sink writes into a local vector, so it is removed before that goes.
    SetAnaliticsSink(nullptr);
    // The pairs are looked up anywhere among the events, so their order and further events do not
    // matter.
    for (const auto& [module, kind] :
         {std::pair{"Mail", "Wide"}, std::pair{"Calendar", "WeekAgenda"}, std::pair{"Notes", "Ruler"}})
        EXPECT_NE(std::find(events.begin(), events.end(),
                            std::make_pair(QString::fromLatin1(module), QString::fromLatin1(kind))),
                  events.end())
            << module;
}

TEST_F(ModuleHostingTest, theMenuBarToggleFollowsTheSetting) {
    // The setting outlives the window. Two toggles bring it back to this value, so the test leaves
    // it as it was: true turns to false and then to true again.
    const bool before = Settings::Options::ShowMenuBar.Get();
    QAction toggle(QStringLiteral("menu bar"));
    Form.ShowMenuExecute();
    Form.ShowMenuUpdate(&toggle);
    EXPECT_EQ(toggle.isChecked(), !before);
    Form.ShowMenuExecute();
    Form.ShowMenuUpdate(&toggle);
    EXPECT_EQ(toggle.isChecked(), before);
}

TEST_F(ModuleHostingTest, theModuleUserInterfaceShowsOnlyWithADatabase) {
    QMenuBar* bar = MainMenuBar(Form);
    QAction* view = TopItemOfGroup(bar, 2);
    QAction* go = TopItemOfGroup(bar, 3);
    QAction* file = TopItemOfGroup(bar, 0);
    // Asserted because all three pointers are used below.
    ASSERT_TRUE(view && go && file);
    QWidget* formPan = Form.findChild<QWidget*>(QStringLiteral("FormPan"));
    QWidget* leftPan = Form.findChild<QWidget*>(QStringLiteral("LeftPan"));
    Form.ShowModuleUI(false);
    EXPECT_FALSE(view->isVisible());
    EXPECT_FALSE(go->isVisible());
    EXPECT_TRUE(file->isVisible()) << "File stays";
    EXPECT_FALSE(formPan->isHidden()) << "the module area keeps the no-database notice";
    // Checked only where the window has a left panel.
    if (leftPan) EXPECT_TRUE(leftPan->isHidden());
    Form.ShowModuleUI(true);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(go->isVisible());
    EXPECT_FALSE(formPan->isHidden());
    if (leftPan) EXPECT_FALSE(leftPan->isHidden());
}

TEST_F(ModuleHostingTest, theFocusGoesToTheShownModulesListOnlyFromTheMainWindow) {
    Modules.Fake(vmNotes, [](FakeModule& m) {
        // A line edit stands in for the list: it accepts focus, and its object name is the one the
        // notes list is looked up by.
        auto* list = new QLineEdit(&m);
        list->setObjectName(QStringLiteral("NotesVT"));
    });
    Form.resize(640, 480);
    Form.show();
    Form.activateWindow();
    // A widget has focus only in the active window, so the test waits for activation before it
    // switches.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    Form.ChangeViewMode(vmNotes, true);
    QWidget* list = Modules.Made[vmNotes]->findChild<QWidget*>(QStringLiteral("NotesVT"));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->hasFocus());

    // A control that has the focus keeps it.
    auto* elsewhere = new QLineEdit(Form.findChild<QWidget*>(QStringLiteral("FormPan")));
    elsewhere->show();
    elsewhere->setFocus();
    ASSERT_TRUE(elsewhere->hasFocus());
    // Called directly while another control of the same window has the focus. The list must not
    // take it away from someone who is typing.
    Form.FocusModuleList();
    EXPECT_TRUE(elsewhere->hasFocus());
}

TEST_F(ModuleHostingTest, aModulesOwnToolbarGrowsWithTheMenuFont) {
    Modules.Fake(vmContacts, [](FakeModule& m) { m.AddTopPan(); });
    Form.GetViewForm(vmContacts);
    // Looked for inside the main toolbar, because the panel has left the module window by now.
    auto* topPan = Form.findChild<QToolBar*>(QStringLiteral("TBXToolbar2"))->findChild<QWidget*>(QStringLiteral("TopPan"));
    ASSERT_NE(topPan, nullptr);
    // The panel is 15 pixels higher than a line of the menu font: a font height of 17 gives 32. A
    // fixed height would cut off larger fonts.
    EXPECT_EQ(topPan->height(), 15 + QFontMetrics(QApplication::font("QMenu")).height());
    // It goes with its module window.
    QPointer<QWidget> kept = topPan;
    // The main toolbar is the panel's parent now, so deleting the module window would not take the
    // panel along by itself; releasing the views has to.
    Form.ReleaseViews();
    EXPECT_TRUE(kept.isNull());
}

// A module built of pane windows (the Today module: its events pane has a
// caption strip "TopPan" reading the calendar's caption) docks its own
// toolbar; every pane keeps its caption strip where it stands.
TEST_F(ModuleHostingTest, theMainToolbarHostsTheModulesOwnToolbarNeverOneOfItsPanes) {
    struct TCase {
        const char* Name;
        bool OwnTopPan;
    };
    // The module's own toolbar comes in two forms, a bare toolbar named TopTB or a panel named
    // TopPan. The pane is the same in both cases.
    for (const TCase c : {TCase{"own toolbar", false}, TCase{"own top panel", true}}) {
        QPointer<QWidget> paneStrip, own;
        Modules.Fake(vmToday, [&](FakeModule& m) {
            if (c.OwnTopPan) {
                own = m.AddTopPan();
            } else {
                own = new QToolBar(&m);
                own->setObjectName(QStringLiteral("TopTB"));
            }
            auto* pane = new FakeModule(&m);
            pane->setObjectName(QStringLiteral("EventsPane"));
            auto* inner = new QWidget(pane);
            // The strip has the same object name as a module's own top panel, so a search by name
            // alone could pick it by mistake.
            paneStrip = pane->AddTopPan();
            // Puts the strip one level deeper: module, pane, inner widget, strip. It stays below
            // the module in the widget tree, which the last check relies on.
            paneStrip->setParent(inner);
            new QLabel(QStringLiteral("CALENDAR"), paneStrip);
        });
        TSyncForm* module = Form.GetViewForm(vmToday);
        ASSERT_NE(module, nullptr) << c.Name;
        auto* toolbar = Form.findChild<QToolBar*>(QStringLiteral("TBXToolbar2"));
        // Both pointers are set by the fake's setup, so this also shows that the setup ran.
        ASSERT_TRUE(own && paneStrip) << c.Name;
        EXPECT_TRUE(toolbar->isAncestorOf(own)) << c.Name;
        EXPECT_FALSE(toolbar->isAncestorOf(paneStrip)) << c.Name;
        EXPECT_TRUE(module->isAncestorOf(paneStrip)) << c.Name;
        // Without the release the second case would get the window made for the first, and its
        // setup would not run.
        Form.ReleaseViews();
    }
}

TEST_F(ModuleHostingTest, theShownModulesToolbarCommandsAndButtonsAllShowPictures) {
    // Some of its commands the theme names, others only by their captions,
    // set after the toolbar was built; one brings a picture of its own.
    QAction *add = nullptr, *week = nullptr, *own = nullptr;
    QToolButton* layout = nullptr;
    const QIcon mine = PlaceholderIcon(QStringLiteral("Mine"));
    // The fake has one command with a name the theme knows, one with an unknown name, one with an
    // icon of its own, and a button that is no command of the toolbar itself.
    Modules.Fake(vmNotes, [&](FakeModule& m) {
        auto* toolbar = new QToolBar(m.AddTopPan());
        toolbar->setObjectName(QStringLiteral("TopTB"));
        add = toolbar->addAction(QString());
        add->setObjectName(QStringLiteral("AddTBI"));
        week = toolbar->addAction(QString());
        week->setObjectName(QStringLiteral("SomeViewOfItsOwn"));
        own = toolbar->addAction(mine, QStringLiteral("Zoom"));
        layout = new QToolButton(toolbar);
        toolbar->addWidget(layout);
    });
    Form.GetViewForm(vmNotes);
    // The captions arrive after the module window is made and before it is shown, so pictures
    // chosen only while the toolbar is built would miss them.
    week->setText(QStringLiteral("Week"));
    layout->setText(QStringLiteral("Layout"));
    Form.ChangeViewMode(vmNotes, true);
    // Icons made separately never share a cache key, so their drawn images are compared instead.
    EXPECT_EQ(add->icon().pixmap(16).toImage(), QIcon::fromTheme(QStringLiteral("list-add")).pixmap(16).toImage());
    // The placeholder shows the first letter of the caption: W for Week, and L for Layout below.
    EXPECT_EQ(week->icon().pixmap(16).toImage(), PlaceholderIcon(QStringLiteral("W")).pixmap(16).toImage());
    EXPECT_EQ(layout->icon().pixmap(16).toImage(), PlaceholderIcon(QStringLiteral("L")).pixmap(16).toImage());
    // Here the cache key is the right test: the command must keep the very icon it brought, not
    // one that merely looks alike.
    EXPECT_EQ(own->icon().cacheKey(), mine.cacheKey());
}

} // namespace
} // namespace vexashelltest
