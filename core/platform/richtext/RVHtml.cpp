/*
 * Saves rich text content as an XHTML page and loads HTML into such content. Saving walks the
 * blocks of the body, going down into table cells, and appends to one UTF-16 string whose front is
 * moved to a UTF-8 buffer between blocks; the CSS of a style is built on first use and kept.
 * Loading works on the markup as text first: the clipboard fragment is cut out, background tags
 * become spans, and a scan drops elements, limits nesting and notes list starts. Qt then parses
 * the result, and the import turns that document into content.
 */
#include "core/platform/richtext/RVHtml.h"

#include "core/platform/richtext/RVQtImport_p.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>

// The type is told from the first bytes: FF D8 is a JPEG, "GIF8" a GIF. Whatever begins otherwise
// is labelled PNG, so data in another format has to be converted before it comes here.
QString RVPictureDataUri(const QByteArray& Data) {
    const char* Mime = Data.startsWith("\xFF\xD8") ? "image/jpeg" : Data.startsWith("GIF8") ? "image/gif" : "image/png";
    return QStringLiteral("data:") + QLatin1String(Mime) + QStringLiteral(";base64,") + QString::fromLatin1(Data.toBase64());
}

// Fails for another scheme, for a URI without a comma and for data that decodes to nothing; in the
// last case Data has already been overwritten with the empty result.
bool RVDecodeDataUri(const QString& Src, QByteArray& Data) {
    if (!Src.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) return false;
    const qsizetype Comma = Src.indexOf(u',');
    if (Comma < 0) return false;
    // The 5 is the length of "data:". For "data:image/png;base64,AAAA" the head is
    // "image/png;base64" and the body "AAAA"; the media type itself is not looked at.
    const QStringView Head = QStringView(Src).mid(5, Comma - 5);
    const QStringView Body = QStringView(Src).mid(Comma + 1);
    if (Head.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)) {
        Data = QByteArray::fromBase64(Body.toLatin1());
    } else {
        Data = QByteArray::fromPercentEncoding(Body.toUtf8());
    }
    return !Data.isEmpty();
}

namespace {

// Text for XHTML: markup characters as entities, characters XML does not
// allow dropped.
void RVHtmlEscape(QString& Out, QStringView S) {
    // Characters that stay go over in runs, the others one by one.
    const qsizetype N = S.size();
    // The start of the stretch not yet copied. For "a<b" the loop stops at 1, copies "a", sets Run
    // to 2 and adds the entity; the "b" is copied after the loop.
    qsizetype Run = 0;
    for (qsizetype i = 0; i < N; ++i) {
        const char16_t U = S[i].unicode();
        // Below 0x20 only the tab stays: line feeds and carriage returns are dropped too. A line
        // break inside a text is expected as U+2028 and becomes a br element.
        const bool Stays = U >= 0x20 ? U != u'&' && U != u'<' && U != u'>' && U != u'"' && U != 0x2028 && U != 0xFFFE && U != 0xFFFF
                                     : U == u'\t';
        if (Stays) continue;
        if (i > Run) Out += S.mid(Run, i - Run);
        Run = i + 1;
        switch (U) {
        case u'&': Out += QLatin1String("&amp;"); break;
        case u'<': Out += QLatin1String("&lt;"); break;
        case u'>': Out += QLatin1String("&gt;"); break;
        case u'"': Out += QLatin1String("&quot;"); break;
        case 0x2028: Out += QLatin1String("<br />"); break;
        default: break; // characters XML does not allow
        }
    }
    if (N > Run) Out += S.mid(Run, N - Run);
}

// Opaque colours are written as #rrggbb. Others carry their alpha as a percentage with two
// decimals: 128 of 255 becomes 50.20%.
QString RVHtmlColor(const QColor& C) {
    if (C.alpha() == 255) return C.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4%)").arg(C.red()).arg(C.green()).arg(C.blue()).arg(QString::number(C.alpha() * 100.0 / 255.0, 'f', 2));
}

QString RVHtmlNumber(double V) {
    // Three decimals always put a point into the string, so removing zeros stops there at the
    // latest: 12.500 becomes 12.5, and 100.000 becomes "100." and then 100, not 1.
    QString S = QString::number(V, 'f', 3);
    while (S.endsWith(u'0')) S.chop(1);
    if (S.endsWith(u'.')) S.chop(1);
    return S;
}

// Writes one document: the first four members refer to objects of the caller, which must outlive
// the writer, and the rest is state that Run builds up. Nothing is reset at the end, so each
// document needs a new writer.
struct TRVHtmlWriter {
    const TRVContent& C;
    const TRVIOHooks& Hooks;
    const TRVSavePicture& SavePicture;
    const TRVHtmlOptions& Options;
    QString Out;
    QByteArray Written;              // the UTF-8 of what Spill took from Out
    std::vector<QString> SpanStyles; // per text style, built once
    std::vector<QString> ParaAttrs;  // per paragraph style, outside and inside lists
    bool Carrier = false;            // the checkpoint being written has no text after it
    int LinkNo = 0;                  // link texts written so far

    // The style an item is written with: search marks fall back to their base.
    int WrittenStyle(int No) const { return C.Style.WrittenTextNo(No); }

