// The pages pass of the notes worker, on the reconcile pass.

#include "sync/davsync/NotesSyncThread.h"

#include "core/db/DB.h"
#include "core/items/Links.h"
#include "core/items/MemoryStream.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/VexaError.h"
#include "core/platform/richtext/RVContent.h"
#include "core/utils/ItemID.h"
#include "core/utils/Status.h"
#include "sync/dav/WebDAV.h"
#include "sync/davsync/CloudLayout.h"
#include "sync/davsync/CloudTables.h"
#include "sync/davsync/NoteTabConversion.h"
#include "sync/davsync/NoteSyncLoad.h"
#include "sync/davsync/NoteTabText.h"
#include "sync/davsync/OwnCloudSyncThread.h"
#include "sync/davsync/TableRowSide.h"
#include "sync/davsync/WDLinks.h"
#include "sync/davsync/WebDAVEvents.h"
#include "sync/framework/ReconcilePass.h"

#include <QBuffer>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <deque>
#include <future>
#include <map>
#include <unordered_map>
#include <unordered_set>

using namespace CloudSync;

namespace {
QString PageFile(qint64 ID, const char* Ext) {
    return QString::number(ID) + QLatin1String(Ext);
}
const QString NoteTabSyncError = QStringLiteral("NoteTab sync error.");

// The files of one page in the folder.
struct TPageFiles {
    TWDObject* Text = nullptr;
    TWDObject* HTML = nullptr;
    TWDObject* RTF = nullptr;
};

// The id and the slot of a page file's name: the id in decimal exactly as
// PageFile writes it (no sign but a leading "-", no leading zero, no more
// digits than an id holds), then ".txt", ".html" or ".rtf" in any case.
bool ParsePageFileName(const QString& Name, qint64& ID, TWDObject* TPageFiles::*& Slot) {
    const qsizetype dot = Name.lastIndexOf(u'.');
    if (dot <= 0) return false;
    const QStringView ext = QStringView(Name).mid(dot + 1);
    if (ext.compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0)
        Slot = &TPageFiles::Text;
    else if (ext.compare(QLatin1String("html"), Qt::CaseInsensitive) == 0)
        Slot = &TPageFiles::HTML;
    else if (ext.compare(QLatin1String("rtf"), Qt::CaseInsensitive) == 0)
        Slot = &TPageFiles::RTF;
    else
        return false;
    const QStringView digits = QStringView(Name).left(dot);
    // Only the name PageFile gives for an id: "+5", "05", "-0" or " 5" are
    // other files.
    const QStringView magnitude = digits.startsWith(u'-') ? digits.mid(1) : digits;
    if (magnitude.isEmpty() || (magnitude.front() == u'0' && (magnitude.size() > 1 || magnitude != digits)))
        return false;
    for (const QChar c : magnitude)
        if (c < u'0' || c > u'9') return false;
    bool ok = false;
    ID = digits.toLongLong(&ok);
    return ok;
}
} // namespace

struct TNotesSyncThread::TPageTransfers {
    TWDLinkList& Links;
    QStringList& SyncIDs;
    TSyncInfoList& NoteSyncInfo;
    TSyncPages* Pages = nullptr;
    TWDObject* Folder = nullptr;
    struct TDownload {
        TNoteTab* Page;
        TPageDownload* Plain = nullptr;
        QBuffer* Formated = nullptr;
    };
    std::vector<std::unique_ptr<QBuffer>> Streams{};
    std::vector<std::unique_ptr<TPageDownload>> PlainTexts{};
    std::vector<TDownload> Downloads{};
};

namespace {
// The table's rows take the folder's page files by the id their name gives,
// read once each (the folder's own look-up walks its children): a name is
// the id in decimal, as written for a page, and ".txt", ".html" or ".rtf"
// in any case; where two children have one name the later one counts. The
// rows of notes without a pairing are set apart (Unpaired, when they are
// to go: DropUnpaired), the others kept, both from the last row back.
void MatchPageFiles(TWDObject& Folder, const std::vector<std::unique_ptr<TWDNoteTab>>& R, const TSyncInfoList& NS,
                    bool DropUnpaired, std::unordered_set<qint64>& UsedIDs, std::vector<TWDNoteTab*>& Kept,
                    std::vector<TWDNoteTab*>& Unpaired) {
    std::unordered_map<qint64, TPageFiles> files;
    files.reserve(size_t(Folder.GetChildsCount()));
    for (int i = 0, n = Folder.GetChildsCount(); i < n; ++i) {
        TWDObject* node = Folder.GetChild(i);
        if (!node || node->IsFolder()) continue;
        qint64 id = 0;
        TWDObject* TPageFiles::*slot = nullptr;
        if (ParsePageFileName(node->FileName(), id, slot)) files[id].*slot = node;
    }
    auto fileOf = [&](qint64 ID, TWDObject* TPageFiles::*Slot) -> TWDObject* {
        const auto it = files.find(ID);
        return it == files.end() ? nullptr : it->second.*Slot;
    };
    for (size_t k = R.size(); k-- > 0;) {
        TWDNoteTab* r = R[k].get();
        UsedIDs.insert(r->ID);
        r->Text = fileOf(r->ID, &TPageFiles::Text);
        r->FormatedText = fileOf(r->ID, &TPageFiles::HTML);
        if (!r->FormatedText)
            if ((r->FormatedText = fileOf(r->ID, &TPageFiles::RTF))) r->LastChanged = OldRTFMark;
        if (NS.IndexOfSyncInfo(r->idNote, false) < 0) {
            if (DropUnpaired) Unpaired.push_back(r);
        } else {
            Kept.push_back(r);
        }
    }
}

// The pages of the paired notes, by id: they take part; those of a note
// that has no pairing (left out of this run) are left alone.
std::unordered_map<qint64, const TSyncPageRow*> PagesOfPairedNotes(const TSyncPages& Pages, const TSyncInfoList& NS) {
    std::unordered_map<qint64, const TSyncPageRow*> local;
    std::unordered_set<qint64> pairedNotes;
    for (const TSyncPageRow& row : Pages.Rows()) {
        const bool paired = pairedNotes.count(row.idNote) > 0 || NS.IndexOfSyncInfo(row.idNote, true) >= 0;
        if (!paired) continue;
        pairedNotes.insert(row.idNote);
        local[row.idNoteTab] = &row;
    }
    return local;
}

// The pages the reconciliation may touch, by the same tests it makes:
// without a pairing, with a pairing whose cloud row is gone, or with a
// change on either side since the pairing was stored. Those likely to be
// sent (Sent) are read with their formatted text.
std::vector<qint64> PagesToRead(const std::unordered_map<qint64, const TSyncPageRow*>& Local, const TSyncInfoList& T,
                                const std::unordered_map<qint64, TItemInfo*>& ByID, TSyncDirection Direction,
                                std::unordered_set<qint64>& Sent) {
    const bool exportAllowed = Direction == sd2Way || Direction == sdFromVexa;
    std::vector<qint64> wanted;
    for (const auto& [id, row] : Local) {
        const qsizetype p = T.IndexOfSyncInfo(id, true);
        bool want = false, send = false;
        if (p < 0) {
            want = true;
            send = Direction != sdToVexa;
        } else {
            const TSyncInfo* pair = T.Get(p);
            const auto info = ByID.find(pair->idRecord());
            if (info == ByID.end() || !info->second->Record) {
                want = true;
                send = exportAllowed;
            } else {
                const TWDNoteTab* r = static_cast<const TWDNoteTab*>(info->second->Record);
                if (r->LastChanged > pair->LastChanged + ToleranceDays) {
                    want = true;
                    send = Direction == sdFromVexa || (Direction == sd2Way && row->LastChanged > r->LastChanged);
                } else if (row->LastChanged > pair->LastChanged || (r->LastChanged == OldRTFMark && exportAllowed)) {
                    want = true;
                    send = exportAllowed;
                }
            }
        }
        if (!want) continue;
        wanted.push_back(id);
        if (send) Sent.insert(id);
    }
    return wanted;
}
} // namespace

