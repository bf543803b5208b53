#pragma once
// The text of one item in quick print: the markup of its block (title,
// time, field lines, tags, notes) before it becomes rich text.

#include <QString>

class TView;
class TVexaItem;

QString QuickPrintItemMarkup(TView& View, TVexaItem& Item);
// The marker of a priority number; empty for none.
QString QuickPrintPriorityMarker(int Priority);
