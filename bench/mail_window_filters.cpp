// The list's combined filter test over 50,000 and 25,000 loaded messages
// with three quick filters, a two-term search on the subject and two column
// filters, against a bare loop that tests the same fields directly. Once
// the texts are loaded the test reads nothing from the database.
#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsMail.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "mail/window/MailFields.h"
#include "mail/window/MailFrm.h"
#include "ui/foundation/MainServices.h"

#include <QAction>
#include <QSet>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Loaded tells for which count the list is filled at present. Passed holds the result of the first
// run on that list, with -1 for none yet, and later runs are compared with it.
struct TFilterBenchSet {
    std::unique_ptr<vexabench::TBenchDatabase> File;
    std::unique_ptr<TDatabase> DB;
    std::unique_ptr<TMailForm> Form;
    int Loaded = 0;
    int Passed = -1;
};
std::unique_ptr<TFilterBenchSet> FilterBench;
int FilterWrongRuns = 0;

const QString FilterFind = QStringLiteral("alpha beta");

// The form with Count messages loaded (not stored) and every text read once.
TFilterBenchSet& FilterBenchSet(int Count) {
    // The database and form are made once and kept; a new count replaces just the messages. The
    // database serves the form alone, as the messages are not stored.
    if (!FilterBench) {
        FilterBench = std::make_unique<TFilterBenchSet>();
        TFilterBenchSet& s = *FilterBench;
        s.File = std::make_unique<vexabench::TBenchDatabase>(qint64(64) * 1024 * 1024);
        s.DB = std::make_unique<TDatabase>();
        s.DB->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*s.DB).Open(s.File->Path());
        RunCreationScripts(*s.DB);
        ModuleEnabled[miMail] = true;
        SetMainDatabase(s.DB.get());
        s.Form = std::make_unique<TMailForm>();
        s.Form->resize(1280, 800);
    }
    TFilterBenchSet& s = *FilterBench;
    if (s.Loaded != Count) {
        TMailForm& f = *s.Form;
        TMessageList& list = f.FView->Messages();
        list.Clear();
        for (int i = 0; i < Count; ++i) {
            TMessage* m = list.AddNew();
            // Every third subject holds both search terms. Together with the flags and senders
            // below, 28 of any 150 consecutive numbers meet the conditions, so the tests get both
            // early and late rejections.
            const QString subject = i % 3 == 0 ? QStringLiteral("Alpha and beta %1").arg(i)
                                               : QStringLiteral("Alpha only %1").arg(i);
            m->SetSourceText(QStringLiteral("From: Sender %1 <s%1@example.org>\r\nTo: me@example.org\r\nSubject: %2\r\n"
                                            "Content-Type: text/plain\r\n\r\nBody %3\r\n")
                                 .arg(i % 50)
                                 .arg(subject)
                                 .arg(i)
                                 .toUtf8());
            // Three different tenths fail one quick filter each: numbers ending in 0 are read,
            // those ending in 1 have no flag and those ending in 2 no tags. The other seven in ten
            // go on to the text tests.
            m->SetUnread(i % 10 != 0);
            m->SetFlagged(i % 10 != 1);
            m->SetTags(i % 10 == 2 ? QString() : QStringLiteral("work"));
            // The texts are read once, as the search fill does.
            for (qint32 field : {704, 706}) GetMessageCellText(*f.FView, m, field);
        }
        f.FUnreadQuickFilter = true;
        f.FQFStarred = true;
        f.FQFTags = true;
        // The marker line makes the entries of field 704 a list of values to keep; field 706 has
        // no marker, so its entry is a value to leave out. FilterRaw tests the same two rules by
        // hand.
        QStringList lines{QStringLiteral("704=~INCLUDE~")};
        // There are 50 senders and 40 are listed, so messages whose number modulo 50 is 40 or more
        // are turned away.
        for (int k = 0; k < 40; ++k) lines << QStringLiteral("704=Sender %1").arg(k);
        lines << QStringLiteral("706=Alpha and beta 3");
        f.FFilters = std::make_unique<QStringList>(lines);
        s.Loaded = Count;
        // Another count gives another number of passing messages, so the old result must not be
        // compared with the new list.
        s.Passed = -1;
    }
    // A setting of the whole program, not of the form, so it is set on each call and not just when
    // the list is filled.
    Settings::Mail::FindField = -2;
    return s;
}

