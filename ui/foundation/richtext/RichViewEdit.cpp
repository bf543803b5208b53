/*
 * Extends QTextEdit into an editor whose document and style table belong to a TRVDocument, with
 * TRVContent as the common form between that document and the native, RTF, text and HTML formats.
 * Loading builds a content and replaces the document with it, while pasting brings the styles into
 * line and inserts a fragment at the caret. Style conversions gather the style numbers of the
 * selection, map them through a callback and rewrite the formats in one edit block. Names for undo
 * steps are kept beside Qt's own history and matched to it by command counts. Painting adds list
 * markers and spelling marks over Qt's output, and key and input method events compare link texts
 * before and after the base class has handled them.
 */
#include "ui/foundation/richtext/RichViewEdit.h"

#include "core/platform/richtext/RVHtml.h"
#include "core/platform/richtext/RVNative.h"
#include "core/platform/richtext/RVObjectHandler.h"
#include "core/platform/richtext/RVText.h"
#include "ui/foundation/markup/EditHelpers.h"
#include "ui/foundation/richtext/RVLiveSpelling.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>
#include <QRegularExpression>
#include <QTextLayout>
#include <QUrl>

#include <algorithm>
#include <map>

// The layout's device: its resolution is the zoom, so layout, painting and
// hit testing scale together.
class TRVZoomDevice : public QPaintDevice {
public:
    // 96 stands for 100 % zoom; SetZoom changes it and hands the device to the layout again.
    int Dpi = 96;
    // Nothing is drawn on this device. It exists to answer metric queries, so it needs no engine.
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric M) const override {
        switch (M) {
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return Dpi;
        case PdmWidth: case PdmHeight: return 10000;
        // Millimetres from dots, in whole numbers: 10000 dots at 96 dpi give 2540000 / 960 = 2645
        // mm.
        case PdmWidthMM: case PdmHeightMM: return 10000 * 254 / (Dpi * 10);
        case PdmNumColors: return 0x7FFFFFFF;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }
};

namespace {
// Declared ahead because the constructor registers it, while its body stands further down with the
// clipboard code.
bool RichViewEditCopyWriter(const QTextEdit* Editor, bool KeepAnchors,
                            const std::function<QString(const QByteArray&)>& SavePicture, QMimeData& M,
                            QByteArray& Html);
} // namespace

namespace {
// A named step of the undo history that changes nothing itself.
class TRVUndoMarker : public QAbstractUndoItem {
public:
    void undo() override {}
    void redo() override {}
};

const char* RichViewEditKindName(TRVUndoType K) {
    switch (K) {
    case rvutInsert: return "insert";
    case rvutDelete: return "delete";
    case rvutModifyItem: return "modify";
    case rvutPara: return "paragraph";
    case rvutTableCell: return "cell";
    case rvutStyle: return "style";
    default: return "";
    }
}
} // namespace

TRichViewEdit::TRichViewEdit(QWidget* Parent)
    : QTextEdit(Parent), FRV(std::make_unique<TRVDocument>()), FZoomDevice(std::make_unique<TRVZoomDevice>()) {
    // Has to come first: the paint device and the undo connection below are bound to whatever
    // document() returns at that moment.
    setDocument(FRV->Document());
    // Copies of the program's rich text go through the engine's formats.
    static const bool CopyWriterSet = (SetRichCopyWriter(RichViewEditCopyWriter), true);
    (void)CopyWriterSet;
    document()->documentLayout()->setPaintDevice(FZoomDevice.get());
    setAcceptRichText(true);
    connect(document(), &QTextDocument::undoCommandAdded, this, [this] { UndoCommandAdded(); });
    connect(this, &QTextEdit::textChanged, this, [this] { if (OnChange) OnChange(); });
    connect(this, &QTextEdit::selectionChanged, this, [this] { if (OnSelect) OnSelect(); });
    // OnCaretMove runs on every signal, OnStyleChanged just when the style number under the caret
    // differs from the last one seen. Moving within text of one style therefore does not report a
    // style change.
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        if (OnCaretMove) OnCaretMove();
        const int Now = CurTextStyleNo();
        if (Now != FLastCaret) {
            FLastCaret = Now;
            if (OnStyleChanged) OnStyleChanged();
        }
    });
}

TRichViewEdit::~TRichViewEdit() {
    // The spelling checker and the group cursor both work on the document, so they go while it
    // still exists.
    FLiveSpelling.reset();
    delete FGroupCursor;
    // The document goes before the view that shows it.
    setDocument(new QTextDocument(this));
}

// ---- formats ------------------------------------------------------------------

bool TRichViewEdit::LoadNative(const QByteArray& Data) {
    // Parsing goes into a separate content, so data that can't be read returns false with the
    // document and the undo names as they were. LoadRTF works the same way.
    TRVContent C;
    if (!RVLoadNative(Data, C)) return false;
    FRV->FromContent(std::move(C));
    // Cleared after FromContent, so that any names recorded while the document is being filled go
    // together with those of the former text.
    FUndoNames.clear();
    FUndoStates.clear();
    return true;
}

QByteArray TRichViewEdit::SaveNative() const { return RVSaveNative(FRV->ToContent()); }

