// The pages pass of the notes worker.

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

#include <QBuffer>
#include <QHash>
#include <cmath>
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

// The reconciliation of the cloud page rows with the pages of the run's
// notes, inside the run's transaction.
struct TNotesSyncThread::TPagesPass {
    TNotesSyncThread& Thread;
    TSyncDirection Direction;
    bool DeleteItems;
    bool ImportAllowed;
    bool ExportAllowed;
    TSyncInfoList& T;
    TSyncInfoList& NS;
    TNoteList& Notes;
    TSyncPages& Pages;
    std::vector<std::unique_ptr<TWDNoteTab>>& R;
    TItemInfoList& I;
    std::unordered_map<qint64, TItemInfo*>& ByID;
    // The pages of the paired notes, by id.
    std::unordered_map<qint64, const TSyncPageRow*>& Local;
    std::unordered_set<qint64>& UsedIDs;
    // The page read whole (read now when it was not).
    std::function<TNoteTab&(qint64 ID)> PageOf;
    // Keeps the stamp of a page as read.
    std::function<void(qint64 ID)> KeepPage;
    std::function<void(TWDNoteTab* Row)> DropRemote;
    std::function<void(TNoteTab& Page, TWDNoteTab& Row)> Upload;
    std::function<void(const TWDNoteTab& Row, TNoteTab& Page)> Download;

    // The pairings whose pages took the cloud's row, with those pages.
    std::unordered_map<TSyncInfo*, TNoteTab*> ImportedRows{};
    // Pages whose cloud row went while their deletion does not go down.
    std::unordered_set<qint64> Excluded{};
    // The pages without a pairing, and after the cloud rows those still unmatched.
    std::vector<TNoteTab*> New{};

    static TWDNoteTab* Rec(TItemInfo* Info) { return static_cast<TWDNoteTab*>(Info->Record); }
    // The pairings whose row or page is gone. False: the run stops.
    bool PrunePairs();
    // Each cloud row against its paired page, or matched with a new one.
    bool PairRows();
    // The new pages left go up, or are deleted.
    bool CreateRows();
};

bool TNotesSyncThread::TPagesPass::PrunePairs() {
    for (qsizetype p = T.Count() - 1; p >= 0; --p) {
        TSyncInfo* pair = T.Get(p);
        const auto info = ByID.find(pair->idRecord());
        const bool hasPage = Local.count(pair->idLocalRecord()) > 0;
        if (info == ByID.end() || !info->second->Record) {
            if (!hasPage) {
                // A page of a note outside this run keeps its pairing
                // (UsedIDs holds the id of every cloud row so far).
                if (!UsedIDs.count(pair->idRecord())) T.Delete(p, true);
            } else if (ImportAllowed) {
                if (DeleteItems) {
                    Thread.LogText(QStringLiteral("DeleteNoteTab1 %1").arg(pair->idLocalRecord()));
                    TNoteTab& gone = PageOf(pair->idLocalRecord());
                    Local.erase(pair->idLocalRecord());
                    gone.GetList().DeleteItem(&gone, true, true);
                    T.Delete(p, true);
                } else {
                    Excluded.insert(pair->idLocalRecord());
                }
            } else {
                T.Delete(p, true);
            }
        } else if (!hasPage) {
            if (ExportAllowed) {
                if (DeleteItems) {
                    Thread.LogText(QStringLiteral("DeleteWDNoteTab2 %1").arg(pair->idRecord()));
                    DropRemote(Rec(info->second));
                    T.Delete(p, true);
                }
                info->second->Record = nullptr;
            } else {
                T.Delete(p, true);
            }
        }
        if (Thread.Checkpoint(3)) return false;
    }
    return true;
}

