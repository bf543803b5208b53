#pragma once
// The caption mini-markup of a link to an item: an "a" element whose target
// is the item's link and whose text is the item's title, as events, to-dos
// and notes made from another item carry it back to their source.

#include <QString>

// The link quoted as the markup parser reads it (a quote doubled, a ">" as "%3E") and the
// text escaped (angle brackets as "&lt;" and "&gt;"), so that neither can
// end the element or start a tag of its own.
QString ItemLinkMarkup(const QString& Link, const QString& Text);
