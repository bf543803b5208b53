// The composer's Insert, Format, File and Options commands in the composed
// program: each entry is reached through the window's menus and runs; its
// dialog shows with its caption and is closed as a user would close it; a
// table goes into the body; the saved-subjects dialog and the send-later
// date prompt open from the subject box and the Send menu.
#include "app/tests/WalkFixture.h"

#include "core/db/schema/Database.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/LangText.h"
#include "mail/messages/MsgEditFrm.h"
#include "mail/messages/WebBrowser.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/MailAccount.h"
#include "modules/editor/dialogs/TableParamDlg.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

using namespace vexawalk;

namespace {

QMenu* TopMenu(TMessageEditForm* Composer, int TextID) {
    for (QAction* Top : Composer->TopPan->actions())
        if (Top->menu() && TagOf(Top) == -TextID) return Top->menu();
    for (QAction* Top : Composer->TopPan->actions())
        if (Top->menu() && Top->text() == GetLangStr(TextID)) return Top->menu();
    return nullptr;
}

TEST_F(Walk, theInsertFormatFileAndOptionsEntriesRunAndTheirDialogsShowTheirCaptions) {
    // The case's modal handler goes with it.
    struct TModalReset {
        ~TModalReset() { SetModalHandler(nullptr); }
    } modalReset;
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    TMailAccountList accounts(*db);
    TMailAccount* account = AddLocalMailAccount(accounts, QStringLiteral("Walk composer insert"));
    const bool plainDefault = Settings::Mail::DefTextFormat.Get();
    Settings::Mail::DefTextFormat = false;
    ASSERT_TRUE(
        ::OpenMessageEditor(account->GetidAccount(), -1, 0, 0, rtNone,
                            QStringLiteral("walker@example.test?subject=Walk insert&body=Walk insert body")));
    Settings::Mail::DefTextFormat = plainDefault;
    ASSERT_TRUE(SpinUntil([] { return MessageEditorsList().size() == 1; }, 5000)) << "no composer opened";
    TMessageEditForm* composer = MessageEditorsList().first();
    QPointer<TMessageEditForm> alive(composer);
    ASSERT_TRUE(SpinUntil([&] { return composer->isVisible(); }, 5000));
    ASSERT_FALSE(composer->FTextMode);
    ASSERT_TRUE(composer->FHTMLEd);
    ASSERT_TRUE(SpinUntil([&] { return !composer->FHTMLEd->Busy(); }, 5000));
    composer->FHTMLEd->setFocus();
    SpinUntil([&] { return composer->FHTMLEd->Focused(); }, 5000);

    // Each entry through its menu; the dialogs it opens are closed by the
    // walk as Escape would close them.
    struct TEntry {
        int Menu;
        QAction* Action;
        QString Dialog; // the caption of the window it opens; empty: none
    };
    const TEntry entries[] = {
        {130, composer->InsTable, GetLangStr(550)},    {130, composer->InsImage, GetLangStr(141)},
        {130, composer->InsHyperlink, QString()},      {130, composer->InsSymbol, QString()},
        {130, composer->InsertAttachmMI, QString()},   {140, composer->BGColorMI, QString()},
        {140, composer->BGPictureMI, GetLangStr(141)}, {100, composer->FilePrintMI, QString()},
    };
    for (const TEntry& e : entries) {
        ASSERT_TRUE(e.Action);
        SCOPED_TRACE(e.Action->objectName().toStdString());
        QMenu* menu = TopMenu(composer, e.Menu);
        ASSERT_TRUE(menu) << "no menu " << e.Menu;
        emit menu->aboutToShow();
        if (e.Action == composer->BGColorMI || e.Action == composer->BGPictureMI)
            emit composer->BackgroundMI->aboutToShow();
        EXPECT_FALSE(ShownCaption(e.Action).isEmpty());
        EXPECT_EQ(e.Action->text(), GetLangStr(-TagOf(e.Action)));
        EXPECT_TRUE(e.Action->isVisible());
        if (!e.Action->isEnabled()) ADD_FAILURE() << "disabled in an HTML message";
        composer->FHTMLEd->setFocus();
        e.Action->trigger();
        const QStringList closed = WaitForClosedWindows();
        EXPECT_FALSE(closed.isEmpty()) << "no dialog opened";
        if (!e.Dialog.isEmpty()) EXPECT_TRUE(closed.contains(e.Dialog)) << closed.join(u',').toStdString();
        ASSERT_TRUE(alive) << "an entry closed the composer";
        for (const QString& failure : TakeFailures())
            ADD_FAILURE() << failure.toStdString();
    }
    // The main toolbar's print button opens the print dialog too.
    composer->PrintTBI->trigger();
    EXPECT_FALSE(WaitForClosedWindows().isEmpty()) << "the print button showed nothing";

    // The table dialog answered with OK puts a table into the body.
    SetModalHandler([](QWidget* modal) {
        auto* dialog = dynamic_cast<TTableParamDialog*>(modal);
        if (!dialog) return false;
        dialog->RowCountUD->setValue(2);
        dialog->ColCountUD->setValue(2);
        dialog->OKBtn->click();
        return true;
    });
    composer->FHTMLEd->setFocus();
    composer->InsTable->trigger();
    int tables = 0;
    SpinUntil([&] {
        tables = 0;
        for (QTextFrame* frame : composer->FHTMLEd->document()->rootFrame()->childFrames())
            if (qobject_cast<QTextTable*>(frame)) ++tables;
        return tables > 0;
    }, 5000);
    SetModalHandler(nullptr);
    EXPECT_EQ(tables, 1);

    // The priority submenu: five entries; one of them chosen.
    emit composer->PriorityMI->aboutToShow();
    ASSERT_EQ(composer->PriorityMI->actions().size(), 5);
    composer->PriorityMI->actions().at(3)->trigger();
    EXPECT_EQ(composer->PriorityCB->currentIndex(), 3);

    // The subject box's last entry opens the saved subjects.
    composer->SubjectCBDropDown();
    composer->SubjectCB->setCurrentIndex(composer->SubjectCB->count() - 1);
    composer->SubjectCBClick(composer->SubjectCB->count() - 1);
    EXPECT_TRUE(WaitForClosedWindow(GetLangStr(6233)).contains(GetLangStr(6233))) << "the saved-subjects dialog did not show";
    EXPECT_EQ(composer->SubjectCB->currentText(), QStringLiteral("Walk insert"));

    // Send later asks for the time; Cancel sends nothing.
    const QString outbox = QStringLiteral("select count(*) from MessageView where idFolder=:P0");
    const qint64 before = db->ReadFieldAsInt64(outbox, account->GetSpecialFolders(mftOutbox));
    composer->SendLaterAC->trigger();
    EXPECT_TRUE(WaitForClosedWindow(GetLangStr(6241)).contains(GetLangStr(6241))) << "the date prompt did not show";
    EXPECT_EQ(db->ReadFieldAsInt64(outbox, account->GetSpecialFolders(mftOutbox)), before);
    ASSERT_TRUE(alive);
    SaveScreenshot(QStringLiteral("composer-insert"), composer);

    // Closing: No keeps nothing.
    CloseDiscardingChanges(composer);
    accounts.DeleteAccount(account->GetidAccount());
}

} // namespace
