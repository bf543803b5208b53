// The trash window's controls and its commands: restore, delete for good,
// empty, edit, properties, grouping, undo and redo, the edit-control
// commands and the toolbar's customisation.
#include "admin/database/TrashFrm.h"
#include "admin/database/TrashModel.h"

#include "core/db/schema/Database.h"
#include "core/items/ContactGroup.h"
#include "core/items/Calendar.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/PassEntry.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/items/View.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "modules/frames/CustomizeToolbarDlg.h"
#include "modules/frames/PropertiesDlg.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/LocalizedAction.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/markup/DrawText.h"
#include "ui/foundation/pickers/SelCalendarDlg.h"
#include "ui/foundation/pickers/SelListDlg.h"
#include "ui/foundation/pickers/SelNoteDlg.h"
#include "ui/foundation/pickers/SelTreeDlg.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/EditCommands.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/shell/MainWindow.h"

#include "core/items/ItemLinks.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The first and last visible columns of a header (logical), -1 for none.
std::pair<int, int> TrashVisibleColumns(const QHeaderView* Header) {
    int first = -1, last = -1;
    // Walks the sections in visual order but reports logical indexes, so the result follows
    // columns the user has dragged. With logical columns 2, 0, 1 from left to right and 2 hidden,
    // it returns {0, 1}.
    for (int v = 0; v < Header->count(); ++v) {
        const int logical = Header->logicalIndex(v);
        if (Header->isSectionHidden(logical)) continue;
        if (first < 0) first = logical;
        last = logical;
    }
    return {first, last};
}

// The list: group header rows drawn across the whole width with their
// expand glyph and caption, item rows with the program's row lines, the
// grey message of an empty search result, item hints.
class TTrashTreeView : public QTreeView {
public:
    TTrashTreeView(TTrashForm& Form, QWidget* Parent) : QTreeView(Parent), FForm(&Form) {}

    // Where a header row's expand glyph sits (viewport coordinates).
    QRect GlyphRect(const QRect& RowRect) const {
        // At 100% scaling the glyph is 16 px wide and starts at 32 - 16 - 4 = 12, which leaves 4
        // px before the caption at 32. A row with top 100 and height 24 puts it at y 104. The
        // row's left edge is ignored on purpose: headers are painted from the viewport's edge, so
        // the glyph must not scroll sideways. Painting, press and release share this rectangle;
        // changing it in one place alone would part the picture from its click area.
        const int side = ScaleByDPI(16);
        const int left = ScaleByDPI(32) - side - ScaleByDPI(4);
        return {left, RowRect.top() + (RowRect.height() - side) / 2, side, side};
    }
    // The top-level header row under the mouse, -1 for none.
    int HotHeader() const { return FHotHeader; }

protected:
    void drawRow(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        TTrashModel& model = FForm->Model();
        if (!model.IsHeader(Index)) {
            // The base class paints the cells first and the row lines go on top of them, otherwise
            // the cell backgrounds would cover the lines.
            QTreeView::drawRow(Painter, Option, Index);
            // Both line settings are bit masks; this list answers to the bit numbered miTrash.
            const quint32 bit = 1u << miTrash;
            PaintTreeRowLines(this, *Painter, Index, Option.rect, Settings::Options::ShowGridLines.Get() & bit,
                              Settings::Options::ShowVertGridLines.Get() & bit, true, false);
            return;
        }
        // Starts at x 0 and takes the viewport's width instead of the option's, so a header keeps
        // its place and width when the columns are scrolled sideways.
        const QRect row(0, Option.rect.top(), viewport()->width(), Option.rect.height());
        Painter->save();
        Painter->fillRect(row, palette().color(QPalette::Base));
        // The expanded state belongs to the index in column 0, so that index is used for the
        // state, the font and the caption.
        const QModelIndex top = model.index(Index.row(), 0);
        // Picks one of four images: 0 collapsed, 1 collapsed under the mouse, 2 expanded, 3
        // expanded under the mouse.
        const int image = (isExpanded(top) ? 2 : 0) + (FHotHeader == Index.row() ? 1 : 0);
        const QRect glyph = GlyphRect(row);
        const TImageList* arrows = MainImageList(TMainImageList::TreeArrowsIL);
        // Without an image list, or with one too short for the chosen number, the style's own
        // branch arrow is drawn instead; that fallback does not show the mouse-over state.
        if (arrows && arrows->Count() > image) {
            DrawImageAdaptive(*Painter, arrows, image, glyph.left() + (glyph.width() - arrows->Width()) / 2,
                              glyph.top() + (glyph.height() - arrows->Height()) / 2);
        } else {
            QStyleOption branch;
            branch.initFrom(this);
            branch.rect = glyph;
            branch.state = QStyle::State_Children | (isExpanded(top) ? QStyle::State_Open : QStyle::State_None);
            style()->drawPrimitive(QStyle::PE_IndicatorBranch, &branch, Painter, this);
        }
        const QFont font = model.data(top, Qt::FontRole).value<QFont>();
        Painter->setFont(font);
        Painter->setPen(palette().color(QPalette::Text));
        const QFontMetrics metrics(font);
        // The caption stands 5 px above the row's bottom where the row
        // leaves room for it.
        const int bottom = std::min(ScaleByDPI(5), std::max(0, row.height() - metrics.height()));
        // At 100% scaling a 24 px row with 16 px text is lifted by min(5, 8) = 5, an 18 px row by
        // 2, and a row lower than its text by 0, so the lift never pushes the caption out of the
        // top by itself.
        const QRect caption = row.adjusted(ScaleByDPI(32), 0, -ScaleByDPI(4), -bottom);
        Painter->drawText(caption, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                          metrics.elidedText(model.data(top, Qt::DisplayRole).toString(), Qt::ElideRight,
                                             caption.width()));
        const QModelIndex current = currentIndex();
        // Compares rows and not indexes, so the focus frame shows whichever column of the header
        // is current. The parent test is needed because an item inside a group can have the same
        // row number as the header.
        if (hasFocus() && current.isValid() && !current.parent().isValid() && current.row() == Index.row()) {
            QPen pen(palette().color(QPalette::Text));
            pen.setStyle(Qt::DotLine);
            Painter->setPen(pen);
            Painter->setBrush(Qt::NoBrush);
            // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so
            // the frame is shrunk to stay inside the row.
            Painter->drawRect(row.adjusted(1, 0, -2, -1));
        }
        Painter->restore();
    }
    void drawBranches(QPainter* Painter, const QRect& Rect, const QModelIndex& Index) const override {
        // Headers draw their own glyph; items have no children.
        if (!FForm->Model().IsHeader(Index)) QTreeView::drawBranches(Painter, Rect, Index);
    }
    void mousePressEvent(QMouseEvent* Event) override {
        const QModelIndex at = indexAt(Event->position().toPoint());
        // A press on the glyph toggles the group and ends here. The base class never sees it, so
        // the selection and the current row stay as they are; a press elsewhere on the header is
        // handled as an ordinary click.
        if (Event->button() == Qt::LeftButton && FForm->Model().IsHeader(at) &&
            GlyphRect(visualRect(at)).contains(Event->position().toPoint())) {
            const QModelIndex top = FForm->Model().index(at.row(), 0);
            // This emits expanded or collapsed, and the handlers connected in CreateControls store
            // the new state in the settings.
            setExpanded(top, !isExpanded(top));
            Event->accept();
            return;
        }
        QTreeView::mousePressEvent(Event);
    }
    void mouseReleaseEvent(QMouseEvent* Event) override {
        // The press toggled the group already; the list's own expand
        // handling must not take the release for a second one.
        const QModelIndex at = indexAt(Event->position().toPoint());
        if (Event->button() == Qt::LeftButton && FForm->Model().IsHeader(at) &&
            GlyphRect(visualRect(at)).contains(Event->position().toPoint())) {
            Event->accept();
            return;
        }
        QTreeView::mouseReleaseEvent(Event);
    }
    void mouseMoveEvent(QMouseEvent* Event) override {
        const QModelIndex at = indexAt(Event->position().toPoint());
        // Depends on the mouse tracking that CreateControls turns on; without it, moves arrive
        // only while a button is held and the glyph would not light up on hover.
        SetHotHeader(FForm->Model().IsHeader(at) ? at.row() : -1);
        QTreeView::mouseMoveEvent(Event);
    }
    void paintEvent(QPaintEvent* Event) override {
        // The rows are painted first; the message then goes over the empty viewport, and only when
        // the model has no top-level row at all.
        QTreeView::paintEvent(Event);
        const QString& message = FForm->Model().EmptyMessage();
        if (message.isEmpty() || FForm->Model().rowCount() > 0) return;
        QPainter painter(viewport());
        painter.setPen(Qt::gray);
        const QRect area = viewport()->rect().adjusted(10, 20, -10, 0);
        painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, message);
    }
    bool viewportEvent(QEvent* Event) override {
        // Once the mouse has left, no further move event comes to clear the highlight, so it is
        // cleared here. The event still goes on to the base class.
        if (Event->type() == QEvent::Leave) SetHotHeader(-1);
        if (Event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(Event);
            TDeletedItem* row = FForm->Model().RowOf(indexAt(help->pos()));
            // Headers and empty space give no row, so a hint still open from an earlier row is
            // hidden. Returning true in both cases keeps Qt's own tooltip handling out.
            if (!row || Settings::Options::DisableTooltips) {
                HideItemHint();
                return true;
            }
            const QString text = GetItemFullText(row->List().DB(), row->idItem, row->ItemType, 0, true);
            ShowItemHint(help->globalPos() + QPoint(8, 16), text);
            return true;
        }
        return QTreeView::viewportEvent(Event);
    }

