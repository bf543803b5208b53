// The composer's OpenPGP choices: the Encrypt and Sign check entries, the
// key manager, the sender's public key as an attachment, and the panel that
// suggests encryption while every recipient has a public key.
#include "mail/messages/MsgEditFrm.h"

#include "core/items/Attachment.h"
#include "core/platform/VexaError.h"
#include "core/items/MemoryStream.h"
#include "core/settings/ActionLog.h"
#include "core/utils/UserPrompts.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/MailHeaders.h"
#include "mail/messages/PGPArmor.h"
#include "mail/messages/PGPKeys.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailHeaderText.h"
#include "mail/window/MessageWindowHooks.h"
#include "mail/window/TagsFr.h"
#include "modules/frames/AttachmFrame2.h"
#include "ui/foundation/EmojiDialog.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/WindowUtils.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QToolButton>
#include <QVBoxLayout>

void TMessageEditForm::CreateSecurityCommands() {
    KeyManMI = new QAction(GetLangStr(2627), this);
    KeyManMI->setObjectName(QStringLiteral("KeyManMI"));
    SetTag(KeyManMI, -2627);
    connect(KeyManMI, &QAction::triggered, this, [this] { KeyManMIClick(); });
    AttachKeyMI = new QAction(GetLangStr(6245), this);
    AttachKeyMI->setObjectName(QStringLiteral("AttachKeyMI"));
    SetTag(AttachKeyMI, -6245);
    connect(AttachKeyMI, &QAction::triggered, this, [this] {
        try {
            AttachKeyMIClick();
        } catch (const std::exception& E) {
            ShowMessageBoxOwned(this, QString::fromUtf8(E.what()), GetLangStr(80), MB_OK | MB_ICONERROR);
        }
    });
    SignMI->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    // The user's own toggle of Encrypt dismisses the suggestion.
    connect(EncryptMI, &QAction::triggered, this, [this] { EncryptMIClick(); });
    PGPMI->addSeparator();
    PGPMI->addAction(KeyManMI);
    PGPMI->addAction(AttachKeyMI);
    connect(PGPMI, &QMenu::aboutToShow, this, [this] { AttachKeyUpdate(); });

    // The suggestion panel (made by the bars, filled here) under its line.
    auto* Column = new QVBoxLayout(EncryptPan);
    Column->setContentsMargins(0, 0, 0, 0);
    Column->setSpacing(0);
    auto* Line = new QWidget(EncryptPan);
    Line->setObjectName(QStringLiteral("EncryptLine"));
    Line->setFixedHeight(1);
    Line->setAutoFillBackground(true);
    QPalette LinePalette = Line->palette();
    LinePalette.setColor(QPalette::Window, QColor(224, 224, 224));
    Line->setPalette(LinePalette);
    Column->addWidget(Line);
    auto* Row = new QHBoxLayout();
    Column->addLayout(Row);
    Row->setContentsMargins(ScaleByDPI(8), ScaleByDPI(4), ScaleByDPI(4), ScaleByDPI(4));
    EncryptLbl = new QLabel(GetLangStr(6260), EncryptPan);
    EncryptLbl->setObjectName(QStringLiteral("EncryptLbl"));
    EncryptBtn = new QToolButton(EncryptPan);
    EncryptBtn->setObjectName(QStringLiteral("EncryptBtn"));
    EncryptBtn->setText(GetLangStr(6261));
    EncryptHideBtn = new QToolButton(EncryptPan);
    EncryptHideBtn->setObjectName(QStringLiteral("EncryptHideBtn"));
    EncryptHideBtn->setText(QStringLiteral("\u00d7"));
    EncryptHideBtn->setAutoRaise(true);
    Row->addWidget(EncryptLbl);
    Row->addWidget(EncryptBtn);
    Row->addStretch(1);
    Row->addWidget(EncryptHideBtn);
    connect(EncryptBtn, &QToolButton::clicked, this, [this] {
        try {
            EncryptBtnClick();
        } catch (...) {
            LogCurrentException();
        }
    });
    connect(EncryptHideBtn, &QToolButton::clicked, this, [this] { EncryptHideBtnClick(); });
}

void TMessageEditForm::SecurityFormShow() {
    // Encryption chosen already (a decrypted original or draft): signed too
    // when the sender can sign, and no suggestion.
    if (FQRIdentId <= 0 && FEncrypt) {
        TMailIdentity* Id = CurrentIdentity();
        if (Id && !MessageWindows::FindPGPSigningKey(ComposerDB(), Id->GetEmail()).isEmpty()) {
            FSign = true;
            SignMI->setChecked(true);
            EncryptHideBtnClick();
        }
    }
    RecipientsChanged();
    // The canned responses' shortcuts work from now on; the emoji store
    // tells this window when its pictures are there.
    UpdateCannedShortcuts();
    TEmojiDialog::SetOnLoaded(this, [this] { UpdateEmojiMenu(); });
    TEmojiDialog::LoadEmoji();
    UpdateEmojiMenu();
}

