// The quick-add row's own handlers (its bottom line, check box, the end of
// an edit, Down into the tree), its on/off command, the heights of the
// rows of both task trees, the columns laid out again when a task panel's
// width changes, and the events the window's creation hooks up.
#include "modules/todo/ToDosQuickAdd.h"

#include "core/items/ModuleViews.h"
#include "core/items/ToDo.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/todo/ToDosCaches.h"
#include "modules/todo/ToDosFrm.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/widgets/VTEditors.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QSplitter>
#include <QStandardItemModel>

// ---- The quick-add tree -----------------------------------------------------------------

TToDosAddNewView::TToDosAddNewView(QWidget* Parent) : TToDosTreeView(Parent) {}

void TToDosAddNewView::keyPressEvent(QKeyEvent* Event) {
    if (OnKeyDown && OnKeyDown(Event)) return;
    TToDosTreeView::keyPressEvent(Event);
}

void TToDosAddNewView::paintEvent(QPaintEvent* Event) {
    TToDosTreeView::paintEvent(Event);
    if (!OnAfterPaint || !model() || model()->rowCount() == 0) return;
    const QModelIndex row = model()->index(0, 0);
    QRect rect = visualRect(row);
    rect.setLeft(0);
    rect.setRight(viewport()->width() - 1);
    QPainter canvas(viewport());
    OnAfterPaint(canvas, rect);
}

void TToDosAddNewView::closeEditor(QWidget* Editor, QAbstractItemDelegate::EndEditHint Hint) {
    // Escape gives the focus back before the editor closes, and the focus
    // leaving it closes it first: its cancel mark still says what ended it.
    const auto* delegate = dynamic_cast<const TVTEditDelegate*>(itemDelegate());
    const TVTCustomEditor* editor = delegate ? delegate->EditorOf(Editor) : nullptr;
    const bool cancelled = Hint == QAbstractItemDelegate::RevertModelCache || (editor && editor->Cancelled());
    TToDosTreeView::closeEditor(Editor, Hint);
    if (OnEditEnded) OnEditEnded(cancelled);
}

namespace {

// Events of the window's parts the Qt classes give no handler for: the task
// tree's paints, the task panels' resizes, the lists splitter's handle.
class TToDosPartsWatch : public QObject {
public:
    TToDosPartsWatch(TToDosForm* Form) : QObject(Form), FForm(Form) {}
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Paint && Watched == FForm->ToDosVT->viewport()) {
            FForm->ToDosVTBeforePaint();
        } else if (Event->type() == QEvent::Resize &&
                   (Watched == FForm->ToDosPan || Watched == FForm->ToDosPanX)) {
            auto* resize = static_cast<QResizeEvent*>(Event);
            if (resize->oldSize().width() != resize->size().width()) FForm->ToDosPanCanResize(resize->size().width());
        } else if (Event->type() == QEvent::Paint && FForm->Splitter2 && FForm->Splitter2->count() > 1 &&
                   Watched == FForm->Splitter2->handle(1)) {
            auto* handle = static_cast<QWidget*>(Watched);
            QPainter canvas(handle);
            FForm->Splitter2Paint(canvas, handle->rect());
            return true;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    TToDosForm* FForm;
};

// The column of the check box in the window's view (the title's).
int ToDosQuickAddCheckColumn(TToDoView& View) {
    for (qsizetype c = 0; c < View.Fields().Count(); ++c)
        if (View.Fields().Get(c)->idField() == 306) return int(c);
    return 0;
}

} // namespace

// ---- The window's handlers --------------------------------------------------------------

