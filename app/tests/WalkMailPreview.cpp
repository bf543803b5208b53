// The mail window's message services walked as a user reaches them: the
// list menu's print entry, the File menu's print and print preview of the
// mail module, the reader's print command, save as file of one message and
// the body menu's entries with their captions. Printers and dialogs are
// answered by PDF files in a temporary folder. These cases run in the first
// start, before the walk's restart case.
#include "testing/DialogAnswerer.h"
#include <QFileInfo>
#include "app/tests/WalkFixture.h"

#include "core/db/schema/Database.h"
#include "core/utils/DateTime.h"
#include "core/utils/LangText.h"
#include "mail/messages/MsgFrm.h"
#include "mail/model/MailAccount.h"
#include "mail/model/Message.h"
#include "mail/window/MailBrowser.h"
#include "mail/window/MailFrm.h"
#include "mail/window/MessageFiles.h"
#include "mail/window/MessagePrintDocument.h"
#include "mail/window/MessageWindowHooks.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/StatusForm.h"
#include "ui/shell/ProgramWindow.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace vexawalk;

namespace {

// A local IMAP account with its folders and one message in the Inbox.
TMailAccount* AddAccountWithMessage(TMailAccountList& Accounts, qint64& Message) {
    TMailAccount* account = AddLocalMailAccount(Accounts, QStringLiteral("Walk printing"));
    Message = StoreNewMessage(*MainDatabase(), *account, account->GetSpecialFolders(0),
                              QByteArrayLiteral("From: Printer Walker <print@example.test>\r\nTo: me@example.test\r\n"
                                       "Subject: Walk printing\r\nMIME-Version: 1.0\r\n"
                                       "Content-Type: text/html; charset=utf-8\r\n\r\n"
                                       "<p>Print <a href=\"mailto:anna@example.test\">anna@example.test</a>.</p>\r\n"));
    return account;
}

// Every print job of the mail window becomes a PDF file of a folder of its
// own, its document name kept; previews are recorded by title. The printing
// hooks are the program's again when it goes.
struct TPrintCapture {
    TPrintCapture() {
        SavedPrinter = MessagePrinting::DefaultPrinter();
        SavedDialog = MessagePrinting::PrintDialog();
        SavedPreview = MessagePrinting::PreviewDialog();
        MessagePrinting::DefaultPrinter() = [this](QPrinter& Printer) { return ToFile(Printer, "job"); };
        MessagePrinting::PrintDialog() = [this](QWidget*, QPrinter& Printer) { return ToFile(Printer, "dialog"); };
        MessagePrinting::PreviewDialog() = [this](QTextDocument& Document) {
            Previewed << Document.metaInformation(QTextDocument::DocumentTitle);
            return true;
        };
    }
    ~TPrintCapture() {
        MessagePrinting::DefaultPrinter() = SavedPrinter;
        MessagePrinting::PrintDialog() = SavedDialog;
        MessagePrinting::PreviewDialog() = SavedPreview;
    }
    bool ToFile(QPrinter& Printer, const char* Kind) {
        Printer.setOutputFormat(QPrinter::PdfFormat);
        const QString name = Dir.filePath(QStringLiteral("%1%2.pdf").arg(QLatin1String(Kind)).arg(Jobs.size() + 1));
        Printer.setOutputFileName(name);
        Jobs << QLatin1String(Kind) + u':' + Printer.docName();
        Files << name;
        return true;
    }
    bool PrintedWhole(int Index) const {
        QFile f(Files.value(Index));
        return f.open(QIODevice::ReadOnly) && f.readAll().startsWith("%PDF");
    }
    QTemporaryDir Dir;
    QStringList Jobs, Files, Previewed;
    std::function<bool(QPrinter&)> SavedPrinter;
    std::function<bool(QWidget*, QPrinter&)> SavedDialog;
    std::function<bool(QTextDocument&)> SavedPreview;
};

TEST_F(Walk, theMailModulePrintsPreviewsAndSavesItsMessageThroughItsMenus) {
    TPrintCapture capture;
    ASSERT_TRUE(capture.Dir.isValid());
    const QStringList& Jobs = capture.Jobs;
    const QStringList& Previewed = capture.Previewed;
    auto PrintedWhole = [&capture](int Index) { return capture.PrintedWhole(Index); };
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    TMailAccountList accounts(*db);
    qint64 id = 0;
    TMailAccount* account = AddAccountWithMessage(accounts, id);
    const qint64 inbox = account->GetSpecialFolders(0);
    TMailForm* mail = nullptr;
    ShowTheOneMessage(inbox, mail);
    if (HasFatalFailure()) return;
    ASSERT_EQ(LastShownMessageID, id);

    // The list menu's print entry: one job without the dialog, its progress
    // status left open as the user would while the job runs.
    SetModalHandler([](QWidget* Modal) { return dynamic_cast<TStatusForm*>(Modal) != nullptr; });
    mail->MessagesVT->setFocus();
    mail->MessagesPM->setProperty("PopupComponent", QStringLiteral("MessagesVT"));
    emit mail->MessagesPM->aboutToShow();
    ASSERT_TRUE(mail->MessagesPM->actions().contains(mail->PrintAction));
    EXPECT_EQ(mail->PrintAction->text(), GetLangStr(3514));
    ASSERT_TRUE(mail->PrintAction->isEnabled());
    mail->PrintAction->trigger();
    ASSERT_EQ(Jobs, QStringList{QStringLiteral("job:Walk printing")}) << TakeClosedWindows().join(u',').toStdString();
    SetModalHandler({});
    EXPECT_TRUE(PrintedWhole(0));

    // The File menu's print of the mail module goes through the dialog, its
    // preview shows the focused message.
    QAction* filePrint = Form().CommandAction(QStringLiteral("FilePrint"));
    QAction* filePreview = Form().CommandAction(QStringLiteral("FilePrintPreview"));
    ASSERT_NE(filePrint, nullptr);
    ASSERT_NE(filePreview, nullptr);
    emit Form().Control<QMenu>(QStringLiteral("FileMI"))->aboutToShow();
    EXPECT_TRUE(filePrint->isEnabled());
    filePrint->trigger();
    ASSERT_EQ(Jobs.size(), 2);
    EXPECT_EQ(Jobs[1], QStringLiteral("dialog:Walk printing"));
    EXPECT_TRUE(PrintedWhole(1));
    filePreview->trigger();
    EXPECT_EQ(Previewed, QStringList{QStringLiteral("Walk printing")});

    // Save as file of the one message: the save dialog, cancelled.
    {
        TDialogAnswerer dialogs;
        dialogs.AnswerCancel();
        emit mail->MessagesPM->aboutToShow();
        EXPECT_EQ(mail->SaveAsFileMI->text(), GetLangStr(6676));
        ASSERT_TRUE(mail->SaveAsFileMI->isEnabled());
        mail->SaveAsFileMI->trigger();
        ASSERT_EQ(dialogs.Calls.size(), 1);
        EXPECT_EQ(dialogs.Calls[0].Kind, TDialogKind::SaveFile);
        EXPECT_TRUE(QFileInfo(dialogs.Calls[0].File.FileName).fileName().startsWith(QStringLiteral("Walk printing")))
            << dialogs.Calls[0].File.FileName.toStdString();
    }

    // The body menu: every entry has its caption, the background entry too.
    QMenu* bodyMenu = nullptr;
    mail->EditPopupHook = [&](QMenu* Menu) { bodyMenu = Menu; };
    mail->PreviewContextMenu(mail->HTML, QPoint(10, 10));
    mail->EditPopupHook = nullptr;
    ASSERT_EQ(bodyMenu, mail->EditPM);
    ASSERT_NE(mail->SaveBkgrMI, nullptr);
    EXPECT_TRUE(bodyMenu->actions().contains(mail->SaveBkgrMI));
    EXPECT_EQ(mail->SaveBkgrMI->text(), GetLangStr(6111));
    EXPECT_FALSE(mail->SaveBkgrMI->isVisible()) << "the message has no background picture";

    // The reader's print command prints with the dialog.
    ASSERT_TRUE(MessageWindows::ShowMessageWindow(account->GetidAccount(), id, -1));
    TMessageForm* reader = nullptr;
    for (TMessageForm* f : MessageWindowsList())
        if (f->FMessage && f->FMessage->idItem() == id) reader = f;
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return reader->isVisible(); }, 5000));
    reader->UpdateViewCommands();
    EXPECT_TRUE(reader->FilePrintMI->isVisible());
    reader->FilePrintMI->trigger();
    ASSERT_EQ(Jobs.size(), 3);
    EXPECT_EQ(Jobs[2], QStringLiteral("dialog:Walk printing"));
    EXPECT_TRUE(PrintedWhole(2));
    reader->close();
    ASSERT_TRUE(SpinUntil([] { return MessageWindowsList().isEmpty(); }, 5000));
    OpenFromGoMenu(vmToday);
    accounts.DeleteAccount(account->GetidAccount());
}

} // namespace
