/*
 * Turns picture bytes into data URLs and back, keeping no state between calls. Both directions
 * pass through PictureExtension, which decodes the whole picture rather than relying on the
 * detected format alone. When it returns nothing, export tries to re-encode as PNG, while import
 * refuses the source.
 */
#include "sync/davsync/ImageExportImport.h"

#include "core/utils/Picture.h"
#include "sync/davsync/WebDAVEvents.h"

#include <QBuffer>
#include <QImage>

QString TImageExportImport::PictureExtension(const QByteArray& Data) {
    if (Data.isEmpty()) return QString();
    const QByteArray format = QByteArray(PictureFormatOf(Data)).toLower();
    if (QImage::fromData(Data, format.constData()).isNull()) return QString();
    return QString::fromLatin1(format);
}

QString TImageExportImport::OnSaveImage2(const QByteArray& Data, const TRVItemData&) {
    QString ext = PictureExtension(Data);
    QByteArray bytes = Data;
    if (ext.isEmpty()) {
        // Whatever Qt can read still travels, as PNG.
        const QImage image = QImage::fromData(Data);
        if (image.isNull()) return QString();
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        bytes = buffer.data();
        ext = QStringLiteral("png");
    }
    const QByteArray base64 = bytes.toBase64();
    QString wrapped;
    // Each break adds two characters per 76, or one per 38: 7600 characters need 99 breaks, 198
    // characters, within the 202 extra reserved.
    wrapped.reserve(base64.size() + base64.size() / 38 + 2);
    for (qsizetype at = 0; at < base64.size(); at += 76) {
        if (at > 0) wrapped += QStringLiteral("\r\n");
        wrapped += QString::fromLatin1(base64.mid(at, 76));
    }
    return QStringLiteral("data:image/") + ext + QStringLiteral(";base64,") + wrapped;
}

bool TImageExportImport::ImageRequired(const QString& Src, QByteArray& Data) {
    if (!Src.startsWith(QLatin1String("data:image/"), Qt::CaseInsensitive)) return false;
    const qsizetype at = Src.indexOf(QLatin1String(";base64,"));
    if (at < 0) return false;
    // Base64 takes four characters for three bytes.
    if ((Src.size() - at) / 4 * 3 > CloudPictureLimit) return false;
    // The 8 skips ";base64,"; fromBase64 ignores characters outside its alphabet, so the line
    // breaks added on export drop out here.
    const QByteArray decoded = QByteArray::fromBase64(Src.mid(at + 8).toLatin1());
    if (decoded.isEmpty() || decoded.size() > CloudPictureLimit || PictureExtension(decoded).isEmpty()) return false;
    // Assigned only after the checks pass, so a refused source leaves the caller's Data unchanged.
    Data = decoded;
    return true;
}
