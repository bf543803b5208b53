#pragma once
// A new program database on a benchmark's file: attached as SYSDBA (with
// any further parameter lines) and made by the creation scripts.

#include "core/db/DB.h"
#include "core/db/schema/Schema.h"

#include <QString>
#include <QStringList>

namespace vexabench {

inline void CreateProgramDatabase(TDB& DB, const QString& Path, const QStringList& ExtraParams = {}) {
    DB.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")} + ExtraParams);
    DB.Open(Path);
    RunCreationScripts(DB);
}

} // namespace vexabench
