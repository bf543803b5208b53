// whoami_and_permissions: the default container rule and the sync entries
// on their own, then the tool through the pipeline on an embedded database.
#include "AIMailToolFixture.h"

#include "ai/server/AISyncHooks.h"
#include "ai/server/tools/AIContactTools.h"
#include "ai/server/tools/AIEventTools.h"
#include "ai/server/tools/AINoteTools.h"
#include "ai/server/tools/AITaskTools.h"
#include "ai/server/tools/AIWhoami.h"
#include "core/db/SQLLog.h"
#include "core/db/ItemServices.h"
#include "core/items/Contact.h"
#include "core/items/ContactGroup.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace vexatest;

// Expected is a position in Choices, not an id, while Preferred is an id. "Locked" has the lowest
// index, 1, but is read-only, so the choice falls among the three entries of index 2. "Work 9"
// comes before "Work 10" only when the digits are compared as a number, since plain text order
// would put "Work 10" first. Of the two named "Work 9", id 9 wins over id 12, which is position 3.
TEST(AIChooseDefaultContainer, preferredWritableThenIndexNameAndId) {
    const std::vector<TAIContainerChoice> Choices = {
        {2, "Work 10", 10, true}, {1, "Locked", 11, false}, {2, "Work 9", 12, true}, {2, "Work 9", 9, true},
        {5, "Later", 13, true},
    };
    // An id that is not in the list, such as 777, counts as no preference and gives the same
    // answer as 0.
    const struct {
        qint64 Preferred;
        qsizetype Expected;
    } Cases[] = {
        {0, 3},  // index 2 ties: "Work 9" before "Work 10", then the lower id
        {13, 4}, // the preferred one when writable
        {11, 3}, // a preferred read-only one is passed over
        {777, 3},
    };
    for (const auto& C : Cases) EXPECT_EQ(ChooseDefaultContainer(Choices, C.Preferred), C.Expected) << C.Preferred;
    // Without a writable entry the answer is -1, even when the preferred id names the read-only
    // one. An empty list gives the same.
    EXPECT_EQ(ChooseDefaultContainer({{0, "Locked", 1, false}}, 1), -1);
    EXPECT_EQ(ChooseDefaultContainer({}, 0), -1);
}

// The function takes two enumerations, atm and afm, and both must agree on the modules they share.
// Comparing whole vectors shows every answer at once when one is wrong.
TEST(AIModuleWritable, onlyCalendarTasksAndNotes) {
    EXPECT_EQ((std::vector<bool>{AIModuleWritable(atmContacts), AIModuleWritable(atmCalendar),
                                 AIModuleWritable(atmTasks), AIModuleWritable(atmNotes), AIModuleWritable(atmMail),
                                 AIModuleWritable(atmNone)}),
              (std::vector<bool>{false, true, true, true, false, false}));
    EXPECT_EQ((std::vector<bool>{AIModuleWritable(afmCalendar), AIModuleWritable(afmToDos), AIModuleWritable(afmNotes),
                                 AIModuleWritable(afmContacts)}),
              (std::vector<bool>{true, true, true, false}));
}

// The lines come out in module order, not account order: contacts is first although its account is
// third in the list. Accounts 1 and 2 both yield "calendar google two-way", which is told once.
// Direction 0 reads as two-way and 2 as from-service.
TEST(AIWhoamiSyncEntries, googleProfilesOfEnabledModulesEachEntryOnce) {
    // A module set is a bit mask over item types. Mind the names: itTask is the calendar's events,
    // and itToDo is what the tools call tasks.
    const int Calendar = 1 << itTask, Tasks = 1 << itToDo, Contacts = 1 << itContact, Notes = 1 << itNote;
    const std::vector<TAISyncAccount> Accounts = {
        {1, TAISyncHooks::GoogleSyncType, Calendar | Tasks, 0},
        {2, TAISyncHooks::GoogleSyncType, Calendar, 0}, // the same entry again
        {3, TAISyncHooks::GoogleSyncType, Contacts, 2},
        {4, 5, Notes, 0},                               // not Google
        {5, TAISyncHooks::GoogleSyncType, Notes, 1},    // notes are switched off
    };
    QStringList Lines;
    for (const TAISyncWhoamiEntry& E : AIWhoamiSyncEntries(Accounts, Calendar | Tasks | Contacts))
        Lines << AIToolModuleName(E.Module) + u' ' + E.Service + u' ' + E.Direction;
    EXPECT_EQ(Lines, (QStringList{"contacts google from-service", "calendar google two-way", "tasks google two-way"}));
}

