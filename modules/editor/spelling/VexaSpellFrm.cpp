/*
 * Puts a misspelt word and its suggestions before the user and turns the answer into a modal
 * result. SetWord and SetSuggestions fill the controls before ShowModal; showing then selects the
 * first suggestion, whose text is copied into the edit line that NewWord reads afterwards.
 * Buttons, a double click and the keys caught by the event filter end the dialog through done().
 * Hiding stores the position in the layout settings and the next showing reads it back.
 */
#include "modules/editor/spelling/VexaSpellFrm.h"

#include "modules/editor/spelling/VexaHunSpell.h"

#include "core/settings/SettingsLayout.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/WindowUtils.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

namespace {

// With mrNone the click stays unconnected, so the button leaves the dialog open until its creator
// wires it, as happens for btnDicts. Auto-default is off because Qt would otherwise let a focused
// button act as the default, and Enter would no longer mean btnIgnore.
QPushButton* SpellFrmButton(QWidget* Parent, const char* Name, int Tag, int Result, TVexaSpellFrm* Form) {
    auto* B = new QPushButton(Parent);
    B->setObjectName(QLatin1String(Name));
    SetTag(B, Tag);
    B->setAutoDefault(false);
    if (Result != mrNone) QObject::connect(B, &QPushButton::clicked, Form, [Form, Result] { Form->done(Result); });
    return B;
}

} // namespace

TVexaSpellFrm::TVexaSpellFrm(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("VexaSpellFrm"));
    SetTag(this, -720);
    QFont F(QStringLiteral("Tahoma"));
    F.setPixelSize(11);
    setFont(F);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(false);
    lblTxt = new QLabel(this);
    SetTag(lblTxt, -727);
    txtWrongWord = new QLineEdit(this);
    txtWrongWord->setObjectName(QStringLiteral("txtWrongWord"));
    txtWrongWord->setReadOnly(true);
    txtWrongWord->setFocusPolicy(Qt::ClickFocus);
    txtWrongWord->setBackgroundRole(QPalette::Button);
    QPalette P = txtWrongWord->palette();
    P.setColor(QPalette::Base, P.color(QPalette::Button));
    txtWrongWord->setPalette(P);
    lblCmb = new QLabel(this);
    SetTag(lblCmb, -728);
    cmbEdit = new QLineEdit(this);
    cmbEdit->setObjectName(QStringLiteral("cmb"));
    cmbList = new QListWidget(this);
    cmbList->setObjectName(QStringLiteral("cmbList"));
    // The list takes no focus, so typing stays in cmbEdit; eventFilter moves the row from there.
    cmbList->setFocusPolicy(Qt::NoFocus);
    btnIgnore = SpellFrmButton(this, "btnIgnore", -721, mrNo, this);
    btnIgnore->setDefault(true);
    btnIgnoreAll = SpellFrmButton(this, "btnIgnoreAll", -722, mrNoToAll, this);
    btnChange = SpellFrmButton(this, "btnChange", -723, mrYes, this);
    btnChangeAll = SpellFrmButton(this, "btnChangeAll", -724, mrYesToAll, this);
    btnAdd = SpellFrmButton(this, "btnAdd", -12, mrOk, this);
    btnCancel = SpellFrmButton(this, "btnCancel", -11, mrCancel, this);
    btnDicts = SpellFrmButton(this, "btnDicts", -731, mrNone, this);
    btnDicts->setEnabled(HasOptionsDialog());
    connect(btnDicts, &QPushButton::clicked, this, [this] { DictsClick(); });
    // A new current row overwrites whatever was typed in cmbEdit.
    connect(cmbList, &QListWidget::currentTextChanged, this, [this](const QString& T) { cmbEdit->setText(T); });
    connect(cmbList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* I) {
        if (I) done(mrYes);
    });
    cmbEdit->installEventFilter(this);
    // Tab order: the edit line, then the buttons top to bottom, then dictionaries.
    QWidget::setTabOrder(cmbEdit, btnIgnore);
    QWidget::setTabOrder(btnIgnore, btnIgnoreAll);
    QWidget::setTabOrder(btnIgnoreAll, btnChange);
    QWidget::setTabOrder(btnChange, btnChangeAll);
    QWidget::setTabOrder(btnChangeAll, btnAdd);
    QWidget::setTabOrder(btnAdd, btnCancel);
    QWidget::setTabOrder(btnCancel, btnDicts);
    resize(385, 268);
    // Qt holds back the resize event of a hidden widget until it is shown, so the first layout is
    // done by hand.
    LayOut();
}

