#include "sync/microsoft/MS365Steps.h"

#include "core/items/Calendar.h"
#include "core/items/Category.h"
#include "core/items/SyncInfo.h"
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

void SyncCalendars(TDB& DB, qint32 idDevice, qint32 idAccount, TSyncDirection Direction, TOutlookCom& Client,
                   TSyncInfoList& Rows, bool DeleteItems) {
    Log(QStringLiteral("SyncCalendars"));
    Client.LoadCalendars();
    EndIfCancelled(Client);
    Log(QStringLiteral("OutlookCom.CalendarsCount %1").arg(Client.CalendarsCount()));
    TCalendarList calendars(DB);
    calendars.SetDefaultidAccount(idAccount);
    calendars.LoadAccount(idAccount);
    if (calendars.Count() == 0 && Direction == sdFromVexa) {
        TCalendar* c = calendars.AddNew();
        c->SetidAccount(idAccount);
        c->SetName(calendars.NewName().trimmed());
        calendars.Store(true);
    }
    Log(QStringLiteral("Calendars.Count %1").arg(calendars.Count()));
    Rows.Load(idDevice, dbCalendars);
    Log(QStringLiteral("SyncInfo.Count %1").arg(Rows.Count()));

    TItemInfoList records;
    for (qsizetype i = 0; i < Client.CalendarsCount(); ++i) {
        auto info = std::make_unique<TItemInfo>();
        info->OCCalendar = Client.GetCalendar(i);
        info->ID = TextHash64(info->OCCalendar->FID);
        records.push_back(std::move(info));
    }
    Log(QStringLiteral("ItemInfo.Count %1").arg(records.size()));
    TRecordIndex remote(records);
    QHash<qint64, TCalendar*> local;
    for (qsizetype i = 0; i < calendars.Count(); ++i)
        local.insert(calendars.Get(i)->idItem(), calendars.Get(i));
    QSet<qint64> leftAlone;

    for (qsizetype i = Rows.Count() - 1; i >= 0; --i) {
        TSyncInfo* row = Rows.Get(i);
        TItemInfo* r = remote.Find(row->idRecord());
        TCalendar* l = local.value(row->idLocalRecord(), nullptr);
        if (!r && !l) {
            Rows.Delete(i, true);
        } else if (!r) {
            if (Direction == sdFromVexa) {
                Rows.Delete(i, true);
            } else if (DeleteItems && l->CanExport()) {
                Log(QStringLiteral("DeleteCalendar1 %1").arg(l->idItem()));
                local.remove(l->idItem());
                calendars.DeleteItem(l, true, true);
                Rows.Delete(i, true);
            } else {
                local.remove(l->idItem());
                leftAlone.insert(l->idItem());
            }
        } else if (!l) {
            if (Outward(Direction)) {
                // The default calendar and the last one are never removed.
                if (DeleteItems && Client.CalendarsCount() > 1 && !r->OCCalendar->IsDefaultCalendar()) {
                    Log(QStringLiteral("DeleteCalendar2 ") + r->OCCalendar->FID);
                    Client.DeleteCalendar(r->OCCalendar);
                    r->OCCalendar = nullptr;
                    Rows.Delete(i, true);
                }
                remote.TakeOut(r);
            } else {
                Rows.Delete(i, true);
            }
        }
    }

    std::vector<TCalendar*> fresh;
    for (qsizetype i = 0; i < calendars.Count(); ++i) {
        TCalendar* c = calendars.Get(i);
        if (!local.contains(c->idItem()) || !c->CanExport()) continue;
        if (Rows.IndexOfSyncInfo(c->idItem(), true) < 0) fresh.push_back(c);
    }
    Log(QStringLiteral("NewItems.Count %1").arg(fresh.size()));

    for (const auto& info : records) {
        if (remote.Taken(info.get()) || !info->OCCalendar) continue;
        TOCCalendar* r = info->OCCalendar;
        TSyncInfo* row = RowOfRemote(Rows, info->ID);
        if (row) {
            TCalendar* l = local.value(row->idLocalRecord(), nullptr);
            if (!l || !l->CanExport()) continue;
            const bool localChanged = l->LastChanged() > row->LastChanged;
            if (!localChanged && LowHash(r->ChangeKey()) == row->Hash()) continue;
            if (Direction == sdFromVexa || (Direction == sd2Way && localChanged)) {
                Log(QStringLiteral("Copy1 %1 ").arg(l->idItem()) + r->FID);
                LocalCalendarToRemote(*l, *r);
            } else {
                Log(QStringLiteral("Copy2 ") + r->FID + QStringLiteral(" %1").arg(l->idItem()));
                RemoteCalendarToLocal(*r, *l);
            }
            row->SetHash(LowHash(r->ChangeKey()));
            row->Changed = true;
            continue;
        }
        auto same = std::find_if(fresh.rbegin(), fresh.rend(),
                                 [&](TCalendar* c) { return c->GetName() == r->Name(); });
        if (same != fresh.rend()) {
            Log(QStringLiteral("Add1 ") + r->FID + QStringLiteral(" %1").arg((*same)->idItem()));
            Rows.Add(info->ID, (*same)->idItem(), 0, QString(), QString());
            fresh.erase(std::next(same).base());
        } else if (Direction != sdFromVexa) {
            Log(QStringLiteral("Add2 ") + r->FID);
            TCalendar* c = calendars.AddNew();
            c->SetidAccount(idAccount);
            RemoteCalendarToLocal(*r, *c);
            local.insert(c->idItem(), c);
            Rows.Add(info->ID, c->idItem(), LowHash(r->ChangeKey()), QString(), QString());
        }
    }

    Log(QStringLiteral("NewItems.Count %1").arg(fresh.size()));
    for (TCalendar* c : fresh) {
        if (Direction != sdToVexa) {
            TOCCalendar* r = nullptr;
            try {
                r = Client.CreateCalendar(c->GetName(), occAuto);
            } catch (const std::exception& e) {
                throw EVexaError(QString::fromUtf8(e.what()) + QStringLiteral("\r\nCalendar: ") +
                                 c->GetName());
            }
            if (!r) throw EVexaError(QStringLiteral("Calendar: ") + c->GetName());
            Rows.Add(TextHash64(r->FID), c->idItem(), LowHash(r->ChangeKey()), QString(), QString());
        } else if (DeleteItems) {
            Log(QStringLiteral("DeleteCalendar4 %1").arg(c->idItem()));
            calendars.DeleteItem(c, true, true);
        }
    }

    Log(QStringLiteral("CalendarsStore"));
    calendars.Store(true);
    Rows.Store(false, true);
    Log(QStringLiteral("SyncCalendars OK"));
}

} // namespace MS365Sync
