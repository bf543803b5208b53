#pragma once
// The loop of our fuzz drivers for builds without libFuzzer: the seeds
// first, then inputs mutated from them with a fixed random seed for at most
// the given seconds (--seconds N, default 5) or --runs N inputs. The input
// under test is written to the file VEXA_FUZZ_LAST names, when set, for
// finding a slow or crashing one.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

namespace vexafuzz {

// One to four edits: a byte changed, inserted or removed, a token of the
// format inserted, or a run of the input repeated. The first byte (which
// the targets read as the path to take) stays.
inline QByteArray Mutate(QByteArray In, std::mt19937& Rng, const std::vector<const char*>& Tokens) {
    const int Steps = 1 + int(Rng() % 4);
    for (int s = 0; s < Steps; ++s) {
        const qsizetype N = In.size();
        const qsizetype At = N > 1 ? 1 + qsizetype(Rng() % quint32(N - 1)) : 1;
        switch (Rng() % 5) {
        case 0: if (N > 1) In[At] = char(Rng()); break;
        case 1: In.insert(At, char(Rng())); break;
        case 2: if (N > 2) In.remove(At, qsizetype(Rng() % quint32(std::min<qsizetype>(16, N - At)))); break;
        case 3: In.insert(At, Tokens[Rng() % Tokens.size()]); break;
        case 4: if (N > 8) In.insert(At, In.mid(1 + qsizetype(Rng() % quint32(N - 8)), 8)); break;
        }
    }
    return In;
}

// Runs the batch; Tweak (optional) changes each mutated input once more.
inline int RunDriver(int argc, char** argv, const char* Name, const std::vector<QByteArray>& Seeds,
                     const std::vector<const char*>& Tokens,
                     const std::function<void(QByteArray&, std::mt19937&)>& Tweak = {}) {
    double Seconds = 5;
    long Runs = -1;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0) Seconds = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--runs") == 0) Runs = std::atol(argv[i + 1]);
    }
    const QString LastFile = qEnvironmentVariable("VEXA_FUZZ_LAST");
    for (const QByteArray& S : Seeds) LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(S.constData()), size_t(S.size()));
    std::mt19937 Rng(20261216);
    QElapsedTimer T;
    T.start();
    long Done = 0;
    while ((Runs < 0 || Done < Runs) && T.elapsed() < qint64(Seconds * 1000)) {
        QByteArray In = Mutate(Seeds[size_t(Rng() % Seeds.size())], Rng, Tokens);
        if (Tweak) Tweak(In, Rng);
        if (!LastFile.isEmpty()) {
            QFile F(LastFile);
            if (F.open(QIODevice::WriteOnly)) F.write(In);
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(In.constData()), size_t(In.size()));
        ++Done;
    }
    std::printf("%s fuzz: %zu seeds, %ld mutated inputs\n", Name, Seeds.size(), Done);
    return 0;
}

} // namespace vexafuzz
