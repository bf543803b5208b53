// Filling the tasks window's Kanban board, against a plain tree view.
// Checked:
// - BeginUpdate, Clear, AddToDo of 10,000 to-dos, Sort (the host's title
//   order), RemeasureNodes and EndUpdate at most 3 times filling one
//   QTreeView over a flat model of the same 10,000 titles whose rows are
//   measured the same way (the title's caption markup wrapped in the width);
// - 40,000 to-dos at most 4.5 times 10,000 (per to-do at most 1.125), the
//   two sizes filled in alternating rounds;
// - grouping a task tree of 20,000 to-dos (5 % subtasks, due dates over 400
//   days) day by day at most 2 times grouping it by the ten date ranges,
//   each with the tree's fill;
// - the tasks window's LoadToDos of the same 20,000 to-dos in tree view
//   grouped day by day (fill, sort through the window's compare event and
//   GroupTreeByDate) at most 3 times filling a plain model with the same
//   rows in std::sort order by precomputed keys, and growing from 10,000 to
//   20,000 to-dos at most 1.25 times as fast as that fill (n log n both);
// - LoadToDos day by day at most 2 times LoadToDos by date ranges;
// - the merge of a refresh result of 20 to-dos changed elsewhere (completion
//   and due date, as when another user works on them) into the window's
//   50,000 to-dos in tree view without date groups, repaint included, at
//   most 0.05 times a LoadToDos of the same view;
// - expanding all of 5,000 to-dos by the window's command at most 1.5 times
//   a plain tree's expandAll of the same model (todo_expand.cpp).

#include "bench/BenchDatabase.h"
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/ModuleViews.h"
#include "core/settings/SettingsCalendar.h"
#include "core/db/schema/Schema.h"
#include "core/items/ItemModelServices.h"
#include "core/items/ToDo.h"
#include "core/utils/ItemID.h"
#include "modules/todo/KanbanFrame.h"
#include "modules/todo/ToDoDateGroups.h"
#include "modules/todo/ToDosFrm.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/markup/DrawText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

namespace {

using vexabench::RegisterPair;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

QString ToDoBenchTitle(int I) {
    static const char* const words[] = {"call", "review", "plan", "order", "write", "check", "send", "fix"};
    QString title = QString::fromLatin1(words[I % 8]) + QStringLiteral(" item %1").arg((I * 7919) % 100000);
    // Every fifth title wraps onto further lines.
    if (I % 5 == 0) title += QStringLiteral(" with a longer description that wraps in a narrow column");
    return title;
}

// The program database the to-do lists open on, with its schema.
TDB& ToDoBenchDB() {
    static TDB* db = [] {
        static vexabench::TBenchDatabase file(64 << 20);
        // The program's database class: the tasks window opens on it.
        auto* d = new TDatabase;
        d->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*d).Open(file.Path());
        RunCreationScripts(*d);
        return d;
    }();
    return *db;
}

// The to-dos of a board: varied completion and due dates, none stored.
struct ToDoBenchSet {
    TToDoList List{ToDoBenchDB()};
    explicit ToDoBenchSet(int Count) {
        const double now = TDateTime::Now().Value();
        for (int i = 0; i < Count; ++i) {
            auto* todo = static_cast<TToDo*>(List.Add(std::make_unique<TToDo>(List, TVexaItem::TForLoading{})));
            todo->SetidItem(NewItemID(itToDo));
            todo->SetTitle(ToDoBenchTitle(i));
            todo->SetCompletion(i % 4 == 0 ? -1 : i % 4 == 1 ? 0 : i % 4 == 2 ? 40 : 100);
            if (i % 3 == 0) todo->SetEndTime(TDateTime(now + (i % 20) - 10));
        }
    }
};

ToDoBenchSet& ToDoBenchSetOf(int Count) {
    static std::map<int, std::unique_ptr<ToDoBenchSet>> sets;
    auto& set = sets[Count];
    if (!set) set = std::make_unique<ToDoBenchSet>(Count);
    return *set;
}

