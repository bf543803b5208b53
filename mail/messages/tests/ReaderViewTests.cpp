// The reader's view commands on the embedded database and offscreen
// widgets: zoom steps, the body's context menu, the legacy view's picture
// toggle, saving a web picture against a loopback server that cuts the
// body, and the translation bar against a loopback translation service
// that counts its requests.
#include "mail/messages/MessageToolbar.h"
#include "mail/messages/MsgFrm.h"

#include "core/items/MemoryStream.h"
#include "core/platform/FormatText.h"
#include "core/settings/FileServices.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsMail.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "core/web/AzureTranslate.h"
#include "core/web/HTTPClient.h"
#include "mail/messages/WebBrowser.h"
#include "mail/messages/tests/MessagesTestSupport.h"
#include "mail/messages/tests/ReaderFixture.h"
#include "mail/model/Message.h"
#include "mail/window/MailFrm.h"
#include "mail/window/PreviewPictures.h"
#include "testing/LoopbackPeers.h"
#include "testing/TestSupport.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include "ui/foundation/widgets/Edits.h"
#include "ui/foundation/WebView.h"

#include <QTextBlock>
#include "ui/foundation/tests/ModalHelpers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QBuffer>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QMenu>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

QByteArray PngOf(int Width, int Height) {
    QImage Picture(Width, Height, QImage::Format_RGB32);
    Picture.fill(Qt::darkGreen);
    QByteArray Png;
    QBuffer Buffer(&Png);
    Buffer.open(QIODevice::WriteOnly);
    Picture.save(&Buffer, "PNG");
    return Png;
}

// Runs the events until the condition holds (false after five seconds).
template <class P> bool Until(P Done) { return vexatest::ProcessUntil(Done, 5000); }

class ReaderView : public vexatest::ReaderFixture {
protected:
    void SetUp() override {
        ReaderFixture::SetUp();
        vexatest::UseEnglishTexts();
    }
    void TearDown() override {
        Settings::Layout::MailZoomScale.Reset();
        ReaderFixture::TearDown();
    }
    TMessageForm* OpenHtml(const QString& Html, const QString& Subject = QStringLiteral("View")) {
        return Open(Store(Raw(QStringLiteral("From: Friend <friend@example.org>\r\nTo: me@example.org\r\n"
                                             "Subject: %1\r\nMessage-ID: <%1@example.org>")
                                  .arg(Subject),
                              Html, "text/html")));
    }
    // A raw message of HTML with one inline picture "<Name>.png" under the
    // content id "<Name>@example.org", shown at Size.
    TMessageForm* OpenRelated(const QByteArray& Html, const QByteArray& Name, const QByteArray& Png, QSize Size) {
        const QByteArray Source = "From: friend@example.org\r\nSubject: " + Name +
                                  "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"b1\"\r\n\r\n"
                                  "--b1\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" +
                                  Html + "\r\n--b1\r\nContent-Type: image/png; name=\"" + Name +
                                  ".png\"\r\nContent-ID: <" + Name + "@example.org>\r\nContent-Disposition: inline; filename=\"" +
                                  Name + ".png\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Png.toBase64() +
                                  "\r\n--b1--\r\n";
        TMemoryStream Stream(Source);
        TMessageForm* F = ShowMessageFromStream(Stream);
        if (!F) return nullptr;
        WaitForBody(*F);
        F->resize(Size);
        F->HTML->grab();
        QCoreApplication::processEvents();
        return F;
    }
    // A viewport point on the character at Position of a view.
    static QPoint PointAt(QTextEdit* View, int Position) {
        QTextCursor C(View->document());
        C.setPosition(Position);
        const QRect Before = View->cursorRect(C);
        C.setPosition(Position + 1);
        const QRect After = View->cursorRect(C);
        // Near its left end: a picture wider than the view stays under the point.
        return QPoint(Before.left() + qMin(20, (After.left() - Before.left()) / 2), Before.center().y());
    }
    // The document position of the first picture whose source starts with Prefix.
    static int PicturePosition(QTextEdit* View, const QString& Prefix) {
        for (const auto& [Position, Format] : MailPictures::DocumentPictures(View->document()))
            if (Format.name().contains(Prefix)) return Position;
        return -1;
    }
    static int TextPosition(QTextEdit* View, const QString& Text) {
        return int(View->document()->toPlainText().indexOf(Text)) + 1;
    }
};

} // namespace

