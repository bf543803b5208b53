/*
 * Asks a question with two or three radio options and, on request, a box that extends the answer
 * to further cases. TRBDialog2 only creates the controls; ShowRadioChoiceDialog sets the texts,
 * measures the question, stacks everything below it, runs the dialog and encodes the answer in
 * Choice. Each position depends on the label height computed first, so the order of the layout
 * steps matters.
 */
#include "ui/foundation/forms/RBDlg2.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/Localize.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

namespace {

// The form's design, in pixels of a 96 dpi screen.
constexpr int RBDlg2DesignWidth = 380;
constexpr int RBDlg2TextLeft = 56;
constexpr int RBDlg2LabelTop = 16;
constexpr int RBDlg2PanelTop = 56;
constexpr int RBDlg2PanelHeight = 78;
// Two rows of 24 take 48 and fit into 53; three take 72 and fit into 78.
constexpr int RBDlg2TwoChoicesHeight = 53;
constexpr int RBDlg2RadioHeight = 24;
constexpr int RBDlg2ButtonWidth = 80;
constexpr int RBDlg2ButtonHeight = 26;
constexpr int RBDlg2Margin = 8;

// The form's own scaling: by its screen's density, 96 without one.
int RBDlg2Scale(const QWidget* Form, int Size) {
    return ScaleByDPI(Size, Form->logicalDpiY() > 0 ? Form->logicalDpiY() : 96);
}

} // namespace

TRBDialog2::TRBDialog2(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("RBDialog2"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setTextFormat(Qt::PlainText);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(12, RBDlg2LabelTop, 32, 32);
    // The radio buttons share this parent, and by Qt's auto-exclusive default checking one
    // unchecks its siblings.
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    RadioButton1 = new QRadioButton(Panel1);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(Panel1);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton3 = new QRadioButton(Panel1);
    RadioButton3->setObjectName(QStringLiteral("RadioButton3"));
    RadioButton3->hide();
    OKBtn = NewDialogButton(this, QStringLiteral("OKBtn"), -10, true);
    CancelBtn = NewDialogButton(this, QStringLiteral("CancelBtn"), -11);
    ApplyToAllCB = new QCheckBox(this);
    ApplyToAllCB->setObjectName(QStringLiteral("ApplyToAllCB"));
    SetTag(ApplyToAllCB, -958);
    // Hidden and unticked unless the caller asks for it, so without ShowApplyToAll nothing is
    // added to Choice.
    ApplyToAllCB->hide();
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    resize(RBDlg2DesignWidth, RBDlg2PanelTop + RBDlg2PanelHeight + 36);
}

bool ShowRadioChoiceDialog(const QString& Caption, const QString& Question, const QStringList& Choices, int& Choice,
                           bool ShowApplyToAll) {
    TRBDialog2 dialog(qobject_cast<QWidget*>(MainForm()));
    LocalizeComponent(&dialog);
    dialog.setWindowTitle(Caption);

    const int width = dialog.width();
    // In a dialog 380 wide this leaves 380 - 56 - 16 = 308 for the text.
    const int textWidth = width - RBDlg2TextLeft - 16;
    dialog.Label1->setText(LabelText(Question));
    // Measures the same converted text that the label shows, wrapped at the label's width; the
    // height of 1 << 20 only removes the lower limit.
    const int labelHeight = QFontMetrics(dialog.Label1->font())
                                .boundingRect(QRect(0, 0, textWidth, 1 << 20), Qt::TextWordWrap, LabelText(Question))
                                .height();
    dialog.Label1->setGeometry(RBDlg2TextLeft, RBDlg2LabelTop, textWidth, labelHeight);
    const int panelTop = RBDlg2LabelTop + labelHeight;

    // value() returns an empty string past the end of the list, so a short list gives blank
    // options instead of an invalid access.
    dialog.RadioButton1->setText(Choices.value(0));
    dialog.RadioButton2->setText(Choices.value(1));
    int panelHeight = RBDlg2PanelHeight;
    if (Choices.size() < 3)
        panelHeight = RBDlg2Scale(&dialog, RBDlg2TwoChoicesHeight);
    else {
        dialog.RadioButton3->setText(Choices.value(2));
        dialog.RadioButton3->show();
    }
    dialog.Panel1->setGeometry(RBDlg2TextLeft, panelTop, textWidth, panelHeight);
    // The array order is the numbering of Choice: 0, 1, 2. The third button gets its place even
    // while hidden.
    QRadioButton* radios[] = {dialog.RadioButton1, dialog.RadioButton2, dialog.RadioButton3};
    for (int i = 0; i < 3; ++i)
        radios[i]->setGeometry(0, i * RBDlg2RadioHeight, textWidth, RBDlg2RadioHeight);

    int clientHeight = panelTop + panelHeight + RBDlg2Scale(&dialog, 36);
    if (ShowApplyToAll) {
        dialog.ApplyToAllCB->show();
        // Sized after localisation has set its caption; the extra height for this row is added to
        // the form below.
        dialog.ApplyToAllCB->adjustSize();
        dialog.ApplyToAllCB->move(RBDlg2TextLeft, panelTop + panelHeight + RBDlg2Margin);
        clientHeight += ScaleByDPI(20);
    }
    dialog.resize(width, clientHeight);
    // Measured from the final height, so the buttons stay 8 above the bottom edge with or without
    // the extra row.
    const int buttonTop = clientHeight - RBDlg2Margin - RBDlg2ButtonHeight;
    dialog.CancelBtn->setGeometry(width - RBDlg2Margin - RBDlg2ButtonWidth, buttonTop, RBDlg2ButtonWidth,
                                  RBDlg2ButtonHeight);
    dialog.OKBtn->setGeometry(dialog.CancelBtn->x() - RBDlg2Margin - RBDlg2ButtonWidth, buttonTop, RBDlg2ButtonWidth,
                              RBDlg2ButtonHeight);
    dialog.setFixedSize(dialog.size());

    dialog.Image1->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    // A hidden third option is never the preset one.
    const int preset = Choice == 1 || (Choice == 2 && Choices.size() >= 3) ? Choice : 0;
    radios[preset]->setChecked(true);

    // A named object, so that it lives through exec and until the function returns.
    TModalOwnerScope listed(nullptr);
    const bool ok = dialog.exec() == QDialog::Accepted;
    // Without OK the caller's Choice keeps its option.
    if (ok) Choice = dialog.RadioButton3->isChecked() ? 2 : dialog.RadioButton2->isChecked() ? 1 : 0;
    // Option 1 with the box ticked comes back as 101. This also happens after Cancel, where an
    // incoming 0 turns into 100, so the return value has to be checked before Choice is used.
    if (dialog.ApplyToAllCB->isChecked()) Choice += 100;
    return ok;
}
