// The trash window over an embedded database with trashed rows of every
// kind and a fixed clock: the list, its date and value groups, the kind,
// date and quick-find filters, and the commands that restore, delete and
// empty, each ending with the list and the database agreeing.
#include "admin/database/TrashFrm.h"
#include "admin/database/TrashModel.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Calendar.h"
#include "core/items/Contact.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/Task.h"
#include "core/items/TreeInfo.h"
#include "core/items/ToDo.h"
#include "core/items/View.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/tests/FormsDBFixture.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/pickers/SelCalendarDlg.h"
#include "ui/foundation/pickers/SelListDlg.h"
#include "ui/foundation/pickers/SelNoteDlg.h"
#include "ui/foundation/pickers/SelTreeDlg.h"
#include "ui/foundation/widgets/SearchEdit.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Wednesday, 16 December 2026, 12:00; weeks start on Monday.
const TDateTime TrashNow = TDateTime::Encode(2026, 12, 16, 12, 0);

// Opens the trash window over rows inserted straight into the database, with the clock held at
// TrashNow. A test first inserts its rows, then calls Open(), which builds the window and loads
// the list, and after that works on Form and compares the model, the widgets and the tables.
// Settings, module switches and the edit hook are global, so SetUp gives them known values and
// TearDown restores them after the window is gone. Listed(), IndexOf() and Select() address rows
// by subject, so subjects within a test should differ.
class TrashFormTest : public vexauitest::FormsDBTest {
protected:
    void SetUp() override {
        FormsDBTest::SetUp();
        TDateTime::SetClockForTesting(TrashNow);
        SetFirstDay(0);
        // Text 6242 supplies the captions of the date groups and 2409 those of the kinds; both are
        // split at the bars. Texts 358, 2807 and 2808 are three different questions, which lets a
        // test tell from the prompt which command asked.
        SetLangTexts({{6242, QStringLiteral("Today|Yesterday|Last week|Two weeks ago|Three weeks ago|Earlier this "
                                            "month|Last month|Older")},
                      {2409, QStringLiteral("Events|To-dos|Notes|Contacts|Mail|Passwords|Trash")},
                      {2302, QStringLiteral("Without|With")},
                      {899, QStringLiteral("(none)")},
                      {244, QStringLiteral("Items: %d")},
                      {1725, QStringLiteral("Selected")},
                      {8840, QStringLiteral("Nothing for \"%s\"")},
                      {8841, QStringLiteral("Not found")},
                      {8842, QStringLiteral("Found: %d")},
                      {1924, QStringLiteral("Filter")},
                      {1925, QStringLiteral("Filtered")},
                      {358, QStringLiteral("Delete group?")},
                      {2807, QStringLiteral("Delete selection?")},
                      {2808, QStringLiteral("Empty trash?")}});
        Settings::Trash::InGroups = true;
        // A bit mask with one bit per date group; 0 means that the groups are open. Groups of
        // value columns are kept by name in the string list instead.
        Settings::Trash::CollapsedSections = 0;
        Settings::Trash::CollapsedFieldSections = QStringList();
        Settings::Trash::FindField = 0;
        Settings::Trash::MainToolbarOrder = QString();
        Settings::Statusbar::ItemsInViewShow = true;
        Settings::Statusbar::SelectedInViewShow = true;
        for (auto& enabled : ModuleEnabled) enabled = true;
        for (int i = 0; i < ModuleCount; ++i) ModuleOrder[size_t(i)] = i;
        // Live homes for the notes, events and to-dos that Insert creates. A row whose container
        // exists can be restored without a picker, so tests that want a picker give the row
        // another container.
        Tree = InsertContainer(QStringLiteral("NOTETREEEDITVIEW (IDNOTETREE"), itNoteTree, QStringLiteral("Work"));
        Calendar = InsertContainer(QStringLiteral("CALENDAREDITVIEW (IDCALENDAR"), itCalendar, QStringLiteral("Home"));
        List = InsertContainer(QStringLiteral("TODOLISTEDITVIEW (IDTODOLIST"), itToDoList, QStringLiteral("Jobs"));
    }
    void TearDown() override {
        // The window goes first, while the settings, the undo stack and the clock it may use are
        // still in place.
        Form.reset();
        ResetTrashUndoStack();
        // The hook is static and the tests store lambdas in it that refer to their own locals, so
        // it must not outlive the test.
        TTrashForm::EditDeletedItem = nullptr;
        for (auto& enabled : ModuleEnabled) enabled = true;
        Settings::Trash::InGroups.Reset();
        Settings::Trash::CollapsedSections.Reset();
        Settings::Trash::CollapsedFieldSections.Reset();
        Settings::Trash::FindField.Reset();
        Settings::Trash::MainToolbarOrder.Reset();
        UIValues::SearchHistory::TrashFind = QStringList();
        TDateTime::ReleaseClockForTesting();
        FormsDBTest::TearDown();
    }

    // Table is the start of the statement, a view name with an open bracket and the key column,
    // for example "CALENDAREDITVIEW (IDCALENDAR". The remaining columns and the closing bracket
    // are added here.
    qint32 InsertContainer(const QString& Table, TItemType Kind, const QString& Name) {
        const qint32 id = qint32(NewItemID(Kind));
        DB->ExecWriteSQL(1,
                         QStringLiteral("insert into %1, IDACCOUNT, READACCESS, WRITEACCESS, NAME) values (%2, 1, "
                                        "-1, -1, '%3')")
                             .arg(Table)
                             .arg(id)
                             .arg(Name),
                         false);
        return id;
    }

    // The defaults describe a contact deleted at TrashNow. Tests fill it with braces in the order
    // kind, title, status, parent, so a new field belongs after those four.
    struct TRow {
        TItemType Kind = itContact;
        QString Title;
        int Status = 1;         // 1: in the trash
        qint64 Parent = 0;      // note page: its note; groups: the parent group
        qint64 Container = -1;  // -1: the fixture's tree, calendar or list
        double DeletedDaysAgo = 0;
        TDateTime LastChanged = TDateTime::Encode(2026, 12, 1, 9, 0);
    };
    // A row of one of the kinds with a trash.
    qint64 Insert(const TRow& r) {
        const qint64 id = NewItemID(r.Kind);
        // A negative Container selects the fixture's own tree, calendar or list. Other values are
        // taken as they are, so a test can pass the id of a container that does not exist.
        const auto container = [&](qint64 own) { return r.Container < 0 ? own : r.Container; };
        // The switch writes the first part of the column list and of the values for the kind. The
        // last column named in view is the one for the title and has no value in values, because
        // it takes :P0 in the common statement below. A new kind has to keep that order.
        QString view, values;
        switch (r.Kind) {
        case itContact:
            view = QStringLiteral("CONTACTEDITVIEW (IDCONTACT, IDACCOUNT, COLLADR, SUBJECT");
            values = QStringLiteral("%1, 1, 0").arg(id);
            break;
        case itContGroup:
            view = QStringLiteral("GROUPEDITVIEW (IDCONTACT, IDPARENT, IDACCOUNT, COLLADR, SUBJECT");
            values = QStringLiteral("%1, %2, 1, 0").arg(id).arg(r.Parent);
            break;
        case itNote:
            view = QStringLiteral("NOTEEDITVIEW (IDNOTE, IDPARENT, IDNOTETREE, TITLE");
            values = QStringLiteral("%1, 0, %2").arg(id).arg(container(Tree));
            break;
        case itNoteTab:
            view = QStringLiteral("NOTETABEDITVIEW (IDNOTETAB, IDNOTE, NAME");
            values = QStringLiteral("%1, %2").arg(id).arg(r.Parent);
            break;
        case itTask:
            view = QStringLiteral("TASKEDITVIEW (IDTASK, IDPARENT, CALENDAR, REPEATING, STARTTIME, ENDTIME, TITLE");
            values = QStringLiteral("%1, 0, %2, 0, '1.12.2026 10:00', '1.12.2026 11:00'").arg(id).arg(container(Calendar));
            break;
        case itToDo:
            view = QStringLiteral("TODOEDITVIEW (IDTODO, IDPARENT, IDLIST, TITLE");
            values = QStringLiteral("%1, 0, %2").arg(id).arg(container(List));
            break;
        case itPassEntry:
            view = QStringLiteral("PASSENTRYEDITVIEW (IDPASSENTRY, SUBJECT");
            values = QString::number(id);
            break;
        case itPassGroup:
            view = QStringLiteral("PASSGROUPEDITVIEW (IDPASSGROUP, IDPARENT, SUBJECT");
            values = QStringLiteral("%1, 0").arg(id);
            break;
        default: ADD_FAILURE() << "no trash kind"; return 0;
        }
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(
            1, QStringLiteral("insert into %1, READACCESS, WRITEACCESS, STATUS, CREATED, LASTCHANGED, DELETED, PATH) "
                              "values (%2, :P0, -1, -1, :P1, '1.1.2025 08:00', :P2, :P3, :P4)")
                   .arg(view, values));
        sql.Params()[0].SetAsUTF8String(r.Title);
        sql.Params()[1].SetAsInteger(r.Status);
        sql.Params()[2].SetAsDateTime(r.LastChanged);
        // Status 1 gives the row a deletion time and a path, "Folder " plus the title, which the
        // search tests rely on. The time is counted back from noon: 0.1 days is 09:36 on the same
        // day and 1.1 days is 09:36 the day before. Live rows get a null time and an empty path.
        if (r.Status == 1)
            sql.Params()[3].SetAsDateTime(TDateTime(TrashNow.Value() - r.DeletedDaysAgo));
        else
            sql.Params()[3].SetIsNull(true);
        sql.Params()[4].SetAsUTF8String(r.Status == 1 ? QStringLiteral("Folder ") + r.Title : QString());
        sql.ExecQuery();
        tr.Commit();
        return id;
    }
    qint64 Insert(TItemType Kind, const QString& Title, double DaysAgo = 0) {
        TRow r;
        r.Kind = Kind;
        r.Title = Title;
        r.DeletedDaysAgo = DaysAgo;
        return Insert(r);
    }

