#pragma once
// A new program database on a benchmark's file: attached as SYSDBA (with
// any further parameter lines) and made by the creation scripts.

#include "core/db/DB.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/schema/Schema.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace vexabench {

inline void CreateProgramDatabase(TDB& DB, const QString& Path, const QStringList& ExtraParams = {}) {
    DB.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")} + ExtraParams);
    DB.Open(Path);
    RunCreationScripts(DB);
}

// A new program database in a new file at Path, made with forced writes off
// (a commit's wait for the disk is no part of a benchmark's figures), and
// a connection to it as SYSDBA.
inline std::unique_ptr<TDB> NewProgramDatabaseFile(const QString& Path) {
    TIBDatabase create;
    create.SetLoginPrompt(false);
    create.SetDatabaseName(Path);
    create.SetParams({QStringLiteral("USER 'SYSDBA'"), QStringLiteral("PAGE_SIZE 4096")});
    create.CreateDatabase();
    create.Close();
    {
        TDB db;
        CreateProgramDatabase(db, Path, {QStringLiteral("force_write=0")});
    }
    auto DB = std::make_unique<TDB>();
    DB->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    DB->Open(Path);
    return DB;
}

} // namespace vexabench
