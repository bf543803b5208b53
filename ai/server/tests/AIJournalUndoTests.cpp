// Opening and undoing a journal line's record through a scripted steps
// object: every result, failures in each step, and the exact log lines.
#include "AIJournalTestTexts.h"

#include "ai/server/AIJournalUndo.h"

#include <QStringList>
#include <deque>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace vexatest;

// Outside the anonymous namespace so that log lines carry its plain name.
class EStepFailure : public std::runtime_error {
public:
    EStepFailure() : std::runtime_error("step failed") {}
};

namespace {

// The steps of the journal window, scripted: the facts each read gives,
// the answers, which steps raise, and a record of every call.
class TScriptedSteps : public IAIJournalSteps {
public:
    TAIJournalFacts ReadFacts(TAIJournalKind Kind, qint64 Id) override {
        // The call is noted before a scripted raise, so a failing read still shows in Calls. The
        // kind appears as its number: "read 3 12" is ajkNote with id 12, "read 2 5" is ajkEvent
        // with id 5.
        Calls << QStringLiteral("read %1 %2").arg(int(Kind)).arg(Id);
        ++Reads;
        // Reads was counted up just before, so the first read is "read1". "read2" therefore lets
        // the read before the question succeed and fails the check after the deletion.
        if (Raise.contains(QStringLiteral("read%1").arg(Reads))) throw EStepFailure();
        if (Facts.empty()) return {};
        TAIJournalFacts F = Facts.front();
        // The last entry stays in the queue and answers every later read. With live and then
        // trashed facts, the first read finds a live record and the second a trashed one; with
        // live facts alone both reads find it live, which is the "still there" case.
        if (Facts.size() > 1) Facts.pop_front();
        return F;
    }
    bool Confirm(const QString& Question) override {
        Calls << QStringLiteral("confirm");
        // The question is kept apart from Calls, so the result table can list a plain "confirm"
        // while other tests compare the exact wording.
        Asked = Question;
        return Yes;
    }
    // Not noted in Calls, so the expected call lists say nothing about when or how often the trash
    // setting is asked.
    bool TrashEnabled() override { return Trash; }
    // Deleting leaves Facts untouched: what the next read finds is scripted separately. That lets
    // a case report a successful deletion and still show the record afterwards. Deleted = false is
    // a refusal without an exception, and "delete" in Raise is a failure with one.
    bool DeleteRecord(TAIJournalKind Kind, qint64 Id) override {
        Calls << QStringLiteral("delete %1 %2").arg(int(Kind)).arg(Id);
        if (Raise.contains(QStringLiteral("delete"))) throw EStepFailure();
        return Deleted;
    }
    void ShowRecord(TAIJournalKind Kind, qint64 Id) override {
        Calls << QStringLiteral("show %1 %2").arg(int(Kind)).arg(Id);
        // An int is thrown on purpose, because a handler for std::exception does not catch it. The
        // code under test has to handle it too and log "unknown exception" in place of a class
        // name.
        if (Raise.contains(QStringLiteral("show"))) throw 42;
    }
    void Notify(const QString& Text) override {
        // The text is stored before the raise, so a case with a failing notice can still check
        // what was to be shown. Log works the same way.
        Notes << Text;
        if (Raise.contains(QStringLiteral("notify"))) throw EStepFailure();
    }
    void Log(const QString& Line) override {
        Logs << Line;
        if (Raise.contains(QStringLiteral("log"))) throw EStepFailure();
    }