TNotesSyncThread::TPagesPrefetch::TPagesPrefetch() = default;

void TNotesSyncThread::TPagesPrefetch::DecideStore(bool Store) {
    if (StoreDecided) return;
    StoreDecided = true;
    StorePairs.set_value(Store);
}

void TNotesSyncThread::TPagesPrefetch::DecideCommit(bool Commit) {
    if (CommitDecided) return;
    CommitDecided = true;
    CommitPairs.set_value(Commit);
}

TNotesSyncThread::TPagesPrefetch::~TPagesPrefetch() {
    DecideStore(false);
    DecideCommit(false);
    if (Helper.valid()) Helper.wait();
    if (Table.valid()) Table.wait();
    if (Listing.valid()) Listing.wait();
    Client.reset();
}

std::unique_ptr<TNotesSyncThread::TPagesPrefetch> TNotesSyncThread::PrefetchPages() {
    TThreadParam& profile = ThreadParam();
    TOwnCloudSyncThread& manager = ThreadManager();
    auto prefetch = std::make_unique<TPagesPrefetch>();
    prefetch->Client = std::make_unique<TWebDAV>();
    TWebDAV* client = prefetch->Client.get();
    manager.AttachRun(*client);
    client->SetMaxThreads(2);
    client->SetUserName(profile.Login());
    client->SetPassword(profile.Password());
    ApplyProgramProxy(*client);
    client->OnDoneDefault = &TWebDAVEvents::ProgressDone;
    client->SetBaseURL(manager.WDBaseURL() + QStringLiteral("Notes/"));
    // A missing folder is made by the pass, in its place after its reads.
    prefetch->Listing = std::async(std::launch::async, [client]() -> TWDObject* {
        TWDObject* found = nullptr;
        try {
            found = client->RootObject();
        } catch (...) {
        }
        if (!found) return nullptr;
        client->LoadAll();
        return client->RootObject();
    });
    prefetch->Table = std::async(std::launch::async, [this]() {
        return ReadNoteTabs(DownloadTableData(CloudLayout::FileName(CloudLayout::ckNoteTabs), false));
    });
    return prefetch;
}

void TNotesSyncThread::UploadPage(TPageTransfers& T, TNoteTab& page, TWDNoteTab& r) {
    const bool formatedTextRead = T.Pages->FormatedTextRead(&page);
    T.Links.DeleteLinks(r.ID);
    const qint64 cloudNote = [&] {
        const qsizetype p = T.NoteSyncInfo.IndexOfSyncInfo(page.idParent(), true);
        return p < 0 ? qint64(0) : T.NoteSyncInfo.Get(p)->idRecord();
    }();
    if (cloudNote == 0) throw EVexaError(NoteTabSyncError);
    r.idNote = cloudNote;
    r.Name = page.Name();
    r.IsPrivate = page.GetStatus() == isPrivate;
    r.Color = page.Color();
    r.Index = page.Index();
    r.ReadOnly = page.GetStatusReadOnly();
    if (!formatedTextRead) page.LoadFormatedText();
    QByteArray rtf = page.FormatedText().Data();
    const QString item = QString::number(r.ID);
    if (!rtf.isEmpty()) {
        PageLinksToNumbers(rtf, [&](const QString& Link) { return T.Links.AddLink(item, Link, false); });
        LogText(QStringLiteral("UploadBegin ") + PageFile(r.ID, ".html"));
        auto stream = std::make_unique<QBuffer>();
        stream->setData(PageRTFToHTML(rtf, RichView()));
        stream->open(QIODevice::ReadOnly);
        QBuffer* s = stream.get();
        T.Streams.push_back(std::move(stream));
        if (r.FormatedText && !r.FormatedText->FileName().endsWith(QLatin1String(".rtf"), Qt::CaseInsensitive))
            r.FormatedText->UpdateFile(s, nullptr, false);
        else
            r.FormatedText = T.Folder->UploadNewFile(PageFile(r.ID, ".html"), *s, nullptr, false);
        // The formatted file alone stands for the page: a stale text
        // file would replace its text on the next download.
        if (r.Text) r.Text->Delete(true);
        r.Text = nullptr;
    } else {
        // No formatted text any more: its file would come back over the text.
        if (r.FormatedText && !r.FormatedText->FileName().endsWith(QLatin1String(".rtf"), Qt::CaseInsensitive)) {
            r.FormatedText->Delete(true);
            r.FormatedText = nullptr;
        }
        if (!page.Text().isEmpty()) {
            LogText(QStringLiteral("UploadBegin ") + PageFile(r.ID, ".txt"));
            auto stream = std::make_unique<QBuffer>();
            stream->setData(EncodePageText(page.Text()));
            stream->open(QIODevice::ReadOnly);
            QBuffer* s = stream.get();
            T.Streams.push_back(std::move(stream));
            if (r.Text)
                r.Text->UpdateFile(s, nullptr, false);
            else
                r.Text = T.Folder->UploadNewFile(PageFile(r.ID, ".txt"), *s, nullptr, false);
        } else if (r.Text) {
            r.Text->Delete(true);
            r.Text = nullptr;
        }
    }
    r.LastChanged = page.LastChanged();
    {
        TLinkList& nonText = page.GetNonTextLinks();
        if (!nonText.Modified) nonText.Load();
        for (qsizetype i = 0; i < nonText.Count(); ++i)
            T.Links.AddLink(item, nonText.Get(i)->Link(), true);
    }
}

