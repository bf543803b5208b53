/*
 * Shows one application-modal progress window for a running operation, driven through the
 * callbacks that InstallStatusForm registers. Opening creates the form, the change callbacks make
 * it read the shared status object again, and closing deletes it and reactivates the window used
 * before. The text, step and position updates also run pending events, which lets a click on
 * Cancel arrive while the operation is working; the click merely sets a flag in the status.
 */
#include "ui/foundation/StatusForm.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/Localize.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <atomic>
#include <cmath>

namespace {

// Becomes null by itself when the form is destroyed along with its parent window, so the callbacks
// test it before each use.
QPointer<TStatusForm> TheForm;
// Read by StatusWindowVisible from any thread.
std::atomic<bool> FormVisible{false};

// A text whose first "..." ends it promises an operation of unknown length.
bool WantsMarquee(const QString& Text) {
    // "Loading..." qualifies; "Wait... done" does not, nor does "Wait....", where the first three
    // dots are not the end.
    const qsizetype dots = Text.indexOf(QLatin1String("..."));
    return dots >= 0 && dots + 3 == Text.size();
}


// Handlers run inside this call and may even close the form, so callers do it last and touch no
// member afterwards.
void Pump() {
    QCoreApplication::processEvents();
}

void OpenForm(const TStatusPtr& Status, bool CanCancel) {
    if (TheForm) return;
    // Taken before the form is shown, since the form then becomes the active window itself.
    QWidget* previous = QApplication::activeWindow();
    auto* form = new TStatusForm(Status, CanCancel, previous);
    TheForm = form;
    form->show();
    form->Centre();
    FormVisible = true;
    form->raise();
    form->activateWindow();
    Pump();
}

void CloseForm() {
    // The global pointer is cleared first, so a callback arriving while the form hides finds no
    // form. The previous window is copied out before the delete because the form holds it, and
    // guarded because it may be gone by now.
    QPointer<TStatusForm> form = TheForm;
    TheForm.clear();
    FormVisible = false;
    if (!form) return;
    QPointer<QWidget> previous = form->PreviouslyActive();
    form->hide();
    delete form.data();
    if (previous && previous->isVisible()) {
        previous->raise();
        previous->activateWindow();
    }
}

} // namespace

TStatusForm::TStatusForm(const TStatusPtr& Status, bool CanCancel, QWidget* PreviouslyActive)
    : QDialog(PreviouslyActive ? PreviouslyActive->window() : nullptr), FStatus(Status),
      FCanCancel(CanCancel), FPreviouslyActive(PreviouslyActive) {
    setObjectName(QStringLiteral("StatusForm"));
    // Closing must not delete the form: CloseForm owns that step.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowModality(Qt::ApplicationModal);
    Qt::WindowFlags flags =
        Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    if (CanCancel) flags |= Qt::WindowCloseButtonHint;
    setWindowFlags(flags);

    StatusLab = new QLabel(this);
    StatusLab->setObjectName(QStringLiteral("StatusLab"));
    StatusLab->setTextFormat(Qt::PlainText);
    StatusLab->setWordWrap(true);
    StatusLab->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    StatusLab->setGeometry(ScaleByDPI(16), ScaleByDPI(16), ScaleByDPI(233), ScaleByDPI(33));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setGeometry(ScaleByDPI(16), ScaleByDPI(40), ScaleByDPI(225), ScaleByDPI(16));
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    SetTag(CancelBtn, -11);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    LocalizeComponent(this);
    if (CancelBtn->text().isEmpty()) CancelBtn->setText(QApplication::translate("QPlatformTheme", "Cancel"));

    const QString title = Status->Title();
    setWindowTitle(title.isEmpty() ? QGuiApplication::applicationDisplayName() : title);
    const QString text = Status->Text();
    StatusLab->setText(LabelText(text));

    int clientHeight = ScaleByDPI(100);
    const int count = Status->ProgressCount;
    // A text ending in dots wins over any step count, and the range 0 to 0 makes Qt draw a busy
    // bar. Otherwise each step takes 100 units, so 3 steps give 0 to 300. A count of 0 hides the
    // bar at full height; a negative one also makes the window lower.
    if (WantsMarquee(text)) {
        ProgressBar1->setRange(0, 0);
        ProgressBar1->show();
    } else if (count > 0) {
        ProgressBar1->setRange(0, count * 100);
        ProgressBar1->setValue(0);
        ProgressBar1->show();
    } else {
        ProgressBar1->hide();
        if (count < 0) clientHeight = ScaleByDPI(76);
    }
    // The form is not shown yet, so isVisible would be false here even for a bar that is going to
    // appear.
    if (ProgressBar1->isVisibleTo(this)) PlaceBar();
    setFixedSize(ScaleByDPI(257), clientHeight);
    // Anchored to the bottom: the button follows the compact height.
    CancelBtn->setGeometry(ScaleByDPI(88), clientHeight - ScaleByDPI(35), ScaleByDPI(80), ScaleByDPI(26));
    CancelBtn->setVisible(CanCancel);

    Centre();
}

