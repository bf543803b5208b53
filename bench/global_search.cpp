// The global search's General-page run (everywhere, whole word off, a text
// that no item holds, so every field of every item is tested) over 20,000
// events, 5,000 to-dos, 2,000 notes, 5,000 contacts and 20,000 fully loaded
// messages (through the mail side the program installs), against loading
// the same lists with their own LoadAll (the messages with their folder's
// load) and searching the same field texts with QString::indexOf (case
// ignored), same run.
// Checked:
// - the run / lists and indexOf at most 1.5;
// - linear: the same pair over half the items.

#include "bench/BenchDatabase.h"
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"
#include "bench/GlobalSearchData.h"
#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/items/Contact.h"
#include "core/items/ItemModelServices.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/Modules.h"
#include "core/utils/DateTime.h"
#include "core/utils/ItemID.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/transfer/GlobalSearchMail.h"
#include "modules/search/GlobalSearchFrm.h"
#include "modules/search/GlobalSearchMail.h"
#include "ui/foundation/MainServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTabWidget>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

// The ids are passed to NewSearchBenchSet and written into the rows' tree, calendar and list
// columns, so both places must use the same constants.
constexpr qint32 GSBenchTree = 7401;
constexpr qint32 GSBenchCalendar = 7402;
constexpr qint32 GSBenchList = 7403;
// No generated title, tag or message may contain this text, since a single hit counts as a wrong
// result. A match would also end an item's field tests early and make the work smaller.
const QString GSBenchText = QStringLiteral("zqxwv");

using TGSBenchSet = vexabench::TSearchBenchSet;

// Scale 2: the full set; 1: half of it.
TGSBenchSet& GSBenchSet(int Scale) {
    // Indexed by Scale itself, so slot 0 stays empty. A set is made at its first use and kept for
    // the later rounds.
    static std::unique_ptr<TGSBenchSet> Sets[3];
    if (Sets[Scale]) return *Sets[Scale];
    auto d = vexabench::NewSearchBenchSet({GSBenchTree, GSBenchCalendar, GSBenchList});
    TDB& db = *d->DB;
    // The six column names and the six values of Common pair up by position, from READACCESS with
    // -1 to TAGS with 'work,home'. A column added to one needs its value in the other, or the four
    // inserts below fail.
    const QString Cols = QStringLiteral("READACCESS, WRITEACCESS, CREATED, LASTCHANGED, STATUS, TAGS");
    const QString Common = QStringLiteral("-1, -1, :t, :t, 0, 'work,home'");
    // Scale 2 gives 20,000 + 5,000 + 2,000 + 5,000 + 20,000 = 52,000 items and scale 1 gives
    // 26,000, the numbers in the benchmark names.
    const int Events = 10000 * Scale, ToDos = 2500 * Scale, Notes = 1000 * Scale, Contacts = 2500 * Scale,
              Messages = 10000 * Scale;
    vexabench::SearchBenchFill(db, Contacts,
                QStringLiteral("insert into CONTACTS (IDCONTACT, IDACCOUNT, COLLADR, SUBJECT, %1) values (%2 + :i, "
                               "1, 0, 'Contact ' || :i, %3)")
                    .arg(Cols, vexabench::SearchBenchBase(itContact), Common));
    // The first arg call fills %1 to %3 in one pass and the second fills %4, so %4 may stand
    // before %3 in the text. The :i and :t parameters are left for the statement.
    vexabench::SearchBenchFill(db, Notes,
                QStringLiteral("insert into NOTES (IDNOTE, IDPARENT, IDNOTETREE, TITLE, %1) values (%2 + :i, 0, "
                               "%4, 'Note ' || :i, %3)")
                    .arg(Cols, vexabench::SearchBenchBase(itNote), Common)
                    .arg(GSBenchTree));
    vexabench::SearchBenchFill(db, Events,
                QStringLiteral("insert into TASKS (IDTASK, IDPARENT, CALENDAR, REPEATING, STARTTIME, ENDTIME, "
                               "TITLE, %1) values (%2 + :i, 0, %4, 0, :t, :t, 'Meeting about the plan ' || :i, %3)")
                    .arg(Cols, vexabench::SearchBenchBase(itTask), Common)
                    .arg(GSBenchCalendar));
    vexabench::SearchBenchFill(db, ToDos,
                QStringLiteral("insert into TODOS (IDTODO, IDPARENT, IDLIST, TITLE, %1) values (%2 + :i, 0, %4, "
                               "'Write the report ' || :i, %3)")
                    .arg(Cols, vexabench::SearchBenchBase(itToDo), Common)
                    .arg(GSBenchList));
    vexabench::SearchBenchMessages(*d, Messages,
                                   [](int i) { return vexabench::SearchBenchMessage(i, QStringLiteral("search")); });
    std::printf("%d items made\n", Events + ToDos + Notes + Contacts + Messages);
    // Stored last, so an exception during the filling leaves the slot empty rather than holding a
    // half-filled set.
    Sets[Scale] = std::move(d);
    return *Sets[Scale];
}

