// The mail window's message list: the placement of loaded messages into
// date groups against the view's sort of the same list, one new message
// merged into a large flat folder by the refresh against a full rebuild, the
// conversation roots of loaded messages against sorting them by Message-ID,
// and the preview's header strip with a long recipient list.
#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/SQLLog.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/items/ItemModelServices.h"
#include "core/settings/Modules.h"
#include "core/utils/DateTime.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "mail/window/MailFrm.h"
#include "mail/window/MessageListModel.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"

#include <QApplication>
#include <QToolButton>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

// The product is worked out in int before it widens to qint64: 536,870,912 still fits, but four
// times as much would overflow int, so a much larger cache needs a qint64 factor, as the command
// and filter benches have.
constexpr qint64 MailBenchCacheBytes = 512 * 1024 * 1024;
constexpr int MailBenchStored = 50000;

QByteArray MailBenchSource(int N) {
    return QStringLiteral("From: Sender %1 <sender%1@example.org>\r\nTo: me@example.org\r\nSubject: Subject %2\r\n"
                          "Message-ID: <%2.bench@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
                          "Body of message %2\r\n")
        .arg(N % 97)
        .arg(N)
        .toUtf8();
}

// Conversations of five: a root, then replies to the message before, each
// with the references of its conversation so far.
constexpr int ConversationLength = 5;

// Count goes into the Message-IDs to keep the sets of 10,000 and 20,000 apart: message 7 is
// <c10000.7...> in one and <c20000.7...> in the other, so a reply cannot find its parent in the
// wrong folder.
QByteArray ConversationSource(int Count, int N) {
    // Rounds N down to the first number of its conversation: 7 - 7 % 5 = 5, so messages 5 to 9
    // share root 5 and its subject.
    const int root = N - N % ConversationLength;
    QByteArray s = QStringLiteral("From: Sender %1 <sender%1@example.org>\r\nTo: me@example.org\r\n"
                                  "Subject: Conversation %2\r\nMessage-ID: <c%3.%4.bench@example.org>\r\n")
                       .arg(N % 97)
                       .arg(root)
                       .arg(Count)
                       .arg(N)
                       .toUtf8();
    // A root gets neither In-Reply-To nor References. The check in MailBenchConversations relies
    // on this: it takes a message with an empty In-Reply-To for a root.
    if (N != root) {
        s += "In-Reply-To: <c" + QByteArray::number(Count) + '.' + QByteArray::number(N - 1) + ".bench@example.org>\r\n";
        s += "References:";
        // Stops before N, so a message does not refer to itself: number 8 lists 5, 6 and 7, with
        // the direct parent 7 last.
        for (int r = root; r < N; ++r)
            s += " <c" + QByteArray::number(Count) + '.' + QByteArray::number(r) + ".bench@example.org>";
        s += "\r\n";
    }
    return s + "Content-Type: text/plain; charset=utf-8\r\n\r\nBody\r\n";
}

// Message numbers here start at 0 and run without gaps, since ConversationSource names parents by
// number alone; a skipped number would leave replies whose parent is not in the folder.
void StoreConversationSet(TDB& DB, qint64 Folder, qint64 Account, int Count) {
    TMessageList list(DB);
    list.SetAssumeNotStored(true);
    const double today = TDateTime::Today().Value();
    // 7919 shares no factor with 365, so neighbouring conversations land on scattered days and 365
    // of them pass before a day repeats. Message 7 is in conversation 1: 7919 % 365 = 254, minus
    // 400 gives 146 days ago, plus 2 * 0.01 day, about 29 minutes after its root.
    for (int i = 0; i < Count; ++i) {
        TMessage* m = list.AddNew();
        m->SetSourceText(ConversationSource(Count, i));
        m->SetidFolder(Folder);
        m->SetidAccount(Account);
        m->SetMessageStatus(msNew);
        // Conversations spread over a year, the replies later than their root.
        m->SetReceived(TDateTime(today - 400 + ((i / ConversationLength) * 7919) % 365 + (i % ConversationLength) * 0.01));
    }
    list.Store(false);
}

