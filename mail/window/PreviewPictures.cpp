/*
 * Finds the picture under the mouse in a text view, decides whether a click would enlarge or
 * shrink it, and carries that out by rewriting the picture's character format. HTMLPictureCursor
 * gives the answer as a cursor number, which HTMLPictureToggle takes back to do the zoom; both
 * find the picture through PictureAt. The list of sizes passed to both remembers the size a
 * picture had before it was enlarged, keyed by its position in the document, so entries hold only
 * while the text before a picture stays the same. The rest restores blocked pictures, copies a
 * picture to the clipboard and routes viewport events to handlers.
 */
#include "mail/window/PreviewPictures.h"

#include "core/items/Attachment.h"
#include "core/settings/ActionLog.h"
#include "core/utils/DesktopServices.h"
#include "mail/window/MailBrowser.h"
#include "mail/window/MailHTML.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QTextLayout>
#include <QMouseEvent>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace MailPictures {


const QString PictureFitted = QStringLiteral("100%");
const QString PictureFull = QStringLiteral("XXX%");

// Turns viewport into document coordinates by adding the scroll offsets: with the view scrolled
// down 300, the point (10, 20) becomes (10, 320).
QPointF DocumentPoint(const QTextEdit* View, const QPoint& Pos) {
    return QPointF(Pos) + QPointF(View->horizontalScrollBar()->value(), View->verticalScrollBar()->value());
}

QTextCharFormat FormatAt(QTextDocument* Document, int Position) {
    QTextCursor c(Document);
    c.setPosition(Position);
    // At the end of the document the cursor cannot move on, and the default format returned then
    // is no image format, so callers need no range check of their own.
    c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    // The format of the character before the cursor: the one at Position.
    return c.position() > Position ? c.charFormat() : QTextCharFormat();
}

// The picture under a viewport point: the character next to the point's
// cursor position whose box holds the point.
TPictureHit PictureAt(const QTextEdit* View, const QPoint& Pos) {
    TPictureHit hit;
    QTextDocument* document = View->document();
    if (!document || !document->documentLayout()) return hit;
    const QPointF at = DocumentPoint(View, Pos);
    const int near = document->documentLayout()->hitTest(at, Qt::FuzzyHit);
    // The hit test gives the nearest gap between characters, not the character itself. For a
    // picture at position 7, a point in its left half gives 7 and one in its right half gives 8,
    // so the position before is tried too.
    for (int p : {near, near - 1}) {
        if (p < 0) continue;
        const QTextCharFormat f = FormatAt(document, p);
        if (!f.isImageFormat()) continue;
        const QTextBlock block = document->findBlock(p);
        const QTextLayout* layout = block.layout();
        if (!layout) continue;
        // Layout positions count from the start of the block, hence the subtraction of
        // block.position() here and below.
        const QTextLine line = layout->lineForTextPosition(p - block.position());
        if (!line.isValid()) continue;
        const QRectF box = document->documentLayout()->blockBoundingRect(block);
        const qreal left = box.left() + line.cursorToX(p - block.position());
        const qreal right = box.left() + line.cursorToX(p - block.position() + 1);
        // In right-to-left text the edge after the character lies to the left of the edge before
        // it, so the two are put in order to keep the rectangle valid.
        const QRectF rect(QPointF(std::min(left, right), box.top() + line.y()),
                          QPointF(std::max(left, right), box.top() + line.y() + line.height()));
        // The fuzzy hit test also answers for points beside or below the text, so only this check
        // makes sure the mouse is really over the picture.
        if (!rect.contains(at)) continue;
        hit.Position = p;
        hit.Format = f.toImageFormat();
        return hit;
    }
    return hit;
}

// The picture's own size, from the image the document loaded (empty when
// it has none).
QSize NaturalSize(QTextDocument* Document, const QTextImageFormat& Format) {
    const QVariant v = Document->resource(QTextDocument::ImageResource, QUrl(Format.name()));
    // The resource may be stored as an image, a pixmap or the undecoded bytes, so each form is
    // tried in turn. If none yields a picture, the null image's size counts as empty, which
    // callers test for.
    QImage image = v.value<QImage>();
    if (image.isNull() && v.canConvert<QPixmap>()) image = v.value<QPixmap>().toImage();
    if (image.isNull() && v.typeId() == QMetaType::QByteArray) image = QImage::fromData(v.toByteArray());
    return image.size();
}

// A width set in the format wins; a width of 0 means none was set, and the natural width is shown.
int ShownWidth(const QTextImageFormat& Format, const QSize& Natural) {
    return Format.width() > 0 ? int(std::lround(Format.width())) : Natural.width();
}

