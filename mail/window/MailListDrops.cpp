// Files dragged onto the message list: ".eml" files only, imported as new
// messages of the selected folder; the list scrolls while the drag nears
// its top or bottom edge.
#include "mail/window/MailFrm.h"

#include "mail/window/MailImportEML.h"

#include "core/utils/DesktopServices.h"
#include "core/web/WebFunctions.h"
#include "core/settings/ActionLog.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/MailWindowShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

namespace {

// Null data, or data without URLs, gives an empty list, which the filter below reads as "not a
// file drag" and leaves to the tree.
QStringList LocalFiles(const QMimeData* Data) {
    QStringList out;
    if (Data && Data->hasUrls()) GetDroppedFiles(Data, out);
    return out;
}

// Returning true ends the event here, and returning false hands it on to the tree, so drags that
// carry no files keep the tree's usual behaviour.
class TListDropFilter : public QObject {
public:
    TListDropFilter(TMailForm* Form, QObject* Parent) : QObject(Parent), FForm(Form) {}

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        switch (Event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* e = static_cast<QDragMoveEvent*>(Event);
            const QStringList files = LocalFiles(e->mimeData());
            if (files.isEmpty()) return false; // the list's own rows
            if (FForm->MessagesVTDragOver(files, e->position().toPoint(), false)) e->acceptProposedAction();
            else e->ignore();
            return true;
        }
        case QEvent::DragLeave:
            // Left is tested before the file list, so the empty list and point passed here are not
            // looked at. The event still goes on, because the tree has drag state of its own to
            // reset.
            FForm->MessagesVTDragOver({}, {}, true);
            return false;
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(Event);
            const QStringList files = LocalFiles(e->mimeData());
            if (files.isEmpty()) return false;
            // A refused drop is consumed as well. If it went on, the tree would try to handle the
            // foreign files itself.
            if (!TMailForm::AcceptsDroppedFiles(files)) {
                e->ignore();
                return true;
            }
            e->acceptProposedAction();
            FForm->MessagesVTDragDrop(files);
            return true;
        }
        default:
            return false;
        }
    }

private:
    TMailForm* FForm;
};

} // namespace

void TMailForm::InstallListDrops() {
    MessagesVT->setAcceptDrops(true);
    MessagesVT->viewport()->setAcceptDrops(true);
    // A scroll area gets its drag events through the viewport, so the filter has to sit there and
    // not on the tree. MessagesVT is the parent and deletes it.
    MessagesVT->viewport()->installEventFilter(new TListDropFilter(this, MessagesVT));
}

bool TMailForm::AcceptsDroppedFiles(const QStringList& Files) {
    if (Files.isEmpty()) return false;
    // One file of another kind refuses the whole set. The case of the suffix does not matter:
    // "A.EML" passes, while "a.eml" together with "b.txt" does not.
    for (const QString& f : Files)
        if (!f.toLower().endsWith(QLatin1String(".eml"))) return false;
    return true;
}

bool TMailForm::MessagesVTDragOver(const QStringList& Files, const QPoint& Pos, bool Left) {
    if (Left) {
        ScrollTimer->stop();
        return false;
    }
    if (!AcceptsDroppedFiles(Files)) return false;
    FListScrollPos = Pos;
    // The cap of a third keeps a resting zone in the middle of a low list. With a height of 45 and
    // a scaled 20 above 15, the band is 15: y from 30 up sets Tag 4, y below 15 sets Tag 3, and 15
    // to 29 stops the timer.
    const int band = std::min(ScaleByDPI(20), MessagesVT->viewport()->height() / 3);
    if (Pos.y() >= MessagesVT->viewport()->height() - band) {
        ScrollTimer->setProperty("Tag", 4);
        ScrollTimer->start();
    } else if (Pos.y() < band) {
        ScrollTimer->setProperty("Tag", 3);
        ScrollTimer->start();
    } else {
        ScrollTimer->stop();
    }
    return true;
}

void TMailForm::MessagesVTDragDrop(const QStringList& Files) {
    // A drop is not followed by a drag leave, so without this the list would go on scrolling after
    // the files were let go.
    ScrollTimer->stop();
    try {
        if (IMessageFilesShell* files = ShellInterface<IMessageFilesShell>())
            files->ImportEMLFiles(Files, GetSelectedFolderID());
        else
            ImportEMLFiles(Files, GetSelectedFolderID());
    } catch (...) {
        // What was imported before the failure is listed all the same.
        RefreshList();
        UpdateUnreadCounts(0);
        throw;
    }
    // The imported messages come into the shown list as rows of their own.
    RefreshList();
    UpdateUnreadCounts(0);
}
