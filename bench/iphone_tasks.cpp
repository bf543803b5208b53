// Cost of receiving the iPhone's to-dos: 10,000 tasks in 100 chunks over
// loopback into the extended iPhone server (framing, ParseData, the records'
// reading, the resolution of parents that come after their children and the
// level sort), against a plain receiver that gets the same bytes and reads
// each message with a QXmlStreamReader loop copying every text. Limit: 3x;
// ten times the tasks take at most eleven times as long.

#include "bench/BenchPhoneLink.h"
#include "sync/iphone/BonjourRegistrar.h"
#include "sync/iphone/iPSTask.h"
#include "sync/iphone/iPhoneServerExt.h"
#include "testing/ScriptedPeer.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QXmlStreamReader>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>

using namespace vexabench;

namespace {

constexpr int PerChunk = 100;
int WrongRuns = 0;

// Every task's parent comes later: seven places on, across chunks too,
// ending at each tenth task; chains of up to ten levels.
std::vector<QByteArray> Chunks(int Tasks) {
    std::vector<QByteArray> out;
    const int chunks = Tasks / PerChunk;
    for (int c = 0; c < chunks; ++c) {
        QString body;
        if (c == 0)
            body += QStringLiteral("<count>%1</count><taskLists><taskList><recordId>L1</recordId><title>Home</title></taskList>"
                                   "<taskList><recordId>L2</recordId><title>Work</title></taskList></taskLists>")
                        .arg(Tasks);
        body += QStringLiteral("<tasks>");
        for (int i = c * PerChunk; i < (c + 1) * PerChunk; ++i) {
            const int parent = i % 10 != 9 && i + 7 < Tasks ? i + 7 : -1;
            body += QStringLiteral("<task><recordId>T%1</recordId><listId>L%2</listId>").arg(i).arg(1 + i % 2);
            if (parent >= 0) body += QStringLiteral("<parentId>T%1</parentId>").arg(parent);
            body += QStringLiteral("<subject>Task number %1</subject><expanded/><completion>%2</completion><priority>%3</priority>"
                                   "<notes>first line\nsecond line</notes>"
                                   "<dateTo><year>2026</year><month>12</month><day>%4</day></dateTo>"
                                   "<updated><year>2026</year><month>3</month><day>10</day><hour>9</hour><minute>0</minute>"
                                   "<second>0</second></updated></task>")
                        .arg(i)
                        .arg(i % 101)
                        .arg(i % 3 - 1)
                        .arg(1 + i % 28);
        }
        body += QStringLiteral("</tasks>");
        out.push_back(PhoneMessage(8, c + 1 < chunks ? 1 : 0, body));
    }
    return out;
}

std::map<int, std::vector<QByteArray>> Data;

// The app's side: answers a request for tasks (type 9) with the next chunk.
std::unique_ptr<vexatest::ScriptedPeer> NewTaskPhone(const std::vector<QByteArray>* Chunks) {
    return NewPortionPhone(Chunks, 9);
}

void BenchServer(benchmark::State& state, int Tasks) {
    TiPhoneServerExt server;
    server.SetBonjourRegistrar(NewSilentRegistrar(QStringLiteral("bench")));
    server.SetPort(0);
    server.Start();
    std::atomic<int> received{0};
    server.OnTasksReceived = [&](QObject*) { ++received; };
    server.OnReadFailure = [](std::exception_ptr) { ++WrongRuns; };
    auto phone = NewTaskPhone(&Data[Tasks]);
    if (!phone->Connect(server.Port())) {
        state.SkipWithError("no connection");
        return;
    }
    phone->Send(PhoneMessage(4, 3, QStringLiteral("<UUID>bench</UUID><syncVersion>1</syncVersion><NOW><year>2026</year><month>3</month>"
                                             "<day>10</day><hour>9</hour><minute>0</minute><second>0</second></NOW>")));
    SpinEvents([&] { return server.Identified(); }, 120000);
    for (auto _ : state) {
        const int before = received;
        state.PauseTiming();
        server.GetTasks();
        state.ResumeTiming();
        if (!SpinEvents([&] { return received > before; }, 120000) || server.TasksCount() != Tasks ||
            server.GetTask(Tasks - 1)->GetLevel() == 0) {
            std::fprintf(stderr, "server run: %lld tasks of %d\n", (long long)server.TasksCount(), Tasks);
            ++WrongRuns;
        }
    }
    server.Stop();
}

void BenchRaw(benchmark::State& state, int Tasks) {
    BenchReadOnlyReceiver(state, Data[Tasks], 120000, WrongRuns, [](QXmlStreamReader& r) {
        if (!r.isCharacters()) return;
        QString text = r.text().toString();
        benchmark::DoNotOptimize(text);
    });
}

void Server10k(benchmark::State& s) { BenchServer(s, 10000); }
void Raw10k(benchmark::State& s) { BenchRaw(s, 10000); }
void Server100k(benchmark::State& s) { BenchServer(s, 100000); }
void Raw100k(benchmark::State& s) { BenchRaw(s, 100000); }

int Run(int& argc, char** argv) {
    for (int n : {10000, 100000}) Data[n] = Chunks(n);
    qint64 bytes = 0;
    for (const QByteArray& p : Data[10000]) bytes += p.size();
    std::printf("10,000 tasks in %zu chunks, %lld bytes\n", Data[10000].size(), (long long)bytes);
    RegisterFunctionPair("tasks_10000", "server", "read_only", Server10k, Raw10k, 5, 1);
    RegisterFunctionPair("tasks_100000", "server", "read_only", Server100k, Raw100k, 3, 1);
    TRecordingReporter* rep = nullptr;
    RunBenchmarks(argc, argv, rep);
    TVerdict v;
    v.Ratio(*rep, "receiving 10,000 tasks / reading them only", "tasks_10000/server", "tasks_10000/read_only", 0, 3.0, "3");
    v.FlatOf(*rep, "time per task, 100,000 against 10,000", "tasks_10000/server", 10000, "tasks_100000/server", 100000,
             1.1);
    v.WrongRuns(WrongRuns);
    return v.AllOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) { BenchMain(argc, argv, "bench_iphone_tasks", Run); }
