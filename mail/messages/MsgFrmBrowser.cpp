// The reader's body views and the commands on them: the legacy view's
// picture toggle on click with the hover cursors and the status bar, the
// plain-text view's pictures and links, the body's context menu (links,
// addresses, pictures), find, printing and saving through the seams that
// the printing and export units fill, saving attachments, and the colours.

#include "mail/messages/MsgFrm.h"
#include "ui/foundation/DialogService.h"
#include "ui/foundation/WebView.h"
#include "mail/window/MailWebView.h"

#include "core/items/Attachment.h"
#include "core/platform/FormatText.h"
#include "core/settings/ActionLog.h"
#include "core/settings/FileServices.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/Clipboard.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/LangText.h"
#include "core/utils/URLDetection.h"
#include "core/utils/UserPrompts.h"
#include "core/web/WebFunctions.h"
#include "core/db/schema/Database.h"
#include "core/items/Contact.h"
#include "core/items/MemoryStream.h"
#include "mail/messages/WebBrowser.h"
#include "mail/model/MailAccount.h"
#include "mail/model/Message.h"
#include "mail/window/MailHTML.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/AttachmentSave.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/forms/InputTextDlg.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QSaveFile>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>

using namespace MailPictures;

namespace {

// The hook lives in a function-local static, so it is constructed on first use and another unit
// may register its hook during static initialisation. The reference lets the setter assign it,
// while callers test it for empty before calling.
TReaderPrintHook& PrintHook() {
    static TReaderPrintHook Hook;
    return Hook;
}

TReaderSaveAsFileHook& SaveAsFileHook() {
    static TReaderSaveAsFileHook Hook;
    return Hook;
}

// The tag keeps the negated text id, so 113 is stored as -113. Adding the action to Owner, besides
// making Owner its parent, lets a window-wide shortcut work even if the action sits in no visible
// menu. Owner deletes the action.
QAction* NewBodyAction(QWidget* Owner, const char* Name, int TextID) {
    auto* A = new QAction(GetLangStr(TextID), Owner);
    A->setObjectName(QLatin1String(Name));
    SetTag(A, -TextID);
    Owner->addAction(A);
    return A;
}

// Only the scheme is tested, in any letter case; the rest of the address is not examined. An empty
// path or a "cid:" source gives false.
bool IsWebAddress(const QString& Path) {
    return Path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           Path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// The text view's attachment pictures are named after the attachment id.
const QString TextPicturePrefix = QStringLiteral("vexa-attachment:");


} // namespace

// Setting a hook does not refresh windows by itself: the visibility of the print and save commands
// follows it when UpdateViewCommands next runs.
void SetReaderPrintHook(TReaderPrintHook Hook) { PrintHook() = std::move(Hook); }
void SetReaderSaveAsFileHook(TReaderSaveAsFileHook Hook) { SaveAsFileHook() = std::move(Hook); }

// Runs once per window, after the views, CopyMI, SelectAllMI, SourceMI, TopPan, ButtonsTB and the
// attachment frame exist, because they are used here without a null test. A second run would
// create every action and connection again.
void TMessageForm::CreateViewCommands() {
    // Ctrl with the wheel over the HTML view zooms the body and keeps the
    // zoom (the text view's wheel is the window's own).
    InstallBodyViewEvents(HTML, {[this](const QPoint& Pos) { HTMLMouseMove(Pos); },
                                 [this](Qt::MouseButton Button, const QPoint& Pos) { return HTMLMouseDown(Button, Pos); },
                                 {}, [this](QWheelEvent* Event) { return TextMemWheel(Event); }});
    InstallBodyViewEvents(TextMem, {[this](const QPoint& Pos) { TextMemMouseMove(Pos); },
                                    [this](Qt::MouseButton Button, const QPoint& Pos) {
                                        // Only a left press that toggled a picture reports true. A
                                        // right press must leave the picture alone, since it
                                        // belongs to the context menu.
                                        return Button == Qt::LeftButton && TextMemMouseDown(Pos);
                                    },
                                    [this] { TextMemMouseUp(); }, {}});
    // A read-only view draws no caret.
    TextMem->setCursorWidth(0);
    // Scrolling moves the content under a resting mouse without any mouse move, so the link,
    // cursor and zoom state are worked out again.
    HTML->OnScroll = [this] { HTMLScroll(); };

    // The editing entries of a read-only view: cut and paste never act.
    CutMI = NewBodyAction(this, "CutMI", 113);
    PasteMI = NewBodyAction(this, "PasteMI", 115);
    for (QAction* A : {CutMI, PasteMI}) A->setEnabled(false);
    FindMI = NewBodyAction(this, "FindMI", 117);
    FindMI->setShortcut(QKeySequence::Find);
    FindMI->setShortcutContext(Qt::WindowShortcut);
    connect(FindMI, &QAction::triggered, this, [this] { FindExecute(); });
    // Copy and select all act on the view that has the focus.
    disconnect(CopyMI, &QAction::triggered, this, nullptr);
    // Earlier connections from these two signals to this window are dropped before the new ones
    // are made; otherwise one trigger would run two handlers.
    disconnect(SelectAllMI, &QAction::triggered, this, nullptr);
    connect(CopyMI, &QAction::triggered, this, [this] { CopyExecute(); });
    // Copy is there while the shown view has a selection.
    for (QTextEdit* View : {static_cast<QTextEdit*>(HTML), static_cast<QTextEdit*>(TextMem)})
        connect(View, &QTextEdit::copyAvailable, this, [this] { UpdateCopyCommand(); });
    // Which view counts depends on the focus, so a focus change alone can switch Copy on or off.
    // The signal is application-wide and also arrives for other windows; with this window as
    // context, the connection ends when the window is destroyed.
    connect(qApp, &QApplication::focusChanged, this, [this] { UpdateCopyCommand(); });
    connect(SelectAllMI, &QAction::triggered, this, [this] { SelectAllExecute(); });

    CopyLinkMI = NewBodyAction(this, "CopyLinkMI", 6106);
    AddAdrMI = NewBodyAction(this, "AddAdrMI", 6107);
    ComposeMailMI = NewBodyAction(this, "ComposeMailMI", 6108);
    CopyEmailMI = NewBodyAction(this, "CopyEmailMI", 6109);
    CopyImageMI = NewBodyAction(this, "CopyImageMI", 6112);
    SavePictMI = NewBodyAction(this, "SavePictMI", 6110);
    SaveBkgrMI = NewBodyAction(this, "SaveBkgrMI", 6111);
    ShowImageMI = NewBodyAction(this, "ShowImageMI", 6114);
    ShowAllImagesMI = NewBodyAction(this, "ShowAllImagesMI", 6115);
    // Wraps a handler so that a std::exception ends in a message box instead of leaving the slot
    // and passing through Qt's event loop. The text of what() is read as UTF-8. Exceptions of
    // other types are not caught.
    const auto Guarded = [this](void (TMessageForm::*Handler)()) {
        return [this, Handler] {
            try {
                (this->*Handler)();
            } catch (const std::exception& E) {
                ShowMessageBoxOwned(this, QString::fromUtf8(E.what()), GetLangStr(80), MB_OK | MB_ICONERROR);
            }
        };
    };
    connect(CopyLinkMI, &QAction::triggered, this, Guarded(&TMessageForm::CopyLinkMIClick));
    // Both copy entries share one handler: EditPMPopup has already taken "mailto:" off FCurURL, so
    // the stored text is right for a link and for an address.
    connect(CopyEmailMI, &QAction::triggered, this, Guarded(&TMessageForm::CopyLinkMIClick));
    connect(AddAdrMI, &QAction::triggered, this, Guarded(&TMessageForm::AddAdrMIClick));
    connect(ComposeMailMI, &QAction::triggered, this, Guarded(&TMessageForm::ComposeMailMIClick));
    connect(CopyImageMI, &QAction::triggered, this, Guarded(&TMessageForm::CopyImageMIClick));
    connect(SavePictMI, &QAction::triggered, this, Guarded(&TMessageForm::SavePictMIClick));
    connect(SaveBkgrMI, &QAction::triggered, this, Guarded(&TMessageForm::SaveBkgrMIClick));
    connect(ShowImageMI, &QAction::triggered, this, Guarded(&TMessageForm::ShowImageMIClick));
    connect(ShowAllImagesMI, &QAction::triggered, this, Guarded(&TMessageForm::ShowAllImagesMIClick));

    // One menu serves both views. Its entries stay in place, and EditPMPopup decides before each
    // opening which of them show.
    EditPM = new QMenu(this);
    EditPM->setObjectName(QStringLiteral("EditPM"));
    EditPM->addActions({CutMI, CopyMI, PasteMI});
    EditPM->addSeparator();
    EditPM->addAction(SelectAllMI);
    EditPM->addSeparator();
    EditPM->addActions(
        {CopyLinkMI, AddAdrMI, ComposeMailMI, CopyEmailMI, CopyImageMI, SavePictMI, SaveBkgrMI, ShowImageMI, ShowAllImagesMI});
    for (QTextEdit* View : {static_cast<QTextEdit*>(HTML), static_cast<QTextEdit*>(TextMem)}) {
        View->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(View, &QWidget::customContextMenuRequested, this, [this, View](const QPoint& Pos) {
            // This must come before the menu opens: it sets the visible entries and stores the
            // link and picture under Pos. popup() returns at once, and the handlers later read
            // those stored values, not the mouse position.
            EditPMPopup(View, Pos);
            EditPM->popup(View->viewport()->mapToGlobal(Pos));
        });
    }

    // Printing, saving as a file, saving the attachments.
    FilePrintMI = NewBodyAction(this, "FilePrintMI", 177);
    FilePrintMI->setShortcut(QKeySequence::Print);
    PrintTBI = NewBodyAction(this, "PrintTBI", 3501);
    SaveAsFileMI = NewBodyAction(this, "SaveAsFileMI", 6676);
    SaveAttachm = NewBodyAction(this, "SaveAttachm", 6205);
    connect(FilePrintMI, &QAction::triggered, this, [this] {
        // The page the engine shows prints as it is shown.
        if (WebViewShown()) PrintShownPage(true);
        else if (PrintHook()) PrintHook()(*this, true);
    });
    // The toolbar button passes false where the menu command passes true, and confirms in the
    // status bar for three seconds. For the engine's page the confirmation depends on the result
    // of PrintShownPage; the hook's call is followed by it in every case.
    connect(PrintTBI, &QAction::triggered, this, [this] {
        if (WebViewShown()) {
            if (PrintShownPage(false)) StatusBar1->showMessage(GetLangStr(3501), 3000);
            return;
        }
        if (!PrintHook()) return;
        PrintHook()(*this, false);
        StatusBar1->showMessage(GetLangStr(3501), 3000);
    });
    connect(SaveAsFileMI, &QAction::triggered, this, [this] {
        if (SaveAsFileHook()) SaveAsFileHook()(*this);
    });
    connect(SaveAttachm, &QAction::triggered, this, Guarded(&TMessageForm::SaveAttachmExecute));

    if (QMenu* EditM = TopPan->findChild<QMenu*>(QStringLiteral("EditMI"))) {
        EditM->insertAction(CopyMI, CutMI);
        // The snapshot is taken after Cut went in and before Paste does, and the actions are
        // looked up in it, so the later insertions shift nothing. With Cut, Copy, Select all, Copy
        // is at 1 and Paste goes before entry 2. Select all is at 2, entry 3 does not exist,
        // value() gives null, and insertAction appends Find at the end.
        const QList<QAction*> Entries = EditM->actions();
        const qsizetype After = Entries.indexOf(SelectAllMI);
        EditM->insertAction(Entries.value(Entries.indexOf(CopyMI) + 1), PasteMI);
        EditM->insertAction(Entries.value(After + 1), FindMI);
    }
    // Each entry goes directly before SourceMI, so the order of the calls is the order in the
    // menu: save as file, save attachments, print, then the source entry.
    if (QMenu* FileM = TopPan->findChild<QMenu*>(QStringLiteral("FileMI"))) {
        QAction* Source = SourceMI;
        FileM->insertAction(Source, SaveAsFileMI);
        FileM->insertAction(Source, SaveAttachm);
        FileM->insertAction(Source, FilePrintMI);
    }
    // This menu may be absent; the entries in it are the same action objects, so their visibility
    // and shortcuts stay common to both menus.
    if (OptionsPM) {
        OptionsPM->addSeparator();
        OptionsPM->addActions({FilePrintMI, SaveAsFileMI});
    }
    ButtonsTB->addAction(PrintTBI);
    // Comes last because it dereferences the print, save and attachment actions created above.
    UpdateViewCommands();
}

// Brings the commands in line with the hooks and the current attachments. It has to run again
// after either changes. A missing attachment list counts as an empty one.
void TMessageForm::UpdateViewCommands() {
    const bool Print = bool(PrintHook());
    FilePrintMI->setVisible(Print);
    PrintTBI->setVisible(Print);
    SaveAsFileMI->setVisible(bool(SaveAsFileHook()));
    TAttachmentList* List = AttachmFilesFrame1->GetAttachments();
    SaveAttachm->setEnabled(List && List->Count() > 0);
}

// --- the legacy view ---------------------------------------------------------------------

void TMessageForm::HTMLMouseMove(const QPoint& Pos) {
    const QString Link = HTML->HrefAtPoint(Pos.x(), Pos.y());
    // An empty link clears the text left by the previous one.
    StatusBar1->showMessage(Link);
    // The result is kept because HTMLMouseDown decides by it whether a press toggles the picture;
    // 4 and 5 are the two values it acts on.
    FHTMLZoomCursor = HTMLPictureCursor(HTML, Pos, AttachmFilesFrame1->GetAttachments(), FImageSizes);
    SetViewCursor(HTML, FHTMLZoomCursor, Link.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

// Relies on the zoom state left by the last mouse move or scroll. The return value tells whether a
// picture was really toggled, so other presses report false.
bool TMessageForm::HTMLMouseDown(Qt::MouseButton Button, const QPoint& Pos) {
    if (FDestroyed || Button != Qt::LeftButton) return false;
    if (FHTMLZoomCursor != 4 && FHTMLZoomCursor != 5) return false;
    const bool Zoomed = HTMLPictureToggle(HTML, Pos, FHTMLZoomCursor, FImageSizes);
    FHTMLZoomCursor = 0;
    SetViewCursor(HTML, 0, Qt::ArrowCursor);
    // The picture has changed size under a mouse that did not move, so the hover state is computed
    // again for the same point. Without it, the zero set above would make a second click do
    // nothing until the next move.
    HTMLMouseMove(Pos);
    return Zoomed;
}

// A hidden legacy view must not write its link into the status bar while another view is shown.
void TMessageForm::HTMLScroll() {
    if (HTML->isVisible()) HTMLMouseMove(HTML->viewport()->mapFromGlobal(QCursor::pos()));
}

// --- the plain-text view -----------------------------------------------------------------------

void TMessageForm::TextMemMouseMove(const QPoint& Pos) {
    // Selection is allowed again on every move.
    if (!(TextMem->textInteractionFlags() & Qt::TextSelectableByMouse))
        TextMem->setTextInteractionFlags(Qt::TextBrowserInteraction);
    const TPictureHit Hit = PictureAt(TextMem, Pos);
    FTextZoomCursor = 0;
    if (Hit.Found()) {
        // The natural size travels in the picture's own format. A picture without it yields an
        // empty size and gets no zoom cursor.
        const QSize Natural = Hit.Format.property(QTextFormat::UserProperty).toSize();
        const int Shown = ShownWidth(Hit.Format, Natural);
        // State 4 offers to enlarge, state 5 to shrink. A picture 1200 wide shown at 600 gives 4.
        // Once it is shown in full with room for 600, it gives 5. One 400 wide shown at 400 gives
        // neither, as there is nothing to gain.
        if (!Natural.isEmpty() && Hit.Format.stringProperty(PictureStateProperty) != PictureFull && Natural.width() > Shown)
            FTextZoomCursor = 4;
        else if (!Natural.isEmpty() && Hit.Format.stringProperty(PictureStateProperty) == PictureFull &&
                 Natural.width() > PictureRoom(TextMem, 5))
            FTextZoomCursor = 5;
    }
    // A zoomable picture takes precedence over a link around it: the function ends here, so the
    // status text stays as it was and no hand cursor appears.
    if (FTextZoomCursor) {
        SetViewCursor(TextMem, FTextZoomCursor, Qt::ArrowCursor);
        return;
    }
    const QString Link = TextMem->anchorAt(Pos);
    StatusBar1->showMessage(Link);
    // An exact hit gives -1 where no text lies under the point, so the I-beam appears over text
    // and the arrow over empty space. The layout expects document coordinates, hence the
    // conversion from the view's point.
    const bool Word =
        TextMem->document()->documentLayout()->hitTest(DocumentPoint(TextMem, Pos), Qt::ExactHit) >= 0;
    SetViewCursor(TextMem, 0, !Link.isEmpty() ? Qt::PointingHandCursor : Word ? Qt::IBeamCursor : Qt::ArrowCursor);
}

// The direction comes from the last hover, but the picture is looked up again because its format
// and position are needed for the change. False means that nothing was altered.
bool TMessageForm::TextMemMouseDown(const QPoint& Pos) {
    if (FTextZoomCursor != 4 && FTextZoomCursor != 5) return false;
    const TPictureHit Hit = PictureAt(TextMem, Pos);
    const QSize Natural = Hit.Found() ? Hit.Format.property(QTextFormat::UserProperty).toSize() : QSize();
    if (Natural.isEmpty()) return false;
    QTextImageFormat F = Hit.Format;
    // A picture of 1200 by 800 enlarges to 1200 by 800; with room for 600 it shrinks to 600, and
    // the height becomes 800 * 600 / 1200 = 400. The minimum keeps a small picture from growing
    // beyond its natural width. The empty-size test above also rules out a division by zero.
    const int Width = FTextZoomCursor == 4 ? Natural.width() : qMin(Natural.width(), PictureRoom(TextMem, 5));
    F.setProperty(PictureStateProperty, FTextZoomCursor == 4 ? PictureFull : PictureFitted);
    F.setWidth(Width);
    F.setHeight(double(Natural.height()) * Width / Natural.width());
    SetFormatAt(TextMem->document(), Hit.Position, F);
    // No selection starts with this press.
    TextMem->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    FTextZoomCursor = 0;
    SetViewCursor(TextMem, 0, Qt::ArrowCursor);
    return true;
}

// Undoes the restriction that TextMemMouseDown sets when it toggles a picture; a release after an
// ordinary press sets the same flags again without harm.
void TMessageForm::TextMemMouseUp() { TextMem->setTextInteractionFlags(Qt::TextBrowserInteraction); }

// --- copy, select all, find ----------------------------------------------------------------------

void TMessageForm::CopyExecute() {
    // Both views can be visible at once, and then the focus decides. The text view is also taken
    // without the focus when the legacy view is hidden. SelectAllExecute and UpdateCopyCommand use
    // the same condition, so change them together.
    if (TextMem->isVisible() && (TextMem->hasFocus() || !HTML->isVisible())) TextMem->copy();
    else if (WebViewShown()) HTML2->Copy();
    else HTML->CopyToClipboard();
}

void TMessageForm::SelectAllExecute() {
    if (TextMem->isVisible() && (TextMem->hasFocus() || !HTML->isVisible())) {
        TextMem->selectAll();
        TextMem->viewport()->update();
    } else if (WebViewShown()) {
        HTML2->SelectAll();
    } else {
        HTML->SelectAll();
    }
}

void TMessageForm::FindExecute() {
    if (WebViewShown()) {
        WebViewFind(false);
        return;
    }
    if (!TextMem->isVisible()) {
        HTML->FindDialog();
        return;
    }
    QString Text;
    // A cancelled dialog and an empty text both end the command without moving the caret.
    if (!InputFindText(this, Text) || Text.isEmpty()) return;
    // Downwards from the caret, on from the top once the end is reached.
    if (!TextMem->find(Text)) {
        // A failed find leaves the caret in place, so it has to be moved to the start for the
        // second attempt. With the caret behind the only match, the first search fails and the
        // second finds it. If both fail, the caret stays at the top.
        QTextCursor C = TextMem->textCursor();
        C.movePosition(QTextCursor::Start);
        TextMem->setTextCursor(C);
        TextMem->find(Text);
    }
}

// --- the context menu ------------------------------------------------------------------------------

TAttachment* TMessageForm::PictureAttachment(const QString& Path) {
    TAttachmentList* List = AttachmFilesFrame1->GetAttachments();
    if (!List || Path.isEmpty()) return nullptr;
    // The text view's names carry the id itself: the prefix followed by 42 looks up attachment 42.
    // A remainder that is no number becomes 0.
    if (Path.startsWith(TextPicturePrefix)) return List->FindItem(Path.mid(TextPicturePrefix.size()).toLongLong());
    // The path is tried whole first, so "cid:logo" is looked up as it stands and only then as
    // "logo". Null means that no attachment matches, which callers use as their test; they never
    // free the result.
    qsizetype i = List->IndexOfItem(Path);
    // A "cid:" source names the attachment by its content id too.
    if (i < 0 && Path.startsWith(QLatin1String("cid:"), Qt::CaseInsensitive)) i = List->IndexOfItem(Path.mid(4));
    return i >= 0 ? List->Get(i) : nullptr;
}

// Fills FCurURL, FCurImagePath and FCurImgElement for the handlers and sets the matching entries'
// visibility. Everything is set afresh on each opening, so nothing from an earlier click stays
// behind.
void TMessageForm::EditPMPopup(QWidget* View, const QPoint& Pos) {
    const bool Legacy = View == HTML;
    FCurURL = Legacy ? HTML->HrefAtPoint(Pos.x(), Pos.y()) : TextMem->anchorAt(Pos);
    if (FCurURL.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) FCurURL = FCurURL.mid(7);
    // A link shows either the address entries or the copy-link entry, not both; with no link under
    // the mouse, none of them appears.
    const bool Address = !FCurURL.isEmpty() && IsPlainEmail(FCurURL);
    CopyLinkMI->setVisible(!FCurURL.isEmpty() && !Address);
    for (QAction* A : {AddAdrMI, ComposeMailMI, CopyEmailMI}) A->setVisible(Address);
    FCurImagePath.clear();
    // -1 stands for no blocked picture. Without this reset ShowImageMIClick could restore the
    // picture of an earlier opening, since 0 is a valid document position.
    FCurImgElement = -1;
    ShowImageMI->setVisible(false);
    ShowAllImagesMI->setVisible(false);
    if (Legacy && HTML->HasDocument()) {
        // This entry concerns the whole document, so it does not depend on a picture being under
        // the mouse.
        ShowAllImagesMI->setVisible(LegacyHasHiddenImages());
        const TPictureHit Hit = PictureAt(HTML, Pos);
        if (Hit.Found()) {
            if (Hit.Format.name().startsWith(DisabledImagePrefix, Qt::CaseInsensitive)) {
                ShowImageMI->setVisible(true);
                // The blocked picture is remembered by its document position, and ShowImageMIClick
                // reads the format there again.
                FCurImgElement = Hit.Position;
            }
            FCurImagePath = GetImageFilePath(Hit.Format);
        }
    } else if (!Legacy) {
        const TPictureHit Hit = PictureAt(TextMem, Pos);
        if (Hit.Found()) FCurImagePath = Hit.Format.name();
    }
    // Copying and saving need a source for the data: an attachment, or an http or https address to
    // fetch. With any other source both entries stay hidden.
    const bool Picture = PictureAttachment(FCurImagePath) || IsWebAddress(FCurImagePath);
    CopyImageMI->setVisible(Picture);
    SavePictMI->setVisible(Picture);
    // The background has no position of its own, so the entry appears wherever the legacy view is
    // clicked, provided that the background is one of the attachments.
    SaveBkgrMI->setVisible(Legacy && PictureAttachment(HTML->GetBackground()));
    UpdateCopyCommand();
}

void TMessageForm::UpdateCopyCommand() {
    const bool Text = TextMem->isVisible() && (TextMem->hasFocus() || !HTML->isVisible());
    CopyMI->setEnabled(Text ? TextMem->textCursor().hasSelection() : HTML->textCursor().hasSelection());
}

void TMessageForm::CopyLinkMIClick() { SetClipboardText(FCurURL, true); }

void TMessageForm::AddAdrMIClick() {
    AddAddressAsContact(FCurURL);
    ContactsUpdated();
}

void TMessageForm::ComposeMailMIClick() { ComposeMessageTo(FCurURL); }

void TMessageForm::ShowImageMIClick() {
    if (WebViewShown()) {
        // The page shows the one picture; its answer says whether others wait.
        const QString Source = FCurImagePath.trimmed();
        if (!Source.startsWith(DisabledImagePrefix, Qt::CaseInsensitive)) return;
        // The allowed set receives the address without the blocking prefix, while the script gets
        // the source with it. The address is entered before the script is started.
        FWebRule.FAllowed.insert(Source.mid(DisabledImagePrefix.size()));
        // Assumed false until the page answers. A result other than the text "true", such as an
        // empty one, keeps it false and hides the bar.
        FHasHiddenImagesResult = false;
        // The answer arrives later, when the window may already be gone. The guarded pointer is
        // then null, whereas a captured this would dangle.
        QPointer<TMessageForm> Self(this);
        HTML2->RunScript(ShowImageScript(Source), [Self](const QVariant& Result) {
            if (!Self) return;
            Self->FHasHiddenImagesResult = Result.toString() == u"true";
            Self->ShowImagesPan->setVisible(Self->FHasHiddenImagesResult);
        });
        return;
    }
    if (FCurImgElement >= 0) {
        // The document may have changed since the menu opened, so the format is read now and used
        // only if the position still holds a picture.
        const QTextCharFormat Format = FormatAt(HTML->document(), FCurImgElement);
        if (Format.isImageFormat()) RestoreBlockedPictures(*HTML, Format.toImageFormat().name());
        FCurImgElement = -1;
    }
    // The bar stays while blocked pictures remain, but not in offline mode.
    ShowImagesPan->setVisible(LegacyHasHiddenImages() && !OfflineMode.load());
}

QString TMessageForm::WebPictureFileName(const QString& URL) {
    // The query goes first because it may contain slashes: "a/pic.png?w=2/3" becomes "a/pic.png"
    // and then "pic.png", where cutting at the last slash first would give "3". Without a slash
    // lastIndexOf gives -1, so the whole text is kept. An address ending in a slash gives an empty
    // name.
    QString Path = URL.left(URL.indexOf(u'?') >= 0 ? URL.indexOf(u'?') : URL.size());
    return Path.mid(Path.lastIndexOf(u'/') + 1);
}

bool TMessageForm::DownloadPictureToFile(const QString& URL, const QString& FileName, QString& Error) {
    // The picture is fetched whole and checked before the file is written,
    // through a temporary file: a failed or cut download leaves no file.
    QBuffer Data;
    Data.open(QIODevice::WriteOnly);
    const bool Fetched = HTTPGetToStream(URL, Data);
    Data.close();
    // A transfer can succeed and still bring no picture, such as an error page, so the bytes must
    // also decode as an image.
    if (!Fetched || Data.data().isEmpty() || QImage::fromData(Data.data()).isNull()) {
        Error = Format(GetLangStr(6137), {URL});
        return false;
    }
    QSaveFile File(FileName);
    // The steps run in this order and stop at the first failure. Only commit() puts the data in
    // place of the target, so a short write leaves an existing file of that name untouched.
    if (!File.open(QIODevice::WriteOnly) || File.write(Data.data()) != Data.data().size() || !File.commit()) {
        Error = File.errorString();
        return false;
    }
    return true;
}

void TMessageForm::CopyImageMIClick() {
    QByteArray Data;
    // An attachment supplies its bytes directly; only a web picture is downloaded, and a failed
    // download returns before the clipboard is touched.
    if (TAttachment* A = PictureAttachment(FCurImagePath)) {
        Data = A->GetDataStream().Data();
    } else if (IsWebAddress(FCurImagePath)) {
        QBuffer Buffer;
        Buffer.open(QIODevice::WriteOnly);
        if (!HTTPGetToStream(FCurImagePath, Buffer)) return;
        Data = Buffer.data();
    }
    // Data that is no picture leaves the clipboard as it was.
    CopyPictureToClipboard(Data);
}

void TMessageForm::SavePictMIClick() {
    if (TAttachment* A = PictureAttachment(FCurImagePath)) {
        SaveAttachmentAs(*A, false, this);
        return;
    }
    if (!IsWebAddress(FCurImagePath)) return;
    QString FileName = WebPictureFileName(FCurImagePath);
    // FileName goes in as the proposed name and comes back as the chosen one, so the download
    // below writes to the user's choice. Cancelling ends here, before anything is fetched.
    if (!AskSaveFile(this, FileName, QString(), QFileInfo(FileName).suffix()) || FileName.isEmpty()) return;
    QString Error;
    if (!DownloadPictureToFile(FCurImagePath, FileName, Error))
        ShowMessageBoxOwned(this, Error, GetLangStr(80), MB_OK | MB_ICONERROR);
}

void TMessageForm::SaveBkgrMIClick() {
    // The background is looked up again at the click instead of being kept from the menu; if it is
    // no longer an attachment, nothing happens.
    if (TAttachment* A = PictureAttachment(HTML->GetBackground())) SaveAttachmentAs(*A, false, this);
}

void TMessageForm::SaveAttachmExecute() {
    TAttachmentList* List = AttachmFilesFrame1->GetAttachments();
    if (!List || List->Count() == 0) return;
    // The reader shows its attachments on the tile strip only: its save
    // button serves both list modes.
    AttachmFilesFrame1->SaveBtnClick();
}

// --- colours -------------------------------------------------------------------------------------------

void TMessageForm::UpdateColors() {
    TAppWindowForm::UpdateColors();
    const bool Dark = IsDarkTheme();
    QPalette Bar = ShowImagesPan->palette();
    // The numbers at the end of the line are the same colours in blue-green-red order: 6803694 is
    // 0x67D0EE, which gives red EE, green D0 and blue 67.
    Bar.setColor(QPalette::Window, Dark ? QColor(0xEE, 0xD0, 0x67) : QColor(0xFF, 0xFF, 0xC9)); // 6803694, 0xC9FFFF
    // The bar is light yellow in the dark theme too, so that theme's light text would hardly show
    // on it. The light theme keeps its own text colour.
    if (Dark) Bar.setColor(QPalette::WindowText, Qt::black);
    ShowImagesPan->setPalette(Bar);
    ShowImagesLab->setPalette(Bar);
    // The translation bar may not exist; its three buttons are touched only together with it.
    if (TranslatePan) {
        const QColor Link =
            Dark ? ToQColor(StyleColor(scCategoryPanelGroup)) : QApplication::palette().color(QPalette::Highlight);
        for (QToolButton* B : {TranslateBtn, TranslateNeverBtn, TranslateSettBtn}) {
            QPalette P = B->palette();
            P.setColor(QPalette::ButtonText, Link);
            B->setPalette(P);
        }
    }
    // The body is not redrawn here; the timer is started instead, and only while the legacy view
    // is visible and there is a message to show.
    if (HTML->isVisible() && FMessage) ShowBodyTimer->start();
}
