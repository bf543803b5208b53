// The preview pane over the fixture's mailbox: what a showing fills and
// empties, its retry and deferral while one runs, the remote-picture policy
// with a loopback picture server, the picture tail, the mark-read timer, and
// the header strip's rows, order, wrapping and overflow; the list's columns,
// sort normalisation and header clicks.
#include "mail/window/MailBrowser.h"
#include "mail/window/MailFrm.h"
#include "mail/transfer/NewMail.h"
#include "mail/window/FilterListFrm.h"
#include "mail/window/MailFolderNodes.h"
#include "mail/window/MailHTML.h"
#include "mail/window/MessageListDelegate.h"
#include "mail/window/MessageWindowHooks.h"
#include "mail/window/MessageListModel.h"
#include "mail/window/tests/MailWindowFixture.h"
#include "modules/frames/TagEditFrame.h"

#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "core/settings/SettingsItems.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailWindowSeam.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/AttachmFrame2.h"
#include "testing/LoopbackPeers.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/shell/MailWindowShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"
#include "testing/MailWindowShellFake.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using vexatest::MailWindowTest;
using vexatest::TFixtureMessageShape;
using vexatest::HttpRequest;
using vexatest::HttpResponse;
using vexatest::HttpServer;

QByteArray PNG() {
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool WaitFor(const std::function<bool()>& Done, int Ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!Done() && clock.elapsed() < Ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return Done();
}

// A MIME message with these headers and an HTML or a plain body.
QByteArray Mime(const QString& Headers, const QString& Body, bool Html) {
    QString raw = Headers;
    raw += QStringLiteral("MIME-Version: 1.0\r\nContent-Type: text/%1; charset=utf-8\r\n\r\n")
               .arg(Html ? QStringLiteral("html") : QStringLiteral("plain"));
    raw += Body + QStringLiteral("\r\n");
    return raw.toUtf8();
}

class MailPreviewTest : public MailWindowTest {
protected:
    void SetUp() override {
        MailWindowTest::SetUp();
        if (HasFatalFailure()) return;
        Settings::Mail::DontDownloadImages = true;
        Settings::Mail::ImagesCollected = false;
        QuickReplyDraftTexts().clear();
        LastShownMessageID = 0;
    }
    void TearDown() override {
        TMailForm::FCleanHTMLHook = nullptr;
        Settings::Mail::ShowPreview.Reset();
        Settings::Mail::DontDownloadImages.Reset();
        Settings::Mail::ImagesCollected.Reset();
        QuickReplyDraftTexts().clear();
        CloseForm();
        MailWindowTest::TearDown();
    }

    TMailForm& OpenIn(qint64 Folder) {
        TMailForm& f = OpenForm();
        f.UpdateData();
        QApplication::processEvents();
        f.LoadFolderTree(true, Folder);
        WaitFor([&] { return !f.ShowMessagesTimer->isActive() && !f.FLoading; });
        EXPECT_EQ(f.GetSelectedFolderID(), Folder);
        f.RebuildMessageList(true, QString(), true);
        return f;
    }
    // Focuses the message's row and shows it at once.
    void Show(TMailForm& F, qint64 ID, bool Force = false) {
        const QModelIndex node = FindNodeByID(F.MessagesVT, ID);
        ASSERT_TRUE(node.isValid()) << ID;
        F.MessagesVT->setCurrentIndex(node);
        F.ShowFocusedMessage(Force);
    }
    qint64 Add(qint64 Folder, const QString& Headers, const QString& Body, bool Html, bool Unread = false) {
        TFixtureMessageShape shape;
        shape.Folder = Folder;
        shape.Date = DaysAgo(0, 8);
        shape.Unread = Unread;
        shape.Raw = Mime(Headers, Body, Html);
        return AddMessage(shape).ID;
    }
    // The rows of the header strip and their visible address buttons.
    static QList<QWidget*> Rows(TMailForm& F) {
        return F.Header1Pan->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    }
    static QList<QToolButton*> Buttons(QWidget* Row, bool VisibleOnly = true) {
        QList<QToolButton*> out;
        QWidget* box = Row->findChild<QWidget*>(QStringLiteral("Scrl"), Qt::FindDirectChildrenOnly);
        if (!box) return out;
        for (QToolButton* b : box->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
            if (b->property("Tag").toInt() != 920 && (!VisibleOnly || !b->isHidden())) out << b;
        return out;
    }
    static QToolButton* Overflow(QWidget* Row) {
        QWidget* box = Row->findChild<QWidget*>(QStringLiteral("Scrl"), Qt::FindDirectChildrenOnly);
        for (QToolButton* b : box->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
            if (b->property("Tag").toInt() == 920) return b;
        return nullptr;
    }
    static QStringList Captions(QWidget* Row) {
        QStringList out;
        for (QToolButton* b : Buttons(Row)) out << b->property("Address").toString();
        return out;
    }
};

TEST_F(MailPreviewTest, groupRowEmptiesThePaneAndTheMessageIsRedoneAfterwards) {
    const qint64 id = Add(Work.Inbox(), QStringLiteral("From: Ann <ann@example.org>\r\nTo: me@example.org\r\n"
                                                       "Subject: Plain one\r\n"),
                          QStringLiteral("Hello there,\r\nsee you."), false);
    TMailForm& f = OpenIn(Work.Inbox());
    Show(f, id);
    EXPECT_EQ(LastShownMessageID, id);
    EXPECT_EQ(f.SubjectEd->toPlainText(), QStringLiteral("Plain one"));
    EXPECT_TRUE(f.TextMem->isVisible()) << "a plain body shows in the text view";
    EXPECT_EQ(f.PageControl1->currentWidget(), f.TextTS);
    EXPECT_TRUE(f.TextMem->toPlainText().contains(QStringLiteral("see you.")));
    EXPECT_FALSE(f.Header1PanPan->isHidden());

    // A group row of the date groups.
    const TMsgRow* group = nullptr;
    for (auto& r : f.FListModel->Root()->Children)
        if (TMailForm::IsGroupRow(r.get())) group = r.get();
    ASSERT_NE(group, nullptr);
    f.MessagesVT->setCurrentIndex(f.NodeOf(group));
    f.ShowFocusedMessage(false);
    EXPECT_EQ(LastShownMessageID, 0);
    EXPECT_FALSE(f.TextMem->isHidden());
    EXPECT_TRUE(f.TextMem->toPlainText().isEmpty());
    EXPECT_TRUE(f.HTML->isHidden());
    EXPECT_TRUE(f.HTML2WindowParent->isHidden());
    for (QWidget* w : {f.Header1PanPan, static_cast<QWidget*>(f.SubjectEd), f.BottomEmptyPan})
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    EXPECT_EQ(f.AttachmFilesFrame1->GetAttachments()->Count(), 0);
    EXPECT_EQ(f.AttachmFilesFrame2->GetAttachments()->Count(), 0);

    Show(f, id);
    EXPECT_EQ(LastShownMessageID, id);
    EXPECT_TRUE(f.TextMem->toPlainText().contains(QStringLiteral("Hello there,")));
    EXPECT_FALSE(f.Header1PanPan->isHidden());
}

TEST_F(MailPreviewTest, previewOffChangesNothing) {
    const qint64 id = Add(Work.Inbox(), QStringLiteral("From: a@example.org\r\nSubject: Off\r\n"),
                          QStringLiteral("<p>Body</p>"), true);
    Settings::Mail::ShowPreview = false;
    TMailForm& f = OpenIn(Work.Inbox());
    f.SubjectEd->setPlainText(QStringLiteral("untouched"));
    Show(f, id, true);
    EXPECT_EQ(LastShownMessageID, 0);
    EXPECT_EQ(f.SubjectEd->toPlainText(), QStringLiteral("untouched"));
    EXPECT_TRUE(f.HTML->GetSource().isEmpty());
    EXPECT_FALSE(f.FMessageLoading);
}

TEST_F(MailPreviewTest, nestedRequestRetriesByTimerAndABodyArrivingMeanwhileIsPostedAfterIt) {
    const qint64 first = Add(Work.Inbox(), QStringLiteral("From: a@example.org\r\nSubject: First\r\n"),
                             QStringLiteral("<p>One</p>"), true);
    TMailForm& f = OpenIn(Work.Inbox());
    int handovers = 0;
    bool nestedArmed = false;
    TMailForm::FCleanHTMLHook = [&](const QString&) {
        if (++handovers > 1) return;
        // A focus change and a body arriving while the first showing runs.
        f.ShowFocusedMessage(true);
        nestedArmed = f.ShowMessageTimer->isActive() && f.ShowMessageTimer->property("Tag").toInt() == 1;
        QCoreApplication::sendEvent(&f, new TMailWindowEvent(MailMessageReloadEventType, 0, first));
    };
    Show(f, first);
    EXPECT_TRUE(nestedArmed) << "the nested request became a forced retry";
    EXPECT_FALSE(f.FMessageLoading);
    EXPECT_TRUE(f.FLoadedDeferred.empty()) << "the deferred body was re-posted at the end";
    // The re-posted body reload shows the message again; that showing
    // stops the retry, which has nothing left to do.
    EXPECT_TRUE(WaitFor([&] { return handovers >= 2 && !f.ShowMessageTimer->isActive(); }));
    EXPECT_EQ(LastShownMessageID, first);
    EXPECT_EQ(f.ShowMessageTimer->property("Tag").toInt(), 0);
}

TEST_F(MailPreviewTest, failingHandOverIsLoggedAndTheShowingEnds) {
    const qint64 id = Add(Work.Inbox(), QStringLiteral("From: a@example.org\r\nSubject: Broken\r\n"),
                          QStringLiteral("<p>Body</p>"), true);
    TMailForm& f = OpenIn(Work.Inbox());
    ClearActionLogForTesting();
    TMailForm::FCleanHTMLHook = [](const QString&) { throw std::runtime_error("view gone"); };
    Show(f, id);
    EXPECT_FALSE(f.FMessageLoading);
    EXPECT_TRUE(f.HTML->GetSource().isEmpty()) << "the pane keeps what the reset left";
    EXPECT_TRUE(ActionLogText().contains(QStringLiteral("view gone"))) << ActionLogText().toStdString();
}

TEST_F(MailPreviewTest, forcedShowingOfTheSameMessageKeepsTheQuickReplyDraft) {
    const qint64 id = Add(Work.Inbox(), QStringLiteral("From: a@example.org\r\nSubject: Draft\r\n"),
                          QStringLiteral("Text body"), false);
    TMailForm& f = OpenIn(Work.Inbox());
    QuickReplyDraftTexts() << QString::number(id) + QStringLiteral("=Typed answer");
    Show(f, id);
    auto* editor = f.QREditEd->RichViewEdit();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Typed answer"));
    Show(f, id, true);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Typed answer"));
    EXPECT_FALSE(f.QuickReplyPnl->isHidden());
    EXPECT_FALSE(f.QRSendBtn->isEnabled()) << "nothing to send until the user types";
}

TEST_F(MailPreviewTest, theBlockedPicturesBarOffersItsMenuAndEachChoiceShowsThePictures) {
    HttpServer server([](const HttpRequest&) { return HttpResponse::Text(PNG(), "image/png"); });
    const QString html = QStringLiteral("<p>Look</p><img src=\"%1\">").arg(server.URL(QStringLiteral("/bar.png")));
    const qint64 id = Add(Work.Inbox(),
                          QStringLiteral("From: Bea <bea@example.org>\r\nSubject: Pictures\r\n"
                                         "Message-ID: <bar-1@example.org>\r\n"),
                          html, true);
    Settings::Contacts::CollectEmails = false;
    TMailForm& f = OpenIn(Work.Inbox());
    Show(f, id);
    ASSERT_TRUE(f.HasBlockedImages());
    ASSERT_FALSE(f.ShowImagesPan->isHidden());
    EXPECT_EQ(f.ShowImagesLab->text(), GetLangStr(6116));
    // A click on the bar opens its three choices.
    QMenu* offered = nullptr;
    f.ShowImagesPopupHook = [&](QMenu* Menu) { offered = Menu; };
    QTest::mouseClick(f.ShowImagesLab, Qt::LeftButton);
    f.ShowImagesPopupHook = nullptr;
    ASSERT_EQ(offered, f.ShowImagesPM);
    EXPECT_EQ(f.ShowImagesPM->actions(), (QList<QAction*>{f.ShowImNowMI, f.ShowImThisMI, f.ShowImAlwaysMI}));
    for (QAction* a : f.ShowImagesPM->actions()) EXPECT_FALSE(a->text().isEmpty());
    // This sender, declined at the warning: nothing changes.
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDCANCEL);
        f.ShowImThisMI->trigger();
        ASSERT_EQ(answers.Calls().size(), 1u);
        EXPECT_EQ(answers.Calls()[0].Text, GetLangStr(6120));
    }
    EXPECT_FALSE(Settings::Contacts::CollectEmails.Get());
    EXPECT_TRUE(f.HasBlockedImages());
    // Now: the pictures load at once and stay allowed for the message.
    f.ShowImNowMI->trigger();
    EXPECT_FALSE(f.HasBlockedImages());
    EXPECT_TRUE(f.ShowImagesPan->isHidden());
    EXPECT_TRUE(server.WaitForRequests(1));
    Show(f, id, true);
    EXPECT_FALSE(f.FHasHiddenImages) << "the message was allowed";
    // Always for everybody turns the blocking off.
    Settings::Mail::DontDownloadImages = true;
    Settings::Mail::ImagesCollected = true;
    f.ShowImAlwaysMI->trigger();
    EXPECT_FALSE(Settings::Mail::DontDownloadImages.Get());
    EXPECT_FALSE(Settings::Mail::ImagesCollected.Get());
    // This sender, confirmed: addresses are collected and kept in sight.
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDOK);
        f.ShowImThisMI->trigger();
        EXPECT_EQ(answers.Calls().size(), 1u);
    }
    EXPECT_TRUE(Settings::Contacts::CollectEmails.Get());
    EXPECT_TRUE(Settings::Mail::ImagesCollected.Get());
    Settings::Contacts::CollectEmails.Reset();
    Settings::Mail::ImagesCollected.Reset();
    Settings::Mail::DontDownloadImages.Reset();
}

