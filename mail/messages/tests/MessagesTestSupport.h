#pragma once
// Shared set-up of the message-window tests.

#include "core/settings/Languages.h"
#include "ui/shell/MainImageLists.h"

#include <QObject>

#include <QString>

#include <gtest/gtest.h>

namespace vexatest {

// The program's own English texts, read from the source tree's language file.
inline void UseEnglishTexts() {
    ClearLanguages();
    const QString Source = QString::fromLocal8Bit(qgetenv("VEXA_SOURCE_DIR"));
    const int Index = AddLanguageFile(Source + QStringLiteral("/core/resources/Languages/English.lng"));
    ASSERT_GE(Index, 0) << "VEXA_SOURCE_DIR does not lead to the language file";
    ASSERT_TRUE(SetLanguage(Index));
}

// The main window's picture lists for one test, released at its end.
struct TTestImageLists {
    QObject Owner;
    TTestImageLists() {
        BuildMainImageLists(&Owner);
        RegisterMainImageLists(&Owner);
    }
    ~TTestImageLists() { ReleaseMainImageLists(&Owner); }
};

} // namespace vexatest
