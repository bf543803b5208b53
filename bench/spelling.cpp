// The spell checker and live spelling against the plain work they stand on.
// Checked, in the same run:
// - TSpell::Spell over 100,000 words of prose (with 1,000 words each in the
//   user dictionary and the ignore list) at most 1.5 times Hunspell_spell
//   called directly on the same words;
// - one character typed into a 1 MB and into a 100 KB note of the rich-text
//   editor, until its spelling thread has marked the paragraph again, at
//   most 2 times typing it and checking that paragraph's words directly;
// - one character typed into a 10,000-line QPlainTextEdit and the live
//   speller's pass of the paint after it, at most 2 times typing it and
//   checking that line directly.

#include "bench/BenchSupport.h"
#include "modules/editor/spelling/MainParsingEngine.h"
#include "modules/editor/spelling/RVHunSpell.h"
#include "modules/editor/spelling/AddictLiveRichEdit.h"
#include "modules/editor/spelling/StringParser.h"
#include "modules/editor/spelling/VexaHunSpell.h"
#include "ui/foundation/richtext/RVWordEnumerator.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <hunspell/hunspell.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

using vexabench::TBenchFunction;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

// Each check times two functions that do the same work, one through the program's spelling code
// and one with plain calls, and main compares the two times afterwards. The fixtures are
// function-local statics, built on first use before a timed loop starts and then shared by both
// sides of a pair. Underneath them all lies SpellWorld, which installs the TSpell that GetSpell
// returns, so it has to run before any GetSpell call. The typing benchmarks change a shared
// document, so each must leave it in a state the other side can start from.
const char* const SpellBenchDictFolder = "/usr/share/hunspell/";

// Prose from a fixed vocabulary, one word in twenty misspelt.
QStringList SpellBenchWords(int Count) {
    static const char* const Vocabulary[] = {
        "the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "while", "people", "walk", "through",
        "gardens", "under", "bright", "summer", "skies", "and", "children", "play", "beside", "quiet", "rivers",
        "where", "ancient", "trees", "whisper", "stories", "about", "forgotten", "kingdoms", "merchants",
        "travelled", "across", "mountains", "carrying", "silver", "spices", "letters", "from", "distant",
        "cities", "morning", "evening", "window", "kitchen", "friendly", "neighbour", "remember", "holiday"};
    static const char* const Wrong[] = {"teh", "recieve", "wrld", "becuase", "thier", "adress", "untill", "wierd"};
    // 50 words at present; the count follows the table when words are added.
    const int N = int(sizeof Vocabulary / sizeof *Vocabulary);
    QStringList Words;
    Words.reserve(Count);
    // The fixed seed gives the same words on every call, so a shorter list is the beginning of a
    // longer one. The first step gives R = 13884438: R % 20 is 18, so the word is correct, and R %
    // 50 is 38, "letters".
    quint32 Seed = 12345;
    for (int i = 0; i < Count; ++i) {
        Seed = Seed * 1103515245u + 12345u;
        // The lowest bits of such a generator repeat after a few steps; without the shift the
        // remainders below would fall into a visible pattern.
        const quint32 R = (Seed >> 8);
        // R is a multiple of 20 here, so the quotient picks the misspelling: R = 60 gives index 3,
        // "becuase".
        if (R % 20 == 0) Words << QString::fromLatin1(Wrong[(R / 20) % 8]);
        else Words << QString::fromLatin1(Vocabulary[R % quint32(N)]);
    }
    return Words;
}

struct TSpellBenchWorld {
    QTemporaryDir Dir;
    QStringList Prose = SpellBenchWords(100000);
    Hunhandle* Raw = nullptr;
    TSpellBenchWorld() {
        // The temporary byte arrays live until the end of the full expression, so both paths stay
        // valid during the call.
        Raw = Hunspell_create((QByteArray(SpellBenchDictFolder) + "en_US.aff").constData(),
                              (QByteArray(SpellBenchDictFolder) + "en_US.dic").constData());
        auto Spell = std::make_unique<TSpell>(Dir.path(), QString::fromLatin1(SpellBenchDictFolder));
        for (int i = 0; i < 1000; ++i) {
            // The base-36 number keeps the words distinct: i = 27 gives "custombwordr". Neither
            // these words nor the ignored ones occur in the prose, so they only make the lists
            // longer to search.
            Spell->CustomDict().Add(QStringLiteral("custom%1word").arg(QChar(u'a' + i % 26)) + QString::number(i, 36));
            Spell->FIgnore.Add(QStringLiteral("ignored") + QString::number(i * 7919, 36));
        }
        Spell->Spell(QStringLiteral("warm")); // the dictionaries loaded
        // Ownership passes on here and the local pointer is empty afterwards; words must be added
        // before this line or through GetSpell.
        SetSpellForTesting(std::move(Spell));
    }
};

TSpellBenchWorld& SpellWorld() {
    static TSpellBenchWorld W;
    return W;
}

