#include "sync/android/AndroidAttachmentSync.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/android/AndroidSync.h"
#include "sync/framework/ReconcilePass.h"
#include "sync/framework/RowSide.h"

#include <QBuffer>

// The owners' attachments a pass takes part with: each owner's own list
// (the item's), the owner of each attachment, and the attachments as read
// (the pass's run list starts from them).
struct TAnSAttachmentRows {
    explicit TAnSAttachmentRows(TDB& DB) : Db(DB) {}
    TDB& Db;
    TDB& DB() const { return Db; }
    std::function<void(const QString& Line)> Log;
    QHash<qint64, TAttachmentList*> Lists;
    QHash<const TAttachment*, qint64> OwnerOf;
    std::vector<TAttachment*> Items;

    // The owner's attachments within the size limit, as stored now.
    void Read(TVexaItem& Owner) {
        TAttachmentList& list = Owner.GetAttachments();
        list.Clear();
        list.Load(AnSMaxAttachmentSize, false);
        Lists.insert(Owner.idItem(), &list);
        for (qsizetype i = 0; i < list.Count(); ++i) Take(Owner.idItem(), *list.Get(i));
    }
    void Take(qint64 Owner, TAttachment& A) {
        OwnerOf.insert(&A, Owner);
        Items.push_back(&A);
    }
};

namespace {

QString AttNum(qint64 Value) { return QString::number(Value); }

// One phone attachment of an owner taking part.
struct TAttEntry {
    qint64 ID = 0;
    TAnSAttachment* Record = nullptr;
    qint64 Owner = 0;
    TAnSVexaItem* OwnerPhone = nullptr;
    // The data came (from the phone).
    bool Loaded = false;

    static std::unique_ptr<TAttEntry> Of(TAnSAttachment* A, qint64 Owner, TAnSVexaItem* OwnerPhone) {
        auto e = std::make_unique<TAttEntry>();
        e->ID = A->ID();
        e->Record = A;
        e->Owner = Owner;
        e->OwnerPhone = OwnerPhone;
        return e;
    }
};

struct TAttOps {
    static qint64 ID(const TAttachment& A) { return A.idAttachment; }
    static void DeleteRow(TAnSAttachmentRows& L, qint64 ID, bool InTransaction) {
        if (L.Log) L.Log(QStringLiteral("Attachments.DeleteItem ") + AttNum(ID));
        for (TAttachmentList* list : std::as_const(L.Lists))
            if (TAttachment* a = list->FindItem(ID)) {
                L.OwnerOf.remove(a);
                list->DeleteItem(ID, InTransaction);
                return;
            }
    }
    static void StoreRow(TAnSAttachmentRows&, TAttachment& A) {
        A.Store(true);
        A.GetDataStream().Clear();
        A.Modified = false;
    }
    static QString Title(const TAttachment& A) { return A.FileName(); }
    static QString Table() { return QStringLiteral("AttachmentFullView"); }
    static QString IDColumn() { return QStringLiteral("idAttachment"); }
};

using TAttSide = Reconcile::TRowSide<TAnSAttachmentRows, TAttachment, TAttOps>;
using TAttRun = Reconcile::TReconcileRun<TAttEntry, ::TSyncItems, TAttSide>;
using TAttKind = Reconcile::TPassKind<TAttEntry, ::TSyncItems, TAttSide>;

TAnSAttachment* PhoneAttachment(TAndroidServerExt& Server, const QString& ID) {
    bool ok = false;
    const qint64 id = ID.toLongLong(&ok);
    return ok ? Server.FindAttachmentByID(id) : nullptr;
}

// Appends an identifier the list does not hold yet.
void AppendOnce(QStringList& IDs, const QString& ID) {
    if (!IDs.contains(ID)) IDs << ID;
}

// Both sides' attachments of one owner match by the name.
QString MatchKey(qint64 Owner, const QString& Name) { return AttNum(Owner) + u'/' + Name; }

// What both directions share: the rows keep the phone attachment in IDStr
// and the owning item in idRecord; the passes write their own log lines
// and leave the progress alone.
TAttKind BaseKind(TAndroidServerExt& Server, TAnSAttachmentRows& Rows, qint32 Device, qint32 Key) {
    TAttKind p;
    p.Name = QStringLiteral("Attachments");
    p.StartText = QString();
    p.CountText.clear();
    p.PairCountText.clear();
    p.RemoteCountText.clear();
    p.NewCountText.clear();
    p.KindKey = Key;
    p.PairDevice = Device;
    p.PairsLoaded = true;
    p.ReportProgress = false;
    // Both passes run inside a transaction of the caller's: the deletions join it.
    p.OneTransaction = true;
    TAndroidServerExt* s = &Server;
    const QString ok = p.Name + QStringLiteral(" OK");
    p.LogLine = [s, ok](const QString& Line) {
        if (Line != ok) s->LogOut(Line);
    };
    p.FormatAction = [](Reconcile::TAction, qint64, const TAttEntry*, qint64) { return QString(); };
    p.PairKey = [](const TSyncInfo& Pair) { return Pair.IDStr().toLongLong(); };
    TAnSAttachmentRows* rows = &Rows;
    p.AddPair = [rows](TSyncInfoList& Pairs, qint64 Key, TAttachment& A) {
        return Pairs.Add(rows->OwnerOf.value(&A), A.idAttachment, 0, AttNum(Key), QString());
    };
    p.LocalMatchKey = [rows](TAttachment& A) { return MatchKey(rows->OwnerOf.value(&A), A.FileName()); };
    p.RemoteMatchKey = [](const TAttEntry& E) { return MatchKey(E.Owner, E.Record->Filename()); };
    p.Matches = [](TAttachment&, TAttEntry&) { return true; };
    p.RemoteModified = [](const TAttEntry& E) { return E.Record->UpdatedTime(); };
    p.RemoteChangedTest = [](const TAttEntry& E, const TSyncInfo& Pair) {
        return AnSDatabaseChanged(E.Record->UpdatedTime(), Pair.LastChanged);
    };
    return p;
}

// A profile of the pass's own: the attachments mirror their owner's copy.
std::unique_ptr<TThreadParam> MirrorProfile(TSyncDirection Direction) {
    auto profile = std::make_unique<TThreadParam>(nullptr);
    profile->SetDirection(Direction);
    profile->SetDeleteItems(true);
    return profile;
}

// The records of a batch that are still listed (a confirmed deletion
// frees its record).
QSet<const TAnSVexaBaseItem*> ListedAttachments(TAndroidServerExt& Server) {
    QSet<const TAnSVexaBaseItem*> listed;
    for (const auto& r : Server.List(akAttachment).Items()) listed.insert(r.get());
    return listed;
}

} // namespace

