/*
 * One list dialog serves four choices: categories, tags, item kinds and calendars. The use given
 * to the constructor decides how the rows are filled when the dialog is shown, how they are
 * painted and what OK does. For the first three, OK collects the selected rows' values into
 * FResult, which the entry function copies to the caller's filter. For calendars it writes the
 * selection straight into the caller's TCalendar objects. Rows carry raw pointers to categories or
 * calendars, so these objects must outlive the rows, and the selection has to be read before
 * hiding clears the list.
 */
#include "modules/frames/SelCatDlg.h"

#include "core/db/DB.h"
#include "core/items/Calendar.h"
#include "core/items/CalendarServices.h"
#include "core/items/Category.h"
#include "core/items/SyncProfile.h"
#include "core/settings/Modules.h"
#include "core/settings/Tags.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/pickers/SelectCategories.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

namespace {

// The category and calendar roles hold object addresses as quintptr. A row where such a role was
// not set yields 0, which the readers take as a null pointer.
constexpr int SelCatCategoryRole = Qt::UserRole + 1;
constexpr int SelCatValueRole = Qt::UserRole + 2;
constexpr int SelCatCalendarRole = Qt::UserRole + 3;
constexpr int SelCatHeadingRole = Qt::UserRole + 4;

class TSelCatDelegate : public QStyledItemDelegate {
public:
    TSelCatDelegate(TSelCatUse Use, QObject* Parent) : QStyledItemDelegate(Parent), FUse(Use) {}
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        // Must not depend on the row: the list is told that its items have uniform sizes. The rows
        // with colour squares use the lower base height.
        const int base = (FUse == TSelCatUse::Categories || FUse == TSelCatUse::Calendars) ? 16 : 18;
        return {QStyledItemDelegate::sizeHint(Option, Index).width(), ScaleByDPI(base) + 2};
    }
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        // Kinds are plain text and keep the style's own painting, including its selection
        // highlight; the other uses mark a selected row with a frame.
        if (FUse == TSelCatUse::Kinds) {
            QStyledItemDelegate::paint(Painter, Option, Index);
            return;
        }
        const QRect r = Option.rect;
        const bool selected = Option.state & QStyle::State_Selected;
        Painter->save();
        Painter->fillRect(r, ToQColor(clWindow));
        const QString text = Index.data(Qt::DisplayRole).toString();
        if (Index.data(SelCatHeadingRole).toBool()) {
            QFont bold = Painter->font();
            bold.setBold(true);
            Painter->setFont(bold);
            Painter->setPen(ToQColor(clWindowText));
            Painter->drawText(r.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
            Painter->restore();
            return;
        }
        if (FUse == TSelCatUse::Tags) {
            // Row 0 is the entry for untagged items that FillTags adds first. It is not a tag, so
            // it is drawn as text and not as a chip.
            if (Index.row() > 0)
                DrawTagChips(*Painter, r.adjusted(5, 1, 0, -1), text, false, QString(), false, false);
            else {
                Painter->setPen(ToQColor(clWindowText));
                Painter->drawText(r.adjusted(5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                                  text);
            }
            if (selected) {
                Painter->setPen(ToQColor(clActiveCaption));
                Painter->setBrush(Qt::NoBrush);
                // drawRect with a thin pen reaches one pixel beyond the given width and height, so
                // the rectangle is reduced to keep the frame inside the row.
                Painter->drawRect(r.adjusted(0, 0, -1, -1));
            }
            Painter->restore();
            return;
        }
        int x = r.left() + 2;
        const auto* category = reinterpret_cast<const TCategory*>(Index.data(SelCatCategoryRole).value<quintptr>());
        const auto* calendar = reinterpret_cast<const TCalendar*>(Index.data(SelCatCalendarRole).value<quintptr>());
        // Row 0 of the categories is the entry for no category and gets no square, so its text
        // starts at the left. Calendar rows are recognised by their pointer, as their position
        // says nothing about them.
        if (calendar || Index.row() > 0) {
            // Leaves 2 px above and below. A row 18 px high gets a 14 px square, and the text then
            // starts 20 px from the left edge (2 + 14 + 4).
            const int size = r.height() - 4;
            const TColor color = calendar ? TColor(calendar->Color()) : category ? category->Color() : clNone;
            DrawColorSquare(*Painter, x, r.top() + 2, size, color);
            x += size + 4;
        }
        if (selected) {
            Painter->setPen(ToQColor(clActiveCaption));
            Painter->setBrush(Qt::NoBrush);
            Painter->drawRect(r.adjusted(0, 0, -1, -1));
        }
        Painter->setPen(ToQColor(clWindowText));
        const QRect textRect(x, r.top(), r.right() - x, r.height());
        Painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        if (category && category->IsHoliday()) {
            // The symbol follows the name directly, so its position is measured with the font the
            // name was just drawn in.
            const int after = x + Painter->fontMetrics().horizontalAdvance(text) + 2;
            const QRect palm(after, r.top() + 1, r.right() - after, r.height() - 1);
            DrawTextColorFont(*Painter, r, palm, QStringLiteral("\U0001F334"));
        }
        Painter->restore();
    }

private:
    TSelCatUse FUse;
};

QListWidgetItem* SelCatAddRow(QListWidget* List, const QString& Text, const QString& Value, bool Selected) {
    // Passing the list to the constructor inserts the row at once. That has to happen before
    // setSelected, which has no effect on an item outside a list.
    auto* row = new QListWidgetItem(Text, List);
    row->setData(SelCatValueRole, Value);
    row->setSelected(Selected);
    return row;
}

int SelCatRunDialog(TSelCatDialog& Dialog) {
    return Dialog.exec();
}

} // namespace

