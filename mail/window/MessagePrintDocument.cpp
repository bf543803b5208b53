#include "mail/window/MessagePrintDocument.h"

#include "core/items/Attachment.h"
#include "core/settings/ActionLog.h"
#include "core/utils/DateUtils.h"
#include "core/utils/FileUtils.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/MailHeaders.h"
#include "core/web/WebFunctions.h"
#include "mail/model/MailHeaderText.h"
#include "mail/model/Message.h"
#include "mail/window/MailHTML.h"
#include "mail/window/MessageFiles.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>

namespace {

// A list of addresses of a header value as HTML.
QString AddressesHTML(const QString& Value) { return AddressListToHTML(ParseEMailAddressList(Value)); }

// The header block: sender, recipients, the Cc and Bcc lines when there are
// any, the date and the subject. Every outside text is HTML-escaped (the
// address forms escape their own).
QString HeaderBlock(TMessage& Message) {
    const TEMailAddressList from = ParseEMailAddressList(Message.GetFromFull());
    QString extra;
    const QString cc = Message.GetCC().trimmed(), bcc = Message.GetBCC().trimmed();
    if (!cc.isEmpty()) extra += GetLangStr(6006) + QStringLiteral(": ") + AddressesHTML(cc) + QStringLiteral("<br>");
    if (!bcc.isEmpty()) extra += GetLangStr(6007) + QStringLiteral(": ") + AddressesHTML(bcc) + QStringLiteral("<br>");
    TDateTime created = Message.Created();
    if (double(created) == 0) created = Message.GetMessageDate();
    return GetLangStr(6001) + QStringLiteral(": ") + (from.isEmpty() ? QString() : AddressToHTML(from.first())) +
           QStringLiteral("<br>") + GetLangStr(6002) + QStringLiteral(": ") + AddressesHTML(Message.GetRecipientFull()) +
           QStringLiteral("<br>") + extra + GetLangStr(2505) + QStringLiteral(": ") +
           DateTimeToStr(created).toHtmlEscaped() + QStringLiteral("<br>") + GetLangStr(1902) + QStringLiteral(": ") +
           Message.GetSubject().toHtmlEscaped() + QStringLiteral("<br><br>");
}

// The attachments that are not inline, one line each with the size.
QString AttachmentFooter(TAttachmentList& List) {
    QString lines;
    for (qsizetype i = 0; i < List.Count(); ++i) {
        TAttachment& a = *List.Get(i);
        if (!a.CID.isEmpty()) continue;
        lines += QStringLiteral("<br>") + a.FileName().toHtmlEscaped() + QStringLiteral(" (") +
                 SizeToText(a.GetSize(), 0).toHtmlEscaped() + u')';
    }
    return lines.isEmpty() ? QString() : QStringLiteral("<br><hr>") + GetLangStr(2304) + u':' + lines;
}

// A GIF file rewritten as PNG under the same name, the reader closed first.
void GIFToPNG(const QString& FileName) {
    QImage image;
    {
        QFile file(FileName);
        if (!file.open(QIODevice::ReadOnly) || file.size() <= 3 || file.read(3) != "GIF") return;
        file.seek(0);
        QImageReader reader(&file, "gif");
        image = reader.read();
    }
    if (image.isNull()) return;
    QImageWriter writer(FileName, "png");
    if (!writer.write(image)) AddLog(QStringLiteral("Print picture: ") + writer.errorString());
}

// The attachment a "cid:" source names: by the whole text, then by the bare
// content id with and without angle brackets.
TAttachment* CIDAttachment(TAttachmentList& List, const QString& Source) {
    const QString cid = Source.mid(4);
    for (const QString& key : {Source, cid, u'<' + cid + u'>'}) {
        const qsizetype i = List.IndexOfItem(key);
        if (i >= 0) return List.Get(i);
    }
    return nullptr;
}

// The picture sources of the body pointed at temporary files: "cid:" parts
// from the attachments, "http" pictures downloaded when allowed (a picture
// held back stays out of the document). Other sources stay.
QString PicturesToFiles(TMessage& Message, const QString& Body, QStringList& TempFiles) {
    static const QRegularExpression img(
        QStringLiteral("(<img\\b[^>]*?\\bsrc\\s*=\\s*)(\"[^\"]*\"|'[^']*'|[^\\s>]+)"),
        QRegularExpression::CaseInsensitiveOption);
    TAttachmentList& list = Message.GetAttachments();
    const bool remote = !RemoteImagesBlocked(Message.GetMessageID(), Message.GetFromAddress());
    QString out;
    qsizetype last = 0;
    for (auto it = img.globalMatch(Body); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString quoted = m.captured(2);
        QString source = quoted;
        if (source.startsWith(u'"') || source.startsWith(u'\'')) source = source.mid(1, source.size() - 2);
        source.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        const QString lower = source.toLower();
        QString replacement = quoted;
        if (lower.startsWith(QLatin1String("cid:"))) {
            if (TAttachment* a = CIDAttachment(list, source)) {
                const QString name = NewTempFileName(QDir::tempPath() + u'/', QStringLiteral(".tmp"));
                TempFiles.append(name);
                {
                    QFile file(name);
                    if (file.open(QIODevice::WriteOnly)) a->StoreDataToStream(file);
                }
                GIFToPNG(name);
                replacement = u'"' + QUrl::fromLocalFile(name).toString(QUrl::FullyEncoded) + u'"';
            }
        } else if (lower.startsWith(QLatin1String("http"))) {
            replacement = QStringLiteral("\"\"");
            if (remote) {
                const QString name = NewTempFileName(QDir::tempPath() + u'/', QStringLiteral(".tmp"));
                TempFiles.append(name);
                bool fetched = false;
                {
                    QFile file(name);
                    if (file.open(QIODevice::WriteOnly)) fetched = HTTPGetToStream(source, file);
                }
                if (fetched) {
                    GIFToPNG(name);
                    replacement = u'"' + QUrl::fromLocalFile(name).toString(QUrl::FullyEncoded) + u'"';
                } else {
                    AddLog(QStringLiteral("Print picture not fetched: ") + source);
                }
            }
        }
        out += QStringView(Body).mid(last, m.capturedStart(2) - last);
        out += replacement;
        last = m.capturedEnd(2);
    }
    out += QStringView(Body).mid(last);
    return out;
}

} // namespace

