// Painting the tasks window's task tree: 2,000 rows of a 20,000-task view
// (every tenth task with sub-tasks, so the title cells show their badges; the
// created column; tags), painted by the window's delegate in ten screens of
// 200 rows, against the same screens of a plain tree whose cells carry the
// texts and counts worked out beforehand and are drawn by the same text
// helpers. Checked: at most 2 times, and the sub-task counts are built once
// per paint cycle.

#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/items/ModuleViews.h"
#include "core/items/ToDo.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/ItemID.h"
#include "modules/todo/ToDosFrm.h"
#include "modules/todo/ToDosCaches.h"
#include "modules/todo/ToDosTreeView.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/markup/DrawText.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Fills one task form over a fresh database and one plain tree from the form's in-memory task
// list, then times both while they are scrolled through the same positions and rendered into an
// image. Both benchmark bodies go through PaintScreens and share the window made by
// PaintBenchWindow: the plain tree copies its titles, texts, tags and child counts from that
// window's list, so the form is always filled first. The delegate side also compares the form's
// BranchBuilds counter before and after each pass. Registration and verdict are tied together only
// by the benchmark names.
constexpr int PaintBenchTasks = 20000;
constexpr int PaintBenchScreens = 10;
constexpr int PaintBenchHeight = 200 * 22;

struct TPaintBenchWindow {
    std::unique_ptr<vexabench::TBenchDatabase> File;
    std::unique_ptr<TDatabase> DB;
    std::unique_ptr<TToDosForm> Form;
    // The database is opened and scripted before it becomes the main one, and the settings are
    // assigned before the form exists, so the form is built under these values and not under
    // whatever was set before.
    TPaintBenchWindow() {
        File = std::make_unique<vexabench::TBenchDatabase>(64 << 20);
        DB = std::make_unique<TDatabase>();
        DB->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*DB).Open(File->Path());
        RunCreationScripts(*DB);
        SetMainDatabase(DB.get());
        Settings::ToDos::FilterType = 0;
        Settings::ToDos::QuickAdd = false;
        Settings::ToDos::ShowSubCount = true;
        Settings::ToDos::DateMode = 0;
        Form = std::make_unique<TToDosForm>();
        Form->resize(1000, PaintBenchHeight + 200);
        Form->show();
        Form->UpdateData();
        TToDoList& list = Form->FView->ToDos();
        // Emptying the list makes its indexes start at 0 again. The parent lookup in the loop
        // depends on that: list.Get(i - i % 10) has to be the task added in that very step.
        list.Clear();
        const qint32 idList = Form->GetDefaultidList();
        // From 10 on, the tasks whose index ends in 7, 8 or 9 go under the first of their ten: 27,
        // 28 and 29 get task 20 as parent, while 7, 8 and 9 stay at the top level. The parent
        // already has its id, since it was added earlier.
        for (int i = 0; i < PaintBenchTasks; ++i) {
            auto* todo = static_cast<TToDo*>(list.Add(std::make_unique<TToDo>(list, TVexaItem::TForLoading{})));
            todo->SetidItem(NewItemID(itToDo));
            todo->SetidList(idList);
            todo->SetTitle(QStringLiteral("task <b>%1</b> to do").arg(i));
            // Sub-tasks of the task ten before; every third one done.
            if (i % 10 > 6 && i >= 10) todo->SetidParent(list.Get(i - i % 10)->idItem());
            todo->SetCompletion(i % 3 == 0 ? 100 : -1);
            if (i % 4 == 0) todo->SetTags(QStringLiteral("home,work"));
        }
        Form->FView->SetViewMode(1);
        // Title, created, tags.
        Form->FView->SetSortFields({QStringLiteral("306")});
        Form->LoadToDos(false, QString());
        Form->ToDosVT->expandAll();
        Form->ToDosVT->setFixedHeight(PaintBenchHeight);
        // The model may have more columns than the view has fields. Those beyond the fields get 0,
        // match none of the three ids and are hidden, so Fields() is never read past its end.
        for (int c = 0; c < Form->FToDosModel->columnCount(); ++c) {
            const qint32 f = c < Form->FView->Fields().Count() ? Form->FView->Fields().Get(c)->idField() : 0;
            Form->ToDosVT->setColumnHidden(c, f != 306 && f != 313 && f != 320);
        }
    }
};

// Built on the first call, before the caller's timed loop, and never deleted, so the form,
// database and file stay valid for every later benchmark.
TPaintBenchWindow& PaintBenchWindow() {
    static TPaintBenchWindow* window = new TPaintBenchWindow;
    return *window;
}

void PaintScreens(QTreeView& Tree, QImage& Canvas) {
    QScrollBar* bar = Tree.verticalScrollBar();
    for (int s = 0; s < PaintBenchScreens; ++s) {
        // Multiplying before dividing keeps the steps even in whole numbers: a maximum of 1,000
        // gives 0, 100 and so on up to 900. The very end of the scroll range is not painted.
        bar->setValue(bar->maximum() * s / PaintBenchScreens);
        Tree.viewport()->render(&Canvas);
    }
}

