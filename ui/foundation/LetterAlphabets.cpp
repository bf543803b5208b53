/*
 * Reads each language's letters from its file, picks the alphabets worth offering and divides one
 * into button captions. OfferedAlphabets walks the language table and calls ReadLanguageLetters
 * per entry, opening the files anew on each call. LetterGroupCaptions works on any string of
 * letters and touches no file.
 */
#include "ui/foundation/LetterAlphabets.h"

#include "core/settings/Languages.h"

#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <cmath>

QString ReadLanguageLetters(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const qsizetype eq = line.indexOf(u'=');
        // A line starting with "=" has no name and is passed over; only the first "=" separates,
        // so the value may contain more.
        if (eq > 0 && line.left(eq).trimmed().compare(QLatin1String("Letters"), Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

QList<TLetterAlphabet> OfferedAlphabets() {
    QList<TLetterAlphabet> alphabets;
    const int english = FindLanguageByID(9);
    if (english < 0) return alphabets;
    for (int i = 0; i < int(LanguageList.size()); ++i) {
        const TLanguageInfo& info = LanguageList[size_t(i)];
        const QString letters = ReadLanguageLetters(info.FileName);
        if (letters.isEmpty()) continue;
        // Other languages of the plain Latin alphabet give way to English.
        if (i != english && letters.compare(QLatin1String("abcdefghijklmnopqrstuvwxyz"), Qt::CaseInsensitive) == 0)
            continue;
        // The table index is stored because skipped languages make positions in this list differ
        // from it.
        alphabets.append(TLetterAlphabet{letters, i, info.LanguageID});
    }
    return alphabets;
}

QStringList LetterGroupCaptions(const QString& Letters, int Count) {
    QStringList captions;
    const int length = int(Letters.size());
    if (Count <= 0 || length == 0) return captions;
    if (Count >= length) {
        for (const QChar c : Letters) captions << QString(c);
        return captions;
    }
    int from = 0;
    for (int r = 1; r <= Count; ++r) {
        // 26 letters on 4 buttons end at 6, 13, 20 and 26 (from 6.5, 13, 19.5 and 26), giving a-f,
        // g-m, n-t and u-z.
        const int to = std::min(length, int(std::nearbyint(double(length) / Count * r)));
        const QString group = Letters.mid(from, std::max(to - from, 1));
        captions << (group.size() > 2 ? group.left(1) + u'-' + group.right(1) : group);
        from = std::max(to, from + 1);
    }
    return captions;
}
