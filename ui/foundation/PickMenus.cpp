/*
 * Fills menus and a combo box with categories, tags, calendars, lists, priorities, statuses,
 * colours and mail folders, and paints the entries that need colour marks. The Build functions
 * work on lists already loaded, while their Fill partners load the lists first and then call them.
 * What an entry stands for travels in a TMenuItemData stored in its action: click handlers and the
 * toggle functions read it back, and TCategoryDrawStyle picks the way to paint from its DrawKind.
 * A refill deletes the old entries first, then drops the emptied radio groups, and only then adds
 * new ones. Filters are string lists in which empty means that everything is shown.
 */
#include "ui/foundation/PickMenus.h"

#include "core/db/DB.h"
#include "core/items/BaseTask.h"
#include "core/items/Calendar.h"
#include "core/items/ItemOperations.h"
#include "core/items/TreeInfo.h"
#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"
#include "core/settings/Tags.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/TextHelpers.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/markup/DrawText.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QToolButton>
#include <QWidgetAction>
#include <algorithm>

namespace {

// PickMenusDropGroups finds the groups by this name, so groups that other code hangs on a menu are
// left alone.
const char* const PickMenusGroupName = "vexaPickRadio";

// The checked-entry colour of the category pictures (#319DD5).
constexpr TColor PickMenusCheckedColor = 13999409;

// Null when there is no main form or no image list of that name; the callers then leave their
// entries without an icon.
TImageList* PickMenusMainImages(const char* Name) {
    QObject* main = MainForm();
    return main ? main->findChild<TImageList*>(QString::fromLatin1(Name)) : nullptr;
}

// Drops the radio groups of an earlier fill; the actions that stay keep
// theirs.
void PickMenusDropGroups(QMenu* Menu) {
    // A deleted action leaves its group by itself, so the old actions must be gone before this
    // runs. A group that still has a kept action is not empty and survives. Submenus keep their
    // groups, as only direct children are looked at.
    for (QActionGroup* g : Menu->findChildren<QActionGroup*>(QString::fromLatin1(PickMenusGroupName),
                                                             Qt::FindDirectChildrenOnly))
        if (g->actions().isEmpty()) delete g;
}

QActionGroup* PickMenusNewGroup(QMenu* Menu) {
    // Drops the old groups before making the new one. The other way round, the new group, still
    // empty, would be deleted at once. For the same reason nothing may drop groups between this
    // call and the first entry added.
    PickMenusDropGroups(Menu);
    auto* group = new QActionGroup(Menu);
    group->setObjectName(QString::fromLatin1(PickMenusGroupName));
    // A click on the checked entry keeps it checked, as radio entries do.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    return group;
}

void PickMenusDeleteAction(QMenu* Menu, QAction* Action) {
    Menu->removeAction(Action);
    // Actions with another parent are only taken out of the menu; deleting them is up to their
    // owner.
    if (Action->parent() == Menu) delete Action;
}

void PickMenusClear(QMenu* Menu) {
    const QList<QAction*> actions = Menu->actions();
    for (QAction* a : actions)
        PickMenusDeleteAction(Menu, a);
    PickMenusDropGroups(Menu);
}

// Keeps the first Head and the last Tail entries and deletes the rest;
// answers the first kept tail entry (new entries go before it).
QAction* PickMenusKeepEnds(QMenu* Menu, int Head, int Tail) {
    // With ten entries, Head 2 and Tail 2, entries 2 to 7 go and entry 8 is the answer. With three
    // entries nothing is deleted and the answer is null, since 3 - 2 is less than Head. Null makes
    // QMenu append the new entries at the end.
    const QList<QAction*> actions = Menu->actions();
    const int n = int(actions.size());
    for (int i = Head; i < n - Tail; ++i)
        PickMenusDeleteAction(Menu, actions[i]);
    PickMenusDropGroups(Menu);
    return n - Tail >= Head && Tail > 0 ? actions[n - Tail] : nullptr;
}

// Deletes the entries before the first separator; answers it.
QAction* PickMenusKeepAfterSeparator(QMenu* Menu) {
    // A menu without a separator loses all its entries and the answer is null, so new entries are
    // appended.
    const QList<QAction*> actions = Menu->actions();
    QAction* separator = nullptr;
    for (QAction* a : actions) {
        if (a->isSeparator()) {
            separator = a;
            break;
        }
        PickMenusDeleteAction(Menu, a);
    }
    PickMenusDropGroups(Menu);
    return separator;
}

// A null Before appends. The menu is the parent of the action, which lets PickMenusDeleteAction
// delete it on the next fill. The action is also the context of its own click connection, so the
// handler goes when the action goes.
QAction* PickMenusAdd(QMenu* Menu, QAction* Before, const QString& Caption, const TMenuItemData& Data,
                      const TMenuClick& OnClick) {
    auto* action = new QAction(Caption, Menu);
    SetMenuItemData(action, Data);
    if (OnClick)
        QObject::connect(action, &QAction::triggered, action, [action, OnClick] { OnClick(action); });
    Menu->insertAction(Before, action);
    return action;
}

QAction* PickMenusAddRadio(QMenu* Menu, QAction* Before, QActionGroup* Group, const QString& Caption,
                           const TMenuItemData& Data, bool Checked, bool Enabled, const TMenuClick& OnClick) {
    QAction* a = PickMenusAdd(Menu, Before, Caption, Data, OnClick);
    a->setCheckable(true);
    // The entry joins the group before it is checked, so checking it unchecks the entry chosen so
    // far. Checking from code emits toggled but not triggered, so a fill never runs OnClick.
    a->setActionGroup(Group);
    a->setChecked(Checked);
    a->setEnabled(Enabled);
    return a;
}

// A heading is a disabled entry without a click handler, so it cannot be chosen.
QAction* PickMenusAddHeading(QMenu* Menu, QAction* Before, const QString& Caption, int DrawKind) {
    TMenuItemData data;
    data.DrawKind = DrawKind;
    QAction* a = PickMenusAdd(Menu, Before, Caption, data, {});
    a->setEnabled(false);
    return a;
}

// Filter lists may come with their entries quoted.
QStringList PickMenusUnquoted(const QStringList& List) {
    QStringList out;
    out.reserve(List.size());
    for (QString entry : List) {
        entry = entry.trimmed();
        // Strips one pair of quotes and only when both are there: "12" in quotes becomes 12. The
        // size check keeps a single quote character from counting as both its start and its end.
        if (entry.size() >= 2 && entry.startsWith(u'"') && entry.endsWith(u'"'))
            entry = entry.mid(1, entry.size() - 2);
        out.append(entry);
    }
    return out;
}

// Menus take a single & as the mark of a shortcut letter; doubled, it shows as one plain
// character.
QString PickMenusDoubleAmpersands(QString Text) {
    return Text.replace(u'&', QStringLiteral("&&"));
}

// The colours of the palette entry: eight columns of the usual office set.
const QList<TColor>& PickMenusPalette() {
    // The order is the layout: createWidget puts entry i in row i / 8 and column i % 8, so these
    // 40 colours make five rows. Entry 10, RGB 128, 128, 0, lands in row 1, column 2. Inserting a
    // colour shifts the ones after it.
    static const QList<TColor> palette = {
        RGBColor(0, 0, 0),       RGBColor(153, 51, 0),    RGBColor(51, 51, 0),     RGBColor(0, 51, 0),
        RGBColor(0, 51, 102),    RGBColor(0, 0, 128),     RGBColor(51, 51, 153),   RGBColor(51, 51, 51),
        RGBColor(128, 0, 0),     RGBColor(255, 102, 0),   RGBColor(128, 128, 0),   RGBColor(0, 128, 0),
        RGBColor(0, 128, 128),   RGBColor(0, 0, 255),     RGBColor(102, 102, 153), RGBColor(128, 128, 128),
        RGBColor(255, 0, 0),     RGBColor(255, 153, 0),   RGBColor(153, 204, 0),   RGBColor(51, 153, 102),
        RGBColor(51, 204, 204),  RGBColor(51, 102, 255),  RGBColor(128, 0, 128),   RGBColor(153, 153, 153),
        RGBColor(255, 0, 255),   RGBColor(255, 204, 0),   RGBColor(255, 255, 0),   RGBColor(0, 255, 0),
        RGBColor(0, 255, 255),   RGBColor(0, 204, 255),   RGBColor(153, 51, 102),  RGBColor(192, 192, 192),
        RGBColor(255, 153, 204), RGBColor(255, 204, 153), RGBColor(255, 255, 153), RGBColor(204, 255, 204),
        RGBColor(204, 255, 255), RGBColor(153, 204, 255), RGBColor(204, 153, 255), RGBColor(255, 255, 255),
    };
    return palette;
}

// The colour palette of the colour menu: a grid of swatches; a click makes
// the colour the entry's Tag and runs the menu's click handler.
class TPickColorPaletteAction : public QWidgetAction {
public:
    // Selected is the colour whose swatch shows pressed; a value outside the palette, such as the
    // clNone that FillColorMenu may pass, presses none.
    TPickColorPaletteAction(QMenu* Menu, TColor Selected, TMenuClick OnClick)
        : QWidgetAction(Menu), FSelected(Selected), FOnClick(std::move(OnClick)) {}

protected:
    // Qt calls this when a menu needs a widget for the action, and the parent passed in owns the
    // grid.
    QWidget* createWidget(QWidget* Parent) override {
        auto* grid = new QWidget(Parent);
        grid->setObjectName(QStringLiteral("ColorPalette"));
        auto* layout = new QGridLayout(grid);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->setSpacing(2);
        const QList<TColor>& colors = PickMenusPalette();
        const int side = ScaleByDPI(14);
        for (qsizetype i = 0; i < colors.size(); ++i) {
            const TColor color = colors[i];
            auto* button = new QToolButton(grid);
            button->setObjectName(QStringLiteral("Color%1").arg(i));
            button->setAutoRaise(true);
            button->setCheckable(true);
            button->setChecked(color == FSelected);
            button->setFixedSize(side + 4, side + 4);
            QImage swatch(side, side, QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds undefined pixels, so it is cleared before drawing.
            swatch.fill(Qt::transparent);
            {
                // The inner block ends the painter before the image is turned into a pixmap.
                QPainter p(&swatch);
                DrawColorSquare(p, 0, 0, side, color);
            }
            button->setIcon(QIcon(QPixmap::fromImage(swatch)));
            button->setIconSize(QSize(side, side));
            button->setProperty("vexaColor", int(color));
            QObject::connect(button, &QToolButton::clicked, this, [this, color] { Choose(color); });
            layout->addWidget(button, int(i / 8), int(i % 8));
        }
        return grid;
    }

private:
    void Choose(TColor Color) {
        // Reads the stored data, changes the colour fields and writes it back, so the other fields
        // survive. This has to happen before the handler runs, which then finds the chosen colour
        // in Tag as it does for an ordinary entry.
        TMenuItemData data = MenuItemData(this);
        data.Tag = Color;
        data.ImageIndex = Color;
        SetMenuItemData(this, data);
        // Close the whole menu chain as a click on an entry does.
        if (auto* menu = qobject_cast<QMenu*>(parent())) {
            // Climbs as long as the parent widget is itself a menu, so a palette inside a submenu
            // closes the outermost one. The handler runs after the menus have been told to close.
            QMenu* top = menu;
            while (auto* up = qobject_cast<QMenu*>(top->parentWidget()))
                top = up;
            top->close();
        }
        if (FOnClick) FOnClick(this);
    }

    TColor FSelected;
    TMenuClick FOnClick;
};

// The action under a menu item's rectangle.
const QAction* PickMenusActionOf(const QStyleOption* Option, const QWidget* Widget) {
    // The style option does not carry the action, so it is found by its place: the middle of the
    // item's rectangle. Answers null for other widgets and while the menu has no layout yet.
    const auto* menu = qobject_cast<const QMenu*>(Widget);
    if (!menu || !Option) return nullptr;
    return menu->actionAt(Option->rect.center());
}

int PickMenusTextLeft(const QStyleOptionMenuItem& Option) {
    // The text starts 8 pixels after the icon column, which counts as at least 20 wide: icons of
    // 16 give 28 from the left edge, icons of 32 give 40.
    return Option.rect.left() + std::max(Option.maxIconWidth, 20) + 8;
}

} // namespace

TMenuItemData MenuItemData(const QAction* Item) {
    // A null action, or one whose data is of another type, yields default data, so callers need no
    // check of their own.
    return Item ? Item->data().value<TMenuItemData>() : TMenuItemData();
}

void SetMenuItemData(QAction* Item, const TMenuItemData& Data) {
    // Replaces the data as a whole. To change one field, read it with MenuItemData first, as the
    // fixed entries of BuildTreeInfoMenu do.
    if (Item) Item->setData(QVariant::fromValue(Data));
}

// The builders append this mark to holiday captions, and both CategoryPaintCaption and
// sizeFromContents search the caption for it, so they must all go through this one function.
QString HolidayMark() {
    return QString::fromUtf8("\xF0\x9F\x8C\xB4");
}

// --- Category combo ------------------------------------------------------------

void BuildCategoryList(const TCategoryList& CategoryList, QComboBox* Combo, qint32 ID, bool KeepAmpersand) {
    if (!Combo) return;
    // Clearing and refilling would otherwise report changes of the current entry. Handlers of the
    // combo hear nothing of the new selection either, so the caller must act on it itself.
    const QSignalBlocker block(Combo);
    Combo->clear();
    QString empty = GetLangStr(877);
    // Takes out the first & only, the mark of a shortcut letter in the language text.
    if (!KeepAmpersand) {
        const qsizetype amp = empty.indexOf(u'&');
        if (amp >= 0) empty.remove(amp, 1);
    }
    Combo->addItem(empty);
    for (qsizetype i = 0; i < CategoryList.Count(); ++i) {
        TCategory* c = CategoryList.Get(i);
        Combo->addItem(c->GetName());
        // The entry holds a bare pointer to the category and does not own it. Row 0, the empty
        // choice, has no such object.
        Combo->setItemData(Combo->count() - 1, QVariant::fromValue(c), ComboObjectRole);
    }
    // Row 0 is the empty choice, so the rows are one ahead of the list: a category at list index 2
    // is row 3. ID 0 or an unknown ID gives -1 and so selects row 0.
    const qsizetype index = ID != 0 ? CategoryList.IndexOfCategory(ID) : -1;
    Combo->setCurrentIndex(int(index + 1));
    Combo->setMaxVisibleItems(15);
    // The delegate is set on the first fill only, and the combo owns it.
    if (!dynamic_cast<TCategoryComboDelegate*>(Combo->itemDelegate()))
        Combo->setItemDelegate(new TCategoryComboDelegate(Combo));
}

void FillCategoryList(TCategoryList& CategoryList, QComboBox* Combo, qint32 ID, bool KeepAmpersand) {
    CategoryList.Load(CategoryTypeBit(ctCategory));
    // Looks further only for a real ID that the ordinary categories lack.
    if (ID > 0 && CategoryList.IndexOfCategory(ID) < 0) {
        // A category of a subscription or a shared calendar still shows by name.
        const QString name = CategoryList.DB().ReadFieldAsString(
            QStringLiteral("select Name from Categories where idCategory=:P0"), ID);
        // The kind is worked out from the stored name, and the list is loaded again with that kind
        // added. When no name is found, or the kind is the ordinary one, the list stays as it is
        // and the combo falls back to the empty choice.
        const TCategoryType kind = CategoryTypeOfName(name);
        if (!name.isEmpty() && kind != ctCategory)
            CategoryList.Load(CategoryTypeBit(ctCategory) | CategoryTypeBit(kind));
    }
    BuildCategoryList(CategoryList, Combo, ID, KeepAmpersand);
}

// --- Category menus --------------------------------------------------------------

void BuildCategoryMenu(QMenu* Menu, const TMenuClick& OnClick, const TCategoryList& CategoryList,
                       qint32 idCategory, bool Enabled, const TMenuClick& OnManage, bool CanEdit) {
    if (!Menu) return;
    PickMenusClear(Menu);
    UseCategoryDraw(Menu);
    QActionGroup* group = PickMenusNewGroup(Menu);
    TMenuItemData none;
    // Tag 0 stands for no category, and the entry is checked when idCategory is 0.
    none.Tag = 0;
    none.HelpContext = clNone;
    PickMenusAddRadio(Menu, nullptr, group, GetLangStrItem(875, 0), none, idCategory == 0, Enabled, OnClick);
    for (qsizetype i = 0; i < CategoryList.Count(); ++i) {
        TCategory* c = CategoryList.Get(i);
        // The list may hold other kinds as well, as after FillCategoryList. A current category of
        // such a kind gets no entry here, so none shows checked.
        if (c->Type() != ctCategory) continue;
        TMenuItemData data;
        data.Tag = c->idCategory();
        // Which field carries the colour depends on the draw kind: mdCategoryImage takes it from
        // ImageIndex, mdCategoryCaption from HelpContext. The filter menu below uses the second
        // form.
        data.ImageIndex = c->Color();
        data.HelpContext = clNone;
        data.DrawKind = mdCategoryImage;
        QString caption = c->GetName();
        if (c->IsHoliday()) caption += u' ' + HolidayMark();
        PickMenusAddRadio(Menu, nullptr, group, caption, data, c->idCategory() == idCategory, Enabled,
                          OnClick);
    }
    // The entry for managing categories needs both the right to edit and a handler.
    if (CanEdit && OnManage) {
        Menu->addSeparator();
        PickMenusAdd(Menu, nullptr, GetLangStr(3203), TMenuItemData(), OnManage);
    }
}

void FillCategoryMenu(QMenu* Menu, const TMenuClick& OnClick, TCategoryList& CategoryList, qint32 idCategory,
                      bool Enabled, const TMenuClick& OnManage) {
    CategoryList.Load(CategoryTypeBit(ctCategory));
    BuildCategoryMenu(Menu, OnClick, CategoryList, idCategory, Enabled, OnManage,
                      !CategoryList.DB().CategoryReadOnly());
}

void BuildCategoryFilterMenu(QMenu* Menu, const TMenuClick& OnClick, const TCategoryList& CategoryList,
                             const QStringList& CheckedList) {
    if (!Menu) return;
    const QStringList CheckedIDs = PickMenusUnquoted(CheckedList);
    // The first two and the last two entries belong to the menu's creator and survive a refill.
    // Everything between them, including the separator inserted below, is replaced.
    QAction* before = PickMenusKeepEnds(Menu, 2, 2);
    UseCategoryDraw(Menu);
    // An empty filter filters nothing, so every entry shows checked.
    const bool all = CheckedIDs.isEmpty();
    const QString blanks = QStringLiteral("   ");
    TMenuItemData none;
    none.Tag = 0;
    none.HelpContext = clNone;
    QAction* a = PickMenusAdd(Menu, before, GetLangStr(1160) + blanks, none, OnClick);
    a->setCheckable(true);
    a->setChecked(all || CheckedIDs.contains(NoCategoryFilterKey));
    Menu->insertSeparator(before);
    for (qsizetype i = 0; i < CategoryList.Count(); ++i) {
        TCategory* c = CategoryList.Get(i);
        TMenuItemData data;
        data.Tag = c->idCategory();
        data.HelpContext = c->Color();
        data.DrawKind = mdCategoryCaption;
        const QString caption = c->GetName() + (c->IsHoliday() ? u' ' + HolidayMark() + u' ' : blanks);
        QAction* item = PickMenusAdd(Menu, before, caption, data, OnClick);
        item->setCheckable(true);
        item->setChecked(all || CheckedIDs.contains(QString::number(c->idCategory())));
    }
}

void FillCategoryFilterMenu(QMenu* Menu, const TMenuClick& OnClick, TCategoryList& CategoryList,
                            const QStringList& CheckedIDs, TCategoryTypes Kinds) {
    CategoryList.Load(Kinds);
    BuildCategoryFilterMenu(Menu, OnClick, CategoryList, CheckedIDs);
}

// Turns the click on a filter entry into the new filter. The menu must have been filled from the
// same filter, because the check marks tell what was shown before the click.
void ToggleCategoryFilterEntry(QStringList& Filter, const QMenu* Menu, const QAction* Item,
                               qsizetype CategoryCount) {
    if (!Item) return;
    const QString id = QString::number(MenuItemData(Item).Tag);
    // The click has toggled the entry: unchecked now means it was shown.
    if (!Item->isChecked()) {
        // Removing the last id leaves the list empty, which again means no filter. The branch for
        // an empty filter collects ids from the check marks in the whole menu, so it counts on the
        // fixed entries at both ends not being checked.
        if (!Filter.isEmpty()) {
            Filter.removeAll(id);
        } else if (Menu) {
            // All were shown: every other shown category enters the filter.
            for (const QAction* entry : Menu->actions())
                if (entry != Item && entry->isCheckable() && entry->isChecked())
                    Filter << QString::number(MenuItemData(entry).Tag);
        }
    } else {
        if (!Filter.contains(id)) Filter << id;
        // The + 1 is the entry for items without a category. With 5 categories, 6 ids mean that
        // everything is chosen, and the filter becomes empty. CategoryCount must therefore match
        // the categories in the menu.
        if (Filter.size() == CategoryCount + 1) Filter.clear();
    }
}

void FillTagFilterMenu(QMenu* Menu, const TMenuClick& OnClick, const QStringList& CheckedList) {
    if (!Menu) return;
    const QStringList CheckedTags = PickMenusUnquoted(CheckedList);
    QAction* before = PickMenusKeepEnds(Menu, 2, 2);
    UseCategoryDraw(Menu);
    const bool all = CheckedTags.isEmpty();
    TMenuItemData untagged;
    // 999 marks the untagged entry for ToggleTagFilterEntry. The tag entries have no number and
    // are known by their caption.
    untagged.Tag = 999;
    untagged.HelpContext = clNone;
    QAction* a = PickMenusAdd(Menu, before, GetLangStr(1161), untagged, OnClick);
    a->setCheckable(true);
    a->setChecked(all || CheckedTags.contains(UntaggedFilterKey));
    Menu->insertSeparator(before);
    for (const QString& tag : TagNames.Items()) {
        TMenuItemData data;
        data.HelpContext = GetTagColor(tag);
        data.DrawKind = mdTagCaption;
        QAction* item = PickMenusAdd(Menu, before, tag, data, OnClick);
        item->setCheckable(true);
        item->setChecked(all || CheckedTags.contains(tag));
    }
}

void ToggleTagFilterEntry(QStringList& Filtered, const QMenu* Menu, const QAction* Item) {
    if (!Item) return;
    // An entry's tag as the list holds it (an escaped "&&" is one "&").
    const auto keyOf = [](const QAction* A) {
        // The untagged entry answers with its fixed key, since its caption changes with the
        // language.
        return MenuItemData(A).Tag == 999 ? UntaggedFilterKey
                                          : QString(A->text()).replace(QLatin1String("&&"), QLatin1String("&"));
    };
    const QString key = keyOf(Item);
    // The click has toggled the entry: unchecked now means it was checked.
    const bool wasChecked = !Item->isChecked();
    if (wasChecked && !Filtered.isEmpty()) {
        Filtered.removeAll(key);
    } else if (wasChecked) {
        // Every entry showed checked: all but the clicked one stay listed.
        const QList<QAction*> items = Menu ? Menu->actions() : QList<QAction*>();
        // Skips the two fixed entries at each end, the same ends FillTagFilterMenu keeps: of 8
        // entries it looks at 2 to 5. Both places must change together.
        for (qsizetype i = 2; i + 2 < items.size(); ++i) {
            const QAction* a = items[i];
            if (a == Item || a->isSeparator() || !a->isCheckable() || !a->isChecked()) continue;
            Filtered << keyOf(a);
        }
    } else {
        if (!Filtered.contains(key)) Filtered << key;
        // Every tag and the untagged entry chosen is no filter.
        if (Filtered.size() >= TagNames.Items().size() + 1) Filtered.clear();
    }
    // Sorted and without duplicates, the same choice always gives the same list, whatever the
    // order of the clicks.
    Filtered.removeDuplicates();
    Filtered.sort();
}

// --- Containers ------------------------------------------------------------------

void BuildCalendarMenu(QMenu* Menu, const TMenuClick& OnClick, const TAccountList& Accounts,
                       const TCalendarList& Calendars, qint32 idCalendar, bool Enabled) {
    if (!Menu) return;
    PickMenusClear(Menu);
    UseCategoryDraw(Menu);
    QActionGroup* group = PickMenusNewGroup(Menu);
    // Goes account by account, so the entries follow the order of the accounts. A calendar whose
    // account is not in the list does not appear.
    for (qsizetype a = 0; a < Accounts.Count(); ++a) {
        const TAccount* account = Accounts.Get(a);
        bool heading = false;
        for (qsizetype i = 0; i < Calendars.Count(); ++i) {
            TCalendar* c = Calendars.Get(i);
            if (c->idAccount() != account->idAccount()) continue;
            const bool current = c->idItem() == idCalendar;
            // Read-only calendars and those not of type ctTasks cannot be chosen, but the current
            // one is listed all the same, so that the menu shows where the item is.
            if ((c->ReadOnly() || c->Type() != ctTasks) && !current) continue;
            // The heading waits for the first calendar that is shown, so an account without one
            // leaves no bare heading.
            if (!heading) {
                PickMenusAddHeading(Menu, nullptr, account->GetName(), mdDefault);
                heading = true;
            }
            TMenuItemData data;
            data.Tag = c->idItem();
            data.HelpContext = clNone;
            // Without a colour the entry keeps its default drawing and gets no square.
            if (c->Color() != clNone) {
                data.ImageIndex = c->Color();
                data.DrawKind = mdCategoryImage;
            }
            PickMenusAddRadio(Menu, nullptr, group, QStringLiteral("   ") + c->GetName(), data, current,
                              Enabled, OnClick);
        }
    }
}

void FillCalendarMenu(QMenu* Menu, const TMenuClick& OnClick, TCalendarList& Calendars, qint32 idCalendar,
                      bool Enabled) {
    // The accounts are needed only while the menu is built. The entries keep ids and captions, so
    // this list may go at the end of the function.
    TAccountList accounts(Calendars.DB(), itTask);
    accounts.Load();
    Calendars.LoadAll();
    // With no calendar at all, one is created and stored, so opening the menu can write to the
    // database.
    if (Calendars.Count() == 0) {
        Calendars.AddNew();
        Calendars.Store(false);
    }
    BuildCalendarMenu(Menu, OnClick, accounts, Calendars, idCalendar, Enabled);
}

void BuildTreeInfoMenu(QMenu* Menu, const TMenuClick& OnClick, const TAccountList& Accounts,
                       const TTreeInfoList& Lists, qint32 idList, bool Enabled) {
    if (!Menu) return;
    // The entries before the first separator are the lists of the last fill; the separator and
    // what follows are fixed. New lists go before the separator.
    QAction* before = PickMenusKeepAfterSeparator(Menu);
    UseCategoryDraw(Menu);
    // The fixed entries are drawn like the lists.
    for (QAction* fixed : Menu->actions()) {
        if (fixed->isSeparator()) continue;
        // Only the draw kind changes; the Tag of the fixed entry must stay, as its click handler
        // may read it.
        TMenuItemData data = MenuItemData(fixed);
        data.DrawKind = mdCategoryToDo;
        SetMenuItemData(fixed, data);
    }
    QActionGroup* group = PickMenusNewGroup(Menu);
    for (qsizetype a = 0; a < Accounts.Count(); ++a) {
        const TAccount* account = Accounts.Get(a);
        bool heading = false;
        for (qsizetype i = 0; i < Lists.Count(); ++i) {
            TTreeInfo* list = Lists.Get(i);
            if (list->idAccount() != account->idAccount()) continue;
            const bool current = list->idItem() == idList;
            // A read-only list is offered only when it is the current one.
            if (list->GetReadOnly() && !current) continue;
            if (!heading) {
                PickMenusAddHeading(Menu, before, account->GetName(), mdCategoryToDo);
                heading = true;
            }
            TMenuItemData data;
            data.Tag = list->idItem();
            // CategoryToDoDrawItem takes -1 as no colour, so the list's own NoColor value is
            // translated here.
            data.ImageIndex = list->Color() != TTreeInfo::NoColor ? list->Color() : -1;
            data.DrawKind = mdCategoryToDo;
            PickMenusAddRadio(Menu, before, group, list->GetName(), data, current, Enabled, OnClick);
        }
    }
}

namespace {

// To-do lists and notebooks share this path and differ only in the kind of accounts loaded. As
// with the calendars, an empty list gets a first entry that is stored at once.
void PickMenusFillTreeInfo(QMenu* Menu, const TMenuClick& OnClick, TTreeInfoList& Lists,
                           TItemType AccountKind, qint32 idList, bool Enabled) {
    TAccountList accounts(Lists.DB(), AccountKind);
    accounts.Load();
    Lists.Load();
    if (Lists.Count() == 0) {
        Lists.AddNew();
        Lists.Store(false);
    }
    BuildTreeInfoMenu(Menu, OnClick, accounts, Lists, idList, Enabled);
}

} // namespace

void FillToDoListMenu(QMenu* Menu, const TMenuClick& OnClick, TTreeInfoList& Lists, qint32 idList,
                      bool Enabled) {
    PickMenusFillTreeInfo(Menu, OnClick, Lists, itToDo, idList, Enabled);
}

void FillNoteTreeMenu(QMenu* Menu, const TMenuClick& OnClick, TTreeInfoList& Notebooks, qint32 idNotebook,
                      bool Enabled) {
    PickMenusFillTreeInfo(Menu, OnClick, Notebooks, itNote, idNotebook, Enabled);
}

// --- Priority, status ------------------------------------------------------------

void FillPriorityMenu(QMenu* Menu, const TMenuClick& OnClick, bool Enabled, TBaseTask* Item) {
    if (!Menu) return;
    // Seven entries are taken as a menu already built here. They are then kept with the handler of
    // the first fill, and a later OnClick is ignored.
    if (Menu->actions().size() != 7) {
        PickMenusClear(Menu);
        QActionGroup* group = PickMenusNewGroup(Menu);
        TImageList* table = PickMenusMainImages("TableIL");
        for (int i = 0; i < 7; ++i) {
            TMenuItemData data;
            // Row i stands for priority 3 - i: row 0 is 3, row 3 is 0 and row 6 is -3. The check
            // below uses the same formula.
            data.Tag = 3 - i;
            data.ImageIndex = PriorityImageIndex(3 - i);
            QAction* a = PickMenusAddRadio(Menu, nullptr, group, QString(), data, false, Enabled, OnClick);
            if (table && data.ImageIndex >= 0) a->setIcon(table->Icon(data.ImageIndex));
        }
    }
    const QList<QAction*> actions = Menu->actions();
    for (int i = 0; i < 7; ++i) {
        QAction* a = actions[i];
        // State and texts are set on every call, so a kept menu follows the current item and
        // language. Without an item no row is checked.
        a->setEnabled(Enabled);
        a->setChecked(Item && Item->Priority() == 3 - i);
        a->setText(GetLangStrItem(865, i));
    }
}

void FillStatusMenu(QMenu* Menu, TVexaItem* Item, bool Enabled, const TMenuClick& OnClick, TDB* DB) {
    if (!Menu) return;
    TDB* db = Item ? &Item->DB() : DB;
    // The fourth entry needs a network database and an item that may be changed.
    const bool extra = db && db->NetworkDB() && Item && !Item->GetReadOnly();
    const int wanted = extra ? 4 : 3;
    QList<QAction*> actions = Menu->actions();
    // Only missing rows are added: a menu of three gets row 3 the first time it is needed. Rows
    // already there keep their old handler.
    if (actions.size() < wanted) {
        // A new row must join the group of the old ones, or two statuses could show checked at
        // once.
        QActionGroup* group = actions.isEmpty() ? PickMenusNewGroup(Menu) : actions.first()->actionGroup();
        if (!group) group = PickMenusNewGroup(Menu);
        for (int i = int(actions.size()); i < wanted; ++i) {
            TMenuItemData data;
            data.Tag = i;
            QAction* a = PickMenusAddRadio(Menu, nullptr, group, QString(), data, false, Enabled, OnClick);
            if (i == 1)
                if (TImageList* table = PickMenusMainImages("TableIL")) a->setIcon(table->Icon(1));
        }
        actions = Menu->actions();
    }
    // -1 matches no row, so without an item nothing is checked.
    const int status = Item ? int(Item->GetStatus()) : -1;
    for (int i = 0; i < int(actions.size()); ++i) {
        QAction* a = actions[i];
        a->setText(i < 3 ? GetLangStrItem(239, i) : GetLangStr(3464));
        a->setChecked(i == status);
        // Once made, the fourth row stays in the menu and is only hidden when it does not apply.
        if (i == 3) a->setVisible(extra);
    }
    bool customVisible = Item && Item->GetStatus() == isCustom;
    if (!customVisible && db) {
        quint64 read = 0, write = 0;
        db->GetNewItemAccess(read, write);
        // Without a custom item, row 2 shows only when new items get a read mask that is neither
        // empty nor all bits, which is access for some but not for everyone.
        customVisible = read != 0 && read != ~quint64(0);
    }
    actions[2]->setVisible(customVisible);
    // Enables or disables the kept rows too, which the loop above does not do.
    EnableMenuLeaves(Menu, Enabled);
}

// --- Colours ---------------------------------------------------------------------

void FillColorMenu(QMenu* Menu, const TMenuClick& OnClick, TColor Color, TColor Current,
                   const QString& Caption) {
    if (!Menu) return;
    PickMenusClear(Menu);
    UseCategoryDraw(Menu);
    TMenuItemData entry;
    entry.Tag = Color;
    entry.ImageIndex = Color;
    QString caption;
    // A given caption comes first, then the text for no colour. Only the last case, a real colour
    // without a caption of its own, paints a square before the text.
    if (!Caption.isEmpty())
        caption = Caption;
    else if (Color == clNone)
        caption = GetLangStr(3715);
    else {
        caption = GetLangStr(3714);
        // The entry shows its colour before the caption.
        entry.HelpContext = Color;
        entry.DrawKind = mdCategoryCaption;
    }
    if (entry.DrawKind == mdDefault) entry.HelpContext = clNone;
    QAction* first = PickMenusAdd(Menu, nullptr, caption, entry, OnClick);
    first->setCheckable(true);
    first->setChecked(Color == Current);
    // When the first entry already shows the current colour as checked, the palette presses no
    // swatch, so the choice is not marked twice.
    auto* palette = new TPickColorPaletteAction(Menu, Color == Current ? clNone : Current, OnClick);
    palette->setObjectName(QStringLiteral("ColorPalette"));
    TMenuItemData paletteData;
    paletteData.Tag = Current;
    SetMenuItemData(palette, paletteData);
    Menu->addAction(palette);
    TMenuItemData more;
    // Tag -1 sets this entry apart from the colour entries; FillColorsMenu uses the same value.
    more.Tag = -1;
    more.ImageIndex = -1;
    more.HelpContext = clNone;
    PickMenusAdd(Menu, nullptr, GetLangStr(1437), more, OnClick);
}

void FillColorsMenu(QMenu* Menu, const TMenuClick& OnClick, TColor Current, const QList<TColor>& Colors) {
    if (!Menu) return;
    PickMenusClear(Menu);
    UseCategoryDraw(Menu);
    QActionGroup* group = PickMenusNewGroup(Menu);
    bool matched = false;
    for (TColor color : Colors) {
        TMenuItemData data;
        data.Tag = color;
        data.ImageIndex = color;
        // A colour is shown as a swatch without text, while clNone has nothing to paint and so
        // gets a caption and default drawing.
        data.DrawKind = color == clNone ? mdDefault : mdColorSwatch;
        const bool checked = color == Current;
        matched = matched || checked;
        PickMenusAddRadio(Menu, nullptr, group, color == clNone ? GetLangStr(899) : QString(), data, checked,
                          true, OnClick);
    }
    TMenuItemData more;
    more.Tag = -1;
    // When the current colour is not in the list, this last entry is the checked one.
    PickMenusAddRadio(Menu, nullptr, group, GetLangStr(1437), more, !matched, true, OnClick);
}

// --- Tags ------------------------------------------------------------------------

void FillTagsMenu(QMenu* Menu, TVexaItemList& Items, const QString& IDs, const TMenuClick& OnClick) {
    if (!Menu) return;
    QAction* before = nullptr;
    const QList<QAction*> actions = Menu->actions();
    // The first five entries are fixed; the tags after them are replaced and appended at the end.
    for (qsizetype i = 5; i < actions.size(); ++i)
        PickMenusDeleteAction(Menu, actions[i]);
    UseCategoryDraw(Menu);
    QList<TVexaItem*> items;
    QStringList ids;
    SetCommaTextPlain(ids, IDs);
    for (const QString& id : ids) {
        bool ok = false;
        const qint64 value = id.toLongLong(&ok);
        // Texts that are no number and ids not in the list are passed over.
        if (ok)
            if (TVexaItem* item = Items.FindItem(value)) items.append(item);
    }
    for (const QString& tag : TagNames.Items()) {
        TMenuItemData data;
        data.HelpContext = GetTagColor(tag);
        data.DrawKind = mdTagCaption;
        QAction* a = PickMenusAdd(Menu, before, tag, data, OnClick);
        a->setCheckable(true);
        // A tag shows checked only when each item found has it: with three items and the tag on
        // two of them, it stays unchecked.
        const bool everyItem =
            std::all_of(items.begin(), items.end(), [&](const TVexaItem* item) { return item->HasTag(tag); });
        a->setChecked(everyItem);
    }
}

// --- Folders ---------------------------------------------------------------------

void FillFolderMenu(QMenu* Menu, const QList<const TMenuMailFolder*>& Folders, qint64 idFolder,
                    const QList<const TMenuMailMessage*>& Messages, const TMenuPopup& OnPopup,
                    const TMenuClick& OnClick) {
    if (!Menu) return;
    // Replaces the entries before the first separator with one level of the folder tree: the
    // folders right under idFolder, then its messages.
    QAction* before = PickMenusKeepAfterSeparator(Menu);
    for (const TMenuMailFolder* folder : Folders) {
        if (!folder || folder->FolderParentID() != idFolder) continue;
        auto* sub =
            new QMenu(QStringLiteral("[") + PickMenusDoubleAmpersands(folder->FolderName()) + u']', Menu);
        QAction* a = sub->menuAction();
        TMenuItemData data;
        data.Tag = folder->FolderID();
        data.Object = folder;
        SetMenuItemData(a, data);
        if (OnPopup) {
            // The submenu starts empty and OnPopup is called each time it is about to open, so
            // deeper levels can be filled on demand.
            QPointer<QMenu> guard(sub);
            QObject::connect(sub, &QMenu::aboutToShow, sub, [guard, OnPopup] {
                if (guard) OnPopup(guard);
            });
        }
        Menu->insertAction(before, a);
    }
    for (const TMenuMailMessage* message : Messages) {
        if (!message || message->MessageFolderID() != idFolder) continue;
        QString caption = message->MessageSubject();
        if (caption.isEmpty()) {
            QString body = message->MessageBodyText().trimmed();
            // The pair goes first, so a Windows line break becomes one space and not two.
            body.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
            body.replace(u'\r', u' ');
            body.replace(u'\n', u' ');
            // At most 30 characters of the body are used, and the dots follow a shorter body too:
            // "Hello" becomes "Hello...".
            caption = body.left(30) + QStringLiteral("...");
        }
        TMenuItemData data;
        data.Object = message;
        PickMenusAdd(Menu, before, PickMenusDoubleAmpersands(caption), data, OnClick);
    }
}

// Entries that open a submenu are not touched themselves, so the submenus can still be opened
// while their entries are disabled. Headings count as leaves, so in a menu with headings this
// would enable them as well.
void EnableMenuLeaves(QMenu* Menu, bool Enabled) {
    if (!Menu) return;
    for (QAction* a : Menu->actions()) {
        if (QMenu* sub = a->menu())
            EnableMenuLeaves(sub, Enabled);
        else
            a->setEnabled(Enabled);
    }
}

// --- Drawing ---------------------------------------------------------------------

void TCategoryDraw::CategoryDrawImage(QPainter& Canvas, const QAction& Item, const QRect& ImageRect) {
    if (!Item.isEnabled()) return;
    const TMenuItemData data = MenuItemData(&Item);
    // The checked entry gets a coloured frame, 3 pixels wide on each side, in place of the usual
    // check mark.
    if (Item.isChecked()) Canvas.fillRect(ImageRect.adjusted(-3, -3, 3, 3), ToQColor(PickMenusCheckedColor));
    DrawColorSquare(Canvas, ImageRect.left(), ImageRect.top(), ImageRect.width(), data.ImageIndex);
}

void TCategoryDraw::CategoryPaintCaption(QPainter& Canvas, const QAction& Item, const QRect& Rect,
                                         const QColor& TextColor) {
    const TMenuItemData data = MenuItemData(&Item);
    QRect r = Rect;
    if (data.HelpContext != clNone) {
        const int side = ScaleByDPI(16);
        // The square is centred in the row: unscaled, 16 in a row of 22 starts 3 below its top.
        // The text then begins at 20, which leaves a gap of 4.
        DrawColorSquare(Canvas, r.left(), r.top() + (r.height() - side) / 2, side, data.HelpContext);
        r.setLeft(r.left() + ScaleByDPI(20));
    }
    Canvas.save();
    Canvas.setPen(TextColor);
    QString caption = Item.text();
    const qsizetype palm = caption.indexOf(HolidayMark());
    if (palm < 0) {
        Canvas.drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine | Qt::TextShowMnemonic,
                        caption);
    } else {
        // The mark is drawn apart from the name because it goes through the colour font. The name
        // is trimmed so that the width measured below is that of the drawn text; anything after
        // the mark is not painted.
        const QString text = caption.left(palm).trimmed();
        Canvas.drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine | Qt::TextShowMnemonic,
                        text);
        const int width = Canvas.fontMetrics().horizontalAdvance(text);
        // Starts 2 units after the name and reaches beyond the caption's right edge, so the mark
        // is not cut off after a long name. sizeFromContents widens such entries for this.
        const QRect palmRect(r.left() + width + ScaleByDPI(2), r.top() - 1,
                             r.width() - width + ScaleByDPI(30), r.height() + 1);
        const QRect textRect(palmRect.left(),
                             palmRect.top() + (palmRect.height() - Canvas.fontMetrics().height()) / 2,
                             palmRect.width(), Canvas.fontMetrics().height());
        DrawTextColorFont(Canvas, palmRect, textRect, HolidayMark());
    }
    Canvas.restore();
}

