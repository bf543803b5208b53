// Messages dragged out of the list: the ids for the program's own drop
// targets and ".eml" files for everything outside, written only when a drop
// asks for them and deleted when the drag ends.

#include "mail/window/MailFrm.h"

#include "core/settings/ActionLog.h"
#include "core/settings/Folders.h"
#include "core/settings/Startup.h"
#include "core/utils/FileUtils.h"
#include "mail/model/Message.h"
#include "mail/model/mime/MimeMessage.h"
#include "mail/model/MessageView.h"
#include "ui/foundation/TreeNodes.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QSaveFile>
#include <QTreeView>
#include <QUrl>

namespace {

const QString MailDragUriList = QStringLiteral("text/uri-list");

// The drag's data: the ids at once, the files on the first request.
class TMessageDragMime : public QMimeData {
public:
    TMessageDragMime(TMailForm& Form, const QString& IDs) : FForm(Form), FIDs(IDs) {}
    QStringList formats() const override {
        return {QString::fromLatin1(MailMessageIdsMimeType), MailDragUriList};
    }
    bool hasFormat(const QString& Format) const override { return formats().contains(Format); }

protected:
    QVariant retrieveData(const QString& Format, QMetaType Type) const override {
        if (Format == QLatin1String(MailMessageIdsMimeType)) return FIDs.toUtf8();
        if (Format != MailDragUriList) return QMimeData::retrieveData(Format, Type);
        if (!FRendered) {
            FRendered = true;
            try {
                FFiles = FForm.DropperGetFiles(FIDs);
            } catch (const std::exception& e) {
                AddLog(QStringLiteral("Message drag: ") + QString::fromUtf8(e.what()));
            }
        }
        QByteArray out;
        for (const QString& f : FFiles) out += QUrl::fromLocalFile(f).toEncoded() + "\r\n";
        return out;
    }

private:
    TMailForm& FForm;
    QString FIDs;
    mutable bool FRendered = false;
    mutable QStringList FFiles;
};

// Starts the drag when the pressed button moved far enough over a selected row.
class TMessageDragFilter : public QObject {
public:
    explicit TMessageDragFilter(TMailForm& Form) : QObject(&Form), FForm(Form) {}

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::MouseButtonPress) {
            auto* e = static_cast<QMouseEvent*>(Event);
            const QModelIndex node = FForm.MessagesVT->indexAt(e->position().toPoint());
            FArmed = e->button() == Qt::LeftButton && node.isValid() && !FForm.IsGroupRow(node);
            FPress = e->position().toPoint();
        } else if (Event->type() == QEvent::MouseButtonRelease) {
            FArmed = false;
        } else if (Event->type() == QEvent::MouseMove && FArmed) {
            auto* e = static_cast<QMouseEvent*>(Event);
            if ((e->buttons() & Qt::LeftButton) &&
                (e->position().toPoint() - FPress).manhattanLength() >= QApplication::startDragDistance()) {
                FArmed = false;
                FForm.StartMessageDrag();
                return true;
            }
        }
        return false;
    }

private:
    TMailForm& FForm;
    bool FArmed = false;
    QPoint FPress;
};

} // namespace

void TMailForm::InstallMessageDrag() {
    MessagesVT->viewport()->installEventFilter(new TMessageDragFilter(*this));
}

void TMailForm::StartMessageDrag() {
    const QString ids = GetSelection(false);
    if (ids.isEmpty()) return;
    auto* data = new TMessageDragMime(*this, ids);
    FMessagesDragging = true;
    struct TEnd {
        TMailForm& Form;
        ~TEnd() {
            Form.FMessagesDragging = false;
            Form.DropperDragEnd();
        }
    } end{*this};
    if (MessageDragHook) {
        std::unique_ptr<QMimeData> owned(data);
        MessageDragHook(data);
        return;
    }
    auto* drag = new QDrag(MessagesVT);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

QString TMailForm::SaveMessageForDrag(TMessage& Message) {
    // The subject can never name a path outside the temporary folder: the
    // valid name has no separators and no ".." of its own.
    QString base = ValidFileName(Message.GetSubject().trimmed());
    if (base.isEmpty()) base = QStringLiteral("_");
    QDir().mkpath(TempDir);
    const QString name = UniqueFileName(QDir(TempDir).filePath(base + QStringLiteral(".eml")));
    // With the attachments put back: the stored text has none.
    const QByteArray whole = Message.SourceFull();
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly)) return QString();
    file.write(whole);
    if (!file.commit()) return QString();
    return name;
}

QStringList TMailForm::DropperGetFiles(const QString& IDs) {
    QStringList files;
    if (!FView) return files;
    TMessageList list(FView->Messages().DB());
    list.Load(IDs);
    for (qsizetype i = 0; i < list.Count(); ++i) {
        const QString f = SaveMessageForDrag(*list.Get(i));
        if (!f.isEmpty() && QFile::exists(f)) files << f;
    }
    FDropFiles << files;
    return files;
}

void TMailForm::DropperDragEnd() {
    for (const QString& f : FDropFiles) QFile::remove(f);
    FDropFiles.clear();
}
