// Start-up is waited on: the main window's open and close of a current
// program database (DBOpen with the placeholder module windows, DBClose)
// against the database layer's own TDatabase::Open and Close of the same
// file. The window's cycle may cost at most 1.5 times the bare one plus the
// fixed 50 ms pause of its stop-threads step. The window loads no item list
// at open: with 100,000 contacts its cycle stays within 1.2 times the cycle
// with 10.
//
// The new-mail display runs on the user-interface thread while a big mailbox
// first syncs: UpdateNewMail over 50,000 new-mail records of which 49,999
// were announced before may cost at most 3 times one pass that only reads
// the records.

#include "bench/BenchProgramDatabase.h"
#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/items/ItemModelServices.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "ui/shell/ProgramWindow.h"
#include "ui/shell/NewMailList.h"
#include "ui/shell/ShellState.h"

#include <QApplication>
#include <QTimer>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace vexabench;

namespace {

// A program database of the creation scripts with `contacts` contacts,
// forced writes off (a commit's fsync would measure the disk).
struct TShellBenchFile {
    std::unique_ptr<TBenchDatabase> File;
    QString Path;
};

std::unique_ptr<TShellBenchFile> ShellBenchMakeFile(int contacts) {
    auto f = std::make_unique<TShellBenchFile>();
    f->File = std::make_unique<TBenchDatabase>(64 * 1024 * 1024);
    f->Path = f->File->Path();
    TDB db;
    CreateProgramDatabase(db, f->Path);
    db.ExecSQLStrings(
        1,
        QStringLiteral(
            "SET TERM ^;\n"
            "execute block as declare i integer = 0; begin while (i < %1) do begin "
            "insert into CONTACTS (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, STATUS, SUBJECT, FIELDSDATA, "
            "TAGS, PATH) values (1000000 + :i, 1, -1, -1, 0, 'Contact ' || :i, rpad(:i || ' ', 300, 'Anna Berger "
            "Hauptstrasse '), 'family', '/contacts'); i = i + 1; end end^\n"
            "SET TERM ;^\n")
            .arg(contacts),
        false, false);
    db.Close();
    return f;
}

IProgramWindow* ShellBenchForm() {
    static IProgramWindow* form = [] {
        IProgramWindow* f = CreateMainWindow().release();
        // The first idle pass would open a database of its own.
        FirstIdlePending = false;
        return f;
    }();
    return form;
}

void ShellBenchWindowCycle(benchmark::State& state, TShellBenchFile* f) {
    IProgramWindow* form = ShellBenchForm();
    for (auto _ : state) {
        if (!form->DBOpen(f->Path, false, -1, false)) {
            state.SkipWithError("DBOpen failed");
            return;
        }
        form->DBClose(false);
    }
}

void ShellBenchBareCycle(benchmark::State& state, TShellBenchFile* f) {
    for (auto _ : state) {
        TDatabase db;
        QString name = f->Path;
        if (!db.Open(name, QString(), true)) {
            state.SkipWithError("Open failed");
            return;
        }
        db.Close();
    }
}

constexpr int ShellBenchNewMailCount = 50000;

// The list of new mail of a first sync, with the display's sets as they are
// after all but the last record were announced.
void ShellBenchFillNewMail(IProgramWindow* form) {
    static bool filled = false;
    if (filled) return;
    filled = true;
    std::vector<TNewMailRecord> records(ShellBenchNewMailCount);
    for (int i = 0; i < ShellBenchNewMailCount; ++i) {
        records[size_t(i)].idAccount = 1;
        records[size_t(i)].idFolder = 10;
        records[size_t(i)].idMessage = 7000000000LL + qint64(i) * 7919;
    }
    NewMailList().Add(records);
    // No tray of the desktop is asked for the new-mail icon, and the notices
    // wait in their queue.
    form->HoldNewMailNotices();
    form->UpdateNewMail();
}

// Back to "the last record is new": its identifier and sequence forgotten,
// the notice timer idle again.
void ShellBenchForgetLastMail(IProgramWindow* form) {
    form->ForgetNewMailNotice(7000000000LL + qint64(ShellBenchNewMailCount - 1) * 7919);
}

void ShellBenchUpdateNewMail(benchmark::State& state) {
    IProgramWindow* form = ShellBenchForm();
    ShellBenchFillNewMail(form);
    for (auto _ : state) {
        ShellBenchForgetLastMail(form);
        form->UpdateNewMail();
        if (form->QueuedNewMailNotices() != 1) {
            state.SkipWithError("the new record was not announced");
            return;
        }
    }
}

void ShellBenchReadNewMail(benchmark::State& state) {
    IProgramWindow* form = ShellBenchForm();
    ShellBenchFillNewMail(form);
    TNewMailList& list = NewMailList();
    for (auto _ : state) {
        ShellBenchForgetLastMail(form);
        qint64 sum = 0;
        int unseen = 0;
        {
            std::lock_guard<std::mutex> guard(list.Lock());
            for (const TNewMailRecord& r : list.Records()) {
                sum += r.idMessage;
                if (!r.Seen) ++unseen;
            }
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(unseen);
    }
}

int ShellBenchRun(int& argc, char** argv) {
    InstallItemModelServices();
    Settings::Options::DBSameUserWarning.Set(false);
    // The window's step log is not what is measured.
    SetDiagnosticSink([](const QString&, const QString&) {});
    static std::unique_ptr<TShellBenchFile> small = ShellBenchMakeFile(10);
    static std::unique_ptr<TShellBenchFile> large = ShellBenchMakeFile(100000);
    std::printf("databases: 10 and 100000 contacts\n");
    for (TShellBenchFile* f : {small.get(), large.get()}) {
        const auto reg = [f](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), subject ? ShellBenchWindowCycle : ShellBenchBareCycle,
                                                f)
                ->Iterations(3)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        };
        RegisterPair(f == small.get() ? "shell_small" : "shell_large", "window_open_close", "database_open_close",
                     reg, 7);
    }
    RegisterFunctionPair("shell_newmail", "update_new_mail_50000", "read_new_mail_50000", ShellBenchUpdateNewMail,
                         ShellBenchReadNewMail, 7, 200, benchmark::kMicrosecond);
    TRecordingReporter* rep = nullptr;
    RunBenchmarks(argc, argv, rep);

