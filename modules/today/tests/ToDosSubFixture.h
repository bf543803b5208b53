/*
 * Sets the process-wide state that the pane reads (settings, static flags, hooks, the shell
 * clock), runs a real pane on it and turns its tree into strings that tests compare. SetUp comes
 * first, then a test inserts rows and calls Open or OpenFilled. Loading is asynchronous: a pane
 * clears its DataChanged flag once a refresh is merged, and the waiting helpers watch that flag.
 * Index 0 of the paired statics belongs to the side pane, index 1 to the Today variant. TearDown
 * removes the pane and the refresh threads before the connection they work with.
 */
#pragma once
// The tasks pane over the to-do fixture's database: the program's main
// connection is a TDatabase of its own on the same file, the fixture's own
// connection writes to-dos as another user would, the real refresh thread
// fills the pane, the shell's clock is the test's, and helpers read the tree.

#include "core/db/schema/Database.h"
#include "core/items/ModuleViews.h"
#include "core/items/ToDo.h"
#include "core/items/tests/ToDoFixture.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "modules/frames/SyncThr.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/widgets/TagEditFrameBase.h"
#include "modules/today/ToDosSubFrm.h"
#include "modules/todo/ToDoDateGroups.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/shell/ShellState.h"

#include <QApplication>
#include <QBoxLayout>
#include <QStandardItemModel>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Readable values in failure messages.
inline void PrintTo(const QString& Text, std::ostream* Out) {
    *Out << '"' << Text.toStdString() << '"';
}