namespace {

// Stands in for the program's sync settings. A test sets List or Fail at any time before the call,
// because the tool holds the same object.
class TFixedSyncSource : public IAISyncSource {
public:
    std::vector<TAISyncAccount> Accounts() override {
        if (Fail) throw std::runtime_error("sync settings unreadable");
        return List;
    }
    // -1 has every bit set, so no module is filtered out as switched off.
    int EnabledMask() override { return -1; }
    bool Offline() override { return false; }
    std::vector<TAISyncAccount> List;
    bool Fail = false;
};

// Throws without ever running the function it is given, so the tool meets a mail database that
// cannot be opened.
class TBrokenMailSource : public IAIMailSource {
public:
    void RunWithMailDB(const std::function<void(TDB&)>&) override { throw std::runtime_error("no mail database"); }
};

// Adds the whoami tool to the mail fixture's catalogue. The tool is not registered in SetUp, since
// each test picks its own mail source; AddWhoami must therefore come before the call.
class AIWhoamiTest : public AIMailToolsTest {
protected:
    void SetUp() override {
        AIMailToolsTest::SetUp();
        // Made anew for each test, so a List or Fail set in one does not reach the next.
        Sync = std::make_shared<TFixedSyncSource>();
    }
    void AddWhoami(std::shared_ptr<IAIMailSource> Mail) {
        // The tool's log lines are gathered in Lines, where a test can look for what was reported
        // instead of raised.
        AIToolWhoamiAdd(*Catalog, Sync, [this](const QString& Line) { Lines << Line; }, std::move(Mail));
    }
    // Both access columns get -1, all bits set, so the calendars of a test differ in READONLY and
    // not in their rights.
    void AddCalendar(qint64 Id, qint32 Account, const QString& Name, int ReadOnly) {
        Exec(QStringLiteral("insert into CALENDARS (IDCALENDAR, IDACCOUNT, READACCESS, WRITEACCESS, NAME, READONLY) "
                            "values (%1, %2, -1, -1, '%3', %4)")
                 .arg(Id)
                 .arg(Account)
                 .arg(Name)
                 .arg(ReadOnly));
    }
    // Rewrites the rights of the AI login's own row in USERS; call it before the tool runs.
    void SetMasks(qint64 Read, qint64 Write) {
        Exec(QStringLiteral("update USERS set READACCESSMASK = %1, WRITEACCESSMASK = %2 where IDUSER = %3")
                 .arg(Read)
                 .arg(Write)
                 .arg(FIdAI));
    }
    // With MarkDefault the default container's name gets a trailing "*", so one list shows both
    // names and default. A value that is missing or no array gives an empty list, so a test for a
    // key's absence has to ask the object itself.
    static QStringList NamesOf(const QJsonValue& Array, bool MarkDefault = false) {
        QStringList L;
        for (const QJsonValue& V : Array.toArray()) {
            const QJsonObject O = V.toObject();
            L << O.value("name").toString() + (MarkDefault && O.value("is_default").toBool() ? "*" : "");
        }
        return L;
    }
    std::shared_ptr<TFixedSyncSource> Sync;
};

} // namespace

