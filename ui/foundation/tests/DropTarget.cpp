// A small program that plays a file manager for the drag tests: its window
// takes dropped file lists ("text/uri-list") or, with "refuse", turns every
// drag away, and it reports on standard output: "ready" once shown, "enter"
// when a drag comes in, "drop <path>" per file and "dropped" after a drop.
// Arguments: accept|refuse x y width height.

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

void DropTargetSay(const QByteArray& Line) {
    std::fwrite(Line.constData(), 1, size_t(Line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class TDropTargetWindow : public QWidget {
public:
    explicit TDropTargetWindow(bool Accept) : FAccept(Accept) { setAcceptDrops(true); }

protected:
    void showEvent(QShowEvent*) override { DropTargetSay("ready"); }
    void dragEnterEvent(QDragEnterEvent* Event) override {
        DropTargetSay("enter");
        Decide(Event);
    }
    void dragMoveEvent(QDragMoveEvent* Event) override { Decide(Event); }
    void dropEvent(QDropEvent* Event) override {
        for (const QUrl& url : Event->mimeData()->urls()) DropTargetSay("drop " + url.toLocalFile().toUtf8());
        Event->setDropAction(Qt::CopyAction);
        Event->accept();
        DropTargetSay("dropped");
    }

private:
    void Decide(QDragMoveEvent* Event) {
        if (FAccept && Event->mimeData()->hasFormat(QStringLiteral("text/uri-list"))) {
            Event->setDropAction(Qt::CopyAction);
            Event->accept();
        } else {
            Event->ignore();
        }
    }
    bool FAccept;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 6) return 2;
    TDropTargetWindow window(QByteArray(argv[1]) == "accept");
    window.setGeometry(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
    window.show();
    return app.exec();
}
