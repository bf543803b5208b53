#pragma once
// A QTextDocument that Qt filled from HTML or Markdown, normalised into our
// tree: fragments to text styles, blocks to paragraph styles, Qt's lists to
// list styles, anchors to links and checkpoints, rulers to lines, tables,
// pictures only from data URIs or the caller. Shared by the HTML and
// Markdown readers.

#include "core/platform/richtext/RVHtml.h"

#include <QHash>
#include <QTextDocument>

#include <vector>

class QUrl;

// Never loads a resource: outside documents must not reach files or hosts.
class TRVOfflineTextDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int Type, const QUrl& Name) override;
};

struct TRVQtImportOptions {
    bool Markdown = false;          // task markers back into text, header rows not bold
    // Start numbers of the list elements in source order (-1: none), as
    // Qt's reader drops them; Qt makes one list per element.
    std::vector<int> ListStarts;
    // Text style 0 of the result (null: the sheet's default).
    const TFontInfo* DefaultFont = nullptr;
    // data: URIs decode without asking LoadPicture.
    bool DataUris = true;
};

void RVImportQtDocument(const QTextDocument& Doc, TRVContent& Content, const TRVIOHooks& Hooks,
                        const TRVLoadPicture& LoadPicture, const TRVQtImportOptions& Options);

// Style numbers of a sheet being filled by a reader: equal styles found by
// a hash, so a document with many distinct runs stays linear. Standard
// styles count as equal when they look the same.
class TRVStyleIndex {
public:
    explicit TRVStyleIndex(TRVStyle& Style) : FStyle(Style) {}
    int Text(const TFontInfo& F);
    int Para(const TParaInfo& P);

private:
    TRVStyle& FStyle;
    QHash<QByteArray, int> FText, FPara;
    size_t FTextSeen = 0, FParaSeen = 0;
};

