// The key manager window: the filter on the user's own identities, the
// certification and revocation round trip through the stored rows, the
// grey of revoked keys, the clipboard import's state, the pair export and
// the import of several files with a bad one among them.
#include "core/utils/FileUtils.h"
#include "core/utils/FormatSettings.h"
#include "mail/messages/PGPArmor.h"
#include "mail/setup/PGPKeyDlgs.h"
#include "mail/setup/PGPKeysFrm.h"
#include "mail/setup/tests/PGPUiTests.h"
#include "testing/DialogAnswerer.h"
#include "ui/foundation/ImageList.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTreeWidget>

namespace {

using pgptest::OnNextShown;
using pgptest::PGPUi;

class PGPKeysFrmUi : public PGPUi {
protected:
    void TearDown() override {
        Form.reset();
        PGPUi::TearDown();
    }
    TPGPKeysForm& Open() {
        Form = std::make_unique<TPGPKeysForm>(*Program);
        Form->setAttribute(Qt::WA_DeleteOnClose, false);
        return *Form;
    }
    // The key node whose caption starts with Name.
    QTreeWidgetItem* KeyNode(const QString& Name) {
        for (int i = 0; i < Form->KeysVT->topLevelItemCount(); ++i)
            if (Form->KeysVT->topLevelItem(i)->text(0).startsWith(Name)) return Form->KeysVT->topLevelItem(i);
        return nullptr;
    }
    QTreeWidgetItem* UserIDNode(const QString& Name, int Index = 0) {
        QTreeWidgetItem* Key = KeyNode(Name);
        return Key ? Key->child(Index) : nullptr;
    }
    std::vector<TPGPKeyPackets> StoredPackets(qint64 ID) {
        TPGPKeyList List(*Program);
        List.LoadAll();
        std::vector<TPGPKeyPackets> Read;
        if (TPGPKey* Row = List.FindKey(ID)) EXPECT_TRUE(ReadPGPKeyPackets(Row->FPublicData, Read));
        return Read;
    }
    QString WriteFile(const QString& Name, const QByteArray& Data) {
        const QString Path = Files.File(Name);
        QFile F(Path);
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Data);
        return Path;
    }
    std::unique_ptr<TPGPKeysForm> Form;
    vexatest::TempFolder Files;
};

TEST_F(PGPKeysFrmUi, othersHiddenShowsOnlyKeysOfTheIdentitiesInAnyCase) {
    AddAccount(QStringLiteral("ANN OWN"), QStringLiteral("ANN@example.ORG"));
    StoreKey(Keys->Own, {QStringLiteral("ann@example.org")}, true);
    StoreKey(Keys->Other, {QStringLiteral("bob@example.net")}, false);
    TPGPKeysForm& F = Open();
    EXPECT_TRUE(F.ShowOtherCB->isChecked());
    EXPECT_EQ(F.KeysVT->topLevelItemCount(), 2);
    F.ShowOtherCB->setChecked(false);
    F.ShowOtherCBClick();
    ASSERT_EQ(F.KeysVT->topLevelItemCount(), 1);
    EXPECT_TRUE(F.KeysVT->topLevelItem(0)->text(0).startsWith(QStringLiteral("Ann Own <ann@example.org>")));
    // Key with its secret: image 0; user id 5, subkey 4, signatures 3.
    QTreeWidgetItem* Key = F.KeysVT->topLevelItem(0);
    EXPECT_EQ(Key->data(0, Qt::UserRole + 1).toInt(), 0);
    ASSERT_EQ(Key->childCount(), 3);
    EXPECT_EQ(Key->child(0)->text(0), QStringLiteral("Ann Own <ann@example.org>"));
    EXPECT_EQ(Key->child(0)->data(0, Qt::UserRole + 1).toInt(), 5);
    EXPECT_EQ(Key->child(1)->text(0), QStringLiteral("Ann Work <ann@work.example>"));
    EXPECT_EQ(Key->child(2)->text(0), QStringLiteral("RSA subkey"));
    EXPECT_EQ(Key->child(2)->data(0, Qt::UserRole + 1).toInt(), 4);
    ASSERT_GE(Key->child(0)->childCount(), 1);
    EXPECT_EQ(Key->child(0)->child(0)->text(0), QStringLiteral("Signature"));
    EXPECT_EQ(Key->child(0)->child(0)->data(0, Qt::UserRole + 1).toInt(), 3);
}

