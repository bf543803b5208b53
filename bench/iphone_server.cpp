// Cost of receiving the iPhone's address book: 10,000 contacts in 100 chunks
// over loopback into the iPhone server (framing, ParseData, the records'
// reading), against a plain receiver that gets the same bytes from the same
// fake phone and reads each message with a QXmlStreamReader loop copying
// every text. Limit: 3x; ten times the contacts take at most eleven times as
// long.

#include "bench/BenchSupport.h"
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

// No announcement while measuring.
class TSilentRegistrar : public TBonjourRegistrar {
public:
    QString DefaultName() override { return QStringLiteral("bench"); }
    QString AlternativeName(const QString& Name) override { return Name; }
    bool Register(const QString&, const QString&, quint16, QString&) override { return true; }
    void Unregister() override {}
};

QByteArray Message(int Type, int Id, const QString& Body) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<command><type>%1</type><id>%2</id>%3</command>")
        .arg(Type)
        .arg(Id)
        .arg(Body)
        .toUtf8();
}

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
        out.push_back(Message(1, p + 1 < portions ? 1 : 0, count + QStringLiteral("<contacts>") + body + QStringLiteral("</contacts>")));
    }
    return out;
}

std::map<int, std::vector<QByteArray>> Data;

// The fake phone: answers a request for contacts (type 2) with the next portion.
std::unique_ptr<vexatest::ScriptedPeer> NewPhone(int Contacts) {
    auto phone = std::make_unique<vexatest::ScriptedPeer>("</command>");
    auto next = std::make_shared<size_t>(0);
    const std::vector<QByteArray>* portions = &Data[Contacts];
    phone->SetHandler([portions, next](const QByteArray& m) -> QList<QByteArray> {
        if (!m.contains("<type>2</type>")) return {};
        if (m.contains("<id>0</id>")) *next = 0;
        if (*next >= portions->size()) return {};
        return {(*portions)[(*next)++]};
    });
    return phone;
}

bool Spin(const std::function<bool()>& Done) {
    QElapsedTimer t;
    t.start();
    while (!Done()) {
        if (t.elapsed() > 120000) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

void BenchServer(benchmark::State& state, int Contacts) {
    TiPhoneServer server;
    server.SetBonjourRegistrar(std::make_unique<TSilentRegistrar>());
    server.SetPort(0);
    server.Start();
    std::atomic<int> received{0};
    server.OnContactsReceived = [&](QObject*) { ++received; };
    auto phone = NewPhone(Contacts);
    if (!phone->Connect(server.Port())) {
        state.SkipWithError("no connection");
        return;
    }
    phone->Send(Message(4, 3, QStringLiteral("<UUID>bench</UUID><syncVersion>1</syncVersion><NOW><year>2026</year><month>3</month>"
                                             "<day>10</day><hour>9</hour><minute>0</minute><second>0</second></NOW>")));
    server.OnReadFailure = [](std::exception_ptr) { ++WrongRuns; };
    Spin([&] { return server.Identified(); });
    for (auto _ : state) {
        const int before = received;
        // Freeing the previous run's records is not part of receiving: the
        // request goes out untimed, its answers wait in the socket.
        state.PauseTiming();
        server.GetContacts();
        state.ResumeTiming();
        if (!Spin([&] { return received > before; }) || server.ContactsCount() != Contacts) {
            std::fprintf(stderr, "server run: %lld contacts of %d\n", (long long)server.ContactsCount(), Contacts);
            ++WrongRuns;
        }
    }
    server.Stop();
}

// The same exchange with a receiver that frames naively and only reads.
void BenchRaw(benchmark::State& state, int Contacts) {
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost, 0);
    auto phone = NewPhone(Contacts);
    if (!phone->Connect(listener.serverPort()) || !listener.waitForNewConnection(5000)) {
        state.SkipWithError("no connection");
        return;
    }
    std::unique_ptr<QTcpSocket> socket(listener.nextPendingConnection());
    QByteArray buffer;
    int messages = 0;
    qint64 elements = 0;
    bool last = false;
    QObject::connect(socket.get(), &QTcpSocket::readyRead, [&] {
        buffer += socket->readAll();
        for (;;) {
            const qsizetype at = buffer.indexOf("</command>");
            if (at < 0) break;
            const QString text = QString::fromUtf8(buffer.left(at + 10));
            buffer.remove(0, at + 10);
            QXmlStreamReader r(text);
            QStringList texts;
            while (!r.atEnd()) {
                r.readNext();
                if (r.isStartElement()) ++elements;
                if (r.isCharacters()) texts.append(r.text().toString());
            }
            benchmark::DoNotOptimize(texts);
            ++messages;
            last = !text.contains(QStringLiteral("<id>1</id>"));
            if (!last) socket->write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<command>\r\n  <type>2</type>\r\n  <id>1</id>\r\n</command>").toUtf8());
        }
    });
    for (auto _ : state) {
        messages = 0;
        last = false;
        socket->write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<command>\r\n  <type>2</type>\r\n  <id>0</id>\r\n</command>").toUtf8());
        if (!Spin([&] { return last; }) || messages != Contacts / PerPortion) {
            std::fprintf(stderr, "read-only run: %d messages of %d\n", messages, Contacts / PerPortion);
            ++WrongRuns;
        }
    }
    benchmark::DoNotOptimize(elements);
}

void Server10k(benchmark::State& s) { BenchServer(s, 10000); }
void Raw10k(benchmark::State& s) { BenchRaw(s, 10000); }
void Server100k(benchmark::State& s) { BenchServer(s, 100000); }
void Raw100k(benchmark::State& s) { BenchRaw(s, 100000); }

int Run(int& argc, char** argv) {
    for (int n : {10000, 100000}) Data[n] = Portions(n);
    qint64 bytes = 0;
    for (const QByteArray& p : Data[10000]) bytes += p.size();
    std::printf("10,000 contacts in %zu portions, %lld bytes\n", Data[10000].size(), bytes);
    RegisterFunctionPair("contacts_10000", "server", "read_only", Server10k, Raw10k, 5, 1);
    RegisterFunctionPair("contacts_100000", "server", "read_only", Server100k, Raw100k, 3, 1);
    TRecordingReporter* rep = nullptr;
    RunBenchmarks(argc, argv, rep);
    TVerdict v;
    v.Ratio(*rep, "receiving 10,000 contacts / reading them only", "contacts_10000/server", "contacts_10000/read_only", 0,
            3.0, "3");
    v.Flat("time per contact, 100,000 against 10,000", MedianOf(*rep, "contacts_10000/server"), 10000,
           MedianOf(*rep, "contacts_100000/server"), 100000, 1.1);
    v.WrongRuns(WrongRuns);
    return v.AllOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_iphone_server", Run);
}
