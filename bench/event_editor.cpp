// The event editor. Checked, each in alternating rounds of one run:
// - one keystroke's participants completion over 50,000 address entries
//   (word starts, then anywhere, capped at 41 offers) against a plain
//   QString::contains loop over the same entries: at most 2;
// - a title change of a 4,000-occurrence daily series stored by the editor
//   (spread over the occurrences it reads) against reading the same 4,000
//   events, changing and storing them through the event list: at most 1.3;
// - the busy-time check of a 4,000-date rule against 20,000 events in its
//   range against loading those events over the range: at most 0.5 (the
//   check reads a few columns, sorts once and sweeps).

#include "bench/BenchSupport.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/items/ItemModelServices.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "modules/calendar/ParticipantsField.h"
#include "modules/calendar/TaskDialog.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/MainServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int EditorSeriesCount = 4000;
constexpr int EditorBusyEvents = 20000;
const TDateTime EditorSeriesStart = TDateTime::EncodeDate(2027, 1, 4);

// A program database made by the creation scripts, as the main connection,
// with a daily series of 4,000 occurrences at 9:00 and 20,000 events of
// 30 minutes over the same days (5 a day, from 10:00), none of them
// overlapping the check's 7:00 occurrences.
struct TEditorDatabase {
    QTemporaryDir Dir;
    TDatabase Main;
    qint32 Calendar = 0;
    qint64 Master = 0;
};

TEditorDatabase& EditorDatabase() {
    static TEditorDatabase* Data = [] {
        auto* d = new TEditorDatabase;
        InstallItemModelServices();
        d->Main.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        {
            TIBDatabase create;
            create.SetLoginPrompt(false);
            create.SetDatabaseName(d->Dir.filePath(QStringLiteral("editor.vexa")));
            create.SetParams({QStringLiteral("USER 'SYSDBA'"), QStringLiteral("PAGE_SIZE 4096")});
            create.CreateDatabase();
            create.Close();
        }
        static_cast<TDB&>(d->Main).Open(d->Dir.filePath(QStringLiteral("editor.vexa")));
        RunCreationScripts(d->Main);
        SetMainDatabase(&d->Main);
        d->Calendar = d->Main.ReadFieldAsInteger(QStringLiteral("select min(idCalendar) from CalendarFullView"));
        TTaskList list(d->Main);
        TTask* master = list.AddNew();
        master->SetidCalendar(d->Calendar);
        master->SetTitle(QStringLiteral("Standup"));
        master->SetStartTime(EditorSeriesStart.Value() + 9.0 / 24);
        master->SetEndTime(EditorSeriesStart.Value() + 9.5 / 24);
        master->Store(false);
        TTaskRepeatInfo& rule = master->RepeatInfo();
        rule.SetStartDate(EditorSeriesStart);
        rule.SetRepeatType(rtDaily);
        rule.SetOccurCount(EditorSeriesCount);
        rule.Store(false);
        master->Store(false);
        d->Master = master->idItem();
        TTaskList busy(d->Main);
        for (int i = 0; i < EditorBusyEvents; ++i) {
            TTask* e = busy.AddNew();
            e->SetidCalendar(d->Calendar);
            e->SetTitle(QStringLiteral("Meeting %1").arg(i % 97));
            const double start = EditorSeriesStart.Value() + i / 5 + (10 + i % 5) / 24.0;
            e->SetStartTime(start);
            e->SetEndTime(start + 0.5 / 24);
            e->SetExclusive(i % 2 == 0);
        }
        busy.Store(false, false);
        return d;
    }();
    return *Data;
}

// One title change of the whole series through the editor: the window is
// made and filled outside the timing, the store run is timed.
void BenchSeriesTitleEditor(benchmark::State& state) {
    TEditorDatabase& d = EditorDatabase();
    static int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto dlg = std::make_unique<TTaskDialog>(nullptr);
        dlg->setAttribute(Qt::WA_DeleteOnClose, false);
        dlg->FidTask = d.Master;
        dlg->FRepeatEnabled = true;
        dlg->FormShow();
        dlg->TitleEd->SetText(QStringLiteral("Standup %1").arg(++round));
        dlg->TitleEd->RichViewEdit()->document()->setModified(true);
        state.ResumeTiming();
        dlg->OKBtnClick(dlg->OKBtn);
        state.PauseTiming();
        if (dlg->FModalResult != mrOk) state.SkipWithError("the store stopped");
        dlg.reset();
        state.ResumeTiming();
    }
}

// The same 4,000 events read in one query, changed and stored by the list:
// the editor's store reads the occurrences too, so both sides do that work.
void BenchSeriesTitleList(benchmark::State& state) {
    TEditorDatabase& d = EditorDatabase();
    static int round = 0;
    for (auto _ : state) {
        TTaskList list(d.Main);
        list.LoadSerie(d.Master);
        if (list.Count() < EditorSeriesCount) state.SkipWithError("fewer occurrences than made");
        const QString title = QStringLiteral("Daily %1").arg(++round);
        for (qsizetype i = 0; i < list.Count(); ++i) {
            list.Get(i)->SetTitleHTML(title);
            list.Get(i)->SetRepeating(1);
        }
        list.Store(false, true);
        benchmark::DoNotOptimize(list.Count());
    }
}

