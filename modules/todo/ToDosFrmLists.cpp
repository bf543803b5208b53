// The tasks window's lists tree: its rows and their painting, selection,
// in-place names, the drops of lists and tasks, and the list commands.
#include "modules/todo/ToDosFrm.h"

#include "core/db/schema/Database.h"
#include "core/items/Calendar.h"
#include "core/items/CalendarRoutines.h"
#include "core/items/ModuleViews.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "modules/frames/CalendarDlg.h"
#include "modules/todo/KanbanFrame.h"
#include "modules/todo/ToDoDragData.h"
#include "modules/todo/ToDosTreeView.h"
#include "ui/foundation/DialogService.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/SyncAccountsShell.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/PickMenus.h"

namespace {

// The tick of the last expand, collapse or double click of the lists tree.
qint64 ToDosListsTick = -100000;

// Drawing, the width measured in ListsVTBeforePaint and the hit test in ListsVTMouseMove share
// this font; a different one in any of them would put icons or the hint in the wrong place. The
// size is two points below the layout's but at least 5, so a setting of 6 gives 5.
QFont ToDosCountFont(const QWidget* Tree) {
    QFont f = Tree->font();
    f.setBold(false);
    f.setPointSize(std::max(int(Settings::Layout::FontSize) - 2, 5));
    return f;
}

// The row for adding a list also sits at the top level, so the missing parent alone does not
// identify an account.
bool ToDosIsAccountRow(const QModelIndex& Node) {
    return Node.isValid() && !Node.parent().isValid() && NodeObject(Node).Account != nullptr;
}

// Doubles as the test for a list row: accounts, the add row and an invalid index give null, and
// callers branch on that.
TTreeInfo* ToDosListOfRow(const QModelIndex& Node) {
    return Node.isValid() && Node.parent().isValid() ? dynamic_cast<TTreeInfo*>(NodeObject(Node).Item) : nullptr;
}

} // namespace

// Builds both menus and also connects the lists tree. The tree must already have its model, since
// the selection model connected at the end exists only from then on; setting another model later
// would replace it and lose that connection.
void TToDosForm::BuildListPM() {
    ListPM = new QMenu(this);
    ListPM->setObjectName(QStringLiteral("ListPM"));
    const auto item = [this](QMenu* Menu, const char* Name, int Text) {
        QAction* a = Menu->addAction(GetLangStr(Text));
        a->setObjectName(QString::fromLatin1(Name));
        SetTag(a, -Text);
        return a;
    };
    ListAddMI = item(ListPM, "ListAddMI", 801);
    ListRenameMI = item(ListPM, "ListRenameMI", 421);
    ListDeleteMI = item(ListPM, "ListDeleteMI", 415);
    ListPM->addSeparator();
    ListColorMI = ListPM->addMenu(GetLangStr(2001));
    ListColorMI->setObjectName(QStringLiteral("ListColorMI"));
    SetTag(ListColorMI->menuAction(), -2001);
    ListPM->addSeparator();
    ListMoveUpMI = item(ListPM, "ListMoveUpMI", 1936);
    ListMoveDownMI = item(ListPM, "ListMoveDownMI", 1937);
    ListPM->addSeparator();
    ListEditMI = item(ListPM, "ListEditMI", 184);
    connect(ListPM, &QMenu::aboutToShow, this, [this] { ListPMPopup(); });
    connect(ListAddMI, &QAction::triggered, this, [this] { ListAddMIClick(); });
    connect(ListRenameMI, &QAction::triggered, this, [this] { ListRenameMIClick(); });
    // The Shift key is read at the moment of the click, as the handler passes it on to choose how
    // the lists are deleted.
    connect(ListDeleteMI, &QAction::triggered, this, [this] { ListDeleteMIClick(Modifier(Qt::ShiftModifier)); });
    connect(ListColorMI, &QMenu::aboutToShow, this, [this] { ListColorMIPopup(); });
    connect(ListMoveUpMI, &QAction::triggered, this, [this] { ListMoveMIClick(true); });
    connect(ListMoveDownMI, &QAction::triggered, this, [this] { ListMoveMIClick(false); });
    connect(ListEditMI, &QAction::triggered, this, [this] { ListEditMIClick(); });
    AddNewListPM = new QMenu(this);
    AddNewListPM->setObjectName(QStringLiteral("AddNewListPM"));
    NewListMI = item(AddNewListPM, "NewListMI", 3958);
    AC2 = item(AddNewListPM, "AC2", 1091);
    connect(NewListMI, &QAction::triggered, this, [this] { ListAddMIClick(); });
    connect(AC2, &QAction::triggered, this, [this] { AC2Click(); });
    connect(AddNewListPM, &QMenu::aboutToShow, this,
            [this] { AC2->setVisible(ShellInterface<ISyncAccountsShell>() != nullptr); });

    ListsVT->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListsVT, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        ListsVTContextPopup(ListsVT->indexAt(P), ListsVT->viewport()->mapToGlobal(P));
    });
    connect(ListsVT, &QTreeView::expanded, this, [this](const QModelIndex& N) { ListsVTCollExpanded(N, true); });
    connect(ListsVT, &QTreeView::collapsed, this, [this](const QModelIndex& N) { ListsVTCollExpanded(N, false); });
    connect(ListsVT, &QTreeView::doubleClicked, this, [this](const QModelIndex& N) { ListsVTDblClick(N); });
    ListsVT->viewport()->installEventFilter(this);
    ListsVT->OnClick = [this](const QModelIndex& N, const QPoint& P) { ListsVTClick(N, P); };
    ListsVT->OnMouseMove = [this](const QPoint& P) { ListsVTMouseMove(P); };
    ListsVT->OnFocusChanging = [this](const QModelIndex& O, const QModelIndex& N) { return ListsVTFocusChanging(O, N); };
    // The background is painted before the rows, which makes it the place to measure the counts
    // that the rows then align their icons to.
    ListsVT->OnPaintBackground = [this](QPainter&, const QRect&) { ListsVTBeforePaint(); };
    ListsVT->OnDragOver = [this](const QMimeData* D, const QModelIndex& T, int M, bool C) {
        return ListsVTDragOver(D, T, M, C);
    };
    ListsVT->OnDragDrop = [this](const QMimeData* D, const QModelIndex& T, int M, bool C) { ListsVTDragDrop(D, T, M, C); };
    ListsVT->OnStartDrag = [this] { return ListsDragData(); };
    connect(ListsVT->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& Current) { ListsVTFocusChanged(Current); });
}

