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
    // The target a link is written with, asked for every text of a link
    // style, tagged or not. Id counts the link texts of one save from 0.
    // An empty Target writes no link; Extras go after the target where the
    // format has room for them (RTF field switches).
    std::function<void(int Id, const TRVItemData& Item, TRVSaveFormat Format, QString& Target, QString& Extras)>
        WriteHyperlink;
    // The target a link was read with.
    std::function<void(QString& Target)> ReadHyperlink;
    // A picture being read: may replace the bytes; false drops the picture.
    std::function<bool(QByteArray& Data)> ImportPicture;
    // A picture a read document refers to by a location that is not a data
    // URI (a file, an address, "cid:…"), with the size the document asks
    // for (0: none): false when the reader has no bytes for it.
    std::function<bool(const QString& Location, int Width, int Height, QByteArray& Data)> ImportPictureFrom;
};

// The target (and extras) a writer puts out for a text of a link style;
// false when no link is written. LinkNo counts the link texts of one save.
bool RVHyperlinkTarget(const TRVIOHooks& Hooks, int& LinkNo, const TRVItemData& Item, TRVSaveFormat Format,
                       QString& Target, QString& Extras);

QByteArray RVSaveRtf(const TRVContent& Content, const TRVIOHooks& Hooks = {});
// False (Content unchanged) for input that is not RTF at all; damaged RTF
// is read as far as it goes, made consistent.
bool RVLoadRtf(const QByteArray& Rtf, TRVContent& Content, const TRVIOHooks& Hooks = {});

// The field instruction text of a link target: 7-bit, read back by the
// note pages' link coder.
QByteArray RVRtfLinkTarget(const QString& Target);

// Limits of the reader.
constexpr int RVRtfMaxGroupDepth = 1000;