TKanbanFrame& ToDoBenchBoard() {
    static TKanbanFrame* board = [] {
        auto* b = new TKanbanFrame;
        b->resize(900, 700);
        b->FCompare = [](TToDo* A, TToDo* B) { return A->Subject() < B->Subject(); };
        b->show();
        return b;
    }();
    return *board;
}

void ToDoBenchFillBoard(benchmark::State& State) {
    ToDoBenchSet& set = ToDoBenchSetOf(int(State.range(0)));
    TKanbanFrame& board = ToDoBenchBoard();
    for (auto _ : State) {
        board.BeginUpdate();
        board.Clear();
        for (qsizetype i = 0; i < set.List.Count(); ++i)
            board.AddToDo(static_cast<TToDo*>(set.List.Get(i)));
        board.Sort();
        board.RemeasureNodes();
        board.EndUpdate();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(board.TotalCount());
    }
}

// Rows measured as the cards are: the caption markup wrapped in the width,
// three lines at most.
class ToDoBenchDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        static QPainter& canvas = *new QPainter(new QImage(1, 1, QImage::Format_ARGB32_Premultiplied));
        canvas.setFont(Option.font);
        const int width = static_cast<const QTreeView*>(Option.widget)->viewport()->width() - 44;
        const int h = DrawTagTextEx(canvas, Index.data().toString(), QRect(0, 0, width, 100000),
                                    DT_WORDBREAK | DT_END_ELLIPSIS | DT_CALCRECT, false, 3);
        return {width, std::max(h + 19, 50)};
    }
};

struct ToDoBenchPlainTree {
    QStandardItemModel Model;
    QTreeView Tree;
    ToDoBenchPlainTree() {
        Tree.setModel(&Model);
        Tree.setHeaderHidden(true);
        Tree.setRootIsDecorated(false);
        Tree.setUniformRowHeights(false);
        Tree.setItemDelegate(new ToDoBenchDelegate(&Tree));
        Tree.resize(300, 650);
        Tree.show();
    }
};

void ToDoBenchFillPlain(benchmark::State& State) {
    ToDoBenchSet& set = ToDoBenchSetOf(int(State.range(0)));
    static ToDoBenchPlainTree plain;
    for (auto _ : State) {
        plain.Tree.setUpdatesEnabled(false);
        plain.Model.clear();
        for (qsizetype i = 0; i < set.List.Count(); ++i) {
            auto* item = new QStandardItem(set.List.Get(i)->Subject());
            item->setCheckable(true);
            plain.Model.appendRow(item);
        }
        plain.Model.sort(0);
        plain.Tree.doItemsLayout();
        plain.Tree.setUpdatesEnabled(true);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(plain.Model.rowCount());
    }
}

// A task tree of 20,000 to-dos: 5 % subtasks, due dates over 400 days,
// a third of them without a time of day, every eighth one completed.
struct ToDoBenchGroupSet {
    TToDoList List{ToDoBenchDB()};
    std::vector<int> Parents;
    ToDoBenchGroupSet() {
        const double today = TDateTime::Now().DatePart().Value();
        for (int i = 0; i < 20000; ++i) {
            auto* todo = static_cast<TToDo*>(List.Add(std::make_unique<TToDo>(List, TVexaItem::TForLoading{})));
            todo->SetidItem(NewItemID(itToDo));
            todo->SetTitle(ToDoBenchTitle(i));
            const int parent = i > 0 && i % 20 == 7 ? i - 1 - (i * 13) % std::min(i, 50) : -1;
            if (parent >= 0) todo->SetidParent(List.Get(parent)->idItem());
            Parents.push_back(parent);
            const double day = today - 30 + (i * 7919) % 400;
            todo->SetEndTime(TDateTime(i % 3 == 0 ? day : day + ((i * 13) % 24) / 24.0 + 0.01));
            todo->SetCompletion(i % 8 == 0 ? 100 : -1);
        }
    }
};

