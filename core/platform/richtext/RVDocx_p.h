/*
 * Constants for markup in Office Open XML: the namespace URIs its parts declare, factors from
 * pixels to the units lengths are stored in, and the names of underline kinds, looked up by
 * number.
 */
#pragma once
// What the DOCX writer and reader share: namespaces, units and names.

#include <QString>

namespace rvdocx {

inline const QString W = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
inline const QString R = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
inline const QString WP = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing");
inline const QString A = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
inline const QString PIC = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture");
inline const QString PR = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
inline const QString CT = QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types");
inline const QString RelBase = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");

// The factors take 96 pixels to the inch: 1440 twips, 914400 EMU or 72 points an inch give 15,
// 9525 and 0.75 point, which is 6 eighths. A border 2 pixels wide is thus 12 eighths.
constexpr int TwipsPerPx = 15;
constexpr int EmuPerPx = 9525;
constexpr int EighthsPerPx = 6;   // border widths: eighths of a point

// Underline kinds in the order of TRVUnderlineType.
inline const char* const UnderlineNames[] = {"single", "thick", "double", "dotted", "dottedHeavy", "dash",
                                             "dashedHeavy", "dashLong", "dashLongHeavy", "dotDash",
                                             "dashDotHeavy", "dotDotDash", "dashDotDotHeavy"};

} // namespace rvdocx
