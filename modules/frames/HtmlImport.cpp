/*
 * Reads HTML into a TRVContent tree, tidies it, and either inserts it into an editor or turns it
 * into RTF or plain text. InsertHTMLIntoEditor and HtmlImportForOutput take a THtmlImportGuard, so
 * a nested import is logged and refused, and they turn exceptions into a log line and a false
 * result. HtmlImportToContent and HtmlImportInsert do neither, which leaves both to a direct
 * caller. The output path also recolours text by marker comments in the HTML before saving.
 */
#include "modules/frames/HtmlImport.h"

#include "core/platform/richtext/RVHtml.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/platform/richtext/RVText.h"
#include "core/settings/ActionLog.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextCursor>

#include <exception>

namespace {

// The import in progress: imports run one at a time, never inside one
// another (a hook of the reader calling back into the import).
const QString* HtmlImportInProgress = nullptr;

// The first guard sets the shared pointer and becomes the owner. A nested one finds it set and its
// destructor leaves it alone, so the outer import stays protected until its own guard goes.
class THtmlImportGuard {
public:
    explicit THtmlImportGuard(const QString& Html) : FOwner(!HtmlImportInProgress) {
        if (FOwner) HtmlImportInProgress = &Html;
    }
    ~THtmlImportGuard() {
        if (FOwner) HtmlImportInProgress = nullptr;
    }
    bool Owner() const { return FOwner; }

private:
    bool FOwner;
};

bool HtmlImportIsBlack(const QColor& C) {
    return C.isValid() && (C.rgb() & 0xFFFFFF) == 0;
}

// Whether a tree holds anything: one paragraph without items is nothing.
bool HtmlImportHasLines(const TRVContent& C) {
    if (C.Body.empty()) return false;
    if (C.Body.size() > 1) return true;
    const TRVBlockData& B = C.Body.front();
    if (B.IsTable || B.Para.IsLine) return true;
    // Tidying may leave one empty text as a placeholder, which must not count as content. A single
    // item of another kind does.
    for (const TRVItemData& It : B.Para.Items)
        if (It.Kind != rvikText || !It.Text.isEmpty()) return true;
    return false;
}

// Depth is 0 for the document body and grows by one per table. Tables met at depth
// RVMaxTableNesting keep their cells as read, which bounds the recursion.
void HtmlImportTidyBody(TRVBody& Body, int Depth) {
    for (TRVBlockData& B : Body) {
        if (B.IsTable) {
            if (B.Table && Depth < RVMaxTableNesting)
                for (TRVCellData& Cell : B.Table->Cells) HtmlImportTidyBody(Cell.Body, Depth + 1);
            continue;
        }
        TRVParaData& P = B.Para;
        if (P.IsLine) continue;
        std::vector<TRVItemData> Items;
        Items.reserve(P.Items.size());
        for (TRVItemData& It : P.Items) {
            if (It.Kind == rvikText) {
                // Dropped before the comparison below, so an empty text does not keep its
                // neighbours apart: "ab", "", "cd" become "abcd" when the outer two share style
                // and tag.
                if (It.Text.isEmpty()) continue;
                // A text right behind a text of the same style and tag joins it;
                // a checkpoint between them is an item of its own and keeps them apart.
                if (!Items.empty() && Items.back().Kind == rvikText && Items.back().StyleNo == It.StyleNo &&
                    Items.back().Tag == It.Tag) {
                    Items.back().Text += It.Text;
                    continue;
                }
            }
            Items.push_back(std::move(It));
        }
        // A paragraph keeps an empty item when it has nothing else; a list
        // paragraph always has one behind its marker.
        const bool HadEmpty = !P.Items.empty() && Items.empty();
        // The empty items were skipped, not moved, so the front one still holds the style number
        // for the placeholder. A list paragraph without items gets style 0; an ordinary one stays
        // without.
        if (Items.empty() && (HadEmpty || P.ListNo >= 0)) {
            TRVItemData Empty;
            Empty.StyleNo = HadEmpty ? P.Items.front().StyleNo : 0;
            Items.push_back(std::move(Empty));
        }
        P.Items = std::move(Items);
    }
}

// The hooks of a scratch import: the editor's, with pictures only through
// its import-picture event (none without one).
TRVIOHooks HtmlImportHooks(const TRichViewEdit* Editor) {
    TRVIOHooks H;
    if (Editor) H = Editor->Hooks;
    // H is a copy, so this refusing hook does not reach the editor's own hooks.
    if (!H.ImportPicture) H.ImportPicture = [](QByteArray&) { return false; };
    return H;
}

// False for empty HTML and for a tree with nothing in it. C may be filled by then, so callers must
// go by the result.
bool HtmlImportRead(const QString& Html, const TRVIOHooks& Hooks, const TRVHtmlReadOptions& Read, TRVContent& C) {
    if (Html.isEmpty()) return false;
    RVLoadHtml(Html, C, Hooks, {}, Read);
    TidyImportedDocument(C);
    return HtmlImportHasLines(C);
}

// The done or overdue marker must stand at the very start of the HTML, while the one against
// striking out may be anywhere. Done turns black into grey and strikes the text out; overdue turns
// black into red. Blue text stays blue in both cases.
void HtmlImportRecolor(TRVContent& C, const QString& Html, const QString& FontName, int FontSize, bool Rtf) {
    const bool Done = Html.startsWith(QLatin1String("<!--done-->"));
    const bool Overdue = !Done && Html.startsWith(QLatin1String("<!--overdue-->"));
    const bool Strike = Done && !Html.contains(QLatin1String("<!--dontstrike-->"));
    auto Recolor = [&](QColor& Color, auto SetStrike) {
        if (Done) {
            if (Strike) SetStrike();
            if (HtmlImportIsBlack(Color)) Color = QColor(0x80, 0x80, 0x80);
        } else if (Overdue && HtmlImportIsBlack(Color)) {
            Color = QColor(0xFF, 0, 0);
        }
    };
    for (TFontInfo& F : C.Style.TextStyles) {
        // HtmlImportIsBlack rejects an unset colour, so without this step such text would miss the
        // grey or red.
        if (!F.Color.isValid()) F.Color = QColor(0, 0, 0);
        if (Rtf && !FontName.isEmpty()) F.FontName = FontName;
        if (Rtf && FontSize > 0) F.SizeHalfPoints = FontSize * 2;
        Recolor(F.Color, [&F] { F.Style |= rvfsStrikeOut; });
    }
    for (TRVListInfo& L : C.Style.ListStyles)
        for (TRVListLevel& V : L.Levels) {
            // A bullet level keeps its font name and colour and takes just the size below.
            if (V.IsNumbered()) {
                if (Rtf && !FontName.isEmpty()) V.FontName = FontName;
                Recolor(V.FontColor, [&V] { V.FontStyle |= rvfsStrikeOut; });
            }
            if (Rtf && FontSize > 0) V.FontSizeHalfPoints = FontSize * 2;
        }
}

// A report's or the mass mail's import: no defaults and no comment hook.
bool HtmlImportForOutput(const QString& Html, const QString& FontName, int FontSize, bool Rtf, TRVContent& C) {
    THtmlImportGuard Guard(Html);
    if (!Guard.Owner()) {
        AddLog(QStringLiteral("HTML import: an import was started inside another one and was skipped"));
        return false;
    }
    try {
        if (!HtmlImportRead(Html, HtmlImportHooks(nullptr), {}, C)) return false;
        HtmlImportRecolor(C, Html, FontName, FontSize, Rtf);
        return true;
    } catch (const std::exception& E) {
        AddLog(QStringLiteral("HTML import failed: %1").arg(QString::fromUtf8(E.what())));
    } catch (...) {
        AddLog(QStringLiteral("HTML import failed"));
    }
    // An exception may leave C half built, so it is emptied.
    C = TRVContent();
    return false;
}

// Horizontal lines of a plain text: 80 characters wide.
void HtmlImportLinesAsText(TRVBody& Body) {
    for (TRVBlockData& B : Body) {
        if (B.IsTable) {
            if (B.Table)
                for (TRVCellData& Cell : B.Table->Cells) HtmlImportLinesAsText(Cell.Body);
            continue;
        }
        if (!B.Para.IsLine) continue;
        B.Para.IsLine = false;
        TRVItemData Line;
        Line.Text = QString(80, u'-');
        B.Para.Items = {Line};
    }
}

} // namespace