void TNotesSyncThread::DownloadPage(TPageTransfers& T, const TWDNoteTab& r, TNoteTab& page) {
    page.SetName(r.Name);
    if (r.IsPrivate)
        page.SetStatus(isPrivate);
    else if (page.GetStatus() == isPrivate)
        page.SetStatus(isPublic);
    page.SetColor(r.Color);
    page.SetIndex(r.Index);
    page.SetStatusReadOnly(r.ReadOnly);
    page.SetText(QString());
    page.FormatedText().Clear();
    page.SetModified(true);
    TPageTransfers::TDownload d{&page};
    if (r.Text) {
        LogText(QStringLiteral("DownloadBegin ") + r.Text->FileName());
        T.PlainTexts.push_back(std::make_unique<TPageDownload>());
        d.Plain = T.PlainTexts.back().get();
        auto stream = std::make_unique<QBuffer>();
        stream->open(QIODevice::ReadWrite);
        QBuffer* s = stream.get();
        T.Streams.push_back(std::move(stream));
        r.Text->DownloadFile(s, d.Plain, false);
    }
    if (r.FormatedText) {
        LogText(QStringLiteral("DownloadBegin ") + r.FormatedText->FileName());
        auto stream = std::make_unique<QBuffer>();
        stream->open(QIODevice::ReadWrite);
        d.Formated = stream.get();
        T.Streams.push_back(std::move(stream));
        r.FormatedText->DownloadFile(d.Formated, nullptr, false);
    }
    T.Downloads.push_back(d);
    TLinkList& nonText = page.GetNonTextLinks();
    nonText.Clear();
    const QString item = QString::number(r.ID);
    for (qsizetype i = 0; i < T.Links.Count(); ++i) {
        const TWDLink& row = *T.Links.Get(i);
        if (row.NonText && row.idItem == item) nonText.AddNew()->SetLink(row.Link);
    }
    T.SyncIDs << QString::number(page.idItem());
}

// The downloaded texts: the plain text first (it clears the formatted
// text), then the formatted file turned into the page's RTF.
void TNotesSyncThread::ConvertDownloads(TPageTransfers& Transfers, TSyncInfoList& T) {
    for (const TPageTransfers::TDownload& d : Transfers.Downloads) {
        const qsizetype p = T.IndexOfSyncInfo(d.Page->idItem(), true);
        const qint64 cloud = p < 0 ? 0 : T.Get(p)->idRecord();
        LogText(QStringLiteral("%1  %2").arg(d.Page->idItem()).arg(d.Page->idParent()));
        if (d.Plain && d.Plain->HasPlainText) d.Page->SetText(d.Plain->PlainText);
        d.Page->FormatedText().Clear();
        if (d.Formated && cloud != 0) {
            const QString item = QString::number(cloud);
            const QByteArray rtf = CloudTextToPageRTF(d.Formated->data(), RichView(), [&](qint64 Number) {
                return Transfers.Links.GetLink(item, Number);
            });
            d.Page->FormatedText().Write(rtf.constData(), rtf.size());
            d.Page->FormatedText().SetPosition(0);
        }
        d.Page->SetModified(true);
    }
}


namespace {
// The pages the pages pass reads whole, with their stamps as the run's
// decisions went by: the page row's, read before the page.
struct TPageReads {
    TSyncPages& Pages;
    const std::unordered_map<qint64, const TSyncPageRow*>& Local;
    TLoadedStamps Stamps{};
    std::unordered_set<qint64> Kept{};

    void Keep(qint64 ID) {
        if (!Kept.insert(ID).second) return;
        if (const auto row = Local.find(ID); row != Local.end())
            Stamps.Keep(ID, row->second->LastChanged);
        else if (TNoteTab* page = Pages.Page(ID))
            Stamps.Keep(*page);
    }
    // The page read whole; one the first read did not foresee is read now.
    // A page whose row went meanwhile stops the pass.
    TNoteTab& PageOf(qint64 ID) {
        TNoteTab* page = Pages.Page(ID);
        if (!page) {
            Pages.Load({ID}, {});
            page = Pages.Page(ID);
        }
        if (!page) throw EVexaError(NoteTabSyncError);
        Keep(ID);
        return *page;
    }
    // The pages the pass may send, replace, delete or pair, all at once.
    void ReadForRun(const TSyncInfoList& T, const std::unordered_map<qint64, TItemInfo*>& ByID,
                    TSyncDirection Direction) {
        std::unordered_set<qint64> sent;
        const std::vector<qint64> wanted = PagesToRead(Local, T, ByID, Direction, sent);
        Pages.Load(wanted, sent);
        for (const qint64 id : wanted)
            if (Pages.Page(id)) Keep(id);
    }
};
} // namespace