// ---- Painting and text --------------------------------------------------------------------------

void TToDosForm::ListsVTBeforeCellPaint(const QModelIndex& Node, QPainter& Canvas, const QRect& CellRect) {
    // A list without a colour may hold either NoColor or clNone, so both are tested, here and in
    // the colour menu.
    TTreeInfo* list = ToDosListOfRow(Node);
    if (!list || list->Color() == TTreeInfo::NoColor || list->Color() == qint32(clNone)) return;
    // The list's colour: a rounded bar before the caption.
    const QColor color = ToQColor(TColor(list->Color()));
    const int w = ScaleByDPI(6), h = ScaleByDPI(13);
    // The bar lies outside the cell, to the left of its text. Unscaled it starts at left + 4 - 17,
    // 13 pixels before the cell, and being 6 wide leaves a gap before the caption.
    const QRect swatch(CellRect.left() + 4 - ScaleByDPI(17), CellRect.center().y() - h / 2 + 1, w, h);
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing);
    Canvas.setPen(color);
    Canvas.setBrush(color);
    Canvas.drawRoundedRect(swatch, 2, 2);
    Canvas.restore();
}

void TToDosForm::ListsVTBeforePaint() {
    // Finds the widest count among the rows on screen, so that ListsVTDrawText can line up the
    // access icons in one column. Starting from zero on each paint lets the column shrink again
    // when wide counts scroll away.
    FCountWidth = 0;
    if (!Settings::ToDos::ShowCount) return;
    const QFontMetrics fm(ToDosCountFont(ListsVT));
    for (QModelIndex node = ListsVT->indexAt(QPoint(1, 1)); node.isValid(); node = ListsVT->indexBelow(node)) {
        if (ListsVT->visualRect(node).top() > ListsVT->viewport()->height()) break;
        FCountWidth = std::max(FCountWidth, fm.horizontalAdvance(ListsVTCountText(node)));
    }
}

void TToDosForm::ListsVTDrawText(const QModelIndex& Node, QPainter& Canvas, const QRect& TextRect) {
    const int right = ListsVT->viewport()->width();
    const QString count = ListsVTGetText(Node, 1);
    if (!count.isEmpty()) {
        Canvas.save();
        Canvas.setFont(ToDosCountFont(ListsVT));
        Canvas.setPen(palette().color(QPalette::PlaceholderText));
        Canvas.drawText(QRect(TextRect.left(), TextRect.top(), right - 6 - TextRect.left(), TextRect.height()),
                        Qt::AlignRight | Qt::AlignVCenter, count);
        Canvas.restore();
    }
    // The access icon of a private or read-only list.
    TTreeInfo* list = ToDosListOfRow(Node);
    if (!list) return;
    // Private wins over read-only, so a list that is both shows one icon. A missing image list or
    // an index beyond its end draws nothing.
    int icon = -1;
    if (list->GetStatus() == isPrivate) icon = 1;
    else if (list->GetReadOnly()) icon = 2;
    TImageList* images = MainImageList(TMainImageList::TableIL);
    if (icon < 0 || !images || icon >= images->Count()) return;
    // This is the icon's right edge. In a viewport 200 wide with counts up to 14 wide it is 200 -
    // 14 - 20 = 166, clear of the numbers; with counts switched off it is 190.
    const int edge = Settings::ToDos::ShowCount ? right - FCountWidth - 20 : right - 10;
    const QPixmap pix = images->Pixmap(icon);
    Canvas.drawPixmap(edge - pix.width(), TextRect.center().y() - pix.height() / 2, pix);
}

