/*
 * Turns document content into Markdown text and reads Markdown back into content. On the way out,
 * one writer appends to a single string: the body walk takes the blocks in order, keeps track of
 * the open list and hands paragraphs to an inline step that joins neighbouring text of equal marks
 * and escapes it. Tables are first gathered into a grid of inline strings, since a pipe-table row
 * has to fit on one line. On the way in, Qt's parser fills a temporary document that the shared
 * importer converts, and several of the writer's choices follow what that reader accepts.
 */
#include "core/platform/richtext/RVHtml.h"

#include "core/platform/richtext/RVQtImport_p.h"

#include <algorithm>

namespace {

// Characters escaped wherever they stand in a text. Those that matter only at a block's start,
// such as "#" or "-", are left to Escape, so "a-b" stays readable.
bool RVMdIsPunct(char16_t U) {
    switch (U) {
    case u'\\': case u'`': case u'*': case u'_': case u'[': case u']': case u'<': case u'>': case u'|': case u'~':
    case u'&':
        return true;
    default:
        return false;
    }
}

// Holds references to its arguments, so it may not outlive the call that made it. LinkNo runs
// through the whole document, table cells included.
struct TRVMarkdownWriter {
    const TRVContent& C;
    const TRVIOHooks& Hooks;
    const TRVSavePicture& SavePicture;
    QString Out;
    int LinkNo = 0;                  // link texts written so far

    int WrittenStyle(int No) const { return C.Style.WrittenTextNo(No); }

    // Text with Markdown's characters escaped; a line break continues the
    // block at its indentation. AtStart: the text begins the block, where
    // "#", "+", "-", "=" and "1." would start a construct.
    static void Escape(QString& O, QStringView S, bool AtStart, const QString& Indent, bool InTable) {
        // Digits counted since the block's start: "12. x" becomes "12\. x", while "2024 was"
        // passes unchanged because neither "." nor ")" follows the number.
        qsizetype Digits = 0;
        for (qsizetype i = 0; i < S.size(); ++i) {
            if (!AtStart) {
                // Past a block's start, a stretch of characters that stay
                // as they are goes in one step.
                qsizetype End = i;
                while (End < S.size()) {
                    const char16_t V = S[End].unicode();
                    if (V == 0x2028 || (V < 0x20 && V != u'\t') || V == u'!' || RVMdIsPunct(V)) break;
                    ++End;
                }
                if (End > i) {
                    O += S.mid(i, End - i);
                    // The loop's own ++i then lands on End, the first character that needs a
                    // decision.
                    i = End - 1;
                    continue;
                }
            }
            const char16_t U = S[i].unicode();
            if (U == 0x2028) {
                // Qt's reader makes a paragraph of each line and drops
                // "<br>" in tables: a break outside lists is a paragraph end.
                if (InTable) O += u' ';
                else if (Indent.isEmpty()) O += QLatin1String("\n\n");
                else { O += QLatin1String("\\\n"); O += Indent; }
                // A new line can start a construct just as the block can, so the start rules apply
                // again: "# b" after a break becomes "\# b".
                AtStart = true;
                Digits = 0;
                continue;
            }
            if (U < 0x20 && U != u'\t') continue;
            if (AtStart && (U == u' ' || U == u'\t') && Digits == 0) {
                // Leading blanks would be taken as indentation.
                O += QLatin1String("&#32;");
                continue;
            }
            if (AtStart && U >= u'0' && U <= u'9') { ++Digits; O += S[i]; continue; }
            if (AtStart && Digits > 0 && (U == u'.' || U == u')')) { O += u'\\'; O += S[i]; AtStart = false; continue; }
            if (AtStart && Digits == 0 && (U == u'#' || U == u'+' || U == u'-' || U == u'=')) { O += u'\\'; O += S[i]; AtStart = false; continue; }
            AtStart = false;
            // An exclamation mark matters only before a bracket: "Hi!" stays as it is, "!["
            // becomes "\!\[".
            if (RVMdIsPunct(U) || (U == u'!' && i + 1 < S.size() && S[i + 1] == u'[')) O += u'\\';
            O += S[i];
        }
    }

