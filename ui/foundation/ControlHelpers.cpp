#include "ui/foundation/ControlHelpers.h"

#include "core/settings/Languages.h"
#include "core/utils/LanguageNames.h"

#include <QComboBox>
#include <QStyledItemDelegate>
#include <QWidget>

namespace {

// Drop-down rows of a fixed height.
class TFixedRowDelegate : public QStyledItemDelegate {
public:
    TFixedRowDelegate(int Height, QObject* Parent) : QStyledItemDelegate(Parent), FHeight(Height) {}
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        size.setHeight(FHeight);
        return size;
    }

private:
    int FHeight;
};

} // namespace

void SetComboItemHeight(QComboBox* Box, int Height) {
    if (Box) Box->setItemDelegate(new TFixedRowDelegate(Height, Box));
}

void EnableControls(QWidget* Control, bool Enabled, int Depth) {
    if (!Control) return;
    Control->setEnabled(Enabled);
    if (Depth <= 0) return;
    const QList<QWidget*> children = Control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        if (!child->isWindow()) EnableControls(child, Enabled, Depth - 1);
}

QString UILanguageWebCode() {
    if (CurrentLanguage < 0 || CurrentLanguage >= int(LanguageList.size())) return {};
    return UILanguageWebCode(LanguageList[size_t(CurrentLanguage)].LanguageID);
}
