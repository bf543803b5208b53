/*
 * Builds the two modal prompts in code and runs them for callers on any thread. A runner creates
 * the dialog on the stack of the user-interface thread, lets Prepare copy the prompt into the
 * widgets, and shows it. On OK it copies the edits back before the destructor empties them.
 * Captions come from tags set on the widgets, which LocalizeComponent handles once the widgets
 * exist. The change handlers keep OK in step with the edits, and Prepare calls them itself at its
 * end.
 */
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


// The height the text takes in a label of that width, broken at words.
int MeasuredHeight(const QLabel* Label, const QString& Text) {
    // No text takes no height, so a missing note adds nothing to the layout in Prepare.
    if (Text.isEmpty()) return 0;
    const QFontMetrics metrics(Label->font());
    // Only the width limits the text: the rectangle is 1 << 20 pixels high, so wrapped lines never
    // run out of room. The label must already have its final width, because a later change would
    // break the lines elsewhere.
    return metrics.boundingRect(QRect(0, 0, Label->width(), 1 << 20), Qt::TextWordWrap, Text).height();
}

QLabel* NewLabel(QWidget* Parent, const char* Name, int Tag) {
    auto* label = new QLabel(Parent);
    label->setObjectName(QLatin1String(Name));
    // Plain text keeps a "<" in a prompt or note visible instead of letting Qt detect rich text.
    // It also matches MeasuredHeight, which measures the string as plain text.
    label->setTextFormat(Qt::PlainText);
    // Tag 0 means untagged. The prompt and note labels use it, since Prepare sets their texts.
    if (Tag) SetTag(label, Tag);
    return label;
}