private:
    void SetHotHeader(int Row) {
        // Mouse moves come in great numbers; a repaint is asked for just when the highlighted
        // header changes. The whole viewport is updated because both the old and the new header
        // look different.
        if (Row == FHotHeader) return;
        FHotHeader = Row;
        viewport()->update();
    }

    // Not owned: the form creates this view, and the view reads the model through it.
    TTrashForm* FForm;
    int FHotHeader = -1;
};

// Text cells with the search words marked.
class TTrashDelegate : public QStyledItemDelegate {
public:
    TTrashDelegate(TTrashForm& Form, QObject* Parent) : QStyledItemDelegate(Parent), FForm(&Form) {}

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        TTrashModel& model = FForm->Model();
        // The tree view's drawRow paints a header across all columns, so nothing may be drawn for
        // it cell by cell.
        if (model.IsHeader(Index)) return;
        // The first visible column starts 3 px further right, the last one
        // ends 3 px earlier.
        QStyleOptionViewItem inset(Option);
        // Looked up again for each cell, so the insets move along when columns are hidden, shown
        // or dragged.
        const auto [first, last] = TrashVisibleColumns(FForm->ItemsVT->header());
        // With a single visible column both tests match: a cell 100 px wide is then cut on both
        // sides and keeps 94.
        if (Index.column() == first) inset.rect.setLeft(inset.rect.left() + 3);
        if (Index.column() == last) inset.rect.setRight(inset.rect.right() - 3);
        paintCell(Painter, inset, Index);
    }

private:
    void paintCell(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
        TTrashModel& model = FForm->Model();
        // The model's column number is used directly as an index into the view's fields. Column i
        // must therefore stay field i; dragging columns changes their visual order but not this
        // number. The header menu relies on the same pairing.
        const QString words = model.IsHeader(Index) || !model.RowOf(Index)
                                  ? QString()
                                  : FForm->HighlightWordsFor(FForm->View().Fields().Get(Index.column())->idField());
        if (words.isEmpty()) return QStyledItemDelegate::paint(Painter, Option, Index);
        QStyleOptionViewItem opt(Option);
        initStyleOption(&opt, Index);
        // The text is taken out and cleared before the style draws the item, so the style paints
        // the background and selection without it. Left in place, the plain text would show
        // underneath the marked text.
        const QString text = opt.text;
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, Painter, opt.widget);
        // The style says where the text belongs, which keeps the marked text lined up with the
        // cells drawn in the ordinary way.
        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
        Painter->save();
        Painter->setFont(opt.font);
        // The style did not draw this text, so the colour for selected rows has to be chosen by
        // hand.
        Painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        DrawEscapedHighlightText(*Painter, text, area, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS,
                                 words);
        Painter->restore();
    }

    TTrashForm* FForm;
};

