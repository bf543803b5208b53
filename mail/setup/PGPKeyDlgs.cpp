/*
 * Holds the modal dialogs for OpenPGP keys: making a pair, setting its options, choosing a signing
 * key, editing a key's addresses and showing its properties. The functions at the end build a
 * dialog on the stack, run it and hand its result back after OK. The new-key dialog and the
 * address dialog do their work in OKClick and stay open when it fails, so an OK from them means
 * the work is done; the others only collect or show values. The key type and size travel as
 * positions in their combo boxes, so the order of those entries is part of the contract with the
 * key generator.
 */
#include "mail/setup/PGPKeyDlgs.h"

#include "core/db/DB.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "core/settings/ActionLog.h"
#include "mail/messages/PGPKeys.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailHeaderText.h"
#include "mail/setup/SetupDialogs_p.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/forms/InputTextDlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

using SetupDialogs::ItemOr;
using SetupDialogs::Named;
using SetupDialogs::TextOr;

namespace {

// Set on both password boxes, so a text that is too long is cut at the same place in each and the
// two still compare equal.
constexpr int MaxPassLength = 100;

// Fallback texts for the size box. The position is the value passed on (0 for 1024 up to 3 for
// 8192), so a new size in the middle would change what the later positions mean.
QStringList SizeNames() {
    return {QStringLiteral("1024 bits"), QStringLiteral("2048 bits"), QStringLiteral("4096 bits"),
            QStringLiteral("8192 bits")};
}

// The type, size and expiry rows, laid into Form.
void BuildOptions(QWidget* Owner, QFormLayout* Form, TPGPKeyOptionControls& C) {
    C.KeyTypeCB = Named(new QComboBox(Owner), "KeyTypeCB");
    C.KeyTypeCB->addItems({QStringLiteral("RSA"), QStringLiteral("ElGamal/DSS")});
    C.KeyTypeCB->setCurrentIndex(0);
    C.KeySizeCB = Named(new QComboBox(Owner), "KeySizeCB");
    // The count of 4 goes with SizeNames and with the upper bound of 3 in
    // TPGPKeyAdvDialog::Preset.
    for (int i = 0; i < 4; ++i) C.KeySizeCB->addItem(ItemOr(4456, i, SizeNames()));
    // Position 1 is 2048 bits.
    C.KeySizeCB->setCurrentIndex(1);
    C.NeverRB = Named(new QRadioButton(TextOr(4455, "Never"), Owner), "NeverRB");
    C.DateRB = Named(new QRadioButton(Owner), "DateRB");
    C.DateRB->setAccessibleName(TextOr(4454, "Expires on"));
    C.ExpDateDTP = Named(new QDateEdit(Owner), "ExpDateDTP");
    C.ExpDateDTP->setCalendarPopup(true);
    // A key that expires today or earlier would be dead when made.
    C.ExpDateDTP->setMinimumDate(QDate::currentDate().addDays(1));
    C.ExpDateDTP->setDate(QDate::currentDate().addDays(365));
    // The two choices sit in different rows: one group keeps them exclusive.
    auto* Group = new QButtonGroup(Owner);
    Group->addButton(C.NeverRB);
    Group->addButton(C.DateRB);
    C.NeverRB->setChecked(true);
    // Goes with Never being checked. The handlers listen to clicked, which setChecked does not
    // send, so the first state is set by hand.
    C.ExpDateDTP->setEnabled(false);
    Form->addRow(TextOr(4452, "Key type:"), C.KeyTypeCB);
    Form->addRow(TextOr(4453, "Key size:"), C.KeySizeCB);
    auto* Expiry = new QWidget(Owner);
    auto* Row = new QHBoxLayout(Expiry);
    Row->setContentsMargins(0, 0, 0, 0);
    // The layout makes DateRB a child of Expiry while NeverRB stays outside it. Qt's automatic
    // exclusion works only between buttons with the same parent, which is why the group above is
    // needed.
    Row->addWidget(C.DateRB);
    Row->addWidget(C.ExpDateDTP, 1);
    Form->addRow(TextOr(4454, "Expires:"), C.NeverRB);
    Form->addRow(QString(), Expiry);
}

// Focus is true for a click by the user and false when Preset fills the dialog, so opening it with
// an expiry date does not move the cursor into the date box.
void OptionsDateRBClick(TPGPKeyOptionControls& C, bool Focus) {
    C.ExpDateDTP->setEnabled(C.DateRB->isChecked());
    if (Focus && C.DateRB->isChecked()) C.ExpDateDTP->setFocus();
}

QHBoxLayout* ButtonRow(QWidget* Owner, QPushButton*& OK, QPushButton*& Cancel, int OKText = 10) {
    OK = Named(new QPushButton(TextOr(OKText, "OK"), Owner), "OKBtn");
    OK->setDefault(true);
    Cancel = Named(new QPushButton(TextOr(11, "Cancel"), Owner), "CancelBtn");
    // In a dialog a focused auto-default button takes over Enter; without this, Enter on the
    // focused Cancel button would count as pressing it.
    Cancel->setAutoDefault(false);
    auto* Row = new QHBoxLayout;
    Row->addStretch(1);
    Row->addWidget(OK);
    Row->addWidget(Cancel);
    return Row;
}

void Wipe(QString& S) {
    S.fill(u'\0');
    S.clear();
}

} // namespace