void TVexaSpellFrm::LayOut() {
    // Right-hand buttons anchored top right, cancel and dictionaries to the bottom.
    const int W = width(), H = height();
    // Right is the growth over the design width: 0 at 385, 100 at 485, which moves btnIgnore from
    // x 276 to 376.
    const int Right = W - 385;
    lblTxt->setGeometry(8, 8, 259, 16);
    txtWrongWord->setGeometry(8, 24, 259, 21);
    lblCmb->setGeometry(8, 56, 259, 16);
    cmbEdit->setGeometry(8, 72, 259, 21);
    cmbList->setGeometry(8, 93, 259, 161 - 21);
    btnIgnore->setGeometry(276 + Right, 16, 100, 26);
    btnIgnoreAll->setGeometry(276 + Right, 48, 100, 26);
    btnChange->setGeometry(276 + Right, 88, 100, 26);
    btnChangeAll->setGeometry(276 + Right, 120, 100, 26);
    btnAdd->setGeometry(275 + Right, 152, 100, 26);
    btnCancel->setGeometry(W - 109, H - 34, 100, 26);
    btnDicts->setGeometry(8, H - 34, 100, 26);
}

void TVexaSpellFrm::resizeEvent(QResizeEvent* E) {
    TParentModalForm::resizeEvent(E);
    LayOut();
}

void TVexaSpellFrm::SetWord(const QString& Word) { txtWrongWord->setText(Word); }

void TVexaSpellFrm::SetSuggestions(const QStringList& Suggestions) {
    // Refilling leaves no row chosen and the edit line empty; showEvent picks the first row later.
    // Without suggestions NewWord stays empty until the user types.
    cmbList->clear();
    cmbList->addItems(Suggestions);
    cmbEdit->clear();
}

QString TVexaSpellFrm::NewWord() const { return cmbEdit->text(); }

int TVexaSpellFrm::ShowModal() {
    // The dialog can be shown repeatedly, so the previous answer is wiped first.
    SetModalResult(mrNone);
    return ShowParentModal(true);
}

void TVexaSpellFrm::PlaceOnShow() {
    const int Left = Settings::Layout::SpellFormLeft, Top = Settings::Layout::SpellFormTop;
    // A stored pair of 0, 0 counts as no position and leads to the centring below.
    if (Left != 0 || Top != 0) {
        move(FitRectToScreen(QRect(QPoint(Left, Top), size())).topLeft());
        return;
    }
    QRect Around;
    if (auto* Main = qobject_cast<QWidget*>(MainForm()); Main && Main->isVisible()) Around = Main->frameGeometry();
    else if (QScreen* S = QGuiApplication::primaryScreen()) Around = S->availableGeometry();
    // For a main window at (100, 100) of 800 by 600 the centre is (499, 399); less (192, 134),
    // half of 385 by 268, the dialog lands at (307, 265).
    if (!Around.isEmpty()) move(Around.center() - QPoint(width() / 2, height() / 2));
}

void TVexaSpellFrm::showEvent(QShowEvent* E) {
    LocalizeComponent(this);
    // Making row 0 current fires currentTextChanged, which is how the first suggestion reaches the
    // edit line.
    if (cmbList->count() > 0) cmbList->setCurrentRow(0);
    PlaceOnShow();
    TParentModalForm::showEvent(E);
    cmbEdit->setFocus();
}

void TVexaSpellFrm::hideEvent(QHideEvent* E) {
    // x() and y() include the window frame, as move() in PlaceOnShow expects, so reopening does
    // not shift the dialog by its title bar.
    Settings::Layout::SpellFormLeft = x();
    Settings::Layout::SpellFormTop = y();
    TParentModalForm::hideEvent(E);
}

bool TVexaSpellFrm::eventFilter(QObject* Watched, QEvent* E) {
    if (Watched == cmbEdit && E->type() == QEvent::KeyPress) {
        auto* K = static_cast<QKeyEvent*>(E);
        // The list is always open under the edit line: arrows move in it.
        if (K->key() == Qt::Key_Down || K->key() == Qt::Key_Up) {
            // A step past either end is dropped but the key is still consumed: with three
            // suggestions, Down on row 2 gives 3 and the row stays.
            const int Row = cmbList->currentRow() + (K->key() == Qt::Key_Down ? 1 : -1);
            if (Row >= 0 && Row < cmbList->count()) cmbList->setCurrentRow(Row);
            return true;
        }
        if (K->key() == Qt::Key_Escape) {
            done(mrCancel);
            return true;
        }
        if (K->key() == Qt::Key_Return || K->key() == Qt::Key_Enter) {
            // Enter answers like btnIgnore even after the text was edited; replacing the word
            // takes a change button or a double click.
            done(mrNo);
            return true;
        }
    }
    return TParentModalForm::eventFilter(Watched, E);
}

void TVexaSpellFrm::DictsClick() {
    if (!HasOptionsDialog()) return;
    // The counter is read before and after the options dialog, so closing that dialog without a
    // change leaves this one open on the same word.
    const quint64 Before = SpellChangeCount();
    ShowOptionsDialog(QStringLiteral("SpellingTS"));
    // The dictionaries changed meanwhile: the check starts again with them.
    if (SpellChangeCount() != Before && isVisible()) done(mrRetry);
}
