#pragma once
// An HTML text cut into the runs of text a translator gets: tags, comments,
// scripts and styles stay untouched, references are decoded, white space
// collapses outside preformatted regions; translations are put back
// between the untouched markup.

#include <QString>
#include <QStringList>
#include <vector>

// One run of text of an HTML document.
struct TTextPiece {
    int Start = 0; // position of the run's first character, counted from 1
    int Len = 0;   // the run's length in the HTML text
    QString Lead;  // leading white space and invisible characters as they stand
    QString Trail; // trailing ones likewise
    QString Core;  // the decoded, collapsed text that is translated
};

std::vector<TTextPiece> SplitHTMLForTranslation(const QString& HTML);
QStringList TranslatableTexts(const QString& HTML);
int TranslatableTextLength(const QString& HTML);
// Each piece with a non-empty translation becomes Lead, the escaped
// translation and Trail; the rest stays as it was.
QString MergeTranslations(const QString& HTML, const QStringList& Translations);

// The body of a character reference (between "&" and ";") decoded: named
// references of the HTML standard, decimal and hexadecimal numbers (0 gives
// U+FFFD, a lone surrogate U+FFFD, above U+10FFFF nothing). Empty: no reference.
QString DecodeHTMLReference(const QString& Body);
