#include "modules/passwords/FetchIconThread.h"

#include "core/items/NoteIcon.h"
#include "core/settings/ActionLog.h"
#include "core/utils/Picture.h"
#include "core/utils/URLDetection.h"
#include "core/web/WebFunctions.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPainter>

TFetchIconThread::TFetchIconThread(const QString& Text, QObject* Requester, TResultHandler OnResult,
                                   bool CreateSuspended, QSize MaxSize)
    : FText(Text), FRequester(Requester), FOnResult(std::move(OnResult)), FMaxSize(MaxSize) {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    if (!CreateSuspended) start();
}

TFetchIconThread::~TFetchIconThread() {
    // Deleted by its own finished signal: the run is over.
    wait();
}

void TFetchIconThread::Detach() {
    FOnResult = nullptr;
    FRequester = nullptr;
    requestInterruption();
}

QImage TFetchIconThread::PrepareIcon(const QByteArray& Data, QSize MaxSize) {
    if (Data.isEmpty()) return {};
    QImage image;
    try {
        image = LoadPictureFromStream(Data);
    } catch (const std::exception&) {
        return {};
    }
    if (image.isNull()) return {};
    const QByteArray format(PictureFormatOf(Data));
    if (format == "PNG" || format == "ICO") {
        // PNG as it is; an icon keeps the transparency it has.
        image = image.convertToFormat(QImage::Format_ARGB32);
    } else {
        // Pictures without alpha: drawn on fuchsia, which becomes transparent.
        QImage keyed(image.size(), QImage::Format_ARGB32);
        if (keyed.isNull()) return {};
        keyed.fill(QColor(255, 0, 255));
        {
            QPainter p(&keyed);
            p.drawImage(0, 0, image);
        }
        const QRgb key = qRgb(255, 0, 255);
        for (int y = 0; y < keyed.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
            for (int x = 0; x < keyed.width(); ++x)
                if ((line[x] | 0xFF000000u) == key) line[x] = 0;
        }
        image = keyed;
    }
    if (image.isNull()) return {};
    if (MaxSize.isValid() && (image.width() > MaxSize.width() || image.height() > MaxSize.height()))
        image = image.scaled(MaxSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

void TFetchIconThread::run() {
    QImage pic;
    try {
        const QString url = NormalizeURL(FText.trimmed(), true);
        if (!url.isEmpty()) {
            QByteArray data;
            {
                QBuffer stream(&data);
                stream.open(QIODevice::WriteOnly);
                DownloadSiteIcon(url, stream);
            }
            pic = PrepareIcon(data, FMaxSize);
        }
    } catch (...) {
        // A failed fetch is a result without icon; the address is no secret.
        LogCurrentException();
        pic = QImage();
    }
    Deliver(pic);
}

void TFetchIconThread::Deliver(const QImage& Pic) {
    // The result goes to the user-interface thread; there the handler and
    // the requester are checked again, as the requester may have given up
    // meanwhile. The thread's own deletion is queued after this call.
    QPointer<TFetchIconThread> self(this);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, Pic] {
            if (!self || !self->FOnResult || !self->FRequester) return;
            const TResultHandler handler = self->FOnResult;
            self->FOnResult = nullptr;
            handler(*self, Pic.isNull() ? nullptr : &Pic);
        },
        Qt::QueuedConnection);
}

TNoteIcon* AddSiteIcon(TNoteIconList& Icons, const QImage& Pic) {
    TImageList* notes = MainImageList(TMainImageList::NotesIL);
    if (!notes) return nullptr;
    TPicture picture;
    picture.SetImage(Pic);
    const int added = AddPictureToImageList(*notes, picture, true);
    TNoteIcon* icon = nullptr;
    if (added >= 0) {
        icon = Icons.AddNew();
        icon->ImageListIndex = added;
        icon->SetIconData(picture.FileData());
    } else if (added <= -2) {
        // The same picture is there already: its icon record is reused, or
        // made when the picture has none.
        icon = Icons.FindByImageListIndex(-added - 2);
        if (!icon) {
            icon = Icons.AddNew();
            icon->ImageListIndex = -added - 2;
            icon->SetIconData(picture.FileData());
        }
    }
    if (icon) icon->SetLastUsed(TDateTime(1.0));
    return icon;
}