void SpellBenchTSpell(benchmark::State& S) {
    TSpellBenchWorld& W = SpellWorld();
    TSpell& Spell = GetSpell();
    for (auto _ : S) {
        int Good = 0;
        for (const QString& Word : W.Prose) Good += Spell.Spell(Word) ? 1 : 0;
        benchmark::DoNotOptimize(Good);
    }
}

void SpellBenchRaw(benchmark::State& S) {
    TSpellBenchWorld& W = SpellWorld();
    for (auto _ : S) {
        int Good = 0;
        // The conversion to UTF-8 is timed as part of the baseline. The words are plain ASCII, so
        // the dictionary's own encoding makes no difference.
        for (const QString& Word : W.Prose) Good += Hunspell_spell(W.Raw, Word.toUtf8().constData()) ? 1 : 0;
        benchmark::DoNotOptimize(Good);
    }
}

// --- the rich-text editor ------------------------------------------------------------

// A note of about Bytes characters in paragraphs of some 500.
struct TSpellBenchNote {
    TRichViewEdit Edit;
    int Middle = 0;
    explicit TSpellBenchNote(int Bytes) {
        SpellWorld();
        const QStringList Words = SpellBenchWords(Bytes / 6);
        QString Text;
        int Len = 0;
        for (const QString& W : Words) {
            Text += W;
            Len += int(W.size()) + 1;
            // The word that takes the paragraph past 500 still belongs to it: at 498, "fox" and
            // its separator make 502, a line break follows and the count restarts.
            Text += Len > 500 ? QChar(u'\n') : QChar(u' ');
            if (Len > 500) Len = 0;
        }
        Edit.LoadText(Text);
        // Set before live spelling starts, so that the first pass over the note already has a
        // checker to ask.
        Edit.OnSpellingCheckWord = [](const QString& W) { return GetSpell().Spell(W); };
        Edit.StartLiveSpelling();
        while (Edit.LiveSpellingPending() > 0) QCoreApplication::processEvents();
        Middle = Edit.document()->blockCount() / 2;
    }
    // One character typed into the middle paragraph (alternately added and taken back).
    void Type(bool& Added) {
        // The "s" lands on the paragraph's last word and the next call removes just that
        // character. Callers start with Added false, so only an even number of calls restores the
        // text.
        QTextCursor C(Edit.document()->findBlockByNumber(Middle));
        C.movePosition(QTextCursor::EndOfBlock);
        if (Added) C.deletePreviousChar();
        else C.insertText(QStringLiteral("s"));
        Added = !Added;
    }
};

TSpellBenchNote& SpellNote(int Bytes) {
    static std::unique_ptr<TSpellBenchNote> Big, Small;
    // Bytes only chooses between two notes, and the first call fixes the size of each: a third
    // size would get one of these two back.
    auto& N = Bytes > 500000 ? Big : Small;
    if (!N) N = std::make_unique<TSpellBenchNote>(Bytes);
    return *N;
}

// Pumps events until nothing is pending, so an iteration ends only when the typed character's
// check is complete.
void SpellBenchTypeLive(benchmark::State& S, int Bytes) {
    TSpellBenchNote& N = SpellNote(Bytes);
    bool Added = false;
    for (auto _ : S) {
        N.Type(Added);
        while (N.Edit.LiveSpellingPending() > 0) QCoreApplication::processEvents();
    }
}

void SpellBenchTypeDirect(benchmark::State& S, int Bytes) {
    TSpellBenchNote& N = SpellNote(Bytes);
    TSpell& Spell = GetSpell();
    bool Added = false;
    // The live checks of the typed characters are not this side's work.
    N.Edit.ClearLiveSpelling();
    for (auto _ : S) {
        N.Type(Added);
        const QString Text = N.Edit.document()->findBlockByNumber(N.Middle).text();
        int From = 0, Start = 0, Len = 0, Bad = 0;
        // From must move past the word just found, or the same one would be found again: Start 4
        // and Len 5 continue at 9.
        while (RVNextWord(Text, From, Start, Len)) {
            Bad += Spell.Spell(Text.mid(Start, Len)) ? 0 : 1;
            From = Start + Len;
        }
        benchmark::DoNotOptimize(Bad);
        // What the editor does after a key besides checking is on both sides.
        QCoreApplication::processEvents();
    }
    // Outside the timed loop: the note is shared, so its marks are brought up to date before a
    // live run can use it.
    N.Edit.StartLiveSpelling();
    while (N.Edit.LiveSpellingPending() > 0) QCoreApplication::processEvents();
}

// A registered function receives only the state, so these wrappers fix the size.
void SpellBenchType1MBLive(benchmark::State& S) { SpellBenchTypeLive(S, 1000000); }
void SpellBenchType1MBDirect(benchmark::State& S) { SpellBenchTypeDirect(S, 1000000); }
void SpellBenchType100KBLive(benchmark::State& S) { SpellBenchTypeLive(S, 100000); }
void SpellBenchType100KBDirect(benchmark::State& S) { SpellBenchTypeDirect(S, 100000); }

