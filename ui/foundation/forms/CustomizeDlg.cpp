#include "ui/foundation/forms/CustomizeDlg.h"

#include "core/items/View.h"
#include "core/utils/DesktopServices.h"
#include "ui/foundation/Localize.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>

namespace {

constexpr int CustomizeDlgCaptionText = 350;
constexpr int CustomizeDlgHiddenText = 352;
constexpr int CustomizeDlgShownText = 353;
constexpr int CustomizeDlgResetText = 57;
// Containers without stored columns: loading them gives the defaults.
constexpr qint64 CustomizeDlgDefaultContainer = -9999;
constexpr qint64 CustomizeDlgDefaultLinksContainer = -9998;
constexpr int CustomizeDlgIDRole = Qt::UserRole + 1;

void CustomizeDlgAddRow(QListWidget* List, const QString& Name, qint32 ID) {
    auto* row = new QListWidgetItem(Name, List);
    row->setData(CustomizeDlgIDRole, ID);
}

std::vector<int> CustomizeDlgSelectedRows(const QListWidget* List) {
    std::vector<int> rows;
    for (int i = 0; i < List->count(); ++i)
        if (List->item(i)->isSelected()) rows.push_back(i);
    return rows;
}

} // namespace

TCustomizeDialog::TCustomizeDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("CustomizeDialog"));
    SetTag(this, -CustomizeDlgCaptionText);
    setFixedSize(ScaleByDPI(378), ScaleByDPI(347));
    Label1 = new QLabel(this);
    SetTag(Label1, -CustomizeDlgHiddenText);
    Label1->setGeometry(ScaleByDPI(8), ScaleByDPI(8), ScaleByDPI(150), ScaleByDPI(16));
    DisabledFieldsLB = new QListWidget(this);
    DisabledFieldsLB->setObjectName(QStringLiteral("DisabledFieldsLB"));
    DisabledFieldsLB->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DisabledFieldsLB->setGeometry(ScaleByDPI(8), ScaleByDPI(26), ScaleByDPI(150), ScaleByDPI(274));
    Label2 = new QLabel(this);
    SetTag(Label2, -CustomizeDlgShownText);
    Label2->setGeometry(ScaleByDPI(204), ScaleByDPI(8), ScaleByDPI(150), ScaleByDPI(16));
    EnabledFieldsLB = new QListWidget(this);
    EnabledFieldsLB->setObjectName(QStringLiteral("EnabledFieldsLB"));
    EnabledFieldsLB->setSelectionMode(QAbstractItemView::ExtendedSelection);
    EnabledFieldsLB->setGeometry(ScaleByDPI(204), ScaleByDPI(26), ScaleByDPI(150), ScaleByDPI(242));
    const auto button = [this](const char* Name, const QString& Text, int Left, int Top, int Width) {
        auto* result = new QPushButton(Text, this);
        result->setObjectName(QLatin1String(Name));
        result->setGeometry(ScaleByDPI(Left), ScaleByDPI(Top), ScaleByDPI(Width), ScaleByDPI(26));
        return result;
    };
    IncludeBtn = button("IncludeBtn", QStringLiteral(">"), 166, 60, 30);
    IncAllBtn = button("IncAllBtn", QStringLiteral(">>"), 166, 92, 30);
    ExcludeBtn = button("ExcludeBtn", QStringLiteral("<"), 166, 140, 30);
    ExAllBtn = button("ExAllBtn", QStringLiteral("<<"), 166, 172, 30);
    UpBtn = button("UpBtn", QString(QChar(0x02C4)), 204, 274, 30);
    DownBtn = button("DownBtn", QString(QChar(0x02C5)), 238, 274, 30);
    ResetToDefBtn = button("ResetToDefBtn", QString(), 8, 313, 150);
    SetTag(ResetToDefBtn, -CustomizeDlgResetText);
    OKBtn = button("OKBtn", QString(), 204, 313, 80);
    SetTag(OKBtn, -10);
    OKBtn->setDefault(true);
    CancelBtn = button("CancelBtn", QString(), 290, 313, 80);
    SetTag(CancelBtn, -11);

    connect(IncludeBtn, &QPushButton::clicked, this, [this] { IncludeBtnClick(); });
    connect(IncAllBtn, &QPushButton::clicked, this, [this] { IncAllBtnClick(); });
    connect(ExcludeBtn, &QPushButton::clicked, this, [this] { ExcludeBtnClick(); });
    connect(ExAllBtn, &QPushButton::clicked, this, [this] { ExAllBtnClick(); });
    connect(UpBtn, &QPushButton::clicked, this, [this] { UpBtnClick(); });
    connect(DownBtn, &QPushButton::clicked, this, [this] { DownBtnClick(); });
    connect(ResetToDefBtn, &QPushButton::clicked, this, [this] { ResetToDefBtnClick(); });
    connect(EnabledFieldsLB, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
    LocalizeComponent(this);
}

