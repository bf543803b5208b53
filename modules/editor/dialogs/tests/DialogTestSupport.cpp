/*
 * Loads the English language file from the source tree named by VEXA_SOURCE_DIR and selects it,
 * trying again on later calls until that succeeds.
 */
#include "modules/editor/dialogs/tests/DialogTestSupport.h"

#include "core/settings/Languages.h"

#include <QByteArray>
#include <QString>

void UseEnglishTexts() {
    static bool Loaded = false;
    if (Loaded) return;
    const QString Source = QString::fromLocal8Bit(qgetenv("VEXA_SOURCE_DIR"));
    const int Index = AddLanguageFile(Source + QStringLiteral("/core/resources/Languages/English.lng"));
    Loaded = Index >= 0 && SetLanguage(Index);
}
