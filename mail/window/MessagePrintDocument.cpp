#include "mail/window/MessagePrintDocument.h"

#include "core/items/Attachment.h"
#include "core/utils/FileUtils.h"
#include "core/utils/HTMLText.h"
#include "core/utils/LangText.h"
#include "mail/model/Message.h"
#include "mail/window/MailHTML.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QUrl>

namespace {

QString HeaderLine(const QString& Label, const QString& Value) {
    if (Value.isEmpty()) return {};
    return QStringLiteral("<tr><td style=\"font-weight:bold;padding-right:8px\">") + Label.toHtmlEscaped() +
           QStringLiteral("</td><td>") + Value.toHtmlEscaped() + QStringLiteral("</td></tr>");
}

QString WithColon(const QString& Text) { return Text.endsWith(u':') ? Text : Text + u':'; }

// Writes the pictures the body names by content id to temporary files and
// points the body at them.
QString InlinePictures(TMessage& Message, QString Body, QStringList& TempFiles) {
    if (!Body.contains(QLatin1String("cid:"), Qt::CaseInsensitive)) return Body;
    // Stored messages keep their parts in the attachment rows; a message
    // not stored yet has them in its parsed form.
    if (Message.GetAttachments().Count() == 0 && Message.IsStoredKnown()) Message.GetAttachments().Load(false);
    if (Message.GetAttachments().Count() == 0) Message.LoadAttachmentsFromMessage();
    TAttachmentList& list = Message.GetAttachments();
    for (qsizetype i = 0; i < list.Count(); ++i) {
        TAttachment* a = list.Get(i);
        QString cid = a->CID;
        if (cid.startsWith(QLatin1String("cid:"), Qt::CaseInsensitive)) cid = cid.mid(4);
        if (cid.startsWith(u'<') && cid.endsWith(u'>')) cid = cid.mid(1, cid.size() - 2);
        if (cid.isEmpty()) continue;
        const QString ref = QStringLiteral("cid:") + cid;
        if (!Body.contains(ref, Qt::CaseInsensitive)) continue;
        const QString name = NewTempFileName(QDir::tempPath() + u'/', QStringLiteral(".img"));
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly)) continue;
        TempFiles.append(name);
        a->StoreDataToStream(file);
        file.close();
        Body.replace(ref, QUrl::fromLocalFile(name).toString(), Qt::CaseInsensitive);
    }
    return Body;
}

} // namespace

QString CreatePrintDocument(TMessage& Message, QStringList& TempFiles) {
    QString body = Message.GetBodyHTML();
    if (body.trimmed().isEmpty()) {
        const QString text = Message.GetBodyText();
        body = text.isEmpty() ? QString() : QStringLiteral("<pre style=\"white-space:pre-wrap\">") +
                                                PlainTextToHTML(text) + QStringLiteral("</pre>");
    } else {
        body = MailBodyInnerHTML(body);
    }
    const QString subject = Message.GetSubject();
    const TDateTime date = Message.GetMessageDate();
    const QString when =
        double(date) == 0 ? QString() : QLocale().toString(date.ToQDateTime(), QLocale::LongFormat);
    QString header = HeaderLine(WithColon(GetLangStr(6001)), DisplayAddressList(Message.GetFromFull())) +
                     HeaderLine(WithColon(GetLangStr(6002)), DisplayAddressList(Message.GetRecipientFull())) +
                     HeaderLine(GetLangStr(841), when) + HeaderLine(GetLangStr(6129), subject);
    if (header.isEmpty() && body.isEmpty()) return {};
    body = InlinePictures(Message, body, TempFiles);
    return QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><table>") + header +
           QStringLiteral("</table><hr>") + body + QStringLiteral("</body></html>");
}
