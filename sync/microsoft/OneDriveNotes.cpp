#include "sync/microsoft/OneDriveNotes.h"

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
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/web/WebAPIClient.h"
#include "sync/forms/HyperlinkConverter.h"
#include "sync/framework/LoadedStamps.h"
#include "sync/framework/NoteFilesSide.h"
#include "sync/framework/ReconcilePass.h"
#include "sync/microsoft/MS365SyncRecords.h"
#include "sync/microsoft/OneDrive.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryFile>
#include <algorithm>
#include <memory>
#include <optional>

namespace MS365Sync {

namespace {

// Attachments of this size or more never go up.
constexpr qint64 NoteMaxAttachmentSize = 0x40000000;

void NoteLog(const QString& Text) {
    AddLog(Text);
}

QString NoteNum(qint64 Value) {
    return QString::number(Value);
}

bool NoteOutward(TSyncDirection D) {
    return D == sd2Way || D == sdFromVexa;
}
bool NoteInward(TSyncDirection D) {
    return D == sd2Way || D == sdToVexa;
}

QString NoteErrorText(const std::exception& E) {
    if (const auto* v = dynamic_cast<const EVexaError*>(&E)) return v->Message();
    return QString::fromUtf8(E.what());
}

bool NoteTabHasRTF(TNoteTab& Tab) {
    const QByteArray& data = Tab.FormatedText().Data();
    return data.size() > 1 && data.startsWith("{\\rtf1");
}

bool NoteTabIsEmpty(TNoteTab& Tab) {
    return Tab.FormatedText().Size() <= 1 && Tab.Text().trimmed().isEmpty();
}

bool NoteNamesAFolder(const QString& FileName) {
    return FileName.contains(u'/') || FileName.contains(u'\\');
}

// The stored name without its folder part.
QString NoteBareFileName(const QString& FileName) {
    const qsizetype at = std::max(FileName.lastIndexOf(u'/'), FileName.lastIndexOf(u'\\'));
    return at < 0 ? FileName : FileName.mid(at + 1);
}

QString NoteLowerExt(const QString& Title) {
    const qsizetype dot = Title.lastIndexOf(u'.');
    return dot < 0 ? QString() : Title.mid(dot).toLower();
}

// The remote change test: more than the margin after the pair's stamp.
bool NoteRemoteChanged(const TODFileInfo& File, const TSyncInfo& Row) {
    return File.Modified().Value() > Row.LastChanged.Value() + ChangeMargin;
}

// The tab's rich text read and written again by the document engine, links
// and the note editor's own items kept; "not readable" skips the document.
QByteArray NoteTabRTF(TNoteTab& Tab) {
    TRVIOHooks hooks;
    THyperlinkConverter::Attach(hooks);
    TRVContent content;
    if (!RVLoadRtf(Tab.FormatedText().Data(), content, hooks)) {
        NoteLog(QStringLiteral("RTF not readable: ") + Tab.Name());
        throw EDocumentSkipped(Tab.Name());
    }
    return RVSaveRtf(content, hooks);
}

// A downloaded ".rtf" file the engine cannot read never replaces a tab's text.
void NoteCheckRTF(const QByteArray& Data, const QString& Title) {
    TRVIOHooks hooks;
    THyperlinkConverter::Attach(hooks);
    TRVContent content;
    if (!RVLoadRtf(Data, content, hooks)) {
        NoteLog(QStringLiteral("RTF not readable: ") + Title);
        throw EDocumentSkipped(Title);
    }
}

// The state of one note step.
class TNotesRun {
public:
    TNotesRun(TDB& DB, qint32 idDevice, TOneDrive& OneDrive, TNoteList& Notes, TSyncInfoList& FolderRows,
              TSyncInfoList* TreeRows)
        : FDB(DB), FidDevice(idDevice), FOneDrive(OneDrive), FNotes(Notes), FFolderRows(FolderRows),
          FTreeRows(TreeRows) {}

    TDB& FDB;
    qint32 FidDevice;
    TOneDrive& FOneDrive;
    TNoteList& FNotes;
    TSyncInfoList& FFolderRows;
    TSyncInfoList* FTreeRows;
    QString FAppRootID;

    // --- Folders ------------------------------------------------------------

    // The listed folder of a remote hash, through an index that follows
    // the folders the client appends (CreateFolder).
    TODFileInfo* FolderByHash(qint64 Hash) const {
        if (Hash == 0) return nullptr;
        if (qsizetype(FFolderIndex.size()) != qsizetype(FOneDrive.FoldersCount())) {
            FFolderIndex.clear();
            FFolderByHash.clear();
            for (int i = 0; i < FOneDrive.FoldersCount(); ++i) {
                TODFileInfo* f = FOneDrive.GetFolder(i);
                FFolderIndex.push_back(f);
                const qint64 h = TextHash64(f->ID());
                if (!FFolderByHash.contains(h)) FFolderByHash.insert(h, f); // the first listed answers
            }
        }
        return FFolderByHash.value(Hash, nullptr);
    }
    mutable std::vector<TODFileInfo*> FFolderIndex;
    mutable QHash<qint64, TODFileInfo*> FFolderByHash;

    // The folder paired with the note, or "Folder sync error." without a pair.
    QString NoteFolderID(qint64 idNote) const {
        qint64 hash = 0;
        if (!FFolderRows.FindID(idNote, hash, true)) throw EVexaError(QStringLiteral("Folder sync error."));
        const TODFileInfo* f = FolderByHash(hash);
        return f ? f->ID() : QString();
    }

    // The folder that should hold the note's folder: its parent's, or its tree's.
    QString NoteParentFolderID(const TNote& Note) const {
        qint64 hash = 0;
        if (Note.idParent() != 0) {
            if (!FFolderRows.FindID(Note.idParent(), hash, true)) return QString();
        } else if (!FTreeRows || !FTreeRows->FindID(Note.idTree(), hash, true)) {
            return QString();
        }
        const TODFileInfo* f = FolderByHash(hash);
        return f ? f->ID() : QString();
    }

    TNote* NoteOfFolderHash(qint64 Hash) const {
        qint64 id = 0;
        const qsizetype i = FFolderRows.IndexOfSyncInfo(Hash, false);
        if (i < 0) return nullptr;
        id = FFolderRows.Get(i)->idLocalRecord();
        return static_cast<TNote*>(FNotes.FindItem(id));
    }

