#include "modules/frames/TagMarkup.h"

#include "core/platform/richtext/RVDocument.h"
#include "core/platform/richtext/RVHtml.h"
#include "core/platform/richtext/RVObjectHandler.h"
#include "core/settings/ActionLog.h"
#include "core/utils/LinkWatch.h"
#include "core/utils/TagsList.h"
#include "modules/frames/HtmlImport.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QColor>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QXmlStreamReader>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace {

const QChar TagMarkupChecked(0x2611);
const QChar TagMarkupUnchecked(0x2610);

// ---- the writer's XHTML --------------------------------------------------------------
//
// The XHTML carries the document's text in a form the reduction gives back
// unchanged: besides the XML entities, "%" is written "%25", a tab "%09",
// a quote inside an attribute "%22" and every character XML cannot carry
// "%u" and four hexadecimal digits. So "%26", "%20" or "&09;" typed by the
// user come back as typed; the reduction undoes exactly these escapes.

bool TagMarkupXmlChar(char16_t U, bool Surrogate) {
    if (U == u'\t') return true;
    if (U < 0x20 || U == 0xFFFE || U == 0xFFFF) return false;
    return !Surrogate;
}

void TagMarkupEscape(QString& Out, QStringView S, bool Attribute) {
    const qsizetype N = S.size();
    for (qsizetype i = 0; i < N; ++i) {
        const char16_t U = S[i].unicode();
        // A surrogate pair is one character; a lone surrogate is none XML can carry.
        bool Lone = false;
        if (QChar::isHighSurrogate(U)) {
            if (i + 1 < N && QChar::isLowSurrogate(S[i + 1].unicode())) {
                Out += S[i];
                Out += S[++i];
                continue;
            }
            Lone = true;
        } else if (QChar::isLowSurrogate(U)) {
            Lone = true;
        }
        switch (U) {
        case u'&': Out += QLatin1String("&amp;"); continue;
        case u'<': Out += QLatin1String("&lt;"); continue;
        case u'>': Out += QLatin1String("&gt;"); continue;
        case u'%': Out += QLatin1String("%25"); continue;
        case u'\t': Out += QLatin1String("%09"); continue;
        case 0x00A0: Out += u' '; continue;
        case 0xFFFC: continue;      // an object's place holder: objects are items of their own
        case u'"':
            if (Attribute) { Out += QLatin1String("%22"); continue; }
            break;
        case 0x2028:
        case 0x2029:
            if (!Attribute) { Out += QLatin1String("<br />"); continue; }
            break;
        default: break;
        }
        if (!TagMarkupXmlChar(U, Lone)) {
            Out += QStringLiteral("%u%1").arg(uint(U), 4, 16, QLatin1Char('0'));
            continue;
        }
        Out += S[i];
    }
}

