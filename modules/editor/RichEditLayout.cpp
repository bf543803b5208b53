// The text area kept in step with the window, the zoom, the margins and the
// ruler; the deferred re-layout while a window edge is dragged; the PDF
// previews below the text.
#include "modules/editor/RichEditFrame.h"

#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/platform/FormatText.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/editor/FramePdf.h"
#include "modules/editor/TextLayout.h"
#include "modules/editor/WPViewPDF.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextFrame>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {
// The steady clock does not follow changes to the system time, so the difference of two ticks is a
// true span. A single tick means nothing by itself.
qint64 RichEditLayoutTick() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

// Returns the static by reference, so a caller can put another probe in its place for every frame
// at once. FrameCanResize calls it unchecked, so it must hold a callable.
std::function<bool()>& TRichEditFrame::MouseCaptureProbe() {
    static std::function<bool()> Probe = [] { return QWidget::mouseGrabber() != nullptr; };
    return Probe;
}

int TRichEditFrame::ScreenPixelsPerInch() const {
    return 96;
}

// Returns false when the computed geometry equals the last one applied; the right margin has been
// written back and stored even then.
bool TRichEditFrame::UpdateTextLayout(bool Reformat) {
    TTextLayoutInput In;
    In.ClientWidth = RichViewEdit->viewport()->width();
    // Limits the value for this layout only: a stored 5 counts as 10 and 900 as 500, while the
    // setting keeps its number.
    In.Zoom = std::clamp(Settings::Layout::NotesScalePercent.Get(), 10, 500);
    In.PixelsPerInch = ScreenPixelsPerInch();
    In.MarginTop = MarginTop;
    In.MarginLeft = MarginLeft;
    In.MarginRight = MarginRight;
    In.WordWrap = Settings::Notes::WordWrap.Get();
    In.RulerShown = NotesShowRuler;
    // Without word wrap the document's ideal width is passed as the minimum, so long lines have
    // room.
    if (!In.WordWrap) In.DocMinWidth = int(RichViewEdit->document()->idealWidth());
    const TTextLayout L = ComputeMargins(In);
    MarginRight = L.MarginRight;
    Settings::Notes::MarginRight.Set(MarginRight);
    // Setting the root frame's format lays the document out again, so an unchanged result stops
    // here. The bottom margin is not compared: the preview methods apply it themselves.
    if (L.Top == FEdTop && L.Left == FEdLeft && L.Right == FEdRight && L.TextWidth == FEdWidth) return false;
    FEdTop = L.Top;
    FEdLeft = L.Left;
    FEdRight = L.Right;
    FEdWidth = L.TextWidth;
    // The handler is held here while the margins are set, as they are no edit by the user, and put
    // back afterwards.
    const auto Change = std::move(RichViewEdit->OnChange);
    QTextFrameFormat F = RichViewEdit->document()->rootFrame()->frameFormat();
    F.setTopMargin(FEdTop);
    F.setLeftMargin(FEdLeft);
    F.setRightMargin(FEdRight);
    F.setBottomMargin(FEdBottom);
    RichViewEdit->document()->rootFrame()->setFrameFormat(F);
    RichViewEdit->setLineWrapMode(QTextEdit::FixedPixelWidth);
    // The wrap width includes the root frame's side margins: left 20, text 600 and right 30 give
    // 650.
    RichViewEdit->setLineWrapColumnOrWidth(std::max(1, FEdLeft + FEdWidth + FEdRight));
    RichViewEdit->OnChange = Change;
    if (Reformat) {
        RichViewEdit->ensureCursorVisible();
        RichViewEdit->viewport()->update();
    }
    return true;
}

void TRichEditFrame::FrameCanResize() {
    // UpdatePDFPosAndVis raises this flag when it moves the separator line; one call is swallowed
    // so that the move does not start another layout.
    if (FPDFPosUpdated) {
        FPDFPosUpdated = false;
        return;
    }
    if (!ScaleUpdateTimer) return;
    const qint64 Tick = RichEditLayoutTick();
    // Both conditions are needed: resizes at ticks 1000 and 1200 with the mouse held count as a
    // drag, while the first after a long pause takes the short delay.
    const bool Dragging = Tick - FLastResizeTick < 300 && MouseCaptureProbe()();
    FLastResizeTick = Tick;
    // Measured only while no update is pending, so later resizes of a burst keep the first
    // measurement.
    if (!ScaleUpdateTimer->isActive()) {
        QScrollBar* S = RichViewEdit->verticalScrollBar();
        if (S->maximum() > 0) FLastOverScroll = S->value() - S->maximum() - FEdBottom;
    }
    if (Dragging) {
        FreezeEditor();
        // Each resize restarts the countdown, so the layout runs once the edge has rested for 150
        // ms; the timer handler thaws the editor.
        ScaleUpdateTimer->start(150);
    } else {
        ScaleUpdateTimer->start(10);
    }
}

