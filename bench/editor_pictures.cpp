// Pictures of a pasted document that name attachment rows. Checked, in the
// same run: importing an HTML page of 20 "cid:" pictures in a database of
// 10,000 attachments at most 3 times importing the same page with the same
// pictures as files: the attachment list is read once per paste without
// its data, and only the 20 matches' data is loaded.
//
// The benchmarks register themselves with the editor program; the last one
// prints the ratio and fails when it is over its limit.

#include "bench/BenchDatabase.h"
#include "bench/BenchProgramDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/items/ItemModelServices.h"
#include "core/items/MemoryStream.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/platform/richtext/RVHtml.h"
#include "core/utils/ItemID.h"
#include "modules/editor/RichEditFrame.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int PicturesBenchCount = 20;
constexpr int PicturesBenchRows = 10000;

QByteArray PicturesBenchPng(int Seed) {
    // A photo-like picture: smooth colours with a little noise.
    QImage Img(640, 480, QImage::Format_RGB32);
    quint32 Noise = quint32(Seed) * 2654435761u + 1;
    for (int y = 0; y < Img.height(); ++y) {
        auto* Row = reinterpret_cast<QRgb*>(Img.scanLine(y));
        for (int x = 0; x < Img.width(); ++x) {
            Noise = Noise * 1664525u + 1013904223u;
            Row[x] = qRgb((x + Seed * 7) & 255, (y * 3 + Seed) & 255, ((x ^ y) + int(Noise >> 28)) & 255);
        }
    }
    QByteArray Data;
    QBuffer B(&Data);
    B.open(QIODevice::WriteOnly);
    Img.save(&B, "PNG");
    return Data;
}

QString PicturesBenchHtml(const QStringList& Sources) {
    QString Html = QStringLiteral("<html><body><p>Pictures:</p>");
    for (const QString& S : Sources) Html += QStringLiteral("<p><img src=\"%1\"> caption</p>").arg(S.toHtmlEscaped());
    return Html + QStringLiteral("</body></html>");
}

// The database with 10,000 attachments, 20 of them the pictures; the same
// pictures as files; a frame on a note of the database.
struct TPicturesBench {
    vexabench::TBenchDatabase File{256 * 1024 * 1024};
    TDatabase Main;
    QTemporaryDir Dir;
    std::unique_ptr<TNoteList> Notes;
    std::unique_ptr<TRichEditFrame> Frame;
    QString CidHtml, FileHtml;
    TPicturesBench() {
        InstallItemModelServices();
        vexabench::CreateProgramDatabase(Main, File.Path());
        const qint32 Tree = qint32(NewItemID(itNoteTree));
        Main.ExecWriteSQL(1,
                          QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, "
                                         "WRITEACCESS, NAME) values (%1, 1, -1, -1, 'Work')")
                              .arg(Tree),
                          false);
        SetMainDatabase(&Main);
        Notes = std::make_unique<TNoteList>(Main);
        Notes->SetDefaultidTree(Tree);
        TNote* Note = Notes->AddNew();
        Note->SetTitle(QStringLiteral("Mail pictures"));
        Note->Tabs().AddNew()->SetText(QStringLiteral("page"));
        Notes->Store(false);
        QStringList Cids, Files;
        TAttachmentList Rows(Main, Note->idItem());
        const QByteArray Filler(200, 'x');
        for (int i = 0; i < PicturesBenchRows; ++i) {
            TAttachment* A = Rows.AddNew();
            A->idParent = Note->idItem();
            const bool Picture = i % (PicturesBenchRows / PicturesBenchCount) == 7;
            const int No = int(Cids.size());
            A->CID = Picture ? QStringLiteral("cid:picture%1@bench").arg(No) : QStringLiteral("cid:part%1@bench").arg(i);
            A->SetFileName(QStringLiteral("file%1.bin").arg(i));
            if (Picture) {
                const QByteArray Png = PicturesBenchPng(No);
                A->LoadDataFromStream(TMemoryStream(Png));
                Cids << A->CID;
                const QString Path = Dir.filePath(QStringLiteral("picture%1.png").arg(No));
                QFile F(Path);
                F.open(QIODevice::WriteOnly);
                F.write(Png);
                Files << Path;
            } else {
                A->LoadDataFromStream(TMemoryStream(Filler));
            }
        }
        Rows.Store(false);
        std::printf("%d attachments, %lld pictures of %lld bytes each\n", PicturesBenchRows, qint64(Cids.size()),
                    qint64(PicturesBenchPng(0).size()));
        CidHtml = PicturesBenchHtml(Cids);
        FileHtml = PicturesBenchHtml(Files);
        Frame = std::make_unique<TRichEditFrame>();
        Frame->resize(900, 700);
        Frame->show();
        Frame->Load(Note);
    }
};

