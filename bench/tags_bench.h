#pragma once
// The tag benchmarks beside the item model's: each file registers its cases
// and checks their ratios after the run.

#include "bench/BenchSupport.h"

#include <QtGlobal>

// The page cache of the tag benchmarks' databases: far more than their data,
// yet under the engine's FileSystemCacheThreshold (65,536 buffers unless
// configured), which 512 MB of 8 KB pages reaches. From there on the engine
// opens the file with O_DIRECT, and every page a commit writes waits for the
// disk, which a database with forced writes off means to leave out: renames
// then measured the machine's disk rather than the rename.
constexpr qint64 TagsBenchCacheBytes = 256 * 1024 * 1024;

// The tag explorer's item load.
void RegisterTagsExplorerBenchmarks();
void CheckTagsExplorerRatios(vexabench::TVerdict& Verdict, const vexabench::TRecordingReporter& Reporter);

// The link picker's fill and the links panel's list.
void RegisterTagsLinksBenchmarks();
void CheckTagsLinksRatios(vexabench::TVerdict& Verdict, const vexabench::TRecordingReporter& Reporter);
