/*
 * Loads and stores small event and to-do items on top of the shared item base. Each load copies
 * query columns by position into the members; each store fills a TStoreSteps with an insert text,
 * an update text, a binder, a Force flag and an Extras callback, and hands it to StoreItem. The
 * insert and update of a kind number their parameters alike, so one binder serves both. The list
 * registers one factory per kind, which tells an item about to be loaded from a new one that needs
 * defaults.
 */
#include "core/items/tests/BaseTaskTestKinds.h"

#include "core/db/DB.h"
#include "core/items/Category.h"
#include "core/items/FieldData.h"
#include "core/items/Participant.h"
#include "core/items/Reminder.h"
#include "core/utils/HTMLText.h"

namespace {

// The reminders and participants of a store, inside its transaction.
void TestKindStoreParts(TBaseTask& Item) {
    // Either the reminder list or the single reminder is stored, not both.
    if (Item.HasReminders())
        Item.Reminders().Store(true);
    else
        Item.Reminder().Store(true);
    if (Item.HasParticipants()) Item.Participants().Store(true);
}

// Supplies Force, so that a change to a reminder or participant alone is reported to StoreItem.
// The list accessors are reached only after their Has check, while the single reminder is asked
// directly.
bool TestKindPartsModified(TBaseTask& Item) {
    return Item.Reminder().Modified() || (Item.HasReminders() && Item.Reminders().Modified()) ||
           (Item.HasParticipants() && Item.Participants().Modified());
}

// A row without rich text gets HTML made from its plain text, so the plain text must be read
// first.
QString TestKindRich(const QString& Rich, const QString& Plain) {
    return Rich.isEmpty() ? PlainTextToHTML(Plain) : Rich;
}

} // namespace

// --- TTestEvent ----------------------------------------------------------------------------

void TTestEvent::SetAllDay(bool Value) {
    // An unchanged value and a network read-only item both leave here, before anything is stamped.
    if (Value == FAllDay || GetNetworkReadOnly()) return;
    // Has to come before the assignment, while FAllDay still holds the old value; the stamp
    // follows the change.
    DoBeforeChange();
    FAllDay = Value;
    Stamp();
}

// The numbers are column positions in the caller's select, so both must change together. Positions
// 11, 12, 16, 17 and 23 are not read here. Values go straight into the members, past SetAllDay, so
// loading the flag does not stamp the item.
void TTestEvent::LoadFromSQL(TSQL& Query) {
    FidItem = Query.Fields(0).AsInt64();
    FidParent = Query.Fields(1).AsInt64();
    FCreated = Query.Fields(2).AsDateTime();
    FLastChanged = Query.Fields(3).AsDateTime();
    FStartTime = Query.Fields(4).AsDateTime();
    FEndTime = Query.Fields(5).AsDateTime();
    FSubject = Query.Fields(6).AsUTF8String();
    FSubjectHTML = PlainTextToHTML(FSubject);
    FLocation = Query.Fields(7).AsUTF8String();
    FText = Query.Fields(8).AsUTF8String();
    FPriority = qint8(Query.Fields(9).AsInteger());
    // NULL becomes -1, which keeps it apart from a stored 0. Store writes the -1 back as a number,
    // not as NULL.
    FCompletion = Query.Fields(10).IsNull() ? -1 : qint8(Query.Fields(10).AsInteger());
    FAllDay = Query.Fields(13).AsInteger() == 1;
    FCompleted = Query.Fields(14).AsDateTime();
    LoadCategoryID(Query.Fields(15).AsInteger());
    FidEditor = Query.Fields(18).AsInteger();
    // The masks are unsigned in memory and signed in the column: a stored -1 loads as all 64 bits
    // set, and the casts in Store turn it back into -1.
    FReadAccess = quint64(Query.Fields(19).AsInt64());
    FWriteAccess = quint64(Query.Fields(20).AsInt64());
    FTextHTML = TestKindRich(Query.Fields(21).AsUTF8String(), FText);
    FTags = Query.Fields(22).AsUTF8String();
    FidCalendar = Query.Fields(24).AsInteger();
    LoadTaskDone(Query);
}

