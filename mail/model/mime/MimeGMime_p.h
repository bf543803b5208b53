#pragma once
// The reader's and the transfer codings' way into GMime. Only MimeGMime.cpp
// includes the GMime and GLib headers; everything here speaks Qt types.

#include <QByteArray>
#include <QByteArrayList>
#include <vector>

struct TMimePart;

// Appends the parts of Lines to Parts in document order; containers deeper
// than MaxDepth are kept as one part. The parts share the line objects of
// Lines wherever a range of whole lines is theirs.
void GMimeReadParts(const QByteArrayList& Lines, int MaxDepth, std::vector<TMimePart>& Parts);

enum class TGMimeCoding { Base64, QuotedPrintable };
QByteArray GMimeEncode(TGMimeCoding Coding, const QByteArray& Data);
QByteArray GMimeDecode(TGMimeCoding Coding, const QByteArray& Data);