// Members are destroyed in reverse order, so the form goes first, then the database it works on,
// then the file that database has open. Keep File, DB and Form declared in this order.
struct TMailBenchSet {
    std::unique_ptr<TBenchDatabase> File;
    std::unique_ptr<TDatabase> DB;
    std::unique_ptr<TMailForm> Form;
    qint64 Inbox = 0;
    qint64 Account = 0;
    // Counts the messages MailBenchAddOne has stored over the whole run, so that their numbers,
    // and with them the Message-IDs, do not repeat between rounds.
    int Added = 0;
    // Folders of the conversations, by message count.
    std::map<int, qint64> ConversationFolders;
};
// One set is shared by the benchmarks of this file, so each of them has to bring the view's list,
// grouping and rows into the state it needs before its timed loop.
std::unique_ptr<TMailBenchSet> MailBench;

// Builds the set on the first call and returns the same one afterwards. The benchmarks call it
// ahead of their State loop, which keeps the long set-up out of the measured time. The early
// return also skips SetMainDatabase, so a call does not bring this database back once another set
// has replaced it.
TMailBenchSet& MailBenchSet() {
    if (MailBench) return *MailBench;
    MailBench = std::make_unique<TMailBenchSet>();
    TMailBenchSet& s = *MailBench;
    s.File = std::make_unique<TBenchDatabase>(MailBenchCacheBytes);
    s.DB = std::make_unique<TDatabase>();
    s.DB->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    static_cast<TDB&>(*s.DB).Open(s.File->Path());
    RunCreationScripts(*s.DB);
    ModuleEnabled[miMail] = true;
    InstallMailModel();
    {
        // The account and message lists live in this block and are gone before the form is made.
        // Just the ids are carried out, so the form works from what was stored, not from these
        // objects.
        TMailAccountList accounts(*s.DB);
        TMailAccount* account = accounts.AddNew();
        account->SetName(QStringLiteral("Bench"));
        account->SetInProtocol(1);
        account->Store(false);
        account->CreateDefaultFolders();
        account->StoreFolders(false);
        account->Store(false);
        s.Account = account->GetidAccount();
        s.Inbox = account->GetSpecialFolders(0);
        TMessageList list(*s.DB);
        list.SetAssumeNotStored(true);
        const double today = TDateTime::Today().Value();
        // Spreads 50,000 messages over 400 days, 125 to a day, all at 0.3 of a day, which is
        // 07:12. Every third one is unread.
        for (int i = 0; i < MailBenchStored; ++i) {
            TMessage* m = list.AddNew();
            m->SetSourceText(MailBenchSource(i));
            m->SetidFolder(s.Inbox);
            m->SetidAccount(s.Account);
            m->SetMessageStatus(msNew);
            m->SetReceived(TDateTime(today - (i % 400) + 0.3));
            m->SetUnread(i % 3 == 0);
        }
        list.Store(false);
        // Two default folders serve as plain containers for the conversations. The array is read
        // in step with the counts of the loop below, 20,000 into the first and 10,000 into the
        // second, so a further count needs a further folder type.
        const int folderTypes[] = {mftDeletedItems, mftDrafts};
        int next = 0;
        for (int count : {20000, 10000}) {
            const qint64 folder = account->GetSpecialFolders(folderTypes[next++]);
            // LoadConversations looks the folder up with at(), which throws for an unknown key, so
            // the counts registered in MailBenchRegister must be among the counts stored here.
            s.ConversationFolders[count] = folder;
            StoreConversationSet(*s.DB, folder, s.Account, count);
        }
    }
    // The form's constructor is given no database, so the main one is set before the form is made.
    // The command and filter sets keep the same order.
    SetMainDatabase(s.DB.get());
    s.Form = std::make_unique<TMailForm>();
    s.Form->resize(1280, 800);
    s.Form->show();
    s.Form->UpdateData();
    SelectNodesByIDs(s.Form->FoldersVT, QString::number(s.Inbox));
    // Stopping the timer cancels a list update that the selection may have scheduled, so the list
    // is filled by the direct call below and not again during a measurement.
    s.Form->ShowMessagesTimer->stop();
    s.Form->FView->SetGroupBy(-2);
    s.Form->RebuildMessageList(true);
    return s;
}

// In-memory lists for the placement: no database behind the rows.
std::map<int, std::unique_ptr<TMessageList>> PlacementLists;

