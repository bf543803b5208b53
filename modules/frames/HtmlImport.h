#pragma once
// HTML into rich text: the field's reader, paste and canned responses, the
// note window's body import, the reports' RTF and the mass mail's plain
// text all go through the engine's one HTML reader into a scratch document
// of their own, which is tidied and then inserted or written. Nothing in
// the HTML runs, is fetched or is read from a file; pictures come only
// through the target editor's import-picture event. User-interface thread
// only; imports run one at a time.

#include <QString>

#include <functional>

class QIODevice;
class TRichViewEdit;
struct TRVContent;

// The comment hook of the editor imports: "<!--Tab-->" is a tab where the
// comment stood.
class TTabConverter {
public:
    // The HTML that stands in place of a comment (the comment whole).
    static QString HTMLOnComment(const QString& Comment);
};

// Imports the HTML and inserts it at the editor's caret as one undo step
// (the clipboard fragment only, when the HTML marks one). Defaults are the
// editor's base text style (style 0): font name and size, and with
// UseDefaultColor its colour. False when nothing was inserted.
bool InsertHTMLIntoEditor(TRichViewEdit& Editor, const QString& HTML, bool UseDefaultColor);
// The HTML as RTF (the report's font and size when given: empty name, size
// 0 keep the HTML's), recoloured for "<!--done-->" and "<!--overdue-->"
// texts; false (the device untouched) when the import failed.
bool HTMLToRTF(const QString& HTML, QIODevice& Output, const QString& FontName = QString(), int FontSize = 0);
QByteArray HTMLToRTF(const QString& HTML, const QString& FontName = QString(), int FontSize = 0);
// The HTML's plain text: CR LF lines, horizontal lines 80 characters wide.
QString HTMLToPlainText(const QString& HTML);
// The clipboard's HTML at the editor's caret (both paste paths of the note
// editor read through the one HTML reader); false when there was none.
bool PasteHTMLFromClipboard(TRichViewEdit& Editor);
bool PasteHTMLViaImporter(TRichViewEdit& Editor);

// The shared post-import step on a document tree (into table cells): every
// list paragraph holds at least an empty text item, empty text items are
// dropped elsewhere and neighbouring text items of one style and tag are
// joined.
void TidyImportedDocument(TRVContent& Content);

// What the imports share: the HTML read into a scratch tree with the
// editor's defaults and hooks (pictures only through its import-picture
// event), tidied. KeepWhiteSpace keeps blanks and tabs as written (the
// field's own markup). False when the HTML gave no lines.
struct THtmlImportOptions {
    bool UseDefaultColor = false;
    bool KeepWhiteSpace = false;
    bool EditorImport = true;       // comments as tabs
};
bool HtmlImportToContent(TRichViewEdit& Editor, const QString& HTML, const THtmlImportOptions& Options,
                         TRVContent& Content);
// A scratch tree inserted at the caret as one undo step.
void HtmlImportInsert(TRichViewEdit& Editor, TRVContent Content);