struct ToDoBenchGroupTree {
    QStandardItemModel Model;
    QTreeView Tree;
    ToDoBenchGroupTree() {
        Model.setColumnCount(2);
        Tree.setModel(&Model);
    }
    void Fill(const ToDoBenchGroupSet& Set) {
        Model.removeRows(0, Model.rowCount());
        std::vector<QStandardItem*> items;
        items.reserve(size_t(Set.List.Count()));
        for (qsizetype i = 0; i < Set.List.Count(); ++i) {
            auto* item = new QStandardItem(Set.List.Get(i)->Subject());
            item->setData(QVariant::fromValue(TNodeObject{Set.List.Get(i), nullptr}), NodeObjectRole);
            item->setData(nmItem, NodeMarkRole);
            const int parent = Set.Parents[size_t(i)];
            (parent >= 0 ? items[size_t(parent)] : Model.invisibleRootItem())->appendRow({item, new QStandardItem});
            items.push_back(item);
        }
    }
};

void ToDoBenchGroup(benchmark::State& State, int DateMode) {
    static ToDoBenchGroupSet set;
    static ToDoBenchGroupTree tree;
    for (auto _ : State) {
        tree.Fill(set);
        GroupTreeByDate(&tree.Tree, true, DateMode);
        benchmark::DoNotOptimize(tree.Model.rowCount());
    }
}

// The tasks window over the same kind of to-dos, all lists shown, in tree
// view by title; the to-dos live in the window's list only.
struct ToDoBenchWindow {
    std::unique_ptr<TToDosForm> Form;
    std::vector<int> Parents;
    explicit ToDoBenchWindow(int Count) {
        TDB& db = ToDoBenchDB();
        SetMainDatabase(static_cast<TDatabase*>(&db));
        Settings::ToDos::FilterType = 0;
        Settings::ToDos::QuickAdd = true;
        Form = std::make_unique<TToDosForm>();
        Form->resize(1000, 700);
        Form->show();
        Form->UpdateData();
        TToDoList& list = Form->FView->ToDos();
        list.Clear();
        const double today = TDateTime::Now().DatePart().Value();
        const qint32 idList = Form->GetDefaultidList();
        for (int i = 0; i < Count; ++i) {
            auto* todo = static_cast<TToDo*>(list.Add(std::make_unique<TToDo>(list, TVexaItem::TForLoading{})));
            todo->SetidItem(NewItemID(itToDo));
            todo->SetidList(idList);
            todo->SetTitle(ToDoBenchTitle(i));
            const int parent = i > 0 && i % 20 == 7 ? i - 1 - (i * 13) % std::min(i, 50) : -1;
            if (parent >= 0) todo->SetidParent(list.Get(parent)->idItem());
            Parents.push_back(parent);
            const double day = today - 30 + (i * 7919) % 400;
            todo->SetEndTime(TDateTime(i % 3 == 0 ? day : day + ((i * 13) % 24) / 24.0 + 0.01));
            todo->SetCompletion(i % 8 == 0 ? 100 : -1);
        }
        Form->FView->SetViewMode(1);
        Form->FView->SetSortFields({QStringLiteral("306")});
    }
};

ToDoBenchWindow& ToDoBenchWindowOf(int Count) {
    static std::map<int, std::unique_ptr<ToDoBenchWindow>> windows;
    auto& w = windows[Count];
    if (!w) w = std::make_unique<ToDoBenchWindow>(Count);
    return *w;
}

void ToDoBenchLoadToDos(benchmark::State& State, int DateMode) {
    ToDoBenchWindow& window = ToDoBenchWindowOf(int(State.range(0)));
    Settings::ToDos::DateMode = DateMode;
    for (auto _ : State) {
        window.Form->LoadToDos(false, QString());
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.Form->FToDosModel->rowCount());
    }
}