// Replaces the view's messages with unstored ones, so a caller that needs the Inbox afterwards has
// to load it again, as MailBenchShowStored does.
void FillPlacement(TMailForm& Form, int Count) {
    TMessageList& list = Form.FView->Messages();
    list.Clear();
    const double today = TDateTime::Today().Value();
    for (int i = 0; i < Count; ++i) {
        TMessage* m = list.AddNew();
        m->SetSourceText(MailBenchSource(i));
        m->SetidFolder(MailBenchSet().Inbox);
        // The step 7919 leaves 319 modulo 400, which shares no factor with 400, so the dates come
        // in scattered order yet fill the days evenly: messages 0, 1 and 2 lie 0, 319 and 238 days
        // back. The product stays within int for the 50,000 messages used, at about 396 million.
        m->SetReceived(TDateTime(today - ((i * 7919) % 400) + 0.3));
        m->SetUnread(i % 3 == 0);
    }
}

// Filling the list and setting the grouping happen before the loop, so the time covers the
// building of the rows alone. MailBenchSort starts from the same messages and grouping, which
// makes the two times comparable.
void MailBenchPlacement(benchmark::State& State) {
    TMailBenchSet& s = MailBenchSet();
    TMailForm& f = *s.Form;
    const int count = int(State.range(0));
    FillPlacement(f, count);
    f.FView->SetGroupBy(0);
    for (auto _ : State) {
        f.FListModel->BeginBuild();
        f.BuildMessageRows(false, false);
        f.FListModel->EndBuild();
    }
    // Guards against a fast result that comes from leaving work out: a message that was dropped
    // would make the row count fall short of the messages filled in.
    const int rows = f.GetMessageRowCount();
    if (rows != count) State.SkipWithError("not every message placed");
    // The rows are dropped while their messages still exist, because the next FillPlacement clears
    // the message list directly.
    f.FListModel->Clear();
}

// The list is filled once, before the loop. A second iteration would sort a list already in order,
// so this benchmark has to stay registered with one iteration.
void MailBenchSort(benchmark::State& State) {
    TMailBenchSet& s = MailBenchSet();
    TMailForm& f = *s.Form;
    FillPlacement(f, int(State.range(0)));
    f.FView->SetGroupBy(0);
    for (auto _ : State) f.FView->Sort();
    f.FListModel->Clear();
}

// The stored folder shown flat, as the refresh finds it.
void MailBenchShowStored(TMailBenchSet& S) {
    S.Form->FView->SetGroupBy(-2);
    // Marks of changed folders left from earlier are dropped before the rebuild, which already
    // loads the current state. The rebuild also replaces the unstored messages that the placement
    // runs put into the view.
    S.Form->FChangedFolders.clear();
    S.Form->RebuildMessageList(true);
}

// Stores the message through a list of its own, so the open form does not get it from here and
// RefreshList has to find it in the database.
void MailBenchAddOne(TMailBenchSet& S) {
    TMessageList list(*S.DB);
    list.SetAssumeNotStored(true);
    TMessage* m = list.AddNew();
    // Added is raised before it is used, so the first new message is number 50,001, beyond the
    // stored numbers 0 to 49,999.
    m->SetSourceText(MailBenchSource(MailBenchStored + ++S.Added));
    m->SetidFolder(S.Inbox);
    m->SetidAccount(S.Account);
    m->SetMessageStatus(msNew);
    m->SetReceived(TDateTime::Now());
    m->SetUnread(true);
    list.Store(false);
}

void MailBenchRefresh(benchmark::State& State) {
    TMailBenchSet& s = MailBenchSet();
    MailBenchShowStored(s);
    for (auto _ : State) {
        State.PauseTiming();
        MailBenchAddOne(s);
        // Counted after the message is stored but before the refresh, so the check below proves
        // that the refresh itself added exactly one row. The message stays stored, and the folder
        // grows by one with each iteration.
        const int before = s.Form->GetMessageRowCount();
        State.ResumeTiming();
        s.Form->RefreshList();
        State.PauseTiming();
        if (s.Form->GetMessageRowCount() != before + 1) State.SkipWithError("the new message has no row");
        State.ResumeTiming();
    }
}

void MailBenchRebuild(benchmark::State& State) {
    TMailBenchSet& s = MailBenchSet();
    MailBenchShowStored(s);
    for (auto _ : State) s.Form->RebuildMessageList(true);
}

// ---- Conversations ----

