#pragma once
// The style sheet of a rich-text document: numbered text styles, paragraph
// styles, list styles and named style templates. Documents refer to styles
// by number only, so a number never changes while a document is open; new
// formatting reuses an equal style or appends one. One TRVStyle belongs to
// one TRVDocument.

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QtGlobal>

#include <vector>

// Underline kinds, as written by the program's older pages.
enum TRVUnderlineType { rvutNormal = 0, rvutThick, rvutDouble, rvutDotted, rvutThickDotted,
                        rvutDashed, rvutThickDashed, rvutLongDashed, rvutThickLongDashed,
                        rvutDashDotted, rvutThickDashDotted, rvutDashDotDotted,
                        rvutThickDashDotDotted };

enum TRVFontStyle : quint8 { rvfsBold = 1, rvfsItalic = 2, rvfsUnderline = 4, rvfsStrikeOut = 8 };

// Properties a text style carries; equality of two styles ignores
// NextStyleNo (the style to type with after a paragraph end).
struct TFontInfo {
    QString FontName = QStringLiteral("Arial");
    int SizeHalfPoints = 20;        // 10 pt
    quint8 Style = 0;               // TRVFontStyle bits
    int UnderlineType = rvutNormal;
    QColor UnderlineColor;          // invalid: the text colour
    QColor Color = QColor(0, 0, 0);
    QColor BackColor;               // invalid: none
    int VShift = 0;                 // percent of the font size, + raises
    int CharScale = 100;            // horizontal scale, percent
    int CharSpacing = 0;            // extra spacing, twips
    bool Jump = false;              // a hyperlink style
    int Protection = 0;             // bit set
    int Charset = 1;                // DEFAULT_CHARSET; kept for Symbol fonts
    QString StyleName;
    bool Standard = false;          // kept by DeleteUnusedStyles
    int NextStyleNo = -1;
    int StyleTemplateId = -1;

    bool Bold() const { return Style & rvfsBold; }
    bool Italic() const { return Style & rvfsItalic; }
    bool Underline() const { return Style & rvfsUnderline; }
    bool StrikeOut() const { return Style & rvfsStrikeOut; }
    // Every property but NextStyleNo.
    bool IsEqual(const TFontInfo& Other) const;
    bool operator==(const TFontInfo& Other) const { return IsEqual(Other) && NextStyleNo == Other.NextStyleNo; }
};

enum TRVAlignment { rvaLeft = 0, rvaRight, rvaCenter, rvaJustify };
enum TRVLineSpacingType { rvlsPercent = 0, rvlsSpaceBetween, rvlsLineHeightAtLeast, rvlsLineHeightExact };
enum TRVBiDiMode { rvbdUnspecified = 0, rvbdLeftToRight, rvbdRightToLeft };

struct TRVBorder {
    int Style = 0;                  // 0 none, 1 single, 2 double, …
    int Width = 1;
    QColor Color = QColor(0, 0, 0);
    int VisibleSides = 15;          // left 1, top 2, right 4, bottom 8
    int Padding = 0;
    bool operator==(const TRVBorder& O) const = default;
};

struct TParaInfo {
    int Alignment = rvaLeft;
    int FirstIndent = 0;            // pixels at 96 dpi
    int LeftIndent = 0;
    int RightIndent = 0;
    int SpaceBefore = 0;
    int SpaceAfter = 0;
    int LineSpacing = 100;
    int LineSpacingType = rvlsPercent;
    QColor Background;              // invalid: none
    TRVBorder Border;
    int BiDiMode = rvbdUnspecified;
    int Options = 0;                // keep together, keep with next, no wrap, …
    int Protection = 0;
    QString StyleName;
    bool Standard = false;
    int NextParaNo = -1;
    int StyleTemplateId = -1;

    bool IsEqual(const TParaInfo& Other) const;
    bool operator==(const TParaInfo& Other) const { return IsEqual(Other) && NextParaNo == Other.NextParaNo; }
};

enum TRVListType { rvlstBullet = 0, rvlstPicture, rvlstImageList, rvlstDecimal, rvlstLowerAlpha,
                   rvlstUpperAlpha, rvlstLowerRoman, rvlstUpperRoman, rvlstImageListCounter,
                   rvlstUnicodeBullet };

struct TRVListLevel {
    int ListType = rvlstBullet;
    QString FormatString = QString(QChar(0x2022)); // "%0:s." for numbered levels
    QString FontName = QStringLiteral("Arial");
    int FontSizeHalfPoints = 20;
    quint8 FontStyle = 0;
    QColor FontColor = QColor(0, 0, 0);
    int FontCharset = 1;
    int MarkerIndent = 0;
    int LeftIndent = 24;
    int FirstIndent = 0;
    int MarkerAlignment = 0;
    int StartFrom = 1;
    int Options = 0;
    QByteArray Picture;             // PNG bytes of a picture bullet