    bool FolderMatchesNote(const TODFileInfo& Folder, const TNote& Note) const {
        if (Folder.ParentID() == FAppRootID || Folder.Title() != SafeFileName(Note.Title())) return false;
        const qint64 parent = TextHash64(Folder.ParentID());
        if (Note.idParent() != 0) return FFolderRows.FindIDs(parent, Note.idParent());
        return FTreeRows && FTreeRows->FindIDs(parent, Note.idTree());
    }

    void FolderToNote(const TODFileInfo& Folder, TNote& Note) {
        qint32 tree = 0;
        const bool top = Folder.ParentID() == FAppRootID;
        const qint64 parentHash = TextHash64(Folder.ParentID());
        if (!top && FTreeRows) {
            qint64 id = 0;
            const qsizetype i = FTreeRows->IndexOfSyncInfo(parentHash, false);
            if (i >= 0) id = FTreeRows->Get(i)->idLocalRecord();
            tree = qint32(id);
        }
        if (top || tree != 0) {
            if (Note.idParent() != 0) Note.SetidParent(0);
        } else if (TNote* parent = NoteOfFolderHash(parentHash); parent && parent != &Note) {
            Note.SetidParent(parent->idItem());
        } else {
            NoteLog(QStringLiteral("Parent folder not found ") + Folder.Title());
        }
        if (tree != 0) Note.SetidTree(tree);
        Note.SetTitle(Folder.Title());
    }

    void NoteToFolder(TNote& Note, TODFileInfo& Folder, const QString& ParentID) {
        try {
            if (!ParentID.isEmpty() && Folder.ParentID() != ParentID) FOneDrive.Move(Folder, ParentID, QString());
            const QString name = SafeFileName(Note.Title());
            if (Folder.Title() != name) FOneDrive.Rename(Folder, name);
        } catch (const std::exception& e) {
            throw EVexaError(NoteErrorText(e) + QStringLiteral("\r\nFolder: ") + Note.Title());
        }
    }

    // --- Files --------------------------------------------------------------

    // The note of the file's folder, else "Parent folder not found ".
    TNote* DocumentNoteID(const TODFileInfo& File) const {
        TNote* n = NoteOfFolderHash(TextHash64(File.ParentID()));
        if (!n) throw EVexaError(QStringLiteral("Parent folder not found ") + File.Title());
        return n;
    }

    bool DocumentMatchesTab(const TODFileInfo& File, const TNoteTab& Tab) const {
        return IsNoteDocument(File) && NameWithoutExt(File.Title()) == SafeFileName(Tab.Name()) &&
               !File.ParentID().isEmpty() && Tab.Note() &&
               FFolderRows.FindIDs(TextHash64(File.ParentID()), Tab.Note()->idItem());
    }
    bool DocumentMatchesAttachment(const TODFileInfo& File, const TAttachment& A, const TNote& Note) const {
        return !IsNoteDocument(File) &&
               (File.Title() == A.FileName() || AttachmentFileName(File.Title()) == A.FileName()) &&
               !File.ParentID().isEmpty() && FFolderRows.FindIDs(TextHash64(File.ParentID()), Note.idItem());
    }

    void DownloadDocument(const TODFileInfo& File, QIODevice& Into) {
        try {
            FOneDrive.Download(File, Into, 0, 0);
        } catch (const EHTTPStatusError& e) {
            if (e.Status() != 403) throw;
            NoteLog(QStringLiteral("Skipped, no access (403): ") + File.Title());
            throw EDocumentSkipped(File.Title());
        }
    }

    QByteArray DownloadBytes(const TODFileInfo& File) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        DownloadDocument(File, buffer);
        return data;
    }

    void UploadTabRTF(TNoteTab& Tab, TODFileInfo* File, const QString& ParentID, TODFileInfo** Made = nullptr) {
        QByteArray rtf = NoteTabRTF(Tab);
        QBuffer stream(&rtf);
        stream.open(QIODevice::ReadOnly);
        if (File) {
            FOneDrive.Update(stream, *File, Tab.Created(), Tab.LastChanged());
        } else {
            TODFileInfo* made = FOneDrive.Upload(stream, SafeFileName(Tab.Name()) + QStringLiteral(".rtf"), ParentID,
                                                 Tab.Created(), Tab.LastChanged(), QString(), 0);
            if (Made) *Made = made;
        }
    }

    // False when the file was not written (logged): the change goes again next run.
    bool TabToDocument(TNoteTab& Tab, TODFileInfo& File, const QString& ParentID) {
        try {
            const bool rtf = NoteTabHasRTF(Tab);
            if (!ParentID.isEmpty() && File.ParentID() != ParentID) FOneDrive.Move(File, ParentID, QString());
            const QString name = SafeFileName(Tab.Name()) + (rtf ? QStringLiteral(".rtf") : QStringLiteral(".txt"));
            if (File.Title() != name) FOneDrive.Rename(File, name);
            if (rtf) {
                UploadTabRTF(Tab, &File, ParentID);
            } else {
                QByteArray text = Tab.Text().toUtf8();
                QBuffer stream(&text);
                stream.open(QIODevice::ReadOnly);
                FOneDrive.Update(stream, File, Tab.Created(), Tab.LastChanged());
            }
            return true;
        } catch (const std::exception&) {
            NoteLog(QStringLiteral("Copy error ") + Tab.Name());
            return false;
        }
    }

    // The attachment's data: the linked file, else the stored data.
    bool AttachmentData(TAttachment& A, QTemporaryFile& Into) {
        if (!Into.open()) return false;
        if (NoteNamesAFolder(A.FileName())) {
            QFile file(A.FileName());
            if (!file.open(QIODevice::ReadOnly)) return false;
            char buffer[65536];
            qint64 n;
            while ((n = file.read(buffer, sizeof buffer)) > 0)
                if (Into.write(buffer, n) != n) return false;
            if (n < 0) return false;
        } else {
            A.StoreDataToStream(Into);
        }
        Into.seek(0);
        return true;
    }