TEST_F(MailPreviewTest, remotePicturesBlockedInTheInboxShownInDraftsAndFetchedOnceAllowed) {
    HttpServer server([](const HttpRequest&) { return HttpResponse::Text(PNG(), "image/png"); });
    const QString html = QStringLiteral("<p>Look</p><img src=\"%1\">").arg(server.URL(QStringLiteral("/pic.png")));
    const qint64 inbox = Add(Work.Inbox(),
                             QStringLiteral("From: Ann <ann@example.org>\r\nSubject: Remote\r\n"
                                            "Message-ID: <remote-1@example.org>\r\n"),
                             html, true);
    const qint64 draft = Add(Work.Roles.value(mftDrafts), QStringLiteral("From: me@example.org\r\nSubject: D\r\n"),
                             html, true);
    TMailForm& f = OpenIn(Work.Inbox());
    Show(f, inbox);
    EXPECT_TRUE(f.HTML->isVisible());
    EXPECT_TRUE(f.FHasHiddenImages);
    EXPECT_FALSE(f.ShowImagesPan->isHidden());
    EXPECT_TRUE(f.HasBlockedImages());
    EXPECT_TRUE(f.FInitText.contains(DisabledImagePrefix));
    WaitFor([] { return false; }, 200);
    EXPECT_EQ(server.RequestCount(), 0) << "nothing fetched while blocked";

    AllowRemoteImages(QStringLiteral("remote-1@example.org"));
    Show(f, inbox, true);
    EXPECT_FALSE(f.FHasHiddenImages);
    EXPECT_TRUE(f.ShowImagesPan->isHidden());
    EXPECT_TRUE(server.WaitForRequests(1));
    EXPECT_TRUE(WaitFor([&] { return f.HTML->PendingFetches() == 0; }));
    EXPECT_EQ(server.RequestCount(), 1);

    TMailForm& d = OpenIn(Work.Roles.value(mftDrafts));
    Show(d, draft);
    EXPECT_FALSE(d.FHasHiddenImages) << "drafts show their pictures";
    EXPECT_FALSE(d.FInitText.contains(DisabledImagePrefix));
    EXPECT_TRUE(d.QuickReplyPnl->isHidden()) << "no quick reply in drafts";
}