    // Gives an empty string, and so no picture, when normalising leaves no data or the callback
    // returns no src. ">" and line feeds are taken out of the src because either would end the
    // angle-bracketed destination early.
    QString Picture(const TRVItemData& It) {
        const QByteArray Data = RVNormalizePictureData(It.Picture.Data);
        if (Data.isEmpty()) return {};
        const QString Src = SavePicture ? SavePicture(Data, It) : RVPictureDataUri(Data);
        if (Src.isEmpty()) return {};
        // Qt's reader drops a picture without a description.
        QString S = QStringLiteral("![picture](<") + QString(Src).remove(u'>').remove(u'\n') + QStringLiteral(">)");
        return S;
    }

    // A paragraph's items as inline Markdown. Runs of equal marks are joined
    // so that a mark never closes and opens between two items.
    QString Inline(const TRVParaData& P, const QString& Indent, bool InTable, bool InList) {
        QString O;
        bool AtStart = true;
        QString RunText;
        quint8 RunMarks = 0;
        QString RunLink;
        bool RunOpen = false;
        // Writes the pending run and clears its text; without an open run it does nothing. It has
        // to be called before anything goes straight into O, or that output would land ahead of
        // the text that precedes it.
        auto Flush = [&]() {
            if (!RunOpen) return;
            RunOpen = false;
            QString Body;
            // Blanks at the ends stay outside the marks, or they would not count as marks.
            qsizetype L = 0, R = RunText.size();
            // A bold " big " becomes " **big** ". In a run of blanks alone L reaches R, so the
            // first part below writes it all and no marks appear.
            if (RunMarks || !RunLink.isEmpty()) {
                while (L < R && (RunText[L] == u' ' || RunText[L] == u'\t')) ++L;
                while (R > L && (RunText[R - 1] == u' ' || RunText[R - 1] == u'\t')) --R;
            }
            if (L > 0) { Escape(O, QStringView(RunText).left(L), AtStart, Indent, InTable); AtStart = false; }
            if (L < R) {
                QString Open, Close;
                // Closing marks are prepended so that they mirror the opening ones: bold, italic
                // and struck text opens with "***~~" and closes with "~~***". A link's brackets go
                // around the marks.
                if (RunMarks & rvfsBold) { Open += QLatin1String("**"); Close.prepend(QLatin1String("**")); }
                if (RunMarks & rvfsItalic) { Open += u'*'; Close.prepend(u'*'); }
                if (RunMarks & rvfsStrikeOut) { Open += QLatin1String("~~"); Close.prepend(QLatin1String("~~")); }
                if (!RunLink.isEmpty()) O += u'[';
                O += Open;
                // A mark or "[" in front already keeps "#" or "1." from starting a construct, so
                // the start rules are needed for bare text only.
                Escape(O, QStringView(RunText).mid(L, R - L), AtStart && Open.isEmpty() && RunLink.isEmpty(), Indent, InTable);
                O += Close;
                if (!RunLink.isEmpty()) {
                    QString T = RunLink;
                    T.remove(u'\n').remove(u'\r');
                    // Blanks and brackets would end or confuse a plain destination, so "a b.htm"
                    // is written as "](<a b.htm>)".
                    if (T.contains(u' ') || T.contains(u'(') || T.contains(u')') || T.contains(u'<') || T.contains(u'>')) {
                        T.replace(u'<', QLatin1String("%3C")).replace(u'>', QLatin1String("%3E"));
                        O += QStringLiteral("](<") + T + QStringLiteral(">)");
                    } else {
                        O += QStringLiteral("](") + T.replace(u'\\', QLatin1String("\\\\")) + u')';
                    }
                }
                AtStart = false;
            }
            if (R < RunText.size()) { Escape(O, QStringView(RunText).mid(R), AtStart, Indent, InTable); AtStart = false; }
            RunText.clear();
        };
        for (size_t i = 0; i < P.Items.size(); ++i) {
            // A copy only for the hook, which may change it.
            TRVItemData Changed;
            const TRVItemData* Item = &P.Items[i];
            if (Hooks.SaveItem) {
                Changed = P.Items[i];
                Item = &Changed;
                QString Text;
                bool DoDefault = true;
                Hooks.SaveItem(Changed, rvsfMarkdown, Text, DoDefault);
                // The hook's text goes in as it is, without escaping, so it has to be Markdown
                // already.
                if (!DoDefault) {
                    Flush();
                    O += Text;
                    AtStart = false;
                    continue;
                }
            }
            const TRVItemData& It = *Item;
            if (It.Kind == rvikPicture || It.Kind == rvikHotspot) {
                Flush();
                O += Picture(It);
                AtStart = false;
                continue;
            }
            // Skipped without a Flush, so a checkpoint inside a bold stretch does not split the
            // run.
            if (It.Kind != rvikText || It.Text.isEmpty()) continue;
            const TFontInfo& F = C.Style.TextStyles[size_t(WrittenStyle(It.StyleNo))];
            QString Text = It.Text;
            // A task marker at a list item's start stays a task marker.
            if (i == 0 && InList && (Text.startsWith(QLatin1String("[ ] ")) || Text.startsWith(QLatin1String("[x] ")) ||
                                     Text.startsWith(QLatin1String("[X] ")))) {
                // Goes straight to O because Escape would turn "[x] " into "\[x\] ". At item 0 no
                // run is open yet, so the order holds.
                O += Text.left(4);
                Text = Text.mid(4);
                AtStart = false;
            }
            const quint8 Marks = quint8(F.Style & (rvfsBold | rvfsItalic | rvfsStrikeOut));
            QString Link;
            if (F.Jump) {
                QString Extras;
                if (!RVHyperlinkTarget(Hooks, LinkNo, It, rvsfMarkdown, Link, Extras)) Link.clear();
            }
            // Two bold items "ab" and "cd" give "**abcd**". A change of font size or colour does
            // not end a run, since only marks and link are compared.
            if (RunOpen && (Marks != RunMarks || Link != RunLink)) Flush();
            RunOpen = true;
            RunMarks = Marks;
            RunLink = Link;
            RunText += Text;
        }
        Flush();
        return O;
    }