TEST_F(PGPKeysFrmUi, certificationIsStoredAndASecondByTheSameKeyIsRefused) {
    StoreKey(Keys->Own, {QStringLiteral("ann@example.org")}, true);
    StoreKey(Keys->Other, {QStringLiteral("bob@example.net")}, false);
    TPGPKeysForm& F = Open();
    F.KeysVT->setCurrentItem(UserIDNode(QStringLiteral("Bob Other")));
    EXPECT_TRUE(F.SignMI->isEnabled());
    EXPECT_FALSE(F.RevokeMI->isEnabled()); // not an own key
    OnNextShown<TPGPSignDialog>([](TPGPSignDialog& D) { D.OKBtn->click(); });
    F.SignMIClick();
    const auto Read = StoredPackets(Keys->Other.ID);
    ASSERT_EQ(Read.size(), 1u);
    bool Certified = false;
    for (const TPGPSignatureInfo& S : Read[0].Parts[0].Signatures)
        if (S.IssuerID == Keys->Own.ID && !S.IsRevocation()) Certified = true;
    EXPECT_TRUE(Certified);

    // The window again from the rows: the signature is there, and a second
    // one by the same key is refused.
    Form.reset();
    TPGPKeysForm& Again = Open();
    QTreeWidgetItem* UID = UserIDNode(QStringLiteral("Bob Other"));
    ASSERT_NE(UID, nullptr);
    EXPECT_EQ(UID->childCount(), 2);
    Again.KeysVT->setCurrentItem(UID);
    TPromptAnswerer Answers;
    OnNextShown<TPGPSignDialog>([](TPGPSignDialog& D) { D.OKBtn->click(); });
    Again.SignMIClick();
    ASSERT_EQ(Answers.Calls().size(), 1);
    EXPECT_EQ(Answers.Calls()[0].Text, QStringLiteral("The user id is already signed by the key \"Ann Own <ann@example.org>\"."));
    EXPECT_EQ(Answers.Calls()[0].Caption, QStringLiteral("Error"));
}

TEST_F(PGPKeysFrmUi, revokedUserIdGreysEveryNodeOfItsKeyAndSurvivesReload) {
    StoreKey(Keys->Own, {QStringLiteral("ann@example.org")}, true);
    StoreKey(Keys->Other, {QStringLiteral("bob@example.net")}, false);
    TPGPKeysForm& F = Open();
    F.KeysVT->setCurrentItem(UserIDNode(QStringLiteral("Ann Own"), 1));
    ASSERT_TRUE(F.RevokeMI->isEnabled());
    TPromptAnswerer Answers;
    Answers.AnswerButton(IDYES);
    Answers.AnswerButton(IDOK);
    F.RevokeMIClick();
    ASSERT_EQ(Answers.Calls().size(), 2);
    EXPECT_EQ(Answers.Calls()[1].Text, QStringLiteral("The user id was revoked."));
    const auto Read = StoredPackets(Keys->Own.ID);
    ASSERT_EQ(Read.size(), 1u);
    EXPECT_TRUE(Read[0].HasRevocation());

    QTreeWidgetItem* Key = KeyNode(QStringLiteral("Ann Own"));
    ASSERT_NE(Key, nullptr);
    const QColor Grey(0x80, 0x80, 0x80);
    std::function<void(QTreeWidgetItem*)> Check = [&](QTreeWidgetItem* I) {
        EXPECT_EQ(I->foreground(0).color(), Grey) << I->text(0).toStdString();
        for (int i = 0; i < I->childCount(); ++i) Check(I->child(i));
    };
    Check(Key);
    bool RevocationNode = false;
    for (int i = 0; i < Key->child(1)->childCount(); ++i)
        if (Key->child(1)->child(i)->text(0) == u"Revocation") RevocationNode = true;
    EXPECT_TRUE(RevocationNode);
    // The last user id that is not revoked stays: GnuPG keeps a key usable.
    F.KeysVT->setCurrentItem(Key->child(0));
    EXPECT_FALSE(F.RevokeMI->isEnabled());
    QTreeWidgetItem* Other = KeyNode(QStringLiteral("Bob Other"));
    ASSERT_NE(Other, nullptr);
    EXPECT_NE(Other->foreground(0).color(), Grey);

    // Each node shows the picture of its kind.
    std::function<void(QTreeWidgetItem*, int)> Pictured = [&](QTreeWidgetItem* I, int Want) {
        const QString Text = I->text(0);
        EXPECT_EQ(I->data(0, Qt::UserRole + 1).toInt(), Want) << Text.toStdString();
        const QImage Shown = I->icon(0).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(Shown, PGPKeyNodeImages().Image(Want).convertToFormat(QImage::Format_ARGB32)) << Text.toStdString();
        for (int i = 0; i < I->childCount(); ++i) {
            QTreeWidgetItem* C = I->child(i);
            const QString T = C->text(0);
            Pictured(C, T == u"Revocation" ? 2 : T == u"Signature" ? 3 : T.endsWith(QLatin1String(" subkey")) ? 4 : 5);
        }
    };
    Pictured(Key, 0);
    Pictured(Other, 1);
}

