#include "core/db/schema/Upgrade.h"

#include "core/db/schema/Database.h"
#include "core/platform/VexaError.h"
#include "core/utils/LangText.h"

namespace {

// Language text: a database older than the oldest version this program
// can bring up to date.
constexpr int TextTooOldToUpgrade = 3344;

TTopUpAIUserGrantsHook& TopUpHook() {
    static TTopUpAIUserGrantsHook hook;
    return hook;
}

} // namespace

void SetTopUpAIUserGrantsHook(TTopUpAIUserGrantsHook hook) {
    TopUpHook() = std::move(hook);
}

bool UpgradeSchema(TDatabase& Database, quint16& Version) {
    TSQL* sql = Database.ExecReadSQL(QStringLiteral("select DBVersion,DBSubVersion from DBParams"));
    const int stored = sql->Eof() ? 0 : sql->Fields(0).AsInteger();
    sql->Close();
    Version = quint16(stored);
    if (stored > CurrentSchemaVersion) return false;
    const bool owner = Database.UserID() == 1;
    if (stored < CurrentSchemaVersion) {
        if (!owner) return false;
        // No upgrade step of an older schema is part of this program yet.
        throw EVexaError(
            GetLangStr(TextTooOldToUpgrade)
                .replace(QLatin1String("%s"), QStringLiteral("%1.%2").arg(stored >> 4).arg(stored & 15)));
    }
    if (owner && TopUpHook()) TopUpHook()(Database);
    return true;
}
