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
#include <QSet>
#include <algorithm>
#include <limits>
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

// The objects earlier builds of this program added to files of 26.6 and
// 26.7, which no 26.6 program knows: the mail folders' and POP3 accounts'
// change marks (triggers on MESSAGES, SYNCINFO and RECEIVEDMESSAGES writing
// rows of their own tables). Dependants go first.
struct TEarlierBuildObject {
    const char* Kind; // TRIGGER, PROCEDURE or TABLE
    const char* Name;
};
constexpr TEarlierBuildObject EarlierBuildObjects[] = {
    {"TRIGGER", "MESSAGES_AI0"},
    {"TRIGGER", "MESSAGES_AU0"},
    {"TRIGGER", "MESSAGES_AD1"},
    {"TRIGGER", "SYNCINFO_AIUD0"},
    {"TRIGGER", "RECEIVEDMESSAGES_AIUD0"},
    {"PROCEDURE", "FOLDERCHANGED"},
    {"PROCEDURE", "FOLDERCHANGES_COLLAPSE"},
    {"PROCEDURE", "RECEIVEDCHANGED"},
    {"PROCEDURE", "RECEIVEDCHANGES_COLLAPSE"},
    {"TABLE", "FOLDERCHANGES"},
    {"TABLE", "RECEIVEDCHANGES"},
};

// The drop statements of those the file holds, in the order above: one
// catalogue read per kind. The names are the program's own.
QStringList EarlierBuildDrops(TDatabase& Database) {
    struct TCatalogue {
        const char* Kind;
        const char* Table;
        const char* Column;
    };
    static constexpr TCatalogue catalogues[] = {{"TRIGGER", "RDB$TRIGGERS", "RDB$TRIGGER_NAME"},
                                                {"PROCEDURE", "RDB$PROCEDURES", "RDB$PROCEDURE_NAME"},
                                                {"TABLE", "RDB$RELATIONS", "RDB$RELATION_NAME"}};
    QSet<QString> present;
    for (const TCatalogue& c : catalogues) {
        QStringList names;
        for (const TEarlierBuildObject& o : EarlierBuildObjects)
            if (qstrcmp(o.Kind, c.Kind) == 0) names << QStringLiteral("'%1'").arg(QLatin1String(o.Name));
        TSQL* q = Database.ExecReadSQL(QStringLiteral("select trim(%1) from %2 where %1 in (%3)")
                                           .arg(QLatin1String(c.Column), QLatin1String(c.Table), names.join(u',')));
        for (; !q->Eof(); q->Next()) present.insert(q->Fields(0).AsString());
        q->Close();
    }
    QStringList drops;
    for (const TEarlierBuildObject& o : EarlierBuildObjects)
        if (present.contains(QLatin1String(o.Name)))
            drops << QStringLiteral("DROP %1 %2").arg(QLatin1String(o.Kind), QLatin1String(o.Name));
    return drops;
}

bool HasRulePositions(TDatabase& Database) {
    return Database.ReadFieldAsInteger(QStringLiteral(
               "select count(*) from RDB$RELATION_FIELDS where RDB$FIELD_NAME='SORTINDEX' and "
               "RDB$RELATION_NAME in ('MAILRULECONDITIONS','MAILRULEACTIONS')")) > 0;
}

// One rule's condition or action rows, in the order their positions give.
struct TRuleRows {
    qint32 idRule = 0;
    qint32 idUser = 0;
    struct TRow {
        qint32 Id = 0;  // conditions only
        qint32 A = 0;   // Field, or NAction
        qint32 B = 0;   // NCheck, or idFolder
        QString Text;
    };
    std::vector<TRow> Rows;
};

