/*
 * Fills a tree with accounts and their calendars, draws it, and turns clicks, keys, menu entries
 * and drags into changes of the calendar and account lists. Nodes keep plain pointers to the
 * lists' objects and no text, so the model and the delegate read names and check marks from those
 * objects. Edits pass through the model's setData into the tree, which stores them. LoadCalendars
 * rebuilds everything, and FCalendarsLoading keeps the signals of that rebuild from being taken
 * for user input. The free functions at the end move events to another calendar, with undo.
 */
#include "modules/calendar/CalendarsList.h"

#include "core/db/DB.h"
#include "core/items/Calendar.h"
#include "core/items/CalendarRoutines.h"
#include "core/items/CalendarServices.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ItemIDList.h"
#include "core/items/Task.h"
#include "core/items/TaskWrites.h"
#include "core/settings/Modules.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/frames/CalendarDlg.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/SyncAccountsShell.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <algorithm>

namespace {

// The drag format of a node dragged inside the list (its address; the
// drop checks that the drag came from the same list).
const QString CalendarsNodeMime = QStringLiteral("application/x-vexa-calendars-node");

// Subscriptions count as special here, so CanDropNode keeps them in their account, although
// FillCalendarNodes accepts them as ordinary calendars when it decides whether a new one is
// needed.
bool CalendarsSpecial(const TCalendar& Calendar) {
    return Calendar.Type() != ctTasks;
}

// The text of the add row.
QString CalendarsAddRowText() {
    return QStringLiteral(" +   ") + GetLangStr(3951);
}

} // namespace

// The order matters: CalColorMIClick takes a menu entry's position as an index into this list. The
// 16 colours have positions 0 to 15, and clNone at 16 takes the colour away. An entry after these
// opens the colour dialog, so a colour added here moves that boundary by itself.
const QList<TColor>& CalendarColorPalette() {
    static const QList<TColor> palette = {0xE6C09A, 0x75D2F3, 0xA0D28A, 0xA6A6F4, 0xD3A6D6, 0xDFD099,
                                          0x7FB8F1, 0xD1A8F2, 0xE1B29F, 0xDFAFB4, 0x98B2D4, 0x82DAC1,
                                          0x8BD5AB, 0xC2D488, 0xB5B5F1, 0xCFC9C3, clNone};
    return palette;
}

// --- The model: names, check boxes and editing by node -----------------------------------------

class TCalendarsTree::TModel : public TNodeTreeModel {
public:
    TModel(TCalendarsTree& Tree) : TNodeTreeModel(1, &Tree), FTree(Tree) {}

    // Nodes are added with an empty text and the name is read from the calendar or account at
    // every call. After a rename a repaint is therefore enough; no node has to be updated.
    QVariant data(const QModelIndex& Index, int Role) const override {
        if (!Index.isValid()) return {};
        if (Role == Qt::DisplayRole || Role == Qt::EditRole) {
            if (TCalendar* c = NodeCalendar(Index)) return c->GetName();
            if (TAccount* a = NodeAccount(Index)) return a->GetName();
            if (IsAddRow(Index)) return CalendarsAddRowText();
            return QString();
        }
        if (Role == Qt::CheckStateRole) {
            // Only calendars answer with a check state. The empty value for accounts and the add
            // row means that they have no check box.
            if (TCalendar* c = NodeCalendar(Index)) return int(c->Selected() ? Qt::Checked : Qt::Unchecked);
            return {};
        }
        return TNodeTreeModel::data(Index, Role);
    }

    // These flags also decide what may be renamed, since CalRenameMIClick tests ItemIsEditable:
    // calendars unless read-only, accounts except the local account 1. The add row is enabled but
    // not selectable, so that it takes clicks without becoming a selected node.
    Qt::ItemFlags flags(const QModelIndex& Index) const override {
        if (!Index.isValid()) return Qt::ItemIsDropEnabled;
        if (IsAddRow(Index)) return Qt::ItemIsEnabled;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
        if (TCalendar* c = NodeCalendar(Index)) {
            f |= Qt::ItemIsUserCheckable;
            if (!c->ReadOnly()) f |= Qt::ItemIsEditable;
        } else if (TAccount* a = NodeAccount(Index)) {
            if (a->idAccount() != 1) f |= Qt::ItemIsEditable;
        }
        return f;
    }

    // Nothing is stored here; the tree's handlers do that and may decline, for example a blank
    // name. The result is true all the same, and dataChanged makes the view read the name or check
    // state that is now in force.
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override {
        if (!Index.isValid()) return false;
        if (Role == Qt::CheckStateRole) {
            if (!NodeCalendar(Index)) return false;
            FTree.CalendarsVTChecked(Index, Qt::CheckState(Value.toInt()) == Qt::Checked);
            emit dataChanged(Index, Index, {Role});
            return true;
        }
        if (Role == Qt::EditRole) {
            FTree.CalendarsVTNewText(Index, Value.toString());
            emit dataChanged(Index, Index, {Qt::DisplayRole});
            return true;
        }
        return TNodeTreeModel::setData(Index, Value, Role);
    }

private:
    TCalendarsTree& FTree;
};

// --- Drawing ------------------------------------------------------------------------------------

class TCalendarsTree::TDelegate : public QStyledItemDelegate {
public:
    TDelegate(TCalendarsTree& Tree) : QStyledItemDelegate(&Tree), FTree(Tree) {}

