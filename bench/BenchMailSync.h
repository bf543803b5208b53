#pragma once
// What the mail folder benchmarks share: waiting for an account's manager
// to go quiet, timing one folder sync as a round of manual time, and
// registering the first-sync and re-sync pairs.

#include "core/utils/DateTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <string>
#include <vector>

class TDB;
class TIMAPThreadManager;
namespace benchmark {
class State;
}

namespace vexabench {

// True once the manager runs nothing, woken by the end of each action (ten
// minutes at most); events are processed meanwhile.
bool WaitMailManagerIdle(TIMAPThreadManager& Manager);
// One round: the folder's sync queued and waited for. A sync that did not
// end, stored other than Expected messages or left a worker error counts in
// Bad and fails the round.
void TimeFolderSync(benchmark::State& State, TIMAPThreadManager& Manager, TDB& DB, qint64 idFolder, int Expected,
                    int& Bad);
// "<Prefix>_first_sync" (3 rounds) and "<Prefix>_resync" (5 rounds), each
// "syncfolder" against its baseline, one iteration a round in milliseconds.
using TMailSyncBench = void (*)(benchmark::State& State, bool Subject);
void RegisterMailSyncPairs(const std::string& Prefix, const std::string& FirstBaseline, TMailSyncBench First,
                           const std::string& AgainBaseline, TMailSyncBench Again);

// The bare database work a first sync cannot avoid: the rows it stored (the
// folder's messages with their compressed column values, their address
// rows and their pairings), read back as they are and inserted again into
// the same tables with the same columns and indexes, one prepared statement
// per table and one transaction per batch of messages, as the sync batches
// them.
class TStoreFloor {
public:
    // Reads the rows the sync left: MESSAGES of the folder, their
    // MESSAGEEMAILS and the SYNCINFO pairings of SyncType in the folder
    // (of the device idDevice when it is above 0).
    void Capture(TDB& DB, qint64 idFolder, int SyncType, qint64 idDevice);
    // Deletes the captured rows, then inserts them again in batches of Batch
    // messages; the seconds of the inserts and their commits, kept in Times.
    // With Compressing the message column values go in as they were before
    // compression and are compressed on the clock (by the store's own
    // compressor, on this one thread) before each insert, as a bare client
    // must that stores them in their stored form: kept in CompressingTimes.
    double Replay(TDB& DB, int Batch, bool Compressing = false);
    qsizetype Messages() const { return FMessages.Rows.size(); }
    // "floor <What>: <median> s, <ratio> x the plain loop (limit <Limit>)";
    // without a limit when Limit is null.
    void Print(const char* What, double Plain, const char* Limit) const;
    std::vector<double> Times;
    std::vector<double> CompressingTimes;
    std::vector<double> TableTimes[3]; // the inserts of each table: messages, address rows, pairings

private:
    struct TValue {
        int Type = 0; // the column's SQL type, 0 for null
        qint64 Int = 0;
        TDateTime Date;
        QByteArray Bytes;
        QByteArray Plain; // a compressed message column's value before compression
    };
    struct TTable {
        QString Name;
        QStringList Columns;
        int Key = -1; // the column naming the message
        std::vector<std::vector<TValue>> Rows;
    };
    void Read(TDB& DB, TTable& Table, const QString& SQL, const std::vector<qint64>& Params, const QString& Key);
    TTable FMessages;
    TTable FEmails;
    TTable FPairings;
    qint64 FidFolder = 0;
    int FSyncType = 0;
    qint64 FidDevice = 0;
};

} // namespace vexabench