// Five calendars differ in READONLY: 0, 1, 3 and -1 are listed, 2 is not. The stored default is
// 804, "Archive", whose READONLY is -1, so it is passed over and the mark goes to "Work".
TEST_F(AIWhoamiTest, rightsContainersAndSync) {
    AddWhoami(Source);
    AddCalendar(800, 1, "Work", 0);
    AddCalendar(801, 1, "Birthdays", 1);
    AddCalendar(802, 1, "To-dos", 2);
    AddCalendar(803, 1, "Holidays", 3);
    AddCalendar(804, 1, "Archive", -1);
    WriteParam2(*DB, QStringLiteral("DefaultCalendar"), QStringLiteral("804"), 0);
    Exec(QStringLiteral("insert into ACCOUNTS (IDACCOUNT, NAME, LASTCHANGED) values (3, 'Club', current_timestamp)"));
    {
        // The block ends the list's life before the tool is called. The group is put in account 3,
        // the one inserted just above.
        TContactList Groups(*DB, true);
        auto* G = static_cast<TContactGroup*>(Groups.AddNew());
        G->SetFieldByID(80, QStringLiteral("Chess"));
        G->SetidAccount(3);
        G->Store(false);
    }
    // Two Google accounts sync the same module in the same direction, so the answer must hold one
    // entry.
    Sync->List = {{1, TAISyncHooks::GoogleSyncType, 1 << itTask, 0}, {2, TAISyncHooks::GoogleSyncType, 1 << itTask, 0}};

    const QJsonObject R = Result("whoami_and_permissions");
    EXPECT_EQ(R.value("ai_user").toString(), "CLAUDE");
    EXPECT_EQ(R.value("preset").toString(), "assistant");
    const QJsonObject Modules = R.value("modules").toObject();
    EXPECT_FALSE(Modules.value("contacts").toObject().value("write").toBool());
    EXPECT_TRUE(Modules.value("calendar").toObject().value("write").toBool());
    EXPECT_TRUE(Modules.value("mail").toObject().value("read").toBool());
    const QJsonObject Containers = R.value("containers").toObject();
    const QStringList Calendars = NamesOf(Containers.value("calendars"), true);
    EXPECT_TRUE(Calendars.contains("Work*")) << Calendars.join(", ").toStdString();
    EXPECT_TRUE(Calendars.contains("Birthdays") && Calendars.contains("Holidays") && Calendars.contains("Archive"))
        << Calendars.join(", ").toStdString();
    EXPECT_FALSE(Calendars.contains("To-dos"));
    // Names carry the "*" only when marked, so this count proves that there is a single default.
    EXPECT_EQ(Calendars.filter("*").size(), 1);
    QStringList AccountIds;
    // toString gives an empty text for a JSON number, so finding "3" also proves that ids are sent
    // as strings.
    for (const QJsonValue& V : Containers.value("contact_accounts").toArray()) AccountIds << V.toObject().value("id").toString();
    EXPECT_TRUE(AccountIds.contains("3")) << AccountIds.join(",").toStdString();
    EXPECT_EQ(NamesOf(Containers.value("contact_groups")), QStringList{"Chess"});
    EXPECT_TRUE(NamesOf(Containers.value("mail_folders")).contains("Home/Inbox"));
    EXPECT_FALSE(NamesOf(Containers.value("mail_folders")).contains("Home/Deleted Items"));
    // ASSERT and not EXPECT: the next check reads element 0, which an empty array does not have.
    ASSERT_EQ(R.value("sync").toArray().size(), 1);
    EXPECT_EQ(R.value("sync").toArray().at(0).toObject(),
              (QJsonObject{{"module", "calendar"}, {"service", "google"}, {"direction", "two-way"}}));
    // Only the presence of the two arrays is checked here, not what they hold.
    EXPECT_TRUE(Containers.value("task_lists").isArray());
    EXPECT_TRUE(Containers.value("note_trees").isArray());
}

// Mail and sync both fail, yet the call must still succeed and tell the rest. What could not be
// read is closed or left out of the answer, and the cause goes to the log.
TEST_F(AIWhoamiTest, readOnlyUserWithoutMailOrSync) {
    AddWhoami(std::make_shared<TBrokenMailSource>());
    // Read rights stay and write rights go, which is what turns the preset into "read-only".
    SetMasks(AIMask, 0);
    Sync->Fail = true;
    const QJsonObject R = Result("whoami_and_permissions");
    EXPECT_EQ(R.value("preset").toString(), "read-only");
    for (const char* M : {"contacts", "calendar", "tasks", "notes", "mail"})
        EXPECT_FALSE(R.value("modules").toObject().value(M).toObject().value("write").toBool()) << M;
    EXPECT_FALSE(R.value("modules").toObject().value("mail").toObject().value("read").toBool());
    // The key itself must be gone; an empty array would say that the mail was read and has no
    // folders.
    EXPECT_FALSE(R.value("containers").toObject().contains("mail_folders"));
    EXPECT_FALSE(R.contains("sync"));
    EXPECT_TRUE(Lines.contains("tool whoami_and_permissions: the mail could not be read (std::runtime_error); told as closed"))
        << Lines.join('\n').toStdString();
    // Only the fixed start of the line is matched, and it must be logged exactly once.
    EXPECT_EQ(Lines.filter("whoami: the sync accounts were not read (").size(), 1) << Lines.join('\n').toStdString();
}

