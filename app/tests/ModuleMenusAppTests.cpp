// The main window's menus with the program's modules in it, each module
// shown in turn: what a user sees in the menu bar, with the English
// language file loaded.
#include "ui/shell/tests/ShellDBFixture.h"

#include "core/settings/Languages.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/FileUtils.h"
#include "modules/calendar/TasksForm.h"
#include "modules/contacts/ContactsForm.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/SelCatDlg.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/notes/NotesFrm.h"
#include "modules/passwords/PassFrm.h"
#include "modules/tags/LinksFrame.h"
#include "modules/tags/TagsRegistration.h"
#include "modules/today/CalendarFrame.h"
#include "modules/today/SubCalFrm.h"
#include "modules/today/TasksSubFrm.h"
#include "modules/today/ToDosSubFrm.h"
#include "modules/today/TodayFrm.h"
#include "modules/todo/ToDoCompletion.h"
#include "modules/todo/ToDosFrm.h"

#include <QToolButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QToolBar>
#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

// The module windows and the parts they stack, as the program installs them.
void InstallModuleWindows() {
    TTagEditFrame::InstallFactory();
    InstallSelCatDialog();
    InstallAttachmentViews();
    TAttachmFrame2::InstallFactory();
    InstallToDoHooks();
    TCalendarFrame::InstallFactory();
    InstallToDosSubForm();
    InstallSubCalFrame();
    InstallCalendarModule();
    InstallTagsModule();
    InstallLinksPanel();
    InstallTagsShellServices();
    InstallPasswordsModule();
    InstallContactsModule();
    InstallToDosModule();
    InstallNotesModule();
    InstallTodayModule();
    InstallTasksSubForm();
}

QString MenuPath(const QStringList& Path) {
    return Path.join(QStringLiteral(" > "));
}

// Every menu opened as a user opens it, so its items follow their rules.
void OpenMenu(QMenu* Menu) {
    emit Menu->aboutToShow();
}

// An item as the opened menu showed it.
struct TShownAction {
    QPointer<QAction> Action;
    QString Path;
    QString Name;
    QString Text;
    QKeySequence Shortcut;
    bool Enabled;
};
TShownAction Snapshot(QAction* A, const QString& Path) {
    return {A, Path, A->objectName(), A->text(), A->shortcut(), A->isEnabled()};
}

// The visible items of a menu and of its visible submenus, each opened first.
void CollectShown(QMenu* Menu, const QStringList& Path, QList<TShownAction>& Out) {
    OpenMenu(Menu);
    for (QAction* a : Menu->actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        const QStringList path = Path + QStringList{a->text().isEmpty() ? u'<' + a->objectName() + u'>' : a->text()};
        Out.append(Snapshot(a, MenuPath(path)));
        if (a->menu()) CollectShown(a->menu(), path, Out);
    }
}

// What a caption must not be: empty, an object name, or a shortcut alone.
QString CaptionFault(const TShownAction& Item) {
    static const QRegularExpression objectName(QStringLiteral("^[A-Z][A-Za-z0-9]*(MI|SMI|Act|Action|Btn|PM)$"));
    const QString text = QString(Item.Text).remove(u'&').trimmed();
    if (text.isEmpty()) return QStringLiteral("no caption");
    if (objectName.match(text).hasMatch()) return QStringLiteral("an object name");
    if (!Item.Shortcut.isEmpty() && (text == Item.Shortcut.toString() ||
                                     text == Item.Shortcut.toString(QKeySequence::NativeText)))
        return QStringLiteral("its shortcut alone");
    return QString();
}

struct TModuleCase {
    int View;
    const char* GoAction;
};
constexpr TModuleCase ModuleCases[] = {{vmToday, "GoToday"},  {vmCalendar, "GoTasks"},  {vmTasks, "GoToDos"},
                                       {vmNotes, "GoNotes"},  {vmContacts, "GoContacts"}, {vmPasswords, "GoPass"}};