    // Builds and shows a new window and loads its list. The fixed size matters to the tests that
    // scroll, and the wait for exposure makes sure there is a laid-out window to click and paint.
    // It checks with EXPECT because an ASSERT cannot return from a function with a result.
    TTrashForm& Open() {
        Form = std::make_unique<TTrashForm>();
        Form->resize(900, 500);
        Form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        Form->UpdateData();
        return *Form;
    }
    // The subjects of the item rows in list order, headers as "[CAPTION]".
    QStringList Listed() const {
        // Reads the model and not the view, so the rows of a collapsed group are listed too.
        // Captions are asked for with true as the second argument, which leaves out the item count
        // that a collapsed group otherwise shows.
        QStringList out;
        TTrashModel& m = Form->Model();
        for (int r = 0; r < m.rowCount(); ++r) {
            const QModelIndex top = m.index(r, 0);
            if (m.IsHeader(top)) {
                out << QLatin1Char('[') + Form->GroupCaption(r, true) + QLatin1Char(']');
                for (int c = 0; c < m.rowCount(top); ++c) out << m.RowOf(m.index(c, 0, top))->Subject;
            } else {
                out << m.RowOf(top)->Subject;
            }
        }
        return out;
    }
    // Looks at the top rows and at the rows below headers, so it works with grouping on and off. A
    // header has no item behind it, hence the null test on the first comparison. An unknown
    // subject gives an invalid index.
    QModelIndex IndexOf(const QString& Subject) const {
        TTrashModel& m = Form->Model();
        for (int r = 0; r < m.rowCount(); ++r) {
            const QModelIndex top = m.index(r, 0);
            if (TDeletedItem* row = m.RowOf(top); row && row->Subject == Subject) return top;
            for (int c = 0; c < m.rowCount(top); ++c)
                if (m.RowOf(m.index(c, 0, top))->Subject == Subject) return m.index(c, 0, top);
        }
        return {};
    }
    void Select(const QStringList& Subjects) {
        QItemSelectionModel* s = Form->ItemsVT->selectionModel();
        s->clearSelection();
        for (const QString& subject : Subjects) {
            const QModelIndex i = IndexOf(subject);
            ASSERT_TRUE(i.isValid()) << subject.toStdString();
            s->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            // The first subject also becomes the current row. NoUpdate keeps this from changing
            // the selection that is being built up.
            if (subject == Subjects.first()) s->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
        }
    }
    int Status(const QString& Table, const QString& Key, qint64 ID) const {
        return DB->ReadFieldAsInteger(QStringLiteral("select STATUS from %1 where %2=:P0").arg(Table, Key), ID);
    }
    int Rows(const QString& Table, const QString& Key, qint64 ID) const {
        return DB->ReadFieldAsInteger(QStringLiteral("select count(*) from %1 where %2=:P0").arg(Table, Key), ID);
    }
    // Every item row of the list is a trash row in the database and back.
    void ExpectListMatchesTrash() {
        TDeletedItemList trash(*DB);
        trash.LoadAll();
        QStringList stored;
        for (qsizetype i = 0; i < trash.Count(); ++i) stored << trash.Get(i)->Subject;
        QStringList listed;
        for (const QString& s : Listed())
            if (!s.startsWith(u'[')) listed << s;
        stored.sort();
        listed.sort();
        EXPECT_EQ(listed, stored);
    }

    std::unique_ptr<TTrashForm> Form;
    qint32 Tree = 0, Calendar = 0, List = 0;
};

// ---- The list -------------------------------------------------------------------------

TEST_F(TrashFormTest, anEmptyTrashShowsNoRowsNoHeadersAndNoMessage) {
    // With nothing in the trash there is also no text in place of the rows; such a text belongs to
    // a search that finds nothing, as the quick-find test shows.
    TTrashForm& f = Open();
    EXPECT_EQ(f.Model().rowCount(), 0);
    EXPECT_EQ(f.SectionCount(), 0);
    EXPECT_TRUE(f.Model().EmptyMessage().isEmpty());
    EXPECT_FALSE(f.EmptyAct->isEnabled());
    EXPECT_EQ(f.StatusText(), QStringLiteral("Items: 0"));
}

TEST_F(TrashFormTest, listsEveryKindButPagesOfTrashedNotes) {
    Insert(itContact, QStringLiteral("Contact"));
    Insert(itContGroup, QStringLiteral("Group"));
    const qint64 note = Insert(itNote, QStringLiteral("Note"));
    // Parent is the id of a note that is itself in the trash, so this page comes and goes with its
    // note and gets no row of its own.
    TRow page{itNoteTab, QStringLiteral("Page of trashed note"), 1, note};
    Insert(page);
    TRow liveNote{itNote, QStringLiteral("Live note"), 0};
    const qint64 live = Insert(liveNote);
    TRow loosePage{itNoteTab, QStringLiteral("Loose page"), 1, live};
    Insert(loosePage);
    Insert(itTask, QStringLiteral("Event"));
    Insert(itToDo, QStringLiteral("To-do"));
    Insert(itPassEntry, QStringLiteral("Entry"));
    Insert(itPassGroup, QStringLiteral("Password group"));
    // An item without a subject still has to be listed. It is the ninth row, after contact, group,
    // note, loose page, event, to-do, entry and password group.
    TRow blank{itContact, QString()};
    Insert(blank);
    TTrashForm& f = Open();
    EXPECT_EQ(f.ItemRowCount(), 9);
    EXPECT_FALSE(IndexOf(QStringLiteral("Page of trashed note")).isValid());
    EXPECT_TRUE(IndexOf(QStringLiteral("Loose page")).isValid());
    EXPECT_EQ(f.StatusText(), QStringLiteral("Items: 9"));
    // Every id shown once, for the module's displayed list.
    EXPECT_EQ(f.GetDisplayed().split(u',').size(), 9);
    ExpectListMatchesTrash();
}

TEST_F(TrashFormTest, sortedByDeletionTheRowsFallIntoTheirDateGroups) {
    Insert(itContact, QStringLiteral("Seed"));
    TTrashForm& f = Open();
    // The sign of the sort field is the direction and 404 is the deletion date, so the window
    // starts with the latest deletion at the top.
    ASSERT_EQ(f.View().SortField(), -404);
    // Wednesday 16 December 2026; the week began on Monday the 14th.
    struct TCase {
        TDateTime Deleted;
        int Group;
    } cases[] = {
        {TDateTime::Encode(2026, 12, 16, 0, 1), 0},   {TDateTime::Encode(2026, 12, 15, 23, 0), 1},
        {TDateTime::Encode(2026, 12, 14, 8, 0), 2},   // Monday: in this week
        {TDateTime::Encode(2026, 12, 13, 8, 0), 7},   // Sunday: last week, no weekday group
        {TDateTime::Encode(2026, 12, 7, 0, 0), 7},    {TDateTime::Encode(2026, 12, 6, 0, 0), 8},
        {TDateTime::Encode(2026, 11, 23, 0, 0), 9},   {TDateTime::Encode(2026, 11, 22, 0, 0), 11},
        {TDateTime::Encode(2026, 11, 1, 0, 0), 11},   {TDateTime::Encode(2026, 10, 31, 0, 0), 12},
        {TDateTime::Encode(2026, 9, 1, 0, 0), 13},    {TDateTime::Encode(2026, 8, 31, 0, 0), 14},
        {TDateTime(), 14},
    };
    TDeletedItemList rows(*DB);
    for (const TCase& c : cases) {
        // The row is made by hand and is not put into the list; the form is asked directly for the
        // group of its date.
        TDeletedItem row(rows);
        row.Deleted = c.Deleted;
        EXPECT_EQ(f.DateGroupIndex(row, -404), c.Group) << c.Deleted.Value();
    }
    // On a Monday the days before it belong to last week.
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 12, 14, 9, 0));
    // The refill lets the form take in the new day before it is asked again. With the week
    // starting today, Saturday the 12th belongs to last week, but Sunday the 13th is yesterday,
    // and yesterday is tested ahead of the week.
    f.RefillList(false, false, false);
    TDeletedItem saturday(rows);
    saturday.Deleted = TDateTime::Encode(2026, 12, 12, 9, 0);
    EXPECT_EQ(f.DateGroupIndex(saturday, -404), 7);
    TDeletedItem sunday(rows);
    sunday.Deleted = TDateTime::Encode(2026, 12, 13, 9, 0);
    EXPECT_EQ(f.DateGroupIndex(sunday, -404), 1);
}

