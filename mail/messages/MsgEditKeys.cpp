// The composer's keys, its menu bar shown for a moment, the mouse wheel
// acting on what lies under the pointer, resizing, a language change, the
// enabling of the format toolbar's overflow menus and the small conversions
// the plain-text editor's drag events use.
#include "mail/messages/MsgEditFrm.h"

#include "core/settings/ActionLog.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "mail/messages/MessageToolbar.h"
#include "mail/messages/WebBrowser.h"
#include "modules/frames/AttachmFrame2.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

quint16 TMessageEditForm::ShiftToKeyState(Qt::KeyboardModifiers Shift, Qt::MouseButtons Buttons) {
    quint16 State = 0;
    if (Shift & Qt::ShiftModifier) State |= 4;
    if (Buttons & Qt::LeftButton) State |= 1;
    if (Buttons & Qt::RightButton) State |= 2;
    if (Buttons & Qt::MiddleButton) State |= 16;
    return State;
}

int TMessageEditForm::DropEffectToEditor(int Effect) {
    return Effect == 4 ? 3 : Effect;
}

int TMessageEditForm::DropActionToEffect(Qt::DropActions Actions) {
    int Effect = 0;
    if (Actions & Qt::CopyAction) Effect |= 1;
    if (Actions & Qt::MoveAction) Effect |= 2;
    if (Actions & Qt::LinkAction) Effect |= 4;
    return Effect;
}


namespace {

// The window previews the keys and the wheel of all its controls.
class TComposerInput : public QObject {
public:
    explicit TComposerInput(TMessageEditForm* Form) : QObject(Form), FForm(Form) {}
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        const QEvent::Type T = Event->type();
        if (T != QEvent::KeyPress && T != QEvent::Wheel) return false;
        auto* W = qobject_cast<QWidget*>(Watched);
        if (!W || W->window() != FForm) return false;
        try {
            if (T == QEvent::Wheel) return FForm->FormMouseWheel(W, static_cast<QWheelEvent*>(Event));
            auto* Key = static_cast<QKeyEvent*>(Event);
            return FForm->FormKeyDown(W, Key) || FForm->DialogKey(W, Key);
        } catch (...) {
            LogCurrentException();
            return false;
        }
    }

private:
    TMessageEditForm* FForm;
};

bool Within(const QWidget* W, const QWidget* Area) {
    return W && Area && (W == Area || Area->isAncestorOf(W));
}

} // namespace

QWidget*& TMessageEditForm::WheelForwardTarget() {
    // Set only while the event is being sent, so it never outlives it.
    static QWidget* Target = nullptr;
    return Target;
}

void TMessageEditForm::CreateKeyHandling() {
    CreateHeaderFieldCommands();
    qApp->installEventFilter(new TComposerInput(this));
    MenuHideTimer = new QTimer(this);
    MenuHideTimer->setObjectName(QStringLiteral("MenuHideTimer"));
    MenuHideTimer->setInterval(400);
    connect(MenuHideTimer, &QTimer::timeout, this, [this] { MenuHideTimerTimer(); });
}

bool TMessageEditForm::FormKeyDown(QWidget* Receiver, QKeyEvent* Event) {
    const Qt::KeyboardModifiers Mods = Event->modifiers() & ~Qt::KeypadModifier;
    const int Key = Event->key();
    bool Handled = false;
    // The zoom reset: Ctrl and Shift (others allowed) with the digit 0,
    // whatever character Shift makes of it.
    if ((Mods & Qt::ControlModifier) && (Mods & Qt::ShiftModifier) &&
        (Key == Qt::Key_0 || Key == Qt::Key_ParenRight || Event->nativeVirtualKey() == 0x30)) {
        TextMemScaleReset();
        Handled = true;
    }
    // Zoom in and out with Ctrl alone.
    if (Mods == Qt::ControlModifier) {
        if (Key == Qt::Key_Plus || Key == Qt::Key_Equal) {
            TextMemScaleUp();
            Handled = true;
        } else if (Key == Qt::Key_Minus) {
            TextMemScaleDown();
            Handled = true;
        }
    }
    // Shift+Tab in the body goes to the subject.
    if (Key == Qt::Key_Backtab || (Key == Qt::Key_Tab && (Mods & Qt::ShiftModifier))) {
        if (Within(Receiver, TextEd) || (FHTMLEd && Within(Receiver, FHTMLEd))) {
            SubjectCB->setFocus(Qt::BacktabFocusReason);
            Handled = true;
        }
    }
    // The keyboard-menu key hides a menu bar shown only for the moment.
    if (Key == Qt::Key_F10 && Mods == Qt::NoModifier && KeyMenuCommand()) Handled = true;
    // Alt shows the hidden menu bar for a moment.
    if (Key == Qt::Key_Alt && !Settings::MsgEdit::ShowMenuBar.Get() && TopPan) {
        if (!TopPan->isVisible()) {
            TopPan->setVisible(true);
            // The keyboard menu: the first menu highlighted.
            if (!TopPan->actions().isEmpty()) TopPan->setActiveAction(TopPan->actions().first());
        }
        MenuHideTimer->start();
    }
    return Handled;
}

