#pragma once
// The reader's and the transfer codings' way into GMime. Only MimeGMime.cpp
// includes the GMime and GLib headers; everything here speaks Qt types.

#include <QByteArray>
#include <vector>

struct TMimePart;

// Appends the parts of Buffer (LF line ends, ending with LF, starting with a
// header line) to Parts in document order; containers deeper than MaxDepth
// are kept as one part.
void GMimeReadParts(const QByteArray& Buffer, int MaxDepth, std::vector<TMimePart>& Parts);

enum class TGMimeCoding { Base64, QuotedPrintable };
QByteArray GMimeEncode(TGMimeCoding Coding, const QByteArray& Data);
QByteArray GMimeDecode(TGMimeCoding Coding, const QByteArray& Data);
