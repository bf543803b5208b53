#include "core/utils/CharSets.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace {

// The mail character sets: the name as it is written and its iconv name.
struct TCharSetRow {
    const char* Name;
    const char* Iconv;
};
const TCharSetRow CharSetsTable[] = {
    {"US-ASCII", "ASCII"},         {"UTF-8", "UTF-8"},           {"ISO-8859-1", "ISO-8859-1"},
    {"ISO-8859-2", "ISO-8859-2"},  {"ISO-8859-3", "ISO-8859-3"}, {"ISO-8859-4", "ISO-8859-4"},
    {"ISO-8859-5", "ISO-8859-5"},  {"ISO-8859-6", "ISO-8859-6"}, {"ISO-8859-7", "ISO-8859-7"},
    {"ISO-8859-8", "ISO-8859-8"},  {"ISO-8859-9", "ISO-8859-9"}, {"ISO-8859-13", "ISO-8859-13"},
    {"ISO-8859-15", "ISO-8859-15"}, {"Windows-1250", "CP1250"},  {"Windows-1251", "CP1251"},
    {"Windows-1252", "CP1252"},    {"Windows-1253", "CP1253"},   {"Windows-1254", "CP1254"},
    {"Windows-1255", "CP1255"},    {"Windows-1256", "CP1256"},   {"Windows-1257", "CP1257"},
    {"Windows-1258", "CP1258"},    {"KOI8-R", "KOI8-R"},         {"KOI8-U", "KOI8-U"},
    {"Big5", "BIG5"},              {"GB2312", "GB2312"},         {"Shift_JIS", "SHIFT_JIS"},
};

// An iconv descriptor closed with its owner.
class TCharSetIconv {
public:
    TCharSetIconv(const char* To, const char* From) : FCd(iconv_open(To, From)) {}
    ~TCharSetIconv() {
        if (Valid()) iconv_close(FCd);
    }
    TCharSetIconv(const TCharSetIconv&) = delete;
    TCharSetIconv& operator=(const TCharSetIconv&) = delete;
    bool Valid() const { return FCd != iconv_t(-1); }
    iconv_t Cd() const { return FCd; }

private:
    iconv_t FCd;
};

} // namespace

QString ReduceCharSetName(const QString& CharSet) {
    QString R;
    R.reserve(CharSet.size());
    for (QChar C : CharSet) {
        const ushort U = C.unicode();
        if ((U >= '0' && U <= '9') || (U >= 'A' && U <= 'Z')) R += C;
        else if (U >= 'a' && U <= 'z') R += QChar(U - 32);
    }
    return R;
}

QByteArray KnownCharSetIconvName(const QString& CharSet) {
    const QString Key = ReduceCharSetName(CharSet);
    if (Key.isEmpty()) return {};
    for (const TCharSetRow& Row : CharSetsTable)
        if (ReduceCharSetName(QString::fromLatin1(Row.Name)) == Key) return QByteArray(Row.Iconv);
    return {};
}

QByteArray EncodeToCharSet(const QString& CharSet, const QString& Text, char Replacement, bool& ReplacementUsed) {
    ReplacementUsed = false;
    const QByteArray Name = KnownCharSetIconvName(CharSet);
    if (Name.isEmpty() || Name == "UTF-8") return Text.toUtf8();
    TCharSetIconv Cv(Name.constData(), "UTF-32LE");
    if (!Cv.Valid()) return Text.toUtf8();
    QByteArray Out;
    Out.reserve(Text.size());
    char Buf[16];
    // One character at a time, so each unmappable one becomes exactly one replacement.
    const QList<uint> Codes = Text.toUcs4();
    for (uint Code : Codes) {
        char In[4] = {char(Code & 0xFF), char((Code >> 8) & 0xFF), char((Code >> 16) & 0xFF), char(Code >> 24)};
        char* InP = In;
        size_t InLeft = 4;
        char* OutP = Buf;
        size_t OutLeft = sizeof Buf;
        if (iconv(Cv.Cd(), &InP, &InLeft, &OutP, &OutLeft) == size_t(-1) || InLeft != 0) {
            iconv(Cv.Cd(), nullptr, nullptr, nullptr, nullptr);
            Out += Replacement;
            ReplacementUsed = true;
        } else {
            Out.append(Buf, int(OutP - Buf));
        }
    }
    return Out;
}

QString DecodeCharSetString(const QString& CharSet, const QByteArray& Text) {
    const QByteArray Name = KnownCharSetIconvName(CharSet);
    if (Name.isEmpty() || Name == "UTF-8") return QString::fromUtf8(Text);
    TCharSetIconv Cv("UTF-16LE", Name.constData());
    if (!Cv.Valid()) return QString::fromUtf8(Text);
    QString Out;
    Out.reserve(Text.size());
    std::vector<char> Buf(size_t(Text.size()) * 4 + 16);
    char* InP = const_cast<char*>(Text.constData());
    size_t InLeft = size_t(Text.size());
    while (InLeft > 0) {
        char* OutP = Buf.data();
        size_t OutLeft = Buf.size();
        const size_t R = iconv(Cv.Cd(), &InP, &InLeft, &OutP, &OutLeft);
        Out += QString::fromUtf16(reinterpret_cast<const char16_t*>(Buf.data()), qsizetype((OutP - Buf.data()) / 2));
        if (R == size_t(-1) && InLeft > 0) {
            if (errno == E2BIG) continue;
            // A byte the set does not define: one replacement character, then on.
            Out += QChar(0xFFFD);
            ++InP;
            --InLeft;
            iconv(Cv.Cd(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    return Out;
}
