// The password generator: the class rules, exclusions, duplicates of the
// pool, code points outside the BMP, draws without modulo bias and a
// failing random source.
#include "modules/passwords/PassGen.h"

#include "core/platform/VexaError.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/SettingsItems.h"

#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

namespace {

// With these three sets in the pool in this order, index 0 is A, 26 is a and 52 is 0. The scripted
// draws further down count on that.
const QString PassGenUpper = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString PassGenLower = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
const QString PassGenDigits = QStringLiteral("0123456789");

// Gives false when either string is empty, so an empty set can never count as present.
bool HasAnyOf(const QString& text, const QString& chars) {
    for (QChar c : text)
        if (chars.contains(c)) return true;
    return false;
}

// A source handing out the given draws in turn, then zeros; counts calls.
struct TScriptedSource {
    // Left empty, the script hands out zeros from the first call on.
    std::vector<quint32> Draws;
    // Goes on counting after the script has run out, so an unexpected extra draw shows up in the
    // total.
    size_t Calls = 0;
    // The returned function holds a pointer to this object and moves its counter. The object must
    // outlive every use of the function, and Calls can be read straight from it afterwards.
    TPassRandomSource Source() {
        return [this](quint32& value) {
            value = Calls < Draws.size() ? Draws[Calls] : 0;
            ++Calls;
            return true;
        };
    }
};

TEST(PassGen, theDefaultSetsAreTheProgramsOwn) {
    // List comparison is strict about order and repeats. 0x3F stands twice, after 0x3B and again
    // after 0x3E, which makes 33 entries for 32 different characters.
    const QList<int> special = {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B,
                                0x2C, 0x2D, 0x2E, 0x2F, 0x3A, 0x3B, 0x3F, 0x3C, 0x3D, 0x3E, 0x3F,
                                0x40, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x7B, 0x7C, 0x7D, 0x7E};
    const QList<int> excluded = {0x31, 0x49, 0x69, 0x30, 0x4F, 0x6F, 0x6C, 0x21, 0x7C, 0x5E, 0x22, 0x2C, 0x2E};
    // Turns a string into its UTF-16 code numbers, so a mismatch is reported as numbers rather
    // than as punctuation.
    auto codes = [](const QString& text) {
        QList<int> list;
        for (QChar c : text)
            list.append(c.unicode());
        return list;
    };
    EXPECT_EQ(codes(Settings::Passwords::DefaultSpecChars()), special);
    EXPECT_EQ(codes(Settings::Passwords::Excluded.Default()), excluded);
    EXPECT_EQ(Settings::PassGen::Length.Default(), 10);
    EXPECT_TRUE(Settings::Passwords::AutoGenerate.Default());
    EXPECT_FALSE(Settings::Passwords::Exclude.Default());
}

TEST(PassGen, everyChosenClassIsPresentOnceTheLengthAllowsIt) {
    const QString special = Settings::Passwords::DefaultSpecChars();
    // Required sets must each supply at least one character; Absent sets must supply none.
    struct TCase {
        const char* Name;
        bool Upper, Lower, Numbers, Special;
        int Length;
        QString Exclude;
        QStringList Required, Absent;
    };
    // The second row ticks all four classes but excludes every digit: the emptied class is no
    // longer required, while the other three must fit into 4 characters. The third row has exactly
    // one place for each of its two classes.
    const TCase cases[] = {
        {"all four, length 10", true, true, true, true, 10, {}, {PassGenUpper, PassGenLower, PassGenDigits, special}, {}},
        {"digits excluded", true, true, true, true, 4, PassGenDigits, {PassGenUpper, PassGenLower, special},
         {PassGenDigits}},
        {"letters only", true, true, false, false, 2, {}, {PassGenUpper, PassGenLower}, {PassGenDigits, special}},
    };
    for (const TCase& c : cases)
        for (int run = 0; run < 200; ++run) {
            // No source is passed, so these are real random draws. One run could satisfy the class
            // rule by luck, which is why each row is repeated 200 times.
            const QString password =
                GeneratePassword(c.Upper, c.Lower, c.Numbers, c.Special, c.Length, special, c.Exclude);
            ASSERT_EQ(password.size(), c.Length) << c.Name;
            for (const QString& set : c.Required)
                ASSERT_TRUE(HasAnyOf(password, set)) << c.Name << " " << password.toStdString();
            for (const QString& set : c.Absent)
                ASSERT_FALSE(HasAnyOf(password, set)) << c.Name << " " << password.toStdString();
        }
}

TEST(PassGen, theFirstAttemptStandsWhenTheCheckDoesNotApply) {
    // Draws of 0 pick the pool's first character, a capital, every time.
    struct TCase {
        const char* Name;
        bool Numbers;
        int Length;
        QString SpecChars;
        QString Expected;
    };
    // Three places cannot hold four classes, so "AAA" is accepted although it has capitals alone.
    // In the second row the empty special set still brings the class count to four; with a count
    // of three, the check would run and refuse "AAA".
    const TCase cases[] = {
        // Below the four chosen classes: not checked.
        {"length 3 of 4 classes", true, 3, QStringLiteral("!"), QStringLiteral("AAA")},
        // An empty special set still counts as chosen.
        {"empty specials, length 3", true, 3, QString(), QStringLiteral("AAA")},
    };
    for (const TCase& c : cases) {
        // A new source for each row starts the call count at zero.
        TScriptedSource source;
        EXPECT_EQ(GeneratePassword(true, true, c.Numbers, true, c.Length, c.SpecChars, {}, source.Source()), c.Expected)
            << c.Name;
        // One draw for each character and no more proves that there was no second attempt.
        EXPECT_EQ(source.Calls, size_t(c.Length)) << c.Name;
    }
    // At the class count the check runs, but an empty class is not required:
    // capital, small letter, digit in the first attempt are enough.
    TScriptedSource enough{{0, 26, 52, 0}};
    EXPECT_EQ(GeneratePassword(true, true, true, true, 4, QString(), {}, enough.Source()), QStringLiteral("Aa0A"));
    EXPECT_EQ(enough.Calls, 4u);
    // A missing class makes a new attempt.
    TScriptedSource retry{{0, 0, 0, 0, 0, 26, 52, 1}};
    EXPECT_EQ(GeneratePassword(true, true, true, false, 4, QString(), {}, retry.Source()), QStringLiteral("Aa0B"));
    // Two attempts of four draws each.
    EXPECT_EQ(retry.Calls, 8u);
}

TEST(PassGen, anEmptyPoolGivesAnEmptyPassword) {
    TScriptedSource source;
    const QString all = PassGenUpper + PassGenLower + PassGenDigits + QStringLiteral("!?");
    // Three ways to an empty pool: every character excluded, the sole chosen class without
    // characters, and no class chosen at all.
    EXPECT_TRUE(GeneratePassword(true, true, true, true, 10, QStringLiteral("!?"), all, source.Source()).isEmpty());
    EXPECT_TRUE(GeneratePassword(false, false, false, true, 10, QString(), {}, source.Source()).isEmpty());
    EXPECT_TRUE(GeneratePassword(false, false, false, false, 10, QString(), {}, source.Source()).isEmpty());
    // The empty pool is noticed before drawing, since there is no valid index to draw from it.
    EXPECT_EQ(source.Calls, 0u);
}

TEST(PassGen, charactersListedTwiceAreDrawnTwiceAsOften) {
    // Draws 0..32 walk the default specials in pool order: "?" comes twice.
    TScriptedSource source;
    // The default set has 33 entries, so each draw below 33 is its own index and the password
    // spells out the pool.
    for (quint32 i = 0; i < 33; ++i)
        source.Draws.push_back(i);
    const QString special = Settings::Passwords::DefaultSpecChars();
    const QString password = GeneratePassword(false, false, false, true, 33, special, {}, source.Source());
    // Equality with the whole set shows that the pool keeps both the order and the repeated entry.
    EXPECT_EQ(password, special);
    EXPECT_EQ(password.count(QLatin1Char('?')), 2);
    // And from the real source, over many draws.
    qsizetype question = 0, bang = 0;
    // This makes 400 x 200 = 80000 draws. With 33 entries, "!" is expected about 2424 times and
    // "?" about 4848 times.
    for (int run = 0; run < 400; ++run) {
        const QString p = GeneratePassword(false, false, false, true, 200, special, {});
        question += p.count(QLatin1Char('?'));
        bang += p.count(QLatin1Char('!'));
    }
    // Stops the test before a division by zero.
    ASSERT_GT(bang, 0);
    const double ratio = double(question) / double(bang);
    // The expected ratio is 2 with a spread of roughly 0.05, so chance alone hardly ever leaves
    // 1.7 to 2.3, while a pool without the repeat would give about 1.
    EXPECT_GT(ratio, 1.7);
    EXPECT_LT(ratio, 2.3);
}

TEST(PassGen, drawsAtTheTopOfTheRangeAreRejected) {
    // Draws are fed in order, Index is the result wanted for a range of N, and Calls is how many
    // draws it takes to get there.
    struct TCase {
        quint32 N;
        std::vector<quint32> Draws;
        quint32 Index;
        size_t Calls;
    };
    // In the first row 0xFFFFFFFF is thrown away and 5 mod 3 gives 2. In the row for 10,
    // 0xFFFFFFFA and 0xFFFFFFFF fall among the six rejected values, and 0xFFFFFFF9, which is
    // 4294967289, gives 9.
    const TCase cases[] = {
        // 2^32 mod 3 = 1: only 0xFFFFFFFF is cut off.
        {3, {0xFFFFFFFFu, 5}, 2, 2},
        {3, {0xFFFFFFFEu}, 0xFFFFFFFEu % 3, 1},
        // 2^32 mod 10 = 6: the last six draws go.
        {10, {0xFFFFFFFAu, 0xFFFFFFFFu, 0xFFFFFFF9u}, 0xFFFFFFF9u % 10, 3},
        // Powers of two and one divide the range: nothing is rejected.
        {16, {0xFFFFFFFFu}, 15, 1},
        {1, {0xFFFFFFFFu}, 0, 1},
    };
    for (const TCase& c : cases) {
        TScriptedSource source{c.Draws};
        EXPECT_EQ(PassGenUniformIndex(c.N, source.Source()), c.Index) << c.N;
        // The index alone may hide a wrong rejection: for N = 1 it is 0 whatever is drawn, and the
        // count tells the difference.
        EXPECT_EQ(source.Calls, c.Calls) << c.N;
    }
}

TEST(PassGen, poolsAreCodePoints) {
    // These four UTF-8 bytes are U+1F600, which takes two UTF-16 units. Five such characters
    // therefore have a QString size of 10, although the length asked for is 5.
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString password = GeneratePassword(false, false, false, true, 5, face, {});
    ASSERT_EQ(password.size(), 10);
    const QList<uint> points = password.toUcs4();
    EXPECT_EQ(points, QList<uint>(5, 0x1F600u));
    // Excluding it by its code point leaves the other special character.
    EXPECT_EQ(GeneratePassword(false, false, false, true, 4, face + QStringLiteral("!"), face),
              QStringLiteral("!!!!"));
    // Mixed: every character is whole, never half a pair.
    for (int run = 0; run < 50; ++run) {
        const QString mixed = GeneratePassword(true, false, false, true, 20, face, {});
        // A lone half of a pair would come out as a code point that is neither the face nor a
        // capital.
        for (uint point : mixed.toUcs4())
            ASSERT_TRUE(point == 0x1F600u || (point >= uint('A') && point <= uint('Z'))) << point;
    }
}

TEST(PassGen, aFailingSourceRaises) {
    // Returns false and leaves the value untouched; the callers must throw rather than use
    // whatever the variable held.
    const TPassRandomSource failing = [](quint32&) { return false; };
    EXPECT_THROW(GeneratePassword(true, true, true, true, 10, QStringLiteral("!"), {}, failing), EVexaError);
    EXPECT_THROW(PassGenUniformIndex(3, failing), EVexaError);
}

TEST(PassGen, theQuickAddPasswordIsEmptyAndLoggedWhenTheSourceFails) {
    // Checks the working case first, so the empty result below can be put down to the failing
    // source.
    EXPECT_EQ(GenerateDefaultPasswordOrEmpty().size(), Settings::PassGen::Length.Get());
    QStringList log;
    SetDiagnosticSink([&log](const QString&, const QString& text) { log << text; });
    // This replaces the source for the whole program, not just for this test, so it has to be put
    // back below.
    PassGenProgramSource() = [](quint32&) { return false; };
    // The throwing variant adds nothing to the log. The single entry counted below comes from the
    // OrEmpty variant, which turns the exception into an empty string and a message.
    EXPECT_THROW(GenerateDefaultPassword(), EVexaError);
    EXPECT_TRUE(GenerateDefaultPasswordOrEmpty().isEmpty());
    PassGenProgramSource() = PassGenSystemRandom;
    // The sink refers to the local log, so it must be removed before the test returns. Both
    // restores stand ahead of the ASSERT, which would leave the function early on failure.
    SetDiagnosticSink({});
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.first().contains(QStringLiteral("random")));
}