TEST_F(TrashFormTest, groupHeadersTakeTheirCaptionsInListOrder) {
    Insert(itContact, QStringLiteral("Now"), 0.1);
    Insert(itContact, QStringLiteral("Monday"), 2);
    Insert(itContact, QStringLiteral("Long ago"), 400);
    Open();
    // DayOfWeek counts from 1 and the name list from 0, hence the subtraction. "Monday" was
    // deleted two days before Wednesday noon, so its group carries the weekday's name. Groups
    // without rows get no header, which leaves three.
    const QString monday = FormatSettings()->LongDayNames.value(TDateTime::Encode(2026, 12, 14).DayOfWeek() - 1);
    EXPECT_EQ(Listed(), (QStringList{QStringLiteral("[TODAY]"), QStringLiteral("Now"), QLatin1Char('[') + monday.toUpper() + QLatin1Char(']'),
                                     QStringLiteral("Monday"), QStringLiteral("[OLDER]"), QStringLiteral("Long ago")}));
    EXPECT_EQ(Form->SectionCount(), 3);
}

TEST_F(TrashFormTest, sortingBySubjectNeverGroupsAndAValueColumnGroupsByKind) {
    Insert(itContact, QStringLiteral("B contact"));
    Insert(itToDo, QStringLiteral("A to-do"));
    Insert(itContact, QStringLiteral("C contact"), 3);
    TTrashForm& f = Open();
    // 405 is the subject column. Its values are mostly different from row to row, so the list
    // stays flat although grouping is switched on, and the rows come in alphabetical order.
    f.View().SetSortField(405);
    f.RefillList(true, false, false);
    EXPECT_FALSE(f.IsGrouped());
    EXPECT_EQ(f.SectionCount(), 0);
    EXPECT_EQ(Listed(), (QStringList{QStringLiteral("A to-do"), QStringLiteral("B contact"), QStringLiteral("C contact")}));
    // 401 is the kind column, so the same three rows now fall into two groups, one for contacts
    // and one for to-dos.
    f.View().SetSortField(401);
    f.RefillList(true, false, false);
    EXPECT_EQ(f.SectionCount(), 2);
    EXPECT_TRUE(Listed().contains(QStringLiteral("[CONTACTS]")));
    EXPECT_TRUE(Listed().contains(QStringLiteral("[TO-DOS]")));
    // Grouping switched off: a plain list.
    f.InGroupsExecute();
    EXPECT_EQ(f.SectionCount(), 0);
    EXPECT_EQ(f.ItemRowCount(), 3);
}

TEST_F(TrashFormTest, aCollapsedGroupCountsItsItemsAndStaysCollapsed) {
    Insert(itContact, QStringLiteral("One"), 0.1);
    Insert(itContact, QStringLiteral("Two"), 0.2);
    Insert(itContact, QStringLiteral("Old"), 400);
    TTrashForm& f = Open();
    ASSERT_EQ(f.GroupCaption(0, false), QStringLiteral("TODAY"));
    // The group of today has number 0, so collapsing it sets bit 0 and the setting becomes 1.
    // While it is closed, the caption carries the number of hidden items; opening it takes the
    // number away and clears the bit.
    f.SetCollapsed(0, true);
    EXPECT_EQ(f.GroupCaption(0, false), QStringLiteral("TODAY (2)"));
    EXPECT_EQ(int(Settings::Trash::CollapsedSections), 1);
    // A new window (the next run reads the same setting).
    Form.reset();
    // The old window has been destroyed by now. Without that step, Open() would build the new one
    // while the old one was still alive.
    TTrashForm& again = Open();
    EXPECT_FALSE(again.ItemsVT->isExpanded(again.Model().index(0, 0)));
    EXPECT_EQ(again.GroupCaption(0, false), QStringLiteral("TODAY (2)"));
    again.SetCollapsed(0, false);
    EXPECT_EQ(again.GroupCaption(0, false), QStringLiteral("TODAY"));
    EXPECT_EQ(int(Settings::Trash::CollapsedSections), 0);
    // A stored collapsed value group that names no group changes nothing.
    Settings::Trash::CollapsedFieldSections = QStringList{QStringLiteral("401=NOTHING")};
    again.View().SetSortField(401);
    again.RefillList(true, false, false);
    EXPECT_TRUE(again.ItemsVT->isExpanded(again.Model().index(0, 0)));
    again.SetCollapsed(0, true);
    EXPECT_TRUE(QStringList(Settings::Trash::CollapsedFieldSections).contains(QStringLiteral("401=CONTACTS")));
}

TEST_F(TrashFormTest, theKindFilterKeepsOneKindAtLeastAndTurnsOffWithAll) {
    Insert(itContact, QStringLiteral("Contact"));
    Insert(itContGroup, QStringLiteral("Group"));
    Insert(itToDo, QStringLiteral("To-do"));
    Insert(itPassEntry, QStringLiteral("Entry"));
    TTrashForm& f = Open();
    // Groups of contacts are not offered as a kind of their own, because they follow the contacts
    // entry.
    const QList<int> offered = f.OfferedKinds();
    ASSERT_EQ(offered, (QList<int>{itTask, itToDo, itNote, itContact, itPassEntry}));
    // Unchecking one of all: every other kind stays.
    f.KindItemClick(itToDo, true);
    // The second argument of KindItemClick is the state before the click, so true means
    // unchecking. An empty FShowTypes means no filter; the first uncheck therefore writes down the
    // other four kinds. The contact, its group and the password entry stay, which makes three
    // rows.
    EXPECT_EQ(f.FShowTypes.size(), 4);
    EXPECT_EQ(f.ItemRowCount(), 3);
    EXPECT_EQ(f.FilterAct->text(), QStringLiteral("Filtered"));
    EXPECT_TRUE(f.ClearFilterMI->isEnabled());
    // Three more unchecks take events, notes and password entries from the list, and contacts are
    // left alone in it.
    for (int kind : {itTask, itNote, itPassEntry}) f.KindItemClick(kind, true);
    ASSERT_EQ(f.FShowTypes, QStringList{QString::number(itContact)});
    // Contacts count their groups.
    EXPECT_EQ(f.ItemRowCount(), 2);
    // The only checked kind stays checked.
    f.KindItemClick(itContact, true);
    EXPECT_EQ(f.FShowTypes, QStringList{QString::number(itContact)});
    for (int kind : {itTask, itToDo, itNote}) f.KindItemClick(kind, false);
    EXPECT_EQ(f.FShowTypes.size(), 4);
    // The last unchecked kind turns the filter off.
    f.KindItemClick(itPassEntry, false);
    // With the fifth kind checked again nothing would be filtered, so the list of kinds is emptied
    // instead of holding all five. The caption of the action and the row count go back to their
    // first state.
    EXPECT_TRUE(f.FShowTypes.isEmpty());
    EXPECT_EQ(f.FilterAct->text(), QStringLiteral("Filter"));
    EXPECT_EQ(f.ItemRowCount(), 4);
}

TEST_F(TrashFormTest, theTodayPresetTwiceSwitchesTheDateFilterOff) {
    // Both contacts were deleted at the same moment and differ in when they were last changed,
    // which shows that this filter looks at the change date and not at the deletion date.
    TRow today{itContact, QStringLiteral("Changed today")};
    today.LastChanged = TDateTime::Encode(2026, 12, 16, 8, 0);
    Insert(today);
    TRow lastYear{itContact, QStringLiteral("Changed last year")};
    lastYear.LastChanged = TDateTime::Encode(2025, 6, 1, 8, 0);
    Insert(lastYear);
    TTrashForm& f = Open();
    // Preset 5 is the one that shows the contact from last year; 1, 4 and 3 keep the one changed
    // today. A click on another preset replaces the previous one, so CheckedModiPreset follows the
    // loop.
    struct TCase {
        int Preset;
        QStringList Shown;
    } cases[] = {{1, {QStringLiteral("Changed today")}},
                 {5, {QStringLiteral("Changed last year")}},
                 {4, {QStringLiteral("Changed today")}},
                 {3, {QStringLiteral("Changed today")}}};
    for (const TCase& c : cases) {
        f.ModiFilterClick(c.Preset);
        EXPECT_EQ(f.CheckedModiPreset(), c.Preset);
        QStringList shown;
        for (const QString& s : Listed())
            if (!s.startsWith(u'[')) shown << s;
        EXPECT_EQ(shown, c.Shown) << c.Preset;
    }
    // Preset 3 is still on from the loop, so this click switches to 1. The next click hits the
    // preset that is already on and removes the filter, which gives -1 and both rows.
    f.ModiFilterClick(1);
    ASSERT_EQ(f.CheckedModiPreset(), 1);
    f.ModiFilterClick(1);
    EXPECT_EQ(f.CheckedModiPreset(), -1);
    EXPECT_EQ(f.ItemRowCount(), 2);
    EXPECT_FALSE(f.ClearFilterMI->isEnabled());
}

