#pragma once
// One query tested against many texts, as AIContainsText tests them (the
// collapsed texts, ignoring case), without a new string for each text.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringMatcher>
#include <QStringView>

#include <string>

class TAIQueryMatcher {
public:
    explicit TAIQueryMatcher(const QString& Query);
    // An empty collapsed query is in every text.
    bool In(QStringView Text);
    // The same for the text of two runs of UTF-8 bytes joined (ASCII text
    // is searched as it is, without decoding).
    bool InUtf8(QByteArrayView First, QByteArrayView Second);

private:
    // Whether ASCII Text holds the (ASCII) word, ignoring case.
    template <class TChar> bool WordInAscii(const TChar* Text, qsizetype N) const;

    QString FQuery;
    QStringMatcher FMatcher;
    // The query's longest word; whether it is the whole query; whether the
    // query is ASCII.
    QString FWord;
    // The word's skip table for a search in ASCII text.
    unsigned char FSkip[128] = {};
    bool FOneWord = false;
    bool FAscii = false;
    std::u16string FBuffer;
    QByteArray FBytes;
};
