// What enters the note editor from the clipboard: which format wins, links
// of ours, a picture pasted as an opaque PNG, HTML, Markdown text, anything
// else through a hidden editor, and the hashtags of pasted text handed to
// the note window.
#include "modules/editor/PasteRichText.h"
#include "modules/editor/LooksLikeMarkdown.h"
#include "modules/editor/RichEditFrame.h"

#include "core/items/MemoryStream.h"
#include "core/platform/richtext/RVHtml.h"
#include "core/platform/richtext/RVNative.h"
#include "core/platform/richtext/RVText.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/Startup.h"
#include "ui/foundation/markup/URLScan.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QTextCursor>

namespace {

bool RichEditPasteIsSeparator(QChar C) {
    return C == u'\t' || C == u'\n' || C == u'\r' || C == u' ' || C == u',' || C == u'.' || C == u';';
}

// Anchors belong to the page they were set in: none comes with a paste.
void RichEditPasteDropAnchors(TRVBody& Body) {
    for (TRVBlockData& B : Body) {
        if (B.IsTable) {
            if (B.Table)
                for (TRVCellData& Cell : B.Table->Cells) RichEditPasteDropAnchors(Cell.Body);
            continue;
        }
        std::erase_if(B.Para.Items, [](const TRVItemData& I) { return I.Kind == rvikCheckpoint; });
    }
}

// The last text item of a tree, null without one.
TRVItemData* RichEditPasteLastText(TRVBody& Body) {
    for (auto B = Body.rbegin(); B != Body.rend(); ++B) {
        if (B->IsTable) continue;
        for (auto I = B->Para.Items.rbegin(); I != B->Para.Items.rend(); ++I)
            if (I->Kind == rvikText) return &*I;
    }
    return nullptr;
}

// The wait cursor and the status panel's text for the time of an import.
class TRichEditPasteBusy {
public:
    TRichEditPasteBusy() {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (auto& Get = TRichEditFrame::StatusPanelTextHook()) FOldText = Get();
    }
    ~TRichEditPasteBusy() {
        QApplication::restoreOverrideCursor();
        if (auto& Set = TRichEditFrame::StatusPanelHook()) Set(FOldText);
    }
    TRichEditPasteBusy(const TRichEditPasteBusy&) = delete;
    TRichEditPasteBusy& operator=(const TRichEditPasteBusy&) = delete;

private:
    QString FOldText;
};

} // namespace

QStringList TRichEditFrame::HashtagsOf(const QString& Text) {
    QStringList Tags;
    int Open = -1;   // where the open tag's name starts, -1 none
    for (int i = 0; i <= Text.size(); ++i) {
        const bool End = i == Text.size();
        const QChar C = End ? QChar(u' ') : Text.at(i);
        if (RichEditPasteIsSeparator(C)) {
            if (Open >= 0 && i > Open) Tags << Text.mid(Open, i - Open);
            Open = -1;
        } else if (C == u'#') {
            // Only right after a separator (or at the start) does a tag begin;
            // any other "#" is text and ends an open tag.
            const bool Starts = Open < 0 && (i == 0 || RichEditPasteIsSeparator(Text.at(i - 1)));
            Open = Starts ? i + 1 : -1;
            if (!Starts) {
                // Skip to the next separator: the rest of this word is text.
                while (i + 1 < Text.size() && !RichEditPasteIsSeparator(Text.at(i + 1))) ++i;
            }
        }
    }
    return Tags;
}

void TRichEditFrame::ScanHashtags(const QString& Text) {
    if (Settings::Tags::DontDetect.Get()) return;
    for (const QString& Tag : HashtagsOf(Text)) DoInputTag(Tag);
}

namespace {
// The local files of a clipboard that holds picture files only.
QStringList RichEditPastePictureFiles(const QMimeData* M) {
    if (!M->hasUrls()) return {};
    QStringList Files;
    for (const QUrl& U : M->urls()) {
        if (!U.isLocalFile()) return {};
        Files << U.toLocalFile();
    }
    return TRichEditFrame::AllPictureFiles(Files) ? Files : QStringList();
}
} // namespace

