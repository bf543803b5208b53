#pragma once
// The phone links' receiving benchmarks: the address book sent in portions
// over loopback by a fake phone, into a link's server against a plain
// receiver that gets the same bytes from the same fake phone, frames them
// naively and only reads each message with QXmlStreamReader. A benchmark
// gives its portions, its server side and its limit.

#include "bench/BenchSupport.h"
#include "testing/ScriptedPeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QXmlStreamReader>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vexabench {

// A message of the links' envelope.
inline QByteArray PhoneMessage(int Type, int Id, const QString& Body) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<command><type>%1</type><id>%2</id>%3</command>")
        .arg(Type)
        .arg(Id)
        .arg(Body)
        .toUtf8();
}

// Runs events until Done, false after LimitMs.
inline bool SpinEvents(const std::function<bool()>& Done, int LimitMs) {
    QElapsedTimer t;
    t.start();
    while (!Done()) {
        if (t.elapsed() > LimitMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// The fake phone: answers a request of RequestType (2, contacts) with the
// next portion; id 0 starts again from the first.
inline std::unique_ptr<vexatest::ScriptedPeer> NewPortionPhone(const std::vector<QByteArray>* Portions,
                                                               int RequestType = 2) {
    auto phone = std::make_unique<vexatest::ScriptedPeer>("</command>");
    auto next = std::make_shared<size_t>(0);
    const QByteArray type = "<type>" + QByteArray::number(RequestType) + "</type>";
    phone->SetHandler([Portions, next, type](const QByteArray& m) -> QList<QByteArray> {
        if (!m.contains(type)) return {};
        if (m.contains("<id>0</id>")) *next = 0;
        if (*next >= Portions->size()) return {};
        return {(*Portions)[(*next)++]};
    });
    return phone;
}

// The plain receiver's side of the pair: Read takes each message's reader
// (a template, so the baseline pays no call through a function object).
template <typename TRead>
void BenchReadOnlyReceiver(benchmark::State& State, const std::vector<QByteArray>& Portions, int SpinLimitMs,
                           int& WrongRuns, TRead Read) {
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost, 0);
    auto phone = NewPortionPhone(&Portions);
    if (!phone->Connect(listener.serverPort()) || !listener.waitForNewConnection(5000)) {
        State.SkipWithError("no connection");
        return;
    }
    std::unique_ptr<QTcpSocket> socket(listener.nextPendingConnection());
    const auto request = [](int Id) {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<command>\r\n  <type>2</type>\r\n  <id>%1</id>\r\n</command>")
            .arg(Id)
            .toUtf8();
    };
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
            while (!r.atEnd()) {
                r.readNext();
                if (r.isStartElement()) ++elements;
                Read(r);
            }
            ++messages;
            last = !text.contains(QStringLiteral("<id>1</id>"));
            if (!last) socket->write(request(1));
        }
    });
    const int expected = int(Portions.size());
    for (auto _ : State) {
        messages = 0;
        last = false;
        socket->write(request(0));
        if (!SpinEvents([&] { return last; }, SpinLimitMs) || messages != expected) {
            std::fprintf(stderr, "read-only run: %d messages of %d\n", messages, expected);
            ++WrongRuns;
        }
    }
    benchmark::DoNotOptimize(elements);
}

// Registers 10,000 and 100,000 contacts for both sides, runs them and judges
// the ratio at 10,000 and the cost per contact at ten times as many.
inline int RunPhoneContactsBench(int& argc, char** argv, std::map<int, std::vector<QByteArray>>& Data,
                                 std::vector<QByteArray> (*MakePortions)(int Contacts),
                                 void (*Server10k)(benchmark::State&), void (*Raw10k)(benchmark::State&),
                                 void (*Server100k)(benchmark::State&), void (*Raw100k)(benchmark::State&),
                                 double Limit, const char* LimitText, const int& WrongRuns) {
    for (int n : {10000, 100000}) Data[n] = MakePortions(n);
    qint64 bytes = 0;
    for (const QByteArray& p : Data[10000]) bytes += p.size();
    std::printf("10,000 contacts in %zu portions, %lld bytes\n", Data[10000].size(), (long long)bytes);
    RegisterFunctionPair("contacts_10000", "server", "read_only", Server10k, Raw10k, 5, 1);
    RegisterFunctionPair("contacts_100000", "server", "read_only", Server100k, Raw100k, 3, 1);
    TRecordingReporter* rep = nullptr;
    RunBenchmarks(argc, argv, rep);
    TVerdict v;
    v.Ratio(*rep, "receiving 10,000 contacts / reading them only", "contacts_10000/server", "contacts_10000/read_only", 0,
            Limit, LimitText);
    v.FlatOf(*rep, "time per contact, 100,000 against 10,000", "contacts_10000/server", 10000, "contacts_100000/server",
             100000, 1.1);
    v.WrongRuns(WrongRuns);
    return v.AllOk ? 0 : 1;
}

} // namespace vexabench
