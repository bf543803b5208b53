#include "ui/foundation/widgets/Dropper.h"

#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <new>

namespace {

const QString DropperUriList = QStringLiteral("text/uri-list");

bool DropperFlag = false;
QPointer<QDrag> DropperRunningDrag;

QByteArray DropperUriListBytes(const QStringList& Files) {
    // RFC 2483: one URL per line, each line ended by CR LF.
    QByteArray bytes;
    for (const QString& file : Files) bytes += QUrl::fromLocalFile(file).toEncoded() + "\r\n";
    return bytes;
}

} // namespace

bool DropperDragEnabled() { return DropperFlag; }

void SetDropperDragEnabled(bool Value) {
    DropperFlag = Value;
    if (!Value && DropperRunningDrag) QDrag::cancel();
}

THDropDataObject::THDropDataObject(TDropUp OnDropUp) : FOnDropUp(std::move(OnDropUp)) {}

QStringList THDropDataObject::formats() const { return {DropperUriList}; }

bool THDropDataObject::hasFormat(const QString& MimeType) const { return MimeType == DropperUriList; }

void THDropDataObject::Query() const {
    FQueried = true;
    QStringList files;
    try {
        if (FOnDropUp) FOnDropUp(files);
    } catch (...) {
        // Inside the platform's callback: kept for the dropper to raise.
        FError = std::current_exception();
        LogCurrentException();
        files.clear();
    }
    FDropInfo.FFileList << files;
    if (OnQueried) OnQueried();
}

QVariant THDropDataObject::retrieveData(const QString& MimeType, QMetaType Type) const {
    if (MimeType != DropperUriList) return {};
    // The target looking during the drag (button still down) or a drag
    // that may no longer complete sees no files, and nothing is written.
    if (!FQueried && DropperDragEnabled() && !(QGuiApplication::mouseButtons() & Qt::LeftButton)) Query();
    const QStringList files = FQueried ? FDropInfo.FFileList : QStringList();
    if (Type.id() == QMetaType::QByteArray || Type.id() == QMetaType::QString) return DropperUriListBytes(files);
    QVariantList urls;
    for (const QString& file : files) urls << QUrl::fromLocalFile(file);
    return urls;
}

TFileDropSource::TFileDropSource(QDrag* Drag, THDropDataObject* DropData) : QObject(Drag), FDropData(DropData) {
    connect(Drag, &QDrag::actionChanged, this, [this](Qt::DropAction Action) { GiveFeedback(Action); });
    connect(Drag, &QDrag::targetChanged, this, [this](QObject* Target) {
        if (!Target) FAccept = false;
    });
}

TDropper::TDropper(QObject* Owner) : QObject(Owner) {}

Qt::DropAction TDropper::ExecDrag(QDrag& Drag) { return Drag.exec(Qt::CopyAction, Qt::CopyAction); }

