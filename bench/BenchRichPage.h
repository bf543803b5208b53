#pragma once
// The rich-text benchmarks' page: paragraphs of mixed formatting with links
// every 80 paragraphs, a picture every 2,000 and a 3 x 3 table every 800
// (each up to its count), and anchors spread evenly.

#include "core/platform/richtext/RVContent.h"

#include <QString>

struct TBenchRichPage {
    int Paragraphs = 40000;
    int Anchors = 0;
    int Links = 500;
    int Pictures = 20;
    int Tables = 50;
    // "%1" is the paragraph's number.
    QString LinkTarget = QStringLiteral("vexa://db/notes/%1");
};

TRVContent BenchRichPage(const TBenchRichPage& Page);