namespace {
// The page pairings go in with the pages, inside the notes' transaction,
// which commits once the pages' table went up: a run ended after it finds
// the pages it made from the table, and those it sent, paired. Those of
// rows whose note row first goes up with the notes' table (NoteRowWaits, by
// the row's cloud note) are held back for the end of the run: that table
// refused, the next run would find their rows without a note and take the
// pages for deleted there.
void StorePairsWithPages(TSyncInfoList& T, const std::vector<std::unique_ptr<TWDNoteTab>>& R,
                         const std::function<bool(qint64 CloudNote)>& NoteRowWaits, TDateTime Stamp) {
    std::unordered_map<qint64, const TWDNoteTab*> rows;
    for (const auto& r : R) rows[r->ID] = r.get();
    Reconcile::StoreHoldingBack(
        T,
        [&](const TSyncInfo& Pair) {
            const auto row = rows.find(Pair.idRecord());
            return row != rows.end() && NoteRowWaits && NoteRowWaits(row->second->idNote);
        },
        Stamp);
}
} // namespace

namespace {

// A page of the run as the reconcile pass sees it: read whole (Page set)
// or only as its row, whose stamp the run's decisions go by.
struct TPageRef {
    qint64 ID = 0;
    TDateTime Stamp;
    TNoteTab* Page = nullptr;
    bool Live = true;
    // It took the cloud row this run: its pairing takes the page's stamp.
    bool Imported = false;
    // Made from its cloud row a moment ago, its files already on their way.
    bool Fresh = false;
};

// The pages of a run: those of the paired notes, read whole where the pass
// sends, replaces, deletes or pairs them.
struct TPageRunList {
    TDB& DB;
    TNoteList& Notes;
    TSyncPages& Pages;
    TPageReads& Reads;
    TSyncInfoList& T;
    // The notes' stamps as the run read them (null: none kept).
    TLoadedStamps* NoteStamps;
    // The page table's kind for the stamps' look-ups; holds nothing.
    TNoteTabList Kind;
    std::deque<TPageRef> Owned{};
    std::vector<TPageRef*> Items{};
    std::unordered_map<qint64, TPageRef*> ByID{};
    // The pages the user edited while the run held the cloud's version.
    std::unordered_set<qint64> LeftOut{};

    TPageRunList(TDB& DB, TNoteList& Notes, TSyncPages& Pages, TPageReads& Reads, TSyncInfoList& T,
                 TLoadedStamps* NoteStamps)
        : DB(DB), Notes(Notes), Pages(Pages), Reads(Reads), T(T), NoteStamps(NoteStamps), Kind(DB, nullptr) {}

    TPageRef& Add(qint64 ID, TDateTime Stamp, TNoteTab* Page) {
        TPageRef& ref = Owned.emplace_back(TPageRef{ID, Stamp, Page});
        Items.push_back(&ref);
        ByID[ID] = &ref;
        return ref;
    }
    // The page read whole (read now when it was not).
    TNoteTab& Whole(TPageRef& Ref) {
        if (!Ref.Page) Ref.Page = &Reads.PageOf(Ref.ID);
        return *Ref.Page;
    }
    void Drop(TPageRef& Ref) {
        Ref.Live = false;
        std::erase(Items, &Ref);
    }
    // Every page without a pairing is read whole, and the pages take the
    // order of the notes and their page lists (the order new pages go up
    // in), the pages not read whole after them.
    void ReadNewAndOrder(TSyncDirection Direction);
    // Before the store: the notes and pages edited since they were read
    // leave it (the pages of a note left out go with it); answers the
    // pages left out by their own edit.
    QSet<qint64> LeaveOutEdited();
};

void TPageRunList::ReadNewAndOrder(TSyncDirection Direction) {
    std::vector<qint64> unread;
    std::unordered_set<qint64> sent;
    for (const TPageRef* ref : Items)
        if (!ref->Page && !Pages.Page(ref->ID) && T.IndexOfSyncInfo(ref->ID, true) < 0) {
            unread.push_back(ref->ID);
            if (Direction != sdToVexa) sent.insert(ref->ID);
        }
    if (!unread.empty()) Pages.Load(unread, sent);
    for (const qint64 id : unread)
        if (Pages.Page(id)) Reads.Keep(id);
    for (TPageRef* ref : Items)
        if (!ref->Page) ref->Page = Pages.Page(ref->ID);
    std::vector<TPageRef*> ordered;
    ordered.reserve(Items.size());
    std::unordered_set<const TPageRef*> placed;
    for (qsizetype n = 0; n < Notes.Count(); ++n) {
        const TNoteTabList& tabs = Notes.Get(n)->Tabs();
        for (qsizetype i = 0; i < tabs.Count(); ++i) {
            const auto it = ByID.find(tabs.Get(i)->idItem());
            if (it != ByID.end() && it->second->Live && placed.insert(it->second).second)
                ordered.push_back(it->second);
        }
    }
    for (TPageRef* ref : Items)
        if (placed.insert(ref).second) ordered.push_back(ref);
    Items = std::move(ordered);
}

QSet<qint64> TPageRunList::LeaveOutEdited() {
    if (NoteStamps) NoteStamps->LeaveOutEdited(Notes);
    QSet<qint64> edited;
    for (qsizetype n = 0; n < Notes.Count(); ++n)
        for (const qint64 id : Reads.Stamps.LeaveOutEdited(Notes.Get(n)->Tabs())) edited.insert(id);
    for (const std::vector<TPageRef*> items = Items; TPageRef* ref : items) {
        if (!ref->Page) continue;
        if (edited.contains(ref->ID)) {
            LeftOut.insert(ref->ID);
            Drop(*ref);
        } else if (NoteStamps && NoteStamps->LeftOut(ref->Page->idParent())) {
            // Its note left the store: a page it took from the cloud keeps
            // its pairing as it was.
            if (ref->Imported)
                if (const qsizetype p = T.IndexOfSyncInfo(ref->ID, true); p >= 0)
                    TLoadedStamps::KeepPairOfEdited(T, *T.Get(p));
            ref->Imported = false;
            Drop(*ref);
        }
    }
    return edited;
}

// The pages' local side of the reconcile pass. The pages are stored with
// their notes by the pass's store, inside the notes' transaction.
struct TPageSide {
    using TList = TPageRunList;
    using TItem = TPageRef;
    struct TStamps {
        TPageRunList* List = nullptr;
        bool LeftOut(qint64 ID) const { return List && List->LeftOut.count(ID) > 0; }
    };
    static qint64 ID(const TItem& Item) { return Item.Page ? Item.Page->idItem() : Item.ID; }
    static bool CanExport(const TItem&) { return true; }
    static TDateTime LastChanged(const TItem& Item) { return Item.Stamp; }
    static bool Modified(const TItem& Item) { return Item.Page && Item.Page->Modified(); }
    static qsizetype Count(const TList& List) { return qsizetype(List.Items.size()); }
    static TItem* Get(const TList& List, qsizetype Index) { return List.Items[size_t(Index)]; }
    static TItem* Find(TList& List, qint64 ID) {
        const auto it = List.ByID.find(ID);
        return it == List.ByID.end() || !it->second->Live ? nullptr : it->second;
    }
    static TDB& DB(const TList& List) { return List.DB; }
    static void Delete(TList& List, TItem& Item, bool InTransaction) {
        TNoteTab& page = List.Whole(Item);
        List.Drop(Item);
        Item.Page = nullptr;
        page.GetList().DeleteItem(&page, true, InTransaction);
    }
    static void Remove(TList& List, TItem& Item) { List.Drop(Item); }
    static void Remove(TList& List, const QSet<const TItem*>& Items) {
        for (const TItem* item : Items) const_cast<TItem*>(item)->Live = false;
        std::erase_if(List.Items, [&](const TItem* r) { return Items.contains(r); });
    }
    static void Store(TList&) {}
    static void Keep(TStamps& Stamps, const TList& List) { Stamps.List = const_cast<TList*>(&List); }
    static QSet<qint64> LeaveOutEdited(TStamps&, TList& List) { return List.LeaveOutEdited(); }
    // A page sent is paired as of the run's load time (PairWritten), so an
    // edit made since it was read is seen as a change on the next run
    // without asking the page table again after the batch.
    static QSet<qint64> EditedOf(const TStamps&, const TList&, const QList<qint64>&) { return {}; }
    static void Reread(TStamps&, const TList& List, const QList<qint64>& IDs) {
        List.Reads.Stamps.Reread(List.Kind, IDs);
    }
    // The newer side wins: no conflict records.
    static void ConflictTexts(TItem& Scratch, QString& Title, QString& Text) {
        Title = Text = Scratch.Page ? Scratch.Page->Name() : QString();
    }
    static void SetRecordItem(::TSyncItems&, TItem*) {}
    static TItem* RecordItem(const ::TSyncItems&, TItem* Origin) { return Origin; }
};

using TPageEntry = TTableEntry<TWDNoteTab>;
using TPageKind = Reconcile::TPassKind<TPageEntry, ::TSyncItems, TPageSide>;

// Thrown where the run stops inside the pages' store (a cancel): nothing
// more of the pass is done, and the notes' transaction is rolled back.
struct TPagesStopped {};

} // namespace

