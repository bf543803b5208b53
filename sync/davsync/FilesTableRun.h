#pragma once
// The run state and the steps the attachments and note icons workers
// share: a table of records on the server with one file each in a folder,
// against rows the program keeps in a list of their own. The worker's TRun
// derives from it and adds how a row is read, written and matched.

#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/utils/DateTime.h"
#include "sync/dav/WebDAV.h"
#include "sync/davsync/BaseOwnCloudThread.h"
#include "sync/davsync/CloudTables.h"
#include "sync/framework/LoadedStamps.h"

#include <QIODevice>
#include <QString>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The log lines of the copies of paired rows: up (to the server) or down,
// the first two when the record changed since the pairing, the other two
// when only the local row did.
struct TFilesCopyLabels {
    const char* UpRemoteChanged;
    const char* DownRemoteChanged;
    const char* UpLocalChanged;
    const char* DownLocalChanged;
};

template <class TRecord, class TList, class TLocal> struct TBaseOwnCloudThread::TFilesTableRun : TRunSteps {
    const TSyncDirection Direction;
    const bool DeleteItems;
    const bool ImportAllowed;
    const bool ExportAllowed;
    // The record's file in the folder and the local row's id.
    TWDObject* TRecord::*const File;
    qint64 (*const IdOf)(const TLocal&);
    TDateTime LoadTime;
    std::vector<std::unique_ptr<TRecord>> R;

    // Declared before the client: the client (which cancels and waits for
    // its transfers) goes first.
    std::vector<std::unique_ptr<QIODevice>> Streams;
    std::unique_ptr<TWebDAV> Client;
    TWDObject* Folder = nullptr;

    bool RChanged = false;
    std::unordered_set<const TRecord*> Removed;
    std::unordered_set<qint64> UsedIDs;
    TItemInfoList I;
    std::unordered_map<qint64, TItemInfo*> ByID;

    TSyncInfoList* S = nullptr;
    std::unique_ptr<TList> L;
    // The stamps as read: a row changed in the program while the run holds
    // the other side's data keeps the user's.
    TLoadedStamps Stamps;
    std::unordered_set<qint64> Excluded;
    std::unordered_map<TSyncInfo*, TLocal*> ImportedRows;
    std::vector<TLocal*> N;

    TFilesTableRun(TBaseOwnCloudThread& Worker, TWDObject* TRecord::*FileOf, qint64 (*LocalID)(const TLocal&))
        : TRunSteps(Worker), Direction(Worker.ThreadParam().Direction()),
          DeleteItems(Worker.ThreadParam().DeleteItems()),
          ImportAllowed(Direction == sd2Way || Direction == sdToVexa),
          ExportAllowed(Direction == sd2Way || Direction == sdFromVexa), File(FileOf), IdOf(LocalID) {}
    // A run broken off with transfers still queued: the client cancels and
    // waits for them before the rows they write into go.
    ~TFilesTableRun() { Client.reset(); }
    TFilesTableRun(const TFilesTableRun&) = delete;
    TFilesTableRun& operator=(const TFilesTableRun&) = delete;

    static TRecord* Rec(TItemInfo* Info) { return static_cast<TRecord*>(Info->Record); }

    // The table's records (Read of its bytes), with the load time of the run.
    template <class TRead> void ReadTable(const QString& FileName, TRead Read, const QString& CountLine) {
        LoadTime = TDateTime::Now();
        R = Read(FWorker.DownloadTableData(FileName, false));
        LogText(CountLine.arg(R.size()));
    }
    // The records kept for the passes (Kept, last first), by their ids.
    void IndexKept(const std::vector<TRecord*>& Kept, const QString& CountLine) {
        for (auto it = Kept.rbegin(); it != Kept.rend(); ++it) ByID[(*it)->ID] = I.Add((*it)->ID, *it);
        LogText(CountLine.arg(I.Count()));
    }
    void DropRemote(TRecord* r) {
        if (r->*File) (r->*File)->Delete(true);
        r->*File = nullptr;
        Removed.insert(r);
        RChanged = true;
    }

    // A record without a pairing matched with the new local row N[At]: the
    // newer side goes over (Up or Down, with their log lines), both equal
    // only pair (SameLabel). The row leaves the new ones.
    template <class TUp, class TDown>
    void PairMatched(TItemInfo* Info, TRecord* r, size_t At, TUp Up, TDown Down, const char* UpLabel,
                     const char* DownLabel, const char* SameLabel) {
        TLocal* match = N[At];
        bool imported = false;
        if (std::abs(match->LastChanged - r->LastChanged) > CloudSync::ToleranceDays) {
            if (Direction == sdFromVexa || (Direction == sd2Way && match->LastChanged > r->LastChanged)) {
                Up(*match, *r);
                RChanged = true;
                LogText(QString::fromLatin1(UpLabel) + CloudSync::Ids(IdOf(*match), Info->ID));
            } else {
                Down(*r, *match);
                imported = true;
                LogText(QString::fromLatin1(DownLabel) + CloudSync::Ids(Info->ID, IdOf(*match)));
            }
        } else {
            LogText(QString::fromLatin1(SameLabel) + CloudSync::Ids(IdOf(*match), Info->ID));
        }
        S->Add(Info->ID, IdOf(*match), 0, QString(), QString());
        if (imported) ImportedRows[S->Get(S->Count() - 1)] = match;
        N.erase(N.begin() + qsizetype(At));
    }

    // The records of the table: one without a pairing goes to New; a
    // paired one whose record or local row (Find of its id) changed since
    // the pairing is copied over (Up or Down) within the direction.
    template <class TNew, class TFind, class TUp, class TDown>
    bool RemotePass(TNew New, TFind Find, TUp Up, TDown Down, const TFilesCopyLabels& Labels) {
        for (qsizetype k = 0; k < I.Count(); ++k) {
            TItemInfo* info = I.Get(k);
            TRecord* r = Rec(info);
            if (!r || ByID[info->ID] != info) continue;
            const qsizetype p = S->IndexOfSyncInfo(info->ID, false);
            if (p < 0) {
                New(info, r);
            } else {
                TSyncInfo* pair = S->Get(p);
                if (TLocal* l = Find(pair->idLocalRecord())) {
                    const bool remoteChanged = r->LastChanged > pair->LastChanged + CloudSync::ToleranceDays;
                    if (remoteChanged || l->LastChanged > pair->LastChanged) {
                        const bool up = remoteChanged ? Direction == sdFromVexa ||
                                                            (Direction == sd2Way && l->LastChanged > r->LastChanged)
                                                      : ExportAllowed;
                        if (up) {
                            Up(*l, *r);
                            RChanged = true;
                            LogText(QString::fromLatin1(remoteChanged ? Labels.UpRemoteChanged : Labels.UpLocalChanged) +
                                    CloudSync::Ids(IdOf(*l), info->ID));
                        } else {
                            Down(*r, *l);
                            ImportedRows[pair] = l;
                            LogText(QString::fromLatin1(remoteChanged ? Labels.DownRemoteChanged
                                                                      : Labels.DownLocalChanged) +
                                    CloudSync::Ids(info->ID, IdOf(*l)));
                        }
                        pair->Changed = true;
                    }
                }
            }
            if (Checkpoint(5)) return false;
        }
        return true;
    }

    // The table written back when a record changed (Write of the rows left).
    template <class TWrite> void UploadTable(const QString& FileName, TWrite Write, const QString& CountLine) {
        if (!RChanged) return;
        std::vector<const TRecord*> rows;
        for (const auto& r : R)
            if (!Removed.count(r.get())) rows.push_back(r.get());
        LogText(CountLine.arg(rows.size()));
        FWorker.UploadTableData(FileName, Write(rows), false);
    }
};
