#include "sync/google/GoogleNoteSync.h"

#include "sync/forms/HyperlinkConverter.h"
#include "sync/framework/LoadedStamps.h"
#include "sync/framework/NoteFilesSide.h"
#include "sync/framework/ReconcilePass.h"
#include "sync/google/GoogleDrive.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/SyncInfo.h"
#include "core/items/TreeInfo.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/web/WebAPIClient.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryFile>
#include <memory>

namespace GoogleNotes {

namespace {

const QString BackupFolderTitle = QStringLiteral("VexaPlanner Backup");
const QString PlainMIME = QStringLiteral("text/plain");
const QString RtfMIME = QStringLiteral("application/rtf");

void Log(const QString& Text) {
    AddLog(Text);
}

qint64 KeyOf(const QString& ID) {
    return ID.isEmpty() ? 0 : TextHash64(ID);
}

bool IsForbidden403(const std::exception& E) {
    const auto* http = dynamic_cast<const EHTTPStatusError*>(&E);
    return http && http->Status() == 403;
}

QString ErrorText(const std::exception& E) {
    if (const auto* v = dynamic_cast<const EVexaError*>(&E)) return v->Message();
    return QString::fromUtf8(E.what());
}

bool PageHasRTF(TNoteTab& Page) {
    const QByteArray& data = Page.FormatedText().Data();
    return data.size() >= 2 && data.startsWith("{\\rtf1");
}

bool PageIsEmpty(TNoteTab& Page) {
    return Page.FormatedText().Size() <= 1 && Page.Text().trimmed().isEmpty();
}

// The stored name without its folder part.
QString BareFileName(const QString& FileName) {
    const qsizetype at = std::max(FileName.lastIndexOf(u'/'), FileName.lastIndexOf(u'\\'));
    return at < 0 ? FileName : FileName.mid(at + 1);
}

bool NamesAFolder(const QString& FileName) {
    return FileName.contains(u'/') || FileName.contains(u'\\');
}

} // namespace

// The same kinds in the same order as the client's.
static_assert(int(ndtFile) == int(dtFile) && int(ndtForm) == int(dtForm));
TNoteDocType NoteDocTypeOf(const QString& MIMEType) {
    return TNoteDocType(DriveDocTypeOf(MIMEType));
}

// --- The client seen by the passes -----------------------------------------------

TGoogleNoteDrive::TGoogleNoteDrive(TGoogleDrive& Drive) : FDrive(Drive) {}
TGoogleNoteDrive::~TGoogleNoteDrive() = default;

namespace {
void FillMirror(TDriveFile& M, TGDFileInfo& Info) {
    M.ID = Info.ID();
    M.Title = Info.Title();
    M.MIMEType = Info.MIMEType();
    M.ParentID = Info.ParentID();
    M.Size = Info.Size();
    M.Modified = Info.Modified();
    M.ReadOnly = Info.ReadOnly();
    M.SharedWithMe = Info.SharedWithMe();
    M.ExportFormats.clear();
    for (int i = 0; i < Info.ExportFormatsCount(); ++i) M.ExportFormats << Info.GetExportFormat(i);
}
} // namespace

TDriveFile* TGoogleNoteDrive::Mirror(TGDFileInfo& Info, bool Folder) {
    auto m = std::make_unique<TDriveFile>();
    FillMirror(*m, Info);
    TDriveFile* raw = m.get();
    FNative.insert(raw, &Info);
    (Folder ? FFolders : FDocuments).push_back(std::move(m));
    return raw;
}

TGDFileInfo* TGoogleNoteDrive::Native(const TDriveFile& File) const {
    TGDFileInfo* info = FNative.value(&File);
    if (!info) throw EVexaError(QStringLiteral("Invalid server response"));
    return info;
}

QString TGoogleNoteDrive::RootFolderID() {
    return FDrive.RootFolderID();
}

void TGoogleNoteDrive::Load(const QString& Query) {
    FDrive.Load(Query);
    // The client's lists in its order (folders sorted by level, documents
    // of a listing reversed), mirrored anew.
    FFolders.clear();
    FDocuments.clear();
    FNative.clear();
    for (int i = 0; i < FDrive.FoldersCount(); ++i) Mirror(*FDrive.GetFolder(i), true);
    for (int i = 0; i < FDrive.DocumentsCount(); ++i) Mirror(*FDrive.GetDocument(i), false);
}

TDriveFile* TGoogleNoteDrive::CreateFolder(const QString& Name, const QString& ParentID) {
    TGDFileInfo* created = FDrive.CreateFolder(Name, ParentID, TDateTime());
    return created ? Mirror(*created, true) : nullptr;
}

TDriveFile* TGoogleNoteDrive::Upload(QIODevice& Data, const QString& Title, const QString& ParentID,
                                     const QString& MIMEType, bool Convert) {
    TGDFileInfo* created = FDrive.Upload(Data, Title, ParentID, MIMEType, Convert);
    return created ? Mirror(*created, false) : nullptr;
}

void TGoogleNoteDrive::Update(TDriveFile& File, QIODevice& Data, const QString& Title, const QString& ParentID,
                              const QString& MIMEType) {
    TGDFileInfo& info = *Native(File);
    FDrive.Update(info, Data, Title, ParentID, MIMEType);
    FillMirror(File, info);
}

void TGoogleNoteDrive::Download(TDriveFile& File, QIODevice& Out, const QString& ExportFormat) {
    FDrive.Download(*Native(File), Out, ExportFormat);
}

void TGoogleNoteDrive::Rename(TDriveFile& File, const QString& Title) {
    TGDFileInfo& info = *Native(File);
    FDrive.Rename(info, Title);
    File.Title = info.Title();
}

void TGoogleNoteDrive::Move(TDriveFile& File, const QString& ParentID) {
    TGDFileInfo& info = *Native(File);
    FDrive.Move(info, ParentID);
    // The client keeps an empty parent as given; the passes compare with
    // the root folder's identifier.
    File.ParentID = info.ParentID().isEmpty() ? FDrive.RootFolderID() : info.ParentID();
}

void TGoogleNoteDrive::Delete(TDriveFile& File, bool ToTrash) {
    FDrive.Delete(*Native(File), ToTrash);
}

QString TGoogleNoteDrive::QuoteQueryValue(const QString& Value) const {
    return QuoteDriveQuery(Value);
}

bool IsPageDocument(const TDriveFile& Document) {
    if (Document.DocType() == ndtDocument) return true;
    const QString title = Document.Title.toLower();
    if (Document.MIMEType == u"application/rtf" || Document.MIMEType == u"text/rtf")
        return !title.endsWith(QLatin1String(".rtf"));
    if (Document.MIMEType == u"text/plain") return !title.endsWith(QLatin1String(".txt"));
    return false;
}

bool IsNoteDocument(const TDriveFile& Document) {
    return !Document.ReadOnly && !Document.SharedWithMe && Document.DocType() != ndtForm &&
           Document.DocType() != ndtMap && Document.Size < MaxDocumentSize && !Document.ParentID.isEmpty() &&
           Document.Title != u"Vexa_Passwords.csv.encr" && Document.Title != u"Vexa_Passwords.json.encr";
}

namespace {

// The pages and attachments of the loaded notes in the notes' order (a
// note's pages before its attachments), with their stamps as the pass read
// them: a page or attachment the user edits while the pass holds Drive's
// version keeps the edit. The pages are stored with the notes
// (StoreLocal); attachments are written when they are copied. A conflict
// record names an attachment's note.
using TDocItem = Reconcile::TNoteFile;
using TDocRunList = Reconcile::TNoteFileList;
using TDocSide = Reconcile::TNoteFilesSide<Reconcile::TNoteFileRecord::Note>;

// A note document of the listing (in a paired note's folder).
struct TDocEntry {
    qint64 ID = 0; // the document's key
    TDriveFile* File = nullptr;
};

// A folder below the sync folder (a note) as the note pass sees it.
struct TNoteFolderEntry {
    qint64 ID = 0; // the folder's key
    TDriveFile* Folder = nullptr;
};

// A folder of the sync folder's top level (a note tree) as the tree pass sees it.
struct TTreeFolderEntry {
    qint64 ID = 0; // the folder's key
    TDriveFile* Folder = nullptr;
};

// A run of the note synchronisation over one listing: the indexes of the
// listing, the pair lists and the passes.
class TNoteSync {
public:
    TNoteSync(TDB& DB, qint32 idDevice, qint32 idAccount, INoteDrive& Drive, TNoteList& Notes,
              TNoteConflictList& Conflicts, QString RootID)
        : FDB(DB), FidDevice(idDevice), FidAccount(idAccount), FDrive(Drive), FNotes(Notes),
          FConflicts(Conflicts), FRootID(std::move(RootID)), FTreePairs(DB, stGoogle), FNotePairs(DB, stGoogle),
          FDocPairs(DB, stGoogle), FTrees(DB) {}

