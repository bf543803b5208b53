#pragma once
// DOCX (WordprocessingML, transitional) for rich-text documents. The writer
// puts out a small package: document, styles (text style 0 as the default,
// style templates as named styles), numbering, relationships, media and
// minimal properties, in a fixed entry order with fixed times, so saving
// the same document twice gives the same bytes. The reader takes files from
// anywhere: entries are size-checked before they are read (zip bombs),
// relationships never reach outside the archive, nesting is bounded and
// damaged XML keeps what was read.

#include "core/platform/richtext/RVRtf.h"

#include <QByteArray>

QByteArray RVSaveDocx(const TRVContent& Content, const TRVIOHooks& Hooks = {});
// False (Content unchanged, a log line) for data that is no ZIP or has no
// word/document.xml, or whose entries are too large.
bool RVLoadDocx(const QByteArray& Docx, TRVContent& Content, const TRVIOHooks& Hooks = {});

// Limits of the reader: one entry and all entries read, uncompressed.
constexpr qint64 RVDocxMaxEntry = qint64(256) << 20;
constexpr qint64 RVDocxMaxTotal = qint64(1) << 30;
