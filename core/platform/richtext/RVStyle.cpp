/*
 * Keeps the text, paragraph and list styles that are referred to by index, turns a list style into
 * one line of text and back, and builds the marker text drawn for a list item. The FindOrAdd
 * methods look for an equal entry first and append only when there is none, so indexes already
 * handed out stay valid. ListStyleToText and ListStyleFromText share one set of key names and the
 * quoting helpers, so a change to one side needs the same change in the other. Marker text starts
 * from a level's format string, has its counters filled in and is then mapped from symbol font
 * codes to Unicode.
 */
#include "core/platform/richtext/RVStyle.h"

#include <QHash>
#include <QStringList>
#include <QRegularExpression>

// Style names and the Standard flag count too, so two fonts that look alike but are named
// differently remain separate entries. A property left out here would let FindTextStyle return a
// style that differs in it.
bool TFontInfo::IsEqual(const TFontInfo& O) const {
    return FontName == O.FontName && SizeHalfPoints == O.SizeHalfPoints && Style == O.Style &&
           UnderlineType == O.UnderlineType && UnderlineColor == O.UnderlineColor && Color == O.Color &&
           BackColor == O.BackColor && VShift == O.VShift && CharScale == O.CharScale &&
           CharSpacing == O.CharSpacing && Jump == O.Jump && Protection == O.Protection &&
           Charset == O.Charset && StyleName == O.StyleName && Standard == O.Standard &&
           StyleTemplateId == O.StyleTemplateId;
}

bool TParaInfo::IsEqual(const TParaInfo& O) const {
    return Alignment == O.Alignment && FirstIndent == O.FirstIndent && LeftIndent == O.LeftIndent &&
           RightIndent == O.RightIndent && SpaceBefore == O.SpaceBefore && SpaceAfter == O.SpaceAfter &&
           LineSpacing == O.LineSpacing && LineSpacingType == O.LineSpacingType &&
           Background == O.Background && Border == O.Border && BiDiMode == O.BiDiMode &&
           Options == O.Options && Protection == O.Protection && StyleName == O.StyleName &&
           Standard == O.Standard && StyleTemplateId == O.StyleTemplateId;
}

// Decides whether FormatString is a pattern with counter directives or fixed bullet text. The
// marker functions branch on this, so a new counting type has to be listed here to get its number.
bool TRVListLevel::IsNumbered() const {
    switch (ListType) {
    case rvlstDecimal: case rvlstLowerAlpha: case rvlstUpperAlpha: case rvlstLowerRoman:
    case rvlstUpperRoman: case rvlstImageListCounter:
        return true;
    default:
        return false;
    }
}

bool TRVListInfo::HasNumbering() const {
    for (const TRVListLevel& L : Levels)
        if (L.IsNumbered()) return true;
    return false;
}

// A list with no levels gives false here, not the true that the bare loop would return.
bool TRVListInfo::AllNumbered() const {
    if (Levels.empty()) return false;
    for (const TRVListLevel& L : Levels)
        if (!L.IsNumbered()) return false;
    return true;
}

// Id takes part, so two templates with the same content but different ids are unequal.
bool TRVStyleTemplate::operator==(const TRVStyleTemplate& O) const {
    return Id == O.Id && Name == O.Name && ParentId == O.ParentId && NextId == O.NextId && Kind == O.Kind &&
           TextStyle == O.TextStyle && ParaStyle == O.ParaStyle &&
           ValidTextProperties == O.ValidTextProperties && ValidParaProperties == O.ValidParaProperties &&
           ShortCut == O.ShortCut;
}

// Sets up two text styles and one paragraph style: index 0 is the plain default in both lists, and
// text style 1 is the blue underlined link.
TRVStyle::TRVStyle() {
    TextStyles.emplace_back();
    TextStyles[0].Standard = true;
    TFontInfo Link;
    Link.Jump = true;
    Link.Color = QColor(0, 0, 255);
    Link.Style = rvfsUnderline;
    Link.Standard = true;
    TextStyles.push_back(Link);
    ParaStyles.emplace_back();
    ParaStyles[0].Standard = true;
}

namespace {
// Tries the caller's preferred index first, so a style that occurs twice can resolve to the entry
// already in use. With equal entries at 2 and 5, Preferred = 5 returns 5, while -1 returns 2. An
// out-of-range Preferred is ignored, and -1 means nothing matched.
template <class T, class Eq>
int RVStyleFind(const std::vector<T>& List, const T& Info, int Preferred, Eq Equal) {
    if (Preferred >= 0 && Preferred < int(List.size()) && Equal(List[size_t(Preferred)], Info)) return Preferred;
    for (size_t i = 0; i < List.size(); ++i)
        if (Equal(List[i], Info)) return int(i);
    return -1;
}
} // namespace