TEST_F(TrashFormTest, theQuickFindTakesWordsNotAndTheChosenField) {
    Insert(itContact, QStringLiteral("Red apple"));
    Insert(itContact, QStringLiteral("Green apple"));
    Insert(itContact, QStringLiteral("Red car"));
    TTrashForm& f = Open();
    // Several words must all occur, in whatever order, NOT shuts out rows with the word after it,
    // and quotes ask for the exact phrase. For "apple NOT red" two rows contain apple and one of
    // them contains red, so one stays. Field 0 searches several columns, which is how "folder"
    // hits three paths, while -4 keeps to the subject and finds none.
    struct TCase {
        QString Text;
        int FindField;
        int Rows;
    } cases[] = {
        {QStringLiteral("apple"), 0, 2},        {QStringLiteral("red apple"), 0, 1},
        {QStringLiteral("apple NOT red"), 0, 1}, {QStringLiteral("\"red car\""), 0, 1},
        {QStringLiteral("folder"), 0, 3},        // the path
        {QStringLiteral("folder"), -4, 0},       // subject only
        {QStringLiteral("2026"), -3, 3},         // deletion date
        {QStringLiteral("   "), -4, 3},          // blanks only: no search
    };
    for (const TCase& c : cases) {
        f.FindFieldClick(c.FindField);
        f.FindCB->setText(c.Text);
        // Applies the text at once instead of waiting for the typing timer. The first argument is
        // false, so the rows already in memory are filtered and not read again.
        f.RefillList(false, false, false);
        EXPECT_EQ(f.ItemRowCount(), c.Rows) << c.Text.toStdString() << " " << c.FindField;
    }
    f.FindFieldClick(0);
    f.FindCB->setText(QStringLiteral("banana"));
    f.RefillList(false, false, false);
    EXPECT_EQ(f.ItemRowCount(), 0);
    // A search without a hit shows itself in three places: a message in the empty list, the label
    // beside the box and the red text in it.
    EXPECT_EQ(f.Model().EmptyMessage(), QStringLiteral("Nothing for \"banana\""));
    EXPECT_EQ(f.FindLbl->text(), QStringLiteral("Not found"));
    EXPECT_EQ(f.FindCB->palette().color(QPalette::Text), QColor(Qt::red));
    // Clearing the box shows everything at once, without the timer.
    f.FindCB->clear();
    EXPECT_FALSE(f.FindTimer->isActive());
    EXPECT_EQ(f.ItemRowCount(), 3);
    EXPECT_TRUE(f.Model().EmptyMessage().isEmpty());
    // Typing waits for the timer and reads no rows from the database.
    f.FindCB->setText(QStringLiteral("car"));
    // Typing starts the timer and leaves the old rows in place, so the count is still 3. Calling
    // the timer's handler by hand then does the search without a real wait.
    EXPECT_TRUE(f.FindTimer->isActive());
    EXPECT_EQ(f.ItemRowCount(), 3);
    f.FindTimerTimer();
    EXPECT_EQ(f.ItemRowCount(), 1);
    EXPECT_EQ(f.FindLbl->text(), QStringLiteral("Found: 1"));
}

// A search after the rows changed their order (a new sort) or were read
// again finds each row by its own texts.
TEST_F(TrashFormTest, aSearchAfterANewOrderOrAReloadMatchesEveryRowByItsOwnTexts) {
    Insert(itContact, QStringLiteral("Alpha red"));
    Insert(itContact, QStringLiteral("Beta green"));
    Insert(itContact, QStringLiteral("Gamma red"));
    TTrashForm& f = Open();
    f.View().SetSortField(405);
    f.FindCB->setText(QStringLiteral("red"));
    f.RefillList(true, false, false);
    EXPECT_EQ(Listed(), (QStringList{QStringLiteral("Alpha red"), QStringLiteral("Gamma red")}));
    // The cases run one after another on the same window. When Reload is false the rows are sorted
    // anew but not read again, so the texts prepared for searching have to stay with their rows:
    // after -405 has turned the order round, "gamma" must still find Gamma and not the row now in
    // its old place. The last case matches all three and shows the descending order.
    struct TCase {
        qint32 SortField;
        bool Reload;
        QString Text;
        QStringList Rows;
    } cases[] = {
        {-405, false, QStringLiteral("red"), {QStringLiteral("Gamma red"), QStringLiteral("Alpha red")}},
        {-405, false, QStringLiteral("green"), {QStringLiteral("Beta green")}},
        {-405, false, QStringLiteral("gamma"), {QStringLiteral("Gamma red")}},
        {405, false, QStringLiteral("gamma"), {QStringLiteral("Gamma red")}},
        {-405, true, QStringLiteral("alpha"), {QStringLiteral("Alpha red")}},
        {-405, false, QStringLiteral("a"),
         {QStringLiteral("Gamma red"), QStringLiteral("Beta green"), QStringLiteral("Alpha red")}},
    };
    for (const TCase& c : cases) {
        f.View().SetSortField(c.SortField);
        f.FindCB->setText(c.Text);
        f.RefillList(c.Reload, false, false);
        EXPECT_EQ(Listed(), c.Rows) << c.Text.toStdString() << " " << c.SortField;
    }
}

TEST_F(TrashFormTest, theSearchWordsAreMarkedOnlyInTheSearchedColumn) {
    Insert(itContact, QStringLiteral("Apple"));
    TTrashForm& f = Open();
    f.FindCB->setText(QStringLiteral("apple"));
    // Field 0 marks hits in the subject (405) and the path (406) but not in the kind (401). The
    // negative find fields narrow this to one column: -4 to the subject and -5 to the path.
    struct TCase {
        int FindField;
        qint32 Field;
        bool Marked;
    } cases[] = {{0, 405, true}, {0, 406, true}, {0, 401, false}, {-4, 405, true}, {-4, 406, false}, {-5, 406, true}};
    for (const TCase& c : cases) {
        f.FindFieldClick(c.FindField);
        EXPECT_EQ(!f.HighlightWordsFor(c.Field).isEmpty(), c.Marked) << c.FindField << " " << c.Field;
    }
    // The rows paint with the marks (the delegate's own path).
    f.FindFieldClick(-4);
    // Painting into an image runs the delegate with marked words. No pixel is compared; the step
    // is there to go through the drawing code.
    QImage image(f.ItemsVT->viewport()->size(), QImage::Format_ARGB32);
    f.ItemsVT->viewport()->render(&image);
    EXPECT_EQ(f.ItemRowCount(), 1);
}

TEST_F(TrashFormTest, aRecentSearchIsListedAndSearchesAtOnce) {
    Insert(itContact, QStringLiteral("Apple"));
    Insert(itContact, QStringLiteral("Pear"));
    TTrashForm& f = Open();
    f.RecentMenuPopup();
    // An empty history still gives the menu one entry, and that entry is disabled, so there is
    // something to show but nothing to choose.
    ASSERT_EQ(f.RecentMenu->actions().size(), 1);
    EXPECT_FALSE(f.RecentMenu->actions().first()->isEnabled());
    // With "pear" in front the history holds 21 texts, of which the menu shows the first 15.
    QStringList many;
    for (int i = 0; i < 20; ++i) many << QStringLiteral("old %1").arg(i);
    many.prepend(QStringLiteral("pear"));
    UIValues::SearchHistory::TrashFind = many;
    f.RecentMenuPopup();
    ASSERT_EQ(f.RecentMenu->actions().size(), 15);
    f.RecentMenu->actions().first()->trigger();
    EXPECT_EQ(f.FindCB->text(), QStringLiteral("pear"));
    // Choosing an old search puts its text into the box and filters right away, so the timer must
    // not be left running as it would be after typing.
    EXPECT_FALSE(f.FindTimer->isActive());
    EXPECT_EQ(Listed().filter(QStringLiteral("Pear")), QStringList{QStringLiteral("Pear")});
    EXPECT_EQ(f.ItemRowCount(), 1);
}

TEST_F(TrashFormTest, itemsOfSwitchedOffModulesGoOnlyWhileSearching) {
    Insert(itPassEntry, QStringLiteral("Bank entry"));
    Insert(itContact, QStringLiteral("Bank contact"));
    // Switched off before the window is opened. The entry is listed as long as there is no search,
    // and the search for "bank" then finds it no more although its subject matches. TearDown
    // switches the module on again.
    ModuleEnabled[miPasswords] = false;
    TTrashForm& f = Open();
    EXPECT_EQ(f.ItemRowCount(), 2);
    f.FindCB->setText(QStringLiteral("bank"));
    f.RefillList(false, false, false);
    EXPECT_EQ(Listed().filter(QStringLiteral("Bank")), QStringList{QStringLiteral("Bank contact")});
}

