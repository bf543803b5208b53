#include "ui/foundation/EmojiDialog.h"

#include "ui/foundation/CanvasDrawing.h"

#include <QCoreApplication>
#include <QFont>
#include <QPainter>
#include <QPointer>
#include <QRect>
#include <QStringList>

namespace {

const QStringList& EmojiDialogSet() {
    static const QStringList Set = [] {
        const char32_t Codes[] = {
            0x1F600, 0x1F603, 0x1F604, 0x1F601, 0x1F606, 0x1F605, 0x1F602, 0x1F642, 0x1F609, 0x1F60A,
            0x1F607, 0x1F60D, 0x1F618, 0x1F60B, 0x1F61B, 0x1F914, 0x1F610, 0x1F611, 0x1F644, 0x1F60F,
            0x1F614, 0x1F622, 0x1F62D, 0x1F621, 0x1F631, 0x1F634, 0x1F60E, 0x1F913, 0x1F44D, 0x1F44E,
            0x1F44F, 0x1F64F, 0x1F4AA, 0x2764,  0x1F494, 0x1F389, 0x1F525, 0x2B50,  0x2705,  0x274C,
        };
        QStringList L;
        for (char32_t C : Codes) L << QString::fromUcs4(&C, 1);
        return L;
    }();
    return Set;
}

struct TEmojiDialogState {
    QPointer<QObject> Receiver;
    bool HasReceiver = false;
    std::function<void()> Callback;
    bool Loaded = false;
    bool Started = false;
};

TEmojiDialogState& EmojiDialogState() {
    static TEmojiDialogState S;
    return S;
}

} // namespace

int TEmojiDialog::Count() { return int(EmojiDialogSet().size()); }

QString TEmojiDialog::Emoji(int Index) {
    return Index >= 0 && Index < Count() ? EmojiDialogSet().at(Index) : QString();
}

void TEmojiDialog::DrawEmoji(QPainter& Canvas, const QRect& Rect, int Index) {
    if (Index < 0 || Index >= Count() || Rect.isEmpty()) return;
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing);
    Canvas.setRenderHint(QPainter::TextAntialiasing);
    QFont F = Canvas.font();
    F.setPixelSize(qMax(1, Rect.height() * 3 / 4));
    Canvas.setFont(F);
    DrawTextColorFont(Canvas, Rect, Rect, Emoji(Index));
    Canvas.restore();
}

void TEmojiDialog::SetOnLoaded(QObject* Receiver, std::function<void()> Callback) {
    TEmojiDialogState& S = EmojiDialogState();
    S.Receiver = Receiver;
    S.HasReceiver = Receiver != nullptr;
    S.Callback = std::move(Callback);
}

void TEmojiDialog::LoadEmoji() {
    TEmojiDialogState& S = EmojiDialogState();
    if (!S.Started) {
        S.Started = true;
        (void)EmojiDialogSet();
    }
    // The callback runs after the caller's own work, as a thread's answer would.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            TEmojiDialogState& St = EmojiDialogState();
            St.Loaded = true;
            if (St.HasReceiver && !St.Receiver) return;
            if (St.Callback) St.Callback();
        },
        Qt::QueuedConnection);
}

bool TEmojiDialog::Loaded() { return EmojiDialogState().Loaded; }