// The folder's messages loaded with their headers read, every parent
// unknown again before each run.
void LoadConversations(TMailForm& Form, int Count) {
    TMessageList& list = Form.FView->Messages();
    // The model is emptied before the list, so that no rows remain for messages that are about to
    // be removed.
    Form.FListModel->Clear();
    list.Clear();
    list.LoadFromFolder(MailBenchSet().ConversationFolders.at(Count));
    for (qsizetype i = 0; i < list.Count(); ++i) {
        TMessage* m = list.Get(i);
        // These getters are called for their effect and the results are dropped. Reading the
        // headers here keeps that cost out of the timed part, where it would weigh on
        // BuildConversations and on the first comparisons of the sort.
        m->GetMessageID();
        m->GetInReplyTo();
        m->GetThreadID();
    }
}

// A thread parent of -1 means not yet known, 0 marks a root and a positive value is the id of
// another message. Without this reset a further iteration would find the answers of the one before
// and measure next to nothing.
void ForgetParents(TMessageList& List) {
    for (qsizetype i = 0; i < List.Count(); ++i) List.Get(i)->SetThreadParent(-1);
}

// Kept outside the benchmark because main adds it, with HeaderWrongRuns, to the verdict that
// decides the exit code.
int ConversationWrongRuns = 0;

// Lookups while finding the parents: none, every parent is in the list.
struct TLookupCounter {
    int Lookups = 0;
    TLookupCounter() {
        // The hook keeps a pointer to this object, so a counter must stay where it was built and
        // must not be copied. There is one hook for the program and the destructor sets it to null
        // instead of restoring an earlier one, so two counters must not overlap.
        SetSQLStepHookForTesting([this](const QString& Line) {
            if (Line.contains(QLatin1String("select"), Qt::CaseInsensitive)) ++Lookups;
        });
    }
    ~TLookupCounter() { SetSQLStepHookForTesting(nullptr); }
};

void MailBenchConversations(benchmark::State& State) {
    TMailBenchSet& s = MailBenchSet();
    TMailForm& f = *s.Form;
    const int count = int(State.range(0));
    LoadConversations(f, count);
    TMessageList& list = f.FView->Messages();
    for (auto _ : State) {
        State.PauseTiming();
        ForgetParents(list);
        // Made inside the loop body, so the count starts at zero and the hook is removed when the
        // iteration ends. Its construction falls into the pause.
        TLookupCounter counter;
        State.ResumeTiming();
        f.BuildConversations();
        State.PauseTiming();
        // Lookups are judged here, before the loop below calls further methods on the messages, so
        // a statement caused by the check itself cannot turn a good run into a wrong one.
        bool right = !f.FConversationsStopped && counter.Lookups == 0 && list.Count() == count;
        // Ends at the first wrong message; going on would let a later good one overwrite the
        // result.
        for (qsizetype i = 0; i < list.Count() && right; ++i) {
            TMessage* m = list.Get(i);
            const qint64 parent = m->ThreadParent();
            // A reply still at -1 or taken for a root gets no lookup and a null p, which fails the
            // test. A found parent must itself be a root: reply 8 has to point to 5, not to 7,
            // although 7 is the message it answers.
            TMessage* p = parent > 0 ? list.FindMessage(parent) : nullptr;
            right = m->GetInReplyTo().isEmpty() ? parent == 0 : p && p->ThreadParent() == 0;
        }
        if (!right) {
            ++ConversationWrongRuns;
            State.SkipWithError(counter.Lookups ? "a lookup for a message of the list" : "wrong conversation roots");
        }
        State.ResumeTiming();
    }
    f.FListModel->Clear();
    list.Clear();
}

void MailBenchMessageIDSort(benchmark::State& State) {
    TMailBenchSet& s = MailBenchSet();
    TMailForm& f = *s.Form;
    LoadConversations(f, int(State.range(0)));
    TMessageList& list = f.FView->Messages();
    for (auto _ : State) {
        State.PauseTiming();
        // The pointers are collected anew in the pause, so an iteration starts from the loaded
        // order and the list itself is not rearranged.
        std::vector<TMessage*> sorted;
        sorted.reserve(size_t(list.Count()));
        for (qsizetype i = 0; i < list.Count(); ++i) sorted.push_back(list.Get(i));
        State.ResumeTiming();
        std::sort(sorted.begin(), sorted.end(),
                  [](TMessage* A, TMessage* B) { return A->GetMessageID() < B->GetMessageID(); });
        // Nothing else reads the sorted vector; this keeps the compiler from dropping the sort as
        // unused work.
        benchmark::DoNotOptimize(sorted.data());
    }
    f.FListModel->Clear();
    list.Clear();
}

