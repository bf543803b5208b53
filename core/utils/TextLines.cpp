#include "core/utils/TextLines.h"

#include <algorithm>

QStringList SplitTextLines(const QString& Text) {
    QStringList lines;
    const qsizetype n = Text.size();
    lines.reserve(n / 32 + 1);
    // The next CR and the next LF, each found by a fast search and looked
    // for again only once passed.
    qsizetype cr = -1, lf = -1;
    qsizetype start = 0;
    while (start < n) {
        if (cr != n && cr < start) cr = Text.indexOf(u'\r', start);
        if (cr < 0) cr = n;
        if (lf != n && lf < start) lf = Text.indexOf(u'\n', start);
        if (lf < 0) lf = n;
        const qsizetype i = std::min(cr, lf);
        if (i == n) break;
        lines << Text.mid(start, i - start);
        start = i + 1;
        if (i == cr && lf == i + 1) start = i + 2;
    }
    if (start < n) lines << Text.mid(start);
    return lines;
}
