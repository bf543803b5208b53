#pragma once
// A text as its lines, for the readers of line-based formats (iCalendar
// documents, XML text kept as lines).

#include <QString>
#include <QStringList>

// The lines of Text: CR LF, LF and a lone CR each end one; a line end at
// the very end adds no empty line after it.
QStringList SplitTextLines(const QString& Text);
