// The spell checker against copies of the system's en_US dictionary and
// small dictionaries made here, in temporary folders.
#include "modules/editor/spelling/VexaHunSpell.h"

#include "core/settings/SettingsCatalogue.h"
#include "core/utils/CharSets.h"
#include "core/utils/ShellServices.h"
#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// A failed ASSERT returns from this helper only. The test is marked as failed but goes on after
// the call.
void WriteSpellFile(const QString& Path, const QByteArray& Data) {
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Data);
}

// A missing file reads as empty, just like an empty one, so a test that cares about the difference
// has to ask for the file's existence as well.
QByteArray ReadSpellFile(const QString& Path) {
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// A folder "Dict" with the system's en_US and an empty system folder.
class SpellFixture : public ::testing::Test {
protected:
    // Both folders start without dictionaries, and each test adds what it needs before it builds a
    // TSpell. The list of switched-off dictionaries is a program setting, so it is cleared here to
    // keep one test from affecting the next.
    void SetUp() override {
        Dict = Root.Path() + QStringLiteral("/Dict/");
        System = Root.Path() + QStringLiteral("/system/");
        QDir().mkpath(Dict);
        QDir().mkpath(System);
        Settings::Options::SpellNotActiveDict.Set(QString());
    }
    // QFile::copy does not overwrite, so a second call in the same test, or an en_US made by
    // MakeTiny before it, would fail the assertion.
    void CopyEnglish() {
        ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/hunspell/en_US.aff"), Dict + QStringLiteral("en_US.aff")));
        ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/hunspell/en_US.dic"), Dict + QStringLiteral("en_US.dic")));
    }
    // The first line of a .dic file is its word count, taken here from the line ends, so each word
    // in Words must close with a newline: "haus\n" becomes "1\nhaus\n". Folder is joined to the
    // name as it stands and must end in a slash.
    void MakeTiny(const QString& Folder, const QString& Lang, const QByteArray& Words) {
        WriteSpellFile(Folder + Lang + QStringLiteral(".aff"), "SET UTF-8\n");
        WriteSpellFile(Folder + Lang + QStringLiteral(".dic"),
                       QByteArray::number(Words.count('\n')) + "\n" + Words);
    }
    vexatest::TempFolder Root;
    QString Dict, System;
};

// Records the spell checker's change messages.
class SpellMainForm : public QObject {
public:
    int Count = 0;
    // Change messages are counted and consumed here, and other events go on to QObject.
    bool event(QEvent* E) override {
        if (E->type() == SpellChangedEvent) {
            ++Count;
            return true;
        }
        return QObject::event(E);
    }
};

} // namespace

TEST_F(SpellFixture, wordsByFormAndDictionary) {
    CopyEnglish();
    TSpell S(Dict, System);
    struct Case {
        const char* Word;
        bool Correct;
    };
    const Case Cases[] = {
        {"a", true},        {"x", true},           {"x2", true},          {"3.14", true},
        {"e-mail", true},   {"me@example.org", true}, {"www.xyzzy.qq", true}, {"hello", true},
        {"don't", true},    {"dontt'x", false},    {"qwrtzpk", false},    {"Hello", true},
    };
    for (const Case& C : Cases) EXPECT_EQ(S.Spell(QString::fromUtf8(C.Word)), C.Correct) << C.Word;
    // Longer than Hunspell takes: not a dictionary word, and no crash.
    EXPECT_FALSE(S.Spell(QString(300, u'a')));
    ASSERT_EQ(S.Dictionaries().Count(), 1);
    EXPECT_EQ(S.Dictionaries().Get(0)->Language(), QStringLiteral("en_US"));
    EXPECT_EQ(S.Dictionaries().Get(0)->Encoding(), QStringLiteral("UTF-8"));
}

TEST_F(SpellFixture, noDictionaryMeansSpellingIsOff) {
    TSpell S(Dict, System);
    // Without a dictionary there is nothing to judge by, so a nonsense word counts as correct
    // instead of the whole text being marked as wrong.
    EXPECT_TRUE(S.Spell(QStringLiteral("qwrtzpk")));
    EXPECT_EQ(S.Dictionaries().Count(), 0);
    QStringList Sug;
    S.Dictionaries().Suggest(QStringLiteral("qwrtzpk"), Sug);
    EXPECT_TRUE(Sug.isEmpty());
}