TDateTime TPGPKeyOptionControls::Expiry() const {
    // An empty time stands for a key that never expires; Preset reads the same convention back.
    // The null test covers a struct whose controls have not been built.
    if (!DateRB || !DateRB->isChecked()) return TDateTime();
    return TDateTime::FromQDate(ExpDateDTP->date());
}

// --- New key -----------------------------------------------------------------

TPGPNewKeyDialog::TPGPNewKeyDialog(QWidget* Owner, TPGPKeyring& Keyring, TPGPKeyList& Keys)
    : TParentModalForm(Owner), FKeyring(&Keyring), FKeys(&Keys) {
    setObjectName(QStringLiteral("PGPNewKeyDialog"));
    setWindowTitle(TextOr(4450, "New Key Pair"));
    auto* Main = new QVBoxLayout(this);
    PageControl = Named(new QTabWidget(this), "PageControl");
    auto* Page1 = new QWidget;
    auto* Form1 = new QFormLayout(Page1);
    IdentCB = Named(new QComboBox(Page1), "IdentCB");
    PassEd = SetupDialogs::NewEdit("PassEd", Page1, true);
    ConfPassEd = SetupDialogs::NewEdit("ConfPassEd", Page1, true);
    for (QLineEdit* E : {PassEd, ConfPassEd}) {
        E->setMaxLength(MaxPassLength);
        // Either box can make or break the match, so both run the same check.
        connect(E, &QLineEdit::textChanged, this, [this] { EdChange(); });
    }
    Form1->addRow(TextOr(4458, "Identity:"), IdentCB);
    Form1->addRow(TextOr(91, "Password:"), PassEd);
    Form1->addRow(TextOr(92, "Confirm password:"), ConfPassEd);
    PageControl->addTab(Page1, TextOr(6401, "General"));
    auto* Page2 = new QWidget;
    auto* Form2 = new QFormLayout(Page2);
    BuildOptions(Page2, Form2, Options);
    connect(Options.NeverRB, &QRadioButton::clicked, this, [this] { DateRBClick(); });
    connect(Options.DateRB, &QRadioButton::clicked, this, [this] { DateRBClick(); });
    PageControl->addTab(Page2, TextOr(4451, "Advanced"));
    Main->addWidget(PageControl);
    Main->addLayout(ButtonRow(this, OKBtn, CancelBtn));
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        // A failed generation leaves the dialog open with its entries, so the user can try again.
        if (OKClick()) accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Last, because it fills and resets controls from both pages.
    FormShow();
}

