#pragma once
// The local side of the reconcile pass for adapters that keep the pages and
// attachments of the loaded notes as files in the notes' folders on a drive
// (OneDrive, Google Drive): the pages and attachments of the notes less
// those that left the run, and their stamps as the pass read them. Pages
// keep their stamps by their item rows, attachments by theirs, so a page or
// attachment the user edits in the program while the pass holds the drive's
// version keeps the edit (the next run sees both sides changed).
//
// Pages are stored with their notes; an attachment is written when it is
// copied, so the adapter asks KeepsEdit just before it writes one.
//
//   using TSide = Reconcile::TNoteFilesSide<>;
//   Reconcile::TNoteFileList files(DB, Notes);
//   Reconcile::TReconcileRun<TEntry, ::TSyncItems, TSide> run(Profile);
//   run.Pass(Kind, files, Pairs).Run();

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/SyncDecisions.h"
#include "core/items/VexaItem.h"
#include "sync/framework/LoadedStamps.h"
#include "sync/framework/ReconcilePass.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace Reconcile {

// A page or an attachment of a loaded note as the files' pass sees it: the
// note it lies in and one of the two.
struct TNoteFile {
    TNote* Note = nullptr;
    TNoteTab* Tab = nullptr;    // a page, else
    TAttachment* Att = nullptr; // an attachment
    // Made in this run for a remote file and not filled yet.
    bool Fresh = false;
    qint64 ID() const { return Tab ? Tab->idItem() : Att->idAttachment; }
    // The note it belongs to now (a page knows its own).
    TNote* Owner() const { return Tab ? Tab->Note() : Note; }
};

// The attachments' rows and their stamps.
inline const QString NoteAttachmentStampView = QStringLiteral("AttachmentFullView");
inline const QString NoteAttachmentStampColumn = QStringLiteral("idAttachment");

inline bool IsNotePageID(qint64 ID) {
    return ItemTypeOfID(ID) == itNoteTab;
}

// The stamps of a files' pass: the pages' and attachments' as loaded, and
// the attachments left out as edited meanwhile.
struct TNoteFileStamps {
    TLoadedStamps Stamps;
    QSet<qint64> LeftOutAttachments;
    bool LeftOut(qint64 ID) const { return Stamps.LeftOut(ID) || LeftOutAttachments.contains(ID); }
};

// The pages and attachments of the loaded notes, each note's pages before
// its attachments, less those that left the run.
struct TNoteFileList {
    TNoteFileList(TDB& DB, TNoteList& Notes) : DB(DB), Notes(Notes) {}
    TNoteFileList(const TNoteFileList&) = delete;
    TNoteFileList& operator=(const TNoteFileList&) = delete;

    TDB& DB;
    TNoteList& Notes;
    std::vector<std::unique_ptr<TNoteFile>> Owned;
    std::vector<TNoteFile*> Items;
    // The pass's stamps of the pages and attachments as loaded (set with
    // the first Keep; they live as long as the pass's run).
    mutable TNoteFileStamps* Stamps = nullptr;
    // Attachments the user edited while the pass held the drive's version:
    // not written, their pairs left as they were.
    QSet<qint64> EditedAttachments;

