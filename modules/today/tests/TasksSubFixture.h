/*
 * Builds the surroundings one pane test needs and takes them down again. Events are written
 * through the base fixture's connection, while the pane reads through Program, so a change reaches
 * the tree after a refresh has been merged. A test sets the settings, inserts events, calls Open
 * or OpenFilled, and compares Rows or Days with EventRows; later writes need Refreshed first.
 * Settings, change flags and hooks are global, so SetUp gives them known values and TearDown puts
 * them back.
 */
#pragma once
// The events pane over the event fixture's database (clock fixed at Friday
// 10 May 2024 09:30): the program's main connection is a TDatabase of its own
// on the same file, the fixture's connection writes events as another user
// would, the real refresh thread fills the pane, the shell's tick is the
// test's, and helpers read the tree as text.

#include "core/db/ItemServices.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/Category.h"
#include "core/items/ModuleViews.h"
#include "core/items/Task.h"
#include "core/items/tests/TaskTestFixture.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/LangText.h"
#include "modules/frames/SyncThr.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/today/TasksSubFrm.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/widgets/TagEditFrameBase.h"
#include "ui/shell/ShellState.h"

#include <QApplication>
#include <QBoxLayout>
#include <QStandardItemModel>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace vexatest {

// Readable values in failure messages.
inline void PrintTo(const QString& Text, std::ostream* Out) {
    *Out << '"' << Text.toStdString() << '"';
}

// The result has the same type as Days and Rows, so a failed comparison prints both lists. The
// leading two spaces of an item row are part of the text compared.
inline QStringList EventRows(std::initializer_list<const char*> Items) {
    QStringList out;
    for (const char* item : Items) out << QString::fromUtf8(item);
    return out;
}