TEST_F(SpellFixture, missingLibraryLoadsNothing) {
    CopyEnglish();
    // The switch is global and is turned back below. An ASSERT placed between the two calls could
    // return early and leave the library missing for later tests.
    SetHunspellMissingForTesting(true);
    {
        TSpell S(Dict, System);
        EXPECT_TRUE(S.Spell(QStringLiteral("qwrtzpk")));
        EXPECT_FALSE(S.Dictionaries().AnyLoaded());
    }
    SetHunspellMissingForTesting(false);
    // Not loading is not switching off: the dictionary loads once the library is there.
    EXPECT_EQ(Settings::Options::SpellNotActiveDict.Get(), QString());
    TSpell S(Dict, System);
    EXPECT_FALSE(S.Spell(QStringLiteral("qwrtzpk")));
}

TEST_F(SpellFixture, systemFolderFillsLanguagesTheProgramFolderLacks) {
    // en_US is in both folders with different words. The program folder's copy wins and the two
    // are not merged, so "zorble" is known and "blorp" is not, while de_DE comes from the system
    // folder.
    MakeTiny(Dict, QStringLiteral("en_US"), "zorble\n");
    MakeTiny(System, QStringLiteral("en_US"), "blorp\n");
    MakeTiny(System, QStringLiteral("de_DE"), "haus\n");
    TSpell S(Dict, System);
    EXPECT_TRUE(S.Spell(QStringLiteral("zorble")));
    EXPECT_FALSE(S.Spell(QStringLiteral("blorp")));
    EXPECT_TRUE(S.Spell(QStringLiteral("haus")));
    ASSERT_EQ(S.Dictionaries().Count(), 2);
    // Languages are found without regard to case: "DE_de" finds de_DE. A negative index means not
    // found, which is why it is asserted before Get.
    const int De = S.Dictionaries().IndexOfDictionary(QStringLiteral("DE_de"));
    ASSERT_GE(De, 0);
    EXPECT_EQ(S.Dictionaries().Get(De)->Folder(), System);
}

