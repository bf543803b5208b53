/*
 * Shows the password generator either as a modal dialog that returns a password or as a
 * stand-alone window that frees itself. ShowPassGenDialog creates the form, then calls
 * LoadSettings and Generate in that order, because filling the controls generates nothing. After
 * that, changes to the options lead back to Generate, which passes the controls' state to
 * GeneratePassword and puts the result in PassEd. The modal form saves its options on OK, the
 * stand-alone one when it closes through done. The registered shell object at the end opens the
 * stand-alone form.
 */
#include "modules/passwords/PassGenDlg.h"

#include "core/platform/VexaError.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/Clipboard.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "modules/passwords/PassClipboard.h"
#include "modules/passwords/PassGen.h"
#include "ui/foundation/Localize.h"
#include "ui/shell/PasswordsShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TPassGenDlg::TPassGenDlg(QWidget* Owner, bool NotModal) : TParentModalForm(Owner), FNotModal(NotModal) {
    setObjectName(QStringLiteral("PassGenDlg"));
    SetTag(this, -6820);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    auto* main = new QVBoxLayout(this);
    OptionsGB = new QGroupBox(this);
    OptionsGB->setObjectName(QStringLiteral("OptionsGB"));
    SetTag(OptionsGB, -6821);
    auto* grid = new QGridLayout(OptionsGB);
    auto box = [this](const char* name, int tag) {
        auto* b = new QCheckBox(OptionsGB);
        b->setObjectName(QString::fromLatin1(name));
        SetTag(b, -tag);
        return b;
    };
    auto edit = [](QWidget* parent, const char* name) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    UpperCB = box("UpperCB", 6822);
    LowerCB = box("LowerCB", 6823);
    NumberCB = box("NumberCB", 6824);
    SpecialCB = box("SpecialCB", 6828);
    SpecChEd = edit(OptionsGB, "SpecChEd");
    ExcludeCB = box("ExcludeCB", 6832);
    ExcludeEd = edit(OptionsGB, "ExcludeEd");
    CountLbl = new QLabel(OptionsGB);
    CountLbl->setObjectName(QStringLiteral("CountLbl"));
    SetTag(CountLbl, -6825);
    CountUD = new QSpinBox(OptionsGB);
    CountUD->setObjectName(QStringLiteral("CountEd"));
    CountUD->setRange(PassGenMinLength, PassGenMaxLength);
    // Set before the signals are connected below, so this starting value generates no password.
    CountUD->setValue(10);
    CountLbl->setBuddy(CountUD);
    grid->addWidget(UpperCB, 0, 0, 1, 2);
    grid->addWidget(LowerCB, 1, 0, 1, 2);
    grid->addWidget(NumberCB, 2, 0, 1, 2);
    grid->addWidget(SpecialCB, 3, 0);
    grid->addWidget(SpecChEd, 3, 1);
    grid->addWidget(ExcludeCB, 4, 0);
    grid->addWidget(ExcludeEd, 4, 1);
    grid->addWidget(CountLbl, 5, 0);
    grid->addWidget(CountUD, 5, 1);
    main->addWidget(OptionsGB);

    PassLbl = new QLabel(this);
    PassLbl->setObjectName(QStringLiteral("PassLbl"));
    SetTag(PassLbl, -6826);
    main->addWidget(PassLbl);
    auto* passRow = new QHBoxLayout;
    PassEd = edit(this, "PassEd");
    PassLbl->setBuddy(PassEd);
    CopyBtn = NewDialogButton(this, QStringLiteral("CopyBtn"), -114);
    GenerateBtn = NewDialogButton(this, QStringLiteral("GenerateBtn"), -6817);
    passRow->addWidget(PassEd, 1);
    passRow->addWidget(CopyBtn);
    passRow->addWidget(GenerateBtn);
    main->addLayout(passRow);
    AddOKCancelRow(this, main, OKBtn, CancelBtn);

    // The class boxes get their own handler because unticking the last one must be undone; the
    // other options go straight to Generate.
    for (QCheckBox* b : {UpperCB, LowerCB, NumberCB, SpecialCB})
        connect(b, &QCheckBox::toggled, this, [this, b] { ClassBoxClick(b); });
    connect(GenerateBtn, &QPushButton::clicked, this, [this] { Generate(); });
    connect(CopyBtn, &QPushButton::clicked, this, [this] { CopyBtnClick(); });
    connect(CountUD, &QSpinBox::valueChanged, this, [this] { Generate(); });
    connect(SpecChEd, &QLineEdit::textChanged, this, [this] { Generate(); });
    connect(ExcludeEd, &QLineEdit::textChanged, this, [this] { Generate(); });
    connect(ExcludeCB, &QCheckBox::toggled, this, [this] { Generate(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrNo); });
    LocalizeComponent(this);
    // Without a caller waiting for a password there is nothing to accept, so one button remains.
    // Its text is set by hand because LocalizeComponent has already run with the former tag.
    if (FNotModal) {
        OKBtn->hide();
        SetTag(CancelBtn, -41);
        CancelBtn->setText(GetLangStr(41));
        CancelBtn->setDefault(true);
    }
}