    TSyncDirection Dir = sd2Way;
    bool DeleteItems = true;
    bool TreesMode = false;
    // The run's profile (its direction and deletions are Dir and DeleteItems).
    TThreadParam* Profile = nullptr;

    void IndexListing();
    bool SyncNoteTrees();
    using TTreeKind = Reconcile::TPassKind<TTreeFolderEntry>;
    TTreeKind TreeKind();
    static QString TreeActionLine(Reconcile::TAction Action, qint64 Local, const TTreeFolderEntry* Remote);
    bool NotePass();
    using TNoteKind = Reconcile::TPassKind<TNoteFolderEntry>;
    TNoteKind NoteKind();
    Reconcile::TChange NoteChange(TNote& Note, const TDriveFile& Folder, const TSyncInfo& Pair, bool LocalChanged);
    bool FolderMoved(TNote& Note, const TDriveFile& Folder);
    bool FolderMatchesNote(const TDriveFile& Folder, const TNote& Note) const;
    QString NoteActionLine(Reconcile::TAction Action, qint64 Local, const TNoteFolderEntry* Remote) const;
    void GiveTree(TNote& Note);
    void TakeParentTrees();
    void MoveIntoTrees();
    void PairRootNote();
    // Also asks the conflicts and has the run apply the answers.
    bool DocumentPass(const Reconcile::TAskConflicts& Ask);
    using TDocKind = Reconcile::TPassKind<TDocEntry, TNoteConflict, TDocSide>;
    TDocKind DocumentKind();
    Reconcile::TChange DocumentChange(TDocItem& Item, const TDriveFile& Document, const TSyncInfo& Pair,
                                      bool LocalChanged);
    bool ReadDocument(TDriveFile& Document, TDocItem& Item);
    qint64 UploadDocument(TDocItem& Item);
    // Asked inside the document pass's store: of the notes it changed (a
    // page or attachment copied in) or whose pairs it would stamp, those
    // the user edited in the program since the pass read them. Their rows
    // are not written (only their stamps would change; the rest is the
    // user's) and their pairs keep their stamps.
    QSet<qint64> KeepNoteEdits();

    // Rules shared by the passes.
    TDriveFile* ParentOf(const TDriveFile& File) const;
    bool IsBelowRootFolder(const TDriveFile& Folder) const;
    bool IsTreeFolder(const TDriveFile& Folder) const { return TreesMode && Folder.ParentID == FRootID; }
    bool Excluded(const TDriveFile& Folder) const { return Folder.Title == BackupFolderTitle; }
    QString FolderIDOfKey(qint64 Key) const;
    QString GetParentFolderID(TNote& Note);
    bool FolderHasNoNoteDocuments(const QString& FolderID) const;
    qint64 DocumentParentKey(const TDriveFile& Document) const;
    TNote* FindNoteOfDocument(const TDriveFile& Document, bool Raise);
    QString GetFolderIDOfNote(const TNote& Note) const;
    QString DrivePath(const TDriveFile& File) const;

    void CopyFolderToNote(const TDriveFile& Folder, TNote& Note);
    // False when the parent's folder is not known yet (a parent made in this
    // run): the folder is only renamed and moves in the next run.
    bool CopyNoteToFolder(TNote& Note, TDriveFile& Folder, const QString& ParentFolderID);
    // The tree's row goes; its notes stay, without a tree.
    void DetachNoteTree(qint32 TreeID);
    void TrashNoteRow(TNote& Note);

    QByteArray ExportPageAsRTF(TNoteTab& Page);
    TDriveFile* UploadPage(TNoteTab& Page, const QString& FolderID);
    void CopyPageToDocument(TNoteTab& Page, TDriveFile& Document, const QString& FolderID);
    bool ReadAttachmentData(TAttachment& Att, QTemporaryFile& Into);
    TDriveFile* UploadAttachment(TAttachment& Att, const QString& FolderID);
    void CopyAttachmentToDocument(TAttachment& Att, TDriveFile& Document, const QString& FolderID);
    void DownloadDocument(TDriveFile& Document, QIODevice& Out, const QString& ExportFormat);
    TNoteTab* CopyDocumentToPage(TDriveFile& Document, TNoteTab& Page);
    // A document into an attachment, in two halves: the document's content
    // into Data (answering the extension a name without one takes), then
    // into the attachment, which may move to the note of the document's
    // folder (written at once).
    QString DownloadAttachment(TDriveFile& Document, QTemporaryFile& Data);
    TAttachment* WriteAttachment(TDriveFile& Document, TAttachment& Att, QIODevice& Data, const QString& Extension);

    TSyncInfoList& NotePairs() { return FNotePairs; }
    TSyncInfoList& DocPairs() { return FDocPairs; }

private:
    bool Progress(int Pos, int Max) {
        SetStatusPos(Pos, Max);
        return !StatusCancelled();
    }
    TNote* NoteByID(qint64 ID) { return static_cast<TNote*>(FNotes.FindItem(ID)); }
    qint64 LocalOfKey(TSyncInfoList& Pairs, qint64 Key) const {
        const qsizetype at = Pairs.IndexOfSyncInfo(Key, false);
        return at < 0 ? -1 : Pairs.Get(at)->idLocalRecord();
    }
    // The remote key paired with the local id; false when there is none.
    bool KeyOfLocal(const TSyncInfoList& Pairs, qint64 idLocal, qint64& Key) const {
        const qsizetype at = Pairs.IndexOfSyncInfo(idLocal, true);
        if (at < 0) return false;
        Key = Pairs.Get(at)->idRecord();
        return true;
    }
    // Without language texts no note is special (an empty title is no name).
    bool IsRootNote(const TNote& Note) const {
        const QString t = GetLangStr(1736);
        return !t.isEmpty() && Note.Title() == t;
    }
    bool IsTreeNote(const TNote& Note) const {
        const QString t = GetLangStr(1735);
        return !t.isEmpty() && Note.Title() == t;
    }

    TDB& FDB;
    qint32 FidDevice;
    qint32 FidAccount;
    INoteDrive& FDrive;
    TNoteList& FNotes;
    TNoteConflictList& FConflicts;
    QString FRootID;
    TSyncInfoList FTreePairs;
    TSyncInfoList FNotePairs;
    TSyncInfoList FDocPairs;
    TNoteTreeInfoList FTrees;

    // The note pass: the copy label at hand, the listed folders, the notes
    // paired with a listed folder before the walk, the notes whose pairs
    // it wrote, the notes it made from
    // folders, those to move into trees and to stamp anew, the
    // writable tree once looked up, and whether the new notes are pushed.
    QString FCopy;
    QSet<qint64> FListed;
    QSet<qint64> FPairedAtWalk;
    QSet<qint64> FNotesWritten;
    QSet<const TNote*> FFreshNotes;
    std::vector<TNote*> FMoved;
    std::vector<TNote*> FRestamp;
    qint32 FWritableTree = 0;
    bool FPushing = false;

