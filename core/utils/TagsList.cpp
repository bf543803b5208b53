/*
 * Turns text with simple markup into plain text plus one format tag per character, and turns such
 * tags back into markup. SetTagText parses into the last line of a list, after which SplitLine or
 * SplitLineAt can break that line up; TagsToText pairs the plain text with the first line by
 * index, so it needs the tags still unsplit. Link targets are kept once in a table, and tags hold
 * just their number. Links to files get a different colour when the target is missing, which is
 * found out directly for local paths and through a watcher for network paths. The remaining
 * functions are small text and colour helpers built on this.
 */
#include "core/utils/TagsList.h"

#include "core/utils/Colors.h"
#include "core/utils/LinkPaths.h"
#include "core/utils/LinkStates.h"
#include "core/utils/LinkWatch.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <stdexcept>

namespace {

struct TTagsListColorName {
    const char* Name;
    int Color;
};

// The colour identifiers a "font" or "fb" colour may name: the VGA colours,
// four more of the standard set and the system colours ("none" and
// "default" are no colour a text can take).
constexpr TTagsListColorName TagsListColorNames[] = {
    {"clBlack", clBlack},
    {"clMaroon", clMaroon},
    {"clGreen", clGreen},
    {"clOlive", clOlive},
    {"clNavy", clNavy},
    {"clPurple", clPurple},
    {"clTeal", clTeal},
    {"clGray", clGray},
    {"clSilver", clSilver},
    {"clRed", clRed},
    {"clLime", clLime},
    {"clYellow", clYellow},
    {"clBlue", clBlue},
    {"clFuchsia", clFuchsia},
    {"clAqua", clAqua},
    {"clLtGray", clLtGray},
    {"clDkGray", clDkGray},
    {"clWhite", clWhite},
    {"clMoneyGreen", clMoneyGreen},
    {"clSkyBlue", clSkyBlue},
    {"clCream", clCream},
    {"clMedGray", clMedGray},
    {"clScrollBar", clScrollBar},
    {"clBackground", clBackground},
    {"clActiveCaption", clActiveCaption},
    {"clInactiveCaption", clInactiveCaption},
    {"clMenu", clMenu},
    {"clWindow", clWindow},
    {"clWindowFrame", clWindowFrame},
    {"clMenuText", clMenuText},
    {"clWindowText", clWindowText},
    {"clCaptionText", clCaptionText},
    {"clActiveBorder", clActiveBorder},
    {"clInactiveBorder", clInactiveBorder},
    {"clAppWorkSpace", clAppWorkSpace},
    {"clHighlight", clHighlight},
    {"clHighlightText", clHighlightText},
    {"clBtnFace", clBtnFace},
    {"clBtnShadow", clBtnShadow},
    {"clGrayText", clGrayText},
    {"clBtnText", clBtnText},
    {"clInactiveCaptionText", clInactiveCaptionText},
    {"clBtnHighlight", clBtnHighlight},
    {"cl3DDkShadow", cl3DDkShadow},
    {"cl3DLight", cl3DLight},
    {"clInfoText", clInfoText},
    {"clInfoBk", clInfoBk},
    {"clHotLight", clHotLight},
    {"clGradientActiveCaption", clGradientActiveCaption},
    {"clGradientInactiveCaption", clGradientInactiveCaption},
    {"clMenuHighlight", clMenuHighlight},
    {"clMenuBar", clMenuBar},
};

// Colours here hold red in the lowest byte, while markup writes it first, so the outer bytes
// change places: 0xFF8000 becomes 0x0080FF. The same swap serves both directions, and anything
// above the low 24 bits is dropped.
int TagsListSwapRB(int Color) {
    const unsigned c = unsigned(Color);
    return int(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
}

// Accepts "#" with hexadecimal digits or a colour name without its "cl" prefix in any letter case,
// so "red" finds clRed. Color is left untouched when the value cannot be read, and the caller then
// keeps the whole tag as text.
bool TagsListReadColor(const QString& Value, int& Color) {
    if (Value.startsWith(u'#')) {
        bool ok = false;
        const qint64 n = Value.mid(1).toLongLong(&ok, 16);
        if (!ok || n == -1 || n > 0xFFFFFFFFLL) return false;
        Color = TagsListSwapRB(int(quint32(n)));
        return true;
    }
    const QString name = QStringLiteral("cl") + Value;
    for (const TTagsListColorName& c : TagsListColorNames)
        if (name.compare(QLatin1String(c.Name), Qt::CaseInsensitive) == 0) {
            Color = c.Color;
            return true;
        }
    return false;
}

bool TagsListIsBreak(QChar c) {
    return c == u'\r' || c == u'\n';
}

// The list number and kind of an item id, for "same list" comparisons.
int TagsListListOf(int ItemID) {
    // The list number sits above the low 16 bits. Negative ids are shifted as positive numbers
    // because a direct shift rounds downwards: -65538 (list 1, item 2) must give -1, not -2.
    return ItemID < 0 ? -((-ItemID) >> 16) : (ItemID >> 16);
}

// The last value is pure blue, since red is the lowest byte; it counts as a link colour whatever
// the two configured colours are.
bool TagsListIsLinkColor(const TTagsList& L, int Color) {
    return Color == L.FURLColor || Color == L.FMissedURLColor || Color == 0xFF0000;
}

// Pads to six lower-case digits, so red, held as 0x0000FF, is written as "#ff0000".
QString TagsListHexColor(int Color) {
    return QStringLiteral("#%1").arg(unsigned(TagsListSwapRB(Color)) & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
}

} // namespace

// The reference lasts until the line's tags next move in memory, for example when another Add
// makes the vector grow.
TTag& TTagsLine::Add() {
    return FItems.emplace_back();
}

// EndPos is included: 2 to 4 adds three tags. An EndPos below StartPos means an empty range and
// gives 0 before the bounds are checked, so it does not throw even on an empty line.
int TTagsLine::Width(qsizetype StartPos, qsizetype EndPos) const {
    if (EndPos < StartPos) return 0;
    if (StartPos < 0 || EndPos >= Count()) throw std::out_of_range("TTagsLine::Width");
    int width = 0;
    for (qsizetype i = StartPos; i <= EndPos; ++i) width += FItems[size_t(i)].CharSpace;
    return width;
}

void TTagsLine::Truncate(qsizetype Count) {
    if (Count >= 0 && Count < this->Count()) FItems.erase(FItems.begin() + Count, FItems.end());
}

TTagsList::TTagsList() = default;

void TTagsList::DeleteLinesFrom(qsizetype Index) {
    if (Index >= 0 && Index < Count()) FLines.resize(size_t(Index));
}

// Creates the first line on demand, so callers can rely on getting one even from an empty list.
TTagsLine& TTagsList::LastLine() {
    if (FLines.empty()) FLines.push_back(std::make_unique<TTagsLine>());
    return *FLines.back();
}

// The link table is emptied together with the lines, because the numbers held by the old tags
// would otherwise point at other targets once new links are added.
void TTagsList::SetDefaults(int DefColor, TTagFontStyles DefStyle) {
    FDefColor = DefColor;
    FDefStyle = DefStyle;
    FLines.clear();
    FLinkTexts.clear();
    FLinkNumbers.clear();
}

// Numbers start at 1 and 0 stands for no link. The same target gets the same number again, which
// lets TagsToText detect a change of link by comparing numbers instead of strings.
TTagLink TTagsList::AddLink(const QString& URL) {
    if (URL.isEmpty()) return {};
    auto it = FLinkNumbers.constFind(URL);
    if (it != FLinkNumbers.constEnd()) return {it.value()};
    FLinkTexts.push_back(URL);
    const auto number = std::uint32_t(FLinkTexts.size());
    FLinkNumbers.insert(URL, number);
    return {number};
}

// Gives an empty string for number 0 or one beyond the table; that string is static, so the
// returned reference stays valid.
const QString& TTagsList::TagURL(const TTag& Tag) const {
    static const QString none;
    const std::uint32_t k = Tag.URL.Index;
    return k > 0 && k <= FLinkTexts.size() ? FLinkTexts[k - 1] : none;
}

TTag& TTagsList::AddTag() {
    return LastLine().Add();
}

// The tag before the newest one. When the last line holds at most one tag, this is the final tag
// of the line before it; the search goes back no further, so an empty line there gives nullptr.
TTag* TTagsList::PrevTag() {
    if (FLines.empty()) return nullptr;
    TTagsLine& last = *FLines.back();
    if (last.Count() > 1) return &last.Get(last.Count() - 2);
    if (FLines.size() > 1) {
        TTagsLine& before = *FLines[FLines.size() - 2];
        if (before.Count() > 0) return &before.Get(before.Count() - 1);
    }
    return nullptr;
}

// Does nothing on an empty list, because LastLine creates the first line itself. From the second
// line on, SetTagText continues with the style and colours its previous call ended with.
void TTagsList::NewLine() {
    if (!FLines.empty()) FLines.push_back(std::make_unique<TTagsLine>());
}

// Tags from Start on move to a new last line: with five tags and Start 2, tags 0 and 1 stay and 2
// to 4 move. Nothing happens when Start is at or past the end, so the new line is not empty.
void TTagsList::SplitLine(qsizetype Start) {
    if (FLines.empty()) return;
    TTagsLine& last = *FLines.back();
    if (last.Count() <= Start) return;
    auto line = std::make_unique<TTagsLine>();
    line->FItems.assign(std::make_move_iterator(last.FItems.begin() + Start), std::make_move_iterator(last.FItems.end()));
    last.FItems.erase(last.FItems.begin() + Start, last.FItems.end());
    // Default marks a tag with the style and colours of the one before it, so the new line begins
    // with a copy of that neighbour. Start > 0 guarantees that there is a tag left to copy.
    if (line->FItems.front().Default && Start > 0) line->FItems.front() = last.FItems.back();
    FLines.push_back(std::move(line));
}

void TTagsList::SplitLineAt(const std::vector<qsizetype>& Starts) {
    if (FLines.empty() || Starts.empty()) return;
    std::unique_ptr<TTagsLine> whole = std::move(FLines.back());
    FLines.pop_back();
    const qsizetype count = whole->Count();
    qsizetype from = 0;
    auto take = [&](qsizetype to) {
        auto line = std::make_unique<TTagsLine>();
        line->FItems.assign(std::make_move_iterator(whole->FItems.begin() + from),
            std::make_move_iterator(whole->FItems.begin() + to));
        FLines.push_back(std::move(line));
        from = to;
    };
    for (const qsizetype at : Starts)
        if (at > from && at < count) take(at);
    // The remainder is stored unconditionally, so an empty line that was taken out comes back as
    // one empty line.
    take(count);
}

// Appends the tags of Value to the last line, while the plain text kept in FText is replaced.
// Character k of the new text therefore belongs to tag firstNew + k. On a list with one line the
// format starts from the defaults; with more lines it starts from where the previous call stopped.
void TTagsList::SetTagText(const QString& Value) {
    TTagFontStyles style;
    int color, bg;
    if (FLines.size() > 1) {
        style = FLastStyle;
        color = FLastColor;
        bg = FLastBgColor;
    } else {
        style = FDefStyle;
        color = FDefColor;
        bg = TagsClNone;
        FPrevColor = FDefColor;
    }
    // Link, list and highlight start afresh in each call, unlike style and colours.
    TTagLink link;
    int itemID = 0, listID = 0, itemBase = 0, counter = 0;
    // Whether any list item was opened: only then are bullets looked for.
    bool anyItem = false;
    bool highlight = false;
    TTagsLine& line = LastLine();
    auto& items = line.FItems;
    const qsizetype firstNew = line.Count();
    // What a new tag is compared with for Default: the tag before it (the
    // previous line's last one for the first of a line), or the defaults
    // for the first tag of all.
    TTagFontStyles prevStyle = FDefStyle;
    int prevColor = FDefColor, prevBg = TagsClNone;
    const TTag* before = nullptr;
    if (firstNew > 0)
        before = &items.back();
    else if (FLines.size() > 1 && FLines[FLines.size() - 2]->Count() > 0)
        before = &FLines[FLines.size() - 2]->FItems.back();
    // The values are copied rather than read through the pointer later, because reserving space
    // below may move the tags it points to.
    if (before) {
        prevStyle = before->Style;
        prevColor = before->Color;
        prevBg = before->BgColor;
    }
    // At most one character per character of Value: the plain text is
    // written in place and cut to its length at the end.
    FText.clear();
    FText.resize(Value.size());
    QChar* const out = FText.data();
    qsizetype outLen = 0;
    // One more than the characters, for the single tag that a text without any visible character
    // still gets. When the line already has tags, capacity at least doubles, so many small appends
    // do not reallocate every time.
    const size_t needed = size_t(firstNew + Value.size()) + 1;
    if (needed > items.capacity()) items.reserve(firstNew > 0 ? qMax(needed, 2 * items.capacity()) : needed);

    // One tag's content (between "<" and ">"): applies it and answers true
    // when it is a tag of the markup.
    auto apply = [&](const QString& content) -> bool {
        // Just one attribute is recognised: the name ends at the first blank, the attribute name
        // at the first "=", and the rest is the value. For font color="#FF0000" this gives font,
        // color and #FF0000.
        const qsizetype blank = content.indexOf(u' ');
        QString name = blank < 0 ? content : content.left(blank);
        QString attrName, value;
        if (blank >= 0) {
            const QString attrs = content.mid(blank + 1);
            const qsizetype eq = attrs.indexOf(u'=');
            if (eq >= 0) {
                attrName = attrs.left(eq).toLower();
                value = attrs.mid(eq + 1);
                // Inside quotes a doubled quote stands for one, so "a""b" reads as a"b, and
                // whatever follows the closing quote is ignored. Without a closing quote the value
                // stays as written, opening quote included.
                if (value.startsWith(u'"')) {
                    QString read;
                    bool closed = false;
                    qsizetype i = 1;
                    while (i < value.size()) {
                        if (value[i] == u'"') {
                            if (i + 1 < value.size() && value[i + 1] == u'"') {
                                read += u'"';
                                i += 2;
                                continue;
                            }
                            closed = true;
                            break;
                        }
                        read += value[i++];
                    }
                    if (closed) value = read;
                }
            } else {
                attrName = attrs.toLower();
            }
        }
        const bool closing = name.startsWith(u'/');
        if (closing) name = name.mid(1).toLower();
        // Styles are bits and not counted: after two opening b tags a single closing one ends
        // bold.
        auto setStyle = [&](TTagFontStyles bit) {
            if (closing)
                style &= ~bit;
            else
                style |= bit;
            return true;
        };
        if (name == u"b" || name == u"bold" || name == u"strong") return setStyle(fsBold);
        if (name == u"i" || name == u"italic") return setStyle(fsItalic);
        if (name == u"u" || name == u"underline") return setStyle(fsUnderline);
        if (name == u"s" || name == u"strike") return setStyle(fsStrikeOut);
        if (name == u"font") {
            if (closing) {
                // Returns to the default colour, not to that of an enclosing font tag.
                color = FDefColor;
                return true;
            }
            int c = 0;
            // Returning false leaves the tag visible in the text, character by character.
            if (attrName != u"color" || !TagsListReadColor(value, c)) return false;
            color = c;
            return true;
        }
        if (name == u"fb") {
            if (closing) {
                bg = TagsClNone;
                return true;
            }
            int c = 0;
            if (attrName != u"color" || !TagsListReadColor(value, c)) return false;
            bg = c;
            return true;
        }
        if (name == u"a") {
            if (closing) {
                style &= ~unsigned(fsUnderline);
                color = FPrevColor;
                link = {};
                return true;
            }
            if (attrName != u"href" || value.isEmpty()) return false;
            style |= fsUnderline;
            // The colour before the link is kept in the object, not in this call, so a link opened
            // on one line can be closed by a later call and still restore it.
            FPrevColor = color;
            // The existence check runs just for file paths; other targets get the normal link
            // colour without it.
            color = IsFilePath(value) && TextLinkMissing(value) ? FMissedURLColor : FURLColor;
            link = AddLink(value);
            return true;
        }
        if (name == u"m") {
            // The colours in effect are left alone; addChar substitutes the highlight pair while
            // the flag is set, so closing the tag brings them back.
            highlight = !closing;
            return true;
        }
        if (name == u"ul" || name == u"ol") {
            if (closing) {
                listID = 0;
                return true;
            }
            // Ids carry the list number in the upper part and the item in the lower 16 bits,
            // negative for bulleted lists. A first ol has base 65536 and items 65537, 65538; a ul
            // following it has base -131072 and first item -131073.
            ++counter;
            listID = name == u"ol" ? counter : -counter;
            itemBase = listID * 65536;
            return true;
        }
        if (name == u"li") {
            if (closing) {
                itemID = 0;
                return true;
            }
            // An li outside a list counts downwards; with no list before it the id is -1, which is
            // treated as a bullet.
            itemBase += listID > 0 ? 1 : -1;
            itemID = itemBase;
            anyItem = anyItem || itemID != 0;
            return true;
        }
        return false;
    };

    // Text and tags grow in step here, one tag for each character written. Default is judged on
    // the colours as shown, so the first and the first following character of a highlight normally
    // count as changed.
    auto addChar = [&](QChar ch) {
        out[outLen++] = ch;
        TTag& tag = items.emplace_back();
        tag.Style = style;
        tag.URL = link;
        tag.ListItemID = itemID;
        if (highlight) {
            tag.Color = FHighlightTextColor;
            tag.BgColor = FHighlightBgColor;
        } else {
            tag.Color = color;
            tag.BgColor = bg;
        }
        tag.Default = prevStyle == tag.Style && prevColor == tag.Color && prevBg == tag.BgColor;
        prevStyle = tag.Style;
        prevColor = tag.Color;
        prevBg = tag.BgColor;
    };

    const qsizetype n = Value.size();
    const QChar* const in = Value.constData();
    qsizetype i = 0;
    // The next ">" is searched once for a run of "<": many "<" without a
    // ">" (or before one far away) would otherwise take quadratic time.
    qsizetype nextClose = -2;
    while (i < n) {
        const QChar c = in[i];
        if (c == u'<' && nextClose != -1) {
            if (nextClose <= i) nextClose = Value.indexOf(u'>', i + 1);
            const qsizetype end = nextClose;
            // A tag name is not empty and holds no "<": anything else stays text
            // without copying what follows.
            qsizetype nameEnd = i + 1;
            while (nameEnd < end && in[nameEnd] != u' ' && in[nameEnd] != u'<') ++nameEnd;
            const bool named = end > i + 1 && nameEnd > i + 1 && (nameEnd == end || in[nameEnd] == u' ');
            if (named && apply(Value.mid(i + 1, end - i - 1))) {
                i = end + 1;
                continue;
            }
        } else if (c == u'&' && i + 3 < n && in[i + 3] == u';' && in[i + 2] == u't' &&
                   (in[i + 1] == u'l' || in[i + 1] == u'g')) {
            // Four characters become one, with one tag. Other entities stay as they were typed.
            addChar(in[i + 1] == u'l' ? u'<' : u'>');
            i += 4;
            continue;
        }
        addChar(c);
        ++i;
    }
    FText.truncate(outLen);
    // A text without visible characters, such as a lone opening b tag, still leaves one tag
    // carrying the format, so the line has a tag to take it from. FText is then shorter than the
    // line.
    if (line.Count() == firstNew) {
        TTag& tag = items.emplace_back();
        tag.Style = style;
        tag.Color = color;
        tag.BgColor = bg;
        tag.URL = link;
        tag.ListItemID = itemID;
    }

    // Bullet texts the renderer put in keep no background.
    TTag* const added = items.data() + firstNew;
    int prevID = firstNew > 0 ? items[size_t(firstNew - 1)].ListItemID : 0;
    // An item begins where the id changes to another non-zero one. Its expected bullet comes from
    // the id, so 65539 gives "3." and a tab; the background is cleared when the text really starts
    // with it. A text ending too early compares unequal, which keeps the inner loop within the
    // tags.
    for (qsizetype k = 0; anyItem && k < FText.size();) {
        const int id = added[k].ListItemID;
        if (id != 0 && id != prevID) {
            const QString bullet = id < 0 ? QStringLiteral("\u25CF\t") : QString::number(id & 0xFFFF) + QStringLiteral(".\t");
            if (QStringView(FText).mid(k, bullet.size()) == bullet)
                for (qsizetype b = 0; b < bullet.size(); ++b) added[k + b].BgColor = TagsClNone;
            k += bullet.size();
            // Taken from the last tag stepped over, limited to the text's end, so the rest of the
            // same item is not seen as a new one.
            prevID = added[qMin(k, FText.size()) - 1].ListItemID;
            continue;
        }
        prevID = id;
        ++k;
    }
    FLastStyle = style;
    FLastColor = color;
    FLastBgColor = bg;
}

// Walks the characters, opening markup where a tag differs from the one before and closing it
// where it differs from the next, with a stack of what is open. The first character has no
// predecessor and so opens everything it needs, which makes an excerpt from the middle complete in
// itself.
QString TTagsList::TagsToText(qsizetype Start, qsizetype Count) const {
    QString out;
    if (FLines.empty()) return out;
    const TTagsLine& line = *FLines.front();
    if (Start < 0) Start = 0;
    qsizetype end = Start + Count;
    // Limited by both lengths, because an empty text has a line with one tag and no character.
    end = qMin(end, qMin(FText.size(), line.Count()));
    std::vector<QString> stack;
    const TTag* prev = nullptr;
    qsizetype k = Start;
    while (k < end) {
        const TTag& cur = line.Get(k);
        // Reading an "a" tag sets underline and link colour by itself, so neither is written
        // separately where a link starts.
        const bool linkStarts = !cur.URL.isEmpty() && (!prev || prev->URL != cur.URL);
        const int id = cur.ListItemID;
        if (id != 0 && (!prev || (id < 0) != (prev->ListItemID < 0) ||
                        TagsListListOf(id) != TagsListListOf(prev->ListItemID))) {
            out += id < 0 ? QStringLiteral("<ul>") : QStringLiteral("<ol>");
            // Both kinds of list go on the stack as "ol"; the closing tag is chosen by the sign of
            // the item id.
            stack.push_back(QStringLiteral("ol"));
        }
        if (id != 0 && (!prev || prev->ListItemID != id)) {
            out += QStringLiteral("<li>");
            stack.push_back(QStringLiteral("li"));
        }
        auto newly = [&](TTagFontStyles bit) { return (cur.Style & bit) && !(prev && (prev->Style & bit)); };
        if (newly(fsBold)) {
            out += QStringLiteral("<b>");
            stack.push_back(QStringLiteral("b"));
        }
        if (newly(fsItalic)) {
            out += QStringLiteral("<i>");
            stack.push_back(QStringLiteral("i"));
        }
        if (newly(fsUnderline) && !linkStarts) {
            out += QStringLiteral("<u>");
            stack.push_back(QStringLiteral("u"));
        }
        if (newly(fsStrikeOut)) {
            out += QStringLiteral("<s>");
            stack.push_back(QStringLiteral("s"));
        }
        if (cur.Color != 0 && (!prev || prev->Color != cur.Color) &&
            !(linkStarts && TagsListIsLinkColor(*this, cur.Color))) {
            out += QStringLiteral("<font color=\"%1\">").arg(TagsListHexColor(cur.Color));
            stack.push_back(QStringLiteral("font"));
        }
        if (cur.BgColor != TagsClNone && (!prev || prev->BgColor != cur.BgColor)) {
            out += QStringLiteral("<fb color=\"%1\">").arg(TagsListHexColor(cur.BgColor));
            stack.push_back(QStringLiteral("fb"));
        }
        if (!cur.URL.isEmpty() && (!prev || prev->URL != cur.URL)) {
            // A quote in the target is doubled, as the parser reads it.
            out += QStringLiteral("<a href=\"%1\">").arg(QString(TagURL(cur)).replace(u'"', QLatin1String("\"\"")));
            stack.push_back(QStringLiteral("a"));
        }

        const QChar ch = FText[k];
        if (ch == u'<')
            out += QStringLiteral("&lt;");
        else if (ch == u'>')
            out += QStringLiteral("&gt;");
        else
            out += ch;

        // Breaks after a character are taken along with it and their own format is not looked at.
        // In "a", CR, LF, "b" the next character examined after index 0 is index 3.
        qsizetype m = k + 1;
        while (m < end && TagsListIsBreak(FText[m])) ++m;
        const QString breaks = FText.mid(k + 1, m - k - 1);
        const TTag* next = m < end ? &line.Get(m) : nullptr;
        // Breaks followed by more text go before the closing tags; at the end of the range they
        // are written after them instead.
        if (next) out += breaks;

        const TTagLink nextURL = next ? next->URL : TTagLink();
        const bool linkEnds = !cur.URL.isEmpty() && cur.URL != nextURL;
        // Tells whether an open tag has to end between this character and the next. Underline and
        // link colour do not end separately at the end of a link, since the closing "a" resets
        // both when read.
        auto endsOf = [&](const QString& top) {
            bool ends = false;
            if (top == u"a")
                ends = linkEnds;
            else if (top == u"fb")
                ends = !next || next->BgColor != cur.BgColor;
            else if (top == u"font")
                ends = (!next || next->Color != cur.Color) && !(TagsListIsLinkColor(*this, cur.Color) && linkEnds);
            else if (top == u"s")
                ends = (cur.Style & fsStrikeOut) && !(next && (next->Style & fsStrikeOut));
            else if (top == u"i")
                ends = (cur.Style & fsItalic) && !(next && (next->Style & fsItalic));
            else if (top == u"b")
                ends = (cur.Style & fsBold) && !(next && (next->Style & fsBold));
            else if (top == u"u")
                ends = (cur.Style & fsUnderline) && !(next && (next->Style & fsUnderline)) && !linkEnds;
            else if (top == u"li")
                ends = !next || next->ListItemID != cur.ListItemID;
            else if (top == u"ol")
                ends = !next || (next->ListItemID < 0) != (cur.ListItemID < 0) ||
                       TagsListListOf(next->ListItemID) != TagsListListOf(cur.ListItemID) || next->ListItemID == 0;
            return ends;
        };
        // Ranges that overlap (<b>x<i>y</b>z</i>): a range ending below others
        // closes those above it, which are opened again afterwards.
        size_t lowest = stack.size();
        for (size_t s = 0; s < stack.size(); ++s)
            if (endsOf(stack[s])) {
                lowest = s;
                break;
            }
        std::vector<QString> reopen;
        while (stack.size() > lowest) {
            const QString top = stack.back();
            const bool ends = endsOf(top);
            if (top == u"ol")
                out += cur.ListItemID <= 0 ? QStringLiteral("</ul>") : QStringLiteral("</ol>");
            else
                out += QStringLiteral("</") + top + u'>';
            stack.pop_back();
            if (!ends && top != u"ol" && top != u"li") reopen.push_back(top);
        }
        // Reverse order restores the former nesting. The current character's colours and link are
        // used, because these ranges continue unchanged into the next one.
        for (auto it = reopen.rbegin(); it != reopen.rend(); ++it) {
            const QString& tag = *it;
            if (tag == u"font")
                out += QStringLiteral("<font color=\"%1\">").arg(TagsListHexColor(cur.Color));
            else if (tag == u"fb")
                out += QStringLiteral("<fb color=\"%1\">").arg(TagsListHexColor(cur.BgColor));
            else if (tag == u"a")
                out += QStringLiteral("<a href=\"%1\">").arg(QString(TagURL(cur)).replace(u'"', QLatin1String("\"\"")));
            else
                out += u'<' + tag + u'>';
            stack.push_back(tag);
        }
        if (!next) out += breaks;
        prev = &cur;
        k = m;
    }
    return out;
}

namespace {
// A function-local static is created at first use, so a handler can be set however early in the
// start-up. There is one handler, and setting another replaces it.
std::function<void()>& TagsListLinksChanged() {
    static std::function<void()> handler;
    return handler;
}
} // namespace

void TTextLinks::SetOnChanged(std::function<void()> Handler) {
    TagsListLinksChanged() = std::move(Handler);
}

// Local paths are looked up at once. Network paths go through the watcher on the user-interface
// thread; on other threads, or without an application object, they are reported as present.
bool TTextLinks::Missing(const QString& FileName) {
    if (FileName.isEmpty()) return false;
    if (!IsNetworkPath(FileName)) return !QFileInfo::exists(FileName);
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return false;
    // Lives as long as the process: answers may arrive until the very end.
    static TLinkWatch* const watch = [] {
        auto* w = new TLinkWatch(30000);
        w->FOnChanged = [](TLinkWatch*) {
            // The handler is fetched at the time of the change, so one installed or replaced after
            // the watcher was created is still the one called.
            if (TagsListLinksChanged()) TagsListLinksChanged()();
        };
        return w;
    }();
    return watch->Missing(FileName);
}

bool TextLinkMissing(const QString& FileName) {
    return TTextLinks::Missing(FileName);
}

QString TagTextToPlain(const QString& Text) {
    if (Text.isEmpty()) return QString();
    // Neither tags nor entities: the text is its own plain text.
    if (!Text.contains(u'<') && !Text.contains(u'&')) return Text;
    // A temporary list does the parsing, which includes the existence check for links to files
    // although the colours are thrown away.
    TTagsList list;
    list.SetTagText(Text);
    return list.Text();
}

QString LineBreaksToBR(const QString& Text) {
    QString out;
    out.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c == u'\r' || c == u'\n') {
            out += QStringLiteral("<br>");
            // CR followed by LF is one break, so the LF is skipped; two such pairs in a row give
            // two br tags.
            if (c == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// Text with a "<" is parsed and written out again, which turns an unknown tag into escaped text;
// without one it passes through as it is.
QString NormalizeTagText(const QString& Source, bool BreaksToBR) {
    QString text = Source;
    if (text.contains(u'<')) {
        TTagsList list;
        list.SetTagText(text);
        text = list.GetTagText();
    }
    // Breaks are replaced last because the parser does not know br and would treat it as ordinary
    // text, whose angle brackets are escaped on writing.
    return BreaksToBR ? LineBreaksToBR(text) : text;
}

// Weighted brightness from 0 for black to 1 for white, with red in the lowest byte; pure red gives
// 0.299. The colour is resolved first so that the bytes taken apart are those of an actual colour.
double ColorLuminance(int Color) {
    const unsigned c = unsigned(ResolveColor(Color));
    const double r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return (0.299 * r + 0.587 * g + 0.114 * b) / 255.0;
}

// Adds up the differences of the three colour bytes: 0x101010 and 0x111111 differ by 3 and are
// near, 0x101010 and 0x121211 differ by 5 and are not. The top byte is ignored and colours are not
// resolved first.
bool ColorsNear(int A, int B) {
    const unsigned a = unsigned(A), b = unsigned(B);
    int d = 0;
    for (int s = 0; s < 24; s += 8) d += qAbs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF));
    return d < 4;
}