    bool AttachmentToDocument(TAttachment& A, TODFileInfo& File, const QString& ParentID) {
        try {
            if (!ParentID.isEmpty() && File.ParentID() != ParentID) FOneDrive.Move(File, ParentID, QString());
            const QString name = NoteBareFileName(A.FileName());
            if (File.Title() != name) FOneDrive.Rename(File, name);
            QTemporaryFile data;
            if (!AttachmentData(A, data)) throw EVexaError(QStringLiteral("Copy error ") + A.FileName());
            FOneDrive.Update(data, File, TDateTime(), A.LastChanged);
            return true;
        } catch (const std::exception&) {
            NoteLog(QStringLiteral("Copy error ") + A.FileName());
            return false;
        }
    }

    // The file into the tab (Data: the file's bytes when already downloaded);
    // the tab that holds it now (a copy when it moved to another note).
    TNoteTab* DocumentToTab(const TODFileInfo& File, TNoteTab& Tab, const QByteArray* Data) {
        const QString ext = NoteLowerExt(File.Title());
        QByteArray fetched;
        if (!Data && (ext == u".txt" || ext == u".rtf")) {
            fetched = DownloadBytes(File);
            Data = &fetched;
        }
        if (ext == u".rtf" && Data) NoteCheckRTF(*Data, File.Title());
        TNote* note = DocumentNoteID(File);
        TNoteTab* tab = &Tab;
        if (Tab.Note() != note) {
            TNoteTab* copy = note->Tabs().AddNew();
            copy->Assign(Tab, true);
            TNoteTabList& old = Tab.GetList();
            old.Delete(old.IndexOf(&Tab));
            copy->SetLastChanged(TDateTime::Now());
            tab = copy;
        }
        tab->SetName(NameWithoutExt(File.Title()));
        tab->FormatedText().Clear();
        if (ext != u".txt") {
            tab->SetModified(true);
            tab->SetText(QString());
            if (ext == u".rtf" && Data) {
                constexpr qsizetype block = 1 << 20;
                for (qsizetype at = 0; at < Data->size(); at += block)
                    tab->FormatedText().Write(Data->constData() + at, std::min(block, Data->size() - at));
                tab->FormatedText().SetPosition(0);
            }
        } else {
            tab->SetText(Data ? QString::fromUtf8(*Data) : QString());
        }
        tab->SetModified(true);
        if (TNote* n = tab->Note()) n->SetLastChanged(TDateTime::Now());
        return tab;
    }

    // The file into the attachment (Data: downloaded already, at its start).
    TAttachment* DocumentToAttachment(const TODFileInfo& File, TAttachment& A, QIODevice* Data) {
        QTemporaryFile fetched;
        if (!Data) {
            if (!fetched.open()) throw EVexaError(QStringLiteral("Copy error ") + File.Title());
            DownloadDocument(File, fetched);
            Data = &fetched;
        }
        TNote* note = DocumentNoteID(File);
        TAttachment* att = &A;
        TAttachmentList& own = A.List();
        if (own.idParent() != note->AttachmentOwnerID()) {
            // The row moves with its identifier: the copy under the new note
            // writes it; the old object stays behind unchanged.
            TAttachment* copy = note->GetAttachments().AddNew();
            copy->Assign(A, true);
            copy->LastChanged = A.LastChanged;
            copy->Modified = true;
            A.Modified = false;
            att = copy;
        }
        att->SetFileName(AttachmentFileName(File.Title()));
        att->Modified = true;
        att->Store(true);
        Data->seek(0);
        att->StoreDataFromDevice(*Data, true);
        return att;
    }
};

} // namespace

QString NameWithoutExt(const QString& Name) {
    const qsizetype dot = Name.lastIndexOf(u'.');
    return dot < 0 ? QString() : Name.left(dot);
}

bool IsNoteDocument(const TODFileInfo& File) {
    const QString ext = NoteLowerExt(File.Title());
    return ext == u".rtf" || ext == u".txt";
}

QString AttachmentFileName(const QString& Title) {
    const QString name = SafeFileName(Title).trimmed();
    if (name.isEmpty() || name == u"." || name == u"..") return QStringLiteral("_");
    return name;
}

namespace {

// A tree takes its folder's title; a folder takes the safe form of its tree's name.
void FolderToTree(const TODFileInfo& Folder, TTreeInfo& Tree) {
    Tree.SetName(Folder.Title());
}

void TreeToFolder(TOneDrive& OneDrive, const TTreeInfo& Tree, TODFileInfo& Folder) {
    const QString name = SafeFileName(Tree.GetName());
    if (Folder.Title() != name) OneDrive.Rename(Folder, name);
}

} // namespace