TEST_F(TrashFormTest, theSelectionSurvivesARefillUnlessItsRowLeftTheTrash) {
    const qint64 a = Insert(itContact, QStringLiteral("A"));
    const qint64 b = Insert(itContact, QStringLiteral("B"));
    TTrashForm& f = Open();
    Select({QStringLiteral("B"), QStringLiteral("A")});
    EXPECT_EQ(f.GetSelection(false), QStringLiteral("%1,%2").arg(b).arg(a));
    // The row is deleted directly in the database, so the window does not know of it until the
    // reload. The selected id of the missing row is dropped and the other one is kept.
    DB->ExecWriteSQL(1, QStringLiteral("delete from CONTACTS where IDCONTACT=%1").arg(b), false);
    f.RefillList(true, true, false);
    EXPECT_EQ(f.GetSelection(false), QString::number(a));
    // Headers never count.
    f.ItemsVT->selectionModel()->select(f.Model().index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(f.GetSelection(false), QString::number(a));
}

TEST_F(TrashFormTest, anotherLanguageRelabelsTheListWithoutLosingSelectionOrCollapsedGroups) {
    Insert(itContact, QStringLiteral("Today A"), 0.1);
    const qint64 kept = Insert(itContact, QStringLiteral("Today B"), 0.2);
    Insert(itContact, QStringLiteral("Old"), 400);
    TTrashForm& f = Open();
    ASSERT_EQ(f.SectionCount(), 2);
    Select({QStringLiteral("Today B")});
    const QModelIndex oldGroup = f.Model().index(1, 0);
    // The group is collapsed in the view itself, so its state would be lost if the model were
    // reset.
    f.ItemsVT->setExpanded(oldGroup, false);
    QSignalSpy resets(&f.Model(), &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy headers(&f.Model(), &QAbstractItemModel::headerDataChanged);
    f.LanguageChanged();
    // A reset makes a Qt view forget its selection and its open branches, so the new language may
    // be announced for the column headers but not by a reset. The checks after this one look at
    // what a reset would have destroyed.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(headers.count(), 1);
    EXPECT_EQ(f.GetSelection(false), QString::number(kept));
    EXPECT_FALSE(f.ItemsVT->isExpanded(f.Model().index(1, 0)));
    EXPECT_TRUE(f.ItemsVT->isExpanded(f.Model().index(0, 0)));
}

TEST_F(TrashFormTest, aStoredLayoutLosesColumn409AndUnknownFields) {
    // A saved column for field 409. It has to be in the table before Open(), because the window
    // takes its layout from there; the loaded view must then have dropped the field, and the model
    // must have as many columns as the view has fields left.
    DB->ExecWriteSQL(1, QStringLiteral("insert into FieldEditView (Visible, Width, FieldIndex, idField, idParent, idTable) "
                                       "values (1, 50, 0, 409, 0, 4)"),
                     false);
    Insert(itContact, QStringLiteral("A"));
    TTrashForm& f = Open();
    EXPECT_LT(f.View().Fields().IndexOfField(409), 0);
    EXPECT_EQ(f.Model().columnCount(), int(f.View().Fields().Count()));
    EXPECT_EQ(f.ItemRowCount(), 1);
}

} // namespace

namespace {

// ---- Commands ---------------------------------------------------------------------------

class TrashCommandsTest : public TrashFormTest {
protected:
    void TearDown() override {
        // Stops the timer before the base class destroys the window, so its handler does not run
        // while the fixture is being taken down.
        FChooserTimer.reset();
        TrashFormTest::TearDown();
    }
    // Answers the pickers a restore opens, in their own windows: records
    // which one ran, in order; the tree and note pickers choose Answer's
    // entry (0: Cancel), the calendar picker CalendarAnswer's, the list
    // picker the fixture's list.
    void RecordChoosers(qint64 Answer) {
        // A picker runs its own event loop inside the restore command, so the test cannot act on
        // it after the call. The timer fires within that loop and presses the button there. A
        // second call just changes the answer for the timer that is already running.
        FChooserAnswer = Answer;
        if (FChooserTimer) return;
        FChooserTimer = std::make_unique<QTimer>();
        QObject::connect(FChooserTimer.get(), &QTimer::timeout, [this] { AnswerChooser(); });
        FChooserTimer->start(10);
    }
    void AnswerChooser() {
        // Handles one open picker per tick and returns after pressing its button; other windows
        // are passed over. The name is recorded before the answer is given, so a cancelled picker
        // appears in Choosers as well.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            if (auto* d = dynamic_cast<TSelTreeDialog*>(w)) {
                Choosers << QStringLiteral("tree");
                PickContainer(*d, FChooserAnswer);
            } else if (auto* l = dynamic_cast<TSelListDialog*>(w)) {
                Choosers << QStringLiteral("list");
                PickContainer(*l, List);
            } else if (auto* c = dynamic_cast<TSelCalendarDialog*>(w)) {
                Choosers << QStringLiteral("calendar");
                // Goes through the list for the row whose calendar has the wanted id. A
                // CalendarAnswer of 0 matches no row and presses Cancel below.
                for (int r = 0; r < c->CalendarsLB->count(); ++r) {
                    const auto* calendar = c->CalendarsLB->item(r)->data(ComboObjectRole).value<TCalendar*>();
                    if (CalendarAnswer != 0 && calendar && calendar->idItem() == CalendarAnswer)
                        c->CalendarsLB->setCurrentRow(r);
                }
                (CalendarAnswer != 0 ? c->OKBtn : c->CancelBtn)->click();
            } else if (auto* n = dynamic_cast<TSelNoteDialog*>(w)) {
                Choosers << QStringLiteral("note");
                // Stays invalid when no row carries the wanted id, and Cancel is pressed then. An
                // answer of 0 is the usual way to ask for that.
                QModelIndex chosen;
                for (int r = 0; r < n->Model().rowCount(); ++r) {
                    const QModelIndex row = n->Model().index(r, 0);
                    if (const TVexaItem* note = NodeObject(row).Item; note && note->idItem() == FChooserAnswer)
                        chosen = row;
                }
                if (chosen.isValid()) n->NotesVT->setCurrentIndex(chosen);
                (chosen.isValid() ? n->OKBtn : n->CancelBtn)->click();
            } else {
                continue;
            }
            return;
        }
    }
    static void PickContainer(TSelTreeInfoDialog& Dialog, qint64 Id) {
        // The position in FList is used as the row of the list box, so the two have to be in the
        // same order. An id that is not in the list, such as 0, ends in Cancel.
        int found = -1;
        for (qsizetype i = 0; i < Dialog.FList->Count(); ++i)
            if (Dialog.FList->Get(i)->idItem() == Id) found = int(i);
        if (found >= 0) Dialog.ContainersLB->setCurrentRow(found);
        (found >= 0 ? Dialog.OKBtn : Dialog.CancelBtn)->click();
    }
    // A container of its own for a row, deleted by DropContainers.
    qint32 GoneContainer(TItemType Kind) {
        // Call order in a test: GoneContainer, then Insert with the returned id, then
        // DropContainers, and Open() last. The items thus belong to a container that existed when
        // they were stored and is missing when the window reads them.
        const bool calendar = Kind == itCalendar;
        const qint32 id = InsertContainer(calendar ? QStringLiteral("CALENDAREDITVIEW (IDCALENDAR")
                                                   : QStringLiteral("TODOLISTEDITVIEW (IDTODOLIST"),
                                          Kind, QStringLiteral("Gone"));
        Gone << qMakePair(calendar, id);
        return id;
    }
    // Deletes just the container rows and leaves the items in the trash with the old id, which is
    // what makes a restore ask for a new home.
    void DropContainers() {
        for (const auto& [calendar, id] : Gone)
            DB->ExecWriteSQL(1,
                             calendar ? QStringLiteral("delete from CALENDARS where IDCALENDAR=%1").arg(id)
                                      : QStringLiteral("delete from TODOLISTS where IDTODOLIST=%1").arg(id),
                             false);
    }
    QStringList Choosers;
    // 0 presses Cancel in the calendar picker. It is separate from the answer for trees and notes,
    // so a test can accept one picker and cancel another.
    qint32 CalendarAnswer = 0;
    QList<QPair<bool, qint32>> Gone;
    qint64 FChooserAnswer = 0;
    std::unique_ptr<QTimer> FChooserTimer;
};

