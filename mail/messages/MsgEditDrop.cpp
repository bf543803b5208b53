// The composer's drops and picture resizing: the two drop zones over the
// body while files are dragged (insert pictures inline, attach), the drop
// contract with both attachment views (tiles and list), the editors' drags,
// and resizing a grabbed picture in proportion to its natural size.
#include "mail/messages/MsgEditFrm.h"

#include "core/settings/ActionLog.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "core/web/WebFunctions.h"
#include "mail/messages/InlineImages.h"
#include "mail/messages/WebBrowser.h"
#include "mail/model/Message.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/AttachmentCommon.h"
#include "modules/frames/AttachmentsFrame.h"
#include "modules/frames/DropForm.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The attachment views call the composer through this before their own
// handling.
class TComposerDrop : public IMessageComposerDrop {
public:
    explicit TComposerDrop(TMessageEditForm& Form) : FForm(Form) {}
    void DragEnter(QDragEnterEvent* Event) override { FForm.DragEnter(Event); }
    void DragOver(QDragMoveEvent* Event) override { FForm.DragOver(Event); }
    void DragLeave(QDragLeaveEvent* Event) override { FForm.DragLeave(Event); }
    int Drop(QDropEvent* Event) override { return FForm.Drop(Event); }

private:
    TMessageEditForm& FForm;
};

// The visible editor's viewport, where its own drop handling runs.
QWidget* VisibleEditorViewport(TMessageEditForm& Form) {
    QAbstractScrollArea* Ed = Form.FTextMode || !Form.FHTMLEd ? static_cast<QAbstractScrollArea*>(Form.TextEd)
                                                              : static_cast<QAbstractScrollArea*>(Form.FHTMLEd);
    return Ed ? Ed->viewport() : nullptr;
}

// Set while a drag is handed to an editor's own handling: the composer's
// editor filter lets it through.
bool PassingToEditor = false;

// Drags without files that reach a view (over the window's background)
// go on to the visible editor, at the same place on the screen.
class TComposerTextDrop : public IAttachmentTextDropTarget {
public:
    explicit TComposerTextDrop(TMessageEditForm& Form) : FForm(Form) {}
    void DragEnter(QDragEnterEvent* Event) override { Pass(Event, QEvent::DragEnter); }
    void DragOver(QDragMoveEvent* Event) override { Pass(Event, QEvent::DragMove); }
    void DragLeave(QDragLeaveEvent* Event) override {
        QWidget* To = VisibleEditorViewport(FForm);
        if (!To || PassingToEditor) return;
        QDragLeaveEvent Leave;
        const bool Was = PassingToEditor;
        PassingToEditor = true;
        QCoreApplication::sendEvent(To, &Leave);
        PassingToEditor = Was;
        Event->accept();
    }
    void Drop(QDropEvent* Event) override { Pass(Event, QEvent::Drop); }

private:
    void Pass(QDropEvent* Event, QEvent::Type Type) {
        QWidget* To = VisibleEditorViewport(FForm);
        // A drag the editor does not take travels up to the window again:
        // it ends there.
        if (!To || PassingToEditor) {
            Event->ignore();
            return;
        }
        // The event's point is in the receiving widget's coordinates, which
        // only the cursor's screen position ties to the editor's.
        const QPointF At = To->mapFromGlobal(QCursor::pos());
        const bool Was = PassingToEditor;
        PassingToEditor = true;
        if (Type == QEvent::Drop) {
            QDropEvent E(At, Event->possibleActions(), Event->mimeData(), Event->buttons(), Event->modifiers());
            QCoreApplication::sendEvent(To, &E);
            Event->setDropAction(E.dropAction());
            Event->setAccepted(E.isAccepted());
        } else if (Type == QEvent::DragEnter) {
            QDragEnterEvent E(At.toPoint(), Event->possibleActions(), Event->mimeData(), Event->buttons(),
                              Event->modifiers());
            QCoreApplication::sendEvent(To, &E);
            Event->setDropAction(E.dropAction());
            Event->setAccepted(E.isAccepted());
        } else {
            QDragMoveEvent E(At.toPoint(), Event->possibleActions(), Event->mimeData(), Event->buttons(),
                             Event->modifiers());
            QCoreApplication::sendEvent(To, &E);
            Event->setDropAction(E.dropAction());
            Event->setAccepted(E.isAccepted());
        }
        PassingToEditor = Was;
    }
    TMessageEditForm& FForm;
};

