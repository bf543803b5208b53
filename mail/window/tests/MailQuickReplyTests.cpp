// The quick-reply pane's send: the button's state, what reaches the
// composer for each kind of answer, the OpenPGP key checks, the
// missing-attachment question and the drafts after a send that worked or
// failed.
#include "mail/window/tests/MailWindowFixture.h"
#include "testing/WaitBounds.h"

#include "core/settings/SettingsMail.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "core/utils/ShellServices.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/Message.h"
#include "mail/window/MessageWindowHooks.h"
#include "ui/foundation/TreeNodes.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/Startup.h"
#include "core/utils/DesktopServices.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/AttachmentsFrame.h"
#include "modules/frames/TagEditFrame.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QItemSelectionModel>
#include <QPainter>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTextCursor>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeView>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

using vexatest::MailWindowTest;

// What one call of the open-editor hook was given. The fixture appends an entry for each call, so
// the size of Opened tells whether a send got as far as the composer, and Params holds the text,
// quote and files handed over.
struct TOpened {
    qint64 Message = 0;
    TReplyType Type = rtNone;
    QString Params;
};

// Puts recorders in place of the composer and the OpenPGP key lookup, so a click on the send
// button runs the window's real code but ends in Opened and Asked. A test calls Show first, fills
// the pane, clicks, then reads those lists and the draft lists.
class MailQuickReplyTest : public MailWindowTest {
protected:
    void SetUp() override {
        MailWindowTest::SetUp();
        // A fatal assertion leaves only the function it stands in, so a failed base set-up has to
        // be noticed here before anything is built on it.
        if (HasFatalFailure()) return;
        // Both hooks capture this, so TearDown has to take them away before the fixture object is
        // gone. The hook returns true even when FailSend is set: the failure is reported through
        // QuickSendFailed alone, which is written again on each call.
        SetOpenMessageEditorHook([this](qint64, qint64, qint64 idMessage, qint64, TReplyType Type,
                                        const QString& Params) {
            Opened.push_back({idMessage, Type, Params});
            MessageWindows::QuickSendFailed = FailSend;
            return true;
        });
        // The address is lowered both for the record and for the lookup, so entries in Keys must
        // be in lower case to be found. An empty result stands for an address without a key.
        MessageWindowHooks().FindPGPPublicKey = [this](TDB&, const QString& Address) {
            Asked << Address.toLower();
            return Keys.contains(Address.toLower()) ? QStringLiteral("KEY") : QString();
        };
        // Off for the tests in general, so a text that happens to mention a file raises no
        // question. The test of that question turns it on for itself.
        Settings::Mail::CheckForMissingAttachments.Set(false);
    }
    void TearDown() override {
        SetOpenMessageEditorHook({});
        MessageWindowHooks().FindPGPPublicKey = {};
        Settings::Mail::CheckForMissingAttachments.Reset();
        MailWindowTest::TearDown();
    }
    // Stores Raw as a message in HomeFamily, opens the form on that folder and focuses the
    // message. ID then names this message, so a second call in one test moves ID to the newer one.
    // The focus check is an EXPECT because an ASSERT cannot be used in a function that returns a
    // value.
    TMailForm& Show(const QByteArray& Raw) {
        vexatest::TFixtureMessageShape shape;
        shape.Folder = HomeFamily;
        shape.Date = DaysAgo(0, 8);
        shape.Raw = Raw;
        ID = AddMessage(shape).ID;
        TMailForm& f = OpenForm();
        f.UpdateData();
        f.LoadFolderTree(false, HomeFamily);
        QElapsedTimer clock;
        clock.start();
        // The list loads through a timer and the event loop, so events must be pumped until both
        // are done. The clock ends the wait if loading hangs, and the focus check below then
        // reports it.
        while ((f.ShowMessagesTimer->isActive() || f.FLoading) && clock.elapsed() < vexatest::HangBoundMs)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        f.RebuildMessageList(true, QString(), true);
        // Starts from no selection and no current row, so the focus does not depend on what the
        // rebuild left chosen.
        f.MessagesVT->selectionModel()->clearSelection();
        f.MessagesVT->selectionModel()->clearCurrentIndex();
        SelectNodesByIDs(f.MessagesVT, QString::number(ID));
        EXPECT_EQ(f.GetFocusedMessageID(), ID);
        return f;
    }
    static QByteArray Mail(const QByteArray& Extra = {}) {
        return "From: Ann <ann@example.org>\r\nTo: Me <me@example.org>\r\n" + Extra +
               "Subject: Question\r\nMessage-ID: <qr.fixture@example.org>\r\nMIME-Version: 1.0\r\n"
               "Content-Type: text/plain; charset=utf-8\r\n\r\nA question.\r\n";
    }
    // Typed text replaces the whole field, as the user would type it.
    static void Type(TMailForm& F, const QString& Text) {
        QTextCursor c(F.QREditEd->RichViewEdit()->document());
        c.select(QTextCursor::Document);
        // Inserting over a selection removes the selected text first, so an empty Text simply
        // empties the field.
        c.insertText(Text);
    }
    // Looks up a draft in a list of "id=value" lines. The equals sign belongs to the key, so ID 12
    // finds "12=kept" and returns "kept" but does not match "123=kept". A missing line and an
    // empty draft both come back as an empty string.
    static QString Draft(const QStringList& List, qint64 ID) {
        const QString key = QString::number(ID) + u'=';
        for (const QString& line : List)
            if (line.startsWith(key)) return line.mid(key.size());
        return {};
    }

