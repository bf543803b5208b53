/*
 * Translates between a toolbar's actions and its layout text. SetToolbarLayout keeps a position
 * that grows with every part of the text: what lies before it is settled, what lies behind it is
 * still to be placed, and whatever is left there at the end is hidden or, if a separator, deleted.
 * GetToolbarLayout reads the same arrangement back from order, visibility and group index. Both
 * treat plain mode (whole toolbar, visible items) and module mode (items behind the first
 * separator, grouped) differently, so text and toolbar must be used with the same mode.
 */
#include "ui/foundation/ToolbarLayout.h"

#include "ui/foundation/PickMenus.h"

#include <QAction>
#include <QStringList>
#include <QToolBar>
#include <QWidget>
#include <QWidgetAction>
#include <cstdlib>

namespace {

// Marks an action as a blank gap; IsToolbarGap goes by this property alone.
constexpr const char* ToolbarGapProperty = "ToolbarGap";
// The group of items that are off the toolbar. The sign is kept beside it, so comparisons use the
// absolute value.
constexpr int ToolbarHiddenGroup = 999;
constexpr int ToolbarModuleGapWidth = 5;

qint64 ToolbarItemTag(const QAction* Item) {
    return MenuItemData(Item).Tag;
}

// A partner is never named in a module layout: it follows the item whose tag is its negative, 825
// behind -825.
bool ToolbarIsPartnerTag(qint64 Tag) {
    return Tag >= 825 && Tag <= 827;
}

bool ToolbarIsHiddenGroup(const QAction* Item) {
    return std::abs(ToolbarGroupIndex(Item)) == ToolbarHiddenGroup;
}

int ToolbarSign(int Value) {
    return Value < 0 ? -1 : (Value > 0 ? 1 : 0);
}

// Gives Item the group, keeping the sign of its former group index (0 stays 0).
void ToolbarSetGroup(QAction* Item, int Group) {
    // For example, an item at -999 given group 3 becomes -3.
    SetToolbarGroupIndex(Item, Group * ToolbarSign(ToolbarGroupIndex(Item)));
}

int ToolbarFirstSeparator(const QList<QAction*>& Items) {
    for (int i = 0; i < Items.size(); ++i)
        if (IsToolbarSeparator(Items[i])) return i;
    return -1;
}

// Moves Item to Position among the toolbar's actions.
void ToolbarMoveTo(QToolBar* Toolbar, QAction* Item, int Position) {
    // Position counts in the list without Item. In A, B, C, moving A to 2 leaves B, C; 2 is then
    // past the end, so A is appended.
    QList<QAction*> items = Toolbar->actions();
    const int from = int(items.indexOf(Item));
    if (from == Position) return;
    const bool visible = Item->isVisible();
    Toolbar->removeAction(Item);
    items = Toolbar->actions();
    QAction* before = Position < items.size() ? items[Position] : nullptr;
    Toolbar->insertAction(before, Item);
    Item->setVisible(visible);
}

void ToolbarInsertAt(QToolBar* Toolbar, QAction* Item, int Position) {
    const QList<QAction*> items = Toolbar->actions();
    Toolbar->insertAction(Position < items.size() ? items[Position] : nullptr, Item);
}

// Delphi's comma text: commas separate, so do blanks outside double quotes.
QStringList ToolbarSplitLayout(const QString& Layout) {
    // pending records that a part has begun even if it is still empty, so that "" at the end
    // counts as a part while a trailing comma adds none. The text 1 2,"3 4", gives the parts 1, 2
    // and 3 4.
    QStringList parts;
    QString part;
    bool quoted = false;
    bool pending = false;
    for (const QChar c : Layout) {
        if (c == u'"') {
            quoted = !quoted;
            pending = true;
        } else if (!quoted && c == u',') {
            parts.append(part);
            part.clear();
            pending = false;
        } else if (!quoted && c.isSpace()) {
            if (!part.isEmpty()) {
                parts.append(part);
                part.clear();
                pending = false;
            }
        } else {
            part += c;
            pending = true;
        }
    }
    if (pending || !part.isEmpty()) parts.append(part);
    return parts;
}

} // namespace