void TPGPNewKeyDialog::FormShow() {
    SetDatePickerFormats(this);
    Options.KeySizeCB->setCurrentIndex(1);
    IdentCB->clear();
    // The identities come from the database that holds the key list, and the chosen text becomes
    // the user id of the new key.
    IdentCB->addItems(PGPIdentityFromTexts(FKeys->DB()));
    if (IdentCB->count() > 0) IdentCB->setCurrentIndex(0);
    EdChange();
    Options.ExpDateDTP->setDate(QDate::currentDate().addDays(365));
}

void TPGPNewKeyDialog::EdChange() {
    // Two empty boxes match as well, so OK is enabled when the dialog opens.
    OKBtn->setEnabled(PassEd->text() == ConfPassEd->text());
}

void TPGPNewKeyDialog::DateRBClick() {
    OptionsDateRBClick(Options, true);
}

bool TPGPNewKeyDialog::OKClick() {
    if (PassEd->text() != ConfPassEd->text()) return false;
    const QString UserID = IdentCB->currentText();
    QString Password = PassEd->text();
    TPGPGeneratedKey Key;
    const bool Made = GeneratePGPKey(UserID, Password, Options.KeyTypeCB->currentIndex(),
                                     Options.KeySizeCB->currentIndex(), Options.Expiry(), Key);
    // Done before the result is looked at, so success and failure both pass through it.
    Wipe(Password);
    if (!Made) return false;
    // The row is added only after the key exists, so a failed generation leaves no empty row in
    // the list.
    TPGPKey* Row = FKeys->AddNew();
    Row->FidKey = Key.KeyID;
    Row->FPublicData = Key.PublicData;
    Row->FPrivateData = Key.SecretData;
    const QString Address = FirstEMailAddress(UserID);
    // A user id without an address in it is stored whole, so the row still gets its first entry,
    // the one TPGPEmailsDialog does not let the user delete.
    Row->AddEmail(Address.isEmpty() ? UserID : Address);
    // Stored before the keyring gets the key: if writing throws, the keyring does not hold a pair
    // the list has no row for.
    FKeys->Store(false);
    FKeyring->AddKeys(Key.PublicData, Key.SecretData);
    Key.SecretData.fill('\0');
    // Points to the row in the caller's list, not to a copy, so it is valid only as long as that
    // row.
    FNewKey = Row;
    return true;
}

// --- Options -----------------------------------------------------------------

TPGPKeyAdvDialog::TPGPKeyAdvDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("PGPKeyAdvDialog"));
    setWindowTitle(TextOr(4515, "Key Options"));
    auto* Main = new QVBoxLayout(this);
    auto* Form = new QFormLayout;
    BuildOptions(this, Form, Options);
    connect(Options.NeverRB, &QRadioButton::clicked, this, [this] { DateRBClick(); });
    connect(Options.DateRB, &QRadioButton::clicked, this, [this] { DateRBClick(); });
    Main->addLayout(Form);
    Main->addLayout(ButtonRow(this, OKBtn, CancelBtn));
    // OK just closes the dialog; AskPGPKeyOptions reads the controls afterwards.
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    SetDatePickerFormats(this);
}

void TPGPKeyAdvDialog::Preset(int KeyType, int KeySize, TDateTime Expired) {
    // Values out of range are moved to the nearest entry: a size of 7 selects position 3 and a
    // size of -1 selects position 0.
    Options.KeyTypeCB->setCurrentIndex(qBound(0, KeyType, 1));
    Options.KeySizeCB->setCurrentIndex(qBound(0, KeySize, 3));
    const bool HasDate = Expired.Value() != 0;
    // Both calls are needed. In an exclusive group a checked button cannot be unchecked directly,
    // so without a date it is the second call, checking Never, that clears this one.
    Options.DateRB->setChecked(HasDate);
    Options.NeverRB->setChecked(!HasDate);
    // Without an expiry the disabled box still gets a date a year ahead, ready for a user who
    // switches to it.
    Options.ExpDateDTP->setDate(HasDate ? Expired.ToQDate() : QDate::currentDate().addDays(365));
    // setChecked does not send clicked, so the date box is enabled or disabled here.
    OptionsDateRBClick(Options, false);
}