    std::vector<TOpened> Opened;
    // Addresses in lower case, in the order the key lookup was asked for them, repeats included.
    QStringList Asked;
    QStringList Keys;
    // Read when the hook runs, so a test can set it at any point before the click.
    bool FailSend = false;
    qint64 ID = 0;
};

TEST_F(MailQuickReplyTest, theSendButtonWantsTextOrAFile) {
    TMailForm& f = Show(Mail());
    ASSERT_NE(f.QRReplyCB, nullptr);
    EXPECT_EQ(f.QRReplyCB->count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(f.QRReplyCB->itemText(i).isEmpty());
    EXPECT_FALSE(f.QRSendBtn->text().isEmpty());
    // Spaces alone do not count as an answer.
    Type(f, QStringLiteral("   "));
    EXPECT_FALSE(f.QRSendBtn->isEnabled());
    // A file is enough even with an empty field. The files are taken away again before the next
    // text is typed, so that check rests on the text alone.
    f.SetQRAttachments({QStringLiteral("/tmp/plan.pdf")});
    Type(f, QString());
    EXPECT_TRUE(f.QRSendBtn->isEnabled());
    f.SetQRAttachments({});
    Type(f, QStringLiteral("Yes."));
    EXPECT_TRUE(f.QRSendBtn->isEnabled());
}

TEST_F(MailQuickReplyTest, aReplyGoesToTheComposerWithWhiteTextMadeBlackAndTheDraftGoes) {
    TMailForm& f = Show(Mail());
    // An older draft is planted after the message is shown, so its absence later can only come
    // from the send.
    QuickReplyDraftTexts() << QString::number(ID) + QStringLiteral("=old");
    // White text in the field's markup, written in capitals.
    f.QREditEd->SetText(QStringLiteral("<font color=\"#FFFFFF\">Yes</font>"));
    // Makes sure the markup was parsed as formatting. If the tags had stayed as text, the colour
    // checks below would prove nothing.
    ASSERT_EQ(f.QREditEd->RichViewEdit()->toPlainText(), QStringLiteral("Yes"));
    f.QRReplyCB->setCurrentIndex(0);
    f.QRSendBtnClick(f.QRSendBtn);
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0].Message, ID);
    EXPECT_EQ(Opened[0].Type, rtReply);
    // The parameter string opens with this marker, followed by the pane's values. The white of the
    // field must have become #000000 in it.
    EXPECT_TRUE(Opened[0].Params.startsWith(QStringLiteral("$$$qr$$$=")));
    EXPECT_TRUE(Opened[0].Params.contains(QStringLiteral("#000000"))) << Opened[0].Params.toStdString();
    EXPECT_FALSE(Opened[0].Params.contains(QStringLiteral("#FFFFFF")));
    EXPECT_TRUE(Draft(QuickReplyDraftTexts(), ID).isEmpty());
    // A send that worked empties the field as well as the draft, which is why the loop below types
    // a new text for each round.
    EXPECT_TRUE(f.QREditEd->RichViewEdit()->toPlainText().isEmpty());

    struct TCase {
        int Item;
        TReplyType Type;
    };
    // Item 0 was the plain reply above; items 1 and 2 are reply to all and forward. Opened keeps
    // growing, so each round looks at its last entry.
    for (const TCase& c : {TCase{1, rtReplyToAll}, TCase{2, rtForward}}) {
        Type(f, QStringLiteral("Again"));
        f.QRReplyCB->setCurrentIndex(c.Item);
        f.QRSendBtnClick(f.QRSendBtn);
        ASSERT_EQ(Opened.back().Type, c.Type) << c.Item;
    }
}

TEST_F(MailQuickReplyTest, aFailedSendKeepsTheDraftAndEnablesTheButtonAgain) {
    TMailForm& f = Show(Mail());
    // The draft differs from the typed text on purpose: finding "kept" afterwards shows that a
    // failed send neither deletes the stored draft nor overwrites it with "Yes.".
    QuickReplyDraftTexts() << QString::number(ID) + QStringLiteral("=kept");
    FailSend = true;
    Type(f, QStringLiteral("Yes."));
    f.QRSendBtnClick(f.QRSendBtn);
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Draft(QuickReplyDraftTexts(), ID), QStringLiteral("kept"));
    EXPECT_TRUE(f.QRSendBtn->isEnabled());
    EXPECT_EQ(f.QREditEd->RichViewEdit()->toPlainText(), QStringLiteral("Yes."));
    QuickReplyDraftTexts().clear();
}

