/*
 * Converts mail text between the bytes of a named character set and QString, in both directions. A
 * name is reduced to a key and looked up in a fixed table, and the row found decides the route: a
 * nonzero code page goes through an iconv descriptor, a zero one through the row's own function
 * pointers, and an unknown name through the ANSI conversion. Descriptors live for a single call,
 * since iconv keeps shift state in them. The only state shared between calls is the pair of GBK
 * tables, built on first use and only read afterwards. Input that cannot be converted is replaced
 * character by character, so a conversion does not stop halfway.
 */
#include "core/utils/CharSets.h"

#include "core/platform/AnsiCodePage.h"

#include <QtEndian>

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// An iconv descriptor closed with its owner.
class TCharSetIconv {
public:
    // iconv_open reports an unknown converter by returning -1 cast to iconv_t, not a null pointer,
    // so Valid has to be asked before Cd is used.
    TCharSetIconv(const char* To, const char* From) : FCd(iconv_open(To, From)) {}
    ~TCharSetIconv() {
        if (Valid()) iconv_close(FCd);
    }
    // A copy would close the same descriptor a second time in its destructor.
    TCharSetIconv(const TCharSetIconv&) = delete;
    TCharSetIconv& operator=(const TCharSetIconv&) = delete;
    bool Valid() const { return FCd != iconv_t(-1); }
    iconv_t Cd() const { return FCd; }

private:
    iconv_t FCd;
};

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
// The byte order is spelled out because plain "UTF-16" makes iconv write a byte order mark first.
// With the explicit name, the units can go straight into and out of QChar memory.
const char* const HostUTF16 = "UTF-16LE";
#else
const char* const HostUTF16 = "UTF-16BE";
#endif

// --- GBK: the GBK areas of glibc's mapping, read once into two tables ------

struct TGbkTables {
    // Both tables have 0x10000 entries, so any two-byte cell or any character up to U+FFFF is a
    // valid index without a further range check.
    std::vector<char16_t> ToU;   // (lead << 8 | trail) -> character, 0 for none
    std::vector<quint16> FromU;  // character -> (lead << 8 | trail), 0 for none
};

// Decides which two-byte cells are taken from iconv. Leads 0xA1 to 0xA7 with a trail below 0xA1
// belong to none of the areas, so 0xA140 is refused while 0x8140 and 0xA840 pass. Trail 0x7F is
// refused for every lead.
bool GbkCellInAreas(int Lead, int Trail) {
    if (Lead >= 0xA1 && Lead <= 0xFE && Trail >= 0xA1 && Trail <= 0xFE) return true; // GB2312 and CP936 cells
    const bool TrailLow = (Trail >= 0x40 && Trail <= 0x7E);
    if (Lead >= 0x81 && Lead <= 0xA0 && (TrailLow || (Trail >= 0x80 && Trail <= 0xFE))) return true; // GBK/3
    if (Lead >= 0xA8 && Lead <= 0xFE && (TrailLow || (Trail >= 0x80 && Trail <= 0xA0))) return true; // GBK/4
    return false;
}