TEST_F(PGPKeysFrmUi, ownKeysKeepTheirSecretThroughEveryReloadOfTheWindow) {
    StoreKey(Keys->Own, {QStringLiteral("ann@example.org")}, true);
    StoreKey(Keys->Other, {QStringLiteral("bob@example.net")}, false);
    TPGPKeysForm& F = Open();
    auto AnnHasSecret = [&] {
        QTreeWidgetItem* Ann = KeyNode(QStringLiteral("Ann Own"));
        if (!Ann) return false;
        F.KeysVT->setCurrentItem(Ann);
        F.UpdateActions();
        // The key pair's picture and its private export.
        return Ann->data(0, Qt::UserRole + 1).toInt() == 0 && F.ExpPrivKeysMI->isEnabled();
    };
    ASSERT_TRUE(AnnHasSecret());
    // The keyring is built anew from the rows (the key agent runs by now).
    F.LoadKeys(true);
    EXPECT_TRUE(AnnHasSecret()) << "after a reload";
    F.KeysVT->setCurrentItem(KeyNode(QStringLiteral("Bob Other")));
    TPromptAnswerer Answers;
    Answers.AnswerButton(IDYES);
    F.DeleteMIClick();
    ASSERT_EQ(F.KeysVT->topLevelItemCount(), 1);
    EXPECT_TRUE(AnnHasSecret()) << "after deleting another key";
    TPGPKeyList Stored(*Program);
    Stored.LoadAll();
    ASSERT_EQ(Stored.Count(), 1);
    EXPECT_EQ(Stored.Get(0)->FPrivateData, Keys->Own.Secret);
}

TEST_F(PGPKeysFrmUi, wrongPassPhraseGetsTheFailureAfterOneRetryAndStoresNothing) {
    StoreKey(Keys->Guarded, {QStringLiteral("carl@example.org")}, true);
    TPGPKeysForm& F = Open();
    F.KeysVT->setCurrentItem(UserIDNode(QStringLiteral("Carl Guard"), 1));
    const QByteArray Before = F.FKeys->Get(0)->FPublicData;
    TPromptAnswerer Answers;
    Answers.AnswerButton(IDYES);
    Answers.AnswerPassword(QStringLiteral("wrong"));
    Answers.AnswerButton(IDOK);
    F.RevokeMIClick();
    const auto Calls = Answers.Calls();
    ASSERT_EQ(Calls.size(), 3);
    EXPECT_EQ(Calls[1].Kind, TPromptAnswerer::pkPassword);
    EXPECT_EQ(Calls[1].Text, QStringLiteral("Enter the pass phrase of the key Carl Guard <carl@example.org>:"));
    EXPECT_EQ(Calls[2].Text, QStringLiteral("The signature cannot be made. The pass phrase may be wrong."));
    TPGPKeyList List(*Program);
    List.LoadAll();
    EXPECT_EQ(List.Get(0)->FPublicData, Before);

    // Cancel in the prompt: nothing, and no error either.
    TPromptAnswerer Cancelled;
    Cancelled.AnswerButton(IDYES);
    Cancelled.AnswerCancel();
    F.RevokeMIClick();
    EXPECT_EQ(Cancelled.Calls().size(), 2);
}

