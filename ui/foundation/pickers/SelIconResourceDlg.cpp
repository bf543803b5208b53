/*
 * Offers the pictures of IconList as a grid and lets the user choose one. IconList is filled
 * between construction and showing; showEvent then runs FormShow, which rebuilds the grid from it,
 * and SelectedIndex turns the selected cell back into a position in IconList.
 */
#include "ui/foundation/pickers/SelIconResourceDlg.h"

#include "core/utils/DesktopServices.h"
#include "ui/foundation/ImageList.h"

#include <QListWidget>
#include <QPushButton>

TSelIconResourceDialog::TSelIconResourceDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("SelIconResourceDialog"));
    SetTag(this, -2510);
    resize(ScaleByDPI(300), ScaleByDPI(240));
    IconList = new TImageList(this, QStringLiteral("IconList"), 16, 16);
    IconsLV = new QListWidget(this);
    IconsLV->setObjectName(QStringLiteral("IconsLV"));
    IconsLV->setViewMode(QListView::IconMode);
    IconsLV->setMovement(QListView::Static);
    IconsLV->setResizeMode(QListView::Adjust);
    IconsLV->setIconSize(QSize(16, 16));
    IconsLV->setGeometry(ScaleByDPI(8), ScaleByDPI(8), ScaleByDPI(284), ScaleByDPI(190));
    OKBtn = NewDialogButton(this, QStringLiteral("OKBtn"), -10, true);
    OKBtn->setGeometry(ScaleByDPI(110), ScaleByDPI(206), ScaleByDPI(88), ScaleByDPI(26));
    CancelBtn = NewDialogButton(this, QStringLiteral("CancelBtn"), -11);
    CancelBtn->setGeometry(ScaleByDPI(204), ScaleByDPI(206), ScaleByDPI(88), ScaleByDPI(26));
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
    // OK follows the selection: it is enabled while SelectedIndex is 0 or more and disabled when
    // the selection is emptied.
    connect(IconsLV, &QListWidget::itemSelectionChanged, this, [this] { OKBtn->setEnabled(SelectedIndex() >= 0); });
    connect(IconsLV, &QListWidget::itemDoubleClicked, this, [this] { done(mrOk); });
}

void TSelIconResourceDialog::showEvent(QShowEvent* Event) {
    TParentModalForm::showEvent(Event);
    FormShow();
}

void TSelIconResourceDialog::FormShow() {
    LocalizeComponent(this);
    const int spacing = ScaleByDPI(32);
    IconsLV->setGridSize(QSize(spacing, spacing));
    // FormShow can run more than once, directly and from showEvent; without clearing, the pictures
    // would be listed twice.
    IconsLV->clear();
    for (int i = 0; i < IconList->Count(); ++i) {
        auto* item = new QListWidgetItem(IconList->Icon(i), QString(), IconsLV);
        // The position in IconList travels with the item; SelectedIndex reads it back from this
        // same role.
        item->setData(Qt::UserRole + 1, i);
    }
    // Set by hand because filling an empty list changes no selection and so sends no signal.
    OKBtn->setEnabled(SelectedIndex() >= 0);
}

int TSelIconResourceDialog::SelectedIndex() const {
    const QList<QListWidgetItem*> selected = IconsLV->selectedItems();
    return selected.isEmpty() ? -1 : selected.first()->data(Qt::UserRole + 1).toInt();
}