// Builds both directions once. Initialisation of a local static is serialised by the language, so
// threads arriving together wait for one build and then read without a lock. If iconv has no GBK
// converter, only the twelve cells set by hand below are filled, and other two-byte characters
// count as unmapped.
const TGbkTables& GbkTables() {
    static const TGbkTables Tables = [] {
        TGbkTables T;
        T.ToU.assign(0x10000, 0);
        T.FromU.assign(0x10000, 0);
        TCharSetIconv Cv(HostUTF16, "GBK");
        if (Cv.Valid()) {
            for (int Lead = 0x81; Lead <= 0xFE; ++Lead)
                for (int Trail = 0x40; Trail <= 0xFE; ++Trail) {
                    if (!GbkCellInAreas(Lead, Trail)) continue;
                    char In[2] = {char(Lead), char(Trail)};
                    char16_t Out[4] = {};
                    char* InP = In;
                    size_t InLeft = 2;
                    char* OutP = reinterpret_cast<char*>(Out);
                    size_t OutLeft = sizeof Out;
                    // A cell counts only if both input bytes were used and exactly one UTF-16 unit
                    // came out: Out has 8 bytes, so 6 must remain. A table entry has no place for
                    // a surrogate pair or a sequence of two characters.
                    if (iconv(Cv.Cd(), &InP, &InLeft, &OutP, &OutLeft) == size_t(-1) || InLeft != 0 ||
                        OutLeft != sizeof Out - 2) {
                        // Puts the descriptor back in its initial state, so that a failed cell
                        // cannot influence the next one.
                        iconv(Cv.Cd(), nullptr, nullptr, nullptr, nullptr);
                        continue;
                    }
                    T.ToU[size_t(Lead << 8 | Trail)] = Out[0];
                }
        }
        // These assignments come after the iconv loop so that they replace its answers, and before
        // the reverse pass so that encoding follows them too. The loop sets 0xA2A1 to 0xA2AA to
        // U+2170 to U+2179.
        T.ToU[0xA1A4] = 0x00B7;
        T.ToU[0xA1AA] = 0x2014;
        for (int i = 0; i < 10; ++i) T.ToU[size_t(0xA2A1 + i)] = char16_t(0x2170 + i);
        // Reverse: the GB2312 area wins over the extension areas.
        for (int Pass = 0; Pass < 2; ++Pass)
            for (int Cell = 0x8140; Cell <= 0xFEFE; ++Cell) {
                const char16_t U = T.ToU[size_t(Cell)];
                if (!U) continue;
                const bool Gb2312 = (Cell >> 8) >= 0xA1 && (Cell & 0xFF) >= 0xA1;
                // Pass 0 takes only cells with both bytes from 0xA1 up, pass 1 only the rest.
                if (Gb2312 != (Pass == 0)) continue;
                // The first cell stored stays. Where several cells hold the same character, all of
                // them decode to it, but it encodes to the lowest GB2312 cell, or to the lowest
                // extension cell if GB2312 has none.
                if (!T.FromU[U]) T.FromU[U] = quint16(Cell);
            }
        return T;
    }();
    return Tables;
}

// The pointer stays valid because the tables are never resized after they are built. Keeping it
// spares each decoded character the call to GbkTables.
const char16_t* GbkToUTable() {
    static const char16_t* const Table = GbkTables().ToU.data();
    return Table;
}

// Decodes one character without using the state argument. A byte that can never be a lead gives -1
// at once, while a good lead at the end of the data gives -2.
int GbkToUnicode(unsigned&, char32_t& Char, const unsigned char* Bytes, int Available) {
    if (Available < 1) return -2;
    const unsigned char B = Bytes[0];
    if (B < 0x80) {
        Char = B;
        return 1;
    }
    if (B == 0x80 || B == 0xFF) return -1;
    if (Available < 2) return -2;
    // The trail byte needs no check of its own: a trail outside the GBK areas lands on a zero
    // entry and gives -1. Bytes 0xC4 0xE3 read entry 0xC4E3, which is U+4F60.
    const char16_t U = GbkToUTable()[size_t(B << 8 | Bytes[1])];
    if (!U) return -1;
    Char = U;
    return 2;
}

int GbkFromUnicode(unsigned&, unsigned char* Out, char32_t Char, int Room) {
    if (Char < 0x80) {
        if (Room < 1) return -2;
        Out[0] = (unsigned char)Char;
        return 1;
    }
    // Keeps the index inside FromU. Characters beyond U+FFFF have no cell in these tables.
    if (Char > 0xFFFF) return -1;
    const quint16 Cell = GbkTables().FromU[Char];
    // The mapping is tested before the room, so an unmapped character gives -1 however small the
    // buffer is.
    if (!Cell) return -1;
    if (Room < 2) return -2;
    Out[0] = (unsigned char)(Cell >> 8);
    Out[1] = (unsigned char)(Cell & 0xFF);
    return 2;
}

// --- TIS-620 ------------------------------------------------------------------

int TisToUnicode(unsigned&, char32_t& Char, const unsigned char* Bytes, int Available) {
    if (Available < 1) return -2;
    const unsigned char B = Bytes[0];
    // The Thai block lies at a fixed distance from the byte values: 0xA1 + 0x0D60 = 0x0E01 and
    // 0xFB + 0x0D60 = 0x0E5B. Bytes 0x80 to 0xA0, 0xDB to 0xDE and 0xFC to 0xFF are unassigned and
    // give -1.
    if (B < 0x80) Char = B;
    else if ((B >= 0xA1 && B <= 0xDA) || (B >= 0xDF && B <= 0xFB)) Char = char32_t(B) + 0x0D60;
    else return -1;
    return 1;
}