bool PasteBitmapInto(TRichViewEdit& Editor, const QMimeData* M) {
    TRichViewEdit* RichViewEdit = &Editor;
    if (!M || !M->hasImage() || M->hasText() || M->hasFormat(QString::fromLatin1(TRichViewEdit::NativeMime)))
        return false;
    // A JPEG on the clipboard is kept as its own bytes: no alpha to clear,
    // and encoding a large photo again would cost seconds and quality.
    // The picture takes the place of the selection, in one undo step.
    const auto insert = [RichViewEdit](TRVItemData& It) {
        It.StyleNo = RichViewEdit->CurTextStyleNo();
        QTextCursor C = RichViewEdit->textCursor();
        C.beginEditBlock();
        C.removeSelectedText();
        RichViewEdit->RVData().InsertItem(C, It);
        C.endEditBlock();
        RichViewEdit->setTextCursor(C);
        return true;
    };
    const QByteArray Jpeg = M->data(QStringLiteral("image/jpeg"));
    if (TRVItemData It; Jpeg.startsWith("\xFF\xD8") && RVPictureItem(Jpeg, It)) return insert(It);
    QImage Img = qvariant_cast<QImage>(M->imageData());
    if (Img.isNull()) return false;   // an undecodable bitmap inserts nothing
    // The pasted picture is opaque: screenshots often carry stray alpha.
    Img = Img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < Img.height(); ++y) {
        auto* Row = reinterpret_cast<QRgb*>(Img.scanLine(y));
        for (int x = 0; x < Img.width(); ++x) Row[x] |= 0xFF000000u;
    }
    QByteArray Data;
    QBuffer B(&Data);
    B.open(QIODevice::WriteOnly);
    if (TRVItemData It; Img.save(&B, "PNG") && RVPictureItem(Data, It)) return insert(It);
    return false;
}

bool PasteVexaLinksInto(TRichViewEdit& Editor, const QMimeData* M) {
    TRichViewEdit* RichViewEdit = &Editor;
    if (!M || !M->hasFormat(CF_VexaLink)) return false;
    const QByteArray Data = M->data(CF_VexaLink);
    // Unreadable link data: the editor's own paste takes the clipboard.
    if (Data.isEmpty()) return false;
    // The whole record is read before anything goes in: damaged data must
    // leave the editor's own paste to take the clipboard, not half a list.
    try {
        TMemoryStream Check(Data);
        Check.SetPosition(0);
        while (Check.Position() < Check.Size()) {
            ReadStringFromStream(Check);
            ReadStringFromStream(Check);
        }
    } catch (const std::exception& E) {
        AddLog(QStringLiteral("Paste: the link data could not be read (%1)").arg(QString::fromUtf8(E.what())));
        return false;
    }
    TMemoryStream Stream(Data);
    Stream.SetPosition(0);
    InsertLinksFromStream(RichViewEdit, Stream);
    return true;
}

bool TRichEditFrame::PasteBitmap(const QMimeData* M) {
    return PasteBitmapInto(*RichViewEdit, M);
}

bool TRichEditFrame::PasteVexaLinks(const QMimeData* M) {
    return PasteVexaLinksInto(*RichViewEdit, M);
}

std::function<bool(TRichViewEdit& Editor, bool ViaImporter)>& TRichEditFrame::PasteHTMLHook() {
    static std::function<bool(TRichViewEdit&, bool)> Hook;
    return Hook;
}

void TRichEditFrame::RichViewEditPaste(bool& DoDefault) {
    if (RichViewEdit->isReadOnly()) return;
    const QMimeData* M = QGuiApplication::clipboard()->mimeData();
    if (!M) return;
    const bool Native = M->hasFormat(QString::fromLatin1(TRichViewEdit::NativeMime));
    const bool Rtf = M->hasFormat(QStringLiteral("text/rtf"));
    if (M->hasFormat(CF_VexaLink)) {
        if (!PasteVexaLinks(M)) return;
        DoDefault = false;
    } else if (const QStringList Files = RichEditPastePictureFiles(M); !Files.isEmpty() && !Native) {
        // Picture files copied in a file manager go in as the pictures they
        // hold, with the files' own bytes, as when they are dropped.
        FDropInline = true;
        bool Default = true;
        RichViewEditDropFiles(Files, Default);
        DoDefault = false;
    } else if (M->hasImage() && !M->hasText() && !Native) {
        if (PasteBitmap(M)) DoDefault = false;
    } else if (M->hasHtml() && !Native) {
        {
            TRichEditPasteBusy Busy;
            auto& Hook = PasteHTMLHook();
            if (Hook) {
                Hook(*RichViewEdit, Rtf);
            } else {
                TFontInfo Default = RichViewEdit->Style().TextStyles[0];
                TRVHtmlReadOptions Read;
                Read.DefaultFont = &Default;
                TRVContent C;
                RVLoadHtml(M->html(), C, RichViewEdit->Hooks, {}, Read);
                RichViewEdit->InsertContent(std::move(C));
            }
        }
        ClearCache();
        DoDefault = false;
    } else {
        if (!Rtf && !Native && M->hasText() && LooksLikeMarkdown(M->text())) {
            TRVContent C;
            RVLoadMarkdown(M->text(), C, RichViewEdit->Hooks);
            RichViewEdit->InsertContent(std::move(C));
            // Task items come back as "[ ] " and "[x] " text: they become boxes.
            RefreshCheckBoxes(RichViewEdit, true, true, this, true);
        } else {
            PasteRichText(*RichViewEdit, false, this);
        }
        DoDefault = false;
    }
    // Hashtags of the pasted text become the note's tags.
    if (M->hasText()) ScanHashtags(M->text());
    CollectLinks(RichViewEdit, FLinkWatch.get());
    RichViewEdit->ensureCursorVisible();
}