// The order matters: the text gets its new layout first, the previews are then placed from the
// resulting document height, and the editor is thawed last.
void TRichEditFrame::ScaleUpdateTimerTimer() {
    ScaleUpdateTimer->stop();
    ReleaseEditorAlign();
    ScaleUpdate(false);
    if (NotesShowRuler) UpdateRulers();
    if (FLastOverScroll > 0) {
        QScrollBar* S = RichViewEdit->verticalScrollBar();
        S->setValue(S->maximum() + FLastOverScroll);
    }
    UpdatePDFPosAndVis();
    ThawEditor();
    // Taken again at the end, so the time spent on the layout does not count towards the 300 ms
    // drag limit.
    FLastResizeTick = RichEditLayoutTick();
}

void TRichEditFrame::FrameResize() {
    if (width() != FToolbarWidth) LayoutToolbar();
}

void TRichEditFrame::N751Click(QAction* Item) {
    // Stored before the layout call, because UpdateTextLayout reads the zoom from the setting.
    Settings::Layout::NotesScalePercent.Set(Item->data().toInt());
    ScaleSet(false, false);
    UpdateTextLayout(true);
}

// ---- PDF previews ----------------------------------------------------------------------------

int TRichEditFrame::EnsurePdfFrames(int Count) {
    // The pool only grows, so the result can exceed Count. An offset of -1 marks a frame as free.
    while (int(FPDFFrames.size()) < Count) {
        auto* F = new TFramePdf(RVPanel);
        F->hide();
        F->FTopOffs = -1;
        F->move(F->x(), -1);
        FPDFFrames.push_back({QString(), F});
    }
    return int(FPDFFrames.size());
}

// A frame in use keeps its place below the text; a free one has none.
bool TRichEditFrame::PdfFramesShown() const {
    // Tests the offset, not visibility, since a frame in use is hidden while scrolled out of view.
    return std::any_of(FPDFFrames.begin(), FPDFFrames.end(), [](const TPdfEntry& E) { return E.Frame->FTopOffs >= 0; });
}

void TRichEditFrame::SRichViewEditVScrolled() {
    UpdatePDFPosAndVis();
    if (RVLinesPB->isVisible()) RVLinesPB->update();
}

// Without Forget the frames keep their ids and loaded documents, so UpdatePdfPreviews can show the
// same attachments again without loading.
void TRichEditFrame::HidePdfFrames(bool Forget) {
    FEdBottom = 20;
    HRPan->hide();
    for (TPdfEntry& E : FPDFFrames) {
        E.Frame->FTopOffs = -1;
        if (Forget) {
            E.Id.clear();
            E.Frame->PDF->Clear();
        }
    }
    QTextFrameFormat F = RichViewEdit->document()->rootFrame()->frameFormat();
    if (F.bottomMargin() != FEdBottom) {
        F.setBottomMargin(FEdBottom);
        RichViewEdit->document()->rootFrame()->setFrameFormat(F);
    }
    UpdatePDFPosAndVis();
}

void TRichEditFrame::ShowEncryptedPdfWarning(const QString& FileName) {
    if (!Settings::Notes::ShowEncrPDFWarning.Get() || FEncrWarningShown) return;
    // Set before the dialog opens, so a second encrypted file brings up no further dialog.
    FEncrWarningShown = true;
    bool Show = true;
    ShowMessageDialog(Format(GetLangStr(8911), {FileName}), Show, 8912, 10, 0);
    Settings::Notes::ShowEncrPDFWarning.Set(Show);
}

