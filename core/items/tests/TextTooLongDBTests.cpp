// User texts against the columns that keep them: an event, a to-do and a note
// whose title does not fit are refused with the message before anything is
// written; emoji and right-to-left titles that fit are stored as typed. The
// columns count UTF-8 bytes.
#include "core/db/DB.h"
#include "core/items/Note.h"
#include "core/items/Task.h"
#include "core/items/TextTooLong.h"
#include "core/items/ToDo.h"
#include "core/items/tests/TaskTestFixture.h"
#include "core/utils/ItemID.h"

#include <gtest/gtest.h>

namespace {

// Stores one title per kind through the real items and reads it back, so each test compares only
// strings: the title itself or the refusal.
class TextColumnsDBTest : public vexatest::TaskDBTest {
protected:
    void SetUp() override {
        TaskDBTest::SetUp();
        // The refusal's text comes from the language table, so it is set here; %d receives the
        // column's limit.
        SetLangTexts({{179, QStringLiteral("Me")}, {8807, QStringLiteral("At most %d characters.")}});
        // The to-dos need an existing list to belong to, so one is inserted and its identifier
        // kept for StoreTitle.
        List = qint32(NewItemID(itToDoList));
        Exec(QStringLiteral("insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name, "
                            "LastChanged) values (%1, 1, -1, -1, 'Home', current_timestamp)")
                 .arg(List));
    }

    enum TKind { kEvent, kToDo, kNote };
    // Stores one new item of Kind with Title; answers the title read back
    // from its row, or the refusal's message prefixed with "refused: ".
    QString StoreTitle(TKind Kind, const QString& Title) {
        try {
            switch (Kind) {
            case kEvent: {
                auto list = Events();
                TTask* task = NewEvent(*list, Title, TDateTime::EncodeDate(2026, 3, 2));
                // The identifier is known before the store, so the row can be looked up afterwards
                // without the object.
                const qint64 id = task->idItem();
                task->Store(false);
                // A new list is loaded so that the title comes from the row and not from the item
                // still in memory.
                auto loaded = Events();
                loaded->Load(QString::number(id));
                return loaded->Count() == 1 ? loaded->Get(0)->Title() : QStringLiteral("missing");
            }
            case kToDo: {
                TToDoList list(*DB);
                TToDo* todo = list.AddNew();
                todo->SetidList(List);
                todo->SetTitle(Title);
                const qint64 id = todo->idItem();
                todo->Store(false);
                TToDoList loaded(*DB);
                loaded.Load(QString::number(id));
                return loaded.Count() == 1 ? loaded.Get(0)->Title() : QStringLiteral("missing");
            }
            case kNote: {
                TNoteList list(*DB);
                // Notes take their tree from the list's default, which has to be set before
                // AddNew.
                list.SetDefaultidTree(Tree);
                TNote* note = list.AddNew();
                note->SetTitle(Title);
                const qint64 id = note->idItem();
                note->Store(false);
                TNoteList loaded(*DB);
                loaded.Load(QString::number(id));
                return loaded.Count() == 1 ? loaded.Get(0)->Title() : QStringLiteral("missing");
            }
            }
        } catch (const ETextTooLong& E) {
            return QStringLiteral("refused: ") + E.Message();
        }
        // None of the three kinds gets here; it gives the function a value on every path.
        return QString();
    }
    // Counts all three tables together, so a row written to the wrong one would be noticed too.
    qint64 Rows() {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from Tasks")) +
               DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ToDos")) +
               DB->ReadFieldAsInt64(QStringLiteral("select count(*) from Notes"));
    }

    qint32 List = 0;
};

QString Repeated(const QString& Part, int Times) {
    QString s;
    for (int i = 0; i < Times; ++i) s += Part;
    return s;
}

} // namespace

// Lengths one above the limit test the border, and 100000 tests a text far beyond it. Events and
// to-dos hold 500 bytes, notes 400.
TEST_F(TextColumnsDBTest, aTitleLongerThanItsColumnIsRefusedWithTheMessageAndNothingIsWritten) {
    struct TCase {
        TKind Kind;
        int Length;
        QString Message;
    } const cases[] = {
        {kEvent, 100000, QStringLiteral("refused: At most 500 characters.")},
        {kToDo, 100000, QStringLiteral("refused: At most 500 characters.")},
        {kNote, 100000, QStringLiteral("refused: At most 400 characters.")},
        {kEvent, 501, QStringLiteral("refused: At most 500 characters.")},
        {kToDo, 501, QStringLiteral("refused: At most 500 characters.")},
        {kNote, 401, QStringLiteral("refused: At most 400 characters.")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.Kind << ", " << c.Length << " characters");
        // The letter x takes one byte, so here the number of characters is also the number of
        // bytes.
        EXPECT_EQ(StoreTitle(c.Kind, QString(c.Length, u'x')), c.Message);
        EXPECT_EQ(Rows(), 0);
    }
}

TEST_F(TextColumnsDBTest, emojiAndRightToLeftTitlesThatFitAreStoredAsTyped) {
    // An emoji takes four bytes of the column, a Hebrew or Arabic letter two.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString rtl = QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7");
    // Every title stays within 400 bytes, the smallest of the three columns: 100 emoji of four
    // bytes make exactly 400, and twenty times the 19 bytes of the mixed text make 380.
    const QString titles[] = {
        Repeated(emoji, 100),
        rtl + QStringLiteral(" 10:00 ") + emoji,
        Repeated(rtl, 20),
        QString(400, u'y'),
    };
    for (TKind kind : {kEvent, kToDo, kNote})
        for (const QString& title : titles) {
            // The size counts UTF-16 units, of which an emoji takes two, so it differs from the
            // byte count that decides.
            SCOPED_TRACE(testing::Message() << "kind " << kind << ", " << title.size() << " units");
            EXPECT_EQ(StoreTitle(kind, title), title);
        }
    // The whole column is usable, and not a byte more.
    EXPECT_EQ(StoreTitle(kEvent, QString(500, u'z')), QString(500, u'z'));
    // 125 emoji of four bytes fill the 500 bytes exactly.
    EXPECT_EQ(StoreTitle(kToDo, Repeated(emoji, 125)), Repeated(emoji, 125));
    // One more letter makes 501 bytes but only 251 UTF-16 units, so the refusal shows that bytes
    // are counted.
    EXPECT_EQ(StoreTitle(kToDo, Repeated(emoji, 125) + u'z'), QStringLiteral("refused: At most 500 characters."));
    // 101 emoji need 404 bytes, four more than a note's title may take.
    EXPECT_EQ(StoreTitle(kNote, Repeated(emoji, 101)), QStringLiteral("refused: At most 400 characters."));
}