// The same rows into a plain model: keys made first, the order by std::sort,
// one row of the window's column count each, checkable.
void ToDoBenchLoadPlain(benchmark::State& State) {
    ToDoBenchWindow& window = ToDoBenchWindowOf(int(State.range(0)));
    TToDoList& list = window.Form->FView->ToDos();
    const int columns = std::max(window.Form->FToDosModel->columnCount(), 1);
    static QStandardItemModel model;
    static QTreeView tree;
    if (!tree.model()) {
        tree.setModel(&model);
        tree.resize(1000, 600);
        tree.show();
    }
    for (auto _ : State) {
        tree.setUpdatesEnabled(false);
        model.clear();
        model.setColumnCount(columns);
        std::vector<std::pair<QString, TToDo*>> keyed;
        keyed.reserve(size_t(list.Count()));
        for (qsizetype i = 0; i < list.Count(); ++i) keyed.emplace_back(list.Get(i)->Title().toUpper(), list.Get(i));
        std::sort(keyed.begin(), keyed.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
        for (const auto& [key, todo] : keyed) {
            QList<QStandardItem*> row;
            for (int c = 0; c < columns; ++c) row << new QStandardItem(c == 0 ? todo->Title() : QString());
            row[0]->setCheckable(true);
            row[0]->setData(QVariant::fromValue(TNodeObject{todo, nullptr}), NodeObjectRole);
            model.appendRow(row);
        }
        tree.doItemsLayout();
        tree.setUpdatesEnabled(true);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(model.rowCount());
    }
}

// A refresh result of Count to-dos spread over the window's list, each a
// copy stamped later with another completion and due date.
std::unique_ptr<TToDoList> ToDoBenchChanged(TToDoList& List, int Count, int Round) {
    auto result = std::make_unique<TToDoList>(List.DB());
    for (int k = 0; k < Count; ++k) {
        TToDo* from = List.Get(qsizetype(k) * (List.Count() / Count));
        auto* changed =
            static_cast<TToDo*>(result->Add(std::make_unique<TToDo>(*result, TVexaItem::TForLoading{})));
        changed->Assign(*from, true);
        changed->SetCompletion(Round % 2 == 0 ? 40 : -1);
        changed->SetEndTime(TDateTime(from->EndTime().Value() + 1));
        changed->SetLastChanged(from->LastChanged() + 0.001);
    }
    return result;
}

void ToDoBenchMerge(benchmark::State& State, bool Subject) {
    ToDoBenchWindow& window = ToDoBenchWindowOf(int(State.range(0)));
    Settings::ToDos::DateMode = 0;
    TToDosForm& form = *window.Form;
    int round = 0;
    for (auto _ : State) {
        std::unique_ptr<TToDoList> changed;
        if (Subject) changed = ToDoBenchChanged(form.FView->ToDos(), 20, ++round);
        const int fills = form.FFillCount;
        const auto start = std::chrono::steady_clock::now();
        if (Subject) form.MergeRefreshResult(changed.get(), nullptr);
        else form.LoadToDos(false, QString());
        QCoreApplication::processEvents();
        const auto stop = std::chrono::steady_clock::now();
        State.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (Subject && form.FFillCount != fills) {
            State.SkipWithError("the merge loaded the tree again");
            break;
        }
        benchmark::DoNotOptimize(form.FToDosModel->rowCount());
    }
}

void ToDoBenchRegister() {
    RegisterPair(
        "merge_50000", "merge", "LoadToDos",
        [](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(),
                                                [subject](benchmark::State& State) { ToDoBenchMerge(State, subject); })
                ->Arg(50000)
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        },
        5);
    for (int count : {10000, 20000}) {
        RegisterPair(
            "load_" + std::to_string(count), "LoadToDos", "plain",
            [count](const std::string& name, bool subject) {
                return benchmark::RegisterBenchmark(name.c_str(),
                                                    [subject](benchmark::State& State) {
                                                        if (subject) ToDoBenchLoadToDos(State, 2);
                                                        else ToDoBenchLoadPlain(State);
                                                    })
                    ->Arg(count)
                    ->UseRealTime()
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
            },
            5);
    }
    RegisterPair(
        "load_modes_20000", "days", "ranges",
        [](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(),
                                                [subject](benchmark::State& State) {
                                                    ToDoBenchLoadToDos(State, subject ? 2 : 1);
                                                })
                ->Arg(20000)
                ->UseRealTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        },
        5);
    RegisterPair(
        "group_20000", "days", "ranges",
        [](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), [subject](benchmark::State& State) {
                       ToDoBenchGroup(State, subject ? 2 : 1);
                   })
                ->UseRealTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        },
        5);
    RegisterPair(
        "fill_10000", "KanbanFrame", "QTreeView",
        [](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), subject ? ToDoBenchFillBoard : ToDoBenchFillPlain)
                ->Arg(10000)
                ->UseRealTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        },
        5);
    // The board's growth from rounds of the two sizes run side by side: a
    // change of the machine's load between two sizes' turns would otherwise
    // show as growth (or hide it).
    RegisterPair(
        "board_growth", "fill_40000", "fill_10000",
        [](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), ToDoBenchFillBoard)
                ->Arg(subject ? 40000 : 10000)
                ->UseRealTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        },
        5);
}

} // namespace

