// Pasting into an HTML editor: files on the clipboard become pictures (a
// picture file) or attachments (any other file), a bitmap becomes an inline
// ".jpg" attachment shown through its content id, HTML is cleaned and
// inserted, anything else is the editor's own paste.
#include "mail/messages/MsgEditFrm.h"

#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/settings/ActionLog.h"
#include "core/utils/Clipboard.h"
#include "core/utils/ItemID.h"
#include "mail/messages/WebBrowser.h"
#include "mail/window/MailHTML.h"
#include "modules/frames/AttachmentsFrame.h"

#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QPainter>
#include <QTextCursor>
#include <QUrl>

namespace {

// Longer names are not file names the clipboard's file lists carry.
constexpr qsizetype MaxPastedFileName = 260;

// A picture as inserted: natural size, or 96 % of the page when it is at
// least that wide.
QString PictureTag(const QString& Source, int Width, int PageWidth) {
    const bool Wide = Width != 0 && Width >= int(PageWidth * 0.96);
    return QStringLiteral("<img border=\"0\" src=\"%1\"%2 />")
        .arg(Source.toHtmlEscaped(), Wide ? QStringLiteral(" width=\"96%\"") : QString());
}

void CollapseToSelectionEnd(TWebBrowser& Ed) {
    QTextCursor C = Ed.textCursor();
    C.setPosition(C.selectionEnd());
    Ed.setTextCursor(C);
}

// Step 1: the files of the clipboard, in its order; false when it holds none.
bool PasteFiles(TWebBrowser& Ed, TAttachmentsFrame* Panel, const QMimeData& Data) {
    QStringList Files;
    if (Data.hasUrls())
        for (const QUrl& U : Data.urls())
            if (U.isLocalFile() && !U.toLocalFile().isEmpty()) Files << U.toLocalFile();
    if (Files.isEmpty()) return false;
    for (const QString& Path : Files) {
        if (Path.size() > MaxPastedFileName) {
            AddLog(QStringLiteral("A pasted file name longer than %1 characters was left out").arg(MaxPastedFileName));
            continue;
        }
        if (IsPictureFileName(Path)) {
            QImageReader Reader(Path);
            int Width = Reader.size().width();
            if (Width <= 0) {
                const QImage Loaded = Reader.read();
                Width = Loaded.isNull() ? 0 : Loaded.width();
            }
            const QString URL = QUrl::fromLocalFile(Path).toString();
            if (Ed.InsertHTML(PictureTag(URL, Width, Ed.viewport()->width()))) Ed.NotePictureFile(URL);
        } else if (Panel) {
            Panel->AddFiles(QStringList{Path}, -1, false);
        }
        CollapseToSelectionEnd(Ed);
    }
    return true;
}

// Step 2: a bitmap without text, into the panel's list as a ".jpg" with a
// new content id; false when the clipboard holds none (or no panel).
bool PasteBitmap(TWebBrowser& Ed, TAttachmentsFrame* Panel, const QMimeData& Data) {
    if (!Panel || !Data.hasImage() || Data.hasText()) return false;
    TAttachmentList* List = Panel->GetAttachments();
    if (!List) return false;
    const QImage Image = qvariant_cast<QImage>(Data.imageData());
    QByteArray JPEG;
    {
        QBuffer Buffer(&JPEG);
        Buffer.open(QIODevice::WriteOnly);
        QImageWriter Writer(&Buffer, "jpeg");
        // Transparency has no place in a JPEG: it goes onto white.
        QImage Flat(Image.size(), QImage::Format_RGB32);
        Flat.fill(Qt::white);
        if (!Image.isNull()) {
            QPainter Painter(&Flat);
            Painter.drawImage(0, 0, Image);
        }
        if (Image.isNull() || !Writer.write(Flat)) {
            AddLog(QStringLiteral("A pasted picture could not be stored as JPEG: %1").arg(Writer.errorString()));
            return true;
        }
    }
    const QString Digits = QStringLiteral("%1").arg(quint64(NewRandomID()), 16, 16, QLatin1Char('0')).toUpper();
    TAttachment* A = List->AddNew();
    A->SetFileName(Digits + QStringLiteral(".jpg"));
    A->LoadDataFromStream(TMemoryStream(JPEG));
    A->CID = QStringLiteral("cid:") + Digits;
    Panel->UpdateAttachments();
    Ed.InsertHTML(PictureTag(A->CID, Image.width(), Ed.viewport()->width()));
    CollapseToSelectionEnd(Ed);
    return true;
}

} // namespace

bool IsPictureFileName(const QString& FileName) {
    static const QStringList Extensions = {QStringLiteral(".bmp"), QStringLiteral(".dib"), QStringLiteral(".wmf"),
                                           QStringLiteral(".art"), QStringLiteral(".ico"), QStringLiteral(".jpg"),
                                           QStringLiteral(".jpeg"), QStringLiteral(".jpe"), QStringLiteral(".jfif"),
                                           QStringLiteral(".png"), QStringLiteral(".gif")};
    for (const QString& E : Extensions)
        if (FileName.endsWith(E, Qt::CaseInsensitive)) return true;
    return false;
}

void InsertPictures(TWebBrowser& Ed, TAttachmentsFrame* Panel) {
    const QClipboard* Clip = QGuiApplication::clipboard();
    const QMimeData* Data = Clip ? Clip->mimeData() : nullptr;
    if (!Data || Ed.GetBrowseMode()) return;
    try {
        if (PasteFiles(Ed, Panel, *Data)) return;
        if (PasteBitmap(Ed, Panel, *Data)) return;
        if (Data->hasHtml()) {
            // Scripts, event handlers and the like never reach the body.
            bool Hidden = false;
            const QString Fragment = GetClipboardHTML();
            const QString Clean = Fragment.isEmpty() ? QString() : MailBodyInnerHTML(CleanMailHTML(Fragment, false, Hidden, false));
            if (!Clean.trimmed().isEmpty()) {
                Ed.InsertHTML(Clean);
                CollapseToSelectionEnd(Ed);
                return;
            }
        }
        Ed.PasteFromClipboard();
    } catch (...) {
        LogCurrentException();
    }
}