void TPGPKeyAdvDialog::DateRBClick() {
    OptionsDateRBClick(Options, true);
}

// --- Signing key -------------------------------------------------------------

TPGPSignDialog::TPGPSignDialog(QWidget* Owner, const GpgME::Key& Key, TPGPKeyring& Keyring)
    : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("PGPSignDialog"));
    setWindowTitle(TextOr(4408, "Sign"));
    auto* Main = new QVBoxLayout(this);
    Main->addWidget(new QLabel(TextOr(4492, "The user id of this key is certified:"), this));
    // Subkey 0 is the primary key. A null key shows id 0 with an empty name and fingerprint, so
    // the dialog can be built without one.
    const qint64 ID = Key.isNull() ? 0 : PGPKeyIDFromText(QString::fromLatin1(Key.subkey(0).keyID()));
    KeyLab = Named(new QLabel(TextOr(4495, "Key:") + u' ' + PGPKeyNameOf(Key) + QStringLiteral(" - ") +
                                  PGPShortKeyID(ID),
                              this),
                   "KeyLab");
    FingLab = Named(new QLabel(TextOr(4496, "Fingerprint:") + u' ' +
                                   PGPFingerprintText(QString::fromLatin1(Key.isNull() ? "" : Key.primaryFingerprint())),
                               this),
                    "FingLab");
    Main->addWidget(KeyLab);
    Main->addWidget(FingLab);
    Main->addWidget(new QLabel(TextOr(4491, "Sign with the key:"), this));
    KeysCB = Named(new QComboBox(this), "KeysCB");
    for (const GpgME::Key& K : Keyring.PublicKeys())
        if (K.hasSecret()) {
            // The vector and the combo box are filled in step: entry i of the box is
            // FSecretKeys[i], which SelectedKey relies on. Sorting the box or adding an entry to
            // it alone would select the wrong key.
            FSecretKeys.push_back(K);
            KeysCB->addItem(PGPKeyNameOf(K));
        }
    Main->addWidget(KeysCB);
    Main->addLayout(ButtonRow(this, OKBtn, CancelBtn));
    if (KeysCB->count() > 0) KeysCB->setCurrentIndex(0);
    // Called by hand because the signal is connected only on the next line. It also disables OK
    // when no key in the keyring has a secret part.
    KeysCBChange();
    connect(KeysCB, &QComboBox::currentIndexChanged, this, [this] { KeysCBChange(); });
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TPGPSignDialog::KeysCBChange() {
    OKBtn->setEnabled(KeysCB->currentIndex() >= 0 && !FSecretKeys.empty());
}

GpgME::Key TPGPSignDialog::SelectedKey() const {
    const int i = KeysCB->currentIndex();
    // Without a selection the result is a null key, which ChoosePGPSigningKey turns into false.
    if (i < 0 || size_t(i) >= FSecretKeys.size()) return GpgME::Key();
    return FSecretKeys[size_t(i)];
}

// --- E-mails -----------------------------------------------------------------