// Gives the current tab's PDFs to the pooled frames in attachment order and reserves their height
// as bottom margin. It creates no frames: EnsurePdfFrames must have run, and PDFs beyond the pool
// are left out.
void TRichEditFrame::UpdatePdfPreviews() {
    const int OldBottom = FEdBottom;
    FEdBottom = 20;
    TNote* Note = FNote;
    const qint64 idNote = Note ? Note->idItem() : 0;
    int Used = 0;
    TNoteTab* Tab = CurrentTab();
    if (Note && Tab && PdfPreviewAvailable()) {
        const QString Cid = QStringLiteral("cid:") + QString::number(Tab->idItem());
        TAttachmentList& Att = Note->GetAttachments();
        for (qsizetype i = 0; i < Att.Count() && Used < int(FPDFFrames.size()); ++i) {
            TAttachment* A = Att.Get(i);
            // An attachment without a CID shows on every tab; one with a CID only on the tab whose
            // id it names.
            if (!A->CID.isEmpty() && A->CID != Cid) continue;
            if (QFileInfo(A->FileName()).suffix().toLower() != QLatin1String("pdf")) continue;
            if (A->IsLink() && !QFileInfo::exists(A->FileName())) continue;
            const QString Id = QString::number(A->idAttachment);
            const int n = Used + 1;
            // Brings an already loaded frame to this slot. With frames holding 5 and 6 and
            // attachment 5 removed, 6 is swapped to the front and not loaded again.
            for (int k = n; k < int(FPDFFrames.size()); ++k)
                if (FPDFFrames[size_t(k)].Id == Id) {
                    std::swap(FPDFFrames[size_t(k)], FPDFFrames[size_t(n - 1)]);
                    break;
                }
            TPdfEntry& E = FPDFFrames[size_t(n - 1)];
            TFramePdf* F = E.Frame;
            if (E.Id != Id) {
                F->PDF->Clear();
                F->PDF->OnPasswordNeeded = [this] { PdfPasswordNeeded(); };
                FPDFNeedsPassword = false;
                try {
                    if (A->IsLink())
                        F->PDF->LoadFromFileAsCopy(A->FileName());
                    else
                        F->PDF->LoadFromBytes(A->GetDataStream().Data());
                } catch (const std::exception& e) {
                    // Execution continues after a failed load: unless a password was asked for,
                    // the slot gets the id below, so the next pass does not retry.
                    qWarning("PDF preview of %s: %s", qPrintable(A->FileName()), e.what());
                }
                // The frame may show another note by now, and the attachment list in hand would no
                // longer match it.
                if (!FNote || FNote->idItem() != idNote) return;
                if (FPDFNeedsPassword) {
                    FPDFNeedsPassword = false;
                    ShowEncryptedPdfWarning(A->FileName());
                    // Used is not advanced, so the next PDF takes this slot; otherwise the
                    // clean-up loop frees it.
                    E.Id.clear();
                    continue;
                }
                // The largest width and height over the pages, at least 80 each. A 600 by 800 page
                // turned by 90 degrees counts as 800 by 600.
                int W = 80, H = 80;
                for (int p = 0; p < F->PDF->GetPageCount(); ++p) {
                    const int Rot = F->PDF->GetPageRotation(p);
                    int PW = F->PDF->GetPageWidth(p), PH = F->PDF->GetPageHeight(p);
                    if (Rot == 90 || Rot == 270) std::swap(PW, PH);
                    W = std::max(W, PW);
                    H = std::max(H, PH);
                }
                F->FInitWidth = W;
                F->FInitHeight = F->TopPan->height() + H;
                F->PDF->ResetView();
                F->ChangeFileName(A->FileName());
                E.Id = Id;
            }
            // Offsets stack from 20: a first preview 300 high sits at 20 and moves the next to
            // 330.
            F->FTopOffs = FEdBottom;
            FEdBottom += F->FInitHeight + 10;
            ++Used;
        }
    }
    HRPan->setVisible(FEdBottom > 20);
    // Room for the line above the previews.
    if (FEdBottom > 20) FEdBottom += ScaleByDPI(30);
    for (size_t k = size_t(Used); k < FPDFFrames.size(); ++k) {
        TPdfEntry& E = FPDFFrames[k];
        E.Frame->PDF->Clear();
        E.Frame->hide();
        E.Frame->ChangeFileName(QString());
        E.Frame->FTopOffs = -1;
        E.Id.clear();
    }
    // The document's own margin is compared too, as it can differ even when the computed height
    // has not changed.
    if (FEdBottom != OldBottom || RichViewEdit->document()->rootFrame()->frameFormat().bottomMargin() != FEdBottom) {
        const auto Change = std::move(RichViewEdit->OnChange);
        QTextFrameFormat FF = RichViewEdit->document()->rootFrame()->frameFormat();
        FF.setBottomMargin(FEdBottom);
        RichViewEdit->document()->rootFrame()->setFrameFormat(FF);
        RichViewEdit->OnChange = Change;
    }
    UpdatePDFPosAndVis();
}

// The previews are not part of the document, so each scroll or layout must place them again here.
void TRichEditFrame::UpdatePDFPosAndVis() {
    if (FPDFFrames.empty() && !HRPan->isVisibleTo(RVPanel)) return;
    const QPoint Origin = RichViewEdit->geometry().topLeft() + RichViewEdit->viewport()->geometry().topLeft();
    const int Left = Origin.x() + 15;
    const int DocHeight = int(RichViewEdit->document()->size().height());
    // The y where the bottom margin begins: origin 10, document height 1000, scroll 400 and margin
    // 360 give 250.
    const int DocTop = Origin.y() + DocHeight - RichViewEdit->verticalScrollBar()->value() - FEdBottom;
    const int Avail = std::max(0, RVPanel->width() - Left -
                                      (RichViewEdit->verticalScrollBar()->isVisible()
                                           ? RichViewEdit->verticalScrollBar()->width()
                                           : 0) -
                                      15);
    const int ViewBottom = Origin.y() + RichViewEdit->viewport()->height();
    if (HRPan->isVisibleTo(RVPanel)) {
        FPDFPosUpdated = true;
        HRPan->setGeometry(Left, DocTop, Avail, 1);
        HRPan->raise();
    }
    for (TPdfEntry& E : FPDFFrames) {
        TFramePdf* F = E.Frame;
        if (F->FTopOffs < 0) {
            F->hide();
            continue;
        }
        const int Top = DocTop + F->FTopOffs + 30;
        const int W = std::min(F->FInitWidth, Avail);
        // Cut off at the lower edge of the view: a 360 high preview at 300 with the edge at 500
        // gets 200.
        const int H = std::max(0, std::min(F->FInitHeight, ViewBottom - Top));
        F->setGeometry(Left, Top, W, H);
        const bool Visible = !(Top > ViewBottom || Top + F->FInitHeight < Origin.y()) && H > 0;
        F->setVisible(Visible);
        if (Visible) F->raise();
    }
}
