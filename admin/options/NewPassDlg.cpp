#include "admin/options/NewPassDlg.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>

namespace {

constexpr int NewPassClientHeight = 230;
constexpr int NewPassNoCipherHeight = 157;
constexpr int NewPassWidth = 330;
constexpr int NewPassMaxLength = 100;

QLabel* TaggedLabel(QWidget* Parent, const QString& Name, int Text) {
    auto* label = new QLabel(Parent);
    label->setObjectName(Name);
    SetTag(label, -Text);
    return label;
}

QLineEdit* MaskedEdit(QWidget* Parent, const QString& Name) {
    auto* edit = new QLineEdit(Parent);
    edit->setObjectName(Name);
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(NewPassMaxLength);
    return edit;
}

} // namespace

TNewPassDialog::TNewPassDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("NewPassDialog"));
    SetTag(this, -85);
    const int s8 = ScaleByDPI(8);
    const int w = ScaleByDPI(NewPassWidth);

    Label4 = TaggedLabel(this, QStringLiteral("Label4"), 2100);
    Label4->setWordWrap(true);
    Label4->setGeometry(s8, s8, w - 2 * s8, ScaleByDPI(40));
    Label4->hide();

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, w, ScaleByDPI(72));
    Label1 = TaggedLabel(Panel1, QStringLiteral("Label1"), 91);
    Label1->setGeometry(s8, ScaleByDPI(12), ScaleByDPI(130), ScaleByDPI(21));
    PasswordEd = MaskedEdit(Panel1, QStringLiteral("PasswordEd"));
    PasswordEd->setGeometry(ScaleByDPI(140), ScaleByDPI(10), w - ScaleByDPI(148), ScaleByDPI(23));
    Label2 = TaggedLabel(Panel1, QStringLiteral("Label2"), 92);
    Label2->setGeometry(s8, ScaleByDPI(42), ScaleByDPI(130), ScaleByDPI(21));
    ConfirmPassEd = MaskedEdit(Panel1, QStringLiteral("ConfirmPassEd"));
    ConfirmPassEd->setGeometry(ScaleByDPI(140), ScaleByDPI(40), w - ScaleByDPI(148), ScaleByDPI(23));

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    SetTag(GroupBox1, -1460);
    GroupBox1->setGeometry(s8, ScaleByDPI(80), w - 2 * s8, ScaleByDPI(64));
    Label3 = TaggedLabel(GroupBox1, QStringLiteral("Label3"), 95);
    Label3->setGeometry(s8, ScaleByDPI(26), ScaleByDPI(120), ScaleByDPI(21));
    EncryptCB = new QComboBox(GroupBox1);
    EncryptCB->setObjectName(QStringLiteral("EncryptCB"));
    EncryptCB->setGeometry(ScaleByDPI(132), ScaleByDPI(24), w - ScaleByDPI(156), ScaleByDPI(23));

    BottomPanel = new QWidget(this);
    BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    BottomPanel->setAutoFillBackground(true);
    OKBtn = NewDialogButton(BottomPanel, QStringLiteral("OKBtn"), -10, true);
    CancelBtn = NewDialogButton(BottomPanel, QStringLiteral("CancelBtn"), -11);
    ClearBtn = NewDialogButton(BottomPanel, QStringLiteral("ClearBtn"), -87);
    ClearBtn->setEnabled(false);
    const int bw = ScaleByDPI(75), bh = ScaleByDPI(25);
    ClearBtn->setGeometry(s8, s8, bw, bh);
    OKBtn->setGeometry(w - 2 * bw - 2 * s8, s8, bw, bh);
    CancelBtn->setGeometry(w - bw - s8, s8, bw, bh);
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(ClearBtn, &QPushButton::clicked, this, [this] { ClearBtnClick(); });
    connect(PasswordEd, &QLineEdit::textChanged, this, [this] { EditChange(); });
    connect(ConfirmPassEd, &QLineEdit::textChanged, this, [this] { EditChange(); });

    setFixedSize(w, ScaleByDPI(NewPassClientHeight));
}

TNewPassDialog::~TNewPassDialog() {
    PasswordEd->clear();
    ConfirmPassEd->clear();
}

void TNewPassDialog::Prepare(const QString& Password, int Cipher, bool ShowNote) {
    LocalizeComponent(this);
    EncryptCB->clear();
    EncryptCB->addItems(GetLangStr(96).split(u'\r'));
    PasswordEd->setText(Password);
    ConfirmPassEd->setText(Password);
    int height = ScaleByDPI(NewPassClientHeight);
    if (Cipher < 0) {
        height = ScaleByDPI(NewPassNoCipherHeight);
        GroupBox1->setEnabled(false);
        EncryptCB->setCurrentIndex(-1);
    } else {
        GroupBox1->setEnabled(true);
        EncryptCB->setCurrentIndex(Cipher < EncryptCB->count() ? Cipher : -1);
    }
    Panel1->move(0, 0);
    GroupBox1->move(GroupBox1->x(), Panel1->height() + ScaleByDPI(8));
    if (ShowNote) {
        Label4->setVisible(true);
        const int grow = Label4->y() + Label4->height();
        Panel1->move(0, grow);
        GroupBox1->move(GroupBox1->x(), GroupBox1->y() + grow);
        height += grow;
    }
    setFixedSize(width(), height);
    PlaceBottomPanel();
    EditChange();
}

void TNewPassDialog::EditChange() {
    OKBtn->setEnabled(PasswordEd->text() == ConfirmPassEd->text());
    ClearBtn->setEnabled(!PasswordEd->text().isEmpty() || !ConfirmPassEd->text().isEmpty());
}

void TNewPassDialog::ClearBtnClick() {
    PasswordEd->clear();
    ConfirmPassEd->clear();
    PasswordEd->setFocus();
}

void TNewPassDialog::done(int Result) {
    // A closed dialog keeps no typed password, whatever ended it; the caller
    // reads the texts before it closes the dialog with OK.
    TParentModalForm::done(Result);
    if (Result != mrOk) {
        PasswordEd->clear();
        ConfirmPassEd->clear();
    }
}

void TNewPassDialog::resizeEvent(QResizeEvent* Event) {
    TParentModalForm::resizeEvent(Event);
    PlaceBottomPanel();
}

void TNewPassDialog::PlaceBottomPanel() {
    const int h = ScaleByDPI(41);
    BottomPanel->setGeometry(0, height() - h, width(), h);
    BottomPanel->raise();
}

bool ShowNewPasswordDialog(QString& Password, int& Cipher, bool ShowNote) {
    TNewPassDialog dialog(nullptr);
    dialog.Prepare(Password, Cipher, ShowNote);
    if (dialog.ShowParentModal() != mrOk) return false;
    QString typed = dialog.PasswordEd->text();
    Cipher = dialog.GroupBox1->isEnabled() ? dialog.EncryptCB->currentIndex() : -1;
    dialog.PasswordEd->clear();
    dialog.ConfirmPassEd->clear();
    Password = std::move(typed);
    return true;
}
