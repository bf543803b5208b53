#include "core/db/schema/Upgrade.h"

#include "core/db/client/IBError.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/platform/VexaError.h"
#include "core/settings/Diagnostics.h"
#include "core/utils/DateUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <vector>

namespace {

// Language texts.
constexpr int TextCopyingDatabase = 2601;
constexpr int TextTooOldToUpgrade = 3344;

constexpr qint64 CopyChunkSize = qint64(1) << 20;

TTopUpAIUserGrantsHook& TopUpHook() {
    static TTopUpAIUserGrantsHook hook;
    return hook;
}

void Log(const QString& text) {
    LogDiagnosticLine(QStringLiteral("Upgrade"), text);
}

QString VersionText(int version) {
    return QStringLiteral("%1.%2").arg(version >> 4).arg(version & 15);
}

// True when the statement can be prepared and run: the objects it names exist.
bool Probe(TDatabase& Database, const QString& sql) {
    try {
        TSQL* probe = Database.ExecReadSQL(sql);
        probe->Close();
        return true;
    } catch (const EVexaError&) {
        return false;
    }
}

// The state one run of the steps carries from step to step.
struct TUpgradeRun {
    TDatabase& Database;
    int SubVersion;
};

// A script resource run on write transaction 1 in a transaction of its own.
void RunScript(TDatabase& Database, const QString& name, bool ignoreErrors) {
    Database.ExecSQLStrings(1, SchemaScript(name), false, ignoreErrors);
}

// Grants the rights of the grant list again to every active user but the
// owner, with the user's own three edit flags.
void GrantActiveUsers(TDatabase& Database) {
    struct TUser {
        QString Name;
        bool EditCategory, EditContField, EditNoteIcon;
    };
    std::vector<TUser> users;
    TSQL* sql = Database.ExecReadSQL(QStringLiteral(
        "select Name,EditCategory,EditContField,EditNoteIcon from Users where idUser<>1 and UserActive>0"));
    while (!sql->Eof()) {
        users.push_back({sql->Fields(0).AsString().trimmed(), sql->Fields(1).AsInteger() == 1,
                         sql->Fields(2).AsInteger() == 1, sql->Fields(3).AsInteger() == 1});
        sql->Next();
    }
    sql->Close();
    for (const TUser& user : users)
        Database.Grant(user.Name, user.EditCategory, user.EditContField, user.EditNoteIcon, false);
}

// The last-change times of the sync pairs of kinds 7 and 30 were written in
// local time; they are kept in UTC from now on. One transaction, one update
// per row.
void ConvertSyncPairsToUTC(TDatabase& Database) {
    Database.StartTransaction(1);
    try {
        TSQL* read = Database.ExecReadSQL(QStringLiteral(
            "select idUser,SyncType,idDevice,idDatabase,idLocalRecord,LastChanged from SyncInfo "
            "where SyncType in (7,30) and LastChanged is not null"));
        TSQL* write = Database.PrepareWriteSQL(
            1, QStringLiteral("update SyncInfo set LastChanged=:P0 where idUser=:P1 and SyncType=:P2 and "
                              "idDevice=:P3 and idDatabase=:P4 and idLocalRecord=:P5"));
        while (!read->Eof()) {
            const TDateTime local = read->Fields(5).AsDateTime();
            const TDateTime utc = LocalToUTC(local);
            if (utc != local) {
                write->Params()[0].SetAsDateTime(utc);
                for (int i = 0; i < 5; ++i)
                    write->Params()[i + 1].SetAsInt64(read->Fields(i).AsInt64());
                write->ExecQuery();
            }
            read->Next();
        }
        read->Close();
        Database.CommitTransaction(1);
    } catch (...) {
        Database.RollbackTransaction(1);
        throw;
    }
}

// 26.0 (416) to 26.5 (421).
void StepTo265(TUpgradeRun& run) {
    RunScript(run.Database, QStringLiteral("To265Script"), true);
    ConvertSyncPairsToUTC(run.Database);
    GrantActiveUsers(run.Database);
    run.SubVersion = 1;
}

// 26.5 (421) to 26.6 (422). A 26.5 step that stopped half-way (sub-version 0
// or the contacts' last-use column missing) runs again first.
void StepTo266(TUpgradeRun& run) {
    if (run.SubVersion == 0 || !Probe(run.Database, QStringLiteral("select LastUsed from Contacts"))) {
        RunScript(run.Database, QStringLiteral("To265Script"), true);
        GrantActiveUsers(run.Database);
    }
    RunScript(run.Database, QStringLiteral("To266Script"), true);
}

// 26.6 (422) to 26.7 (423): the mail rules' conditions and actions keep
// their order in a position column. Adding a column that is there already
// is skipped, so a step that stopped half-way runs again. The per-user
// views are made again so that "select *" takes the new column.
void StepTo267(TUpgradeRun& run) {
    TDatabase& db = run.Database;
    for (const char* table : {"MAILRULECONDITIONS", "MAILRULEACTIONS"}) {
        if (Probe(db, QStringLiteral("select SortIndex from %1").arg(QLatin1String(table)))) continue;
        db.ExecSQLStrings(1, QStringLiteral("ALTER TABLE %1 ADD SORTINDEX SMALLINT;").arg(QLatin1String(table)),
                          false, false);
    }
    // The same text as the creation script's, so both shapes compare equal.
    for (const char* view : {"MAILRULECONDITION", "MAILRULEACTION"})
        db.ExecSQLStrings(1,
                          QStringLiteral("ALTER VIEW %1VIEW AS\n  SELECT * FROM %1S\n"
                                         "  WHERE IDUSER = (SELECT IDUSER FROM USERS WHERE NAME = CURRENT_USER);\n")
                              .arg(QLatin1String(view)),
                          false, false);
    db.ExecSQLStrings(1, SchemaVersionStatement(), false, false);
    run.SubVersion = 0;
}

// Indexes the 26.6 shape gained after files of that version were made: the
// owner's open adds those a file lacks. A failure leaves the file as it was
// (only slower) and is logged.
void AddLateIndexes(TDatabase& Database) {
    struct TLateIndex {
        const char* Name;
        const char* Create;
    };
    static constexpr TLateIndex indexes[] = {
        {"TODOS_IDX6", "CREATE INDEX TODOS_IDX6 ON TODOS (SHOWINSCH);"},
        {"AIJOURNAL_IDX3", "CREATE DESCENDING INDEX AIJOURNAL_IDX3 ON AIJOURNAL (IDENTRY);"},
        {"MESSAGES_IDX9", "CREATE INDEX MESSAGES_IDX9 ON MESSAGES (IDFOLDER, LASTCHANGED);"},
    };
    for (const TLateIndex& index : indexes) {
        try {
            TSQL* sql = Database.PrepareReadSQL(
                QStringLiteral("select count(*) from RDB$INDICES where RDB$INDEX_NAME=:P0"));
            sql->Params()[0].SetAsString(QLatin1String(index.Name));
            sql->ExecQuery();
            const bool present = !sql->Eof() && sql->Fields(0).AsInteger() > 0;
            sql->Close();
            if (present) continue;
            Log(QStringLiteral("%1: adding the index %2").arg(Database.DatabaseName(), QLatin1String(index.Name)));
            Database.ExecSQLStrings(1, QString::fromLatin1(index.Create), false, false);
        } catch (const std::exception& e) {
            Log(QStringLiteral("The index %1 could not be added: %2")
                    .arg(QLatin1String(index.Name), QString::fromUtf8(e.what())));
        }
    }
}

// The folders' change marks (FolderChanges.sql) came after files of 26.7
// were made: the owner's open adds the table, its routines and triggers in
// one transaction when the file lacks them. Without them the mail
// synchronisation checks a folder in full; a failure is logged.
void AddFolderChanges(TDatabase& Database) {
    try {
        const bool present = Database.ReadFieldAsInteger(QStringLiteral(
                                 "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME='FOLDERCHANGES'")) > 0;
        if (present) return;
        Log(QStringLiteral("%1: adding the folders' change marks").arg(Database.DatabaseName()));
        Database.StartTransaction(1);
        try {
            Database.ExecSQLStrings(1, SchemaScript(QStringLiteral("FolderChangesScript")), true, false);
            Database.CommitTransaction(1);
        } catch (...) {
            if (Database.InTransaction(1)) Database.RollbackTransaction(1);
            throw;
        }
    } catch (const std::exception& e) {
        Log(QStringLiteral("The folders' change marks could not be added: %1").arg(QString::fromUtf8(e.what())));
    }
}

// The index of the received-message rows and their change marks
// (ReceivedChanges.sql) came after files of 26.7 were made: the owner's
// open adds them in one transaction when the file lacks them. Without them
// every POP3 check reads all of the account's rows; a failure is logged.
void AddReceivedChanges(TDatabase& Database) {
    try {
        const bool present = Database.ReadFieldAsInteger(QStringLiteral(
                                 "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME='RECEIVEDCHANGES'")) > 0;
        if (present) return;
        Log(QStringLiteral("%1: adding the received messages' index and change marks").arg(Database.DatabaseName()));
        Database.StartTransaction(1);
        try {
            Database.ExecSQLStrings(1, SchemaScript(QStringLiteral("ReceivedChangesScript")), true, false);
            Database.CommitTransaction(1);
        } catch (...) {
            if (Database.InTransaction(1)) Database.RollbackTransaction(1);
            throw;
        }
    } catch (const std::exception& e) {
        Log(QStringLiteral("The received messages' change marks could not be added: %1")
                .arg(QString::fromUtf8(e.what())));
    }
}

struct TUpgradeStep {
    int Threshold; // the highest stored version that still runs the step
    void (*Run)(TUpgradeRun& run);
};

// In order. Versions below the first threshold are refused.
constexpr TUpgradeStep UpgradeSteps[] = {
    {416, StepTo265},
    {421, StepTo266},
    {422, StepTo267},
};

// A database on a server is named "host:path"; a local one has no server
// part.
bool IsLocalFile(const QString& name) {
    const int colon = name.indexOf(u':');
    if (colon < 0) return true;
    const int slash = name.indexOf(u'/');
    return slash >= 0 && slash < colon;
}

// Copies the database file before the first step. The copy is written in
// chunks to a temporary name beside the target and renamed at the end, so a
// cancelled or failed copy leaves nothing behind. Answers false only when
// the user cancelled; a failure is logged and the upgrade goes on.
bool CopyBeforeUpgrade(TDatabase& Database) {
    const QString source = Database.DatabaseName();
    ShowStatus(QString(), GetLangStr(TextCopyingDatabase), 1, true);
    Database.CloseDataBase();
    bool cancelled = false;
    try {
        if (!IsLocalFile(source)) {
            Log(QStringLiteral("No copy of %1 before the upgrade: not a local file").arg(source));
        } else {
            const QString target = UpgradeCopyName(source, QDateTime::currentDateTime());
            QFile in(source);
            QSaveFile out(target);
            QString error;
            if (!in.open(QIODevice::ReadOnly)) {
                error = in.errorString();
            } else if (!out.open(QIODevice::WriteOnly)) {
                error = out.errorString();
            } else {
                const qint64 size = in.size();
                qint64 copied = 0;
                QByteArray chunk;
                SetStatusPos(0, int(size >> 20));
                while (error.isEmpty() && !cancelled) {
                    chunk = in.read(CopyChunkSize);
                    if (chunk.isEmpty()) {
                        if (in.error() != QFileDevice::NoError) error = in.errorString();
                        break;
                    }
                    if (out.write(chunk) != chunk.size()) error = out.errorString();
                    copied += chunk.size();
                    SetStatusPos(int(copied >> 20), int(size >> 20));
                    cancelled = StatusCancelled();
                }
                if (!cancelled && error.isEmpty() && !out.commit()) error = out.errorString();
                if (cancelled || !error.isEmpty()) out.cancelWriting();
            }
            if (!error.isEmpty())
                Log(QStringLiteral("Copy of %1 to %2 failed: %3").arg(source, target, error));
        }
    } catch (...) {
        Database.OpenDataBase();
        HideStatus();
        throw;
    }
    Database.OpenDataBase();
    HideStatus();
    return !cancelled;
}

} // namespace