// Filter is kept by pointer and read when the dialog is shown, so it must live as long as the
// dialog. It is not written here; the entry functions assign the result after OK.
TSelCatDialog::TSelCatDialog(TDB& DB, QStringList& Filter, QWidget* Parent, TSelCatUse Use)
    : QDialog(Parent), FUse(Use), FDB(&DB), FShowCategories(&Filter) {
    setObjectName(QStringLiteral("SelCatDialog"));
    resize(ScaleByDPI(260), ScaleByDPI(330));
    CategoriesLB = new QListWidget(this);
    CategoriesLB->setObjectName(QStringLiteral("CategoriesLB"));
    CategoriesLB->setSelectionMode(QAbstractItemView::MultiSelection);
    CategoriesLB->setItemDelegate(new TSelCatDelegate(Use, CategoriesLB));
    CategoriesLB->setUniformItemSizes(true);
    CategoriesLB->setGeometry(ScaleByDPI(8), ScaleByDPI(8), ScaleByDPI(244), ScaleByDPI(280));
    // Mouse events go to the viewport and key events to the list itself, so eventFilter has to be
    // installed on both.
    CategoriesLB->viewport()->installEventFilter(this);
    CategoriesLB->installEventFilter(this);
    OKBtn = NewDialogButton(this, QStringLiteral("OKBtn"), -10, true);
    OKBtn->setGeometry(ScaleByDPI(70), ScaleByDPI(296), ScaleByDPI(88), ScaleByDPI(26));
    CancelBtn = NewDialogButton(this, QStringLiteral("CancelBtn"), -11);
    CancelBtn->setGeometry(ScaleByDPI(164), ScaleByDPI(296), ScaleByDPI(88), ScaleByDPI(26));
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        // Read before the hide frees the rows.
        if (FUse == TSelCatUse::Calendars)
            ApplyCalendarSelection();
        else
            FResult = SelectedFilter();
        accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
}

TSelCatDialog::~TSelCatDialog() = default;

// The rows are built on showing and not in the constructor, so FKindRows or FCalendars can still
// be set between construction and exec.
void TSelCatDialog::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    FormShow();
}

void TSelCatDialog::hideEvent(QHideEvent* Event) {
    QDialog::hideEvent(Event);
    // The rows point at the categories: both go together.
    CategoriesLB->clear();
    // Only the categories are owned by the dialog; the calendars belong to the caller and stay.
    FCategories.reset();
}

void TSelCatDialog::FormShow() {
    LocalizeComponent(this);
    CategoriesLB->clear();
    switch (FUse) {
    case TSelCatUse::Categories: FillCategories(); break;
    case TSelCatUse::Tags: FillTags(); break;
    case TSelCatUse::Kinds: FillKinds(); break;
    case TSelCatUse::Calendars: FillCalendars(); break;
    }
    // Until the user clicks, OK stays off even with rows selected.
    OKBtn->setEnabled(false);
}