TEST_F(MailPreviewTest, pictureTailTakesUpperCaseExtensionsAndLeavesContentIdPicturesOut) {
    const qint64 id = Add(Work.Inbox(), QStringLiteral("From: a@example.org\r\nSubject: Pictures\r\n"),
                          QStringLiteral("<p>See attached</p>"), true);
    qint64 photo = 0, inlinePart = 0, document = 0;
    {
        TAttachmentList list(*DB, id);
        const struct {
            const char* Name;
            const char* CID;
            qint64* ID;
        } parts[] = {{"PHOTO.JPG", "", &photo}, {"logo.png", "cid:logo@example.org", &inlinePart},
                     {"notes.txt", "", &document}};
        for (const auto& p : parts) {
            TAttachment* a = list.AddNew();
            a->SetFileName(QString::fromLatin1(p.Name));
            a->CID = QString::fromLatin1(p.CID);
            const QByteArray data = PNG();
            a->GetDataStream().Write(data.constData(), data.size());
            *p.ID = a->idAttachment;
        }
        list.Store(false);
    }
    TMailForm& f = OpenIn(Work.Inbox());
    Show(f, id);
    const QString tail = f.PictureTail();
    EXPECT_TRUE(tail.startsWith(QStringLiteral("<br><hr>PHOTO.JPG<br><img class=\"toggle-image fit\" src=\"cid:")))
        << tail.toStdString();
    EXPECT_TRUE(tail.contains(QStringLiteral("cid:%1\"><br><br>").arg(photo)));
    EXPECT_FALSE(tail.contains(QStringLiteral("logo.png")));
    EXPECT_FALSE(tail.contains(QStringLiteral("notes.txt")));
    EXPECT_TRUE(f.FInitText.endsWith(tail));
}

TEST_F(MailPreviewTest, removingAnAttachmentInThePreviewStoresTheSizeOfWhatIsLeftAndUpdatesTheOtherView) {
    const qint64 id = Add(Work.Inbox(), QStringLiteral("From: a@example.org\r\nSubject: Two files\r\n"),
                          QStringLiteral("Files attached"), false);
    qint64 big = 0;
    {
        TAttachmentList list(*DB, id);
        for (const auto& [name, size] : {std::pair{"big.bin", 60000}, std::pair{"small.bin", 12000}}) {
            TAttachment* a = list.AddNew();
            a->SetFileName(QString::fromLatin1(name));
            const QByteArray data(size, 'x');
            a->GetDataStream().Write(data.constData(), data.size());
            if (size == 60000) big = a->idAttachment;
        }
        list.Store(false);
    }
    const auto storedSize = [&] {
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select MsgSize from MessageView where idMessage=:P0"));
        q.Params()[0].SetAsInt64(id);
        q.ExecQuery();
        const qint64 size = q.Eof() ? -1 : q.Fields(0).AsInt64();
        q.Close();
        return size;
    };
    // A size no count gives: what follows the removal is measured afresh.
    DB->ExecWriteSQL(1, QStringLiteral("update MessageView set MsgSize=1 where idMessage=:P0"), id, false);
    TMailForm& f = OpenIn(Work.Inbox());
    Show(f, id);
    ASSERT_EQ(f.AttachmFilesFrame1->GetAttachments()->Count(), 2);
    ASSERT_EQ(f.AttachmFilesFrame2->GetAttachments()->Count(), 2);
    TPromptAnswerer answers;
    answers.AnswerButton(IDYES);
    f.AttachmFilesFrame1->DeleteExecute(int(f.AttachmFilesFrame1->GetAttachments()->IndexOfItem(big)));
    // The small file is still counted, the big one no longer.
    const qint64 size = storedSize();
    EXPECT_GE(size, 12000);
    EXPECT_LT(size, 60000);
    TMessage* shown = f.GetFocusedMessage();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Size(), size) << "the list row shows the stored size";
    // The attachment page offers only what is left.
    ASSERT_EQ(f.AttachmFilesFrame2->GetAttachments()->Count(), 1);
    EXPECT_EQ(f.AttachmFilesFrame2->GetAttachments()->Get(0)->FileName(), QStringLiteral("small.bin"));
}

