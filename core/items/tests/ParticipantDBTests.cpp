// Meeting participants of events and to-dos: the organizer row taken out
// on loading and written back on storing, the address list for mail, and
// the participants' records.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/BaseTask.h"
#include "core/items/MemoryStream.h"
#include "core/items/Participant.h"
#include "core/items/tests/BaseTaskTestKinds.h"
#include "core/items/tests/ItemDBFixture.h"

#include <gtest/gtest.h>

namespace {

// Gives each test a calendar of its own and the helpers to write participant rows past the item
// classes and to count them in the table. A test can thus compare what the classes report with
// what is really stored.
class ParticipantDBTest : public vexatest::ItemDBTest {
protected:
    void SetUp() override {
        // The base class goes first, because the statement below needs the database.
        ItemDBTest::SetUp();
        Calendar = qint32(NewItemID(itCalendar));
        Exec(QStringLiteral(
                 "insert into CalendarEditView (idCalendar, idAccount, ReadAccess, WriteAccess, "
                 "LastChanged, Name, Color, ReadOnly) values (%1, 1, -1, -1, current_timestamp, 'Work', "
                 "0, 0)")
                 .arg(Calendar));
    }
    // Each call makes a new list, so a test that loads through a second one sees what the database
    // holds and not the objects of the first.
    std::unique_ptr<TTestTaskList> List() {
        auto list = std::make_unique<TTestTaskList>(*DB, itTask);
        list->DefaultCalendar = Calendar;
        return list;
    }
    // A stored event; answers it in its list.
    TBaseTask* StoredEvent(TTestTaskList& list) {
        TBaseTask* item = list.AddNew(itTask);
        item->SetTitle(QStringLiteral("Meeting"));
        item->Store(false);
        return item;
    }
    // Writes a row directly, with asked set to 1 and optional and sent to 0. The item must be
    // stored already, as the row refers to it by id. Nothing here treats an organizer differently,
    // so telling one apart by the status is left to loading.
    void InsertRow(qint64 item, const QString& name, const QString& email, int status) {
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(
            1, QStringLiteral("insert into ParticipantView (idParticipant,idItem,Name,EMail,idContact,status,"
                              "optional,asked,sent) values (:P0,:P1,:P2,:P3,0,:P4,0,1,0)"));
        sql.Params()[0].SetAsInt64(NewRandomID());
        sql.Params()[1].SetAsInt64(item);
        sql.Params()[2].SetAsUTF8String(name);
        sql.Params()[3].SetAsUTF8String(email);
        sql.Params()[4].SetAsInteger(status);
        sql.ExecQuery();
        tr.Commit();
    }
    int Rows(qint64 item) {
        return DB->ReadFieldAsInteger(QStringLiteral("select count(*) from Participants where idItem=:P0"),
                                      item);
    }
    // Status 4 marks the organizer and 5 the organizer of a cancelled meeting; other participants
    // have neither.
    int OrganizerRows(qint64 item) {
        return DB->ReadFieldAsInteger(
            QStringLiteral("select count(*) from Participants where idItem=:P0 and status in (4,5)"), item);
    }
    qint32 Calendar = 0;
};

// Runs once for each of the two organizer statuses. Of three rows two stay in the list, and the
// third supplies the organizer's name, address and cancelled state.
TEST_F(ParticipantDBTest, loadingTakesTheOrganizerOutOfTheList) {
    for (const int status : {4, 5}) {
        auto owner = List();
        const qint64 id = StoredEvent(*owner)->idItem();
        InsertRow(id, QStringLiteral("Ann"), QStringLiteral("ann@example.org"), tpsAccepted);
        InsertRow(id, QStringLiteral("Bob"), QStringLiteral("bob@example.org"), tpsTentative);
        InsertRow(id, QStringLiteral("Olga"), QStringLiteral("olga@example.org"), status);

        auto list = List();
        list->Load(QString::number(id));
        TBaseTask* item = list->Get(0);
        ASSERT_EQ(item->Participants().Count(), 2) << status;
        // Taking the organizer out shortens the list but must not count as a change, or storing an
        // item that was just loaded would write its rows again.
        EXPECT_FALSE(item->Participants().Modified());
        EXPECT_EQ(item->OrganizerName(), QStringLiteral("Olga"));
        EXPECT_EQ(item->OrganizerEMail(), QStringLiteral("olga@example.org"));
        EXPECT_EQ(item->OrganizerCancelled(), status == tpsOrganizerCancelled);
        EXPECT_TRUE(item->Participants().Get(0)->InviteAsked());
        EXPECT_FALSE(item->Modified());
    }
}

TEST_F(ParticipantDBTest, storingWritesTheOrganizerRowOnceAndLeavesItOutOfTheList) {
    auto list = List();
    TBaseTask* item = StoredEvent(*list);
    TParticipantList& participants = item->Participants();
    TParticipant* ann = participants.AddNew();
    ann->SetName(QStringLiteral("Ann"));
    ann->SetEmail(QStringLiteral("ann@example.org"));
    TParticipant* bob = participants.AddNew();
    bob->SetEmail(QStringLiteral("bob@example.org"));
    item->SetOrganizerName(QStringLiteral("Olga"));
    item->SetOrganizerEMail(QStringLiteral("olga@example.org"));
    item->Store(false);
    // Three rows for two participants: storing adds the organizer's row in the table, while the
    // list in memory still counts two.
    EXPECT_EQ(Rows(item->idItem()), 3);
    EXPECT_EQ(OrganizerRows(item->idItem()), 1);
    EXPECT_EQ(participants.Count(), 2);
    EXPECT_FALSE(participants.Modified());

    // A single changed participant is written alone: the organizer row stays one.
    bob->SetStatus(tpsDeclined);
    // The list's own flag stays down when the status of one participant changes. That flag stands
    // for rewriting the rows as a whole, and this change needs a single row.
    EXPECT_FALSE(participants.Modified());
    item->Store(false);
    // Stored a second time without a change, to show that repeated storing does not add another
    // organizer row.
    item->Store(false);
    EXPECT_EQ(Rows(item->idItem()), 3);
    EXPECT_EQ(OrganizerRows(item->idItem()), 1);
    EXPECT_EQ(
        DB->ReadFieldAsInteger(QStringLiteral("select status from Participants where idParticipant=:P0"),
                               bob->idParticipant()),
        int(tpsDeclined));

    // A rewrite of the list replaces every row, the organizer's included.
    item->SetOrganizerCancelled(true);
    participants.Remove(ann);
    item->Store(false);
    // Bob and the organizer are left. The organizer's row now has status 5, so the cancelled state
    // was written along with the new rows.
    EXPECT_EQ(Rows(item->idItem()), 2);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from Participants where idItem=:P0 and "
                                                    "status=5"),
                                     item->idItem()),
              1);
    // Read back through a new list: the organizer's row sets the cancelled state and is taken out
    // again, which leaves Bob as the one participant.
    auto loaded = List();
    loaded->Load(QString::number(item->idItem()));
    EXPECT_TRUE(loaded->Get(0)->OrganizerCancelled());
    EXPECT_EQ(loaded->Get(0)->Participants().Count(), 1);
}

