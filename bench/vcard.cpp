// The vCard card model: reading and writing 10,000 cards of 20 properties,
// one card in ten with a 20 KB inline photo (SetvCard, then GetvCard, which
// regenerates every modelled property and folds the lines), against
// splitting the same texts into lines and joining them again; the same at a
// quarter of the size for linearity.

#include "bench/BenchSupport.h"
#include "exchange/import/vcard/VCardContact.h"

#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

using namespace vexabench;

namespace {

constexpr int LargeItems = 10000;
constexpr int SmallItems = LargeItems / 4;

QString MakeCard(int i) {
    QStringList l{QStringLiteral("BEGIN:VCARD"), QStringLiteral("VERSION:3.0"), QStringLiteral("PRODID:-//Server//EN"),
                  QStringLiteral("UID:card-%1").arg(i), QStringLiteral("N:Doe %1;John;Paul Maria;Dr.;Jr.").arg(i),
                  QStringLiteral("FN:John Doe %1").arg(i), QStringLiteral("ORG:Acme\\, Inc.;Sales;East"),
                  QStringLiteral("TITLE:Head of sales"), QStringLiteral("BDAY;VALUE=DATE:1980-05-17"),
                  QStringLiteral("NOTE:A note\\, with a comma\\nand a second line of card %1").arg(i),
                  QStringLiteral("TEL;TYPE=WORK;TYPE=VOICE:+49 30 %1").arg(i), QStringLiteral("TEL;TYPE=CELL:+49 170 %1").arg(i),
                  QStringLiteral("item1.TEL:+49 40 %1").arg(i), QStringLiteral("item1.X-ABLABEL:Desk"),
                  QStringLiteral("EMAIL;TYPE=INTERNET,pref:john%1@example.org").arg(i),
                  QStringLiteral("ADR;TYPE=WORK:;;Main St %1;Berlin;;10115;Germany").arg(i),
                  QStringLiteral("URL;TYPE=WORK:https://example.org/%1").arg(i),
                  QStringLiteral("IMPP;X-SERVICE-TYPE=skype:skype:john%1").arg(i), QStringLiteral("CATEGORIES:Work\\,VIP"),
                  QStringLiteral("X-SERVER-A:%1").arg(i)};
    if (i % 10 == 0) {
        const QString data = QString::fromLatin1(QByteArray(20 * 1024, char('A' + i % 26)).toBase64());
        QString photo = QStringLiteral("PHOTO;ENCODING=b;TYPE=JPEG:") + data.left(46);
        for (qsizetype p = 46; p < data.size(); p += 74) photo += QStringLiteral("\r\n ") + data.mid(p, 74);
        l << photo;
    }
    l << QStringLiteral("END:VCARD");
    return l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

struct TData {
    std::vector<QString> Small;
    std::vector<QString> Large;
    TData() {
        for (int i = 0; i < LargeItems; ++i)
            Large.push_back(MakeCard(i));
        Small.assign(Large.begin(), Large.begin() + SmallItems);
    }
};

TData& Data() {
    static auto* data = new TData; // lives until the program ends, as the benchmarks do
    return *data;
}

void ReadAndWrite(benchmark::State& state, const std::vector<QString>* texts) {
    TCDContactList book;
    book.SetBaseURL(QStringLiteral("http://127.0.0.1:1/addressbooks/anna/a/"));
    for (auto _ : state) {
        qsizetype size = 0;
        for (const QString& t : *texts) {
            TCDContact c(&book);
            c.SetvCard(t);
            size += c.GetvCard().size();
        }
        benchmark::DoNotOptimize(size);
    }
}

void SplitAndJoin(benchmark::State& state, const std::vector<QString>* texts) {
    for (auto _ : state) {
        qsizetype size = 0;
        for (const QString& t : *texts) {
            const QStringList lines = t.split(QStringLiteral("\r\n"));
            size += lines.join(QStringLiteral("\r\n")).size();
        }
        benchmark::DoNotOptimize(size);
    }
}

void Register() {
    for (const bool large : {false, true}) {
        const std::vector<QString>* texts = large ? &Data().Large : &Data().Small;
        RegisterPair(
            large ? "items/10000" : "items/2500", "read_write", "split_join",
            [=](const std::string& name, bool subject) {
                return benchmark::RegisterBenchmark(name.c_str(), subject ? ReadAndWrite : SplitAndJoin,
                                                    texts)
                    ->UseRealTime()
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
            },
            7);
    }
}

void CheckRatios(TVerdict& v, const TRecordingReporter& rep) {
    v.Ratio(rep, "10,000 cards: SetvCard and GetvCard/split and join lines", "items/10000/read_write",
            "items/10000/split_join", 0, 5, "5");
    v.Scaling(rep, "read and write 2,500 -> 10,000 cards", "items/10000/read_write", "items/2500/read_write",
              "items/10000/split_join", "items/2500/split_join");
}

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_vcard", [](int& count, char** args) {
        std::printf("vcard: %d and %d cards\n", SmallItems, LargeItems);
        Register();
        TRecordingReporter* reporter = nullptr;
        RunBenchmarks(count, args, reporter);
        TVerdict v;
        CheckRatios(v, *reporter);
        return v.AllOk ? 0 : 1;
    });
}
