#pragma once
// The log scrubber: one forward scan over the UTF-8 bytes of a text that
// replaces secret values with "***" (authorisation and cookie headers, secret
// query and form parameters, secret JSON keys, URL passwords, <checktext>
// elements) while names, schemes and user names stay readable. No shared
// state: it runs on any thread; the caller keeps the carried tail.

#include <QByteArray>
#include <QString>

// The most bytes a carried tail keeps: the end of a construct longer than
// this is all that a following text is joined with.
inline constexpr qsizetype ScanTailLimit = 16384;

// Scrubs `text`, joined to `tail`, the unfinished construct the previous text
// of the same writer ended in (empty for none). Returns `text` itself, shared,
// when nothing in it is masked. `newTail` is empty unless `text` ends inside a
// construct; then it holds the bytes from that construct's start (at most the
// last ScanTailLimit) for the writer's next call. `newTail` may be `tail`.
QByteArray ScanText(const QByteArray& tail, const QByteArray& text, QByteArray& newTail);

// What one writer carries from a text to its next: the unfinished construct
// the last text ended in, and, where that construct is a value being masked,
// how far its recogniser got, so that the next text resumes it instead of
// scanning the carried bytes again. Gives byte for byte what ScanText with
// the carried tail gives; a call costs what its own text costs.
class TScanCarry {
public:
    bool IsEmpty() const { return FLength == 0; }
    // The tail ScanText would carry.
    QByteArray Tail() const;
    void Clear();

private:
    friend struct TScanCarryAccess;
    QByteArray FBytes;      // holds at least the tail's bytes, at its end
    qsizetype FLength = 0;  // bytes of the open construct so far
    quint8 FKind = 0;       // the value being masked, or none (scan the tail again)
    quint8 FState = 0;      // where the recogniser is inside it
    quint8 FWordLength = 0; // a header's first word so far (folded), to tell a scheme
    char FWord[10]{};
};

// Scrubs `text` as the continuation of what `carry` holds, and updates it.
QByteArray ScanText(TScanCarry& carry, const QByteArray& text);

// The quick test before a scan: whether any word occurs that every secret the
// scan masks comes with (ASCII case folded).
bool MayHoldSecret(const QString& text);
bool MayHoldSecret(const QByteArray& utf8);

// A whole text scrubbed, with no tail; the same string back when nothing is
// masked.
QString ScrubLogText(const QString& text);