void TSelCatDialog::FillCategories() {
    setWindowTitle(GetLangStr(1795));
    FCategories = std::make_unique<TCategoryList>(*FDB);
    FCategories->Load(CategoryTypeBit(ctCategory));
    // Has to be the first row and carries no category pointer; the delegate relies on both to
    // leave out the colour square.
    SelCatAddRow(CategoriesLB, GetLangStr(1160), NoCategoryFilterKey, FShowCategories->contains(NoCategoryFilterKey));
    for (qsizetype i = 0; i < FCategories->Count(); ++i) {
        TCategory* category = FCategories->Get(i);
        // Filters hold category ids as decimal text, so id 12 is looked up, and later returned, as
        // "12".
        const QString value = QString::number(category->idCategory());
        auto* row = SelCatAddRow(CategoriesLB, category->GetName(), value, FShowCategories->contains(value));
        row->setData(SelCatCategoryRole, QVariant::fromValue(quintptr(category)));
    }
}

// A tag's text is also its filter value. The untagged entry must stay in row 0, which the delegate
// paints differently.
void TSelCatDialog::FillTags() {
    setWindowTitle(GetLangStr(3229));
    SelCatAddRow(CategoriesLB, GetLangStr(1161), UntaggedFilterKey, FShowCategories->contains(UntaggedFilterKey));
    for (const QString& tag : TagNames.Items())
        SelCatAddRow(CategoriesLB, tag, tag, FShowCategories->contains(tag));
}

void TSelCatDialog::FillKinds() {
    setWindowTitle(GetLangStr(1796));
    // FKindRows must be filled before the dialog is shown; with no entries the list stays empty.
    for (const auto& [caption, code] : FKindRows) {
        const QString value = QString::number(code);
        SelCatAddRow(CategoriesLB, caption, value, FShowCategories->contains(value));
    }
}

void TSelCatDialog::FillCalendars() {
    setWindowTitle(GetLangStr(3911).remove(QStringLiteral("...")));
    if (!FCalendars) return;
    ForEachOfferedCalendar(
        *FDB, *FCalendars,
        [this](TAccount& Account) {
            auto* heading = new QListWidgetItem(Account.GetName(), CategoriesLB);
            heading->setData(SelCatHeadingRole, true);
            // Without the selectable flag a heading cannot be chosen, so it does not count as a
            // selection when OK is enabled.
            heading->setFlags(Qt::ItemIsEnabled);
        },
        [this](TCalendar& Calendar) {
            // The initial selection comes from the calendar's own state and not from the filter
            // list, which this use leaves empty.
            auto* row = SelCatAddRow(CategoriesLB, Calendar.GetName(), QString::number(Calendar.idItem()),
                                     Calendar.Selected());
            // The address points into the caller's list, which must keep its calendars unchanged
            // while the dialog is open.
            row->setData(SelCatCalendarRole, QVariant::fromValue(quintptr(&Calendar)));
        });
    // NoUpdate gives the keyboard a starting row without touching the selection just set from the
    // calendars.
    if (CategoriesLB->count() > 0) CategoriesLB->setCurrentRow(0, QItemSelectionModel::NoUpdate);
}

void TSelCatDialog::CategoriesLBClick() {
    // Deselecting the last row turns OK off again, so an empty selection cannot be confirmed. An
    // empty FResult therefore comes from selecting everything.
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
    // Selecting all rows is returned as an empty list: with 5 rows, 4 selected give 4 values, but
    // 5 give none. Opened again with that empty filter, the dialog starts with no row selected.
    if (selected == CategoriesLB->count()) result.clear();
    return result;
}

void TSelCatDialog::ApplyCalendarSelection() {
    for (int i = 0; i < CategoriesLB->count(); ++i) {
        QListWidgetItem* row = CategoriesLB->item(i);
        // Headings have no calendar pointer and are skipped. Calendars that are not selected are
        // written too, so that deselecting takes effect.
        if (auto* calendar = reinterpret_cast<TCalendar*>(row->data(SelCatCalendarRole).value<quintptr>()))
            calendar->SetSelected(row->isSelected());
    }
}

bool TSelCatDialog::eventFilter(QObject* Watched, QEvent* Event) {
    // The filter sees an event before the list handles it. Releases are watched because the
    // preceding press has already changed the selection by then. The event is passed on, so the
    // list still receives it.
    if ((Watched == CategoriesLB->viewport() && Event->type() == QEvent::MouseButtonRelease) ||
        (Watched == CategoriesLB && Event->type() == QEvent::KeyRelease))
        CategoriesLBClick();
    return QDialog::eventFilter(Watched, Event);
}