    // The pages and attachments of the loaded notes (their pages and
    // attachments loaded already).
    void Load() {
        Owned.clear();
        Items.clear();
        FIndexed = false;
        for (qsizetype i = 0; i < Notes.Count(); ++i) {
            TNote* n = Notes.Get(i);
            for (qsizetype k = 0; k < n->Tabs().Count(); ++k)
                Add(*n, static_cast<TNoteTab*>(n->Tabs().Get(k)), nullptr);
            TAttachmentList& list = n->GetAttachments();
            for (qsizetype k = 0; k < list.Count(); ++k)
                Add(*n, nullptr, list.Get(k));
        }
    }
    TNoteFile* Add(TNote& Note, TNoteTab* Tab, TAttachment* Att) {
        Owned.push_back(std::make_unique<TNoteFile>(TNoteFile{&Note, Tab, Att}));
        TNoteFile* file = Owned.back().get();
        Items.push_back(file);
        if (FIndexed && !FByID.contains(file->ID())) FByID.insert(file->ID(), file);
        return file;
    }
    // The first one in the run with the identifier (a page's or an
    // attachment's).
    TNoteFile* Find(qint64 ID) const {
        if (!FIndexed) {
            FByID.clear();
            FByID.reserve(qsizetype(Items.size()));
            for (TNoteFile* f : Items)
                if (!FByID.contains(f->ID())) FByID.insert(f->ID(), f);
            FIndexed = true;
        }
        return FByID.value(ID, nullptr);
    }
    // The file took another identifier (a page or attachment that moved to
    // another note, an attachment just stored).
    void Rekey(TNoteFile& File, qint64 Before) {
        if (Before == File.ID() || !FIndexed) return;
        if (FByID.value(Before) == &File) {
            FByID.remove(Before);
            for (TNoteFile* f : Items)
                if (f != &File && f->ID() == Before) {
                    FByID.insert(Before, f);
                    break;
                }
        }
        if (!FByID.contains(File.ID())) FByID.insert(File.ID(), &File);
    }
    // Those for which Pred holds leave the run.
    template <class TPred> void RemoveIf(const TPred& Pred) {
        if (std::erase_if(Items, [&](TNoteFile* F) { return Pred(static_cast<const TNoteFile*>(F)); }))
            FIndexed = false;
    }
    // A list of pages (any note's), for what the stamps ask of the kind.
    TNoteTabList* AnyTabs() const { return Notes.Count() ? &Notes.Get(0)->Tabs() : nullptr; }
    // The page or attachment was left out of the store as edited meanwhile.
    bool LeftOut(qint64 ID) const { return Stamps && Stamps->LeftOut(ID); }
    // Of IDs (pages' and attachments'), those kept by Stamps that the user
    // edited (or deleted) since the pass read them.
    QSet<qint64> EditedOf(const TNoteFileStamps& Stamps, const QList<qint64>& IDs) const {
        QList<qint64> pages, attachments;
        for (const qint64 id : IDs)
            (IsNotePageID(id) ? pages : attachments) << id;
        QSet<qint64> edited;
        if (TNoteTabList* tabs = AnyTabs(); tabs && !pages.isEmpty()) edited = Stamps.Stamps.EditedOf(*tabs, pages);
        if (!attachments.isEmpty())
            edited.unite(Stamps.Stamps.EditedSince(DB, NoteAttachmentStampView, NoteAttachmentStampColumn,
                                                   attachments));
        return edited;
    }
    // The same by the pass's stamps (none before the pass kept them).
    QSet<qint64> EditedOf(const QList<qint64>& IDs) const { return Stamps ? EditedOf(*Stamps, IDs) : QSet<qint64>(); }
    // Asked just before the drive's version is written into an attachment
    // (which is written at once): true when the user edited it since the
    // pass read it. It then keeps the edit: the caller writes nothing, and
    // the store leaves it out with its pair as it was.
    bool KeepsEdit(const TNoteFile& File) {
        if (File.Tab || File.Fresh) return false;
        const qint64 id = File.Att->idAttachment;
        if (EditedOf({id}).isEmpty()) return false;
        EditedAttachments.insert(id);
        return true;
    }

private:
    mutable QHash<qint64, TNoteFile*> FByID;
    mutable bool FIndexed = false;
};

// What a conflict record names as its local side for an attachment: the
// attachment itself, or the note it lies in.
enum class TNoteFileRecord { Attachment, Note };

// The notes of Touched the user edited in the program since Stamps read them
// leave the store as they are (the edit stays), each named in the log;
// returns them.
inline QSet<qint64> KeepEditedNotes(TNoteList& Notes, const TLoadedStamps& Stamps, const QList<qint64>& Touched,
                                    const std::function<void(const QString&)>& Log) {
    if (Touched.isEmpty()) return {};
    const QSet<qint64> edited = Stamps.EditedOf(Notes, Touched);
    for (const qint64 id : Touched) {
        if (!edited.contains(id)) continue;
        if (auto* n = static_cast<TNote*>(Notes.FindItem(id))) n->SetModified(false);
        Log(QStringLiteral("EditedMeanwhile ") + QString::number(id));
    }
    return edited;
}