// The pages worker's side of the reconcile pass: the rows of the paired
// notes, the two copies, the matching rule (name and note) and the
// newer-wins change rule; its store is the notes' and pages' store, inside
// the notes' transaction, its batch the pages' table.
struct TNotesSyncThread::TPagesPass {
    TNotesSyncThread& Thread;
    TSyncDirection Direction;
    TSyncInfoList& NS;
    TSyncPages& Pages;
    std::vector<std::unique_ptr<TWDNoteTab>>& R;
    TItemInfoList& I;
    std::unordered_map<qint64, TItemInfo*>& ByID;
    std::unordered_set<qint64>& UsedIDs;
    TPageRunList& List;
    // The start of the pages pass, and the stamp of the page pairings that
    // take none of their own.
    TDateTime LoadTime;
    TDateTime PairStamp;
    // The row leaves the table with its files.
    std::function<void(TWDNoteTab* Row)> DropRemote;
    std::function<void(TNoteTab& Page, TWDNoteTab& Row)> Upload;
    std::function<void(const TWDNoteTab& Row, TNoteTab& Page)> Download;
    // The transfers ended, the downloads converted; false: the run stops.
    std::function<bool()> BeforeStore;
    // The table up when it changed.
    std::function<void()> SendTable;
    // The pairings stored with the pages, but for those held back.
    std::function<void(TSyncInfoList& Pairs)> StorePairs;

    // The log label of the paired page's copy at hand.
    QString CopyLabel{};
    // The match at hand copied the page to the row.
    bool MatchUp = false;
    // The position within the loop at hand.
    qsizetype LoopPos = 0, LoopMax = 0;

    void BuildRemote(TPageKind::TRemoteList& Remote);
    // The notes that take new pages from the cloud, read whole at once.
    void ReadNotesOfNewRows(const TPageKind::TRemoteList& Remote);
    void OnMatch(TPageRef& Local, TPageEntry& Remote);
    TPageRef* NewPage(TPageEntry& Remote);
    qint64 CreateRow(TPageRef& Local);
    QString Action(Reconcile::TAction Action, qint64 LocalID, qint64 Key) const;
    bool Stop(int Step);
    void Store();
    TPageKind Kind();
};

void TNotesSyncThread::TPagesPass::BuildRemote(TPageKind::TRemoteList& Remote) {
    // The rows of the paired notes in the table's order; of an id the last one.
    for (qsizetype k = 0; k < I.Count(); ++k) {
        TItemInfo* info = I.Get(k);
        if (!info->Record || ByID[info->ID] != info) continue;
        auto entry = std::make_unique<TPageEntry>();
        entry->ID = info->ID;
        entry->Row = static_cast<TWDNoteTab*>(info->Record);
        Remote.push_back(std::move(entry));
    }
}

