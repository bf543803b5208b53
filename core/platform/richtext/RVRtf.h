#pragma once
// RTF for rich-text documents. The writer puts out plain RTF that other
// programs read (7-bit, pictures as \pngblip or \jpegblip with \bin, links
// as HYPERLINK fields, anchors as bookmarks) and keeps what RTF lacks in
// ignorable {\*\vexa…} groups, so our own pages come back exactly. The
// reader takes RTF from anywhere: bounded depth, nesting and memory, never
// a crash or an endless loop on damaged input.

#include "core/platform/richtext/RVContent.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Formats of the writers, as the item-save hook sees them.
enum TRVSaveFormat { rvsfText = 0, rvsfHTML, rvsfRTF, rvsfRVF, rvsfDocX, rvsfMarkdown, rvsfXML };

struct TRVIOHooks {
    // Before an item is written: it may change the item (a copy), or set
    // DoDefault to false and give Out, which is written instead.
    std::function<void(TRVItemData& Item, TRVSaveFormat Format, QString& Out, bool& DoDefault)> SaveItem;
    // The target a link is written with / was read with.
    std::function<void(const TRVItemData& Item, QString& Target)> WriteHyperlink;
    std::function<void(QString& Target)> ReadHyperlink;
    // A picture being read: may replace the bytes; false drops the picture.
    std::function<bool(QByteArray& Data)> ImportPicture;
};

QByteArray RVSaveRtf(const TRVContent& Content, const TRVIOHooks& Hooks = {});
// False (Content unchanged) for input that is not RTF at all; damaged RTF
// is read as far as it goes, made consistent.
bool RVLoadRtf(const QByteArray& Rtf, TRVContent& Content, const TRVIOHooks& Hooks = {});

// The field instruction text of a link target: 7-bit, read back by the
// note pages' link coder.
QByteArray RVRtfLinkTarget(const QString& Target);

// Limits of the reader.
constexpr int RVRtfMaxGroupDepth = 1000;
