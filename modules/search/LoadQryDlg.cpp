/*
 * Lets the user pick a saved search query from a drop-down list, or delete queries there, and
 * hands back the id of the chosen one. ShowLoadQueryDialog runs the dialog modally and turns every
 * outcome but OK into -1. The constructor builds the widgets and then calls FormCreate, which
 * needs an open main database and fills the combo box from FTempList with the template id as item
 * data. A deletion therefore has to change both the list and the combo box.
 */
#include "modules/search/LoadQryDlg.h"

#include "core/db/schema/Database.h"
#include "core/items/Template.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/MainServices.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// The list's entries are drawn at one fixed height.
class TFixedHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize S = QStyledItemDelegate::sizeHint(Option, Index);
        S.setHeight(ScaleByDPI(16));
        return S;
    }
};

} // namespace

TLoadQueryDialog::TLoadQueryDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("LoadQueryDialog"));
    auto* L = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    NameCB = new QComboBox(this);
    NameCB->setObjectName(QStringLiteral("NameCB"));
    NameCB->setItemDelegate(new TFixedHeightDelegate(NameCB));
    NameCB->setMinimumWidth(ScaleByDPI(260));
    Label1->setBuddy(NameCB);
    L->addWidget(Label1);
    L->addWidget(NameCB);
    auto* Buttons = new QHBoxLayout;
    L->addLayout(Buttons);
    DeleteBtn = new QPushButton(this);
    DeleteBtn->setObjectName(QStringLiteral("DeleteBtn"));
    OKBtn = new QPushButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    Buttons->addWidget(DeleteBtn);
    Buttons->addStretch();
    Buttons->addWidget(OKBtn);
    Buttons->addWidget(CancelBtn);
    connect(OKBtn, &QPushButton::clicked, this, [this] { accept(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    // Connected before FormCreate fills the box, so the slot already runs during the filling; the
    // buttons it switches must exist by then.
    connect(NameCB, &QComboBox::currentIndexChanged, this, [this] { UpdateButtons(); });
    FormCreate();
}

TLoadQueryDialog::~TLoadQueryDialog() {
    FormDestroy();
}

void TLoadQueryDialog::FormCreate() {
    setWindowTitle(GetLangStr(8555));
    Label1->setText(GetLangStr(8556));
    OKBtn->setText(GetLangStr(10));
    CancelBtn->setText(GetLangStr(11));
    DeleteBtn->setText(GetLangStr(13));
    TDatabase* DB = MainDatabase();
    // Thrown out of the constructor, so this class's destructor does not run; the base destructor
    // frees the child widgets.
    if (!DB) throw std::runtime_error("no database is open");
    FTempList = std::make_unique<TTemplateList>(*DB);
    FTempList->Load(ttSearch);
    for (qsizetype i = 0; i < FTempList->Count(); ++i)
        NameCB->addItem(FTempList->Get(i)->Name(), FTempList->Get(i)->idTemplate());
    NameCB->setCurrentIndex(NameCB->count() > 0 ? 0 : -1);
    // With no saved queries the index stays at -1 and no change signal comes, so this call is what
    // disables OK and Delete.
    UpdateButtons();
}

void TLoadQueryDialog::FormDestroy() {
    FTempList.reset();
}

qint32 TLoadQueryDialog::SelectedID() const {
    // Without a current entry the data would convert to 0, which could pass for an id, hence the
    // explicit -1.
    return NameCB->currentIndex() < 0 ? -1 : NameCB->currentData().toInt();
}

void TLoadQueryDialog::UpdateButtons() {
    const bool Chosen = NameCB->currentIndex() >= 0;
    OKBtn->setEnabled(Chosen);
    DeleteBtn->setEnabled(Chosen);
}

void TLoadQueryDialog::DeleteBtnClick() {
    const int At = NameCB->currentIndex();
    if (At < 0) return;
    if (ShowMessageBoxOwned(this, GetLangStr(8557), GetLangStr(82), MB_ICONQUESTION | MB_YESNO) == IDNO)
        return;
    // The id is read from the entry, so this has to come before the entry is removed.
    FTempList->DeleteTemplate(NameCB->itemData(At).toInt(), false);
    NameCB->removeItem(At);
    // Moves to the entry that took the deleted one's place, or to the new last one: deleting index
    // 2 of three gives min(2, 1) = 1, deleting the sole entry gives min(0, -1) = -1.
    NameCB->setCurrentIndex(std::min(At, NameCB->count() - 1));
    UpdateButtons();
    // Nothing is left to load, so the dialog closes as if cancelled and the caller gets -1.
    if (NameCB->count() == 0) reject();
}

qint32 ShowLoadQueryDialog(QWidget* Owner) {
    TLoadQueryDialog Dialog(Owner);
    if (Dialog.ShowParentModal() != mrOk) return -1;
    return Dialog.SelectedID();
}
