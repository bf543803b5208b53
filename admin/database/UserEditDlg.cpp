#include "admin/database/UserEditDlg.h"

#include "core/db/schema/Database.h"
#include "core/items/User.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/Localize.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

namespace {

constexpr int UserPasswordMax = 100;

// The name edit: upper case, no blanks.
class TUserNameEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* Event) override {
        if (Event->text() == QStringLiteral(" ")) return;
        QLineEdit::keyPressEvent(Event);
    }
};

QLabel* UserEditLabel(QWidget* Parent, int TextID) {
    auto* label = new QLabel(Parent);
    SetTag(label, -TextID);
    return label;
}

QCheckBox* UserEditBox(QWidget* Parent, const char* Name, int TextID) {
    auto* box = new QCheckBox(Parent);
    box->setObjectName(QString::fromLatin1(Name));
    SetTag(box, -TextID);
    return box;
}

} // namespace

bool IsValidUserName(const QString& Name) {
    if (Name.isEmpty()) return false;
    for (const QChar c : Name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'_' && c != u'$') return false;
    return true;
}

TUserEditDialog::TUserEditDialog(TUser& User, bool NeedPassword, QWidget* Owner)
    : TParentModalForm(Owner), FUser(&User), FNeedPassword(NeedPassword) {
    setObjectName(QStringLiteral("UserEditDialog"));
    SetTag(this, -3441);
    auto* grid = new QGridLayout(this);
    NameEd = new TUserNameEdit(this);
    NameEd->setObjectName(QStringLiteral("NameEd"));
    PasswordEd = new QLineEdit(this);
    PasswordEd->setObjectName(QStringLiteral("PasswordEd"));
    Password2Ed = new QLineEdit(this);
    Password2Ed->setObjectName(QStringLiteral("Password2Ed"));
    for (QLineEdit* edit : {PasswordEd, Password2Ed}) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setMaxLength(UserPasswordMax);
    }
    FullNameEd = new QLineEdit(this);
    FullNameEd->setObjectName(QStringLiteral("FullNameEd"));
    StAccessRB = new QRadioButton(this);
    StAccessRB->setObjectName(QStringLiteral("StAccessRB"));
    SetTag(StAccessRB, -3446);
    FullAccessRB = new QRadioButton(this);
    FullAccessRB->setObjectName(QStringLiteral("FullAccessRB"));
    SetTag(FullAccessRB, -3447);
    StReadOnlyCB = UserEditBox(this, "StReadOnlyCB", 3456);
    FullReadOnlyCB = UserEditBox(this, "FullReadOnlyCB", 3456);
    EditCategoryCB = UserEditBox(this, "EditCategoryCB", 3448);
    EditContFieldCB = UserEditBox(this, "EditContFieldCB", 3449);
    EditNoteIconCB = UserEditBox(this, "EditNoteIconCB", 3450);
    OKBtn = new QPushButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    SetTag(OKBtn, -10);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    SetTag(CancelBtn, -11);

    int row = 0;
    grid->addWidget(UserEditLabel(this, 3442), row, 0);
    grid->addWidget(NameEd, row++, 1);
    grid->addWidget(UserEditLabel(this, 3443), row, 0);
    grid->addWidget(PasswordEd, row++, 1);
    grid->addWidget(UserEditLabel(this, 3444), row, 0);
    grid->addWidget(Password2Ed, row++, 1);
    grid->addWidget(UserEditLabel(this, 3445), row, 0);
    grid->addWidget(FullNameEd, row++, 1);
    grid->addWidget(StAccessRB, row, 0);
    grid->addWidget(StReadOnlyCB, row++, 1);
    grid->addWidget(EditCategoryCB, row++, 1);
    grid->addWidget(EditContFieldCB, row++, 1);
    grid->addWidget(EditNoteIconCB, row++, 1);
    grid->addWidget(FullAccessRB, row, 0);
    grid->addWidget(FullReadOnlyCB, row++, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    grid->addLayout(buttons, row, 0, 1, 2);

    connect(NameEd, &QLineEdit::textChanged, this, [this] {
        const QString upper = NameEd->text().toUpper();
        if (upper != NameEd->text()) {
            const int cursor = NameEd->cursorPosition();
            const QSignalBlocker block(NameEd);
            NameEd->setText(upper);
            NameEd->setCursorPosition(cursor);
        }
        TextChange();
    });
    connect(PasswordEd, &QLineEdit::textChanged, this, [this] { TextChange(); });
    connect(Password2Ed, &QLineEdit::textChanged, this, [this] { TextChange(); });
    connect(StAccessRB, &QRadioButton::toggled, this, [this] { AccessRBClick(); });
    connect(FullAccessRB, &QRadioButton::toggled, this, [this] { AccessRBClick(); });
    connect(StReadOnlyCB, &QCheckBox::toggled, this, [this] { StReadOnlyCBClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (!FormCloseQuery()) return;
        OKBtnClick();
        accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
}

void TUserEditDialog::showEvent(QShowEvent* Event) {
    FormShow();
    TParentModalForm::showEvent(Event);
}

void TUserEditDialog::FormShow() {
    LocalizeComponent(this);
    NameEd->setText(FUser->Name());
    const QString password = !FNeedPassword ? FUser->Password : QString();
    PasswordEd->setText(password);
    Password2Ed->setText(password);
    FullNameEd->setText(FUser->FullName());
    EditCategoryCB->setChecked(FUser->EditCategory());
    EditContFieldCB->setChecked(FUser->EditContField());
    EditNoteIconCB->setChecked(FUser->EditNoteIcon());
    if (FUser->FullAccess()) {
        FullAccessRB->setChecked(true);
        FullReadOnlyCB->setChecked(FUser->ReadOnly());
    } else {
        StAccessRB->setChecked(true);
        StReadOnlyCB->setChecked(FUser->ReadOnly());
    }
    AccessRBClick();
    TextChange();
}

bool TUserEditDialog::PasswordRequired() const {
    return FNeedPassword || (!FUser->FBName.isEmpty() && NameEd->text() != FUser->FBName);
}

void TUserEditDialog::TextChange() {
    bool ok = !NameEd->text().isEmpty() && PasswordEd->text() == Password2Ed->text();
    if (ok && PasswordRequired()) ok = !PasswordEd->text().isEmpty();
    OKBtn->setEnabled(ok);
}

void TUserEditDialog::AccessRBClick() {
    StReadOnlyCB->setEnabled(StAccessRB->isChecked());
    FullReadOnlyCB->setEnabled(FullAccessRB->isChecked());
    StReadOnlyCBClick();
}

void TUserEditDialog::StReadOnlyCBClick() {
    const bool rights = StReadOnlyCB->isEnabled() && !StReadOnlyCB->isChecked();
    EditCategoryCB->setEnabled(rights);
    EditContFieldCB->setEnabled(rights);
    EditNoteIconCB->setEnabled(rights);
}

bool TUserEditDialog::FormCloseQuery() {
    const QString name = NameEd->text();
    // The name becomes an identifier in the grants.
    if (!IsValidUserName(name)) {
        ShowMessageBoxOwned(this, GetLangStr(3469), GetLangStr(80), MB_OK | MB_ICONERROR);
        return false;
    }
    if (FUser->FBName.isEmpty() || name != FUser->FBName) {
        TUserList* list = FUser->List();
        for (qsizetype i = 0; list && i < list->Count(); ++i) {
            const TUser* other = list->Get(i);
            if (other != FUser && other->Name() == name) {
                ShowMessageBoxOwned(this, GetLangStr(3468), GetLangStr(80), MB_OK | MB_ICONERROR);
                return false;
            }
        }
    }
    if (!FUser->FBName.isEmpty() && name != FUser->FBName &&
        FUser->FBName.compare(CurrentLogin().UserName, Qt::CaseInsensitive) == 0) {
        ShowMessageBoxOwned(this, GetLangStr(3451), GetLangStr(80), MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

void TUserEditDialog::OKBtnClick() {
    FUser->SetName(NameEd->text());
    FUser->Password = PasswordEd->text();
    FUser->SetFullName(FullNameEd->text());
    const bool full = FullAccessRB->isChecked();
    FUser->SetFullAccess(full);
    const bool readOnly = full ? FullReadOnlyCB->isChecked() : StReadOnlyCB->isChecked();
    FUser->SetReadOnly(readOnly);
    FUser->SetEditCategory(!readOnly && (full || EditCategoryCB->isChecked()));
    FUser->SetEditContField(!readOnly && (full || EditContFieldCB->isChecked()));
    FUser->SetEditNoteIcon(!readOnly && (full || EditNoteIconCB->isChecked()));
}

bool ShowUserEditDialog(TUser& User, bool NeedPassword, QWidget* Owner) {
    TUserEditDialog dialog(User, NeedPassword, Owner);
    return dialog.ShowParentModal() == mrOk;
}
