#pragma once
// Asks the engine about an attached database (isc_database_info) and turns
// the answer buffers into values. Every property is read afresh; the list
// properties refill their list on each read. The readers of the answers are
// also offered as pure functions; none of them reads past the answer.

#include "core/db/client/IBError.h"

#include <QByteArray>
#include <QStringList>

class TIBDatabase;

// isc_vax_integer on a slice of an answer: 0 when the slice leaves the answer
// or its length is outside 1 to 4.
qint32 InfoVaxInteger(const QByteArray& answer, qsizetype offset, int length);
// The generic number: length in the 2 bytes at offset 1, value after them.
qint32 ReadInfoNumber(const QByteArray& answer);
// One byte at an offset.
qint32 ReadInfoByte(const QByteArray& answer, qsizetype offset);
// A counted text: length byte at offset, characters after it.
QByteArray ReadInfoCountedText(const QByteArray& answer, qsizetype offset);
// The site name that follows the file name in an isc_info_db_id answer.
QByteArray ReadInfoSiteName(const QByteArray& answer);
// Dialect answer: 1 unless the first byte is the dialect item.
qint32 ReadInfoDialect(const QByteArray& answer);
// Attached user names, in answer order.
QStringList ReadInfoUserNames(const QByteArray& answer);
// Per-table operation counts as "table id=count" lines.
QStringList ReadInfoTableCounts(const QByteArray& answer);
// major.minor with the minor read as a decimal fraction (12 and 0 give 12.0).
long double ComputeFullODS(qint32 major, qint32 minor);

class TIBDatabaseInfo {
public:
    TIBDatabaseInfo() = default;
    explicit TIBDatabaseInfo(TIBDatabase* database) : FDatabase(database) {}

    TIBDatabase* Database() const { return FDatabase; }
    void SetDatabase(TIBDatabase* value) { FDatabase = value; }

    qint32 Allocation() { return GetLongDatabaseInfo(isc_info_allocation); }
    qint32 BaseLevel() { return ReadInfoByte(Query(isc_info_base_level), 4); }
    QByteArray DBFileName() { return ReadInfoCountedText(Query(isc_info_db_id), 4); }
    QByteArray DBSiteName() { return ReadInfoSiteName(Query(isc_info_db_id)); }
    qint32 DBImplementationNo() { return ReadInfoByte(Query(isc_info_implementation), 3); }
    qint32 DBImplementationClass() { return ReadInfoByte(Query(isc_info_implementation), 4); }
    qint32 NoReserve() { return GetLongDatabaseInfo(isc_info_no_reserve); }
    qint32 ODSMinorVersion() { return GetLongDatabaseInfo(isc_info_ods_minor_version); }
    qint32 ODSMajorVersion() { return GetLongDatabaseInfo(isc_info_ods_version); }
    long double FullODS();
    qint32 PageSize() { return GetLongDatabaseInfo(isc_info_page_size); }
    QByteArray Version() { return ReadInfoCountedText(Query(isc_info_version, 1024), 4); }
    qint32 CurrentMemory() { return GetLongDatabaseInfo(isc_info_current_memory); }
    qint32 ForcedWrites() { return GetLongDatabaseInfo(isc_info_forced_writes); }
    qint32 MaxMemory() { return GetLongDatabaseInfo(isc_info_max_memory); }
    qint32 NumBuffers() { return GetLongDatabaseInfo(isc_info_num_buffers); }
    qint32 SweepInterval() { return GetLongDatabaseInfo(isc_info_sweep_interval); }
    const QStringList& UserNames();
    qint32 Fetches() { return GetLongDatabaseInfo(isc_info_fetches); }
    qint32 Marks() { return GetLongDatabaseInfo(isc_info_marks); }
    qint32 Reads() { return GetLongDatabaseInfo(isc_info_reads); }
    qint32 Writes() { return GetLongDatabaseInfo(isc_info_writes); }
    const QStringList& ReadSeqCount() { return Counts(FReadSeqCount, isc_info_read_seq_count); }
    const QStringList& ReadIdxCount() { return Counts(FReadIdxCount, isc_info_read_idx_count); }
    const QStringList& InsertCount() { return Counts(FInsertCount, isc_info_insert_count); }
    const QStringList& UpdateCount() { return Counts(FUpdateCount, isc_info_update_count); }
    const QStringList& DeleteCount() { return Counts(FDeleteCount, isc_info_delete_count); }
    const QStringList& BackoutCount() { return Counts(FBackoutCount, isc_info_backout_count); }
    const QStringList& PurgeCount() { return Counts(FPurgeCount, isc_info_purge_count); }
    const QStringList& ExpungeCount() { return Counts(FExpungeCount, isc_info_expunge_count); }
    qint32 DBSQLDialect() { return ReadInfoDialect(Query(isc_info_db_sql_dialect)); }
    qint32 ReadOnly() { return GetLongDatabaseInfo(isc_info_db_read_only); }
    bool EUAActive() { return GetLongDatabaseInfo(78) != 0; }
    bool GroupCommit() { return GetLongDatabaseInfo(69) != 0; }
    bool Encrypted() { return GetLongDatabaseInfo(75) != 0; }
    bool SepEncrypted() { return GetLongDatabaseInfo(77) != 0; }
    qint32 NoOfEncryptions() { return GetLongDatabaseInfo(76); }

    qint32 GetLongDatabaseInfo(int item) { return ReadInfoNumber(Query(item)); }
    ISC_STATUS Call(ISC_STATUS ErrCode, bool RaiseError);

    // One item's raw answer; zeroed when a lost connection was handled.
    QByteArray Query(int item, int bufferSize = 512);

private:
    const QStringList& Counts(QStringList& list, int item);

    TIBDatabase* FDatabase = nullptr;
    TStatusVector FStatusVector{};
    QStringList FUserNames, FBackoutCount, FDeleteCount, FExpungeCount, FInsertCount, FPurgeCount,
        FReadIdxCount, FReadSeqCount, FUpdateCount;
};