// This program has no browser engine beside it (and, run as root, the
// engine's sandbox would refuse anyway): HTML shows in the built-in view and
// the reason is kept.
TEST_F(ReaderView, withoutTheBrowserEngineHTMLShowsInTheBuiltInView) {
    TMessageForm* F = OpenHtml(QStringLiteral("<p>Shown by the built-in view</p>"));
    ASSERT_NE(F, nullptr);
    EXPECT_EQ(F->HTML2, nullptr);
    EXPECT_FALSE(F->FHTML2Created);
    EXPECT_FALSE(F->HTML->isHidden());
    EXPECT_TRUE(F->HTML->toPlainText().contains(QStringLiteral("Shown by the built-in view")));
    EXPECT_FALSE(WebViewFailure().isEmpty());
}

TEST_F(ReaderView, addressesOfAPlainTextBodyAreLinks) {
    const qint64 Id = Store(Raw(QStringLiteral("From: Friend <friend@example.org>\r\nTo: me@example.org\r\nSubject: Links\r\n"
                                               "Message-ID: <links@example.org>"),
                                QStringLiteral("See https://example.org/page for more, or www.example.com today.")));
    TMessageForm* F = Open(Id);
    ASSERT_NE(F, nullptr);
    ASSERT_TRUE(F->TextMem->isVisibleTo(F));
    QStringList Links;
    for (QTextBlock B = F->TextMem->document()->begin(); B.isValid(); B = B.next())
        for (auto It = B.begin(); !It.atEnd(); ++It)
            if (It.fragment().charFormat().isAnchor())
                Links << It.fragment().text() + u'=' + It.fragment().charFormat().anchorHref();
    EXPECT_EQ(Links.size(), 2) << Links.join(u' ').toStdString();
    EXPECT_TRUE(Links.value(0).startsWith(QStringLiteral("https://example.org/page=https://example.org/page")))
        << Links.join(u' ').toStdString();
}

TEST_F(ReaderView, zoomStepsRoundHalvesToEvenAndStayWithinBounds) {
    TMessageForm* F = Open(StoreText(QStringLiteral("Zoom")));
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->TextMem->isVisibleTo(F));
    struct Case {
        int From;
        char Step;
        int To;
    };
    const Case Cases[] = {{100, '+', 125}, {125, '+', 156}, {156, '+', 195}, {40, '-', 40},
                          {900, '+', 1000}, {1000, '+', 1000}, {125, '-', 100}, {333, '0', 100}};
    for (const Case& K : Cases) {
        SCOPED_TRACE(testing::Message() << K.From << K.Step);
        Settings::Layout::MailZoomScale = K.From;
        if (K.Step == '+') F->ZoomInMI->trigger();
        else if (K.Step == '-') F->ZoomOutMI->trigger();
        else F->ZoomResetMI->trigger();
        EXPECT_EQ(Settings::Layout::MailZoomScale.Get(), K.To);
        // The plain view takes the percent.
        EXPECT_DOUBLE_EQ(F->TextMem->document()->defaultFont().pointSizeF(), 10.0 * K.To / 100.0);
    }
}

TEST_F(ReaderView, findInThePlainViewAsksForTheTextAndSelectsItFromTheTopAgain) {
    TMessageForm* F = Open(StoreText(QStringLiteral("Find")));
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->TextMem->isVisibleTo(F));
    for (int Round = 0; Round < 2; ++Round) {
        auto Asked = vexauitest::Once<TInputTextDialog>([](TInputTextDialog* D) {
            D->TextEd->setText(QStringLiteral("body"));
            D->OKBtn->click();
        });
        F->FindMI->trigger();
        EXPECT_TRUE(*Asked);
        // The second search passes the end and starts at the top again.
        EXPECT_EQ(F->TextMem->textCursor().selectedText(), QStringLiteral("body")) << Round;
    }
}