bool GSBenchFound(const QString& Text) {
    // A match at the very start has index 0 and counts as found.
    return Text.indexOf(GSBenchText, 0, Qt::CaseInsensitive) >= 0;
}

// The baseline: each list loaded whole, the same texts searched.
int GSBenchBaseline(TGSBenchSet& d) {
    TDB& db = *d.DB;
    int Hits = 0;
    // The tags are searched one by one, not as one string: 'work,home' gives two searches, and a
    // text reaching across the comma would not match.
    const auto tags = [&](TVexaItem* I) {
        for (const QString& T : I->GetTags().split(u',', Qt::SkipEmptyParts))
            if (GSBenchFound(T)) return true;
        return false;
    };
    {
        // The list lives in its own block, so its items are released before the next kind is
        // loaded, and that release is part of the measured time.
        TTaskList L(db);
        L.LoadAll();
        for (qsizetype i = 0; i < L.Count(); ++i) {
            auto* E = static_cast<TTask*>(L[i]);
            // An item adds at most 1, however many of its fields match. The || stops at the first
            // match; with no match in the data, the subject, the tags and the text are searched
            // for every event.
            Hits += GSBenchFound(E->Subject()) || tags(E) || GSBenchFound(E->Text());
        }
    }
    {
        TToDoList L(db);
        L.LoadAll();
        for (qsizetype i = 0; i < L.Count(); ++i) {
            auto* T = static_cast<TToDo*>(L[i]);
            Hits += GSBenchFound(T->Subject()) || tags(T) || GSBenchFound(T->Text());
        }
    }
    {
        TNoteList L(db);
        L.LoadAll();
        for (qsizetype i = 0; i < L.Count(); ++i) {
            auto* N = static_cast<TNote*>(L[i]);
            bool Hit = GSBenchFound(N->Subject()) || tags(N);
            if (!Hit) {
                // Pages are fetched for a note that has none in memory, which includes a note that
                // simply has no pages. A hit in the title or the tags makes the fetch unnecessary.
                if (N->Tabs().Count() == 0) N->LoadTabs(false);
                for (qsizetype k = 0; k < N->Tabs().Count() && !Hit; ++k) Hit = GSBenchFound(N->Tabs()[k]->Text());
            }
            Hits += Hit;
        }
    }
    // The list's two flags select different contacts, so three lists are loaded one after the
    // other: neither flag, Group alone, Coll alone. The contacts made above have COLLADR 0.
    for (const auto& [Group, Coll] : {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}}) {
        TContactList L(db, Group, Coll);
        L.LoadAll();
        for (qsizetype i = 0; i < L.Count(); ++i)
            Hits += GSBenchFound(L[i]->Subject()) || tags(L[i]) || GSBenchFound(L[i]->GetFullText());
    }
    {
        TMessageList L(db);
        L.LoadFromFolder(d.Inbox);
        for (qsizetype i = 0; i < L.Count(); ++i) {
            auto* M = static_cast<TMessage*>(L.Get(i));
            // The body text comes last, so a match in a shorter field would spare building it.
            Hits += GSBenchFound(M->GetFromFull()) || GSBenchFound(M->GetRecipientFull()) ||
                    GSBenchFound(M->Subject()) || GSBenchFound(M->GetCC()) || GSBenchFound(M->GetBCC()) || tags(M) ||
                    GSBenchFound(M->GetBodyText());
        }
    }
    return Hits;
}