QLineEdit* NewSecretEdit(QWidget* Parent, const char* Name, int MaxLength) {
    auto* edit = new QLineEdit(Parent);
    edit->setObjectName(QLatin1String(Name));
    // Qt applies the limit to text set by code too, so a password handed in by Prepare is cut to
    // this length.
    edit->setMaxLength(MaxLength);
    // Besides hiding the characters, this echo mode makes QLineEdit refuse to copy and cut, so the
    // shortcuts yield nothing either.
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
    Label2->setGeometry(ScaleByDPI(16), ScaleByDPI(16), ScaleByDPI(268), ScaleByDPI(33));
    Label1 = NewLabel(this, "Label1", -91);
    Label1->move(ScaleByDPI(16), ScaleByDPI(60));
    PasswordEd = NewSecretEdit(this, "PasswordEd", MaxPasswordLength);
    PasswordEd->setGeometry(ScaleByDPI(96), ScaleByDPI(56), ScaleByDPI(129), PasswordEd->sizeHint().height());
    Label1->setBuddy(PasswordEd);
    Label3 = NewLabel(this, "Label3", 0);
    Label3->setWordWrap(true);
    Label3->setGeometry(ScaleByDPI(16), ScaleByDPI(80), ScaleByDPI(268), 0);
    RemembCB = new QCheckBox(this);
    RemembCB->setObjectName(QStringLiteral("RemembCB"));
    SetTag(RemembCB, -94);
    RemembCB->move(ScaleByDPI(16), ScaleByDPI(92));
    OKBtn = NewButton(this, "OKBtn", -10);
    OKBtn->setEnabled(false);
    OKBtn->setDefault(true);
    CancelBtn = NewButton(this, "CancelBtn", -11);
    connect(OKBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    connect(PasswordEd, &QLineEdit::textChanged, this, [this] { PasswordEdChange(); });
    // Must come after the widgets are created and tagged, and before FallbackText, which fills in
    // only the captions that are still empty.
    LocalizeComponent(this);
    FallbackText(OKBtn, "OK");
    FallbackText(CancelBtn, "Cancel");
    // The width stays for good: 300 is the 268 of the labels plus 16 on each side. Prepare
    // replaces the height.
    setFixedSize(ScaleByDPI(300), ScaleByDPI(155));
}

// Clearing the edit still emits textChanged, so PasswordEdChange runs once more from here. OKBtn
// exists at that point, because child widgets are deleted later, in the base class destructor.
TPasswordDialog::~TPasswordDialog() {
    // Drop the typed text (and Qt's undo copy of it) before the widgets go.
    PasswordEd->setText(QString());
}

// Call it once per dialog, before showing it: the branch without a prompt hides Label2, and
// nothing shows it again. The layout runs from top to bottom, each widget placed from the one
// above. The resulting client height then places the lower row.
void TPasswordDialog::Prepare(const TPasswordPrompt& Prompt) {
    FAllowEmpty = Prompt.AllowEmpty;
    // An empty caption keeps the title set by the constructor.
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
        // QRect::bottom() is the last row inside the label, hence the + 1. In unscaled units a
        // prompt 33 high at y 16 has its bottom at 48, so the edit goes to 48 + 1 + 12 = 61 and
        // its label to 65.
        PasswordEd->move(PasswordEd->x(), Label2->geometry().bottom() + 1 + ScaleByDPI(12));
        Label1->move(Label1->x(), PasswordEd->y() + ScaleByDPI(4));
        Label3->setGeometry(Label3->x(), PasswordEd->y() + editHeight + ScaleByDPI(12), Label3->width(),
                            MeasuredHeight(Label3, note));
        // The buttons take 25 + 8 = 33 units from the bottom, so 40 leaves 7 above them. With the
        // remember box 64 is needed: the box starts 63 above the bottom, 1 unit below the note.
        clientHeight = Label3->y() + Label3->height() + (Prompt.HasRemember ? ScaleByDPI(64) : ScaleByDPI(40));
    } else {
        Label1->move(Label1->x(), ScaleByDPI(20));
        PasswordEd->move(PasswordEd->x(), ScaleByDPI(16));
        Label2->hide();
        Label3->setGeometry(Label3->x(), PasswordEd->y() + editHeight + ScaleByDPI(12), Label3->width(),
                            MeasuredHeight(Label3, note));
        Label3->setVisible(!note.isEmpty());
        // Without a prompt the edit starts at 16 and the heights are fixed. With a remember box,
        // 122 puts the box at 122 - 63 = 59 and the buttons at 122 - 33 = 89; without it, 90 puts
        // them at 57. A note adds its own height and a gap of 12.
        clientHeight = Prompt.HasRemember ? ScaleByDPI(122) : ScaleByDPI(90);
        if (!note.isEmpty()) clientHeight += Label3->height() + ScaleByDPI(12);
    }
    setFixedSize(width(), clientHeight);
    // The remember box and the buttons keep their distance from the bottom.
    RemembCB->setVisible(Prompt.HasRemember);
    RemembCB->setChecked(Prompt.HasRemember && Prompt.Remember);
    // The caption is known only after localization, so the box is sized to it here.
    RemembCB->adjustSize();
    RemembCB->move(ScaleByDPI(16), clientHeight - ScaleByDPI(63));
    const int buttonWidth = ScaleByDPI(75), buttonHeight = ScaleByDPI(25);
    // Both buttons are placed from the right edge. Unscaled, OK starts at 300 - 16 - 150 - 8 = 126
    // and Cancel at 300 - 16 - 75 = 209, which leaves 8 between them.
    OKBtn->setGeometry(width() - ScaleByDPI(16) - 2 * buttonWidth - ScaleByDPI(8), clientHeight - ScaleByDPI(8) - buttonHeight,
                       buttonWidth, buttonHeight);
    CancelBtn->setGeometry(width() - ScaleByDPI(16) - buttonWidth, clientHeight - ScaleByDPI(8) - buttonHeight, buttonWidth,
                           buttonHeight);
    // Needed although textChanged is connected: setting an empty password on an empty edit emits
    // no signal, and OK would stay disabled even where an empty password is allowed.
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
    GroupBox1->setGeometry(ScaleByDPI(8), ScaleByDPI(8), ScaleByDPI(273), ScaleByDPI(137));
    Label1 = NewLabel(GroupBox1, "Label1", -97);
    Label1->move(ScaleByDPI(16), ScaleByDPI(24));
    LoginEd = new QLineEdit(GroupBox1);
    LoginEd->setObjectName(QStringLiteral("LoginEd"));
    LoginEd->setMaxLength(MaxLoginLength);
    LoginEd->setGeometry(ScaleByDPI(16), ScaleByDPI(40), ScaleByDPI(241), LoginEd->sizeHint().height());
    Label1->setBuddy(LoginEd);
    Label2 = NewLabel(GroupBox1, "Label2", -91);
    Label2->move(ScaleByDPI(16), ScaleByDPI(68));
    // Longer than the login: pasted passwords of services are long.
    PasswordEd = NewSecretEdit(GroupBox1, "PasswordEd", MaxPasswordLength);
    PasswordEd->setGeometry(ScaleByDPI(16), ScaleByDPI(84), ScaleByDPI(241), PasswordEd->sizeHint().height());
    Label2->setBuddy(PasswordEd);
    RemembCB = new QCheckBox(GroupBox1);
    RemembCB->setObjectName(QStringLiteral("RemembCB"));
    SetTag(RemembCB, -94);
    RemembCB->move(ScaleByDPI(16), ScaleByDPI(112));
    OKBtn = NewButton(this, "OKBtn", -10);
    OKBtn->setDefault(true);
    OKBtn->setGeometry(ScaleByDPI(125), ScaleByDPI(153), ScaleByDPI(75), ScaleByDPI(25));
    CancelBtn = NewButton(this, "CancelBtn", -11);
    CancelBtn->setGeometry(ScaleByDPI(206), ScaleByDPI(153), ScaleByDPI(75), ScaleByDPI(25));
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(LoginEd, &QLineEdit::textChanged, this, [this] { EditChange(); });
    connect(PasswordEd, &QLineEdit::textChanged, this, [this] { EditChange(); });
    LocalizeComponent(this);
    FallbackText(OKBtn, "OK");
    FallbackText(CancelBtn, "Cancel");
    // The group box and the Cancel button both end at 281, 8 units before the right edge.
    setFixedSize(ScaleByDPI(289), ScaleByDPI(189));
}