    // With a Base only what differs from it is written, since the text inherits the rest from the
    // body element; without one the font is described in full. A change of Jump writes the
    // decoration and the colour even where both equal the base, because HTML readers give links an
    // underline and a colour of their own.
    static QString FontCss(const TFontInfo& F, const TFontInfo* Base) {
        QString S;
        if (!Base || F.FontName != Base->FontName) {
            QString Name = F.FontName;
            // The name stands between apostrophes in the CSS, so one inside it would end it early.
            Name.remove(u'\'');
            S += QStringLiteral("font-family:'") + Name + QStringLiteral("'; ");
        }
        // Sizes are kept in half points: 21 is written as 10.5pt.
        if (!Base || F.SizeHalfPoints != Base->SizeHalfPoints)
            S += QStringLiteral("font-size:") + RVHtmlNumber(F.SizeHalfPoints / 2.0) + QStringLiteral("pt; ");
        if (!Base || F.Bold() != Base->Bold()) S += F.Bold() ? QStringLiteral("font-weight:700; ") : QStringLiteral("font-weight:400; ");
        if (!Base || F.Italic() != Base->Italic()) S += F.Italic() ? QStringLiteral("font-style:italic; ") : QStringLiteral("font-style:normal; ");
        if (!Base || F.Underline() != Base->Underline() || F.StrikeOut() != Base->StrikeOut() || F.Jump != Base->Jump) {
            if (!F.Underline() && !F.StrikeOut()) S += QStringLiteral("text-decoration:none; ");
            else S += QStringLiteral("text-decoration:") + (F.Underline() ? QStringLiteral(" underline") : QString()) +
                      (F.StrikeOut() ? QStringLiteral(" line-through") : QString()) + QStringLiteral("; ");
        }
        // Underline kinds and colours and the character scale are left out: Qt's
        // reader drops them, and a second save must give the same HTML.
        if (F.Color.isValid() && (!Base || F.Color != Base->Color || F.Jump != Base->Jump))
            S += QStringLiteral("color:") + RVHtmlColor(F.Color) + QStringLiteral("; ");
        if (F.BackColor.isValid() && (!Base || F.BackColor != Base->BackColor))
            S += QStringLiteral("background-color:") + RVHtmlColor(F.BackColor) + QStringLiteral("; ");
        // Only the sign of VShift goes into the HTML: whatever its amount, it becomes plain
        // superscript or subscript.
        if (F.VShift != 0 && (!Base || F.VShift != Base->VShift))
            S += F.VShift > 0 ? QStringLiteral("vertical-align:super; ") : QStringLiteral("vertical-align:sub; ");
        // CharSpacing counts fifteenths of a pixel: 30 is written as 2px.
        if (F.CharSpacing != 0 && (!Base || F.CharSpacing != Base->CharSpacing))
            S += QStringLiteral("letter-spacing:") + RVHtmlNumber(F.CharSpacing / 15.0) + QStringLiteral("px; ");
        // Each piece above ends in "; ", and the last of these goes. The body element in Run adds
        // its own semicolon for this reason.
        if (S.endsWith(u' ')) S.chop(2);
        return S;
    }

    // A null string marks a style not built yet, an empty one a style that needs no CSS. FontCss
    // returns null when nothing differs from the base, so that result is turned into an empty
    // string; otherwise it would be built again for each text. The list gets its full size at
    // once, which keeps the returned references valid.
    const QString& SpanStyle(int No) {
        if (SpanStyles.empty()) SpanStyles.resize(C.Style.TextStyles.size());
        QString& S = SpanStyles[size_t(No)];
        if (S.isNull()) {
            S = FontCss(C.Style.TextStyles[size_t(No)], Options.DefaultStyleAsStyle0 ? &C.Style.TextStyles[0] : nullptr);
            if (S.isNull()) S = QLatin1String("");
        }
        return S;
    }

    QString ParaCss(const TParaInfo& P, bool InList) {
        // Inside a list the left margin is written as 0 whatever the style says: there the indent
        // comes from the level of the list element.
        QString S = QStringLiteral("white-space:pre-wrap; margin-top:%1px; margin-bottom:%2px; margin-left:%3px; margin-right:%4px; text-indent:%5px;")
                        .arg(P.SpaceBefore).arg(P.SpaceAfter).arg(InList ? 0 : P.LeftIndent).arg(P.RightIndent).arg(P.FirstIndent);
        switch (P.LineSpacingType) {
        // 100 percent is the normal spacing and is left out. The other kinds need Qt's own
        // property beside the height, because CSS has one line-height and could not tell a minimum
        // from a fixed height or a distance.
        case rvlsPercent: if (P.LineSpacing != 100) S += QStringLiteral(" line-height:%1%;").arg(P.LineSpacing); break;
        case rvlsLineHeightAtLeast: S += QStringLiteral(" line-height:%1px; -qt-line-height-type:minimum;").arg(P.LineSpacing); break;
        case rvlsLineHeightExact: S += QStringLiteral(" line-height:%1px; -qt-line-height-type:fixed;").arg(P.LineSpacing); break;
        case rvlsSpaceBetween: S += QStringLiteral(" line-height:%1px; -qt-line-height-type:line-distance;").arg(P.LineSpacing); break;
        }
        if (P.Background.isValid()) S += QStringLiteral(" background-color:") + RVHtmlColor(P.Background) + u';';
        return S;
    }

    // Builds the alignment, direction and style attributes of a p or li element, beginning with
    // the space that separates them from the tag name.
    const QString& ParaAttributes(const TRVParaData& Para, bool InList) {
        const int No = C.Style.ValidParaNo(Para.ParaNo);
        if (ParaAttrs.empty()) ParaAttrs.resize(C.Style.ParaStyles.size() * 2);
        // Two slots for each paragraph style: style 3 uses slot 6 outside lists and slot 7 inside.
        // A finished entry contains at least the style attribute, so a null string can only mean
        // that it has not been built.
        QString& A = ParaAttrs[size_t(No) * 2 + (InList ? 1 : 0)];
        if (!A.isNull()) return A;
        const TParaInfo& P = C.Style.ParaStyles[size_t(No)];
        static const char* const Al[] = {nullptr, "right", "center", "justify"};
        // Left (0) is the default of HTML and is not written; a value outside the table is passed
        // over the same way instead of reading past its end.
        if (P.Alignment > 0 && P.Alignment <= 3) A += QStringLiteral(" align=\"") + QLatin1String(Al[P.Alignment]) + u'"';
        if (P.BiDiMode == rvbdRightToLeft) A += QStringLiteral(" dir=\"rtl\"");
        else if (P.BiDiMode == rvbdLeftToRight) A += QStringLiteral(" dir=\"ltr\"");
        A += QStringLiteral(" style=\"") + ParaCss(P, InList) + u'"';
        return A;
    }

    void Picture(const TRVItemData& It) {
        QByteArray Data = RVNormalizePictureData(It.Picture.Data);
        // A picture without usable data, or one for which the callback returns no address, leaves
        // nothing at all in the HTML. Without a callback the data goes into the page itself as a
        // data URI.
        if (Data.isEmpty()) return;
        const QString Src = SavePicture ? SavePicture(Data, It) : RVPictureDataUri(Data);
        if (Src.isEmpty()) return;
        Out += QStringLiteral("<img src=\"");
        RVHtmlEscape(Out, Src);
        Out += u'"';
        if (It.Picture.Width > 0) Out += QStringLiteral(" width=\"%1\"").arg(It.Picture.Width);
        if (It.Picture.Height > 0) Out += QStringLiteral(" height=\"%1\"").arg(It.Picture.Height);
        Out += QStringLiteral(" alt=\"\" />");
    }