// Paints the whole row itself, background included; nothing of the style's own drawing lies
// beneath it.
void TCategoryDraw::CategoryToDoDrawItem(QPainter& Canvas, const QAction& Item, const QRect& Rect, bool Hot) {
    const TMenuItemData data = MenuItemData(&Item);
    Canvas.save();
    const bool checked = Item.isChecked();
    Canvas.fillRect(Rect, ToQColor(checked ? clHighlight : clWindow));
    QColor text = ToQColor(checked ? clHighlightText : clWindowText);
    // Greys only disabled entries with Tag 0. A disabled list has an id and keeps its normal text
    // colour.
    if (!Item.isEnabled() && data.Tag == 0) text = ToQColor(clGrayText);
    int left = Rect.left() + ScaleByDPI(8);
    if (data.Tag != 0) {
        const QRect mark(Rect.left() + ScaleByDPI(10), Rect.top() + (Rect.height() - ScaleByDPI(13)) / 2,
                         ScaleByDPI(6), ScaleByDPI(13));
        // Without a colour only the mark is left out; its room stays, so the names line up.
        // Unscaled, from a left edge of 0, the mark covers 10 to 15 and the name starts at 24. An
        // entry with Tag 0 starts at 8.
        if (data.ImageIndex != -1) {
            Canvas.setBrush(ToQColor(data.ImageIndex));
            DrawRoundRect(Canvas, mark, 5, data.ImageIndex);
        }
        left = mark.right() + 1 + ScaleByDPI(8);
    }
    Canvas.setPen(text);
    Canvas.drawText(QRect(left, Rect.top(), std::max(0, Rect.right() - left), Rect.height()),
                    Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine | Qt::TextShowMnemonic,
                    Item.text());
    if (Hot) {
        Canvas.setPen(ToQColor(clHighlight));
        Canvas.setBrush(Qt::NoBrush);
        // One less in width and height, because drawRect paints its right and bottom lines just
        // outside the given size.
        Canvas.drawRect(Rect.adjusted(0, 0, -1, -1));
    }
    Canvas.restore();
}