QString PrintDocumentHTML(TMessage& Message, QStringList* TempFiles) {
    if (!Message.FullLoaded()) return {};
    QString body = Message.GetBodyHTML();
    if (body.trimmed().isEmpty()) {
        // Plain text keeps its line breaks; its markup characters stay text.
        body = Message.GetBodyText().toHtmlEscaped();
        body.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
        body.replace(u'\n', QStringLiteral("<br>"));
    } else {
        body = MailBodyInnerHTML(body);
    }
    const QString header = HeaderBlock(Message);
    // Stored messages keep their parts in the attachment rows; a message
    // not stored yet has them in its parsed form.
    TAttachmentList& list = Message.GetAttachments();
    if (list.Count() == 0 && Message.IsStoredKnown()) list.Load(false);
    if (list.Count() == 0) Message.LoadAttachmentsFromMessage();
    if (TempFiles) body = PicturesToFiles(Message, body, *TempFiles);
    return QStringLiteral("<html><head><meta charset=\"utf-8\"><title>") + Message.GetSubject().toHtmlEscaped() +
           QStringLiteral("</title></head><body>") + header + body + AttachmentFooter(list) +
           QStringLiteral("</body></html>");
}

std::unique_ptr<QTextDocument> CreatePrintDocument(TMessage& Message, QStringList* TempFiles) {
    const QString html = PrintDocumentHTML(Message, TempFiles);
    if (html.isEmpty()) return nullptr;
    std::unique_ptr<QTextDocument> document = MessageFiles::NewPrintTextDocument(TempFiles ? *TempFiles : QStringList());
    document->setHtml(html);
    document->setMetaInformation(QTextDocument::DocumentTitle, Message.GetSubject());
    return document;
}