    void Item(const TRVItemData& Source) {
        // The hook gets a copy, so the content being saved stays as it is. What is written below
        // comes from this copy, not from Source.
        TRVItemData It = Source;
        if (Hooks.SaveItem) {
            QString Text;
            bool DoDefault = true;
            Hooks.SaveItem(It, rvsfHTML, Text, DoDefault);
            if (!DoDefault) {
                // The hook's text goes in unescaped: it has to be finished markup that fits into a
                // paragraph.
                Out += Text;
                return;
            }
        }
        switch (It.Kind) {
        case rvikText: {
            // Leaving here keeps an empty text from producing an empty span, and from asking for a
            // link target.
            if (It.Text.isEmpty()) return;
            const int Style = WrittenStyle(It.StyleNo);
            const TFontInfo& F = C.Style.TextStyles[size_t(Style)];
            QString Target, Extras;
            // Only a style with Jump can give a link, and only when a target is found. Otherwise
            // the text is still written, as a plain span.
            const bool Link = F.Jump && RVHyperlinkTarget(Hooks, LinkNo, It, rvsfHTML, Target, Extras);
            if (Link) {
                Out += QStringLiteral("<a href=\"");
                RVHtmlEscape(Out, Target);
                Out += QStringLiteral("\">");
            }
            const QString& Css = SpanStyle(Style);
            if (!Css.isEmpty()) {
                Out += QStringLiteral("<span style=\"");
                Out += Css;
                Out += QStringLiteral("\">");
            } else {
                Out += QStringLiteral("<span>");
            }
            RVHtmlEscape(Out, It.Text);
            Out += QStringLiteral("</span>");
            if (Link) Out += QStringLiteral("</a>");
            break;
        }
        // A hotspot is written as its picture alone; if it has no data, Picture writes nothing for
        // it.
        case rvikPicture:
        case rvikHotspot:
            Picture(It);
            break;
        case rvikCheckpoint:
            Out += QStringLiteral("<a name=\"");
            RVHtmlEscape(Out, It.Name);
            // Qt's reader gives a name to the text after it; with none in the
            // paragraph an invisible character carries it (our reader drops it).
            Out += Carrier ? QStringLiteral("\">&#xFEFF;</a>") : QStringLiteral("\"></a>");
            break;
        }
    }

    void Items(const TRVParaData& P) {
        // The last item that puts something visible into the paragraph. HasContent tells "item 0"
        // from "none", as both leave LastContent at 0. With a text at 0 and a checkpoint at 1 the
        // checkpoint lies behind the content and becomes a Carrier; in the opposite order it does
        // not.
        size_t LastContent = 0;
        bool HasContent = false;
        for (size_t i = 0; i < P.Items.size(); ++i)
            if ((P.Items[i].Kind == rvikText && !P.Items[i].Text.isEmpty()) || P.Items[i].Kind == rvikPicture ||
                (P.Items[i].Kind == rvikHotspot && !P.Items[i].Picture.Data.isEmpty())) {
                LastContent = i;
                HasContent = true;
            }
        // Neighbours that would be written alike become one span, as Qt's
        // reader joins them.
        for (size_t i = 0; i < P.Items.size(); ++i) {
            const TRVItemData& It = P.Items[i];
            Carrier = It.Kind == rvikCheckpoint && (!HasContent || i > LastContent);
            // With a hook nothing is joined, because the hook has to see each item as it stands in
            // the content.
            if (Hooks.SaveItem || It.Kind != rvikText || i + 1 >= P.Items.size()) { Item(It); continue; }
            // The joined item keeps the style and tag of the first one. The inner loop moves i on,
            // so the items taken in are not written again.
            TRVItemData Joined = It;
            while (i + 1 < P.Items.size() && Alike(Joined, P.Items[i + 1])) Joined.Text += P.Items[++i].Text;
            Item(Joined);
        }
    }

    // Two texts are alike when both are written with the same CSS and are either both no links or
    // links with the same tag. Styles with different numbers can match, for instance when they
    // differ only in a property FontCss leaves out.
    bool Alike(const TRVItemData& A, const TRVItemData& B) {
        if (B.Kind != rvikText || A.Kind != rvikText) return false;
        const int SA = WrittenStyle(A.StyleNo), SB = WrittenStyle(B.StyleNo);
        const bool LA = C.Style.TextStyles[size_t(SA)].Jump && !A.Tag.isEmpty();
        const bool LB = C.Style.TextStyles[size_t(SB)].Jump && !B.Tag.isEmpty();
        if (LA != LB || (LA && A.Tag != B.Tag)) return false;
        return SA == SB || SpanStyle(SA) == SpanStyle(SB);
    }

    // Open list elements: the list style's level kinds, innermost last.
    struct TOpenList {
        // Decides between the closing tags of ol and ul, which have to match the element that was
        // opened.
        bool Numbered;
    };

    static QString ListStyleType(const TRVListLevel& V) {
        switch (V.ListType) {
        case rvlstDecimal: return QStringLiteral("decimal");
        case rvlstLowerAlpha: return QStringLiteral("lower-alpha");
        case rvlstUpperAlpha: return QStringLiteral("upper-alpha");
        case rvlstLowerRoman: return QStringLiteral("lower-roman");
        case rvlstUpperRoman: return QStringLiteral("upper-roman");
        case rvlstImageListCounter: return QStringLiteral("decimal");
        default: break;
        }
        // A bullet is known by the first character of its format string; an empty string counts as
        // the usual round bullet. The codes A7 and F0A7 are what a square bullet has in symbol
        // fonts, and a letter "o" often stands for a circle. Other characters become a disc, so a
        // special bullet is not kept.
        const QChar M = V.FormatString.isEmpty() ? QChar(0x2022) : V.FormatString.at(0);
        if (M == QChar(0x25CB) || M == u'o') return QStringLiteral("circle");
        if (M == QChar(0x25AA) || M == QChar(0x25A0) || M == u'\xA7' || M == QChar(0xF0A7)) return QStringLiteral("square");
        return QStringLiteral("disc");
    }