int TRVStyle::FindTextStyle(const TFontInfo& Info, int Preferred) const {
    return RVStyleFind(TextStyles, Info, Preferred, [](const TFontInfo& A, const TFontInfo& B) { return A.IsEqual(B); });
}
int TRVStyle::FindParaStyle(const TParaInfo& Info, int Preferred) const {
    return RVStyleFind(ParaStyles, Info, Preferred, [](const TParaInfo& A, const TParaInfo& B) { return A.IsEqual(B); });
}
int TRVStyle::FindListStyle(const TRVListInfo& Info, int Preferred) const {
    return RVStyleFind(ListStyles, Info, Preferred, [](const TRVListInfo& A, const TRVListInfo& B) { return A == B; });
}
// Appending can move the vector's storage, so references to existing text styles must not be kept
// across this call; indexes can.
int TRVStyle::FindOrAddTextStyle(const TFontInfo& Info, int Preferred) {
    int No = FindTextStyle(Info, Preferred);
    if (No >= 0) return No;
    TextStyles.push_back(Info);
    return int(TextStyles.size()) - 1;
}
int TRVStyle::FindOrAddParaStyle(const TParaInfo& Info, int Preferred) {
    int No = FindParaStyle(Info, Preferred);
    if (No >= 0) return No;
    ParaStyles.push_back(Info);
    return int(ParaStyles.size()) - 1;
}
int TRVStyle::FindOrAddListStyle(const TRVListInfo& Info, int Preferred) {
    int No = FindListStyle(Info, Preferred);
    if (No >= 0) return No;
    ListStyles.push_back(Info);
    return int(ListStyles.size()) - 1;
}

// The pointer refers to the element inside StyleTemplates and is valid only until that list
// changes. With duplicate ids the first one wins.
const TRVStyleTemplate* TRVStyle::FindTemplate(int Id) const {
    for (const TRVStyleTemplate& T : StyleTemplates)
        if (T.Id == Id) return &T;
    return nullptr;
}
// The match is exact, including letter case.
const TRVStyleTemplate* TRVStyle::FindTemplateByName(const QString& Name) const {
    for (const TRVStyleTemplate& T : StyleTemplates)
        if (T.Name == Name) return &T;
    return nullptr;
}

// Lists compare position by position, so the same styles in another order are unequal.
bool TRVStyle::operator==(const TRVStyle& O) const {
    return TextStyles == O.TextStyles && ParaStyles == O.ParaStyles && ListStyles == O.ListStyles &&
           StyleTemplates == O.StyleTemplates;
}

// ---- [Bullets] text form ----------------------------------------------------

namespace {
// Quotes an item when RVStyleSplitComma would otherwise cut or trim it: on a comma, a quote, a
// space or a control character. An empty string is quoted as well, so it still shows up as an
// item. Inner quotes are doubled: A,"B becomes "A,""B".
QString RVStyleQuoteComma(const QString& S) {
    bool Quote = S.isEmpty();
    for (QChar C : S)
        if (C.unicode() <= ' ' || C == u',' || C == u'"') { Quote = true; break; }
    if (!Quote) return S;
    QString R = QStringLiteral("\"");
    for (QChar C : S) {
        if (C == u'"') R += u'"';
        R += C;
    }
    return R + u'"';
}

// Reverses RVStyleQuoteComma. Blanks before an item are skipped, unquoted items are trimmed, and a
// quoted item keeps its blanks. An empty place between two commas yields an empty item, but a
// trailing comma adds none.
QStringList RVStyleSplitComma(const QString& Text) {
    QStringList Out;
    qsizetype i = 0, n = Text.size();
    while (i < n) {
        while (i < n && Text[i].unicode() <= ' ') ++i;
        if (i >= n) break;
        QString Item;
        if (Text[i] == u'"') {
            ++i;
            while (i < n) {
                if (Text[i] == u'"') {
                    // A doubled quote stands for one literal quote; a single one ends the item,
                    // and anything after it up to the next comma is dropped.
                    if (i + 1 < n && Text[i + 1] == u'"') { Item += u'"'; i += 2; continue; }
                    ++i;
                    break;
                }
                Item += Text[i++];
            }
            while (i < n && Text[i] != u',') ++i;
        } else {
            while (i < n && Text[i] != u',') Item += Text[i++];
            Item = Item.trimmed();
        }
        Out << Item;
        if (i < n && Text[i] == u',') ++i;
    }
    return Out;
}

// Writes the colour with its alpha as an unsigned decimal, so opaque blue is 4278190335. That
// leaves -1 free to mean an invalid colour.
QString RVStyleColorText(const QColor& C) {
    return C.isValid() ? QString::number(C.rgba()) : QStringLiteral("-1");
}
QColor RVStyleColorFrom(const QString& S) {
    bool Ok = false;
    // Opaque colours exceed the range of a signed 32-bit int, hence the 64-bit parse. Negative,
    // oversized or unreadable values give an invalid colour.
    qlonglong V = S.toLongLong(&Ok);
    if (!Ok || V < 0 || V > 0xFFFFFFFFLL) return QColor();
    return QColor::fromRgba(QRgb(V));
}
} // namespace