// A null item and an item without the property both read as 0, the group of an item that no layout
// has placed.
int ToolbarGroupIndex(const QAction* Item) {
    return Item ? Item->property(ToolbarGroupIndexProperty).toInt() : 0;
}

void SetToolbarGroupIndex(QAction* Item, int GroupIndex) {
    if (Item) Item->setProperty(ToolbarGroupIndexProperty, GroupIndex);
}

QAction* NewToolbarGap(QToolBar* Toolbar, int Width) {
    auto* gap = new QWidgetAction(Toolbar);
    auto* blank = new QWidget;
    blank->setFixedSize(Width, 1);
    // The action takes ownership of the blank widget, so deleting the gap deletes both.
    gap->setDefaultWidget(blank);
    gap->setProperty(ToolbarGapProperty, true);
    return gap;
}

bool IsToolbarGap(const QAction* Item) {
    return Item && Item->property(ToolbarGapProperty).toBool();
}

bool IsToolbarSeparator(const QAction* Item) {
    return Item && (Item->isSeparator() || IsToolbarGap(Item));
}

// Separators are skipped, so a search for any tag, 0 included, never answers a gap or a line.
int IndexOfTag(QToolBar* Toolbar, qint64 Tag) {
    if (!Toolbar) return -1;
    const QList<QAction*> items = Toolbar->actions();
    for (int i = 0; i < items.size(); ++i)
        if (!IsToolbarSeparator(items[i]) && ToolbarItemTag(items[i]) == Tag) return i;
    return -1;
}

bool RemoveToolbarItem(QToolBar* Toolbar, QAction* Item) {
    if (!Toolbar || !Item || !Toolbar->actions().contains(Item)) return false;
    // An item no layout has placed yet (group 0) counts as one of the first group.
    SetToolbarGroupIndex(Item, ToolbarGroupIndex(Item) < 0 ? -999 : 999);
    Item->setVisible(false);
    Toolbar->removeAction(Item);
    // The item stays among the toolbar's actions, where a later layout that names its tag can
    // still find it.
    Toolbar->addAction(Item);
    return true;
}

QString GetToolbarLayout(QToolBar* Toolbar, bool PlainMode) {
    QStringList out;
    if (!Toolbar) return QStringLiteral("empty");
    const QList<QAction*> items = Toolbar->actions();
    if (PlainMode) {
        // Plain mode writes what is visible: a gap as 0, a line as 3, a button as its tag.
        for (QAction* item : items) {
            if (!item->isVisible()) continue;
            if (IsToolbarSeparator(item))
                out.append(IsToolbarGap(item) ? QStringLiteral("0") : QStringLiteral("3"));
            else
                out.append(QString::number(ToolbarItemTag(item)));
        }
    } else {
        int group = 3;
        // Without a separator the start index is 0 and the loop does not run, so such a toolbar
        // reads as empty.
        for (int i = ToolbarFirstSeparator(items) + 1; i > 0 && i < items.size(); ++i) {
            QAction* item = items[i];
            if (IsToolbarSeparator(item)) {
                QAction* next = i + 1 < items.size() ? items[i + 1] : nullptr;
                // A separator at the end or before a hidden item is not written; this drops the
                // closing gap that SetToolbarLayout adds by itself.
                if (!next || ToolbarIsHiddenGroup(next)) continue;
                // The code 2 is written once, at the step from group 3 to the next group; other
                // separators are 0. Items A, B in group 3, a gap and C in group 2 read as A,B,2,C.
                if (group != 3 || IsToolbarSeparator(next) || std::abs(ToolbarGroupIndex(next)) == 3) {
                    out.append(QStringLiteral("0"));
                } else {
                    out.append(QStringLiteral("2"));
                    group = 2;
                }
                continue;
            }
            if (ToolbarIsPartnerTag(ToolbarItemTag(item)) || ToolbarIsHiddenGroup(item)) continue;
            out.append(QString::number(ToolbarItemTag(item)));
        }
    }
    const QString layout = out.join(u',');
    return layout.trimmed().isEmpty() ? QStringLiteral("empty") : layout;
}

