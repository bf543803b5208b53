/*
 * Shows plain text in a modal window and carries the window's size, position and maximised state
 * from one use to the next. ShowMessageSource keeps the form on the stack, fills it and runs it
 * until it closes. The stored placement is applied on the show event, normal sizes are saved
 * during resizing, and the maximised flag is saved at the end.
 */
#include "mail/messages/MsgSrcFrm.h"

#include "core/settings/SettingsLayout.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/WindowUtils.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>

namespace {
const QString SourcePlacement = QStringLiteral("MsgSrc");
}

TMessageSourceForm::TMessageSourceForm(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("MessageSourceForm"));
    SetTag(this, -6063);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont F(QStringLiteral("Courier"));
    F.setStyleHint(QFont::Monospace);
    F.setFixedPitch(true);
    F.setPixelSize(13);
    Memo1->setFont(F);
    Layout->addWidget(Memo1);
}

TMessageSourceForm::~TMessageSourceForm() {
    FormDestroy();
}

void TMessageSourceForm::FormShow() {
    // The normal rectangle goes first, so that leaving the maximised state later brings the window
    // back to it.
    setGeometry(FitRectToScreen(Settings::Layout::WindowBounds(SourcePlacement)));
    if (Settings::Layout::MsgSrcMaximized.Get()) setWindowState(windowState() | Qt::WindowMaximized);
    LocalizeComponent(this);
}

// ShowMessageSource calls this and the destructor calls it again; FDestroyed makes the second call
// do nothing.
void TMessageSourceForm::FormDestroy() {
    if (FDestroyed) return;
    FDestroyed = true;
    Settings::Layout::MsgSrcMaximized.Set(isMaximized());
}

void TMessageSourceForm::showEvent(QShowEvent* Event) {
    FormShow();
    TParentModalForm::showEvent(Event);
}

void TMessageSourceForm::resizeEvent(QResizeEvent* Event) {
    TParentModalForm::resizeEvent(Event);
    // Only normal sizes are remembered: a maximised window keeps the rectangle
    // it had before, and a size beyond the screen's is no placement.
    if (!isVisible() || isMaximized() || isFullScreen()) return;
    const QScreen* S = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!S) return;
    const QSize Screen = S->size();
    const QSize New = Event->size();
    // A slack of 6 pixels: on a screen 1920 wide, a width of 1926 is still stored and 1927 is not.
    if (New.width() > Screen.width() + 6 || New.height() > Screen.height() + 6) return;
    // Runs on a resize only, so a window that was merely moved keeps its earlier stored position.
    Settings::Layout::SetWindowBounds(SourcePlacement, QRect(geometry().topLeft(), New));
}

void TMessageSourceForm::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape) {
        Event->accept();
        reject();
        return;
    }
    TParentModalForm::keyPressEvent(Event);
}

void ShowMessageSource(QWidget* Owner, const QString& Text) {
    TMessageSourceForm Form(Owner);
    Form.Memo1->setPlainText(Text);
    Form.ShowParentModal();
    Form.FormDestroy();
}