void TNotesSyncThread::TPagesPass::ReadNotesOfNewRows(const TPageKind::TRemoteList& Remote) {
    std::vector<qint64> notes;
    for (const auto& entry : Remote) {
        if (List.T.IndexOfSyncInfo(entry->ID, false) >= 0) continue;
        const qsizetype np = NS.IndexOfSyncInfo(entry->Row->idNote, false);
        if (np >= 0) notes.push_back(NS.Get(np)->idLocalRecord());
    }
    Pages.ReadNotes(notes);
}

void TNotesSyncThread::TPagesPass::OnMatch(TPageRef& Local, TPageEntry& Remote) {
    MatchUp = false;
    TNoteTab& match = List.Whole(Local);
    TWDNoteTab& r = *Remote.Row;
    if (std::abs(match.LastChanged() - r.LastChanged) <= ToleranceDays) {
        Thread.LogText(QStringLiteral("Add0 ") + Ids(match.idItem(), Remote.ID));
    } else if (Direction == sdFromVexa || (Direction == sd2Way && match.LastChanged() > r.LastChanged)) {
        Upload(match, r);
        MatchUp = true;
        Thread.LogText(QStringLiteral("CopyNoteTab01 ") + Ids(match.idItem(), Remote.ID));
    } else {
        Download(r, match);
        Local.Imported = true;
        Thread.LogText(QStringLiteral("CopyNoteTab02 ") + Ids(Remote.ID, match.idItem()));
    }
}

TPageRef* TNotesSyncThread::TPagesPass::NewPage(TPageEntry& Remote) {
    const TWDNoteTab& r = *Remote.Row;
    const qsizetype np = NS.IndexOfSyncInfo(r.idNote, false);
    TNote* note = np < 0 ? nullptr : Pages.Note(NS.Get(np)->idLocalRecord());
    if (!note) throw EVexaError(NoteTabSyncError);
    TNoteTab* page = note->Tabs().AddNew();
    // Its files are queued before the line that names it.
    Download(r, *page);
    TPageRef& ref = List.Add(page->idItem(), page->LastChanged(), page);
    ref.Imported = true;
    ref.Fresh = true;
    return &ref;
}

qint64 TNotesSyncThread::TPagesPass::CreateRow(TPageRef& Local) {
    TNoteTab& page = List.Whole(Local);
    qint64 id;
    do id = qAbs(NewRandomID());
    while (id == 0 || UsedIDs.count(id) > 0);
    UsedIDs.insert(id);
    auto r = std::make_unique<TWDNoteTab>();
    r->ID = id;
    Upload(page, *r);
    R.push_back(std::move(r));
    return id;
}

QString TNotesSyncThread::TPagesPass::Action(Reconcile::TAction Action, qint64 LocalID, qint64 Key) const {
    using A = Reconcile::TAction;
    switch (Action) {
    case A::LocalDeleted: return QStringLiteral("DeleteNoteTab1 %1").arg(LocalID);
    case A::RemoteDeleted: return QStringLiteral("DeleteWDNoteTab2 %1").arg(Key);
    case A::UnpairedDeleted: return QStringLiteral("DeleteWDNoteTab3 %1").arg(Key);
    case A::NewDeleted: return QStringLiteral("DeleteNoteTab2 %1").arg(LocalID);
    case A::NewLocal: return QStringLiteral("CopyNoteTab1 ") + Ids(Key, LocalID);
    case A::NewRemote: return QStringLiteral("CopyNoteTab8 ") + Ids(LocalID, Key);
    // The copies of paired pages write their lines once copied.
    default: return QString();
    }
}

bool TNotesSyncThread::TPagesPass::Stop(int Step) {
    switch (Step) {
    case 3: return Thread.Checkpoint(3);
    case 5:
    case 6:
        Thread.SetLoopPos(LoopPos++, LoopMax);
        return Thread.Checkpoint(Step);
    case 7: return !BeforeStore();
    default: return false;
    }
}

// Every note with its pages, but for those edited meanwhile (left out
// before); the pairings of the pages that took a cloud row are stamped with
// the pages' stamps.
void TNotesSyncThread::TPagesPass::Store() {
    TNoteList& notes = List.Notes;
    for (qsizetype n = 0; n < notes.Count(); ++n) {
        TNote* note = notes.Get(n);
        note->Store(true);
        note->Tabs().Store(true);
        Thread.SetLoopPos(n, notes.Count());
        if (Thread.Checkpoint(8)) throw TPagesStopped{};
    }
    for (const TPageRef* ref : List.Items) {
        if (!ref->Imported || !ref->Page) continue;
        if (const qsizetype p = List.T.IndexOfSyncInfo(ref->ID, true); p >= 0)
            List.T.Get(p)->SetStoreStamp(std::max(ref->Page->LastChanged(), LoadTime));
    }
}