bool TRichViewEdit::LoadRTF(const QByteArray& Data) {
    TRVContent C;
    if (!RVLoadRtf(Data, C, Hooks)) return false;
    FRV->FromContent(std::move(C));
    FUndoNames.clear();
    FUndoStates.clear();
    return true;
}

QByteArray TRichViewEdit::SaveRTF() const { return RVSaveRtf(FRV->ToContent(), Hooks); }

void TRichViewEdit::LoadText(const QString& Text) {
    TRVContent C;
    // Plain text brings no styles of its own, so the editor's present style table is carried over
    // into the new content.
    C.Style = FRV->Style();
    RVLoadText(Text, C);
    FRV->FromContent(std::move(C));
    FUndoNames.clear();
    FUndoStates.clear();
}

QString TRichViewEdit::SaveText() const { return RVSaveText(FRV->ToContent()); }

TRVContent TRichViewEdit::SelectionContent() const {
    // The selection is copied into a scratch document and converted there. That document gets the
    // same style table first, because the copied formats refer to styles by number.
    TRVDocument Tmp;
    Tmp.Style() = FRV->Style();
    QTextCursor C(Tmp.Document());
    C.insertFragment(textCursor().selection());
    return Tmp.ToContent();
}

void TRichViewEdit::InsertContent(TRVContent Content) {
    // The styles are settled before the scratch document is built: the fragment inserted below
    // carries formats with style numbers, and these must mean the same in this editor.
    RVAdoptStyles(FRV->Style(), Content);
    TRVDocument Tmp;
    Tmp.FromContent(std::move(Content));
    QTextCursor All(Tmp.Document());
    All.select(QTextCursor::Document);
    QTextCursor C = textCursor();
    // The insertion takes the place of a selection, if there is one, and counts as a single edit.
    C.insertFragment(All.selection());
    setTextCursor(C);
}

// ---- caret and selection ------------------------------------------------------

void TRichViewEdit::GetSelection(int& Anchor, int& Caret) const {
    Anchor = textCursor().anchor();
    Caret = textCursor().position();
}

void TRichViewEdit::SetSelection(int Anchor, int Caret) {
    QTextCursor C(document());
    // characterCount() includes the closing paragraph separator, so the last valid position is one
    // less: "abc" counts 4 and allows positions 0 to 3. Values outside are clamped, since
    // QTextCursor refuses them.
    const int Max = document()->characterCount() - 1;
    C.setPosition(std::clamp(Anchor, 0, Max));
    C.setPosition(std::clamp(Caret, 0, Max), QTextCursor::KeepAnchor);
    setTextCursor(C);
}

QTextFrame* TRichViewEdit::InnermostFrame() const {
    QTextCursor C = textCursor();
    // With the caret in a cell, the current frame is the table itself, so its items are the ones
    // searched. Outside a table the root frame is used.
    if (QTextTable* T = C.currentTable()) {
        (void)T;
        return C.currentFrame();
    }
    return document()->rootFrame();
}

// Start comes from the anchor and End from the caret, so a selection made backwards gives a start
// behind its end. The item numbers count within the innermost frame, not the whole document.
bool TRichViewEdit::GetSelectionItems(int& StartItem, int& StartOffset, int& EndItem, int& EndOffset) const {
    const std::vector<TRVItem> Items = FRV->Items(InnermostFrame());
    const QTextCursor C = textCursor();
    auto Find = [&Items](int Pos, int& No, int& Off) {
        No = -1;
        for (size_t i = 0; i < Items.size(); ++i) {
            const TRVItem& It = Items[i];
            // Both ends count as inside, so a position on a border matches two items. With items
            // at 0 (length 5) and 5 (length 3), position 5 first matches item 0 at offset 5, then
            // the search goes on and settles on item 1 at offset 0.
            if (Pos >= It.Position && Pos <= It.Position + It.Length) {
                No = int(i);
                Off = Pos - It.Position;
                // Prefer the item that starts here to the one that ends here.
                if (Pos < It.Position + It.Length || i + 1 == Items.size() || Items[i + 1].Position != Pos) return;
            }
        }
    };
    Find(C.anchor(), StartItem, StartOffset);
    Find(C.position(), EndItem, EndOffset);
    return StartItem >= 0 && EndItem >= 0;
}

int TRichViewEdit::CurTextStyleNo() const {
    // Text without the property reads as 0, so it counts as style 0; the number is validated
    // before anyone uses it as an index.
    return FRV->Style().ValidTextNo(textCursor().charFormat().intProperty(rvpStyleNo));
}

int TRichViewEdit::CurParaStyleNo() const {
    return FRV->Style().ValidParaNo(textCursor().blockFormat().intProperty(rvpParaNo));
}

void TRichViewEdit::SetCurTextStyleNo(int StyleNo) {
    setCurrentCharFormat(FRV->TextFormat(StyleNo));
}

bool TRichViewEdit::ItemAtPosition(int Position, TRVItem& Item) const {
    return TRVDocument::ItemAtPosition(document(), Position, Item);
}

