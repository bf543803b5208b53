// The window's combo boxes draw a thin frame around themselves after their
// own painting.
#include "mail/window/MailFrm.h"

#include <QComboBox>
#include <QEvent>
#include <QPainter>

namespace {

class TComboFramePaint : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() != QEvent::Paint || FPainting) return false;
        auto* combo = static_cast<QWidget*>(Watched);
        FPainting = true;
        // The box's own painting first (event filters are not run again).
        static_cast<QObject*>(combo)->event(Event);
        FPainting = false;
        QPainter p(combo);
        p.setPen(combo->palette().color(QPalette::WindowText));
        p.drawRect(combo->rect().adjusted(0, 0, -1, -1));
        return true;
    }

private:
    bool FPainting = false;
};

} // namespace

void TMailForm::FrameComboBoxes() {
    auto* painter = new TComboFramePaint(this);
    for (QComboBox* box : {QRSenderCB, QRReplyCB, ViewTemplatesCB})
        if (box) box->installEventFilter(painter);
}
