/*
 * Supplies the drawing, holiday lookup, tree clean-up and toolbar customising that a calendar
 * window draws on. The free functions keep no state of their own; they paint on the canvas, or
 * edit the tree, that the caller hands in. Holiday lookup works in two stages: a refill turns the
 * task list into sorted day ranges, and later queries search those ranges without going back to
 * the tasks. Toolbar changes, whether made in the dialog or by removing one button, end the same
 * way, with the layout saved to the settings and then the toolbar laid out again.
 */
#include "modules/calendar/CalendarWindowServices.h"

#include "core/items/BaseTask.h"
#include "core/items/Category.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "modules/calendar/ChineseLunarDates.h"
#include "modules/calendarviews/DisplayItems.h"
#include "modules/frames/CustomizeToolbarDlg.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/TreeNodes.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QSet>
#include <QToolBar>
#include <QTreeView>
#include <algorithm>
#include <cmath>

const QString CF_VexaTask = QStringLiteral("application/x-vexa-task");

// StoreLayout compares this text with the output of GetToolbarLayout as a whole string, so it has
// to keep exactly that format; a stray space would make the default order count as a custom one.
const QString CalendarDefaultToolbarLayout =
    QStringLiteral("-831,-832,0,-824,-825,-850,-826,-827,-1919,2,-1924,-6042");

void CalendarUnitStartUp() {
    // Qt's clipboard takes MIME types as they are: the format's name is all
    // the module keeps.
}

void CalendarUnitShutDown() {
    FreeChineseLunarDates();
}

// --- Planner hooks ------------------------------------------------------------------------------

void DrawPlanItemIcon(QObject*, TImageList* AImages, int AIndex, QPainter& ACanvas, int ALeft, int ATop, int, int) {
    DrawImageAdaptive(ACanvas, AImages, AIndex, ALeft, ATop);
}

TMoreMarkerColors MoreMarkerColors(bool Dark) {
    return Dark ? TMoreMarkerColors{0xDAD0C8, 0x342E2A, 0x413934} : TMoreMarkerColors{0x68554A, 0xF5F3F2, 0xF0E9E4};
}

void DrawMoreMarker(QPainter& Canvas, const QRect& Rect, int Count, const QFont& MonthPlannerFont, bool YearPlanner,
                    bool Hot) {
    const TMoreMarkerColors colors = MoreMarkerColors(DarkStyleActive());
    QFont font = MonthPlannerFont;
    // Points to take off the planner's font. A font sized in pixels reports a point size of -1 and
    // goes through the second branch, where the step is scaled by 4/3: 3 points become 4 pixels, 1
    // point becomes 1. Both branches stop at size 1.
    const qreal smaller = YearPlanner ? 3 : 1;
    if (font.pointSizeF() > 0)
        font.setPointSizeF(std::max<qreal>(1, font.pointSizeF() - smaller));
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, font.pixelSize() - int(std::lround(smaller * 4 / 3))));
    Canvas.save();
    Canvas.fillRect(Rect, ToQColor(Hot ? colors.HotFill : colors.Fill));
    Canvas.setFont(font);
    Canvas.setPen(ToQColor(colors.Text));
    const QString text =
        YearPlanner ? QStringLiteral("+%1").arg(Count) : GetLangStr(2116).replace(QLatin1String("%d"), QString::number(Count));
    Canvas.drawText(Rect, Qt::AlignCenter | Qt::TextSingleLine, text);
    Canvas.restore();
}

