#pragma once
// Lays out and paints the inline objects of a rich-text document: pictures
// and hotspots at their shown size with spacing and border, checkpoints with
// no width. Registered on each TRVDocument's layout, owned by the document.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QTextObjectInterface>

#include <functional>

class TRVObjectHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit TRVObjectHandler(QObject* Parent) : QObject(Parent) {}
    QSizeF intrinsicSize(QTextDocument* Doc, int PosInDocument, const QTextFormat& Format) override;
    void drawObject(QPainter* Painter, const QRectF& Rect, QTextDocument* Doc, int PosInDocument,
                    const QTextFormat& Format) override;
    // The image of a hotspot's image index (the editor installs the check
    // boxes' list); without one hotspots draw an empty frame.
    std::function<QImage(int ImageIndex)> HotspotImage;

private:
    QImage Decoded(const QByteArray& Data);
    QHash<QByteArray, QImage> FCache;
};
