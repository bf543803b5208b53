// The global search's General-page run for a word that 100 items hold
// (20 each of events, to-dos, notes, contacts and messages) over 40,000
// items (12,000 events, 6,000 to-dos, 4,000 notes with a page each, 6,000
// contacts, 12,000 messages), from Return to the last row, against the raw
// scan of the same rows (their text columns and the messages' stored
// source read with plain statements and searched with indexOf, case
// ignored), same run. The window is the one a user keeps open: the run
// before the measured ones made its text index.
// Checked:
// - the run / the raw scan at most 1.0;
// - the run at most 0.5 s, its first row within 50 ms, and the process's
//   peak memory during the run at most 20 MB above its idle state (the data
//   made and read once, the window open, before its first run); printed
//   with the first run's time and peak, which make the index.

#include "bench/BenchDatabase.h"
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"
#include "bench/GlobalSearchData.h"
#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/items/ItemModelServices.h"
#include "core/settings/Modules.h"
#include "core/utils/DateTime.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/transfer/GlobalSearchMail.h"
#include "modules/search/GlobalSearchFrm.h"
#include "modules/search/GlobalSearchMail.h"
#include "modules/search/GlobalSearchIndex.h"
#include "ui/foundation/MainServices.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QTabWidget>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <chrono>
#include <malloc.h>
#include <cstdio>
#include <memory>