// Calls OnAccount for an offered account and then OnCalendar for its calendars, in list order;
// either callback may be empty. The accounts live in a local list, so a callback must not keep the
// TAccount reference, while the calendars belong to the caller.
void ForEachOfferedCalendar(TDB& DB, TCalendarList& Calendars, const std::function<void(TAccount& Account)>& OnAccount,
                            const std::function<void(TCalendar& Calendar)>& OnCalendar) {
    TAccountList accounts(DB, itTask);
    accounts.Load();
    // The hidden calendar of scheduled to-dos is listed only while a to-do
    // is shown in the schedule.
    qint64 toDosCalendar = -1;
    if (DB.ReadFieldAsInt64(QStringLiteral("select idToDo from ToDoEditView where ShowInSch=1")) > 0)
        toDosCalendar = GetToDosCalendar(DB, false);
    const bool hidePrivate = HidePrivateItems(itTask);
    TThreadParamList params(DB);
    for (qsizetype a = 0; a < accounts.Count(); ++a) {
        TAccount* account = accounts.Get(a);
        // Only the first record's item types are tested. An account without any record is kept.
        params.Load(account->idAccount());
        // An account synchronised without events has no calendars to show.
        if (params.Count() > 0 && !(params.Get(0)->ItemTypes() & ItemTypeBit(itTask))) continue;
        // Comes before the calendars are tested, so an account is reported even if none of its
        // calendars passes.
        if (OnAccount) OnAccount(*account);
        for (qsizetype i = 0; i < Calendars.Count(); ++i) {
            TCalendar* calendar = Calendars.Get(i);
            if (calendar->idAccount() != account->idAccount()) continue;
            if (hidePrivate && calendar->GetStatus() == isPrivate) continue;
            if (calendar->Type() == ctToDos && calendar->idItem() != toDosCalendar) continue;
            if (OnCalendar) OnCalendar(*calendar);
        }
    }
}

bool SelectCategoriesDialog(TDB& DB, QStringList& Filter) {
    TSelCatDialog dialog(DB, Filter, QApplication::activeWindow(), TSelCatUse::Categories);
    if (SelCatRunDialog(dialog) != QDialog::Accepted) return false;
    // Reached only after OK, so cancelling keeps the caller's filter. Until then Filter serves as
    // the initial selection.
    Filter = dialog.FResult;
    return true;
}

bool SelectTags(TDB& DB, QStringList& Filter) {
    TSelCatDialog dialog(DB, Filter, QApplication::activeWindow(), TSelCatUse::Tags);
    if (SelCatRunDialog(dialog) != QDialog::Accepted) return false;
    Filter = dialog.FResult;
    return true;
}

bool SelectItemKinds(TDB& DB, QMenu* Menu, QStringList& Filter) {
    TSelCatDialog dialog(DB, Filter, QApplication::activeWindow(), TSelCatUse::Kinds);
    const QList<QAction*> entries = Menu ? Menu->actions() : QList<QAction*>();
    // The last two menu entries are not offered as kinds: a menu of 8 gives 6 rows, and one with
    // fewer than 3 entries, or no menu, gives none. The '&' shortcut marks are removed because the
    // list would show them.
    if (entries.size() >= 3)
        for (qsizetype i = 0; i + 2 < entries.size(); ++i)
            dialog.FKindRows.emplace_back(QString(entries[i]->text()).remove(u'&'),
                                          MenuItemData(entries[i]).HelpContext);
    if (SelCatRunDialog(dialog) != QDialog::Accepted) return false;
    Filter = dialog.FResult;
    return true;
}

bool SelectCalendars(TCalendarList& Calendars) {
    // Only satisfies the constructor's reference. It is declared before the dialog so that it
    // outlives the pointer kept there.
    QStringList unused;
    TSelCatDialog dialog(Calendars.DB(), unused, QApplication::activeWindow(), TSelCatUse::Calendars);
    dialog.FCalendars = &Calendars;
    return SelCatRunDialog(dialog) == QDialog::Accepted;
}

void InstallSelCatDialog() {
    // Lets code that goes through the hook open this dialog without depending on it; this must run
    // before the hook is first used.
    SetSelectCategoriesHook([](TDB& DB, QStringList& Filter) { return SelectCategoriesDialog(DB, Filter); });
}
