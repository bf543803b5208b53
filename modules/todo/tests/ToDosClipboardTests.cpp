// The task clipboard on the embedded database: copy, cut and paste within one
// database and into another, the "Vexa ToDo" stream's byte form, pastes onto
// day headers, and damaged or foreign clipboard bytes refused whole.
#include "modules/todo/tests/ToDosWindowFixture.h"

#include "core/items/Category.h"
#include "core/items/FieldData.h"
#include "core/items/MemoryStream.h"
#include "core/db/SQLLog.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Startup.h"
#include "core/utils/Clipboard.h"
#include "core/utils/ItemID.h"
#include "modules/todo/ToDoDateGroups.h"
#include "modules/todo/ToDoServices.h"
#include "testing/TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

using vexatest::Day;
using vexatest::ToDosWindowTest;

class ToDosClipboardTest : public ToDosWindowTest {
protected:
    void SetUp() override {
        ToDosWindowTest::SetUp();
        QGuiApplication::clipboard()->clear();
    }
    qint64 Count(const QString& where = QStringLiteral("1=1")) {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ToDos where ") + where);
    }
    qint64 ParentOf(qint64 id) { return Column(QStringLiteral("IDPARENT"), id); }
    QString TitleOf(qint64 id) {
        return DB->ReadFieldAsString(QStringLiteral("select Title from ToDos where idToDo=:P0"), id);
    }
    // The id of the to-do of that title (the newest when several).
    qint64 IdOf(const QString& title) {
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select idToDo from ToDos where Title=:P0 order by Created desc"));
        q.Params()[0].SetAsUTF8String(title);
        q.ExecQuery();
        const qint64 id = q.Eof() ? 0 : q.Fields(0).AsInt64();
        q.Close();
        return id;
    }
    static QString Ids(std::initializer_list<qint64> ids) {
        QStringList parts;
        for (qint64 id : ids) parts << QString::number(id);
        return parts.join(u',');
    }
    QByteArray ClipboardToDos() { return GetClipboardData(CF_VexaToDo); }
    // The to-dos of a stream in stream order, read into a list of the
    // program database (ids that exist there are renumbered).
    QStringList StreamTitles(const QByteArray& bytes) {
        TToDoList list(*DB);
        TMemoryStream stream(bytes);
        list.LoadFromStream(stream);
        QStringList titles;
        for (qsizetype i = 0; i < list.Count(); ++i) titles << list.Get(i)->Title();
        return titles;
    }
};

// ---- Copy --------------------------------------------------------------------------------------------

TEST_F(ToDosClipboardTest, theTextHoldsTheSelectionAndTheDataItsSubTasksParentsFirst) {
    const qint64 parent = InsertToDo(QStringLiteral("Parent"));
    const qint64 one = InsertToDo(QStringLiteral("One"), parent);
    const qint64 two = InsertToDo(QStringLiteral("Two"), parent);
    ASSERT_TRUE(CopyToDosToClipboard(*Program, Ids({parent}), Ids({two, one, parent})));
    const QString text = GetClipboardText();
    EXPECT_TRUE(text.contains(QStringLiteral("Parent")));
    EXPECT_FALSE(text.contains(QStringLiteral("One")));
    const QStringList titles = StreamTitles(ClipboardToDos());
    ASSERT_EQ(titles.size(), 3);
    EXPECT_EQ(titles[0], QStringLiteral("Parent"));
}

TEST_F(ToDosClipboardTest, aTaskOfASubscribedListTravelsWithoutItsCategoryInTextAndData) {
    TCategoryList categories(*DB);
    categories.Load();
    TCategory* feed = categories.AddNew();
    feed->SetName(QStringLiteral("Feedcat"));
    categories.Store(false);
    const qint32 subscribed = InsertList(TTreeInfoList::SubscriptionMark() + QStringLiteral("Feed"));
    const qint64 id = InsertToDo(QStringLiteral("From the feed"), 0, -1, 0, subscribed);
    Exec(QStringLiteral("update TODOS set CATEGORY=%1 where IDTODO=%2").arg(feed->idCategory()).arg(id));
    ASSERT_TRUE(CopyToDosToClipboard(*Program, Ids({id}), Ids({id})));
    EXPECT_FALSE(GetClipboardText().contains(QStringLiteral("Feedcat")));
    TToDoList list(*DB);
    TMemoryStream stream(ClipboardToDos());
    list.LoadFromStream(stream);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(0)->Category().idCategory(), 0);
}

// ---- Paste in the window -----------------------------------------------------------------------------

