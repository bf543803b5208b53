// The walk through the composer's OpenPGP menu, signature menu, canned
// responses and emoji palette in the composed program: every entry carries
// its caption and runs; the dialogs they open are the program's own.
#include "app/tests/WalkFixture.h"

#include "core/db/schema/Database.h"
#include "ui/foundation/MainServices.h"
#include "core/items/Template.h"
#include "core/utils/LangText.h"
#include "mail/messages/MessageToolbar.h"
#include "mail/messages/MsgEditFrm.h"
#include "mail/messages/WebBrowser.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/MailAccount.h"
#include "ui/foundation/CannedRespHook.h"
#include "ui/foundation/Localize.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QToolBar>
#include <QPointer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vexawalk;

namespace {

// The main toolbar's button of a command (its bar item's widget).
QWidget* StdBBButton(TMessageEditForm* Composer, QAction* Command) {
    return Composer->StdBB->widgetForAction(Composer->FStdBar->BarItem(Command));
}

// Runs inside the walk's program before the walk's own cases; the program
// is started once and stopped by the walk at its end.
TEST_F(Walk, theOpenPGPSignatureCannedResponseAndEmojiEntriesCarryCaptionsAndRun) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    TMailAccountList accounts(*db);
    TMailAccount* account = AddLocalMailAccount(accounts, QStringLiteral("Walk OpenPGP"));
    TMailIdentity* identity = account->GetDefIdentity();
    identity->SetEmail(QStringLiteral("walker@example.test"));
    identity->InsertSignature(0, QStringLiteral("Walk signature"), QStringLiteral("Walking regards"));
    identity->InsertSignature(1, QStringLiteral("Walk short"), QStringLiteral("W."));
    identity->SetDefSignIndex(0);
    identity->Store(false);
    const qint64 idIdentity = identity->GetidIdentity();
    account->SetidIdentity(0);
    account->SetidIdentity(idIdentity);
    account->Store(false);
    {
        TTemplateList responses(*db);
        responses.Load(ttCannedResponse);
        TTemplate* response = responses.AddNew();
        response->SetTemplateType(ttCannedResponse);
        response->SetName(QStringLiteral("Walk response"));
        response->SetText({QStringLiteral("<p>Walk canned text</p>")});
        responses.Store(false);
    }

    ASSERT_TRUE(::OpenMessageEditor(account->GetidAccount(), -1, 0, 0, rtNone,
                                    QStringLiteral("someone@example.test?subject=Walk OpenPGP&body=Walk body")));
    ASSERT_TRUE(SpinUntil([] { return MessageEditorsList().size() == 1; }, 5000)) << "no composer opened";
    TMessageEditForm* composer = MessageEditorsList().first();
    ASSERT_TRUE(SpinUntil([&] { return composer->isVisible(); }, 5000));
    QPointer<TMessageEditForm> alive(composer);

    // The OpenPGP menu: Encrypt, Sign, the key manager and the key entry
    // (no key for the sender: disabled).
    emit composer->PGPMI->aboutToShow();
    const QList<QAction*> pgp = composer->PGPMI->actions();
    EXPECT_TRUE(pgp.contains(composer->KeyManMI));
    EXPECT_TRUE(pgp.contains(composer->AttachKeyMI));
    for (QAction* a : {composer->EncryptMI, composer->SignMI, composer->KeyManMI, composer->AttachKeyMI})
        EXPECT_FALSE(ShownCaption(a).isEmpty()) << a->objectName().toStdString();
    EXPECT_FALSE(composer->AttachKeyMI->isEnabled()) << "the walker has no key";
    EXPECT_FALSE(composer->EncryptPan->isVisibleTo(composer)) << "the recipient has no key";
    EXPECT_FALSE(composer->EncryptLbl->text().isEmpty());
    // The key manager opens beside the composer and is closed again.
    const QWidgetList before = QApplication::topLevelWidgets();
    composer->KeyManMI->trigger();
    bool keysShown = false;
    QStringList closed;
    SpinUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !before.contains(w) && w != composer) {
                keysShown = true;
                w->close();
            }
        closed += TakeClosedWindows();
        return keysShown || !closed.isEmpty();
    }, 10000);
    EXPECT_TRUE(keysShown || !closed.isEmpty()) << "the key manager did not show";
    ASSERT_TRUE(alive);
    composer->EncryptMI->trigger();
    EXPECT_TRUE(composer->FEncrypt);
    composer->EncryptMI->trigger();
    EXPECT_FALSE(composer->FEncrypt);

    // The signature button's menu lists both signatures; the second one
    // takes the first one's place; its manage entry opens the dialog.
    ASSERT_NE(StdBBButton(composer, composer->SignatureTSMI->menuAction()), nullptr);
    emit composer->SignatureTSMI->aboutToShow();
    QStringList captions;
    for (QAction* a : composer->SignatureTSMI->actions())
        if (a->isVisible() && !a->isSeparator()) captions << ShownCaption(a);
    EXPECT_TRUE(captions.contains(QStringLiteral("Walk signature")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Walk short")));
    for (const QString& c : captions) EXPECT_FALSE(c.isEmpty());
    for (QAction* a : composer->SignatureTSMI->actions())
        if (a->text() == QLatin1String("Walk short")) a->trigger();
    ASSERT_TRUE(composer->FTextMode || composer->FHTMLEd);
    const QString body = composer->FTextMode ? composer->GetPlainText() : composer->FHTMLEd->toPlainText();
    EXPECT_TRUE(body.contains(QStringLiteral("W.")));
    EXPECT_FALSE(body.contains(QStringLiteral("Walking regards")));
    if (composer->SigManageTMI->isVisible()) {
        composer->SigManageTMI->trigger();
        EXPECT_FALSE(WaitForClosedWindows().isEmpty()) << "the signatures dialog did not show";
    }

    // Canned responses: the stored one is listed and inserts its text; both
    // dialog entries open the canned-responses dialog.
    ASSERT_NE(StdBBButton(composer, composer->CannedRespTBI), nullptr);
    emit composer->CannedRespSMI->aboutToShow();
    QAction* walkResponse = nullptr;
    for (QAction* a : composer->CannedRespSMI->actions())
        if (a->text() == QLatin1String("Walk response")) walkResponse = a;
    ASSERT_NE(walkResponse, nullptr);
    walkResponse->trigger();
    const QString withResponse = composer->FTextMode ? composer->GetPlainText() : composer->FHTMLEd->toPlainText();
    EXPECT_TRUE(withResponse.contains(QStringLiteral("Walk canned text")));
    for (QAction* a : {composer->SaveAsResponse, composer->ManageCannedResponses}) {
        EXPECT_FALSE(ShownCaption(a).isEmpty());
        if (!a->isVisible()) continue;
        a->trigger();
        EXPECT_FALSE(WaitForClosedWindows().isEmpty()) << a->objectName().toStdString();
    }

    // The emoji submenu of the format toolbar has its caption.
    EXPECT_FALSE(ShownCaption(composer->EmojiSMI->menuAction()).isEmpty());
    EXPECT_NE(composer->EmojiTP, nullptr);

    ASSERT_TRUE(alive);
    CloseDiscardingChanges(composer);
    {
        TTemplateList responses(*db);
        responses.Load(ttCannedResponse);
        for (qsizetype i = responses.Count() - 1; i >= 0; --i)
            if (responses.Get(i)->Name() == QLatin1String("Walk response"))
                responses.DeleteTemplate(responses.Get(i)->idTemplate(), false);
    }
    accounts.DeleteAccount(account->GetidAccount());
}

} // namespace