bool TNotesSyncThread::TPagesPass::PairRows() {
    {
        // Every page without a pairing now is read whole before the new
        // pages are gathered from the lists.
        std::vector<qint64> unread;
        std::unordered_set<qint64> sent;
        for (const auto& [id, row] : Local)
            if (!Pages.Page(id) && !Excluded.count(id) && T.IndexOfSyncInfo(id, true) < 0) {
                unread.push_back(id);
                if (Direction != sdToVexa) sent.insert(id);
            }
        if (!unread.empty()) Pages.Load(unread, sent);
        for (const qint64 id : unread)
            if (Pages.Page(id)) KeepPage(id);
    }
    for (qsizetype n = 0; n < Notes.Count(); ++n) {
        TNote* note = Notes.Get(n);
        for (qsizetype i = 0; i < note->Tabs().Count(); ++i) {
            TNoteTab* page = note->Tabs().Get(i);
            if (!Local.count(page->idItem()) || Excluded.count(page->idItem())) continue;
            if (T.IndexOfSyncInfo(page->idItem(), true) < 0) New.push_back(page);
        }
    }
    Thread.LogText(QStringLiteral("New local %1").arg(New.size()));
    {
        // The notes that take new pages from the cloud, read whole at once.
        std::vector<qint64> notes;
        for (qsizetype k = 0; k < I.Count(); ++k) {
            const TItemInfo* info = I.Get(k);
            const TWDNoteTab* r = static_cast<const TWDNoteTab*>(info->Record);
            if (!r || T.IndexOfSyncInfo(info->ID, false) >= 0) continue;
            const qsizetype np = NS.IndexOfSyncInfo(r->idNote, false);
            if (np >= 0) notes.push_back(NS.Get(np)->idLocalRecord());
        }
        Pages.ReadNotes(notes);
    }
    // The new local pages by name, each name's in list order; a page that
    // found its cloud row is marked taken, and the rest go on to step 6.
    QHash<QString, std::vector<size_t>> newByName;
    for (size_t n = 0; n < New.size(); ++n) newByName[New[n]->Name()].push_back(n);
    std::vector<bool> taken(New.size(), false);

    for (qsizetype k = 0; k < I.Count(); ++k) {
        TItemInfo* info = I.Get(k);
        TWDNoteTab* r = Rec(info);
        if (!r || ByID[info->ID] != info) continue;
        const qsizetype p = T.IndexOfSyncInfo(info->ID, false);
        if (p < 0) {
            // Tried from the last to the first.
            TNoteTab* match = nullptr;
            size_t at = New.size();
            if (const auto named = newByName.constFind(r->Name); named != newByName.constEnd())
                for (auto it = named->rbegin(); it != named->rend(); ++it)
                    if (!taken[*it] && NS.FindIDs(r->idNote, New[*it]->idParent())) {
                        at = *it;
                        match = New[at];
                        break;
                    }
            if (!match) {
                if (Direction != sdFromVexa) {
                    const qsizetype np = NS.IndexOfSyncInfo(r->idNote, false);
                    TNote* note = np < 0 ? nullptr : Pages.Note(NS.Get(np)->idLocalRecord());
                    if (!note) throw EVexaError(NoteTabSyncError);
                    TNoteTab* page = note->Tabs().AddNew();
                    Download(*r, *page);
                    T.Add(info->ID, page->idItem(), 0, QString(), QString());
                    ImportedRows[T.Get(T.Count() - 1)] = page;
                    Thread.LogText(QStringLiteral("CopyNoteTab1 ") + Ids(info->ID, page->idItem()));
                } else if (DeleteItems) {
                    Thread.LogText(QStringLiteral("DeleteWDNoteTab3 %1").arg(info->ID));
                    DropRemote(r);
                }
            } else {
                bool imported = false;
                if (std::abs(match->LastChanged() - r->LastChanged) > ToleranceDays) {
                    if (Direction == sdFromVexa || (Direction == sd2Way && match->LastChanged() > r->LastChanged)) {
                        Upload(*match, *r);
                        Thread.LogText(QStringLiteral("CopyNoteTab01 ") + Ids(match->idItem(), info->ID));
                    } else {
                        Download(*r, *match);
                        imported = true;
                        Thread.LogText(QStringLiteral("CopyNoteTab02 ") + Ids(info->ID, match->idItem()));
                    }
                } else {
                    Thread.LogText(QStringLiteral("Add0 ") + Ids(match->idItem(), info->ID));
                }
                T.Add(info->ID, match->idItem(), 0, QString(), QString());
                if (imported) ImportedRows[T.Get(T.Count() - 1)] = match;
                taken[at] = true;
            }
        } else {
            TSyncInfo* pair = T.Get(p);
            if (const auto row = Local.find(pair->idLocalRecord()); row != Local.end()) {
                const TDateTime localChanged = row->second->LastChanged;
                const qint64 pageID = row->first;
                const bool oldRTF = r->LastChanged == OldRTFMark && ExportAllowed;
                if (r->LastChanged > pair->LastChanged + ToleranceDays) {
                    TNoteTab* page = &PageOf(pageID);
                    if (Direction == sdFromVexa || (Direction == sd2Way && localChanged > r->LastChanged)) {
                        Upload(*page, *r);
                        Thread.LogText(QStringLiteral("CopyNoteTab2 ") + Ids(page->idItem(), info->ID));
                    } else {
                        Download(*r, *page);
                        ImportedRows[pair] = page;
                        Thread.LogText(QStringLiteral("CopyNoteTab3 ") + Ids(info->ID, page->idItem()));
                    }
                    pair->Changed = true;
                } else if (localChanged > pair->LastChanged || oldRTF) {
                    TNoteTab* page = &PageOf(pageID);
                    if (ExportAllowed) {
                        Upload(*page, *r);
                        Thread.LogText(QStringLiteral("CopyNoteTab6 ") + Ids(page->idItem(), info->ID));
                    } else {
                        Download(*r, *page);
                        ImportedRows[pair] = page;
                        Thread.LogText(QStringLiteral("CopyNoteTab7 ") + Ids(info->ID, page->idItem()));
                    }
                    pair->Changed = true;
                }
            }
        }
        Thread.SetLoopPos(k, I.Count());
        if (Thread.Checkpoint(5)) return false;
    }
    {
        size_t kept = 0;
        for (size_t n = 0; n < New.size(); ++n)
            if (!taken[n]) New[kept++] = New[n];
        New.resize(kept);
    }
    return true;
}

