/*
 * Sets up and tears down a database-backed reader test, with the path from raw mail text to a
 * loaded window. A test builds a source, stores it to get an id, opens that id and gets the form
 * back once the body has settled. SetUp overrides global settings that outlive the fixture object,
 * so TearDown resets them after closing the windows that read them. The account and folder ids
 * filled in SetUp are the defaults for storing and opening.
 */
#pragma once
// The reader tests' fixture: the embedded database with one IMAP account,
// the message windows installed, pictures blocked, and helpers that store
// a message and open it in a reader, waiting for its body.

#include "core/settings/SettingsMail.h"
#include "mail/messages/MsgFrm.h"
#include "mail/messages/WebBrowser.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/window/MailHTML.h"
#include "mail/window/tests/MailWindowFixture.h"
#include "testing/TestSupport.h"

#include <QTest>
#include "testing/QTestChecks.h"
#include <QTimer>

namespace vexatest {

class ReaderFixture : public MailWindowBaseTest {
protected:
    void SetUp() override {
        MailWindowBaseTest::SetUp();
        Account = AddAccount(QStringLiteral("Work"), 1, false);
        Inbox = Account->GetSpecialFolders(mftInbox);
        Drafts = Account->GetSpecialFolders(mftDrafts);
        Settings::Mail::DontDownloadImages = true;
        Settings::Mail::ImagesCollected = true;
        Settings::Mail::ShowImagesInline = true;
        Settings::MsgView::ShowQuickReply = true;
        ResetMailContactCaches();
        InstallMessageWindows();
    }
    void TearDown() override {
        CloseAllMessageWindows();
        Settings::Mail::DontDownloadImages.Reset();
        Settings::Mail::ImagesCollected.Reset();
        Settings::Mail::ShowImagesInline.Reset();
        // SetUp does not touch this one; the reset covers a test that changes it.
        Settings::Mail::EditSubject.Reset();
        Settings::MsgView::ShowQuickReply.Reset();
        ResetMailContactCaches();
        MailWindowBaseTest::TearDown();
    }

    // Headers must come without a final line break, as one is added before MIME-Version. The arg
    // call binds to the literal alone, so percent signs in Headers or Body stay as they are.
    static QByteArray Raw(const QString& Headers, const QString& Body, const char* Type = "text/plain") {
        return (Headers + QStringLiteral("\r\nMIME-Version: 1.0\r\nContent-Type: %1; charset=utf-8\r\n\r\n")
                              .arg(QLatin1String(Type)) +
                Body + QStringLiteral("\r\n"))
            .toUtf8();
    }

    // Folder 0 stands for the Inbox.
    qint64 Store(const QByteArray& Source, qint64 Folder = 0) {
        TMessageList List(*DB);
        TMessage* M = List.AddNew();
        M->SetSourceText(Source);
        M->SetidFolder(Folder ? Folder : Inbox);
        M->SetidAccount(Account->GetidAccount());
        M->SetMessageStatus(msNew);
        M->SetReceived(FixedNow());
        M->SetSent(FixedNow());
        List.Store(false);
        return M->idItem();
    }

    // Extra follows the Message-ID directly, so a further header must begin with its own CR LF.
    // The three values are filled in one pass, so a "%2" inside Subject is not replaced.
    qint64 StoreText(const QString& Subject, const QString& Extra = QString()) {
        return Store(Raw(QStringLiteral("From: Sender <sender@example.org>\r\nTo: me@example.org\r\nSubject: %1\r\n"
                                        "Message-ID: <%2@example.org>%3")
                             .arg(Subject, QString::number(++Counter), Extra),
                         QStringLiteral("Plain body of ") + Subject));
    }

    // Finds the window by the decimal id in its key; null when no such window is open.
    TMessageForm* Reader(qint64 idMessage) {
        for (TMessageForm* F : MessageWindowsList())
            if (F->Key() == QString::number(idMessage)) return F;
        return nullptr;
    }

    // Opens the message and waits for its body.
    TMessageForm* Open(qint64 idMessage) {
        EXPECT_TRUE(ShowMessageWindow(Account->GetidAccount(), idMessage, -1));
        TMessageForm* F = Reader(idMessage);
        if (F) WaitForBody(*F);
        return F;
    }

    static void WaitForBody(TMessageForm& F) {
        // A gtest check: a failed QTRY_VERIFY would not fail the test.
        EXPECT_TRUE(ProcessUntil([&] { return !F.ShowBodyTimer->isActive() && F.HTML->HasDocument() && !F.HTML->Busy(); },
                                 5000));
    }

    TMailAccount* Account = nullptr;
    qint64 Inbox = 0;
    qint64 Drafts = 0;
    int Counter = 0;
};

} // namespace vexatest
