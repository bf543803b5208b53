#include "core/db/schema/Schema.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Upgrade.h"
#include "core/platform/VexaError.h"
#include "core/utils/DesktopServices.h"

QString SchemaScript(const QString& name) {
    const QString text = LoadResourceText(name);
    if (text.isEmpty()) throw EVexaError(QStringLiteral("The program lacks its script \"%1\"").arg(name));
    return text;
}

void RunCreationScripts(TDB& db) {
    const bool own = !db.InTransaction(1);
    if (own) db.StartTransaction(1);
    try {
        db.ExecSQLStrings(1, SchemaScript(QStringLiteral("NewDBScript")), true, false);
        db.ExecSQLStrings(1, SchemaScript(QStringLiteral("To266Script")), true, false);
        db.ExecSQLStrings(1, SchemaVersionStatement(), true, false);
        if (own) db.CommitTransaction(1);
    } catch (...) {
        if (own && db.InTransaction(1)) {
            try {
                db.RollbackTransaction(1);
            } catch (...) {
                // The script's own error is the one to report.
            }
        }
        throw;
    }
}

QStringList GrantScriptLines() {
    QStringList lines;
    for (const QString& line : SchemaScript(QStringLiteral("GrantScript")).split(u'\n')) {
        const QString right = line.trimmed();
        if (!right.isEmpty()) lines << right;
    }
    return lines;
}

const TDM& DM() {
    static const TDM dm = [] {
        TDM m;
        m.GrantScript.SetStrings(GrantScriptLines());
        m.DelUserScript.SetStrings(DelUserScript());
        m.ClearAccessScript.SetStrings(ClearAccessScript());
        m.UpdateTrigers.SetStrings(UpdateTrigers());
        return m;
    }();
    return dm;
}
