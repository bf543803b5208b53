#include "ui/foundation/PasswordDialogs.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MessageBoxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>

namespace {

int S(int Size) {
    return ScaleByDPI(Size);
}

// Language texts break lines with CR alone; labels want LF.
QString LabelText(const QString& Text) {
    QString text = Text;
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// The height the text takes in a label of that width, broken at words.
int MeasuredHeight(const QLabel* Label, const QString& Text) {
    if (Text.isEmpty()) return 0;
    const QFontMetrics metrics(Label->font());
    return metrics.boundingRect(QRect(0, 0, Label->width(), 1 << 20), Qt::TextWordWrap, Text).height();
}

QLabel* NewLabel(QWidget* Parent, const char* Name, int Tag) {
    auto* label = new QLabel(Parent);
    label->setObjectName(QLatin1String(Name));
    label->setTextFormat(Qt::PlainText);
    if (Tag) SetTag(label, Tag);
    return label;
}

QLineEdit* NewSecretEdit(QWidget* Parent, const char* Name, int MaxLength) {
    auto* edit = new QLineEdit(Parent);
    edit->setObjectName(QLatin1String(Name));
    edit->setMaxLength(MaxLength);
    edit->setEchoMode(QLineEdit::Password);
    // Nothing typed here may leave through the clipboard or drag.
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    edit->setDragEnabled(false);
    return edit;
}

QPushButton* NewButton(QWidget* Parent, const char* Name, int Tag) {
    auto* button = new QPushButton(Parent);
    button->setObjectName(QLatin1String(Name));
    SetTag(button, Tag);
    return button;
}

// The language file may lack the button texts; a button is never blank.
void FallbackText(QPushButton* Button, const char* Text) {
    if (Button->text().isEmpty()) Button->setText(QApplication::translate("QPlatformTheme", Text));
}

} // namespace

// ---------------------------------------------------------------------------
// TPasswordDialog

TPasswordDialog::TPasswordDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("PasswordDialog"));
    setWindowTitle(GetLangStr(90));
    Label2 = NewLabel(this, "Label2", 0);
    Label2->setWordWrap(true);
    Label2->setGeometry(S(16), S(16), S(268), S(33));
    Label1 = NewLabel(this, "Label1", -91);
    Label1->move(S(16), S(60));
    PasswordEd = NewSecretEdit(this, "PasswordEd", MaxPasswordLength);
    PasswordEd->setGeometry(S(96), S(56), S(129), PasswordEd->sizeHint().height());
    Label1->setBuddy(PasswordEd);
    Label3 = NewLabel(this, "Label3", 0);
    Label3->setWordWrap(true);
    Label3->setGeometry(S(16), S(80), S(268), 0);
    RemembCB = new QCheckBox(this);
    RemembCB->setObjectName(QStringLiteral("RemembCB"));
    SetTag(RemembCB, -94);
    RemembCB->move(S(16), S(92));
    OKBtn = NewButton(this, "OKBtn", -10);
    OKBtn->setEnabled(false);
    OKBtn->setDefault(true);
    CancelBtn = NewButton(this, "CancelBtn", -11);
    connect(OKBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    connect(PasswordEd, &QLineEdit::textChanged, this, [this] { PasswordEdChange(); });
    LocalizeComponent(this);
    FallbackText(OKBtn, "OK");
    FallbackText(CancelBtn, "Cancel");
    setFixedSize(S(300), S(155));
}

TPasswordDialog::~TPasswordDialog() {
    // Drop the typed text (and Qt's undo copy of it) before the widgets go.
    PasswordEd->setText(QString());
}

void TPasswordDialog::Prepare(const TPasswordPrompt& Prompt) {
    FAllowEmpty = Prompt.AllowEmpty;
    if (!Prompt.Caption.isEmpty()) setWindowTitle(Prompt.Caption);
    const QString prompt = LabelText(Prompt.Prompt);
    const QString note = LabelText(Prompt.Note);
    Label2->setText(prompt);
    Label3->setText(note);
    PasswordEd->setText(Prompt.Password);
    const int editHeight = PasswordEd->height();
    int clientHeight;
    if (!prompt.isEmpty()) {
        Label2->setFixedHeight(MeasuredHeight(Label2, prompt));
        PasswordEd->move(PasswordEd->x(), Label2->geometry().bottom() + 1 + S(12));
        Label1->move(Label1->x(), PasswordEd->y() + S(4));
        Label3->setGeometry(Label3->x(), PasswordEd->y() + editHeight + S(12), Label3->width(),
                            MeasuredHeight(Label3, note));
        clientHeight = Label3->y() + Label3->height() + (Prompt.HasRemember ? S(64) : S(40));
    } else {
        Label1->move(Label1->x(), S(20));
        PasswordEd->move(PasswordEd->x(), S(16));
        Label2->hide();
        Label3->setGeometry(Label3->x(), PasswordEd->y() + editHeight + S(12), Label3->width(),
                            MeasuredHeight(Label3, note));
        Label3->setVisible(!note.isEmpty());
        clientHeight = Prompt.HasRemember ? S(122) : S(90);
        if (!note.isEmpty()) clientHeight += Label3->height() + S(12);
    }
    setFixedSize(width(), clientHeight);
    // The remember box and the buttons keep their distance from the bottom.
    RemembCB->setVisible(Prompt.HasRemember);
    RemembCB->setChecked(Prompt.HasRemember && Prompt.Remember);
    RemembCB->adjustSize();
    RemembCB->move(S(16), clientHeight - S(63));
    const int buttonWidth = S(75), buttonHeight = S(25);
    OKBtn->setGeometry(width() - S(16) - 2 * buttonWidth - S(8), clientHeight - S(8) - buttonHeight,
                       buttonWidth, buttonHeight);
    CancelBtn->setGeometry(width() - S(16) - buttonWidth, clientHeight - S(8) - buttonHeight, buttonWidth,
                           buttonHeight);
    PasswordEdChange();
}