void TToDosForm::InstallRefreshAndQuickAdd() {
    auto* watch = new TToDosPartsWatch(this);
    ToDosVT->viewport()->installEventFilter(watch);
    ToDosPan->installEventFilter(watch);
    ToDosPanX->installEventFilter(watch);
    if (Splitter2->count() > 1) Splitter2->handle(1)->installEventFilter(watch);
    if (auto* quickAdd = dynamic_cast<TToDosAddNewView*>(ToDosAddNewVT)) {
        quickAdd->OnKeyDown = [this](QKeyEvent* Event) { return ToDosAddNewVTKeyDown(Event); };
        quickAdd->OnAfterPaint = [this](QPainter& Canvas, const QRect& Rect) {
            ToDosAddNewVTAfterItemPaint(Canvas, Rect);
        };
        quickAdd->OnEditEnded = [this](bool Cancelled) {
            // A cancelled edit is the quick-add cancel; either way no column is edited then.
            if (Cancelled) ToDosAddNewVTEditCancelled();
            ToDosAddNewVTEdited();
        };
    }
    // The description editor: capitals at the start of sentences, typed
    // #tags join the task's tags.
    NotesMem->SetCapitalizeable(true);
    NotesMem->OnInputTag = [this](TTagEditFrame*, const QString& Tag) { AddTagFromNotes(Tag); };
    connect(FAddNewModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem* Item) {
        if (FLoading || !Item || Item->column() != ToDosQuickAddCheckColumn(*FView) || !Item->isCheckable()) return;
        ToDosAddNewVTChecked(Item->checkState());
    });
    // The command that shows or hides the quick-add row.
    QuickAddBarAction = new QAction(GetLangStr(1670), this);
    QuickAddBarAction->setObjectName(QStringLiteral("QuickAddBar"));
    SetTag(QuickAddBarAction, -1670);
    QuickAddBarAction->setCheckable(true);
    connect(QuickAddBarAction, &QAction::triggered, this, [this] { QuickAddBarExecute(); });
    ToDoViewMI->addAction(QuickAddBarAction);
    connect(ToDoViewMI, &QMenu::aboutToShow, this, [this] { QuickAddBarUpdate(); });
    QuickAddBarUpdate();
}

int TToDosForm::ToDosVTMeasureItem(const QTreeView* /*Tree*/, const QModelIndex& Node, int DefaultHeight) const {
    const QModelIndex first = Node.siblingAtColumn(0);
    const bool topRow = !first.parent().isValid() && first.row() == 0;
    int height = DefaultHeight;
    // Headers: 2 pixels more, 2 more again as the first row (their text sits at the top).
    if (IsGroupHeaderNode(first)) height += topRow ? 4 : 2;
    else if (topRow) height += 2;
    if (IsAddNewNode(first)) height += ScaleByDPI(4) + 1;
    return height;
}

void TToDosForm::ToDosVTBeforePaint() {
    Caches().InvalidateBranchCounts();
}

void TToDosForm::ToDosAddNewVTAfterItemPaint(QPainter& Canvas, const QRect& ItemRect) {
    Canvas.save();
    const int y = ItemRect.bottom() - ScaleByDPI(2);
    Canvas.setPen(ToQColor(TreeGridLinesColor()));
    Canvas.drawLine(ItemRect.left() + 3, y, ItemRect.right() - 3, y);
    Canvas.restore();
    const bool vertical = Settings::Options::ShowVertGridLines.Get() & (1u << miToDo);
    PaintTreeRowLines(ToDosAddNewVT, Canvas, FAddNewModel->index(0, 0), ItemRect, false, vertical, true, false);
}

void TToDosForm::ToDosAddNewVTChecked(Qt::CheckState State) {
    TToDo* task = FAddNewList && FAddNewList->Count() > 0 ? FAddNewList->Get(0) : nullptr;
    if (!task) return;
    if (State == Qt::Checked) task->SetCompletion(100);
    else if (State == Qt::Unchecked && task->Completion() == 100) task->SetCompletion(-1);
}

void TToDosForm::ToDosAddNewVTEdited() {
    FAddNewEditColumn = -1;
}

bool TToDosForm::ToDosAddNewVTKeyDown(QKeyEvent* Event) {
    if (Event->key() != Qt::Key_Down || !ToDosAddNewVT->currentIndex().isValid() || ToDosVT->Editing()) return false;
    ToDosVT->setFocus();
    // The first task row below the quick-add row.
    QModelIndex node = ToDosVT->indexAt(QPoint(1, ToDosAddNewVT->height() + 1));
    if (node.isValid() && IsAddNewNode(node.siblingAtColumn(0))) node = ToDosVT->indexBelow(node);
    if (node.isValid())
        ToDosVT->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
    return true;
}

void TToDosForm::ToDosPanCanResize(int /*NewWidth*/) {
    if (!ToDosVT->isVisible() || !FView) return;
    ApplyViewColumns(ToDosVT, *FView, ToDosVT->width(), ToDosAddNewVT,
                     int(FView->Fields().IndexOfField(306)));
    if (ToDosAddNewVT->isVisible())
        ToDosAddNewVT->setGeometry(0, ToDosVT->header()->height(), ToDosVT->viewport()->width(),
                                   ToDosAddNewVT->height());
}

void TToDosForm::QuickAddBarExecute() {
    Settings::ToDos::QuickAdd = !Settings::ToDos::QuickAdd.Get();
    LoadToDos(false, QString());
    QuickAddBarUpdate();
}

void TToDosForm::QuickAddBarUpdate() {
    if (!QuickAddBarAction) return;
    QuickAddBarAction->setVisible(!IsKanban());
    QuickAddBarAction->setChecked(Settings::ToDos::QuickAdd.Get());
}