void SetToolbarLayout(QToolBar* Toolbar, const QString& Layout, bool NoUpdate, bool PlainMode) {
    if (!Toolbar) return;
    // Updates are switched on again at the end only if this call switched them off.
    const bool locked = !NoUpdate && Toolbar->updatesEnabled();
    if (locked) Toolbar->setUpdatesEnabled(false);
    int position = 0;
    // Module mode starts right behind the first separator, or at 0 when there is none.
    if (!PlainMode) position = ToolbarFirstSeparator(Toolbar->actions()) + 1;
    int group = 3;
    // Places the item of Tag at the position, unless an earlier part of the
    // layout placed it already (a tag named twice stays at its first mention).
    const auto place = [&](qint64 Tag) {
        const int index = IndexOfTag(Toolbar, Tag);
        // IndexOfTag answers -1 for a tag the toolbar lacks, which is below every position, so
        // unknown tags are dropped here too.
        if (index < position) return;
        QAction* item = Toolbar->actions()[index];
        if (PlainMode)
            item->setVisible(true);
        else {
            ToolbarSetGroup(item, group);
            item->setVisible(true);
        }
        ToolbarMoveTo(Toolbar, item, position);
        ++position;
    };
    for (const QString& part : ToolbarSplitLayout(Layout)) {
        bool ok = false;
        qint64 number = part.trimmed().toLongLong(&ok);
        // A part that is no number, such as the word empty, is looked up as tag -1.
        if (!ok) number = -1;
        if (number >= 0 && number <= 3) {
            QAction* separator = nullptr;
            // Module mode shows every code as a gap, and codes 1 and 2 also choose the group of
            // the items that follow. Plain mode draws a gap for 0 and a line for 1 to 3.
            if (!PlainMode)
                separator = NewToolbarGap(Toolbar, ToolbarModuleGapWidth);
            else if (number == 0)
                separator = NewToolbarGap(Toolbar, ToolbarModuleGapWidth);
            else {
                separator = new QAction(Toolbar);
                separator->setSeparator(true);
            }
            ToolbarInsertAt(Toolbar, separator, position);
            ++position;
            if (!PlainMode && number == 1) group = 3;
            if (!PlainMode && number == 2) group = 2;
            continue;
        }
        if (!PlainMode && ToolbarIsPartnerTag(number)) continue;
        place(number);
        // The partner goes directly behind its item: placing -826 also places 826.
        if (!PlainMode && ToolbarIsPartnerTag(-number)) place(-number);
    }
    if (!PlainMode) {
        // Closes the shown items off from the hidden ones behind them. It lies before the
        // position, so the clean-up below leaves it in place.
        ToolbarInsertAt(Toolbar, NewToolbarGap(Toolbar, ToolbarModuleGapWidth), position);
        ++position;
    }
    // The former separators have been pushed behind the position by now and are deleted; buttons
    // are only hidden, since a later layout may name them. The list is a copy, so deleting does
    // not disturb the loop.
    QList<QAction*> items = Toolbar->actions();
    for (int i = int(items.size()) - 1; i >= position; --i) {
        QAction* item = items[i];
        if (IsToolbarSeparator(item)) {
            delete item;
        } else {
            item->setVisible(false);
            if (!PlainMode)
                SetToolbarGroupIndex(item, ToolbarHiddenGroup * ToolbarSign(ToolbarGroupIndex(item)));
        }
    }
    if (locked) Toolbar->setUpdatesEnabled(true);
}

QString ShownToolbarLayout(QToolBar* Toolbar, const QString& Layout) {
    // Tries the layout on the real toolbar and then writes the former one back. Both writes pass
    // NoUpdate, so blocking the repaint between them is up to the caller.
    const QString before = GetToolbarLayout(Toolbar, false);
    SetToolbarLayout(Toolbar, Layout, true, false);
    const QString shown = GetToolbarLayout(Toolbar, false);
    SetToolbarLayout(Toolbar, before, true, false);
    return shown;
}
