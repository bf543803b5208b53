// Cost of receiving the phone's address book: 10,000 contacts in 200
// portions over loopback into the Android server (framing, both scans, the
// records' reading), against a plain receiver that gets the same bytes from
// the same fake phone and only reads each message with QXmlStreamReader.
// Limit: 2.5x; ten times the contacts take at most 1.1 times as long per
// contact.

#include "bench/BenchSupport.h"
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
        out.push_back(Message(1, p + 1 < portions ? 1 : 0, body));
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
        if (t.elapsed() > 600000) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

void BenchServer(benchmark::State& state, int Contacts) {
    TBenchServer server;
    server.SetIPListSource([] { return QStringList(); });
    server.SetPort(0);
    server.Start(QString());
    std::atomic<int> received{0};
    server.OnContactsReceived = [&](TObject*) { ++received; };
    auto phone = NewPhone(Contacts);
    if (!phone->Connect(server.Port())) {
        state.SkipWithError("no connection");
        return;
    }
    phone->Send(Message(4, 3, QStringLiteral("<UUID>bench</UUID><ClientID>1</ClientID>")));
    Spin([&] { return server.ClientIdentified(); });
    for (auto _ : state) {
        const int before = received;
        server.GetContacts();
        if (!Spin([&] { return received > before; }) || server.ContactsCount() != Contacts) ++WrongRuns;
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
            int type = 0, id = 0;
            while (!r.atEnd()) {
                r.readNext();
                if (r.isStartElement()) ++elements;
                if (r.isEndElement() && r.name() == u"type" && type == 0) type = 1;
                if (r.isEndElement() && r.name() == u"id" && id == 0) id = 1;
            }
            ++messages;
            last = !text.contains(QStringLiteral("<id>1</id>"));
            if (!last) socket->write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<command>\r\n  <type>2</type>\r\n  <id>1</id>\r\n</command>").toUtf8());
        }
    });
    for (auto _ : state) {
        messages = 0;
        last = false;
        socket->write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<command>\r\n  <type>2</type>\r\n  <id>0</id>\r\n</command>").toUtf8());
        if (!Spin([&] { return last; }) || messages != Contacts / PerPortion) ++WrongRuns;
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
            2.5, "2.5");
    v.Flat("time per contact, 100,000 against 10,000", MedianOf(*rep, "contacts_10000/server"), 10000,
           MedianOf(*rep, "contacts_100000/server"), 100000, 1.1);
    v.WrongRuns(WrongRuns);
    return v.AllOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_android_server", Run);
}
