#pragma once
// Punycode (RFC 3492) for the SMTP envelope: an address whose labels hold
// non-ASCII characters in its ASCII-compatible form. The input units are
// UTF-16 code units as they are (a character beyond the BMP is encoded as
// its two surrogates); nothing is normalised or case-folded.

#include <QByteArray>
#include <QString>
#include <cstddef>

enum TPunycodeStatus : int { punycode_success = 0, punycode_big_output = 2, punycode_overflow = 3 };

// Encodes Length units of Input. With Output null only counts: OutputLength
// receives the length the output needs, without a limit. Otherwise
// OutputLength is the room in Output on entry and the length written on
// return. CaseFlags, when given, ask for upper case (non-zero) per unit.
int PunycodeEncode(const char16_t* Input, size_t Length, size_t& OutputLength, char* Output,
                   const unsigned char* CaseFlags = nullptr);

// Every label (the runs between "." and "@", the local part included) that
// holds a character above 127 becomes "xn--" and its Punycode; the others
// and the separators stay as they are.
QByteArray PunycodeAddress(const QString& Address);