// A picture takes up exactly one character, so one character is selected. setCharFormat replaces
// the whole format, so Format must carry every property that is to survive; the text keeps its
// length and other positions stay valid.
void SetFormatAt(QTextDocument* Document, int Position, const QTextImageFormat& Format) {
    QTextCursor c(Document);
    c.setPosition(Position);
    c.setPosition(Position + 1, QTextCursor::KeepAnchor);
    c.setCharFormat(Format);
}

bool InTable(QTextDocument* Document, int Position) {
    QTextCursor c(Document);
    c.setPosition(Position);
    return c.currentTable() != nullptr;
}

// The pictures are gathered into a list of positions and formats first, so a caller can change
// formats while walking it without disturbing the block and fragment iterators.
std::vector<std::pair<int, QTextImageFormat>> DocumentPictures(QTextDocument* Document) {
    std::vector<std::pair<int, QTextImageFormat>> pictures;
    for (QTextBlock block = Document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat()) continue;
            // A fragment of several pictures of one format: each one.
            for (int i = 0; i < fragment.length(); ++i)
                pictures.emplace_back(fragment.position() + i, fragment.charFormat().toImageFormat());
        }
    return pictures;
}

// The room of a view's viewport for a picture.
int PictureRoom(const QTextEdit* View, int Less) {
    // The margin counts on both sides: a viewport of 600 with a margin of 4 and Less 0 leaves 592.
    // A narrow view can give zero or less, which FitPicture refuses.
    return View->viewport()->width() - 2 * int(View->document()->documentMargin()) - Less;
}

// The legacy browser's fit: at most the view's width, the own width kept
// when it is smaller; the height follows the picture's proportions.
void FitPicture(QTextDocument* Document, int Position, const QTextImageFormat& Format, int Room) {
    const QSize natural = NaturalSize(Document, Format);
    if (natural.isEmpty() || Room <= 0) return;
    QTextImageFormat next = Format;
    // The size the document gave the picture, kept for later fits.
    if (!next.hasProperty(PictureOwnWidthProperty)) {
        // Without this, a second fit would take the already reduced width for the document's own,
        // and the picture could not grow back when the view widens. A stored 0 means the document
        // gave no size.
        next.setProperty(PictureOwnWidthProperty, Format.width());
        next.setProperty(PictureOwnHeightProperty, Format.height());
    }
    const double own = next.doubleProperty(PictureOwnWidthProperty);
    const double ownHeight = next.doubleProperty(PictureOwnHeightProperty);
    const double base = own > 0 ? own : natural.width();
    if (base > Room) {
        next.setWidth(Room);
        // A 1200 by 800 picture with no own size in a room of 600 becomes 600 by 400. If the room
        // later grows to 1300, the last branch clears both values and the natural size shows
        // again.
        next.setHeight(std::round(double(Room) * natural.height() / natural.width()));
    } else if (own > 0) {
        next.setWidth(own);
        if (ownHeight > 0) next.setHeight(ownHeight);
        else next.clearProperty(QTextFormat::ImageHeight);
    } else {
        next.clearProperty(QTextFormat::ImageWidth);
        next.clearProperty(QTextFormat::ImageHeight);
    }
    // An unchanged format is not written back, which spares the document a pointless change and
    // new layout.
    if (next != Format) SetFormatAt(Document, Position, next);
}

// The two zoom cursors of the views: a magnifier with a plus or a minus,
// drawn once.
QCursor ZoomCursor(bool In) {
    // Freed with the application object: a cursor's pixmap must not outlive it.
    static QCursor* made[2] = {nullptr, nullptr};
    const int i = In ? 0 : 1;
    if (!made[i]) {
        // The clean-up routine is registered only while neither cursor exists, so making the
        // second one does not register it again.
        if (!made[0] && !made[1])
            qAddPostRoutine([] {
                for (QCursor*& c : made) {
                    delete c;
                    c = nullptr;
                }
            });
        QPixmap pm(24, 24);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The broad white strokes go first and the thinner black ones on top, leaving a light rim
        // that keeps the cursor visible on dark pictures.
        p.setPen(QPen(Qt::white, 4));
        p.drawEllipse(QRectF(2, 2, 14, 14));
        p.drawLine(QPointF(14, 14), QPointF(21, 21));
        p.setPen(QPen(Qt::black, 2));
        p.drawEllipse(QRectF(2, 2, 14, 14));
        p.drawLine(QPointF(14, 14), QPointF(21, 21));
        p.drawLine(QPointF(6, 9), QPointF(12, 9));
        if (In) p.drawLine(QPointF(9, 6), QPointF(9, 12));
        p.end();
        // The hot spot (9, 9) is the centre of the lens, whose circle runs from 2 to 16 in both
        // directions.
        made[i] = new QCursor(pm, 9, 9);
    }
    return *made[i];
}