TEST_F(MailPreviewTest, markReadTimerWaitsWhileTheUserJustMarkedTheMessage) {
    const qint64 id = Add(Work.Inbox(), QStringLiteral("From: a@example.org\r\nSubject: Unread\r\n"),
                          QStringLiteral("Text"), false, true);
    TMailForm& f = OpenIn(Work.Inbox());
    f.FNotSetRead = MailTickCount();
    Show(f, id);
    EXPECT_FALSE(f.MarkReadTimer->isActive()) << "marked by the user a moment ago";
    f.FNotSetRead = MailTickCount() - 1000;
    Show(f, id, true);
    EXPECT_TRUE(f.MarkReadTimer->isActive());
    EXPECT_EQ(f.FSetReadID, id);
    EXPECT_EQ(f.MarkReadTimer->interval(), Settings::Mail::MarkReadAfter.Get() * 1000);
}

// The delayed read mark: the shown unread message is marked read in the
// database when its period ends with the window in front, and a negative
// period (the options' "do not mark read") never arms it.
TEST_F(MailPreviewTest, markReadTimerMarksTheShownMessageReadAndANegativePeriodNever) {
    const qint64 first = Add(Work.Inbox(), QStringLiteral("From: a@example.org\r\nSubject: First\r\n"),
                             QStringLiteral("Text"), false, true);
    const qint64 second = Add(Work.Inbox(), QStringLiteral("From: b@example.org\r\nSubject: Second\r\n"),
                              QStringLiteral("Text"), false, true);
    auto storedUnread = [&](qint64 ID) {
        return DB->ReadFieldAsInt64(QStringLiteral("select Unread from MessageView where idMessage=:P0"), ID);
    };
    TMailForm& f = OpenIn(Work.Inbox());
    f.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return f.isActiveWindow(); }, 30000));
    f.FNotSetRead = MailTickCount() - 1000;
    Settings::Mail::MarkReadAfter = -1;
    Show(f, second);
    EXPECT_FALSE(f.MarkReadTimer->isActive());
    Settings::Mail::MarkReadAfter = 0;
    Show(f, first);
    EXPECT_TRUE(WaitFor([&] { return storedUnread(first) == 0; }, 30000));
    EXPECT_FALSE(f.FView->Messages().FindMessage(first)->Unread());
    EXPECT_EQ(storedUnread(second), 1) << "left without a period";
    Settings::Mail::MarkReadAfter.Reset();
}

TEST_F(MailPreviewTest, headersOnlyMessageOfALocalFolderHidesTheTextPanelWithoutError) {
    // Headers only: no body lines stored.
    TFixtureMessageShape shape;
    shape.Folder = Pop.Inbox();
    shape.Date = DaysAgo(0, 8);
    shape.Raw = QByteArrayLiteral("From: a@example.org\r\nSubject: Headers only\r\nMIME-Version: 1.0\r\n"
                                  "Content-Type: text/html; charset=utf-8\r\n\r\n");
    const qint64 id = AddMessage(shape).ID;
    TMailForm& f = OpenIn(Pop.Inbox());
    Show(f, id);
    EXPECT_EQ(LastShownMessageID, id);
    EXPECT_TRUE(f.MsgTextPnl->isHidden());
    EXPECT_FALSE(f.FMessageLoading);
}

TEST_F(MailPreviewTest, failedDecryptionShowsTheMessageAsStoredUnderARedStrip) {
    const qint64 id = Add(Work.Inbox(), QStringLiteral("From: a@example.org\r\nSubject: Secret\r\n"),
                          QStringLiteral("Stored text"), false);
    TMailForm& f = OpenIn(Work.Inbox());
    TMessage* m = f.FView->Messages().FindMessage(id);
    ASSERT_NE(m, nullptr);
    m->SetPGPFlags(pfEncryptedMIME);
    int asked = 0;
    auto& hooks = MessageWindowHooks();
    const auto saved = hooks.DecryptPGPMessage;
    hooks.DecryptPGPMessage = [&](TMessage&, QWidget*, const TPGPSignatureEvent&, std::unique_ptr<TMessageList>&) {
        ++asked;
        return false; // no key
    };
    Show(f, id);
    hooks.DecryptPGPMessage = saved;
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(f.DecrPan->isHidden());
    EXPECT_EQ(f.DecrLab->text(), GetLangStr(6073));
    EXPECT_EQ(f.DecrPan->palette().color(QPalette::Window), QColor(Qt::red));
    EXPECT_TRUE(f.TextMem->toPlainText().contains(QStringLiteral("Stored text")));
}

// ---- Header strip ----

TEST_F(MailPreviewTest, headerRowsSplitAddressesAsTheirQuotesSay) {
    const qint64 id = Add(Work.Inbox(), QStringLiteral("From: Ann <ann@example.org>\r\nSubject: H\r\n"),
                          QStringLiteral("x"), false);
    TMailForm& f = OpenIn(Work.Inbox());
    Show(f, id);
    struct Case {
        QString Text;
        QStringList Buttons;
    };
    const Case cases[] = {
        {QStringLiteral("\"Doe, John\" <john@example.org>, bob@example.org"),
         {QStringLiteral("\"Doe, John\" <john@example.org>"), QStringLiteral("bob@example.org")}},
        // The comma comes before any at sign: one entry.
        {QStringLiteral("Doe, John <john@example.org>"), {QStringLiteral("Doe, John <john@example.org>")}},
        // An escaped quote keeps the name quoted.
        {QStringLiteral("\"Say \\\"hi, there\\\"\" <s@example.org>, t@example.org"),
         {QStringLiteral("\"Say \\\"hi, there\\\"\" <s@example.org>"), QStringLiteral("t@example.org")}},
        {QStringLiteral("noaddress, other"), {QStringLiteral("noaddress, other")}},
        // A comma after the last address leaves no empty entry.
        {QStringLiteral(" a@example.org , b@example.org,"), {QStringLiteral("a@example.org"),
                                                           QStringLiteral("b@example.org")}},
    };
    for (const Case& c : cases) {
        f.AddHeaderLine(f.Header1Pan, GetLangStr(6002), c.Text, 1);
        f.HeaderPanResize(f.Header1Pan);
        EXPECT_EQ(Captions(Rows(f)[1]), c.Buttons) << c.Text.toStdString();
    }
}

TEST_F(MailPreviewTest, contactChangesReachTheHeaderButtons) {
    const qint64 id = Add(Work.Inbox(), QStringLiteral("From: Ann <ann@example.org>\r\nTo: bob@example.org\r\nSubject: C\r\n"),
                          QStringLiteral("x"), false);
    TMailForm& f = OpenIn(Work.Inbox());
    Show(f, id);
    QToolButton* from = Buttons(Rows(f)[0]).value(0);
    ASSERT_NE(from, nullptr);
    from->setProperty("ImageIndex", 0);
    InstallMailModule();
    IMailWindowShell* mail = ShellInterface<IMailWindowShell>();
    ASSERT_NE(mail, nullptr);
    mail->MailContactsChanged();
    EXPECT_EQ(from->property("ImageIndex").toInt(), 80) << "no contact has the address";
}

