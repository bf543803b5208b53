#pragma once
// The program's English language texts from the source tree, for the
// dialogs' captions (each test installs them and clears them again).

#include "core/utils/LangText.h"

#include <QFile>
#include <QTextStream>

inline const TLangTexts& EnglishTexts() {
    static const TLangTexts texts = [] {
        TLangTexts read;
        QFile file(QString::fromLocal8Bit(qgetenv("VEXA_SOURCE_DIR")) +
                   QStringLiteral("/core/resources/Languages/English.lng"));
        if (!file.open(QIODevice::ReadOnly)) return read;
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QString line = in.readLine();
            const qsizetype eq = line.indexOf(u'=');
            bool number = false;
            const int id = line.left(eq).toInt(&number);
            if (eq > 0 && number) read.insert(id, line.mid(eq + 1));
        }
        return read;
    }();
    return texts;
}
