/*
 * Builds and lays out a one-line text prompt and runs it for four callers. A caller creates the
 * dialog, sets the flags for acceptable text, calls Prepare and then shows it. Prepare ends by
 * checking the initial text, so the flags have to be set before it. From then on TextEdChange
 * keeps OK enabled only while the text passes, which is why the callers do not test the text again
 * after mrOk.
 */
#include "ui/foundation/forms/InputTextDlg.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/widgets/Edits.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

namespace {

int InputTextS(int N) { return ScaleByDPI(N); }

QPushButton* InputTextButton(QWidget* Parent, const char* Name, int Tag) {
    auto* button = new QPushButton(Parent);
    button->setObjectName(QLatin1String(Name));
    SetTag(button, Tag);
    return button;
}

// Boxes start hidden; Prepare decides how many appear.
QCheckBox* InputTextCheck(QWidget* Parent, const char* Name) {
    auto* box = new QCheckBox(Parent);
    box->setObjectName(QLatin1String(Name));
    box->hide();
    return box;
}

// The language file may lack the button texts; a button is never blank.
void InputTextFallback(QPushButton* Button, const char* Text) {
    // Looks the word up among Qt's own translations for standard dialog buttons; where none is
    // loaded, translate returns the English text passed in.
    if (Button->text().isEmpty()) Button->setText(QApplication::translate("QPlatformTheme", Text));
}

// A null component gives a dialog without an owner.
QWidget* InputTextOwnerForm(QWidget* Component) { return Component ? Component->window() : nullptr; }

} // namespace

TInputTextDialog::TInputTextDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("InputTextDialog"));
    SubTitleLab = new QLabel(this);
    SubTitleLab->setObjectName(QStringLiteral("SubTitleLab"));
    SubTitleLab->setTextFormat(Qt::PlainText);
    SubTitleLab->setWordWrap(true);
    SubTitleLab->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    TextEd = new TEdit(this);
    TextEd->setObjectName(QStringLiteral("TextEd"));
    SubTitleLab->setBuddy(TextEd);
    OKBtn = InputTextButton(this, "OKBtn", -10);
    OKBtn->setDefault(true);
    CancelBtn = InputTextButton(this, "CancelBtn", -11);
    CheckBox = InputTextCheck(this, "CheckBox");
    CheckBox2 = InputTextCheck(this, "CheckBox2");
    CheckBox3 = InputTextCheck(this, "CheckBox3");
    connect(OKBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    connect(TextEd, &QLineEdit::textChanged, this, [this] { TextEdChange(); });
    LocalizeComponent(this);
    // Has to follow LocalizeComponent, because it fills only buttons whose text is still empty.
    InputTextFallback(OKBtn, "OK");
    InputTextFallback(CancelBtn, "Cancel");
    // Gives the bare dialog a usable layout. The empty caption leaves the title alone, and a later
    // Prepare replaces the rest.
    Prepare(InputTextS(209), QString(), QString(), QString(), 0);
}

void TInputTextDialog::TextEdChange() {
    const QString text = TextEd->text();
    bool ok;
    // Without FDenyEmpty a single space is enough, and FMustBeEMail is not looked at; an e-mail
    // prompt therefore needs both flags.
    if (!FDenyEmpty) {
        ok = !text.isEmpty();
    } else {
        // Trimming serves the test only. The callers return the text as typed, with any blanks
        // around it.
        const QString trimmed = text.trimmed();
        ok = !trimmed.isEmpty() && (!FMustBeEMail || IsEmail(trimmed));
    }
    OKBtn->setEnabled(ok);
}