bool TMessageEditForm::DialogKey(QWidget* Receiver, QKeyEvent* Event) {
    if (Event->key() != Qt::Key_Tab || (Event->modifiers() & Qt::ShiftModifier)) return false;
    if (!Within(Receiver, SubjectCB)) return false;
    if (FTextMode) TextEd->setFocus(Qt::TabFocusReason);
    else if (TWebBrowser* Ed = GetHTMLEd()) Ed->setFocus(Qt::TabFocusReason);
    else return false;
    return true;
}

bool TMessageEditForm::KeyMenuCommand() {
    if (Settings::MsgEdit::ShowMenuBar.Get() || !TopPan || !TopPan->isVisible()) return false;
    TopPan->setVisible(false);
    return true;
}

void TMessageEditForm::MenuHideTimerTimer() {
    // A menu open or highlighted keeps the bar.
    if (TopPan->activeAction()) return;
    MenuHideTimer->stop();
    if (!Settings::MsgEdit::ShowMenuBar.Get()) TopPan->setVisible(false);
}

bool TMessageEditForm::FormMouseWheel(QWidget* Receiver, QWheelEvent* Event) {
    QWidget*& Guard = WheelForwardTarget();
    const QPoint Global = Event->globalPosition().toPoint();
    QWidget* Target = QApplication::widgetAt(Global);
    if (!Target || Target->window() != this) Target = childAt(mapFromGlobal(Global));
    if (!Target) return false;
    // An editor's inner parts stand for the editor.
    for (QWidget* W = Target; W && W != this; W = W->parentWidget())
        if (W->objectName() == QLatin1String("TextEd") || W->objectName() == QLatin1String("HTMLEd")) {
            Target = W;
            break;
        }
    // A control that takes the focus gets the wheel while it has not got
    // it, once: while the wheel is forwarded to it, what it passes back
    // stays where it is.
    const bool Windowed = Target->focusPolicy() != Qt::NoFocus;
    if (Windowed) {
        if (Within(Receiver, Target)) return false;
        if (!Target->hasFocus() && !Target->isAncestorOf(QApplication::focusWidget()) && Target != Guard) {
            QWheelEvent Copy(Target->mapFromGlobal(Event->globalPosition()), Event->globalPosition(),
                             Event->pixelDelta(), Event->angleDelta(), Event->buttons(), Event->modifiers(),
                             Event->phase(), Event->inverted(), Event->source());
            QWidget* Previous = Guard;
            Guard = Target;
            // A scrolling control takes the wheel through its viewport.
            auto* Area = qobject_cast<QAbstractScrollArea*>(Target);
            QCoreApplication::sendEvent(Area ? Area->viewport() : Target, &Copy);
            Guard = Previous;
            return true;
        }
    }
    // Otherwise the nearest scroll box moves by 16 pixels.
    for (QWidget* W = Target; W; W = W->parentWidget()) {
        auto* Box = qobject_cast<QScrollArea*>(W);
        if (!Box) continue;
        QScrollBar* Bar = Box->verticalScrollBar();
        const int Before = Bar->value();
        Bar->setValue(Before + (Event->angleDelta().y() > 0 ? -16 : 16));
        return Bar->value() != Before;
    }
    return false;
}

void TMessageEditForm::FormResize() {
    if (width() == FFormWidth) return;
    FFormWidth = width();
    FitToolbarTexts();
    UpdateTagsStrip();
}

void TMessageEditForm::LanguageChanged() {
    TAppWindowForm::LanguageChanged();
    if (!PriorityCB) return;
    // The five priorities, highest first, as the list text names them.
    const int Current = PriorityCB->currentIndex();
    const QStringList Names = GetLangStrItems(865);
    const int Items[] = {0, 1, 3, 5, 6};
    for (int I = 0; I < 5 && I < PriorityCB->count(); ++I) PriorityCB->setItemText(I, Names.value(Items[I]));
    PriorityCB->setCurrentIndex(Current < 0 ? 2 : Current);
    // The Send button as wide as its caption.
    if (SendBtn) {
        const int Icon = SendBtn->iconSize().width();
        SendBtn->setMinimumWidth(SendBtn->fontMetrics().horizontalAdvance(SendBtn->text()) + ScaleByDPI(48) + Icon);
    }
}
