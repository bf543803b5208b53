#pragma once
// Plain text of a rich-text document: a line per paragraph joined by CR LF,
// the paragraphs of table cells one per line, tabs kept, line breaks as
// CR LF, pictures, checkpoints and lines left out.

#include <QString>

struct TRVContent;

QString RVSaveText(const TRVContent& Content);
// Each line (CR LF, LF or CR) becomes a paragraph of style 0 with one text
// item of style StyleNo; control characters other than tab are dropped.
void RVLoadText(const QString& Text, TRVContent& Content, int StyleNo = 0, int ParaNo = 0);