// Produces comma-separated BLkey=value items, with level keys carrying an L and the level index,
// as in BLCount=1,BLL0Type=...
QString ListStyleToText(const TRVListInfo& List) {
    QStringList Lines;
    auto Key = [&Lines](const QString& K, const QString& V) {
        // Both values go into one arg call, so a %1 inside a font or style name is not taken for a
        // placeholder. The whole item is quoted, not just the value.
        Lines << RVStyleQuoteComma(QStringLiteral("BL%1=%2").arg(K, V));
    };
    Key(QStringLiteral("Name"), List.StyleName);
    Key(QStringLiteral("OneLevelPreview"), QString::number(int(List.OneLevelPreview)));
    Key(QStringLiteral("Count"), QString::number(List.Levels.size()));
    for (size_t i = 0; i < List.Levels.size(); ++i) {
        const TRVListLevel& L = List.Levels[i];
        const QString P = QStringLiteral("L%1").arg(i);
        Key(P + QStringLiteral("Type"), QString::number(L.ListType));
        // Hex of the UTF-8 bytes keeps commas, quotes and blanks of the format out of the item:
        // %0:s is stored as 25303a73.
        Key(P + QStringLiteral("Format"), QString::fromLatin1(L.FormatString.toUtf8().toHex()));
        Key(P + QStringLiteral("FontName"), L.FontName);
        Key(P + QStringLiteral("FontSize"), QString::number(L.FontSizeHalfPoints));
        Key(P + QStringLiteral("FontStyle"), QString::number(L.FontStyle));
        Key(P + QStringLiteral("FontColor"), RVStyleColorText(L.FontColor));
        Key(P + QStringLiteral("FontCharset"), QString::number(L.FontCharset));
        Key(P + QStringLiteral("MarkerIndent"), QString::number(L.MarkerIndent));
        Key(P + QStringLiteral("LeftIndent"), QString::number(L.LeftIndent));
        Key(P + QStringLiteral("FirstIndent"), QString::number(L.FirstIndent));
        Key(P + QStringLiteral("MarkerAlignment"), QString::number(L.MarkerAlignment));
        Key(P + QStringLiteral("StartFrom"), QString::number(L.StartFrom));
        Key(P + QStringLiteral("Options"), QString::number(L.Options));
        if (!L.Picture.isEmpty()) Key(P + QStringLiteral("Picture"), QString::fromLatin1(L.Picture.toHex()));
    }
    return Lines.join(u',');
}

