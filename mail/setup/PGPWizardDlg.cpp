/*
 * Runs a paged dialog that either makes an OpenPGP key pair or reads keys from files, and writes
 * the result to the database only when Finish is pressed. The pages sit in one stack and are
 * addressed by index; the checked radio button picks which of two index lists the user walks, and
 * the Back, Next and step list code reads its state from the current page and that button. A
 * generated pair waits in FKey with its identity in FKeyName, while imported keys gather in
 * FKeyring. Whichever branch is chosen at Finish is stored and the other is dropped with the
 * dialog. After a page change UpdateBtn must run, since it sets the buttons and redraws the steps.
 */
#include "mail/setup/PGPWizardDlg.h"

#include "core/db/DB.h"
#include "core/platform/VexaError.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "mail/messages/PGPArmor.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailHeaderText.h"
#include "mail/setup/MailSetup.h"
#include "mail/setup/PGPKeyDlgs.h"
#include "mail/setup/PGPKeysFrm.h"
#include "mail/setup/SetupDialogs_p.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/WindowUtils.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSaveFile>
#include <QStackedWidget>
#include <QVBoxLayout>

using SetupDialogs::Named;
using SetupDialogs::TextOr;

namespace {

// The numbers are stack indexes, fixed by the order in which the constructor adds the pages. Both
// lists begin with 0 and 1, so switching the choice on page 1 leaves the current position
// unchanged. The jumps in NextBtnClick and PrevBtnClick repeat these routes and must be changed
// along with them.
const QList<int> GeneratePath = {0, 1, 2, 3, 5};
const QList<int> ImportPath = {0, 1, 4, 5};

QLabel* WrappedLabel(const QString& Text, QWidget* Owner) {
    auto* L = new QLabel(Text, Owner);
    L->setWordWrap(true);
    return L;
}

} // namespace

