/*
 * Builds the database both view benchmarks start from and runs them in one pass: registration,
 * measurement, then the checks on the recorded times, whose shared verdict becomes the exit code.
 */
#include "bench/schema_views_bench.h"

#include "core/db/DB.h"
#include "core/db/schema/Schema.h"

#include <QStringList>

using namespace vexabench;

// Leaves the owner connection open, so the caller can add its own rows before closing it.
void MakeBenchDatabase(TDB& owner, const QString& path) {
    owner.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    owner.Open(path);
    RunCreationScripts(owner);
    // The benchmarks write 2 as ANNA's user number, so the generator has to yield 2 here. Her mask
    // 2 also matches events with READACCESS 3 (3 & 2 = 2).
    owner.ExecWriteSQL(
        1,
        QStringLiteral("insert into USERS (IDUSER, LASTCHANGED, NAME, USERMASK, READACCESSMASK, "
                       "WRITEACCESSMASK, FULLACCESS, EDITCATEGORY, EDITCONTFIELD, EDITNOTEICON, "
                       "USERACTIVE) values (GEN_ID(GEN_USERS_ID, 1), current_timestamp, 'ANNA', 2, 2, "
                       "2, 0, 0, 0, 0, 1)"),
        false);
    for (const QString& right : GrantScriptLines())
        owner.ExecWriteSQL(1, QStringLiteral("GRANT %1 TO ANNA").arg(right), false);
}

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_schema_views", [](int& count, char** args) {
        RegisterViewReadBenchmarks();
        RegisterViewInsertBenchmarks();
        TRecordingReporter* reporter = nullptr;
        RunBenchmarks(count, args, reporter);
        TVerdict v;
        CheckViewReadRatios(v, *reporter);
        CheckViewInsertRatios(v, *reporter);
        return v.AllOk ? 0 : 1;
    });
}