QString TTabConverter::HTMLOnComment(const QString& Comment) {
    // The tab must survive the reader's blank collapsing.
    if (Comment == QLatin1String("<!--Tab-->")) return QStringLiteral("<span style=\"white-space:pre\">&#9;</span>");
    return QString();
}

void TidyImportedDocument(TRVContent& Content) {
    HtmlImportTidyBody(Content.Body, 0);
}

bool HtmlImportToContent(TRichViewEdit& Editor, const QString& HTML, const THtmlImportOptions& Options,
                         TRVContent& Content) {
    // A copy, so forcing black leaves the editor's style untouched. Read points to it, so it must
    // live until the read is over.
    TFontInfo Default = Editor.Style().TextStyles[0];
    if (!Options.UseDefaultColor) Default.Color = QColor(0, 0, 0);
    TRVHtmlReadOptions Read;
    Read.DefaultFont = &Default;
    Read.KeepWhiteSpace = Options.KeepWhiteSpace;
    if (Options.EditorImport) Read.OnComment = &TTabConverter::HTMLOnComment;
    return HtmlImportRead(HTML, HtmlImportHooks(&Editor), Read, Content);
}

// Read-only is lifted for the insertion and the old state put back, so a read-only view can be
// filled too.
void HtmlImportInsert(TRichViewEdit& Editor, TRVContent Content) {
    const bool ReadOnly = Editor.isReadOnly();
    Editor.setReadOnly(false);
    // One edit block: the insertion is one undo step.
    QTextCursor Block = Editor.textCursor();
    Block.beginEditBlock();
    Editor.InsertContent(std::move(Content));
    Block.endEditBlock();
    Editor.setReadOnly(ReadOnly);
}