void SetViewCursor(QTextEdit* View, int Kind, Qt::CursorShape Plain) {
    if (Kind == 4) View->viewport()->setCursor(ZoomCursor(true));
    else if (Kind == 5) View->viewport()->setCursor(ZoomCursor(false));
    else View->viewport()->setCursor(Plain);
}


} // namespace MailPictures

using namespace MailPictures;

// Answers 4 when a click would enlarge the picture, 5 when it would shrink it, and 0 for neither.
// A picture inside a link gets 0, as does one whose image has not loaded.
int HTMLPictureCursor(const QTextEdit* View, const QPoint& Pos, TAttachmentList* Attachments,
                      const TPreviewImageSizes& Sizes) {
    int cursor = 0;
    try {
        QTextDocument* document = View->document();
        const TPictureHit hit = PictureAt(View, Pos);
        if (hit.Found() && !hit.Format.isAnchor()) {
            const QSize natural = NaturalSize(document, hit.Format);
            const int shown = ShownWidth(hit.Format, natural);
            const int room = PictureRoom(View, 0);
            QString source = hit.Format.name();
            if (source.startsWith(QLatin1String("cid:"))) source = source.mid(4);
            // toLongLong gives 0 for a name that is not a number, so ordinary addresses never
            // count as attachments.
            const bool attachment = Attachments && source.toLongLong() != 0 && Attachments->FindItem(source.toLongLong());
            const bool sized = std::any_of(Sizes.begin(), Sizes.end(),
                                           [&](const TPreviewImageSize& S) { return S.Index == hit.Position; });
            if (!natural.isEmpty()) {
                if (!attachment) {
                    // A picture 1200 wide shown at 600 gives 4. Once enlarged in a room of 600 it
                    // gives 5, unless it stands in a table, where only a remembered size offers
                    // the way back.
                    if (natural.width() > shown) cursor = 4;
                    else if (shown > room && !InTable(document, hit.Position)) cursor = 5;
                    else if (sized) cursor = 5;
                } else {
                    // Attachment pictures are enlarged only while their fit mark is set; the
                    // toggle clears that mark when it enlarges one.
                    if (natural.width() > shown && hit.Format.boolProperty(PictureFitProperty)) cursor = 4;
                    else if (shown > room) cursor = 5;
                }
            }
        }
    } catch (...) {
        LogCurrentException();
    }
    // Near the view's edges the default cursor comes back: the scroll bars
    // and the border stay usable.
    const int edge = ScaleByDPI(10);
    if (cursor && !View->viewport()->rect().adjusted(edge, edge, -edge, -edge).contains(Pos)) cursor = 0;
    return cursor;
}

// Looks the picture up again at Pos, so Cursor should be the answer given for the same point. True
// means a picture was found there, even if its size did not change.
bool HTMLPictureToggle(QTextEdit* View, const QPoint& Pos, int Cursor, TPreviewImageSizes& Sizes) {
    if (Cursor != 4 && Cursor != 5) return false;
    bool zoomed = false;
    try {
        QTextDocument* document = View->document();
        const TPictureHit hit = PictureAt(View, Pos);
        if (hit.Found()) {
            const QSize natural = NaturalSize(document, hit.Format);
            QTextImageFormat f = hit.Format;
            const auto atHit = [&](const TPreviewImageSize& S) { return S.Index == hit.Position; };
            if (Cursor == 4) {
                const int width = f.width() > 0 ? int(std::lround(f.width())) : natural.width();
                const int height = f.height() > 0 ? int(std::lround(f.height())) : natural.height();
                if (width > 0 && height > 0 && (width != natural.width() || height != natural.height())) {
                    // An older entry for this position is dropped first, so the picture has at
                    // most one remembered size. A shown size of 600 by 400 is kept as "600=400"
                    // and split at the equals sign when shrinking.
                    std::erase_if(Sizes, atHit);
                    Sizes.push_back({QStringLiteral("%1=%2").arg(width).arg(height), hit.Position});
                }
                // Style, width and height go: the picture at its own size.
                for (int p : {int(QTextFormat::ImageWidth), int(QTextFormat::ImageHeight), PictureOwnWidthProperty,
                              PictureOwnHeightProperty})
                    f.clearProperty(p);
                // The fit mark is stored as false, not removed, so the format records that the
                // picture was enlarged on purpose.
                f.setProperty(PictureFitProperty, false);
                SetFormatAt(document, hit.Position, f);
            } else {
                const auto entry = std::find_if(Sizes.begin(), Sizes.end(), atHit);
                if (entry != Sizes.end()) {
                    const QStringList wh = entry->Size.split(u'=');
                    f.setProperty(PictureOwnWidthProperty, double(wh.value(0).toInt()));
                    f.setProperty(PictureOwnHeightProperty, double(wh.value(1).toInt()));
                    f.setWidth(wh.value(0).toInt());
                    f.setHeight(wh.value(1).toInt());
                    Sizes.erase(entry);
                }
                if (!InTable(document, hit.Position)) {
                    f.setProperty(PictureFitProperty, true);
                    // Zeros tell FitPicture that there is no own size. Were they missing, it would
                    // take the width the picture has now as the document's own.
                    if (!f.hasProperty(PictureOwnWidthProperty)) {
                        f.setProperty(PictureOwnWidthProperty, 0.0);
                        f.setProperty(PictureOwnHeightProperty, 0.0);
                    }
                    // This write must come before the fit: FitPicture writes only what differs
                    // from f, so when the size already suits, the new mark and own sizes would
                    // otherwise be lost.
                    SetFormatAt(document, hit.Position, f);
                    FitPicture(document, hit.Position, f, PictureRoom(View, 0));
                } else {
                    // In a table the remembered size is simply put back, with no fitting to the
                    // view's width.
                    SetFormatAt(document, hit.Position, f);
                }
            }
            zoomed = true;
        }
    } catch (...) {
        LogCurrentException();
    }
    return zoomed;
}

