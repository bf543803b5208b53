// Cost of the data password change: TDatabase::ChangePassword over a program
// database of 20,000 contacts, 20,000 events and 5,000 note tabs with 10 KB
// texts against a hand-written loop that reads and rewrites the same rows of
// the same tables through the statement component with the same ciphers
// (read side the old password, write side the new one), in the same trigger
// state. The change's own extras (status steps, a pass of the event loop
// and a cancel check per row, one select per table of the list) must not
// pace it: limit 1.3x on the median of the rounds' own ratios (a run lasts
// seconds, and a shared machine stretches runs by a third and more, on
// either side, for a round or for several). A database of half the rows
// checks that the time follows the rows. The optimisation after the change is left out (no
// services manager on this connection): it has a benchmark of its own.

#include "bench/BenchDatabase.h"
#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"
#include "core/db/ColumnCrypto.h"
#include "core/db/WriteTransaction.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"

#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <string>

using namespace vexabench;

namespace {

constexpr qint64 PwCacheBytes = 256 * 1024 * 1024;
constexpr TABSCryptoAlgorithm PwAlg = craRijndael_128;

// The program database object on a file, connected as a local open by
// SYSDBA does, without the services manager (no optimisation afterwards).
class TPwBenchDatabase : public TDatabase {
public:
    explicit TPwBenchDatabase(const QString& path) {
        DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=m")});
        TDB::Open(path);
    }
    void ArmSides(const QByteArray& readPassword, const QByteArray& writePassword) {
        SetReadCipher(CreateCipher(PwAlg, readPassword));
        SetWriteCipher(CreateCipher(PwAlg, writePassword));
    }
};

struct TPwFile {
    std::unique_ptr<TBenchDatabase> File;
    std::unique_ptr<TPwBenchDatabase> DB;
    int Generation = 0; // the data is enciphered with PwPassword(Generation)
};

QByteArray PwPassword(int generation) {
    return DataPasswordBytes(QStringLiteral("bench password %1").arg(generation));
}

void PwFill(TDB& db, int scale) {
    const int contacts = 20000 / scale;
    const int events = 20000 / scale;
    const int tabs = 5000 / scale;
    db.ExecWriteSQL(
        1,
        QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, "
                       "NAME) values (900001, 1, -1, -1, 'Bench')"),
        false);
    db.ExecWriteSQL(
        1,
        QStringLiteral("insert into CALENDARS (IDCALENDAR, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                       "values (900002, 1, -1, -1, 'Bench')"),
        false);
    const qint32 calendar = 900002;
    const QString words =
        QStringLiteral("'Anna Berger Hauptstrasse Koeln Meier Schmidt example office phone notes '");
    db.ExecSQLStrings(
        1,
        QStringLiteral(
            "SET TERM ^;\n"
            "execute block as declare i integer = 0; begin while (i < %1) do begin "
            "insert into CONTACTS (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, STATUS, SUBJECT, "
            "FIELDSDATA, "
            "FIELDSDATA2, TAGS, PATH) values (1000000 + :i, 1, -1, -1, 0, 'Contact ' || :i, rpad(:i || ' ', "
            "400, %4), "
            "rpad(:i || ' ', 300, %4), 'family', '/contacts'); i = i + 1; end end^\n"
            "execute block as declare i integer = 0; begin while (i < %2) do begin "
            "insert into TASKS (IDTASK, IDPARENT, READACCESS, WRITEACCESS, STATUS, TITLE, STARTTIME, "
            "ENDTIME, TEXT, "
            "TEXT2, LOCATION, CALENDAR, TAGS) values (2000000 + :i, 0, -1, -1, 0, 'Event ' || :i, "
            "current_timestamp, "
            "current_timestamp, rpad(:i || ' ', 200, %4), rpad(:i || ' ', 200, %4), 'Room ' || :i, %5, "
            "'work'); "
            "i = i + 1; end end^\n"
            "execute block as declare i integer = 0; begin while (i < %3) do begin "
            "insert into NOTES (IDNOTE, IDPARENT, READACCESS, WRITEACCESS, STATUS, TITLE, IDNOTETREE) values "
            "(3000000 + :i, 0, -1, -1, 0, 'Note ' || :i, 900001); "
            "insert into NOTETABS (IDNOTETAB, IDNOTE, READACCESS, WRITEACCESS, STATUS, NAME, TEXT, TEXT2) "
            "values "
            "(4000000 + :i, 3000000 + :i, -1, -1, 0, 'Tab ' || :i, rpad(:i || ' ', 500, %4), "
            "cast(rpad(:i || ' ', 10240, %4) as blob sub_type 1)); i = i + 1; end end^\n"
            "SET TERM ;^\n")
            .arg(contacts)
            .arg(events)
            .arg(tabs)
            .arg(words)
            .arg(calendar),
        false, false);
}

std::unique_ptr<TPwFile> PwMakeFile(int scale) {
    auto f = std::make_unique<TPwFile>();
    f->File = std::make_unique<TBenchDatabase>(PwCacheBytes);
    {
        TDB db;
        db.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=m")});
        db.Open(f->File->Path());
        RunCreationScripts(db);
        PwFill(db, scale);
        db.Close();
    }
    f->DB = std::make_unique<TPwBenchDatabase>(f->File->Path());
    // Enciphered once first, so both sides go from one password to another.
    f->DB->ChangePassword(QString::fromUtf8(PwPassword(0)), PwAlg);
    return f;
}

void BenchChangePassword(benchmark::State& state, TPwFile* f) {
    for (auto _ : state) {
        const QByteArray next = PwPassword(f->Generation + 1);
        f->DB->ChangePassword(QString::fromUtf8(next), PwAlg);
        ++f->Generation;
    }
}

// The same rows read and written back by hand: one prepared select and
// update per table, values copied by type, in one transaction.
void BenchHandLoop(benchmark::State& state, TPwFile* f) {
    TPwBenchDatabase& db = *f->DB;
    for (auto _ : state) {
        const QByteArray next = PwPassword(f->Generation + 1);
        db.SwitchUpdateTriggers(false);
        db.ArmSides(PwPassword(f->Generation), next);
        TWriteTransaction tr(db);
        for (const TReencipherTableRow& row : ReencipherTables()) {
            if (QLatin1String(row.Table) == QLatin1String("AIJournal")) continue;
            const QStringList columns = QString::fromLatin1(row.Columns).split(u',');
            const QStringList keys = QString::fromLatin1(row.Keys).split(u',');
            const int n = int(columns.size());
            const bool single = columns == keys;
            quint32 mask = 0;
            if (single || !keys.first().startsWith(QLatin1String("id")))
                for (int j = 0; j < keys.size(); ++j)
                    mask |= 1u << (n + j);
            db.SetReadNoCryptParams(mask);
            db.SetWriteNoCryptParams(mask);
            QString select =
                QStringLiteral("select %1,%2 from %3")
                    .arg(QLatin1String(row.Columns), QLatin1String(row.Keys), QLatin1String(row.Table));
            if (*row.Condition) select += QStringLiteral(" where ") + QLatin1String(row.Condition);
            if (single) select += QStringLiteral(" group by 1");
            QStringList set, where;
            for (int i = 0; i < n; ++i)
                set << columns[i] + QStringLiteral("=:P%1").arg(i);
            for (int j = 0; j < keys.size(); ++j)
                where << keys[j] + QStringLiteral("=:P%1").arg(10 + j);
            TSQL* query = db.ExecReadSQL(select);
            TSQL* update = nullptr;
            while (!query->Eof()) {
                if (!update)
                    update = db.PrepareWriteSQL(1, QStringLiteral("update %1 set %2 where %3")
                                                       .arg(QLatin1String(row.Table), set.join(u','),
                                                            where.join(QLatin1String(" and "))));
                for (int k = 0; k < n + keys.size(); ++k) {
                    TIBXSQLVAR& from = query->Fields(k);
                    TIBXSQLVAR& to = update->Params()[k];
                    if (from.IsNull())
                        to.SetIsNull(true);
                    else if ((from.SQLType() & ~1) == 520)
                        to.SetAsBytes(from.AsBytes());
                    else if ((from.SQLType() & ~1) == 448 || (from.SQLType() & ~1) == 452)
                        to.SetAsRawByteString(from.AsRawByteString());
                    else
                        to.SetAsVariant(from.AsVariant());
                }
                update->ExecQuery();
                query->Next();
            }
            query->Close();
            db.SetReadNoCryptParams(0);
            db.SetWriteNoCryptParams(0);
        }
        db.ExecWriteSQL(1,
                        QStringLiteral("update DBParams set PasswordHash=%1,CryptoAlg=%2")
                            .arg(DataPasswordHash(QString::fromUtf8(next)))
                            .arg(int(PwAlg)),
                        true);
        tr.Commit();
        db.SetPassword(next, PwAlg);
        db.SwitchUpdateTriggers(true);
        ++f->Generation;
    }
}

int Run(int& argc, char** argv) {
    Settings::Sync::FullLogs.Set(false);
    static std::unique_ptr<TPwFile> full = PwMakeFile(1);
    static std::unique_ptr<TPwFile> half = PwMakeFile(2);
    std::printf("database: 20000 contacts, 20000 events, 5000 note tabs of 10 KB (and half of each)\n");
    for (TPwFile* f : {full.get(), half.get()}) {
        const auto reg = [f](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), subject ? BenchChangePassword : BenchHandLoop,
                                                f)
                ->Iterations(1)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        };
        RegisterPair(f == full.get() ? "password_full" : "password_half", "change_password", "hand_loop", reg,
                     7);
    }
    TRecordingReporter* rep = nullptr;
    RunBenchmarks(argc, argv, rep);
    TVerdict v;
    PairedRatio(v, *rep, "ChangePassword / hand-written re-enciphering loop", "password_full/change_password",
                "password_full/hand_loop", 1.3, "1.3");
    v.Scaling(*rep, "ChangePassword from half to all rows", "password_full/change_password",
              "password_half/change_password", "password_full/hand_loop", "password_half/hand_loop", 1.25);
    return v.AllOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_db_password", Run);
}