namespace vexatest {

// Order and leading spaces are kept, because the expected rows use two spaces per tree level.
inline QStringList Strings(std::initializer_list<const char*> Items) {
    QStringList out;
    for (const char* item : Items) out << QString::fromUtf8(item);
    return out;
}

class ToDosSubTest : public ToDoDBTest {
protected:
    void SetUp() override {
        ToDoDBTest::SetUp();
        // Texts with bars are lists picked by position. The section names count from 0: a to-do
        // without a date comes under "#8", "No date".
        SetLangTexts({{179, QStringLiteral("Me")},
                      {239, QStringLiteral("Public|Private|Custom")},
                      {420, QStringLiteral("Tree")},
                      {529, QStringLiteral("As in tasks")},
                      {533, QStringLiteral("Custom order")},
                      {538, QStringLiteral("All lists")},
                      {844, QStringLiteral("Has attachments")},
                      {865, QStringLiteral("Highest|High|Higher|Normal|Lower|Low|Lowest")},
                      {971, QStringLiteral("Number of sub-tasks")},
                      {972, QStringLiteral("Completed sub-tasks")},
                      {1900, QStringLiteral("Click here to add a task")},
                      {1901, QStringLiteral("Due")},
                      {1918, QStringLiteral("Start")},
                      {1962, QStringLiteral("Overdue|Today|Tomorrow|This week|Next week|Later this month|"
                                            "Next month|Later|No date|Completed|Not started|Started")},
                      {2204, QStringLiteral("Yesterday")},
                      {2304, QStringLiteral("Repeating")},
                      {8532, QStringLiteral("&Reminder")},
                      {8843, QStringLiteral("No matching tasks")}});
        Program = std::make_unique<TDatabase>();
        Program->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*Program).Open(DatabaseFile());
        // The main database is a plain pointer to an object that Program owns, so TearDown clears
        // it before destroying Program.
        SetMainDatabase(Program.get());
        Settings::ToDos::SideQuickAdd = false;
        Settings::ToDos::SubViewMode = 1;
        Settings::ToDos::SubShowDateTime = false;
        Settings::ToDos::ShowSubCount = false;
        // With -1 completed to-dos stay visible; tests set 0 to have them left out at once.
        Settings::ToDos::DeleteCompletedDaysAfter = -1;
        Settings::ToDos::DisplCat = 1;
        Settings::Tasks::ToDosDateMode = 0;
        Settings::Tasks::ToDosCollapsedSections = 0;
        Settings::Today::ToDosCollapsedSections = 0;
        Settings::Today::ToDosDateMode = 0;
        Settings::Today::ToDosViewMode = 1;
        Settings::Today::ToDosShowDateTime = false;
        Settings::Today::DueDate = true;
        Settings::Today::HideCompl = false;
        // The window is counted in days from today at 0:00. With 3 a to-do due on the 12th is
        // shown, and one due on the 13th needs 4.
        Settings::Today::ToDosPreview = 3;
        Settings::Layout::SubFormToDosShowSearch = true;
        Settings::Options::TodayToDosShowSearch = true;
        Settings::Layout::SubFormSmallFont = false;
        Settings::Layout::FontSize = 9;
        Settings::Options::TasksToDosHideTags = false;
        Settings::Options::TodayToDosHideTags = false;
        Settings::Options::DisableTooltips = true;
        HidePrivateInModule[miToDo] = false;
        HidePrivateInModule[miToday] = false;
        // With 306 the tests expect rows by title: "Done" comes before "Open" although it was
        // inserted later.
        TToDosSubForm::FallbackArrangeBy[0] = TToDosSubForm::FallbackArrangeBy[1] = 306;
        TToDosSubForm::SavedScrollOffset = 0;
        TToDosSubForm::LastCheckTick = 0;
        // Both variants start as changed. Otherwise the first Open would have nothing to read, and
        // Merged would return at once on an empty pane.
        TToDosSubForm::DataChanged[0] = TToDosSubForm::DataChanged[1] = true;
        TToDosSubForm::CategoriesChanged[0] = TToDosSubForm::CategoriesChanged[1] = true;
        TToDosSubForm::AskSendInvitationsHook = [](TToDo&) { return -1; };
        // The ids asked to be edited are collected in Edited for the test to check. The hook is
        // static and captures this fixture, so it must be cleared in TearDown.
        TToDosSubForm::EditToDosHook = [this](const QString& IDs, TUndoStack*) { Edited << IDs; };
        // The member is read at each call, so a test can change ActiveModule after SetUp.
        DateGroupActiveModule() = [this] { return ActiveModule; };
        // Time stands still until a test changes Tick.
        SetShellTickSource([this] { return Tick; });
        TTagEditFrame::InstallFactory();
    }
    void TearDown() override {
        // Destroying the host deletes the pane too, while its hooks, settings and database are
        // still in place.
        Host.reset();
        // The threads must be gone before Program is destroyed further down.
        ModuleRefresh::StopRefreshThreads();
        HideItemHint();
        SetShellTickSource({});
        SetTagEditFrameFactory(nullptr);
        DateGroupActiveModule() = nullptr;
        for (auto* hook : {&TToDosSubForm::SelectRecordsHook}) *hook = nullptr;
        TToDosSubForm::AskSendInvitationsHook = nullptr;
        TToDosSubForm::SendInvitationsHook = nullptr;
        TToDosSubForm::EditToDosHook = nullptr;
        TToDosSubForm::NewToDoHook = nullptr;
        TToDosSubForm::OpenLinkHook = nullptr;
        TToDosSubForm::GoToItemHook = nullptr;
        TToDosSubForm::FallbackArrangeBy[0] = TToDosSubForm::FallbackArrangeBy[1] = 300;
        // Two loops are needed because one braced list can hold pointers of a single type: the
        // numeric settings here, the boolean ones below.
        for (auto* s : {&Settings::ToDos::SubViewMode, &Settings::ToDos::DisplCat, &Settings::Tasks::ToDosDateMode,
                        &Settings::Today::ToDosDateMode, &Settings::Today::ToDosViewMode,
                        &Settings::Today::ToDosPreview, &Settings::Layout::FontSize,
                        &Settings::Tasks::ToDosCollapsedSections, &Settings::Today::ToDosCollapsedSections})
            s->Reset();
        for (auto* s : {&Settings::ToDos::SideQuickAdd, &Settings::ToDos::SubShowDateTime,
                        &Settings::ToDos::ShowSubCount, &Settings::Today::ToDosShowDateTime,
                        &Settings::Today::DueDate, &Settings::Today::HideCompl,
                        &Settings::Layout::SubFormToDosShowSearch, &Settings::Options::TodayToDosShowSearch,
                        &Settings::Layout::SubFormSmallFont, &Settings::Options::TasksToDosHideTags,
                        &Settings::Options::TodayToDosHideTags, &Settings::Options::DisableTooltips})
            s->Reset();
        HidePrivateInModule[miToDo] = false;
        HidePrivateInModule[miToday] = false;
        SetMainDatabase(nullptr);
        Program.reset();
        ToDoDBTest::TearDown();
    }