QString TagMarkupHex(const QColor& C) {
    return QStringLiteral("#%1").arg(C.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

struct TTagMarkupXhtml {
    const TRVContent& C;
    const TRVIOHooks& Hooks;
    QColor LinkColor;               // of the active style: no colour tag on links in it
    QString Out;
    int LinkNo = 0;

    // Search marks and other temporary looks are written as what they mark.
    int WrittenStyle(int No) const { return C.Style.WrittenTextNo(No); }

    static bool IsCheckBox(const TRVItemData& It) {
        return It.Kind != rvikText && It.Kind != rvikCheckpoint &&
               (It.Kind == rvikHotspot || It.Tag == CheckBoxChecked || It.Tag == CheckBoxUnchecked);
    }

    void Run(const TRVItemData& It) {
        const int No = WrittenStyle(It.StyleNo);
        const TFontInfo& F = C.Style.TextStyles[size_t(No)];
        const TFontInfo& Base = C.Style.TextStyles[0];
        QString Target, Extras;
        const bool Link = F.Jump && RVHyperlinkTarget(Hooks, LinkNo, It, rvsfHTML, Target, Extras);
        if (Link) {
            Out += QLatin1String("<a href=\"");
            TagMarkupEscape(Out, Target, true);
            Out += QLatin1String("\">");
        }
        // Colours, size and family relative to the base style; the four font
        // styles always as tags of their own (the base style's too), so every
        // tag opens and closes inside its run.
        QString Css;
        // Links in a link colour (blue, the style's, red for a missing file)
        // carry no colour: the reader gives them theirs again.
        const QRgb Rgb = F.Color.rgb() & 0xFFFFFF;
        const bool LinkColour = Link && (Rgb == 0x0000FF || Rgb == 0xFF0000 ||
                                         (LinkColor.isValid() && Rgb == (LinkColor.rgb() & 0xFFFFFF)));
        if (F.Color.isValid() && F.Color != Base.Color && !LinkColour)
            Css += QLatin1String("color:") + TagMarkupHex(F.Color) + u';';
        if (F.BackColor.isValid() && F.BackColor != Base.BackColor)
            Css += QLatin1String("background-color:") + TagMarkupHex(F.BackColor) + u';';
        if (F.SizeHalfPoints != Base.SizeHalfPoints)
            Css += QStringLiteral("font-size:%1pt;").arg(QString::number(F.SizeHalfPoints / 2.0));
        if (F.FontName != Base.FontName) {
            QString Name = F.FontName;
            Name.remove(u'\'');
            Css += QLatin1String("font-family:'") + Name + QLatin1String("';");
        }
        if (!Css.isEmpty()) {
            Out += QLatin1String("<font style=\"");
            TagMarkupEscape(Out, Css, true);
            Out += QLatin1String("\">");
        }
        if (F.Bold()) Out += QLatin1String("<b>");
        if (F.Italic()) Out += QLatin1String("<i>");
        if (F.Underline()) Out += QLatin1String("<u>");
        if (F.StrikeOut()) Out += QLatin1String("<s>");
        TagMarkupEscape(Out, It.Text, false);
        if (F.StrikeOut()) Out += QLatin1String("</s>");
        if (F.Underline()) Out += QLatin1String("</u>");
        if (F.Italic()) Out += QLatin1String("</i>");
        if (F.Bold()) Out += QLatin1String("</b>");
        if (!Css.isEmpty()) Out += QLatin1String("</font>");
        if (Link) Out += QLatin1String("</a>");
    }

    // The items of a paragraph; false when it shows nothing.
    bool Items(const std::vector<TRVItemData>& Items) {
        const qsizetype Before = Out.size();
        for (const TRVItemData& Source : Items) {
            TRVItemData It = Source;
            if (Hooks.SaveItem) {
                QString Text;
                bool DoDefault = true;
                Hooks.SaveItem(It, rvsfHTML, Text, DoDefault);
                if (!DoDefault) {
                    TagMarkupEscape(Out, Text, false);
                    continue;
                }
            }
            if (IsCheckBox(It)) {
                // The box in the look of the text it stands for (never a link),
                // so a box line reads back as it was written.
                TRVItemData Box;
                Box.Text = QString(It.Tag == CheckBoxUnchecked ? TagMarkupUnchecked : TagMarkupChecked) + u' ';
                Box.StyleNo = WrittenStyle(It.StyleNo);
                if (C.Style.TextStyles[size_t(Box.StyleNo)].Jump) Box.StyleNo = 0;
                Run(Box);
            } else if (It.Kind == rvikText && !It.Text.isEmpty()) {
                Run(It);
            }
        }
        return Out.size() > Before;
    }

    // A table's cells one after another in one paragraph, each followed by
    // a blank; the paragraphs of a cell are lines.
    void CellsInline(const TRVBody& Body, int Depth, bool& First) {
        for (const TRVBlockData& B : Body) {
            if (B.IsTable) {
                if (B.Table && Depth < RVMaxTableNesting)
                    for (const TRVCellData& Cell : B.Table->Cells) {
                        const qsizetype Before = Out.size();
                        CellsInline(Cell.Body, Depth + 1, First);
                        if (Out.size() > Before) Out += u' ';
                    }
                continue;
            }
            if (B.Para.IsLine) continue;
            const qsizetype Before = Out.size();
            if (!First) Out += QLatin1String("<br />");
            if (Items(B.Para.Items)) First = false;
            else Out.truncate(Before);
        }
    }

    void Body(const TRVBody& Body) {
        int OpenList = -1;          // the list style of the open list element
        bool OpenNumbered = false;
        auto CloseList = [&] {
            if (OpenList < 0) return;
            Out += OpenNumbered ? QLatin1String("</ol>\r\n") : QLatin1String("</ul>\r\n");
            OpenList = -1;
        };
        for (const TRVBlockData& B : Body) {
            if (B.IsTable) {
                CloseList();
                if (!B.Table) continue;
                Out += QLatin1String("<p>");
                bool First = true;
                for (const TRVCellData& Cell : B.Table->Cells) {
                    const qsizetype Before = Out.size();
                    CellsInline(Cell.Body, 1, First);
                    if (Out.size() > Before) Out += u' ';
                    First = true;
                }
                Out += QLatin1String("</p>\r\n");
                continue;
            }
            const TRVParaData& P = B.Para;
            if (P.IsLine) {
                CloseList();
                Out += QLatin1String("<br />\r\n");
                continue;
            }
            if (P.ListNo >= 0 && C.Style.IsValidListNo(P.ListNo)) {
                const TRVListInfo& L = C.Style.ListStyles[size_t(P.ListNo)];
                const size_t Level = size_t(std::clamp(P.ListLevel, 0, TRVListInfo::MaxLevels - 1));
                const bool Numbered = Level < L.Levels.size() ? L.Levels[Level].IsNumbered() : false;
                // One level: a change of list or kind starts a new list element.
                if (OpenList != P.ListNo || OpenNumbered != Numbered || (P.ListStart >= 0 && Numbered)) {
                    CloseList();
                    Out += Numbered ? QLatin1String("<ol>") : QLatin1String("<ul>");
                    OpenList = P.ListNo;
                    OpenNumbered = Numbered;
                }
                Out += QLatin1String("<li>");
                if (!Items(P.Items)) Out += QLatin1String("<br />");
                Out += QLatin1String("</li>\r\n");
                continue;
            }
            CloseList();
            Out += QLatin1String("<p>");
            if (!Items(P.Items)) Out += QLatin1String("<br />");
            Out += QLatin1String("</p>\r\n");
        }
        CloseList();
    }

    QString Write() {
        Out.reserve(4096);
        Out += QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<html><body>");
        Body(C.Body);
        Out += QLatin1String("</body></html>\r\n");
        return Out;
    }
};

void TagMarkupReplaceUntilStable(QString& Text, const QString& From, const QString& To) {
    QString Before;
    do {
        Before = Text;
        Text.replace(From, To);
    } while (Text != Before);
}

// The field writes colour values with upper-case digits (the normalisation
// writes lower case).
void TagMarkupUpperColors(QString& Text) {
    for (const QLatin1String Tag : {QLatin1String("<font color=\"#"), QLatin1String("<fb color=\"#")}) {
        for (qsizetype At = Text.indexOf(Tag); At >= 0; At = Text.indexOf(Tag, At + 1)) {
            const qsizetype From = At + Tag.size();
            for (qsizetype k = From; k < From + 6 && k < Text.size(); ++k) Text[k] = Text[k].toUpper();
        }
    }
}

// ---- the reduction -----------------------------------------------------------------------

// Elements nested deeper than this give their children's text alone.
constexpr int TagMarkupMaxDepth = 256;

// Whether a colour value is one the markup reads: "#" with hexadecimal
// digits, or a colour name of the markup's own table.
bool TagMarkupReadableColor(const QString& Value) {
    if (Value.isEmpty()) return false;
    if (Value.startsWith(u'#')) {
        bool Ok = false;
        const qint64 N = Value.mid(1).toLongLong(&Ok, 16);
        return Ok && Value.size() <= 9 && N >= 0;
    }
    for (QChar Ch : Value)
        if (!Ch.isLetterOrNumber()) return false;
    // The markup's reader knows the names: a tag it keeps leaves no "&lt;".
    return !NormalizeTagText(QStringLiteral("<font color=\"") + Value + QStringLiteral("\">x</font>"), false)
                .contains(QLatin1String("&lt;"));
}

// A colour of outside HTML or CSS as the markup writes it; empty when it
// is no colour. The markup's own values stay as they are.
QString TagMarkupColor(QString Value, bool Trim) {
    if (Trim) Value = Value.trimmed();
    const bool Rgba = Value.startsWith(QLatin1String("rgba("), Qt::CaseInsensitive);
    if ((Rgba || Value.startsWith(QLatin1String("rgb("), Qt::CaseInsensitive)) && Value.endsWith(u')')) {
        const qsizetype Open = Rgba ? 5 : 4;
        const QStringList Pieces = Value.mid(Open, Value.size() - Open - 1).split(u',');
        // The alpha of "rgba(" is left out: the markup has opaque colours.
        if (Pieces.size() == (Rgba ? 4 : 3)) {
            int V[3];
            bool All = true;
            for (int k = 0; k < 3 && All; ++k) {
                bool Ok = false;
                V[k] = Pieces[k].trimmed().toInt(&Ok, 10);
                All = Ok && V[k] >= 0 && V[k] <= 255;
            }
            if (All) return QStringLiteral("#%1%2%3").arg(V[0], 2, 16, QLatin1Char('0')).arg(V[1], 2, 16, QLatin1Char('0'))
                                .arg(V[2], 2, 16, QLatin1Char('0')).toUpper();
        }
    }
    if (Value.startsWith(u'#') && Value.size() == 7 && TagMarkupReadableColor(Value)) return Value;
    const QColor C = QColor::fromString(Value.trimmed());
    if (C.isValid()) return TagMarkupHex(C);
    if (TagMarkupReadableColor(Value)) return Value;
    return QString();
}

QString TagMarkupWrapColor(const QString& Text, const QString& Tag, const QString& Color) {
    return QStringLiteral("<%1 color=\"%2\">").arg(Tag, Color) + Text + QStringLiteral("</%1>").arg(Tag);
}

struct TTagMarkupNode {
    QString Name;                   // lower case
    QString Color, Style, Href;
    QString Text;                   // the children's result
    bool EndsWithBreak = false;     // the plain text of Text ends with CR LF
    bool Visible = false;           // Text shows at least one character
    bool Kept = true;               // within the depth limit
};

QString TagMarkupApply(const TTagMarkupNode& N, bool DropColours, bool& EndsWithBreak, bool& Visible) {
    const QString& C = N.Text;
    EndsWithBreak = N.EndsWithBreak;
    Visible = N.Visible;
    if (!N.Kept) return C;
    const QString& E = N.Name;
    if (E == u"div" || E == u"p") {
        if (N.EndsWithBreak) return C;
        EndsWithBreak = Visible = true;
        return C + QStringLiteral("\r\n");
    }
    if (E == u"br") {
        if (!N.Visible) EndsWithBreak = true;
        Visible = true;
        return QStringLiteral("\r\n") + C;
    }
    bool Blank = true;
    for (QChar Ch : C)
        if (Ch != u' ') { Blank = false; break; }
    if (Blank) return C;
    auto Wrap = [&](const char* Tag) {
        return QStringLiteral("<%1>").arg(QLatin1String(Tag)) + C + QStringLiteral("</%1>").arg(QLatin1String(Tag));
    };
    if (E == u"b") return Wrap("b");
    if (E == u"i") return Wrap("i");
    if (E == u"u") return Wrap("u");
    if (E == u"s") return Wrap("s");
    if (E == u"ol") return Wrap("ol");
    if (E == u"ul") return Wrap("ul");
    if (E == u"li") return Wrap("li");
    if (E == u"fb" && !DropColours) {
        if (N.Color.isEmpty()) return C;
        const QString Color = TagMarkupColor(N.Color, false);
        return Color.isEmpty() ? C : TagMarkupWrapColor(C, QStringLiteral("fb"), Color);
    }
    if (E == u"font" && !DropColours) {
        if (!N.Color.isEmpty()) {
            const QString Color = TagMarkupColor(N.Color, false);
            return Color.isEmpty() ? C : TagMarkupWrapColor(C, QStringLiteral("font"), Color);
        }
        return StyleToColorTags(C, N.Style);
    }
    if (E == u"span" && !DropColours) return StyleToColorTags(C, N.Style);
    if (E == u"a" && !N.Href.isEmpty()) {
        QString Href = N.Href;
        Href.replace(u'"', QLatin1String("\"\""));
        return QStringLiteral("<a href=\"") + Href + QStringLiteral("\">") + C + QStringLiteral("</a>");
    }
    return C;
}

// The visible text of HTML that is no XML, escaped as markup.
QString TagMarkupFallBack(const QString& Html, const QString& Why) {
    AddLog(QStringLiteral("Formatted text conversion fell back to plain text: %1").arg(Why));
    // The engine's reader: bounded on any input, unlike a parse without caps.
    QString Text = HTMLToPlainText(Html);
    Text.replace(u'<', QLatin1String("&lt;"));
    Text.replace(u'>', QLatin1String("&gt;"));
    return Text;
}

// The reduction; OwnEscapes: the input is the writer's XHTML, whose
// escapes are undone exactly.
QString TagMarkupReduce(const QString& Html, bool DropColours, bool OwnEscapes) {
    if (!Html.contains(u'<')) return Html;
    QString S = Html;
    S.remove(u'\r');
    S.remove(u'\n');
    S.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    S.replace(QLatin1String("&amp;"), QLatin1String("%26"));
    S.replace(u'&', QLatin1String("%26"));
    S.replace(QLatin1String("<br>"), QLatin1String("<br/>"));
    // Fragments of several elements read as one document: a root of our own
    // around them (behind the XML declaration, which must come first).
    qsizetype Body = 0;
    if (S.startsWith(QLatin1String("<?xml"))) {
        const qsizetype End = S.indexOf(QLatin1String("?>"));
        Body = End < 0 ? 0 : End + 2;
    }
    S.insert(Body, QLatin1String("<vexa-root>"));
    S += QLatin1String("</vexa-root>");

    QXmlStreamReader X(S);
    std::vector<TTagMarkupNode> Stack;
    QString Result;
    bool Root = false;
    while (!X.atEnd()) {
        switch (X.readNext()) {
        case QXmlStreamReader::StartElement: {
            TTagMarkupNode N;
            N.Name = X.name().toString().toLower();
            N.Kept = Stack.size() < size_t(TagMarkupMaxDepth);
            const QXmlStreamAttributes A = X.attributes();
            for (const QXmlStreamAttribute& At : A) {
                const QString Name = At.name().toString().toLower();
                if (Name == u"color") N.Color = At.value().toString();
                else if (Name == u"style") N.Style = At.value().toString();
                else if (Name == u"href") N.Href = At.value().toString();
            }
            Stack.push_back(std::move(N));
            Root = true;
            break;
        }
        case QXmlStreamReader::EndElement: {
            if (Stack.empty()) break;
            TTagMarkupNode N = std::move(Stack.back());
            Stack.pop_back();
            bool Ends = false, Visible = false;
            QString Out = TagMarkupApply(N, DropColours, Ends, Visible);
            if (Stack.empty()) {
                Result = std::move(Out);
                break;
            }
            TTagMarkupNode& Parent = Stack.back();
            Parent.Text += Out;
            if (Visible) {
                Parent.Visible = true;
                Parent.EndsWithBreak = Ends;
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (!Stack.empty()) {
                const QStringView T = X.text();
                if (!T.isEmpty()) {
                    Stack.back().Text += T;
                    Stack.back().Visible = true;
                    Stack.back().EndsWithBreak = false;
                }
            }
            break;
        default: break;
        }
    }
    if (X.hasError() || !Root) return TagMarkupFallBack(Html, X.errorString());

    QString T = NormalizeTagText(Result, false);
    if (OwnEscapes) {
        T.replace(QLatin1String("%26"), QLatin1String("&"));
        T.replace(QLatin1String("%09"), QLatin1String("\t"));
        T.replace(QLatin1String("%20"), QLatin1String(" "));
        T.replace(QLatin1String("%22"), QLatin1String("\"\""));
        if (T.contains(QLatin1String("%u"))) {
            QString D;
            D.reserve(T.size());
            for (qsizetype i = 0; i < T.size(); ++i) {
                if (T[i] == u'%' && i + 5 < T.size() + 0 && T[i + 1] == u'u') {
                    bool Ok = false;
                    const uint U = QStringView(T).mid(i + 2, 4).toUInt(&Ok, 16);
                    if (Ok) {
                        D += QChar(char16_t(U));
                        i += 5;
                        continue;
                    }
                }
                D += T[i];
            }
            T = std::move(D);
        }
        T.replace(QLatin1String("%25"), QLatin1String("%"));
    } else {
        T.replace(QLatin1String("%26"), QLatin1String("&"));
        T.replace(QLatin1String("&09;"), QLatin1String("\t"));
        T.replace(QLatin1String("%20"), QLatin1String(" "));
    }
    if (T.size() >= 2 && T.endsWith(QLatin1String("\r\n"))) T.chop(2);
    TagMarkupUpperColors(T);
    return T;
}

// ---- check boxes ----------------------------------------------------------------------


// The boxes are drawn from the main window's check-box images (the
// editor's own drawing when it has one).
void TagMarkupInstallBoxImages(TRichViewEdit& E) {
    TRVObjectHandler* H = E.RVData().ObjectHandler();
    if (!H || H->HotspotImage) return;
    H->HotspotImage = [](int Index) {
        if (TImageList* L = MainImageList(TMainImageList::CheckBoxIL))
            if (Index >= 0 && Index < L->Count()) {
                const QImage Img = L->Image(Index);
                if (!Img.isNull()) return Img;
            }
        return CheckBoxImage(Index);
    };
}

// Network links are never probed on the user-interface thread: without a
// watch of the field's own they go to one shared by every reader (it lives
// as long as the process, as answers may come in until the very end).
TLinkWatch* TagMarkupSharedLinkWatch() {
    static TLinkWatch* const Watch = new TLinkWatch(30000);
    return Watch;
}

// The editor emptied, its style sheet kept.
void TagMarkupClear(TRichViewEdit& E) {
    TRVContent Empty;
    Empty.Style = E.Style();
    E.RVData().FromContent(std::move(Empty));
}

// Paragraphs split at their line breaks; the lines behind the first one of
// a list item are paragraphs of their own. The text behind a list begins
// with the break that ended the list's last line: that one is no line.
void TagMarkupSplitLines(TRVBody& Body) {
    TRVBody Out;
    Out.reserve(Body.size());
    bool AfterList = false;
    for (TRVBlockData& B : Body) {
        const bool BehindList = std::exchange(AfterList, !B.IsTable && B.Para.ListNo >= 0);
        if (B.IsTable || B.Para.IsLine) { Out.push_back(std::move(B)); continue; }
        if (BehindList && B.Para.ListNo < 0) {
            auto First = std::find_if(B.Para.Items.begin(), B.Para.Items.end(),
                                      [](const TRVItemData& It) { return It.Kind != rvikText || !It.Text.isEmpty(); });
            if (First != B.Para.Items.end() && First->Kind == rvikText && First->Text.startsWith(QChar(0x2028)))
                First->Text.remove(0, 1);
        }
        TRVBlockData Cur;
        Cur.Para = B.Para;
        Cur.Para.Items.clear();
        for (TRVItemData& It : B.Para.Items) {
            if (It.Kind != rvikText || !It.Text.contains(QChar(0x2028))) { Cur.Para.Items.push_back(std::move(It)); continue; }
            const QStringList Pieces = It.Text.split(QChar(0x2028));
            for (qsizetype k = 0; k < Pieces.size(); ++k) {
                if (k > 0) {
                    const int Style = It.StyleNo;
                    if (Cur.Para.Items.empty()) Cur.Para.Items.push_back(TRVItemData{rvikText, Style, {}, {}, {}, {}});
                    Out.push_back(std::move(Cur));
                    Cur = TRVBlockData();
                    Cur.Para.ParaNo = B.Para.ParaNo;
                }
                if (!Pieces[k].isEmpty()) {
                    TRVItemData Piece = It;
                    Piece.Text = Pieces[k];
                    Cur.Para.Items.push_back(std::move(Piece));
                }
            }
        }
        Out.push_back(std::move(Cur));
    }
    Body = std::move(Out);
}

bool TagMarkupIsBlankOrControl(QChar C) {
    return C == u' ' || C == QChar(0x00A0) || (C.unicode() < 0x20 && C != u'\r' && C != u'\n');
}

} // namespace

// ---- writer ----------------------------------------------------------------------------------

QString TagTextFromContent(const TRVContent& Content, const TRVIOHooks& Hooks, const TTagMarkupOptions& Options) {
    QString Html = TTagMarkupXhtml{Content, Hooks, Options.LinkColor, {}, 0}.Write();
    Html.replace(QLatin1String("> "), QLatin1String(">%20"));
    Html.replace(QLatin1String("<br /></li>"), QLatin1String("</li>"));
    Html.replace(QLatin1String("<p><br /></p>"), QLatin1String("<br />"));
    Html.replace(QLatin1String("\r\n</ul>"), QLatin1String("</ul><br />"));
    Html.replace(QLatin1String("\r\n</ol>"), QLatin1String("</ol><br />"));
    QString Text = TagMarkupReduce(Html, Options.DisableFontColor, true);
    TagMarkupReplaceUntilStable(Text, QStringLiteral("\r\n</li></ul>"), QStringLiteral("</li></ul>\r\n"));
    TagMarkupReplaceUntilStable(Text, QStringLiteral("\r\n</li></ol>"), QStringLiteral("</li></ol>\r\n"));
    if (Options.TextMode) Text = TagTextToPlain(Text);
    return Text;
}

QString TagTextFromEditor(const TRichViewEdit& Editor, const TTagMarkupOptions& Options) {
    auto& E = const_cast<TRichViewEdit&>(Editor);
    return TagTextFromContent(E.RVData().ToContent(), E.Hooks, Options);
}

// ---- reader ----------------------------------------------------------------------------------

void TagTextToEditor(TRichViewEdit& Editor, const QString& Markup, const TTagMarkupOptions& Options) {
    const bool ReadOnly = Editor.isReadOnly();
    Editor.setReadOnly(false);
    TagMarkupClear(Editor);
    if (!Markup.isEmpty()) {
        QString H = NormalizeTagText(Markup, true);
        if (!Options.WordWrap) H.replace(QLatin1String("<br>"), QLatin1String(" "), Qt::CaseInsensitive);
        // The markup's only escapes are "&lt;" and "&gt;": any other "&" is
        // text, which the HTML reader must not take for an entity.
        // Link targets double their quotes in the markup; HTML writes them as entities.
        QString Amp;
        Amp.reserve(H.size() + 16);
        for (qsizetype i = 0; i < H.size(); ++i) {
            if (H[i] == u'<' && QStringView(H).mid(i, 9) == QLatin1String("<a href=\"")) {
                Amp += QLatin1String("<a href=\"");
                qsizetype k = i + 9;
                for (; k < H.size(); ++k) {
                    if (H[k] == u'"') {
                        if (k + 1 < H.size() && H[k + 1] == u'"') { Amp += QLatin1String("&quot;"); ++k; continue; }
                        break;
                    }
                    if (H[k] == u'&' && !(QStringView(H).mid(k, 4) == QLatin1String("&lt;") ||
                                          QStringView(H).mid(k, 4) == QLatin1String("&gt;")))
                        Amp += QLatin1String("&amp;");
                    else if (H[k] == u'<')
                        Amp += QLatin1String("&lt;");
                    else
                        Amp += H[k];
                }
                i = k - 1;
                continue;
            }
            if (H[i] == u'&' && !(QStringView(H).mid(i, 4) == QLatin1String("&lt;") ||
                                  QStringView(H).mid(i, 4) == QLatin1String("&gt;"))) {
                Amp += QLatin1String("&amp;");
                continue;
            }
            Amp += H[i];
        }
        // One paragraph with its line breaks: formatting that spans lines stays
        // open across them (split into paragraphs before the reader, "<b>a<br>b</b>"
        // would lose the bold of its second line); the lines become paragraphs
        // after the reading.
        // A list is lines of its own: the break that separates it from the
        // text before it is no line. Tags of formatting may stand between the
        // break and the list. The break that ends the list's last line goes
        // behind the list: the line behind it is then there even when it is
        // empty or blank (which the HTML reader would drop), and the break
        // goes when the lines are split.
        static const QRegularExpression ListEnd(
            QStringLiteral("<br>((?:</?(?:b|i|u|s|font|fb|a|li)(?: [^<>]*)?>)*)(</(?:ul|ol)>)"));
        static const QRegularExpression BeforeList(
            QStringLiteral("<br>((?:</?(?:b|i|u|s|font|fb|a|li)(?: [^<>]*)?>)*)(?=<(?:ul|ol)>)"));
        // A break that opens the text, with only a list behind it, is the
        // text's empty first line: nothing stands before it for it to end.
        static const QRegularExpression EmptyFirstLine(
            QStringLiteral("^(?:</?(?:b|i|u|s|font|fb|a)(?: [^<>]*)?>)*<br>(?:</?(?:b|i|u|s|font|fb|a|li)(?: [^<>]*)?>)*<(?:ul|ol)>"));
        bool LeadingEmptyLine = false;
        if (Amp.contains(QLatin1String("<ul>")) || Amp.contains(QLatin1String("<ol>"))) {
            LeadingEmptyLine = EmptyFirstLine.match(Amp).hasMatch();
            Amp.replace(ListEnd, QStringLiteral("\\1\\2<br>"));
            Amp.replace(BeforeList, QStringLiteral("\\1"));
        }
        H = QStringLiteral("<p>") + Amp + QStringLiteral("</p>");
        try {
            TRVContent C;
            THtmlImportOptions Import;
            Import.UseDefaultColor = true;
            Import.KeepWhiteSpace = true;
            Import.EditorImport = false;
            if (HtmlImportToContent(Editor, H, Import, C)) {
                TagMarkupSplitLines(C.Body);
                if (LeadingEmptyLine && !C.Body.empty() && !C.Body.front().IsTable && C.Body.front().Para.ListNo >= 0) {
                    TRVBlockData Empty;
                    Empty.Para.ParaNo = 0;
                    Empty.Para.Items.push_back(TRVItemData{rvikText, 0, {}, {}, {}, {}});
                    C.Body.insert(C.Body.begin(), std::move(Empty));
                }
                HtmlImportInsert(Editor, std::move(C));
            }
        } catch (const std::exception& Ex) {
            AddLog(QStringLiteral("Formatted text could not be read: %1").arg(QString::fromUtf8(Ex.what())));
            TagMarkupClear(Editor);
        }
        CollectLinks(&Editor, Options.LinkWatch ? Options.LinkWatch : TagMarkupSharedLinkWatch());
        CheckBoxCharsToHotspots(Editor, false);
    }
    Editor.setReadOnly(ReadOnly);
    Editor.SetSelection(0, 0);
    Editor.document()->clearUndoRedoStacks();
    Editor.SetModified(false);
}

// ---- reduction and foreign HTML ------------------------------------------------------------

QString HTMLToTagText(const QString& HTML, bool DropColours) {
    return TagMarkupReduce(HTML, DropColours, false);
}

QString HTMLToTagTextMSHTML(const QString& HTML, bool DropColours) {
    if (HTML.isEmpty()) return QString();
    try {
        TRVContent C;
        TRVIOHooks Hooks;
        Hooks.ImportPicture = [](QByteArray&) { return false; };
        RVLoadHtml(HTML, C, Hooks);
        TidyImportedDocument(C);
        // The empty paragraph the reader ends a table with is no line of the text.
        while (C.Body.size() > 1 && !C.Body.back().IsTable && C.Body.back().Para.ListNo < 0 && !C.Body.back().Para.IsLine &&
               C.Body[C.Body.size() - 2].IsTable) {
            bool Empty = true;
            for (const TRVItemData& It : C.Body.back().Para.Items) Empty = Empty && It.Kind == rvikText && It.Text.isEmpty();
            if (!Empty) break;
            C.Body.pop_back();
        }
        TTagMarkupOptions Options;
        Options.DisableFontColor = DropColours;
        // Breaks count between lines only: none stands before the first one.
        QString Text = TagTextFromContent(C, {}, Options);
        qsizetype Lead = 0;
        while (QStringView(Text).mid(Lead, 2) == QLatin1String("\r\n")) Lead += 2;
        return Text.mid(Lead);
    } catch (const std::exception& E) {
        return TagMarkupFallBack(HTML, QString::fromUtf8(E.what()));
    } catch (...) {
        return TagMarkupFallBack(HTML, QStringLiteral("unknown error"));
    }
}

QString StyleToColorTags(const QString& Text, const QString& Declarations) {
    if (Text.isEmpty() || Declarations.isEmpty()) return Text;
    QString Out = Text;
    for (const QString& D : Declarations.split(u';')) {
        const qsizetype Colon = D.indexOf(u':');
        if (Colon < 0) continue;
        // Names without case and blanks: "Color: red" is a colour too.
        const QString Name = D.left(Colon).trimmed().toLower();
        const QString Value = D.mid(Colon + 1);
        if (Name == u"color") {
            const QString Color = TagMarkupColor(Value, true);
            if (!Color.isEmpty()) Out = TagMarkupWrapColor(Out, QStringLiteral("font"), Color);
        } else if (Name == u"background-color") {
            const QString Color = TagMarkupColor(Value, true);
            if (!Color.isEmpty()) Out = TagMarkupWrapColor(Out, QStringLiteral("fb"), Color);
        }
    }
    return Out;
}

// ---- check boxes ------------------------------------------------------------------------------

void CheckBoxHotspotsToChars(TRichViewEdit& Editor) {
    QTextDocument* Doc = Editor.document();
    QTextCursor W(Doc);
    W.beginEditBlock();
    for (QTextBlock B = Doc->lastBlock(); B.isValid(); B = B.previous()) {
        std::vector<std::pair<int, bool>> Boxes;
        for (QTextBlock::iterator I = B.begin(); !I.atEnd(); ++I) {
            const QTextFragment F = I.fragment();
            if (F.charFormat().objectType() != rvotPicture) continue;
            for (int k = 0; k < F.length(); ++k) {
                TRVItem It;
                if (Editor.ItemAtPosition(F.position() + k, It) && IsCheckBoxItem(&Editor, It))
                    Boxes.emplace_back(F.position() + k, It.Tag != CheckBoxUnchecked);
            }
        }
        for (auto It = Boxes.rbegin(); It != Boxes.rend(); ++It) {
            W.setPosition(It->first);
            W.setPosition(It->first + 1, QTextCursor::KeepAnchor);
            const int Style = W.charFormat().intProperty(rvpStyleNo);
            W.removeSelectedText();
            W.insertText(QString(It->second ? TagMarkupChecked : TagMarkupUnchecked) + u' ',
                         Editor.RVData().TextFormat(Editor.Style().ValidTextNo(Style)));
        }
    }
    W.endEditBlock();
}

void CheckBoxCharsToHotspots(TRichViewEdit& Editor, bool KeepSelection) {
    TagMarkupInstallBoxImages(Editor);
    const bool ReadOnly = Editor.isReadOnly();
    Editor.setReadOnly(false);
    const int Scroll = Editor.verticalScrollBar()->value();
    int Anchor = 0, Caret = 0;
    Editor.GetSelection(Anchor, Caret);
    QTextDocument* Doc = Editor.document();
    QTextCursor W(Doc);
    bool Any = false;
    for (QTextBlock B = Doc->lastBlock(); B.isValid(); B = B.previous()) {
        const QString Text = B.text();
        // Box characters that start the paragraph or a line inside it, last first.
        std::vector<int> Starts;
        for (int k = 0; k < Text.size(); ++k)
            if ((Text[k] == TagMarkupChecked || Text[k] == TagMarkupUnchecked) && (k == 0 || Text[k - 1] == QChar(0x2028)))
                Starts.push_back(k);
        for (auto It = Starts.rbegin(); It != Starts.rend(); ++It) {
            const int k = *It;
            const int Pos = B.position() + k;
            // Only in a text item (an object character is no box character).
            TRVItem Item;
            if (!Editor.ItemAtPosition(Pos, Item) || Item.Kind != rvikText) continue;
            int Len = 1;
            while (k + Len < Text.size() && TagMarkupIsBlankOrControl(Text[k + Len])) ++Len;
            if (!Any) {
                W.beginEditBlock();
                Any = true;
            }
            W.setPosition(Pos);
            W.setPosition(Pos + Len, QTextCursor::KeepAnchor);
            const int Style = W.charFormat().intProperty(rvpStyleNo);
            W.removeSelectedText();
            Editor.RVData().InsertItem(W, CheckBoxItemData(Text[k] == TagMarkupChecked, Editor.Style().ValidTextNo(Style)));
            // The same text stays selected: positions behind the removed
            // characters move back, those inside them go to the box.
            for (int* P : {&Anchor, &Caret}) {
                if (*P >= Pos + Len) *P -= Len - 1;
                else if (*P > Pos) *P = Pos + 1;
            }
        }
    }
    if (Any) W.endEditBlock();
    if (KeepSelection) Editor.SetSelection(Anchor, Caret);
    else Editor.document()->clearUndoRedoStacks();
    Editor.verticalScrollBar()->setValue(Scroll);
    Editor.setReadOnly(ReadOnly);
}

// ---- links ----------------------------------------------------------------------------------------

bool ReplaceLinkText(QString& Markup, const QString& Target) {
    TRichViewEdit Hidden;
    TagTextToEditor(Hidden, Markup);
    QTextDocument* Doc = Hidden.document();
    const TRVStyle& S = Hidden.Style();
    bool Found = false;
    QTextCursor W(Doc);
    W.beginEditBlock();
    for (QTextBlock B = Doc->lastBlock(); B.isValid(); B = B.previous()) {
        std::vector<QTextFragment> Links;
        for (QTextBlock::iterator I = B.begin(); !I.atEnd(); ++I) {
            const QTextFragment F = I.fragment();
            const int No = F.charFormat().intProperty(rvpStyleNo);
            const QString Tag = F.charFormat().stringProperty(rvpTag);
            if (S.TextStyles[size_t(S.ValidTextNo(No))].Jump && Tag.compare(Target, Qt::CaseInsensitive) == 0)
                Links.push_back(F);
        }
        for (auto F = Links.rbegin(); F != Links.rend(); ++F) {
            const int No = S.ValidTextNo(F->charFormat().intProperty(rvpStyleNo));
            const int Plain = GetJumpStyleNo(&Hidden, false, No);
            W.setPosition(F->position());
            W.setPosition(F->position() + F->length(), QTextCursor::KeepAnchor);
            const QString Text = F->text();
            W.removeSelectedText();
            W.insertText(Text, Hidden.RVData().TextFormat(Plain));
            Found = true;
        }
    }
    W.endEditBlock();
    if (!Found) return false;
    Markup = TagTextFromEditor(Hidden);
    return true;
}