// The editors' drags reach the composer before the editor.
class TEditorDropFilter : public QObject {
public:
    TEditorDropFilter(QObject* Parent, TMessageEditForm& Form) : QObject(Parent), FForm(Form) {}
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (PassingToEditor) return false;
        try {
            switch (Event->type()) {
            case QEvent::DragEnter:
                return FForm.TextEdOleDragEnter(static_cast<QDragEnterEvent*>(Event));
            case QEvent::DragMove:
                return FForm.TextEdOleDragOver(static_cast<QDragMoveEvent*>(Event));
            case QEvent::DragLeave:
                return FForm.TextEdOleDragLeave(static_cast<QDragLeaveEvent*>(Event));
            case QEvent::Drop:
                return FForm.TextEdOleDrop(static_cast<QDropEvent*>(Event));
            default:
                break;
            }
        } catch (...) {
            LogCurrentException();
            return true;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    TMessageEditForm& FForm;
};

QStringList DraggedFiles(const QDropEvent* Event) {
    QStringList Files;
    if (Event && Event->mimeData()) GetDroppedFiles(Event->mimeData(), Files);
    return Files;
}

// The picture at a document position (its format invalid when there is none).
QTextImageFormat PictureAt(TWebBrowser& Ed, int Position) {
    if (Position < 0 || Position >= Ed.document()->characterCount()) return {};
    QTextCursor C(Ed.document());
    C.setPosition(Position);
    C.setPosition(Position + 1, QTextCursor::KeepAnchor);
    const QTextCharFormat F = C.charFormat();
    return F.isImageFormat() ? F.toImageFormat() : QTextImageFormat();
}

// The pixel size a picture shows at: its own width and height where it
// gives them, else its loaded image's.
QSize StylePixelSize(TWebBrowser& Ed, const QTextImageFormat& F) {
    QSize Image;
    if (!F.hasProperty(QTextFormat::ImageWidth) || !F.hasProperty(QTextFormat::ImageHeight)) {
        const QVariant R = Ed.document()->resource(QTextDocument::ImageResource, QUrl(F.name()));
        if (R.canConvert<QImage>()) Image = R.value<QImage>().size();
        if (!Image.isValid() && R.canConvert<QPixmap>()) Image = R.value<QPixmap>().size();
    }
    const int W = F.hasProperty(QTextFormat::ImageWidth) ? int(std::lround(F.width())) : qMax(0, Image.width());
    const int H = F.hasProperty(QTextFormat::ImageHeight) ? int(std::lround(F.height())) : qMax(0, Image.height());
    return {W, H};
}

// To the nearest integer, halves to even (the default rounding mode).
int RoundHalfEven(double Value) {
    return int(std::nearbyint(Value));
}

} // namespace

// --- the attachment views --------------------------------------------------------------------------

TAttachmentsFrame* TMessageEditForm::AttachmentsView() const {
    if (AttachmFilesFrame2 && !AttachmFilesFrame2->isHidden()) return AttachmFilesFrame2;
    return AttachmFilesFrame1;
}

void TMessageEditForm::LoadAttachmentViews() {
    if (!FMessage) return;
    AttachmFilesFrame1->Load(*FMessage, false, false);
    if (AttachmFilesFrame2) {
        AttachmFilesFrame2->Load(*FMessage, false, false);
        // Loading registered both as drop targets: only the shown one stays.
        SelectAttachmentsView(this, AttachmentModuleIndex(itMessage), false);
    }
}