// Arguments must be checked before a tool touches the database. The SQL step hook records what
// each call prepares, and the journal and item tables are counted at the end.
TEST_F(AIWhoamiTest, badArgumentsAreRefusedBeforeAnyStatementOfTheTool) {
    AIToolContactsAdd(*Catalog, {});
    AIToolTasksAdd(*Catalog, {});
    AIToolTaskWriteAdd(*Catalog, {});
    AIToolAgendaAdd(*Catalog, {});
    AIToolEventsAdd(*Catalog, {});
    AIToolEventWriteAdd(*Catalog, {});
    AIToolNotesAdd(*Catalog, {});
    AIToolNoteWriteAdd(*Catalog, {});
    // Connecting comes before the hook and the row count, so its own statements and rows are not
    // taken for those of a case.
    ConnectAI();
    // The cases cover wrong types, missing ids, blank titles, dates that do not exist
    // (2030-02-30), ranges that are reversed or too long (2030-01-01 to 2031-01-03, 367 days
    // apart), and arguments that exclude each other, such as all_day with a time of day. An id
    // like "1) or (1=1" would widen a condition if it were pasted into SQL, so it must fail as no
    // number.
    const struct {
        const char* Tool;
        QJsonObject Params;
    } Cases[] = {
        {"search_contacts", {{"query", 1}}},
        {"search_contacts", {{"scope", "all"}, {"group_id", "5"}}},
        {"get_contact", {{"id", "x"}}},
        {"get_contact", {}},
        {"search_mail", {{"folder_id", "1) or (1=1"}}},
        {"search_mail", {{"address", "a b@example.org"}}},
        {"search_mail", {{"date_from", "2030-02-30"}}},
        {"get_mail", {{"id", -1}}},
        {"search_tasks", {{"status", "done"}}},
        {"search_tasks", {{"due_before", "tomorrow"}}},
        {"create_task", {{"title", ""}}},
        {"create_task", {{"title", "x"}, {"due", "1899-12-31"}}},
        {"create_task", {{"title", "x"}, {"reminder_time", "9999-12-31T00:00:00"}}},
        {"complete_task", {{"id", "0x10"}}},
        {"get_agenda", {{"scope", "week"}}},
        {"get_agenda", {{"date_from", "2030-01-01"}, {"date_to", "2031-01-03"}}},
        {"get_agenda", {{"include_overdue", "yes"}}},
        {"search_events", {{"query", "x"}, {"date_from", "9999-12-01"}}},
        {"search_events", {{"query", "x"}, {"account_id", "1) or (1=1"}}},
        {"create_event", {{"title", "x"}, {"start", "2030-06-01T10:00:00"}, {"all_day", true}}},
        {"create_event", {{"title", "x"}, {"start", "2030-06-01"}, {"end", "2030-05-31"}}},
        {"create_event", {{"title", "x"}, {"start", "2030-06-01"}, {"calendar_id", "a"}}},
        {"search_notes", {{"query", "\t "}}},
        {"search_notes", {{"query", "x"}, {"tree_id", "1) or (1=1"}}},
        {"search_notes", {{"query", "x"}, {"limit", 101}}},
        {"get_note", {}},
        {"get_note", {{"id", "1) or (1=1"}}},
        {"create_note", {{"title", " \n "}}},
        {"create_note", {{"title", "x"}, {"body", QString(50001, u'a')}}},
        {"create_note", {{"title", "x"}, {"tree_id", "1) or (1=1"}}},
        {"create_note", {{"title", "x"}, {"parent_id", 1.5}}},
    };
    QStringList Prepared;
    // The hook holds a reference to the local Prepared, so it has to be taken off again before
    // this test returns.
    SetSQLStepHookForTesting([&](const QString& Line) {
        if (Line.contains(QLatin1String("Prep "))) Prepared << Line;
    });
    // The starting point for the final count: 31 refused cases and one good call make Rows + 32.
    const qint64 Rows = Int(QStringLiteral("select count(*) from AIJOURNAL"));
    for (const auto& C : Cases) {
        // Also drops the statement of the row count above, which the hook has already seen.
        Prepared.clear();
        EXPECT_EQ(Call(C.Tool, C.Params).ErrorCode, "invalid_params") << C.Tool;
        // The journal's statements and the call guard's look-up of the
        // connection's user are the pipeline's own.
        for (const QString& Line : Prepared)
            EXPECT_TRUE(Line.contains(QLatin1String("AIJOURNAL"), Qt::CaseInsensitive) ||
                        Line.endsWith(QLatin1String("select idUser from Users where Name=USER")))
                << C.Tool << ": " << Line.toStdString();
    }
    // The hook does see a tool's statements: a good call prepares its reads.
    Prepared.clear();
    // Without this call the loop would pass just as well if the hook recorded nothing.
    EXPECT_TRUE(Call("search_contacts", {{"query", "a"}}).ErrorCode.isEmpty());
    EXPECT_FALSE(Prepared.filter(QStringLiteral("ContactEditView"), Qt::CaseInsensitive).isEmpty());
    SetSQLStepHookForTesting({});
    // Each call left its journal row and nothing else.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from AIJOURNAL")), Rows + qint64(std::size(Cases)) + 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from TODOS")), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from TASKS")), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES")), 0);
}