TEST_F(MailQuickReplyTest, encryptionAsksForTheSenderWhenReplyToRepeatsItAndForEveryCopy) {
    // Ann stands in both From and Reply-To, and Bob gets a copy. Only Ann has a key, so the
    // question must name Bob and leave Ann out.
    TMailForm& f = Show(Mail("Reply-To: ann@example.org\r\nCc: Bob <bob@example.org>\r\n"));
    Keys = {QStringLiteral("ann@example.org")};
    f.QREncryptMI->setChecked(true);
    Type(f, QStringLiteral("Secret"));
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDCANCEL);
        f.QRSendBtnClick(f.QRSendBtn);
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_TRUE(answers.Calls()[0].Text.contains(QStringLiteral("bob@example.org")));
        EXPECT_FALSE(answers.Calls()[0].Text.contains(QStringLiteral("ann@example.org")));
    }
    // The comparison includes order and repeats: Ann is looked up once although two headers name
    // her, Bob follows, and the user's own address from To is not asked for.
    EXPECT_EQ(Asked, (QStringList{"ann@example.org", "bob@example.org"}));
    // Cancel goes on without encryption.
    EXPECT_FALSE(f.QREncryptMI->isChecked());
    // The answer still goes out after Cancel, only without the encryption parameter.
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_FALSE(Opened[0].Params.contains(QStringLiteral("Encrypt=1")));
}

TEST_F(MailQuickReplyTest, aMentionedAttachmentAsksOnceAndNoKeepsTheAnswer) {
    TMailForm& f = Show(Mail());
    Settings::Mail::CheckForMissingAttachments.Set(true);
    // The text speaks of an attachment while the pane holds no file, which is what brings up the
    // question.
    Type(f, QStringLiteral("See the attached file."));
    {
        TPromptAnswerer answers;
        // No stops the send before the composer is reached. The text stays in the field, since the
        // second click below sends it without typing it again.
        answers.AnswerButton(IDNO);
        f.QRSendBtnClick(f.QRSendBtn);
        EXPECT_EQ(answers.Calls().size(), 1);
    }
    EXPECT_TRUE(Opened.empty());
    EXPECT_TRUE(f.QRSendBtn->isEnabled());
    {
        // A new answerer for the second click, so its call count starts at zero and shows that
        // this click asked exactly once too.
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        f.QRSendBtnClick(f.QRSendBtn);
        EXPECT_EQ(answers.Calls().size(), 1);
    }
    EXPECT_EQ(Opened.size(), 1u);
}


TEST_F(MailQuickReplyTest, theStripHoldsTheFilesAsLinksAndIsNeverTakenForTheMessagesList) {
    TMailForm& f = Show(Mail());
    ASSERT_NE(f.QRAttachmFrame, nullptr);
    EXPECT_TRUE(f.QRAttachmFrame->isHidden()) << "an empty strip takes no room";
    EXPECT_FALSE(f.QRAttachmFrame->ManagerAction->isVisible());
    EXPECT_FALSE(f.QRAttachmFrame->SaveAsAction->isVisible());
    EXPECT_FALSE(f.QRAttachmFrame->HideAction->isVisible());
    EXPECT_LE(f.QRAttachmFrame->font().pointSizeF(), 12.0);
    // Names with commas and separators are attached as they are, never opened.
    const QStringList files{QStringLiteral("/tmp/plan, final.pdf"), QStringLiteral("/tmp/../tmp/notes.txt")};
    f.SetQRAttachments(files);
    EXPECT_FALSE(f.QRAttachmFrame->isHidden());
    // The comma stays part of the first name, while the second path is tidied:
    // "/tmp/../tmp/notes.txt" becomes "/tmp/notes.txt".
    EXPECT_EQ(f.QRAttachmentNames(), (QStringList{QStringLiteral("/tmp/plan, final.pdf"), QStringLiteral("/tmp/notes.txt")}));
    EXPECT_TRUE(f.QRSendBtn->isEnabled());
    // The preview's own list frame stays the attachment view of the window.
    TAttachmentsFrame* view = SelectAttachmentsView(&f, 5, false);
    ASSERT_NE(view, nullptr);
    // With files in the strip, the window's search for its attachment view must still find the
    // other frame, or actions on the message's attachments would work on the reply's files.
    EXPECT_NE(view->FrameWidget(), static_cast<QWidget*>(f.QRAttachmFrame));
    EXPECT_FALSE(f.QRAttachmFrame->isHidden());
    f.QRSendBtnClick(f.QRSendBtn);
    ASSERT_EQ(Opened.size(), 1u);
    // Commas separate the names in Files, so the name that contains one is wrapped in doubled
    // quotes and the plain one is written bare.
    EXPECT_TRUE(Opened[0].Params.contains(QStringLiteral("Files=\"\"/tmp/plan, final.pdf\"\",/tmp/notes.txt"))) << Opened[0].Params.toStdString();
    // The sent files leave the strip, which hides itself again once it is empty.
    EXPECT_TRUE(f.QRAttachmentNames().isEmpty());
    EXPECT_TRUE(f.QRAttachmFrame->isHidden());
}