    // Writes the blocks of the document or of a table cell. Lists are nested HTML elements here
    // while the content only gives each paragraph a level, so Open records which elements are
    // open. After a list item its li stays open, so that a deeper list can go inside it; the next
    // item or CloseTo ends it.
    void Body(const TRVBody& B, int Depth) {
        std::vector<TOpenList> Open;
        int OpenListNo = -1;
        // Leaves the N outermost lists open. Each list closed has an item still open, so both end
        // tags are written together.
        auto CloseTo = [&](size_t N) {
            while (Open.size() > N) {
                Out += Open.back().Numbered ? QStringLiteral("</li></ol>") : QStringLiteral("</li></ul>");
                Open.pop_back();
            }
        };
        for (size_t Index = 0; Index < B.size(); ++Index) {
            // Between two blocks is the place to empty the buffer. Cells come through here as
            // well, so a document that is one large table is also moved out piece by piece.
            Spill();
            const TRVBlockData& X = B[Index];
            // Qt's reader ends a body with an empty paragraph after a table itself.
            if (Index + 1 == B.size() && Index > 0 && B[Index - 1].IsTable && !X.IsTable && X.Para.Items.empty() &&
                X.Para.ListNo < 0 && !X.Para.IsLine && X.Para.ParaNo == 0)
                break;
            // A table, a plain paragraph or a number without a list style ends all open lists.
            // Forgetting OpenListNo makes a later item open new elements even if it belongs to the
            // same list.
            if (X.IsTable || X.Para.ListNo < 0 || !C.Style.IsValidListNo(X.Para.ListNo)) {
                CloseTo(0);
                OpenListNo = -1;
                if (X.IsTable) Table(*X.Table, Depth + 1);
                else Para(X.Para);
                continue;
            }
            const TRVParaData& P = X.Para;
            const TRVListInfo& L = C.Style.ListStyles[size_t(P.ListNo)];
            // The level indexes elements below and decides how many are opened, so a value out of
            // range is brought to the nearest valid one.
            const int Level = std::clamp(P.ListLevel, 0, TRVListInfo::MaxLevels - 1);
            // A start value has an effect only on a numbered level that the list style really has;
            // on a bullet it does not split the list.
            const bool Restart = P.ListStart >= 0 && size_t(Level) < L.Levels.size() && L.Levels[size_t(Level)].IsNumbered();
            // The second test is for a level that is already open. If it is not, the loop below
            // opens it anyway and sets the start value there. With levels 0 and 1 open, a restart
            // on level 1 closes only the inner list, and the item of level 0 goes on around the
            // new one.
            if (P.ListNo != OpenListNo || (Restart && size_t(Level) + 1 <= Open.size())) {
                // Another list, or numbering restarts: new list elements from this level on.
                CloseTo(P.ListNo != OpenListNo ? 0 : size_t(Level));
                OpenListNo = P.ListNo;
            }
            if (Open.size() == size_t(Level) + 1) {
                Out += QStringLiteral("</li>");
            } else {
                // Coming back from a deeper level: the inner lists are closed first and then the
                // item that contained them. Items on the levels 0, 1, 0 therefore give the third
                // one an li beside the first, not inside it.
                CloseTo(size_t(Level) + 1);
                if (Open.size() == size_t(Level) + 1) Out += QStringLiteral("</li>");
            }
            // Opens one element for each missing level. An item of level 2 directly after one of
            // level 0 gets two new lists, the outer of them with a bare li that only holds the
            // inner.
            while (Open.size() < size_t(Level) + 1) {
                const size_t V = Open.size();
                // A level the list style does not define is written with the defaults of
                // TRVListLevel.
                const TRVListLevel Lv = V < L.Levels.size() ? L.Levels[V] : TRVListLevel();
                const bool Numbered = Lv.IsNumbered();
                if (!Open.empty() && Out.endsWith(QLatin1String("</li>"))) Out.chop(5);
                Out += Numbered ? QStringLiteral("<ol") : QStringLiteral("<ul");
                Out += QStringLiteral(" style=\"margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-list-indent:%1; list-style-type:%2;\"")
                           .arg(V + 1).arg(ListStyleType(Lv));
                // The paragraph's start value belongs to its own level; the levels opened on the
                // way there begin as the style says. A start of 1 is what HTML assumes and is not
                // written.
                const int Start = V == size_t(Level) && P.ListStart >= 0 ? P.ListStart : Lv.StartFrom;
                if (Numbered && Start != 1) Out += QStringLiteral(" start=\"%1\"").arg(Start);
                Out += u'>';
                Open.push_back({Numbered});
                if (Open.size() < size_t(Level) + 1) Out += QStringLiteral("<li>");
            }
            Out += QStringLiteral("<li");
            Out += ParaAttributes(P, true);
            Out += u'>';
            Items(P);
        }
        CloseTo(0);
    }

    void Para(const TRVParaData& P) {
        if (P.IsLine) {
            // Qt's reader keeps neither colour nor width of a rule.
            Out += QStringLiteral("<hr />");
            return;
        }
        Out += QStringLiteral("<p");
        Out += ParaAttributes(P, false);
        Out += u'>';
        Items(P);
        Out += QStringLiteral("</p>");
    }

    // Widths carry their unit in the sign: -50 is 50%, 50 is fifty pixels. A width of 0 means none
    // is set, and callers test for it first.
    static QString Width(int W) { return W < 0 ? QString::number(-W) + u'%' : QString::number(W); }