TEST_F(ReaderView, ctrlWithTheWheelOverTheBodyZoomsAndKeepsAtLeastForty) {
    TMessageForm* F = OpenHtml(QStringLiteral("<p>Wheel</p>"));
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->HTML->isVisibleTo(F));
    const auto Wheel = [&](int Delta, Qt::KeyboardModifiers Mods) {
        QWheelEvent E(QPointF(20, 20), F->HTML->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, Delta),
                      Qt::NoButton, Mods, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(F->HTML->viewport(), &E);
    };
    Settings::Layout::MailZoomScale = 100;
    Wheel(120, Qt::ControlModifier);
    EXPECT_EQ(Settings::Layout::MailZoomScale.Get(), 125);
    Wheel(120, Qt::NoModifier);
    EXPECT_EQ(Settings::Layout::MailZoomScale.Get(), 125) << "a plain wheel scrolls";
    Settings::Layout::MailZoomScale = 40;
    Wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(Settings::Layout::MailZoomScale.Get(), 40);
}

TEST_F(ReaderView, aStoredBarLayoutNamingUnknownItemsKeepsTheKnownOnes) {
    Settings::Mail::MsgViewToolbarOrder = QStringLiteral("-6020,-99999,junk,,-6018");
    TMessageForm* F = OpenHtml(QStringLiteral("<p>Layout</p>"));
    ASSERT_TRUE(F);
    const QList<QAction*> Items = F->ButtonsTB->actions();
    EXPECT_EQ(Items.indexOf(F->FButtonsBar->BarItem(F->Forward)), 0);
    EXPECT_LT(Items.indexOf(F->FButtonsBar->BarItem(F->Forward)), Items.indexOf(F->ReplyTBI));
    Settings::Mail::MsgViewToolbarOrder.Reset();
}

TEST_F(ReaderView, anAddressChipHintsItsWholeAddressAndHidesWhenLeft) {
    const QString Long = QStringLiteral("someone.with.a.very.long.name.") + QString(200, u'x') + QStringLiteral("@example.org");
    const qint64 Id = Store(Raw(QStringLiteral("From: Friend <friend@example.org>\r\nTo: %1\r\nSubject: Hint").arg(Long),
                                QStringLiteral("Body")));
    TMessageForm* F = Open(Id);
    ASSERT_TRUE(F);
    const QList<QToolButton*> Chips = F->AddressChips(1);
    ASSERT_FALSE(Chips.isEmpty());
    QToolButton* Chip = Chips.first();
    EXPECT_EQ(Chip->property("Address").toString(), Long);
    SetItemHintDelays(2000, 0);
    F->move(0, 0);
    // Past the contact mark: the address part of the chip.
    const QPoint Inside(ScaleByDPI(30), Chip->height() / 2);
    // The hint serves the control under the mouse.
    QCursor::setPos(Chip->mapToGlobal(Inside));
    QMouseEvent Move(QEvent::MouseMove, QPointF(Inside), Chip->mapToGlobal(QPointF(Inside)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(Chip, &Move);
    EXPECT_TRUE(ItemHintPending() || (ItemHintWindow() && ItemHintWindow()->isVisible()));
    QEvent Leave(QEvent::Leave);
    QCoreApplication::sendEvent(Chip, &Leave);
    EXPECT_FALSE(ItemHintPending() || (ItemHintWindow() && ItemHintWindow()->isVisible()));
    SetItemHintDelays(0, 0);
}

TEST_F(ReaderView, theContextMenuOffersAddressLinkAndPictureEntriesByWhatIsUnderTheMouse) {
    TMessageForm* F = OpenRelated("<p><a href=\"mailto:anna@example.org\">anna@example.org</a> and "
                                  "<a href=\"https://example.org/page\">the page</a></p>"
                                  "<p><img src=\"cid:pic@example.org\"> and <img src=\"file:///tmp/elsewhere.png\"></p>",
                                  "pic", PngOf(40, 30), QSize(700, 500));
    ASSERT_TRUE(F);
    QTextBrowser* View = F->HTML;
    const int Cid = PicturePosition(View, QStringLiteral("cid:"));
    const int File = PicturePosition(View, QStringLiteral("file:"));
    ASSERT_GE(Cid, 0);
    ASSERT_GE(File, 0);
    struct Case {
        const char* Name;
        QPoint At;
        bool CopyLink, Address, Picture;
    };
    const Case Cases[] = {
        {"bare mailto address", PointAt(View, TextPosition(View, QStringLiteral("anna@"))), false, true, false},
        {"web link", PointAt(View, TextPosition(View, QStringLiteral("the page"))), true, false, false},
        {"cid picture of an attachment", PointAt(View, Cid), false, false, true},
        {"file picture that is no attachment", PointAt(View, File), false, false, false},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(K.Name);
        F->EditPMPopup(View, K.At);
        EXPECT_EQ(F->CopyLinkMI->isVisible(), K.CopyLink);
        for (QAction* A : {F->AddAdrMI, F->ComposeMailMI, F->CopyEmailMI}) EXPECT_EQ(A->isVisible(), K.Address);
        EXPECT_EQ(F->CopyImageMI->isVisible(), K.Picture);
        EXPECT_EQ(F->SavePictMI->isVisible(), K.Picture);
        EXPECT_FALSE(F->CutMI->isEnabled());
        EXPECT_FALSE(F->PasteMI->isEnabled());
    }
    // Copy follows the view's selection.
    EXPECT_FALSE(F->CopyMI->isEnabled());
    F->SelectAllMI->trigger();
    EXPECT_TRUE(F->CopyMI->isEnabled());
    F->CopyMI->trigger();
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("the page")));
    QTextCursor None(View->document());
    View->setTextCursor(None);
    EXPECT_FALSE(F->CopyMI->isEnabled());
    // The address without "mailto:" goes to the clipboard.
    F->EditPMPopup(View, Cases[0].At);
    EXPECT_EQ(F->FCurURL, QStringLiteral("anna@example.org"));
    F->CopyEmailMI->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("anna@example.org"));
    // Copying the attachment picture puts it on the clipboard.
    F->EditPMPopup(View, Cases[2].At);
    F->CopyImageMI->trigger();
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(40, 30));
    // Without the printing and export units the print and save-as entries are hidden.
    EXPECT_FALSE(F->FilePrintMI->isVisible());
    EXPECT_FALSE(F->PrintTBI->isVisible());
    EXPECT_FALSE(F->SaveAsFileMI->isVisible());
}