TEST_F(ToDosClipboardTest, copyAndPasteInOneDatabaseGivesNewIdsKeepsTheTreeAndLandsUnderTheFocusedTask) {
    const qint64 parent = InsertToDo(QStringLiteral("Parent"));
    const qint64 child = InsertToDo(QStringLiteral("Child"), parent);
    const qint64 target = InsertToDo(QStringLiteral("Target"));
    Open();
    Select({parent});
    Form->CopyMIClick();
    ASSERT_FALSE(ClipboardToDos().isEmpty());
    Select({target});
    Form->UpdateAttributeCommands();
    EXPECT_TRUE(Form->PasteAction->isEnabled());
    const QStringList ids = Form->PasteMIClick();
    ASSERT_EQ(ids.size(), 2);
    const qint64 newParent = ids[0].toLongLong();
    const qint64 newChild = ids[1].toLongLong();
    EXPECT_NE(newParent, parent);
    EXPECT_NE(newChild, child);
    EXPECT_EQ(ItemTypeOfID(newParent), itToDo);
    EXPECT_EQ(TitleOf(newParent), QStringLiteral("Parent"));
    EXPECT_EQ(ParentOf(newParent), target);
    EXPECT_EQ(ParentOf(newChild), newParent);
    EXPECT_EQ(Column(QStringLiteral("IDLIST"), newChild), ListID);
    EXPECT_EQ(ParentOf(child), parent) << "the original stays";
    EXPECT_EQ(Form->FSelectedID, ids);
    // The paste is one undo step that takes the copies away again.
    ASSERT_TRUE(TToDosForm::ToDosUndoStack->CanUndo());
    TToDosForm::ToDosUndoStack->Undo();
    EXPECT_EQ(Count(QStringLiteral("Status=0 and idToDo in (%1)").arg(ids.join(u','))), 0);
}

TEST_F(ToDosClipboardTest, cutAndPasteBringsTheTasksBackUnderTheirOwnIds) {
    const qint64 parent = InsertToDo(QStringLiteral("Parent"));
    const qint64 child = InsertToDo(QStringLiteral("Child"), parent);
    const qint64 other = InsertToDo(QStringLiteral("Other"));
    Open();
    Select({parent});
    Form->CutMIClick();
    EXPECT_EQ(Count(QStringLiteral("idToDo in (%1)").arg(Ids({parent, child}))), 0) << "gone for good";
    EXPECT_EQ(Titles(), QStringList{QStringLiteral("Other")});
    EXPECT_EQ(FocusedID(), other);
    Form->ToDosVT->setFocus();
    Form->ToDosVT->selectionModel()->clear();
    Form->ToDosVT->setCurrentIndex(QModelIndex());
    const QStringList ids = Form->PasteMIClick();
    EXPECT_EQ(ids, (QStringList{QString::number(parent), QString::number(child)}));
    EXPECT_EQ(ParentOf(child), parent);
    EXPECT_EQ(ParentOf(parent), 0);
}

TEST_F(ToDosClipboardTest, aSubTaskPastedWithoutItsParentGoesToTheTopLevel) {
    const qint64 parent = InsertToDo(QStringLiteral("Parent"));
    const qint64 child = InsertToDo(QStringLiteral("Child"), parent);
    ASSERT_TRUE(CopyToDosToClipboard(*Program, Ids({child}), Ids({child})));
    const QString ids = PasteToDosFromClipboard(*Program, ListID, 0, TDateTime(), false, nullptr, nullptr);
    ASSERT_FALSE(ids.isEmpty());
    EXPECT_NE(ids.toLongLong(), child);
    EXPECT_EQ(ParentOf(ids.toLongLong()), 0);
    // Or under the task the caller names.
    const QString under = PasteToDosFromClipboard(*Program, ListID, parent, TDateTime(), false, nullptr, nullptr);
    EXPECT_EQ(ParentOf(under.toLongLong()), parent);
}

TEST_F(ToDosClipboardTest, aPasteOnADayHeaderOfTheDueDaysMovesTheDueDay) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    SetTime(a, Day(5, 14));
    const qint64 b = InsertToDo(QStringLiteral("b"));
    SetTime(b, Day(5, 20));
    ASSERT_TRUE(CopyToDosToClipboard(*Program, Ids({a}), Ids({a})));
    Settings::ToDos::DateMode = 2;
    Open();
    Form->FView->SetDateMode(2);
    Reload();
    const QModelIndex header = FindNodeByID(Form->ToDosVT, b).parent();
    ASSERT_EQ(NodeMark(header), DayGroupHeaderMark);
    Form->ToDosVT->setFocus();
    Form->ToDosVT->setCurrentIndex(header);
    const QStringList ids = Form->PasteMIClick();
    ASSERT_EQ(ids.size(), 1);
    const int day = header.data(Qt::UserRole).toInt();
    ASSERT_GT(day, 0);
    EXPECT_NEAR(Stored(ids[0].toLongLong(), QStringLiteral("ENDTIME")).Value(), day + 1, 1e-6)
        << "due on the header's day, stored as the next midnight";
}