// ---- Header strip ----

QString RecipientList(int Count) {
    // The display names hold a comma inside their quotes, so splitting at plain commas would break
    // each recipient in two. The button count in MailBenchHeader shows whether the addresses were
    // told apart. A count of 0 gives an empty string.
    QStringList all;
    for (int i = 0; i < Count; ++i)
        all << QStringLiteral("\"Recipient %1, Team\" <recipient%1@example.org>").arg(i);
    return all.join(QStringLiteral(", "));
}

int HeaderWrongRuns = 0;

void MailBenchHeader(benchmark::State& State) {
    TMailBenchSet& s = MailBenchSet();
    TMailForm& f = *s.Form;
    const int count = int(State.range(0));
    const QString to = RecipientList(count);
    // A tenth of the recipients go into the copy line, 50 for 500 and 100 for 1,000, so the whole
    // strip grows in proportion and the time per recipient stays comparable.
    const QString cc = RecipientList(count / 10);
    for (auto _ : State) {
        f.AddHeaderLine(f.Header1Pan, GetLangStr(6001), QStringLiteral("Sender <sender@example.org>"), 0);
        f.AddHeaderLine(f.Header1Pan, GetLangStr(6002), to, 1);
        f.AddHeaderLine(f.Header1Pan, GetLangStr(6006), cc, 2);
        f.AddHeaderLine(f.Header1Pan, GetLangStr(6007), QString(), 3);
        f.HeaderPanResize(f.Header1Pan);
        State.PauseTiming();
        // Past the cut nothing is placed: those buttons stay hidden where
        // they were made, and the overflow button shows.
        QWidget* box = f.Header1Pan->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)
                           .value(1)
                           ->findChild<QWidget*>(QStringLiteral("Scrl"), Qt::FindDirectChildrenOnly);
        // The buttons come in the order they were made: the recipients first and the overflow
        // button last. The box belongs to the second header line, the one filled with the long
        // recipient list.
        const QList<QToolButton*> buttons = box->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
        int placed = 0;
        // An unplaced button still sits at (0, 0). The first one is left out because it may
        // rightly be placed there, and the last because it is the overflow button.
        for (qsizetype j = 1; j + 1 < buttons.size(); ++j)
            if (buttons[j]->pos() != QPoint(0, 0)) ++placed;
        // For 500 recipients this asks for 501 buttons, fewer than 125 of them placed, a hidden
        // last recipient and a shown overflow button. The size test stands first, so the index
        // size - 2 is not used on a list that is too short. isVisibleTo asks about visibility
        // within the box, whatever the state of the window around it.
        const bool right = buttons.size() == count + 1 && buttons.last()->isVisibleTo(box) &&
                           placed < count / 4 && !buttons[buttons.size() - 2]->isVisibleTo(box);
        if (!right) {
            ++HeaderWrongRuns;
            State.SkipWithError("buttons past the cut were placed");
        }
        State.ResumeTiming();
    }
}

// One iteration per run, since the set-up before a loop is good for one pass, and five rounds to
// take a median from. The names built here must match the strings main looks up, such as
// "place_50000/BuildMessageRows".
void MailBenchRegister() {
    for (int count : {25000, 50000}) {
        vexabench::RegisterPair(
            "place_" + std::to_string(count), "BuildMessageRows", "Sort",
            [count](const std::string& name, bool subject) {
                return benchmark::RegisterBenchmark(name.c_str(), subject ? MailBenchPlacement : MailBenchSort)
                    ->Arg(count)
                    ->UseRealTime()
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
            },
            5);
    }
    vexabench::RegisterFunctionPair("new_50000", "refresh", "RebuildMessageList", MailBenchRefresh,
                                    MailBenchRebuild, 5);
    for (int count : {10000, 20000}) {
        vexabench::RegisterPair(
            "conversations_" + std::to_string(count), "BuildConversations", "MessageIDSort",
            [count](const std::string& name, bool subject) {
                return benchmark::RegisterBenchmark(name.c_str(), subject ? MailBenchConversations : MailBenchMessageIDSort)
                    ->Arg(count)
                    ->UseRealTime()
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
            },
            5);
    }
    // The layout has no counterpart to be paired with, so its rounds are registered by hand; main
    // reads them together as "header_500/layout" and "header_1000/layout".
    for (int round = 1; round <= 5; ++round)
        for (int count : {500, 1000})
            benchmark::RegisterBenchmark(
                ("header_" + std::to_string(count) + "/layout/round:" + std::to_string(round)).c_str(), MailBenchHeader)
                ->Arg(count)
                ->UseRealTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
}

} // namespace

