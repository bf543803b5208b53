// The pictures an imported document (pasted HTML, Markdown) refers to by
// location: each location is fetched once per paste and kept until the
// cache is cleared; "cid:" names an attachment row of the database, web
// addresses are downloaded with one-second time-outs (never offline), other
// locations are files. Whatever cannot be had becomes a placeholder of the
// size the document asks for, so an import never fails on a picture.
#include "modules/editor/OpenEditors.h"
#include "modules/editor/RichEditFrame.h"

#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/items/Note.h"
#include "core/settings/ActionLog.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/web/WebFunctions.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QUrl>

namespace {

// The bytes when they decode as a picture of a sane size, else nothing.
QByteArray RichEditImportDecodable(const QByteArray& Data) {
    return RVDecodePicture(Data).isNull() ? QByteArray() : Data;
}

// The location as a log names it: without its query, which may carry keys.
QString RichEditImportLogName(const QString& Location) {
    QString Name = Location.left(300);
    const qsizetype Q = Name.indexOf(u'?');
    if (Q >= 0) Name.truncate(Q);
    return Name;
}

// The download's temporary file and the status text go whatever happens.
class TRichEditDownloadGuard {
public:
    explicit TRichEditDownloadGuard(const QString& Location) {
        if (auto& Set = TRichEditFrame::StatusPanelHook()) Set(GetLangStr(439) + u' ' + Location);
    }
    ~TRichEditDownloadGuard() {
        if (!FileName.isEmpty()) QFile::remove(FileName);
        if (auto& Set = TRichEditFrame::StatusPanelHook()) Set(QString());
    }
    TRichEditDownloadGuard(const TRichEditDownloadGuard&) = delete;
    TRichEditDownloadGuard& operator=(const TRichEditDownloadGuard&) = delete;
    QString FileName;
};

} // namespace

std::function<void(const QString& FileName)>& TRichEditFrame::TestHookDownloaded() {
    static std::function<void(const QString&)> Hook;
    return Hook;
}

QString TRichEditFrame::DownloadFileExtension(const QString& Location) {
    QString Path = Location;
    const qsizetype Cut = std::min<qsizetype>(Path.indexOf(u'?') < 0 ? Path.size() : Path.indexOf(u'?'),
                                              Path.indexOf(u'&') < 0 ? Path.size() : Path.indexOf(u'&'));
    Path.truncate(Cut);
    const qsizetype Dot = Path.lastIndexOf(u'.');
    if (Dot < 0) return QString();
    const QString Ext = Path.mid(Dot + 1);
    // A name the address chose must not reach outside the temporary folder.
    if (Ext.isEmpty() || Ext.size() > 5) return QString();
    for (QChar C : Ext)
        if (C.unicode() > 127 || !C.isLetterOrNumber()) return QString();
    return Ext;
}

QByteArray TRichEditFrame::PicturePlaceholder(int Width, int Height) {
    const int W = std::clamp(Width <= 0 ? 23 : Width, 1, 2000);
    const int H = std::clamp(Height <= 0 ? 23 : Height, 1, 2000);
    QImage Img(W, H, QImage::Format_ARGB32);
    Img.fill(QApplication::palette().color(QPalette::Base));
    {
        QPainter P(&Img);
        P.setPen(Qt::black);
        P.drawRect(0, 0, W - 1, H - 1);
        QFont F(QStringLiteral("Verdana"));
        F.setBold(true);
        F.setPixelSize(std::clamp(std::min(W, H) - 6, 6, 14));
        P.setFont(F);
        P.setPen(Qt::red);
        P.drawText(QRect(2, 2, std::max(1, W - 3), std::max(1, H - 3)), Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("X"));
    }
    QByteArray Data;
    QBuffer B(&Data);
    B.open(QIODevice::WriteOnly);
    Img.save(&B, "PNG");
    return Data;
}

bool TRichEditFrame::RichViewEditImportPicture(const QString& Location, int Width, int Height, QByteArray& Graphic) {
    if (!DownloadedImages) DownloadedImages = std::make_unique<std::map<QString, QByteArray>>();
    const auto Cached = DownloadedImages->find(Location);
    if (Cached != DownloadedImages->end()) {
        Graphic = Cached->second;
        return true;
    }
    QByteArray Data;
    try {
        if (Location.startsWith(QLatin1String("cid:"), Qt::CaseInsensitive)) {
            // The attachment list is read once per paste, without the data;
            // only the match's data is loaded.
            if (!FCidAttachments) {
                TDB* DB = FNote ? &FNote->DB() : OpenEditors::MainConnection();
                if (DB) {
                    auto List = std::make_shared<TAttachmentList>(*DB, 0);
                    List->LoadAll(false);
                    FCidAttachments = std::move(List);
                }
            }
            if (FCidAttachments)
                for (qsizetype i = 0; i < FCidAttachments->Count(); ++i) {
                    TAttachment* A = FCidAttachments->Get(i);
                    if (A->CID.compare(Location, Qt::CaseInsensitive) != 0) continue;
                    Data = A->GetDataStream().Data();
                    break;
                }
        } else if (Location.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                   Location.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
            TRichEditDownloadGuard Guard(Location);
            const QString Ext = DownloadFileExtension(Location);
            const QDir Temp(QDir::tempPath());
            QFile File;
            // A new file of our own: never one that is there already.
            for (int Try = 0; Try < 10 && !File.isOpen(); ++Try) {
                File.setFileName(Temp.filePath(QStringLiteral("tmp") + QString::number(RandomInt31()) +
                                               (Ext.isEmpty() ? QString() : u'.' + Ext)));
                if (File.open(QIODevice::WriteOnly | QIODevice::NewOnly)) Guard.FileName = File.fileName();
            }
            if (File.isOpen()) {
                const bool Got = HTTPGetToStream(Location, File);
                File.close();
                if (Got) {
                    if (auto& Hook = TestHookDownloaded()) Hook(Guard.FileName);
                    QFile In(Guard.FileName);
                    if (In.open(QIODevice::ReadOnly)) Data = In.readAll();
                }
            }
        } else {
            const QUrl Url(Location);
            const QString Path = Url.isLocalFile() ? Url.toLocalFile() : Location;
            if (!Path.isEmpty() && QFileInfo(Path).isFile()) {
                QFile In(Path);
                if (In.open(QIODevice::ReadOnly)) Data = In.readAll();
            }
        }
        Data = RichEditImportDecodable(Data);
    } catch (const std::exception& E) {
        AddLog(QStringLiteral("Picture import of %1 failed: %2")
                   .arg(RichEditImportLogName(Location), QString::fromUtf8(E.what())));
        Data.clear();
    }
    if (Data.isEmpty()) {
        AddLog(QStringLiteral("Picture import: %1 gave no picture, a placeholder stands in")
                   .arg(RichEditImportLogName(Location)));
        Data = PicturePlaceholder(Width, Height);
    }
    (*DownloadedImages)[Location] = Data;
    Graphic = Data;
    return true;
}

void TRichEditFrame::ClearCache() {
    if (DownloadedImages) DownloadedImages->clear();
    FCidAttachments.reset();
}