int TisFromUnicode(unsigned&, unsigned char* Out, char32_t Char, int Room) {
    unsigned char B;
    // The exact inverse of TisToUnicode, with the same two ranges moved by 0x0D60: U+0E3F gives
    // 0xDF.
    if (Char < 0x80) B = (unsigned char)Char;
    else if ((Char >= 0x0E01 && Char <= 0x0E3A) || (Char >= 0x0E3F && Char <= 0x0E5B)) B = (unsigned char)(Char - 0x0D60);
    else return -1;
    if (Room < 1) return -2;
    Out[0] = B;
    return 1;
}

// A row with code page 0 must supply both ToUnicode and FromUnicode, because they are called
// without a null test; Reset may stay null. A row with a code page needs a case in
// IconvOfCodePage, or its text falls back to the ANSI conversion. Adding a row means raising
// CharSetCount as well.
const TCharSet CharSetsTable[CharSetCount] = {
    {"Arabic (ISO-8859-6)", "ISO-8859-6", 28596, nullptr, nullptr, nullptr},
    {"Arabic (Windows-1256)", "Windows-1256", 1256, nullptr, nullptr, nullptr},
    {"Baltic (ISO-8859-4)", "ISO-8859-4", 28594, nullptr, nullptr, nullptr},
    {"Baltic (Windows-1257)", "Windows-1257", 1257, nullptr, nullptr, nullptr},
    {"Central European (ISO-8859-2)", "ISO-8859-2", 28592, nullptr, nullptr, nullptr},
    {"Central European (Windows-1250)", "Windows-1250", 1250, nullptr, nullptr, nullptr},
    {"Chinese Simplified (GB2312)", "GB2312", 936, nullptr, nullptr, nullptr},
    {"Chinese Simplified (GB18030)", "GB18030", 54936, nullptr, nullptr, nullptr},
    {"Chinese Simplified (GBK)", "GBK", 0, GbkToUnicode, GbkFromUnicode, nullptr},
    {"Chinese Traditional (Big5)", "Big5", 950, nullptr, nullptr, nullptr},
    {"Cyrillic (ISO-8859-5)", "ISO-8859-5", 28595, nullptr, nullptr, nullptr},
    {"Cyrillic (KOI8-R)", "KOI8-R", 20866, nullptr, nullptr, nullptr},
    {"Cyrillic (Windows-1251)", "Windows-1251", 1251, nullptr, nullptr, nullptr},
    {"Cyrillic/Ukranian (KOI8-U)", "KOI8-U", 21866, nullptr, nullptr, nullptr},
    {"Greek (ISO-8859-7)", "ISO-8859-7", 28597, nullptr, nullptr, nullptr},
    {"Greek (Windows-1253)", "Windows-1253", 1253, nullptr, nullptr, nullptr},
    {"Hebrew (Windows-1255)", "Windows-1255", 1255, nullptr, nullptr, nullptr},
    {"Japanese (ISO-2022-JP)", "ISO-2022-JP", 50220, nullptr, nullptr, nullptr},
    {"Korean (EUC-KR)", "EUC-KR", 51949, nullptr, nullptr, nullptr},
    {"Korean (UHC)", "ks_c_5601-1987", 949, nullptr, nullptr, nullptr},
    {"Thai (TIS-620)", "TIS-620", 0, TisToUnicode, TisFromUnicode, nullptr},
    {"Turkish (ISO-8859-9)", "ISO-8859-9", 28599, nullptr, nullptr, nullptr},
    {"Unicode (UTF-7)", "UTF-7", 65000, nullptr, nullptr, nullptr},
    {"Unicode (UTF-8)", "UTF-8", 65001, nullptr, nullptr, nullptr},
    {"Western (ISO-8859-1)", "ISO-8859-1", 28591, nullptr, nullptr, nullptr},
    {"Western (ISO-8859-15)", "ISO-8859-15", 28605, nullptr, nullptr, nullptr},
    {"Western (Windows-1252)", "Windows-1252", 1252, nullptr, nullptr, nullptr},
};

