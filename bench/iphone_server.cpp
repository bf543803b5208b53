// Cost of receiving the iPhone's address book: 10,000 contacts in 100 chunks
// over loopback into the iPhone server (framing, ParseData, the records'
// reading), against a plain receiver that gets the same bytes from the same
// fake phone and reads each message with a QXmlStreamReader loop copying
// every text. Limit: 3x; ten times the contacts take at most eleven times as
// long.

#include "bench/BenchPhoneLink.h"
#include "sync/iphone/BonjourRegistrar.h"
#include "sync/iphone/iPhoneServer.h"
#include "testing/ScriptedPeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QXmlStreamReader>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>

using namespace vexabench;

namespace {

constexpr int PerPortion = 100;
int WrongRuns = 0;

std::vector<QByteArray> Portions(int Contacts) {
    std::vector<QByteArray> out;
    const int portions = Contacts / PerPortion;
    for (int p = 0; p < portions; ++p) {
        QString body;
        const QString count = p == 0 ? QStringLiteral("<count>%1</count>").arg(Contacts) : QString();
        for (int i = p * PerPortion; i < (p + 1) * PerPortion; ++i)
            body += QStringLiteral(
                        "<contact><recordId>%1</recordId><title>Person %1</title><firstName>Person</firstName>"
                        "<lastName>Number %1</lastName><organization>Firm %2</organization><note>line one\nline two</note>"
                        "<emails><email><type>_$!&lt;Work&gt;!$_</type><value>p%1@example.org</value></email></emails>"
                        "<phones><phone><type>_$!&lt;Mobile&gt;!$_</type><number>+49 30 %1</number></phone></phones>"
                        "<addresses><address><type>_$!&lt;Home&gt;!$_</type><streets>Main street %2</streets><city>Berlin</city>"
                        "<zip>10115</zip><country>DE</country></address></addresses>"
                        "<dateModified><year>2026</year><month>3</month><day>10</day><hour>9</hour><minute>0</minute>"
                        "<second>0</second></dateModified></contact>")
                        .arg(i + 1)
                        .arg(i % 97);
        out.push_back(PhoneMessage(1, p + 1 < portions ? 1 : 0, count + QStringLiteral("<contacts>") + body + QStringLiteral("</contacts>")));
    }
    return out;
}

std::map<int, std::vector<QByteArray>> Data;

void BenchServer(benchmark::State& state, int Contacts) {
    TiPhoneServer server;
    server.SetBonjourRegistrar(NewSilentRegistrar(QStringLiteral("bench")));
    server.SetPort(0);
    server.Start();
    std::atomic<int> received{0};
    server.OnContactsReceived = [&](QObject*) { ++received; };
    auto phone = NewPortionPhone(&Data[Contacts]);
    if (!phone->Connect(server.Port())) {
        state.SkipWithError("no connection");
        return;
    }
    phone->Send(PhoneMessage(4, 3, QStringLiteral("<UUID>bench</UUID><syncVersion>1</syncVersion><NOW><year>2026</year><month>3</month>"
                                             "<day>10</day><hour>9</hour><minute>0</minute><second>0</second></NOW>")));
    server.OnReadFailure = [](std::exception_ptr) { ++WrongRuns; };
    SpinEvents([&] { return server.Identified(); }, 120000);
    for (auto _ : state) {
        const int before = received;
        // Freeing the previous run's records is not part of receiving: the
        // request goes out untimed, its answers wait in the socket.
        state.PauseTiming();
        server.GetContacts();
        state.ResumeTiming();
        if (!SpinEvents([&] { return received > before; }, 120000) || server.ContactsCount() != Contacts) {
            std::fprintf(stderr, "server run: %lld contacts of %d\n", (long long)server.ContactsCount(), Contacts);
            ++WrongRuns;
        }
    }
    server.Stop();
}

// The same exchange with a receiver that frames naively and only reads.
void BenchRaw(benchmark::State& state, int Contacts) {
    BenchReadOnlyReceiver(state, Data[Contacts], 120000, WrongRuns, [](QXmlStreamReader& r) {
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
    return RunPhoneContactsBench(argc, argv, Data, Portions, Server10k, Raw10k, Server100k, Raw100k, 3.0, "3", WrongRuns);
}

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_iphone_server", Run);
}