void TToDosForm::ListsVTPaintText(const QModelIndex& Node, QFont& Font, QColor& Color, bool Selected) {
    if (NodeMark(Node) == nkListAdd) {
        Color = palette().color(QPalette::Link);
        return;
    }
    const bool account = ToDosIsAccountRow(Node);
    if (account) Font.setBold(true);
    // A selected row uses the highlighted text colour while the tree has focus. Without focus only
    // list rows in the dark theme keep it; account rows fall back to the normal text colour.
    const bool highlight = Selected && (ListsVT->hasFocus() || (!account && IsDarkTheme()));
    Color = palette().color(highlight ? QPalette::HighlightedText : QPalette::Text);
}

// The common row height comes from the program's metrics, or from the font plus 6 pixels where
// these give none. The first top-level row and the add row get extra space on top of it.
int TToDosForm::ListsVTMeasureItem(const QModelIndex& Node) const {
    int height = ProgramRowMetrics().TreeRow > 0 ? ProgramRowMetrics().TreeRow : QFontMetrics(ListsVT->font()).height() + 6;
    if (!Node.parent().isValid() && Node.row() == 0) height += 2;
    if (NodeMark(Node) == nkListAdd) height += ScaleByDPI(8);
    return height;
}

// Kind 1 asks for the count, any other value for the caption. Names are read from the account or
// list itself, so a changed name shows on the next paint; the model's own text serves only rows
// without such an object.
QString TToDosForm::ListsVTGetText(const QModelIndex& Node, int Kind) {
    if (Kind == 1) return ListsVTCountText(Node);
    if (NodeMark(Node) == nkListAdd) return QStringLiteral(" +  ") + GetLangStr(3955);
    const TNodeObject object = NodeObject(Node);
    if (object.Account) return object.Account->GetName();
    if (auto* list = dynamic_cast<TTreeInfo*>(object.Item)) return list->GetName();
    return Node.data().toString();
}

QString TToDosForm::ListsVTCountText(const QModelIndex& Node) {
    if (!Settings::ToDos::ShowCount || NodeMark(Node) == nkListAdd) return QString();
    const TNodeObject object = NodeObject(Node);
    QString key;
    if (object.Account) key = QStringLiteral("a") + QString::number(object.Account->idAccount());
    else if (object.Item) key = QString::number(object.Item->idItem());
    else return QString();
    const qsizetype at = FItemCounts.indexOf(key);
    QString count;
    if (at >= 0 && at + 1 < FItemCounts.size()) {
        count = FItemCounts[at + 1];
    } else {
        int n = 0;
        TToDoList& tasks = FView->ToDos();
        for (qsizetype i = 0; i < tasks.Count(); ++i) {
            TToDo* task = tasks.Get(i);
            if (object.Item) {
                // A list counts the tasks that name it. An account has no direct link to tasks, so
                // each task's list is looked up first; a task whose list is not in FLists counts
                // for no account.
                if (task->idList() == object.Item->idItem()) ++n;
            } else if (const qsizetype l = FLists->IndexOfItem(task->idList());
                       l >= 0 && FLists->Get(l)->idAccount() == object.Account->idAccount()) {
                ++n;
            }
        }
        count = QString::number(n);
        // A stored count is not recomputed, so code that changes which list a task belongs to has
        // to clear FItemCounts, as ListsVTDragDrop does.
        FItemCounts << key << count;
    }
    // Zero is returned as an empty text, so empty lists show no number and take no part in the
    // width or the hint.
    return count == u"0" ? QString() : count;
}

// ---- Mouse and keys ----------------------------------------------------------------------------

void TToDosForm::ListsVTClick(const QModelIndex& Node, const QPoint& GlobalPos) {
    if (FListsLoading) return;
    // The add row acts as a button: it opens its menu and is not selected.
    if (NodeMark(Node) == nkListAdd) {
        AddNewListPM->popup(GlobalPos);
        return;
    }
    ListsVTNodeClick(Node);
}

void TToDosForm::ListsVTNodeClick(const QModelIndex& Node) {
    // The check of the model rejects an index that belongs to another tree. A click on the current
    // row changes nothing and so does not load the tasks again.
    if (FListsLoading || !Node.isValid() || Node.model() != ListsVT->model() || NodeMark(Node) == nkListAdd ||
        Node == ListsVT->currentIndex())
        return;
    ListsVT->selectionModel()->setCurrentIndex(Node, QItemSelectionModel::ClearAndSelect);
}

void TToDosForm::ListsVTCollExpanded(const QModelIndex& Node, bool Expanded) {
    // While the lists are loading, rows expand by code and not by the user, so the state must not
    // be written back to the account.
    if (FListsLoading) return;
    if (TAccount* account = NodeObject(Node).Account) {
        account->SetCollapsed(!Expanded);
        try {
            account->Store(false);
        } catch (const std::exception& e) {
            ShowError(QString::fromUtf8(e.what()));
        }
    }
    // Starts the second during which ListsVTDblClick ignores double clicks, for lists as well as
    // accounts.
    ToDosListsTick = qint64(ShellTickCount());
}

void TToDosForm::ListsVTContextPopup(const QModelIndex& Node, const QPoint& GlobalPos) {
    if (NodeMark(Node) == nkListAdd) AddNewListPM->popup(GlobalPos);
    else ListPM->popup(GlobalPos);
}