// The glibc converter standing in for each code page of the table.
const char* IconvOfCodePage(int CodePage) {
    switch (CodePage) {
    case 28591: return "ISO-8859-1";
    case 28592: return "ISO-8859-2";
    case 28594: return "ISO-8859-4";
    case 28595: return "ISO-8859-5";
    case 28596: return "ISO-8859-6";
    case 28597: return "ISO-8859-7";
    case 28599: return "ISO-8859-9";
    case 28605: return "ISO-8859-15";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 1253: return "CP1253";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    // CP936 covers more than GB2312, so mail labelled GB2312 that contains the wider characters
    // still decodes.
    case 936: return "CP936";
    case 54936: return "GB18030";
    case 950: return "BIG5";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 50220: return "ISO-2022-JP";
    case 51949: return "EUC-KR";
    // CP949 likewise extends the Korean standard set named in the table row.
    case 949: return "CP949";
    case 65000: return "UTF-7";
    case 65001: return "UTF-8";
    default: return nullptr;
    }
}

// Code pages that take neither a default character nor the used-default report.
bool CodePageRefusesDefault(int CodePage) {
    // For these four, EncodeCharSet clears the report and CanEncodeToCharSet answers true without
    // trying. The default character is still written where the converter has no mapping; only the
    // report is held back.
    return CodePage == 50220 || CodePage == 54936 || CodePage == 65000 || CodePage == 65001;
}

// Further encodings of spelling dictionaries, outside the mail table.
struct TDictionaryCharSet {
    const char* Name;
    const char* Iconv;
};
// Only KnownCharSetIconvName searches this list, after the main table. "TIS620-2533" needs an
// entry here because its key TIS6202533 differs from the table's TIS620.
const TDictionaryCharSet DictionaryCharSets[] = {
    {"US-ASCII", "ASCII"},         {"ISO-8859-3", "ISO-8859-3"},   {"ISO-8859-8", "ISO-8859-8"},
    {"ISO-8859-13", "ISO-8859-13"}, {"Windows-1254", "CP1254"},    {"Windows-1258", "CP1258"},
    {"Shift_JIS", "SHIFT_JIS"},    {"TIS620-2533", "TIS-620"},
};

// Bytes through iconv; false when the converter does not exist.
bool IconvDecode(const char* Name, const char* Data, qsizetype Len, QString& Out) {
    // UTF-8 takes Qt's own decoder and opens no descriptor.
    if (std::strcmp(Name, "UTF-8") == 0) {
        Out = QString::fromUtf8(Data, Len);
        return true;
    }
    TCharSetIconv Cv(HostUTF16, Name);
    if (!Cv.Valid()) return false;
    // A first guess in UTF-16 units; the loop enlarges it when iconv reports E2BIG.
    Out.resize(Len + 16);
    size_t Used = 0; // code units written
    char* InP = const_cast<char*>(Data);
    size_t InLeft = size_t(Len);
    while (true) {
        // Recomputed on each round because a resize may move the buffer. Used counts units while
        // iconv counts bytes, hence the factor 2 in the next line.
        char* OutP = reinterpret_cast<char*>(Out.data() + Used);
        size_t OutLeft = size_t(Out.size() - qsizetype(Used)) * 2;
        const size_t R = InLeft ? iconv(Cv.Cd(), &InP, &InLeft, &OutP, &OutLeft) : 0;
        Used = size_t(reinterpret_cast<QChar*>(OutP) - Out.data());
        if (R != size_t(-1)) break;
        // iconv has already moved InP past what it converted, so the next round goes on from there
        // with more room and nothing is converted twice.
        if (errno == E2BIG) {
            Out.resize(Out.size() * 2 + 16);
            continue;
        }
        // An invalid or cut-off sequence: one replacement character, then on.
        if (qsizetype(Used) >= Out.size()) Out.resize(Out.size() * 2 + 16);
        Out[qsizetype(Used++)] = QChar(0xFFFD);
        // Only one byte is skipped, so decoding can pick up again at the very next one. A lone
        // lead byte at the end of the data becomes one U+FFFD and ends the loop.
        ++InP;
        --InLeft;
        if (!InLeft) break;
    }
    // Converters that combine characters (Windows-1255) hold the last one back.
    while (true) {
        if (Out.size() - qsizetype(Used) < 8) Out.resize(Out.size() + 16);
        char* OutP = reinterpret_cast<char*>(Out.data() + Used);
        size_t OutLeft = size_t(Out.size() - qsizetype(Used)) * 2;
        // A null input asks iconv to hand out what it holds back. Without this call a Windows-1255
        // text ending in a Hebrew letter could lose that letter.
        const size_t R = iconv(Cv.Cd(), nullptr, nullptr, &OutP, &OutLeft);
        Used = size_t(reinterpret_cast<QChar*>(OutP) - Out.data());
        if (R != size_t(-1) || errno != E2BIG) break;
    }
    // Until here the size of Out is buffer space, not text length.
    Out.truncate(qsizetype(Used));
    return true;
}

