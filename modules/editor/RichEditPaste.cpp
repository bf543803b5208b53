// What enters the note editor from the clipboard: a picture pasted as an
// opaque PNG, and the hashtags of pasted text handed to the note window.
#include "modules/editor/RichEditFrame.h"

#include "core/items/MemoryStream.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/Startup.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTextCursor>

namespace {

bool RichEditPasteIsSeparator(QChar C) {
    return C == u'\t' || C == u'\n' || C == u'\r' || C == u' ' || C == u',' || C == u'.' || C == u';';
}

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

bool TRichEditFrame::PasteBitmap(const QMimeData* M) {
    if (!M || !M->hasImage() || M->hasText() || M->hasFormat(QString::fromLatin1(TRichViewEdit::NativeMime)))
        return false;
    QImage Img = qvariant_cast<QImage>(M->imageData());
    if (Img.isNull()) return true;   // an undecodable bitmap inserts nothing
    // The pasted picture is opaque: screenshots often carry stray alpha.
    Img = Img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < Img.height(); ++y) {
        auto* Row = reinterpret_cast<QRgb*>(Img.scanLine(y));
        for (int x = 0; x < Img.width(); ++x) Row[x] |= 0xFF000000u;
    }
    QByteArray Data;
    QBuffer B(&Data);
    B.open(QIODevice::WriteOnly);
    if (!Img.save(&B, "PNG")) return true;
    TRVItemData It;
    It.Kind = rvikPicture;
    It.StyleNo = RichViewEdit->CurTextStyleNo();
    It.Picture.Data = Data;
    It.Picture.Width = Img.width();
    It.Picture.Height = Img.height();
    QTextCursor C = RichViewEdit->textCursor();
    C.beginEditBlock();
    C.removeSelectedText();
    RichViewEdit->RVData().InsertItem(C, It);
    C.endEditBlock();
    RichViewEdit->setTextCursor(C);
    return true;
}

bool TRichEditFrame::PasteVexaLinks(const QMimeData* M) {
    if (!M || !M->hasFormat(CF_VexaLink)) return false;
    const QByteArray Data = M->data(CF_VexaLink);
    // Unreadable link data: the editor's own paste takes the clipboard.
    if (Data.isEmpty()) return false;
    TMemoryStream Stream(Data);
    Stream.SetPosition(0);
    InsertLinksFromStream(RichViewEdit, Stream);
    return true;
}
