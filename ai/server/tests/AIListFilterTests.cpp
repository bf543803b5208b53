// The AI list filter over a scripted source: what passes with no, one and
// two active kinds, availability, sticky absence of AI users, failures that
// switch kinds off and are logged once, and the module windows' view of it.
#include "ai/server/AIListFilter.h"
#include "core/settings/Modules.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>

// Outside the anonymous namespace so that log lines carry its plain name.
class EFilterSourceDown : public std::runtime_error {
public:
    EFilterSourceDown() : std::runtime_error("source down") {}
};

namespace {

// AI users and their records kept in memory, with a count of every call
// and switches that make a call raise.
class TScriptedSource : public IAIFilterSource {
public:
    std::vector<qint32> FindUserIds() override {
        // Counted before the raise, so failed lookups count too. Tests use the number to prove
        // that a remembered answer is not asked for again.
        ++Finds;
        if (FailFind) throw EFilterSourceDown();
        return Users;
    }
    void ReadIds(TAIFilterModule Module, TAIFilterKind Kind, const std::vector<qint32>& UserIds,
                 TAIIdSet& Ids) override {
        // Module, kind and number of users: "2 0 1" is afmNotes, afkCreated and one AI user. The
        // entry is made before a scripted failure.
        Reads << QStringLiteral("%1 %2 %3").arg(int(Module)).arg(int(Kind)).arg(UserIds.size());
        if (FailRead) throw EFilterSourceDown();
        // The ids are added without clearing the set first, so emptying it is up to the filter. A
        // kind without records adds nothing, and the user ids do not narrow the result.
        for (qint64 Id : Records[Kind])
            Ids.Add(Id);
    }

    // One user from the start, so the filter is available unless a test empties the list.
    std::vector<qint32> Users{9};
    std::map<TAIFilterKind, std::vector<qint64>> Records;
    bool FailFind = false;
    bool FailRead = false;
    int Finds = 0;
    QStringList Reads;
};

class AIListFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The filter shares this object with the fixture, so a test can change users, records and
        // failure switches between two calls of the same filter.
        Source = std::make_shared<TScriptedSource>();
        // 1 created and changed by the AI user, 2 created by it and changed
        // by a person, 3 changed by it only.
        Source->Records[afkCreated] = {1, 2};
        Source->Records[afkChanged] = {1, 3};
        Filter =
            std::make_unique<TAIListFilter>(Source, afmNotes, [this](const QString& Line) { Logs << Line; });
        // Counts the notices a module would get when the active kinds change.
        Filter->OnChange = [this] { ++Changes; };
    }
    QString Passing() const {
        QStringList Ids;
        // Id 4 is in neither set of the fixture. "1,2,3,4" therefore means that the filter holds
        // nothing back, not that the sets happen to contain all ids.
        for (qint64 Id = 1; Id <= 4; ++Id)
            if (Filter->Pass(Id)) Ids << QString::number(Id);
        return Ids.join(u',');
    }

    std::shared_ptr<TScriptedSource> Source;
    std::unique_ptr<TAIListFilter> Filter;
    QStringList Logs;
    int Changes = 0;
};