// Reads the rows of every rule by their stored positions (rows without one
// after those with one, in storage order). Only rules whose storage order
// differs from that, or whose condition ids do not ascend by one, need
// writing again.
std::vector<TRuleRows> ReadRulePositions(TDatabase& Database, bool Conditions) {
    const QString sql =
        Conditions ? QStringLiteral("select IDRULE,IDUSER,IDCONDITION,FIELD,NCHECK,TEXT,SORTINDEX from "
                                    "MAILRULECONDITIONS order by IDRULE,rdb$db_key")
                   : QStringLiteral("select IDRULE,IDUSER,0,NACTION,IDFOLDER,TEXT,SORTINDEX from "
                                    "MAILRULEACTIONS order by IDRULE,rdb$db_key");
    struct TStored {
        TRuleRows::TRow Row;
        bool HasPosition;
        int Position;
        int Storage;
    };
    std::vector<TRuleRows> rules;
    std::vector<TStored> stored;
    auto finish = [&] {
        if (stored.empty()) return;
        std::stable_sort(stored.begin(), stored.end(), [](const TStored& a, const TStored& b) {
            if (a.HasPosition != b.HasPosition) return a.HasPosition;
            return a.HasPosition && a.Position < b.Position;
        });
        bool rewrite = false;
        for (size_t i = 0; i < stored.size(); ++i) {
            if (stored[i].Storage != int(i)) rewrite = true;
            if (Conditions && i > 0 && qint64(stored[i].Row.Id) != qint64(stored[i - 1].Row.Id) + 1) rewrite = true;
        }
        if (rewrite) {
            TRuleRows& rule = rules.back();
            for (const TStored& s : stored) rule.Rows.push_back(s.Row);
        } else {
            rules.pop_back();
        }
        stored.clear();
    };
    TSQL* read = Database.PrepareWriteSQL(1, sql);
    read->ExecQuery();
    while (!read->Eof()) {
        const qint32 idRule = read->Fields(0).AsInteger();
        if (stored.empty()) rules.push_back({idRule, read->Fields(1).AsInteger(), {}});
        TStored s;
        s.Row.Id = read->Fields(2).AsInteger();
        s.Row.A = read->Fields(3).IsNull() ? 0 : read->Fields(3).AsInteger();
        s.Row.B = read->Fields(4).IsNull() ? 0 : read->Fields(4).AsInteger();
        s.Row.Text = read->Fields(5).AsUTF8String();
        s.HasPosition = !read->Fields(6).IsNull();
        s.Position = s.HasPosition ? read->Fields(6).AsInteger() : 0;
        s.Storage = int(stored.size());
        stored.push_back(std::move(s));
        read->Next();
        if (read->Eof() || read->Fields(0).AsInteger() != idRule) finish();
    }
    read->Close();
    return rules;
}

// Writes the rule's rows again in their order: condition ids ascend by one
// from the rule's smallest, which is how the program reads back an order
// that storage alone may not keep. Inserts stamp the connected user, so the
// rows get their user back afterwards (no update trigger touches IDUSER).
void RewriteRuleRows(TDatabase& Database, const TRuleRows& Rule, bool Conditions) {
    const QString table = Conditions ? QStringLiteral("MAILRULECONDITIONS") : QStringLiteral("MAILRULEACTIONS");
    Database.ExecWriteSQL(1, QStringLiteral("delete from %1 where IDRULE=:P0").arg(table), Rule.idRule, true);
    qint64 base = std::numeric_limits<qint32>::max();
    for (const auto& row : Rule.Rows) base = std::min<qint64>(base, row.Id);
    if (base < 1 || base + qint64(Rule.Rows.size()) - 1 > std::numeric_limits<qint32>::max()) base = 1;
    TSQL* insert = Database.PrepareWriteSQL(
        1, Conditions ? QStringLiteral("insert into MAILRULECONDITIONS (IDRULE,IDCONDITION,FIELD,NCHECK,TEXT) "
                                       "values(:P0,:P1,:P2,:P3,:P4)")
                      : QStringLiteral("insert into MAILRULEACTIONS (IDRULE,NACTION,IDFOLDER,TEXT) "
                                       "values(:P0,:P1,:P2,:P3)"));
    for (size_t i = 0; i < Rule.Rows.size(); ++i) {
        const auto& row = Rule.Rows[i];
        int p = 0;
        insert->Params()[p++].SetAsInteger(Rule.idRule);
        if (Conditions) insert->Params()[p++].SetAsInteger(qint32(base + qint64(i)));
        insert->Params()[p++].SetAsInteger(row.A);
        insert->Params()[p++].SetAsInteger(row.B);
        insert->Params()[p++].SetAsUTF8String(row.Text);
        insert->ExecQuery();
    }
    TSQL* owner = Database.PrepareWriteSQL(1, QStringLiteral("update %1 set IDUSER=:P0 where IDRULE=:P1").arg(table));
    owner->Params()[0].SetAsInteger(Rule.idUser);
    owner->Params()[1].SetAsInteger(Rule.idRule);
    owner->ExecQuery();
}