TEST_F(MailPreviewTest, headerWithoutRecipientsShowsTheNoRecipientButtonAndTwoRowsWithTheDate) {
    const qint64 id = Add(Work.Inbox(), QStringLiteral("From: Ann <ann@example.org>\r\nSubject: Nobody\r\n"),
                          QStringLiteral("x"), false);
    TMailForm& f = OpenIn(Work.Inbox());
    Show(f, id);
    const QList<QWidget*> rows = Rows(f);
    ASSERT_EQ(rows.size(), 4);
    const QList<QToolButton*> to = Buttons(rows[1]);
    ASSERT_EQ(to.size(), 1);
    EXPECT_EQ(to[0]->property("Address").toString(), GetLangStr(6185));
    EXPECT_EQ(to[0]->menu(), nullptr) << "no address menu";
    EXPECT_TRUE(rows[1]->findChild<QLabel*>()->isHidden()) << "no caption label";
    for (int i : {2, 3})
        EXPECT_TRUE(rows[i]->findChild<QWidget*>(QStringLiteral("Scrl"))->isHidden()) << i;
    ASSERT_NE(f.DateLbl, nullptr);
    EXPECT_FALSE(f.DateLbl->text().isEmpty());
    EXPECT_EQ(f.DateLbl->y(), f.Header1Pan->mapTo(f.Header1PanPan, rows[1]->pos()).y());
    EXPECT_GT(f.DateLbl->x(), f.Header1PanPan->width() / 2) << "against the right edge";
}

TEST_F(MailPreviewTest, theDateStandsBesideTheRecipientsNotOverThem) {
    QStringList to;
    for (int i = 0; i < 6; ++i) to << QStringLiteral("Person Number %1 <person%1@example.org>").arg(i);
    const qint64 id = Add(Work.Inbox(),
                          QStringLiteral("From: Ann Long-Name <ann.long.name@example.org>\r\nTo: ") + to.join(u',') +
                              QStringLiteral("\r\nSubject: Date\r\nDate: Wed, 16 Dec 2026 09:00:00 +0000\r\n"),
                          QStringLiteral("x"), false);
    // The folder tree and the list keep 300 pixels between them; the
    // preview gets the rest.
    Settings::Layout::MailFoldersWidth = 100;
    Settings::Layout::MailMessageWidth = 200;
    TMailForm& f = OpenIn(Work.Inbox());
    for (int width : {470, 900}) {
        SCOPED_TRACE(width);
        f.resize(width + 300, 700);
        Show(f, id);
        f.HeaderPanResize(f.Header1Pan);
        ASSERT_NE(f.DateLbl, nullptr);
        ASSERT_FALSE(f.DateLbl->text().isEmpty());
        const QRect date = f.DateLbl->geometry();
        for (QWidget* row : Rows(f))
            for (QToolButton* b : Buttons(row)) {
                if (!b->isVisibleTo(f.Header1PanPan)) continue;
                const QRect r(b->mapTo(f.Header1PanPan, QPoint(0, 0)), b->size());
                EXPECT_FALSE(r.intersects(date)) << b->text().toStdString();
            }
    }
    Settings::Layout::MailFoldersWidth.Reset();
    Settings::Layout::MailMessageWidth.Reset();
}

TEST_F(MailPreviewTest, manyRecipientsWrapToFourLinesAndTheRestGoesBehindTheOverflowButton) {
    QStringList to;
    for (int i = 0; i < 120; ++i) to << QStringLiteral("Person Number %1 <person%1@example.org>").arg(i);
    QStringList from;
    for (int i = 0; i < 30; ++i) from << QStringLiteral("sender%1@example.org").arg(i);
    const qint64 id = Add(Work.Inbox(),
                          QStringLiteral("From: %1\r\nTo: %2\r\nSubject: Crowd\r\n")
                              .arg(from.join(QStringLiteral(", ")), to.join(QStringLiteral(", "))),
                          QStringLiteral("x"), false);
    TMailForm& f = OpenIn(Work.Inbox());
    Show(f, id);
    const QList<QWidget*> rows = Rows(f);
    const QList<QToolButton*> shown = Buttons(rows[1]);
    ASSERT_FALSE(shown.isEmpty());
    const int h = shown[0]->height() + 5;
    EXPECT_LT(shown.size(), 120);
    for (QToolButton* b : shown) EXPECT_LT(b->y(), 4 * h) << "no fifth line";
    EXPECT_LE(rows[1]->height(), 4 * h);
    QToolButton* more = Overflow(rows[1]);
    ASSERT_NE(more, nullptr);
    EXPECT_FALSE(more->isHidden());
    EXPECT_LT(more->y(), 4 * h) << "on the last visible line";
    const QStringList hidden = more->toolTip().split(u'\n');
    EXPECT_EQ(hidden.size() + shown.size(), 120);
    EXPECT_EQ(hidden.last(), QStringLiteral("Person Number 119 <person119@example.org>"));
    EXPECT_EQ(more->text(), GetLangStr(6249).toUpper());
    // Sized to its caption and to the line, as the address buttons are.
    EXPECT_EQ(more->height(), h - 5);
    EXPECT_EQ(more->width(), QFontMetrics(more->font()).horizontalAdvance(more->text()) + ScaleByDPI(14));
    EXPECT_LE(more->x() + more->width(), more->parentWidget()->width()) << "inside its row";

    // The From row never wraps and has no overflow.
    for (QToolButton* b : Buttons(rows[0])) EXPECT_EQ(b->y(), 0);
    EXPECT_TRUE(Overflow(rows[0])->isHidden());

    // The same width lays nothing out again.
    const int width = f.FHeaderWidth;
    EXPECT_EQ(width, f.Header1Pan->contentsRect().width());
    shown[0]->move(3, 3);
    f.HeaderPanResize(f.Header1Pan);
    EXPECT_EQ(shown[0]->pos(), QPoint(3, 3));
}

TEST_F(MailPreviewTest, ownAddressesComeFirstThenOtherIdentitiesThenTheRest) {
    const qint64 id = Add(Work.Inbox(),
                          QStringLiteral("From: x@example.org\r\nTo: first@example.org, Alias <alias@work.example>, "
                                         "Me <ME@work.example>, last@example.org\r\nSubject: Order\r\n"),
                          QStringLiteral("x"), false);
    TMailForm& f = OpenIn(Work.Inbox());
    TMailAccount* account = f.FFolderView->FAccounts.FindAccount(Work.ID);
    ASSERT_NE(account, nullptr);
    account->GetDefIdentity()->SetEmail(QStringLiteral("me@work.example"));
    account->GetIdentities().AddNew()->SetEmail(QStringLiteral("alias@work.example"));
    Show(f, id);
    EXPECT_EQ(Captions(Rows(f)[1]),
              (QStringList{QStringLiteral("Me <ME@work.example>"), QStringLiteral("Alias <alias@work.example>"),
                           QStringLiteral("first@example.org"), QStringLiteral("last@example.org")}));
}

// ---- Columns and sort ----