void PaintBenchDelegate(benchmark::State& State) {
    TPaintBenchWindow& window = PaintBenchWindow();
    QImage canvas(window.Form->ToDosVT->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : State) {
        // The counter keeps running across passes, so only its growth during this pass is judged;
        // ten renders allow it to grow by ten at most.
        const int builds = window.Form->Caches().BranchBuilds();
        PaintScreens(*window.Form->ToDosVT, canvas);
        // One build per painted screen, never one per cell.
        if (window.Form->Caches().BranchBuilds() - builds > PaintBenchScreens)
            State.SkipWithError("the sub-task counts were built more than once per paint");
    }
}

// The same rows with their texts and counts ready in the model.
constexpr int PaintBenchCountRole = Qt::UserRole + 7;

// Draws from the model's data alone and never looks at a task. The column numbers must match the
// order in which TPlainPaintTree appends its items: title, text of field 313, tags.
class TPlainPaintDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        // The clip rectangle and the badge's brush are set on a painter shared with the other
        // cells; without the save and restore they would carry over to the next one.
        Painter->save();
        Painter->setClipRect(Option.rect);
        const QString text = Index.data().toString();
        const QRect r = Option.rect.adjusted(4, 0, 0, 0);
        if (Index.column() == 0) {
            // The check box, as the task rows have it.
            QStyleOptionViewItem box(Option);
            // The style only lays out a check indicator when this feature is set, so it comes
            // before the subElementRect call, which also still needs the full cell in box.rect.
            box.features = QStyleOptionViewItem::HasCheckIndicator;
            box.rect = Option.widget->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &box, Option.widget);
            box.state |= Index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
            Option.widget->style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, Painter, Option.widget);
            const int count = Index.data(PaintBenchCountRole).toInt();
            QRect t = r;
            if (count > 0) {
                // With r.right() at 300 the badge runs from 270 to 293 and the title's right edge
                // moves to 266, so a long title stops before the badge. A count of 0 leaves the
                // title the whole width.
                const QRect badge(r.right() - 30, r.top() + 2, 24, r.height() - 4);
                Painter->setBrush(QColor(0x35, 0x8F, 0x4B));
                Painter->drawRoundedRect(badge, 8, 8);
                Painter->drawText(badge, Qt::AlignCenter, QString::number(count));
                t.setRight(badge.left() - 4);
            }
            DrawHighlightedTagText(*Painter, text, t, DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS, QString());
        } else if (Index.column() == 2) {
            DrawTagChips(*Painter, r, text, false, QString(), false, false);
        } else {
            DrawEscapedHighlightText(*Painter, text, r, DT_SINGLELINE | DT_VCENTER, QString());
        }
        Painter->restore();
    }
};

struct TPlainPaintTree {
    QStandardItemModel Model;
    QTreeView Tree;
    // Takes two passes over the list because sub-tasks come after their parent: the parent's count
    // must be complete when its own item is made. Task 20 ends up with 3, its sub-tasks with 0.
    TPlainPaintTree() {
        TPaintBenchWindow& window = PaintBenchWindow();
        TToDoList& list = window.Form->FView->ToDos();
        Model.setColumnCount(3);
        QHash<qint64, QStandardItem*> rows;
        QHash<qint64, int> counts;
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->idParent() != 0) ++counts[list.Get(i)->idParent()];
        for (qsizetype i = 0; i < list.Count(); ++i) {
            TToDo* task = list.Get(i);
            auto* title = new QStandardItem(task->TitleHTML());
            title->setData(counts.value(task->idItem()), PaintBenchCountRole);
            title->setCheckable(true);
            QList<QStandardItem*> row{title, new QStandardItem(window.Form->FView->GetFieldText(*task, 313, false)),
                                      new QStandardItem(task->GetTags())};
            // A parent id that is not in rows yet falls back to the root, so sub-tasks nest only
            // because the list holds parents first. appendRow hands the items to the model, which
            // frees them.
            QStandardItem* parent = rows.value(task->idParent(), Model.invisibleRootItem());
            parent->appendRow(row);
            rows.insert(task->idItem(), title);
        }
        Tree.setModel(&Model);
        Tree.setUniformRowHeights(false);
        // The view does not take ownership of a delegate, so the tree is made its parent to have
        // it freed.
        Tree.setItemDelegate(new TPlainPaintDelegate(&Tree));
        Tree.resize(1000, PaintBenchHeight);
        Tree.expandAll();
        Tree.show();
    }
};

void PaintBenchPlain(benchmark::State& State) {
    // Being static, the tree is made once, outside the timed loop, and this also creates the task
    // window if the other benchmark has not run yet.
    static TPlainPaintTree plain;
    QImage canvas(plain.Tree.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : State) PaintScreens(plain.Tree, canvas);
}

} // namespace

void ToDoPaintBenchRegister() {
    vexabench::RegisterPair(
        "paint_20000", "delegate", "precomputed",
        [](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), subject ? PaintBenchDelegate : PaintBenchPlain)
                ->UseRealTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        },
        5);
}

void ToDoPaintBenchVerdict(const vexabench::TRecordingReporter& Reporter, vexabench::TVerdict& Verdict) {
    // The two names must equal the group and side names given to RegisterPair above; renaming one
    // there means renaming it here.
    Verdict.Ratio(Reporter, "task tree painting/precomputed texts and counts (2,000 of 20,000 rows)",
                  "paint_20000/delegate", "paint_20000/precomputed", 0, 2, "2");
}