TGlobalSearchFrm* GSBenchForm(TGSBenchSet& d) {
    return vexabench::SearchBenchForm(d, GSBenchText);
}

// Counts the runs of either side that found something; main fails the program for it even when the
// times are within the limits.
int GSBenchBad = 0;

void BenchGlobalSearch(benchmark::State& State, bool Subject, int Scale) {
    // The data and the window are made before the loop, outside the Start to Stop span. The
    // baseline gets them too, so both sides begin from the same state.
    TGSBenchSet& d = GSBenchSet(Scale);
    TGlobalSearchFrm* Form = GSBenchForm(d);
    for (auto _ : State) {
        const auto Start = std::chrono::steady_clock::now();
        int Hits = 0;
        if (Subject) {
            // The clock stops and the count is read as soon as the click returns, so the
            // measurement relies on the search running to its end inside this call.
            Form->FindBtnClick();
            Hits = Form->ResultCount();
        } else {
            Hits = GSBenchBaseline(d);
        }
        const auto Stop = std::chrono::steady_clock::now();
        // The benchmarks are registered with UseManualTime, so this value is the one reported; an
        // iteration without it would have no time.
        State.SetIterationTime(std::chrono::duration<double>(Stop - Start).count());
        if (Hits != 0) {
            ++GSBenchBad;
            State.SkipWithError("wrong result");
            // SkipWithError marks the run as failed but does not leave the loop by itself.
            break;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    vexabench::UseOwnEngineLockFolder();
    // Qt reads the platform name when QApplication is constructed, so it must be set before that.
    // With "offscreen" the search window needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rc = 0;
    try {
        vexabench::InstallSearchBenchServices();
        // This loop just registers; the databases are made when the first benchmark of a size
        // runs.
        for (int Scale : {2, 1}) {
            // Scale is captured by value because the benchmarks run after the loop has ended.
            const auto Reg = [Scale](const std::string& Name, bool Subject) {
                return benchmark::RegisterBenchmark(Name.c_str(), BenchGlobalSearch, Subject, Scale)
                    ->Iterations(1)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            };
            vexabench::RegisterPair(Scale == 2 ? "search_52000" : "search_26000", "run", "lists_indexof", Reg, 5);
        }
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(argc, argv, reporter);
        TVerdict v;
        v.Ratio(*reporter, "52,000 items, General-page run / lists and indexOf", "search_52000/run",
                "search_52000/lists_indexof", 0, 1.5, "1.5");
        // The half-size baseline goes in as well, so the run's growth can be set against that of
        // the plain lists: a doubled time for doubled items is linear.
        v.Scaling(*reporter, "the run from 26,000 to 52,000 items", "search_52000/run", "search_26000/run",
                  "search_52000/lists_indexof", "search_26000/lists_indexof");
        if (GSBenchBad > 0) {
            std::printf("%d runs gave wrong results\n", GSBenchBad);
            v.AllOk = false;
        }
        // Exit codes: 0 when the checks hold, 1 when a limit is exceeded or a result was wrong, 2
        // when an exception ended the run.
        rc = v.AllOk ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_global_search: %s\n", e.what());
        rc = 2;
    }
    vexabench::Leave(rc);
}