TEST_F(AIListFilterTest, passesByTheSetsOfTheActiveKinds) {
    EXPECT_FALSE(Filter->Active());
    // Without kinds there is nothing to prepare: the result is false and the source is not asked,
    // as Finds staying 0 shows.
    EXPECT_FALSE(Filter->Prepare(TAIFilterKinds{}));
    EXPECT_EQ(Source->Finds, 0);
    EXPECT_EQ(Passing(), QStringLiteral("1,2,3,4"));

    struct Case {
        TAIFilterKinds Kinds;
        const char* Passing;
    };
    // Two active kinds narrow the list: {1,2} and {1,3} have just 1 in common, so a record must be
    // in the set of each active kind to pass.
    const Case Cases[] = {
        {{afkCreated}, "1,2"},
        {{afkChanged}, "1,3"},
        {{afkCreated, afkChanged}, "1"},
    };
    for (const Case& C : Cases) {
        // Toggle flips a kind, so one left on by the case before would be switched off instead of
        // on.
        Filter->Clear();
        for (TAIFilterKind K : {afkCreated, afkChanged})
            if (C.Kinds.Contains(K)) Filter->Toggle(K);
        EXPECT_EQ(Filter->ActiveKinds(), C.Kinds);
        EXPECT_TRUE(Filter->Active());
        EXPECT_TRUE(Filter->Prepare(Filter->ActiveKinds()));
        EXPECT_EQ(Passing(), QString::fromLatin1(C.Passing));
    }
    // Contains looks at the set of a single kind, whatever else is active. The AI user created
    // record 2, but a person changed it last.
    EXPECT_TRUE(Filter->Contains(afkCreated, 2));
    EXPECT_FALSE(Filter->Contains(afkChanged, 2));
    // Toggling twice switches off again; each change tells the module.
    const int Before = Changes;
    Filter->Toggle(afkCreated);
    EXPECT_EQ(Filter->ActiveKinds(), TAIFilterKinds{afkChanged});
    Filter->Toggle(afkCreated);
    EXPECT_EQ(Filter->ActiveKinds(), (TAIFilterKinds{afkCreated, afkChanged}));
    Filter->Clear();
    EXPECT_EQ(Changes, Before + 3);
    EXPECT_FALSE(Filter->Active());
    EXPECT_EQ(Passing(), QStringLiteral("1,2,3,4"));
    EXPECT_TRUE(Logs.isEmpty());
}

TEST_F(AIListFilterTest, preparingRereadsTheSetsOfTheGivenKindsOnly) {
    Filter->Toggle(afkCreated);
    // Without an argument the active kinds are prepared.
    Filter->Prepare();
    EXPECT_EQ(Source->Reads, QStringList{QStringLiteral("2 0 1")});
    Source->Records[afkCreated] = {4};
    // Users and records both change, so the "2 0 2" below proves that the AI users are looked up
    // again too, not just their records.
    Source->Users = {9, 11};
    Filter->Prepare();
    EXPECT_EQ(Source->Reads.last(), QStringLiteral("2 0 2"));
    // The set is filled afresh, not added to.
    EXPECT_EQ(Passing(), QStringLiteral("4"));
    Filter->Toggle(afkChanged);
    Source->Reads.clear();
    Filter->Prepare();
    // With both kinds on, each gets a read of its own, created before changed.
    EXPECT_EQ(Source->Reads, (QStringList{QStringLiteral("2 0 2"), QStringLiteral("2 1 2")}));
}

TEST_F(AIListFilterTest, failingReadSwitchesOffThePreparedKindsAndLogsOnceAcrossRechecks) {
    Filter->Toggle(afkCreated);
    Filter->Toggle(afkChanged);
    // Both sets must be filled first; otherwise the checks below could not tell a set that was
    // dropped from one that was never read.
    ASSERT_TRUE(Filter->Prepare(Filter->ActiveKinds()));
    Source->FailRead = true;
    // Only the changed kind is prepared, so the failure costs that one alone. Its set is emptied,
    // which is why 1 is no longer in it, while created stays active with the set read earlier.
    EXPECT_FALSE(Filter->Prepare(TAIFilterKinds{afkChanged}));
    EXPECT_EQ(Filter->ActiveKinds(), TAIFilterKinds{afkCreated});
    EXPECT_FALSE(Filter->Contains(afkChanged, 1));
    EXPECT_TRUE(Filter->Contains(afkCreated, 1));
    // After a failure the filter no longer claims to know whether it is available.
    EXPECT_TRUE(Filter->Unknown());
    const QStringList Said{
        QStringLiteral("AI filter: the records could not be read (EFilterSourceDown); the filter is off")};
    EXPECT_EQ(Logs, Said);

    // Recheck lets the source be tried again but does not forget the line already said. The same
    // failure, now with both kinds on, switches both off and adds nothing to Logs.
    Filter->Recheck();
    Filter->Toggle(afkChanged);
    EXPECT_FALSE(Filter->Prepare(Filter->ActiveKinds()));
    EXPECT_FALSE(Filter->Active());
    EXPECT_EQ(Logs, Said);

    // A different line is said, and then the first one again.
    Filter->Recheck();
    Source->FailFind = true;
    EXPECT_FALSE(Filter->Available());
    Filter->Recheck();
    // The lookup of users works again while FailRead is still set, so the failure moves back to
    // reading records. Its line is logged once more because another line came in between: a line
    // is held back when it repeats the latest one.
    Source->FailFind = false;
    Filter->Toggle(afkCreated);
    EXPECT_FALSE(Filter->Prepare(Filter->ActiveKinds()));
    EXPECT_EQ(
        Logs,
        (QStringList{Said[0], QStringLiteral("AI filter: the AI user could not be read (EFilterSourceDown)"),
                     Said[0]}));
}