// Takes a file of the earlier builds back to 26.6. The rules' positions are
// carried into the order of their rows (and the condition ids) and the
// views are made over the 26.6 columns in one transaction; the engine
// drops a column only once the views' new dependencies are committed, so a
// second one drops the position columns and the change-mark objects and
// sets the version. Each part finds its own work done when it runs again,
// so a file left between the two (a crash, a refused statement) is still
// of the earlier builds' version and is converted at the next open.
void ConvertFromEarlierBuild(TDatabase& Database, int Stored) {
    const bool positions = HasRulePositions(Database);
    const QStringList drops = EarlierBuildDrops(Database);
    const bool marks = !drops.isEmpty();
    if (!positions && !marks && Stored == CurrentSchemaVersion) return;
    Log(QStringLiteral("%1: converting the file of version %2 of an earlier build to %3")
            .arg(Database.DatabaseName(), VersionText(Stored), VersionText(CurrentSchemaVersion)));
    const QString views26 = QStringLiteral(
        "ALTER VIEW MAILRULECONDITIONVIEW AS\n  SELECT %1 FROM MAILRULECONDITIONS\n"
        "  WHERE IDUSER = (SELECT IDUSER FROM USERS WHERE NAME = CURRENT_USER);\n"
        "ALTER VIEW MAILRULEACTIONVIEW AS\n  SELECT %2 FROM MAILRULEACTIONS\n"
        "  WHERE IDUSER = (SELECT IDUSER FROM USERS WHERE NAME = CURRENT_USER);\n");
    int rewritten = 0;
    auto inTransaction = [&](const auto& Step) {
        Database.StartTransaction(1);
        try {
            Step();
            Database.CommitTransaction(1);
        } catch (...) {
            if (Database.InTransaction(1)) Database.RollbackTransaction(1);
            throw;
        }
    };
    if (positions)
        inTransaction([&] {
            for (bool conditions : {true, false}) {
                if (!Probe(Database, QStringLiteral("select SORTINDEX from %1")
                                         .arg(conditions ? "MAILRULECONDITIONS" : "MAILRULEACTIONS")))
                    continue;
                for (const TRuleRows& rule : ReadRulePositions(Database, conditions)) {
                    RewriteRuleRows(Database, rule, conditions);
                    ++rewritten;
                }
            }
            Database.ExecSQLStrings(1,
                                    views26.arg(QLatin1String("IDRULE, IDCONDITION, IDUSER, FIELD, NCHECK, TEXT"),
                                                QLatin1String("IDRULE, IDUSER, NACTION, IDFOLDER, TEXT")),
                                    true, false);
        });
    inTransaction([&] {
        for (const char* table : {"MAILRULECONDITIONS", "MAILRULEACTIONS"})
            if (Probe(Database, QStringLiteral("select SORTINDEX from %1").arg(QLatin1String(table))))
                Database.ExecWriteSQL(1, QStringLiteral("ALTER TABLE %1 DROP SORTINDEX").arg(QLatin1String(table)),
                                      true);
        // With the column gone "select *" means the 26.6 columns again: the
        // views take the creation script's own text.
        if (positions) Database.ExecSQLStrings(1, views26.arg(QStringLiteral("*"), QStringLiteral("*")), true, false);
        for (const QString& drop : drops) Database.ExecWriteSQL(1, drop, true);
        Database.ExecSQLStrings(1, SchemaVersionStatement(), true, false);
    });
    Log(QStringLiteral("%1: now of version %2 (%3 rule lists written in their order%4)")
            .arg(Database.DatabaseName(), VersionText(CurrentSchemaVersion))
            .arg(rewritten)
            .arg(marks ? QStringLiteral(", the change marks removed") : QString()));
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
        {"RECEIVEDMESSAGES_IDX1", "CREATE INDEX RECEIVEDMESSAGES_IDX1 ON RECEIVEDMESSAGES (IDACCOUNT, IDMESSAGE);"},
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

struct TUpgradeStep {
    int Threshold; // the highest stored version that still runs the step
    void (*Run)(TUpgradeRun& run);
};

// In order. Versions below the first threshold are refused.
constexpr TUpgradeStep UpgradeSteps[] = {
    {416, StepTo265},
    {421, StepTo266},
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
                // The copy holds what the database holds: the user's alone.
                out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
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

    // 3. The decision. A file of the earlier builds' 26.7 needs its owner
    // to take it back to 26.6.
    const bool owner = Database.UserID() == 1;
    if (stored > EarlierBuildSchemaVersion) return false;
    if (stored == EarlierBuildSchemaVersion && !owner) return false;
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
    if (stored >= CurrentSchemaVersion) ConvertFromEarlierBuild(Database, stored);
    AddLateIndexes(Database);
    // 6. The AI logins' rights.
    if (TopUpHook()) TopUpHook()(Database);
    return true;
}