TEST_F(ReaderView, showThisPictureUnblocksThePictureUnderTheMenuOnly) {
    // A stranger's remote pictures stay blocked; nothing listens on port 9.
    const QString Html = QStringLiteral("<p>Two</p><p><img src=\"http://127.0.0.1:9/one.png\" width=\"60\" height=\"30\"> "
                                        "<img src=\"http://127.0.0.1:9/two.png\" width=\"60\" height=\"30\"></p>");
    TMessageForm* F = Open(Store(Raw(QStringLiteral("From: Stranger <stranger@example.org>\r\nSubject: Blocked"), Html,
                                     "text/html")));
    ASSERT_TRUE(F);
    F->resize(700, 500);
    ASSERT_TRUE(F->ShowImagesPan->isVisibleTo(F));
    QTextBrowser* View = F->HTML;
    const int One = PicturePosition(View, QStringLiteral("one.png"));
    ASSERT_GE(One, 0);
    F->EditPMPopup(View, PointAt(View, One));
    EXPECT_TRUE(F->ShowImageMI->isVisible());
    EXPECT_TRUE(F->ShowAllImagesMI->isVisible());
    F->ShowImageMI->trigger();
    EXPECT_EQ(MailPictures::FormatAt(View->document(), One).toImageFormat().name(),
              QStringLiteral("http://127.0.0.1:9/one.png"));
    EXPECT_TRUE(F->LegacyHasHiddenImages()) << "the other picture stays blocked";
    EXPECT_TRUE(F->ShowImagesPan->isVisibleTo(F));
    F->EditPMPopup(View, PointAt(View, One));
    EXPECT_FALSE(F->ShowImageMI->isVisible());
    const int Two = PicturePosition(View, QStringLiteral("two.png"));
    F->EditPMPopup(View, PointAt(View, Two));
    F->ShowImageMI->trigger();
    EXPECT_FALSE(F->LegacyHasHiddenImages());
    EXPECT_FALSE(F->ShowImagesPan->isVisibleTo(F));
}

