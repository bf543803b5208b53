/*
 * Keeps a grid of radio buttons in step with a caption list. A button's place in the vector equals
 * its id in the button group, so buttons are added and removed at the back, and the checked id
 * serves as the item index. Changed captions or columns end in a fresh layout.
 */
#include "modules/editor/dialogs/RVOfficeRadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

#include <algorithm>

TRVOfficeRadioGroup::TRVOfficeRadioGroup(QWidget* Parent)
    : QGroupBox(Parent), FGroup(new QButtonGroup(this)), FLayout(new QGridLayout(this)) {
    FGroup->setExclusive(true);
    // idClicked follows a click, not setChecked, so SetItemIndex does not reach OnClick.
    connect(FGroup, &QButtonGroup::idClicked, this, [this](int) {
        if (OnClick) OnClick();
    });
}

void TRVOfficeRadioGroup::SetItems(const QStringList& Items) {
    const int Keep = ItemIndex();
    while (int(FButtons.size()) > Items.size()) {
        QRadioButton* B = FButtons.back();
        FButtons.pop_back();
        FGroup->removeButton(B);
        delete B;
    }
    while (int(FButtons.size()) < Items.size()) {
        auto* B = new QRadioButton(this);
        FGroup->addButton(B, int(FButtons.size()));
        FButtons.push_back(B);
    }
    for (int i = 0; i < Items.size(); ++i) FButtons[size_t(i)]->setText(Items[i]);
    Arrange();
    // A choice of 4 is lost when three items remain; -1 then clears the group.
    SetItemIndex(Keep < Count() ? Keep : -1);
}

QStringList TRVOfficeRadioGroup::Items() const {
    QStringList L;
    for (QRadioButton* B : FButtons) L << B->text();
    return L;
}

void TRVOfficeRadioGroup::SetItemImage(int Index, const QIcon& Image) {
    if (QRadioButton* B = Button(Index)) B->setIcon(Image);
}

void TRVOfficeRadioGroup::SetColumns(int Columns) {
    FColumns = std::max(1, Columns);
    Arrange();
}

void TRVOfficeRadioGroup::Arrange() {
    for (QRadioButton* B : FButtons) FLayout->removeWidget(B);
    // Rounds up and fills column by column: seven items in two columns give (7 + 1) / 2 = 4 rows,
    // and item 4 starts the second column.
    const int Rows = (Count() + FColumns - 1) / FColumns;
    for (int i = 0; i < Count(); ++i)
        FLayout->addWidget(FButtons[size_t(i)], Rows ? i % Rows : 0, Rows ? i / Rows : 0);
}

int TRVOfficeRadioGroup::ItemIndex() const { return FGroup->checkedId(); }

void TRVOfficeRadioGroup::SetItemIndex(int Index) {
    if (Index >= 0 && Index < Count()) {
        FButtons[size_t(Index)]->setChecked(true);
        return;
    }
    // An exclusive group never unchecks its last button by itself.
    FGroup->setExclusive(false);
    for (QRadioButton* B : FButtons) B->setChecked(false);
    FGroup->setExclusive(true);
}

QRadioButton* TRVOfficeRadioGroup::Button(int Index) const {
    return Index >= 0 && Index < Count() ? FButtons[size_t(Index)] : nullptr;
}