bool TRichViewEdit::ItemAt(const QPoint& ViewportPos, TRVItem& Item) const {
    // The layout works in document coordinates, so the scroll offsets are added to the viewport
    // point. An exact hit test gives -1 beside the text, which means no item.
    const QPointF DocPos(ViewportPos.x() + horizontalScrollBar()->value(), ViewportPos.y() + verticalScrollBar()->value());
    const int Pos = document()->documentLayout()->hitTest(DocPos, Qt::ExactHit);
    return Pos >= 0 && ItemAtPosition(Pos, Item);
}

// ---- style conversions ------------------------------------------------------------

void TRichViewEdit::StylesOfSelection(std::vector<int>& Text, std::vector<int>& Para) const {
    const QTextCursor C = textCursor();
    if (!C.hasSelection()) {
        Text.push_back(CurTextStyleNo());
        Para.push_back(CurParaStyleNo());
        return;
    }
    const int From = C.selectionStart(), To = C.selectionEnd();
    // The end is included, so a paragraph that begins exactly where the selection ends is counted
    // too. ApplyParaStyleConversion walks the same range and finds its number in the map.
    for (QTextBlock B = document()->findBlock(From); B.isValid() && B.position() <= To; B = B.next()) {
        Para.push_back(B.blockFormat().intProperty(rvpParaNo));
        for (QTextBlock::iterator I = B.begin(); !I.atEnd(); ++I) {
            const QTextFragment F = I.fragment();
            // Fragments are half-open ranges: one that merely touches an edge of the selection
            // contributes no style.
            if (F.position() + F.length() <= From || F.position() >= To) continue;
            Text.push_back(F.charFormat().intProperty(rvpStyleNo));
        }
    }
    // Sorted and made unique, so that the conversion callback is asked once for each style number.
    std::sort(Text.begin(), Text.end());
    Text.erase(std::unique(Text.begin(), Text.end()), Text.end());
    std::sort(Para.begin(), Para.end());
    Para.erase(std::unique(Para.begin(), Para.end()), Para.end());
}

void TRichViewEdit::ApplyStyleConversion(int Code) {
    if (!OnStyleConversion) return;
    std::vector<int> Texts, Paras;
    StylesOfSelection(Texts, Paras);
    std::map<int, int> Map;
    // All target styles are worked out before the first format is changed, and runs that shared a
    // style before share one afterwards.
    for (int S : Texts) Map[S] = FRV->Style().ValidTextNo(OnStyleConversion(S, Code));
    QTextCursor C = textCursor();
    if (!C.hasSelection()) {
        // Without a selection no existing text changes; the converted style applies to what is
        // typed next.
        setCurrentCharFormat(FRV->TextFormat(Map[CurTextStyleNo()]));
        return;
    }
    const int From = C.selectionStart(), To = C.selectionEnd();
    // Fragment ranges first: changing formats splits and merges fragments.
    struct TRange { int From, To; };
    std::vector<TRange> Ranges;
    for (QTextBlock B = document()->findBlock(From); B.isValid() && B.position() <= To; B = B.next())
        for (QTextBlock::iterator I = B.begin(); !I.atEnd(); ++I) {
            const QTextFragment F = I.fragment();
            // Clips the fragment to the selection: a selection from 3 to 10 over a fragment from 0
            // to 5 yields the range 3 to 5. An empty overlap is dropped.
            const int A = std::max(From, F.position()), E = std::min(To, F.position() + F.length());
            if (A < E) Ranges.push_back({A, E});
        }
    QTextCursor W(document());
    W.beginEditBlock();
    for (const TRange& R : Ranges) {
        // Changing a format moves no text, so the stored ranges stay valid through the loop and
        // the item can be read when its turn comes.
        TRVItemData D = TRVDocument::ItemAt(document(), R.From);
        D.StyleNo = Map[D.StyleNo];
        W.setPosition(R.From);
        W.setPosition(R.To, QTextCursor::KeepAnchor);
        // The tag is passed on with the new style, otherwise a link would lose its target.
        // Pictures and other objects need the format that holds their data.
        W.setCharFormat(D.Kind == rvikText ? FRV->TextFormat(D.StyleNo, D.Tag) : FRV->ObjectFormat(D));
    }
    W.endEditBlock();
}

void TRichViewEdit::ApplyParaStyleConversion(int Code) {
    if (!OnParaStyleConversion) return;
    std::vector<int> Texts, Paras;
    StylesOfSelection(Texts, Paras);
    std::map<int, int> Map;
    for (int P : Paras) Map[P] = FRV->Style().ValidParaNo(OnParaStyleConversion(P, Code));
    const QTextCursor C = textCursor();
    QTextCursor W(document());
    W.beginEditBlock();
    for (QTextBlock B = document()->findBlock(C.selectionStart()); B.isValid() && B.position() <= C.selectionEnd();
         B = B.next()) {
        // The paragraph's data is read whole and just the style number replaced, so its other
        // settings are handed on to the new format.
        TRVParaData P = TRVDocument::ParaOfBlock(B);
        P.ParaNo = Map[P.ParaNo];
        W.setPosition(B.position());
        W.setBlockFormat(FRV->ParaFormat(P));
    }
    W.endEditBlock();
}

// ---- undo ---------------------------------------------------------------------------

