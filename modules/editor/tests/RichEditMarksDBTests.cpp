// The editor's counts and search marks on a real frame: the find terms of a
// search text, marks of every hit in slices, the topmost hit shown, marks
// removed on entering the editor, interruption by a new search text, and
// the word and character counts of the status bar.
#include "core/platform/richtext/RVDocument.h"
#include "core/platform/richtext/RVStyle.h"
#include "modules/editor/tests/EditorFixture.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Checks the search marks and the word and character counts of an editor frame loaded from a
// stored note. For marks, SetTextToFind splits the search text into terms and stops a running
// pass, then StartMarking does a first slice at once and leaves the rest to MarkTimer, so a test
// has to let events run until FMarking is false. Marks are text styles whose names start with
// "MS_", which is how the helpers find them in the document. Counts are either asked for directly
// or arrive through CountWordsTimer and the OnWordsCounted callback. The slice budget is shared by
// the frames and is put back after each test.
class RichEditMarksDBTest : public vexatest::EditorDBTest {
protected:
    void TearDown() override {
        // One test sets the shared budget to 0. Left so, later tests would mark a single hit per
        // slice and could run into their time limits.
        TRichEditFrame::MarkSliceBudget() = 200;
        EditorDBTest::TearDown();
    }
    // A frame showing one page of the given paragraphs, the editor unfocused.
    TRichEditFrame* Shown(const QStringList& paras) {
        TRVBody body;
        for (const QString& p : paras) body.push_back(Block(Para({Text(p)})));
        TNote* note = StoredNote(QStringLiteral("Marks"), {Rtf(body)});
        TRichEditFrame* F = NewFrame();
        F->Load(note);
        EXPECT_NE(F->CurrentTab(), nullptr);
        // The focus elsewhere in the window, as while the find box is used.
        auto* findBox = new QLineEdit(F);
        findBox->show();
        QCoreApplication::processEvents();
        findBox->setFocus();
        QCoreApplication::processEvents();
        // Entering the editor removes marks, so a frame that still had the focus there would spoil
        // the marking tests.
        EXPECT_FALSE(F->RichViewEdit->hasFocus());
        return F;
    }
    static void MarkAndWait(TRichEditFrame* F, const QString& find) {
        // The text is set before the pass starts, because setting it during a pass stops that
        // pass.
        F->SetTextToFind(find);
        F->StartMarking();
        // qWaitFor processes events while it waits, which lets the timer run the remaining slices.
        EXPECT_TRUE(QTest::qWaitFor([F] { return !F->FMarking; }, 30000));
    }
    // The texts of the marked runs, in document order (adjacent runs joined).
    static QStringList MarkedRuns(TRichEditFrame* F) {
        QStringList runs;
        const TRVStyle& st = F->RichViewEdit->Style();
        for (QTextBlock b = F->RichViewEdit->document()->begin(); b.isValid(); b = b.next()) {
            // Reset for each paragraph, so a hit at the end of one and a hit at the start of the
            // next stay two runs.
            bool open = false;
            for (QTextBlock::iterator i = b.begin(); !i.atEnd(); ++i) {
                const QTextFragment fr = i.fragment();
                // intProperty gives 0 when a fragment carries no style number, and ValidTextNo
                // turns the number into one that can index TextStyles.
                const int no = st.ValidTextNo(fr.charFormat().intProperty(rvpStyleNo));
                const bool marked = st.TextStyles[size_t(no)].StyleName.startsWith(QLatin1String("MS_"));
                // Qt starts a new fragment wherever the format changes, so one hit can arrive in
                // pieces: "red " followed by "apple" becomes "red apple". Two hits that touch
                // without a gap would be joined as well, so the test texts keep theirs apart.
                if (marked && open) runs.last() += fr.text();
                else if (marked) runs << fr.text();
                open = marked;
            }
        }
        return runs;
    }
    // Looks at the style table and not at the text. A mark style could stay in the table after the
    // last run using it is gone, which MarkedRuns would not notice.
    static bool AnyMarkStyle(TRichEditFrame* F) {
        for (const TFontInfo& f : F->RichViewEdit->Style().TextStyles)
            if (f.StyleName.startsWith(QLatin1String("MS_"))) return true;
        return false;
    }
};

