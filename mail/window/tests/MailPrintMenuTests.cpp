// Printing messages (the print document's header, body, footer and
// picture files, one job per selected message), the body menu's remote
// picture saving, and saving messages as templates and files, on the
// embedded database and an offscreen window.
#include "mail/window/MailFrm.h"
#include "mail/window/MessageListModel.h"
#include "mail/window/MessagePrintDocument.h"
#include "mail/window/tests/MailWindowFixture.h"
#include "testing/DialogAnswerer.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include "core/items/Attachment.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/Status.h"
#include "mail/model/MailAccount.h"
#include "mail/model/Message.h"
#include "mail/window/MailBrowser.h"
#include "mail/window/MailHTML.h"
#include "modules/frames/AttachmentSave.h"
#include "testing/LoopbackPeers.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/forms/RBDlg.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPdfWriter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTreeView>
#include <QUrl>
#include "mail/model/MessageView.h"
#include "testing/OutsideJudge.h"
#include "core/settings/Folders.h"
#include "testing/TestSupport.h"
#include <gtest/gtest.h>

namespace mailprintmenu {

using vexatest::HttpRequest;
using vexatest::HttpResponse;
using vexatest::HttpServer;
using vexatest::MailWindowBaseTest;
using vexatest::TFixtureMessageShape;

// Encodes a dark blue picture in memory. The format has to be named, because a buffer has no file
// extension from which Qt could work it out.
QByteArray PNG(int Width, int Height) {
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A 1 x 1 GIF (the program writes no GIF of its own).
const QByteArray GIF = QByteArray::fromHex("47494638396101000100800000ff000000000021f90401000000002c00000000010001000002024401003b");

// A file that can't be opened reads as empty, so a missing output file fails the caller's prefix
// or content check instead of stopping the test here.
QByteArray ReadAll(const QString& Name) {
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fixture with one account and its inbox, plus a temporary folder for everything the tests write.
// The print hooks, the status window and the mail settings outlive a single test, so the fixture
// saves or resets them around each one.
class MailPrintMenuTest : public MailWindowBaseTest {
protected:
    void SetUp() override {
        MailWindowBaseTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function. Without this check
        // the code below would go on to use a fixture that was never completed.
        if (HasFatalFailure()) return;
        Account = AddAccount(QStringLiteral("Print"), 0, false);
        ASSERT_NE(Account, nullptr);
        Inbox = Account->GetSpecialFolders(mftInbox);
        ASSERT_TRUE(Dir.isValid());
        // Both hooks are reached by reference, so a test that assigns one changes it for later
        // tests too. The copies taken here are what TearDown puts back.
        SavedPrinter = MessagePrinting::DefaultPrinter();
        SavedDialog = MessagePrinting::PrintDialog();
        // Remote pictures start out blocked. The picture test relies on this when it expects no
        // request to reach its server before the message is allowed.
        Settings::Mail::DontDownloadImages = true;
        Settings::Mail::ImagesCollected = false;
    }
    // Hooks set by a test capture its local variables or this fixture by reference. The test body
    // has already returned when this runs, so the printer, dialog and status hooks are replaced
    // before the form closes, and nothing called during closing can reach dead variables.
    void TearDown() override {
        MessagePrinting::DefaultPrinter() = SavedPrinter;
        MessagePrinting::PrintDialog() = SavedDialog;
        SetStatusWindow(SavedStatus);
        Settings::Mail::DontDownloadImages.Reset();
        Settings::Mail::ImagesCollected.Reset();
        Settings::Mail::LastSaveFormat.Reset();
        CloseForm();
        MailWindowBaseTest::TearDown();
    }
    // Stores a message from its complete source text. Only the folder and date are added here, so
    // the text must bring its own headers, the empty line after them and the body.
    qint64 AddRaw(const QByteArray& Raw) {
        TFixtureMessageShape shape;
        shape.Folder = Inbox;
        shape.Date = FixedNow();
        shape.Raw = Raw;
        return AddMessage(shape).ID;
    }
    qint64 Add(const QString& Subject) {
        TFixtureMessageShape shape;
        shape.Folder = Inbox;
        shape.Subject = Subject;
        shape.Date = FixedNow();
        return AddMessage(shape).ID;
    }
    // Reads the stored message back by its ID into a list of its own, independent of the window.
    // Tests keep the list alive for as long as they use a message taken from it.
    std::unique_ptr<TMessageList> Load(qint64 ID) {
        auto list = std::make_unique<TMessageList>(*Program);
        list->Load(QString::number(ID));
        return list;
    }
    // Opens the window on a folder and returns once its messages are listed. Tests add their
    // messages first, so that the rows exist when they are looked up by ID.
    TMailForm& OpenIn(qint64 Folder) {
        TMailForm& f = OpenForm();
        f.LoadFolderTree(true, Folder);
        // The folder load goes on after LoadFolderTree returns, driven by a timer. Rebuilding the
        // list is held back until the timer has stopped and no load is running.
        vexauitest::SpinUntil([&] { return !f.ShowMessagesTimer->isActive() && !f.FLoading; });
        f.RebuildMessageList(true, QString(), true);
        return f;
    }
    // Selects rows by a comma-separated ID list, for example 4,7,9. It also clears the
    // right-clicked row, because a row left there from outside the selection would take the place
    // of the selection in the menu commands.
    void Select(TMailForm& F, const QList<qint64>& IDs) {
        QStringList ids;
        for (qint64 id : IDs) ids << QString::number(id);
        SelectNodesByIDs(F.MessagesVT, ids.join(u','));
        F.FPMNode = nullptr;
    }
    // Jobs on the default printer become PDF files job1.pdf, job2.pdf, ...;
    // the document names are recorded.
    void PrintToFiles() {
        // The number is taken before the name is recorded, so with an empty Jobs list the first
        // file is job1.pdf. A test that clears Jobs starts again at 1 and writes over earlier
        // files. Returning true lets the job go ahead.
        MessagePrinting::DefaultPrinter() = [this](QPrinter& Printer) {
            Printer.setOutputFormat(QPrinter::PdfFormat);
            Printer.setOutputFileName(Dir.filePath(QStringLiteral("job%1.pdf").arg(Jobs.size() + 1)));
            Jobs << Printer.docName();
            return true;
        };
    }
    TMailAccount* Account = nullptr;
    qint64 Inbox = 0;
    QTemporaryDir Dir;
    QStringList Jobs;
    std::function<bool(QPrinter&)> SavedPrinter;
    std::function<bool(QWidget*, QPrinter&)> SavedDialog;
    // Setting a status window hands back the previous one. As a member initializer this runs when
    // the fixture is constructed, before SetUp, so the window opened there already works with the
    // empty replacement.
    TStatusWindow SavedStatus = SetStatusWindow(TStatusWindow{});
};

TEST_F(MailPrintMenuTest, thePrintDocumentHeaderBodyAndFooterFollowTheMessage) {
    // Ends after a complete header line, so each case can append further headers. The empty line
    // that closes the headers comes from the case itself.
    const QByteArray head = "From: Ann <ann@example.org>\r\nTo: Bob <bob@example.org>\r\nMIME-Version: 1.0\r\n";
    struct TCase {
        const char* Name;
        QByteArray Raw;
        QStringList Contains, Lacks;
    } cases[] = {
        {"no Cc or Bcc: the date follows the To line",
         head + "Subject: Plain\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nBody\r\n",
         {QStringLiteral("bob@example.org</a>&gt;<br>Date modified: "), QStringLiteral("<br>Title: Plain<br><br>")},
         {QStringLiteral("Cc: "), QStringLiteral("<hr>")}},
        {"Cc and Bcc lines in that order",
         head + "Cc: Cy <cy@example.org>\r\nBcc: dee@example.org\r\nSubject: Copies\r\n"
                "Content-Type: text/plain; charset=utf-8\r\n\r\nBody\r\n",
         {QStringLiteral("<br>Cc: "), QStringLiteral("cy@example.org</a>&gt;<br>Bcc: "),
          QStringLiteral("dee@example.org</a>&gt;<br>Date modified: ")},
         {}},
        {"a plain-text body keeps its breaks and its markup stays text",
         head + "Subject: Lines\r\nContent-Type: text/plain; charset=utf-8\r\n\r\none\r\n<i>two</i>\r\n",
         {QStringLiteral("one<br>&lt;i&gt;two&lt;/i&gt;")},
         {QStringLiteral("<i>two")}},
        {"the subject is escaped",
         head + "Subject: <b>bold</b></body>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nBody\r\n",
         {QStringLiteral("Title: &lt;b&gt;bold&lt;/b&gt;&lt;/body&gt;<br>")},
         {QStringLiteral("<b>bold")}},
        {"attachments that are not inline make the footer",
         head + "Subject: Files\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                "Content-Type: text/plain; charset=utf-8\r\n\r\nSee file\r\n--b\r\n"
                "Content-Type: text/plain; name=\"a<1>.txt\"\r\nContent-Disposition: attachment; filename=\"a<1>.txt\"\r\n\r\n"
                "content\r\n--b--\r\n",
         {QStringLiteral("<br><hr>Attachments:<br>a&lt;1&gt;.txt (")},
         {}},
        {"only inline attachments give no footer",
         head + "Subject: Inline\r\nContent-Type: multipart/related; boundary=\"b\"\r\n\r\n--b\r\n"
                "Content-Type: text/html; charset=utf-8\r\n\r\n<p>Look</p><img src=\"cid:p1@x\">\r\n--b\r\n"
                "Content-Type: image/png; name=\"p.png\"\r\nContent-Transfer-Encoding: base64\r\nContent-ID: <p1@x>\r\n"
                "Content-Disposition: inline; filename=\"p.png\"\r\n\r\n" +
             PNG(2, 2).toBase64() + "\r\n--b--\r\n",
         {QStringLiteral("<p>Look</p>")},
         {QStringLiteral("<hr>"), QStringLiteral("Attachments:")}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto list = Load(AddRaw(c.Raw));
        ASSERT_EQ(list->Count(), 1);
        const QString html = PrintDocumentHTML(*list->Get(0));
        // Fatal, because the searches below say nothing useful about a text that is not the
        // expected document; an empty result would even pass all the Lacks checks.
        ASSERT_TRUE(html.startsWith(QStringLiteral("<html>")));
        EXPECT_TRUE(html.contains(QStringLiteral("From: ")));
        for (const QString& s : c.Contains) EXPECT_TRUE(html.contains(s)) << s.toStdString() << "\n" << html.toStdString();
        for (const QString& s : c.Lacks) EXPECT_FALSE(html.contains(s)) << s.toStdString() << "\n" << html.toStdString();
        const auto document = CreatePrintDocument(*list->Get(0));
        ASSERT_NE(document, nullptr);
        // The document title is metadata, not HTML, so it carries the subject unescaped. For the
        // case with markup in its subject, the title keeps <b> while the page text shows
        // &lt;b&gt;.
        EXPECT_EQ(document->metaInformation(QTextDocument::DocumentTitle), list->Get(0)->GetSubject());
    }
}

// One message holds two GIF pictures, one attached and addressed by cid, one on a local server.
// Rendering it before and after remote pictures are allowed shows which of them are written to
// disk and whether the server was asked.
TEST_F(MailPrintMenuTest, picturesReachTemporaryFilesAsPNGAndRemoteOnesOnlyWhenAllowed) {
    // Every request gets the same picture, whatever its path, so the request count alone tells
    // whether something was fetched.
    HttpServer server([](const HttpRequest&) { return HttpResponse::Text(GIF, "image/gif"); });
    const QString remote = server.URL(QStringLiteral("/r.gif"));
    const QByteArray raw =
        "From: Ann <ann@example.org>\r\nTo: b@example.org\r\nSubject: Pictures\r\nMessage-ID: <pics@example.org>\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"b\"\r\n\r\n--b\r\n"
        "Content-Type: text/html; charset=utf-8\r\n\r\n<p><img src=\"cid:g1@x\"> <img src=\"" +
        remote.toUtf8() +
        "\"></p>\r\n--b\r\nContent-Type: image/gif; name=\"g.gif\"\r\nContent-Transfer-Encoding: base64\r\n"
        "Content-ID: <g1@x>\r\nContent-Disposition: inline; filename=\"g.gif\"\r\n\r\n" +
        GIF.toBase64() + "\r\n--b--\r\n";
    auto list = Load(AddRaw(raw));
    ASSERT_EQ(list->Count(), 1);
    TMessage& message = *list->Get(0);

    // Remote pictures held back: only the inline part is written, and the
    // remote source is out of the document.
    QStringList temp;
    // The second argument receives the names of the picture files written. They still exist after
    // the call, and the caller has to delete them.
    auto document = CreatePrintDocument(message, &temp);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(temp.size(), 1);
    EXPECT_TRUE(temp[0].endsWith(QStringLiteral(".tmp")));
    // The escape ends after 89 because P is not a hexadecimal digit, so the prefix is the byte
    // 0x89 followed by the letters PNG.
    EXPECT_TRUE(ReadAll(temp[0]).startsWith("\x89PNG")) << "the GIF arrives as PNG";
    // The picture must be registered under the URL of its temporary file, as that is the address
    // by which the document looks it up.
    EXPECT_TRUE(document->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(temp[0])).isValid());
    EXPECT_FALSE(document->toHtml().contains(remote));
    EXPECT_EQ(server.RequestCount(), 0) << "nothing fetched while the pictures are blocked";
    for (const QString& t : temp) QFile::remove(t);

    // Allowed: downloaded too, every file listed.
    AllowRemoteImages(QStringLiteral("pics@example.org"));
    // Emptied so that the size checked next counts only the files of the second run: the attached
    // picture and the downloaded one.
    temp.clear();
    const QString html = PrintDocumentHTML(message, &temp);
    ASSERT_EQ(temp.size(), 2);
    // The server counts from the start of the test. With 0 after the blocked run, 1 here means
    // that the remote picture was fetched exactly once.
    EXPECT_EQ(server.RequestCount(), 1);
    for (const QString& t : temp) {
        EXPECT_TRUE(ReadAll(t).startsWith("\x89PNG")) << t.toStdString();
        // The HTML refers to each picture by its percent-encoded file URL, so the comparison has
        // to encode the path the same way.
        EXPECT_TRUE(html.contains(QUrl::fromLocalFile(t).toString(QUrl::FullyEncoded)));
        QFile::remove(t);
    }
    EXPECT_FALSE(html.contains(QLatin1String("cid:g1")));
}

// Covers three ways to print: the action on a selection, the window's Print with its dialog, and
// the action on a right-clicked row. The fourth message stays unselected and serves as the row
// outside the selection.
TEST_F(MailPrintMenuTest, theSelectionPrintsOneJobPerMessageAndCancelSkipsOnlyThatOne) {
    const qint64 ids[] = {Add(QStringLiteral("First")), Add(QStringLiteral("Second")), Add(QStringLiteral("Third")),
                          Add(QStringLiteral("Other"))};
    TMailForm& f = OpenIn(Inbox);
    Select(f, {ids[0], ids[1], ids[2]});
    PrintToFiles();
    // The second job's status is cancelled by the user.
    QStringList statuses;
    TStatusWindow window;
    // Called once for each message as its status opens. Setting Cancel here, before the job has
    // reached the printer, must drop that job only: three statuses are recorded but just two jobs.
    window.Open = [&](const TStatusPtr& Status, bool CanCancel) {
        EXPECT_TRUE(CanCancel);
        statuses << Status->Text();
        if (statuses.size() == 2) Status->Cancel = true;
    };
    window.Close = [] {};
    window.Visible = [] { return true; };
    SetStatusWindow(window);
    f.MessagesVT->setFocus();
    f.CopyUpdate();
    // Triggering a disabled action does nothing in Qt, so this check separates a wrong enabled
    // state from a printing failure.
    ASSERT_TRUE(f.PrintAction->isEnabled());
    f.PrintAction->trigger();
    ASSERT_EQ(statuses.size(), 3);
    ASSERT_EQ(Jobs.size(), 2) << Jobs.join(u',').toStdString();
    // The status text is the same as the job's document name, which allows the two lists to be
    // compared: jobs one and two must match statuses one and three.
    EXPECT_EQ(Jobs, (QStringList{statuses[0], statuses[2]})) << "only the cancelled one is skipped";
    for (int i = 1; i <= 2; ++i)
        EXPECT_TRUE(ReadAll(Dir.filePath(QStringLiteral("job%1.pdf").arg(i))).startsWith("%PDF")) << i;

    // The window's Print asks the dialog for every message.
    SetStatusWindow(TStatusWindow{});
    int dialogs = 0;
    // Counts before it builds the name, so the files run from dialog1.pdf to dialog3.pdf, and the
    // last one existing shows that the third message was printed too.
    MessagePrinting::PrintDialog() = [&](QWidget*, QPrinter& Printer) {
        ++dialogs;
        Printer.setOutputFormat(QPrinter::PdfFormat);
        Printer.setOutputFileName(Dir.filePath(QStringLiteral("dialog%1.pdf").arg(dialogs)));
        return true;
    };
    f.Print();
    EXPECT_EQ(dialogs, 3);
    EXPECT_TRUE(ReadAll(Dir.filePath(QStringLiteral("dialog3.pdf"))).startsWith("%PDF"));

    // A right-clicked row outside the selection prints alone; a selected
    // one prints the selection.
    Jobs.clear();
    // Sets the right-clicked row directly, without opening a menu. The three selected rows stay
    // selected, so a single job named Other proves that the clicked row took precedence.
    f.FPMNode = f.RowOf(FindNodeByID(f.MessagesVT, ids[3]));
    f.PrintAction->trigger();
    EXPECT_EQ(Jobs, QStringList{QStringLiteral("Other")});
    Jobs.clear();
    // This row belongs to the selection, so the whole selection prints again: three jobs, with
    // none cancelled this time.
    f.FPMNode = f.RowOf(FindNodeByID(f.MessagesVT, ids[1]));
    f.PrintAction->trigger();
    EXPECT_EQ(Jobs.size(), 3);
}

// Needs no window or database. The pages found in the finished PDF are compared with the page
// count of the document's layout.
TEST(MailPrintPages, aLongDocumentIsPaintedOnAsManyPagesAsItsLayoutHas) {
    QTextDocument document;
    QString html;
    for (int i = 0; i < 300; ++i) html += QStringLiteral("<p>Line %1 of a long message</p>").arg(i);
    document.setHtml(html);
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    int pages = 0;
    {
        // The writer completes the PDF when it is destroyed. The inner block ends its life before
        // the bytes are searched, while the buffer, declared outside, is still there to take the
        // last of them.
        QPdfWriter writer(&buffer);
        writer.setResolution(300);
        ASSERT_TRUE(PaintPrintDocument(document, writer, QStringLiteral("21.12.2026")));
        // Read after painting, so that it is the count for the layout used on the writer's pages.
        pages = document.pageCount();
    }
    // The lookahead rejects a following letter, so the page tree entry "/Type /Pages" is not
    // counted as a page.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    EXPECT_GT(pages, 1);
    EXPECT_EQ(int(QString::fromLatin1(pdf).count(page)), pages);
}

TEST(MailSavePictureName, isTheLastPathComponentBeforeTheQuery) {
    // The third address shows why the query must be cut off first: taking the text after the last
    // slash of the whole address would give b.png instead of p.jpg.
    const std::pair<const char*, const char*> cases[] = {
        {"a/b/pic.png?x=1", "pic.png"},
        {"https://host/images/logo.gif", "logo.gif"},
        {"http://host/p.jpg?u=a/b.png", "p.jpg"},
        {"pic.png", "pic.png"},
    };
    for (const auto& [address, name] : cases)
        EXPECT_EQ(TMailForm::SavePictureName(QString::fromLatin1(address)), QString::fromLatin1(name)) << address;
}

// The same existing file is chosen as the target twice, first for a download that fails and then
// for one that succeeds.
TEST_F(MailPrintMenuTest, aFailedPictureDownloadWritesNoFileAndASuccessfulOneWritesItWhole) {
    const QByteArray png = PNG(5, 5);
    // The 404 reply carries a body on purpose. Code that ignored the status would write "gone"
    // over the file, and the check of its contents would catch that.
    HttpServer server([&](const HttpRequest& Request) {
        if (Request.Path().startsWith("/ok")) return HttpResponse::Text(png, "image/png");
        HttpResponse gone = HttpResponse::Text("gone");
        gone.Status = 404;
        return gone;
    });
    TMailForm& f = OpenIn(Inbox);
    const QString target = Dir.filePath(QStringLiteral("kept.png"));
    {
        // The block closes the file, which flushes the text to disk before the save command meets
        // it.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the user's own file");
    }
    TDialogAnswerer dialogs;
    // One answer is queued for each of the two save commands below.
    dialogs.AnswerFile(target);
    dialogs.AnswerFile(target);
    f.FCurImagePath = server.URL(QStringLiteral("/missing/pic.png?size=2"));
    f.SavePictMIClick();
    ASSERT_EQ(dialogs.Calls.size(), 1);
    EXPECT_EQ(dialogs.Calls[0].Kind, TDialogKind::SaveFile);
    // The query "?size=2" must not end up in the proposed name, and the default extension is
    // expected without its dot.
    EXPECT_EQ(dialogs.Calls[0].File.FileName, QStringLiteral("pic.png"));
    EXPECT_EQ(dialogs.Calls[0].File.DefaultExt, QStringLiteral("png"));
    // One request shows that the server really was asked, so the file was left alone because of
    // the reply and not because nothing was tried.
    EXPECT_EQ(server.RequestCount(), 1);
    EXPECT_EQ(ReadAll(target), QByteArray("the user's own file")) << "a failed download writes nothing";

    f.FCurImagePath = server.URL(QStringLiteral("/ok/pic.png"));
    f.SavePictMIClick();
    // Full equality also proves that nothing of the earlier text remains.
    EXPECT_EQ(ReadAll(target), png);
}

// The body names its background by plain file name, and the picture is an ordinary attachment.
// Saving it must find that attachment by name and write its decoded bytes.
TEST_F(MailPrintMenuTest, theBackgroundPictureOfTheBodySavesFromItsAttachment) {
    const QByteArray png = PNG(3, 3);
    const qint64 id = AddRaw(
        "From: Ann <ann@example.org>\r\nTo: b@example.org\r\nSubject: Paper\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
        "Content-Type: text/html; charset=utf-8\r\n\r\n<html><body background=\"paper.png\"><p>On paper</p></body></html>\r\n"
        "--b\r\nContent-Type: image/png; name=\"paper.png\"\r\nContent-Transfer-Encoding: base64\r\n"
        "Content-Disposition: attachment; filename=\"paper.png\"\r\n\r\n" +
        png.toBase64() + "\r\n--b--\r\n");
    TMailForm& f = OpenIn(Inbox);
    const QModelIndex node = FindNodeByID(f.MessagesVT, id);
    ASSERT_TRUE(node.isValid());
    f.MessagesVT->setCurrentIndex(node);
    f.ShowFocusedMessage(true);
    QApplication::processEvents();
    ASSERT_TRUE(f.HTML->isVisible());
    QMenu* opened = nullptr;
    // The hook hands the test the menu being opened. It captures a local variable, so it is
    // removed again right after the call.
    f.EditPopupHook = [&](QMenu* Menu) { opened = Menu; };
    f.PreviewContextMenu(f.HTML, QPoint(5, 5));
    f.EditPopupHook = nullptr;
    ASSERT_EQ(opened, f.EditPM);
    ASSERT_TRUE(f.SaveBkgrMI->isVisible());
    QString proposed;
    const QString target = Dir.filePath(QStringLiteral("bg.png"));
    // The file name goes both ways: it arrives holding the proposed name, which is recorded, and
    // leaves holding the path to write to. The dialogs are reset after the trigger because this
    // function refers to local variables.
    SetAttachmentSaveDialogs(
        [&](QWidget*, QString& FileName, const QString&) {
            proposed = FileName;
            FileName = target;
            return true;
        },
        {});
    f.SaveBkgrMI->trigger();
    SetAttachmentSaveDialogs({}, {});
    EXPECT_EQ(proposed, QStringLiteral("paper.png"));
    EXPECT_EQ(ReadAll(target), png);
}

// One row is selected and another right-clicked, so the subject of the single copy tells which of
// the two the command used.
TEST_F(MailPrintMenuTest, aTemplateOfARightClickedUnselectedRowCopiesOnlyIt) {
    const qint64 a = Add(QStringLiteral("Selected one")), b = Add(QStringLiteral("Right-clicked"));
    // A precondition for the later check: only if the folder is missing now does finding it
    // afterwards show that the command created it.
    ASSERT_EQ(Account->GetSpecialFolders(mftTemplates), 0) << "no Templates folder yet";
    TMailForm& f = OpenIn(Inbox);
    Select(f, {a});
    f.FPMNode = f.RowOf(FindNodeByID(f.MessagesVT, b));
    ASSERT_NE(f.GetMenuMessage(), nullptr);
    f.SaveAsTemplateMIClick();
    TMailAccount* account = f.GetSelectedAccount(false);
    ASSERT_NE(account, nullptr);
    const qint64 templates = account->GetSpecialFolders(mftTemplates);
    ASSERT_NE(templates, 0) << "made on the first template";
    TMessageList copies(*Program);
    copies.LoadFromFolder(templates);
    ASSERT_EQ(copies.Count(), 1);
    TMessage& copy = *copies.Get(0);
    EXPECT_EQ(copy.GetSubject(), QStringLiteral("Right-clicked"));
    EXPECT_EQ(copy.MessageStatus(), msDraft);
    EXPECT_TRUE(copy.Unread());
    auto source = Load(b);
    EXPECT_EQ(copy.HeaderValue(QStringLiteral("Message-ID")).trimmed(),
              QStringLiteral("<%1@example.org>").arg(copy.idItem()));
    EXPECT_NE(copy.HeaderMessageID(), source->Get(0)->HeaderMessageID());
}

// The template, the message source and the file dragged out carry the
// message's attachments: the stored text has none of them.
TEST_F(MailPrintMenuTest, aTemplateTheSourceAndADraggedFileKeepTheAttachments) {
    // Plain ASCII, so it can be passed to Python as a command-line argument and compared there.
    // The 1508 bytes become 2012 characters of base64.
    const QByteArray data = QByteArray("PK form ") + QByteArray(1500, 'f');
    TFixtureMessageShape shape;
    shape.Folder = Inbox;
    shape.Date = FixedNow();
    shape.Raw = QByteArray("From: Ann <ann@example.org>\r\nTo: me@example.org\r\nSubject: Form\r\n"
                           "Message-ID: <form@example.org>\r\nMIME-Version: 1.0\r\n"
                           "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                           "--b\r\nContent-Type: text/plain\r\n\r\nfill it in\r\n"
                           "--b\r\nContent-Type: application/octet-stream; name=\"form.bin\"\r\n"
                           "Content-Disposition: attachment; filename=\"form.bin\"\r\n"
                           "Content-Transfer-Encoding: base64\r\n\r\n") +
                data.toBase64() + "\r\n--b--\r\n";
    const qint64 a = AddMessage(shape).ID;
    // Makes sure that the attachment was recorded apart from the text. Otherwise the checks below
    // could pass without anything having been put back together.
    ASSERT_EQ(Program->ReadFieldAsInt64(QStringLiteral("select count(*) from AttachmentNameView where idParent=:P0"), a), 1);
    TMailForm& f = OpenIn(Inbox);
    Select(f, {a});
    // Python's email package reads each form.
    auto judge = [&](const QByteArray& Mime, const char* What) {
        const vexatest::TJudgeResult r = vexatest::RunPythonJudge(QStringLiteral(R"PY(
import sys, email, email.policy
m = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)
files = {p.get_filename(): p.get_content() for p in m.iter_attachments()}
assert files.get('form.bin') == sys.argv[1].encode(), sorted(files)
assert 'fill it in' in m.get_body(preferencelist=('plain',)).get_content()
)PY"),
                                                                  {QString::fromLatin1(data)}, Mime);
        EXPECT_TRUE(r.Ok()) << What << ": " << r.Describe().toStdString();
    };
    judge(f.MessageSourceFull(*f.FView->Messages().FindMessage(a)).toUtf8(), "the source");
    TMessageList fresh(*Program);
    fresh.Load(QString::number(a));
    ASSERT_EQ(fresh.Count(), 1);
    vexatest::TempFolder temp;
    // The temporary folder is a global setting, so it is pointed at the test's own folder for this
    // one call. It is put back before the next assertion, which could leave the test early.
    const QString savedTemp = TempDir;
    TempDir = temp.Path() + u'/';
    const QString dragged = f.SaveMessageForDrag(*fresh.Get(0));
    TempDir = savedTemp;
    QFile file(dragged);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << dragged.toStdString();
    judge(file.readAll(), "the dragged file");
    // Closed before removal, since Windows does not delete a file that is still open.
    file.close();
    QFile::remove(dragged);
    f.SaveAsTemplateMIClick();
    TMailAccount* account = f.GetSelectedAccount(false);
    ASSERT_NE(account, nullptr);
    TMessageList copies(*Program);
    copies.LoadFromFolder(account->GetSpecialFolders(mftTemplates));
    ASSERT_EQ(copies.Count(), 1);
    judge(copies.Get(0)->SourceFull(), "the template");
}

TEST_F(MailPrintMenuTest, theFormatChoiceOfSeveralMessagesPreselectsTheLastFormat) {
    const qint64 a = Add(QStringLiteral("One")), b = Add(QStringLiteral("Two"));
    TMailForm& f = OpenIn(Inbox);
    Select(f, {a, b});
    // Both formats are tried because a fixed default could satisfy one of them by chance: .pdf
    // must preselect item 1 and .eml item 0.
    for (const auto& [format, preselected] : {std::pair{".pdf", 1}, std::pair{".eml", 0}}) {
        Settings::Mail::LastSaveFormat = QString::fromLatin1(format);
        // Starts at a value that no choice has, so a dialog that never appeared can't be mistaken
        // for item 0.
        int shown = -1;
        // Has to be set up before the trigger, which does not return while the modal dialog is
        // open. The handler notes the preselected item and then cancels, so no message is saved.
        auto handled = vexauitest::Once<TRBDialog>([&](TRBDialog* Dialog) {
            shown = Dialog->ItemIndex();
            Dialog->reject();
        });
        f.SaveAsFileMI->trigger();
        EXPECT_TRUE(*handled);
        EXPECT_EQ(shown, preselected) << format;
        EXPECT_EQ(Settings::Mail::LastSaveFormat.Get(), QString::fromLatin1(format)) << "cancelling keeps it";
    }
}

} // namespace mailprintmenu