void TMessageEditForm::CreateDropHandling() {
    // The list view goes beside the tiles, below the body.
    AttachmFilesFrame2 = new TAttachmFilesFrame(TextTS);
    AttachmFilesFrame2->setObjectName(QStringLiteral("AttachmFilesFrame2"));
    AttachmFilesFrame2->hide();
    if (auto* L = qobject_cast<QVBoxLayout*>(TextTS->layout())) L->addWidget(AttachmFilesFrame2);
    AttachmFilesFrame2->FOnDataChange = [this] { AttachmentsChanged(false); };
    AttachmFilesFrame2->FOnDelete = [this] { AttachmentsChanged(true); };

    FDropInlineForm = new TDropForm(this, 0);
    FDropInlineForm->setObjectName(QStringLiteral("DropInlineForm"));
    FDropInlineForm->FIconIndex = 0;
    FDropInlineForm->SetCaption(GetLangStr(6640));
    FDropAttachForm = new TDropForm(this, 1);
    FDropAttachForm->setObjectName(QStringLiteral("DropAttachForm"));
    FDropAttachForm->FIconIndex = 1;
    FDropAttachForm->SetCaption(GetLangStr(6641));
    FComposerDrop = std::make_unique<TComposerDrop>(*this);
    FTextDropTarget = std::make_unique<TComposerTextDrop>(*this);
    for (TAttachmentsFrame* View : {static_cast<TAttachmentsFrame*>(AttachmFilesFrame1),
                                    static_cast<TAttachmentsFrame*>(AttachmFilesFrame2)}) {
        // A drop on a zone arrives at the view's drop target.
        View->FAdditionalDropTargets << FDropInlineForm << FDropAttachForm;
        View->FComposerDrop = FComposerDrop.get();
        View->FTextDropTarget = FTextDropTarget.get();
    }
    HookEditorDrops(TextEd);
    FOnPictureResizeStart = [this] { PictureResizeStart(); };
    FOnPictureResize = [this] { PictureResize(); };
}

void TMessageEditForm::HookEditorDrops(QWidget* Editor) {
    auto* Area = qobject_cast<QAbstractScrollArea*>(Editor);
    if (!Area) return;
    // The editor's area is where files are dropped, whether the editor
    // takes drops of its own or not (a browser view does not).
    Area->viewport()->setAcceptDrops(true);
    Area->viewport()->installEventFilter(new TEditorDropFilter(Area, *this));
}

// --- the drop zones ------------------------------------------------------------------------------------

namespace {

// The drag began at an attachment of this message or of its original.
bool OwnAttachmentDrag(TMessageEditForm& Form) {
    const qint64 Source = DragSourceItemID.load();
    if (Source == 0) return false;
    if (Source == Form.FirstMessageID()) return true;
    const TMessage* Original = Form.Original();
    return Original && Original->idItem() == Source;
}

} // namespace

void TMessageEditForm::DragEnter(QDragEnterEvent* Event) {
    const QStringList Files = DraggedFiles(Event);
    if (Files.isEmpty() || !FDropAttachForm || OwnAttachmentDrag(*this)) return;
    const bool PicturesOnly = !FTextMode && FHTMLEd && std::all_of(Files.begin(), Files.end(), IsPictureFileName);
    QWidget* Ed = FTextMode || !FHTMLEd ? static_cast<QWidget*>(TextEd) : static_cast<QWidget*>(FHTMLEd);
    const int ScrollBar = ScaleByDPI(18), S20 = ScaleByDPI(20), S15 = ScaleByDPI(15), S5 = ScaleByDPI(5);
    // The editor's bounds in the page area without the vertical scroll bar's room.
    const auto EditorBounds = [&](QWidget* Editor) {
        QRect R = Editor->geometry();
        R.setWidth(qMax(0, R.width() - ScrollBar));
        return R;
    };
    const auto Show = [&](TDropForm* Zone, QRect R) {
        const QPoint Origin = TextTS->mapToGlobal(R.topLeft());
        Zone->ShowInBounds(Origin.x(), Origin.y(), qMax(0, R.width()), qMax(0, R.height()));
        Zone->CheckMouse();
    };
    QRect R = EditorBounds(Ed);
    if (PicturesOnly) {
        R.setTop(R.top() + R.height() / 2);
        R.adjust(S20, S15, -S20, -S15);
        R.translate(0, -S5);
    } else {
        R.adjust(S20, S20, -S20, -S20);
    }
    Show(FDropAttachForm, R);
    if (PicturesOnly) {
        QRect I = EditorBounds(FHTMLEd);
        I.setBottom(I.bottom() - I.height() / 2);
        I.adjust(S20, S15, -S20, -S15);
        I.translate(0, S5);
        Show(FDropInlineForm, I);
    }
}

