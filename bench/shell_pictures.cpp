// Sender pictures while the message list scrolls. Checked: DrawMailIcon of
// 1,000 addresses at 32 x 32, every picture already cached, at most 1.5
// times drawing the same cached pictures with QPainter::drawImage; the
// cached pass reads no photo. The addresses belong to 500 contacts, two
// each, since the cache keeps the pictures of at most 500.

#include "bench/BenchSupport.h"
#include "ui/shell/SenderPictures.h"

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using vexabench::TRecordingReporter;
using vexabench::TVerdict;

constexpr int PicturesCount = 1000;

struct TPicturesFixture {
    std::unique_ptr<TSenderPictures> Pictures;
    QStringList Addresses;
    QHash<QString, qint64> Contacts;
    std::vector<QImage> Drawn; // the same pictures, for the baseline, one per contact
    QImage Canvas{800, 600, QImage::Format_ARGB32_Premultiplied};
    int Loads = 0;
    QImage Photo;

    TPicturesFixture() {
        QImage photo(120, 90, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        Pictures = std::make_unique<TSenderPictures>(nullptr);
        for (int i = 0; i < PicturesCount; ++i) {
            const QString address = QStringLiteral("person%1@example.invalid").arg(i);
            Addresses << address;
            // Two addresses per contact: the cache holds 500 contacts' pictures.
            Contacts.insert(address, i / 2 + 1);
        }
        Photo = photo;
        Pictures->Lookup = [this](const QString& Address, TSenderPictures::TContactPhoto& Photo) {
            const auto it = Contacts.constFind(Address);
            if (it == Contacts.constEnd()) return false;
            Photo.ID = *it;
            Photo.HasPhoto = true;
            Photo.Load = [this] {
                ++Loads;
                return this->Photo;
            };
            return true;
        };
        QPainter painter(&Canvas);
        for (const QString& address : Addresses)
            Pictures->DrawMailIcon(painter, QRect(0, 0, 32, 32), address, QString());
        // One picture per contact, as the cache holds them: the baseline
        // reads as much image memory as the cached pass.
        for (int i = 0; i < PicturesCount / 2; ++i)
            Drawn.push_back(ContactAvaImage(photo, QRect(), QSize(32, 32)));
        Loads = 0;
    }
};

TPicturesFixture& PicturesFixture() {
    static TPicturesFixture fixture;
    return fixture;
}

void PicturesDrawMailIcon(benchmark::State& State) {
    TPicturesFixture& f = PicturesFixture();
    QPainter painter(&f.Canvas);
    for (auto _ : State) {
        for (int i = 0; i < PicturesCount; ++i)
            f.Pictures->DrawMailIcon(painter, QRect((i % 20) * 36, (i / 20 % 15) * 36, 32, 32), f.Addresses[i],
                                     QString());
    }
    if (f.Loads != 0) State.SkipWithError("the cached pass read a photo");
}

void PicturesDrawImage(benchmark::State& State) {
    TPicturesFixture& f = PicturesFixture();
    QPainter painter(&f.Canvas);
    for (auto _ : State) {
        for (int i = 0; i < PicturesCount; ++i)
            painter.drawImage(QPoint((i % 20) * 36, (i / 20 % 15) * 36), f.Drawn[size_t(i / 2)]);
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    PicturesFixture();
    // A pass takes about a millisecond and its speed follows the neighbours'
    // load on the machine: many short rounds, alternating, so that both
    // sides see the same mix of quiet and busy moments.
    vexabench::RegisterFunctionPair("pictures_1000", "DrawMailIcon", "drawImage", &PicturesDrawMailIcon,
                                    &PicturesDrawImage, 41, 40);
    TRecordingReporter* reporter = nullptr;
    vexabench::RunBenchmarks(argc, argv, reporter);
    TVerdict v;
    v.Ratio(*reporter, "DrawMailIcon cached/drawImage (1,000 at 32 x 32)", "pictures_1000/DrawMailIcon",
            "pictures_1000/drawImage", 0, 1.5, "1.5");
    vexabench::Leave(v.AllOk ? 0 : 1);
}