TEST_F(MailQuickReplyTest, theEncryptButtonShowsWhileTheUserHasAnOpenPGPKey) {
    const auto saved = MessageWindowHooks().PGPKeyIDs;
    // Puts the saved hook back in its destructor, so it happens on an early return from an ASSERT
    // as well. The hook set below refers to a local variable and must not outlive this test.
    struct TRestore {
        std::function<QStringList(TDB&)> Hook;
        ~TRestore() { MessageWindowHooks().PGPKeyIDs = Hook; }
    } restore{saved};
    QStringList keys{QStringLiteral("17")};
    // The list is captured by reference, so clearing it later changes what the next call of the
    // hook returns.
    MessageWindowHooks().PGPKeyIDs = [&](TDB&) { return keys; };
    TMailForm& f = Show(Mail());
    SelectNodesByIDs(f.MessagesVT, QString::number(ID));
    f.ShowFocusedMessage(true);
    ASSERT_FALSE(f.QuickReplyPnl->isHidden());
    EXPECT_FALSE(f.QREncryptBtn->isHidden()) << "a key: the reply can be encrypted";
    // The keys are read again at the next reload.
    keys.clear();
    // UpdateData is the reload that reads the keys again; showing the message afterwards lets the
    // button follow the new answer.
    f.UpdateData();
    SelectNodesByIDs(f.MessagesVT, QString::number(ID));
    f.ShowFocusedMessage(true);
    EXPECT_TRUE(f.QREncryptBtn->isHidden());
}

TEST_F(MailQuickReplyTest, leavingTheModuleKeepsTheDraftOfTheShownMessage) {
    TMailForm& f = Show(Mail());
    SelectNodesByIDs(f.MessagesVT, QString::number(ID));
    f.ShowFocusedMessage(true);
    // Precondition of the test: the window regards this message as the shown one, and the draft is
    // looked for under its ID.
    ASSERT_EQ(LastShownMessageID, ID);
    ASSERT_FALSE(f.QuickReplyPnl->isHidden());
    Type(f, QStringLiteral("Typed before switching"));
    // Typing alone stores nothing; the draft is written only when the pane is saved or left.
    ASSERT_TRUE(Draft(QuickReplyDraftTexts(), ID).isEmpty());
    // As the main window does before it leaves the module.
    f.SaveData();
    EXPECT_EQ(Draft(QuickReplyDraftTexts(), ID), QStringLiteral("Typed before switching"));
}

TEST_F(MailQuickReplyTest, draftsSurviveAMoveThroughTheListAndGoWithASentReply) {
    TMailForm& f = Show(Mail());
    vexatest::TFixtureMessageShape other;
    other.Folder = HomeFamily;
    other.Date = DaysAgo(1, 8);
    other.Subject = QStringLiteral("Other");
    const qint64 second = AddMessage(other).ID;
    // The second message was added after the list was built, so it needs a rebuild to have a row
    // that can be selected.
    f.RebuildMessageList(true, QString(), true);
    SelectNodesByIDs(f.MessagesVT, QString::number(ID));
    f.ShowFocusedMessage(true);
    ASSERT_FALSE(f.QuickReplyPnl->isHidden());
    Type(f, QStringLiteral("Half written"));
    f.SetQRAttachments({QStringLiteral("/tmp/a.txt")});
    // Moving to the other message must store text and files under the first ID and leave the pane
    // empty for the second, otherwise a half-written answer could go to the wrong mail.
    SelectNodesByIDs(f.MessagesVT, QString::number(second));
    f.ShowFocusedMessage(false);
    EXPECT_EQ(Draft(QuickReplyDraftTexts(), ID), QStringLiteral("Half written"));
    EXPECT_EQ(Draft(QuickReplyDraftAttachments(), ID), QStringLiteral("/tmp/a.txt"));
    EXPECT_TRUE(f.QREditEd->RichViewEdit()->toPlainText().isEmpty());
    EXPECT_TRUE(f.QRAttachmentNames().isEmpty());
    // Nothing typed for the second: no draft for it.
    SelectNodesByIDs(f.MessagesVT, QString::number(ID));
    f.ShowFocusedMessage(false);
    EXPECT_TRUE(Draft(QuickReplyDraftTexts(), second).isEmpty());
    EXPECT_EQ(f.QREditEd->RichViewEdit()->toPlainText(), QStringLiteral("Half written"));
    EXPECT_EQ(f.QRAttachmentNames(), QStringList{QStringLiteral("/tmp/a.txt")});
    f.QRSendBtnClick(f.QRSendBtn);
    ASSERT_EQ(Opened.size(), 1u);
    // One draft is spread over three lists with the same "id=" key, for sender, text and files. A
    // send has to clear the message's line in each of them.
    for (QStringList* drafts : {&QuickReplyDraftSenders(), &QuickReplyDraftTexts(), &QuickReplyDraftAttachments()})
        EXPECT_TRUE(Draft(*drafts, ID).isEmpty());
}

