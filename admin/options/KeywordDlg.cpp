/*
 * Runs the modal editor for a list of keywords that belongs to the caller. FormShow copies the
 * keywords into editable rows, the buttons change only those rows, and OKBtnClick writes the
 * non-empty ones back. The list widget always keeps at least one row; no keywords is shown as a
 * single blank row in a disabled list. FormShow has to run before the dialog is used, because the
 * other methods count on that first row.
 */
#include "admin/options/KeywordDlg.h"

#include "ui/foundation/Localize.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QListWidget>
#include <QPushButton>

namespace {

// Items are not drop-enabled, so a dragged row lands between rows and never on top of another one.
// The hint's width of 0 leaves only the height fixed.
QListWidgetItem* NewKeywordRow(const QString& Text, int Height) {
    auto* item = new QListWidgetItem(Text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
    item->setSizeHint(QSize(0, Height));
    return item;
}

} // namespace

TKeywordDialog::TKeywordDialog(QWidget* Owner, QStringList& Keywords) : TParentModalForm(Owner), FKeywords(Keywords) {
    setObjectName(QStringLiteral("KeywordDialog"));
    SetTag(this, -6089);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    KeywordSG = new QListWidget(this);
    KeywordSG->setObjectName(QStringLiteral("KeywordSG"));
    KeywordSG->setEditTriggers(QAbstractItemView::AllEditTriggers);
    KeywordSG->setDragDropMode(QAbstractItemView::InternalMove);
    KeywordSG->setDefaultDropAction(Qt::MoveAction);
    KeywordSG->setSelectionMode(QAbstractItemView::SingleSelection);
    KeywordSG->setStyleSheet(QStringLiteral("QListWidget::item { background: palette(base); padding-left: 2px; }"));
    row->addWidget(KeywordSG, 1);
    auto* side = new QVBoxLayout;
    AddBtn = NewDialogButton(this, QStringLiteral("AddBtn"), -12);
    DeleteBtn = NewDialogButton(this, QStringLiteral("DeleteBtn"), -13);
    side->addWidget(AddBtn);
    side->addWidget(DeleteBtn);
    side->addStretch(1);
    row->addLayout(side);
    layout->addLayout(row, 1);
    AddOKCancelRow(this, layout, OKBtn, CancelBtn);
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        OKBtnClick();
        done(mrOk);
    });
    connect(KeywordSG, &QListWidget::itemClicked, this, [this] { UpdateDeleteBtn(); });
    connect(KeywordSG, &QListWidget::currentRowChanged, this, [this] { UpdateDeleteBtn(); });
    connect(KeywordSG, &QListWidget::itemChanged, this, [this] { UpdateDeleteBtn(); });
    resize(360, 300);
}

void TKeywordDialog::FormShow() {
    LocalizeComponent(this);
    const int height = QFontMetrics(KeywordSG->font()).boundingRect(QStringLiteral("0")).height() + 3;
    KeywordSG->clear();
    if (FKeywords.isEmpty()) {
        KeywordSG->addItem(NewKeywordRow(QString(), height));
    } else {
        for (const QString& keyword : FKeywords) KeywordSG->addItem(NewKeywordRow(keyword, height));
    }
    KeywordSG->setCurrentRow(0);
    KeywordSG->setEnabled(!FKeywords.isEmpty());
    UpdateDeleteBtn();
}

void TKeywordDialog::UpdateDeleteBtn() {
    const QListWidgetItem* current = KeywordSG->currentItem();
    // There may be no current row, as when OKBtnClick clears the current index, so the pointer is
    // tested first.
    DeleteBtn->setEnabled(current && !current->text().isEmpty());
}

void TKeywordDialog::SetRowText(int Row, const QString& Text) {
    if (QListWidgetItem* item = KeywordSG->item(Row)) item->setText(Text);
}

// Reads row 0 without a test, so at least one row must exist.
bool TKeywordDialog::ListEmpty() const { return KeywordSG->count() <= 1 && KeywordSG->item(0)->text().isEmpty(); }

void TKeywordDialog::AddBtnClick() {
    // A lone blank row is reused, so adding to an empty list leaves one row, not two.
    if (!ListEmpty()) {
        const int height = KeywordSG->item(0)->sizeHint().height();
        KeywordSG->addItem(NewKeywordRow(QString(), height));
    }
    const int last = KeywordSG->count() - 1;
    KeywordSG->setCurrentRow(last);
    SetRowText(last, QString());
    // Has to come before the focus and the editor: a disabled list takes no focus.
    KeywordSG->setEnabled(true);
    KeywordSG->setFocus();
    KeywordSG->editItem(KeywordSG->item(last));
    UpdateDeleteBtn();
}

void TKeywordDialog::DeleteBtnClick() {
    const int current = std::max(0, KeywordSG->currentRow());
    // The last row is blanked instead of removed, which keeps the one-row rule that ListEmpty and
    // AddBtnClick rely on.
    if (KeywordSG->count() <= 1) {
        SetRowText(0, QString());
    } else {
        delete KeywordSG->takeItem(current);
    }
    const bool filled = !ListEmpty();
    KeywordSG->setEnabled(filled);
    if (filled) KeywordSG->setFocus();
    UpdateDeleteBtn();
}

QStringList TKeywordDialog::RowTexts() const {
    QStringList texts;
    for (int i = 0; i < KeywordSG->count(); ++i) texts << KeywordSG->item(i)->text();
    return texts;
}

void TKeywordDialog::OKBtnClick() {
    // An open in-place editor hands its text to the row first: leaving the
    // current row commits it.
    KeywordSG->setCurrentIndex(QModelIndex());
    FKeywords.clear();
    // A disabled list stands for no keywords, so the caller's list stays empty. Otherwise blank
    // rows are skipped: "a", "", "b" gives "a", "b".
    if (!KeywordSG->isEnabled()) return;
    for (const QString& text : RowTexts())
        if (!text.isEmpty()) FKeywords << text;
}

bool ShowKeywordDialog(QWidget* Owner, QStringList& Keywords) {
    TKeywordDialog dialog(Owner, Keywords);
    dialog.FormShow();
    return dialog.ShowParentModal() == mrOk;
}
