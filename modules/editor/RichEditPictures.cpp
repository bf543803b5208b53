// Inserting picture files at the caret and saving the picture at the caret
// in its own format, through the main window's picture dialogs.

#include "modules/editor/RichEditFrame.h"

#include "core/platform/richtext/RVContent.h"
#include "core/utils/LangText.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>

std::function<QStringList(QWidget*)>& TRichEditFrame::OpenPicturesHook() {
    static std::function<QStringList(QWidget*)> Hook = [](QWidget* Owner) {
        return QFileDialog::getOpenFileNames(Owner, QString(), QString(),
                                             QStringLiteral("Pictures (*.png *.gif *.jpg *.jpeg *.bmp *.ico);;"
                                                            "PNG (*.png);;GIF (*.gif);;JPEG (*.jpg *.jpeg);;"
                                                            "Bitmaps (*.bmp);;Icons (*.ico)"));
    };
    return Hook;
}

std::function<QString(QWidget*, const QString&, const QString&)>& TRichEditFrame::SavePictureHook() {
    static std::function<QString(QWidget*, const QString&, const QString&)> Hook =
        [](QWidget* Owner, const QString& DefaultExt, const QString& Filter) {
            QFileDialog D(Owner);
            D.setAcceptMode(QFileDialog::AcceptSave);
            D.setDefaultSuffix(DefaultExt);
            D.setNameFilter(Filter);
            return D.exec() == QDialog::Accepted && !D.selectedFiles().isEmpty() ? D.selectedFiles().first()
                                                                                  : QString();
        };
    return Hook;
}

void TRichEditFrame::SetupPictures() {
    InsImage = new QAction(GetLangStr(467), this);
    InsImage->setObjectName(QStringLiteral("InsImage"));
    ImageSave = new QAction(GetLangStr(143), this);
    ImageSave->setObjectName(QStringLiteral("ImageSave"));
    addAction(InsImage);
    addAction(ImageSave);
    QObject::connect(InsImage, &QAction::triggered, this, [this] { InsImageExecute(); });
    QObject::connect(ImageSave, &QAction::triggered, this, [this] { ImageSaveExecute(); });
}

void TRichEditFrame::InsImageExecute() {
    if (RichViewEdit->isReadOnly()) return;
    const QStringList Files = OpenPicturesHook() ? OpenPicturesHook()(this) : QStringList();
    TRVContent C;
    C.Style = RichViewEdit->Style();
    TRVBlockData B;
    for (const QString& Name : Files) {
        QFile F(Name);
        if (!F.open(QIODevice::ReadOnly)) continue;
        const QByteArray Data = F.readAll();
        const QImage Img = QImage::fromData(Data);
        // A file the graphics loader cannot read is left out.
        if (Img.isNull()) continue;
        TRVItemData I;
        I.Kind = rvikPicture;
        I.Picture.Data = Data;
        I.Picture.Width = Img.width();
        I.Picture.Height = Img.height();
        B.Para.Items.push_back(I);
    }
    if (B.Para.Items.empty()) return;
    C.Body.push_back(B);
    RichViewEdit->InsertContent(std::move(C));
}

void TRichEditFrame::InsImageUpdate() {
    InsImage->setEnabled(!RichViewEdit->isReadOnly() && EditorFocused());
}

void TRichEditFrame::ImageSaveExecute() {
    TRVItem Item;
    if (!RichViewEdit->CurrentItem(Item) || Item.Kind != rvikPicture) return;
    const TRVItemData D = TRVDocument::ItemAt(RichViewEdit->document(), Item.Position);
    QBuffer Buf;
    Buf.setData(D.Picture.Data);
    Buf.open(QIODevice::ReadOnly);
    QString Ext = QString::fromLatin1(QImageReader::imageFormat(&Buf)).toLower();
    if (Ext.isEmpty()) Ext = QStringLiteral("png");
    if (Ext == QLatin1String("jpeg")) Ext = QStringLiteral("jpg");
    const QString Filter = QStringLiteral("%1 (*.%2)").arg(Ext.toUpper(), Ext);
    const QString Name = SavePictureHook() ? SavePictureHook()(this, Ext, Filter) : QString();
    if (Name.isEmpty()) return;
    // The picture's own bytes: no conversion, no loss.
    QSaveFile Out(Name);
    if (!Out.open(QIODevice::WriteOnly) || Out.write(D.Picture.Data) != D.Picture.Data.size() || !Out.commit())
        qWarning("The picture could not be saved to %s", qPrintable(Name));
}

void TRichEditFrame::ImageSaveUpdate() {
    TRVItem Item;
    ImageSave->setEnabled(RichViewEdit->CurrentItem(Item) && Item.Kind == rvikPicture);
}
