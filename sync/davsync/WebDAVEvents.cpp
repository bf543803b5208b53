/*
 * Handles the end of a background transfer: it logs the outcome and, for a finished download,
 * hands the bytes to the object in the transfer's user data. The file extension decides which type
 * that pointer is cast to, so whoever queues a transfer must pair the two correctly.
 */
#include "sync/davsync/WebDAVEvents.h"

#include "core/items/NoteIcon.h"
#include "sync/dav/WebDAV.h"
#include "sync/davsync/NoteTabText.h"

#include <QFileInfo>

namespace {
void Log(const TWDObject* Sender, const QString& Text) {
    if (Sender->WebDAV() && Sender->WebDAV()->OnLog) Sender->WebDAV()->OnLog(Text);
}
} // namespace

void TWebDAVEvents::ProgressDone(const TWDObject* Sender, const QString& ErrorMessage) {
    const QString name = Sender->FileName();
    const QString ext = QFileInfo(name).suffix().toLower();
    if (!ErrorMessage.isEmpty()) {
        Log(Sender, QStringLiteral("TransferError ") + name + u' ' + ErrorMessage);
        return;
    }
    // A successful delete isn't logged; a failed one was logged above.
    if (Sender->CurrentOperation() == wdotDelete) return;
    if (Sender->CurrentOperation() != wdotDownload) {
        Log(Sender, QStringLiteral("UploadEnd ") + name);
        return;
    }
    Log(Sender, QStringLiteral("DownloadEnd ") + name);
    QIODevice* stream = Sender->OperationStream();
    void* userData = Sender->UserData();
    if (!stream || !userData) return;
    // Reading has to start at the beginning, wherever the transfer left the position.
    stream->seek(0);
    if (ext == QLatin1String("ico")) {
        auto* icon = static_cast<TNoteIcon*>(userData);
        // A file of exactly 16777216 bytes still passes; a larger one clears the icon without
        // being read.
        if (stream->size() > CloudPictureLimit) {
            Log(Sender, QStringLiteral("Picture too large ") + name);
            icon->SetIconData(QByteArray());
            return;
        }
        const QByteArray data = stream->readAll();
        icon->SetIconData(data);
        if (!data.isEmpty() && !icon->Icon().HasGraphic()) Log(Sender, QStringLiteral("No picture in ") + name);
    } else if (ext == QLatin1String("txt")) {
        // The formatted file of the same page may be arriving meanwhile:
        // only the plain text is touched here.
        static_cast<TPageDownload*>(userData)->PlainText = DecodePageText(stream->readAll());
        static_cast<TPageDownload*>(userData)->HasPlainText = true;
    }
}
