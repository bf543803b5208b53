/*
 * Keeps a message's inline pictures and its attachment list in step. UpdateInlineImages first
 * walks the pictures of the edited document, turning embedded data and local files into
 * attachments with a content ID and pointing the document at those IDs. It then reads the document
 * again and deletes the attachments whose content ID is no longer used, so the document edits have
 * to come before the clean-up. NaturalImageSize stands apart: it loads one picture into a hidden
 * browser to learn its size.
 */
#include "mail/messages/InlineImages.h"

#include "core/db/DB.h"
#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/settings/ActionLog.h"
#include "core/utils/ItemID.h"
#include "mail/messages/WebBrowser.h"
#include "mail/window/MailHTML.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QUrl>
#include <QVariant>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

#include <vector>

namespace {

QString NewInlineContentID() {
    // The cast to unsigned keeps a minus sign out and the padding fixes the length at 16 digits:
    // 255 gives "cid:00000000000000FF". ResolveInlineURL accepts just this length, so the two must
    // change together.
    return QStringLiteral("cid:") + QStringLiteral("%1").arg(quint64(NewRandomID()), 16, 16, QLatin1Char('0')).toUpper();
}

// A picture of the document: its position and source.
struct TInlinePicture {
    int Position = 0;
    QString Source;
};

// Lists the pictures in ascending document order, one entry per character position: a fragment at
// 12 of length 2 gives 12 and 13. Callers rely on the order when removing.
std::vector<TInlinePicture> InlinePictureList(QTextDocument& Document) {
    std::vector<TInlinePicture> Result;
    for (QTextBlock B = Document.begin(); B.isValid(); B = B.next())
        for (auto It = B.begin(); !It.atEnd(); ++It) {
            const QTextFragment F = It.fragment();
            if (!F.charFormat().isImageFormat()) continue;
            const QString Name = F.charFormat().toImageFormat().name();
            // Neighbouring pictures of one format share a fragment.
            for (int i = 0; i < F.length(); ++i) Result.push_back({F.position() + i, Name});
        }
    return Result;
}

// Adds the entry first and fills it afterwards, so a failed load has to take the last entry out
// again. ContentID is written on success only.
bool AttachInlineFile(TAttachmentList& Attachments, const QString& Path, QString& ContentID) {
    TAttachment* A = Attachments.AddNew();
    try {
        A->SetFileName(QFileInfo(Path).fileName());
        A->LoadDataFromFile(Path);
    } catch (const std::exception& E) {
        AddLog(QStringLiteral("Inline picture not attached: %1").arg(QString::fromUtf8(E.what())));
        Attachments.Delete(Attachments.Count() - 1, true);
        return false;
    }
    ContentID = NewInlineContentID();
    A->CID = ContentID;
    return true;
}

// The stored CID includes the "cid:" prefix, so a picture's source can be compared with it
// unchanged.
bool HasInlineContentID(const TAttachmentList& Attachments, const QString& ContentID) {
    for (qsizetype i = 0; i < Attachments.Count(); ++i)
        if (Attachments.Get(i)->CID == ContentID) return true;
    return false;
}

// "cid:" or "data:" resolved: NewSource the picture's source from now on.
bool ResolveInlineURL(TAttachmentList& Attachments, const QString& URL, QString& NewSource) {
    if (URL.startsWith(QLatin1String("cid:"), Qt::CaseInsensitive)) {
        if (HasInlineContentID(Attachments, URL)) return false;
        // Only the program's own form: a pattern character of an outside
        // message must not pull in any stored attachment.
        static const QRegularExpression Form(QStringLiteral("^cid:[0-9A-Fa-f]{16}$"));
        if (!Form.match(URL).hasMatch()) return false;
        TDB& DB = Attachments.DB();
        TSQL& Q = *DB.PrepareReadSQL(
            QStringLiteral("select first 1 idAttachment from AttachmentNameView where FileName starting with :P0"));
        Q.Params()[0].SetAsUTF8String(URL);
        Q.ExecQuery();
        // 0 stands for no match. The value is read before Close ends the query.
        const qint64 ID = Q.Eof() ? 0 : Q.Fields(0).AsInt64();
        Q.Close();
        if (!ID) return false;
        TAttachmentList Stored(DB, 0);
        Stored.Load(QString::number(ID));
        if (Stored.Count() != 1) return false;
        Stored.Get(0)->GetDataStream();
        Attachments.AddNew()->Assign(*Stored.Get(0), false);
        NewSource = URL;
        return true;
    }
    if (URL.startsWith(QLatin1String("data:"))) {
        const qsizetype Comma = URL.indexOf(u',');
        if (Comma < 0) return false;
        const QString Head = URL.left(Comma);
        if (!Head.startsWith(QLatin1String("data:image/")) || !Head.endsWith(QLatin1String(";base64"))) return false;
        // Cuts out what lies between "data:image/" (11 characters) and ";base64" (7):
        // "data:image/png;base64" has 21, leaving 3, "png". It becomes the file extension below.
        const QString SubType = Head.mid(11, Head.size() - 11 - 7);
        // Strict decoding: a damaged payload adds no attachment instead of a partial picture.
        const auto Decoded = QByteArray::fromBase64Encoding(URL.mid(Comma + 1).toLatin1(),
                                                           QByteArray::AbortOnBase64DecodingErrors);
        if (!Decoded || Decoded.decoded.isEmpty()) return false;
        const QString ContentID = NewInlineContentID();
        TAttachment* A = Attachments.AddNew();
        A->SetFileName(ContentID.mid(4) + u'.' + SubType);
        A->LoadDataFromStream(TMemoryStream(Decoded.decoded));
        A->CID = ContentID;
        NewSource = ContentID;
        return true;
    }
    return false;
}

bool IsLocalPicturePath(const QString& Path) {
    return !Path.isEmpty() && !Path.startsWith(QLatin1String("about:")) && QFileInfo(Path).isAbsolute();
}

} // namespace