    std::deque<TAIJournalFacts> Facts;
    // Names of the steps that raise: "read1", "read2", "delete", "show", "notify" and "log". Reads
    // carry their number because one run can read twice.
    QStringList Raise;
    bool Yes = true;
    bool Trash = true;
    bool Deleted = true;
    int Reads = 0;
    QString Asked;
    QStringList Calls, Notes, Logs;
};

// By default creator and editor are both 8 and the change time equals the creation time, which
// counts as unchanged. Passing another editor, such as 1, makes the record one that was changed
// since.
TAIJournalFacts LiveFacts(const QString& Title = QStringLiteral("Plan"), qint32 Editor = 8) {
    TAIJournalFacts F;
    F.Found = true;
    F.Title = Title;
    F.Created = TDateTime::Encode(2026, 5, 1, 10, 0, 0);
    F.LastChanged = F.Created;
    F.CreatorId = 8;
    F.EditorId = Editor;
    return F;
}
// Found stays true here, so this is a different way of being gone than default facts, which stand
// for a record that no longer exists. Undo has to treat both as gone.
TAIJournalFacts TrashedFacts() {
    TAIJournalFacts F = LiveFacts();
    F.InTrash = true;
    return F;
}

// Adds nothing of its own; the base installs the "[id]" texts, without which the comparisons with
// JT would not hold.
class AIJournalUndoTest : public JournalTextsTest {};

TEST_F(AIJournalUndoTest, undoGivesEveryResultWithItsLinesAndNotices) {
    // The third value says whether the record can be opened, the fourth whether it can be undone.
    // The "cannot undo" case clears the fourth, and the "cannot open" case of the open test clears
    // the third.
    const TAIJournalTarget Note{ajkNote, 12, true, true};
    struct Case {
        const char* Name;
        TAIJournalTarget Target;
        std::deque<TAIJournalFacts> Facts;
        QStringList Raise;
        bool Yes, Deleted;
        // Expected results: 0 deleted, 1 nothing to undo, 2 already gone, 3 declined by the user
        // or refused by the deletion, 4 still there after the deletion, 5 a step raised.
        int Result;
        QStringList Calls, Logs, Notes;
    };
    // Each case stops the sequence of read, confirm, delete and read at another point, and Calls
    // proves that no later step ran. In "check fails" the first read is live, the user agrees, the
    // deletion succeeds and read 2 raises: result 5, with four calls noted. The two cases with
    // raising log or notify expect the same result and texts as their counterparts without, so a
    // failure in reporting must not change the outcome.
    const Case Cases[] = {
        {"no target", {}, {LiveFacts()}, {}, true, true, 1, {}, {}, {}},
        {"cannot undo", {ajkMessage, 5, true, false}, {LiveFacts()}, {}, true, true, 1, {}, {}, {}},
        {"moved to the trash since",
         Note,
         {TrashedFacts()},
         {},
         true,
         true,
         2,
         {"read 3 12"},
         {},
         {JT(7583)}},
        {"deleted since", Note, {TAIJournalFacts()}, {}, true, true, 2, {"read 3 12"}, {}, {JT(7583)}},
        {"user says no", Note, {LiveFacts()}, {}, false, true, 3, {"read 3 12", "confirm"}, {}, {}},
        {"deletion refused",
         Note,
         {LiveFacts()},
         {},
         true,
         false,
         3,
         {"read 3 12", "confirm", "delete 3 12"},
         {},
         {}},
        {"deleted",
         Note,
         {LiveFacts(), TrashedFacts()},
         {},
         true,
         true,
         0,
         {"read 3 12", "confirm", "delete 3 12", "read 3 12"},
         {"AI journal: the note 12 was deleted"},
         {}},
        {"deleted for good",
         Note,
         {LiveFacts(), TAIJournalFacts()},
         {},
         true,
         true,
         0,
         {"read 3 12", "confirm", "delete 3 12", "read 3 12"},
         {"AI journal: the note 12 was deleted"},
         {}},
        {"still there",
         Note,
         {LiveFacts()},
         {},
         true,
         true,
         4,
         {"read 3 12", "confirm", "delete 3 12", "read 3 12"},
         {"AI journal: the note 12 is still there after the deletion"},
         {JT(7592)}},
        {"first read fails",
         Note,
         {LiveFacts()},
         {"read1"},
         true,
         true,
         5,
         {"read 3 12"},
         {"AI journal: the note 12 could not be read (EStepFailure)"},
         {JT(7589)}},
        {"deletion fails",
         Note,
         {LiveFacts()},
         {"delete"},
         true,
         true,
         5,
         {"read 3 12", "confirm", "delete 3 12"},
         {"AI journal: the note 12 was not deleted (EStepFailure)"},
         {JT(7591)}},
        {"check fails",
         Note,
         {LiveFacts()},
         {"read2"},
         true,
         true,
         5,
         {"read 3 12", "confirm", "delete 3 12", "read 3 12"},
         {"AI journal: the note 12 could not be checked after the deletion (EStepFailure)"},
         {JT(7589)}},
        {"log and notify raise",
         Note,
         {LiveFacts()},
         {"log", "notify"},
         true,
         true,
         4,
         {"read 3 12", "confirm", "delete 3 12", "read 3 12"},
         {"AI journal: the note 12 is still there after the deletion"},
         {JT(7592)}},
        {"failure with raising log",
         Note,
         {LiveFacts()},
         {"delete", "log", "notify"},
         true,
         true,
         5,
         {"read 3 12", "confirm", "delete 3 12"},
         {"AI journal: the note 12 was not deleted (EStepFailure)"},
         {JT(7591)}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A new object for each case, since the read counter and the notes would otherwise carry
        // over and "read1" would no longer mean the first read.
        TScriptedSteps Steps;
        Steps.Facts = C.Facts;
        Steps.Raise = C.Raise;
        Steps.Yes = C.Yes;
        Steps.Deleted = C.Deleted;
        // No exception may leave this call: one that escaped would fail the test, even where the
        // scripted log or notice raises.
        EXPECT_EQ(UndoAIJournalTarget(Steps, C.Target), C.Result);
        EXPECT_EQ(Steps.Calls, C.Calls);
        EXPECT_EQ(Steps.Logs, C.Logs);
        EXPECT_EQ(Steps.Notes, C.Notes);
    }
}

TEST_F(AIJournalUndoTest, undoAsksWithTheTitleAndTheChangedSinceSentences) {
    TScriptedSteps Steps;
    // The title holds "%s" and a lone percent sign and goes into a text that has placeholders
    // itself. It must come out unchanged, so it may not be formatted a second time. Editor 1
    // differs from creator 8, which brings in the two changed-since sentences.
    Steps.Facts = {LiveFacts(QStringLiteral("100% %s done"), 1)};
    Steps.Trash = false;
    // Declining ends the run with 3 right after the question, so nothing but the wording is tested
    // here.
    Steps.Yes = false;
    EXPECT_EQ(UndoAIJournalTarget(Steps, {ajkEvent, 2001, true, true}), 3);
    EXPECT_EQ(Steps.Asked,
              QStringLiteral("Delete the event \"100% %s done\"?\r\n\r\n") + JT(7584) + u' ' + JT(7598));

    TScriptedSteps Fresh;
    // An empty title selects the text without quotes, 7595 in place of 7594. Editor and creator
    // match, so neither the blank line nor the extra sentences follow.
    Fresh.Facts = {LiveFacts(QString())};
    Fresh.Yes = false;
    EXPECT_EQ(UndoAIJournalTarget(Fresh, {ajkTask, 1001, true, true}), 3);
    EXPECT_EQ(Fresh.Asked, QStringLiteral("Trash the task?"));
}

TEST_F(AIJournalUndoTest, deleteQuestionByTrashTitleAndState) {
    struct Case {
        bool Trash;
        const char* Title;
        int State;
        QString Question;
    };
    // State 1 appends a blank line and both sentences, joined by one space; state 0 appends
    // nothing.
    const QString Changed = QStringLiteral("\r\n\r\n") + JT(7584) + u' ' + JT(7598);
    // The last title mixes printf placeholders with a "%1" as QString::arg uses it, so neither way
    // of filling in texts may touch it.
    const Case Cases[] = {
        {true, "Plan", 0, "Trash the note \"Plan\"?"},           {true, "", 0, "Trash the note?"},
        {false, "Plan", 0, "Delete the note \"Plan\"?"},         {false, "", 0, "Delete the note?"},
        {true, "Plan", 1, "Trash the note \"Plan\"?" + Changed}, {false, "", 1, "Delete the note?" + Changed},
        {true, "%d%%s %1", 0, "Trash the note \"%d%%s %1\"?"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(AIJournalDeleteQuestion(ajkNote, QString::fromLatin1(C.Title), C.State, C.Trash),
                  C.Question)
            << C.Title << ' ' << C.State;
}

TEST_F(AIJournalUndoTest, openGivesEveryResultWithItsLinesAndNotices) {
    const TAIJournalTarget Event{ajkEvent, 5, true, false};
    struct Case {
        const char* Name;
        TAIJournalTarget Target;
        TAIJournalFacts Facts;
        QStringList Raise;
        int Result;
        QStringList Calls, Logs, Notes;
    };
    // Results here differ from undo: 0 opened, 1 nothing to open, 2 gone, 3 a step raised. Opening
    // reads once and asks nothing, so a record changed by editor 1 still opens and is logged like
    // an unchanged one. A gone record gives a notice but no log line, and stays at 2 even when
    // that notice raises.
    const Case Cases[] = {
        {"no target", {}, LiveFacts(), {}, 1, {}, {}, {}},
        {"cannot open", {ajkEvent, 5, false, true}, LiveFacts(), {}, 1, {}, {}, {}},
        {"moved to the trash since", Event, TrashedFacts(), {}, 2, {"read 2 5"}, {}, {JT(7583)}},
        {"opened",
         Event,
         LiveFacts(),
         {},
         0,
         {"read 2 5", "show 2 5"},
         {"AI journal: the event 5 was opened"},
         {}},
        {"changed since still opens",
         Event,
         LiveFacts(QStringLiteral("x"), 1),
         {},
         0,
         {"read 2 5", "show 2 5"},
         {"AI journal: the event 5 was opened"},
         {}},
        {"read fails",
         Event,
         LiveFacts(),
         {"read1"},
         3,
         {"read 2 5"},
         {"AI journal: the event 5 could not be opened (EStepFailure)"},
         {JT(7590)}},
        {"show raises something that is no exception class",
         Event,
         LiveFacts(),
         {"show"},
         3,
         {"read 2 5", "show 2 5"},
         {"AI journal: the event 5 could not be opened (unknown exception)"},
         {JT(7590)}},
        {"log and notify raise",
         Event,
         LiveFacts(),
         {"read1", "log", "notify"},
         3,
         {"read 2 5"},
         {"AI journal: the event 5 could not be opened (EStepFailure)"},
         {JT(7590)}},
        {"notify raises on a gone record",
         Event,
         TrashedFacts(),
         {"notify"},
         2,
         {"read 2 5"},
         {},
         {JT(7583)}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TScriptedSteps Steps;
        // One entry is enough, as opening reads the facts a single time.
        Steps.Facts = {C.Facts};
        Steps.Raise = C.Raise;
        EXPECT_EQ(OpenAIJournalTarget(Steps, C.Target), C.Result);
        EXPECT_EQ(Steps.Calls, C.Calls);
        EXPECT_EQ(Steps.Logs, C.Logs);
        EXPECT_EQ(Steps.Notes, C.Notes);
    }
}

} // namespace