TEST_F(TrashCommandsTest, twoNotesOfWhichOneLostItsTreeAskForATreeOnce) {
    TRow orphan{itNote, QStringLiteral("Orphan")};
    // An id for which there is no note tree. The other note has the fixture's tree, so the
    // question concerns one of the two, and it must come once.
    orphan.Container = 999999;
    const qint64 a = Insert(orphan);
    const qint64 b = Insert(itNote, QStringLiteral("Kept"));
    TTrashForm& f = Open();
    RecordChoosers(Tree);
    Select({QStringLiteral("Orphan"), QStringLiteral("Kept")});
    f.RestoreSBClick();
    EXPECT_EQ(Choosers, QStringList{QStringLiteral("tree")});
    EXPECT_EQ(Status(QStringLiteral("NOTES"), QStringLiteral("IDNOTE"), a), 0);
    EXPECT_EQ(Status(QStringLiteral("NOTES"), QStringLiteral("IDNOTE"), b), 0);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select IDNOTETREE from NOTES where IDNOTE=:P0"), a), Tree);
    // The notes are loaded through the normal list as well as checked by status, so a row that is
    // live but cannot be loaded would be noticed.
    TNoteList notes(*DB);
    notes.Load(QStringLiteral("%1,%2").arg(a).arg(b));
    EXPECT_EQ(notes.Count(), 2);
    EXPECT_EQ(f.ItemRowCount(), 0);
    EXPECT_TRUE(f.FItemsChanged);
}

TEST_F(TrashCommandsTest, aPageOfALiveNoteNeedsNoChooser) {
    TRow liveNote{itNote, QStringLiteral("Live note"), 0};
    const qint64 note = Insert(liveNote);
    TRow page{itNoteTab, QStringLiteral("Page"), 1, note};
    const qint64 tab = Insert(page);
    TTrashForm& f = Open();
    ASSERT_EQ(f.ItemRowCount(), 1);
    // No picker is expected here. Should one open all the same, the timer cancels it, and the test
    // fails on the list of pickers instead of hanging in a modal window.
    RecordChoosers(0);
    Select({QStringLiteral("Page")});
    f.RestoreSBClick();
    EXPECT_TRUE(Choosers.isEmpty());
    EXPECT_EQ(Status(QStringLiteral("NOTETABS"), QStringLiteral("IDNOTETAB"), tab), 0);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select IDNOTE from NOTETABS where IDNOTETAB=:P0"), tab), note);
    EXPECT_EQ(f.ItemRowCount(), 0);
    ExpectListMatchesTrash();
}

TEST_F(TrashCommandsTest, aPageWithoutItsNoteAsksForANoteAndACancelKeepsIt) {
    // A page left without a note is listed; restoring it asks for a live
    // note, and a cancel leaves it in the trash.
    for (const bool answer : {true, false}) {
        SCOPED_TRACE(answer ? "note chosen" : "cancelled");
        TRow liveNote{itNote, QStringLiteral("Home note"), 0};
        const qint64 home = Insert(liveNote);
        // A parent of 0 is a page that belongs to no note. Unlike a page of a trashed note, it is
        // listed and can be restored.
        TRow page{itNoteTab, QStringLiteral("Lost page"), 1, 0};
        const qint64 tab = Insert(page);
        TTrashForm& f = Open();
        ASSERT_EQ(f.ItemRowCount(), 1);
        Choosers.clear();
        RecordChoosers(answer ? home : 0);
        Select({QStringLiteral("Lost page")});
        f.RestoreSBClick();
        EXPECT_EQ(Choosers, QStringList{QStringLiteral("note")});
        EXPECT_EQ(Status(QStringLiteral("NOTETABS"), QStringLiteral("IDNOTETAB"), tab), answer ? 0 : 1);
        EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select IDNOTE from NOTETABS where IDNOTETAB=:P0"), tab),
                  answer ? home : 0);
        EXPECT_EQ(f.ItemRowCount(), answer ? 0 : 1);
        ExpectListMatchesTrash();
        // The loop reuses the database, so the window and both rows are removed before the second
        // round, which again expects a list of one.
        Form.reset();
        DB->ExecWriteSQL(1, QStringLiteral("delete from NOTETABS where IDNOTETAB=%1").arg(tab), false);
        DB->ExecWriteSQL(1, QStringLiteral("delete from NOTES where IDNOTE=%1").arg(home), false);
    }
}

TEST_F(TrashCommandsTest, anEventAndAToDoWithoutHomesAskForACalendarThenAList) {
    TRow event{itTask, QStringLiteral("Event")};
    event.Container = GoneContainer(itCalendar);
    const qint64 e = Insert(event);
    TRow todo{itToDo, QStringLiteral("To-do")};
    todo.Container = GoneContainer(itToDoList);
    const qint64 t = Insert(todo);
    DropContainers();
    TTrashForm& f = Open();
    ASSERT_EQ(f.ItemRowCount(), 2);
    // The 0 concerns tree and note pickers, which play no part here. The calendar is set in the
    // next line and the list picker takes the fixture's list.
    RecordChoosers(0);
    CalendarAnswer = Calendar;
    Select({QStringLiteral("To-do"), QStringLiteral("Event")});
    f.RestoreSBClick();
    // The to-do was selected first, yet the calendar is asked for first: the pickers follow the
    // order of the kinds and not that of the selection.
    EXPECT_EQ(Choosers, (QStringList{QStringLiteral("calendar"), QStringLiteral("list")}));
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select CALENDAR from TASKS where IDTASK=:P0"), e), Calendar);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select IDLIST from TODOS where IDTODO=:P0"), t), List);
    TToDoList todos(*DB);
    todos.Load(QString::number(t));
    EXPECT_EQ(todos.Count(), 1);
    EXPECT_EQ(f.ItemRowCount(), 0);
}

TEST_F(TrashCommandsTest, aCancelledChooserKeepsEarlierKindsRestoredAndTheListReadAgain) {
    const qint64 c = Insert(itContact, QStringLiteral("Contact"));
    TRow event{itTask, QStringLiteral("Event")};
    event.Container = GoneContainer(itCalendar);
    const qint64 e = Insert(event);
    DropContainers();
    TTrashForm& f = Open();
    RecordChoosers(0);
    CalendarAnswer = 0;
    Select({QStringLiteral("Contact"), QStringLiteral("Event")});
    f.RestoreSBClick();
    EXPECT_EQ(Choosers, QStringList{QStringLiteral("calendar")});
    // The contact was restored before the calendar picker came up, and the cancel does not undo
    // it. The event keeps status 1. The list has to be brought up to date although the command was
    // broken off, otherwise the contact would still be shown as deleted.
    EXPECT_EQ(Status(QStringLiteral("CONTACTS"), QStringLiteral("IDCONTACT"), c), 0);
    EXPECT_EQ(Status(QStringLiteral("TASKS"), QStringLiteral("IDTASK"), e), 1);
    EXPECT_EQ(Listed().filter(QStringLiteral("Contact")), QStringList());
    EXPECT_TRUE(IndexOf(QStringLiteral("Event")).isValid());
    EXPECT_TRUE(f.FItemsChanged);
    TContactList contacts(*DB);
    contacts.Load(QString::number(c));
    EXPECT_EQ(contacts.Count(), 1);
    ExpectListMatchesTrash();
}

TEST_F(TrashCommandsTest, deletingAGroupAsksItsQuestionAndTakesExactlyItsItems) {
    const qint64 a = Insert(itContact, QStringLiteral("Today A"), 0.1);
    const qint64 b = Insert(itContact, QStringLiteral("Today B"), 0.2);
    const qint64 old = Insert(itContact, QStringLiteral("Old"), 400);
    TTrashForm& f = Open();
    ASSERT_EQ(f.SectionCount(), 2);
    // The selection lies in the other group on purpose. DeleteSBClick(0) is about the group with
    // index 0 and must leave "Old" alone; without an argument the command takes the selection.
    Select({QStringLiteral("Old")});
    {
        // The answerer lives in its own block, so the next one starts with no recorded calls and
        // its own answer.
        TPromptAnswerer answers;
        answers.AnswerButton(IDNO);
        f.DeleteSBClick(0);
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls().first().Text, QStringLiteral("Delete group?"));
    }
    EXPECT_EQ(f.ItemRowCount(), 3);
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        f.DeleteSBClick(0);
        ASSERT_EQ(answers.Calls().size(), 1);
    }
    EXPECT_EQ(Rows(QStringLiteral("CONTACTS"), QStringLiteral("IDCONTACT"), a), 0);
    EXPECT_EQ(Rows(QStringLiteral("CONTACTS"), QStringLiteral("IDCONTACT"), b), 0);
    EXPECT_EQ(Rows(QStringLiteral("CONTACTS"), QStringLiteral("IDCONTACT"), old), 1);
    ExpectListMatchesTrash();
    // Del over the same place: the normal question and the selection.
    const qint64 c = Insert(itContact, QStringLiteral("Today C"), 0.1);
    f.RefillList(true, false, false);
    Select({QStringLiteral("Old")});
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        // The state of the action follows the selection when the actions are updated, which has
        // not happened here. Triggering a disabled action does nothing, so it is enabled by hand.
        f.DeleteAct->setEnabled(true);
        f.DeleteAct->trigger();
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls().first().Text, QStringLiteral("Delete selection?"));
    }
    EXPECT_EQ(Rows(QStringLiteral("CONTACTS"), QStringLiteral("IDCONTACT"), old), 0);
    EXPECT_EQ(Rows(QStringLiteral("CONTACTS"), QStringLiteral("IDCONTACT"), c), 1);
    ExpectListMatchesTrash();
}

