#include "sync/microsoft/MS365Steps.h"

#include "core/items/Calendar.h"
#include "core/items/Category.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/VexaError.h"
#include "sync/framework/ReconcilePass.h"
#include "core/settings/ActionLog.h"
#include "core/utils/Hashes.h"
#include "mail/transfer/graph/OCItems.h"
#include "sync/microsoft/MS365Convert.h"
#include "sync/microsoft/MS365SyncRecords.h"

#include <QHash>
#include <QSet>

namespace MS365Sync {

namespace {

void Log(const QString& Text) {
    AddLog(Text);
}

bool Outward(TSyncDirection D) {
    return D == sd2Way || D == sdFromVexa;
}

// The loaded remote records by ID: the last record of an ID wins, as the
// search from the end would find it; a record taken out is gone for the pass.
class TRecordIndex {
public:
    explicit TRecordIndex(const TItemInfoList& List) {
        for (const auto& info : List)
            FByID.insert(info->ID, info.get());
    }
    TItemInfo* Find(qint64 ID) const { return FByID.value(ID, nullptr); }
    void TakeOut(TItemInfo* Info) {
        if (FByID.value(Info->ID) == Info) FByID.remove(Info->ID);
        FTaken.insert(Info);
    }
    bool Taken(const TItemInfo* Info) const { return FTaken.contains(Info); }

private:
    QHash<qint64, TItemInfo*> FByID;
    QSet<const TItemInfo*> FTaken;
};

// The row of a remote hash, through the list's own index (the last row).
TSyncInfo* RowOfRemote(const TSyncInfoList& Rows, qint64 Hash) {
    const qsizetype i = Rows.IndexOfSyncInfo(Hash, false);
    return i < 0 ? nullptr : Rows.Get(i);
}

} // namespace

void SyncCategories(TDB& DB, qint32 idDevice, TSyncDirection Direction, TOutlookCom& Client,
                    TSyncInfoList& Rows, bool DeleteItems, TCategoryList& Categories) {
    Q_UNUSED(DB);
    Log(QStringLiteral("SyncCategories"));
    Client.LoadCategories();
    EndIfCancelled(Client);
    Log(QStringLiteral("OutlookCom.CategoriesCount %1").arg(Client.CategoriesCount()));
    Log(QStringLiteral("Categories.Count %1").arg(Categories.Count()));
    Rows.Load(idDevice, dbCategories);
    Log(QStringLiteral("SyncInfo.Count %1").arg(Rows.Count()));

    TItemInfoList records;
    for (qsizetype i = 0; i < Client.CategoriesCount(); ++i) {
        auto info = std::make_unique<TItemInfo>();
        info->OCCategory = Client.GetCategory(i);
        info->ID = TextHash64(info->OCCategory->FID);
        records.push_back(std::move(info));
    }
    Log(QStringLiteral("ItemInfo.Count %1").arg(records.size()));
    TRecordIndex remote(records);
    QHash<qint32, TCategory*> local;
    for (qsizetype i = 0; i < Categories.Count(); ++i)
        local.insert(Categories.Get(i)->idCategory(), Categories.Get(i));
    QSet<qint32> leftAlone; // kept in the database, out of this run

    for (qsizetype i = Rows.Count() - 1; i >= 0; --i) {
        TSyncInfo* row = Rows.Get(i);
        TItemInfo* r = remote.Find(row->idRecord());
        TCategory* l = local.value(qint32(row->idLocalRecord()), nullptr);
        if (!r && !l) {
            Rows.Delete(i, true);
        } else if (!r) {
            if (Direction == sdFromVexa) {
                Rows.Delete(i, true);
            } else if (DeleteItems) {
                Log(QStringLiteral("DeleteCategory1 %1").arg(l->idCategory()));
                const qint32 id = l->idCategory();
                local.remove(id);
                Categories.DeleteCategory(id, true);
                Rows.Delete(i, true);
            } else {
                local.remove(l->idCategory());
                // The row is dropped: unchanged, it is not written again.
                leftAlone.insert(l->idCategory());
            }
        } else if (!l) {
            if (Outward(Direction)) {
                if (DeleteItems) {
                    Log(QStringLiteral("DeleteCategory2 ") + r->OCCategory->FID);
                    Client.DeleteCategory(r->OCCategory);
                    r->OCCategory = nullptr;
                    Rows.Delete(i, true);
                }
                remote.TakeOut(r); // without deletion its row is dropped

            } else {
                Rows.Delete(i, true);
            }
        }
    }

    std::vector<TCategory*> fresh;
    for (qsizetype i = 0; i < Categories.Count(); ++i) {
        TCategory* c = Categories.Get(i);
        if (leftAlone.contains(c->idCategory()) || !local.contains(c->idCategory())) continue;
        if (Rows.IndexOfSyncInfo(qint64(c->idCategory()), true) < 0) fresh.push_back(c);
    }
    Log(QStringLiteral("NewItems.Count %1").arg(fresh.size()));

    for (const auto& info : records) {
        if (remote.Taken(info.get()) || !info->OCCategory) continue;
        TOCCategory* r = info->OCCategory;
        TSyncInfo* row = RowOfRemote(Rows, info->ID);
        if (row) {
            TCategory* l = local.value(qint32(row->idLocalRecord()), nullptr);
            if (!l) continue;
            const bool localNewer = l->LastChanged() > row->LastChanged;
            if (!localNewer && NearestColorPreset(l->Color()) == r->Color()) continue;
            if (Direction == sdFromVexa || (Direction == sd2Way && localNewer)) {
                Log(QStringLiteral("Copy1 %1 ").arg(l->idCategory()) + r->FID);
                LocalCategoryToRemote(*l, r);
                info->OCCategory = r;
                row->SetidRecord(TextHash64(r->FID));
            } else {
                Log(QStringLiteral("Copy2 ") + r->FID + QStringLiteral(" %1").arg(l->idCategory()));
                RemoteCategoryToLocal(*r, *l);
            }
            row->Changed = true;
            continue;
        }
        auto same = std::find_if(fresh.rbegin(), fresh.rend(),
                                 [&](TCategory* c) { return c->GetName() == r->DisplayName(); });
        if (same != fresh.rend()) {
            Log(QStringLiteral("Add1 ") + r->FID + QStringLiteral(" %1").arg((*same)->idCategory()));
            Rows.Add(info->ID, (*same)->idCategory(), 0, QString(), QString());
            fresh.erase(std::next(same).base());
        } else if (Direction != sdFromVexa) {
            Log(QStringLiteral("Add2 ") + r->FID);
            TCategory* c = Categories.AddNew();
            RemoteCategoryToLocal(*r, *c);
            local.insert(c->idCategory(), c);
            Rows.Add(info->ID, c->idCategory(), 0, QString(), QString());
        } else if (DeleteItems) {
            Log(QStringLiteral("DeleteCategory3 ") + r->FID);
            Client.DeleteCategory(r);
            info->OCCategory = nullptr;
        }
    }

    Log(QStringLiteral("NewItems.Count %1").arg(fresh.size()));
    for (TCategory* c : fresh) {
        if (Direction != sdToVexa) {
            Log(QStringLiteral("Add3 %1").arg(c->idCategory()));
            TOCCategory* r = Client.NewCategory(c->GetName(), NearestColorPreset(c->Color()));
            try {
                r->Store();
            } catch (const std::exception& e) {
                throw EVexaError(QString::fromUtf8(e.what()) + QStringLiteral("\r\nCategory: ") +
                                 c->GetName());
            }
            Rows.Add(TextHash64(r->FID), c->idCategory(), 0, QString(), QString());
        } else if (DeleteItems) {
            Log(QStringLiteral("DeleteCategory4 %1").arg(c->idCategory()));
            Categories.DeleteCategory(c->idCategory(), true);
        }
    }

    Log(QStringLiteral("CategoriesStore"));
    Categories.Store(true);
    Rows.Store(false, true);
    Log(QStringLiteral("SyncCategories OK"));
}

namespace {

// A calendar of the account as the reconcile pass sees it.
struct TCalendarEntry {
    qint64 ID = 0; // TextHash64 of the Graph id
    TOCCalendar* Calendar = nullptr;
};
using TCalendarKind = Reconcile::TPassKind<TCalendarEntry>;
using TCalendarRun = Reconcile::TReconcileRun<TCalendarEntry, ::TSyncItems>;

} // namespace

void SyncCalendars(TDB& DB, qint32 idDevice, qint32 idAccount, TSyncDirection Direction, TOutlookCom& Client,
                   TSyncInfoList& Rows, bool DeleteItems) {
    Log(QStringLiteral("SyncCalendars"));
    Client.LoadCalendars();
    EndIfCancelled(Client);
    Log(QStringLiteral("OutlookCom.CalendarsCount %1").arg(Client.CalendarsCount()));
    TCalendarList calendars(DB);
    const auto profile = StepProfile(Direction, DeleteItems);
    TCalendarRun run(*profile);

    TCalendarKind kind;
    kind.Name = QStringLiteral("SyncCalendarsPass");
    kind.CountText = QStringLiteral("Calendars.Count ");
    kind.RemoteCountText = QStringLiteral("ItemInfo.Count ");
    kind.StoreText = QStringLiteral("CalendarsStore");
    kind.KindKey = dbCalendars;
    kind.PairDevice = idDevice;
    kind.ReportProgress = false;
    // Inside the caller's write transaction.
    kind.OneTransaction = true;
    // A calendar changed here wins over the service's change.
    kind.LocalWins = true;
    // The service's calendars are never removed for being unknown here.
    kind.DeleteUnpairedRemote = false;
    kind.FormatAction = [](Reconcile::TAction Action, qint64 Local, const TCalendarEntry* Remote, qint64) {
        using A = Reconcile::TAction;
        const QString id = Remote ? Remote->Calendar->FID : QString();
        const QString local = QString::number(Local);
        switch (Action) {
        case A::LocalDeleted:
            return QStringLiteral("DeleteCalendar1 ") + local;
        case A::RemoteDeleted:
            return QStringLiteral("DeleteCalendar2 ") + id;
        case A::NewDeleted:
            return QStringLiteral("DeleteCalendar4 ") + local;
        case A::Matched:
            return QStringLiteral("Add1 ") + id + u' ' + local;
        case A::NewLocal:
            return QStringLiteral("Add2 ") + id;
        case A::LocalWins:
        case A::LocalChangedToServer:
        case A::RemoteChangedToServer:
            return QStringLiteral("Copy1 ") + local + u' ' + id;
        case A::LocalChangedToLocal:
        case A::RemoteChangedToLocal:
            return QStringLiteral("Copy2 ") + id + u' ' + local;
        default:
            return QString();
        }
    };
    kind.LoadLocal = [idAccount, Direction](TVexaItemList& Local) {
        auto& list = static_cast<TCalendarList&>(Local);
        list.SetDefaultidAccount(idAccount);
        list.LoadAccount(idAccount);
        if (list.Count() == 0 && Direction == sdFromVexa) {
            TCalendar* c = list.AddNew();
            c->SetidAccount(idAccount);
            c->SetName(list.NewName().trimmed());
            list.Store(true);
        }
    };
    kind.BuildRemote = [&Client](TCalendarKind::TRemoteList& Remote) {
        for (qsizetype i = 0; i < Client.CalendarsCount(); ++i) {
            TOCCalendar* c = Client.GetCalendar(i);
            Remote.push_back(std::make_unique<TCalendarEntry>(TCalendarEntry{TextHash64(c->FID), c}));
        }
    };
    // The default calendar and the last one are never removed; without the
    // removal the pair stays for a later run.
    kind.LocalGone = [&Client, Direction, DeleteItems](const TSyncInfo&, TCalendarEntry& Remote) {
        if (!Outward(Direction)) return Reconcile::TLocalGone::Default;
        return DeleteItems && Client.CalendarsCount() > 1 && !Remote.Calendar->IsDefaultCalendar()
                   ? Reconcile::TLocalGone::Default
                   : Reconcile::TLocalGone::ForgetPair;
    };
    kind.Matches = [](TVexaItem&, TCalendarEntry&) { return true; };
    kind.LocalMatchKey = [](TVexaItem& Local) { return static_cast<TCalendar&>(Local).GetName(); };
    kind.RemoteMatchKey = [](const TCalendarEntry& Remote) { return Remote.Calendar->Name(); };
    // The service's side changed when its change key did.
    kind.RemoteChangedTest = [](const TCalendarEntry& Remote, const TSyncInfo& Pair) {
        return LowHash(Remote.Calendar->ChangeKey()) != Pair.Hash();
    };
    kind.ToLocal = [](TCalendarEntry& Remote, TVexaItem& Local, bool) {
        RemoteCalendarToLocal(*Remote.Calendar, static_cast<TCalendar&>(Local));
    };
    kind.WriteRemote = [](TVexaItem& Local, TCalendarEntry& Remote) {
        LocalCalendarToRemote(static_cast<TCalendar&>(Local), *Remote.Calendar);
        return true;
    };
    kind.NewLocal = [idAccount](TVexaItemList& Local) -> TVexaItem* {
        TCalendar* c = static_cast<TCalendarList&>(Local).AddNew();
        c->SetidAccount(idAccount);
        return c;
    };
    kind.CreateRemoteEntry = [&Client](TVexaItem& Local) {
        const QString name = static_cast<TCalendar&>(Local).GetName();
        TOCCalendar* r = nullptr;
        try {
            r = Client.CreateCalendar(name, occAuto);
        } catch (const std::exception& e) {
            throw EVexaError(QString::fromUtf8(e.what()) + QStringLiteral("\r\nCalendar: ") + name);
        }
        if (!r) throw EVexaError(QStringLiteral("Calendar: ") + name);
        return std::make_unique<TCalendarEntry>(TCalendarEntry{TextHash64(r->FID), r});
    };
    kind.DeleteRemote = [&Client](TCalendarEntry& Remote) { Client.DeleteCalendar(Remote.Calendar); };
    kind.DeleteLocal = [&calendars](TVexaItem& Local) { calendars.DeleteItem(&Local, true, true); };
    // The pair keeps the change key the service now has.
    kind.PairEntry = [](TSyncInfo& Pair, TVexaItem&, TCalendarEntry& Remote) {
        Pair.SetHash(LowHash(Remote.Calendar->ChangeKey()));
    };
    kind.StoreLocal = [](TVexaItemList& Local) { static_cast<TCalendarList&>(Local).Store(true); };
    run.Pass(std::move(kind), calendars, Rows).Run();
    Log(QStringLiteral("SyncCalendars OK"));
}

} // namespace MS365Sync