// Rebuilds FRanges from scratch as inclusive whole-day pairs, sorted and with gaps between them,
// which is the form IsHolidayDate relies on. Later changes to the tasks show up only after another
// call.
void THolidayDays::Refill(const TBaseTaskList& Items) {
    FRanges.clear();
    for (qsizetype i = 0; i < Items.Count(); ++i) {
        const TBaseTask* item = Items.Get(i);
        if (!item->Category().IsHoliday()) continue;
        const double start = item->CalendarStartTime().Value();
        const double end = item->CalendarEndTime().Value();
        // Day d is covered when start < d + 1 and end > d.
        const qint64 first = qint64(std::floor(start));
        // An end exactly at midnight does not cover the day it begins: 10.5 to 12.0 gives days 10
        // to 11. An empty span at 10.0 gives last = 9 and is dropped, while one at 10.5 still
        // covers day 10.
        const qint64 last = qint64(std::ceil(end)) - 1;
        if (last < first || !(end > double(first))) continue;
        FRanges.emplace_back(first, last);
    }
    std::sort(FRanges.begin(), FRanges.end());
    std::vector<std::pair<qint64, qint64>> merged;
    for (const auto& r : FRanges) {
        // The + 1 also joins ranges that merely touch: 3 to 5 and 6 to 8 become 3 to 8. The max
        // keeps a long range from being cut short by one that lies inside it.
        if (!merged.empty() && r.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }
    FRanges = std::move(merged);
}

bool THolidayDays::IsHolidayDate(TDateTime Day) const {
    const qint64 d = qint64(std::floor(Day.Value()));
    // Finds the first range starting after the day, so the one before it is the last that starts
    // on or before it. As the ranges don't overlap, no other can hold the day.
    auto it = std::upper_bound(FRanges.begin(), FRanges.end(), d,
                               [](qint64 Value, const std::pair<qint64, qint64>& Range) { return Value < Range.first; });
    if (it == FRanges.begin()) return false;
    --it;
    return d <= it->second;
}

void DrawItemTags(TSPDisplayItem* Item, const QString& Tags, QPainter& Canvas, const QRect& Space,
                  const QString& FindText, TImageList* Buttons) {
    // Cleared before any early return, so an icon rectangle from an earlier paint can't outlive
    // the icon.
    if (Item) Item->TagsIconRect = QRect();
    // Digit 1 of [Options] HideTags: the calendar module hides tags.
    if ((Settings::Options::HideTags.Get() >> 1) & 1) return;
    if (Tags.isEmpty()) return;
    const QRect space(Space.left(), Space.top() - 2, Space.width() + 2, Space.height());
    // This call serves for the width it returns; the chips are drawn by the second call, only if
    // all of them fit. Otherwise a single icon takes their place in the lower right corner.
    const int needed = DrawTagChips(Canvas, space, Tags, true, FindText, true, false);
    if (needed <= space.width()) {
        DrawTagChips(Canvas, space, Tags, true, FindText, false, false);
        return;
    }
    if (!Buttons || space.width() < Buttons->Width()) return;
    // QRect::right() is left + width - 1, hence the + 1. With left 10, width 102 and a 16 pixel
    // icon, x is 96.
    const int x = space.right() + 1 - Buttons->Width();
    const int y = space.bottom() + 1 - Buttons->Height();
    DrawImageAdaptive(Canvas, Buttons, 83, x, y);
    if (Item) Item->TagsIconRect = QRect(x, y, Buttons->Width(), Buttons->Height());
}

void DeleteNodesWithIDs(QTreeView* Tree, const QList<qint64>& IDs) {
    if (!Tree || !Tree->model() || IDs.isEmpty()) return;
    const QSet<qint64> ids(IDs.begin(), IDs.end());
    QAbstractItemModel* model = Tree->model();
    // Matches are gathered first and removed afterwards, since removing rows during the walk would
    // shift the row numbers it counts on. Persistent indexes follow their nodes as other rows go.
    QList<QPersistentModelIndex> doomed;
    const std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& Parent) {
        for (int r = 0; r < model->rowCount(Parent); ++r) {
            const QModelIndex n = model->index(r, 0, Parent);
            if (const qint64 id = GetNodeItemID(Tree, n, false); id != 0 && ids.contains(id)) doomed << n;
            walk(n);
        }
    };
    walk(QModelIndex());
    // Only the tree's own update block is restored, never a parent's.
    const bool updates = !Tree->testAttribute(Qt::WA_ForceUpdatesDisabled);
    Tree->setUpdatesEnabled(false);
    // From the last node to the first: a child goes before its parent.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        if (it->isValid()) model->removeRows(it->row(), 1, it->parent());
    Tree->setUpdatesEnabled(updates);
}

// --- Toolbar customisation ------------------------------------------------------------------------