    static QString Plain(const TRVBody& B) {
        // A nested table's cells inside a pipe table: their text, one line each.
        QString S;
        // A depth-first walk without recursion: Pos holds the next block to visit for the body at
        // the same place in Stack.
        std::vector<const TRVBody*> Stack{&B};
        std::vector<size_t> Pos{0};
        while (!Stack.empty()) {
            const TRVBody& Cur = *Stack.back();
            size_t& I = Pos.back();
            if (I >= Cur.size()) { Stack.pop_back(); Pos.pop_back(); continue; }
            // The index moves on before cells are pushed, because push_back may reallocate Pos and
            // invalidate I. The walk later resumes behind the table.
            const TRVBlockData& X = Cur[I++];
            if (X.IsTable) {
                // Pushed in reverse so that the first cell is on top and its text comes first.
                for (auto It = X.Table->Cells.rbegin(); It != X.Table->Cells.rend(); ++It) { Stack.push_back(&It->Body); Pos.push_back(0); }
                continue;
            }
            QString Line;
            for (const TRVItemData& It : X.Para.Items)
                if (It.Kind == rvikText) Line += It.Text;
            if (Line.isEmpty()) continue;
            S += Line;
            S += QChar(0x2028);
        }
        if (S.endsWith(QChar(0x2028))) S.chop(1);
        return S;
    }

    void Table(const TRVTableData& T) {
        // Row by row: with 3 columns, row 1 and column 2 give index 5. Cell positions must lie
        // within Rows and Cols; places without a cell stay empty.
        std::vector<QString> Grid(size_t(T.Rows) * size_t(T.Cols));
        for (const TRVCellData& Cell : T.Cells) {
            QString S;
            for (const TRVBlockData& X : Cell.Body) {
                QString Chunk;
                // The line separators Plain puts between texts become blanks here, so cells "a"
                // and "b" of a nested table read "a b".
                if (X.IsTable) Escape(Chunk, Plain(TRVBody{X}), false, QString(), true);
                else Chunk = Inline(X.Para, QString(), true, false);
                if (Chunk.isEmpty()) continue;
                if (!S.isEmpty()) S += u' ';
                S += Chunk;
            }
            // Escape has already made text pipes "\|", but pipes from hooks or picture sources are
            // still bare. The first step turns these into "\|" and the escaped ones into "\\|",
            // which the second brings back to "\|".
            S.replace(u'|', QLatin1String("\\|"));
            S.replace(QLatin1String("\\\\|"), QLatin1String("\\|"));
            Grid[size_t(Cell.Row) * T.Cols + Cell.Col] = S;
        }
        for (int r = 0; r < T.Rows; ++r) {
            Out += u'|';
            for (int c = 0; c < T.Cols; ++c) {
                const QString& S = Grid[size_t(r) * T.Cols + c];
                Out += u' ';
                Out += S;
                Out += S.isEmpty() ? QLatin1String("|") : QLatin1String(" |");
            }
            Out += u'\n';
            // A pipe table needs the delimiter row below its first row, so row 0 becomes the
            // heading whatever HeadingRows says.
            if (r == 0) {
                Out += u'|';
                for (int c = 0; c < T.Cols; ++c) Out += QLatin1String(" --- |");
                Out += u'\n';
            }
        }
        Out += u'\n';
    }

