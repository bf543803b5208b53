// The vCard card model: reading and writing 10,000 cards of 20 properties,
// one card in ten with a 20 KB inline photo (SetvCard, then GetvCard, which
// regenerates every modelled property and folds the lines), against
// splitting the same texts into lines and joining them again; the same at a
// quarter of the size for linearity.

#include "bench/BenchTextModel.h"
#include "core/formats/VCardContact.h"

#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

using namespace vexabench;

namespace {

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

} // namespace

int main(int argc, char** argv) {
    RunTextModelBench(argc, argv, {"bench_vcard", "cards", "SetvCard and GetvCard", MakeCard, ReadAndWrite, 5, "5"});
}
