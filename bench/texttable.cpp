// Cost of the delimited text table: loading a 50,000-record table and
// finding the records of 1,000 keys with FindRecord, against splitting the
// same text into a QStringList and finding the same lines by their first
// field. Limit: 1.5x. Selecting a record splits only its own line, so
// walking 1,000 records costs no more than splitting those lines.

#include "bench/BenchSupport.h"
#include "core/utils/TextDB.h"

#include <QBuffer>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace vexabench;

namespace {

constexpr int TableRecords = 50000;
constexpr int TableKeys = 1000;

QByteArray TableBytes;
QStringList TableKeysList;
int WrongRuns = 0;

void BuildTable() {
    QString text = QStringLiteral("ID,TITLE,CATEGORY,MODIFIED\r\n");
    for (int i = 0; i < TableRecords; ++i) {
        // Every hundredth title is quoted, with a comma and a doubled quote in it.
        const QString title =
            i % 100 == 0 ? QStringLiteral("\"Note, \"\"%1\"\"\"").arg(i) : QStringLiteral("Note %1").arg(i);
        text += QStringLiteral("{%1-4e2a-9b7c},%2,Category %3,2026-12-%4\r\n")
                    .arg(i, 8, 10, QLatin1Char('0'))
                    .arg(title)
                    .arg(i % 37)
                    .arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
    }
    TableBytes = text.toUtf8();
    for (int k = 0; k < TableKeys; ++k)
        TableKeysList.append(
            QStringLiteral("{%1-4e2a-9b7c}").arg(qint64(k) * 49 % TableRecords, 8, 10, QLatin1Char('0')));
}

void BenchTextDB(benchmark::State& state) {
    for (auto _ : state) {
        TTextDB db;
        QBuffer buffer(&TableBytes);
        buffer.open(QIODevice::ReadOnly);
        db.LoadFromStream(buffer);
        qint64 sum = 0;
        for (const QString& key : TableKeysList) {
            const int record = db.FindRecord(0, key);
            sum += record;
            db.SetRecordNumber(record);
            sum += db.Fields(3)->AsString().size();
        }
        if (db.RecordCount() != TableRecords || sum <= 0) ++WrongRuns;
        benchmark::DoNotOptimize(sum);
    }
}

void BenchSplit(benchmark::State& state) {
    for (auto _ : state) {
        const QStringList lines = QString::fromUtf8(TableBytes).split(QStringLiteral("\r\n"));
        qint64 sum = 0;
        for (const QString& key : TableKeysList) {
            const QString prefix = key + u',';
            for (qsizetype i = 1; i < lines.size(); ++i)
                if (lines[i].startsWith(prefix)) {
                    sum += i - 1;
                    sum += lines[i].split(u',').last().size();
                    break;
                }
        }
        if (sum <= 0) ++WrongRuns;
        benchmark::DoNotOptimize(sum);
    }
}

int Run(int& argc, char** argv) {
    BuildTable();
    std::printf("table of %d records, %lld bytes, %d keys\n", TableRecords, qint64(TableBytes.size()),
                TableKeys);
    RegisterFunctionPair("table_50000", "textdb_find", "stringlist_split", BenchTextDB, BenchSplit, 5, 1);
    TRecordingReporter* rep = nullptr;
    RunBenchmarks(argc, argv, rep);
    TVerdict v;
    v.Ratio(*rep, "load and find in TTextDB / QStringList split", "table_50000/textdb_find",
            "table_50000/stringlist_split", 0, 1.5, "1.5");
    v.WrongRuns(WrongRuns);
    return v.AllOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_texttable", Run);
}
