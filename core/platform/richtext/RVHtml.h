#pragma once
// HTML and Markdown for rich-text documents. The writers are our own: HTML
// as well-formed XHTML in UTF-8 with inline styles, Markdown as CommonMark
// with GitHub's tables, strike-through and task lists. The readers take
// outside input (clipboard, mail, pasted text) through QTextDocument with
// resource loading off and normalise it into the style sheet; no picture is
// ever fetched, pictures come only from data URIs or the caller.

#include "core/platform/richtext/RVRtf.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Where a written picture goes: receives the encoded bytes (PNG or JPEG)
// and the item, returns the src to write (a file the caller saved, a "cid:"
// name, a data URI). Without one, pictures are written as data URIs.
using TRVSavePicture = std::function<QString(const QByteArray& Data, const TRVItemData& Item)>;
// The bytes of a src the document refers to; false when the caller has none.
// data: URIs are decoded without asking. Other sources are never fetched.
using TRVLoadPicture = std::function<bool(const QString& Src, QByteArray& Data)>;

struct TRVHtmlOptions {
    // The body carries text style 0 and spans only what differs from it.
    bool DefaultStyleAsStyle0 = false;
    QString Title;
};

QByteArray RVSaveHtml(const TRVContent& Content, const TRVIOHooks& Hooks = {}, const TRVSavePicture& SavePicture = {},
                      const TRVHtmlOptions& Options = {});
// How outside HTML is read.
struct TRVHtmlReadOptions {
    // Text style 0 of the result, the style of text the HTML gives no font,
    // size or colour of its own (null: the sheet's default).
    const TFontInfo* DefaultFont = nullptr;
    // A comment ("<!--…-->" whole) hands the HTML that stands in its place
    // (empty: nothing).
    std::function<QString(const QString& Comment)> OnComment;
    // Blanks, tabs and line breaks of the text are kept as written.
    bool KeepWhiteSpace = false;
    // data: URIs give their pictures; off, every picture comes from the
    // caller's LoadPicture (or none).
    bool DataUris = true;
};

// Always reads something: damaged HTML is read as far as Qt's parser goes.
// The clipboard's description header is skipped and only its fragment read
// (by the header's offsets when they are sound, else between the fragment
// comments). Before Qt's parser sees it, a pre-pass drops scripts, styles,
// frames, objects, templates and form controls with their content, cuts
// the nesting at RVHtmlMaxNesting elements and RVHtmlMaxTables tables (the
// text of deeper ones stays) and stays linear in its input; Qt loads no
// resource.
bool RVLoadHtml(const QString& Html, TRVContent& Content, const TRVIOHooks& Hooks = {},
                const TRVLoadPicture& LoadPicture = {}, const TRVHtmlReadOptions& Options = {});

// Limits of the HTML reader's pre-pass.
constexpr int RVHtmlMaxNesting = 200;
constexpr int RVHtmlMaxTables = 16;

QString RVSaveMarkdown(const TRVContent& Content, const TRVIOHooks& Hooks = {}, const TRVSavePicture& SavePicture = {});
// Task items come back as list paragraphs whose text begins "[ ] " or "[x] ".
bool RVLoadMarkdown(const QString& Markdown, TRVContent& Content, const TRVIOHooks& Hooks = {},
                    const TRVLoadPicture& LoadPicture = {});

// A picture's bytes as a data URI, and back; false when Src is none.
QString RVPictureDataUri(const QByteArray& Data);
bool RVDecodeDataUri(const QString& Src, QByteArray& Data);