// The mail HTML clean-up (mail_window_html.cpp).
void MailHTMLBenchRegister();
void MailHTMLBenchVerdicts(vexabench::TVerdict& Verdict, const vexabench::TRecordingReporter& Reporter);
// The message commands on large selections (mail_window_commands.cpp), run last: they use a database of their own.
void MailCommandBenchRegister();
void MailCommandBenchVerdicts(vexabench::TVerdict& Verdict, const vexabench::TRecordingReporter& Reporter);
// The list's filter test (mail_window_filters.cpp), on a database of its own.
void MailFilterBenchRegister();
void MailFilterBenchVerdicts(vexabench::TVerdict& Verdict, const vexabench::TRecordingReporter& Reporter);

int main(int argc, char** argv) {
    vexabench::UseOwnEngineLockFolder();
    // Must come before the QApplication, which picks its platform plugin when it is constructed.
    // The offscreen plugin lets the forms be shown without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallItemModelServices();
    // Benchmarks run in the order of registration. The command and filter sets make their own
    // database the main one on first use, so the benchmarks of this file have to be finished by
    // then.
    MailBenchRegister();
    MailHTMLBenchRegister();
    MailCommandBenchRegister();
    MailFilterBenchRegister();
    // Null until RunBenchmarks supplies it; the verdicts below dereference it, so they have to
    // stay after that call.
    TRecordingReporter* reporter = nullptr;
    vexabench::RunBenchmarks(argc, argv, reporter);
    TVerdict v;
    v.Ratio(*reporter, "date-grouped placement/the view's sort (50,000 loaded messages)", "place_50000/BuildMessageRows",
            "place_50000/Sort", 0, 2, "2");
    // Compares times per message: 100 ms for 25,000 and 200 ms for 50,000 are both 4 microseconds
    // each, a factor of 1. Quadratic work would come out near 2, well past the 1.25 allowed.
    v.Flat("placement per message, 50,000/25,000 (linear)", vexabench::MedianOf(*reporter, "place_25000/BuildMessageRows"),
           25000, vexabench::MedianOf(*reporter, "place_50000/BuildMessageRows"), 50000, 1.25);
    v.Ratio(*reporter, "one new message by the refresh/full rebuild (50,000-message flat folder)", "new_50000/refresh",
            "new_50000/RebuildMessageList", 0, 0.1, "0.1");
    v.Ratio(*reporter, "BuildConversations/sorting by Message-ID (20,000 loaded messages)",
            "conversations_20000/BuildConversations", "conversations_20000/MessageIDSort", 0, 3, "3");
    // Twice the messages take about twice the time when the work is linear and four times when it
    // is quadratic; 2.5 lies between the two and leaves room for noise.
    v.Ratio(*reporter, "BuildConversations 20,000/10,000 (linear)", "conversations_20000/BuildConversations",
            "conversations_10000/BuildConversations", 0, 2.5, "2.5");
    v.Flat("header strip per recipient, 1,000/500 (linear)", vexabench::MedianOf(*reporter, "header_500/layout"), 500,
           vexabench::MedianOf(*reporter, "header_1000/layout"), 1000, 1.25);
    v.WrongRuns(ConversationWrongRuns + HeaderWrongRuns);
    MailHTMLBenchVerdicts(v, *reporter);
    MailCommandBenchVerdicts(v, *reporter);
    MailFilterBenchVerdicts(v, *reporter);
    // Done by hand while app still exists. Left to the end of the program, this global would be
    // destroyed after main has returned, and its form is a widget that must not outlive the
    // QApplication.
    MailBench.reset();
    SetMainDatabase(nullptr);
    vexabench::Leave(v.AllOk ? 0 : 1);
}