class ModuleMenusApp : public ShellDBTest {
protected:
    void SetUp() override {
        ShellDBTest::SetUp();
        ClearLanguages();
        const int index = AddLanguageFile(qEnvironmentVariable("VEXA_SOURCE_DIR") +
                                          QStringLiteral("/core/resources/Languages/English.lng"));
        ASSERT_GE(index, 0);
        ASSERT_TRUE(SetLanguage(index));
        // The shortcut table as a first start reads it: every command's default.
        AddShortCutActionDefaults();
        TShortCutSettings keys;
        for (const TDefaultShortCut& row : DefaultShortCuts())
            if (row.Command != 0) keys.Values.insert(QString::number(row.Command), QString::number(row.ShortCut));
        SetShortCutSettings(keys);
        InstallModuleWindows();
        // The program loads its language before it makes its window.
        Form.reset();
        Form = std::make_unique<TMainForm>();
        FirstIdlePending = false;
        Form->resize(1400, 900);
        Form->show();
        ASSERT_TRUE(Open(vmToday));
    }
    QMenuBar* Bar() { return Form->findChild<QMenuBar*>(QStringLiteral("TBXToolbar1")); }
    // Every visible item of the menu bar and of its menus, as a user opens them.
    QList<TShownAction> Shown() {
        QList<TShownAction> out;
        for (QAction* top : Bar()->actions()) {
            if (!top->isVisible()) continue;
            const QString caption = top->text().isEmpty() ? u'<' + top->objectName() + u'>' : top->text();
            out.append(Snapshot(top, caption));
            if (top->menu()) CollectShown(top->menu(), {caption}, out);
        }
        return out;
    }
    QAction* Top(int Group) {
        for (QAction* top : Bar()->actions())
            if (top->isVisible() && top->menu() && (top->menu()->property("GroupIndex").toInt() & 0xFF) == Group)
                return top;
        return nullptr;
    }
    // A module opened through the Go menu.
    void Go(const TModuleCase& Case) {
        QAction* go = Form->findChild<QAction*>(QString::fromLatin1(Case.GoAction));
        ASSERT_TRUE(go);
        OpenMenu(Top(3)->menu());
        ASSERT_TRUE(go->isVisible() && go->isEnabled()) << Case.GoAction;
        go->trigger();
        QApplication::processEvents();
        ASSERT_EQ(Form->FViewMode, Case.View);
    }
};

// The free-tool entries of the Help menu are named after the tools' pages,
// not by the language file.
bool CaptionedElsewhere(const TShownAction& Item) {
    return Item.Name == u"FreeTool1MI" || Item.Name == u"FreeTool2MI";
}

TEST_F(ModuleMenusApp, everyShownMenuEntryOfEveryModuleHasACaptionFromTheLanguageFile) {
    for (const TModuleCase& c : ModuleCases) {
        Go(c);
        for (const TShownAction& item : Shown()) {
            if (CaptionedElsewhere(item)) continue;
            const QString fault = CaptionFault(item);
            EXPECT_TRUE(fault.isEmpty()) << "module " << c.View << ": " << item.Path.toStdString() << " ["
                                         << item.Name.toStdString() << "] shows " << fault.toStdString();
        }
    }
}