// A long list in date groups, scrolled half-way: the command's rows leave
// by row signals, a group left empty goes with them, the other rows, the
// scroll position and the list's agreement with the database stay.
TEST_F(TrashCommandsTest, restoringOrDeletingRemovesOnlyTheirRowsWithNoReset) {
    for (const bool restore : {true, false}) {
        SCOPED_TRACE(restore ? "restore" : "delete");
        // Sixty rows are more than the window can show, so there is something to scroll. The
        // number is padded to two digits, and the days grow with it, so C00 to C59 stand in this
        // order in the oldest group.
        for (int i = 0; i < 60; ++i) Insert(itContact, QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')), 400 + i);
        Insert(itContact, QStringLiteral("Today A"), 0.1);
        Insert(itContact, QStringLiteral("Yesterday X"), 1.1);
        TTrashForm& f = Open();
        ASSERT_EQ(f.SectionCount(), 3);
        QScrollBar* bar = f.ItemsVT->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0);
        bar->setValue(bar->maximum() / 2);
        const int scrolled = bar->value();
        // The expected list is taken from the window itself and the leaving rows are struck out,
        // including the header of yesterday, whose single item goes. The order of the rest is
        // thereby checked too.
        QStringList expected = Listed();
        for (const QString& gone : {QStringLiteral("[YESTERDAY]"), QStringLiteral("Yesterday X"), QStringLiteral("C30"),
                                    QStringLiteral("C31"), QStringLiteral("C45")})
            expected.removeOne(gone);
        QSignalSpy resets(&f.Model(), &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy removed(&f.Model(), &QAbstractItemModel::rowsRemoved);
        Select({QStringLiteral("C30"), QStringLiteral("C31"), QStringLiteral("C45"), QStringLiteral("Yesterday X")});
        if (restore) {
            f.RestoreSBClick();
        } else {
            TPromptAnswerer answers;
            answers.AnswerButton(IDYES);
            f.DeleteSBClick();
        }
        EXPECT_EQ(resets.count(), 0);
        // C45, C30-C31 and the group of yesterday: one signal each.
        EXPECT_EQ(removed.count(), 3);
        EXPECT_EQ(Listed(), expected);
        EXPECT_EQ(f.SectionCount(), 2);
        EXPECT_EQ(bar->value(), scrolled);
        EXPECT_EQ(f.StatusText(), QStringLiteral("Items: 58"));
        ExpectListMatchesTrash();
        Form.reset();
        DB->ExecWriteSQL(1, QStringLiteral("delete from CONTACTS"), false);
    }
}

// An edit in the editor of a deleted item: its row shows the new value by
// a change of its cells, selected and in view as before; an edit that moves
// the row in the order builds the list again in the new order.
TEST_F(TrashCommandsTest, anEditedDeletedItemUpdatesItsRowInPlace) {
    qint64 edited = 0;
    for (int i = 0; i < 60; ++i) {
        const qint64 id = Insert(itContact, QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')), 400 + i);
        if (i == 30) edited = id;
    }
    TTrashForm& f = Open();
    QString newSubject;
    // Plays the editor: it writes newSubject to the contact and reports a change by returning
    // true. The lambda refers to newSubject, so the same hook serves both edits of this test.
    TTrashForm::EditDeletedItem = [&](qint64 id, int) {
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(1, QStringLiteral("update CONTACTS set SUBJECT=:P0 where IDCONTACT=:P1"));
        sql.Params()[0].SetAsUTF8String(newSubject);
        sql.Params()[1].SetAsInt64(id);
        sql.ExecQuery();
        tr.Commit();
        return true;
    };
    const qsizetype subjectColumn = f.View().Fields().IndexOfField(405);
    ASSERT_GE(subjectColumn, 0);
    QScrollBar* bar = f.ItemsVT->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    Select({QStringLiteral("C30")});
    {
        // The signal spies are limited to the first edit, which must not reset the model. The
        // second edit moves the row and may build the list anew.
        QSignalSpy resets(&f.Model(), &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy changed(&f.Model(), &QAbstractItemModel::dataChanged);
        newSubject = QStringLiteral("C30 renamed");
        f.EditMIClick();
        EXPECT_EQ(resets.count(), 0);
        const QModelIndex row = IndexOf(newSubject);
        ASSERT_TRUE(row.isValid());
        // Other rows may send a change as well, so the loop looks for one signal whose first cell
        // lies in the edited row under the same header.
        bool rowSignalled = false;
        for (const QList<QVariant>& signal : changed)
            rowSignalled = rowSignalled || (signal.at(0).toModelIndex().row() == row.row() &&
                                            signal.at(0).toModelIndex().parent() == row.parent());
        EXPECT_TRUE(rowSignalled);
        EXPECT_EQ(row.siblingAtColumn(int(subjectColumn)).data().toString(), newSubject);
        EXPECT_EQ(f.GetSelection(false), QString::number(edited));
        EXPECT_EQ(bar->value(), scrolled);
    }
    // Sorted by subject, a new first letter moves the row to the end.
    f.View().SetSortField(405);
    f.RefillList(true, false, false);
    Select({QStringLiteral("C30 renamed")});
    newSubject = QStringLiteral("Z last");
    f.EditMIClick();
    EXPECT_EQ(Listed().constLast(), newSubject);
    EXPECT_EQ(f.GetSelection(false), QString::number(edited));
    ExpectListMatchesTrash();
}

TEST_F(TrashCommandsTest, emptyingTheTrashIgnoresTheSearch) {
    Insert(itContact, QStringLiteral("Shown"));
    Insert(itToDo, QStringLiteral("Hidden"));
    TRow live{itContact, QStringLiteral("Live"), 0};
    const qint64 kept = Insert(live);
    TTrashForm& f = Open();
    // The search hides the to-do, but emptying works on the whole trash: both deleted items go,
    // and the live contact, which was never in it, stays.
    f.FindCB->setText(QStringLiteral("shown"));
    f.RefillList(false, false, false);
    ASSERT_EQ(f.ItemRowCount(), 1);
    TPromptAnswerer answers;
    answers.AnswerButton(IDYES);
    f.EmptySBClick();
    TDeletedItemList trash(*DB);
    trash.LoadAll();
    EXPECT_EQ(trash.Count(), 0);
    EXPECT_EQ(Rows(QStringLiteral("CONTACTS"), QStringLiteral("IDCONTACT"), kept), 1);
    EXPECT_TRUE(f.Shown().empty());
    EXPECT_FALSE(f.EmptyAct->isEnabled());
}

TEST_F(TrashCommandsTest, theEditEntryWantsOneRowButADoubleClickOpensAnyway) {
    const qint64 a = Insert(itContact, QStringLiteral("A"));
    Insert(itContact, QStringLiteral("B"));
    TTrashForm& f = Open();
    QList<qint64> opened;
    // Notes which item was to be opened and returns false, the answer for an editor that changed
    // nothing.
    TTrashForm::EditDeletedItem = [&opened](qint64 id, int) {
        opened << id;
        return false;
    };
    Select({QStringLiteral("A"), QStringLiteral("B")});
    f.UpdateActions();
    EXPECT_FALSE(f.EditMI->isEnabled());
    EXPECT_FALSE(f.PropMI->isVisible());
    const QModelIndex first = IndexOf(QStringLiteral("A"));
    // Qt lays out a view's items late, on the next event or paint. Doing it now makes the
    // rectangle of the row valid for the mouse clicks that follow.
    f.ItemsVT->doItemsLayout();
    const QRect rect = f.ItemsVT->visualRect(first);
    ASSERT_FALSE(rect.isEmpty());
    // With Ctrl held, the click changes the selection of this row and does not reduce it to one,
    // so the double click arrives while the Edit entry would not be available. It opens the row
    // under the mouse regardless.
    QTest::mousePress(f.ItemsVT->viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
    QTest::mouseRelease(f.ItemsVT->viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
    QTest::mouseDClick(f.ItemsVT->viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
    EXPECT_EQ(opened, QList<qint64>{a});
    Select({QStringLiteral("A")});
    f.UpdateActions();
    EXPECT_TRUE(f.EditMI->isEnabled());
}

TEST_F(TrashCommandsTest, theDefaultToolbarIsStoredAsNoSetting) {
    TTrashForm& f = Open();
    EXPECT_EQ(GetToolbarLayout(f.TopTB, false), QLatin1String(TrashDefaultToolbar));
    // The first two items stay.
    f.RemoveToolbarItem(f.EmptyAct);
    EXPECT_TRUE(QString(Settings::Trash::MainToolbarOrder).isEmpty());
    f.RemoveToolbarItem(f.RestoreAct);
    EXPECT_FALSE(QString(Settings::Trash::MainToolbarOrder).isEmpty());
    EXPECT_FALSE(f.RestoreAct->isVisible());
    // Back at the default layout, storing it writes an empty string. An empty setting therefore
    // means the default and not a toolbar without items.
    SetToolbarLayout(f.TopTB, QLatin1String(TrashDefaultToolbar), false, false);
    f.StoreToolbarLayout();
    EXPECT_TRUE(QString(Settings::Trash::MainToolbarOrder).isEmpty());
}

} // namespace

// ---- Menus and painting -----------------------------------------------------------------

TEST_F(TrashCommandsTest, theMergedEditMenuCarriesTheCommandsAndTheMainEmptyTrash) {
    // A stand-in main window with its own empty-trash command.
    QWidget main;
    // The trash window finds this command by its object name, so the name has to match exactly.
    auto* mainEmpty = new QAction(&main);
    mainEmpty->setObjectName(QStringLiteral("EmptyTrash"));
    main.addAction(mainEmpty);
    SetMainForm(&main);
    const qint64 a = Insert(itContact, QStringLiteral("Gone"));
    TTrashForm& f = Open();
    // The main window is needed while the trash window is being built, when the menus are put
    // together. It is a local of this test, so the global pointer to it is taken back at once.
    SetMainForm(nullptr);
    ASSERT_NE(f.TBXToolbar1, nullptr);
    ASSERT_NE(f.EditMM, nullptr);
    // The upper part of GroupIndex identifies the module and the low byte gives the position
    // within it: 1 for the edit menu and 2 for the view part.
    const int module = (miTrash + 1) << 8;
    EXPECT_EQ(f.EditMM->menuAction()->property("GroupIndex").toInt(), module | 1);
    EXPECT_EQ(f.TrashViewMI->menuAction()->property("GroupIndex").toInt(), module | 2);
    // Both sit in the window's menu bar, which the main window merges.
    EXPECT_EQ(f.TBXToolbar1->actions(), (QList<QAction*>{f.EditMM->menuAction(), f.TrashViewMI->menuAction()}));
    // The edit menu holds the commands in order; the view part starts with
    // a separator (it joins the main View menu) and holds both filter menus.
    QList<QAction*> commands;
    for (QAction* a : f.EditMM->actions())
        if (!a->isSeparator()) commands << a;
    // The main window's own action closes the list. It is the same object and not a copy, so the
    // state set through one menu holds in the other.
    const QList<QAction*> expected{f.UndoAct,      f.RedoAct,      f.CutAct,      f.CopyAct,    f.PasteAct,
                                   f.EditDeleteMI, f.SelectAllAct, f.RestoreAct, mainEmpty};
    EXPECT_EQ(commands, expected);
    EXPECT_EQ(f.EditDeleteMI->text(), GetLangStr(802));
    ASSERT_FALSE(f.TrashViewMI->actions().isEmpty());
    EXPECT_TRUE(f.TrashViewMI->actions().first()->isSeparator());
    EXPECT_TRUE(f.TrashViewMI->actions().contains(f.FilterMenu->menuAction()));
    EXPECT_TRUE(f.TrashViewMI->actions().contains(f.LayoutMenu->menuAction()));

    // Opening it brings the entries up to date: the shared empty-trash
    // command comes back enabled while the trash is on.
    mainEmpty->setEnabled(false);
    Select({QStringLiteral("Gone")});
    f.ItemsVT->setFocus();
    emit f.EditMM->aboutToShow();
    EXPECT_TRUE(mainEmpty->isEnabled());
    EXPECT_EQ(mainEmpty->isVisible(), bool(Settings::Trash::Enabled));
    EXPECT_TRUE(f.EditDeleteMI->isEnabled());
    // Its delete entry asks the selection's question and deletes for good.
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        f.EditDeleteMI->trigger();
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls().first().Text, QStringLiteral("Delete selection?"));
    }
    EXPECT_EQ(Rows(QStringLiteral("CONTACTS"), QStringLiteral("IDCONTACT"), a), 0);
    ExpectListMatchesTrash();
}

TEST_F(TrashCommandsTest, headerRowsShowTheirGlyphByStateAndTheGlyphToggles) {
    // Four plain colours stand for the main window's arrows.
    TImageList arrows(nullptr, QStringLiteral("TreeArrowsIL"), 16, 16);
    // The order of the colours is the order of the images: 0 collapsed, 1 collapsed under the
    // mouse, 2 expanded, 3 expanded under the mouse. The table of cases below expects exactly
    // this.
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::magenta};
    for (const QColor& c : colours) {
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(c);
        arrows.Add(image);
    }
    // Registered before the window is opened, and taken back later in the test because the image
    // list is a local variable.
    SetMainImageList(TMainImageList::TreeArrowsIL, &arrows);
    Insert(itContact, QStringLiteral("Today A"), 0.1);
    Insert(itContact, QStringLiteral("Old"), 400);
    TTrashForm& f = Open();
    ASSERT_EQ(f.SectionCount(), 2);
    QTreeView* tree = f.ItemsVT;
    const QModelIndex header = f.Model().index(0, 0);
    const QRect row = tree->visualRect(header);
    // The middle of the glyph, measured from the left edge: at normal scaling 32 - 4 - 8 = 20
    // pixels. It follows the layout used for drawing the header, so a change there moves this
    // point.
    const QPoint glyph(ScaleByDPI(32) - ScaleByDPI(4) - ScaleByDPI(16) / 2, row.center().y());
    const auto glyphColour = [&] {
        tree->viewport()->repaint();
        return tree->viewport()->grab().toImage().pixelColor(glyph);
    };
    // The column header is the program's list header over the view.
    auto* viewHeader = dynamic_cast<TViewHeader*>(tree->header());
    ASSERT_NE(viewHeader, nullptr);
    EXPECT_EQ(viewHeader->View(), &f.View());

    struct TCase {
        const char* Name;
        bool Expanded;
        bool Hot;
        QColor Colour;
    };
    const TCase cases[] = {{"expanded", true, false, Qt::blue},
                           {"expanded under the mouse", true, true, Qt::magenta},
                           {"collapsed under the mouse", false, true, Qt::green},
                           {"collapsed", false, false, Qt::red}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        tree->setExpanded(header, c.Expanded);
        QMouseEvent move(QEvent::MouseMove, c.Hot ? QPointF(glyph) : QPointF(-5, -5),
                         tree->viewport()->mapToGlobal(QPointF(glyph)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // The events are sent straight to the viewport, so the result does not depend on where the
        // real pointer is. A Leave event ends the state under the mouse.
        if (c.Hot) QApplication::sendEvent(tree->viewport(), &move);
        else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(tree->viewport(), &leave);
        }
        EXPECT_EQ(glyphColour(), c.Colour);
    }
    // A click on the glyph opens the group and clears its collapsed bit;
    // a second one closes it again.
    Settings::Trash::CollapsedSections = 1;
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, glyph);
    EXPECT_TRUE(tree->isExpanded(header));
    EXPECT_EQ(Settings::Trash::CollapsedSections & 1, 0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, glyph);
    EXPECT_FALSE(tree->isExpanded(header));
    EXPECT_EQ(Settings::Trash::CollapsedSections & 1, 1);
    // The header's caption carries the count while collapsed.
    EXPECT_EQ(f.GroupCaption(0, false), QStringLiteral("TODAY (1)"));
    SetMainImageList(TMainImageList::TreeArrowsIL, nullptr);

    // Item rows get the program's grid lines with the option on for the
    // trash, and never otherwise; header rows none.
    const quint32 gridBefore = Settings::Options::ShowGridLines.Get();
    const TColor colourBefore = Settings::Options::GridLinesColor.Get();
    Settings::Options::GridLinesColor = TColor(0x030201); // RGB(1, 2, 3)
    // The group is opened again because the rows below a collapsed header have no rectangle.
    tree->setExpanded(header, true);
    const QRect item = tree->visualRect(f.Model().index(0, 0, header));
    const QRect headerRow = tree->visualRect(header);
    // Looks for the line in the bottom row of pixels. The unusual colour set above keeps other
    // parts of the drawing from being taken for a grid line.
    const auto hasGrid = [&](const QRect& Row) {
        const QImage shot = tree->viewport()->grab().toImage();
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, Row.bottom()) == QColor(1, 2, 3)) return true;
        return false;
    };
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "grid lines on" : "grid lines off");
        // The setting has one bit per module, so the lines are switched on here for the trash
        // alone. The header row must stay without them in both rounds.
        Settings::Options::ShowGridLines = on ? 1u << miTrash : 0u;
        EXPECT_EQ(hasGrid(item), on);
        EXPECT_FALSE(hasGrid(headerRow));
    }
    Settings::Options::ShowGridLines = gridBefore;
    Settings::Options::GridLinesColor = colourBefore;
}
