#pragma once
// Whether a plain text looks like Markdown: one forward scan over at most its
// first 16384 characters that stops at the first construct typical of
// Markdown (a heading, a list or quote marker, a rule, a table row, a link,
// a picture or emphasis). It drives the Markdown button and the paste path.

class QString;

bool LooksLikeMarkdown(const QString& Text);