    // A row is at least as high as the check box plus 4 pixels, which is 17 at 100% scaling even
    // with a small font. The heights differ between rows, so uniform row heights must stay off in
    // the tree.
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        size.setHeight(std::max(size.height(), ScaleByDPI(13) + 4));
        // The first node keeps 2 pixels blank above its content; the add row 8 more.
        if (!Index.parent().isValid() && Index.row() == 0) size.rheight() += 2;
        if (IsAddRow(Index)) size.rheight() += ScaleByDPI(8);
        return size;
    }

    // Draws the whole row itself instead of calling the base class: background, check box or bold
    // account name, access icon at the right, and last the name in the width left between them.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QPainter& c = *Painter;
        c.save();
        const bool dark = IsDarkTheme();
        QRect cell = Option.rect;
        // The same 2 pixels are added in sizeHint and skipped in CheckBoxRect. All three must
        // change together, or the first row's box and text drift apart.
        if (!Index.parent().isValid() && Index.row() == 0) cell.setTop(cell.top() + 2);
        const bool focused = FTree.hasFocus();
        const bool selected = Option.state & QStyle::State_Selected;
        // Only place 2, a drop onto the node, is shown by filling the row. Places 1 and 3 are
        // lines between rows, which paintEvent draws over the finished tree.
        const bool dropTarget = FTree.FDropTarget.isValid() && FTree.FDropTarget == Index && FTree.FDropPlace == 2;
        QFont font = FTree.font();
        QColor text = FTree.palette().color(QPalette::Text);
        if (IsAddRow(Index)) {
            // The add row's cell takes the tree colour across the whole width.
            c.fillRect(QRect(0, Option.rect.top(), FTree.viewport()->width(), Option.rect.height()),
                       FTree.palette().color(QPalette::Base));
            text = DarkStyleActive() ? FTree.palette().color(QPalette::Link) : QColor(0, 0, 255);
            c.setFont(font);
            c.setPen(text);
            c.drawText(cell.adjusted(-ScaleByDPI(3), 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                       CalendarsAddRowText());
            c.restore();
            return;
        }
        TCalendar* calendar = NodeCalendar(Index);
        if (selected || dropTarget) {
            c.fillRect(Option.rect, FTree.palette().color(focused ? QPalette::Highlight : QPalette::AlternateBase));
            // Calendar nodes keep the highlight text under the dark theme without the focus too.
            if (focused || (calendar && dark) || dropTarget) text = FTree.palette().color(QPalette::HighlightedText);
        }
        int left = cell.left();
        if (calendar) {
            // mousePressEvent tests clicks against the same rectangle, so the painted box and the
            // area that reacts to the mouse can't differ.
            const QRect box = FTree.CheckBoxRect(Index);
            DrawCheckBox(c, box, *calendar, dark);
            left = box.right() + ScaleByDPI(6);
        } else if (NodeAccount(Index)) {
            // Accounts in bold ("Segoe UI Semibold" for "Segoe UI").
            if (font.family() == QLatin1String("Segoe UI"))
                font.setFamily(QStringLiteral("Segoe UI Semibold"));
            else
                font.setBold(true);
        }
        int right = cell.right();
        if (calendar) {
            int image = CalendarAccessImageIndex(*calendar);
            TImageList* table = MainImageList(TMainImageList::TableIL);
            if (image >= 0 && table) {
                // The icon is aligned to the viewport and not to the indented cell, so the icons
                // of all calendars stand in one column. With a viewport 200 wide and a 16 pixel
                // icon, x is 174 and the name must end at 172.
                const int x = FTree.viewport()->width() - 10 - table->Width();
                const int y = cell.top() + (cell.height() - table->Height()) / 2;
                DrawImageAdaptive(c, table, image, x, y);
                right = x - 2;
            }
        }
        c.setFont(font);
        c.setPen(text);
        // In a very narrow tree the icon can lie left of the text start; the width is then held at
        // 0 instead of becoming negative.
        const QRect textRect(left, cell.top(), std::max(0, right - left), cell.height());
        c.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   QFontMetrics(font).elidedText(Index.data().toString(), Qt::ElideRight, textRect.width()));
        c.restore();
    }

    // The base class would toggle a checkable item when the mouse is released, and so undo the
    // change mousePressEvent has just made.
    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) override {
        // The tree handles clicks on its own check boxes.
        return false;
    }

    // The access icon of a calendar: private, read-only or none.
    static int CalendarAccessImageIndex(TCalendar& Calendar) {
        // The private status is tested first, so a private calendar that is also read-only gets
        // image 3 and never 2 or 15. With -1 paint draws no icon and the name may use the full
        // width.
        if (Calendar.GetStatus() == isPrivate) return Calendar.GetStatusReadOnly() ? 3 : 34;
        if (Calendar.GetStatusReadOnly()) return Calendar.GetReadOnly() ? 2 : 15;
        return -1;
    }

    // A calendar with a colour gets a filled box; one without (clNone or clDefault) gets only a
    // grey outline that suits the theme, and its tick takes the colour of that outline.
    static void DrawCheckBox(QPainter& Canvas, const QRect& Box, const TCalendar& Calendar, bool Dark) {
        const TColor color = Calendar.Color();
        const bool hasColor = color != clNone && color != clDefault;
        const TColor outline = hasColor ? color : (Dark ? TColor(0xD4D4D4) : TColor(0x3A3A38));
        Canvas.save();
        Canvas.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const qreal radius = ScaleByDPI(5) / 2.0;
        // The half pixel inset puts the 1 pixel pen on the middle of the pixels, which keeps the
        // antialiased border sharp and inside Box.
        path.addRoundedRect(QRectF(Box).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        Canvas.setPen(QPen(ToQColor(outline), 1));
        Canvas.setBrush(hasColor ? QBrush(ToQColor(color)) : Qt::NoBrush);
        Canvas.drawPath(path);
        if (Calendar.Selected()) {
            QColor mark = ToQColor(outline);
            // On a filled box the tick has the window colour unless it would vanish against the
            // fill. A brightness of 0.95 in the light theme gives a black tick, and 0.1 in the
            // dark theme a white one.
            if (hasColor) {
                const double brightness = ColorBrightness(color);
                mark = ToQColor(clWindow);
                if (Dark && brightness < 0.2) mark = Qt::white;
                if (!Dark && brightness > 0.9) mark = Qt::black;
            }
            QFont font;
            if (QFontDatabase::families().contains(QStringLiteral("Segoe UI"))) font.setFamily(QStringLiteral("Segoe UI"));
            font.setPixelSize(ScaleByDPI(11));
            Canvas.setFont(font);
            Canvas.setPen(mark);
            // Moves the tick up as the scaling grows: 0 at 100%, and 2 - 4 = -2 pixels at 200%.
            const int down = 2 - ScaleByDPI(2);
            Canvas.drawText(Box.translated(0, down), Qt::AlignCenter, QStringLiteral("✔"));
        }
        Canvas.restore();
    }

private:
    TCalendarsTree& FTree;
};

// --- The tree -------------------------------------------------------------------------------------

