/*
 * Adjusts widgets that already exist: combo row heights, enabled states and button texts, plus a
 * lookup of the loaded language's web code. The button part carries state: FitButtonTexts attaches
 * one TButtonTextFitter per row, which watches the row's events and calls Fit again whenever the
 * available width or the texts may have changed. Between runs the fitter keeps its memory in
 * dynamic properties on each button (whole text, text shown, own tooltip, tooltip set), so it can
 * tell its own changes from those made elsewhere.
 */
#include "ui/foundation/ControlHelpers.h"

#include "core/settings/Languages.h"
#include "core/utils/LanguageNames.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QStyledItemDelegate>
#include <QWidget>
#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

namespace {

// Drop-down rows of a fixed height.
class TFixedRowDelegate : public QStyledItemDelegate {
public:
    TFixedRowDelegate(int Height, QObject* Parent) : QStyledItemDelegate(Parent), FHeight(Height) {}
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        // The width stays as the base class measured it; only the height is replaced.
        size.setHeight(FHeight);
        return size;
    }

private:
    int FHeight;
};

} // namespace

void SetComboItemHeight(QComboBox* Box, int Height) {
    // The box is the delegate's parent and frees it. A null box is ignored.
    if (Box) Box->setItemDelegate(new TFixedRowDelegate(Height, Box));
}

void EnableControls(QWidget* Control, bool Enabled, int Depth) {
    if (!Control) return;
    Control->setEnabled(Enabled);
    if (Depth <= 0) return;
    // Each child gets its own explicit state, so one disabled here stays disabled even if only its
    // parent is enabled later. Child windows, such as dialogs parented to the control, are
    // skipped.
    const QList<QWidget*> children = Control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        if (!child->isWindow()) EnableControls(child, Enabled, Depth - 1);
}

QString UILanguageWebCode() {
    // CurrentLanguage is an index into LanguageList; a value outside the list, such as -1, gives
    // an empty string instead of an out-of-range access.
    if (CurrentLanguage < 0 || CurrentLanguage >= int(LanguageList.size())) return {};
    return UILanguageWebCode(LanguageList[size_t(CurrentLanguage)].LanguageID);
}

namespace {

// Shortens the texts of the row's buttons to fit the row; see FitButtonTexts.
class TButtonTextFitter final : public QObject {
public:
    // The row is both parent and watched object, so the fitter lives exactly as long as FRow is
    // valid.
    explicit TButtonTextFitter(QWidget* Row) : QObject(Row), FRow(Row) { Row->installEventFilter(this); }

    // Measures every visible button with its whole text, works out one width limit for the row,
    // then sets whole or elided texts. Starting from the whole texts each time lets them grow back
    // when the row widens.
    void Fit() {
        // Changing texts can send events back to the row; the flag keeps eventFilter from starting
        // a second pass inside this one.
        if (FFitting) return;
        FFitting = true;
        std::vector<QAbstractButton*> buttons;
        for (QAbstractButton* b : FRow->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly))
            if (!b->isHidden()) buttons.push_back(b);
        // A text that is not the one this fitter set is a new whole text.
        int need = 0;
        std::vector<int> padding, whole;
        for (QAbstractButton* b : buttons) {
            const QString shown = b->text();
            if (shown != b->property("fitterShown").toString()) b->setProperty("fitterWhole", shown);
            const QString text = b->property("fitterWhole").toString();
            const QFontMetrics metrics(b->font());
            const int textWidth = metrics.horizontalAdvance(text);
            // The size hint depends on the text, so the whole text must be in place before it is
            // read. The hint minus the text width is what the button needs for frame and margins.
            b->setText(text);
            const int full = b->sizeHint().width();
            padding.push_back(full - textWidth);
            whole.push_back(textWidth);
            need += full;
        }
        // What the buttons may use: the row's inner width less the layout's margins and the gaps
        // between visible buttons, one fewer than the buttons.
        int room = FRow->contentsRect().width();
        if (QLayout* layout = FRow->layout()) {
            const QMargins m = layout->contentsMargins();
            room -= m.left() + m.right();
            if (buttons.size() > 1) room -= layout->spacing() * int(buttons.size() - 1);
        }
        const int texts = std::accumulate(whole.begin(), whole.end(), 0);
        const int pads = need - texts;
        // The widest text any button keeps: short texts stay whole, the
        // long ones share what is left equally.
        int cap = std::numeric_limits<int>::max();
        // With text widths 30, 80 and 100 and 150 left for texts, the first share is 150 / 3 = 50,
        // so 30 stays whole. The next is 120 / 2 = 60, which 80 exceeds, so cap is 60 and the row
        // uses 30 + 60 + 60 = 150.
        if (need > room && !whole.empty()) {
            std::vector<int> sorted = whole;
            std::sort(sorted.begin(), sorted.end());
            // When the paddings alone fill the row, nothing is left for texts and cap becomes 0.
            int left = std::max(0, room - pads);
            cap = 0;
            for (size_t k = 0; k < sorted.size(); ++k) {
                const int share = left / int(sorted.size() - k);
                if (sorted[k] > share) {
                    cap = share;
                    break;
                }
                left -= sorted[k];
                cap = sorted[k];
            }
        }
        for (size_t i = 0; i < buttons.size(); ++i) {
            QAbstractButton* b = buttons[i];
            const QString text = b->property("fitterWhole").toString();
            QString shown = text;
            if (whole[i] > cap) shown = QFontMetrics(b->font()).elidedText(text, Qt::ElideRight, cap);
            b->setText(shown);
            b->setProperty("fitterShown", shown);
            // A tooltip not set here is the button's own; it comes back with the whole text.
            const QString tip = b->toolTip();
            if (tip != b->property("fitterTipSet").toString()) b->setProperty("fitterTip", tip);
            const QString newTip = shown == text ? b->property("fitterTip").toString() : text;
            b->setToolTip(newTip);
            b->setProperty("fitterTipSet", newTip);
        }
        FFitting = false;
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched == FRow) {
            switch (Event->type()) {
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::LanguageChange:
            case QEvent::FontChange:
            case QEvent::LayoutRequest:
                Fit();
                break;
            default:
                break;
            }
        }
        // The event is only observed; the row still handles it itself.
        return false;
    }

private:
    QWidget* FRow;
    bool FFitting = false;
};

} // namespace

void FitButtonTexts(QWidget* Row) {
    // Once per row (the fitter has no meta-object of its own to look it up by).
    if (!Row || Row->property("vexaFitsButtonTexts").toBool()) return;
    // The mark is set before the first Fit, and the row owns the new fitter, so nothing here has
    // to delete it.
    Row->setProperty("vexaFitsButtonTexts", true);
    (new TButtonTextFitter(Row))->Fit();
}