void TMessageEditForm::EncryptHideBtnClick() {
    EncryptPan->setVisible(false);
    SetTag(EncryptPan, 1);
}

void TMessageEditForm::EncryptMIClick() {
    EncryptHideBtnClick();
}

void TMessageEditForm::EncryptBtnClick() {
    FEncrypt = true;
    EncryptMI->setChecked(true);
    // Every selected sender alike, the first entry of the box included.
    const int Index = FromCB->currentIndex();
    if (Index >= 0) {
        auto* Id = static_cast<TMailIdentity*>(FromCB->itemData(Index).value<void*>());
        const bool CanSign = Id && !MessageWindows::FindPGPSigningKey(ComposerDB(), Id->GetEmail()).isEmpty();
        FSign = CanSign;
        SignMI->setChecked(CanSign);
    }
    EncryptHideBtnClick();
}

void TMessageEditForm::KeyManMIClick() {
    MessageWindows::ShowPGPKeysForm();
}

int TMessageEditForm::CountRecipientKeys(const TEMailAddressList& List, QString& Missing, bool Enable) {
    int Found = 0;
    for (const TEMailAddressItem& A : List) {
        const QString Key = A.Address.isEmpty() ? QString() : MessageWindows::FindPGPPublicKey(ComposerDB(), A.Address);
        if (!Key.isEmpty()) {
            ++Found;
            if (Enable && !FEnabledPGPKeys.contains(Key)) FEnabledPGPKeys << Key;
            continue;
        }
        if (!Missing.isEmpty()) Missing += QStringLiteral(", ");
        Missing += A.Name.isEmpty() ? A.Address : A.Name + QStringLiteral(" <") + A.Address + u'>';
    }
    return Found;
}

void TMessageEditForm::RecipientsChanged() {
    Changed();
    if (TagOf(EncryptPan) != 1) {
        bool Any = false, AllKeys = true;
        for (TTagsFrame* Field : {ToTF, CcTF, BccTF}) {
            const QString Text = Field->Tags();
            if (Text.trimmed().isEmpty()) continue;
            Any = true;
            // The first recipient without a key settles it: a group of
            // thousands just expanded is not looked up address by address.
            for (const QString& Entry : Field->TagsList()) {
                const QString Address = FirstEMailAddress(Entry);
                if (Address.isEmpty() || MessageWindows::FindPGPPublicKey(ComposerDB(), Address).isEmpty()) {
                    AllKeys = false;
                    break;
                }
            }
            if (!AllKeys) break;
        }
        EncryptPan->setVisible(Any && AllKeys);
    }
    UpdateVariables();
}

void TMessageEditForm::AttachKeyUpdate() {
    const QString Address = FirstEMailAddress(FromCB->currentText());
    AttachKeyMI->setEnabled(!Address.isEmpty() && !MessageWindows::FindPGPPublicKey(ComposerDB(), Address).isEmpty());
}

void TMessageEditForm::AttachKeyMIClick() {
    const QString Address = FirstEMailAddress(FromCB->currentText());
    const QString KeyID = Address.isEmpty() ? QString() : MessageWindows::FindPGPPublicKey(ComposerDB(), Address);
    if (KeyID.isEmpty()) return;
    TAttachmentList* List = GetAttachmentList();
    if (!List) return;
    // A keyring of this window's own for the export: a found subkey stands
    // for its main key, and only the public packets leave it.
    TPGPKeyring Keyring;
    LoadPGPKeyring(ComposerDB(), Keyring);
    const TPGPKeyRef Ref = Keyring.FindKey(PGPKeyIDFromText(KeyID));
    if (Ref.IsNull()) return;
    const QByteArray Public = Keyring.ExportPublic(Ref.Key);
    if (Public.isEmpty()) throw EVexaError(QStringLiteral("OpenPGP: the public key %1 cannot be exported").arg(KeyID));
    TMemoryStream Stream(PGPArmor(Public, TPGPArmorKind::PublicKey));
    TAttachment* A = List->AddNew();
    A->SetFileName(ValidFileName(GetPGPKeyName(TPGPKeyRef{Ref.Key, 0})) + QStringLiteral(".asc"));
    A->LoadDataFromStream(Stream);
    AttachmFilesFrame1->UpdateAttachments();
    Changed();
}