TCalendarToolbarCustomizer::TCalendarToolbarCustomizer(QToolBar* TopTB) : TopTB(TopTB) {
    CustToolbarPM = new QMenu(TopTB);
    CustToolbarPM->setObjectName(QStringLiteral("CustToolbarPM"));
    RemoveTBItemMI = CustToolbarPM->addAction(GetLangStr(567));
    RemoveTBItemMI->setObjectName(QStringLiteral("RemoveTBItemMI"));
    RemoveTBItemMI->setVisible(false);
    CustToolbarMI = CustToolbarPM->addAction(GetLangStr(540));
    CustToolbarMI->setObjectName(QStringLiteral("CustToolbarMI"));
    // The handlers capture this, so the customizer must stay alive and in place for as long as the
    // menu can trigger them.
    QObject::connect(RemoveTBItemMI, &QAction::triggered, CustToolbarPM, [this] {
        if (FRemoveTarget) RemoveToolbarItem(FRemoveTarget);
    });
    QObject::connect(CustToolbarMI, &QAction::triggered, CustToolbarPM, [this] { CustToolbarMIClick(); });
    Customize = [](QToolBar* Toolbar, const QString& DefOrder, bool& HideText) {
        return CustomizeToolbar(Toolbar, DefOrder, HideText, false);
    };
    Relayout = [] { RelayoutSearchToolbar(); };
}

void TCalendarToolbarCustomizer::StoreLayout() {
    QString layout = GetToolbarLayout(TopTB, false);
    // The default order is saved as an empty string instead of a copy of the list.
    if (layout == CalendarDefaultToolbarLayout) layout.clear();
    Settings::Tasks::MainToolbarOrder.Set(layout);
}

void TCalendarToolbarCustomizer::CustToolbarMIClick() {
    bool hideText = Settings::Tasks::MainToolbarHideText.Get();
    // The dialog edits the local hideText; if it returns false, neither the settings nor the
    // layout change.
    if (!Customize || !Customize(TopTB, CalendarDefaultToolbarLayout, hideText)) return;
    Settings::Tasks::MainToolbarHideText.Set(hideText);
    StoreLayout();
    if (Relayout) Relayout();
}

// Prepares the menu for the item under Pos, given in toolbar coordinates. The old target is
// dropped first, so a click on empty space, a separator or one of the first two actions offers no
// removal.
void TCalendarToolbarCustomizer::CustToolbarPMPopup(const QPoint& Pos) {
    RemoveTBItemMI->setVisible(false);
    FRemoveTarget = nullptr;
    QAction* item = TopTB->actionAt(Pos);
    const QList<QAction*> items = TopTB->actions();
    const qsizetype at = item ? items.indexOf(item) : -1;
    if (!item || IsToolbarSeparator(item) || at < 2) return;
    // A drop-down arrow of the week, month or year button stands for its button.
    const qint64 tag = MenuItemData(item).Tag;
    if (tag >= 825 && tag <= 827) item = items.at(at - 1);
    FRemoveTarget = item;
    RemoveTBItemMI->setVisible(true);
}

void TCalendarToolbarCustomizer::RemoveToolbarItem(QAction* Item) {
    if (!Item || !TopTB->actions().contains(Item)) return;
    const auto removeOne = [this](QAction* A) {
        // The removed action is not deleted: it is marked with 999, keeping the sign of its group
        // index, hidden and moved to the end of the toolbar's actions.
        SetToolbarGroupIndex(A, ToolbarGroupIndex(A) < 0 ? -999 : 999);
        A->setVisible(false);
        TopTB->removeAction(A);
        TopTB->addAction(A);
    };
    const qint64 tag = MenuItemData(Item).Tag;
    // The arrow is looked up in this copy before anything moves, because removeOne changes the
    // order. For tag -825 the next action must carry 825; otherwise the button goes alone.
    const QList<QAction*> before = TopTB->actions();
    const qsizetype at = before.indexOf(Item);
    QAction* arrow = nullptr;
    // The week, month and year buttons take their drop-down arrow along.
    if ((tag == -825 || tag == -826 || tag == -827) && at + 1 < before.size()) {
        QAction* next = before.at(at + 1);
        if (MenuItemData(next).Tag == -tag) arrow = next;
    }
    removeOne(Item);
    if (arrow) removeOne(arrow);
    FRemoveTarget = nullptr;
    StoreLayout();
    if (Relayout) Relayout();
}