// Text through iconv; characters it cannot convert become DefaultChar (with
// the shift state closed first). False when the converter does not exist.
bool IconvEncode(const char* Name, const QString& Text, char DefaultChar, bool& UsedDefault, QByteArray& Out) {
    UsedDefault = false;
    if (std::strcmp(Name, "UTF-8") == 0) {
        Out = Text.toUtf8();
        return true;
    }
    TCharSetIconv Cv(Name, HostUTF16);
    if (!Cv.Valid()) return false;
    Out.resize(Text.size() * 2 + 16);
    size_t Used = 0;
    // iconv takes a non-const pointer but does not write to its input, so the caller's string
    // stays as it was.
    char* InP = reinterpret_cast<char*>(const_cast<QChar*>(Text.constData()));
    size_t InLeft = size_t(Text.size()) * 2;
    // Converts what is left (or, with Flush, closes the shift state), growing
    // the output as needed; answers iconv's errno, 0 when done.
    auto Step = [&](bool Flush) {
        while (true) {
            // Keeps at least 16 bytes free, enough for an escape sequence or a multibyte
            // character, before each attempt.
            if (size_t(Out.size()) - Used < 16) Out.resize(Out.size() * 2 + 16);
            char* OutP = Out.data() + Used;
            size_t OutLeft = size_t(Out.size()) - Used;
            const size_t R = Flush ? iconv(Cv.Cd(), nullptr, nullptr, &OutP, &OutLeft)
                                   : iconv(Cv.Cd(), &InP, &InLeft, &OutP, &OutLeft);
            Used = size_t(OutP - Out.data());
            if (R != size_t(-1)) return 0;
            if (errno != E2BIG) return errno;
            Out.resize(Out.size() * 2 + 16);
        }
    };
    while (InLeft > 0) {
        // Zero means that all remaining input was converted. Otherwise InP now points at the
        // character that failed.
        if (Step(false) == 0) break;
        // A character without a mapping (or a lone surrogate): the shift state
        // closed, then the default character in its place.
        Step(true);
        // The flush above matters for sets with shift states: in ISO-2022-JP a "?" written in
        // double-byte mode would be read as half of a Japanese character.
        if (size_t(Out.size()) <= Used) Out.resize(Out.size() * 2 + 16);
        Out[qsizetype(Used++)] = DefaultChar;
        UsedDefault = true;
        const char16_t* U = reinterpret_cast<const char16_t*>(InP);
        // A surrogate pair is skipped as a whole, 4 bytes, so an emoji gives one default character
        // and not two. A lone surrogate skips 2 bytes.
        const size_t Skip = (InLeft >= 4 && QChar::isHighSurrogate(U[0]) && QChar::isLowSurrogate(U[1])) ? 4 : 2;
        InP += qMin(Skip, InLeft);
        InLeft -= qMin(Skip, InLeft);
    }
    // Ends the text in the initial shift state, which ISO-2022-JP and UTF-7 need for whatever
    // follows.
    Step(true);
    Out.truncate(qsizetype(Used));
    return true;
}

// Characters walked as code points.
template <typename F> bool ForEachCodePoint(const QString& Text, F&& Each) {
    const qsizetype N = Text.size();
    const QChar* P = Text.constData();
    for (qsizetype i = 0; i < N; ++i) {
        char32_t C = P[i].unicode();
        // Joins a pair into one call: D83D DE00 arrives as U+1F600. A lone surrogate is passed on
        // as it is and left for the callback to refuse. A callback answering false ends the walk.
        if (P[i].isHighSurrogate() && i + 1 < N && P[i + 1].isLowSurrogate()) {
            C = QChar::surrogateToUcs4(P[i], P[i + 1]);
            ++i;
        }
        if (!Each(C)) return false;
    }
    return true;
}

} // namespace