TCalendarsTree::TCalendarsTree(TDB& DB, TCalendarList& Calendars, QWidget* Parent)
    : QTreeView(Parent), FDB(&DB), FCalendars(&Calendars),
      FAccounts(std::make_unique<TAccountList>(DB, itTask)) {
    setObjectName(QStringLiteral("CalendarsVT"));
    FModel = new TModel(*this);
    setModel(FModel);
    // The view takes no ownership of a delegate or a model. Both are made with the tree as their
    // parent and are freed with it.
    setItemDelegate(new TDelegate(*this));
    setHeaderHidden(true);
    setRootIsDecorated(true);
    // No click or key of the view opens an editor. Renaming starts only with the edit call in
    // CalRenameMIClick, after its checks.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(false);
    setAcceptDrops(true);
    // The view's own dragging stays off because mouseMoveEvent starts the drag with StartNodeDrag,
    // which adds the data that identifies this tree.
    setDragEnabled(false);
    // Move events are needed without a pressed button too, for the hand cursor over the add row.
    setMouseTracking(true);
    // An invalid timer means that nothing was expanded or collapsed yet, so that
    // CalendarsVTDblClick doesn't hold back the first double click.
    FLastExpandTick.invalidate();
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& Node) { ExpandedCollapsed(Node, true); });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& Node) { ExpandedCollapsed(Node, false); });
    Events.EditProperties = [](TVexaItem& Calendar) { return EditListProperties(Calendar); };
    Events.ChooseColor = [this](TColor& Color) { return ExecuteColorDialog(this, Color); };
    // The handler is set only when the shell offers the service at construction; AddNewCalPM hides
    // its entry AC2 while there is none. The interface is fetched again at each call, so no
    // pointer to it is kept, and a missing one counts as false.
    if (ShellInterface<ISyncAccountsShell>())
        Events.AddAccounts = [](int Kind) {
            ISyncAccountsShell* accounts = ShellInterface<ISyncAccountsShell>();
            return accounts && accounts->ShowAddAccountsDialog(Kind);
        };
    BuildMenus();
}

TCalendarsTree::~TCalendarsTree() = default;

TNodeTreeModel& TCalendarsTree::Model() const {
    return *FModel;
}

void TCalendarsTree::BuildMenus() {
    CalendarsPM = new QMenu(this);
    CalendarsPM->setObjectName(QStringLiteral("CalendarsPM"));
    // Makes one menu entry and notes its text number in the LangText property, from which
    // LanguageChanged sets the caption again. An entry added without this helper must set the
    // property itself, as the colour submenu does.
    const auto entry = [this](QMenu* Menu, const char* Name, int Text, auto Slot) {
        QAction* a = Menu->addAction(GetLangStr(Text));
        a->setObjectName(QString::fromLatin1(Name));
        a->setProperty("LangText", Text);
        connect(a, &QAction::triggered, this, Slot);
        return a;
    };
    CalAddMI = entry(CalendarsPM, "CalAddMI", 801, [this] { CalAddMIClick(); });
    CalRenameMI = entry(CalendarsPM, "CalRenameMI", 421, [this] { CalRenameMIClick(); });
    CalDeleteMI = entry(CalendarsPM, "CalDeleteMI", 34, [this] { CalDeleteMIClick(); });
    CalDeleteMI->setShortcut(QKeySequence(Qt::Key_Delete));
    CalendarsPM->addSeparator();
    CalColorMI = CalendarsPM->addMenu(GetLangStr(2001));
    CalColorMI->setObjectName(QStringLiteral("CalColorMI"));
    CalColorMI->menuAction()->setProperty("LangText", 2001);
    // The colours are filled in at each opening because they depend on the calendar that has the
    // focus then.
    connect(CalColorMI, &QMenu::aboutToShow, this, [this] { CalColorMIPopup(); });
    CalendarsPM->addSeparator();
    // The tag tells CalMoveUpDownUpdate and CalMoveUpDownExecute the direction: -1936 is up, and
    // they treat every other value as down.
    CalMoveUpMI = entry(CalendarsPM, "CalMoveUpMI", 1936, [this] { CalMoveUpDownExecute(-1936); });
    CalMoveDownMI = entry(CalendarsPM, "CalMoveDownMI", 1937, [this] { CalMoveUpDownExecute(-1937); });
    CalendarsPM->addSeparator();
    CalEditMI = entry(CalendarsPM, "CalEditMI", 184, [this] { CalEditMIClick(); });
    connect(CalendarsPM, &QMenu::aboutToShow, this, [this] { CalendarsPMPopup(); });

    AddNewCalPM = new QMenu(this);
    AddNewCalPM->setObjectName(QStringLiteral("AddNewCalPM"));
    AC1 = entry(AddNewCalPM, "AC1", 1090, [this] { CalAddMIClick(); });
    AC2 = entry(AddNewCalPM, "AC2", 1091, [this] { AC2Click(); });
    AC3 = entry(AddNewCalPM, "AC3", 1092, [this] {
        if (Events.Subscribe) Events.Subscribe();
    });
    connect(AddNewCalPM, &QMenu::aboutToShow, this, [this] { AC2->setVisible(bool(Events.AddAccounts)); });
}

// Separators carry no LangText property, so their number reads as 0 and they are passed over. The
// repaint is for the add row, whose text is fetched anew at each drawing.
void TCalendarsTree::LanguageChanged() {
    for (QMenu* menu : {CalendarsPM, AddNewCalPM})
        for (QAction* a : menu->actions())
            if (const int text = a->property("LangText").toInt(); text > 0) a->setText(GetLangStr(text));
    CalColorMI->setTitle(GetLangStr(2001));
    viewport()->update();
}

// The cast relies on FillCalendarNodes, which puts nothing but calendars into Item. An account
// node is also marked nmItem but has a null Item, so the result is null there and callers can use
// it as a test of the node's kind.
TCalendar* TCalendarsTree::NodeCalendar(const QModelIndex& Node) {
    if (!Node.isValid() || NodeMark(Node) != nmItem) return nullptr;
    return static_cast<TCalendar*>(NodeObject(Node).Item);
}

// The counterpart of NodeCalendar: null for calendar nodes, the add row and invalid indexes.
TAccount* TCalendarsTree::NodeAccount(const QModelIndex& Node) {
    if (!Node.isValid() || NodeMark(Node) != nmItem) return nullptr;
    return NodeObject(Node).Account;
}

bool TCalendarsTree::IsAddRow(const QModelIndex& Node) {
    return Node.isValid() && NodeMark(Node) == CalendarsAddRowMark;
}

// Looks only at the last top-level row, since LoadCalendars appends the add row after all
// accounts. Invalid while the tree is empty.
QModelIndex TCalendarsTree::AddRow() const {
    const int rows = FModel->rowCount();
    const QModelIndex last = rows > 0 ? FModel->index(rows - 1, 0) : QModelIndex();
    return IsAddRow(last) ? last : QModelIndex();
}

QModelIndex TCalendarsTree::AccountNode(qint32 idAccount) const {
    for (int r = 0; r < FModel->rowCount(); ++r) {
        const QModelIndex n = FModel->index(r, 0);
        if (TAccount* a = NodeAccount(n); a && a->idAccount() == idAccount) return n;
    }
    return {};
}

QModelIndex TCalendarsTree::FindCalendarNode(qint64 idCalendar) const {
    for (int r = 0; r < FModel->rowCount(); ++r) {
        const QModelIndex account = FModel->index(r, 0);
        for (int k = 0; k < FModel->rowCount(account); ++k) {
            const QModelIndex n = FModel->index(k, 0, account);
            if (TCalendar* c = NodeCalendar(n); c && c->idItem() == idCalendar) return n;
        }
    }
    return {};
}