// --- the plain edit control ------------------------------------------------------------

struct TSpellBenchPlain {
    // Declared before Driver, which is given its address, and therefore destroyed after it.
    QPlainTextEdit Edit;
    TREHunSpell Driver;
    int Line = 5;
    TSpellBenchPlain() {
        SpellWorld();
        const QStringList Words = SpellBenchWords(10000 * 14);
        QString Text;
        // Words 0 to 13 make the first line; 140,000 words make 10,000 lines, each closed by a
        // line break.
        for (int i = 0; i < Words.size(); ++i) Text += Words[i] + ((i % 14 == 13) ? QChar(u'\n') : QChar(u' '));
        Edit.setPlainText(Text);
        Edit.resize(800, 600);
        Edit.show();
        Driver.SetControl(&Edit);
        // The first pass over the fresh text happens here, so that no timed iteration pays for it.
        Driver.LiveSpeller()->PaintSpellingMarks();
    }
    void Type(bool& Added) {
        QTextCursor C(Edit.document()->findBlockByNumber(Line));
        C.movePosition(QTextCursor::EndOfBlock);
        if (Added) C.deletePreviousChar();
        else C.insertText(QStringLiteral("s"));
        Added = !Added;
    }
};

// The fixture holds a widget, so the first call must come after QApplication exists.
TSpellBenchPlain& SpellPlain() {
    static TSpellBenchPlain P;
    return P;
}

void SpellBenchPaintLive(benchmark::State& S) {
    TSpellBenchPlain& P = SpellPlain();
    bool Added = false;
    for (auto _ : S) {
        P.Type(Added);
        P.Driver.LiveSpeller()->PaintSpellingMarks();
    }
}

void SpellBenchPaintDirect(benchmark::State& S) {
    TSpellBenchPlain& P = SpellPlain();
    TSpell& Spell = GetSpell();
    TMainParsingEngine Engine;
    bool Added = false;
    for (auto _ : S) {
        P.Type(Added);
        QString Text = P.Edit.document()->findBlockByNumber(P.Line).text();
        TStringParser Parser;
        // The parser is given a pointer to Text, which therefore has to outlive it within the
        // iteration.
        Parser.Initialize(&Text);
        Engine.Initialize(&Parser, 2);
        int Bad = 0;
        // An empty word marks the end of the line.
        for (QString W = Engine.NextWord(&Parser); !W.isEmpty(); W = Engine.NextWord(&Parser))
            Bad += Spell.Spell(W) ? 0 : 1;
        benchmark::DoNotOptimize(Bad);
    }
    // The live side finds the line as this side left it.
    P.Driver.LiveSpeller()->PaintSpellingMarks();
}

void SpellBenchRegister() {
    const auto pair = [](const char* family, const char* subject, const char* baseline, TBenchFunction ours,
                         TBenchFunction raw, int iterations, benchmark::TimeUnit unit) {
        // Family and side form the names main looks up, such as "type_1MB/live"; a renamed one
        // must change there too.
        vexabench::RegisterFunctionPair(family, subject, baseline, ours, raw, 7, iterations, unit);
    };
    // One iteration already covers 100,000 words, whereas the typing pairs handle a single
    // character per iteration.
    pair("spell_100k", "TSpell", "Hunspell_spell", SpellBenchTSpell, SpellBenchRaw, 1, benchmark::kMillisecond);
    pair("type_1MB", "live", "direct", SpellBenchType1MBLive, SpellBenchType1MBDirect, 200, benchmark::kMicrosecond);
    pair("type_100KB", "live", "direct", SpellBenchType100KBLive, SpellBenchType100KBDirect, 200,
         benchmark::kMicrosecond);
    pair("paint_10000_lines", "live", "direct", SpellBenchPaintLive, SpellBenchPaintDirect, 2000,
         benchmark::kMicrosecond);
}

} // namespace

int main(int argc, char** argv) {
    // Qt reads this when the application object is built, so it has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SpellBenchRegister();
    TRecordingReporter* reporter = nullptr;
    // Sets reporter, which is null until then and dereferenced below.
    vexabench::RunBenchmarks(argc, argv, reporter);
    TVerdict v;
    // The limit appears twice, as number and as text; both must change together.
    v.Ratio(*reporter, "TSpell.Spell/Hunspell_spell", "spell_100k/TSpell", "spell_100k/Hunspell_spell", 0, 1.5, "1.5");
    v.Ratio(*reporter, "typed character 1 MB note/direct check", "type_1MB/live", "type_1MB/direct", 0, 2, "2");
    v.Ratio(*reporter, "typed character 100 KB note/direct check", "type_100KB/live", "type_100KB/direct", 0, 2,
            "2");
    v.Ratio(*reporter, "paint after typing 10,000 lines/direct check", "paint_10000_lines/live",
            "paint_10000_lines/direct", 0, 2, "2");
    vexabench::Leave(v.AllOk ? 0 : 1);
}
