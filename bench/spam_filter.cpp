// The spam filter's score against a plain lookup in the same run:
// TSpamFilter.TestMessage of a message of 400 distinct words (three in four
// of them known) over a word table of 50,000 words, against the plain way
// of scoring the same tokens: the message tokenised by the same tokenizer,
// each token looked up by binary search in a sorted vector of (word,
// counts), the probabilities, the 15 farthest from 0.5 and their product.
// At most 2: the filter's locks, its table of word objects and its keys
// may cost no more than the plain lookup again.

#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/schema/Schema.h"
#include "core/settings/SettingsCatalogue.h"
#include "mail/model/Message.h"
#include "mail/transfer/SpamFilter.h"

#include <QString>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

constexpr int SpamBenchWords = 50000;
constexpr int SpamBenchMessageWords = 400;

struct TPlainWord {
    QString Word;
    qint32 OK = 0;
    qint32 Spam = 0;
};

struct TSpamSet {
    std::unique_ptr<TBenchDatabase> File;
    TDB DB;
    std::unique_ptr<TSpamFilter> Filter;
    std::unique_ptr<TMessageList> Messages;
    TMessage* Probe = nullptr;
    std::vector<TPlainWord> Plain;
    qint32 OKMessages = 0;
    qint32 SpamMessages = 0;
    // The first score: every later one must be the same.
    float Expected = 0;
    int BadRuns = 0;
};

TSpamSet* Set = nullptr;

QString WordOf(int i) {
    return QStringLiteral("word%1x").arg(i * 7919 % 1000003, 7, 10, QLatin1Char('0'));
}

float PlainProbability(const TPlainWord& w, qint32 okMessages, qint32 spamMessages) {
    if (w.Spam <= 0) return 0.1f;
    if (w.OK <= 0) return 0.9f;
    if (w.Spam < 10 && w.OK < 10) return 0.5f;
    const float s = float(double(w.Spam) / spamMessages);
    const float o = float(double(w.OK) / okMessages);
    return float(double(s) / (double(o) + double(s)));
}

// The plain side: a sorted vector, binary search, the 15 strongest words.
float PlainScore(TSpamSet& s) {
    const std::vector<QString> tokens = SpamFilterTokens(*s.Probe);
    std::vector<float> found;
    found.reserve(tokens.size());
    for (const QString& t : tokens) {
        auto it = std::lower_bound(s.Plain.begin(), s.Plain.end(), t,
                                   [](const TPlainWord& w, const QString& key) { return w.Word < key; });
        if (it != s.Plain.end() && it->Word == t) found.push_back(PlainProbability(*it, s.OKMessages, s.SpamMessages));
    }
    const size_t keep = std::min<size_t>(15, found.size());
    auto distance = [](float p) { return std::fabs(0.5 - double(p)); };
    std::nth_element(found.begin(), found.begin() + ptrdiff_t(found.size() - keep), found.end(),
                     [&](float a, float b) { return distance(a) < distance(b); });
    float P = 1, Q = 1;
    for (size_t i = found.size() - keep; i < found.size(); ++i) {
        P = float(double(P) * found[i]);
        Q = float(double(Q) * (1.0 - found[i]));
    }
    return float(double(P) / (double(P) + double(Q)));
}

TSpamSet& SpamSet() {
    if (Set) return *Set;
    Set = new TSpamSet;
    TSpamSet& s = *Set;
    s.File = std::make_unique<TBenchDatabase>(64 * 1024 * 1024);
    s.DB.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    s.DB.Open(s.File->Path());
    RunCreationScripts(s.DB);
    s.Filter = std::make_unique<TSpamFilter>(s.DB);
    s.Messages = std::make_unique<TMessageList>(s.DB);
    // One message of each class gives both message counts.
    for (bool spam : {false, true}) {
        TMessage* m = s.Messages->AddNew();
        m->SetSourceText(QStringLiteral("Message-ID: <train%1@bench>\r\n\r\nseedword\r\n").arg(spam).toUtf8());
        s.Filter->AddMessage(*m, nullptr, spam);
    }
    // The word table: counts as trained mail leaves them, some below 10.
    std::mt19937 random(42);
    for (int i = 0; i < SpamBenchWords; ++i) {
        TSFWord* w = s.Filter->Words().FindWord(WordOf(i), true);
        const int ok = int(random() % 40), spam = int(random() % 40);
        for (int k = 0; k < ok; ++k) w->IncCount(false);
        for (int k = 0; k < spam; ++k) w->IncCount(true);
    }
    {
        std::lock_guard lock(s.Filter->Words().Lock());
        for (const auto& w : s.Filter->Words().Items()) s.Plain.push_back({w->Word(), w->OKCount(), w->SpamCount()});
    }
    s.OKMessages = s.Filter->OKMessageCount();
    s.SpamMessages = s.Filter->SpamMessageCount();
    // The probe: three in four of its words are in the table.
    QString body;
    for (int i = 0; i < SpamBenchMessageWords; ++i)
        body += (i % 4 == 3 ? QStringLiteral("unknown%1z").arg(i) : WordOf(i * 113 % SpamBenchWords)) + u' ';
    s.Probe = s.Messages->AddNew();
    s.Probe->SetSourceText(("Message-ID: <probe@bench>\r\nSubject: probe\r\nFrom: someone@example.test\r\n\r\n" +
                            body + "\r\n")
                               .toUtf8());
    s.Expected = s.Filter->TestMessage(*s.Probe);
    return s;
}

void BenchTestMessage(benchmark::State& state) {
    TSpamSet& s = SpamSet();
    for (auto _ : state) {
        const float p = s.Filter->TestMessage(*s.Probe);
        benchmark::DoNotOptimize(p);
        if (p != s.Expected || !(p >= 0 && p <= 1)) {
            ++s.BadRuns;
            state.SkipWithError("the score changed between runs");
            break;
        }
    }
}

void BenchPlainLookup(benchmark::State& state) {
    TSpamSet& s = SpamSet();
    for (auto _ : state) {
        const float p = PlainScore(s);
        benchmark::DoNotOptimize(p);
    }
}

} // namespace

int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "bench_spam_filter", [](int& count, char** args) {
        // The log's lines are not what is measured.
        Settings::Sync::FullLogs.Set(false);
        vexabench::RegisterFunctionPair("spam_test_50000", "testmessage", "plain_sorted_vector", BenchTestMessage,
                                        BenchPlainLookup, 9, 200, benchmark::kMicrosecond);
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(count, args, reporter);
        TVerdict v;
        v.Ratio(*reporter, "TestMessage over 50,000 words / plain sorted-vector lookup of the same tokens",
                "spam_test_50000/testmessage", "spam_test_50000/plain_sorted_vector", 0, 2.0, "2");
        v.WrongRuns(Set ? Set->BadRuns : 0);
        return v.AllOk ? 0 : 1;
    });
}