// Rebuilds the tree and then restores the selection: the ids given, or the focused calendar when
// the text is blank. A focused account isn't remembered. The selection is set after the loading
// flag is cleared, so that FocusChanged is reported for the new current node.
void TCalendarsTree::LoadCalendars(const QString& SelectIDs) {
    // Loading can write to the database and raise signals, so a nested call returns at once
    // instead of clearing the nodes that the outer call is still adding.
    if (FCalendarsLoading) return;
    FCalendarsLoading = true;
    QStringList select;
    if (!SelectIDs.trimmed().isEmpty()) {
        for (const qint64 id : ParseItemIDs(SelectIDs)) select << QString::number(id);
    } else if (TCalendar* c = FocusedCalendar()) {
        select << QString::number(c->idItem());
    }
    // Only an update block of the tree's own is kept: one inherited from a
    // parent (the main window while it switches modules) must not stay on
    // the tree once the parent lifts it.
    const bool updates = !testAttribute(Qt::WA_ForceUpdatesDisabled);
    setUpdatesEnabled(false);
    // Runs on success and before an exception is passed on. Without it a failed load would leave
    // the tree frozen, and the loading flag would block every later load, check and expansion.
    const auto finish = [this, updates] {
        // Whatever happened: the add row last, the heights measured again.
        FModel->AddNode(QModelIndex(), TNodeObject{}, CalendarsAddRowMark, {QString()});
        doItemsLayout();
        setUpdatesEnabled(updates);
        FCalendarsLoading = false;
    };
    try {
        // The nodes point into the calendar and account lists, so they have to go before
        // FillCalendarNodes loads those lists again.
        FModel->Clear();
        FillCalendarNodes();
    } catch (...) {
        finish();
        throw;
    }
    finish();
    // Each id is looked up as a calendar first and as an account second: 1 selects account 1 only
    // when no shown calendar has the id 1. Ids found as neither are skipped. The first hit becomes
    // the current node and the others are only added to the selection.
    bool first = true;
    for (const QString& id : select) {
        const QModelIndex n = FindCalendarNode(id.toLongLong());
        const QModelIndex node = n.isValid() ? n : AccountNode(id.toInt());
        if (!node.isValid()) continue;
        if (first)
            setCurrentIndex(node);
        else
            selectionModel()->select(node, QItemSelectionModel::Select);
        first = false;
    }
}

void TCalendarsTree::FillCalendarNodes() {
    // The hidden to-dos calendar is shown while a to-do is in the schedule.
    // Asked of the to-dos the user may see, not of their full view: that
    // one picks each row's next reminder, which this question needs for none.
    qint32 toDosCalendar = 0;
    // The inner query stops at its first row, so the count is 0 or 1 and answers only whether such
    // a to-do exists.
    FToDosScheduled = FDB->ReadFieldAsInteger(QStringLiteral(
        "select count(*) from (select first 1 idToDo from ToDoEditView where ShowInSch=1 and Status=0)")) > 0;
    // Without a scheduled to-do the id stays 0, and the loop below then leaves the to-dos calendar
    // out.
    if (FToDosScheduled) toDosCalendar = GetToDosCalendar(*FDB, false);
    FAccounts->Load();
    const bool hidePrivate = HidePrivateItems(itTask);
    // Has to be set before LoadAll, which it governs. The loop below tests the private status
    // again before it adds a node.
    FCalendars->SetLoadPrivate(!hidePrivate);
    FCalendars->LoadAll();
    // Every event needs a calendar to go to: without an ordinary calendar
    // (none at all, or special ones only) a new one is made at the top.
    bool ordinary = false;
    for (qsizetype i = 0; i < FCalendars->Count() && !ordinary; ++i)
        ordinary = FCalendars->Get(i)->Type() == ctTasks || FCalendars->Get(i)->Type() == ctSubscription;
    if (!ordinary) {
        FCalendars->AddNew();
        // AddNew is expected to put the calendar at the end; neighbour swaps bring it to the front
        // and keep the order of the rest. With A, B and the new N the list goes from A B N to A N
        // B and then N A B.
        for (qsizetype i = FCalendars->Count() - 1; i > 0; --i) FCalendars->Exchange(i, i - 1);
        // The positions are stored with it, so that it stays first.
        for (qsizetype i = 0; i < FCalendars->Count(); ++i) FCalendars->Get(i)->SetIndex(qint32(i));
        FCalendars->Store(false);
    }
    // A calendar of an account that is gone goes under the local account 1.
    if (!FAccounts->FindAccount(1)) FAccounts->AddNew()->SetidAccount(1);
    // Decides only under which node a calendar is shown. Its stored account id stays as it is, so
    // it returns to its own account if that one is found in a later load.
    const auto accountOf = [this](const TCalendar& c) {
        return FAccounts->FindAccount(c.idAccount()) ? c.idAccount() : 1;
    };
    // An account's node is made when its first visible calendar turns up, so accounts with nothing
    // to show don't appear. The order of the two lists gives the order of the rows.
    for (qsizetype a = 0; a < FAccounts->Count(); ++a) {
        TAccount* account = FAccounts->Get(a);
        QModelIndex accountNode;
        for (qsizetype i = 0; i < FCalendars->Count(); ++i) {
            TCalendar* c = FCalendars->Get(i);
            if (accountOf(*c) != account->idAccount()) continue;
            if (hidePrivate && c->GetStatus() == isPrivate) continue;
            if (c->Type() == ctToDos && c->idItem() != toDosCalendar) continue;
            if (!accountNode.isValid()) accountNode = FModel->AddNode(QModelIndex(), TNodeObject{nullptr, account}, nmItem, {QString()});
            FModel->AddNode(accountNode, TNodeObject{c, nullptr}, nmItem, {QString()});
        }
        // Expanding emits the signal that ExpandedCollapsed handles; the loading flag, still set
        // here, keeps it from storing the state just read.
        if (accountNode.isValid() && !account->Collapsed()) expand(accountNode);
    }
}

TCalendar* TCalendarsTree::FocusedCalendar() const {
    return NodeCalendar(currentIndex());
}

// Climbs from a calendar to its account. Without a focus the first top-level row is used, and
// where that is the add row or nothing the answer is the local account 1.
qint32 TCalendarsTree::FocusedAccountID() const {
    QModelIndex n = currentIndex();
    if (!n.isValid()) n = FModel->index(0, 0);
    while (n.isValid() && n.parent().isValid()) n = n.parent();
    if (TAccount* a = NodeAccount(n)) return a->idAccount();
    return 1;
}