void TRichViewEdit::BeginUndoGroup(TRVUndoType Kind) {
    // Groups may be nested: the outermost call opens the edit block and decides the kind, and the
    // kinds given by inner calls are ignored. Every call needs its EndUndoGroup, or the block
    // stays open.
    if (FGroupDepth++ == 0) {
        FUndoKind = Kind;
        delete FGroupCursor;
        FGroupCursor = new QTextCursor(document());
        // Edit blocks nest per document: whatever cursor a command inside
        // uses, its steps join this one.
        FGroupCursor->beginEditBlock();
    }
}

void TRichViewEdit::EndUndoGroup() {
    // A surplus call is ignored, so the depth can't fall below zero.
    if (FGroupDepth == 0) return;
    if (--FGroupDepth == 0 && FGroupCursor) {
        // The block is closed before the kind is reset, because Qt reports the finished command at
        // this point and UndoCommandAdded takes its name from FUndoKind.
        FGroupCursor->endEditBlock();
        delete FGroupCursor;
        FGroupCursor = nullptr;
        FUndoKind = rvutNone;
    }
}

void TRichViewEdit::AddNamedUndoMarker(const QString& Name) {
    // Set before the item is appended: Qt's signal runs UndoCommandAdded, which uses this name up.
    FNextUndoName = Name;
    document()->appendUndoItem(new TRVUndoMarker);
}

void TRichViewEdit::UndoCommandAdded() {
    // A name given explicitly wins over the kind of the open group. It is cleared after one use,
    // so the next command doesn't inherit it.
    QString Name = FNextUndoName;
    if (Name.isEmpty()) Name = QString::fromLatin1(RichViewEditKindName(FUndoKind));
    FNextUndoName.clear();
    // Qt counts commands, not steps: each step is known by the count after it.
    const int State = document()->availableUndoSteps();
    // A new command after an undo discards what could be redone, and the names have to follow.
    // With counts 1, 2, 3 and two steps undone, the new command brings the count to 2, so the
    // entries 3 and 2 are removed before it is added. This keeps the counts rising.
    while (!FUndoNames.empty() && FUndoStates.back() >= State) {
        FUndoNames.pop_back();
        FUndoStates.pop_back();
    }
    FUndoNames.push_back(Name);
    FUndoStates.push_back(State);
}

QString TRichViewEdit::UndoName() const {
    const int U = document()->availableUndoSteps();
    // Names are recorded but Qt has neither undo nor redo steps, so they no longer describe
    // anything.
    if (U == 0 && document()->availableRedoSteps() == 0 && !FUndoNames.empty()) {
        // The history was cleared behind our back: our names are gone with it.
        auto* Self = const_cast<TRichViewEdit*>(this);
        Self->FUndoNames.clear();
        Self->FUndoStates.clear();
        Self->FUndoBroken = true;
    }
    // The newest entry at or below the present count is the step that undo would take back: with
    // counts 2, 5, 6 and a present count of 5, that is the second.
    for (size_t i = FUndoNames.size(); i-- > 0;)
        if (FUndoStates[i] <= U) return FUndoNames[i];
    return QString();
}

QString TRichViewEdit::RedoName() const {
    // Called for its side effect of dropping names left from a cleared history.
    UndoName();
    const int U = document()->availableUndoSteps();
    // The oldest entry above the present count is the next to redo: with counts 2, 5, 6 and a
    // present count of 5, that is the third.
    for (size_t i = 0; i < FUndoNames.size(); ++i)
        if (FUndoStates[i] > U) {
            return FUndoNames[i];
        }
    return QString();
}

// ---- view ------------------------------------------------------------------------------

void TRichViewEdit::SetZoom(int Percent) {
    // The range is 10 to 1000 percent. 150 gives 144 dpi and 10 gives 9.6, rounded to 10, so the
    // resolution can't reach zero.
    FZoom = std::clamp(Percent, 10, 1000);
    // Halves to the even neighbour.
    FZoomDevice->Dpi = int(std::nearbyint(96.0 * FZoom / 100.0));
    // The layout does not notice that the device's resolution has changed. Setting the device
    // again and marking the whole text dirty makes it lay out anew.
    document()->documentLayout()->setPaintDevice(FZoomDevice.get());
    document()->markContentsDirty(0, document()->characterCount());
    viewport()->update();
}

void TRichViewEdit::SetColor(const QColor& Color) {
    QPalette P = viewport()->palette();
    P.setColor(QPalette::Base, Color);
    viewport()->setPalette(P);
    viewport()->setAutoFillBackground(true);
}

void TRichViewEdit::SetMargins(int Left, int Top, int Right, int Bottom) {
    setViewportMargins(Left, Top, Right, Bottom);
}

bool TRichViewEdit::Modified() const { return document()->isModified(); }
void TRichViewEdit::SetModified(bool On) { document()->setModified(On); }

// ---- clipboard ---------------------------------------------------------------------------