TEST_F(AIListFilterTest, noAIUserStaysKnownUntilRecheck) {
    Source->Users.clear();
    Filter->Toggle(afkCreated);
    // Asking for availability finds no AI user, and that switches off the kind toggled before.
    EXPECT_FALSE(Filter->Available());
    EXPECT_FALSE(Filter->Active());
    EXPECT_EQ(Source->Finds, 1);
    Filter->Toggle(afkCreated);
    EXPECT_FALSE(Filter->Prepare(Filter->ActiveKinds()));
    EXPECT_FALSE(Filter->Available());
    // The absence is remembered: neither Prepare nor Available goes back to the source, and no
    // records are read for users that do not exist.
    EXPECT_EQ(Source->Finds, 1);
    EXPECT_TRUE(Source->Reads.isEmpty());
    EXPECT_EQ(Passing(), QStringLiteral("1,2,3,4"));

    Source->Users = {9};
    // A user who turned up in the meantime is not noticed until this call drops the remembered
    // answer; the second lookup below is its effect.
    Filter->Recheck();
    EXPECT_TRUE(Filter->Available());
    EXPECT_EQ(Source->Finds, 2);
    // This toggle has to switch created on. The kind was therefore off before, and the earlier
    // toggle without an AI user has left nothing behind.
    Filter->Toggle(afkCreated);
    EXPECT_TRUE(Filter->Prepare(Filter->ActiveKinds()));
    EXPECT_EQ(Passing(), QStringLiteral("1,2"));

    // Prepare finding no user on its own is sticky as well, and silent.
    Source->Users.clear();
    EXPECT_FALSE(Filter->Prepare(Filter->ActiveKinds()));
    EXPECT_TRUE(Filter->Unknown());
    EXPECT_FALSE(Filter->Active());
    // Finding no AI user is a normal state and not a failure, so no line is logged.
    EXPECT_TRUE(Logs.isEmpty());
}

TEST_F(AIListFilterTest, aFailingLogChangesNothing) {
    auto Throwing =
        std::make_unique<TAIListFilter>(Source, afmToDos, [](const QString&) { throw EFilterSourceDown(); });
    Source->FailFind = true;
    // The failed lookup makes the filter log, and the log raises. The exception must stay inside:
    // the answer is false, just as with a working log.
    EXPECT_FALSE(Throwing->Available());
    EXPECT_TRUE(Throwing->Unknown());
    // Made without a log function while FailFind is still set, so the place that would write the
    // line is reached with nothing to call.
    auto Silent = std::make_unique<TAIListFilter>(Source, afmToDos);
    EXPECT_FALSE(Silent->Available());
}