QString AnSAttachmentFileName(const QString& Title) {
    QString name = Title;
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (cut >= 0) name = name.mid(cut + 1);
    for (QChar& c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = u' ';
    return name;
}

void CopyAttachments1(TAttachment& Attachment, TAnSAttachment& Phone) {
    Phone.SetFilename(Attachment.FileName());
    QBuffer& stream = Phone.Stream();
    stream.close();
    stream.setData(QByteArray());
    stream.open(QIODevice::ReadWrite);
    Attachment.StoreDataToStream(stream);
    Phone.Store(false);
    // Sent at once: the memory goes with it.
    stream.close();
    stream.setData(QByteArray());
    stream.open(QIODevice::ReadWrite);
}

void CopyAttachments2(TAnSAttachment& Phone, TAttachment& Attachment) {
    Attachment.SetFileName(AnSAttachmentFileName(Phone.Filename()));
    QBuffer& stream = Phone.Stream();
    const bool wasOpen = stream.isOpen();
    if (!wasOpen) stream.open(QIODevice::ReadOnly);
    stream.seek(0);
    Attachment.LoadDataFromStream(stream);
    if (!wasOpen) stream.close();
    Attachment.Modified = true;
}

void DropOrphanAttachmentPairs(TSyncInfoList* AttSyncInfo, const TSyncInfoList& ItemSyncInfo) {
    if (!AttSyncInfo) return;
    for (qsizetype i = AttSyncInfo->Count() - 1; i >= 0; --i)
        if (ItemSyncInfo.IndexOfSyncInfo((*AttSyncInfo)[i]->idRecord(), true) < 0) AttSyncInfo->Delete(i, true);
}

// -- TAnSAttachments ------------------------------------------------------------

TAnSAttachments::TAnSAttachments(TAndroidServerExt& Server, TDB& DB, qint32 Device, qint32 Key)
    : FServer(Server), FDB(DB), FDevice(Device), FKey(Key) {}

TAnSAttachments::~TAnSAttachments() = default;

void TAnSAttachments::Owner(TVexaItem& Item, TAnSVexaItem& Phone, bool ToPhone) {
    if (ToPhone) {
        FToPhone.push_back({&Item, &Phone, {}});
        return;
    }
    FServer.LogOut(QStringLiteral("CopyAttachments3"));
    FFromPhone.push_back({&Item, &Phone, Phone.AttachmentIDs()});
}

void TAnSAttachments::DropOrphans(const TSyncInfoList& ItemPairs) {
    TSyncInfoList rows(FDB, stAndroid);
    rows.Load(FDevice, FKey);
    DropOrphanAttachmentPairs(&rows, ItemPairs);
}

bool TAnSAttachments::HasFromPhone() const { return !FFromPhone.empty() || FFromRows; }

std::unique_ptr<TSyncInfoList> TAnSAttachments::LoadPairs(const QSet<qint64>& Owners) const {
    auto pairs = std::make_unique<TSyncInfoList>(FDB, stAndroid);
    pairs->Load(FDevice, FKey);
    // The rows of the other owners stay as they are.
    for (qsizetype i = pairs->Count() - 1; i >= 0; --i)
        if (!Owners.contains((*pairs)[i]->idRecord())) pairs->Forget(i);
    return pairs;
}

void TAnSAttachments::ToPhone(const std::function<void()>& Batch) {
    std::vector<TOwner> owners = std::move(FToPhone);
    FToPhone.clear();
    TAnSAttachmentRows rows(FDB);
    TAndroidServerExt* s = &FServer;
    rows.Log = [s](const QString& Line) { s->LogOut(Line); };
    QSet<qint64> ownerIDs;
    QHash<qint64, TAnSVexaItem*> phoneOf;
    for (const TOwner& o : owners) {
        if (ownerIDs.contains(o.Item->idItem())) continue;
        ownerIDs.insert(o.Item->idItem());
        phoneOf.insert(o.Item->idItem(), o.Phone);
        rows.Read(*o.Item);
    }
    std::unique_ptr<TSyncInfoList> pairs = LoadPairs(ownerIDs);
    TAttSide::TList list{rows, rows.Items};
    const auto profile = MirrorProfile(sdFromVexa);
    TAttRun run(*profile);
    TAttKind p = BaseKind(FServer, rows, FDevice, FKey);
    // The phone attachments made and those marked for deletion, until the
    // batch went.
    QHash<qint64, TAnSAttachment*> sent;
    QHash<qint64, TAnSAttachment*> deleted;
    p.BuildRemote = [&](TAttKind::TRemoteList& Remote) {
        // Each owner once, with the record it was first copied with.
        QSet<qint64> taken;
        for (const TOwner& o : owners) {
            if (phoneOf.value(o.Item->idItem()) != o.Phone || taken.contains(o.Item->idItem())) continue;
            taken.insert(o.Item->idItem());
            for (const QString& id : o.Phone->AttachmentIDs()) {
                TAnSAttachment* a = PhoneAttachment(FServer, id);
                if (!a) continue;
                Remote.push_back(TAttEntry::Of(a, o.Item->idItem(), o.Phone));
            }
        }
    };
    const auto upload = [&](const QString& Label, TAttachment& A, TAnSAttachment& Phone) {
        FServer.LogOut(Label + AttNum(A.idAttachment) + QStringLiteral("  ") + AttNum(Phone.ID()));
        CopyAttachments1(A, Phone);
        sent.insert(Phone.ID(), &Phone);
    };
    p.OnMatch = [&](TAttachment& A, TAttEntry& E, TSyncDirection) {
        upload(QStringLiteral("CopyAttachment1 "), A, *E.Record);
    };
    // The match sent the program's version: its pairing waits for the batch.
    p.MatchSent = [](TAttachment&, TAttEntry&) { return true; };
    p.ToRemote = [&](TAttachment& A, TAttEntry& E) { upload(QStringLiteral("CopyAttachment2 "), A, *E.Record); };
    p.CreateRemote = [&](TAttachment& A) -> qint64 {
        TAnSVexaItem* owner = phoneOf.value(rows.OwnerOf.value(&A));
        if (!owner) return 0;
        TAnSAttachment* phone = TAnSAttachment::Create(&FServer);
        upload(QStringLiteral("CopyAttachment1 "), A, *phone);
        AppendOnce(owner->AttachmentIDs(), AttNum(phone->ID()));
        return phone->ID();
    };
    p.DeleteRemote = [&](TAttEntry& E) {
        const QString id = AttNum(E.ID);
        E.OwnerPhone->AttachmentIDs().removeAll(id);
        FServer.LogOut(QStringLiteral("Attachment.Delete  ") + id);
        E.Record->Delete(true);
        deleted.insert(E.ID, E.Record);
    };
    // Only what the phone stored counts as sent; a refused upload or
    // deletion keeps the pairing as it was and goes again next run.
    p.SendBatch = [&]() -> Reconcile::TBatchResult {
        if (Batch) Batch();
        const QSet<const TAnSVexaBaseItem*> listed = ListedAttachments(FServer);
        // The batch frees the records the phone took (a deletion it carried
        // out): a record kept is still listed, and its id tells it from a
        // later record made where a freed one was.
        const auto kept = [&](qint64 ID, TAnSAttachment* A) { return A && listed.contains(A) && A->ID() == ID; };
        Reconcile::TBatchResult result;
        for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
            TAnSAttachment* a = it.value();
            if (!kept(it.key(), a) || (a->Error() == 0 && a->StoredOnClientSide() && !a->Updated())) continue;
            FServer.LogOut(QStringLiteral("Refused ") + AttNum(it.key()));
            result.Failed.insert(it.key());
        }
        for (auto it = deleted.cbegin(); it != deleted.cend(); ++it)
            if (kept(it.key(), it.value()) && it.value()->Error() != 0) result.Failed.insert(it.key());
        // A new attachment the phone did not store is not named by its owner.
        for (const TOwner& o : owners)
            for (qsizetype i = o.Phone->AttachmentIDs().size() - 1; i >= 0; --i) {
                const qint64 id = o.Phone->AttachmentIDs()[i].toLongLong();
                if (!result.Failed.contains(id)) continue;
                TAnSAttachment* a = sent.value(id);
                if (kept(id, a) && !a->StoredOnClientSide()) o.Phone->AttachmentIDs().removeAt(i);
            }
        // Nor is it sent again with a later batch of the run.
        for (const qint64 id : std::as_const(result.Failed)) {
            TAnSAttachment* a = sent.value(id);
            if (kept(id, a) && !a->StoredOnClientSide()) FServer.RemoveRecord(a);
        }
        return result;
    };
    run.Pass(std::move(p), list, *pairs).Run();
}

