/*
 * Measures and paints inline objects from the picture blob kept in their text format. The layout
 * first asks for a size and later hands back a rectangle to paint in. Both steps read the same
 * blob and work out the same scale, so the spacing and border added while measuring are what
 * painting takes off again. Decoded images go through one cache keyed by a hash of their bytes.
 */
#include "core/platform/richtext/RVObjectHandler.h"

#include "core/platform/richtext/RVDocument.h"
#include "core/platform/richtext/RVSerialize_p.h"

#include <QCryptographicHash>
#include <QPainter>
#include <QTextDocument>

QImage TRVObjectHandler::Decoded(const QByteArray& Data) {
    const QByteArray Key = QCryptographicHash::hash(Data, QCryptographicHash::Md5);
    auto It = FCache.find(Key);
    if (It != FCache.end()) return *It;
    QImage Img;
    Img.loadFromData(Data);
    // The cache is emptied whole once it holds 257 images. Failed decodes are kept too, as null
    // images, so bad data is not decoded again at each paint.
    if (FCache.size() > 256) FCache.clear();
    FCache.insert(Key, Img);
    return Img;
}

QSizeF TRVObjectHandler::intrinsicSize(QTextDocument* Doc, int, const QTextFormat& Format) {
    if (Format.objectType() == rvotCheckpoint) return QSizeF(0, 0);
    const TRVPictureInfo P = RVPictureFromBlob(Format.property(rvpPicture).toByteArray());
    QSizeF S(P.Width, P.Height);
    // One missing side drops both: a stored 200 by 0 takes the image's own size.
    if (S.width() <= 0 || S.height() <= 0) {
        QImage Img = Format.intProperty(rvpItemKind) == rvikHotspot && HotspotImage ? HotspotImage(P.ImageIndex)
                                                                                   : Decoded(P.Data);
        S = Img.isNull() ? QSizeF(12, 12) : QSizeF(Img.size());
    }
    // Sizes are pixels at 96 dpi: the layout's device decides the zoom.
    qreal Scale = 1.0;
    if (Doc && Doc->documentLayout() && Doc->documentLayout()->paintDevice())
        Scale = Doc->documentLayout()->paintDevice()->logicalDpiY() / 96.0;
    const qreal Extra = 2.0 * (P.SpacingH + P.BorderWidth);
    // Width 100 with spacing 2 and border 1 gives 106 at 96 dpi and 212 at 192 dpi.
    return QSizeF((S.width() + Extra) * Scale, (S.height() + 2.0 * (P.SpacingV + P.BorderWidth)) * Scale);
}

void TRVObjectHandler::drawObject(QPainter* Painter, const QRectF& Rect, QTextDocument* Doc, int,
                                  const QTextFormat& Format) {
    if (Format.objectType() == rvotCheckpoint) return;
    const TRVPictureInfo P = RVPictureFromBlob(Format.property(rvpPicture).toByteArray());
    qreal Scale = 1.0;
    if (Doc && Doc->documentLayout() && Doc->documentLayout()->paintDevice())
        Scale = Doc->documentLayout()->paintDevice()->logicalDpiY() / 96.0;
    const QRectF Inner = Rect.adjusted((P.SpacingH + P.BorderWidth) * Scale, (P.SpacingV + P.BorderWidth) * Scale,
                                       -(P.SpacingH + P.BorderWidth) * Scale, -(P.SpacingV + P.BorderWidth) * Scale);
    const QImage Img = Format.intProperty(rvpItemKind) == rvikHotspot && HotspotImage ? HotspotImage(P.ImageIndex)
                                                                                      : Decoded(P.Data);
    if (!Img.isNull()) Painter->drawImage(Inner, Img);
    else Painter->drawRect(Inner);
    if (P.BorderWidth > 0) {
        Painter->setPen(QPen(P.BorderColor.isValid() ? P.BorderColor : Qt::black, P.BorderWidth * Scale));
        Painter->drawRect(Inner);
    }
}
