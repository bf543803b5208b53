/*
 * Keeps one reusable dialog in which the user picks a range from radio items supplied by the
 * caller, with optional access to columns and categories. The caller gets it from SelectDialog,
 * sets items and public fields, calls ShowModal and reads ItemIndex. The fields take effect in
 * FormShow, which showEvent runs at each show, so they must be set beforehand. CreateSelectDialog
 * replaces the instance when the main window becomes its parent.
 */
#include "ui/foundation/pickers/SelectDlg.h"

#include "ui/foundation/pickers/SelectCategories.h"

#include "core/db/schema/Database.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/pickers/SelFieldsDlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The QPointer turns null when the dialog is destroyed, by its parent for instance, so
// SelectDialog makes a new one and does not return a dangling pointer.
QPointer<TSelectDialog>& SelectDialogSlot() {
    static QPointer<TSelectDialog> dialog;
    return dialog;
}

} // namespace

TSelectDialog::TSelectDialog(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("SelectDialog"));
    // A tool window: no taskbar entry of its own.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetTag(this, -1750);
    ItemsRG = new QGroupBox(this);
    ItemsRG->setObjectName(QStringLiteral("ItemsRG"));
    SetTag(ItemsRG, -1778);
    FItems = new QButtonGroup(this);
    FItemsLayout = new QVBoxLayout(ItemsRG);
    FieldsBtn = NewDialogButton(this, QStringLiteral("FieldsBtn"), -1762);
    CategoriesBtn = NewDialogButton(this, QStringLiteral("CategoriesBtn"), -1794);
    OKBtn = NewDialogButton(this, QStringLiteral("OKBtn"), -10, true);
    CancelBtn = NewDialogButton(this, QStringLiteral("CancelBtn"), -11);
    connect(FieldsBtn, &QPushButton::clicked, this, [this] { FieldsBtnClick(); });
    connect(CategoriesBtn, &QPushButton::clicked, this, [this] { CategoriesBtnClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
    auto* side = new QVBoxLayout;
    side->addWidget(FieldsBtn);
    side->addWidget(CategoriesBtn);
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(ItemsRG, 1);
    top->addLayout(side);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
}

void TSelectDialog::SetItems(const QStringList& Items) {
    // The loop runs over a copy of the group's list, so buttons can be removed and deleted on the
    // way.
    for (QAbstractButton* button : FItems->buttons()) {
        FItems->removeButton(button);
        delete button;
    }
    int id = 0;
    for (const QString& text : Items) {
        auto* radio = new QRadioButton(text, ItemsRG);
        // Ids count from 0 in the order of Items, so ItemIndex is the position in the caller's
        // list: the second of three items gives 1.
        FItems->addButton(radio, id++);
        FItemsLayout->addWidget(radio);
    }
}

QStringList TSelectDialog::Items() const {
    QStringList items;
    for (QAbstractButton* button : FItems->buttons())
        items << button->text();
    return items;
}

// Gives -1 while no item is checked.
int TSelectDialog::ItemIndex() const {
    return FItems->checkedId();
}

void TSelectDialog::SetItemIndex(int Index) {
    if (QAbstractButton* button = FItems->button(Index)) button->setChecked(true);
}

void TSelectDialog::FormShow() {
    // The caller's caption and items stay; only the controls' own texts are
    // translated.
    const QString caption = windowTitle();
    // Taken before LocalizeComponent and put back by index, which works because the ids run from 0
    // in the same order as the buttons.
    const QStringList items = Items();
    LocalizeComponent(this);
    if (!caption.isEmpty()) setWindowTitle(caption);
    for (int i = 0; i < items.size(); ++i)
        FItems->button(i)->setText(items[i]);
    // Unless the caller sets SelectionIsSet, each show goes back to the first item and drops an
    // index set earlier.
    if (!SelectionIsSet) SetItemIndex(0);
    FieldsBtn->setVisible(Fields != nullptr);
    CategoriesBtn->setVisible(ShowCategories != nullptr);
    OKBtn->setFocus();
}

void TSelectDialog::showEvent(QShowEvent* Event) {
    FormShow();
    QDialog::showEvent(Event);
}

int TSelectDialog::ShowModal() {
    // Closing the window or pressing Escape ends exec with Qt's own rejected code; everything
    // except mrOk is reported as mrCancel.
    return exec() == mrOk ? mrOk : mrCancel;
}

void TSelectDialog::FieldsBtnClick() {
    if (Fields) SelectFields(this, *Fields, FShowInclNames);
}

void TSelectDialog::CategoriesBtnClick() {
    TDatabase* db = MainDatabase();
    // The filter needs both a list to write to and an open main database; without either the click
    // does nothing.
    if (!ShowCategories || !db) return;
    SelectCategories(*db, *ShowCategories);
}

TSelectDialog* SelectDialog() {
    QPointer<TSelectDialog>& dialog = SelectDialogSlot();
    if (!dialog) {
        dialog = new TSelectDialog(nullptr);
        // Without the main window as parent the application frees it.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, dialog, &QObject::deleteLater);
    }
    return dialog;
}

void CreateSelectDialog(QWidget* MainWindow) {
    QPointer<TSelectDialog>& dialog = SelectDialogSlot();
    // A repeated call with the same parent keeps the dialog and its state. Otherwise the old one
    // is deleted, which invalidates pointers obtained from SelectDialog before, so callers should
    // fetch it anew and not store it.
    if (dialog && dialog->parentWidget() == MainWindow) return;
    delete dialog.data();
    dialog = new TSelectDialog(MainWindow);
    dialog->setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

