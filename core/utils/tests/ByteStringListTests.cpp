// The byte-exact line list of mail sources: splitting and joining, change
// notifications in nested updates, streams and files.

#include "core/platform/VexaError.h"
#include "core/utils/RawByteStringList.h"
#include "testing/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <random>

namespace {

// The size is passed on because a QByteArray made from a bare pointer ends at the first zero byte,
// and many texts here carry zeros in the middle.
QByteArray Bytes(const char* data, qsizetype size) {
    return QByteArray(data, size);
}
// Works on string literals only: sizeof counts the whole array with its closing zero, which the
// minus 1 drops. BYTES("A\0B") gives 3 bytes. For a pointer, sizeof would give the pointer's own
// size.
#define BYTES(literal) Bytes(literal, sizeof(literal) - 1)

// Percent-encoding makes control and eight-bit bytes readable in failure messages: "A\r" prints as
// A%0D.
std::string Show(const QByteArray& b) {
    return b.toPercentEncoding().toStdString();
}
// The brackets keep empty lines visible: the lines "A" and "" print as [A][], while a list without
// lines prints nothing.
std::string Show(const QByteArrayList& lines) {
    std::string s;
    for (const QByteArray& l : lines)
        s += "[" + Show(l) + "]";
    return s;
}

// Collects the notifications of a list as "changing"/"change" words with
// the line count seen at that moment.
struct TEventLog {
    // Takes over both handlers of the list, so lines added before the log exists leave no events.
    // The handlers hold this log's address, so the log must not be copied or moved, and the list
    // must raise nothing once the log is gone. The tests declare the log after the list, so it is
    // destroyed first.
    explicit TEventLog(TRawByteStringList& list) : List(list) {
        list.OnChanging = [this](TObject* sender) { Record("changing", sender); };
        list.OnChange = [this](TObject* sender) { Record("change", sender); };
    }
    // The count is read during the call, so it tells whether the handler ran before or after the
    // lines changed. Adding to two lines gives "changing:2" and then "change:3".
    void Record(const char* what, TObject* sender) {
        Events << QStringLiteral("%1:%2").arg(QLatin1String(what)).arg(List.Count());
        // Once set, the flag stays set, so one check at the end of a test covers all the
        // notifications before it.
        if (sender != &List) WrongSender = true;
    }
    TRawByteStringList& List;
    QStringList Events;
    bool WrongSender = false;
};

TEST(RawByteStringListText, splitsAtEachKindOfLineBreak) {
    // Thirty bytes put the CR at index 30 and the LF at 31, the last byte of the second 16-byte
    // step, so the next line starts exactly on a step boundary.
    const QByteArray long30 = QByteArray(30, 'x');
    struct TCase {
        const char* What;
        QByteArray Text;
        QByteArrayList Lines;
    };
    // CR LF is one break, but LF CR is two. In "A\r\r\nB" the first CR ends "A", and the second CR
    // joins the LF to end an empty line, giving three lines. A break closes the line before it and
    // opens none by itself, so "\n\n" gives two empty lines and not three. Each zero byte comes
    // out as one space, so line lengths stay the same.
    const TCase cases[] = {
        {"CR LF, LF, no final break", BYTES("A\r\nB\nC"), {"A", "B", "C"}},
        {"two CRs", BYTES("A\r\rB"), {"A", "", "B"}},
        {"LF then CR", BYTES("A\n\rB"), {"A", "", "B"}},
        {"CR CR LF", BYTES("A\r\r\nB"), {"A", "", "B"}},
        {"blank line", BYTES("A\r\n\r\nB\r\n"), {"A", "", "B"}},
        {"final break adds no line", BYTES("A\r\n"), {"A"}},
        {"final lone CR", BYTES("A\r"), {"A"}},
        {"only a break", BYTES("\r\n"), {""}},
        {"two LFs", BYTES("\n\n"), {"", ""}},
        {"lone CR", BYTES("\r"), {""}},
        {"empty", QByteArray(), {}},
        {"zero byte inside a line", BYTES("A\0B\r\nC"), {"A B", "C"}},
        {"zero bytes only", BYTES("\0\0\n\0"), {"  ", " "}},
        {"eight-bit bytes kept", BYTES("\xff\x80=\xc3\xa4\r\n\x1b$B"), {"\xff\x80=\xc3\xa4", "\x1b$B"}},
        {"break beyond the first 16 bytes", long30 + "\r\n" + long30, {long30, long30}},
        {"break at byte 16", QByteArray(16, 'y') + "\n" + "z", {QByteArray(16, 'y'), "z"}},
        {"zero byte beyond 16 bytes", long30 + BYTES("\0") + long30, {long30 + " " + long30}},
        {"CR at the last of 16 bytes",
         QByteArray(15, 'q') + "\r" + QByteArray(20, 'r'),
         {QByteArray(15, 'q'), QByteArray(20, 'r')}},
    };
    for (const TCase& c : cases) {
        TRawByteStringList list;
        list.SetText(c.Text);
        EXPECT_EQ(list.Lines(), c.Lines) << c.What << ": " << Show(list.Lines());
    }
}

TEST(RawByteStringListText, textFormEndsEveryLineWithCRLF) {
    TRawByteStringList list;
    list.SetText(BYTES("A\r\nB\nC"));
    EXPECT_EQ(list.GetText(), BYTES("A\r\nB\r\nC\r\n"));
    // Three lines of one byte, each with a two-byte break: 3 * (1 + 2) = 9. The last line is
    // counted with a break although the source text had none.
    EXPECT_EQ(list.GetSize(), 9);

    // Lines added whole keep their bytes, breaks and zeros included.
    TRawByteStringList added;
    // Add neither splits nor turns zeros into spaces, unlike SetText. The text form is therefore 4
    // + 2 bytes for this line and 2 for each of the two empty ones, 10 in all.
    added.Add(BYTES("x\ry\0"));
    added.Add(QByteArray());
    added.Add("");
    EXPECT_EQ(added.GetText(), BYTES("x\ry\0\r\n\r\n\r\n"));
    EXPECT_EQ(added.GetSize(), added.GetText().size());

    // A list without lines gives no bytes at all, while a list holding one empty line gives
    // "\r\n". The two states stay distinct in the text form.
    TRawByteStringList empty;
    EXPECT_EQ(empty.GetSize(), 0);
    EXPECT_TRUE(empty.GetText().isEmpty());
}

// The splitting rule written out byte by byte, for random texts that put
// breaks and zeros at every position of the scanner's 16-byte steps.
QByteArrayList SplitByRule(const QByteArray& text) {
    // Each outer pass produces one line. A break at the very end leaves the index at the text's
    // size, so the loop stops without adding an empty line.
    QByteArrayList lines;
    qsizetype i = 0;
    while (i < text.size()) {
        QByteArray line;
        for (; i < text.size() && text[i] != '\r' && text[i] != '\n'; ++i)
            line += text[i] == '\0' ? ' ' : text[i];
        lines << line;
        // The order of these two checks is the rule itself: a CR takes an LF after it into the
        // same break, but an LF leaves a following CR for the next pass, where it ends an empty
        // line. Swapped, they would read "\n\r" as one break and "\r\n" as two.
        if (i < text.size() && text[i] == '\r') ++i;
        if (i < text.size() && text[i] == '\n') ++i;
    }
    return lines;
}

TEST(RawByteStringListText, randomTextsSplitByTheRuleAndJoinBack) {
    // The fixed seed gives the same texts in every run, so a failing round can be repeated.
    std::mt19937 rng(5);
    // The order matters: the expression alphabet[2 + rng() % 3] below picks from positions 2 to 4,
    // which must stay CR, LF and the zero byte.
    const char alphabet[] = {'a', 'b', '\r', '\n', '\0', '\xff', ' ', '='};
    for (int round = 0; round < 3000; ++round) {
        QByteArray text;
        // Sizes run from 0 to 89, so the empty text and texts of more than five 16-byte steps both
        // occur.
        const int size = static_cast<int>(rng() % 90);
        // Mostly plain bytes, so that lines run over several 16-byte steps.
        for (int i = 0; i < size; ++i)
            text += rng() % 6 == 0 ? alphabet[2 + rng() % 3] : alphabet[rng() % 8];
        TRawByteStringList list;
        list.SetText(text);
        const QByteArrayList expected = SplitByRule(text);
        ASSERT_EQ(list.Lines(), expected) << "text " << Show(text);
        // join puts breaks between lines only, so the final one is added here, except for a list
        // without lines. That list must give an empty text, while a single empty line must give
        // "\r\n".
        ASSERT_EQ(list.GetText(), expected.join("\r\n") + (expected.isEmpty() ? "" : "\r\n")) << Show(text);
        // The text form reads back to the same lines.
        TRawByteStringList again;
        again.SetText(list.GetText());
        ASSERT_EQ(again.Lines(), expected) << Show(text);
    }
}

TEST(RawByteStringListText, setTextReplacesAndMayTakeItsOwnLine) {
    TRawByteStringList list;
    list.SetText("old1\r\nold2\r\n");
    // The argument is put together from the list's own second line before SetText runs, so
    // "old2\nnew" must survive the replacing of the very lines it came from.
    list.SetText(list.Lines()[1] + "\nnew");
    EXPECT_EQ(list.Lines(), QByteArrayList({"old2", "new"}));
    list.SetText(QByteArray());
    EXPECT_TRUE(list.IsEmpty());
}

TEST(RawByteStringListLines, lineOperations) {
    TRawByteStringList list;
    EXPECT_EQ(list.Add("b"), 0);
    EXPECT_EQ(list.Add("d"), 1);
    // The lines grow from b d to a b d, then a b c d, then a b c d e. The last Insert uses an
    // index equal to the count, which is allowed and appends.
    list.Insert(0, "a");
    list.Insert(2, "c");
    list.Insert(4, "e");
    EXPECT_EQ(list.Lines(), QByteArrayList({"a", "b", "c", "d", "e"}));
    list.Put(1, "B");
    list.Delete(4);
    list.Delete(0);
    EXPECT_EQ(list.Lines(), QByteArrayList({"B", "c", "d"}));
    EXPECT_EQ(list.Get(2), "d");
    EXPECT_EQ(list.Count(), 3);
}

TEST(RawByteStringListLines, indexesOutsideTheListRaiseWithoutNotifying) {
    TRawByteStringList list;
    list.Add("a");
    list.Add("b");
    // The log is attached after the two Adds, so any event it holds comes from one of the refused
    // calls.
    TEventLog log(list);
    EXPECT_THROW(list.Get(-1), EListError);
    EXPECT_THROW(list.Get(2), EListError);
    EXPECT_THROW(list.Put(2, "x"), EListError);
    EXPECT_THROW(list.Delete(-1), EListError);
    EXPECT_THROW(list.Delete(2), EListError);
    // Insert accepts 0 up to and including the count, so 2 would be valid here and 3 is the first
    // index refused. Get, Put and Delete already refuse 2.
    EXPECT_THROW(list.Insert(3, "x"), EListError);
    EXPECT_THROW(list.Insert(-1, "x"), EListError);
    // The index has to be checked before the update begins. Otherwise a handler would hear
    // "changing" for a change that never comes.
    EXPECT_TRUE(log.Events.isEmpty()) << log.Events.join(' ').toStdString();
    EXPECT_EQ(list.Lines(), QByteArrayList({"a", "b"}));
}

TEST(RawByteStringListEvents, eachChangeIsFramedByChangingAndChange) {
    struct TCase {
        const char* What;
        std::function<void(TRawByteStringList&)> Do;
        QStringList Events;
    };
    const TCase cases[] = {
        {"Add", [](TRawByteStringList& l) { l.Add("x"); }, {"changing:2", "change:3"}},
        {"Insert", [](TRawByteStringList& l) { l.Insert(1, "x"); }, {"changing:2", "change:3"}},
        {"Put", [](TRawByteStringList& l) { l.Put(0, "x"); }, {"changing:2", "change:2"}},
        {"Delete", [](TRawByteStringList& l) { l.Delete(0); }, {"changing:2", "change:1"}},
        {"Clear", [](TRawByteStringList& l) { l.Clear(); }, {"changing:2", "change:0"}},
        {"SetText", [](TRawByteStringList& l) { l.SetText("1\r\n2\r\n3\r\n"); }, {"changing:2", "change:3"}},
        {"SetText empty", [](TRawByteStringList& l) { l.SetText(QByteArray()); }, {"changing:2", "change:0"}},
        {"nested updates",
         [](TRawByteStringList& l) {
             // From a b the lines become a b x, a b x y, b x y and finally z x y. Five levels of
             // calls may nest here, yet only the first BeginUpdate and the last EndUpdate notify,
             // with counts 2 and 3.
             l.BeginUpdate();
             l.Add("x");
             l.BeginUpdate();
             l.Add("y");
             l.Delete(0);
             l.EndUpdate();
             l.Put(0, "z");
             l.EndUpdate();
         },
         {"changing:2", "change:3"}},
        {"SetText inside an update",
         [](TRawByteStringList& l) {
             // SetText frames its own change too, but inside an open update that frame is an inner
             // one and stays silent. "q" replaces both lines and "r" follows, so the single change
             // reports 2.
             l.BeginUpdate();
             l.SetText("q");
             l.Add("r");
             l.EndUpdate();
         },
         {"changing:2", "change:2"}},
    };
    for (const TCase& c : cases) {
        // Each case starts from a fresh list of two lines filled before the log is attached, which
        // is why every expected list of events opens with a count of 2.
        TRawByteStringList list;
        list.Add("a");
        list.Add("b");
        TEventLog log(list);
        c.Do(list);
        EXPECT_EQ(log.Events, c.Events) << c.What << ": " << log.Events.join(' ').toStdString();
        EXPECT_FALSE(log.WrongSender) << c.What;
        // A level left open would hold back all later change notifications, so each operation has
        // to bring the count back to 0.
        EXPECT_EQ(list.UpdateCount(), 0) << c.What;
    }
}

TEST(RawByteStringListEvents, clearOfAnEmptyListRaisesNothing) {
    TRawByteStringList list;
    TEventLog log(list);
    // Clear on a list with lines raises both events, so the silence here comes from there being
    // nothing to remove.
    list.Clear();
    EXPECT_TRUE(log.Events.isEmpty());
}

// Many lines added in one call: one change whatever their number, the lines
// in order after those already there, the given list's own lines (shared)
// when the list was empty, and nothing raised for no lines.
TEST(RawByteStringListEvents, addLinesIsOneChange) {
    struct TCase {
        const char* What;
        QByteArrayList Before;
        QByteArrayList Added;
        QStringList Events;
    };
    const TCase cases[] = {
        {"into an empty list", {}, {"a", "", "c"}, {"changing:0", "change:3"}},
        {"after lines", {"x"}, {"a", "b"}, {"changing:1", "change:3"}},
        {"no lines", {"x"}, {}, {}},
    };
    for (const TCase& c : cases) {
        TRawByteStringList list;
        // These lines go in one by one before the log exists, so their own notifications do not
        // mix with those of AddLines.
        for (const QByteArray& l : c.Before) list.Add(l);
        TEventLog log(list);
        list.AddLines(c.Added);
        EXPECT_EQ(log.Events, c.Events) << c.What;
        EXPECT_EQ(Show(list.Lines()), Show(c.Before + c.Added)) << c.What;
        // Equal data pointers mean that both lists use the same storage, so the lines were taken
        // over without copying the array. Lines must hand out a reference or another sharing list
        // for this to hold.
        if (c.Before.isEmpty()) EXPECT_EQ(list.Lines().constData(), c.Added.constData()) << c.What;
        // A later change of the list leaves the given lines as they were.
        list.Put(0, "changed");
        // The case without added lines has no element 0 to look at, so it is left out.
        if (!c.Added.isEmpty()) EXPECT_NE(c.Added[0], QByteArray("changed")) << c.What;
    }
}

TEST(RawByteStringListEvents, addInsideAnUpdateWaitsForTheFinalEndUpdate) {
    TRawByteStringList list;
    TEventLog log(list);
    list.BeginUpdate();
    list.BeginUpdate();
    // The second BeginUpdate adds no event: "changing" belongs to the step from no open update to
    // one.
    EXPECT_EQ(log.Events, QStringList({"changing:0"}));
    list.Add("a");
    list.Add("b");
    list.EndUpdate();
    // The inner EndUpdate leaves one level open, so the change still waits although two lines have
    // been added.
    EXPECT_EQ(log.Events, QStringList({"changing:0"}));
    list.EndUpdate();
    EXPECT_EQ(log.Events, QStringList({"changing:0", "change:2"}));
}

TEST(RawByteStringListEvents, unmatchedEndUpdateDoesNotMuteTheList) {
    TRawByteStringList list;
    TEventLog log(list);
    list.EndUpdate();
    // The count must stop at 0. At -1, the next BeginUpdate would only bring it back to 0 and the
    // nesting would be out of step from then on.
    EXPECT_EQ(list.UpdateCount(), 0);
    EXPECT_TRUE(log.Events.isEmpty());
    list.Add("a");
    EXPECT_EQ(log.Events, QStringList({"changing:0", "change:1"}));
}

TEST(RawByteStringListEvents, refusingHandlerLeavesTheListUnchangedAndBalanced) {
    TRawByteStringList list;
    list.Add("keep");
    // The handler throws while "changing" is being raised, before any line is touched, so the
    // exception has to reach the caller with the old lines still in place.
    list.OnChanging = [](TObject*) { throw EVexaError(QStringLiteral("refused")); };
    EXPECT_THROW(list.SetText("new\r\n"), EVexaError);
    EXPECT_THROW(list.Add("new"), EVexaError);
    EXPECT_EQ(list.Lines(), QByteArrayList({"keep"}));
    // The level opened for the refused change must be closed on the way out of the exception. The
    // Add at the end proves it: with a level left open, its change would never be raised.
    EXPECT_EQ(list.UpdateCount(), 0);
    list.OnChanging = nullptr;
    int changes = 0;
    list.OnChange = [&](TObject*) { ++changes; };
    list.Add("later");
    EXPECT_EQ(changes, 1);
}

TEST(RawByteStringListEvents, destroyingTheListRaisesNothing) {
    // Declared outside the block because the handlers refer to it and could still be called while
    // the list is being destroyed.
    QStringList events;
    {
        TRawByteStringList list;
        list.Add("a");
        // Set after the Add, so that the only thing left to raise an event is the destructor.
        list.OnChanging = [&](TObject*) { events << "changing"; };
        list.OnChange = [&](TObject*) { events << "change"; };
    }
    EXPECT_TRUE(events.isEmpty());
}

TEST(RawByteStringListStreams, loadsFromTheStreamPosition) {
    QByteArray data = "skip\r\nA\r\nB";
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // "skip\r\n" is 6 bytes long, so reading starts at "A" and the skipped line must not appear in
    // the list.
    buffer.seek(6);
    TRawByteStringList list;
    list.LoadFromStream(buffer, false);
    EXPECT_EQ(list.Lines(), QByteArrayList({"A", "B"}));
    EXPECT_EQ(data, "skip\r\nA\r\nB");
}

TEST(RawByteStringListStreams, clearStreamLeavesTheStreamEmpty) {
    QByteArray data = "A\r\nB\r\n";
    QBuffer buffer(&data);
    // Clearing the stream writes to it, so it has to be open for both reading and writing.
    ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
    TRawByteStringList list;
    list.LoadFromStream(buffer, true);
    EXPECT_EQ(list.Lines(), QByteArrayList({"A", "B"}));
    EXPECT_TRUE(data.isEmpty());
    EXPECT_EQ(buffer.size(), 0);
    // The position must return to 0 along with the size. Left at 6, it would point past the end of
    // the emptied stream.
    EXPECT_EQ(buffer.pos(), 0);

    vexatest::TempFolder folder;
    const QString path = folder.File(QStringLiteral("download.eml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.write("C\r\nD");
    // After the write the position is at the end of the file, and loading starts at the current
    // position, so without this step there would be nothing to read.
    file.seek(0);
    list.LoadFromStream(file, true);
    EXPECT_EQ(list.Lines(), QByteArrayList({"C", "D"}));
    EXPECT_EQ(file.size(), 0);
    file.close();
    // Checked again through the path once the file is closed, so the emptying is seen in the file
    // itself and not just in the open object.
    EXPECT_EQ(QFile(path).size(), 0);
}

TEST(RawByteStringListStreams, savesTheTextForm) {
    TRawByteStringList list;
    list.SetText(BYTES("A\nB\0\rC"));
    QByteArray data = "prefix:";
    QBuffer buffer(&data);
    // Append places the writing after the seven bytes already there, so the save must add to the
    // stream and neither rewind nor empty it.
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly | QIODevice::Append));
    list.SaveToStream(buffer);
    EXPECT_EQ(data, "prefix:A\r\nB \r\nC\r\n");
}

TEST(RawByteStringListStreams, closedStreamsRaise) {
    TRawByteStringList list;
    list.Add("keep");
    QBuffer buffer;
    EXPECT_THROW(list.LoadFromStream(buffer), EStreamError);
    EXPECT_THROW(list.SaveToStream(buffer), EStreamError);
    // Open for reading is still not enough for saving, so the check must cover the mode and not
    // only whether the stream is open.
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    EXPECT_THROW(list.SaveToStream(buffer), EStreamError);
    EXPECT_EQ(list.Lines(), QByteArrayList({"keep"}));
}

TEST(RawByteStringListFiles, savedFileReadsBackByteForByte) {
    vexatest::TempFolder folder;
    const QString path = folder.File(QStringLiteral("message.eml"));
    // Larger than the writer's buffer, with one line larger still.
    TRawByteStringList list;
    // Each line has its number, three eight-bit bytes and a tail of 0 to 76 letters, so the line
    // ends fall at irregular offsets and a lost, doubled or swapped line shows up.
    for (int i = 0; i < 40000; ++i)
        list.Add(QByteArray::number(i) + "\xe4\xf6\xfc " + QByteArray(i % 77, char('A' + i % 26)));
    list.Add(QByteArray(600 * 1024, 'L'));
    list.SaveToFile(path);

    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // The raw bytes are compared before the list's own loader is used, so a fault in writing
    // cannot be hidden by a matching one in reading.
    EXPECT_EQ(raw.readAll(), list.GetText());

    TRawByteStringList read;
    read.LoadFromFile(path);
    // The lines can only come back equal because none holds a CR, LF or zero byte, which splitting
    // would change.
    EXPECT_EQ(read.Lines(), list.Lines());
}

TEST(RawByteStringListFiles, saveReplacesAnExistingFile) {
    vexatest::TempFolder folder;
    const QString path = folder.File(QStringLiteral("headers.txt"));
    {
        // The block closes the file at its end, so all 10000 bytes are written out before
        // SaveToFile opens the same path.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(10000, 'o'));
    }
    TRawByteStringList list;
    list.Add("From: a@example.org");
    list.SaveToFile(path);
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // The new content is 21 bytes long, 19 for the line and 2 for the break. If the old file were
    // only overwritten from its start, the rest of its "o" bytes would follow.
    EXPECT_EQ(raw.readAll(), "From: a@example.org\r\n");
}

TEST(RawByteStringListFiles, loadsAReadOnlyFile) {
    vexatest::TempFolder folder;
    const QString path = folder.File(QStringLiteral("imported.eml"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Subject: x\r\n\r\nbody");
    }
    // Only reading is left to the owner, so LoadFromFile must ask for no more than that. Opening
    // for reading and writing, as the stream clearing needs, would be refused.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner));
    TRawByteStringList list;
    list.LoadFromFile(path);
    EXPECT_EQ(list.Lines(), QByteArrayList({"Subject: x", "", "body"}));
}

TEST(RawByteStringListFiles, fileFailuresRaiseWithThePath) {
    vexatest::TempFolder folder;
    TRawByteStringList list;
    list.Add("keep");
    const QString missing = folder.File(QStringLiteral("missing.eml"));
    const QString noFolder = folder.File(QStringLiteral("no/such/folder/out.eml"));
    struct TCase {
        const char* What;
        // The functions refer to the list, the folder and the paths above by reference, so the
        // table must not outlive this test.
        std::function<void()> Do;
        QString Path;
    };
    const TCase cases[] = {
        {"load a missing file", [&] { list.LoadFromFile(missing); }, missing},
        {"load a folder", [&] { list.LoadFromFile(folder.Path()); }, folder.Path()},
        {"save into a missing folder", [&] { list.SaveToFile(noFolder); }, noFolder},
        {"save over a folder", [&] { list.SaveToFile(folder.Path()); }, folder.Path()},
    };
    for (const TCase& c : cases) {
        // Written as try and catch because the message is examined as well as the type. An
        // exception of another type passes through and fails the test.
        try {
            c.Do();
            ADD_FAILURE() << c.What << ": no error";
        } catch (const EStreamError& e) {
            EXPECT_TRUE(e.Message().contains(c.Path)) << c.What << ": " << e.what();
        }
        // One list serves all four cases, so a failed load has to keep the lines already held
        // instead of emptying the list before it opens the file.
        EXPECT_EQ(list.Lines(), QByteArrayList({"keep"})) << c.What;
    }
    // The failed save must not have created the missing folders on its way.
    EXPECT_FALSE(QFile::exists(noFolder));
}

} // namespace