namespace {

// The editor's own formats of a copy: native, RTF, text and a single
// picture as PNG.
void RichViewEditPutFormats(const TRVContent& C, const TRVIOHooks& Hooks, QMimeData& M) {
    M.setData(QString::fromLatin1(TRichViewEdit::NativeMime), RVSaveNative(C));
    M.setData(QStringLiteral("text/rtf"), RVSaveRtf(C, Hooks));
    M.setText(RVSaveText(C));
    // The PNG is added for a copy that consists of one paragraph holding one picture. Any other
    // content leaves with the three formats above.
    if (C.Body.size() != 1 || C.Body[0].IsTable || C.Body[0].Para.Items.size() != 1 ||
        C.Body[0].Para.Items[0].Kind != rvikPicture)
        return;
    QByteArray Png = C.Body[0].Para.Items[0].Picture.Data;
    // The data is recognised by its signature: PNG bytes go out unchanged, other formats are
    // decoded and encoded again. If decoding fails, the copy still has its native, RTF and text
    // forms.
    if (!Png.startsWith("\x89PNG")) {
        QImage Img;
        if (!Img.loadFromData(Png)) return;
        Png.clear();
        QBuffer B(&Png);
        B.open(QIODevice::WriteOnly);
        Img.save(&B, "PNG");
    }
    M.setData(QStringLiteral("image/png"), Png);
}

// Anchors belong to the document: a copy leaves out the top-level ones
// (those in table cells stay with their cells).
void RichViewEditDropAnchors(TRVBody& Body) {
    for (TRVBlockData& B : Body) {
        // Table blocks are passed over whole, which keeps the anchors in their cells.
        if (B.IsTable) continue;
        auto& Items = B.Para.Items;
        Items.erase(std::remove_if(Items.begin(), Items.end(),
                                   [](const TRVItemData& I) { return I.Kind == rvikCheckpoint; }),
                    Items.end());
    }
}

bool RichViewEditCopyWriter(const QTextEdit* Editor, bool KeepAnchors,
                            const std::function<QString(const QByteArray&)>& SavePicture, QMimeData& M,
                            QByteArray& Html) {
    const auto* E = dynamic_cast<const TRichViewEdit*>(Editor);
    // Another kind of QTextEdit is turned down before anything has been written to M or Html.
    if (!E) return false;
    TRVContent C = E->SelectionContent();
    // The order decides what the formats contain: with KeepAnchors they are written before the
    // top-level anchors are removed, else after. The HTML below is made from the reduced content
    // in both cases.
    if (KeepAnchors) RichViewEditPutFormats(C, E->Hooks, M);
    RichViewEditDropAnchors(C.Body);
    if (!KeepAnchors) RichViewEditPutFormats(C, E->Hooks, M);
    TRVHtmlOptions Options;
    Options.DefaultStyleAsStyle0 = true;
    Html = RVSaveHtml(C, E->Hooks, [&SavePicture](const QByteArray& Data, const TRVItemData&) {
        return SavePicture(Data);
    }, Options);
    return true;
}

} // namespace

QMimeData* TRichViewEdit::createMimeDataFromSelection() const {
    // Qt takes over the returned object, so it is not deleted here.
    auto* M = new QMimeData;
    RichViewEditPutFormats(SelectionContent(), Hooks, *M);
    return M;
}

bool TRichViewEdit::canInsertFromMimeData(const QMimeData* S) const {
    return S->hasFormat(QString::fromLatin1(NativeMime)) || S->hasFormat(QStringLiteral("text/rtf")) ||
           S->hasFormat(QStringLiteral("image/png")) || S->hasText() || S->hasUrls() || S->hasHtml() ||
           S->hasImage();
}

void TRichViewEdit::insertFromMimeData(const QMimeData* S) {
    // The OnPaste handler can clear this flag when it has dealt with the paste itself. It is
    // called even in a read-only editor, as that check follows it.
    bool DoDefault = true;
    // The paste event is the clipboard's: a drop brings its own data.
    if (OnPaste && S == QGuiApplication::clipboard()->mimeData()) OnPaste(DoDefault);
    if (!DoDefault || isReadOnly()) return;
    if (S->hasUrls() && OnDropFiles) {
        QStringList Files;
        // Just local files are offered to the handler. Without any, or when the handler leaves the
        // default on, the data goes on to the formats below.
        for (const QUrl& U : S->urls())
            if (U.isLocalFile()) Files << U.toLocalFile();
        bool Default = true;
        if (!Files.isEmpty()) OnDropFiles(Files, Default);
        if (!Default) return;
    }
    TRVContent C;
    // The formats are tried from the richest to the plainest. Parsing is part of the condition, so
    // native data that can't be read falls through to RTF, and unreadable RTF to the picture or
    // the text.
    if (S->hasFormat(QString::fromLatin1(NativeMime)) && RVLoadNative(S->data(QString::fromLatin1(NativeMime)), C)) {
        InsertContent(std::move(C));
    } else if (S->hasFormat(QStringLiteral("text/rtf")) && RVLoadRtf(S->data(QStringLiteral("text/rtf")), C, Hooks)) {
        InsertContent(std::move(C));
    } else if (S->hasFormat(QStringLiteral("image/png")) && !S->hasText()) {
        QByteArray Png = S->data(QStringLiteral("image/png"));
        // The import hook can refuse the picture, which ends the paste.
        if (Hooks.ImportPicture && !Hooks.ImportPicture(Png)) return;
        QImage Img;
        if (!Img.loadFromData(Png)) return;
        TRVItemData It;
        It.Kind = rvikPicture;
        It.Picture.Data = Png;
        // Measured after the hook has run, so the size belongs to the bytes that are stored.
        It.Picture.Width = Img.width();
        It.Picture.Height = Img.height();
        It.StyleNo = CurTextStyleNo();
        QTextCursor Cur = textCursor();
        FRV->InsertItem(Cur, It);
        setTextCursor(Cur);
    } else if (S->hasText()) {
        // Pasted text takes on the text and paragraph style at the caret. Both numbers hold for
        // the content because it is given the editor's own style table.
        const int Style = CurTextStyleNo();
        const int Para = CurParaStyleNo();
        C.Style = FRV->Style();
        RVLoadText(S->text(), C, Style, Para);
        InsertContent(std::move(C));
    }
}