// The editor set up for a new daily series of 4,000 dates at 7:00.
TTaskDialog& ConflictEditor() {
    static std::unique_ptr<TTaskDialog> dlg = [] {
        EditorDatabase();
        auto e = std::make_unique<TTaskDialog>(nullptr);
        e->setAttribute(Qt::WA_DeleteOnClose, false);
        e->FormShow();
        e->FTask->SetStartTime(EditorSeriesStart.Value() + 7.0 / 24);
        e->FTask->SetEndTime(EditorSeriesStart.Value() + 7.5 / 24);
        {
            const QSignalBlocker block(e->RepeatCB);
            e->RepeatCB->setChecked(true);
        }
        e->FRepeatInfo->SetRepeatType(rtDaily);
        e->FRepeatInfo->SetRepeatEndType(TRepeatEndType(0));
        e->FRepeatInfo->SetOccurCount(EditorSeriesCount);
        return e;
    }();
    return *dlg;
}

void BenchConflictCheck(benchmark::State& state) {
    TTaskDialog& dlg = ConflictEditor();
    for (auto _ : state) {
        const int result = dlg.CheckConflicts();
        if (result != 0) state.SkipWithError("a conflict where none is");
        benchmark::DoNotOptimize(result);
    }
}

void BenchConflictLoad(benchmark::State& state) {
    TEditorDatabase& d = EditorDatabase();
    const TDateTime from = EditorSeriesStart;
    const TDateTime to = EditorSeriesStart.Value() + EditorSeriesCount;
    for (auto _ : state) {
        TTaskList list(d.Main);
        list.SetLoadPrivate(true);
        list.LoadTimeInterval(from, to, ItemTypeSetOf(itTask));
        if (list.Count() < EditorBusyEvents) state.SkipWithError("fewer events than made");
        benchmark::DoNotOptimize(list.Count());
    }
}

constexpr int EditorAddressCount = 50000;

QStringList& EditorAddresses() {
    static QStringList entries = [] {
        QStringList e;
        e.reserve(EditorAddressCount);
        for (int i = 0; i < EditorAddressCount; ++i)
            e << QStringLiteral("Person%1 Family%2 <p%1.f%2@example.org>").arg(i).arg(i % 977);
        return e;
    }();
    return entries;
}

// The field in a window of its own, its address list built once.
TParticipantsField& EditorField() {
    static QWidget window;
    static QWidget* column = [] {
        auto* c = new QWidget(&window);
        new QVBoxLayout(c);
        return c;
    }();
    static std::unique_ptr<TParticipantsField> field = [] {
        auto f = std::make_unique<TParticipantsField>(&window, column, true);
        f->LoadAddressEntries = [](TDB&, QStringList& Entries, QList<qint64>& IDs) {
            Entries = EditorAddresses();
            IDs.resize(Entries.size());
        };
        QStringList warm;
        f->ParticEdGetStrings(QStringLiteral("x"), warm);
        return f;
    }();
    return *field;
}

// A fragment that matches few entries, so both sides scan the whole list.
const QString EditorFragment = QStringLiteral("family976x");

void BenchCompletion(benchmark::State& state) {
    TParticipantsField& field = EditorField();
    for (auto _ : state) {
        QStringList offered;
        field.ParticEdGetStrings(EditorFragment, offered);
        benchmark::DoNotOptimize(offered.size());
    }
}

void BenchContainsLoop(benchmark::State& state) {
    const QStringList& entries = EditorAddresses();
    for (auto _ : state) {
        QStringList offered;
        for (const QString& e : entries)
            if (e.contains(EditorFragment, Qt::CaseInsensitive)) offered << e;
        benchmark::DoNotOptimize(offered.size());
    }
}

} // namespace

int main(int argc, char** argv) {
    vexabench::UseOwnEngineLockFolder();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rc = 0;
    try {
        vexabench::RegisterFunctionPair("participants_completion_50000", "field", "contains", BenchCompletion,
                                        BenchContainsLoop, 9, 5);
        // Each store ends in a commit whose flush to disk varies from round
        // to round by more than the limit's margin: nine rounds for the medians.
        vexabench::RegisterFunctionPair("series_title_4000", "editor", "list_store", BenchSeriesTitleEditor,
                                        BenchSeriesTitleList, 9, 1);
        vexabench::RegisterFunctionPair("series_conflicts_4000_20000", "check", "load_interval", BenchConflictCheck,
                                        BenchConflictLoad, 7, 1);
        vexabench::TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(argc, argv, reporter);
        vexabench::TVerdict v;
        v.Ratio(*reporter, "participants completion over 50,000 entries / a plain contains loop",
                "participants_completion_50000/field", "participants_completion_50000/contains", 0, 2.0, "2");
        v.Ratio(*reporter, "series title over 4,000 occurrences / the event list's read and store of them",
                "series_title_4000/editor", "series_title_4000/list_store", 0, 1.3, "1.3");
        v.Ratio(*reporter, "series busy check of 4,000 dates / loading the 20,000 events of its range",
                "series_conflicts_4000_20000/check", "series_conflicts_4000_20000/load_interval", 0, 0.5, "0.5");
        rc = v.AllOk ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_event_editor: %s\n", e.what());
        rc = 2;
    }
    vexabench::Leave(rc);
}
