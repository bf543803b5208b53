#pragma once
// The one set of rules for what counts as a web or e-mail address in text
// and which link target it gets; fields meant to hold addresses pass
// InclSimple, which needs no scheme. Any thread.

#include <QString>

// Scheme or "www."/"ftp." prefix, or a ".com" ending; with InclSimple any
// text of letters, digits and the characters addresses use. Blanks only are
// no address.
bool IsURL(const QString& Text, bool InclSimple);
// The link target of an address ("mailto:" for e-mail, "https://" for an
// address without scheme); empty when the text is none.
QString NormalizeURL(const QString& Text, bool InclSimple);
// Every address word wrapped in <a href="target">word</a>; nothing else of
// the text is changed or escaped.
QString URLsToHTMLLinks(const QString& Text, bool InclSimple);

// Characters that always end or enclose an address: quotes, apostrophes,
// angle brackets, typographic quotes; with WithComma also the comma.
bool IsURLDelimiter(QChar C, bool WithComma);
// The brackets that end an address only where the rule asks: ( { ) ].
bool IsURLBracket(QChar C);