namespace {

// A folder of the app folder's top level (a note tree) as the pass sees it.
struct TTreeFolderEntry {
    qint64 ID = 0; // TextHash64 of the drive id
    TODFileInfo* Folder = nullptr;
};
using TTreeFolderKind = Reconcile::TPassKind<TTreeFolderEntry>;

QString TreeActionLine(Reconcile::TAction Action, qint64 Local, const TTreeFolderEntry* Remote) {
    using A = Reconcile::TAction;
    const QString id = Remote ? Remote->Folder->ID() : QString();
    switch (Action) {
    case A::LocalDeleted:
    case A::NewDeleted: return QStringLiteral("Trees.DeleteItem ") + NoteNum(Local);
    case A::RemoteDeleted:
    case A::UnpairedDeleted: return QStringLiteral("OneDrive.DeleteFolder ") + id;
    case A::Matched: return QStringLiteral("Add1 ") + id + u' ' + NoteNum(Local);
    case A::NewLocal: return QStringLiteral("Add2 ") + id + u' ' + NoteNum(Local);
    case A::LocalChangedToServer:
    case A::RemoteChangedToServer: return QStringLiteral("Copy1 ") + NoteNum(Local) + u' ' + id;
    case A::LocalChangedToLocal:
    case A::RemoteChangedToLocal: return QStringLiteral("Copy2 ") + id + u' ' + NoteNum(Local);
    default: return QString();
    }
}

// Trees pair with the folders of the app folder by name; a deleted tree
// leaves its notes without a tree. The local side wins one way from the
// program, or two-way when it is the one that changed.
TTreeFolderKind TreeFolderKind(TDB& DB, qint32 idDevice, qint32 idAccount, TSyncDirection Direction,
                               TOneDrive& OneDrive) {
    TTreeFolderKind k;
    k.Name = QStringLiteral("SyncNoteTrees");
    k.CountText = QStringLiteral("Trees.Count ");
    k.StoreText = QStringLiteral("TreesStore");
    k.KindKey = dbNoteTrees;
    k.PairDevice = idDevice;
    k.ReportProgress = false;
    k.OneTransaction = true;
    k.LogLine = NoteLog;
    k.FormatAction = [](Reconcile::TAction Action, qint64 LocalID, const TTreeFolderEntry* Remote, qint64) {
        return TreeActionLine(Action, LocalID, Remote);
    };
    k.LoadLocal = [idAccount](TVexaItemList& Local) {
        auto& trees = static_cast<TNoteTreeInfoList&>(Local);
        trees.SetDefaultidAccount(idAccount);
        trees.LoadAccount(idAccount);
    };
    k.BuildRemote = [&OneDrive](TTreeFolderKind::TRemoteList& Remote) {
        const QString root = OneDrive.GetAppRootFolderID();
        for (int i = 0; i < OneDrive.FoldersCount(); ++i) {
            TODFileInfo* f = OneDrive.GetFolder(i);
            if (f->ParentID() == root && f->Title() != BackupFolderName)
                Remote.push_back(std::make_unique<TTreeFolderEntry>(TTreeFolderEntry{TextHash64(f->ID()), f}));
        }
    };
    k.Matches = [](TVexaItem&, TTreeFolderEntry&) { return true; };
    k.LocalMatchKey = [](TVexaItem& Local) { return SafeFileName(static_cast<TTreeInfo&>(Local).GetName()); };
    k.RemoteMatchKey = [](const TTreeFolderEntry& Remote) { return Remote.Folder->Title(); };
    k.RemoteModified = [](const TTreeFolderEntry& Remote) { return Remote.Folder->Modified(); };
    k.RemoteChangedTest = [](const TTreeFolderEntry& Remote, const TSyncInfo& Pair) {
        return NoteRemoteChanged(*Remote.Folder, Pair);
    };
    k.Changed = [Direction](TVexaItem&, TTreeFolderEntry&, const TSyncInfo&, bool, bool LocalChanged) {
        return Direction == sdFromVexa || (Direction == sd2Way && LocalChanged) ? Reconcile::TChange::ToServer
                                                                                 : Reconcile::TChange::ToLocal;
    };
    k.ToLocal = [](TTreeFolderEntry& Remote, TVexaItem& Local, bool) {
        FolderToTree(*Remote.Folder, static_cast<TTreeInfo&>(Local));
    };
    k.WriteRemote = [&OneDrive](TVexaItem& Local, TTreeFolderEntry& Remote) {
        TreeToFolder(OneDrive, static_cast<TTreeInfo&>(Local), *Remote.Folder);
        return true;
    };
    k.NewLocal = [idAccount](TVexaItemList& Local) -> TVexaItem* {
        TTreeInfo* t = static_cast<TNoteTreeInfoList&>(Local).AddNew();
        t->SetidAccount(idAccount);
        return t;
    };
    k.CreateRemote = [&OneDrive](TVexaItem& Local) -> qint64 {
        const auto& tree = static_cast<TTreeInfo&>(Local);
        NoteLog(QStringLiteral("CreateFolder ") + NoteNum(tree.idItem()));
        TODFileInfo* made = OneDrive.CreateFolder(SafeFileName(tree.GetName()), QString(), QString());
        if (!made) throw EVexaError(QStringLiteral("Folder not created: ") + tree.GetName());
        return TextHash64(made->ID());
    };
    k.DeleteRemote = [&OneDrive](TTreeFolderEntry& Remote) { OneDrive.Delete(*Remote.Folder); };
    // The tree's notes stay, without a tree; the pass takes the tree out of the list.
    k.DeleteLocal = [&DB](TVexaItem& Local) {
        const qint64 id = Local.idItem();
        DeleteNoteTreeRow(DB, id);
    };
    k.StoreLocal = [](TVexaItemList& Local) { static_cast<TNoteTreeInfoList&>(Local).Store(true); };
    return k;
}

} // namespace

bool SyncNoteTrees(TDB& DB, qint32 idDevice, qint32 idAccount, TSyncDirection Direction, TOneDrive& OneDrive,
                   bool DeleteItems, TSyncInfoList& TreeRows) {
    TNoteTreeInfoList trees(DB);
    const auto profile = StepProfile(Direction, DeleteItems);
    Reconcile::TReconcileRun<TTreeFolderEntry, ::TSyncItems> run(*profile);
    return run.Pass(TreeFolderKind(DB, idDevice, idAccount, Direction, OneDrive), trees, TreeRows).Run();
}

namespace {

// A folder below a tree's folder (a note) as the note pass sees it.
struct TNoteFolderEntry {
    qint64 ID = 0; // TextHash64 of the drive id
    TODFileInfo* Folder = nullptr;
};
using TNoteFolderKind = Reconcile::TPassKind<TNoteFolderEntry>;

// The notes against the folders below the trees' folders: paired by name
// inside the paired parent, a folder moved on either side moves the other.
struct TNoteFolderPass {
    TNotesRun& Run;
    qint32 idAccount;
    TSyncDirection Direction;
    // The log label of the copy at hand ("Copy1" ... "Copy5").
    QString Copy{};
    QSet<qint64> Listed{};
    // The notes whose folder was listed and paired before the walk.
    QSet<qint64> PairedAtWalk{};