TEST_F(RichEditMarksDBTest, searchTextsBecomeUpperCasedTerms) {
    // The expected terms are joined by "|". The operators vanish but the word after NOT is kept as
    // a term, and a quote that is never closed reaches to the end of the text.
    struct Case { const char* find; const char* terms; };
    const Case cases[] = {
        {"apple", "APPLE"},
        {"apple OR pear", "APPLE|PEAR"},
        {"apple AND pear", "APPLE|PEAR"},
        {"NOT kiwi", "KIWI"},
        {"apple NOT kiwi", "APPLE|KIWI"},
        {"\"red apple\" OR pear", "RED APPLE|PEAR"},
        {"\"red apple", "RED APPLE"},
        {"  ", ""},
    };
    TRichEditFrame* F = Shown({QStringLiteral("x")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.find);
        F->SetTextToFind(QString::fromUtf8(c.find));
        EXPECT_EQ(F->GetTextToFind(), QString::fromUtf8(c.terms));
        // The expected flag is whether the terms string has a first character, so a search text of
        // blanks alone counts as no search.
        EXPECT_EQ(F->FFinding.load(), *c.terms != 0);
        EXPECT_EQ(F->FTextToFindStr, QString::fromUtf8(c.find));
    }
}

TEST_F(RichEditMarksDBTest, everyTermIsMarkedOnceAndTheDocumentStaysUnmodified) {
    struct Case { const char* find; QStringList runs; int count; };
    const Case cases[] = {
        {"apple OR pear", {"Apple", "pear", "apple"}, 3},
        {"NOT kiwi", {"Kiwi"}, 1},
        {"\"red apple\"", {"red apple"}, 1},
        // The whole text is the only term: its hits are not marked twice.
        {"apple", {"Apple", "apple"}, 2},
        {"plum", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.find);
        // A new frame for each case, so no marks or counts carry over from the case before.
        TRichEditFrame* F =
            Shown({QStringLiteral("Apple and pear."), QStringLiteral("A red apple."), QStringLiteral("Kiwi")});
        MarkAndWait(F, QString::fromUtf8(c.find));
        // Runs come in document order with the spelling of the text: "apple OR pear" gives "Apple"
        // and "pear" from the first paragraph, then "apple" from the second.
        EXPECT_EQ(MarkedRuns(F), c.runs);
        EXPECT_EQ(F->FMarkCount, c.count);
        EXPECT_EQ(F->FMarked, c.count > 0);
        // Marking changes character formats in the document, yet the note must not count as edited
        // because of a search.
        EXPECT_FALSE(F->RichViewEdit->Modified());
        EXPECT_FALSE(F->MarkTimer->isActive());
    }
}