TEST_F(ParticipantDBTest, anOrganizerTakenOverByAssignIsStoredWithTheRows) {
    auto list = List();
    TBaseTask* source = list->AddNew(itTask);
    source->SetOrganizerName(QStringLiteral("Olga"));
    source->SetOrganizerEMail(QStringLiteral("olga@example.org"));
    TBaseTask* copy = list->AddNew(itTask);
    copy->Assign(*source, false);
    EXPECT_EQ(copy->Participants().Count(), 0);
    // The copy has an organizer but no participants, so there is nobody in the list whose change
    // could cause a write. The flag on the list is what makes Store write the organizer's row.
    EXPECT_TRUE(copy->Participants().Modified());
    copy->Store(false);
    EXPECT_EQ(OrganizerRows(copy->idItem()), 1);
    auto loaded = List();
    loaded->Load(QString::number(copy->idItem()));
    EXPECT_EQ(loaded->Get(0)->OrganizerName(), QStringLiteral("Olga"));
}

// Reading a record marks the participants as changed when the task or the record has any, or when
// an organizer comes with it. Three cases follow: nothing on either side, an empty record over a
// stored row, and an organizer without participants.
TEST_F(ParticipantDBTest, aRecordReadIntoATaskRewritesTheRowsOnlyWhenTheyChange) {
    // The bytes of the record are taken from memory and the item is not stored, so making a record
    // leaves the database as it was.
    const auto record = [](TBaseTask& item) {
        TMemoryStream stream;
        item.StoreToStream(stream);
        stream.SetPosition(0);
        return stream.Data();
    };
    const auto read = [](TBaseTask& item, const QByteArray& bytes) {
        TMemoryStream stream(bytes);
        item.LoadFromStream(stream);
    };

    // Nothing over nothing: no participant rows to write.
    {
        auto list = List();
        TBaseTask* source = list->AddNew(itTask);
        source->SetTitle(QStringLiteral("Plain"));
        const QByteArray bytes = record(*source);
        auto target = List();
        TBaseTask* pasted = target->AddNew(itTask);
        read(*pasted, bytes);
        EXPECT_FALSE(pasted->Participants().Modified());
        pasted->Store(false);
        EXPECT_EQ(Rows(pasted->idItem()), 0);
    }
    // An empty record over stored participants deletes their rows.
    {
        auto owner = List();
        const qint64 id = StoredEvent(*owner)->idItem();
        InsertRow(id, QStringLiteral("Ann"), QStringLiteral("ann@example.org"), tpsAccepted);
        auto emptied = List();
        emptied->Load(QString::number(id));
        // Clears the list in memory alone. The row stays in the table, which the target loaded
        // below confirms by still having one participant.
        emptied->Get(0)->Participants().Clear();
        const QByteArray bytes = record(*emptied->Get(0));
        auto target = List();
        target->Load(QString::number(id));
        ASSERT_EQ(target->Get(0)->Participants().Count(), 1);
        read(*target->Get(0), bytes);
        // The list is empty after reading, so its flag is the one sign that there are stored rows
        // to delete.
        EXPECT_TRUE(target->Get(0)->Participants().Modified());
        target->Get(0)->Store(false);
        EXPECT_EQ(Rows(id), 0);
    }
    // An organizer alone is a change: its row is written.
    {
        auto list = List();
        TBaseTask* source = list->AddNew(itTask);
        source->SetOrganizerName(QStringLiteral("Olga"));
        source->SetOrganizerEMail(QStringLiteral("olga@example.org"));
        const QByteArray bytes = record(*source);
        auto target = List();
        TBaseTask* pasted = target->AddNew(itTask);
        read(*pasted, bytes);
        // Here too the participant list is empty, yet it has to count as changed, or the organizer
        // would be lost on storing.
        EXPECT_TRUE(pasted->Participants().Modified());
        pasted->Store(false);
        EXPECT_EQ(OrganizerRows(pasted->idItem()), 1);
    }
}

} // namespace