// Any answer other than Yes counts as a refusal, so callers must ask before they change anything.
bool ConfirmTrash(QWidget* Owner, int Text) {
    return ShowMessageBoxOwned(Owner, GetLangStr(Text), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

QString IdsOfKind(const QList<TDeletedItem*>& Rows, TItemType Kind) {
    QStringList ids;
    for (const TDeletedItem* row : Rows)
        if (row->ItemType == Kind) ids << QString::number(row->idItem);
    return ids.join(u',');
}

// Whether the parent of every row of Kind is in Live.
template <class TContains> bool ParentsLive(const QList<TDeletedItem*>& Rows, TItemType Kind, TContains Live) {
    // Rows of other kinds are skipped, and a selection without the kind gives true. One missing
    // parent is enough for false: with parents 3, 3 and 8 of which only 3 is live, RestoreSBClick
    // opens its chooser.
    for (const TDeletedItem* row : Rows)
        if (row->ItemType == Kind && !Live(row->idParent)) return false;
    return true;
}

// Works on any list type that has Count and Get with items that have idItem. The search is linear
// and runs once for each row that ParentsLive tests.
template <class TList> bool ListHolds(const TList& List, qint64 ID) {
    for (qsizetype i = 0; i < List.Count(); ++i)
        if (List.Get(i)->idItem() == ID) return true;
    return false;
}

} // namespace

// The order of the steps matters: the actions come first because the toolbar, the menus and the
// list reuse them, and the menu bar comes last because it gathers menus built on the way. FView
// and FModel must exist already, as the header and the list are bound to them here.
void TTrashForm::CreateControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Actions.
    RestoreAct = NewLocalizedAction(this, "Restore", 180);
    SetMenuItemData(RestoreAct, TMenuItemData{-180, 37, 0, nullptr, mdDefault});
    connect(RestoreAct, &QAction::triggered, this, [this] { RestoreSBClick(); });
    DeleteAct = NewLocalizedAction(this, "Delete", 2805);
    SetMenuItemData(DeleteAct, TMenuItemData{-2805, 2, 0, nullptr, mdDefault});
    DeleteAct->setShortcut(QKeySequence(Qt::Key_Delete));
    // The key works while the focus is in a widget that carries the action or in one of its
    // children; the list gets the action through addActions further down.
    DeleteAct->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(DeleteAct, &QAction::triggered, this, [this] { DeleteSBClick(); });
    EmptyAct = NewLocalizedAction(this, "Empty", 2806);
    SetMenuItemData(EmptyAct, TMenuItemData{-2806, 40, 0, nullptr, mdDefault});
    connect(EmptyAct, &QAction::triggered, this, [this] { EmptySBClick(); });
    UndoAct = NewLocalizedAction(this, "Undo", 111);
    connect(UndoAct, &QAction::triggered, this, [this] { UndoExecute(); });
    RedoAct = NewLocalizedAction(this, "Redo", 112);
    connect(RedoAct, &QAction::triggered, this, [this] { RedoExecute(); });
    CutAct = NewLocalizedAction(this, "Cut", 113);
    connect(CutAct, &QAction::triggered, this, [] { EditCut(); });
    CopyAct = NewLocalizedAction(this, "Copy", 114);
    connect(CopyAct, &QAction::triggered, this, [] { EditCopy(); });
    PasteAct = NewLocalizedAction(this, "Paste", 115);
    connect(PasteAct, &QAction::triggered, this, [] { EditPaste(); });
    SelectAllAct = NewLocalizedAction(this, "SelectAll", 116);
    // The edit control gets the command first. Only when EditSelectAll reports false are the
    // list's rows selected.
    connect(SelectAllAct, &QAction::triggered, this, [this] {
        if (!EditSelectAll()) ItemsVT->selectAll();
    });
    // These six share one shortcut context, so they are set up from a table; Delete received its
    // key above.
    const std::pair<QAction*, QKeySequence> keys[] = {{UndoAct, QKeySequence(Qt::CTRL | Qt::Key_Z)},
                                                      {RedoAct, QKeySequence(Qt::CTRL | Qt::Key_Y)},
                                                      {CutAct, QKeySequence(Qt::CTRL | Qt::Key_X)},
                                                      {CopyAct, QKeySequence(Qt::CTRL | Qt::Key_C)},
                                                      {PasteAct, QKeySequence(Qt::CTRL | Qt::Key_V)},
                                                      {SelectAllAct, QKeySequence(Qt::CTRL | Qt::Key_A)}};
    for (const auto& [action, key] : keys) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    InGroupsAct = NewLocalizedAction(this, "InGroups", 6262);
    InGroupsAct->setCheckable(true);
    InGroupsAct->setChecked(Settings::Trash::InGroups);
    // The triggered signal comes from the user's activation and not from setChecked. UpdateActions
    // can therefore bring the check mark in line with the setting without toggling the setting
    // again.
    connect(InGroupsAct, &QAction::triggered, this, [this] { InGroupsExecute(); });

    // The top panel: toolbar, find label and box.
    auto* topPan = new QWidget(this);
    topPan->setObjectName(QStringLiteral("TopPan"));
    auto* top = new QHBoxLayout(topPan);
    top->setContentsMargins(0, 0, 0, 0);
    TopTB = new QToolBar(topPan);
    TopTB->setObjectName(QStringLiteral("TopTB"));
    TopTB->setToolButtonStyle(Settings::Trash::MainToolbarHideText ? Qt::ToolButtonIconOnly
                                                                    : Qt::ToolButtonTextBesideIcon);
    // The order here matters to the toolbar menu: the entries at positions 0 and 1, as built the
    // Empty button and the gap after it, cannot be removed there.
    TopTB->addAction(EmptyAct);
    TopTB->addAction(NewToolbarGap(TopTB, 8));
    TopTB->addAction(RestoreAct);
    TopTB->addAction(DeleteAct);
    TopTB->addAction(NewToolbarGap(TopTB, 8));

    FilterMenu = new QMenu(this);
    FilterMenu->setObjectName(QStringLiteral("FilterMenu"));
    ClearFilterMI = FilterMenu->addAction(GetLangStr(1162));
    ClearFilterMI->setObjectName(QStringLiteral("ClearFilterMI"));
    connect(ClearFilterMI, &QAction::triggered, this, [this] { ClearFilterClick(); });
    FilterMenu->addSeparator();
    KindMenu = FilterMenu->addMenu(GetLangStr(7203));
    KindMenu->setObjectName(QStringLiteral("KindMenu"));
    KindMenu->addSeparator();
    QAction* chooseKinds = KindMenu->addAction(GetLangStr(1939));
    chooseKinds->setObjectName(QStringLiteral("ChooseKindsMI"));
    connect(chooseKinds, &QAction::triggered, this, [this] { ChooseKindsClick(); });
    connect(KindMenu, &QMenu::aboutToShow, this, [this] { KindMenuPopup(); });
    ModiMenu = FilterMenu->addMenu(GetLangStr(406));
    ModiMenu->setObjectName(QStringLiteral("ModiMenu"));
    const int presetTexts[] = {803, 750, 751, 752, 753, 754};
    for (int i = 0; i < 6; ++i) {
        QAction* a = ModiMenu->addAction(GetLangStr(presetTexts[i]));
        a->setCheckable(true);
        // The first five entries get presets 1 to 5 and the last one gets 0. The entry at i = 2
        // thus calls ModiFilterClick(3), and the one at i = 5 calls ModiFilterClick(0).
        const int preset = i < 5 ? i + 1 : 0;
        connect(a, &QAction::triggered, this, [this, preset] { ModiFilterClick(preset); });
    }
    connect(ModiMenu, &QMenu::aboutToShow, this, [this] { ModiMenuPopup(); });
    FilterAct = new QAction(GetLangStr(1924), this);
    FilterAct->setObjectName(QStringLiteral("FilterTBSMI"));
    SetMenuItemData(FilterAct, TMenuItemData{-1924, 11, 0, nullptr, mdDefault});
    FilterAct->setMenu(FilterMenu);
    TopTB->addAction(FilterAct);
    if (auto* button = qobject_cast<QToolButton*>(TopTB->widgetForAction(FilterAct))) {
        // A click opens the menu straight away; the action has no command of its own.
        button->setPopupMode(QToolButton::InstantPopup);
        FilterBtn = button;
    }

    LayoutMenu = new QMenu(this);
    LayoutMenu->setObjectName(QStringLiteral("LayoutMenu"));
    LayoutMenu->addAction(InGroupsAct);
    LayoutAct = new QAction(GetLangStr(6042), this);
    LayoutAct->setObjectName(QStringLiteral("LayoutTBSMI"));
    SetMenuItemData(LayoutAct, TMenuItemData{-6042, 77, 0, nullptr, mdDefault});
    LayoutAct->setMenu(LayoutMenu);
    TopTB->addAction(LayoutAct);
    if (auto* button = qobject_cast<QToolButton*>(TopTB->widgetForAction(LayoutAct)))
        button->setPopupMode(QToolButton::InstantPopup);
    TopTB->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TopTB, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) { CustToolbarPMPopup(Pos); });
    top->addWidget(TopTB);
    top->addStretch(1);
    FindLbl = new QLabel(topPan);
    FindLbl->setObjectName(QStringLiteral("FindLbl"));
    FindLbl->hide();
    top->addWidget(FindLbl);
    FindCB = new TMySearchEdit(topPan);
    FindCB->setObjectName(QStringLiteral("FindCB"));
    FindCB->setMinimumWidth(180);
    FindFieldsPM = new QMenu(this);
    FindFieldsPM->setObjectName(QStringLiteral("FindFieldsPM"));
    // The six entries start without captions and pass 0, -1 and so on down to -5 to
    // FindFieldClick. The number is captured by value, so it outlasts the loop.
    for (int i = 0; i < 6; ++i) {
        QAction* a = FindFieldsPM->addAction(QString());
        a->setCheckable(true);
        const int field = -i;
        connect(a, &QAction::triggered, this, [this, field] { FindFieldClick(field); });
    }
    FindFieldsPM->addSeparator();
    RecentMenu = FindFieldsPM->addMenu(GetLangStr(10487));
    RecentMenu->setObjectName(QStringLiteral("RecentMenu"));
    connect(RecentMenu, &QMenu::aboutToShow, this, [this] { RecentMenuPopup(); });
    connect(FindFieldsPM, &QMenu::aboutToShow, this, [this] { FindFieldsPMPopup(); });
    FindCB->SetPopup(FindFieldsPM);
    connect(FindCB, &QLineEdit::textChanged, this, [this] { FindCBChange(); });
    // Enter cuts the wait short by running the timer's handler at once. With no wait running it
    // does nothing, so a finished search is not repeated.
    connect(FindCB, &QLineEdit::returnPressed, this, [this] {
        if (FindTimer->isActive()) FindTimerTimer();
    });
    // Qt sends this on Enter and when the box loses the focus. Trimmed text must have at least two
    // characters to be remembered: "a" is ignored, " ab " is stored as "ab". The box's list is
    // refreshed afterwards so that it offers the new entry.
    connect(FindCB, &QLineEdit::editingFinished, this, [this] {
        if (FindCB->text().trimmed().size() > 1) {
            UIValues::SearchHistory::AddSearchText(UIValues::SearchHistory::TrashFind, FindCB->text().trimmed());
            FindCB->SetListItems(UIValues::SearchHistory::TrashFind);
        }
    });
    top->addWidget(FindCB);
    layout->addWidget(topPan);

    FindTimer = new QTimer(this);
    FindTimer->setObjectName(QStringLiteral("FindTimer"));
    FindTimer->setInterval(300);
    // Fires once for each start, and starting it again while it runs begins the 300 ms anew. A run
    // of quick restarts therefore ends in one timeout.
    FindTimer->setSingleShot(true);
    connect(FindTimer, &QTimer::timeout, this, [this] { FindTimerTimer(); });

    // The list.
    ItemsVT = new TTrashTreeView(*this, this);
    ItemsVT->setObjectName(QStringLiteral("ItemsVT"));
    // The program's list header: it draws the marks of the further sort
    // fields of the view.
    auto* header = new TViewHeader(ItemsVT);
    header->SetView(FView.get());
    // Replaces the tree view's built-in header, so it must come before the header settings and
    // connections below; made earlier, they would be lost with the old header.
    ItemsVT->setHeader(header);
    // Setting the model also creates the selection model, which is why the selectionChanged
    // connection can only be made later. Setting another model would replace the selection model
    // and leave that connection behind.
    ItemsVT->setModel(FModel);
    ItemsVT->setItemDelegate(new TTrashDelegate(*this, ItemsVT));
    ItemsVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ItemsVT->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One row height: the view measures no row of a 100,000-row trash.
    ItemsVT->setUniformRowHeights(true);
    ItemsVT->setRootIsDecorated(true);
    ItemsVT->setItemsExpandable(true);
    // The doubleClicked handler below toggles headers itself. With Qt's own expanding left on, a
    // double click would toggle twice and appear to do nothing.
    ItemsVT->setExpandsOnDoubleClick(false);
    ItemsVT->setMouseTracking(true);
    ItemsVT->header()->setSectionsMovable(true);
    ItemsVT->header()->setSectionsClickable(true);
    ItemsVT->header()->setStretchLastSection(false);
    ItemsVT->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    ItemsVT->setContextMenuPolicy(Qt::CustomContextMenu);
    // Carries the shortcuts to the list. Cut, Copy and Paste are left out, as they concern edit
    // controls.
    ItemsVT->addActions({RestoreAct, DeleteAct, UndoAct, RedoAct, SelectAllAct});
    layout->addWidget(ItemsVT, 1);
    connect(ItemsVT->header(), &QHeaderView::sectionClicked, this, [this](int Column) { HeaderClicked(Column); });
    // Widths that change while the list is being refilled are not the user's doing, so FRefilling
    // keeps them from touching the persistent widths.
    connect(ItemsVT->header(), &QHeaderView::sectionResized, this, [this] {
        if (!FRefilling) FView->SetPersistentWidths(nullptr);
    });
    connect(ItemsVT->header(), &QHeaderView::sectionMoved, this, [this] { FView->SetPersistentWidths(nullptr); });
    FieldsPM = new QMenu(this);
    FieldsPM->setObjectName(QStringLiteral("FieldsPM"));
    connect(ItemsVT->header(), &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        // The menu is built anew for each opening, so it shows the present fields. Clearing it
        // deletes the actions it owns together with their connections.
        FieldsPM->clear();
        TFieldList& fields = FView->Fields();
        for (qsizetype i = 0; i < fields.Count(); ++i) {
            TField* f = fields.Get(i);
            QAction* a = FieldsPM->addAction(FView->GetFieldName(f->idField()));
            a->setCheckable(true);
            a->setChecked(f->Visible());
            // Captures the field's position and not its pointer, and looks the field up again at
            // the click. The menu is opened with popup, which returns at once, so references to
            // locals of this handler would be dead by then.
            connect(a, &QAction::triggered, this, [this, i](bool Checked) {
                FView->Fields().Get(i)->SetVisible(Checked);
                // Visibility is kept both in the field and in the header; both have to change
                // together before the header's columns are saved to the view.
                ItemsVT->header()->setSectionHidden(int(i), !Checked);
                SaveColumnsToView(ItemsVT->header(), *FView);
            });
        }
        FieldsPM->addSeparator();
        QAction* fixed = FieldsPM->addAction(GetLangStr(355));
        fixed->setCheckable(true);
        // The entry states the opposite of the setting: it is checked while columns are not
        // resized automatically.
        fixed->setChecked(!Settings::Options::AutoResizeColumns);
        connect(fixed, &QAction::triggered, this, [this] {
            Settings::Options::AutoResizeColumns = !Settings::Options::AutoResizeColumns;
            // Turning automatic sizing on drops the persistent widths and refills the list.
            // Turning it off leaves the columns as they stand.
            if (Settings::Options::AutoResizeColumns) {
                FView->SetPersistentWidths(nullptr);
                RefillList(false, true, false);
            }
        });
        FieldsPM->popup(ItemsVT->header()->mapToGlobal(Pos));
    });
    connect(ItemsVT, &QTreeView::expanded, this, [this](const QModelIndex& Index) {
        // A refill may expand groups from code; those changes must not be written back as if the
        // user had made them.
        if (FRefilling) return;
        const TTrashModel::TTop* top = FModel->Top(Index.row());
        // The row number was looked up among the top-level rows before this test, so an index
        // inside a group could have found an unrelated header. The parent test rejects it.
        if (!top || top->Kind == 0 || Index.parent().isValid()) return;
        if (top->Kind == TrashFieldGroupKind) {
            QStringList list = Settings::Trash::CollapsedFieldSections;
            // Field groups are remembered as "sort field=caption", so a group collapsed under one
            // sort field stays independent of the same caption under another. With sort field 4
            // and caption Smith the entry is "4=Smith".
            list.removeAll(QString::number(FView->SortField()) + QLatin1Char('=') + GroupCaption(Index.row(), true));
            Settings::Trash::CollapsedFieldSections = list;
        } else {
            // Date groups take one bit each, counted from TrashDateGroupKind. Expanding the group
            // at offset 3 clears the bit of value 8, which turns a mask of 13 into 5.
            Settings::Trash::CollapsedSections = Settings::Trash::CollapsedSections & ~(1 << (top->Kind - TrashDateGroupKind));
        }
        // Tells the attached views that the header has changed, so it is drawn again in its new
        // state.
        FModel->dataChanged(Index, Index);
    });
    // The mirror of the handler above: it adds the entry or sets the bit that expanding removes.
    // The two must build the entry in the same way, or a group once collapsed could not be taken
    // off the list.
    connect(ItemsVT, &QTreeView::collapsed, this, [this](const QModelIndex& Index) {
        if (FRefilling) return;
        const TTrashModel::TTop* top = FModel->Top(Index.row());
        if (!top || top->Kind == 0 || Index.parent().isValid()) return;
        if (top->Kind == TrashFieldGroupKind) {
            QStringList list = Settings::Trash::CollapsedFieldSections;
            const QString entry = QString::number(FView->SortField()) + QLatin1Char('=') + GroupCaption(Index.row(), true);
            // Keeps the list free of duplicates when a group already listed is collapsed again.
            if (!list.contains(entry)) list << entry;
            Settings::Trash::CollapsedFieldSections = list;
        } else {
            Settings::Trash::CollapsedSections = Settings::Trash::CollapsedSections | (1 << (top->Kind - TrashDateGroupKind));
        }
        FModel->dataChanged(Index, Index);
    });
    connect(ItemsVT, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& Index) {
        if (FModel->IsHeader(Index)) {
            const QModelIndex top = FModel->index(Index.row(), 0);
            ItemsVT->setExpanded(top, !ItemsVT->isExpanded(top));
            return;
        }
        if (FModel->RowOf(Index)) {
            // EditMIClick has no row argument and asks FocusedRow, so the row under the mouse is
            // made current first.
            ItemsVT->setCurrentIndex(Index);
            EditMIClick();
        }
    });
    connect(ItemsVT->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // During a refill the selection can change many times and the rows are in transition; the
        // status and the actions are left alone until then.
        if (FRefilling) return;
        UpdateTrashStatus();
        UpdateActions();
    });

    // The item menu.
    ItemPM = new QMenu(this);
    ItemPM->setObjectName(QStringLiteral("ItemPM"));
    EditMI = ItemPM->addAction(GetLangStr(2802));
    EditMI->setObjectName(QStringLiteral("EditMI"));
    connect(EditMI, &QAction::triggered, this, [this] { EditMIClick(); });
    ItemPM->setDefaultAction(EditMI);
    PropMI = ItemPM->addAction(GetLangStr(184));
    PropMI->setObjectName(QStringLiteral("PropMI"));
    connect(PropMI, &QAction::triggered, this, [this] { PropMIClick(); });
    ItemPM->addSeparator();
    ItemPM->addAction(RestoreAct);
    ItemDeleteMI = ItemPM->addAction(GetLangStr(2805));
    ItemDeleteMI->setObjectName(QStringLiteral("ItemDeleteMI"));
    // FSectionDeleteNode was set by ItemPMPopup for this opening of the menu: a header's row
    // deletes that whole group, -1 deletes the selection. The Delete key and the toolbar button
    // use DeleteAct, which passes no header row.
    connect(ItemDeleteMI, &QAction::triggered, this, [this] { DeleteSBClick(FSectionDeleteNode); });
    ItemEmptyMI = ItemPM->addAction(GetLangStr(2806));
    ItemEmptyMI->setObjectName(QStringLiteral("ItemEmptyMI"));
    connect(ItemEmptyMI, &QAction::triggered, this, [this] { EmptySBClick(); });
    ItemPM->addSeparator();
    CollapseAllMI = ItemPM->addAction(GetLangStr(356));
    connect(CollapseAllMI, &QAction::triggered, this, [this] {
        for (int r = 0; r < FModel->rowCount(); ++r) SetCollapsed(r, true);
    });
    ExpandAllMI = ItemPM->addAction(GetLangStr(357));
    connect(ExpandAllMI, &QAction::triggered, this, [this] {
        for (int r = 0; r < FModel->rowCount(); ++r) SetCollapsed(r, false);
    });
    connect(ItemsVT, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        // Must run before the menu appears, because it records the header under the mouse and sets
        // which entries are shown and enabled.
        ItemPMPopup(Pos);
        ItemPM->popup(ItemsVT->viewport()->mapToGlobal(Pos));
    });

    BuildMenuBar();
}