QStringList TAnSAttachments::FromPhoneLoad() {
    const std::vector<TOwner> owners = std::move(FFromPhone);
    FFromPhone.clear();
    FFromRows = std::make_unique<TAnSAttachmentRows>(FDB);
    FFetched.clear();
    QSet<qint64> ownerIDs;
    for (const TOwner& o : owners) {
        if (ownerIDs.contains(o.Item->idItem())) continue;
        ownerIDs.insert(o.Item->idItem());
        FFromRows->Read(*o.Item);
    }
    FFromPairs = LoadPairs(ownerIDs);
    // An id an owner names without its record on the phone (a list that
    // came short) is no deletion there: its pairing, and so the program's
    // attachment, stay out of the pass as they are.
    for (const TOwner& o : owners)
        for (const QString& id : o.PhoneIDs) {
            if (PhoneAttachment(FServer, id)) continue;
            const qsizetype r = FFromPairs->IndexOfSyncInfo(id);
            if (r < 0 || (*FFromPairs)[r]->idRecord() != o.Item->idItem()) continue;
            const qint64 local = (*FFromPairs)[r]->idLocalRecord();
            FFromPairs->Forget(r);
            auto& items = FFromRows->Items;
            for (auto it = items.begin(); it != items.end(); ++it)
                if ((*it)->idAttachment == local && FFromRows->OwnerOf.value(*it) == o.Item->idItem()) {
                    FFromRows->OwnerOf.remove(*it);
                    items.erase(it);
                    break;
                }
        }
    // Kept for the second round trip: the owners and what their records named.
    FFromPhone = owners;
    QStringList load;
    const TSyncInfoList& pairs = *FFromPairs;
    for (const TOwner& o : owners)
        for (const QString& id : o.PhoneIDs) {
            TAnSAttachment* phone = PhoneAttachment(FServer, id);
            if (!phone) continue;
            const qsizetype r = pairs.IndexOfSyncInfo(id);
            bool need = true;
            if (r >= 0 && pairs[r]->idRecord() == o.Item->idItem()) {
                // Paired: only a change on either side is fetched.
                const TSyncInfo& row = *pairs[r];
                TAttachment* att = FFromRows->Lists.value(o.Item->idItem())->FindItem(row.idLocalRecord());
                need = !att || AnSDatabaseChanged(att->LastChanged, row.LastChanged) ||
                       AnSDatabaseChanged(phone->UpdatedTime(), row.LastChanged);
            }
            if (!need) continue;
            AppendOnce(load, id);
            FFetched.insert(phone->ID());
        }
    return load;
}