TEST_F(ModuleMenusApp, noShortcutBelongsToTwoCommandsThatAreOnTogether) {
    // The new-event command keeps its default key in every module.
    QAction* newEvent = Form->findChild<QAction*>(QStringLiteral("InsertTask"));
    ASSERT_TRUE(newEvent);
    EXPECT_EQ(newEvent->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    for (const TModuleCase& c : ModuleCases) {
        Go(c);
        // The opened menus' entries, then the commands the main window and the
        // shown module carry for their keys.
        QList<TShownAction> items = Shown();
        QList<QAction*> keyed = Form->actions();
        if (Form->FActiveForm) keyed += Form->FActiveForm->actions();
        for (QAction* a : keyed)
            if (a->isVisible()) items.append(Snapshot(a, QStringLiteral("window: ") + a->objectName()));
        QHash<QString, TShownAction> owners;
        QSet<QAction*> seen;
        for (const TShownAction& item : items) {
            if (!item.Action || !item.Enabled || item.Shortcut.isEmpty() || seen.contains(item.Action)) continue;
            seen.insert(item.Action);
            const QString key = item.Shortcut.toString();
            auto it = owners.constFind(key);
            if (it == owners.constEnd()) {
                owners.insert(key, item);
                continue;
            }
            ADD_FAILURE() << "module " << c.View << ": " << key.toStdString() << " opens both "
                          << it->Path.toStdString() << " [" << it->Name.toStdString() << "] and "
                          << item.Path.toStdString() << " [" << item.Name.toStdString() << "]";
        }
    }
}

TEST_F(ModuleMenusApp, theGoMenuKeepsTheModuleListBesideAModulesOwnEntries) {
    const char* modules[] = {"GoToday", "GoTasks", "GoToDos", "GoNotes", "GoContacts", "GoPass"};
    for (const TModuleCase& c : ModuleCases) {
        Go(c);
        QAction* go = Top(3);
        ASSERT_TRUE(go) << "module " << c.View << " shows no Go menu";
        EXPECT_EQ(go->menu()->objectName(), QStringLiteral("GoMI"));
        QList<TShownAction> entries;
        CollectShown(go->menu(), {}, entries);
        QStringList names;
        for (const TShownAction& e : entries) names << e.Name;
        for (const char* name : modules)
            EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << "module " << c.View << ": " << name;
        if (c.View == vmCalendar) {
            EXPECT_TRUE(names.contains(QStringLiteral("TodayAct")));
            EXPECT_TRUE(names.contains(QStringLiteral("GoToDateAct")));
        } else {
            EXPECT_FALSE(names.contains(QStringLiteral("TodayAct"))) << "module " << c.View;
        }
    }
}

TEST_F(ModuleMenusApp, aModuleMenuShowsOnlyWithItsModuleAndEmptyMenusStayAway) {
    // Today brings nothing to the View menu, which keeps the window's own
    // toggles; the calendar and the to-dos bring their entries.
    Go(ModuleCases[0]);
    ASSERT_TRUE(Top(2));
    QList<TShownAction> todayView;
    CollectShown(Top(2)->menu(), {}, todayView);
    QStringList names;
    for (const TShownAction& e : todayView) names << e.Name;
    EXPECT_TRUE(names.contains(QStringLiteral("ViewStatusBar")));
    EXPECT_FALSE(names.contains(QStringLiteral("DayView")));
    EXPECT_FALSE(names.contains(QStringLiteral("KanbanView")));
    Go(ModuleCases[1]);
    ASSERT_TRUE(Top(2));
    QList<TShownAction> calendarView;
    CollectShown(Top(2)->menu(), {}, calendarView);
    names.clear();
    for (const TShownAction& e : calendarView) names << e.Name;
    EXPECT_TRUE(names.contains(QStringLiteral("DayView")));
    Go(ModuleCases[2]);
    ASSERT_TRUE(Top(2));
    QList<TShownAction> toDosView;
    CollectShown(Top(2)->menu(), {}, toDosView);
    names.clear();
    for (const TShownAction& e : toDosView) names << e.Name;
    EXPECT_FALSE(names.contains(QStringLiteral("DayView"))) << "the calendar's entries left with it";
    EXPECT_TRUE(names.contains(QStringLiteral("KanbanView")));
    // Today's own menu holds the empty-trash command under "Actions".
    Go(ModuleCases[0]);
    QAction* actions = Top(4);
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->text(), GetLangStr(3205));
    EXPECT_EQ(actions->text(), QStringLiteral("Actions"));
}

} // namespace
} // namespace vexashelltest
namespace vexashelltest {
namespace {

// After a module switch every control the shown module shows paints again:
// a control left without redrawing keeps showing the module before it.
TEST_F(ModuleMenusApp, theCalendarListPaintsAfterASwitchFromEveryModule) {
    Go({vmCalendar, "GoTasks"});
    QAction* list = Form->FActiveForm->findChild<QAction*>(QStringLiteral("TableView"));
    ASSERT_TRUE(list);
    list->trigger();
    QApplication::processEvents();
    const TModuleCase from[] = {{vmTrash, "GoTrash"}, {vmToday, "GoToday"}, {vmNotes, "GoNotes"}};
    for (const TModuleCase& c : from) {
        Go(c);
        Go({vmCalendar, "GoTasks"});
        QApplication::processEvents();
        auto* tree = Form->FActiveForm->findChild<QWidget*>(QStringLiteral("TasksVT"));
        ASSERT_TRUE(tree && tree->isVisible()) << "after module " << c.View;
        QStringList frozen;
        for (QWidget* w : Form->FActiveForm->findChildren<QWidget*>())
            if (w->isVisible() && !w->updatesEnabled()) frozen << w->objectName() + u':' + w->metaObject()->className();
        EXPECT_TRUE(frozen.isEmpty()) << "after module " << c.View << ": " << frozen.join(u' ').toStdString();
    }
}

} // namespace
} // namespace vexashelltest
namespace vexashelltest {
namespace {

// The names of the visible entries of the menu bar's menu at Group, as a
// user opens it; empty when no such menu shows.
QStringList ShownNames(QAction* Top) {
    QStringList names;
    if (!Top || !Top->menu()) return names;
    QList<TShownAction> entries;
    CollectShown(Top->menu(), {}, entries);
    for (const TShownAction& e : entries) names << e.Name;
    return names;
}

// Where a module's entries show: the menu bar's place (1 Edit, 2 View,
// 4 the module's Actions menu, 5 Insert, 6 Tools) and whether the menu is
// the module's own (it goes with the module) or a main menu it joins.
struct TModuleEntryCase {
    TModuleCase Module;
    int Group;
    const char* Entry;
    bool OwnMenu;
};
constexpr TModuleEntryCase ModuleEntryCases[] = {
    {{vmNotes, "GoNotes"}, 1, "Undo", true},
    {{vmNotes, "GoNotes"}, 1, "Copy", true},
    {{vmNotes, "GoNotes"}, 1, "ReplaceMI", true},
    {{vmNotes, "GoNotes"}, 2, "Navigation", false},
    {{vmNotes, "GoNotes"}, 2, "WordWrap", false},
    {{vmNotes, "GoNotes"}, 2, "LayoutMI", false},
    {{vmNotes, "GoNotes"}, 4, "AddToRoot", true},
    {{vmNotes, "GoNotes"}, 4, "AddAsChild", true},
    {{vmNotes, "GoNotes"}, 4, "PickIcon", true},
    {{vmNotes, "GoNotes"}, 5, "InsDateTimeDialog", true},
    {{vmNotes, "GoNotes"}, 6, "CheckSpelling", false},
    {{vmNotes, "GoNotes"}, 6, "WordsCount", false},
    {{vmContacts, "GoContacts"}, 1, "Undo", true},
    {{vmContacts, "GoContacts"}, 1, "SelectAll", true},
    {{vmContacts, "GoContacts"}, 1, "Print", true},
    {{vmContacts, "GoContacts"}, 2, "TableViewVSMI", false},
    {{vmContacts, "GoContacts"}, 2, "HideGroup", false},
    {{vmContacts, "GoContacts"}, 2, "QuickAddBar", false},
    {{vmContacts, "GoContacts"}, 4, "Add", true},
    {{vmContacts, "GoContacts"}, 4, "AddGroup", true},
    {{vmContacts, "GoContacts"}, 4, "Edit", true},
};

TEST_F(ModuleMenusApp, theNotesAndContactsModulesBringTheirMenusWhileTheyAreShown) {
    for (const TModuleEntryCase& c : ModuleEntryCases) {
        const std::string where = std::string(c.Entry) + " of module " + std::to_string(c.Module.View) + " in menu " +
                                  std::to_string(c.Group);
        Go(c.Module);
        QAction* top = Top(c.Group);
        ASSERT_TRUE(top) << where << ": no such menu shows";
        EXPECT_TRUE(ShownNames(top).contains(QString::fromLatin1(c.Entry))) << where;
        // A menu of the module's own carries the module in its group index.
        const int module = (top->menu()->property("GroupIndex").toInt() >> 8) & 0xFF;
        if (c.OwnMenu) EXPECT_EQ(module, c.Module.View + 1) << where;
        else EXPECT_EQ(module, 0) << where;
        // Gone with the module, wherever it stood.
        Go({vmToday, "GoToday"});
        for (const TShownAction& item : Shown()) {
            if (!item.Action || item.Name != QString::fromLatin1(c.Entry)) continue;
            // A submenu's entry belongs to its menu, which belongs to the window.
            QObject* owner = item.Action->parent();
            if (qobject_cast<QMenu*>(owner) && owner->parent()) owner = owner->parent();
            EXPECT_NE(owner, Form->FForms[size_t(c.Module.View)])
                << where << ": still shown in Today as " << item.Path.toStdString();
        }
    }
}

// The View menu's toggles of the window's frame: captioned, checked as the
// part they show, and hiding and showing it.
struct TViewToggleCase {
    const char* Action;
    int Text;
    const char* Part;
};
constexpr TViewToggleCase ViewToggleCases[] = {
    {"ViewStatusBar", 1840, "StatusBar1"}, {"ViewNavPanel", 1852, "LeftPan"}, {"ViewToolBar", 1851, "TBXToolbar2"}};

TEST_F(ModuleMenusApp, theViewMenuTogglesHideAndShowTheWindowsParts) {
    for (const TModuleCase& module : {TModuleCase{vmToday, "GoToday"}, TModuleCase{vmNotes, "GoNotes"},
                                      TModuleCase{vmContacts, "GoContacts"}}) {
        Go(module);
        for (const TViewToggleCase& c : ViewToggleCases) {
            const std::string where = std::string(c.Action) + " in module " + std::to_string(module.View);
            QWidget* part = Form->findChild<QWidget*>(QString::fromLatin1(c.Part));
            ASSERT_TRUE(part) << where;
            ASSERT_TRUE(Top(2)) << where;
            ASSERT_TRUE(ShownNames(Top(2)).contains(QString::fromLatin1(c.Action))) << where;
            auto* toggle = Form->findChild<QAction*>(QString::fromLatin1(c.Action));
            ASSERT_TRUE(toggle) << where;
            EXPECT_EQ(toggle->text(), GetLangStr(c.Text)) << where;
            EXPECT_FALSE(toggle->text().isEmpty()) << where;
            EXPECT_TRUE(toggle->isCheckable()) << where;
            ASSERT_TRUE(part->isVisibleTo(Form.get())) << where;
            EXPECT_TRUE(toggle->isChecked()) << where;
            for (const bool shown : {false, true}) {
                OpenMenu(Top(2)->menu());
                ASSERT_TRUE(toggle->isEnabled() && toggle->isVisible()) << where;
                toggle->trigger();
                QApplication::processEvents();
                EXPECT_EQ(part->isVisibleTo(Form.get()), shown) << where;
                OpenMenu(Top(2)->menu());
                EXPECT_EQ(toggle->isChecked(), shown) << where;
            }
        }
    }
}

// The side bar and the module's toolbar row stay inside the window at the
// widths the window allows, whether the window got its width before or
// after the module was shown.
TEST_F(ModuleMenusApp, theSideBarAndTheToolbarRowStayInsideTheWindowInEveryModuleAtAnyWidth) {
    const TModuleCase cases[] = {ModuleCases[3], ModuleCases[4]};
    const auto check = [this](const TModuleCase& c, int Width) {
        QApplication::processEvents();
        ASSERT_TRUE(Form->SubFormPan->isVisible()) << c.GoAction;
        QWidget* central = Form->centralWidget();
        const QRect side(Form->SubFormPan->mapTo(central, QPoint(0, 0)), Form->SubFormPan->size());
        EXPECT_LE(side.right(), central->rect().right()) << c.GoAction << " at " << Width;
        EXPECT_GE(side.left(), Form->FormPan->mapTo(central, QPoint(0, 0)).x()) << c.GoAction << " at " << Width;
        for (QWidget* pane : Form->SubFormPan->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!pane->isVisible()) continue;
            const QRect r(pane->mapTo(Form->SubFormPan, QPoint(0, 0)), pane->size());
            EXPECT_LE(r.right(), Form->SubFormPan->rect().right())
                << c.GoAction << " at " << Width << ": " << pane->objectName().toStdString();
        }
        // The find box at the right end of the module's row.
        // (The module's toolbar row lives in the main toolbar while the module shows.)
        QWidget* find = nullptr;
        for (QWidget* w : Form->TBXToolbar2->findChildren<QWidget*>(QStringLiteral("FindCB")))
            if (w->isVisible()) find = w;
        ASSERT_TRUE(find) << c.GoAction;
        EXPECT_LE(find->mapTo(Form.get(), QPoint(find->width(), 0)).x(), Form->width()) << c.GoAction << " at " << Width;
        EXPECT_GT(find->mapTo(Form.get(), QPoint(0, 0)).x(), 0) << c.GoAction << " at " << Width;
    };
    for (const int width : {1400, 1100, 900}) {
        Form->resize(width, 800);
        for (const TModuleCase& c : cases) {
            Go(c);
            check(c, width);
        }
    }
    // Shown first, narrowed and widened afterwards.
    for (const TModuleCase& c : cases) {
        Form->resize(1400, 800);
        Go(c);
        for (const int width : {1000, 800, 1300}) {
            Form->resize(width, 800);
            check(c, width);
        }
    }
}

// What the notes module wrote into the shared status text goes with it.
TEST_F(ModuleMenusApp, theWordCountOfTheNotesLeavesTheStatusBarWithTheNotes) {
    const auto words = [this] {
        for (int i = 0; i < Form->StatusPanelCount(); ++i)
            if (Form->StatusPanel(i)->text().contains(QStringLiteral("Words:"))) return true;
        return false;
    };
    Go(ModuleCases[3]);
    QApplication::processEvents();
    ASSERT_TRUE(words());
    for (const TModuleCase& c : {ModuleCases[4], ModuleCases[5], ModuleCases[0]}) {
        Go(ModuleCases[3]);
        Go(c);
        QApplication::processEvents();
        EXPECT_FALSE(words()) << c.GoAction;
    }
    // A message someone put into the panel after the count stays.
    Go(ModuleCases[3]);
    Form->StatusPanel(3)->setText(QStringLiteral("Synchronised"));
    Go(ModuleCases[4]);
    EXPECT_EQ(Form->StatusPanel(3)->text(), QStringLiteral("Synchronised"));
}

// A note editor's progress text (a picture being downloaded) stands in panel
// 1 of the main window's status bar, and what was there before comes back.
TEST_F(ModuleMenusApp, theNoteEditorsProgressTextStandsInTheMainWindowsStatusBar) {
    auto& Set = TRichEditFrame::StatusPanelHook();
    auto& Get = TRichEditFrame::StatusPanelTextHook();
    ASSERT_TRUE(Set);
    ASSERT_TRUE(Get);
    Go(ModuleCases[3]);
    QApplication::processEvents();
    const QString before = Form->StatusPanel(1)->text();
    EXPECT_EQ(Get(), before);
    Set(QStringLiteral("Downloading http://pictures.test/a.png"));
    EXPECT_EQ(Form->StatusPanel(1)->text(), QStringLiteral("Downloading http://pictures.test/a.png"));
    Set(before);
    EXPECT_EQ(Form->StatusPanel(1)->text(), before);
}

// Each module's "new" button shows its caption and picture, and a module's
// commands that its menus share with its toolbar answer while
// the module shows, whatever other module showed before: a module's menu
// entries never go into another module's menu, which hides and disables
// them with its module.
TEST_F(ModuleMenusApp, theToolbarsNewButtonOfEachModuleIsOnWhileItsModuleShows) {
    for (const TModuleCase& c : {ModuleCases[5], ModuleCases[0], ModuleCases[4], ModuleCases[5], ModuleCases[2]}) {
        Go(c);
        QApplication::processEvents();
        if (c.View == vmToday) continue;
        QToolButton* add = nullptr;
        for (QToolButton* b : Form->TBXToolbar2->findChildren<QToolButton*>(QStringLiteral("AddBtn")))
            if (b->isVisible()) add = b;
        ASSERT_TRUE(add) << c.GoAction;
        EXPECT_TRUE(add->isEnabled()) << c.GoAction;
        EXPECT_FALSE(add->icon().isNull()) << c.GoAction;
        EXPECT_FALSE(add->text().trimmed().isEmpty()) << c.GoAction;
    }
}

} // namespace
} // namespace vexashelltest
