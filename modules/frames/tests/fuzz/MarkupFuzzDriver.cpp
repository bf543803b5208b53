// Our driver of the field conversions' fuzz target, for builds without
// libFuzzer: runs the seeds, then a mutation batch from a fixed random seed
// for at most the given seconds (--seconds N, default 5) or --runs N inputs.
#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

namespace {
QByteArray MarkupFuzzWith(char Path, const QByteArray& Body) { return QByteArray(1, Path) + Body; }

std::vector<QByteArray> MarkupFuzzSeeds() {
    QByteArray Deep;
    for (int i = 0; i < 3000; ++i) Deep += "<b>";
    return {
        MarkupFuzzWith(0, "<b>bold <i>both</i></b> <font color=\"#ff0000\">red</font> <fb color=\"#ffff00\">m</fb>\r\n"
                          "<ul><li>one</li><li>two</li></ul>\r\n\xE2\x98\x90 open\r\n\xE2\x98\x91 <s>done</s>\r\n"
                          "<a href=\"http://h/a%20b\">link</a> &lt;p&gt; & %26 &09;\ttab"),
        MarkupFuzzWith(0, "<i>crossing <b>tags</i> here</b> <font color=\"nonsense\">x</font> <q> \r \n " + Deep),
        MarkupFuzzWith(1, "<?xml version=\"1.0\"?><html><body><p>a<br />b</p><ul><li>x</li></ul>"
                          "<font style=\"color:rgb(1,2,3);background-color:#00FF00;\"><b>c</b></font><a href=\"u\">l</a></body></html>"),
        MarkupFuzzWith(2, "<html><head><style>p{color:red}</style><script>x()</script></head><body>"
                          "<p style=\"Color: orange\">o</p><table><tr><td>a</td><td>b</td></tr></table><hr>"
                          "<span style=\"color:rgba(1,2,3,0.5)\">s</span><strike>k</strike><img src=\"http://127.0.0.1:9/a.png\">"
                          "<!--Tab--><!--done--></body></html>"),
        MarkupFuzzWith(2, "Version:0.9\r\nStartFragment:000000070\r\nEndFragment:000000090\r\n<html><body>"
                          "<!--StartFragment--><b>x</b><!--EndFragment--></body></html>"),
        MarkupFuzzWith(3, "<!--done--><p>done <font color=\"red\">r</font></p><ol><li>i</li></ol><hr><!--dontstrike-->"),
    };
}

const char* const MarkupFuzzTokens[] = {"<b>", "</b>", "<i>", "</i>", "<u>", "<s>", "</s>", "<ul>", "<ol>", "<li>",
                                        "</li>", "</ul>", "<br>", "<br />", "<p>", "</p>", "<div>", "<table><tr><td>",
                                        "</td>", "<font color=\"", "<fb color=\"#123456\">", "</fb>", "<a href=\"",
                                        "\">", "</a>", "&lt;", "&gt;", "&amp;", "&nbsp;", "&09;", "%26", "%20", "%25",
                                        "%u0041", "\xE2\x98\x90 ", "\xE2\x98\x91 ", "\r\n", "\t", "<!--", "-->",
                                        "style=\"color:rgb(", "<script>", "<span style=\"", "\"\"", "<"};

QByteArray MarkupFuzzMutate(QByteArray In, std::mt19937& Rng) {
    const int Steps = 1 + int(Rng() % 4);
    for (int s = 0; s < Steps; ++s) {
        const qsizetype N = In.size();
        const qsizetype At = N > 1 ? 1 + qsizetype(Rng() % quint32(N - 1)) : 1;
        switch (Rng() % 5) {
        case 0: if (N > 1) In[At] = char(Rng()); break;
        case 1: In.insert(At, char(Rng())); break;
        case 2: if (N > 2) In.remove(At, qsizetype(Rng() % quint32(std::min<qsizetype>(16, N - At)))); break;
        case 3: In.insert(At, MarkupFuzzTokens[Rng() % (sizeof(MarkupFuzzTokens) / sizeof(*MarkupFuzzTokens))]); break;
        case 4: if (N > 8) In.insert(At, In.mid(1 + qsizetype(Rng() % quint32(N - 8)), 8)); break;
        }
    }
    return In;
}
} // namespace

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    double Seconds = 5;
    long Runs = -1;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0) Seconds = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--runs") == 0) Runs = std::atol(argv[i + 1]);
    }
    const QString LastFile = qEnvironmentVariable("VEXA_FUZZ_LAST");
    const std::vector<QByteArray> Seeds = MarkupFuzzSeeds();
    for (const QByteArray& S : Seeds) LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(S.constData()), size_t(S.size()));
    std::mt19937 Rng(20261216);
    QElapsedTimer T;
    T.start();
    long Done = 0;
    while ((Runs < 0 || Done < Runs) && T.elapsed() < qint64(Seconds * 1000)) {
        QByteArray In = MarkupFuzzMutate(Seeds[size_t(Rng() % Seeds.size())], Rng);
        // The path byte is mutated too, now and then.
        if (Rng() % 8 == 0) In[0] = char(Rng());
        if (!LastFile.isEmpty()) {
            QFile F(LastFile);
            if (F.open(QIODevice::WriteOnly)) F.write(In);
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(In.constData()), size_t(In.size()));
        ++Done;
    }
    std::printf("markup fuzz: %zu seeds, %ld mutated inputs\n", Seeds.size(), Done);
    return 0;
}