void TPassGenDlg::LoadSettings() {
    using namespace Settings;
    // The setters below fire the connected signals. Without the flag each change could generate a
    // password from half-loaded options, and ClassBoxClick could tick a box again while the boxes
    // are being cleared.
    FFilling = true;
    SpecChEd->setText(Passwords::SpecChars.Get().isEmpty() ? Passwords::DefaultSpecChars() : Passwords::SpecChars.Get());
    UpperCB->setChecked(PassGen::Upper);
    LowerCB->setChecked(PassGen::Lower);
    NumberCB->setChecked(PassGen::Numbers);
    SpecialCB->setChecked(PassGen::Special);
    // The spin box holds the value to its range: a stored length of 500 shows as 200.
    CountUD->setValue(PassGen::Length);
    ExcludeCB->setChecked(Passwords::Exclude);
    ExcludeEd->setText(Passwords::Excluded.Get());
    if (!UpperCB->isChecked() && !LowerCB->isChecked() && !NumberCB->isChecked() && !SpecialCB->isChecked())
        for (QCheckBox* b : {UpperCB, LowerCB, NumberCB, SpecialCB})
            b->setChecked(true);
    FFilling = false;
}

void TPassGenDlg::SaveSettings() const {
    using namespace Settings;
    // A field left empty is stored empty; the next LoadSettings then shows the default characters.
    Passwords::SpecChars = SpecChEd->text();
    PassGen::Upper = UpperCB->isChecked();
    PassGen::Lower = LowerCB->isChecked();
    PassGen::Numbers = NumberCB->isChecked();
    PassGen::Special = SpecialCB->isChecked();
    PassGen::Length = CountUD->value();
    Passwords::Exclude = ExcludeCB->isChecked();
    Passwords::Excluded = ExcludeEd->text();
}

void TPassGenDlg::Generate() {
    if (FFilling) return;
    QString password;
    try {
        // PassEd becomes empty when no character is left, for example with only the digits ticked
        // and 0123456789 excluded.
        password = GeneratePassword(UpperCB->isChecked(), LowerCB->isChecked(), NumberCB->isChecked(),
                                    SpecialCB->isChecked(), CountUD->value(), SpecChEd->text(),
                                    ExcludeCB->isChecked() ? ExcludeEd->text() : QString());
    } catch (const EVexaError& e) {
        // Cleared first, so that a password from an earlier run is not taken for the result of
        // this one.
        PassEd->clear();
        LogDiagnosticLine(QStringLiteral("passwords"), QStringLiteral("password generator: %1").arg(e.Message()));
        ShowMessageBoxOwned(this, e.Message(), GetLangStr(6820), MB_OK | MB_ICONERROR);
        return;
    }
    PassEd->setText(password);
}

void TPassGenDlg::ClassBoxClick(QCheckBox* Box) {
    // This is the nested call made by setChecked below. It uses up the flag, so the user's next
    // click counts again.
    if (FRecheck) {
        FRecheck = false;
        return;
    }
    if (FFilling) return;
    if (!UpperCB->isChecked() && !LowerCB->isChecked() && !NumberCB->isChecked() && !SpecialCB->isChecked()) {
        // At least one class stays; the shown password stays too.
        FRecheck = true;
        // Box has just been unticked, so this is a real change and toggled fires at once. FRecheck
        // must therefore be set before it.
        Box->setChecked(true);
        return;
    }
    Generate();
}

void TPassGenDlg::CopyBtnClick() {
    // Takes the field as it stands, including text the user typed over the generated password.
    CopySecretToClipboard(PassEd->text());
}

void TPassGenDlg::done(int Result) {
    if (FNotModal) {
        // The stand-alone form keeps its options whatever Result is, as it has no OK to confirm
        // them.
        SaveSettings();
        TParentModalForm::done(Result);
        // Deferred, because done can run inside a click handler of one of this form's own buttons.
        // The modal form must not come here: it lives on the stack of ShowPassGenDialog.
        deleteLater();
        return;
    }
    TParentModalForm::done(Result);
}

QString ShowPassGenDialog(QWidget* Owner, bool NotModal) {
    if (NotModal) {
        // Not held by a local owner: the call returns while the window is open, and done frees it.
        auto* dialog = new TPassGenDlg(Owner, true);
        dialog->LoadSettings();
        dialog->Generate();
        dialog->setModal(false);
        dialog->show();
        return {};
    }
    TPassGenDlg dialog(Owner, false);
    dialog.LoadSettings();
    dialog.Generate();
    // Any other result drops the changed options together with the password. The caller can't tell
    // this from an accepted empty password.
    if (dialog.ShowParentModal() != mrOk) return {};
    dialog.SaveSettings();
    return dialog.PassEd->text();
}

namespace {

// The stand-alone generator of the main window's Tools menu.
class TPasswordGeneratorShell final : public IPasswordGeneratorShell {
public:
    // A main form that is missing or no widget gives a null owner, and the returned text is empty
    // by design of the stand-alone mode.
    void ShowPasswordGenerator() override { ShowPassGenDialog(qobject_cast<QWidget*>(MainForm()), true); }
};

// Registered by address, so it has static storage and stays valid after InstallPasswordGenerator
// returns.
TPasswordGeneratorShell PasswordGeneratorShell;

} // namespace

void InstallPasswordGenerator() {
    RegisterShellInterface<IPasswordGeneratorShell>(&PasswordGeneratorShell);
}
