// Cost of the program's own item families on the Android link, over
// loopback against a fake phone:
// - receiving 5,000 records in 100 parts (framing, the server's two scans,
//   the records read detached, looked up by identifier and listed), against
//   a plain receiver of the same bytes that only walks them with
//   QXmlStreamReader; limit 3x, and ten times the records at most eleven
//   times the time;
// - storing 5,000 marked records in batches of 50 confirmed by the phone
//   (records written, numbered, pending entries applied), against a plain
//   sender of batches of the same shape that walks what it sends and the
//   statuses it gets; limit 3x.
// The receiving side reads notes (a tree of them, each with a sheet, sorted
// by level once the answer is whole), the storing side to-dos.

#include "bench/BenchSupport.h"
#include "sync/android/AndroidNotes.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/android/AndroidTasks.h"
#include "core/utils/XMLDocument.h"
#include "testing/ScriptedPeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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

constexpr int PerPart = 50;
int WrongRuns = 0;

class TBenchServer : public TAndroidServerExt {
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

std::vector<QByteArray> Parts(int Records) {
    std::vector<QByteArray> out;
    const int parts = Records / PerPart;
    for (int p = 0; p < parts; ++p) {
        QString body;
        if (p == 0) body += QStringLiteral("<count>%1</count>").arg(Records);
        body += QStringLiteral("<notes>");
        for (int i = p * PerPart; i < (p + 1) * PerPart; ++i) {
            // Every fifth note a child of the one before, so the level sort has chains to walk.
            const QString parent = i % 5 ? QStringLiteral("<parentId>%1</parentId>").arg(i) : QString();
            body += QStringLiteral("<note><id>%1</id><index>%2</index><title>Note %1</title><treeId>1</treeId>%3"
                                   "<updated>2024-05-10 12:00:%4</updated><sheet><id>%5</id><title>Sheet</title>"
                                   "<plainText>Line one of note %1\nline two</plainText><updated>2024-05-10 12:00:%4"
                                   "</updated></sheet></note>")
                        .arg(i + 1)
                        .arg(i % 50)
                        .arg(parent)
                        .arg(i % 60, 2, 10, QChar(u'0'))
                        .arg(1000000 + i);
        }
        body += QStringLiteral("</notes>");
        out.push_back(Message(14, p + 1 < parts ? 1 : 0, body));
    }
    return out;
}

// The to-dos both store sides send, made alike.
void FillToDo(TAnSTask& T, int I) {
    T.SetID(5000000 + I);
    T.SetTitle(QStringLiteral("To-do %1").arg(I));
    T.SetListID(1);
    T.SetNotes(QStringLiteral("Notes of to-do %1").arg(I));
    T.SetDueTime(TDateTime::Encode(2024, 5, 10 + I % 20, 0, 0, 0, 0));
    T.SetCompletion(quint8(I % 100));
    T.Store(true);
}

std::map<int, std::vector<QByteArray>> Data;

// The fake phone: a fetch (type 15, id 0) starts the answer, a continue
// (id 1) asks for the next part; store batches (type 24 or 10) get a
// status per operation.
std::unique_ptr<vexatest::ScriptedPeer> NewPhone(int Records) {
    auto phone = std::make_unique<vexatest::ScriptedPeer>("</command>");
    auto next = std::make_shared<size_t>(0);
    const std::vector<QByteArray>* parts = &Data[Records];
    phone->SetHandler([parts, next](const QByteArray& m) -> QList<QByteArray> {
        if (m.contains("<type>10</type>")) {
            QString body = QStringLiteral("<statuses>");
            for (qsizetype at = m.indexOf("<opNum>"); at >= 0; at = m.indexOf("<opNum>", at + 7)) {
                const qsizetype end = m.indexOf("</opNum>", at);
                body += QStringLiteral("<status><opNum>%1</opNum><code>0</code></status>")
                            .arg(QString::fromLatin1(m.mid(at + 7, end - at - 7)));
            }
            return {Message(10, 0, body + QStringLiteral("</statuses>"))};
        }
        if (!m.contains("<type>15</type>")) return {};
        if (m.contains("<id>0</id>")) *next = 0;
        if (*next >= parts->size()) return {};
        return {(*parts)[(*next)++]};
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

struct TLink {
    TBenchServer Server;
    std::unique_ptr<vexatest::ScriptedPeer> Phone;
    bool Open(int Records) {
        Server.SetIPListSource([] { return QStringList(); });
        Server.SetPort(0);
        Server.Start(QString());
        Phone = NewPhone(Records);
        if (!Phone->Connect(Server.Port())) return false;
        Phone->Send(Message(4, 3, QStringLiteral("<UUID>bench</UUID><ClientID>1</ClientID>")));
        return Spin([&] { return Server.ClientIdentified(); });
    }
    ~TLink() { Server.Stop(); }
};

void BenchReceive(benchmark::State& state, int Records) {
    TLink link;
    if (!link.Open(Records)) {
        state.SkipWithError("no connection");
        return;
    }
    std::atomic<int> received{0};
    link.Server.OnReceived[afNotes] = [&](TObject*) { ++received; };
    for (auto _ : state) {
        const int before = received;
        link.Server.GetNotes(QStringLiteral("none"), QStringLiteral("none"));
        if (!Spin([&] { return received > before; }) || link.Server.NotesCount() != Records ||
            link.Server.GetNote(0)->GetLevel() != 0 || link.Server.GetNote(Records - 1)->GetLevel() != 4)
            ++WrongRuns;
    }
}

// A plain receiver of the same exchange: frames naively and only walks.
void BenchReceiveRaw(benchmark::State& state, int Records) {
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost, 0);
    auto phone = NewPhone(Records);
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
            while (!r.atEnd())
                if (r.readNext() == QXmlStreamReader::StartElement) ++elements;
            ++messages;
            last = !text.contains(QStringLiteral("<id>1</id>"));
            if (!last) socket->write(Message(15, 1, QString()));
        }
    });
    for (auto _ : state) {
        messages = 0;
        last = false;
        socket->write(Message(15, 0, QString()));
        if (!Spin([&] { return last; }) || messages != Records / PerPart) ++WrongRuns;
    }
    benchmark::DoNotOptimize(elements);
}