// Builds the pages and the button row first and calls FormShow last, because FormShow fills the
// identity list and, through UpdateBtn, touches the buttons, the pages and the step list.
TPGPWizardDialog::TPGPWizardDialog(TDB& DB, QWidget* Owner) : TParentModalForm(Owner), FDB(&DB) {
    setObjectName(QStringLiteral("PGPWizardDialog"));
    setWindowTitle(TextOr(4500, "OpenPGP Wizard"));
    resize(634, 348);
    auto* Main = new QVBoxLayout(this);
    auto* Body = new QHBoxLayout;
    auto* StepsPanel = new QWidget(this);
    StepsPanel->setAutoFillBackground(true);
    QPalette Pal = StepsPanel->palette();
    Pal.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    StepsPanel->setPalette(Pal);
    auto* StepsLayout = new QVBoxLayout(StepsPanel);
    StepsLB = Named(new QListWidget(StepsPanel), "StepsLB");
    // The list only shows progress: disabled, it cannot be clicked to jump to a page.
    StepsLB->setEnabled(false);
    StepsLB->setFixedWidth(160);
    StepsLayout->addWidget(StepsLB);
    Body->addWidget(StepsPanel);

    PageControl = Named(new QStackedWidget(this), "PageControl");
    // Appends a page with a bold title and returns its layout for the caller to fill. The title is
    // also kept as the widget's "Caption" property, from which the step list takes its text, so
    // the calls must stay in index order.
    auto Page = [this](int Caption, const char* Fallback) {
        auto* W = new QWidget;
        auto* L = new QVBoxLayout(W);
        auto* Title = new QLabel(TextOr(Caption, Fallback), W);
        QFont F = Title->font();
        F.setBold(true);
        Title->setFont(F);
        L->addWidget(Title);
        W->setProperty("Caption", Title->text());
        PageControl->addWidget(W);
        return L;
    };
    QVBoxLayout* P0 = Page(4501, "Welcome");
    P0->addWidget(WrappedLabel(TextOr(4502, "This wizard gives you an OpenPGP key."), this));
    P0->addStretch(1);
    QVBoxLayout* P1 = Page(4503, "Your Choice");
    GenerateRB = Named(new QRadioButton(TextOr(4504, "Generate a Key Pair"), this), "GenerateRB");
    GenerateRB->setChecked(true);
    ImportRB = Named(new QRadioButton(TextOr(4506, "Import Keys"), this), "ImportRB");
    // Adding the buttons to the page's layout gives them the same parent widget, and Qt makes
    // radio buttons with one parent exclusive. Path relies on this when it treats "not generate"
    // as "import".
    P1->addWidget(GenerateRB);
    P1->addWidget(WrappedLabel(TextOr(4505, "Make a new key pair."), this));
    P1->addWidget(ImportRB);
    P1->addWidget(WrappedLabel(TextOr(4507, "Read keys from key files."), this));
    P1->addStretch(1);
    connect(GenerateRB, &QRadioButton::clicked, this, [this] { UpdateSteps(); });
    connect(ImportRB, &QRadioButton::clicked, this, [this] { UpdateSteps(); });
    QVBoxLayout* P2 = Page(4504, "Generate a Key Pair");
    auto* Form = new QFormLayout;
    IdentCB = Named(new QComboBox(this), "IdentCB");
    PassEd = SetupDialogs::NewEdit("PassEd", this, true);
    ConfPassEd = SetupDialogs::NewEdit("ConfPassEd", this, true);
    for (QLineEdit* E : {PassEd, ConfPassEd}) {
        E->setMaxLength(100);
        // Each keystroke in either field compares the two again, so Next follows the match at
        // once.
        connect(E, &QLineEdit::textChanged, this, [this] { UpdateBtn(); });
    }
    Form->addRow(TextOr(4458, "Identity:"), IdentCB);
    Form->addRow(TextOr(91, "Password:"), PassEd);
    Form->addRow(TextOr(92, "Confirm password:"), ConfPassEd);
    P2->addLayout(Form);
    AdvancedBtn = SetupDialogs::NewButton("AdvancedBtn", 39, "Advanced...", this);
    connect(AdvancedBtn, &QPushButton::clicked, this, [this] { AdvancedBtnClick(); });
    P2->addWidget(AdvancedBtn, 0, Qt::AlignLeft);
    P2->addStretch(1);
    QVBoxLayout* P3 = Page(4508, "Export the Public Key");
    P3->addWidget(WrappedLabel(TextOr(4511, "Give your public key to the people who write to you."), this));
    ExportBtn = SetupDialogs::NewButton("ExportBtn", 4512, "Export Public Key...", this);
    connect(ExportBtn, &QPushButton::clicked, this, [this] { ExportBtnClick(); });
    P3->addWidget(ExportBtn, 0, Qt::AlignLeft);
    P3->addStretch(1);
    QVBoxLayout* P4 = Page(4509, "Import Keys from Files");
    P4->addWidget(WrappedLabel(TextOr(4514, "Choose the key files to read."), this));
    BrowseBtn = SetupDialogs::NewButton("BrowseBtn", 40, "Browse...", this);
    connect(BrowseBtn, &QPushButton::clicked, this, [this] { BrowseBtnClick(); });
    P4->addWidget(BrowseBtn, 0, Qt::AlignLeft);
    KeysLB = Named(new QListWidget(this), "KeysLB");
    P4->addWidget(KeysLB, 1);
    QVBoxLayout* P5 = Page(4510, "Finish");
    P5->addWidget(WrappedLabel(TextOr(4513, "Press Finish to store the keys."), this));
    P5->addStretch(1);
    Body->addWidget(PageControl, 1);
    Main->addLayout(Body, 1);

    auto* Buttons = new QHBoxLayout;
    PrevBtn = SetupDialogs::NewButton("PrevBtn", 14, "< Back", this);
    NextBtn = SetupDialogs::NewButton("NextBtn", 15, "Next >", this);
    NextBtn->setDefault(true);
    CancelBtn = SetupDialogs::NewButton("CancelBtn", 11, "Cancel", this);
    Buttons->addStretch(1);
    Buttons->addWidget(PrevBtn);
    Buttons->addWidget(NextBtn);
    Buttons->addWidget(CancelBtn);
    Main->addLayout(Buttons);
    connect(PrevBtn, &QPushButton::clicked, this, [this] { PrevBtnClick(); });
    connect(NextBtn, &QPushButton::clicked, this, [this] { NextBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    FormShow();
}

TPGPWizardDialog::~TPGPWizardDialog() {
    FormDestroy();
}

// Puts the dialog in its starting state: an empty keyring, the identities read from the database,
// and page 0. If no identity is found the box stays empty and UpdateBtn keeps Next disabled on
// page 2.
void TPGPWizardDialog::FormShow() {
    FKeyring = std::make_unique<TPGPKeyring>();
    // The form font alone: the shared helper's palette would draw disabled
    // buttons (Back on the first page) in the enabled text colour.
    QFont FormFont = DefaultFormFont();
    FormFont.setPixelSize(ScaleByDPI(13));
    setFont(FormFont);
    IdentCB->clear();
    IdentCB->addItems(PGPIdentityFromTexts(*FDB));
    if (IdentCB->count() > 0) IdentCB->setCurrentIndex(0);
    PageControl->setCurrentIndex(0);
    UpdateBtn();
    FKeySize = 1;
}

void TPGPWizardDialog::WipeKey() {
    // The secret bytes are overwritten before the assignment, which by itself would drop them
    // without clearing them.
    FKey.SecretData.fill('\0');
    FKey = TPGPGeneratedKey();
    FKeyName.clear();
}

void TPGPWizardDialog::FormDestroy() {
    WipeKey();
    FKeyring.reset();
}

QList<int> TPGPWizardDialog::Path() const {
    return GenerateRB->isChecked() ? GeneratePath : ImportPath;
}

int TPGPWizardDialog::Page() const {
    return PageControl->currentIndex();
}

// Decides when the user may go on. Page 2 needs equal password fields, where two empty ones also
// match, and an identity; page 4 needs at least one listed key. Pages 0, 1 and 3 are always open,
// so exporting the public key is optional.
void TPGPWizardDialog::UpdateBtn() {
    const int P = Page();
    PrevBtn->setEnabled(P > 0);
    // Restores the caption first, because coming back from page 5 would otherwise leave "Finish"
    // on the button.
    NextBtn->setText(TextOr(15, "Next >"));
    if (P == 2) NextBtn->setEnabled(PassEd->text() == ConfPassEd->text() && IdentCB->count() > 0);
    else if (P == 4) NextBtn->setEnabled(KeysLB->count() > 0);
    else if (P == 5) {
        NextBtn->setText(TextOr(16, "Finish"));
        NextBtn->setEnabled(true);
    } else NextBtn->setEnabled(P < PageControl->count() - 1);
    UpdateSteps();
}

// Rebuilds the list from the current path, as the two choices differ in length: five steps for
// generating, four for importing. Each row carries its page index, since row and page numbers part
// ways; row 2 of the import path is page 4.
void TPGPWizardDialog::UpdateSteps() {
    StepsLB->clear();
    for (int P : Path()) {
        auto* Item = new QListWidgetItem(PageControl->widget(P)->property("Caption").toString(), StepsLB);
        Item->setData(Qt::UserRole, P);
    }
    for (int i = 0; i < StepsLB->count(); ++i) StepsLBDrawItem(i);
}

void TPGPWizardDialog::StepsLBDrawItem(int Index) {
    QListWidgetItem* Item = StepsLB->item(Index);
    const int P = Item->data(Qt::UserRole).toInt();
    const QString Caption = PageControl->widget(P)->property("Caption").toString();
    QFont F = StepsLB->font();
    // The steps ahead in grey, the others semibold, the current one marked.
    const int Position = Path().indexOf(Page());
    const bool Ahead = Index > Position;
    if (Ahead) {
        Item->setForeground(QColor(0x80, 0x80, 0x80));
    } else {
        F.setWeight(QFont::DemiBold);
        // The list is disabled: the active text colour, not the greyed one.
        Item->setForeground(StepsLB->palette().color(QPalette::Active, QPalette::Text));
    }
    Item->setFont(F);
    // The blanks stand in for the marker so that the captions roughly line up.
    Item->setText(P == Page() ? QStringLiteral("\u25B6 ") + Caption : QStringLiteral("   ") + Caption);
}

// Moves one step along the path. Only the places where the path skips an index need a case of
// their own: 3 to 5 when generating, 1 to 4 when importing; the rest, such as 4 to 5, is a plain
// step. Leaving page 2 makes the key pair, so going back there and pressing Next makes a new one.
void TPGPWizardDialog::NextBtnClick() {
    const int P = Page();
    const bool Generate = GenerateRB->isChecked();
    if (Generate && P == 3) {
        PageControl->setCurrentIndex(5);
    } else if (!Generate && P == 1) {
        PageControl->setCurrentIndex(4);
    } else if (P == 2) {
        QString Password = PassEd->text();
        TPGPGeneratedKey Key;
        const QString Name = IdentCB->currentText();
        const bool Made = GeneratePGPKey(Name, Password, FKeyType, FKeySize, FExpired, Key);
        Password.fill(u'\0');
        // On failure the page stays as it is, and a pair made earlier is still in FKey, because
        // the wipe comes only after success.
        if (!Made) return;
        // A pair made before (the user went back) is replaced and wiped.
        WipeKey();
        FKey = Key;
        Key.SecretData.fill('\0');
        // The identity is fixed together with the pair, so export and Finish use the name the key
        // was made for, whatever the box shows later.
        FKeyName = Name;
        PageControl->setCurrentIndex(3);
    } else if (P == 5) {
        FinishPGPWizard();
        return;
    } else {
        PageControl->setCurrentIndex(P + 1);
    }
    UpdateBtn();
}

// Mirrors the jumps of NextBtnClick: 5 to 3 when generating, 4 to 1 when importing. Nothing is
// discarded on the way back.
void TPGPWizardDialog::PrevBtnClick() {
    const int P = Page();
    const bool Generate = GenerateRB->isChecked();
    if (Generate && P == 5) PageControl->setCurrentIndex(3);
    else if (!Generate && P == 4) PageControl->setCurrentIndex(1);
    else if (P > 0) PageControl->setCurrentIndex(P - 1);
    UpdateBtn();
}

// The chosen options take effect at the next generation; a pair already in FKey is not altered.
void TPGPWizardDialog::AdvancedBtnClick() {
    AskPGPKeyOptions(FKeyType, FKeySize, FExpired);
}

void TPGPWizardDialog::ExportBtnClick() {
    if (FKey.IsEmpty()) return;
    const QString Name = PGPSaveKeyFile(this, ValidFileName(FKeyName) + QStringLiteral(".asc"));
    if (Name.isEmpty()) return;
    const QByteArray Text = PGPArmor(FKey.PublicData, TPGPArmorKind::PublicKey);
    // QSaveFile replaces the target only on commit, so a failed write leaves a file already there
    // untouched.
    QSaveFile F(Name);
    if (!F.open(QIODevice::WriteOnly) || F.write(Text) != Text.size() || !F.commit())
        throw EVexaError(QStringLiteral("The file \"%1\" cannot be written").arg(Name));
}

// Adds the files to the wizard's own keyring, leaving the database alone until Finish. The list is
// rebuilt from the whole keyring, so keys from earlier rounds stay listed and an empty file list
// changes nothing.
void TPGPWizardDialog::BrowseFiles(const QStringList& Files) {
    for (const QString& Name : Files) {
        QByteArray Data;
        bool Read = false;
        try {
            // The chain stops at the first failure, so AddKeys gets only data that was read and
            // recognised as public key data. A thrown error counts as a failed file too.
            Read = ReadPGPKeyFile(Name, Data) && IsPGPPublicKeyData(Data) && FKeyring->AddKeys(Data, QByteArray());
        } catch (const std::exception&) {
            Read = false;
        }
        // The keys read so far stay, and the other files are still read.
        if (!Read) ShowMessageBoxOwned(this, GetLangStr(4415), GetLangStr(80), MB_OK | MB_ICONERROR);
    }
    KeysLB->clear();
    int Widest = 0;
    for (const GpgME::Key& K : FKeyring->PublicKeys()) {
        const QString Caption = PGPKeyCaption({K, 0});
        KeysLB->addItem(Caption);
        Widest = qMax(Widest, KeysLB->fontMetrics().horizontalAdvance(Caption));
    }
    KeysLB->setProperty("ScrollWidth", Widest + 4);
    UpdateBtn();
}

void TPGPWizardDialog::BrowseBtnClick() {
    BrowseFiles(PGPOpenKeyFiles(this));
}

// Stores the result of the chosen branch. A generated key whose id is already in the list
// overwrites that row's key data instead of adding a second row, and its address is added only if
// the row lacks it. With no generated key it returns with nothing stored and the dialog still
// open.
void TPGPWizardDialog::FinishPGPWizard() {
    TPGPKeyList List(*FDB);
    List.LoadAll();
    if (GenerateRB->isChecked()) {
        if (FKey.IsEmpty()) return;
        TPGPKey* Row = List.FindKey(FKey.KeyID);
        if (!Row) {
            Row = List.AddNew();
            Row->FidKey = FKey.KeyID;
        }
        Row->FPublicData = FKey.PublicData;
        Row->FPrivateData = FKey.SecretData;
        // An identity with no address in it is recorded under its whole text.
        const QString Address = FirstEMailAddress(FKeyName);
        if (!Row->HasEmail(Address.isEmpty() ? FKeyName : Address)) Row->AddEmail(Address.isEmpty() ? FKeyName : Address);
        Row->FModified = true;
    } else {
        TPGPEvents Events(this);
        List.LoadFromKeyring(*FKeyring, &Events);
    }
    List.Store(false);
    accept();
    // Comes after Store because an open key window reloads from the database.
    RefreshPGPKeysForm();
}

// Returns true only when the wizard was finished. Without a mail account it offers to add one and
// returns false whatever the answer, so the wizard has to be started again afterwards.
bool RunPGPWizard() {
    TDB* DB = MainDatabase();
    if (!DB) return false;
    if (!MailModelHasAccount(*DB, false)) {
        if (ShowMessageBox(GetLangStr(6515), GetLangStr(83), MB_YESNO | MB_ICONQUESTION) == IDYES) AddMailAccount();
        return false;
    }
    TPGPWizardDialog Dialog(*DB);
    return Dialog.ShowParentModal() == mrOk;
}
