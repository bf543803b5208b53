#pragma once
// The alphabets of the letters bars beside the contact and password lists:
// the "Letters" lines of the language files, the alphabets a bar offers and
// the captions of one column of letter buttons.

#include <QList>
#include <QString>
#include <QStringList>

// A language's letters with its index in the language table.
struct TLetterAlphabet {
    QString Letters;
    int Language = -1;
    qint32 LanguageID = 0;
};

// The value of the first line named "Letters" (without regard to case, in
// any section) of a language file read as UTF-8; empty when there is none.
QString ReadLanguageLetters(const QString& FileName);

// The alphabets offered, in language-table order: English's (id 9) and,
// when English is there, every other one that is not empty and differs
// from the plain Latin alphabet. Without English nothing is offered.
QList<TLetterAlphabet> OfferedAlphabets();

// The captions of Count buttons for Letters: one letter each when they all
// fit, else runs ending at letter Round(length / Count * r) (halves to
// even), shown as first letter, "-" and last letter when longer than two.
QStringList LetterGroupCaptions(const QString& Letters, int Count);