    TVerdict v;
    // The window against the database layer: 1.5 times plus the 50 ms pause.
    const double window = MedianOf(*rep, "shell_small/window_open_close");
    const double bare = MedianOf(*rep, "shell_small/database_open_close");
    if (window > 0 && bare > 0) {
        const double ratio = (window - 0.050) / bare;
        const bool ok = ratio <= 1.5;
        v.AllOk = v.AllOk && ok;
        std::printf("ratio window open+close less the 50 ms pause / TDatabase open+close = %.3f (limit 1.5) %s"
                    "   [window %.1f ms, database %.1f ms]\n",
                    ratio, ok ? "ok" : "OVER LIMIT", window * 1000, bare * 1000);
    } else {
        v.AllOk = false;
        std::printf("ratio window open+close / TDatabase open+close: not measured\n");
    }
    v.Ratio(*rep, "window open+close with 100000 contacts / with 10", "shell_large/window_open_close",
            "shell_small/window_open_close", 0, 1.2, "1.2");
    v.Ratio(*rep, "UpdateNewMail over 50000 records / one reading pass", "shell_newmail/update_new_mail_50000",
            "shell_newmail/read_new_mail_50000", 0, 3.0, "3");
    return v.AllOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    UseOwnEngineLockFolder();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    int rc = 0;
    try {
        rc = ShellBenchRun(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_shell: %s\n", e.what());
        rc = 2;
    }
    Leave(rc);
}