TEST_F(MailQuickReplyTest, theSelectionOfTheWebViewIsAskedForAndTheSendGoesOnWithTheAnswer) {
    Settings::Mail::QuoteSelected.Set(true);
    TMailForm& f = Show(Mail());
    f.ShowFocusedMessage(true);
    // The web view shows the message.
    f.HTML->hide();
    f.TextMem->hide();
    if (f.HTML2WindowParent) f.HTML2WindowParent->show();
    f.HTML2->show();
    f.HTML2->setHtml(QStringLiteral("<p>Some chosen words here.</p>"));
    ASSERT_TRUE(f.HTML2->isVisible());
    QTextCursor c(f.HTML2->document());
    c.select(QTextCursor::Document);
    f.HTML2->setTextCursor(c);
    Type(f, QStringLiteral("Agreed"));
    f.QRSendBtnClick(f.QRSendBtn);
    // Waiting for the answer: nothing sent yet, the send remembered.
    EXPECT_TRUE(Opened.empty());
    // The click returns before the selection is known. Until the answer comes, FQRSendID holds the
    // ID of the message whose send is waiting.
    EXPECT_EQ(f.FQRSendID, ID);
    QElapsedTimer clock;
    clock.start();
    while (Opened.empty() && clock.elapsed() < vexatest::HangBoundMs) QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_TRUE(Opened[0].Params.contains(QStringLiteral("CustomQuote="))) << Opened[0].Params.toStdString();
    EXPECT_TRUE(Opened[0].Params.contains(QStringLiteral("chosen words")));
    EXPECT_TRUE(Opened[0].Params.contains(QStringLiteral("Text=Agreed")));
    // Both are reset once the send has gone on, so the quote cannot slip into the next answer.
    EXPECT_EQ(f.FQRSendID, 0);
    EXPECT_TRUE(f.FCustomQuote.isEmpty());
    // Nothing selected: sent without a quote.
    f.HTML2->setTextCursor(QTextCursor(f.HTML2->document()));
    Type(f, QStringLiteral("Again"));
    f.QRSendBtnClick(f.QRSendBtn);
    clock.restart();
    while (Opened.size() < 2 && clock.elapsed() < vexatest::HangBoundMs) QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(Opened.size(), 2u);
    EXPECT_FALSE(Opened[1].Params.contains(QStringLiteral("CustomQuote"))) << Opened[1].Params.toStdString();
    // An answer nobody waits for sends nothing.
    f.PreviewScriptResult(305, QStringLiteral("<b>late</b>"));
    EXPECT_EQ(Opened.size(), 2u);
    EXPECT_TRUE(f.FCustomQuote.isEmpty());
    Settings::Mail::QuoteSelected.Reset();
}

TEST_F(MailQuickReplyTest, theSplitterCollapsesBelowTheLeastHeightAndKeepsTheBodyRoom) {
    TMailForm& f = Show(Mail());
    f.ShowFocusedMessage(true);
    ASSERT_GT(f.QRMinHeight, 0);
    // One pixel below the least height gives 0, the collapsed pane, and 0 is also what gets
    // stored. From the least height upwards the asked height is returned and stored unchanged, as
    // long as the body keeps its room.
    EXPECT_EQ(f.QuickReplySplCanResize(f.QRMinHeight - 1), 0);
    EXPECT_EQ(Settings::Layout::MailQuickReplyHeight.Get(), 0);
    EXPECT_EQ(f.QuickReplySplCanResize(f.QRMinHeight + 5), f.QRMinHeight + 5);
    EXPECT_EQ(Settings::Layout::MailQuickReplyHeight.Get(), f.QRMinHeight + 5);
    // Never so high that less than the body's room stays above.
    const int most = f.QuickReplySplCanResize(100000);
    EXPECT_LT(most, f.MessagePan->height());
    EXPECT_LE(most, f.MessagePan->contentsRect().height() - f.QuickReplySpl->handleWidth());
    Settings::Layout::MailQuickReplyHeight.Reset();
}