TEST_F(ReaderView, printAndSaveAsEntriesFollowTheirSeams) {
    std::vector<bool> Printed;
    int Saved = 0;
    SetReaderPrintHook([&](TMessageForm&, bool WithDialog) { Printed.push_back(WithDialog); });
    SetReaderSaveAsFileHook([&](TMessageForm&) { ++Saved; });
    TMessageForm* F = Open(StoreText(QStringLiteral("Print")));
    ASSERT_TRUE(F);
    EXPECT_TRUE(F->FilePrintMI->isVisible());
    EXPECT_TRUE(F->SaveAsFileMI->isVisible());
    F->FilePrintMI->trigger();
    F->PrintTBI->trigger();
    F->SaveAsFileMI->trigger();
    EXPECT_EQ(Printed, (std::vector<bool>{true, false}));
    EXPECT_EQ(Saved, 1);
    SetReaderPrintHook({});
    SetReaderSaveAsFileHook({});
}

TEST_F(ReaderView, aLegacyPictureClickShowsItsOwnSizeAndBackButNeverFitsOneInATable) {
    TMessageForm* F = OpenRelated(
        "<p>Wide</p><p><img src=\"cid:wide@example.org\" width=\"400\" height=\"100\"></p>"
        "<table><tr><td><img src=\"cid:wide@example.org\" width=\"400\" height=\"100\"></td></tr></table>",
        "wide", PngOf(1600, 400), QSize(800, 600));
    ASSERT_TRUE(F);
    QTextBrowser* View = F->HTML;
    const auto Pictures = MailPictures::DocumentPictures(View->document());
    ASSERT_EQ(Pictures.size(), 2u);
    const auto WidthAt = [&](int Position) {
        return MailPictures::FormatAt(View->document(), Position).toImageFormat().width();
    };
    for (const auto& [Position, Format] : Pictures) {
        const bool InTable = MailPictures::InTable(View->document(), Position);
        SCOPED_TRACE(InTable ? "in a table" : "in a paragraph");
        F->FImageSizes.clear();
        // The picture is shown at 400 of its 1600 pixels: a click shows it whole.
        View->verticalScrollBar()->setValue(0);
        View->ensureCursorVisible();
        QTextCursor C(View->document());
        C.setPosition(Position);
        View->setTextCursor(C);
        View->ensureCursorVisible();
        const QPoint At = PointAt(View, Position);
        F->HTMLMouseMove(At);
        {
            const auto Hit = MailPictures::PictureAt(View, At);
            ASSERT_TRUE(Hit.Found()) << At.x() << "," << At.y();
            ASSERT_EQ(MailPictures::NaturalSize(View->document(), Hit.Format), QSize(1600, 400));
            ASSERT_EQ(Hit.Format.width(), 400);
        }
        ASSERT_EQ(F->FHTMLZoomCursor, 4);
        EXPECT_TRUE(F->HTMLMouseDown(Qt::LeftButton, At));
        EXPECT_LE(WidthAt(Position), 0) << "its own size: no width of the document's";
        ASSERT_EQ(F->FImageSizes.size(), 1u);
        EXPECT_EQ(F->FImageSizes[0].Size, QStringLiteral("400=100"));
        // The second click fits it again, except inside a table.
        View->setTextCursor(C);
        View->ensureCursorVisible();
        const QPoint Again = PointAt(View, Position);
        F->HTMLMouseMove(Again);
        ASSERT_EQ(F->FHTMLZoomCursor, 5);
        EXPECT_TRUE(F->HTMLMouseDown(Qt::LeftButton, Again));
        EXPECT_TRUE(F->FImageSizes.empty());
        const QTextImageFormat After = MailPictures::FormatAt(View->document(), Position).toImageFormat();
        EXPECT_EQ(After.boolProperty(MailPictures::PictureFitProperty), !InTable);
        EXPECT_GT(WidthAt(Position), 0);
        EXPECT_LE(WidthAt(Position), 400);
        // A right button never toggles.
        EXPECT_FALSE(F->HTMLMouseDown(Qt::RightButton, Again));
    }
    // A new display forgets the sizes: positions belong to one document.
    F->FImageSizes.push_back({QStringLiteral("1=1"), 1});
    F->ShowBodyTimerTimer();
    EXPECT_TRUE(F->FImageSizes.empty());
}