void TRichEditFrame::PasteExecute() {
    if (QWidget* Grabber = QWidget::mouseGrabber()) Grabber->releaseMouse();
    if (RichViewEdit->isReadOnly()) return;
    // The editor's paste raises the paste event, which decides.
    RichViewEdit->paste();
}

void TRichEditFrame::PastePlainExecute() {
    if (RichViewEdit->isReadOnly()) return;
    PasteRichText(*RichViewEdit, true, this);
    RichViewEdit->ensureCursorVisible();
}

void PasteRichText(TRichViewEdit& Editor, bool Plain, TRichEditFrame* Frame) {
    const QMimeData* M = QGuiApplication::clipboard()->mimeData();
    if (!M) return;
    // Nothing of the target stays protected against the pasted text.
    for (TFontInfo& F : Editor.Style().TextStyles) F.Protection = 0;
    // The hidden editor reads with the target's styles and hooks, so links,
    // pictures and the style numbers come out as the target has them.
    TRichViewEdit Hidden;
    Hidden.hide();
    Hidden.Hooks = Editor.Hooks;
    Hidden.SetColor(Editor.viewport()->palette().color(QPalette::Base));
    TRVContent Pasted;
    Pasted.Style = Editor.Style();
    const QString NativeMime = QString::fromLatin1(TRichViewEdit::NativeMime);
    // Text alone is text in the style at the caret, whichever way it is pasted.
    const bool TextOnly = M->hasText() && !M->hasFormat(NativeMime) && !M->hasFormat(QStringLiteral("text/rtf")) &&
                          !M->hasImage() && !M->hasHtml();
    if (Plain || TextOnly) {
        if (!M->hasText()) return;
        TRVItem Current;
        const bool HasCurrent = Editor.CurrentItem(Current);
        const int TextNo = Editor.CurTextStyleNo();
        RVLoadText(M->text(), Pasted, HasCurrent ? TextNo : 0, HasCurrent ? Editor.CurParaStyleNo() : 0);
        // Plain text typed inside a link extends the link.
        const TRVStyle& S = Editor.Style();
        if (HasCurrent && S.TextStyles[size_t(S.ValidTextNo(TextNo))].Jump && Current.Kind == rvikText)
            if (TRVItemData* Last = RichEditPasteLastText(Pasted.Body)) Last->Tag = Current.Tag;
        Hidden.RVData().FromContent(std::move(Pasted));
    } else {
        Hidden.RVData().FromContent(std::move(Pasted));
        TRVContent Native;
        if (M->hasFormat(NativeMime) && RVLoadNative(M->data(NativeMime), Native)) Hidden.InsertContent(std::move(Native));
        else Hidden.paste();
    }
    const TURLStyleFunc StyleFunc = [&Hidden](const QTextCharFormat& F, bool Jump) {
        return Hidden.RVData().TextFormat(GetJumpStyleNo(&Hidden, Jump, F.intProperty(rvpStyleNo)));
    };
    ScanURLs(Hidden.document(), StyleFunc, true);
    CollectLinks(&Hidden, Frame ? Frame->FLinkWatch.get() : nullptr);
    TRVContent Out = Hidden.RVData().ToContent();
    RichEditPasteDropAnchors(Out.Body);
    Editor.InsertContent(std::move(Out));
    RefreshCheckBoxes(&Editor, true, false, Frame, false);
}