    TNote* NoteOf(const TSyncInfo& Pair) const { return static_cast<TNote*>(Run.FNotes.FindItem(Pair.idLocalRecord())); }
    Reconcile::TChange Changed(TNote& Note, const TODFileInfo& Folder, const TSyncInfo& Pair, bool LocalChanged);
    QString ActionLine(Reconcile::TAction Action, qint64 Local, const TNoteFolderEntry* Remote) const;
    // A paired note without a tree takes its parent's (parents come first).
    void TakeParentTrees();
    TNoteFolderKind Kind();
};

Reconcile::TChange TNoteFolderPass::Changed(TNote& Note, const TODFileInfo& Folder, const TSyncInfo& Pair,
                                            bool LocalChanged) {
    using C = Reconcile::TChange;
    const bool remote = NoteRemoteChanged(Folder, Pair);
    const auto pick = [this](const char* Label, C Change) {
        Copy = QString::fromLatin1(Label);
        return Change;
    };
    if (remote && NoteInward(Direction))
        return LocalChanged && NoteOutward(Direction) ? pick("Copy1", C::ToServer) : pick("Copy2", C::ToLocal);
    if (LocalChanged && NoteOutward(Direction)) return pick("Copy3", C::ToServer);
    if (Folder.ParentID() != Run.NoteParentFolderID(Note))
        return Direction == sdFromVexa ? pick("Copy4", C::ToServer) : pick("Copy5", C::ToLocal);
    return C::None;
}

QString TNoteFolderPass::ActionLine(Reconcile::TAction Action, qint64 Local, const TNoteFolderEntry* Remote) const {
    using A = Reconcile::TAction;
    const QString id = Remote ? Remote->Folder->ID() : QString();
    switch (Action) {
    case A::LocalDeleted:
    case A::NewDeleted: return QStringLiteral("Notes.DeleteItem ") + NoteNum(Local);
    case A::RemoteDeleted:
    case A::UnpairedDeleted: return QStringLiteral("OneDrive.DeleteFolder ") + id;
    case A::Matched: return QStringLiteral("Add1 ") + id + u' ' + NoteNum(Local);
    case A::NewLocal: return QStringLiteral("Add2 ") + id + u' ' + NoteNum(Local);
    case A::LocalChangedToServer:
    case A::RemoteChangedToServer: return Copy + u' ' + NoteNum(Local) + u' ' + id;
    case A::LocalChangedToLocal:
    case A::RemoteChangedToLocal: return Copy + u' ' + id + u' ' + NoteNum(Local);
    default: return QString();
    }
}

void TNoteFolderPass::TakeParentTrees() {
    TNoteList& notes = Run.FNotes;
    for (qsizetype i = 0; i < notes.Count(); ++i) {
        TNote* n = static_cast<TNote*>(notes.Get(i));
        if (!PairedAtWalk.contains(n->idItem()) || n->idTree() != 0 || n->idParent() == 0) continue;
        if (auto* p = static_cast<TNote*>(notes.FindItem(n->idParent()))) n->SetidTree(p->idTree());
    }
}

TNoteFolderKind TNoteFolderPass::Kind() {
    TNoteFolderKind k;
    k.Name = QStringLiteral("SyncNoteFolders");
    k.StartText = QString();
    k.CountText = QStringLiteral("Notes.Count ");
    k.PairCountText = QStringLiteral("FoldersSyncInfo.Count ");
    k.StoreText = QStringLiteral("NotesStore");
    k.KindKey = dbNoteFolders;
    k.PairDevice = Run.FidDevice;
    k.OneTransaction = true;
    k.LogLine = NoteLog;
    k.FormatAction = [this](Reconcile::TAction Action, qint64 LocalID, const TNoteFolderEntry* Remote, qint64) {
        return ActionLine(Action, LocalID, Remote);
    };
    k.AfterStep = [this](int Step) {
        if (Step == 3) {
            for (qsizetype i = 0; i < Run.FFolderRows.Count(); ++i) {
                const TSyncInfo& pair = *Run.FFolderRows.Get(i);
                if (Listed.contains(pair.idRecord())) PairedAtWalk.insert(pair.idLocalRecord());
            }
        }
        if (Step == 5) TakeParentTrees();
        if (Step == 2 || Step == 4 || Step == 5) NextStatusStep();
    };
    k.LoadLocal = [this](TVexaItemList& Local) {
        auto& notes = static_cast<TNoteList&>(Local);
        notes.SetDefaultidAccount(idAccount);
        notes.LoadAccount(idAccount);
        notes.SortByLevel(false);
    };
    k.BuildRemote = [this](TNoteFolderKind::TRemoteList& Remote) {
        for (int i = 0; i < Run.FOneDrive.FoldersCount(); ++i) {
            TODFileInfo* f = Run.FOneDrive.GetFolder(i);
            if (f->ParentID() == Run.FAppRootID) continue;
            Remote.push_back(std::make_unique<TNoteFolderEntry>(TNoteFolderEntry{TextHash64(f->ID()), f}));
            Listed.insert(Remote.back()->ID);
        }
    };
    // A note without a folder of its own is left alone.
    k.Unreported = [this](const TSyncInfo& Pair) { return Pair.idRecord() == 0 && NoteOf(Pair); };
    k.Matches = [this](TVexaItem& Local, TNoteFolderEntry& Remote) {
        return Run.FolderMatchesNote(*Remote.Folder, static_cast<TNote&>(Local));
    };
    k.LocalMatchKey = [](TVexaItem& Local) { return SafeFileName(static_cast<TNote&>(Local).Title()); };
    k.RemoteMatchKey = [](const TNoteFolderEntry& Remote) { return Remote.Folder->Title(); };
    k.RemoteModified = [](const TNoteFolderEntry& Remote) { return Remote.Folder->Modified(); };
    // A folder that lies elsewhere than its note's parent counts as a change.
    k.RemoteChangedTest = [this](const TNoteFolderEntry& Remote, const TSyncInfo& Pair) {
        if (NoteRemoteChanged(*Remote.Folder, Pair)) return true;
        const TNote* n = NoteOf(Pair);
        return n && Remote.Folder->ParentID() != Run.NoteParentFolderID(*n);
    };
    k.Changed = [this](TVexaItem& Local, TNoteFolderEntry& Remote, const TSyncInfo& Pair, bool, bool LocalChanged) {
        return Changed(static_cast<TNote&>(Local), *Remote.Folder, Pair, LocalChanged);
    };
    k.ToLocal = [this](TNoteFolderEntry& Remote, TVexaItem& Local, bool) {
        Run.FolderToNote(*Remote.Folder, static_cast<TNote&>(Local));
    };
    k.WriteRemote = [this](TVexaItem& Local, TNoteFolderEntry& Remote) {
        auto& note = static_cast<TNote&>(Local);
        Run.NoteToFolder(note, *Remote.Folder, Run.NoteParentFolderID(note));
        return true;
    };
    k.NewLocal = [](TVexaItemList& Local) -> TVexaItem* { return static_cast<TNoteList&>(Local).AddNew(); };
    k.CreateRemote = [this](TVexaItem& Local) -> qint64 {
        auto& note = static_cast<TNote&>(Local);
        NoteLog(QStringLiteral("CreateFolder ") + NoteNum(note.idItem()));
        TODFileInfo* made =
            Run.FOneDrive.CreateFolder(SafeFileName(note.Title()), Run.NoteParentFolderID(note), QString());
        if (!made) throw EVexaError(QStringLiteral("Folder not created: ") + note.Title());
        return TextHash64(made->ID());
    };
    k.DeleteRemote = [this](TNoteFolderEntry& Remote) { Run.FOneDrive.Delete(*Remote.Folder); };
    k.StoreLocal = [](TVexaItemList& Local) { static_cast<TNoteList&>(Local).Store(true); };
    return k;
}

} // namespace