TEST_F(SpellFixture, oddDictionaryFilesStayUnloaded) {
    // Three ways for a dictionary to be unusable: no .aff beside the .dic, bytes that make no
    // sense, and a file without read permission. All three are still listed, so Count is 3, but
    // noaff and locked must not become active. For damaged the test only asks that the checker
    // survives it.
    WriteSpellFile(Dict + QStringLiteral("noaff.dic"), "1\nfoo\n");
    WriteSpellFile(Dict + QStringLiteral("damaged.aff"), QByteArray(4096, '\xFF'));
    WriteSpellFile(Dict + QStringLiteral("damaged.dic"), QByteArray("\x00\x01garbage", 9));
    WriteSpellFile(Dict + QStringLiteral("locked.aff"), "SET UTF-8\n");
    WriteSpellFile(Dict + QStringLiteral("locked.dic"), "1\nfoo\n");
    QFile::setPermissions(Dict + QStringLiteral("locked.dic"), QFileDevice::Permissions());
    TSpell S(Dict, System);
    S.Spell(QStringLiteral("something"));
    TDictionaries& D = S.Dictionaries();
    EXPECT_EQ(D.Count(), 3);
    EXPECT_FALSE(D.Get(D.IndexOfDictionary(QStringLiteral("noaff")))->Active());
    if (!QFileInfo(Dict + QStringLiteral("locked.dic")).isReadable()) { // root reads everything
        EXPECT_FALSE(D.Get(D.IndexOfDictionary(QStringLiteral("locked")))->Active());
    }
    QFile::setPermissions(Dict + QStringLiteral("locked.dic"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(SpellFixture, cp1251DictionaryReceivesWindows1251) {
    const QString Mama = QString::fromUtf8("мама");
    // Starts as true so that the check below proves EncodeCharSet cleared it when no character had
    // to be replaced.
    bool Replaced = true;
    const QByteArray Bytes = EncodeCharSet(QStringLiteral("Windows-1251"), Mama, '?', Replaced);
    EXPECT_FALSE(Replaced);
    EXPECT_EQ(Bytes, QByteArray("\xEC\xE0\xEC\xE0"));
    // The character set is found under a name without the hyphen too, and the dictionary below
    // uses a third spelling of it, microsoft-cp1251.
    EXPECT_EQ(DecodeCharSet(QStringLiteral("WINDOWS1251"), Bytes), Mama);
    WriteSpellFile(Dict + QStringLiteral("ru_RU.aff"), "SET microsoft-cp1251\n");
    // The two words are мама and елка as Windows-1251 bytes, one byte for each letter. They match
    // only if the checker encodes a word into the dictionary's character set before the lookup.
    WriteSpellFile(Dict + QStringLiteral("ru_RU.dic"), "2\n\xEC\xE0\xEC\xE0\n\xE5\xEB\xEA\xE0\n");
    TSpell S(Dict, System);
    EXPECT_TRUE(S.Spell(Mama));
    EXPECT_FALSE(S.Spell(QString::fromUtf8("mамa")));   // Latin m and a: other words
    EXPECT_FALSE(S.Spell(QString::fromUtf8("мамé")));   // é is outside Windows-1251
    EXPECT_TRUE(S.Spell(QString::fromUtf8("ёлка")));    // looked up as елка
    EXPECT_EQ(S.Dictionaries().Get(0)->Encoding(), QStringLiteral("microsoft-cp1251"));
    QStringList Sug;
    S.Dictionaries().Suggest(QString::fromUtf8("мамм"), Sug);
    // Suggestions travel the other way: the dictionary's bytes are decoded, so the list holds
    // Cyrillic text.
    EXPECT_TRUE(Sug.contains(Mama));
}

TEST_F(SpellFixture, suggestionsSkipSurrogatesAndDuplicates) {
    CopyEnglish();
    // A second dictionary that also knows "hello", so both can suggest it. The joined list must
    // still hold it once.
    MakeTiny(Dict, QStringLiteral("en_GB"), "hello\n");
    TSpell S(Dict, System);
    QStringList Sug;
    S.Dictionaries().Suggest(QStringLiteral("helo"), Sug);
    EXPECT_EQ(Sug.count(QStringLiteral("hello")), 1);
    Sug.clear();
    // The four bytes are one character beyond U+FFFF, which a QString holds as a surrogate pair.
    // Such a word gets no suggestions at all.
    S.Dictionaries().Suggest(QString::fromUtf8("he\xF0\x9F\x98\x80lo"), Sug);
    EXPECT_TRUE(Sug.isEmpty());
}

TEST_F(SpellFixture, switchedOffDictionariesStayUnloaded) {
    MakeTiny(Dict, QStringLiteral("en_US"), "one\n");
    MakeTiny(Dict, QStringLiteral("de_DE"), "zwei\n");
    MakeTiny(Dict, QStringLiteral("fr_FR"), "trois\n");
    // The setting is a comma list in which an item may be quoted. Both forms are understood, and
    // GetNotActiveDictStr gives the names back without quotes.
    Settings::Options::SpellNotActiveDict.Set(QStringLiteral("de_DE,\"fr_FR\""));
    TSpell S(Dict, System);
    // en_US is still active, so spelling is not off, and a word known only to the switched-off
    // de_DE counts as wrong.
    EXPECT_FALSE(S.Spell(QStringLiteral("zwei")));
    TDictionaries& D = S.Dictionaries();
    EXPECT_TRUE(D.Get(D.IndexOfDictionary(QStringLiteral("en_US")))->Active());
    EXPECT_FALSE(D.Get(D.IndexOfDictionary(QStringLiteral("de_DE")))->Active());
    EXPECT_FALSE(D.Get(D.IndexOfDictionary(QStringLiteral("fr_FR")))->Active());
    EXPECT_EQ(D.GetNotActiveDictStr(), QStringLiteral("de_DE,fr_FR"));
    D.Get(D.IndexOfDictionary(QStringLiteral("fr_FR")))->SetActive(true);
    EXPECT_TRUE(S.Spell(QStringLiteral("trois")));
    D.SetActive(false);
    // After the whole list is set inactive the setting names just de_DE. fr_FR was switched on
    // above, and en_US, covered by the same call, is not recorded as switched off.
    EXPECT_EQ(DecodeCommaText(Settings::Options::SpellNotActiveDict.Get()), QStringList{QStringLiteral("de_DE")});
}

TEST_F(SpellFixture, changeAllAndIgnoreLists) {
    CopyEnglish();
    SpellMainForm Main;
    // The form receives the change messages, so it is registered before the lists change. It lives
    // on the stack and is unregistered at the end.
    SetMainForm(&Main);
    TSpell S(Dict, System);
    EXPECT_FALSE(S.Spell(QStringLiteral("qwrtzpk")));
    S.FIgnore.Add(QStringLiteral("qwrtzpk"));
    // The ignore list is compared without regard to case.
    EXPECT_TRUE(S.Spell(QStringLiteral("QWRTZPK")));
    S.AddCorrection(QStringLiteral("teh"), QStringLiteral("the"));
    QString W = QStringLiteral("Teh");
    EXPECT_TRUE(S.Replace(W));
    // The correction is found for "Teh" although it was added as "teh", and the stored replacement
    // is put in as it is, without taking over the capital.
    EXPECT_EQ(W, QStringLiteral("the"));
    W = QStringLiteral("other");
    EXPECT_FALSE(S.Replace(W));
    S.CustomDict().Add(QStringLiteral("vexaword"));
    EXPECT_TRUE(S.Spell(QStringLiteral("vexaword")));
    // The messages wait in the event queue and are counted once they are sent here. Three lists
    // were changed above and two messages are expected.
    QCoreApplication::sendPostedEvents(&Main);
    EXPECT_EQ(Main.Count, 2);
    SetMainForm(nullptr);
}

TEST_F(SpellFixture, userDictionaryKeptAcrossRuns) {
    const QString File = Dict + QStringLiteral("userdic.dat");
    {
        TSpell S(Dict, System);
        S.CustomDict().Add(QStringLiteral("zebra"));
        S.CustomDict().Add(QStringLiteral("Apple"));
        S.CustomDict().Add(QStringLiteral("apple"));
    }
    // "Apple" and "apple" are one word and the spelling added first stays. A new file is sorted,
    // has CRLF line ends and carries no byte order mark.
    EXPECT_EQ(ReadSpellFile(File), QByteArray("Apple\r\nzebra\r\n"));
    // Read and unchanged: not rewritten.
    WriteSpellFile(File, "\xEF\xBB\xBFzebra\r\n\r\nApple\n");
    // The file just written has a blank line and mixed line ends, which a rewrite would even out.
    // Equal bytes and an equal time stamp together show that it was left alone.
    const QDateTime Stamp = QFileInfo(File).lastModified();
    {
        TSpell S(Dict, System);
        EXPECT_TRUE(S.Spell(QStringLiteral("ZEBRA")));
        // The blank line is not a word.
        EXPECT_EQ(S.CustomDict().Count(), 2);
    }
    EXPECT_EQ(ReadSpellFile(File), QByteArray("\xEF\xBB\xBFzebra\r\n\r\nApple\n"));
    EXPECT_EQ(QFileInfo(File).lastModified(), Stamp);
    // Grown: written whole in the encoding it was read with.
    {
        TSpell S(Dict, System);
        S.CustomDict().Add(QString::fromUtf8("Über"));
    }
    // The byte order mark is kept, and Ü is written as C3 9C. The literals are split because a hex
    // escape takes in the hex digits after it: "\x9C" followed directly by "ber" would swallow the
    // b and the e.
    EXPECT_EQ(ReadSpellFile(File), QByteArray("\xEF\xBB\xBF" "Apple\r\nzebra\r\n\xC3\x9C" "ber\r\n"));
    // Emptied: the file goes.
    {
        TSpell S(Dict, System);
        while (S.CustomDict().Count() > 0) S.CustomDict().Delete(0);
    }
    EXPECT_FALSE(QFile::exists(File));
}

TEST_F(SpellFixture, userDictionaryInAnyEncoding) {
    const QString File = Dict + QStringLiteral("userdic.dat");
    struct Case {
        QByteArray Data;
        QStringList Words;
    };
    // A byte order mark selects UTF-16 in either byte order, and bytes that are not valid UTF-8
    // are read as Windows-1252. The lengths are given because a zero byte would otherwise end the
    // literal. In the last row 10 bytes stop right after "word", so a last word without a line end
    // counts too, and the leading zero byte is dropped.
    const Case Cases[] = {
        {QByteArray("caf\xE9\r\nna\xEFve\r\n"), {QString::fromUtf8("café"), QString::fromUtf8("naïve")}},
        {QByteArray("\xFF\xFE" "a\0b\0\n\0c\0d\0", 12), {QStringLiteral("ab"), QStringLiteral("cd")}},
        {QByteArray("\xFE\xFF\0x\0y", 6), {QStringLiteral("xy")}},
        {QByteArray("\x00\x01\x02\n\n\nword\n", 10), {QStringLiteral("\x01\x02"), QStringLiteral("word")}},
    };
    for (const Case& C : Cases) {
        WriteSpellFile(File, C.Data);
        TSpell S(Dict, System);
        EXPECT_EQ(S.CustomDict().ToStringList(), C.Words);
    }
    // A Windows-1252 file stays in that code page when it grows.
    WriteSpellFile(File, "caf\xE9\r\n");
    {
        TSpell S(Dict, System);
        S.CustomDict().Add(QStringLiteral("bar"));
    }
    // é is still the single byte E9, where UTF-8 would have needed two.
    EXPECT_EQ(ReadSpellFile(File), QByteArray("bar\r\ncaf\xE9\r\n"));
    // Only the first 10 MiB are words.
    QByteArray Big(11 * 1024 * 1024, 'a');
    // The line end at 100 gives one word of 100 letters and a second that runs past the 10 MiB
    // limit. The second is cut there and still counts, which makes two words, and "tail" lies
    // after 11 MiB.
    Big[100] = '\n';
    Big.append("\ntail\n");
    WriteSpellFile(File, Big);
    TSpell S(Dict, System);
    EXPECT_FALSE(S.CustomDict().Contains(QStringLiteral("tail")));
    EXPECT_EQ(S.CustomDict().Count(), 2);
}

TEST_F(SpellFixture, manyThreadsSpellWhileWordsAreAdded) {
    CopyEnglish();
    TSpell S(Dict, System);
    S.Spell(QStringLiteral("warm"));
    std::atomic<bool> Stop{false};
    // The threads only count wrong answers. The check itself is made once, after they have been
    // joined.
    std::atomic<int> Wrong{0};
    std::vector<std::thread> Readers;
    for (int t = 0; t < 4; ++t)
        Readers.emplace_back([&] {
            while (!Stop) {
                // These two answers must hold whatever is being added meanwhile: "house" is in
                // en_US, and "qwrtzpk" is never put on either list.
                if (!S.Spell(QStringLiteral("house"))) ++Wrong;
                if (S.Spell(QStringLiteral("qwrtzpk"))) ++Wrong;
                S.Spell(QStringLiteral("addedword"));
            }
        });
    for (int i = 0; i < 2000; ++i) {
        S.CustomDict().Add(QStringLiteral("added%1x").arg(i));
        S.FIgnore.Add(QStringLiteral("ignored%1x").arg(i));
    }
    // The readers loop until the flag is set, so it has to come before the joins. The joins come
    // before S goes out of scope, since the threads use it by reference.
    Stop = true;
    for (auto& T : Readers) T.join();
    EXPECT_EQ(Wrong, 0);
    EXPECT_EQ(S.CustomDict().Count(), 2000);
    EXPECT_TRUE(S.Spell(QStringLiteral("added1999x")));
}

TEST_F(SpellFixture, getSpellIsOneCheckerForTheProgram) {
    MakeTiny(Dict, QStringLiteral("en_US"), "zorble\n");
    SetSpellForTesting(std::make_unique<TSpell>(Dict, System));
    EXPECT_EQ(&GetSpell(), &GetSpell());
    EXPECT_TRUE(GetSpell().Spell(QStringLiteral("zorble")));
    GetSpell().CustomDict().Add(QStringLiteral("kept"));
    // Ends the checker that GetSpell handed out, so references from GetSpell must not be used
    // after this. The added word is expected in the file afterwards.
    FreeSpell();
    EXPECT_EQ(ReadSpellFile(Dict + QStringLiteral("userdic.dat")), QByteArray("kept\r\n"));
}