TPageKind TNotesSyncThread::TPagesPass::Kind() {
    TPageKind k;
    k.LogLine = [this](const QString& Line) { Thread.LogText(Line); };
    k.Name = QStringLiteral("SyncNoteTabs");
    // The start, count and store lines are the worker's own.
    k.StartText = QString();
    k.PairCountText.clear();
    k.RemoteCountText.clear();
    k.NewCountText = QStringLiteral("New local ");
    k.PushCountText = QString();
    k.EditedText = QStringLiteral("NoteTabEditedMeanwhile");
    k.KindKey = CloudLayout::Table(CloudLayout::ckNoteTabs).SubKey;
    k.PairDevice = Thread.idDevice();
    k.PairsLoaded = true;
    k.LoadedAt = PairStamp;
    k.ReportProgress = false;
    // Inside the notes' transaction, which the notes' pass commits.
    k.OneTransaction = true;
    // A pairing kept for a page left out of the run stays in the list for
    // the link translation.
    k.KeepForgottenPairs = true;
    k.Stop = [this](int Step) { return Stop(Step); };
    k.AfterStep = [this](int Step) {
        if (Step == 3) List.ReadNewAndOrder(Direction);
    };
    k.BeforeWalk = [this](TPageKind::TRemoteList& Remote) {
        ReadNotesOfNewRows(Remote);
        LoopPos = 0;
        LoopMax = qsizetype(Remote.size());
    };
    k.MoreNew = [this](std::vector<TPageRef*>& New) {
        LoopPos = 0;
        LoopMax = qsizetype(New.size());
    };
    k.FormatAction = [this](Reconcile::TAction A, qint64 LocalID, const TPageEntry*, qint64 Key) {
        return Action(A, LocalID, Key);
    };
    k.BuildRemote = [this](TPageKind::TRemoteList& Remote) { BuildRemote(Remote); };
    // A pairing of a page of a note outside this run, whose row is in the
    // table, is left as it is.
    k.Unreported = [this](const TSyncInfo& Pair) {
        return !TPageSide::Find(List, Pair.idLocalRecord()) && UsedIDs.count(Pair.idRecord()) > 0;
    };
    k.TakesPart = [](TPageRef& Local) { return Local.Page != nullptr; };
    k.LocalMatchKey = [](TPageRef& Local) { return Local.Page ? Local.Page->Name() : QString(); };
    k.RemoteMatchKey = [](const TPageEntry& Remote) { return Remote.Row->Name; };
    k.Matches = [this](TPageRef& Local, TPageEntry& Remote) {
        return Local.Page && NS.FindIDs(Remote.Row->idNote, Local.Page->idParent());
    };
    k.OnMatch = [this](TPageRef& Local, TPageEntry& Remote, TSyncDirection) { OnMatch(Local, Remote); };
    k.MatchSent = [this](TPageRef&, TPageEntry&) { return MatchUp; };
    // A row whose formatted file is an old ".rtf" counts as changed where
    // the page may go up: it is written again as HTML.
    const bool exportAllowed = Direction == sd2Way || Direction == sdFromVexa;
    k.RemoteChangedTest = [exportAllowed](const TPageEntry& Remote, const TSyncInfo& Pair) {
        return Remote.Row->LastChanged > Pair.LastChanged + ToleranceDays ||
               (Remote.Row->LastChanged == OldRTFMark && exportAllowed);
    };
    k.RemoteModified = [](const TPageEntry& Remote) { return Remote.Row->LastChanged; };
    k.Changed = [this](TPageRef& Local, TPageEntry& Remote, const TSyncInfo& Pair, bool, bool) {
        // The newer side wins, by the page's row as first read.
        const bool remoteLed = Remote.Row->LastChanged > Pair.LastChanged + ToleranceDays;
        const Reconcile::TChange change = NewerWins(Direction, remoteLed, Local.Stamp, Remote.Row->LastChanged);
        const bool up = change == Reconcile::TChange::ToServer;
        CopyLabel = QString::fromLatin1(up ? (remoteLed ? "CopyNoteTab2 " : "CopyNoteTab6 ")
                                           : (remoteLed ? "CopyNoteTab3 " : "CopyNoteTab7 "));
        return change;
    };
    k.PairWritten = [this](TSyncInfo& Pair, TPageRef&) { Pair.SetStoreStamp(PairStamp); };
    k.NewLocalFor = [this](TPageRunList&, TPageEntry& Remote) { return NewPage(Remote); };
    k.ToLocal = [this](TPageEntry& Remote, TPageRef& Local, bool) {
        if (Local.Fresh) {
            Local.Fresh = false;
            return;
        }
        TNoteTab& page = List.Whole(Local);
        Download(*Remote.Row, page);
        Local.Imported = true;
        Thread.LogText(CopyLabel + Ids(Remote.ID, page.idItem()));
    };
    k.ToRemote = [this](TPageRef& Local, TPageEntry& Remote) {
        TNoteTab& page = List.Whole(Local);
        Upload(page, *Remote.Row);
        Thread.LogText(CopyLabel + Ids(page.idItem(), Remote.ID));
    };
    k.CreateRemote = [this](TPageRef& Local) { return CreateRow(Local); };
    k.DeleteRemote = [this](TPageEntry& Remote) { DropRemote(Remote.Row); };
    k.StoreLocal = [this](TPageRunList&) { Store(); };
    k.SendBatch = [this] {
        SendTable();
        return Reconcile::TBatchResult{};
    };
    k.StorePairs = [this](TSyncInfoList& Pairs) { StorePairs(Pairs); };
    return k;
}


// The folder of the page files, made where it is missing.
TWDObject* TNotesSyncThread::MakePagesFolder(TWebDAV& Client, const QString& Name, const QString& FolderURL) {
    Client.SetBaseURL(ThreadManager().WDBaseURL());
    TWDObject* base = Client.RootObject();
    if (!base) throw EVexaError(QStringLiteral("Invalid server response"));
    base->CreateFolder(Name);
    Client.SetBaseURL(FolderURL);
    Client.LoadAll();
    return Client.RootObject();
}