    bool IsNumbered() const;
    bool operator==(const TRVListLevel& O) const = default;
};

struct TRVListInfo {
    QString StyleName;
    bool Standard = false;
    bool OneLevelPreview = false;
    int ListId = 0;
    std::vector<TRVListLevel> Levels; // at most MaxLevels

    static constexpr int MaxLevels = 9;
    bool HasNumbering() const;
    bool AllNumbered() const;
    bool operator==(const TRVListInfo& O) const = default;
};

// A named style: a partial text and paragraph style; only properties in the
// valid sets apply.
struct TRVStyleTemplate {
    int Id = 0;
    QString Name;
    int ParentId = -1;
    int NextId = -1;
    int Kind = 0;                   // 0 paragraph and text, 1 paragraph, 2 text
    TFontInfo TextStyle;
    TParaInfo ParaStyle;
    quint64 ValidTextProperties = 0;
    quint64 ValidParaProperties = 0;
    QString ShortCut;               // portable key sequence text
    bool operator==(const TRVStyleTemplate& O) const;
};

class TRVStyle {
public:
    TRVStyle();

    std::vector<TFontInfo> TextStyles;
    std::vector<TParaInfo> ParaStyles;
    std::vector<TRVListInfo> ListStyles;
    std::vector<TRVStyleTemplate> StyleTemplates;

    // The first style equal to Info (NextStyleNo not compared), looking at
    // Preferred first; -1 when none.
    int FindTextStyle(const TFontInfo& Info, int Preferred = -1) const;
    int FindParaStyle(const TParaInfo& Info, int Preferred = -1) const;
    int FindListStyle(const TRVListInfo& Info, int Preferred = -1) const;
    // The found style, or Info appended as a new one.
    int FindOrAddTextStyle(const TFontInfo& Info, int Preferred = -1);
    int FindOrAddParaStyle(const TParaInfo& Info, int Preferred = -1);
    int FindOrAddListStyle(const TRVListInfo& Info, int Preferred = -1);

    // Style numbers usable in a document: always at least style 0.
    int ValidTextNo(int No) const { return No >= 0 && No < int(TextStyles.size()) ? No : 0; }
    // The style a writer puts out for an item: search marks and other
    // temporary looks ("MS_" styles) are written as the style they mark.
    int WrittenTextNo(int No) const {
        No = ValidTextNo(No);
        const TFontInfo& F = TextStyles[size_t(No)];
        if (F.StyleName.startsWith(QLatin1String("MS_")))
            return F.NextStyleNo >= 0 && F.NextStyleNo != No ? ValidTextNo(F.NextStyleNo) : 0;
        return No;
    }
    int ValidParaNo(int No) const { return No >= 0 && No < int(ParaStyles.size()) ? No : 0; }
    bool IsValidListNo(int No) const { return No >= 0 && No < int(ListStyles.size()); }

    const TRVStyleTemplate* FindTemplate(int Id) const;
    const TRVStyleTemplate* FindTemplateByName(const QString& Name) const;

    bool operator==(const TRVStyle& O) const;
};

// A list style as the [Bullets] settings keep it: the lines it writes under
// section "BulletList" with keys "BL%s", as one comma string.
QString ListStyleToText(const TRVListInfo& List);
// False (List unchanged) when the text holds no usable list style.
bool ListStyleFromText(const QString& Text, TRVListInfo& List);

// Text of a glyph code of the Windows symbol fonts ("Symbol", "Wingdings") as the Unicode
// character that looks like it, for display; codes also come as U+F020..U+F0FF. Other fonts
// and codes without a counterpart come back unchanged. The stored text keeps the code.
QString RVSymbolFontToUnicode(const QString& FontName, const QString& Text);
bool RVIsSymbolFont(const QString& FontName);
// The counter N as a list level of the given kind writes it (decimal outside roman's 1..3999).
QString RVListCounterText(int ListType, int N);
// The marker of a list level as drawn: counter in place of "%d:s", symbol codes as Unicode.
QString RVListMarkerText(const TRVListLevel& Level, int N);
// The marker of level Level of a list, each "%k:s" showing the counter of level k
// (Counters[k], in that level's kind; empty for deeper levels), "%%" a percent sign.
QString RVListMarkerText(const TRVListInfo& List, int Level, const std::vector<int>& Counters);
// A numbered level's format with every "%k:s" replaced by Counter and "%%" by a percent sign.
QString RVListFormatMarker(const QString& Format, const QString& Counter);
