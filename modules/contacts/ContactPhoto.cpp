/*
 * Moves a contact's photo between picture files and memory. Loading decodes the whole file into a
 * local picture and settles the square crop before it touches the caller's picture and rectangle,
 * so a cancel or an exception leaves both as they were. Saving writes the picture's own file bytes
 * back out. Both directions take their dialogs from the hooks in ContEditServices() and fall back
 * to the built-in dialogs where a hook is unset.
 */
#include "modules/contacts/ContactPhoto.h"

#include "core/platform/VexaError.h"
#include "core/utils/Picture.h"
#include "modules/contacts/ContEditDlg.h"
#include "modules/contacts/PicImpDlg.h"

#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QSaveFile>
#include <QStringList>

bool ChooseContactPhoto(QWidget* Owner, TPicture& Picture, QRect& Crop) {
    TContEditServices& services = ContEditServices();
    QString file;
    if (services.OpenPictureFile) {
        file = services.OpenPictureFile(Owner);
    } else {
        QStringList patterns;
        for (const QByteArray& format : QImageReader::supportedImageFormats())
            patterns << QStringLiteral("*.") + QString::fromLatin1(format);
        file = QFileDialog::getOpenFileName(Owner, QString(), QString(), patterns.join(u' '));
    }
    if (file.isEmpty()) return false;
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) throw EPictureError(source.errorString());
    TPicture loaded;
    // A file that does not decode raises here, before anything changed.
    loaded.LoadFromData(source.readAll());
    const QSize size = loaded.Image().size();
    // A 300 by 300 picture gives the rectangle 0, 0, 300, 300 without asking; one of 400 by 300
    // goes to the crop dialog.
    QRect square;
    if (size.width() == size.height()) square = QRect(QPoint(0, 0), size);
    else square = services.CropPicture ? services.CropPicture(loaded) : ExecutePicImpDialog(loaded);
    if (square.isEmpty()) return false;
    Picture.Assign(loaded);
    Crop = square;
    return true;
}

bool SaveContactPhoto(QWidget* Owner, const TPicture& Picture) {
    if (!Picture.HasGraphic()) return false;
    QString extension = QString::fromLatin1(Picture.Format()).toLower();
    if (extension.isEmpty()) extension = QStringLiteral("png");
    TContEditServices& services = ContEditServices();
    const QString file = services.SavePictureFile
                             ? services.SavePictureFile(Owner, extension)
                             : QFileDialog::getSaveFileName(Owner, QString(), QString(), QStringLiteral("*.%1").arg(extension));
    if (file.isEmpty()) return false;
    // QSaveFile replaces the target in commit(), so a write that fails before that leaves an
    // existing file intact.
    QSaveFile target(file);
    if (!target.open(QIODevice::WriteOnly) || target.write(Picture.FileData()) < 0 || !target.commit())
        throw EVexaError(target.errorString());
    return true;
}