void TToDosForm::ListsVTDblClick(const QModelIndex& Node) {
    if (FListsLoading) return;
    const qint64 now = qint64(ShellTickCount());
    // A double click on an expand button ends here, wherever its second click lands.
    if (now - ToDosListsTick < 1000) return;
    ToDosListsTick = now;
    // Empty space below the rows creates a list and a list row opens its properties. An account
    // row does neither and is left to the tree's own expanding.
    if (!Node.isValid()) ListAddMIClick();
    else if (ToDosListOfRow(Node)) ListEditMIClick();
}

void TToDosForm::ListsVTMouseMove(const QPoint& Pos) {
    const QModelIndex node = ListsVT->indexAt(Pos);
    ListsVT->viewport()->setCursor(NodeMark(node) == nkListAdd && node.isValid() ? Qt::PointingHandCursor
                                                                                  : Qt::ArrowCursor);
    const QString count = node.isValid() ? ListsVTCountText(node) : QString();
    if (!count.isEmpty()) {
        const int width = QFontMetrics(ToDosCountFont(ListsVT)).horizontalAdvance(count);
        // The hint belongs to the number alone, with the same 6 pixel margin the drawing uses. In
        // a viewport 200 wide a count 14 wide reacts from x = 180.
        if (Pos.x() >= ListsVT->viewport()->width() - 6 - width) {
            QToolTip::showText(ListsVT->viewport()->mapToGlobal(Pos + QPoint(8, 16)), GetLangStr(3268), ListsVT);
            return;
        }
    }
    QToolTip::hideText();
}

// ---- Focus and editing -------------------------------------------------------------------------

bool TToDosForm::ListsVTFocusChanging(const QModelIndex& /*OldNode*/, const QModelIndex& NewNode) {
    // Returning false refuses the move, so a click cannot make the add row current. The other
    // steps run while the old list is still shown: its notes and column widths have to be saved
    // before the view changes to the new one.
    if (NodeMark(NewNode) == nkListAdd) return false;
    if (FListsLoading) return true;
    NotesMemExit();
    if (!IsKanban() && SaveColumnsToView(ToDosVT->header(), *FView)) FView->SetPersistentWidths(nullptr);
    return true;
}

void TToDosForm::ListsVTFocusChanged(const QModelIndex& Node) {
    if (FListsLoading || FInDestroy || !Node.isValid()) return;
    // The keyboard never rests on the add row.
    if (NodeMark(Node) == nkListAdd) {
        const QModelIndex above = ListsVT->indexAbove(Node);
        // This re-enters the handler with the row above, and that call does the rest. Hence the
        // return right after it.
        if (above.isValid()) ListsVT->selectionModel()->setCurrentIndex(above, QItemSelectionModel::ClearAndSelect);
        return;
    }
    Settings::ToDos::FilterType = -1;
    // Starting a running timer begins its wait anew, so going quickly through several rows with
    // the arrow keys ends in one timeout for the last row.
    ShowToDosTimer->start();
}

// Decides for the in-place editor, the rename command and the acceptance of the new name alike.
// Read-only lists and the account with id 1 keep their names.
bool TToDosForm::ListsVTEditing(const QModelIndex& Node) const {
    if (TTreeInfo* list = ToDosListOfRow(Node)) return !list->GetReadOnly();
    TAccount* account = ToDosIsAccountRow(Node) ? NodeObject(Node).Account : nullptr;
    return account && account->idAccount() != 1;
}

void TToDosForm::ListsVTNewText(const QModelIndex& Node, const QString& Text) {
    const QString name = Text.trimmed();
    // A blank name keeps the old one.
    if (name.isEmpty() || !ListsVTEditing(Node)) return;
    TDatabase* db = MainDatabase();
    try {
        if (TTreeInfo* list = ToDosListOfRow(Node)) {
            if (list->Subs()) {
                // A list with Subs set is not stored through its own object. The new name goes
                // through this call, and the queued LoadLists at the end brings it back into the
                // tree.
                UpdateSyncAccountsOfContainer(*db, list->idItem(), name, list->Color());
            } else {
                const QString old = list->GetName();
                list->SetName(name);
                try {
                    list->Store(false);
                } catch (...) {
                    // The object is put back as it was and its modified mark cleared, so that the
                    // refused name is not left waiting for the next store of the lists. The
                    // exception then goes on to the outer handler, which reports it.
                    list->SetName(old);
                    list->SetModified(false);
                    throw;
                }
            }
        } else if (TAccount* account = NodeObject(Node).Account) {
            const QString old = account->GetName();
            account->SetName(name);
            try {
                account->Store(false);
            } catch (...) {
                account->SetName(old);
                throw;
            }
        }
    } catch (const std::exception& e) {
        // A store the triggers refuse keeps the stored name.
        ShowError(QString::fromUtf8(e.what()));
        // Queued because the reload rebuilds the rows, and this method is still running for one of
        // them. It starts once control is back in the event loop.
        QMetaObject::invokeMethod(this, [this] { LoadLists(QString()); }, Qt::QueuedConnection);
        return;
    }
    FListsModel->setData(Node, name);
    if (ToDosListOfRow(Node) && ToDosListOfRow(Node)->Subs())
        QMetaObject::invokeMethod(this, [this] { LoadLists(QString()); }, Qt::QueuedConnection);
}