TEST_F(MailQuickReplyTest, comboItemsAreDrawnWithTheirImageAndTheHotColours) {
    QImage image(200, 24, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. Starting from transparent makes sure that the colour
    // read below was put there by the drawing.
    image.fill(Qt::transparent);
    QPainter p(&image);
    const QRect r(0, 0, 200, 24);
    const int replyText = TMailForm::QRComboItemPaint(p, r, 1, QStringLiteral("Reply to all"), true, true);
    const int senderText = TMailForm::QRComboItemPaint(p, r, 0, QStringLiteral("Ann <ann@example.org>"), false, false);
    // The painter has to be finished before the image is read.
    p.end();
    // The plain item returns ScaleByDPI(4). The item with an image must return more than 7 scaled
    // pixels beyond that, which leaves space for the image before the text.
    EXPECT_EQ(senderText, ScaleByDPI(4));
    EXPECT_GT(replyText, senderText + ScaleByDPI(7));
    // The last drawing (not hot) filled the item with the base colour.
    EXPECT_EQ(image.pixelColor(199, 23), QApplication::palette().color(QPalette::Base));
    TMailForm& f = Show(Mail());
    EXPECT_NE(dynamic_cast<QStyledItemDelegate*>(f.QRReplyCB->itemDelegate()), nullptr);
    // After its own painting each combo box has a frame in the window-frame colour.
    for (QComboBox* box : {f.QRReplyCB, f.QRSenderCB, f.ViewTemplatesCB}) {
        ASSERT_NE(box, nullptr);
        box->resize(120, 24);
        const QImage shot = box->grab().toImage();
        const QColor frame = box->palette().color(QPalette::WindowText);
        // Two samples stand for the whole frame: the top left corner and the middle of the right
        // edge, which is (119, 12) for a box of 120 by 24 at a pixel ratio of 1.
        EXPECT_EQ(shot.pixelColor(0, 0), frame) << box->objectName().toStdString();
        EXPECT_EQ(shot.pixelColor(shot.width() - 1, shot.height() / 2), frame) << box->objectName().toStdString();
    }
}


TEST_F(MailQuickReplyTest, filesDroppedOnTheEditorAreAttachedAndTheMessageItselfIsRefused) {
    TMailForm& f = Show(Mail());
    // A text edit is a scroll area, so drag and drop events arrive at its viewport and must be
    // sent there.
    QWidget* target = f.QREditEd->RichViewEdit()->viewport();
    const auto drag = [&](QMimeData& Data) {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        return enter.isAccepted();
    };
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/report.pdf")), QUrl::fromLocalFile(QStringLiteral("/tmp/run.sh"))});
    EXPECT_TRUE(drag(files));
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_EQ(f.QRAttachmentNames(), (QStringList{QStringLiteral("/tmp/report.pdf"), QStringLiteral("/tmp/run.sh")}));
    EXPECT_TRUE(f.QREditEd->RichViewEdit()->toPlainText().isEmpty()) << "files are not inserted as text";
    QMimeData self;
    // The data carries the ID of the very message being answered, which may not be dropped into
    // its own reply.
    self.setData(QLatin1String(MailMessageIdsMimeType), QByteArray::number(ID));
    EXPECT_FALSE(drag(self));
}

TEST_F(MailQuickReplyTest, theEditorIsTheRichTextFieldAndEveryPasteGoesThroughTheProgramsPaste) {
    TMailForm& f = Show(Mail());
    f.ShowFocusedMessage(true);
    TTagEditFrame& field = *f.QREditEd;
    EXPECT_EQ(field.TextHint(), GetLangStr(6150));
    EXPECT_FALSE(field.TextHint().isEmpty());
    EXPECT_TRUE(field.Capitalizeable());
    EXPECT_TRUE(field.OnlyInternetLink);
    EXPECT_EQ(field.RichViewEdit()->lineWrapMode(), QTextEdit::WidgetWidth);
    // A plain-text message: the field is in text mode, so HTML pastes as text.
    EXPECT_TRUE(field.TextMode);
    // The clipboard takes ownership of this object in setMimeData, so the test does not delete it.
    auto* html = new QMimeData;
    html->setHtml(QStringLiteral("<b>Bold</b> words"));
    html->setText(QStringLiteral("Bold words"));
    QGuiApplication::clipboard()->setMimeData(html);
    field.RichViewEdit()->setFocus();
    // The shortcut is sent as a key event to test the road a real key press takes, not just the
    // paste routine behind it.
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::sendEvent(field.RichViewEdit(), &paste);
    EXPECT_EQ(field.RichViewEdit()->toPlainText(), QStringLiteral("Bold words"));
    EXPECT_EQ(field.GetText(), QStringLiteral("Bold words"));
    EXPECT_TRUE(f.QRSendBtn->isEnabled()) << "the paste is a change of the field";
    // The context menu's paste takes the same road, at the caret.
    QGuiApplication::clipboard()->setText(QStringLiteral(" and more"));
    // The caret is moved to the end because the paste goes in where it stands: " and more" must
    // follow "Bold words".
    field.RichViewEdit()->moveCursor(QTextCursor::End);
    field.Paste->trigger();
    EXPECT_EQ(field.RichViewEdit()->toPlainText(), QStringLiteral("Bold words and more"));

    // A message with HTML: the field keeps markup and makes addresses links.
    TMailForm& g = Show("From: Ann <ann@example.org>\r\nTo: Me <me@example.org>\r\nSubject: Html\r\n"
                        "Message-ID: <qr.html@example.org>\r\nMIME-Version: 1.0\r\n"
                        "Content-Type: text/html; charset=utf-8\r\n\r\n<p>A <b>question</b>.</p>\r\n");
    g.ShowFocusedMessage(true);
    TTagEditFrame& rich = *g.QREditEd;
    EXPECT_FALSE(rich.TextMode);
    QGuiApplication::clipboard()->setText(QStringLiteral("See www.example.org today"));
    rich.RichViewEdit()->setFocus();
    // Shift+Insert is the other usual paste shortcut and must lead to the same paste as Ctrl+V.
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Insert, Qt::ShiftModifier);
    QCoreApplication::sendEvent(rich.RichViewEdit(), &again);
    EXPECT_EQ(rich.RichViewEdit()->toPlainText(), QStringLiteral("See www.example.org today"));
    // The address found in the pasted text has the field's link look.
    const QString linked = QStringLiteral("<u><font color=\"#0000FF\">www.example.org</font></u>");
    // GetText returns markup in this mode, so the link look can be checked here. Letter case is
    // ignored since tags and colours mean the same either way.
    EXPECT_TRUE(rich.GetText().contains(linked, Qt::CaseInsensitive)) << rich.GetText().toStdString();
    g.QRSendBtnClick(g.QRSendBtn);
    ASSERT_FALSE(Opened.empty());
    EXPECT_TRUE(Opened.back().Params.contains(QStringLiteral("www.example.org</font></u>"), Qt::CaseInsensitive))
        << "the composer gets the field's markup";
    QGuiApplication::clipboard()->clear();
}