TEST(PassGen, theDefaultPasswordFollowsTheSettings) {
    using namespace Settings;
    struct TCase {
        const char* Name;
        int Length;
        bool Exclude;
        QString Excluded;
        QString SpecChars;
        int ExpectedLength;
        QString Allowed;
    };
    // The first two rows share the same exclusion text and differ in the switch: off, all ten
    // digits are allowed; on, only 9 remains. The last two show the limits, 500 becoming 200 and
    // -3 becoming 1.
    const TCase cases[] = {
        {"digits only", 7, false, QStringLiteral("012345678"), {}, 7, PassGenDigits},
        {"exclusion on", 7, true, QStringLiteral("012345678"), {}, 7, QStringLiteral("9")},
        {"length held to 200", 500, false, {}, {}, 200, PassGenDigits},
        {"length held to 1", -3, false, {}, {}, 1, PassGenDigits},
    };
    for (const TCase& c : cases) {
        // Digits alone keep the allowed set small enough to check each character against it.
        PassGen::Upper = false;
        PassGen::Lower = false;
        PassGen::Numbers = true;
        PassGen::Special = false;
        PassGen::Length = c.Length;
        Passwords::Exclude = c.Exclude;
        Passwords::Excluded = c.Excluded;
        const QString password = GenerateDefaultPassword();
        EXPECT_EQ(password.size(), c.ExpectedLength) << c.Name;
        for (QChar ch : password)
            EXPECT_TRUE(c.Allowed.contains(ch)) << c.Name;
    }
    // Specials only, with an empty setting: the default set.
    PassGen::Numbers = false;
    PassGen::Special = true;
    PassGen::Length = 50;
    Passwords::Exclude = false;
    // An empty setting does not mean an empty pool here: the default specials step in, so 50
    // characters can still be drawn.
    Passwords::SpecChars = QString();
    for (QChar ch : GenerateDefaultPassword())
        EXPECT_TRUE(Passwords::DefaultSpecChars().contains(ch));
    // No fixture resets the settings for these tests, so each one changed above is put back by
    // hand; otherwise later tests would run with them.
    for (auto* s : {&PassGen::Upper, &PassGen::Lower, &PassGen::Numbers, &PassGen::Special, &Passwords::Exclude})
        s->Reset();
    PassGen::Length.Reset();
    Passwords::Excluded = Passwords::Excluded.Default();
    Passwords::SpecChars = Passwords::DefaultSpecChars();
}

} // namespace
