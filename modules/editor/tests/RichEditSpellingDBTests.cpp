// Live spelling of the note editor on real frames and a spell checker over
// a dictionary folder of the test's own (a copy of the system's en_US and
// two tiny dictionaries made here): the verdict's rules, one results event
// under a flood of checks, a word added in one editor cleared in all, the
// dictionaries submenu and its language names.
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/Status.h"
#include "modules/editor/spelling/VexaHunSpell.h"
#include "modules/editor/tests/EditorFixture.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Counts the spelling-results events the frame receives.
class TSpellResultsCounter : public QObject {
public:
    int Count = 0;
    bool eventFilter(QObject*, QEvent* E) override {
        if (E->type() == QEvent::Type(TRichEditFrame::SpellResultsEvent)) ++Count;
        return false;
    }
};

class RichEditSpellingDBTest : public vexatest::EditorDBTest {
protected:
    void SetUp() override {
        EditorDBTest::SetUp();
        Dict = Root.Path() + QStringLiteral("/Dict/");
        QDir().mkpath(Dict);
        QDir().mkpath(Root.Path() + QStringLiteral("/system"));
        ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/hunspell/en_US.aff"), Dict + QStringLiteral("en_US.aff")));
        ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/hunspell/en_US.dic"), Dict + QStringLiteral("en_US.dic")));
        // Two small dictionaries: a known language and country, and a known
        // language with a country the name table does not hold.
        for (const char* Lang : {"de_DE", "fr_QQ"}) {
            Write(Dict + QString::fromLatin1(Lang) + QStringLiteral(".aff"), "SET UTF-8\n");
            Write(Dict + QString::fromLatin1(Lang) + QStringLiteral(".dic"), "2\nhallo\nwelt\n");
        }
        Settings::Options::SpellCheckModules.Set(0x7FFF);
        Settings::Options::SpellNotActiveDict.Set(QStringLiteral("de_DE,fr_QQ"));
        SetSpellForTesting(std::make_unique<TSpell>(Dict, Root.Path() + QStringLiteral("/system/")));
    }
    void TearDown() override {
        EditorDBTest::TearDown();
        // The program's own spell checker again for the tests that follow
        // (the frames that used this one are gone).
        SetSpellForTesting(std::make_unique<TSpell>(SpellDictionaryFolder()));
        Settings::Options::SpellNotActiveDict.Set(QString());
    }
    static void Write(const QString& Path, const char* Text) {
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Text);
    }
    TRichEditFrame* Shown(const QString& text) {
        TRVBody body;
        for (const QString& line : text.split(u'\n')) body.push_back(Block(Para({Text(line)})));
        TNote* note = StoredNote(QStringLiteral("Spelling"), {Rtf(body)});
        TRichEditFrame* F = NewFrame();
        F->Load(note);
        EXPECT_NE(F->CurrentTab(), nullptr);
        return F;
    }
    static bool Checked(TRichEditFrame* F) {
        return F->RichViewEdit->LiveSpellingActive() && F->RichViewEdit->LiveSpellingPending() == 0;
    }
    static QList<QAction*> DictionaryEntries(TRichEditFrame* F) {
        QList<QAction*> Out;
        for (QAction* A : F->SpellCheckSMI->menu()->actions())
            if (A->property("SpellDictionary").isValid()) Out << A;
        return Out;
    }
    vexatest::TempFolder Root;
    QString Dict;
};

