// The recent-searches menu and the choice of one entry; the alphabets of the
// letters bars read from language files and their button captions.
#include "ui/foundation/LetterAlphabets.h"
#include "ui/foundation/RecentSearches.h"

#include "core/settings/Languages.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/widgets/SearchEdit.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks the menu first and then the choice itself, which works on the stored history and the
// search box without a menu.
TEST(RecentSearchesTest, theMenuOffersTheFirstFifteenAsTextAndAChoiceMovesItToTheTop) {
    // Text 899 is the caption of the single disabled entry shown for an empty history. The texts
    // are shared by the process and cleared again at the end.
    SetLangTexts({{899, QStringLiteral("(none)")}});
    QMenu menu;
    QList<int> chosen;
    FillRecentSearchMenu(&menu, {}, [&](int Position) { chosen << Position; });
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_FALSE(menu.actions()[0]->isEnabled());
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("(none)"));
    QStringList recent;
    // Twenty terms are more than the menu shows, so term14 is the last entry.
    for (int i = 0; i < 20; ++i) recent << QStringLiteral("term%1").arg(i);
    recent[2] = QStringLiteral("R&D");
    FillRecentSearchMenu(&menu, recent, [&](int Position) { chosen << Position; });
    const QList<QAction*> entries = menu.actions();
    ASSERT_EQ(entries.size(), RecentSearchesShown) << "refilled, not added to";
    EXPECT_EQ(entries[14]->text(), QStringLiteral("term14"));
    // A single "&" in a menu text marks the shortcut letter, so it has to be doubled to be seen.
    EXPECT_EQ(entries[2]->text(), QStringLiteral("R&&D")) << "no shortcut letter";
    // The tag keeps the position in the history, which is what the callback receives when the
    // entry is triggered.
    EXPECT_EQ(TagOf(entries[2]), 2);
    entries[2]->trigger();
    EXPECT_EQ(chosen, QList<int>{2});

    TUIValue<QStringList> history(recent);
    TMySearchEdit box;
    // With 20 entries the last valid position is 19. Both calls are refused and change neither the
    // history nor the box.
    EXPECT_FALSE(ChooseRecentSearch(history, 20, box));
    EXPECT_FALSE(ChooseRecentSearch(history, -1, box));
    EXPECT_EQ(history.Get(), recent);
    EXPECT_TRUE(box.text().isEmpty());
    // The entry moves and is not copied: term0, term1, R&D becomes R&D, term0, term1, and the size
    // stays 20. The box gets the plain text with one "&".
    ASSERT_TRUE(ChooseRecentSearch(history, 2, box));
    EXPECT_EQ(box.text(), QStringLiteral("R&D"));
    EXPECT_EQ(history.Get().value(0), QStringLiteral("R&D"));
    EXPECT_EQ(history.Get().size(), 20);
    EXPECT_EQ(history.Get().value(1), QStringLiteral("term0"));
    ClearLangTexts();
}

// Replaces the global LanguageList with an empty one for each test and puts the saved one back, so
// only languages added here are offered.
class LetterAlphabetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Saved = LanguageList;
        LanguageList.clear();
    }
    void TearDown() override { LanguageList = Saved; }
    QString Write(const QString& Name, const QByteArray& Text) {
        const QString path = Dir.path() + u'/' + Name;
        QFile file(path);
        // A function that returns a value cannot use ASSERT, so a failed open is reported and the
        // test goes on.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Text);
        return path;
    }
    void AddLanguage(const QString& Name, int ID, const QByteArray& Text) {
        LanguageList.push_back(TLanguageInfo{Name, ID, Write(Name + QStringLiteral(".lng"), Text), QString(), QString()});
    }
    QTemporaryDir Dir;
    std::vector<TLanguageInfo> Saved;
};

// The key is matched whole, ignoring case and spaces around it, and the first match wins: "later"
// is never reached. The bytes are UTF-8 and read as the two Greek letters.
TEST_F(LetterAlphabetsTest, theLettersLineIsFoundInAnySectionWhateverItsCase) {
    struct TCase {
        QByteArray Text;
        QString Expected;
    };
    const TCase cases[] = {
        {"[Info]\nLetters=abc\n", QStringLiteral("abc")},
        {"[Info]\nName=x\n[Texts]\n 10=OK\nLETTERS = \xce\xb1\xce\xb2 \nletters=later\n", QStringLiteral("\u03b1\u03b2")},
        {"[Info]\nLettersX=abc\n=abc\n", QString()},
        {"[Info]\nLetters=\n", QString()},
    };
    int n = 0;
    for (const TCase& c : cases)
        EXPECT_EQ(ReadLanguageLetters(Write(QStringLiteral("f%1.lng").arg(n++), c.Text)), c.Expected) << c.Text.constData();
    EXPECT_TRUE(ReadLanguageLetters(Dir.path() + QStringLiteral("/missing.lng")).isEmpty());
}

TEST_F(LetterAlphabetsTest, otherPlainLatinAlphabetsGiveWayToEnglishAndWithoutEnglishNoneIsOffered) {
    AddLanguage(QStringLiteral("Greek"), 8, "Letters=\xce\xb1\xce\xb2\n");
    AddLanguage(QStringLiteral("Francais"), 12, "Letters=ABCDEFGHIJKLMNOPQRSTUVWXYZ\n");
    // Without English even the Greek alphabet is held back.
    EXPECT_TRUE(OfferedAlphabets().isEmpty());
    AddLanguage(QStringLiteral("English"), 9, "Letters=abcdefghijklmnopqrstuvwxyz\n");
    const QList<TLetterAlphabet> offered = OfferedAlphabets();
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[0].LanguageID, 8);
    // Language is the position in LanguageList, which differs from the language's id: Greek is
    // entry 0 with id 8.
    EXPECT_EQ(offered[0].Language, 0);
    EXPECT_EQ(offered[1].LanguageID, 9);
    EXPECT_EQ(offered[1].Letters, QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
}

// Group n ends at letter n * 26 / 4, rounded: 6.5, 13, 19.5 and 26 become 6, 13, 20 and 26, so the
// groups hold 6, 7, 7 and 6 letters.
TEST(LetterCaptionsTest, runsEndAtTheRoundedLetterWithHalvesToEven) {
    const QString latin = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    // 6.5 and 19.5 round to 6 and 20.
    EXPECT_EQ(LetterGroupCaptions(latin, 4), (QStringList{"a-f", "g-m", "n-t", "u-z"}));
    // Two letters are written side by side without a dash, and in the next check a single letter
    // stands alone.
    EXPECT_EQ(LetterGroupCaptions(latin, 13), (QStringList{"ab", "cd", "ef", "gh", "ij", "kl", "mn", "op", "qr", "st", "uv",
                                                           "wx", "yz"}));
    EXPECT_EQ(LetterGroupCaptions(QStringLiteral("ab"), 2), (QStringList{"a", "b"}));
    EXPECT_TRUE(LetterGroupCaptions(QString(), 3).isEmpty());
}

} // namespace