class MailColumnsTest : public MailPreviewTest {
protected:
    void SetUp() override {
        MailPreviewTest::SetUp();
        Settings::Mail::CardView = false;
    }
    void TearDown() override {
        Settings::Mail::CardView.Reset();
        MailPreviewTest::TearDown();
    }
    static bool ColumnShown(TMailForm& F, qint32 Field) {
        const qsizetype i = F.FColumnFields.indexOf(Field);
        return i >= 0 && !F.MessagesVT->header()->isSectionHidden(int(i));
    }
};

TEST_F(MailColumnsTest, newSentItemsFolderShowsRecipientsAndNoDates) {
    TMailForm& f = OpenIn(Work.Roles.value(mftSentItems));
    ASSERT_FALSE(f.FColumnFields.isEmpty());
    EXPECT_FALSE(f.MessagesVT->isHeaderHidden());
    EXPECT_EQ(f.FListModel->columnCount(), f.FColumnFields.size());
    EXPECT_FALSE(f.FColumnFields.contains(790)) << "no folder column in a folder";
    EXPECT_FALSE(ColumnShown(f, 704));
    EXPECT_TRUE(ColumnShown(f, 705));
    EXPECT_FALSE(ColumnShown(f, 707));
    EXPECT_FALSE(ColumnShown(f, 708));
    // Icon columns have no caption; text columns the upper-cased name and a hint.
    const int subject = int(f.FColumnFields.indexOf(706));
    ASSERT_GE(subject, 0);
    EXPECT_EQ(f.FListModel->headerData(subject, Qt::Horizontal).toString(), f.FView->GetFieldName(706).toUpper());
    EXPECT_EQ(f.FListModel->headerData(subject, Qt::Horizontal, Qt::ToolTipRole).toString(),
              GetLangStr(2320).replace(QStringLiteral("%s"), f.FView->GetFieldName(706)));
    const int attachment = int(f.FColumnFields.indexOf(702));
    if (attachment >= 0) {
        EXPECT_TRUE(f.FListModel->headerData(attachment, Qt::Horizontal).toString().isEmpty());
        EXPECT_EQ(f.FListModel->headerData(attachment, Qt::Horizontal, ColumnImageRole).toInt(), 0);
    }

    // The Inbox keeps its sender and date columns.
    f.LoadFolderTree(true, Work.Inbox());
    f.RebuildMessageList(true, QString(), true);
    EXPECT_TRUE(ColumnShown(f, 704));
}

TEST_F(MailColumnsTest, combinedInboxesWithoutStoredColumnsGetTheAccountLayout) {
    TMailForm& f = OpenForm();
    f.UpdateData();
    QModelIndex combined;
    for (int i = 0; i < f.FoldersVT->model()->rowCount(); ++i) {
        const QModelIndex node = f.FoldersVT->model()->index(i, 0);
        const TMailFolderNodeInfo info = MailFolderNodeInfo(node);
        if (info.Account && info.Account->GetidAccount() == 2) combined = node;
    }
    if (!combined.isValid()) GTEST_SKIP() << "the tree shows no combined inboxes";
    f.FoldersVT->setCurrentIndex(combined);
    WaitFor([&] { return !f.ShowMessagesTimer->isActive() && !f.FLoading; });
    ASSERT_TRUE(f.IsAllInboxesSelected());
    f.RebuildMessageList(true, QString(), true);
    const QList<qint32> first = f.FColumnFields.mid(0, 13);
    EXPECT_EQ(first, (QList<qint32>{790, 701, 702, 712, 703, 704, 705, 706, 707, 708, 709, 710, 711}));
    for (qint32 field : {790, 701, 706, 710}) EXPECT_TRUE(ColumnShown(f, field)) << field;
    EXPECT_FALSE(ColumnShown(f, 711));
}

TEST_F(MailColumnsTest, cardLayoutNormalisesTheSortAndNamesIt) {
    Settings::Mail::CardView = true;
    TMailForm& f = OpenIn(Work.Inbox());
    struct Case {
        const char* Stored;
        qint32 Sort;
        int Item;
        bool Down;
    };
    const Case cases[] = {
        {"705", -707, 6, true},  // not a card sort: received, newest first
        {"-708", -707, 6, true}, // sent sorts by received, same direction
        {"708", 707, 6, false},
        {"704", 704, 0, false},
        {"-713", -713, 7, true},
    };
    for (const Case& c : cases) {
        f.FView->SetSortFields({QString::fromLatin1(c.Stored)});
        f.FView->Store();
        f.RebuildMessageList(false, QString(), true);
        EXPECT_EQ(f.FView->SortField(), c.Sort) << c.Stored;
        EXPECT_TRUE(f.MessagesVT->isHeaderHidden());
        const QString caption = QStringLiteral("    ") + GetLangStrItem(6153, c.Item) +
                                (c.Down ? QStringLiteral(" \u2193") : QStringLiteral(" \u2191")) +
                                QStringLiteral(" / ") + f.GroupByBtn->text();
        EXPECT_EQ(f.QSortBtn->text(), caption) << c.Stored;
    }
}

TEST_F(MailColumnsTest, headerClickSortsShiftAddsALevelAndTheFilterGlyphWaitsAfterClosing) {
    TMailForm& f = OpenIn(Work.Inbox());
    const int subject = int(f.FColumnFields.indexOf(706));
    const int from = int(f.FColumnFields.indexOf(704));
    ASSERT_GE(subject, 0);
    ASSERT_GE(from, 0);
    f.MessagesVTHeaderClick(subject, Qt::NoModifier, 0);
    EXPECT_EQ(f.FView->SortFields().value(0), QStringLiteral("706"));
    f.MessagesVTHeaderClick(from, Qt::ShiftModifier, 0);
    EXPECT_EQ(f.FView->SortFields(), (QStringList{QStringLiteral("706"), QStringLiteral("704")}));
    EXPECT_TRUE(f.MessagesVTHeaderDrawQueryElements(from)) << "a secondary sort mark";
    const int pinned = int(f.FColumnFields.indexOf(793));
    if (pinned >= 0) {
        f.MessagesVTHeaderClick(pinned, Qt::NoModifier, 0);
        EXPECT_EQ(f.FView->SortFields().size(), 2) << "the pinned column does not sort";
    }

    // Column filters: the glyph at a column's right end opens the filter,
    // unless that filter closed a moment ago; dragging is off.
    qint32 opened = 0;
    f.ColumnFilterHandler = [&](qint32 Field) { opened = Field; };
    f.FFilters = std::make_unique<QStringList>();
    EXPECT_FALSE(f.MessagesVTHeaderDragging());
    QHeaderView* header = f.MessagesVT->header();
    const int glyph = header->sectionViewportPosition(subject) + header->sectionSize(subject) - 5;
    const QStringList before = f.FView->SortFields();
    f.FFilterClosedField = 706;
    f.FFilterClosedTick = MailTickCount();
    f.MessagesVTHeaderClick(subject, Qt::NoModifier, glyph);
    EXPECT_EQ(opened, 0) << "the click that closed the filter";
    EXPECT_EQ(f.FView->SortFields(), before);
    f.FFilterClosedTick = MailTickCount() - 600;
    f.MessagesVTHeaderClick(subject, Qt::NoModifier, glyph);
    EXPECT_EQ(opened, 706);
    EXPECT_EQ(f.FView->SortFields(), before) << "the glyph does not sort";
    // A column with a filter fills its glyph.
    const int shown = from;
    const QImage open = header->grab().toImage();
    f.FFilters->append(QString::number(f.FColumnFields[shown]) + QStringLiteral("=abc"));
    header->viewport()->update();
    const QImage filtered = header->grab().toImage();
    EXPECT_NE(open, filtered);
    f.FFilters.reset();
}