void TTestEvent::Store(bool InTransaction) {
    TStoreSteps steps;
    // Status is a literal 0 on insert and absent from the update, so storing again leaves it
    // alone. The key comes last, as P18, in both texts; that is what lets P0 to P17 mean the same
    // in each.
    steps.InsertSQL = QStringLiteral(
        "insert into TaskEditView "
        "(idParent,Created,LastChanged,StartTime,EndTime,Title,Location,Text,Priority,"
        "Category,Completion,AllDay,Completed,ReadAccess,WriteAccess,Text2,Tags,Calendar,Status,idTask) "
        "values "
        "(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10,:P11,:P12,:P13,:P14,:P15,:P16,:P17,0,:P18)");
    steps.UpdateSQL = QStringLiteral(
        "update TaskEditView set "
        "idParent=:P0,Created=:P1,LastChanged=:P2,StartTime=:P3,EndTime=:P4,Title=:P5,"
        "Location=:P6,Text=:P7,Priority=:P8,Category=:P9,Completion=:P10,AllDay=:P11,Completed=:P12,"
        "ReadAccess=:P13,WriteAccess=:P14,Text2=:P15,Tags=:P16,Calendar=:P17 where idTask=:P18");
    // The bool goes unused because both statements bind alike. The order of the lines is the
    // parameter numbering: a new column needs a line here and a renumbering of both texts.
    steps.BindShared = [this](TSQL& sql, bool) {
        int p = 0;
        sql.Params()[p++].SetAsInt64(FidParent);
        sql.Params()[p++].SetAsDateTime(FCreated);
        sql.Params()[p++].SetAsDateTime(FLastChanged);
        sql.Params()[p++].SetAsDateTime(FStartTime);
        sql.Params()[p++].SetAsDateTime(FEndTime);
        sql.Params()[p++].SetAsUTF8String(FSubject);
        sql.Params()[p++].SetAsUTF8String(FLocation);
        sql.Params()[p++].SetAsUTF8String(FText);
        sql.Params()[p++].SetAsInteger(FPriority);
        sql.Params()[p++].SetAsInteger(FCategory->idCategory());
        sql.Params()[p++].SetAsInteger(FCompletion);
        sql.Params()[p++].SetAsInteger(FAllDay ? 1 : 0);
        sql.Params()[p++].SetAsDateTime(FCompleted);
        sql.Params()[p++].SetAsInt64(qint64(FReadAccess));
        sql.Params()[p++].SetAsInt64(qint64(FWriteAccess));
        sql.Params()[p++].SetAsUTF8String(EncodeLinks(TextHTML()));
        sql.Params()[p++].SetAsUTF8String(FTags);
        sql.Params()[p++].SetAsInteger(FidCalendar);
        // p has reached 18 here, the key's parameter in both statements.
        sql.Params()[p].SetAsInt64(FidItem);
    };
    // Evaluated now, before StoreItem runs, whereas the binder and Extras are only handed over as
    // callbacks.
    steps.Force = TestKindPartsModified(*this);
    steps.Extras = [this](bool) { TestKindStoreParts(*this); };
    StoreItem(InTransaction, steps);
}

// --- TTestToDo -----------------------------------------------------------------------------

TTestToDo::TTestToDo(TBaseTaskList& List) : TBaseTask(List, itToDo) {
    // In a list of another type the cast gives null and FidList stays 0.
    if (auto* list = dynamic_cast<TTestTaskList*>(&List)) FidList = list->DefaultList;
}

// The columns are ordered differently from the event's, so positions cannot be carried over
// between the two loads. Positions 14 and 16 are not read.
void TTestToDo::LoadFromSQL(TSQL& Query) {
    FidItem = Query.Fields(0).AsInt64();
    FidParent = Query.Fields(1).AsInt64();
    FidList = Query.Fields(2).AsInteger();
    FCreated = Query.Fields(3).AsDateTime();
    FLastChanged = Query.Fields(4).AsDateTime();
    FSubject = Query.Fields(5).AsUTF8String();
    FSubjectHTML = PlainTextToHTML(FSubject);
    FText = Query.Fields(6).AsUTF8String();
    FStartTime = Query.Fields(7).AsDateTime();
    FEndTime = Query.Fields(8).AsDateTime();
    FLocation = Query.Fields(9).AsUTF8String();
    FPriority = qint8(Query.Fields(10).AsInteger());
    FCompletion = Query.Fields(11).IsNull() ? -1 : qint8(Query.Fields(11).AsInteger());
    FCompleted = Query.Fields(12).AsDateTime();
    LoadCategoryID(Query.Fields(13).AsInteger());
    FIndex = Query.Fields(15).AsInteger();
    FidEditor = Query.Fields(17).AsInteger();
    FReadAccess = quint64(Query.Fields(18).AsInt64());
    FWriteAccess = quint64(Query.Fields(19).AsInt64());
    FTextHTML = TestKindRich(Query.Fields(20).AsUTF8String(), FText);
    FTags = Query.Fields(21).AsUTF8String();
    // Field data spans two columns. The pieces are joined as bytes in this order, which reverses
    // the split made in Store.
    SetFieldsText(Query.Fields(22).AsRawByteString() + Query.Fields(23).AsRawByteString());
    LoadTaskDone(Query);
}