void TPasswordDialog::PasswordEdChange() {
    OKBtn->setEnabled(FAllowEmpty || !PasswordEd->text().isEmpty());
}

void TPasswordDialog::showEvent(QShowEvent* Event) {
    TParentModalForm::showEvent(Event);
    FormShow();
}

void TPasswordDialog::FormShow() {
    activateWindow();
    PasswordEd->setFocus(Qt::ActiveWindowFocusReason);
}

// ---------------------------------------------------------------------------
// TLoginDialog

TLoginDialog::TLoginDialog(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("LoginDialog"));
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(S(8), S(8), S(273), S(137));
    Label1 = NewLabel(GroupBox1, "Label1", -97);
    Label1->move(S(16), S(24));
    LoginEd = new QLineEdit(GroupBox1);
    LoginEd->setObjectName(QStringLiteral("LoginEd"));
    LoginEd->setMaxLength(MaxLoginLength);
    LoginEd->setGeometry(S(16), S(40), S(241), LoginEd->sizeHint().height());
    Label1->setBuddy(LoginEd);
    Label2 = NewLabel(GroupBox1, "Label2", -91);
    Label2->move(S(16), S(68));
    // Longer than the login: pasted passwords of services are long.
    PasswordEd = NewSecretEdit(GroupBox1, "PasswordEd", MaxPasswordLength);
    PasswordEd->setGeometry(S(16), S(84), S(241), PasswordEd->sizeHint().height());
    Label2->setBuddy(PasswordEd);
    RemembCB = new QCheckBox(GroupBox1);
    RemembCB->setObjectName(QStringLiteral("RemembCB"));
    SetTag(RemembCB, -94);
    RemembCB->move(S(16), S(112));
    OKBtn = NewButton(this, "OKBtn", -10);
    OKBtn->setDefault(true);
    OKBtn->setGeometry(S(125), S(153), S(75), S(25));
    CancelBtn = NewButton(this, "CancelBtn", -11);
    CancelBtn->setGeometry(S(206), S(153), S(75), S(25));
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(LoginEd, &QLineEdit::textChanged, this, [this] { EditChange(); });
    connect(PasswordEd, &QLineEdit::textChanged, this, [this] { EditChange(); });
    LocalizeComponent(this);
    FallbackText(OKBtn, "OK");
    FallbackText(CancelBtn, "Cancel");
    setFixedSize(S(289), S(189));
}

TLoginDialog::~TLoginDialog() {
    PasswordEd->setText(QString());
}

void TLoginDialog::Prepare(const TLoginPrompt& Prompt) {
    setWindowTitle(Prompt.Caption);
    GroupBox1->setTitle(Prompt.GroupCaption);
    LoginEd->setText(Prompt.Login);
    PasswordEd->setText(Prompt.Password);
    RemembCB->setVisible(Prompt.HasRemember);
    RemembCB->adjustSize();
    RemembCB->setChecked(!Prompt.Password.isEmpty());
    EditChange();
}

void TLoginDialog::EditChange() {
    OKBtn->setEnabled(!LoginEd->text().isEmpty() && !PasswordEd->text().isEmpty());
}

// ---------------------------------------------------------------------------
// Runners

bool RunPasswordPrompt(TPasswordPrompt& Prompt) {
    QPointer<QObject> owner(Prompt.Owner);
    return CallOnUserInterfaceThread<bool>(
        [&] {
            TPasswordDialog dialog(qobject_cast<QWidget*>(owner.data()));
            dialog.Prepare(Prompt);
            if (dialog.ShowParentModal() != mrOk) return false;
            Prompt.Password = dialog.PasswordEd->text();
            Prompt.Remember = Prompt.HasRemember && dialog.RemembCB->isChecked();
            return true;
        },
        [] { return false; });
}

bool RunLoginPrompt(TLoginPrompt& Prompt) {
    return CallOnUserInterfaceThread<bool>(
        [&] {
            auto* main = qobject_cast<QWidget*>(MainForm());
            TLoginDialog dialog(main ? main : QApplication::activeWindow());
            dialog.setWindowModality(Qt::ApplicationModal);
            dialog.Prepare(Prompt);
            if (dialog.exec() != QDialog::Accepted) return false;
            Prompt.Login = dialog.LoginEd->text();
            Prompt.Password = dialog.PasswordEd->text();
            Prompt.Remember = Prompt.HasRemember && dialog.RemembCB->isChecked();
            return true;
        },
        [] { return false; });
}