// Both the painting and the mouse test use this box. In a row 17 high with a side of 13 it starts
// (17 - 13) / 2 = 2 pixels below the top; at least 1 pixel is kept when the row is tighter.
QRect TCalendarsTree::CheckBoxRect(const QModelIndex& Node) const {
    QRect cell = visualRect(Node);
    if (!Node.parent().isValid() && Node.row() == 0) cell.setTop(cell.top() + 2);
    const int side = ScaleByDPI(13);
    return QRect(cell.left() + 1, cell.top() + std::max(1, (cell.height() - side) / 2), side, side);
}

// Reached through the model's setData. The calendar is changed and stored before CheckedChanged is
// called, so a listener already finds the new state.
void TCalendarsTree::CalendarsVTChecked(const QModelIndex& Node, bool Checked) {
    if (FCalendarsLoading) return;
    if (TCalendar* c = NodeCalendar(Node)) {
        c->SetSelected(Checked);
        c->Store(false);
        // The per-day counts of the mini-calendars are stale now.
        EventDaysChanged = true;
    }
    if (Events.CheckedChanged) Events.CheckedChanged();
}

// Every expansion outside a load is stored with the account, also the one DropNode causes. The
// timer starts the second in which CalendarsVTDblClick ignores double clicks.
void TCalendarsTree::ExpandedCollapsed(const QModelIndex& Node, bool Expanded) {
    if (FCalendarsLoading) return;
    if (TAccount* a = NodeAccount(Node)) {
        a->SetCollapsed(!Expanded);
        a->Store(false);
    }
    FLastExpandTick.start();
}

// The new calendar joins the list before the dialog opens but gets no node, so the tree shows
// nothing of it until it is stored and the list is loaded again.
void TCalendarsTree::CalAddMIClick() {
    TCalendar* c = FCalendars->AddNew();
    c->SetidAccount(FocusedAccountID());
    bool stored = false;
    try {
        stored = Events.EditProperties && Events.EditProperties(*c);
    } catch (...) {
        // The position is looked up only now, because the list may have changed while the dialog
        // was open; -1 means the calendar is already gone and nothing is deleted.
        if (const qsizetype at = FCalendars->IndexOf(c); at >= 0) FCalendars->Delete(at);
        throw;
    }
    // Cancelled: the new calendar goes again. A stored one reaches the tree
    // through the database event its row raises.
    if (!stored)
        if (const qsizetype at = FCalendars->IndexOf(c); at >= 0) FCalendars->Delete(at);
}

void TCalendarsTree::CalEditMIClick() {
    TCalendar* c = FocusedCalendar();
    if (!c || c->Type() == ctToDos || !Events.EditProperties) return;
    if (Events.EditProperties(*c)) viewport()->update();
}

// The editable flag covers read-only calendars and account 1. The to-dos calendar needs its own
// test because the flag doesn't look at the type.
void TCalendarsTree::CalRenameMIClick() {
    const QModelIndex n = currentIndex();
    if (!n.isValid() || !(FModel->flags(n) & Qt::ItemIsEditable)) return;
    if (TCalendar* c = NodeCalendar(n); c && c->Type() == ctToDos) return;
    edit(n);
}

// Called when the editor hands over its text. The limits of the rename entry are tested again
// because setData can be reached without the menu, and an unchanged name returns early so that
// nothing is written.
void TCalendarsTree::CalendarsVTNewText(const QModelIndex& Node, const QString& NewText) {
    // A blank name keeps the old one.
    const QString name = NewText.trimmed();
    if (name.isEmpty()) return;
    if (TAccount* a = NodeAccount(Node)) {
        if (a->idAccount() == 1 || name == a->GetName()) return;
        a->SetName(name);
        a->Store(false);
    } else if (TCalendar* c = NodeCalendar(Node)) {
        if (c->ReadOnly() || c->Type() == ctToDos || name == c->GetName()) return;
        // For a subscription the call has already written the name, so the calendar in memory only
        // takes it over and is marked unmodified instead of being stored again.
        if (c->Type() == ctSubscription) {
            // The feed subscription and the calendar together.
            UpdateSyncAccountsOfContainer(*FDB, c->idItem(), name, c->Color());
            c->SetName(name);
            c->SetModified(false);
        } else {
            c->SetName(name);
            c->Store(false);
        }
    }
    viewport()->update();
}

// Runs each time the menu is about to show, and all entries are judged by the focused node;
// contextMenuEvent therefore sets the focus before it opens the menu.
void TCalendarsTree::CalendarsPMPopup() {
    TCalendar* c = FocusedCalendar();
    const QModelIndex n = currentIndex();
    CalEditMI->setEnabled(c && c->Type() != ctToDos);
    CalColorMI->setEnabled(c && !c->ReadOnly());
    TAccount* a = NodeAccount(n);
    // An enabled colour entry proves that c isn't null, so the colour line must stay before this
    // one.
    CalRenameMI->setEnabled((CalColorMI->isEnabled() && c->Type() != ctToDos) || (a && a->idAccount() != 1));
    CalDeleteMI->setEnabled(CalDeleteUpdate());
    CalMoveUpMI->setEnabled(CalMoveUpDownUpdate(-1936));
    CalMoveDownMI->setEnabled(CalMoveUpDownUpdate(-1937));
}

// At least one deletable calendar must remain: with two ordinary ones and the to-dos calendar the
// count is 2 and deleting is allowed, after that it is 1 and refused. It is also refused while a
// name is being edited.
bool TCalendarsTree::CalDeleteUpdate() const {
    if (state() == QAbstractItemView::EditingState) return false;
    int deletable = 0;
    for (qsizetype i = 0; i < FCalendars->Count(); ++i) {
        const TCalendar* c = FCalendars->Get(i);
        if (!c->ReadOnly() && c->Type() != ctToDos) ++deletable;
    }
    TCalendar* c = FocusedCalendar();
    return deletable > 1 && c && !c->GetNetworkReadOnly() && c->Type() != ctToDos;
}

