#include "ui/foundation/ModalLoop.h"

#include "ui/foundation/Forms.h"

#include <QEvent>
#include <QEventLoop>

namespace {

// Ends the loop once the watched window is hidden; queued, so the hide
// finishes before the caller goes on.
class TModalHideWatch : public QObject {
public:
    TModalHideWatch(QEventLoop& Loop, QWidget& Form) : FLoop(Loop), FForm(Form) {}
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched == &FForm && Event->type() == QEvent::Hide)
            QMetaObject::invokeMethod(&FLoop, "quit", Qt::QueuedConnection);
        return false;
    }

private:
    QEventLoop& FLoop;
    QWidget& FForm;
};

} // namespace

void ShowAndWaitUntilHidden(TAppWindowForm& Form) {
    QEventLoop loop;
    QObject::connect(&Form, &QObject::destroyed, &loop, &QEventLoop::quit);
    TModalHideWatch watch(loop, Form);
    Form.installEventFilter(&watch);
    Form.Show();
    if (Form.isVisible()) loop.exec();
    Form.removeEventFilter(&watch);
}