TEST(AIListFilterModulesTest, moduleWindowsGetTheirFilterByViewIndex) {
    auto Source = std::make_shared<TScriptedSource>();
    Source->Records[afkCreated] = {77};
    struct Case {
        int Index;
        bool Made;
        // Compared only if a filter is made; in the rows with Made false the value is a filler.
        TAIFilterModule Module;
    };
    const Case Cases[] = {
        {miCalendar, true, afmCalendar},   {miToDo, true, afmToDos},      {miNotes, true, afmNotes},
        {miContacts, true, afmContacts},   {miToday, false, afmCalendar}, {miMail, false, afmCalendar},
        {miPasswords, false, afmCalendar}, {miTrash, false, afmCalendar}, {-1, false, afmCalendar},
        {99, false, afmCalendar},
    };
    for (const Case& C : Cases) {
        std::unique_ptr<TAIListFilter> F = NewAIListFilter(C.Index, Source);
        // Views without a filter and indexes out of range, such as -1 and 99, give a null pointer
        // and no exception, so callers have to check for null.
        EXPECT_EQ(F != nullptr, C.Made) << C.Index;
        if (F) {
            EXPECT_EQ(F->Module(), C.Module) << C.Index;
        }
    }
    // A filter without a source is refused when it is made, so later calls need not expect one.
    EXPECT_THROW(TAIListFilter(nullptr, afmNotes), std::exception);

    // Through the seam the module windows hold: Prepare with the active
    // kinds (Pass by item is checked on database rows).
    std::unique_ptr<IAIListFilter> Seam = NewAIListFilter(miNotes, Source);
    EXPECT_FALSE(AIFilterActive(Seam.get()));
    // The cast holds because NewAIListFilter returns a TAIListFilter. It is needed for Toggle and
    // for Pass by id, which the test calls on the class itself.
    auto& Filter = static_cast<TAIListFilter&>(*Seam);
    Filter.Toggle(afkCreated);
    EXPECT_TRUE(AIFilterActive(Seam.get()));
    Seam->Prepare();
    EXPECT_TRUE(Filter.Pass(77));
    EXPECT_FALSE(Filter.Pass(78));
    Seam->Clear();
    EXPECT_FALSE(Seam->Active());
    // Record 78 was held back a moment ago; clearing lets everything pass again.
    EXPECT_TRUE(Filter.Pass(78));
}

TEST(AIListFilterTablesTest, tablesColumnsWordsAndIdSets) {
    const std::vector<TAIFilterTable> Calendar = AIFilterTables(afmCalendar);
    // An assertion that ends the test, since the next lines index both entries. The calendar takes
    // its ids from two tables, each with an id field of its own.
    ASSERT_EQ(Calendar.size(), 2u);
    EXPECT_EQ(Calendar[0].Table + u' ' + Calendar[0].IdField, QStringLiteral("TaskEditView IDTASK"));
    EXPECT_EQ(Calendar[1].Table + u' ' + Calendar[1].IdField, QStringLiteral("ToDoEditView IDTODO"));
    EXPECT_EQ(AIFilterTables(afmContacts)[0].IdField, QStringLiteral("IDCONTACT"));
    EXPECT_EQ(AIFilterKindColumn(afkCreated), QStringLiteral("IDCREATOR"));
    EXPECT_EQ(AIFilterKindColumn(afkChanged), QStringLiteral("IDEDITOR"));
    EXPECT_EQ(AIFilterModuleWord(afmToDos), QStringLiteral("to-do"));
    EXPECT_EQ(AIFilterKindWord(afkChanged), QStringLiteral("changed"));

    TAIIdSet Set;
    Set.Add(5);
    Set.Add(5);
    // The lower 32 bits of this id are 1. Contains(1) being false below proves that ids are
    // compared in full 64 bits and not cut down. Adding 5 twice counts once, so the set has two
    // members.
    Set.Add(Q_INT64_C(0x7F00000000000001));
    EXPECT_EQ(Set.Count(), 2);
    EXPECT_TRUE(Set.Contains(Q_INT64_C(0x7F00000000000001)));
    EXPECT_FALSE(Set.Contains(1));
    Set.Clear();
    EXPECT_EQ(Set.Count(), 0);
}

} // namespace