void TToDosForm::ListsVTEdited(const QModelIndex& Node) {
    ListsVT->update(Node);
}

// ---- Drops -------------------------------------------------------------------------------------

QMimeData* TToDosForm::ListsDragData() const {
    // The first line names the source tree, each further one a row: account 3 and list 57 give the
    // lines a3 and l57. ListsVTDragOver reads the first line to tell its own rows from those of
    // another tree.
    QStringList lines{ToDosDragIdentity(ListsVT)};
    for (const QModelIndex& node : ListsVT->selectionModel()->selectedRows()) {
        const TNodeObject object = NodeObject(node);
        if (object.Account) lines << QStringLiteral("a") + QString::number(object.Account->idAccount());
        else if (object.Item) lines << QStringLiteral("l") + QString::number(object.Item->idItem());
    }
    // With nothing but the identity line there is nothing to drag, as when only the add row is
    // selected. Null is the answer then.
    if (lines.size() < 2) return nullptr;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(ToDoListsMimeType), lines.join(u'\n').toUtf8());
    return data;
}

QMimeData* TToDosForm::ToDosDragData(const QObject* Source) const {
    const QString ids = const_cast<TToDosForm*>(this)->GetSelection(false);
    if (ids.isEmpty()) return nullptr;
    auto* data = new QMimeData;
    // Without a given source the view now shown is taken, the board or the task tree. The target
    // checks this identity before it accepts the tasks.
    const QObject* source = Source ? Source : IsKanban() ? static_cast<const QObject*>(KanbanFrame1) : ToDosVT;
    data->setData(QString::fromLatin1(ToDoNodesMimeType), (ToDosDragIdentity(source) + u'\n' + ids).toUtf8());
    return data;
}

// Mode 2 means onto the row, 3 below it and other values above it, as ListsVTDragDrop applies
// them. The same test serves the hovering and the drop itself, so a rule changed here holds for
// both.
bool TToDosForm::ListsVTDragOver(const QMimeData* Data, const QModelIndex& Target, int Mode, bool /*Copy*/) const {
    if (!Data || !Target.isValid() || NodeMark(Target) == nkListAdd || FListsLoading) return false;
    if (Data->hasFormat(QString::fromLatin1(ToDoListsMimeType))) {
        if (ToDosDragLines(Data, ToDoListsMimeType).value(0) != ToDosDragIdentity(ListsVT)) return false;
        const QModelIndex focused = ListsVT->currentIndex();
        // Accounts can only be placed beside other accounts. A list goes onto an account, which
        // appends it there, or beside another list, but not into one, so the tree keeps its two
        // levels.
        if (ToDosIsAccountRow(focused)) return Mode != 2 && ToDosIsAccountRow(Target);
        if (ToDosListOfRow(focused)) return ToDosIsAccountRow(Target) ? Mode == 2 : (ToDosListOfRow(Target) && Mode != 2);
        return false;
    }
    if (Data->hasFormat(QString::fromLatin1(ToDoNodesMimeType))) {
        const QString source = ToDosDragLines(Data, ToDoNodesMimeType).value(0);
        if (!IsToDosDragSource(DragSource(Data))) return false;
        TTreeInfo* list = ToDosListOfRow(Target);
        // For tasks the mode does not matter: wherever on the row they land, they go into that
        // list, provided it can be written.
        return list && !list->GetReadOnly();
    }
    return false;
}