TCustomizeDialog::~TCustomizeDialog() = default;

void TCustomizeDialog::SetFields(TFieldList* Fields, TView* View, bool ForLinks) {
    FFields = Fields;
    FView = View;
    FForLinks = ForLinks;
}

void TCustomizeDialog::FillFromFields(const TFieldList& Fields) {
    const QSignalBlocker shownBlocker(EnabledFieldsLB);
    DisabledFieldsLB->clear();
    EnabledFieldsLB->clear();
    for (qsizetype i = 0; i < Fields.Count(); ++i) {
        const TField* field = Fields.Get(i);
        CustomizeDlgAddRow(field->Visible() ? EnabledFieldsLB : DisabledFieldsLB, field->Name(), field->idField());
    }
    UpdateButtons();
}

std::vector<qint32> TCustomizeDialog::RowIDs(const QListWidget* List) {
    std::vector<qint32> ids;
    for (int i = 0; i < List->count(); ++i)
        ids.push_back(List->item(i)->data(CustomizeDlgIDRole).toInt());
    return ids;
}

void TCustomizeDialog::UpdateButtons() {
    IncludeBtn->setEnabled(DisabledFieldsLB->count() > 0);
    IncAllBtn->setEnabled(DisabledFieldsLB->count() > 0);
    ExcludeBtn->setEnabled(EnabledFieldsLB->count() > 0);
    ExAllBtn->setEnabled(EnabledFieldsLB->count() > 0);
    const std::vector<int> selected = CustomizeDlgSelectedRows(EnabledFieldsLB);
    const int last = EnabledFieldsLB->count() - 1;
    UpBtn->setEnabled(!selected.empty() && (selected.size() > 1 || selected.front() != 0));
    DownBtn->setEnabled(!selected.empty() && (selected.size() > 1 || selected.front() != last));
    OKBtn->setEnabled(EnabledFieldsLB->count() > 0);
}

void TCustomizeDialog::MoveRows(QListWidget* Source, QListWidget* Target, bool All) {
    {
        const QSignalBlocker sourceBlocker(Source);
        const QSignalBlocker targetBlocker(Target);
        std::vector<int> rows;
        if (All) {
            for (int i = 0; i < Source->count(); ++i)
                rows.push_back(i);
        } else {
            rows = CustomizeDlgSelectedRows(Source);
        }
        if (rows.empty()) return;
        const int firstNew = Target->count();
        const int firstSelected = rows.front();
        // Taken from the end, so the earlier rows keep their positions.
        std::vector<QListWidgetItem*> moved;
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            moved.push_back(Source->takeItem(*it));
        std::reverse(moved.begin(), moved.end());
        Target->clearSelection();
        for (QListWidgetItem* row : moved) {
            row->setSelected(false);
            Target->addItem(row);
        }
        Target->setCurrentRow(firstNew, QItemSelectionModel::ClearAndSelect);
        Source->clearSelection();
        if (!All && Source->count() > 0) {
            Source->setCurrentRow(qMin(firstSelected, Source->count() - 1), QItemSelectionModel::ClearAndSelect);
            Source->setFocus();
        }
    }
    UpdateButtons();
}

void TCustomizeDialog::IncludeBtnClick() {
    MoveRows(DisabledFieldsLB, EnabledFieldsLB, false);
}

void TCustomizeDialog::IncAllBtnClick() {
    MoveRows(DisabledFieldsLB, EnabledFieldsLB, true);
}

void TCustomizeDialog::ExcludeBtnClick() {
    MoveRows(EnabledFieldsLB, DisabledFieldsLB, false);
}

void TCustomizeDialog::ExAllBtnClick() {
    MoveRows(EnabledFieldsLB, DisabledFieldsLB, true);
}