TPGPEmailsDialog::TPGPEmailsDialog(QWidget* Owner, TPGPKey& Key) : TParentModalForm(Owner), FKey(&Key) {
    setObjectName(QStringLiteral("PGPEmailsDialog"));
    setWindowTitle(TextOr(4424, "E-mail Addresses"));
    auto* Main = new QVBoxLayout(this);
    auto* Row = new QHBoxLayout;
    EmailsLB = Named(new QListWidget(this), "EmailsLB");
    EmailsLB->setSelectionMode(QAbstractItemView::ExtendedSelection);
    EmailsLB->addItems(Key.Emails());
    auto* Side = new QVBoxLayout;
    AddBtn = SetupDialogs::NewButton("AddBtn", 12, "Add...", this);
    DeleteBtn = SetupDialogs::NewButton("DeleteBtn", 13, "Delete", this);
    // Nothing is selected yet; from here on EmailsLBClick decides.
    DeleteBtn->setEnabled(false);
    Side->addWidget(AddBtn);
    Side->addWidget(DeleteBtn);
    Side->addStretch(1);
    Row->addWidget(EmailsLB, 1);
    Row->addLayout(Side);
    Main->addLayout(Row);
    Main->addLayout(ButtonRow(this, OKBtn, CancelBtn));
    connect(EmailsLB, &QListWidget::itemSelectionChanged, this, [this] { EmailsLBClick(); });
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (OKClick()) accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TPGPEmailsDialog::EmailsLBClick() {
    // Delete needs a selected row other than the first, and the first not selected: rows 1 and 2
    // enable it, rows 0 and 2 do not. Other is tested before item(0) is used, since a selected
    // later row proves that a first row exists, while an empty list has none.
    bool Other = false;
    for (QListWidgetItem* I : EmailsLB->selectedItems())
        if (EmailsLB->row(I) > 0) Other = true;
    // The first address is the key's own and stays.
    DeleteBtn->setEnabled(Other && !EmailsLB->item(0)->isSelected());
}

void TPGPEmailsDialog::AddBtnClick() {
    QString Address;
    if (!InputText(this, TextOr(4425, "Add Address"), TextOr(4426, "E-mail address:"), Address)) return;
    if (Address.trimmed().isEmpty()) return;
    EmailsLB->addItem(Address);
    // The new address becomes the only selected row, so Delete can take it straight back.
    EmailsLB->clearSelection();
    EmailsLB->setCurrentRow(EmailsLB->count() - 1);
    EmailsLBClick();
}

void TPGPEmailsDialog::DeleteBtnClick() {
    // The same rule as for the button: a selection that includes the first address deletes
    // nothing.
    if (EmailsLB->count() > 0 && EmailsLB->item(0)->isSelected()) return;
    // Runs from the end so that a removal does not shift the rows still to be visited, and stops
    // before row 0. takeItem hands the item over, so it has to be deleted here.
    for (int i = EmailsLB->count() - 1; i > 0; --i)
        if (EmailsLB->item(i)->isSelected()) delete EmailsLB->takeItem(i);
    EmailsLBClick();
}

bool TPGPEmailsDialog::OKClick() {
    QStringList Lines;
    for (int i = 0; i < EmailsLB->count(); ++i) Lines << EmailsLB->item(i)->text();
    // Text, stamp and flag are saved before SetEmailsText, so the catch below can put back the
    // state from before the change.
    const QString Old = FKey->EmailsText();
    const TDateTime OldStamp = FKey->FLastChanged;
    const bool OldModified = FKey->FModified;
    FKey->SetEmailsText(EncodeCommaText(Lines));
    try {
        FKey->Store(false);
    } catch (const std::exception& E) {
        // The row was not written: the object keeps what the row holds.
        FKey->SetEmailsText(Old);
        // Restored after the text, so that anything SetEmailsText did to the stamp or the flag is
        // overwritten.
        FKey->FLastChanged = OldStamp;
        FKey->FModified = OldModified;
        AddLog(QStringLiteral("OpenPGP: the addresses of key %1 cannot be stored").arg(PGPKeyIDToText(FKey->FidKey)));
        ShowMessageBoxOwned(this, QString::fromUtf8(E.what()), GetLangStr(80), MB_OK | MB_ICONERROR);
        // False keeps the dialog open, with the edited list still in it for another try.
        return false;
    }
    return true;
}

// --- Properties --------------------------------------------------------------

TPGPKeyPropForm::TPGPKeyPropForm(QWidget* Owner, const QString& Text) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("PGPKeyPropForm"));
    setWindowTitle(TextOr(4470, "Properties"));
    auto* Main = new QVBoxLayout(this);
    Memo = Named(new QPlainTextEdit(this), "Memo");
    Memo->setReadOnly(true);
    Memo->setFrameShape(QFrame::NoFrame);
    // Shown as plain text, so angle brackets around an address in a user id are not taken for
    // markup.
    Memo->setPlainText(Text);
    Main->addWidget(Memo);
    CloseBtn = SetupDialogs::NewButton("CloseBtn", 41, "Close", this);
    CloseBtn->setDefault(true);
    auto* Row = new QHBoxLayout;
    Row->addStretch(1);
    Row->addWidget(CloseBtn);
    Main->addLayout(Row);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    resize(460, 300);
}