    // The pane in a host panel, shown, after the first data update.
    template <class TPane = TToDosSubForm> void Open(int width = 300, int height = 500) {
        // A host left from an earlier Open is destroyed here together with its pane.
        Host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(Host.get());
        // Without margins the pane gets the whole width and height asked for.
        layout->setContentsMargins(0, 0, 0, 0);
        Pane = new TPane(Host.get());
        layout->addWidget(Pane);
        Host->setGeometry(300, 200, width, height);
        Host->show();
        QApplication::setActiveWindow(Host.get());
        // Returns before the refresh is merged, so the tree is still empty here; call Merged
        // before looking at rows.
        Pane->UpdateData();
    }
    int Variant() const { return Pane && Pane->IsTodayVariant() ? 1 : 0; }
    [[nodiscard]] bool Merged() {
        const int v = Variant();
        // The wait keeps the event loop running, which lets the merge happen on this thread. It
        // gives false after 20 seconds, and true at once if the flag was already clear, so set the
        // flag before starting a refresh.
        return QTest::qWaitFor([v] { return !TToDosSubForm::DataChanged[v]; }, 20000);
    }
    template <class TPane = TToDosSubForm> void OpenFilled(int width = 300, int height = 500) {
        Open<TPane>(width, height);
        // A failure here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(Merged());
    }
    // Another user changed to-dos: the event arrives and the merge is waited for.
    [[nodiscard]] bool Refreshed() {
        // Set by hand before the alert, so that Merged cannot succeed on the flag left clear by
        // the previous merge.
        TToDosSubForm::DataChanged[0] = TToDosSubForm::DataChanged[1] = true;
        Pane->ToDosSubEventAlert(QStringLiteral("TODO"));
        return Merged();
    }
    // "  " per level + title; "+" a quick-add row, "#k" a section header,
    // "@" a day header.
    QStringList Rows() const {
        QStringList out;
        // Goes depth first, each parent before its children, as the tree shows them. It is a
        // std::function so that it can call itself.
        std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int level) {
            for (int r = 0; r < Pane->FToDosModel->rowCount(parent); ++r) {
                const QModelIndex node = Pane->FToDosModel->index(r, 0, parent);
                // Stays for a row that is neither a special row nor backed by a to-do.
                QString text = QStringLiteral("?");
                // Section marks start at 100: mark 108 prints as "#8".
                const int mark = NodeMark(node);
                if (IsAddNewNode(node)) text = QStringLiteral("+");
                else if (mark == nmGroupHeader) text = QStringLiteral("@");
                else if (IsGroupHeaderNode(node)) text = QStringLiteral("#%1").arg(mark - 100);
                else if (TToDo* todo = Pane->ToDoOfNode(node)) text = todo->Title();
                out << QString(level * 2, u' ') + text;
                walk(node, level + 1);
            }
        };
        walk(QModelIndex(), 0);
        return out;
    }
    // Invalid when the to-do has no row, for example when a filter hides it.
    QModelIndex Row(qint64 id) const { return FindNodeByID(Pane->ToDosVT, id); }
    void Focus(qint64 id) {
        const QModelIndex node = Row(id);
        ASSERT_TRUE(node.isValid()) << id;
        Pane->ToDosVT->setFocus();
        // Replaces the whole selection, and the pane reports the change through SelectRecordsHook.
        Pane->ToDosVT->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect |
                                                                   QItemSelectionModel::Rows);
    }
    // A to-do with dates, by SQL (columns as the to-do view names them).
    void SetDates(qint64 id, TDateTime start, TDateTime due) {
        // A zero time leaves its column untouched: SetDates(a, 0, Day(5, 12)) writes only ENDTIME.
        if (start.Value() != 0) SetColumnTime(id, QStringLiteral("STARTTIME"), start);
        if (due.Value() != 0) SetColumnTime(id, QStringLiteral("ENDTIME"), due);
    }
    void SetColumnTime(qint64 id, const QString& column, TDateTime time) {
        // Written straight to the database, so an open pane shows it only after Refreshed. The
        // column name goes into the statement as it is, and fractions of a second are dropped.
        Exec(QStringLiteral("update TODOS set %1='%2' where IDTODO=%3")
                 .arg(column, time.ToQDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                 .arg(id));
    }
    TToDo* Loaded(qint64 id) const {
        // Searches the view's loaded list and not the tree; null once a deletion has been merged.
        const qsizetype at = Pane->FView->ToDos().IndexOfItem(id);
        return at >= 0 ? Pane->FView->ToDos().Get(at) : nullptr;
    }

    std::unique_ptr<TDatabase> Program;
    // Declared after Program, so it is also destroyed before it.
    std::unique_ptr<QWidget> Host;
    // Owned by Host and valid only while Host lives; after Host.reset() call Open before using it
    // again.
    TToDosSubForm* Pane = nullptr;
    QStringList Edited;
    quint64 Tick = 100000;
    // Tests of the Today variant set miToday before opening the pane.
    int ActiveModule = miCalendar;
};

} // namespace vexatest
