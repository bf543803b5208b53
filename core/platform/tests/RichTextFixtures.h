/*
 * Small builders that return items and blocks by value, for tests to nest in one another. Para
 * wraps the items that Text and Picture make, and Table calls Para for each cell. What a builder
 * does not set keeps the model's default, so a caller changes the returned value before pushing
 * it.
 */
#pragma once
// Documents built in code for the rich-text tests and the fuzz seeds.

#include "core/platform/richtext/RVContent.h"

#include <QBuffer>
#include <QImage>
#include <QString>

#include <utility>
#include <vector>

namespace rvfix {

inline TRVItemData Text(const QString& S, int Style = 0, const QString& Tag = QString()) {
    TRVItemData It;
    It.Text = S;
    It.StyleNo = Style;
    It.Tag = Tag;
    return It;
}

inline TRVBlockData Para(std::vector<TRVItemData> Items, int ParaNo = 0) {
    TRVBlockData B;
    B.Para.ParaNo = ParaNo;
    B.Para.Items = std::move(Items);
    return B;
}

inline QByteArray Png(int W, int H, QRgb Color) {
    QImage Img(W, H, QImage::Format_ARGB32);
    Img.fill(Color);
    QByteArray B;
    QBuffer Buf(&B);
    Buf.open(QIODevice::WriteOnly);
    Img.save(&Buf, "PNG");
    return B;
}

// W and H are stored as given and need not match the pixels in Data.
inline TRVItemData Picture(const QByteArray& Data, int W, int H) {
    TRVItemData It;
    It.Kind = rvikPicture;
    It.Picture.Data = Data;
    It.Picture.Width = W;
    It.Picture.Height = H;
    return It;
}

// A table of Rows x Cols cells, each holding one paragraph "rRcC".
inline TRVBlockData Table(int Rows, int Cols) {
    TRVBlockData B;
    B.IsTable = true;
    B.Table = std::make_shared<TRVTableData>();
    B.Table->Rows = Rows;
    B.Table->Cols = Cols;
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Cols; ++c) {
            TRVCellData C;
            C.Row = r;
            C.Col = c;
            C.Body.push_back(Para({Text(QStringLiteral("r%1c%2").arg(r).arg(c))}));
            // Row by row, so cell r, c sits at index r * Cols + c.
            B.Table->Cells.push_back(std::move(C));
        }
    return B;
}

} // namespace rvfix