namespace {

// The pages and attachments of the loaded notes, each note's pages before
// its attachments, with their stamps by their rows: an edit made in the
// program while the pass runs is kept.
using TNoteFile = Reconcile::TNoteFile;
using TNoteFileList = Reconcile::TNoteFileList;
using TNoteFileSide = Reconcile::TNoteFilesSide<>;

// A file in a paired note's folder as the pass sees it.
struct TNoteFileEntry {
    qint64 ID = 0; // TextHash64 of the drive id
    TODFileInfo* File = nullptr;
    // The file's content, fetched once the pass chose to copy it into the
    // program: a page's bytes, an attachment's temporary file.
    std::optional<QByteArray> Bytes{};
    std::unique_ptr<QTemporaryFile> Data{};
};
using TNoteFileKind = Reconcile::TPassKind<TNoteFileEntry, TSyncItems, TNoteFileSide>;

// The pages and attachments of the notes against the files of their notes'
// folders: paired by name inside the paired folder, a file moved to another
// note's folder moves its page or attachment there (or the other way).
// Every drive request goes at once; the pairs are stored with the pages
// and attachments in the pass's one transaction.
struct TNoteFilePass {
    TNoteFilePass(TNotesRun& Run, TSyncInfoList& FolderRows, TSyncInfoList& FileRows,
                  TSyncDirection Direction)
        : Run(Run), FolderRows(FolderRows), FileRows(FileRows), Direction(Direction),
          Files(Run.FDB, Run.FNotes) {}

    TNotesRun& Run;
    TSyncInfoList& FolderRows;
    TSyncInfoList& FileRows;
    TSyncDirection Direction;
    TNoteFileList Files;
    // Pages and attachments left out of the store as edited meanwhile.
    QSet<qint64> Edited{};
    // The notes' stamps as stored when the pass read their pages.
    TLoadedStamps NoteStamps{};
    // Both sides changed: the newer one replaces the other (else a conflict).
    bool Replace = false;

