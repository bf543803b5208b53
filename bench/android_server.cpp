// Cost of receiving the phone's address book: 10,000 contacts in 200
// portions over loopback into the Android server (framing, both scans, the
// records' reading), against a plain receiver that gets the same bytes from
// the same fake phone and only reads each message with QXmlStreamReader.
// Limit: 2.5x; ten times the contacts take at most 1.1 times as long per
// contact.

#include "bench/BenchPhoneLink.h"
#include "sync/android/AndroidRecords.h"
#include "sync/android/AndroidServer.h"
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

constexpr int PerPortion = 50;
int WrongRuns = 0;

class TBenchServer : public TAndroidServer {
public:
    void SendVersionInfo() override {}
};

std::vector<QByteArray> Portions(int Contacts) {
    std::vector<QByteArray> out;
    const int portions = Contacts / PerPortion;
    for (int p = 0; p < portions; ++p) {
        QString body;
        if (p == 0) body += QStringLiteral("<count>%1</count>").arg(Contacts);
        for (int i = p * PerPortion; i < (p + 1) * PerPortion; ++i)
            body += QStringLiteral(
                        "<contact><id>%1</id><contactId>%1</contactId><accountName>me@example.org</accountName>"
                        "<accountType>com.google</accountType><title>Person %1</title><firstName>Person</firstName>"
                        "<lastName>Number %1</lastName><organization>Firm %2</organization><note>line one\nline two</note>"
                        "<emails><email><type>1</type><value>p%1@example.org</value></email></emails>"
                        "<phones><phone><type>2</type><number>+49 30 %1</number></phone></phones>"
                        "<addresses><address><type>1</type><streets>Main street %2</streets><city>Berlin</city>"
                        "<zip>10115</zip><country>DE</country></address></addresses><contactVersion>3</contactVersion>"
                        "</contact>")
                        .arg(i + 1)
                        .arg(i % 97);
        out.push_back(PhoneMessage(1, p + 1 < portions ? 1 : 0, body));
    }
    return out;
}

std::map<int, std::vector<QByteArray>> Data;

void BenchServer(benchmark::State& state, int Contacts) {
    TBenchServer server;
    server.SetIPListSource([] { return QStringList(); });
    server.SetPort(0);
    server.Start(QString());
    std::atomic<int> received{0};
    server.OnContactsReceived = [&](TObject*) { ++received; };
    auto phone = NewPortionPhone(&Data[Contacts]);
    if (!phone->Connect(server.Port())) {
        state.SkipWithError("no connection");
        return;
    }
    phone->Send(PhoneMessage(4, 3, QStringLiteral("<UUID>bench</UUID><ClientID>1</ClientID>")));
    SpinEvents([&] { return server.ClientIdentified(); }, 600000);
    for (auto _ : state) {
        const int before = received;
        server.GetContacts();
        if (!SpinEvents([&] { return received > before; }, 600000) || server.ContactsCount() != Contacts) ++WrongRuns;
    }
    server.Stop();
}

// The same exchange with a receiver that frames naively and only reads.
void BenchRaw(benchmark::State& state, int Contacts) {
    int type = 0, id = 0;
    BenchReadOnlyReceiver(state, Data[Contacts], 600000, WrongRuns, [&](QXmlStreamReader& r) {
        if (r.isEndElement() && r.name() == u"type" && type == 0) type = 1;
        if (r.isEndElement() && r.name() == u"id" && id == 0) id = 1;
    });
    benchmark::DoNotOptimize(type + id);
}

void Server10k(benchmark::State& s) { BenchServer(s, 10000); }
void Raw10k(benchmark::State& s) { BenchRaw(s, 10000); }
void Server100k(benchmark::State& s) { BenchServer(s, 100000); }
void Raw100k(benchmark::State& s) { BenchRaw(s, 100000); }

int Run(int& argc, char** argv) {
    return RunPhoneContactsBench(argc, argv, Data, Portions, Server10k, Raw10k, Server100k, Raw100k, 2.5, "2.5", WrongRuns);
}

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_android_server", Run);
}