// --- Helpers and operations --------------------------------------------------

QString PGPShortKeyID(qint64 KeyID) {
    // An id text that ends in 89ABCDEF gives just those 8 characters; a shorter text comes back
    // whole.
    return PGPKeyIDToText(KeyID).right(8);
}

QString PGPFingerprintText(const QString& Hex) {
    const QString Digits = Hex.toUpper();
    // Up to 7 digits stay in one piece. From 8 on they are cut into fours: 10 digits give groups
    // of 4, 4 and 2, and a fingerprint of 40 digits gives ten groups.
    if (Digits.size() <= 7) return Digits;
    QString Out;
    for (qsizetype i = 0; i < Digits.size(); i += 4) {
        // The space goes before each group except the first, so none is left at the end.
        if (!Out.isEmpty()) Out += u' ';
        Out += Digits.mid(i, 4);
    }
    return Out;
}

QString PGPKeyNameOf(const GpgME::Key& Key) {
    // A key without user ids gives an empty name; user id 0 must not be read unless there is one.
    if (Key.isNull() || Key.numUserIDs() == 0) return QString();
    return QString::fromUtf8(Key.userID(0).id());
}

QStringList PGPIdentityFromTexts(TDB& DB) {
    TMailIdentityList Identities(DB, 0);
    Identities.LoadAll();
    QStringList Out;
    // Identities without an account filter on screen: the texts are copied out, since the list
    // goes at the end of the function.
    for (qsizetype i = 0; i < Identities.Count(); ++i) Out << Identities.Get(i)->GetFromText();
    return Out;
}

bool NewPGPKey(QWidget* Owner, TPGPKeyring& Keyring, TPGPKeyList& Keys) {
    TPGPNewKeyDialog Dialog(Owner, Keyring, Keys);
    // True means the key is already stored in Keys and added to the keyring, because the dialog
    // accepts only after OKClick succeeds.
    return Dialog.ShowParentModal() == mrOk;
}

bool AskPGPKeyOptions(int& KeyType, int& KeySize, TDateTime& Expired) {
    TPGPKeyAdvDialog Dialog(nullptr);
    // The parameters go in as the preset and come back only after OK; on Cancel the caller's
    // values stay as they were.
    Dialog.Preset(KeyType, KeySize, Expired);
    if (Dialog.ShowParentModal() != mrOk) return false;
    KeyType = Dialog.Options.KeyTypeCB->currentIndex();
    KeySize = Dialog.Options.KeySizeCB->currentIndex();
    Expired = Dialog.Options.Expiry();
    return true;
}

bool ChoosePGPSigningKey(QWidget* Owner, const GpgME::Key& Key, TPGPKeyring& Keyring, GpgME::Key& SecretKey) {
    TPGPSignDialog Dialog(Owner, Key, Keyring);
    if (Dialog.ShowParentModal() != mrOk) return false;
    SecretKey = Dialog.SelectedKey();
    // OK alone is not enough: the result is true only with a real key. On Cancel SecretKey is not
    // touched.
    return !SecretKey.isNull();
}

bool EditPGPKeyEmails(QWidget* Owner, TPGPKey& Key) {
    TPGPEmailsDialog Dialog(Owner, Key);
    // True only after the addresses were written to the key's row.
    return Dialog.ShowParentModal() == mrOk;
}

void ShowPGPKeyProperties(QWidget* Owner, const QString& Text) {
    TPGPKeyPropForm Form(Owner, Text);
    Form.ShowParentModal();
}