void TTestToDo::Store(bool InTransaction) {
    TStoreSteps steps;
    // ShowInSch 1 and Status 0 are set on insert only; the update names neither, so later values
    // in the row survive a store.
    steps.InsertSQL = QStringLiteral(
        "insert into ToDoEditView (idParent,idList,Created,LastChanged,Title,Text,StartTime,EndTime,Location,"
        "Priority,Completion,Completed,Category,ShowInSch,ReadAccess,WriteAccess,Text2,Tags,FieldsData,"
        "FieldsData2,Status,idToDo) values "
        "(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10,:P11,:P12,1,:P13,:P14,"
        ":P15,:P16,:P17,:P18,0,:P19)");
    steps.UpdateSQL = QStringLiteral(
        "update ToDoEditView set idParent=:P0,idList=:P1,Created=:P2,LastChanged=:P3,Title=:P4,Text=:P5,"
        "StartTime=:P6,EndTime=:P7,Location=:P8,Priority=:P9,Completion=:P10,Completed=:P11,Category=:P12,"
        "ReadAccess=:P13,WriteAccess=:P14,Text2=:P15,Tags=:P16,FieldsData=:P17,FieldsData2=:P18 where "
        "idToDo=:P19");
    steps.BindShared = [this](TSQL& sql, bool) {
        const auto [head, rest] = SplitFieldData(GetFieldsText(), TaskFieldDataSplit);
        int p = 0;
        sql.Params()[p++].SetAsInt64(FidParent);
        sql.Params()[p++].SetAsInteger(FidList);
        sql.Params()[p++].SetAsDateTime(FCreated);
        sql.Params()[p++].SetAsDateTime(FLastChanged);
        sql.Params()[p++].SetAsUTF8String(FSubject);
        sql.Params()[p++].SetAsUTF8String(FText);
        sql.Params()[p++].SetAsDateTime(FStartTime);
        sql.Params()[p++].SetAsDateTime(FEndTime);
        sql.Params()[p++].SetAsUTF8String(FLocation);
        sql.Params()[p++].SetAsInteger(FPriority);
        sql.Params()[p++].SetAsInteger(FCompletion);
        sql.Params()[p++].SetAsDateTime(FCompleted);
        sql.Params()[p++].SetAsInteger(FCategory->idCategory());
        sql.Params()[p++].SetAsInt64(qint64(FReadAccess));
        sql.Params()[p++].SetAsInt64(qint64(FWriteAccess));
        sql.Params()[p++].SetAsUTF8String(EncodeLinks(TextHTML()));
        sql.Params()[p++].SetAsUTF8String(FTags);
        sql.Params()[p++].SetAsRawByteString(head);
        // An empty remainder is written as NULL. Both branches advance p, so the key still lands
        // on 19.
        if (rest.isEmpty())
            sql.Params()[p++].Clear();
        else
            sql.Params()[p++].SetAsRawByteString(rest);
        sql.Params()[p].SetAsInt64(FidItem);
    };
    steps.Force = TestKindPartsModified(*this);
    steps.Extras = [this](bool) { TestKindStoreParts(*this); };
    StoreItem(InTransaction, steps);
}

// --- TTestTaskList -------------------------------------------------------------------------

TTestTaskList::TTestTaskList(TDB& DB, TItemType ItemType) : TBaseTaskList(DB, ItemType) {
    SetKind(itTask, [](TBaseTaskList& list, bool loading) -> std::unique_ptr<TBaseTask> {
        // A loading item gets no defaults, since LoadFromSQL fills it from the row.
        if (loading) return std::make_unique<TTestEvent>(list, TVexaItem::TForLoading{});
        auto event = std::make_unique<TTestEvent>(list);
        // The cast holds because this constructor, and so a TTestTaskList, registers the factory.
        // DefaultCalendar is read at each creation, so a test may set it after making the list.
        event->SetidCalendar(static_cast<TTestTaskList&>(list).DefaultCalendar);
        // A new event counts as modified even if the test changes nothing else.
        event->SetModified(true);
        return event;
    });
    SetKind(itToDo, [](TBaseTaskList& list, bool loading) -> std::unique_ptr<TBaseTask> {
        if (loading) return std::make_unique<TTestToDo>(list, TVexaItem::TForLoading{});
        // The constructor picks up DefaultList itself, so nothing is left to set here.
        return std::make_unique<TTestToDo>(list);
    });
}
