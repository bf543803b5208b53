/*
 * Lets the user pick an existing container from a list or name a new one, and yields its id.
 * FormShow loads FList and shows its names row by row, OKBtnClick turns the name or the row into
 * FidChosen, and FormHide empties FList again. SelectNoteTree runs these steps in that order for
 * note trees, which TSelTreeDialog supplies as the list kind.
 */
#include "ui/foundation/pickers/SelTreeDlg.h"

#include "core/items/TreeInfo.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/widgets/Edits.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TSelTreeInfoDialog::TSelTreeInfoDialog(TDB& DB, std::unique_ptr<TTreeInfoList> List, const char* ListName,
                                       int Caption, int Explanation, QWidget* Owner)
    : TParentModalForm(Owner), FDB(&DB), FList(std::move(List)) {
    // Caption and Explanation are passed as positive numbers and negated for the tags: 3010
    // becomes -3010.
    SetTag(this, -Caption);
    auto* layout = new QVBoxLayout(this);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    SetTag(Label2, -Explanation);
    Label2->setWordWrap(true);
    layout->addWidget(Label2);
    ContainersLB = new QListWidget(this);
    ContainersLB->setObjectName(QLatin1String(ListName));
    layout->addWidget(ContainersLB);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    SetTag(Label1, -3012);
    layout->addWidget(Label1);
    NameEd = new TEdit(this);
    NameEd->setObjectName(QStringLiteral("NameEd"));
    // The stored name takes 100 characters.
    NameEd->setMaxLength(100);
    Label1->setBuddy(NameEd);
    layout->addWidget(NameEd);
    AddOKCancelRow(this, layout, OKBtn, CancelBtn);
    connect(ContainersLB, &QListWidget::currentRowChanged, this, [this] { UpdateOK(); });
    connect(NameEd, &QLineEdit::textChanged, this, [this] { UpdateOK(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        // Runs before the modal result is set, so a new container is stored and FidChosen is
        // filled by the time the modal call returns.
        OKBtnClick();
        SetModalResult(mrOk);
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

TSelTreeInfoDialog::~TSelTreeInfoDialog() = default;

void TSelTreeInfoDialog::FormShow() {
    LocalizeComponent(this);
    FList->Load();
    ContainersLB->clear();
    // Row i must stay entry i of FList, because OKBtnClick uses the row as an index; sorting the
    // widget would return the wrong id.
    for (qsizetype i = 0; i < FList->Count(); ++i) ContainersLB->addItem(FList->Get(i)->GetName());
    ContainersLB->setCurrentRow(FList->Count() > 0 ? 0 : -1);
    UpdateOK();
}

void TSelTreeInfoDialog::UpdateOK() {
    // Blanks alone do not count as a name, matching the trim in OKBtnClick. With an empty list the
    // row is -1, so OK waits for a typed name.
    OKBtn->setEnabled(!NameEd->text().trimmed().isEmpty() || ContainersLB->currentRow() >= 0);
}

void TSelTreeInfoDialog::OKBtnClick() {
    const QString name = NameEd->text().trimmed();
    // A typed name wins over the chosen row, which FormShow has preselected whenever the list has
    // entries.
    if (!name.isEmpty()) {
        TTreeInfo* container = FList->AddNew();
        container->SetName(name);
        container->Store(false);
        FidChosen = qint32(container->idItem());
        return;
    }
    const int row = ContainersLB->currentRow();
    FidChosen = row >= 0 && row < FList->Count() ? qint32(FList->Get(row)->idItem()) : 0;
}

void TSelTreeInfoDialog::FormHide() { FList->Clear(); }

TSelTreeDialog::TSelTreeDialog(TDB& DB, QWidget* Owner)
    : TSelTreeInfoDialog(DB, std::make_unique<TNoteTreeInfoList>(DB), "TreesLB", 3010, 3001, Owner) {
    setObjectName(QStringLiteral("SelTreeDialog"));
}

bool SelectNoteTree(TDB& DB, qint32& TreeId) {
    TSelTreeDialog dialog(DB);
    dialog.FormShow();
    const bool ok = dialog.ShowParentModal() == mrOk;
    dialog.FormHide();
    // FidChosen is a plain number, so it outlives the clearing of the list in FormHide.
    TreeId = ok ? dialog.FidTree() : 0;
    return ok;
}
