/*
 * Builds a synthetic rich-text page whose content follows from the requested counts alone, so
 * equal requests give equal pages. One loop appends a paragraph per index and places anchors,
 * links, pictures and tables by the index's remainder, so a short page may hold fewer of them than
 * requested.
 */
#include "bench/BenchRichPage.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

TRVContent BenchRichPage(const TBenchRichPage& Page) {
    const int Paragraphs = Page.Paragraphs;
    const int Anchors = Page.Anchors;
    TRVContent C;
    for (int s = 0; s < 3; ++s) {
        TFontInfo F;
        F.Style = quint8(1 << s);
        F.Color = QColor(40 * s, 0, 0);
        C.Style.TextStyles.push_back(F);
    }
    // Encoded once before the loop, so every picture carries the same PNG bytes.
    QImage Img(16, 16, QImage::Format_ARGB32);
    Img.fill(Qt::darkCyan);
    QByteArray Png;
    QBuffer B(&Png);
    B.open(QIODevice::WriteOnly);
    Img.save(&B, "PNG");
    for (int i = 0; i < Paragraphs; ++i) {
        TRVBlockData P;
        auto Add = [&P](const QString& T, int Style, const QString& Tag = QString()) {
            TRVItemData It;
            It.Text = T;
            It.StyleNo = Style;
            It.Tag = Tag;
            P.Para.Items.push_back(It);
        };
        // The integer step can yield extra anchors: 10 paragraphs with 3 asked for give step 3 and
        // anchors at 0, 3, 6 and 9.
        if (Anchors > 0 && i % (Paragraphs / Anchors) == 0) {
            TRVItemData Cp;
            Cp.Kind = rvikCheckpoint;
            Cp.Name = QStringLiteral("anchor%1").arg(i);
            P.Para.Items.push_back(Cp);
        }
        Add(QStringLiteral("Paragraph %1 of the page with some words, ").arg(i), 0);
        Add(QStringLiteral("bold part"), 2 + i % 3);
        Add(QStringLiteral(" and the rest of the line in plain text."), 0);
        // With Links at 3, paragraphs 0, 80 and 160 get one.
        if (i % 80 == 0 && i / 80 < Page.Links) Add(QStringLiteral("a link"), 1, Page.LinkTarget.arg(i));
        if (i % 2000 == 0 && i / 2000 < Page.Pictures) {
            TRVItemData Pic;
            Pic.Kind = rvikPicture;
            Pic.Picture.Data = Png;
            Pic.Picture.Width = Pic.Picture.Height = 16;
            P.Para.Items.push_back(Pic);
        }
        C.Body.push_back(P);
        // Tables follow paragraphs 400, 1200, 2000 and so on; with Tables at 2, index 2000 gives 2
        // and is refused.
        if (i % 800 == 400 && i / 800 < Page.Tables) {
            TRVBlockData T;
            T.IsTable = true;
            // Allocated anew for each block, so no two tables share cells.
            T.Table = std::make_shared<TRVTableData>();
            T.Table->Rows = T.Table->Cols = 3;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) {
                    TRVCellData Cell;
                    Cell.Row = r;
                    Cell.Col = c;
                    TRVBlockData CP;
                    TRVItemData It;
                    It.Text = QStringLiteral("cell %1").arg(r * 3 + c);
                    CP.Para.Items.push_back(It);
                    Cell.Body.push_back(CP);
                    T.Table->Cells.push_back(Cell);
                }
            C.Body.push_back(T);
        }
    }
    RVNormalizeContent(C);
    return C;
}