void TCustomizeDialog::SwapShownRows(int A, int B) {
    // A is the selected row that moves past B.
    QListWidgetItem* rowA = EnabledFieldsLB->item(A);
    QListWidgetItem* rowB = EnabledFieldsLB->item(B);
    const bool selectedA = rowA->isSelected();
    const bool selectedB = rowB->isSelected();
    if (FFields) {
        const qsizetype from = FFields->IndexOfField(rowA->data(CustomizeDlgIDRole).toInt());
        const qsizetype to = FFields->IndexOfField(rowB->data(CustomizeDlgIDRole).toInt());
        if (from >= 0 && to >= 0) FFields->Move(from, to);
    }
    const int low = qMin(A, B);
    const int high = qMax(A, B);
    QListWidgetItem* upper = EnabledFieldsLB->takeItem(high);
    QListWidgetItem* lower = EnabledFieldsLB->takeItem(low);
    EnabledFieldsLB->insertItem(low, upper);
    EnabledFieldsLB->insertItem(high, lower);
    rowA->setSelected(selectedA);
    rowB->setSelected(selectedB);
}

void TCustomizeDialog::UpBtnClick() {
    const int focused = EnabledFieldsLB->currentRow();
    {
        const QSignalBlocker blocker(EnabledFieldsLB);
        for (int i = 1; i < EnabledFieldsLB->count(); ++i)
            if (EnabledFieldsLB->item(i)->isSelected()) SwapShownRows(i, i - 1);
        if (focused > 0) EnabledFieldsLB->setCurrentRow(focused - 1, QItemSelectionModel::Select);
    }
    EnabledFieldsLB->setFocus();
    UpdateButtons();
}

void TCustomizeDialog::DownBtnClick() {
    const int focused = EnabledFieldsLB->currentRow();
    {
        const QSignalBlocker blocker(EnabledFieldsLB);
        for (int i = EnabledFieldsLB->count() - 2; i >= 0; --i)
            if (EnabledFieldsLB->item(i)->isSelected()) SwapShownRows(i, i + 1);
        if (focused >= 0 && focused + 1 < EnabledFieldsLB->count())
            EnabledFieldsLB->setCurrentRow(focused + 1, QItemSelectionModel::Select);
    }
    EnabledFieldsLB->setFocus();
    UpdateButtons();
}

void TCustomizeDialog::ResetToDefBtnClick() {
    if (!FView) {
        if (OnReset) OnReset();
        return;
    }
    if (!FTView) {
        FTView = FView->NewDefaultView();
        if (!FTView) return;
        FTView->Load(FForLinks ? CustomizeDlgDefaultLinksContainer : CustomizeDlgDefaultContainer);
    }
    FillFromFields(FTView->Fields());
}

void TCustomizeDialog::ApplyToFields() {
    if (!FFields) return;
    const std::vector<qint32> shown = RowIDs(EnabledFieldsLB);
    for (size_t i = 0; i < shown.size(); ++i) {
        const qsizetype index = FFields->IndexOfField(shown[i]);
        if (index < 0) continue;
        FFields->Get(index)->SetVisible(true);
        FFields->Move(index, qsizetype(i));
    }
    for (qsizetype i = qsizetype(shown.size()); i < FFields->Count(); ++i)
        FFields->Get(i)->SetVisible(false);
    for (qsizetype i = 0; i < FFields->Count(); ++i) {
        TField* field = FFields->Get(i);
        field->SetModified(true);
        field->SetIndex(qint32(i));
        if (FTView)
            if (const TField* def = FTView->Fields().FindField(field->idField())) field->SetWidth(def->Width());
    }
    if (FView) FView->Store();
}

bool CustomizeColumns(QWidget* Owner, TFieldList& Fields, TView* View, bool ForLinks) {
    TCustomizeDialog dialog(Owner);
    dialog.SetFields(&Fields, View, ForLinks);
    dialog.FillFromFields(Fields);
    // Up and Down move the columns at once; Cancel puts them back.
    std::vector<TField*> opened;
    for (qsizetype i = 0; i < Fields.Count(); ++i)
        opened.push_back(Fields.Get(i));
    if (dialog.ShowParentModal() != mrOk) {
        for (size_t i = 0; i < opened.size(); ++i) {
            for (qsizetype j = qsizetype(i); j < Fields.Count(); ++j) {
                if (Fields.Get(j) != opened[i]) continue;
                if (j != qsizetype(i)) Fields.Move(j, qsizetype(i));
                break;
            }
        }
        return false;
    }
    dialog.ApplyToFields();
    return true;
}
