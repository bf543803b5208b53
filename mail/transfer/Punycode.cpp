/*
 * Converts non-ASCII address labels to ASCII with the Punycode algorithm. PunycodeAddress cuts the
 * address at its separators and passes each piece to PunycodeLabel, which runs PunycodeEncode
 * twice: once to count the output and once to fill a buffer of that size. The encoder copies the
 * ASCII units first, then inserts the others in rising order of value, writing each as a
 * variable-length number whose digit thresholds PunyAdapt adjusts.
 */
#include "mail/transfer/Punycode.h"

#include <climits>

namespace {

constexpr unsigned PunyBase = 36, PunyTMin = 1, PunyTMax = 26, PunySkew = 38, PunyDamp = 700;
constexpr unsigned PunyInitialBias = 72, PunyInitialN = 0x80;
constexpr char PunyDelimiter = '-';
constexpr unsigned PunyMaxInt = UINT_MAX;

// The comparison adds 75 for letters: 0 gives 97, "a", and 26 gives 48, "0".
char PunyEncodeDigit(unsigned d, bool upper) {
    // 0..25 map to a..z or A..Z, 26..35 to 0..9.
    return char(d + 22 + 75 * (d < 26) - ((upper ? 1 : 0) << 5));
}

char PunyEncodeBasic(unsigned bcp, bool upper) {
    // Unsigned wrap-around makes this a range test: a value below 97 becomes huge and fails "<
    // 26".
    bcp -= (bcp - 97 < 26) << 5;
    return char(bcp + ((!upper && bcp - 65 < 26) << 5));
}

// Gives the bias for the next number. The first delta is damped much harder: 745 with 6 points
// becomes 1, and the bias 0.
unsigned PunyAdapt(unsigned delta, unsigned numpoints, bool firsttime) {
    delta = firsttime ? delta / PunyDamp : delta >> 1;
    delta += delta / numpoints;
    unsigned k = 0;
    for (; delta > ((PunyBase - PunyTMin) * PunyTMax) / 2; k += PunyBase) delta /= PunyBase - PunyTMin;
    return k + (PunyBase - PunyTMin + 1) * delta / (delta + PunySkew);
}

QByteArray PunycodeLabel(const QString& Label) {
    const auto* units = reinterpret_cast<const char16_t*>(Label.utf16());
    bool wide = false;
    for (QChar c : Label)
        if (c.unicode() > 127) wide = true;
    size_t length = 0;
    // An ASCII label must not reach the encoder, which would append a delimiter: "abc" would
    // become "abc-".
    if (!wide || PunycodeEncode(units, size_t(Label.size()), length, nullptr) != punycode_success)
        return Label.toLatin1();
    QByteArray out(qsizetype(length), '\0');
    size_t room = length;
    if (PunycodeEncode(units, size_t(Label.size()), room, out.data()) != punycode_success) return Label.toLatin1();
    out.truncate(qsizetype(room));
    return "xn--" + out;
}

} // namespace

int PunycodeEncode(const char16_t* Input, size_t Length, size_t& OutputLength, char* Output,
                   const unsigned char* CaseFlags) {
    const bool counting = Output == nullptr;
    const size_t maxOut = counting ? SIZE_MAX : OutputLength;
    size_t out = 0;
    auto put = [&](char c) -> bool {
        if (out >= maxOut) return false;
        if (!counting) Output[out] = c;
        ++out;
        return true;
    };
    for (size_t j = 0; j < Length; ++j) {
        if (Input[j] < 0x80) {
            const char c = CaseFlags ? PunyEncodeBasic(Input[j], CaseFlags[j] != 0) : char(Input[j]);
            if (!put(c)) return punycode_big_output;
        }
    }
    const unsigned b = unsigned(out);
    unsigned h = b;
    // The delimiter is written just when ASCII units precede it.
    if (b > 0 && !put(PunyDelimiter)) return punycode_big_output;
    unsigned n = PunyInitialN, delta = 0, bias = PunyInitialBias;
    while (h < Length) {
        unsigned m = PunyMaxInt;
        for (size_t j = 0; j < Length; ++j)
            if (Input[j] >= n && Input[j] < m) m = Input[j];
        // Tests by division, before the multiplication below could overflow.
        if (m - n > (PunyMaxInt - delta) / (h + 1)) return punycode_overflow;
        delta += (m - n) * (h + 1);
        n = m;
        for (size_t j = 0; j < Length; ++j) {
            if (Input[j] < n) {
                if (++delta == 0) return punycode_overflow;
            }
            if (Input[j] == n) {
                // Writes delta with the lowest digit first. In "bücher" the ü has delta 745,
                // giving the digits 10, 21 and 0, so "kva" and in all "bcher-kva".
                unsigned q = delta;
                for (unsigned k = PunyBase;; k += PunyBase) {
                    const unsigned t = k <= bias ? PunyTMin : k >= bias + PunyTMax ? PunyTMax : k - bias;
                    if (q < t) break;
                    if (!put(PunyEncodeDigit(t + (q - t) % (PunyBase - t), false))) return punycode_big_output;
                    q = (q - t) / (PunyBase - t);
                }
                // The loop ends with q below t, which is at most 26, so this last digit is a
                // letter and can carry the case flag.
                if (!put(PunyEncodeDigit(q, CaseFlags && CaseFlags[j]))) return punycode_big_output;
                bias = PunyAdapt(delta, h + 1, h == b);
                delta = 0;
                ++h;
            }
        }
        ++delta;
        ++n;
    }
    OutputLength = out;
    return punycode_success;
}

QByteArray PunycodeAddress(const QString& Address) {
    QByteArray out;
    QString label;
    for (QChar c : Address) {
        if (c == u'.' || c == u'@') {
            out += PunycodeLabel(label);
            out += char(c.unicode());
            label.clear();
        } else {
            label += c;
        }
    }
    // The last label has no separator after it, so it is converted here. Empty labels add nothing.
    out += PunycodeLabel(label);
    return out;
}