    void Body(const TRVBody& B) {
        // One counter per list level; OpenList is the list being written, or -1. Leaving a list
        // adds a line feed, so that a blank line separates it from what follows.
        std::vector<int> Counters(TRVListInfo::MaxLevels, 0);
        int OpenList = -1;
        for (const TRVBlockData& X : B) {
            if (X.IsTable) {
                if (OpenList >= 0) { Out += u'\n'; OpenList = -1; }
                Table(*X.Table);
                continue;
            }
            const TRVParaData& P = X.Para;
            if (P.IsLine) {
                if (OpenList >= 0) { Out += u'\n'; OpenList = -1; }
                Out += QLatin1String("---\n\n");
                continue;
            }
            if (P.ListNo >= 0 && C.Style.IsValidListNo(P.ListNo)) {
                const TRVListInfo& L = C.Style.ListStyles[size_t(P.ListNo)];
                const int Level = std::clamp(P.ListLevel, 0, TRVListInfo::MaxLevels - 1);
                if (OpenList != P.ListNo) {
                    // Without the comment between them, two adjacent lists would be read as one.
                    if (OpenList >= 0) Out += QLatin1String("\n<!-- -->\n\n");
                    std::fill(Counters.begin(), Counters.end(), 0);
                    OpenList = P.ListNo;
                }
                // An item restarts the numbering of the levels below it.
                for (int l = Level + 1; l < TRVListInfo::MaxLevels; ++l) Counters[size_t(l)] = 0;
                const TRVListLevel Lv = size_t(Level) < L.Levels.size() ? L.Levels[size_t(Level)] : TRVListLevel();
                const QString Indent(Level * 4, u' ');
                QString Marker;
                if (Lv.IsNumbered()) {
                    // Counted from 1: Qt's reader keeps no start numbers, and a
                    // nested list may interrupt its item's text only with "1.".
                    int& N = Counters[size_t(Level)];
                    // Items with ListStart -1, -1, 5, -1 are numbered 1, 2, 1, 2: a start value
                    // restarts the count but is not itself written.
                    N = P.ListStart >= 0 ? 1 : N + 1;
                    Marker = QString::number(N) + QLatin1String(". ");
                } else {
                    Marker = QStringLiteral("- ");
                }
                Out += Indent + Marker;
                // Continuation lines align with the item's text: at level 1 with marker "10. "
                // they are indented by 4 + 4 = 8 blanks.
                Out += Inline(P, Indent + QString(Marker.size(), u' '), false, true);
                Out += u'\n';
                continue;
            }
            if (OpenList >= 0) { Out += u'\n'; OpenList = -1; }
            const QString Text = Inline(P, QString(), false, false);
            // Blank lines have no meaning of their own in Markdown, so empty paragraphs are
            // dropped.
            if (Text.isEmpty()) continue;
            Out += Text;
            Out += QLatin1String("\n\n");
        }
        if (OpenList >= 0) Out += u'\n';
    }

    QString Run() {
        // Blocks end in a blank line; trimming leaves a single line feed at the end of the text.
        Body(C.Body);
        while (Out.endsWith(QLatin1String("\n\n"))) Out.chop(1);
        return Out;
    }
};

} // namespace

QString RVSaveMarkdown(const TRVContent& Content, const TRVIOHooks& Hooks, const TRVSavePicture& SavePicture) {
    TRVMarkdownWriter W{Content, Hooks, SavePicture, {}};
    return W.Run();
}

// Returns true whatever the input, as any text is valid Markdown. The Qt document is temporary and
// needs no undo history.
bool RVLoadMarkdown(const QString& Markdown, TRVContent& Content, const TRVIOHooks& Hooks, const TRVLoadPicture& LoadPicture) {
    TRVOfflineTextDocument Doc;
    Doc.setUndoRedoEnabled(false);
    Doc.setMarkdown(Markdown, QTextDocument::MarkdownDialectGitHub);
    TRVQtImportOptions Options;
    Options.Markdown = true;
    RVImportQtDocument(Doc, Content, Hooks, LoadPicture, Options);
    return true;
}
