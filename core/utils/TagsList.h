#pragma once
// The caption mini-markup: item captions and short formatted values are
// strings in a small tag language (<b>, <i>, <u>, <s>, <font color>,
// <fb color>, <a href>, <m>, lists, "&lt;"/"&gt;"). TTagsList parses such a
// string into one TTag per visible character and writes the parsed form
// back as markup. Measuring and drawing belong to the user interface, which
// also supplies the style's link and highlight colours; the values here are
// plain defaults.

#include "core/utils/Colors.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Font style bits of a character.
enum TTagFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TTagFontStyles = std::uint8_t;

// "No colour" in the blue-green-red colour values of the markup.
inline constexpr int TagsClNone = clNone;

// A tag's link target: its number in the link table of the tag's list
// (TTagsList::TagURL answers the text). Within one list a target has one
// number, so equal numbers are equal targets; 0 is no link.
struct TTagLink {
    std::uint32_t Index = 0;
    bool isEmpty() const { return Index == 0; }
    friend bool operator==(TTagLink, TTagLink) = default;
};

// One character's format. A long caption holds one per character, so the
// fields are kept small: 20 bytes a tag.
struct TTag {
    int Color = 0;
    int BgColor = TagsClNone;
    // 0 outside lists; list number * 65536 + item number, negative in a
    // bulleted list.
    int ListItemID = 0;
    TTagLink URL;
    // The character's width in pixels.
    std::int16_t CharSpace = 0;
    TTagFontStyles Style = 0;
    // Same style, colour and background as the character before it.
    bool Default = false;

    // Stores a measured width, held to the range CharSpace can take.
    void SetCharSpace(int Width) { CharSpace = std::int16_t(Width < -32768 ? -32768 : Width > 32767 ? 32767 : Width); }
};
static_assert(sizeof(TTag) == 20);

// One line of parsed text (the settings' tag lists already own the name TTags).
// The tags are stored by value, one block per line: a long caption is parsed
// without a heap object per character. A reference to a tag stays valid
// until tags are added to or moved out of its line.
class TTagsLine {
public:
    qsizetype Count() const { return qsizetype(FItems.size()); }
    TTag& Get(qsizetype Index) { return FItems.at(size_t(Index)); }
    const TTag& Get(qsizetype Index) const { return FItems.at(size_t(Index)); }
    TTag& Add();
    // Sum of CharSpace over the inclusive range; an index beyond the line
    // raises std::out_of_range.
    int Width(qsizetype StartPos, qsizetype EndPos) const;
    // Keeps the first Count tags (the layout cuts lines for an ellipsis).
    void Truncate(qsizetype Count);
    int FPosX = 0;

private:
    std::vector<TTag> FItems;
    friend class TTagsList;
};

class TTagsList {
public:
    TTagsList();

    qsizetype Count() const { return qsizetype(FLines.size()); }
    TTagsLine& Get(qsizetype Index) { return *FLines.at(size_t(Index)); }

    void SetDefaults(int DefColor, TTagFontStyles DefStyle);
    // Parses Value into FText, one tag per character, onto the last line.
    void SetTagText(const QString& Value);
    QString GetTagText() const { return TagsToText(0, FText.size()); }
    QString TagsToText(qsizetype Start, qsizetype Count) const;

    TTag& AddTag();
    TTag* PrevTag();

    // The link text of a tag of this list; empty without a link or for a
    // number this list did not give out.
    const QString& TagURL(const TTag& Tag) const;
    // Links the tag to URL; an empty text removes its link.
    void SetTagURL(TTag& Tag, const QString& URL) { Tag.URL = AddLink(URL); }
    // The number of URL in this list's link table (added when new; none for
    // an empty text). The table lives until SetDefaults starts afresh.
    TTagLink AddLink(const QString& URL);
    void NewLine();
    void SplitLine(qsizetype Start);
    // Splits the last line at each of the ascending tag indexes in one pass
    // (indexes at or past its end are ignored); the layout of a long
    // caption would otherwise move the rest of the line at every break.
    void SplitLineAt(const std::vector<qsizetype>& Starts);
    // Drops the lines from Index on (a line limit of the layout).
    void DeleteLinesFrom(qsizetype Index);

    const QString& Text() const { return FText; }

    int FDefColor = 0;
    TTagFontStyles FDefStyle = 0;
    int FLastColor = 0;
    int FLastBgColor = TagsClNone;
    TTagFontStyles FLastStyle = 0;
    int FPrevColor = 0;
    int FPosY = 0;
    int FLineHeight = 0;
    int FURLColor = 0xFF0000;
    int FMissedURLColor = 255;
    bool FUseSemibold = false;
    // Marked text: the user interface puts its highlight colours here.
    int FHighlightTextColor = 0;
    int FHighlightBgColor = 8449791;

private:
    TTagsLine& LastLine();

    QString FText;
    std::vector<std::unique_ptr<TTagsLine>> FLines;
    // Link texts of the tags of every line; number k is FLinkTexts[k - 1].
    std::vector<QString> FLinkTexts;
    QHash<QString, std::uint32_t> FLinkNumbers;
};

// Whether a link target names a file or folder that is not there. Network
// paths are never touched while painting: one watch shared by every caption
// checks them on threads of their own (answers forgotten after 30 s) and
// calls the change handler, with which the main window redraws its visible
// forms; until an answer is in, and off the user-interface thread, a
// network path counts as there.
class TTextLinks {
public:
    static bool Missing(const QString& FileName);
    static void SetOnChanged(std::function<void()> Handler);
};
bool TextLinkMissing(const QString& FileName);

QString TagTextToPlain(const QString& Text);
// Every CR or LF (a CR LF pair once) becomes "<br>".
QString LineBreaksToBR(const QString& Text);
QString NormalizeTagText(const QString& Source, bool BreaksToBR);
// (0.299 R + 0.587 G + 0.114 B) / 255 of a blue-green-red colour; system
// colours are resolved first and clNone reads as clWindow.
double ColorLuminance(int Color);
bool ColorsNear(int A, int B);