    void Table(const TRVTableData& T, int Depth) {
        const TRVTableInfo& I = T.Info;
        // A negative cell spacing stands for collapsed borders. The attribute cannot express that,
        // so it says 0 and the style below adds border-collapse.
        Out += QStringLiteral("<table border=\"%1\" cellspacing=\"%2\" cellpadding=\"%3\"")
                   .arg(I.BorderWidth).arg(std::max(0, I.CellSpacing)).arg(I.CellPadding);
        if (I.Width != 0) Out += QStringLiteral(" width=\"") + Width(I.Width) + u'"';
        if (I.Color.isValid()) Out += QStringLiteral(" bgcolor=\"") + I.Color.name() + u'"';
        if (I.Alignment == 1) Out += QStringLiteral(" align=\"center\"");
        else if (I.Alignment == 2) Out += QStringLiteral(" align=\"right\"");
        Out += QStringLiteral(" style=\"border-style:solid; border-color:") + RVHtmlColor(I.BorderColor) + u';';
        if (I.CellSpacing < 0) Out += QStringLiteral(" border-collapse:collapse;");
        Out += QStringLiteral("\">");
        // Widths are the columns' in HTML readers: each column's first width,
        // written on its first cell of one column.
        std::vector<int> ColWidth(size_t(T.Cols), 0);
        // The cell that carries the width need not be the one it comes from: if the first cell of
        // a column has no width and the second has 120, the 120 is written on the first. A column
        // in which all cells span several gets no width. Cell.Col must lie below T.Cols, as it
        // indexes both lists.
        std::vector<const TRVCellData*> WidthCell(size_t(T.Cols), nullptr);
        for (const TRVCellData& Cell : T.Cells)
            if (Cell.ColSpan == 1) {
                if (!ColWidth[size_t(Cell.Col)] && Cell.Info.Width) ColWidth[size_t(Cell.Col)] = Cell.Info.Width;
                if (!WidthCell[size_t(Cell.Col)]) WidthCell[size_t(Cell.Col)] = &Cell;
            }
        // Next runs once through the cells, so they have to be sorted by row. A row in which no
        // cell begins is still written, as an empty tr, which keeps row spans right.
        size_t Next = 0;
        // With 3 rows and 1 heading row, thead surrounds row 0 and tbody the rows 1 and 2. If all
        // rows are headings no tbody is opened, which is why the closing tag after the loop is
        // tested against T.Rows too.
        const int Heading = std::clamp(I.HeadingRows, 0, T.Rows);
        for (int r = 0; r < T.Rows; ++r) {
            if (r == 0 && Heading > 0) Out += QStringLiteral("<thead>");
            if (r == Heading && Heading > 0) Out += QStringLiteral("<tbody>");
            Out += QStringLiteral("<tr>");
            while (Next < T.Cells.size() && T.Cells[Next].Row == r) {
                const TRVCellData& Cell = T.Cells[Next++];
                Out += QStringLiteral("<td");
                if (Cell.ColSpan > 1) Out += QStringLiteral(" colspan=\"%1\"").arg(Cell.ColSpan);
                if (Cell.RowSpan > 1) Out += QStringLiteral(" rowspan=\"%1\"").arg(Cell.RowSpan);
                if (WidthCell[size_t(Cell.Col)] == &Cell && ColWidth[size_t(Cell.Col)] != 0)
                    Out += QStringLiteral(" width=\"") + Width(ColWidth[size_t(Cell.Col)]) + u'"';
                static const char* const VA[] = {"top", "middle", "bottom"};
                Out += QStringLiteral(" style=\"vertical-align:") + QLatin1String(VA[std::clamp(Cell.Info.VAlign, 0, 2)]) + u';';
                if (Cell.Info.Color.isValid()) Out += QStringLiteral(" background-color:") + RVHtmlColor(Cell.Info.Color) + u';';
                // A cell without a border colour of its own takes the one the table has for its
                // cells.
                const QColor BC = Cell.Info.BorderColor.isValid() ? Cell.Info.BorderColor : I.CellBorderColor;
                Out += QStringLiteral(" border-width:%1px; border-style:solid; border-color:").arg(I.CellBorderWidth) + RVHtmlColor(BC) + u';';
                Out += QStringLiteral(" padding:%1px;\">").arg(I.CellPadding);
                // A cell holds a body like that of the document, with its own lists and further
                // tables, and has its own record of open lists. A list can therefore not run on
                // from one cell to the next.
                Body(Cell.Body, Depth);
                Out += QStringLiteral("</td>");
            }
            Out += QStringLiteral("</tr>");
            if (r + 1 == Heading) Out += QStringLiteral("</thead>");
        }
        if (Heading > 0 && Heading < T.Rows) Out += QStringLiteral("</tbody>");
        Out += QStringLiteral("</table>");
    }

    // Moves all but the last characters of Out into Written as UTF-8, so a
    // long document never holds its whole text twice (once in UTF-16) and
    // Out stays small enough for the allocator to reuse. The kept tail is
    // what the list writer looks back at ("</li>").
    void Spill() {
        constexpr qsizetype Chunk = 1 << 18, Tail = 8;
        // Counted in UTF-16 units: nothing is moved below 262,144 of them, so a short document
        // never uses Written.
        if (Out.size() < Chunk) return;
        qsizetype Cut = Out.size() - Tail;
        // A character outside the basic plane takes two units. If the cut fell between them, each
        // half would be converted on its own and the character lost, so the first half stays in
        // Out with the second.
        if (Out[Cut - 1].isHighSurrogate()) --Cut;
        Written += QStringView(Out).first(Cut).toUtf8();
        Out.remove(0, Cut);
    }

    QByteArray Run() {
        Out.reserve(4096);
        Out += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
                              "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
                              "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" /><title>");
        RVHtmlEscape(Out, Options.Title);
        Out += QStringLiteral("</title></head>\n<body");
        // The body element states style 0 in full, and SpanStyle then writes only the differences
        // from it. Both depend on the same option and have to change together, or texts would lose
        // the properties they are meant to inherit.
        if (Options.DefaultStyleAsStyle0) Out += QStringLiteral(" style=\"") + FontCss(C.Style.TextStyles[0], nullptr) + QStringLiteral(";\"");
        Out += u'>';
        Body(C.Body, 0);
        Out += QStringLiteral("</body></html>");
        // A document that was never spilled is converted in one go. Otherwise the rest is added
        // behind what has already been moved.
        if (Written.isEmpty()) return Out.toUtf8();
        Written += Out.toUtf8();
        return Written;
    }
};

// S.indexOf(Needle, From, Qt::CaseInsensitive), for a needle that begins
// with characters that have no case ("<", "<!--"): only where those
// characters stand exactly is the rest compared, so most of the text is
// passed over at the speed of a plain search.
qsizetype RVHtmlFindNoCase(QStringView S, QLatin1StringView Needle, qsizetype From = 0) {
    // The number of leading characters without case: 4 for "<!--StartFragment-->", 2 for "</fb".
    // The assertion is there because a needle beginning with a letter would be found only in the
    // case it is given in.
    qsizetype Lead = 0;
    while (Lead < Needle.size() && !QChar::isLetterOrNumber(char32_t(Needle[Lead].unicode()))) ++Lead;
    Q_ASSERT(Lead > 0);
    const QChar First = Needle.front();
    // The last place where the needle still fits. It is negative for a text shorter than the
    // needle, and then the loop does not run.
    const qsizetype Last = S.size() - Needle.size();
    for (qsizetype At = S.indexOf(First, From); At >= 0 && At <= Last; At = S.indexOf(First, At + 1)) {
        qsizetype k = 1;
        while (k < Lead && S[At + k] == Needle[k]) ++k;
        if (k == Lead && S.mid(At + Lead, Needle.size() - Lead).compare(Needle.sliced(Lead), Qt::CaseInsensitive) == 0) return At;
    }
    return -1;
}

