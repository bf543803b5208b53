#pragma once
// The notes of a Google profile against folders and files of the account's
// Drive: note trees and notes as folders under one root folder (pairs of
// kind -8 and -6), a note's pages and attachments as the files inside its
// folder (kind -7). The passes work on a listing that a Drive client made
// and change the Drive through the same client, seen through INoteDrive so
// that the client stays the one object that talks to the service.

#include "core/items/SyncProfile.h"
#include "core/utils/DateTime.h"
#include "core/platform/VexaError.h"
#include "core/items/SyncDecisions.h"
#include "sync/framework/ReconcilePass.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class TDB;
class TNoteList;
class TNoteTab;
class TAttachment;
class TThreadParam;
class TGoogleDrive;
class TGDFileInfo;

namespace GoogleNotes {

inline constexpr qint32 NoteTreesKindKey = -8;
inline constexpr qint32 NotesKindKey = -6;
inline constexpr qint32 NoteDocumentsKindKey = -7;
// Attachments and documents of this size or more never travel.
inline constexpr quint64 MaxDocumentSize = 1073741824;

// The kind of a Drive file by its MIME type.
enum TNoteDocType { ndtDocument, ndtPresentation, ndtSpreadsheet, ndtImage, ndtForm, ndtMap, ndtFile };
TNoteDocType NoteDocTypeOf(const QString& MIMEType);

// One file of a Drive listing as the passes read it; owned by the client.
struct TDriveFile {
    QString ID;
    QString Title;
    QString MIMEType;
    QString ParentID; // the first parent; empty when none
    quint64 Size = 0;
    TDateTime Modified; // local time; 0 when unknown
    bool ReadOnly = false;
    bool SharedWithMe = false;
    QStringList ExportFormats; // MIME types of the export links, in order
    bool IsDir() const { return MIMEType == QLatin1String("application/vnd.google-apps.folder"); }
    TNoteDocType DocType() const { return NoteDocTypeOf(MIMEType); }
};

// What the passes need of a signed-in Drive client. Errors are raised as
// the client raises them; an HTTP status error of 403 skips one file.
class INoteDrive {
public:
    virtual ~INoteDrive() = default;
    virtual QString RootFolderID() = 0;
    // Appends the files matching the query (empty: every file not in the
    // trash) to the lists.
    virtual void Load(const QString& Query) = 0;
    virtual int FoldersCount() const = 0;
    virtual TDriveFile* GetFolder(int Index) const = 0;
    virtual int DocumentsCount() const = 0;
    virtual TDriveFile* GetDocument(int Index) const = 0;
    // Empty ParentID: the Drive's root folder. The new folder is listed.
    virtual TDriveFile* CreateFolder(const QString& Name, const QString& ParentID) = 0;
    virtual TDriveFile* Upload(QIODevice& Data, const QString& Title, const QString& ParentID,
                               const QString& MIMEType, bool Convert) = 0;
    virtual void Update(TDriveFile& File, QIODevice& Data, const QString& Title, const QString& ParentID,
                        const QString& MIMEType) = 0;
    // The content, or its export in ExportFormat (raises before any request
    // for a format the file does not offer).
    virtual void Download(TDriveFile& File, QIODevice& Out, const QString& ExportFormat) = 0;
    virtual void Rename(TDriveFile& File, const QString& Title) = 0;
    virtual void Move(TDriveFile& File, const QString& ParentID) = 0;
    virtual void Delete(TDriveFile& File, bool ToTrash) = 0;
    // A value as a quoted string of the query language ("\" and "'"
    // escaped, in single quotes).
    virtual QString QuoteQueryValue(const QString& Value) const = 0;
};

// INoteDrive over the account's Drive client: mirrors of its listed files,
// kept up to date after every change. The client stays the caller's.
class TGoogleNoteDrive : public INoteDrive {
public:
    explicit TGoogleNoteDrive(TGoogleDrive& Drive);
    ~TGoogleNoteDrive() override;
    QString RootFolderID() override;
    void Load(const QString& Query) override;
    int FoldersCount() const override { return int(FFolders.size()); }
    TDriveFile* GetFolder(int Index) const override { return FFolders[size_t(Index)].get(); }
    int DocumentsCount() const override { return int(FDocuments.size()); }
    TDriveFile* GetDocument(int Index) const override { return FDocuments[size_t(Index)].get(); }
    TDriveFile* CreateFolder(const QString& Name, const QString& ParentID) override;
    TDriveFile* Upload(QIODevice& Data, const QString& Title, const QString& ParentID, const QString& MIMEType,
                       bool Convert) override;
    void Update(TDriveFile& File, QIODevice& Data, const QString& Title, const QString& ParentID,
                const QString& MIMEType) override;
    void Download(TDriveFile& File, QIODevice& Out, const QString& ExportFormat) override;
    void Rename(TDriveFile& File, const QString& Title) override;
    void Move(TDriveFile& File, const QString& ParentID) override;
    void Delete(TDriveFile& File, bool ToTrash) override;
    QString QuoteQueryValue(const QString& Value) const override;
    // The client's entry of a mirror.
    TGDFileInfo* Native(const TDriveFile& File) const;

private:
    TDriveFile* Mirror(TGDFileInfo& Info, bool Folder);
    TGoogleDrive& FDrive;
    std::vector<std::unique_ptr<TDriveFile>> FFolders;
    std::vector<std::unique_ptr<TDriveFile>> FDocuments;
    QHash<const TDriveFile*, TGDFileInfo*> FNative;
};

// One document left out of a copy (no access, no such export, unreadable
// data); caught per document.
class EDocumentSkipped : public EVexaError {
public:
    using EVexaError::EVexaError;
};

// A conflict of the document pass: Item1 the page or the note of the
// attachment, the remote side the document.
struct TNoteConflict : ::TSyncItems {
    TDriveFile* Document = nullptr;
    qint64 idLocal = 0; // the page or attachment
};
using TNoteConflictList = std::vector<TNoteConflict>;

bool IsPageDocument(const TDriveFile& Document);
// Writable, not shared, no form or map, below 1 GiB, with a parent, and not
// one of the password store's two files.
bool IsNoteDocument(const TDriveFile& Document);

// The whole note synchronisation with a signed-in client: trees (when the
// profile's SyncNoteTrees is "1"), notes, pages and attachments. Raises on
// errors (nothing of the failed pass is committed); false when cancelled.
// The pages and attachments changed on both sides are asked through Ask
// (not called without any; those edited in the program while the run held
// them are left to the next run): on OK each answer (Direction 0 the local
// version, 1 Drive's, 2 skipped) is applied and stored with its pair in one
// transaction, except for an item edited since the run read it, which keeps
// the edit; on Cancel nothing is applied. ConflictList: the records asked,
// with the answers.
bool SyncNotes(TDB& DB, qint32 idDevice, qint32 idAccount, INoteDrive& Drive, TNoteList& Notes,
               TNoteConflictList& ConflictList, TThreadParam& Profile, QString& RootFolderID,
               const Reconcile::TAskConflicts& Ask = {});

} // namespace GoogleNotes