// ---- mouse and painting ---------------------------------------------------------------------

void TRichViewEdit::mouseReleaseEvent(QMouseEvent* E) {
    QTextEdit::mouseReleaseEvent(E);
    // The base class has settled the selection by now, so a drag that selected text is not taken
    // for a click.
    if (E->button() != Qt::LeftButton || textCursor().hasSelection()) return;
    TRVItem It;
    if (!ItemAt(E->position().toPoint(), It)) return;
    // A text link opens on a plain click when the editor is read-only, and needs Ctrl when it can
    // be edited, since a plain click there places the caret.
    if (It.Kind == rvikHotspot && OnHotspotClick) OnHotspotClick(It);
    else if (It.Kind == rvikText && OnJump && FRV->Style().TextStyles[size_t(FRV->Style().ValidTextNo(It.StyleNo))].Jump &&
             (isReadOnly() || (E->modifiers() & Qt::ControlModifier)))
        OnJump(It.Tag, It);
    // Runs in addition to the hotspot event, so a click on a hotspot can trigger both.
    if (OnItemAction && It.Kind != rvikText) OnItemAction(It);
}

void TRichViewEdit::paintEvent(QPaintEvent* E) {
    QTextEdit::paintEvent(E);
    // List markers: QTextList has neither multi-level formats nor our bullets.
    QPainter P(viewport());
    const int DY = verticalScrollBar()->value(), DX = horizontalScrollBar()->value();
    // The visible part in document coordinates, to compare with the block rectangles; DX and DY
    // are taken off again when drawing.
    const QRect Visible = viewport()->rect().translated(DX, DY);
    if (FLiveSpelling) FLiveSpelling->Paint(P, QRectF(Visible), QPointF(DX, DY));
    // The markers are counted from the document's start; a document without
    // a list paragraph (its few formats say so) is not walked at every paint.
    const QList<QTextFormat> Formats = document()->allFormats();
    if (std::none_of(Formats.cbegin(), Formats.cend(),
                     [](const QTextFormat& F) { return F.isBlockFormat() && F.hasProperty(rvpListNo); }))
        return;
    // The running number of each pair of list and level.
    std::map<std::pair<int, int>, int> Counters;
    const TRVStyle& S = FRV->Style();
    for (QTextBlock B = document()->begin(); B.isValid(); B = B.next()) {
        const QTextBlockFormat F = B.blockFormat();
        if (!F.hasProperty(rvpListNo)) continue;
        const int L = F.intProperty(rvpListNo), Lv = F.intProperty(rvpListLevel);
        if (!S.IsValidListNo(L) || S.ListStyles[size_t(L)].Levels.empty()) continue;
        const auto& Levels = S.ListStyles[size_t(L)].Levels;
        const TRVListLevel& V = Levels[size_t(std::clamp(Lv, 0, int(Levels.size()) - 1))];
        int& N = Counters[{L, Lv}];
        // An explicit start number wins; else the first paragraph of a level takes StartFrom and
        // later ones add 1. A new map entry is 0, which is read as not yet started.
        N = F.hasProperty(rvpListStart) ? F.intProperty(rvpListStart) : (N == 0 ? V.StartFrom : N + 1);
        // Deeper levels of the same list start over after a higher one: with 1, 1.1, 1.2, 2 the
        // next sub-item is 2.1 and not 2.3. The current entry is not erased, so the reference N
        // stays valid.
        for (auto It = Counters.begin(); It != Counters.end();)
            It = It->first.first == L && It->first.second > Lv ? Counters.erase(It) : std::next(It);
        const QRectF R = document()->documentLayout()->blockBoundingRect(B);
        // Tested after counting, because paragraphs scrolled out above still decide the numbers
        // that are visible.
        if (R.bottom() < Visible.top()) continue;
        if (R.top() > Visible.bottom()) break;
        // The numbers of the higher levels, as they stand here.
        const int Shown = std::clamp(Lv, 0, int(Levels.size()) - 1);
        std::vector<int> LevelCounters(size_t(Shown) + 1, 0);
        // A higher level that hasn't occurred yet is shown with its start number, so a list may
        // open at a deeper level.
        for (int k = 0; k < Shown; ++k) {
            const auto C = Counters.find({L, k});
            LevelCounters[size_t(k)] = C != Counters.end() ? C->second : Levels[size_t(k)].StartFrom;
        }
        LevelCounters[size_t(Shown)] = N;
        const QString Marker = RVListMarkerText(S.ListStyles[size_t(L)], Shown, LevelCounters);
        // A symbol font's codes are shown as Unicode, in a font that has those characters.
        QFont Font;
        if (!RVIsSymbolFont(V.FontName)) Font.setFamily(V.FontName);
        Font.setPointSizeF(V.FontSizeHalfPoints / 2.0);
        // Binding the font to the zoom device makes its point size grow with the text around it.
        P.setFont(QFont(Font, FZoomDevice.get()));
        P.setPen(V.FontColor.isValid() ? V.FontColor : palette().color(QPalette::Text));
        // The paragraph's margin less the level's indent gives the list's origin, from which the
        // marker's own indent is measured.
        const qreal X = R.left() + F.leftMargin() - V.LeftIndent + V.MarkerIndent - DX;
        const QTextLayout* TL = B.layout();
        // The marker shares the baseline of the paragraph's first line. Without a laid-out line,
        // four fifths of the block's height is used.
        const qreal Base = TL && TL->lineCount() > 0 ? TL->lineAt(0).ascent() : R.height() * 0.8;
        P.drawText(QPointF(X, R.top() + Base - DY), Marker);
    }
}