TEST_F(ToDosClipboardTest, aPasteOntoADayKeepsEachTasksLengthByDueDateOrByStart) {
    struct Case {
        const char* Name;
        TDateTime Start, End;
        bool ByStart;
        TDateTime NewStart, NewEnd;
    } cases[] = {
        {"due with a time keeps it", TDateTime(), Day(5, 14, 15), false, TDateTime(), Day(6, 3, 15)},
        {"a bare due day becomes the day", TDateTime(), Day(5, 15), false, TDateTime(), Day(6, 4)},
        {"a span follows its due time", Day(5, 13, 9), Day(5, 14, 11), false, Day(6, 2, 9), Day(6, 3, 11)},
        {"by start the start moves", Day(5, 13, 9), Day(5, 13, 10), true, Day(6, 3, 9), Day(6, 3, 10)},
        {"by start without a span", Day(5, 13, 8), TDateTime(), true, Day(6, 3, 8), TDateTime()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TToDoList list(*DB);
        TToDo* todo = list.AddNew();
        todo->SetTitle(QString::fromLatin1(c.Name));
        todo->SetidList(ListID);
        todo->SetStartTime(c.Start);
        todo->SetEndTime(c.End);
        list.Store(false);
        ASSERT_TRUE(CopyToDosToClipboard(*Program, Ids({todo->idItem()}), Ids({todo->idItem()})));
        const qint64 id = PasteToDosFromClipboard(*Program, ListID, 0, Day(6, 3), c.ByStart, nullptr, nullptr)
                              .toLongLong();
        ASSERT_NE(id, 0);
        TToDoList pasted(*DB);
        pasted.Load(QString::number(id));
        ASSERT_EQ(pasted.Count(), 1);
        EXPECT_NEAR(pasted.Get(0)->StartTime().Value(), c.NewStart.Value(), 1e-6);
        EXPECT_NEAR(pasted.Get(0)->EndTime().Value(), c.NewEnd.Value(), 1e-6);
    }
}

TEST_F(ToDosClipboardTest, pastingIntoASecondDatabaseKeepsTheIdsAndAddsTheMissingCategory) {
    TCategoryList categories(*DB);
    categories.Load();
    TCategory* cat = categories.AddNew();
    cat->SetName(QStringLiteral("Garden"));
    cat->SetColor(0x00FF00);
    categories.Store(false);
    const qint64 parent = InsertToDo(QStringLiteral("Parent"));
    const qint64 child = InsertToDo(QStringLiteral("Child"), parent);
    Exec(QStringLiteral("update TODOS set CATEGORY=%1 where IDTODO=%2").arg(cat->idCategory()).arg(child));
    ASSERT_TRUE(CopyToDosToClipboard(*Program, Ids({parent}), Ids({parent, child})));
    vexatest::TempFolder folder;
    const QString path = folder.File(QStringLiteral("second.vexa"));
    ASSERT_TRUE(QFile::copy(TemplateFile(), path));
    TDatabase second;
    second.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    static_cast<TDB&>(second).Open(path);
    const qint32 list = GetDefaultToDoList(second, 1, false, true);
    ASSERT_NE(list, 0);
    const QString ids = PasteToDosFromClipboard(second, list, 0, TDateTime(), false, nullptr, nullptr);
    EXPECT_EQ(ids, Ids({parent, child}));
    EXPECT_EQ(second.ReadFieldAsInt64(QStringLiteral("select idParent from ToDos where idToDo=:P0"), child), parent);
    EXPECT_EQ(second.ReadFieldAsInt64(QStringLiteral("select Category from ToDos where idToDo=:P0"), child),
              cat->idCategory());
    EXPECT_EQ(second.ReadFieldAsString(QStringLiteral("select Name from Categories where idCategory=:P0"),
                                       cat->idCategory()),
              QStringLiteral("Garden"));
    second.Close();
}

// ---- Damaged and foreign bytes ------------------------------------------------------------------------

TEST_F(ToDosClipboardTest, damagedOrForeignStreamsAreRefusedWholeWithALogLine) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 b = InsertToDo(QStringLiteral("b"), a);
    ASSERT_TRUE(CopyToDosToClipboard(*Program, Ids({a}), Ids({a, b})));
    const QByteArray good = ClipboardToDos();
    ASSERT_GT(good.size(), 30);
    // The field block is two zero counts; the item count follows at byte 8,
    // the first kind byte at 12.
    const auto patched = [&](qsizetype at, const QByteArray& bytes) {
        QByteArray out = good;
        out.replace(at, bytes.size(), bytes);
        return out;
    };
    const struct {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"truncated", good.left(good.size() - 7)},
        {"a count beyond the bytes", patched(8, QByteArray("\x40\x42\x0F\x00", 4))},
        {"an unknown kind byte", patched(12, QByteArray("\x07", 1))},
        {"a title longer than the stream", patched(45, QByteArray("\xFF\xFF\xFF\x7F", 4))},
    };
    const qint64 before = Count();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            PasteToDosFromStream(*Program, c.Bytes, ListID, 0, TDateTime(), false, nullptr, nullptr);
            ADD_FAILURE() << "pasted";
        } catch (const EStreamError& e) {
            EXPECT_STREQ(e.what(), "Stream read error");
        }
        EXPECT_EQ(Count(), before);
        EXPECT_FALSE(Program->InTransaction(1));
    }
    EXPECT_TRUE(ActionLogText().contains(QStringLiteral("the clipboard's to-dos were refused")));
}

