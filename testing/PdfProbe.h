#pragma once
// A reader of the PDF files Qt writes, for tests: the page count, each
// page's MediaBox, the text runs of each page with their positions, and the
// filled rectangles and stroked lines with their colours. Positions are in
// points from the page's top-left corner. A file that is not a well-formed
// PDF (header, cross-reference offsets, trailer) is rejected with a message.

#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <QString>

#include <vector>

namespace vexatest {

class TPdfProbe {
public:
    struct TTextRun {
        QString Text;
        double X = 0, Y = 0; // baseline start, points from the top-left
        double Size = 0;     // font size in points
    };
    struct TFilledRect {
        QRectF Rect; // points from the top-left
        QColor Color;
    };
    struct TLine {
        QPointF A, B;
        QColor Color;
    };
    struct TPage {
        QRectF MediaBox;
        std::vector<TTextRun> Texts;
        std::vector<TFilledRect> Rects;
        std::vector<TLine> Lines;
        // Every run's text joined by blanks, in drawing order.
        QString AllText() const;
        // The runs whose text contains Part.
        std::vector<TTextRun> Find(const QString& Part) const;
    };

    // False with Error set when the file cannot be read or is malformed.
    bool Load(const QString& FileName);
    bool LoadData(const QByteArray& Data);
    const QString& Error() const { return FError; }
    int PageCount() const { return int(FPages.size()); }
    const TPage& Page(int Index) const { return FPages.at(size_t(Index)); }

private:
    QString FError;
    std::vector<TPage> FPages;
};

} // namespace vexatest