// Needs a usable Count and falls back to defaults for other missing keys. Everything is read into
// a local list, so List is unchanged when false is returned.
bool ListStyleFromText(const QString& Text, TRVListInfo& List) {
    QHash<QString, QString> Values;
    for (const QString& Line : RVStyleSplitComma(Text)) {
        const qsizetype Eq = Line.indexOf(u'=');
        // The shortest accepted item has one key character after BL, which puts the equals sign at
        // index 3. Other items are skipped, and a repeated key keeps its last value.
        if (Eq < 3 || !Line.startsWith(QLatin1String("BL"))) continue;
        Values.insert(Line.mid(2, Eq - 2), Line.mid(Eq + 1));
    }
    bool Ok = false;
    const int Count = Values.value(QStringLiteral("Count")).toInt(&Ok);
    // Bounds the loop below as well. A missing or non-numeric Count fails here, and so does 0.
    if (!Ok || Count < 1 || Count > TRVListInfo::MaxLevels) return false;
    TRVListInfo R;
    R.StyleName = Values.value(QStringLiteral("Name"));
    R.OneLevelPreview = Values.value(QStringLiteral("OneLevelPreview")).toInt() != 0;
    for (int i = 0; i < Count; ++i) {
        const QString P = QStringLiteral("L%1").arg(i);
        // Def is the value of a freshly built level, so an absent or malformed number leaves that
        // level's default in place.
        auto Int = [&](const QString& K, int Def) {
            bool Good = false;
            const int V = Values.value(P + K).toInt(&Good);
            return Good ? V : Def;
        };
        TRVListLevel L;
        L.ListType = Int(QStringLiteral("Type"), L.ListType);
        // Testing for the key separates an absent format, which keeps the default, from one stored
        // as empty.
        if (Values.contains(P + QStringLiteral("Format")))
            L.FormatString = QString::fromUtf8(QByteArray::fromHex(Values.value(P + QStringLiteral("Format")).toLatin1()));
        if (Values.contains(P + QStringLiteral("FontName"))) L.FontName = Values.value(P + QStringLiteral("FontName"));
        L.FontSizeHalfPoints = Int(QStringLiteral("FontSize"), L.FontSizeHalfPoints);
        L.FontStyle = quint8(Int(QStringLiteral("FontStyle"), L.FontStyle));
        if (Values.contains(P + QStringLiteral("FontColor")))
            L.FontColor = RVStyleColorFrom(Values.value(P + QStringLiteral("FontColor")));
        L.FontCharset = Int(QStringLiteral("FontCharset"), L.FontCharset);
        L.MarkerIndent = Int(QStringLiteral("MarkerIndent"), L.MarkerIndent);
        L.LeftIndent = Int(QStringLiteral("LeftIndent"), L.LeftIndent);
        L.FirstIndent = Int(QStringLiteral("FirstIndent"), L.FirstIndent);
        L.MarkerAlignment = Int(QStringLiteral("MarkerAlignment"), L.MarkerAlignment);
        L.StartFrom = Int(QStringLiteral("StartFrom"), L.StartFrom);
        L.Options = Int(QStringLiteral("Options"), L.Options);
        if (Values.contains(P + QStringLiteral("Picture")))
            L.Picture = QByteArray::fromHex(Values.value(P + QStringLiteral("Picture")).toLatin1());
        R.Levels.push_back(L);
    }
    List = std::move(R);
    return true;
}

// ---- list markers as drawn -------------------------------------------------------------------

namespace {
// Maps a one-byte code of a symbol font to the Unicode character that shows a similar shape.
struct TRVSymbolGlyph {
    char16_t Code, Unicode;
};
// The glyphs list bullets use.
constexpr TRVSymbolGlyph RVStyleSymbolGlyphs[] = {
    {0x2D, 0x2212}, {0xA7, 0x2663}, {0xA8, 0x2666}, {0xA9, 0x2665}, {0xAA, 0x2660}, {0xAE, 0x2192},
    {0xB0, 0x00B0}, {0xB7, 0x2022}, {0xD7, 0x22C5}, {0xDE, 0x21D2}, {0xE0, 0x25CA},
};
constexpr TRVSymbolGlyph RVStyleWingdingsGlyphs[] = {
    {0x46, 0x261E}, {0x4A, 0x263A}, {0x6C, 0x25CF}, {0x6E, 0x25A0}, {0x6F, 0x25A1}, {0x71, 0x2751},
    {0x75, 0x25C6}, {0x76, 0x2756}, {0xA7, 0x25AA}, {0xA8, 0x25FB}, {0xD8, 0x27A2}, {0xFB, 0x2718},
    {0xFC, 0x2714}, {0xFE, 0x2612},
    // The bullets gallery's formats.
    {0x54, 0x2744}, {0x77, 0x2B25}, {0x7C, 0x273F}, {0xA4, 0x25C9}, {0xAD, 0x2736},
};
} // namespace

bool RVIsSymbolFont(const QString& FontName) {
    const QString N = FontName.trimmed();
    return N.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0 ||
           N.compare(QLatin1String("Wingdings"), Qt::CaseInsensitive) == 0;
}

// Text in other fonts comes back unchanged. In the two symbol fonts, characters without a table
// entry are kept as they were.
QString RVSymbolFontToUnicode(const QString& FontName, const QString& Text) {
    if (!RVIsSymbolFont(FontName)) return Text;
    const bool Symbol = FontName.trimmed().compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0;
    QString Out = Text;
    for (QChar& Ch : Out) {
        char16_t C = Ch.unicode();
        // Word writes symbol codes also in the private use area.
        if (C >= 0xF020 && C <= 0xF0FF) C = char16_t(C - 0xF000);
        // Only one-byte codes are looked up. 0xF0B7 was folded to 0xB7 above and becomes the
        // bullet 0x2022 in Symbol, while ordinary Unicode text passes through.
        if (C >= 0x100) continue;
        const auto Find = [C](const auto& Table) -> char16_t {
            for (const TRVSymbolGlyph& G : Table)
                if (G.Code == C) return G.Unicode;
            // Zero can mean not found because no table entry maps to it.
            return 0;
        };
        const char16_t U = Symbol ? Find(RVStyleSymbolGlyphs) : Find(RVStyleWingdingsGlyphs);
        if (U) Ch = QChar(U);
    }
    return Out;
}

