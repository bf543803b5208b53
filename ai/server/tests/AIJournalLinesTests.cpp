// Journal entries turned into display lines, the details known from the
// records' names, the records' states and the window's texts.
#include "AIJournalTestTexts.h"

#include "ai/server/AIJournalRead.h"
#include "core/db/client/IBError.h"
#include "core/settings/Languages.h"
#include "core/utils/FormatSettings.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace vexatest;

namespace {

// Test ids carry their kind in the thousands: 1xxx tasks, 2xxx events,
// 3xxx notes, 4xxx contacts, 5xxx messages.
TAIJournalKind KindByThousands(qint64 Id) {
    // Integer division: 1005 / 1000 is 1, a task. An id below 1000, such as 12, gives 0 and so
    // ajkNone.
    switch (Id / 1000) {
    case 1:
        return ajkTask;
    case 2:
        return ajkEvent;
    case 3:
        return ajkNote;
    case 4:
        return ajkContact;
    case 5:
        return ajkMessage;
    default:
        return ajkNone;
    }
}

TAIJournalEntry JournalEntry(int EventType, const QString& Tool, const QString& Code,
                             const QString& Returned = {}, const QString& Created = {}) {
    TAIJournalEntry E;
    // A fixed id, so a test can check that the finished line still carries the entry it was built
    // from.
    E.IdEntry = 77;
    E.EventType = EventType;
    E.Tool = Tool;
    E.ResultCode = Code;
    E.ReturnedIds = Returned;
    E.CreatedIds = Created;
    return E;
}

QString RecordsText(const std::vector<TAIJournalRecord>& List) {
    QStringList Pieces;
    for (const TAIJournalRecord& R : List)
        Pieces << QStringLiteral("%1:%2").arg(int(R.Kind)).arg(R.Id);
    return Pieces.join(u' ');
}

// The details of a line that has neither a failure to explain nor a record to name.
const QString EmDash = QString(QChar(0x2014));

class AIJournalLineTest : public JournalTextsTest {};

// The text is split at commas and each piece is trimmed, so "12 ,x,-3,0,7" gives 12 and 7.
// Duplicates stay. A piece that is not plain decimal digits is dropped whole, as are "1 2", "+4"
// and "3.0". The largest 64-bit value passes, and one more is dropped instead of wrapping to a
// negative id.
TEST(AIJournalIdListTest, keepsOnlyPositiveSixtyFourBitIdsInOrder) {
    struct Case {
        const char* Text;
        std::vector<qint64> Ids;
    };
    const Case Cases[] = {
        {"12 ,x,-3,0,7", {12, 7}},
        {"", {}},
        {" , ,", {}},
        {"5,5,3", {5, 5, 3}},
        {"9223372036854775807", {Q_INT64_C(9223372036854775807)}},
        {"9223372036854775808", {}},
        {"12345678901234567890", {}},
        {"1 2,+4,0x10,3.0,8", {8}},
        {"\t42\t", {42}},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(AIJournalIdList(QString::fromLatin1(C.Text)), C.Ids) << C.Text;
}

TEST_F(AIJournalLineTest, buildsActionRecordsTargetAndImmediateDetails) {
    struct Case {
        const char* Name;
        TAIJournalEntry E;
        QString Action;
        QString Records;
        TAIJournalTarget Target;
        // Empty where the line has records to name: the text then comes from AIJournalDetails,
        // once the names are known.
        QString Details;
    };
    const TAIJournalTarget None;
    // Only a successful call yields records, and already_completed counts as success; the failed
    // rows ignore the ids they were logged with. Searches drop duplicates and kinds that are not
    // theirs, so 4001,1001,4002,4001,3001 leaves 4001 and 4002. Create and complete calls keep
    // just the first usable id, as 2002 of 2002,2003. Created records can be opened and undone, a
    // completed task or a read mail only opened.
    const Case Cases[] = {
        {"created note with junk ids",
         JournalEntry(4, "create_note", "ok", {}, "12 ,x,-3,0,7"),
         JT(7620),
         "3:12",
         {ajkNote, 12, true, true},
         {}},
        {"contact search keeps contacts once",
         JournalEntry(4, "search_contacts", "ok", "4001,1001,4002,4001,3001"),
         JT(7621),
         "4:4001 4:4002",
         None,
         {}},
        {"agenda keeps tasks and events in order",
         JournalEntry(4, "get_agenda", "ok", "2001,1001,3001,1002,2001"),
         JT(7617),
         "2:2001 1:1001 1:1002",
         None,
         {}},
        {"failed create_note", JournalEntry(4, "create_note", "internal"), JT(7660), "", None, JT(7635)},
        {"refused connect", JournalEntry(1, "", "auth_failed"), JT(7606), "", None, JT(7625)},
        {"unknown code in words", JournalEntry(1, "", "two_words"), JT(7606), "", None, "Two words"},
        {"accepted connect", JournalEntry(0, "", "ok"), JT(7605), "", None, EmDash},
        {"session ended without code", JournalEntry(2, "", ""), JT(7607), "", None, EmDash},
        {"connection lost", JournalEntry(3, "", "pipe_broken"), JT(7608), "", None, JT(7636)},
        {"unknown tool", JournalEntry(4, "make_coffee", "ok"), "Make coffee", "", None, EmDash},
        {"tool call without a name", JournalEntry(4, "", "ok"), JT(7609), "", None, EmDash},
        {"unknown event type", JournalEntry(9, "create_note", "ok", {}, "3001"), "Event type 9", "", None,
         EmDash},
        {"completed task",
         JournalEntry(4, "complete_task", "ok", "1005"),
         JT(7614),
         "1:1005",
         {ajkTask, 1005, true, false},
         {}},
        {"already completed task",
         JournalEntry(4, "complete_task", "already_completed", "1005,1006"),
         JT(7614),
         "1:1005",
         {ajkTask, 1005, true, false},
         {}},
        {"read mail",
         JournalEntry(4, "get_mail", "ok", "5001"),
         JT(7637),
         "5:5001",
         {ajkMessage, 5001, true, false},
         {}},
        {"created task without ids", JournalEntry(4, "create_task", "ok"), JT(7613), "", None, EmDash},
        {"created event",
         JournalEntry(4, "create_event", "ok", {}, "2002,2003"),
         JT(7616),
         "2:2002",
         {ajkEvent, 2002, true, true},
         {}},
        {"who-am-I", JournalEntry(4, "whoami_and_permissions", "ok"), JT(7611), "", None, EmDash},
        {"search that failed", JournalEntry(4, "search_notes", "not_found", "3001"), JT(7658), "", None,
         JT(7631)},
        {"failed complete_task", JournalEntry(4, "complete_task", "permission_denied", "1005"), JT(7654), "",
         None, JT(7632)},
        {"note read", JournalEntry(4, "get_note", "ok", "3004"), JT(7619), "3:3004", None, {}},
        {"exit", JournalEntry(4, "exit_vexa", "ok"), JT(7623), "", None, EmDash},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // KindByThousands stands in for the lookup that tells which kind an id belongs to. The
        // created note 12 has no kind there and is still listed as a note, so for that call the
        // kind comes from the action.
        const TAIJournalLine Line = BuildAIJournalLine(C.E, KindByThousands);
        EXPECT_EQ(Line.Entry.IdEntry, 77);
        EXPECT_EQ(Line.Action, C.Action);
        EXPECT_EQ(RecordsText(Line.Records), C.Records);
        EXPECT_EQ(Line.Target.Kind, C.Target.Kind);
        EXPECT_EQ(Line.Target.Id, C.Target.Id);
        EXPECT_EQ(Line.Target.CanOpen, C.Target.CanOpen);
        EXPECT_EQ(Line.Target.CanUndo, C.Target.CanUndo);
        EXPECT_EQ(Line.Details, C.Details);
    }
}

TEST_F(AIJournalLineTest, showsOutsideToolNamesAndCodesAsText) {
    // Written by another login: controls, format directives and length are
    // shown as they are, never read as a format.
    const QString Tool = QStringLiteral("do_%s_%d\x01\n") + QString(300, u'x');
    const QString Code = QStringLiteral("bad_%s%n\x07");
    const TAIJournalLine Line = BuildAIJournalLine(JournalEntry(4, Tool, Code), KindByThousands);
    // An unknown name is put into words by turning underscores into spaces and raising the first
    // letter. The %s, the %d and the control characters have to come through untouched.
    EXPECT_EQ(Line.Action, QStringLiteral("Do %s %d\x01\n") + QString(300, u'x'));
    EXPECT_EQ(Line.Details, QStringLiteral("Bad %s%n\x07"));
    const TAIJournalLine Refused =
        BuildAIJournalLine(JournalEntry(1, {}, QStringLiteral("_")), KindByThousands);
    // A lone underscore becomes a space. The code was not empty, so the dash for missing details
    // does not take its place.
    EXPECT_EQ(Refused.Details, QStringLiteral(" "));
}

// Event type 1 is listed whatever the tool, and type 4 only for tools from the table that can show
// a failure. The name must match in case, and a known tool name under another event type, as in
// the row with 5, does not count.
TEST(AIJournalLineShownTest, listsRefusalsAndToolsWithAFailureText) {
    struct Case {
        int EventType;
        const char* Tool;
        bool Shown;
    };
    const Case Cases[] = {
        {1, "", true},
        {0, "", false},
        {2, "", false},
        {3, "", false},
        {4, "create_note", true},
        {4, "get_mail", true},
        {4, "search_tasks", true},
        {4, "whoami_and_permissions", false},
        {4, "exit_vexa", false},
        {4, "make_coffee", false},
        {4, "", false},
        {4, "CREATE_NOTE", false},
        {5, "create_note", false},
        {-1, "", false},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(AIJournalLineShown(C.EventType, QString::fromLatin1(C.Tool)), C.Shown)
            << C.EventType << ' ' << C.Tool;
}

TEST_F(AIJournalLineTest, detailsFollowTheNamesAsTheyBecomeKnown) {
    // One line with three records serves all rows; only the map of known names changes from row to
    // row.
    const TAIJournalLine Line =
        BuildAIJournalLine(JournalEntry(4, "search_notes", "ok", "3001,3002,3003"), KindByThousands);
    ASSERT_EQ(Line.Records.size(), 3u);
    struct Case {
        const char* Name;
        TAIJournalNames Names;
        qint64 Unnamed; // 0: no further name needed
        QString Details;
    };
    // Three states of a record must be kept apart: missing from the map means not looked up yet,
    // Gone means looked up and not found, Hidden means found but without a title to show.
    const TAIJournalName Gone{false, {}};
    const TAIJournalName Hidden{true, {}};
    // The search goes on in order until a record has a title. With 3001 gone and 3002 untitled,
    // 3003 is asked for next, and "Note and 2 more" is shown meanwhile. The number is that of the
    // other records of the line, gone ones included: 3 - 1 = 2.
    const Case Cases[] = {
        {"nothing known", {}, 3001, JT(7582)},
        {"first gone", {{3001, Gone}}, 3002, JT(7582)},
        {"second exists without title", {{3001, Gone}, {3002, Hidden}}, 3003, "Note and 2 more"},
        {"third has a title",
         {{3001, Gone}, {3002, Hidden}, {3003, {true, "Plan"}}},
         0,
         "Note: Plan and 2 more"},
        {"first has a title", {{3001, {true, "Alpha"}}}, 0, "Note: Alpha and 2 more"},
        {"all gone", {{3001, Gone}, {3002, Gone}, {3003, Gone}}, 0, JT(7582)},
        {"title with directives",
         {{3002, {true, "100% %s done"}}, {3001, Gone}},
         0,
         "Note: 100% %s done and 2 more"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TAIJournalRecord Next;
        const bool Needed = FirstUnnamedRecord(Line, C.Names, Next);
        EXPECT_EQ(Needed, C.Unnamed != 0);
        // Next is filled only when a record is still needed, so it is not looked at otherwise.
        if (Needed) {
            EXPECT_EQ(Next.Id, C.Unnamed);
            EXPECT_EQ(Next.Kind, ajkNote);
        }
        EXPECT_EQ(AIJournalDetails(Line, C.Names), C.Details);
    }

    const TAIJournalLine One = BuildAIJournalLine(JournalEntry(4, "get_note", "ok", "3009"), KindByThousands);
    // A line with a single record has its own text for the case that nothing is found, different
    // from the one for several records.
    EXPECT_EQ(AIJournalDetails(One, {}), JT(7583));
    EXPECT_EQ(AIJournalDetails(One, {{3009, Hidden}}), QStringLiteral("Note"));
    EXPECT_EQ(AIJournalDetails(One, {{3009, {true, "Memo"}}}), QStringLiteral("Note: Memo"));

    // A line without records asks for no names and keeps the details it was built with.
    const TAIJournalLine Empty = BuildAIJournalLine(JournalEntry(1, "", "db_locked"), KindByThousands);
    TAIJournalRecord Next;
    EXPECT_FALSE(FirstUnnamedRecord(Empty, {}, Next));
    EXPECT_EQ(AIJournalDetails(Empty, {}), JT(7628));
}

TEST_F(AIJournalLineTest, recordStateCountsChangesAfterFiveSeconds) {
    const TDateTime Created = TDateTime::Encode(2026, 3, 14, 9, 26, 53);
    // The seconds are added to the 53 of the creation time, so 6 is the largest value that stays
    // within the minute (59). The creator is 8, and so is the editor unless a row says otherwise.
    auto Facts = [&](int Seconds, qint32 Editor = 8, bool Found = true, bool Trash = false) {
        TAIJournalFacts F;
        F.Found = Found;
        F.InTrash = Trash;
        F.Title = QStringLiteral("Plan");
        F.Created = Created;
        F.LastChanged = TDateTime::Encode(2026, 3, 14, 9, 26, 53 + Seconds);
        F.CreatorId = 8;
        F.EditorId = Editor;
        return F;
    };
    struct Case {
        const char* Name;
        TAIJournalFacts F;
        // 0 is unchanged, 1 changed since its creation, 2 gone or in the trash.
        int State;
        QString Detail;
    };
    // A save by the creator up to five seconds after the creation still belongs to it; the sixth
    // second counts as a change. Another editor counts at once, without that allowance. A changed
    // record keeps its title and gets a second line, while a missing one shows only the text for
    // that.
    const Case Cases[] = {
        {"untouched", Facts(0), 0, "Note: Plan"},
        {"5 seconds later by its creator", Facts(5), 0, "Note: Plan"},
        {"6 seconds later", Facts(6), 1, "Note: Plan\r\n" + JT(7584)},
        {"another editor at once", Facts(0, 2), 1, "Note: Plan\r\n" + JT(7584)},
        {"in the trash", Facts(0, 8, true, true), 2, JT(7583)},
        {"gone", Facts(0, 8, false), 2, JT(7583)},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(AIJournalRecordState(C.F), C.State);
        EXPECT_EQ(AIJournalRecordDetail(ajkNote, C.F), C.Detail);
    }
    EXPECT_EQ(AIJournalRecordDetail(ajkNone, Facts(0)), QString());
    // Without a title the kind stands alone, with no colon after it.
    TAIJournalFacts Untitled = Facts(0);
    Untitled.Title.clear();
    EXPECT_EQ(AIJournalRecordDetail(ajkEvent, Untitled), QStringLiteral("Event"));
}

// The title is put in as a value and is not read as a format itself, so "%1 %d %%" comes out
// unchanged. With ajkNone the word for the kind is empty, but a title is still placed after the
// colon, giving ": x".
TEST_F(AIJournalLineTest, kindTitleTakesTheTitleAsAnArgument) {
    EXPECT_EQ(AIJournalKindText(ajkNone), QString());
    EXPECT_EQ(AIJournalKindText(ajkMessage), QStringLiteral("Message"));
    EXPECT_EQ(AIJournalKindTitle(ajkNote, QStringLiteral("100% %s done")),
              QStringLiteral("Note: 100% %s done"));
    EXPECT_EQ(AIJournalKindTitle(ajkTask, QStringLiteral("%1 %d %%")), QStringLiteral("Task: %1 %d %%"));
    EXPECT_EQ(AIJournalKindTitle(ajkContact, {}), QStringLiteral("Contact"));
    EXPECT_EQ(AIJournalKindTitle(ajkNone, QStringLiteral("x")), QStringLiteral(": x"));
}

// ":ss" goes behind the last run of m or n that means minutes, so "h:mm AM/PM" becomes "h:mm:ss
// AM/PM". The m in a quoted 'min' and in the AM/PM markers does not count as minutes. A format
// that already has seconds, in either case, is left alone. Without minutes the seconds go to the
// end: "hh" gives "hh:ss" and an empty format ":ss".
TEST(AIJournalTimeFormatTest, addsSecondsAfterTheLastMinuteOutsideQuotesAndMarkers) {
    struct Case {
        const char* Format;
        const char* Result;
    };
    const Case Cases[] = {
        {"h:mm", "h:mm:ss"},
        {"h:mm:ss AM/PM", "h:mm:ss AM/PM"},
        {"hh 'min' mm", "hh 'min' mm:ss"},
        {"h:mm AM/PM", "h:mm:ss AM/PM"},
        {"h:nn ampm", "h:nn:ss ampm"},
        {"h:mm a/p", "h:mm:ss a/p"},
        {"HH:MM", "HH:MM:ss"},
        {"hh \"s\" mm", "hh \"s\" mm:ss"},
        {"hh", "hh:ss"},
        {"h:mm:SS", "h:mm:SS"},
        {"", ":ss"},
        {"hh 'unclosed mm", "hh 'unclosed mm:ss"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(AIJournalTimeFormat(QString::fromLatin1(C.Format)), QString::fromLatin1(C.Result))
            << C.Format;
}

class AIJournalFormatTest : public JournalTextsTest {
protected:
    void SetUp() override {
        JournalTextsTest::SetUp();
        // The settings are shared by the whole program, so the ones found here are kept and put
        // back in TearDown; otherwise later tests would run with these formats.
        FSaved = FormatSettings();
        // The current settings are read-only, so a copy is changed and takes effect as a whole
        // through SetFormatSettings.
        TFormatSettings Fs = *FSaved;
        Fs.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
        Fs.ShortTimeFormat = QStringLiteral("h:mm");
        Fs.DateSeparator = u'-';
        // A dot differs from the colon written in the formats, which makes it visible that the
        // colon is replaced by the separator from the settings.
        Fs.TimeSeparator = u'.';
        Fs.TimeAMString = QStringLiteral("AM");
        Fs.TimePMString = QStringLiteral("PM");
        SetFormatSettings(Fs);
    }
    void TearDown() override {
        SetFormatSettings(*FSaved);
        JournalTextsTest::TearDown();
    }
    // Changes the time format alone and keeps the separators and markers set in SetUp.
    void UseTimeFormat(const QString& Format) {
        TFormatSettings Fs = *FormatSettings();
        Fs.ShortTimeFormat = Format;
        SetFormatSettings(Fs);
    }

private:
    std::shared_ptr<const TFormatSettings> FSaved;
};

TEST_F(AIJournalFormatTest, timeTextShowsSecondsWithTheSettingsSeparator) {
    // Day, month, minute and second all have one digit, so missing leading zeros would show. The
    // hour 21 separates the 24-hour form from the 9 with PM.
    const TDateTime Time = TDateTime::Encode(2026, 3, 4, 21, 5, 7);
    EXPECT_EQ(AIJournalTimeText(Time), QStringLiteral("2026-03-04 21.05.07"));
    UseTimeFormat(QStringLiteral("h:mm:ss AM/PM"));
    EXPECT_EQ(AIJournalTimeText(Time), QStringLiteral("2026-03-04 9.05.07 PM"));
    UseTimeFormat(QStringLiteral("hh 'min' mm"));
    // The colon added in front of the seconds also turns into a dot, while the quoted word stays
    // as written.
    EXPECT_EQ(AIJournalTimeText(Time), QStringLiteral("2026-03-04 21 min 05.07"));
}

TEST_F(AIJournalFormatTest, sizingSamplesCoverEveryMonthAndBothHalvesOfTheDay) {
    const QStringList Times = AIJournalTimeSamples();
    // 12 months with the 7 days from the 22nd to the 28th, each at two times of day, give 12 * 7 *
    // 2 = 168. Seven days in a row cover each weekday, for formats that spell it out. February
    // therefore starts at index 14.
    ASSERT_EQ(Times.size(), 168);
    EXPECT_EQ(Times.front(), QStringLiteral("2026-01-22 11.48.48"));
    EXPECT_EQ(Times[1], QStringLiteral("2026-01-22 23.48.48"));
    EXPECT_EQ(Times[2], QStringLiteral("2026-01-23 11.48.48"));
    EXPECT_EQ(Times[14], QStringLiteral("2026-02-22 11.48.48"));
    EXPECT_EQ(Times.back(), QStringLiteral("2026-12-28 23.48.48"));

    const QStringList Actions = AIJournalActionSamples();
    // One text for the refused connect, then a pair for each of 13 tools, its action followed by
    // its failure: 1 + 2 * 13 = 27. The two tools without a failure text are left out, the same
    // ones that AIJournalLineShown does not list.
    ASSERT_EQ(Actions.size(), 27);
    EXPECT_EQ(Actions[0], JT(7606));
    EXPECT_EQ(Actions[1], JT(7612));
    EXPECT_EQ(Actions[2], JT(7652));
    EXPECT_EQ(Actions.back(), JT(7664));
    EXPECT_FALSE(Actions.contains(JT(7611)));
    EXPECT_FALSE(Actions.contains(JT(7623)));
}

TEST_F(AIJournalLineTest, countTextsOneAndOthers) {
    // Exactly one entry has a text of its own; 0 takes the plural form like the larger counts.
    EXPECT_EQ(AIJournalCountText(1), JT(7579));
    EXPECT_EQ(AIJournalCountText(0), QStringLiteral("0 entries"));
    EXPECT_EQ(AIJournalCountText(250), QStringLiteral("250 entries"));
}

TEST(AIJournalErrorTest, permissionRefusalsAreNoRealErrors) {
    // Two forms of a missing permission are recognised: the role error by its class, the general
    // database error by its code. The same class with another code, in the third check, is a real
    // error, and so is an exception that has nothing to do with the database.
    EXPECT_FALSE(IsRealJournalError(EIBInterBaseRoleError(-551, QStringLiteral("no permission"))));
    EXPECT_FALSE(IsRealJournalError(EIBInterBaseError(-551, 335544352, QStringLiteral("no permission"))));
    EXPECT_TRUE(IsRealJournalError(EIBInterBaseError(-901, 335544345, QStringLiteral("lock conflict"))));
    EXPECT_TRUE(IsRealJournalError(EIBClientError(0, QStringLiteral("closed"))));
    EXPECT_TRUE(IsRealJournalError(EAIJournalReadError(QStringLiteral("The database is not connected."))));
    EXPECT_TRUE(IsRealJournalError(std::runtime_error("x")));
}

TEST(AIJournalTablesTest, everyTextTheJournalNamesIsInTheEnglishFile) {
    // The real language file is read from the source folder, so the variable has to be set;
    // without it the test fails instead of being skipped.
    const QString Source = QString::fromLocal8Bit(qgetenv("VEXA_SOURCE_DIR"));
    ASSERT_FALSE(Source.isEmpty());
    const int Index = AddLanguageFile(Source + QStringLiteral("/core/resources/Languages/English.lng"));
    ASSERT_GE(Index, 0);
    ASSERT_TRUE(SetLanguage(Index));
    // The other tests compare with these placeholder texts. Checking them against the shipped file
    // keeps both in step on the values each text takes.
    const TLangTexts Placeholders = JournalPlaceholderTexts();
    static const QRegularExpression Directive(QStringLiteral("%[sd]"));
    auto DirectivesOf = [](const QString& Text) {
        // The directives are collected in order, so a text with %d before %s does not match one
        // with %s before %d, which would put the arguments in the wrong places.
        QStringList Found;
        for (const QRegularExpressionMatch& M : Directive.globalMatch(Text))
            Found << M.captured();
        return Found;
    };
    for (int Id : JournalTextIds()) {
        const QString Text = GetLangStr(Id);
        EXPECT_FALSE(Text.isEmpty()) << Id;
        EXPECT_EQ(DirectivesOf(Text), DirectivesOf(Placeholders.value(Id)))
            << Id << ' ' << Text.toStdString();
    }
    // The loaded texts are shared by the whole program and would otherwise stay for the tests that
    // follow.
    ClearLangTexts();

    // Fixed counts, so an entry added to or dropped from either table has to be matched here.
    EXPECT_EQ(AIJournalActionNames().size(), 15u);
    EXPECT_EQ(AIJournalReasonNames().size(), 12u);
    ASSERT_NE(FindAIJournalAction(QStringLiteral("get_agenda")), nullptr);
    EXPECT_TRUE(FindAIJournalAction(QStringLiteral("get_agenda"))->Kinds.Contains(ajkEvent));
    // An agenda holds tasks and events; Lowest gives the one that comes first in the enumeration.
    EXPECT_EQ(FindAIJournalAction(QStringLiteral("get_agenda"))->Kinds.Lowest(), ajkTask);
    // An unknown tool gives a null pointer, so a caller has to check before it reads the entry.
    EXPECT_EQ(FindAIJournalAction(QStringLiteral("nope")), nullptr);
}

} // namespace