const TCharSet& CharSetRow(int Index) {
    return CharSetsTable[Index];
}

QString NormalizeCharSetName(const QString& Name) {
    QString R;
    R.reserve(Name.size());
    for (QChar C : Name) {
        const char16_t U = C.unicode();
        // Only ASCII is compared, independent of locale; other letters are dropped rather than
        // folded. A name without ASCII letters or digits gives an empty key, which the lookups
        // treat as unknown.
        if ((U >= '0' && U <= '9') || (U >= 'A' && U <= 'Z')) R += C;
        else if (U >= 'a' && U <= 'z') R += QChar(U - 32);
    }
    return R;
}

int FindCharSet(const QString& Name) {
    const QString Key = NormalizeCharSetName(Name);
    if (Key.isEmpty()) return -1;
    // The whole key must match: "utf8" finds UTF-8, but "latin1" finds nothing, as aliases are not
    // known here.
    for (int i = CharSetCount - 1; i >= 0; --i)
        if (NormalizeCharSetName(QLatin1String(CharSetsTable[i].Name)) == Key) return i;
    return -1;
}

QString DecodeCharSet(const QString& CharSet, const QByteArray& Bytes) {
    if (Bytes.isEmpty()) return QString();
    const int Row = FindCharSet(CharSet);
    if (Row < 0) return FromAnsi(Bytes);
    const TCharSet& CS = CharSetsTable[Row];
    if (CS.CodePage) {
        // Up to the first zero byte, as the code-page conversion reads it.
        qsizetype Len = Bytes.size();
        // This cut applies to code-page rows only: "AB", a zero byte and "CD" decode to "AB". The
        // GBK and TIS-620 loop below drops the zero and gives "ABCD".
        if (const void* Z = std::memchr(Bytes.constData(), 0, size_t(Len)))
            Len = static_cast<const char*>(Z) - Bytes.constData();
        QString Out;
        if (const char* Name = IconvOfCodePage(CS.CodePage); Name && IconvDecode(Name, Bytes.constData(), Len, Out))
            return Out;
        return FromAnsi(Bytes);
    }
    // Each byte gives at most one UTF-16 unit (a two-byte character at most two).
    QString Out(Bytes.size() + 1, Qt::Uninitialized);
    char16_t* W = reinterpret_cast<char16_t*>(Out.data());
    qsizetype Used = 0;
    const auto* P = reinterpret_cast<const unsigned char*>(Bytes.constData());
    const int N = int(Bytes.size());
    const TCharSetToUnicode ToUnicode = CS.ToUnicode;
    unsigned State = 0;
    int i = 0;
    while (i < N) {
        char32_t C = 0;
        const int R = ToUnicode(State, C, P + i, N - i);
        if (R > 0) {
            if (C > 0xFFFF) {
                W[Used++] = QChar::highSurrogate(C);
                W[Used++] = QChar::lowSurrogate(C);
            } else if (C) {
                W[Used++] = char16_t(C);
            }
            i += R;
        } else if (R < -2) {
            // Undoes the coding of bytes used without a character: -3 skips 1 byte, -4 skips 2.
            i += -R - 2;
        } else {
            // Always moves on by one byte, so the loop ends on any input. In GBK, 0x81 0x20 is no
            // character: the first byte gives "?", and the blank is then decoded normally.
            W[Used++] = P[i] < 0x80 ? char16_t(P[i]) : u'?';
            ++i;
        }
    }
    Out.truncate(Used);
    return Out;
}