// The local side of the files' pass (TVexaSide's members).
template <TNoteFileRecord Record = TNoteFileRecord::Attachment> struct TNoteFilesSide {
    using TList = TNoteFileList;
    using TItem = TNoteFile;
    using TStamps = TNoteFileStamps;
    static qint64 ID(const TItem& Item) { return Item.ID(); }
    static bool CanExport(const TItem& Item) { return !Item.Tab || Item.Tab->CanExport(); }
    static TDateTime LastChanged(const TItem& Item) { return Item.Tab ? Item.Tab->LastChanged() : Item.Att->LastChanged; }
    static bool Modified(const TItem& Item) { return Item.Tab ? Item.Tab->Modified() : Item.Att->Modified; }
    static qsizetype Count(const TList& List) { return qsizetype(List.Items.size()); }
    static TItem* Get(const TList& List, qsizetype Index) { return List.Items[size_t(Index)]; }
    static TItem* Find(TList& List, qint64 ID) { return List.Find(ID); }
    static TDB& DB(const TList& List) { return List.DB; }
    // To the trash (inside the pass's transaction when it has one).
    static void Delete(TList& List, TItem& Item, bool InTransaction) {
        Remove(List, Item);
        if (Item.Tab) {
            Item.Tab->GetList().DeleteItem(Item.Tab, true, InTransaction);
        } else {
            Item.Att->List().DeleteItem(Item.Att->idAttachment, InTransaction);
        }
    }
    static void Remove(TList& List, TItem& Item) {
        List.RemoveIf([&](const TNoteFile* F) { return F == &Item; });
    }
    static void Remove(TList& List, const QSet<const TItem*>& Items) {
        List.RemoveIf([&](const TNoteFile* F) { return Items.contains(F); });
    }
    static void Store(TList& List) {
        TWriteTransaction tr(List.DB);
        List.Notes.Store(true);
        tr.Commit();
    }
    static void Keep(TStamps& Stamps, const TList& List) {
        List.Stamps = &Stamps;
        for (const TNoteFile* f : List.Items) {
            if (f->Tab)
                Stamps.Stamps.Keep(*f->Tab);
            else
                Stamps.Stamps.Keep(f->Att->idAttachment, f->Att->LastChanged);
        }
    }
    // The pages edited meanwhile leave their notes (held by the stamps);
    // the attachments edited meanwhile were never written (KeepsEdit).
    static QSet<qint64> LeaveOutEdited(TStamps& Stamps, TList& List) {
        Stamps.LeftOutAttachments.unite(List.EditedAttachments);
        QSet<qint64> edited = List.EditedAttachments;
        for (qsizetype i = 0; i < List.Notes.Count(); ++i)
            edited.unite(Stamps.Stamps.LeaveOutEdited(List.Notes.Get(i)->Tabs()));
        if (!edited.isEmpty()) List.RemoveIf([&](const TNoteFile* F) { return edited.contains(F->ID()); });
        return edited;
    }
    static QSet<qint64> EditedOf(const TStamps& Stamps, const TList& List, const QList<qint64>& IDs) {
        return List.EditedOf(Stamps, IDs);
    }
    static void Reread(TStamps& Stamps, const TList& List, const QList<qint64>& IDs) {
        QList<qint64> pages;
        for (const qint64 id : IDs)
            if (IsNotePageID(id)) pages << id;
        if (TNoteTabList* tabs = List.AnyTabs(); tabs && !pages.isEmpty()) Stamps.Stamps.Reread(*tabs, pages);
        for (const TNoteFile* f : List.Items)
            if (f->Att && IDs.contains(f->Att->idAttachment))
                Stamps.Stamps.Keep(f->Att->idAttachment, f->Att->LastChanged);
    }
    static void ConflictTexts(TItem& Scratch, QString& Title, QString& Text) {
        Title = Text = Scratch.Tab ? Scratch.Tab->Name() : Scratch.Att->FileName();
    }
    static void SetRecordItem(::TSyncItems& Item, TItem* File) {
        if (File->Tab)
            Item.Item1 = static_cast<TVexaItem*>(File->Tab);
        else if constexpr (Record == TNoteFileRecord::Note)
            Item.Item1 = static_cast<TVexaItem*>(File->Note);
        else
            Item.Item1 = File->Att;
    }
    static TItem* RecordItem(const ::TSyncItems&, TItem* Origin) { return Origin; }
};

} // namespace Reconcile