bool TNotesSyncThread::TPagesPass::CreateRows() {
    for (size_t n = 0; n < New.size(); ++n) {
        TNoteTab* page = New[n];
        if (Direction != sdToVexa) {
            qint64 id;
            do id = qAbs(NewRandomID());
            while (id == 0 || UsedIDs.count(id) > 0);
            UsedIDs.insert(id);
            auto r = std::make_unique<TWDNoteTab>();
            r->ID = id;
            Upload(*page, *r);
            T.Add(id, page->idItem(), 0, QString(), QString());
            Thread.LogText(QStringLiteral("CopyNoteTab8 ") + Ids(page->idItem(), id));
            R.push_back(std::move(r));
        } else if (DeleteItems) {
            Thread.LogText(QStringLiteral("DeleteNoteTab2 %1").arg(page->idItem()));
            Local.erase(page->idItem());
            page->GetList().DeleteItem(page, true, true);
        }
        Thread.SetLoopPos(qsizetype(n), qsizetype(New.size()));
        if (Thread.Checkpoint(6)) return false;
    }
    return true;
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

// Notes and pages edited since they were read leave the store (the pages
// of a note left out go with it), the others are stored; the pairings of
// what came from the cloud are stamped. False: the run stops.
bool TNotesSyncThread::StoreNotesAndPages(TNoteList& Notes, TSyncInfoList& T, TLoadedStamps& Stamps,
                                          std::unordered_map<TSyncInfo*, TNoteTab*>& ImportedRows,
                                          TDateTime LoadTime) {
    if (FNoteStamps) FNoteStamps->LeaveOutEdited(Notes);
    for (qsizetype n = 0; n < Notes.Count(); ++n) Stamps.LeaveOutEdited(Notes.Get(n)->Tabs());
    for (auto it = ImportedRows.begin(); it != ImportedRows.end();) {
        if (FNoteStamps && FNoteStamps->LeftOut(it->second->idParent())) {
            TLoadedStamps::KeepPairOfEdited(T, *it->first);
            it = ImportedRows.erase(it);
        } else {
            ++it;
        }
    }
    Stamps.KeepPairsOfEdited(T, ImportedRows, [this](qint64 ID) { LogText(QStringLiteral("NoteTabEditedMeanwhile %1").arg(ID)); });
    for (qsizetype n = 0; n < Notes.Count(); ++n) {
        TNote* note = Notes.Get(n);
        note->Store(true);
        note->Tabs().Store(true);
        SetLoopPos(n, Notes.Count());
        if (Checkpoint(8)) return false;
    }
    for (const auto& [pair, page] : ImportedRows) pair->SetStoreStamp(std::max(page->LastChanged(), LoadTime));
    return true;
}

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
    struct THeld {
        TSyncInfo* Pair;
        bool IsNew;
        bool Changed;
    };
    std::vector<THeld> held;
    for (qsizetype i = 0; i < T.Count(); ++i) {
        TSyncInfo* pair = T.Get(i);
        if (!(pair->IsNew || pair->Changed)) continue;
        const auto row = rows.find(pair->idRecord());
        if (row == rows.end() || !NoteRowWaits || !NoteRowWaits(row->second->idNote)) continue;
        held.push_back({pair, pair->IsNew, pair->Changed});
        pair->IsNew = false;
        pair->Changed = false;
    }
    // The held rows get their marks back whatever the store did.
    struct TRestore {
        std::vector<THeld>& Held;
        ~TRestore() {
            for (const THeld& h : Held) {
                h.Pair->IsNew = h.IsNew;
                h.Pair->Changed = h.Changed;
            }
        }
    } restore{held};
    T.Store(false, true, Stamp);
}
} // namespace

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
    const bool importAllowed = direction == sd2Way || direction == sdToVexa;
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
    auto upload = [&](TNoteTab& page, TWDNoteTab& r) {
        UploadPage(transfers, page, r);
        rChanged = true;
    };
    auto download = [&](const TWDNoteTab& r, TNoteTab& page) { DownloadPage(transfers, r, page); };

    TPagesPass pass{.Thread = *this,
                    .Direction = direction,
                    .DeleteItems = deleteItems,
                    .ImportAllowed = importAllowed,
                    .ExportAllowed = exportAllowed,
                    .T = T,
                    .NS = NS,
                    .Notes = Notes,
                    .Pages = pages,
                    .R = R,
                    .I = I,
                    .ByID = byID,
                    .Local = local,
                    .UsedIDs = usedIDs,
                    .PageOf = [&reads](qint64 ID) -> TNoteTab& { return reads.PageOf(ID); },
                    .KeepPage = [&reads](qint64 ID) { reads.Keep(ID); },
                    .DropRemote = dropRemote,
                    .Upload = upload,
                    .Download = download};
    if (!pass.PrunePairs() || !pass.PairRows() || !pass.CreateRows()) return;
    std::unordered_map<TSyncInfo*, TNoteTab*>& importedRows = pass.ImportedRows;

    // The queued transfers end before anything is converted or stored.
    if (!WaitTransfers(*client)) return;
    client.reset();
    LogText(QStringLiteral("NoteTabsStore"));
    NextStatusStep();
    if (Checkpoint(7)) return;

    ConvertDownloads(transfers, T);
    if (!StoreNotesAndPages(Notes, T, reads.Stamps, importedRows, loadTime)) return;
    StorePairsWithPages(T, R, NoteRowWaits, Prefetch.PairStamp);
    // The helper stores the pairings held back; nothing but look-ups
    // touches T until they are committed.
    Prefetch.DecideStore(true);

    if (rChanged) {
        const auto rows = RowsLeft(R, removed);
        LogText(QStringLiteral("StoreWDNoteTabs %1").arg(rows.size()));
        UploadTableData(tableName, WriteNoteTabs(rows), false);
    }
    LogText(QStringLiteral("SyncNoteTabs OK"));
}