TEST_F(RichEditMarksDBTest, theTopmostHitIsShownAndAClickRemovesTheMarksUnmodified) {
    QStringList paras;
    // The hits are spread far apart, with apple in paragraph 200 and zebra in 400 and 600, so the
    // topmost one has to be scrolled to from the start of the text.
    for (int i = 0; i < 600; ++i)
        paras << (i == 200 ? QStringLiteral("an apple here") : i == 400 ? QStringLiteral("a zebra there")
                                                                        : QStringLiteral("line %1").arg(i));
    paras << QStringLiteral("zebra again");
    TRichEditFrame* F = Shown(paras);
    const QString before = F->RichViewEdit->document()->toPlainText();
    MarkAndWait(F, QStringLiteral("zebra OR apple"));
    EXPECT_EQ(MarkedRuns(F), (QStringList{"apple", "zebra", "zebra"}));
    // Zebra is searched first, but apple stands higher.
    EXPECT_EQ(F->FMarkMinText, QStringLiteral("APPLE"));
    EXPECT_EQ(F->RichViewEdit->textCursor().selectedText(), QStringLiteral("apple"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(F->RichViewEdit->viewport()->rect().contains(F->RichViewEdit->cursorRect().center()));
    EXPECT_TRUE(AnyMarkStyle(F));

    // The click brings the focus into the editor, which is what removes the marks. The checks
    // after it cover the runs, the style table, the modified flag and the text itself.
    QTest::mouseClick(F->RichViewEdit->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(F->FMarked);
    EXPECT_TRUE(MarkedRuns(F).isEmpty());
    EXPECT_FALSE(AnyMarkStyle(F));
    EXPECT_FALSE(F->RichViewEdit->Modified());
    EXPECT_EQ(F->RichViewEdit->document()->toPlainText(), before);
}

TEST_F(RichEditMarksDBTest, thousandsOfHitsAreMarkedInSlicesAndANewSearchTextInterrupts) {
    QStringList paras;
    // Each paragraph holds "ab" ten times and "cd" once, so the full pass must find 300 * 10 =
    // 3000 hits.
    for (int i = 0; i < 300; ++i) paras << QStringLiteral("ab cd ab ab ab ab ab ab ab ab ab");
    TRichEditFrame* F = Shown(paras);
    // One hit a slice: the pass goes on from the timer, the window in between.
    TRichEditFrame::MarkSliceBudget() = 0;
    F->SetTextToFind(QStringLiteral("ab"));
    F->StartMarking();
    EXPECT_TRUE(F->FMarking);
    EXPECT_TRUE(F->MarkTimer->isActive());
    // StartMarking works through its first slice before it returns. With a budget of 0 that slice
    // ends after one hit.
    EXPECT_EQ(F->FMarkCount, 1);
    int between = 0;
    // This timer can fire only if the event loop gets a turn between slices. It must have run by
    // the time three hits are marked.
    QTimer::singleShot(0, F, [&between] { ++between; });
    EXPECT_TRUE(QTest::qWaitFor([F] { return F->FMarkCount >= 3; }, 10000));
    EXPECT_EQ(between, 1);
    F->SetTextToFind(QStringLiteral("cd"));
    EXPECT_FALSE(F->FMarking);
    EXPECT_FALSE(F->MarkTimer->isActive());
    // Read after the interruption, then compared once events have run: a late tick of the old pass
    // would raise the count.
    const int stopped = F->FMarkCount;
    QCoreApplication::processEvents();
    EXPECT_EQ(F->FMarkCount, stopped);

    TRichEditFrame::MarkSliceBudget() = 200;
    // The interrupted pass left some hits marked. They are cleared so that the full pass starts
    // from an unmarked document.
    F->ClearMarks();
    MarkAndWait(F, QStringLiteral("ab"));
    EXPECT_EQ(F->FMarkCount, 3000);
    // The hits are separated by spaces, so none are joined and the number of runs equals the
    // number of hits.
    EXPECT_EQ(MarkedRuns(F).size(), 3000);
    EXPECT_FALSE(F->RichViewEdit->Modified());
}

TEST_F(RichEditMarksDBTest, countsOfTheTextAndOfASelectionAcrossLines) {
    TRichEditFrame* F = Shown({QStringLiteral("one two"), QString(), QStringLiteral("three\tfour")});
    // words is always the count of the whole text and selWords that of the selection. chars and
    // noSpaces describe the selection if there is one, otherwise the whole text: 7 + 0 + 10 = 17
    // characters, 15 without the space and the tab. Paragraph ends are not counted, so 4 to 14
    // gives 3 + 5 = 8.
    struct Case { int from, to; int words, selWords, chars, noSpaces; };
    // "one two" 0-7, empty paragraph at 8, "three\tfour" 9-19.
    const Case cases[] = {
        {0, 0, 4, 0, 17, 15},
        {4, 14, 4, 2, 8, 8},    // "two", the empty line, "three": two words on three lines
        {14, 4, 4, 2, 8, 8},    // the same selected backwards
        {0, 19, 4, 4, 17, 15},
    };
    for (const Case& c : cases) {
        // Makes one number of both ends for the failure message: 4 to 14 shows as 414 and the
        // backward case as 1404.
        SCOPED_TRACE(c.from * 100 + c.to);
        F->RichViewEdit->SetSelection(c.from, c.to);
        F->CountWords();
        F->CountChars();
        EXPECT_EQ(F->FWordsCount, c.words);
        EXPECT_EQ(F->FSelectedWordsCount, c.selWords);
        EXPECT_EQ(F->FCharsCount, c.chars);
        EXPECT_EQ(F->FCharsNoSpaces, c.noSpaces);
    }
}

TEST_F(RichEditMarksDBTest, aSelectionChangeCountsForTheOwnerUnlessTheNotesModuleIsHidden) {
    TRichEditFrame* F = Shown({QStringLiteral("alpha beta gamma")});
    int words = -1, selected = -1, calls = 0;
    F->OnWordsCounted = [&](int w, int s) { words = w; selected = s; ++calls; };
    F->RichViewEdit->SetSelection(0, 10);
    // A selection change only starts the timer. The count follows when it fires, so the callback
    // has to be waited for.
    EXPECT_TRUE(F->CountWordsTimer->isActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 10000));
    EXPECT_EQ(words, 3);
    // Positions 0 to 10 cover "alpha beta", two of the three words.
    EXPECT_EQ(selected, 2);
    EXPECT_FALSE(F->CountWordsTimer->isActive());

    bool hidden = true;
    F->OwnerHidden = [&hidden] { return hidden; };
    F->RichViewEdit->SetSelection(0, 0);
    // Waits for the timer to run out and not for a callback, since with a hidden owner the
    // callback must not come and calls stays at 1.
    EXPECT_TRUE(QTest::qWaitFor([F] { return !F->CountWordsTimer->isActive(); }, 10000));
    EXPECT_EQ(calls, 1);

    // Ctrl+H is taken and changes nothing.
    EXPECT_EQ(F->Replace->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
    F->Replace->trigger();
    EXPECT_EQ(F->RichViewEdit->document()->toPlainText(), QStringLiteral("alpha beta gamma"));
    EXPECT_FALSE(F->RichViewEdit->Modified());
}

TEST_F(RichEditMarksDBTest, aStoredPageShowsItsWordCountAsSoonAsItIsLoadedUnlessTheOwnerIsHidden) {
    TRVBody first, second;
    // The text consists of two items that meet at a space. Together they make four words.
    first.push_back(Block(Para({Text(QStringLiteral("one two three")), Text(QStringLiteral(" four"), 0)})));
    second.push_back(Block(Para({Text(QStringLiteral("five six")), Picture(8, 8)})));
    struct Case { const char* name; bool hidden; int page; int words; int calls; };
    const Case cases[] = {
        {"first page", false, 0, 4, 1},
        {"second page, its picture no word", false, 1, 2, 1},
        {"owner hidden", true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TNote* note = StoredNote(QStringLiteral("Counted"), {Rtf(first), Rtf(second)});
        TRichEditFrame* F = NewFrame();
        int words = -1, calls = 0;
        F->OnWordsCounted = [&](int w, int) { words = w; ++calls; };
        // Both callbacks are set before Load, because the first count is made while the page
        // loads.
        F->OwnerHidden = [&c] { return c.hidden; };
        F->Load(note);
        if (c.page != 0) {
            // Load has already counted the first page. Clearing the number leaves just the count
            // caused by the change of page.
            calls = 0;
            F->SetStripIndex(c.page);
        }
        // No event loop ran: the count came with the loaded page.
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(F->FWordsCount, c.words);
        // With a hidden owner no call comes and words keeps its -1, so it is compared only where a
        // call is expected.
        if (c.calls > 0) EXPECT_EQ(words, c.words);
    }
}

} // namespace
