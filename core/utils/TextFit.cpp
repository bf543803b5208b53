#include "core/utils/TextFit.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <functional>

namespace {

bool TextFitIsWrapSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The longest prefix length of Text for which Fits holds (Fits(0) is taken
// to hold); never ends between the halves of a surrogate pair.
qsizetype TextFitLongestPrefix(const QString& Text, const std::function<bool(qsizetype)>& Fits) {
    qsizetype low = 0;
    qsizetype high = Text.size();
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (Fits(mid))
            low = mid;
        else
            high = mid - 1;
    }
    if (low > 0 && low < Text.size() && Text[low - 1].isHighSurrogate()) --low;
    return low;
}

} // namespace

QString FitTextToWidth(const QFontMetrics& Metrics, const QString& Text, const QRect& Rect, bool MultiLine) {
    if (Text.isEmpty() || Rect.width() <= 0) return {};
    const int width = Rect.width();
    const QString ellipsis = QStringLiteral("...");
    const int ellipsisWidth = Metrics.horizontalAdvance(ellipsis);
    const int lineHeight = Metrics.height();
    // The rectangle's bottom edge as the exclusive coordinate.
    const int bottom = Rect.top() + Rect.height();
    int used = 0;
    QString rest = Text;
    QString result;
    for (;;) {
        if (Metrics.horizontalAdvance(rest) <= width) return result + rest;
        if (!MultiLine || Rect.top() + 2 * (used + lineHeight) > bottom) {
            const qsizetype n = TextFitLongestPrefix(
                rest, [&](qsizetype len) { return Metrics.horizontalAdvance(rest.left(len)) + ellipsisWidth <= width; });
            return result + rest.left(n) + ellipsis;
        }
        qsizetype n =
            TextFitLongestPrefix(rest, [&](qsizetype len) { return Metrics.horizontalAdvance(rest.left(len)) <= width; });
        // Break after the last blank inside the part that fits; a word wider
        // than the rectangle gets no line of its own.
        qsizetype cut = n;
        while (cut > 0 && !TextFitIsWrapSpace(rest[cut - 1]))
            --cut;
        qsizetype lineEnd = cut;
        while (lineEnd > 0 && TextFitIsWrapSpace(rest[lineEnd - 1]))
            --lineEnd;
        if (lineEnd > 0) result += rest.left(lineEnd) + QStringLiteral("\r\n");
        while (cut < rest.size() && TextFitIsWrapSpace(rest[cut]))
            ++cut;
        rest = rest.mid(cut);
        used += lineHeight + 4;
    }
}

QString FitTextToWidth(QPainter& Canvas, const QString& Text, const QRect& Rect, bool MultiLine) {
    return FitTextToWidth(Canvas.fontMetrics(), Text, Rect, MultiLine);
}