// The count starts again in each iteration and so stands for one pass over the list. It is
// compared with the last result for this list, whether that came from here or from FilterRaw,
// which ties the two tests to the same answer.
void FilterOurs(benchmark::State& State) {
    TFilterBenchSet& s = FilterBenchSet(int(State.range(0)));
    TMailForm& f = *s.Form;
    TMessageList& list = f.FView->Messages();
    int passed = 0;
    for (auto _ : State) {
        passed = 0;
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (f.MessagePassesFilters(*list.Get(i), FilterFind, 0)) ++passed;
    }
    if (s.Passed >= 0 && s.Passed != passed) ++FilterWrongRuns;
    s.Passed = passed;
}

void FilterRaw(benchmark::State& State) {
    TFilterBenchSet& s = FilterBenchSet(int(State.range(0)));
    TMailForm& f = *s.Form;
    TMessageList& list = f.FView->Messages();
    // The allowed senders, the excluded subject and the upper-case terms are prepared before the
    // loop, so the time covers the field tests alone.
    QSet<QString> senders;
    for (int k = 0; k < 40; ++k) senders.insert(QStringLiteral("Sender %1").arg(k));
    const QString excluded = QStringLiteral("Alpha and beta 3");
    const QString a = QStringLiteral("ALPHA"), b = QStringLiteral("BETA");
    int passed = 0;
    for (auto _ : State) {
        passed = 0;
        for (qsizetype i = 0; i < list.Count(); ++i) {
            TMessage* m = list.Get(i);
            // The cheap flag tests come first and spare three messages in ten the text work.
            if (!m->Unread() || !m->Flagged() || m->TagsRaw().isEmpty()) continue;
            const QString subject = m->GetSubject().toUpper();
            if (!subject.contains(a) || !subject.contains(b)) continue;
            if (!senders.contains(GetMessageCellText(*f.FView, m, 704))) continue;
            // Compares the whole text, so this drops message 3 but keeps 33, whose subject merely
            // begins the same way.
            if (GetMessageCellText(*f.FView, m, 706) == excluded) continue;
            ++passed;
        }
    }
    if (s.Passed >= 0 && s.Passed != passed) ++FilterWrongRuns;
    s.Passed = passed;
}

} // namespace

// The count is the outer loop, so the list is filled once for 25,000 and once for 50,000. Within a
// round the two variants follow each other, so a slow spell of the machine tends to affect both.
void MailFilterBenchRegister() {
    for (int count : {25000, 50000}) {
        const std::string family = "filters_" + std::to_string(count);
        for (int round = 0; round < 5; ++round) {
            benchmark::RegisterBenchmark((family + "/MessagePassesFilters/round:" + std::to_string(round)).c_str(),
                                         FilterOurs)
                ->Arg(count)
                ->UseRealTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((family + "/bare/round:" + std::to_string(round)).c_str(), FilterRaw)
                ->Arg(count)
                ->UseRealTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

void MailFilterBenchVerdicts(vexabench::TVerdict& Verdict, const vexabench::TRecordingReporter& Reporter) {
    Verdict.Ratio(Reporter, "MessagePassesFilters/bare field tests (50,000 loaded messages)",
                  "filters_50000/MessagePassesFilters", "filters_50000/bare", 0, 2, "2");
    // The times of the bare loop at both counts go in as well, so that growth which both loops
    // share can be told from growth in the filter test.
    Verdict.Scaling(Reporter, "MessagePassesFilters 50,000/25,000 (linear)", "filters_50000/MessagePassesFilters",
                    "filters_25000/MessagePassesFilters", "filters_50000/bare", "filters_25000/bare");
    Verdict.WrongRuns(FilterWrongRuns);
    // Frees the form while the QApplication in main still exists. FilterBenchSet would build a new
    // set if called again, so this belongs after the last benchmark.
    FilterBench.reset();
}