    // The listing: folders by identifier and by remote key (the first in
    // the client's order answers, as a walk of the list would).
    QHash<QString, TDriveFile*> FFolderByID;
    QHash<qint64, TDriveFile*> FFolderByKey;
    // Folders (empty: the root folder) holding a document of the pass.
    QSet<QString> FFoldersWithNoteDocs;

    // The document pass: the pages and attachments of the loaded notes,
    // and the notes' stamps as it read them.
    TDocRunList FDocs{FDB, FNotes};
    TLoadedStamps FNoteStamps;
    bool DocumentMatches(const TDriveFile& Document, const TDocItem& Item);
};

void TNoteSync::IndexListing() {
    FFolderByID.clear();
    FFolderByKey.clear();
    FFoldersWithNoteDocs.clear();
    for (int i = 0; i < FDrive.FoldersCount(); ++i) {
        TDriveFile* f = FDrive.GetFolder(i);
        if (!FFolderByID.contains(f->ID)) FFolderByID.insert(f->ID, f);
        const qint64 key = KeyOf(f->ID);
        if (!FFolderByKey.contains(key)) FFolderByKey.insert(key, f);
    }
    for (int i = 0; i < FDrive.DocumentsCount(); ++i) {
        TDriveFile* d = FDrive.GetDocument(i);
        if (!IsNoteDocument(*d)) continue;
        FFoldersWithNoteDocs.insert(d->ParentID == FRootID ? QString() : d->ParentID);
    }
}

TDriveFile* TNoteSync::ParentOf(const TDriveFile& File) const {
    if (File.ParentID.isEmpty() || File.ParentID == FRootID) return nullptr;
    return FFolderByID.value(File.ParentID);
}

bool TNoteSync::IsBelowRootFolder(const TDriveFile& Folder) const {
    const TDriveFile* f = &Folder;
    // Bounded by the listing's size: a cycle of parents is not below.
    for (int depth = 0; f && depth <= FFolderByID.size(); ++depth) {
        if (f->ID == FRootID) return false;
        if (f->ParentID == FRootID) return true;
        f = ParentOf(*f);
    }
    return false;
}

QString TNoteSync::FolderIDOfKey(qint64 Key) const {
    const TDriveFile* f = FFolderByKey.value(Key);
    return f ? f->ID : QString();
}

QString TNoteSync::GetParentFolderID(TNote& Note) {
    qint64 key = 0;
    if (Note.idParent() != 0) {
        if (!KeyOfLocal(FNotePairs, Note.idParent(), key)) return QString();
        return key == 0 ? FRootID : FolderIDOfKey(key);
    }
    if (!TreesMode) return FRootID;
    if (!KeyOfLocal(FTreePairs, Note.idTree(), key)) return QString();
    return FolderIDOfKey(key);
}

bool TNoteSync::FolderHasNoNoteDocuments(const QString& FolderID) const {
    const QString id = FolderID == FRootID ? QString() : FolderID;
    return !FFoldersWithNoteDocs.contains(id);
}

qint64 TNoteSync::DocumentParentKey(const TDriveFile& Document) const {
    return Document.ParentID == FRootID ? 0 : KeyOf(Document.ParentID);
}

TNote* TNoteSync::FindNoteOfDocument(const TDriveFile& Document, bool Raise) {
    const qint64 id = LocalOfKey(FNotePairs, DocumentParentKey(Document));
    TNote* note = id < 0 ? nullptr : NoteByID(id);
    if (!note && Raise) throw EVexaError(QStringLiteral("Parent folder not found ") + Document.Title);
    return note;
}

QString TNoteSync::GetFolderIDOfNote(const TNote& Note) const {
    qint64 key = 0;
    if (!KeyOfLocal(FNotePairs, Note.idItem(), key)) throw EVexaError(QStringLiteral("Folder sync error."));
    return key == 0 ? FRootID : FolderIDOfKey(key);
}

QString TNoteSync::DrivePath(const TDriveFile& File) const {
    // The whole chain in the listing, the named root folder of the
    // synchronisation included.
    QStringList chain;
    const TDriveFile* f = File.IsDir() ? &File : FFolderByID.value(File.ParentID);
    for (int depth = 0; f && depth <= FFolderByID.size(); ++depth) {
        chain.prepend(f->Title);
        f = FFolderByID.value(f->ParentID);
    }
    QString path = QStringLiteral("\\");
    for (const QString& t : chain) path += t + u'\\';
    return path;
}

// --- Tree and note converters ---------------------------------------------------

void TNoteSync::CopyFolderToNote(const TDriveFile& Folder, TNote& Note) {
    const TDriveFile* parent = ParentOf(Folder);
    if (!parent || IsTreeFolder(*parent)) {
        Note.SetidParent(0);
    } else {
        const qint64 id = LocalOfKey(FNotePairs, KeyOf(parent->ID));
        if (id > 0 && id != Note.idItem())
            Note.SetidParent(id);
        else
            Log(QStringLiteral("Parent folder not found ") + Folder.Title);
    }
    if (IsTreeFolder(Folder)) {
        const qint64 tree = LocalOfKey(FTreePairs, KeyOf(Folder.ID));
        if (tree > 0) Note.SetidTree(qint32(tree));
        Note.SetTitle(GetLangStr(1735));
        return;
    }
    if (parent && IsTreeFolder(*parent)) {
        const qint64 tree = LocalOfKey(FTreePairs, KeyOf(parent->ID));
        if (tree > 0) Note.SetidTree(qint32(tree));
    }
    Note.SetTitle(Folder.Title);
}

bool TNoteSync::CopyNoteToFolder(TNote& Note, TDriveFile& Folder, const QString& ParentFolderID) {
    try {
        // An unknown parent folder is no reason to move the folder to the
        // Drive's root, outside the synchronised folder.
        if (!ParentFolderID.isEmpty()) FDrive.Move(Folder, ParentFolderID);
        FDrive.Rename(Folder, Note.Title());
    } catch (const std::exception& e) {
        throw EVexaError(ErrorText(e) + QStringLiteral("\r\nFolder: ") + Note.Title());
    }
    return !ParentFolderID.isEmpty();
}

void TNoteSync::DetachNoteTree(qint32 TreeID) {
    DeleteNoteTreeRow(FDB, TreeID);
    for (qsizetype i = 0; i < FNotes.Count(); ++i)
        if (FNotes.Get(i)->idTree() == TreeID) FNotes.Get(i)->SetidTree(0);
}

void TNoteSync::TrashNoteRow(TNote& Note) {
    ::TrashNoteRow(FDB, Note.idItem(), Note.GetPath());
    FNotes.Delete(FNotes.IndexOf(&Note));
}

// --- The tree pass ----------------------------------------------------------------

QString TNoteSync::TreeActionLine(Reconcile::TAction Action, qint64 Local, const TTreeFolderEntry* Remote) {
    using A = Reconcile::TAction;
    const QString id = Remote ? Remote->Folder->ID : QString();
    const QString local = QString::number(Local);
    switch (Action) {
    case A::LocalDeleted:
    case A::NewDeleted: return QStringLiteral("Trees.DeleteItem ") + local;
    case A::RemoteDeleted:
    case A::UnpairedDeleted: return QStringLiteral("GoogleDrive.DeleteFolder ") + id;
    case A::Matched: return QStringLiteral("Add1 ") + id + u' ' + local;
    case A::NewLocal: return QStringLiteral("Add2 ") + id + u' ' + local;
    case A::LocalChangedToServer:
    case A::RemoteChangedToServer: return QStringLiteral("Copy1 ") + local + u' ' + id;
    case A::LocalChangedToLocal:
    case A::RemoteChangedToLocal: return QStringLiteral("Copy2 ") + id + u' ' + local;
    default: return QString();
    }
}

// Trees pair with the writable folders of the sync folder by name; a
// deleted tree leaves its notes without a tree. The local side wins one
// way from the program, or two-way when it is the one that changed.
TNoteSync::TTreeKind TNoteSync::TreeKind() {
    TTreeKind k;
    k.Name = QStringLiteral("SyncNoteTrees");
    k.CountText = QStringLiteral("Trees.Count ");
    k.StoreText = QStringLiteral("TreesStore");
    k.KindKey = NoteTreesKindKey;
    k.PairDevice = FidDevice;
    k.ReportProgress = false;
    k.OneTransaction = true;
    k.FormatAction = [](Reconcile::TAction Action, qint64 LocalID, const TTreeFolderEntry* Remote, qint64) {
        return TreeActionLine(Action, LocalID, Remote);
    };
    k.LoadLocal = [this](TVexaItemList&) { FTrees.LoadAccount(FidAccount); };
    k.BuildRemote = [this](TTreeKind::TRemoteList& Remote) {
        for (int i = 0; i < FDrive.FoldersCount(); ++i) {
            TDriveFile* f = FDrive.GetFolder(i);
            if (f->ReadOnly || f->ParentID != FRootID || Excluded(*f)) continue;
            Remote.push_back(std::make_unique<TTreeFolderEntry>(TTreeFolderEntry{KeyOf(f->ID), f}));
        }
    };
    k.Matches = [](TVexaItem&, TTreeFolderEntry&) { return true; };
    k.LocalMatchKey = [](TVexaItem& Local) { return static_cast<TTreeInfo&>(Local).GetName(); };
    k.RemoteMatchKey = [](const TTreeFolderEntry& Remote) { return Remote.Folder->Title; };
    k.RemoteModified = [](const TTreeFolderEntry& Remote) { return Remote.Folder->Modified; };
    k.Changed = [this](TVexaItem&, TTreeFolderEntry&, const TSyncInfo&, bool, bool LocalChanged) {
        return Dir == sdFromVexa || (Dir == sd2Way && LocalChanged) ? Reconcile::TChange::ToServer
                                                                     : Reconcile::TChange::ToLocal;
    };
    k.ToLocal = [](TTreeFolderEntry& Remote, TVexaItem& Local, bool) {
        static_cast<TTreeInfo&>(Local).SetName(Remote.Folder->Title);
    };
    k.WriteRemote = [this](TVexaItem& Local, TTreeFolderEntry& Remote) {
        FDrive.Rename(*Remote.Folder, static_cast<TTreeInfo&>(Local).GetName());
        return true;
    };
    k.NewLocal = [this](TVexaItemList&) -> TVexaItem* {
        auto* t = static_cast<TTreeInfo*>(FTrees.AddNew());
        if (FidAccount != 0) t->SetidAccount(FidAccount);
        return t;
    };
    k.CreateRemote = [this](TVexaItem& Local) -> qint64 {
        const auto& tree = static_cast<TTreeInfo&>(Local);
        Log(QStringLiteral("CreateFolder ") + QString::number(tree.idItem()));
        TDriveFile* created = FDrive.CreateFolder(tree.GetName(), FRootID);
        if (!created) throw EVexaError(QStringLiteral("Invalid server response"));
        return KeyOf(created->ID);
    };
    k.DeleteRemote = [this](TTreeFolderEntry& Remote) { FDrive.Delete(*Remote.Folder, true); };
    // The pass takes the tree out of the list.
    k.DeleteLocal = [this](TVexaItem& Local) { DetachNoteTree(qint32(Local.idItem())); };
    k.StoreLocal = [](TVexaItemList& Local) { static_cast<TNoteTreeInfoList&>(Local).Store(true); };
    return k;
}

bool TNoteSync::SyncNoteTrees() {
    Reconcile::TReconcileRun<TTreeFolderEntry, ::TSyncItems> run(*Profile);
    if (!run.Pass(TreeKind(), FTrees, FTreePairs).Run()) return false;
    IndexListing();
    return true;
}

// --- The note pass ----------------------------------------------------------------

// A note made from a folder without a tree of its own goes into its
// parent's tree, else into the account's writable tree.
void TNoteSync::GiveTree(TNote& Note) {
    if (Note.idTree() != 0) return;
    if (TNote* p = Note.idParent() != 0 ? NoteByID(Note.idParent()) : nullptr; p && p->idTree() != 0) {
        Note.SetidTree(p->idTree());
        return;
    }
    if (FWritableTree == 0) FWritableTree = GetWritableNoteTree(FDB, FidAccount, true, true);
    Note.SetidTree(FWritableTree);
}

bool TNoteSync::FolderMatchesNote(const TDriveFile& Folder, const TNote& Note) const {
    if (IsTreeFolder(Folder)) {
        if (!IsTreeNote(Note)) return false;
        qint64 key = 0;
        return KeyOfLocal(FTreePairs, Note.idTree(), key) && key == KeyOf(Folder.ID);
    }
    if (Folder.Title != Note.Title()) return false;
    const TDriveFile* parent = ParentOf(Folder);
    if (!parent && Folder.ParentID != FRootID) return Note.idParent() == 0;
    const qint64 parentKey = parent ? KeyOf(parent->ID) : 0;
    return FNotePairs.FindIDs(Note.idParent(), parentKey);
}

// A paired note whose folder is a tree's folder becomes that tree's content
// (after the walk); otherwise the changed side is copied over the other,
// and a folder that lies elsewhere than its note's parent follows it.
Reconcile::TChange TNoteSync::NoteChange(TNote& Note, const TDriveFile& Folder, const TSyncInfo& Pair,
                                         bool LocalChanged) {
    using C = Reconcile::TChange;
    if (IsTreeFolder(Folder) && !IsTreeNote(Note)) {
        FMoved.push_back(&Note);
        return C::None;
    }
    const auto pick = [this](const char* Label, C Change) {
        FCopy = QString::fromLatin1(Label);
        return Change;
    };
    if (Reconcile::RemoteChanged(Folder.Modified, Pair.LastChanged) && Dir != sdFromVexa)
        return LocalChanged && Dir == sd2Way ? pick("Copy1", C::ToServer) : pick("Copy2", C::ToLocal);
    if (LocalChanged && Dir != sdToVexa) return pick("Copy3", C::ToServer);
    if (FolderMoved(Note, Folder))
        return Dir == sdFromVexa ? pick("Copy4", C::ToServer) : pick("Copy5", C::ToLocal);
    return C::None;
}

bool TNoteSync::FolderMoved(TNote& Note, const TDriveFile& Folder) {
    const QString parent = GetParentFolderID(Note);
    return !IsTreeFolder(Folder) && !parent.isEmpty() && Folder.ParentID != parent;
}

QString TNoteSync::NoteActionLine(Reconcile::TAction Action, qint64 Local, const TNoteFolderEntry* Remote) const {
    using A = Reconcile::TAction;
    const QString id = Remote ? Remote->Folder->ID : QString();
    const QString local = QString::number(Local);
    switch (Action) {
    case A::LocalDeleted:
    case A::NewDeleted: return QStringLiteral("Notes.DeleteItem ") + local;
    case A::RemoteDeleted:
    case A::UnpairedDeleted:
        return Remote && IsTreeFolder(*Remote->Folder) ? QString() : QStringLiteral("GoogleDrive.DeleteFolder ") + id;
    case A::Matched: return QStringLiteral("Add1 ") + id + u' ' + local;
    case A::NewLocal: return QStringLiteral("Add2 ") + id + u' ' + local;
    case A::LocalChangedToServer:
    case A::RemoteChangedToServer: return FCopy + u' ' + local + u' ' + id;
    case A::LocalChangedToLocal:
    case A::RemoteChangedToLocal: return FCopy + u' ' + id + u' ' + local;
    default: return QString();
    }
}

void TNoteSync::TakeParentTrees() {
    for (qsizetype i = 0; i < FNotes.Count(); ++i) {
        TNote* n = FNotes.Get(i);
        if (!FPairedAtWalk.contains(n->idItem()) || !n->CanExport() || n->idTree() != 0 || n->idParent() == 0)
            continue;
        if (TNote* p = NoteByID(n->idParent())) n->SetidTree(p->idTree());
    }
}

// Notes paired with tree folders become the content of the tree: their
// notes move into it, the note itself goes to the trash.
void TNoteSync::MoveIntoTrees() {
    for (TNote* n : FMoved) {
        qint64 folderKey = 0;
        if (!KeyOfLocal(FNotePairs, n->idItem(), folderKey)) continue;
        const qint64 tree = LocalOfKey(FTreePairs, folderKey);
        if (tree <= 0) continue; // no tree for the folder: the notes stay as they are
        for (qsizetype i = FNotes.Count() - 1; i >= 0; --i) {
            TNote* d = FNotes.Get(i);
            if (d == n || !d->HasParent(n->idItem())) continue;
            const TDateTime stamp = d->LastChanged();
            if (d->idParent() == n->idItem()) d->SetidParent(0);
            d->SetidTree(qint32(tree));
            d->SetLastChanged(stamp);
            FRestamp.push_back(d);
        }
        Log(QStringLiteral("Notes.DeleteItem ") + QString::number(n->idItem()));
        const qsizetype at = FNotePairs.IndexOfSyncInfo(n->idItem(), true);
        if (at >= 0) FNotePairs.Delete(at, true);
        TrashNoteRow(*n);
    }
    FMoved.clear();
}

// The root note pairs with key 0: the documents of the sync folder itself.
void TNoteSync::PairRootNote() {
    if (FNotePairs.IndexOfSyncInfo(0, false) >= 0) return;
    TNote* root = nullptr;
    for (qsizetype i = 0; i < FNotes.Count() && !root; ++i)
        if (IsRootNote(*FNotes.Get(i))) root = FNotes.Get(i);
    const bool rootHasDocs = !FolderHasNoNoteDocuments(FRootID);
    if (Dir == sdToVexa && !rootHasDocs) {
        if (root && DeleteItems) {
            Log(QStringLiteral("Notes.DeleteItem ") + QString::number(root->idItem()));
            FNotes.DeleteItem(root->idItem(), true, true);
        }
    } else if (root) {
        FNotePairs.Add(0, root->idItem(), 0, QString(), QString());
    } else if (Dir != sdFromVexa && rootHasDocs) {
        Log(QStringLiteral("CreateRootFolder"));
        root = FNotes.AddNew();
        root->SetTitle(GetLangStr(1736));
        GiveTree(*root);
        FNotePairs.Add(0, root->idItem(), 0, QString(), QString());
    }
}

TNoteSync::TNoteKind TNoteSync::NoteKind() {
    TNoteKind k;
    k.Name = QStringLiteral("SyncNoteFolders");
    k.CountText = QStringLiteral("Notes.Count ");
    k.PairCountText = QStringLiteral("FoldersSyncInfo.Count ");
    k.StoreText = QStringLiteral("NotesStore");
    k.KindKey = NotesKindKey;
    k.PairDevice = FidDevice;
    k.OneTransaction = true;
    k.FormatAction = [this](Reconcile::TAction Action, qint64 LocalID, const TNoteFolderEntry* Remote, qint64) {
        return NoteActionLine(Action, LocalID, Remote);
    };
    k.AfterStep = [this](int Step) {
        if (Step == 3) {
            for (qsizetype i = 0; i < FNotePairs.Count(); ++i)
                if (FListed.contains(FNotePairs.Get(i)->idRecord()))
                    FPairedAtWalk.insert(FNotePairs.Get(i)->idLocalRecord());
        }
        if (Step == 5) {
            TakeParentTrees();
            MoveIntoTrees();
            FPushing = true;
        }
        if (Step == 2 || Step == 4 || Step == 5) NextStatusStep();
        if (Step == 6) PairRootNote();
    };
    k.LoadLocal = [this](TVexaItemList&) {
        FNotes.LoadAccount(FidAccount);
        FNotes.SortByLevel(false);
    };
    k.BuildRemote = [this](TNoteKind::TRemoteList& Remote) {
        if (!TreesMode) FTreePairs.Load(FidDevice, NoteTreesKindKey); // none read in this mode
        for (int i = 0; i < FDrive.FoldersCount(); ++i) {
            TDriveFile* f = FDrive.GetFolder(i);
            if (f->ReadOnly || !IsBelowRootFolder(*f) || Excluded(*f)) continue;
            // Everything inside the backup folder stays out as well.
            bool inBackup = false;
            for (const TDriveFile* p = ParentOf(*f); p && !inBackup; p = ParentOf(*p)) inBackup = Excluded(*p);
            if (inBackup) continue;
            Remote.push_back(std::make_unique<TNoteFolderEntry>(TNoteFolderEntry{KeyOf(f->ID), f}));
            FListed.insert(Remote.back()->ID);
        }
    };
    // The root note's pair (key 0) has no folder: it stays while its note does.
    k.Unreported = [this](const TSyncInfo& Pair) { return Pair.idRecord() == 0 && NoteByID(Pair.idLocalRecord()); };
    k.TakesPart = [this](TVexaItem& Local) { return !IsRootNote(static_cast<TNote&>(Local)); };
    // Tree notes are neither sent nor deleted as new ones.
    k.MayDeleteLocal = [this](TVexaItem& Local) { return !FPushing || !IsTreeNote(static_cast<TNote&>(Local)); };
    k.Matches = [this](TVexaItem& Local, TNoteFolderEntry& Remote) {
        return FolderMatchesNote(*Remote.Folder, static_cast<TNote&>(Local));
    };
    k.RemoteModified = [](const TNoteFolderEntry& Remote) { return Remote.Folder->Modified; };
    // A move or a tree folder's note counts as a change: the rule above decides.
    k.RemoteChangedTest = [this](const TNoteFolderEntry& Remote, const TSyncInfo& Pair) {
        if (Reconcile::RemoteChanged(Remote.Folder->Modified, Pair.LastChanged)) return true;
        TNote* n = NoteByID(Pair.idLocalRecord());
        return n && ((IsTreeFolder(*Remote.Folder) && !IsTreeNote(*n)) || FolderMoved(*n, *Remote.Folder));
    };
    k.Changed = [this](TVexaItem& Local, TNoteFolderEntry& Remote, const TSyncInfo& Pair, bool, bool LocalChanged) {
        return NoteChange(static_cast<TNote&>(Local), *Remote.Folder, Pair, LocalChanged);
    };
    k.NewLocalFor = [this](TVexaItemList&, TNoteFolderEntry& Remote) -> TVexaItem* {
        if (IsTreeFolder(*Remote.Folder) && FolderHasNoNoteDocuments(Remote.Folder->ID)) return nullptr;
        TNote* n = FNotes.AddNew();
        FFreshNotes.insert(n);
        return n;
    };
    k.ToLocal = [this](TNoteFolderEntry& Remote, TVexaItem& Local, bool) {
        auto& note = static_cast<TNote&>(Local);
        CopyFolderToNote(*Remote.Folder, note);
        if (FFreshNotes.contains(&note)) GiveTree(note);
    };
    k.WriteRemote = [this](TVexaItem& Local, TNoteFolderEntry& Remote) {
        auto& note = static_cast<TNote&>(Local);
        return CopyNoteToFolder(note, *Remote.Folder, GetParentFolderID(note));
    };
    k.CreateRemote = [this](TVexaItem& Local) -> qint64 {
        auto& note = static_cast<TNote&>(Local);
        if (IsTreeNote(note)) return 0;
        Log(QStringLiteral("CreateFolder ") + QString::number(note.idItem()));
        TDriveFile* created = FDrive.CreateFolder(note.Title(), GetParentFolderID(note));
        if (!created) throw EVexaError(QStringLiteral("Invalid server response"));
        FFolderByID.insert(created->ID, created);
        FFolderByKey.insert(KeyOf(created->ID), created);
        return KeyOf(created->ID);
    };
    k.DeleteRemote = [this](TNoteFolderEntry& Remote) {
        if (!IsTreeFolder(*Remote.Folder)) FDrive.Delete(*Remote.Folder, true);
    };
    k.PairWritten = [this](TSyncInfo& Pair, TVexaItem&) { FNotesWritten.insert(Pair.idLocalRecord()); };
    k.StoreLocal = [this](TVexaItemList&) {
        for (TNote* n : FRestamp) n->SetLastChanged(TDateTime::Now());
        FNotes.Store(true);
    };
    return k;
}

bool TNoteSync::NotePass() {
    Reconcile::TReconcileRun<TNoteFolderEntry, ::TSyncItems> run(*Profile);
    return run.Pass(NoteKind(), FNotes, FNotePairs).Run();
}

// --- Page and attachment converters --------------------------------------------

QByteArray TNoteSync::ExportPageAsRTF(TNoteTab& Page) {
    // The page through the document engine with the links, check boxes and
    // pictures handled as every adapter's export does; no window is needed.
    TRVIOHooks hooks;
    THyperlinkConverter::Attach(hooks);
    TRVContent content;
    if (!RVLoadRtf(Page.FormatedText().Data(), content, hooks)) {
        Log(QStringLiteral("RTF not readable: ") + Page.Name());
        return Page.FormatedText().Data();
    }
    return RVSaveRtf(content, hooks);
}

TDriveFile* TNoteSync::UploadPage(TNoteTab& Page, const QString& FolderID) {
    if (PageHasRTF(Page)) {
        QByteArray rtf = ExportPageAsRTF(Page);
        QBuffer data(&rtf);
        data.open(QIODevice::ReadOnly);
        return FDrive.Upload(data, Page.Name(), FolderID, RtfMIME, true);
    }
    QByteArray text = Page.Text().toUtf8();
    QBuffer data(&text);
    data.open(QIODevice::ReadOnly);
    return FDrive.Upload(data, Page.Name(), FolderID, QStringLiteral("text/plain; charset=UTF-8"), false);
}

void TNoteSync::CopyPageToDocument(TNoteTab& Page, TDriveFile& Document, const QString& FolderID) {
    try {
        FDrive.Move(Document, FolderID);
        FDrive.Rename(Document, Page.Name());
        QByteArray bytes;
        QString mime;
        if (PageHasRTF(Page)) {
            bytes = ExportPageAsRTF(Page);
            mime = RtfMIME;
        } else {
            bytes = Page.Text().toUtf8();
            mime = QStringLiteral("text/plain; charset=UTF-8");
        }
        QBuffer data(&bytes);
        data.open(QIODevice::ReadOnly);
        FDrive.Update(Document, data, Page.Name(), FolderID, mime);
    } catch (const std::exception& e) {
        if (!IsForbidden403(e)) throw;
        Log(QStringLiteral("Skipped (403): ") + Page.Name());
        throw EDocumentSkipped(Page.Name());
    }
}

bool TNoteSync::ReadAttachmentData(TAttachment& Att, QTemporaryFile& Into) {
    try {
        if (!Into.open()) return false;
        if (NamesAFolder(Att.FileName())) {
            QFile file(Att.FileName());
            if (!file.open(QIODevice::ReadOnly)) return false;
            char buffer[65536];
            qint64 n;
            while ((n = file.read(buffer, sizeof buffer)) > 0)
                if (Into.write(buffer, n) != n) return false;
            if (n < 0) return false;
        } else if (!Att.LoadDataFromDB(Into)) {
            return false;
        }
        Into.seek(0);
        return true;
    } catch (const std::exception& e) {
        Log(ErrorText(e));
        return false;
    }
}

TDriveFile* TNoteSync::UploadAttachment(TAttachment& Att, const QString& FolderID) {
    QTemporaryFile data;
    if (!ReadAttachmentData(Att, data)) {
        Log(QStringLiteral("Copy error ") + Att.FileName());
        return nullptr;
    }
    return FDrive.Upload(data, Att.FileName(), FolderID, QString(), false);
}

void TNoteSync::CopyAttachmentToDocument(TAttachment& Att, TDriveFile& Document, const QString& FolderID) {
    QTemporaryFile data;
    if (!ReadAttachmentData(Att, data)) {
        Log(QStringLiteral("Copy error ") + Att.FileName());
        throw EDocumentSkipped(Att.FileName());
    }
    try {
        FDrive.Move(Document, FolderID);
        FDrive.Rename(Document, Att.FileName());
        FDrive.Update(Document, data, BareFileName(Att.FileName()), FolderID, QString());
    } catch (const std::exception& e) {
        if (!IsForbidden403(e)) throw;
        Log(QStringLiteral("Skipped (403): ") + Att.FileName());
        throw EDocumentSkipped(Att.FileName());
    }
}

void TNoteSync::DownloadDocument(TDriveFile& Document, QIODevice& Out, const QString& ExportFormat) {
    if (Document.Size >= MaxDocumentSize) throw EDocumentSkipped(Document.Title);
    try {
        FDrive.Download(Document, Out, ExportFormat);
    } catch (const EDocumentSkipped&) {
        throw;
    } catch (const std::exception& e) {
        const QString text = ErrorText(e);
        if (IsForbidden403(e)) {
            Log(QStringLiteral("Skipped, no access (403): ") + Document.Title + QStringLiteral("  Path: ") +
                DrivePath(Document));
            throw EDocumentSkipped(Document.Title);
        }
        if (text.contains(QLatin1String("Can not export item to given format"))) {
            Log(QStringLiteral("Skipped, Can not export item to given format: ") + Document.Title +
                QStringLiteral("  Path: ") + DrivePath(Document));
            throw EDocumentSkipped(Document.Title);
        }
        throw;
    }
}

TNoteTab* TNoteSync::CopyDocumentToPage(TDriveFile& Document, TNoteTab& Page) {
    QByteArray text, rtf;
    bool hasText = false, hasRTF = false;
    const auto fetch = [&](QByteArray& Into, const QString& Format) {
        QBuffer buffer(&Into);
        buffer.open(QIODevice::WriteOnly);
        DownloadDocument(Document, buffer, Format);
    };
    if (Document.DocType() == ndtDocument) {
        fetch(text, PlainMIME);
        hasText = true;
        fetch(rtf, RtfMIME);
        hasRTF = true;
    } else if (Document.MIMEType == PlainMIME) {
        fetch(text, QString());
        hasText = true;
    } else {
        fetch(rtf, QString());
        hasRTF = true;
    }
    TNote* target = FindNoteOfDocument(Document, true);
    TNoteTab* page = &Page;
    if (Page.Note() != target) {
        TNoteTab* fresh = target->Tabs().AddNew();
        fresh->Assign(Page, true);
        Page.Note()->Tabs().Delete(Page.Note()->Tabs().IndexOf(&Page));
        fresh->SetLastChanged(TDateTime::Now());
        page = fresh;
    }
    page->SetName(Document.Title);
    if (hasText) page->SetText(QString::fromUtf8(text));
    page->FormatedText().Clear();
    if (hasRTF) {
        constexpr qsizetype block = 1 << 20;
        for (qsizetype at = 0; at < rtf.size(); at += block)
            page->FormatedText().Write(rtf.constData() + at, std::min(block, rtf.size() - at));
        page->FormatedText().SetPosition(0);
    }
    page->SetModified(true);
    target->SetLastChanged(TDateTime::Now());
    return page;
}

QString TNoteSync::DownloadAttachment(TDriveFile& Document, QTemporaryFile& Data) {
    QString format, extension;
    switch (Document.DocType()) {
    case ndtPresentation:
        format = QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation");
        extension = QStringLiteral(".pptx");
        break;
    case ndtSpreadsheet:
        format = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
        extension = QStringLiteral(".xlsx");
        break;
    case ndtImage:
        format = QStringLiteral("image/jpeg");
        extension = QStringLiteral(".jpeg");
        break;
    default:
        break;
    }
    if (!Data.open()) throw EVexaError(QStringLiteral("Copy error ") + Document.Title);
    DownloadDocument(Document, Data, format);
    Data.seek(0);
    return extension;
}

TAttachment* TNoteSync::WriteAttachment(TDriveFile& Document, TAttachment& Att, QIODevice& Data,
                                        const QString& Extension) {
    TNote* target = FindNoteOfDocument(Document, true);
    TAttachment* att = &Att;
    TAttachmentList& own = Att.List();
    if (own.idParent() != target->AttachmentOwnerID()) {
        TAttachment* fresh = target->GetAttachments().AddNew();
        fresh->Assign(Att, true);
        fresh->idAttachment = Att.idAttachment;
        fresh->Modified = true;
        own.Delete(own.IndexOfItem(Att.idAttachment), true);
        att = fresh;
        // The row is written anew under its new note below.
        att->idAttachment = 0;
    }
    // A name taken from a title never names a folder.
    const QString plain = DriveTitleToFileName(Document.Title);
    att->SetFileName(QFileInfo(plain).suffix().isEmpty() ? plain + Extension : plain);
    att->Modified = true;
    att->Store(true);
    att->StoreDataFromDevice(Data, true);
    target->SetModified(true);
    return att;
}

// --- The document pass ------------------------------------------------------------

// Pages pair with Google documents and plain or RTF files without the
// file name's extension, attachments with the other files, by title inside
// the folder of the note. Those of the sync folder itself belong to the
// root note.
bool TNoteSync::DocumentMatches(const TDriveFile& Document, const TDocItem& Item) {
    const auto inNoteFolder = [&](const TDriveFile& d, TNote& n) {
        if (!ParentOf(d) && d.ParentID != FRootID) return IsRootNote(n);
        return FNotePairs.FindIDs(n.idItem(), DocumentParentKey(d));
    };
    if (Item.Tab)
        return IsPageDocument(Document) && Document.Title == Item.Tab->Name() && inNoteFolder(Document, *Item.Note);
    // An attachment linking to a file outside goes up under its whole name.
    const QString& name = Item.Att->FileName();
    return !IsPageDocument(Document) && (Document.Title == BareFileName(name) || Document.Title == CleanDriveTitle(name)) &&
           inNoteFolder(Document, *Item.Note);
}

// A paired document that moved to another folder on the Drive counts as
// changed there: one way from the program it goes back, otherwise its page
// or attachment follows it into the note of that folder. Otherwise the
// changed side is copied over the other.
Reconcile::TChange TNoteSync::DocumentChange(TDocItem& Item, const TDriveFile& Document, const TSyncInfo& Pair,
                                             bool LocalChanged) {
    using C = Reconcile::TChange;
    if (Reconcile::RemoteChanged(Document.Modified, Pair.LastChanged)) return C::Default;
    if (LocalChanged) return Dir != sdToVexa ? C::ToServer : C::ToLocal;
    if (Dir == sdFromVexa) return C::ToServer;
    TNote* docNote = FindNoteOfDocument(Document, false);
    return docNote && docNote != Item.Note ? C::ToLocal : C::None;
}

// The document into its page or attachment (which may move to the note of
// the document's folder); false when it was skipped, and an item made for
// it is undone.
bool TNoteSync::ReadDocument(TDriveFile& Document, TDocItem& Item) {
    const qint64 before = Item.ID();
    try {
        if (Item.Tab) {
            TNoteTab* now = CopyDocumentToPage(Document, *Item.Tab);
            Item.Tab = now;
            Item.Note = now->Note();
        } else {
            QTemporaryFile data;
            const QString extension = DownloadAttachment(Document, data);
            // Written at once: one the user edited since the pass read it
            // keeps the edit (the store leaves it out with its pair).
            if (!FDocs.KeepsEdit(Item)) {
                Item.Att = WriteAttachment(Document, *Item.Att, data, extension);
                Item.Note = FindNoteOfDocument(Document, true);
            }
        }
    } catch (const EDocumentSkipped&) {
        if (Item.Fresh && Item.Tab) {
            TNoteTabList& tabs = Item.Note->Tabs();
            tabs.Delete(tabs.IndexOf(Item.Tab));
        } else if (Item.Fresh) {
            TAttachmentList& list = Item.Note->GetAttachments();
            for (qsizetype k = list.Count() - 1; k >= 0; --k)
                if (list.Get(k) == Item.Att) list.Delete(k, true);
        }
        // Left as it was; tried again in the next run.
        return false;
    }
    Item.Fresh = false;
    FDocs.Rekey(Item, before);
    return true;
}

// A new page or attachment uploaded into its note's folder; its key, or 0
// when nothing went (no access, unreadable data).
qint64 TNoteSync::UploadDocument(TDocItem& Item) {
    const QString folderID = GetFolderIDOfNote(*Item.Note);
    try {
        TDriveFile* created = Item.Tab ? UploadPage(*Item.Tab, folderID) : UploadAttachment(*Item.Att, folderID);
        return created ? KeyOf(created->ID) : 0;
    } catch (const std::exception& e) {
        if (!IsForbidden403(e)) throw;
        Log(QStringLiteral("Skipped (403): ") + (Item.Tab ? Item.Tab->Name() : Item.Att->FileName()));
        return 0;
    }
}

QSet<qint64> TNoteSync::KeepNoteEdits() {
    QList<qint64> touched;
    for (qsizetype i = 0; i < FNotes.Count(); ++i)
        if (FNotes.Get(i)->Modified() || FNotesWritten.contains(FNotes.Get(i)->idItem()))
            touched << FNotes.Get(i)->idItem();
    return Reconcile::KeepEditedNotes(FNotes, FNoteStamps, touched, [this](const QString& Line) { Log(Line); });
}

TNoteSync::TDocKind TNoteSync::DocumentKind() {
    TDocKind k;
    k.Name = QStringLiteral("SyncNotes");
    k.StartText = QString();
    k.CountText = QString();
    k.StoreText = QStringLiteral("NotesStore");
    k.KindKey = NoteDocumentsKindKey;
    k.PairDevice = FidDevice;
    k.OneTransaction = true;
    k.StampEditedWrites = true;
    // An answer whose page or attachment the user edited while asked (or
    // while its document came down) leaves the edit alone.
    k.KeepEditsOnAnswers = true;
    k.LeaveOutEditedAnswers = true;
    k.FormatAction = [](Reconcile::TAction, qint64, const TDocEntry*, qint64) { return QString(); };
    k.AfterStep = [](int Step) {
        if (Step == 2 || Step == 4) NextStatusStep();
    };
    k.LoadLocal = [this](TDocRunList& List) {
        FNotes.LoadTabs(true);
        FNotes.LoadAttachments(false);
        List.Load();
        // The notes' stamps as stored now, just after the note pass.
        QList<qint64> ids;
        for (qsizetype i = 0; i < FNotes.Count(); ++i)
            ids << FNotes.Get(i)->idItem();
        FNoteStamps.Keep(FNotes);
        FNoteStamps.Reread(FNotes, ids);
    };
    k.BuildRemote = [this](TDocKind::TRemoteList& Remote) {
        for (int i = 0; i < FDrive.DocumentsCount(); ++i) {
            TDriveFile* d = FDrive.GetDocument(i);
            if (!IsNoteDocument(*d) || !FindNoteOfDocument(*d, false)) continue;
            Remote.push_back(std::make_unique<TDocEntry>(TDocEntry{KeyOf(d->ID), d}));
        }
    };
    // New: the non-empty pages and the attachments below 1 GiB of the notes that may be exported.
    k.TakesPart = [](TDocItem& Item) {
        if (!Item.Note->CanExport()) return false;
        return Item.Tab ? !PageIsEmpty(*Item.Tab) : quint64(Item.Att->GetSize()) < MaxDocumentSize;
    };
    k.Matches = [this](TDocItem& Item, TDocEntry& Remote) { return DocumentMatches(*Remote.File, Item); };
    k.RemoteModified = [](const TDocEntry& Remote) { return Remote.File->Modified; };
    k.RemoteChangedTest = [this](const TDocEntry& Remote, const TSyncInfo& Pair) {
        TDocItem* item = TDocSide::Find(FDocs, Pair.idLocalRecord());
        const QString folderID = item ? GetFolderIDOfNote(*item->Note) : QString();
        return Reconcile::RemoteChanged(Remote.File->Modified, Pair.LastChanged) ||
               (item && Remote.File->ParentID != folderID);
    };
    k.Changed = [this](TDocItem& Item, TDocEntry& Remote, const TSyncInfo& Pair, bool, bool LocalChanged) {
        return DocumentChange(Item, *Remote.File, Pair, LocalChanged);
    };
    k.NewLocalFor = [this](TDocRunList& List, TDocEntry& Remote) -> TDocItem* {
        TNote* n = FindNoteOfDocument(*Remote.File, true);
        TDocItem* item = nullptr;
        if (IsPageDocument(*Remote.File)) {
            item = List.Add(*n, n->Tabs().AddNew(), nullptr);
        } else {
            item = List.Add(*n, nullptr, n->GetAttachments().AddNew());
            n->SetModified(true);
        }
        item->Fresh = true;
        return item;
    };
    k.ReadRemote = [this](TDocEntry& Remote, TDocItem& Item) { return ReadDocument(*Remote.File, Item); };
    k.WriteRemote = [this](TDocItem& Item, TDocEntry& Remote) {
        const QString folderID = GetFolderIDOfNote(*Item.Note);
        try {
            if (Item.Tab)
                CopyPageToDocument(*Item.Tab, *Remote.File, folderID);
            else
                CopyAttachmentToDocument(*Item.Att, *Remote.File, folderID);
        } catch (const EDocumentSkipped&) {
            return false; // tried again in the next run
        }
        return true;
    };
    k.CreateRemote = [this](TDocItem& Item) { return UploadDocument(Item); };
    k.DeleteRemote = [this](TDocEntry& Remote) { FDrive.Delete(*Remote.File, true); };
    k.DeleteLocal = [this](TDocItem& Item) {
        if (Item.Tab) {
            Item.Tab->GetList().DeleteItem(Item.Tab, true, true);
        } else {
            const qint64 id = Item.Att->idAttachment;
            Item.Att->List().Delete(Item.Att->List().IndexOfItem(id), true);
        }
    };
    // A page or attachment that moved to another note took a new id.
    k.PairWritten = [](TSyncInfo& Pair, TDocItem& Item) {
        if (Pair.idLocalRecord() != Item.ID()) Pair.SetidLocalRecord(Item.ID());
    };
    k.SetRecordRemote = [this](TNoteConflict& Record, TDocEntry& Remote) {
        Record.Title2 = Remote.File->Title;
        Record.Document = Remote.File;
        const qsizetype at = FDocPairs.IndexOfSyncInfo(Remote.ID, false);
        if (at >= 0) Record.idLocal = FDocPairs.Get(at)->idLocalRecord();
    };
    // Inside the pass's transaction, before the document pairs (also for
    // the conflict answers).
    k.StoreLocal = [this](TDocRunList&) {
        const QSet<qint64> edited = KeepNoteEdits();
        FNotes.Store(true);
        // The pages and attachments brought into a note the note pass paired
        // are part of its state: its pair is stamped after them. A note the
        // user edited meanwhile keeps its pair's stamp.
        for (qsizetype i = 0; i < FNotePairs.Count(); ++i) {
            TSyncInfo& pair = *FNotePairs.Get(i);
            const qint64 id = pair.idLocalRecord();
            if (FNotesWritten.contains(id) && !edited.contains(id) && NoteByID(id)) pair.Changed = true;
        }
        FNotePairs.Store(false, true);
        // Once: the store of the conflict answers leaves the notes' pairs
        // as they are (a note or folder renamed while the user was asked is
        // seen as changed next run).
        FNotesWritten.clear();
    };
    return k;
}

bool TNoteSync::DocumentPass(const Reconcile::TAskConflicts& Ask) {
    Reconcile::TReconcileRun<TDocEntry, TNoteConflict, TDocSide> run(*Profile);
    if (!run.Pass(DocumentKind(), FDocs, FDocPairs).Run()) return false;
    // The run settles the answers. The conflicts of pages and attachments
    // edited meanwhile are not asked (skipped): the next run sees both sides
    // changed again.
    run.ApplyConflicts([&](std::vector<::TSyncItems>& Records) {
        const size_t first = FConflicts.size();
        return Reconcile::AskKeptConflicts(
            Records,
            [&](size_t i) {
                const TNoteConflict& c = run.Conflicts()[i];
                if (FDocs.LeftOut(c.idLocal)) return false;
                FConflicts.push_back(c);
                return true;
            },
            [&](size_t k, int Direction) { FConflicts[first + k].Direction = Direction; }, Ask);
    });
    return true;
}

QString ResolveRootFolder(INoteDrive& Drive, const QString& RootFolder) {
    if (RootFolder.isEmpty()) {
        Drive.Load(QString());
        return Drive.RootFolderID();
    }
    const QString driveRoot = Drive.RootFolderID();
    Drive.Load(Drive.QuoteQueryValue(driveRoot) + QStringLiteral(" in parents and title = ") +
               Drive.QuoteQueryValue(RootFolder) + QStringLiteral(" and trashed = false"));
    // The first such folder in the client's order; others are logged.
    const QString wanted = CleanDriveTitle(RootFolder);
    QString id;
    for (int i = 0; i < Drive.FoldersCount(); ++i) {
        TDriveFile* f = Drive.GetFolder(i);
        if (f->Title != wanted || f->ParentID != driveRoot) continue;
        if (id.isEmpty())
            id = f->ID;
        else if (f->ID != id)
            Log(QStringLiteral("Another root folder ") + f->ID);
    }
    if (id.isEmpty()) {
        TDriveFile* created = Drive.CreateFolder(RootFolder, QString());
        if (!created) throw EVexaError(QStringLiteral("Invalid server response"));
        id = created->ID;
    }
    Drive.Load(QString());
    return id;
}

} // namespace

bool SyncNotes(TDB& DB, qint32 idDevice, qint32 idAccount, INoteDrive& Drive, TNoteList& Notes,
               TNoteConflictList& ConflictList, TThreadParam& Profile, QString& RootFolderID,
               const Reconcile::TAskConflicts& Ask) {
    SetStatusText(GetLangStr(1031));
    RootFolderID = ResolveRootFolder(Drive, Profile.Params().Values(QStringLiteral("RootFolder")));
    Log(QStringLiteral("GoogleDrive.FoldersCount ") + QString::number(Drive.FoldersCount()));
    Log(QStringLiteral("GoogleDrive.DocumentsCount ") + QString::number(Drive.DocumentsCount()));
    TNoteSync sync(DB, idDevice, idAccount, Drive, Notes, ConflictList, RootFolderID);
    sync.Dir = Profile.Direction();
    sync.DeleteItems = Profile.DeleteItems();
    sync.TreesMode = Profile.Params().Values(QStringLiteral("SyncNoteTrees")) == u"1";
    sync.Profile = &Profile;
    sync.IndexListing();
    if (sync.TreesMode && !sync.SyncNoteTrees()) return false;
    if (!sync.NotePass()) return false;
    return sync.DocumentPass(Ask);
}

} // namespace GoogleNotes
