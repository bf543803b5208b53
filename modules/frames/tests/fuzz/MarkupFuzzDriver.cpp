// Our driver of the field conversions' fuzz target, for builds without
// libFuzzer: runs the seeds, then a mutation batch from a fixed random seed
// for at most the given seconds (--seconds N, default 5) or --runs N inputs.
#include "testing/FuzzDriverLoop.h"

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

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
        // Lines behind a list that are empty or blank, and quotes in link targets.
        MarkupFuzzWith(0, "<li>o\n "),
        MarkupFuzzWith(0, "<ul><li>o</li></ul>\r\n\r\n <ol><li>p</li></ol>\r\n \r\n<a href=\"\"\"\">q</a>\r\n"),
    };
}

const std::vector<const char*> MarkupFuzzTokens = {"<b>", "</b>", "<i>", "</i>", "<u>", "<s>", "</s>", "<ul>", "<ol>", "<li>",
                                        "</li>", "</ul>", "<br>", "<br />", "<p>", "</p>", "<div>", "<table><tr><td>",
                                        "</td>", "<font color=\"", "<fb color=\"#123456\">", "</fb>", "<a href=\"",
                                        "\">", "</a>", "&lt;", "&gt;", "&amp;", "&nbsp;", "&09;", "%26", "%20", "%25",
                                        "%u0041", "\xE2\x98\x90 ", "\xE2\x98\x91 ", "\r\n", "\t", "<!--", "-->",
                                        "style=\"color:rgb(", "<script>", "<span style=\"", "\"\"", "<"};
} // namespace

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    // The path byte is mutated too, now and then.
    return vexafuzz::RunDriver(argc, argv, "markup", MarkupFuzzSeeds(), MarkupFuzzTokens,
                               [](QByteArray& In, std::mt19937& Rng) {
                                   if (Rng() % 8 == 0) In[0] = char(Rng());
                               });
}