// ---- the current item ---------------------------------------------------------

bool TRichViewEdit::CurrentItem(TRVItem& Item) const {
    const QTextCursor C = textCursor();
    // A selection is represented by its first character. For a caret, a picture at 4 with the
    // caret at 5 is found at 4, while at the start of a paragraph the position stays, as the one
    // before belongs to the previous paragraph.
    int Pos = C.selectionStart();
    // A caret right after an item (a picture just clicked past) belongs to it.
    if (!C.hasSelection() && Pos > C.block().position()) --Pos;
    return TRVDocument::ItemAtPosition(document(), Pos, Item);
}

namespace {
bool RichViewEditIsPicture(const TRVItem& Item) { return Item.Kind == rvikPicture || Item.Kind == rvikHotspot; }

// The item's colour as a plain RGB number, -1 for none.
int RichViewEditColorInt(const QColor& C) { return C.isValid() ? int(C.rgb() & 0xFFFFFFu) : -1; }
QColor RichViewEditIntColor(int V) { return V < 0 ? QColor() : QColor::fromRgb(QRgb(V) | 0xFF000000u); }

// Points into P, so the getter and the setter share one table of properties. Null stands for a
// property not held as a plain number here; the callers handle the border colour before asking.
int* RichViewEditPictureField(TRVPictureInfo& P, TRVExtraItemProperty Prop) {
    switch (Prop) {
    case rvepImageWidth: return &P.Width;
    case rvepImageHeight: return &P.Height;
    case rvepOuterHSpacing: return &P.SpacingH;
    case rvepOuterVSpacing: return &P.SpacingV;
    case rvepBorderWidth: return &P.BorderWidth;
    default: return nullptr;
    }
}
} // namespace

bool TRichViewEdit::GetCurrentPictureInfo(TRVPictureInfo& Info, QString& Tag) const {
    TRVItem It;
    if (!CurrentItem(It) || !RichViewEditIsPicture(It)) return false;
    const TRVItemData D = TRVDocument::ItemAt(document(), It.Position);
    Info = D.Picture;
    Tag = D.Tag;
    return true;
}

bool TRichViewEdit::SetCurrentPictureInfo(const TRVPictureInfo& Info, const QString& Tag) {
    TRVItem It;
    if (!CurrentItem(It) || !RichViewEditIsPicture(It)) return false;
    TRVItemData D = TRVDocument::ItemAt(document(), It.Position);
    // Unchanged data counts as success and leaves no undo step.
    if (D.Picture == Info && D.Tag == Tag) return true;
    D.Picture = Info;
    D.Tag = Tag;
    // A cursor of its own, so the user's caret and selection are not moved.
    QTextCursor C(document());
    C.setPosition(It.Position);
    C.setPosition(It.Position + It.Length, QTextCursor::KeepAnchor);
    // One step even when Qt splits the format change.
    C.beginEditBlock();
    C.setCharFormat(FRV->ObjectFormat(D));
    C.endEditBlock();
    return true;
}

bool TRichViewEdit::GetCurrentItemExtraIntProperty(TRVExtraItemProperty Prop, int& Value) const {
    TRVPictureInfo P;
    QString Tag;
    if (!GetCurrentPictureInfo(P, Tag)) return false;
    if (Prop == rvepBorderColor) {
        Value = RichViewEditColorInt(P.BorderColor);
        return true;
    }
    const int* F = RichViewEditPictureField(P, Prop);
    if (!F) return false;
    Value = *F;
    return true;
}

bool TRichViewEdit::SetCurrentItemExtraIntProperty(TRVExtraItemProperty Prop, int Value) {
    TRVPictureInfo P;
    QString Tag;
    // Reads the whole record, changes one field and writes it back through SetCurrentPictureInfo,
    // which also skips values that are the same.
    if (!GetCurrentPictureInfo(P, Tag)) return false;
    // A negative number removes the border colour, while a negative size or spacing is raised to
    // 0.
    if (Prop == rvepBorderColor) P.BorderColor = RichViewEditIntColor(Value);
    else if (int* F = RichViewEditPictureField(P, Prop)) *F = std::max(0, Value);
    else return false;
    return SetCurrentPictureInfo(P, Tag);
}

