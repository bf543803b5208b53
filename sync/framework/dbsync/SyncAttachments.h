#pragma once
// The attachments of the items of one item type between two program
// databases: paired by file name under paired parents, compared by their
// light records first so that only new and changed attachments load their
// contents.

#include "core/items/SyncInfo.h"
#include "core/utils/ItemID.h"

#include <QtGlobal>
#include <vector>

class TDB;
class TAttachment;

// The same file name, and parents paired in ParentPairs (or both none).
bool SameAttachment(const TAttachment& Second, const TAttachment& First, const TSyncInfoList& ParentPairs);

// Copies Source over Target and stores Target in the open write transaction
// 1 of its database. Target's parent is ParentID, or else the partner of the
// source's parent (FromFirst: the source is the first database's); raises
// "Attachment sync error." when it has none. Contents travel for
// attachments kept in the database; one that names a file outside keeps
// its path only. A note's "cid:" reference is renamed to the partner of
// its page through CIDPairs.
void CopyAttachment(TAttachment& Source, TAttachment& Target, qint64 ParentID, const TSyncInfoList& ParentPairs,
                    bool FromFirst, TItemType ParentItemType, const TSyncInfoList* CIDPairs);

// Ends committed or rolled back; a cancel ends it rolled back.
void SyncAttachments(TDB& First, TDB& Second, TItemType ParentItemType, const TSyncInfoList& ParentPairs,
                     quint8 Direction, bool DeleteItems, TSyncType SyncType, const TSyncInfoList* CIDPairs);