void TInputTextDialog::Prepare(int ClientWidth, const QString& Caption, const QString& Prompt, const QString& Value,
                               int Checks) {
    const int margin = InputTextS(8);
    const int editWidth = ClientWidth - 2 * margin;
    const int editHeight = std::max(TextEd->sizeHint().height(), InputTextS(21));
    if (!Caption.isEmpty()) setWindowTitle(Caption);
    const QString prompt = LabelText(Prompt);
    SubTitleLab->setText(prompt);
    // The label is as wide as the edit; a wrapped prompt makes it taller
    // and the dialog grows by what it adds to one line.
    const QFontMetrics metrics(SubTitleLab->font());
    const int oneLine = InputTextS(13);
    // The rectangle's height of 1 << 20 is just ample room, so that only the width limits the
    // wrapping. The result never falls below one line, which keeps the layout stable for an empty
    // prompt.
    const int labelHeight =
        prompt.isEmpty() ? oneLine
                         : std::max(oneLine, metrics.boundingRect(QRect(0, 0, editWidth, 1 << 20),
                                                                  Qt::TextWordWrap, prompt).height());
    SubTitleLab->setGeometry(margin, margin, editWidth, labelHeight);
    // Unscaled, a one-line prompt gives height 94 and the edit's top at 94 - 67 = 27. A prompt 26
    // high gives 107 and 40, so label and edit keep their gap.
    int clientHeight = InputTextS(94) + labelHeight - oneLine;
    // The edit keeps its distance from the bottom (the design's 67 pixels
    // from its top), so it stays below the label.
    const int editTop = clientHeight - InputTextS(67);
    TextEd->setGeometry(margin, editTop, editWidth, editHeight);
    QCheckBox* boxes[] = {CheckBox, CheckBox2, CheckBox3};
    for (int i = 0; i < 3; ++i) {
        boxes[i]->setVisible(i < Checks);
        // Boxes are stacked 24 apart, starting 6 below the edit. Hidden ones are placed too, so
        // showing one later needs no new layout.
        boxes[i]->setGeometry(margin, editTop + editHeight + InputTextS(6) + i * InputTextS(24), editWidth,
                              std::max(boxes[i]->sizeHint().height(), InputTextS(17)));
    }
    // The added height moves only the buttons, because editTop was computed before it. With one
    // box the height is 94 + 20 = 114 and the buttons start at 114 - 8 - 25 = 81.
    clientHeight += Checks >= 3 ? InputTextS(72) : Checks == 2 ? InputTextS(48) : Checks == 1 ? InputTextS(20) : 0;
    const int buttonWidth = InputTextS(75), buttonHeight = InputTextS(25);
    const int buttonTop = clientHeight - InputTextS(8) - buttonHeight;
    CancelBtn->setGeometry(ClientWidth - margin - buttonWidth, buttonTop, buttonWidth, buttonHeight);
    OKBtn->setGeometry(ClientWidth - margin - 2 * buttonWidth - InputTextS(6), buttonTop, buttonWidth, buttonHeight);
    setFixedSize(ClientWidth, clientHeight);
    TextEd->setText(Value);
    TextEd->selectAll();
    TextEd->setFocus();
    // Setting a text equal to the present one, such as empty on empty, raises no textChanged, so
    // OK's state is settled here in any case.
    TextEdChange();
}

bool InputText(QWidget* Component, const QString& Caption, const QString& Prompt, QString& Value, bool DenyEmpty) {
    TInputTextDialog dialog(InputTextOwnerForm(Component));
    // Must precede Prepare, whose closing check reads the flag.
    dialog.FDenyEmpty = DenyEmpty;
    dialog.Prepare(InputTextS(209), Caption, Prompt, Value, 0);
    if (dialog.ShowParentModal() != mrOk) return false;
    Value = dialog.TextEd->text();
    return true;
}

bool InputEmail(QWidget* Control, const QString& Caption, const QString& Prompt, QString& Value) {
    TInputTextDialog dialog(InputTextOwnerForm(Control));
    // Both flags are needed, as the address test runs only in the branch that denies blank text.
    dialog.FDenyEmpty = true;
    dialog.FMustBeEMail = true;
    dialog.Prepare(InputTextS(300), Caption, Prompt, Value, 0);
    if (dialog.ShowParentModal() != mrOk) return false;
    Value = dialog.TextEd->text();
    return true;
}

bool InputFindText(QWidget* Form, QString& Value) {
    return InputText(Form, GetLangStr(513), GetLangStr(501), Value, true);
}

bool InputTextWithChecks(QWidget* Owner, const QString& Caption, const QString& Prompt, const QString& Check1,
                         const QString& Check2, const QString& Check3, QString& Value, bool& Checked1,
                         bool& Checked2, bool& Checked3) {
    TInputTextDialog dialog(InputTextOwnerForm(Owner));
    // The last caption present decides the height. With Check3 but no Check2, room for three rows
    // is kept and the middle one stays empty.
    const int checks = !Check3.isEmpty() ? 3 : !Check2.isEmpty() ? 2 : 1;
    dialog.Prepare(InputTextS(209), Caption, Prompt, Value, checks);
    // The second and third boxes show only with a caption of their own.
    dialog.CheckBox2->setVisible(!Check2.isEmpty());
    dialog.CheckBox3->setVisible(!Check3.isEmpty());
    dialog.CheckBox->setText(Check1);
    dialog.CheckBox2->setText(Check2);
    dialog.CheckBox3->setText(Check3);
    // The states are loaded into hidden boxes as well, so the values read back after OK are the
    // caller's own for boxes that were not shown.
    dialog.CheckBox->setChecked(Checked1);
    dialog.CheckBox2->setChecked(Checked2);
    dialog.CheckBox3->setChecked(Checked3);
    if (dialog.ShowParentModal() != mrOk) return false;
    Value = dialog.TextEd->text();
    Checked1 = dialog.CheckBox->isChecked();
    Checked2 = dialog.CheckBox2->isChecked();
    Checked3 = dialog.CheckBox3->isChecked();
    return true;
}
