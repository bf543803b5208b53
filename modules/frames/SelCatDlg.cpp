#include "modules/frames/SelCatDlg.h"

#include "core/db/DB.h"
#include "core/items/Category.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/pickers/SelectCategories.h"

#include <QApplication>
#include <QEvent>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

namespace {

constexpr int SelCatCategoryRole = Qt::UserRole + 1;
constexpr int SelCatValueRole = Qt::UserRole + 2;

class TSelCatDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        return {QStyledItemDelegate::sizeHint(Option, Index).width(), ScaleByDPI(16) + 2};
    }
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const QRect r = Option.rect;
        Painter->save();
        Painter->fillRect(r, ToQColor(clWindow));
        int x = r.left() + 2;
        const auto* category = reinterpret_cast<const TCategory*>(Index.data(SelCatCategoryRole).value<quintptr>());
        if (Index.row() > 0) {
            const int size = r.height() - 4;
            DrawColorSquare(*Painter, x, r.top() + 2, size, category ? category->Color() : clNone);
            x += size + 4;
        }
        if (Option.state & QStyle::State_Selected) {
            Painter->setPen(ToQColor(clActiveCaption));
            Painter->setBrush(Qt::NoBrush);
            Painter->drawRect(r.adjusted(0, 0, -1, -1));
        }
        const QString text = Index.data(Qt::DisplayRole).toString();
        Painter->setPen(ToQColor(clWindowText));
        const QRect textRect(x, r.top(), r.right() - x, r.height());
        Painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        if (category && category->IsHoliday()) {
            const int after = x + Painter->fontMetrics().horizontalAdvance(text) + 2;
            const QRect palm(after, r.top() + 1, r.right() - after, r.height() - 1);
            DrawTextColorFont(*Painter, r, palm, QStringLiteral("\U0001F334"));
        }
        Painter->restore();
    }
};

} // namespace

TSelCatDialog::TSelCatDialog(TDB& DB, QStringList& Filter, QWidget* Parent)
    : QDialog(Parent), FDB(&DB), FShowCategories(&Filter) {
    setObjectName(QStringLiteral("SelCatDialog"));
    resize(ScaleByDPI(260), ScaleByDPI(330));
    CategoriesLB = new QListWidget(this);
    CategoriesLB->setObjectName(QStringLiteral("CategoriesLB"));
    CategoriesLB->setSelectionMode(QAbstractItemView::MultiSelection);
    CategoriesLB->setItemDelegate(new TSelCatDelegate(CategoriesLB));
    CategoriesLB->setUniformItemSizes(true);
    CategoriesLB->setGeometry(ScaleByDPI(8), ScaleByDPI(8), ScaleByDPI(244), ScaleByDPI(280));
    CategoriesLB->viewport()->installEventFilter(this);
    OKBtn = NewDialogButton(this, QStringLiteral("OKBtn"), -10, true);
    OKBtn->setGeometry(ScaleByDPI(70), ScaleByDPI(296), ScaleByDPI(88), ScaleByDPI(26));
    CancelBtn = NewDialogButton(this, QStringLiteral("CancelBtn"), -11);
    CancelBtn->setGeometry(ScaleByDPI(164), ScaleByDPI(296), ScaleByDPI(88), ScaleByDPI(26));
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        // Read before the hide frees the rows.
        FResult = SelectedFilter();
        accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
}

TSelCatDialog::~TSelCatDialog() = default;

void TSelCatDialog::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    FormShow();
}

void TSelCatDialog::hideEvent(QHideEvent* Event) {
    QDialog::hideEvent(Event);
    // The rows point at the categories: both go together.
    CategoriesLB->clear();
    FCategories.reset();
}

void TSelCatDialog::FormShow() {
    LocalizeComponent(this);
    setWindowTitle(GetLangStr(1795));
    CategoriesLB->clear();
    FCategories = std::make_unique<TCategoryList>(*FDB);
    FCategories->Load(CategoryTypeBit(ctCategory));
    auto* none = new QListWidgetItem(GetLangStr(1160), CategoriesLB);
    none->setData(SelCatValueRole, QStringLiteral("0"));
    none->setSelected(FShowCategories->contains(QStringLiteral("0")));
    for (qsizetype i = 0; i < FCategories->Count(); ++i) {
        TCategory* category = FCategories->Get(i);
        auto* row = new QListWidgetItem(category->GetName(), CategoriesLB);
        const QString value = QString::number(category->idCategory());
        row->setData(SelCatValueRole, value);
        row->setData(SelCatCategoryRole, QVariant::fromValue(quintptr(category)));
        row->setSelected(FShowCategories->contains(value));
    }
    // Until the user clicks, OK stays off even with rows selected.
    OKBtn->setEnabled(false);
}

void TSelCatDialog::CategoriesLBClick() {
    OKBtn->setEnabled(!CategoriesLB->selectedItems().isEmpty());
}

QStringList TSelCatDialog::SelectedFilter() const {
    QStringList result;
    int selected = 0;
    for (int i = 0; i < CategoriesLB->count(); ++i)
        if (CategoriesLB->item(i)->isSelected()) {
            ++selected;
            result << CategoriesLB->item(i)->data(SelCatValueRole).toString();
        }
    if (selected == CategoriesLB->count()) result.clear();
    return result;
}

bool TSelCatDialog::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == CategoriesLB->viewport() && Event->type() == QEvent::MouseButtonRelease) CategoriesLBClick();
    return QDialog::eventFilter(Watched, Event);
}

bool SelectCategoriesDialog(TDB& DB, QStringList& Filter) {
    TSelCatDialog dialog(DB, Filter, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted) return false;
    Filter = dialog.FResult;
    return true;
}

void InstallSelCatDialog() {
    SetSelectCategoriesHook([](TDB& DB, QStringList& Filter) { return SelectCategoriesDialog(DB, Filter); });
}