void TNotesSyncThread::SyncNoteTabs(TDB& DB, TNoteList& Notes, TSyncInfoList& T, TSyncInfoList& NS,
                                    TWDLinkList& Links, QStringList& SyncIDs, TPagesPrefetch& Prefetch,
                                    const TSyncNoteRows* Light,
                                    const std::function<void(std::vector<qint64>)>& ReadNotes,
                                    const std::function<bool(qint64)>& NoteRowWaits) {
    TThreadParam& profile = ThreadParam();
    TOwnCloudSyncThread& manager = ThreadManager();
    const TSyncDirection direction = profile.Direction();
    const bool deleteItems = profile.DeleteItems();
    const bool exportAllowed = direction == sd2Way || direction == sdFromVexa;
    const QString tableName = CloudLayout::FileName(CloudLayout::ckNoteTabs);
    const QString folderName = QStringLiteral("Notes");
    // The document is released on every path out.
    struct TRelease {
        std::unique_ptr<TRVContent>& Editor;
        ~TRelease() { Editor.reset(); }
    } release{FRichView};

    LogText(QStringLiteral("SyncNoteTabs"));
    const TDateTime loadTime = TDateTime::Now();

    // Streams outlive the client, which cancels and waits for its transfers.
    TPageTransfers transfers{Links, SyncIDs, NS};
    // The client goes before the streams, but only after its listing.
    std::unique_ptr<TWebDAV> client = std::move(Prefetch.Client);
    const QString folderURL = manager.WDBaseURL() + folderName + u'/';
    struct TAwaitListing {
        std::future<TWDObject*>& Listing;
        ~TAwaitListing() {
            if (Listing.valid()) Listing.wait();
        }
    } awaitListing{Prefetch.Listing};
    std::future<TWDObject*>& listing = Prefetch.Listing;
    std::future<std::vector<std::unique_ptr<TWDNoteTab>>>& table = Prefetch.Table;

    bool rChanged = false;
    std::unordered_set<const TWDNoteTab*> removed;
    std::unordered_set<qint64> usedIDs;
    auto dropRemote = [&](TWDNoteTab* r) {
        Links.DeleteLinks(r->ID);
        if (r->Text) r->Text->Delete(true);
        if (r->FormatedText) r->FormatedText->Delete(true);
        r->Text = r->FormatedText = nullptr;
        removed.insert(r);
        rChanged = true;
    };
    // The table's rows take their files, and those of notes without a
    // pairing are set apart, while the page rows are still being read; the
    // log and the removals follow in their order once the rows are there.
    std::vector<std::unique_ptr<TWDNoteTab>> R = table.get();
    TWDObject* folder = listing.get();
    std::vector<TWDNoteTab*> kept, unpaired;
    // A missing folder is made below, in its place; its files are matched then.
    const bool listed = folder != nullptr;
    auto matchFiles = [&] {
        MatchPageFiles(*folder, R, NS, deleteItems && exportAllowed, usedIDs, kept, unpaired);
    };
    if (listed) matchFiles();

    // Every page's id, note and stamp; below, only the pages that the
    // reconciliation may send, replace, delete or pair are read whole.
    TSyncPages pages = Light ? TSyncPages(DB, Notes, Prefetch.Scan.get(), *Light, ReadNotes)
                             : TSyncPages(DB, Notes, Prefetch.Scan.get());
    if (Cancelled()) return;
    // The pages of the paired notes take part; those of a note that has no
    // pairing (left out of this run) are left alone.
    std::unordered_map<qint64, const TSyncPageRow*> local = PagesOfPairedNotes(pages, NS);
    // T is read after the page rows, on their connection.
    Prefetch.PairsRead.get();
    LogText(QStringLiteral("WDNoteTabs.Count %1").arg(R.size()));
    LogText(QStringLiteral("SyncInfo.Count %1").arg(T.Count()));
    NextStatusStep();
    if (Cancelled()) return;

    if (!folder) folder = MakePagesFolder(*client, folderName, folderURL);
    if (!folder) throw EVexaError(QStringLiteral("Invalid server response"));
    LogText(QStringLiteral("WebDAV.FilesCount %1").arg(folder->GetFilesCount(true)));
    NextStatusStep();
    if (Cancelled()) return;

    if (!listed) matchFiles();
    for (TWDNoteTab* r : unpaired) {
        LogText(QStringLiteral("DeleteWDNoteTab1 %1").arg(r->ID));
        dropRemote(r);
    }
    TItemInfoList I;
    std::unordered_map<qint64, TItemInfo*> byID;
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) byID[(*it)->ID] = I.Add((*it)->ID, *it);

    // A page edited in the program while the run holds the server's text
    // keeps the edit: the stamps of the pages as read.
    TPageReads reads{pages, local};
    reads.ReadForRun(T, byID, direction);
    transfers.Pages = &pages;
    transfers.Folder = folder;

    // The pages of the paired notes in the order of their rows.
    TPageRunList list(DB, Notes, pages, reads, T, FNoteStamps);
    for (const TSyncPageRow& row : pages.Rows())
        if (local.count(row.idNoteTab) && !list.ByID.count(row.idNoteTab))
            list.Add(row.idNoteTab, row.LastChanged, pages.Page(row.idNoteTab));

    TPagesPass pass{.Thread = *this,
                    .Direction = direction,
                    .NS = NS,
                    .Pages = pages,
                    .R = R,
                    .I = I,
                    .ByID = byID,
                    .UsedIDs = usedIDs,
                    .List = list,
                    .LoadTime = loadTime,
                    .PairStamp = Prefetch.PairStamp,
                    .DropRemote = dropRemote,
                    .Upload =
                        [&](TNoteTab& page, TWDNoteTab& r) {
                            UploadPage(transfers, page, r);
                            rChanged = true;
                        },
                    .Download = [&](const TWDNoteTab& r, TNoteTab& page) { DownloadPage(transfers, r, page); },
                    // The queued transfers end before anything is converted or stored.
                    .BeforeStore =
                        [&] {
                            if (!WaitTransfers(*client)) return false;
                            client.reset();
                            LogText(QStringLiteral("NoteTabsStore"));
                            NextStatusStep();
                            if (Checkpoint(7)) return false;
                            ConvertDownloads(transfers, T);
                            return true;
                        },
                    .SendTable =
                        [&] {
                            if (!rChanged) return;
                            const auto rows = RowsLeft(R, removed);
                            LogText(QStringLiteral("StoreWDNoteTabs %1").arg(rows.size()));
                            UploadTableData(tableName, WriteNoteTabs(rows), false);
                        },
                    .StorePairs =
                        [&](TSyncInfoList& Pairs) {
                            StorePairsWithPages(Pairs, R, NoteRowWaits, Prefetch.PairStamp);
                            // The helper stores the pairings held back; nothing
                            // but look-ups touches T until they are committed.
                            Prefetch.DecideStore(true);
                        }};
    Reconcile::TReconcileRun<TPageEntry, ::TSyncItems, TPageSide> run(profile);
    try {
        // Stopped, the notes' pass sees the cancel and stores nothing.
        run.Pass(pass.Kind(), list, T).Run();
    } catch (const TPagesStopped&) {
    }
}
