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
#include "sync/framework/ReconcilePass.h"
#include "sync/microsoft/MS365SyncRecords.h"
#include "sync/microsoft/OneDrive.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryFile>
#include <memory>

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
bool NoteLocalChanged(TDateTime LastChanged, const TSyncInfo& Row) {
    return LastChanged.Value() > Row.LastChanged.Value();
}

// The cancel test after each element of a pass, with its position.
bool NoteProgress(qsizetype Pos, qsizetype Total) {
    SetStatusPos(int(Pos), int(Total));
    return !StatusCancelled();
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

// The new local items of a pass by the name their remote side would carry,
// so that each remote entry finds its match without a scan of every new
// item: the last one under the name that passes the match, as a search from
// the end of the list would give.
class TFreshIndex {
public:
    void Add(const QString& Key, size_t Position) {
        FByKey[Key].push_back(Position);
        if (FTaken.size() <= Position) FTaken.resize(Position + 1, false);
    }
    // -1 when none.
    template <class TMatch> qsizetype FindLast(const QString& Key, const TMatch& Match) const {
        const auto it = FByKey.constFind(Key);
        if (it == FByKey.constEnd()) return -1;
        for (auto k = it->crbegin(); k != it->crend(); ++k)
            if (!FTaken[*k] && Match(*k)) return qsizetype(*k);
        return -1;
    }
    void Take(size_t Position) { FTaken[Position] = true; }
    // The items not taken, in their order.
    template <class T> std::vector<T> Remaining(const std::vector<T>& Items) const {
        std::vector<T> left;
        for (size_t i = 0; i < Items.size(); ++i)
            if (i >= FTaken.size() || !FTaken[i]) left.push_back(Items[i]);
        return left;
    }

private:
    QHash<QString, std::vector<size_t>> FByKey;
    std::vector<bool> FTaken;
};

// One step's records by id, the later of two equal ids answering (as the
// search from the end of IndexOfItemInfo does).
class TNoteRecords {
public:
    void Add(TODFileInfo* Info, bool Folder) {
        auto r = std::make_unique<TItemInfo>();
        r->ID = TextHash64(Info->ID());
        (Folder ? r->DFolder : r->Document) = Info;
        FByID.insert(r->ID, r.get());
        FList.push_back(std::move(r));
    }
    TItemInfo* Find(qint64 ID) const { return FByID.value(ID, nullptr); }
    // The record leaves the remote pass.
    void Remove(TItemInfo* R) {
        FGone.insert(R);
        if (FByID.value(R->ID) == R) FByID.remove(R->ID);
    }
    bool Gone(const TItemInfo* R) const { return FGone.contains(R); }
    const TItemInfoList& List() const { return FList; }
    qsizetype Count() const { return qsizetype(FList.size()); }
    void Clear() {
        FList.clear();
        FByID.clear();
        FGone.clear();
    }

private:
    TItemInfoList FList;
    QHash<qint64, TItemInfo*> FByID;
    QSet<const TItemInfo*> FGone;
};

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
    // Attachments left out of this run with their pairs dropped.
    QSet<qint64> FLeftOut;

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

    TNote* NoteOfAttachment(const TAttachment& A) const {
        IndexAttachments();
        return FAttachmentNotes.value(A.idAttachment, nullptr);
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

    void TabToDocument(TNoteTab& Tab, TODFileInfo& File, const QString& ParentID) {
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
        } catch (const std::exception&) {
            NoteLog(QStringLiteral("Copy error ") + Tab.Name());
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

    void AttachmentToDocument(TAttachment& A, TODFileInfo& File, const QString& ParentID) {
        try {
            if (!ParentID.isEmpty() && File.ParentID() != ParentID) FOneDrive.Move(File, ParentID, QString());
            const QString name = NoteBareFileName(A.FileName());
            if (File.Title() != name) FOneDrive.Rename(File, name);
            QTemporaryFile data;
            if (!AttachmentData(A, data)) throw EVexaError(QStringLiteral("Copy error ") + A.FileName());
            FOneDrive.Update(data, File, TDateTime(), A.LastChanged);
        } catch (const std::exception&) {
            NoteLog(QStringLiteral("Copy error ") + A.FileName());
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
            TabsChanged();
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
            // writes it; the old object stays behind unchanged and unseen.
            TAttachment* copy = note->GetAttachments().AddNew();
            copy->Assign(A, true);
            copy->LastChanged = A.LastChanged;
            copy->Modified = true;
            A.Modified = false;
            FMovedAway.insert(&A);
            att = copy;
        }
        AttachmentsChanged();
        att->SetFileName(AttachmentFileName(File.Title()));
        att->Modified = true;
        att->Store(true);
        Data->seek(0);
        att->StoreDataFromDevice(*Data, true);
        return att;
    }

    // Tabs by identifier, made again after tabs came, went or moved.
    TNoteTab* FindTab(qint64 ID) const {
        if (!FTabsIndexed) {
            FTabs.clear();
            for (qsizetype i = 0; i < FNotes.Count(); ++i) {
                TNoteTabList& tabs = FNotes.Get(i)->Tabs();
                for (qsizetype k = 0; k < tabs.Count(); ++k)
                    if (!FTabs.contains(tabs.Get(k)->idItem()))
                        FTabs.insert(tabs.Get(k)->idItem(), static_cast<TNoteTab*>(tabs.Get(k)));
            }
            FTabsIndexed = true;
        }
        return FTabs.value(ID, nullptr);
    }
    void TabsChanged() { FTabsIndexed = false; }
    mutable QHash<qint64, TNoteTab*> FTabs;
    mutable bool FTabsIndexed = false;
    // The first attachment with the identifier among the attachments of the
    // loaded notes, in note order.
    TAttachment* FindNoteAttachment(qint64 ID) const {
        IndexAttachments();
        return FAttachments.value(ID, nullptr);
    }
    // The attachment index is made again after attachments came, went or moved.
    void AttachmentsChanged() { FAttachmentsIndexed = false; }
    void IndexAttachments() const {
        if (FAttachmentsIndexed) return;
        FAttachments.clear();
        FAttachmentNotes.clear();
        for (qsizetype i = 0; i < FNotes.Count(); ++i) {
            TNote* n = FNotes.Get(i);
            TAttachmentList& list = n->GetAttachments();
            for (qsizetype k = 0; k < list.Count(); ++k) {
                TAttachment* a = list.Get(k);
                if (FMovedAway.contains(a) || FAttachments.contains(a->idAttachment)) continue;
                FAttachments.insert(a->idAttachment, a);
                FAttachmentNotes.insert(a->idAttachment, n);
            }
        }
        FAttachmentsIndexed = true;
    }
    mutable QHash<qint64, TAttachment*> FAttachments;
    mutable QHash<qint64, TNote*> FAttachmentNotes;
    mutable bool FAttachmentsIndexed = false;
    // Attachments whose rows moved to another note with a copy.
    QSet<const TAttachment*> FMovedAway;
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

// A new tab or attachment of the files' step.
struct TNewNoteFile {
    TNote* Note;
    TNoteTab* Tab;
    TAttachment* Att;
};

// The files' step: the tabs and attachments of the paired notes against
// the files of their folders, in one write transaction with their pairs.
class TNoteFileStep {
public:
    TNoteFileStep(TNotesRun& Run, TSyncInfoList& FolderRows, TSyncInfoList& FileRows,
                  std::vector<TSyncItems>& Conflicts, TSyncDirection Direction, bool DeleteItems)
        : FRun(Run), FDrive(Run.FOneDrive), FNotes(Run.FNotes), FFolderRows(FolderRows), FFileRows(FileRows),
          FConflicts(Conflicts), FDirection(Direction), FDeleteItems(DeleteItems) {}

    // False when cancelled (nothing stored).
    bool Run() {
        Load();
        TWriteTransaction tr(FRun.FDB);
        if (!Prune()) return false;
        CollectNew();
        if (!Walk()) return false;
        if (!Push()) return false;
        Store();
        tr.Commit();
        Reconcile::StorePointForTesting(1);
        NoteLog(QStringLiteral("SyncNotes OK"));
        return true;
    }

private:
    void Load();
    bool Prune();
    void CollectNew();
    bool Walk();
    // A file without a pair: matched with a new item, fetched, or deleted.
    void WalkUnpaired(TItemInfo& Record, TODFileInfo& File);
    // A paired file: copied the way the changes and the direction say;
    // false when nothing was looked at that counts for the progress.
    bool WalkPaired(TSyncInfo& Row, TODFileInfo& File);
    bool Push();
    void PushTab(TNewNoteFile& Item);
    void PushAttachment(TNewNoteFile& Item);
    void Store();

    TNotesRun& FRun;
    TOneDrive& FDrive;
    TNoteList& FNotes;
    TSyncInfoList& FFolderRows;
    TSyncInfoList& FFileRows;
    std::vector<TSyncItems>& FConflicts;
    const TSyncDirection FDirection;
    const bool FDeleteItems;
    TNoteRecords FRecords;
    // A page the user edits while the step holds OneDrive's version keeps the edit.
    TLoadedStamps FPageStamps;
    std::vector<TNewNoteFile> FFresh;
    // Tabs under their safe name without extension, attachments under their file name.
    TFreshIndex FFreshIndex;
    // Both sides changed: the newer one replaces the other (else a conflict).
    bool FReplace = false;
};

void TNoteFileStep::Load() {
    FNotes.LoadTabs(true, 0);
    FNotes.LoadAttachments(false);
    for (qsizetype i = 0; i < FNotes.Count(); ++i)
        FPageStamps.Keep(FNotes.Get(i)->Tabs());
    FFileRows.Load(FRun.FidDevice, dbNoteFiles);
    NoteLog(QStringLiteral("SyncInfo.Count ") + NoteNum(FFileRows.Count()));
    for (int i = 0; i < FDrive.DocumentsCount(); ++i) {
        TODFileInfo* d = FDrive.GetDocument(i);
        if (FFolderRows.IndexOfSyncInfo(TextHash64(d->ParentID()), false) >= 0) FRecords.Add(d, false);
    }
    NoteLog(QStringLiteral("ItemInfo.Count ") + NoteNum(FRecords.Count()));
    NextStatusStep();
}

bool TNoteFileStep::Prune() {
    const qsizetype rows = FFileRows.Count();
    for (qsizetype i = rows - 1; i >= 0; --i) {
        TSyncInfo* row = FFileRows.Get(i);
        TItemInfo* r = FRecords.Find(row->idRecord());
        const qint64 id = row->idLocalRecord();
        TNoteTab* tab = ItemTypeOfID(id) == itNoteTab ? FRun.FindTab(id) : nullptr;
        TAttachment* att = ItemTypeOfID(id) == itNoteTab ? nullptr : FRun.FindNoteAttachment(id);
        if (!r) {
            if (!tab && !att) {
                FFileRows.Delete(i, true);
            } else if (FDirection == sdFromVexa) {
                FFileRows.Delete(i, true);
            } else if (tab && tab->CanExport() && FDeleteItems) {
                tab->GetList().DeleteItem(tab, true, true);
                FRun.TabsChanged();
                FFileRows.Delete(i, true);
            } else if (att && FDeleteItems) {
                att->List().DeleteItem(id, true);
                FRun.AttachmentsChanged();
                FFileRows.Delete(i, true);
            } else {
                if (tab) {
                    TNoteTabList& list = tab->GetList();
                    list.Delete(list.IndexOf(tab));
                    FRun.TabsChanged();
                } else {
                    FRun.FLeftOut.insert(id);
                }
                FFileRows.Forget(i);
            }
        } else if (!tab && !att) {
            if (NoteOutward(FDirection)) {
                if (FDeleteItems) {
                    FDrive.Delete(*r->Document);
                    FFileRows.Delete(i, true);
                } else {
                    FFileRows.Forget(i);
                }
                FRecords.Remove(r);
            } else {
                FFileRows.Delete(i, true);
            }
        }
        if (!NoteProgress(rows - i, rows)) return false;
    }
    return true;
}

void TNoteFileStep::CollectNew() {
    for (qsizetype i = 0; i < FNotes.Count(); ++i) {
        TNote* n = FNotes.Get(i);
        if (!n->CanExport()) continue;
        for (qsizetype k = 0; k < n->Tabs().Count(); ++k) {
            TNoteTab* t = n->Tabs().Get(k);
            if (t->CanExport() && !NoteTabIsEmpty(*t) && FFileRows.IndexOfSyncInfo(t->idItem(), true) < 0)
                FFresh.push_back({n, t, nullptr});
        }
        TAttachmentList& list = n->GetAttachments();
        for (qsizetype k = 0; k < list.Count(); ++k) {
            TAttachment* a = list.Get(k);
            if (!FRun.FLeftOut.contains(a->idAttachment) && FFileRows.IndexOfSyncInfo(a->idAttachment, true) < 0 &&
                qint64(a->GetSize()) < NoteMaxAttachmentSize)
                FFresh.push_back({n, nullptr, a});
        }
    }
    NoteLog(QStringLiteral("NewItems.Count ") + NoteNum(qsizetype(FFresh.size())));
    NextStatusStep();
    for (size_t i = 0; i < FFresh.size(); ++i)
        FFreshIndex.Add(FFresh[i].Tab ? QStringLiteral("t:") + SafeFileName(FFresh[i].Tab->Name())
                                      : QStringLiteral("a:") + FFresh[i].Att->FileName(),
                        i);
}

bool TNoteFileStep::Walk() {
    FReplace = Settings::Sync::ConflictReplace.Get();
    const qsizetype total = FRecords.Count();
    qsizetype pos = 0;
    for (const auto& rec : FRecords.List()) {
        ++pos;
        if (FRecords.Gone(rec.get())) continue;
        TODFileInfo& file = *rec->Document;
        bool report = true;
        try {
            const qsizetype at = FFileRows.IndexOfSyncInfo(rec->ID, false);
            if (at < 0)
                WalkUnpaired(*rec, file);
            else
                report = WalkPaired(*FFileRows.Get(at), file);
        } catch (const EDocumentSkipped&) {
            // Left for this run.
        }
        if (report && !NoteProgress(pos, total)) return false;
    }
    return true;
}

void TNoteFileStep::WalkUnpaired(TItemInfo& Record, TODFileInfo& File) {
    const auto matches = [&](size_t I) {
        const TNewNoteFile& n = FFresh[I];
        return n.Tab ? FRun.DocumentMatchesTab(File, *n.Tab) : FRun.DocumentMatchesAttachment(File, *n.Att, *n.Note);
    };
    qsizetype match = -1;
    if (IsNoteDocument(File)) {
        match = FFreshIndex.FindLast(QStringLiteral("t:") + NameWithoutExt(File.Title()), matches);
    } else {
        match = std::max(FFreshIndex.FindLast(QStringLiteral("a:") + File.Title(), matches),
                         FFreshIndex.FindLast(QStringLiteral("a:") + AttachmentFileName(File.Title()), matches));
    }
    if (match >= 0) {
        const TNewNoteFile& n = FFresh[size_t(match)];
        const qint64 local = n.Tab ? n.Tab->idItem() : n.Att->idAttachment;
        FFileRows.Add(Record.ID, local, 0, QString(), QString());
        FFreshIndex.Take(size_t(match));
    } else if (FDirection != sdFromVexa) {
        TNote* note = FRun.DocumentNoteID(File);
        if (IsNoteDocument(File)) {
            const QByteArray data = FRun.DownloadBytes(File);
            if (NoteLowerExt(File.Title()) == u".rtf") NoteCheckRTF(data, File.Title());
            TNoteTab* t = note->Tabs().AddNew();
            FRun.TabsChanged();
            t = FRun.DocumentToTab(File, *t, &data);
            FFileRows.Add(Record.ID, t->idItem(), 0, QString(), QString());
        } else {
            QTemporaryFile data;
            if (!data.open()) throw EVexaError(QStringLiteral("Copy error ") + File.Title());
            FRun.DownloadDocument(File, data);
            TAttachment* a = note->GetAttachments().AddNew();
            note->SetModified(true);
            a = FRun.DocumentToAttachment(File, *a, &data);
            FFileRows.Add(Record.ID, a->idAttachment, 0, QString(), QString());
        }
    } else if (FDeleteItems) {
        FDrive.Delete(File);
    }
}

bool TNoteFileStep::WalkPaired(TSyncInfo& Row, TODFileInfo& File) {
    TNoteTab* tab = FRun.FindTab(Row.idLocalRecord());
    TAttachment* att = tab ? nullptr : FRun.FindNoteAttachment(Row.idLocalRecord());
    TNote* owner = tab ? tab->Note() : (att ? FRun.NoteOfAttachment(*att) : nullptr);
    if (!(tab || att) || !owner || (tab && !tab->CanExport())) return true;
    const QString parent = FRun.NoteFolderID(owner->idItem());
    const auto toDocument = [&] {
        if (tab)
            FRun.TabToDocument(*tab, File, parent);
        else
            FRun.AttachmentToDocument(*att, File, parent);
    };
    const auto toItem = [&] {
        if (tab)
            FRun.DocumentToTab(File, *tab, nullptr);
        else
            FRun.DocumentToAttachment(File, *att, nullptr);
    };
    const TDateTime itemChanged = tab ? tab->LastChanged() : att->LastChanged;
    const bool remote = NoteRemoteChanged(File, Row), local = NoteLocalChanged(itemChanged, Row);
    if (remote) {
        if (local && FDirection == sd2Way) {
            if (FReplace) {
                if (itemChanged.Value() > File.Modified().Value())
                    toDocument();
                else
                    toItem();
                Row.Changed = true;
            } else {
                TSyncItems c;
                if (tab)
                    c.Item1 = static_cast<TVexaItem*>(tab);
                else
                    c.Item1 = att;
                c.Title2 = File.Title();
                c.LastChanged2 = File.Modified();
                c.Document = &File;
                FConflicts.push_back(c);
            }
        } else {
            if (FDirection == sdFromVexa)
                toDocument();
            else
                toItem();
            Row.Changed = true;
        }
    } else if (local) {
        if (NoteOutward(FDirection))
            toDocument();
        else
            toItem();
        Row.Changed = true;
    } else if (File.ParentID() != parent) {
        if (FDirection == sdFromVexa) {
            toDocument();
            Row.Changed = true;
        } else if (FRun.DocumentNoteID(File) == owner) {
            return false;
        } else {
            toItem();
            Row.Changed = true;
        }
    }
    return true;
}

bool TNoteFileStep::Push() {
    NextStatusStep();
    FFresh = FFreshIndex.Remaining(FFresh);
    NoteLog(QStringLiteral("NewItems.Count ") + NoteNum(qsizetype(FFresh.size())));
    qsizetype pos = 0;
    for (TNewNoteFile& item : FFresh) {
        ++pos;
        if (FDirection != sdToVexa) {
            if (item.Tab)
                PushTab(item);
            else
                PushAttachment(item);
        } else if (FDeleteItems) {
            if (item.Tab)
                item.Tab->GetList().DeleteItem(item.Tab, true, true);
            else
                item.Att->List().DeleteItem(item.Att->idAttachment, true);
            FRun.AttachmentsChanged();
        }
        if (!NoteProgress(pos, qsizetype(FFresh.size()))) return false;
    }
    return true;
}

// An upload that fails is logged; the tab stays unpaired and goes up next run.
void TNoteFileStep::PushTab(TNewNoteFile& Item) {
    TNoteTab& t = *Item.Tab;
    const QString parent = FRun.NoteFolderID(Item.Note->idItem());
    try {
        TODFileInfo* made = nullptr;
        if (NoteTabHasRTF(t)) {
            FRun.UploadTabRTF(t, nullptr, parent, &made);
        } else {
            QByteArray text = t.Text().toUtf8();
            QBuffer stream(&text);
            stream.open(QIODevice::ReadOnly);
            made = FDrive.Upload(stream, SafeFileName(t.Name()) + QStringLiteral(".txt"), parent, TDateTime(),
                                 TDateTime(), QString(), 0);
        }
        if (!made) throw EVexaError(QStringLiteral("Invalid server response"));
        FFileRows.Add(TextHash64(made->ID()), t.idItem(), 0, QString(), QString());
    } catch (const std::exception&) {
        NoteLog(QStringLiteral("Copy error ") + t.Name());
    }
}

void TNoteFileStep::PushAttachment(TNewNoteFile& Item) {
    TAttachment& a = *Item.Att;
    try {
        QTemporaryFile data;
        if (!FRun.AttachmentData(a, data)) throw EVexaError(QStringLiteral("Copy error ") + a.FileName());
        const QString parent = FRun.NoteFolderID(Item.Note->idItem());
        TODFileInfo* made =
            FDrive.Upload(data, NoteBareFileName(a.FileName()), parent, TDateTime(), TDateTime(), QString(), 0);
        if (!made) throw EVexaError(QStringLiteral("Invalid server response"));
        FFileRows.Add(TextHash64(made->ID()), a.idAttachment, 0, QString(), QString());
    } catch (const std::exception&) {
        NoteLog(QStringLiteral("Copy error ") + a.FileName());
    }
}

// Inside the step's transaction.
void TNoteFileStep::Store() {
    NoteLog(QStringLiteral("NotesStore"));
    bool editedMeanwhile = false;
    for (qsizetype i = 0; i < FNotes.Count(); ++i)
        if (!FPageStamps.LeaveOutEdited(FNotes.Get(i)->Tabs()).isEmpty()) editedMeanwhile = true;
    if (editedMeanwhile) {
        for (qsizetype i = 0; i < FFileRows.Count(); ++i) {
            TSyncInfo& row = *FFileRows.Get(i);
            if (!FPageStamps.LeftOut(row.idLocalRecord()) || !(row.IsNew || row.Changed)) continue;
            NoteLog(QStringLiteral("EditedMeanwhile ") + NoteNum(row.idLocalRecord()));
            TLoadedStamps::KeepPairOfEdited(FFileRows, row);
        }
        std::erase_if(FConflicts, [&](const TSyncItems& C) {
            const auto* item = std::get_if<TVexaItem*>(&C.Item1);
            return item && *item && FPageStamps.LeftOut((*item)->idItem());
        });
    }
    FNotes.Store(true);
    // The pairs in the transaction of the pages and attachments they pair:
    // a run ended after it finds them paired instead of new on both sides.
    FFolderRows.Store(false, true);
    FFileRows.Store(false, true);
}

} // namespace

bool SyncNotes(TDB& DB, qint32 idDevice, qint32 idAccount, TOneDrive& OneDrive, TNoteList& Notes,
               std::vector<TSyncItems>& Conflicts, const TThreadParam& Profile) {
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
    TNoteFileStep files(run, folderRows, fileRows, Conflicts, direction, deleteItems);
    return files.Run();
}

void ApplyDocumentConflicts(TDB& DB, qint32 idDevice, TOneDrive& OneDrive, TNoteList& Notes,
                            std::vector<TSyncItems>& Conflicts) {
    TSyncInfoList folderRows(DB, stOutlookCom), fileRows(DB, stOutlookCom);
    TNotesRun run(DB, idDevice, OneDrive, Notes, folderRows, nullptr);
    bool loaded = false;
    for (TSyncItems& c : Conflicts) {
        if (c.Direction == 2 || !c.Document) continue;
        if (!loaded) {
            SetStatusText(GetLangStr(1031));
            fileRows.Load(idDevice, dbNoteFiles);
            folderRows.Load(idDevice, dbNoteFolders);
            run.FAppRootID = OneDrive.GetAppRootFolderID();
            loaded = true;
        }
        const qsizetype at = fileRows.IndexOfSyncInfo(TextHash64(c.Document->ID()), false);
        if (at < 0) continue;
        TSyncInfo* row = fileRows.Get(at);
        TNoteTab* tab = run.FindTab(row->idLocalRecord());
        TAttachment* att = tab ? nullptr : run.FindNoteAttachment(row->idLocalRecord());
        TNote* owner = tab ? tab->Note() : (att ? run.NoteOfAttachment(*att) : nullptr);
        if (!owner) continue;
        if (c.Direction == 1) {
            try {
                if (tab)
                    run.DocumentToTab(*c.Document, *tab, nullptr);
                else
                    run.DocumentToAttachment(*c.Document, *att, nullptr);
            } catch (const EDocumentSkipped&) {
                continue;
            }
        } else {
            const QString parent = run.NoteFolderID(owner->idItem());
            if (tab)
                run.TabToDocument(*tab, *c.Document, parent);
            else
                run.AttachmentToDocument(*att, *c.Document, parent);
        }
        row->Changed = true;
    }
    if (!loaded) return;
    for (TSyncInfoList* list : {&fileRows, &folderRows}) {
        TWriteTransaction tr(DB);
        list->Store(false, true);
        tr.Commit();
    }
}

} // namespace MS365Sync