void TMessageEditForm::DragOver(QDragMoveEvent*) {
    if (FDropInlineForm) FDropInlineForm->CheckMouse();
    if (FDropAttachForm) FDropAttachForm->CheckMouse();
}

void TMessageEditForm::DragLeave(QDragLeaveEvent* Event) {
    DragOver(nullptr);
    Q_UNUSED(Event);
    // Moving onto a zone or another part of the window is no leaving.
    QWidget* Under = QApplication::widgetAt(QCursor::pos());
    const bool Inside = Under && (Under == this || isAncestorOf(Under) || Under->window() == FDropInlineForm ||
                                  Under->window() == FDropAttachForm);
    if (!Inside) {
        if (FDropInlineForm) FDropInlineForm->HideOverlay();
        if (FDropAttachForm) FDropAttachForm->HideOverlay();
    }
}

int TMessageEditForm::Drop(QDropEvent* Event) {
    const bool Inline = FDropInlineForm && FDropInlineForm->isVisible() && FDropInlineForm->FActive;
    if (FDropInlineForm) {
        FDropInlineForm->HideOverlay();
        FDropInlineForm->FActive = false;
    }
    if (FDropAttachForm) {
        FDropAttachForm->HideOverlay();
        FDropAttachForm->FActive = false;
    }
    if (!Inline || FTextMode || !FHTMLEd || OwnAttachmentDrag(*this)) return 1;
    // The pictures in the dragged order, in one undo step; a file that has
    // gone or cannot be read is left out (it could show nothing). A picture
    // whose size cannot be read goes in at its own size.
    QString HTML;
    QStringList URLs;
    const int PageWidth = FHTMLEd->viewport()->width();
    for (const QString& Path : DraggedFiles(Event)) {
        if (!IsPictureFileName(Path)) continue;
        const QFileInfo Info(Path);
        if (!Info.isFile() || !Info.isReadable()) {
            AddLog(QStringLiteral("Composer: a dropped picture could not be read: ") + Path);
            continue;
        }
        QImageReader Reader(Path);
        int Width = Reader.size().width();
        if (Width <= 0) {
            const QImage Loaded = Reader.read();
            Width = Loaded.isNull() ? 0 : Loaded.width();
        }
        const QString URL = QUrl::fromLocalFile(Path).toString();
        const bool Wide = Width != 0 && Width >= int(PageWidth * 0.96);
        HTML += QStringLiteral("<img border=\"0\" src=\"%1\"%2 />")
                    .arg(URL.toHtmlEscaped(), Wide ? QStringLiteral(" width=\"96%\"") : QString());
        URLs << URL;
    }
    // Nothing to show: the view attaches the files or names what it refuses.
    if (HTML.isEmpty() || !FHTMLEd->InsertHTML(HTML)) return 1;
    for (const QString& URL : URLs) FHTMLEd->NotePictureFile(URL);
    FHTMLEd->ensureCursorVisible();
    if (Event) {
        Event->setDropAction(Qt::CopyAction);
        Event->accept();
    }
    return 0;
}

// --- the editors' drags --------------------------------------------------------------------------------

bool TMessageEditForm::TextEdOleDragEnter(QDragEnterEvent* Event) {
    if (OwnAttachmentDrag(*this)) {
        Event->setDropAction(Qt::IgnoreAction);
        Event->ignore();
        return true;
    }
    if (DraggedFiles(Event).isEmpty()) return false;
    DragEnter(Event);
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
    return true;
}

