#pragma once
// Conversions between HTML and plain text for previews, search indexes and
// descriptions shown in HTML views. CleanHTMLForView reads the HTML with
// Qt's rich-text engine (a QGuiApplication must exist; user-interface
// thread); the others are plain text replacements (any thread).

#include <QString>

// Whether a text is taken to be HTML: it holds a closing tag of a few
// common elements, "<div>", "<br>" or one of the common entities.
bool LooksLikeHTML(const QString& Text);
// The visible plain text of an HTML document (styles, scripts and hidden
// elements left out, no file or network read), lines ending in CR LF. With
// CompatMode every "<br>" becomes a blank; CollapseBlankLines leaves no
// empty line.
QString CleanHTMLForView(const QString& HTML, bool CompatMode, bool CollapseBlankLines);
// Plain text with its angle brackets escaped and its addresses as links;
// "&" and line breaks stay as they are.
QString PlainTextToHTML(const QString& Text);
// HTML for a plain text: "&", "<", ">" escaped, line breaks as "<br>",
// addresses as links.
QString NormalizeHTMLViaMSHTML(const QString& Text);
// The HTML without style and script elements and without elements hidden
// by "display: none" (a tolerant scan: unclosed elements run to the end).
QString RemoveHiddenHTMLElements(const QString& HTML);