void TDropper::StartDrag(QWidget* Source) {
    QWidget* window = Source ? Source->window() : nullptr;
    if (!window || !window->windowHandle()) throw EVexaError(DragDropErrorText);

    // Qt owns the drag once it ran (the platform may keep it for a late
    // request of the target); it goes by deleteLater below.
    auto* drag = new QDrag(Source);
    auto* data = new THDropDataObject(OnDropUp);
    QPointer<THDropDataObject> dataGuard = data;
    drag->setMimeData(data);
    auto* source = new TFileDropSource(drag, data);
    source->FOnDragQuery = OnDropUp;
    SetDropperDragEnabled(Enabled);
    FIsDropping = true;
    DropperRunningDrag = drag;

    Qt::DropAction result = Qt::IgnoreAction;
    std::exception_ptr failure;
    try {
        result = ExecDrag(*drag);
        // On X11 the target asks for the files after the drop has ended the
        // drag: wait for that request (or for the target to give up).
        if (result == Qt::CopyAction && dataGuard && !dataGuard->Queried() && DropperDragEnabled()) {
            QEventLoop loop;
            dataGuard->OnQueried = [&loop] { QTimer::singleShot(0, &loop, &QEventLoop::quit); };
            QObject::connect(dataGuard.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
            QTimer::singleShot(DropRequestTimeoutMs, &loop, &QEventLoop::quit);
            loop.exec();
            if (dataGuard) dataGuard->OnQueried = {};
        }
    } catch (const std::bad_alloc&) {
        failure = std::make_exception_ptr(EVexaError(DragDropOutOfMemoryText));
    } catch (...) {
        failure = std::current_exception();
    }
    std::exception_ptr dropUpError = dataGuard ? dataGuard->Error() : nullptr;
    DropperRunningDrag = nullptr;
    drag->deleteLater();
    FIsDropping = false;
    if (OnEndDrag) OnEndDrag();
    if (failure) std::rethrow_exception(failure);
    if (dropUpError) std::rethrow_exception(dropUpError);
}

namespace {

// Watches the input after a press until the user either drags or does
// something else; the window holds the mouse meanwhile.
class TDragStartWatch : public QObject {
public:
    TDragStartWatch(QWidget* Window, QPoint Point) : FWindow(Window), FPoint(Point) {
        FIdle.setSingleShot(true);
        FIdle.setTimerType(Qt::PreciseTimer);
        FIdle.setInterval(500);
        connect(&FIdle, &QTimer::timeout, this, [this] { Finish(true); });
    }

    bool Run() {
        const int distance = QApplication::startDragDistance();
        FDragRect = QRect(FPoint - QPoint(distance, distance), FPoint + QPoint(distance, distance));
        FClock.start();
        FWindow->grabMouse();
        qApp->installEventFilter(this);
        FIdle.start();
        FLoop.exec();
        qApp->removeEventFilter(this);
        if (FWindow && QWidget::mouseGrabber() == FWindow) FWindow->releaseMouse();
        return FResult;
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (FDone) return false;
        if (!FWindow || QWidget::mouseGrabber() != FWindow) {
            // The capture went elsewhere: the answer so far.
            Finish(FResult);
            return false;
        }
        switch (Event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // Left for the window to handle: a click, not a drag.
            Finish(false);
            return false;
        case QEvent::Quit:
            Finish(false);
            return false;
        case QEvent::ApplicationDeactivate:
            Finish(false);
            return false;
        case QEvent::KeyPress:
            FIdle.start();
            if (static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
                Finish(false);
                return true;
            }
            return false;
        case QEvent::MouseMove: {
            // The window and the widget both see a move; one is enough.
            if (!Watched->isWidgetType()) return false;
            FIdle.start();
            const QPoint global = static_cast<QMouseEvent*>(Event)->globalPosition().toPoint();
            if (!FDragRect.contains(global) && FClock.elapsed() >= 200) Finish(true);
            return false;
        }
        default:
            return false;
        }
    }

private:
    void Finish(bool Result) {
        if (FDone) return;
        FDone = true;
        FResult = Result;
        FIdle.stop();
        FLoop.quit();
    }

    QPointer<QWidget> FWindow;
    QPoint FPoint;
    QRect FDragRect;
    QElapsedTimer FClock;
    QTimer FIdle;
    QEventLoop FLoop;
    bool FDone = false;
    bool FResult = false;
};

} // namespace

bool DetectDragStart(QWidget* Window, QPoint ScreenPoint) {
    if (!Window) return false;
    // A client point passed for a screen point is taken as what it is.
    const QRect windowRect(Window->mapToGlobal(QPoint(0, 0)), Window->size());
    if (!windowRect.contains(ScreenPoint) && Window->rect().contains(ScreenPoint))
        ScreenPoint = Window->mapToGlobal(ScreenPoint);
    if (!(QGuiApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton))) return false;
    TDragStartWatch watch(Window, ScreenPoint);
    return watch.Run();
}

bool DetectDragStart(QWidget* Window) { return DetectDragStart(Window, QCursor::pos()); }
