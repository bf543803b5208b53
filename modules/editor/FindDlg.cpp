#include "modules/editor/FindDlg.h"

#include "core/settings/SettingsItems.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "ui/foundation/forms/DateTimeDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>

namespace {
// The date-time commands' identifiers in the user's shortcut settings.
constexpr int FindDlgInsDateTimeID = 199, FindDlgInsDateTimeDialogID = 198;
} // namespace

QString& TFindDialog::RememberedReplace() {
    static QString Text;
    return Text;
}

TFindDialog::TFindDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(GetLangStr(3241));
    auto* V = new QVBoxLayout(this);
    SearchTC = new QTabBar(this);
    SearchTC->addTab(GetLangStr(514));
    SearchTC->addTab(GetLangStr(515));
    V->addWidget(SearchTC);
    auto* G = new QGridLayout;
    Label1 = new QLabel(GetLangStr(501), this);
    FindCB = new QComboBox(this);
    FindCB->setEditable(true);
    FindCB->setInsertPolicy(QComboBox::NoInsert);
    Label2 = new QLabel(GetLangStr(504), this);
    ReplaceCB = new QComboBox(this);
    ReplaceCB->setEditable(true);
    ReplaceCB->setInsertPolicy(QComboBox::NoInsert);
    G->addWidget(Label1, 0, 0);
    G->addWidget(FindCB, 0, 1);
    G->addWidget(Label2, 1, 0);
    G->addWidget(ReplaceCB, 1, 1);
    V->addLayout(G);
    MatchWordCB = new QCheckBox(GetLangStr(522), this);
    MatchCaseCB = new QCheckBox(GetLangStr(523), this);
    V->addWidget(MatchWordCB);
    V->addWidget(MatchCaseCB);
    ScopeGB = new QGroupBox(GetLangStr(505), this);
    auto* SV = new QVBoxLayout(ScopeGB);
    AllRB = new QRadioButton(GetLangStr(502), ScopeGB);
    DisplayedRB = new QRadioButton(GetLangStr(1751), ScopeGB);
    SelectedRB = new QRadioButton(GetLangStr(1765), ScopeGB);
    SubNotesCB = new QCheckBox(GetLangStr(503), ScopeGB);
    SelLeafRB = new QRadioButton(GetLangStr(1775), ScopeGB);
    for (QWidget* W : std::initializer_list<QWidget*>{AllRB, DisplayedRB, SelectedRB, SubNotesCB, SelLeafRB})
        SV->addWidget(W);
    AllRB->setChecked(true);
    V->addWidget(ScopeGB);
    OptionsGB = new QGroupBox(GetLangStr(507), this);
    auto* OV = new QVBoxLayout(OptionsGB);
    for (int i = 0; i < 4; ++i) {
        OptionsRB[i] = new QRadioButton(GetLangStrItem(508, i), OptionsGB);
        OptionsRB[i]->setObjectName(QStringLiteral("Options%1RB").arg(i));
        OV->addWidget(OptionsRB[i]);
    }
    OptionsRB[0]->setChecked(true);
    V->addWidget(OptionsGB);
    auto* B = new QHBoxLayout;
    FindBtn = new QPushButton(GetLangStr(509), this);
    FindBtn->setDefault(true);
    FindPrevBtn = new QPushButton(GetLangStr(506), this);
    ReplaceBtn = new QPushButton(GetLangStr(510), this);
    ReplaceAllBtn = new QPushButton(GetLangStr(511), this);
    CancelBtn = new QPushButton(GetLangStr(11), this);
    for (QPushButton* P : {FindBtn, FindPrevBtn, ReplaceBtn, ReplaceAllBtn, CancelBtn}) B->addWidget(P);
    V->addLayout(B);
    InsDateTime = new QAction(this);
    InsDateTimeDialog = new QAction(this);
    addAction(InsDateTime);
    addAction(InsDateTimeDialog);
    for (QAction* A : {InsDateTime, InsDateTimeDialog}) {
        A->setShortcutContext(Qt::WindowShortcut);
        connect(A, &QAction::triggered, this, [this, A] { InsDateTimeExecute(A); });
    }

    connect(SearchTC, &QTabBar::currentChanged, this, [this] { SearchTCChange(); });
    connect(FindCB, &QComboBox::editTextChanged, this, [this] { FindCBChange(); });
    for (QPushButton* P : {FindBtn, FindPrevBtn, ReplaceBtn, ReplaceAllBtn})
        connect(P, &QPushButton::clicked, this, [this, P] { FindBtnClick(P); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    for (QAbstractButton* R : std::initializer_list<QAbstractButton*>{AllRB, DisplayedRB, SelectedRB, SelLeafRB,
                                                                      SubNotesCB, OptionsRB[0], OptionsRB[1],
                                                                      OptionsRB[2], OptionsRB[3]})
        connect(R, &QAbstractButton::toggled, this, [this] { OnChange(); });
    SearchTCChange();
    FindCBChange();
}

void TFindDialog::FormShow() {
    // The user's shortcuts for the two date-time commands.
    InsDateTime->setShortcut(ShortCutToKeySequence(GetShortCut(FindDlgInsDateTimeID, true)));
    InsDateTimeDialog->setShortcut(ShortCutToKeySequence(GetShortCut(FindDlgInsDateTimeDialogID, true)));
    SearchTCChange();
    for (int i = 0; i < 4; ++i) OptionsRB[i]->setText(GetLangStrItem(508, i));
    const bool Was = FModified;
    switch (Settings::Notes::FindScope.Get()) {
    case 1: DisplayedRB->setChecked(true); break;
    case 2: SelectedRB->setChecked(true); break;
    case 3: SelLeafRB->setChecked(true); break;
    default: break;
    }
    SubNotesCB->setChecked(Settings::Notes::FindSubNotes.Get());
    SearchTC->setTabText(0, GetLangStr(514));
    SearchTC->setTabText(1, GetLangStr(515));
    const int Opt = Settings::Notes::FindOptions.Get();
    if (Opt >= 1 && Opt <= 3) OptionsRB[Opt]->setChecked(true);
    FModified = Was;
    ReplaceCB->setEditText(RememberedReplace());
    FindCB->setFocus();
    if (FindCB->lineEdit()) FindCB->lineEdit()->deselect();
    FindCBChange();
}

void TFindDialog::SearchTCChange() {
    const bool Replace = SearchTC->currentIndex() == 1;
    Label2->setVisible(Replace);
    ReplaceCB->setVisible(Replace);
    ReplaceBtn->setVisible(Replace);
    ReplaceAllBtn->setVisible(Replace);
    FindPrevBtn->setVisible(!Replace);
}

void TFindDialog::FindCBChange() {
    const bool Any = !FindCB->currentText().isEmpty();
    for (QPushButton* P : {FindBtn, ReplaceBtn, ReplaceAllBtn, FindPrevBtn}) P->setEnabled(Any);
    OnChange();
}

void TFindDialog::OnChange() {
    FModified = true;
    const bool Leaf = SelLeafRB->isChecked();
    OptionsRB[0]->setEnabled(!Leaf);
    OptionsRB[2]->setEnabled(!Leaf);
    OptionsRB[3]->setEnabled(!Leaf);
    if (Leaf && !OptionsRB[1]->isChecked()) OptionsRB[1]->setChecked(true);
}

void TFindDialog::FindBtnClick(QPushButton* Sender) {
    // The text goes to the top of its history, once.
    auto History = [](QComboBox* Box) {
        const QString T = Box->currentText();
        if (T.isEmpty()) return;
        const QSignalBlocker Block(Box);
        const int I = Box->findText(T, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (I >= 0) Box->removeItem(I);
        Box->insertItem(0, T);
        Box->setCurrentIndex(0);
    };
    History(FindCB);
    History(ReplaceCB);
    FDown = Sender != FindPrevBtn;
    FFindMethod = Sender == ReplaceAllBtn ? fmReplaceAll : Sender == ReplaceBtn ? fmReplace : fmFind;
    if (FOnFind) FOnFind(this);
}

bool TFindDialog::FormKeyDown(int Key) {
    if (Key != Qt::Key_F3 || FindCB->currentText().isEmpty()) return false;
    FindBtnClick(FindBtn);
    return true;
}

void TFindDialog::FormHide() {
    Settings::Notes::FindScope.Set(DisplayedRB->isChecked() ? 1 : SelectedRB->isChecked() ? 2
                                   : SelLeafRB->isChecked() ? 3 : 0);
    Settings::Notes::FindSubNotes.Set(SubNotesCB->isChecked());
    int Opt = 0;
    for (int i = 1; i < 4; ++i)
        if (OptionsRB[i]->isChecked()) Opt = i;
    Settings::Notes::FindOptions.Set(Opt);
    RememberedReplace() = ReplaceCB->currentText();
    FOnFindStr.clear();
    if (FOnHidden) FOnHidden(this);
}

void TFindDialog::InsDateTimeExecute(QAction* Sender) {
    QComboBox* Target = FindCB->hasFocus() || (FindCB->lineEdit() && FindCB->lineEdit()->hasFocus()) ? FindCB
                      : ReplaceCB->hasFocus() || (ReplaceCB->lineEdit() && ReplaceCB->lineEdit()->hasFocus())
                          ? ReplaceCB
                          : nullptr;
    if (!Target || !Target->lineEdit()) return;
    QLineEdit* E = Target->lineEdit();
    const int Start = E->hasSelectedText() ? E->selectionStart() : E->cursorPosition();
    const int Length = E->hasSelectedText() ? int(E->selectedText().size()) : 0;
    const QString Text = GetDateTimeText(this, Sender == InsDateTimeDialog);
    E->setSelection(Start, Length);
    if (!Text.isEmpty()) E->insert(Text);
}

void TFindDialog::showEvent(QShowEvent* E) {
    TParentModalForm::showEvent(E);
    FormShow();
}

void TFindDialog::hideEvent(QHideEvent* E) {
    TParentModalForm::hideEvent(E);
    FormHide();
}

void TFindDialog::keyPressEvent(QKeyEvent* E) {
    if (FormKeyDown(E->key())) return;
    TParentModalForm::keyPressEvent(E);
}