TLoginDialog::~TLoginDialog() {
    // As in TPasswordDialog, this runs EditChange a last time while the buttons still exist.
    PasswordEd->setText(QString());
}

void TLoginDialog::Prepare(const TLoginPrompt& Prompt) {
    setWindowTitle(Prompt.Caption);
    GroupBox1->setTitle(Prompt.GroupCaption);
    LoginEd->setText(Prompt.Login);
    PasswordEd->setText(Prompt.Password);
    RemembCB->setVisible(Prompt.HasRemember);
    RemembCB->adjustSize();
    // The box starts ticked when a password came with the prompt; Prompt.Remember is not read
    // here. It may be ticked while hidden, which is why RunLoginPrompt combines it with
    // HasRemember.
    RemembCB->setChecked(!Prompt.Password.isEmpty());
    // The constructor leaves OK enabled, and setting empty texts emits no signal, so this call is
    // what disables it for a blank prompt.
    EditChange();
}

void TLoginDialog::EditChange() {
    OKBtn->setEnabled(!LoginEd->text().isEmpty() && !PasswordEd->text().isEmpty());
}

// ---------------------------------------------------------------------------
// Runners

bool RunPasswordPrompt(TPasswordPrompt& Prompt) {
    // The owner may be destroyed before the user-interface thread gets to the dialog. The guarded
    // pointer is then null and the dialog opens without an owner, as it does for an owner that is
    // no widget.
    QPointer<QObject> owner(Prompt.Owner);
    // The first function uses Prompt and owner by reference, so it relies on the caller waiting
    // until it has finished. The second answers false, the same as Cancel.
    return CallOnUserInterfaceThread<bool>(
        [&] {
            TPasswordDialog dialog(qobject_cast<QWidget*>(owner.data()));
            dialog.Prepare(Prompt);
            if (dialog.ShowParentModal() != mrOk) return false;
            // Prompt is written only after OK; on Cancel the caller's values stay as they were.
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
            // Without a main form the active window becomes the parent, and with neither the
            // dialog has none.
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
