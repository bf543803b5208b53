#pragma once
// The note step of a Microsoft 365 sync run: the note trees, notes, note
// tabs and note attachments of the item account mirrored as folders and
// files in the OneDrive app folder. A tree is a folder at the top of the
// app folder, a note a folder inside its parent's (or its tree's) folder,
// a tab a ".rtf" or ".txt" file and an attachment a file of its own in the
// note's folder. Pairs are rows of sync type 27 of the profile's device:
// -7 trees, -5 note folders, -6 files. Runs on the sync thread with its own
// connection and its own OneDrive client in the app folder.

#include "core/items/SyncProfile.h"
#include "core/platform/VexaError.h"
#include "sync/framework/ReconcilePass.h"

#include <QString>
#include <QtGlobal>
#include <vector>

class TDB;
class TNoteList;
class TOneDrive;
class TSyncInfoList;
class TODFileInfo;

namespace MS365Sync {

struct TSyncItems;

// idDatabase of the note step's pair rows.
constexpr qint32 dbNoteTrees = -7;
constexpr qint32 dbNoteFolders = -5;
constexpr qint32 dbNoteFiles = -6;

// The folder of the app folder that belongs to the database backup.
inline const QString BackupFolderName = QStringLiteral("Vexa Backups");

// A document left alone for this run (no access, or no readable RTF); the
// pass goes on with the next one.
class EDocumentSkipped : public EVexaError {
public:
    using EVexaError::EVexaError;
};

// The name up to its last "." (exclusive); empty without one.
QString NameWithoutExt(const QString& Name);
// A ".rtf" or ".txt" file (any letter case): it pairs with a tab.
bool IsNoteDocument(const TODFileInfo& File);
// A drive name as the file name of an attachment: the safe form, and never
// a name that leaves the attachment folder ("." or ".." or empty: "_").
QString AttachmentFileName(const QString& Title);

// The whole note step. Notes: an empty note list of the thread's database,
// left with the loaded notes. False when cancelled. A listing that does
// not load completely ends the step with its error before any pass.
// The tabs and attachments changed on both sides are asked through Ask (not
// called without any; those edited in the program while the run held them
// are left to the next run): on OK each answer (Direction 0 sends the tab
// or attachment, 1 takes the file, 2 skips) is applied and stored with its
// pair in one transaction, except for an item edited since the run read
// it, which keeps the edit; on Cancel nothing is applied. Conflicts: the
// records asked, with the answers.
bool SyncNotes(TDB& DB, qint32 idDevice, qint32 idAccount, TOneDrive& OneDrive, TNoteList& Notes,
               std::vector<TSyncItems>& Conflicts, const TThreadParam& Profile,
               const Reconcile::TAskConflicts& Ask = {});
// The tree pass (called by SyncNotes after the listing); TreeRows: an empty
// pair-row list of sync type 27, left loaded for the note passes. False
// when cancelled.
bool SyncNoteTrees(TDB& DB, qint32 idDevice, qint32 idAccount, TSyncDirection Direction, TOneDrive& OneDrive,
                   bool DeleteItems, TSyncInfoList& TreeRows);

} // namespace MS365Sync