TEST_F(MailQuickReplyTest, theSwitchShowsOrHidesThePaneAtOnceAndRefillsTheCombos) {
    TMailForm& f = Show(Mail());
    f.ShowFocusedMessage(true);
    ASSERT_FALSE(f.QuickReplyPnl->isHidden());
    Type(f, QStringLiteral("Kept"));
    f.ViewActionExecute(f.ViewQuickRelpy);
    EXPECT_TRUE(f.QuickReplyPnl->isHidden());
    EXPECT_EQ(Draft(QuickReplyDraftTexts(), ID), QStringLiteral("Kept")) << "what was typed stays as the draft";
    // The combos are spoilt by hand, so the checks after the second switch pass only if showing
    // the pane fills them again and selects the first kind of answer.
    f.QRSenderCB->clear();
    f.QRReplyCB->setCurrentIndex(-1);
    f.ViewActionExecute(f.ViewQuickRelpy);
    EXPECT_FALSE(f.QuickReplyPnl->isHidden());
    EXPECT_GT(f.QRSenderCB->count(), 0);
    EXPECT_GE(f.QRSenderCB->currentIndex(), 0);
    EXPECT_EQ(f.QRReplyCB->currentIndex(), 0);
    Settings::Mail::ShowQuickReply.Reset();
}

TEST_F(MailQuickReplyTest, theModuleAreaTakesFilesOnlyOverTheQuickReplyPane) {
    TMailForm& f = Show(Mail());
    f.ShowFocusedMessage(true);
    ASSERT_FALSE(f.QuickReplyPnl->isHidden());
    QWidget* area = f.FBody;
    // The events are sent to the area, so both points are converted to its coordinates. The check
    // below makes sure that the second one really lies outside the pane.
    const QPoint onPane = f.QRSendPnl->mapTo(area, f.QRSendPnl->rect().center());
    const QPoint onPreview = f.PageControl1->mapTo(area, f.PageControl1->rect().center());
    ASSERT_FALSE(f.QuickReplyPnl->geometry().contains(f.QuickReplyPnl->parentWidget()->mapFrom(area, onPreview)));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/agenda.pdf"))});
    QMimeData text;
    text.setText(QStringLiteral("just text"));
    struct TCase {
        const char* Name;
        QMimeData* Data;
        QPoint At;
        // Copied to DragSourceItemID, which names the message a dragged attachment belongs to; 0
        // means the drag comes from elsewhere. With the shown message's ID the same file over the
        // same spot is refused.
        qint64 Dragged;
        bool Taken;
    } cases[] = {
        {"a file over the pane", &files, onPane, 0, true},
        {"a file beside the pane", &files, onPreview, 0, false},
        {"text over the pane", &text, onPane, 0, false},
        {"an attachment of the message itself", &files, onPane, ID, false},
    };
    for (const TCase& c : cases) {
        // Files taken by an earlier case are removed first, so each case is judged by its own
        // drop.
        f.SetQRAttachments({});
        DragSourceItemID = c.Dragged;
        QDragEnterEvent enter(c.At, Qt::CopyAction, c.Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &enter);
        // The data is remembered on entering, even when it will be refused. Whether it is taken
        // depends on the position and is decided on each move.
        EXPECT_EQ(f.FDataObj, c.Data) << c.Name;
        QDragMoveEvent move(c.At, Qt::CopyAction, c.Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &move);
        EXPECT_EQ(move.isAccepted(), c.Taken) << c.Name;
        // The drop is sent even after a refused move, so it is shown to make the same decision by
        // itself.
        QDropEvent drop(QPointF(c.At), Qt::CopyAction, c.Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &drop);
        EXPECT_EQ(drop.isAccepted(), c.Taken) << c.Name;
        EXPECT_EQ(f.QRAttachmentNames(), c.Taken ? QStringList{QStringLiteral("/tmp/agenda.pdf")} : QStringList{})
            << c.Name;
        if (c.Taken) EXPECT_EQ(f.FDataObj, nullptr) << c.Name;
    }
    // The last case leaves the message's ID in this shared variable, which would make later file
    // drags look like its own attachments.
    DragSourceItemID = 0;
    // Leaving forgets the data.
    QDragEnterEvent enter(onPane, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &enter);
    QDragLeaveEvent leave;
    QApplication::sendEvent(area, &leave);
    EXPECT_EQ(f.FDataObj, nullptr);
}

} // namespace