bool InsertHTMLIntoEditor(TRichViewEdit& Editor, const QString& HTML, bool UseDefaultColor) {
    THtmlImportGuard Guard(HTML);
    if (!Guard.Owner()) {
        AddLog(QStringLiteral("HTML import: an import was started inside another one and was skipped"));
        return false;
    }
    try {
        TRVContent C;
        THtmlImportOptions Options;
        Options.UseDefaultColor = UseDefaultColor;
        if (!HtmlImportToContent(Editor, HTML, Options, C)) return false;
        HtmlImportInsert(Editor, std::move(C));
        return true;
    } catch (const std::exception& E) {
        AddLog(QStringLiteral("HTML import failed: %1").arg(QString::fromUtf8(E.what())));
    } catch (...) {
        AddLog(QStringLiteral("HTML import failed"));
    }
    return false;
}

// Output must be open for writing. A short write counts as failure, though part of the RTF may
// already be in the device.
bool HTMLToRTF(const QString& HTML, QIODevice& Output, const QString& FontName, int FontSize) {
    TRVContent C;
    if (!HtmlImportForOutput(HTML, FontName, FontSize, true, C)) return false;
    const QByteArray Rtf = RVSaveRtf(C);
    return Output.write(Rtf) == Rtf.size();
}

// The other overload writes nothing when the import fails, so failure shows here as an empty
// array.
QByteArray HTMLToRTF(const QString& HTML, const QString& FontName, int FontSize) {
    QByteArray Out;
    QBuffer Buf(&Out);
    Buf.open(QIODevice::WriteOnly);
    HTMLToRTF(HTML, Buf, FontName, FontSize);
    return Out;
}

QString HTMLToPlainText(const QString& HTML) {
    TRVContent C;
    if (!HtmlImportForOutput(HTML, QString(), 0, false, C)) return QString();
    HtmlImportLinesAsText(C.Body);
    return RVSaveText(C);
}

// Without HTML on the clipboard it returns false and does not try plain text. The false argument
// makes the default font black instead of the editor's colour.
bool PasteHTMLFromClipboard(TRichViewEdit& Editor) {
    const QMimeData* Data = QGuiApplication::clipboard()->mimeData();
    if (!Data || !Data->hasHtml()) return false;
    return InsertHTMLIntoEditor(Editor, Data->html(), false);
}

bool PasteHTMLViaImporter(TRichViewEdit& Editor) {
    return PasteHTMLFromClipboard(Editor);
}