// The task tree's painting (todo_paint.cpp).
void ToDoPaintBenchRegister();
void ToDoPaintBenchVerdict(const vexabench::TRecordingReporter& Reporter, vexabench::TVerdict& Verdict);
// The paste of tasks (todo_paste.cpp).
void ToDoPasteBenchRegister();
void ToDoPasteBenchVerdict(const vexabench::TRecordingReporter& Reporter, vexabench::TVerdict& Verdict);
// The values of a column filter pop-up (todo_filters.cpp).
void ToDoFiltersBenchRegister();
void ToDoFiltersBenchVerdict(const vexabench::TRecordingReporter& Reporter, vexabench::TVerdict& Verdict);
// Expanding all of the task tree (todo_expand.cpp).
void ToDoExpandBenchRegister();
void ToDoExpandBenchVerdict(const vexabench::TRecordingReporter& Reporter, vexabench::TVerdict& Verdict);

int main(int argc, char** argv) {
    vexabench::UseOwnEngineLockFolder();
    // Trees and painting need a widget application; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallItemModelServices();
    ToDoBenchRegister();
    ToDoPaintBenchRegister();
    ToDoPasteBenchRegister();
    ToDoFiltersBenchRegister();
    ToDoExpandBenchRegister();
    TRecordingReporter* reporter = nullptr;
    vexabench::RunBenchmarks(argc, argv, reporter);
    TVerdict v;
    v.Ratio(*reporter, "board fill/tree view fill (10,000 to-dos)", "fill_10000/KanbanFrame", "fill_10000/QTreeView",
            0, 3, "3");
    v.Ratio(*reporter, "tree grouped day by day/by date ranges (20,000 to-dos, with the fill)", "group_20000/days",
            "group_20000/ranges", 0, 2, "2");
    v.Ratio(*reporter, "LoadToDos tree by day/plain model fill (20,000 to-dos)", "load_20000/LoadToDos",
            "load_20000/plain", 0, 3, "3");
    v.Ratio(*reporter, "LoadToDos day by day/by date ranges (20,000 to-dos)", "load_modes_20000/days",
            "load_modes_20000/ranges", 0, 2, "2");
    v.Ratio(*reporter, "merge of 20 changed to-dos/LoadToDos of the view (50,000 to-dos, no date groups)",
            "merge_50000/merge", "merge_50000/LoadToDos", 0, 0.05, "0.05");
    v.Scaling(*reporter, "LoadToDos growth 10,000 to 20,000 against the plain fill's (n log n both)",
              "load_20000/LoadToDos", "load_10000/LoadToDos", "load_20000/plain", "load_10000/plain", 1.25);
    // Judged on the median of the rounds' own ratios.
    vexabench::PairedRatio(v, *reporter, "board fill 40,000/10,000 to-dos", "board_growth/fill_40000",
                           "board_growth/fill_10000", 4.5, "4.5");
    ToDoPaintBenchVerdict(*reporter, v);
    ToDoPasteBenchVerdict(*reporter, v);
    ToDoFiltersBenchVerdict(*reporter, v);
    ToDoExpandBenchVerdict(*reporter, v);
    vexabench::Leave(v.AllOk ? 0 : 1);
}
