#pragma once
// The schema's views and triggers against the same work on the tables: each
// area registers its pairs and checks its ratios after all benchmarks ran.
#include "bench/BenchSupport.h"

#include <QString>

class TDB;

// Opens owner (as SYSDBA) on the empty database file at path, runs the
// creation scripts and adds the second login "ANNA" (user 2, bit 2 in every
// mask) holding the rights of the grant list.
void MakeBenchDatabase(TDB& owner, const QString& path);

// Reading a month of events through the full view as a second login
// (schema_views_read.cpp).
void RegisterViewReadBenchmarks();
void CheckViewReadRatios(vexabench::TVerdict& verdict, const vexabench::TRecordingReporter& reporter);
// Inserting to-dos through the edit view against the same inserts with the
// item triggers inactive (schema_views_insert.cpp).
void RegisterViewInsertBenchmarks();
void CheckViewInsertRatios(vexabench::TVerdict& verdict, const vexabench::TRecordingReporter& reporter);