class TasksSubTest : public TaskDBTest {
protected:
    void SetUp() override {
        TaskDBTest::SetUp();
        SetLangTexts({{121, QStringLiteral("Calendar")},
                      {803, QStringLiteral("Today")},
                      {887, QStringLiteral("&All day")},
                      {2203, QStringLiteral("All day")},
                      {2204, QStringLiteral("Yesterday")},
                      {3265, QStringLiteral("No events in the next %d days from %s")}});
        // A second connection on the same file: what the fixture writes through DB has to be
        // committed before the pane can see it here.
        Program = std::make_unique<TDatabase>();
        Program->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*Program).Open(DatabaseFile());
        SetMainDatabase(Program.get());
        // Today counts as one of the preview days, so 3 and 0 show the offsets 0, 1 and 2.
        Settings::Today::TasksPreview = 3;
        Settings::Today::TasksPreviewPrior = 0;
        Settings::Today::TasksHideCompl = false;
        Settings::Tasks::ShowOnlyWorkDays = false;
        // Has no effect while ShowOnlyWorkDays is false; a test that turns that on gets a week
        // without Saturday and Sunday.
        Settings::Tasks::WorkDays = 31;
        Settings::Layout::SubFormSmallFont = false;
        Settings::Options::TodayTasksHideTags = false;
        Settings::Options::DisableTooltips = true;
        HidePrivateInModule[miToday] = false;
        // The flags are static and keep what the preceding test left. Raised, they make the first
        // UpdateData start a refresh.
        for (bool* flag : {&TTasksSubForm::EventsChanged[0], &TTasksSubForm::EventsChanged[1],
                           &TTasksSubForm::CategoriesChanged[0], &TTasksSubForm::CategoriesChanged[1]})
            *flag = true;
        TTasksSubForm::LastCheckTick = 0;
        // With -1 a title edit is stored without an invitation question; tests of that question
        // set another answer.
        TTasksSubForm::AskSendInvitationsHook = [](TBaseTask&) { return -1; };
        // This hook and the next capture the fixture, so TearDown has to clear them before the
        // object goes.
        TTasksSubForm::EditTaskHook = [this](TBaseTask& Item, TUndoStack*) { Edited << Item.idItem(); };
        TTasksSubForm::OpenNewEventEditorHook = [this](TDateTime Start, TDateTime, TUndoStack*) {
            NewEventDays << Start;
        };
        SetShellTickSource([this] { return Tick; });
        TTagEditFrame::InstallFactory();
    }
    void TearDown() override {
        // Deletes the pane too, as a child of the host, while its database and hooks still exist.
        // Pane is not to be used from here until the next Open.
        Host.reset();
        // Has to come before Program is released, since the threads work for panes on that
        // database.
        ModuleRefresh::StopRefreshThreads();
        SetShellTickSource({});
        SetTagEditFrameFactory(nullptr);
        for (auto* hook : {&TTasksSubForm::TodayPaneActiveHook, &TTasksSubForm::SidePaneActiveHook})
            *hook = nullptr;
        TTasksSubForm::MoveEventTimesHook = nullptr;
        TTasksSubForm::EditTaskHook = nullptr;
        TTasksSubForm::OpenNewEventEditorHook = nullptr;
        TTasksSubForm::GoToItemHook = nullptr;
        TTasksSubForm::OpenLinkHook = nullptr;
        TTasksSubForm::ShowCalendarDateHook = nullptr;
        TTasksSubForm::RequestWeatherHook = nullptr;
        TTasksSubForm::CancelWeatherRequestsHook = nullptr;
        TTasksSubForm::AskSendInvitationsHook = nullptr;
        TTasksSubForm::SendInvitationsHook = nullptr;
        TTasksSubForm::AddGoogleMeetLinkHook = nullptr;
        TTasksSubForm::ModifiersHook = nullptr;
        for (auto* s : {&Settings::Today::TasksPreview, &Settings::Today::TasksPreviewPrior,
                        &Settings::Tasks::WorkDays})
            s->Reset();
        for (auto* s : {&Settings::Today::TasksHideCompl, &Settings::Tasks::ShowOnlyWorkDays,
                        &Settings::Layout::SubFormSmallFont, &Settings::Options::TodayTasksHideTags,
                        &Settings::Options::DisableTooltips})
            s->Reset();
        HidePrivateInModule[miToday] = false;
        // Taken back before the object is destroyed, so the global main database does not point to
        // a deleted connection.
        SetMainDatabase(nullptr);
        Program.reset();
        TaskDBTest::TearDown();
    }

    // The pane in a host panel, shown, after the first data update. A
    // side-bar date other than 0 opens it in side-panel mode.
    void Open(bool todayHost = true, TDateTime sideBarDate = 0, int width = 400, int height = 600) {
        // A second Open in one test deletes the earlier host together with its pane.
        Host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(Host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        Pane = new TTasksSubForm(Host.get(), todayHost);
        layout->addWidget(Pane);
        // Set before UpdateData, so that the first range already starts at this date.
        Pane->SetSideBarDate(sideBarDate);
        Host->setGeometry(300, 200, width, height);
        Host->show();
        // Keyboard focus takes effect in an active window, which Focus and the key tests depend
        // on.
        QApplication::setActiveWindow(Host.get());
        Pane->UpdateData();
    }
    // The index into the two-element static flags: 1 for the today pane, 0 for the side panel.
    int HostKind() const { return Pane && Pane->TodayHost() ? 1 : 0; }
    // Every refresh thread ended: a result was merged (its thread lives
    // until the merge lets it go), or there was nothing new.
    [[nodiscard]] bool Merged() {
        // The wait runs the event loop, so calls queued to this thread are handled meanwhile. The
        // count covers all refresh threads, not just this pane's, and a timeout of 20 seconds
        // gives false.
        return QTest::qWaitFor([] { return ModuleRefresh::TSyncThread::LiveCount() == 0; }, 20000);
    }
    void OpenFilled(bool todayHost = true, TDateTime sideBarDate = 0) {
        // A failed assertion leaves this helper but not the calling test, which goes on with an
        // unfilled pane.
        Open(todayHost, sideBarDate);
        ASSERT_TRUE(Merged());
    }
    // Another user changed events: the "TASK" event arrives and the merge
    // is waited for.
    [[nodiscard]] bool Refreshed() {
        Pane->TasksEventAlert(QStringLiteral("TASK"));
        return Merged();
    }
    // "@o" a day header of offset o, "  title" its items, "." a day end.
    QStringList Rows() const {
        QStringList out;
        QStandardItemModel* model = Pane->FTasksModel;
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex top = model->index(r, 0);
            const int kind = TTasksSubForm::NodeKind(top);
            if (kind == TasksNodeDayEnd) {
                out << QStringLiteral(".");
                continue;
            }
            // The node kind carries the day: base minus 2 gives "@-2", the base itself gives "@0".
            out << QStringLiteral("@%1").arg(kind - TasksNodeDayHeaderBase);
            for (int c = 0; c < model->rowCount(top); ++c) {
                TBaseTask* item = Pane->ItemOfNode(model->index(c, 0, top));
                // A node whose item is not found shows as "?", so it fails the comparison instead
                // of crashing the test.
                out << QStringLiteral("  ") + (item ? item->Title() : QStringLiteral("?"));
            }
        }
        return out;
    }
    // The rows without the day end nodes.
    QStringList Days() const {
        QStringList out = Rows();
        out.removeAll(QStringLiteral("."));
        return out;
    }
    // The item nodes of an id (one per day it is listed on).
    QModelIndexList Nodes(qint64 id) const {
        // The result follows the tree from top to bottom, so the first entry lies on the earliest
        // listed day.
        QModelIndexList out;
        QStandardItemModel* model = Pane->FTasksModel;
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex top = model->index(r, 0);
            for (int c = 0; c < model->rowCount(top); ++c) {
                const QModelIndex node = model->index(c, 0, top);
                if (TBaseTask* item = Pane->ItemOfNode(node); item && item->idItem() == id) out << node;
            }
        }
        return out;
    }
    // An id that is not listed gives an invalid index.
    QModelIndex Node(qint64 id) const { return Nodes(id).value(0); }
    void Focus(qint64 id) {
        const QModelIndex node = Node(id);
        ASSERT_TRUE(node.isValid()) << id;
        // The new current node replaces the whole selection; a test that wants two items selects
        // the second one afterwards.
        Pane->TasksVT->setFocus();
        Pane->TasksVT->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect |
                                                                   QItemSelectionModel::Rows);
    }
    // An event stored through the fixture's own connection (the other user).
    qint64 InsertEvent(const QString& title, TDateTime start, TDateTime end, qint32 calendar = -1,
                       qint32 category = 0, int completion = -1) {
        auto list = Events();
        TTask* task = list->AddNew();
        task->SetTitle(title);
        task->SetStartTime(start);
        task->SetEndTime(end);
        // Negative arguments stand for "not given": the fixture's calendar is used, and the
        // completion stays as AddNew made it. A category of 0 is likewise left out.
        task->SetidCalendar(calendar < 0 ? Calendar : calendar);
        if (category) task->Category().SetidCategory(category);
        if (completion >= 0) task->SetCompletion(completion);
        task->Store(false);
        return task->idItem();
    }
    // Moves an event into a calendar of that id (one that may not exist).
    void SetEventCalendar(qint64 id, qint32 calendar) {
        TWriteTransaction tr(*DB);
        // Written straight to the table, because the id may belong to no calendar row.
        TSQL& q = *DB->PrepareWriteSQL(1, QStringLiteral("update Tasks set Calendar=:P0 where idTask=:P1"));
        q.Params()[0].SetAsInteger(calendar);
        q.Params()[1].SetAsInt64(id);
        q.ExecQuery();
        tr.Commit();
    }
    // A category row.
    qint32 InsertCategory(const QString& name) {
        // Counted up from 500, so two categories of one test get different ids.
        const qint32 id = NextCategoryID++;
        TWriteTransaction tr(*DB);
        TSQL& q = *DB->PrepareWriteSQL(
            1, QStringLiteral("insert into Categories (idCategory, LastChanged, Name, Color, CategoryIndex) "
                              "values (:P0, current_timestamp, :P1, 0, 0)"));
        q.Params()[0].SetAsInteger(id);
        q.Params()[1].SetAsUTF8String(name);
        q.ExecQuery();
        tr.Commit();
        return id;
    }
    TBaseTask* Loaded(qint64 id) const {
        // Looks in the pane's own list, not in the database; null means that the pane does not
        // hold the event.
        TTaskList& list = Pane->View().Tasks();
        const qsizetype at = list.IndexOfItem(id);
        return at >= 0 ? list.Get(at) : nullptr;
    }
    TDateTime At(int dayOffset, int hour, int minute = 0) const {
        // Day is the Friday of the fixed clock, so At(1, 14) is Saturday 11 May at 14:00 and
        // negative offsets lie in the past. The base method needs its class name here because this
        // one hides it.
        return TaskDBTest::At(TDateTime(Day.Value() + dayOffset), hour, minute);
    }

    // Declared before Host, so that even without TearDown the pane is destroyed first and its
    // database after it.
    std::unique_ptr<TDatabase> Program;
    std::unique_ptr<QWidget> Host;
    // Owned by Host through the widget tree; not to be deleted here.
    TTasksSubForm* Pane = nullptr;
    QList<qint64> Edited;
    QList<TDateTime> NewEventDays;
    // Far enough from a LastCheckTick of 0 that the first double click of a test is not taken for
    // part of a check box click.
    quint64 Tick = 100000;
    qint32 NextCategoryID = 500;
};

} // namespace vexatest