// Returns how many attachments with a content ID remain. With RemoveAll or no browser, the
// document part is skipped and all of those attachments go.
int UpdateInlineImages(TWebBrowser* Browser, TAttachmentList& Attachments, bool RemoveAll,
                       const QSet<QString>& UserFiles) {
    QTextDocument* Document = nullptr;
    QSet<QString> Used;
    QString Background;
    if (!RemoveAll && Browser) {
        while (Browser->Busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (Browser->GetDOM(Document) && Document) {
            std::vector<TInlinePicture> List = InlinePictureList(*Document);
            // From the end, so that removing a picture moves none still to do.
            std::vector<std::pair<int, QString>> Renamed;
            std::vector<int> Removed;
            for (const TInlinePicture& P : List) {
                QString Source;
                if (ResolveInlineURL(Attachments, P.Source, Source)) {
                    if (Source != P.Source) Renamed.push_back({P.Position, Source});
                    continue;
                }
                QTextImageFormat F;
                F.setName(P.Source);
                const QString Path = GetImageFilePath(F);
                if (!IsLocalPicturePath(Path) || !QFileInfo(Path).isFile()) continue;
                if (!UserFiles.contains(Path)) {
                    // Not put in by the user here: never sent.
                    Removed.push_back(P.Position);
                    continue;
                }
                QString ContentID;
                // A file shown twice is attached twice, each time under its own ID. If attaching
                // fails, the picture keeps its source.
                if (AttachInlineFile(Attachments, Path, ContentID)) Renamed.push_back({P.Position, ContentID});
            }
            QTextCursor C(Document);
            C.beginEditBlock();
            // Renaming changes the format but not the text length, so the positions in Removed
            // still hold afterwards.
            for (const auto& [Position, Source] : Renamed) {
                C.setPosition(Position);
                C.setPosition(Position + 1, QTextCursor::KeepAnchor);
                // Starting from the picture's present format keeps its other properties, such as
                // width and height.
                QTextImageFormat F = C.charFormat().toImageFormat();
                F.setName(Source);
                C.setCharFormat(F);
            }
            // With pictures at 5 and 9, removing 5 first would shift the other to 8.
            for (auto It = Removed.rbegin(); It != Removed.rend(); ++It) {
                C.setPosition(*It);
                C.setPosition(*It + 1, QTextCursor::KeepAnchor);
                C.removeSelectedText();
            }
            C.endEditBlock();
            const QString Page = Browser->GetBackground();
            const QString PagePath = URLToFilePath(Page);
            if (!Page.isEmpty() && IsLocalPicturePath(PagePath) && QFileInfo(PagePath).isFile()) {
                QString ContentID;
                if (AttachInlineFile(Attachments, PagePath, ContentID)) Browser->SetBackground(ContentID);
            }
            // Listed anew after the edits: the old list lacks the IDs just assigned, and the loop
            // below would delete those new attachments.
            for (const TInlinePicture& P : InlinePictureList(*Document)) Used.insert(P.Source);
            Background = Browser->GetBackground();
        }
    }
    int Kept = 0;
    const bool InTransaction = Attachments.DB().InTransaction(1);
    // Runs backwards because a deletion shifts the later indexes, which are already done.
    for (qsizetype i = Attachments.Count() - 1; i >= 0; --i) {
        const QString ContentID = Attachments.Get(i)->CID;
        // No content ID marks an ordinary attachment, neither deleted nor counted.
        if (ContentID.isEmpty()) continue;
        if (!RemoveAll && (Used.contains(ContentID) || Background == ContentID)) {
            ++Kept;
            continue;
        }
        Attachments.Delete(i, InTransaction);
    }
    return Kept;
}

// An invalid QSize (-1 by -1) is the answer when the picture can't be loaded.
QSize NaturalImageSize(const QString& Source) {
    TWebBrowser Hidden(QApplication::activeWindow());
    Hidden.resize(0, 0);
    Hidden.hide();
    Hidden.SetBrowseMode(false);
    QTextDocument* Document = nullptr;
    if (!Hidden.GetDOM(Document) || !Document) return {};
    // Escaping keeps a quote or ampersand in the path from breaking the src attribute.
    Hidden.SetSource(QStringLiteral("<img border=\"0\" src=\"%1\" />").arg(Source.toHtmlEscaped()));
    if (!Hidden.GetDOM(Document) || !Document) return {};
    const std::vector<TInlinePicture> List = InlinePictureList(*Document);
    if (List.empty()) return {};
    // Looked up under the name the document holds, which need not equal Source.
    const QVariant R = Document->resource(QTextDocument::ImageResource, QUrl(List.front().Source));
    QImage Image;
    if (R.canConvert<QImage>()) Image = R.value<QImage>();
    if (Image.isNull() && R.canConvert<QPixmap>()) Image = R.value<QPixmap>().toImage();
    return Image.isNull() ? QSize() : Image.size();
}