TEST_F(ReaderView, aWebPictureIsSavedWholeOrNotAtAll) {
    const QByteArray Png = PngOf(20, 10);
    bool Cut = false;
    vexatest::HttpServer Web([&](const vexatest::HttpRequest&) {
        vexatest::HttpResponse R = vexatest::HttpResponse::Text(Cut ? Png.left(30) : Png, "image/png");
        // A cut answer promises more than it sends, then closes.
        if (Cut) R.Headers << qMakePair(QByteArray("Content-Length"), QByteArray::number(Png.size()));
        return R;
    });
    OfflineMode = false;
    QTemporaryDir Folder;
    const QString Name = Folder.filePath(QStringLiteral("picture.png"));
    const QString URL = Web.URL(QStringLiteral("/images/picture.png?size=2"));
    EXPECT_EQ(TMessageForm::WebPictureFileName(URL), QStringLiteral("picture.png"));
    QString Error;
    Cut = true;
    EXPECT_FALSE(TMessageForm::DownloadPictureToFile(URL, Name, Error));
    EXPECT_FALSE(QFile::exists(Name)) << "a cut download leaves no file";
    EXPECT_EQ(Error, Format(GetLangStr(6137), {URL}));
    // An answer that is no picture leaves no file either.
    vexatest::HttpServer Text([](const vexatest::HttpRequest&) { return vexatest::HttpResponse::Text("<html>"); });
    EXPECT_FALSE(TMessageForm::DownloadPictureToFile(Text.URL(QStringLiteral("/a.png")), Name, Error));
    EXPECT_FALSE(QFile::exists(Name));
    Cut = false;
    EXPECT_TRUE(TMessageForm::DownloadPictureToFile(URL, Name, Error)) << Error.toStdString();
    QFile Saved(Name);
    ASSERT_TRUE(Saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(Saved.readAll(), Png);
}

// --- translation ---------------------------------------------------------------------------

namespace {

const QString German = QStringLiteral("Guten Tag, wir treffen uns morgen in Berlin zum Mittagessen.");
const QString English = QStringLiteral("Good day, we meet tomorrow in Berlin for lunch.");

class ReaderTranslation : public ReaderView {
protected:
    void SetUp() override {
        ReaderView::SetUp();
        OfflineMode = false;
        THTTPClient::SetDefaultCAFile(FIdentity.CAFile);
        Settings::Mail::TranslatorHost.Set(QStringLiteral("127.0.0.1:%1").arg(FServer.Port()));
        Settings::Mail::TranslatorKey.Set(QStringLiteral("0123456789abcdef0123456789abcdef"));
        Settings::Mail::TranslationNever.Reset();
        UIValues::Mail::TranslationLanguage.Reset();
        UIValues::Mail::TranslationEnabled = true;
        ParseLangsJSon(LoadResourceText(QString::fromLatin1(DEFAULT_LANGS)));
    }
    void TearDown() override {
        CloseAllMessageWindows();
        // Jobs still running answer into nothing.
        vexatest::ProcessFor(50);
        THTTPClient::SetDefaultCAFile(QString());
        Settings::Mail::TranslatorHost.Reset();
        Settings::Mail::TranslatorKey.Reset();
        Settings::Mail::TranslationNever.Reset();
        UIValues::Mail::TranslationEnabled.Reset();
        ReaderView::TearDown();
    }
    int Count(const char* Path) const {
        int N = 0;
        for (const vexatest::HttpRequest& R : FServer.Requests()) N += R.Path() == Path;
        return N;
    }
    qint64 StoreBody(const QString& Subject, const QString& Body, qint64 Folder = 0) {
        return Store(Raw(QStringLiteral("From: Freund <freund@example.de>\r\nTo: me@example.org\r\nSubject: %1\r\n"
                                        "Message-ID: <%1@example.de>")
                             .arg(Subject),
                         Body),
                     Folder);
    }
    // Waits until the message was detected (one more detection request answered).
    TMessageForm* OpenDetected(qint64 idMessage) {
        const int Before = Count("/detect");
        TMessageForm* F = Open(idMessage);
        if (!F) return nullptr;
        EXPECT_TRUE(vexatest::ProcessUntil([&] { return Count("/detect") > Before; }));
        vexatest::ProcessUntil([&] { return !F->FMessage || !F->FMessage->DetectedLangs.isEmpty(); }, 3000);
        return F;
    }
    vexatest::TempFolder FFolder;
    vexatest::TlsIdentity FIdentity = vexatest::TlsIdentity::Make(FFolder.Path());
    QByteArray FDetected = "de";
    int FStallMs = 0;
    vexatest::HttpServer FServer{FIdentity, [this](const vexatest::HttpRequest& R) {
                                     if (R.Path() == "/detect")
                                         return vexatest::HttpResponse::Text(
                                             R"([{"language":")" + FDetected +
                                                 R"(","score":1.0,"isTranslationSupported":true}])",
                                             "application/json");
                                     vexatest::HttpResponse A = vexatest::HttpResponse::Text(
                                         R"([{"translations":[{"text":")" + English.toUtf8() + R"(","to":"en"}]}])",
                                         "application/json");
                                     A.StallBeforeMs = FStallMs;
                                     return A;
                                 }};
};

} // namespace

