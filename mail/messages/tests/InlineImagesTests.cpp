// The pictures of the HTML editor as inline attachments, on an offscreen
// editor and the embedded database (the stored attachments a "cid:"
// picture may name).
#include "mail/messages/InlineImages.h"

#include "core/db/DB.h"
#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "mail/messages/WebBrowser.h"
#include "mail/messages/tests/MessagesTestSupport.h"
#include "mail/model/MailAccount.h"
#include "mail/window/tests/MailWindowFixture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

namespace {

// Runs UpdateInlineImages on an offscreen HTML editor and checks three results together: the
// number returned, the attachment list and the picture sources left in the document. Edit loads
// the HTML and switches to editing, the update attaches pictures and rewrites their sources to
// "cid:" names, and Sources reads those names back in document order. The list starts empty for
// each test, and a picture file in a temporary folder serves as the local image.
class InlineImages : public vexatest::MailWindowBaseTest {
protected:
    void SetUp() override {
        MailWindowBaseTest::SetUp();
        Browser = std::make_unique<TWebBrowser>();
        Browser->resize(400, 300);
        List = std::make_unique<TAttachmentList>(*DB, 0);
        Picture = Folder.File(QStringLiteral("pic.png"));
        // The size of 4 by 3 differs from the 2 by 2 picture of PngData, so the size test can tell
        // the two apart.
        QImage(4, 3, QImage::Format_RGB32).save(Picture);
    }
    void TearDown() override {
        // The list was made on the database, so it is released before the base class takes its own
        // things down.
        List.reset();
        Browser.reset();
        MailWindowBaseTest::TearDown();
    }
    void Edit(const QString& HTML) {
        Browser->SetSource(HTML);
        Browser->SetBrowseMode(false);
    }
    QStringList Sources() {
        QTextDocument* D = nullptr;
        EXPECT_TRUE(Browser->GetDOM(D));
        QStringList R;
        for (QTextBlock B = D->begin(); B.isValid(); B = B.next())
            for (auto It = B.begin(); !It.atEnd(); ++It)
                if (It.fragment().charFormat().isImageFormat())
                    for (int i = 0; i < It.fragment().length(); ++i)
                        R << It.fragment().charFormat().toImageFormat().name();
        return R;
    }
    QString FileURL() const { return QUrl::fromLocalFile(Picture).toString(); }
    static QString PngData() {
        QByteArray Bytes;
        QBuffer Buffer(&Bytes);
        Buffer.open(QIODevice::WriteOnly);
        QImage(2, 2, QImage::Format_RGB32).save(&Buffer, "PNG");
        return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(Bytes.toBase64());
    }
    // A content id is "cid:" and 16 characters without lower-case letters, 20 in all, as in
    // "cid:0123456789ABCDEF".
    static bool IsContentID(const QString& S) {
        return S.size() == 20 && S.startsWith(QLatin1String("cid:")) && S.mid(4).toUpper() == S.mid(4);
    }