// The clipboard's HTML: a description header ("Version:0.9" with
// "StartFragment:" and "EndFragment:" byte offsets into the UTF-8 data)
// before the markup, and the copied part between fragment comments.
QString RVHtmlClipboardPart(const QString& Html) {
    // Only a text that begins with exactly this word is taken to have a description header; a page
    // that mentions it further on is left alone.
    if (Html.startsWith(QLatin1String("Version:"))) {
        const qsizetype Lt = Html.indexOf(u'<');
        const QStringView Header = QStringView(Html).left(Lt < 0 ? Html.size() : Lt);
        // Reads the number directly behind a key, or returns -1 when the key or its digits are
        // missing. Twelve digits at most are read, so V cannot overflow.
        auto Offset = [&](QLatin1String Key) -> qint64 {
            const qsizetype At = Header.indexOf(Key);
            if (At < 0) return -1;
            qsizetype p = At + Key.size();
            qint64 V = 0;
            int Digits = 0;
            while (p < Header.size() && Header[p].isDigit() && Digits < 12) {
                V = V * 10 + Header[p++].digitValue();
                ++Digits;
            }
            return Digits ? V : -1;
        };
        const qint64 Start = Offset(QLatin1String("StartFragment:")), End = Offset(QLatin1String("EndFragment:"));
        if (Start >= 0 && End >= Start) {
            // The offsets count bytes, not characters: an "é" before the fragment is one character
            // but two bytes. The text therefore goes back to UTF-8 for the cut.
            const QByteArray Bytes = Html.toUtf8();
            const qint64 HeaderBytes = Header.toUtf8().size();
            // Offsets that point into the header or past the data are wrong:
            // the fragment comments are used instead.
            if (Start >= HeaderBytes && End <= Bytes.size()) return QString::fromUtf8(Bytes.mid(Start, End - Start));
        }
        // A header without any markup behind it holds nothing to load.
        if (Lt < 0) return QString();
        const QString S = Html.mid(Lt);
        const qsizetype From = RVHtmlFindNoCase(S, QLatin1String("<!--StartFragment-->"));
        const qsizetype To = From < 0 ? -1 : RVHtmlFindNoCase(S, QLatin1String("<!--EndFragment-->"), From);
        // The 20 is the length of "<!--StartFragment-->". Unless both comments are there, in this
        // order, all the markup after the header is used.
        return From >= 0 && To > From ? S.mid(From + 20, To - From - 20) : S;
    }
    const qsizetype Start = RVHtmlFindNoCase(Html, QLatin1String("<!--StartFragment-->"));
    const qsizetype End = Start < 0 ? -1 : RVHtmlFindNoCase(Html, QLatin1String("<!--EndFragment-->"), Start);
    if (Start >= 0 && End > Start) return Html.mid(Start + 20, End - Start - 20);
    return Html;
}