QString TCategoryDraw::TagCaptionMarkup(const QString& Caption, int Color) {
    QString name = Caption;
    // A name is text, never markup.
    name.replace(u'<', QStringLiteral("&lt;"));
    name.replace(u'>', QStringLiteral("&gt;"));
    const TColor rgb = Color & 0xFFFFFF;
    // A TColor has red in its lowest byte, while the markup wants red first. So 13999409, which is
    // D59D31 in hex, is written as 319dd5. The padding to six digits keeps colours with little red
    // valid.
    const int value = (RedOf(rgb) << 16) | (GreenOf(rgb) << 8) | BlueOf(rgb);
    // The name is filled in last, so a "%1" inside a tag is not taken for a placeholder.
    return QStringLiteral("<fb color=\"#%1\"> %2 </fb>").arg(value, 6, 16, QLatin1Char('0')).arg(name);
}

void TCategoryDraw::TagPaintCaption(QPainter& Canvas, const QAction& Item, const QRect& Rect,
                                    const QColor& TextColor) {
    QRect r = Rect.adjusted(-ScaleByDPI(2), 0, ScaleByDPI(4), 1);
    QString caption = Item.text();
    // The colour is looked up by the caption at paint time, so the HelpContext stored with the
    // entry is not used here. The caption must therefore be the exact tag.
    const int color = GetTagColor(caption);
    Canvas.save();
    if (color == NoTagColor) {
        Canvas.setPen(TextColor);
        Canvas.drawText(r.adjusted(-1, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                        u' ' + caption);
    } else {
        Canvas.fillRect(r, ToQColor(color));
        // White text on dark colours and black on light ones, split at half brightness.
        Canvas.setPen(ToQColor(ColorBrightness(color) < 0.5 ? clWhite : clBlack));
        const QColor background = ToQColor(color);
        DrawTagText(Canvas, TagCaptionMarkup(caption, color), r, DT_VCENTER | DT_SINGLELINE, &background);
    }
    Canvas.restore();
}

// Over a fresh instance of the application's style: a proxy without one
// would fall back to the desktop's style, not the one the program set.
TCategoryDrawStyle::TCategoryDrawStyle()
    : QProxyStyle(QApplication::style() ? QStyleFactory::create(QApplication::style()->name()) : nullptr) {}

void TCategoryDrawStyle::drawControl(ControlElement Element, const QStyleOption* Option, QPainter* Painter,
                                     const QWidget* Widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(Option);
    // Only menu items look up an action, so other controls cost no search. An action is found only
    // when item is set, which is why the code below may use item freely.
    const QAction* action = Element == CE_MenuItem && item ? PickMenusActionOf(Option, Widget) : nullptr;
    const int kind = action ? MenuItemData(action).DrawKind : mdDefault;
    if (!action || kind == mdDefault || item->menuItemType == QStyleOptionMenuItem::Separator) {
        QProxyStyle::drawControl(Element, Option, Painter, Widget);
        return;
    }
    // A disabled entry under the mouse does not count as selected, so it gets neither highlighted
    // text nor the outline.
    const bool selected = item->state & State_Selected && item->state & State_Enabled;
    const QColor text =
        item->palette.color(item->state & State_Enabled ? QPalette::Active : QPalette::Disabled,
                            selected ? QPalette::HighlightedText : QPalette::Text);
    // The option passed in is constant, so the parts not to be painted are removed from a copy.
    QStyleOptionMenuItem opt = *item;
    switch (kind) {
    case mdCategoryImage: {
        // The style paints background and text, but no check mark and no icon: the colour square
        // takes their place, and its frame shows the checked state.
        opt.checkType = QStyleOptionMenuItem::NotCheckable;
        opt.checked = false;
        opt.icon = QIcon();
        QProxyStyle::drawControl(Element, &opt, Painter, Widget);
        // The square shrinks in low rows to leave 2 pixels above and below: unscaled, a row of 24
        // gets 14, a row of 16 gets 12.
        const int side = std::min(ScaleByDPI(14), opt.rect.height() - 4);
        const QRect image(opt.rect.left() + ScaleByDPI(6), opt.rect.top() + (opt.rect.height() - side) / 2,
                          side, side);
        TCategoryDraw::CategoryDrawImage(*Painter, *action, image);
        break;
    }
    case mdCategoryCaption:
    case mdTagCaption:
    case mdColorSwatch: {
        // With the text removed the style paints the background and the check mark, and the
        // caption is then drawn over it here.
        opt.text.clear();
        QProxyStyle::drawControl(Element, &opt, Painter, Widget);
        const QRect caption(PickMenusTextLeft(opt), opt.rect.top(),
                            opt.rect.right() - PickMenusTextLeft(opt) - 8, opt.rect.height());
        Painter->save();
        Painter->setFont(opt.font);
        if (kind == mdCategoryCaption)
            TCategoryDraw::CategoryPaintCaption(*Painter, *action, caption, text);
        else if (kind == mdTagCaption)
            TCategoryDraw::TagPaintCaption(*Painter, *action, caption, text);
        else {
            const QRect swatch = caption.adjusted(0, 3, 0, -3);
            // A slightly darker rectangle first, then the colour one pixel further in, which
            // leaves a border that shows even for light colours.
            Painter->fillRect(swatch, ToQColor(AdjustLuminance(MenuItemData(action).ImageIndex, -24)));
            Painter->fillRect(swatch.adjusted(1, 1, -1, -1), ToQColor(MenuItemData(action).ImageIndex));
        }
        Painter->restore();
        break;
    }
    case mdCategoryToDo:
        Painter->save();
        Painter->setFont(opt.font);
        TCategoryDraw::CategoryToDoDrawItem(*Painter, *action, opt.rect, selected);
        Painter->restore();
        break;
    default:
        QProxyStyle::drawControl(Element, Option, Painter, Widget);
    }
}

// Adds the room that the drawing above needs. An entry without text, such as a colour swatch, is
// at least 110 wide. One with text grows by 24, or by 54 with the holiday mark, so an unscaled 100
// becomes 124 or 154.
QSize TCategoryDrawStyle::sizeFromContents(ContentsType Type, const QStyleOption* Option, const QSize& Size,
                                           const QWidget* Widget) const {
    QSize s = QProxyStyle::sizeFromContents(Type, Option, Size, Widget);
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(Option);
    if (Type != CT_MenuItem || !item || item->menuItemType == QStyleOptionMenuItem::Separator) return s;
    // Sizes are asked before the entries have their places, so the room for
    // colour marks and the palm is given to every entry of a pick menu.
    if (item->text.isEmpty() && item->menuItemType == QStyleOptionMenuItem::Normal)
        s.setWidth(std::max(s.width(), ScaleByDPI(110)));
    else
        s.rwidth() += ScaleByDPI(item->text.contains(HolidayMark()) ? 54 : 24);
    return s;
}

void UseCategoryDraw(QMenu* Menu) {
    // One style serves all pick menus. The guarded pointer turns null when the application object
    // deletes the style, so it is never used after that.
    static QPointer<TCategoryDrawStyle> style;
    if (!Menu) return;
    // A new application style (the theme switch) gets a new proxy; menus
    // built before keep theirs until they are filled again.
    if (style && QApplication::style() && style->baseStyle()->name() != QApplication::style()->name())
        style = nullptr;
    if (!style) {
        style = new TCategoryDrawStyle();
        // QWidget::setStyle does not take ownership, so the application object owns the style. A
        // replaced one is not deleted either, as older menus may still paint with it.
        if (qApp) style->setParent(qApp);
    }
    // Setting a style makes the menu polish itself again, so this is skipped when it already has
    // the right one.
    if (Menu->style() != style) Menu->setStyle(style);
}
