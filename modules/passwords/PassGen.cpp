/*
 * Builds random passwords from chosen character classes and draws each character without bias. A
 * call joins the classes, minus the excluded characters, into one pool and draws whole passwords
 * until one shows each class that kept a character, where the length allows it. Randomness comes
 * through a replaceable source of 32-bit words, and its failure is raised as EVexaError instead of
 * being covered up. The functions at the end feed the stored settings into the same path.
 */
#include "modules/passwords/PassGen.h"

#include "core/platform/VexaError.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/SettingsItems.h"

#include <QList>
#include <QSet>
#include <algorithm>
#include <openssl/rand.h>
#include <vector>

namespace {

using TPassGenPool = std::vector<char32_t>;

TPassGenPool PassGenCodePoints(const QString& Text) {
    TPassGenPool points;
    for (uint point : Text.toUcs4())
        points.push_back(char32_t(point));
    return points;
}

// The class's characters without any of Exclude (case-sensitive).
TPassGenPool PassGenReduced(const QString& Chars, const QSet<char32_t>& Exclude) {
    TPassGenPool reduced;
    for (char32_t point : PassGenCodePoints(Chars))
        if (!Exclude.contains(point)) reduced.push_back(point);
    return reduced;
}

} // namespace

bool PassGenSystemRandom(quint32& Value) {
    unsigned char bytes[4];
    if (RAND_bytes(bytes, int(sizeof bytes)) != 1) return false;
    // The casts come before the shifts because a byte of 128 or more, moved up 24 bits, does not
    // fit a signed int. Value is left alone on failure.
    Value = quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 | quint32(bytes[3]) << 24;
    return true;
}

TPassRandomSource& PassGenProgramSource() {
    // One object for the whole program: assigning to the returned reference changes the source for
    // later calls that name none.
    static TPassRandomSource source = PassGenSystemRandom;
    return source;
}

quint32 PassGenUniformIndex(quint32 N, const TPassRandomSource& Source) {
    if (N == 0) throw EVexaError(QStringLiteral("password generator: empty pool"));
    // 2^32 mod N, computed in 32 bits: (2^32 - N) mod N.
    const quint32 rest = quint32(0u - N) % N;
    // For N = 62, rest is 4 and limit is 4294967292, so the four highest words are drawn again.
    // For a power of two rest is 0 and limit is 2^32, which needs 64 bits.
    const quint64 limit = (quint64(1) << 32) - rest;
    for (;;) {
        quint32 draw = 0;
        if (!Source || !Source(draw))
            throw EVexaError(QStringLiteral("The random number source failed; no password was generated."));
        if (quint64(draw) < limit) return draw % N;
    }
}

QString GeneratePassword(bool Upper, bool Lower, bool Numbers, bool Special, int Length, const QString& SpecChars,
                         const QString& Exclude) {
    return GeneratePassword(Upper, Lower, Numbers, Special, Length, SpecChars, Exclude, PassGenProgramSource());
}

QString GeneratePassword(bool Upper, bool Lower, bool Numbers, bool Special, int Length, const QString& SpecChars,
                         const QString& Exclude, const TPassRandomSource& Source) {
    QSet<char32_t> exclude;
    for (uint point : Exclude.toUcs4())
        exclude.insert(char32_t(point));
    std::vector<TPassGenPool> classes;
    int chosen = 0;
    auto add = [&](bool use, const QString& chars) {
        if (!use) return;
        ++chosen;
        classes.push_back(PassGenReduced(chars, exclude));
    };
    add(Upper, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    add(Lower, QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
    add(Numbers, QStringLiteral("0123456789"));
    add(Special, SpecChars);
    // Duplicates stay: a character listed twice is drawn twice as often.
    TPassGenPool pool;
    for (const TPassGenPool& set : classes)
        pool.insert(pool.end(), set.begin(), set.end());
    // Leaves before any draw, since PassGenUniformIndex raises an error for N = 0.
    if (pool.empty()) return {};
    const int length = std::clamp(Length, PassGenMinLength, PassGenMaxLength);
    // A class emptied by Exclude still counts in chosen. Four classes with length 3 turn the check
    // off; otherwise the length has room for every class, so the loop below can succeed.
    const bool check = length >= chosen;
    // An incomplete password is thrown away whole. Patching in a missing class would favour some
    // passwords over others.
    for (;;) {
        std::vector<char32_t> password;
        password.reserve(size_t(length));
        for (int i = 0; i < length; ++i)
            password.push_back(pool[PassGenUniformIndex(quint32(pool.size()), Source)]);
        bool complete = true;
        if (check)
            for (const TPassGenPool& set : classes) {
                if (set.empty()) continue;
                const bool present = std::any_of(password.begin(), password.end(), [&set](char32_t point) {
                    return std::find(set.begin(), set.end(), point) != set.end();
                });
                if (!present) {
                    complete = false;
                    break;
                }
            }
        if (complete) return QString::fromUcs4(password.data(), qsizetype(password.size()));
    }
}

QString GenerateDefaultPassword() {
    using namespace Settings;
    QString special = Passwords::SpecChars.Get();
    if (special.isEmpty()) special = Passwords::DefaultSpecChars();
    return GeneratePassword(PassGen::Upper, PassGen::Lower, PassGen::Numbers, PassGen::Special, PassGen::Length, special,
                            Passwords::Exclude ? Passwords::Excluded.Get() : QString());
}

QString GenerateDefaultPasswordOrEmpty() {
    try {
        return GenerateDefaultPassword();
    } catch (const EVexaError& e) {
        // An empty pool also gives an empty text, but without this log line.
        LogDiagnosticLine(QStringLiteral("passwords"), QStringLiteral("password generator: %1").arg(e.Message()));
        return {};
    }
}
