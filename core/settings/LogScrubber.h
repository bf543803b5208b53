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

// The quick test before a scan: whether any word occurs that every secret the
// scan masks comes with (ASCII case folded).
bool MayHoldSecret(const QString& text);
bool MayHoldSecret(const QByteArray& utf8);

// A whole text scrubbed, with no tail; the same string back when nothing is
// masked.
QString ScrubLogText(const QString& text);