void SetTopUpAIUserGrantsHook(TTopUpAIUserGrantsHook hook) {
    TopUpHook() = std::move(hook);
}

QString SchemaVersionStatement() {
    return QStringLiteral("update DBParams set DBVersion=%1,DBSubVersion=0;").arg(CurrentSchemaVersion);
}

QString UpgradeCopyName(const QString& FileName, const QDateTime& LocalTime) {
    const QFileInfo info(FileName);
    const QString suffix = info.suffix();
    QString base = FileName;
    if (!suffix.isEmpty()) base.chop(suffix.size() + 1);
    return base + QStringLiteral(".backup_convert_") + LocalTime.toString(QStringLiteral("yyyyMMdd_HHmm")) +
           (suffix.isEmpty() ? QString() : u'.' + suffix) + QStringLiteral(".bak");
}

int OldestUpgradableSchemaVersion() {
    return UpgradeSteps[0].Threshold;
}

bool UpgradeSchema(TDatabase& Database, quint16& Version) {
    // 1. The stored version.
    TSQL* sql = Database.ExecReadSQL(QStringLiteral("select DBVersion,DBSubVersion from DBParams"));
    const int stored = sql->Eof() ? 0 : sql->Fields(0).AsInteger();
    const int subVersion = sql->Eof() ? 0 : sql->Fields(1).AsInteger();
    sql->Close();
    Version = quint16(stored);
    // 2. Only databases of version 4.0 or older can miss their owner
    // (SYSDBA not being user 1); no step of those versions is part of this
    // program, so they are refused below before anything is written.

    // 3. The decision.
    if (stored > CurrentSchemaVersion) return false;
    const bool owner = Database.UserID() == 1;
    if (!owner) return stored == CurrentSchemaVersion;

    if (stored < CurrentSchemaVersion) {
        if (stored < OldestUpgradableSchemaVersion())
            throw EVexaError(
                GetLangStr(TextTooOldToUpgrade).replace(QLatin1String("%s"), VersionText(stored)));
        // 4. The copy.
        if (!CopyBeforeUpgrade(Database)) return false;
        // 5. The steps.
        TUpgradeRun run{Database, subVersion};
        for (const TUpgradeStep& step : UpgradeSteps) {
            if (step.Threshold < stored) continue;
            Log(QStringLiteral("%1: the step after version %2")
                    .arg(Database.DatabaseName(), VersionText(step.Threshold)));
            step.Run(run);
        }
    }
    AddLateIndexes(Database);
    AddFolderChanges(Database);
    AddReceivedChanges(Database);
    // 6. The AI logins' rights.
    if (TopUpHook()) TopUpHook()(Database);
    return true;
}