// The program's background tag: <fb color="…">…</fb> is a span with that
// background.
QString RVHtmlBackgroundTags(const QString& Html) {
    // Most HTML has no such tag, and this plain search spares it the expressions and the copy.
    if (RVHtmlFindNoCase(Html, QLatin1String("<fb")) < 0 && RVHtmlFindNoCase(Html, QLatin1String("</fb")) < 0) return Html;
    // After "fb" there must be white space or the end of the tag, so longer names that begin with
    // the same letters are left alone. The first group is the slash of a closing tag, the second
    // the attributes.
    static const QRegularExpression Tag(QStringLiteral("<(/?)fb(\\s[^<>]*)?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression Color(QStringLiteral("color\\s*=\\s*[\"']?(#?[0-9A-Za-z]{1,20})"), QRegularExpression::CaseInsensitiveOption);
    QString Out;
    Out.reserve(Html.size());
    qsizetype Last = 0;
    for (QRegularExpressionMatchIterator It = Tag.globalMatch(Html); It.hasNext();) {
        const QRegularExpressionMatch M = It.next();
        Out += QStringView(Html).mid(Last, M.capturedStart() - Last);
        Last = M.capturedEnd();
        if (!M.captured(1).isEmpty()) { Out += QLatin1String("</span>"); continue; }
        const QRegularExpressionMatch CM = Color.match(M.captured(2));
        const QColor Col = CM.hasMatch() ? QColor::fromString(CM.captured(1)) : QColor();
        // A missing or unknown colour still gives a span, because the closing tag is turned into
        // one in any case and needs its partner. A valid colour is written anew as #rrggbb,
        // whatever form it was given in.
        Out += Col.isValid() ? QStringLiteral("<span style=\"background-color:%1\">").arg(Col.name()) : QStringLiteral("<span>");
    }
    Out += QStringView(Html).mid(Last);
    return Out;
}

constexpr int RVHtmlMaxSpan = 999;
// How far down the open elements a closing tag looks for its element.
constexpr size_t RVHtmlCloseSearch = 16;

bool RVHtmlNameIs(QStringView Name, const char* const* Names, size_t Count) {
    // Letter case is compared character by character: names of another
    // length never match.
    for (size_t i = 0; i < Count; ++i)
        if (qsizetype(std::strlen(Names[i])) == Name.size() && Name.compare(QLatin1String(Names[i]), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool RVHtmlIsVoid(QStringView Name) {
    // Elements that have no closing tag. The scan does not count them as open; otherwise each br
    // would add a level of nesting until an element around it ends.
    static const char* const Void[] = {"br", "img", "hr", "meta", "link", "input", "col", "area", "base", "wbr",
                                       "param", "source", "track", "embed", "fb", "frame", "keygen", "basefont"};
    return RVHtmlNameIs(Name, Void, std::size(Void));
}

// Elements that go with everything inside them: what runs, what embeds
// other documents or programs, what is hidden, and form controls.
bool RVHtmlIsDropped(QStringView Name) {
    static const char* const Dropped[] = {"script", "style", "iframe", "object", "noscript", "template", "applet",
                                          "frameset", "noframes", "select", "textarea", "button", "title"};
    return RVHtmlNameIs(Name, Dropped, std::size(Dropped));
}

// Tags that go alone (their content, if any, stays).
bool RVHtmlIsDroppedTag(QStringView Name) {
    static const char* const Tags[] = {"embed", "frame", "input", "keygen", "base", "link", "meta", "form", "param",
                                       "source", "track", "audio", "video", "canvas", "svg", "math"};
    return RVHtmlNameIs(Name, Tags, std::size(Tags));
}

bool RVHtmlIsTablePart(QStringView Name) {
    // When a table is dropped for being nested too deeply these tags have to go with it. If they
    // stayed, its rows and cells would become part of the table around it.
    static const char* const TableTags[] = {"tr", "td", "th", "thead", "tbody", "tfoot", "caption", "colgroup", "col"};
    return RVHtmlNameIs(Name, TableTags, std::size(TableTags));
}

// The pre-pass in front of Qt's parser (see RVLoadHtml). One scan; every
// search starts where the last one ended or is remembered, so the time is
// linear in the input.
QString RVHtmlPrepare(const QString& Html, std::vector<int>* Starts, const TRVHtmlReadOptions& Options) {
    // Name is a view into the text being scanned and stays valid as long as that text does.
    // Elements whose tags are dropped are recorded too, with Kept false, so that their closing
    // tags can be found and dropped.
    struct TOpen { QStringView Name; bool Kept; bool Table; };
    std::vector<TOpen> Stack;
    // These counters sum up the stack: the elements kept, the tables among them, and the tables
    // dropped. Each push and pop has to adjust them, as the limits below are tested against them
    // alone.
    int Kept = 0, Tables = 0, DroppedTables = 0;
    QString Out;
    const QStringView S(Html);
    const qsizetype N = S.size();
    qsizetype Copied = 0;
    bool Changed = false;
    // Copies the text since the last cut and skips the piece from From to To; what is added to Out
    // right afterwards takes its place. In "x<script>y</script>z" the cut is from 1 to 19, and the
    // "z" follows with the last copy. Until the first call nothing is copied at all.
    auto Drop = [&](qsizetype From, qsizetype To) {
        if (!Changed) { Out.reserve(N + N / 8); Changed = true; }
        Out += S.mid(Copied, From - Copied);
        Copied = To;
    };
    qsizetype NextGt = -2;          // the next ">" at or after the last "<" seen, -1 when none
    qsizetype i = 0;
    while (i < N) {
        const qsizetype Lt = S.indexOf(u'<', i);
        if (Lt < 0) break;
        if (S.mid(Lt, 4) == QLatin1String("<!--")) {
            // A comment is passed over as a whole, so tags inside it count for nothing; one
            // without an end reaches to the end of the text. With a callback its answer replaces
            // the comment, and an empty answer removes it.
            const qsizetype End = S.indexOf(QLatin1String("-->"), Lt + 4);
            const qsizetype After = End < 0 ? N : End + 3;
            if (Options.OnComment) {
                const QString Put = Options.OnComment(S.mid(Lt, After - Lt).toString());
                Drop(Lt, After);
                Out += Put;
            }
            i = After;
            continue;
        }
        // Searches again only when the scan has passed the remembered ">", and never again once
        // there is none. A long row of "<" before a single ">" thus costs one search instead of
        // one for each.
        if (NextGt != -1 && NextGt <= Lt) NextGt = S.indexOf(u'>', Lt + 1);
        const qsizetype Gt = NextGt;
        if (Gt < 0) {
            // No tag can end any more: a "<" that starts none is text.
            for (qsizetype k = Lt; k < N; ++k) {
                if (S[k] != u'<') continue;
                // At the very end of the text Next is a null character, so a final "<" is taken
                // for text and escaped.
                const QChar Next = k + 1 < N ? S[k + 1] : QChar();
                if (Next.isLetter() || Next == u'/' || Next == u'!' || Next == u'?') continue;
                Drop(k, k + 1);
                Out += QLatin1String("&lt;");
            }
            break;
        }
        qsizetype p = Lt + 1;
        const bool Closing = p < N && S[p] == u'/';
        if (Closing) ++p;
        const qsizetype NameStart = p;
        while (p < Gt && (S[p].isLetterOrNumber() || S[p] == u'-' || S[p] == u':' || S[p] == u'_')) ++p;
        // Colons, hyphens and underscores belong to the name, so a tag such as "o:p" is compared
        // as a whole and not taken for a shorter one.
        const QStringView Name = S.mid(NameStart, p - NameStart);
        // "<" not starting a tag is text; "<!DOCTYPE" and "<?xml" are no elements.
        if (Name.isEmpty() || !Name[0].isLetter()) {
            // A declaration, a processing instruction or a closing tag without a proper name is
            // passed over up to its ">" and left as it is. For "<3>" the else branch applies: the
            // "<" is escaped and the scan goes on at the "3".
            if ((Name.isEmpty() && p < N && (S[p] == u'!' || S[p] == u'?')) || Closing) {
                i = Gt + 1;
            } else {
                // A "<" that starts no tag is text, as browsers show it (Qt's
                // parser would take "< b" for a tag).
                Drop(Lt, Lt + 1);
                Out += QLatin1String("&lt;");
                i = Lt + 1;
            }
            continue;
        }
        i = Gt + 1;
        // Qt's reader knows "s" but not its older name.
        if (Name.compare(QLatin1String("strike"), Qt::CaseInsensitive) == 0) {
            Drop(Lt, NameStart + Name.size());
            Out += Closing ? QLatin1String("</s") : QLatin1String("<s");
        }
        if (Closing) {
            if (RVHtmlIsDroppedTag(Name)) { Drop(Lt, Gt + 1); continue; }
            // The stack size stands for "not found". Only the 16 innermost elements are looked at,
            // so closing tags that match nothing cannot make the scan slow on deeply nested input.
            size_t Found = Stack.size();
            for (size_t k = Stack.size(); k > 0 && Stack.size() - k < RVHtmlCloseSearch; --k)
                if (Stack[k - 1].Name.compare(Name, Qt::CaseInsensitive) == 0) { Found = k - 1; break; }
            if (Found == Stack.size()) {
                // A closing tag of nothing open: inside a dropped table its part goes.
                if (DroppedTables > 0 && RVHtmlIsTablePart(Name)) Drop(Lt, Gt + 1);
                continue;
            }
            // Noted before the elements are taken off, since the entry is gone afterwards. The
            // elements opened inside end with it: in "<b><i>x</b>" the closing b takes the i off
            // as well. The closing tag stays in the text only if its opening tag did.
            const bool KeptTag = Stack[Found].Kept;
            while (Stack.size() > Found) {
                const TOpen& Top = Stack.back();
                if (Top.Kept) --Kept;
                if (Top.Table) (Top.Kept ? Tables : DroppedTables) -= 1;
                Stack.pop_back();
            }
            if (!KeptTag) Drop(Lt, Gt + 1);
            continue;
        }
        const bool SelfClosed = S[Gt - 1] == u'/';
        if (RVHtmlIsDropped(Name)) {
            qsizetype After = Gt + 1;
            if (!SelfClosed) {
                // The content is not parsed, so a "<" in a script does no harm: everything up to
                // the first closing tag of the same name goes. Without such a tag the rest of the
                // text goes.
                const qsizetype End = S.indexOf(QStringLiteral("</") + Name.toString(), Gt + 1, Qt::CaseInsensitive);
                const qsizetype EndGt = End < 0 ? -1 : S.indexOf(u'>', End);
                After = EndGt < 0 ? N : EndGt + 1;
            }
            Drop(Lt, After);
            i = After;
            continue;
        }
        if (RVHtmlIsDroppedTag(Name)) { Drop(Lt, Gt + 1); continue; }
        // This test comes after the two for dropped elements because some names are in both lists:
        // an input has to be removed, not kept as an element without content.
        if (RVHtmlIsVoid(Name)) continue;
        const bool IsTable = Name.compare(QLatin1String("table"), Qt::CaseInsensitive) == 0;
        // The limit tested here is the one Keep applies to lists below, so a list whose tag is
        // dropped leaves no entry. Starts thus has one entry for each list tag kept, in the order
        // of the text, and -1 where no start is given.
        if (Starts && (Name.compare(QLatin1String("ol"), Qt::CaseInsensitive) == 0 ||
                       Name.compare(QLatin1String("ul"), Qt::CaseInsensitive) == 0) && Kept < RVHtmlMaxNesting) {
            // The white space in front keeps attributes whose name merely ends in "start" from
            // matching, and nine digits always fit an int.
            static const QRegularExpression Start(QStringLiteral("\\sstart\\s*=\\s*[\"']?(-?\\d{1,9})"),
                                                  QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch M = Start.match(S.mid(p, Gt - p));
            Starts->push_back(M.hasMatch() ? M.captured(1).toInt() : -1);
        }
        // Only the tags go when a limit is reached; the text between them stays. Kept and Tables
        // count what is open at this point, so many elements one after the other are no problem,
        // only those inside each other.
        bool Keep = Kept < RVHtmlMaxNesting;
        // A table within a dropped table is dropped too, even if the number of tables would allow
        // it.
        if (IsTable && (Tables >= RVHtmlMaxTables || DroppedTables > 0)) Keep = false;
        if (!IsTable && DroppedTables > 0 && RVHtmlIsTablePart(Name)) Keep = false;
        if (Keep && (Name.compare(QLatin1String("td"), Qt::CaseInsensitive) == 0 ||
                     Name.compare(QLatin1String("th"), Qt::CaseInsensitive) == 0)) {
            // Qt makes every spanned column and row: huge spans are cut.
            static const QRegularExpression Span(QStringLiteral("(colspan|rowspan)\\s*=\\s*[\"']?\\s*(\\d{4,})"),
                                                 QRegularExpression::CaseInsensitiveOption);
            const QString Tag = S.mid(Lt, Gt + 1 - Lt).toString();
            // Spans of up to three digits pass as they are; a number of four digits or more is
            // replaced by 999.
            if (Span.match(Tag).hasMatch()) {
                QString Fixed = Tag;
                Fixed.replace(Span, QStringLiteral("\\1=\"%1\"").arg(RVHtmlMaxSpan));
                Drop(Lt, Gt + 1);
                Out += Fixed;
            }
        }
        if (SelfClosed && Keep) continue;
        if (!Keep) Drop(Lt, Gt + 1);
        if (SelfClosed) continue;
        // Reached with a kept or a dropped opening tag, but not with a self-closed one, which
        // ended above because no closing tag will take it off the stack again.
        Stack.push_back({Name, Keep, IsTable});
        if (Keep) ++Kept;
        if (IsTable) (Keep ? Tables : DroppedTables) += 1;
    }
    // Text that needed no change is returned as it came, without a copy of its characters.
    if (!Changed && !Options.KeepWhiteSpace) return Html;
    if (Changed) Out += S.mid(Copied);
    else Out = Html;
    // The wrapper goes in front of whatever the text begins with and is not closed; the parser
    // ends it with the text. Its style makes runs of spaces and line breaks count.
    if (Options.KeepWhiteSpace) Out.prepend(QStringLiteral("<html><body style=\"white-space:pre-wrap\">"));
    return Out;
}

} // namespace

QByteArray RVSaveHtml(const TRVContent& Content, const TRVIOHooks& Hooks, const TRVSavePicture& SavePicture,
                      const TRVHtmlOptions& Options) {
    // The values go to the members in the order of their declaration, and LinkNo keeps its
    // default. A member added between the others needs its value at the same place here.
    TRVHtmlWriter W{Content, Hooks, SavePicture, Options, {}, {}, {}, {}, false};
    return W.Run();
}

bool RVLoadHtml(const QString& Html, TRVContent& Content, const TRVIOHooks& Hooks, const TRVLoadPicture& LoadPicture,
                const TRVHtmlReadOptions& ReadOptions) {
    TRVOfflineTextDocument Doc;
    Doc.setUndoRedoEnabled(false);
    TRVQtImportOptions Options;
    Options.DefaultFont = ReadOptions.DefaultFont;
    Options.DataUris = ReadOptions.DataUris;
    // The order matters: the clipboard's byte offsets fit only the unchanged text, and the
    // background tags have to be spans before the scan, which would not treat them as a pair. The
    // scan also fills Options.ListStarts, so it must run before the import is given Options.
    Doc.setHtml(RVHtmlPrepare(RVHtmlBackgroundTags(RVHtmlClipboardPart(Html)), &Options.ListStarts, ReadOptions));
    RVImportQtDocument(Doc, Content, Hooks, LoadPicture, Options);
    return true;
}