    vexatest::TempFolder Folder;
    QString Picture;
    std::unique_ptr<TWebBrowser> Browser;
    std::unique_ptr<TAttachmentList> List;
};

TEST_F(InlineImages, fileAndDataPicturesBecomeInlineAttachments) {
    Edit(QStringLiteral("<p><img src=\"%1\"> and <img src=\"%2\"></p>").arg(FileURL(), PngData()));
    ASSERT_EQ(Sources().size(), 2);
    // The last argument names the local files that may be attached. The data picture needs no
    // entry there, as its bytes are in the source itself.
    EXPECT_EQ(UpdateInlineImages(Browser.get(), *List, false, {Picture}), 2);
    ASSERT_EQ(List->Count(), 2);
    const TAttachment* File = List->Get(0);
    const TAttachment* Data = List->Get(1);
    EXPECT_EQ(File->FileName(), QStringLiteral("pic.png"));
    EXPECT_TRUE(IsContentID(File->CID)) << vexatest::S(File->CID);
    EXPECT_TRUE(IsContentID(Data->CID));
    // A data picture has no file name, so its name is made from the 16 characters of its id and
    // the ending of its image type.
    EXPECT_EQ(Data->FileName(), Data->CID.mid(4) + QStringLiteral(".png"));
    EXPECT_EQ(Sources(), (QStringList{File->CID, Data->CID}));
    // Saving again keeps both and makes nothing new.
    EXPECT_EQ(UpdateInlineImages(Browser.get(), *List, false, {Picture}), 2);
    EXPECT_EQ(List->Count(), 2);
    // Plain text: every inline attachment goes.
    TAttachment* Ordinary = List->AddNew();
    Ordinary->SetFileName(QStringLiteral("report.pdf"));
    // With the third argument true the pictures in the editor no longer count. The attachment
    // without a content id stays, which shows that the id is what marks an inline one.
    EXPECT_EQ(UpdateInlineImages(Browser.get(), *List, true, {Picture}), 0);
    ASSERT_EQ(List->Count(), 1);
    EXPECT_EQ(List->Get(0)->FileName(), QStringLiteral("report.pdf"));
}

TEST_F(InlineImages, unusedInlineAttachmentsGoAndOrdinaryOnesStay) {
    TAttachment* Ordinary = List->AddNew();
    Ordinary->SetFileName(QStringLiteral("report.pdf"));
    TAttachment* Old = List->AddNew();
    Old->SetFileName(QStringLiteral("old.png"));
    // No picture in the document names this id, so the update has to drop the attachment.
    Old->CID = QStringLiteral("cid:00000000000000AB");
    Edit(QStringLiteral("<p><img src=\"%1\"><img src=\"%1\"></p>").arg(FileURL()));
    Browser->SetBackground(FileURL());
    // Each use of a file is its own attachment; the page background too.
    EXPECT_EQ(UpdateInlineImages(Browser.get(), *List, false, {Picture}), 3);
    // One ordinary attachment stays and three new ones follow: two for the pictures and one for
    // the background, which comes last at position 3.
    ASSERT_EQ(List->Count(), 4);
    EXPECT_EQ(List->Get(0)->FileName(), QStringLiteral("report.pdf"));
    for (int i = 1; i < 4; ++i) EXPECT_EQ(List->Get(i)->FileName(), QStringLiteral("pic.png"));
    const QStringList S = Sources();
    ASSERT_EQ(S.size(), 2);
    EXPECT_NE(S[0], S[1]);
    EXPECT_EQ(Browser->GetBackground(), List->Get(3)->CID);
}

TEST_F(InlineImages, foreignSourcesAreNeitherAttachedNorResolvedByPattern) {
    // A stored attachment that a "cid:" picture may name.
    TMailAccount* Account = AddAccount(QStringLiteral("Work"), 1, false);
    vexatest::TFixtureMessageShape Shape;
    Shape.Folder = Account->GetSpecialFolders(mftInbox);
    const vexatest::TFixtureMessage Message = AddMessage(Shape);
    TAttachmentList Stored(*DB, Message.ID);
    TAttachment* A = Stored.AddNew();
    // The column holds the content id and the file name in one text, parted by a bar, so this one
    // call sets both.
    A->SetFileNameColumn(QStringLiteral("cid:0123456789ABCDEF|stored.png"));
    A->LoadDataFromStream(TMemoryStream(QByteArray("png bytes")));
    Stored.Store(false);

    const QString Foreign = Folder.File(QStringLiteral("secret.txt"));
    QFile F(Foreign);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("local secret");
    F.close();
    // The second and third sources would match the stored id if they were used as SQL LIKE
    // patterns: "%" stands for any text, and 0123 with twelve underscores has the right 16
    // characters. Only an exact id may find an attachment. The lone percent sign survives arg,
    // which replaces just numbered places such as %1.
    Edit(QStringLiteral("<blockquote><img src=\"%1\"></blockquote><p><img src=\"cid:%\"><img src=\"cid:0123____________\">"
                        "<img src=\"cid:FEDCBA9876543210\"><img src=\"data:image/png;base64,@@@\">"
                        "<img src=\"data:text/plain;base64,QUJD\"><img src=\"/nonexistent/x.png\"></p>")
             .arg(QUrl::fromLocalFile(Foreign).toString()));
    // The empty list allows no local file, so the existing file in the quote is not attached and
    // its picture is taken out.
    EXPECT_EQ(UpdateInlineImages(Browser.get(), *List, false, {}), 0);
    EXPECT_EQ(List->Count(), 0) << "nothing attached";
    EXPECT_EQ(Sources(), (QStringList{QStringLiteral("cid:%"), QStringLiteral("cid:0123____________"),
                                      QStringLiteral("cid:FEDCBA9876543210"),
                                      QStringLiteral("data:image/png;base64,@@@"),
                                      QStringLiteral("data:text/plain;base64,QUJD"),
                                      QStringLiteral("/nonexistent/x.png")}))
        << "the quoted local picture is gone, the rest stays";

    Edit(QStringLiteral("<p><img src=\"cid:0123456789ABCDEF\"></p>"));
    // The full id finds the stored attachment of the other message. It is added to this list under
    // the same id and with its bytes, so the source in the document need not change.
    EXPECT_EQ(UpdateInlineImages(Browser.get(), *List, false, {}), 1);
    ASSERT_EQ(List->Count(), 1);
    EXPECT_EQ(List->Get(0)->CID, QStringLiteral("cid:0123456789ABCDEF"));
    EXPECT_EQ(List->Get(0)->GetDataStream().Data(), QByteArray("png bytes"));
    EXPECT_EQ(Sources(), QStringList{QStringLiteral("cid:0123456789ABCDEF")});
}

TEST_F(InlineImages, naturalSizeOfAPicture) {
    EXPECT_EQ(NaturalImageSize(FileURL()), QSize(4, 3));
    EXPECT_EQ(NaturalImageSize(PngData()), QSize(2, 2));
    // A file that cannot be read gives an empty size, which callers can test for before they use
    // it.
    EXPECT_TRUE(NaturalImageSize(QStringLiteral("/nonexistent/x.png")).isEmpty());
}

} // namespace