// Values a format cannot express, such as 0 in letters or 4000 in Roman numerals, fall through to
// plain decimal, as do the remaining list types.
QString RVListCounterText(int ListType, int N) {
    switch (ListType) {
    case rvlstLowerAlpha:
    case rvlstUpperAlpha:
        if (N < 1) break;
        // Letters start again after 26: N = 28 gives (28 - 1) % 26 = 1, which is b.
        return QString(QChar(char16_t((ListType == rvlstLowerAlpha ? 'a' : 'A') + (N - 1) % 26)));
    case rvlstLowerRoman:
    case rvlstUpperRoman: {
        if (N < 1 || N > 3999) break;
        // Must stay in descending order with the subtractive pairs included, since the loop takes
        // the largest part that fits. 1994 becomes M, CM, XC, IV.
        static const struct { int Value; const char* Digits; } Parts[] = {
            {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"},
            {50, "L"}, {40, "XL"}, {10, "X"}, {9, "IX"}, {5, "V"}, {4, "IV"}, {1, "I"}};
        QString R;
        for (const auto& P : Parts)
            while (N >= P.Value) {
                R += QLatin1String(P.Digits);
                N -= P.Value;
            }
        return ListType == rvlstLowerRoman ? R.toLower() : R;
    }
    default: break;
    }
    return QString::number(N);
}

// Works from a single number, which fills every counter directive in the format whatever level it
// names. The overload below resolves levels separately.
QString RVListMarkerText(const TRVListLevel& Level, int N) {
    QString Marker = Level.FormatString;
    if (Level.IsNumbered()) Marker = RVListFormatMarker(Marker, RVListCounterText(Level.ListType, N));
    return RVSymbolFontToUnicode(Level.FontName, Marker);
}

// Counters holds the current number of each level, indexed from 0. For level 1 with format
// %0:s.%1:s, decimal levels and counters 2 and 3, the result is 2.3. A level outside the list
// gives an empty string.
QString RVListMarkerText(const TRVListInfo& List, int Level, const std::vector<int>& Counters) {
    if (Level < 0 || Level >= int(List.Levels.size())) return QString();
    const TRVListLevel& V = List.Levels[size_t(Level)];
    // Bullet text is used literally, so percent signs in it are not treated as directives.
    if (!V.IsNumbered()) return RVSymbolFontToUnicode(V.FontName, V.FormatString);
    // Group 1 is an escaped percent sign and group 2 a level number. Matching runs left to right,
    // so %%0:s yields the text %0:s and no counter.
    static const QRegularExpression Directive(QStringLiteral("%(?:(%)|(\\d+):s)"));
    QString Out;
    qsizetype Last = 0;
    for (auto It = Directive.globalMatch(V.FormatString); It.hasNext();) {
        const auto M = It.next();
        Out += QStringView(V.FormatString).mid(Last, M.capturedStart() - Last);
        if (M.hasCaptured(1)) {
            Out += u'%';
        } else {
            const int k = M.captured(2).toInt();
            // k <= Level also keeps the Levels index in range, as Level was checked on entry. A
            // directive for a deeper level, or one with no counter, adds nothing. The number is
            // written in level k's own type, not in that of the level being drawn.
            if (k <= Level && k < int(Counters.size()))
                Out += RVListCounterText(List.Levels[size_t(k)].ListType, Counters[size_t(k)]);
        }
        Last = M.capturedEnd();
    }
    Out += V.FormatString.mid(Last);
    return RVSymbolFontToUnicode(V.FontName, Out);
}

// Puts Counter in place of each numbered directive and turns %% into %, so %0:s) with iv gives
// iv). Inserted text is not scanned again.
QString RVListFormatMarker(const QString& Format, const QString& Counter) {
    static const QRegularExpression Directive(QStringLiteral("%(%|\\d+:s)"));
    QString Out;
    qsizetype Last = 0;
    for (auto It = Directive.globalMatch(Format); It.hasNext();) {
        const auto M = It.next();
        Out += QStringView(Format).mid(Last, M.capturedStart() - Last);
        Out += M.captured(1) == QLatin1String("%") ? QStringLiteral("%") : Counter;
        Last = M.capturedEnd();
    }
    return Out + Format.mid(Last);
}