// ---- The merged menus -----------------------------------------------------------

namespace {

// The trash module shown: high byte its index + 1.
constexpr int TrashMenuModule = (miTrash + 1) << 8;

} // namespace

// Reuses the actions and the filter and layout menus that CreateControls made for the toolbar, so
// both places show the same states. The number given to each menu joins the module, in the high
// byte, with the menu's place, 1 or 2, in the low byte.
void TTrashForm::BuildMenuBar() {
    TBXToolbar1 = NewModuleMenuBar(this);

    // Edit: a menu of its own (the main window has none).
    EditMM = NewModuleMenu(this, "EditMM", 20, TrashMenuModule | 1);
    // The delete entry of the menu: the list's command under its menu
    // caption; the key stays with the list's own action.
    EditDeleteMI = NewLocalizedAction(this, "EditDeleteMI", 802);
    // Deletes the selection, never a group, as no header row is passed.
    connect(EditDeleteMI, &QAction::triggered, this, [this] { DeleteSBClick(); });
    for (QAction* a : {UndoAct, RedoAct}) EditMM->addAction(a);
    EditMM->addSeparator();
    for (QAction* a : {CutAct, CopyAct, PasteAct, EditDeleteMI}) EditMM->addAction(a);
    EditMM->addSeparator();
    EditMM->addAction(SelectAllAct);
    EditMM->addSeparator();
    EditMM->addAction(RestoreAct);
    // The main window's own empty-trash command, when there is one.
    if (auto* main = qobject_cast<QWidget*>(MainForm()))
        MainEmptyTrashMI = main->findChild<QAction*>(QStringLiteral("EmptyTrash"), Qt::FindDirectChildrenOnly);
    if (MainEmptyTrashMI) {
        // The caption is filled in only when empty, so a text set by the main window stays. When
        // no such action was found, the menu simply ends with Restore.
        if (MainEmptyTrashMI->text().isEmpty()) MainEmptyTrashMI->setText(GetLangStr(2806));
        EditMM->addAction(MainEmptyTrashMI);
    }
    connect(EditMM, &QMenu::aboutToShow, this, [this] { EditMenuPopup(); });

    // View: a separator first, so the entries join the main View menu.
    TrashViewMI = NewModuleMenu(this, "TrashViewMI", 0, TrashMenuModule | 2);
    TrashViewMI->addSeparator();
    // Both menus were created without a title, since their toolbar buttons carry the caption. As
    // submenus they would appear blank without one.
    FilterMenu->setTitle(GetLangStr(1924));
    LayoutMenu->setTitle(GetLangStr(6042));
    TrashViewMI->addMenu(FilterMenu);
    TrashViewMI->addMenu(LayoutMenu);
    connect(TrashViewMI, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
    for (QMenu* menu : {EditMM, TrashViewMI}) TBXToolbar1->addMenu(menu);
}

void TTrashForm::EditMenuPopup() {
    // Comes first because the next line copies the state this call gives to DeleteAct.
    UpdateActions();
    EditDeleteMI->setEnabled(DeleteAct->isEnabled());
    if (MainEmptyTrashMI) {
        // Shared with other modules' menus, which switch it off while they
        // are hidden: here it follows the trash's own rule.
        MainEmptyTrashMI->setVisible(Settings::Trash::Enabled);
        MainEmptyTrashMI->setEnabled(true);
    }
}

// ---- Enabling -------------------------------------------------------------------

void TTrashForm::UpdateActions() {
    // The focus may sit in a child of the list instead of the list itself, so both are asked.
    const bool listFocused = ItemsVT->hasFocus() || ItemsVT->isAncestorOf(QApplication::focusWidget());
    const bool anySelected = !SelectedRows().isEmpty();
    // Restore and Delete need a selection and the focus in the list, or nowhere in the program.
    // While the user types in the search box they are disabled, so the Delete key is left to the
    // text.
    RestoreAct->setEnabled(anySelected && (listFocused || !QApplication::focusWidget()));
    DeleteAct->setEnabled(anySelected && (listFocused || !QApplication::focusWidget()));
    // Emptying depends on FShown and not on the selection or the focus.
    EmptyAct->setEnabled(!FShown.empty());
    ItemEmptyMI->setEnabled(!FShown.empty());
    InGroupsAct->setChecked(Settings::Trash::InGroups);
    TUndoStack* stack = GetUndoStack();
    IMainWindow* main = ShellMainWindow();
    const bool sidebar = main && main->SidebarFocused();
    // Two sources of undo are joined: the program's undo stack counts only while the sidebar has
    // the focus, the edit control's own undo whenever it has something to undo.
    UndoAct->setEnabled((sidebar && stack && stack->CanUndo()) || EditCanUndo());
    RedoAct->setEnabled((sidebar && stack && stack->CanRedo()) || EditCanRedo());
    CutAct->setEnabled(EditCanDelete());
    CopyAct->setEnabled(EditCanCopy());
    PasteAct->setEnabled(EditCanPaste());
    SelectAllAct->setEnabled(listFocused || EditCanSelectAll());
    const int selected = int(ItemsVT->selectionModel()->selectedRows().size());
    // Editing needs exactly one selected row and a focused item; a selection of several rows turns
    // it off even though one of them has the focus. Properties follows the same rule but is hidden
    // instead of greyed.
    EditMI->setEnabled(FocusedRow() != nullptr && selected == 1);
    PropMI->setVisible(EditMI->isEnabled());
}

void TTrashForm::ItemPMPopup(const QPoint& Pos) {
    const QModelIndex at = ItemsVT->indexAt(Pos);
    // Stays set after the menu closes, until the next opening, because the delete entry reads it
    // when clicked.
    FSectionDeleteNode = ItemsVT->isVisible() && FModel->IsHeader(at) ? at.row() : -1;
    UpdateActions();
    // Wider than DeleteAct's own rule: a header under the mouse is enough, and so is a selection
    // without the focus in the list.
    ItemDeleteMI->setEnabled(DeleteAct->isEnabled() || FSectionDeleteNode >= 0 || !SelectedRows().isEmpty());
    CollapseAllMI->setVisible(FSectionDeleteNode >= 0);
    ExpandAllMI->setVisible(FSectionDeleteNode >= 0);
}

TItemTypeSet TTrashForm::SelectedKinds() const {
    // Builds a mask with one bit for each kind: rows of kinds 1 and 4 give 2 + 16 = 18. Kinds from
    // 32 up are left out, so they have no bit for callers to test.
    TItemTypeSet kinds = 0;
    for (const TDeletedItem* row : SelectedRows())
        if (int(row->ItemType) < 32) kinds |= TItemTypeSet(1) << unsigned(row->ItemType);
    return kinds;
}

// ---- Commands -------------------------------------------------------------------

void TTrashForm::CommandDone() {
    // The form keeps its own mark and also tells the main window, if there is one. Commands call
    // this after changing the database and before the list is brought up to date.
    FItemsChanged = true;
    if (IMainWindow* main = ShellMainWindow()) main->MarkItemsChanged();
}

void TTrashForm::RestoreSBClick() {
    // Restores the selection kind by kind. Each restore function receives the same ids of the
    // whole selection, and the kind mask decides which functions are called.
    const QList<TDeletedItem*> rows = SelectedRows();
    if (rows.isEmpty()) return;
    TDB& db = FView->DB();
    const QString ids = GetSelection(false);
    const TItemTypeSet kinds = SelectedKinds();
    auto has = [kinds](TItemType Kind) { return (kinds & (TItemTypeSet(1) << unsigned(Kind))) != 0; };
    // Every kind handled before a cancelled chooser or an error stays
    // restored, so the list follows the trash in any case.
    const auto restore = [&] {
    if (has(itContact)) RestoreContacts(db, ids);
    if (has(itContGroup)) RestoreContactGroups(db, ids);
    if (has(itNote)) {
        TNoteTreeInfoList trees(db);
        trees.Load();
        // Stays 0 when the parents of all selected notes are live. The user is asked for a tree
        // only when at least one parent is missing; tabs, tasks and to-dos follow the same
        // pattern.
        qint32 tree = 0;
        if (!ParentsLive(rows, itNote, [&](qint64 id) { return ListHolds(trees, id); })) {
            // Leaves only the lambda, not the command. The kinds further down stay in the trash,
            // while the code after the lambda still records the change and updates the list.
            if (!SelectNoteTree(db, tree)) return;
        }
        RestoreNotes(db, ids, tree);
    }
    if (has(itNoteTab)) {
        TNoteList notes(db);
        // Loaded only now, after the notes were restored, so a tab selected together with its note
        // can find that note as a live parent. Moving the tabs ahead of the notes would ask the
        // user needlessly.
        notes.LoadAll();
        qint64 note = 0;
        if (!ParentsLive(rows, itNoteTab, [&](qint64 id) { return ListHolds(notes, id); })) {
            if (!SelectNote(db, note)) return;
        }
        RestoreNoteTabs(db, ids, note);
    }
    if (has(itTask)) {
        TCalendarList calendars(db);
        calendars.LoadAll();
        qint32 calendar = 0;
        if (!ParentsLive(rows, itTask, [&](qint64 id) { return ListHolds(calendars, id); })) {
            if (!SelectCalendar(db, calendar)) return;
        }
        RestoreTasks(db, ids, calendar);
    }
    if (has(itToDo)) {
        TToDoListInfoList lists(db);
        lists.Load();
        qint32 list = 0;
        if (!ParentsLive(rows, itToDo, [&](qint64 id) { return ListHolds(lists, id); })) {
            if (!SelectToDoList(db, list)) return;
        }
        RestoreToDos(db, ids, list);
    }
    // Neither of the password kinds checks for a missing parent here, so no chooser appears for
    // them.
    if (has(itPassEntry)) RestorePassEntries(db, ids);
    if (has(itPassGroup)) RestorePassGroups(db, ids);
    };
    try {
        restore();
    } catch (...) {
        // An error may come after some kinds were restored already, so the same two steps as on
        // success run before the error is passed on.
        CommandDone();
        FollowTrashChanges();
        throw;
    }
    CommandDone();
    FollowTrashChanges();
}

void TTrashForm::DeleteSBClick(int GroupHeaderRow) {
    // A valid header row whose Kind is not 0 takes the group path; -1 or a plain item at the top
    // level falls through to the selection.
    if (GroupHeaderRow >= 0 && FModel->Top(GroupHeaderRow) && FModel->Top(GroupHeaderRow)->Kind != 0) {
        if (!ConfirmTrash(this, 358)) return;
        QItemSelectionModel* selection = ItemsVT->selectionModel();
        // Replaces the selection by the group's rows, so the shared code below can delete a group
        // and a selection in the same way. It happens after the question, so a No leaves the
        // user's selection alone.
        selection->clearSelection();
        const QModelIndex header = FModel->index(GroupHeaderRow, 0);
        for (int c = 0; c < FModel->rowCount(header); ++c)
            selection->select(FModel->index(c, 0, header), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Moves the current row into the group without touching the selection just made, which is
        // what NoUpdate is for.
        if (FModel->rowCount(header) > 0)
            selection->setCurrentIndex(FModel->index(0, 0, header), QItemSelectionModel::NoUpdate);
    } else {
        if (SelectedRows().isEmpty()) return;
        if (!ConfirmTrash(this, 2807)) return;
    }
    const QString ids = GetSelection(false);
    const TItemTypeSet kinds = SelectedKinds();
    // Stops before the database is touched when nothing usable is selected. A selection made up of
    // kinds numbered 32 or higher, for example, leaves the mask at 0.
    if (ids.isEmpty() || kinds == 0) return;
    DeleteItemsOfTypes(FView->DB(), ids, kinds, false);
    CommandDone();
    FollowTrashChanges();
}

void TTrashForm::EmptySBClick() {
    if (!ConfirmTrash(this, 2808)) return;
    // Gets the database alone and neither the selection nor the shown rows, so the question before
    // it is about the whole trash. The list is then refilled instead of followed row by row.
    EmptyTrash(FView->DB());
    CommandDone();
    RefillList(true, false, false);
}

void TTrashForm::EditMIClick() {
    TDeletedItem* row = FocusedRow();
    if (!row) return;
    bool changed = false;
    // EditDeletedItem takes precedence when it is set; otherwise the main window opens the editor.
    // With neither, changed stays false and the list is left as it is.
    if (EditDeletedItem)
        changed = EditDeletedItem(row->idItem, int(row->ItemType));
    else if (IMainWindow* main = ShellMainWindow())
        changed = main->EditItemModal(row->idItem, int(row->ItemType), true, QString());
    if (changed) FollowTrashChanges({row->idItem});
}

void TTrashForm::PropMIClick() {
    if (TDeletedItem* row = FocusedRow()) ShowDeletedItemProperties(*row);
}

void TTrashForm::InGroupsExecute() {
    // The setting is the master and the check mark follows it; the list is refilled because its
    // top-level rows are different with and without groups.
    Settings::Trash::InGroups = !Settings::Trash::InGroups;
    InGroupsAct->setChecked(Settings::Trash::InGroups);
    RefillList(true, false, false);
}

void TTrashForm::UndoExecute() {
    // An edit control that can undo takes the command, and the database is then left alone.
    // Otherwise FLoaded is cleared before the stack runs, so code called during the undo already
    // finds the list marked as not loaded. RedoExecute works the same way.
    if (EditUndo()) return;
    FLoaded = false;
    if (TUndoStack* stack = GetUndoStack(); stack && stack->CanUndo()) stack->Undo();
}

void TTrashForm::RedoExecute() {
    if (EditRedo()) return;
    FLoaded = false;
    if (TUndoStack* stack = GetUndoStack(); stack && stack->CanRedo()) stack->Redo();
}

// ---- Toolbar ----------------------------------------------------------------------

void TTrashForm::CustomzToolbar() {
    CustToolbarMIClick();
}

void TTrashForm::CustToolbarMIClick() {
    // The dialog works on a copy, so cancelling it leaves the setting and the stored layout
    // unchanged.
    bool hideText = Settings::Trash::MainToolbarHideText;
    if (!CustomizeToolbar(TopTB, QString::fromLatin1(TrashDefaultToolbar), hideText, false)) return;
    Settings::Trash::MainToolbarHideText = hideText;
    StoreToolbarLayout();
}

void TTrashForm::StoreToolbarLayout() {
    const QString layout = GetToolbarLayout(TopTB, false);
    // A layout equal to the default is stored as an empty text, so the setting holds an order only
    // when the user's toolbar differs from it.
    Settings::Trash::MainToolbarOrder = layout == QLatin1String(TrashDefaultToolbar) ? QString() : layout;
    // The toolbar may need another width now, so the main window is told to adjust, if there is
    // one.
    if (IMainWindow* main = ShellMainWindow()) main->TBXToolbar2Resize();
}

void TTrashForm::CustToolbarPMPopup(const QPoint& Pos) {
    QAction* item = TopTB->actionAt(Pos);
    QMenu menu;
    QAction* remove = menu.addAction(GetLangStr(567));
    // Remove is offered for a real button from position 2 on: not for empty space, separators or
    // the first two entries.
    remove->setVisible(item && !IsToolbarSeparator(item) && TopTB->actions().indexOf(item) >= 2);
    QAction* customise = menu.addAction(GetLangStr(544));
    // Waits until the menu closes, which is why the menu can live on the stack. Dismissing it
    // gives null, which matches neither entry, so nothing happens.
    QAction* chosen = menu.exec(TopTB->mapToGlobal(Pos));
    if (chosen == remove && remove->isVisible())
        RemoveToolbarItem(item);
    else if (chosen == customise)
        CustToolbarMIClick();
}

void TTrashForm::RemoveToolbarItem(QAction* Item) {
    // Checks the rules of the popup menu once more, so they also hold for a caller that does not
    // come through that menu.
    if (!Item || IsToolbarSeparator(Item) || TopTB->actions().indexOf(Item) < 2) return;
    // The leading :: picks the free function; without it the name would mean this method. The
    // layout is stored only when the removal succeeded.
    if (!::RemoveToolbarItem(TopTB, Item)) return;
    StoreToolbarLayout();
}
