#pragma once
// Program databases of older schema versions, for the upgrade tests, made
// from this program's own scripts: "NewDBScript" alone gives the shape its
// DBPARAMS row names (26.5, sub-version 1); then, newest first, the undo
// script of each step in fixtures/ takes the shape back one step, down to
// the version asked for; last the stored version is written. No file of
// another program is used.
#include "core/db/DB.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/schema/Database.h"
#include "testing/TestSupport.h"
#include "core/db/schema/Schema.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/platform/VexaError.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>

namespace vexatest {

// One undo script: run for every wanted version at or below Below; the
// shape it leaves is the one the step starting at Below expects.
struct TUndoStep {
    int Below;
    const char* Script;
};

// Newest first.
inline constexpr TUndoStep UndoSteps[] = {
    {416, "Undo265.sql"},
};

// The oldest version the fixtures can make.
inline constexpr int OldestFixtureVersion = 416;

inline QString FixtureScript(const QString& name) {
    QFile file(vexatest::BuiltFile(VEXA_UPGRADE_FIXTURES) + u'/' + name);
    if (!file.open(QIODevice::ReadOnly)) throw EVexaError(QStringLiteral("No fixture script ") + name);
    return QString::fromUtf8(file.readAll());
}

// The shape earlier builds of the program wrote as 26.7 (423), made on top
// of the creation scripts' 26.6 shape.
inline constexpr const char* EarlierBuildScripts[] = {"Made267.sql", "FolderChanges.sql", "ReceivedChanges.sql"};

// Makes path a program database of the stored Version and SubVersion, owned
// by SYSDBA. AtCurrentShape runs on the owner's connection before the first
// undo script (rows and users that were there before the older shape was
// made); for 423 it runs after the earlier builds' scripts, on their shape.
// Versions 422 and up start from the creation scripts' shape.
inline void MakeOldDatabase(const QString& path, int Version, int SubVersion,
                            const std::function<void(TDatabase&)>& AtCurrentShape = {}) {
    if (Version < OldestFixtureVersion || Version > 423)
        throw EVexaError(QStringLiteral("No fixture for this version"));
    CreateEmptyDatabase(path);
    TDatabase db;
    db.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    static_cast<TDB&>(db).Open(path);
    if (Version >= 422) {
        RunCreationScripts(db);
    } else {
        db.ExecSQLStrings(1, SchemaScript(QStringLiteral("NewDBScript")), false, false);
    }
    if (Version == 423)
        for (const char* script : EarlierBuildScripts)
            db.ExecSQLStrings(1, FixtureScript(QString::fromLatin1(script)), false, false);
    if (AtCurrentShape) AtCurrentShape(db);
    for (const TUndoStep& undo : UndoSteps)
        if (Version <= undo.Below)
            db.ExecSQLStrings(1, FixtureScript(QString::fromLatin1(undo.Script)), false, false);
    db.ExecWriteSQL(
        1, QStringLiteral("update DBParams set DBVersion=%1,DBSubVersion=%2").arg(Version).arg(SubVersion),
        false);
    db.Close();
}

} // namespace vexatest
