// The picture entries of the body's context menu: copying a picture (an
// attachment's data, or a remote picture as the view fetched it or as
// downloaded now), saving it (attachments through the attachment save
// dialog, remote pictures downloaded first and written whole only when the
// download succeeded) and saving the body's background picture.

#include "mail/window/MailFrm.h"

#include "ui/foundation/DialogService.h"

#include "core/items/Attachment.h"
#include "core/settings/ActionLog.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/Picture.h"
#include "core/utils/UserPrompts.h"
#include "core/web/WebFunctions.h"
#include "mail/window/MailBrowser.h"
#include "mail/window/PreviewPictures.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/AttachmentSave.h"
#include "ui/foundation/Localize.h"

#include <QAction>
#include <QBuffer>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

namespace {

bool IsWebAddress(const QString& Address) {
    return Address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           Address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

} // namespace

void TMailForm::CreatePreviewMenuCommands() {
    if (SaveBkgrMI || !EditPM) return;
    SaveBkgrMI = new QAction(EditPM);
    SaveBkgrMI->setObjectName(QStringLiteral("SaveBkgrMI"));
    SetTag(SaveBkgrMI, -6111);
    SaveBkgrMI->setText(GetLangStr(6111));
    SaveBkgrMI->setVisible(false);
    // After the save-picture entry, as the menu lists them.
    const QList<QAction*> items = EditPM->actions();
    const qsizetype at = items.indexOf(SavePictMI);
    EditPM->insertAction(at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr, SaveBkgrMI);
    QObject::connect(SaveBkgrMI, &QAction::triggered, this, [this] { SaveBkgrMIClick(); });
}

QString TMailForm::PreviewBackgroundPicture() const {
    static const QRegularExpression background(
        QStringLiteral("<body\\b[^>]*?\\bbackground\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = background.match(FInitText);
    if (!m.hasMatch()) return {};
    for (int i = 1; i <= 3; ++i)
        if (m.capturedStart(i) >= 0) return m.captured(i);
    return {};
}

void TMailForm::UpdateSaveBkgrMI() {
    if (!SaveBkgrMI) return;
    TAttachmentList* list = AttachmFilesFrame1 ? AttachmFilesFrame1->GetAttachments() : nullptr;
    const QString picture = PreviewBackgroundPicture();
    // Only the HTML view shows the body's background.
    SaveBkgrMI->setVisible(HTML && HTML->isVisible() && list && !picture.isEmpty() && list->IndexOfItem(picture) >= 0);
}

void TMailForm::SaveBkgrMIClick() {
    TAttachmentList* list = AttachmFilesFrame1 ? AttachmFilesFrame1->GetAttachments() : nullptr;
    const QString picture = PreviewBackgroundPicture();
    const qsizetype i = list && !picture.isEmpty() ? list->IndexOfItem(picture) : -1;
    if (i < 0) return;
    try {
        SaveAttachmentAs(*list->Get(i), false, this);
    } catch (const std::exception& E) {
        ShowMessageBoxOwned(this, QString::fromUtf8(E.what()), GetLangStr(81), MB_OK | MB_ICONERROR);
    }
}

QString TMailForm::SavePictureName(const QString& Address) {
    QString name = Address.left(Address.indexOf(u'?') >= 0 ? Address.indexOf(u'?') : Address.size());
    name.replace(u'\\', u'/');
    name = name.mid(name.lastIndexOf(u'/') + 1);
    return ValidFileName(name);
}

void TMailForm::CopyImageMIClick() {
    QByteArray data;
    if (TAttachment* a = PreviewPictureAttachment()) {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        a->StoreDataToStream(buffer);
    } else if (IsWebAddress(FCurImagePath)) {
        // The picture as the view fetched it, else downloaded now (nothing
        // in offline mode).
        if (!HTML || !HTML->RemoteResource(QUrl(FCurImagePath), data) || data.isEmpty()) {
            data.clear();
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            if (!HTTPGetToStream(FCurImagePath, buffer)) {
                AddLog(QStringLiteral("Copy picture: not fetched: ") + FCurImagePath);
                return;
            }
        }
    }
    // Data that is no picture leaves the clipboard as it was.
    if (!data.isEmpty() && !CopyPictureToClipboard(data)) AddLog(QStringLiteral("Copy picture: no picture"));
}

void TMailForm::SavePictMIClick() {
    try {
        if (TAttachment* a = PreviewPictureAttachment()) {
            SaveAttachmentAs(*a, false, this);
            return;
        }
        if (!IsWebAddress(FCurImagePath)) return;
        QString fileName = SavePictureName(FCurImagePath);
        if (!AskSaveFile(this, fileName, QString(), QFileInfo(fileName).suffix()) || fileName.isEmpty()) return;
        // Downloaded first: a failed or offline download leaves any file
        // the user chose as it was.
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        if (!HTTPGetToStream(FCurImagePath, buffer)) {
            AddLog(QStringLiteral("Save picture: not fetched: ") + FCurImagePath);
            return;
        }
        QSaveFile file(fileName);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
            throw std::runtime_error((file.errorString() + QStringLiteral("\r\n") + fileName).toStdString());
    } catch (const std::exception& E) {
        LogCurrentException();
        ShowMessageBoxOwned(this, QString::fromUtf8(E.what()), GetLangStr(81), MB_OK | MB_ICONERROR);
    }
}
