// Files dropped on the note editor: the three drop zones over the editor
// (into the text, as attachments, as links) decide where they go, one
// picture without a choice goes into the text, everything else to the
// owner's attachment view. Also where the frame hooks up its paste,
// picture import, picture watch and drop events.
#include "modules/editor/OpenEditors.h"
#include "modules/editor/RVPicturesWatch.h"
#include "modules/editor/RichEditFrame.h"

#include "core/db/DBEvents.h"
#include "core/platform/richtext/RVContent.h"
#include "ui/foundation/EditorAttachments.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QTextCursor>

namespace {

// The editor's drag events reach the frame's drop handlers.
class TRichEditDropFilter : public QObject {
public:
    explicit TRichEditDropFilter(TRichEditFrame* Frame) : QObject(Frame), FFrame(Frame) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* E) override {
        switch (E->type()) {
        case QEvent::DragMove:
            FFrame->SRichViewEditOleDragOver();
            break;
        case QEvent::DragLeave:
            FFrame->SRichViewEditOleDragLeave();
            break;
        case QEvent::Drop: {
            bool DoDefault = true;
            FFrame->SRichViewEditOleDrop(DoDefault);
            if (!DoDefault) {
                static_cast<QDropEvent*>(E)->ignore();
                return true;
            }
            break;
        }
        case QEvent::Resize:
            if (Watched == FFrame->RichViewEdit) FFrame->SRichViewEditResize();
            break;
        default:
            break;
        }
        return QObject::eventFilter(Watched, E);
    }

private:
    TRichEditFrame* FFrame;
};

bool RichEditDropsIsPictureFile(const QString& File) {
    static const QStringList Exts{QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                  QStringLiteral(".bmp"), QStringLiteral(".gif"), QStringLiteral(".ico")};
    const QString Name = File.toLower();
    return std::any_of(Exts.begin(), Exts.end(), [&Name](const QString& E) { return Name.endsWith(E); });
}

} // namespace

std::function<QPoint()>& TRichEditFrame::DragMouseProbe() {
    static std::function<QPoint()> Probe = [] { return QCursor::pos(); };
    return Probe;
}

void TRichEditFrame::SetupPasteAndDrops() {
    // Once per program run: the open-editor list goes with the database.
    static bool Registered = false;
    if (!Registered) {
        Registered = true;
        TDBEvents::RegisterEvent(dbeAfterClose, &OpenEditors::Free);
    }
    RichViewEdit->OnPaste = [this](bool& DoDefault) { RichViewEditPaste(DoDefault); };
    RichViewEdit->OnDropFiles = [this](const QStringList& Files, bool& DoDefault) {
        RichViewEditDropFiles(Files, DoDefault);
    };
    RichViewEdit->Hooks.ImportPictureFrom = [this](const QString& Location, int Width, int Height, QByteArray& Data) {
        return RichViewEditImportPicture(Location, Width, Height, Data);
    };
    if (!RichViewEdit->Hooks.ImportPicture) RichViewEdit->Hooks.ImportPicture = [](QByteArray&) { return true; };
    FPicturesWatch = new TRVPicturesWatch(this);
    auto* Filter = new TRichEditDropFilter(this);
    RichViewEdit->viewport()->installEventFilter(Filter);
    RichViewEdit->installEventFilter(Filter);
    if (auto* Prop = EditPM->findChild<QAction*>(QStringLiteral("ImagePropMI")))
        QObject::connect(Prop, &QAction::triggered, this, [this] { ImagePropMIClick(); });
    QObject::connect(TabCopyMI, &QAction::triggered, this, [this] { TabCopyMIClick(); });
    QObject::connect(TabCutMI, &QAction::triggered, this, [this] { TabCutMIClick(); });
}

void TRichEditFrame::RichViewEditDropFiles(const QStringList& Files, bool& DoDefault) {
    if (Files.isEmpty()) return;
    DoDefault = FDropInline ||
                (Files.size() == 1 && RichEditDropsIsPictureFile(Files.first()) && !FDropAttachment && !FDropLink);
    const bool Attach = FDropAttachment, Link = FDropLink;
    FDropInline = FDropAttachment = FDropLink = false;
    if (!DoDefault) {
        IAttachmentView* View = AttachmFilesFrame && AttachmFilesFrame->Widget()->isVisible()
                                    ? AttachmFilesFrame
                                    : AttachmFilesFrame1.get();
        if (View) View->AddFiles(Files, Attach ? 0 : Link ? 1 : -1);
        return;
    }
    // Into the text at the drop point: pictures as pictures, other files as
    // links to them (the editor would put in their names only).
    if (RichViewEdit->isReadOnly()) return;
    QTextCursor Block = RichViewEdit->textCursor();
    Block.beginEditBlock();
    for (const QString& Name : Files) {
        QFile F(Name);
        QByteArray Data;
        if (F.open(QIODevice::ReadOnly)) Data = F.readAll();
        // A PNG or JPEG file keeps its own bytes; other kinds are made PNG here, once.
        if (TRVItemData It; RVPictureItem(RVNormalizePictureData(Data), It)) {
            It.StyleNo = RichViewEdit->CurTextStyleNo();
            QTextCursor C = RichViewEdit->textCursor();
            RichViewEdit->RVData().InsertItem(C, It);
            RichViewEdit->setTextCursor(C);
        } else {
            InsertHyperlink(RichViewEdit, QFileInfo(Name).fileName(), Name);
        }
    }
    Block.endEditBlock();
    DoDefault = false;
}

void TRichEditFrame::SRichViewEditOleDragOver() {
    for (IDropOverlay* F : {FDropInlineForm.get(), FDropAttachForm.get(), FDropLinkForm.get()})
        if (F) F->CheckMouse();
}

void TRichEditFrame::SRichViewEditOleDragLeave() {
    std::vector<IDropOverlay*> Forms{FDropInlineForm.get(), FDropAttachForm.get(), FDropLinkForm.get()};
    for (IDropOverlay* F : Forms)
        if (F) F->CheckMouse();
    // Moving onto a zone leaves the editor, but the drag is still over it.
    const QPoint Global = DragMouseProbe()();
    QWidget* Under = QApplication::widgetAt(Global);
    const bool OverPanel = Under && (Under == RVPanel || RVPanel->isAncestorOf(Under));
    const bool InClient = RichViewEdit->viewport()->rect().contains(RichViewEdit->viewport()->mapFromGlobal(Global));
    if (OverPanel && InClient) return;
    for (IDropOverlay* F : Forms)
        if (F) F->HideOverlay();
}

void TRichEditFrame::SRichViewEditOleDrop(bool& DoDefault) {
    DoDefault = true;
    FDropInline = FDropInlineForm && FDropInlineForm->Active();
    FDropAttachment = FDropAttachForm && FDropAttachForm->Active();
    FDropLink = FDropLinkForm && FDropLinkForm->Active();
    for (IDropOverlay* F : {FDropInlineForm.get(), FDropAttachForm.get(), FDropLinkForm.get()})
        if (F) F->HideOverlay();
}

bool TRichEditFrame::RichViewEditDragOver(QObject* Source, const QPoint& ViewportPos) {
    if (!Source || Source != RVLinesPB) return false;
    RVLinesPBDragOver(RVLinesPB->mapFromGlobal(RichViewEdit->viewport()->mapToGlobal(ViewportPos)).y());
    return true;
}