namespace {

using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

constexpr qint32 GWTree = 7411;
constexpr qint32 GWCalendar = 7412;
constexpr qint32 GWList = 7413;
constexpr int GWEvents = 12000, GWToDos = 6000, GWNotes = 4000, GWContacts = 6000, GWMessages = 12000;
// Every GWEvery-th item of a kind holds the word, 20 of each kind.
constexpr int GWHitsPerKind = 20;
const QString GWWord = QStringLiteral("zqxwv");

QString GWBase(TItemType Kind) {
    return vexabench::SearchBenchBase(Kind);
}

// Rows i of the block; :w holds the word in GWHitsPerKind of them.
void GWFill(TDB& DB, int Rows, const QString& Insert) {
    vexabench::SearchBenchFill(DB, Rows, Insert, GWWord, GWHitsPerKind);
}

using TGWSet = vexabench::TSearchBenchSet;

TGWSet& GWSet() {
    static std::unique_ptr<TGWSet> Set;
    if (Set) return *Set;
    auto d = vexabench::NewSearchBenchSet({GWTree, GWCalendar, GWList});
    TDB& db = *d->DB;
    const QString Cols = QStringLiteral("READACCESS, WRITEACCESS, CREATED, LASTCHANGED, STATUS, TAGS");
    const QString Common = QStringLiteral("-1, -1, :t, :t, 0, 'work,home'");
    GWFill(db, GWContacts,
           QStringLiteral("insert into CONTACTS (IDCONTACT, IDACCOUNT, COLLADR, SUBJECT, %1) values (%2 + :i, 1, 0, "
                          "'Contact ' || :i || :w, %3)")
               .arg(Cols, GWBase(itContact), Common));
    GWFill(db, GWNotes,
           QStringLiteral("insert into NOTES (IDNOTE, IDPARENT, IDNOTETREE, TITLE, %1) values (%2 + :i, 0, %4, "
                          "'Note ' || :i, %3)")
               .arg(Cols, GWBase(itNote), Common)
               .arg(GWTree));
    // Each note's page holds its text (and the word, for the hits).
    GWFill(db, GWNotes,
           QStringLiteral("insert into NOTETABS (IDNOTETAB, IDNOTE, NAME, TEXT, READACCESS, WRITEACCESS, "
                          "LASTCHANGED, STATUS) values (%1 + :i, %2 + :i, 'Page', 'The minutes of meeting ' || :i || "
                          "' with the plans for the next quarter' || :w, -1, -1, :t, 0)")
               .arg(GWBase(itNoteTab), GWBase(itNote)));
    GWFill(db, GWEvents,
           QStringLiteral("insert into TASKS (IDTASK, IDPARENT, CALENDAR, REPEATING, STARTTIME, ENDTIME, TITLE, TEXT, "
                          "%1) values (%2 + :i, 0, %4, 0, :t, :t, 'Meeting about the plan ' || :i, 'Room 4, bring the "
                          "figures' || :w, %3)")
               .arg(Cols, GWBase(itTask), Common)
               .arg(GWCalendar));
    GWFill(db, GWToDos,
           QStringLiteral("insert into TODOS (IDTODO, IDPARENT, IDLIST, TITLE, TEXT, %1) values (%2 + :i, 0, %4, "
                          "'Write the report ' || :i || :w, 'Two pages at most', %3)")
               .arg(Cols, GWBase(itToDo), Common)
               .arg(GWList));
    vexabench::SearchBenchMessages(*d, GWMessages, [](int i) {
        return vexabench::SearchBenchMessage(i, QStringLiteral("word"),
                                             i % (GWMessages / GWHitsPerKind) == 0 ? GWWord : QString());
    });
    std::printf("%d items made\n", GWEvents + GWToDos + GWNotes + GWContacts + GWMessages);
    Set = std::move(d);
    return *Set;
}

bool GWFound(const QString& Text) {
    return Text.indexOf(GWWord, 0, Qt::CaseInsensitive) >= 0;
}

// The baseline: the text columns of the same rows read with plain
// statements and searched; the pages and the messages' stored source too.
int GWRawScan(TGWSet& d) {
    TDB& db = *d.DB;
    int Hits = 0;
    const auto scan = [&](const QString& SQL, bool Bytes) {
        TSQL& q = *db.ExecReadSQL(SQL);
        while (!q.Eof()) {
            bool Hit = false;
            for (int c = 0; c < q.FieldCount() && !Hit; ++c) {
                if (q.Fields(c).IsNull()) continue;
                Hit = Bytes ? GWFound(QString::fromUtf8(InflateMessageColumn(q.Fields(c).AsBytes())))
                            : GWFound(q.Fields(c).AsUTF8String());
            }
            Hits += Hit;
            q.Next();
        }
        q.Close();
    };
    scan(QStringLiteral("select Title, Text, Tags from TaskFullView where Status=0"), false);
    scan(QStringLiteral("select Title, Text, Tags from ToDoFullView where Status=0"), false);
    scan(QStringLiteral("select N.Title, N.Tags, (select list(P.Text, ' ') from NoteTabFullView P where "
                        "P.idNote=N.idNote) from NoteFullView N where N.Status=0"),
         false);
    scan(QStringLiteral("select Subject, Tags from ContactEditView where Status=0"), false);
    scan(QStringLiteral("select Subject, Tags from MessageView where idFolder=%1").arg(d.Inbox), false);
    scan(QStringLiteral("select Headers, Body from MessageView where idFolder=%1").arg(d.Inbox), true);
    return Hits;
}

TGlobalSearchFrm* GWForm(TGWSet& d) {
    return vexabench::SearchBenchForm(d, GWWord);
}

qint64 GWMemoryKB(const char* Field) {
    QFile F(QStringLiteral("/proc/self/status"));
    if (!F.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& L : F.readAll().split('\n'))
        if (L.startsWith(Field)) return L.mid(qsizetype(qstrlen(Field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The peak of the process's resident memory starts again from now.
bool GWResetPeak() {
    QFile F(QStringLiteral("/proc/self/clear_refs"));
    return F.open(QIODevice::WriteOnly) && F.write("5") == 1;
}

int GWBad = 0;
double GWFirstRunSeconds = 0;
qint64 GWIdleKB = 0;
double GWFirstPeakMB = -1;
std::vector<double> GWFirstRows;
std::vector<double> GWPeaksMB;
const int GWExpected = 5 * GWHitsPerKind;

void BenchWordSearch(benchmark::State& State, bool Subject) {
    TGWSet& d = GWSet();
    TGlobalSearchFrm* Form = GWForm(d);
    if (Subject && GWFirstRunSeconds == 0) {
        // Idle: the data made and read once (the engine's page cache is
        // part of the program at rest), the window open, before its first
        // run, with the heap the data's making freed handed back.
        GWRawScan(d);
        malloc_trim(0);
        GWIdleKB = GWMemoryKB("VmRSS:");
        const bool Peak = GWResetPeak();
        const auto Start = std::chrono::steady_clock::now();
        Form->FindBtnClick();
        GWFirstRunSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
        if (Peak) GWFirstPeakMB = double(GWMemoryKB("VmHWM:") - GWIdleKB) / 1024.0;
    }
    for (auto _ : State) {
        int Hits = 0;
        if (Subject) {
            QAbstractItemModel* Model = Form->ResultVT->model();
            std::chrono::steady_clock::time_point First{};
            const QMetaObject::Connection C =
                QObject::connect(Model, &QAbstractItemModel::rowsInserted, [&First] {
                    if (First == std::chrono::steady_clock::time_point{}) First = std::chrono::steady_clock::now();
                });
            const bool Peak = GWResetPeak();
            const auto Start = std::chrono::steady_clock::now();
            Form->FindBtnClick();
            const auto Stop = std::chrono::steady_clock::now();
            QObject::disconnect(C);
            Hits = Form->ResultCount();
            State.SetIterationTime(std::chrono::duration<double>(Stop - Start).count());
            if (First != std::chrono::steady_clock::time_point{})
                GWFirstRows.push_back(std::chrono::duration<double>(First - Start).count());
            if (Peak && GWIdleKB > 0) GWPeaksMB.push_back(double(GWMemoryKB("VmHWM:") - GWIdleKB) / 1024.0);
        } else {
            const auto Start = std::chrono::steady_clock::now();
            Hits = GWRawScan(d);
            State.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
        }
        if (Hits != GWExpected) {
            std::printf("%s found %d items, not %d\n", Subject ? "the run" : "the scan", Hits, GWExpected);
            ++GWBad;
            State.SkipWithError("wrong result");
            break;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    vexabench::UseOwnEngineLockFolder();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rc = 0;
    try {
        vexabench::InstallSearchBenchServices();
        vexabench::RegisterPair(
            "word_40000", "run", "raw_scan",
            [](const std::string& Name, bool Subject) {
                return benchmark::RegisterBenchmark(Name.c_str(), BenchWordSearch, Subject)
                    ->Iterations(1)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            },
            7);
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(argc, argv, reporter);
        TVerdict v;
        v.Ratio(*reporter, "40,000 items, a word in 100: run / raw scan of the same rows", "word_40000/run",
                "word_40000/raw_scan", 0, 1.0, "1.0");
        const double Run = vexabench::MedianOf(*reporter, "word_40000/run");
        if (Run > 0) {
            const double FirstRow = GWFirstRows.empty() ? -1 : vexabench::Median(GWFirstRows);
            const double PeakMB = GWPeaksMB.empty() ? 1e9 : vexabench::Median(GWPeaksMB);
            std::printf("first run (makes the text index) %.0f ms, %.1f MB above idle at most\n",
                        GWFirstRunSeconds * 1000, GWFirstPeakMB);
            const bool RunOk = Run <= 0.5, FirstOk = FirstRow >= 0 && FirstRow <= 0.05,
                       MemoryOk = PeakMB <= 20;
            std::printf("run to the last row %.0f ms (limit 500) %s\n", Run * 1000, RunOk ? "ok" : "OVER LIMIT");
            std::printf("first row after %.1f ms (limit 50) %s\n", FirstRow * 1000, FirstOk ? "ok" : "OVER LIMIT");
            std::printf("memory during the run %.1f MB above idle before the first run (limit 20) %s\n", PeakMB,
                        MemoryOk ? "ok" : "OVER LIMIT");
            v.AllOk = v.AllOk && RunOk && FirstOk && MemoryOk;
        }
        {
            malloc_trim(0);
            const qint64 Before = GWMemoryKB("VmRSS:");
            const qsizetype Entries = TGlobalSearchIndex::For(*GWSet().DB).EntryCount();
            TGlobalSearchIndex::Reset();
            malloc_trim(0);
            std::printf("the text index: %lld entries, %.1f MB\n", (long long)Entries, double(Before - GWMemoryKB("VmRSS:")) / 1024.0);
        }
        v.WrongRuns(GWBad);
        rc = v.AllOk ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_global_search_word: %s\n", e.what());
        rc = 2;
    }
    vexabench::Leave(rc);
}