TEST_F(ToDosClipboardTest, anIdOfAnotherKindIsRenumberedAsAToDo) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    ASSERT_TRUE(CopyToDosToClipboard(*Program, Ids({a}), Ids({a})));
    QByteArray bytes = ClipboardToDos();
    const qint64 note = NewItemID(itNote);
    TMemoryStream id;
    id.WriteInt64(note);
    bytes.replace(13, 8, id.Data());
    Exec(QStringLiteral("delete from TODOS where IDTODO=%1").arg(a));
    const QString ids = PasteToDosFromStream(*Program, bytes, ListID, 0, TDateTime(), false, nullptr, nullptr);
    ASSERT_FALSE(ids.isEmpty());
    EXPECT_NE(ids.toLongLong(), note);
    EXPECT_EQ(ItemTypeOfID(ids.toLongLong()), itToDo);
    EXPECT_EQ(Count(QStringLiteral("idToDo=%1").arg(note)), 0);
}

TEST_F(ToDosClipboardTest, aPasteAsksTheDatabaseAsOftenForThirtyToDosAsForThree) {
    // Half of each copy is deleted before the paste: those ids are new here,
    // the others exist and are renumbered.
    const auto reads = [&](int n) {
        QStringList ids;
        for (int i = 0; i < n; ++i) ids << QString::number(InsertToDo(QStringLiteral("t%1").arg(i)));
        EXPECT_TRUE(CopyToDosToClipboard(*Program, ids.join(u','), ids.join(u',')));
        for (int i = 0; i < n; i += 2) Exec(QStringLiteral("delete from TODOS where IDTODO=%1").arg(ids[i]));
        int count = 0;
        SetSQLStepHookForTesting([&](const QString& Line) {
            if (Line.contains(QStringLiteral("Prep select"), Qt::CaseInsensitive)) ++count;
        });
        const QString pasted = PasteToDosFromClipboard(*Program, ListID, 0, TDateTime(), false, nullptr, nullptr);
        SetSQLStepHookForTesting({});
        const QStringList back = pasted.split(u',', Qt::SkipEmptyParts);
        EXPECT_EQ(back.size(), n);
        // The deleted ones come back under their ids, the others under new ones.
        for (int i = 0; i < n; ++i) EXPECT_EQ(back.contains(ids[i]), i % 2 == 0) << i;
        return count;
    };
    // The first paste also reads what the connection keeps afterwards.
    reads(1);
    const int three = reads(3);
    EXPECT_GT(three, 0);
    EXPECT_EQ(reads(30), three);
}

TEST_F(ToDosClipboardTest, theFieldDataWidensEveryByteToItsOwnCodeUnitAndBack) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(char(b));
    const QString wide = WidenFieldData(all);
    ASSERT_EQ(wide.size(), 256);
    for (int b = 0; b < 256; ++b) EXPECT_EQ(wide[b].unicode(), b);
    EXPECT_EQ(NarrowFieldData(wide), all);
}

} // namespace