TEST_F(RichEditSpellingDBTest, oneLettersEmojiAndAnyWordWhileFindingAreNeverMisspelt) {
    TRichEditFrame* F = Shown(QStringLiteral("Hello"));
    struct Case { const char* word; bool misspelt; };
    const Case cases[] = {{"qwzxv", true}, {"Hello", false}, {"q", false}, {"\xC3\xA4", false},
                          {"qwzx\xE2\x98\xBA", false}, {"qwzx\xF0\x9F\x98\x80", false}, {"\xF0\x9F\x98\x80", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(F->RichViewEditSpellingCheck(QString::fromUtf8(c.word), 0), c.misspelt);
    }
    F->SetTextToFind(QStringLiteral("Hello"));
    ASSERT_TRUE(F->FFinding.load());
    EXPECT_FALSE(F->RichViewEditSpellingCheck(QStringLiteral("qwzxv"), 0));
    F->SetTextToFind(QString());
    EXPECT_TRUE(F->RichViewEditSpellingCheck(QStringLiteral("qwzxv"), 0));

    // Through the runner: the misspelt word is marked, the one letter and
    // the word beside an emoji are not.
    TRichEditFrame* G = Shown(QString::fromUtf8("A qwzxv b \xF0\x9F\x98\x80 hello"));
    ASSERT_TRUE(QTest::qWaitFor([G] { return Checked(G); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([G] { return G->RichViewEdit->MisspelledWordAt(3); }, 20000));
    EXPECT_FALSE(G->RichViewEdit->MisspelledWordAt(0));
    EXPECT_FALSE(G->RichViewEdit->MisspelledWordAt(8));
    EXPECT_FALSE(G->RichViewEdit->MisspelledWordAt(14));
}

TEST_F(RichEditSpellingDBTest, aFloodOfChecksLeavesOneResultsEventAndOneRepaintAfterTheQuiet) {
    TRichEditFrame* F = Shown(QStringLiteral("Flood"));
    ASSERT_TRUE(QTest::qWaitFor([F] { return Checked(F); }, 20000));
    QCoreApplication::processEvents();
    F->SpellCheckTimer->stop();
    F->FSpellPosted.store(0);
    F->FSpellPostTime.store(0);
    TSpellResultsCounter Counter;
    F->installEventFilter(&Counter);
    std::atomic<int> Misspelt{0};
    std::thread Runner([&] {
        for (int i = 0; i < 20000; ++i)
            if (F->RichViewEditSpellingCheck(i % 2 ? QStringLiteral("hello") : QStringLiteral("qwzxv"), 0)) ++Misspelt;
    });
    Runner.join();
    EXPECT_EQ(Misspelt.load(), 10000);
    EXPECT_EQ(F->FSpellPosted.load(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(Counter.Count, 1);
    EXPECT_EQ(F->FSpellPosted.load(), 0);
    EXPECT_TRUE(F->SpellCheckTimer->isActive());
    EXPECT_EQ(F->SpellCheckTimer->interval(), 100);
    ASSERT_TRUE(QTest::qWaitFor([F] { return !F->SpellCheckTimer->isActive(); }, 10000));
    // The next check posts again.
    F->RichViewEditSpellingCheck(QStringLiteral("hello"), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(Counter.Count, 2);
    // Right after an event, checks post none: the repaint timer that
    // event restarted covers them. (The event is dated ahead, so a loaded
    // machine's pause cannot end the interval.)
    F->FSpellPostTime.store(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                (std::chrono::steady_clock::now() + std::chrono::minutes(1)).time_since_epoch())
                                .count());
    EXPECT_TRUE(F->RichViewEditSpellingCheck(QStringLiteral("qwzxv"), 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(Counter.Count, 2);
    EXPECT_EQ(F->FSpellPosted.load(), 0);
    F->FSpellPostTime.store(0);
    F->removeEventFilter(&Counter);
}

TEST_F(RichEditSpellingDBTest, aWordAddedInOneEditorIsNoLongerMarkedInAnyOpenEditor) {
    TRichEditFrame* A = Shown(QStringLiteral("zorbly words"));
    TRichEditFrame* B = Shown(QStringLiteral("more zorbly"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return A->RichViewEdit->MisspelledWordAt(1) && B->RichViewEdit->MisspelledWordAt(6); }, 20000));
    A->RichViewEdit->SetSelection(2, 2);
    A->EditPMPopup();
    EXPECT_EQ(A->FMisWord, QStringLiteral("zorbly"));
    EXPECT_TRUE(A->AddToDictTBI->isVisible());
    A->AddToDictTBI->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return Checked(A) && Checked(B) && !A->RichViewEdit->MisspelledWordAt(1) && !B->RichViewEdit->MisspelledWordAt(6);
    }, 20000));
    EXPECT_TRUE(GetSpell().Spell(QStringLiteral("zorbly")));

    // Ignoring works the same way; a suggestion replaces the word at the caret.
    TRichEditFrame* C = Shown(QStringLiteral("a wrogn word"));
    ASSERT_TRUE(QTest::qWaitFor([C] { return C->RichViewEdit->MisspelledWordAt(3); }, 20000));
    C->RichViewEdit->SetSelection(4, 4);
    C->WordClick(QStringLiteral("wrong"));
    EXPECT_EQ(C->RichViewEdit->document()->toPlainText(), QStringLiteral("a wrong word"));
    C->RichViewEdit->SetSelection(0, 0);
    C->WordClick(QStringLiteral("x"));
    EXPECT_EQ(C->RichViewEdit->document()->toPlainText(), QStringLiteral("a wrong word"));
}

TEST_F(RichEditSpellingDBTest, theDictionariesMenuNamesLanguagesAndSwitchingTheLastOneOnChecksTheAllEntry) {
    TRichEditFrame* F = Shown(QStringLiteral("Menu"));
    F->SpellCheckSMIPopup();
    QList<QAction*> entries = DictionaryEntries(F);
    ASSERT_EQ(entries.size(), 3);
    // In dictionary order, right after the all-dictionaries entry.
    const QList<QAction*> all = F->SpellCheckSMI->menu()->actions();
    EXPECT_EQ(all.indexOf(F->AllActiveDictMI) + 1, all.indexOf(entries[0]));
    EXPECT_EQ(entries[0]->text(), QStringLiteral("German (Germany)"));
    EXPECT_EQ(entries[1]->text(), QStringLiteral("English (United States)"));
    EXPECT_EQ(entries[2]->text(), QStringLiteral("French"));
    EXPECT_FALSE(entries[0]->isChecked());
    EXPECT_TRUE(entries[1]->isChecked());
    EXPECT_FALSE(entries[2]->isChecked());
    EXPECT_FALSE(F->AllActiveDictMI->isChecked());
    EXPECT_TRUE(F->AllActiveDictMI->isEnabled());

    // Each switch runs under a wait status that is closed afterwards.
    QStringList statuses;
    bool open = false;
    TStatusWindow Recorder;
    Recorder.Open = [&](const TStatusPtr& S, bool) {
        statuses << S->Title();
        open = true;
    };
    Recorder.Close = [&] { open = false; };
    Recorder.Visible = [&] { return open; };
    const TStatusWindow Before = SetStatusWindow(Recorder);
    entries[0]->trigger();
    SetStatusWindow(Before);
    EXPECT_EQ(statuses, QStringList{GetLangStr(6664)});
    EXPECT_FALSE(open);
    EXPECT_EQ(Settings::Options::SpellNotActiveDict.Get(), QStringLiteral("fr_QQ"));
    TDictionaries& D = GetSpell().Dictionaries();
    EXPECT_TRUE(D.Get(D.IndexOfDictionary(QStringLiteral("de_DE")))->Active());
    EXPECT_TRUE(F->RichViewEdit->LiveSpellingActive());

    // A popup frees the old entries; the last inactive one switched on.
    F->SpellCheckSMIPopup();
    entries = DictionaryEntries(F);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_TRUE(entries[0]->isChecked());
    EXPECT_FALSE(F->AllActiveDictMI->isChecked());
    entries[2]->trigger();
    EXPECT_TRUE(Settings::Options::SpellNotActiveDict.Get().isEmpty());
    F->SpellCheckSMIPopup();
    for (QAction* A : DictionaryEntries(F)) EXPECT_TRUE(A->isChecked());
    EXPECT_TRUE(F->AllActiveDictMI->isChecked());
    EXPECT_FALSE(F->AllActiveDictMI->isEnabled());

    // Switched off again, then all on through the entry.
    DictionaryEntries(F)[1]->trigger();
    EXPECT_EQ(Settings::Options::SpellNotActiveDict.Get(), QStringLiteral("en_US"));
    F->SpellCheckSMIPopup();
    ASSERT_TRUE(F->AllActiveDictMI->isEnabled());
    F->AllActiveDictMI->trigger();
    EXPECT_TRUE(Settings::Options::SpellNotActiveDict.Get().isEmpty());
    for (int i = 0; i < D.Count(); ++i) EXPECT_TRUE(D.Get(i)->Active());
}

TEST_F(RichEditSpellingDBTest, withoutTheNotesBitThereIsNoLiveSpellingAndADictionaryChangeRestartsIt) {
    Settings::Options::SpellCheckModules.Set(0x7FFF & ~4);
    TRichEditFrame* F = Shown(QStringLiteral("qwzxv"));
    EXPECT_FALSE(F->RichViewEdit->LiveSpellingActive());
    QEvent changed{QEvent::Type(TRichEditFrame::SpellDictChangedEvent)};
    QCoreApplication::sendEvent(F, &changed);
    EXPECT_FALSE(F->RichViewEdit->LiveSpellingActive());
    Settings::Options::SpellCheckModules.Set(0x7FFF);
    QCoreApplication::sendEvent(F, &changed);
    EXPECT_TRUE(F->RichViewEdit->LiveSpellingActive());
    EXPECT_TRUE(QTest::qWaitFor([F] { return F->RichViewEdit->MisspelledWordAt(1); }, 20000));
}

} // namespace
