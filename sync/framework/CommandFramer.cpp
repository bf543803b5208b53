/*
 * Cuts a byte stream into messages at a fixed closing tag, and brings line breaks to one form.
 * Feed queues each finished message and keeps the unfinished rest for the next call, while
 * TakeMessage empties the queue from the front. Going over the cap drops everything, queued
 * messages included.
 */
#include "sync/framework/CommandFramer.h"

#include <algorithm>

TCommandFramer::TCommandFramer(qsizetype Cap) : FCap(Cap) {}

const QByteArray& TCommandFramer::Terminator() {
    static const QByteArray terminator("</command>");
    return terminator;
}

bool TCommandFramer::Feed(const QByteArray& Bytes) {
    const QByteArray& term = Terminator();
    FBuffer.append(Bytes);
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = FBuffer.indexOf(term, std::max(start, FSearchFrom));
        if (at < 0) break;
        const qsizetype end = at + term.size();
        // The cap counts the terminator and applies to finished messages too.
        if (end - start > FCap) {
            Clear();
            return false;
        }
        FMessages.push_back(FBuffer.mid(start, end - start));
        start = end;
        FSearchFrom = end;
    }
    if (start > 0) FBuffer.remove(0, start);
    if (FBuffer.size() > FCap) {
        Clear();
        return false;
    }
    // The terminator has 10 bytes, so the last 9 are searched again: with 100 bytes pending the
    // next search starts at 91 and finds a tag split between two reads.
    FSearchFrom = std::max<qsizetype>(0, FBuffer.size() - (term.size() - 1));
    return true;
}

QByteArray TCommandFramer::TakeMessage() {
    if (FMessages.empty()) return {};
    QByteArray message = std::move(FMessages.front());
    FMessages.pop_front();
    return message;
}

void TCommandFramer::Clear() {
    FBuffer.clear();
    FSearchFrom = 0;
    FMessages.clear();
}

QString NormalizeLineBreaks(const QString& Text) {
    if (!Text.contains(u'\n') && !Text.contains(u'\r')) return Text;
    QString out;
    out.reserve(Text.size() + 8);
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c == u'\r') {
            out += QStringLiteral("\r\n");
            // Skips the LF of a CR LF pair, which would otherwise give a second break.
            if (i + 1 < Text.size() && Text.at(i + 1) == u'\n') ++i;
        } else if (c == u'\n') {
            out += QStringLiteral("\r\n");
        } else {
            out += c;
        }
    }
    return out;
}