bool TMessageEditForm::TextEdOleDragOver(QDragMoveEvent* Event) {
    DragOver(Event);
    if (OwnAttachmentDrag(*this)) {
        Event->ignore();
        return true;
    }
    if (DraggedFiles(Event).isEmpty()) return false;
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
    return true;
}

bool TMessageEditForm::TextEdOleDragLeave(QDragLeaveEvent* Event) {
    DragLeave(Event);
    return false;
}

bool TMessageEditForm::TextEdOleDrop(QDropEvent* Event) {
    if (OwnAttachmentDrag(*this)) {
        Drop(nullptr);
        Event->ignore();
        return true;
    }
    const QStringList Files = DraggedFiles(Event);
    if (Drop(Event) == 0) return true;
    if (Files.isEmpty()) return false;
    bool DoDefault = true;
    TextEdDropFiles(Files, DoDefault);
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
    return !DoDefault;
}

void TMessageEditForm::TextEdDropFiles(const QStringList& Files, bool& DoDefault) {
    DoDefault = false;
    TAttachmentsFrame* View = AttachmentsView();
    if (!View) return;
    try {
        View->AddFiles(Files, -1, true);
    } catch (const std::exception& E) {
        // The view took back what it could not add.
        LogCurrentException();
        ShowMessageBoxOwned(this, QString::fromUtf8(E.what()), GetLangStr(80), MB_OK | MB_ICONERROR);
    }
}

// --- picture resizing ----------------------------------------------------------------------------------

void TMessageEditForm::PictureResizeStart() {
    FDimHorizOnly = false;
    FDimIsSet = false;
    if (!FHTMLEd || FResizingImg < 0) return;
    const QTextImageFormat F = PictureAt(*FHTMLEd, FResizingImg);
    if (!F.isValid()) return;
    const QSize Shown = StylePixelSize(*FHTMLEd, F);
    FCurrWidth = Shown.width();
    FCurrHeight = Shown.height();
    const QSize Natural = NaturalImageSize(F.name());
    FOrigImgWidth = qMax(0, Natural.width());
    FOrigImgHeight = qMax(0, Natural.height());
}

void TMessageEditForm::PictureResize() {
    if (FImgResizing || !FHTMLEd || FResizingImg < 0) return;
    TWebBrowser& Ed = *FHTMLEd;
    if (!PictureAt(Ed, FResizingImg).isValid()) return;
    FImgResizing = true;
    try {
        const QSize Now = StylePixelSize(Ed, PictureAt(Ed, FResizingImg));
        if (!FDimIsSet) {
            FDimHorizOnly = Now.width() != FCurrWidth;
            FDimIsSet = true;
        }
        bool Apply = true;
        if (Now.width() != FCurrWidth || FDimHorizOnly) {
            FCurrWidth = Now.width();
            // Without a natural size the drag is followed as it is.
            FCurrHeight = FOrigImgWidth > 0 ? RoundHalfEven(double(FCurrWidth) * FOrigImgHeight / FOrigImgWidth)
                                            : Now.height();
        } else if (Now.height() != FCurrHeight) {
            FCurrHeight = Now.height();
            FCurrWidth = FOrigImgHeight > 0 ? RoundHalfEven(double(FCurrHeight) * FOrigImgWidth / FOrigImgHeight)
                                            : Now.width();
        } else {
            Apply = false;
        }
        if (Apply) {
            QTextCursor C(Ed.document());
            C.setPosition(FResizingImg);
            C.setPosition(FResizingImg + 1, QTextCursor::KeepAnchor);
            QTextImageFormat Size;
            Size.setWidth(FCurrWidth);
            Size.setHeight(FCurrHeight);
            C.mergeCharFormat(Size);
        }
    } catch (...) {
        LogCurrentException();
    }
    // The size as the picture has it now, also after a failure.
    const QSize Shown = StylePixelSize(Ed, PictureAt(Ed, FResizingImg));
    FCurrWidth = Shown.width();
    FCurrHeight = Shown.height();
    FImgResizing = false;
}
