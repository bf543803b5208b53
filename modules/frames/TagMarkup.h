#pragma once
// The rich-text field's stored form, caption markup, and the conversions
// around it: the writer (a field's document as markup, through a small
// XHTML writer, the reduction of that XHTML and the canonical form), the
// reader (markup into a field's editor through the HTML import), foreign
// HTML as markup, check-box characters and hotspots, and link removal.
// Everything runs on the user-interface thread.

#include <QColor>
#include <QString>

class QTextDocument;
class TLinkWatch;
class TRichViewEdit;
struct TRVContent;
struct TRVIOHooks;

// The field's settings the writer and the reader follow.
struct TTagMarkupOptions {
    // Coloured text is written without colour tags.
    bool DisableFontColor = false;
    // The writer gives plain text (no tags at all).
    bool TextMode = false;
    // False for a single-line field: stored line breaks read as blanks.
    bool WordWrap = true;
    // The link colour of the active style (besides blue and red, the colours
    // links are written without).
    QColor LinkColor;
    // Links to missing files are marked through this watch (network paths);
    // local files are looked at directly. Null: a watch shared by every
    // reader.
    TLinkWatch* LinkWatch = nullptr;
};

// The writer: the editor's document as canonical markup. The caller keeps
// the result and answers with it while the editor reports no change; the
// word in front of the caret is the caller's (URL detection).
QString TagTextFromEditor(const TRichViewEdit& Editor, const TTagMarkupOptions& Options = {});
// The same over a document tree (its style 0 is the base style); hooks as
// the editor's (links, items).
QString TagTextFromContent(const TRVContent& Content, const TRVIOHooks& Hooks, const TTagMarkupOptions& Options = {});

// The reader: the editor emptied and filled with the markup (any text, never
// an exception); afterwards the caret is at the start, the undo history is
// empty and the editor is unchanged.
void TagTextToEditor(TRichViewEdit& Editor, const QString& Markup, const TTagMarkupOptions& Options = {});

// XHTML (as the field's writer makes it, or any well-formed XML) reduced
// to canonical markup; DropColours leaves out font and background colours.
// Input that is no well-formed XML gives its visible text, escaped.
QString HTMLToTagText(const QString& HTML, bool DropColours);
// Any HTML (mail bodies, clipboard, synchronised notes) as markup: read by
// the engine's HTML reader (nothing run, fetched or read from files), then
// written by the field's writer with table cells followed by a blank.
QString HTMLToTagTextMSHTML(const QString& HTML, bool DropColours = false);
// Text wrapped in the colour tags of CSS declarations ("color",
// "background-color"); foreign colour forms are read as colours or dropped.
QString StyleToColorTags(const QString& Text, const QString& Declarations);

// Check boxes of the editor as their characters ("☑ ", "☐ ") and back.
// KeepSelection keeps the selected text selected (and the undo history);
// without it the undo history is cleared.
void CheckBoxHotspotsToChars(TRichViewEdit& Editor);
void CheckBoxCharsToHotspots(TRichViewEdit& Editor, bool KeepSelection);

// Markup without the links to Target (compared without case): their text
// stays. False (Markup untouched) when there is no such link.
bool ReplaceLinkText(QString& Markup, const QString& Target);