TPicturesBench& PicturesBench() {
    static TPicturesBench* B = new TPicturesBench;
    return *B;
}

std::vector<double> PicturesBenchCidTimes, PicturesBenchFileTimes;

// One paste's import: the document read with the editor's hooks, every
// picture through the frame's import, the cache cleared after it.
void PicturesBenchImport(benchmark::State& S, bool Cid) {
    TPicturesBench& B = PicturesBench();
    const QString& Html = Cid ? B.CidHtml : B.FileHtml;
    for (auto _ : S) {
        const auto T0 = std::chrono::steady_clock::now();
        TRVContent C;
        RVLoadHtml(Html, C, B.Frame->RichViewEdit->Hooks);
        B.Frame->ClearCache();
        const auto T1 = std::chrono::steady_clock::now();
        const double Secs = std::chrono::duration<double>(T1 - T0).count();
        S.SetIterationTime(Secs);
        (Cid ? PicturesBenchCidTimes : PicturesBenchFileTimes).push_back(Secs);
        int Pictures = 0;
        for (const TRVBlockData& Bl : C.Body)
            for (const TRVItemData& I : Bl.Para.Items)
                if (I.Kind == rvikPicture && I.Picture.Data.size() > 10000) ++Pictures;
        if (Pictures != PicturesBenchCount) S.SkipWithError("not every picture was imported");
    }
}

void PicturesBenchCid(benchmark::State& S) { PicturesBenchImport(S, true); }
void PicturesBenchFiles(benchmark::State& S) { PicturesBenchImport(S, false); }

void PicturesBenchVerdict(benchmark::State& S) {
    for (auto _ : S) {
    }
    const double Ratio = vexabench::Median(PicturesBenchCidTimes) / std::max(1e-9, vexabench::Median(PicturesBenchFileTimes));
    const bool Ok = !PicturesBenchCidTimes.empty() && !PicturesBenchFileTimes.empty() && Ratio <= 3.0;
    std::printf("ratio 20 cid pictures in 10,000 attachments/files = %.2f (limit 3) %s\n", Ratio,
                Ok ? "ok" : "OVER LIMIT");
    S.counters["ratio"] = Ratio;
    if (!Ok) S.SkipWithError("cid pictures over 3 times the files");
}

// Registered with the program's other benchmarks; the verdict runs after the pair.
const bool PicturesBenchRegistered = [] {
    // The embedded engine's lock folder of this run, before the client loads.
    vexabench::UseOwnEngineLockFolder();
    vexabench::RegisterPair("cid_pictures_20", "cid_of_10000_attachments", "files",
                            [](const std::string& name, bool subject) {
                                return benchmark::RegisterBenchmark(name.c_str(),
                                                                    subject ? PicturesBenchCid : PicturesBenchFiles)
                                    ->UseManualTime()
                                    ->Iterations(3)
                                    ->Unit(benchmark::kMillisecond);
                            },
                            5);
    benchmark::RegisterBenchmark("cid_pictures_20/verdict", PicturesBenchVerdict)->Iterations(1);
    return true;
}();

} // namespace