void BenchStore(benchmark::State& state, int Records) {
    TLink link;
    if (!link.Open(Records)) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        link.Server.List(akTask).Clear();
        for (int i = 0; i < Records; ++i) FillToDo(*TAnSTask::Create(&link.Server), i);
        state.ResumeTiming();
        link.Server.BatchStoreTasks(true);
        bool ok = link.Server.Pending(afTasks).empty() && link.Server.TasksCount() == Records;
        for (qsizetype i = 0; ok && i < link.Server.TasksCount(); ++i)
            ok = link.Server.GetTask(i)->StoredOnClientSide() && !link.Server.GetTask(i)->Updated();
        if (!ok) ++WrongRuns;
    }
}

// A plain sender of batches of the same size and shape: walks each batch
// as it writes it, waits for the statuses and walks them.
void BenchStoreRaw(benchmark::State& state, int Records) {
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost, 0);
    auto phone = NewPhone(Records);
    if (!phone->Connect(listener.serverPort()) || !listener.waitForNewConnection(5000)) {
        state.SkipWithError("no connection");
        return;
    }
    std::unique_ptr<QTcpSocket> socket(listener.nextPendingConnection());
    // The elements the server writes, made once by records of a server of their own.
    std::vector<QByteArray> batches;
    TBenchServer maker;
    for (int b = 0, op = 1; b < Records / PerPart; ++b) {
        QString body = QStringLiteral("<tasks>");
        for (int i = 0; i < PerPart; ++i, ++op) {
            TAnSTask* t = TAnSTask::Create(&maker);
            FillToDo(*t, op - 1);
            body += t->BuildXML(AnSOpAdd, op)->SaveToXML();
        }
        batches.push_back(Message(10, 0, body + QStringLiteral("</tasks>")));
    }
    QByteArray buffer;
    int answered = 0;
    qint64 elements = 0;
    auto send = [&](const QByteArray& Batch) {
        QXmlStreamReader r(Batch);
        while (!r.atEnd())
            if (r.readNext() == QXmlStreamReader::StartElement) ++elements;
        socket->write(Batch);
    };
    QObject::connect(socket.get(), &QTcpSocket::readyRead, [&] {
        buffer += socket->readAll();
        for (;;) {
            const qsizetype at = buffer.indexOf("</command>");
            if (at < 0) break;
            const QString text = QString::fromUtf8(buffer.left(at + 10));
            buffer.remove(0, at + 10);
            QXmlStreamReader r(text);
            while (!r.atEnd())
                if (r.readNext() == QXmlStreamReader::StartElement) ++elements;
            if (size_t(++answered) < batches.size()) send(batches[size_t(answered)]);
        }
    });
    for (auto _ : state) {
        answered = 0;
        send(batches.front());
        if (!Spin([&] { return size_t(answered) == batches.size(); })) ++WrongRuns;
    }
    benchmark::DoNotOptimize(elements);
}

void Receive5k(benchmark::State& s) { BenchReceive(s, 5000); }
void ReceiveRaw5k(benchmark::State& s) { BenchReceiveRaw(s, 5000); }
void Receive50k(benchmark::State& s) { BenchReceive(s, 50000); }
void ReceiveRaw50k(benchmark::State& s) { BenchReceiveRaw(s, 50000); }
void Store5k(benchmark::State& s) { BenchStore(s, 5000); }
void StoreRaw5k(benchmark::State& s) { BenchStoreRaw(s, 5000); }

int Run(int& argc, char** argv) {
    for (int n : {5000, 50000}) Data[n] = Parts(n);
    qint64 bytes = 0;
    for (const QByteArray& p : Data[5000]) bytes += p.size();
    std::printf("5,000 records in %zu parts, %lld bytes\n", Data[5000].size(), bytes);
    RegisterFunctionPair("receive_5000", "server", "read_only", Receive5k, ReceiveRaw5k, 9, 1);
    RegisterFunctionPair("receive_50000", "server", "read_only", Receive50k, ReceiveRaw50k, 5, 1);
    RegisterFunctionPair("store_5000", "server", "send_only", Store5k, StoreRaw5k, 5, 1);
    TRecordingReporter* rep = nullptr;
    RunBenchmarks(argc, argv, rep);
    TVerdict v;
    v.Ratio(*rep, "receiving 5,000 records / walking them only", "receive_5000/server", "receive_5000/read_only", 0, 3.0,
            "3");
    v.Flat("time per record, 50,000 against 5,000", MedianOf(*rep, "receive_5000/server"), 5000,
           MedianOf(*rep, "receive_50000/server"), 50000, 1.1);
    v.Ratio(*rep, "storing 5,000 records / sending the batches only", "store_5000/server", "store_5000/send_only", 0,
            3.0, "3");
    v.WrongRuns(WrongRuns);
    return v.AllOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_android_ext", Run);
}