    TNoteFileKind Kind();

private:
    // The file's content for a copy into the program; false: skipped for
    // this run (no access, or no readable RTF).
    bool Fetch(TNoteFileEntry& Entry, bool Page);
    Reconcile::TChange Changed(TNoteFile& Local, TNoteFileEntry& Remote, const TSyncInfo& Pair,
                               bool LocalChanged);
    TNoteFile* NewLocalFor(TNoteFileEntry& Remote);
    void ToLocal(TNoteFileEntry& Remote, TNoteFile& Local);
    // The file's content (fetched now for a conflict's answer) into the
    // page or attachment; false: skipped for this run.
    bool ReadRemote(TNoteFileEntry& Remote, TNoteFile& Local);
    bool WriteRemote(TNoteFile& Local, TNoteFileEntry& Remote);
    // An upload that fails is logged; the page or attachment stays unpaired
    // and goes up next run.
    qint64 PushTab(TNoteFile& Local);
    qint64 PushAttachment(TNoteFile& Local);
    // Inside the pass's transaction: a page or attachment sent while the
    // user edited it keeps its pair stamped as of the load, so the edit
    // goes up next run.
    // Inside the pass's store (also the answers'): the notes a page or
    // attachment of the drive changed (their stamps) that the user edited
    // in the program since the pass read them are not written, so a note
    // renamed or moved meanwhile keeps it (and its folder follows next run).
    void KeepNoteEdits();
};

bool TNoteFilePass::Fetch(TNoteFileEntry& Entry, bool Page) {
    const TODFileInfo& file = *Entry.File;
    try {
        if (Page) {
            const QString ext = NoteLowerExt(file.Title());
            if (ext == u".txt" || ext == u".rtf") {
                Entry.Bytes = Run.DownloadBytes(file);
                if (ext == u".rtf") NoteCheckRTF(*Entry.Bytes, file.Title());
            }
        } else {
            auto data = std::make_unique<QTemporaryFile>();
            if (!data->open()) throw EVexaError(QStringLiteral("Copy error ") + file.Title());
            Run.DownloadDocument(file, *data);
            Entry.Data = std::move(data);
        }
        return true;
    } catch (const EDocumentSkipped&) {
        Entry.Bytes.reset();
        Entry.Data.reset();
        return false;
    }
}

Reconcile::TChange TNoteFilePass::Changed(TNoteFile& Local, TNoteFileEntry& Remote, const TSyncInfo& Pair,
                                          bool LocalChanged) {
    using C = Reconcile::TChange;
    const TODFileInfo& file = *Remote.File;
    const auto toLocal = [&] { return Fetch(Remote, Local.Tab != nullptr) ? C::ToLocal : C::None; };
    if (NoteRemoteChanged(file, Pair)) {
        if (LocalChanged && Direction == sd2Way) {
            if (!Replace) return C::Conflict;
            return TNoteFileSide::LastChanged(Local).Value() > file.Modified().Value() ? C::ToServer
                                                                                       : toLocal();
        }
        return Direction == sdFromVexa ? C::ToServer : toLocal();
    }
    if (LocalChanged) return NoteOutward(Direction) ? C::ToServer : toLocal();
    // Unchanged, in another note's folder than its page's or attachment's.
    if (Direction == sdFromVexa) return C::ToServer;
    if (Run.DocumentNoteID(file) == Local.Owner()) return C::None;
    return toLocal();
}

TNoteFile* TNoteFilePass::NewLocalFor(TNoteFileEntry& Remote) {
    TNote* note = Run.DocumentNoteID(*Remote.File);
    const bool page = IsNoteDocument(*Remote.File);
    if (!Fetch(Remote, page)) return nullptr;
    if (page) {
        TNoteTab* t = note->Tabs().AddNew();
        return Files.Add(*note, t, nullptr);
    }
    TAttachment* a = note->GetAttachments().AddNew();
    note->SetModified(true);
    return Files.Add(*note, nullptr, a);
}

void TNoteFilePass::ToLocal(TNoteFileEntry& Remote, TNoteFile& Local) {
    if (Local.Tab) {
        Local.Tab = Run.DocumentToTab(*Remote.File, *Local.Tab, Remote.Bytes ? &*Remote.Bytes : nullptr);
        Local.Note = Local.Tab->Note();
    } else {
        // An attachment is written at once: one the user edited since the
        // pass read it keeps the edit.
        if (!Files.KeepsEdit(Local)) {
            Local.Att = Run.DocumentToAttachment(*Remote.File, *Local.Att, Remote.Data.get());
            Local.Note = Run.DocumentNoteID(*Remote.File);
        }
    }
    Remote.Bytes.reset();
    Remote.Data.reset();
}

bool TNoteFilePass::ReadRemote(TNoteFileEntry& Remote, TNoteFile& Local) {
    // The pass fetched what it copies; an answer's file comes down here,
    // before an attachment is asked whether the user edited it.
    if (!Remote.Bytes && !Remote.Data && !Fetch(Remote, Local.Tab != nullptr)) return false;
    try {
        ToLocal(Remote, Local);
    } catch (const EDocumentSkipped&) {
        Remote.Bytes.reset();
        Remote.Data.reset();
        return false;
    }
    return true;
}

bool TNoteFilePass::WriteRemote(TNoteFile& Local, TNoteFileEntry& Remote) {
    const QString parent = Run.NoteFolderID(Local.Owner()->idItem());
    const bool written = Local.Tab ? Run.TabToDocument(*Local.Tab, *Remote.File, parent)
                                   : Run.AttachmentToDocument(*Local.Att, *Remote.File, parent);
    return written;
}

qint64 TNoteFilePass::PushTab(TNoteFile& Local) {
    TNoteTab& t = *Local.Tab;
    const QString parent = Run.NoteFolderID(Local.Note->idItem());
    try {
        TODFileInfo* made = nullptr;
        if (NoteTabHasRTF(t)) {
            Run.UploadTabRTF(t, nullptr, parent, &made);
        } else {
            QByteArray text = t.Text().toUtf8();
            QBuffer stream(&text);
            stream.open(QIODevice::ReadOnly);
            made = Run.FOneDrive.Upload(stream, SafeFileName(t.Name()) + QStringLiteral(".txt"), parent,
                                        TDateTime(), TDateTime(), QString(), 0);
        }
        if (!made) throw EVexaError(QStringLiteral("Invalid server response"));
        return TextHash64(made->ID());
    } catch (const std::exception&) {
        NoteLog(QStringLiteral("Copy error ") + t.Name());
        return 0;
    }
}

qint64 TNoteFilePass::PushAttachment(TNoteFile& Local) {
    TAttachment& a = *Local.Att;
    try {
        QTemporaryFile data;
        if (!Run.AttachmentData(a, data)) throw EVexaError(QStringLiteral("Copy error ") + a.FileName());
        const QString parent = Run.NoteFolderID(Local.Note->idItem());
        TODFileInfo* made = Run.FOneDrive.Upload(data, NoteBareFileName(a.FileName()), parent, TDateTime(),
                                                 TDateTime(), QString(), 0);
        if (!made) throw EVexaError(QStringLiteral("Invalid server response"));
        return TextHash64(made->ID());
    } catch (const std::exception&) {
        NoteLog(QStringLiteral("Copy error ") + a.FileName());
        return 0;
    }
}

void TNoteFilePass::KeepNoteEdits() {
    QList<qint64> touched;
    for (qsizetype i = 0; i < Run.FNotes.Count(); ++i)
        if (Run.FNotes.Get(i)->Modified()) touched << Run.FNotes.Get(i)->idItem();
    Reconcile::KeepEditedNotes(Run.FNotes, NoteStamps, touched, NoteLog);
}

TNoteFileKind TNoteFilePass::Kind() {
    TNoteFileKind k;
    k.Name = QStringLiteral("SyncNotes");
    k.StartText = QString();
    k.CountText = QString();
    k.StoreText = QStringLiteral("NotesStore");
    k.KindKey = dbNoteFiles;
    k.PairDevice = Run.FidDevice;
    k.OneTransaction = true;
    // An answer whose page or attachment the user edited while asked (or
    // while its file went up or came down) leaves the edit alone.
    k.KeepEditsOnAnswers = true;
    k.LeaveOutEditedAnswers = true;
    // A page or attachment the user edited while the pass wrote it to the
    // drive keeps its pair stamped with the load time: the next run sends
    // the edit.
    k.StampEditedWrites = true;
    k.LogLine = NoteLog;
    k.AfterStep = [this](int Step) {
        if (Step == 4) Replace = Settings::Sync::ConflictReplace.Get();
        if (Step == 2 || Step == 4 || Step == 5) NextStatusStep();
    };
    k.LoadLocal = [this](TNoteFileList& Local) {
        Run.FNotes.LoadTabs(true, 0);
        Run.FNotes.LoadAttachments(false);
        Local.Load();
        // The notes' stamps as stored now, just after the notes' pass.
        QList<qint64> ids;
        for (qsizetype i = 0; i < Run.FNotes.Count(); ++i)
            ids << Run.FNotes.Get(i)->idItem();
        NoteStamps.Keep(Run.FNotes);
        NoteStamps.Reread(Run.FNotes, ids);
    };
    // The files of the paired notes' folders.
    k.BuildRemote = [this](TNoteFileKind::TRemoteList& Remote) {
        for (int i = 0; i < Run.FOneDrive.DocumentsCount(); ++i) {
            TODFileInfo* d = Run.FOneDrive.GetDocument(i);
            if (FolderRows.IndexOfSyncInfo(TextHash64(d->ParentID()), false) < 0) continue;
            auto entry = std::make_unique<TNoteFileEntry>();
            entry->ID = TextHash64(d->ID());
            entry->File = d;
            Remote.push_back(std::move(entry));
        }
    };
    // Pages with text and attachments below the size limit of exportable notes.
    k.TakesPart = [](TNoteFile& Local) {
        if (!Local.Note->CanExport()) return false;
        return Local.Tab ? !NoteTabIsEmpty(*Local.Tab) : qint64(Local.Att->GetSize()) < NoteMaxAttachmentSize;
    };
    k.Matches = [this](TNoteFile& Local, TNoteFileEntry& Remote) {
        return Local.Tab ? Run.DocumentMatchesTab(*Remote.File, *Local.Tab)
                         : Run.DocumentMatchesAttachment(*Remote.File, *Local.Att, *Local.Note);
    };
    // Pages under their safe name, attachments under the safe form of their
    // file name, which a drive name that matches also has.
    k.LocalMatchKey = [](TNoteFile& Local) {
        return Local.Tab ? QStringLiteral("t:") + SafeFileName(Local.Tab->Name())
                         : QStringLiteral("a:") + AttachmentFileName(Local.Att->FileName());
    };
    k.RemoteMatchKey = [](const TNoteFileEntry& Remote) {
        const QString& title = Remote.File->Title();
        return IsNoteDocument(*Remote.File) ? QStringLiteral("t:") + NameWithoutExt(title)
                                            : QStringLiteral("a:") + AttachmentFileName(title);
    };
    k.RemoteModified = [](const TNoteFileEntry& Remote) { return Remote.File->Modified(); };
    // A file that lies elsewhere than its note's folder counts as a change.
    k.RemoteChangedTest = [this](const TNoteFileEntry& Remote, const TSyncInfo& Pair) {
        const TNoteFile* local = Files.Find(Pair.idLocalRecord());
        const QString parent = local ? Run.NoteFolderID(local->Owner()->idItem()) : QString();
        return NoteRemoteChanged(*Remote.File, Pair) || (local && Remote.File->ParentID() != parent);
    };
    k.Changed = [this](TNoteFile& Local, TNoteFileEntry& Remote, const TSyncInfo& Pair, bool,
                       bool LocalChanged) { return Changed(Local, Remote, Pair, LocalChanged); };
    k.ToLocal = [this](TNoteFileEntry& Remote, TNoteFile& Local, bool) { ToLocal(Remote, Local); };
    k.ReadRemote = [this](TNoteFileEntry& Remote, TNoteFile& Local) { return ReadRemote(Remote, Local); };
    k.WriteRemote = [this](TNoteFile& Local, TNoteFileEntry& Remote) { return WriteRemote(Local, Remote); };
    k.NewLocalFor = [this](TNoteFileList&, TNoteFileEntry& Remote) { return NewLocalFor(Remote); };
    k.CreateRemote = [this](TNoteFile& Local) { return Local.Tab ? PushTab(Local) : PushAttachment(Local); };
    k.DeleteRemote = [this](TNoteFileEntry& Remote) { Run.FOneDrive.Delete(*Remote.File); };
    k.SetRecordRemote = [](TSyncItems& Record, TNoteFileEntry& Remote) {
        Record.Title2 = Remote.File->Title();
        Record.Document = Remote.File;
    };
    k.EditedMeanwhile = [this](const QSet<qint64>& IDs) { Edited.unite(IDs); };
    // The pairs follow in the same transaction (the pass stores them; also
    // for the conflict answers).
    k.StoreLocal = [this](TNoteFileList&) {
        KeepNoteEdits();
        QList<qint64> stored;
        for (qsizetype i = 0; i < Run.FNotes.Count(); ++i)
            if (Run.FNotes.Get(i)->Modified()) stored << Run.FNotes.Get(i)->idItem();
        Run.FNotes.Store(true);
        // The notes' new stamps are this run's own (the answers' store asks again).
        NoteStamps.Reread(Run.FNotes, stored);
        FolderRows.Store(false, true);
    };
    return k;
}

} // namespace