// Our items keep no alternative text or hint of their own.
bool TRichViewEdit::GetCurrentItemExtraStrProperty(TRVExtraItemStrProperty, QString&) const { return false; }
bool TRichViewEdit::SetCurrentItemExtraStrProperty(TRVExtraItemStrProperty, const QString&) { return false; }

// ---- live spelling ------------------------------------------------------------

void TRichViewEdit::StartLiveSpelling() {
    // Without a callback there is nothing to check words with, so starting amounts to clearing.
    if (!OnSpellingCheckWord) {
        ClearLiveSpelling();
        return;
    }
    // A running checker starts over on its own thread: opening page after
    // page makes no thread each time.
    if (FLiveSpelling)
        FLiveSpelling->Restart(OnSpellingCheckWord);
    else
        FLiveSpelling = std::make_unique<TRVLiveSpelling>(this, OnSpellingCheckWord);
}

void TRichViewEdit::ClearLiveSpelling() {
    if (!FLiveSpelling) return;
    // The marks are removed while the checker still exists; after the reset, painting and word
    // queries find no checker and do nothing.
    FLiveSpelling->ClearMarks();
    FLiveSpelling.reset();
}

int TRichViewEdit::LiveSpellingPending() const { return FLiveSpelling ? FLiveSpelling->Pending() : 0; }

bool TRichViewEdit::IsCaretInMisspelledWord(QString* Word) const {
    return MisspelledWordAt(textCursor().position(), Word);
}

bool TRichViewEdit::MisspelledWordAt(int Position, QString* Word) const {
    return FLiveSpelling && FLiveSpelling->MisspelledWordAt(Position, Word);
}

// ---- a link's text edited -------------------------------------------------------------

QString TRichViewEdit::ItemText(const TRVItem& Item) const {
    QTextCursor C(document());
    C.setPosition(Item.Position);
    C.setPosition(Item.Position + Item.Length, QTextCursor::KeepAnchor);
    return C.selectedText();
}

std::vector<TRichViewEdit::TLinkBefore> TRichViewEdit::LinksAtCaret() const {
    std::vector<TLinkBefore> Links;
    // Without a listener the work is saved on every key: the empty list also ends
    // ReportLinkTextEdits at once.
    if (!OnItemTextEdit) return Links;
    const QTextCursor C = textCursor();
    // Typing joins the text before the caret; Delete takes the one after it.
    for (const int Position : {C.selectionStart() - 1, C.selectionStart(), C.selectionEnd() - 1}) {
        TRVItem It;
        if (Position < 0 || !TRVDocument::ItemAtPosition(document(), Position, It)) continue;
        if (It.Kind != rvikText || It.Tag.isEmpty()) continue;
        const auto& Styles = FRV->Style().TextStyles;
        // The number is checked against the table because it is used as an index here; text whose
        // style isn't a link is passed over even if it has a tag.
        if (It.StyleNo < 0 || size_t(It.StyleNo) >= Styles.size() || !Styles[size_t(It.StyleNo)].Jump) continue;
        // The positions often fall into the same link: with a link at 10 of length 6 and the caret
        // at 13, positions 12, 13 and 12 all find it, and it is noted once.
        const bool Seen = std::any_of(Links.begin(), Links.end(),
                                      [&It](const TLinkBefore& L) { return L.Item.Position == It.Position; });
        if (!Seen) Links.push_back({It, ItemText(It)});
    }
    return Links;
}

void TRichViewEdit::ReportLinkTextEdits(const std::vector<TLinkBefore>& Before) {
    if (Before.empty() || !OnItemTextEdit) return;
    const int Caret = textCursor().position();
    for (const TLinkBefore& L : Before) {
        // The link is found again next to the caret by its target and style.
        TRVItem Now;
        bool Found = false;
        // The position before the caret comes first, as typing leaves the caret behind the new
        // text. The link's old position serves when the caret has ended up elsewhere.
        for (const int Position : {Caret - 1, Caret, L.Item.Position}) {
            TRVItem It;
            if (Position < 0 || !TRVDocument::ItemAtPosition(document(), Position, It)) continue;
            if (It.Kind == rvikText && It.Tag == L.Item.Tag && It.StyleNo == L.Item.StyleNo) {
                Now = It;
                Found = true;
                break;
            }
        }
        // A link whose text went altogether has nothing left to change.
        if (!Found) continue;
        const QString Text = ItemText(Now);
        // The handler gets the link as it is now, then its old and new text. Keys that change
        // nothing, such as the arrows, are not reported.
        if (Text != L.Text) OnItemTextEdit(Now, L.Text, Text);
    }
}

void TRichViewEdit::keyPressEvent(QKeyEvent* E) {
    // Has to be taken before the base class acts, which is the last moment the old text can be
    // read.
    const std::vector<TLinkBefore> Before = LinksAtCaret();
    QTextEdit::keyPressEvent(E);
    ReportLinkTextEdits(Before);
}

void TRichViewEdit::inputMethodEvent(QInputMethodEvent* E) {
    // Composed text arrives here and not as key presses, so it needs the same comparison.
    const std::vector<TLinkBefore> Before = LinksAtCaret();
    QTextEdit::inputMethodEvent(E);
    ReportLinkTextEdits(Before);
}
