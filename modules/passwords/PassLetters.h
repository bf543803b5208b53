#pragma once
// The alphabets of the letters strip beside the passwords list: the letter
// sets the language files offer and the captions of one column of buttons.

#include <QList>
#include <QString>
#include <QStringList>

// A language's letters with its index in the language table.
struct TPassLetterSet {
    QString Letters;
    int Language = -1;
    qint32 LanguageID = 0;
};

// The "Letters" value of a language file; empty when it has none.
QString ReadLanguageLetters(const QString& FileName);
// The offered sets in table order: English (id 9) always, other languages
// only when their letters differ from the plain Latin alphabet (when
// English is there) and are not empty.
QList<TPassLetterSet> OfferedLetterSets();
// The captions of Count buttons for Letters: one letter each when they all
// fit, else runs of letters (first, "-", last for runs of more than two).
QStringList PassLetterCaptions(const QString& Letters, int Count);
