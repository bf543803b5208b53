#pragma once
// The password generator: random passwords drawn from chosen character
// classes (capitals, small letters, digits, special characters). Pools,
// exclusions and class tests work on code points, so characters outside the
// Basic Multilingual Plane are drawn whole.

#include <QString>
#include <QtGlobal>
#include <functional>

// One uniformly random 32-bit word; false when the source failed.
using TPassRandomSource = std::function<bool(quint32& Value)>;

// The program's source: OpenSSL's RAND_bytes. There is no fallback.
bool PassGenSystemRandom(quint32& Value);
// The source the generator draws from unless given one: PassGenSystemRandom
// (tests put a failing one here).
TPassRandomSource& PassGenProgramSource();

// A uniform index below N (N > 0) from Source, without modulo bias: draws of
// 2^32 - (2^32 mod N) and above are rejected and drawn again. Raises
// EVexaError when the source fails.
quint32 PassGenUniformIndex(quint32 N, const TPassRandomSource& Source);

// Lengths the generator accepts; others are held to this range.
constexpr int PassGenMinLength = 1;
constexpr int PassGenMaxLength = 200;

// A password of Length characters from the chosen classes without the
// characters of Exclude. When Length is at least the number of chosen
// classes, every chosen class that kept a character is present. An empty
// pool gives an empty text. Raises EVexaError when the source fails.
QString GeneratePassword(bool Upper, bool Lower, bool Numbers, bool Special, int Length, const QString& SpecChars,
                         const QString& Exclude);
QString GeneratePassword(bool Upper, bool Lower, bool Numbers, bool Special, int Length, const QString& SpecChars,
                         const QString& Exclude, const TPassRandomSource& Source);

// GeneratePassword with the [PassGen] and [Passwords] settings.
QString GenerateDefaultPassword();
// The same for a new entry or the quick-add row: a failing random source is
// logged and gives an empty password (the user types one).
QString GenerateDefaultPasswordOrEmpty();
