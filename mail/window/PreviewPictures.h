#pragma once
// The legacy browser's and the text view's picture handling shared by the
// mail preview and the reader window: the picture under a point, its own
// and shown size, the fitting to the view, the two zoom cursors, and the
// click that shows a fitted picture at its own size and fits it again.
// User-interface thread only.

#include <QCursor>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QTextCharFormat>
#include <QTextFormat>
#include <functional>
#include <vector>

class QByteArray;
class QTextDocument;
class QTextEdit;
class TAttachmentList;
class TMailBrowser;
class QWheelEvent;

// A picture a click showed at its own size: the size ("width=height") it
// had before, by its position in the document. Positions belong to one
// document: the list is cleared with every display.
struct TPreviewImageSize {
    QString Size;
    int Index = 0;
};
using TPreviewImageSizes = std::vector<TPreviewImageSize>;

namespace MailPictures {

// Picture state kept on the image format itself: "max-width:100%" of the
// legacy browser, and the text view's "100%" (fit to the view) or "XXX%"
// (full size). The attachment id of a text-view picture rides in
// UserProperty (AppendTextPictures).
inline constexpr int PictureFitProperty = QTextFormat::UserProperty + 10;
inline constexpr int PictureOwnWidthProperty = QTextFormat::UserProperty + 11;
inline constexpr int PictureOwnHeightProperty = QTextFormat::UserProperty + 12;
inline constexpr int PictureStateProperty = QTextFormat::UserProperty + 13;
extern const QString PictureFitted;
extern const QString PictureFull;

struct TPictureHit {
    int Position = -1;
    QTextImageFormat Format;
    bool Found() const { return Position >= 0; }
};

QPointF DocumentPoint(const QTextEdit* View, const QPoint& Pos);
QTextCharFormat FormatAt(QTextDocument* Document, int Position);
// The picture under a viewport point.
TPictureHit PictureAt(const QTextEdit* View, const QPoint& Pos);
// The picture's own size, from the image the document loaded (empty when
// it has none).
QSize NaturalSize(QTextDocument* Document, const QTextImageFormat& Format);
int ShownWidth(const QTextImageFormat& Format, const QSize& Natural);
void SetFormatAt(QTextDocument* Document, int Position, const QTextImageFormat& Format);
bool InTable(QTextDocument* Document, int Position);
// Every picture of a document with its position.
std::vector<std::pair<int, QTextImageFormat>> DocumentPictures(QTextDocument* Document);
template <typename F> void ForEachPicture(QTextDocument* Document, F&& Visit) {
    for (auto& [position, format] : DocumentPictures(Document)) Visit(position, format);
}
// The room of a view's viewport for a picture.
int PictureRoom(const QTextEdit* View, int Less);
// The legacy browser's fit: at most the view's width, the own width kept
// when it is smaller; the height follows the picture's proportions.
void FitPicture(QTextDocument* Document, int Position, const QTextImageFormat& Format, int Room);
// The two zoom cursors of the views: a magnifier with a plus or a minus,
// drawn once.
QCursor ZoomCursor(bool In);
// Kind 4 the zoom-in cursor, 5 the zoom-out cursor, else Plain.
void SetViewCursor(QTextEdit* View, int Kind, Qt::CursorShape Plain);

} // namespace MailPictures

// The legacy browser's cursor kind over a viewport point: 4 (zoom in) over
// a fitted picture shown narrower than its own width, 5 (zoom out) over one
// wider than the view (or one a click showed at its own size), 0 elsewhere
// and near the view's edges. Attachments are the message's (null: none).
int HTMLPictureCursor(const QTextEdit* View, const QPoint& Pos, TAttachmentList* Attachments,
                      const TPreviewImageSizes& Sizes);
// A left press with cursor kind 4 or 5 at a viewport point of the legacy
// browser: a fitted picture is shown at its own size (its fitted size
// noted in Sizes), one at its own size is fitted again, unless it lies in
// a table. True when a picture was zoomed.
bool HTMLPictureToggle(QTextEdit* View, const QPoint& Pos, int Cursor, TPreviewImageSizes& Sizes);
// The legacy restore of a blocked picture: every blocked picture of the
// view, or those of that source (any letter case, Source not null), get
// their address back and may load.
void RestoreBlockedPictures(TMailBrowser& View, const QString& Source);
// Puts the picture in Data on the clipboard; data that is no picture leaves
// the clipboard as it was (false).
bool CopyPictureToClipboard(const QByteArray& Data);

// A body view's viewport events handed to its window: mouse moves, presses
// (true: the press was used and goes no further), releases and wheel turns
// (true: handled). Empty handlers are skipped; exceptions are logged.
struct TBodyViewHandlers {
    std::function<void(const QPoint& Pos)> Move;
    std::function<bool(Qt::MouseButton Button, const QPoint& Pos)> Press;
    std::function<void()> Release;
    std::function<bool(QWheelEvent* Event)> Wheel;
};
void InstallBodyViewEvents(QTextEdit* View, TBodyViewHandlers Handlers);