namespace {

// The reply-template menus of the header's answer buttons.
class MailReplyTemplatesTest : public MailQuickReplyTest {};

TEST_F(MailReplyTemplatesTest, theTemplatesFolderFillsTheMenuAndATemplateAnswersTheSelection) {
    TMailAccount& work = *Work.Account;
    qint64 templates = work.GetSpecialFolders(mftTemplates);
    // The account may start without a templates folder. It is created and stored, then its ID is
    // read again, since the folders below it need a real parent.
    if (templates == 0) {
        work.CreateTemplatesFolder();
        work.StoreFolders(false);
        work.Store(false);
        templates = work.GetSpecialFolders(mftTemplates);
    }
    ASSERT_NE(templates, 0);
    const qint64 sub = AddFolder(work, QStringLiteral("Sales & more"), templates);
    // An empty Subject leaves the header line out altogether. The Message-ID is made from the
    // first five letters of the body, "Thank" for the first template, so the bodies must differ
    // there.
    auto add = [&](qint64 Folder, const QByteArray& Subject, const QByteArray& Body) {
        vexatest::TFixtureMessageShape shape;
        shape.Folder = Folder;
        shape.Date = DaysAgo(3);
        shape.Raw = "From: Me <me@example.org>\r\n" + (Subject.isEmpty() ? QByteArray() : "Subject: " + Subject + "\r\n") +
                    "Message-ID: <" + Body.left(5) + ".tpl@example.org>\r\nMIME-Version: 1.0\r\n"
                    "Content-Type: text/plain; charset=utf-8\r\n\r\n" + Body + "\r\n";
        return AddMessage(shape).ID;
    };
    const qint64 thanks = add(templates, "Thanks", "Thank you for your message.");
    add(templates, QByteArray(), "We will come back to you\r\nwithin two working days.");
    add(sub, "Offer", "Our offer.");

    vexatest::TFixtureMessageShape shape;
    // The same steps as Show, but in the inbox of the account that owns the templates.
    shape.Folder = Work.Inbox();
    shape.Date = DaysAgo(0, 8);
    shape.Subject = QStringLiteral("Answer me");
    const qint64 asked = AddMessage(shape).ID;
    TMailForm& f = OpenForm();
    f.UpdateData();
    f.LoadFolderTree(false, Work.Inbox());
    QElapsedTimer clock;
    clock.start();
    while ((f.ShowMessagesTimer->isActive() || f.FLoading) && clock.elapsed() < vexatest::HangBoundMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    f.RebuildMessageList(true, QString(), true);
    f.MessagesVT->selectionModel()->clearSelection();
    f.MessagesVT->selectionModel()->clearCurrentIndex();
    SelectNodesByIDs(f.MessagesVT, QString::number(asked));

    QMenu* menu = f.ReplyAllHMI->menu();
    ASSERT_NE(menu, nullptr);
    // The menu is filled when it is about to open, so emitting the signal fills it without showing
    // a popup.
    emit menu->aboutToShow();
    QStringList captions;
    QAction* thanksItem = nullptr;
    QMenu* subMenu = nullptr;
    for (QAction* a : menu->actions()) {
        captions << a->text();
        if (a->text() == u"Thanks") thanksItem = a;
        if (a->menu()) subMenu = a->menu();
    }
    // A subfolder appears in brackets. Its ampersand is doubled because Qt takes a single one in
    // an action's text as the mark of a shortcut letter.
    EXPECT_TRUE(captions.contains(QStringLiteral("[Sales && more]"))) << captions.join(u'|').toStdString();
    // A template without a subject is named after its body: the line break becomes a space, and
    // the text is cut after 30 characters, followed by three dots.
    EXPECT_TRUE(captions.contains(QStringLiteral("We will come back to you withi...")))
        << captions.join(u'|').toStdString();
    EXPECT_EQ(captions.last(), GetLangStr(1307));
    // Opened twice, the entries are not doubled.
    emit menu->aboutToShow();
    EXPECT_EQ(menu->actions().size(), captions.size());
    ASSERT_NE(subMenu, nullptr);
    emit subMenu->aboutToShow();
    QStringList inSub;
    for (QAction* a : subMenu->actions()) inSub << a->text();
    EXPECT_TRUE(inSub.contains(QStringLiteral("Offer"))) << inSub.join(u'|').toStdString();

    ASSERT_NE(thanksItem, nullptr);
    // The menu was filled again: the entry of this filling.
    for (QAction* a : menu->actions())
        if (a->text() == u"Thanks") thanksItem = a;
    thanksItem->trigger();
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0].Type, rtReplyToAll);
    // The composer gets the template by its message ID, and the kind of answer comes from the
    // button whose menu was used, here reply to all.
    EXPECT_EQ(Opened[0].Params, QStringLiteral("?template=") + QString::number(thanks));
    // The fixed entry at the end reaches the composer with a type of its own, rtTemplate.
    menu->actions().last()->trigger();
    ASSERT_EQ(Opened.size(), 2u);
    EXPECT_EQ(Opened[1].Type, rtTemplate);
}

} // namespace