TEST_F(MailColumnsTest, groupByMenuChecksTheChoiceAndInGroupsToggles) {
    TMailForm& f = OpenIn(Work.Inbox());
    f.GroupByBtnPopup();
    QAction* bySubject = nullptr;
    for (QAction* a : f.GroupByBtn->menu()->actions())
        if (a->data().toInt() == 706) bySubject = a;
    ASSERT_NE(bySubject, nullptr);
    f.GroupByClick(706);
    EXPECT_EQ(f.FView->GroupBy(), 706);
    f.GroupByBtnPopup();
    EXPECT_TRUE(bySubject->isChecked());
    f.InGroupsExecute();
    EXPECT_EQ(f.FView->GroupBy(), -2);
    f.InGroupsUpdate();
    EXPECT_FALSE(f.InGroups->isChecked());
    f.InGroupsExecute();
    EXPECT_EQ(f.FView->GroupBy(), 0);
    f.InGroupsUpdate();
    EXPECT_TRUE(f.InGroups->isChecked());
}

// ---- Table cells ----

TEST_F(MailColumnsTest, tableCellsShowIconsOnlyWhereTheyMeanSomething) {
    const qint64 plain = Add(Work.Inbox(), QStringLiteral("From: a@example.org\r\nSubject: Cells\r\n"),
                             QStringLiteral("x"), false, true);
    TFixtureMessageShape later;
    later.Folder = Work.Roles.value(mftOutbox);
    later.Date = DaysAgo(-2, 9);
    later.Subject = QStringLiteral("Later");
    const qint64 scheduled = AddMessage(later).ID;
    TMailForm& f = OpenIn(Work.Inbox());
    TMessage* m = f.FView->Messages().FindMessage(plain);
    ASSERT_NE(m, nullptr);
    const TMsgRow* row = f.RowOf(FindNodeByID(f.MessagesVT, plain));
    ASSERT_NE(row, nullptr);
    struct Case {
        qint32 Field;
        bool Hot;
        int Image;
    };
    const Case cases[] = {
        {797, false, -1}, {797, true, 43}, // the follow-up outline only under the mouse
        {793, false, -1}, {793, true, 50}, // the pin likewise
        {712, false, 39},                  // not starred
        {703, false, 4},                   // unread, new status
        {702, false, -1},                  // no attachments
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.FListDelegate->TableCell(row, *m, c.Field, c.Hot).Image, c.Image) << c.Field << ' ' << c.Hot;
    // Unread and just arrived: the new-mail mark, not the unread one.
    NewMail()->OnNewMessage(*m);
    EXPECT_EQ(f.FListDelegate->TableCell(row, *m, 703, false).Image, 8);
    NewMail()->Delete(QString::number(plain));
    EXPECT_EQ(f.FListDelegate->TableCell(row, *m, 703, false).Image, 4);
    m->SetIsPinned(true);
    EXPECT_EQ(f.FListDelegate->TableCell(row, *m, 793, false).Image, 51);
    m->SetIsPinned(false);
    EXPECT_TRUE(f.FListDelegate->TableCell(row, *m, 709, false).Right) << "the size stands right";
    EXPECT_EQ(f.FListDelegate->TableCell(row, *m, 706, false).Text, QStringLiteral("Cells"));

    // Icon columns report 20 when auto-sized; text columns their text.
    const QFontMetrics metrics(f.MessagesVT->font());
    for (qint32 field : {701, 702, 703, 712}) {
        const qsizetype column = f.FColumnFields.indexOf(field);
        if (column >= 0) EXPECT_EQ(f.FListDelegate->NodeWidth(metrics, row, int(column)), 20) << field;
    }
    const int subject = int(f.FColumnFields.indexOf(706));
    EXPECT_EQ(f.FListDelegate->NodeWidth(metrics, row, subject), metrics.horizontalAdvance(QStringLiteral("Cells")) + 6);

    // The send-later text belongs to the outbox alone.
    EXPECT_FALSE(f.FListDelegate->TableCell(row, *m, 710, false).Text.startsWith(GetLangStr(6240)));
    f.LoadFolderTree(true, Work.Roles.value(mftOutbox));
    f.RebuildMessageList(true, QString(), true);
    TMessage* s = f.FView->Messages().FindMessage(scheduled);
    ASSERT_NE(s, nullptr);
    const QString text = f.FListDelegate->TableCell(f.RowOf(FindNodeByID(f.MessagesVT, scheduled)), *s, 710, false).Text;
    EXPECT_TRUE(text.startsWith(GetLangStr(6240) + u' ')) << text.toStdString();

    // The search words each column marks.
    f.FBuiltFindText = QStringLiteral("plan");
    Settings::Mail::FindField = -1;
    EXPECT_EQ(f.TableHighlightWords(707), QStringLiteral("plan")) << "every column without a field";
    Settings::Mail::FindField = 0; // all header fields
    EXPECT_EQ(f.TableHighlightWords(704), QStringLiteral("plan"));
    EXPECT_EQ(f.TableHighlightWords(713), QStringLiteral("plan"));
    EXPECT_TRUE(f.TableHighlightWords(707).isEmpty());
    Settings::Mail::FindField = -7; // tags
    EXPECT_EQ(f.TableHighlightWords(713), QStringLiteral("plan"));
    EXPECT_TRUE(f.TableHighlightWords(706).isEmpty());
    Settings::Mail::FindField.Reset();
    f.FBuiltFindText.clear();
    // The group rows' expand glyph answers in its own square at the row's bottom left.
    const QRect glyph = f.FListDelegate->GroupGlyphRect(QRect(0, 0, 300, 40));
    EXPECT_EQ(glyph.left(), 25 - ScaleByDPI(10));
    EXPECT_EQ(glyph.bottom(), 39 - ScaleByDPI(5));
    EXPECT_EQ(glyph.height(), ScaleByDPI(16) + 1);
    // Painting the table runs over every cell and group row.
    EXPECT_FALSE(f.MessagesVT->viewport()->grab().isNull());
}

