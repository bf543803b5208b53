// The values a column filter pop-up offers: the tasks window's collection
// for the title column over 20,000 to-dos while three other filters of the
// window are on (completed tasks hidden, a category filter and a tag
// filter, which nine tenths of the tasks pass) in column filter mode,
// against one pass that only computes GetFilterFieldText of the title for
// the same to-dos into a hash set. Checked: at most 2 times; every to-do is tested
// once and the values are kept in a hash set, so the collection grows
// with the to-dos, not with the values.

#include "bench/BenchDatabase.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/schema/Database.h"
#include "core/items/ModuleViews.h"
#include "core/items/ToDo.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/ItemID.h"
#include "modules/todo/ToDosFrm.h"
#include "ui/foundation/MainServices.h"

#include <QApplication>
#include <QSet>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int FiltersBenchTasks = 20000;

struct TFiltersBenchWindow {
    std::unique_ptr<vexabench::TBenchDatabase> File;
    std::unique_ptr<TDatabase> DB;
    std::unique_ptr<TToDosForm> Form;
    TFiltersBenchWindow() {
        File = std::make_unique<vexabench::TBenchDatabase>(64 << 20);
        DB = std::make_unique<TDatabase>();
        vexabench::CreateProgramDatabase(*DB, File->Path());
        SetMainDatabase(DB.get());
        Settings::ToDos::FilterType = 0;
        Settings::ToDos::QuickAdd = false;
        Settings::ToDos::DateMode = 0;
        Form = std::make_unique<TToDosForm>();
        Form->resize(1000, 700);
        Form->show();
        Form->UpdateData();
        TToDoList& list = Form->FView->ToDos();
        list.Clear();
        const qint32 idList = Form->GetDefaultidList();
        for (int i = 0; i < FiltersBenchTasks; ++i) {
            auto* todo = static_cast<TToDo*>(list.Add(std::make_unique<TToDo>(list, TVexaItem::TForLoading{})));
            todo->SetidItem(NewItemID(itToDo));
            todo->SetidList(idList);
            // Many titles repeat, as real lists do.
            todo->SetTitle(QStringLiteral("call about order %1").arg(i % 5000));
            todo->SetPriority(i % 7 - 3);
            todo->SetCompletion(i % 10 == 0 ? 100 : i % 5 == 0 ? 40 : -1);
            todo->SetTags(i % 2 == 0 ? QStringLiteral("home") : QStringLiteral("work,errand"));
        }
        // Three other filters of the window: completed tasks hidden, a
        // category filter and a tag filter, which most tasks pass; column
        // filter mode is on, with no column filtered yet.
        Form->FView->SetHideCompleted(true);
        Form->FView->SetShowCategories({QStringLiteral("0")});
        Form->FTagsFiltered = QStringList{QStringLiteral("home"), QStringLiteral("work")};
        Form->FFilters = std::make_unique<QStringList>();
    }
};

TFiltersBenchWindow& FiltersBenchWindow() {
    static TFiltersBenchWindow window;
    return window;
}

void FiltersBenchValues(benchmark::State& State) {
    TToDosForm& form = *FiltersBenchWindow().Form;
    for (auto _ : State) {
        const QStringList values = form.ColumnFilterValues(306);
        if (values.isEmpty()) State.SkipWithError("no values collected");
        benchmark::DoNotOptimize(values.size());
    }
}

void FiltersBenchTexts(benchmark::State& State) {
    TToDosForm& form = *FiltersBenchWindow().Form;
    TToDoList& tasks = form.FView->ToDos();
    for (auto _ : State) {
        QSet<QString> values;
        for (qsizetype i = 0; i < tasks.Count(); ++i) values.insert(form.GetFilterFieldText(*tasks.Get(i), 306));
        benchmark::DoNotOptimize(values.size());
    }
}

} // namespace

void ToDoFiltersBenchRegister() {
    vexabench::RegisterFunctionPair("column_filter_20000", "values", "texts", FiltersBenchValues, FiltersBenchTexts,
                                    9, 10);
}

void ToDoFiltersBenchVerdict(const vexabench::TRecordingReporter& Reporter, vexabench::TVerdict& Verdict) {
    Verdict.Ratio(Reporter,
                  "column filter values with three other filters/GetFilterFieldText pass (20,000 to-dos)",
                  "column_filter_20000/values", "column_filter_20000/texts", 0, 2, "2");
}
