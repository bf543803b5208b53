#pragma once
// Plain text as the rich text writer puts it into RTF, and back: "\", "{"
// and "}" escaped, characters 128 to 255 of Windows-1252 as \'hh, every
// other non-ASCII character as \uN followed by "?" as its fallback. Every
// RTF writer of the program uses this encoder, so texts written here and
// pages written on Windows compare equal after decoding.

#include <QByteArray>
#include <QString>

QByteArray RtfEncodeText(const QString& Text);
// The displayed text of an RTF run: the escapes above decoded, a \uN's
// fallback character skipped, other control words dropped.
QString RtfDecodeText(const QByteArray& Rtf);