// A null Source restores every blocked picture; otherwise just those whose whole name, prefix
// included, equals it regardless of case.
void RestoreBlockedPictures(TMailBrowser& View, const QString& Source) {
    QTextDocument* document = View.document();
    if (!document) return;
    const QString wanted = Source.toLower();
    ForEachPicture(document, [&](int Position, QTextImageFormat Format) {
        const QString name = Format.name();
        if (!name.toLower().startsWith(DisabledImagePrefix)) return;
        if (!Source.isNull() && name.toLower() != wanted) return;
        // The try block sits inside the loop body, so a failure on one picture is logged and the
        // others still get their turn.
        try {
            const QString address = name.mid(DisabledImagePrefix.size());
            // The address is allowed before it becomes the picture's name, because the document
            // asks for its image under that name.
            View.AllowRemote(address);
            Format.setName(address);
            SetFormatAt(document, Position, Format);
        } catch (...) {
            LogCurrentException();
        }
    });
}

// Data that cannot be decoded leaves the clipboard as it was and returns false.
bool CopyPictureToClipboard(const QByteArray& Data) {
    const QImage image = QImage::fromData(Data);
    if (image.isNull()) return false;
    QApplication::clipboard()->setImage(image);
    return true;
}

namespace {

// Passes the viewport's mouse and wheel events to the handlers, skipping any that are not set.
// Press and Wheel decide by their result whether the event stops here; moves and releases always
// go on to the view.
class TBodyViewEvents : public QObject {
public:
    TBodyViewEvents(QObject* Parent, TBodyViewHandlers Handlers) : QObject(Parent), FHandlers(std::move(Handlers)) {}

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        try {
            switch (Event->type()) {
            case QEvent::MouseMove:
                if (FHandlers.Move) FHandlers.Move(static_cast<QMouseEvent*>(Event)->position().toPoint());
                break;
            case QEvent::MouseButtonPress: {
                auto* mouse = static_cast<QMouseEvent*>(Event);
                return FHandlers.Press && FHandlers.Press(mouse->button(), mouse->position().toPoint());
            }
            case QEvent::MouseButtonRelease:
                if (FHandlers.Release) FHandlers.Release();
                break;
            case QEvent::Wheel:
                return FHandlers.Wheel && FHandlers.Wheel(static_cast<QWheelEvent*>(Event));
            default:
                break;
            }
        } catch (...) {
            // An exception must not travel through Qt's event delivery, so it ends here and the
            // event then goes on to the view as if unhandled.
            LogCurrentException();
        }
        return false;
    }

private:
    TBodyViewHandlers FHandlers;
};

} // namespace

void InstallBodyViewEvents(QTextEdit* View, TBodyViewHandlers Handlers) {
    // Without tracking, Qt sends move events only while a button is held, and the cursor could not
    // follow a hovering mouse.
    View->viewport()->setMouseTracking(true);
    // The view owns the filter and deletes it along with itself. Each call adds another filter, so
    // a second call on the same view would run both sets of handlers.
    View->viewport()->installEventFilter(new TBodyViewEvents(View, std::move(Handlers)));
}
