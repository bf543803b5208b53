#pragma once
// The links of the items a run copied: after every kind is done, each
// partner gets its source's attached links and has its links rewritten to
// name the partners of the linked items in its own database. Items whose
// pair rows still carry the links-pending mark of an earlier, interrupted
// run are taken as well; the marks are cleared once the links committed.

#include <QStringList>
#include <QtGlobal>

class TDB;
class TDBSyncRun;
class TLinkList;

// Rewrites the links of one list in place: an item link of the source
// database (or a short one) whose target has a partner becomes the short
// link of the partner; links to other databases, web addresses, file paths
// and links whose target has no partner stay as they are.
void RewriteItemLinks(TDBSyncRun& Run, TDB& SourceDB, bool SourceIsFirst, TLinkList& Links);
// False when cancelled (the destination's links of this pass roll back).
bool CopyItemLinks(TDBSyncRun& Run, bool SourceIsFirst, const QStringList& CopiedIDs);
void SyncItemLinks(TDBSyncRun& Run);
