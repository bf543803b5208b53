// The mail window's message list: the placement of loaded messages into
// date groups against the view's sort of the same list, and one new message
// merged into a large flat folder by the refresh against a full rebuild.
#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/items/ItemModelServices.h"
#include "core/settings/Modules.h"
#include "core/utils/DateTime.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "mail/window/MailFrm.h"
#include "mail/window/MessageListModel.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"

#include <QApplication>
#include <QTimer>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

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

struct TMailBenchSet {
    std::unique_ptr<TBenchDatabase> File;
    std::unique_ptr<TDatabase> DB;
    std::unique_ptr<TMailForm> Form;
    qint64 Inbox = 0;
    qint64 Account = 0;
    int Added = 0;
};
std::unique_ptr<TMailBenchSet> MailBench;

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
    }
    SetMainDatabase(s.DB.get());
    s.Form = std::make_unique<TMailForm>();
    s.Form->resize(1280, 800);
    s.Form->show();
    s.Form->UpdateData();
    SelectNodesByIDs(s.Form->FoldersVT, QString::number(s.Inbox));
    s.Form->ShowMessagesTimer->stop();
    s.Form->FView->SetGroupBy(-2);
    s.Form->RebuildMessageList(true);
    return s;
}

// In-memory lists for the placement: no database behind the rows.
std::map<int, std::unique_ptr<TMessageList>> PlacementLists;

void FillPlacement(TMailForm& Form, int Count) {
    TMessageList& list = Form.FView->Messages();
    list.Clear();
    const double today = TDateTime::Today().Value();
    for (int i = 0; i < Count; ++i) {
        TMessage* m = list.AddNew();
        m->SetSourceText(MailBenchSource(i));
        m->SetidFolder(MailBenchSet().Inbox);
        m->SetReceived(TDateTime(today - ((i * 7919) % 400) + 0.3));
        m->SetUnread(i % 3 == 0);
    }
}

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
    const int rows = f.GetMessageRowCount();
    if (rows != count) State.SkipWithError("not every message placed");
    f.FListModel->Clear();
}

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
    S.Form->FChangedFolders.clear();
    S.Form->RebuildMessageList(true);
}

void MailBenchAddOne(TMailBenchSet& S) {
    TMessageList list(*S.DB);
    list.SetAssumeNotStored(true);
    TMessage* m = list.AddNew();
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
}

} // namespace

// The mail HTML clean-up (mail_window_html.cpp).
void MailHTMLBenchRegister();
void MailHTMLBenchVerdicts(vexabench::TVerdict& Verdict, const vexabench::TRecordingReporter& Reporter);
// The message commands on large selections (mail_window_commands.cpp), run last: they use a database of their own.
void MailCommandBenchRegister();
void MailCommandBenchVerdicts(vexabench::TVerdict& Verdict, const vexabench::TRecordingReporter& Reporter);

int main(int argc, char** argv) {
    vexabench::UseOwnEngineLockFolder();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallItemModelServices();
    MailBenchRegister();
    MailHTMLBenchRegister();
    MailCommandBenchRegister();
    TRecordingReporter* reporter = nullptr;
    vexabench::RunBenchmarks(argc, argv, reporter);
    TVerdict v;
    v.Ratio(*reporter, "date-grouped placement/the view's sort (50,000 loaded messages)", "place_50000/BuildMessageRows",
            "place_50000/Sort", 0, 2, "2");
    v.Flat("placement per message, 50,000/25,000 (linear)", vexabench::MedianOf(*reporter, "place_25000/BuildMessageRows"),
           25000, vexabench::MedianOf(*reporter, "place_50000/BuildMessageRows"), 50000, 1.25);
    v.Ratio(*reporter, "one new message by the refresh/full rebuild (50,000-message flat folder)", "new_50000/refresh",
            "new_50000/RebuildMessageList", 0, 0.1, "0.1");
    MailHTMLBenchVerdicts(v, *reporter);
    MailCommandBenchVerdicts(v, *reporter);
    MailBench.reset();
    SetMainDatabase(nullptr);
    vexabench::Leave(v.AllOk ? 0 : 1);
}