QByteArray EncodeCharSet(const QString& CharSet, const QString& Text, char DefaultChar, bool& UsedDefault) {
    UsedDefault = false;
    if (Text.isEmpty()) return QByteArray();
    const int Row = FindCharSet(CharSet);
    if (Row < 0) return ToAnsi(Text);
    const TCharSet& CS = CharSetsTable[Row];
    if (CS.CodePage) {
        QByteArray Out;
        bool Used = false;
        if (const char* Name = IconvOfCodePage(CS.CodePage); Name && IconvEncode(Name, Text, DefaultChar, Used, Out)) {
            // The flag is copied only when iconv did the work, so the ANSI fallbacks report false.
            UsedDefault = Used && !CodePageRefusesDefault(CS.CodePage);
            return Out;
        }
        return ToAnsi(Text);
    }
    QByteArray Out;
    Out.reserve(Text.size());
    unsigned State = 0;
    unsigned char Buf[4];
    ForEachCodePoint(Text, [&](char32_t C) {
        // Four bytes of room exceed the two that the table's converters write, so a result of zero
        // or less here means a missing mapping.
        const int R = CS.FromUnicode(State, Buf, C, int(sizeof Buf));
        if (R > 0) {
            Out.append(reinterpret_cast<const char*>(Buf), R);
        } else {
            Out += DefaultChar;
            UsedDefault = true;
        }
        return true;
    });
    if (CS.Reset) {
        const int R = CS.Reset(State, Buf, int(sizeof Buf));
        if (R > 0) Out.append(reinterpret_cast<const char*>(Buf), R);
        else if (R == -1) {
            Out += DefaultChar;
            UsedDefault = true;
        }
    }
    return Out;
}

bool CanEncodeToCharSet(const QString& CharSet, const QString& Text) {
    const int Row = FindCharSet(CharSet);
    if (Row < 0) return false;
    const TCharSet& CS = CharSetsTable[Row];
    if (CS.CodePage) {
        if (CodePageRefusesDefault(CS.CodePage)) return true;
        bool Used = false;
        // A complete trial conversion whose bytes are thrown away. The flag decides, so a "?"
        // already in the text does not count as a replacement.
        EncodeCharSet(CharSet, Text, '?', Used);
        return !Used;
    }
    unsigned State = 0;
    unsigned char Buf[4];
    // Stops at the first character without a mapping. An empty text gives true.
    return ForEachCodePoint(Text, [&](char32_t C) { return CS.FromUnicode(State, Buf, C, int(sizeof Buf)) > 0; });
}

QString BytesToCharString(const QByteArray& Bytes) {
    return QString::fromLatin1(Bytes);
}

QByteArray CharStringToBytes(const QString& Text) {
    QByteArray Out(Text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char16_t U = Text[i].unicode();
        Out[i] = U > 255 ? '?' : char(U);
    }
    return Out;
}

QString DecodeCharSetString(const QString& CharSet, const QString& Text) {
    return DecodeCharSet(CharSet, CharStringToBytes(Text));
}

QString EncodeToCharSet(const QString& CharSet, const QString& Text) {
    bool Used = false;
    return BytesToCharString(EncodeCharSet(CharSet, Text, '?', Used));
}

QByteArray KnownCharSetIconvName(const QString& CharSet) {
    const int Row = FindCharSet(CharSet);
    if (Row >= 0) {
        const TCharSet& CS = CharSetsTable[Row];
        // GBK and TIS-620 have no code page but carry names that iconv knows, so the row's name
        // serves directly.
        return QByteArray(CS.CodePage ? IconvOfCodePage(CS.CodePage) : CS.Name);
    }
    const QString Key = NormalizeCharSetName(CharSet);
    if (Key.isEmpty()) return {};
    for (const TDictionaryCharSet& D : DictionaryCharSets)
        if (NormalizeCharSetName(QLatin1String(D.Name)) == Key) return QByteArray(D.Iconv);
    return {};
}

QString DecodeIconvCharSet(const QByteArray& IconvName, const QByteArray& Bytes) {
    QString Out;
    // Unlike DecodeCharSet, this passes all bytes on, zero bytes included.
    if (IconvName.isEmpty() || !IconvDecode(IconvName.constData(), Bytes.constData(), Bytes.size(), Out)) return FromAnsi(Bytes);
    return Out;
}

QByteArray EncodeIconvCharSet(const QByteArray& IconvName, const QString& Text, char DefaultChar, bool& UsedDefault) {
    QByteArray Out;
    if (IconvName.isEmpty() || !IconvEncode(IconvName.constData(), Text, DefaultChar, UsedDefault, Out)) {
        // With an empty name IconvEncode is not called and the flag would keep the caller's old
        // value.
        UsedDefault = false;
        return ToAnsi(Text);
    }
    return Out;
}