TEST_F(PGPKeysFrmUi, clipboardImportOnlyWhileItHoldsAPublicKey) {
    StoreKey(Keys->Own, {QStringLiteral("ann@example.org")}, true);
    TPGPKeysForm& F = Open();
    QClipboard* C = QApplication::clipboard();
    C->clear();
    EXPECT_FALSE(F.ImpFromClipbUpdate());
    C->setText(QStringLiteral("not a key at all"));
    EXPECT_FALSE(F.ImpFromClipbUpdate());
    C->setText(QString::fromLatin1(PGPArmor(Keys->Other.Public, TPGPArmorKind::PublicKey)));
    EXPECT_TRUE(F.ImpFromClipbUpdate());
    F.ImpFromClipbMIClick();
    EXPECT_EQ(F.KeysVT->topLevelItemCount(), 2);
    EXPECT_EQ(Program->ReadFieldAsInt64(QStringLiteral("select count(*) from PGPKeyView")), 2);

    F.KeysVT->setCurrentItem(KeyNode(QStringLiteral("Ann Own")));
    F.CopyToClipbMIClick();
    const QByteArray Copied = C->text().toLatin1();
    EXPECT_TRUE(Copied.startsWith("-----BEGIN PGP PUBLIC KEY BLOCK-----"));
    EXPECT_TRUE(F.ImpFromClipbUpdate());
    C->clear();
}

TEST_F(PGPKeysFrmUi, pairExportWritesPublicThenSecretForTheUserAloneAndBothImportBack) {
    StoreKey(Keys->Own, {QStringLiteral("ann@example.org")}, true);
    TPGPKeysForm& F = Open();
    F.KeysVT->setCurrentItem(KeyNode(QStringLiteral("Ann Own")));
    ASSERT_TRUE(F.ExpPrivKeysMI->isEnabled());
    const QString Target = Files.File(QStringLiteral("pair.asc"));
    TDialogAnswerer Dialogs;
    Dialogs.AnswerFile(Target);
    F.ExpPrivKeysMIClick();
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Kind, TDialogKind::SaveFile);
    EXPECT_EQ(Dialogs.Calls[0].File.DefaultExt, QStringLiteral("asc"));
    EXPECT_EQ(Dialogs.Calls[0].File.FileName, ValidFileName(QStringLiteral("Ann Own <ann@example.org>")) + QStringLiteral(".asc"));
    QFile File(Target);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    EXPECT_EQ(File.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                    QFileDevice::WriteOther),
              QFileDevice::Permissions());
    const QByteArray Text = File.readAll();
    const qsizetype Public = Text.indexOf("-----BEGIN PGP PUBLIC KEY BLOCK-----");
    const qsizetype Secret = Text.indexOf("-----BEGIN PGP PRIVATE KEY BLOCK-----");
    EXPECT_EQ(Public, 0);
    EXPECT_GT(Secret, Public);
    EXPECT_EQ(Text.count("Version: " + ProgramTitle.toUtf8() + ' ' + ProgramVersion.toUtf8() + "\r\n"), 2);
    EXPECT_EQ(Text.count("Version: "), 2);

    TPGPKeyring Fresh;
    QByteArray PublicBinary, SecretBinary;
    ASSERT_TRUE(PGPDearmor(Text.left(Secret), PublicBinary));
    ASSERT_TRUE(PGPDearmor(Text.mid(Secret), SecretBinary));
    ASSERT_TRUE(Fresh.AddKeys(PublicBinary, SecretBinary));
    const TPGPKeyRef Back = Fresh.FindKey(Keys->Own.ID);
    ASSERT_FALSE(Back.IsNull());
    EXPECT_TRUE(Back.HasSecret());
}