TEST_F(ReaderTranslation, aGermanMessageIsOfferedTranslatedShownAgainAndTheKeptTranslationNeedsNoRequest) {
    TMessageForm* F = OpenDetected(StoreBody(QStringLiteral("Treffen"), German));
    ASSERT_TRUE(F);
    ASSERT_TRUE(Until([&] { return F->TranslatePan->isVisibleTo(F); }));
    EXPECT_EQ(F->FMessage->DetectedLangs, QStringLiteral("de"));
    EXPECT_EQ(F->TranslateCB->itemData(0).toString(), QStringLiteral("de"));
    EXPECT_GT(F->TranslateCB->count(), 10) << "all other languages follow";
    EXPECT_EQ(F->TranslateNeverBtn->text(), Format(GetLangStr(1668), {F->TranslateCB->itemText(0)}));
    EXPECT_EQ(F->TranslateBtn->text(), GetLangStr(1664));

    F->TranslateBtn->click();
    ASSERT_TRUE(Until([&] { return F->TextMem->toPlainText().contains(English); }));
    EXPECT_EQ(F->TranslateBtn->text(), GetLangStr(1667));
    EXPECT_FALSE(F->TranslateCB->isVisibleTo(F));
    EXPECT_EQ(F->TranslateLab->text(), Format(GetLangStr(1666), {F->TranslateCB->itemText(0)}));
    EXPECT_EQ(Count("/translate"), 1);

    F->TranslateBtn->click();
    ASSERT_TRUE(Until([&] { return F->TextMem->toPlainText().contains(German); }));
    ASSERT_TRUE(Until([&] { return F->TranslatePan->isVisibleTo(F); }));
    EXPECT_EQ(F->TranslateBtn->text(), GetLangStr(1664));

    F->TranslateBtn->click();
    ASSERT_TRUE(Until([&] { return F->TextMem->toPlainText().contains(English); }));
    EXPECT_EQ(Count("/translate"), 1) << "the kept translation is shown without a request";
    EXPECT_EQ(Count("/detect"), 1) << "a message is detected once";
}

TEST_F(ReaderTranslation, noBarForTheTargetLanguageOrANeverListedOneAndPtIsNotHiddenByPtBR) {
    struct Case {
        const char* Detected;
        const char* Never;
        bool Bar;
    };
    const Case Cases[] = {{"en", "", false},   {"de", "fr,DE", false},  {"pt", "pt-BR", true},
                          {"pt", "es, pt", false}, {"xx", "", false}};
    int N = 0;
    for (const Case& K : Cases) {
        SCOPED_TRACE(testing::Message() << K.Detected << " never " << K.Never);
        FDetected = K.Detected;
        Settings::Mail::TranslationNever = QString::fromLatin1(K.Never);
        TMessageForm* F = OpenDetected(StoreBody(QStringLiteral("Case%1").arg(++N), German));
        ASSERT_TRUE(F);
        vexatest::ProcessFor(50);
        EXPECT_EQ(F->TranslatePan->isVisibleTo(F), K.Bar);
        F->close();
    }
    EXPECT_TRUE(TMessageForm::LanguageIsNever(QStringLiteral("pt-BR, PT"), QStringLiteral("pt")));
    EXPECT_FALSE(TMessageForm::LanguageIsNever(QStringLiteral("pt-BR"), QStringLiteral("pt")));
    EXPECT_FALSE(TMessageForm::LanguageIsNever(QString(), QStringLiteral("pt")));
}