void TToDosForm::ListsVTDragDrop(const QMimeData* Data, const QModelIndex& Target, int Mode, bool Copy) {
    if (!ListsVTDragOver(Data, Target, Mode, Copy)) return;
    TDatabase* db = MainDatabase();
    if (Data->hasFormat(QString::fromLatin1(ToDoNodesMimeType))) {
        // Tasks onto a list: moved, or copied with Ctrl.
        TTreeInfo* list = ToDosListOfRow(Target);
        const qint32 idList = qint32(list->idItem());
        TToDoList& tasks = FView->ToDos();
        // Notes still being edited are saved first, before the tasks they belong to are changed
        // and reloaded.
        NotesMemExit();
        const QStringList ids = GetSelection(false).split(u',', Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            const qsizetype at = tasks.IndexOfItem(id.toLongLong());
            if (at < 0) continue;
            TToDo* task = tasks.Get(at);
            // The test comes before the copying, so a read-only task is neither moved nor copied.
            // The rest of the selection still goes through.
            if (task->GetReadOnly()) continue;
            if (Copy) {
                TToDo* copy = tasks.AddNew();
                copy->Assign(*task, false);
                task = copy;
            }
            // A task whose parent stays in another list starts at the top.
            const qsizetype parent = tasks.IndexOfItem(task->idParent());
            // Example of a move to list 5: task 41 has parent 40 in list 2. Dragged alone, it
            // loses its parent, as a child must not sit in another list than its parent. If 40 is
            // dragged too, the link stays, whichever of the two comes first in the selection.
            if (parent >= 0 && tasks.Get(parent)->idList() != idList && !ids.contains(QString::number(task->idParent())))
                task->SetidParent(0);
            task->SetidList(idList);
        }
        try {
            tasks.Store(false);
        } catch (const std::exception& e) {
            ShowError(QString::fromUtf8(e.what()));
        }
        // The cached counts still describe the old distribution of tasks. They are dropped after a
        // failed store as well, because the objects have changed by then.
        FItemCounts.clear();
        LoadToDos(false, QString());
        return;
    }
    // Rows of the lists tree: the leading accounts, then the lists.
    const QPersistentModelIndex target(Target);
    QList<QPersistentModelIndex> accounts, lists;
    bool leading = true;
    QModelIndexList selected = ListsVT->selectionModel()->selectedRows();
    // The selection comes in no dependable order. Sorting by screen position keeps the dragged
    // rows in the order the user sees.
    std::sort(selected.begin(), selected.end(), [this](const QModelIndex& A, const QModelIndex& B) {
        return ListsVT->visualRect(A).top() < ListsVT->visualRect(B).top();
    });
    for (const QModelIndex& node : selected) {
        if (ToDosIsAccountRow(node)) {
            if (leading) accounts << QPersistentModelIndex(node);
        } else {
            leading = false;
            if (ToDosListOfRow(node)) lists << QPersistentModelIndex(node);
        }
    }
    int moved = 0;
    const auto place = [&](const QModelIndex& Node) {
        if (!Node.isValid() || Node == QModelIndex(target)) return;
        QModelIndex parent = Mode == 2 ? QModelIndex(target) : target.parent();
        // Below the target each further row goes one place lower: with the target at row 4 and
        // rows coming from beneath it, the first goes to 5 and the second to 6. Above the target
        // no offset is needed, because the target itself moves down with each insertion.
        int row = Mode == 2 ? FListsModel->rowCount(target) : target.row() + (Mode == 3 ? 1 + moved : 0);
        FListsModel->moveRows(Node.parent(), Node.row(), 1, parent, row);
        ++moved;
    };
    for (const QPersistentModelIndex& node : accounts) place(node);
    moved = 0;
    const TNodeObject targetObject = NodeObject(target);
    // The cast relies on the check at the start of the method: a target without an account can
    // only be a list row here, the add row having been refused.
    const qint32 idAccount = targetObject.Account ? targetObject.Account->idAccount()
                                                  : static_cast<TTreeInfo*>(targetObject.Item)->idAccount();
    QStringList select;
    for (const QPersistentModelIndex& node : lists) {
        TTreeInfo* list = ToDosListOfRow(node);
        if (!list) continue;
        QModelIndex row = node;
        if (Copy) {
            // An empty list of the same name and colour.
            TTreeInfo* copy = FLists->AddNew();
            copy->SetName(list->GetName());
            copy->SetColor(list->Color());
            list = copy;
            row = FListsModel->AddNode(node.parent(), TNodeObject{copy, nullptr}, nmItem, {copy->GetName()});
        } else if (list->GetReadOnly()) {
            continue;
        }
        list->SetidAccount(idAccount);
        place(row);
        select << QString::number(list->idItem());
    }
    // The order of the rows has to be taken over after the last move and before the store below;
    // otherwise the new positions would not be written with the lists.
    StoreNodeIndexes(ListsVT);
    try {
        FLists->Store(false);
        StoreAccountOrder();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    Q_UNUSED(db);
    LoadLists(select.join(u','));
}

// ---- List commands -----------------------------------------------------------------------------

void TToDosForm::ListPMPopup() {
    const QModelIndex focused = ListsVT->currentIndex();
    const int selected = int(ListsVT->selectionModel()->selectedRows().size());
    TTreeInfo* list = ToDosListOfRow(focused);
    ListEditMI->setEnabled(list && selected == 1);
    // The conditions build on each other: colour needs an editable single list, and renaming needs
    // the same or an account other than id 1. An enabled edit command also guarantees that list is
    // not null here.
    ListColorMI->setEnabled(ListEditMI->isEnabled() && !list->GetReadOnly());
    TAccount* account = ToDosIsAccountRow(focused) ? NodeObject(focused).Account : nullptr;
    ListRenameMI->setEnabled(ListColorMI->isEnabled() || (account && account->idAccount() != 1));
    const bool one = focused.isValid() && selected == 1;
    ListMoveUpMI->setEnabled(one && focused.row() > 0);
    // The top level ends with the add row, which is not a place to move to. Three accounts make
    // four rows there, so siblings is 3 and the account in row 2 cannot go further down.
    const int siblings = FListsModel->rowCount(focused.parent()) - (focused.parent().isValid() ? 0 : 1);
    ListMoveDownMI->setEnabled(one && focused.row() + 1 < siblings);
    ListAddMI->setEnabled(ListAddUpdate());
    ListDeleteMI->setEnabled(ListDeleteUpdate());
}

bool TToDosForm::ListAddUpdate() const {
    return true;
}

void TToDosForm::ListAddMIClick() {
    NotesMemExit();
    // The current view's columns and focused task are kept before the dialog, since the reload at
    // the end replaces what is shown.
    if (!IsKanban()) SaveColumnsToView(ToDosVT->header(), *FView);
    RememberFocusedToDo();
    TTreeInfo* list = FLists->AddNew();
    list->SetidAccount(GetSelectedAccountID());
    if (!EditListProperties(*list)) {
        // The list was created before the dialog so that the dialog could fill it. When the user
        // cancels, it must leave FLists again, or a later store would write it.
        FLists->Delete(FLists->IndexOf(list));
        return;
    }
    FListSelectedID = QStringList{QString::number(list->idItem())};
    LoadLists(FListSelectedID.first());
}

void TToDosForm::ListRenameMIClick() {
    const QModelIndex node = ListsVT->currentIndex();
    if (node.isValid() && ListsVTEditing(node)) ListsVT->edit(node);
}

bool TToDosForm::ListDeleteUpdate() const {
    if (ListsVT->Editing()) return false;
    TTreeInfo* list = GetSelectedList();
    if (!list || list->GetReadOnly()) return false;
    // The count runs over the lists of every account, and read-only ones do not help: with one
    // writable and three read-only lists the command stays off.
    int writable = 0;
    for (qsizetype i = 0; i < FLists->Count(); ++i)
        if (!FLists->Get(i)->GetReadOnly()) ++writable;
    return writable >= 2;
}

void TToDosForm::ListDeleteMIClick(bool Shift) {
    TTreeInfo* list = GetSelectedList();
    if (!list) return;
    if (list->GetReadOnly()) {
        ShowError(GetLangStr(215));
        return;
    }
    if (!ListDeleteUpdate() || !Ask(GetLangStr(3956))) return;
    // The ids are collected while the rows still exist. Once the models are cleared further down,
    // the selection is gone.
    QStringList ids;
    for (const QModelIndex& node : ListsVT->selectionModel()->selectedRows())
        if (TTreeInfo* l = ToDosListOfRow(node); l && !l->GetReadOnly()) ids << QString::number(l->idItem());
    NotesMemExit();
    // The trees point into the lists that go.
    KanbanFrame1->Clear();
    FToDosModel->removeRows(0, FToDosModel->rowCount());
    // Clearing the model changes the current row and would call the focus handlers for lists about
    // to be deleted. The flag makes them return at once.
    FListsLoading = true;
    FListsModel->Clear();
    FListsLoading = false;
    try {
        FLists->DeleteItems(ids.join(u','), !Shift, false);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    StoreExpandedStates();
    // Deleting lists affects their tasks too, so the loaded tasks are dropped and read again
    // before LoadLists shows anything.
    FView->ToDos().Clear();
    FView->ToDos().LoadAll();
    // The remembered id may belong to a list just deleted, so it must not be used for the next
    // selection.
    FListSelectedID.clear();
    LoadLists(QString());
}

void TToDosForm::ListColorDrawItem(QAction* Item, QPainter& Canvas, const QRect& Rect, bool Selected) {
    const TMenuItemData data = MenuItemData(Item);
    const QPalette& pal = palette();
    if (Selected) Canvas.fillRect(Rect, pal.color(QPalette::Highlight));
    const QColor text = pal.color(Selected ? QPalette::HighlightedText : QPalette::Text);
    // The item's data steers the drawing: Tag holds the colour, DrawKind 1 stands for a palette
    // colour, 2 for the custom item and 0 for a caption alone.
    const int color = int(data.Tag);
    if (data.DrawKind == 1 && color != int(clNone)) {
        // A palette colour: a swatch inset by 2 and framed in the text colour.
        const QRect swatch = Rect.adjusted(2, 2, -2, -2);
        Canvas.fillRect(swatch, ToQColor(TColor(color)));
        Canvas.setPen(text);
        // A QRect drawn with a pen reaches one pixel beyond its width and height, so the frame is
        // made one smaller to stay on the swatch.
        Canvas.drawRect(swatch.adjusted(0, 0, -1, -1));
        return;
    }
    Canvas.setPen(text);
    QRect caption = Rect.adjusted(4, 0, 0, 0);
    if (data.DrawKind == 2) {
        // The custom item shows the list's colour, else the window's.
        TTreeInfo* list = GetSelectedList();
        const QColor current = list && list->Color() != TTreeInfo::NoColor && list->Color() != qint32(clNone)
                                   ? ToQColor(TColor(list->Color()))
                                   : pal.color(QPalette::Base);
        const QRect swatch(Rect.left() + 2, Rect.top() + 2, Rect.height() - 4, Rect.height() - 4);
        Canvas.fillRect(swatch, current);
        Canvas.drawRect(swatch.adjusted(0, 0, -1, -1));
        caption.setLeft(swatch.right() + 6);
    }
    Canvas.drawText(caption, Qt::AlignVCenter | Qt::AlignLeft, Item->text());
}

void TToDosForm::ListColorMIPopup() {
    ListColorMI->clear();
    TTreeInfo* list = GetSelectedList();
    // NoColor becomes clNone for the comparison with the menu's colours, and SetListColor turns it
    // back. Without a selected list the value is clNone as well.
    const int current = list ? (list->Color() == TTreeInfo::NoColor ? int(clNone) : list->Color()) : int(clNone);
    // The entries are ordinary actions, so their swatches are drawn once into an icon with the
    // same routine that paints an item.
    const auto icon = [this](QAction* Item, bool Checked) {
        QPixmap pix(48, 18);
        pix.fill(Qt::transparent);
        QPainter p(&pix);
        ListColorDrawItem(Item, p, pix.rect(), Checked);
        Item->setIcon(QIcon(pix));
    };
    // The first 16 entries are swatches without text. The last, k = 16, has a caption instead and
    // gets no icon.
    for (int k = 0; k < 17; ++k) {
        const int color = ToDoListColors[k];
        QAction* a = ListColorMI->addAction(k == 16 ? GetLangStr(899) : QString());
        TMenuItemData data;
        data.Tag = color;
        data.DrawKind = k == 16 ? 0 : 1;
        SetMenuItemData(a, data);
        a->setCheckable(true);
        a->setChecked(color == current);
        if (k < 16) icon(a, a->isChecked());
        connect(a, &QAction::triggered, this, [this, color] { SetListColor(color); });
    }
    QAction* custom = ListColorMI->addAction(GetLangStr(1437));
    TMenuItemData data;
    data.DrawKind = 2;
    SetMenuItemData(custom, data);
    icon(custom, false);
    connect(custom, &QAction::triggered, this, [this] {
        TTreeInfo* l = GetSelectedList();
        if (!l) return;
        // The dialog writes its result into this variable, so it is set to the current colour
        // first. A cancelled dialog leaves the list untouched.
        TColor chosen(l->Color() != TTreeInfo::NoColor && l->Color() != qint32(clNone) ? l->Color() : qint32(clNone));
        // Without a colour of its own the dialog starts at the list's background.
        if (chosen == TColor(clNone)) chosen = FromQColor(palette().color(QPalette::Base));
        if (!Dialogs().ChooseColor(this, chosen)) return;
        SetListColor(qint32(chosen));
    });
}

void TToDosForm::SetListColor(qint32 Color) {
    TTreeInfo* list = GetSelectedList();
    if (!list || list->GetReadOnly()) return;
    const qint32 stored = Color == qint32(clNone) ? TTreeInfo::NoColor : Color;
    try {
        if (list->Subs()) {
            // For a list with Subs set this call does the writing. The object then gets the colour
            // only for display, and its modified mark is cleared so that the next store does not
            // write it again.
            UpdateSyncAccountsOfContainer(*MainDatabase(), list->idItem(), list->GetName(), stored);
            list->SetColor(stored);
            list->SetModified(false);
        } else {
            list->SetColor(stored);
            list->Store(false);
        }
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    // The bars are painted from the list objects, so a repaint shows the new colour and no reload
    // is needed.
    ListsVT->viewport()->update();
}

void TToDosForm::ListMoveMIClick(bool Up) {
    const QModelIndex node = ListsVT->currentIndex();
    if (!node.isValid() || NodeMark(node) == nkListAdd) return;
    const int row = node.row();
    const int siblings = FListsModel->rowCount(node.parent()) - (node.parent().isValid() ? 0 : 1);
    // The row is inserted before the given position, counted before the move. Row 1 going down
    // therefore needs 3, the place behind its neighbour in row 2; 2 would leave it where it is. A
    // target equal to siblings is still valid and means the end.
    const int target = Up ? row - 1 : row + 2;
    if (target < 0 || target > siblings) return;
    FListsModel->moveRows(node.parent(), row, 1, node.parent(), target);
    StoreNodeIndexes(ListsVT);
    try {
        FLists->Store(false);
        // A move may have concerned an account or a list, so both orders are written, whichever
        // level the row was on.
        StoreAccountOrder();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

void TToDosForm::ListEditMIClick() {
    TTreeInfo* list = GetSelectedList();
    if (!list) return;
    // Only a confirmed dialog reloads the tree, and passing the id keeps the edited list selected.
    if (EditListProperties(*list)) LoadLists(QString::number(list->idItem()));
}

void TToDosForm::AC2Click() {
    ISyncAccountsShell* accounts = ShellInterface<ISyncAccountsShell>();
    if (!accounts) return;
    // Pending edits are saved before the dialog, which can add accounts and so change the data
    // shown here.
    SaveData();
    accounts->ShowAddAccountsDialog(itToDo);
}

void TToDosForm::Splitter2Moved() {
    // The splitter keeps one pixel left of the tasks.
    Settings::Layout::ToDosListsWidth = ListsPan->width();
}

void TToDosForm::Splitter2Paint(QPainter& Canvas, const QRect& Rect) {
    Canvas.fillRect(Rect, ListsVT->palette().color(QPalette::Base));
    Canvas.setPen(palette().color(QPalette::Mid));
    Canvas.drawLine(Rect.topLeft(), Rect.topRight());
    Canvas.drawLine(Rect.left() + 2, Rect.top(), Rect.left() + 2, Rect.bottom());
}

// An account's index is its row at the top level, so this has to run after the rows were moved.
// The add row has no account and is skipped; standing last, it leaves no gap in the numbers.
void TToDosForm::StoreAccountOrder() {
    for (int r = 0; r < FListsModel->rowCount(); ++r)
        if (TAccount* account = NodeObject(FListsModel->index(r, 0)).Account) account->SetIndex(r);
    FAccounts->StoreIndex();
}
