/*
 * Turns RTF bytes into a TRVContent in one forward pass. Run splits the input into braces, control
 * words, escapes and plain characters; Push and Pop save and restore the group state St, whose
 * Dest decides where characters go and which words count. Body text gathers in PendingBytes and
 * PendingText, becomes an item in FlushText and a paragraph in MakePara, then lands in Top or in
 * the open cell of the innermost table. Gathered text takes the formatting in force when it is
 * flushed, so code that changes formatting flushes first. Fonts and lists must be read before the
 * text that uses them, because nothing is looked up again later.
 */
#include "core/platform/richtext/RVRtf.h"

#include "core/platform/richtext/RVNative.h"
#include "core/platform/richtext/RVSerialize_p.h"

#include <QBuffer>
#include <QDebug>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>

#include <iconv.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <map>
#include <string_view>
#include <unordered_map>

namespace {

// What the current group is for. Word sets it in St when it meets a destination word, nested
// groups inherit it through Push, and Pop uses the value of the closed group to decide what has
// just been completed.
enum TRVRtfDest {
    rdNormal, rdSkip, rdFontTbl, rdColorTbl, rdStyleSheet, rdListTable, rdListLevel, rdLevelText,
    rdListName, rdListOverride, rdListOverrideEntry, rdPict, rdFldInst, rdBookmark, rdVexa, rdPn, rdPnText,
    rdMarkerText
};

// Character formatting as the control words give it, in RTF units. It is part of TRVRtfState, so
// closing a group brings back the formatting from before the group.
struct TRVRtfChar {
    // Font -1 means the document's default font (DefFont) and Underline -1 means none. Size counts
    // half-points, so 24 is 12 pt. Color 0 ends up black in CurrentTextStyle.
    int Font = -1, Size = 24, Style = 0, Underline = -1, UnderlineColor = 0, Color = 0, Back = 0;
    // Up is in half-points, positive for raised and negative for lowered text. Cs is the number of
    // \cs; in Exact mode it selects the text style, see CurrentTextStyle.
    int Up = 0, Scale = 100, Spacing = 0, Cs = -1;
    bool Protect = false;
};

// Paragraph properties, reset as a whole by \pard. The reader holds one of these outside
// TRVRtfState, so closing a group does not undo them; the \pn group depends on this, as its values
// must outlive it.
struct TRVRtfPara {
    // The indents and spacings are in twips, 1/1440 inch. MakePara divides them by 15, which gives
    // units of 1/96 inch: \li720 becomes 48.
    int Align = 0, Fi = 0, Li = 0, Ri = 0, Sb = 0, Sa = 0, Sl = 0, SlMult = 0, Back = 0, BiDi = 0;
    // S, Ls and ListStart use -1 for "not given". Level is the table nesting depth the paragraph
    // asks for, 0 outside tables; EnterLevel makes the open tables match it.
    int S = -1, Ls = -1, Ilvl = 0, Level = 0, ListStart = -1;
    bool BorderBottom = false;
    int BorderWidth = 1, BorderColor = 0;
    // The three VexaLine fields come from a vexaline group. With VexaLine set, MakePara turns the
    // whole paragraph into a line and drops its items.
    int VexaLineWidth = 0;
    QColor VexaLineColor;
    bool VexaLine = false;
    // Old-style (\pn) numbering of this paragraph: kind, start, marker font,
    // the texts before and after the number (a bullet's character before).
    int PnType = -1, PnStart = 1, PnFont = -1;
    QString PnBefore, PnAfter;
    bool PnAfterText = false;
};

// The marker a writer put before a list paragraph for readers without lists
// (\listtext, \pntext), and its font.
struct TRVRtfMarker {
    QString Text;
    int Font = -1;
};

// Everything an opening brace saves and a closing brace restores. What must survive the end of a
// group, such as FieldTarget or Para, is kept in the reader instead.
struct TRVRtfState {
    TRVRtfDest Dest = rdNormal;
    TRVRtfChar Char;
    int Uc = 1;
    // Set by \fldrslt and inherited by the groups inside it, so differently formatted pieces of
    // one link text all get the link's target.
    bool InFieldResult = false;
    // The full vexa word that opened the group; Pop hands it to EndVexa once the group's text is
    // complete.
    QString VexaWord;
};

// One cell definition, built up from the words before its \cellx. HMerge and VMerge mark a cell
// covered by its left or upper neighbour; VFirst marks the top of a vertical merge.
struct TRVRtfCellDef {
    bool HMerge = false, HFirst = false, VMerge = false, VFirst = false;
    // Right edge in twips, as \cellx gives it. A width is the distance from the previous cell's
    // edge.
    int Right = 0;
    TRVCellInfo Info;
    // Set when Info came from a vexacell group; \cellx then leaves the width in Info as it is.
    bool HasExact = false;
};

// The definitions of one table row. EndRow copies them when the row ends, so they may stand before
// or after the cells' text, and a row without a \trowd of its own uses those of the row before.
struct TRVRtfRowDefs {
    std::vector<TRVRtfCellDef> Cells;
    TRVTableInfo Info;
    bool HasExact = false;
    bool Header = false;
    // The cell whose words are being read. \cellx appends it to Cells and starts a fresh one.
    TRVRtfCellDef Pending;
};

// A table still being read. Paragraphs go to CurCell, \cell moves CurCell to CurRow, and the row
// end moves CurRow to Rows.
struct TRVRtfTable {
    // Rows of cells; each cell's body and the row's definitions.
    std::vector<std::vector<TRVBody>> Rows;
    // Runs parallel to Rows: BuildTable reads Defs[r] for each row r, so code that adds a row has
    // to add its definitions as well.
    std::vector<TRVRtfRowDefs> Defs;
    std::vector<TRVBody> CurRow;
    TRVBody CurCell;
};

// Cached iconv converters to UTF-16LE by code page.
struct TRVRtfDecoder {
    // Holds failed opens too, as iconv_t(-1), so an unknown code page is tried once and not for
    // each piece of text. The destructor closes the handles, so a decoder must keep a single
    // owner; pass it by reference.
    std::map<int, iconv_t> Open;
    ~TRVRtfDecoder() {
        for (auto& [Cp, H] : Open)
            if (H != iconv_t(-1)) iconv_close(H);
    }
    // Converts bytes of code page Cp; 0 and negative numbers are read as 1252. When iconv does not
    // know the page, the bytes are taken as Latin-1, so text is still returned.
    QString Decode(int Cp, const QByteArray& Bytes) {
        if (Cp == 1252 || Cp <= 0) Cp = 1252;
        auto It = Open.find(Cp);
        if (It == Open.end()) {
            const QByteArray Name = Cp == 65001 ? QByteArray("UTF-8") : "CP" + QByteArray::number(Cp);
            It = Open.emplace(Cp, iconv_open("UTF-16LE", Name.constData())).first;
        }
        if (It->second == iconv_t(-1)) return QString::fromLatin1(Bytes);
        QString Out;
        // Four output bytes per input byte plus 8: ten bytes of input get a buffer of 48. Each
        // round of the loop writes from the start of the buffer again.
        QByteArray Buf(Bytes.size() * 4 + 8, '\0');
        char* In = const_cast<char*>(Bytes.constData());
        size_t InLeft = size_t(Bytes.size());
        while (InLeft > 0) {
            char* O = Buf.data();
            size_t OLeft = size_t(Buf.size());
            const size_t R = iconv(It->second, &In, &InLeft, &O, &OLeft);
            // Takes what was converted before iconv stopped, even when it stopped at an error. For
            // three letters of 1252 the buffer has 20 bytes, 14 stay free, and (20 - 14) / 2 gives
            // 3 characters.
            Out += QString(reinterpret_cast<const QChar*>(Buf.constData()), (Buf.size() - qsizetype(OLeft)) / 2);
            if (R == size_t(-1) && InLeft > 0) {
                // An undecodable byte.
                Out += QChar(0xFFFD);
                // Stepping over one byte makes InLeft shrink on each error, so the loop ends for
                // input of any kind. The call with null pointers then puts the converter back in
                // its initial state.
                ++In;
                --InLeft;
                iconv(It->second, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return Out;
    }
};

// Maps a \fcharset number to its code page, for example 128 to 932. The result 0 means the charset
// names no page here, and CharCodePage falls back to the page of the document.
int RVRtfCharsetCodePage(int Charset) {
    switch (Charset) {
    case 77: return 10000; case 128: return 932; case 129: return 949; case 134: return 936;
    case 136: return 950; case 161: return 1253; case 162: return 1254; case 163: return 1258;
    case 177: return 1255; case 178: return 1256; case 186: return 1257; case 204: return 1251;
    case 222: return 874; case 238: return 1250; default: return 0;
    }
}

// Value of one hex digit in either case, -1 for other characters. Callers test for the negative
// value before they combine two digits.
int RVRtfHex(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
}

// The control words the reader acts on, looked up once per word: the
// dispatch below compares numbers, not strings.
#define VEXA_RTF_WORDS(X) \
    X(Annotation, "annotation") X(Ansicpg, "ansicpg") X(B, "b") X(Bin, "bin") X(Bkmkend, "bkmkend") \
    X(Bkmkstart, "bkmkstart") X(Blue, "blue") X(Bullet, "bullet") X(Cb, "cb") X(Cbpat, "cbpat") X(Cell, "cell") \
    X(Cellx, "cellx") X(Cf, "cf") X(Charscalex, "charscalex") X(Chcbpat, "chcbpat") X(Clcbpat, "clcbpat") \
    X(Clmgf, "clmgf") X(Clmrg, "clmrg") X(Clvertalb, "clvertalb") X(Clvertalc, "clvertalc") X(Clvmgf, "clvmgf") \
    X(Clvmrg, "clvmrg") X(Colorschememapping, "colorschememapping") X(Colortbl, "colortbl") \
    X(Comment, "comment") X(Cs, "cs") X(Datastore, "datastore") X(Deff, "deff") X(Dibitmap, "dibitmap") \
    X(Dn, "dn") X(Emdash, "emdash") X(Emfblip, "emfblip") X(Emspace, "emspace") X(Endash, "endash") \
    X(Enspace, "enspace") X(Expndtw, "expndtw") X(F, "f") X(Fcharset, "fcharset") X(Fi, "fi") X(Field, "field") \
    X(Filetbl, "filetbl") X(Fldinst, "fldinst") X(Fldrslt, "fldrslt") X(Fonttbl, "fonttbl") X(Footer, "footer") \
    X(Footerl, "footerl") X(Footerr, "footerr") X(Footnote, "footnote") X(Fs, "fs") X(Generator, "generator") \
    X(Green, "green") X(Header, "header") X(Headerl, "headerl") X(Headerr, "headerr") X(Highlight, "highlight") \
    X(I, "i") X(Ilvl, "ilvl") X(Info, "info") X(Intbl, "intbl") X(Itap, "itap") X(Jpegblip, "jpegblip") \
    X(Latentstyles, "latentstyles") X(Ldblquote, "ldblquote") X(Leveljc, "leveljc") X(Levelnfc, "levelnfc") \
    X(Levelnumbers, "levelnumbers") X(Levelstartat, "levelstartat") X(Leveltext, "leveltext") X(Li, "li") \
    X(Line, "line") X(List, "list") X(Listid, "listid") X(Listlevel, "listlevel") X(Listname, "listname") \
    X(Listoverride, "listoverride") X(Listoverridetable, "listoverridetable") X(Listtable, "listtable") \
    X(Listtext, "listtext") X(Lquote, "lquote") X(Ls, "ls") X(Ltrmark, "ltrmark") X(Ltrpar, "ltrpar") \
    X(Macpict, "macpict") X(Nestcell, "nestcell") X(Nestrow, "nestrow") X(Nesttableprops, "nesttableprops") \
    X(Nonesttables, "nonesttables") X(Nonshppict, "nonshppict") X(Nosupersub, "nosupersub") X(Object, "object") \
    X(Page, "page") X(Par, "par") X(Pard, "pard") X(Pgdsctbl, "pgdsctbl") X(Pich, "pich") \
    X(Pichgoal, "pichgoal") X(Pict, "pict") X(Picw, "picw") X(Picwgoal, "picwgoal") X(Plain, "plain") \
    X(Pn, "pn") X(Pndec, "pndec") X(Pnf, "pnf") X(Pngblip, "pngblip") X(Pnlcltr, "pnlcltr") X(Pnlcrm, "pnlcrm") \
    X(Pnlvlblt, "pnlvlblt") X(Pnstart, "pnstart") X(Pntext, "pntext") X(Pntxta, "pntxta") X(Pntxtb, "pntxtb") \
    X(Pnucltr, "pnucltr") X(Pnucrm, "pnucrm") X(Protect, "protect") X(Qc, "qc") X(Qj, "qj") X(Ql, "ql") \
    X(Qmspace, "qmspace") X(Qr, "qr") X(Rdblquote, "rdblquote") X(Red, "red") X(Revtbl, "revtbl") X(Ri, "ri") \
    X(Row, "row") X(Rquote, "rquote") X(Rsidtbl, "rsidtbl") X(Rtlmark, "rtlmark") X(Rtlpar, "rtlpar") X(S, "s") \
    X(Sa, "sa") X(Sb, "sb") X(Sect, "sect") X(Shp, "shp") X(Sl, "sl") X(Slmult, "slmult") X(Strike, "strike") \
    X(Stylesheet, "stylesheet") X(Sub, "sub") X(Super, "super") X(Tab, "tab") X(Themedata, "themedata") \
    X(Trhdr, "trhdr") X(Trowd, "trowd") X(U, "u") X(Uc, "uc") X(Ul, "ul") X(Ulc, "ulc") X(Uld, "uld") \
    X(Uldash, "uldash") X(Uldashd, "uldashd") X(Uldashdd, "uldashdd") X(Uldb, "uldb") X(Ulldash, "ulldash") \
    X(Ulnone, "ulnone") X(Ulth, "ulth") X(Ulthd, "ulthd") X(Ulthdash, "ulthdash") X(Ulthdashd, "ulthdashd") \
    X(Ulthdashdd, "ulthdashdd") X(Ulthldash, "ulthldash") X(Up, "up") X(Wbitmap, "wbitmap") \
    X(Wmetafile, "wmetafile") X(Xmlnstbl, "xmlnstbl") X(Zwj, "zwj") X(Zwnj, "zwnj")

// Made from the same list as the lookup table in RVRtfWordOf, so a new word is added in one place.
// It has no effect until Word or Run compares against its rw name.
enum TRVRtfWord : quint16 {
    rwUnknown,
#define VEXA_RTF_WORD_ENUM(Name, Text) rw##Name,
    VEXA_RTF_WORDS(VEXA_RTF_WORD_ENUM)
#undef VEXA_RTF_WORD_ENUM
};

// Returns rwUnknown for a word not in the list. Callers still have the word's text for names that
// are matched by prefix, such as the vexa words.
TRVRtfWord RVRtfWordOf(QByteArrayView W) {
    // Built on the first call and kept. The keys are views of string literals, which live as long
    // as the program, and a lookup copies no text.
    static const std::unordered_map<std::string_view, TRVRtfWord> Words = [] {
        std::unordered_map<std::string_view, TRVRtfWord> M;
#define VEXA_RTF_WORD_ENTRY(Name, Text) M.emplace(std::string_view(Text), rw##Name);
        VEXA_RTF_WORDS(VEXA_RTF_WORD_ENTRY)
#undef VEXA_RTF_WORD_ENTRY
        return M;
    }();
    const auto It = Words.find(std::string_view(W.data(), size_t(W.size())));
    return It == Words.end() ? rwUnknown : It->second;
}

// The characters that RTF names by control words (\bullet and the like).
char16_t RVRtfSpecialChar(TRVRtfWord K) {
    switch (K) {
    case rwBullet: return 0x2022; case rwEndash: return 0x2013; case rwEmdash: return 0x2014;
    case rwLquote: return 0x2018; case rwRquote: return 0x2019; case rwLdblquote: return 0x201C;
    case rwRdblquote: return 0x201D; case rwEnspace: return 0x2002; case rwEmspace: return 0x2003;
    case rwQmspace: return 0x2005; case rwZwj: return 0x200D; case rwZwnj: return 0x200C;
    case rwLtrmark: return 0x200E; case rwRtlmark: return 0x200F;
    default: return 0;
    }
}

// The value of a roman numeral, 0 when it is none.
int RVRtfRoman(const QString& N) {
    // Reads from right to left and subtracts a digit smaller than the largest seen so far. For
    // "xiv": v gives 5, i is below 5 and gives 4, x gives 14. Upper and lower case count alike,
    // and one foreign character makes the whole result 0.
    int V = 0, Prev = 0;
    for (qsizetype i = N.size() - 1; i >= 0; --i) {
        int D = 0;
        switch (N[i].toLower().unicode()) {
        case u'i': D = 1; break; case u'v': D = 5; break; case u'x': D = 10; break; case u'l': D = 50; break;
        case u'c': D = 100; break; case u'd': D = 500; break; case u'm': D = 1000; break; default: return 0;
        }
        V += D < Prev ? -D : D;
        Prev = std::max(Prev, D);
    }
    return V;
}

// The target of a HYPERLINK instruction as the note pages' link coder reads it.
QString RVRtfDecodeTarget(QByteArray Raw, TRVRtfDecoder& Dec) {
    QString L = Dec.Decode(1252, Raw);
    L.replace(QLatin1String("%20"), QLatin1String(" "));
    L.replace(QLatin1String("%22"), QLatin1String("\""));
    QString Out;
    const qsizetype N = L.size();
    for (qsizetype i = 0; i < N;) {
        const QChar C = L[i];
        if (C != u'\\') { Out += C; ++i; continue; }
        const QChar Next = i + 1 < N ? L[i + 1] : QChar();
        if (Next == u'u') {
            qsizetype D = i + 2;
            if (D < N && L[D] == u'-') ++D;
            while (D < N && D < i + 8 && L[D].isDigit()) ++D;
            bool Ok = false;
            int V = L.mid(i + 2, D - i - 2).toInt(&Ok);
            if (!Ok) { Out += C; ++i; continue; }
            if (V < 0) V += 65536;
            Out += V > 0 && V <= 0xFFFF ? QChar(char16_t(V)) : QChar(0xFFFD);
            i = D;
            if (i < N && L[i] == u' ') i += 2;
            else if (i < N) i += 1; // the fallback character
            // The steps above may pass the end when the text stops right after the number.
            i = std::min(i, N);
        } else if (Next == u'\\' || Next == u'{' || Next == u'}') {
            Out += Next;
            i += 2;
        } else {
            // A backslash before another character belongs to the target and stays.
            Out += C;
            ++i;
        }
    }
    return Out;
}

// State and steps of reading one document: Run is called once on a new object. The struct keeps
// references to the input and the hooks and writes into C, so all three must outlive it.
struct TRVRtfReader {
    const QByteArray& In;
    const TRVIOHooks& Hooks;
    TRVContent& C;
    TRVRtfDecoder Dec;

    qsizetype Pos = 0;
    // Saved states of the enclosing groups, innermost last; St is the state of the current group
    // and is not in here.
    std::vector<TRVRtfState> Stack;
    TRVRtfState St;
    int Overflow = 0;               // groups past the depth cap, read into the current one
    TRVRtfPara Para;
    // Changes how numbers are understood: \cs and \s become indexes into our own style tables, and
    // list overrides point straight at the list styles. Without it, styles are made from the
    // formatting words.
    bool Exact = false;             // our own style sheet was read
    int CodePage = 1252;
    int DefFont = 0;
    int SkipChars = 0;              // fallback characters after \u still to skip

    // Filled while the font table is read. A \f number without an entry leaves the font name at
    // its default and the code page at that of the document.
    QHash<int, QPair<QString, int>> Fonts;  // number -> name, charset
    // The font table entry being read, -1 for none; a name is stored only under a number that is
    // not negative.
    int FontNo = -1;
    QString FontName;
    int FontCharset = 1;
    std::vector<QColor> Colors;
    int Red = -1, Green = -1, Blue = -1;

    // List table.
    std::vector<TRVListInfo> Lists;
    // The \listid of each entry in Lists. Both grow together at \list, so one index serves both.
    std::vector<int> ListIds;
    // \ls -> the list table's entry its override names (by \listid), and the
    // list style made for it when the style sheet is not our own.
    QHash<int, int> OverrideToTable;
    // Filled only when the style sheet is not our own: \ls to an index in C.Style.ListStyles.
    QHash<int, int> OverrideToList;
    // The list level being read. Pop appends it to the last list when its group closes.
    TRVListLevel Level;
    QString LevelText;
    int OverrideListId = 0, OverrideLs = 0;
    // Keeps paragraphs with the same kind of marker in one list instead of making a new list style
    // for each of them.
    QHash<QString, int> PnLists;        // old-style list signature -> list index
    // Outside Para, so a \pard that follows the marker's group does not lose it; MakePara clears
    // it after each paragraph.
    TRVRtfMarker Marker;                // of the paragraph being read

    // Pictures, fields, pending vexa data.
    QByteArray PictHex, PictBin;
    QByteArray PictKind;
    int PicW = 0, PicH = 0, PicWGoal = 0, PicHGoal = 0;
    bool PictDib = false;
    // Size and other data from a vexapict group, waiting for the next picture. EndPict uses it up
    // whether or not that picture is kept.
    std::optional<TRVPictureInfo> PendingPicInfo;
    QByteArray FldInst;
    // Target of the field being read. The instruction and the result are sibling groups, so it has
    // to outlast the first; it is cleared when the result closes.
    QString FieldTarget;
    // Tag from a vexatag group, given to the next picture, or the next text that takes no field
    // target, and then cleared.
    QString PendingTag;
    QByteArray VexaText;
    QString Bookmark;

    // Content.
    TRVBody Top;
    // The open tables, outermost first: the number of entries is the current nesting depth.
    std::vector<TRVRtfTable> Tables;
    // The paragraph being filled, and below it the nesting level its items belong to. The two can
    // differ from Para.Level until EnterLevel is called.
    TRVParaData Cur;
    int CurLevel = 0;
    // Decoded text of one formatting that is not yet an item.
    QString PendingText;
    // Raw bytes that wait for decoding, because a character may take two of them. They must be
    // flushed before the font or the destination changes, as both decide what becomes of them.
    QByteArray PendingBytes;
    TRVRtfRowDefs RowDefs;
    // Definitions for rows of nested tables. Between \nesttableprops and \nestrow the row and cell
    // words fill this one instead of RowDefs.
    TRVRtfRowDefs NestDefs;
    bool InNestProps = false;
    // Style number of the last text, used for bookmarks, pictures and hotspots when the styles are
    // not our own, and passed along when a text style is looked up.
    int LastStyle = 0;

    TRVRtfReader(const QByteArray& I, const TRVIOHooks& H, TRVContent& Out) : In(I), Hooks(H), C(Out) {}

    // Where a finished paragraph or table goes: the document itself, or the open cell of the
    // innermost table. The reference holds only until Tables changes.
    TRVBody& CurrentBody() { return Tables.empty() ? Top : Tables.back().CurCell; }

    // ---- text -------------------------------------------------------------
    int CharCodePage() const {
        // The font decides the code page of escaped bytes. With a font of charset 204 the byte
        // \'e0 is read in 1251, while a font of charset 1 leaves it to \ansicpg.
        auto It = Fonts.find(St.Char.Font >= 0 ? St.Char.Font : DefFont);
        if (It != Fonts.end()) {
            const int Cp = RVRtfCharsetCodePage(It->second);
            if (Cp) return Cp;
        }
        return CodePage;
    }

    void FlushBytes() {
        if (PendingBytes.isEmpty()) return;
        // The text is decoded as one piece, with the font that is current now. The buffer is
        // emptied before AddChars puts the result where St.Dest says.
        const QString S = Dec.Decode(CharCodePage(), PendingBytes);
        PendingBytes.clear();
        AddChars(S);
    }

    void AddByte(char B) {
        if (SkipChars > 0) { --SkipChars; return; }
        // A 7-bit character is taken directly only when no bytes wait. After a waiting byte it may
        // be the second half of a double-byte character: in code page 932, \'83 followed by a
        // plain A is one katakana letter, so the A has to join PendingBytes.
        if (uchar(B) < 0x80 && PendingBytes.isEmpty()) {
            if (St.Dest == rdNormal) {
                if (uchar(B) >= 0x20 || B == '\t') PendingText += QLatin1Char(B);
                return;
            }
            AddChars(QString(QChar(char16_t(uchar(B)))));
            return;
        }
        PendingBytes += B;
    }

    // Sends decoded text to the field that belongs to the current destination. Destinations
    // without a use for text drop it.
    void AddChars(const QString& S) {
        switch (St.Dest) {
        case rdNormal: break;
        case rdFontTbl: FontName += S; return;
        case rdLevelText: LevelText += S; return;
        case rdListName: Lists.empty() ? void() : void(Lists.back().StyleName += S); return;
        case rdBookmark: Bookmark += S; return;
        case rdPnText: (Para.PnAfterText ? Para.PnAfter : Para.PnBefore) += S; return;
        case rdMarkerText: Marker.Text += S; return;
        case rdVexa: VexaText += S.toLatin1(); return;
        case rdStyleSheet: return;
        default: return;
        }
        for (QChar Ch : S) {
            const char16_t U = Ch.unicode();
            // Control characters other than the tab do not enter the document.
            if (U == 0 || (U < 0x20 && U != u'\t')) continue;
            PendingText += Ch;
        }
    }

    // Finds the style number for the current character formatting, adding a style to C.Style when
    // none fits. In Exact mode nothing is added.
    int CurrentTextStyle() {
        if (Exact) {
            // Our own text styles are numbered from \cs10: \cs12 is style 2. A number outside the
            // table gives style 0.
            const int No = St.Char.Cs - 10;
            return No >= 0 && No < int(C.Style.TextStyles.size()) ? No : 0;
        }
        TFontInfo F;
        auto It = Fonts.find(St.Char.Font >= 0 ? St.Char.Font : DefFont);
        if (It != Fonts.end()) {
            F.FontName = It->first;
            F.Charset = It->second == 0 ? 1 : It->second;
        }
        // Limits the size to 1 or more, which also keeps the division for VShift below away from
        // zero.
        F.SizeHalfPoints = std::clamp(St.Char.Size, 1, 3276);
        F.Style = quint8(St.Char.Style & 15);
        if (St.Char.Underline >= 0) {
            F.Style |= rvfsUnderline;
            F.UnderlineType = St.Char.Underline;
            F.UnderlineColor = ColorAt(St.Char.UnderlineColor);
        }
        F.Color = St.Char.Color ? ColorAt(St.Char.Color) : QColor(0, 0, 0);
        if (!F.Color.isValid()) F.Color = QColor(0, 0, 0);
        F.BackColor = ColorAt(St.Char.Back);
        if (St.Char.Up != 0 && F.SizeHalfPoints > 0) F.VShift = St.Char.Up * 100 / F.SizeHalfPoints;
        F.CharScale = std::clamp(St.Char.Scale, 1, 600);
        F.CharSpacing = St.Char.Spacing;
        F.Protection = St.Char.Protect ? 1 : 0;
        // Marks the style as a link style, so the same formatting inside and outside a link gets
        // two different styles.
        if (St.InFieldResult && !FieldTarget.isEmpty()) {
            F.Jump = true;
        }
        return C.Style.FindOrAddTextStyle(F, LastStyle);
    }

    void FlushText() {
        // Must come before the test for empty text, since the waiting bytes may be all there is.
        FlushBytes();
        if (PendingText.isEmpty()) return;
        // Surrogates without their other half stand for nothing.
        qsizetype FirstSurrogate = 0;
        // Text without surrogates, the usual case, is scanned once and not changed. A high half
        // followed by a low half is stepped over as a pair.
        while (FirstSurrogate < PendingText.size() && !PendingText.constData()[FirstSurrogate].isSurrogate())
            ++FirstSurrogate;
        for (qsizetype i = FirstSurrogate; i < PendingText.size(); ++i) {
            const QChar Ch = PendingText[i];
            if (Ch.isHighSurrogate() && i + 1 < PendingText.size() && PendingText[i + 1].isLowSurrogate()) { ++i; continue; }
            if (Ch.isSurrogate()) PendingText[i] = QChar(0xFFFD);
        }
        TRVItemData It;
        It.Text = PendingText;
        PendingText.clear();
        // St must still hold the formatting the text was read with; this is why Word and Pop flush
        // before they change St.
        It.StyleNo = CurrentTextStyle();
        LastStyle = It.StyleNo;
        // Inside a link the field's target comes first; a pending tag is left for a later item.
        if (St.InFieldResult && !FieldTarget.isEmpty()) It.Tag = FieldTarget;
        else if (!PendingTag.isEmpty()) { It.Tag = PendingTag; PendingTag.clear(); }
        // Exact styles say themselves whether they are links.
        if (Exact && !C.Style.TextStyles[size_t(It.StyleNo)].Jump && St.InFieldResult && It.Tag == FieldTarget && !FieldTarget.isEmpty()) {
            TFontInfo F = C.Style.TextStyles[size_t(It.StyleNo)];
            F.Jump = true;
            It.StyleNo = C.Style.FindOrAddTextStyle(F, It.StyleNo);
        }
        AddItem(std::move(It));
    }

    void AddItem(TRVItemData It) {
        // Brings the open tables to the level of the current paragraph before the item is added,
        // so the item does not join text of another cell.
        EnterLevel();
        // Text that was flushed in pieces without a change of style or tag is put together again,
        // so an extra flush does not split a run.
        if (It.Kind == rvikText && !Cur.Items.empty() && Cur.Items.back().Kind == rvikText &&
            Cur.Items.back().StyleNo == It.StyleNo && Cur.Items.back().Tag == It.Tag) {
            Cur.Items.back().Text += It.Text;
            return;
        }
        Cur.Items.push_back(std::move(It));
    }

    // ---- paragraphs and tables --------------------------------------------
    int NestLevel() const { return std::clamp(Para.Level, 0, RVMaxTableNesting); }

    void EnterLevel() {
        const int L = NestLevel();
        // Items of the old level are still in Cur. They are closed as a paragraph in that level's
        // body before tables are opened or closed, otherwise they would move to the new level.
        if (L != CurLevel && !Cur.Items.empty()) {
            // Text left at another nesting level is a paragraph of its own there.
            const int Want = L;
            // Set back for the moment so that Para agrees with the body the paragraph goes to; the
            // wanted level is restored right after.
            Para.Level = CurLevel;
            AdjustTables(CurLevel);
            CurrentBody().push_back(TRVBlockData{false, MakePara(), nullptr});
            Para.Level = Want;
        }
        CurLevel = L;
        AdjustTables(L);
    }

    // Closes or opens tables until L are open. New ones start empty, and a table that never gets a
    // row leaves no trace, see CloseTable.
    void AdjustTables(int L) {
        while (int(Tables.size()) > L) CloseTable();
        while (int(Tables.size()) < L) Tables.emplace_back();
    }

    void CloseTable() {
        TRVRtfTable T = std::move(Tables.back());
        // Removed from the stack before CurrentBody is asked, so the finished table goes into the
        // enclosing cell or document and not into itself.
        Tables.pop_back();
        if (!T.CurCell.empty() || !T.CurRow.empty()) {
            // A row left open: its cells still count.
            if (!T.CurCell.empty()) T.CurRow.push_back(std::move(T.CurCell));
            T.Rows.push_back(std::move(T.CurRow));
            T.Defs.push_back(RowDefs);
        }
        // A level that was entered but got no cell and no row adds no block.
        if (T.Rows.empty()) return;
        TRVBody& Into = CurrentBody();
        TRVBlockData B;
        B.IsTable = true;
        B.Table = BuildTable(T);
        Into.push_back(std::move(B));
    }

    // Turns the rows read into a table with merged cells. The cell bodies are moved out of T,
    // which is not used afterwards.
    std::shared_ptr<TRVTableData> BuildTable(TRVRtfTable& T) {
        auto D = std::make_shared<TRVTableData>();
        size_t Cols = 1;
        // The longest row sets the number of columns. Shorter rows are filled up with empty cells
        // that have no definition, and definitions past the last column are ignored.
        for (auto& R : T.Rows) Cols = std::max(Cols, R.size());
        Cols = std::min<size_t>(Cols, 20000);
        D->Rows = int(T.Rows.size());
        D->Cols = int(Cols);
        bool InfoSet = false;
        // The table's own data is repeated per row; the first row that has it speaks for the whole
        // table.
        for (auto& Def : T.Defs)
            if (Def.HasExact) { D->Info = Def.Info; InfoSet = true; break; }
        if (!InfoSet) {
            int Heading = 0;
            // Only an unbroken run of \trhdr rows at the top counts: flags on rows 0, 1 and 3 give
            // 2 heading rows.
            for (auto& Def : T.Defs) { if (!Def.Header) break; ++Heading; }
            D->Info.HeadingRows = Heading;
            D->Info.CellSpacing = -1;
        }
        // Grid of origins: -1 covered horizontally, -2 covered vertically.
        std::vector<std::vector<const TRVRtfCellDef*>> Defs(T.Rows.size());
        for (size_t r = 0; r < T.Rows.size(); ++r) {
            T.Rows[r].resize(Cols);
            // The pointers refer to T.Defs, which must not change while the cells are built. Null
            // stands for a cell without a definition.
            Defs[r].assign(Cols, nullptr);
            for (size_t c = 0; c < Cols && c < T.Defs[r].Cells.size(); ++c) Defs[r][c] = &T.Defs[r].Cells[c];
        }
        std::vector<std::vector<char>> Covered(T.Rows.size(), std::vector<char>(Cols, 0));
        for (size_t r = 0; r < T.Rows.size(); ++r)
            for (size_t c = 0; c < Cols; ++c) {
                // Cells come out in row order, and one inside an earlier merge is not written; its
                // own body is dropped with it.
                if (Covered[r][c]) continue;
                const TRVRtfCellDef* Def = Defs[r][c];
                TRVCellData Cell;
                Cell.Row = int(r);
                Cell.Col = int(c);
                // Counts the cells to the right that are marked as merged. With the definitions
                // plain, \clmrg, \clmrg, plain, the first cell gets ColSpan 3 and the next cell
                // written is in column 3.
                int Span = 1;
                while (c + Span < Cols && Defs[r][c + Span] && Defs[r][c + Span]->HMerge) ++Span;
                int RSpan = 1;
                // A vertical merge has to begin with \clvmgf and goes down as long as the same
                // column has \clvmrg; a row without a definition there ends it.
                if (Def && Def->VFirst)
                    while (r + RSpan < T.Rows.size() && Defs[r + RSpan][c] && Defs[r + RSpan][c]->VMerge) ++RSpan;
                Cell.ColSpan = Span;
                Cell.RowSpan = RSpan;
                for (size_t rr = r; rr < r + RSpan; ++rr)
                    for (size_t cc = c; cc < c + Span; ++cc) Covered[rr][cc] = 1;
                Cell.Body = std::move(T.Rows[r][c]);
                if (Def) {
                    if (Def->HasExact) Cell.Info = Def->Info;
                    else Cell.Info = Def->Info;
                }
                D->Cells.push_back(std::move(Cell));
            }
        return D;
    }

    // Takes the items out of Cur and gives the paragraph its style and list from Para. Cur is
    // empty afterwards; Para stays, because in RTF paragraph properties last until the next \pard.
    TRVParaData MakePara() {
        TRVParaData P = std::move(Cur);
        Cur = TRVParaData();
        if (Exact) {
            // Our own files write the index of the paragraph style as \s; an index outside the
            // table gives style 0.
            P.ParaNo = Para.S >= 0 && Para.S < int(C.Style.ParaStyles.size()) ? Para.S : 0;
        } else {
            TParaInfo I;
            I.Alignment = Para.Align;
            I.FirstIndent = Para.Fi / 15;
            I.LeftIndent = Para.Li / 15;
            I.RightIndent = Para.Ri / 15;
            I.SpaceBefore = Para.Sb / 15;
            I.SpaceAfter = Para.Sa / 15;
            if (Para.Sl != 0) {
                // With \slmult the value counts 240ths of a line: \sl360 gives 360 * 100 / 240 =
                // 150 percent. Without it a positive value is a minimum height and a negative one
                // an exact height, so \sl-240 is exactly 16.
                if (Para.SlMult) { I.LineSpacingType = rvlsPercent; I.LineSpacing = Para.Sl * 100 / 240; }
                else if (Para.Sl > 0) { I.LineSpacingType = rvlsLineHeightAtLeast; I.LineSpacing = Para.Sl / 15; }
                else { I.LineSpacingType = rvlsLineHeightExact; I.LineSpacing = -Para.Sl / 15; }
            }
            I.Background = ColorAt(Para.Back);
            I.BiDiMode = Para.BiDi;
            P.ParaNo = C.Style.FindOrAddParaStyle(I, 0);
        }
        // \lsN names the override whose \ls is N; the override names its list
        // by \listid. Our own style sheet keeps the lists in list-table order.
        const int ListNo = Para.Ls <= 0 ? -1
                           : Exact      ? OverrideToTable.value(Para.Ls, -1)
                                        : OverrideToList.value(Para.Ls, -1);
        // Three sources for the list, the first that applies wins: the list table through \ls,
        // then old-style \pn numbering, then the marker text alone. The last is not used with our
        // own style sheet, where a paragraph without \ls is taken to have no list.
        if (C.Style.IsValidListNo(ListNo)) {
            P.ListNo = ListNo;
            P.ListLevel = std::clamp(Para.Ilvl, 0, 8);
            P.ListStart = Para.ListStart;
        } else if (Para.PnType >= 0) {
            P.ListNo = PnList();
            P.ListStart = -1;
        } else if (!Exact && !Marker.Text.trimmed().isEmpty()) {
            P.ListNo = MarkerList();
            P.ListStart = -1;
        }
        // Cleared here even if it was not used, so that it cannot turn the next paragraph into a
        // list paragraph.
        Marker = TRVRtfMarker();
        if (Para.VexaLine) {
            P.IsLine = true;
            P.LineWidth = Para.VexaLineWidth;
            P.LineColor = Para.VexaLineColor;
            P.Items.clear();
        }
        return P;
    }

    // A level's font from the font table, when the number names one.
    void LevelFont(TRVListLevel& V, int FontNo) const {
        // Without an entry for the number, V keeps the font it had.
        auto It = Fonts.find(FontNo);
        if (It == Fonts.end()) return;
        V.FontName = It->first;
        V.FontCharset = It->second;
    }

    static QString LevelFormatText(const QString& T) {
        QString Out = T;
        // A percent sign begins a placeholder in level formats, so a literal one has to be
        // doubled: "5%" becomes "5%%".
        return Out.replace(u'%', QLatin1String("%%"));
    }

    // Returns the list for Key and makes one with the single level V the first time. Later calls
    // with the same key ignore V, so the first paragraph decides the start number.
    int OneLevelList(const QString& Key, const TRVListLevel& V) {
        auto It = PnLists.find(Key);
        if (It != PnLists.end()) return *It;
        TRVListInfo L;
        L.Levels.push_back(V);
        C.Style.ListStyles.push_back(L);
        const int No = int(C.Style.ListStyles.size()) - 1;
        PnLists.insert(Key, No);
        return No;
    }

    // The marker text without its tab, as \pntext or \listtext gave it.
    QString MarkerShown() const {
        QString T = Marker.Text;
        T.remove(u'\t');
        return T.trimmed();
    }

    // List for old-style numbering. The key holds all that tells two such lists apart here: kind,
    // start, font and format.
    int PnList() {
        TRVListLevel V;
        V.ListType = Para.PnType;
        V.StartFrom = Para.PnStart;
        // \pnf names the marker's font; if it is not given, the font of the shown marker is used.
        LevelFont(V, Para.PnFont >= 0 ? Para.PnFont : Marker.Font);
        if (Para.PnType == rvlstBullet) {
            // The bullet of \pntxtb, else the one the paragraph shows.
            const QString Shown = MarkerShown();
            V.FormatString = !Para.PnBefore.isEmpty() ? Para.PnBefore : !Shown.isEmpty() ? Shown : QString(QChar(0x2022));
        } else if (Para.PnBefore.isEmpty() && Para.PnAfter.isEmpty()) {
            // With no text given before or after the number, the format is the number and a full
            // stop.
            V.FormatString = QStringLiteral("%0:s.");
        } else {
            V.FormatString = LevelFormatText(Para.PnBefore) + QLatin1String("%0:s") + LevelFormatText(Para.PnAfter);
        }
        // The two strings go in with a single arg call, so a percent sequence inside the font name
        // is not taken for the next place. The prefix keeps these keys apart from those of
        // MarkerList in the same map.
        const QString Key = QStringLiteral("pn/%1/%2/%3/%4").arg(V.ListType).arg(V.StartFrom).arg(V.FontName, V.FormatString);
        return OneLevelList(Key, V);
    }

    // A paragraph that only shows its marker (\listtext or \pntext without a
    // list its reader knows): a number with the texts around it makes a
    // numbered list, anything else a bullet list of that marker.
    int MarkerList() {
        // Group 1 is the text before the counter, group 2 the counter, group 3 the text after:
        // "(12)" splits into "(", "12" and ")". Letters around the counter, as in "Step 1", make
        // no match. At most nine digits are accepted, so toInt stays within range.
        static const QRegularExpression Counter(QStringLiteral("^(\\W*?)(\\d{1,9}|[ivxlcdm]{2,}|[IVXLCDM]{2,}|[ivx]|[IVX]|[a-zA-Z])(\\W*)$"));
        const QString Shown = MarkerShown();
        TRVListLevel V;
        LevelFont(V, Marker.Font);
        const QRegularExpressionMatch M = Counter.match(Shown);
        // In a symbol font a letter or digit is only the code of a drawn sign, so such a marker is
        // a bullet even when it looks like a counter.
        if (M.hasMatch() && !RVIsSymbolFont(V.FontName)) {
            const QString N = M.captured(2);
            const QChar F = N.front();
            if (F.isDigit()) { V.ListType = rvlstDecimal; V.StartFrom = N.toInt(); }
            else if (QStringLiteral("ivxlcdm").contains(F)) { V.ListType = rvlstLowerRoman; V.StartFrom = RVRtfRoman(N); }
            else if (QStringLiteral("IVXLCDM").contains(F)) { V.ListType = rvlstUpperRoman; V.StartFrom = RVRtfRoman(N); }
            else if (F.isLower()) { V.ListType = rvlstLowerAlpha; V.StartFrom = F.unicode() - u'a' + 1; }
            else { V.ListType = rvlstUpperAlpha; V.StartFrom = F.unicode() - u'A' + 1; }
            V.FormatString = LevelFormatText(M.captured(1)) + QLatin1String("%0:s") + LevelFormatText(M.captured(3));
            // A marker showing 0 starts the list at 1.
            V.StartFrom = std::max(1, V.StartFrom);
        } else {
            V.ListType = rvlstBullet;
            V.FormatString = Shown;
        }
        // Later paragraphs of a numbered list show later numbers: the list is
        // known by its kind and format, not by the number.
        const QString Key = QStringLiteral("marker/%1/%2/%3").arg(V.ListType).arg(V.FontName, V.FormatString);
        return OneLevelList(Key, V);
    }

    // Ends a paragraph at its current level, also when it is empty.
    void EndPara() {
        FlushText();
        EnterLevel();
        CurrentBody().push_back(TRVBlockData{false, MakePara(), nullptr});
    }

    // Ends the current paragraph and with it a cell of the table at depth AtLevel, 1 for the
    // outermost.
    void EndCell(int AtLevel) {
        FlushText();
        if (AtLevel < 1) AtLevel = 1;
        // A \cell in a paragraph without \intbl still makes a cell: the level is raised, and
        // EnterLevel opens the table it needs.
        if (Para.Level < AtLevel) Para.Level = AtLevel;
        EnterLevel();
        while (int(Tables.size()) > AtLevel) CloseTable();
        TRVRtfTable& T = Tables.back();
        // Added even without text, so a cell ended this way has at least one paragraph.
        T.CurCell.push_back(TRVBlockData{false, MakePara(), nullptr});
        T.CurRow.push_back(std::move(T.CurCell));
        T.CurCell.clear();
        // Keeps damaged input from growing a row without limit; BuildTable has the same limit for
        // columns.
        if (T.CurRow.size() > 20000) T.CurRow.resize(20000);
    }

    // Ends the row at depth AtLevel with the given definitions. Deeper tables are closed first, so
    // they end up inside this row's last cell.
    void EndRow(int AtLevel, const TRVRtfRowDefs& Defs) {
        FlushText();
        if (AtLevel < 1) AtLevel = 1;
        while (int(Tables.size()) > AtLevel) CloseTable();
        if (int(Tables.size()) < AtLevel) return; // a stray row end
        TRVRtfTable& T = Tables.back();
        // Content left after the last cell mark, such as a nested table just closed, still becomes
        // a cell.
        if (!T.CurCell.empty()) {
            T.CurRow.push_back(std::move(T.CurCell));
            T.CurCell.clear();
        }
        // A row end without cells adds neither a row nor definitions, so the two lists stay
        // equally long.
        if (T.CurRow.empty()) return;
        T.Rows.push_back(std::move(T.CurRow));
        T.CurRow.clear();
        T.Defs.push_back(Defs);
    }

    // ---- tables of the header ---------------------------------------------
    QColor ColorAt(int Index) const {
        // An invalid color is returned for index 0, a negative index and one past the table;
        // callers take it as "no color" or put black in its place.
        return Index > 0 && size_t(Index) < Colors.size() ? Colors[size_t(Index)] : QColor();
    }

    // ---- pictures ----------------------------------------------------------
    void EndPict() {
        QByteArray Data = PictBin;
        // A picture comes either as raw bytes after \bin or as hex digits; the raw bytes are used
        // when both are there. The buffers are emptied at once, because \pict itself does not
        // clear them.
        if (Data.isEmpty()) Data = QByteArray::fromHex(PictHex);
        PictHex.clear();
        PictBin.clear();
        if (PictDib && !Data.isEmpty()) {
            // A device-independent bitmap: made a BMP file for the decoder.
            QByteArray File("BM");
            // The file header of a BMP has 14 bytes: BM, the file size, four zero bytes and the
            // offset of the pixels. Numbers are written lowest byte first: 1000 bytes of bitmap
            // give the size 1014, stored as F6 03 00 00.
            const quint32 Size = quint32(14 + Data.size());
            for (int i = 0; i < 4; ++i) File += char((Size >> (8 * i)) & 0xFF);
            File += QByteArray(4, '\0');
            quint32 Off = 14;
            if (Data.size() >= 4) {
                const quint32 Hdr = quint32(uchar(Data[0])) | (quint32(uchar(Data[1])) << 8);
                Off += Hdr;
            }
            for (int i = 0; i < 4; ++i) File += char((Off >> (8 * i)) & 0xFF);
            File += Data;
            QImage Img;
            if (!Img.loadFromData(File, "BMP")) Data.clear();
            else {
                // The item keeps the picture as PNG. Data is emptied before the buffer writes into
                // it.
                Img = Img.convertToFormat(QImage::Format_ARGB32);
                Data.clear();
                QBuffer Buf(&Data);
                Buf.open(QIODevice::WriteOnly);
                Img.save(&Buf, "PNG");
            }
        } else if (PictKind.isEmpty()) {
            Data.clear(); // metafiles and other kinds are not shown
        }
        PictDib = false;
        PictKind.clear();
        // Taken over before the tests that may drop the picture, so the data of a dropped picture
        // does not reach the next one.
        std::optional<TRVPictureInfo> Info = std::move(PendingPicInfo);
        PendingPicInfo.reset();
        if (Data.isEmpty()) return;
        // The hook may replace the bytes, so the test whether they can be read comes after it.
        if (Hooks.ImportPicture && !Hooks.ImportPicture(Data)) return;
        QBuffer Buf(&Data);
        Buf.open(QIODevice::ReadOnly);
        QImageReader R(&Buf);
        // Looks at the format and size without decoding the whole picture; what the image reader
        // does not recognise adds no item.
        if (!R.canRead() || !R.size().isValid()) return;
        TRVItemData It;
        It.Kind = rvikPicture;
        if (Info) It.Picture = *Info;
        else {
            // The wanted size in twips is converted with rounding: 1450 gives (1450 + 7) / 15 =
            // 97. Without a wanted size the picture's own pixels count.
            It.Picture.Width = PicWGoal > 0 ? (PicWGoal + 7) / 15 : R.size().width();
            It.Picture.Height = PicHGoal > 0 ? (PicHGoal + 7) / 15 : R.size().height();
        }
        It.Picture.Data = Data;
        It.StyleNo = Exact ? std::clamp(St.Char.Cs - 10, 0, int(C.Style.TextStyles.size()) - 1) : LastStyle;
        if (!PendingTag.isEmpty()) { It.Tag = PendingTag; PendingTag.clear(); }
        AddItem(std::move(It));
    }

    // ---- vexa groups ---------------------------------------------------------
    void EndVexa(const QString& Word, const QByteArray& Text) {
        const QByteArray T = Text.trimmed();
        if (Word == QLatin1String("vexastylesheet")) {
            TRVContent S;
            if (RVLoadNative(QByteArray::fromHex(T), S)) {
                // Replaces the whole style table, so this group has to come before text and list
                // overrides, whose style numbers would otherwise point into the old table. If the
                // data cannot be loaded, Exact stays false and the formatting words are used.
                C.Style = S.Style;
                Exact = true;
            }
        } else if (Word == QLatin1String("vexatag")) {
            PendingTag = QString::fromLatin1(T);
        } else if (Word == QLatin1String("vexapict")) {
            PendingPicInfo = RVPictureFromBlob(QByteArray::fromHex(T));
        } else if (Word == QLatin1String("vexahotspot")) {
            // The text is the hex data, optionally followed by a space and the tag. Hex digits
            // contain no space, so the first one is the border, and the tag may hold further ones.
            const qsizetype Sp = T.indexOf(' ');
            TRVItemData It;
            It.Kind = rvikHotspot;
            It.Picture = RVPictureFromBlob(QByteArray::fromHex(Sp < 0 ? T : T.left(Sp)));
            It.Picture.Data.clear();
            if (Sp >= 0) It.Tag = QString::fromLatin1(T.mid(Sp + 1));
            It.StyleNo = Exact ? std::clamp(St.Char.Cs - 10, 0, int(C.Style.TextStyles.size()) - 1) : LastStyle;
            FlushText();
            AddItem(std::move(It));
        } else if (Word == QLatin1String("vexaline")) {
            // Two numbers, width and color. Parts that are not there read as 0, and the width is
            // kept from 0 to 100.
            const QList<QByteArray> P = T.split(' ');
            Para.VexaLine = true;
            Para.VexaLineWidth = std::clamp(P.value(0).toInt(), 0, 100);
            const qint64 Col = P.value(1).toLongLong();
            // The color is one 32-bit number with alpha on top: 4278190080 is 0xFF000000, opaque
            // black. A value outside 32 bits, such as -1, means no color.
            Para.VexaLineColor = Col >= 0 && Col <= 0xFFFFFFFFLL ? QColor::fromRgba(QRgb(Col)) : QColor();
        } else if (Word == QLatin1String("vexalistat")) {
            Para.ListStart = std::max(-1, T.toInt());
        } else if (Word == QLatin1String("vexatable")) {
            // Goes into the row being defined, so it has to follow \trowd, which resets the
            // definitions.
            TRVRtfRowDefs& D = InNestProps ? NestDefs : RowDefs;
            D.Info = RVTableInfoFromBlob(QByteArray::fromHex(T));
            D.HasExact = true;
        } else if (Word == QLatin1String("vexacell")) {
            TRVRtfRowDefs& D = InNestProps ? NestDefs : RowDefs;
            // Belongs to the next \cellx, which closes the cell; read after it, the data would go
            // to the following cell.
            D.Pending.Info = RVCellInfoFromBlob(QByteArray::fromHex(T));
            D.Pending.HasExact = true;
        }
    }

    // ---- groups ---------------------------------------------------------------
    void Push() {
        // Past the limit a group gets no state of its own, and only its brace is counted. With
        // 1002 groups open, Stack holds 1000 and Overflow is 2.
        if (Stack.size() >= size_t(RVRtfMaxGroupDepth)) { ++Overflow; return; }
        Stack.push_back(St);
    }

    void Pop() {
        // The innermost groups close first, so counted braces are used up before a real state is
        // restored. A closing brace with nothing open is ignored.
        if (Overflow > 0) { --Overflow; return; }
        if (Stack.empty()) return;
        FlushText();
        // The old state is kept, because what has to be done next depends on the destination that
        // just ended and on the one now in force.
        const TRVRtfState Old = std::move(St);
        St = std::move(Stack.back());
        Stack.pop_back();
        // A group inside a destination has the same Dest and does not end it: an instruction split
        // into several inner groups is gathered until the outer one closes. Font entries are the
        // exception, since each inner group of the font table may complete a font.
        if (Old.Dest == St.Dest && Old.Dest != rdFontTbl && Old.Dest != rdListTable) {
            if (Old.InFieldResult && !St.InFieldResult) FieldTarget.clear();
            return;
        }
        switch (Old.Dest) {
        case rdPict: EndPict(); break;
        case rdFldInst: {
            const qsizetype H = FldInst.indexOf("HYPERLINK");
            FieldTarget.clear();
            if (H >= 0) {
                // The target is the text between the first two quotes after HYPERLINK. Without
                // quotes all that follows the word is taken; 9 is the length of the word.
                const qsizetype Q1 = FldInst.indexOf('"', H);
                const qsizetype Q2 = Q1 < 0 ? -1 : FldInst.indexOf('"', Q1 + 1);
                if (Q1 >= 0 && Q2 > Q1) FieldTarget = RVRtfDecodeTarget(FldInst.mid(Q1 + 1, Q2 - Q1 - 1), Dec);
                else FieldTarget = QString::fromLatin1(FldInst.mid(H + 9).trimmed());
                // The hook sees the decoded target and may change it, before the result text uses
                // it as its tag.
                if (Hooks.ReadHyperlink) Hooks.ReadHyperlink(FieldTarget);
            }
            FldInst.clear();
            break;
        }
        case rdBookmark: {
            TRVItemData It;
            It.Kind = rvikCheckpoint;
            It.Name = Bookmark;
            Bookmark.clear();
            It.StyleNo = Exact ? 0 : LastStyle;
            AddItem(std::move(It));
            break;
        }
        case rdVexa: EndVexa(Old.VexaWord, VexaText); VexaText.clear(); break;
        case rdFontTbl:
            // Stores a name that was not ended by a semicolon. After a semicolon Run has already
            // stored the name and emptied FontName, so nothing is added twice.
            if (FontNo >= 0) {
                QString Name = FontName.trimmed();
                if (Name.endsWith(u';')) Name.chop(1);
                if (!Name.isEmpty()) Fonts.insert(FontNo, qMakePair(Name, FontCharset));
            }
            if (St.Dest != rdFontTbl) FontNo = -1;
            FontName.clear();
            FontCharset = 1;
            break;
        case rdListLevel:
            // Levels beyond the limit are dropped, and those already read stay.
            if (!Lists.empty() && Lists.back().Levels.size() < size_t(TRVListInfo::MaxLevels)) Lists.back().Levels.push_back(Level);
            break;
        case rdLevelText: {
            // A length byte, then the marker with placeholders below 9.
            QString T = LevelText;
            LevelText.clear();
            if (T.endsWith(u';')) T.chop(1);
            // Example: \'02\'00. with its closing semicolon. The semicolon is cut off, the length
            // byte 2 removed, the character 0 becomes "%0:s", and with the full stop the format is
            // "%0:s.".
            if (!T.isEmpty()) T.remove(0, 1);
            QString F;
            // A percent sign of the text is doubled, as in every level format.
            for (QChar Ch : T)
                F += Ch.unicode() < 9 ? QStringLiteral("%%1:s").arg(Ch.unicode()) : Ch == u'%' ? QStringLiteral("%%") : QString(Ch);
            Level.FormatString = F;
            break;
        }
        case rdListOverrideEntry:
            // One override read whole: its \ls stands for the list of its \listid.
            if (OverrideLs > 0 && !OverrideToTable.contains(OverrideLs)) {
                // The list table must have been read by now. An override whose \listid is not in
                // it is left out, and the first override for an \ls number wins.
                for (size_t i = 0; i < ListIds.size(); ++i)
                    if (ListIds[i] == OverrideListId) {
                        OverrideToTable.insert(OverrideLs, int(i));
                        if (!Exact) {
                            // Each override gets its own copy of the list, so two \ls numbers for
                            // one \listid are separate lists.
                            C.Style.ListStyles.push_back(Lists[i]);
                            OverrideToList.insert(OverrideLs, int(C.Style.ListStyles.size()) - 1);
                        }
                        break;
                    }
            }
            OverrideLs = OverrideListId = 0;
            break;
        default: break;
        }
        if (Old.InFieldResult && !St.InFieldResult) FieldTarget.clear();
    }

    // ---- control words --------------------------------------------------------
    void Word(TRVRtfWord K, QByteArrayView W, bool HasArg, int Arg, bool Starred) {
        // A word without a number switches on and one with 0 switches off: \b gives 1, \b0 gives
        // 0.
        const int A = HasArg ? Arg : 1;
        // Destinations first.
        if (St.Dest == rdSkip) return;
        if (K == rwU) {
            FlushBytes();
            int V = Arg;
            // Arguments are signed 16-bit numbers: -3913 stands for 61623, which is 0xF0B7.
            // Numbers that still do not fit become U+FFFD.
            if (V < 0 && V >= -32768) V += 65536;
            char16_t U = 0xFFFD;
            if (V >= 0 && V <= 0xFFFF) U = char16_t(V);
            if (QChar::isLowSurrogate(U)) {
                if (!PendingText.isEmpty() && PendingText.back().isHighSurrogate()) PendingText += QChar(U);
                else PendingText += QChar(0xFFFD);
            } else {
                if (!PendingText.isEmpty() && PendingText.back().isHighSurrogate()) PendingText.back() = QChar(0xFFFD);
                if (St.Dest == rdNormal) PendingText += QChar(U);
                else AddChars(QString(QChar(U)));
            }
            // The next characters are the fallback for programs without Unicode. An escaped byte,
            // a character word or a \bin block counts as one of them.
            SkipChars = St.Uc;
            return;
        }
        if (const char16_t Special = RVRtfSpecialChar(K)) {
            FlushBytes();
            if (SkipChars > 0) --SkipChars;
            else AddChars(QString(QChar(Special)));
            return;
        }
        if (St.Dest == rdMarkerText) {
            // Only the marker's characters and font count: a picture or field
            // in it is no item of the paragraph.
            if (K == rwF) { FlushBytes(); St.Char.Font = Arg; Marker.Font = Arg; }
            else if (K == rwPict || K == rwField || K == rwFldinst || K == rwFldrslt || K == rwBkmkstart ||
                     K == rwBkmkend || K == rwObject || K == rwShp || K == rwPn || Starred) St.Dest = rdSkip;
            return;
        }
        // The text before the group must become an item first, as the group's data may belong to
        // what follows.
        if (W.startsWith("vexa") && Starred) { FlushText(); St.Dest = rdVexa; St.VexaWord = QString::fromLatin1(W); VexaText.clear(); return; }
        if (K == rwFonttbl) { St.Dest = rdFontTbl; return; }
        if (K == rwColortbl) { St.Dest = rdColorTbl; return; }
        if (K == rwStylesheet) { St.Dest = rdStyleSheet; return; }
        if (K == rwListtable) { St.Dest = rdListTable; return; }
        if (K == rwListoverridetable) { St.Dest = rdListOverride; return; }
        // Flushed so that the picture comes after the text that stood before it.
        if (K == rwPict) { FlushText(); St.Dest = rdPict; PicW = PicH = PicWGoal = PicHGoal = 0; PictKind.clear(); PictDib = false; return; }
        if (K == rwFldinst) { FlushText(); St.Dest = rdFldInst; FldInst.clear(); return; }
        // The result is normal text of the document; only the flag makes it a link, and it has an
        // effect only while FieldTarget is not empty.
        if (K == rwFldrslt) { FlushText(); St.InFieldResult = true; St.Dest = rdNormal; return; }
        if (K == rwBkmkstart) { FlushText(); St.Dest = rdBookmark; Bookmark.clear(); return; }
        // The marker is not part of the paragraph's text. A new marker replaces one already read
        // for this paragraph.
        if (K == rwPntext || K == rwListtext) { FlushText(); St.Dest = rdMarkerText; Marker = TRVRtfMarker(); return; }
        // Decimal unless a word in the group says otherwise. The values are stored in Para, which
        // the end of the group does not restore.
        if (K == rwPn) { St.Dest = rdPn; Para.PnType = rvlstDecimal; Para.PnBefore.clear(); Para.PnAfter.clear(); Para.PnFont = -1; return; }
        // Row properties of a nested table stand in a group of their own; reading it as normal
        // text lets the common row words handle it. InNestProps stays set until \nestrow.
        if (K == rwNesttableprops) { InNestProps = true; NestDefs = TRVRtfRowDefs(); St.Dest = rdNormal; return; }
        // Groups that are not part of the shown text, or repeat something for simpler readers.
        // \nonesttables is one of the latter: its \par would add an extra paragraph after each
        // nested row.
        if (K == rwInfo || K == rwHeader || K == rwFooter || K == rwHeaderl || K == rwHeaderr || K == rwFooterl ||
            K == rwFooterr || K == rwFootnote || K == rwNonesttables || K == rwObject || K == rwBkmkend ||
            K == rwXmlnstbl || K == rwThemedata || K == rwColorschememapping || K == rwLatentstyles ||
            K == rwDatastore || K == rwGenerator || K == rwFiletbl || K == rwRevtbl || K == rwRsidtbl ||
            K == rwPgdsctbl || K == rwShp || K == rwNonshppict || K == rwComment || K == rwAnnotation) {
            FlushText();
            St.Dest = rdSkip;
            return;
        }
        switch (St.Dest) {
        case rdFontTbl:
            // A new entry starts without the charset of the one before. Charset 0 is stored as 1,
            // which is also the value of a font without \fcharset.
            if (K == rwF) { FontNo = Arg; FontName.clear(); FontCharset = 1; }
            else if (K == rwFcharset) FontCharset = Arg == 0 ? 1 : Arg;
            return;
        case rdColorTbl:
            if (K == rwRed) Red = std::clamp(Arg, 0, 255);
            else if (K == rwGreen) Green = std::clamp(Arg, 0, 255);
            else if (K == rwBlue) Blue = std::clamp(Arg, 0, 255);
            return;
        case rdStyleSheet: return;
        case rdListTable:
            // The id comes later in the group; the 0 holds its place so that ListIds and Lists
            // stay equally long.
            if (K == rwList) { Lists.emplace_back(); ListIds.push_back(0); }
            else if (K == rwListlevel) { St.Dest = rdListLevel; Level = TRVListLevel(); Level.FontName = QStringLiteral("Arial"); }
            else if (K == rwListid && !ListIds.empty()) ListIds.back() = Arg;
            else if (K == rwListname) St.Dest = rdListName;
            return;
        case rdListLevel:
            if (K == rwLevelnfc) {
                // Kinds not listed become bullets: 23, the code RTF has for them, and also formats
                // such as 5 (ordinal).
                switch (Arg) {
                case 0: Level.ListType = rvlstDecimal; break;
                case 1: Level.ListType = rvlstUpperRoman; break;
                case 2: Level.ListType = rvlstLowerRoman; break;
                case 3: Level.ListType = rvlstUpperAlpha; break;
                case 4: Level.ListType = rvlstLowerAlpha; break;
                default: Level.ListType = rvlstBullet; break;
                }
            } else if (K == rwLeveljc) Level.MarkerAlignment = Arg;
            else if (K == rwLevelstartat) Level.StartFrom = Arg;
            else if (K == rwLeveltext) { St.Dest = rdLevelText; LevelText.clear(); }
            else if (K == rwLevelnumbers) St.Dest = rdSkip;
            else if (K == rwF) {
                auto It = Fonts.find(Arg);
                if (It != Fonts.end()) { Level.FontName = It->first; Level.FontCharset = It->second; }
            } else if (K == rwFs) Level.FontSizeHalfPoints = Arg;
            else if (K == rwCf) Level.FontColor = ColorAt(Arg).isValid() ? ColorAt(Arg) : QColor(0, 0, 0);
            else if (K == rwLi) { Level.LeftIndent = Arg / 15; }
            else if (K == rwFi) { Level.FirstIndent = 0; Level.MarkerIndent = Level.LeftIndent + Arg / 15; }
            return;
        case rdListOverride:
            // Reset at the start of each entry; the two numbers are put to use in Pop, when both
            // have been read.
            if (K == rwListoverride) { St.Dest = rdListOverrideEntry; OverrideListId = OverrideLs = 0; }
            return;
        case rdListOverrideEntry:
            if (K == rwListid) OverrideListId = Arg;
            else if (K == rwLs) OverrideLs = Arg;
            return;
        case rdPict:
            if (K == rwPngblip) PictKind = "png";
            else if (K == rwJpegblip) PictKind = "jpeg";
            else if (K == rwDibitmap) { PictKind = "dib"; PictDib = true; }
            else if (K == rwWmetafile || K == rwEmfblip || K == rwMacpict || K == rwWbitmap) { PictKind.clear(); PictDib = false; }
            else if (K == rwPicw) PicW = Arg;
            else if (K == rwPich) PicH = Arg;
            else if (K == rwPicwgoal) PicWGoal = std::clamp(Arg, 0, 1 << 24);
            else if (K == rwPichgoal) PicHGoal = std::clamp(Arg, 0, 1 << 24);
            return;
        case rdPn:
            if (K == rwPnlvlblt) Para.PnType = rvlstBullet;
            else if (K == rwPndec) Para.PnType = rvlstDecimal;
            else if (K == rwPnlcltr) Para.PnType = rvlstLowerAlpha;
            else if (K == rwPnucltr) Para.PnType = rvlstUpperAlpha;
            else if (K == rwPnlcrm) Para.PnType = rvlstLowerRoman;
            else if (K == rwPnucrm) Para.PnType = rvlstUpperRoman;
            else if (K == rwPnstart) Para.PnStart = Arg;
            else if (K == rwPnf) { Para.PnFont = Arg; St.Char.Font = Arg; }
            else if (K == rwPntxtb || K == rwPntxta) {
                St.Dest = rdPnText;
                Para.PnAfterText = K == rwPntxta;
                (Para.PnAfterText ? Para.PnAfter : Para.PnBefore).clear();
            }
            return;
        case rdFldInst: case rdBookmark: case rdVexa: case rdLevelText: case rdListName: case rdPnText:
            return;
        default: break;
        }
        TRVRtfRowDefs& D = InNestProps ? NestDefs : RowDefs;
        // Text and paragraph words.
        if (K == rwPar || K == rwSect || K == rwPage) { EndPara(); return; }
        // A line break inside a paragraph is the character U+2028 in the text and not a new
        // paragraph.
        if (K == rwLine) { FlushBytes(); PendingText += QChar(0x2028); return; }
        if (K == rwTab) { FlushBytes(); PendingText += u'\t'; return; }
        if (K == rwCell) { EndCell(1); return; }
        // Nested cells lie at depth 2 or deeper, also when \itap was not given.
        if (K == rwNestcell) { EndCell(std::max(2, Para.Level)); return; }
        if (K == rwRow) { EndRow(1, RowDefs); return; }
        if (K == rwNestrow) { EndRow(std::max(2, Para.Level), NestDefs); InNestProps = false; return; }
        if (K == rwAnsicpg) { CodePage = Arg; return; }
        if (K == rwDeff) { DefFont = Arg; return; }
        if (K == rwUc) { St.Uc = std::clamp(Arg, 0, 10); return; }
        if (K == rwPard) {
            FlushText();
            // Resets the table level as well, so the paragraph is outside tables until \intbl or
            // \itap comes again. Tables already open are not closed before the next item or
            // paragraph end.
            Para = TRVRtfPara();
            return;
        }
        if (K == rwPlain) { FlushText(); const int Cs = St.Char.Cs; St.Char = TRVRtfChar(); St.Char.Cs = Exact ? -1 : Cs; return; }
        // Does not lower a level that \itap has set before: \itap2\intbl stays at 2.
        if (K == rwIntbl) { Para.Level = std::max(Para.Level, 1); return; }
        if (K == rwItap) { Para.Level = std::clamp(Arg, 0, RVMaxTableNesting); return; }
        if (K == rwS) { Para.S = Arg; return; }
        if (K == rwLs) { Para.Ls = Arg; return; }
        if (K == rwIlvl) { Para.Ilvl = Arg; return; }
        if (K == rwQl) { Para.Align = rvaLeft; return; }
        if (K == rwQr) { Para.Align = rvaRight; return; }
        if (K == rwQc) { Para.Align = rvaCenter; return; }
        if (K == rwQj) { Para.Align = rvaJustify; return; }
        if (K == rwFi) { Para.Fi = Arg; return; }
        if (K == rwLi) { Para.Li = Arg; return; }
        if (K == rwRi) { Para.Ri = Arg; return; }
        if (K == rwSb) { Para.Sb = Arg; return; }
        if (K == rwSa) { Para.Sa = Arg; return; }
        if (K == rwSl) { Para.Sl = Arg; return; }
        if (K == rwSlmult) { Para.SlMult = Arg; return; }
        if (K == rwCbpat) { Para.Back = Arg; return; }
        if (K == rwRtlpar) { Para.BiDi = rvbdRightToLeft; return; }
        if (K == rwLtrpar) { Para.BiDi = rvbdLeftToRight; return; }
        // Row definitions.
        if (K == rwTrowd) { D = TRVRtfRowDefs(); return; }
        if (K == rwTrhdr) { D.Header = true; return; }
        if (K == rwClmgf) { D.Pending.HFirst = true; return; }
        if (K == rwClmrg) { D.Pending.HMerge = true; return; }
        if (K == rwClvmgf) { D.Pending.VFirst = true; return; }
        if (K == rwClvmrg) { D.Pending.VMerge = true; return; }
        if (K == rwClvertalc) { D.Pending.Info.VAlign = 1; return; }
        if (K == rwClvertalb) { D.Pending.Info.VAlign = 2; return; }
        if (K == rwClcbpat) { D.Pending.Info.Color = ColorAt(Arg); return; }
        if (K == rwCellx) {
            if (D.Cells.size() < 20000) {
                D.Pending.Right = Arg;
                if (!D.Pending.HasExact) {
                    // Edges count from the left of the row: \cellx1440 and \cellx4320 give the
                    // widths 96 and (4320 - 1440) / 15 = 192. Edges that run backwards give 0.
                    const int Left = D.Cells.empty() ? 0 : D.Cells.back().Right;
                    D.Pending.Info.Width = std::max(0, Arg - Left) / 15;
                }
                D.Cells.push_back(D.Pending);
            }
            // Done even when the limit is reached, so the words of a dropped cell do not reach the
            // next one.
            D.Pending = TRVRtfCellDef();
            return;
        }
        // Character words.
        FlushText();
        // The text so far is already an item with the old formatting. Unknown words get here too;
        // the flush they cause does no harm, as AddItem joins equal neighbours.
        TRVRtfChar& Ch = St.Char;
        if (K == rwF) Ch.Font = Arg;
        else if (K == rwFs) Ch.Size = std::clamp(Arg, 1, 3276);
        else if (K == rwB) Ch.Style = A ? (Ch.Style | rvfsBold) : (Ch.Style & ~rvfsBold);
        else if (K == rwI) Ch.Style = A ? (Ch.Style | rvfsItalic) : (Ch.Style & ~rvfsItalic);
        else if (K == rwStrike) Ch.Style = A ? (Ch.Style | rvfsStrikeOut) : (Ch.Style & ~rvfsStrikeOut);
        else if (K == rwUl) Ch.Underline = A ? rvutNormal : -1;
        else if (K == rwUlnone) Ch.Underline = -1;
        else if (K == rwUlth) Ch.Underline = rvutThick;
        else if (K == rwUldb) Ch.Underline = rvutDouble;
        else if (K == rwUld) Ch.Underline = rvutDotted;
        else if (K == rwUlthd) Ch.Underline = rvutThickDotted;
        else if (K == rwUldash) Ch.Underline = rvutDashed;
        else if (K == rwUlthdash) Ch.Underline = rvutThickDashed;
        else if (K == rwUlldash) Ch.Underline = rvutLongDashed;
        else if (K == rwUlthldash) Ch.Underline = rvutThickLongDashed;
        else if (K == rwUldashd) Ch.Underline = rvutDashDotted;
        else if (K == rwUlthdashd) Ch.Underline = rvutThickDashDotted;
        else if (K == rwUldashdd) Ch.Underline = rvutDashDotDotted;
        else if (K == rwUlthdashdd) Ch.Underline = rvutThickDashDotDotted;
        else if (K == rwUlc) Ch.UnderlineColor = Arg;
        else if (K == rwCf) Ch.Color = Arg;
        else if (K == rwChcbpat || K == rwHighlight || K == rwCb) Ch.Back = Arg;
        else if (K == rwUp) Ch.Up = A;
        else if (K == rwDn) Ch.Up = -A;
        else if (K == rwSuper) Ch.Up = Ch.Size / 2;
        else if (K == rwSub) Ch.Up = -Ch.Size / 2;
        else if (K == rwNosupersub) Ch.Up = 0;
        else if (K == rwCharscalex) Ch.Scale = Arg;
        else if (K == rwExpndtw) Ch.Spacing = Arg;
        else if (K == rwProtect) Ch.Protect = A != 0;
        else if (K == rwCs) Ch.Cs = Arg;
        // Anything else is skipped.
    }

    void Symbol(char S) {
        switch (S) {
        case '\\': case '{': case '}': AddByte(S); break;
        case '~': FlushBytes(); if (SkipChars > 0) --SkipChars; else AddChars(QString(QChar(0xA0))); break;
        case '_': FlushBytes(); if (SkipChars > 0) --SkipChars; else AddChars(QString(QChar(0x2011))); break;
        case '-': break;
        // A backslash at the end of a line means \par. Of a CR LF pair the first character does
        // this, and Run drops the second as an ordinary line end.
        case '\n': case '\r': if (St.Dest == rdNormal) EndPara(); break;
        case '\t': AddByte('\t'); break;
        default: break;
        }
    }

    // The main loop. Returns false only when the header does not fit, before C is touched; after
    // that, damage of any kind is read over until the input ends.
    bool Run() {
        // Accept leading blanks and a byte-order mark before the header.
        qsizetype Start = 0;
        if (In.startsWith("\xEF\xBB\xBF")) Start = 3;
        while (Start < In.size() && (In[Start] == ' ' || In[Start] == '\r' || In[Start] == '\n' || In[Start] == '\t')) ++Start;
        // The version number is not tested. Reading starts at the brace itself, so the outermost
        // group is pushed like the others.
        if (In.mid(Start, 5) != "{\\rtf") {
            qWarning() << "rich text: not RTF";
            return false;
        }
        C = TRVContent();
        Colors.push_back(QColor());
        Pos = Start;
        bool Starred = false;
        const qsizetype N = In.size();
        while (Pos < N) {
            const char Ch = In[Pos];
            // Bytes are decoded before the state is saved. Text may stay in PendingText, because
            // the new group starts with the same formatting.
            if (Ch == '{') { FlushBytes(); Push(); ++Pos; Starred = false; continue; }
            if (Ch == '}') {
                FlushBytes();
                Pop();
                ++Pos;
                continue;
            }
            if (Ch == '\\') {
                ++Pos;
                if (Pos >= N) break;
                const char Next = In[Pos];
                // The star belongs to the next control word, which is tested against the known
                // starred destinations below.
                if (Next == '*') { Starred = true; ++Pos; continue; }
                if (Next == '\'') {
                    const int Hi = Pos + 1 < N ? RVRtfHex(In[Pos + 1]) : -1;
                    const int Lo = Pos + 2 < N ? RVRtfHex(In[Pos + 2]) : -1;
                    Pos += 1;
                    if (Hi < 0 || Lo < 0) continue; // a broken escape is dropped
                    Pos += 2;
                    const char B = char(Hi * 16 + Lo);
                    // Where an escaped byte goes depends on the destination. An instruction keeps
                    // it raw, and picture data takes it as two hex digits. In a level text a value
                    // below 0x20 is a length or a placeholder and must not pass through a code
                    // page. Elsewhere it waits in PendingBytes, as it may be half of a character.
                    if (St.Dest == rdFldInst) FldInst += B;
                    else if (St.Dest == rdLevelText && PendingBytes.isEmpty() && SkipChars == 0 && uchar(B) < 0x20) LevelText += QChar(char16_t(uchar(B)));
                    else if (St.Dest == rdPict) PictHex += QByteArray::number(uchar(B), 16).rightJustified(2, '0');
                    else if (SkipChars > 0) --SkipChars;
                    else PendingBytes += B;
                    continue;
                }
                if (!((Next >= 'a' && Next <= 'z') || (Next >= 'A' && Next <= 'Z'))) {
                    ++Pos;
                    // Kept with its backslash; RVRtfDecodeTarget resolves the escape later.
                    if (St.Dest == rdFldInst) { FldInst += '\\'; FldInst += Next; continue; }
                    Symbol(Next);
                    continue;
                }
                qsizetype E = Pos;
                while (E < N && E - Pos < 32 && ((In[E] >= 'a' && In[E] <= 'z') || (In[E] >= 'A' && In[E] <= 'Z'))) ++E;
                const QByteArrayView W(In.constData() + Pos, E - Pos);
                bool HasArg = false;
                qint64 Arg = 0;
                bool Neg = false;
                if (E < N && In[E] == '-') { Neg = true; ++E; }
                qsizetype DStart = E;
                while (E < N && In[E] >= '0' && In[E] <= '9') {
                    // Stops growing at about 10^12, far from the limit of 64 bits, while the
                    // remaining digits are still read and so do not turn into text.
                    if (Arg < 100000000000LL) Arg = Arg * 10 + (In[E] - '0');
                    ++E;
                }
                HasArg = E > DStart;
                // A minus sign without digits is not part of the word and is given back: after
                // \emdash-x the text goes on with "-x".
                if (!HasArg && Neg) --E;
                if (Neg) Arg = -Arg;
                const bool Space = E < N && In[E] == ' ';
                // One space after a word only ends it; a second one is text.
                if (Space) ++E;
                // \bin below uses the full number; all other words get it limited to int.
                const int A = int(std::clamp<qint64>(Arg, INT_MIN, INT_MAX));
                if (St.Dest == rdFldInst) {
                    FldInst += '\\';
                    FldInst += W;
                    if (HasArg) FldInst += QByteArray::number(A);
                    if (Space) FldInst += ' ';
                    Pos = E;
                    continue;
                }
                const TRVRtfWord K = RVRtfWordOf(W);
                // Handled here and not in Word, because the bytes may contain braces and
                // backslashes and must be passed over as a block, also in a skipped group.
                if (K == rwBin) {
                    // Binary data: at most the rest of the input.
                    qint64 Len = std::max<qint64>(0, Arg);
                    // A length larger than what is left is cut to the rest, so Pos cannot pass the
                    // end.
                    Len = std::min<qint64>(Len, N - E);
                    const QByteArray Bin = In.mid(E, qsizetype(Len));
                    if (St.Dest == rdPict) PictBin += Bin;
                    Pos = E + qsizetype(Len);
                    if (SkipChars > 0) --SkipChars;
                    continue;
                }
                Pos = E;
                // The star means that a reader may skip the group if it does not know the word.
                // Words not in this list set the group to rdSkip, and its inner groups inherit
                // that.
                if (Starred && St.Dest != rdSkip) {
                    Starred = false;
                    const bool Is = W.startsWith("vexa") || K == rwFldinst || K == rwBkmkstart || K == rwBkmkend ||
                                    K == rwListtable || K == rwListoverridetable || K == rwNesttableprops || K == rwPn;
                    if (!Is) { FlushText(); St.Dest = rdSkip; continue; }
                }
                Starred = false;
                // The last argument is true for words that begin with vexa, whether or not a star
                // stood before them; for other words Word gets false.
                Word(K, W, HasArg, A, W.startsWith("vexa"));
                continue;
            }
            if (St.Dest == rdSkip || St.Dest == rdVexa) {
                // A skipped group's text, or our own data (hex digits): up to
                // the next control character at once, line ends left out.
                qsizetype E = Pos;
                while (E < N && In[E] != '\\' && In[E] != '{' && In[E] != '}') ++E;
                if (St.Dest == rdVexa) {
                    for (qsizetype From = Pos; From < E;) {
                        qsizetype To = From;
                        while (To < E && In[To] != '\r' && In[To] != '\n') ++To;
                        VexaText.append(In.constData() + From, To - From);
                        From = To < E ? To + 1 : To;
                    }
                }
                Pos = E;
                continue;
            }
            ++Pos;
            // Line ends in the file only break long lines and are no text.
            if (Ch == '\r' || Ch == '\n') continue;
            switch (St.Dest) {
            case rdSkip: break;
            // Drops blanks and other characters, so PictHex holds nothing but digits.
            case rdPict: if (RVRtfHex(Ch) >= 0) PictHex += Ch; break;
            case rdFldInst: FldInst += Ch; break;
            case rdColorTbl:
                if (Ch == ';') {
                    Colors.push_back(Red >= 0 || Green >= 0 || Blue >= 0
                                         ? QColor(std::max(Red, 0), std::max(Green, 0), std::max(Blue, 0))
                                         : QColor());
                    Red = Green = Blue = -1;
                    if (Colors.size() > 65536) Colors.pop_back();
                }
                break;
            case rdFontTbl:
                if (Ch == ';') {
                    // The semicolon ends an entry, which also separates fonts that are written one
                    // after another without groups of their own.
                    if (FontNo >= 0 && !FontName.trimmed().isEmpty()) Fonts.insert(FontNo, qMakePair(FontName.trimmed(), FontCharset));
                    FontName.clear();
                } else AddByte(Ch);
                break;
            case rdVexa: VexaText += Ch; break;
            default:
                if (Ch == '\0') break;
                if (St.Dest == rdNormal && SkipChars == 0 && PendingBytes.isEmpty() && uchar(Ch) >= 0x20 &&
                    uchar(Ch) < 0x80) {
                    // A run of plain 7-bit text is taken whole.
                    qsizetype E = Pos;
                    // Stops at the first character that needs a decision of its own. The loop
                    // already stepped over the run's first character, so the copy begins at Pos -
                    // 1 and is one longer than E - Pos.
                    while (E < N && uchar(In[E]) >= 0x20 && uchar(In[E]) < 0x80 && In[E] != '\\' && In[E] != '{' &&
                           In[E] != '}')
                        ++E;
                    PendingText += QLatin1String(In.constData() + Pos - 1, E - Pos + 1);
                    Pos = E;
                    break;
                }
                AddByte(Ch);
                break;
            }
        }
        // The input may end inside open groups. Text read so far is kept, but Pop does not run for
        // them, so a picture cut off in the middle adds no item.
        FlushText();
        // Whatever is still open ends here.
        Para.Level = 0;
        // With level 0 this closes the tables still open and puts them into Top, ahead of the last
        // paragraph.
        EnterLevel();
        TRVParaData Last = MakePara();
        // Added even when empty, so the body has at least one block. RVNormalizeContent then gets
        // the complete content.
        Top.push_back(TRVBlockData{false, std::move(Last), nullptr});
        C.Body = std::move(Top);
        RVNormalizeContent(C);
        return true;
    }
};

} // namespace

// Reads into a local object and moves it to Content at the end, so the caller's document is not
// changed when the header is refused. The reader holds references to Rtf and Hooks, which both
// live until this call returns.
bool RVLoadRtf(const QByteArray& Rtf, TRVContent& Content, const TRVIOHooks& Hooks) {
    TRVContent Out;
    TRVRtfReader R(Rtf, Hooks, Out);
    if (!R.Run()) return false;
    Content = std::move(Out);
    return true;
}