TEST_F(PGPKeysFrmUi, everyChosenFileImportsAndABadOneShowsTheErrorAlone) {
    TPGPKeysForm& F = Open();
    const QStringList Chosen = {WriteFile(QStringLiteral("bob.asc"), PGPArmor(Keys->Other.Public, TPGPArmorKind::PublicKey)),
                                WriteFile(QStringLiteral("junk.pgp"), QByteArray("no key in here")),
                                WriteFile(QStringLiteral("empty.pgp"), QByteArray()),
                                WriteFile(QStringLiteral("carl.pgp"), Keys->Guarded.Public)};
    TDialogAnswerer Dialogs;
    Dialogs.AnswerFiles(Chosen);
    TPromptAnswerer Answers;
    F.ImportKeysMIClick();
    ASSERT_EQ(Answers.Calls().size(), 2);
    for (const auto& Call : Answers.Calls()) EXPECT_EQ(Call.Caption, QStringLiteral("Error"));
    TPGPKeyList List(*Program);
    List.LoadAll();
    EXPECT_EQ(List.Count(), 2);
    EXPECT_NE(List.FindKey(Keys->Other.ID), nullptr);
    EXPECT_NE(List.FindKey(Keys->Guarded.ID), nullptr);
    EXPECT_EQ(F.KeysVT->topLevelItemCount(), 2);
}

TEST_F(PGPKeysFrmUi, propertiesOfAnRsaKeyFollowItsListing) {
    StoreKey(Keys->Other, {QStringLiteral("bob@example.net")}, false);
    TPGPKeysForm& F = Open();
    QTreeWidgetItem* Key = KeyNode(QStringLiteral("Bob Other"));
    ASSERT_NE(Key, nullptr);
    F.KeysVT->setCurrentItem(Key);
    TPGPKeysForm::TNode N;
    ASSERT_TRUE(F.SelectedNode(N));
    const GpgME::Key K = F.SelectedKey();
    QString Fpr = QString::fromLatin1(K.primaryFingerprint());
    QStringList Pairs;
    for (int i = 0; i < Fpr.size(); i += 2) Pairs << Fpr.mid(i, 2);
    const QString Created = DateTimeToStr(
        TDateTime::FromQDateTime(QDateTime::fromSecsSinceEpoch(qint64(K.subkey(0).creationTime())).toLocalTime()));
    EXPECT_EQ(F.PropertiesText(N), QStringLiteral("Algorithm: RSA (1024 bits)\r\nKey ID: ") +
                                       PGPKeyIDToText(Keys->Other.ID) + QStringLiteral("\r\nFingerprint: ") +
                                       Pairs.join(u':') + QStringLiteral("\r\nCreated: ") + Created +
                                       QStringLiteral("\r\nExpires: never"));
    F.KeysVT->setCurrentItem(Key->child(0));
    ASSERT_TRUE(F.SelectedNode(N));
    EXPECT_EQ(F.PropertiesText(N), QStringLiteral("User name: Bob Other <bob@example.net>"));
    F.KeysVT->setCurrentItem(Key->child(0)->child(0));
    ASSERT_TRUE(F.SelectedNode(N));
    const QString Sig = F.PropertiesText(N);
    EXPECT_TRUE(Sig.startsWith(QStringLiteral("Signed by: Bob Other <bob@example.net>\r\nCreated: "))) << Sig.toStdString();
    EXPECT_TRUE(Sig.endsWith(QStringLiteral("\r\nValidity: valid\r\nType: certification"))) << Sig.toStdString();
}

TEST_F(PGPKeysFrmUi, unreadableRowsAreSkippedAndTheRestShows) {
    StoreKey(Keys->Other, {QStringLiteral("bob@example.net")}, false);
    const struct {
        qint64 ID;
        QByteArray Public, Secret;
    } rows[] = {{1, QByteArray(), QByteArray()},
                {2, QByteArray("\x99\x01\x0d truncated"), QByteArray()},
                {Keys->Own.ID, Keys->Own.Public.left(40), Keys->Guarded.Secret}};
    TPGPKeyList List(*Program);
    for (const auto& r : rows) {
        TPGPKey* Row = List.AddNew();
        Row->FidKey = r.ID;
        Row->FPublicData = r.Public;
        Row->FPrivateData = r.Secret;
        Row->AddEmail(QStringLiteral("quote\"d@example.org"));
    }
    List.Store(false);
    TPGPKeysForm& F = Open();
    bool Bob = false;
    for (int i = 0; i < F.KeysVT->topLevelItemCount(); ++i)
        if (F.KeysVT->topLevelItem(i)->text(0).startsWith(QStringLiteral("Bob Other"))) Bob = true;
    EXPECT_TRUE(Bob);
    EXPECT_EQ(KeyNode(QStringLiteral("Ann Own")), nullptr);
}

} // namespace
