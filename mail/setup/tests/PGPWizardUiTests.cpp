// The OpenPGP set-up wizard: no wizard without an account, the two paths
// and their Next rules, a second generation replacing the first, Cancel
// storing nothing and leaving no key home, and Finish reloading an open
// key manager.
#include "mail/messages/PGPArmor.h"
#include "mail/setup/PGPKeysFrm.h"
#include "mail/setup/PGPWizardDlg.h"
#include "mail/setup/tests/PGPUiTests.h"
#include "testing/DialogAnswerer.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>

namespace {

using pgptest::KeyringHomes;
using pgptest::PGPUi;

// Each test walks the wizard by calling its button handlers and reading its public fields, then
// checks what reached the database. The list of keyring homes taken in SetUp is compared again
// once the dialog is destroyed, so a dialog has to go out of scope before that comparison.
class PGPWizardUi : public PGPUi {
protected:
    void SetUp() override {
        PGPUi::SetUp();
        // Taken after the base set-up, so homes that exist by then count as expected and just
        // those a wizard leaves behind make a later comparison fail.
        HomesBefore = KeyringHomes(TempDir);
    }
    void TearDown() override {
        // A manager form opened by a test outlives the test body. It is deleted here, before the
        // base class takes down the database the form was filled from.
        if (TPGPKeysForm* F = PGPKeysFormInstance()) delete F;
        PGPUi::TearDown();
    }
    qint64 StoredKeys() { return Program->ReadFieldAsInt64(QStringLiteral("select count(*) from PGPKeyView")); }
    // Trimming drops outer blanks but keeps the arrow, so the current step reads "▶ Welcome" and
    // the others are bare titles. Comparing the whole list therefore checks the path and the
    // current step at once.
    QStringList Steps(TPGPWizardDialog& W) {
        QStringList Out;
        for (int i = 0; i < W.StepsLB->count(); ++i) Out << W.StepsLB->item(i)->text().trimmed();
        return Out;
    }
    QStringList HomesBefore;
    vexatest::TempFolder Files;
};

TEST_F(PGPWizardUi, withoutAnAccountTheQuestionIsAskedInstead) {
    TPromptAnswerer Answers;
    // The answer is queued before the wizard is asked for, because the question is modal and would
    // otherwise wait inside RunPGPWizard. With No the call returns false.
    Answers.AnswerButton(IDNO);
    EXPECT_FALSE(RunPGPWizard());
    ASSERT_EQ(Answers.Calls().size(), 1);
    EXPECT_EQ(Answers.Calls()[0].Text, GetLangStr(6515));
    EXPECT_EQ(Answers.Calls()[0].Caption, QStringLiteral("Information"));
    EXPECT_EQ(StoredKeys(), 0);
}

TEST_F(PGPWizardUi, generatePathReplacesAnEarlierPairAndStoresOnlyTheLast) {
    AddAccount(QStringLiteral("Ann Own"), QStringLiteral("ann@example.org"));
    {
        TPGPWizardDialog W(*Program);
        EXPECT_FALSE(W.PrevBtn->isEnabled());
        EXPECT_EQ(Steps(W), (QStringList{QStringLiteral("\u25B6 Welcome"), QStringLiteral("Your Choice"),
                                         QStringLiteral("Generate a Key Pair"), QStringLiteral("Export the Public Key"),
                                         QStringLiteral("Finish")}));
        W.FKeySize = 0;
        // The first Next leads from Welcome (page 0) to the choice (page 1), the second to the
        // generate page (page 2). Generating is the path taken when no radio button is touched.
        W.NextBtnClick();
        W.NextBtnClick();
        ASSERT_EQ(W.Page(), 2);
        // Next depends on the two passphrase fields being equal: "a" against an empty field turns
        // it off, "a" against "a" turns it on. Both empty are equal too, and the step to page 3
        // below shows that a key without a passphrase is accepted.
        W.PassEd->setText(QStringLiteral("a"));
        EXPECT_FALSE(W.NextBtn->isEnabled());
        W.ConfPassEd->setText(QStringLiteral("a"));
        EXPECT_TRUE(W.NextBtn->isEnabled());
        W.PassEd->clear();
        W.ConfPassEd->clear();
        W.NextBtnClick();
        ASSERT_EQ(W.Page(), 3);
        // Leaving page 2 with Next makes the pair. Going back and on again makes another one, so
        // the two ids must differ, and Second is the one Finish has to store.
        const qint64 First = W.FKey.KeyID;
        W.PrevBtnClick();
        ASSERT_EQ(W.Page(), 2);
        W.NextBtnClick();
        ASSERT_EQ(W.Page(), 3);
        const qint64 Second = W.FKey.KeyID;
        EXPECT_NE(First, Second);
        // The export writes the public key alone.
        const QString Target = Files.File(QStringLiteral("mine.asc"));
        {
            TDialogAnswerer Dialogs;
            Dialogs.AnswerFile(Target);
            W.ExportBtnClick();
            ASSERT_EQ(Dialogs.Calls.size(), 1);
            EXPECT_EQ(Dialogs.Calls[0].Kind, TDialogKind::SaveFile);
        }
        QFile F(Target);
        ASSERT_TRUE(F.open(QIODevice::ReadOnly));
        const QByteArray Text = F.readAll();
        EXPECT_TRUE(Text.startsWith("-----BEGIN PGP PUBLIC KEY BLOCK-----"));
        EXPECT_FALSE(Text.contains("PRIVATE"));

        W.NextBtnClick();
        // Page numbers are fixed and are not positions in the step list: the generate path goes 0,
        // 1, 2, 3, 5, since page 4 belongs to the import path.
        ASSERT_EQ(W.Page(), 5);
        EXPECT_EQ(W.NextBtn->text(), QStringLiteral("&Finish"));
        W.NextBtnClick();
        EXPECT_EQ(W.ModalResult(), mrOk);
        TPGPKeyList List(*Program);
        List.LoadAll();
        // One row proves that the first pair was dropped and not stored beside the second.
        ASSERT_EQ(List.Count(), 1);
        EXPECT_EQ(List.Get(0)->FidKey, Second);
        EXPECT_FALSE(List.Get(0)->FPrivateData.isEmpty());
        EXPECT_EQ(List.Get(0)->Emails(), QStringList{QStringLiteral("ann@example.org")});
    }
    EXPECT_EQ(KeyringHomes(TempDir), HomesBefore);
}

TEST_F(PGPWizardUi, cancelOnTheFinishPageStoresNothingAndLeavesNoKeyHome) {
    AddAccount(QStringLiteral("Ann Own"), QStringLiteral("ann@example.org"));
    {
        TPGPWizardDialog W(*Program);
        W.FKeySize = 0;
        // Four steps lead through pages 1, 2 and 3 to 5. By then the pair exists in FKey but has
        // not been written, which is the state Cancel must discard.
        W.NextBtnClick();
        W.NextBtnClick();
        W.NextBtnClick();
        W.NextBtnClick();
        ASSERT_EQ(W.Page(), 5);
        EXPECT_FALSE(W.FKey.IsEmpty());
        W.CancelBtn->click();
        EXPECT_EQ(W.ModalResult(), mrCancel);
    }
    EXPECT_EQ(StoredKeys(), 0);
    EXPECT_EQ(KeyringHomes(TempDir), HomesBefore);
}

TEST_F(PGPWizardUi, importPathWaitsForAKeyAndFinishRefreshesTheManager) {
    AddAccount(QStringLiteral("Ann Own"), QStringLiteral("ann@example.org"));
    // The manager is opened before the wizard and starts empty, so the row it shows at the end can
    // just have come from the refresh that Finish causes.
    ShowPGPKeysForm();
    TPGPKeysForm* Manager = PGPKeysFormInstance();
    ASSERT_NE(Manager, nullptr);
    EXPECT_EQ(Manager->KeysVT->topLevelItemCount(), 0);

    TPGPWizardDialog W(*Program);
    W.NextBtnClick();
    W.ImportRB->setChecked(true);
    // The radio button is set by code, so the step list is brought up to date by hand before it is
    // read.
    W.UpdateSteps();
    EXPECT_EQ(Steps(W), (QStringList{QStringLiteral("Welcome"), QStringLiteral("\u25B6 Your Choice"),
                                     QStringLiteral("Import Keys from Files"), QStringLiteral("Finish")}));
    W.NextBtnClick();
    ASSERT_EQ(W.Page(), 4);
    EXPECT_FALSE(W.NextBtn->isEnabled());
    TPromptAnswerer Answers;
    const QString Bad = Files.File(QStringLiteral("bad.asc"));
    {
        QFile F(Bad);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        QByteArray Damaged = PGPArmor(Keys->Guarded.Public, TPGPArmorKind::PublicKey);
        // The blank line ends the armour headers and is four bytes long, so offset 10 is the
        // seventh character of the encoded body. Flipping its lowest bit leaves the frame of the
        // block intact.
        Damaged[Damaged.indexOf("\r\n\r\n") + 10] ^= 0x01; // the checksum no longer fits
        F.write(Damaged);
    }
    const QString Good = Files.File(QStringLiteral("bob.asc"));
    {
        QFile F(Good);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(PGPArmor(Keys->Other.Public, TPGPArmorKind::PublicKey));
    }
    // The damaged file comes first on purpose: one error box and one listed key show that a
    // failing file does not stop the files after it.
    W.BrowseFiles({Bad, Good});
    ASSERT_EQ(Answers.Calls().size(), 1);
    EXPECT_EQ(Answers.Calls()[0].Caption, QStringLiteral("Error"));
    ASSERT_EQ(W.KeysLB->count(), 1);
    EXPECT_TRUE(W.KeysLB->item(0)->text().startsWith(QStringLiteral("Bob Other <bob@example.net>")));
    EXPECT_TRUE(W.NextBtn->isEnabled());
    // Going back to the choice and forward again must keep the keys already read, otherwise page 4
    // would hold Next back and page 5 would not be reached.
    W.PrevBtnClick();
    EXPECT_EQ(W.Page(), 1);
    W.NextBtnClick();
    W.NextBtnClick();
    ASSERT_EQ(W.Page(), 5);
    W.NextBtnClick();
    EXPECT_EQ(W.ModalResult(), mrOk);
    EXPECT_EQ(StoredKeys(), 1);
    EXPECT_EQ(Manager->KeysVT->topLevelItemCount(), 1);
}

TEST_F(PGPWizardUi, importingTheOwnPublicKeyAgainKeepsItsStoredSecretKey) {
    AddAccount(QStringLiteral("Ann Own"), QStringLiteral("ann@example.org"));
    // The complete pair is in the database before the wizard opens, while the file written below
    // holds its public half alone. The import has to merge into the stored row: a second row or an
    // emptied secret part would both be wrong.
    StoreKey(Keys->Own, {QStringLiteral("ann@example.org")}, true);
    const QString Public = Files.File(QStringLiteral("ann.asc"));
    {
        QFile F(Public);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(PGPArmor(Keys->Own.Public, TPGPArmorKind::PublicKey));
    }
    TPGPWizardDialog W(*Program);
    W.NextBtnClick();
    W.ImportRB->setChecked(true);
    W.UpdateSteps();
    W.NextBtnClick();
    ASSERT_EQ(W.Page(), 4);
    W.BrowseFiles({Public});
    ASSERT_EQ(W.KeysLB->count(), 1);
    W.NextBtnClick();
    ASSERT_EQ(W.Page(), 5);
    W.NextBtnClick();
    ASSERT_EQ(W.ModalResult(), mrOk);
    TPGPKeyList Stored(*Program);
    Stored.LoadAll();
    ASSERT_EQ(Stored.Count(), 1);
    EXPECT_EQ(Stored.Get(0)->FPrivateData, Keys->Own.Secret) << "the key pair must stay a key pair";
    EXPECT_FALSE(Stored.Get(0)->FPublicData.isEmpty());
}

} // namespace
