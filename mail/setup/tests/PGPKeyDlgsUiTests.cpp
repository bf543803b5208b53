// The key dialogs: the new-key OK rule, generation through the dialog (an
// empty pass phrase, the DSA/Elgamal sizes), the signing-key choice, the
// e-mails list with its failed store, and the armour and packet reader the
// key windows share.
#include "mail/messages/PGPArmor.h"
#include "mail/setup/PGPKeyDlgs.h"
#include "mail/setup/tests/ModalSteps.h"
#include "mail/setup/tests/PGPUiTests.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include "ui/foundation/widgets/Edits.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <gpgme++/key.h>

namespace {

using pgptest::PGPUi;

GpgME::Key OnlyKey(TPGPKeyring& Ring) {
    const auto& Keys = Ring.PublicKeys();
    return Keys.empty() ? GpgME::Key() : Keys.front();
}

TEST_F(PGPUi, newKeyOKExactlyWhenBothPasswordsMatch) {
    TPGPKeyring Ring;
    TPGPKeyList List(*Program);
    TPGPNewKeyDialog Dialog(nullptr, Ring, List);
    const struct {
        const char *Pass, *Conf;
        bool OK;
    } cases[] = {{"", "", true}, {"secret", "secret", true}, {"secret", "", false}, {"", "x", false},
                 {"secret", "Secret", false}};
    for (const auto& c : cases) {
        Dialog.PassEd->setText(QString::fromLatin1(c.Pass));
        Dialog.ConfPassEd->setText(QString::fromLatin1(c.Conf));
        EXPECT_EQ(Dialog.OKBtn->isEnabled(), c.OK) << c.Pass << "/" << c.Conf;
    }
    EXPECT_EQ(Dialog.PassEd->maxLength(), 100);
    EXPECT_EQ(Dialog.PassEd->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Dialog.ConfPassEd->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Dialog.Options.KeySizeCB->currentIndex(), 1);
    EXPECT_EQ(Dialog.Options.KeySizeCB->count(), 4);
    // The picker starts a year ahead and never offers today or earlier.
    EXPECT_EQ(Dialog.Options.ExpDateDTP->date(), QDate::currentDate().addDays(365));
    EXPECT_EQ(Dialog.Options.ExpDateDTP->minimumDate(), QDate::currentDate().addDays(1));
    EXPECT_FALSE(Dialog.Options.ExpDateDTP->isEnabled());
    Dialog.Options.DateRB->setChecked(true);
    Dialog.DateRBClick();
    EXPECT_TRUE(Dialog.Options.ExpDateDTP->isEnabled());
    Dialog.Options.NeverRB->setChecked(true);
    Dialog.DateRBClick();
    EXPECT_FALSE(Dialog.Options.ExpDateDTP->isEnabled());
    EXPECT_EQ(Dialog.Options.Expiry().Value(), 0.0);
}

TEST_F(PGPUi, emptyPassPhraseMakesAStoredKeyThatExportsWithoutAPrompt) {
    AddAccount(QStringLiteral("Ann Own"), QStringLiteral("ann@example.org"));
    TPGPKeyring Ring;
    TPGPKeyList List(*Program);
    TPGPNewKeyDialog Dialog(nullptr, Ring, List);
    ASSERT_EQ(Dialog.IdentCB->count(), 1);
    EXPECT_EQ(Dialog.IdentCB->currentText(), QStringLiteral("Ann Own <ann@example.org>"));
    Dialog.Options.KeySizeCB->setCurrentIndex(0);
    ASSERT_TRUE(Dialog.OKClick());
    ASSERT_NE(Dialog.FNewKey, nullptr);
    EXPECT_EQ(Dialog.FNewKey->Emails(), QStringList{QStringLiteral("ann@example.org")});

    TPGPKeyList Stored(*Program);
    Stored.LoadAll();
    ASSERT_EQ(Stored.Count(), 1);
    EXPECT_EQ(Stored.Get(0)->FidKey, Dialog.FNewKey->FidKey);
    const GpgME::Key K = OnlyKey(Ring);
    ASSERT_FALSE(K.isNull());
    EXPECT_TRUE(K.hasSecret());
    EXPECT_STREQ(K.userID(0).id(), "Ann Own <ann@example.org>");
    EXPECT_EQ(K.subkey(0).length(), 1024u);
    TPromptAnswerer Answers;
    TPGPEvents Events;
    EXPECT_FALSE(Ring.ExportSecret(K, &Events).isEmpty());
    EXPECT_TRUE(Answers.Calls().isEmpty());
}

TEST_F(PGPUi, elgamalChoiceMakesADsaPrimaryWithAnElgamalSubkeyOfTheChosenSize) {
    TPGPKeyring Ring;
    TPGPKeyList List(*Program);
    TPGPNewKeyDialog Dialog(nullptr, Ring, List);
    Dialog.IdentCB->addItem(QStringLiteral("Dee <dee@example.org>"));
    Dialog.IdentCB->setCurrentIndex(0);
    Dialog.Options.KeyTypeCB->setCurrentIndex(1);
    Dialog.Options.KeySizeCB->setCurrentIndex(2);
    ASSERT_TRUE(Dialog.OKClick());
    const GpgME::Key K = OnlyKey(Ring);
    ASSERT_EQ(K.numSubkeys(), 2u);
    EXPECT_EQ(K.subkey(0).publicKeyAlgorithm(), GpgME::Subkey::AlgoDSA);
    EXPECT_EQ(K.subkey(0).length(), 1024u);
    EXPECT_TRUE(K.subkey(1).publicKeyAlgorithm() == GpgME::Subkey::AlgoELG_E ||
                K.subkey(1).publicKeyAlgorithm() == GpgME::Subkey::AlgoELG);
    EXPECT_EQ(K.subkey(1).length(), 4096u);
    EXPECT_TRUE(K.subkey(1).canEncrypt());
}

TEST_F(PGPUi, optionsDialogCarriesItsPresetsAndNeverMeansZero) {
    TPGPKeyAdvDialog Dialog;
    Dialog.Preset(1, 3, TDateTime());
    EXPECT_EQ(Dialog.Options.KeyTypeCB->currentIndex(), 1);
    EXPECT_EQ(Dialog.Options.KeySizeCB->currentIndex(), 3);
    EXPECT_TRUE(Dialog.Options.NeverRB->isChecked());
    EXPECT_EQ(Dialog.Options.ExpDateDTP->date(), QDate::currentDate().addDays(365));
    const TDateTime Later = TDateTime::FromQDate(QDate::currentDate().addDays(30));
    Dialog.Preset(0, 0, Later);
    EXPECT_TRUE(Dialog.Options.DateRB->isChecked());
    EXPECT_TRUE(Dialog.Options.ExpDateDTP->isEnabled());
    EXPECT_EQ(Dialog.Options.Expiry().ToQDate(), Later.ToQDate());
}

TEST_F(PGPUi, signingKeyDialogNeedsASecretKeyAndShowsTheKeyIds) {
    TPGPKeyring Ring;
    Ring.AddKeys(Keys->Other.Public, QByteArray());
    const GpgME::Key Other = OnlyKey(Ring);
    {
        TPGPSignDialog Dialog(nullptr, Other, Ring);
        EXPECT_EQ(Dialog.KeysCB->count(), 0);
        EXPECT_FALSE(Dialog.OKBtn->isEnabled());
        EXPECT_TRUE(Dialog.SelectedKey().isNull());
        const QString ID = PGPKeyIDToText(Keys->Other.ID).right(8);
        EXPECT_EQ(Dialog.KeyLab->text(), QStringLiteral("Key: Bob Other <bob@example.net> - ") + ID);
        EXPECT_TRUE(Dialog.FingLab->text().startsWith(QStringLiteral("Fingerprint: ")));
    }
    Ring.AddKeys(Keys->Own.Public, Keys->Own.Secret);
    TPGPSignDialog Dialog(nullptr, Other, Ring);
    ASSERT_EQ(Dialog.KeysCB->count(), 1);
    EXPECT_EQ(Dialog.KeysCB->itemText(0), QStringLiteral("Ann Own <ann@example.org>"));
    EXPECT_TRUE(Dialog.OKBtn->isEnabled());
    EXPECT_FALSE(Dialog.SelectedKey().isNull());
}

TEST_F(PGPUi, shortIdAndFingerprintFormats) {
    EXPECT_EQ(PGPShortKeyID(qint64(0x0123456789ABCDEFll)), QStringLiteral("89ABCDEF"));
    EXPECT_EQ(PGPShortKeyID(0x1F), QStringLiteral("0000001F"));
    const struct {
        const char *In, *Out;
    } cases[] = {{"", ""},
                 {"abcdef1", "ABCDEF1"},
                 {"abcdef12", "ABCD EF12"},
                 {"0123456789abcdef0123456789abcdef01234567", "0123 4567 89AB CDEF 0123 4567 89AB CDEF 0123 4567"},
                 {"123456789", "1234 5678 9"}};
    for (const auto& c : cases) EXPECT_EQ(PGPFingerprintText(QString::fromLatin1(c.In)), QString::fromLatin1(c.Out));
}

TEST_F(PGPUi, emailsDialogKeepsTheFirstAddressAndAddsNothingEmpty) {
    StoreKey(Keys->Other, {QStringLiteral("bob@example.net"), QStringLiteral("bob@work.example")}, false);
    TPGPKeyList List(*Program);
    List.LoadAll();
    TPGPKey& Row = *List.Get(0);
    TPGPEmailsDialog Dialog(nullptr, Row);
    ASSERT_EQ(Dialog.EmailsLB->count(), 2);
    EXPECT_FALSE(Dialog.DeleteBtn->isEnabled());
    Dialog.EmailsLB->item(0)->setSelected(true);
    EXPECT_FALSE(Dialog.DeleteBtn->isEnabled());
    Dialog.DeleteBtnClick();
    EXPECT_EQ(Dialog.EmailsLB->count(), 2);
    Dialog.EmailsLB->clearSelection();
    Dialog.EmailsLB->item(1)->setSelected(true);
    EXPECT_TRUE(Dialog.DeleteBtn->isEnabled());
    Dialog.DeleteBtnClick();
    EXPECT_EQ(Dialog.EmailsLB->count(), 1);

    OnNextModal<TInputTextDialog>([](TInputTextDialog& D) {
        D.TextEd->setText(QStringLiteral("  "));
        D.OKBtn->setEnabled(true);
        D.OKBtn->click();
    });
    Dialog.AddBtnClick();
    EXPECT_EQ(Dialog.EmailsLB->count(), 1);
    OnNextModal<TInputTextDialog>([](TInputTextDialog& D) {
        D.TextEd->setText(QStringLiteral("Bob@Home.example"));
        D.OKBtn->click();
    });
    Dialog.AddBtnClick();
    ASSERT_EQ(Dialog.EmailsLB->count(), 2);
    EXPECT_EQ(Dialog.EmailsLB->currentRow(), 1);
    ASSERT_TRUE(Dialog.OKClick());

    TPGPKeyList Again(*Program);
    Again.LoadAll();
    EXPECT_EQ(Again.Get(0)->Emails(), (QStringList{QStringLiteral("bob@example.net"), QStringLiteral("Bob@Home.example")}));
}

TEST_F(PGPUi, emailsTooLongForTheRowKeepTheOldListAndShowTheError) {
    StoreKey(Keys->Other, {QStringLiteral("bob@example.net")}, false);
    TPGPKeyList List(*Program);
    List.LoadAll();
    TPGPKey& Row = *List.Get(0);
    TPGPEmailsDialog Dialog(nullptr, Row);
    for (int i = 0; i < 20; ++i) Dialog.EmailsLB->addItem(QStringLiteral("someone.with.a.long.name%1@example.org").arg(i));
    TPromptAnswerer Answers;
    EXPECT_FALSE(Dialog.OKClick());
    ASSERT_EQ(Answers.Calls().size(), 1);
    EXPECT_EQ(Answers.Calls()[0].Caption, QStringLiteral("Error"));
    EXPECT_EQ(Row.Emails(), QStringList{QStringLiteral("bob@example.net")});
    EXPECT_FALSE(Row.FModified);
    EXPECT_FALSE(Program->InTransaction(1));
    TPGPKeyList Again(*Program);
    Again.LoadAll();
    EXPECT_EQ(Again.Get(0)->EmailsText(), QStringLiteral("bob@example.net"));
}

TEST_F(PGPUi, armourRoundTripsAndRefusesDamage) {
    const QByteArray Armoured = PGPArmor(Keys->Own.Public, TPGPArmorKind::PublicKey);
    EXPECT_TRUE(Armoured.startsWith("-----BEGIN PGP PUBLIC KEY BLOCK-----\r\nVersion: " + ProgramTitle.toUtf8() + ' ' +
                                    ProgramVersion.toUtf8() + "\r\n\r\n"));
    EXPECT_TRUE(Armoured.endsWith("-----END PGP PUBLIC KEY BLOCK-----\r\n"));
    QByteArray Binary;
    ASSERT_TRUE(PGPDearmor(Armoured, Binary));
    EXPECT_EQ(Binary, Keys->Own.Public);
    EXPECT_TRUE(IsPGPPublicKeyData(Armoured));
    EXPECT_TRUE(IsPGPPublicKeyData(Keys->Own.Public));

    QByteArray BadCrc = Armoured;
    const qsizetype Crc = BadCrc.lastIndexOf("\r\n=") + 3;
    BadCrc[Crc] = BadCrc[Crc] == 'A' ? 'B' : 'A';
    const QByteArray Truncated = Keys->Own.Public.left(Keys->Own.Public.size() / 2);
    for (const QByteArray& Bad : {QByteArray(), QByteArray("hello, not a key"), BadCrc, Truncated,
                                  Armoured.left(Armoured.size() - 40), QByteArray(1 << 20, '\xff')})
        EXPECT_FALSE(IsPGPPublicKeyData(Bad)) << Bad.left(40).toStdString();
}

TEST_F(PGPUi, packetReaderSplitsAKeyIntoItsParts) {
    std::vector<TPGPKeyPackets> Read;
    ASSERT_TRUE(ReadPGPKeyPackets(Keys->Own.Public + Keys->Other.Public, Read));
    ASSERT_EQ(Read.size(), 2u);
    const TPGPKeyPackets& K = Read[0];
    EXPECT_EQ(K.KeyID, Keys->Own.ID);
    EXPECT_EQ(K.Algorithm, 1);
    EXPECT_EQ(K.Bits, 1024);
    ASSERT_EQ(K.Parts.size(), 3u);
    EXPECT_EQ(K.Parts[0].Tag, 13);
    EXPECT_EQ(K.Parts[0].UserID, QStringLiteral("Ann Own <ann@example.org>"));
    ASSERT_FALSE(K.Parts[0].Signatures.empty());
    EXPECT_EQ(K.Parts[0].Signatures[0].IssuerID, Keys->Own.ID);
    EXPECT_EQ(K.Parts[0].Signatures[0].Type, 0x13);
    EXPECT_EQ(K.Parts[1].UserID, QStringLiteral("Ann Work <ann@work.example>"));
    EXPECT_EQ(K.Parts[2].Tag, 14);
    EXPECT_EQ(K.Parts[2].Bits, 1024);
    ASSERT_FALSE(K.Parts[2].Signatures.empty());
    EXPECT_EQ(K.Parts[2].Signatures[0].Type, 0x18);
    EXPECT_FALSE(K.HasRevocation());
    EXPECT_EQ(PGPAlgorithmName(1), QStringLiteral("RSA"));
    EXPECT_EQ(PGPAlgorithmName(16), QStringLiteral("Elgamal (encrypt-only)"));
    EXPECT_EQ(PGPAlgorithmName(99), QStringLiteral("Unknown"));
}

} // namespace