void TStatusForm::Centre() {
    // Centred on the main form, else on the window it covers, else on the screen.
    QWidget* over = qobject_cast<QWidget*>(MainForm());
    if (!over || !over->isVisible()) over = parentWidget();
    QRect area;
    if (over)
        area = over->window()->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isEmpty()) return;
    // The frame is known only once the window is shown.
    const QRect frame = isVisible() ? frameGeometry() : geometry();
    // Moves by the distance between the two centres: with the area's centre at (500, 400) and the
    // frame's at (128, 50), the window shifts by (372, 350).
    move(pos() + area.center() - frame.center());
}

TStatusForm* TStatusForm::Instance() {
    return TheForm;
}

// Puts the bar below the wrapped text, however many lines it takes; the huge height keeps the
// measurement from being limited.
void TStatusForm::PlaceBar() {
    const QFontMetrics metrics(StatusLab->font());
    const int textHeight = metrics
                               .boundingRect(QRect(0, 0, StatusLab->width(), 1 << 20), Qt::TextWordWrap,
                                             StatusLab->text() + u' ')
                               .height();
    ProgressBar1->move(ProgressBar1->x(), textHeight + StatusLab->y() + ScaleByDPI(8));
}

void TStatusForm::CancelBtnClick() {
    FStatus->Cancel = true;
}

void TStatusForm::reject() {
    // Escape and the close button ask to cancel; the operation ends the
    // window itself when it sees the flag.
    if (FCanCancel) CancelBtnClick();
}

// Ignored in every case, so the window stays up even when the operation cannot be cancelled.
void TStatusForm::closeEvent(QCloseEvent* Event) {
    Event->ignore();
    if (FCanCancel) CancelBtnClick();
}

void TStatusForm::ShowText() {
    StatusLab->setText(LabelText(FStatus->Text()));
    // Draws the new text at once instead of waiting for a paint event.
    StatusLab->repaint();
    Pump();
}

void TStatusForm::ShowStep() {
    // Steps count from 1 and the bar shows those finished: step 3 gives 200, and step 0 is held at
    // 0. A busy bar has maximum 0 and is left alone.
    if (ProgressBar1->maximum() > 0) ProgressBar1->setValue(qMax(0, (FStatus->ProgressStep - 1) * 100));
    Pump();
}

void TStatusForm::ShowPos() {
    const int max = FStatus->Max;
    // Guards the division below; nothing is drawn and no events run in this case.
    if (max == 0) return;
    // Position 50 of 200 in step 2 gives (0.25 + 1) * 100 = 125. The cast keeps the fraction, and
    // the bounds below hold a position past its maximum within the bar.
    const double value = (double(FStatus->Pos) / max + FStatus->ProgressStep - 1) * 100;
    if (ProgressBar1->maximum() > 0)
        ProgressBar1->setValue(
            qBound(ProgressBar1->minimum(), int(std::lround(value)), ProgressBar1->maximum()));
    Pump();
}

// Starts the bar over for a new step count, also when it was hidden or busy before. A count of 0
// or less turns it into a busy bar.
void TStatusForm::ShowSteps() {
    const int steps = FStatus->ProgressCount;
    ProgressBar1->setRange(0, qMax(0, steps) * 100);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    PlaceBar();
}

// The status passed to the change callbacks is not used: the form reads the one it was opened
// with. Updates that come while no form is open do nothing.
void InstallStatusForm() {
    TStatusWindow window;
    window.Open = OpenForm;
    window.TextChanged = [](const TStatusPtr&) {
        if (TheForm) TheForm->ShowText();
    };
    window.StepChanged = [](const TStatusPtr&) {
        if (TheForm) TheForm->ShowStep();
    };
    window.PosChanged = [](const TStatusPtr&) {
        if (TheForm) TheForm->ShowPos();
    };
    window.StepsChanged = [](const TStatusPtr&) {
        if (TheForm) TheForm->ShowSteps();
    };
    window.Close = CloseForm;
    // Reads just the atomic flag, as the form pointer may not be touched from other threads.
    window.Visible = [] { return FormVisible.load(); };
    SetStatusWindow(std::move(window));
}