TEST_F(ReaderTranslation, closingHidesOnlyThisMessagesBarAndNeverHidesTheLanguageEverywhere) {
    TMessageForm* A = OpenDetected(StoreBody(QStringLiteral("Erste"), German));
    ASSERT_TRUE(A);
    ASSERT_TRUE(Until([&] { return A->TranslatePan->isVisibleTo(A); }));
    A->TranslateCloseBtn->click();
    EXPECT_FALSE(A->TranslatePan->isVisibleTo(A));
    EXPECT_TRUE(A->FMessage->TransIsHidden);
    // Shown again, the message keeps its bar closed.
    A->LoadMessage();
    WaitForBody(*A);
    vexatest::ProcessFor(50);
    EXPECT_FALSE(A->TranslatePan->isVisibleTo(A));

    TMessageForm* B = OpenDetected(StoreBody(QStringLiteral("Zweite"), German));
    ASSERT_TRUE(B);
    ASSERT_TRUE(Until([&] { return B->TranslatePan->isVisibleTo(B); }));
    B->TranslateNeverBtn->click();
    EXPECT_FALSE(B->TranslatePan->isVisibleTo(B));
    EXPECT_EQ(Settings::Mail::TranslationNever.Get(), QStringLiteral("de"));
    TMessageForm* C = OpenDetected(StoreBody(QStringLiteral("Dritte"), German));
    ASSERT_TRUE(C);
    vexatest::ProcessFor(50);
    EXPECT_FALSE(C->TranslatePan->isVisibleTo(C));
}

TEST_F(ReaderTranslation, aLateResultForAMessageNoLongerShownIsDropped) {
    const qint64 First = StoreBody(QStringLiteral("Langsam"), German);
    const qint64 Second = StoreBody(QStringLiteral("Naechste"), QStringLiteral("Noch eine Nachricht aus Hamburg."));
    TMessageForm* F = OpenDetected(First);
    ASSERT_TRUE(F);
    ASSERT_TRUE(Until([&] { return F->TranslatePan->isVisibleTo(F); }));
    FStallMs = 700;
    F->TranslateBtn->click();
    // The window moves on to the next message before the answer arrives.
    RekeyMessageWindow(F, QString::number(Second));
    F->LoadMessage();
    WaitForBody(*F);
    ASSERT_EQ(F->FMessage->idItem(), Second);
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return Count("/translate") == 1; }));
    vexatest::ProcessFor(300);
    EXPECT_FALSE(F->TextMem->toPlainText().contains(English));
    EXPECT_TRUE(F->FMessage->CurrTranslationFrom.isEmpty());
    TMessageList Reloaded(*DB);
    Reloaded.Load(QString::number(First));
    ASSERT_EQ(Reloaded.Count(), 1);
    Reloaded.Get(0)->LoadTranslations();
    EXPECT_FALSE(Reloaded.Get(0)->HasTranslation(QStringLiteral("de"), QStringLiteral("en")));
}

TEST_F(ReaderTranslation, sentItemsAndSwitchedOffTranslationAreNeverDetected) {
    const qint64 Sent = StoreBody(QStringLiteral("Gesendet"), German, Account->GetSpecialFolders(mftSentItems));
    TMessageForm* F = Open(Sent);
    ASSERT_TRUE(F);
    vexatest::ProcessFor(300);
    EXPECT_FALSE(F->TranslatePan->isVisibleTo(F));
    UIValues::Mail::TranslationEnabled = false;
    TMessageForm* G = Open(StoreBody(QStringLiteral("Aus"), German));
    ASSERT_TRUE(G);
    vexatest::ProcessFor(300);
    EXPECT_EQ(FServer.RequestCount(), 0);
    EXPECT_FALSE(G->TranslatePan->isVisibleTo(G));
}