bool SyncNotes(TDB& DB, qint32 idDevice, qint32 idAccount, TOneDrive& OneDrive, TNoteList& Notes,
               std::vector<TSyncItems>& Conflicts, const TThreadParam& Profile,
               const Reconcile::TAskConflicts& Ask) {
    const TSyncDirection direction = Profile.Direction();
    const bool deleteItems = Profile.DeleteItems();
    SetStatusText(GetLangStr(1031));
    // The whole listing or nothing: a listing that ended early raises here,
    // before any pass could take what is missing for deletions.
    OneDrive.Load();
    NoteLog(QStringLiteral("OneDrive.FoldersCount ") + NoteNum(OneDrive.FoldersCount()));
    NoteLog(QStringLiteral("OneDrive.DocumentsCount ") + NoteNum(OneDrive.DocumentsCount()));

    TSyncInfoList treeRows(DB, stOutlookCom), folderRows(DB, stOutlookCom), fileRows(DB, stOutlookCom);
    if (!SyncNoteTrees(DB, idDevice, idAccount, direction, OneDrive, deleteItems, treeRows)) return false;

    TNotesRun run(DB, idDevice, OneDrive, Notes, folderRows, &treeRows);
    run.FAppRootID = OneDrive.GetAppRootFolderID();
    TNoteFolderPass folders{run, idAccount, direction};
    const auto folderProfile = StepProfile(direction, deleteItems);
    Reconcile::TReconcileRun<TNoteFolderEntry, ::TSyncItems> folderRun(*folderProfile);
    if (!folderRun.Pass(folders.Kind(), Notes, folderRows).Run()) return false;
    TNoteFilePass files(run, folderRows, fileRows, direction);
    Reconcile::TReconcileRun<TNoteFileEntry, TSyncItems, TNoteFileSide> fileRun(*folderProfile);
    if (!fileRun.Pass(files.Kind(), files.Files, fileRows).Run()) return false;
    // The run settles the answers. Those of the pages and attachments the
    // user edited meanwhile are not asked (skipped): the edit is newer than
    // both versions, the next run settles them.
    fileRun.ApplyConflicts([&](std::vector<::TSyncItems>& Records) {
        const size_t first = Conflicts.size();
        return Reconcile::AskKeptConflicts(
            Records,
            [&](size_t i) {
                const size_t before = Conflicts.size();
                TakeConflicts({fileRun.Conflicts()[i]}, files.Edited, Conflicts);
                return Conflicts.size() != before;
            },
            [&](size_t k, int Direction) { Conflicts[first + k].Direction = Direction; }, Ask);
    });
    return true;
}

} // namespace MS365Sync