TEST_F(MailColumnsTest, rowsOfAnOpenConversationAreJoinedAndAnEmptySearchSaysSo) {
    TMailForm& f = OpenIn(Work.Inbox());
    // The pinned message and its reply form a conversation when threaded.
    const QModelIndex root = FindNodeByID(f.MessagesVT, PinnedRootID);
    ASSERT_TRUE(root.isValid());
    EXPECT_FALSE(f.FListDelegate->TableRowJoined(root)) << "a single message";

    EXPECT_TRUE(f.EmptySearchNotice().isEmpty());
    f.FindCB->setText(QStringLiteral("zzqqnothinglikethis"));
    f.RebuildMessageList(false);
    WaitFor([&] { return !f.FLoading; });
    EXPECT_EQ(f.GetMessageRowCount(), 0);
    EXPECT_EQ(f.EmptySearchNotice(), GetLangStr(8840).replace(QStringLiteral("%s"), QStringLiteral("zzqqnothinglikethis")));
    f.FindCB->setText(QString());
    f.RebuildMessageList(false);
    WaitFor([&] { return !f.FLoading; });
    EXPECT_TRUE(f.EmptySearchNotice().isEmpty());
}

// ---- The tag strip, address glyphs, drag scrolling, the drop-down list ----

TEST(MailTagStrip, placesTheStripAfterAShortSubjectAndAtMostHalfBesideALongOne) {
    const int s10 = ScaleByDPI(10), s16 = ScaleByDPI(16), s40 = ScaleByDPI(40), s6 = ScaleByDPI(6);
    struct TCase {
        const char* Name;
        int C, L, W, R, Left;
    };
    const TCase cases[] = {
        {"short subject: right after its text", 800, 10, 100, 150, 10 + 100 + s16},
        {"long subject: the room the tags want", 800, 10, 700, 150, 10 + 790 - 150},
        {"long subject, many tags: at most half", 800, 10, 700, 1000, 10 + 395},
        {"narrow panel: never closer than S(40)", 10 + s40 + 10, 10, 100, 1000, 10 + s40},
    };
    for (const TCase& c : cases) {
        const TMailForm::TTagStripPlace p = TMailForm::TagStripPlace(c.C, c.L, c.W, c.R);
        EXPECT_EQ(p.Left, c.Left) << c.Name;
        EXPECT_EQ(p.Width, c.C - p.Left - s10) << c.Name;
        EXPECT_EQ(p.SubjectMargin, c.C + s6 - p.Left) << c.Name;
        EXPECT_GE(p.Left - c.L, std::min(s40, c.C - c.L)) << c.Name;
    }
}

TEST_F(MailPreviewTest, scrollTimerMovesOneRowPerTickNearTheListsBottomEdge) {
    TMailForm& f = OpenIn(Work.Inbox());
    WaitFor([&] { return !f.FLoading; });
    QWidget* view = f.MessagesVT->viewport();
    ASSERT_GT(f.GetMessageRowCount(), 10);
    // A short list: the rows reach past its bottom edge.
    f.MessagesVT->expandAll();
    f.MessagesVT->setFixedHeight(260);
    QApplication::processEvents();
    const QPoint bottom(5, view->height() - 2);
    ASSERT_TRUE(f.MessagesVTDragOver({QStringLiteral("/tmp/a.eml")}, bottom, false));
    EXPECT_TRUE(f.ScrollTimer->isActive());
    EXPECT_EQ(f.ScrollTimer->property("Tag").toInt(), 4);
    EXPECT_EQ(f.ScrollTimer->interval(), 25);
    const QModelIndex first = f.MessagesVT->indexAt(bottom);
    ASSERT_TRUE(first.isValid()) << view->width() << "x" << view->height() << " rows " << f.GetMessageRowCount()
                                 << " last " << f.MessagesVT->visualRect(f.MessagesVT->model()->index(5, 0)).bottom();
    // Each tick brings the row below the pointer's row fully into view.
    QModelIndex under = first;
    for (int tick = 0; tick < 2; ++tick) {
        const int before = f.MessagesVT->verticalScrollBar()->value();
        const QModelIndex next = f.MessagesVT->indexBelow(under);
        ASSERT_TRUE(next.isValid());
        f.ScrollTimerTimer();
        EXPECT_GT(f.MessagesVT->verticalScrollBar()->value(), before) << tick;
        EXPECT_LE(f.MessagesVT->visualRect(next).bottom(), view->height()) << tick;
        EXPECT_GE(f.MessagesVT->visualRect(next).top(), 0) << tick;
        under = f.MessagesVT->indexAt(bottom);
    }
    f.MessagesVTDragOver({}, bottom, true);
    EXPECT_FALSE(f.ScrollTimer->isActive());
}

TEST_F(MailPreviewTest, aPressOnAnAddressGlyphAddsTheContactAndOpensNoMenu) {
    const qint64 id = Add(Work.Inbox(), QStringLiteral("From: Ann <ann@example.org>\r\nTo: me@example.org, "
                                                       "bob@example.org\r\nSubject: Glyphs\r\n"),
                          QStringLiteral("Hello"), false);
    TMailForm& f = OpenIn(Work.Inbox());
    WaitFor([&] { return !f.FLoading; });
    Show(f, id, true);
    QStringList added;
    vexatest::TMailWindowShellFake mailWindow;
    mailWindow.OnAddContactFromAddress = [&](const QString& Text, bool) { added << Text; };
    QToolButton* second = nullptr;
    for (QWidget* row : Rows(f)) {
        const QList<QToolButton*> b = Buttons(row);
        if (b.size() >= 2) second = b[1];
    }
    ASSERT_TRUE(second) << "a row with two addresses";
    QMenu* menu = second->menu();
    const QPoint glyph(second->width() - 3, second->height() / 2);
    QTest::mousePress(second, Qt::LeftButton, {}, glyph);
    EXPECT_EQ(added, QStringList{second->property("Address").toString()});
    EXPECT_EQ(second->menu(), nullptr) << "no menu while the glyph is pressed";
    QTest::mouseRelease(second, Qt::LeftButton, {}, glyph);
    EXPECT_EQ(second->menu(), menu) << "the menu comes back for the next press";
    // Elsewhere on the button: no contact added.
    added.clear();
    QTest::mouseMove(second, QPoint(2, second->height() / 2));
    EXPECT_FALSE(TMailForm::FAddContactClick);
    QTest::mousePress(second, Qt::LeftButton, {}, QPoint(2, second->height() / 2));
    QTest::mouseRelease(second, Qt::LeftButton, {}, QPoint(2, second->height() / 2));
    EXPECT_TRUE(added.isEmpty());
}

TEST_F(MailPreviewTest, theDropDownListClosesOnAClickOutside) {
    TMailForm& f = OpenIn(Work.Inbox());
    auto* list = new TFilterListForm(&f);
    bool closed = false;
    list->OnClose = [&] { closed = true; };
    EXPECT_EQ(list->size(), QSize(ScaleByDPI(387), ScaleByDPI(232)));
    EXPECT_FALSE(list->MagnBtn->isEnabled());
    QPointer<TFilterListForm> alive(list);
    list->show();
    QApplication::processEvents();
    ASSERT_TRUE(list->isVisible());
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(-20, -20));
    QApplication::processEvents();
    EXPECT_TRUE(closed);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()) << "it frees itself";
}

} // namespace