void TCalendarsTree::CalDeleteMIClick() {
    if (!CalDeleteUpdate()) return;
    TCalendar* c = FocusedCalendar();
    // CalDeleteUpdate lets a calendar with the read-only status through, so the user gets this
    // message instead of a dead menu entry.
    if (c->GetStatusReadOnly()) {
        ShowMessageBoxOwned(this, GetLangStr(215), GetLangStr(81), MB_OK | MB_ICONWARNING);
        return;
    }
    if (ShowMessageBoxOwned(this, GetLangStr(3952), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    // Kept apart because the calendar is looked up by its id after the subscription was deleted,
    // both in the database and in the tree.
    const qint64 id = c->idItem();
    if (c->Type() == ctSubscription) {
        DeleteSyncAccountsOfContainer(*FDB, id);
        // When the subscription took the calendar along, the database event
        // rebuilds the list.
        TSQL& q = *FDB->PrepareReadSQL(QStringLiteral("select count(*) from CalendarEditView where idCalendar=:P0"));
        q.Params()[0].SetAsInt64(id);
        q.ExecQuery();
        const bool gone = q.Fields(0).AsInteger() == 0;
        q.Close();
        if (gone) return;
    }
    // The node goes before the calendar, since it holds a pointer that DeleteItem would leave
    // dangling.
    const QModelIndex node = FindCalendarNode(id);
    if (node.isValid()) FModel->removeRows(node.row(), 1, node.parent());
    // The database moves the calendar's live events to the trash.
    FCalendars->DeleteItem(c, false, false);
}

void TCalendarsTree::CalColorMIPopup() {
    TCalendar* c = FocusedCalendar();
    // Without a focused calendar the submenu is emptied, so that the entries of an earlier opening
    // don't stay in it.
    if (!c) {
        CalColorMI->clear();
        return;
    }
    FillColorsMenu(CalColorMI, [this](QAction* Item) { CalColorMIClick(Item); }, c->Color(), CalendarColorPalette());
}

void TCalendarsTree::CalColorMIClick(QAction* Item) {
    TCalendar* c = FocusedCalendar();
    if (!c || !Item || c->ReadOnly()) return;
    // Position 0 gives the first palette colour and 16 gives clNone. Any later position opens the
    // dialog, which starts with the calendar's present colour, or with clWindow when it has none;
    // a cancelled dialog changes nothing.
    const int position = int(CalColorMI->actions().indexOf(Item));
    TColor color = clNone;
    if (position >= 0 && position < CalendarColorPalette().size()) {
        color = CalendarColorPalette().at(position);
    } else {
        color = c->Color() != clNone ? c->Color() : clWindow;
        if (!Events.ChooseColor || !Events.ChooseColor(color)) return;
    }
    if (c->Type() == ctSubscription) {
        UpdateSyncAccountsOfContainer(*FDB, c->idItem(), c->GetName(), color);
        c->SetColor(color);
        c->SetModified(false);
    } else {
        c->SetColor(color);
        c->Store(false);
    }
    viewport()->update();
}

// Moves stay among siblings, so a calendar can't leave its account this way. The last account
// can't go down either, because the next row is the add row, which has to stay last.
bool TCalendarsTree::CalMoveUpDownUpdate(int Tag) const {
    const QModelIndex n = currentIndex();
    if (!n.isValid() || IsAddRow(n)) return false;
    if (Tag == -1936) return n.row() > 0;
    const QModelIndex next = n.sibling(n.row() + 1, 0);
    return next.isValid() && !IsAddRow(next);
}

void TCalendarsTree::CalMoveUpDownExecute(int Tag) {
    if (!CalMoveUpDownUpdate(Tag)) return;
    // A persistent index follows its row through the move, so the focus can be put back on the
    // same node afterwards.
    const QPersistentModelIndex n = currentIndex();
    const QModelIndex parent = n.parent();
    if (Tag == -1936)
        FModel->moveRows(parent, n.row(), 1, parent, n.row() - 1);
    else
        FModel->moveRows(parent, n.row(), 1, parent, n.row() + 2);
    // moveRows counts the destination before the row is taken out. To go down from row 1 the
    // destination is 3, before the old row 3; with 2 the row would stay where it is.
    setCurrentIndex(n);
    StoreAfterMove();
}

// The common end of menu moves and drops. It works from the tree as it stands, so the rows must
// already be in their new places. Calendars and accounts are separate lists and each is stored on
// its own.
void TCalendarsTree::StoreAfterMove() {
    StoreNodeIndexes(this);
    FCalendars->Store(false);
    StoreAccountOrder();
}

// The row number becomes the account's index. The add row is no account and is skipped, and
// accounts without a node keep the index they had.
void TCalendarsTree::StoreAccountOrder() {
    for (int r = 0; r < FModel->rowCount(); ++r)
        if (TAccount* a = NodeAccount(FModel->index(r, 0))) a->SetIndex(r);
    FAccounts->StoreIndex();
}

void TCalendarsTree::AC2Click() {
    if (!Events.AddAccounts) return;
    // Pending data is saved before the accounts dialog opens; the handler is optional.
    if (Events.SaveData) Events.SaveData();
    Events.AddAccounts(3);
}

void TCalendarsTree::CalendarsVTDblClick(const QModelIndex& Node) {
    // Right after an account was expanded or collapsed a double click opens nothing.
    if (FLastExpandTick.isValid() && FLastExpandTick.elapsed() < 1000) return;
    // A double click on the blank area makes a new calendar, one on a calendar opens its
    // properties, and one on an account does nothing here.
    if (!Node.isValid()) {
        CalAddMIClick();
        return;
    }
    if (NodeCalendar(Node)) {
        setCurrentIndex(Node);
        CalEditMIClick();
    }
}

// --- Dragging inside the list ---------------------------------------------------------------------

bool TCalendarsTree::CanDropNode(const QModelIndex& Source, const QModelIndex& Target, int DropPlace) const {
    // DropPlace is 1 for above the target, 2 for onto it and 3 for below it. The 0 that
    // DropPlaceAt gives outside the rows is refused here together with the add row and a node
    // dropped on itself.
    if (!Source.isValid() || !Target.isValid() || IsAddRow(Target) || Source == Target) return false;
    if (DropPlace < 1 || DropPlace > 3) return false;
    // Accounts can only be reordered among themselves, above or below another account, and never
    // nested.
    if (NodeAccount(Source)) return NodeAccount(Target) && DropPlace != 2;
    TCalendar* c = NodeCalendar(Source);
    if (!c) return false;
    // A calendar goes onto an account or between calendars, and the target decides its account:
    // dropped above a calendar of account 2, it belongs to account 2. Above or below an account is
    // refused, as it would make the calendar a top-level row.
    const QModelIndex targetAccount = NodeAccount(Target) ? Target : Target.parent();
    if (NodeAccount(Target) && DropPlace != 2) return false;
    if (NodeCalendar(Target) && DropPlace == 2) return false;
    // A special calendar stays in its account.
    if (CalendarsSpecial(*c) && targetAccount != Source.parent()) return false;
    return NodeAccount(targetAccount) != nullptr;
}

void TCalendarsTree::DropNode(const QModelIndex& Source, const QModelIndex& Target, int DropPlace, bool Copy) {
    if (!CanDropNode(Source, Target, DropPlace)) return;
    // Adding the copy's node and moving rows both shift row numbers, so the indexes are held as
    // persistent ones throughout. Copy matters only for calendars; an account is moved either way.
    QPersistentModelIndex source = Source;
    const QPersistentModelIndex target = Target;
    const QPersistentModelIndex targetAccount = NodeAccount(Target) ? Target : Target.parent();
    if (TCalendar* c = NodeCalendar(Source)) {
        TAccount* account = NodeAccount(targetAccount);
        if (Copy) {
            // The copy keeps name, colour, flags and reminder settings; the
            // events stay with the original.
            TCalendar* copy = FCalendars->AddNew();
            copy->Assign(*c, false);
            // The copy first gets a node at the end of the original's account. From here source
            // means that node, so the move below takes the copy and leaves the original where it
            // is.
            source = FModel->AddNode(Source.parent(), TNodeObject{copy, nullptr}, nmItem, {QString()});
            c = copy;
        }
        c->SetidAccount(account->idAccount());
    }
    const QModelIndex destParent = DropPlace == 2 ? QModelIndex(target) : target.parent();
    // Like all moveRows destinations this is counted before the move: for a target in row 2, above
    // gives 2 and below gives 3. Onto an account gives its row count, the end, and that count must
    // include a copy's node added above.
    int destRow = DropPlace == 2 ? FModel->rowCount(target) : (DropPlace == 1 ? target.row() : target.row() + 1);
    FModel->moveRows(source.parent(), source.row(), 1, destParent, destRow);
    if (DropPlace == 2) expand(target);
    setCurrentIndex(source);
    StoreAfterMove();
}

// The upper and lower quarter of a row mean above and below, the middle means onto. For a row from
// 100 to 119 the quarter is 5, so y up to 104 gives 1, from 115 on gives 3 and the rest gives 2.
// Positions outside every row give 0.
int TCalendarsTree::DropPlaceAt(const QPoint& Pos, const QModelIndex& Target) const {
    const QRect r = visualRect(Target);
    if (!r.isValid()) return 0;
    const int quarter = std::max(1, r.height() / 4);
    if (Pos.y() < r.top() + quarter) return 1;
    if (Pos.y() > r.bottom() - quarter) return 3;
    return 2;
}

void TCalendarsTree::StartNodeDrag(const QModelIndex& Node) {
    auto* data = new QMimeData;
    // The address serves only as a mark to compare with; the drop handlers never turn it back into
    // a pointer. The dragged node itself travels in FPressNode.
    data->setData(CalendarsNodeMime, QByteArray::number(quintptr(this)));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    FPressNode = Node;
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    // exec returns only when the drag has ended. The mark is cleared here too, for drags that end
    // without a drop on this tree.
    FDropTarget = QPersistentModelIndex();
    FDropPlace = 0;
    viewport()->update();
}

// Only a drag that carries this tree's own address is taken here; other data, also from a second
// calendar tree, goes to the base class.
void TCalendarsTree::dragEnterEvent(QDragEnterEvent* Event) {
    if (Event->mimeData()->data(CalendarsNodeMime) == QByteArray::number(quintptr(this)))
        Event->acceptProposedAction();
    else
        QTreeView::dragEnterEvent(Event);
}

// Keeps the target and place for the painting and answers whether a drop is possible there. The
// Ctrl key is read at every move, so the user can switch between moving and copying during the
// drag. The whole viewport is repainted because the mark leaves its old row as well.
void TCalendarsTree::dragMoveEvent(QDragMoveEvent* Event) {
    if (Event->mimeData()->data(CalendarsNodeMime) != QByteArray::number(quintptr(this))) {
        QTreeView::dragMoveEvent(Event);
        return;
    }
    const QPoint pos = Event->position().toPoint();
    const QModelIndex target = indexAt(pos);
    const int place = DropPlaceAt(pos, target);
    const bool copy = Event->modifiers() & Qt::ControlModifier;
    FDropTarget = target;
    FDropPlace = place;
    if (CanDropNode(FPressNode, target, place)) {
        Event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
        Event->accept();
    } else {
        Event->ignore();
    }
    viewport()->update();
}

void TCalendarsTree::dragLeaveEvent(QDragLeaveEvent* Event) {
    FDropTarget = QPersistentModelIndex();
    FDropPlace = 0;
    viewport()->update();
    QTreeView::dragLeaveEvent(Event);
}

void TCalendarsTree::dropEvent(QDropEvent* Event) {
    if (Event->mimeData()->data(CalendarsNodeMime) != QByteArray::number(quintptr(this))) {
        QTreeView::dropEvent(Event);
        return;
    }
    const QPoint pos = Event->position().toPoint();
    const QModelIndex target = indexAt(pos);
    const int place = DropPlaceAt(pos, target);
    const bool copy = Event->modifiers() & Qt::ControlModifier;
    // The place is worked out anew from the drop position, and the mark is cleared before DropNode
    // moves the rows it refers to.
    FDropTarget = QPersistentModelIndex();
    FDropPlace = 0;
    if (!CanDropNode(FPressNode, target, place)) {
        Event->ignore();
        return;
    }
    Event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
    Event->accept();
    DropNode(FPressNode, target, place, copy);
}

// The base class paints first, so that the line lies on top of the rows. A drop onto a node needs
// no line, as the delegate fills that row.
void TCalendarsTree::paintEvent(QPaintEvent* Event) {
    QTreeView::paintEvent(Event);
    // The drop mark: a line above or below the target.
    if (!FDropTarget.isValid() || (FDropPlace != 1 && FDropPlace != 3)) return;
    const QRect r = visualRect(FDropTarget);
    QPainter c(viewport());
    c.setPen(QPen(palette().color(QPalette::Highlight), 2));
    const int y = FDropPlace == 1 ? r.top() : r.bottom();
    c.drawLine(r.left(), y, viewport()->width(), y);
}

// --- Mouse and keys -------------------------------------------------------------------------------

void TCalendarsTree::mousePressEvent(QMouseEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    const QModelIndex n = indexAt(pos);
    FPressPos = pos;
    // Forgotten at every press and set again only at the end of a left press on a row. A press
    // with another button, on a check box or on the add row therefore can't start a drag.
    FPressNode = QPersistentModelIndex();
    if (Event->button() != Qt::LeftButton) {
        QTreeView::mousePressEvent(Event);
        return;
    }
    if (IsAddRow(n)) {
        // The add row never takes the focus: it opens its menu.
        AddNewCalPM->popup(viewport()->mapToGlobal(pos));
        Event->accept();
        return;
    }
    // A click on the box toggles the calendar without moving the focus, and the base class doesn't
    // see it, so the selection stays too.
    if (NodeCalendar(n) && CheckBoxRect(n).contains(pos)) {
        FModel->setData(n, NodeCalendar(n)->Selected() ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        Event->accept();
        return;
    }
    if (n.isValid() && n != currentIndex()) {
        // LoadCalendars may have selected several nodes; a click on another one leaves only that
        // one.
        selectionModel()->clearSelection();
        setCurrentIndex(n);
    }
    FPressNode = n;
    QTreeView::mousePressEvent(Event);
}

void TCalendarsTree::mouseMoveEvent(QMouseEvent* Event) {
    // A drag begins once the mouse has gone the system's drag distance from the press position, so
    // a slightly shaky click remains a click.
    if ((Event->buttons() & Qt::LeftButton) && FPressNode.isValid() &&
        (Event->position().toPoint() - FPressPos).manhattanLength() >= QApplication::startDragDistance()) {
        StartNodeDrag(FPressNode);
        return;
    }
    const QModelIndex n = indexAt(Event->position().toPoint());
    viewport()->setCursor(IsAddRow(n) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QTreeView::mouseMoveEvent(Event);
}

void TCalendarsTree::mouseReleaseEvent(QMouseEvent* Event) {
    FPressNode = QPersistentModelIndex();
    QTreeView::mouseReleaseEvent(Event);
}

// Double clicks on the add row or a check box end here, so clicking a box quickly never opens the
// properties. The base class isn't called, so its own reaction, such as expanding the account, is
// left out.
void TCalendarsTree::mouseDoubleClickEvent(QMouseEvent* Event) {
    const QModelIndex n = indexAt(Event->position().toPoint());
    if (IsAddRow(n)) return;
    if (NodeCalendar(n) && CheckBoxRect(n).contains(Event->position().toPoint())) return;
    CalendarsVTDblClick(n);
    Event->accept();
}

void TCalendarsTree::contextMenuEvent(QContextMenuEvent* Event) {
    const QModelIndex n = indexAt(Event->pos());
    if (IsAddRow(n)) {
        AddNewCalPM->popup(Event->globalPos());
    } else {
        // The entries act on the focused node, so the node under the mouse gets the focus first.
        // On the blank area the focus stays, and the menu is for the node that had it.
        if (n.isValid() && n != currentIndex()) setCurrentIndex(n);
        CalendarsPM->popup(Event->globalPos());
    }
    Event->accept();
}

void TCalendarsTree::keyPressEvent(QKeyEvent* Event) {
    // Only the plain key counts; combinations go to the base class. The key is used up even when
    // CalDeleteMIClick refuses to delete.
    if (Event->key() == Qt::Key_Delete && Event->modifiers() == Qt::NoModifier) {
        CalDeleteMIClick();
        Event->accept();
        return;
    }
    if (Event->key() == Qt::Key_F2 && Event->modifiers() == Qt::NoModifier) {
        CalRenameMIClick();
        Event->accept();
        return;
    }
    QTreeView::keyPressEvent(Event);
}

void TCalendarsTree::currentChanged(const QModelIndex& Current, const QModelIndex& Previous) {
    // The add row can never take the focus.
    if (IsAddRow(Current)) {
        // This causes a nested call with the former node, or with none if there wasn't one. That
        // call informs the base class and the listeners, so this one returns without doing so.
        setCurrentIndex(Previous.isValid() && !IsAddRow(Previous) ? Previous : QModelIndex());
        return;
    }
    QTreeView::currentChanged(Current, Previous);
    if (!FCalendarsLoading && Events.FocusChanged) Events.FocusChanged();
}

// --- Assigning events to a calendar ---------------------------------------------------------------

void CalendarMIPopup(QMenu* Menu, TDB& DB, qint32 idCurrent, bool Enabled,
                     const std::function<void(QAction* Item)>& OnClick) {
    // The list lives only while the menu is being filled. A later click must not rely on it;
    // CalendarMIClick takes the calendar's id from the entry's Tag.
    TCalendarList calendars(DB);
    FillCalendarMenu(Menu, OnClick, calendars, idCurrent, Enabled);
}

void CalendarMIClick(QAction* Item, const QString& IDs, TTaskList& Events, TUndoStack* UndoStack) {
    if (!Item) return;
    MoveEventsToCalendar(IDs, Events, qint32(MenuItemData(Item).Tag), UndoStack);
}

// Widens the chosen ids to whole series, loads the events the list lacks, records all of them for
// undo and then writes the new calendar. The list ends with the events it held before. An empty id
// list does nothing.
void MoveEventsToCalendar(const QString& IDs, TTaskList& Events, qint32 idCalendar, TUndoStack* UndoStack) {
    QList<qint64> ids = ParseItemIDs(IDs);
    if (ids.isEmpty()) return;
    TDB& db = Events.DB();
    // The whole series of every chosen occurrence goes along.
    QStringList parents;
    for (const qint64 id : ids)
        if (TVexaItem* item = Events.FindItem(id); item && item->idParent() != 0) {
            const QString parent = QString::number(item->idParent());
            if (!parents.contains(parent)) parents << parent;
        }
    if (!parents.isEmpty()) {
        // Ids already chosen aren't added twice: with 6 chosen and a series of 5, 6 and 7 the list
        // becomes 6, 5, 7.
        const QSet<qint64> chosen(ids.begin(), ids.end());
        for (const qint64 id : ParseItemIDs(GetSerieChildIDs(db, parents.join(QLatin1Char(',')), true)))
            if (!chosen.contains(id)) ids << id;
    }
    QStringList missing;
    for (const qint64 id : ids)
        if (!Events.FindItem(id)) missing << QString::number(id);
    // Taken before the load, because afterwards the events the list already had can't be told from
    // the ones fetched only for this move.
    const QList<TVexaItem*> before = [&] {
        QList<TVexaItem*> held;
        for (qsizetype i = 0; i < Events.Count(); ++i) held << Events.Get(i);
        return held;
    }();
    // The clean-up sits in a destructor so that it also runs when loading, recording or writing
    // throws. It goes from the end to the start, since a deletion shifts the positions behind it.
    struct TUnload {
        TTaskList& List;
        QSet<TVexaItem*> Kept;
        ~TUnload() {
            // The events loaded for the move leave the list again.
            for (qsizetype i = List.Count() - 1; i >= 0; --i)
                if (!Kept.contains(List.Get(i))) List.Delete(i);
        }
    } unload{Events, QSet<TVexaItem*>(before.begin(), before.end())};
    if (!missing.isEmpty()) Events.Load(missing.join(QLatin1Char(',')));
    QStringList all;
    for (const qint64 id : ids) all << QString::number(id);
    // The undo stack gets the events from the list, so they must be loaded by now, and it has to
    // record them before SetEventsCalendar changes the database. Without a stack the move can't be
    // undone but is otherwise the same.
    if (UndoStack) UndoStack->AddItems(all.join(QLatin1Char(',')), Events, TItemAction::iaModify);
    SetEventsCalendar(db, ids, idCalendar);
}