void TAnSAttachments::FromPhoneStore() {
    if (!FFromRows) FromPhoneLoad();
    const std::vector<TOwner> owners = std::move(FFromPhone);
    FFromPhone.clear();
    std::unique_ptr<TAnSAttachmentRows> rows = std::move(FFromRows);
    std::unique_ptr<TSyncInfoList> pairs = std::move(FFromPairs);
    TAndroidServerExt* s = &FServer;
    rows->Log = [s](const QString& Line) { s->LogOut(Line); };
    FServer.LogOut(QStringLiteral("CopyAttachments5"));
    // Only the records the fetch read carry data.
    QSet<qint64> read;
    for (qsizetype i = 0; i < FServer.AttachmentsCount(); ++i)
        if (!FServer.GetAttachment(i)->InfoOnly()) read.insert(FServer.GetAttachment(i)->ID());
    TAttSide::TList list{*rows, rows->Items};
    const auto profile = MirrorProfile(sdToVexa);
    TAttRun run(*profile);
    TAttKind p = BaseKind(FServer, *rows, FDevice, FKey);
    const QSet<qint64> fetched = FFetched;
    p.BuildRemote = [&](TAttKind::TRemoteList& Remote) {
        QSet<qint64> taken;
        for (const TOwner& o : owners) {
            if (taken.contains(o.Item->idItem())) continue;
            taken.insert(o.Item->idItem());
            for (const QString& id : o.PhoneIDs) {
                TAnSAttachment* a = PhoneAttachment(FServer, id);
                if (!a) continue;
                auto e = TAttEntry::Of(a, o.Item->idItem(), o.Phone);
                e->Loaded = fetched.contains(a->ID()) && read.contains(a->ID());
                Remote.push_back(std::move(e));
            }
        }
    };
    QSet<qint64> missed;
    const auto notReceived = [&](const TAttEntry& E) {
        FServer.LogOut(QStringLiteral("Attachment not received ") + AttNum(E.ID));
        missed.insert(E.ID);
    };
    p.OnMatch = [&](TAttachment& A, TAttEntry& E, TSyncDirection) {
        if (E.Loaded) CopyAttachments2(*E.Record, A);
        else notReceived(E);
    };
    // A match whose data did not come is not stored: the next run asks again.
    p.MatchSent = [](TAttachment&, TAttEntry& E) { return !E.Loaded; };
    p.ReadRemote = [&](TAttEntry& E, TAttachment& A) {
        if (!E.Loaded) {
            notReceived(E);
            return false;
        }
        CopyAttachments2(*E.Record, A);
        return true;
    };
    TAnSAttachmentRows* r = rows.get();
    p.NewLocalFor = [&, r](TAttSide::TList& List, TAttEntry& E) -> TAttachment* {
        TAttachmentList* owned = r->Lists.value(E.Owner);
        if (!owned) return nullptr;
        if (!E.Loaded) {
            notReceived(E);
            return nullptr;
        }
        TAttachment* a = owned->AddNew();
        a->SetFileName(AnSAttachmentFileName(E.Record->Filename()));
        r->OwnerOf.insert(a, E.Owner);
        List.Items.push_back(a);
        return a;
    };
    p.SendBatch = [&]() {
        Reconcile::TBatchResult result;
        result.Failed = missed;
        return result;
    };
    // The attachments and their pairings commit together.
    TWriteTransaction tr(FDB);
    run.Pass(std::move(p), list, *pairs).Run();
    tr.Commit();
    FFetched.clear();
}
